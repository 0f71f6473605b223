/*
 * Turns chart calls into commands for the view: the arguments are packed into a local struct or
 * array whose address goes to Send. Queries take the same route, with the answer read back from
 * that local once Send returns. Only the ranges and the curve count are held here, so their
 * getters work without asking the view.
 */
#include "toolkit/controllers/chart_ctrl.h"

#include <string>

#include "toolkit/host/gui_command.h"

namespace toolkit {

ChartCtrl::ChartCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementChart, element_) {
    // Without ChartProps in the record the ranges keep the class defaults, 22 to 22000 and -24 to
    // 24.
    if (const ChartProps* p = record.Props<ChartProps>()) {
        xMin = p->rangeXY[0];
        xMax = p->rangeXY[1];
        yMin = p->rangeXY[2];
        yMax = p->rangeXY[3];
    }
}

ChartCtrl::~ChartCtrl() {
    RemoveAllSeries();
}

ObjectCtrl* ChartCtrl::Create(MainView* host, int32_t id, const GuiElement* element) {
    return new ChartCtrl(host, id, element);
}

void ChartCtrl::AddSeries(int32_t seriesId, std::u16string_view name, int32_t capacity, plat::Argb fillColor,
                          plat::Argb lineColor, float width, int32_t dash, int32_t kind) {
    ++curveCount;
    // A string_view need not end in a zero, so the name is copied to get a terminated string that
    // lives until Send has returned.
    std::u16string copy(name);
    // The struct takes kind before dash, the reverse of the parameter order; both parameters are
    // int32_t, so a swap would still compile.
    AddSeriesArgs a{seriesId, copy.c_str(), capacity, fillColor, lineColor, width, kind, dash};
    Send(GUI_ADD_SERIES, &a, sizeof a);
}

void ChartCtrl::RemoveSeries(int32_t seriesId) {
    if (seriesId < 0 || seriesId >= curveCount)
        return;
    curveCount = curveCount > 0 ? curveCount - 1 : 0;
    Send(GUI_REMOVE_SERIES, &seriesId, 4);
}

void ChartCtrl::RemoveAllSeries() {
    curveCount = 0;
    Send(GUI_REMOVE_ALL_SERIES, nullptr, 0);
}

int32_t ChartCtrl::SetSeriesData(int32_t seriesId, const double* x, const double* y, int32_t count) {
    SeriesDataArgs a{seriesId, x, y, count};
    return Send(GUI_SET_SERIES_DATA, &a, sizeof a);
}

int32_t ChartCtrl::SetXRange(double min, double max, int32_t logX) {
    xMin = static_cast<float>(min);
    xMax = static_cast<float>(max);
    // The second field picks the axis, 0 for x here and 1 in SetYRange, and the limits of the
    // other axis go as 0. The view gets the same float-narrowed values that the getters return.
    RangeArgs a{logX, 0, xMin, xMax, 0, 0};
    return Send(GUI_SET_RANGE, &a, sizeof a);
}

int32_t ChartCtrl::SetYRange(double min, double max, int32_t flag) {
    yMin = static_cast<float>(min);
    yMax = static_cast<float>(max);
    RangeArgs a{flag, 1, 0, 0, yMin, yMax};
    return Send(GUI_SET_RANGE, &a, sizeof a);
}

int32_t ChartCtrl::ShowSeries(int32_t seriesId, int32_t flag) {
    IndexFlagArgs a{seriesId, flag};
    return Send(GUI_SHOW_ITEM, &a, sizeof a);
}

int32_t ChartCtrl::GetSeriesState(int32_t seriesId) {
    // The 0 is what the caller gets when nothing answers.
    SeriesShownArgs a{seriesId, 0};
    Send(GUI_GET_SERIES_SHOWN, &a, sizeof a);
    return a.shown;
}

void ChartCtrl::SetSeriesAttributes(int32_t seriesId, plat::Argb lineColor, plat::Argb fillColor) {
    SeriesColorArgs line{seriesId, &lineColor};
    Send(GUI_SET_SERIES_LINE_COLOR, &line, sizeof line);
    SeriesColorArgs fill{seriesId, &fillColor};
    Send(GUI_SET_SERIES_FILL_COLOR, &fill, sizeof fill);
}

int32_t ChartCtrl::SetSeriesWidth(int32_t seriesId, float width) {
    SeriesWidthArgs a{seriesId, &width};
    return Send(GUI_SET_SERIES_WIDTH, &a, sizeof a);
}

int32_t ChartCtrl::SetTopSeries(int32_t seriesId) {
    return Send(GUI_SET_TOP_SERIES, &seriesId, 4);
}

int32_t ChartCtrl::GetSeriesCount(int32_t seriesId) {
    SeriesPointsArgs a{seriesId, nullptr, 0};
    Send(GUI_GET_SERIES_POINTS, &a, sizeof a);
    return a.count;
}

const plat::PointF* ChartCtrl::GetSeriesPoints(int32_t seriesId) {
    SeriesPointsArgs a{seriesId, nullptr, 0};
    Send(GUI_GET_SERIES_POINTS, &a, sizeof a);
    return a.points;
}

plat::PointF ChartCtrl::PixelToValue(plat::PointF pixel) {
    // One array carries the pixel out and the chart value back.
    float p[2] = {pixel.x, pixel.y};
    Send(GUI_PIXEL_TO_VALUE, p, sizeof p);
    return plat::PointF{p[0], p[1]};
}

// No length travels with flags, so the caller must supply as many entries as the view reads.
void ChartCtrl::SetSeriesValues(int32_t seriesId, plat::Argb color, const int32_t* flags) {
    SeriesHighlightArgs a{seriesId, flags, color};
    Send(GUI_SET_SERIES_HIGHLIGHTS, &a, sizeof a);
}

int32_t ChartCtrl::Refresh(int32_t full) {
    return Send(GUI_REDRAW, &full, 4);
}

} // namespace toolkit
