#pragma once
// Regions for hit tests and fills: unions of rectangles, ellipses and polygons in integer
// pixel space. A pixel belongs to a shape when its centre lies inside the shape's outline,
// so a rectangle (l, t, r, b) holds columns l..r-1 and rows t..b-1: the right and bottom
// edges are outside. For an ellipse the same centre rule decides the edge pixels.

#include <vector>

#include "platform/draw/geometry.h"

namespace plat {

class Region {
public:
    Region() = default; // empty
    static Region FromRect(int left, int top, int right, int bottom);
    static Region FromRects(const std::vector<Rect>& rects);
    // The ellipse inscribed in the box (left, top, right, bottom).
    static Region FromEllipse(int left, int top, int right, int bottom);
    static Region FromPolygon(const std::vector<Point>& points, FillMode mode = FillMode::Winding);

    // Adds every pixel of other to this region.
    void Union(const Region& other);
    void Offset(int dx, int dy);

    bool Contains(int x, int y) const;
    bool IsEmpty() const;
    // Smallest rectangle holding every pixel of the region; empty (all 0) for none.
    Rect Bounds() const;
    // The region's pixels in row y as sorted, disjoint [left, right) runs.
    std::vector<std::pair<int, int>> RowSpans(int y) const;

private:
    enum class Kind { Rect, Ellipse, Polygon };
    struct Shape {
        Kind kind = Kind::Rect;
        Rect box;                  // bounds of the outline
        std::vector<Point> points; // polygon corners
        FillMode mode = FillMode::Winding;
    };
    void ShapeSpans(const Shape& s, int y, std::vector<std::pair<int, int>>& out) const;

    std::vector<Shape> shapes_;
};

} // namespace plat
