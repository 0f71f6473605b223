// The car map: one icon per used output around the car, the four sources of the current
// memory, the power mode, the output wizard and the unit's supply voltage, which blinks while
// it is out of range.

#include <cstdio>
#include <memory>
#include <vector>

#include "app/docked_panel_ui.h"
#include "app/quenta2_app.h"
#include "app/speaker_icon_map.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"

namespace app {
namespace {

constexpr uintptr_t kBlinkTimer = 257;
// One tick flips the text once, so a full cycle of shown and hidden takes 500 ms.
constexpr uint32_t kBlinkPeriodMs = 250;
// The build that first knows the power mode and the output wizard.
constexpr int32_t kIconBase = ids::CarMap::Speaker0;

// Group anchors on a car picture of 250 x 356 points, in group order (code >> 5).
constexpr plat::PointF kAnchors[8] = {
    {29 / 250.f, 112 / 356.f},  {220 / 250.f, 112 / 356.f}, {29 / 250.f, 228 / 356.f},
    {220 / 250.f, 228 / 356.f}, {124 / 250.f, 41 / 356.f},  {124 / 250.f, 332 / 356.f},
    {29 / 250.f, 297 / 356.f},  {220 / 250.f, 297 / 356.f},
};

// The battery read-out of a voltage: its state and whether it blinks.
struct BatteryLook {
    int state;
    bool blink;
};
// Tests run from the highest limit down, so each one needs only a lower bound. The comparisons are
// strict: 11.9 gives state 2's upper neighbour, state 1 without blinking, while exactly 11.8 falls
// through to state 2. Above 15.6 the state is still 1 and only the blinking tells it apart; at
// 10.6 or less it is state 3, blinking.
BatteryLook ClassifyVoltage(double v) {
    if (v > 15.6)
        return {1, true};
    if (v > 11.8)
        return {1, false};
    if (v > 11.2)
        return {2, false};
    if (v > 10.6)
        return {3, false};
    return {3, true};
}

class CarMapUI : public DockedPanelUI, public CarMapService {
public:
    CarMapUI(Quenta2App* application, int32_t id) : DockedPanelUI(application, id, {u"0000000000000301"}) {
        // The tick only inverts the visibility and may leave the text hidden, so whoever stops the
        // timer has to show the text again.
        Kit().Timer(kBlinkTimer, [this] { voltage_->SetVisible(voltage_->IsVisible() ? 0 : 1); });
        // The map asks for its controls through this callback and passes full ids, whereas
        // Kit().Add expects an offset from the panel's base, hence the subtraction.
        icons_ =
            std::make_unique<SpeakerIconMap>(Kit().Id(kIconBase), this, kAnchors, [this](int32_t iconId) {
                return Kit().Add<toolkit::MultiStateCtrl>(iconId - Kit().Base());
            });
        sources_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::CarMap::Source1, 4);
        // Indexes 0 and 1 are the fixed part, 2 and 3 are alternatives, and 4 to 6 are a choice of
        // three; RefreshTwinUnits depends on this order.
        twin_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::CarMap::TwinUnitA, 7);
        wizard_ = Kit().Add<toolkit::MultiStateCtrl>(ids::CarMap::OutputWizard);
        modeFlag_ = Kit().Add<toolkit::MultiStateCtrl>(ids::CarMap::ModeFlag);
        battery_ = Kit().Add<toolkit::MultiStateCtrl>(ids::CarMap::BatteryState);
        voltage_ = Kit().Add<toolkit::TextLineCtrl>(ids::CarMap::BatteryVoltage);
        power_ = Kit().Add<toolkit::MultiStateCtrl>(ids::CarMap::PowerMode);
        sources_[0]->SetState(1);

