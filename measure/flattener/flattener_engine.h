#pragma once
// FlattenerEngine: the flattener's view of the six master inputs, shared by the flattener panel
// and the wizard's result page. It drives the controls of its host by the element offsets it is
// given, draws each group's curves (flattener_curves.h), edits the four all-pass points of
// inputs 0..4 (drag, wheel, keys, order change by double click) and talks to the unit: the
// De-EQ results are read once per input, changed points are re-sent on the equaliser's 600 ms
// timer, switches go out at once. A failed unit command leaves the model as it was and is
// reported to the user.
//
// The engine binds its controls' clicks, button, slider, double-click, drag and wheel rows into
// the host's kit; they act on the record the host's source gives: the live MASTER source for the
// panel, the wizard's copy for the page. The events the kit has no rows for (point selection
// and press, keys) the host hands on with that record.

#include "app/panel_kit.h"
#include "measure/flattener/flattener_curves.h"
#include "resources/gui_ids.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class InputEq;

namespace app {
class Quenta2App;
}
namespace toolkit {
class ObjectsWnd;
}

namespace flattener {

// Roles of the 30 element offsets the engine is given (0: none). "+g": the first of six, one
// per group.
enum EngineRole : int {
    kViewToggle = 0,     // state 1: phase view
    kViewIndicator = 1,  // +g
    kZoomSlider = 2,     // +g
    kZoomTop = 3,        // +g
    kZoomBottom = 4,     // +g
    kDeEqToggle = 5,     // +g
    kAllPassToggle = 6,  // +g
    kMagnitudeChart = 7, // +g
    kPhaseChart = 8,     // +g
    kControlPoints = 9,  // +g, groups 0..4
    kDelaysText = 10,    // +g
    kPointInfo = 11,     // +g
    kMagnitudeLegend = 13,
    kMastersToggle = 14,
    kBandsToggle = 15,
    kAdviceText = 16,
    kWizardPhaseLegend = 17,
    kSumWithoutText = 18,
    kSumWithText = 19,
    kSumLegend = 20,
    kSumSelection0 = 21, // ..25
    kNotAvailable = 26,
    kPanelPhaseLegend = 27,
    kHelpText = 28,
    kRestoreButton = 29,
    kEngineIds = 30,
};

// A button's caption lies over it at the button's id + this; a click on it counts for the
// button, and it shows and hides with it.
inline constexpr int32_t kCaptionOffset = ids::Flattener::DeEqNCaption.first - ids::Flattener::DeEqN.first;

inline constexpr uintptr_t kResendTimer = 1282;
inline constexpr uintptr_t kInfoTimer = 4096;
inline constexpr uintptr_t kClickTimer = 4097;
inline constexpr uint32_t kInfoMs = 1000;
inline constexpr uint32_t kClickMs = 200;

// One group's controls and state: the engine keeps six, the input analysis panel one of its own.
struct GroupRecord {
    toolkit::TextLineCtrl* top = nullptr;
    toolkit::TextLineCtrl* bottom = nullptr;
    toolkit::SliderCtrl* zoomSlider = nullptr;
    toolkit::ChartCtrl* magnitude = nullptr;
    toolkit::ChartCtrl* phase = nullptr;
    toolkit::CtrlPointsCtrl* points = nullptr; // null: none
    toolkit::MultiStateCtrl* deEq = nullptr;
    toolkit::MultiStateCtrl* allPass = nullptr;
    toolkit::MultiStateCtrl* indicator = nullptr;
    toolkit::TextLineCtrl* delays = nullptr;
    toolkit::TextLineCtrl* info = nullptr; // null: none
    std::array<bool, 3> bandPresent{};
    int zoom = 12;
    GroupGrid grid;
    // The shade of each point on the grid (PhaseCount values): where a double click changes
    // its order.
    std::array<std::vector<double>, kPoints> shades;
};

// The masters and bands switches.
struct ToggleStates {
    bool masters = true;
    bool bands = true;
};

class FlattenerEngine {
public:
    static constexpr int kFftLength = flattener::kFftLength;

