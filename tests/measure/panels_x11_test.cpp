// The measurement panels on a real X server (a private Xvfb), drawn from the program's GUI
// description and images by the application, against golden pictures: one row of the table
// per panel in a state that draws the same on every run. Skipped with a message when Xvfb or
// the packs are missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include "app/quenta2_app.h"
#include "base/atomic_file.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "measure/app_engine_host.h"
#include "measure/asio_settings_ui.h"
#include "measure/sorvik_ui.h"
#include "measure/target_curve_list.h"
#include "measure/target_curve_manager_ui.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "tests/support/gui_harness.h"
#include "tests/support/packs_on_xvfb.h"
#include "tests/support/temp_folder.h"
#include "toolkit/views/base_object.h"

// After the test headers: Xlib defines None.
#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

// Cairo's Xlib backend keeps a block it makes while painting past the display's close, and the
// font caches live for the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:plat::WindowTarget::Present\nleak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}

using testgui::PumpUntil;
using testgui::Viewable;

namespace {

void Set(const std::string& name, const std::string& value) {
    ASSERT_EQ(SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str()), 0);
}

app::EngineHost* MakeEngineHost(app::Quenta2App* application) {
    return new measure::AppEngineHost(application, QHD_BIN_DIR);
}

// A measured car as the analyzer's poll would bring it: a boom at 63 Hz, a dip at 250 Hz and
// a falling top, in dB per third-octave band.
constexpr double kCarLevels[measure::SorvikUI::kBands] = {
    -32, -27, -22, -17, -13, -11, -14, -18, -21, -23, -27, -33, -29, -25, -23, -22,
    -22, -21, -22, -23, -22, -24, -25, -27, -28, -30, -31, -33, -36, -40, -46};
constexpr double kCarOverall = -30.0;

