// The chart window driven by injected input on the headless display: tool buttons, zoom
// rectangle, pan, measure cursor and drag, keys, legend clicks, white mode and the window
// messages.

#include <gtest/gtest.h>

#include <cmath>

#include "analyzer/chart/chart_button.h"
#include "tests/analyzer_chart/chart_fixture.h"

using namespace analyzer;
using charttest::ChartTest;
using charttest::Rgb;
namespace hl = plat::headless;

namespace {

// Integer centre of the window's rectangle in display coordinates. The tests also hand plotRect
// positions to the mouse functions unchanged, so they count on chart and display coordinates being
// the same in the fixture.
plat::Point Centre(plat::Hwnd h) {
    plat::Rect r;
    plat::GetWindowRect(h, &r);
    return plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The pump comes last because the injected click is only queued; without it an assertion after
// this call could run before the chart has handled the click.
void ClickOn(plat::Hwnd h) {
    plat::Point p = Centre(h);
    hl::Click(1, p.x, p.y);
    hl::Pump();
}

// Plays a whole drag: move to the start, press, two moves, release. The queue is pumped after the
// press, so the tool has started before motion arrives, and again before the release, so the chart
// has seen the end point by then.
void Drag(plat::Point from, plat::Point to) {
    hl::MoveMouse(from.x, from.y);
    hl::PressButton(1, from.x, from.y);
    hl::Pump();
    hl::MoveMouse((from.x + to.x) / 2, (from.y + to.y) / 2);
    hl::MoveMouse(to.x, to.y);
    hl::Pump();
    hl::ReleaseButton(1, to.x, to.y);
    hl::Pump();
}

// Asks the button itself for its check state instead of reading the chart's mode flags, so tests
// can compare the two. Any non-zero reply counts as checked.
bool Checked(plat::Hwnd button) {
    return plat::SendMessage(button, kButtonGetCheck, 0, 0) != 0;
}

// Copies the range as x start, x end, y start, y end, the argument order of SetViewRange, so that
// one exact comparison covers both axes.
std::vector<double> View(const ChartWindow& c) {
    return {c.viewRange[0], c.viewRange[1], c.viewRange[2], c.viewRange[3]};
}

} // namespace

class ChartToolsTest : public ChartTest {
protected:
    // The tool buttons are made in a separate step after the chart, and the pump lets their
    // windows settle before a test looks up their positions to click them.
    ChartWindow& MakeWithTools(int32_t width = 500, int32_t height = 300) {
        ChartWindow& c = Make(width, height);
        c.CreateToolButtons();
        hl::Pump();
        return c;
    }
};

// Each step moves every edge by a quarter of the current span. For x from 0 to 100 that is 25 a
// side, giving 25 to 75 inwards and -25 to 125 outwards; for y from -10 to 10 it is 5 a side.
TEST_F(ChartToolsTest, ZoomButtonsStepAQuarterOfTheView) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 100, -10, 10);
    ClickOn(c.zoomInButton);
    EXPECT_EQ(View(c), (std::vector<double>{25, 75, -5, 5}));
    c.SetViewRange(0, 100, -10, 10);
    ClickOn(c.zoomOutButton);
    EXPECT_EQ(View(c), (std::vector<double>{-25, 125, -15, 15}));
    // On a logarithmic x axis the view never starts below 1.
    c.SetLogX(1);
    // The span is 98, so a quarter is 24.5. The upper edge goes to 124.5, while the lower one
    // would land on -22.5 and is held at 1, where the logarithm is still defined.
    c.SetViewRange(2, 100, 0, 1);
    ClickOn(c.zoomOutButton);
    EXPECT_EQ(c.viewRange[0], 1.0);
    EXPECT_DOUBLE_EQ(c.viewRange[1], 124.5);

    c.SetHomeRange(5, 50, 0, 2);
    ClickOn(c.homeButton);
    EXPECT_EQ(View(c), (std::vector<double>{5, 50, 0, 2}));
}

