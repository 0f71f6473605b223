/*
 * Runs one frame: a native window whose child views are drawn into an off-screen buffer, which is
 * then sent to the screen, and which get their input and commands through the frame. The frame
 * lives on its creator's thread or on a thread of its own; in the second case, commands and tasks
 * reach it as thread messages that carry heap objects. Window messages enter at WindowProc, and
 * HandleMessage shares them out to the handlers. Redraw and InvalidateArea draw into the buffer
 * under bufferLock, then Refresh makes OnPaint present it. A modal frame gets its views first and
 * its window later, for as long as ShowModal runs.
 */
#include "toolkit/frame/interface_ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/utf16.h"
#include "platform/window/window.h"
#include "toolkit/frame/modal_templates.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"
#include "toolkit/image/image_cache.h"

namespace toolkit {

namespace {

// Guards classUsers together with the register and unregister calls, so that one frame dropping
// the class cannot cross another that is just registering it.
std::mutex classLock;
// Successful RegisterFrameClass calls not yet undone; the window class is dropped when this falls
// to 0.
int classUsers = 0;

// Says which element types the constructor turns into views. The four named types are refused even
// where their values fall inside the range tested below.
bool IsFrameChildType(int32_t type) {
    switch (type) {
    case kElementInterface:
    case kElementSwButton:
    case kElementMotionSlider:
    case kElementConnection:
        return false;
    default:
        return type >= kElementMultiState && type <= kElementScrollBar;
    }
}

using plat::GetXLParam;
using plat::GetYLParam;

} // namespace

// Makes the shared window class available and counts one user. Each call that returns true needs
// one UnregisterFrameClass, which the destructor makes when classCounted is set.
bool InterfaceUI::RegisterFrameClass() {
    std::lock_guard<std::mutex> lock(classLock);
    plat::WindowClass cls;
    cls.name = kFrameClassName;
    // DblClks asks for the double-click messages that OnLButtonDblClk handles.
    cls.style = plat::cs::DblClks | plat::cs::HRedraw | plat::cs::VRedraw;
    cls.proc = &InterfaceUI::WindowProc;
    cls.cursor = plat::LoadCursor(plat::idc::Arrow);
    // Registering fails when an earlier frame has already made the class, so finding it by name
    // counts as success too.
    if (!plat::RegisterClass(cls)) {
        plat::WindowClass existing;
        if (!plat::GetClassInfo(kFrameClassName, &existing))
            return false;
    }
    ++classUsers;
    return true;
}

void InterfaceUI::UnregisterFrameClass() {
    std::lock_guard<std::mutex> lock(classLock);
    if (--classUsers == 0)
        plat::UnregisterClass(kFrameClassName);
}

// Turns down an unfit element before construction, because the constructor has no way to report a
// failure. A non-null result does not prove that a window exists: its creation may have failed or
// may still be going on in the frame's thread.
ObjectsWnd* CreateInterfaceUI(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element) {
    if (!host || element.type != kElementInterface || !element.Props<InterfaceProps>())
        return nullptr;
    return new InterfaceUI(imageCache, host, parent, element);
}

// Copies the element's settings, makes the child views and then creates the window. The views must
// come before the window, since OnCreateWindow calls OnCreate on the list filled here.
InterfaceUI::InterfaceUI(ImageCache* imageCache_, MainView* host_, ObjectsWnd* parent_,
                         const GuiElement& element)
    : ObjectsWnd(host_, element.id, parent_, kElementInterface, 0), imageCache(imageCache_) {
    if (const InterfaceProps* p = element.Props<InterfaceProps>()) {
        rect = element.rect;
        visible = element.visible;
        enabled = element.enabled;
        backColor = ElementBackColor(element);
        imageName = element.fileName;
        clickEnable = p->clickEnable;
        topMost = p->topMost;
        dblClickEnable = p->dblClickEnable;
        ownThread = p->ownThread;
        modal = p->modal;
        mouseHoverEnable = p->mouseHoverEnable;
        trackMouseEvent = p->trackMouseEvent;
        mouseWheelEnable = p->mouseWheelEnable;
        resizeEnable = p->resizeEnable;
        style = p->style;
        exStyle = p->exStyle;
        isPopup = (style & plat::ws::Popup) ? 1 : 0;
    }
    // There is no break, so with several text children named "Title" the last one gives the window
    // its title.
    for (const GuiElement& child : element.children)
        if (const auto* line = child.Props<TextLineProps>(); line && child.name == u"Title")
            title = line->initText;
    if (host) {
        for (const GuiElement& child : element.children) {
            if (!IsFrameChildType(child.type))
                continue;
            // A created object that is not a BaseObject is left out of children, and so gets no
            // painting, input or commands from this frame.
            if (auto* view = dynamic_cast<BaseObject*>(host->CreateView(this, child)))
                children.push_back(view);
        }
    }
    // Started last, because FrameThreadMain reads the settings and the children filled in above.
    if (ownThread) {
        thread = std::thread([this] { FrameThreadMain(); });
        // The constructor goes on after 2 s even when the window is not there yet.
        createdEvent.Wait(2000);
    } else {
        CreateFrameWindow();
    }
}

// The window goes before the class count drops, as a window class cannot be unregistered while one
// of its windows still exists.
InterfaceUI::~InterfaceUI() {
    EndWindow();
    focusView = nullptr;
    if (classCounted)
        UnregisterFrameClass();
}

// Closes the window on the thread that owns it, since another thread cannot destroy it. A frame
// with its own thread is told to end and then joined; otherwise the window is destroyed here,
// provided the caller is on the right thread. Calling it again does nothing more, as the thread is
// no longer joinable and hwnd is 0.
void InterfaceUI::EndWindow() {
    if (thread.joinable()) {
        // Until the event is set, threadId may not be filled in and the thread may have no queue
        // to post to.
        createdEvent.Wait();
        plat::PostThreadMessage(threadId.load(), kMsgFrameEnd, 0, 0);
        thread.join();
    } else if (hwnd && plat::IsWindow(hwnd) && plat::GetWindowThreadId(hwnd) == plat::CurrentThreadId()) {
        {
            std::lock_guard<std::recursive_mutex> lock(bufferLock);
            // The presenter draws to this window, so it is released while the window still exists.
            target.reset();
        }
        plat::DestroyWindow(hwnd);
    }
    hwnd = 0;
}

// Body of a frame's own thread: creates the window, reports that it is ready, then handles
// messages until kMsgFrameEnd arrives. Messages with no window are the ones posted to the thread
// itself and are handled here; the rest go on to WindowProc.
void InterfaceUI::FrameThreadMain() {
    plat::Msg m;
    plat::PeekMessage(&m, 0, 0, 0, plat::pm::NoRemove); // makes this thread's queue
    threadId = plat::CurrentThreadId();
    CreateFrameWindow();
    // Set even when no window could be made, or callers waiting on it would hang. It has to stay
    // set after a wait, because the constructor, EndWindow, PostCommand and RunOnFrameThread may
    // each wait on it.
    createdEvent.Set();
    // The test is for more than 0, because GetMessage gives 0 on a quit message and -1 on an
    // error, and both must end the loop.
    while (plat::GetMessage(&m) > 0) {
        if (m.hwnd == 0 && m.message == kMsgFrameEnd)
            break;
        if (m.hwnd == 0 && m.message == kMsgGuiCommand) {
            // HandlePosted also frees the command, so the pointer is dead after this call.
            HandlePosted(reinterpret_cast<GuiCommand*>(m.lParam));
            continue;
        }
        if (m.hwnd == 0 && m.message == kMsgFrameTask) {
            auto* fn = reinterpret_cast<std::function<void()>*>(m.lParam);
            (*fn)();
            delete fn;
            continue;
        }
        plat::TranslateMessage(&m);
        plat::DispatchMessage(&m);
    }
    if (hwnd && plat::IsWindow(hwnd)) {
        {
            std::lock_guard<std::recursive_mutex> lock(bufferLock);
            target.reset();
        }
        plat::DestroyWindow(hwnd);
    }
    // Whatever was posted after the end would never run.
    while (plat::PeekMessage(&m, 0, 0, 0, plat::pm::Remove))
        DropPosted(m);
}

// Frees the payload of a message that will not be handled. Just the two thread messages below
// carry a heap object; a message for a window is left alone.
void InterfaceUI::DropPosted(const plat::Msg& m) {
    if (m.hwnd != 0)
        return;
    if (m.message == kMsgGuiCommand)
        FreePostedGuiCommand(reinterpret_cast<GuiCommand*>(m.lParam));
    else if (m.message == kMsgFrameTask)
        delete reinterpret_cast<std::function<void()>*>(m.lParam);
}

// Runs fn at once when the frame has no thread of its own or the caller is already on it.
// Otherwise it posts fn and returns before fn has run, so fn must not hold references to the
// caller's locals. If the post fails, fn is dropped without notice.
void InterfaceUI::RunOnFrameThread(std::function<void()> fn) {
    if (!thread.joinable()) {
        fn();
        return;
    }
    createdEvent.Wait();
    if (plat::CurrentThreadId() == threadId.load()) {
        fn();
        return;
    }
    // A successful post hands this object to the frame thread, which deletes it after running it
    // or in DropPosted.
    auto* heap = new std::function<void()>(std::move(fn));
    if (!plat::PostThreadMessage(threadId.load(), kMsgFrameTask, 0, reinterpret_cast<plat::LParam>(heap)))
        delete heap;
}

// Takes over heapCommand whatever the outcome, so the caller must not touch it afterwards. False
// means it was freed without being run, which is also the answer for a frame without its own
// thread. True means it was queued, not that it has been carried out.
bool InterfaceUI::PostCommand(GuiCommand* heapCommand) {
    if (!thread.joinable()) {
        FreePostedGuiCommand(heapCommand);
        return false;
    }
    createdEvent.Wait();
    if (!plat::PostThreadMessage(threadId.load(), kMsgGuiCommand, 0,
                                 reinterpret_cast<plat::LParam>(heapCommand))) {
        FreePostedGuiCommand(heapCommand);
        return false;
    }
    return true;
}

// Carries out a posted command and frees it. The type picks the receiver: kElementInterface means
// the frame itself, anything else the children whose id matches. The loop does not stop at a
// match, so two children with the same id both get the command.
void InterfaceUI::HandlePosted(GuiCommand* cmd) {
    if (!cmd)
        return;
    if (cmd->type == kElementInterface) {
        Command(cmd);
    } else {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->GetId() == cmd->elementId)
                (*it)->Command(cmd);
    }
    FreePostedGuiCommand(cmd);
}

