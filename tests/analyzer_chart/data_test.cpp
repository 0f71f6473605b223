// Data sets, peak hold with its timer, draw order and text labels.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/analyzer_chart/chart_fixture.h"

using namespace analyzer;
using charttest::ChartTest;

TEST_F(ChartTest, DataSetsTakeTheirArraysFromTheGraphType) {
    ChartWindow& c = Make();
    c.AddDataSet(nullptr, 3, 0x0000FF, kPenSolid, 1, 0, 0);
    CQXGraph2DData& curve = *c.GetDataSets()[0];
    EXPECT_EQ(curve.name, "UNNAMED_SET");
    // The size counts the terminating zero: 11 characters plus 1.
    EXPECT_EQ(curve.nameSize, 12);
    EXPECT_NE(curve.GetX(), nullptr);
    EXPECT_EQ(curve.GetX1(), nullptr);
    EXPECT_EQ(curve.GetPeaks(), nullptr);
    EXPECT_EQ(curve.GetCount(), 3);
    EXPECT_EQ(curve.penStyle, kPenSolid);

    // The type in force when a set is added decides which arrays it gets. Type 2 gives texts in
    // place of x values, and sets added earlier stay as they are.
    c.SetGraphType(2);
    c.AddDataSet("bars", 4, 0, kPenSolid, 1, 0, 1);
    CQXGraph2DData& bars = *c.GetDataSets()[1];
    EXPECT_EQ(bars.GetX(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(bars.GetPointText(i), "");
    // A set that keeps peaks starts with none held and its counters at zero.
    EXPECT_EQ(bars.GetPeaks()[0], kNoPeak);
    EXPECT_EQ(bars.GetPeakCounters()[3], 0);

    c.SetGraphType(4);
    c.AddDataSet("bands", 2, 0, kPenSolid, 1, 0, 0);
    CQXGraph2DData& bands = *c.GetDataSets()[2];
    // Type 4 bands have two edges each, so this set also owns an array for the upper ones.
    ASSERT_NE(bands.GetX1(), nullptr);
    EXPECT_EQ(bands.GetX1()[1], 0.0);
    // Getters answer an index out of range with -1, or with 0 for a colour.
    EXPECT_EQ(c.GetDataSetVisible(7), -1);
    EXPECT_EQ(c.GetDataSetColour(7), 0u);
    EXPECT_EQ(c.GetDataSetOrder(-1), -1);
    c.SetDataSetColour(7, 5); // out of range: nothing
    c.RemoveDataSet(9);
    EXPECT_EQ(c.GetDataSets().size(), 3u);
}

TEST_F(ChartTest, FailedCopiesZeroTheCallersArrayAndSkipThePeaks) {
    ChartWindow& c = Make();
    c.AddDataSet("a", 4, 0, kPenSolid, 1, 0, 1);
    CQXGraph2DData& s = *c.GetDataSets()[0];
    double x[] = {1, 2, 3}, x1[] = {4, 5, 6}, y[] = {7, 8, 9};
    // A type-1 set has no upper edges: x is copied, x1 zeroed, y left alone.
    EXPECT_EQ(s.SetValues(x, x1, y, 3), -1);
    EXPECT_EQ(s.x[2], 3);
    EXPECT_EQ(x1[0], 0);
    EXPECT_EQ(x1[2], 0);
    EXPECT_EQ(s.y[0], 0);
    EXPECT_EQ(s.yPeak[0], kNoPeak);

    // A count of zero fails too, but the set's count becomes 0 all the same.
    EXPECT_EQ(s.SetValues(x, nullptr, y, 0), -1);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.yPeak[0], kNoPeak);

    // More points than the set holds would write past its arrays: refused.
    double many[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(s.SetXY(many, nullptr, 5), -1);
    // Earlier failures do not block a later good call: y[1] = 8 becomes the peak, and its hold
    // counter starts at the full count.
    EXPECT_EQ(s.SetXY(x, y, 3), 0);
    EXPECT_EQ(s.yPeak[1], 8);
    EXPECT_EQ(s.peakCounters[1], kPeakHoldCount);
}

TEST_F(ChartTest, PeakHoldFallsBackAfterFortyUpdatesInModeTwo) {
    ChartWindow& c = Make();
    c.SetViewRange(0, 1, -20, 20);
    // The axis minimum is read back from the chart, as it is the level the peak falls towards.
    const double ymin = c.yAxisMin;
    c.AddDataSet("held", 1, 0, kPenSolid, 1, 0, 2);
    CQXGraph2DData& s = *c.GetDataSets()[0];
    double v = 10;
    s.SetY(&v);
    EXPECT_EQ(s.yPeak[0], 10);
    // Lower values (here below the axis, so the falling peak stays above them) count down.
    v = -30;
    // The counter starts at 40, and 35 lower values bring it to 5 with the peak still in place.
    for (int i = 0; i < 35; ++i)
        s.SetY(&v);
    EXPECT_EQ(s.peakCounters[0], 5);
    EXPECT_EQ(s.yPeak[0], 10);
    double expected = 10;
    // Each of the last steps scales the height that remains above the axis minimum. With a minimum
    // of -20 the peak goes from 10 to 4, -5.6, -14.24 and -18.848.
    for (int counter = 4; counter >= 1; --counter) {
        s.SetY(&v);
        expected = ymin + (expected - ymin) * counter / 5.0;
        EXPECT_EQ(s.peakCounters[0], counter);
        EXPECT_DOUBLE_EQ(s.yPeak[0], expected);
    }
    s.SetY(&v); // counter 0: cleared
    EXPECT_EQ(s.yPeak[0], kNoPeak);
    EXPECT_EQ(s.peakCounters[0], kPeakHoldCount);
    // With the peak cleared, the next value is taken as the new one, however low it is.
    s.SetY(&v);
    EXPECT_EQ(s.yPeak[0], -30);
    EXPECT_EQ(s.peakCounters[0], kPeakHoldCount);

    // Mode 1 never lowers a peak.
    c.AddDataSet("max", 1, 0, kPenSolid, 1, 0, 1);
    CQXGraph2DData& m = *c.GetDataSets()[1];
    for (double value : {3.0, 9.0, 1.0, -4.0}) {
        v = value;
        m.SetY(&v);
    }
    // 60 updates are more than the hold count of 40, so a peak that could fall would have done so.
    for (int i = 0; i < 60; ++i)
        c.UpdateAllPeaks();
    EXPECT_EQ(m.yPeak[0], 9);
}

TEST_F(ChartTest, ThePeakTimerRunsWhileASetKeepsPeaks) {
    ChartWindow& c = Make();
    c.AddDataSet("plain", 2, 0, kPenSolid, 1, 0, 0);
    EXPECT_EQ(c.peakTimer, 0u);
    c.AddDataSet("a", 2, 0, kPenSolid, 1, 0, 2);
    uintptr_t timer = c.peakTimer;
    EXPECT_EQ(timer, kPeakTimerId);
    c.AddDataSet("b", 2, 0, kPenSolid, 1, 0, 2);
    // All sets share one timer, so a second set with peaks does not start another.
    EXPECT_EQ(c.peakTimer, timer);

    // Each 200 ms tick counts every held point down; nothing else changes.
    double y[] = {4, 4};
    c.SetDataSetY(2, y);
    ASSERT_EQ(c.GetDataSets()[2]->peakCounters[0], 40);
    // Three ticks fit into 600 ms, which takes the counter from 40 to 37, still too high for the
    // peak to fall.
    plat::headless::RunFor(600);
    EXPECT_EQ(c.GetDataSets()[2]->peakCounters[0], 37);
    EXPECT_EQ(c.GetDataSets()[2]->yPeak[0], 4);

    c.RemoveDataSet(1);
    EXPECT_EQ(c.peakTimer, timer);
    // The first removal moved set "b" down to index 1, so this call removes the last set with
    // peaks and stops the timer.
    c.RemoveDataSet(1);
    EXPECT_EQ(c.peakTimer, 0u);
    plat::headless::RunFor(400);
    c.RequestPeakReset(0); // no peaks: no mark
    EXPECT_EQ(c.GetDataSets()[0]->resetRequested, 0);
}

TEST_F(ChartTest, CategoryTextsAreCutToTwentyFourCharacters) {
    ChartWindow& c = Make();
    c.SetGraphType(2);
    c.AddDataSet("cats", 3, 0, kPenSolid, 1, 0, 0);
    CQXGraph2DData& s = *c.GetDataSets()[0];
    const char* thirty = "abcdefghijklmnopqrstuvwxyz0123";
    EXPECT_EQ(s.SetPointText(0, thirty), 0);
    EXPECT_EQ(std::string(s.GetPointText(0)), std::string(thirty, 24));
    // The longest text is counted with its terminating zero, 24 + 1.
    EXPECT_EQ(s.longestText, 25);
    EXPECT_EQ(s.SetPointText(0, "abc"), 0);
    EXPECT_STREQ(s.GetPointText(0), "abc");
    // Index 3 is one past the last of the three points.
    EXPECT_EQ(s.SetPointText(3, "x"), -1);
    EXPECT_EQ(s.SetPointText(0, nullptr), -1);

    const char* names[] = {"63 Hz", "125 Hz", "250 Hz"};
    double y[] = {1, 2, 3};
    EXPECT_EQ(c.SetDataSetPoints(0, names, y, 3), 0);
    EXPECT_STREQ(s.GetPointText(1), "125 Hz");
    EXPECT_EQ(s.y[2], 3);
    // Passing no names clears the texts instead of keeping the old ones, and the count follows the
    // call.
    EXPECT_EQ(c.SetDataSetPoints(0, nullptr, y, 2), 0);
    EXPECT_STREQ(s.GetPointText(1), "");
    EXPECT_EQ(s.count, 2);
}

TEST_F(ChartTest, CurvesAreDrawnInAscendingOrderOfTheirKeys) {
    ChartWindow& c = Make();
    for (const char* n : {"a", "b", "c"})
        c.AddDataSet(n, 1, 0, kPenSolid, 1, 0, 0);
    EXPECT_EQ(c.drawOrder, (std::vector<int32_t>{0, 1, 2}));
    c.SetDataSetOrder(0, 5);
    c.SetDataSetOrder(1, 1);
    c.SetDataSetOrder(2, 3);
    // With the keys a = 5, b = 1 and c = 3 the order is b, c, a. The sorted keys are kept in step
    // with it.
    EXPECT_EQ(c.drawOrder, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(c.orderKeys, (std::vector<int32_t>{1, 3, 5}));
    c.RemoveDataSet(1);
    // Removing b moves c from index 2 to 1, so the remaining order c, a becomes 1, 0: the stored
    // indexes must be renumbered as well.
    EXPECT_EQ(c.drawOrder, (std::vector<int32_t>{1, 0}));
}

TEST_F(ChartTest, LabelsAreKeptByIdAndPlacedByTheirAlignRules) {
    ChartWindow& c = Make();
    EXPECT_EQ(c.RemoveLabel(7), 1);
    c.SetCornerTitle("one");
    // The corner title always uses id 7, so the second call replaces the first label instead of
    // adding one.
    c.SetCornerTitle("two");
    ASSERT_NE(c.FindLabel(7), nullptr);
    EXPECT_EQ(c.FindLabel(7)->text, "two");
    EXPECT_EQ(c.labels.size(), 1u);
    EXPECT_EQ(c.FindLabel(7)->align, 14u);
    EXPECT_EQ(c.FindLabel(7)->x, c.plotRect.right);

    // A text of 256 characters is too long: the call still returns 0 and adds a label, but one
    // without text, id or placement, so it cannot be found as 42.
    std::string long256(256, 'x');
    EXPECT_EQ(c.AddLabel(long256.c_str(), 1, 2, 3, 4, 1, 42, 15), 0);
    CQXGraphLabel* big = c.labels.back();
    EXPECT_EQ(big->id, -1);
    EXPECT_FALSE(big->hasText);
    EXPECT_EQ(big->placement, 0);
    EXPECT_EQ(c.FindLabel(42), nullptr);
    EXPECT_EQ(c.AddLabel(nullptr, 0, 0, 0, 0, 0, 1, 0), -1);

    struct Case {
        uint32_t align;
        plat::Point at;
    };
    // The anchor is (100, 20) and the box 40 by 10. Align 6 shifts left by the full width to x =
    // 60, 15 centres both ways at (80, 15), 14 combines the full width with half the height, 5
    // shifts nothing and 9 moves up by the full height.
    for (Case k :
         {Case{6, {60, 20}}, Case{15, {80, 15}}, Case{14, {60, 15}}, Case{5, {100, 20}}, Case{9, {100, 10}}})
        EXPECT_EQ(CQXGraphLabel("t", 100, 20, 40, 10, 1, 1, k.align).DrawOrigin(), k.at) << k.align;

    // The y axis title is measured with the text turned upright.
    c.SetYAxisTitle("Level");
    CQXGraphLabel* y = c.FindLabel(5);
    ASSERT_NE(y, nullptr);
    EXPECT_GT(y->height, y->width);
}
