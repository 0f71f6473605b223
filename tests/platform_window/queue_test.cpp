// Message queues: posts, sends, quit, peek, thread messages, timers and modal loops.

#include "recorder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

using namespace plat;
using namespace testwin;

namespace {
// Checks the message queue from the outside: the order of posts, sends within and across threads,
// quit, filters, timers and modal loops. Tests create windows on their own thread, often
// message-only ones, let this or a second thread post or send to them, and then take the messages
// by hand or let the headless pump run. Results are read from the log, or from variables that a
// lambda set through CurrentHandler fills in. Timers follow a virtual clock that moves only when
// told to, so firing times can be compared exactly; one test switches to the real clock and back.
// Second threads are joined before the data they share is checked.
constexpr uint32_t kMsgA = wm::App + 1;
constexpr uint32_t kMsgB = wm::App + 2;
constexpr uint32_t kMsgDone = wm::App + 3;
} // namespace

using Queue = WindowTest;

TEST_F(Queue, PostsKeepTheirOrderPerSenderFromFourThreads) {
    Hwnd h = MessageOnly();
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([h, t] {
            // wParam names the sender and lParam counts its posts, so the receiver can check each
            // sender's order without assuming how the four are mixed.
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(PostMessage(h, kMsgA, static_cast<WParam>(t), i));
        });
    std::map<WParam, LParam> next;
    int received = 0;
    Msg m;
    while (received < kThreads * kEach && GetMessage(&m) > 0) {
        if (m.message != kMsgA)
            continue;
        ASSERT_EQ(m.hwnd, h);
        // A missing map entry starts at 0, so the first message from each sender must be number 0
        // and each later one exactly one higher. This finds lost, doubled and swapped posts alike.
        ASSERT_EQ(m.lParam, next[m.wParam]) << "sender " << m.wParam << " out of order";
        next[m.wParam]++;
        received++;
    }
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(received, kThreads * kEach);
}

TEST_F(Queue, SendFromAnotherThreadBlocksAndReturnsTheResultOfTheOwnerThread) {
    Hwnd h = MessageOnly();
    uint32_t owner = CurrentThreadId();
    std::atomic<uint32_t> ranOn{0};
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam w, LParam) -> std::optional<LResult> {
        if (msg != kMsgA)
            return std::nullopt;
        ranOn = CurrentThreadId();
        // The sender passes 20, so the answer it must get back is 20 * 2 + 1 = 41.
        return static_cast<LResult>(w * 2 + 1);
    };
    LResult got = 0;
    std::thread sender([&] {
        got = SendMessage(h, kMsgA, 20, 0);
        // Posted only after the send has returned, so when the loop below sees it, the answer is
        // already stored in `got`.
        PostMessage(h, kMsgDone, 0, 0);
    });
    Msg m;
    // The owner has to keep taking messages, because the sender stays blocked until the handler
    // has run on this thread.
    while (GetMessage(&m) > 0 && m.message != kMsgDone)
        DispatchMessage(&m);
    sender.join();
    EXPECT_EQ(got, 41);
    EXPECT_EQ(ranOn.load(), owner);
}

TEST_F(Queue, SendOnTheOwnerThreadReentersAtOnce) {
    Hwnd h = MessageOnly();
    std::vector<std::string> trace;
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam w, LParam) -> std::optional<LResult> {
        if (msg == kMsgA) {
            trace.push_back("A in");
            LResult inner = SendMessage(hwnd, kMsgB, w + 1, 0);
            trace.push_back("A out");
            return inner * 10;
        }
        if (msg == kMsgB) {
            trace.push_back("B");
            return static_cast<LResult>(w);
        }
        return std::nullopt;
    };
    // The handler passes 4 + 1 = 5 to the inner send, gets 5 back and returns 5 * 10 = 50. The
    // trace shows that the inner call finished before the outer one went on.
    EXPECT_EQ(SendMessage(h, kMsgA, 4, 0), 50);
    EXPECT_EQ(trace, (std::vector<std::string>{"A in", "B", "A out"}));
    Msg m;
    EXPECT_FALSE(PeekMessage(&m)) << "a send never goes through the queue";
}

