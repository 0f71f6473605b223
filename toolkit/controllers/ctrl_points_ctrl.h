#pragma once
// CtrlPointsCtrl: the controller of a control-points view. It keeps every point's values in
// the chart's units and the value ranges (the x axis linear or logarithmic), and sends the
// view positions as fractions of its rectangle. Values outside the ranges are kept as
// given and drawn at the edge.

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

struct CtrlPointRecord {
    int32_t shown = 0;
    double x = 0;
    double y = 0;
};

class CtrlPointsCtrl : public ObjectCtrl {
public:
    CtrlPointsCtrl(MainView* host, int32_t id, const GuiElement* element);

    static ObjectCtrl* Create(MainView* host, int32_t id, const GuiElement* element);

    int32_t GetPointCount() const { return pointCount; }
    // The point's stored values; 0 for an index outside the points.
    double GetPointX(int32_t n) const;
    double GetPointY(int32_t n) const;
    double GetPointNormX(int32_t n) const;
    double GetPointNormY(int32_t n) const;
    int32_t IsPointShown(int32_t n) const;
    double GetXMin() const { return xMin; }
    double GetXMax() const { return xMax; }
    double GetYMin() const { return yMin; }
    double GetYMax() const { return yMax; }
    int32_t IsLogX() const { return logX; }
    // The element's point colour (its back colour as ARGB).
    plat::Argb GetDefaultPointColor() const { return backColor; }

    // extra: the value a distance marker shows instead of x (null: none).
    void SetPoint(int32_t n, double x, double y, const double* extra = nullptr);
    void SetPointFromPosition(int32_t n, double fx, double fy);
    void SetYRange(double min, double max);
    void ShowPoint(int32_t n, int32_t flag);
    int32_t SelectPoint(int32_t n);
    int32_t GetSelectedPoint();
    int32_t GetPointAtCursor();
    plat::Argb GetPointColor(int32_t n);
    void SetPointColor(int32_t n, plat::Argb color, int32_t selectedLook, int32_t redraw);
    void SetPointColors(int32_t n, plat::Argb color, int32_t redraw);
    void SetTextColor(int32_t n, plat::Argb color, int32_t redraw);
    void SetPointStyle(int32_t n, int32_t style, int32_t selectedLook, int32_t redraw);
    void SetPointLabel(int32_t n, std::u16string_view text);
    void ShowPointLabel(int32_t n, int32_t flag);
    void SetPointAutoHide(int32_t n, int32_t flag);
    int32_t Refresh(int32_t full);
    using ObjectCtrl::Refresh;

    // Fractions of the ranges (the x one logarithmic when the axis is).
    double FractionX(double x) const;
    double FractionY(double y) const;

private:
    bool InRange(int32_t n) const { return n >= 0 && n < pointCount; }

    std::vector<CtrlPointRecord> points;
    int32_t pointCount = 0;
    int32_t logX = 1;
    double xMin = 0, xMax = 1, yMin = -1, yMax = 1;
    plat::Argb backColor = 0;
};

} // namespace toolkit
