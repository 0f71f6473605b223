// Pixel probes of the data drawing and the painting around it, on the back picture.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/analyzer_chart/chart_fixture.h"

using namespace analyzer;
using charttest::ChartTest;
using charttest::Rgb;

namespace {
// Colour references hold red in the low byte and blue in the third, while the pixel probes yield
// red in the high byte, so these pass through Rgb before a comparison.
constexpr uint32_t kRed = 0x0000FF; // colour references
constexpr uint32_t kBlue = 0xFF0000;
} // namespace

// Covers both ways a curve is drawn. Ten points over several hundred columns are joined by a thin
// line; 5000 points crowd many into each column, which then shows a vertical span from its lowest
// to its highest value.
TEST_F(ChartTest, CurvesAreLinesUntilTheyHaveMorePointsThanColumns) {
    ChartWindow& c = Make(500, 300);
    c.SetViewRange(0, 1, 0, 1);
    const uint32_t plot = Rgb(style.plotColour);

    // Curves round halves away from zero and the mapping rounds them up: values that fall
    // between pixels keep the probes clear of that difference.
    std::vector<double> x(10), y(10, 0.52);
    // The x values run from 0 to 9/9 = 1, so the line crosses the whole view and passes the middle
    // probe.
    for (int i = 0; i < 10; ++i)
        x[size_t(i)] = i / 9.0;
    c.AddDataSet("line", 10, kRed, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x.data(), nullptr, y.data(), 10);
    c.Redraw(0);
    // Both probes are reused for the dense set below. There 0.52 is no sample value but lies
    // between 0.25 and 0.75, so only a filled band can colour it.
    const int32_t mid = c.XToPixel(0.5), row = c.YToPixel(0.52);
    EXPECT_EQ(Px(mid, row), Rgb(kRed));
    EXPECT_EQ(Px(mid, row - 3), plot);
    EXPECT_EQ(Px(mid, row + 3), plot);

    // 5000 points alternating between 0.25 and 0.75: a filled min/max band per column.
    const int n = 5000;
    std::vector<double> ex(n), ey(n);
    for (int i = 0; i < n; ++i) {
        // Evenly spaced over 0 to 1, 5000 points in a window 500 pixels wide put at least ten in a
        // column, so each column meets both the odd and the even value.
        ex[size_t(i)] = double(i) / (n - 1);
        ey[size_t(i)] = i % 2 ? 0.75 : 0.25;
    }
    // Clearing the list first makes the new set number 0 again, the index the following calls use.
    c.RemoveAllDataSets();
    c.AddDataSet("dense", n, kBlue, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, ex.data(), nullptr, ey.data(), n);
    c.Redraw(0);
    EXPECT_EQ(Px(mid, row), Rgb(kBlue));
    EXPECT_EQ(Px(mid, c.YToPixel(0.7)), Rgb(kBlue));
    EXPECT_EQ(Px(mid, c.YToPixel(0.3)), Rgb(kBlue));
    // Three pixels beyond either limit must be bare, which shows that the band ends at the
    // extremes of the data.
    EXPECT_EQ(Px(mid, c.YToPixel(0.75) - 3), plot);
    EXPECT_EQ(Px(mid, c.YToPixel(0.25) + 3), plot);

    // Hidden sets are not drawn.
    c.SetDataSetVisible(0, 0);
    c.Redraw(0);
    EXPECT_EQ(Px(mid, row), plot);
}

