// Per-thread message queues: post, send, get/peek, dispatch, quit, timers, modal loops.

#include "platform/thread/event.h"
#include "platform/window/state.h"

#include <thread>

namespace plat {
namespace detail {

namespace {

// Ends the thread's queue: pending sends are answered 0 and the thread's windows vanish
// without messages, since no procedure of a finished thread may run.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> q;
    ~QueueHolder() {
        t_myQueue = nullptr;
        if (!q)
            return;
        std::vector<Hwnd> gone;
        {
            CoreState& s = State();
            std::lock_guard<std::mutex> lock(s.lock);
            q->alive = false;
            // A thread that ends with a click unhandled lets the input held behind it go.
            if (s.inputBarrier == q.get())
                ReleaseHeldInputLocked(*q);
            for (auto& rec : q->sends) {
                rec->done = true;
                rec->result = 0;
                rec->sender->cv.notify_all();
            }
            q->sends.clear();
            for (auto& [id, w] : s.windows)
                if (w->owner == q)
                    gone.push_back(id);
            s.threads.erase(q->threadId);
        }
        ForgetWindowsOfDeadThread(gone);
    }
};

thread_local QueueHolder t_queue;

} // namespace

constinit thread_local const std::shared_ptr<ThreadQueue>* t_myQueue = nullptr;

const std::shared_ptr<ThreadQueue>& CreateMyQueue() {
    if (!t_queue.q) {
        auto q = std::make_shared<ThreadQueue>();
        q->threadId = CurrentThreadId();
        CoreState& s = State();
        std::lock_guard<std::mutex> lock(s.lock);
        s.threads[q->threadId] = q;
        t_queue.q = q;
    }
    t_myQueue = &t_queue.q;
    return t_queue.q;
}

uint64_t NowMs() {
    return CurrentBackend().NowMs();
}

void PostLocked(ThreadQueue& q, const Msg& m) {
    q.posted.push_back(m);
    q.cv.notify_all();
}

void WakeAllQueues() {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    for (auto& [id, weak] : s.threads)
        if (auto q = weak.lock())
            q->cv.notify_all();
}

LResult CallProcOf(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    WndProc proc = nullptr;
    {
        CoreState& s = State();
        std::lock_guard<std::mutex> lock(s.lock);
        WindowObj* win = WindowLocked(hwnd);
        if (!win)
            return 0;
        proc = win->proc;
    }
    return proc ? proc(hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

namespace {

bool Matches(const Msg& m, Hwnd filter, uint32_t minMsg, uint32_t maxMsg) {
    if (filter != 0 && m.hwnd != filter)
        return false;
    if (minMsg == 0 && maxMsg == 0)
        return true;
    return m.message >= minMsg && m.message <= maxMsg;
}

// Answers every send waiting for this thread. Drops the lock around each procedure.
void HandleSendsLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock) {
    while (!q.sends.empty()) {
        auto rec = q.sends.front();
        q.sends.pop_front();
        ++q.handlingSends;
        lock.unlock();
        LResult r = CallProcOf(rec->hwnd, rec->message, rec->wParam, rec->lParam);
        lock.lock();
        --q.handlingSends;
        rec->result = r;
        rec->done = true;
        rec->sender->cv.notify_all();
    }
}

Msg MakeMsg(Hwnd hwnd, uint32_t message, WParam w, LParam l) {
    Msg m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = w;
    m.lParam = l;
    m.time = static_cast<uint32_t>(NowMs());
    m.pt = State().cursorPos;
    return m;
}

// Posts as MakeMsg would build it, written straight into the queue's slot.
void PostNewLocked(ThreadQueue& q, Hwnd hwnd, uint32_t message, WParam w, LParam l) {
    Msg& m = q.posted.emplace_back();
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = w;
    m.lParam = l;
    m.time = static_cast<uint32_t>(NowMs());
    m.pt = State().cursorPos;
    if (q.waiting)
        q.cv.notify_all();
}

// Finds the next message for this thread in the order: sends (handled in place), posts,
// quit, paints, timers, idle posts. Returns false when there is none.
bool TakeAnyLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock, Msg* out, Hwnd filter, uint32_t minMsg,
                   uint32_t maxMsg, bool remove) {
    HandleSendsLocked(q, lock);
    do {
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (Matches(*it, filter, minMsg, maxMsg)) {
                *out = *it;
                if (remove)
                    q.posted.erase(it);
                return true;
            }
        }
        // Everything posted before has been taken, the click among it handled: the input
        // held behind it goes out now, ahead of paints and timers.
    } while (q.posted.empty() && ReleaseHeldInputLocked(q));
    if (q.quit) {
        *out = MakeMsg(0, wm::Quit, static_cast<WParam>(q.quitCode), 0);
        if (remove)
            q.quit = false;
        return true;
    }
    for (Hwnd h : q.invalid) {
        // A hidden window keeps its invalid area until it is shown.
        auto w = FindLocked(h);
        if (!w || !VisibleLocked(*w))
            continue;
        Msg m = MakeMsg(h, wm::Paint, 0, 0);
        if (Matches(m, filter, minMsg, maxMsg)) {
            *out = m;
            return true;
        }
    }
    uint64_t now = NowMs();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        if (t.dueMs <= now && (best == nullptr || t.dueMs < best->dueMs)) {
            Msg m = MakeMsg(t.hwnd, wm::Timer, t.id, 0);
            if (Matches(m, filter, minMsg, maxMsg))
                best = &t;
        }
    }
    if (best) {
        *out = MakeMsg(best->hwnd, wm::Timer, best->id, reinterpret_cast<LParam>(best->proc));
        if (remove) {
            // Keep the phase; after a stall fire once, not once per missed period.
            best->dueMs += best->periodMs;
            if (best->dueMs <= now)
                best->dueMs = now + best->periodMs;
        }
        return true;
    }
    for (auto it = q.idle.begin(); it != q.idle.end(); ++it) {
        if (Matches(*it, filter, minMsg, maxMsg)) {
            *out = *it;
            if (remove)
                q.idle.erase(it);
            return true;
        }
    }
    return false;
}

