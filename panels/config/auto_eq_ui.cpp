/*
 * Draws one of three measured responses together with a five-band correction and their sum, and
 * lets the user edit the bands. Band edits change the PeqCurve of the current memory and end in
 * Edited, which marks the change and redraws; the timer then runs SendIfChanged, which compares
 * the bands with editCopy_ and writes the curve to the unit when they differ. UpdateCurves turns
 * the time response into dB per FFT bin, and MapOntoGrid moves those values onto the logarithmic
 * grid of the chart. selected_ indexes the model's curves, editCopy_ and unsent_ alike, so a
 * change of it must be followed by CopyBands.
 */
#include "panels/config/auto_eq_ui.h"

#include <algorithm>
#include <cmath>

#include "app/menus.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "model/peq_curve.h"
#include "panels/config/pointer_hint.h"
#include "panels/config/typed_values.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace panels {

namespace {

constexpr int kLabelHint = 67;
constexpr int32_t kMenuCurves = 146;
constexpr int kCentrePosition = 4;
constexpr double kRate = 96000.0;
// A real transform of 1024 samples yields 513 bins, from 0 Hz up to half the rate. At 96000 Hz
// they lie 93.75 Hz apart.
constexpr int kBins = AutoEqUI::kResponseLength / 2 + 1;

struct CurveEntry {
    const char16_t* name;
    uint32_t command;
};
// The index here is the curve index used for selected_ and for the model's arrays, while the
// commands run in another order: 0x8901 means index 2, not 1. Commands must therefore be looked up
// in this table, not turned into an index by subtraction.
constexpr CurveEntry kCurves[3] = {{u"Left", 0x8900}, {u"Center", 0x8902}, {u"Right", 0x8901}};

enum Series : int32_t { kUser = 0, kMeasured = 1, kSum = 2 };

// Each component must lie in 0 to 255, since nothing is masked and a larger one would spill into
// its neighbour. Argb(120, 248, 177, 64) gives 0x78F8B140.
plat::Argb Argb(int a, int r, int g, int b) {
    return static_cast<plat::Argb>(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                                   static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
}

} // namespace

AutoEqUI::AutoEqUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId),
      points_(Kit().Add<toolkit::CtrlPointsCtrl>(ids::AutoEq::Points)),
      chart_(Kit().Add<toolkit::ChartCtrl>(ids::AutoEq::Chart)),
      curveName_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoEq::CurveName)),
      hint_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoEq::Hint)),
      pointHint_(Kit(), hint_, kHintTimer, kHintDelayMs),
      range_(chart_, points_, Kit().Add<toolkit::SliderCtrl>(ids::AutoEq::Range),
             Kit().Add<toolkit::TextLineCtrl>(ids::AutoEq::RangeTop),
             Kit().Add<toolkit::TextLineCtrl>(ids::AutoEq::RangeBottom)),
      fft_(dsp::RealFft::OrderOfLength(kResponseLength)), time_(kResponseLength), spectrum_(kBins),
      gridX_(kGridPoints), measured_(kGridPoints), sum_(kGridPoints) {
    // A button event anywhere on the panel ends the point selection first.
    Kit().EveryButton([this](const app::ControlEvent&) { ClearSelection(); });
    // The event carries a slider position; range_ turns it into the level that SetRange expects.
    Kit().Value(ids::AutoEq::Range, 1,
                [this](const app::ControlEvent& e) { SetRange(range_.ValueAt(e.value)); });
    Kit().Button(ids::AutoEq::CurveButton, 1, [this](const app::ControlEvent&) { ShowCurveMenu(); });
    Kit().Button(ids::AutoEq::Reset, 1,
                 [this](const app::ControlEvent&) {
                     // The curve is looked up at the click, so the reset hits the memory and curve
                     // current at that moment. The unit gets it from the next timer tick.
                     if (PeqCurve* curve = Curve()) {
                         curve->ResetBands();
                         Edited();
                     }
                 },
                 {.caption = ids::AutoEq::ResetCaption});
    Kit().Command(kMenuFirst, 0x100,
                  [this](const app::ControlEvent& e) { SelectCurve(static_cast<uint32_t>(e.id)); });
    Kit().Timer(kSendTimer, [this] { SendIfChanged(); });
    Kit().Timer(kHintTimer, [this] { pointHint_.Show(GetWindowHandle()); });

    hint_->SetVisible(0);
    if (application_)
        hint_->SetText(application_->LabelText(kLabelHint));
    // The grid: evenly spaced in log10 f over the chart's x range.
    const FrequencyRange x = UsableFrequencyRange(*chart_);
    const double low = std::log10(x.low);
    const double high = std::log10(x.high);
    // Dividing by kGridPoints - 1 puts the first point on low and the last, i = 399, on high. The
    // product is a double before the division, so no integer rounding occurs.
    for (int i = 0; i < kGridPoints; ++i)
        gridX_[static_cast<size_t>(i)] = low + (high - low) * i / (kGridPoints - 1);
    SetVisible(0);
}

