/*
 * Runs a floating panel that edits the dynamic equaliser of one memory: a low and a high curve,
 * each with a threshold and three band levels, and two split frequencies that both share. Work
 * goes round four steps: 0 and 1 set the active curve's threshold, 2 and 3 its levels, and the
 * return to step 0 turns to the other curve. Buttons and the timer move the step through GoToStep,
 * whose call to OnShow lays out the controls, redraws the curves and arms the timer. Edits go into
 * record_, are read back for the texts, and reach the unit through Send.
 */
#include "panels/eq/eq_dynamic_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "model/setup/memory_bank.h"
#include "model/setup/setup_model.h"
#include "model/spectrum.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/slider_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/views/objects_wnd.h"

namespace panels {

namespace {

namespace ui = ids::EqDynamic;

// These values are stored in the record as its mode. kModeOff hides the curves and handles and
// makes OnShow choose LayoutOff, whatever the step is.
constexpr int kModeEasy = 0, kModeAdvanced = 1, kModeOff = 2;
// One index serves for the active curve, the chart series, curves_ and the per-curve values in the
// record, so the numbering has to stay the same in all four.
constexpr int kLow = 0, kHigh = 1;
// Limit in dB for a band level, in both directions: a drag or typed value of 7.5 is stored as 6,
// and -9 as -6.
constexpr double kBandLimit = 6.0;
// Steps of the value boxes: 10 for a split frequency, 0.5 for a band level or the threshold.
constexpr double kSplitStep = 10.0, kLevelStep = 0.5;

// Curve colours: the active curve while equalising, the active curve before, the other one.
constexpr plat::Argb kEqualisingLine = plat::MakeArgb(205, 200, 250, 200);
constexpr plat::Argb kEqualisingFill = plat::MakeArgb(120, 120, 255, 120);
constexpr plat::Argb kReferenceLine = plat::MakeArgb(205, 200, 200, 250);
constexpr plat::Argb kReferenceFill = plat::MakeArgb(120, 120, 120, 255);
constexpr plat::Argb kInactiveLine = plat::MakeArgb(255, 120, 120, 120);
constexpr plat::Argb kInactiveFill = plat::MakeArgb(70, 150, 150, 150);
// Handles: a band whose level is 0 dB, a band with a level; a selected split, another split.
constexpr plat::Argb kFlatHandle = plat::MakeArgb(255, 120, 120, 120);
constexpr plat::Argb kLevelHandle = plat::MakeArgb(255, 41, 159, 32);
constexpr plat::Argb kSelectedSplit = plat::MakeArgb(255, 57, 83, 164);
constexpr plat::Argb kSplit = plat::MakeArgb(255, 120, 120, 120);
constexpr int32_t kBarSelector = 7;

} // namespace

// Creates the controls, binds their handlers, then sizes the curve buffers and leaves the panel
// hidden. The handlers capture this, so they may run only while the panel exists. No record is
// chosen here; Show does that, and the edit methods return early as long as record_ is null.
EqDynamicUI::EqDynamicUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId), plot_(20.0, 20000.0, kGridPoints),
      fft_(dsp::RealFft::OrderOfLength(ResponsePlot::kFftLength)), spectrum_(ResponsePlot::kFftLength, 0.0),
      thresholdEdit_(Kit().Add<toolkit::EditboxCtrl>(ui::ThresholdEdit)),
      valueEdit_(Kit().Add<toolkit::EditboxCtrl>(ui::ValueEdit)),
      easy_(Kit().Add<toolkit::MultiStateCtrl>(ui::Easy)),
      advanced_(Kit().Add<toolkit::MultiStateCtrl>(ui::Advanced)),
      option1_(Kit().Add<toolkit::MultiStateCtrl>(ui::Option1)),
      option2_(Kit().Add<toolkit::MultiStateCtrl>(ui::Option2)),
      low_(Kit().Add<toolkit::MultiStateCtrl>(ui::LowCurve)),
      high_(Kit().Add<toolkit::MultiStateCtrl>(ui::HighCurve)),
      off_(Kit().Add<toolkit::MultiStateCtrl>(ui::Off)),
      start_(Kit().Add<toolkit::MultiStateCtrl>(ui::Start)),
      finish_(Kit().Add<toolkit::MultiStateCtrl>(ui::Finish)),
      hint_(Kit().Add<toolkit::TextLineCtrl>(ui::Hint)),
      threshold_(Kit().Add<toolkit::SliderCtrl>(ui::Threshold)),
      thresholdText_(Kit().Add<toolkit::TextLineCtrl>(ui::ThresholdValue)),
      rangeTop_(Kit().Add<toolkit::TextLineCtrl>(ui::RangeTop)),
      rangeBottom_(Kit().Add<toolkit::TextLineCtrl>(ui::RangeBottom)),
      range_(Kit().Add<toolkit::SliderCtrl>(ui::Range)),
      points_(Kit().Add<toolkit::CtrlPointsCtrl>(ui::Points)),
      chart_(Kit().Add<toolkit::ChartCtrl>(ui::Chart)),
      displayRange_(chart_, points_, range_, rangeTop_, rangeBottom_, 12) {
    using Event = app::ControlEvent;
    // The ids of the band levels, and below them of the split frequencies, must be consecutive,
    // because both the lookup here and the value editing further down count on from the first one.
    for (int b = 0; b < 3; ++b)
        bandTexts_[static_cast<size_t>(b)] = Kit().Add<toolkit::TextLineCtrl>(ui::Band0Level + b);
    for (int s = 0; s < 2; ++s)
        splitTexts_[static_cast<size_t>(s)] = Kit().Add<toolkit::TextLineCtrl>(ui::Split0Frequency + s);
    // Ten captions and units that ShowValueTexts shows and hides together. The loop runs to the
    // size of valueLabels_, so that array must not be longer than this list, or ids would be read
    // past its end.
    const int32_t labels[] = {ui::Band0Caption, ui::Band1Caption, ui::Band2Caption,  ui::Band0Unit,
                              ui::Band1Unit,    ui::Band2Unit,    ui::Split0Caption, ui::Split1Caption,
                              ui::Split0Unit,   ui::Split1Unit};
    for (size_t i = 0; i < valueLabels_.size(); ++i)
        valueLabels_[i] = Kit().Add<toolkit::TextLineCtrl>(labels[i]);

    Kit().Button(ui::Easy, 1, [this](const Event&) { SetMode(kModeEasy); }, {.caption = ui::EasyCaption});
    Kit().Button(ui::Advanced, 1, [this](const Event&) { SetMode(kModeAdvanced); },
                 {.caption = ui::AdvancedCaption});
    // Entering step 0 flips the active curve: each button selects its own curve.
    Kit().Button(ui::LowCurve, 1,
                 [this](const Event&) {
                     // Pressing the button of the curve that is already active does nothing; going
                     // to step 0 then would flip away from it.
                     if (activeCurve_ == kHigh)
                         GoToStep(0);
                 },
                 {.caption = ui::LowCurveCaption});
    Kit().Button(ui::HighCurve, 1,
                 [this](const Event&) {
                     if (activeCurve_ == kLow)
                         GoToStep(0);
                 },
                 {.caption = ui::HighCurveCaption});
    Kit().Button(ui::Off, 1,
                 [this](const Event&) {
                     SwitchOff();
                     if (application_)
                         application_->MarkModified();
                 },
                 {.caption = ui::OffCaption});
    Kit().Button(ui::Option1, 1, [this](const Event&) { ToggleOption(0); }, {.caption = ui::Option1Caption});
    Kit().Button(ui::Option2, 1, [this](const Event&) { ToggleOption(1); }, {.caption = ui::Option2Caption});
    // Start and Finish both just advance one step. Start is enabled in step 1 and leads to 2;
    // Finish is enabled in step 3 and leads back to 0, where the other curve becomes active.
    Kit().Button(ui::Start, 1, [this](const Event&) { GoToStep(-1); }, {.caption = ui::StartCaption});
    Kit().Button(ui::Finish, 1, [this](const Event&) { GoToStep(-1); }, {.caption = ui::FinishCaption});
    // The display range changes how the curves are shown and not the record, so the handler
    // redraws and marks the setup modified but sends nothing to the unit.
    Kit().Value(ui::Range, 1, [this](const Event& e) {
        SetDisplayRange(range_->PositionToValue(e.value));
        if (application_)
            application_->MarkModified();
        RefreshCurves();
    });
    Kit().DoubleClick(
        ui::Range, 1,
        [this](const Event&) {
            // A double click brings back the default range, rounded down to a whole number.
            SetDisplayRange(std::floor(range_->GetDefaultValue()));
            if (application_)
                application_->MarkModified();
            RefreshCurves();
        },
        toolkit::kElementSlider);
    Kit().Value(ui::Threshold, 1,
                [this](const Event& e) { ApplyThreshold(threshold_->PositionToValue(e.value)); });
    Kit().DoubleClick(
        ui::Threshold, 1, [this](const Event&) { ApplyThreshold(threshold_->GetDefaultValue()); },
        toolkit::kElementSlider);
    // The values open their boxes only while there is a record to edit; each setter clamps.
    auto hasRecord = [this](int) { return record_ != nullptr; };
    Kit().ValueEdit(ui::ThresholdValue, 1,
                    {.box = ui::ThresholdEdit,
                     .boxStep = kLevelStep,
                     .format = "%.1f",
                     .get = [this](int) { return record_ ? record_->GetThreshold(activeCurve_) : 0.0; },
                     .set = [this](int, double v) { ApplyThreshold(v); },
                     .available = hasRecord});
    // The callbacks receive the offset from the first id, so b is the band, 0 to 2. The levels
    // read and written are those of the curve active at that moment. The split frequencies below
    // share the same edit box but take no curve, since both curves use them.
    Kit().ValueEdit(ui::Band0Level, 3,
                    {.box = ui::ValueEdit,
                     .boxStep = kLevelStep,
                     .format = "%.1f",
                     .get = [this](int b) { return record_ ? record_->GetBandLevel(b, activeCurve_) : 0.0; },
                     .set = [this](int b, double v) { ApplyBandLevel(b, v); },
                     .available = hasRecord});
    Kit().ValueEdit(ui::Split0Frequency, 2,
                    {.box = ui::ValueEdit,
                     .boxStep = kSplitStep,
                     .format = "%.0f",
                     .get = [this](int s) { return record_ ? record_->GetSplitFrequency(s) : 0.0; },
                     .set = [this](int s, double v) { ApplySplitFrequency(s, v); },
                     .available = hasRecord});
    Kit().TabOrder({ui::ThresholdValue, ui::Band0Level, ui::Band0Level + 1, ui::Band0Level + 2,
                    ui::Split0Frequency, ui::Split0Frequency + 1});
    Kit().PointDrag(ui::Points, 1, [this](const Event& e) { MoveHandle(e.detail, e.pointX, e.pointY); });
    // Stopping the timer before moving on makes one arming give one step. It is armed in steps 0
    // and 2, so after the delay it leads to 1, which enables Start, or to 3, which enables Finish.
    Kit().Timer(kStepTimer, [this] {
        Kit().StopTimer(kStepTimer);
        GoToStep(-1);
    });

    // The grid is logarithmic, so the chart's range is taken over only if it is not empty and
    // begins above zero; otherwise the 20 to 20000 given at construction stays.
    if (chart_->GetXMax() > chart_->GetXMin() && chart_->GetXMin() > 0)
        plot_.SetRange(chart_->GetXMin(), chart_->GetXMax());
    // Read after SetRange, as the buffers are sized by it. PlotSum later writes PointCount()
    // values into a curve without checking its size, so a range change that gives more points
    // would need the buffers resized too.
    const int n = plot_.PointCount();
    for (auto& c : curves_)
        c.assign(static_cast<size_t>(n), 0.0);
    sum_.assign(ResponsePlot::kImpulseLength, 0.0);

    // Both curves, flat, on the plot's grid.
    chart_->RemoveAllSeries();
    const char16_t* names[kCurves] = {u"low curve", u"high curve"};
    for (int c = 0; c < kCurves; ++c) {
        chart_->AddSeries(c, names[c], kGridPoints, kInactiveFill, kInactiveLine, 1.0f, 0, 3);
        chart_->SetSeriesData(c, plot_.X(), curves_[static_cast<size_t>(c)].data(), n);
    }
    // Five handles in order of frequency: 0, 2 and 4 are the bands, 1 and 3 the splits between
    // them. The odd ones get the bar style. UpdateControlPoints and MoveHandle rely on the same
    // numbering.
    for (int p = 0; p < 5; ++p) {
        points_->ShowPoint(p, 1);
        if (p % 2 == 1) {
            points_->SetPointStyle(p, kBarSelector, 0, 0);
            points_->SetPointStyle(p, kBarSelector, 1, 0);
        }
    }
    // Shown only when opened, like the other floating panels.
    SetVisible(0);
}

