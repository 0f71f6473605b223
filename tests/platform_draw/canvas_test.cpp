#include <gtest/gtest.h>

#include <cmath>

#include "platform/draw/canvas.h"
#include "tests/platform_draw/draw_test_util.h"

using namespace plat;
using drawtest::ColourDistance;

namespace {

constexpr Argb kRed = 0xFFFF0000;
constexpr Argb kWhite = 0xFFFFFFFF;

int AlphaAt(const Surface& s, int x, int y) {
    return int(s.PixelAt(x, y) >> 24);
}

} // namespace

TEST(Canvas, FilledRectangleWithAndWithoutAntiAliasing) {
    Surface s(12, 12);
    {
        Canvas c(s);
        c.SetAntiAlias(false);
        c.FillRectangle(kRed, RectF{2, 3, 5, 4});
    }
    EXPECT_EQ(s.PixelAt(2, 3), kRed); // top-left corner pixel
    EXPECT_EQ(s.PixelAt(6, 6), kRed); // bottom-right pixel inside
    EXPECT_EQ(s.PixelAt(7, 4), 0u);   // right edge
    EXPECT_EQ(s.PixelAt(4, 7), 0u);   // bottom edge
    EXPECT_EQ(s.PixelAt(1, 4), 0u);

    // Anti-aliased, whole numbers sit on pixel centres: the edge pixels are half covered.
    Surface a(12, 12);
    {
        Canvas c(a);
        c.FillRectangle(kRed, RectF{2, 3, 5, 4});
    }
    EXPECT_NEAR(AlphaAt(a, 2, 5), 128, 2);
    EXPECT_EQ(AlphaAt(a, 4, 5), 255);
    EXPECT_NEAR(AlphaAt(a, 7, 5), 128, 2);
    EXPECT_EQ(AlphaAt(a, 8, 5), 0);
}

TEST(Canvas, OutlinedRectangleAndLinesAreCrispOnPixelCentres) {
    Surface s(20, 20);
    {
        Canvas c(s);
        c.DrawRectangle(Pen(kRed), RectF{2, 2, 6, 4});
        c.DrawLine(Pen(0xFF0000FF), PointF{10, 15}, PointF{18, 15});
    }
    EXPECT_EQ(s.PixelAt(2, 4), kRed); // left side
    EXPECT_EQ(s.PixelAt(8, 4), kRed); // right side at x + width
    EXPECT_EQ(s.PixelAt(5, 2), kRed); // top
    EXPECT_EQ(s.PixelAt(5, 6), kRed); // bottom at y + height
    EXPECT_EQ(s.PixelAt(5, 4), 0u);   // inside stays empty
    EXPECT_EQ(s.PixelAt(14, 15), 0xFF0000FFu);
    EXPECT_EQ(s.PixelAt(14, 14), 0u);
    EXPECT_EQ(s.PixelAt(14, 16), 0u);
}

TEST(Canvas, EllipseInsideOutsideAndEdges) {
    for (bool aa : {true, false}) {
        Surface s(40, 30);
        {
            Canvas c(s);
            c.SetAntiAlias(aa);
            c.FillEllipse(kRed, RectF{5, 5, 30, 20});
        }
        EXPECT_EQ(s.PixelAt(20, 15), kRed); // centre
        EXPECT_EQ(s.PixelAt(7, 15), kRed);  // near the left end of the long axis
        EXPECT_EQ(s.PixelAt(6, 6), 0u);     // corner of the box
        EXPECT_EQ(s.PixelAt(20, 3), 0u);    // above
        EXPECT_EQ(s.PixelAt(37, 15), 0u);   // right of it
        if (!aa) {
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    uint32_t p = s.PixelAt(x, y);
                    ASSERT_TRUE(p == 0 || p == kRed) << "partial pixel at " << x << "," << y;
                }
        }
    }
}

TEST(Canvas, PolygonWindingAndAlternateFill) {
    std::vector<PointF> star = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    Surface w(100, 100), a(100, 100);
    {
        Canvas c(w);
        c.FillPolygon(kRed, star, FillMode::Winding);
        Canvas d(a);
        d.FillPolygon(kRed, star, FillMode::Alternate);
    }
    EXPECT_EQ(w.PixelAt(50, 50), kRed);
    EXPECT_EQ(a.PixelAt(50, 50), 0u);
    EXPECT_EQ(w.PixelAt(50, 20), kRed);
    EXPECT_EQ(a.PixelAt(50, 20), kRed);
    EXPECT_EQ(w.PixelAt(5, 80), 0u);
}