        const auto onSource = [this](const ControlEvent& e) { PickSource(e.index); };
        Kit().Click(ids::CarMap::Source1, 4, onSource);
        // The captions lie over their buttons and take their clicks.
        Kit().Click(ids::CarMap::SourceCaption1, 4, onSource, toolkit::kElementTextLine);
        // An icon's control id doubles as its speaker code: CodeAt supplies it, the base is taken
        // off for the registration, and ClickIcon gets e.id back as the code.
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i)
            Kit().Click(icons_->CodeAt(i) - Kit().Base(), 1,
                        [this](const ControlEvent& e) { ClickIcon(e.id, e.detail); });
        Kit().Click(ids::CarMap::PowerMode, 1, [this](const ControlEvent&) {
            if (app_)
                app_->SetPowerPcMode(-1);
        });
        Kit().Button(ids::CarMap::OutputWizard, 1, [this](const ControlEvent&) {
            if (app_)
                app_->AskOutputWizard();
        });
    }

    void OnHover(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t) override {
        if (app_)
            plat::SetCursor(app_->Cursor(1));
    }

    // Rebuilds the whole panel from the model. The order matters: the icons are hidden first
    // because ShowOutputs only ever shows them, so an output that is no longer used would
    // otherwise keep its icon. used_ must also be filled before ShowOutputs walks it.
    void Refresh() override {
        if (!Model())
            return;
        const MemoryBank& bank = *Model()->bank;
        used_.clear();
        modeFlag_->SetState(bank.secondE8Flag);
        const bool rescue = app_->GetSwMode() == 2;
        // One minimum build, that of the output wizard, decides for both the wizard and the power
        // mode button.
        const bool powerKnown =
            app_->UnitFirmwareBuild(-1) >= app_->MinFirmwareBuild(device::feature::kOutputWizard, -1);
        wizard_->SetVisible(!rescue && powerKnown ? 1 : 0);
        power_->SetVisible(!rescue && powerKnown ? 1 : 0);
        power_->SetState(bank.pcMode);
        icons_->HideAll();
        for (const auto& output : Model()->outputs)
            if (output->used)
                used_.push_back(output->speakerCode);
        // ArrangeGroups gets a writable pointer, so it works on a copy and used_ keeps the order
        // of the output list.
        std::vector<int32_t> arranged = used_;
        icons_->ArrangeGroups(arranged.data(), nullptr, static_cast<int>(arranged.size()));
        // Needed although RefreshMemory follows: that one skips the icons in mode 2, and HideAll
        // has just hidden them.
        ShowOutputs();
        RefreshMemory();
        RefreshTwinUnits();
        RefreshBatteryVoltage();
    }

    void RefreshSpeakerSelection() override {
        if (!Model())
            return;
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i) {
            const OutputChannel* output = FindOutputByCode(icons_->CodeAt(i));
            // Outputs switched off in the current memory are left out, since writing the selection
            // here would overwrite the state 2 that ShowOutputs gave them.
            if (output && !DisabledInMemory(*output))
                IconOf(icons_->CodeAt(i))->SetState(output->selected);
        }
        RedrawCover();
    }

    void RefreshMemoryButtons() override { RefreshSourceButtons(); }

    void RefreshMemory() override {
        RefreshSourceButtons();
        if (app_ && app_->GetSwMode() != 2)
            ShowOutputs();
    }

    void RefreshPowerMode() override {
        if (Model())
            power_->SetState(Model()->bank->pcMode);
    }

    void RefreshBatteryVoltage() override {
        if (!app_)
            return;
        if (app_->GetSwMode() != 1) {
            if (battery_->GetState() != 0) {
                battery_->SetState(0);
                voltage_->SetText(u"");
            }
            return;
        }
        device::DeviceProtocol* protocol = app_->GetProtocol();
        if (!protocol)
            return;
        const double v = protocol->StatusBlock().batteryVoltage;
        if (v == lastVoltage_)
            return;
        lastVoltage_ = v;
        char text[32];
        std::snprintf(text, sizeof text, "%.1fV", v);
        voltage_->SetText(Utf8ToUtf16(text));
        // The unrounded value decides, not the text: 15.62 is shown as "15.6V" but lies above the
        // limit and blinks.
        const BatteryLook look = ClassifyVoltage(v);
        battery_->SetState(look.state);
        if (look.blink) {
            // A blink already under way is left alone, so that a new reading neither forces the
            // text visible in the middle of a cycle nor starts the timer anew.
            if (!Kit().TimerRunning(kBlinkTimer)) {
                voltage_->SetVisible(1);
                Kit().StartTimer(kBlinkTimer, kBlinkPeriodMs);
            }
        } else {
            // The last tick may have hidden the text, so a steady reading has to show it
            // explicitly.
            voltage_->SetVisible(1);
            Kit().StopTimer(kBlinkTimer);
        }
    }

