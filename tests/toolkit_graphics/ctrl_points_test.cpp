// The control-points view and its controller on the headless display: positions from
// values, the selection order, drag and hover sequences with the events they raise, the
// mouse shared by two views, the nine marker styles and labels by pixel probes, the
// read-out, and the guarded faults (indexes, capture, the wheel's index).

#include "tests/toolkit_graphics/graphics_fixture.h"

#include <cmath>

#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/views/ctrl_points_object.h"

namespace ctrl_points_test {

using namespace toolkit;
using namespace gfxtest;
using testgui::Log;
using testgui::Texts;

namespace {

// Views 11 and 12 lie over chart 10 at (50, 50) .. (350, 250); 11 comes first, so the frame
// hits it first. x: 20 Hz .. 20 kHz logarithmic, y: -20 .. 20.
const char* kPoints = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,0">
    <CtrlPoints ID="11" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" PointsNum="4" MarkerSize="10,10"
        OffsetSensArea="2" BackColRGB="255,255,255" SelectedColorRGB="63,167,214" TextColorRGB="255,255,0"
        RangeXY="20,20000,-20,20" LogAxisX="1" FontSize="12" DblClickEnable="1"/>
    <CtrlPoints ID="12" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" PointsNum="2" MarkerSize="10,10"
        OffsetSensArea="2" BackColRGB="0,255,0" Style="Square" RangeXY="20,20000,-20,20" LogAxisX="1"/>
    <Chart ID="10" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" LogAxisX="1" RangeXY="20,20000,-20,20"/>
  </Interface>
</quentaHD>)";

// The opaque ARGB forms of colours named in the layout above, so a colour changed there must
// change here too. SelectedColorRGB 63,167,214 is 3F A7 D6 in hex, hence kAccent.
constexpr plat::Argb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kAccent = 0xFF3FA7D6, kYellow = 0xFFFFFF00,
                     kGreen = 0xFF00FF00;

// Each test gets a fresh frame with both point views and the chart, a controller for each of the
// three, and a direct pointer to view 11. That lets a test set values through a controller and
// then check what the view holds and what the pixels show.
class CtrlPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The monitor is set before the GUI is built, so the frame opens on a screen of known
        // size.
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        gui = std::make_unique<GraphicsGui>(kPoints);
        // A fatal failure in SetUp keeps the test body from running, so the tests use these
        // pointers without checking them again.
        ASSERT_EQ(gui->status, 0);
        points = gui->Controller<CtrlPointsCtrl>(11, kElementCtrlPoints);
        other = gui->Controller<CtrlPointsCtrl>(12, kElementCtrlPoints);
        chart = gui->Controller<ChartCtrl>(10, kElementChart);
        view = gui->Find<CtrlPointsObject>(11);
        ASSERT_TRUE(points && other && chart && view);
        // Whatever building the frame logged is dropped, so the first Events() of a test holds
        // just what the test caused.
        Log().Clear();
    }
    void TearDown() override {
        // The controllers go before the GUI whose elements they drive. After gui.reset() the raw
        // view pointer must not be used.
        points.reset();
        other.reset();
        chart.reset();
        gui.reset();
    }
    // Places point i of a controller at pixel (px, py) of the frame and shows it.
    static void Place(CtrlPointsCtrl& c, int32_t i, double px, double py) {
        // The layout's mapping run backwards: 300 by 200 is the view's size, 50 its offset, and
        // 1000 is 20000 / 20. Pixel (200, 150) gives fx = 0.5 and fy = 0.5, so x = 20 * sqrt(1000)
        // = 632.46 and y = 0. The 1 - ... turns y over, since pixels grow downwards and values
        // upwards. A change to the views' rectangle or range in kPoints must be repeated here.
        double fx = (px - 50) / 300, fy = 1 - (py - 50) / 200;
        c.SetPoint(i, 20 * std::pow(1000.0, fx), -20 + 40 * fy);
        c.ShowPoint(i, 1);
    }
    // As a panel repaints: the chart restores what lies beneath, then the points go over it.
    const plat::Surface& Painted() {
        // The chart must come first, because it would otherwise cover the markers. View 12 is
        // painted last and so lies over view 11.
        chart->Refresh(0);
        points->Refresh(1);
        other->Refresh(1);
        return gui->Buffer();
    }
    // Take() empties the log, so each call returns the events since the one before. The names are
    // beginnings: "host.OnPoint" lets through OnPointSelected, OnPointMoved and OnPointButton. An
    // event outside this list never shows up in a comparison.
    std::vector<std::string> Events() {
        return Texts(Log().Take(), {"host.OnPoint", "host.OnClick", "host.OnHover", "host.OnWheel",
                                    "host.OnDoubleClick", "host.OnMouseMove"});
    }

    // Declared ahead of the controllers: members are destroyed in reverse order, so the GUI
    // outlives them even without TearDown.
    std::unique_ptr<GraphicsGui> gui;
    std::unique_ptr<CtrlPointsCtrl> points, other;
    std::unique_ptr<ChartCtrl> chart;
    // Borrowed from the GUI, not owned.
    CtrlPointsObject* view = nullptr;
};

} // namespace