TEST_F(Queue, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    Hwnd mine = MessageOnly();
    std::atomic<Hwnd> theirs{0};
    Event ready(true), finish(true);
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam w, LParam) -> std::optional<LResult> {
        if (msg != kMsgA)
            return std::nullopt;
        // The same handler serves both threads. This branch runs on the main thread while its own
        // SendMessage below is still waiting, and without that the two would block each other.
        if (hwnd == mine)
            return static_cast<LResult>(w + 100); // answered while this thread waits in its own send
        return SendMessage(mine, kMsgA, w + 1, 0) + 1;
    };
    std::thread other([&] {
        theirs = CreateWindowEx(0, kClass, "", 0, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
        ready.Set();
        Msg m;
        // Polls instead of blocking in GetMessage, so that the loop notices `finish` even when no
        // message comes.
        while (!finish.IsSet()) {
            while (PeekMessage(&m))
                DispatchMessage(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DestroyWindow(theirs);
    });
    ASSERT_TRUE(ready.Wait(5000));
    // The value 1 goes to the other thread, comes back here as 2, is answered with 102 and is
    // returned as 103.
    EXPECT_EQ(SendMessage(theirs, kMsgA, 1, 0), 103);
    finish.Set();
    other.join();
}

TEST_F(Queue, WindowsOfAnEndedThreadVanishAndSendsToThemAnswerZero) {
    std::atomic<Hwnd> h{0};
    Event created(true), queued(true);
    std::thread t([&] {
        h = CreateWindowEx(0, kClass, "", 0, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
        created.Set();
        queued.Wait(200); // end the thread without ever pumping
    });
    ASSERT_TRUE(created.Wait(5000));
    // The send may begin before or after the thread has ended, and it must answer 0 in both cases.
    std::thread sender([&] {
        // Blocks until the thread ends (the send is never handled), then answers 0.
        EXPECT_EQ(SendMessage(h, kMsgA, 0, 0), 0);
    });
    // Ends the wait above early. The 200 ms there only limit how long the thread stays if this
    // signal is late.
    queued.Set();
    t.join();
    sender.join();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, kMsgA, 0, 0));
}

TEST_F(Queue, QuitArrivesAfterThePostedMessagesWithItsCode) {
    Hwnd h = MessageOnly();
    PostMessage(h, kMsgA, 0, 0);
    // Posted between the two messages, yet it must come after both: quit waits until the posted
    // messages have been taken.
    PostQuitMessage(7);
    PostMessage(h, kMsgB, 0, 0);
    Msg m;
    ASSERT_EQ(GetMessage(&m), 1);
    EXPECT_EQ(m.message, kMsgA);
    ASSERT_EQ(GetMessage(&m), 1);
    EXPECT_EQ(m.message, kMsgB);
    // GetMessage returns 0 for quit, which is what ends a loop written as `while (GetMessage(&m) >
    // 0)`.
    ASSERT_EQ(GetMessage(&m), 0);
    EXPECT_EQ(m.message, wm::Quit);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&m)) << "the quit is consumed once";
}

TEST_F(Queue, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage) {
    Hwnd a = MessageOnly();
    Hwnd b = MessageOnly();
    PostMessage(a, kMsgA, 1, 0);
    PostMessage(b, kMsgB, 2, 0);
    PostMessage(a, kMsgDone, 3, 0);
    Msg m;
    // A range of 0 to 0 sets no limit on the message number, so here only the window filters.
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, pm::NoRemove));
    EXPECT_EQ(m.wParam, 2u);
    // Takes the last of the three out of turn; the two before it must keep their places.
    ASSERT_TRUE(PeekMessage(&m, 0, kMsgDone, kMsgDone, pm::Remove));
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.wParam, 2u) << "the peeked message stayed queued";
    EXPECT_FALSE(PeekMessage(&m));
    // The answer is -1, not 0, so a loop that tests only for nonzero would go on running.
    EXPECT_EQ(GetMessage(&m, 0x7FFFFFF0u), -1) << "filter on a window that does not exist";
}

