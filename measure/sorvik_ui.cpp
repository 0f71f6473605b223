/*
 * Runs the spectrum analyzer panel: a timer fetches band levels from the audio engine, and they
 * are calibrated, smoothed and drawn as bars over a target curve. The target is the spectrum of an
 * impulse scaled by the reference slider and filtered by the selected curve; its mean gives the
 * trigger level at which bars are highlighted. Holding freezes the smoothed levels, which
 * automatic equalisation then compares with the target. Start and Stop bracket the engine's work,
 * the timers and the output switches. The spectrum buffer is shared by drawing and comparison, so
 * each computes it afresh before use.
 */
#include "measure/sorvik_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/menus.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "measure/app_engine_host.h"
#include "measure/audio_engine_host.h"
#include "measure/auto_equalise_run.h"
#include "measure/panel_messages.h"
#include "measure/rew_filter_settings.h"
#include "measure/rew_read_confirm.h"
#include "measure/spectrum_on_grid.h"
#include "measure/target_curve_filter.h"
#include "model/setup/eq_records.h"
#include "model/setup/setup_model.h"
#include "panels/config/chart_range.h"
#include "platform/controls/file_dialog.h"
#include "platform/controls/message_box.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace measure {

namespace {

// Share of the old level kept at each poll while a band falls; a rising band ignores it.
constexpr double kRelease = 0.8;
// Half the height of the visible level range, so the chart spans 40 dB.
constexpr double kWindowHalf = 20.0;
// Sample rate in Hz assumed when frequencies are turned into FFT bins: frequency f lies at bin f *
// kFftLength / 96000.
constexpr double kTargetRate = 96000.0;
constexpr int kTargetSamples = 16384;
constexpr int32_t kSpeedMenu = 173;
constexpr int32_t kWeightingMenu = 174;
constexpr int32_t kTargetMenu = 176;
constexpr int kOpenLabel = 47;
// Values of the first entry of the EQ editor's state, compared with EditorView(). They decide
// whether outputs are isolated and whether automatic equalisation is offered.
constexpr int kPositionView = 2;
constexpr int kMasterView = 1;
constexpr int kInputView = 0;

constexpr plat::Argb kBarLine = plat::MakeArgb(255, 5, 126, 211);
constexpr plat::Argb kBarFill = plat::MakeArgb(120, 5, 126, 211);
constexpr plat::Argb kBarHighlight = plat::MakeArgb(120, 220, 0, 0);
constexpr plat::Argb kTriggerLine = plat::MakeArgb(205, 120, 120, 255);
constexpr plat::Argb kTriggerFill = plat::MakeArgb(120, 120, 120, 255);
constexpr plat::Argb kTargetLine = plat::MakeArgb(255, 182, 104, 41);
constexpr plat::Argb kTargetFill = plat::MakeArgb(120, 255, 120, 120);

// Numbers by which the chart's series are addressed after AddSeries; data sent under a wrong
// number would land in another curve.
enum Series : int32_t { kBars = 0, kTrigger = 1, kTarget = 2 };

// 2^(1/6), about 1.1225: the distance from a third-octave band's centre to either edge. The 1000
// Hz band thus reaches from about 891 to 1122 Hz.
const double kSixthOctave = std::sqrt(std::cbrt(2.0));

} // namespace