// TakeAnyLocked, with its usual case first: no send waits and the oldest post is taken.
inline bool TakeLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock, Msg* out, Hwnd filter,
                       uint32_t minMsg, uint32_t maxMsg, bool remove) {
    if (q.sends.empty() && !q.posted.empty() && Matches(q.posted.front(), filter, minMsg, maxMsg)) {
        *out = q.posted.front();
        if (remove)
            q.posted.pop_front();
        return true;
    }
    return TakeAnyLocked(q, lock, out, filter, minMsg, maxMsg, remove);
}

uint64_t NextDueLocked(const ThreadQueue& q) {
    uint64_t due = UINT64_MAX;
    for (const Timer& t : q.timers)
        due = std::min(due, t.dueMs);
    return due;
}

} // namespace
} // namespace detail

using namespace detail;

bool PostMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    if (hwnd == 0)
        return PostThreadMessage(CurrentThreadId(), msg, w, l);
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowObj* win = WindowLocked(hwnd);
    if (!win || !win->owner->alive)
        return false;
    PostNewLocked(*win->owner, hwnd, msg, w, l);
    return true;
}

bool PostIdleMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowObj* win = WindowLocked(hwnd);
    if (!win || !win->owner->alive)
        return false;
    ThreadQueue& q = *win->owner;
    q.idle.push_back(MakeMsg(hwnd, msg, w, l));
    if (q.waiting)
        q.cv.notify_all();
    return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t msg, WParam w, LParam l) {
    if (threadId == CurrentThreadId())
        MyQueue();
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto it = s.threads.find(threadId);
    if (it == s.threads.end())
        return false;
    auto q = it->second.lock();
    if (!q || !q->alive)
        return false;
    PostNewLocked(*q, 0, msg, w, l);
    return true;
}

