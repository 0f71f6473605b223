#include "app/startup.h"

#include "app/admin_config.h"
#include "app/language_manager.h"
#include "app/quenta2_app.h"
#include "app/splash_screen.h"
#include "app/start_choice.h"
#include "app/startup_trace.h"
#include "base/heap.h"
#include "base/mapped_file.h"
#include "base/utf16.h"
#include "base/utilities.h"
#include "dsp/fft.h"
#include "model/response_plot.h"
#include "platform/controls/message_box.h"
#include "platform/process/stop_signals.h"
#include "platform/thread/event.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/description/gui_element.h"
#include "toolkit/graphics/graphic_classes.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/text_view_classes.h"
#include "toolkit/views/view_classes.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace app {

namespace {

Quenta2App* g_application = nullptr;

bool CreateApplication(plat::Hwnd mainWindow, const AppOptions& options) {
    if (!mainWindow)
        return false;
    g_application = new Quenta2App(mainWindow, options);
    return true;
}

void DestroyApplication() {
    delete g_application;
    g_application = nullptr;
}

void RegisterMainWindowClass() {
    plat::WindowClass cls;
    cls.name = kMainWindowClass;
    cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
    cls.proc = &MainWindowProc;
    // A failed registration shows up as a failed window creation.
    plat::RegisterClass(cls);
}

plat::Hwnd CreateMainWindow() {
    // Made at the design size rather than empty: the host view centres it by its size, and
    // the display never sees a window of no size.
    return plat::CreateWindowEx(0, kMainWindowClass, kMainWindowTitle,
                                plat::ws::OverlappedWindow | plat::ws::ClipSiblings | plat::ws::ClipChildren,
                                plat::kUseDefault, 0, toolkit::kDefaultDesignWidth,
                                toolkit::kDefaultDesignHeight, 0, 0, nullptr);
}

std::u16string ProgramFolder(const StartupOptions& options) {
    if (!options.programFolder.empty())
        return options.programFolder;
    char16_t buffer[4096];
    return GetModuleDirectory(buffer, 4096) ? std::u16string(buffer) : std::u16string();
}

void OpenDisplay(plat::DisplayKind kind) {
    if (kind != plat::DisplayKind::Auto) {
        plat::InitDisplay(kind);
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        plat::InitDisplay(plat::DisplayKind::Auto);
        std::fprintf(stderr, "quentaHD: no DISPLAY set; running on the headless display\n");
        return;
    }
    if (!plat::InitDisplay(plat::DisplayKind::Auto))
        std::fprintf(stderr, "quentaHD: cannot open display %s; running on the headless display\n", display);
}

constexpr size_t kLongestFftWisdom = 1 << 20;

// The wisdom a run kept, loaded into FFTW; empty when there is none or FFTW refused it.
std::string LoadKeptFftWisdom(const std::string& path) {
    MappedFile file;
    if (path.empty() || !MapRegularFile(path, 1, kLongestFftWisdom, false, false, &file))
        return {};
    std::string text(static_cast<const char*>(file.base), file.length);
    munmap(file.base, file.length);
    return dsp::LoadFftWisdom(text) ? text : std::string();
}

// FFTW writes its entries in the order of its table, which differs from run to run.
std::vector<std::string_view> SortedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What FFTW knows now, kept when it holds more than the run started with. Only once nothing plans.
void KeepFftWisdom(const std::string& path, const std::string& loaded) {
    if (path.empty())
        return;
    const std::string now = dsp::FftWisdom();
    if (!now.empty() && now.size() <= kLongestFftWisdom && SortedLines(now) != SortedLines(loaded))
        WriteCacheFile(path, now.data(), now.size());
}

} // namespace

FolderCheck CheckProgramFolder(const std::u16string& folder) {
    auto present = [&](const char16_t* file, const char16_t* subfolder) {
        return FileExists((folder + u"/" + file).c_str()) || IsDirectory((folder + u"/" + subfolder).c_str());
    };
    if (!present(u"quentaHD.dat", u"Image"))
        return FolderCheck::ImagesMissing;
    if (!present(u"quentaHD.sys", u"Config"))
        return FolderCheck::DescriptionMissing;
    return FolderCheck::Ok;
}

std::string DefaultCacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return std::string(cache) + "/Corvane/QuentaHD";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.cache/Corvane/QuentaHD";
    return {};
}

Quenta2App* GetApplication() {
    return g_application;
}

void ShowLoadingError(plat::Hwnd owner, int32_t code) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "Error while loading the application.\nPlease reinstall application.\nError 0x%02X",
                  static_cast<unsigned>(code));
    plat::MessageBox(owner, Utf8ToUtf16(text), kErrorCaption, plat::mb::Ok | plat::mb::IconError);
}

