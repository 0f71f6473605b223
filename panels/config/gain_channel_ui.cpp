// The output gains: one strip per channel of the first unit with its level (slider, text and
// an edit box over the text), its two switches, a status lamp and a selection; strips selected
// together move by the same step.

#include <array>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "app/docked_panel_ui.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"

namespace app {
namespace {

constexpr int kStrips = SetupModel::kChannels;
constexpr double kWheelStepDb = 0.5;

// One decimal is kept, so -3.26 becomes "-3.3". The edit box opens with this text parsed back,
// which keeps the box and the label in agreement.
std::u16string Decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return Utf8ToUtf16(text);
}

// Levels and switches live in the setup model; the panel itself keeps just the strip selection.
// StripOutput finds the channel that an action changes, while ShownOutput also demands that the
// channel is in use and on, and so decides what a strip displays.
class GainChannelUI : public DockedPanelUI, public GainChannelService {
public:
    GainChannelUI(Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000201"}) {
        // In each of the vectors filled below, element i belongs to strip i, which is why one
        // index serves the controls, selection_ and the signal arrays alike.
        selectAll_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GainChannel::SelectAll);
        indicator_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::Indicator1, kStrips);
        switchB_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::SwitchB1, kStrips);
        select_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::Select1, kStrips);
        switchA_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::SwitchA1, kStrips);
        level_ = Kit().AddRange<toolkit::SliderCtrl>(ids::GainChannel::Level1, kStrips);
        text_ = Kit().AddRange<toolkit::TextLineCtrl>(ids::GainChannel::LevelText1, kStrips);
        // The box opens with the level as its text shows it, rounded: a cancel after a step
        // puts that back. The model keeps a level in the range and moves the selected strips.
        Kit().ValueEdit(ids::GainChannel::LevelText1, kStrips,
                        {.slider = ids::GainChannel::Level1,
                         .box = ids::GainChannel::LevelEdit,
                         .boxStep = kWheelStepDb,
                         .get =
                             [this](int strip) {
                                 // Reads through StripOutput, so a channel that is unused or off
                                 // still gives its stored level; 0.0 stands in when there is no
                                 // channel or model.
                                 const OutputChannel* o = StripOutput(strip);
                                 return o ? Level(*o) : 0.0;
                             },
                         .set = [this](int strip, double db) { SetLevel(strip, db); },
                         .makesCurrent = false,
                         .clamped = false,
                         .open = [this](int strip) -> std::optional<double> {
                             const OutputChannel* o = ShownOutput(strip);
                             // A strip whose level is not displayed has no value to open the box
                             // with.
                             if (!o)
                                 return std::nullopt;
                             return ParseValue(Decibels(Level(*o)).c_str());
                         },
                         .ready = [this](int) { return app_ && app_->GetModel(); }});

        // The new value is the opposite of the model's, not of what the button shows, and any
        // nonzero value counts as on. The handler leaves the button alone; its state is copied
        // from the model in RefreshSwitches.
        Kit().Click(ids::GainChannel::SwitchB1, kStrips, [this](const ControlEvent& e) {
            if (OutputChannel* o = StripOutput(e.index))
                app_->SetOutputSwitchB(o, o->switchB ? 0 : 1, 1);
        });
        Kit().Click(ids::GainChannel::SwitchA1, kStrips, [this](const ControlEvent& e) {
            if (OutputChannel* o = StripOutput(e.index))
                app_->SetOutputSwitchA(o, o->switchA ? 0 : 1, 1);
        });
        Kit().Click(ids::GainChannel::SelectAll, 1, [this](const ControlEvent&) { SelectAll(); });
        Kit().Click(ids::GainChannel::Select1, kStrips,
                    [this](const ControlEvent& e) { ToggleStrip(e.index); });
        std::vector<int32_t> tabOrder(kStrips);
        // Relies on the level texts having consecutive ids, one per strip, starting at LevelText1.
        std::iota(tabOrder.begin(), tabOrder.end(), ids::GainChannel::LevelText1);
        Kit().TabOrder(std::move(tabOrder));
    }

    void OnHover(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t) override {
        if (app_)
            plat::SetCursor(app_->Cursor(1));
    }

    // ---- GainChannelService ----
    void RefreshSwitches() override {
        if (!app_ || !app_->GetModel())
            return;
        // In mode 2 all buttons are disabled and the levels hidden, but selection_ is kept, so a
        // later refresh in another mode shows it again for the strips still in use.
        if (app_->GetSwMode() == 2) {
            selectAll_->SetEnabled(0);
            for (int i = 0; i < kStrips; ++i) {
                const auto s = static_cast<size_t>(i);
                for (toolkit::MultiStateCtrl* c : {indicator_[s], switchB_[s], select_[s], switchA_[s]})
                    c->SetEnabled(0);
                level_[s]->SetVisible(0);
                text_[s]->SetVisible(0);
            }
            return;
        }
        // Enabled again here: rescue mode disabled it, and nothing else would undo it.
        selectAll_->SetEnabled(1);
        for (int i = 0; i < kStrips; ++i) {
            const auto s = static_cast<size_t>(i);
            if (const OutputChannel* o = ShownOutput(i)) {
                for (toolkit::MultiStateCtrl* c : {indicator_[s], switchA_[s], switchB_[s], select_[s]})
                    c->SetEnabled(1);
                // The lamp goes back to its idle state until RefreshSignalIndicators next sets it.
                indicator_[s]->SetState(0);
                switchA_[s]->SetState(o->switchA);
                switchB_[s]->SetState(o->switchB);
                select_[s]->SetState(selection_[s]);
            } else {
                // A strip that is not shown loses its selection; otherwise it would still be
                // passed to SetOutputLevel as selected and be counted in RefreshSelectAll.
                selection_[s] = 0;
                indicator_[s]->SetEnable(0);
                indicator_[s]->SetState(3);
                for (toolkit::MultiStateCtrl* c : {switchA_[s], switchB_[s], select_[s]})
                    c->SetEnabled(0);
            }
        }
        // These two come after the loop: RefreshSelectAll counts the selections and enabled
        // buttons that the loop has just settled, and -1 makes RefreshLevels show again the
        // sliders and texts hidden in mode 2.
        RefreshLevels(-1);
        RefreshSelectAll();
    }

    // Clears the stored flags only; the select buttons follow at the next RefreshSwitches.
    void ClearStripSelection() override {
        for (int& s : selection_)
            s = 0;
    }

    // Both arrays need an entry for every strip. State 3 marks a strip that is not shown, whatever
    // its signals; otherwise first wins over second, so a strip with both set gets state 1 and one
    // with only second set gets state 2.
    void RefreshSignalIndicators(const int* first, const int* second) override {
        if (!first || !second)
            return;
        for (int i = 0; i < kStrips; ++i)
            indicator_[static_cast<size_t>(i)]->SetState(!ShownOutput(i) ? 3
                                                         : first[i]      ? 1
                                                         : second[i]     ? 2
                                                                         : 0);
    }

