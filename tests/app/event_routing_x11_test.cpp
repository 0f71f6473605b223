// The built program on a private Xvfb, its menu bar clicked with xdotool: the File button
// opens its menu, and a memory number selects its memory (the button shows it). Skipped
// with a message when Xvfb, xdotool or the packs are missing.

// gtest first: the X11 headers define names that gtest uses.
#include <gtest/gtest.h>

#include "platform/draw/window_target.h"
#include "tests/app_startup/program_runner.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

using testgui::TopWindow;

// Windows come and go while the test looks at them.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

class MenuBarX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.dat"))
            GTEST_SKIP() << "the packs are not built (target resources)";
        if (!xvfb_.Start())
            GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
        if (testwin::RunTool({"xdotool", "version"}) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        XSetErrorHandler(&IgnoreXError);
        display_ = XOpenDisplay(xvfb_.Display().c_str());
        ASSERT_NE(display_, nullptr);
        home_ = std::make_unique<TempFolder>();
        ASSERT_TRUE(child_.Start(
            {apptest::ProgramPath(), "-splash0"},
            {{"DISPLAY", xvfb_.Display()},
             {"FONTCONFIG_FILE", std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"},
             {"XDG_CONFIG_HOME", *home_ / "config"},
             {"XDG_DATA_HOME", *home_ / "data"}}));
        ASSERT_TRUE(WaitFor([&] { return Find("QUENTAHD").viewable; })) << child_.Stderr();
        main_ = Find("QUENTAHD");
    }
    void TearDown() override {
        child_.Kill();
        if (display_)
            XCloseDisplay(display_);
    }

    TopWindow Find(const char* className) { return testgui::FindTopWindow(display_, className); }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        return testgui::WaitUntil(done, limit);
    }
    // A point of the main window's client area (the menu bar lies at its top left).
    void Click(int x, int y) {
        testwin::RunTool({"xdotool", "mousemove", std::to_string(main_.x + x), std::to_string(main_.y + y)});
        std::this_thread::sleep_for(100ms);
        testwin::RunTool({"xdotool", "click", "1"});
    }
    // The pixels of a rectangle of the main window, once two captures agree.
    plat::Surface Capture(const plat::Rect& r) {
        plat::Surface last = plat::CaptureWindow(display_, main_.id, r);
        for (int i = 0; i < 30; ++i) {
            std::this_thread::sleep_for(100ms);
            plat::Surface now = plat::CaptureWindow(display_, main_.id, r);
            bool same = now.Width() == last.Width() && now.Height() == last.Height();
            for (int y = 0; same && y < now.Height(); ++y)
                for (int x = 0; same && x < now.Width(); ++x)
                    same = now.PixelAt(x, y) == last.PixelAt(x, y);
            if (same)
                return now;
            last = std::move(now);
        }
        return last;
    }
    static int DifferentPixels(const plat::Surface& a, const plat::Surface& b) {
        int n = 0;
        for (int y = 0; y < a.Height() && y < b.Height(); ++y)
            for (int x = 0; x < a.Width() && x < b.Width(); ++x)
                n += a.PixelAt(x, y) != b.PixelAt(x, y) ? 1 : 0;
        return n;
    }

    testwin::Xvfb xvfb_;
    Display* display_ = nullptr;
    std::unique_ptr<TempFolder> home_;
    apptest::ChildProcess child_;
    TopWindow main_;
};

TEST_F(MenuBarX11, TheFileButtonOpensItsMenu) {
    EXPECT_FALSE(Find("QHD_POPUPMENU").viewable);
    Click(56, 16); // the File button, under its caption
    ASSERT_TRUE(WaitFor([&] { return Find("QHD_POPUPMENU").viewable; }, 5s)) << child_.Stderr();
    // Just below the button's lower-left corner.
    const TopWindow popup = Find("QHD_POPUPMENU");
    EXPECT_EQ(popup.x, main_.x + 8);
    EXPECT_EQ(popup.y, main_.y + 28);
    testwin::RunTool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return !Find("QHD_POPUPMENU").viewable; }, 5s));
    EXPECT_TRUE(child_.Running());
}

TEST_F(MenuBarX11, AMemoryNumberSelectsItsMemory) {
    // Memory 4's button with its number over it; memory 1 is the current one at the start.
    const plat::Rect memory4{842, 4, 870, 28};
    const plat::Rect memory1{740, 4, 768, 28};
    const plat::Surface before4 = Capture(memory4);
    const plat::Surface before1 = Capture(memory1);
    Click(856, 16);
    ASSERT_TRUE(WaitFor([&] { return DifferentPixels(Capture(memory4), before4) > 20; }, 5s))
        << child_.Stderr();
    EXPECT_GT(DifferentPixels(Capture(memory1), before1), 20); // no longer the current one
}

} // namespace
