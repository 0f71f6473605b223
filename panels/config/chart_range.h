#pragma once
// The shared parts of the panels that draw responses on a logarithmic chart with control
// points: the chart's usable frequency range and the level range that a slider sets.

#include <algorithm>
#include <cmath>

#include "panels/config/typed_values.h"
#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/controllers/slider_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"

namespace panels {

// The chart's x range in Hz as a logarithmic axis can take it: never below 1 Hz, never empty.
struct FrequencyRange {
    double low, high;
};
inline FrequencyRange UsableFrequencyRange(const toolkit::ChartCtrl& chart) {
    return {std::max(1.0f, chart.GetXMin()), std::max(chart.GetXMin() + 1.0f, chart.GetXMax())};
}

// The chart's level range, -range..+range in whole dB, on the chart and its points, set by a
// slider and shown as two labels at the chart's top and bottom.
class ChartRange {
public:
    // Starts at the slider's default value; fallback, when given, replaces a default of 0 or less.
    ChartRange(toolkit::ChartCtrl* chart, toolkit::CtrlPointsCtrl* points, toolkit::SliderCtrl* slider,
               toolkit::TextLineCtrl* top, toolkit::TextLineCtrl* bottom, int fallback = 0)
        : chart_(chart), points_(points), slider_(slider), top_(top), bottom_(bottom),
          range_(static_cast<int>(slider->GetDefaultValue())) {
        if (fallback > 0 && range_ <= 0)
            range_ = fallback;
        ShowLabels();
        chart_->SetYRange(-range_, range_, 0);
        points_->SetYRange(-range_, range_);
    }

    int Value() const { return range_; }
    double Default() const { return slider_->GetDefaultValue(); }
    // The slider's value at a position it reports.
    double ValueAt(double position) const { return slider_->PositionToValue(position); }

    // The value rounded down to the slider's step and kept within its limits becomes the range.
    void Set(double value) {
        const double step = slider_->GetStep() > 0 ? slider_->GetStep() : 1.0;
        value = std::floor((value + 0.01) / step) * step;
        range_ = static_cast<int>(std::clamp(value, slider_->GetMin(), slider_->GetMax()));
        Apply();
    }

    // The range on the chart, the points, the slider and the labels.
    void Apply() {
        chart_->SetYRange(-range_, range_, 0);
        points_->SetYRange(-range_, range_);
        slider_->SetValue(range_);
        ShowLabels();
    }

private:
    void ShowLabels() {
        top_->SetText(FormatValue("%d", range_));
        bottom_->SetText(FormatValue("%d", -range_));
    }

    toolkit::ChartCtrl* chart_;
    toolkit::CtrlPointsCtrl* points_;
    toolkit::SliderCtrl* slider_;
    toolkit::TextLineCtrl* top_;
    toolkit::TextLineCtrl* bottom_;
    int range_;
};

} // namespace panels