    // offsets: kEngineIds element offsets from the host's base by role. The controls, their
    // rows, the timers and the keys are the kit's of the host; source gives the record they
    // act on.
    FlattenerEngine(app::Quenta2App* application, app::PanelKit& kit, int wizard, const int32_t* offsets,
                    std::function<InputEq*()> source);
    ~FlattenerEngine();
    FlattenerEngine(const FlattenerEngine&) = delete;
    FlattenerEngine& operator=(const FlattenerEngine&) = delete;

    // ---- events of the host ----
    // True once after a click row opened a group's analysis: the host closes the analysis
    // panel after every other click.
    bool TakeOpened();

    // ---- the view ----
    void Refresh(InputEq* source);
    // Mode 1: phase only (opened from the equaliser); the view toggle hides. A null source
    // refreshes nothing.
    void SetDisplayMode(InputEq* source, int mode);
    void SetupAllCharts(const ToggleStates* toggles = nullptr);
    void SetupGroupCharts(int group, GroupRecord& record, const ToggleStates& toggles);
    void ResetAllPoints();
    void ResetGroupPoints(GroupRecord& record);
    // toggles null: the phase view (group 5's sum spectra need none).
    void UpdateGroup(const InputEq& source, int group, GroupRecord& record, int phaseView,
                     const ToggleStates* toggles);
    // Only while the phase view is on: the group again, then group 5. Returns 1 when it did.
    int RefreshGroupPhase(const InputEq& source, int group, int view, const ToggleStates& toggles);
    // which 0: the De-EQ toggle from the input's De-EQ switch; else the all-pass toggle.
    void SyncToggleState(InputEq* source, int which, int group);
    bool IsSeriesVisible(int id, const std::array<bool, 3>& bandPresent, const ToggleStates& toggles) const;
    void ShowPointInfo(const InputEq& source, int group, int point, toolkit::TextLineCtrl* info) const;
    std::u16string FormatDelaysText(const InputEq& source, int group) const;

    // ---- unit traffic ----
    // Reads the De-EQ results and impulse responses not read yet. False when a read failed
    // (the user is told once; the input stays unread).
    bool ReadResultsFromUnit(InputEq* source);
    // Writes the input's four points (0x8D) and keeps them as last sent. 0 or the result.
    int SendAllPassPoints(int input, const FlattenerPoint* points);
    // 0xCD with the source's flattener switch and every input's switches.
    int SendInputConfig(const InputEq& source);
    // The flag just flipped in one input, followed by the unrouted inputs that mirror others.
    static void PropagateSwitch(InputEq* source, int InputRecord::*flag);

    // ---- edits ----
    void ResetPointPhase(InputEq* source, int group, int point);
    // Order change of a double click: 5 at 0 deg -> 5 at -90 (Q 1) -> 6 at -180 (Q 5) -> 5 at 0.
    static void CyclePointOrder(FlattenerPoint* point);
    // Order flip of a double click beside the points.
    static void FlipPointOrder(FlattenerPoint* point);
    // +-1 degree within the order's range.
    static void StepPhase(FlattenerPoint* point, double step, double lowest);
    // Ctrl+arrow: Left and Right turn the phase by a degree within the order's range, Up and
    // Down a second-order point's Q by 0.1 within 1..10. False when the key changed nothing.
    static bool TunePoint(FlattenerPoint* point, int32_t key);

