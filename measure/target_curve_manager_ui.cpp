/*
 * Edits one target curve as a set of filter bands, shown as draggable points over a response
 * chart. Band edits from sliders, typed text, wheel, drags and keys go through SetFrequency,
 * SetGain or SetQ, which limit the value, store it in edited_, redesign that band and let Changed
 * mark the curve unsaved and redraw it. savedCopy_ keeps the bands as last loaded or saved, and
 * Revert copies them back. RefreshCurves gets the response by sending an impulse through the bands
 * and then places the points on it. Hide closes the panel only once the curve is saved or
 * CloseAfterAnswer has cleared confirmationPending_.
 */
#include "measure/target_curve_manager_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "measure/panel_messages.h"
#include "measure/spectrum_on_grid.h"
#include "measure/target_curve_filter.h"
#include "measure/target_curve_list.h"
#include "model/eq_design.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace measure {

namespace {

constexpr int kMsgCannotSave = 9;
constexpr int kMsgResetQuestion = 96;
constexpr int kLabelHint = 67;
constexpr int kDefaultRange = 12;
// Change per wheel step while the value editor is open: 10 for frequency, 0.5 for gain, 0.1 for Q.
// The order is that of Parameter, sliders_ and values_, which are indexed by the same number.
constexpr double kWheelSteps[3] = {10.0, 0.5, 0.1};
const char* const kFormats[3] = {"%.0f", "%.1f", "%.1f"};

constexpr plat::Argb kTotalFill = plat::MakeArgb(120, 120, 120, 255);
constexpr plat::Argb kTotalLine = plat::MakeArgb(205, 120, 120, 255);
constexpr plat::Argb kBandFill = plat::MakeArgb(70, 220, 0, 0);
constexpr plat::Argb kBandLine = plat::MakeArgb(130, 220, 0, 0);
constexpr plat::Argb kPointColour = plat::MakeArgb(255, 50, 70, 215);

enum CurveSeries : int32_t { kTotal = 0, kBand = 1 };

// Two numberings of the band type are accepted: the kEq constants and plain 0 and 1. ShowBand
// labels 0 like the low shelf and 1 like the high shelf, so both places must stay in step.
bool IsShelf(int type) {
    return type == kEqLowShelf || type == kEqHighShelf || type == 0 || type == 1;
}

// What the application hands to Show.
struct ShowData {
    // Points to a TargetCurveEntry; null opens a new curve under a generated name.
    void* entry;
    // Nonzero makes the editor work on a copy under a new name, so the listed curve is left as it
    // is.
    int readOnly;
};

} // namespace

