/*
 * Shows the curves of one input group and turns clicks, drags, wheel turns and keys into changes
 * of that group's points and switches. Show takes the group, source and engine from a request;
 * until it has accepted one, Ready is false and the editing handlers do nothing. After a point
 * edit, Update redraws this panel's record and RefreshGroupPhase is called on the engine that
 * opened it. OnShow arranges the controls for the current view and group, and runs again when the
 * view is switched. Source and engine are borrowed pointers, so both must stay alive while the
 * panel can still receive input.
 */
#include "measure/flattener/input_analysis_ui.h"
#include "measure/flattener/flattener_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "model/setup/input_eq.h"
#include "model/spectrum.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace flattener {

namespace {

// The format must take exactly one double. Text beyond 47 characters is cut by snprintf; "%.2f"
// with 3.14159 gives "3.14".
std::u16string Text(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return Utf8ToUtf16(text);
}

} // namespace

InputAnalysisSingleUI::InputAnalysisSingleUI(app::Quenta2App* application, int32_t panelId, int32_t closeId,
                                             int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId) {
    using toolkit::MultiStateCtrl, toolkit::TextLineCtrl;
    auto& k = Kit();
    viewToggle_ = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::ViewToggle);
    // The record collects this panel's own controls in the form the engine works on, so the engine
    // can draw here through UpdateGroup without knowing the panel.
    record_.top = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::ZoomTop);
    record_.bottom = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::ZoomBottom);
    record_.zoomSlider = k.Add<toolkit::SliderCtrl>(ids::InputAnalysisSingle::Zoom);
    record_.magnitude = k.Add<toolkit::ChartCtrl>(ids::InputAnalysisSingle::MagnitudeChart);
    record_.deEq = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::DeEq);
    record_.allPass = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::AllPass);
    record_.indicator = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::ViewIndicator);
    record_.phase = k.Add<toolkit::ChartCtrl>(ids::InputAnalysisSingle::PhaseChart);
    record_.points = k.Add<toolkit::CtrlPointsCtrl>(ids::InputAnalysisSingle::Points);
    record_.info = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::PointInfo);
    // The delays of the channels go to the rows below; the record has no delays text.
    record_.delays = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::GroupName);
    groupPicture_ = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::GroupPicture);
    groupName_ = record_.delays;
    magnitudeOnly_ = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::MagnitudeLegend);
    for (int r = 0; r < 3; ++r) {
        rowMarkers_[static_cast<size_t>(r)] = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::RowMarker0 + r);
        rowNumbers_[static_cast<size_t>(r)] = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::RowNumber0 + r);
        rowDelays_[static_cast<size_t>(r)] = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::RowDelay0 + r);
    }
    singleMarker_ = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::SingleMarker);
    singleNumber_ = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::SingleNumber);
    singleDelay_ = k.Add<TextLineCtrl>(ids::InputAnalysisSingle::SingleDelay);
    mastersToggle_ = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::MastersToggle);
    bandsToggle_ = k.Add<MultiStateCtrl>(ids::InputAnalysisSingle::BandsToggle);
    using app::ControlEvent;
    // The switches share one handler in pairs: true picks De-EQ here and the master curves below,
    // false the other one of the pair.
    k.Click(ids::InputAnalysisSingle::DeEq, 1, [this](const ControlEvent&) { ToggleSwitch(true); },
            {.caption = ids::InputAnalysisSingle::DeEqCaption});
    k.Click(ids::InputAnalysisSingle::AllPass, 1, [this](const ControlEvent&) { ToggleSwitch(false); },
            {.caption = ids::InputAnalysisSingle::AllPassCaption});
    k.Click(ids::InputAnalysisSingle::ViewToggle, 1, [this](const ControlEvent&) { ToggleView(); },
            {.caption = ids::InputAnalysisSingle::ViewToggleCaption});
    k.Click(ids::InputAnalysisSingle::MastersToggle, 1, [this](const ControlEvent&) { ToggleCurves(true); },
            {.caption = ids::InputAnalysisSingle::MastersToggleCaption});
    k.Click(ids::InputAnalysisSingle::BandsToggle, 1, [this](const ControlEvent&) { ToggleCurves(false); },
            {.caption = ids::InputAnalysisSingle::BandsToggleCaption});
    k.Value(ids::InputAnalysisSingle::Zoom, 1, [this](const ControlEvent& e) { Zoom(e.value); });
    k.DoubleClick(
        ids::InputAnalysisSingle::Zoom, 1,
        [this](const ControlEvent&) {
            // The default goes straight to SetZoom, without the conversion and step rounding that
            // Zoom applies to a slider position.
            if (Ready())
                SetZoom(static_cast<int>(record_.zoomSlider->GetDefaultValue()));
        },
        toolkit::kElementSlider);
    k.DoubleClick(
        ids::InputAnalysisSingle::Points, 1,
        [this](const ControlEvent& e) { DoubleClickPoints(e.x, e.y, e.detail); },
        toolkit::kElementCtrlPoints);
    k.PointDrag(ids::InputAnalysisSingle::Points, 1,
                [this](const ControlEvent& e) { MovePoint(e.detail, e.pointX, e.pointY, e.keys); });
    // Just the sign of the wheel value counts: above 0 is a step of 1, anything else a step of -1.
    k.PointWheel(ids::InputAnalysisSingle::Points, 1,
                 [this](const ControlEvent& e) { WheelPoint(e.detail, e.value > 0 ? 1.0 : -1.0); });
    k.PointClick(ids::InputAnalysisSingle::Points, 1,
                 [this](const ControlEvent& e) { ShowInfo(e.detail, e.value != 0); });

    record_.zoom = static_cast<int>(record_.zoomSlider->GetDefaultValue());
    // A slider without a positive default would give an empty or inverted chart range, so 12 is
    // used and the axis runs from -12 to 12.
    if (record_.zoom <= 0)
        record_.zoom = 12;
    record_.top->SetText(Utf8ToUtf16(std::to_string(record_.zoom)));
    record_.bottom->SetText(Utf8ToUtf16(std::to_string(-record_.zoom)));
    record_.magnitude->SetYRange(-record_.zoom, record_.zoom, 0);
    record_.magnitude->SetVisible(0);
    record_.phase->SetVisible(0);
    record_.points->SetVisible(0);
    record_.info->SetVisible(0);
    // Both curve sets start switched on; Show replaces these states with the engine's when it
    // opens the panel.
    mastersToggle_->SetState(1);
    bandsToggle_->SetState(1);
    Kit().Timer(kInfoTimer, [this] { HideInfo(); });
    SetVisible(0);
}