// Exactly one of zoom, pan and measure is selected at each step here. Zoom has no flag of its own
// checked: it is the state in which panMode and measureMode are both 0.
TEST_F(ChartToolsTest, ToolTogglesActAsARadioGroupThatCannotBeEmptied) {
    ChartWindow& c = MakeWithTools();
    EXPECT_TRUE(Checked(c.zoomModeButton));
    ClickOn(c.zoomModeButton); // already selected: stays so, nothing changes
    EXPECT_TRUE(Checked(c.zoomModeButton));
    EXPECT_EQ(c.panMode, 0);
    EXPECT_EQ(c.measureMode, 0);

    ClickOn(c.measureModeButton);
    EXPECT_EQ(c.measureMode, 1);
    // Measure mode holds a saved copy of the picture in cursorDC, from which the area under the
    // read-out is restored. It is released again by the time the zoom tool is back, as the last
    // check shows.
    EXPECT_TRUE(c.cursorDC.Valid());
    EXPECT_FALSE(Checked(c.zoomModeButton));
    // A second click on the selected tool must not release its button, otherwise no tool would be
    // left selected.
    ClickOn(c.measureModeButton);
    EXPECT_TRUE(Checked(c.measureModeButton));

    ClickOn(c.panModeButton);
    EXPECT_EQ(c.panMode, 1);
    EXPECT_EQ(c.measureMode, 0);
    EXPECT_FALSE(Checked(c.measureModeButton));

    ClickOn(c.zoomModeButton);
    EXPECT_EQ(c.panMode, 0);
    EXPECT_TRUE(Checked(c.zoomModeButton));
    EXPECT_FALSE(Checked(c.panModeButton));
    EXPECT_FALSE(c.cursorDC.Valid());
}

TEST_F(ChartToolsTest, ADraggedRectangleZoomsOnlyWhenLargeEnough) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 100, 0, 100);
    c.Redraw(1);
    const int32_t L = c.plotRect.left, T = c.plotRect.top;
    // The rectangle is 100 pixels high but just 8 wide, so one long side is not enough to zoom.
    // The drag must still end cleanly, with the zooming flag cleared and the saved picture
    // released.
    Drag({L + 50, T + 20}, {L + 58, T + 120}); // 8 pixels wide
    EXPECT_EQ(View(c), (std::vector<double>{0, 100, 0, 100}));
    EXPECT_EQ(c.zooming, 0);
    EXPECT_FALSE(c.zoomDC.Valid());

    // The expected range is worked out before the drag, because zooming changes the mapping that
    // PixelToX and PixelToY use. Pixel rows grow downwards, so T + 130 gives the lower y value.
    const double x0 = c.PixelToX(L + 40), x1 = c.PixelToX(L + 140);
    const double y0 = c.PixelToY(T + 130), y1 = c.PixelToY(T + 30);
    // Dragged from the lower right to the upper left. The view must still come out with its
    // smaller value first on both axes, so the corners have to be put in order.
    Drag({L + 140, T + 130}, {L + 40, T + 30});
    EXPECT_EQ(View(c), (std::vector<double>{x0, x1, y0, y1}));
}

TEST_F(ChartToolsTest, EscapeOrLeavingTheWindowDropsTheRectangle) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 100, 0, 100);
    c.Redraw(1);
    const int32_t L = c.plotRect.left, T = c.plotRect.top;
    // A deep copy of the picture before the drag. Later pixel checks compare against it to prove
    // that the outline was drawn and then removed without a trace.
    plat::Surface before = c.backDC.Clone();
    hl::MoveMouse(L + 20, T + 20);
    hl::PressButton(1, L + 20, T + 20);
    hl::MoveMouse(L + 120, T + 100);
    hl::Pump();
    EXPECT_EQ(c.zooming, 1);
    // The dotted outline is in the picture.
    int changed = 0;
    for (int32_t x = L + 20; x <= L + 120; ++x)
        changed += c.backDC.PixelAt(x, T + 20) != before.PixelAt(x, T + 20);
    // The row has 101 pixels and the outline is dotted, so only part of them change. The bound of
    // 20 asks for a visible line without fixing the dot pattern.
    EXPECT_GT(changed, 20);
    hl::Key(plat::vk::Escape, true);
    hl::Key(plat::vk::Escape, false);
    hl::Pump();
    EXPECT_EQ(c.zooming, 0);
    // Runs one pixel beyond each end of the outline, 103 pixels in all, so a restored area that is
    // too narrow at the corners is caught too.
    for (int32_t x = L + 19; x <= L + 121; ++x)
        ASSERT_EQ(c.backDC.PixelAt(x, T + 20), before.PixelAt(x, T + 20)) << x;
    // The button is still held after Escape. This late release must not complete a zoom with the
    // rectangle already dropped, which the view check at the end of the test would show.
    hl::ReleaseButton(1, L + 120, T + 100);
    hl::Pump();

    // Leaving the window while dragging removes the rectangle and keeps the view. (Time
    // passes first, so the press is no double click.)
    hl::AdvanceClock(2000);
    hl::MoveMouse(L + 20, T + 20);
    hl::PressButton(1, L + 20, T + 20);
    hl::MoveMouse(L + 120, T + 100);
    hl::Pump();
    ASSERT_EQ(c.zooming, 1);
    hl::MoveMouse(800, 650); // over the parent, outside the chart
    hl::Pump();
    EXPECT_EQ(c.zooming, 0);
    EXPECT_FALSE(c.zoomDC.Valid());
    hl::ReleaseButton(1, 800, 650);
    hl::Pump();
    EXPECT_EQ(View(c), (std::vector<double>{0, 100, 0, 100}));
}