TEST_F(Queue, ThreadMessagesReachTheThreadWithoutAWindow) {
    std::atomic<uint32_t> tid{0};
    Event ready(true);
    Msg got;
    std::thread t([&] {
        Msg m;
        PeekMessage(&m); // makes the queue
        // Published only after the peek, so the main thread never posts to a thread whose queue
        // does not exist yet.
        tid = CurrentThreadId();
        ready.Set();
        GetMessage(&got);
    });
    ASSERT_TRUE(ready.Wait(5000));
    EXPECT_TRUE(PostThreadMessage(tid, kMsgA, 5, 6));
    t.join();
    // `got` was written by the other thread and is read only after the join, so it needs no lock.
    EXPECT_EQ(got.hwnd, 0u);
    EXPECT_EQ(got.message, kMsgA);
    EXPECT_EQ(got.lParam, 6);
    EXPECT_FALSE(PostThreadMessage(tid, kMsgA, 0, 0)) << "its thread has ended";
}

TEST_F(Queue, DispatchReachesTheCurrentProcedureAndNothingOfAWindowThatWent) {
    // Static because the replacement procedure below is a plain function pointer, and a lambda
    // that captures cannot become one.
    static int s_replaced = 0;
    Hwnd h = MessageOnly();
    Msg m;
    // Leaves the message in `m` without dispatching it, so each step can change the window between
    // taking and dispatching.
    auto postAndTake = [&](WParam w) {
        ASSERT_TRUE(PostMessage(h, kMsgA, w, 0));
        ASSERT_TRUE(PeekMessage(&m, h, kMsgA, kMsgA));
    };
    postAndTake(1);
    DispatchMessage(&m);
    WndProc old = SetWindowProc(h, [](Hwnd hwnd, uint32_t msg, WParam w, LParam l) -> LResult {
        if (msg == kMsgA) {
            ++s_replaced;
            return 0;
        }
        return DefWindowProc(hwnd, msg, w, l);
    });
    postAndTake(2);
    DispatchMessage(&m);
    EXPECT_EQ(s_replaced, 1);
    // The log is written by the original procedure, so messages handled by the replacement do not
    // appear in it.
    EXPECT_EQ(Messages(h, {kMsgA}).size(), 1u) << "the replaced procedure saw only the first";
    SetWindowProc(h, old);
    postAndTake(3);
    DispatchMessage(&m);
    EXPECT_EQ(Messages(h, {kMsgA}).size(), 2u);
    // A message taken before its window went reaches nobody.
    postAndTake(4);
    // `m` still holds message 4 when its window goes, so dispatch must look the window up again
    // rather than rely on the earlier take.
    DestroyWindow(h);
    EXPECT_EQ(DispatchMessage(&m), 0);
    EXPECT_EQ(Messages(h, {kMsgA}).size(), 2u);
}

TEST_F(Queue, PostToAMissingWindowFails) {
    EXPECT_FALSE(PostMessage(0x7FFFFFF0u, kMsgA, 0, 0));
    EXPECT_EQ(SendMessage(0x7FFFFFF0u, kMsgA, 0, 0), 0);
}

// ---- timers ----

