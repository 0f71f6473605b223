// The wait bar on a virtual clock: its worker's steps are the clock's, so the animation, the
// percentage and the closing are checked step by step, and what the bar's own frame thread
// shows is awaited within a bound.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/panel_table.h"
#include "panels/config/waitbar_ui.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"
#include "toolkit/views/prg_bar_object.h"

namespace waitbar_test {

namespace {

namespace ui = ids::Waitbar;
constexpr int32_t B = ui::kFrame;

// Time moves only when the test says so; the worker's sleeps are counted.
class VirtualClock : public panels::WaitbarClock {
public:
    void Sleep(uint32_t ms) override {
        std::unique_lock<std::mutex> lock(lock_);
        const uint64_t until = now_ + ms;
        ++sleeps_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= until || released_; });
    }
    bool StartThread(std::function<void()> body, std::thread* out) override {
        if (refuseThreads)
            return false;
        return WaitbarClock::StartThread(std::move(body), out);
    }
    // Waits for the worker to sleep, moves time on one step and waits until the worker has
    // done that step and sleeps again; false when it did not within 2 s.
    bool Step() {
        std::unique_lock<std::mutex> lock(lock_);
        if (!changed_.wait_for(lock, std::chrono::seconds(2), [&] { return sleeps_ > slept_; }))
            return false;
        slept_ = sleeps_;
        now_ += panels::WaitbarUI::kStepMs;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::seconds(2), [&] { return sleeps_ > slept_; }))
            return false;
        return true;
    }
    // Lets every sleeper go for good (before the panel that waits for its worker ends).
    void Release() {
        std::lock_guard<std::mutex> lock(lock_);
        released_ = true;
        changed_.notify_all();
    }
    bool refuseThreads = false;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t now_ = 0;
    uint64_t sleeps_ = 0;
    uint64_t slept_ = 0;
    bool released_ = false;
};

VirtualClock* gClock = nullptr;

toolkit::InterfaceCtrl* MakeWaitbar(app::Quenta2App* app, const app::PanelEntry& entry) {
    return new panels::WaitbarUI(app, entry.id, gClock);
}

const app::AppFactories& WaitbarFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = nullptr;
        f.panels[app::kWaitbar] = &MakeWaitbar;
        return f;
    }();
    return factories;
}

class WaitbarTest : public configtest::ConfigPanelTest {
protected:
    void SetUp() override {
        ConfigPanelTest::SetUp();
        gClock = &clock_;
    }
    void TearDown() override {
        clock_.Release();
        ConfigPanelTest::TearDown();
        gClock = nullptr;
    }
    app::WaitbarService& Bar() { return *App().PanelService<app::WaitbarService>(app::kWaitbar); }
    // What the bar's frame thread shows, awaited: the frame takes the worker's commands by post.
    bool Shows(const std::function<bool()>& seen) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!seen()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    double BarValue(int32_t offset) {
        auto* bar = dynamic_cast<toolkit::PrgBarObject*>(View(B + offset));
        return bar ? bar->GetValue() : -1.0;
    }
    bool DigitsShow(int hundreds, int tens, int units) {
        return Shows([&] {
            const auto digit = [&](int32_t offset, int value) {
                return value < 0 ? !View(B + offset)->IsVisible()
                                 : View(B + offset)->IsVisible() && State(B + offset) == value;
            };
            return digit(ui::Hundreds, hundreds) && digit(ui::Tens, tens) && digit(ui::Units, units) &&
                   (units < 0 || State(B + ui::Percent) == units);
        });
    }

    VirtualClock clock_;
    int owner_ = 1;
};