TEST_F(CtrlPointsTest, ValuesBecomePositionsAndOutOfRangeValuesSitAtTheEdge) {
    // 400000 is 20 * 20000, so its root, 632.46, is the middle of the logarithmic axis: 50 + 300 /
    // 2 = 200. The value 0 is the middle of -20 .. 20, which puts y at 150.
    points->SetPoint(0, std::sqrt(400000.0), 0);
    EXPECT_NEAR(view->GetPoint(0).x, 200.0f, 0.01);
    EXPECT_NEAR(view->GetPoint(0).y, 150.0f, 0.01);
    EXPECT_NEAR(points->GetPointNormX(0), 0.5, 1e-9);

    // Both values lie past the upper ends, 20000 and 20, so the point lands in the view's top
    // right corner, (350, 50).
    points->SetPoint(1, 100000, 30);
    EXPECT_NEAR(view->GetPoint(1).x, 350.0f, 0.01) << "clamped to the range's end";
    EXPECT_NEAR(view->GetPoint(1).y, 50.0f, 0.01);
    EXPECT_DOUBLE_EQ(points->GetPointY(1), 30.0) << "the controller keeps the true value";
    EXPECT_DOUBLE_EQ(points->GetPointX(1), 100000.0);

    // Positions are fractions from the left and from the bottom: 0.25 of the height is -20 + 0.25
    // * 40 = -10.
    points->SetPointFromPosition(2, 0.5, 0.25);
    EXPECT_NEAR(points->GetPointX(2), std::sqrt(400000.0), 1e-6);
    EXPECT_DOUBLE_EQ(points->GetPointY(2), -10.0);

    // Accessors the panels need beyond the view's own commands.
    EXPECT_DOUBLE_EQ(points->GetXMin(), 20.0);
    EXPECT_DOUBLE_EQ(points->GetXMax(), 20000.0);
    // The default colour is the layout's BackColRGB, 255,255,255.
    EXPECT_EQ(points->GetDefaultPointColor(), kWhite);
    EXPECT_EQ(points->GetPointCount(), 4);
}

