// The line view and the line and connection controllers on the headless display: the three
// shapes probed at their segments, the middle offset, the connection between two views, and
// the pen styles and widths that have no drawing of their own.

#include "tests/toolkit_graphics/graphics_fixture.h"

#include "toolkit/controllers/line_ctrl.h"
#include "toolkit/views/line_object.h"

using namespace toolkit;
using namespace gfxtest;

namespace {

// The five lines cover the same rectangle, so only one may be visible while pixels are probed.
// Their ids run from 30 to 34 in order, which makes a line's index in the fixture its id less 30.
// Views 40 and 41 are the end points for the connection test.
const char* kLines = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,0">
    <Line ID="30" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="255,0,0" Width="3" Shape="Piecewise"/>
    <Line ID="31" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,255,0" Width="3" Shape="Spline"/>
    <Line ID="32" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,255" Style="NULL"/>
    <Line ID="33" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="255,255,0" Style="INSIDEFRAME" Width="-4"/>
    <Line ID="34" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="255,0,255" Width="2" Style="DASH"/>
    <multistate ID="40" lPxPos="20" tPxPos="200" rPxPos="80" bPxPos="240" BackColRGB="40,40,40"/>
    <multistate ID="41" lPxPos="300" tPxPos="250" rPxPos="360" bPxPos="290" BackColRGB="40,40,40"/>
  </Interface>
</quentaHD>)";

class LineTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        // Has to come before the GUI is built, because the constructor loads a description that
        // contains multistate elements.
        testgui::RecordingView::RegisterFor({kElementMultiState});
        gui = std::make_unique<GraphicsGui>(kLines);
        ASSERT_EQ(gui->status, 0);
        for (int32_t id = 30; id <= 34; ++id) {
            lines.push_back(gui->Controller<LineCtrl>(id, kElementLine));
            lines.back()->SetVisible(0);
        }
    }
    // The controllers were created by the host, so they are released before the GUI that owns it.
    void TearDown() override {
        lines.clear();
        gui.reset();
    }
    // Hides every line and then shows one, so ink from an earlier shape cannot satisfy a later
    // probe. The result refers to the frame's live surface and is no snapshot: probe it before the
    // next call, which redraws the same pixels. The index must lie in 0 .. 4.
    const plat::Surface& Shown(int32_t index, float x0, float y0, float x1, float y1) {
        for (auto& l : lines)
            l->SetVisible(0);
        lines[static_cast<size_t>(index)]->SetLine(x0, y0, x1, y1, 1);
        return gui->Buffer();
    }
    std::unique_ptr<GraphicsGui> gui;
    std::vector<std::unique_ptr<LineCtrl>> lines;
};

} // namespace

TEST_F(LineTest, ShapesDrawTheirSegments) {
    constexpr plat::Argb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0xFF000000;
    // Piecewise: through (50, 50), (200, 50), (200, 150), (350, 150).
    const plat::Surface& p = Shown(0, 50, 50, 350, 150);
    // The vertical part stands at the middle of the two ends, (50 + 350) / 2 = 200.
    EXPECT_TRUE(PixelIs(p, 120, 50, kRed));
    EXPECT_TRUE(PixelIs(p, 200, 100, kRed));
    EXPECT_TRUE(PixelIs(p, 300, 150, kRed));
    // A straight line would pass here: 75 pixels along at a slope of 100 / 300 gives y = 50 + 25 =
    // 75.
    EXPECT_TRUE(PixelIs(p, 125, 75, kBlack)) << "not the straight diagonal";
    // Horizontal: straight in every shape.
    const plat::Surface& h = Shown(0, 50, 80, 350, 80);
    EXPECT_TRUE(PixelIs(h, 200, 80, kRed));

    // Rounded elbow, 40 pixels high without a corner size: r = 10, vertical from 60 to 80.
    const plat::Surface& s = Shown(1, 50, 50, 350, 90);
    EXPECT_TRUE(PixelIs(s, 100, 50, kGreen));
    EXPECT_TRUE(PixelIs(s, 200, 70, kGreen)) << "the vertical segment at the middle";
    EXPECT_TRUE(PixelIs(s, 300, 90, kGreen));
    // A square corner would put ink here, since the vertical part would then start at y 50 and not
    // at 60.
    EXPECT_TRUE(PixelIs(s, 200, 52, kBlack)) << "the corner is rounded, not square";
    // Going up works the same way mirrored.
    const plat::Surface& u = Shown(1, 50, 90, 350, 50);
    EXPECT_TRUE(PixelIs(u, 200, 70, kGreen));

    // Command 15 moves the middle segment 12 pixels left.
    double offset = 12;
    gui->host->SendCommand(30, kElementLine, GUI_SET_LINE_OFFSET, &offset, sizeof offset);
    const plat::Surface& o = Shown(0, 50, 50, 350, 150);
    EXPECT_TRUE(PixelIs(o, 188, 100, kRed));
    EXPECT_TRUE(PixelIs(o, 202, 100, kBlack));
}