TEST_F(ChartToolsTest, TheMeasureCursorSnapsToTheNearestPointAndMovesWithKeys) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 4, 0, 10);
    double x[] = {1, 2, 3}, y[] = {5, 6, 7};
    c.AddDataSet("set", 3, 0x00FF00, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x, nullptr, y, 3);
    c.Redraw(1);
    ClickOn(c.measureModeButton);
    ASSERT_EQ(c.measureMode, 1);
    // At (2.4, 6.0) point 2 is 1.166 away and point 1 only 0.4.
    hl::MoveMouse(c.XToPixel(2.4), c.YToPixel(6.0));
    hl::Pump();
    EXPECT_EQ(c.cursorSet, 0);
    // The move to x = 2.4 picks index 1, the point at (2, 6). Indexes count from 0, while the
    // comment above numbers the points the same way.
    EXPECT_EQ(c.cursorIndex, 1);
    ASSERT_FALSE(c.cursorArea.Empty());
    // The read-out sits below right of the point on its dark box.
    const int32_t px = c.XToPixel(2), py = c.YToPixel(6);
    // The text starts 3 pixels from the point and the area adds a margin of 9, so it begins at px
    // - 6. It therefore covers the point itself, and restoring it also clears the marker.
    EXPECT_EQ(c.cursorArea.left, px + 3 - 9);
    EXPECT_EQ(c.cursorArea.top, py + 3 - 9);
    EXPECT_EQ(Px(px + 4, py + 4), 0x3C3C3Cu);
    EXPECT_EQ(Px(px, py), Rgb(0x00FF00)); // the marker

    // Typed keys go to the window that has the focus, so the parent is brought to the front and
    // the chart focused before the first key.
    plat::SetForegroundWindow(parent);
    plat::SetFocus(c.window);
    auto type = [](uint32_t key) {
        hl::TypeKey(key);
        hl::Pump();
    };
    type(plat::vk::Right);
    EXPECT_EQ(c.cursorIndex, 2);
    type(plat::vk::Right); // the last point keeps the index
    EXPECT_EQ(c.cursorIndex, 2);
    // From index 2 three steps to the left give 1, 0 and 0 again: the first point holds the index
    // just as the last one does.
    for (int i = 0; i < 3; ++i)
        type(plat::vk::Left);
    EXPECT_EQ(c.cursorIndex, 0);
    // The old read-out was restored from the saved picture before the new one was drawn.
    const int32_t ox = c.XToPixel(3) + 4, oy = c.YToPixel(7) + 4;
    // The pixel lies inside the box that was drawn at the third point. Equality with the saved
    // picture shows that nothing of that read-out remains.
    EXPECT_EQ(c.backDC.PixelAt(ox, oy), c.cursorDC.PixelAt(ox, oy));
}