InputAnalysisSingleUI::~InputAnalysisSingleUI() = default;

// The controls themselves hold the state, so a handler has to set the control before it asks for
// the toggles.
ToggleStates InputAnalysisSingleUI::Toggles() const {
    return {mastersToggle_->GetState() == 1, bandsToggle_->GetState() == 1};
}

void InputAnalysisSingleUI::Show(float x, float y, void* extra, int32_t modal) {
    (void)modal;
    // Without a request the panel stays as it is, with its earlier group, source and engine.
    if (!extra)
        return;
    const auto* request = static_cast<const Request*>(extra);
    group_ = request->group;
    // The void pointers are cast without a check, so the request must really hold an InputEq and a
    // FlattenerEngine.
    source_ = static_cast<InputEq*>(request->source);
    engine_ = static_cast<FlattenerEngine*>(request->engine);
    // The fields are already overwritten at this point. Setting the group to -1 makes Ready false,
    // which keeps the handlers off a source or engine that does not fit.
    if (!Ready() || group_ >= kGroups) {
        group_ = -1;
        return;
    }
    // The engine's view and toggles are taken over when the panel opens. A panel that is already
    // visible and gets another group keeps the view and toggles chosen in it.
    if (!IsVisible()) {
        const ToggleStates t = engine_->Toggles();
        mastersToggle_->SetState(t.masters ? 1 : 0);
        bandsToggle_->SetState(t.bands ? 1 : 0);
        viewToggle_->SetState(engine_->View());
    }
    wizard_ = engine_->IsWizard() ? 1 : 0;
    // The grid takes over the chart's x range just when that is positive and rising; otherwise it
    // keeps the range it had.
    if (record_.magnitude->GetXMin() > 0 && record_.magnitude->GetXMax() > record_.magnitude->GetXMin())
        record_.grid.SetRange(record_.magnitude->GetXMin(), record_.magnitude->GetXMax());
    if (!wizard_)
        engine_->ResetGroupPoints(record_);
    engine_->SetupGroupCharts(group_, record_, Toggles());
    // The modal argument is not used: the panel is shown with 0 whatever the caller passes.
    GenericChildUI::Show(x, y, nullptr, 0);
    SetTopMost(1);
}

