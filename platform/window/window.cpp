// Window classes, window objects, geometry and painting.

#include "base/ascii_case.h"
#include "platform/thread/event.h"
#include "platform/window/state.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>

namespace plat {
namespace detail {

// The caller must hold State().lock. That is a plain std::mutex, so a helper ending in Locked must
// not call a public function that takes it again. The shared pointer keeps the object alive if the
// window is erased later; an unknown id gives null.
std::shared_ptr<WindowObj> FindLocked(Hwnd hwnd) {
    auto& windows = State().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second;
}

// Like FindLocked, but returns a raw pointer and remembers the hit in lastHwnd and lastWindow; a
// miss leaves the remembered pair as it was. The pointer owns nothing, so it must not outlive the
// window's entry in the map.
WindowObj* FindWindowLocked(Hwnd hwnd) {
    CoreState& s = State();
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end())
        return nullptr;
    s.lastHwnd = hwnd;
    s.lastWindow = it->second.get();
    return s.lastWindow;
}

void EraseWindowLocked(Hwnd hwnd) {
    CoreState& s = State();
    // lastWindow is a raw pointer, so the remembered pair has to be cleared before the erase,
    // which may free the object.
    if (s.lastHwnd == hwnd) {
        s.lastHwnd = 0;
        s.lastWindow = nullptr;
    }
    // The stamp moves when a window leaves the map and when SetWindowProc replaces a procedure, so
    // work remembered under an older stamp can be recognised as stale.
    s.windowsStamp.fetch_add(1, std::memory_order_release);
    s.windows.erase(hwnd);
}

// Rectangles are stored relative to the parent, so the origin is the sum along the parent chain. A
// child at (10, 20) in a top-level window at (100, 50) starts at (110, 70) on the screen. There is
// no frame offset: the client area begins at the window's own corner.
Point ClientOriginLocked(const WindowObj& w) {
    Point p{w.rect.left, w.rect.top};
    for (Hwnd parent = w.parent; parent != 0;) {
        auto pw = FindLocked(parent);
        if (!pw)
            break;
        p.x += pw->rect.left;
        p.y += pw->rect.top;
        parent = pw->parent;
    }
    return p;
}

Rect ScreenRectLocked(const WindowObj& w) {
    Point o = ClientOriginLocked(w);
    return Rect{o.x, o.y, o.x + w.rect.Width(), o.y + w.rect.Height()};
}

// Needs the visible bit on the window and on each ancestor. A parent id that is no longer found
// counts as hidden here, whereas EnabledLocked treats it as enabled.
bool VisibleLocked(const WindowObj& w) {
    if (w.messageOnly || !(w.style & ws::Visible))
        return false;
    auto p = FindLocked(w.parent);
    return w.parent == 0 || (p && VisibleLocked(*p));
}

bool EnabledLocked(const WindowObj& w) {
    if (w.style & ws::Disabled)
        return false;
    auto p = FindLocked(w.parent);
    return w.parent == 0 || !p || EnabledLocked(*p);
}

// Climbs to the topmost ancestor that can still be found; an unknown id gives 0.
Hwnd RootLocked(Hwnd hwnd) {
    auto w = FindLocked(hwnd);
    while (w && w->parent != 0) {
        auto p = FindLocked(w->parent);
        if (!p)
            break;
        w = p;
    }
    return w ? w->id : 0;
}

namespace {

// The deepest visible child under a point given in w's client coordinates. Pointer input
// passes through disabled children to their parent.
Hwnd ChildAtLocked(const WindowObj& w, Point client, bool skipDisabled) {
    // Children are kept front to back, as RestackLocked orders them, so the first hit is the
    // uppermost window.
    for (Hwnd c : w.children) {
        auto cw = FindLocked(c);
        if (cw && (cw->style & ws::Visible) && cw->rect.Contains(client)) {
            // Skipping goes on to the siblings behind the disabled child; the parent gets the
            // point only if none of those contains it.
            if (skipDisabled && (cw->style & ws::Disabled))
                continue;
            // The point is moved into the child's coordinates before descending: (15, 25) in a
            // child placed at (10, 20) becomes (5, 5).
            return ChildAtLocked(*cw, Point{client.x - cw->rect.left, client.y - cw->rect.top}, skipDisabled);
        }
    }
    return w.id;
}

// The result points into shared state, so it may be used only while the lock is held. It is null
// when the parent is gone.
std::vector<Hwnd>* SiblingsLocked(WindowObj& w) {
    if (w.parent == 0)
        return &State().topLevels;
    auto p = FindLocked(w.parent);
    return p ? &p->children : nullptr;
}

bool TopMostLocked(Hwnd h) {
    auto w = FindLocked(h);
    return w && (w->exStyle & wsEx::TopMost);
}

// Places w among its siblings; topmost top-level windows stay above the others.
void RestackLocked(WindowObj& w, Hwnd insertAfter) {
    std::vector<Hwnd>* sib = SiblingsLocked(w);
    if (!sib)
        return;
    // The id is taken out first so that it can't appear twice, and so that the searches below
    // don't meet the window itself. A new window simply isn't found.
    sib->erase(std::remove(sib->begin(), sib->end(), w.id), sib->end());
    // Only the two explicit topmost values change the flag. With kHwndTop the window keeps the
    // band it is already in.
    if (w.parent == 0) {
        if (insertAfter == kHwndTopMost)
            w.exStyle |= wsEx::TopMost;
        else if (insertAfter == kHwndNoTopMost)
            w.exStyle &= ~wsEx::TopMost;
    }
    bool top = w.parent == 0 && (w.exStyle & wsEx::TopMost);
    if (insertAfter == kHwndBottom) {
        auto pos = sib->end();
        if (top) // a topmost window goes to the bottom of the topmost band
            pos = std::find_if(sib->begin(), sib->end(), [](Hwnd h) { return !TopMostLocked(h); });
        sib->insert(pos, w.id);
        return;
    }
    // Front to back order means that "after" another window is the place directly behind it. If
    // that window isn't a sibling, the code falls through and uses the front position below.
    if (insertAfter != kHwndTop && insertAfter != kHwndTopMost && insertAfter != kHwndNoTopMost) {
        auto it = std::find(sib->begin(), sib->end(), insertAfter);
        if (it != sib->end()) {
            sib->insert(it + 1, w.id);
            return;
        }
    }
    // A topmost window goes to the very front, another one to the first place past the topmost
    // band: with topmost T1 and T2 in front of A, the list becomes T1, T2, w, A. Children have no
    // such band unless their own flags say topmost.
    auto pos = sib->begin();
    if (!top)
        pos = std::find_if(sib->begin(), sib->end(), [](Hwnd h) { return !TopMostLocked(h); });
    sib->insert(pos, w.id);
}

// Ids run from 0x10 to 0xFFFFFEFF and then start over, which keeps them clear of 0, kHwndBottom
// and the special values near the top of the range. After a wrap, ids still in use are passed
// over.
Hwnd AllocateHwndLocked() {
    CoreState& s = State();
    for (;;) {
        Hwnd h = s.nextHwnd++;
        if (s.nextHwnd >= 0xFFFFFF00u)
            s.nextHwnd = 0x10;
        if (h >= 0x10 && !s.windows.count(h))
            return h;
    }
}

bool IsOwnerThread(const WindowObj& w) {
    return w.owner->threadId == CurrentThreadId();
}

// Releases everything in the core that names a window that is going away.
void DetachLocked(WindowObj& w) {
    // The window stays in the map, so its id can still be looked up for the last message and the
    // backend call; EraseWindowLocked ends that. Run this once per window, because the class count
    // below is decremented each time.
    CoreState& s = State();
    if (std::vector<Hwnd>* sib = SiblingsLocked(w))
        sib->erase(std::remove(sib->begin(), sib->end(), w.id), sib->end());
    auto& timers = w.owner->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == w.id; }),
                 timers.end());
    w.owner->invalid.erase(w.id);
    s.hotKeys.erase(
        std::remove_if(s.hotKeys.begin(), s.hotKeys.end(), [&](const HotKey& k) { return k.hwnd == w.id; }),
        s.hotKeys.end());
    if (s.capture == w.id)
        s.capture = 0;
    if (s.focus == w.id)
        s.focus = 0;
    if (s.active == w.id)
        s.active = 0;
    if (s.hover == w.id)
        s.hover = 0;
    if (s.lastClick.hwnd == w.id)
        s.lastClick = LastClick{};
    // Balances the increment in CreateWindowEx. RegisterClass and UnregisterClass rely on this
    // count to tell whether a class is in use.
    w.cls->windows--;
}

