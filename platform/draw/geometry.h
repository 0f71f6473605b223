#pragma once
// Points, rectangles and colours shared by surfaces, canvases and regions.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plat {

// 0xAARRGGBB, straight (not premultiplied) alpha, as drawing calls take it.
using Argb = uint32_t;

constexpr Argb MakeArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (Argb(a) << 24) | (Argb(r) << 16) | (Argb(g) << 8) | Argb(b);
}
constexpr uint8_t AlphaOf(Argb c) {
    return uint8_t(c >> 24);
}
constexpr uint8_t RedOf(Argb c) {
    return uint8_t(c >> 16);
}
constexpr uint8_t GreenOf(Argb c) {
    return uint8_t(c >> 8);
}
constexpr uint8_t BlueOf(Argb c) {
    return uint8_t(c);
}

// A colour reference keeps red in the low byte (0x00BBGGRR); alpha comes separately.
constexpr Argb ArgbFromColorRef(uint32_t colorRef, uint8_t alpha = 255) {
    return MakeArgb(alpha, uint8_t(colorRef), uint8_t(colorRef >> 8), uint8_t(colorRef >> 16));
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct PointF {
    float x = 0, y = 0;
};

struct SizeF {
    float width = 0, height = 0;
};

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;

    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
    // Empty when the width or height is not above the float epsilon.
    bool IsEmptyArea() const { return width <= 1.1920929e-7f || height <= 1.1920929e-7f; }
    // Left and top edges inside, right and bottom outside.
    bool Contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    bool operator==(const RectF&) const = default;
};

// Intersection as the larger left/top and the smaller right/bottom; false (and out
// unchanged) when the result is empty by the epsilon rule above.
inline bool Intersect(const RectF& a, const RectF& b, RectF* out) {
    float l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    float r = std::min(a.Right(), b.Right()), bt = std::min(a.Bottom(), b.Bottom());
    RectF res{l, t, r - l, bt - t};
    if (res.IsEmptyArea())
        return false;
    if (out)
        *out = res;
    return true;
}

// Which parts of a self-crossing outline are inside: odd crossings, or non-zero winding.
enum class FillMode { Alternate, Winding };

// Integer rectangle as left, top, right, bottom; right and bottom are outside.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};

// The pixels a float area touches: floor of the left/top, ceiling of the right/bottom.
inline Rect EnclosingRect(const RectF& r) {
    return Rect{int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.x + r.width)),
                int(std::ceil(r.y + r.height))};
}

} // namespace plat