LResult SendMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    auto me = MyQueue();
    CoreState& s = State();
    std::unique_lock<std::mutex> lock(s.lock);
    auto win = FindLocked(hwnd);
    if (!win)
        return 0;
    auto target = win->owner;
    if (target == me) {
        lock.unlock();
        return CallProcOf(hwnd, msg, w, l);
    }
    if (!target->alive)
        return 0;
    auto rec = std::make_shared<SendRecord>();
    rec->hwnd = hwnd;
    rec->message = msg;
    rec->wParam = w;
    rec->lParam = l;
    rec->sender = me;
    target->sends.push_back(rec);
    target->cv.notify_all();
    // While waiting, answer sends addressed to this thread, or two threads sending to each
    // other would wait for ever.
    while (!rec->done) {
        HandleSendsLocked(*me, lock);
        if (!rec->done) {
            ++me->waiting;
            me->cv.wait(lock);
            --me->waiting;
        }
    }
    return rec->result;
}

bool InSendMessage() {
    auto me = MyQueue();
    std::lock_guard<std::mutex> lock(State().lock);
    return me->handlingSends > 0;
}

int GetMessage(Msg* msg, Hwnd hwnd, uint32_t minMsg, uint32_t maxMsg) {
    if (msg == nullptr)
        return -1;
    auto me = MyQueue();
    CoreState& s = State();
    std::unique_lock<std::mutex> lock(s.lock);
    if (hwnd != 0 && !FindLocked(hwnd))
        return -1;
    for (;;) {
        if (TakeLocked(*me, lock, msg, hwnd, minMsg, maxMsg, true))
            return msg->message == wm::Quit ? 0 : 1;
        // A send handled just now may have destroyed the window the filter names; waiting
        // for it would last for ever.
        if (hwnd != 0 && !FindLocked(hwnd))
            return -1;
        ++me->waiting;
        CurrentBackend().WaitUntil(lock, me->cv, NextDueLocked(*me));
        --me->waiting;
    }
}

bool PeekMessage(Msg* msg, Hwnd hwnd, uint32_t minMsg, uint32_t maxMsg, uint32_t remove) {
    if (msg == nullptr)
        return false;
    const auto& me = MyQueue();
    std::unique_lock<std::mutex> lock(State().lock);
    return TakeLocked(*me, lock, msg, hwnd, minMsg, maxMsg, (remove & pm::Remove) != 0);
}

void WaitMessage() {
    auto me = MyQueue();
    std::unique_lock<std::mutex> lock(State().lock);
    Msg m;
    // Sleeps until a message is there; the wait gives up the lock meanwhile.
    while (!TakeLocked(*me, lock, &m, 0, 0, 0, false)) {
        ++me->waiting;
        CurrentBackend().WaitUntil(lock, me->cv, NextDueLocked(*me));
        --me->waiting;
    }
}

bool TranslateMessage(const Msg*) {
    return false;
}

void detail::RunOnOwner(Hwnd hwnd, std::function<void()> fn) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto win = FindLocked(hwnd);
    if (!win || !win->owner->alive)
        return;
    uint64_t id = s.nextTask++;
    s.tasks[id] = std::move(fn);
    PostNewLocked(*win->owner, hwnd, kCoreTask, 0, static_cast<LParam>(id));
}