// Expects the window to be marked as destroying already. Messages and backend calls are made with
// the lock released, since handlers call back into functions that take it. The parent hears
// wm::Destroy before its children, and wm::NcDestroy after they are gone.
void DestroyTree(Hwnd hwnd) {
    SendMessage(hwnd, wm::Destroy, 0, 0);
    // Fetched after wm::Destroy, whose handler may have destroyed some children itself. It is a
    // copy, because DetachLocked removes each child from the parent's own list during the loop.
    std::vector<Hwnd> children = GetChildren(hwnd);
    for (Hwnd c : children) {
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto cw = FindLocked(c);
            // A child already marked is being destroyed by another call in progress, which will
            // finish it; descending here too would detach it twice.
            if (!cw || cw->destroying)
                continue;
            cw->destroying = true;
        }
        DestroyTree(c);
    }
    bool native = false;
    bool hadCapture = false;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return;
        native = !w->messageOnly;
        // Must be read before DetachLocked, which clears the capture.
        hadCapture = State().capture == hwnd;
        DetachLocked(*w);
    }
    // Sent while the id is still in the map, so the handler can still reach its user data and
    // properties.
    SendMessage(hwnd, wm::NcDestroy, 0, 0);
    if (hadCapture)
        CurrentBackend().CaptureNative(0);
    if (native)
        CurrentBackend().DestroyNative(hwnd);
    // Erasing comes last: up to here both the handler and the backend could look the window up by
    // id.
    std::lock_guard<std::mutex> lock(State().lock);
    EraseWindowLocked(hwnd);
}

