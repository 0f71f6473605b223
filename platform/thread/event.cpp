#include "platform/thread/event.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat {

// One lock guards every event's state, so a wait on several events sees them all at once.
// Each waiting thread has a condition variable of its own and enters it on the events it
// waits for: setting an event wakes only the threads that wait for that event, not every
// waiting thread of the process (the audio path sets an event every period).
//
// Setting wakes the waiters after letting go of the lock: woken under it, a waiter would at once
// block on the lock and need a second wake-up, and on a loaded machine each wake-up may preempt
// the setting thread. A waiter is therefore shared: one that stopped waiting meanwhile (time-out,
// another event, its thread ended) only sees a wake-up it does not need.
namespace {
std::mutex g_lock;
struct Waiter {
    std::condition_variable woken;
};
// The calling thread's own waiter, made once: waits allocate nothing.
const std::shared_ptr<Waiter>& ThreadWaiter() {
    thread_local const std::shared_ptr<Waiter> self = std::make_shared<Waiter>();
    return self;
}
} // namespace

struct Event::State {
    bool manual;
    bool set;
    std::vector<std::shared_ptr<Waiter>> waiters;
};

Event::Event(bool manualReset, bool initiallySet)
    : state_(std::make_shared<State>(State{manualReset, initiallySet, {}})) {}

Event::~Event() = default;

void Event::Set() {
    // Kept per thread so that setting every period allocates nothing after the first.
    thread_local std::vector<std::shared_ptr<Waiter>> wake;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        state_->set = true;
        wake.assign(state_->waiters.begin(), state_->waiters.end());
    }
    for (const std::shared_ptr<Waiter>& w : wake)
        w->woken.notify_one();
    wake.clear();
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
    int r = satisfied();
    if (r >= 0 || timeoutMs == 0)
        return r >= 0 ? r : kWaitTimeout;
    const std::shared_ptr<Waiter>& self = ThreadWaiter();
    for (Event* e : events)
        e->state()->waiters.push_back(self);
    for (;;) {
        if (timeoutMs == kInfinite) {
            self->woken.wait(lock);
        } else if (self->woken.wait_until(lock, deadline) == std::cv_status::timeout) {
            r = satisfied();
            if (r < 0)
                r = kWaitTimeout;
            break;
        }
        r = satisfied();
        if (r >= 0)
            break;
    }
    for (Event* e : events) {
        std::vector<std::shared_ptr<Waiter>>& list = e->state()->waiters;
        // The same event may stand twice in the list; each entry took one place.
        auto it = std::find(list.begin(), list.end(), self);
        if (it != list.end())
            list.erase(it);
    }
    return r;
}

uint32_t CurrentThreadId() {
    static std::atomic<uint32_t> next{1};
    thread_local uint32_t id = next.fetch_add(1);
    return id;
}

} // namespace plat
