// The built program on a private Xvfb: the main window at its size with the menu bar,
// against a golden picture; the splash window shown when the command line has no choice,
// its buttons clicked with xdotool; Alt+F4 on the splash and on the main window. Skipped
// with a message when Xvfb, xdotool or the packs are missing.

#include "tests/app_startup/program_x11_fixture.h"

#include "app/splash_screen.h"
#include "tests/support/gui_harness.h"

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;

using testgui::TopWindow;

class ProgramX11 : public apptest::ProgramOnXvfb {
protected:
    // What the window shows, once painting has settled.
    plat::Surface Capture(const TopWindow& w) {
        return CaptureSettled(w.id, plat::Rect{0, 0, w.width, w.height});
    }
    void Click(int x, int y) { ClickAt(x, y); }
    // The screen point of a button's middle on the splash.
    void ClickSplashButton(const TopWindow& splash, int button) {
        const app::SplashButtonSpec& s = app::kSplashButtons[button];
        Click(splash.x + s.x + s.width / 2, splash.y + s.y + s.height / 2);
    }

    std::string Golden(const std::string& name) const {
        return std::string(QHD_SOURCE_DIR) + "/tests/app_startup/golden/" + name + ".png";
    }
};

TEST_F(ProgramX11, WithAChoiceTheMainWindowAppearsAtItsSizeAsItsGoldenPicture) {
    Start({"-splash0"});
    ASSERT_TRUE(WaitViewable("QUENTAHD")) << child_.Stderr();
    EXPECT_FALSE(Find("SplahScreen").viewable); // no splash with a command-line choice
    const TopWindow main = Find("QUENTAHD");
    EXPECT_EQ(main.width, 1020);
    EXPECT_EQ(main.height, 600);
    // Centred on the 1280 x 1024 screen.
    EXPECT_EQ(main.x, (1280 - 1020) / 2);
    EXPECT_EQ(main.y, (1024 - 600) / 2);
    EXPECT_NE(child_.Stderr().find("start mode 0, firmware type 0, link 0, graphic EQ 0"), std::string::npos);
    EXPECT_EQ(child_.Stderr().find("headless"), std::string::npos);
    EXPECT_TRUE(testgui::MatchesGolden(Capture(main), Golden("main_window"), "main_window"));
}

