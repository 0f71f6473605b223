// The chart view and its controller on the headless display: every series kind probed at
// its mapped pixels in linear and logarithmic x, bars and their highlights, the top series,
// pixel-to-value, and the guarded faults (too many points, unusable ranges).

#include "tests/toolkit_graphics/graphics_fixture.h"

#include <cmath>
#include <functional>

#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/views/chart_object.h"

namespace chart_test {

using namespace toolkit;
using namespace gfxtest;

namespace {

// Chart 10 covers (50, 50) .. (350, 250): with x 0..300 and y -100..100 a value (x, y)
// lies at pixel (50 + x, 150 - y).
const char* kChart = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,0">
    <Chart ID="10" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" LogAxisX="0" RangeXY="0,300,-100,100"/>
  </Interface>
</quentaHD>)";

// Kept fully opaque so a drawn pixel can be compared with them directly. Black is also the
// background of the interface in the layout, so a probe for kBlack means that no series reached
// that pixel.
constexpr plat::Argb kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                     kWhite = 0xFFFFFFFF;

// Gives each test a fresh gui built from the layout above, a controller for chart 10, and the view
// behind it. Tests change the chart through the controller and read results from the view or the
// painted buffer. view is a plain pointer into the gui and must not be used once the gui is gone.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        gui = std::make_unique<GraphicsGui>(kChart);
        ASSERT_EQ(gui->status, 0);
        chart = gui->Controller<ChartCtrl>(10, kElementChart);
        view = gui->Find<ChartObject>(10);
        ASSERT_TRUE(chart && view);
    }
    // The controller goes first: its destruction removes its series from the view, which has to be
    // alive at that moment.
    void TearDown() override {
        chart.reset();
        gui.reset();
    }
    // The count comes from x alone, so y must be at least as long. Bar series can't go through
    // here, because their count is in bars while the arrays hold two corners per bar.
    void Data(int32_t id, std::vector<double> x, std::vector<double> y) {
        chart->SetSeriesData(id, x.data(), y.data(), static_cast<int32_t>(x.size()));
    }
    // Returns a reference and not a copy. A test that compares two paints has to copy the first
    // one before painting again.
    const plat::Surface& Painted() {
        chart->Refresh(1);
        return gui->Buffer();
    }

    std::unique_ptr<GraphicsGui> gui;
    std::unique_ptr<ChartCtrl> chart;
    ChartObject* view = nullptr;
};

} // namespace

// Multiplies instead of adding up, so rounding errors don't pile up. Steps(0, 0.5, 401) ends at
// 200.
std::vector<double> Steps(double first, double step, int count) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i)
        v.push_back(first + step * i);
    return v;
}

// The index must lie in 0..count-1, as it isn't checked. Spike(401, 200, 60) together with
// Steps(0, 0.5, 401) puts the peak at value (100, 60), which is pixel (150, 90).
std::vector<double> Spike(int count, int at, double height) {
    std::vector<double> v(static_cast<size_t>(count), 0.0);
    v[static_cast<size_t>(at)] = height;
    return v;
}