void InterfaceUI::CreateFrameWindow() {
    if (!RegisterFrameClass())
        return;
    // Set as soon as the registration is counted, so that the destructor undoes it even if
    // creating the window fails below.
    classCounted = true;
    uint32_t ws = style | (enabled ? 0 : plat::ws::Disabled) | (visible ? plat::ws::Visible : 0);
    // Popups keep screen coordinates, and a frame on its own thread has no parent.
    plat::Hwnd parentWindow = (ownThread || isPopup || !parent) ? 0 : parent->GetHwnd();
    // A modal frame has its views made now, but no window until ShowModal.
    if (modal) {
        PrepareModal();
        return;
    }
    // A window of its own is named for the window manager, which may frame it (twm frames
    // every window and shows one without a name as "Untitled").
    plat::Hwnd w = plat::CreateWindowEx(exStyle, kFrameClassName, parentWindow ? "" : Utf16ToUtf8(title), ws,
                                        0, 0, 1020, 600, parentWindow, 0, this);
    // WindowProc handled wm::Create inside the call above, so hwnd is set and OnCreateWindow has
    // already replaced the 1020 x 600 start size with the frame's own.
    if (w)
        plat::UpdateWindow(w);
}

// Ties the native window to its frame object. The frame pointer arrives with wm::Create as the
// creation parameter and is stored as the window's user data, where later messages find it.
plat::LResult InterfaceUI::WindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                      plat::LParam lParam) {
    auto* frame = reinterpret_cast<InterfaceUI*>(plat::GetWindowUserData(hwnd));
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<const plat::CreateStruct*>(lParam);
        frame = static_cast<InterfaceUI*>(cs->createParams);
        // Answering wm::Create with -1 refuses the window.
        if (!frame)
            return -1;
        frame->hwnd = hwnd;
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(frame));
        // ShowModal sets modalCreating while it makes its window. The views were then already
        // created by PrepareModal, and OnInitDialog does the remaining setup.
        if (!frame->modalCreating)
            frame->OnCreateWindow(hwnd);
        return 0;
    }
    // Some messages arrive before wm::Create, when no frame is attached yet.
    if (!frame)
        return plat::DefWindowProc(hwnd, msg, wParam, lParam);
    return frame->HandleMessage(hwnd, msg, wParam, lParam);
}