// Same frequencies and order as kMicCalibrationFrequencies. UpdateDisplay subtracts the
// calibration by index, so a change to one table needs the same change in the other.
const std::array<double, SorvikUI::kBands> SorvikUI::kBandCentres = {
    20,  25,   31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// Fetches the controls, binds their events, then gives the chart its series and starting data. The
// panel ends up hidden and no timer runs until Start.
SorvikUI::SorvikUI(app::Quenta2App* application, int32_t id)
    : BoundPanel(application, id, application ? application->FindElement(id) : nullptr),
      chart_(Kit().Add<toolkit::ChartCtrl>(ids::Sorvik::Chart)),
      levelText_(Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::LevelText)),
      speedLabel_(Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::SpeedLabel)),
      weightingLabel_(Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::WeightingLabel)),
      targetName_(Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::TargetName)),
      newTarget_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::NewTarget)),
      editTarget_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::EditTarget)),
      deleteTarget_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::DeleteTarget)),
      importTarget_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::ImportTarget)),
      autoEq_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::AutoEq)),
      hold_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::Hold)),
      inputLed_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::InputLed)),
      meter_(Kit().Add<toolkit::PrgBarCtrl>(ids::Sorvik::Meter)),
      lowMark_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::LowMark)),
      highMark_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::HighMark)),
      reference_(Kit().Add<toolkit::SliderCtrl>(ids::Sorvik::Reference)),
      normalise_(Kit().Add<toolkit::MultiStateCtrl>(ids::Sorvik::Normalise)),
      referenceTip_(Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::ReferenceTip)),
      levelAxis_{Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::AxisTop),
                 Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::AxisMiddle),
                 Kit().Add<toolkit::TextLineCtrl>(ids::Sorvik::AxisBottom)},
      app_(application), fft_(dsp::RealFft::OrderOfLength(kFftLength)), targets_(*application) {
    // Wraps a method without arguments as an event handler; handlers that need the event's value
    // or a default argument are written as lambdas of their own.
    auto on = [this](void (SorvikUI::*op)()) {
        return [this, op](const app::ControlEvent&) { (this->*op)(); };
    };
    Kit().Button(ids::Sorvik::Swap, 1,
                 [this](const app::ControlEvent&) {
                     if (app_)
                         app_->ShowEqBesideAnalyzer();
                 },
                 {.caption = ids::Sorvik::SwapCaption});
    Kit().Button(ids::Sorvik::Close, 1, [this](const app::ControlEvent&) {
        if (app_)
            app_->CloseEqEditor();
    });
    // The ticked item is the command base plus the current speed. The same offset comes back as
    // e.index when an item is chosen, so menu numbering and speed values must agree.
    Kit().Button(ids::Sorvik::SpeedButton, 1, [this](const app::ControlEvent&) {
        ShowMenu(kSpeedMenu, speedLabel_, kSpeedCommand + static_cast<uint32_t>(speed_));
    });
    Kit().Button(ids::Sorvik::WeightingButton, 1, [this](const app::ControlEvent&) {
        ShowMenu(kWeightingMenu, weightingLabel_, kWeightingCommand + static_cast<uint32_t>(weighting_));
    });
    Kit().Button(ids::Sorvik::InputButton, 1,
                 [this](const app::ControlEvent&) {
                     if (app_)
                         app_->ShowMeasurementInput(1);
                 },
                 {.caption = ids::Sorvik::InputCaption});
    Kit().Button(ids::Sorvik::TargetMenu, 1, on(&SorvikUI::ShowTargetMenu));
    Kit().Button(ids::Sorvik::NewTarget, 1, on(&SorvikUI::NewTargetCurve),
                 {.caption = ids::Sorvik::NewCaption});
    Kit().Button(ids::Sorvik::EditTarget, 1, on(&SorvikUI::EditTargetCurve),
                 {.caption = ids::Sorvik::EditCaption});
    // Pressing the button only puts the question; the removal itself is in
    // DeleteSelectedTargetCurve.
    Kit().Button(ids::Sorvik::DeleteTarget, 1,
                 [this](const app::ControlEvent&) {
                     if (app_)
                         app_->ShowMessage(kMsgDeleteTarget, app::kIconWarning, 3,
                                           PanelMessageText(app_, kMsgDeleteTarget));
                 },
                 {.caption = ids::Sorvik::DeleteCaption});
    Kit().Button(ids::Sorvik::ImportTarget, 1, on(&SorvikUI::ImportTargetCurve),
                 {.caption = ids::Sorvik::ImportCaption});
    Kit().Button(ids::Sorvik::AutoEq, 1, [this](const app::ControlEvent&) { AutoEqualise(); },
                 {.caption = ids::Sorvik::AutoEqCaption});
    Kit().Button(ids::Sorvik::RewToEq, 1, on(&SorvikUI::ImportRewFilterSettingsToEq),
                 {.caption = ids::Sorvik::RewCaption});
    Kit().Value(ids::Sorvik::Reference, 1, [this](const app::ControlEvent& e) { OnReferenceMoved(e.value); });
    Kit().Click(ids::Sorvik::Normalise, 1, [this](const app::ControlEvent&) {
        normalise_->SetState(normalise_->GetState() ? 0 : 1);
        // A held display shows the held levels again with the new setting.
        if (held_)
            UpdateDisplay(PercentToLevel(overallPercent_), nullptr);
    });
    Kit().Command(kSpeedCommand, 0x100, [this](const app::ControlEvent& e) { SetSpeed(e.index); });
    Kit().Command(kWeightingCommand, 0x100, [this](const app::ControlEvent& e) { SetWeighting(e.index); });
    // Uses the whole id where the two commands above use the index: a target curve's id is itself
    // its menu command number.
    Kit().Command(kTargetCommand, 0x100, [this](const app::ControlEvent& e) { SelectTargetCurve(e.id); });
    Kit().Timer(kPollTimer, [this] { Poll(); });
    Kit().Timer(kTipTimer, [this] {
        referenceTip_->SetVisible(0);
        Kit().StopTimer(kTipTimer);
    });
    Kit().Timer(kNoticeTimer, [this] {
        // One notice per start from hidden: noticeDue_ stays set until Stop.
        if (app_ && app_->GetAskAnswer(app::kAskRTApinkNoise) == -1)
            app_->ShowMessage(kMsgFirstShow, app::kIconInformation, 0, PanelMessageText(app_, kMsgFirstShow));
        // Stopping itself makes this a one-shot timer, whether or not the message was shown.
        Kit().StopTimer(kNoticeTimer);
    });

    // The hold button keeps its held look while pressed: state = pressed + 2 x held.
    Kit().Button(ids::Sorvik::Hold, 1, [this](const app::ControlEvent&) { ToggleHold(); },
                 {.caption = ids::Sorvik::HoldCaption, .rest = [this](int) { return 2 * held_; }});
    normalise_->SetState(0);
    normalise_->SetVisible(0);
    reference_->SetRange(kFloor, 0.0);
    // The slider starts mid-range; the reference starts at the trigger level.
    reference_->SetValue(triggerLevel_);
    referenceTip_->SetText(app::FormatNumber("%.0f", triggerLevel_));
    referenceTip_->SetVisible(0);
    targetName_->SetText(Utf8ToUtf16(targets_.Current().name));
    // Starting at the floor lets the first measured levels show at once, since a rise is taken
    // over without smoothing.
    heldLevels_.fill(kFloor);

    // Bars touch: bar i spans its lower edge to f_i * 2^(1/6); its first point stays on the floor.
    barX_.assign(2 * kBands, 0.0);
    // Every second value, starting with the first, is never written again; UpdateDisplay changes
    // only the odd ones.
    barY_.assign(2 * kBands, kFloor);
    double lower = std::log10(kBandCentres[0] / kSixthOctave);
    for (int i = 0; i < kBands; ++i) {
        const double upper = std::log10(kBandCentres[static_cast<size_t>(i)] * kSixthOctave);
        barX_[static_cast<size_t>(2 * i)] = lower;
        barX_[static_cast<size_t>(2 * i + 1)] = upper;
        // The centres are rounded nominal values, so edges computed from each centre would not
        // meet: 20 Hz ends at 22.45 Hz while 25 Hz would begin at 22.27 Hz. Taking over the
        // previous upper edge closes such gaps and overlaps.
        lower = upper;
    }
    const panels::FrequencyRange x = panels::UsableFrequencyRange(*chart_);
    dsp::InitLogFrequencyGrid(&grid_, kFftLength, kGridPoints, x.low, x.high);

    chart_->AddSeries(kBars, u"bar", 2 * kBands, kBarFill, kBarLine, 1.0f, 0, 8);
    // The count passed is the number of bars, although each array holds two points per bar.
    chart_->SetSeriesData(kBars, barX_.data(), barY_.data(), kBands);
    chart_->AddSeries(kTrigger, u"trigger", 2, kTriggerFill, kTriggerLine, 1.0f, 1, 1);
    const double triggerX[2] = {std::log10(x.low), std::log10(x.high)};
    const double triggerY[2] = {triggerLevel_, triggerLevel_};
    chart_->SetSeriesData(kTrigger, triggerX, triggerY, 2);
    // barY_[1] is still the floor here, so the window opens with the floor at its lower edge.
    windowCentre_ = barY_[1] + kWindowHalf;
    ShowWindow();
    const int points = std::max(0, grid_.lastIndex - grid_.firstIndex);
    chart_->AddSeries(kTarget, u"target", kGridPoints, kTargetFill, kTargetLine, 2.0f, 0, 1);
    // The frequencies are passed twice, the second time as a filler for the levels.
    // DrawTargetCurve later sends the real levels without frequencies, so these x values must be
    // set here.
    if (points > 0)
        chart_->SetSeriesData(kTarget, grid_.logFrequencies.get() + grid_.firstIndex,
                              grid_.logFrequencies.get() + grid_.firstIndex, points);
    SetVisible(0);
}