// A window manager enforces a minimum size only from the size hints, so a resizable
// window's answer to wm::GetMinMaxInfo becomes its hint unless one was set explicitly.
void PassMinTrackSizeToManager(Hwnd hwnd) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        // A positive minimum in either direction counts as already set. It also means that once an
        // answer has been stored, later shows don't ask the window again.
        if (!w || !(w->style & ws::ThickFrame) || w->minWidth > 0 || w->minHeight > 0)
            return;
    }
    MinMaxInfo mm;
    SendMessage(hwnd, wm::GetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
    if (mm.minTrackSize.x <= 0 && mm.minTrackSize.y <= 0)
        return;
    int32_t aspectW = 0, aspectH = 0;
    {
        // The window is looked up again because the message handler ran without the lock and may
        // have destroyed it.
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return;
        // SetSizeConstraints overwrites all four values, so the present aspect ratio is passed
        // back in; zeros would wipe it.
        aspectW = w->aspectWidth;
        aspectH = w->aspectHeight;
    }
    SetSizeConstraints(hwnd, mm.minTrackSize.x, mm.minTrackSize.y, aspectW, aspectH);
}

// dladdr returns 0 when the address lies in no loaded object, which is the case after the library
// holding the procedure was unloaded.
bool ProcIsLoaded(WndProc proc) {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(proc), &info) != 0;
}

} // namespace

// Does the bookkeeping of DestroyTree without sending any message, as the thread that would run
// the window procedures has ended. It doesn't descend into children: only the ids passed in are
// removed, and unknown ones are skipped.
void ForgetWindowsOfDeadThread(const std::vector<Hwnd>& gone) {
    for (Hwnd h : gone) {
        bool native = false;
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto w = FindLocked(h);
            if (!w)
                continue;
            native = !w->messageOnly;
            DetachLocked(*w);
        }
        if (native)
            CurrentBackend().DestroyNative(h);
        std::lock_guard<std::mutex> lock(State().lock);
        EraseWindowLocked(h);
    }
}

// Copies everything under one lock, so the values belong together and can be used after it is
// released. exists is set only if the window was found. visible is the window's own bit and says
// nothing about its ancestors.
WindowSnapshot Snapshot(Hwnd hwnd) {
    WindowSnapshot snap;
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return snap;
    snap.exists = true;
    snap.parent = w->parent;
    snap.screenRect = ScreenRectLocked(*w);
    snap.rectInParent = w->rect;
    snap.visible = (w->style & ws::Visible) != 0;
    snap.maximized = w->maximized;
    snap.topMost = (w->exStyle & wsEx::TopMost) != 0;
    snap.menu = (w->exStyle & wsEx::Menu) != 0;
    snap.style = w->style;
    snap.title = w->text;
    snap.className = w->cls->cls.name;
    snap.minWidth = w->minWidth;
    snap.minHeight = w->minHeight;
    snap.aspectWidth = w->aspectWidth;
    snap.aspectHeight = w->aspectHeight;
    snap.ownerWindow = w->ownerWindow;
    return snap;
}

// Returns a copy in z-order, front first, which may be out of date as soon as the lock is
// released.
std::vector<Hwnd> TopLevelWindows() {
    std::lock_guard<std::mutex> lock(State().lock);
    return State().topLevels;
}

} // namespace detail

using namespace detail;

// ---- classes ----

bool RegisterClass(const WindowClass& cls) {
    if (cls.name.empty() || cls.proc == nullptr)
        return false;
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    // Classes are keyed by lower-cased name, so "Edit" and "EDIT" are the same class, while the
    // name as registered is kept in the class itself.
    std::string key = AsciiLowerCopy(cls.name);
    auto it = s.classes.find(key);
    if (it != s.classes.end()) {
        // A library that registered a class and was unloaded leaves a procedure that points
        // nowhere; its next incarnation must be able to register the class again.
        if (it->second->windows > 0 || ProcIsLoaded(it->second->cls.proc))
            return false;
        it->second->cls = cls;
        return true;
    }
    auto obj = std::make_shared<ClassObj>();
    obj->cls = cls;
    s.classes[key] = obj;
    return true;
}

bool GetClassInfo(const std::string& name, WindowClass* out) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto it = s.classes.find(AsciiLowerCopy(name));
    if (it == s.classes.end())
        return false;
    if (out)
        *out = it->second->cls;
    return true;
}

