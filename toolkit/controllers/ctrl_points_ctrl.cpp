/*
 * Keeps the control points in chart units and converts them to fractions of the ranges for the
 * view. SetPoint stores a value and sends its position, while SetPointFromPosition goes the other
 * way, from fractions to stored values, and sends nothing. Looks, labels and selection are not
 * stored here; they pass straight through as commands. Methods that index the point list or change
 * one point check the index first and do nothing, or return 0, when it is outside.
 */
#include "toolkit/controllers/ctrl_points_ctrl.h"

#include <algorithm>
#include <cmath>

#include "toolkit/host/gui_command.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

namespace {

// Added before each log10 so that a limit or value of 0 gives -18 instead of minus infinity.
constexpr double kLogGuard = 1e-18;

} // namespace

CtrlPointsCtrl::CtrlPointsCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementCtrlPoints, element_) {
    if (const CtrlPointsProps* p = record.Props<CtrlPointsProps>()) {
        // A negative count would turn into a huge size_t in the assign below. InRange relies on
        // pointCount matching the size of the vector.
        pointCount = std::max(0, p->pointCount);
        logX = p->logAxisX;
        xMin = p->range[0];
        xMax = p->range[1];
        yMin = p->range[2];
        yMax = p->range[3];
    }
    if (element_)
        backColor = ElementBackColor(record);
    points.assign(static_cast<size_t>(pointCount), CtrlPointRecord{});
}

ObjectCtrl* CtrlPointsCtrl::Create(MainView* host, int32_t id, const GuiElement* element) {
    return new CtrlPointsCtrl(host, id, element);
}

// With a log axis from 20 to 20000, x = 200 gives 1/3, one decade of three. With the default
// limits 0 and 1, x = 0.001 gives (-3 + 18) / 18, about 0.83. The limits must differ, or the
// division has a zero divisor.
double CtrlPointsCtrl::FractionX(double x) const {
    if (logX) {
        double lo = std::log10(xMin + kLogGuard);
        return (std::log10(x + kLogGuard) - lo) / (std::log10(xMax + kLogGuard) - lo);
    }
    return (x - xMin) / (xMax - xMin);
}

double CtrlPointsCtrl::FractionY(double y) const {
    return (y - yMin) / (yMax - yMin);
}

double CtrlPointsCtrl::GetPointX(int32_t n) const {
    return InRange(n) ? points[static_cast<size_t>(n)].x : 0.0;
}

double CtrlPointsCtrl::GetPointY(int32_t n) const {
    return InRange(n) ? points[static_cast<size_t>(n)].y : 0.0;
}

// Works on the stored value, which is not clamped, so a point outside the range gives a fraction
// below 0 or above 1, unlike the one SetPoint sends.
double CtrlPointsCtrl::GetPointNormX(int32_t n) const {
    return InRange(n) ? FractionX(points[static_cast<size_t>(n)].x) : 0.0;
}

double CtrlPointsCtrl::GetPointNormY(int32_t n) const {
    return InRange(n) ? FractionY(points[static_cast<size_t>(n)].y) : 0.0;
}

int32_t CtrlPointsCtrl::IsPointShown(int32_t n) const {
    return InRange(n) ? points[static_cast<size_t>(n)].shown : 0;
}

void CtrlPointsCtrl::SetPoint(int32_t n, double x, double y, const double* extra) {
    if (!InRange(n))
        return;
    points[static_cast<size_t>(n)].x = x;
    points[static_cast<size_t>(n)].y = y;
    // std::clamp needs its lower bound first, and a range may run backwards, hence the min and
    // max. With y from -24 to 24, a y of 30 stays stored as 30 but is sent as 24 with fraction 1.
    double cx = std::clamp(x, std::min(xMin, xMax), std::max(xMin, xMax));
    double cy = std::clamp(y, std::min(yMin, yMax), std::max(yMin, yMax));
    // The fifth value tells the view whether extra was given, so that an extra of 0 differs from
    // none.
    double values[6] = {FractionX(cx), FractionY(cy), cx, cy, extra ? 1.0 : 0.0, extra ? *extra : 0.0};
    PointValuesArgs a{n, values};
    Send(GUI_SET_POINT, &a, sizeof a);
}

// Inverse of FractionX and FractionY: on a log axis from 20 to 20000, fx = 1/3 gives 200. The
// fractions are not clamped, so the result can lie outside the ranges.
void CtrlPointsCtrl::SetPointFromPosition(int32_t n, double fx, double fy) {
    if (!InRange(n))
        return;
    CtrlPointRecord& p = points[static_cast<size_t>(n)];
    if (logX) {
        double lo = std::log10(xMin + kLogGuard);
        p.x = std::pow(10.0, lo + (std::log10(xMax + kLogGuard) - lo) * fx);
    } else {
        p.x = xMin + (xMax - xMin) * fx;
    }
    p.y = yMin + (yMax - yMin) * fy;
}

