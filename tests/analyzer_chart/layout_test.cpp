// Margins, plot area, regions and the value-to-pixel mapping.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/analyzer_chart/chart_fixture.h"

using namespace analyzer;
using charttest::ChartTest;

TEST_F(ChartTest, MarginsAreTheLargerOfTheFractionAndTheMinimum) {
    // Set before Make, so that the first layout already uses it: 8 points * 96 / 72 = 10.67,
    // rounded to 11 pixels.
    style.axisTitleFontSpec.size = 8; // 11 pixels at 96 dpi
    // A plot fraction of 0.8 leaves 0.1 of the size on each side, 40 and 30 pixels; both are below
    // the minimum of 5 * 11 = 55, which wins.
    ChartWindow& c = Make(400, 300, 0.8f);
    // Fractions give 40 and 30; five axis-title sizes give 55.
    for (int32_t m : c.margins)
        EXPECT_EQ(m, 55);
    EXPECT_EQ(c.plotRect, (plat::Rect{55, 55, 345, 245}));
    // 8-point tick font: gaps of 11/3 and 11/2, tick lengths limited by the window size.
    EXPECT_EQ(c.xLabelGap, 3);
    EXPECT_EQ(c.yLabelGap, 5);
    EXPECT_EQ(c.xTickLength, 3); // 300 / 88
    EXPECT_EQ(c.yTickLength, 4); // 400 / 90
    EXPECT_EQ(c.plotRegion.Bounds(), (plat::Rect{55, 55, 346, 246}));
    EXPECT_EQ(c.topRegion.Bounds().top, 0);
    EXPECT_EQ(c.leftRegion.Bounds().left, 0);

    // A negative factor is stored as 0. With no minimum left, the fractions alone decide the
    // margins once the layout is computed again.
    c.SetMinimumMargins(0, -3, 0, 0);
    EXPECT_EQ(c.minMarginFactors[1], 0);
    c.ComputeLayout();
    EXPECT_EQ(c.margins[0], 40);
    EXPECT_EQ(c.margins[2], 30);

    // The old window goes before the next is made; c refers to it and must not be used from here
    // on.
    chart.reset();
    ChartWindow& wide = Make(1000, 300, 0.5f);
    // Half of 1000 shared by two sides is 250, and half of 300 gives 75, both above the minimum.
    EXPECT_EQ(wide.margins[0], 250);
    EXPECT_EQ(wide.margins[2], 75);
}

TEST_F(ChartTest, ANarrowClientKeepsAOnePixelPlotArea) {
    ChartWindow& c = Make(100, 60);
    EXPECT_EQ(c.plotRect.right, c.plotRect.left + 1);
    EXPECT_EQ(c.plotRect.bottom, c.plotRect.top + 1);
}

TEST_F(ChartTest, MappingPutsTheAxisEndsOnThePlotEdgesAndRoundTrips) {
    ChartWindow& c = Make(500, 300);
    c.SetViewRange(-3, 17, 2, 9);
    EXPECT_NEAR(c.XToPixel(c.xAxisMin), c.plotRect.left, 1);
    EXPECT_NEAR(c.YToPixel(c.yAxisMin), c.plotRect.bottom, 1);
    for (double v : {-3.0, 0.0, 4.2, 16.9}) {
        // A pixel stands for a span of values, so the round trip may be off by up to one pixel's
        // worth.
        EXPECT_NEAR(c.PixelToX(c.XToPixel(v)), v, c.xUnitsPerPixel) << v;
    }
    for (double v : {2.0, 5.5, 8.99})
        EXPECT_NEAR(c.PixelToY(c.YToPixel(v)), v, c.yUnitsPerPixel) << v;
    // The edge columns both belong to the plot, hence the + 1.
    EXPECT_DOUBLE_EQ(c.xUnitsPerPixel, (c.xAxisMax - c.xAxisMin) / (c.plotRect.right - c.plotRect.left + 1));

    // A range with its low end above its high end is refused, and the axis keeps the ends it had.
    EXPECT_EQ(c.SetAxisRange(10, 1, 0, 1), -1);
    EXPECT_EQ(c.xAxisMin, -3);
    EXPECT_EQ(c.SetAxisRange(1, 10, 0, 1), 0);
    EXPECT_EQ(c.xAxisMax, 10);
    // A zero scale gives zero offsets.
    c.xUnitsPerPixel = c.yUnitsPerPixel = 0;
    EXPECT_EQ(c.ComputeOffsets(), -1);
    EXPECT_EQ(c.xPixelOffset, 0);
}

TEST_F(ChartTest, UnitsPerPixelOfTheViewReadDecadesOnALogarithmicAxis) {
    ChartWindow& c = Make(400, 300);
    c.SetLogX(1);
    c.SetViewRange(10, 10000, 0, 100);
    double width = c.plotRect.right - c.plotRect.left + 1;
    // The flag works in opposite senses here: true gives decades per pixel, log10(10000) -
    // log10(10) = 3 over the width, but for the axis end true gives the value 10000 and false its
    // decade, 4.
    EXPECT_NEAR(c.GetXUnitsPerPixel(true), 3.0 / width, 1e-12);
    EXPECT_NEAR(c.GetXUnitsPerPixel(false), 9990.0 / width, 1e-9);
    EXPECT_DOUBLE_EQ(c.GetXAxisMax(true), 10000);
    EXPECT_DOUBLE_EQ(c.GetXAxisMax(false), 4);
}
