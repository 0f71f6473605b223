#pragma once
// The program's entry and its outermost frame: the main window class and procedure, the
// checks of the program folder, the service configuration and the language manager, the
// start choice (command line or splash window), the application object built while the
// splash shows, the one message loop of the GUI thread, and the teardown in a fixed order.
//
// The message loop serves the main window, every frame window without a thread of its own,
// the panels' timers (they live on the main window) and the engine's hidden windows.

#include "app/panel_table.h"
#include "platform/window/types.h"
#include "platform/window/window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace app {

class Quenta2App;

inline constexpr char kMainWindowTitle[] = "QuentaHD";
inline constexpr char kMainWindowClass[] = "QUENTAHD";
inline constexpr char16_t kFileNotFoundText[] = u"File not found\nPlease reinstall software.";
inline constexpr char16_t kErrorCaption[] = u"Error";
// The code of "Error while loading the application" when the language manager failed.
inline constexpr int32_t kStartupLanguageFailed = 2;
// ... when the splash window could not be shown, so no start choice can come.
inline constexpr int32_t kStartupSplashFailed = 10;
// The program's exit status after a start that failed with a message; a start window closed
// without a choice is the user's choice and ends with 0.
inline constexpr int kFailedStartExitCode = 1;

enum class FolderCheck { Ok, ImagesMissing, DescriptionMissing };

// Images: quentaHD.dat, else the Image folder; description: quentaHD.sys, else the Config
// folder.
FolderCheck CheckProgramFolder(const std::u16string& folder);

struct StartupOptions {
    // Empty: the running program's folder.
    std::u16string programFolder;
    plat::DisplayKind display = plat::DisplayKind::Auto;
    // Null: the classes of this build.
    const AppFactories* factories = nullptr;
    // Folder below which the per-user data folder is made; empty: the default.
    std::string dataHome;
    // The program's folder in the user's cache folder, where the pack's pictures are kept
    // decoded from one start to the next; empty: none (DefaultCacheFolder gives the user's one).
    std::string cacheFolder;
    // Creates the language manager and gives its success flag; empty: the program's own.
    std::function<int()> createLanguageManager;
    std::function<void()> destroyLanguageManager;
    // Called once the application has started and the main window is shown (tests post
    // the end of the loop from here).
    std::function<void(Quenta2App*)> onStarted;
    // SIGTERM and SIGINT end the program in order (the message loop quits, the usual teardown
    // runs) with the exit code kStopSignalExitBase + the signal. Off for programs that run the
    // start-up in-process.
    bool endOnStopSignals = false;
};

// The exit code after a stop signal is 128 + its number, as a shell reports a signal.
inline constexpr int kStopSignalExitBase = 128;

// "Corvane/QuentaHD" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache); empty without
// either.
std::string DefaultCacheFolder();

// Runs the program: the command line is everything after the program name. Returns the
// exit code: the quit code of the message loop, kFailedStartExitCode after a failed start
// (once its message is shown), 0 when the start window was closed without a choice, or
// kStopSignalExitBase + the signal after a stop signal.
int RunProgram(std::string_view commandLine, const StartupOptions& options = {});

// The main window procedure: each message goes to the application object (or its host
// view part) while one exists.
plat::LResult MainWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam);

// The one application object, null before it is built and after it is deleted.
Quenta2App* GetApplication();

// "Error while loading the application..." with its code, a system message box.
void ShowLoadingError(plat::Hwnd owner, int32_t code);

} // namespace app