// Refuses while windows of the class exist; the count drops in DetachLocked, before wm::NcDestroy
// is sent.
bool UnregisterClass(const std::string& name) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    auto it = s.classes.find(AsciiLowerCopy(name));
    if (it == s.classes.end() || it->second->windows > 0)
        return false;
    s.classes.erase(it);
    return true;
}

// ---- windows ----

Hwnd CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                    int32_t x, int32_t y, int32_t cx, int32_t cy, Hwnd parent, intptr_t id,
                    void* createParams) {
    // The calling thread's queue becomes the owner. That thread alone may later destroy the window
    // through DestroyWindow, and its queue holds the window's timers and invalid state.
    auto me = MyQueue();
    CoreState& s = State();
    auto w = std::make_shared<WindowObj>();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        auto cit = s.classes.find(AsciiLowerCopy(className));
        if (cit == s.classes.end())
            return 0;
        bool messageOnly = parent == kHwndMessage;
        if (!messageOnly && parent != 0 && !FindLocked(parent))
            return 0;
        w->id = AllocateHwndLocked();
        w->cls = cit->second;
        w->owner = me;
        w->proc = cit->second->cls.proc;
        w->ctrlId = id;
        w->messageOnly = messageOnly;
        // A message-only window is stored with parent 0 and told apart by its flag. It is never
        // put into the top-level list, so code that sees parent 0 has to check messageOnly as
        // well.
        w->parent = messageOnly ? 0 : parent;
        // Children of no parent are top-level windows; the child bit means nothing there.
        w->style = style & ~ws::Visible;
        w->exStyle = exStyle;
        w->text = title;
        // A default x resets y too, and a default cx resets cy. The default value in y or cy alone
        // isn't looked at here; in cy it is negative and ends up as 0 through the clamp below.
        if (x == kUseDefault) {
            x = 0;
            y = 0;
        }
        if (cx == kUseDefault) {
            cx = 0;
            cy = 0;
        }
        w->rect = Rect{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
        w->restoreRect = w->rect;
        if (!messageOnly)
            RestackLocked(*w, exStyle & wsEx::TopMost ? kHwndTopMost : kHwndTop);
        // The window has to be in the map before the first message, because handlers and the
        // backend find it by id.
        s.windows[w->id] = w;
        cit->second->windows++;
    }
    Hwnd h = w->id;
    if (!w->messageOnly)
        CurrentBackend().CreateNative(h);

    CreateStruct cs;
    // These structures live on the stack and point at the caller's strings, so a handler may use
    // them only during the two messages. The parent and the style are passed as requested,
    // including kHwndMessage and the visible bit; the position and size are the resolved ones.
    cs.createParams = createParams;
    cs.parent = parent;
    cs.id = id;
    cs.x = w->rect.left;
    cs.y = w->rect.top;
    cs.cx = w->rect.Width();
    cs.cy = w->rect.Height();
    cs.style = style;
    cs.exStyle = exStyle;
    cs.name = title.c_str();
    cs.className = className.c_str();
    LParam lp = reinterpret_cast<LParam>(&cs);
    // A result of 0 from wm::NcCreate or -1 from wm::Create refuses the window, and wm::Create
    // isn't sent after a refused wm::NcCreate. Even a refused window goes through the normal
    // destruction, so its procedure gets wm::Destroy and wm::NcDestroy.
    if (SendMessage(h, wm::NcCreate, 0, lp) == 0 || SendMessage(h, wm::Create, 0, lp) == -1) {
        DestroyWindow(h);
        return 0;
    }
    // A handler may have destroyed the window during creation and still returned success.
    if (!IsWindow(h))
        return 0;
    // The visible bit was held back above so that ShowWindow sees a real change, sends its message
    // and shows the native window. A maximize style shows the window even if the visible bit
    // wasn't requested.
    if (style & ws::Maximize)
        ShowWindow(h, sw::ShowMaximized);
    else if (style & ws::Visible)
        ShowWindow(h, sw::Show);
    return h;
}

// Works only on the thread that created the window. The destroying mark makes a second call, for
// instance from the wm::Destroy handler, return false instead of starting over.
bool DestroyWindow(Hwnd hwnd) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w || w->destroying || !IsOwnerThread(*w))
            return false;
        w->destroying = true;
    }
    DestroyTree(hwnd);
    return true;
}

bool IsWindow(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    return FindLocked(hwnd) != nullptr;
}

bool IsWindowVisible(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w && VisibleLocked(*w);
}

// Looks at the window's own bit only; EnabledLocked is the variant that also asks the ancestors.
bool IsWindowEnabled(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w && !(w->style & ws::Disabled);
}

bool IsMessageOnly(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w && w->messageOnly;
}

uint32_t GetWindowThreadId(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->owner->threadId : 0;
}

Hwnd GetParent(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->parent : 0;
}

Hwnd GetAncestorRoot(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    return RootLocked(hwnd);
}

std::vector<Hwnd> GetChildren(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->children : std::vector<Hwnd>{};
}

