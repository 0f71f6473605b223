#pragma once
// The panel fixture with what the configuration panels' tests share: the outputs in use, the
// selection, Ctrl-clicks and the opcodes the simulated unit received.

#include <vector>

#include "platform/window/headless.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/picture_diff.h"

namespace paneltest {

class ConfigPanelFixture : public PanelFixture {
protected:
    // The program's default setup (its outputs in use), shown.
    void DefaultSetup() {
        App().GetModel()->ApplyDefaultSetup(1);
        App().ReloadPanels();
    }
    std::vector<OutputChannel*> UsedOutputs() {
        std::vector<OutputChannel*> out;
        for (auto& o : App().GetModel()->outputs)
            if (o->used)
                out.push_back(o.get());
        return out;
    }
    // Speaker codes of the selected outputs, in output order.
    std::vector<int> Selected() {
        std::vector<int> out;
        for (auto& o : App().GetModel()->outputs)
            if (o->used && o->selected)
                out.push_back(o->speakerCode);
        return out;
    }
    void CtrlClick(int32_t id) {
        plat::headless::Key(plat::vk::Control, true);
        Click(id);
        plat::headless::Key(plat::vk::Control, false);
        plat::headless::Pump();
    }
    // What the frame's window shows now.
    plat::Surface Picture(int32_t frameId) {
        toolkit::InterfaceUI* frame = Frame(frameId);
        const plat::Surface* shown = frame ? frame->GetShownPicture() : nullptr;
        EXPECT_NE(shown, nullptr);
        return shown ? shown->Clone() : plat::Surface{};
    }
    // The colour a text line was given (0: its element's own).
    uint32_t TextColour(int32_t id) {
        std::vector<toolkit::ObjectsWnd*> views;
        App().FindViewsById(id, &views);
        for (toolkit::ObjectsWnd* v : views)
            if (auto* t = dynamic_cast<toolkit::TextLineObject*>(v))
                return t->GetRecord().textColor & 0xFFFFFF;
        return 0xFFFFFFFF;
    }
    // Whether a request with the opcode (its first byte) reached the unit since the count.
    bool SentOpcode(size_t since, uint8_t opcode) {
        for (const Bytes& r : RequestsSince(since))
            if (!r.empty() && r[0] == opcode)
                return true;
        return false;
    }
    std::vector<Bytes> SentWith(size_t since, uint8_t opcode) {
        std::vector<Bytes> out;
        for (const Bytes& r : RequestsSince(since))
            if (!r.empty() && r[0] == opcode)
                out.push_back(r);
        return out;
    }
};

} // namespace paneltest