// Looks up the controls, ties their events to the handlers and lays out the frequency grid. range_
// is built from chart_ and points_, and pointHint_ from hint_, so these must be declared before
// them in the class: members are initialised in declaration order, not in the order written here.
TargetCurveManagerUI::TargetCurveManagerUI(app::Quenta2App* application, int32_t panelId, int32_t closeId,
                                           int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId),
      chart_(Kit().Add<toolkit::ChartCtrl>(ids::TargetCurveManager::Chart)),
      points_(Kit().Add<toolkit::CtrlPointsCtrl>(ids::TargetCurveManager::Points)),
      sliders_{Kit().Add<toolkit::SliderCtrl>(ids::TargetCurveManager::Frequency),
               Kit().Add<toolkit::SliderCtrl>(ids::TargetCurveManager::Gain),
               Kit().Add<toolkit::SliderCtrl>(ids::TargetCurveManager::Q)},
      values_{Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::FrequencyValue),
              Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::GainValue),
              Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::QValue)},
      type_(Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::BandType)),
      nameText_(Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::CurveName)),
      valueEdit_(Kit().Add<toolkit::EditboxCtrl>(ids::TargetCurveManager::ValueEdit)),
      nameEdit_(Kit().Add<toolkit::EditboxCtrl>(ids::TargetCurveManager::NameEdit)),
      hint_(Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::Hint)),
      pointHint_(Kit(), hint_, kHintTimer, kHintDelayMs),
      range_(chart_, points_, Kit().Add<toolkit::SliderCtrl>(ids::TargetCurveManager::Range),
             Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::RangeTop),
             Kit().Add<toolkit::TextLineCtrl>(ids::TargetCurveManager::RangeBottom), kDefaultRange),
      fft_(dsp::RealFft::OrderOfLength(kFftLength)) {
    Kit().Button(ids::TargetCurveManager::Save, 1, [this](const app::ControlEvent&) { SaveCurve(); },
                 {.caption = ids::TargetCurveManager::SaveCaption});
    Kit().Button(ids::TargetCurveManager::Reset, 1, [this](const app::ControlEvent&) { AskReset(); },
                 {.caption = ids::TargetCurveManager::ResetCaption});
    Kit().Button(ids::TargetCurveManager::Revert, 1, [this](const app::ControlEvent&) { AskRevert(); },
                 {.caption = ids::TargetCurveManager::RevertCaption});
    // The three parameter sliders share one handler. The event's index (0 to 2) picks both the
    // slider and the parameter, and active_ remembers it for later Ctrl+arrow steps.
    Kit().Value(ids::TargetCurveManager::Frequency, 3, [this](const app::ControlEvent& e) {
        active_ = static_cast<Parameter>(e.index);
        SetParameter(active_, sliders_[static_cast<size_t>(e.index)]->PositionToValue(e.value));
    });
    Kit().Value(ids::TargetCurveManager::Range, 1,
                [this](const app::ControlEvent& e) { SetRange(range_.ValueAt(e.value)); });
    Kit().Click(
        ids::TargetCurveManager::FrequencyValue, 3,
        [this](const app::ControlEvent& e) { OpenValueEditor(static_cast<Parameter>(e.index)); },
        toolkit::kElementTextLine);
    Kit().Click(
        ids::TargetCurveManager::CurveName, 1,
        [this](const app::ControlEvent&) {
            if (nameEditable_)
                nameEdit_->ShowOver(1, Utf8ToUtf16(name_).c_str(), nameText_, 0);
        },
        toolkit::kElementTextLine);
    Kit().DoubleClick(
        ids::TargetCurveManager::Range, 1, [this](const app::ControlEvent&) { SetRange(range_.Default()); },
        toolkit::kElementSlider);
    Kit().DoubleClick(
        ids::TargetCurveManager::Frequency, 3,
        [this](const app::ControlEvent& e) {
            SetParameter(static_cast<Parameter>(e.index),
                         sliders_[static_cast<size_t>(e.index)]->GetDefaultValue());
        },
        toolkit::kElementSlider);
    Kit().DoubleClick(
        ids::TargetCurveManager::Points, 1, [this](const app::ControlEvent& e) { ResetPointGain(e.detail); },
        toolkit::kElementCtrlPoints);
    Kit().PointDrag(ids::TargetCurveManager::Points, 1,
                    [this](const app::ControlEvent& e) { MovePoint(e.detail, e.pointX, e.pointY, e.keys); });
    // The wheel acts on the band named by the event, which need not be the selected one. The range
    // is checked here although SetQ checks it too, because the band's old Q is read first.
    Kit().PointWheel(ids::TargetCurveManager::Points, 1, [this](const app::ControlEvent& e) {
        if (e.detail >= 0 && e.detail < kBands)
            SetQ(e.detail, edited_.sections[e.detail].q + e.value * 0.1);
    });
    Kit().PointSelect(ids::TargetCurveManager::Points, 1,
                      [this](const app::ControlEvent& e) { SelectPoint(e.detail, e.value != 0); });
    Kit().Text(ids::TargetCurveManager::ValueEdit, 1,
               [this](const app::ControlEvent& e) { OnValueTyped(e.text); });
    Kit().Text(ids::TargetCurveManager::NameEdit, 1,
               [this](const app::ControlEvent& e) { OnNameTyped(e.text); });
    // The fixed name of a curve is disabled, so Tab passes it by.
    Kit().TabOrder({ids::TargetCurveManager::CurveName, ids::TargetCurveManager::FrequencyValue,
                    ids::TargetCurveManager::GainValue, ids::TargetCurveManager::QValue});
    Kit().Timer(kRedrawTimer, [this] { RedrawWithoutBand(); });
    Kit().Timer(kHintTimer, [this] { pointHint_.Show(GetWindowHandle()); });

    // The grid spans the chart's usable frequency range. RefreshCurves uses the same range to turn
    // a band's frequency into an index, so the two must agree.
    const panels::FrequencyRange x = panels::UsableFrequencyRange(*chart_);
    dsp::InitLogFrequencyGrid(&grid_, kFftLength, kGridPoints, x.low, x.high);
    hint_->SetVisible(0);
    if (application_)
        hint_->SetText(application_->LabelText(kLabelHint));
    SetVisible(0);
}