// Gives an index that is valid for the memories array: a negative number becomes 0, one past the
// end becomes the last memory, and without an application the result is 0.
int EqDynamicUI::CurrentMemory() const {
    const int m = application_ ? application_->GetCurrentMemory() : 0;
    return std::clamp(m, 0, MemoryBank::kMemories - 1);
}

// Restarts the delay from zero, so calling it twice in a row, as SetMode does through OnShow,
// still leads to a single step.
void EqDynamicUI::ArmTimer() {
    Kit().StopTimer(kStepTimer);
    Kit().StartTimer(kStepTimer, kStepDelayMs);
}

// Writes the whole record to the current memory of the unit. Without an application or a record it
// reports kNothingSent.
int EqDynamicUI::Send() {
    if (!application_ || !record_)
        return app::kNothingSent;
    return app::unit::Write(*application_, app::unit::WriteDynamicEq, record_, CurrentMemory());
}

// The extra argument points to an int with the memory index; without it the record from the
// previous opening stays in use. record_ is borrowed from the model's memory bank and must not
// outlive it. Send and Hide address CurrentMemory(), so the index passed here has to be the
// current memory for record and destination to agree.
void EqDynamicUI::Show(float x, float y, void* extra, int32_t modal) {
    (void)modal;
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    if (model && extra) {
        const int memory = std::clamp(*static_cast<const int*>(extra), 0, MemoryBank::kMemories - 1);
        record_ = model->bank->memories[memory]->dynamicEq.get();
    }
    // A record with a mode set starts at the threshold step. In off mode the step is left alone
    // because the layout does not depend on it.
    if (record_ && record_->mode != kModeOff)
        step_ = 0;
    GenericChildUI::Show(x, y, nullptr, 1);
}

