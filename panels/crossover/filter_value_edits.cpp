// The typed and stepped values: the rows of the frequency, distance and trim texts with the edit
// boxes they open, and the values the arrow keys and the wheel step.
#include "panels/crossover/filter_settings_ui.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "model/setup/setup_model.h"
#include "model/spectrum.h"
#include "panels/crossover/filter_settings_layout.h"
#include "platform/window/types.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/views/objects_wnd.h"

namespace panels {

using namespace crossover;

void FilterSettingsUI::BindValueBoxes() {
    auto present = Kit().IfPresent();
    // A click on a value text also makes it the active one: the panel's click rows open the boxes.
    present.ValueEdit(
        kValueText + kLowFrequency, 2,
        {.box = ui::FrequencyEdit,
         .format = "%.0f",
         .get = [this](int i) { return EditedFrequency(i == 0); },
         .set =
             [this](int i, double f) {
                 if (OutputChannel* output = EditedOutput()) {
                     SetCrossoverFrequency(output, CurrentMemory(), f, i == 0 ? 1 : 0);
                     RefreshDelayTextsAndMap();
                 }
             },
         .available = [this](int) { return EditedOutput() != nullptr; },
         // The typed frequency moves by 1 Hz.
         .step = [this](int i, int dir, double typed) { StepFrequencyBox(i == 0, typed + dir); },
         .clickOpens = false});
    const std::pair<int32_t, int> distances[] = {
        {ui::DistanceCm, kCentimetres}, {ui::DistanceInch, kInches}, {ui::DistanceMs, kMilliseconds}};
    for (const auto& [text, unit] : distances)
        present.ValueEdit(
            text, 1,
            {.box = unit == kMilliseconds ? ui::ValueEdit2 : ui::ValueEdit1,
             .format = UnitFormat(unit),
             .get = [this, unit](int) { return EditedDelay() ? DelayValue(*EditedDelay(), unit) : 0.0; },
             .set = [this, unit](int, double value) { TypeDistance(unit, value); },
             .available = [this](int) { return DistanceEditable(); },
             // The distance moves by the unit's own step, whatever the box holds.
             .step =
                 [this](int, int dir, double) {
                     if (DistanceEditable())
                         StepDistance(dir);
                 },
             .clickOpens = false});
    // The docked trim shows in the unit of the unit button, the editor's in milliseconds.
    present.ValueEdit(
        ui::Trim, 1,
        {.box = IsDocked() ? ui::ValueEdit1 : ui::ValueEdit2,
         .get = [this](int) { return EditedDelay() ? EditedDelay()->GetTrim(TrimUnit()) : 0.0; },
         .set = [this](int, double value) { TypeTrim(value); },
         .available = [this](int) { return TrimEditable(); },
         .formatOf = [this](int) { return UnitFormat(TrimUnit()); },
         .step =
             [this](int, int dir, double) {
                 if (TrimEditable())
                     AdjustTrim(dir);
             },
         .clickOpens = false});
}

const OutputDelay* FilterSettingsUI::EditedDelay() const {
    OutputChannel* output = EditedOutput();
    return output ? output->blocks[CurrentMemory()].delay.get() : nullptr;
}

double FilterSettingsUI::DelayValue(const OutputDelay& delay, int unit) const {
    return ShowsDistance() ? delay.GetDistance(unit) : delay.GetDelay(unit);
}

double FilterSettingsUI::EditedFrequency(bool lowSide) const {
    OutputChannel* output = EditedOutput();
    if (!output)
        return 0.0;
    const int memory = CurrentMemory();
    const OutputMemoryBlock& b = output->blocks[memory];
    return IsFirMemory(memory) ? (lowSide ? b.fir->lowPassFrequency : b.fir->highPassFrequency)
                               : (lowSide ? b.iir->lowPassFrequency : b.iir->highPassFrequency);
}

int FilterSettingsUI::TrimUnit() const {
    return IsDocked() ? delayTextUnit_ : kMilliseconds;
}

bool FilterSettingsUI::DistanceEditable() {
    return EditedDelay() && State(ui::DistanceUp)->IsEnabled();
}

bool FilterSettingsUI::TrimEditable() {
    return EditedDelay() && State(ui::TrimUp)->IsEnabled();
}

void FilterSettingsUI::TypeDistance(int unit, double value) {
    const OutputDelay* d = EditedDelay();
    if (!d)
        return;
    // The unit moves the distance in steps of 4 samples: the nearest step to the value typed.
    const int samples = static_cast<int>(ConvertDelayUnit(unit, value, kSamples));
    const int difference = ShowsDistance() ? samples - d->distance : d->delay - samples;
    app_->AdjustOutputDistance(EditedOutput(), static_cast<int>(std::floor(difference / 4.0 + 0.5)));
    RefreshDelayTextsAndMap();
}

void FilterSettingsUI::TypeTrim(double value) {
    const OutputDelay* d = EditedDelay();
    if (!d)
        return;
    const double ms = ConvertDelayUnit(TrimUnit(), value, kMilliseconds);
    AdjustTrim(static_cast<int>(std::floor((ms - d->GetTrim(kMilliseconds)) / 0.01 + 0.5)));
}

void FilterSettingsUI::StepFrequencyBox(bool lowSide, double frequency) {
    OutputChannel* output = EditedOutput();
    if (!output || !valueButtons_[lowSide ? kLowFrequency : kHighFrequency]->IsEnabled())
        return;
    StepCrossoverFrequency(output, CurrentMemory(), frequency, lowSide ? 1 : 0);
    // Warned of once the box shows the frequency held: a message box that takes the focus
    // makes the box take its text.
    rangeWarningDue_ = EditedFrequency(lowSide) > 20000;
}

void FilterSettingsUI::WarnAboveHearingRange() {
    if (std::exchange(rangeWarningDue_, false) && app_->GetAskAnswer(app::kFreqOutRange) == -1)
        app_->ShowMessage(kMsgOutOfHearingRange, app::kIconWarning, 0,
                          app_->MessageText(kMsgOutOfHearingRange));
}

bool FilterSettingsUI::ValueBoxOpen() const {
    return std::any_of(std::begin(kValueBoxes), std::end(kValueBoxes), [this](int32_t offset) {
        auto* box = Kit().Find<toolkit::EditboxCtrl>(offset);
        return box && box->IsOpen();
    });
}

void FilterSettingsUI::CloseEditBoxes() {
    for (int32_t offset : kValueBoxes)
        if (auto* box = Kit().Find<toolkit::EditboxCtrl>(offset); box && box->IsOpen())
            box->ShowOver(0, nullptr, nullptr, 0);
}

void FilterSettingsUI::ActivateValue(int n) {
    if (!valueTexts_[n]->IsVisible() || !valueButtons_[n]->IsEnabled())
        return;
    valueTexts_[n]->SetTextColor(kActiveColour);
    activeValue_ = valueTexts_[n];
    // The frequencies are typed; the others step with the keys and the wheel.
    if (n == kLowFrequency || n == kHighFrequency) {
        Kit().OpenValue(kValueText + n);
        RefreshValueColours();
    }
}

int FilterSettingsUI::StepActiveValue(int step) {
    if (!activeValue_ || ValueBoxOpen())
        return 0;
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    if (activeValue_ == valueTexts_[kPassType] && valueButtons_[kPassType]->IsEnabled()) {
        const int32_t id = std::clamp(passTypeCommand_ + step, kPassTypeCommand, kPassTypeCommand + 3);
        SetFilterType(output, memory, id - kPassTypeCommand);
        return 1;
    }
    if (activeValue_ == valueTexts_[kFamily] && valueButtons_[kFamily]->IsEnabled()) {
        const int32_t id = std::clamp(familyCommand_ + step, kFamilyCommand, kFamilyCommand + 2);
        SetFamily(id - kFamilyCommand);
        return 1;
    }
    for (int n : {kLowSlope, kHighSlope}) {
        if (activeValue_ == valueTexts_[n] && valueButtons_[n]->IsEnabled()) {
            const int32_t current = n == kLowSlope ? lowSlopeCommand_ : highSlopeCommand_;
            const int32_t id = std::clamp(current + step, kSlopeCommand, kSlopeCommand + 7);
            SetSlope(output, FilterMenus::SlopeFromCommand(id), n == kLowSlope ? 1 : 0, nullptr);
            return 1;
        }
    }
    return 0;
}

void FilterSettingsUI::StepDistance(int step) {
    // A larger distance is a smaller delay.
    app_->AdjustOutputDistance(EditedOutput(), ShowsDistance() ? step : -step);
    RefreshDelayTextsAndMap();
}

void FilterSettingsUI::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData,
                               const void* data, int32_t zero) {
    (void)x, (void)y, (void)zero;
    if (!app_ || !app_->GetModel())
        return;
    if (Kit().OnWheel(view, wheelData, data)) {
        WarnAboveHearingRange();
        return;
    }
    // Elsewhere the wheel steps the active value.
    if (activeValue_ && !ValueBoxOpen())
        StepActiveValue(wheelData > 0 ? 1 : -1);
}

void FilterSettingsUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                                 int32_t data) {
    (void)data;
    // The kit steps an open value box with Up and Down and walks the tab order.
    if (Kit().OnKey(frame, focused, key)) {
        WarnAboveHearingRange();
        return;
    }
    constexpr auto kUp = static_cast<int32_t>(plat::vk::Up), kDown = static_cast<int32_t>(plat::vk::Down),
                   kCtrl = static_cast<int32_t>(plat::vk::Control),
                   kEnter = static_cast<int32_t>(plat::vk::Return);
    // An edit box with the focus raises its keys itself and its frame passes them on as well:
    // each key counts once, and an open box keeps them from the panel.
    const bool boxFocused = std::any_of(std::begin(kValueBoxes), std::end(kValueBoxes),
                                        [&](int32_t box) { return Kit().Is(focused, box); });
    if ((focused && frame != focused && boxFocused) || ValueBoxOpen())
        return;
    if (key == kUp || key == kDown) {
        if (!StepActiveValue(key == kUp ? -1 : 1))
            MoveOverviewCursor(key == kUp);
    } else if (key == kCtrl) {
        ctrlHeld_ = 1;
    } else if (key == kEnter) {
        OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + overviewCursor_);
        if (o && State(ui::RowNCursor[overviewCursor_])->IsVisible())
            ClickSpeaker(o->speakerCode, ctrlHeld_ ? kControlKey : 0);
    }
}

void FilterSettingsUI::MoveOverviewCursor(bool up) {
    if (!Has(ui::RowNCursor.first))
        return;
    const int old = overviewCursor_;
    if (up && overviewCursor_ > 0)
        --overviewCursor_;
    else if (!up && overviewCursor_ < ui::RowNSelect.count - 1)
        ++overviewCursor_;
    else if (up)
        ShowOverview();
    if (overviewCursor_ != old) {
        Show(ui::RowNCursor[old], false);
        Show(ui::RowNCursor[overviewCursor_], !State(ui::RowNSelect[overviewCursor_])->IsVisible());
    } else {
        Show(ui::RowNCursor[old], true);
    }
}

void FilterSettingsUI::OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                               int32_t data) {
    (void)frame, (void)focused, (void)data;
    if (key == static_cast<int32_t>(plat::vk::Control))
        ctrlHeld_ = 0;
}

} // namespace panels
