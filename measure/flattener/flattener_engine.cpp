#include "measure/flattener/flattener_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "device/link_status.h"
#include "device/protocol/firmware_features.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/setup_model.h"
#include "model/spectrum.h"
#include "platform/window/window.h"
#include "toolkit/views/objects_wnd.h"

namespace flattener {

namespace {

// The values FlattenerPoint::type holds for the two kinds of point; the edit code below branches
// on them.
constexpr int kFirstOrder = 5, kSecondOrder = 6;
// A dragged point is held inside this range in Hz: dropping one at 30 Hz stores 50 Hz.
constexpr double kMinPointFrequency = 50.0, kMaxPointFrequency = 20000.0;
// Label "Communication Error." under the message whose box has no answer to handle.
constexpr int kCommunicationErrorMessage = 69;
constexpr int kCommunicationErrorLabel = 69;

const plat::Argb kBandFill = plat::MakeArgb(70, 220, 0, 0), kBandLine = plat::MakeArgb(130, 220, 0, 0);
const plat::Argb kGreyFill = plat::MakeArgb(120, 120, 120, 120), kBlueLine = plat::MakeArgb(255, 5, 126, 211);
const plat::Argb kDeEqFill = plat::MakeArgb(120, 248, 177, 64),
                 kDeEqLine = plat::MakeArgb(255, 255, 229, 193);
const plat::Argb kSumFill = plat::MakeArgb(120, 120, 255, 120), kSumLine = plat::MakeArgb(255, 227, 118, 9);
const plat::Argb kPhaseFill = plat::MakeArgb(120, 255, 144, 1), kPhaseLine = plat::MakeArgb(255, 255, 144, 1);
const plat::Argb kFirstLine = plat::MakeArgb(255, 5, 126, 211), kFirstFill = plat::MakeArgb(100, 5, 126, 211);
const plat::Argb kSecondLine = plat::MakeArgb(255, 137, 113, 4),
                 kSecondFill = plat::MakeArgb(100, 165, 136, 4);

std::u16string FormatInt(int value) {
    return Utf8ToUtf16(std::to_string(value));
}

// The dispatcher tells the user of every failure but these.
bool DispatcherIsSilentOn(int result) {
    return result == device::LinkNotOpen || result == device::Paused;
}

} // namespace

template <class Ctrl> Ctrl* FlattenerEngine::Take(int32_t offset) {
    if (offset != 0)
        return kit_.Add<Ctrl>(offset);
    // A role the host does not have: a controller that reaches nothing.
    auto placeholder = std::make_unique<Ctrl>(static_cast<toolkit::MainView*>(app_), 0, nullptr);
    Ctrl* made = placeholder.get();
    placeholders_.push_back(std::move(placeholder));
    return made;
}

void FlattenerEngine::ToggleRow(int role, int count, app::ControlHandler handler) {
    const int32_t first = offsets_[static_cast<size_t>(role)];
    if (first == 0)
        return;
    // The handler is copied here because the captions below may need it once more; it is moved
    // only on that last use.
    kit_.Click(first, count, handler);
    // A caption takes the click for its control, also while that is disabled.
    if (kit_.Has(first + kCaptionOffset)) {
        kit_.Captions(first, first + kCaptionOffset, count);
        kit_.Click(first + kCaptionOffset, count, std::move(handler), toolkit::kElementTextLine);
    }
}

// The record is not stored but asked for through source at each event, so the host may exchange it
// or answer null; handlers test for null before using it. The offsets array must hold kEngineIds
// entries, one per role, since that many are copied.
FlattenerEngine::FlattenerEngine(app::Quenta2App* application, app::PanelKit& kit, int wizard,
                                 const int32_t* offsets, std::function<InputEq*()> source)
    : app_(application), kit_(kit), wizard_(wizard), source_(std::move(source)), work_(kFftLength, 0.0),
      shadeOut_(kFftLength, 0.0) {
    std::copy_n(offsets, kEngineIds, offsets_.begin());
    // These calls bind the ticks to their handlers. The info and click timers are started on
    // demand, by AfterPointEdit and ClickPoint.
    kit_.Timer(kResendTimer, [this] { ResendChangedPoints(source_()); });
    kit_.Timer(kInfoTimer, [this] { HidePointInfo(); });
    kit_.Timer(kClickTimer, [this] { OpenClickedGroup(source_()); });
    using toolkit::MultiStateCtrl, toolkit::TextLineCtrl;
    viewToggle_ = Take<MultiStateCtrl>(offsets_[kViewToggle]);
    mastersToggle_ = Take<MultiStateCtrl>(offsets_[kMastersToggle]);
    bandsToggle_ = Take<MultiStateCtrl>(offsets_[kBandsToggle]);
    mastersToggle_->SetState(1);
    bandsToggle_->SetState(1);
    magnitudeLegend_ = Take<MultiStateCtrl>(offsets_[kMagnitudeLegend]);
    panelPhaseLegend_ = Take<MultiStateCtrl>(offsets_[kPanelPhaseLegend]);
    help_ = Take<TextLineCtrl>(offsets_[kHelpText]);
    restore_ = Take<MultiStateCtrl>(offsets_[kRestoreButton]);
    wizardPhaseLegend_ = Take<MultiStateCtrl>(offsets_[kWizardPhaseLegend]);
    advice_ = Take<TextLineCtrl>(offsets_[kAdviceText]);
    sumWithoutText_ = Take<TextLineCtrl>(offsets_[kSumWithoutText]);
    sumWithText_ = Take<TextLineCtrl>(offsets_[kSumWithText]);
    sumLegend_ = Take<MultiStateCtrl>(offsets_[kSumLegend]);
    for (int i = 0; i < kSumSelections; ++i)
        sumButtons_[static_cast<size_t>(i)] = Take<MultiStateCtrl>(offsets_[kSumSelection0 + i]);
    notAvailable_ = Take<TextLineCtrl>(offsets_[kNotAvailable]);
    if (app_) {
        help_->SetText(app_->MessageText(104) + u"\n\n" + app_->LabelText(118));
        if (advice_->HasElement())
            advice_->SetText(app_->MessageText(101));
        sumWithoutText_->SetText(app_->MessageText(102));
        sumWithText_->SetText(app_->MessageText(103));
        notAvailable_->SetText(app_->LabelText(169));
    }
    notAvailable_->SetVisible(0);

    // A role's group controls have consecutive offsets: a role at 40 puts group 3 at 43. An absent
    // role must stay 0 rather than become 0 + g, or Take would look for a control that belongs to
    // something else.
    auto perGroup = [&](int role, int g) {
        return offsets_[static_cast<size_t>(role)] ? offsets_[static_cast<size_t>(role)] + g : 0;
    };
    for (int g = 0; g < kGroups; ++g) {
        GroupRecord& r = groups_[static_cast<size_t>(g)];
        r.zoomSlider = Take<toolkit::SliderCtrl>(perGroup(kZoomSlider, g));
        r.top = Take<TextLineCtrl>(perGroup(kZoomTop, g));
        r.bottom = Take<TextLineCtrl>(perGroup(kZoomBottom, g));
        r.delays = Take<TextLineCtrl>(perGroup(kDelaysText, g));
        // Unlike the other roles, info and points stay null when the host lacks them, which is why
        // later code tests these two pointers before use. The sum group has no points in any host.
        if (offsets_[kPointInfo])
            r.info = Take<TextLineCtrl>(perGroup(kPointInfo, g));
        r.deEq = Take<MultiStateCtrl>(perGroup(kDeEqToggle, g));
        r.allPass = Take<MultiStateCtrl>(perGroup(kAllPassToggle, g));
        r.magnitude = Take<toolkit::ChartCtrl>(perGroup(kMagnitudeChart, g));
        r.phase = Take<toolkit::ChartCtrl>(perGroup(kPhaseChart, g));
        if (offsets_[kControlPoints] && g != kSumGroup)
            r.points = Take<toolkit::CtrlPointsCtrl>(perGroup(kControlPoints, g));
        r.indicator = Take<MultiStateCtrl>(perGroup(kViewIndicator, g));

        // A slider without a usable default would give an empty dB range, so the zoom falls back
        // to 12, a chart from -12 to 12 dB.
        r.zoom = static_cast<int>(r.zoomSlider->GetDefaultValue());
        if (r.zoom <= 0)
            r.zoom = 12;
        r.top->SetText(FormatInt(r.zoom));
        r.bottom->SetText(FormatInt(-r.zoom));
        r.magnitude->SetYRange(-r.zoom, r.zoom, 0);
        r.magnitude->SetVisible(0);
        r.phase->SetVisible(0);
        if (r.points)
            r.points->SetVisible(0);
        if (r.magnitude->GetXMin() > 0 && r.magnitude->GetXMax() > r.magnitude->GetXMin())
            r.grid.SetRange(r.magnitude->GetXMin(), r.magnitude->GetXMax());
        // Must follow SetRange, because the series take their point count and x values from the
        // grid.
        SetupGroupCharts(g, r, ToggleStates{});
    }
    BindRows();
}

// Connects each control row to its handler. Group rows are bound once for the whole row and tell
// the group by the event's index, while single controls use a count of 1. Rows of absent roles are
// skipped, so a host needs to offer only what it shows.
void FlattenerEngine::BindRows() {
    using app::ControlEvent;
    ToggleRow(kViewToggle, 1, [this](const ControlEvent&) { ToggleView(); });
    ToggleRow(kMastersToggle, 1, [this](const ControlEvent&) { ToggleCurves(true); });
    ToggleRow(kBandsToggle, 1, [this](const ControlEvent&) { ToggleCurves(false); });
    for (int i = 0; i < kSumSelections; ++i)
        ToggleRow(kSumSelection0 + i, 1, [this, i](const ControlEvent&) { SelectSum(i); });
    ToggleRow(kDeEqToggle, kGroups, [this](const ControlEvent& e) { ToggleSwitch(true, e.index); });
    ToggleRow(kAllPassToggle, kGroups, [this](const ControlEvent& e) { ToggleSwitch(false, e.index); });
    // A click on either chart of a group opens its analysis. Clicks on the control points have
    // their own binding below, because a drag also ends in a click.
    for (int role : {kMagnitudeChart, kPhaseChart})
        if (const int32_t charts = offsets_[static_cast<size_t>(role)])
            kit_.Click(
                charts, kGroups, [this](const ControlEvent& e) { OpenAnalysis(e.index); },
                toolkit::kElementChart);
    if (const int32_t restore = offsets_[kRestoreButton]; restore && kit_.Has(restore))
        kit_.Button(restore, 1, [this](const ControlEvent&) { AskRestore(); },
                    {.caption = kit_.Has(restore + kCaptionOffset) ? restore + kCaptionOffset : 0,
                     .afterPress = true});
    if (const int32_t zoom = offsets_[kZoomSlider]) {
        // The event's value is a slider position, not a dB figure; Zoom converts it.
        kit_.Value(zoom, kGroups, [this](const ControlEvent& e) { Zoom(e.index, e.value); });
        kit_.DoubleClick(
            zoom, kGroups, [this](const ControlEvent& e) { ZoomToDefault(e.index); },
            toolkit::kElementSlider);
    }
    // The points of groups 0..4: the sum group has none.
    if (const int32_t points = offsets_[kControlPoints]) {
        kit_.Click(
            points, kSumGroup, [this](const ControlEvent& e) { ClickPoints(e.index); },
            toolkit::kElementCtrlPoints);
        kit_.DoubleClick(
            points, kSumGroup,
            [this](const ControlEvent& e) { DoubleClickPoints(e.index, e.x, e.y, e.detail); },
            toolkit::kElementCtrlPoints);
        // The drag hands over the mouse keys as well, since MovePoint leaves the point where it is
        // while Ctrl is held.
        kit_.PointDrag(points, kSumGroup, [this](const ControlEvent& e) {
            MovePoint(e.index, e.detail, e.pointX, e.pointY, e.keys);
        });
        // The wheel's size is dropped and only its direction kept, so each wheel event steps the
        // phase by one degree.
        kit_.PointWheel(points, kSumGroup, [this](const ControlEvent& e) {
            WheelPoint(e.index, e.detail, e.value > 0 ? 1.0 : -1.0);
        });
        kit_.PointSelect(points, kSumGroup, [this](const ControlEvent& e) { SelectGroupPoint(e.index); });
        kit_.PointClick(points, kSumGroup, [this](const ControlEvent& e) {
            ClickPoint(source_(), e.index, e.detail, e.value != 0);
        });
    }
    // The host's keys are the engine's.
    kit_.Key([this](const ControlEvent& e) {
        if (e.value != 0)
            KeyDown(source_(), e.detail);
        else
            KeyUp(e.detail);
    });
}

FlattenerEngine::~FlattenerEngine() {
    kit_.StopTimer(kInfoTimer);
    kit_.StopTimer(kClickTimer);
}

// Without an application the answer is no, which also makes feature-dependent controls disappear
// in a host that has none.
bool FlattenerEngine::HasFeature(int feature) const {
    return app_ && app_->UnitFirmwareBuild(-1) >= app_->MinFirmwareBuild(feature, -1);
}

// The sum needs the impulse responses, which only firmware with the long block feature delivers,
// and it is not offered in the wizard.
bool FlattenerEngine::CanShowSum() const {
    return HasFeature(device::feature::kLongBlock) && !IsWizard();
}

bool FlattenerEngine::Offline() const {
    return !app_ || app_->GetSwMode() == 0;
}

// While blocked, Refresh forces the magnitude view and hides the switches, and DrawMagnitude
// leaves out the three master curves.
bool FlattenerEngine::Blocked() const {
    // The wizard's copy has no analysis-only mode of its own in this program.
    if (IsWizard() || !app_ || !app_->GetModel())
        return false;
    return app_->GetModel()->bank->passThroughFlag != 0;
}

// Gives 0 for the magnitude view and 1 for the phase view. The toggle's state is the store of this
// choice, so setting the control changes the view even before anything is redrawn.
int FlattenerEngine::View() const {
    return viewToggle_->GetState() == 1 ? 1 : 0;
}

ToggleStates FlattenerEngine::Toggles() const {
    return {mastersToggle_->GetState() == 1, bandsToggle_->GetState() == 1};
}

// Series 0 to 2 are the bands and 3 to 5 the master curves, the ids SetupGroupCharts gives them. A
// band needs both its toggle and data: with the band toggle on but no filter behind band 2, series
// 1 stays hidden.
bool FlattenerEngine::IsSeriesVisible(int id, const std::array<bool, 3>& bandPresent,
                                      const ToggleStates& toggles) const {
    if (id >= 0 && id <= 2)
        return toggles.bands && bandPresent[static_cast<size_t>(id)];
    if (id >= 3 && id <= 5)
        return toggles.masters;
    return true;
}

void FlattenerEngine::ShowButton(toolkit::MultiStateCtrl* button, bool show) {
    button->SetVisible(show ? 1 : 0);
    // A role the host lacks has a stand-in without element or caption.
    if (!button->HasElement())
        return;
    // The control's id is absolute while the kit counts from its base, so the base is taken off
    // before the caption is looked up. A caption has to be hidden along with its button or it
    // would be left standing alone.
    if (const int32_t caption = kit_.CaptionOf(button->GetId() - kit_.Base()))
        kit_.Show(caption, show ? 1 : 0);
}

// ---- charts ----

void FlattenerEngine::SetupAllCharts(const ToggleStates* toggles) {
    const ToggleStates t = toggles ? *toggles : Toggles();
    for (int g = 0; g < kGroups; ++g)
        SetupGroupCharts(g, groups_[static_cast<size_t>(g)], t);
}

// Rebuilds both charts from nothing, with zero curves as placeholders. The drawing methods later
// pass y values only and rely on the series ids and x values set here, so this has to run before
// the first draw and again if the grid changes.
void FlattenerEngine::SetupGroupCharts(int group, GroupRecord& r, const ToggleStates& toggles) {
    const int n = r.grid.Count();
    r.magnitude->RemoveAllSeries();
    r.phase->RemoveAllSeries();
    struct Series {
        const char16_t* name;
        plat::Argb fill, line;
        float width;
        int dash;
    };
    const Series magnitude[6] = {
        {u"band1", kBandFill, kBandLine, 1.0f, 0},     {u"band2", kBandFill, kBandLine, 1.0f, 20},
        {u"band3", kBandFill, kBandLine, 1.0f, 21},    {u"masterEQ", kGreyFill, kBlueLine, 2.0f, 0},
        {u"masterDEQ", kDeEqFill, kDeEqLine, 2.0f, 0}, {u"sum", kSumFill, kSumLine, 2.0f, 0},
    };
    // At least one element, so that the pointer handed to the charts is valid even for an empty
    // grid.
    std::vector<double> zeros(static_cast<size_t>(std::max(n, 1)), 0.0);
    for (int id = 0; id < 6; ++id) {
        const Series& s = magnitude[id];
        r.magnitude->AddSeries(id, s.name, n, s.fill, s.line, s.width, s.dash, 1);
        r.magnitude->SetSeriesData(id, r.grid.X(), zeros.data(), n);
        r.magnitude->ShowSeries(id, IsSeriesVisible(id, r.bandPresent, toggles) ? 1 : 0);
    }
    // In the sum group the phase chart carries two magnitude curves instead of a phase curve and
    // shades, over the full grid rather than the shorter phase range.
    if (group == kSumGroup) {
        r.phase->AddSeries(0, u"withAP", n, kSumFill, kSumLine, 2.0f, 0, 1);
        r.phase->AddSeries(1, u"withoutAP", n, kGreyFill, kBlueLine, 2.0f, 0, 1);
        for (int id = 0; id < 2; ++id) {
            r.phase->SetSeriesData(id, r.grid.X(), zeros.data(), n);
            r.phase->ShowSeries(id, 1);
        }
        return;
    }
    const int m = r.grid.PhaseCount();
    // Series 0 is the phase of the whole cascade and stays hidden until DrawPhase has real values;
    // series 1 to 4 are the shades of the single points, in point order.
    r.phase->AddSeries(0, u"phase crv", n, kPhaseFill, kPhaseLine, 2.0f, 0, 3);
    r.phase->SetSeriesData(0, r.grid.PhaseX(), zeros.data(), m);
    r.phase->ShowSeries(0, 0);
    for (int k = 0; k < kPoints; ++k) {
        r.phase->AddSeries(1 + k, u"phase", n, kGreyFill, kGreyFill, 1.0f, 0, 4);
        r.phase->SetSeriesData(1 + k, r.grid.PhaseX(), zeros.data(), m);
        r.phase->ShowSeries(1 + k, 1);
    }
}

void FlattenerEngine::ResetAllPoints() {
    for (GroupRecord& r : groups_)
        ResetGroupPoints(r);
}

// Prepares the handles for the firmware at hand but keeps the control as a whole hidden; DrawPhase
// shows it once the points have positions.
void FlattenerEngine::ResetGroupPoints(GroupRecord& r) {
    if (!r.points)
        return;
    const bool editable = HasFeature(device::feature::kAllPass);
    for (int k = 0; k < kPoints; ++k)
        r.points->ShowPoint(k, editable ? 1 : 0);
    r.points->SetVisible(0);
}

// Chooses the drawing method by view and group. The view is an argument and not read from View(),
// because RecomputeSum has to draw the sum whatever the toggle says. Null toggles mean the current
// state of the two toggle controls.
void FlattenerEngine::UpdateGroup(const InputEq& source, int group, GroupRecord& r, int phaseView,
                                  const ToggleStates* toggles) {
    if (group < 0 || group >= kGroups)
        return;
    if (!phaseView) {
        DrawMagnitude(source, group, r, toggles ? *toggles : Toggles());
        return;
    }
    // DrawMagnitude hides the phase chart in the same way, so the two charts that share a group
    // are not shown together by a draw.
    r.magnitude->SetVisible(0);
    if (group == kSumGroup)
        DrawSum(source, r);
    else
        DrawPhase(source, group, r);
}

void FlattenerEngine::DrawMagnitude(const InputEq& source, int group, GroupRecord& r,
                                    const ToggleStates& toggles) {
    r.phase->SetVisible(0);
    r.magnitude->Refresh(0);
    const bool masters = !Blocked();
    MagnitudeCurves curves;
    ComputeMagnitudeCurves(source, group, r.grid, masters, &curves);
    // Kept for ToggleCurves, which switches series on and off without computing the curves again.
    r.bandPresent = curves.bandPresent;
    const int n = r.grid.Count();
    if (!masters) {
        for (int id = 3; id <= 5; ++id)
            r.magnitude->ShowSeries(id, 0);
    } else {
        const std::vector<double>* values[3] = {&curves.masterEq, &curves.masterDeEq, &curves.sum};
        // The x argument is null because SetupGroupCharts already gave the series the grid; the
        // order of values must follow the ids: 3 is masterEq, 4 masterDeEq and 5 their product.
        for (int id = 3; id <= 5; ++id) {
            r.magnitude->ShowSeries(id, IsSeriesVisible(id, r.bandPresent, toggles) ? 1 : 0);
            r.magnitude->SetSeriesData(id, nullptr, values[id - 3]->data(), n);
        }
    }
    for (int s = 0; s < 3; ++s) {
        if (r.bandPresent[static_cast<size_t>(s)]) {
            r.magnitude->ShowSeries(s, IsSeriesVisible(s, r.bandPresent, toggles) ? 1 : 0);
            r.magnitude->SetSeriesData(s, nullptr, curves.band[static_cast<size_t>(s)].data(), n);
        } else {
            r.magnitude->ShowSeries(s, 0);
        }
    }
    r.magnitude->SetYRange(-r.zoom, r.zoom, 0);
    if (r.points)
        r.points->SetVisible(0);
    r.magnitude->Refresh(1);
    r.magnitude->SetVisible(1);
}

// Draws the shade of each point, then the phase of the whole cascade, then places the handles. The
// shades are also stored per group, since DoubleClickPoints uses them to tell which points lie
// under the mouse.
void FlattenerEngine::DrawPhase(const InputEq& source, int group, GroupRecord& r) {
    const FlattenerPoint* points = source.inputs[group].flattener1;
    const int m = r.grid.PhaseCount();
    std::array<bool, kPoints> shown{};
    for (int k = 0; k < kPoints; ++k) {
        auto& shade = r.shades[static_cast<size_t>(k)];
        // The filler of -200 lies below the 0.1 threshold in DoubleClickPoints, so a point left
        // out here cannot be hit by a double click.
        shade.assign(static_cast<size_t>(m), -200.0);
        const FlattenerPoint& p = points[k];
        // In the wizard a point whose phase is practically 0 has no effect worth showing; its
        // shade and, through shown, its handle are left out.
        if (IsWizard() && std::fabs(p.value) < 0.01) {
            r.phase->ShowSeries(1 + k, 0);
            continue;
        }
        shown[static_cast<size_t>(k)] = true;
        const bool first = p.type == kFirstOrder;
        if (app_)
            app_->PlotBandShade(r.phase, 1 + k, k, nullptr, points, 1, work_.data(), shadeOut_.data(),
                                kFftLength, r.grid.Grid(), first ? kFirstLine : kSecondLine,
                                first ? kFirstFill : kSecondFill);
        // The plot works in an FFT-sized buffer shared by all groups, so the first m values are
        // copied out before the next point overwrites them.
        std::copy_n(shadeOut_.begin(), m, shade.begin());
        if (r.points)
            r.points->SetPointColors(k, first ? kFirstLine : kSecondLine, 0);
    }
    // Maps 180 degrees to the top of the chart: with a maximum of 12, a phase of 90 degrees is
    // drawn at 6.
    const double scale = r.phase->GetYMax() / 180.0;
    r.phase->SetSeriesData(0, nullptr, r.grid.PhaseOfPoints(points, scale), m);
    r.phase->ShowSeries(0, 1);
    // Handles need both a host that has the control and firmware with all-pass points. Otherwise
    // the curve is still drawn, but nothing can be dragged.
    const bool editing = r.points && HasFeature(device::feature::kAllPass);
    r.phase->Refresh(editing ? 0 : 1);
    r.phase->SetVisible(1);
    if (!editing) {
        if (r.points)
            r.points->SetVisible(0);
        return;
    }
    for (int k = 0; k < kPoints; ++k) {
        r.points->ShowPoint(k, shown[static_cast<size_t>(k)] ? 1 : 0);
        // Handles sit on the zero line; only the frequency is taken from the point, and its phase
        // is changed by wheel or keys.
        if (shown[static_cast<size_t>(k)])
            r.points->SetPoint(k, points[k].frequency, 0.0);
    }
    r.points->SetVisible(1);
    r.points->Refresh(1);
}

// Leaves the chart's visibility alone, unlike the other draws: Refresh decides it by CanShowSum.
void FlattenerEngine::DrawSum(const InputEq& source, GroupRecord& r) {
    SumCurves curves;
    sums_.Compute(source, r.grid, &curves);
    const int n = r.grid.Count();
    if (curves.withoutAllPass) {
        r.phase->SetSeriesData(1, nullptr, curves.withoutAp.data(), n);
        r.phase->ShowSeries(1, 1);
    } else {
        r.phase->ShowSeries(1, 0);
    }
    r.phase->SetSeriesData(0, nullptr, curves.withAp.data(), n);
    r.phase->ShowSeries(0, 1);
    r.phase->Refresh(1);
}

// Redraws one group in the view now shown. It reads the record only, so an edit must be stored
// before the call.
void FlattenerEngine::Recompute(const InputEq& source, int group) {
    const ToggleStates t = Toggles();
    UpdateGroup(source, group, groups_[static_cast<size_t>(group)], View(), &t);
}

// Draws the phase view of the sum group regardless of View() and hides its magnitude chart in
// doing so. That is why SyncToggleState and ShowSumSelection test the view before calling it.
void FlattenerEngine::RecomputeSum(const InputEq& source) {
    UpdateGroup(source, kSumGroup, groups_[kSumGroup], 1, nullptr);
}

// Returns 1 when it redrew and 0 when the phase view is not shown. The sum is redrawn too, since
// it depends on the group's all-pass points.
int FlattenerEngine::RefreshGroupPhase(const InputEq& source, int group, int view,
                                       const ToggleStates& toggles) {
    if (View() != 1)
        return 0;
    UpdateGroup(source, group, groups_[static_cast<size_t>(group)], view, &toggles);
    RecomputeSum(source);
    return 1;
}

// For a switch changed outside the engine: brings the group's control in line with the record, the
// first switch for which = 0 and the all-pass switch otherwise. It neither propagates nor sends
// anything.
void FlattenerEngine::SyncToggleState(InputEq* source, int which, int group) {
    if (!source || group < 0 || group >= kGroups)
        return;
    const InputRecord& input = source->inputs[group];
    GroupRecord& r = groups_[static_cast<size_t>(group)];
    if (which == 0)
        r.deEq->SetState(input.flagA ? 1 : 0);
    else
        r.allPass->SetState(input.flagB ? 1 : 0);
    if (View() == 1)
        RecomputeSum(*source);
}

// ---- refresh ----

void FlattenerEngine::Refresh(InputEq* source) {
    if (!source)
        return;
    const bool blocked = Blocked();
    // The phase view is left when the master phase equaliser is on or the unit is blocked. This
    // has to come before view is read, as everything below follows that value.
    if ((View() == 1 && app_ && app_->IsMasterPhaseEqOn(kit_.Base())) || blocked)
        viewToggle_->SetState(0);
    const int view = View();
    notAvailable_->SetVisible(0);
    if (blocked) {
        magnitudeLegend_->SetVisible(0);
        ShowButton(mastersToggle_, false);
        ShowButton(bandsToggle_, false);
        ShowButton(viewToggle_, false);
        // The panel's legend and help come together, as do the wizard's legend and advice, so one
        // element's presence decides for both.
        if (panelPhaseLegend_->HasElement()) {
            panelPhaseLegend_->SetVisible(0);
            help_->SetVisible(0);
        }
        if (restore_->HasElement())
            ShowButton(restore_, false);
        if (advice_->HasElement()) {
            advice_->SetVisible(0);
            wizardPhaseLegend_->SetVisible(0);
        }
        sumWithoutText_->SetVisible(0);
        sumWithText_->SetVisible(0);
        sumLegend_->SetVisible(0);
        for (auto* b : sumButtons_)
            ShowButton(b, false);
    } else {
        const bool phase = view == 1;
        magnitudeLegend_->SetVisible(phase ? 0 : 1);
        ShowButton(mastersToggle_, !phase);
        ShowButton(bandsToggle_, !phase);
        // The user can change the view only in display mode 0; SetDisplayMode fixes it in the
        // others.
        ShowButton(viewToggle_, displayMode_ == 0);
        if (panelPhaseLegend_->HasElement()) {
            panelPhaseLegend_->SetVisible(phase ? 1 : 0);
            help_->SetVisible(phase ? 1 : 0);
        }
        if (restore_->HasElement()) {
            ShowButton(restore_, phase);
            // Only a de-equalisation run leaves calculated points to go back to.
            restore_->SetEnabled(source->flattenerBypass ? 1 : 0);
        }
        if (advice_->HasElement()) {
            advice_->SetVisible(phase ? 1 : 0);
            wizardPhaseLegend_->SetVisible(phase ? 1 : 0);
        }
        sumWithoutText_->SetVisible(phase ? 1 : 0);
        sumWithText_->SetVisible(phase ? 1 : 0);
        sumLegend_->SetVisible(phase ? 1 : 0);
        for (auto* b : sumButtons_)
            ShowButton(b, phase);
        // The order matters: ShowSumSelection marks a button only if it is enabled. In the phase
        // view it also redraws the sum.
        EnableSumSelectors(*source);
        ShowSumSelection(*source);
    }
    const bool allPassBuild = HasFeature(device::feature::kAllPass);
    for (int g = 0; g < kGroups; ++g) {
        GroupRecord& r = groups_[static_cast<size_t>(g)];
        InputRecord& input = source->inputs[g];
        if (blocked) {
            ShowButton(r.deEq, false);
            ShowButton(r.allPass, false);
            r.indicator->SetState(0);
        } else {
            ShowButton(r.deEq, view == 0);
            ShowButton(r.allPass, view == 1);
            r.indicator->SetState(view);
        }
        if (input.used) {
            // With a flat correction there is nothing to switch, so the control is disabled and
            // keeps its last state while flagA stays untouched in the record.
            if (input.correctionFlat) {
                r.deEq->SetEnabled(0);
            } else {
                r.deEq->SetEnabled(1);
                r.deEq->SetState(input.flagA ? 1 : 0);
            }
            // The wizard also disables the switch for an input whose flattener is off; the panel
            // looks at the firmware alone.
            if (allPassBuild && !(IsWizard() && input.flattenerOff)) {
                r.allPass->SetEnabled(1);
                r.allPass->SetState(input.flagB ? 1 : 0);
            } else {
                r.allPass->SetEnabled(0);
            }
            r.zoomSlider->SetVisible(view == 0 ? 1 : 0);
            r.top->SetVisible(view == 0 ? 1 : 0);
            r.bottom->SetVisible(view == 0 ? 1 : 0);
            r.magnitude->SetVisible(view == 0 ? 1 : 0);
            r.phase->SetVisible(view == 1 ? 1 : 0);
            r.delays->SetVisible(view == 0 ? 1 : 0);
            // Takes the record's points as the ones already sent, so that ResendChangedPoints
            // reacts only to edits made from here on.
            std::copy_n(input.flattener1, kPoints, lastSent_[static_cast<size_t>(g)].begin());
            if (view == 0)
                r.delays->SetText(FormatDelaysText(*source, g));
            if (r.info)
                r.info->SetVisible(0);
            Recompute(*source, g);
        } else {
            for (toolkit::ObjectCtrl* c : std::initializer_list<toolkit::ObjectCtrl*>{
                     r.zoomSlider, r.top, r.bottom, r.delays, r.magnitude, r.phase})
                c->SetVisible(0);
            if (r.info)
                r.info->SetVisible(0);
            if (r.points)
                r.points->SetVisible(0);
            r.deEq->SetEnabled(0);
            r.allPass->SetEnabled(0);
        }
        // The sum chart of the phase view is in dB and so keeps the zoom controls that other
        // groups lose. This stands after both branches to override them, for an unused group 5 as
        // well; either the chart or the not-available text is shown.
        if (g == kSumGroup && view == 1) {
            r.zoomSlider->SetVisible(1);
            r.top->SetVisible(1);
            r.bottom->SetVisible(1);
            r.phase->SetVisible(CanShowSum() ? 1 : 0);
            notAvailable_->SetVisible(CanShowSum() ? 0 : 1);
        }
    }
    ReadResultsFromUnit(source);
    // The read may have replaced corrections and points, so used groups are drawn once more. The
    // sum chart's visibility is set again afterwards, and unused groups are kept hidden.
    for (int g = 0; g < kGroups; ++g) {
        GroupRecord& r = groups_[static_cast<size_t>(g)];
        if (source->inputs[g].used) {
            Recompute(*source, g);
            if (g == kSumGroup && view == 1)
                r.phase->SetVisible(CanShowSum() ? 1 : 0);
        } else {
            r.magnitude->SetVisible(0);
            if (r.points)
                r.points->SetVisible(0);
        }
    }
}

// Mode 0 leaves the choice of view to the user and starts with the magnitudes; any other mode
// hides the toggle and holds the phase view. The mode is stored before Refresh, which reads it.
void FlattenerEngine::SetDisplayMode(InputEq* source, int mode) {
    displayMode_ = mode;
    ShowButton(viewToggle_, mode == 0);
    viewToggle_->SetState(mode != 0 ? 1 : 0);
    if (source)
        Refresh(source);
}

// A selection can be chosen only if each input it averages is in use: with inputs 0, 1 and 4 used,
// the first and fourth buttons are enabled. The position in the array is the selection number that
// SelectSum hands to the sums, so the two orders must stay the same.
void FlattenerEngine::EnableSumSelectors(const InputEq& source) {
    const bool s = CanShowSum();
    auto routed = [&](std::initializer_list<int> inputs) {
        return std::all_of(inputs.begin(), inputs.end(), [&](int i) { return source.inputs[i].used != 0; });
    };
    const bool enable[kSumSelections] = {s && routed({0, 1}), s && routed({2, 3}), s && routed({0, 1, 2, 3}),
                                         s && routed({0, 1, 4}), s && routed({0, 1, 2, 3, 4})};
    for (int i = 0; i < kSumSelections; ++i)
        sumButtons_[static_cast<size_t>(i)]->SetEnabled(enable[i] ? 1 : 0);
}

// Disabled buttons keep the state they had. The selection itself is not changed, even when its
// button is disabled.
void FlattenerEngine::ShowSumSelection(const InputEq& source) {
    for (int i = 0; i < kSumSelections; ++i) {
        toolkit::MultiStateCtrl* b = sumButtons_[static_cast<size_t>(i)];
        if (b->IsEnabled())
            b->SetState(i == sums_.Selection() ? 1 : 0);
    }
    if (View() == 1)
        RecomputeSum(source);
}

// Lists the source channels feeding a group with their delays, converted from samples. Slots 0 and
// 6 with delays of 1 and 2.5 ms read "[ch 1 delay 1.00 ms] - [ch 7 delay 2.50 ms]"; a negative
// slot is empty and skipped, and a group without channels gives an empty text.
std::u16string FlattenerEngine::FormatDelaysText(const InputEq& source, int group) const {
    const int* table = nullptr;
    const int count = RoutingOf(source, &table);
    int slots[3];
    GetGroupChannels(table, count, group, slots);
    std::u16string text;
    for (int c : slots) {
        if (c < 0)
            continue;
        if (!text.empty())
            text += u" - ";
        char entry[64];
        std::snprintf(entry, sizeof entry, "[ch %d delay %.2f ms]", c + 1,
                      ConvertDelayUnit(kDelaySamples, source.delayAlignment[c], kDelayMilliseconds));
        text += Utf8ToUtf16(entry);
    }
    return text;
}

// Sets the text only; showing and hiding it is up to the callers. Any type other than second order
// is written as first order, without a Q.
void FlattenerEngine::ShowPointInfo(const InputEq& source, int group, int point,
                                    toolkit::TextLineCtrl* info) const {
    if (!info || group < 0 || group >= kSumGroup || point < 0 || point >= kPoints)
        return;
    const FlattenerPoint& p = source.inputs[group].flattener1[point];
    char text[96];
    if (p.type == kSecondOrder)
        std::snprintf(text, sizeof text, "2nd: Freq %.0fHz - Phase %.1f\u00b0 - Q %.1f", p.frequency, p.value,
                      p.q);
    else
        std::snprintf(text, sizeof text, "1st: Freq %.0fHz - Phase %.1f\u00b0", p.frequency, p.value);
    info->SetText(Utf8ToUtf16(text));
}

// ---- unit traffic ----

void FlattenerEngine::ReportFailure() {
    if (app_)
        app_->ShowMessage(kCommunicationErrorMessage, app::kIconWarning, 0,
                          app_->LabelText(kCommunicationErrorLabel));
}

// Fetches the results not yet read for each used input: curve and points under firstSent, the
// impulse response under secondSent. A flag is set only after its data arrived, so whatever failed
// is tried again at the next Refresh. Returns false if anything failed; having nothing to read or
// being offline counts as success.
bool FlattenerEngine::ReadResultsFromUnit(InputEq* source) {
    if (!source || !app_ || Offline())
        return true;
    const bool impulses = HasFeature(device::feature::kLongBlock);
    // Looks for open work first, so that a Refresh with nothing to read does not put up the busy
    // state.
    bool work = false;
    for (const InputRecord& input : source->inputs)
        work = work || (input.used && (!input.firstSent || (impulses && !input.secondSent)));
    if (!work)
        return true;
    app_->SetBusy(1, 0, 0);
    // A failure the dispatcher showed already (the link is gone) is not told twice.
    bool failed = false, shown = false;
    // Notes a failure and whether the user has already seen a message for it. Unseen are a result
    // of 0 with a bad status, kNothingSent and the codes the dispatcher is silent on; a seen one
    // ends the loop, so that one broken link does not bring a message per input.
    auto check = [&](int result, bool ok) {
        if (ok)
            return true;
        failed = true;
        shown = shown || !(result == 0 || result == app::kNothingSent || DispatcherIsSilentOn(result));
        return false;
    };
    for (int i = 0; i < kGroups && !shown; ++i) {
        InputRecord& input = source->inputs[i];
        if (!input.used)
            continue;
        if (!input.firstSent) {
            // Curve and points are read into local copies and reach the record together, after
            // both reads succeeded. A transfer that breaks off halfway leaves the record as it
            // was.
            std::vector<double> curve(input.correction, input.correction + kCurvePoints);
            int status[2] = {0, 0};
            const int curveRead =
                app::unit::ReadOn(*app_, app::unit::ReadBlock9A, i, status, wizard_, curve.data());
            // Status 0 brought the curve, 1 says there is none; anything else broke off.
            if (check(curveRead, curveRead == 0 && (status[0] == 0 || status[0] == 1))) {
                FlattenerPoint points[kPoints];
                std::copy_n(input.flattener1, kPoints, points);
                int state = 0;
                const int pointsRead =
                    app::unit::ReadOn(*app_, app::unit::ReadFlattener, i, &state, wizard_, points);
                // Units without all-pass points answer "none" without a read.
                if (check(pointsRead, pointsRead == 0 || pointsRead == app::kNothingSent)) {
                    // Status 1 says there is no curve: the old correction stays in the record but
                    // is marked flat, which disables the group's first switch.
                    if (status[0] == 0)
                        std::copy(curve.begin(), curve.end(), input.correction);
                    input.correctionFlat = status[0] == 1 ? 1 : 0;
                    std::copy_n(points, kPoints, input.flattener1);
                    input.flattenerOff = state == 1 ? 1 : 0;
                    input.firstSent = 1;
                }
            }
        }
        if (impulses && !input.secondSent && !shown) {
            // Without a long block there is nothing to fetch, and the input is marked as done so
            // that it does not count as open work again.
            if (!input.longBlockFlag) {
                input.secondSent = 1;
            } else {
                std::vector<double> block(input.longBlock, input.longBlock + kImpulseLength);
                const int read = app::unit::Read(*app_, app::unit::ReadBlock9C, block.data(), i, wizard_);
                if (check(read, read == 0)) {
                    std::copy(block.begin(), block.end(), input.longBlock);
                    input.secondSent = 1;
                }
            }
        }
    }
    app_->SetBusy(0, 0, 0);
    // Told once after the loop, however many inputs failed, and not at all if a message was shown
    // already.
    if (failed && !shown)
        ReportFailure();
    return !failed;
}

int FlattenerEngine::SendAllPassPoints(int input, const FlattenerPoint* points) {
    if (input < 0 || input >= kGroups || !points)
        return 0;
    // Recorded before the write and whatever its outcome, so the timer does not repeat a failed
    // write; the points go out again with the next change.
    std::copy_n(points, kPoints, lastSent_[static_cast<size_t>(input)].begin());
    if (!app_)
        return 0;
    FlattenerPoint copy[kPoints];
    // The caller's points are const, so the write is given a copy of its own.
    std::copy_n(points, kPoints, copy);
    int which = input;
    const int result = app::unit::WriteOn(*app_, app::unit::WriteFlattener, 0, which, 0, copy);
    // The dispatcher has already told the user of other failures. A silent one is reported here,
    // but not while offline, where a write is bound to fail.
    if (result != 0 && DispatcherIsSilentOn(result) && !Offline())
        ReportFailure();
    return result;
}

// Failures are reported by the same rule as in SendAllPassPoints. ToggleSwitch calls it after each
// change of a switch, except in the wizard.
int FlattenerEngine::SendInputConfig(const InputEq& source) {
    if (!app_)
        return 0;
    const int result = app::unit::Send(*app_, app::unit::WriteInputConfig, source.flattenerBypass);
    if (result != 0 && DispatcherIsSilentOn(result) && !Offline())
        ReportFailure();
    return result;
}

// Gives inputs not in use the switch of the used ones they follow; inputs 0 and 1 are the leaders
// and stay as they are. With input 0 on, input 1 off and the rest unused, input 2 becomes 1, input
// 3 becomes 0, and inputs 4 and 5 become 1. The member pointer lets one routine serve both flagA
// and flagB.
void FlattenerEngine::PropagateSwitch(InputEq* source, int InputRecord::*flag) {
    InputRecord* in = source->inputs;
    auto v = [&](int i) { return in[i].*flag != 0; };
    if (!in[2].used)
        in[2].*flag = v(0);
    if (!in[3].used)
        in[3].*flag = v(1);
    if (!in[4].used)
        in[4].*flag = v(0) || v(1);
    // Inputs 2 and 3 count only if they are in use: otherwise they merely repeat inputs 0 and 1,
    // which are in the expression already.
    if (!in[5].used)
        in[5].*flag = v(0) || v(1) || (in[2].used && v(2)) || (in[3].used && v(3));
}

// ---- edits ----

void FlattenerEngine::CyclePointOrder(FlattenerPoint* p) {
    if (p->type == kFirstOrder && p->value == 0.0)
        *p = {kFirstOrder, p->frequency, -90.0, 1.0};
    else if (p->type == kFirstOrder)
        *p = {kSecondOrder, p->frequency, -180.0, 5.0};
    else
        *p = {kFirstOrder, p->frequency, 0.0, 1.0};
}

// Changes the order but keeps as much of the point as possible. Going to second order leaves phase
// and Q alone; going back sets Q to 1 and limits the phase to -90, so -250 becomes -90 while -60
// stays.
void FlattenerEngine::FlipPointOrder(FlattenerPoint* p) {
    if (p->type == kFirstOrder) {
        p->type = kSecondOrder;
        return;
    }
    p->type = kFirstOrder;
    p->q = 1.0;
    p->value = std::max(p->value, -90.0);
}

// The phase stays between lowest and 0: a step of -1 from -359.5 with a lowest of -360 ends at
// -360.
void FlattenerEngine::StepPhase(FlattenerPoint* p, double step, double lowest) {
    p->value = std::clamp(p->value + step, lowest, 0.0);
}

// Left and Right change the phase by one degree, Up and Down the Q by 0.1 between 1 and 10, the
// latter for second-order points only. Returns whether the key was one of these; a value already
// at its limit still counts as changed.
bool FlattenerEngine::TunePoint(FlattenerPoint* p, int32_t key) {
    const auto vk = static_cast<uint32_t>(key);
    if (vk == plat::vk::Left || vk == plat::vk::Right) {
        StepPhase(p, vk == plat::vk::Right ? 1.0 : -1.0, p->type == kSecondOrder ? -360.0 : -180.0);
        return true;
    }
    if ((vk == plat::vk::Up || vk == plat::vk::Down) && p->type == kSecondOrder) {
        p->q = std::clamp(p->q + (vk == plat::vk::Up ? 0.1 : -0.1), 1.0, 10.0);
        return true;
    }
    return false;
}

// The common end of an edit by key or wheel: marks the setup modified, redraws the group and the
// sum, and updates the info text. Nothing is sent here; ResendChangedPoints finds the difference
// from lastSent_, so a run of quick steps need not cause a write for each.
void FlattenerEngine::AfterPointEdit(const InputEq& source, int group, int point, bool showInfo) {
    if (app_)
        app_->MarkModified();
    Recompute(source, group);
    GroupRecord& r = groups_[static_cast<size_t>(group)];
    ShowPointInfo(source, group, point, r.info);
    RecomputeSum(source);
    if (showInfo && r.info) {
        r.info->SetVisible(1);
        // The text disappears again when HidePointInfo gets the tick.
        kit_.StartTimer(kInfoTimer, kInfoMs);
    }
}

// Sets the phase to 0 and keeps frequency, order and Q. The wizard's points cannot be reset this
// way. The point is checked here because KeyDown passes the selection on unchecked.
void FlattenerEngine::ResetPointPhase(InputEq* source, int group, int point) {
    if (!source || IsWizard() || group < 0 || group >= kSumGroup ||
        !groups_[static_cast<size_t>(group)].points || point < 0 || point >= kPoints)
        return;
    source->inputs[group].flattener1[point].value = 0.0;
    AfterPointEdit(*source, group, point, false);
}

void FlattenerEngine::ApplyZoom(const InputEq& source, int group, int zoom) {
    GroupRecord& r = groups_[static_cast<size_t>(group)];
    r.zoom = zoom;
    r.magnitude->SetYRange(-zoom, zoom, 0);
    // The sum group's phase chart is in dB, so it follows the zoom; in the other groups that chart
    // has an axis for degrees, which must not change.
    if (group == kSumGroup)
        r.phase->SetYRange(-zoom, zoom, 0);
    r.zoomSlider->SetValue(zoom);
    r.top->SetText(FormatInt(zoom));
    r.bottom->SetText(FormatInt(-zoom));
    Recompute(source, group);
}

// Returns the first group with a selected point, or -1. SelectGroupPoint clears the selection in
// the other groups, which keeps this answer unambiguous. With visibleOnly, groups whose handles
// are hidden are passed over.
int FlattenerEngine::SelectedGroup(bool visibleOnly) const {
    for (int g = 0; g < kGroups; ++g) {
        toolkit::CtrlPointsCtrl* points = groups_[static_cast<size_t>(g)].points;
        if (points && (!visibleOnly || points->IsVisible()) && points->GetSelectedPoint() >= 0)
            return g;
    }
    return -1;
}

// ---- events ----

bool FlattenerEngine::TakeOpened() {
    return std::exchange(opened_, false);
}

void FlattenerEngine::ToggleView() {
    InputEq* source = source_();
    if (!source)
        return;
    // The phase view is refused while the master phase equaliser is on, and the user is told why.
    // Refresh would otherwise switch the view back without a word.
    if (app_ && app_->IsMasterPhaseEqOn(kit_.Base())) {
        app_->ShowMessage(89, app::kIconWarning, 0, app_->MessageText(89));
        return;
    }
    viewToggle_->SetState(View() == 1 ? 0 : 1);
    Refresh(source);
    if (View() == 1 && app_)
        app_->FlushEqRefresh();
}

void FlattenerEngine::ToggleCurves(bool masters) {
    InputEq* source = source_();
    if (!source)
        return;
    toolkit::MultiStateCtrl* toggle = masters ? mastersToggle_ : bandsToggle_;
    toggle->SetState(toggle->GetState() == 1 ? 0 : 1);
    const ToggleStates t = Toggles();
    for (int group = 0; group < kGroups; ++group) {
        if (!source->inputs[group].used)
            continue;
        GroupRecord& r = groups_[static_cast<size_t>(group)];
        // Master curves are series 3 to 5 and bands 0 to 2. Only visibility changes, using the
        // band presence stored by the last draw, so no spectrum is computed.
        for (int id = masters ? 3 : 0, end = id + 3; id < end; ++id)
            r.magnitude->ShowSeries(id, IsSeriesVisible(id, r.bandPresent, t) ? 1 : 0);
        r.magnitude->Refresh(1);
    }
}

void FlattenerEngine::SelectSum(int selection) {
    InputEq* source = source_();
    if (!source)
        return;
    sums_.SetSelection(selection);
    ShowSumSelection(*source);
}

void FlattenerEngine::ToggleSwitch(bool deEq, int group) {
    InputEq* source = source_();
    if (!source)
        return;
    GroupRecord& r = groups_[static_cast<size_t>(group)];
    toolkit::MultiStateCtrl* toggle = deEq ? r.deEq : r.allPass;
    // A caption passes clicks on even while its control is disabled, so the state has to be tested
    // here.
    if (!toggle->IsEnabled())
        return;
    int InputRecord::*flag = deEq ? &InputRecord::flagA : &InputRecord::flagB;
    InputRecord& input = source->inputs[group];
    input.*flag = input.*flag ? 0 : 1;
    toggle->SetState(input.*flag);
    // The unused inputs follow in the record at once, but their controls are not touched.
    PropagateSwitch(source, flag);
    // The sum with all-pass points depends on this switch alone; the other one is taken up at the
    // next redraw.
    if (!deEq)
        RecomputeSum(*source);
    if (!IsWizard())
        SendInputConfig(*source);
}

// The flag is set even without an application, and TakeOpened hands it to the host.
void FlattenerEngine::OpenAnalysis(int group) {
    InputEq* source = source_();
    if (!source)
        return;
    if (app_)
        app_->ShowInputAnalysis(group, source, this);
    opened_ = true;
}

void FlattenerEngine::ClickPoints(int group) {
    if (!source_())
        return;
    // The click that ends the drag of a point (selected as the drag began) opens nothing.
    if (std::exchange(suppressClick_, 0))
        return;
    OpenAnalysis(group);
}

void FlattenerEngine::AskRestore() {
    if (!app_)
        return;
    // An answer of -1 means the question is still to be asked, with its result handled elsewhere;
    // a stored answer runs the restore directly.
    if (app_->GetAskAnswer(app::kAskRestoreAP) == -1)
        app_->ShowMessage(105, app::kIconWarning, 3, app_->MessageText(105));
    else
        app_->OnAnswerRestoreAllPass(app::kAnswerOk, 0);
}

void FlattenerEngine::Zoom(int group, double position) {
    InputEq* source = source_();
    if (!source)
        return;
    toolkit::SliderCtrl* slider = groups_[static_cast<size_t>(group)].zoomSlider;
    // The extra 0.01 guards the truncation below: a position that converts to 11.9999 would become
    // 11, while 12.0099 gives 12. With a step of 3, 14.5 ends at 12.
    double value = slider->PositionToValue(position) + 0.01;
    const double step = slider->GetStep();
    if (step > 0.0)
        value = static_cast<int>(value / step) * step;
    // Clamped after the rounding, as rounding down to a multiple of the step can fall below the
    // minimum.
    value = std::clamp(value, slider->GetMin(), slider->GetMax());
    ApplyZoom(*source, group, static_cast<int>(value));
}

void FlattenerEngine::ZoomToDefault(int group) {
    if (InputEq* source = source_())
        ApplyZoom(*source, group,
                  static_cast<int>(groups_[static_cast<size_t>(group)].zoomSlider->GetDefaultValue()));
}

void FlattenerEngine::DoubleClickPoints(int g, int32_t x, int32_t y, int32_t point) {
    InputEq* source = source_();
    if (!source)
        return;
    // The first click of the pair has started the delay in ClickPoint; without this stop the
    // analysis would open on top of the double click.
    kit_.StopTimer(kClickTimer);
    FlattenerPoint* points = source->inputs[g].flattener1;
    GroupRecord& r = groups_[static_cast<size_t>(g)];
    // On a handle, firmware without the long block feature only resets the phase, a step that goes
    // through AfterPointEdit and returns here; with the feature the point moves on to its next
    // order.
    if (point >= 0 && point < kPoints) {
        if (!HasFeature(device::feature::kLongBlock)) {
            ResetPointPhase(source, g, point);
            return;
        }
        CyclePointOrder(&points[point]);
    } else {
        // Beside the handles the index is negative, and the click is tested against the shades. An
        // index past the last point does nothing.
        if (point >= 0 || !HasFeature(device::feature::kLongBlock))
            return;
        const plat::PointF at = r.phase->PixelToValue({static_cast<float>(x), static_cast<float>(y)});
        const double* gx = r.grid.PhaseX();
        const int m = r.grid.PhaseCount();
        // The first grid point right of the mouse, in log10 f: with grid values 2.00, 2.01 and
        // 2.02, a click at 2.013 gives index 2. A click beyond the last value gives m, and the
        // loop does not run.
        const int i = static_cast<int>(std::upper_bound(gx, gx + m, static_cast<double>(at.x)) - gx);
        bool changed = false;
        for (int k = 0; k < kPoints && i < m; ++k) {
            const auto& shade = r.shades[static_cast<size_t>(k)];
            if (static_cast<int>(shade.size()) > i && shade[static_cast<size_t>(i)] > 0.1) {
                // Overlapping shades are all flipped, not just the topmost one. If none is hit,
                // the method returns without marking or sending anything.
                FlipPointOrder(&points[k]);
                changed = true;
            }
        }
        if (!changed)
            return;
    }
    if (app_)
        app_->MarkModified();
    Recompute(*source, g);
    RecomputeSum(*source);
    // Sent at once, because ResendChangedPoints compares frequency, phase and Q but not the order.
    SendAllPassPoints(g, points);
}

void FlattenerEngine::MovePoint(int g, int32_t point, double x, double y, int32_t keys) {
    InputEq* source = source_();
    if (!source || point < 0 || point >= kPoints)
        return;
    GroupRecord& r = groups_[static_cast<size_t>(g)];
    const bool ctrl = (static_cast<uint32_t>(keys) & plat::mk::Control) != 0;
    // With Ctrl held the handle is not moved, and the redraw at the end puts it back on the stored
    // frequency.
    if (!ctrl)
        r.points->SetPointFromPosition(point, x, y);
    // The position is read back from the control after the move, so the stored frequency includes
    // whatever limits the control applied itself.
    const double f = std::clamp(r.points->GetPointX(point), kMinPointFrequency, kMaxPointFrequency);
    if (!ctrl && View() == 1) {
        // The wizard's record is not changed by a drag: Recompute below draws the handle from the
        // old frequency again.
        if (!IsWizard())
            source->inputs[g].flattener1[point].frequency = f;
        if (r.info)
            ShowPointInfo(*source, g, point, r.info);
        RecomputeSum(*source);
    }
    if (app_)
        app_->MarkModified();
    Recompute(*source, g);
}

// Marks the click that will follow the drag, for ClickPoints to swallow, and clears the selection
// in the other groups so that the keys act on one point.
void FlattenerEngine::SelectGroupPoint(int selected) {
    suppressClick_ = 1;
    for (int g = 0; g < kSumGroup; ++g)
        if (g != selected && groups_[static_cast<size_t>(g)].points)
            groups_[static_cast<size_t>(g)].points->SelectPoint(-1);
}

void FlattenerEngine::ClickPoint(InputEq* source, int g, int32_t point, int32_t pressed) {
    if (!source)
        return;
    if (point < 0) {
        // A press beside the points opens the analysis only after a delay, which gives
        // DoubleClickPoints the time to cancel it. The group is remembered because the timer's
        // tick carries none.
        if (pressed && app_ && app_->GetHwnd()) {
            clickGroup_ = g;
            kit_.StartTimer(kClickTimer, kClickMs);
        }
        return;
    }
    GroupRecord& r = groups_[static_cast<size_t>(g)];
    if (!r.info)
        return;
    // The text is shown as long as the button is down on the point and hidden on release, without
    // the info timer.
    if (pressed)
        ShowPointInfo(*source, g, point, r.info);
    r.info->SetVisible(pressed ? 1 : 0);
}

void FlattenerEngine::WheelPoint(int g, int32_t point, double direction) {
    InputEq* source = source_();
    if (!source || IsWizard() || point < 0 || point >= kPoints)
        return;
    FlattenerPoint& p = source->inputs[g].flattener1[point];
    // One degree per step, down to -360 for a second-order point and -180 for a first-order one.
    StepPhase(&p, direction, p.type == kSecondOrder ? -360.0 : -180.0);
    AfterPointEdit(*source, g, point, true);
}

// With Ctrl held, the arrows tune the selected point; without it, Delete resets its phase and Left
// and Right move the selection within the group. Selection stops at the first and last point and
// does not wrap.
void FlattenerEngine::KeyDown(InputEq* source, int32_t key) {
    if (!source)
        return;
    // GetKeyState returns a negative value while the key is down.
    if (plat::GetKeyState(plat::vk::Control) < 0) {
        ctrlHeld_ = 1;
        if (IsWizard())
            return;
        const int g = SelectedGroup(true);
        if (g < 0)
            return;
        const int point = groups_[static_cast<size_t>(g)].points->GetSelectedPoint();
        if (point >= kPoints)
            return;
        if (!TunePoint(&source->inputs[g].flattener1[point], key))
            return;
        AfterPointEdit(*source, g, point, true);
        return;
    }
    const int g = SelectedGroup(false);
    if (g < 0)
        return;
    toolkit::CtrlPointsCtrl* points = groups_[static_cast<size_t>(g)].points;
    const int selected = points->GetSelectedPoint();
    if (static_cast<uint32_t>(key) == plat::vk::Delete)
        ResetPointPhase(source, g, selected);
    else if (static_cast<uint32_t>(key) == plat::vk::Right)
        points->SelectPoint(std::min(selected + 1, kPoints - 1));
    else if (static_cast<uint32_t>(key) == plat::vk::Left)
        points->SelectPoint(std::max(selected - 1, 0));
}

void FlattenerEngine::KeyUp(int32_t key) {
    if (static_cast<uint32_t>(key) == plat::vk::Control)
        ctrlHeld_ = 0;
}

// Run by the resend timer: compares the points of each used input with the last ones sent and
// writes those that differ. SendAllPassPoints then updates lastSent_, so a changed point is
// written once. The wizard's edits are not sent from here.
void FlattenerEngine::ResendChangedPoints(InputEq* source) {
    if (!source || IsWizard())
        return;
    for (int i = 0; i < kGroups; ++i) {
        if (!source->inputs[i].used)
            continue;
        const FlattenerPoint* now = source->inputs[i].flattener1;
        const auto& sent = lastSent_[static_cast<size_t>(i)];
        bool changed = false;
        for (int k = 0; k < kPoints; ++k)
            changed = changed || now[k].frequency != sent[static_cast<size_t>(k)].frequency ||
                      now[k].value != sent[static_cast<size_t>(k)].value ||
                      now[k].q != sent[static_cast<size_t>(k)].q;
        if (changed)
            SendAllPassPoints(i, now);
    }
}

void FlattenerEngine::HidePointInfo() {
    // The input analysis panel runs a timer of the same id: its ticks are not the engine's.
    if (!kit_.TimerRunning(kInfoTimer))
        return;
    // The tick repeats until stopped, so the text's one-time disappearance needs the stop.
    kit_.StopTimer(kInfoTimer);
    for (GroupRecord& r : groups_)
        if (r.info)
            r.info->SetVisible(0);
}

void FlattenerEngine::OpenClickedGroup(InputEq* source) {
    // DoubleClickPoints may have stopped the timer while a tick was already on its way; such a
    // tick must not open anything.
    if (!kit_.TimerRunning(kClickTimer))
        return;
    kit_.StopTimer(kClickTimer);
    // The record the click came with: the wizard page's engine shows the wizard's copy, as
    // its direct clicks do.
    InputEq* shown = source                     ? source
                     : app_ && app_->GetModel() ? app_->GetModel()->sources[0].get()
                                                : nullptr;
    if (app_ && shown && clickGroup_ >= 0)
        app_->ShowInputAnalysis(clickGroup_, shown, this);
}

} // namespace flattener