void EqDynamicUI::Hide() {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    if (model && record_) {
        const int memory = CurrentMemory();
        MemoryPreset& preset = *model->bank->memories[memory];
        // Closing without a mode leaves the memory without a dynamic equaliser.
        if (record_->mode == kModeOff && preset.dynamicEqEnable) {
            preset.dynamicEqEnable = 0;
            application_->OnDynamicEqChanged();
            app::unit::SendOn(*application_, app::unit::JobWriteDynamicEqSwitch, memory);
        }
    }
    GenericChildUI::Hide();
}

// Brings the panel in line with record_ and step_. The pending timer is stopped first, so a delay
// begun in an earlier step cannot advance this one. The layout must precede the redraw, because
// entering step 0 flips activeCurve_, which decides colours and handles. Steps 1 and 3 arm no
// timer and wait for the user.
void EqDynamicUI::OnShow() {
    Kit().StopTimer(kStepTimer);
    if (!record_ || record_->mode == kModeOff)
        LayoutOff();
    else
        LayoutStep();
    RefreshCurves();
    if (record_ && record_->mode != kModeOff && (step_ == 0 || step_ == 2))
        ArmTimer();
}

// The mode goes into the record before OnShow, which picks the layout from it. Since the step
// returns to 0, choosing a mode also flips the active curve.
void EqDynamicUI::SetMode(int mode) {
    if (!record_)
        return;
    record_->SetMode(mode);
    step_ = 0;
    OnShow();
    RefreshCurves();
    Send();
    ArmTimer();
}

