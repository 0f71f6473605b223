#pragma once
// The wizard pages through the panel fixture: a wizard started as the menus start it, pages
// entered as navigation enters them, and what the pages show read back by element id.

#include "app/generic_wizard_page_ui.h"
#include "app/panel_kit.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/controllers/prg_bar_ctrl.h"

#include <algorithm>

namespace wizardtest {

using app::GenericWizardPageUI;

// Ids of the pages.
inline constexpr int32_t kSensInfo = 0x20600, kSensCalc = 0x20700, kDelayQuest = 0x29000,
                         kDelayInfo = 0x29100, kDelayCalc = 0x29200, kDelayResult = 0x2A000,
                         kDeEqQuest = 0x20800, kDeEqInfo = 0x20900, kDeEqCalc = 0x20A00, kPhaseCalc = 0x20F00,
                         kSwitchQuest = 0x20C00, kSwitchInfo = 0x20D00, kSwitchCalc = 0x20E00,
                         kClosing = 0x20300;
inline constexpr int32_t kLevels6 = 0x27000, kDeEqResult = 0x2B000;
// The calculation pages' controls, by offset.
inline constexpr int32_t kBar1 = 1, kBar2 = 2, kStatus = 4;

class WizardFixture : public paneltest::PanelFixture {
protected:
    GenericWizardPageUI* Page(int32_t id) { return dynamic_cast<GenericWizardPageUI*>(App().FindPage(id)); }

    // Starts the wizard of the kind (0 I/O, 1 input, 2 flattener) as its menu item does.
    void StartWizard(int kind) {
        if (kind == 0)
            App().StartIoWizard();
        else if (kind == 1)
            App().StartInputWizard();
        else
            App().StartFlattenerWizard();
        plat::headless::Pump();
    }
    // Moves the open wizard to the page as navigation does: the page opens where the open one
    // is, the open one closes, the page is entered.
    void EnterPage(int32_t id) {
        GenericWizardPageUI* target = Page(id);
        ASSERT_NE(target, nullptr);
        GenericWizardPageUI* open = OpenPage();
        ASSERT_NE(open, nullptr);
        if (open == target)
            return;
        const plat::PointF centre = open->GetCenter();
        target->OpenAt(centre.x, centre.y);
        open->Close(0);
        target->OnEnter();
        plat::headless::Pump();
    }
    GenericWizardPageUI* OpenPage() {
        const auto* pages = App().CurrentWizardPages();
        if (!pages)
            return nullptr;
        for (toolkit::InterfaceCtrl* p : *pages)
            if (auto* page = dynamic_cast<GenericWizardPageUI*>(p); page && page->IsOpen())
                return page;
        return nullptr;
    }
    int32_t OpenId() {
        GenericWizardPageUI* page = OpenPage();
        return page ? page->GetId() : 0;
    }
    bool NextEnabled(int32_t page) {
        GenericWizardPageUI* p = Page(page);
        return p && p->Button(app::kWizardNext) && p->Button(app::kWizardNext)->IsEnabled();
    }
    double BarValue(int32_t page, int32_t offset) {
        const auto* kit = dynamic_cast<const app::KitPanel*>(App().FindPage(page));
        if (!kit)
            return -1;
        const auto* bar = dynamic_cast<const toolkit::PrgBarCtrl*>(kit->GetKit().Find(offset));
        return bar ? bar->GetValue() : -1;
    }
    // A click on the control of the open page (the navigation's ids are on every page).
    void ClickOnPage(int32_t id) {
        std::vector<toolkit::ObjectsWnd*> views;
        App().FindViewsById(id, &views);
        for (toolkit::ObjectsWnd* v : views) {
            auto* view = dynamic_cast<toolkit::BaseObject*>(v);
            toolkit::InterfaceUI* frame = view ? view->GetFrame() : nullptr;
            if (!frame || !frame->IsVisible() || !view->IsVisible())
                continue;
            const plat::RectF r = view->GetRect();
            plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
            plat::ClientToScreen(frame->GetHwnd(), &p);
            RunFor(plat::GetDoubleClickTime() + 1);
            plat::headless::Click(1, p.x, p.y);
            plat::headless::Pump();
            return;
        }
        ADD_FAILURE() << "no shown view with id 0x" << std::hex << id;
    }
    // The requests of an opcode the unit received since from.
    int Count(uint8_t opcode, size_t from = 0) {
        const auto requests = RequestsSince(from);
        return static_cast<int>(
            std::count_if(requests.begin(), requests.end(),
                          [opcode](const paneltest::Bytes& q) { return !q.empty() && q[0] == opcode; }));
    }
    // Lets the status poll run until the job reports (each poll is 200 ms on the virtual clock).
    void RunPolls(int polls) { RunFor(200u * static_cast<uint32_t>(polls) + 50u); }
    // The unit answers the opcode with an error byte from now on.
    void FailOpcode(uint8_t opcode) {
        Unit().SetHandler(opcode, [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{0x5F}; });
    }
    InputEq& Master() { return *App().GetModel()->configSources[0]; }
    std::u16string ErrorText() { return App().LabelText(96); }
    bool StartsWith(const std::u16string& text, const std::u16string& head) {
        return text.rfind(head, 0) == 0;
    }
};

} // namespace wizardtest
