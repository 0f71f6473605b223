// The value popups and the Config menu's entries that put the crossover or the equaliser in
// the main window's centre.
#include "panels/crossover/filter_settings_ui.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/menus.h"
#include "app/quenta2_app.h"
#include "model/setup/setup_model.h"
#include "panels/crossover/filter_settings_layout.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/window.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/objects_wnd.h"

namespace panels {

using namespace crossover;

namespace {

constexpr int kPassTypeMenu = 136, kFamilyMenu = 135, kFrequencyMenu = 137, kSlopeMenu = 138;

} // namespace

// Raises the frames of the chosen view by z-order alone; their position, size and activation stay
// as they were. Raising the crossover also reloads its values from the model, and centre_ then
// records which of the two is on top.
void FilterSettingsUI::ShowInCentre(bool crossover) {
    // The docked equaliser shares the centre of the main window: the chosen one goes on top.
    // Looked up by id: asking for every frame would make each one still waiting to be made.
    const int32_t raised = crossover ? Base() : kEqualiserId;
    std::vector<toolkit::ObjectsWnd*> views;
    app_->FindViewsById(raised, &views);
    for (toolkit::ObjectsWnd* view : views)
        if (toolkit::InterfaceUI* frame = view->AsFrame())
            plat::SetWindowPos(frame->GetHwnd(), plat::kHwndTop, 0, 0, 0, 0,
                               plat::swp::NoMove | plat::swp::NoSize | plat::swp::NoActivate);
    if (crossover)
        RefreshChannel();
    centre_ = crossover ? 1 : 0;
}

void FilterSettingsUI::BindPopupCommands() {
    // Only the docked panel takes these two commands: index 0 raises the crossover, index 1 the
    // equaliser.
    if (IsDocked())
        Kit().Command(kShowCrossoverCommand, 2, [this](const Event& e) { ShowInCentre(e.index == 0); });
    // Each value menu registers its whole block of 0x100 ids, and the handler turns the id back
    // into a value, so 0x8101 becomes family 1.
    Kit().Command(kFamilyCommand, kMenuCommands,
                  [this](const Event& e) { SetFamily(FilterMenus::FamilyFromCommand(e.id)); });
    Kit().Command(kPassTypeCommand, kMenuCommands, [this](const Event& e) {
        SetFilterType(EditedOutput(), CurrentMemory(), FilterMenus::PassTypeFromCommand(e.id));
    });
    // Slopes go out in dB, not as an index: 0x8303 becomes 24. The selected side, low or high
    // pass, decides which slope changes.
    Kit().Command(kSlopeCommand, kMenuCommands, [this](const Event& e) {
        SetSlope(EditedOutput(), FilterMenus::SlopeFromCommand(e.id), lowPassSelected_, nullptr);
    });
    // A frequency that SetCrossoverFrequency refuses is reported to the user with a message.
    Kit().Command(kFrequencyCommand, kMenuCommands, [this](const Event& e) {
        if (!SetCrossoverFrequency(EditedOutput(), CurrentMemory(), menus_.FrequencyFromCommand(e.id),
                                   lowPassSelected_))
            app_->ShowMessage(kMsgIncoherentFrequency, app::kIconWarning, 0,
                              app_->MessageText(kMsgIncoherentFrequency));
    });
}

// Both instances register the same value commands, so without the check below one menu choice
// could be applied twice. Returning 0 declines the command, as it does while there is no
// application or model.
int FilterSettingsUI::OnMenuCommand(uint32_t command) {
    if (!app_ || !app_->GetModel())
        return 0;
    // The value popups answer the instance that opened them: the floating editor while it is
    // shown, else the docked panel.
    if (FilterMenus::IsValueCommand(command) && (IsDocked() ? IsEditorShown() : !IsVisible()))
        return 0;
    return DockedPanelUI::OnMenuCommand(command);
}

// Opens the menu just below the given value text and slightly to its left, with the coordinates
// rounded up to whole pixels. The application's window owns the popup, so the choice arrives there
// and not directly at this panel.
void FilterSettingsUI::TrackMenu(plat::Menu& menu, int32_t textOffset) {
    const plat::RectF r = Line(textOffset)->GetRect(1);
    const auto x = static_cast<int32_t>(std::ceil(r.x - 5));
    const auto y = static_cast<int32_t>(std::ceil(r.y + r.height));
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, x, y, app_->GetHwnd());
}