TEST_F(CtrlPointsTest, IndexesOutsideThePointsAreIgnoredEverywhere) {
    points->SetPoint(0, 1000, 5);
    // Valid indexes are 0 .. 3, so these are one below, one past the end and one far beyond.
    for (int32_t n : {-1, 4, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(points->GetPointX(n), 0.0);
        EXPECT_EQ(points->GetPointY(n), 0.0);
        EXPECT_EQ(points->GetPointNormX(n), 0.0);
        EXPECT_EQ(points->GetPointNormY(n), 0.0);
        EXPECT_EQ(points->IsPointShown(n), 0);
        EXPECT_EQ(points->GetPointColor(n), 0u);
        // The setters return nothing to check. They must neither crash nor touch a real point,
        // which the value of point 0 confirms after the loop.
        points->SetPoint(n, 1, 1);
        points->ShowPoint(n, 1);
        points->SetPointLabel(n, u"x");
        points->SetPointStyle(n, 3, 0, 1);
    }
    EXPECT_DOUBLE_EQ(points->GetPointX(0), 1000.0);
    // The view refuses them too, whatever a caller sends.
    int32_t bad[2] = {7, 1};
    // Sent through the host, the command skips the controller and its index check, so here the
    // view itself has to turn down index 7.
    gui->host->SendCommand(11, kElementCtrlPoints, GUI_SHOW_ITEM, bad, sizeof bad);
    EXPECT_EQ(points->GetSelectedPoint(), -1);
}

TEST_F(CtrlPointsTest, SelectionSetsTheOrderAndTheSelectedLook) {
    points->SelectPoint(2);
    // The selected index moves to the front and the others keep their ascending order behind it.
    // Selecting -1 brings back the plain order.
    EXPECT_EQ(view->GetOrder(), (std::vector<int32_t>{2, 0, 1, 3}));
    EXPECT_EQ(points->GetSelectedPoint(), 2);
    points->SelectPoint(-1);
    EXPECT_EQ(view->GetOrder(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(points->GetSelectedPoint(), -1);

    // Two points at one place: the selected one is drawn last, in the selected colour.
    Place(*points, 0, 200, 150);
    Place(*points, 1, 200, 150);
    // With nothing selected both markers are white, so this is just the starting state. Accent at
    // the same pixel afterwards can come from point 1 alone, which shows that it lies on top.
    EXPECT_TRUE(PixelIs(Painted(), 200, 150, kWhite));
    points->SelectPoint(1);
    EXPECT_TRUE(PixelIs(Painted(), 200, 150, kAccent));
    // Colour 0 restores the default; setting the same colour again repaints nothing.
    points->SetPointColor(1, 0xFFFF00FF, 1, 1);
    // Point 1 is still selected here, so a colour of its own wins over the selected colour. Once
    // it is cleared with 0, the accent returns, not the default white.
    EXPECT_TRUE(PixelIs(Painted(), 200, 150, 0xFFFF00FF));
    points->SetPointColor(1, 0, 1, 1);
    EXPECT_TRUE(PixelIs(Painted(), 200, 150, kAccent));
}

TEST_F(CtrlPointsTest, DragRaisesSelectMovesAndReleaseWithNormalisedPositions) {
    Place(*points, 0, 200, 150);
    Place(*points, 1, 100, 100);
    Painted();
    Log().Clear();

    // One pixel right of and below the centre, which gives the drag a grab offset of (1, 1).
    gui->Press(201, 151);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnPointSelected#11(0,1)", "host.OnPointButton#11(0,1)"}));
    EXPECT_TRUE(view->IsDragging());

    gui->Move(221, 141); // the point keeps the grab offset of (1, 1)
    // The arguments start with the index and the position in whole percent, cut off rather than
    // rounded. The centre is now (220, 140): x = 170 / 300 = 56.7 %, sent as 56, and y = 1 - 90 /
    // 200 = 55 %.
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnPointMoved#11(0,56,55,1)"}));
    EXPECT_TRUE(PixelIs(gui->Buffer(), 220, 140, kAccent)) << "drawn at its new place, selected";
    EXPECT_TRUE(PixelIs(gui->Buffer(), 200, 150, kBlack)) << "the old place is restored from the snapshot";
    EXPECT_TRUE(PixelIs(gui->Buffer(), 100, 100, kWhite)) << "the other point stays";

    gui->Move(221, 141);
    EXPECT_TRUE(Events().empty()) << "a step to the same pixel raises nothing";

    gui->Move(400, 290); // past the view's edge: not limited
    // The centre is (399, 289): x = 349 / 300 gives 116, and y = 1 - 239 / 200 = -19.5 % gives
    // -19, cut towards zero. A receiver has to expect values below 0 and above 100.
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnPointMoved#11(0,116,-19,1)"}));

    gui->Release(400, 290);
    // The click comes before the button event. OnPointButton ends in 1 for a press and 0 for a
    // release.
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnClick#11(0,0)", "host.OnPointButton#11(0,0)"}));
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(points->GetSelectedPoint(), 0) << "a release keeps the selection";
}

TEST_F(CtrlPointsTest, ADragRestoresOnlyTheChartAndLeavesItsNeighboursAlone) {
    Place(*points, 0, 200, 150);
    Painted();
    // A neighbouring control just above and beside the chart changes its look after the paint
    // (a button pressed, a value rewritten).
    plat::Surface& back = *gui->Frame(1)->GetMemDC();
    // Both strips lie 2 pixels outside the view, whose top is at 50 and right edge at 350. They
    // are painted straight into the frame's buffer after the last paint, so a restore reaching
    // past the chart's edge would wipe them out.
    plat::Rect above{150, 42, 250, 48}, beside{352, 100, 358, 150};
    back.Fill(kYellow, &above);
    back.Fill(kYellow, &beside);

    gui->Press(201, 151);
    gui->Move(221, 141);
    gui->Release(221, 141);
    EXPECT_TRUE(PixelIs(gui->Buffer(), 200, 45, kYellow)) << "the row above the chart is not painted over";
    EXPECT_TRUE(PixelIs(gui->Buffer(), 355, 120, kYellow))
        << "the control beside the chart is not painted over";
    EXPECT_TRUE(PixelIs(gui->Buffer(), 200, 150, kBlack)) << "the old place is still restored";
}

TEST_F(CtrlPointsTest, HoverFollowsThePointerAndBringsBackOnlyAutoHiddenPoints) {
    Place(*points, 0, 200, 150);
    Place(*points, 1, 100, 100);
    // ShowPoint is not called for points 2 and 3, so they start hidden. They differ in the
    // auto-hide flag, which decides whether hovering brings them back.
    points->SetPoint(2, 20 * std::pow(1000.0, 250.0 / 300), 0); // at (300, 150), hidden
    points->SetPointAutoHide(2, 1);
    points->SetPoint(3, 20 * std::pow(1000.0, 50.0 / 300), 0); // at (100, 150), hidden for good
    Painted();
    gui->Press(60, 240); // makes the view the frame's focus view; grabs nothing
    gui->Release(60, 240);
    Log().Clear();

    // Moves go to both views in turn; view 12 has nothing under the pointer.
    gui->Move(101, 101);
    // The first argument is 0 with a point under the pointer and 1 without. The second is not the
    // index, as it is 1 for point 1 here and for point 2 below, so the index is checked through
    // GetHovered() and the host's hoverIndex.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnHoverChange#11(0,1,0)", "host.OnHoverChange#12(1,0,0)"}));
    EXPECT_EQ(view->GetHovered(), 1);
    EXPECT_EQ(gui->host->hoverIndex, 1);

    gui->Move(300, 150);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnHoverChange#11(0,1,0)", "host.OnHoverChange#12(1,0,0)"}));
    EXPECT_EQ(view->GetHovered(), 2) << "an auto-hidden point comes back under the pointer";
    // The view shows the point for the hover without telling the controller, so the two flags
    // differ while the pointer is over it.
    EXPECT_EQ(points->IsPointShown(2), 0) << "the controller's copy is its own";
    EXPECT_EQ(view->GetPoint(2).shown, 1);

    gui->Move(100, 150);
    // View 11 raises a start and an end within this one move, hence three events instead of two.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnHoverChange#11(0,1,0)", "host.OnHoverChange#11(1,0,0)",
                                        "host.OnHoverChange#12(1,0,0)"}))
        << "a hidden point without auto-hide: hover ends at once";
    EXPECT_EQ(view->GetHovered(), -1);
    EXPECT_EQ(view->GetPoint(2).shown, 0) << "hidden again once the pointer left it";

    gui->Move(250, 220);
    // Over an empty place each view reports that there is no hover, even though view 11 had none
    // before.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnHoverChange#11(1,0,0)", "host.OnHoverChange#12(1,0,0)"}));
}