// Checks the rule twice: on the pen the view makes and on the pixels it leaves. The dashed line is
// the counterexample that keeps its pattern.
TEST_F(LineTest, PenStylesWithoutAPatternAndNegativeWidthsDrawSolidOnePixelLines) {
    auto* nullStyle = gui->Find<LineObject>(32);
    auto* insideFrame = gui->Find<LineObject>(33);
    auto* dash = gui->Find<LineObject>(34);
    for (LineObject* v : {nullStyle, insideFrame}) {
        plat::Pen pen = v->MakePen();
        EXPECT_EQ(pen.dash, plat::DashStyle::Solid);
        EXPECT_FLOAT_EQ(pen.width, 1.0f);
    }
    EXPECT_EQ(dash->MakePen().dash, plat::DashStyle::Dash);
    const plat::Surface& n = Shown(2, 50, 100, 350, 100);
    // The area is 300 columns by 3 rows. A count of 299 fits a single solid row that leaves out
    // one pixel; a second full row would nearly double it, and dashes would lower it.
    EXPECT_EQ(CountNear(n, plat::Rect{50, 99, 350, 102}, 0xFF0000FF, 60), 299) << "every pixel of one row";
    const plat::Surface& i = Shown(3, 50, 100, 350, 100);
    // The same count as above shows that the width of -4 is not taken as 4 pixels.
    EXPECT_EQ(CountNear(i, plat::Rect{50, 99, 350, 102}, 0xFFFFFF00, 60), 299);
}

TEST_F(LineTest, AConnectionJoinsTwoViewsAndSendsAsALine) {
    // Built directly on element 31, which the fixture's own line controller also serves. As a
    // local it is destroyed before TearDown releases the host it points to.
    ConnectionCtrl c(gui->host.get(), 31, gui->host->FindElement(31));
    ASSERT_TRUE(c.HasElement());
    // View 40 exists and 99 does not: one missing end is enough to refuse the connection, and no
    // half-made state remains.
    EXPECT_EQ(c.Connect(40, 99, 1, 0), 0) << "an id without a view";
    EXPECT_EQ(c.IsConnected(), 0);
    testgui::Log().Clear();
    ASSERT_EQ(c.Connect(40, 41, 1, 0), 1);
    EXPECT_EQ(c.IsConnected(), 1);
    auto* view = gui->Find<LineObject>(31);
    // View 40 spans x 20 .. 80 and y 200 .. 240, so the line starts at (80 - 1, 220). View 41
    // starts at x 300 and spans y 250 .. 290, so the line ends at (300, 270).
    EXPECT_FLOAT_EQ(view->GetStart().x, 79.0f) << "the first view's right edge less one";
    EXPECT_FLOAT_EQ(view->GetStart().y, 220.0f);
    EXPECT_FLOAT_EQ(view->GetEnd().x, 300.0f);
    EXPECT_FLOAT_EQ(view->GetEnd().y, 270.0f);
    // The middle of the connection: x is (79 + 300) / 2 = 189.5 and y is (220 + 270) / 2 = 245, on
    // the vertical part of the spline shape.
    EXPECT_TRUE(PixelIs(gui->Buffer(), 189, 245, 0xFF00FF00));

    c.ConnectPins(nullptr, 0, 3, 40, 1, 0, 41);
    EXPECT_DOUBLE_EQ(view->GetMiddleOffset(), 8.0) << "pin spacing 2 x 2 x (3 - 1)";
    // Disconnecting forgets the ids and also hides the line, so no stale connection stays on
    // screen.
    c.Disconnect();
    EXPECT_EQ(c.IsConnected(), 0);
    EXPECT_EQ(c.GetFirstId(), -1);
    EXPECT_EQ(view->IsVisible(), 0);
}
