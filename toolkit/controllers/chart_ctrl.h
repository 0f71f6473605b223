#pragma once
// ChartCtrl: the controller of a chart view. It keeps the chart's ranges and counts the
// curves it added; everything else goes to the view as commands.

#include <cstdint>
#include <string_view>

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class ChartCtrl : public ObjectCtrl {
public:
    ChartCtrl(MainView* host, int32_t id, const GuiElement* element);
    // Removes every curve of its views.
    ~ChartCtrl() override;

    static ObjectCtrl* Create(MainView* host, int32_t id, const GuiElement* element);

    float GetXMin() const { return xMin; }
    float GetXMax() const { return xMax; }
    float GetYMin() const { return yMin; }
    float GetYMax() const { return yMax; }
    int32_t GetCurveCount() const { return curveCount; }

    void AddSeries(int32_t seriesId, std::u16string_view name, int32_t capacity, plat::Argb fillColor,
                   plat::Argb lineColor, float width, int32_t dash, int32_t kind);
    void RemoveSeries(int32_t seriesId);
    void RemoveAllSeries();
    // A null x or y keeps the view's values.
    int32_t SetSeriesData(int32_t seriesId, const double* x, const double* y, int32_t count);
    int32_t SetXRange(double min, double max, int32_t logX);
    int32_t SetYRange(double min, double max, int32_t flag);
    int32_t ShowSeries(int32_t seriesId, int32_t flag);
    int32_t GetSeriesState(int32_t seriesId);
    void SetSeriesAttributes(int32_t seriesId, plat::Argb lineColor, plat::Argb fillColor);
    int32_t SetSeriesWidth(int32_t seriesId, float width);
    // The curve drawn last, over all others.
    int32_t SetTopSeries(int32_t seriesId);
    int32_t SetFrontSeries(int32_t seriesId) { return SetTopSeries(seriesId); }
    int32_t GetSeriesCount(int32_t seriesId);
    // The view's value points (count data points, then the three closing points); null
    // when nothing answers.
    const plat::PointF* GetSeriesPoints(int32_t seriesId);
    // Frame pixels to chart values; the point unchanged when nothing answers.
    plat::PointF PixelToValue(plat::PointF pixel);
    void SetSeriesValues(int32_t seriesId, plat::Argb color, const int32_t* flags);
    int32_t Refresh(int32_t full);
    using ObjectCtrl::Refresh;

private:
    float xMin = 22, xMax = 22000, yMin = -24, yMax = 24;
    int32_t curveCount = 0;
};

} // namespace toolkit