// Finishes a non-modal window during its creation: sets size and place, makes the buffer, creates
// the views and paints. A background picture overrides the element's size, so a 300 x 200 element
// with a 640 x 480 picture gives a 640 x 480 window.
void InterfaceUI::OnCreateWindow(plat::Hwnd window) {
    hwnd = window;
    int32_t width = static_cast<int32_t>(rect.width), height = static_cast<int32_t>(rect.height);
    hasBackgroundImage = 0;
    if (!imageName.empty() && imageCache) {
        if (ImageEntry* entry = imageCache->GetOrLoad(imageName, 1)) {
            entry->GetSize(&width, &height);
            hasBackgroundImage = 1;
            backgroundImage = entry;
        }
    }
    plat::SetWindowPos(hwnd, 0, static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y), width, height,
                       plat::swp::NoZOrder | plat::swp::NoActivate);
    plat::Rect wr;
    plat::GetWindowRect(hwnd, &wr);
    // Reads back what the window really got, which may differ from what was asked for; the
    // position is now in screen coordinates.
    rect = plat::RectF{static_cast<float>(wr.left), static_cast<float>(wr.top),
                       static_cast<float>(wr.Width()), static_cast<float>(wr.Height())};
    creationRect = rect;
    ComputeRelativeRect(rect);
    plat::Rect client;
    plat::GetClientRect(hwnd, &client);
    // The buffer takes the client size, without any border, while rect holds the outer window
    // size.
    MakeBackBuffer(client.Width(), client.Height());
    if (topMost)
        plat::SetWindowPos(hwnd, plat::kHwndTopMost, 0, 0, 0, 0, plat::swp::NoMove | plat::swp::NoSize);
    // Views without a picture fill their place as they are made; the whole frame is painted
    // below, or on its first show when hidden, so those fills would only be painted over.
    plat::Canvas* painting = graphics;
    graphics = nullptr;
    for (BaseObject* child : children)
        child->OnCreate();
    graphics = painting;
    Redraw(1, 1);
}

// Replaces the back buffer and all that hangs on it, at creation and after each size change. The
// old picture is lost, so the caller must paint again.
void InterfaceUI::MakeBackBuffer(int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> lock(bufferLock);
    // A window can shrink to nothing, so each side is kept at 1 or more; PaintBackground also
    // divides by these sizes.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The canvas draws on the old buffer, so it has to go before that buffer is replaced.
    canvas.reset();
    // A shown frame's buffer is painted whole soon; a hidden one's pages wait for its first paint,
    // as do those of a frame made under another that hides it.
    const bool ahead = visible && (!host || host->IsFramePreparedAhead());
    backBuffer = std::make_unique<plat::Surface>(ahead ? plat::Surface::FaultedAhead(width, height)
                                                       : plat::Surface(width, height));
    if (!hasBackgroundImage)
        backBuffer->Fill(backColor);
    canvas = std::make_unique<plat::Canvas>(*backBuffer);
    canvas->SetAntiAlias(true);
    // Both are plain pointers into objects owned by this frame, and both change on each call. A
    // copy kept across a resize would dangle.
    memDC = backBuffer.get();
    graphics = canvas.get();
    plat::NativeWindow native = plat::GetNativeWindow(hwnd);
    // With a display, OnPaint presents the buffer through target. Without one, it copies the
    // buffer into the surface shown instead.
    if (native.display) {
        // The presenter is made by the first paint (it asks the server for the window):
        // most frames are hidden at the start.
        if (target)
            target->Resize(width, height);
        shown.reset();
    } else {
        shown = std::make_unique<plat::Surface>(width, height);
    }
}

// ---- painting ----

plat::Rect InterfaceUI::RefreshRect(const plat::RectF& area) {
    return plat::EnclosingRect(area);
}

// Sends the buffer to the screen before returning: the rectangle, or the whole window for null, is
// marked invalid and UpdateWindow then has it painted at once through OnPaint. It does not draw
// the views again, unless a whole picture is still due.
void InterfaceUI::Refresh(const plat::Rect* windowRect) {
    if (!hwnd)
        return;
    plat::InvalidateRect(hwnd, windowRect, false);
    plat::UpdateWindow(hwnd);
}

// Paints the background of one area, or of the whole buffer for null. The caller must hold
// bufferLock and have checked that backBuffer exists.
void InterfaceUI::PaintBackground(const plat::RectF* area) {
    float cw = static_cast<float>(backBuffer->Width()), ch = static_cast<float>(backBuffer->Height());
    plat::RectF client{0, 0, cw, ch};
    plat::RectF dest = area ? *area : client;
    if (hasBackgroundImage && backgroundImage) {
        int32_t iw = 0, ih = 0;
        backgroundImage->GetSize(&iw, &ih);
        plat::RectF source{0, 0, static_cast<float>(iw), static_cast<float>(ih)};
        // A metafile is measured in buffer pixels instead of its own size, so the scales below
        // come out as 1 and the source equals the area.
        if (backgroundImage->Kind() == ImageKind::Emf)
            source = client;
        if (area) {
            // Finds the part of the picture that belongs under the area. With a 200 x 100 picture
            // on a 400 x 200 buffer both scales are 0.5, so the area {100, 40, 80, 20} takes the
            // source {50, 20, 40, 10}.
            float sx = source.width / cw, sy = source.height / ch;
            source = plat::RectF{area->x * sx, area->y * sy, area->width * sx, area->height * sy};
        }
        backgroundImage->Draw(resizeEnable != 0, *canvas, 0, &source, &dest);
    } else {
        // The window is opaque: the colour replaces what was there.
        plat::Rect r = plat::EnclosingRect(dest);
        backBuffer->Fill(backColor, &r);
    }
}

bool InterfaceUI::PaintsHeld() const {
    // While a whole picture is still owed, partial painting is wasted work, since the whole paint
    // will cover it.
    if (pictureDue)
        return true;
    if (!host)
        return false;
    if (host->IsFramePaintDeferred())
        return true;
    // Popups, frames on threads of their own and modal boxes are windows of their own, which
    // show while the main window is still hidden.
    return host->ArePaintsHeld() && parent && !isPopup && !ownThread && !modal;
}

// Decides whether drawing into the buffer is worthwhile now. A hidden window needs no picture, but
// one that is just being shown does, and so does a frame that has no window yet.
bool InterfaceUI::PictureWanted() const {
    if (PaintsHeld())
        return false;
    return showing || !hwnd || (plat::GetWindowStyle(hwnd) & plat::ws::Visible) != 0;
}

