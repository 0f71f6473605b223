#pragma once
// Hit shapes of views: a "SensibleArea" of rectangles, an ellipse or a polygon, kept as
// fractions of the view's size and turned into a region of frame pixels for the view's
// current rectangle.

#include <memory>
#include <vector>

#include "platform/draw/geometry.h"
#include "platform/draw/region.h"
#include "toolkit/description/gui_element.h"

namespace toolkit {

inline constexpr int32_t kHitShapeNone = 0;
inline constexpr int32_t kHitShapeRects = 1;
inline constexpr int32_t kHitShapeEllipse = 2;
inline constexpr int32_t kHitShapePolygon = 3;

// The region of shape (points as fractions of the view's size) placed on rect; null for
// kind 0, too few points, an empty rectangle or ellipse, or fewer than three vertices.
std::unique_ptr<plat::Region> MakeHitRegion(const HitShape& shape, const plat::RectF& rect);

// Divides the values at even positions by width and those at odd positions by height, in
// single precision. False (nothing changed) when either size is not positive.
bool NormaliseShapePoints(std::vector<float>& points, float width, float height);

} // namespace toolkit