AutoEqUI::~AutoEqUI() = default;

// Returns null without an application, model or bank, for a memory number out of range, and for an
// empty slot. The bank keeps ownership, and the pointer is looked up again on each call so that a
// change of memory takes effect at once.
MemoryPreset* AutoEqUI::Memory() const {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    const int m = application_ ? application_->GetCurrentMemory() : 0;
    if (!model || !model->bank || m < 0 || m >= MemoryBank::kMemories)
        return nullptr;
    return model->bank->memories[m].get();
}

PeqCurve* AutoEqUI::Curve() const {
    MemoryPreset* memory = Memory();
    return memory ? memory->bandCurves[selected_].get() : nullptr;
}

// Takes the current bands as the state the unit is assumed to hold. A curve marked unsent keeps
// its old copy: overwriting it would make the bands look equal in SendIfChanged, and the failed
// send would never be repeated.
void AutoEqUI::CopyBands() {
    if (unsent_[selected_])
        return;
    // The gain is read with the same second argument, 1, as in SendIfChanged. The two must agree,
    // because the comparison there is exact.
    if (const PeqCurve* curve = Curve())
        for (int i = 0; i < kBands; ++i)
            editCopy_[selected_][i] = {curve->GetBandFrequency(i), curve->GetBandGain(i, 1),
                                       curve->GetBandQ(i)};
}

// The copy is taken before the timer starts, so the first tick finds a difference only if a band
// was edited or an earlier send is still due. The caller's last two arguments are ignored; the
// base always gets null and 1.
void AutoEqUI::Show(float x, float y, void*, int32_t) {
    SetupChart();
    for (int i = 0; i < kBands; ++i)
        points_->ShowPoint(i, 1);
    CopyBands();
    GenericChildUI::Show(x, y, nullptr, 1);
    Kit().StartTimer(kSendTimer, kSendPeriodMs);
}

void AutoEqUI::Hide() {
    GenericChildUI::Hide();
    Kit().StopTimer(kSendTimer);
}

void AutoEqUI::OnShow() {
    curveName_->SetText(kCurves[selected_].name);
    Refresh();
}

void AutoEqUI::Refresh() {
    UpdateCurves();
    UpdatePoints();
}

