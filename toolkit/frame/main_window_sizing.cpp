// MainView's handling of the main window's size: the aspect and the minimum while the user
// drags a border, the stretched picture shown during the drag instead of re-laying out every
// frame at each step, maximising and snapping, and the main window's background.
//
// On X11 the window manager owns the border: the platform layer infers the start and end of
// a drag and reports each size change as a sizing step after the fact; an amended rectangle
// is applied by resizing again, and the minimum size reaches the window manager as a size
// hint through OnGetMinMaxInfo.

#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/utf16.h"
#include "base/utilities.h"
#include "platform/draw/window_target.h"
#include "platform/window/monitor.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/main_view.h"
#include "toolkit/image/image_cache.h"

namespace toolkit {

namespace {

constexpr char kSnapshotClassName[] = "resize.wnd";

plat::Point ClientSize(plat::Hwnd window) {
    plat::Rect r;
    if (!plat::GetClientRect(window, &r))
        return {};
    return plat::Point{r.Width(), r.Height()};
}

plat::Point WindowSize(plat::Hwnd window) {
    plat::Rect r;
    if (!plat::GetWindowRect(window, &r))
        return {};
    return plat::Point{r.Width(), r.Height()};
}

} // namespace

void MainView::CreateSnapshotWindow() {
    if (!mainWindow || !plat::IsWindow(mainWindow))
        return;
    plat::WindowClass cls;
    cls.name = kSnapshotClassName;
    cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
    cls.proc = &MainView::SnapshotWindowProc;
    plat::WindowClass existing;
    if (!plat::RegisterClass(cls) && !plat::GetClassInfo(kSnapshotClassName, &existing))
        return;
    snapshotWindow = plat::CreateWindowEx(0, kSnapshotClassName, "",
                                          plat::ws::Child | plat::ws::ClipSiblings | plat::ws::ClipChildren,
                                          0, 0, 0, 0, mainWindow, 0, this);
}

plat::LResult MainView::SnapshotWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                           plat::LParam lParam) {
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<const plat::CreateStruct*>(lParam);
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
    } else if (msg == plat::wm::Paint) {
        plat::PaintStruct ps;
        plat::BeginPaint(hwnd, &ps);
        if (auto* host = reinterpret_cast<MainView*>(plat::GetWindowUserData(hwnd)))
            host->PaintSnapshotWindow();
        plat::EndPaint(hwnd, &ps);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

void MainView::PaintSnapshotWindow() {
    plat::NativeWindow native = plat::GetNativeWindow(snapshotWindow);
    if (!native.display || !snapshotDC || !snapshotDC->Valid())
        return;
    plat::Point client = ClientSize(mainWindow);
    plat::WindowTarget target(static_cast<Display*>(native.display), native.window);
    target.PresentStretched(*snapshotDC,
                            plat::RectF{0, 0, static_cast<float>(client.x), static_cast<float>(client.y)});
    target.Flush();
}

void MainView::RelayoutFrames(int32_t width, int32_t height, int32_t code) {
    if (imageCache && designSize[0] > 0 && designSize[1] > 0)
        imageCache->SetScale(static_cast<float>(width) / static_cast<float>(designSize[0]),
                             static_cast<float>(height) / static_cast<float>(designSize[1]));
    // Noted first, for a frame made while the frames below are placed.
    if (code == kRescaleCode) {
        lastRescale = Layout{true, width, height, code};
        lastRelayout = Layout{};
    } else {
        lastRelayout = Layout{true, width, height, code};
    }
    for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
        frame->OnParentResize(width, height, code);
    OnMainWindowSized(width, height);
}

void MainView::CaptureSnapshot(const plat::Point* size) {
    plat::Point client = ClientSize(mainWindow);
    if (snapshotWindow)
        plat::SetWindowPos(snapshotWindow, plat::kHwndTop, 0, 0, client.x, client.y, 0);
    plat::Point s = size ? *size : client;
    snapshotDC = std::make_unique<plat::Surface>(std::max(s.x, 1), std::max(s.y, 1));
    snapshotDC->Fill(kHostBackColor);
    PaintFramesInto(*snapshotDC);
}

void MainView::ShowSnapshot(int32_t recapture) {
    snapshotPending = 0;
    if (recapture)
        CaptureSnapshot(nullptr);
    if (snapshotWindow)
        plat::ShowWindow(snapshotWindow, plat::sw::Show);
}

void MainView::CheckAspect(int32_t force) {
    plat::Point w = WindowSize(mainWindow);
    if (toolkit::CheckAspect(sizing, force, w.x, w.y))
        ShowSnapshot(1);
}

void MainView::OnEnterSizeMove() {
    if (useSizingSnapshot && mainWindow) {
        snapshotPending = 1;
        return;
    }
    for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
        frame->BeginSizeSnapshot();
}

void MainView::OnSizing(plat::WParam edge, plat::Rect* r) {
    if (!r)
        return;
    if (snapshotPending)
        ShowSnapshot(1);
    plat::Point w = WindowSize(mainWindow);
    SizingEffects fx = ApplySizing(sizing, edge, *r, w.x, w.y);
    if (fx.showSnapshot)
        ShowSnapshot(1);
    if (fx.hideSnapshot && snapshotWindow)
        plat::ShowWindow(snapshotWindow, plat::sw::Hide);
}

void MainView::OnSize(plat::WParam sizeType, int32_t clientWidth, int32_t clientHeight) {
    plat::Rect wr;
    plat::GetWindowRect(mainWindow, &wr);
    if (snapshotWindow)
        plat::SetWindowPos(snapshotWindow, plat::kHwndTop, 0, 0, clientWidth, clientHeight, 0);
    if (sizeType != plat::sizeType::Minimized && sizeType != plat::sizeType::Maximized) {
        if (maximizeRequested) {
            maximizeRequested = filledWidth = filledHeight = 0;
        } else if (filledWidth || filledHeight) {
            // A size that reached the whole work area ends as a maximised window.
            maximizeRequested = 1;
            if (plat::IsWindowVisible(mainWindow)) {
                int32_t before = maximizedSizes;
                plat::ShowWindow(mainWindow, plat::sw::ShowMaximized);
                // The window already had the maximised size, so no size message came: the
                // frames are laid out for it here.
                if (maximizedSizes == before && plat::IsZoomed(mainWindow)) {
                    plat::Point client = ClientSize(mainWindow);
                    OnSize(plat::sizeType::Maximized, client.x, client.y);
                }
            }
            return;
        }
    }
    if (sizeType == plat::sizeType::Maximized) {
        ++maximizedSizes;
        sizing.framesFollowSize = 1;
        wasMaximized = 1;
    } else if (sizeType == plat::sizeType::Restored && wasMaximized) {
        sizing.framesFollowSize = 1;
        wasMaximized = 0;
    }
    if (sizing.framesFollowSize) {
        SizeBackBuffer(clientWidth, clientHeight);
        bool captured = false;
        if (sizeType == plat::sizeType::Maximized) {
            plat::Point last{lastClientSize[0], lastClientSize[1]};
            CaptureSnapshot(last.x > 0 && last.y > 0 ? &last : nullptr);
            finishAfterSize = 1;
            captured = true;
        }
        if (sizing.keepAspect && !sizing.offAspect) {
            sizing.savedWidth = wr.Width();
            sizing.savedHeight = wr.Height();
        }
        if (!useSizingSnapshot || !snapshotDC || captured) {
            bool leavesAspect = wr.Height() > 0 && std::fabs(static_cast<double>(wr.Width()) / wr.Height() -
                                                             sizing.aspect) > kAspectTolerance;
            if (!(sizing.offAspect && !maximizeRequested && leavesAspect)) {
                SetRedrawLockAll(1);
                RelayoutFrames(clientWidth, clientHeight, static_cast<int32_t>(sizeType));
                SetRedrawLockAll(0);
            }
        }
    }
    if (finishAfterSize) {
        finishAfterSize = 0;
        OnExitSizeMove();
    }
    lastClientSize[0] = clientWidth;
    lastClientSize[1] = clientHeight;
}

void MainView::OnExitSizeMove() {
    snapshotDC.reset();
    // A drag may end at the aspect after a step that left it through one edge: a window
    // manager that reports the dragged size once more after taking our amendment makes the
    // amendment's echo look like the bottom edge moving alone. The frames follow the size
    // the drag ends with.
    const plat::Point window = WindowSize(mainWindow);
    toolkit::CheckAspect(sizing, 0, window.x, window.y);
    if (!sizing.offAspect) {
        // At the aspect the frames follow the size, even when the last step held an edge
        // pulled past the remembered size: the corner steps before it changed the size while
        // the picture stood in for the frames, and sizes given later must be followed too.
        sizing.framesFollowSize = 1;
        if (useSizingSnapshot) {
            plat::Point client = ClientSize(mainWindow);
            RelayoutFrames(client.x, client.y, 0);
        } else {
            for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
                frame->EndSizeSnapshot();
        }
        if (snapshotWindow)
            plat::ShowWindow(snapshotWindow, plat::sw::Hide);
    }
    plat::InvalidateRect(mainWindow, nullptr, false);
    plat::UpdateWindow(mainWindow);
}

void MainView::OnGetMinMaxInfo(plat::MinMaxInfo* info) {
    if (!info)
        return;
    plat::WorkSize work = plat::GetMonitorWorkSize(mainWindow);
    MaximizedPlacement(sizing.aspect, work.width, work.height, borderSize[0], *info);
    // The window manager enforces the drag's minimum only through the size hints.
    info->minTrackSize = plat::Point{kMinWindowWidth, kMinWindowHeight};
}

void MainView::OnWindowPosChanging(plat::WindowPos* p) {
    // A maximised window has the size the window manager gives it, which need not keep the
    // aspect; it is no size of the user's that reached the work area, and taken for one it
    // would maximise the window again as soon as it is restored.
    if (!p || plat::IsZoomed(mainWindow))
        return;
    plat::WorkSize work = plat::GetMonitorWorkSize(mainWindow);
    SnapToWorkArea(sizing.aspect, work.width, work.height, borderSize[0], *p, &filledWidth, &filledHeight);
}

void MainView::OnPaint(const plat::Rect& update) {
    if (sizing.framesFollowSize && useSizingSnapshot && snapshotDC && mainWindow)
        return;
    plat::NativeWindow native = plat::GetNativeWindow(mainWindow);
    if (!native.display)
        return;
    // Under a frame that covers the whole update (the program's background frame) nothing of
    // the host's background shows: it is not sent; nor before the map, whose expose sends it.
    if (!IsUnderOneFrame(update) && !plat::AwaitsMap(mainWindow)) {
        plat::WindowTarget target(static_cast<Display*>(native.display), native.window);
        target.Present(GetBackBuffer(), update);
        target.Flush();
    }
    // The frames are child windows waiting for their own paint; they paint now, with their
    // parent, instead of a turn of the message loop later. Frames on their own thread
    // paint there.
    for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
        if (!frame->RunsOwnThread() && frame->GetHwnd())
            plat::UpdateWindow(frame->GetHwnd());
}

bool MainView::IsUnderOneFrame(const plat::Rect& area) const {
    for (const InterfaceUI* frame : frames) {
        const plat::Hwnd window = frame->GetHwnd();
        if (!window || frame->RunsOwnThread() || plat::GetParent(window) != mainWindow ||
            !plat::IsWindowVisible(window))
            continue;
        plat::Rect r;
        plat::GetWindowRect(window, &r);
        plat::Point corner{r.left, r.top};
        plat::ScreenToClient(mainWindow, &corner);
        if (corner.x <= area.left && corner.y <= area.top && corner.x + r.Width() >= area.right &&
            corner.y + r.Height() >= area.bottom)
            return true;
    }
    return false;
}

std::string MainView::SaveClientPicture() {
    plat::Point client = ClientSize(mainWindow);
    if (client.x <= 0 || client.y <= 0)
        return {};
    plat::Surface picture(client.x, client.y);
    picture.Fill(kHostBackColor);
    PaintFramesInto(picture);
    std::u16string folder = options.programFolder;
    if (folder.empty()) {
        char16_t buffer[4096];
        if (!GetModuleDirectory(buffer, 4096))
            return {};
        folder = buffer;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "/%04d_%02d_%02d - %02d_%02d_%02d.bmp", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string path = Utf16ToUtf8(folder) + name;
    return picture.WriteBmp(path) ? path : std::string();
}

bool MainView::HandleMainWindowMessage(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    namespace wm = plat::wm;
    switch (msg) {
    case wm::EnterSizeMove:
        OnEnterSizeMove();
        return true;
    case wm::Sizing:
        OnSizing(wParam, reinterpret_cast<plat::Rect*>(lParam));
        return true;
    case wm::Size:
        OnSize(wParam, plat::LoWord(static_cast<uint64_t>(lParam)),
               plat::HiWord(static_cast<uint64_t>(lParam)));
        return true;
    case wm::ExitSizeMove:
        OnExitSizeMove();
        return true;
    case wm::GetMinMaxInfo:
        OnGetMinMaxInfo(reinterpret_cast<plat::MinMaxInfo*>(lParam));
        return true;
    case wm::WindowPosChanging:
        OnWindowPosChanging(reinterpret_cast<plat::WindowPos*>(lParam));
        return true;
    case wm::Paint: {
        plat::PaintStruct ps;
        plat::BeginPaint(mainWindow, &ps);
        OnPaint(ps.rcPaint);
        plat::EndPaint(mainWindow, &ps);
        return true;
    }
    case wm::NcLButtonDown:
        OnNcLButtonDown();
        return true;
    default:
        return false;
    }
}

} // namespace toolkit