// Draws the whole background into the buffer and, with withChildren, all views over it. With
// invalidate, the result is also sent to the screen unless redrawLock holds it back.
void InterfaceUI::Redraw(int32_t invalidate, int32_t withChildren) {
    // A whole paint is the picture a deferred frame waits for.
    if (withChildren)
        pictureDue = false;
    // Tested after pictureDue is cleared; otherwise a due picture would block the very paint that
    // supplies it.
    if (!PictureWanted())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(bufferLock);
        if (!backBuffer)
            return;
        PaintBackground(nullptr);
        if (withChildren) {
            // The frame is presented whole once its views are drawn: a view's own present (a
            // chart's) would be a part of it sent before the rest is drawn.
            const int32_t locked = redrawLock;
            redrawLock = 1;
            // HitTest takes the first match from the front of the list, so painting runs from the
            // back: the view that gets the click is also the one drawn on top.
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                (*it)->Refresh();
                if (outlineOverlay && (*it)->IsVisible())
                    canvas->DrawRectangle(plat::Pen(0xFFFFFFFF, 1.0f, plat::DashStyle::Dash),
                                          (*it)->GetRect());
            }
            // The former value is put back, not 0, so that a lock set from outside outlasts this
            // paint and still stops the Refresh below.
            redrawLock = locked;
        }
    }
    if (invalidate && !redrawLock)
        Refresh(nullptr);
}

// Repaints one area, or everything for null: first the background, then the views that meet it,
// back to front. With update at 0 just the buffer changes and nothing is sent to the screen.
void InterfaceUI::InvalidateArea(const plat::RectF* area, int32_t update) {
    // A frame that still owes its first picture has nothing valid around the area, so it is
    // painted whole once the host no longer holds paints.
    if (visible && pictureDue && !(host && host->ArePaintsHeld())) {
        Redraw(update, 1);
        return;
    }
    if (!visible || PaintsHeld())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(bufferLock);
        if (!backBuffer)
            return;
        PaintBackground(area);
        plat::RectF client{0, 0, static_cast<float>(backBuffer->Width()),
                           static_cast<float>(backBuffer->Height())};
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            plat::RectF r = (*it)->GetRect();
            plat::RectF clip;
            if (!area) {
                if (plat::Intersect(r, client, &clip))
                    (*it)->Paint(&clip);
            } else if (plat::RectF part; plat::Intersect(*area, r, &part)) {
                // A view is clipped to the area and then to the buffer. For the area {0, 0, 100,
                // 100} and a view at {80, 80, 50, 50} the shared part is {80, 80, 20, 20}; a 90 x
                // 90 buffer cuts it to {80, 80, 10, 10}.
                if (plat::Intersect(part, client, &clip))
                    (*it)->Paint(&clip);
            } else if (*area == r) {
                (*it)->Paint(&r); // a view of zero width or height
            }
        }
    }
    if (update && !redrawLock) {
        if (area) {
            plat::Rect r = RefreshRect(*area);
            Refresh(&r);
        } else {
            Refresh(nullptr);
        }
    }
}

// While the flag is set, drawing goes on in the buffer but is not sent to the screen; clearing it
// shows the collected result in one step. Locks are not counted, so a single 0 ends the lock
// however many times it was set.
void InterfaceUI::SetRedrawLock(int32_t flag) {
    redrawLock = flag;
    if (!flag)
        Refresh(nullptr);
}

// Copies the invalid part of the buffer to the window, or to shown when there is no display.
void InterfaceUI::OnPaint() {
    plat::PaintStruct ps;
    plat::BeginPaint(hwnd, &ps);
    if (pictureDue) {
        // Nothing of a covered frame shows; once exposed it is painted whole first.
        if (host && host->IsFrameCovered(this)) {
            // EndPaint must match BeginPaint on this early way out as well.
            plat::EndPaint(hwnd, &ps);
            return;
        }
        // Invalidate is 0 because this already is the paint; a Refresh from here would call
        // OnPaint again from within itself.
        Redraw(0, 1);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(bufferLock);
        if (backBuffer && !target && !shown) {
            plat::NativeWindow native = plat::GetNativeWindow(hwnd);
            if (native.display) {
                // At the buffer's size, not the one the server has: a window manager may not
                // have given the size asked for yet, which would clip every later paint to the
                // old one.
                target =
                    std::make_unique<plat::WindowTarget>(static_cast<Display*>(native.display), native.window,
                                                         backBuffer->Width(), backBuffer->Height());
            }
        }
        if (backBuffer) {
            if (target) {
                // Sent before the window is mapped, the picture would be lost: the expose
                // after the map presents it.
                if (!plat::AwaitsMap(hwnd)) {
                    target->Present(*backBuffer, ps.rcPaint);
                    target->Flush();
                }
            } else if (shown) {
                plat::Rect r = ps.rcPaint;
                shown->CopyFrom(*backBuffer, r.left, r.top, r.Width(), r.Height(), r.left, r.top);
            }
        }
    }
    plat::EndPaint(hwnd, &ps);
}

// Gives the frame a buffer of the new size, lets the views move to suit it and paints the result.
void InterfaceUI::OnSize(int32_t width, int32_t height) {
    // The SetWindowPos in OnCreateWindow can bring a size message before there is a buffer. It is
    // skipped, as OnCreateWindow makes the buffer itself right after.
    if (!backBuffer || relWidth == -1 || relHeight == -1)
        return;
    MakeBackBuffer(width, height);
    for (BaseObject* child : children)
        child->OnParentResize(width, height, 0);
    if (!visible)
        return;
    std::unique_lock<std::recursive_mutex> lock(bufferLock);
    // While a snapshot is held, its picture is stretched to the new size instead of drawing every
    // view again for each step of the resize.
    if (snapshot) {
        backBuffer->StretchFrom(
            *snapshot,
            plat::RectF{0, 0, static_cast<float>(snapshot->Width()), static_cast<float>(snapshot->Height())},
            plat::RectF{0, 0, static_cast<float>(backBuffer->Width()),
                        static_cast<float>(backBuffer->Height())},
            plat::Interpolation::Bicubic);
        lock.unlock();
        Refresh(nullptr);
    } else {
        lock.unlock();
        Redraw(1, 1);
    }
}

// Keeps a copy of the current picture for OnSize to stretch until EndSizeSnapshot. Each step
// stretches this same copy, so the blur does not build up from one step to the next.
void InterfaceUI::BeginSizeSnapshot() {
    std::lock_guard<std::recursive_mutex> lock(bufferLock);
    if (!hwnd || !backBuffer || !visible)
        return;
    snapshot = std::make_unique<plat::Surface>(backBuffer->Clone());
}

void InterfaceUI::EndSizeSnapshot() {
    if (!hwnd)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(bufferLock);
        snapshot.reset();
    }
    // The buffer may still hold a stretched picture, so the views are drawn afresh at the final
    // size.
    Redraw(1, 1);
}

