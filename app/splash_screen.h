#pragma once
// The splash window: a borderless 901 x 524 picture, centred on the primary screen, with
// the start buttons on which the user chooses how the program starts. It runs on a thread
// of its own with its own window and message loop while the GUI thread builds the
// application object; it shares only the start choice, the start-finished flag and its
// own state record with the GUI thread. After a choice it disables its buttons, shows the
// wait cursor and closes once the main window is on screen (the start-finished flag).
//
// The pictures come from the image pack (or the Image folder): splash.png, and two-cell
// strips (normal, highlighted) for the buttons.

#include "app/start_choice.h"
#include "platform/draw/surface.h"
#include "platform/window/types.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace app {

inline constexpr int32_t kSplashWidth = 901;
inline constexpr int32_t kSplashHeight = 524;
inline constexpr char kSplashClassName[] = "SplahScreen";
inline constexpr uint32_t kSplashTimerId = 1;
inline constexpr uint32_t kSplashTimerMs = 200;

// The buttons, in their table order.
enum SplashButton : int {
    kSplashUsb,
    kSplashWifi,
    kSplashIir,
    kSplashFir,
    kSplashRescue,
    kSplashParametric,
    kSplashGraphic,
    kSplashButtonCount,
};

struct SplashButtonSpec {
    const char16_t* image; // two-cell strip: normal, highlighted
    int32_t x, y, width, height;
    // What the button writes; mode -1: nothing (IIR filters shows the EQ-kind buttons).
    int32_t mode, firmwareType, graphicEq, link;
    bool initiallyVisible;
};
extern const SplashButtonSpec kSplashButtons[kSplashButtonCount];

// What the buttons show and do, without a window: the splash window draws it and feeds it
// the pointer.
class SplashButtons {
public:
    SplashButtons();
    bool Visible(int button) const { return visible_[button]; }
    bool Enabled(int button) const { return enabled_[button]; }
    bool Highlighted(int button) const { return highlighted_[button]; }
    bool Chosen() const { return chosen_; }
    // The visible, enabled button under the client point (the EQ-kind buttons lie on top),
    // -1 for the background.
    int HitTest(int32_t x, int32_t y) const;
    // A click on a button: highlights it, hides the EQ-kind buttons (unless it is one of
    // them or IIR filters), then either shows them (IIR filters) or writes the choice, the
    // mode last, takes the highlight back and disables every button. True when a choice
    // was written.
    bool Click(int button, StartChoice* choice);
    // The pointer released over the background: the EQ-kind buttons hide again.
    void BackgroundReleased();

private:
    // The EQ kinds open over the service column, which gives way while they show.
    void ShowEqKinds(bool show);

    bool visible_[kSplashButtonCount];
    bool enabled_[kSplashButtonCount];
    bool highlighted_[kSplashButtonCount];
    bool chosen_ = false;
};

// What the GUI thread learns of the splash.
enum class SplashState : int {
    Starting, // thread started, window not yet made
    Shown,    // window on screen, waiting for a choice or for the start to finish
    Failed,   // the window could not be made: no choice will come
    Closed,   // window gone (after a choice, or closed without one)
};

class SplashScreen {
public:
    // Starts the splash thread; the choice must outlive it. programFolder: where the
    // pictures are looked for. pictureStore: the file keeping them decoded from one start to
    // the next (see toolkit::PictureStore); empty: none.
    SplashScreen(StartChoice* choice, std::u16string programFolder, std::string pictureStore = {});
    // Asks the window to close and waits for the thread to end.
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    // False when the thread could not be started.
    bool Started() const { return thread_.joinable(); }
    SplashState State() const { return state_.load(std::memory_order_acquire); }
    // Closes the window without waiting for the start (a failed start-up); any thread.
    void RequestClose();
    // Waits until the thread has ended.
    void Join();
    // The splash window while it exists (tests).
    plat::Hwnd Window() const { return window_.load(std::memory_order_acquire); }

    // The process-wide start-finished flag: the application sets it once the main window
    // is shown; the splash closes on it.
    static void SetStartFinished();
    static bool IsStartFinished();
    static void ResetStartFinished(); // tests

private:
    struct SplashWindow;
    void ThreadProc();

    StartChoice* choice_;
    std::u16string programFolder_;
    std::string pictureStore_;
    std::atomic<SplashState> state_{SplashState::Starting};
    std::atomic<bool> closeRequested_{false};
    std::atomic<plat::Hwnd> window_{0};
    std::thread thread_;
};

} // namespace app
