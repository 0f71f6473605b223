#pragma once
// Helpers shared by the drawing tests: pinned fonts, fixture paths and pixel probes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/draw/surface.h"
#include "platform/draw/text.h"

namespace drawtest {

inline std::string Fixture(const std::string& name) {
    return std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/" + name;
}

// Every test that lays out text calls this first: "Arial" is then Liberation Sans.
inline void PinFonts() {
    static bool pinned = plat::UseFontConfigFile(Fixture("fonts.conf"));
    ASSERT_TRUE(pinned);
}

inline int Channel(uint32_t argb, int shift) {
    return int((argb >> shift) & 255);
}

// Largest difference of any channel between two colours.
inline int ColourDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8)
        d = std::max(d, std::abs(Channel(a, s) - Channel(b, s)));
    return d;
}

// Bounds of the pixels for which pick answers true; empty when none.
inline plat::Rect BoundsOf(const plat::Surface& s, const std::function<bool(uint32_t)>& pick) {
    plat::Rect r{s.Width(), s.Height(), 0, 0};
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (pick(s.PixelAt(x, y))) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r.Empty() ? plat::Rect{} : r;
}

// Pixels that differ from the background colour.
inline plat::Rect InkBounds(const plat::Surface& s, uint32_t background) {
    return BoundsOf(s, [background](uint32_t p) { return p != background; });
}

} // namespace drawtest
