// Routing of the host view's events to the panels, and the queue that brings events raised
// on a frame's own thread to the GUI thread.

#include "app/event_routing.h"

#include "app/quenta2_app.h"
#include "platform/thread/event.h"
#include "platform/window/window.h"
#include "toolkit/description/gui_element.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/objects_wnd.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace app {

namespace {

constexpr char kQueueWindowClass[] = "QuentaHD.ViewEvents";
constexpr uint32_t kMsgRunQueued = plat::wm::App + 0x70;

// Whether the window and every window it lies in take input.
bool TakesInput(plat::Hwnd hwnd) {
    for (; hwnd; hwnd = plat::GetParent(hwnd))
        if (!plat::IsWindowEnabled(hwnd))
            return false;
    return true;
}

void RegisterQueueWindowClass(plat::WndProc proc) {
    plat::WindowClass existing;
    if (plat::GetClassInfo(kQueueWindowClass, &existing))
        return;
    plat::WindowClass cls;
    cls.name = kQueueWindowClass;
    cls.proc = proc;
    plat::RegisterClass(cls);
}

// The data a wheel event points at lives on the raiser's stack, so a queued wheel event
// carries a copy of what the two raising view kinds pass: a point index, the box's text.
struct WheelData {
    int32_t index = 0;
    std::u16string text;
    const void* pointer = nullptr;
};

std::shared_ptr<WheelData> CopyWheelData(const toolkit::ObjectsWnd* view, const void* data) {
    auto copy = std::make_shared<WheelData>();
    if (!data)
        return copy;
    if (view->GetType() == toolkit::kElementCtrlPoints) {
        copy->index = *static_cast<const int32_t*>(data);
        copy->pointer = &copy->index;
    } else if (view->GetType() == toolkit::kElementEditbox) {
        copy->text = static_cast<const char16_t*>(data);
        copy->pointer = copy->text.c_str();
    }
    return copy;
}

} // namespace

// ---- the queue ----

ViewEventQueue::ViewEventQueue(toolkit::MainView* host) : host_(host), guiThread_(plat::CurrentThreadId()) {
    RegisterQueueWindowClass(&ViewEventQueue::WindowProc);
    window_ = plat::CreateWindowEx(0, kQueueWindowClass, "", 0, 0, 0, 0, 0, plat::kHwndMessage, 0, nullptr);
    if (window_)
        plat::SetWindowUserData(window_, reinterpret_cast<intptr_t>(this));
}

ViewEventQueue::~ViewEventQueue() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
    }
    if (host_)
        for (toolkit::InterfaceUI* frame : host_->GetMadeFrames())
            if (frame->RunsOwnThread())
                frame->EndWindow();
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.clear();
    }
    if (window_) {
        plat::SetWindowUserData(window_, 0);
        plat::DestroyWindow(window_);
    }
}

bool ViewEventQueue::OnGuiThread() const {
    return plat::CurrentThreadId() == guiThread_;
}

void ViewEventQueue::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(lock_);
    if (closing_ || !window_)
        return;
    queue_.push_back(std::move(work));
    if (!wakePosted_)
        wakePosted_ = plat::PostMessage(window_, kMsgRunQueued, 0, 0);
}

void ViewEventQueue::RunQueued() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> guard(lock_);
        batch.swap(queue_);
        wakePosted_ = false;
    }
    // Without the lock: a panel may run a modal loop that comes back here.
    for (auto& work : batch)
        work();
}

size_t ViewEventQueue::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

plat::LResult ViewEventQueue::WindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                         plat::LParam lParam) {
    if (msg == kMsgRunQueued) {
        if (auto* queue = reinterpret_cast<ViewEventQueue*>(plat::GetWindowUserData(hwnd)))
            queue->RunQueued();
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- routing ----

// The panels are made after the model and deleted before it: once the application is
// closing, or without a model, the host's panel list may hold panels that are gone.
// A view no made panel claims may lie in the frame of one still waiting: that one is made
// first. Only that one: most views (the main frame, the menu bar) belong to no panel, and
// making every waiting panel on the first hover would stall the program for a long moment.
toolkit::InterfaceCtrl* Quenta2App::PanelOf(toolkit::ObjectsWnd* raiser) {
    if (!raiser || !model_ || closing_)
        return nullptr;
    toolkit::InterfaceCtrl* panel = FindPanelById(raiser->GetId());
    if (!panel && MakeWaitingPanelsOf(raiser))
        panel = FindPanelById(raiser->GetId());
    return panel;
}

std::vector<toolkit::InterfaceCtrl*> Quenta2App::PanelsOf(toolkit::ObjectsWnd* raiser) {
    std::vector<toolkit::InterfaceCtrl*> panels;
    if (!raiser || !model_ || closing_)
        return panels;
    if (!CollectPanelsById(raiser->GetId(), &panels) && MakeWaitingPanelsOf(raiser))
        CollectPanelsById(raiser->GetId(), &panels);
    return panels;
}

size_t Quenta2App::QueuedViewEvents() const {
    return viewEvents_.Pending();
}

void Quenta2App::RunAfterThisEvent(std::function<void()> work) {
    viewEvents_.Post(std::move(work));
}

int32_t Quenta2App::OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t detail) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([this, view, zero, detail] { OnClick(view, zero, detail); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnClick(view, zero, detail);
    NotifyOtherPanels(panel->GetId());
    return 1;
}

int32_t Quenta2App::OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                             int32_t keys) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnButton(view, pressed, inside, x, y, keys); });
        return 0;
    }
    const std::vector<toolkit::InterfaceCtrl*> panels = PanelsOf(view);
    for (toolkit::InterfaceCtrl* panel : panels) {
        panel->OnButton(view, pressed, inside, x, y, keys);
        NotifyOtherPanels(panel->GetId());
    }
    return panels.empty() ? 0 : 1;
}

