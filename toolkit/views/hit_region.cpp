/*
 * Places a shape whose points are fractions of a view's size on a pixel rectangle and builds the
 * region it covers, and divides raw points by a size to make such fractions. Because the points
 * are relative, one shape serves the view at any position or size. Rectangle and ellipse edges are
 * cut to whole pixels, while polygon vertices are rounded.
 */
#include "toolkit/views/hit_region.h"

namespace toolkit {

namespace {

// A rectangle of four fractions placed on rect, in single precision as the region's
// corners are computed.
plat::RectF PlacedRect(const float* p, const plat::RectF& rect) {
    // The four values are edges, not a position and size: 0.25, 0.25, 0.75, 0.5 on a 200 by 100
    // rectangle at 10, 20 gives the edges 60, 45, 160, 70, so a result 100 wide and 25 high.
    float left = rect.width * p[0] + rect.x;
    float top = rect.height * p[1] + rect.y;
    float right = rect.width * p[2] + rect.x;
    float bottom = rect.height * p[3] + rect.y;
    return plat::RectF{left, top, right - left, bottom - top};
}

} // namespace

std::unique_ptr<plat::Region> MakeHitRegion(const HitShape& shape, const plat::RectF& rect) {
    const std::vector<float>& p = shape.points;
    size_t n = p.size();
    switch (shape.kind) {
    case kHitShapeRects: {
        std::unique_ptr<plat::Region> region;
        // Leftover values that don't fill a group of four are ignored.
        for (size_t i = 0; i + 3 < n; i += 4) {
            plat::RectF r = PlacedRect(&p[i], rect);
            if (r.IsEmptyArea())
                continue;
            plat::Region part =
                plat::Region::FromRect(static_cast<int>(r.x), static_cast<int>(r.y),
                                       static_cast<int>(r.Right()), static_cast<int>(r.Bottom()));
            // The first rectangle with an area starts the region, so the result stays null when
            // there is none.
            if (!region)
                region = std::make_unique<plat::Region>(std::move(part));
            else
                region->Union(part);
        }
        return region;
    }
    case kHitShapeEllipse: {
        if (n < 4)
            return nullptr;
        plat::RectF r = PlacedRect(p.data(), rect);
        if (r.IsEmptyArea())
            return nullptr;
        return std::make_unique<plat::Region>(
            plat::Region::FromEllipse(static_cast<int>(r.x), static_cast<int>(r.y),
                                      static_cast<int>(r.Right()), static_cast<int>(r.Bottom())));
    }
    case kHitShapePolygon: {
        if (n < 6)
            return nullptr;
        std::vector<plat::Point> vertices;
        for (size_t i = 0; i + 1 < n; i += 2) {
            // Rounded to the nearest pixel (for non-negative positions) in double precision.
            double x = static_cast<double>(rect.x) + 0.5 + static_cast<double>(rect.width * p[i]);
            double y = static_cast<double>(rect.y) + 0.5 + static_cast<double>(rect.height * p[i + 1]);
            vertices.push_back(plat::Point{static_cast<int32_t>(x), static_cast<int32_t>(y)});
        }
        if (vertices.size() < 3)
            return nullptr;
        return std::make_unique<plat::Region>(plat::Region::FromPolygon(vertices, plat::FillMode::Winding));
    }
    default:
        return nullptr;
    }
}

bool NormaliseShapePoints(std::vector<float>& points, float width, float height) {
    // The negated comparisons refuse a NaN size as well as zero and negative ones.
    if (!(width > 0) || !(height > 0))
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        points[i] /= (i % 2 == 0) ? width : height;
    return true;
}

} // namespace toolkit
