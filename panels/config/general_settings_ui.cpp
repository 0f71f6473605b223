// The general settings: the automatic EQ, dynamic EQ, flattener and bass boost switched on and
// off (each sent at once), the buttons that open their panels, and the delay compensation's.

#include <cmath>

#include "app/docked_panel_ui.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"

namespace app {
namespace {

// A switch value: 0 off, 1 on, 2 not available.
constexpr int kNotAvailable = 2;
// Compared with the dynamic EQ's mode, not with a switch value, although the number equals
// kNotAvailable.
constexpr int kDynamicEqNotSetUp = 2;
// A gain closer to zero than this counts as no boost, so 0.0005 is treated like 0 while 0.5 is a
// real setting; an exact comparison would miss tiny rounding remainders.
constexpr double kNoBassBoostDb = 0.001;

// Each switch works through Kit().Change with up to three functions: one flips the stored value
// and the button, one sends the new value to the unit, and an optional one opens a panel. Refresh
// goes the other way and sets the buttons from the model.
class GeneralSettingsUI : public DockedPanelUI, public GeneralSettingsService {
public:
    GeneralSettingsUI(Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000206"}) {
        autoEq_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::AutoEqSwitch);
        dynamicEq_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::DynamicEqSwitch);
        flattener_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::FlattenerSwitch);
        bassBoost_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::BassBoostSwitch);
        openAutoEq_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::AutoEqOpen);
        openDynamicEq_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::DynamicEqOpen);
        openFlattener_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::FlattenerOpen);
        openBassBoost_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::BassBoostOpen);
        openDelay_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GeneralSettings::DelayCompensationOpen);

        Kit().Click(ids::GeneralSettings::AutoEqSwitch, 1, [this](const ControlEvent&) {
            int v = 0;
            // The first function sets v and the second sends it, so they must run in this order.
            // Both capture v by reference, so they must also be finished before this handler
            // returns.
            Kit().Change(
                [&] { v = Flip(autoEq_, Memory().bandCurveMode); },
                [&] { return unit::SendOn(*app_, unit::JobWriteBandCurves, Model()->currentMemory, v); });
        });
        Kit().Click(ids::GeneralSettings::FlattenerSwitch, 1, [this](const ControlEvent&) {
            int v = 0;
            // The flattener's value belongs to the first source and not to a memory preset, so it
            // is sent without a memory number, unlike the other three switches.
            Kit().Change([&] { v = Flip(flattener_, Model()->sources[0]->inputConfig); },
                         [&] { return unit::Send(*app_, unit::WriteInputConfig, v); });
        });
        Kit().Click(ids::GeneralSettings::DynamicEqSwitch, 1, [this](const ControlEvent&) {
            int v = 0;
            Kit().Change(
                [&] { v = Flip(dynamicEq_, Memory().dynamicEqEnable); },
                [&] { return unit::SendOn(*app_, unit::JobWriteDynamicEqSwitch, Model()->currentMemory, v); },
                [&] {
                    // Switched on with nothing set up: its panel opens to set it up.
                    if (v == 1 && Memory().dynamicEq && Memory().dynamicEq->GetMode() == kDynamicEqNotSetUp)
                        app_->ShowDynamicEq();
                });
        });
        Kit().Click(ids::GeneralSettings::BassBoostSwitch, 1, [this](const ControlEvent&) {
            int v = 0;
            Kit().Change(
                [&] { v = Flip(bassBoost_, Memory().bassBoostEnable); },
                [&] { return unit::SendOn(*app_, unit::JobWriteBassBoostSwitch, Model()->currentMemory, v); },
                [&] {
                    // Switching on a boost with practically no gain opens its panel so that a gain
                    // can be set. Switching off never opens it, and neither does switching on
                    // with, say, 3 dB stored.
                    if (v == 1 && Memory().bassBoost && std::fabs(Memory().bassBoost->gain) < kNoBassBoostDb)
                        app_->ShowBassBoost();
                });
        });
        Kit().Button(ids::GeneralSettings::AutoEqOpen, 1,
                     [this](const ControlEvent&) { app_->ShowAutoEq(); });
        Kit().Button(ids::GeneralSettings::FlattenerOpen, 1,
                     [this](const ControlEvent&) { app_->ShowFlattener(0); });
        Kit().Button(ids::GeneralSettings::DynamicEqOpen, 1,
                     [this](const ControlEvent&) { app_->ShowDynamicEq(); });
        Kit().Button(ids::GeneralSettings::BassBoostOpen, 1,
                     [this](const ControlEvent&) { app_->ShowBassBoost(); });
        Kit().Button(ids::GeneralSettings::DelayCompensationOpen, 1,
                     [this](const ControlEvent&) { app_->ShowDelayCompensation(); });
    }

    void OnHover(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t) override {
        if (app_)
            plat::SetCursor(app_->Cursor(1));
    }

    void Refresh() override {
        if (!Model())
            return;
        // Mode 2 disables the switches and the buttons that open panels alike. The switches' shown
        // states are left as they were, and the other branch sets them again once the mode
        // changes.
        if (app_->GetSwMode() == 2) {
            for (toolkit::MultiStateCtrl* c : {autoEq_, dynamicEq_, flattener_, bassBoost_, openAutoEq_,
                                               openDynamicEq_, openFlattener_, openBassBoost_, openDelay_})
                c->SetEnabled(0);
        } else {
            const InputEq& master = *Model()->sources[0];
            ShowSwitch(autoEq_, openAutoEq_, Memory().bandCurveMode);
            ShowSwitch(dynamicEq_, openDynamicEq_, Memory().dynamicEqEnable);
            ShowSwitch(flattener_, openFlattener_, master.inputConfig);
            ShowSwitch(bassBoost_, openBassBoost_, Memory().bassBoostEnable);
            // The delay compensation has no switch here, so its button depends on the master's
            // input mode alone: mode 2 disables it.
            openDelay_->SetEnabled(master.inputMode == 2 ? 0 : 1);
            // This must follow the ShowSwitch calls, which would enable these controls again. The
            // pass-through flag takes away the flattener switch but not the button that opens its
            // panel; the automatic EQ loses both, and only if the memory check holds as well.
            if (Model()->bank->passThroughFlag) {
                flattener_->SetEnabled(0);
                if (app_->IsPassThroughMemory(-1)) {
                    autoEq_->SetEnabled(0);
                    openAutoEq_->SetEnabled(0);
                }
            }
        }
        if (toolkit::ObjectCtrl* cover = Kit().Find(kCover); cover && cover->IsVisible())
            cover->Repaint();
    }

