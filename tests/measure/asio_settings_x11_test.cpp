// The measurement input panel on a real X server (a private Xvfb), drawn from the program's
// GUI description and images, against a golden picture. Skipped with a message when Xvfb or
// the packs are missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/quenta2_app.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "measure/app_engine_host.h"
#include "measure/asio_settings_ui.h"
#include "platform/draw/text.h"
#include "platform/draw/window_target.h"
#include "tests/support/gui_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/views/view_classes.h"

// After the test headers: Xlib defines None.
#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

// Cairo's Xlib backend keeps a block it makes while painting past the display's close, and the
// font caches live for the process.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer matches each newline-separated "leak:" pattern against the frames of a leak's
    // allocation stack. A library name therefore hides every leak allocated through that library,
    // including one the program itself causes by not releasing an object.
    return "leak:plat::WindowTarget::Present\nleak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}

using testgui::PumpUntil;
using testgui::Viewable;

namespace {

// The assertion sits in a void helper, so a failed write marks the test as failed but returns only
// from here; the test body carries on.
void Set(const std::string& name, const std::string& value) {
    ASSERT_EQ(SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str()), 0);
}

app::EngineHost* MakeEngineHost(app::Quenta2App* application) {
    return new measure::AppEngineHost(application, QHD_BIN_DIR);
}

} // namespace

TEST(AsioSettingsX11, ThePanelMatchesItsGoldenPicture) {
    // GTEST_SKIP returns from the test, so both skips come before the environment, the settings or
    // the display are touched.
    if (!std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.sys"))
        GTEST_SKIP() << "the packs are not built (target resources)";
    // Declared first and so destroyed last: the server outlives the windows and ShutdownDisplay
    // below.
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    ASSERT_TRUE(plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"));
    TempFolder home;
    // Set before the first settings write, so that whatever resolves its folder through
    // XDG_CONFIG_HOME lands in the temporary home.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // "\\0" is a backslash and the digit 0, not a terminator. AsioDriverName below repeats this
    // description, so change the two together.
    Set("ASIO\\0\\Description", "Test Signal Generator");
    Set("ASIO\\0\\Library", TEST_SIGNAL_DRIVER_PATH);
    Set("ASIO\\0\\Parameters", "inputs=2;outputs=2;rate=48000");
    Set("AsioDriverName", "Test Signal Generator");
    // The path shown must be the same on every machine.
    const std::string folder = "/tmp/qhd-measurement-input";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/UMIK-1 calibration 7001234.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the application starts.
    std::ofstream(file) << "20\t-1.5\n1000\t0.0\n";
    Set("MicCalibPath", file);

    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    toolkit::RegisterValueViewClasses();
    toolkit::RegisterValueControllerClasses();
    toolkit::RegisterTextControllerClasses();
    {
        plat::WindowClass cls;
        cls.name = "test.asio.x11.main";
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        plat::Hwnd main = plat::CreateWindowEx(0, cls.name, "main", plat::ws::OverlappedWindow, 0, 0, 1020,
                                               600, 0, 0, nullptr);
        app::AppFactories factories = app::BuiltInFactories();
        factories.engineHost = &MakeEngineHost;
        app::AppOptions options;
        options.view.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
        options.dataHome = home / "data";
        // Only a pointer is stored, so factories is declared ahead of the application and outlives
        // it.
        options.factories = &factories;
        auto application = std::make_unique<app::Quenta2App>(main, options);
        ASSERT_EQ(application->StartupResult(), 0);
        auto* panel = dynamic_cast<measure::AsioSettingsUI*>(application->Panel(app::kAsioSettings));
        ASSERT_NE(panel, nullptr);
        int restart = 0;
        panel->Show(100, 100, &restart, 0);
        const plat::Hwnd frame = panel->GetWindowHandle();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(frame); }));
        // The predicate never holds, so this pumps events up to its limit and the false result is
        // expected.
        PumpUntil([] { return false; }, 500); // let the first exposes settle

        plat::NativeWindow nw = plat::GetNativeWindow(frame);
        plat::Surface shot =
            plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, 480, 240});
        ASSERT_TRUE(shot.Valid());
        // EXPECT rather than ASSERT: a mismatch must not return past the teardown below.
        EXPECT_TRUE(testgui::MatchesGolden(
            shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/measure/asio_settings.png",
            "asio_settings"));
        panel->Hide();
        // The application was built on the main window, so it goes first, then the window. The
        // last pump handles the events this leaves while the display is still open.
        application.reset();
        plat::DestroyWindow(main);
        PumpUntil([] { return false; }, 100);
    }
    plat::ShutdownDisplay();
    unsetenv("XDG_CONFIG_HOME");
}
