#pragma once
// EqDynamicUI: the floating dynamic equaliser of one memory. Its record holds two three-band
// curves (a low-level and a high-level one, each with its reference level) and two split
// frequencies both curves share. The panel guides the user through four steps per curve (set
// the reference level with the volume slider, press START, equalise, finish) and draws both
// curves with five handles: the three band levels of the active curve and the two splits.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "model/response_plot.h"
#include "panels/config/chart_range.h"

class DynamicEq;

namespace panels {

class EqDynamicUI : public app::BoundPanel<app::GenericChildUI>, public app::FloatingPanelService {
public:
    static constexpr uintptr_t kStepTimer = 2816;
    static constexpr uint32_t kStepDelayMs = 2000;
    static constexpr int kCurves = 2;
    static constexpr int kGridPoints = 100;

    EqDynamicUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);

    // extra: the index of the memory whose record to edit. Always modal.
    void Show(float x, float y, void* extra, int32_t modal) override;
    void Hide() override;
    void OnShow() override;
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;

    void SetMode(int mode);
    void SwitchOff();
    // -1: the next step (0 -> 1 -> 2 -> 3 -> 0).
    void GoToStep(int step);
    void ApplyBandLevel(int band, double level);
    void ApplySplitFrequency(int split, double frequency);
    void ApplyThreshold(double threshold);
    void RefreshCurves();

    int Step() const { return step_; }
    int ActiveCurve() const { return activeCurve_; }
    int HalfRange() const { return displayRange_.Value(); }
    bool IsTimerArmed() const { return Kit().TimerRunning(kStepTimer); }
    DynamicEq* Record() const { return record_; }

private:
    void UpdateResponseCurves();
    void UpdateControlPoints();
    // The dB magnitude of sum_ at the plot's grid points into out.
    void PlotSum(double* out);
    void LayoutOff();
    void ShowButton(toolkit::MultiStateCtrl* button, int32_t caption, int visible);
    void ShowValueTexts(int visible);
    void LayoutStep();
    void SetHint(int message);
    void SetDisplayRange(double value);
    // A handle dragged to (x, y) as the view gives it.
    void MoveHandle(int index, double x, double y);
    void ToggleOption(int which);
    // The record to the unit.
    int Send();
    void ArmTimer();
    int CurrentMemory() const;

    DynamicEq* record_ = nullptr;
    int activeCurve_ = 1;
    int step_ = -1;
    std::array<double, 5> baseLevels_{};
    ResponsePlot plot_;
    dsp::RealFft fft_;
    std::vector<double> spectrum_;
    std::array<std::vector<double>, kCurves> curves_; // the drawn dB values
    std::vector<double> sum_;

    toolkit::EditboxCtrl* thresholdEdit_;
    toolkit::EditboxCtrl* valueEdit_;
    toolkit::MultiStateCtrl *easy_, *advanced_, *option1_, *option2_, *low_, *high_, *off_, *start_, *finish_;
    toolkit::TextLineCtrl* hint_;
    toolkit::SliderCtrl* threshold_;
    toolkit::TextLineCtrl* thresholdText_;
    std::array<toolkit::TextLineCtrl*, 3> bandTexts_{};
    std::array<toolkit::TextLineCtrl*, 2> splitTexts_{};
    std::array<toolkit::TextLineCtrl*, 10> valueLabels_{}; // names and units of those values
    toolkit::TextLineCtrl *rangeTop_, *rangeBottom_;
    toolkit::SliderCtrl* range_;
    toolkit::CtrlPointsCtrl* points_;
    toolkit::ChartCtrl* chart_;
    ChartRange displayRange_;
};

} // namespace panels