TEST_F(ChartToolsTest, UpAndDownMoveToTheNearestCurveAboveOrBelow) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 4, 0, 10);
    double x[] = {1, 2};
    double a[] = {3, 3}, b[] = {5, 5}, d[] = {5, 5};
    double e[] = {1};
    // Builds sets 0, 1 and 2 with constant values 3, 5 and 5. The two equal curves are there to
    // test how ties are resolved.
    for (auto* ys : {a, b, d}) {
        c.AddDataSet("s", 2, 0xFFFFFF, kPenSolid, 1, 0, 0);
        c.SetDataSetValues(int32_t(c.dataSets.size() - 1), x, nullptr, ys, 2);
    }
    c.AddDataSet("short", 1, 0xFFFFFF, kPenSolid, 1, 0, 0); // no value at index 1
    c.SetDataSetValues(3, x, nullptr, e, 1);
    c.Redraw(1);
    c.SetMeasureMode(1);
    // The cursor state is set by hand and the key handler called directly, so no mouse position
    // takes part in choosing the starting point.
    c.cursorSet = 0;
    c.cursorIndex = 1;
    c.OnKeyDown(plat::vk::Up);
    EXPECT_EQ(c.cursorSet, 1); // the first curve at 5 in list order
    c.OnKeyDown(plat::vk::Up); // 5 at 5 in set 2: distance 0 is at or above
    EXPECT_EQ(c.cursorSet, 2);
    c.OnKeyDown(plat::vk::Down);
    // Down from set 2 finds set 1 at distance 0 and set 0 at distance 2. An equal value counts as
    // below as well as above, so overlapping curves can both be reached.
    EXPECT_EQ(c.cursorSet, 1);
    c.cursorSet = 0; // nothing lies below 3 (the short set has no value there)
    c.OnKeyDown(plat::vk::Down);
    EXPECT_EQ(c.cursorSet, 0);
}

// The point's value of 20 lies above the view, which ends at 10, so there is no place in the plot
// for its marker.
TEST_F(ChartToolsTest, ACursorOutsideThePlotShowsAnEdgeMarkInsteadOfAMarker) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 4, 0, 10);
    double x[] = {2}, y[] = {20};
    c.AddDataSet("high", 1, 0x00FF00, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x, nullptr, y, 1);
    c.Redraw(1);
    c.SetMeasureMode(1);
    c.DrawCursor(0, 0);
    const plat::Rect box = c.plotRegion.Bounds();
    // The read-out hangs 1 pixel below the plot's top edge instead of 3 below the point. With the
    // margin of 9 the area starts 8 pixels above the edge.
    EXPECT_EQ(c.cursorArea.top, box.top + 1 - 9);
    EXPECT_EQ(Px(c.XToPixel(2) + 4, box.top + 2), 0x3C3C3Cu);
}

TEST_F(ChartToolsTest, AReadOutThatWouldLeaveThePlotFlipsToTheOtherSide) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 4, 0, 10);
    double x[] = {3.9}, y[] = {0.3};
    c.AddDataSet("corner", 1, 0x00FF00, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x, nullptr, y, 1);
    c.Redraw(1);
    c.SetMeasureMode(1);
    c.DrawCursor(0, 0);
    const int32_t px = c.XToPixel(3.9), py = c.YToPixel(0.3);
    // Mirror image of the usual placing: the box ends 3 pixels before the point and the margin of
    // 9 carries the area to px + 6, so it still includes the point.
    EXPECT_EQ(c.cursorArea.right, px - 3 + 9);  // left of the point
    EXPECT_EQ(c.cursorArea.bottom, py - 3 + 9); // and above it
    // Leaving the measure tool restores the picture under the read-out.
    plat::Rect area = c.cursorArea;
    c.SetMeasureMode(0);
    for (int32_t xx = area.left; xx < area.right; xx += 7)
        EXPECT_EQ(c.backDC.PixelAt(xx, py - 6), c.cursorDC.PixelAt(xx, py - 6));
}

TEST_F(ChartToolsTest, AMeasureDragRunsFromTheCursorPointAndEndsOnRelease) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 4, 0, 10);
    double x[] = {1, 2, 3}, y[] = {5, 6, 7};
    c.AddDataSet("set", 3, 0x00FF00, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x, nullptr, y, 3);
    c.Redraw(1);
    ClickOn(c.measureModeButton);
    plat::Point a{c.XToPixel(1), c.YToPixel(5)};
    // The cursor has to rest on the first point before the press, because the drag is anchored at
    // the cursor's point and not at the pressed pixel.
    hl::MoveMouse(a.x, a.y);
    hl::Pump();
    ASSERT_EQ(c.cursorIndex, 0);
    hl::PressButton(1, a.x, a.y);
    hl::Pump();
    EXPECT_EQ(c.dragging, 1);
    // The anchor keeps the data value, here x = 1 of the first point, rather than a pixel
    // position.
    EXPECT_EQ(c.dragAnchorValue[0], 1);
    hl::MoveMouse(c.XToPixel(2.6), c.YToPixel(6));
    hl::Pump();
    EXPECT_EQ(c.dragging, 1);
    EXPECT_FALSE(c.dragArea.Empty());
    EXPECT_GE(c.dragArea.right, c.XToPixel(3) + 3); // reaches the target point 3
    hl::ReleaseButton(1, c.XToPixel(2.6), c.YToPixel(6));
    hl::Pump();
    EXPECT_EQ(c.dragging, 0);
    EXPECT_FALSE(c.dragDC.Valid());
}