void EqDynamicUI::SwitchOff() {
    if (!record_)
        return;
    // The unit takes mode 2 with the values it had; the defaults come back here only.
    SetMode(kModeOff);
    off_->SetState(1);
    record_->Reset();
}

// A step of -1 means the next one, wrapping after 3: from 2 to 3, from 3 to 0. Other values are
// taken as they are. If step_ lies outside 0 to 3, -1 does nothing and the layout stays.
void EqDynamicUI::GoToStep(int step) {
    if (step != -1) {
        step_ = step;
    } else if (step_ >= 0 && step_ <= 3) {
        step_ = (step_ + 1) % 4;
    } else {
        return;
    }
    OnShow();
}

void EqDynamicUI::ApplyBandLevel(int band, double level) {
    if (!record_ || band < 0 || band > 2)
        return;
    record_->SetBandLevel(band, activeCurve_, std::clamp(level, -kBandLimit, kBandLimit));
    // The text shows what the record returns and not the argument, so it agrees with the limit
    // applied above.
    bandTexts_[static_cast<size_t>(band)]->SetText(
        app::FormatNumber("%.1f", record_->GetBandLevel(band, activeCurve_)));
    RefreshCurves();
    Send();
}

void EqDynamicUI::ApplySplitFrequency(int split, double frequency) {
    if (!record_ || split < 0 || split > 1)
        return;
    record_->SetSplitFrequency(split, frequency);
    splitTexts_[static_cast<size_t>(split)]->SetText(
        app::FormatNumber("%.0f", record_->GetSplitFrequency(split)));
    RefreshCurves();
    Send();
}