// Adds this frame to a picture of its parent, provided its window is visible. The buffer supplies
// the frame, then each view may add to it through PaintSnapshot.
void InterfaceUI::DrawTo(plat::Surface& dest) {
    std::lock_guard<std::recursive_mutex> lock(bufferLock);
    if (!hwnd || !backBuffer || !plat::IsWindowVisible(hwnd))
        return;
    plat::Rect wr;
    plat::GetWindowRect(hwnd, &wr);
    plat::Point topLeft{wr.left, wr.top};
    plat::Hwnd parentWindow = parent ? parent->GetHwnd() : 0;
    // Turns the screen position into the parent's client coordinates: a frame at (150, 90) in a
    // parent whose client area starts at (100, 50) lands at (50, 40).
    if (parentWindow)
        plat::ScreenToClient(parentWindow, &topLeft);
    // Window and buffer can differ in size, for instance by a border, so the copy keeps to the
    // smaller of the two.
    dest.CopyFrom(*backBuffer, 0, 0, std::min(wr.Width(), backBuffer->Width()),
                  std::min(wr.Height(), backBuffer->Height()), topLeft.x, topLeft.y);
    for (BaseObject* child : children)
        child->PaintSnapshot(dest);
}

void InterfaceUI::ToggleOutlineOverlay() {
    // The flag is changed and the frame repainted on the frame's own thread; the call may return
    // before either has happened.
    RunOnFrameThread([this] {
        outlineOverlay = outlineOverlay ? 0 : 1;
        Redraw(1, 1);
    });
}

// ---- placement ----

void InterfaceUI::OnParentResize(int32_t width, int32_t height, int32_t code) {
    // A call from another thread is sent on with its arguments copied. When it runs there the
    // thread ids match, so it falls through instead of being posted again.
    if (thread.joinable() && plat::CurrentThreadId() != threadId.load()) {
        RunOnFrameThread([this, width, height, code] { OnParentResize(width, height, code); });
        return;
    }
    // A frame with resizing turned off still follows a change sent with kRescaleCode.
    if (!resizeEnable && code != kRescaleCode)
        return;
    if (code == kRescaleCode)
        rescaling = 1;
    float w = static_cast<float>(width), h = static_cast<float>(height);
    // A popup keeps its own place on the screen, but its size still follows the parent. With relX
    // 0.25 and relWidth 0.5, a parent 800 wide gives an ordinary frame x 200 and width 400.
    if (!isPopup) {
        rect.x = w * relX;
        rect.y = h * relY;
    }
    rect.width = w * relWidth;
    rect.height = h * relHeight;
    if (hwnd)
        plat::SetWindowPos(hwnd, 0, static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                           static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height),
                           plat::swp::NoZOrder | plat::swp::NoActivate);
    rescaling = 0;
}

// Puts one child in the place of another by copying its relative factors, so the two also follow
// later resizes alike. In an 800 x 600 client area the factors 0.1, 0.2, 0.5 and 0.25 give {80,
// 120, 400, 150}.
void InterfaceUI::CopyChildPlacement(int32_t sourceId, int32_t targetId) {
    BaseObject* source = FindChild(sourceId);
    BaseObject* dest = FindChild(targetId);
    if (!source || !dest)
        return;
    plat::RectF old = dest->GetRect();
    float f[4];
    source->GetRelativeFactors(&f[0], &f[1], &f[2], &f[3]);
    dest->SetRelativeFactors(f[0], f[1], f[2], f[3]);
    plat::Rect client;
    plat::GetClientRect(hwnd, &client);
    float cw = static_cast<float>(client.Width()), ch = static_cast<float>(client.Height());
    dest->SetRect(plat::RectF{cw * f[0], ch * f[1], cw * f[2], ch * f[3]});
    plat::RectF now = dest->GetRect();
    // The old place is repainted as well, or the view's former picture would stay there.
    InvalidateArea(&old, 1);
    InvalidateArea(&now, 1);
}

void InterfaceUI::BringForward(int32_t flag, bool topMostCode) {
    if (!hwnd)
        return;
    // For both commands that lead here, 0 sends the frame to the bottom without activating it.
    if (flag == 0) {
        plat::SetWindowPos(hwnd, plat::kHwndBottom, 0, 0, 0, 0,
                           plat::swp::NoMove | plat::swp::NoSize | plat::swp::NoActivate);
        return;
    }
    plat::SetForegroundWindow(hwnd);
    plat::SetActiveWindow(hwnd);
    plat::SetWindowPos(hwnd, topMostCode ? plat::kHwndTopMost : plat::kHwndTop, 0, 0, 0, 0,
                       plat::swp::NoMove | plat::swp::NoSize);
    InvalidateArea(nullptr, 1);
}

// ---- commands ----

void InterfaceUI::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    // Copies the first four bytes of the payload. On missing or short data it returns false and
    // the command is ignored.
    auto readInt = [cmd](int32_t* v) {
        if (!cmd->data || cmd->size < 4)
            return false;
        std::memcpy(v, cmd->data, 4);
        return true;
    };
    int32_t v = 0;
    switch (cmd->code) {
    case GUI_REFRESH: {
        int32_t a[2];
        if (!cmd->data || cmd->size < 8)
            return;
        // Two integers, enabled first and visible second.
        std::memcpy(a, cmd->data, sizeof a);
        enabled = a[0];
        visible = a[1];
        plat::EnableWindow(hwnd, enabled != 0);
        plat::ShowWindow(hwnd, visible ? plat::sw::Show : plat::sw::Hide);
        break;
    }
    case GUI_SET_ENABLE:
        if (readInt(&v)) {
            enabled = v;
            plat::EnableWindow(hwnd, enabled != 0);
        }
        break;
    case GUI_SET_VISIBLE:
        if (readInt(&v)) {
            visible = v;
            plat::ShowWindow(hwnd, visible ? plat::sw::Show : plat::sw::Hide);
            if (visible)
                InvalidateArea(nullptr, 1);
        }
        break;
    case GUI_SET_TOPMOST:
    case GUI_BRING_TO_FRONT:
        if (readInt(&v))
            BringForward(v, cmd->code == GUI_SET_TOPMOST);
        break;
    case GUI_SET_FOCUS:
        // Keys only: a capture taken here would hold until some release reached this frame,
        // so the next click anywhere would come here.
        focusView = nullptr;
        plat::SetFocus(hwnd);
        break;
    case GUI_MOVE: {
        float p[2];
        if (!cmd->data || cmd->size < 8)
            return;
        std::memcpy(p, cmd->data, sizeof p);
        rect.x = p[0];
        rect.y = p[1];
        plat::SetWindowPos(hwnd, 0, static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y), 0, 0,
                           plat::swp::NoSize | plat::swp::NoZOrder);
        break;
    }
    // The answer overwrites the request in the caller's data. That serves a direct call of
    // Command; HandlePosted frees a posted command straight after handling it.
    case GUI_GET_RECT: {
        RectArgs in;
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof in))
            return;
        std::memcpy(&in, cmd->data, sizeof in);
        RectArgs out{rect.x, rect.y, rect.width, rect.height};
        plat::Rect wr;
        // An x of 1 in the request asks for the window's real position on the screen. Width and
        // height come from rect in either case.
        if (static_cast<int32_t>(in.x) == 1 && hwnd && plat::GetWindowRect(hwnd, &wr)) {
            out.x = static_cast<float>(wr.left);
            out.y = static_cast<float>(wr.top);
        }
        std::memcpy(cmd->data, &out, sizeof out);
        break;
    }
    case GUI_RUN_MODAL: {
        RunModalArgs args;
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof args))
            return;
        std::memcpy(&args, cmd->data, sizeof args);
        // Does not return until the modal frame has been closed, so the caller waits here.
        args.result = ShowModal(args.templateId, args.dx, args.dy);
        std::memcpy(cmd->data, &args, sizeof args);
        break;
    }
    case GUI_GET_WINDOW:
        if (cmd->data && cmd->size == static_cast<int32_t>(sizeof(WindowArgs))) {
            WindowArgs a{hwnd};
            std::memcpy(cmd->data, &a, sizeof a);
        }
        break;
    case GUI_COPY_PLACEMENT: {
        PlacementArgs a;
        if (!cmd->data || cmd->size < static_cast<int32_t>(sizeof a))
            return;
        std::memcpy(&a, cmd->data, sizeof a);
        CopyChildPlacement(a.sourceId, a.targetId);
        break;
    }
    case GUI_RELEASE_CAPTURE:
        focusView = nullptr;
        plat::ReleaseCapture();
        break;
    case GUI_SET_REDRAW_LOCK:
        if (readInt(&v))
            SetRedrawLock(v);
        break;
    case GUI_INVALIDATE:
        InvalidateArea(nullptr, 1);
        break;
    case GUI_HAS_FOCUS:
        if (cmd->data && cmd->size == 4) {
            v = hwnd != 0 && plat::GetFocus() == hwnd ? 1 : 0;
            std::memcpy(cmd->data, &v, 4);
        }
        break;
    case GUI_RESIZE: {
        float s[2];
        if (!cmd->data || cmd->size < 8)
            return;
        std::memcpy(s, cmd->data, sizeof s);
        rect.width = s[0];
        rect.height = s[1];
        plat::SetWindowPos(hwnd, 0, 0, 0, static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height),
                           plat::swp::NoMove | plat::swp::NoZOrder);
        break;
    }
    default:
        break;
    }
}