SorvikUI::~SorvikUI() {
    // Counterpart of InitLogFrequencyGrid in the constructor.
    dsp::FreeLogFrequencyGrid(&grid_);
}

AudioEngineHost* SorvikUI::Host() const {
    return EngineHostOf(app_);
}

// Without an application the result is -1, which matches none of the view constants.
int SorvikUI::EditorView() const {
    return app_ ? app_->EqEditorState()[0] : -1;
}

// ---- start, stop, refresh ----

void SorvikUI::Start(float x, float y) {
    // Asked before anything makes the panel visible: placing, raising and the notice belong to
    // opening only. A Start on a visible panel restarts the analyzer and releases the hold but
    // leaves the panel where the user put it.
    const bool wasHidden = !IsVisible();
    if (wasHidden && app_) {
        // The place comes in screen coordinates; the panel lies in the main window.
        plat::Point at{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
        plat::ScreenToClient(app_->GetHwnd(), &at);
        // Kept inside the main window, where its controls can be reached; by its size as the
        // window shows it: the description's is the design size's, which pushed it to the left
        // edge of a smaller window, away from the editor it belongs to.
        plat::Rect client{}, shown{};
        plat::GetClientRect(app_->GetHwnd(), &client);
        const toolkit::GuiElement* frame = app_->FindElement(GetId());
        float width = frame ? frame->rect.width : 0.0f, height = frame ? frame->rect.height : 0.0f;
        // The element's own size serves only when the window gives no usable rectangle.
        if (plat::GetWindowRect(GetWindowHandle(), &shown) && shown.Width() > 0 && shown.Height() > 0) {
            width = static_cast<float>(shown.Width());
            height = static_cast<float>(shown.Height());
        }
        // May turn negative when the panel is larger than the window. In an 800 wide window a 1000
        // wide panel gives -200, which the max below raises to 0, because std::clamp requires its
        // upper bound not to lie under the lower one.
        const float right = static_cast<float>(client.right - client.left) - width;
        const float bottom = static_cast<float>(client.bottom - client.top) - height;
        Move(std::clamp(static_cast<float>(at.x), 0.0f, std::max(0.0f, right)),
             std::clamp(static_cast<float>(at.y), 0.0f, std::max(0.0f, bottom)));
    }
    if (AudioEngineHost* host = Host()) {
        // The device is selected before the analyzer starts, and the speed and weighting chosen
        // while no host was there are handed over now.
        host->SelectStoredDevice();
        host->StartAnalyzer(speed_, weighting_);
    }
    // Cleared before Refresh, which derives the hold button and the automatic equalisation button
    // from it.
    held_ = 0;
    Refresh();
    SetVisible(1);
    // It opens over the docked panels, and the press on the equaliser's button raised that
    // panel: left below it, the chart stayed covered until something raised the analyzer.
    if (wasHidden)
        plat::SetWindowPos(GetWindowHandle(), plat::kHwndTop, 0, 0, 0, 0,
                           plat::swp::NoMove | plat::swp::NoSize | plat::swp::NoActivate);
    if (!Kit().TimerRunning(kPollTimer))
        Kit().StartTimer(kPollTimer, kPollMs);
    const int view = EditorView();
    // These two views measure with the current input isolated; Stop restores the output switches
    // whatever the view was.
    if (app_ && (view == kInputView || view == kPositionView))
        app_->IsolateCurrentInput();
    if (wasHidden && !noticeDue_ && app_) {
        noticeDue_ = true;
        Kit().StartTimer(kNoticeTimer, kNoticeMs);
    }
}

// Sets the hold first, so a poll that still arrives returns at once. The held levels survive, and
// the next Start shows them again until new ones come. Clearing noticeDue_ lets the next opening
// start the notice timer again.
void SorvikUI::Stop() {
    held_ = 1;
    if (AudioEngineHost* host = Host())
        host->StopAnalyzer();
    if (app_)
        app_->RestoreOutputSwitches();
    SetVisible(0);
    for (uintptr_t id : {kNoticeTimer, kPollTimer, kTipTimer})
        Kit().StopTimer(id);
    noticeDue_ = false;
}

// Brings the controls in line with the stored state without taking new levels. The two marks are
// hidden first and UpdateDisplay sets them from the meter value. The last step also redraws the
// target curve and with it moves the trigger level.
void SorvikUI::Refresh() {
    lowMark_->SetVisible(0);
    highMark_->SetVisible(0);
    speedLabel_->SetText(SpeedName(speed_));
    weightingLabel_->SetText(WeightingName(weighting_));
    hold_->SetState(2 * held_);
    UpdateAutoEqButton();
    const AudioEngineHost* host = Host();
    inputLed_->SetState(host && host->GetSampleRate() > 0 ? 1 : 0);
    // Feeding the meter's own value back as a level leaves the meter where it is: 50 % becomes -48
    // dB and then 50 % again.
    UpdateDisplay(PercentToLevel(overallPercent_), nullptr);
    RedrawTriggerLine();
    UpdateTargetButtons();
}

// ---- the poll and the display ----

void SorvikUI::Poll() {
    // Leaving here keeps heldLevels_ frozen, which is what the comparison with the target relies
    // on.
    if (held_)
        return;
    // Filled with the floor so that without a host the bars and the meter sink step by step
    // instead of showing stale levels.
    std::array<double, kBands> levels;
    levels.fill(kFloor);
    double overall = kFloor;
    if (AudioEngineHost* host = Host())
        host->ReadBandLevels(levels.data(), kBands, &overall);
    UpdateDisplay(overall, levels.data());
}

// With levels it takes in a new measurement. With nullptr it only redraws the held levels, for
// instance after normalisation was switched, and neither the smoothing nor the level window moves
// on.
void SorvikUI::UpdateDisplay(double overall, const double* levels) {
    if (levels) {
        // The correction is subtracted, so a microphone that reads 2 dB too high in a band has the
        // value +2 there.
        const double* calibration = app_ ? app_->GetMicCalibration() : nullptr;
        for (int i = 0; i < kBands; ++i) {
            double b = levels[i] - (calibration ? calibration[i] : 0.0);
            // A level that is no number leaves the band as it was.
            if (std::isnan(b))
                continue;
            // Rises at once and falls by a fifth of the distance per poll: from -40 dB with a new
            // level of -60 the band goes to -44, then to -47.2.
            double& h = heldLevels_[static_cast<size_t>(i)];
            h = b >= h ? b : (1.0 - kRelease) * b + kRelease * h;
        }
        // Only new levels highlight again: a held display keeps its highlight while the
        // reference moves.
        for (int i = 0; i < kBands; ++i)
            highlight_[static_cast<size_t>(i)] = heldLevels_[static_cast<size_t>(i)] >= triggerLevel_ ? 1 : 0;
        // The flags compare the calibrated levels before normalisation, so switching that on
        // changes the height of bars but not which are highlighted.
        chart_->SetSeriesValues(kBars, kBarHighlight, highlight_.data());
    }
    // Normalisation works on a copy; written back, it would be applied again at every redraw.
    std::array<double, kBands> shown = heldLevels_;
    if (normalise_->GetState())
        NormaliseBandwidth(heldLevels_.data(), shown.data());
    double top = kFloor, bottom = 0.0;
    for (int i = 0; i < kBands; ++i) {
        const double d = shown[static_cast<size_t>(i)];
        // An infinite level passes the NaN test above. It is drawn at the floor and left out of
        // top and bottom, which would otherwise spoil the window's centre.
        barY_[static_cast<size_t>(2 * i + 1)] = std::isfinite(d) ? std::max(d, kFloor) : kFloor;
        if (!std::isfinite(d))
            continue;
        top = std::max(top, d);
        bottom = std::min(bottom, d);
    }
    if (levels) {
        double centre = (top + bottom) / 2;
        if (top - bottom > 2 * kWindowHalf)
            centre = top - kWindowHalf - 3.0;
        // Moves a tenth of the way per poll so that the scale glides: from -60 towards -50 it goes
        // to -59. The limits keep the visible range between -120 and +40 dB.
        windowCentre_ = std::clamp(0.9 * windowCentre_ + 0.1 * centre, -100.0, 20.0);
        ShowWindow();
    }
    chart_->SetSeriesData(kBars, nullptr, barY_.data(), kBands);
    chart_->Refresh(1);
    const double p = LevelToPercent(overall);
    // A NaN or +infinite overall level leaves the meter alone. Otherwise it behaves like the bars:
    // from 80 % with a new value of 30 % it falls to 70 %.
    if (std::isfinite(p))
        overallPercent_ = p >= overallPercent_ ? p : 0.2 * p + 0.8 * overallPercent_;
    // The marks stand for about -57.6 dB and -19.2 dB on the meter's scale; between the two both
    // are hidden.
    lowMark_->SetVisible(overallPercent_ < 40.0 ? 1 : 0);
    highMark_->SetVisible(overallPercent_ > 80.0 ? 1 : 0);
    meter_->SetValue(overallPercent_);
    levelText_->SetText(app::FormatNumber("%.0f%%", overallPercent_));
}

// Sets the visible range and its three labels from windowCentre_. Around -40 dB the labels read
// -20, -40 and -60 from top to bottom.
void SorvikUI::ShowWindow() {
    chart_->SetYRange(windowCentre_ - kWindowHalf, windowCentre_ + kWindowHalf, 0);
    for (size_t i = 0; i < levelAxis_.size(); ++i) {
        // Whole dB; + 0.0 keeps a level just under 0 from reading "-0".
        const double level = std::round(windowCentre_ + kWindowHalf * (1.0 - static_cast<double>(i))) + 0.0;
        levelAxis_[i]->SetText(app::FormatNumber("%.0f dB", level));
    }
}

// Maps -96 dB to 0 % and 0 dB to 100 %, so -48 dB gives 50 %. Lower levels stop at 0 %, but there
// is no upper limit: +6 dB gives 106.25 %.
double SorvikUI::LevelToPercent(double level) {
    // + 0.0: the floor gives 0 %, never -0 %.
    return (-96.0 - std::max(level, -96.0)) / -96.0 * 100.0 + 0.0;
}

// Inverse of LevelToPercent from -96 dB upwards; anything below that comes back as -96.
double SorvikUI::PercentToLevel(double percent) {
    return -96.0 - percent * -96.0 / 100.0;
}

// Scales each band by the root of its width relative to the first band, which compares power per
// hertz instead of power per band. The 200 Hz band is ten times as wide as the 20 Hz one and is
// lowered by 10 dB. The 1e-8 keeps the logarithm away from 0 and limits the result to about -160
// dB.
void SorvikUI::NormaliseBandwidth(const double in[kBands], double out[kBands]) {
    const auto width = [](double f) {
        return f * kSixthOctave / kTargetRate * kFftLength - f / kSixthOctave / kTargetRate * kFftLength;
    };
    const double first = width(kBandCentres[0]);
    for (int i = 0; i < kBands; ++i)
        out[i] = 20.0 * std::log10(std::sqrt(first / width(kBandCentres[static_cast<size_t>(i)])) *
                                       std::pow(10.0, in[i] / 20.0) +
                                   1e-8);
}

// ---- target curve and trigger line ----

std::vector<double> SorvikUI::TargetImpulse(int n) {
    // A single sample followed by zeros has a flat spectrum at the sample's level, so filtering it
    // gives the curve raised or lowered by the reference. A reference of -20 dB makes the sample
    // 0.1. n must be at least 1.
    std::vector<double> samples(static_cast<size_t>(n), 0.0);
    samples[0] = std::pow(10.0, reference_->GetValue() / 20.0);
    // The flat curve needs no filter: the bare impulse already is the answer.
    if (targets_.Current().id != kFlatCurveId) {
        ParametricEq13 curve;
        // LoadCurrent can change the entry's readOnly. It is noted beforehand so that the delete
        // button follows a change at once; UpdateTargetButtons sets that button before it draws
        // and would miss it.
        const int readOnly = targets_.Current().readOnly;
        // A curve that cannot be read is drawn flat, its message shown once (the list keeps it).
        targets_.LoadCurrent(&curve);
        if (readOnly != targets_.Current().readOnly) {
            deleteTarget_->SetEnabled(targets_.Current().readOnly ? 0 : 1);
        }
        FilterThroughSections(samples.data(), n, curve, -1);
    }
    return samples;
}

void SorvikUI::DrawTargetCurve() {
    const std::vector<double> samples = TargetImpulse(kTargetSamples);
    ImpulseSpectrumDb(fft_, samples.data(), kTargetSamples, spectrum_);
    SpectrumOnGrid(spectrum_, grid_, target_);
    // Leaving here keeps the previous curve and trigger level, and it guards the division by the
    // size below.
    if (target_.empty())
        return;
    chart_->ShowSeries(kTarget, 1);
    chart_->SetSeriesData(kTarget, nullptr, target_.data(), static_cast<int32_t>(target_.size()));
    double sum = 0.0;
    for (double v : target_)
        sum += v;
    // The trigger is the plain mean of the drawn dB values, so it moves with both the reference
    // and the shape of the curve. Highlights follow at the next new levels.
    SetTriggerLevel(sum / static_cast<double>(target_.size()));
    chart_->Refresh(1);
}

void SorvikUI::SetTriggerLevel(double level) {
    triggerLevel_ = level;
    RedrawTriggerLine();
}

void SorvikUI::RedrawTriggerLine() {
    const double y[2] = {triggerLevel_, triggerLevel_};
    // The frequency range is asked of the chart at each redraw, so the line's ends follow it; x is
    // in log10 of Hz, as for the bars.
    const panels::FrequencyRange range = panels::UsableFrequencyRange(*chart_);
    const double x[2] = {std::log10(range.low), std::log10(range.high)};
    chart_->SetSeriesData(kTrigger, x, y, 2);
    chart_->Refresh(1);
}

// Gives per band the mean target level minus the held level, so a positive result means the band
// is too quiet. A target of -30 dB and a held level of -36 give +6. The held levels include the
// calibration but never the bandwidth normalisation.
void SorvikUI::ComputeBandDeviations(double out[kBands]) {
    // Uses kFftLength samples here, not kTargetSamples, because the bin numbers below are computed
    // for that length.
    const std::vector<double> samples = TargetImpulse(kFftLength);
    ImpulseSpectrumDb(fft_, samples.data(), kFftLength, spectrum_);
    const double binsPerHz = kFftLength / kTargetRate;
    for (int i = 0; i < kBands; ++i) {
        const double f = kBandCentres[static_cast<size_t>(i)];
        // Rounding the lower edge down and the upper one up leaves at least one bin even in a band
        // narrower than a bin. Bin 0, the constant part, and the bin at half the sample rate stay
        // out.
        const int lo = std::max(1, static_cast<int>(std::floor(f / kSixthOctave * binsPerHz)));
        const int hi =
            std::min(kFftLength / 2 - 1, static_cast<int>(std::ceil(f * kSixthOctave * binsPerHz)));
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += spectrum_[static_cast<size_t>(k)];
        // The mean is taken over dB values, not over power, and hi - lo + 1 counts both end bins.
        out[i] = sum / (hi - lo + 1) - heldLevels_[static_cast<size_t>(i)];
    }
}

void SorvikUI::OnReferenceMoved(double position) {
    // Without a model, a current output and an input channel EQ the reference stays as it is.
    if (!app_ || !app_->GetModel() || !app_->GetCurrentOutput(1) || !app_->GetCurrentInputChannelEq())
        return;
    const double step = reference_->GetStep() > 0 ? reference_->GetStep() : 1.0;
    // With a step of 1, a position that converts to -40.9999 becomes -41.0099 and is cut to -41;
    // an allowance added upwards would have cut it to -40.
    double v = reference_->PositionToValue(position);
    // Whole steps toward zero; the allowance for rounding goes with the sign, or a wheel or
    // key step down would land just short of its step and fall back to where it started.
    v = std::trunc((v + std::copysign(0.01, v)) / step) * step;
    v = std::clamp(v, reference_->GetMin(), reference_->GetMax());
    referenceTip_->SetText(app::FormatNumber("%.0f", v));
    referenceTip_->SetVisible(1);
    // Must come before DrawTargetCurve, which reads the reference back from the slider through
    // TargetImpulse.
    reference_->SetValue(v);
    DrawTargetCurve();
    // The handler of this timer hides the tip and stops the timer.
    Kit().StartTimer(kTipTimer, kTipMs);
}

// ---- hold, automatic equalisation, solo ----

void SorvikUI::ToggleHold() {
    // Nothing else is needed to freeze or resume: the poll timer runs on and Poll looks at held_.
    // The equalisation button depends on the hold and is updated with it.
    held_ = held_ ? 0 : 1;
    hold_->SetState(2 * held_);
    UpdateAutoEqButton();
}

// In the position view each used output must have switchB set exactly when its positionIndex
// equals that of the current input channel; a single mismatch disables the button. Without a
// current channel the position compared is -1.
void SorvikUI::UpdateAutoEqButton() {
    const int view = EditorView();
    bool ok = true;
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (view == kPositionView && model) {
        const InputChannelEq* current = app_->GetCurrentInputChannelEq();
        const int position = current ? current->positionIndex : -1;
        for (const auto& o : model->outputs) {
            if (!o || !o->used)
                continue;
            if ((o->switchB && o->positionIndex != position) ||
                (!o->switchB && o->positionIndex == position)) {
                ok = false;
                break;
            }
        }
    }
    // Requires held levels, so that the comparison works on a fixed measurement, and rules out the
    // input view altogether.
    autoEq_->SetEnabled(ok && held_ && (view == kMasterView || view == kPositionView) ? 1 : 0);
}

// Compares the held levels with the target and passes the differences on. A caller may supply its
// own random source; the button gives none and gets the default one. Returns 0 when nothing was
// done.
int SorvikUI::AutoEqualise(RandomSource* random) {
    if (!app_)
        return 0;
    ComputeBandDeviations(deviations_.data());
    // The qualified name is needed: inside the class, plain AutoEqualise would find this method.
    const int done =
        measure::AutoEqualise(*app_, deviations_.data(), random ? *random : DefaultRandomSource());
    // The busy state moved the keyboard away; the user goes on measuring here.
    if (done)
        SetFocus();
    return done;
}

// Sets the switches for the current view without asking, unlike RequestSolo. A view of -1 is
// treated like the master view.
void SorvikUI::ApplySoloOutputs() {
    if (!app_)
        return;
    const int view = EditorView();
    if (view == kInputView || view == kPositionView)
        app_->IsolateCurrentInput();
    else
        app_->RestoreOutputSwitches();
}

// Isolates at once in the position view. In the others it puts the matching question first, and
// once an answer is stored it goes straight to the answer handler.
void SorvikUI::RequestSolo() {
    if (!app_)
        return;
    const int view = EditorView();
    if (view == kPositionView) {
        app_->IsolateCurrentInput();
    } else {
        const int message = view == kInputView ? kMsgSoloIsolate : kMsgSoloRestore;
        if (app_->GetAskAnswer(app::kAskRTAWarning) == -1)
            app_->ShowMessage(message, app::kIconInformation, 0, PanelMessageText(app_, message));
        else
            app_->OnAnswerRtaWarning(1, 0);
    }
    // Comes last because the button's state depends on the output switches that may just have
    // changed.
    UpdateAutoEqButton();
}

// ---- speed, weighting and the popup menus ----

void SorvikUI::ShowMenu(int32_t resource, toolkit::TextLineCtrl* label, uint32_t checked) {
    // checked is a full command id, not an index. A menu that cannot be loaded is simply not
    // shown; otherwise it opens just below the label.
    plat::Menu menu;
    if (!app::LoadMenuResource(resource, nullptr, &menu))
        return;
    menu.SetChecked(checked, true);
    const plat::RectF r = label->GetRect(1);
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, static_cast<int32_t>(std::ceil(r.x - 5)),
                         static_cast<int32_t>(std::ceil(r.y + r.height)), app_ ? app_->GetHwnd() : 0);
}