// Limits the value to the slider's range, stores it for the active curve and brings slider and
// text into line, so dragging, typing and double click share one path.
void EqDynamicUI::ApplyThreshold(double threshold) {
    if (!record_)
        return;
    threshold = std::clamp(threshold, threshold_->GetMin(), threshold_->GetMax());
    // This refers to the local threshold by reference, so it must run before the function returns.
    // Touching the threshold in step 0 moves to step 1 at once instead of waiting for the timer.
    // The hint is set after GoToStep because the layout of step 1 puts up message 53, which would
    // otherwise replace it.
    auto change = [&] {
        record_->SetThreshold(activeCurve_, threshold);
        if (step_ == 0)
            GoToStep(1);
        SetHint(activeCurve_ == kHigh ? 8 : 7);
        threshold_->SetValue(record_->GetThreshold(activeCurve_));
        thresholdText_->SetText(app::FormatNumber("%.1f", record_->GetThreshold(activeCurve_)));
    };
    // With no application there is nothing to send through, so the panel and the record are
    // changed directly.
    if (!application_) {
        change();
        return;
    }
    app::unit::Change(*application_, change, [this] { return Send(); });
}

void EqDynamicUI::SetHint(int message) {
    if (application_)
        hint_->SetText(application_->MessageText(message));
}

void EqDynamicUI::SetDisplayRange(double value) {
    displayRange_.Set(value);
}

// The curves are computed first, since the handles take their height from curves_. The lock around
// both spares a redraw between the two.
void EqDynamicUI::RefreshCurves() {
    SetRedrawLock(1);
    UpdateResponseCurves();
    UpdateControlPoints();
    SetRedrawLock(0);
}

void EqDynamicUI::UpdateResponseCurves() {
    if (!record_ || record_->mode == kModeOff) {
        for (int c = 0; c < kCurves; ++c)
            chart_->ShowSeries(c, 0);
        chart_->Refresh(1);
        return;
    }
    const int n = plot_.PointCount();
    for (int c = 0; c < kCurves; ++c) {
        // Each band is the unit impulse through its two sections, scaled by its level.
        std::fill(sum_.begin(), sum_.end(), 0.0);
        for (int b = 0; b < 3; ++b) {
            // Fetched anew for each band, because FilterSections overwrites the buffer with its
            // result.
            double* impulse = plot_.Impulse();
            FilterSections(impulse, ResponsePlot::kImpulseLength, record_->bandFilters[b], 2);
            // Turns dB into a linear factor: 0 dB gives 1, 6 dB about 2.0, -6 dB about 0.5. The
            // bands are added as impulse responses and not as dB curves, so their phases count
            // where they overlap.
            const double gain = std::pow(10.0, record_->GetBandLevel(b, c) / 20.0);
            for (size_t i = 0; i < sum_.size(); ++i)
                sum_[i] += gain * impulse[i];
        }
        std::vector<double>& curve = curves_[static_cast<size_t>(c)];
        PlotSum(curve.data());
        chart_->SetSeriesData(c, nullptr, curve.data(), n);
        if (c == activeCurve_) {
            // The active curve takes the equalising colours in steps 2 and 3 and the reference
            // colours while its threshold is being set. It is also brought to the front so the
            // other curve cannot cover it.
            const bool equalising = step_ == 2 || step_ == 3;
            chart_->SetSeriesAttributes(c, equalising ? kEqualisingLine : kReferenceLine,
                                        equalising ? kEqualisingFill : kReferenceFill);
            chart_->SetFrontSeries(c);
        } else {
            chart_->SetSeriesAttributes(c, kInactiveLine, kInactiveFill);
        }
        chart_->ShowSeries(c, 1);
    }
    chart_->Refresh(1);
}

