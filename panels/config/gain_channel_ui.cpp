// The output gains: one strip per channel of the first unit with its level (slider, text and
// an edit box over the text), its two switches, a status lamp and a selection; strips selected
// together move by the same step.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "app/docked_panel_ui.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace app {
namespace {

constexpr int kStrips = SetupModel::kChannels;
constexpr double kWheelStepDb = 0.5;

std::u16string Decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return Utf8ToUtf16(text);
}

class GainChannelUI : public DockedPanelUI, public GainChannelService {
public:
    GainChannelUI(Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000201"}) {
        selectAll_ = Kit().Add<toolkit::MultiStateCtrl>(ids::GainChannel::SelectAll);
        indicator_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::Indicator1, kStrips);
        switchB_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::SwitchB1, kStrips);
        select_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::Select1, kStrips);
        switchA_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::GainChannel::SwitchA1, kStrips);
        level_ = Kit().AddRange<toolkit::SliderCtrl>(ids::GainChannel::Level1, kStrips);
        text_ = Kit().AddRange<toolkit::TextLineCtrl>(ids::GainChannel::LevelText1, kStrips);
        edit_ = Kit().Add<toolkit::EditboxCtrl>(ids::GainChannel::LevelEdit);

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
        Kit().Click(
            ids::GainChannel::LevelText1, kStrips, [this](const ControlEvent& e) { OpenEdit(e.index); },
            toolkit::kElementTextLine);
        Kit().Value(ids::GainChannel::Level1, kStrips, [this](const ControlEvent& e) {
            SetLevel(e.index, level_[static_cast<size_t>(e.index)]->PositionToValue(e.value));
        });
        Kit().Text(ids::GainChannel::LevelEdit, 1, [this](const ControlEvent& e) {
            // A cancel gives the opening text back, rounded, and a level out of the range would
            // be clamped on the way in: it only undoes the box's own steps.
            if (e.cancelled && !stepped_)
                return;
            if (e.text && e.text[0] && editStrip_ >= 0)
                SetLevel(editStrip_, app::ParseValue(e.text));
        });
        std::vector<int32_t> tabOrder(kStrips);
        std::iota(tabOrder.begin(), tabOrder.end(), ids::GainChannel::LevelText1);
        Kit().TabOrder(std::move(tabOrder));
    }

    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) override {
        const int strip = StripOf(view, ids::GainChannel::Level1);
        if (strip < 0) {
            DockedPanelUI::OnDoubleClick(view, x, y, value);
            return;
        }
        SetLevel(strip, level_[static_cast<size_t>(strip)]->GetDefaultValue());
    }

    void OnWheel(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t wheelData, const void* data,
                 int32_t) override {
        if (!Kit().Is(view, ids::GainChannel::LevelEdit) || editStrip_ < 0)
            return;
        Step(static_cast<const char16_t*>(data), plat::GetWheelDelta(static_cast<plat::WParam>(wheelData)));
    }

    void OnKeyDown(toolkit::ObjectsWnd* from, toolkit::ObjectsWnd* focused, int32_t key, int32_t) override {
        if (Kit().OnKey(from, focused, key))
            return;
        // The open box passes its keys on, and its frame does too: take the box's own.
        if (!Kit().Is(from, ids::GainChannel::LevelEdit) || !edit_->IsOpen() || editStrip_ < 0)
            return;
        const auto k = static_cast<uint32_t>(key);
        if (k != plat::vk::Up && k != plat::vk::Down)
            return;
        const char16_t* text = nullptr;
        edit_->GetText(&text);
        Step(text, k == plat::vk::Up ? 1 : -1);
    }

    void OnHover(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t) override {
        if (app_)
            plat::SetCursor(app_->Cursor(1));
    }

    // ---- GainChannelService ----
    void RefreshSwitches() override {
        if (!app_ || !app_->GetModel())
            return;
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
                indicator_[s]->SetState(0);
                switchA_[s]->SetState(o->switchA);
                switchB_[s]->SetState(o->switchB);
                select_[s]->SetState(selection_[s]);
            } else {
                selection_[s] = 0;
                indicator_[s]->SetEnable(0);
                indicator_[s]->SetState(3);
                for (toolkit::MultiStateCtrl* c : {switchA_[s], switchB_[s], select_[s]})
                    c->SetEnabled(0);
            }
        }
        RefreshLevels(-1);
        RefreshSelectAll();
    }

    void ClearStripSelection() override {
        for (int& s : selection_)
            s = 0;
    }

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
    OutputChannel* StripOutput(int strip) const {
        return app_ && app_->GetModel() ? app_->FindOutputChannel(strip) : nullptr;
    }
    // The strip's output when it is used and not switched off in the current memory.
    const OutputChannel* ShownOutput(int strip) const {
        const OutputChannel* o = StripOutput(strip);
        return o && o->used && !o->blocks[app_->GetModel()->currentMemory].off ? o : nullptr;
    }
    int StripOf(toolkit::ObjectsWnd* view, int32_t firstOffset) const {
        if (!view)
            return -1;
        const int32_t i = view->GetId() - Kit().Id(firstOffset);
        return i >= 0 && i < kStrips ? i : -1;
    }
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

    void RefreshSelectAll() {
        int selected = 0, enabled = 0;
        for (int i = 0; i < kStrips; ++i) {
            selected += selection_[static_cast<size_t>(i)];
            enabled += select_[static_cast<size_t>(i)]->IsEnabled() ? 1 : 0;
        }
        if (selectAll_->IsEnabled())
            selectAll_->SetState(selected >= enabled ? 1 : 0);
    }

    void OpenEdit(int strip) {
        const OutputChannel* o = ShownOutput(strip);
        if (!o)
            return;
        editStrip_ = strip;
        stepped_ = false;
        const std::u16string text = Decibels(o->blocks[app_->GetModel()->currentMemory].level);
        edit_->ShowOver(1, text.c_str(), text_[static_cast<size_t>(strip)], 0);
    }

    // A wheel or arrow step from the text in the box, which then shows what the model took.
    void Step(const char16_t* text, int delta) {
        SetLevel(editStrip_, app::ParseValue(text) + (delta > 0 ? kWheelStepDb : -kWheelStepDb));
        stepped_ = true;
        if (const OutputChannel* o = StripOutput(editStrip_))
            edit_->SendText(Decibels(o->blocks[app_->GetModel()->currentMemory].level));
    }

    void SetLevel(int strip, double db) {
        if (!app_ || !app_->GetModel())
            return;
        app_->SetOutputLevel(strip, db, 0, selection_.data());
        int selected = 0;
        for (int s : selection_)
            selected += s;
        RefreshLevels(selected <= 1 ? strip : -1);
        app_->MarkModified();
    }

    void RefreshLevels(int strip) {
        const int memory = app_->GetModel()->currentMemory;
        for (int i = 0; i < kStrips; ++i) {
            if (strip >= 0 && i != strip)
                continue;
            const auto s = static_cast<size_t>(i);
            if (const OutputChannel* o = ShownOutput(i)) {
                level_[s]->SetValue(o->blocks[memory].level);
                text_[s]->SetText(Decibels(o->blocks[memory].level));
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
    toolkit::EditboxCtrl* edit_;
    std::array<int, kStrips> selection_{};
    int editStrip_ = -1;
    bool stepped_ = false; // the open box stepped its strip's level
};

} // namespace

toolkit::InterfaceCtrl* MakeGainChannel(Quenta2App* application, const PanelEntry& entry) {
    return new GainChannelUI(application, entry.id);
}

} // namespace app