private:
    SetupModel* Model() const { return app_ ? app_->GetModel() : nullptr; }
    // The cast relies on the constructor's callback, which creates each icon as a MultiStateCtrl.
    // Callers pass codes the map knows, either from CodeAt or after an IndexOfCode check.
    toolkit::MultiStateCtrl* IconOf(int32_t code) {
        return static_cast<toolkit::MultiStateCtrl*>(icons_->ControlOfCode(code));
    }
    // An exact match over the outputs (the application's own search may map codes).
    const OutputChannel* FindOutputByCode(int32_t code) const {
        for (const auto& output : Model()->outputs)
            if (output->speakerCode == code)
                return output.get();
        return nullptr;
    }
    // The off flag is kept per memory, so the answer can change when the current memory does. The
    // model must exist; callers check it first.
    bool DisabledInMemory(const OutputChannel& output) const {
        return output.blocks[Model()->currentMemory].off != 0;
    }

    void PickSource(int source) {
        // Disabled in rescue mode; the captions over them stay clickable, so ask the button.
        if (!app_ || !Model() || !sources_[static_cast<size_t>(source)]->IsEnabled())
            return;
        app_->SetMemorySource(Model()->currentMemory, source, 1);
    }

    // With Ctrl the icon's output is added to or taken from the selection, and the views and link
    // buttons are refreshed from here. A plain click makes it the only selected output.
    void ClickIcon(int32_t code, int32_t keys) {
        if (!app_ || !Model())
            return;
        if (keys & static_cast<int32_t>(plat::mk::Control)) {
            app_->ToggleOutputSelection(code, 0);
            app_->RefreshSpeakerViews();
            app_->RefreshLinkButtons(-1);
        } else {
            app_->SelectOnlyOutput(code, 1);
        }
    }

    // Works from the codes gathered by the last Refresh, so a change in which outputs are used
    // needs a Refresh, while a change of memory or selection does not.
    void ShowOutputs() {
        if (!Model())
            return;
        for (int32_t code : used_) {
            // A used output may have a code without an icon; skipping it keeps IconOf from being
            // asked for a control that does not exist.
            if (icons_->IndexOfCode(code) < 0)
                continue;
            toolkit::MultiStateCtrl* icon = IconOf(code);
            const OutputChannel* output = app_->FindOutputByCode(code);
            if (output && DisabledInMemory(*output)) {
                // The map leaves hidden icons disabled already: state 2 shows it.
                icon->SetEnable(0);
                icon->SetState(2);
            } else {
                icon->SetEnable(1);
                icon->SetState(output && output->selected ? 1 : 0);
            }
            icon->SetVisible(1);
        }
    }

    void RefreshSourceButtons() {
        if (!Model())
            return;
        // The button has three states per look: plain, selected and disabled. With the flag at 1
        // the base is 3, so source 2 selected gives button 2 state 4 and the others 3, and rescue
        // mode gives all four state 5.
        const int base = Model()->bank->secondE8Flag * 3;
        if (app_->GetSwMode() == 2) {
            for (toolkit::MultiStateCtrl* button : sources_) {
                button->SetEnable(0);
                button->SetState(base + 2);
            }
            return;
        }
        // Enabled again here: rescue mode disabled them, and nothing else would undo it.
        const int selected = Model()->bank->memories[Model()->currentMemory]->source;
        for (size_t i = 0; i < sources_.size(); ++i) {
            sources_[i]->SetEnable(1);
            sources_[i]->SetState(base + (static_cast<int>(i) == selected ? 1 : 0));
        }
    }

    // Outside mode 3 all seven controls are hidden. In mode 3, twinLinkA = 1 and twinLinkB = 2
    // show indexes 0, 1, 3 and 6. The model is used unchecked, which holds because Refresh tests
    // it before calling.
    void RefreshTwinUnits() {
        const bool twin = app_->GetSwMode() == 3;
        const MemoryBank& bank = *Model()->bank;
        // Any value of twinLinkB other than 0 and 1 counts as the third choice.
        const int choice = bank.twinLinkB == 0 ? 0 : bank.twinLinkB == 1 ? 1 : 2;
        for (size_t i = 0; i < twin_.size(); ++i) {
            bool shown = false;
            switch (i) {
            case 0:
            case 1:
                shown = true;
                break;
            case 2:
                shown = bank.twinLinkA == 0;
                break;
            case 3:
                shown = bank.twinLinkA != 0;
                break;
            default:
                shown = static_cast<int>(i) - 4 == choice;
            }
            twin_[i]->SetVisible(twin && shown ? 1 : 0);
        }
    }

    void RedrawCover() {
        // The cover may be absent or hidden, and then there is nothing to repaint.
        if (toolkit::ObjectCtrl* cover = Kit().Find(kCover); cover && cover->IsVisible())
            cover->Repaint();
    }

    std::unique_ptr<SpeakerIconMap> icons_;
    std::vector<toolkit::MultiStateCtrl*> sources_;
    std::vector<toolkit::MultiStateCtrl*> twin_;
    toolkit::MultiStateCtrl* wizard_;
    toolkit::MultiStateCtrl* modeFlag_;
    toolkit::MultiStateCtrl* battery_;
    toolkit::TextLineCtrl* voltage_;
    toolkit::MultiStateCtrl* power_;
    double lastVoltage_ = 0.0;
    // Speaker codes of the used outputs in list order, as of the last Refresh.
    std::vector<int32_t> used_;
};

} // namespace

toolkit::InterfaceCtrl* MakeCarMap(Quenta2App* application, const PanelEntry& entry) {
    return new CarMapUI(application, entry.id);
}

} // namespace app