plat::LResult MainWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    namespace wm = plat::wm;
    Quenta2App* app = g_application;
    if (!app || app->GetHwnd() != hwnd)
        return plat::DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case wm::Destroy:
        plat::PostQuitMessage(0);
        break;
    case wm::Sizing:
        app->OnSizingMessage(wParam, reinterpret_cast<plat::Rect*>(lParam));
        break;
    case wm::Paint:
        app->HandleMainWindowMessage(msg, wParam, lParam);
        return 0;
    case wm::Size:
    case wm::GetMinMaxInfo:
    case wm::WindowPosChanging:
    case wm::NcLButtonDown:
    case wm::EnterSizeMove:
    case wm::ExitSizeMove:
        app->HandleMainWindowMessage(msg, wParam, lParam);
        break;
    case wm::KeyDown:
        app->OnKeyDown(wParam, lParam);
        break;
    case wm::Command:
        if (plat::HiWord(wParam) == 0)
            app->OnMenuCommand(plat::LoWord(wParam));
        else
            plat::DefWindowProc(hwnd, msg, wParam, lParam);
        return 0;
    case wm::SysCommand:
        if ((wParam & 0xFFF0) == plat::sc::Close)
            app->Exit(0);
        else
            plat::DefWindowProc(hwnd, msg, wParam, lParam);
        return 0;
    case wm::SysKeyDown:
        // Alt+F4 is a close request also where no window manager makes it one.
        if (wParam == plat::vk::F1 + 3) {
            app->Exit(0);
            return 0;
        }
        break;
    case wm::Timer:
        app->OnTimer(wParam, lParam);
        break;
    case wm::HotKey:
        app->OnHotKey(static_cast<int32_t>(wParam), lParam);
        break;
    default:
        if (msg >= wm::App)
            return app->OnAppMessage(hwnd, msg, wParam, lParam);
        break;
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