// Probes are chosen from the mapping of the layout. The level curve from (20, 50) to (280, 50)
// runs from pixel (70, 100) to (330, 100), so 60 and 340 lie just past its ends. A fill to 0
// covers rows 100 to 150, a fill to y start goes on to 250. In the last case the way back from
// (330, 100) to (150, 200) crosses (240, 150), while (240, 125) lies between the two branches.
TEST_F(ChartTest, EachSeriesKindDrawsAtItsMappedPixels) {
    struct Probe {
        int x, y;
        plat::Argb colour;
    };
    // One series with the pixels expected of it. x and y must have equal lengths, and black probes
    // matter as much as coloured ones: they catch a fill on the wrong side, or a line join
    // shooting far above the peak at row 90.
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<double> x, y;
        std::vector<Probe> probes;
    };
    // Line red (width 3), fill green.
    const Case cases[] = {
        {"line: a horizontal segment at y = 50",
         1,
         {20, 280},
         {50, 50},
         {{150, 100, kRed}, {80, 100, kRed}, {150, 110, kBlack}, {60, 100, kBlack}, {340, 100, kBlack}}},
        {"line: a slope through its mapped points",
         1,
         {0, 100, 200},
         {0, 50, 50},
         {{100, 125, kRed}, {150, 100, kRed}, {200, 100, kRed}, {100, 100, kBlack}}},
        {"fill to 0: between the curve and y = 0 only",
         2,
         {20, 280},
         {50, 50},
         {{150, 120, kGreen}, {150, 145, kGreen}, {150, 160, kBlack}, {150, 90, kBlack}}},
        {"fill to 0 below the axis as well",
         2,
         {20, 280},
         {-40, -40},
         {{150, 170, kGreen}, {150, 140, kBlack}, {150, 200, kBlack}}},
        {"fill to y start: down to the bottom of the range",
         4,
         {20, 280},
         {50, 50},
         {{150, 120, kGreen}, {150, 200, kGreen}, {150, 245, kGreen}, {150, 90, kBlack}}},
        {"kind 3: the fill to 0 and the line over it",
         3,
         {20, 280},
         {50, 50},
         {{150, 100, kRed}, {150, 130, kGreen}, {150, 170, kBlack}}},
        // A dense curve is drawn with fewer points where it runs straight: never past a bend.
        {"line: one raised point among 401 level ones",
         1,
         Steps(0, 0.5, 401),
         Spike(401, 200, 60.0),
         {{150, 100, kRed},
          {150, 110, kRed},
          {150, 70, kBlack},
          {100, 150, kRed},
          {200, 150, kRed},
          {100, 140, kBlack}}},
        {"line: back to the left below its way out, then right again",
         1,
         {20, 280, 100, 300},
         {50, 50, -50, 50},
         {{150, 100, kRed}, {240, 150, kRed}, {152, 199, kRed}, {240, 125, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case, so its pixels can't satisfy these probes and id 0 is free
        // again.
        chart->RemoveAllSeries();
        // Capacity 512 leaves room for the longest case, 401 points; with less, the data would be
        // cut.
        chart->AddSeries(0, u"s", 512, kGreen, kRed, 3.0f, 0, c.kind);
        Data(0, c.x, c.y);
        const plat::Surface& s = Painted();
        for (const Probe& p : c.probes)
            EXPECT_TRUE(PixelIs(s, p.x, p.y, p.colour)) << "probe " << p.x << "," << p.y;
    }
}

TEST_F(ChartTest, LogarithmicAxisMapsDecadesAndAnswersPixelToValue) {
    // The range is given in plain values, but the view keeps the logarithms: 10 to 10000 becomes 1
    // to 4. Three decades over 300 pixels make 100 pixels each, so x = 2 lies at 50 + 100 = 150.
    ASSERT_EQ(chart->SetXRange(10, 10000, 1), 1);
    EXPECT_FLOAT_EQ(view->GetXStart(), 1.0f);
    EXPECT_FLOAT_EQ(view->GetXEnd(), 4.0f);
    // Vertical lines at 100 Hz and 1 kHz (x given as logarithms): pixels 150 and 250.
    chart->AddSeries(0, u"100", 4, kGreen, kRed, 3.0f, 0, 1);
    chart->AddSeries(1, u"1k", 4, kGreen, kBlue, 3.0f, 0, 1);
    Data(0, {2, 2}, {-50, 50});
    Data(1, {3, 3}, {-50, 50});
    const plat::Surface& s = Painted();
    EXPECT_TRUE(PixelIs(s, 150, 150, kRed));
    EXPECT_TRUE(PixelIs(s, 250, 150, kBlue));
    EXPECT_TRUE(PixelIs(s, 200, 150, kBlack));

    // The point is in the coordinates of the interface, not relative to the chart, so (50, 50) is
    // the chart's own corner. Rows grow downwards while y grows upwards, hence the top gives 100.
    plat::PointF topLeft = chart->PixelToValue({50, 50});
    EXPECT_FLOAT_EQ(topLeft.x, 1.0f);
    EXPECT_FLOAT_EQ(topLeft.y, 100.0f);
    plat::PointF bottomRight = chart->PixelToValue({350, 250});
    EXPECT_FLOAT_EQ(bottomRight.x, 4.0f);
    EXPECT_FLOAT_EQ(bottomRight.y, -100.0f);
    // Pixel 200 is the middle of the axis: 1 + 150 / 100 = 2.5, and 10 to the power 2.5 is about
    // 316.23, the geometric mean of both ends. The tolerance is there because the power magnifies
    // a small float error.
    EXPECT_NEAR(std::pow(10.0, chart->PixelToValue({200, 150}).x), std::sqrt(10.0 * 10000.0), 0.01);

    // The y axis alone leaves x and its logarithmic flag as they were.
    chart->SetYRange(-50, 50, 0);
    EXPECT_EQ(view->IsLogX(), 1);
    EXPECT_FLOAT_EQ(view->GetXEnd(), 4.0f);
    EXPECT_FLOAT_EQ(view->GetYEnd(), 50.0f);
}

TEST_F(ChartTest, BarsFillTheirCornersAndHighlightFlaggedBars) {
    chart->AddSeries(3, u"bars", 6, kGreen, kRed, 1.0f, 0, 8);
    // Three bars (two corner points each); the middle one given right-to-left and top-down.
    std::vector<double> x = {10, 40, 140, 110, 200, 230}, y = {0, 60, 80, 0, 0, 40};
    // The count is 3 bars for 6 values. As pixels the bars cover columns 60 to 90, 160 to 190 and
    // 250 to 280, with tops at rows 90, 70 and 110; row 100 is therefore just above the third one.
    chart->SetSeriesData(3, x.data(), y.data(), 3);
    const plat::Surface& s = Painted();
    EXPECT_TRUE(PixelIs(s, 75, 120, kGreen));
    EXPECT_TRUE(PixelIs(s, 175, 100, kGreen)) << "a mirrored bar is drawn the same";
    EXPECT_TRUE(PixelIs(s, 265, 130, kGreen));
    EXPECT_TRUE(PixelIs(s, 120, 120, kBlack)) << "between bars";
    EXPECT_TRUE(PixelIs(s, 265, 100, kBlack)) << "above the third bar";
    EXPECT_EQ(view->GetLastBarFillCalls(), 1) << "no flag set: one fill";

    // One entry per bar, not per corner; a nonzero entry selects the colour passed along with the
    // flags.
    int32_t flags[3] = {0, 1, 0};
    chart->SetSeriesValues(3, kBlue, flags);
    const plat::Surface& h = Painted();
    EXPECT_TRUE(PixelIs(h, 175, 100, kBlue));
    EXPECT_TRUE(PixelIs(h, 75, 120, kGreen));
    // One fill for the plain bars and one for the flagged bar: bars of one colour share a call, so
    // three bars don't cost three.
    EXPECT_EQ(view->GetLastBarFillCalls(), 2);
}

TEST_F(ChartTest, TopSeriesIsDrawnLastAndSolidHiddenSeriesNotAtAll) {
    chart->AddSeries(0, u"under", 4, kGreen, kRed, 5.0f, 0, 1);
    chart->AddSeries(1, u"over", 4, kGreen, kBlue, 5.0f, ChartSeries::kDash66, 1);
    Data(0, {20, 280}, {0, 0});
    // Both lines cover the same pixels, so the colour found there tells which was drawn last.
    // Column 85 lies in the first 30 pixel dash, which starts at 70.
    Data(1, {20, 280}, {0, 0});
    EXPECT_TRUE(PixelIs(Painted(), 85, 150, kBlue)) << "added last, drawn last";
    chart->SetFrontSeries(0);
    EXPECT_TRUE(PixelIs(Painted(), 100, 150, kRed));
    chart->SetTopSeries(1);
    // Dash 20 is 6 on, 6 off in pen widths (30 pixels each here); as top series it is solid.
    const plat::Surface& s = Painted();
    // The probes span 190 pixels, more than three periods of 60, so a dashed line would leave some
    // of them on a gap.
    for (int x = 75; x < 275; x += 10)
        EXPECT_TRUE(PixelIs(s, x, 150, kBlue)) << x;

    EXPECT_EQ(chart->GetSeriesState(1), 1);
    // Series 1 is still set as the top series here; hiding it has to win over that.
    chart->ShowSeries(1, 0);
    EXPECT_EQ(chart->GetSeriesState(1), 0);
    EXPECT_TRUE(PixelIs(Painted(), 100, 150, kRed)) << "the hidden top series is not drawn";
    chart->ShowSeries(0, 0);
    EXPECT_TRUE(PixelIs(Painted(), 100, 150, kBlack));
}

TEST_F(ChartTest, AFillToTheRangeStartFollowsALaterRangeChange) {
    chart->AddSeries(0, u"area", 4, kGreen, kRed, 1.0f, 0, 4);
    Data(0, {20, 280}, {50, 50});
    EXPECT_TRUE(PixelIs(Painted(), 150, 240, kGreen));
    chart->SetYRange(0, 100, 0); // y start 0: the area now ends at y = 0, pixel 250
    const plat::Surface& s = Painted();
    EXPECT_TRUE(PixelIs(s, 150, 200, kGreen));
    EXPECT_TRUE(PixelIs(s, 150, 140, kBlack)) << "y = 50 lies at pixel 150 now";
    // The three closing points follow the data in the same array: (last x, range start), (first x,
    // range start) and the first point again. With 2 data points they sit at indices 2, 3 and 4.
    // They hold values, not pixels, so a new y start must reach them too.
    const plat::PointF* points = chart->GetSeriesPoints(0);
    ASSERT_NE(points, nullptr);
    EXPECT_FLOAT_EQ(points[2].y, 0.0f); // closing points: range start, then the first y
    EXPECT_FLOAT_EQ(points[3].y, 0.0f);
    EXPECT_FLOAT_EQ(points[4].y, 50.0f);
    // Counts the data only, without the closing points.
    EXPECT_EQ(chart->GetSeriesCount(0), 2);
    EXPECT_EQ(chart->GetSeriesCount(99), 0) << "unknown id: the answer stays";
    EXPECT_EQ(chart->GetSeriesPoints(99), nullptr);
}

TEST_F(ChartTest, MorePointsThanTheSeriesHoldsAreCutToItsCapacity) {
    chart->AddSeries(0, u"small", 4, kGreen, kRed, 3.0f, 0, 3);
    chart->AddSeries(1, u"bars", 3, kGreen, kRed, 1.0f, 0, 8);
    std::vector<double> x(1000), y(1000, 20);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<double>(i);
    // Cutting the data still counts as success: the call answers 1, and the first 4 of the 1000
    // points are kept, with x from 0 to 3.
    ASSERT_EQ(chart->SetSeriesData(0, x.data(), y.data(), 1000), 1);
    EXPECT_EQ(chart->GetSeriesCount(0), 4);
    const plat::PointF* p = chart->GetSeriesPoints(0);
    EXPECT_FLOAT_EQ(p[3].x, 3.0f);
    EXPECT_FLOAT_EQ(p[4].x, 3.0f) << "the closing points follow the cut data";
    EXPECT_FLOAT_EQ(p[5].x, 0.0f);
    // Three bars need six corner points; capacity 3 holds three (capacity + 3 = 6 points).
    chart->SetSeriesData(1, x.data(), y.data(), 500);
    EXPECT_EQ(chart->GetSeriesCount(1), 3);
    // A count of 0 or below changes nothing; a new bar series draws only what its array holds.
    chart->SetSeriesData(0, x.data(), y.data(), 0);
    chart->SetSeriesData(0, x.data(), y.data(), -5);
    EXPECT_EQ(chart->GetSeriesCount(0), 4);
    chart->AddSeries(2, u"fresh bars", 50, kGreen, kRed, 1.0f, 0, 8);
    // Nothing is checked after this paint; the point is that it gets through a bar series with
    // room for 50 that never received data.
    Painted();
}

TEST_F(ChartTest, UnusableRangesDrawNothingAndKeepNumbersFinite) {
    chart->AddSeries(0, u"s", 4, kGreen, kRed, 3.0f, 0, 5);
    Data(0, {20, 280}, {50, 50});
    // Shows that the series is visible with a good range, so the zero counts below can only come
    // from the range.
    ASSERT_TRUE(PixelIs(Painted(), 150, 120, kGreen));

    struct Case {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"empty x range", [&] { chart->SetXRange(100, 100, 0); }},
        {"empty y range", [&] { chart->SetYRange(5, 5, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both axes are restored first, so each case has exactly one unusable axis.
        chart->SetXRange(0, 300, 0);
        chart->SetYRange(-100, 100, 0);
        c.set();
        EXPECT_FALSE(view->HasUsableRange());
        const plat::Surface& s = Painted();
        EXPECT_EQ(CountNear(s, plat::Rect{50, 50, 350, 250}, kGreen), 0);
        EXPECT_EQ(CountNear(s, plat::Rect{50, 50, 350, 250}, kRed), 0);
        plat::PointF v = chart->PixelToValue({120, 130});
        EXPECT_FLOAT_EQ(v.x, 120.0f) << "no answer: the point comes back";
        EXPECT_FLOAT_EQ(v.y, 130.0f);
    }

    // The logarithm of 0 or of a negative end: the x range stays as it was.
    chart->SetXRange(0, 300, 0);
    chart->SetYRange(-100, 100, 0);
    chart->SetXRange(0, 20000, 1);
    chart->SetXRange(-5, 20000, 1);
    EXPECT_EQ(view->IsLogX(), 0);
    EXPECT_FLOAT_EQ(view->GetXStart(), 0.0f);
    EXPECT_FLOAT_EQ(view->GetXEnd(), 300.0f);
    EXPECT_TRUE(PixelIs(Painted(), 150, 120, kGreen));

    // Infinite data values are held inside the drawable range instead of being dropped.
    std::vector<double> x = {20, 150, 280}, y = {50, INFINITY, 50};
    chart->SetSeriesData(0, x.data(), y.data(), 3);
    // Pixel (72, 200) is value (22, -50), right beside the first point and below the curve. It is
    // filled only if the infinite middle point is kept in the outline in a drawable form.
    EXPECT_TRUE(PixelIs(Painted(), 72, 200, kGreen));
}

// Builds its own gui, as this layout gives neither RangeXY nor LogAxisX, and so has to set the
// monitors itself. The controller is declared after the gui and is therefore destroyed before it.
TEST(ChartRange, MissingRangeWithLogarithmicAxisLeavesTheChartBlank) {
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    GraphicsGui gui(R"(<quentaHD Size="1020,600">
      <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,0">
        <Chart ID="10" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250"/>
      </Interface></quentaHD>)");
    ASSERT_EQ(gui.status, 0);
    auto* view = gui.Find<ChartObject>(10);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->HasUsableRange());
    // Taking the logarithm of a missing range could leave an infinity or a NaN in the view, which
    // would spread into each mapped point.
    EXPECT_TRUE(std::isfinite(view->GetXStart()) && std::isfinite(view->GetXEnd()));
    auto chart = gui.Controller<ChartCtrl>(10, kElementChart);
    chart->AddSeries(0, u"s", 4, kGreen, kRed, 3.0f, 0, 5);
    std::vector<double> x = {1, 3}, y = {0, 0};
    chart->SetSeriesData(0, x.data(), y.data(), 2);
    chart->Refresh(1);
    EXPECT_EQ(CountNear(gui.Buffer(), plat::Rect{50, 50, 350, 250}, kGreen), 0);
    // The data set before there was a usable range must show now without being sent again. x from
    // 1 to 3 maps to pixels 50 to 250 and y = 0 to row 150, so the fill down to row 250 is about
    // 200 by 100 pixels, far above the limit of 1000.
    chart->SetXRange(10, 10000, 1);
    chart->SetYRange(-10, 10, 0);
    chart->Refresh(1);
    EXPECT_GT(CountNear(gui.Buffer(), plat::Rect{50, 50, 350, 250}, kGreen), 1000);
}

TEST_F(ChartTest, ControllerCountsCurvesAndRemovesThemAtTheEnd) {
    chart->AddSeries(0, u"a", 4, kGreen, kRed, 1.0f, 0, 1);
    chart->AddSeries(1, u"b", 4, kGreen, kRed, 1.0f, 0, 1);
    EXPECT_EQ(chart->GetCurveCount(), 2);
    // The controller compares the id with its own count of 2 and sends nothing on; id 1 further
    // down passes that test.
    chart->RemoveSeries(5);
    EXPECT_EQ(chart->GetCurveCount(), 2);
    EXPECT_EQ(view->SeriesCount(), 2u) << "an id not below the count sends nothing";
    chart->RemoveSeries(1);
    EXPECT_EQ(chart->GetCurveCount(), 1);
    EXPECT_EQ(view->SeriesCount(), 1u);
    EXPECT_EQ(view->FindSeries(0)->name, u"a");
    // Destroying the controller takes its remaining series out of the view. The view itself
    // belongs to the gui and can still be asked.
    chart.reset();
    EXPECT_EQ(view->SeriesCount(), 0u);

    // The layout has no element 77. The gui still hands out a controller, which keeps its own
    // count of curves although no view stands behind it.
    auto placeholder = gui->Controller<ChartCtrl>(77, kElementChart);
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->HasElement());
    placeholder->AddSeries(0, u"", 4, kGreen, kRed, 1.0f, 0, 1);
    EXPECT_EQ(placeholder->GetCurveCount(), 1);
}

// A paint starts from the series an earlier paint left unchanged and draws only the rest; the
// picture must be the one a paint of every series gives, whatever changed: a curve, its
// colour, which series are shown, the top series or the range.
TEST_F(ChartTest, APaintReusingTheUnchangedSeriesMatchesAFullPaint) {
    // The last colour is half transparent: drawn a second time over a reused picture, it would
    // come out denser and fail the comparison.
    const plat::Argb colours[] = {kRed, kGreen, kBlue, kWhite, 0x80FF8000};
    for (int32_t id = 0; id < 5; ++id) {
        chart->AddSeries(id, u"curve", 8, 0, colours[id], 1.5f + 0.5f * static_cast<float>(id), id % 3, 1);
        // The curves cross one another, for example the first rises from -80 to 40 where the last
        // falls from 40 to 0, so a wrong drawing order shows at the crossings.
        Data(id, {0, 60, 140, 300}, {-80.0 + 30 * id, 40.0 - 10 * id, -20.0 + 15 * id, 70.0 - 25 * id});
    }
    // Crop gives a surface of its own, so the first picture survives the paint it is later
    // compared with. The rectangle is the whole interface.
    auto capture = [&] { return Painted().Crop(plat::Rect{0, 0, 400, 300}); };
    // Compares exactly, without a tolerance, and walks the size of a; both surfaces must be
    // equally large, as two captures are.
    auto same = [](const plat::Surface& a, const plat::Surface& b) {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (a.PixelAt(x, y) != b.PixelAt(x, y))
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
        return ::testing::AssertionSuccess();
    };
    double wobble = 0;
    // The steps build on each other and must run in this order: wobble and the state of the chart
    // carry over from one to the next.
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"the fourth curve moves",
         [&] {
             // A braced list is evaluated from left to right, so the later values already use the
             // raised wobble: the first step sends 7, -7, 3.5 and the next one 14, -14, 7.
             Data(3, {0, 150, 300}, {wobble += 7, -wobble, wobble / 2});
         }},
        {"again",
         [&] {
             Data(3, {0, 150, 300}, {wobble += 7, -wobble, wobble / 2});
         }},
        {"the second curve moves",
         [&] {
             Data(1, {0, 150, 300}, {10, wobble, -10});
         }},
        {"a curve set to the values it has",
         [&] {
             // wobble isn't raised here, so the values equal those of the step before: setting
             // data without a real change must not disturb the picture either.
             Data(1, {0, 150, 300}, {10, wobble, -10});
         }},
        {"the first curve's colour", [&] { chart->SetSeriesAttributes(0, kWhite, 0); }},
        {"the third curve hidden", [&] { chart->ShowSeries(2, 0); }},
        {"and shown again", [&] { chart->ShowSeries(2, 1); }},
        {"the second curve on top", [&] { chart->SetTopSeries(1); }},
        {"the fourth curve moves under the top one",
         [&] {
             // Only a lower curve changes, yet the unchanged top curve has to be drawn over it
             // again.
             Data(3, {0, 300}, {wobble += 7, 0});
         }},
        {"another y range", [&] { chart->SetYRange(-50, 50, 0); }},
        {"nothing", [] {}},
    };
    // Makes the earlier paint that the first step can reuse; without it that step would compare
    // two full paints.
    capture();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const plat::Surface reused = capture();
        // A series added and removed again leaves nothing to reuse: the next paint draws all.
        chart->AddSeries(99, u"gone", 2, 0, kRed, 1.0f, 0, 1);
        chart->RemoveSeries(99);
        // The full paint is also the earlier paint from which the next step starts.
        EXPECT_TRUE(same(reused, capture()));
    }
}

} // namespace chart_test