TEST_F(CtrlPointsTest, APressOnNoPointReleasesTheCaptureAndReportsMinusOne) {
    Place(*points, 0, 200, 150);
    Painted();
    Log().Clear();
    gui->Press(80, 80);
    EXPECT_EQ(plat::GetCapture(), plat::Hwnd(0)) << "nothing grabbed: the frame holds no capture";
    gui->Release(80, 80);
    // With no point hit, press and release still raise OnPointButton with index -1, but there is
    // no OnPointSelected and no OnClick.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnPointButton#11(-1,1)", "host.OnPointButton#11(-1,0)"}));

    gui->Press(200, 150);
    EXPECT_NE(plat::GetCapture(), plat::Hwnd(0)) << "a grab holds the capture until the release";
    gui->Release(200, 150);
    EXPECT_EQ(plat::GetCapture(), plat::Hwnd(0));
}

TEST_F(CtrlPointsTest, TwoViewsShareTheMouse) {
    Place(*points, 0, 200, 150);
    Place(*other, 1, 120, 200);
    Painted();
    Log().Clear();
    gui->Press(120, 200); // view 11 is hit first; the point belongs to view 12
    // The selection comes from view 12, which owns the point, but the button event carries the ID
    // of view 11, which got the mouse first. Index 1 in that event is therefore a point of view
    // 12.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnPointSelected#12(1,1)", "host.OnPointButton#11(1,1)"}));
    gui->Move(130, 200);
    std::vector<std::string> moved = Events();
    ASSERT_FALSE(moved.empty());
    // Just the last event is compared, so others raised by the move may precede it. Pressed at its
    // centre, the point follows exactly to (130, 200): 80 / 300 is sent as 26, and 1 - 150 / 200
    // as 25.
    EXPECT_EQ(moved.back(), "host.OnPointMoved#12(1,26,25,1)");
    // The layout gives view 12 no SelectedColorRGB, so red is the built-in default and not the
    // accent of view 11.
    EXPECT_TRUE(PixelIs(gui->Buffer(), 130, 200, 0xFFFF0000)) << "selected: the element's selected colour";
    gui->Release(130, 200);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnClick#12(0,1)", "host.OnPointButton#11(1,0)"}));
    // Each view keeps its own selection, so grabbing a point in one leaves the other's at -1.
    EXPECT_EQ(other->GetSelectedPoint(), 1);
    EXPECT_EQ(points->GetSelectedPoint(), -1);
}

