// A chart with three series under control points on a real X server (a private Xvfb): a
// point is dragged with xdotool, the events come back, and the frame's pixels match a
// golden picture. Skipped with a message when Xvfb or xdotool is missing.

#include "tests/support/xvfb.h"
#include "tests/toolkit_graphics/graphics_fixture.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

#include <cmath>

#include "platform/draw/window_target.h"
#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/views/chart_object.h"

using namespace toolkit;
using namespace gfxtest;
using testgui::MatchesGolden;
using testgui::Named;

using testgui::PumpUntil;
using testgui::Viewable;

namespace {

// A 20 Hz .. 20 kHz, -24 .. 24 dB chart in the program's look: panel surface, curves in the
// accent and two other hues, white points with secondary-text labels, the selected one in
// the accent.
const char* kChartFrame = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="20" tPxPos="20" rPxPos="420" bPxPos="260" BackColRGB="38,38,38">
    <CtrlPoints ID="11" lPxPos="20" tPxPos="20" rPxPos="380" bPxPos="220" PointsNum="3" MarkerSize="10,10"
        OffsetSensArea="3" BackColRGB="232,232,232" SelectedColorRGB="63,167,214" TextColorRGB="166,166,166"
        RangeXY="20,20000,-24,24" LogAxisX="1" FontSize="11" FontName="Arial"/>
    <Chart ID="10" lPxPos="20" tPxPos="20" rPxPos="380" bPxPos="220" LogAxisX="1" RangeXY="20,20000,-24,24"
        BackColRGB="29,29,29"/>
  </Interface></quentaHD>)";

// A response-like curve: a bell of gain g at frequency f0 with width w (in decades).
std::vector<double> Bell(const std::vector<double>& logF, double g, double f0, double w) {
    std::vector<double> y;
    for (double lf : logF)
        y.push_back(g * std::exp(-std::pow((lf - std::log10(f0)) / w, 2)));
    return y;
}

} // namespace

TEST(ChartX11, AChartWithThreeSeriesAndPointsIsDraggedAndMatchesItsGoldenPicture) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    if (testwin::RunTool({"xdotool", "version"}) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"));
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    {
        GraphicsGui gui(kChartFrame);
        ASSERT_EQ(gui.status, 0);
        InterfaceUI* frame = gui.Frame(1);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(gui.mainWindow) && Viewable(frame->GetHwnd()); }));
        PumpUntil([] { return false; }, 300);

        auto chart = gui.Controller<ChartCtrl>(10, kElementChart);
        auto points = gui.Controller<CtrlPointsCtrl>(11, kElementCtrlPoints);
        std::vector<double> logF;
        for (int i = 0; i < 200; ++i)
            logF.push_back(std::log10(20.0) + 3.0 * i / 199);
        chart->AddSeries(0, u"total", 200, 0x403FA7D6, 0xFF3FA7D6, 1.5f, 0, 2 | 1);
        chart->AddSeries(1, u"band 1", 200, 0, 0xFFE0A030, 1.5f, ChartSeries::kDash66, 1);
        chart->AddSeries(2, u"band 2", 200, 0, 0xFF5CB85C, 1.5f, 0, 1);
        std::vector<double> b1 = Bell(logF, 9, 100, 0.35), b2 = Bell(logF, -12, 3000, 0.25), total;
        // The total adds a low cut below 40 Hz, so the bands show beside it.
        for (size_t i = 0; i < logF.size(); ++i)
            total.push_back(b1[i] + b2[i] - 18 * std::exp(-(logF[i] - std::log10(20.0)) / 0.25));
        chart->SetSeriesData(0, logF.data(), total.data(), 200);
        chart->SetSeriesData(1, logF.data(), b1.data(), 200);
        chart->SetSeriesData(2, logF.data(), b2.data(), 200);
        chart->SetTopSeries(0);
        const char16_t* labels[] = {u"1", u"2", u"HP"};
        double at[3][2] = {{100, 9}, {3000, -12}, {40, -18 * std::exp(-std::log10(2.0) / 0.25)}};
        for (int32_t i = 0; i < 3; ++i) {
            points->SetPoint(i, at[i][0], at[i][1]);
            points->SetPointLabel(i, labels[i]);
            points->ShowPoint(i, 1);
        }
        chart->Refresh(0);
        points->Refresh(1);
        PumpUntil([] { return false; }, 200);

        // Drag point 2 (3 kHz, -12 dB) up by 40 pixels with the real pointer.
        plat::RectF r = gui.Find<BaseObject>(11)->GetRect();
        double fx = points->GetPointNormX(1), fy = points->GetPointNormY(1);
        plat::Point from = gui.Screen(static_cast<int32_t>(std::lround(r.x + r.width * fx)),
                                      static_cast<int32_t>(std::lround(r.y + (1 - fy) * r.height)));
        testgui::Log().Clear();
        ASSERT_EQ(testwin::RunTool({"xdotool", "mousemove", std::to_string(from.x), std::to_string(from.y),
                                    "mousedown", "1", "mousemove", std::to_string(from.x),
                                    std::to_string(from.y - 20), "mousemove", std::to_string(from.x),
                                    std::to_string(from.y - 40), "mouseup", "1"}),
                  0);
        ASSERT_TRUE(PumpUntil([] { return !Named(testgui::Log().Peek(), "host.OnClick").empty(); }));
        std::vector<testgui::Call> calls = testgui::Log().Take();
        ASSERT_FALSE(Named(calls, "host.OnPointSelected").empty());
        EXPECT_EQ(Named(calls, "host.OnPointSelected")[0].args[0], 1);
        std::vector<testgui::Call> moves = Named(calls, "host.OnPointMoved");
        ASSERT_FALSE(moves.empty());
        double ny = static_cast<double>(moves.back().args[2]) / 100;
        EXPECT_NEAR(ny, fy + 40.0 / r.height, 0.011) << "moved up by 40 pixels";
        // The panel answers a move as a panel does: the new value goes back to the point.
        points->SetPointFromPosition(1, fx, fy + 40.0 / r.height);
        points->SetPoint(1, points->GetPointX(1), points->GetPointY(1));
        chart->Refresh(0);
        points->Refresh(1);
        PumpUntil([] { return false; }, 300);

        plat::NativeWindow nw = plat::GetNativeWindow(frame->GetHwnd());
        plat::Surface shot =
            plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, 400, 240});
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(
            MatchesGolden(shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/toolkit/chart_points_drag.png",
                          "chart_points_drag"));
        points.reset();
        chart.reset();
    }
    plat::ShutdownDisplay();
}
