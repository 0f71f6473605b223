// The typed and stepped values: the edit boxes over the frequency, distance and trim texts,
// the wheel and the arrow keys.
#include "panels/crossover/filter_settings_ui.h"

#include <cmath>
#include <vector>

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

void FilterSettingsUI::ActivateValue(int n) {
    if (!valueTexts_[n]->IsVisible() || !valueButtons_[n]->IsEnabled())
        return;
    valueTexts_[n]->SetTextColor(kActiveColour);
    activeValue_ = valueTexts_[n];
    // The frequencies are typed; the others step with the keys and the wheel.
    if (n == kLowFrequency || n == kHighFrequency) {
        OpenEditBox(Id(kValueText + n));
        RefreshValueColours();
    }
}

int FilterSettingsUI::StepActiveValue(int step) {
    if (!activeValue_ || OpenEditBoxView())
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
    app_->AdjustOutputDistance(EditedOutput(), reference_ == 1 || IsDocked() ? step : -step);
    RefreshDelayTextsAndMap();
}

void FilterSettingsUI::OpenEditBox(int32_t id) {
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    if (!output)
        return;
    const int32_t offset = id - Base();
    auto* target = Kit().Find<toolkit::TextLineCtrl>(offset);
    if (!target || !target->HasElement())
        return;
    const OutputMemoryBlock& block = output->blocks[memory];
    const bool distance = reference_ == 1 || IsDocked();
    std::u16string text;
    toolkit::EditboxCtrl* box = nullptr;
    const OutputDelay* d = block.delay.get();
    auto stepsEnabled = [&](int32_t step) { return State(step)->IsEnabled() != 0; };
    if ((offset == ui::DistanceCm || offset == ui::DistanceInch) && d && stepsEnabled(ui::DistanceUp)) {
        const int unit = offset == ui::DistanceCm ? kCentimetres : kInches;
        text = Format("%.1f", distance ? d->GetDistance(unit) : d->GetDelay(unit));
        box = edit1_;
    } else if (offset == ui::Trim && IsDocked() && d && stepsEnabled(ui::TrimUp)) {
        text = UnitText(d->GetTrim(delayTextUnit_), delayTextUnit_);
        box = edit1_;
    } else if (offset == ui::DistanceMs && d && stepsEnabled(ui::DistanceUp)) {
        text = Format("%.2f", distance ? d->GetDistance(kMilliseconds) : d->GetDelay(kMilliseconds));
        box = edit2_;
    } else if (offset == ui::Trim && !IsDocked() && d && stepsEnabled(ui::TrimUp)) {
        text = Format("%.2f", d->GetTrim(kMilliseconds));
        box = edit2_;
    } else if (offset == kValueText + kLowFrequency || offset == kValueText + kHighFrequency) {
        const bool fir = IsFirMemory(memory);
        const bool lowSide = offset == kValueText + kLowFrequency;
        const double f = fir ? (lowSide ? block.fir->lowPassFrequency : block.fir->highPassFrequency)
                             : (lowSide ? block.iir->lowPassFrequency : block.iir->highPassFrequency);
        text = Format("%.0f", f);
        box = edit3_;
    }
    if (box && !text.empty())
        box->ShowOver(1, text.c_str(), target, 0);
}

toolkit::EditboxCtrl* FilterSettingsUI::BoxOf(toolkit::ObjectsWnd* view) const {
    auto* box = view ? dynamic_cast<toolkit::EditboxCtrl*>(Kit().Find(view->GetId() - Base())) : nullptr;
    return box && (box == edit1_ || box == edit2_ || box == edit3_) ? box : nullptr;
}

toolkit::EditboxCtrl* FilterSettingsUI::OpenEditBoxView() const {
    toolkit::EditboxCtrl* open = nullptr;
    for (toolkit::EditboxCtrl* box : {edit1_, edit3_, edit2_})
        if (box->IsOpen())
            open = box;
    return open;
}

void FilterSettingsUI::CloseEditBoxes() {
    for (toolkit::EditboxCtrl* box : {edit1_, edit3_, edit2_})
        box->ShowOver(0, nullptr, nullptr, 0);
}

void FilterSettingsUI::TakeText(toolkit::EditboxCtrl* box, const char16_t* text) {
    // A cancelled or empty box changes nothing.
    if (!text || !*text || !app_ || !app_->GetModel() || !box->GetTarget())
        return;
    const double value = app::ParseValue(text);
    const int32_t over = box->GetTarget()->GetId() - Base();
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    if (!output)
        return;
    const OutputDelay* d = output->blocks[memory].delay.get();
    const bool distance = reference_ == 1 || IsDocked();
    const bool distanceValue = (box == edit1_ && (over == ui::DistanceInch || over == ui::DistanceCm)) ||
                               (box == edit2_ && over == ui::DistanceMs);
    if (distanceValue && d) {
        const int unit = over == ui::DistanceInch ? kInches
                         : over == ui::DistanceCm ? kCentimetres
                                                  : kMilliseconds;
        const int samples = static_cast<int>(ConvertDelayUnit(unit, value, kSamples));
        const int difference = distance ? samples - d->distance : d->delay - samples;
        const int steps = static_cast<int>(std::floor(difference / 4.0 + 0.5));
        app_->AdjustOutputDistance(output, steps);
        RefreshDelayTextsAndMap();
    } else if (over == ui::Trim && d) {
        const int unit = box == edit1_ ? delayTextUnit_ : kMilliseconds;
        const double ms = ConvertDelayUnit(unit, value, kMilliseconds);
        const int steps = static_cast<int>(std::floor((ms - d->GetTrim(kMilliseconds)) / 0.01 + 0.5));
        AdjustTrim(steps);
    } else if (box == edit3_ && (over == kValueText + kLowFrequency || over == kValueText + kHighFrequency)) {
        SetCrossoverFrequency(output, memory, value, over == kValueText + kLowFrequency ? 1 : 0);
        RefreshDelayTextsAndMap();
    }
}