TEST_F(CtrlPointsTest, EveryMarkerStyleDrawsItsShape) {
    // An offset from the marker's centre and whether the marker's white is expected there. Probes
    // that must stay dark tell the shapes apart: a circle of radius 5 covers (3, 3), 4.2 pixels
    // out, but not (5, 5), 7.1 pixels out.
    struct Probe {
        int dx, dy;
        bool on;
    };
    struct Case {
        int32_t style;
        std::vector<Probe> probes;
    };
    // Marker 10 x 10 at (200, 150); pens are 2 pixels wide.
    const Case cases[] = {
        {CtrlPointsObject::kCircle, {{0, 0, true}, {3, 3, true}, {5, 5, false}, {8, 0, false}}},
        {CtrlPointsObject::kSquare, {{0, 0, true}, {4, 4, true}, {-4, -4, true}, {7, 0, false}}},
        {CtrlPointsObject::kBilliardBall, {{0, 0, false}, {5, 0, true}, {0, -5, true}, {8, 0, false}}},
        {CtrlPointsObject::kDistanceMarker, {{-15, 0, true}, {-40, -5, true}, {0, -3, true}, {10, 0, false}}},
        {CtrlPointsObject::kNordSudOvestEst,
         {{0, -10, true}, {0, 10, true}, {-10, 0, true}, {10, 0, true}, {6, 6, false}}},
        {CtrlPointsObject::kArrowNordSud, {{0, -10, true}, {0, 10, true}, {0, 0, false}, {10, 0, false}}},
        {CtrlPointsObject::kCircleRing, {{0, 0, true}, {12, 0, true}, {8, 0, false}, {16, 0, false}}},
        {CtrlPointsObject::kBarSelector,
         {{0, -60, true}, {0, 80, true}, {-10, 0, true}, {10, 0, true}, {5, -30, false}}},
        {CtrlPointsObject::kSquareRing, {{4, 4, true}, {12, 0, true}, {8, 0, false}}},
    };
    Place(*points, 0, 200, 150);
    // The label is switched off so that its text cannot fall on a probe above the marker.
    points->ShowPointLabel(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        points->SetPointStyle(0, c.style, 0, 0);
        const plat::Surface& s = Painted();
        for (const Probe& p : c.probes) {
            plat::Argb got = s.ColorAt(200 + p.dx, 150 + p.dy);
            // The wide tolerance of 90 accepts edge pixels blended with the background. Comparing
            // with p.on checks the dark probes as strictly as the lit ones.
            EXPECT_EQ(Near(got, kWhite, 90), p.on)
                << "probe " << p.dx << "," << p.dy << " is " << std::hex << got;
        }
    }
}

