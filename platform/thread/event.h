#pragma once
// Events and waits: manual- and auto-reset events, waiting on one or several with a
// time-out, and small thread ids. Waits use the real monotonic clock.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace plat {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;

class Event {
public:
    // Manual-reset events stay set until Reset(); auto-reset events wake one waiter and
    // clear themselves.
    explicit Event(bool manualReset, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits up to timeoutMs (kInfinite for no limit); true when the event was set.
    bool Wait(uint32_t timeoutMs = kInfinite);

    struct State;
    State* state() const { return state_.get(); }

private:
    std::shared_ptr<State> state_;
};

// Waits until one (waitAll false) or all (waitAll true) of the events are set. Returns the
// index of the event that ended the wait (0 when waitAll), kWaitTimeout or kWaitFailed
// (empty list or a null entry). Auto-reset events that satisfy the wait are cleared.
int WaitForEvents(const std::vector<Event*>& events, bool waitAll, uint32_t timeoutMs);

// A small, process-unique id of the calling thread (never 0).
uint32_t CurrentThreadId();

} // namespace plat
