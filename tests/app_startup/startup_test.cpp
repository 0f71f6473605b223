// Start-up without a screen: the start choice of the command line, the splash buttons'
// logic, the routing of menu commands, the program folder checks, and the built program
// started in temporary folders.

#include "app/menu_bar.h"
#include "app/quenta2_app.h"
#include "app/splash_screen.h"
#include "app/start_choice.h"
#include "app/startup.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"
#include "platform/draw/surface.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "tests/app_startup/program_runner.h"
#include "tests/support/temp_folder.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/objects_wnd.h"
#include "toolkit/views/text_view_classes.h"
#include "toolkit/views/view_classes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using app::FolderCheck;

struct ChoiceCase {
    const char* commandLine;
    bool recognised;
    int mode, firmwareType, link, graphicEq;
};

TEST(StartChoice, CommandLineTable) {
    const ChoiceCase cases[] = {
        {"", false, -1, 1, 0, 0},
        {"-splash", true, 0, 0, 0, 0},
        {"-splash1", true, 1, 0, 0, 0},
        {"-splash1110", true, 1, 1, 1, 0},
        {"-splash0201", true, 0, 2, 0, 1},
        {"-splash3", true, 3, 0, 0, 0},
        {"-splash21", true, 2, 1, 0, 0},
        {"-splash1x1", true, 1, 0, 1, 0},   // a character that is not a
                                            // digit gives 0
        {"-splash11105", true, 1, 1, 1, 0}, // only four digits are read
        {"-Splash1", false, -1, 1, 0, 0},   // case-sensitive
        {" -splash1", false, -1, 1, 0, 0},  // only at the very start
        {"-spl", false, -1, 1, 0, 0},
        {"splash1", false, -1, 1, 0, 0},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.commandLine);
        app::StartChoice choice;
        EXPECT_EQ(app::ParseStartChoice(c.commandLine, &choice), c.recognised);
        EXPECT_EQ(choice.Mode(), c.mode);
        EXPECT_EQ(choice.firmwareType, c.firmwareType);
        EXPECT_EQ(choice.link, c.link);
        EXPECT_EQ(choice.graphicEq, c.graphicEq);
    }
}