int32_t Quenta2App::OnValueChanged(toolkit::ObjectsWnd* view, double value) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([this, view, value] { OnValueChanged(view, value); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnValue(view, value);
    return 1;
}

int32_t Quenta2App::OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnPointMoved(view, index, x, y, keys); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnPointMoved(view, index, x, y, keys);
    return 1;
}

int32_t Quenta2App::OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t selected) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnPointSelected(view, index, selected); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnPointSelected(view, index, selected);
    return 1;
}

int32_t Quenta2App::OnPointButton(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnPointButton(view, index, pressed); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnPointClicked(view, index, pressed);
    return 1;
}

int32_t Quenta2App::OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t detail) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnDoubleClick(view, x, y, detail); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnDoubleClick(view, x, y, detail);
    return 1;
}

int32_t Quenta2App::OnMouseMove(toolkit::ObjectsWnd* frame, int32_t x, int32_t y, int32_t keys) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnMouseMove(frame, x, y, keys); });
        return 0;
    }
    // A move queued before a modal panel disabled the frame's window (the one a closing menu
    // leaves under the pointer) is no one's input now: passed on, it closed the credits the
    // menu had just opened.
    if (frame && !TakesInput(frame->GetHwnd()))
        return 0;
    for (toolkit::InterfaceCtrl* panel : PanelsOf(frame)) {
        panel->OnMouseMove(frame, x, y, keys, 0);
        NotifyOtherPanels(panel->GetId());
    }
    return 0;
}

int32_t Quenta2App::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, plat::WParam wParam,
                            const void* data, int32_t zero) {
    if (!viewEvents_.OnGuiThread()) {
        if (view) {
            std::shared_ptr<WheelData> copy = CopyWheelData(view, data);
            viewEvents_.Post([=, this] { OnWheel(view, x, y, wParam, copy->pointer, zero); });
        }
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnWheel(view, x, y, static_cast<int32_t>(wParam), data, zero);
    return 1;
}

int32_t Quenta2App::OnActivate(toolkit::ObjectsWnd* frame, plat::WParam wParam, plat::LParam lParam) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnActivate(frame, wParam, lParam); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(frame);
    if (!panel)
        return 0;
    panel->OnActivate(frame, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    return 1;
}

int32_t Quenta2App::OnTextEntered(toolkit::ObjectsWnd* view, const char16_t* text) {
    if (!viewEvents_.OnGuiThread()) {
        if (!text) {
            viewEvents_.Post([this, view] { OnTextEntered(view, nullptr); });
        } else {
            auto copy = std::make_shared<std::u16string>(text);
            viewEvents_.Post([this, view, copy] { OnTextEntered(view, copy->c_str()); });
        }
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(view);
    if (!panel)
        return 0;
    panel->OnTextEntered(view, text);
    return 1;
}

int32_t Quenta2App::OnHover(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* viewUnder, int32_t x, int32_t y,
                            int32_t keys) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnHover(frame, viewUnder, x, y, keys); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(frame);
    if (!panel)
        return 0;
    panel->OnHover(viewUnder, x, y, keys);
    return 1;
}

int32_t Quenta2App::OnKey(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focusView, plat::WParam key,
                          plat::LParam data, int32_t down) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnKey(frame, focusView, key, data, down); });
        return 0;
    }
    // Escape belongs to help mode while it is on: its key-down ends the mode, and the panel
    // sees neither half of it.
    if (helpMode_ && key == plat::vk::Escape) {
        if (down)
            SetHelpMode(0);
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(frame);
    if (!panel)
        return 0;
    if (down)
        panel->OnKeyDown(frame, focusView, static_cast<int32_t>(key), static_cast<int32_t>(data));
    else
        panel->OnKeyUp(frame, focusView, static_cast<int32_t>(key), static_cast<int32_t>(data));
    return 0;
}

int32_t Quenta2App::OnClose(toolkit::ObjectsWnd* frame, int32_t zero, int32_t one) {
    if (!viewEvents_.OnGuiThread()) {
        viewEvents_.Post([=, this] { OnClose(frame, zero, one); });
        return 0;
    }
    toolkit::InterfaceCtrl* panel = PanelOf(frame);
    if (!panel)
        return 0;
    panel->OnClose(frame, zero, one);
    return 1;
}

} // namespace app