// Searches child windows as well as top-level ones. The class name is compared without regard to
// case, the title exactly; a null title matches any.
Hwnd FindWindow(const std::string& className, const std::string* title) {
    CoreState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    std::string key = AsciiLowerCopy(className);
    Hwnd best = 0;
    for (auto& [id, w] : s.windows) {
        if (w->messageOnly || AsciiLowerCopy(w->cls->cls.name) != key || (title && w->text != *title))
            continue;
        if (best == 0 || id < best) // the oldest window, as a stable answer
            best = id;
    }
    return best;
}

std::string GetClassName(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->cls->cls.name : std::string();
}

// Returns whether the window was visible before, not whether the call worked. Each message can run
// a handler that destroys the window, hence the fresh lookup after it.
bool ShowWindow(Hwnd hwnd, int cmd) {
    bool wasVisible = false;
    bool native = false;
    bool isTop = false;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return false;
        wasVisible = (w->style & ws::Visible) != 0;
        native = !w->messageOnly;
        isTop = w->parent == 0 && native;
    }
    bool show = cmd != sw::Hide;
    // Done before the window is first shown, so that the size hints are in place by then.
    if (isTop && show && !wasVisible)
        PassMinTrackSizeToManager(hwnd);
    // Sent before the bit changes, so a handler asking for the visible state still gets the old
    // one.
    if (show != wasVisible)
        SendMessage(hwnd, wm::ShowWindow, show ? 1 : 0, 0);
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return wasVisible;
        if (show)
            w->style |= ws::Visible;
        else
            w->style &= ~ws::Visible;
        if (!show) {
            CoreState& s = State();
            if (s.capture == hwnd)
                s.capture = 0;
        }
    }
    if (native && show != wasVisible)
        CurrentBackend().ShowNative(hwnd, show);
    if (cmd == sw::ShowMaximized) {
        Rect work{0, 0, 0, 0};
        MonitorInfo mi;
        if (GetMonitorInfo(MonitorFromWindow(hwnd, monitorFlag::DefaultToNearest), &mi))
            work = mi.work;
        MinMaxInfo mm;
        mm.maxSize = Point{work.Width(), work.Height()};
        // The position is relative to the monitor, and its origin is added back below. With a
        // monitor starting at 1920 and a work area starting at 1980, the handler sees 60 and the
        // window lands at 1980.
        mm.maxPosition = Point{work.left - mi.monitor.left, work.top - mi.monitor.top};
        mm.minTrackSize = Point{0, 0};
        mm.maxTrackSize = mm.maxSize;
        SendMessage(hwnd, wm::GetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto w = FindLocked(hwnd);
            if (!w)
                return wasVisible;
            // Saved only on the first maximize; repeating it would otherwise replace the normal
            // rectangle with the maximized one.
            if (!w->maximized)
                w->restoreRect = w->rect;
            // Must be set before SetWindowPos, which would otherwise store the maximized rectangle
            // as restoreRect, and whose wm::Size would report the window as restored.
            w->maximized = true;
            w->minimized = false;
            w->style |= ws::Maximize;
        }
        SetWindowPos(hwnd, 0, mi.monitor.left + mm.maxPosition.x, mi.monitor.top + mm.maxPosition.y,
                     mm.maxSize.x, mm.maxSize.y, swp::NoZOrder | swp::FrameChanged);
        if (native)
            CurrentBackend().MaximizeNative(hwnd, true);
    } else if (cmd == sw::ShowNormal || cmd == sw::Restore) {
        Rect restore;
        bool wasMax = false;
        {
            std::lock_guard<std::mutex> lock(State().lock);
            auto w = FindLocked(hwnd);
            if (!w)
                return wasVisible;
            // The flags are read before they are cleared, and cleared before SetWindowPos so that
            // wm::Size reports a restored window. If neither was set, the window keeps its present
            // place.
            wasMax = w->maximized || w->minimized;
            restore = w->restoreRect;
            w->maximized = false;
            w->minimized = false;
            w->style &= ~(ws::Maximize | ws::Minimize);
        }
        if (wasMax) {
            SetWindowPos(hwnd, 0, restore.left, restore.top, restore.Width(), restore.Height(),
                         swp::NoZOrder | swp::FrameChanged);
            if (native)
                CurrentBackend().MaximizeNative(hwnd, false);
        }
    }
    // ShowNa and ShowNoActivate aren't in this list, so they show the window without activating
    // it.
    if (isTop && show &&
        (cmd == sw::Show || cmd == sw::ShowNormal || cmd == sw::ShowMaximized || cmd == sw::Restore))
        SetActiveWindow(hwnd);
    if (show && !wasVisible)
        InvalidateRect(hwnd, nullptr, true);
    return wasVisible;
}

