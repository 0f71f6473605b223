#pragma once
// The built program started on a private Xvfb under a window manager (openbox), as a user has
// it, with the test's own connection to that server to find, capture and click its windows.
// Skipped with a message when Xvfb, openbox, xdotool or the packs are missing.

// gtest first: the X11 headers define names that gtest uses.
#include <gtest/gtest.h>

#include "app/splash_screen.h"
#include "platform/draw/window_target.h"
#include "tests/app_startup/program_runner.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

class ProgramOnXvfb : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kEventWait = std::chrono::seconds(90);
    // The program builds its application object while the splash shows and ends only after
    // that; a sanitizer build on a loaded machine takes many seconds for it.
    static constexpr int kExitWaitMs = 60000;

    void SetUp() override {
        if (!std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.dat"))
            GTEST_SKIP() << "the packs are not built (target resources)";
        if (!xvfb_.Start())
            GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
        if (testwin::RunTool({"xdotool", "version"}) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        if (!wm_.Start())
            GTEST_SKIP() << "openbox could not start (is the openbox package installed?)";
        XSetErrorHandler(&IgnoreXError);
        display_ = XOpenDisplay(xvfb_.Display().c_str());
        ASSERT_NE(display_, nullptr);
        home_ = std::make_unique<TempFolder>();
    }
    void TearDown() override {
        child_.Kill();
        if (display_)
            XCloseDisplay(display_);
        wm_.Stop();
    }

    // The program with these arguments, its settings and data in the test's own folder.
    void Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{ProgramPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(child_.Start(
            argv, {{"DISPLAY", xvfb_.Display()},
                   {"FONTCONFIG_FILE", std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"},
                   {"XDG_CONFIG_HOME", *home_ / "config"},
                   {"XDG_DATA_HOME", *home_ / "data"},
                   {"XDG_CACHE_HOME", *home_ / "cache"}}));
    }

    testgui::TopWindow Find(const char* className) { return testgui::FindTopWindow(display_, className); }
    // The program offline, once its main window is shown and the window manager has placed it
    // (its place stays put).
    testgui::TopWindow StartMain() {
        Start({"-splash0"});
        testgui::TopWindow last;
        EXPECT_TRUE(WaitFor(
            [&] {
                const testgui::TopWindow now = testgui::FindTopWindow(display_, "QUENTAHD", true);
                const bool settled = now.id && last.id && now.x == last.x && now.y == last.y;
                last = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return settled;
            },
            kEventWait))
            << child_.Stderr();
        return last;
    }
    // The splash once shown at its size in the middle of the 1280 x 1024 screen, or as the
    // server last had it when that never came.
    testgui::TopWindow ShownSplash() {
        testgui::TopWindow splash;
        WaitFor([&] {
            splash = Find("SplahScreen");
            return splash.viewable && splash.width == app::kSplashWidth &&
                   splash.height == app::kSplashHeight && splash.x == (1280 - app::kSplashWidth) / 2 &&
                   splash.y == (1024 - app::kSplashHeight) / 2;
        });
        return splash;
    }

    // The program's message box: its one shown panel frame.
    testgui::TopWindow Box() { return testgui::FindTopWindow(display_, "QX_MYFRAMEWND", true); }
    bool WaitBox() {
        return WaitFor([&] { return Box().viewable; });
    }
    // What the program does (a start, a box, a click answered) comes within the default on a
    // loaded 2-core machine under the sanitizers; a shorter bound is for what may not come.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kEventWait) {
        return testgui::WaitUntil(done, limit);
    }
    bool WaitForStderr(const std::string& text) {
        return WaitFor([&] { return child_.Stderr().find(text) != std::string::npos; });
    }
    bool WaitViewable(const char* className) {
        return WaitFor([&] { return Find(className).viewable; });
    }

    // A rectangle of the window's pixels, once two captures in a row agree (painting has
    // settled); step > 1 compares every step-th pixel of each step-th row.
    plat::Surface CaptureSettled(Window window, const plat::Rect& r, int tries = 50, int step = 3) {
        return testgui::CaptureSettled(display_, window, r, tries, step);
    }
    static int DifferentPixels(const plat::Surface& a, const plat::Surface& b) {
        return testgui::DifferentPixels(a, b);
    }

    // A click at a screen point.
    void ClickAt(int x, int y) {
        testwin::RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        testwin::RunTool({"xdotool", "click", "1"});
    }

    testwin::Xvfb xvfb_;
    testwin::WindowManager wm_;
    Display* display_ = nullptr;
    std::unique_ptr<TempFolder> home_;
    ChildProcess child_;

private:
    // Windows come and go while the test looks at them: a request on one that just went away
    // must not end the test process.
    static int IgnoreXError(Display*, XErrorEvent*) { return 0; }
};

} // namespace apptest
