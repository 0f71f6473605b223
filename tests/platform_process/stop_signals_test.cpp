// Stop signals raised in this process: the first one reaches the callback on the watcher's
// thread and gives each signal its earlier handling back; an ignored one stays ignored.
#include "platform/process/stop_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_caught{0};
void Caught(int signal) {
    g_caught = signal;
}

sighandler_t HandlerOf(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Each signal's own handling around a test, so that a signal reaching it does not end the
// test program; put back afterwards.
class StopSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_caught = 0;
        oldTerm_ = std::signal(SIGTERM, &Caught);
        oldInt_ = std::signal(SIGINT, &Caught);
        oldHup_ = std::signal(SIGHUP, &Caught);
    }
    void TearDown() override {
        std::signal(SIGTERM, oldTerm_);
        std::signal(SIGINT, oldInt_);
        std::signal(SIGHUP, oldHup_);
    }
    sighandler_t oldTerm_ = SIG_DFL, oldInt_ = SIG_DFL, oldHup_ = SIG_DFL;
};

TEST_F(StopSignalsTest, TheFirstSignalCallsBackOnceAndTheEarlierHandlingReturns) {
    // SIGHUP: the terminal closed, which once killed the program without its teardown.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        g_caught = 0;
        std::promise<std::pair<int, std::thread::id>> called;
        auto got = called.get_future();
        plat::StopSignals stop([&](int s) { called.set_value({s, std::this_thread::get_id()}); });
        ASSERT_TRUE(stop.Installed());
        EXPECT_EQ(stop.Received(), 0);
        EXPECT_NE(HandlerOf(signal), &Caught);
        raise(signal);
        ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
        const auto [number, thread] = got.get();
        EXPECT_EQ(number, signal);
        EXPECT_NE(thread, std::this_thread::get_id()) << "a handler must not run the callback";
        EXPECT_EQ(stop.Received(), signal);
        EXPECT_EQ(g_caught, 0);
        // Back to what it was before: a second signal is not taken for a request any more.
        EXPECT_EQ(HandlerOf(SIGTERM), &Caught);
        EXPECT_EQ(HandlerOf(SIGINT), &Caught);
        EXPECT_EQ(HandlerOf(SIGHUP), &Caught);
        raise(signal);
        EXPECT_EQ(g_caught, signal);
    }
}

TEST_F(StopSignalsTest, AnIgnoredSignalStaysIgnoredAndTheHandlingReturnsWithoutASignal) {
    std::signal(SIGINT, SIG_IGN);
    {
        std::atomic<int> calls{0};
        plat::StopSignals stop([&](int) { ++calls; });
        ASSERT_TRUE(stop.Installed());
        EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
        raise(SIGINT);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(stop.Received(), 0);
        // Only one at a time: a second object takes nothing over.
        plat::StopSignals second([](int) {});
        EXPECT_FALSE(second.Installed());
    }
    EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
    EXPECT_EQ(HandlerOf(SIGTERM), &Caught);
}

} // namespace
