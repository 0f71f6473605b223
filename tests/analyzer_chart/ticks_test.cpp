// Axis ends, major and minor ticks, label formats and tick-mark segments.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/analyzer_chart/chart_fixture.h"

using namespace analyzer;
using charttest::ChartTest;

TEST_F(ChartTest, LinearAxisEndsRoundToTheStepOfTheSpan) {
    ChartWindow& c = Make();
    struct Case {
        double low, high, min, max;
    };
    // 0..30 has step 1 (log10 30 rounds to 1); 0..50 step 10; 3..97 step 10.
    for (Case k : {Case{0, 100, 0, 100}, Case{0, 30, 0, 30}, Case{3, 97, 0, 100}, Case{0.31, 0.79, 0.3, 0.8},
                   Case{-7, 43, -10, 50}}) {
        c.SetViewRange(k.low, k.high, -1, 1);
        EXPECT_NEAR(c.xAxisMin, k.min, 1e-12) << k.low << ".." << k.high;
        EXPECT_NEAR(c.xAxisMax, k.max, 1e-12) << k.low << ".." << k.high;
    }
    c.SetViewRange(0, 50, -1, 1);
    EXPECT_EQ(c.xAxisMax, 50);
    EXPECT_EQ(c.xTicks[1] - c.xTicks[0], 10); // one step of 10 fits five labels easily
}