void FilterSettingsUI::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData,
                               const void* data, int32_t zero) {
    (void)x, (void)y, (void)zero;
    if (!app_ || !app_->GetModel())
        return;
    const int step = wheelData > 0 ? 1 : -1;
    toolkit::EditboxCtrl* box = BoxOf(view);
    if (!box || !box->GetTarget()) {
        if (activeValue_ && !OpenEditBoxView())
            StepActiveValue(step);
        return;
    }
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    if (!output || !output->blocks[memory].delay)
        return;
    const OutputDelay& d = *output->blocks[memory].delay;
    const int32_t over = box->GetTarget()->GetId() - Base();
    const bool distance = reference_ == 1 || IsDocked();
    auto distanceOf = [&](int unit) { return distance ? d.GetDistance(unit) : d.GetDelay(unit); };
    const bool distanceSteps = State(ui::DistanceUp)->IsEnabled();
    const bool trimSteps = State(ui::TrimUp)->IsEnabled();
    if (box == edit1_ && (over == ui::DistanceInch || over == ui::DistanceCm) && distanceSteps) {
        app_->AdjustOutputDistance(output, distance ? step : -step);
        RefreshDelayTextsAndMap();
        box->SendText(Format("%.1f", distanceOf(over == ui::DistanceInch ? kInches : kCentimetres)));
    } else if (box == edit1_ && over == ui::Trim && IsDocked() && trimSteps) {
        AdjustTrim(step);
        box->SendText(UnitText(d.GetTrim(delayTextUnit_), delayTextUnit_));
    } else if (box == edit2_ && over == ui::DistanceMs && distanceSteps) {
        app_->AdjustOutputDistance(output, distance ? step : -step);
        RefreshDelayTextsAndMap();
        box->SendText(Format("%.2f", distanceOf(kMilliseconds)));
    } else if (box == edit2_ && over == ui::Trim && !IsDocked() && trimSteps) {
        AdjustTrim(step);
        box->SendText(Format("%.2f", d.GetTrim(kMilliseconds)));
    } else if (box == edit3_ && (over == kValueText + kLowFrequency || over == kValueText + kHighFrequency)) {
        const bool lowSide = over == kValueText + kLowFrequency;
        if (!valueButtons_[lowSide ? kLowFrequency : kHighFrequency]->IsEnabled())
            return;
        const char16_t* typed = static_cast<const char16_t*>(data);
        if (!typed)
            box->GetText(&typed);
        const double f = app::ParseValue(typed) + step;
        StepCrossoverFrequency(output, memory, f, lowSide ? 1 : 0);
        const OutputMemoryBlock& b = output->blocks[memory];
        const bool fir = IsFirMemory(memory);
        const double held = fir ? (lowSide ? b.fir->lowPassFrequency : b.fir->highPassFrequency)
                                : (lowSide ? b.iir->lowPassFrequency : b.iir->highPassFrequency);
        box->SendText(Format("%.0f", held));
        if (held > 20000 && app_->GetAskAnswer(app::kFreqOutRange) == -1)
            app_->ShowMessage(kMsgOutOfHearingRange, app::kIconWarning, 0,
                              app_->MessageText(kMsgOutOfHearingRange));
    }
}

void FilterSettingsUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                                 int32_t data) {
    (void)data;
    if (Kit().OnKey(frame, focused, key))
        return;
    constexpr auto kUp = static_cast<int32_t>(plat::vk::Up), kDown = static_cast<int32_t>(plat::vk::Down),
                   kCtrl = static_cast<int32_t>(plat::vk::Control),
                   kEnter = static_cast<int32_t>(plat::vk::Return);
    // An edit box with the focus raises its keys itself and its frame passes them on as well:
    // each key counts once.
    if (focused && frame != focused && BoxOf(focused))
        return;
    if (toolkit::EditboxCtrl* box = OpenEditBoxView()) {
        if (key != kUp && key != kDown)
            return;
        const char16_t* text = nullptr;
        box->GetText(&text);
        std::vector<toolkit::ObjectsWnd*> views;
        app_->FindViewsById(box->GetId(), &views);
        if (!views.empty())
            OnWheel(views.front(), 0, 0, key == kUp ? 1 : -1, text, 0);
        return;
    }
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