TEST_F(CtrlPointsTest, LabelsAboveTheMarkerOrBelowItNearTheTopAndTheReadOut) {
    Place(*points, 0, 200, 150);
    points->SetPointLabel(0, u"Bass-Boost-XYZ");
    EXPECT_EQ(view->GetPoint(0).label, u"Bass-Boost") << "the first ten characters";
    const plat::Surface& s = Painted();
    // Read after the paint, and as a copy, because the point is moved and painted again further
    // down.
    const plat::RectF box = view->GetPoint(0).labelBox;
    // The marker is 10 high, so its top is at 145 and the label must end at least 4 pixels above
    // it.
    EXPECT_LE(box.Bottom(), 141.0f) << "above the marker, a gap clear of it";
    EXPECT_NEAR(box.x + box.width / 2, 200.0f, 2.0f) << "centred over it";
    // Counting yellowish pixels proves that text was drawn without depending on the exact shape of
    // the glyphs.
    EXPECT_GT(CountNear(s, plat::EnclosingRect(box), kYellow, 80), 20);
    EXPECT_EQ(CountNear(s, plat::Rect{150, 160, 250, 200}, kYellow, 80), 0);

    // Near the top the label goes below the marker; near the right edge it ends there.
    Place(*points, 0, 345, 56);
    Painted();
    const plat::RectF below = view->GetPoint(0).labelBox;
    // The marker ends at 56 + 5 = 61 and the gap is 6. The 0.01 allows for float rounding.
    EXPECT_GE(below.y, 61.0f + 6.0f - 0.01f);
    EXPECT_LE(below.Right(), 351.0f);
    EXPECT_GT(CountNear(gui->Buffer(), plat::EnclosingRect(below), kYellow, 80), 20);

    points->ShowPointLabel(0, 0);
    Painted();
    EXPECT_EQ(CountNear(gui->Buffer(), plat::Rect{50, 50, 350, 250}, kYellow, 80), 0);

    // The distance marker's read-out: the x value with two decimals, or the extra value.
    points->SetPoint(1, 632.456, 0);
    EXPECT_EQ(view->ReadOut(1), "632.46");
    double extra = 2.5;
    // The optional last argument replaces the x value in the read-out, while the point's position
    // still follows x.
    points->SetPoint(1, 632.456, 0, &extra);
    EXPECT_EQ(view->ReadOut(1), "2.50");
    points->SetPointStyle(1, CtrlPointsObject::kDistanceMarker, 0, 0);
    points->ShowPoint(1, 1);
    Painted();
    // 632.456 puts the marker at (200, 150), and its read-out is looked for just up and to the
    // left of it.
    EXPECT_GT(CountNear(gui->Buffer(), plat::Rect{200 - 30, 150 - 10, 200, 150}, kYellow, 80), 10);
}