// A click of the real pointer in the middle of a view, through the X server.
bool ClickView(toolkit::BaseObject* view) {
    const plat::RectF r = view->GetRect();
    plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
    plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
    return testwin::RunTool(
               {"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}) == 0;
}

toolkit::BaseObject* FindView(app::Quenta2App& application, int32_t id) {
    std::vector<toolkit::ObjectsWnd*> views;
    application.FindViewsById(id, &views);
    for (toolkit::ObjectsWnd* v : views)
        if (auto* b = dynamic_cast<toolkit::BaseObject*>(v))
            return b;
    return nullptr;
}

// Brings a panel into the state its picture shows; returns the panel's frame window and size.
struct Shown {
    plat::Hwnd frame = 0;
    int width = 0, height = 0;
};
using Opener = std::function<Shown(app::Quenta2App&)>;

Shown MeasurementInput(app::Quenta2App& application) {
    auto* panel = dynamic_cast<measure::AsioSettingsUI*>(application.Panel(app::kAsioSettings));
    if (!panel)
        return {};
    int restart = 0;
    panel->Show(100, 100, &restart, 0);
    return {panel->GetWindowHandle(), 480, 240};
}

// The analyzer beside the equaliser editor, the car's levels polled until the display settles,
// then held with its own button. The program's poll timer does not reach this window, so only
// the fed levels move the bars.
Shown AnalyzerHeld(app::Quenta2App& application) {
    auto* panel = dynamic_cast<measure::SorvikUI*>(application.Panel(app::kAnalyzer));
    if (!panel)
        return {};
    application.ShowEqEditor();
    application.ShowAnalyzerBesideEq();
    // The editor lies over the analyzer's lower edge, the main window being lower than the
    // two; moved aside as its title row lets the user move it, to picture the whole analyzer.
    if (toolkit::InterfaceCtrl* editor = application.Panel(app::kEqEditor)) {
        plat::Rect a{}, e{};
        plat::GetWindowRect(panel->GetWindowHandle(), &a);
        plat::GetWindowRect(editor->GetWindowHandle(), &e);
        plat::SetWindowPos(editor->GetWindowHandle(), 0, e.left, a.bottom, 0, 0,
                           plat::swp::NoSize | plat::swp::NoZOrder | plat::swp::NoActivate);
    }
    for (int i = 0; i < 200; ++i)
        panel->UpdateDisplay(kCarOverall, kCarLevels);
    const plat::Hwnd frame = panel->GetWindowHandle();
    if (!PumpUntil([&] { return Viewable(frame); }))
        return {};
    toolkit::BaseObject* hold = FindView(application, ids::Sorvik::kFrame + ids::Sorvik::Hold);
    if (!hold || !ClickView(hold) || !PumpUntil([&] { return panel->IsHeld() == 1; }))
        return {};
    const toolkit::GuiElement* e = application.FindElement(ids::Sorvik::kFrame);
    return {frame, static_cast<int>(e->rect.width), static_cast<int>(e->rect.height)};
}

// The editor on a copy of a built-in curve, as it opens: its first bell selected.
Shown TargetCurveEditor(app::Quenta2App& application) {
    auto* panel = dynamic_cast<measure::TargetCurveManagerUI*>(application.Panel(app::kTargetCurveManager));
    if (!panel)
        return {};
    measure::TargetCurveEntry builtIn{"KTR - U", 37121, 1};
    application.ShowTargetCurveManager(&builtIn, 1);
    const plat::Hwnd frame = panel->GetWindowHandle();
    if (!PumpUntil([&] { return Viewable(frame); }))
        return {};
    const toolkit::GuiElement* e = application.FindElement(ids::TargetCurveManager::kFrame);
    return {frame, static_cast<int>(e->rect.width), static_cast<int>(e->rect.height)};
}

struct PanelRow {
    const char* golden; // under tests/fixtures/measure/, without .png
    Opener open;
    bool docked; // in the main window, which is then shown
};

const PanelRow kPanels[] = {
    {"asio_settings", &MeasurementInput, false},
    {"analyzer_held", &AnalyzerHeld, true},
    {"target_curve_editor", &TargetCurveEditor, false},
};

} // namespace

using MeasurePanelsX11 = testwin::PacksOnXvfb;

TEST_F(MeasurePanelsX11, EveryPanelMatchesItsGoldenPicture) {
    TempFolder home;
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    Set("ASIO\\0\\Description", "Test Signal Generator");
    Set("ASIO\\0\\Library", TEST_SIGNAL_DRIVER_PATH);
    Set("ASIO\\0\\Parameters", "inputs=2;outputs=2;rate=48000");
    Set("AsioDriverName", "Test Signal Generator");
    // The path shown must be the same on every machine.
    const std::string folder = "/tmp/qhd-measurement-input";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/UMIK-1 calibration 7001234.txt";
    // Another test run on the machine may be reading it: the same bytes are put in place whole.
    const std::string calibration = "20\t-1.5\n1000\t0.0\n";
    ASSERT_EQ(WriteFileAtomic(file, calibration.data(), calibration.size(), false), 0) << file;
    Set("MicCalibPath", file);

    for (const PanelRow& row : kPanels) {
        SCOPED_TRACE(row.golden);
        plat::WindowClass cls;
        cls.name = "test.measure.x11.main";
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        const uint32_t style = plat::ws::OverlappedWindow | (row.docked ? plat::ws::Visible : 0u);
        plat::Hwnd main = plat::CreateWindowEx(0, cls.name, "main", style, 0, 0, 1020, 600, 0, 0, nullptr);
        app::AppFactories factories = app::BuiltInFactories();
        factories.engineHost = &MakeEngineHost;
        app::AppOptions options;
        options.view.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
        options.dataHome = home / "data";
        options.factories = &factories;
        auto application = std::make_unique<app::Quenta2App>(main, options);
        ASSERT_EQ(application->StartupResult(), 0);
        const Shown shown = row.open(*application);
        ASSERT_NE(shown.frame, 0u);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(shown.frame); }));
        PumpUntil([] { return false; }, 500); // let the exposes settle

        plat::NativeWindow nw = plat::GetNativeWindow(shown.frame);
        plat::Surface shot = plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window,
                                                 plat::Rect{0, 0, shown.width, shown.height});
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(testgui::MatchesGolden(
            shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/measure/" + row.golden + ".png",
            row.golden));
        application.reset();
        plat::DestroyWindow(main);
        PumpUntil([] { return false; }, 100);
    }
    unsetenv("XDG_CONFIG_HOME");
}