// Returns whether the window was disabled before the call. If the state doesn't change, no
// wm::Enable is sent.
bool EnableWindow(Hwnd hwnd, bool enable) {
    bool wasDisabled = false;
    bool lostCapture = false;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return false;
        wasDisabled = (w->style & ws::Disabled) != 0;
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable)
            w->style &= ~ws::Disabled;
        else
            w->style |= ws::Disabled;
        CoreState& s = State();
        lostCapture = !enable && s.capture == hwnd;
        if (lostCapture)
            s.capture = 0;
        if (!enable && s.focus == hwnd)
            s.focus = 0;
    }
    // The server's grab goes with the capture: a later ReleaseCapture finds none to end, and
    // the grab would keep every pointer event from the window manager and other programs.
    if (lostCapture)
        CurrentBackend().CaptureNative(0);
    SendMessage(hwnd, wm::Enable, enable ? 1 : 0, 0);
    return wasDisabled;
}

// Paints at once instead of waiting for the message loop, but only if something is invalid and the
// window and all its ancestors are visible. Having nothing to paint still counts as success.
bool UpdateWindow(Hwnd hwnd) {
    bool invalid = false;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return false;
        invalid = w->invalid && VisibleLocked(*w);
    }
    if (!invalid)
        return true;
    if (GetWindowThreadId(hwnd) != CurrentThreadId()) {
        SendMessage(hwnd, wm::Paint, 0, 0); // painted by its own thread, before we return
        return true;
    }
    Msg m;
    m.hwnd = hwnd;
    m.message = wm::Paint;
    DispatchMessage(&m);
    return true;
}

bool SetWindowText(Hwnd hwnd, const std::string& text) {
    bool native = false;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return false;
        w->text = text;
        native = !w->messageOnly;
    }
    // The backend receives only the id, so the new text has to be stored first, and the lock must
    // be free when it is called.
    if (native)
        CurrentBackend().TitleNative(hwnd);
    return true;
}

std::string GetWindowText(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->text : std::string();
}

uint32_t GetWindowStyle(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->style : 0;
}

uint32_t GetWindowExStyle(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->exStyle : 0;
}

void SetWindowStyle(Hwnd hwnd, uint32_t style) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return;
    // Visibility and the enabled state change only through ShowWindow and EnableWindow.
    const uint32_t kept = ws::Visible | ws::Disabled;
    // The two kept bits come from the window, the rest from the caller: asking for Child on a
    // window with Visible and Border gives Child and Visible. No message is sent and nothing is
    // redrawn.
    w->style = (style & ~kept) | (w->style & kept);
}

bool IsZoomed(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w && w->maximized;
}

bool IsIconic(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w && w->minimized;
}

intptr_t GetWindowUserData(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->userData : 0;
}

intptr_t SetWindowUserData(Hwnd hwnd, intptr_t value) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return 0;
    intptr_t old = w->userData;
    w->userData = value;
    return old;
}

intptr_t GetWindowId(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->ctrlId : 0;
}

WndProc GetWindowProc(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->proc : nullptr;
}

// Returns the previous procedure, which the new one can hand to CallWindowProc for messages it
// doesn't handle. An unknown window or a null procedure changes nothing and gives null.
WndProc SetWindowProc(Hwnd hwnd, WndProc proc) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || proc == nullptr)
        return nullptr;
    WndProc old = w->proc;
    w->proc = proc;
    State().windowsStamp.fetch_add(1, std::memory_order_release);
    return old;
}

LResult CallWindowProc(WndProc proc, Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    return proc ? proc(hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

LResult DefWindowProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    switch (msg) {
    case wm::NcCreate:
        // Has to be nonzero, because CreateWindowEx takes 0 as a refusal.
        return 1;
    case wm::Close:
        DestroyWindow(hwnd);
        return 0;
    case wm::SysCommand:
        // The low four bits aren't part of the command: 0xF063 & 0xFFF0 is 0xF060, which is
        // sc::Close.
        if ((w & 0xFFF0) == sc::Close)
            SendMessage(hwnd, wm::Close, 0, 0);
        else if ((w & 0xFFF0) == sc::Maximize)
            ShowWindow(hwnd, sw::ShowMaximized);
        else if ((w & 0xFFF0) == sc::Restore)
            ShowWindow(hwnd, sw::Restore);
        return 0;
    // BeginPaint marks the window valid, so a window that doesn't handle painting isn't left
    // invalid.
    case wm::Paint: {
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case wm::WindowPosChanged: {
        const auto* wp = reinterpret_cast<const WindowPos*>(l);
        if (wp == nullptr)
            return 0;
        // SetWindowPos sends neither wm::Move nor wm::Size itself. A procedure that handles
        // wm::WindowPosChanged without passing it on here doesn't get them from a change of
        // position.
        if (!(wp->flags & swp::NoMove))
            SendMessage(hwnd, wm::Move, 0, MakeLParam(wp->x, wp->y));
        if (!(wp->flags & swp::NoSize)) {
            WParam type = IsZoomed(hwnd)   ? sizeType::Maximized
                          : IsIconic(hwnd) ? sizeType::Minimized
                                           : sizeType::Restored;
            SendMessage(hwnd, wm::Size, type, MakeLParam(wp->cx, wp->cy));
        }
        return 0;
    }
    case wm::Activate:
        // An activated window takes the focus unless the focus already is inside it.
        if (LoWord(w) != 0 && ActivationMovesFocus() && GetAncestorRoot(GetFocus()) != hwnd)
            SetFocus(hwnd);
        return 0;
    default:
        return 0;
    }
}

bool SetProp(Hwnd hwnd, const std::string& name, intptr_t value) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return false;
    w->props[name] = value;
    return true;
}

intptr_t GetProp(Hwnd hwnd, const std::string& name) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return 0;
    auto it = w->props.find(name);
    return it == w->props.end() ? 0 : it->second;
}