// Points close together: no drawn label lies over another label or over another point's
// marker (one drawn point by point covered its neighbour's marker, or lay under it); a label
// with no free place is left out, except the selected point's.
TEST_F(CtrlPointsTest, CrowdedLabelsCoverNoLabelAndNoMarker) {
    // The comparisons are strict, so boxes that merely touch along an edge do not count as
    // overlapping.
    auto meets = [](const plat::RectF& a, const plat::RectF& b) {
        return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
    };
    const struct {
        const char* what;
        double x[4], y[4];
    } cases[] = {
        {"a row, 8 pixels apart", {180, 188, 196, 204}, {150, 150, 150, 150}},
        {"a column under each other", {200, 200, 200, 200}, {120, 132, 144, 156}},
        {"a diagonal, the next one where the label goes", {190, 198, 206, 214}, {170, 155, 140, 125}},
    };
    const char16_t* labels[4] = {u"30", u"31", u"4", u"9"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i) {
            Place(*points, i, c.x[i], c.y[i]);
            points->SetPointLabel(i, labels[i]);
            points->ShowPointLabel(i, 1);
        }
        // Each layout is painted without a selection and then with the last point selected, since
        // a selected point's label is exempt from the overlap rules.
        for (int selected : {-1, 3}) {
            points->SelectPoint(selected);
            Painted();
            int drawn = 0;
            for (int i = 0; i < 4; ++i) {
                const CtrlPoint& p = view->GetPoint(i);
                if (!p.labelDrawn)
                    continue;
                ++drawn;
                for (int j = 0; j < 4; ++j) {
                    if (j == i)
                        continue;
                    const CtrlPoint& q = view->GetPoint(j);
                    // The selected point's label is drawn even without a free place, so it may
                    // cover a marker. For the same reason, pairs that include it are left out of
                    // the label check below.
                    if (i != selected) {
                        EXPECT_FALSE(meets(p.labelBox, q.marker)) << "label " << i << " over marker " << j;
                    }
                    if (q.labelDrawn && i != selected && j != selected) {
                        EXPECT_FALSE(meets(p.labelBox, q.labelBox)) << "labels " << i << " and " << j;
                    }
                }
            }
            // Without this the loop would also pass if no label were drawn at all.
            EXPECT_GE(drawn, 1);
            if (selected >= 0) {
                EXPECT_TRUE(view->GetPoint(selected).labelDrawn) << "the selected point keeps its label";
            }
        }
        // The selection is cleared so that the next layout starts without one.
        points->SelectPoint(-1);
    }
}

TEST_F(CtrlPointsTest, PointAtCursorAndDoubleClick) {
    Place(*points, 0, 200, 150);
    points->SetPoint(1, 20 * std::pow(1000.0, 50.0 / 300), 0); // (100, 150), hidden
    Painted();
    gui->Move(100, 150);
    EXPECT_EQ(points->GetPointAtCursor(), 1) << "hidden points count here";
    gui->Move(60, 60);
    // kGuiAsk is the answer when no point lies under the pointer.
    EXPECT_EQ(points->GetPointAtCursor(), kGuiAsk);

    Log().Clear();
    // The handler is called directly, so no press or release events mix in. The last argument of
    // the event is the point's index. Unlike GetPointAtCursor, it leaves out the hidden point at
    // (100, 150) and gives -1.
    view->OnLButtonDblClk(200, 150, 0);
    view->OnLButtonDblClk(100, 150, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnDoubleClick#11(200,150,0)",
                                                  "host.OnDoubleClick#11(100,150,-1)"}));
}