// ---- children ----

BaseObject* InterfaceUI::FindChild(int32_t childId) const {
    // With duplicate ids the first child in the list is the one returned.
    for (BaseObject* child : children)
        if (child->GetId() == childId)
            return child;
    return nullptr;
}

// Appends to out without clearing it, and returns its total length: a vector that already holds 2
// entries and gains 3 gives 5.
int32_t InterfaceUI::CollectChildren(int32_t childType, std::vector<BaseObject*>* out) const {
    if (!out)
        return 0;
    for (BaseObject* child : children)
        if (child->GetType() == childType)
            out->push_back(child);
    return static_cast<int32_t>(out->size());
}

void InterfaceUI::CloseOtherComboBoxes(int32_t exceptId) {
    for (BaseObject* child : children)
        if (child->GetType() == kElementCombobox && child->GetId() != exceptId)
            child->CloseList();
}

// ---- input ----

BaseObject* InterfaceUI::HitTest(int32_t x, int32_t y, int32_t visibleOnly) {
    // The front of the list is the topmost view, so the first hit wins.
    for (BaseObject* child : children) {
        if (visibleOnly && !child->IsVisible())
            continue;
        bool hit = child->HitTest(x, y);
        // An open list reaches beyond its combo box, so its own rectangle is tested too.
        if (!hit && child->GetType() == kElementCombobox && child->IsListOpen())
            hit = child->GetListRect().Contains(static_cast<float>(x), static_cast<float>(y));
        if (hit)
            return child;
    }
    return nullptr;
}

void InterfaceUI::OnLButtonDown(int32_t x, int32_t y, uint32_t keys) {
    leftButtonDown = 1;
    BaseObject* previous = focusView;
    // An open edit box ends its edit itself.
    if (previous && previous->GetType() == kElementEditbox)
        return;
    focusView = HitTest(x, y, 1);
    // An open list lies over its neighbours, so a press on it goes back to its combo box even if
    // HitTest found another view there.
    if (previous && previous->GetType() == kElementCombobox && previous->IsListOpen() &&
        previous->GetListRect().Contains(static_cast<float>(x), static_cast<float>(y)))
        focusView = previous;
    if (focusView) {
        // With the capture, the release comes to this frame even if the pointer has left the
        // window by then.
        plat::SetCapture(hwnd);
        focusView->OnLButtonDown(x, y, keys);
    } else if (clickEnable) {
        plat::SetCapture(hwnd);
        if (host)
            host->OnButton(this, 1, 0, x, y, static_cast<int32_t>(keys));
    }
    // The former view hears of its loss after the new one has handled the press, and not at all if
    // it kept the focus.
    if (previous && previous != focusView)
        previous->OnKillFocus(hwnd);
}

void InterfaceUI::OnLButtonUp(int32_t x, int32_t y, uint32_t keys) {
    leftButtonDown = 0;
    // Forgetting the hovered view makes the next move send OnMouseEnter again to the view under
    // the pointer.
    hoverView = nullptr;
    plat::ReleaseCapture();
    // The release goes to the view that took the press, wherever the pointer is now, with
    // popupView standing in for it when set. focusView is kept, so keys and the wheel go on
    // reaching that view.
    if (focusView) {
        (popupView ? popupView : focusView)->OnLButtonUp(x, y, keys);
        return;
    }
    if (BaseObject* under = HitTest(x, y, 1)) {
        under->OnLButtonUp(x, y, keys);
    } else if (clickEnable && host) {
        plat::Rect client;
        plat::GetClientRect(hwnd, &client);
        // Tells the host whether the button was let go over the frame. In a client area 200 wide,
        // x 199 counts as inside and 200 does not.
        int32_t inside = x >= 0 && x < client.Width() && y >= 0 && y < client.Height() ? 1 : 0;
        host->OnButton(this, 0, inside, x, y, static_cast<int32_t>(keys));
    }
}

void InterfaceUI::OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) {
    if (!dblClickEnable)
        return;
    if (focusView)
        focusView->OnLButtonDblClk(x, y, keys);
    else if (host)
        host->OnDoubleClick(this, x, y, static_cast<int32_t>(keys));
}

// Moves the focus view as a left press does, but an open edit box gets no exception here, and a
// press that hits no view is not reported to the host.
void InterfaceUI::OnRButtonDown(int32_t x, int32_t y, uint32_t keys) {
    BaseObject* previous = focusView;
    focusView = HitTest(x, y, 1);
    if (focusView) {
        rightButtonDown = 1;
        plat::SetCapture(hwnd);
        focusView->OnRButtonDown(x, y, keys);
    }
    if (previous && previous != focusView)
        previous->OnKillFocus(hwnd);
}