TEST_F(ChartTest, ShortSetsDropToZeroAndRunToTheEndOfTheLongestWhenExtended) {
    ChartWindow& c = Make(500, 300);
    // The range reaches below zero so that the zero line runs inside the plot, away from its
    // edges, and can be probed.
    c.SetViewRange(0, 1, -1, 1);
    double x5[] = {0, 0.25, 0.5, 0.75, 1}, y5[] = {0.5, 0.5, 0.5, 0.5, 0.5};
    double x3[] = {0, 0.25, 0.5}, y3[] = {-0.5, -0.5, -0.5};
    c.AddDataSet("long", 5, kRed, kPenSolid, 1, 0, 0);
    // Only this set is short, with 3 points against 5. The sets on either side of it have the full
    // length, so the longest length is found whether it comes before or after.
    c.AddDataSet("short", 3, kBlue, kPenSolid, 1, 0, 0);
    c.AddDataSet("long too", 5, 0x00FF00, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x5, nullptr, y5, 5);
    c.SetDataSetValues(1, x3, nullptr, y3, 3);
    double y5b[] = {0.8, 0.8, 0.8, 0.8, 0.8};
    c.SetDataSetValues(2, x5, nullptr, y5b, 5);
    const int32_t zeroRow = c.yPixelOffset + c.plotRect.bottom;
    // 0.875 lies beyond the short set's last x of 0.5 and before the long sets' end at 1, so blue
    // can appear there only through the extension.
    const int32_t tail = c.XToPixel(0.875);
    c.Redraw(0);
    // Without the extension the short curve simply ends at its last point and the zero line stays
    // bare.
    EXPECT_EQ(Px(tail, zeroRow), Rgb(style.plotColour));
    c.SetExtendShortSets(1);
    c.Redraw(0);
    EXPECT_EQ(Px(tail, zeroRow), Rgb(kBlue));
    // The sets of full length are not extended.
    EXPECT_EQ(Px(tail, c.YToPixel(0.5)), Rgb(kRed));
}

TEST_F(ChartTest, ALogarithmOfANegativeValueStopsTheCurves) {
    ChartWindow& c = Make(500, 300);
    // The axis is switched to logarithmic before the range is set, so the range 10 to 1000 is read
    // as decades 1 to 3.
    c.SetLogX(1);
    c.SetViewRange(10, 1000, 0, 1);
    double x[] = {0, 100, 1000}, y[] = {0.52, 0.52, 0.52};
    c.AddDataSet("from zero", 3, kRed, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x, nullptr, y, 3);
    EXPECT_EQ(c.DrawCurves(), 0); // 0 Hz is drawn at decade -20
    // XToPixel takes decades here: 1.5 stands for about 31.6, between the points at 0 and 100. The
    // pixel is red because the segment comes in from far left of the plot.
    EXPECT_EQ(Px(c.XToPixel(1.5), c.YToPixel(0.52)), Rgb(kRed));
    x[0] = -1;
    c.SetDataSetValues(0, x, nullptr, y, 3);
    // Zero has a substitute decade but a negative value has none, so the drawing reports failure
    // instead of placing the point.
    EXPECT_EQ(c.DrawCurves(), -1);
}

// Four bars share 401 columns, 100.25 each. The test first checks that width, since the fixed
// column numbers below hold only for it.
TEST_F(ChartTest, BarsFillTheirShareOfThePlotWithAGapAndAPeakLine) {
    ChartWindow& c = Make(520, 300); // plot 401 pixels wide
    c.SetGraphType(2);
    c.AddDataSet("bars", 4, kRed, kPenSolid, 1, 0, 1);
    double y[] = {5.5, 7, 3, 9};
    c.SetDataSetPoints(0, nullptr, y, 4);
    c.SetViewRange(0, 1, 0, 10);
    c.Redraw(0);
    const plat::Rect& p = c.plotRect;
    ASSERT_EQ(p.right - p.left + 1, 401);
    // The row of value 2 lies below the smallest value, 3, so every bar crosses it and only the
    // gaps leave it bare.
    const int32_t L = p.left, mid = c.YToPixel(2);
    const uint32_t plot = Rgb(style.plotColour), bar = Rgb(kRed);
    // Bar 0 covers L+1 .. L+98; L+99 and L+100 are the gaps; bar 1 starts at L+101.
    EXPECT_EQ(Px(L + 1, mid), bar);
    EXPECT_EQ(Px(L + 98, mid), bar);
    EXPECT_EQ(Px(L + 99, mid), plot);
    EXPECT_EQ(Px(L + 100, mid), plot);
    EXPECT_EQ(Px(L + 101, mid), bar);
    // The bar rises from the base line to its value; the peak line sits just above it.
    const int32_t top = c.YToPixel(5.5);
    // L + 50 is about the middle of bar 0, clear of its gaps, so the probes up this column meet
    // the bar, the peak line and the plot in turn.
    EXPECT_EQ(Px(50 + L, top), bar);
    EXPECT_EQ(Px(50 + L, top - 1), 0xFFFF00u);
    EXPECT_EQ(Px(50 + L, top - 3), plot);

    // A peak not held yet (minus the largest double) maps far off the picture; the line
    // then marks the bar's own top.
    c.GetDataSets()[0]->yPeak.assign(4, kNoPeak);
    c.Redraw(0);
    EXPECT_EQ(Px(50 + L, top - 1), 0xFFFF00u);
    EXPECT_EQ(Px(50 + L, top - 2), plot);

    // A thousand points leave less than a pixel each: one line per point.
    std::vector<double> many(1000, 5.0);
    c.RemoveAllDataSets();
    c.AddDataSet("dense", 1000, kBlue, kPenSolid, 1, 0, 0);
    c.SetDataSetPoints(0, nullptr, many.data(), 1000);
    c.Redraw(0);
    EXPECT_EQ(Px(L + 4, mid), Rgb(kBlue)); // point 10 at round(10 * 0.401)
    // These bars end at 5.0, while top is still the row of 5.5, so two pixels above it must be
    // bare.
    EXPECT_EQ(Px(L + 4, top - 2), plot);
}

