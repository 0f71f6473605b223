#pragma once
// What the tests of the chime, power-on delay, automatic AUX, bass boost, automatic EQ,
// device information, WiFi module, credits and wait bar panels share: typing into a panel's
// edit box and reading the unit's request log by opcode.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/types.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/graphics/graphic_classes.h"

namespace configtest {

class ConfigPanelTest : public paneltest::PanelFixture {
protected:
    // Charts and control points, as the program has them.
    void SetUp() override {
        PanelFixture::SetUp();
        toolkit::RegisterGraphicClasses();
    }
    SetupModel& Model() { return *App().GetModel(); }
    MemoryBank& Bank() { return *App().GetModel()->bank; }

    // Clicks the value text (which opens the edit box over it), types and presses Enter.
    void Enter(int32_t valueId, const std::u16string& text) {
        Click(valueId);
        Type(text);
        Key(plat::vk::Return);
    }
    // The requests since `from` whose first byte (opcode or letter) is the given one.
    std::vector<paneltest::Bytes> Sent(size_t from, uint8_t opcode) const {
        std::vector<paneltest::Bytes> out;
        for (const paneltest::Bytes& r : RequestsSince(from))
            if (!r.empty() && r[0] == opcode)
                out.push_back(r);
        return out;
    }
    // The first bytes of the requests since `from`, in order, without the status poll the
    // application sends on its own.
    std::vector<uint8_t> Opcodes(size_t from) const {
        constexpr uint8_t kStatusPoll = 0xD4;
        std::vector<uint8_t> out;
        for (const paneltest::Bytes& r : RequestsSince(from))
            if (!r.empty() && r[0] != kStatusPoll)
                out.push_back(r[0]);
        return out;
    }
};

} // namespace configtest
