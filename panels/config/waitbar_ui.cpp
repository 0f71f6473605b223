/*
 * Runs the busy display: Show opens or closes the panel, and each successful opening starts a
 * worker thread that steps the bars in Work until the panel closes. Each opening has its own
 * generation number, so a worker left from an earlier one stops by itself even if the panel is
 * open again. SetProgress only stores a value and raises a flag; the worker picks both up at its
 * next step and draws them through ShowDigits. passLock_ keeps a worker step and a closing apart,
 * while startLock_ and startSignal_ let Show wait for the worker's first sign of life.
 */
#include "panels/config/waitbar_ui.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include "app/quenta2_app.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"

namespace panels {

namespace {

constexpr int kLabelUpdateFirmware = 42;
constexpr int kLabelWait = 95;
constexpr int kKindFirmwareUpdate = 2;
constexpr int kWaitCursor = 0;
constexpr int kBarStep = 5;
constexpr int kBarEnd = 100;

class RealClock : public WaitbarClock {
public:
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// One shared instance that lasts until the program ends, so a panel can keep a plain pointer to
// it.
RealClock& DefaultClock() {
    static RealClock clock;
    return clock;
}

} // namespace

// The std::thread constructor throws system_error when the system cannot start a thread; this
// turns it into false and leaves out untouched.
bool WaitbarClock::StartThread(std::function<void()> body, std::thread* out) {
    try {
        *out = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The panel does not own the clock, which must outlive it because workers sleep on it until the
// destructor has joined them.
WaitbarUI::WaitbarUI(app::Quenta2App* application, int32_t panelId, WaitbarClock* clock)
    : BoundPanel(application, panelId, application ? application->FindElement(panelId) : nullptr),
      app_(application),
      clock_(clock ? clock : &DefaultClock()), bars_{Kit().Add<toolkit::PrgBarCtrl>(ids::Waitbar::Bar1),
                                                     Kit().Add<toolkit::PrgBarCtrl>(ids::Waitbar::Bar2)},
      caption_(Kit().Add<toolkit::TextLineCtrl>(ids::Waitbar::Caption)),
      hundreds_(Kit().Add<toolkit::MultiStateCtrl>(ids::Waitbar::Hundreds)),
      tens_(Kit().Add<toolkit::MultiStateCtrl>(ids::Waitbar::Tens)),
      units_(Kit().Add<toolkit::MultiStateCtrl>(ids::Waitbar::Units)),
      percent_(Kit().Add<toolkit::MultiStateCtrl>(ids::Waitbar::Percent)),
      kindIndicator_(Kit().Add<toolkit::MultiStateCtrl>(ids::Waitbar::Kind)) {}

// A worker still winding down must not outlive the panel it draws on.
WaitbarUI::~WaitbarUI() {
    // Both changes make Alive false and must precede the joins, or a running worker would never
    // leave its loop.
    stopped_ = 1;
    ++generation_;
    for (Worker& worker : workers_)
        if (worker.thread.joinable())
            worker.thread.join();
}

void WaitbarUI::JoinFinishedWorkers() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.done->load())
            return false;
        // The join must come before the entry is dropped, since destroying a joinable std::thread
        // terminates the program. It hardly waits, as done is the last thing the worker sets.
        worker.thread.join();
        return true;
    });
}

