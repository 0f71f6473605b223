#include "platform/thread/event.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat {

// One lock and condition variable serve every event, so a wait on several events needs no
// per-event registration; waits are rare enough that the shared wake-up costs nothing.
namespace {
std::mutex g_lock;
std::condition_variable g_changed;
} // namespace

struct Event::State {
    bool manual;
    bool set;
};

Event::Event(bool manualReset, bool initiallySet) : state_(std::make_shared<State>(State{manualReset, initiallySet})) {}

Event::~Event() = default;

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        state_->set = true;
    }
    g_changed.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    state_->set = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return state_->set;
}

bool Event::Wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitForEvents({self}, false, timeoutMs) == 0;
}

int WaitForEvents(const std::vector<Event*>& events, bool waitAll, uint32_t timeoutMs) {
    if (events.empty())
        return kWaitFailed;
    for (Event* e : events)
        if (e == nullptr)
            return kWaitFailed;

    // Returns the index that satisfies the wait (clearing auto-reset events), or -1.
    auto satisfied = [&]() -> int {
        if (waitAll) {
            for (Event* e : events)
                if (!e->state()->set)
                    return -1;
            for (Event* e : events)
                if (!e->state()->manual)
                    e->state()->set = false;
            return 0;
        }
        for (size_t i = 0; i < events.size(); ++i) {
            Event::State* s = events[i]->state();
            if (s->set) {
                if (!s->manual)
                    s->set = false;
                return static_cast<int>(i);
            }
        }
        return -1;
    };

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(g_lock);
    for (;;) {
        int r = satisfied();
        if (r >= 0)
            return r;
        if (timeoutMs == kInfinite) {
            g_changed.wait(lock);
        } else if (g_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            r = satisfied();
            return r >= 0 ? r : kWaitTimeout;
        }
    }
}

uint32_t CurrentThreadId() {
    static std::atomic<uint32_t> next{1};
    thread_local uint32_t id = next.fetch_add(1);
    return id;
}

} // namespace plat
