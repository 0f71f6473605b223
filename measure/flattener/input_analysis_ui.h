#pragma once
// InputAnalysisSingleUI: one master-input group of the flattener in a larger view, opened from
// the flattener panel or the wizard's result page on behalf of that one's engine, which draws
// the curves on this panel's own group record. Its points are edited as in the flattener view;
// the wheel keeps every point, also second-order ones, within -180..0 degrees.

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "measure/flattener/flattener_engine.h"

namespace flattener {

class InputAnalysisSingleUI : public app::BoundPanel<app::GenericChildUI>, public app::FloatingPanelService {
public:
    // What Quenta2App::ShowInputAnalysis passes as the panel's data.
    struct Request {
        int group;
        void* source; // InputEq
        void* engine; // FlattenerEngine
    };

    InputAnalysisSingleUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);
    ~InputAnalysisSingleUI() override;

    void Show(float x, float y, void* extra, int32_t modal) override;
    void Hide() override;
    void OnShow() override;

    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;
    void OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                 int32_t data) override;

    int GroupShown() const { return group_; }
    bool CtrlHeld() const { return ctrlHeld_ != 0; }
    bool IsInfoTimerRunning() const { return Kit().TimerRunning(kInfoTimer); }
    GroupRecord& Record() { return record_; }

private:
    bool Ready() const { return group_ >= 0 && source_ && engine_; }
    int View() const { return viewToggle_->GetState() == 1 ? 1 : 0; }
    ToggleStates Toggles() const;
    void Update();
    void AfterEdit(int point, bool timed);
    // The rows' handlers.
    void ToggleSwitch(bool deEq);
    void ToggleView();
    void ToggleCurves(bool masters);
    void Zoom(double position);
    // point: the handle double-clicked; -1 beside the handles at (x, y).
    void DoubleClickPoints(int32_t x, int32_t y, int32_t point);
    void MovePoint(int32_t point, double x, double y, int32_t keys);
    void WheelPoint(int32_t point, double direction);
    // A handle held shows its info until released.
    void ShowInfo(int32_t point, bool pressed);
    void SetZoom(int zoom);
    void SendAllPass();
    void ResetPhase(int point);
    // The timer's end: the point info a point edit showed goes.
    void HideInfo();

    GroupRecord record_;
    int group_ = -1;
    InputEq* source_ = nullptr;
    FlattenerEngine* engine_ = nullptr;
    int wizard_ = 0;
    int ctrlHeld_ = 0;
    toolkit::MultiStateCtrl *viewToggle_, *mastersToggle_, *bandsToggle_;
    toolkit::MultiStateCtrl *groupPicture_, *magnitudeOnly_;
    toolkit::TextLineCtrl* groupName_;
    std::array<toolkit::MultiStateCtrl*, 3> rowMarkers_{};
    std::array<toolkit::TextLineCtrl*, 3> rowNumbers_{}, rowDelays_{};
    toolkit::MultiStateCtrl* singleMarker_;
    toolkit::TextLineCtrl *singleNumber_, *singleDelay_;
};

} // namespace flattener