TargetCurveManagerUI::~TargetCurveManagerUI() {
    // Pairs with InitLogFrequencyGrid in the constructor.
    dsp::FreeLogFrequencyGrid(&grid_);
}

std::string TargetCurveManagerUI::MakeNewCurveName() const {
    const std::string folder = application_ ? application_->CurvesFolder() : std::string();
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? "NewCurve" : "NewCurve" + std::to_string(n);
        // This form of exists reports errors in ec instead of throwing. It then returns false,
        // which ends the search with the name being tried.
        std::error_code ec;
        if (!std::filesystem::exists(folder + "/" + name + ".crv", ec))
            return name;
    }
}

void TargetCurveManagerUI::Show(float x, float y, void* extra, int32_t modal) {
    const auto* data = static_cast<const ShowData*>(extra);
    const auto* entry = data ? static_cast<const TargetCurveEntry*>(data->entry) : nullptr;
    // A built-in curve opens as a copy under a new name; a user curve keeps its name. Both start
    // flat, so a file that cannot be read opens flat rather than with the bands of the curve
    // edited before, which a save would write under this name.
    savedCopy_.Reset(-1, 0);
    nameEditable_ = !entry || data->readOnly;
    name_ = nameEditable_ ? MakeNewCurveName() : entry->name;
    nameText_->SetText(Utf8ToUtf16(name_));
    nameText_->SetEnabled(nameEditable_ ? 1 : 0);
    // A disabled line keeps its colour: the fixed name is dimmed here, as a disabled text reads.
    nameText_->SetDimmed(!nameEditable_);
    // Set at each opening, because CloseAfterAnswer clears it and Hide would otherwise close an
    // edited curve without asking.
    confirmationPending_ = 1;
    edited_.CopyFrom(&savedCopy_);
    GenericChildUI::Show(x, y, extra, modal);
    // Read once the panel shows and holds the others: the box telling that the file cannot be
    // read then comes over the editor instead of under it, where it could not be answered.
    if (entry && application_ && application_->LoadTargetCurve(entry->name, nullptr, &savedCopy_)) {
        // The file is read into savedCopy_ so that Revert leads back to its contents. edited_ gets
        // its own copy, and the controls and curves are drawn again from it.
        edited_.CopyFrom(&savedCopy_);
        OnShow();
    }
}

// Brings the controls, the level range and the curves in line with edited_. ResetBands and
// RevertBands need it because they replace the bands as a whole, without the setters that normally
// redraw.
void TargetCurveManagerUI::OnShow() {
    ShowBand();
    range_.Apply();
    RefreshCurves();
}

// Closes only if the curve is saved or the user has answered. Otherwise it shows the question and
// returns with the panel still open; the answer comes back through CloseAfterAnswer.
void TargetCurveManagerUI::Hide() {
    if (saved_ || !confirmationPending_) {
        pointHint_.Stop();
        GenericChildUI::Hide();
        // Both edit boxes are dismissed and editing_ is cleared, so text from an editor left open
        // cannot change a band afterwards.
        valueEdit_->ShowOver(0, nullptr, nullptr, 0);
        nameEdit_->ShowOver(0, nullptr, nullptr, 0);
        editing_ = kNone;
        // The analyzer switches to this curve only after a save, when there is a file of that name
        // to select.
        if (saved_ && application_)
            application_->SelectAnalyzerTarget(name_);
        return;
    }
    if (application_)
        application_->ShowMessage(kMsgCloseTarget, app::kIconWarning, 2,
                                  PanelMessageText(application_, kMsgCloseTarget));
}

