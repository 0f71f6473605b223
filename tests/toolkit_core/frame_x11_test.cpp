// One frame with three views on a real X server (a private Xvfb): shown, clicked with
// xdotool, and its window's pixels compared with a golden picture. Skipped with a message
// when Xvfb or xdotool is missing.

#include "tests/support/gui_harness.h"
#include "tests/support/xvfb.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

#include "platform/draw/window_target.h"

using namespace toolkit;
using namespace testgui;

namespace {

const char* kThreeViews = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="20" tPxPos="20" rPxPos="320" bPxPos="220" BackColRGB="29,29,29">
    <multistate ID="2" lPxPos="20" tPxPos="20" rPxPos="120" bPxPos="80" BackColRGB="200,40,40"/>
    <multistate ID="3" lPxPos="80" tPxPos="60" rPxPos="200" bPxPos="140" BackColRGB="40,200,40"/>
    <multistate ID="4" lPxPos="180" tPxPos="120" rPxPos="280" bPxPos="180" BackColRGB="40,40,200"/>
  </Interface></quentaHD>)";

} // namespace

TEST(FrameX11, AFrameWithThreeViewsIsShownClickedAndMatchesItsGoldenPicture) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    if (testwin::RunTool({"xdotool", "version"}) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    {
        Gui gui(kThreeViews);
        ASSERT_EQ(gui.status, 0);
        InterfaceUI* frame = gui.Frame(1);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(gui.mainWindow) && Viewable(frame->GetHwnd()); }));
        PumpUntil([] { return false; }, 300); // let the first exposes settle

        // Click the view that lies between the other two: it shows itself pressed (white).
        plat::Point p = gui.ScreenPoint(3, 60, 40);
        Log().Clear();
        ASSERT_EQ(testwin::RunTool(
                      {"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}),
                  0);
        ASSERT_TRUE(PumpUntil([] { return !Named(Log().Peek(), "view.LButtonUp").empty(); }));
        EXPECT_EQ(Named(Log().Peek(), "view.LButtonDown")[0].id, 3);
        PumpUntil([] { return false; }, 300);

        plat::NativeWindow nw = plat::GetNativeWindow(frame->GetHwnd());
        plat::Surface shot =
            plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, 300, 200});
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(
            MatchesGolden(shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/toolkit/frame_three_views.png",
                          "frame_three_views"));
    }
    plat::ShutdownDisplay();
}