void EqDynamicUI::PlotSum(double* out) {
    // The dB magnitude between two bins is read on the straight line joining them. The shared
    // plot's peak rule weighs a bin range against its first value in dB, which bends a smooth
    // curve wherever it crosses 0 dB; these curves have no narrow peaks for it to keep.
    double* s = spectrum_.data();
    // The summed response is padded with zeros to the transform length, which requires
    // kImpulseLength to be no greater than kFftLength. Transform and magnitude both work in place
    // in spectrum_.
    std::copy(sum_.begin(), sum_.end(), s);
    std::fill(s + sum_.size(), s + ResponsePlot::kFftLength, 0.0);
    fft_.Forward(s, s);
    ComputeSpectrumMagnitude(s, ResponsePlot::kFftLength, 1);
    const dsp::LogFrequencyGrid& grid = plot_.Grid();
    const int first = std::max(grid.firstIndex, 0);
    constexpr int half = ResponsePlot::kFftLength / 2;
    for (int k = 0; k < plot_.PointCount(); ++k) {
        // The grid gives a fractional bin for each plotted point: at 10.25 the result is bin 10
        // plus a quarter of the difference to bin 11. The clamp keeps j + 1 within the lower half
        // of the spectrum.
        const double p = grid.binPositions[first + k];
        const int j = std::clamp(static_cast<int>(p), 0, half - 2);
        out[k] = s[j] + (p - j) * (s[j + 1] - s[j]);
    }
}

void EqDynamicUI::UpdateControlPoints() {
    // The handles belong to the equalising steps, where the level and split texts show what
    // a drag does: before them a drag changed the curve with those texts hidden.
    const bool equalising = step_ == 2 || step_ == 3;
    if (!record_ || record_->mode == kModeOff || !equalising) {
        for (int p = 0; p < 5; ++p)
            points_->ShowPoint(p, 0);
        points_->Refresh(1);
        return;
    }
    // The centres below need positive limits, so an unusable axis range falls back to 20 and
    // 20000.
    const double xMin = points_->GetXMin() > 0 ? points_->GetXMin() : 20.0;
    const double xMax = points_->GetXMax() > xMin ? points_->GetXMax() : 20000.0;
    const double split1 = record_->GetSplitFrequency(0), split2 = record_->GetSplitFrequency(1);
    // Geometric means put each handle midway in its band on a logarithmic axis. With an axis of 20
    // to 20000 and splits at 200 and 2000, the centres are about 63, 632 and 6325.
    const double centres[3] = {std::sqrt(xMin * split1), std::sqrt(split1 * split2),
                               std::sqrt(split2 * xMax)};
    const std::vector<double>& curve = curves_[static_cast<size_t>(activeCurve_)];
    const double* x = plot_.X();
    const int selected = points_->GetSelectedPoint();
    for (int b = 0; b < 3; ++b) {
        const int p = 2 * b;
        // The handle sits on the curve: the first drawn point past its frequency.
        double y = 0.0;
        // The plot's x values are log10 of the frequency, hence the logarithm of the centre. If no
        // point lies beyond it, the handle stays at 0 dB.
        for (int i = 0; i < plot_.PointCount(); ++i)
            if (x[i] > std::log10(centres[b])) {
                y = curve[static_cast<size_t>(i)];
                break;
            }
        points_->ShowPoint(p, 1);
        points_->SetPoint(p, centres[b], y);
        // Remembers where the handle was put, as the reference from which MoveHandle measures the
        // next drag.
        baseLevels_[static_cast<size_t>(p)] = y;
        const bool flat = std::abs(record_->GetBandLevel(b, activeCurve_)) < 0.01;
        points_->SetPointColor(p, flat ? kFlatHandle : kLevelHandle, 0, 0);
    }
    for (int s = 0; s < 2; ++s) {
        const int p = 2 * s + 1;
        points_->ShowPoint(p, 1);
        points_->SetPoint(p, s == 0 ? split1 : split2, 0.0);
        baseLevels_[static_cast<size_t>(p)] = 0.0;
        points_->SetPointColor(p, p == selected ? kSelectedSplit : kSplit, 0, 0);
    }
    points_->Refresh(1);
}