// Builds the series from scratch and hands over their x values; UpdateCurves later supplies y
// alone. The user series has the curve's own grid, while the other two share gridX_.
void AutoEqUI::SetupChart() {
    chart_->RemoveAllSeries();
    if (const PeqCurve* curve = Curve()) {
        chart_->AddSeries(kUser, u"user", curve->GetGridPointCount(), Argb(120, 248, 177, 64),
                          Argb(255, 255, 229, 193), 1, 0, 3);
        chart_->SetSeriesData(kUser, curve->GetGridFrequencies(), curve->GetGridResponse(),
                              curve->GetGridPointCount());
        chart_->ShowSeries(kUser, 1);
    }
    chart_->AddSeries(kMeasured, u"autoeq", kGridPoints, Argb(120, 120, 255, 120), Argb(200, 227, 118, 9), 2,
                      0, 1);
    // The vectors are sized once in the constructor and afterwards written in place, so these
    // addresses stay valid for the panel's lifetime.
    chart_->SetSeriesData(kMeasured, gridX_.data(), measured_.data(), kGridPoints);
    chart_->ShowSeries(kMeasured, 1);
    chart_->AddSeries(kSum, u"sum", kGridPoints, Argb(120, 120, 120, 120), Argb(255, 5, 126, 211), 2, 0, 1);
    chart_->SetSeriesData(kSum, gridX_.data(), sum_.data(), kGridPoints);
    chart_->ShowSeries(kSum, 1);
}

// Interpolates linearly between the two nearest bins. For 1000 Hz, b is 1024 * 1000 / 96000 =
// 10.67, so the result is values[10] plus 0.67 of the step to values[11].
void AutoEqUI::MapOntoGrid(const double* values, std::vector<double>& out) const {
    for (int i = 0; i < kGridPoints; ++i) {
        const double b = kResponseLength * std::pow(10.0, gridX_[static_cast<size_t>(i)]) / kRate;
        // Points at or past the last bin take its value.
        const int k = std::clamp(static_cast<int>(std::floor(b)), 0, kBins - 1);
        const int next = std::min(k + 1, kBins - 1);
        // At the top end k and next are both 512, so their difference is 0 and t no longer
        // matters.
        const double t = std::clamp(b - k, 0.0, 1.0);
        out[static_cast<size_t>(i)] = values[k] + t * (values[next] - values[k]);
    }
}

// Needs both the memory and the curve, and otherwise leaves the chart as it was. The measured
// spectrum has to be complete before the sum, which starts from a copy of it.
void AutoEqUI::UpdateCurves() {
    MemoryPreset* memory = Memory();
    PeqCurve* curve = Curve();
    if (!memory || !curve)
        return;
    const int m = application_->GetCurrentMemory();
    if (!memory->blockSent[selected_]) {
        // The unit measured it; read once, and again at the next refresh when the read failed.
        SetVisible(1);
        application_->SetBusy(1, 0, 0);
        int which = selected_;
        // Only a result of 0 sets the flag, after which later refreshes use the stored block
        // without asking the unit. The busy state is cleared on either outcome.
        if (app::unit::ReadOn(*application_, app::unit::ReadResponse, m, &which, 0,
                              memory->responseBlocks[selected_]) == 0)
            memory->blockSent[selected_] = 1;
        application_->SetBusy(0, 0, 0);
    }
    // The transform below overwrites its input, so it works on a copy and the block in the model
    // stays a time response.
    std::copy(memory->responseBlocks[selected_], memory->responseBlocks[selected_] + kResponseLength,
              time_.begin());
    fft_.Forward(time_.data(), time_.data());
    // Packed: R0, R1, I1, ..., R(n/2).
    spectrum_[0] = 20.0 * std::log10(std::fabs(time_[0]) + 1e-18);
    // Bin k has its real part at 2k - 1 and its imaginary part at 2k: bin 1 uses entries 1 and 2,
    // bin 511 uses 1021 and 1022. The first and last bins are purely real and are handled apart.
    // Adding 1e-18 keeps the logarithm finite, so silence reads -360 dB.
    for (int k = 1; k < kBins - 1; ++k)
        spectrum_[static_cast<size_t>(k)] =
            20.0 * std::log10(std::hypot(time_[2 * k - 1], time_[2 * k]) + 1e-18);
    spectrum_[kBins - 1] = 20.0 * std::log10(std::fabs(time_[kResponseLength - 1]) + 1e-18);
    MapOntoGrid(spectrum_.data(), measured_);
    chart_->ShowSeries(kMeasured, 1);
    chart_->SetSeriesData(kMeasured, nullptr, measured_.data(), kGridPoints);

    chart_->ShowSeries(kUser, 1);
    chart_->SetSeriesData(kUser, nullptr, curve->GetGridResponse(), curve->GetGridPointCount());

    const double* linear = curve->GetLinearResponse();
    // Adding dB values multiplies the magnitudes, which is the effect of the correction on the
    // measured response. The addition is made per bin, before the mapping, and the guard keeps
    // linear from being read at index 512; that last bin stays uncorrected.
    std::vector<double> sum(spectrum_);
    for (int k = 0; k < kBins; ++k)
        sum[static_cast<size_t>(k)] += k < kResponseLength / 2 ? linear[k] : 0.0;
    MapOntoGrid(sum.data(), sum_);
    chart_->ShowSeries(kSum, 1);
    chart_->SetSeriesData(kSum, nullptr, sum_.data(), kGridPoints);
    chart_->Refresh(1);
}