void InputAnalysisSingleUI::Hide() {
    // Stopped first, so that no tick of the info timer arrives for a hidden panel.
    Kit().StopTimer(kInfoTimer);
    GenericChildUI::Hide();
}

// Source and engine are used without a test, so callers have to make sure of Ready first.
void InputAnalysisSingleUI::Update() {
    const ToggleStates t = Toggles();
    engine_->UpdateGroup(*source_, group_, record_, View(), &t);
}

void InputAnalysisSingleUI::OnShow() {
    if (!Ready())
        return;
    const int locked = SetRedrawLock(1);
    // 0 is the magnitude view and 1 the phase view. For the sum group the controls are corrected
    // further down, so that block must stay after the general settings.
    const int p = View();
    auto show = [&](int32_t offset, bool on) { Kit().Show(offset, on ? 1 : 0); };
    magnitudeOnly_->SetVisible(p == 0 ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        Kit()
            .Add<toolkit::MultiStateCtrl>(ids::InputAnalysisSingle::MagnitudeSwatch0 + i)
            ->SetVisible(p == 0 ? 1 : 0);
        Kit()
            .Add<toolkit::TextLineCtrl>(ids::InputAnalysisSingle::MagnitudeLegend0 + i)
            ->SetVisible(p == 0 ? 1 : 0);
    }
    show(ids::InputAnalysisSingle::MastersToggle, p == 0);
    show(ids::InputAnalysisSingle::BandsToggle, p == 0);
    show(ids::InputAnalysisSingle::DeEq, p == 0);
    show(ids::InputAnalysisSingle::AllPass, p == 1);
    record_.indicator->SetState(p);
    show(ids::InputAnalysisSingle::ViewToggle, true);
    groupPicture_->SetState(group_);
    groupName_->SetText(Utf8ToUtf16("Input " + std::to_string(group_ + 1)));

    const InputRecord& input = source_->inputs[group_];
    // With a flat correction the switch is disabled and its shown state is left alone; flagA
    // itself does not change.
    if (input.correctionFlat) {
        record_.deEq->SetEnabled(0);
    } else {
        record_.deEq->SetEnabled(1);
        record_.deEq->SetState(input.flagA ? 1 : 0);
    }
    // The all-pass switch needs the device feature. In the wizard it is also disabled for an input
    // whose flattenerOff is set.
    if (engine_->HasFeature(device::feature::kAllPass) && !(wizard_ && input.flattenerOff)) {
        record_.allPass->SetEnabled(1);
        record_.allPass->SetState(input.flagB ? 1 : 0);
    } else {
        record_.allPass->SetEnabled(0);
    }
    for (toolkit::ObjectCtrl* c : std::initializer_list<toolkit::ObjectCtrl*>{
             record_.zoomSlider, record_.top, record_.bottom, record_.magnitude})
        c->SetVisible(p == 0 ? 1 : 0);
    if (p == 1) {
        // This is the range for ordinary groups; the sum group in this view gets the zoom range
        // instead, further down.
        record_.phase->SetYRange(-1, 1, 0);
        record_.phase->SetVisible(1);
    } else {
        record_.phase->SetVisible(0);
    }

    int slots[3] = {-1, -1, -1};
    const int* table = nullptr;
    const int count = RoutingOf(*source_, &table);
    int n = 0;
    // The sum group lists no channels in the phase view: the slots stay at -1 and n stays 0, which
    // hides the single entry and the rows.
    if (!(group_ == kSumGroup && p == 1)) {
        GetGroupChannels(table, count, group_, slots);
        // Moves the used slots to the front and keeps their order, so the first n entries can be
        // read without gaps. For example {-1, 4, 6} becomes {4, 6, -1} and n is 2.
        std::stable_partition(std::begin(slots), std::end(slots), [](int c) { return c >= 0; });
        n = static_cast<int>(std::count_if(std::begin(slots), std::end(slots), [](int c) { return c >= 0; }));
    }
    auto delay = [&](int c) {
        return Text("%.2f", ConvertDelayUnit(kDelaySamples, source_->delayAlignment[c], kDelayMilliseconds));
    };
    // One channel has its own set of controls, two or three use the rows. With n = 2, rows 0 and 1
    // show and row 2 is hidden; with n = 1 all rows are hidden.
    const bool single = n == 1;
    singleMarker_->SetVisible(single ? 1 : 0);
    singleNumber_->SetVisible(single ? 1 : 0);
    singleDelay_->SetVisible(single ? 1 : 0);
    if (single) {
        // Channels count from 0 in the routing and from 1 on screen, so channel 4 is shown as "5".
        singleNumber_->SetText(Utf8ToUtf16(std::to_string(slots[0] + 1)));
        singleDelay_->SetText(delay(slots[0]));
    }
    for (int r = 0; r < 3; ++r) {
        const bool on = n >= 2 && r < n;
        rowMarkers_[static_cast<size_t>(r)]->SetVisible(on ? 1 : 0);
        rowNumbers_[static_cast<size_t>(r)]->SetVisible(on ? 1 : 0);
        rowDelays_[static_cast<size_t>(r)]->SetVisible(on ? 1 : 0);
        if (on) {
            rowNumbers_[static_cast<size_t>(r)]->SetText(Utf8ToUtf16(std::to_string(slots[r] + 1)));
            rowDelays_[static_cast<size_t>(r)]->SetText(delay(slots[r]));
        }
    }
    record_.info->SetVisible(0);
    if (group_ == kSumGroup) {
        show(ids::InputAnalysisSingle::ViewToggle, false);
        show(ids::InputAnalysisSingle::AllPass, false);
        groupPicture_->SetVisible(p == 0 ? 1 : 0);
        groupName_->SetVisible(1);
        // In this view the sum group's second chart is scaled by the zoom, so the slider and its
        // labels, hidden above for view 1, are shown again. SetZoom keeps the same chart in step
        // later.
        if (p == 1) {
            record_.zoomSlider->SetVisible(1);
            record_.top->SetVisible(1);
            record_.bottom->SetVisible(1);
            record_.phase->SetYRange(-record_.zoom, record_.zoom, 0);
        }
    } else {
        groupPicture_->SetVisible(1);
    }
    // Has to follow the sum group's corrections, because the slot copies the slider's final
    // visibility.
    Kit()
        .Add<toolkit::MultiStateCtrl>(ids::InputAnalysisSingle::ZoomSlot)
        ->SetVisible(record_.zoomSlider->IsVisible());
    // The curves are drawn last, when ranges and visibility are settled, and before the redraw
    // lock is lifted.
    Update();
    if (locked)
        SetRedrawLock(0);
}