// Returns the removed value. As 0 also stands for a missing property or window, a stored 0 can't
// be told from none.
intptr_t RemoveProp(Hwnd hwnd, const std::string& name) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return 0;
    auto it = w->props.find(name);
    if (it == w->props.end())
        return 0;
    intptr_t v = it->second;
    w->props.erase(it);
    return v;
}

// ---- geometry ----

bool GetWindowRect(Hwnd hwnd, Rect* out) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || !out)
        return false;
    *out = ScreenRectLocked(*w);
    return true;
}

// The client area has the full size of the window, since no frame is taken off.
bool GetClientRect(Hwnd hwnd, Rect* out) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || !out)
        return false;
    *out = Rect{0, 0, w->rect.Width(), w->rect.Height()};
    return true;
}

bool ScreenToClient(Hwnd hwnd, Point* p) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || !p)
        return false;
    Point o = ClientOriginLocked(*w);
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

bool ClientToScreen(Hwnd hwnd, Point* p) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || !p)
        return false;
    Point o = ClientOriginLocked(*w);
    p->x += o.x;
    p->y += o.y;
    return true;
}

// Works in two locked steps with wm::WindowPosChanging between them: first the request is
// completed from the present state, then whatever the handler left in it is applied.
// wm::WindowPosChanged follows once the new rectangle is stored and the backend has been told.
bool SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    WindowPos wp;
    bool native = false;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return false;
        native = !w->messageOnly;
        wp.hwnd = hwnd;
        wp.insertAfter = insertAfter;
        // Values the caller asked to keep are filled in from the window, so the handler sees a
        // complete rectangle.
        wp.x = (flags & swp::NoMove) ? w->rect.left : x;
        wp.y = (flags & swp::NoMove) ? w->rect.top : y;
        wp.cx = (flags & swp::NoSize) ? w->rect.Width() : std::max(cx, 0);
        wp.cy = (flags & swp::NoSize) ? w->rect.Height() : std::max(cy, 0);
        wp.flags = flags;
    }
    SendMessage(hwnd, wm::WindowPosChanging, 0, reinterpret_cast<LParam>(&wp));
    bool moved = false, sized = false;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w)
            return false;
        // Built from the structure, not from the arguments, so changes by the handler take effect.
        // The size is clamped again because the handler may have made it negative.
        Rect nr{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
        moved = nr.left != w->rect.left || nr.top != w->rect.top;
        sized = nr.Width() != w->rect.Width() || nr.Height() != w->rect.Height();
        w->rect = nr;
        // Counts only requests that really change the rectangle.
        if (moved || sized)
            ++w->placeRequests;
        // While maximized or minimized, restoreRect keeps the last normal place for ShowWindow to
        // return to.
        if (!w->maximized && !w->minimized)
            w->restoreRect = nr;
        if (!(wp.flags & swp::NoZOrder) && !w->messageOnly)
            RestackLocked(*w, wp.insertAfter);
    }
    if (wp.flags & swp::ShowWindow)
        ShowWindow(hwnd, (wp.flags & swp::NoActivate) ? sw::ShowNa : sw::Show);
    else if (wp.flags & swp::HideWindow)
        ShowWindow(hwnd, sw::Hide);
    if (native)
        CurrentBackend().PlaceNative(hwnd);
    // Either flag prevents activation: a call that leaves the z-order alone doesn't activate, even
    // without NoActivate.
    if (!(wp.flags & (swp::NoActivate | swp::NoZOrder)) && GetParent(hwnd) == 0 && native &&
        IsWindowVisible(hwnd))
        SetActiveWindow(hwnd);
    // The flags now tell what really changed. A window moved without a new size gets NoSize added,
    // so DefWindowProc sends wm::Move but not wm::Size.
    WindowPos changed = wp;
    if (!moved)
        changed.flags |= swp::NoMove;
    if (!sized)
        changed.flags |= swp::NoSize;
    SendMessage(hwnd, wm::WindowPosChanged, 0, reinterpret_cast<LParam>(&changed));
    if (sized && !(wp.flags & swp::NoRedraw))
        InvalidateRect(hwnd, nullptr, true);
    return true;
}