TEST_F(ChartTest, LinearTicksTakeTheFinestStepWhoseLabelsFit) {
    ChartWindow& c = Make(); // plot area 290 x 190
    c.SetViewRange(0, 100, -10, 10);
    ASSERT_EQ(c.xTickCount, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(c.xTicks[size_t(i)], 10.0 * i);
    EXPECT_EQ(c.xTickFormat, "%.0f");
    EXPECT_GE(c.xMinorCount, 1);
    // y: -10..10 in steps of 1 would need 20 label heights; 190 pixels take 14, so steps of 2.
    ASSERT_EQ(c.yTickCount, 11);
    EXPECT_DOUBLE_EQ(c.yTicks[0], -10);
    EXPECT_DOUBLE_EQ(c.yTicks[1], -8);
    EXPECT_EQ(c.yTickFormat, "%.0f");

    // A span of 0.5 has steps of 0.1: a field width and one decimal on x; 0.05 on y two.
    c.SetViewRange(0, 0.5, 0, 0.05);
    EXPECT_EQ(c.xTickFormat, "%2.1f");
    EXPECT_EQ(c.yTickFormat, "%.2f");
    c.SetViewRange(-1, 0.5, 0, 1);
    EXPECT_EQ(c.xTickFormat, "%3.1f"); // sign, point and decimal (no integer digit below 1)
}

TEST_F(ChartTest, EqualEndsGiveTwoTicksAtThatValue) {
    ChartWindow& c = Make();
    c.SetViewRange(5, 5, -1, 1);
    ASSERT_EQ(c.xTickCount, 2);
    EXPECT_EQ(c.xTicks[0], 5);
    EXPECT_EQ(c.xTicks[1], 5);
    EXPECT_EQ(c.xMinorCount, 1);
}

TEST_F(ChartTest, DecadeAxisHasOneTickPerDecadeAndEightMinorTicks) {
    ChartWindow& c = Make();
    c.SetLogY(1);
    c.SetViewRange(0, 1, 0.01, 1000);
    EXPECT_EQ(c.yAxisMin, -2);
    EXPECT_EQ(c.yAxisMax, 3);
    ASSERT_EQ(c.yTickCount, 6);
    double expected[] = {0.01, 0.1, 1, 10, 100, 1000};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(c.yTicks[size_t(i)], expected[i], expected[i] * 1e-12);
    EXPECT_EQ(c.yTickFormat, "%.2f");
    EXPECT_EQ(c.yMinorCount, 8);
    // Minor marks sit at 2..9 times each decade.
    EXPECT_EQ(c.yTickMarks[6].y1, c.YToPixel(std::log10(0.02)));
    EXPECT_EQ(c.GetYAxisMin(true), 0.01);
}

TEST_F(ChartTest, FineLogarithmicAxisTicksEveryDigitOfEachDecade) {
    ChartWindow& c = Make(600, 300);
    c.SetLogX(1);
    c.SetViewRange(20, 5000, 0, 1);
    std::vector<double> expected;
    for (double m : {10.0, 100.0, 1000.0})
        for (int k = (m == 10 ? 2 : 1); k <= 9 && k * m <= 5000; ++k)
            expected.push_back(k * m);
    ASSERT_EQ(expected.size(), 22u);
    ASSERT_EQ(c.xTickCount, 22);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(c.xTicks[i], expected[i]) << i;
    EXPECT_EQ(c.xTickFormat, "%.0f");
    EXPECT_EQ(c.xMinorCount, 0);
    EXPECT_DOUBLE_EQ(c.xAxisMin, std::log10(20.0));
    EXPECT_DOUBLE_EQ(c.xAxisMax, std::log10(5000.0));

    // Below 1 everything collapses to one tick at 1 with the ends at decade 0.
    c.SetViewRange(0.5, 0.8, 0, 1);
    ASSERT_EQ(c.xTickCount, 1);
    EXPECT_EQ(c.xTicks[0], 1);
    EXPECT_EQ(c.xAxisMin, 0);
    EXPECT_EQ(c.xAxisMax, 0);
}

// The count rule as written leaves out the top tick when the range ends one decade above
// its start (20..500 gave 12 ticks, without 500).
TEST_F(ChartTest, FineLogarithmicAxisKeepsTheTopTickOneDecadeUp) {
    ChartWindow& c = Make(600, 300);
    c.SetLogX(1);
    c.SetViewRange(20, 500, 0, 1);
    ASSERT_EQ(c.xTickCount, 13);
    EXPECT_DOUBLE_EQ(c.xTicks.back(), 500);
    c.SetViewRange(100, 900, 0, 1); // within one decade
    ASSERT_EQ(c.xTickCount, 9);
    EXPECT_DOUBLE_EQ(c.xTicks.back(), 900);
}

TEST_F(ChartTest, RejectedRangesLeaveTheTicksAndRequestAsTheyWere) {
    ChartWindow& c = Make();
    const int32_t resetTicks = c.xTickCount;
    c.SetGraphType(2);
    EXPECT_EQ(c.ComputeTicks(0, 1, 0, 10), -1); // no data set
    EXPECT_EQ(c.xTickCount, resetTicks);

    c.SetGraphType(4);
    c.SetViewRange(0, 10, 0, 10);
    double before[4];
    std::copy(std::begin(c.requestedRange), std::end(c.requestedRange), before);
    std::vector<double> ticks = c.xTicks;
    EXPECT_EQ(c.ComputeTicks(10, 1, 0, 10), -1);
    EXPECT_TRUE(std::equal(before, before + 4, c.requestedRange));
    EXPECT_EQ(c.xTicks, ticks);
    c.SetGraphType(9);
    EXPECT_EQ(c.ComputeTicks(0, 1, 0, 1), -1);
}

TEST_F(ChartTest, SetTicksWithAnEmptyAxisEmptiesBoth) {
    ChartWindow& c = Make();
    double xs[] = {1, 2}, ys[] = {3};
    EXPECT_EQ(c.SetTicks(xs, 2, "%.1f", ys, 1, ""), 0);
    EXPECT_EQ(c.xTickFormat, "%.1f");
    EXPECT_EQ(c.yTickFormat, ""); // an empty format is stored as none
    EXPECT_EQ(c.SetTicks(xs, 0, "%.1f", ys, 1, "%.0f"), -1);
    EXPECT_EQ(c.xTickCount, 0);
    EXPECT_EQ(c.yTickCount, 0);
    EXPECT_TRUE(c.xTicks.empty());
    EXPECT_TRUE(c.yTicks.empty());
    EXPECT_EQ(c.ComputeTickMarks(2, 2), -1);
    EXPECT_EQ(c.xMinorCount, 0);
}

TEST_F(ChartTest, TenOrMoreDecimalsUseABoundedFormat) {
    ChartWindow& c = Make();
    c.SetGraphType(4);
    c.SetViewRange(0, 3e-10, 0, 2e-11);
    EXPECT_EQ(c.xTickFormat, "%.3g");
    EXPECT_EQ(c.yTickFormat, "%.3g");
    c.SetViewRange(0, 3e-8, 0, 1);
    EXPECT_EQ(c.xTickFormat, "%.9f"); // nine decimals still fit the usual form
}

TEST_F(ChartTest, YTickLabelsUseSiPrefixesForLargeValues) {
    struct Case {
        double v;
        const char* text;
    };
    for (Case k : {Case{250000, "250.00k"}, Case{3000000, "3M"}, Case{2.5e9, "2.50G"}, Case{5e11, "500G"},
                   Case{99999, "99999"}, Case{100000, "100.00k"}, Case{1000000, "1M"}, Case{-2e6, "-2M"}})
        EXPECT_EQ(YTickLabel(1, "%.0f", k.v, false), k.text) << k.v;
    // Graph type 5 prints every tick but the last one negated.
    EXPECT_EQ(YTickLabel(5, "%.0f", -60, false), "60");
    EXPECT_EQ(YTickLabel(5, "%.0f", -20, false), "20");
    EXPECT_EQ(YTickLabel(5, "%.0f", 0, true), "0");
}

TEST_F(ChartTest, TickMarksAtThePlotEdgesSnapOntoTheFrame) {
    ChartWindow& c = Make();
    c.SetViewRange(0, 100, 0, 100);
    const plat::Rect& p = c.plotRect;
    // 100 maps to right + 1 and 0 to the left edge; both land on the frame.
    EXPECT_EQ(c.xTickMarks[0].x1, p.left);
    EXPECT_EQ(c.xTickMarks[size_t(c.xTickCount - 1)].x1, p.right);
    EXPECT_EQ(c.yTickMarks[0].y1, p.bottom);
    EXPECT_EQ(c.yTickMarks[size_t(c.yTickCount - 1)].y1, p.top);
    // Major x marks stand on the bottom edge with the x tick length; minor ones are half the
    // longer tick length.
    const TickSegment& major = c.xTickMarks[1];
    EXPECT_EQ(major.y2, p.bottom - 1);
    EXPECT_EQ(major.y2 - major.y1, c.xTickLength);
    ASSERT_GT(c.xMinorCount, 0);
    const TickSegment& minor = c.xTickMarks[size_t(c.xTickCount)];
    EXPECT_EQ(minor.y2 - minor.y1, std::max(c.xTickLength, c.yTickLength) / 2);
    EXPECT_GT(minor.x1, c.xTickMarks[0].x1);
    EXPECT_LT(minor.x1, c.xTickMarks[1].x1);
}
