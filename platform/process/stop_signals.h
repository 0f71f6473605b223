#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to end: while a StopSignals exists, the first of them
// calls onStop on a thread of its own (a signal handler may do next to nothing, so the handler
// only wakes that thread), and puts the signals back to what they did before, so that a second
// one ends the process at once when the orderly end hangs. A signal that was ignored when the
// object was made (a background job's SIGINT, SIGHUP under nohup) stays ignored. One object at a time.

#include <atomic>
#include <functional>
#include <thread>

namespace plat {

class StopSignals {
public:
    explicit StopSignals(std::function<void(int signal)> onStop);
    // Restores the signals' handling and joins the thread.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the handlers could not be set up (then the signals act as before).
    bool Installed() const { return installed_; }
    // 0 until a stop signal arrived, then its number.
    int Received() const { return received_.load(); }

private:
    void Watch();

    std::function<void(int)> onStop_;
    std::atomic<int> received_{0};
    int wake_[2] = {-1, -1};
    bool installed_ = false;
    std::thread watcher_;
};

} // namespace plat