void InputAnalysisSingleUI::HideInfo() {
    // The flattener runs a timer of the same id: its ticks are not this panel's.
    if (!Kit().TimerRunning(kInfoTimer))
        return;
    // The timer is stopped at its first tick, so one start hides the info once.
    Kit().StopTimer(kInfoTimer);
    record_.info->SetVisible(0);
}

// Keeps the record, chart range, slider and labels at one value: 6 gives an axis from -6 to 6 with
// the labels "6" and "-6". It ends in Update, so callers must have tested Ready.
void InputAnalysisSingleUI::SetZoom(int zoom) {
    record_.zoom = zoom;
    record_.magnitude->SetYRange(-zoom, zoom, 0);
    if (group_ == kSumGroup)
        record_.phase->SetYRange(-zoom, zoom, 0);
    record_.zoomSlider->SetValue(zoom);
    record_.top->SetText(Utf8ToUtf16(std::to_string(zoom)));
    record_.bottom->SetText(Utf8ToUtf16(std::to_string(-zoom)));
    Update();
}

void InputAnalysisSingleUI::ToggleSwitch(bool deEq) {
    if (!Ready())
        return;
    toolkit::MultiStateCtrl* toggle = deEq ? record_.deEq : record_.allPass;
    // A disabled switch ignores the click, which upholds the conditions OnShow has set for this
    // input.
    if (!toggle->IsEnabled())
        return;
    // A pointer to member lets one code path flip either flag, and the same pointer tells
    // PropagateSwitch which flag to work on.
    int InputRecord::*flag = deEq ? &InputRecord::flagA : &InputRecord::flagB;
    InputRecord& input = source_->inputs[group_];
    // The source is changed first, since the control and the calls below work from the new flag.
    input.*flag = input.*flag ? 0 : 1;
    toggle->SetState(input.*flag);
    engine_->SyncToggleState(source_, deEq ? 0 : 1, group_);
    FlattenerEngine::PropagateSwitch(source_, flag);
    // In the wizard the change stays in the source; this handler does not send it.
    if (!wizard_)
        engine_->SendInputConfig(*source_);
}

