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

    void OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) override;
    void OnValue(toolkit::ObjectsWnd* view, double position) override;
    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) override;
    void OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) override;
    void OnPointClicked(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed) override;
    void OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                 int32_t zero) override;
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
    void SetZoom(int zoom);
    void SendAllPass();
    void ResetPhase(int point);
    // The timer's end: the point info a point edit showed goes.
    void HideInfo();
    // A click on a caption counts for its button.
    int32_t ButtonOf(int32_t id) const;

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