TEST_F(ChartToolsTest, PanningALogarithmicAxisKeepsItsSpanInsideOneTo500000) {
    ChartWindow& c = MakeWithTools();
    c.SetLogX(1);
    c.SetViewRange(10, 10000, 0, 10);
    c.Redraw(1);
    ClickOn(c.panModeButton);
    ASSERT_EQ(c.panMode, 1);
    const int32_t L = c.plotRect.left, T = c.plotRect.top;
    // Dragging right by 200 pixels pulls lower values into view. The range of 10 to 10000 spans a
    // factor of 1000; its start is stopped at 1, and the end follows to 1000 so that the factor is
    // kept.
    hl::MoveMouse(L + 100, T + 50);
    hl::PressButton(1, L + 100, T + 50);
    hl::MoveMouse(L + 300, T + 50);
    hl::Pump();
    EXPECT_EQ(c.panning, 1);
    EXPECT_EQ(c.viewRange[0], 1);
    EXPECT_NEAR(c.viewRange[1], 1000, 1e-9);
    EXPECT_EQ(c.viewRange[2], 0); // no vertical move
    hl::ReleaseButton(1, L + 300, T + 50);
    hl::Pump();
    EXPECT_EQ(c.panning, 0);

    // The opposite limit: 365 pixels to the left push the end up to 500000, where it stops, and
    // the start becomes 500000 / 1000 = 500.
    hl::MoveMouse(L + 370, T + 50);
    hl::PressButton(1, L + 370, T + 50);
    hl::MoveMouse(L + 5, T + 50);
    hl::Pump();
    EXPECT_EQ(c.viewRange[1], 500000);
    EXPECT_NEAR(c.viewRange[0], 500, 1e-9);
    hl::ReleaseButton(1, L + 5, T + 50);
    hl::Pump();

    // A linear view moves by the dragged pixels.
    c.SetLogX(0);
    c.SetViewRange(0, 100, 0, 10);
    // Units per pixel are read before the drag and with the linear axis already set. A drag of 50
    // pixels to the right then lowers the start of the view by 50 times this value.
    double upp = c.GetXUnitsPerPixel(true);
    Drag({L + 100, T + 50}, {L + 150, T + 50});
    EXPECT_NEAR(c.viewRange[0], -50 * upp, 1e-9);
}

TEST_F(ChartToolsTest, WhiteModeButtonTellsTheParent) {
    ChartWindow& c = MakeWithTools();
    ClickOn(c.whiteModeButton);
    EXPECT_EQ(c.whiteMode, 1);
    EXPECT_EQ(plat::GetWindowText(c.whiteModeButton), "B");
    // Asserted rather than expected, because the next line indexes the list. The note carries the
    // new mode as its first value, 1 for white and 0 after switching back.
    ASSERT_EQ(charttest::ParentNotes().size(), 1u);
    EXPECT_EQ(charttest::ParentNotes()[0], (std::pair<plat::WParam, plat::LParam>{1, 0}));
    EXPECT_EQ(Px(2, 2), 0xFFFFFFu);
    ClickOn(c.whiteModeButton);
    EXPECT_EQ(plat::GetWindowText(c.whiteModeButton), "W");
    EXPECT_EQ(charttest::ParentNotes()[1], (std::pair<plat::WParam, plat::LParam>{0, 0}));
}