void TargetCurveManagerUI::CloseAfterAnswer(int close, int save) {
    if (save)
        SaveCurve();
    if (!close)
        return;
    // Must come before Hide, which would ask the same question again while the flag is set.
    confirmationPending_ = 0;
    Hide();
}

// ---- the selected band ----

void TargetCurveManagerUI::ShowBand() {
    const SectionRecord& s = edited_.sections[selected_];
    const double v[3] = {s.frequency, s.gain, s.q};
    const bool shelf = IsShelf(s.type);
    for (int p = 0; p < 3; ++p) {
        // A shelf has no Q control. Its slider and value line are hidden and not updated, and
        // OnKeyDown uses that visibility to skip Q on Tab.
        const bool shown = p != kQ || !shelf;
        sliders_[static_cast<size_t>(p)]->SetVisible(shown ? 1 : 0);
        values_[static_cast<size_t>(p)]->SetVisible(shown ? 1 : 0);
        if (!shown)
            continue;
        sliders_[static_cast<size_t>(p)]->SetValue(v[p]);
        values_[static_cast<size_t>(p)]->SetText(app::FormatNumber(kFormats[p], v[p]));
    }
    // Shelves read LP or HP; another band shows its index, so band 3 reads B3.
    type_->SetText(s.type == 0 || s.type == kEqLowShelf    ? u"LP"
                   : s.type == 1 || s.type == kEqHighShelf ? u"HP"
                                                           : app::FormatNumber("B%.0f", selected_));
}

// Works from the values stored in the section, so a setter has to store its parameter before
// calling this.
void TargetCurveManagerUI::Redesign(int band) {
    edited_.sections[band].Design();
}

// The curve counts as unsaved even when refresh is false. That form lets a caller change two
// parameters and redraw once, as MovePoint does.
void TargetCurveManagerUI::Changed(bool refresh) {
    saved_ = 0;
    if (!refresh)
        return;
    // Comes before RefreshCurves because it sets bandSeriesShown_, which decides whether the
    // selected band's own curve is drawn.
    StartRedrawTimer();
    RefreshCurves();
}

void TargetCurveManagerUI::SetFrequency(int band, double f, bool refresh) {
    // Typed text may be "nan" or "inf", which strtod accepts, and clamp would let a NaN through
    // into the filter design.
    if (band < 0 || band >= kBands || !std::isfinite(f))
        return;
    // The slider's ends are the allowed range for every way of entering a frequency, typed or
    // dragged.
    f = std::clamp(f, sliders_[kFrequency]->GetMin(), sliders_[kFrequency]->GetMax());
    edited_.sections[band].frequency = f;
    if (band == selected_) {
        sliders_[kFrequency]->SetValue(f);
        values_[kFrequency]->SetText(app::FormatNumber("%.0f", f));
    }
    Redesign(band);
    Changed(refresh);
}

void TargetCurveManagerUI::SetGain(int band, double g, bool refresh) {
    if (band < 0 || band >= kBands || !std::isfinite(g))
        return;
    // 0.1 dB steps, cut toward zero.
    const double sign = g == 0.0 ? 1.0 : (g > 0 ? 1.0 : -1.0);
    // 3.27 becomes 32.7, is cut to 32 and gives 3.2; -3.27 gives -3.2. The tiny addition, pointing
    // away from zero, keeps a product such as 28.9999999999 from falling to 28 when 29 was meant.
    g = std::trunc(10.0 * g + sign * 1e-8) / 10.0;
    g = std::clamp(g, sliders_[kGain]->GetMin(), sliders_[kGain]->GetMax());
    edited_.sections[band].gain = g;
    if (refresh && band == selected_) {
        sliders_[kGain]->SetValue(g);
        values_[kGain]->SetText(app::FormatNumber("%.1f", g));
    }
    Redesign(band);
    Changed(refresh);
}

