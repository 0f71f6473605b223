#pragma once
// AutoEqUI: the three automatic-EQ curves of a memory (Left, Center, Right), one at a time: the
// response the unit measured, the user's five-band correction and their sum on a chart, the
// bands as draggable points, and the chart's level range. Band edits go into the model at once
// and reach the unit from a 600 ms timer, only when something changed since the last send
// that the unit took.

#include <array>
#include <cstdint>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "dsp/fft.h"
#include "panels/config/chart_range.h"
#include "panels/config/pointer_hint.h"

class PeqCurve;
struct MemoryPreset;

namespace panels {

class AutoEqUI : public app::BoundPanel<app::GenericChildUI>, public app::FloatingPanelService {
public:
    static constexpr uintptr_t kSendTimer = 3584;
    static constexpr uintptr_t kHintTimer = 3585;
    static constexpr uint32_t kSendPeriodMs = 600;
    static constexpr uint32_t kHintDelayMs = 1281;
    static constexpr int kBands = 5;
    static constexpr int kGridPoints = 400;
    static constexpr int kResponseLength = 1024;
    static constexpr uint32_t kMenuFirst = 0x8900;

    AutoEqUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);
    ~AutoEqUI() override;

    void Show(float x, float y, void* extra, int32_t modal) override;
    void Hide() override;
    void OnShow() override;
    void Refresh() override;

    void OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) override;
    void OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                 int32_t zero) override;
    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) override;
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;
    void OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) override;
    void OnOtherPanelEvent() override;

    int SelectedCurve() const { return selected_; }
    int Range() const { return range_.Value(); }
    // The x (log10 Hz) and y (dB) of the panel's grid curves: 1 measured, 2 sum.
    const std::vector<double>& GridX() const { return gridX_; }
    const std::vector<double>& SeriesValues(int series) const { return series == 1 ? measured_ : sum_; }

private:
    MemoryPreset* Memory() const;
    PeqCurve* Curve() const;
    void SetupChart();
    void CopyBands();
    void UpdateCurves();
    void UpdatePoints();
    // values[0..512] onto the grid into out.
    void MapOntoGrid(const double* values, std::vector<double>& out) const;
    void SendIfChanged();
    void SelectCurve(uint32_t command);
    void ShowCurveMenu();
    void SetRange(double value);
    void Edited();
    void ResetBandGain(int band);
    void ClearSelection();

    toolkit::CtrlPointsCtrl* points_;
    toolkit::ChartCtrl* chart_;
    toolkit::TextLineCtrl* curveName_;
    toolkit::TextLineCtrl* hint_;
    PointHint pointHint_;
    ChartRange range_;

    int selected_ = 0;
    struct Band {
        double frequency, gain, q;
        bool operator==(const Band&) const = default;
    };
    std::array<std::array<Band, kBands>, 3> editCopy_{};
    std::array<bool, 3> unsent_{}; // the curve's last send failed: its bands are still due
    dsp::RealFft fft_;
    std::vector<double> time_;
    std::vector<double> spectrum_; // 513 dB values
    std::vector<double> gridX_;
    std::vector<double> measured_;
    std::vector<double> sum_;
};

} // namespace panels