int SorvikUI::OnMenuCommand(uint32_t command) {
    return BoundPanel::OnMenuCommand(command);
}

// The value is kept even without a host, and the next Start passes it on.
void SorvikUI::SetSpeed(int speed) {
    speed_ = speed;
    if (AudioEngineHost* host = Host())
        host->SetSpeed(speed);
    speedLabel_->SetText(SpeedName(speed));
}

void SorvikUI::SetWeighting(int weighting) {
    weighting_ = weighting;
    if (AudioEngineHost* host = Host())
        host->SetWeighting(weighting);
    weightingLabel_->SetText(WeightingName(weighting));
}

std::u16string SorvikUI::SpeedName(int speed) {
    return speed == 0 ? u"Fast" : speed == 1 ? u"Slow" : u"";
}

// Weighting 2 has no name here and leaves the label empty, as does any other unlisted value.
std::u16string SorvikUI::WeightingName(int weighting) {
    return weighting == 0 ? u"None" : weighting == 1 ? u"dB(A)" : weighting == 3 ? u"dB(C)" : u"";
}

// ---- target curves ----

void SorvikUI::ShowTarget() {
    // Common last step of every successful change of selection; through the buttons it also
    // redraws the curve and the trigger level.
    targetName_->SetText(Utf8ToUtf16(targets_.Current().name));
    UpdateTargetButtons();
}