TEST(CtrlPointsWheel, TheWheelPassesTheWholePointIndex) {
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    // 300 points make an index that does not fit in a byte: 299 cut to 8 bits would arrive as 43.
    // The range equals the view's size in pixels, so value (150, 100) lies at pixel (200, 150).
    GraphicsGui gui(R"(<quentaHD Size="1020,600">
      <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,0">
        <CtrlPoints ID="11" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" PointsNum="300" MarkerSize="10,10"
            RangeXY="0,300,0,200" LogAxisX="0"/>
      </Interface></quentaHD>)");
    ASSERT_EQ(gui.status, 0);
    auto points = gui.Controller<CtrlPointsCtrl>(11, kElementCtrlPoints);
    points->SetPoint(299, 150, 100);
    points->ShowPoint(299, 1);
    points->Refresh(1);
    // As in the hover test, a press on an empty place makes the view the frame's focus view before
    // the wheel turns.
    gui.Press(60, 60);
    gui.Release(60, 60);
    testgui::Log().Clear();
    gui.Wheel(120, 200, 150);
    // The text of the event has no index in it, so it is read from what the host recorded.
    EXPECT_EQ(gui.host->wheelIndex, 299);
    EXPECT_EQ(Texts(testgui::Log().Take(), {"host.OnWheel"}),
              (std::vector<std::string>{"host.OnWheel#11(200,150,120,1,0)"}));
    // Put back to -1 so that the 299 from the first turn cannot be mistaken for a new event.
    gui.host->wheelIndex = -1;
    gui.Wheel(120, 100, 100);
    EXPECT_EQ(gui.host->wheelIndex, -1) << "no point there: no event";
}

TEST_F(CtrlPointsTest, RescalingMovesPointsAndScalesLabelsAndMarkers) {
    Place(*points, 0, 200, 150);
    Painted();
    EXPECT_FLOAT_EQ(view->GetFontSize(), 12.0f);
    // The frame was 400 by 300, so both directions scale by 2. The point keeps its place relative
    // to the view: its centre moves from (200, 150) to (400, 300).
    view->OnParentResize(800, 600, 0); // the frame doubles: the view becomes (100, 100) .. (700, 500)
    EXPECT_FLOAT_EQ(view->GetRect().width, 600.0f);
    EXPECT_FLOAT_EQ(view->GetFontSize(), 24.0f) << "labels twice the size";
    EXPECT_FLOAT_EQ(view->GetMarkerWidth(), 20.0f) << "markers follow the view";
    EXPECT_FLOAT_EQ(view->GetPoint(0).x, 400.0f);
    EXPECT_FLOAT_EQ(view->GetPoint(0).y, 300.0f);
}

TEST(CtrlPointsOwnBackground, WithoutAChartTheViewKeepsItsOwnBackground) {
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    // NoChartObjPresent is set and the frame holds no chart, so nothing else can repaint what lies
    // under the points.
    GraphicsGui gui(R"(<quentaHD Size="1020,600">
      <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="20,40,60">
        <CtrlPoints ID="11" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" PointsNum="1" MarkerSize="10,10"
            BackColRGB="255,255,255" RangeXY="0,300,0,200" LogAxisX="0" NoChartObjPresent="1"/>
      </Interface></quentaHD>)");
    ASSERT_EQ(gui.status, 0);
    auto points = gui.Controller<CtrlPointsCtrl>(11, kElementCtrlPoints);
    points->SetPoint(0, 150, 100);
    points->ShowPoint(0, 1);
    points->Refresh(1);
    EXPECT_TRUE(PixelIs(gui.Buffer(), 200, 150, kWhite));
    // Pressed at its exact centre, the point has no grab offset and ends where the pointer does,
    // at (240, 120).
    gui.Press(200, 150);
    gui.Move(240, 120);
    gui.Release(240, 120);
    EXPECT_TRUE(PixelIs(gui.Buffer(), 240, 120, 0xFFFF0000)) << "selected: the default selected colour";
    // 14 28 3C is 20,40,60, the frame's own BackColRGB. No Refresh follows the drag, so the view
    // itself has put the background back.
    EXPECT_TRUE(PixelIs(gui.Buffer(), 200, 150, 0xFF14283C)) << "the old place shows the frame again";
}

} // namespace ctrl_points_test