void InterfaceUI::OnRButtonUp(int32_t x, int32_t y, uint32_t keys) {
    rightButtonDown = 0;
    plat::ReleaseCapture();
    if (focusView)
        focusView->OnRButtonUp(x, y, keys);
    else if (BaseObject* under = HitTest(x, y, 1))
        under->OnRButtonUp(x, y, keys);
}

void InterfaceUI::OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
    int32_t taken = 0;
    if (focusView)
        taken = (popupView ? popupView : focusView)->OnMouseMove(x, y, keys);
    // The host hears of the move unless the focus view reported that it used it.
    if (!taken && host)
        host->OnMouseMove(this, x, y, static_cast<int32_t>(keys));
    bool hoverPictures = false;
    // Views away from the pointer are told too, so that they can drop a hover picture.
    for (BaseObject* child : children) {
        child->OnPointerAt(x, y, true);
        hoverPictures = hoverPictures || child->HasHoverPicture();
    }
    // Hover pictures need to hear when the pointer leaves the window.
    if (hoverPictures && hwnd)
        plat::TrackMouseEvent(hwnd, plat::tme::Leave);
    // The old view gets its leave before the new one gets its enter, and neither is called while
    // the pointer stays on one view.
    BaseObject* old = hoverView;
    hoverView = HitTest(x, y, 1);
    if (old != hoverView) {
        if (old)
            old->OnMouseLeave();
        if (hoverView)
            hoverView->OnMouseEnter(x, y, keys);
    }
    if (mouseHoverEnable && host)
        host->OnHover(this, hoverView, x, y, static_cast<int32_t>(keys));
}

void InterfaceUI::OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) {
    if (focusView)
        (popupView ? popupView : focusView)->OnMouseWheel(x, y, wParam);
    if (mouseWheelEnable && host)
        host->OnWheel(this, x, y, wParam, nullptr, 0);
}

void InterfaceUI::OnKey(plat::WParam key, plat::LParam data, bool down) {
    // Only an edit still open (a box, a dropped list) answers a key such as Escape itself. The
    // view a finished click left as the focus view does not: Escape then closes the panel.
    if (down)
        keyDownHadFocusView =
            focusView && (focusView->GetType() == kElementEditbox || focusView->IsListOpen());
    // The flag above is taken before the view sees the key, because its handler may close the list
    // and so change the answer. A key release leaves the flag as the press set it.
    if (focusView) {
        if (down)
            focusView->OnKeyDown(key, data);
        else
            focusView->OnKeyUp(key, data);
    }
    if (host)
        host->OnKey(this, focusView, key, data, down ? 1 : 0);
}

void InterfaceUI::OnShowWindow(bool show) {
    if (!show) {
        // A frame shown again starts without a hover picture; the next move sets it.
        for (BaseObject* child : children)
            child->OnPointerAt(-1, -1, false);
        // Hiding in the middle of a press would lose the release, so the view is given one here
        // and does not stay pressed.
        if (focusView) {
            focusView->OnLButtonUp(0, 0, 0);
            focusView = nullptr;
        }
        if (leftButtonDown) {
            leftButtonDown = 0;
            plat::ReleaseCapture();
        }
    } else {
        // The message comes before the window's visible style is set, so PictureWanted would
        // refuse this paint without the flag.
        showing = true;
        Redraw(1, 1);
        showing = false;
    }
}

void InterfaceUI::OnSetFocus() {
    if (!keepsBehind)
        plat::SetWindowPos(hwnd, topMost ? plat::kHwndTopMost : plat::kHwndTop, 0, 0, 0, 0,
                           plat::swp::NoMove | plat::swp::NoSize);
    if (trackMouseEvent)
        plat::TrackMouseEvent(hwnd, plat::tme::Leave | plat::tme::Hover);
}

void InterfaceUI::OnKillFocus(plat::Hwnd gaining) {
    for (BaseObject* child : children)
        child->OnKillFocus(gaining);
    // A press whose handler focuses another frame (one it opens) keeps the capture, or its
    // release would go to whatever lies under the pointer; another window's capture is not ours.
    if (plat::GetCapture() == hwnd && !leftButtonDown && !rightButtonDown)
        plat::ReleaseCapture();
}