// A button hidden without its caption left the caption behind as a label that did nothing.
void EqDynamicUI::ShowButton(toolkit::MultiStateCtrl* button, int32_t caption, int visible) {
    button->SetVisible(visible);
    if (toolkit::ObjectCtrl* text = Kit().Find(caption))
        text->SetVisible(visible);
}

// The band levels and splits with their names and units: names and units left beside hidden
// values read as blank values.
void EqDynamicUI::ShowValueTexts(int visible) {
    for (toolkit::TextLineCtrl* t : bandTexts_)
        t->SetVisible(visible);
    for (toolkit::TextLineCtrl* t : splitTexts_)
        t->SetVisible(visible);
    for (toolkit::TextLineCtrl* t : valueLabels_)
        t->SetVisible(visible);
}

// Layout for a record in off mode, for no record, and for a step outside 0 to 3. Easy is enabled
// again here because step 2 disables it; Advanced also needs an application and a unit whose
// firmware build reaches the required minimum.
void EqDynamicUI::LayoutOff() {
    off_->SetState(1);
    easy_->SetEnable(1);
    easy_->SetState(0);
    advanced_->SetState(0);
    advanced_->SetEnable(application_ &&
                         application_->UnitFirmwareBuild(-1) >=
                             application_->MinFirmwareBuild(device::feature::kAdvancedModes, -1));
    for (toolkit::MultiStateCtrl* c : {option1_, option2_, low_, high_, start_})
        c->SetEnable(0);
    ShowButton(start_, ui::StartCaption, 1);
    finish_->SetEnable(0);
    ShowButton(finish_, ui::FinishCaption, 0);
    threshold_->SetVisible(0);
    thresholdText_->SetVisible(0);
    SetHint(2);
    ShowValueTexts(0);
}

// Needs a record; OnShow checks that before calling. Steps 1 and 3 change just a few controls and
// build on what 0 and 2 have set up, so entering them from elsewhere would leave other controls as
// they were.
void EqDynamicUI::LayoutStep() {
    const bool advancedMode = record_->mode == kModeAdvanced;
    const bool advancedAllowed =
        application_ && application_->UnitFirmwareBuild(-1) >=
                            application_->MinFirmwareBuild(device::feature::kAdvancedModes, -1);
    switch (step_) {
    case 0:
    case 1:
        if (step_ == 0) {
            off_->SetEnable(1);
            off_->SetState(0);
            easy_->SetEnable(1);
            easy_->SetState(advancedMode ? 0 : 1);
            advanced_->SetState(advancedMode ? 1 : 0);
            advanced_->SetEnable(advancedAllowed);
            option1_->SetEnable(advancedMode);
            option2_->SetEnable(advancedMode);
            int options[2] = {};
            record_->GetOptions(options);
            option1_->SetState(options[0]);
            option2_->SetState(options[1]);
            // Each entry to step 0 swaps the active curve, so finishing the low one leads to the
            // high one. The lines below read the threshold, button states and hint by activeCurve_
            // and must come after this.
            activeCurve_ = activeCurve_ == kLow ? kHigh : kLow;
            low_->SetEnable(1);
            high_->SetEnable(1);
            low_->SetState(activeCurve_ == kLow);
            high_->SetState(activeCurve_ == kHigh);
            start_->SetEnable(0);
            ShowButton(start_, ui::StartCaption, 1);
            ShowButton(finish_, ui::FinishCaption, 0);
            threshold_->SetValue(record_->GetThreshold(activeCurve_));
            thresholdText_->SetText(app::FormatNumber("%.1f", record_->GetThreshold(activeCurve_)));
            threshold_->SetVisible(1);
            thresholdText_->SetVisible(1);
            SetHint(activeCurve_ == kHigh ? 4 : 3);
            for (int p = 0; p < 5; ++p)
                points_->ShowPoint(p, 0);
            ShowValueTexts(0);
        } else {
            start_->SetEnable(1);
            SetHint(53);
        }
        return;
    case 2:
    case 3:
        if (step_ == 2) {
            // While levels are being set, mode, options and curve cannot be changed. Step 0
            // enables these buttons again, the option buttons only in advanced mode.
            for (toolkit::MultiStateCtrl* c : {off_, easy_, advanced_, option1_, option2_, low_, high_})
                c->SetEnable(0);
            ShowButton(start_, ui::StartCaption, 0);
            finish_->SetEnable(0);
            ShowButton(finish_, ui::FinishCaption, 1);
            threshold_->SetVisible(0);
            thresholdText_->SetVisible(0);
            if (advancedMode)
                SetHint(activeCurve_ == kHigh ? 8 : 7);
            else
                SetHint(activeCurve_ == kHigh ? 6 : 5);
            for (int b = 0; b < 3; ++b)
                bandTexts_[static_cast<size_t>(b)]->SetText(
                    app::FormatNumber("%.1f", record_->GetBandLevel(b, activeCurve_)));
            for (int s = 0; s < 2; ++s)
                splitTexts_[static_cast<size_t>(s)]->SetText(
                    app::FormatNumber("%.0f", record_->GetSplitFrequency(s)));
            ShowValueTexts(1);
        } else {
            finish_->SetEnable(1);
        }
        return;
    default:
        LayoutOff();
        return;
    }
}