// Start after start under the window manager, the window shows all its panels painted, never
// the bare background of the window behind them.
// The first start decodes the pack's pictures and keeps them in the user's cache folder as it
// ends; the later ones draw from that file, and paint the same window. The same for the
// description's records, kept as the first start parsed them: the later starts read them and
// leave the file as it is (a start that parsed would write it anew). And FFTW's wisdom, kept as
// a start ends: a damaged one is refused by the next start, which keeps it anew.
TEST_F(ProgramX11, EveryStartPaintsTheWholeWindow) {
    const std::filesystem::path store = *home_ / "cache/Corvane/QuentaHD/pictures";
    const std::filesystem::path description = *home_ / "cache/Corvane/QuentaHD/description";
    const std::filesystem::path wisdom = *home_ / "cache/Corvane/QuentaHD/fft-wisdom";
    auto wisdomText = [&] {
        std::ifstream in(wisdom);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct stat kept {};
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Start({"-splash0"});
        ASSERT_TRUE(WaitViewable("QUENTAHD")) << child_.Stderr();
        const TopWindow main = Find("QUENTAHD");
        // A loaded machine can stall the program in mid-paint longer than CaptureSettled's quiet
        // spell: the whole window is waited for, and a window that never gets there fails.
        EXPECT_TRUE(WaitFor(
            [&] { return testgui::MatchesGolden(Capture(main), Golden("main_window"), "main_window"); }));
        EXPECT_EQ(std::filesystem::exists(store), start > 0);
        EXPECT_EQ(std::filesystem::exists(wisdom), start > 0);
        struct stat now {};
        ASSERT_EQ(stat(description.c_str(), &now), 0);
        if (start == 0)
            kept = now;
        EXPECT_EQ(now.st_ino, kept.st_ino);
        EXPECT_EQ(now.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
        kill(child_.Pid(), SIGTERM);
        EXPECT_EQ(child_.Wait(kExitWaitMs), 128 + SIGTERM) << child_.Stderr();
        EXPECT_EQ(wisdomText().rfind("(fftw-", 0), 0u) << wisdomText();
        if (start == 1)
            std::ofstream(wisdom) << "(not wisdom";
    }
    EXPECT_TRUE(std::filesystem::exists(store));
}

TEST_F(ProgramX11, WithoutAChoiceTheSplashAsksAndUsbStartsTheConnection) {
    Start({});
    const TopWindow splash = ShownSplash();
    ASSERT_TRUE(splash.viewable) << child_.Stderr();
    EXPECT_EQ(splash.width, app::kSplashWidth);
    EXPECT_EQ(splash.height, app::kSplashHeight);
    EXPECT_EQ(splash.x, (1280 - app::kSplashWidth) / 2);
    EXPECT_EQ(splash.y, (1024 - app::kSplashHeight) / 2);
    EXPECT_TRUE(testgui::MatchesGolden(Capture(splash), Golden("splash"), "splash"));
    // The main window waits for the choice.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(Find("QUENTAHD").viewable);

    ClickSplashButton(splash, app::kSplashUsb);
    ASSERT_TRUE(WaitForStderr("start mode 1, firmware type 1, link 0, graphic EQ 0")) << child_.Stderr();
    EXPECT_TRUE(WaitViewable("QUENTAHD"));
    // The splash closes on its next tick once the main window is up.
    EXPECT_TRUE(WaitFor([&] { return Find("SplahScreen").id == 0; }));
}

TEST_F(ProgramX11, IirFiltersOffersTheEqKindsAndGraphicStartsOffline) {
    Start({});
    const TopWindow splash = ShownSplash();
    ASSERT_TRUE(splash.viewable) << child_.Stderr();
    ClickSplashButton(splash, app::kSplashIir);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(child_.Stderr().find("start mode"), std::string::npos); // IIR alone chooses nothing
    EXPECT_TRUE(testgui::MatchesGolden(Capture(splash), Golden("splash_eq_kinds"), "splash_eq_kinds"));
    ClickSplashButton(splash, app::kSplashGraphic);
    ASSERT_TRUE(WaitForStderr("start mode 0, firmware type 1, link 0, graphic EQ 1")) << child_.Stderr();
    EXPECT_TRUE(WaitViewable("QUENTAHD"));
}

TEST_F(ProgramX11, ClosingTheSplashWithoutAChoiceEndsTheProgram) {
    Start({});
    const TopWindow splash = ShownSplash();
    ASSERT_TRUE(splash.viewable) << child_.Stderr();
    testwin::RunTool(
        {"xdotool", "mousemove", std::to_string(splash.x + 100), std::to_string(splash.y + 100)});
    std::this_thread::sleep_for(200ms);
    testwin::RunTool({"xdotool", "key", "alt+F4"});
    EXPECT_EQ(child_.Wait(kExitWaitMs), 0) << child_.Stderr();
    EXPECT_NE(child_.Stderr().find("closed without a choice"), std::string::npos) << child_.Stderr();
    EXPECT_EQ(child_.Stderr().find("start mode"), std::string::npos);
}

// The splash keeps its pictures decoded as it closes; the next splash draws from them, the EQ
// kinds' background included, and looks the same.
TEST_F(ProgramX11, TheNextSplashDrawsFromThePicturesKeptAndLooksTheSame) {
    const std::filesystem::path store = *home_ / "cache/Corvane/QuentaHD/splash";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Start({});
        const TopWindow splash = ShownSplash();
        ASSERT_TRUE(splash.viewable) << child_.Stderr();
        EXPECT_EQ(std::filesystem::exists(store), start > 0);
        EXPECT_TRUE(testgui::MatchesGolden(Capture(splash), Golden("splash"), "splash"));
        ClickSplashButton(splash, app::kSplashIir);
        EXPECT_TRUE(WaitFor([&] {
            return testgui::MatchesGolden(Capture(splash), Golden("splash_eq_kinds"), "splash_eq_kinds");
        }));
        testwin::RunTool(
            {"xdotool", "mousemove", std::to_string(splash.x + 100), std::to_string(splash.y + 100)});
        std::this_thread::sleep_for(200ms);
        testwin::RunTool({"xdotool", "key", "alt+F4"});
        EXPECT_EQ(child_.Wait(kExitWaitMs), 0) << child_.Stderr();
    }
    EXPECT_TRUE(std::filesystem::exists(store));
}

TEST_F(ProgramX11, AltF4OnTheMainWindowEndsTheLoopWithCodeZero) {
    Start({"-splash0"});
    ASSERT_TRUE(WaitViewable("QUENTAHD")) << child_.Stderr();
    const TopWindow main = Find("QUENTAHD");
    testwin::RunTool({"xdotool", "mousemove", std::to_string(main.x + 500), std::to_string(main.y + 300)});
    std::this_thread::sleep_for(200ms);
    testwin::RunTool({"xdotool", "key", "alt+F4"});
    EXPECT_EQ(child_.Wait(kExitWaitMs), 0) << child_.Stderr();
}

} // namespace