    // ---- state ----
    bool IsWizard() const { return wizard_ != 0; }
    bool CanShowSum() const;
    void ResetLevel() { sums_.ResetLevel(); }
    SumSpectra& Sums() { return sums_; }
    bool CtrlHeld() const { return ctrlHeld_ != 0; }
    int View() const;
    int DisplayMode() const { return displayMode_; }
    ToggleStates Toggles() const;
    GroupRecord& Group(int g) { return groups_[static_cast<size_t>(g)]; }
    const FlattenerPoint* LastSent(int input) const { return lastSent_[static_cast<size_t>(input)].data(); }
    bool IsInfoTimerRunning() const { return kit_.TimerRunning(kInfoTimer); }
    bool IsClickTimerRunning() const { return kit_.TimerRunning(kClickTimer); }
    // The unit's build is at least that of the feature.
    bool HasFeature(int feature) const;

private:
    template <class Ctrl> Ctrl* Take(int32_t offset);
    void BindRows();
    // A click row of the role's count toggles, and of their captions where the host has them.
    void ToggleRow(int role, int count, app::ControlHandler handler);
    // The rows' handlers.
    void ToggleView();
    void ToggleCurves(bool masters);
    void SelectSum(int selection);
    void ToggleSwitch(bool deEq, int group);
    void OpenAnalysis(int group);
    void ClickPoints(int group);
    // A handle of the group's points selected: the other groups' selections go.
    void SelectGroupPoint(int group);
    // A handle pressed or released shows or hides its info; a press beside the handles
    // (point -1) opens the group's analysis unless a double click follows.
    void ClickPoint(InputEq* source, int group, int32_t point, int32_t pressed);
    // The host's keys: Ctrl+arrows tune the selected point, Delete resets its phase, Left and
    // Right select the neighbouring point.
    void KeyDown(InputEq* source, int32_t key);
    void KeyUp(int32_t key);
    void AskRestore();
    void Zoom(int group, double position);
    void ZoomToDefault(int group);
    // point: the handle double-clicked; -1 beside the handles at (x, y).
    void DoubleClickPoints(int group, int32_t x, int32_t y, int32_t point);
    void MovePoint(int group, int32_t point, double x, double y, int32_t keys);
    void WheelPoint(int group, int32_t point, double direction);
    bool IsToggle(toolkit::MultiStateCtrl* toggle) const;
    void ShowButton(toolkit::MultiStateCtrl* button, bool show);
    bool Blocked() const;
    bool Offline() const;
    void Recompute(const InputEq& source, int group);
    void RecomputeSum(const InputEq& source);
    void AfterPointEdit(const InputEq& source, int group, int point, bool showInfo);
    // The timers: points changed since the last send go out on the equaliser's send timer; a
    // point's info hides a while after an edit showed it; a click beside the points opens the
    // group's analysis unless a double click follows.
    void ResendChangedPoints(InputEq* source);
    void HidePointInfo();
    void OpenClickedGroup(InputEq* source);
    void ApplyZoom(const InputEq& source, int group, int zoom);
    void ShowSumSelection(const InputEq& source);
    void EnableSumSelectors(const InputEq& source);
    void ReportFailure();
    int SelectedGroup(bool visibleOnly) const;
    void DrawMagnitude(const InputEq& source, int group, GroupRecord& record, const ToggleStates& toggles);
    void DrawPhase(const InputEq& source, int group, GroupRecord& record);
    void DrawSum(const InputEq& source, GroupRecord& record);

    app::Quenta2App* app_;
    app::PanelKit& kit_;
    int wizard_;
    std::function<InputEq*()> source_;
    std::array<int32_t, kEngineIds> offsets_{};
    int suppressClick_ = 0;
    bool opened_ = false;
    int ctrlHeld_ = 0;
    int displayMode_ = 0;
    std::vector<std::unique_ptr<toolkit::ObjectCtrl>> placeholders_;
    toolkit::MultiStateCtrl* viewToggle_;
    toolkit::MultiStateCtrl* mastersToggle_;
    toolkit::MultiStateCtrl* bandsToggle_;
    toolkit::MultiStateCtrl* magnitudeLegend_;
    toolkit::MultiStateCtrl* panelPhaseLegend_;
    toolkit::TextLineCtrl* help_;
    toolkit::MultiStateCtrl* restore_;
    toolkit::MultiStateCtrl* wizardPhaseLegend_;
    toolkit::TextLineCtrl* advice_;
    toolkit::TextLineCtrl* sumWithoutText_;
    toolkit::TextLineCtrl* sumWithText_;
    toolkit::MultiStateCtrl* sumLegend_;
    std::array<toolkit::MultiStateCtrl*, kSumSelections> sumButtons_{};
    toolkit::TextLineCtrl* notAvailable_;
    std::array<GroupRecord, kGroups> groups_;
    SumSpectra sums_;
    int clickGroup_ = -1;
    std::array<std::array<FlattenerPoint, kPoints>, kGroups> lastSent_{};
    std::vector<double> work_, shadeOut_;
};

} // namespace flattener
