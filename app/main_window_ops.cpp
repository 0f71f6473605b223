// The application object's side of the main window: the start, command routing, the size
// restore and closing.

#include "app/language_manager.h"
#include "app/message_box_ui.h"
#include "app/quenta2_app.h"
#include "app/splash_screen.h"
#include "app/startup_trace.h"
#include "base/utf16.h"
#include "platform/window/monitor.h"
#include "platform/window/window.h"

#include <algorithm>

#include <chrono>
#include <thread>

namespace app {

namespace {

// A quit waiting in this thread's queue: a wait that served messages took it and posted it again.
bool QuitPending() {
    plat::Msg msg;
    return plat::PeekMessage(&msg, 0, plat::wm::Quit, plat::wm::Quit, plat::pm::NoRemove);
}

} // namespace

void Quenta2App::CentreOnWorkArea() {
    plat::Rect work, r;
    plat::GetMonitorWorkRect(&work, GetHwnd());
    plat::GetWindowRect(GetHwnd(), &r);
    const int32_t x = work.left + std::max(0, (work.Width() - r.Width()) / 2);
    const int32_t y = work.top + std::max(0, (work.Height() - r.Height()) / 2);
    plat::SetWindowPos(GetHwnd(), 0, x, y, 0, 0,
                       plat::swp::NoSize | plat::swp::NoZOrder | plat::swp::NoActivate);
}

void Quenta2App::Start(int mode, int firmwareType, int graphicEq, int link) {
    if (!model_ || !protocol_)
        return;
    model_->SetMode(mode, firmwareType);
    model_->bank->eqKind = graphicEq ? 1 : 0;
    protocol_->SetFirmwareType(firmwareType);
    // A unit in its boot loader has no setup to show; every other mode starts from the default.
    if (mode != 2)
        model_->ApplyDefaultSetup(protocol_->GetFirmwareType());
    ReloadPanels();
    CentreOnWorkArea();
    plat::ShowWindow(GetHwnd(), plat::sw::Show);
    // Frames that held their paints while hidden paint once now, with what the panels filled in.
    if (!ReleaseHeldPaints())
        InvalidateAll();
    plat::InvalidateRect(GetHwnd(), nullptr, false);
    plat::UpdateWindow(GetHwnd());
    StartupPhase("painted");
    // The splash gives way once the window has painted: at once when nothing of it is
    // left to paint, 50 ms at most.
    const auto paintedBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    plat::Rect unpainted;
    while (plat::GetUpdateRect(GetHwnd(), &unpainted) && std::chrono::steady_clock::now() < paintedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    SplashScreen::SetStartFinished();
    plat::SetCursor(cursors_[1]);
    plat::UpdateWindow(GetHwnd());
    ConnectByMode(link);
    // The engine starts once the loop runs, a step a message whenever nothing else waits, so
    // input, paints and timers always come first.
    plat::PostIdleMessage(GetHwnd(), kMsgEngineStartStep, 0, 0);
}

plat::LResult Quenta2App::OnAppMessage(plat::Hwnd window, uint32_t msg, plat::WParam, plat::LParam) {
    if (msg != kMsgEngineStartStep || window != GetHwnd())
        return 0;
    const EngineHost::StartStep step =
        engineHost_ && !engineStarted_ ? engineHost_->StartNext() : EngineHost::StartStep::Done;
    engineStarted_ = engineStarted_ || step == EngineHost::StartStep::Done;
    if (!plat::IsWindow(GetHwnd())) {
        // Closed while the step served messages: a wait of the engine's own may have taken
        // the loop's quit message, so it is posted again.
        plat::PostQuitMessage(0);
        return 0;
    }
    if (step == EngineHost::StartStep::More) {
        StartupPhase("engine-step");
        plat::PostIdleMessage(GetHwnd(), kMsgEngineStartStep, 0, 0);
    } else if (step == EngineHost::StartStep::Failed && QuitPending()) {
        // The program is ending (a stop signal) and the step's wait gave up for it: no failure
        // of the engine's, the loop ends with the stop's own code.
    } else if (step == EngineHost::StartStep::Failed) {
        // As when the engine is missing: the start ends with its error.
        startupResult_ = kStartupEngineMissing;
        ReportStartupFailure(AppOptions{});
    } else {
        // The panels and pages hidden at the start stay unmade: each is made when first
        // reached, so a start that never opens them never pays for them.
        StartupPhase("ready");
    }
    return 0;
}

namespace {

// Who takes a menu command, by range: the language items, the menu bar's own items and its
// three memory groups, the source settings' items; the panels take the rest.
struct CommandRange {
    int first, last;
    Quenta2App::CommandRoute route;
};
constexpr CommandRange kCommandRanges[] = {
    {0x8600, 0x86FF, Quenta2App::CommandRoute::Language},
    {0x8000, 0x80FF, Quenta2App::CommandRoute::MenuBar},
    {0x8800, 0x880F, Quenta2App::CommandRoute::MenuBar},
    {0x8810, 0x881F, Quenta2App::CommandRoute::MenuBar},
    {0x8820, 0x882F, Quenta2App::CommandRoute::MenuBar},
    {0x8700, 0x870F, Quenta2App::CommandRoute::SourceSettings},
};

} // namespace

Quenta2App::CommandRoute Quenta2App::RouteMenuCommand(int id) {
    for (const CommandRange& r : kCommandRanges)
        if (id >= r.first && id <= r.last)
            return r.route;
    return CommandRoute::Panels;
}

void Quenta2App::OnMenuCommand(int id) {
    const CommandRoute route = RouteMenuCommand(id);
    if (route == CommandRoute::Language) {
        if (LanguageManager* languages = LanguageManager::Instance()) {
            languages->SelectLanguage(static_cast<uint32_t>(id));
            return;
        }
    } else if (route == CommandRoute::MenuBar && OnMenuBarCommand(id)) {
        return;
    }
    // The source settings' commands and everything else: the panels in their fixed order.
    OnPanelMenuCommand(id);
}

void Quenta2App::OnSizingMessage(plat::WParam edge, plat::Rect* r) {
    OnSizing(edge, r);
    maximised_ = 0;
}

void Quenta2App::RestoreWindowSize() {
    int32_t w = 0, h = 0, bw = 0, bh = 0;
    GetViewSize(&w, &h);
    GetBorderSize(&bw, &bh);
    CloseAllPanels();
    plat::SetWindowPos(GetHwnd(), 0, 0, 0, w + bw, h + bh, plat::swp::NoMove | plat::swp::NoZOrder);
}

void Quenta2App::Exit(int forced) {
    pending_ = {};
    pending_.flag = forced;
    // Nothing left to store in the unit (or no unit): straight on to the save question.
    if (!protocol_ || protocol_->AreSettingsStored()) {
        OnAnswerFinalizeBeforeExit(kAnswerNo, 0);
        return;
    }
    ShowMessage(41, kIconWarning, 2, MessageText(41));
}

void Quenta2App::CloseApplication() {
    CloseAllPanels();
    plat::DestroyWindow(GetHwnd());
}

} // namespace app