TEST_F(Queue, TimersFireAtTheirPeriodsOnTheVirtualClock) {
    Hwnd h = MessageOnly();
    std::map<WParam, std::vector<uint64_t>> fired;
    uint64_t start = headless::NowMs();
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam w, LParam) -> std::optional<LResult> {
        if (msg == wm::Timer)
            fired[w].push_back(headless::NowMs() - start);
        return std::nullopt;
    };
    ASSERT_EQ(SetTimer(h, 1, 100), 1u);
    ASSERT_EQ(SetTimer(h, 2, 250), 2u);
    // The end of the interval counts, so the firings at exactly 1000 ms are included: ten for the
    // first timer and four for the second.
    headless::RunFor(1000);
    EXPECT_EQ(fired[1], (std::vector<uint64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(fired[2], (std::vector<uint64_t>{250, 500, 750, 1000}));
}

TEST_F(Queue, SettingTheSameTimerIdAgainReplacesIt) {
    Hwnd h = MessageOnly();
    std::vector<uint64_t> fired;
    uint64_t start = headless::NowMs();
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam w, LParam) -> std::optional<LResult> {
        if (msg == wm::Timer && w == 5)
            fired.push_back(headless::NowMs() - start);
        return std::nullopt;
    };
    SetTimer(h, 5, 100);
    headless::RunFor(50);
    // Set again at 50 ms, the period counts from now: 50 + 300 = 350, then 650 and 950. Nothing
    // fires at 100, so the old timer is gone.
    SetTimer(h, 5, 300);
    headless::RunFor(950);
    EXPECT_EQ(fired, (std::vector<uint64_t>{350, 650, 950}));
    EXPECT_TRUE(KillTimer(h, 5));
    EXPECT_FALSE(KillTimer(h, 5));
    headless::RunFor(1000);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(Queue, AStalledLoopGetsOneTimerMessageNotABacklog) {
    Hwnd h = MessageOnly();
    SetTimer(h, 9, 100);
    // The clock jumps over ten periods while nothing is pumped, yet only one message may be
    // waiting afterwards.
    headless::AdvanceClock(1000);
    headless::Pump();
    EXPECT_EQ(Messages(h, {wm::Timer}).size(), 1u);
}

TEST_F(Queue, TimersOfADestroyedWindowStopAndZeroIdIsRefused) {
    Hwnd h = MessageOnly();
    // An id of 0 is refused for a window, while a timer without a window uses 0 to ask for a fresh
    // id, as the thread timers below do.
    EXPECT_EQ(SetTimer(h, 0, 100), 0u);
    SetTimer(h, 3, 100);
    DestroyWindow(h);
    // Clears what was logged up to the destruction, so any timer message found afterwards came
    // from a timer that outlived its window.
    ClearLog();
    headless::RunFor(500);
    EXPECT_TRUE(Messages(0, {wm::Timer}).empty());
    EXPECT_EQ(SetTimer(h, 3, 100), 0u);
}

namespace {
// Global because a timer procedure is a plain function with no place for a pointer to the test's
// own data. The test clears it before use.
std::vector<uintptr_t> g_procTimers;
void OnTimerProc(Hwnd, uint32_t msg, uintptr_t id, uint32_t) {
    if (msg == wm::Timer)
        g_procTimers.push_back(id);
}
} // namespace

TEST_F(Queue, TimerProcsAndThreadTimers) {
    Hwnd h = MessageOnly();
    g_procTimers.clear();
    SetTimer(h, 4, 100, OnTimerProc);
    // With neither window nor id the call picks an id and returns it, and that value is the only
    // way to stop the timer later.
    uintptr_t t1 = SetTimer(0, 0, 100, OnTimerProc);
    uintptr_t t2 = SetTimer(0, 0, 100, OnTimerProc);
    EXPECT_NE(t1, 0u);
    EXPECT_NE(t1, t2);
    headless::RunFor(100);
    // All three timers fall due at the same moment and the test does not fix their order, so both
    // lists are sorted before they are compared.
    std::sort(g_procTimers.begin(), g_procTimers.end());
    std::vector<uintptr_t> want{4, t1, t2};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(g_procTimers, want);
    EXPECT_TRUE(Messages(h, {wm::Timer}).empty()) << "a timer with a procedure bypasses the window procedure";
    KillTimer(0, t1);
    KillTimer(0, t2);
}

TEST_F(Queue, MessageOnlyWindowsReceivePostsAndTimersAndStayOffScreen) {
    Hwnd h = MessageOnly();
    EXPECT_TRUE(IsMessageOnly(h));
    EXPECT_EQ(GetParent(h), 0u);
    PostMessage(h, 0x8080, 11, 22);
    SetTimer(h, 12304, 25000);
    // The run is exactly one period long, so the timer fires once, at its very end and after the
    // post.
    headless::RunFor(25000);
    auto got = Messages(h, {0x8080, wm::Timer});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, 0x8080u);
    EXPECT_EQ(got[0].w, 11u);
    EXPECT_EQ(got[0].l, 22);
    EXPECT_EQ(got[1].msg, static_cast<uint32_t>(wm::Timer));
    EXPECT_EQ(got[1].w, 12304u);
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(FindWindow(kClass), 0u);
    EXPECT_EQ(WindowFromPoint(Point{0, 0}), 0u);
    EXPECT_EQ(GetNativeWindow(h).window, 0u);
}