void InputAnalysisSingleUI::ToggleView() {
    if (!Ready())
        return;
    // View reads this control, so the state must be set before OnShow arranges the panel for the
    // new view.
    viewToggle_->SetState(View() == 1 ? 0 : 1);
    OnShow();
}

void InputAnalysisSingleUI::ToggleCurves(bool masters) {
    if (!Ready())
        return;
    toolkit::MultiStateCtrl* toggle = masters ? mastersToggle_ : bandsToggle_;
    toggle->SetState(toggle->GetState() == 1 ? 0 : 1);
    // For an unused input the toggle still changes, but no series is touched.
    if (source_->inputs[group_].used) {
        const ToggleStates t = Toggles();
        // Series 0 to 2 belong to the bands and 3 to 5 to the masters, so just the three that the
        // toggle governs are visited.
        for (int s = masters ? 3 : 0, end = s + 3; s < end; ++s)
            record_.magnitude->ShowSeries(s, engine_->IsSeriesVisible(s, record_.bandPresent, t) ? 1 : 0);
        record_.magnitude->Refresh(1);
    }
}

void InputAnalysisSingleUI::Zoom(double position) {
    if (!Ready())
        return;
    toolkit::SliderCtrl* slider = record_.zoomSlider;
    // The small addition keeps a position slightly below a step from being cut to the step before.
    // With step 1, 5.995 becomes 6.005 and then 6; without it the result would be 5.
    double value = slider->PositionToValue(position) + 0.01;
    if (slider->GetStep() > 0.0)
        value = static_cast<int>(value / slider->GetStep()) * slider->GetStep();
    // Clamping comes after the addition and the rounding, since either can leave the slider's
    // range: with no step, a maximum of 24 would otherwise become 24.01.
    value = std::clamp(value, slider->GetMin(), slider->GetMax());
    SetZoom(static_cast<int>(value));
}

