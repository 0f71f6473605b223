/*
 * Checks that a message posted to a station's token, from the same or another process, comes out
 * of the message queue of the thread that made the window. Opening an endpoint on a window gives
 * the token, which crosses to another process through a pipe. It stops working when the endpoint
 * is closed or its process dies. Forked children make their own window and endpoint after the
 * fork, and leave with _exit so that they do not run on into the parent's tests.
 */
#include "platform/process/station_endpoint.h"

#include "platform/thread/event.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

constexpr uint32_t kBirth = 0x8080;
constexpr uint32_t kDeath = 0x8081;

// The tests read posts off the queue with PeekMessage and do not dispatch them, so the procedure
// needs no handling of its own.
LResult StationProc(Hwnd h, uint32_t msg, WParam w, LParam l) {
    return DefWindowProc(h, msg, w, l);
}

Hwnd MakeStationWindow() {
    WindowClass c;
    c.name = "test.station";
    c.proc = StationProc;
    // The result is not checked because this can run more than once in a process, when the class
    // may be registered already.
    RegisterClass(c);
    return CreateWindowEx(0, "test.station", "", ws::Disabled, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
}

// Waits on this thread's queue for a message of that number, up to about timeoutMs.
bool WaitFor(uint32_t msg, Msg* out, int timeoutMs) {
    // Messages with other numbers are taken off the queue and lost, while those behind the match
    // stay queued. Each turn sleeps 1 ms, so the count of turns stands in for the time.
    for (int i = 0; i < timeoutMs; ++i) {
        while (PeekMessage(out))
            if (out->message == msg)
                return true;
        Sleep(1);
    }
    return false;
}

} // namespace

TEST(StationEndpoint, APostFromAnotherProcessReachesTheWindow) {
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    if (child == 0) {
        Hwnd h = MakeStationWindow();
        auto ep = StationEndpoint::Open(h);
        uint32_t token = ep ? ep->Token() : 0;
        // Token 0 tells the parent that opening failed. The steps of the child have different exit
        // codes, which the parent prints as part of the status.
        if (write(toParent[1], &token, sizeof(token)) != sizeof(token))
            _exit(2);
        Msg m;
        if (!WaitFor(kBirth, &m, 5000) || m.hwnd != h)
            _exit(3);
        int64_t got[2] = {static_cast<int64_t>(m.wParam), m.lParam};
        if (write(toParent[1], got, sizeof(got)) != sizeof(got))
            _exit(4);
        char b;
        if (read(toChild[0], &b, 1) != 1) // stays alive until the parent has looked
            _exit(5);
        _exit(0);
    }
    uint32_t token = 0;
    ASSERT_EQ(read(toParent[0], &token, sizeof(token)), static_cast<ssize_t>(sizeof(token)));
    ASSERT_NE(token, 0u);
    EXPECT_TRUE(IsStationAlive(token));
    ASSERT_TRUE(PostToStation(token, kBirth, 0x00000002u, 0x7F000001));
    int64_t got[2] = {};
    ASSERT_EQ(read(toParent[0], got, sizeof(got)), static_cast<ssize_t>(sizeof(got)));
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 0x7F000001);
    char b = 1;
    ASSERT_EQ(write(toChild[1], &b, 1), 1);
    int status = 0;
    // Has to come before the checks below: until the child is gone, its endpoint may still answer.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_FALSE(IsStationAlive(token)) << "the endpoint dies with its process";
    EXPECT_FALSE(PostToStation(token, kBirth, 0, 0));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}

TEST(StationEndpoint, OnlyAcceptedNumbersPassAndTokensAreDistinct) {
    Hwnd h = MakeStationWindow();
    auto a = StationEndpoint::Open(h, {kBirth, kDeath});
    auto b = StationEndpoint::Open(h);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Token(), b->Token());
    // True says that the post was delivered, not that the endpoint accepted its number.
    EXPECT_TRUE(PostToStation(a->Token(), 0x8001, 1, 1)); // delivered to the socket, then dropped
    EXPECT_TRUE(PostToStation(a->Token(), kDeath, 5, 6));
    Msg m;
    ASSERT_TRUE(WaitFor(kDeath, &m, 5000));
    EXPECT_EQ(m.wParam, 5u);
    Sleep(20);
    bool other = false;
    while (PeekMessage(&m))
        other = other || m.message == 0x8001;
    EXPECT_FALSE(other);
    uint32_t token = a->Token();
    a.reset();
    EXPECT_FALSE(IsStationAlive(token));
    EXPECT_FALSE(PostToStation(0, kBirth, 0, 0));
    EXPECT_FALSE(StationEndpoint::Open(0x7FFFFFF0u)) << "no such window";
    DestroyWindow(h);
}

// The socket queue holds a handful of datagrams; a burst larger than that (a station freeing a
// full registry posts one death per slot) must all arrive.
TEST(StationEndpoint, ABurstOfPostsAllArrive) {
    Hwnd h = MakeStationWindow();
    auto e = StationEndpoint::Open(h);
    ASSERT_TRUE(e);
    constexpr int kBurst = 300;
    int posted = 0;
    for (int i = 0; i < kBurst; ++i)
        posted += PostToStation(e->Token(), kDeath, static_cast<WParam>(i), 0) ? 1 : 0;
    EXPECT_EQ(posted, kBurst);
    int received = 0;
    Msg m;
    // wParam has to equal the count so far, so a missing post 7 would leave received at 7 until
    // the turns run out.
    for (int waited = 0; received < kBurst && waited < 10000; ++waited) {
        while (PeekMessage(&m))
            if (m.message == kDeath && m.wParam == static_cast<WParam>(received))
                ++received;
        Sleep(1);
    }
    EXPECT_EQ(received, kBurst) << "in order, none lost";
    DestroyWindow(h);
}

// A reader whose process stopped cannot take posts: they end with false instead of hanging.
TEST(StationEndpoint, PostsToAStoppedReaderFailInsteadOfHanging) {
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    pid_t child = fork();
    if (child == 0) {
        Hwnd h = MakeStationWindow();
        auto ep = StationEndpoint::Open(h);
        uint32_t token = ep ? ep->Token() : 0;
        if (write(toParent[1], &token, sizeof(token)) != sizeof(token))
            _exit(2);
        raise(SIGSTOP);
        _exit(0);
    }
    uint32_t token = 0;
    ASSERT_EQ(read(toParent[0], &token, sizeof(token)), static_cast<ssize_t>(sizeof(token)));
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops; without it the call would wait for an
    // exit that does not come.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    // The first posts may still fit in the socket's queue, so the test asks for at least one
    // failure among the 100, not for 100 failures.
    int failed = 0;
    for (int i = 0; i < 100; ++i)
        failed += PostToStation(token, kBirth, 0, 0) ? 0 : 1;
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(IsStationAlive(token));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(toParent[0]);
    close(toParent[1]);
}
