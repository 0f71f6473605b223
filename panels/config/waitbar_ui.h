#pragma once
// WaitbarUI: what the program shows while it is busy with a long operation on the unit: a
// caption, two progress bars that run one after the other without end, and, for operations
// that report it, the percentage done. A worker thread of its own moves the bars, so they keep
// moving while the GUI thread waits for the unit; the frame runs on its own thread and takes
// the worker's commands by post. The application opens and closes it through SetBusy and feeds
// the percentage through SetWaitProgress.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "toolkit/controllers/interface_ctrl.h"

namespace panels {

// Where the worker runs and what it sleeps on between its steps; tests give a virtual one.
class WaitbarClock {
public:
    virtual ~WaitbarClock() = default;
    virtual void Sleep(uint32_t ms) = 0;
    // false when no thread could be started.
    virtual bool StartThread(std::function<void()> body, std::thread* out);
};

class WaitbarUI : public app::BoundPanel<toolkit::InterfaceCtrl>, public app::WaitbarService {
public:
    static constexpr uint32_t kStepMs = 100;
    static constexpr uint32_t kStartWaitMs = 2000;

    // clock: null for real time.
    WaitbarUI(app::Quenta2App* application, int32_t panelId, WaitbarClock* clock = nullptr);
    ~WaitbarUI() override;

    // owner: opens the bar (kind, percentage shown when argument is non-zero, position in
    // screen coordinates or null); null closes it. 1 when it acted: an opening while shown or
    // a closing while hidden is ignored (0), and so is an opening whose worker did not start.
    int Show(int* owner, int style, int argument, const int* position) override;
    // Percent; only ever raised while the bar is open. Every opening starts again from 0.
    void SetProgress(double percent) override;

    int IsStopped() const { return stopped_.load(); }
    int Kind() const { return kind_; }
    double Progress() const { return progress_.load(); }

private:
    void Work(unsigned generation);
    void JoinFinishedWorkers();
    bool Alive(unsigned generation) const { return !stopped_.load() && generation_.load() == generation; }
    void ShowDigits(double percent);

    app::Quenta2App* app_;
    WaitbarClock* clock_;
    toolkit::PrgBarCtrl* bars_[2];
    toolkit::TextLineCtrl* caption_;
    toolkit::MultiStateCtrl* hundreds_;
    toolkit::MultiStateCtrl* tens_;
    toolkit::MultiStateCtrl* units_;
    toolkit::MultiStateCtrl* percent_;
    toolkit::MultiStateCtrl* kindIndicator_;
    int kind_ = 0;

    // Shared with the worker.
    std::atomic<int> stopped_{1};
    std::atomic<unsigned> generation_{0}; // a worker runs only for the opening that started it
    std::atomic<double> progress_{0.0};
    std::atomic<int> progressChanged_{0};
    std::mutex passLock_; // one worker step or one closing at a time
    std::mutex startLock_;
    std::condition_variable startSignal_;
    unsigned started_ = 0; // the generation whose worker has signalled
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_; // joined once done, or by the destructor
};

} // namespace panels
