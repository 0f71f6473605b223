// The GUI thread's served waits: the message loop keeps running while they wait, a wait on a
// condition ends with the condition, and a quit message reaches the enclosing loop.
#include "measure/gui_wait.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/window/window.h"

namespace {

int g_handled = 0;

plat::LResult CountingProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == plat::wm::App + 1) {
        ++g_handled;
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

class GuiWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::WindowClass cls;
        cls.name = "test.gui_wait";
        cls.proc = &CountingProc;
        plat::RegisterClass(cls);
        window_ = plat::CreateWindowEx(0, cls.name, "", 0, 0, 0, 10, 10, 0, 0, nullptr);
        ASSERT_NE(window_, 0);
        g_handled = 0;
    }
    void TearDown() override {
        if (window_)
            plat::DestroyWindow(window_);
    }
    plat::Hwnd window_ = 0;
};

TEST_F(GuiWaitTest, AWaitOnAConditionEndsWithItAndServesMessagesMeanwhile) {
    using Clock = std::chrono::steady_clock;
    // Held at once: nothing is served, no time passes.
    plat::PostMessage(window_, plat::wm::App + 1, 0, 0);
    int asked = 0;
    EXPECT_TRUE(measure::ServeMessagesUntil([&] { return ++asked > 0; }, 60000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(g_handled, 0);

    // Held once the posted message was handled: long before the minute is up.
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(measure::ServeMessagesUntil([] { return g_handled == 1; }, 60000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));

    // Never held: over after its time, asked once more at the end, messages served.
    plat::PostMessage(window_, plat::wm::App + 1, 0, 0);
    asked = 0;
    EXPECT_FALSE(measure::ServeMessagesUntil([&] { return ++asked < 0; }, 30, 1000));
    EXPECT_EQ(asked, 2) << "once at the start, once when the time is up";
    EXPECT_EQ(g_handled, 2);
}

TEST_F(GuiWaitTest, AQuitMessageIsLeftForTheEnclosingLoop) {
    plat::PostMessage(window_, plat::wm::App + 1, 0, 0);
    plat::PostQuitMessage(7);
    int asked = 0;
    EXPECT_FALSE(measure::ServeMessagesUntil([&] { return ++asked < 0; }, 20, 1));
    EXPECT_EQ(g_handled, 1);
    plat::Msg msg;
    ASSERT_TRUE(plat::PeekMessage(&msg));
    EXPECT_EQ(msg.message, plat::wm::Quit);
    EXPECT_EQ(msg.wParam, 7u);
}

} // namespace