TEST(Canvas, PolylineJoinsItsSegments) {
    Surface s(30, 30);
    {
        Canvas c(s);
        c.SetAntiAlias(false);
        c.DrawLines(Pen(kRed), {{5, 5}, {20, 5}, {20, 25}});
    }
    EXPECT_EQ(s.PixelAt(5, 5), kRed);
    EXPECT_EQ(s.PixelAt(20, 5), kRed); // the corner
    EXPECT_EQ(s.PixelAt(20, 15), kRed);
    EXPECT_EQ(s.PixelAt(12, 15), 0u); // not closed: no segment back to the start
    EXPECT_EQ(s.PixelAt(12, 12), 0u);
    EXPECT_EQ(s.PixelAt(20, 26), 0u);
}

TEST(Canvas, DashStylesRepeatInPenWidths) {
    struct Case {
        DashStyle dash;
        std::vector<float> custom;
        std::vector<int> pattern; // on/off run lengths in pen widths
    };
    const Case cases[] = {
        {DashStyle::Solid, {}, {1}},
        {DashStyle::Dash, {}, {3, 1}},
        {DashStyle::Dot, {}, {1, 1}},
        {DashStyle::DashDot, {}, {3, 1, 1, 1}},
        {DashStyle::DashDotDot, {}, {3, 1, 1, 1, 1, 1}},
        {DashStyle::Custom, {6, 6}, {6, 6}},
        {DashStyle::Custom, {2, 5}, {2, 5}},
    };
    const int width = 2;
    for (const Case& cs : cases) {
        Surface s(200, 10);
        {
            Canvas c(s);
            c.SetAntiAlias(false);
            Pen pen(kRed, width, cs.dash);
            pen.customDashes = cs.custom;
            // Even width: the line's edges fall on pixel edges when it runs between centres.
            c.DrawLine(pen, PointF{-0.5f, 4.5f}, PointF{199.5f, 4.5f});
        }
        int period = 0;
        for (int v : cs.pattern)
            period += v * width;
        int at = 0;
        for (size_t i = 0; at < 120; i = (i + 1) % cs.pattern.size()) {
            bool on = cs.pattern.size() == 1 || i % 2 == 0;
            for (int k = 0; k < cs.pattern[i] * width && at < 120; ++k, ++at) {
                EXPECT_EQ(s.PixelAt(at, 4) == kRed, on)
                    << "style " << int(cs.dash) << " x " << at << " period " << period;
                EXPECT_EQ(s.PixelAt(at, 5), s.PixelAt(at, 4)); // two rows thick
            }
        }
        EXPECT_EQ(s.PixelAt(10, 3), 0u);
        EXPECT_EQ(s.PixelAt(10, 6), 0u);
    }
}

TEST(Canvas, ArcsRunClockwiseFromThePositiveXAxis) {
    Surface s(50, 50);
    {
        Canvas c(s);
        c.DrawArc(Pen(kRed, 3), RectF{5, 5, 40, 40}, 0, 90);
    }
    auto inkNear = [&](double degrees) {
        double r = degrees * M_PI / 180;
        int x = int(std::lround(25 + 20 * std::cos(r))), y = int(std::lround(25 + 20 * std::sin(r)));
        return AlphaAt(s, x, y) > 128;
    };
    EXPECT_TRUE(inkNear(10));
    EXPECT_TRUE(inkNear(45)); // below-right: clockwise on screen
    EXPECT_TRUE(inkNear(80));
    EXPECT_FALSE(inkNear(-45)); // above-right
    EXPECT_FALSE(inkNear(135));
    EXPECT_FALSE(inkNear(180));

    // A negative sweep runs the other way.
    Surface n(50, 50);
    {
        Canvas c(n);
        c.DrawArc(Pen(kRed, 3), RectF{5, 5, 40, 40}, 0, -90);
    }
    EXPECT_GT(AlphaAt(n, 39, 11), 128); // about -45 degrees
    EXPECT_EQ(AlphaAt(n, 39, 39), 0);
}