// Shares out the window's messages. A case that ends in break also gets the default handling at
// the bottom, while one that returns does not.
plat::LResult InterfaceUI::HandleMessage(plat::Hwnd window, uint32_t msg, plat::WParam wParam,
                                         plat::LParam lParam) {
    namespace wm = plat::wm;
    // Taken from lParam for any message, but x and y have a meaning just for the mouse cases.
    int32_t x = GetXLParam(lParam), y = GetYLParam(lParam);
    auto keys = static_cast<uint32_t>(wParam);
    switch (msg) {
    case wm::Size:
        // The low word is the width and the high word the height: 0x01E00280 gives 640 x 480.
        OnSize(plat::LoWord(static_cast<uint64_t>(lParam)), plat::HiWord(static_cast<uint64_t>(lParam)));
        break;
    case wm::SetFocus:
        OnSetFocus();
        break;
    case wm::KillFocus:
        OnKillFocus(static_cast<plat::Hwnd>(wParam));
        break;
    case wm::Enable:
        Redraw(1, 1);
        break;
    case wm::Paint:
        OnPaint();
        return 0;
    case wm::ShowWindow:
        OnShowWindow(wParam != 0);
        break;
    case wm::Notify:
        if (focusView)
            focusView->OnNotify(wParam, lParam);
        break;
    case wm::NcActivate:
        if (host)
            host->OnActivate(this, wParam, lParam);
        break;
    case wm::GetDlgCode:
        // Asks for keys such as Tab and the arrows, which dialog handling would otherwise keep for
        // moving between controls.
        return kDlgcWantAllKeys;
    case wm::KeyDown:
    case wm::KeyUp:
        OnKey(wParam, lParam, msg == wm::KeyDown);
        break;
    case wm::InitDialog:
        OnInitDialog(window);
        return 1;
    case wm::Command:
        if (focusView)
            focusView->OnCommand(wParam, lParam);
        break;
    case wm::SysCommand:
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing. Closing hides the window and does not destroy it, so the frame can be shown
        // again.
        if ((wParam & 0xFFF0) == plat::sc::Close) {
            if (host)
                host->OnClose(this, 0, 1);
            plat::ShowWindow(window, plat::sw::Hide);
            // A hidden modal window would hold its loop for ever.
            if (modalRunning)
                EndModal(0);
        } else {
            plat::DefWindowProc(window, msg, wParam, lParam);
        }
        return 1;
    case wm::Timer:
        return 0;
    case wm::VScroll:
        if (focusView)
            focusView->OnVScroll(wParam, lParam);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->GetType() == kElementScrollBar)
                (*it)->OnVScroll(wParam, lParam);
        break;
    case wm::LButtonDown:
    case wm::RButtonDown:
        // A click brings the frame to the front.
        if (plat::GetFocus() != window && plat::IsWindowEnabled(window)) {
            plat::SetFocus(window);
            if (!keepsBehind)
                plat::SetWindowPos(window, topMost ? plat::kHwndTopMost : plat::kHwndTop, 0, 0, 0, 0,
                                   plat::swp::NoMove | plat::swp::NoSize);
        }
        if (msg == wm::LButtonDown)
            OnLButtonDown(x, y, keys);
        else
            OnRButtonDown(x, y, keys);
        break;
    case wm::LButtonUp:
        OnLButtonUp(x, y, keys);
        break;
    case wm::LButtonDblClk:
        OnLButtonDblClk(x, y, keys);
        break;
    case wm::RButtonUp:
        OnRButtonUp(x, y, keys);
        break;
    case wm::MouseMove:
        OnMouseMove(x, y, keys);
        break;
    case wm::MouseWheel:
        OnMouseWheel(x, y, wParam);
        break;
    case wm::MouseLeave:
        for (BaseObject* child : children)
            child->OnPointerAt(-1, -1, false);
        if (host)
            host->OnHoverChange(this, 0, nullptr, 0);
        break;
    // Covers a window destroyed from outside, such as along with its parent, when EndWindow has
    // not released the presenter beforehand.
    case wm::Destroy: {
        std::lock_guard<std::recursive_mutex> lock(bufferLock);
        target.reset();
        break;
    }
    default:
        // Of the messages from App upwards, the four tree messages go to the tree views and the
        // rest to the host. None of them reaches the default handling.
        if (msg >= wm::App) {
            if (msg == kMsgTreeFocus || msg == kMsgTreeMove || msg == kMsgTreeButtonUp ||
                msg == kMsgTreeKey) {
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    if ((*it)->GetType() == kElementTreeView)
                        (*it)->OnUserMessage(window, msg, wParam, lParam);
            } else if (host) {
                host->OnWindowMessage(this, window, msg, wParam, lParam);
            }
            return 0;
        }
        break;
    }
    return plat::DefWindowProc(window, msg, wParam, lParam);
}

// ---- modal frames ----

void InterfaceUI::PrepareModal() {
    // The parent's window is lent to the frame while its views are created, as it has none of its
    // own yet; it is taken back at the end.
    hwnd = parent ? parent->GetHwnd() : 0;
    hasBackgroundImage = 0;
    if (!imageName.empty() && imageCache) {
        if (ImageEntry* entry = imageCache->GetOrLoad(imageName, 1)) {
            int32_t iw = 0, ih = 0;
            entry->GetSize(&iw, &ih);
            rect.width += static_cast<float>(iw);
            rect.height += static_cast<float>(ih);
            hasBackgroundImage = 1;
            backgroundImage = entry;
        }
    }
    ComputeRelativeRect(rect);
    for (BaseObject* child : children)
        child->OnCreate();
    hwnd = 0;
}

// Shows the frame as a modal box and blocks until EndModal, then returns the result given there.
// It returns -1 when the template is unknown, the frame is already running, its class was not
// registered or no window could be made.
int32_t InterfaceUI::ShowModal(int32_t templateId, float dx, float dy) {
    std::optional<ModalTemplate> tmpl = FindModalTemplate(templateId);
    if (!tmpl || modalRunning || !classCounted)
        return -1;
    rect.x += dx;
    rect.y += dy;
    plat::Hwnd owner = parent ? parent->GetHwnd() : 0;
    plat::Point origin{static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y)};
    if (owner)
        plat::ClientToScreen(owner, &origin);
    modalCreating = true;
    // Child and Visible are stripped from the template's style, so the box starts as a hidden
    // window of its own and is shown once it is ready.
    plat::Hwnd window = plat::CreateWindowEx(
        tmpl->exStyle, kFrameClassName, tmpl->title, tmpl->style & ~(plat::ws::Child | plat::ws::Visible),
        origin.x, origin.y, static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height), 0, 0, this);
    modalCreating = false;
    if (!window)
        return -1;
    // OnInitDialog must make the buffer before ShowWindow, as showing leads to a Redraw, which
    // draws nothing without one.
    plat::SendMessage(window, plat::wm::InitDialog, 0, 0);
    plat::SetWindowOwner(window, owner);
    plat::ShowWindow(window, plat::sw::Show);
    modalRunning = true;
    modalOwner = owner;
    plat::LResult result = plat::RunModal(window, owner);
    modalRunning = false;
    modalOwner = 0;
    // OnInitDialog took the capture; if the window still has it, it is given back before the
    // window goes.
    if (plat::GetCapture() == window)
        plat::ReleaseCapture();
    {
        std::lock_guard<std::recursive_mutex> lock(bufferLock);
        target.reset();
    }
    plat::DestroyWindow(window);
    // With hwnd back at 0, EndWindow does not try to destroy the window a second time.
    hwnd = 0;
    return static_cast<int32_t>(result);
}

// Ends the loop that ShowModal is waiting in, which then destroys the window itself. Returns false
// if no modal run is active.
bool InterfaceUI::EndModal(int32_t result) {
    if (!modalRunning || !hwnd)
        return false;
    return plat::EndModal(hwnd, result);
}

// Does for a modal window what OnCreateWindow does for others, except for creating the views,
// which PrepareModal has already done.
void InterfaceUI::OnInitDialog(plat::Hwnd window) {
    hwnd = window;
    plat::SetWindowUserData(window, reinterpret_cast<intptr_t>(this));
    plat::SetWindowPos(window, 0, 0, 0, static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height),
                       plat::swp::NoMove | plat::swp::NoZOrder | plat::swp::NoActivate);
    plat::Rect wr;
    plat::GetWindowRect(window, &wr);
    rect = plat::RectF{static_cast<float>(wr.left), static_cast<float>(wr.top),
                       static_cast<float>(wr.Width()), static_cast<float>(wr.Height())};
    creationRect = rect;
    ComputeRelativeRect(rect);
    MakeBackBuffer(wr.Width(), wr.Height());
    if (topMost)
        plat::SetWindowPos(window, plat::kHwndTopMost, 0, 0, 0, 0, plat::swp::NoMove | plat::swp::NoSize);
    Redraw(1, 1);
    plat::SetCapture(window);
}

} // namespace toolkit