TEST_F(WaitbarTest, OpensOnceClosesOnceWithTheCaptionOfItsKind) {
    Start({.factories = &WaitbarFactories()});
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kWaitbar));
    EXPECT_EQ(Bar().Show(&owner_, 2, 0, nullptr), 1);
    EXPECT_TRUE(Shows([&] { return Text(B + ui::Caption) == u"Update Firmware"; }));
    EXPECT_EQ(Bar().Show(&owner_, 1, 0, nullptr), 0);
    EXPECT_EQ(Bar().Show(nullptr, 0, 0, nullptr), 1);
    EXPECT_TRUE(Shows([&] { return !Visible(B); }));
    EXPECT_EQ(Bar().Show(nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(Bar().Show(&owner_, 1, 0, nullptr), 1);
    EXPECT_TRUE(Shows([&] { return Text(B + ui::Caption) == u"Wait.." && Visible(B); }));
}

TEST_F(WaitbarTest, TheBarsRunOneAfterTheOtherStepByStep) {
    Start({.factories = &WaitbarFactories()});
    ASSERT_EQ(Bar().Show(&owner_, 1, 0, nullptr), 1);
    ASSERT_TRUE(clock_.Step()); // the first step only brings the bar to the front
    for (int value = 0; value <= 100; value += 5) {
        ASSERT_TRUE(clock_.Step());
        ASSERT_TRUE(Shows([&] { return BarValue(ui::Bar1) == value; })) << value;
    }
    // Past 100 the second bar takes over from 0.
    EXPECT_TRUE(
        Shows([&] { return !Visible(B + ui::Bar1) && Visible(B + ui::Bar2) && BarValue(ui::Bar2) == 0; }));
    ASSERT_TRUE(clock_.Step());
    ASSERT_TRUE(clock_.Step());
    EXPECT_TRUE(Shows([&] { return BarValue(ui::Bar2) == 5; }));
    // Closed, the worker ends at its next step and moves nothing more.
    EXPECT_EQ(Bar().Show(nullptr, 0, 0, nullptr), 1);
    EXPECT_FALSE(clock_.Step());
    EXPECT_EQ(BarValue(ui::Bar2), 5);
}

TEST_F(WaitbarTest, ThePercentageShowsItsDigitsAndNeverGoesDown) {
    Start({.factories = &WaitbarFactories()});
    ASSERT_EQ(Bar().Show(&owner_, 1, 0, nullptr), 1);
    // Without the percentage no digit shows until the first report.
    EXPECT_TRUE(DigitsShow(-1, -1, -1));
    struct Case {
        double percent;
        int hundreds, tens, units;
    };
    const Case cases[] = {
        {5, -1, -1, 5}, {37.9, -1, 3, 7}, // cut, not rounded
        {30, -1, 3, 7},                   // lower: nothing changes
        {50, -1, 5, 0}, {100, 1, 0, 0},
    };
    ASSERT_TRUE(clock_.Step());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        App().SetWaitProgress(c.percent / 100.0);
        ASSERT_TRUE(clock_.Step());
        EXPECT_TRUE(DigitsShow(c.hundreds, c.tens, c.units));
    }
    EXPECT_EQ(dynamic_cast<panels::WaitbarUI*>(App().Panel(app::kWaitbar))->Progress(), 100.0);
}

// The percentage is kept for the panel's life and never lowered: opened again, the bar shows
// where it stands at once, and goes on only above it.
TEST_F(WaitbarTest, OpenedAgainTheBarKeepsItsPercentage) {
    Start({.factories = &WaitbarFactories()});
    ASSERT_EQ(Bar().Show(&owner_, 1, 1, nullptr), 1);
    ASSERT_TRUE(clock_.Step());
    App().SetWaitProgress(0.6);
    ASSERT_TRUE(clock_.Step());
    ASSERT_TRUE(DigitsShow(-1, 6, 0));
    ASSERT_EQ(Bar().Show(nullptr, 0, 0, nullptr), 1);
    EXPECT_FALSE(clock_.Step());

    ASSERT_EQ(Bar().Show(&owner_, 2, 1, nullptr), 1);
    EXPECT_TRUE(DigitsShow(-1, 6, 0));
    ASSERT_TRUE(clock_.Step());
    const struct {
        double percent;
        int tens, units;
    } cases[] = {{47.0, 6, 0}, {71.0, 7, 1}};
    for (const auto& c : cases) {
        App().SetWaitProgress(c.percent / 100.0);
        ASSERT_TRUE(clock_.Step());
        EXPECT_TRUE(DigitsShow(-1, c.tens, c.units)) << c.percent;
    }
}

TEST_F(WaitbarTest, AnOpeningWhoseWorkerDidNotStartFails) {
    Start({.factories = &WaitbarFactories()});
    clock_.refuseThreads = true;
    EXPECT_EQ(Bar().Show(&owner_, 1, 1, nullptr), 0);
    // The bar draws on its own thread, which takes the hide in its turn.
    EXPECT_TRUE(Shows([&] { return !Visible(B); }));
    // Nothing runs, so the bar counts as closed and can be opened again.
    clock_.refuseThreads = false;
    EXPECT_EQ(Bar().Show(&owner_, 1, 1, nullptr), 1);
}

} // namespace

} // namespace waitbar_test