void TargetCurveManagerUI::SetQ(int band, double q, bool refresh) {
    if (band < 0 || band >= kBands || !std::isfinite(q))
        return;
    // Wheel and Ctrl-drag steps are added to the old Q without a check of their own, so they are
    // stopped at the slider's ends here.
    q = std::clamp(q, sliders_[kQ]->GetMin(), sliders_[kQ]->GetMax());
    edited_.sections[band].q = q;
    if (band == selected_) {
        sliders_[kQ]->SetValue(q);
        values_[kQ]->SetText(app::FormatNumber("%.1f", q));
    }
    Redesign(band);
    Changed(refresh);
}

void TargetCurveManagerUI::SetParameter(Parameter p, double value) {
    if (p == kFrequency)
        SetFrequency(selected_, value);
    else if (p == kGain)
        SetGain(selected_, value);
    else if (p == kQ)
        SetQ(selected_, value);
}

// Whatever is neither frequency nor gain reads as Q, kNone included, so callers rule out kNone
// first.
double TargetCurveManagerUI::ParameterValue(Parameter p) const {
    const SectionRecord& s = edited_.sections[selected_];
    return p == kFrequency ? s.frequency : p == kGain ? s.gain : s.q;
}

// Selects from the keyboard side, so the points control has to be told. SelectPoint handles the
// other direction, where the control itself reports the choice.
void TargetCurveManagerUI::SelectBand(int band) {
    if (band < 0 || band >= kBands)
        return;
    selected_ = band;
    points_->SelectPoint(band);
    ShowBand();
}

void TargetCurveManagerUI::ResetPointGain(int point) {
    if (point < 0 || point >= kBands || !points_->IsVisible())
        return;
    SetGain(point, sliders_[kGain]->GetDefaultValue());
}

// ---- the value and name editors ----

void TargetCurveManagerUI::OpenValueEditor(Parameter p) {
    // The two marks serve different input: active_ is what Ctrl+arrow steps change, editing_ is
    // where the typed text goes.
    active_ = p;
    editing_ = p;
    const double v = ParameterValue(p);
    valueEdit_->ShowOver(1, app::FormatNumber(p == kQ ? "%.1f" : "%.0f", v).c_str(),
                         values_[static_cast<size_t>(p)], 0);
}

void TargetCurveManagerUI::OnValueTyped(const char16_t* text) {
    const Parameter p = editing_;
    // Cleared before any early return, so one opening of the editor accepts one text and a later
    // event without an open editor is ignored.
    editing_ = kNone;
    if (!text || p == kNone)
        return;
    char* end = nullptr;
    const std::string typed = Utf16ToUtf8(text);
    const double v = std::strtod(typed.c_str(), &end);
    // No number was read, so the band keeps its value. Text after a number is ignored: "120 Hz"
    // sets 120, while "abc" does nothing.
    if (end == typed.c_str())
        return;
    SetParameter(p, v);
}

void TargetCurveManagerUI::OnNameTyped(const char16_t* text) {
    if (!text || !nameEditable_)
        return;
    const std::string name = Utf16ToUtf8(text);
    // The name becomes a file name in the curve folder: one that would leave it is refused.
    if (!IsValidTargetCurveName(name)) {
        if (application_)
            application_->ShowMessage(kMsgCannotSave, app::kIconWarning, 0, InvalidCurveNameText());
        return;
    }
    // Only the name in memory changes; the file is written under it by the next SaveCurve.
    // Clearing saved_ makes Hide ask again.
    name_ = name;
    nameText_->SetText(Utf8ToUtf16(name_));
    saved_ = 0;
}

// ---- curves ----

void TargetCurveManagerUI::ResponseOf(int band, std::vector<double>& out) {
    std::vector<double> impulse(kImpulseLength, 0.0);
    // The spectrum of a filter's answer to a single unit sample is its frequency response, so this
    // one pass yields the whole curve.
    impulse[0] = 1.0;
    // RefreshCurves passes -1 for the response of the whole curve and a band's index for that band
    // alone.
    FilterThroughSections(impulse.data(), kImpulseLength, edited_, band);
    ImpulseSpectrumDb(fft_, impulse.data(), kImpulseLength, spectrum_);
    SpectrumOnGrid(spectrum_, grid_, out);
}