private:
    // Null without an application, a model or a matching channel. A non-null result therefore also
    // proves that app_ and its model exist, which Level and ShownOutput depend on.
    OutputChannel* StripOutput(int strip) const {
        return app_ && app_->GetModel() ? app_->FindOutputChannel(strip) : nullptr;
    }
    double Level(const OutputChannel& o) const { return o.blocks[app_->GetModel()->currentMemory].level; }
    // The strip's output when it is used and not switched off in the current memory.
    const OutputChannel* ShownOutput(int strip) const {
        const OutputChannel* o = StripOutput(strip);
        return o && o->used && !o->blocks[app_->GetModel()->currentMemory].off ? o : nullptr;
    }
    // Flips the button's own state and gives it to the strips whose select button is enabled, so
    // unused and switched-off strips stay out of the group.
    void SelectAll() {
        const int on = selectAll_->GetState() == 1 ? 0 : 1;
        selectAll_->SetState(on);
        for (int i = 0; i < kStrips; ++i) {
            const auto s = static_cast<size_t>(i);
            if (select_[s]->IsEnabled()) {
                selection_[s] = on;
                select_[s]->SetState(on);
            }
        }
    }

    void ToggleStrip(int strip) {
        const auto s = static_cast<size_t>(strip);
        selection_[s] = selection_[s] ? 0 : 1;
        if (select_[s]->IsEnabled())
            select_[s]->SetState(selection_[s]);
        RefreshSelectAll();
    }

    // The flags are 0 or 1, so their sum is the number of selected strips. With six enabled
    // strips, six selected turn the button on and five turn it off.
    void RefreshSelectAll() {
        int selected = 0, enabled = 0;
        for (int i = 0; i < kStrips; ++i) {
            selected += selection_[static_cast<size_t>(i)];
            enabled += select_[static_cast<size_t>(i)]->IsEnabled() ? 1 : 0;
        }
        if (selectAll_->IsEnabled())
            selectAll_->SetState(selected >= enabled ? 1 : 0);
    }

    // The whole selection goes along with the changed strip, so the application can move the
    // selected strips together. The display is then read back from the model instead of using db,
    // since the stored level may differ from the one asked for.
    void SetLevel(int strip, double db) {
        if (!app_ || !app_->GetModel())
            return;
        app_->SetOutputLevel(strip, db, 0, selection_.data());
        int selected = 0;
        for (int s : selection_)
            selected += s;
        // With two or more strips selected the others may have moved too, so all are redrawn;
        // otherwise the changed strip is enough.
        RefreshLevels(selected <= 1 ? strip : -1);
        app_->MarkModified();
    }

    // A strip of -1 means all. The model is used without a check, so callers must have made sure
    // that it exists, as RefreshSwitches and SetLevel do.
    void RefreshLevels(int strip) {
        const int memory = app_->GetModel()->currentMemory;
        for (int i = 0; i < kStrips; ++i) {
            if (strip >= 0 && i != strip)
                continue;
            const auto s = static_cast<size_t>(i);
            if (const OutputChannel* o = ShownOutput(i)) {
                level_[s]->SetValue(o->blocks[memory].level);
                text_[s]->SetText(Decibels(o->blocks[memory].level));
                // Only a full refresh makes the controls visible; updating a single strip changes
                // its value and text and leaves a shown strip's visibility alone.
                if (strip < 0) {
                    level_[s]->SetVisible(1);
                    text_[s]->SetVisible(1);
                }
            } else {
                level_[s]->SetVisible(0);
                text_[s]->SetVisible(0);
            }
        }
    }

    toolkit::MultiStateCtrl* selectAll_;
    std::vector<toolkit::MultiStateCtrl*> indicator_, switchB_, select_, switchA_;
    std::vector<toolkit::SliderCtrl*> level_;
    std::vector<toolkit::TextLineCtrl*> text_;
    // One flag per strip, kept strictly at 0 or 1 because the flags are summed to count the
    // selected strips.
    std::array<int, kStrips> selection_{};
};

} // namespace

toolkit::InterfaceCtrl* MakeGainChannel(Quenta2App* application, const PanelEntry& entry) {
    return new GainChannelUI(application, entry.id);
}

} // namespace app