void SorvikUI::ShowTargetMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kTargetMenu, nullptr, &menu))
        return;
    // The list is rebuilt before the current id is read, so the tick and the entries come from the
    // same state.
    targets_.Rebuild();
    const int current = targets_.Current().id;
    // Further curves go in from index 4 on in list order, or at the end if the menu has fewer
    // items.
    size_t at = 4;
    for (const TargetCurveEntry& e : targets_.Entries()) {
        if (e.id >= kFlatCurveId && e.id <= kLastBuiltInCurveId)
            continue;
        // Only ids the menu-command range reaches can be offered.
        if (e.id - static_cast<int>(kTargetCommand) > 0xFF)
            break;
        plat::MenuItem item;
        item.id = static_cast<uint32_t>(e.id);
        item.text = Utf8ToUtf16(e.name);
        item.checked = e.id == current;
        menu.InsertAt(std::min(at++, menu.items.size()), std::move(item));
    }
    // The built-in curves were skipped above because the menu resource brings them along; here
    // they only get their tick.
    for (int id = kFlatCurveId; id <= kLastBuiltInCurveId; ++id)
        menu.SetChecked(static_cast<uint32_t>(id), id == current);
    const plat::RectF r = targetName_->GetRect(1);
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, static_cast<int32_t>(std::ceil(r.x - 5)),
                         static_cast<int32_t>(std::ceil(r.y + r.height)), app_ ? app_->GetHwnd() : 0);
}