void AutoEqUI::UpdatePoints() {
    const PeqCurve* curve = Curve();
    if (!curve)
        return;
    for (int i = 0; i < kBands; ++i)
        points_->SetPoint(i, curve->GetBandFrequency(i), curve->GetBandGain(i, 0));
    points_->Refresh(1);
}

// Comparing on a tick instead of sending from each edit merges a whole drag into at most one write
// per period. The write carries the complete curve, not the band that changed.
void AutoEqUI::SendIfChanged() {
    PeqCurve* curve = Curve();
    if (!curve || !application_)
        return;
    std::array<Band, kBands> now{};
    for (int i = 0; i < kBands; ++i)
        now[i] = {curve->GetBandFrequency(i), curve->GetBandGain(i, 1), curve->GetBandQ(i)};
    if (now == editCopy_[selected_])
        return;
    int which = selected_;
    // The copy follows only what the unit took: a send that failed (the dispatcher reports it)
    // or was not made is tried again at the next tick, also after the panel was shown again.
    if (app::unit::WriteOn(*application_, app::unit::WriteAutoEqCurve, application_->GetCurrentMemory(),
                           which, 0, curve) == 0) {
        editCopy_[selected_] = now;
        unsent_[selected_] = false;
    } else {
        // This flag makes CopyBands leave the old copy alone, so the difference survives hiding
        // the panel or switching curves.
        unsent_[selected_] = true;
    }
}

// A command that is not in the table leaves selected_ as it is. CopyBands runs after the switch
// because it works on the selected curve.
void AutoEqUI::SelectCurve(uint32_t command) {
    for (int k = 0; k < 3; ++k)
        if (kCurves[k].command == command)
            selected_ = k;
    CopyBands();
    OnShow();
}

void AutoEqUI::ShowCurveMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kMenuCurves, nullptr, &menu))
        return;
    for (int k = 0; k < 3; ++k)
        menu.SetChecked(kCurves[k].command, k == selected_);
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    // The centre entry can be chosen only when the model has a position 4 that is in use.
    const bool centre =
        model && model->positions[kCentrePosition] && model->positions[kCentrePosition]->inUse;
    menu.SetGreyed(kCurves[1].command, !centre);
    const plat::RectF r = curveName_->GetRect(1);
    // The menu opens just below the curve name, 5 units to its left. The choice comes back as a
    // command and ends in SelectCurve.
    const auto x = static_cast<int32_t>(std::ceil(r.x - 5));
    const auto y = static_cast<int32_t>(std::ceil(r.y + r.height));
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, x, y, application_ ? application_->GetHwnd() : 0);
}

void AutoEqUI::SetRange(double value) {
    range_.Set(value);
    Refresh();
}

void AutoEqUI::Edited() {
    if (application_)
        application_->MarkModified();
    Refresh();
}

// Sets the gain to 0 and passes the band's present frequency back in. The range check also absorbs
// the -1 that ClearSelection selects.
void AutoEqUI::ResetBandGain(int band) {
    PeqCurve* curve = Curve();
    if (!curve || band < 0 || band >= kBands)
        return;
    curve->SetBandFrequencyGain(band, curve->GetBandFrequency(band), 0.0, 1, 1);
    Edited();
}

