/*
 * Checks the rectangle and colour arithmetic by exact comparison, with no surface or canvas
 * involved. RectF holds a corner and a size while Rect holds its four edges, so the expected
 * values convert between the two forms.
 */
#include <gtest/gtest.h>

#include "platform/draw/geometry.h"

using namespace plat;

TEST(Geometry, IntersectionIsEmptyAtTheFloatEpsilon) {
    RectF out{-1, -1, -1, -1};
    EXPECT_TRUE(Intersect(RectF{0, 0, 10, 10}, RectF{5, 5, 10, 10}, &out));
    EXPECT_EQ(out, (RectF{5, 5, 5, 5}));
    // Touching edges and slivers thinner than the epsilon do not intersect.
    out = RectF{-1, -1, -1, -1};
    // The output was preset to -1 so the check below can show that a miss leaves it untouched.
    EXPECT_FALSE(Intersect(RectF{0, 0, 10, 10}, RectF{10, 0, 5, 5}, &out));
    EXPECT_EQ(out, (RectF{-1, -1, -1, -1}));
    EXPECT_FALSE(Intersect(RectF{0, 0, 10, 10}, RectF{5, 5, 1e-8f, 3}, nullptr));
    // Near 5, floats lie about 4.8e-7 apart: 5 + 1e-8 rounds back to 5, while 5 + 1e-6 stays above
    // it.
    EXPECT_TRUE(Intersect(RectF{0, 0, 10, 10}, RectF{5, 5, 1e-6f, 3}, nullptr));
    // A zero-height rectangle intersects nothing, not even itself.
    EXPECT_FALSE(Intersect(RectF{3, 4, 10, 0}, RectF{3, 4, 10, 0}, nullptr));
}

TEST(Geometry, EnclosingPixelsOfAFloatArea) {
    // Left and top round down, right and bottom up: 10.5 + 5 = 15.5 gives 16, and 20.25 + 5 =
    // 25.25 gives 26.
    EXPECT_EQ(EnclosingRect(RectF{10.5f, 20.25f, 5, 5}), (Rect{10, 20, 16, 26}));
    EXPECT_EQ(EnclosingRect(RectF{-0.5f, 0, 1, 1}), (Rect{-1, 0, 1, 1}));
    EXPECT_EQ(EnclosingRect(RectF{2, 3, 4, 5}), (Rect{2, 3, 6, 8}));
}

TEST(Geometry, ContainsTakesLeftAndTopButNotRightAndBottom) {
    RectF f{1, 2, 3, 4};
    EXPECT_TRUE(f.Contains(1, 2));
    EXPECT_FALSE(f.Contains(4, 3));
    EXPECT_FALSE(f.Contains(2, 6));
    Rect r{1, 2, 4, 6};
    EXPECT_TRUE(r.Contains(Point{3, 5}));
    EXPECT_FALSE(r.Contains(Point{4, 5}));
    EXPECT_TRUE((Rect{5, 5, 5, 9}).Empty());
}

TEST(Geometry, ColourReferencesKeepRedInTheLowByte) {
    EXPECT_EQ(ArgbFromColorRef(0x00332211), 0xFF112233u);
    EXPECT_EQ(ArgbFromColorRef(0x00332211, 0x80), 0x80112233u);
    EXPECT_EQ(ArgbFromColorRef(0xFFFFFFFF), 0xFFFFFFFFu); // -1 is opaque white
    EXPECT_EQ(RedOf(MakeArgb(1, 2, 3, 4)), 2);
}
