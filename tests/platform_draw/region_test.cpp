/*
 * Pins down which pixels belong to a region built from rectangles, ellipses or polygons, alone or
 * joined. Shapes are judged in whole pixels, with left and top edges inside and right and bottom
 * edges outside. Bounds, RowSpans and the canvas fill must all tell the same story as Contains.
 * Union and Offset change a region in place, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include "platform/draw/canvas.h"
#include "platform/draw/region.h"

using namespace plat;

TEST(Region, RectangleRightAndBottomEdgesAreOutside) {
    Region r = Region::FromRect(10, 20, 30, 25);
    struct {
        int x, y;
        bool in;
    } cases[] = {
        {10, 20, true}, {29, 24, true},  {30, 20, false}, {10, 25, false},
        {9, 22, false}, {20, 19, false}, {29, 25, false},
    };
    for (auto c : cases)
        EXPECT_EQ(r.Contains(c.x, c.y), c.in) << c.x << "," << c.y;
    // The extra parentheses keep the macro from splitting its arguments at the commas in the
    // braces.
    EXPECT_EQ(r.Bounds(), (Rect{10, 20, 30, 25}));
    EXPECT_TRUE(Region::FromRect(5, 5, 5, 9).IsEmpty());
    EXPECT_TRUE(Region().IsEmpty());
    EXPECT_FALSE(Region().Contains(0, 0));
}

TEST(Region, RectListUnionCoversEachRectangle) {
    Region r = Region::FromRects({{0, 0, 4, 4}, {10, 0, 12, 2}});
    EXPECT_TRUE(r.Contains(3, 3));
    EXPECT_TRUE(r.Contains(11, 1));
    EXPECT_FALSE(r.Contains(6, 1)); // the gap between them
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 12, 4}));
    // Spans run left to right as start and end, the end being outside: row 1 gives (0, 4) and (10,
    // 12).
    auto spans = r.RowSpans(1);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1], std::make_pair(10, 12));
}

TEST(Region, EllipseUsesPixelCentres) {
    // Centre (5, 5), radius 5, so a pixel is in when its squared distance is below 25. Pixel (1,
    // 1) gives 3.5² + 3.5² = 24.5 and is in; (1, 0) gives 3.5² + 4.5² = 32.5 and is out.
    Region e = Region::FromEllipse(0, 0, 10, 10);
    EXPECT_TRUE(e.Contains(5, 5));
    EXPECT_TRUE(e.Contains(0, 5));   // centre (0.5, 5.5) lies inside
    EXPECT_TRUE(e.Contains(9, 4));   // mirror image of (0, 5) about the centre
    EXPECT_FALSE(e.Contains(10, 5)); // right edge
    EXPECT_FALSE(e.Contains(5, 10)); // bottom edge
    EXPECT_FALSE(e.Contains(0, 0));  // corner of the box
    EXPECT_TRUE(e.Contains(1, 1));   // (1.5, 1.5) is just inside
    EXPECT_FALSE(e.Contains(1, 0));
    EXPECT_EQ(e.Bounds(), (Rect{0, 0, 10, 10}));
    // Symmetric: every row's run is centred on the box's middle.
    for (int y = 0; y < 10; ++y) {
        auto s = e.RowSpans(y);
        ASSERT_EQ(s.size(), 1u) << y;
        // Row 0 covers pixels 3 to 6, the span (3, 7), and 10 - 7 = 3.
        EXPECT_EQ(s[0].first, 10 - s[0].second) << y;
    }
}

TEST(Region, PolygonWindingFillsTheCentreOfAStar) {
    // A five-point star drawn in one stroke: the pentagon in the middle is wound twice.
    std::vector<Point> star = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    Region winding = Region::FromPolygon(star, FillMode::Winding);
    Region alternate = Region::FromPolygon(star, FillMode::Alternate);
    EXPECT_TRUE(winding.Contains(50, 50));
    // Winding fills wherever the count isn't zero, Alternate only where it is odd, so the middle
    // with its count of 2 is a hole here.
    EXPECT_FALSE(alternate.Contains(50, 50));
    EXPECT_TRUE(winding.Contains(50, 20)); // a tip: inside in both modes
    EXPECT_TRUE(alternate.Contains(50, 20));
    EXPECT_FALSE(winding.Contains(5, 80));
}

TEST(Region, PolygonSquareMatchesTheRectangleRule) {
    // Both shapes must hold x 2 to 7 and y 3 to 6. The loop also covers the pixels around them,
    // where an edge rule that differs would show.
    Region p = Region::FromPolygon({{2, 3}, {8, 3}, {8, 7}, {2, 7}});
    Region r = Region::FromRect(2, 3, 8, 7);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(p.Contains(x, y), r.Contains(x, y)) << x << "," << y;
    EXPECT_TRUE(Region::FromPolygon({{0, 0}, {5, 5}}).IsEmpty()); // fewer than three corners
}

TEST(Region, UnionAndOffset) {
    Region r = Region::FromEllipse(0, 0, 10, 10);
    r.Union(Region::FromRect(20, 0, 25, 5));
    r.Offset(100, 50);
    EXPECT_TRUE(r.Contains(105, 55));
    EXPECT_TRUE(r.Contains(120, 50));
    EXPECT_FALSE(r.Contains(5, 5));
    // The joined box (0, 0, 25, 10) moves as one, by 100 across and 50 down.
    EXPECT_EQ(r.Bounds(), (Rect{100, 50, 125, 60}));
}

TEST(Region, FillPaintsExactlyTheContainedPixels) {
    Region r = Region::FromEllipse(3, 2, 17, 13);
    // The triangle's tip reaches into the lower part of the ellipse, which gives the overlap that
    // the fill below must not paint twice.
    r.Union(Region::FromPolygon({{10, 10}, {19, 19}, {1, 19}}));
    for (bool aa : {true, false}) {
        // A fresh surface each round, since a half-transparent fill blends with what is already
        // there.
        Surface s(20, 20);
        Canvas c(s);
        c.SetAntiAlias(aa);
        // Red 255 at alpha 0x80 is stored premultiplied as 0x80800000; a second coat would raise
        // the alpha to about 0xC0. Edge pixels must match exactly even with antialiasing on, so
        // partial coverage fails too.
        c.FillRegion(0x80FF0000, r); // half alpha: overlaps must not be painted twice
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(s.PixelAt(x, y), r.Contains(x, y) ? 0x80800000u : 0u)
                    << x << "," << y << " aa " << aa;
    }
}