// ---- modal loops ----

TEST_F(Queue, NestedModalLoopsReturnTheirResultsAndDisableTheOwner) {
    Hwnd owner = Top({0, 0, 400, 300});
    Hwnd dlg = Top({50, 50, 200, 100});
    Hwnd inner = Top({60, 60, 100, 50});
    LResult innerResult = 0;
    bool ownerDisabledInside = false;
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
        if (msg == kMsgA && hwnd == dlg) {
            ownerDisabledInside = !IsWindowEnabled(owner);
            PostMessage(inner, kMsgB, 0, 0);
            // Runs a second loop inside the handler of the first. RunModal(dlg, owner) further
            // down stays on the stack until this one has returned.
            innerResult = RunModal(inner, dlg);
            // Reached only when the inner loop has ended with 5, so the two results cannot get
            // mixed up.
            EndModal(dlg, 42);
            return 0;
        }
        if (msg == kMsgB && hwnd == inner) {
            EXPECT_FALSE(IsWindowEnabled(dlg));
            EndModal(inner, 5);
            return 0;
        }
        return std::nullopt;
    };
    // Posted beforehand because RunModal does not return until the dialog ends; the message waits
    // in the queue and the loop picks it up.
    PostMessage(dlg, kMsgA, 0, 0);
    EXPECT_EQ(RunModal(dlg, owner), 42);
    EXPECT_EQ(innerResult, 5);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(dlg));
}

TEST_F(Queue, QuitEndsAModalLoopAndReachesTheOuterLoop) {
    Hwnd dlg = MessageOnly();
    PostQuitMessage(3);
    // The loop takes the quit and returns -1, but must leave it for the caller, so the GetMessage
    // below still sees it with its code 3.
    EXPECT_EQ(RunModal(dlg, 0), -1);
    Msg m;
    EXPECT_EQ(GetMessage(&m), 0);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Queue, DestroyingTheModalWindowEndsItsLoop) {
    Hwnd owner = Top({0, 0, 100, 100});
    Hwnd dlg = Top({0, 0, 50, 50});
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
        if (msg == kMsgA && hwnd == dlg) {
            // The window goes without EndModal, so there is no result to hand over: RunModal
            // returns -1 and still has to enable the owner again.
            DestroyWindow(dlg);
            return 0;
        }
        return std::nullopt;
    };
    PostMessage(dlg, kMsgA, 0, 0);
    EXPECT_EQ(RunModal(dlg, owner), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Queue, OnTheRealClockGetMessageWaitsForTheTimer) {
    Hwnd h = MessageOnly();
    headless::UseRealClock(true);
    SetTimer(h, 1, 30);
    auto t0 = std::chrono::steady_clock::now();
    Msg m;
    ASSERT_EQ(GetMessage(&m), 1);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    headless::UseRealClock(false);
    EXPECT_EQ(m.message, static_cast<uint32_t>(wm::Timer));
    // The timer is set to 30 ms and the lower limit is 25, which leaves room for coarse clocks;
    // the upper limit only catches a wait that got stuck.
    EXPECT_GE(ms, 25);
    EXPECT_LT(ms, 2000);
    uint64_t before = headless::NowMs();
    // A step of exactly 10 shows that time no longer passes by itself.
    headless::AdvanceClock(10);
    EXPECT_EQ(headless::NowMs(), before + 10) << "back on the virtual clock";
}