TEST(Canvas, EllipticArcAnglesAreGeometric) {
    // On a flat ellipse the pie from 0 to 45 degrees holds the point at 40 degrees from the
    // centre and not the one at 50, measured as real angles.
    Surface s(80, 40);
    {
        Canvas c(s);
        c.FillPie(kRed, RectF{0, 0, 80, 40}, 0, 45);
    }
    auto at = [&](double degrees) {
        double r = degrees * M_PI / 180;
        return s.PixelAt(int(std::floor(40 + 12 * std::cos(r))), int(std::floor(20 + 12 * std::sin(r))));
    };
    EXPECT_EQ(at(38), kRed);
    EXPECT_EQ(at(52), 0u);
    EXPECT_EQ(at(-10), 0u);
}

TEST(Canvas, FullSweepDrawsTheWholeEllipse) {
    Surface s(40, 40);
    {
        Canvas c(s);
        c.DrawArc(Pen(kRed, 2), RectF{5, 5, 30, 30}, 30, 360);
    }
    for (int deg = 0; deg < 360; deg += 30) {
        double r = deg * M_PI / 180;
        EXPECT_GT(
            AlphaAt(s, int(std::lround(20 + 15 * std::cos(r))), int(std::lround(20 + 15 * std::sin(r)))), 100)
            << deg;
    }
}

TEST(Canvas, ClosedCardinalCurveBulgesThroughItsPoints) {
    std::vector<PointF> square = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    Surface curved(40, 40), straight(40, 40);
    {
        Canvas c(curved);
        c.FillClosedCurve(kRed, square);
        Canvas d(straight);
        d.FillClosedCurve(kRed, square, 0);
    }
    EXPECT_EQ(curved.PixelAt(20, 20), kRed);
    // The default curve passes 2.5 pixels outside the middle of each side.
    EXPECT_EQ(curved.PixelAt(20, 8), kRed);
    EXPECT_EQ(curved.PixelAt(31, 20), kRed);
    EXPECT_EQ(curved.PixelAt(20, 6), 0u);
    EXPECT_EQ(straight.PixelAt(20, 8), 0u); // tension 0: the square itself
    EXPECT_EQ(straight.PixelAt(20, 11), kRed);
}

TEST(Canvas, ClipLimitsDrawingUntilReset) {
    Surface s(20, 20);
    {
        Canvas c(s);
        c.SetClip(RectF{5, 5, 10, 8});
        c.FillRectangle(kRed, RectF{0, 0, 20, 20});
        c.ResetClip();
        c.FillRectangle(0xFF0000FF, RectF{-0.5f, 17.5f, 1, 1}); // exactly pixel (0, 18)
    }
    EXPECT_EQ(s.PixelAt(5, 5), kRed);
    EXPECT_EQ(s.PixelAt(14, 12), kRed);
    EXPECT_EQ(s.PixelAt(15, 10), 0u);
    EXPECT_EQ(s.PixelAt(10, 13), 0u);
    EXPECT_EQ(s.PixelAt(4, 10), 0u);
    EXPECT_EQ(s.PixelAt(0, 18), 0xFF0000FFu);
}

TEST(Canvas, ImagesBlendSourceOverWithConstantAlpha) {
    Surface image(4, 4);
    image.Fill(0x80FF0000); // half-transparent red
    Surface opaqueBlue(4, 4);
    opaqueBlue.Fill(0xFF0000FF);
    Surface s(10, 4);
    s.Fill(kWhite);
    {
        Canvas c(s);
        c.DrawImage(image, 0, 0);
        ImageAttributes half;
        half.alpha = 0.5f;
        c.DrawImage(opaqueBlue, RectF{5, 0, 4, 4}, RectF{0, 0, 4, 4}, half);
    }
    EXPECT_LE(ColourDistance(s.PixelAt(1, 1), 0xFFFF7F7F), 2);
    EXPECT_LE(ColourDistance(s.PixelAt(6, 1), 0xFF7F7FFF), 2);
    EXPECT_EQ(s.PixelAt(4, 1), kWhite); // between the two
}

