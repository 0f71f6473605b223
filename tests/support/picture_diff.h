#pragma once
// Comparing two pictures of one window pixel by pixel, as the hover tests do: what changed
// inside the part that should change, and what changed anywhere else.

#include <utility>

#include "platform/draw/geometry.h"
#include "platform/draw/surface.h"

namespace testgui {

// Pixels that differ between a and b (of one size): {inside r, outside r}. An empty r counts
// every difference as outside.
inline std::pair<int, int> PixelsDiffering(const plat::Surface& a, const plat::Surface& b,
                                           const plat::RectF& r = {}) {
    int in = 0, out = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelAt(x, y) != b.PixelAt(x, y))
                ++(r.Contains(static_cast<float>(x), static_cast<float>(y)) ? in : out);
    return {in, out};
}

} // namespace testgui