void SorvikUI::SelectTargetCurve(int id) {
    if (targets_.Select(id))
        ShowTarget();
}

void SorvikUI::SelectTargetCurveByName(const std::string& name) {
    if (targets_.SelectByName(name))
        ShowTarget();
}

void SorvikUI::DeleteSelectedTargetCurve() {
    // Checked here too, since the method can be called without going through the button.
    if (targets_.Current().readOnly)
        return;
    targets_.DeleteCurrent();
    ShowTarget();
}

// The flat curve cannot be edited, and a read-only one cannot be deleted. Ends by redrawing, which
// may still disable the delete button if the curve cannot be loaded.
void SorvikUI::UpdateTargetButtons() {
    deleteTarget_->SetEnabled(targets_.Current().readOnly ? 0 : 1);
    editTarget_->SetEnabled(targets_.Current().id != kFlatCurveId ? 1 : 0);
    newTarget_->SetEnabled(1);
    importTarget_->SetEnabled(1);
    DrawTargetCurve();
}

void SorvikUI::NewTargetCurve() {
    if (app_)
        app_->ShowTargetCurveManager(nullptr, 0);
}

void SorvikUI::EditTargetCurve() {
    if (!app_)
        return;
    // The manager gets a pointer to a local copy, valid only during this call; NewTargetCurve
    // passes null instead.
    TargetCurveEntry entry = targets_.Current();
    app_->ShowTargetCurveManager(&entry, entry.readOnly);
}