TEST_F(ChartToolsTest, LegendClicksHideSetsAndTheButtonCollapsesIt) {
    ChartWindow& c = MakeWithTools();
    c.ShowLegend(1);
    c.AddDataSet("one", 1, 0x0000FF, kPenSolid, 1, 0, 0);
    c.AddDataSet("two", 1, 0xFF0000, kPenSolid, 1, 0, 0);
    c.Redraw(1);
    // The second set's swatch, index 1. Clicking 3 pixels inside its corner must hide that set and
    // leave the first one visible.
    plat::Rect swatch = c.GetLegendRect(1);
    hl::Click(1, swatch.left + 3, swatch.top + 3);
    hl::Pump();
    EXPECT_EQ(c.GetDataSetVisible(1), 0);
    EXPECT_EQ(c.GetDataSetVisible(0), 1);
    EXPECT_EQ(c.zooming, 0); // a press on the legend starts no tool

    // A hidden button would not receive the click, so its visibility is required before the
    // collapse is tested.
    ASSERT_TRUE(plat::GetWindowStyle(c.legendButton) & plat::ws::Visible);
    ClickOn(c.legendButton);
    EXPECT_EQ(c.legendExpanded, 0);
    EXPECT_EQ(plat::GetWindowText(c.legendButton), "6");
    ClickOn(c.legendButton);
    EXPECT_EQ(c.legendExpanded, 1);
    EXPECT_EQ(plat::GetWindowText(c.legendButton), "5");
}

TEST_F(ChartToolsTest, WindowMessagesRedrawAndTrackAnInteractiveResize) {
    ChartWindow& c = MakeWithTools();
    c.SetViewRange(0, 1, 0, 1);
    double x[] = {0, 1}, y[] = {0.52, 0.52};
    c.AddDataSet("line", 2, 0x0000FF, kPenSolid, 1, 0, 0);
    c.SetDataSetValues(0, x, nullptr, y, 2);
    const int32_t col = c.XToPixel(0.5), row = c.YToPixel(0.52);
    // Setting the values alone leaves the picture unchanged; the line appears with the refresh
    // message. The set's colour 0x0000FF reads back as 0xFF0000 because colours and pixels hold
    // red and blue in opposite order.
    EXPECT_NE(Px(col, row), 0xFF0000u);
    plat::SendMessage(c.window, kChartRefreshMessage, 0, 0);
    EXPECT_EQ(Px(col, row), 0xFF0000u);

    plat::SendMessage(c.window, plat::wm::EnterSizeMove, 0, 0);
    // A size change between the enter and exit messages just sets the flag. The exit message then
    // clears it and draws the chart at the new size, 600 pixels wide.
    plat::MoveWindow(c.window, 0, 0, 600, 350, true);
    EXPECT_EQ(c.resizedInLoop, 1);
    EXPECT_EQ(c.Redraw(1), -1); // only clears while the resize runs
    plat::SendMessage(c.window, plat::wm::ExitSizeMove, 0, 0);
    EXPECT_EQ(c.resizedInLoop, 0);
    EXPECT_EQ(c.backDC.Width(), 600);
    // The pixel position is computed again, since the larger plot maps the same data point
    // elsewhere.
    EXPECT_EQ(Px(c.XToPixel(0.5), c.YToPixel(0.52)), 0xFF0000u);
}

TEST(ChartWindowClass, TwoChartsShareAClassAndAFailedWindowStillTearsDown) {
    charttest::PinFonts();
    ChartStyle style = DefaultChartStyle();
    plat::WindowClass cls;
    cls.name = "test.chart.host";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    plat::Hwnd parent =
        plat::CreateWindowEx(0, cls.name, "", plat::ws::Visible, 0, 0, 800, 600, 0, 0, nullptr);
    {
        // The first chart gets 262 characters and the second exactly 254. After the cut both use
        // one class name, so the second window must work with a class that is already registered.
        // The block ends both charts before the next case.
        std::string name(254, 'c');
        ChartWindow a(parent, &style, 0, 0, 300, 200, 0.8f, (name + "overlong").c_str());
        ChartWindow b(parent, &style, 0, 200, 300, 200, 0.8f, name.c_str());
        EXPECT_NE(a.GetChartWindow(), 0u);
        EXPECT_NE(b.GetChartWindow(), 0u);
        EXPECT_EQ(a.className, name); // cut to 254 characters
        EXPECT_TRUE(a.GetLegendRect(-1).Empty());
        a.SetMeasureMode(0); // an empty cursor area copies nothing
    }
    // An empty class name cannot be registered: no window, no buttons, a clean teardown.
    ChartWindow orphan(parent, &style, 0, 0, 300, 200, 0.8f, "");
    EXPECT_EQ(orphan.GetChartWindow(), 0u);
    EXPECT_EQ(orphan.legendButton, 0u);
    // The parent goes first while the chart without a window is still in scope, so that chart's
    // destructor runs after its parent has been destroyed.
    plat::DestroyWindow(parent);
    hl::Pump();
}