void TargetCurveManagerUI::RefreshCurves() {
    const int count = std::max(0, grid_.lastIndex - grid_.firstIndex);
    // Series and point styles are set up once, at the first refresh with a grid that has points.
    // An empty grid leaves built_ false, so a later refresh tries again.
    if (!built_ && count > 0) {
        built_ = true;
        chart_->RemoveAllSeries();
        const std::vector<double> zeros(static_cast<size_t>(count), 0.0);
        // The horizontal values are given only here. Later updates pass null for them and send new
        // levels, which therefore must follow the same grid.
        const double* x = grid_.logFrequencies.get() + grid_.firstIndex;
        chart_->AddSeries(kTotal, u"sel PEQ band", count, kTotalFill, kTotalLine, 1.0f, 0, 3);
        chart_->SetSeriesData(kTotal, x, zeros.data(), count);
        chart_->AddSeries(kBand, u"peq", count, kBandFill, kBandLine, 1.0f, 1, 1);
        chart_->SetSeriesData(kBand, x, zeros.data(), count);
        for (int i = 0; i < kBands; ++i) {
            // Shelf styling goes by position, first and last, and not by the section's type.
            const bool shelf = i == 0 || i == kBands - 1;
            points_->SetPointStyle(i, shelf ? 1 : 0, 0, 0);
            points_->SetPointStyle(i, shelf ? 8 : 6, 1, 0);
            points_->SetPointLabel(i, i == 0            ? u"Sh.LP"
                                      : i == kBands - 1 ? u"Sh.HP"
                                                        : app::FormatNumber("%.0f", i));
            points_->SetPointColors(i, kPointColour, 0);
            points_->ShowPoint(i, 1);
        }
        points_->SelectPoint(selected_);
    }
    ResponseOf(-1, total_);
    if (!total_.empty()) {
        chart_->ShowSeries(kTotal, 1);
        chart_->SetSeriesData(kTotal, nullptr, total_.data(), static_cast<int32_t>(total_.size()));
    }
    // The selected band's curve is drawn only for a while after a change, until the redraw timer
    // clears the flag.
    chart_->ShowSeries(kBand, bandSeriesShown_ ? 1 : 0);
    if (bandSeriesShown_) {
        ResponseOf(selected_, band_);
        if (!band_.empty())
            chart_->SetSeriesData(kBand, nullptr, band_.data(), static_cast<int32_t>(band_.size()));
    }
    chart_->Refresh(1);
    // Each point sits on the total response at its frequency.
    const panels::FrequencyRange x = panels::UsableFrequencyRange(*chart_);
    const double lmin = std::log10(x.low);
    const double lmax = std::log10(x.high);
    const int n = static_cast<int>(total_.size());
    for (int j = 0; j < kBands; ++j) {
        const SectionRecord& s = edited_.sections[j];
        // Stands in when the response is empty or the frequency is not positive, where the
        // logarithm below cannot be used.
        double level = s.gain;
        if (s.frequency > 0 && n > 0) {
            // Finds the nearest grid index on the logarithmic axis. For a range of 20 to 20000 and
            // 300 points, each step is 0.01 decade; 200 lies one decade up, so 100.5 is floored to
            // 100.
            const int k =
                static_cast<int>(std::floor((std::log10(s.frequency) - lmin) / ((lmax - lmin) / n) + 0.5));
            level = total_[static_cast<size_t>(std::clamp(k, 0, n - 1))];
        }
        // Kept so that MovePoint can tell how far a drag has moved the point from where it was
        // drawn.
        pointLevels_[static_cast<size_t>(j)] = level;
        points_->SetPoint(j, s.frequency, level);
    }
    points_->Refresh(1);
}

void TargetCurveManagerUI::StartRedrawTimer() {
    bandSeriesShown_ = true;
    Kit().StartTimer(kRedrawTimer, kRedrawMs);
}