std::optional<std::string> SorvikUI::ChooseFile(const char* filterName, const char* extension,
                                                const char* otherExtension) {
    plat::FileDialogRequest request;
    request.owner = app_ ? app_->GetHwnd() : 0;
    request.title = app_ ? Utf16ToUtf8(app_->LabelText(kOpenLabel)) : "Open";
    request.filterName = filterName;
    request.extension = extension;
    request.folderKind = "TargetCurve";
    if (otherExtension) {
        request.moreExtensions.push_back(otherExtension);
        request.keepChosenExtension = true;
    }
    // The unit's link waits while the dialog is open.
    device::DeviceProtocol* protocol = app_ ? app_->GetProtocol() : nullptr;
    // Only a pause that reported a nonzero result is lifted after the dialog.
    const int paused = protocol ? protocol->SetPaused(1) : 0;
    std::optional<std::string> chosen = plat::RunFileDialog(request);
    if (protocol && paused)
        protocol->SetPaused(0);
    return chosen;
}

void SorvikUI::ImportTargetCurve() {
    // One dialog offers both kinds: a filter-settings text is told by its ".txt" extension.
    const std::optional<std::string> chosen =
        ChooseFile("Target Curve (*.crv), REW Filter Settings (*.txt)", ".crv", ".txt");
    if (!chosen || !app_)
        return;
    const int filter = std::filesystem::path(*chosen).extension() == ".txt" ? TargetCurveList::kRewFilterText
                                                                            : TargetCurveList::kCurveFile;
    // The first attempt does not replace anything. If the name is taken the user is asked, and
    // only a Yes repeats the import with replacing allowed.
    TargetCurveList::ImportResult result = targets_.Import(*chosen, filter, false);
    if (result == TargetCurveList::ImportResult::AskReplace) {
        const std::u16string name = Utf8ToUtf16(std::filesystem::path(*chosen).stem().string());
        const int32_t answer =
            plat::MessageBox(app_->GetHwnd(), u"A target curve named \"" + name + u"\" exists. Replace it?",
                             app_->LabelText(0), plat::mb::YesNo | plat::mb::IconQuestion);
        if (answer != plat::kIdYes)
            return;
        result = targets_.Import(*chosen, filter, true);
    }
    // Any other result leaves the selection and the drawing as they were.
    if (result == TargetCurveList::ImportResult::Imported)
        ShowTarget();
}

void SorvikUI::ImportRewFilterSettingsToEq() {
    const std::optional<std::string> chosen = ChooseFile("REW Filter Settings (*.txt)", ".txt", nullptr);
    if (!chosen || !app_)
        return;
    // The file is read into a local curve, so a refusal or a failed read leaves the EQ unchanged.
    ParametricEq13 curve;
    RewReadReport report;
    const int read = ReadRewFilterSettings(*chosen, &curve, &report);
    // What was dropped or changed is shown before anything reaches the unit.
    if (ConfirmRewRead(*app_, *chosen, read, report))
        ApplyCurveToEq(*app_, curve);
}

} // namespace measure

namespace app {

// Creates the panel hidden and hands it over as a raw pointer; its destructor frees the frequency
// grid.
toolkit::InterfaceCtrl* MakeAnalyzer(Quenta2App* application, const PanelEntry& entry) {
    return new measure::SorvikUI(application, entry.id);
}

} // namespace app