int WaitbarUI::Show(int* owner, int style, int argument, const int* position) {
    const int on = owner ? 1 : 0;
    // A request acts only if it changes something: opening gives 1 and needs stopped_ at 1,
    // closing gives 0 and needs stopped_ at 0.
    if (on != stopped_.load())
        return 0;
    if (!on) {
        // Under this lock no worker step is half done, and the next one tests Alive again, so a
        // late step cannot show the panel after it was hidden.
        std::lock_guard<std::mutex> pass(passLock_);
        SetVisible(0);
        if (app_)
            plat::SetCursor(app_->Cursor(app::kArrowCursor));
        // The worker sees this within one step and ends by itself.
        stopped_ = 1;
        return 1;
    }
    // Workers of earlier openings end at their next step (they belong to another opening);
    // those that have ended are collected.
    JoinFinishedWorkers();

    if (app_)
        plat::SetCursor(app_->Cursor(kWaitCursor));
    kind_ = style;
    kindIndicator_->SetState(style);
    if (app_)
        caption_->SetText(app_->LabelText(style == kKindFirmwareUpdate ? kLabelUpdateFirmware : kLabelWait));
    bars_[0]->SetValue(0);
    bars_[1]->SetValue(0);
    bars_[0]->SetVisible(1);
    bars_[1]->SetVisible(0);
    hundreds_->SetVisible(0);
    tens_->SetVisible(0);
    units_->SetState(0);
    percent_->SetState(0);
    units_->SetVisible(argument ? 1 : 0);
    percent_->SetVisible(argument ? 1 : 0);
    // The percentage is kept for the panel's life: opened again, the bar shows where it stands.
    if (argument && progress_.load() > 0)
        ShowDigits(progress_.load());
    if (position)
        Move(static_cast<float>(position[0]), static_cast<float>(position[1]));
    SetVisible(1);

    // The generation must rise before stopped_ is cleared. Otherwise a worker of opening 3, still
    // asleep, could find the panel open and its own number current, and would go on beside the
    // worker of opening 4.
    const unsigned generation = ++generation_;
    stopped_ = 0;
    // Shared between the worker and its entry in workers_, so the flag stays valid when the vector
    // moves its entries.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker;
    if (!clock_->StartThread(
            [this, generation, done] {
                Work(generation);
                *done = true;
            },
            &worker)) {
        // No worker: nothing would move the bar, so the opening failed.
        stopped_ = 1;
        SetVisible(0);
        if (app_)
            plat::SetCursor(app_->Cursor(app::kArrowCursor));
        return 0;
    }
    workers_.push_back({std::move(worker), done});
    // The worker may signal before this wait begins; the test of started_ under the lock catches
    // that case.
    std::unique_lock<std::mutex> lock(startLock_);
    const bool signalled = startSignal_.wait_for(lock, std::chrono::milliseconds(kStartWaitMs),
                                                 [&] { return started_ == generation; });
    return signalled ? 1 : 0;
}

void WaitbarUI::SetProgress(double percent) {
    // Whole percents only: after 47, a value of 47.9 is ignored and 48.2 stores 48.
    const double v = std::floor(percent);
    if (v <= progress_.load())
        return;
    // The value before the flag: the worker clears the flag before it reads the value.
    progress_ = v;
    progressChanged_ = 1;
}

void WaitbarUI::Work(unsigned generation) {
    {
        std::lock_guard<std::mutex> lock(startLock_);
        started_ = generation;
    }
    startSignal_.notify_all();
    bool first = true;
    int current = 0;
    int position = 0;
    while (Alive(generation)) {
        clock_->Sleep(kStepMs);
        std::lock_guard<std::mutex> pass(passLock_);
        // The panel may have closed during the sleep or while waiting for the lock, so the test is
        // repeated before anything is drawn.
        if (!Alive(generation))
            break;
        if (first) {
            first = false;
            SetVisible(1);
            BringToFront(1);
            continue;
        }
        bars_[current]->SetValue(position);
        position += kBarStep;
        // A bar is set to 0, 5 and so on up to 100, which takes 21 steps or about 2.1 seconds, and
        // then the other bar takes over from 0.
        if (position > kBarEnd) {
            bars_[current]->SetVisible(0);
            current ^= 1;
            bars_[current]->SetValue(0);
            bars_[current]->SetVisible(1);
            position = 0;
        }
        // Clearing the flag while reading it means a raise that arrives during the drawing sets it
        // again and is drawn at the next step.
        if (progressChanged_.exchange(0)) {
            SetRedrawLock(1);
            ShowDigits(progress_.load());
            SetRedrawLock(0);
        }
    }
}

// Splits the value into digits and hides leading zeros: 7 shows the units alone, 47 gives 4 and 7,
// and 100 gives 1, 0, 0 with the zero tens shown because the hundreds are. The units always show,
// so 0 is visible.
void WaitbarUI::ShowDigits(double c) {
    const int h = static_cast<int>(std::trunc(c / 100) - std::trunc(c / 1000) * 100);
    const int t = static_cast<int>(std::trunc(c / 10) - std::trunc(c / 100) * 10);
    const int u = static_cast<int>(std::trunc(c - std::trunc(c / 10) * 10));
    hundreds_->SetVisible(h != 0 ? 1 : 0);
    if (h != 0)
        hundreds_->SetState(h);
    const bool showTens = h != 0 || t != 0;
    tens_->SetVisible(showTens ? 1 : 0);
    if (showTens)
        tens_->SetState(t);
    units_->SetState(u);
    percent_->SetState(u);
    units_->SetVisible(1);
    percent_->SetVisible(1);
}

} // namespace panels

namespace app {

// Passes no clock, so the panel runs in real time; the caller receives the new object as a plain
// pointer.
toolkit::InterfaceCtrl* MakeWaitbar(Quenta2App* app, const PanelEntry& entry) {
    return new panels::WaitbarUI(app, entry.id);
}

} // namespace app