bool MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
    return SetWindowPos(hwnd, 0, x, y, cx, cy,
                        swp::NoZOrder | swp::NoActivate | (repaint ? 0 : swp::NoRedraw));
}

// Includes disabled children, unlike WindowFromPoint. Returns the window itself if no child is
// hit, even for a point outside its own bounds.
Hwnd ChildWindowFromPoint(Hwnd hwnd, Point clientPt) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return 0;
    return ChildAtLocked(*w, clientPt, false);
}

namespace detail {
// Takes the first visible top-level window from the front that contains the point, then descends
// past disabled children. The top-level window itself is returned even if it is disabled.
Hwnd WindowFromPointLocked(Point screen) {
    for (Hwnd h : State().topLevels) {
        auto w = FindLocked(h);
        if (w && (w->style & ws::Visible) && w->rect.Contains(screen))
            return ChildAtLocked(*w, Point{screen.x - w->rect.left, screen.y - w->rect.top}, true);
    }
    return 0;
}
} // namespace detail

Hwnd WindowFromPoint(Point screenPt) {
    std::lock_guard<std::mutex> lock(State().lock);
    return WindowFromPointLocked(screenPt);
}

// Negative values become 0. All four are replaced on each call, so a caller changing one has to
// pass the others again.
void SetSizeConstraints(Hwnd hwnd, int32_t minWidth, int32_t minHeight, int32_t aspectWidth,
                        int32_t aspectHeight) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w || w->messageOnly)
            return;
        w->minWidth = std::max(minWidth, 0);
        w->minHeight = std::max(minHeight, 0);
        w->aspectWidth = std::max(aspectWidth, 0);
        w->aspectHeight = std::max(aspectHeight, 0);
    }
    CurrentBackend().SizeHintsNative(hwnd);
}

void SetWindowOwner(Hwnd hwnd, Hwnd owner) {
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto w = FindLocked(hwnd);
        if (!w || w->messageOnly || w->parent != 0)
            return;
        // The owner is raised to its top-level window, so a dialog can name a control inside its
        // owner. A window that would own itself, or an unknown owner, ends up with none.
        Hwnd root = owner ? RootLocked(owner) : 0;
        if (root == hwnd || (root && !FindLocked(root)))
            root = 0;
        if (w->ownerWindow == root)
            return;
        w->ownerWindow = root;
    }
    CurrentBackend().OwnerNative(hwnd);
}

Hwnd GetWindowOwner(Hwnd hwnd) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    return w ? w->ownerWindow : 0;
}

// ---- painting ----

namespace {
// Gives the bounding box, which may cover area that is in neither rectangle.
Rect Union(const Rect& a, const Rect& b) {
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
// Rectangles that don't meet give an inverted result: 0 to 10 with 20 to 30 has left 20 and right
// 10. Check it before using it as an area.
Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}
} // namespace

// Takes client coordinates, or null for the whole client area. Nothing is painted here; the window
// is only recorded as invalid and its thread woken.
bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || w->messageOnly)
        return w != nullptr;
    Rect client{0, 0, w->rect.Width(), w->rect.Height()};
    Rect r = rect ? Intersect(*rect, client) : client;
    if (r.Empty())
        return true;
    // One bounding box is kept per window: (0, 0, 10, 10) joined with (50, 50, 60, 60) becomes (0,
    // 0, 60, 60). The old box counts only while the window is invalid, as validating leaves it in
    // place.
    w->invalidRect = w->invalid ? Union(w->invalidRect, r) : r;
    w->invalid = true;
    w->paintGeneration++;
    // The window's flag and its entry in the owner's set must change together, as in ValidateRect
    // and BeginPaint. The notification wakes the owner if it is waiting for work.
    w->owner->invalid.insert(hwnd);
    w->owner->cv.notify_all();
    return true;
}

bool ValidateRect(Hwnd hwnd, const Rect* rect) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w)
        return false;
    // A bounding box cannot lose a part, so only covering the whole of it validates.
    if (rect == nullptr || (w->invalid && Intersect(*rect, w->invalidRect) == w->invalidRect)) {
        w->invalid = false;
        w->owner->invalid.erase(hwnd);
    }
    return true;
}

bool GetUpdateRect(Hwnd hwnd, Rect* out) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || !w->invalid)
        return false;
    if (out)
        *out = w->invalidRect;
    return true;
}

// The window becomes valid at the start of painting, so an InvalidateRect made while painting is
// kept and leads to another paint. If nothing was invalid, the call still succeeds, with a default
// rectangle.
bool BeginPaint(Hwnd hwnd, PaintStruct* ps) {
    std::lock_guard<std::mutex> lock(State().lock);
    auto w = FindLocked(hwnd);
    if (!w || !ps)
        return false;
    ps->rcPaint = w->invalid ? w->invalidRect : Rect{};
    ps->erase = false;
    w->invalid = false;
    w->owner->invalid.erase(hwnd);
    return true;
}

void EndPaint(Hwnd, const PaintStruct*) {}

} // namespace plat