TEST_F(Queue, GetMessageForAWindowThatGoesAwayWhileWaitingReturnsMinusOne) {
    Hwnd filtered = MessageOnly();
    Hwnd other = MessageOnly();
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
        if (hwnd == other && msg == kMsgA)
            DestroyWindow(filtered);
        return std::nullopt;
    };
    std::thread sender([&] {
        // Gives the main thread time to enter GetMessage, so that the window goes while the wait
        // is under way.
        Sleep(20);
        // Sent to the other window, which the filter below excludes. The waiting thread must still
        // handle sends, and in doing so it destroys the window it is waiting on.
        SendMessage(other, kMsgA, 0, 0);
    });
    Msg m;
    EXPECT_EQ(GetMessage(&m, filtered), -1);
    sender.join();
}

// WaitMessage sleeps until a message comes and leaves it queued. Waiting must release the
// queues' lock: a wait that kept it would stop every thread of the program, so a watchdog
// ends the test process rather than let it hang.
TEST_F(Queue, WaitMessageSleepsUntilAPostAndLeavesItQueued) {
    Hwnd h = MessageOnly();
    std::atomic<bool> returned{false};
    std::thread watchdog([&returned] {
        // 500 rounds of 20 ms make the 10 s named in the message; the loop ends early as soon as
        // the wait has returned.
        for (int i = 0; i < 500 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!returned) {
            std::fprintf(stderr, "WaitMessage did not return within 10 s\n");
            // Ends the process at once, without running destructors or exit handlers that might
            // themselves wait for the stuck lock.
            std::_Exit(1);
        }
    });
    std::thread poster([h] {
        // The delay makes it likely that WaitMessage is already asleep when the post comes, so the
        // wake-up is tested too.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PostMessage(h, kMsgA, 7, 0);
    });
    WaitMessage();
    // Set before the joins, as the watchdog would otherwise count on to its limit and end the
    // process.
    returned = true;
    poster.join();
    watchdog.join();
    Msg m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, pm::Remove));
    EXPECT_EQ(m.message, kMsgA);
    EXPECT_EQ(m.wParam, 7u);
}

// Idle posts wait for everything else: posts, paints and due timers come first, and a post
// made while an idle message is being handled comes before the next idle one.
TEST_F(Queue, IdlePostsComeOnlyWhenNothingElseWaitsInTheirOrder) {
    Hwnd h = Top(Rect{0, 0, 50, 50});
    headless::Pump(); // the window's own first paint
    std::vector<std::string> order;
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam w, LParam) -> std::optional<LResult> {
        if (msg == wm::Timer) {
            // Stops the timer at its first firing, so that it appears only once in the order.
            KillTimer(hwnd, 1);
            order.push_back("timer");
        } else if (msg == wm::Paint) {
            order.push_back("paint");
        } else if (msg == kMsgA) {
            order.push_back("post " + std::to_string(w));
        } else if (msg == kMsgB) {
            order.push_back("idle " + std::to_string(w));
            // Posted while the first idle message is being handled, with the second already
            // waiting, to show that an ordinary post still goes ahead of it.
            if (w == 1)
                PostMessage(hwnd, kMsgA, 2, 0);
        }
        return std::nullopt;
    };
    // The idle messages are queued before everything else, so coming out last cannot be a result
    // of the posting order.
    ASSERT_TRUE(PostIdleMessage(h, kMsgB, 1, 0));
    ASSERT_TRUE(PostIdleMessage(h, kMsgB, 2, 0));
    ASSERT_TRUE(PostMessage(h, kMsgA, 1, 0));
    InvalidateRect(h, nullptr, false);
    ASSERT_EQ(SetTimer(h, 1, 10), 1u);
    // Makes the timer due before the pump starts, so post, paint, timer and idle all compete in
    // the same run.
    headless::AdvanceClock(10);
    headless::Pump();
    EXPECT_EQ(order, (std::vector<std::string>{"post 1", "paint", "timer", "idle 1", "post 2", "idle 2"}));
    EXPECT_FALSE(PostIdleMessage(0x7FFFFFF0, kMsgB, 0, 0)) << "posted to a window that is not there";
}