TEST(Canvas, ColorMatrixRecoloursBeforeBlending) {
    Surface image(2, 2);
    image.Fill(0xFFFF8000); // orange
    ColorMatrix m = IdentityColorMatrix();
    m[0][0] = 0;    // drop red
    m[0][2] = 1;    // red goes to blue
    m[3][3] = 0.5f; // half alpha
    Surface s(2, 2);
    s.Fill(0xFF000000);
    {
        Canvas c(s);
        ImageAttributes a;
        a.matrix = m;
        c.DrawImage(image, RectF{0, 0, 2, 2}, RectF{0, 0, 2, 2}, a);
    }
    // (0, 128, 255) at half alpha over black.
    EXPECT_LE(ColourDistance(s.PixelAt(1, 1), 0xFF004080), 2);
}

TEST(Canvas, PartOfAnImageStripAndMirroredEdgesWhenEnlarging) {
    // A strip of two cells: red then blue. Drawing the second cell shows only blue.
    Surface strip(8, 4);
    Rect second{4, 0, 8, 4};
    strip.Fill(kRed);
    strip.Fill(0xFF0000FF, &second);
    Surface s(16, 8);
    {
        Canvas c(s);
        c.SetInterpolation(Interpolation::Bicubic);
        c.DrawImage(strip, RectF{0, 0, 8, 8}, RectF{4, 0, 4, 4});
        ImageAttributes mirror;
        mirror.mirrorEdges = true;
        c.DrawImage(strip, RectF{8, 0, 8, 8}, RectF{4, 0, 4, 4}, mirror);
    }
    EXPECT_LE(ColourDistance(s.PixelAt(4, 4), 0xFF0000FF), 1);
    // Without mirroring the border pixels fade towards transparent; with it they stay solid.
    EXPECT_LT(AlphaAt(s, 0, 0), 255);
    EXPECT_LE(ColourDistance(s.PixelAt(8, 0), 0xFF0000FF), 1);
    EXPECT_LE(ColourDistance(s.PixelAt(15, 7), 0xFF0000FF), 1);
}

TEST(Canvas, SurfaceDrawnOntoItself) {
    Surface s(10, 1);
    for (int x = 0; x < 10; ++x) {
        Rect px{x, 0, x + 1, 1};
        s.Fill(0xFF000000u | uint32_t(x), &px);
    }
    {
        Canvas c(s);
        c.DrawImage(s, RectF{2, 0, 8, 1}, RectF{0, 0, 8, 1});
    }
    for (int x = 2; x < 10; ++x)
        EXPECT_EQ(s.PixelAt(x, 0) & 255, uint32_t(x - 2)) << x;
}

TEST(Canvas, DegenerateShapesDrawNothingAndLeaveTheCanvasWorking) {
    Surface s(10, 10);
    {
        Canvas c(s);
        c.FillEllipse(kRed, RectF{2, 2, 0, 5});
        c.DrawArc(Pen(kRed), RectF{2, 2, 5, 0}, 0, 90);
        c.FillPolygon(kRed, {{1, 1}, {5, 5}});
        c.FillClosedCurve(kRed, {});
        c.DrawLines(Pen(kRed), {{1, 1}});
        c.DrawImage(Surface(), RectF{0, 0, 5, 5}, RectF{0, 0, 5, 5});
        const float nan = std::nanf("");
        c.FillEllipse(kRed, RectF{nan, 2, 5, 5});
        c.DrawArc(Pen(kRed), RectF{2, 2, 5, 5}, nan, 90);
        c.FillPolygon(kRed, {{1, 1}, {nan, 5}, {5, 1}});
        c.DrawImage(s, RectF{0, 0, 5, 5}, RectF{0, 0, INFINITY, 5});
        Pen gaps(kRed, 1, DashStyle::Custom);
        gaps.customDashes = {0, 0}; // nothing but gaps: drawn solid, not refused
        c.DrawLine(gaps, PointF{0, 9}, PointF{9, 9});
        // Only that line was drawn; nothing else left a mark or stopped the canvas.
        EXPECT_EQ(drawtest::InkBounds(s, 0), (Rect{0, 9, 10, 10})); // the end pixel half covered
        c.FillRectangle(kRed, RectF{-0.5f, -0.5f, 1, 1});
    }
    EXPECT_EQ(s.PixelAt(0, 0), kRed);
}