void TargetCurveManagerUI::RedrawWithoutBand() {
    // Stopped at its first tick, so the band's curve disappears once and the timer does not keep
    // redrawing.
    Kit().StopTimer(kRedrawTimer);
    bandSeriesShown_ = false;
    RefreshCurves();
}

void TargetCurveManagerUI::SetRange(double value) {
    range_.Set(value);
    RefreshCurves();
}

// ---- buttons, questions, saving ----

void TargetCurveManagerUI::AskReset() {
    if (!application_)
        return;
    // An answer other than -1 is already on record, so the question is skipped and the handler is
    // called as for a yes. AskRevert follows the same pattern.
    if (application_->GetAskAnswer(app::kAskEqFlat) != -1)
        application_->OnAnswerEqFlat(1, 0);
    else
        application_->ShowMessage(kMsgResetQuestion, app::kIconWarning, 3,
                                  PanelMessageText(application_, kMsgResetTargetText));
}

void TargetCurveManagerUI::AskRevert() {
    if (!application_)
        return;
    if (application_->GetAskAnswer(app::kRestoreTarget) != -1)
        application_->OnAnswerRestoreTarget(1, 0);
    else
        application_->ShowMessage(kMsgRevertTarget, app::kIconWarning, 3,
                                  PanelMessageText(application_, kMsgRevertTarget));
}

void TargetCurveManagerUI::ResetBands() {
    // savedCopy_ is left alone, so Revert can still bring back the bands after a reset.
    edited_.Reset(-1, 0);
    OnShow();
}

void TargetCurveManagerUI::RevertBands() {
    edited_.CopyFrom(&savedCopy_);
    OnShow();
}

int TargetCurveManagerUI::SaveCurve() {
    // Checked again although OnNameTyped checks typed names, because name_ may also come from a
    // list entry or MakeNewCurveName.
    if (!application_ || !IsValidTargetCurveName(name_))
        return 0;
    // The writer tells of its own failure.
    if (!application_->SaveTargetCurve(application_->CurvesFolder() + "/" + name_ + ".crv", edited_))
        return 0;
    // Reached only after a successful write. A failed one leaves saved_ and savedCopy_ as they
    // were, so Revert still leads to the earlier state.
    saved_ = 1;
    savedCopy_.CopyFrom(&edited_);
    return 1;
}

// ---- pointer and keys ----

void TargetCurveManagerUI::SelectPoint(int32_t index, bool selected) {
    if (index < 0 || index >= kBands)
        return;
    // A point being deselected does not change selected_, so the sliders keep showing a real band.
    if (selected && index != selected_)
        selected_ = index;
    ShowBand();
    StartRedrawTimer();
}

void TargetCurveManagerUI::MovePoint(int32_t index, double x, double y, int32_t keys) {
    if (index < 0 || index >= kBands)
        return;
    selected_ = index;
    // With Ctrl held the point stays put and each drag event changes Q by 1: down if y is less
    // than the point's own normalised height, otherwise up.
    if (static_cast<uint32_t>(keys) & plat::mk::Control) {
        SetQ(index, edited_.sections[index].q + (y < points_->GetPointNormY(index) ? -1.0 : 1.0));
        ShowBand();
        return;
    }
    points_->SetPointFromPosition(index, x, y);
    const double f = points_->GetPointX(index);
    // A point sits on the total response, not at its band's gain, so only the distance dragged is
    // added. With the total at 5, a band gain of 3 and a drag to 7, the difference is 2 and the
    // new gain is 5.
    const double delta = points_->GetPointY(index) - pointLevels_[static_cast<size_t>(index)];
    // No redraw yet: SetGain follows at once and redraws for both changes.
    SetFrequency(index, f, false);
    SetGain(index, edited_.sections[index].gain + delta);
    ShowBand();
}

