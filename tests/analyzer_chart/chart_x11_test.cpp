// A chart window with three data sets on a real X server (a private Xvfb), compared with a
// golden picture. Skipped with a message when Xvfb is missing.

#include "tests/support/gui_harness.h"
#include "tests/support/xvfb.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

#include "analyzer/chart/window_snapshot.h"
#include "platform/draw/image.h"
#include "platform/draw/window_target.h"
#include "tests/analyzer_chart/chart_fixture.h"
#include "tests/support/temp_folder.h"

using testgui::PumpUntil;
using testgui::Viewable;

TEST(ChartX11, AChartWithThreeDataSetsMatchesItsGoldenPicture) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    // The fonts are pinned before anything is drawn, because the golden picture depends on the
    // exact glyph pixels.
    charttest::PinFonts();
    // This must follow the start of Xvfb, which provides the server to connect to.
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    {
        plat::WindowClass cls;
        cls.name = "test.chart.x11.parent";
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        plat::Hwnd parent =
            plat::CreateWindowEx(0, cls.name, "chart", plat::ws::Visible | plat::ws::OverlappedWindow, 0, 0,
                                 640, 400, 0, 0, nullptr);
        analyzer::ChartStyle style = analyzer::DefaultChartStyle();
        auto chart =
            std::make_unique<analyzer::ChartWindow>(parent, &style, 0, 0, 640, 400, 0.8f, "test.chart.x11");
        charttest::BuildDemoChart(*chart);
        // The server maps windows asynchronously, and pixels can only be read once both are
        // viewable.
        ASSERT_TRUE(PumpUntil([&] { return Viewable(parent) && Viewable(chart->GetChartWindow()); }));
        // The condition is never true, so the pump runs for its whole time limit.
        PumpUntil([] { return false; }, 300); // let the first exposes settle
        chart->Redraw(1);
        PumpUntil([] { return false; }, 200);

        plat::NativeWindow nw = plat::GetNativeWindow(chart->GetChartWindow());
        plat::Surface shot =
            plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, 640, 400});
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(testgui::MatchesGolden(
            shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/analyzer/chart_three_sets.png",
            "chart_three_sets"));

        // A snapshot without a picture reads the window from the server: the same pixels.
        TempFolder dir;
        analyzer::WindowSnapshot snapshot(chart->GetChartWindow(), nullptr, 0, 0, 640, 400);
        EXPECT_NE(snapshot.SaveBitmap((dir / "chart.bmp").c_str()), 0);
        plat::Image file = plat::LoadImageFile(dir / "chart.bmp");
        ASSERT_TRUE(file.Valid());
        ASSERT_EQ(file.Width(), 640);
        int differing = 0;
        // Every third pixel in both directions is compared, 134 rows of 214 points.
        for (int y = 0; y < 400; y += 3)
            for (int x = 0; x < 640; x += 3)
                differing += file.ColorAt(x, y) != shot.ColorAt(x, y);
        EXPECT_EQ(differing, 0);

        // The chart is a child of the parent window, so it goes first.
        chart.reset();
        plat::DestroyWindow(parent);
    }
    // The inner block has ended by now, so the surface and the image taken from this display are
    // gone before it is closed.
    plat::ShutdownDisplay();
}