int RunProgram(std::string_view commandLine, const StartupOptions& options) {
    // The description is parsed while the display opens and the services start: the first
    // frames wait for it.
    toolkit::MainViewOptions view;
    view.programFolder = options.programFolder;
    if (!options.cacheFolder.empty()) {
        view.pictureStore = options.cacheFolder + "/pictures";
        view.descriptionStore = options.cacheFolder + "/description";
    }
    view.readAhead = toolkit::StartDescriptionRead(view);
    OpenDisplay(options.display);
    StartupPhase("display");
    // Planned while the frames are built; the model's curves wait for them only if it is late.
    // With the wisdom of the last run FFTW skips its search and plans the same.
    const std::string fftWisdomPath =
        options.cacheFolder.empty() ? std::string() : options.cacheFolder + "/fft-wisdom";
    std::string loadedFftWisdom;
    std::jthread curveTransforms([&fftWisdomPath, &loadedFftWisdom] {
        // The plans and their tables take about a megabyte.
        PrepareThreadHeap(size_t{4} << 20);
        loadedFftWisdom = LoadKeptFftWisdom(fftWisdomPath);
        PlanCurveTransforms();
    });
    // Every view and controller kind the descriptions may name.
    toolkit::RegisterValueViewClasses();
    toolkit::RegisterValueControllerClasses();
    toolkit::RegisterTextViewClasses();
    toolkit::RegisterTextControllerClasses();
    toolkit::RegisterGraphicClasses();

    RegisterMainWindowClass();
    const plat::Hwnd mainWindow = CreateMainWindow();
    if (!mainWindow) {
        plat::ShutdownDisplay();
        return kFailedStartExitCode;
    }
    // A stop signal ends this thread's message loop (a modal loop passes the end on), so the
    // teardown below runs as after a close; made before the splash, which waits for it too.
    std::unique_ptr<plat::StopSignals> stopSignals;
    if (options.endOnStopSignals) {
        const uint32_t guiThread = plat::CurrentThreadId();
        stopSignals = std::make_unique<plat::StopSignals>([guiThread](int signal) {
            std::fprintf(stderr, "quentaHD: ending on signal %d\n", signal);
            plat::PostThreadMessage(guiThread, plat::wm::Quit,
                                    static_cast<plat::WParam>(kStopSignalExitBase + signal), 0);
        });
    }
    auto stopSignal = [&] { return stopSignals ? stopSignals->Received() : 0; };
    auto endEarly = [&] {
        if (plat::IsWindow(mainWindow))
            plat::DestroyWindow(mainWindow);
        plat::UnregisterClass(kMainWindowClass);
        plat::ShutdownDisplay();
        return kFailedStartExitCode;
    };

    const std::u16string folder = ProgramFolder(options);
    if (CheckProgramFolder(folder) != FolderCheck::Ok) {
        plat::MessageBox(mainWindow, kFileNotFoundText, kErrorCaption, plat::mb::Ok | plat::mb::IconError);
        return endEarly();
    }

    auto adminConfig = std::make_unique<AdminConfig>(folder);
    SetAdminConfig(adminConfig.get());
    std::unique_ptr<LanguageManager> languages;
    auto endServices = [&] {
        if (options.destroyLanguageManager)
            options.destroyLanguageManager();
        languages.reset();
        SetAdminConfig(nullptr);
        adminConfig.reset();
    };

    int languageOk = 0;
    if (options.createLanguageManager) {
        languageOk = options.createLanguageManager();
    } else {
        languages.reset(new (std::nothrow) LanguageManager(&languageOk, folder));
        if (!languages)
            languageOk = 0;
    }
    if (!languageOk) {
        ShowLoadingError(0, kStartupLanguageFailed);
        endServices();
        return endEarly();
    }

    StartChoice choice;
    ParseStartChoice(commandLine, &choice);
    std::unique_ptr<SplashScreen> splash;
    if (choice.Mode() == kModeNotChosen)
        splash = std::make_unique<SplashScreen>(
            &choice, folder, options.cacheFolder.empty() ? std::string() : options.cacheFolder + "/splash");

    AppOptions appOptions;
    appOptions.view = std::move(view);
    // The main window stays hidden until the start choice has been applied to the panels.
    appOptions.view.holdPaintsUntilShown = true;
    appOptions.factories = options.factories;
    appOptions.dataHome = options.dataHome;
    if (splash)
        appOptions.closeSplash = [&splash] { splash->RequestClose(); };
    CreateApplication(mainWindow, appOptions);
    StartupPhase("application");
    if (languages)
        languages->SetApplication(g_application);
    // The application object activates the main window, which stays hidden until the
    // choice, and the keyboard follows the active window: the splash gets it back (a
    // splash not shown yet takes it when it shows).
    if (splash && choice.Mode() == kModeNotChosen) {
        if (const plat::Hwnd splashWindow = splash->Window(); splashWindow && plat::IsWindow(splashWindow)) {
            plat::SetActiveWindow(splashWindow);
            plat::SetFocus(splashWindow);
        }
    }
    auto teardown = [&] {
        plat::KillTimer(mainWindow, 1);
        DestroyApplication();
        splash.reset();
        endServices();
        if (plat::IsWindow(mainWindow))
            plat::DestroyWindow(mainWindow);
        plat::UnregisterClass(kMainWindowClass);
        plat::ShutdownDisplay();
    };
    // The object has shown its own failure message and destroyed the window.
    if (g_application->StartupResult() != 0) {
        teardown();
        return kFailedStartExitCode;
    }

    // The choice: at once from the command line, else from the splash. A splash that could
    // not be shown, or was closed without a choice, ends the program instead of leaving it
    // waiting for ever.
    while (choice.Mode() == kModeNotChosen) {
        if (const int signal = stopSignal()) {
            teardown();
            return kStopSignalExitBase + signal;
        }
        const SplashState state = splash ? splash->State() : SplashState::Failed;
        if (state == SplashState::Failed) {
            ShowLoadingError(0, kStartupSplashFailed);
            teardown();
            return kFailedStartExitCode;
        }
        if (state == SplashState::Closed) {
            std::fprintf(stderr, "quentaHD: the start window was closed without a choice\n");
            teardown();
            return 0;
        }
        // At most 200 ms between two looks, but over as soon as the splash has an answer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (choice.Mode() == kModeNotChosen && (!splash || splash->State() == state) && !stopSignal() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::fprintf(stderr, "quentaHD: start mode %d, firmware type %d, link %d, graphic EQ %d\n", choice.Mode(),
                 choice.firmwareType, choice.link, choice.graphicEq);
    // The engine's modules plan with FFTW too once the start runs its steps, and FFTW guards its
    // planning, not a load of wisdom: the planning thread is done first (it is, but for a late
    // one on a loaded machine).
    curveTransforms.join();
    g_application->Start(choice.Mode(), choice.firmwareType, choice.graphicEq, choice.link);
    if (options.onStarted)
        options.onStarted(g_application);

    plat::Msg msg;
    int result = 0;
    while ((result = plat::GetMessage(&msg)) > 0) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
    int exitCode = result == 0 ? static_cast<int>(msg.wParam) : 0;
    if (const int signal = stopSignal())
        exitCode = kStopSignalExitBase + signal;
    // An engine that fails to start after the window showed ends the start as a failure too.
    const bool failed = g_application && g_application->StartupResult() != 0;
    teardown();
    // The engine and its modules (which plan with FFTW too) are gone.
    KeepFftWisdom(fftWisdomPath, loadedFftWisdom);
    return failed ? kFailedStartExitCode : exitCode;
}

} // namespace app