// Reads both options, flips one and writes both back, so the other keeps its value. A nonzero
// option becomes 0, and 0 becomes 1.
void EqDynamicUI::ToggleOption(int which) {
    if (!record_)
        return;
    toolkit::MultiStateCtrl* button = which == 0 ? option1_ : option2_;
    int options[2] = {};
    record_->GetOptions(options);
    options[which] = options[which] ? 0 : 1;
    button->SetState(options[which]);
    record_->SetOptions(options);
    Send();
}

void EqDynamicUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                            int32_t data) {
    if (Kit().OnKey(frame, focused, key))
        return;
    // An open box keeps its keys: Escape closes the box, not the panel.
    if (thresholdEdit_->IsOpen() || valueEdit_->IsOpen())
        return;
    const uint32_t k = static_cast<uint32_t>(key);
    if (k != plat::vk::Left && k != plat::vk::Right) {
        app::GenericChildUI::OnKeyDown(frame, focused, key, data); // Escape closes the panel
        return;
    }
    const int selected = points_->GetSelectedPoint();
    // Left and Right walk through the handles and stop at the ends: with five points, Right on
    // handle 4 stays there. The redraw afterwards is needed for the colour that marks a selected
    // split.
    const int next = std::clamp(selected + (k == plat::vk::Right ? 1 : -1), 0, points_->GetPointCount() - 1);
    if (next != selected)
        points_->SelectPoint(next);
    RefreshCurves();
}

// Turns a drag into an edit of the record. Even handles use just the vertical movement and odd
// ones just the horizontal; the final refresh then puts the handle back on the curve or, for a
// split, on the 0 dB line.
void EqDynamicUI::MoveHandle(int index, double x, double y) {
    if (!record_ || index < 0 || index > 4)
        return;
    SetRedrawLock(1);
    points_->SetPointFromPosition(index, x, y);
    const double frequency = points_->GetPointX(index);
    const double level = points_->GetPointY(index);
    // A vertical drag moves the band level by the distance from where the handle sat.
    if (index % 2 == 0) {
        const int band = index / 2;
        // A difference is used because the curve at the handle also contains the neighbouring
        // bands. With a level of 1, a handle that sat at 2 and is dragged to 3.5 gives 1 + 3.5 - 2
        // = 2.5 dB. ApplyBandLevel then redraws and renews the base level, so the next event is
        // measured from the new place.
        ApplyBandLevel(band, record_->GetBandLevel(band, activeCurve_) + level -
                                 baseLevels_[static_cast<size_t>(index)]);
    } else {
        // Handle 1 is split 0 and handle 3 is split 1.
        ApplySplitFrequency((index - 1) / 2, frequency);
    }
    if (application_)
        application_->MarkModified();
    RefreshCurves();
    SetRedrawLock(0);
}

} // namespace panels

namespace app {

// Builds the panel from the ids in its table entry. No pointer is kept here, so deleting the
// object falls to whoever receives it.
toolkit::InterfaceCtrl* MakeEqDynamic(Quenta2App* application, const PanelEntry& entry) {
    return new panels::EqDynamicUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