// For changes of a point's order: redraws this panel and the engine's phase first, then sends all
// points of the group.
void InputAnalysisSingleUI::SendAllPass() {
    Update();
    engine_->RefreshGroupPhase(*source_, group_, View(), Toggles());
    engine_->SendAllPassPoints(group_, source_->inputs[group_].flattener1);
}

// Clears the phase value and leaves the point's frequency as it is. Does nothing in the wizard or
// for an index outside 0 to kPoints - 1. Ready is not tested here, so the callers do it.
void InputAnalysisSingleUI::ResetPhase(int point) {
    if (wizard_ || point < 0 || point >= kPoints)
        return;
    source_->inputs[group_].flattener1[point].value = 0.0;
    if (application_)
        application_->MarkModified();
    Update();
    engine_->RefreshGroupPhase(*source_, group_, View(), Toggles());
}

void InputAnalysisSingleUI::DoubleClickPoints(int32_t x, int32_t y, int32_t value) {
    // Groups from kSumGroup on have no points to edit; the drag, wheel and key handlers use the
    // same limit.
    if (!Ready() || group_ >= kSumGroup)
        return;
    FlattenerPoint* points = source_->inputs[group_].flattener1;
    const bool orders = engine_->HasFeature(device::feature::kLongBlock);
    if (value >= 0 && value < kPoints) {
        // The feature decides what a double click on a handle means: without it the phase is
        // reset, with it the point's order flips.
        if (!orders) {
            ResetPhase(value);
            return;
        }
        FlattenerEngine::FlipPointOrder(&points[value]);
        SendAllPass();
        return;
    }
    // What remains is a click beside the handles, given as a negative value. An index of kPoints
    // or more is refused here too.
    if (value >= 0 || !orders)
        return;
    const plat::PointF at = record_.phase->PixelToValue({static_cast<float>(x), static_cast<float>(y)});
    const double* gx = record_.grid.PhaseX();
    const int m = record_.grid.PhaseCount();
    // Finds the first grid point to the right of the click: on a grid of 100, 200, 400 a click at
    // 250 gives index 2. A click at or past the last grid point gives m, and the loop below does
    // not run.
    const int i = static_cast<int>(std::upper_bound(gx, gx + m, static_cast<double>(at.x)) - gx);
    bool changed = false;
    for (int k = 0; k < kPoints && i < m; ++k) {
        const auto& shade = record_.shades[static_cast<size_t>(k)];
        // A point counts as hit when its shade exceeds 0.1 at that grid index, so overlapping
        // shades can flip several points with one click. The size test passes over a shade that
        // does not reach the index.
        if (static_cast<int>(shade.size()) > i && shade[static_cast<size_t>(i)] > 0.1) {
            FlattenerEngine::FlipPointOrder(&points[k]);
            changed = true;
        }
    }
    // Sent once after the loop, however many points were flipped.
    if (changed)
        SendAllPass();
}

void InputAnalysisSingleUI::MovePoint(int32_t index, double x, double y, int32_t keys) {
    if (!Ready() || index < 0 || index >= kPoints || group_ >= kSumGroup)
        return;
    // With Ctrl held the drag leaves the handle where it is and writes no frequency, though the
    // redraw below still runs.
    const bool ctrl = (static_cast<uint32_t>(keys) & plat::mk::Control) != 0;
    if (!ctrl)
        record_.points->SetPointFromPosition(index, x, y);
    // The frequency is read back from the handle rather than taken from x, then limited to 50 to
    // 20000; a handle at 30 gives 50.
    const double f = std::clamp(record_.points->GetPointX(index), 50.0, 20000.0);
    if (!ctrl && View() == 1) {
        // The y position is not stored in the source. In the wizard the frequency is not stored
        // either, and just the info text is brought up to date.
        if (!wizard_)
            source_->inputs[group_].flattener1[index].frequency = f;
        engine_->ShowPointInfo(*source_, group_, index, record_.info);
    }
    if (application_)
        application_->MarkModified();
    Update();
    engine_->RefreshGroupPhase(*source_, group_, View(), Toggles());
}