private:
    SetupModel* Model() const { return app_ ? app_->GetModel() : nullptr; }
    // Dereferences the model unchecked, so Model() must be non-null, as Refresh tests first. The
    // result is a reference into the current preset, which lets Flip write straight to the stored
    // field.
    MemoryPreset& Memory() const { return *Model()->bank->memories[Model()->currentMemory]; }

    // The new value: on when the button showed off, else off; stored and shown.
    static int Flip(toolkit::MultiStateCtrl* button, int& stored) {
        // The button decides, not the stored value: state 0 gives 1 and any other state gives 0,
        // so the result is never kNotAvailable.
        stored = button->GetState() == 0 ? 1 : 0;
        button->SetState(stored);
        return stored;
    }

    // A value of 2 disables the switch and its opener and leaves the last shown state in place,
    // since 2 is no on or off state to display. With 0 or 1 both are enabled and the switch shows
    // the value.
    static void ShowSwitch(toolkit::MultiStateCtrl* button, toolkit::MultiStateCtrl* opener, int value) {
        const int enabled = value == kNotAvailable ? 0 : 1;
        button->SetEnabled(enabled);
        opener->SetEnabled(enabled);
        if (enabled)
            button->SetState(value);
    }

    toolkit::MultiStateCtrl *autoEq_, *dynamicEq_, *flattener_, *bassBoost_;
    toolkit::MultiStateCtrl *openAutoEq_, *openDynamicEq_, *openFlattener_, *openBassBoost_, *openDelay_;
};

} // namespace

toolkit::InterfaceCtrl* MakeGeneralSettings(Quenta2App* application, const PanelEntry& entry) {
    return new GeneralSettingsUI(application, entry.id);
}

} // namespace app