// Two sets with different marker codes, 4 and 7, at different heights so that their shapes cannot
// overlap. Each shape is probed around the pixel of its data point.
TEST_F(ChartTest, MarkersTakeTheirShapes) {
    ChartWindow& c = Make(500, 300);
    c.SetGraphType(3);
    c.SetViewRange(0, 10, 0, 10);
    double x[] = {3, 7}, y[] = {5, 5};
    c.AddDataSet("squares", 2, kRed, kPenSolid, 1, 4, 0);
    c.SetDataSetValues(0, x, nullptr, y, 2);
    c.AddDataSet("ovals", 2, kBlue, kPenSolid, 1, 7, 0);
    double y2[] = {8, 8};
    c.SetDataSetValues(1, x, nullptr, y2, 2);
    c.Redraw(0);
    const uint32_t plot = Rgb(style.plotColour);
    int32_t sx = c.XToPixel(3), sy = c.YToPixel(5);
    EXPECT_EQ(Px(sx - 3, sy - 3), Rgb(kRed));
    // The square reaches from 3 pixels before the point to 2 after it, an even side of six; the
    // third pixel to the right and below is already outside.
    EXPECT_EQ(Px(sx + 2, sy + 2), Rgb(kRed));
    EXPECT_EQ(Px(sx, sy), Rgb(kRed));
    EXPECT_EQ(Px(sx + 3, sy), plot);
    EXPECT_EQ(Px(sx, sy + 3), plot);
    int32_t ox = c.XToPixel(7), oy = c.YToPixel(8);
    // The line starts 8 pixels above the centre and its last coloured pixel is 7 below it.
    EXPECT_EQ(Px(ox, oy - 8), Rgb(kBlue)); // the line through the oval
    EXPECT_EQ(Px(ox, oy + 7), Rgb(kBlue));
    EXPECT_EQ(Px(ox, oy + 8), plot); // a line leaves out its last pixel
    EXPECT_EQ(Px(ox, oy), Rgb(kBlue));
}