void InputAnalysisSingleUI::ShowInfo(int32_t point, bool pressed) {
    if (!Ready() || point < 0)
        return;
    // The text is filled in before the control appears. No timer is started on this path; the
    // release hides the info.
    if (pressed)
        engine_->ShowPointInfo(*source_, group_, point, record_.info);
    record_.info->SetVisible(pressed ? 1 : 0);
}

// Common end of wheel and key edits. The caller has already changed the point, so the redraw and
// the info text show the new values. With timed set, the info appears and the timer started with
// kInfoMs leads to HideInfo.
void InputAnalysisSingleUI::AfterEdit(int point, bool timed) {
    if (application_)
        application_->MarkModified();
    Update();
    engine_->RefreshGroupPhase(*source_, group_, View(), Toggles());
    engine_->ShowPointInfo(*source_, group_, point, record_.info);
    if (timed) {
        record_.info->SetVisible(1);
        Kit().StartTimer(kInfoTimer, kInfoMs);
    }
}

void InputAnalysisSingleUI::WheelPoint(int32_t point, double direction) {
    // Unlike a drag, the wheel is refused altogether in the wizard, so nothing is marked as
    // modified there.
    if (!Ready() || wizard_ || group_ >= kSumGroup || point < 0 || point >= kPoints)
        return;
    // Every point stops at -180 here, second-order ones too.
    FlattenerEngine::StepPhase(&source_->inputs[group_].flattener1[point], direction, -180.0);
    AfterEdit(point, true);
}

void InputAnalysisSingleUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                                      int32_t data) {
    // Escape is handled before the Ready test, so the base class gets it even when no group has
    // been accepted.
    if (key == static_cast<int32_t>(plat::vk::Escape)) {
        app::GenericChildUI::OnKeyDown(frame, focused, key, data);
        return;
    }
    if (!Ready() || group_ >= kSumGroup)
        return;
    const int selected = record_.points->GetSelectedPoint();
    // A negative key state means that the key is down. While Ctrl is held, keys go to TunePoint,
    // and this branch returns before Delete and the arrows get their plain meaning.
    if (plat::GetKeyState(plat::vk::Control) < 0) {
        ctrlHeld_ = 1;
        if (wizard_ || selected < 0 || selected >= kPoints)
            return;
        // False means that the key changed nothing, so redraw and info are skipped.
        if (!FlattenerEngine::TunePoint(&source_->inputs[group_].flattener1[selected], key))
            return;
        AfterEdit(selected, true);
        return;
    }
    if (selected < 0)
        return;
    if (static_cast<uint32_t>(key) == plat::vk::Delete)
        ResetPhase(selected);
    else if (static_cast<uint32_t>(key) == plat::vk::Right)
        record_.points->SelectPoint(std::min(selected + 1, kPoints - 1));
    else if (static_cast<uint32_t>(key) == plat::vk::Left)
        record_.points->SelectPoint(std::max(selected - 1, 0));
}

void InputAnalysisSingleUI::OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                                    int32_t data) {
    (void)frame, (void)focused, (void)data;
    // Clears what OnKeyDown set, whether or not a group is shown, so CtrlHeld does not stay true
    // after the release.
    if (static_cast<uint32_t>(key) == plat::vk::Control)
        ctrlHeld_ = 0;
}

} // namespace flattener

namespace app {

toolkit::InterfaceCtrl* MakeInputAnalysis(Quenta2App* application, const PanelEntry& entry) {
    // The caller owns the new panel, which starts hidden and without a group until Show receives a
    // request.
    return new flattener::InputAnalysisSingleUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
