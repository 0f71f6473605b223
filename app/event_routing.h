#pragma once
// ViewEventQueue: brings host events that frames raise on threads of their own to the GUI
// thread. The panels and the setup model belong to the GUI thread and have no locks, so the
// application never calls them from a frame's thread: it queues the event here and the GUI
// thread's message loop (any loop, modal ones too) routes it through a message-only window
// that the queue owns.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/window/types.h"

namespace toolkit {
class MainView;
}

namespace app {

class ViewEventQueue {
public:
    // Made on the GUI thread, which it serves from then on.
    explicit ViewEventQueue(toolkit::MainView* host);
    // Ends the host's own-thread frames first, so that no frame thread can queue into a
    // queue that is going away; what is still queued is dropped.
    ~ViewEventQueue();
    ViewEventQueue(const ViewEventQueue&) = delete;
    ViewEventQueue& operator=(const ViewEventQueue&) = delete;

    bool OnGuiThread() const;
    // Any thread. The work runs later on the GUI thread, in the order queued.
    void Post(std::function<void()> work);
    // Runs everything queued so far (the window calls it on the GUI thread).
    void RunQueued();
    size_t Pending() const;

private:
    static plat::LResult WindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam);

    toolkit::MainView* host_;
    uint32_t guiThread_;
    plat::Hwnd window_ = 0;
    mutable std::mutex lock_;
    std::deque<std::function<void()>> queue_;
    bool wakePosted_ = false; // one wake message stands for everything queued behind it
    bool closing_ = false;
};

} // namespace app