// Each button's choice, as the start reads it (mode, firmware type, link, graphic EQ).
TEST(SplashButtons, EachButtonWritesItsChoice) {
    struct Case {
        std::vector<int> clicks;
        int mode, firmwareType, link, graphicEq;
    };
    const Case cases[] = {
        {{app::kSplashUsb}, 1, 1, 0, 0},
        {{app::kSplashWifi}, 1, 1, 1, 0},
        {{app::kSplashFir}, 0, 2, 0, 0},
        {{app::kSplashRescue}, 2, 1, 0, 0},
        {{app::kSplashIir, app::kSplashParametric}, 0, 1, 0, 0},
        {{app::kSplashIir, app::kSplashGraphic}, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        app::SplashButtons buttons;
        app::StartChoice choice;
        for (int b : c.clicks)
            buttons.Click(b, &choice);
        EXPECT_TRUE(buttons.Chosen());
        EXPECT_EQ(choice.Mode(), c.mode);
        EXPECT_EQ(choice.firmwareType, c.firmwareType);
        EXPECT_EQ(choice.link, c.link);
        EXPECT_EQ(choice.graphicEq, c.graphicEq);
    }
}

TEST(SplashButtons, IirShowsTheEqKindsWhichTheBackgroundHidesAgain) {
    app::SplashButtons buttons;
    app::StartChoice choice;
    EXPECT_FALSE(buttons.Visible(app::kSplashParametric));
    EXPECT_FALSE(buttons.Visible(app::kSplashGraphic));
    // Where the EQ kinds lie over the rescue button, the hidden ones are not hit.
    const app::SplashButtonSpec& peq = app::kSplashButtons[app::kSplashParametric];
    const app::SplashButtonSpec& rescue = app::kSplashButtons[app::kSplashRescue];
    EXPECT_EQ(buttons.HitTest(rescue.x + 2, peq.y + 10), app::kSplashRescue);

    EXPECT_FALSE(buttons.Click(app::kSplashIir, &choice));
    EXPECT_EQ(choice.Mode(), -1);
    EXPECT_TRUE(buttons.Visible(app::kSplashParametric));
    EXPECT_TRUE(buttons.Visible(app::kSplashGraphic));
    EXPECT_EQ(buttons.HitTest(rescue.x + 2, peq.y + 10), app::kSplashParametric);
    EXPECT_EQ(buttons.HitTest(10, 10), -1);

    buttons.BackgroundReleased();
    EXPECT_FALSE(buttons.Visible(app::kSplashParametric));
    EXPECT_FALSE(buttons.Click(app::kSplashParametric, &choice)); // hidden: no effect
    EXPECT_EQ(choice.Mode(), -1);

    // Another button hides them too.
    buttons.Click(app::kSplashIir, &choice);
    buttons.Click(app::kSplashFir, &choice);
    EXPECT_FALSE(buttons.Visible(app::kSplashGraphic));
}

TEST(SplashButtons, AChoiceDisablesEveryButton) {
    app::SplashButtons buttons;
    app::StartChoice choice;
    ASSERT_TRUE(buttons.Click(app::kSplashRescue, &choice));
    for (int b = 0; b < app::kSplashButtonCount; ++b)
        EXPECT_FALSE(buttons.Enabled(b));
    EXPECT_FALSE(buttons.Highlighted(app::kSplashRescue));
    const app::SplashButtonSpec& usb = app::kSplashButtons[app::kSplashUsb];
    EXPECT_EQ(buttons.HitTest(usb.x + 5, usb.y + 5), -1);
    EXPECT_FALSE(buttons.Click(app::kSplashUsb, &choice));
    EXPECT_EQ(choice.Mode(), 2);
}

TEST(MainWindowCommands, RoutingTable) {
    using R = app::Quenta2App::CommandRoute;
    const std::pair<int, R> cases[] = {
        {0x8000, R::MenuBar},        {0x80FF, R::MenuBar},  {0x8805, R::MenuBar},
        {0x8817, R::MenuBar},        {0x8820, R::MenuBar},  {0x8830, R::Panels},
        {0x8600, R::Language},       {0x86FF, R::Language}, {0x8700, R::SourceSettings},
        {0x870F, R::SourceSettings}, {0x8710, R::Panels},   {0x8100, R::Panels},
        {0x1234, R::Panels},
    };
    for (const auto& [id, route] : cases)
        EXPECT_EQ(app::Quenta2App::RouteMenuCommand(id), route) << std::hex << id;
}

TEST(ProgramFolder, ChecksTable) {
    struct Case {
        std::vector<std::string> files, folders;
        FolderCheck result;
    };
    const Case cases[] = {
        {{}, {}, FolderCheck::ImagesMissing},
        {{"quentaHD.dat"}, {}, FolderCheck::DescriptionMissing},
        {{"quentaHD.sys"}, {}, FolderCheck::ImagesMissing},
        {{"quentaHD.dat", "quentaHD.sys"}, {}, FolderCheck::Ok},
        {{}, {"Image", "Config"}, FolderCheck::Ok},
        {{"quentaHD.dat"}, {"Config"}, FolderCheck::Ok},
        {{"Image"}, {"Config"}, FolderCheck::ImagesMissing}, // a file named Image is no folder
        {{"Config"}, {"Image"}, FolderCheck::DescriptionMissing},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        for (const std::string& f : c.files)
            std::ofstream(folder / f) << "x";
        for (const std::string& d : c.folders)
            fs::create_directory(folder / d);
        EXPECT_EQ(app::CheckProgramFolder(Utf8ToUtf16(folder.path())), c.result);
    }
}

// The decoded pictures are kept in the user's cache folder, named as the settings' folder; a
// relative XDG_CACHE_HOME is ignored, as the base directory rules say.
TEST(ProgramFolder, CacheFolderTable) {
    struct Case {
        const char *cache, *home, *folder;
    };
    const Case cases[] = {
        {"/c", "/h", "/c/Corvane/QuentaHD"},
        {"relative", "/h", "/h/.cache/Corvane/QuentaHD"},
        {nullptr, "/h", "/h/.cache/Corvane/QuentaHD"},
        {"", "/h", "/h/.cache/Corvane/QuentaHD"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> cache = saved("XDG_CACHE_HOME"), home = saved("HOME");
    const auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        put("XDG_CACHE_HOME", c.cache);
        put("HOME", c.home);
        EXPECT_EQ(app::DefaultCacheFolder(), c.folder)
            << (c.cache ? c.cache : "-") << " " << (c.home ? c.home : "-");
    }
    put("XDG_CACHE_HOME", cache ? cache->c_str() : nullptr);
    put("HOME", home ? home->c_str() : nullptr);
}

// Libraries that only some paths need (JPEG pictures, device listing, wireless, spectra) are
// opened when first used: the loader maps and binds every one it is given before main runs.
TEST(ProgramStart, TheLoaderMapsOnlyTheLibrariesTheFirstWindowNeeds) {
    // The loader lists what it would map and ends there, without running the program.
    FILE* pipe = popen(("LD_TRACE_LOADED_OBJECTS=1 '" + apptest::ProgramPath() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        listing.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << listing;
    EXPECT_NE(listing.find("libpangocairo"), std::string::npos) << listing;
    for (const char* later : {"libjpeg", "libudev", "libnl-", "libfftw3"})
        EXPECT_EQ(listing.find(later), std::string::npos) << later << " in\n" << listing;
}

// The built program, copied into a folder of its own so that the folder is what it checks.
class ProgramInFolder : public ::testing::Test {
protected:
    void Install(bool packs) {
        fs::copy_file(apptest::ProgramPath(), folder_ / "quentaHD");
        // The engine, its modules and the measurement interface's library lie beside it.
        for (const char* library :
             {"ZEMa_DLL.so", "Vandor.so", "Kelmar.so", "Plexor.so", "Sorvik.so", "TarvisComm.so"})
            fs::create_symlink(std::string(QHD_BIN_DIR) + "/" + library, folder_ / library);
        if (packs)
            for (const char* pack : {"quentaHD.dat", "quentaHD.sys"})
                fs::copy_file(std::string(QHD_BIN_DIR) + "/" + pack, folder_ / pack);
    }
    // Headless: no DISPLAY; settings and data inside the folder.
    int Run(const std::vector<std::string>& args, int timeoutMs = 20000) {
        std::vector<std::string> argv{folder_ / "quentaHD"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_TRUE(child_.Start(argv, Env()));
        return child_.Wait(timeoutMs);
    }
    std::map<std::string, std::string> Env() const {
        return {{"DISPLAY", ""},
                {"XDG_CONFIG_HOME", folder_ / "config"},
                {"XDG_DATA_HOME", folder_ / "data"},
                {"XDG_CACHE_HOME", folder_ / "cache"}};
    }

    TempFolder folder_;
    apptest::ChildProcess child_;
};

TEST_F(ProgramInFolder, WithoutImagesOrDescriptionItSaysFileNotFound) {
    Install(false);
    EXPECT_EQ(Run({}), app::kFailedStartExitCode);
    const std::string err = child_.Stderr();
    EXPECT_NE(err.find("running on the headless display"), std::string::npos) << err;
    EXPECT_NE(err.find("[Error] File not found\nPlease reinstall software."), std::string::npos) << err;
    EXPECT_EQ(err.find("start mode"), std::string::npos) << err;

    // The image pack alone is not enough.
    fs::copy_file(std::string(QHD_BIN_DIR) + "/quentaHD.dat", folder_ / "quentaHD.dat");
    apptest::ChildProcess again;
    ASSERT_TRUE(again.Start({folder_ / "quentaHD", "-splash0"}, Env()));
    EXPECT_EQ(again.Wait(20000), app::kFailedStartExitCode);
    EXPECT_NE(again.Stderr().find("File not found"), std::string::npos) << again.Stderr();
}

// Empty Image and Config folders pass the check; the missing description then fails the
// application object, which ends the start (the splash is up meanwhile) instead of waiting
// for a choice.
TEST_F(ProgramInFolder, AFailedApplicationObjectEndsTheStart) {
    Install(false);
    fs::create_directory(folder_ / "Image");
    fs::create_directory(folder_ / "Config");
    EXPECT_EQ(Run({}), app::kFailedStartExitCode);
    const std::string err = child_.Stderr();
    EXPECT_EQ(err.find("File not found"), std::string::npos) << err;
    EXPECT_NE(
        err.find("[Error] Error while loading the application.\nPlease reinstall application.\nError 0x02"),
        std::string::npos)
        << err;
    EXPECT_EQ(err.find("start mode"), std::string::npos) << err;
}

// A damaged image pack ends the start with its message, as a damaged description does,
// instead of a main window without a picture: a pack cut short, and one of a single entry
// whose size runs past the end.
TEST_F(ProgramInFolder, ADamagedImagePackEndsTheStartWithItsMessage) {
    Install(true);
    const std::string pack = folder_ / "quentaHD.dat";
    const auto full = fs::file_size(pack);
    std::vector<std::vector<uint8_t>> damaged;
    {
        std::ifstream in(pack, std::ios::binary);
        std::vector<uint8_t> bytes(full);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(full));
        bytes.resize(full / 2);
        damaged.push_back(bytes);
    }
    damaged.push_back({1, 0, 0, 0}); // one entry promised, none there
    for (const std::vector<uint8_t>& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        std::ofstream(pack, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        apptest::ChildProcess run;
        ASSERT_TRUE(run.Start({folder_ / "quentaHD", "-splash0"}, Env()));
        EXPECT_EQ(run.Wait(20000), app::kFailedStartExitCode);
        const std::string err = run.Stderr();
        EXPECT_NE(
            err.find(
                "[Error] Error while loading the application.\nPlease reinstall application.\nError 0x0B"),
            std::string::npos)
            << err;
        EXPECT_EQ(err.find("start mode"), std::string::npos) << err;
    }
}

TEST_F(ProgramInFolder, WithItsPacksItStartsHeadlessWithTheCommandLineChoice) {
    Install(true);
    ASSERT_TRUE(child_.Start({folder_ / "quentaHD", "-splash0201"}, Env()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (child_.Stderr().find("start mode") == std::string::npos && std::chrono::steady_clock::now() < end)
        usleep(20000);
    EXPECT_NE(child_.Stderr().find("start mode 0, firmware type 2, link 0, graphic EQ 1"), std::string::npos)
        << child_.Stderr();
    EXPECT_TRUE(child_.Running()); // the message loop runs until the window closes
}

// In the process: a language manager that failed ends the start with its message.
// The program is whole: every panel, wizard page and the measurement host has its class in the
// build, so none of them is skipped without a word.
TEST(ProgramClasses, EveryPanelPageAndTheEngineHostHaveTheirClass) {
    const app::AppFactories& built = app::BuiltInFactories();
    for (int slot = 0; slot < app::kPanelCount; ++slot)
        EXPECT_NE(built.panels[slot], nullptr) << "panel " << app::kPanelTable[slot].className;
    for (int slot = 0; slot < app::kPageCount; ++slot)
        EXPECT_NE(built.pages[slot], nullptr) << "page " << app::kPageTable[slot].className;
    EXPECT_NE(built.engineHost, nullptr);
}

TEST(Startup, AFailedLanguageManagerEndsTheStartWithError2) {
    plat::RecordingMessageBoxes boxes;
    app::StartupOptions options;
    options.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
    options.display = plat::DisplayKind::Headless;
    bool destroyed = false;
    options.createLanguageManager = [] { return 0; };
    options.destroyLanguageManager = [&] { destroyed = true; };
    bool started = false;
    options.onStarted = [&](app::Quenta2App*) { started = true; };
    EXPECT_EQ(app::RunProgram("-splash0", options), app::kFailedStartExitCode);
    EXPECT_FALSE(started);
    EXPECT_TRUE(destroyed);
    const std::vector<plat::MessageBoxRecord> records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].owner, 0u);
    EXPECT_EQ(records[0].text,
              u"Error while loading the application.\nPlease reinstall application.\nError 0x02");
    EXPECT_EQ(records[0].caption, u"Error");
    EXPECT_EQ(records[0].flags, plat::mb::IconError);
}

// In the process, headless: the main window shown at its size, the application range of
// messages answered with 0 by the application, and the close box ending the loop with 0.
// The real program started headless from the build's folder, for probes that look at the
// start-up from inside its message loop.
app::StartupOptions HeadlessStart(const TempFolder& home, const app::AppFactories& factories) {
    app::StartupOptions options;
    options.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
    options.display = plat::DisplayKind::Headless;
    options.dataHome = home / "data";
    options.factories = &factories;
    return options;
}

// The program's own panels and pages, without the measurement host.
const app::AppFactories& FactoriesWithoutEngine() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = nullptr;
        return f;
    }();
    return factories;
}

// A hidden window of the test's own inside the program's loop.
plat::Hwnd MakeProbe(plat::WindowClass& cls) {
    plat::RegisterClass(cls);
    return plat::CreateWindowEx(0, cls.name, "", 0, 0, 0, 10, 10, 0, 0, nullptr);
}

TEST(Startup, TheMainWindowRunsUntilItsCloseBoxEndsTheLoop) {
    plat::RecordingMessageBoxes boxes;
    TempFolder home;
    // The engine lies in the program folder, not beside this test; it has tests of its own.
    app::StartupOptions options = HeadlessStart(home, FactoriesWithoutEngine());
    plat::Rect shown;
    bool visible = false;
    plat::LResult appMessage = -1;
    options.onStarted = [&](app::Quenta2App* a) {
        EXPECT_EQ(app::GetApplication(), a);
        visible = plat::IsWindowVisible(a->GetHwnd());
        plat::GetWindowRect(a->GetHwnd(), &shown);
        appMessage = plat::SendMessage(a->GetHwnd(), plat::wm::App + 0x123, 1, 2);
        plat::PostMessage(a->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
    };
    EXPECT_EQ(app::RunProgram("-splash0", options), 0);
    EXPECT_TRUE(visible);
    EXPECT_EQ(shown.Width(), 1020);
    EXPECT_EQ(shown.Height(), 600);
    EXPECT_EQ(appMessage, 0);
    EXPECT_EQ(app::GetApplication(), nullptr);
    EXPECT_TRUE(boxes.Records().empty());
}

// The window's first picture: the frames held their paints while the start filled the panels,
// then every shown frame painted once, into what a repaint of everything gives. The docked
// crossover under the equaliser is no part of it and waits, unpainted, until it is needed.
TEST(Startup, TheFirstPictureIsPaintedWhenTheWindowShowsWithWhatThePanelsFilledIn) {
    plat::RecordingMessageBoxes boxes;
    TempFolder home;
    app::StartupOptions options = HeadlessStart(home, FactoriesWithoutEngine());
    bool held = true, crossoverDue = false;
    int unpainted = -1;
    long differing = -1;
    options.onStarted = [&](app::Quenta2App* a) {
        held = a->ArePaintsHeld();
        unpainted = 0;
        for (toolkit::InterfaceUI* frame : a->GetMadeFrames()) {
            if (frame->IsVisible() && !a->IsFrameCovered(frame) && frame->PaintsHeld())
                ++unpainted;
            if (frame->GetId() == app::kPanelTable[app::kFilterMain].id)
                crossoverDue = frame->IsPictureDue() && a->IsFrameCovered(frame);
        }
        plat::Rect client;
        plat::GetClientRect(a->GetHwnd(), &client);
        plat::Surface first(client.Width(), client.Height()), again(client.Width(), client.Height());
        a->PaintFramesInto(first);
        for (toolkit::InterfaceUI* frame : a->GetMadeFrames())
            frame->RunOnFrameThread([frame] { frame->Redraw(1, 1); });
        plat::headless::Pump();
        a->PaintFramesInto(again);
        differing = 0;
        for (int y = 0; y < first.Height(); ++y)
            for (int x = 0; x < first.Width(); ++x)
                differing += first.ColorAt(x, y) != again.ColorAt(x, y);
        plat::PostMessage(a->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
    };
    EXPECT_EQ(app::RunProgram("-splash0", options), 0);
    EXPECT_FALSE(held);
    EXPECT_EQ(unpainted, 0);
    EXPECT_TRUE(crossoverDue);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(boxes.Records().empty());
}

// An engine host that starts in steps and records what it finds at each.
struct SteppedEngine : app::EngineHost {
    static inline std::vector<std::string> log;
    static inline int steps = 3;
    static inline bool failAtLast = false;
    // Closes the program during the second step and serves messages up to the quit, as the
    // engine's start does, which takes the quit message out of the queue.
    static inline bool closeDuring = false;
    // A stop signal's quit during the second step, which the step's wait takes, gives up for
    // and posts again, as every wait of the engine's does.
    static inline bool stopDuring = false;
    static inline bool timedOut = false;
    static inline plat::Hwnd probe = 0;
    static inline int probeHandled = 0;
    int step = 0;
    bool IsLoaded() const override { return true; }
    StartStep StartNext() override {
        app::Quenta2App* a = app::GetApplication();
        std::string entry = "step " + std::to_string(step);
        entry += a && plat::IsWindowVisible(a->GetHwnd()) ? " shown" : " hidden";
        entry += " probes " + std::to_string(probeHandled);
        log.push_back(entry);
        // Input that arrives during a step is served before the next one.
        plat::PostMessage(probe, plat::wm::App + 1, 0, 0);
        if (closeDuring && step == 1) {
            plat::PostMessage(a->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
            plat::Msg msg;
            while (plat::GetMessage(&msg) > 0)
                plat::DispatchMessage(&msg);
            ++step;
            return StartStep::Failed;
        }
        if (stopDuring && step == 1) {
            plat::PostThreadMessage(plat::CurrentThreadId(), plat::wm::Quit, app::kStopSignalExitBase + 1, 0);
            plat::Msg msg;
            while (plat::GetMessage(&msg) > 0)
                plat::DispatchMessage(&msg);
            plat::PostQuitMessage(static_cast<int>(msg.wParam));
            ++step;
            return StartStep::Failed;
        }
        if (++step < steps)
            return StartStep::More;
        if (failAtLast)
            return StartStep::Failed;
        plat::PostMessage(a->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
        return StartStep::Done;
    }
};

plat::LResult ProbeProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == plat::wm::App + 1) {
        ++SteppedEngine::probeHandled;
        return 0;
    }
    if (msg == plat::wm::Timer) {
        SteppedEngine::timedOut = true;
        plat::KillTimer(hwnd, 1);
        if (app::Quenta2App* a = app::GetApplication(); a && plat::IsWindow(a->GetHwnd()))
            plat::DestroyWindow(a->GetHwnd());
        plat::PostQuitMessage(0);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

// In the process, headless: the engine starts after the main window has shown, one step a
// turn of the message loop, and an engine that does not start ends the program with code 08;
// a stop during a step ends it with the stop's code and no error.
TEST(Startup, TheEngineStartsInStepsAfterTheWindowShows) {
    plat::WindowClass cls;
    cls.name = "test.startup.probe";
    cls.proc = &ProbeProc;
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = [](app::Quenta2App*) -> app::EngineHost* { return new SteppedEngine; };
        return f;
    }();
    enum Case { kStarts, kFails, kClosedDuring, kStoppedDuring };
    for (const Case c : {kStarts, kFails, kClosedDuring, kStoppedDuring}) {
        SCOPED_TRACE(c);
        const bool fail = c == kFails;
        plat::RecordingMessageBoxes boxes;
        TempFolder home;
        app::StartupOptions options = HeadlessStart(home, factories);
        SteppedEngine::log.clear();
        SteppedEngine::failAtLast = fail;
        SteppedEngine::closeDuring = c == kClosedDuring;
        SteppedEngine::stopDuring = c == kStoppedDuring;
        SteppedEngine::probeHandled = 0;
        SteppedEngine::timedOut = false;
        size_t stepsAtStart = 99;
        options.onStarted = [&](app::Quenta2App*) {
            SteppedEngine::probe = MakeProbe(cls);
            // A program left running ends here, and the test fails rather than waits.
            plat::SetTimer(SteppedEngine::probe, 1, 20000);
            stepsAtStart = SteppedEngine::log.size();
        };
        EXPECT_EQ(app::RunProgram("-splash0", options), fail                  ? app::kFailedStartExitCode
                                                        : c == kStoppedDuring ? app::kStopSignalExitBase + 1
                                                                              : 0);
        plat::DestroyWindow(SteppedEngine::probe);
        EXPECT_FALSE(SteppedEngine::timedOut) << "the program did not end";
        EXPECT_EQ(stepsAtStart, 0u) << "nothing started before the window showed";
        const std::vector<std::string> all{"step 0 shown probes 0", "step 1 shown probes 1",
                                           "step 2 shown probes 2"};
        EXPECT_EQ(SteppedEngine::log, c == kClosedDuring || c == kStoppedDuring
                                          ? std::vector<std::string>(all.begin(), all.begin() + 2)
                                          : all);
        EXPECT_EQ(app::GetApplication(), nullptr);
        if (fail) {
            ASSERT_EQ(boxes.Records().size(), 1u);
            EXPECT_EQ(boxes.Records()[0].text,
                      u"Error while loading the application.\nPlease reinstall application.\nError 0x08");
        } else {
            EXPECT_TRUE(boxes.Records().empty());
        }
    }
}

// Panels and pages whose frames are hidden at the start are not made at the start, nor once
// the start is over: with the engine started and the loop idle for seconds of timers, they
// still wait, and the panel registry holds only what the window shows, in its order.
struct WaitingProbe {
    static inline int waitingAtStart = -1, waitingAtIdle = -1, waitingAfterTimers = -1;
    static inline bool shownMade = false, hiddenMade = true, engineStarted = false;
    static inline std::vector<int32_t> registry;
};

plat::LResult WaitingProbeProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    app::Quenta2App* a = app::GetApplication();
    // Idle turns, each a tenth of a second on the clock, so the panels' and the link's timers
    // run between them.
    if (msg == plat::wm::App + 2 && a) {
        if (w < 60) {
            plat::headless::AdvanceClock(100);
            plat::PostIdleMessage(hwnd, plat::wm::App + 2, w + 1, 0);
            return 0;
        }
        WaitingProbe::engineStarted = a->EngineStarted();
        WaitingProbe::waitingAtIdle = static_cast<int>(a->WaitingPanelCount());
        WaitingProbe::registry.clear();
        for (toolkit::InterfaceCtrl* panel : a->GetPanels())
            WaitingProbe::registry.push_back(panel->GetId());
        // The timers that waiting panels and pages take only while shown, as a connected unit's
        // traffic runs them (the docked EQ panel's send timers among them).
        for (uint32_t id :
             {0x502u, 0xB00u, 0xE00u, 0x1000u, 0x1001u, 0x1601u, 0x1F00u, 0x2000u, 0x3000u, 0xF001u})
            plat::PostMessage(a->GetHwnd(), plat::wm::Timer, id, 0);
        plat::PostIdleMessage(hwnd, plat::wm::App + 3, 0, 0);
        return 0;
    }
    if (msg == plat::wm::App + 3 && a) {
        WaitingProbe::waitingAfterTimers = static_cast<int>(a->WaitingPanelCount());
        plat::PostMessage(a->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

TEST(Startup, HiddenPanelsStillWaitWhenTheStartIsOver) {
    plat::RecordingMessageBoxes boxes;
    TempFolder home;
    const app::AppFactories& factories = FactoriesWithoutEngine();
    app::StartupOptions options = HeadlessStart(home, factories);
    plat::WindowClass cls;
    cls.name = "test.startup.waiting";
    cls.proc = &WaitingProbeProc;
    plat::Hwnd probe = 0;
    std::vector<int32_t> shownInOrder;
    options.onStarted = [&](app::Quenta2App* a) {
        WaitingProbe::waitingAtStart = static_cast<int>(a->WaitingPanelCount());
        WaitingProbe::shownMade = a->MadePanel(app::kMenuBar) && a->MadePanel(app::kCarMap) &&
                                  a->MadePanel(app::kEqMain) && a->MadePanel(app::kDeviceInfo);
        WaitingProbe::hiddenMade = a->MadePanel(app::kFlattener) || a->MadePanel(app::kEqEditor) ||
                                   a->MadePanel(app::kMessageBox) || a->MadePage(app::kWelcomePage);
        for (app::PanelSlot slot : app::kPanelCreationOrder)
            if (a->MadePanel(slot))
                shownInOrder.push_back(app::kPanelTable[slot].id);
        probe = MakeProbe(cls);
        plat::PostIdleMessage(probe, plat::wm::App + 2, 0, 0);
    };
    EXPECT_EQ(app::RunProgram("-splash0", options), 0);
    plat::DestroyWindow(probe);
    EXPECT_TRUE(WaitingProbe::shownMade);
    EXPECT_FALSE(WaitingProbe::hiddenMade);
    // Every floating panel and every page waited.
    EXPECT_GE(WaitingProbe::waitingAtStart, 16 + app::kPageCount);
    EXPECT_TRUE(WaitingProbe::engineStarted) << "the start was not over by the look";
    EXPECT_EQ(WaitingProbe::waitingAtIdle, WaitingProbe::waitingAtStart) << "panels were made while idle";
    EXPECT_EQ(WaitingProbe::registry, shownInOrder);
    EXPECT_EQ(WaitingProbe::waitingAfterTimers, WaitingProbe::waitingAtStart)
        << "a timer made a hidden panel";
    EXPECT_TRUE(boxes.Records().empty());
}

// A click on the File button right after the start opens its menu, and the menu is painted
// while the hidden panels still wait: nothing makes them behind it, while it is open or once
// it is closed.
struct MenuProbe {
    static inline plat::Point fileButton;
    static inline int waitingAtPaint = -1, waitingWhileOpen = -1, waitingAtEnd = -1;
    static inline bool menuShown = false, menuStayed = false, timedOut = false;
};

plat::LResult MenuProbeProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    app::Quenta2App* a = app::GetApplication();
    if (!a)
        return plat::DefWindowProc(hwnd, msg, w, l);
    if (msg == plat::wm::App + 1) {
        plat::headless::Click(1, MenuProbe::fileButton.x, MenuProbe::fileButton.y);
        // Looks at the menu whenever the loop has nothing else to do.
        plat::PostIdleMessage(hwnd, plat::wm::App + 2, 0, 0);
        return 0;
    }
    if (msg == plat::wm::App + 2) {
        const plat::Hwnd menu = plat::FindWindow("QHD_POPUPMENU");
        plat::Rect unpainted;
        const bool shown = menu && plat::IsWindowVisible(menu);
        MenuProbe::menuShown = MenuProbe::menuShown || shown;
        const bool over = w > 100000;
        if ((shown && !plat::GetUpdateRect(menu, &unpainted)) || over) {
            MenuProbe::timedOut = over;
            MenuProbe::waitingAtPaint = static_cast<int>(a->WaitingPanelCount());
            plat::PostIdleMessage(hwnd, plat::wm::App + 4, 0, 0);
        } else {
            plat::PostIdleMessage(hwnd, plat::wm::App + 2, w + 1, 0);
        }
        return 0;
    }
    // A few more idle turns with the menu open.
    if (msg == plat::wm::App + 4) {
        if (w < 3) {
            plat::PostIdleMessage(hwnd, plat::wm::App + 4, w + 1, 0);
            return 0;
        }
        MenuProbe::waitingWhileOpen = static_cast<int>(a->WaitingPanelCount());
        plat::headless::TypeKey(plat::vk::Escape);
        plat::PostIdleMessage(hwnd, plat::wm::App + 3, 0, 0);
        return 0;
    }
    // Then idle turns with the menu closed, the clock going on, and the program closes.
    if (msg == plat::wm::App + 3) {
        if (w < 20) {
            plat::headless::AdvanceClock(100);
            plat::PostIdleMessage(hwnd, plat::wm::App + 3, w + 1, 0);
            return 0;
        }
        MenuProbe::waitingAtEnd = static_cast<int>(a->WaitingPanelCount());
        if (const plat::Hwnd menu = plat::FindWindow("QHD_POPUPMENU"); menu && plat::IsWindowVisible(menu)) {
            MenuProbe::menuStayed = true;
            plat::EndModal(menu, 0);
        }
        plat::PostMessage(a->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

TEST(Startup, AMenuOpenedRightAfterTheStartIsPaintedWhilePanelsStillWait) {
    plat::RecordingMessageBoxes boxes;
    TempFolder home;
    const app::AppFactories& factories = FactoriesWithoutEngine();
    app::StartupOptions options = HeadlessStart(home, factories);
    plat::WindowClass cls;
    cls.name = "test.startup.menu";
    cls.proc = &MenuProbeProc;
    plat::Hwnd probe = 0;
    options.onStarted = [&](app::Quenta2App* a) {
        // The File button, under its caption.
        MenuProbe::fileButton = {56, 16};
        plat::ClientToScreen(a->GetHwnd(), &MenuProbe::fileButton);
        probe = MakeProbe(cls);
        plat::PostMessage(probe, plat::wm::App + 1, 0, 0);
    };
    EXPECT_EQ(app::RunProgram("-splash0", options), 0);
    plat::DestroyWindow(probe);
    EXPECT_FALSE(MenuProbe::timedOut);
    EXPECT_TRUE(MenuProbe::menuShown) << "the click opened no menu";
    EXPECT_GT(MenuProbe::waitingAtPaint, 0) << "the menu was painted only once every panel was made";
    EXPECT_EQ(MenuProbe::waitingWhileOpen, MenuProbe::waitingAtPaint)
        << "panels were made while the menu was open";
    EXPECT_FALSE(MenuProbe::menuStayed) << "Escape left the menu open";
    EXPECT_EQ(MenuProbe::waitingAtEnd, MenuProbe::waitingAtPaint) << "panels were made once the menu closed";
    EXPECT_TRUE(boxes.Records().empty());
}

// The first use of a panel or a wizard hidden at the start makes it, there and then, whole and
// shown, while the others still wait: a click on an opening button, a menu command, a wizard's
// start. The input goes the whole way: a click at the place of a button found by its element
// id, through its frame's window; a command through the main window's procedure.
struct EarlyInputProbe {
    static inline int32_t buttonId = 0; // a click on this element, or
    static inline uint32_t command = 0; // this menu command, or neither
    static inline app::PanelSlot panel = app::kCredits;
    static inline int page = -1; // the wizard page it opens instead of a panel
    static inline bool madeBefore = true, earlierWaiting = false, made = false, shown = false;
    static inline int waitingAfter = -1;
};

plat::LResult EarlyInputProbeProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    app::Quenta2App* a = app::GetApplication();
    if (!a)
        return plat::DefWindowProc(hwnd, msg, w, l);
    if (msg == plat::wm::App + 1) {
        if (EarlyInputProbe::command) {
            plat::PostMessage(a->GetHwnd(), plat::wm::Command, EarlyInputProbe::command, 0);
        } else if (EarlyInputProbe::buttonId) {
            std::vector<toolkit::ObjectsWnd*> views;
            a->FindViewsById(EarlyInputProbe::buttonId, &views);
            if (auto* view = views.empty() ? nullptr : dynamic_cast<toolkit::BaseObject*>(views.front())) {
                const plat::RectF r = view->GetRect();
                plat::Point p{static_cast<int32_t>(r.x + r.width / 2),
                              static_cast<int32_t>(r.y + r.height / 2)};
                plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
                plat::headless::Click(1, p.x, p.y);
            }
        }
        // Once the input has been served.
        plat::PostIdleMessage(hwnd, plat::wm::App + 2, 0, 0);
        return 0;
    }
    if (msg == plat::wm::App + 2) {
        const int page = EarlyInputProbe::page;
        toolkit::InterfaceCtrl* panel =
            page >= 0 ? a->MadePage(static_cast<app::PageSlot>(page)) : a->MadePanel(EarlyInputProbe::panel);
        EarlyInputProbe::made = panel != nullptr;
        EarlyInputProbe::shown = panel && plat::IsWindowVisible(panel->GetWindowHandle());
        EarlyInputProbe::waitingAfter = static_cast<int>(a->WaitingPanelCount());
        if (page >= 0 && panel)
            a->ClosePage(panel, 1);
        a->CloseAllPanels();
        plat::PostMessage(a->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

TEST(Startup, InputBeforeTheWaitingPanelsAreMadeMakesWhatItOpens) {
    namespace general = ids::GeneralSettings;
    struct Case {
        const char* name;
        int32_t buttonId;
        uint32_t command;
        app::PanelSlot panel;
        bool opens;
        int page = -1;
    };
    const Case cases[] = {
        {"the bass boost button", general::kFrame + general::BassBoostOpen, 0, app::kBassBoost, true},
        {"the delay compensation button", general::kFrame + general::DelayCompensationOpen, 0,
         app::kDelayCompensation, true},
        {"File > Credits", 0, app::menu_cmd::Credits, app::kCredits, true},
        {"the I/O wizard", 0, app::menu_cmd::IoWizard, app::kCredits, true, app::kWelcomePage},
        // Without input nothing makes it.
        {"no input", 0, 0, app::kCredits, false},
    };
    const app::AppFactories& factories = FactoriesWithoutEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::RecordingMessageBoxes boxes;
        TempFolder home;
        app::StartupOptions options = HeadlessStart(home, factories);
        plat::WindowClass cls;
        cls.name = "test.startup.early";
        cls.proc = &EarlyInputProbeProc;
        plat::Hwnd probe = 0;
        EarlyInputProbe::buttonId = c.buttonId;
        EarlyInputProbe::command = c.command;
        EarlyInputProbe::panel = c.panel;
        EarlyInputProbe::page = c.page;
        EarlyInputProbe::made = EarlyInputProbe::shown = false;
        options.onStarted = [&](app::Quenta2App* a) {
            EarlyInputProbe::madeBefore = c.page >= 0
                                              ? a->MadePage(static_cast<app::PageSlot>(c.page)) != nullptr
                                              : a->MadePanel(c.panel) != nullptr;
            // A panel earlier in the order waits too: made alone, not with the ones before it.
            EarlyInputProbe::earlierWaiting = false;
            for (app::PanelSlot slot : app::kPanelCreationOrder) {
                if (slot == c.panel)
                    break;
                EarlyInputProbe::earlierWaiting =
                    EarlyInputProbe::earlierWaiting || (factories.panels[slot] && !a->MadePanel(slot));
            }
            probe = MakeProbe(cls);
            plat::PostMessage(probe, plat::wm::App + 1, 0, 0);
        };
        EXPECT_EQ(app::RunProgram("-splash0", options), 0);
        plat::DestroyWindow(probe);
        plat::UnregisterClass(cls.name);
        EXPECT_FALSE(EarlyInputProbe::madeBefore);
        EXPECT_TRUE(EarlyInputProbe::earlierWaiting);
        EXPECT_EQ(EarlyInputProbe::made, c.opens);
        EXPECT_EQ(EarlyInputProbe::shown, c.opens);
        EXPECT_GT(EarlyInputProbe::waitingAfter, 0) << "the input made every waiting panel";
        EXPECT_TRUE(boxes.Records().empty());
    }
}

// A waiting panel is made as soon as something reaches it: its slot, an event of a view of
// its frame, or a menu command, which any waiting panel may be the one to take.
TEST(Startup, AWaitingPanelIsMadeWhenFirstReached) {
    toolkit::RegisterValueViewClasses();
    toolkit::RegisterTextViewClasses();
    toolkit::RegisterValueControllerClasses();
    toolkit::RegisterTextControllerClasses();
    TempFolder home;
    plat::RecordingMessageBoxes boxes;
    plat::WindowClass cls;
    cls.name = "test.startup.reached.main";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    const plat::Hwnd main =
        plat::CreateWindowEx(0, cls.name, "main", plat::ws::OverlappedWindow, 0, 0, 1020, 600, 0, 0, nullptr);
    const app::AppFactories& factories = FactoriesWithoutEngine();
    app::AppOptions options;
    options.view.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
    options.dataHome = home / "data";
    options.factories = &factories;
    {
        app::Quenta2App application(main, options);
        ASSERT_EQ(application.StartupResult(), 0);
        auto madeInOrder = [&] {
            std::vector<int32_t> ids;
            for (app::PanelSlot slot : app::kPanelCreationOrder)
                if (application.MadePanel(slot))
                    ids.push_back(app::kPanelTable[slot].id);
            for (app::PageSlot slot : app::kPageCreationOrder)
                if (application.MadePage(slot))
                    ids.push_back(app::kPageTable[slot].id);
            return ids;
        };
        auto registry = [&] {
            std::vector<int32_t> ids;
            for (toolkit::InterfaceCtrl* panel : application.GetPanels())
                ids.push_back(panel->GetId());
            return ids;
        };
        ASSERT_EQ(application.MadePanel(app::kFlattener), nullptr);
        ASSERT_EQ(application.MadePanel(app::kBassBoost), nullptr);
        const size_t waiting = application.WaitingPanelCount();

        // By its slot: made, and registered among the others as if made at the start.
        ASSERT_NE(application.Panel(app::kFlattener), nullptr);
        EXPECT_EQ(application.WaitingPanelCount(), waiting - 1);
        EXPECT_EQ(registry(), madeInOrder());
        EXPECT_EQ(application.ChildPanels().back()->GetId(), app::kPanelTable[app::kFlattener].id);

        // An event of a frame no panel or page has (a hover over the main window) makes none:
        // it once made every waiting one, a long stall on the first move after the start.
        auto isPanelFrame = [](int32_t id) {
            for (const app::PanelEntry& entry : app::kPanelTable)
                if (entry.id == id)
                    return true;
            for (const auto& entry : app::kPageTable)
                if (entry.id == id)
                    return true;
            return false;
        };
        toolkit::InterfaceUI* unclaimed = nullptr;
        for (toolkit::InterfaceUI* frame : application.GetMadeFrames())
            if (!unclaimed && !isPanelFrame(frame->GetId()))
                unclaimed = frame;
        ASSERT_NE(unclaimed, nullptr);
        application.OnMouseMove(unclaimed, 5, 5, 0);
        application.OnClick(unclaimed, 0, 0);
        EXPECT_EQ(application.WaitingPanelCount(), waiting - 1);

        // An event of a view in its frame reaches it through the routing, and makes it alone.
        std::vector<toolkit::ObjectsWnd*> views;
        ASSERT_TRUE(application.FindViewsById(app::kPanelTable[app::kBassBoost].dragId, &views));
        EXPECT_EQ(application.OnClick(views.front(), 0, 0), 1);
        EXPECT_NE(application.MadePanel(app::kBassBoost), nullptr);
        EXPECT_EQ(application.WaitingPanelCount(), waiting - 2);
        EXPECT_EQ(registry(), madeInOrder());

        // Opened by its id: made and shown at once.
        ASSERT_EQ(application.MadePanel(app::kSourceSens12), nullptr);
        application.OpenPanel({.id = app::kPanelTable[app::kSourceSens12].id, .data = 0, .modal = 0});
        ASSERT_NE(application.MadePanel(app::kSourceSens12), nullptr);
        EXPECT_TRUE(application.MadePanel(app::kSourceSens12)->IsVisible());
        EXPECT_EQ(registry(), madeInOrder());

        // A menu command no panel takes reaches every panel and page: nothing waits any more.
        application.OnMenuCommand(0x9999);
        EXPECT_EQ(application.WaitingPanelCount(), 0u);
        EXPECT_EQ(registry(), madeInOrder());
        EXPECT_EQ(application.PageSequence(4).size(), 5u);
    }
    plat::DestroyWindow(main);
    EXPECT_TRUE(boxes.Records().empty());
}

} // namespace

// The main window's background frame (the description's first one) lies under every panel.
struct BackgroundProbe {
    static inline plat::Hwnd background = 0, hit = 0;
    static inline bool bottomBefore = false, bottomAfter = false;
};

// The bottom one of the shown windows inside the main window.
plat::Hwnd BottomShownChild(plat::Hwnd main) {
    plat::Hwnd bottom = 0;
    for (plat::Hwnd child : plat::GetChildren(main))
        if (plat::IsWindowVisible(child))
            bottom = child;
    return bottom;
}

plat::LResult BackgroundProbeProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    app::Quenta2App* a = app::GetApplication();
    if (!a || (msg != plat::wm::App + 1 && msg != plat::wm::App + 2))
        return plat::DefWindowProc(hwnd, msg, w, l);
    const plat::Hwnd main = a->GetHwnd();
    if (msg == plat::wm::App + 1) {
        std::vector<toolkit::ObjectsWnd*> views;
        a->FindViewsById(0x400, &views);
        toolkit::InterfaceUI* frame = views.empty() ? nullptr : views.front()->AsFrame();
        BackgroundProbe::background = frame ? frame->GetHwnd() : 0;
        BackgroundProbe::bottomBefore = BottomShownChild(main) == BackgroundProbe::background;
        // Beside the File button, below the menu bar: no panel lies there.
        plat::Point p{55, 32};
        BackgroundProbe::hit = plat::ChildWindowFromPoint(main, p);
        plat::ClientToScreen(main, &p);
        plat::headless::Click(1, p.x, p.y);
        plat::PostIdleMessage(hwnd, plat::wm::App + 2, 0, 0);
        return 0;
    }
    BackgroundProbe::bottomAfter = BottomShownChild(main) == BackgroundProbe::background;
    plat::PostMessage(main, plat::wm::SysCommand, plat::sc::Close, 0);
    return 0;
}

// A click raises the frame it lands on; raised, the background covered every panel and left the
// window blank.
TEST(Startup, AClickOnTheBackgroundLeavesEveryPanelAboveIt) {
    plat::RecordingMessageBoxes boxes;
    TempFolder home;
    app::StartupOptions options = HeadlessStart(home, FactoriesWithoutEngine());
    plat::WindowClass cls;
    cls.name = "test.startup.background";
    cls.proc = &BackgroundProbeProc;
    plat::Hwnd probe = 0;
    options.onStarted = [&](app::Quenta2App*) {
        probe = MakeProbe(cls);
        plat::PostMessage(probe, plat::wm::App + 1, 0, 0);
    };
    EXPECT_EQ(app::RunProgram("-splash0", options), 0);
    plat::DestroyWindow(probe);
    plat::UnregisterClass(cls.name);
    ASSERT_NE(BackgroundProbe::background, 0u);
    EXPECT_EQ(BackgroundProbe::hit, BackgroundProbe::background);
    EXPECT_TRUE(BackgroundProbe::bottomBefore);
    EXPECT_TRUE(BackgroundProbe::bottomAfter);
    EXPECT_TRUE(boxes.Records().empty());
}