void TargetCurveManagerUI::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData,
                                   const void* data, int32_t zero) {
    if (Kit().Is(view, ids::TargetCurveManager::ValueEdit) && editing_ != kNone) {
        const int16_t delta =
            plat::GetWheelDelta(static_cast<plat::WParam>(static_cast<uint32_t>(wheelData)));
        // Only the direction of the wheel counts, not how far it turned.
        const double direction = delta > 0 ? 1.0 : -1.0;
        const char16_t* typed = nullptr;
        valueEdit_->GetText(&typed);
        // Steps from the text now in the box, even if it was not yet entered: with 100 typed for
        // the frequency, one step up gives 110. The box is then refilled from the stored value, so
        // it shows any limit that was applied.
        const double v = typed ? std::strtod(Utf16ToUtf8(typed).c_str(), nullptr) : ParameterValue(editing_);
        SetParameter(editing_, v + direction * kWheelSteps[editing_]);
        // An edit box takes its text as the plain command: the text-line form left the old
        // text shown, and the next step started from it.
        valueEdit_->SendText(app::FormatNumber(kFormats[editing_], ParameterValue(editing_)));
        return;
    }
    BoundPanel::OnWheel(view, x, y, wheelData, data, zero);
}

void TargetCurveManagerUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                                     int32_t) {
    if (Kit().OnKey(frame, focused, key))
        return;
    // GetKeyState sets the top bit while a key is held, which makes the result negative.
    const bool ctrl = plat::GetKeyState(plat::vk::Control) < 0;
    const auto vk = static_cast<uint32_t>(key);
    if (vk == plat::vk::Tab) {
        const bool gainShown = sliders_[kGain]->IsVisible() != 0;
        const bool qShown = sliders_[kQ]->IsVisible() != 0;
        // Tab cycles frequency, gain, Q and back, passing over hidden sliders. On a shelf, where Q
        // is hidden, it alternates between frequency and gain.
        active_ = active_ == kNone        ? kFrequency
                  : active_ == kFrequency ? (gainShown ? kGain
                                             : qShown  ? kQ
                                                       : kFrequency)
                  : active_ == kGain      ? (qShown ? kQ : kFrequency)
                                          : kFrequency;
        return;
    }
    // Ctrl+Left and Ctrl+Right step the active parameter by 1. Other Ctrl combinations end here,
    // so they do not move the selection or the range.
    if (ctrl) {
        if (active_ != kNone && (vk == plat::vk::Left || vk == plat::vk::Right))
            SetParameter(active_, ParameterValue(active_) + (vk == plat::vk::Right ? 1.0 : -1.0));
        return;
    }
    if (vk == plat::vk::Left || vk == plat::vk::Right) {
        const int step = vk == plat::vk::Right ? 1 : -1;
        // Passes over hidden points and stops at the first or last band without wrapping round.
        for (int b = selected_ + step; b >= 0 && b < kBands; b += step) {
            if (points_->IsPointShown(b)) {
                SelectBand(b);
                // SelectBand updates the controls but not the chart, so the curves are redrawn
                // here.
                RefreshCurves();
                break;
            }
        }
    } else if (vk == plat::vk::Up || vk == plat::vk::Down) {
        SetRange(range_.Value() + (vk == plat::vk::Up ? 1 : -1));
    } else if (vk == plat::vk::Delete) {
        ResetPointGain(points_->GetSelectedPoint());
    }
}

void TargetCurveManagerUI::OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t) {
    if (application_)
        plat::SetCursor(application_->Cursor(app::kArrowCursor));
    if (!Kit().Is(view, ids::TargetCurveManager::Points)) {
        pointHint_.Stop();
        return;
    }
    // A pointer resting on a point arms the hint once; any move off it starts over.
    const int32_t point = points_->GetPointAtCursor();
    if (pointHint_.Rests(point, x, y)) {
        // Further events at the same spot must not arm it again, or the delay would keep starting
        // over and the hint might not appear.
        if (!pointHint_.Armed())
            pointHint_.Arm();
        return;
    }
    pointHint_.Remember(point, x, y);
    pointHint_.Stop();
}

} // namespace measure

namespace app {

toolkit::InterfaceCtrl* MakeTargetCurveManager(Quenta2App* application, const PanelEntry& entry) {
    // The new panel is handed over as a bare pointer and nothing here keeps hold of it.
    return new measure::TargetCurveManagerUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
