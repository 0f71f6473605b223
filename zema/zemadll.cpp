#include "zema/zemadll.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/window/window.h"
#include "zema/logdbg.h"
#include "zema/zemodulemanager.h"
#include "zema/zestationmanager.h"

namespace {

constexpr const char* kEngineClass = "ZEMA";
constexpr const char* kEngineTitle = "ZEMa";
constexpr uintptr_t kCommandAbout = 104;
constexpr uintptr_t kCommandClose = 105;

plat::Hwnd g_engineWindow = 0;

// How long the start may wait for its host module: several times the engine's answer wait, so a
// slow start under load still completes, and a start that cannot complete reports failure.
constexpr uint32_t kStartTimeoutMs = 20000;
constexpr uint32_t kMsgStartTimedOut = 0x8012;

// Posts kMsgStartTimedOut to the window once the time is up, unless destroyed first. A thread
// rather than a window timer: the headless display's timers run on a clock that only tests move.
class StartDeadline {
public:
    StartDeadline(plat::Hwnd window, uint32_t ms)
        : thread_([this, window, ms] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished_; }))
                  plat::PostMessage(window, kMsgStartTimedOut, 0, 0);
          }) {}
    ~StartDeadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    StartDeadline(const StartDeadline&) = delete;
    StartDeadline& operator=(const StartDeadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_; // last: starts once the members it uses exist
};

plat::LResult EngineWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    switch (msg) {
    case plat::wm::Command:
        if (plat::LoWord(w) == kCommandClose) {
            plat::DestroyWindow(hwnd);
            return 0;
        }
        break;
    case plat::wm::Timer:
        if (w == kStationTableTimer && g_logDbg) {
            plat::KillTimer(hwnd, kStationTableTimer);
            LogStationTable(g_logDbg, g_station);
        } else if (w == kLogRedrawTimer && g_logDbg && g_logDbg->Dirty()) {
            plat::InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
    case plat::wm::Destroy:
        delete g_logDbg;
        g_logDbg = nullptr;
        break;
    case plat::wm::KeyDown:
        if (g_logDbg) {
            if (w == plat::vk::Down)
                g_logDbg->Scroll(1);
            else if (w == plat::vk::Up)
                g_logDbg->Scroll(-1);
            else if (w == plat::vk::Next)
                g_logDbg->Scroll(40);
            else if (w == plat::vk::Prior)
                g_logDbg->Scroll(-40);
        }
        return 0;
    case plat::wm::RButtonDblClk:
        if (w & plat::mk::Control) {
            if (g_station)
                g_station->SendTestConnection();
        } else if (g_logDbg) {
            g_logDbg->SaveToFile();
        }
        return 0;
    case plat::wm::LButtonDblClk:
        if ((w & plat::mk::Control) && g_logDbg)
            LogStationTable(g_logDbg, g_station);
        return 0;
    default:
        break;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

} // namespace

extern "C" {

ZEMA_API ZeModuleId ZEMa_Start(ZeStartInfo info) {
    ZeModuleId result{};
    // One station per process: a second start hands back the running station's host module
    // instead of leaving it running unreferenced.
    if (g_station)
        return ZEMa_GetMyZeModuleHandle();
    plat::RegisterClass({kEngineClass, plat::cs::DblClks | plat::cs::HRedraw | plat::cs::VRedraw,
                         &EngineWindowProc, plat::LoadCursor(plat::idc::Arrow)});
    g_engineWindow =
        plat::CreateWindowEx(0, kEngineClass, kEngineTitle, plat::ws::OverlappedWindow, plat::kUseDefault,
                             plat::kUseDefault, plat::kUseDefault, plat::kUseDefault, 0, 0, nullptr);
    if (!g_engineWindow)
        return result;
    plat::ShowWindow(g_engineWindow, plat::sw::Hide);
    plat::UpdateWindow(g_engineWindow);
    g_station = new ZeStationManager(info, g_engineWindow);
    // A station that could not get its registry slot, window or module manager never gets a
    // host module; waiting for it would block the caller for good.
    if (!g_station->moduleManager())
        return result;
    plat::SetTimer(g_engineWindow, kStationTableTimer, kStationTablePeriodMs);
    StartDeadline deadline(g_engineWindow, kStartTimeoutMs);
    plat::Msg msg;
    int got = 0;
    while ((got = plat::GetMessage(&msg)) > 0) {
        if (msg.message == kMsgStartTimedOut && msg.hwnd == g_engineWindow) {
            ZLOG(LOG_ERROR, "ZEMa_Start: no host module after %u ms", kStartTimeoutMs);
            break;
        }
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
        if (msg.message == MSG_HOST_MODULE_ADDED) {
            result.module = static_cast<uint32_t>(msg.wParam);
            result.station = g_station ? g_station->GetStationId() : 0;
            break;
        }
    }
    // The caller's end (its close, a stop signal) came while the start waited: the start gives
    // up and leaves the quit for the caller's own loop, which would otherwise never end.
    if (got == 0)
        plat::PostQuitMessage(static_cast<int>(msg.wParam));
    return result;
}

ZEMA_API uint32_t ZEMa_Stop(uint32_t) {
    delete g_station;
    g_station = nullptr;
    if (g_engineWindow)
        plat::DestroyWindow(g_engineWindow);
    g_engineWindow = 0;
    return 0;
}

ZEMA_API uint32_t ZEMa_ReleaseData(void* block) {
    if (!block)
        return 0;
    std::free(block);
    return 1;
}

ZEMA_API ZeModule* ZEMa_GetZeModulePtr() {
    if (!g_moduleManager)
        return nullptr;
    ModuleRecord* host = g_moduleManager->FindHostRecord();
    return host ? host->module : nullptr;
}

ZEMA_API ZeModuleId ZEMa_GetMyZeModuleHandle() {
    if (!g_moduleManager)
        return {};
    ModuleRecord* host = g_moduleManager->FindHostRecord();
    return host ? host->id : ZeModuleId{};
}

} // extern "C"