// Each band takes a left edge, a right edge and a height: the first spans 10 to 20 and rises to 5,
// the second 40 to 60 and rises to 8.
TEST_F(ChartTest, BandsStandOnTheZeroLineBetweenTheirEdges) {
    ChartWindow& c = Make(500, 300);
    c.SetGraphType(4);
    c.SetViewRange(0, 100, 0, 10);
    double lo[] = {10, 40}, hi[] = {20, 60}, y[] = {5, 8};
    c.AddDataSet("bands", 2, kRed, kPenSolid, 1, 0, 2);
    c.SetDataSetValues(0, lo, hi, y, 2);
    c.Redraw(0);
    const uint32_t plot = Rgb(style.plotColour);
    // Value 2 lies below the height of both bands, so this row cuts through the first one and
    // shows its side edges.
    const int32_t a = c.XToPixel(10), b = c.XToPixel(20), row = c.YToPixel(2);
    EXPECT_EQ(Px(a, row), plot);
    // The fill starts one pixel inside the left edge and ends two before the right one, which
    // keeps adjoining bands apart.
    EXPECT_EQ(Px(a + 1, row), Rgb(kRed));
    EXPECT_EQ(Px(b - 2, row), Rgb(kRed));
    EXPECT_EQ(Px(b - 1, row), plot);
    EXPECT_EQ(Px(a + 3, c.YToPixel(5)), Rgb(kRed));
    EXPECT_EQ(Px(a + 3, c.YToPixel(5) - 3), plot);
    // No vertical grid on bands.
    c.ShowGrid(1);
    c.Redraw(0);
    int32_t tickX = c.xTickMarks[1].x1;
    // Five pixels below the top is above the tallest band, at 8 of 10, so only a vertical grid
    // line could colour this pixel.
    EXPECT_EQ(Px(tickX, c.plotRect.top + 5), plot);

    // More bands in range than pixel columns: nothing is drawn.
    std::vector<double> l(1000), h(1000), v(1000, 5);
    // Bands 0.1 wide, laid end to end, fill the range 0 to 100. All 1000 are in view, more than a
    // 500-pixel window has columns.
    for (int i = 0; i < 1000; ++i) {
        l[size_t(i)] = i * 0.1;
        h[size_t(i)] = i * 0.1 + 0.1;
    }
    c.RemoveAllDataSets();
    c.AddDataSet("dense", 1000, kBlue, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, l.data(), h.data(), v.data(), 1000);
    EXPECT_EQ(c.DrawBands(), -1);
}

TEST_F(ChartTest, GridTickMarksAndFrameFollowTheStyleAndWhiteMode) {
    ChartWindow& c = Make(500, 300);
    c.ShowGrid(1);
    c.ShowTickMarks(1);
    c.SetViewRange(0, 10, 0, 10);
    c.Redraw(0);
    const plat::Rect& p = c.plotRect;
    // The third tick on each axis is well inside the plot; ticks at the ends would fall on the
    // frame and hide the grid colour.
    const int32_t gridRow = c.yTickMarks[2].y1, gridCol = c.xTickMarks[2].x1;
    const int32_t midRow = (p.top + p.bottom) / 2 + 1, midCol = (p.left + p.right) / 2 + 1;
    EXPECT_EQ(Px(midCol, gridRow), Rgb(style.gridColour));
    EXPECT_EQ(Px(gridCol, midRow), Rgb(style.gridColour));
    EXPECT_EQ(Px(p.left, midRow), Rgb(style.frameColour));
    EXPECT_EQ(Px(p.right, midRow), Rgb(style.frameColour));
    EXPECT_EQ(Px(midCol, p.top), Rgb(style.frameColour));
    // The tick mark and the grid line share this row. Next to the frame the tick mark's colour
    // shows, so it must be painted over the grid line.
    EXPECT_EQ(Px(p.left + 1, gridRow), Rgb(style.frameColour)); // y tick mark
    EXPECT_EQ(Px(2, 2), Rgb(style.backgroundColour));

    // White mode replaces the style's colours with fixed ones: a grey grid, a black frame, and
    // white for both plot and background. The style itself is not changed.
    c.whiteMode = 1;
    c.Redraw(0);
    EXPECT_EQ(Px(midCol, gridRow), 0xA5A5A5u);
    EXPECT_EQ(Px(p.left, midRow), 0x000000u);
    EXPECT_EQ(Px(midCol + 3, midRow + 3), 0xFFFFFFu);
    EXPECT_EQ(Px(2, 2), 0xFFFFFFu);
}