LResult DispatchMessage(const Msg* msg) {
    if (msg == nullptr)
        return 0;
    if (msg->message == wm::Timer && msg->lParam != 0) {
        auto proc = reinterpret_cast<TimerProc>(msg->lParam);
        proc(msg->hwnd, wm::Timer, static_cast<uintptr_t>(msg->wParam), GetTickCount());
        return 0;
    }
    if (msg->hwnd == 0)
        return 0;
    if (msg->message == kCoreTask) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto it = State().tasks.find(static_cast<uint64_t>(msg->lParam));
            if (it == State().tasks.end())
                return 0;
            fn = std::move(it->second);
            State().tasks.erase(it);
        }
        if (IsWindow(msg->hwnd))
            fn();
        return 0;
    }
    CoreState& s = State();
    ThreadQueue& me = *MyQueue();
    uint64_t generation = 0;
    WndProc proc = nullptr;
    if (msg->message != wm::Paint && msg->hwnd == me.dispatchHwnd &&
        s.windowsStamp.load(std::memory_order_acquire) == me.dispatchStamp) {
        // Still this thread's window with the same procedure: no need for the lock.
        proc = me.dispatchProc;
    } else {
        // One look under the lock serves the owner check and the procedure to call.
        std::lock_guard<std::mutex> lock(s.lock);
        WindowObj* win = WindowLocked(msg->hwnd);
        if (!win || win->owner.get() != &me)
            return 0;
        generation = win->paintGeneration;
        proc = win->proc;
        me.dispatchHwnd = msg->hwnd;
        me.dispatchProc = proc;
        me.dispatchStamp = s.windowsStamp.load(std::memory_order_relaxed);
    }
    LResult r = proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam)
                     : DefWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == wm::Paint) {
        // A procedure that ignores the paint would otherwise get it again for ever.
        std::lock_guard<std::mutex> lock(s.lock);
        auto win = FindLocked(msg->hwnd);
        if (win && win->invalid && win->paintGeneration == generation) {
            win->invalid = false;
            win->owner->invalid.erase(win->id);
        }
    }
    return r;
}

void PostQuitMessage(int exitCode) {
    auto me = MyQueue();
    std::lock_guard<std::mutex> lock(State().lock);
    me->quit = true;
    me->quitCode = exitCode;
    me->cv.notify_all();
}

LResult RunModal(Hwnd window, Hwnd owner) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto win = FindLocked(window);
        if (!win)
            return -1;
        win->modalEnded = false;
        win->modalResult = 0;
    }
    // The window manager keeps the box with the window it blocks.
    if (owner != 0 && GetWindowOwner(window) == 0)
        SetWindowOwner(window, owner);
    bool ownerWasEnabled = owner != 0 && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, false);
    LResult result = -1;
    Msg m;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto win = FindLocked(window);
            if (!win)
                break;
            if (win->modalEnded) {
                result = win->modalResult;
                break;
            }
        }
        if (GetMessage(&m) == 0) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (ownerWasEnabled)
        EnableWindow(owner, true);
    return result;
}

bool EndModal(Hwnd window, LResult result) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto win = FindLocked(window);
    if (!win)
        return false;
    win->modalEnded = true;
    win->modalResult = result;
    // Wake the loop so it sees the end even when nothing else is queued.
    PostNewLocked(*win->owner, 0, wm::Null, 0, 0);
    return true;
}

uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t periodMs, TimerProc proc) {
    std::shared_ptr<ThreadQueue> q;
    CoreState& s = State();
    if (hwnd == 0)
        q = MyQueue();
    std::lock_guard<std::mutex> lock(s.lock);
    if (hwnd != 0) {
        auto win = FindLocked(hwnd);
        // Window timers need an id of their own; 0 is the failure result.
        if (!win || !win->owner->alive || id == 0)
            return 0;
        q = win->owner;
    } else {
        id = q->nextThreadTimerId++;
    }
    // A period of 0 would spin the loop; the system this stands in for treats it as 1 ms too.
    uint32_t period = periodMs == 0 ? 1 : periodMs;
    uint64_t due = NowMs() + period;
    for (Timer& t : q->timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.periodMs = period;
            t.dueMs = due;
            t.proc = proc;
            q->cv.notify_all();
            return id;
        }
    }
    q->timers.push_back(Timer{hwnd, id, period, due, proc});
    q->cv.notify_all();
    return id;
}

bool KillTimer(Hwnd hwnd, uintptr_t id) {
    CoreState& s = State();
    std::shared_ptr<ThreadQueue> q;
    if (hwnd == 0)
        q = MyQueue();
    std::lock_guard<std::mutex> lock(s.lock);
    if (hwnd != 0) {
        auto win = FindLocked(hwnd);
        if (!win)
            return false;
        q = win->owner;
    }
    for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            q->timers.erase(it);
            return true;
        }
    }
    return false;
}

uint32_t GetTickCount() {
    return static_cast<uint32_t>(NowMs());
}

void Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace plat