// Ticks the pass type of the current memory, read from its FIR or IIR block. Without an edited
// output, type 1 (Low Pass) is ticked and nothing is greyed.
void FilterSettingsUI::OpenPassTypeMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kPassTypeMenu, nullptr, &menu))
        return;
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    int type = 1;
    if (output) {
        const OutputMemoryBlock& b = output->blocks[memory];
        type = IsFirMemory(memory) ? b.fir->passType : b.iir->passType;
        // The output's role and the memory's flags decide which types can be chosen.
        // IsPassTypeAllowed takes the command id, not the index 0 to 3.
        for (int t = 0; t < 4; ++t)
            menu.SetGreyed(
                static_cast<uint32_t>(FilterMenus::PassTypeCommand(t)),
                !IsPassTypeAllowed(FilterMenus::PassTypeCommand(t), output->role, b.crossoverFlags2));
    }
    menu.SetChecked(static_cast<uint32_t>(FilterMenus::PassTypeCommand(type)), true);
    TrackMenu(menu, kValueText + kPassType);
}

void FilterSettingsUI::OpenFamilyMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kFamilyMenu, nullptr, &menu))
        return;
    OutputChannel* output = EditedOutput();
    // Without an output, family 1 (Linkwitz) is ticked.
    const int family = output ? output->blocks[CurrentMemory()].iir->family : 1;
    // A family above 2 has no entry and maps to -1; the menu then opens without a tick.
    if (FilterMenus::FamilyCommand(family) >= 0)
        menu.SetChecked(static_cast<uint32_t>(FilterMenus::FamilyCommand(family)), true);
    TrackMenu(menu, kValueText + kFamily);
}

void FilterSettingsUI::OpenFrequencyMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kFrequencyMenu, nullptr, &menu))
        return;
    const double f = EditedOutput() ? EditedFrequency(lowPassSelected_ != 0) : 1000.0;
    // The high-pass side ends at 20000 Hz: its menu has no "20500 - 44000" submenu.
    if (!lowPassSelected_ && menu.items.size() > 5)
        menu.items.erase(menu.items.begin() + 5);
    // Only a frequency that equals an entry is ticked. A value such as 1234 returns 0, which is no
    // valid id here, so no entry is marked.
    if (const int32_t item = menus_.FindFrequencyItem(f))
        menu.SetChecked(static_cast<uint32_t>(item), true);
    TrackMenu(menu, kValueText + (lowPassSelected_ ? kLowFrequency : kHighFrequency));
}

// Ticks the slope of the selected side and greys the slopes that the current IIR family doesn't
// offer. FIR memories grey nothing, and without an output 12 dB is ticked.
void FilterSettingsUI::OpenSlopeMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kSlopeMenu, nullptr, &menu))
        return;
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    int slope = 12;
    if (output) {
        const OutputMemoryBlock& b = output->blocks[memory];
        if (IsFirMemory(memory)) {
            slope = lowPassSelected_ ? b.fir->lowPassSlope : b.fir->highPassSlope;
        } else {
            slope = lowPassSelected_ ? b.iir->lowPassSlope : b.iir->highPassSlope;
            // A Linkwitz-Riley filter is two equal Butterworth filters in series, so its slope
            // grows in steps of 12 dB: 12, 24, 36 and 48 stay available.
            if (b.iir->family == kFamilyLinkwitzRiley)
                for (int s : {6, 18, 30, 42})
                    menu.SetGreyed(static_cast<uint32_t>(FilterMenus::SlopeCommand(s)), true);
            // Bessel stops at 36 dB here, so the two steepest slopes are greyed.
            if (b.iir->family == kFamilyBessel)
                for (int s : {42, 48})
                    menu.SetGreyed(static_cast<uint32_t>(FilterMenus::SlopeCommand(s)), true);
        }
    }
    menu.SetChecked(static_cast<uint32_t>(FilterMenus::SlopeCommand(slope)), true);
    TrackMenu(menu, kValueText + (lowPassSelected_ ? kLowSlope : kHighSlope));
}

} // namespace panels
