/*
 * Keeps a region as a plain list of shapes and works out its pixels one row at a time. Building a
 * shape stores it with its bounding box, or stores nothing when that box is empty. Union appends
 * and Offset shifts, so overlapping shapes stay in the list side by side. ShapeSpans turns one
 * shape and one row into half-open column runs, and Contains, RowSpans and Bounds are all built on
 * it, so hit tests and fills agree on which pixels belong.
 */
#include "platform/draw/region.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace plat {
namespace {

// Pixels whose centre lies in [a, b).
std::pair<int, int> CentreSpan(double a, double b) {
    // Column x has its centre at x + 0.5, so the first one at or after a is ceil(a - 0.5). For
    // [0.5, 2.5) this gives columns 0 and 1; column 2, centred on the end, is out.
    return {int(std::ceil(a - 0.5)), int(std::ceil(b - 0.5))};
}

// Lets callers pass the corners in either order.
Rect NormalBox(int left, int top, int right, int bottom) {
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

} // namespace

Region Region::FromRect(int left, int top, int right, int bottom) {
    Region r;
    Rect box = NormalBox(left, top, right, bottom);
    if (!box.Empty())
        r.shapes_.push_back(Shape{Kind::Rect, box, {}, FillMode::Winding});
    return r;
}

Region Region::FromRects(const std::vector<Rect>& rects) {
    Region r;
    for (const Rect& rc : rects)
        r.Union(FromRect(rc.left, rc.top, rc.right, rc.bottom));
    return r;
}

Region Region::FromEllipse(int left, int top, int right, int bottom) {
    Region r;
    Rect box = NormalBox(left, top, right, bottom);
    if (!box.Empty())
        r.shapes_.push_back(Shape{Kind::Ellipse, box, {}, FillMode::Winding});
    return r;
}

Region Region::FromPolygon(const std::vector<Point>& points, FillMode mode) {
    Region r;
    if (points.size() < 3)
        return r;
    // Starts inverted so that the first point sets all four sides. The largest x and y serve as
    // exclusive ends, since no pixel centre inside the outline lies beyond them.
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const Point& p : points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    if (!box.Empty())
        r.shapes_.push_back(Shape{Kind::Polygon, box, points, mode});
    return r;
}

// Overlaps are not resolved here; RowSpans merges them when a row is asked for.
void Region::Union(const Region& other) {
    shapes_.insert(shapes_.end(), other.shapes_.begin(), other.shapes_.end());
}

void Region::Offset(int dx, int dy) {
    for (Shape& s : shapes_) {
        s.box = Rect{s.box.left + dx, s.box.top + dy, s.box.right + dx, s.box.bottom + dy};
        for (Point& p : s.points)
            p = Point{p.x + dx, p.y + dy};
    }
}

// Appends the runs of one shape in row y to out, without clearing it. Runs from different shapes
// may overlap.
void Region::ShapeSpans(const Shape& s, int y, std::vector<std::pair<int, int>>& out) const {
    if (y < s.box.top || y >= s.box.bottom)
        return;
    double yc = y + 0.5;
    switch (s.kind) {
    case Kind::Rect:
        out.emplace_back(s.box.left, s.box.right);
        return;
    case Kind::Ellipse: {
        // Box (0, 0, 4, 4), row 0: d = (0.5 - 2) / 2 = -0.75 and half is about 1.32, so the ends
        // are 0.68 and 3.32 and the run is [1, 3). The radii are not 0 because empty boxes are
        // never stored.
        double cx = (s.box.left + s.box.right) / 2.0, cy = (s.box.top + s.box.bottom) / 2.0;
        double rx = s.box.Width() / 2.0, ry = s.box.Height() / 2.0;
        double d = (yc - cy) / ry;
        if (d * d > 1)
            return;
        double half = rx * std::sqrt(1 - d * d);
        // Symmetric about the centre: the right end is inclusive like the left one.
        auto span = CentreSpan(cx - half, cx + half);
        if (std::ceil(cx + half - 0.5) == cx + half - 0.5)
            span.second += 1;
        if (span.first < span.second)
            out.push_back(span);
        return;
    }
    case Kind::Polygon: {
        // Crossings of the row's centre line, each with the edge's direction.
        std::vector<std::pair<double, int>> cross;
        size_t n = s.points.size();
        for (size_t i = 0; i < n; ++i) {
            Point a = s.points[i], b = s.points[(i + 1) % n];
            if (a.y == b.y)
                continue;
            int dir = b.y > a.y ? 1 : -1;
            double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            // Corners lie on whole numbers and yc ends in .5, so the line never meets a corner and
            // no crossing is counted twice.
            if (yc < lo || yc >= hi)
                continue;
            double x = a.x + (yc - a.y) * double(b.x - a.x) / double(b.y - a.y);
            cross.emplace_back(x, dir);
        }
        std::sort(cross.begin(), cross.end());
        int winding = 0;
        // Between neighbouring crossings the inside state is constant. Triangle (0,0), (4,0),
        // (0,4) in row 1 crosses at x = 0 and x = 2.5: the count is -1 between them, which is
        // inside, and gives [0, 2).
        for (size_t i = 0; i + 1 < cross.size(); ++i) {
            winding += s.mode == FillMode::Winding ? cross[i].second : 1;
            bool inside = s.mode == FillMode::Winding ? winding != 0 : (winding & 1) != 0;
            if (!inside)
                continue;
            auto span = CentreSpan(cross[i].first, cross[i + 1].first);
            if (span.first < span.second)
                out.push_back(span);
        }
        return;
    }
    }
}

std::vector<std::pair<int, int>> Region::RowSpans(int y) const {
    std::vector<std::pair<int, int>> spans;
    for (const Shape& s : shapes_)
        ShapeSpans(s, y, spans);
    // Sorting by left end lets one pass merge the runs. Touching runs join too: [0, 3) and [3, 5)
    // become [0, 5).
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& sp : spans) {
        if (!merged.empty() && sp.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, sp.second);
        else
            merged.push_back(sp);
    }
    return merged;
}

bool Region::Contains(int x, int y) const {
    std::vector<std::pair<int, int>> spans;
    for (const Shape& s : shapes_) {
        spans.clear();
        ShapeSpans(s, y, spans);
        for (const auto& sp : spans)
            if (x >= sp.first && x < sp.second)
                return true;
    }
    return false;
}

// Scans every row instead of joining the boxes, because a box can have rows without pixels. An
// ellipse in (0, 0, 2, 9) covers no centre in rows 0 and 8, so its bounds are (0, 1, 2, 8).
Rect Region::Bounds() const {
    Rect out{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const Shape& s : shapes_) {
        for (int y = s.box.top; y < s.box.bottom; ++y) {
            std::vector<std::pair<int, int>> spans;
            ShapeSpans(s, y, spans);
            for (const auto& sp : spans) {
                out.left = std::min(out.left, sp.first);
                out.right = std::max(out.right, sp.second);
                out.top = std::min(out.top, y);
                out.bottom = std::max(out.bottom, y + 1);
            }
        }
    }
    return out.Empty() ? Rect{} : out;
}

// Costs a full scan of the rows, as Bounds does.
bool Region::IsEmpty() const {
    return Bounds().Empty();
}

} // namespace plat