void AutoEqUI::ClearSelection() {
    points_->SelectPoint(-1);
    if (application_)
        plat::SetCursor(application_->Cursor(app::kArrowCursor));
}

void AutoEqUI::OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) {
    PeqCurve* curve = Curve();
    if (!curve || !Kit().Is(view, ids::AutoEq::Points) || index < 0 || index >= kBands)
        return;
    // Just the direction counts here: a pointer at or above the handle's normalised y raises Q by
    // one step, a lower value reduces it.
    if (static_cast<uint32_t>(keys) & plat::mk::Control) {
        // The point stays; its Q follows the pointer's direction.
        curve->AdjustBandQ(index, y >= points_->GetPointNormY(index) ? 1.0 : -1.0);
        Edited();
        return;
    }
    points_->SetPointFromPosition(index, x, y);
    double f = points_->GetPointX(index);
    const double g = points_->GetPointY(index);
    // A band cannot pass its neighbours, which keeps the frequencies in ascending order. With
    // neighbours at 200 and 1000 Hz, a drag to 1500 Hz stores 1000. Edited then puts the handle
    // back on the stored value.
    if (index > 0)
        f = std::max(f, curve->GetBandFrequency(index - 1));
    if (index < kBands - 1)
        f = std::min(f, curve->GetBandFrequency(index + 1));
    curve->SetBandFrequencyGain(index, f, g, 0, 1);
    Edited();
}

void AutoEqUI::OnWheel(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t wheelData, const void* data,
                       int32_t) {
    PeqCurve* curve = Curve();
    if (!curve || !data || !Kit().Is(view, ids::AutoEq::Points))
        return;
    const int band = *static_cast<const int*>(data);
    if (band < 0 || band >= kBands)
        return;
    // The sign of the delta alone is used, so a fast turn reported as one event still moves Q by
    // one step.
    const int16_t delta = plat::GetWheelDelta(static_cast<plat::WParam>(static_cast<uint32_t>(wheelData)));
    curve->AdjustBandQ(band, delta > 0 ? 1.0 : -1.0);
    Edited();
}

void AutoEqUI::OnDoubleClick(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t value) {
    if (Kit().Is(view, ids::AutoEq::Points))
        ResetBandGain(value);
    else if (Kit().Is(view, ids::AutoEq::Range))
        SetRange(range_.Default());
}

// Escape ends the selection and is not passed to the base class. Delete with no band selected is
// stopped by the check in ResetBandGain.
void AutoEqUI::OnKeyDown(toolkit::ObjectsWnd*, toolkit::ObjectsWnd*, int32_t key, int32_t) {
    if (static_cast<uint32_t>(key) == plat::vk::Escape)
        ClearSelection();
    else if (static_cast<uint32_t>(key) == plat::vk::Delete)
        ResetBandGain(points_->GetSelectedPoint());
}

void AutoEqUI::OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t) {
    if (application_)
        plat::SetCursor(application_->Cursor(app::kArrowCursor));
    if (Kit().Is(view, ids::AutoEq::Points) && !pointHint_.Armed()) {
        const int point = points_->GetPointAtCursor();
        // Rests must be asked before Remember, which replaces the earlier point and position it
        // compares with. Once the hint is armed, the next hover event goes to Stop instead.
        const bool resting = pointHint_.Rests(point, x, y);
        pointHint_.Remember(point, x, y);
        if (resting)
            pointHint_.Arm();
        return;
    }
    pointHint_.Stop();
}

void AutoEqUI::OnOtherPanelEvent() {
    if (IsVisible())
        ClearSelection();
}

} // namespace panels

namespace app {

// The panel starts hidden, and no pointer to it is kept here.
toolkit::InterfaceCtrl* MakeAutoEq(Quenta2App* app, const PanelEntry& entry) {
    return new panels::AutoEqUI(app, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