TEST_F(ChartTest, ALegendTallerThanThePlotIsLeftOutUntilCollapsed) {
    ChartWindow& c = Make(500, 300);
    c.ShowLegend(1);
    c.AddDataSet("first", 1, kRed, kPenSolid, 1, 0, 0);
    c.AddDataSet("second", 1, kBlue, kPenSolid, 1, 0, 0);
    c.Redraw(0);
    // An index of -1 asks for the rectangle of the whole legend; a data set's index, as used
    // below, asks for its colour swatch.
    plat::Rect legend = c.GetLegendRect(-1);
    ASSERT_FALSE(legend.Empty());
    EXPECT_EQ(legend.right, c.plotRect.right - 10);
    EXPECT_EQ(legend.top, c.plotRect.top + 10);
    EXPECT_TRUE(plat::GetWindowStyle(c.legendButton) & plat::ws::Visible);
    plat::Rect swatch = c.GetLegendRect(1);
    EXPECT_EQ(swatch.left, legend.left + 5);
    EXPECT_EQ(Px(swatch.left + 2, swatch.top + 2), Rgb(kBlue));
    c.SetDataSetVisible(1, 0); // a hidden set shows an outline only
    c.Redraw(0);
    EXPECT_EQ(Px(swatch.left + 2, swatch.top + 2), Rgb(style.plotColour));
    // The swatch's left column is its outline, which keeps the set's colour while the inside shows
    // the plot.
    EXPECT_EQ(Px(swatch.left, swatch.top + 2), Rgb(kBlue));

    // With 22 entries the legend no longer fits the plot, so the redraw leaves it out and hides
    // its button too.
    for (int i = 0; i < 20; ++i)
        c.AddDataSet("more", 1, kRed, kPenSolid, 1, 0, 0);
    c.Redraw(0);
    EXPECT_FALSE(plat::GetWindowStyle(c.legendButton) & plat::ws::Visible);
    c.legendExpanded = 0;
    c.Redraw(0);
    EXPECT_TRUE(plat::GetWindowStyle(c.legendButton) & plat::ws::Visible);
    // The first legend had two entries, so half its height is that of one: a collapsed legend
    // stays this small however many sets there are.
    EXPECT_EQ(c.GetLegendRect(-1).Height(), legend.Height() / 2);

    c.ShowLegend(0);
    EXPECT_TRUE(c.GetLegendRect(-1).Empty());
    EXPECT_FALSE(plat::GetWindowStyle(c.legendButton) & plat::ws::Visible);
}

TEST_F(ChartTest, TextLabelsArePlacedByTheirPlacementAtEveryPaint) {
    ChartWindow& c = Make(500, 300);
    c.SetTitle("Title");
    // Placement 0 centres the label in the plot and overwrites the position 0, 0 given here;
    // placement 9 below leaves 12, 34 alone.
    c.AddLabel("centre", 0, 0, 40, 10, 0, 50, 15);
    c.AddLabel("own", 12, 34, 20, 10, 9, 51, 5);
    c.Redraw(0);
    plat::Rect plot = c.plotRegion.Bounds();
    CQXGraphLabel* centre = c.FindLabel(50);
    EXPECT_EQ(centre->x, plot.left + plot.Width() / 2);
    EXPECT_EQ(centre->y, plot.top + plot.Height() / 2);
    EXPECT_EQ(c.FindLabel(51)->x, 12); // placements above 7 keep their own position
    CQXGraphLabel* title = c.FindLabel(1);
    // The title is centred in the height of the region above the plot, so its anchor lies half
    // that height above the plot's top edge.
    EXPECT_EQ(title->y, c.plotRect.top - c.topRegion.Bounds().Height() / 2);
    // The title's text is painted in its colour around its anchor.
    bool inked = false;
    for (int32_t x = title->x - title->width / 2; x < title->x + title->width / 2; ++x)
        for (int32_t y = title->y - title->height / 2; y < title->y + title->height / 2; ++y)
            inked = inked || Px(x, y) != Rgb(style.backgroundColour);
    EXPECT_TRUE(inked);
}
// 31 names share one axis, too many to stand side by side. A name is dropped when it would touch
// the last one drawn, so the name after a dropped one can have room again.
TEST_F(ChartTest, CategoryNamesThatWouldRunIntoEachOtherAreLeftOut) {
    ChartWindow& c = Make(640, 400);
    c.SetGraphType(2);
    c.AddDataSet("Bands", 31, 0xD6A73F, kPenSolid, 1, 0, 0);
    const char* names[31] = {"20",  "25",   "31.5",  "40",   "50",    "63",   "80",    "100",
                             "125", "160",  "200",   "250",  "315",   "400",  "500",   "630",
                             "800", "1k",   "1.25k", "1.6k", "2k",    "2.5k", "3.15k", "4k",
                             "5k",  "6.3k", "8k",    "10k",  "12.5k", "16k",  "20k"};
    std::vector<double> v(31, -40);
    c.SetDataSetPoints(0, names, v.data(), 31);
    c.SetViewRange(0, 1, -80, 0);
    c.Redraw(0);
    const plat::Rect& p = c.plotRect;
    const int32_t bandTop = p.bottom - 1 + c.xTickLength + c.xLabelGap;
    auto inked = [&](int32_t i) {
        // The centre of category i, rounded to the nearest pixel: category 0 lies half a category
        // width from the left edge.
        int32_t x = p.left + int32_t(std::floor(double(p.right - p.left) / 31 * (i + 0.5) + 0.5));
        // Five columns by eleven rows below the tick marks are searched, enough to meet some
        // stroke of a centred name without reaching far towards its neighbours.
        for (int32_t y = bandTop; y < bandTop + 11; ++y)
            for (int32_t dx = -2; dx <= 2; ++dx)
                if (Px(x + dx, y) != Rgb(style.backgroundColour))
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0));
    EXPECT_FALSE(inked(1)); // "25" would touch "20"
    EXPECT_TRUE(inked(2));
    EXPECT_TRUE(inked(30));
}