// Affects only later conversions: stored points keep their values, and no command is sent.
void CtrlPointsCtrl::SetYRange(double min, double max) {
    yMin = min;
    yMax = max;
}

void CtrlPointsCtrl::ShowPoint(int32_t n, int32_t flag) {
    if (!InRange(n))
        return;
    points[static_cast<size_t>(n)].shown = flag;
    IndexFlagArgs a{n, flag};
    Send(GUI_SHOW_ITEM, &a, sizeof a);
}

int32_t CtrlPointsCtrl::SelectPoint(int32_t n) {
    return Send(GUI_SELECT_POINT, &n, 4);
}

int32_t CtrlPointsCtrl::GetSelectedPoint() {
    // The same command selects or asks: kGuiAsk requests the current selection, which the view
    // writes over n. The caller gets kGuiAsk back if nothing answers.
    int32_t n = kGuiAsk;
    Send(GUI_SELECT_POINT, &n, 4);
    return n;
}

int32_t CtrlPointsCtrl::GetPointAtCursor() {
    int32_t n = kGuiAsk;
    Send(GUI_POINT_AT_CURSOR, &n, 4);
    return n;
}

plat::Argb CtrlPointsCtrl::GetPointColor(int32_t n) {
    if (!InRange(n))
        return 0;
    plat::Argb color = 0;
    PointColorOutArgs a{n, &color};
    Send(GUI_GET_POINT_COLOR, &a, sizeof a);
    return color;
}

void CtrlPointsCtrl::SetPointColor(int32_t n, plat::Argb color, int32_t selectedLook, int32_t redraw) {
    if (!InRange(n))
        return;
    PointColorRequest r{color, selectedLook, redraw};
    PointColorArgs a{n, &r};
    Send(GUI_SET_POINT_COLOR, &a, sizeof a);
}

void CtrlPointsCtrl::SetPointColors(int32_t n, plat::Argb color, int32_t redraw) {
    if (!InRange(n))
        return;
    // Four commands in all: point and text colour for the selected look, then both for the normal
    // one. SetTextColor changes only the look with flag 0.
    for (int32_t selected : {1, 0}) {
        PointColorRequest r{color, selected, redraw};
        PointColorArgs a{n, &r};
        Send(GUI_SET_POINT_COLOR, &a, sizeof a);
        Send(GUI_SET_POINT_TEXT_COLOR, &a, sizeof a);
    }
}

void CtrlPointsCtrl::SetTextColor(int32_t n, plat::Argb color, int32_t redraw) {
    if (!InRange(n))
        return;
    PointColorRequest r{color, 0, redraw};
    PointColorArgs a{n, &r};
    Send(GUI_SET_POINT_TEXT_COLOR, &a, sizeof a);
}

void CtrlPointsCtrl::SetPointStyle(int32_t n, int32_t style, int32_t selectedLook, int32_t redraw) {
    if (!InRange(n))
        return;
    PointStyleRequest r{style, selectedLook, redraw};
    PointStyleArgs a{n, &r};
    Send(GUI_SET_POINT_STYLE, &a, sizeof a);
}

void CtrlPointsCtrl::SetPointLabel(int32_t n, std::u16string_view text) {
    if (!InRange(n))
        return;
    // The first ten characters, terminated so the view never reads past them.
    char16_t label[kPointLabelChars + 1] = {};
    // A shorter text fills only its own length, and the zeroed array supplies the terminator.
    text.substr(0, kPointLabelChars).copy(label, kPointLabelChars);
    PointTextArgs a{n, label};
    Send(GUI_SET_POINT_LABEL, &a, sizeof a);
}

void CtrlPointsCtrl::ShowPointLabel(int32_t n, int32_t flag) {
    if (!InRange(n))
        return;
    // This command takes the flag by address, whereas ShowPoint and SetPointAutoHide put it in the
    // struct by value.
    PointFlagArgs a{n, &flag};
    Send(GUI_SHOW_POINT_LABEL, &a, sizeof a);
}

void CtrlPointsCtrl::SetPointAutoHide(int32_t n, int32_t flag) {
    if (!InRange(n))
        return;
    IndexFlagArgs a{n, flag};
    Send(GUI_SET_POINT_AUTO_HIDE, &a, sizeof a);
}

int32_t CtrlPointsCtrl::Refresh(int32_t full) {
    return Send(GUI_REDRAW, &full, 4);
}

} // namespace toolkit