// On a crowded logarithmic axis the decades keep their labels and their neighbours give way;
// an axis with a title and a unit is labelled once, "Title (unit)".
TEST_F(ChartTest, DecadesKeepTheirLabelsAndAnAxisIsLabelledOnce) {
    ChartWindow& c = Make(640, 400);
    c.SetLogX(1);
    c.SetViewRange(20, 20000, -60, 10);
    c.SetXUnit("Hz");
    c.SetYUnit("dB");
    c.SetXAxisTitle("Frequency");
    c.SetYAxisTitle("Level");
    c.Redraw(0);
    const plat::Rect& p = c.plotRect;
    const int32_t bandTop = p.bottom - 1 + c.xTickLength + c.xLabelGap;
    auto inkedAt = [&](double value) {
        for (size_t i = 0; i < c.xTicks.size() && i < c.xTickMarks.size(); ++i) {
            // Ticks are computed numbers, so they are matched within a millionth of the value. The
            // mark with the same index gives the column; a value without a tick counts as not
            // inked.
            if (std::fabs(c.xTicks[i] - value) > 1e-6 * value)
                continue;
            const int32_t x = c.xTickMarks[i].x1;
            for (int32_t y = bandTop; y < bandTop + 11; ++y)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (Px(x + dx, y) != Rgb(style.backgroundColour))
                        return true;
        }
        return false;
    };
    for (double decade : {100.0, 1000.0, 10000.0})
        EXPECT_TRUE(inkedAt(decade)) << decade;
    EXPECT_FALSE(inkedAt(700)) << "a neighbour of a decade gives way";

    // The units are not drawn at their own places; the titles carry them.
    auto inkedNear = [&](const CQXGraphLabel* l) {
        // Searches a box of 13 by 9 pixels around the label's anchor, since one pixel could fall
        // between the strokes of the text.
        for (int32_t x = l->x - 6; x <= l->x + 6; ++x)
            for (int32_t y = l->y - 4; y <= l->y + 4; ++y)
                if (Px(x, y) != Rgb(style.backgroundColour))
                    return true;
        return false;
    };
    EXPECT_FALSE(inkedNear(c.FindLabel(3))) << "no lone y unit above the axis";
    EXPECT_GT(c.FindLabel(4)->x, 0);
    c.SetXAxisTitle("");
    c.SetYAxisTitle("");
    c.Redraw(0);
    EXPECT_TRUE(inkedNear(c.FindLabel(3))) << "without a title the unit stands at its place";
}
