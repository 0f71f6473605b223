// Classes, window life, geometry, z-order, properties, subclassing and painting.

#include "recorder.h"

#include "platform/window/backend.h"

#include <atomic>
#include <thread>

using namespace plat;
using namespace testwin;

using Windows = WindowTest;

TEST_F(Windows, ClassesAreFoundByNameIgnoringCaseAndRegisteredOnce) {
    WindowClass c;
    // The filled-in c is reused below, so each refusal has one cause: first a name differing only
    // in case, then a new name without a procedure.
    EXPECT_TRUE(GetClassInfo("TEST.RECORDING", &c));
    EXPECT_EQ(c.proc, &RecordingProc);
    c.name = "Test.Recording";
    EXPECT_FALSE(RegisterClass(c)) << "already registered";
    c.name = "no.proc";
    c.proc = nullptr;
    EXPECT_FALSE(RegisterClass(c));
    EXPECT_EQ(CreateWindowEx(0, "no.such.class", "", 0, 0, 0, 1, 1, 0, 0, nullptr), 0u);

    Hwnd h = Top({0, 0, 10, 10});
    EXPECT_FALSE(UnregisterClass(kClass)) << "a window of the class still exists";
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClass(kClass));
    // A null output only asks whether the class exists.
    EXPECT_FALSE(GetClassInfo(kClass, nullptr));
}

TEST_F(Windows, CreationPassesTheParameterAndUserDataKeepsIt) {
    int object = 0;
    // Installed before the window is made, since Create arrives inside CreateWindowEx.
    CurrentHandler() = [&](Hwnd h, uint32_t msg, WParam, LParam l) -> std::optional<LResult> {
        if (msg == wm::Create) {
            auto* cs = reinterpret_cast<CreateStruct*>(l);
            EXPECT_EQ(cs->cx, 300);
            EXPECT_STREQ(cs->name, "frame");
            // The handle already works during Create, so an object passed as the last argument can
            // be tied to its window before CreateWindowEx returns.
            SetWindowUserData(h, reinterpret_cast<intptr_t>(cs->createParams));
            return 0;
        }
        return std::nullopt;
    };
    Hwnd h = Track(CreateWindowEx(0, kClass, "frame", 0, 10, 20, 300, 200, 0, 77, &object));
    EXPECT_EQ(GetWindowUserData(h), reinterpret_cast<intptr_t>(&object));
    EXPECT_EQ(GetWindowId(h), 77);
    // NcCreate is the first message logged, ahead of the Create answered above.
    EXPECT_EQ(Codes(Messages(h)).front(), static_cast<uint32_t>(wm::NcCreate));
    EXPECT_EQ(GetWindowText(h), "frame");
    EXPECT_EQ(FindWindow("TEST.recording"), h);
    std::string title = "frame";
    EXPECT_EQ(FindWindow(kClass, &title), h);
    // Class and title must both match: the class alone would still find h.
    title = "other";
    EXPECT_EQ(FindWindow(kClass, &title), 0u);
}

TEST_F(Windows, ACreateAnswerOfMinusOneFailsTheCreation) {
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
        if (msg == wm::Create)
            return -1;
        return std::nullopt;
    };
    EXPECT_EQ(CreateWindowEx(0, kClass, "", 0, 0, 0, 10, 10, 0, 0, nullptr), 0u);
    // Asked for all windows, because the failed call returns no handle to filter by.
    auto destroyed = Messages(0, {wm::Destroy, wm::NcDestroy});
    EXPECT_EQ(destroyed.size(), 2u) << "the half-made window is torn down";
}

TEST_F(Windows, DestroyTakesChildrenWithItAndOnlyOnTheOwnerThread) {
    Hwnd top = Top({0, 0, 100, 100});
    Hwnd child = Child(top, {0, 0, 50, 50});
    Hwnd grandChild = Child(child, {0, 0, 10, 10});
    bool fromOther = true;
    // The owner thread sits in join() and takes no messages, so the call has to be refused
    // outright; handing it over to the owner and waiting would hang here.
    std::thread([&] { fromOther = DestroyWindow(top); }).join();
    EXPECT_FALSE(fromOther);
    EXPECT_TRUE(IsWindow(top));

    ClearLog();
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandChild));
    std::vector<std::pair<Hwnd, uint32_t>> order;
    for (const Record& r : Messages(0, {wm::Destroy, wm::NcDestroy}))
        order.emplace_back(r.hwnd, r.msg);
    // Destroy runs from the parent down and NcDestroy from the innermost child up, so a window's
    // NcDestroy comes after its descendants have had theirs.
    std::vector<std::pair<Hwnd, uint32_t>> want{{top, wm::Destroy},        {child, wm::Destroy},
                                                {grandChild, wm::Destroy}, {grandChild, wm::NcDestroy},
                                                {child, wm::NcDestroy},    {top, wm::NcDestroy}};
    EXPECT_EQ(order, want);
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(Windows, CloseDestroysByDefault) {
    Hwnd h = Top({0, 0, 10, 10});
    // No handler is set, so the way from the command to the destruction is all DefWindowProc's,
    // and the send returns only when it is done.
    SendMessage(h, wm::SysCommand, sc::Close, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(Windows, GeometryOfNestedChildrenInScreenAndClientCoordinates) {
    Hwnd top = Top({100, 50, 600, 450});
    Hwnd child = Child(top, {10, 20, 210, 120});
    Hwnd inner = Child(child, {5, 5, 25, 15});
    Rect r;
    ASSERT_TRUE(GetWindowRect(inner, &r));
    // The offsets add up: 100 + 10 + 5 = 115 and 50 + 20 + 5 = 75, and the size of 20 by 10 gives
    // the far corner.
    EXPECT_EQ(r, (Rect{115, 75, 135, 85}));
    ASSERT_TRUE(GetClientRect(child, &r));
    EXPECT_EQ(r, (Rect{0, 0, 200, 100}));
    Point p{120, 80};
    ASSERT_TRUE(ScreenToClient(inner, &p));
    EXPECT_EQ(p, (Point{5, 5}));
    ASSERT_TRUE(ClientToScreen(inner, &p));
    EXPECT_EQ(p, (Point{120, 80}));
    // The point is in top's client coordinates, so (16, 26) is (116, 76) on the screen. The search
    // goes down to the innermost window, not just to a direct child, and gives top itself where no
    // child lies.
    EXPECT_EQ(ChildWindowFromPoint(top, Point{16, 26}), inner);
    EXPECT_EQ(ChildWindowFromPoint(top, Point{300, 300}), top);
    EXPECT_EQ(WindowFromPoint(Point{116, 76}), inner);
    EXPECT_EQ(GetAncestorRoot(inner), top);
}

TEST_F(Windows, SetWindowPosLetsTheHandlerAmendAndSizesBeforeReturning) {
    Hwnd h = Top({0, 0, 100, 100});
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam, LParam l) -> std::optional<LResult> {
        // The structure is edited in place: the requested width of 300 becomes 720. The handler
        // then returns nullopt, so default handling still runs on the amended values.
        if (msg == wm::WindowPosChanging) {
            auto* wp = reinterpret_cast<WindowPos*>(l);
            wp->cx = std::max(wp->cx, 720); // a minimum width, as a main window keeps one
        }
        return std::nullopt;
    };
    ClearLog();
    ASSERT_TRUE(SetWindowPos(h, 0, 10, 10, 300, 200, swp::NoZOrder));
    // Nothing is pumped between the call and this look, so a Size that was merely posted would be
    // missing.
    auto sizes = Messages(h, {wm::Size});
    ASSERT_EQ(sizes.size(), 1u) << "the size message arrives inside SetWindowPos";
    EXPECT_EQ(GetXLParam(sizes[0].l), 720);
    EXPECT_EQ(GetYLParam(sizes[0].l), 200);
    EXPECT_EQ(sizes[0].w, sizeType::Restored);
    EXPECT_EQ(Codes(Messages(h, {wm::WindowPosChanging, wm::WindowPosChanged, wm::Move, wm::Size})),
              (std::vector<uint32_t>{wm::WindowPosChanging, wm::WindowPosChanged, wm::Move, wm::Size}));
    Rect r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r, (Rect{10, 10, 730, 210}));

    ClearLog();
    // The width handler is still installed, but NoMove and NoSize keep the zeros from being taken
    // as a place and a size.
    SetWindowPos(h, 0, 0, 0, 0, 0, swp::NoMove | swp::NoSize | swp::NoZOrder);
    EXPECT_TRUE(Messages(h, {wm::Size, wm::Move}).empty()) << "nothing changed";
}

TEST_F(Windows, ZOrderKeepsTopMostWindowsAboveAndHitTestingFollowsIt) {
    Hwnd a = Top({0, 0, 100, 100});
    Hwnd b = Top({0, 0, 100, 100});
    EXPECT_EQ(WindowFromPoint(Point{5, 5}), b) << "the newer window is on top";
    SetWindowPos(a, kHwndTopMost, 0, 0, 0, 0, swp::NoMove | swp::NoSize);
    EXPECT_EQ(WindowFromPoint(Point{5, 5}), a);
    // kHwndTop raises b only among the normal windows; a is in the topmost band above them.
    SetWindowPos(b, kHwndTop, 0, 0, 0, 0, swp::NoMove | swp::NoSize);
    EXPECT_EQ(WindowFromPoint(Point{5, 5}), a) << "top of the normal band stays below topmost windows";
    EXPECT_TRUE(GetWindowExStyle(a) & wsEx::TopMost);
    // The first call takes a out of the topmost band, the second puts it below b.
    SetWindowPos(a, kHwndNoTopMost, 0, 0, 0, 0, swp::NoMove | swp::NoSize);
    SetWindowPos(a, kHwndBottom, 0, 0, 0, 0, swp::NoMove | swp::NoSize);
    EXPECT_EQ(WindowFromPoint(Point{5, 5}), b);

    Hwnd c1 = Child(a, {0, 0, 50, 50});
    Hwnd c2 = Child(a, {0, 0, 50, 50});
    // Children are listed from the top down, so the newer c2 comes first until it is sent to the
    // bottom.
    EXPECT_EQ(GetChildren(a), (std::vector<Hwnd>{c2, c1}));
    SetWindowPos(c2, kHwndBottom, 0, 0, 0, 0, swp::NoMove | swp::NoSize);
    EXPECT_EQ(GetChildren(a), (std::vector<Hwnd>{c1, c2}));
}

TEST_F(Windows, ShowHideEnableAndVisibilityFollowTheParent) {
    // Style 0 leaves the parent hidden, while Child() sets the visible style on its own window;
    // the child shows only once the parent does.
    Hwnd top = Top({0, 0, 100, 100}, kClass, 0);
    Hwnd child = Child(top, {0, 0, 10, 10});
    EXPECT_FALSE(IsWindowVisible(child)) << "its parent is hidden";
    // The result tells whether the window was visible before, not whether the call worked: false
    // here, true for the hide below.
    EXPECT_FALSE(ShowWindow(top, sw::Show));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(GetActiveWindow(), top);
    auto shows = Messages(top, {wm::ShowWindow});
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].w, 1u);
    EXPECT_TRUE(ShowWindow(top, sw::Hide));
    EXPECT_FALSE(IsWindowVisible(top));

    // The result tells whether the window was disabled before, hence false for disabling an
    // enabled window and true for enabling it again.
    EXPECT_FALSE(EnableWindow(top, false));
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_TRUE(EnableWindow(top, true));
    auto enables = Messages(top, {wm::Enable});
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(enables[0].w, 0u);
    EXPECT_EQ(enables[1].w, 1u);
}

TEST_F(Windows, PropertiesAndReplacedProceduresChainToTheOldOne) {
    // Static, because only a lambda without captures converts to the plain function pointer a
    // window procedure is.
    static WndProc s_old = nullptr;
    static int s_seen = 0;
    Hwnd h = Top({0, 0, 10, 10});
    WndProc sub = [](Hwnd hwnd, uint32_t msg, WParam w, LParam l) -> LResult {
        // This message finds the old procedure through the property, the others through s_old.
        // Adding 1 to w marks the path: 1 is sent and the recorder logs 2.
        if (msg == wm::App + 9) {
            ++s_seen;
            auto old = reinterpret_cast<WndProc>(GetProp(hwnd, "AN_WP"));
            return CallWindowProc(old, hwnd, msg, w + 1, l);
        }
        return CallWindowProc(s_old, hwnd, msg, w, l);
    };
    s_old = SetWindowProc(h, sub);
    EXPECT_EQ(s_old, &RecordingProc);
    // The property must be set before the send below, since the subclass reads the procedure it
    // calls from there.
    EXPECT_TRUE(SetProp(h, "AN_WP", reinterpret_cast<intptr_t>(s_old)));
    SendMessage(h, wm::App + 9, 1, 0);
    EXPECT_EQ(s_seen, 1);
    auto got = Messages(h, {wm::App + 9});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].w, 2u) << "the old procedure saw what the subclass passed on";
    // Removing hands back the stored value; after that the name reads as 0.
    EXPECT_EQ(RemoveProp(h, "AN_WP"), reinterpret_cast<intptr_t>(s_old));
    EXPECT_EQ(GetProp(h, "AN_WP"), 0);
    EXPECT_EQ(SetWindowProc(h, s_old), sub);
}

TEST_F(Windows, PaintComesAfterPostsCoversTheUnionAndUpdateWindowPaintsAtOnce) {
    Hwnd h = Top({0, 0, 200, 100});
    // Uses up what creation left pending, so that only the two areas below count.
    headless::Pump();
    ClearLog();
    Rect a{10, 10, 20, 20}, b{50, 40, 60, 90};
    InvalidateRect(h, &a, false);
    InvalidateRect(h, &b, false);
    // Posted after both invalidations and yet delivered first, as a paint waits until the posted
    // messages are taken.
    PostMessage(h, wm::App, 0, 0);
    Rect update;
    ASSERT_TRUE(GetUpdateRect(h, &update));
    // One rectangle around both areas: the smaller left and top, 10 and 10, with the larger right
    // and bottom, 60 and 90. The gap between them is painted too.
    EXPECT_EQ(update, (Rect{10, 10, 60, 90}));
    std::vector<Rect> painted;
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
        if (msg != wm::Paint)
            return std::nullopt;
        PaintStruct ps;
        // BeginPaint reports the pending area in rcPaint and clears it, which is why GetUpdateRect
        // finds nothing after the pump.
        BeginPaint(hwnd, &ps);
        painted.push_back(ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
    };
    headless::Pump();
    EXPECT_EQ(Codes(Messages(h, {wm::App, wm::Paint})), (std::vector<uint32_t>{wm::App, wm::Paint}));
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], (Rect{10, 10, 60, 90}));
    EXPECT_FALSE(GetUpdateRect(h, nullptr));

    // A null rectangle stands for the whole client area, hence the full 200 by 100 in the second
    // paint.
    InvalidateRect(h, nullptr, false);
    UpdateWindow(h);
    ASSERT_EQ(painted.size(), 2u) << "UpdateWindow paints before it returns";
    EXPECT_EQ(painted[1], (Rect{0, 0, 200, 100}));
    Msg m;
    // The direct paint used up the pending area, so the queue has no second Paint to offer.
    EXPECT_FALSE(PeekMessage(&m));
}

TEST_F(Windows, APaintThatIsIgnoredIsNotRepeatedForEver) {
    Hwnd h = Top({0, 0, 20, 20});
    CurrentHandler() = [&](Hwnd, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
        if (msg == wm::Paint)
            return 0; // never validates
        return std::nullopt;
    };
    InvalidateRect(h, nullptr, false);
    headless::Pump();
    // The area is still invalid after the handler's answer. If that alone brought a new Paint, the
    // pump would go on finding one; the window's first showing and the invalidation together give
    // just one.
    EXPECT_EQ(Messages(h, {wm::Paint}).size(), 1u);
}

TEST_F(Windows, HiddenWindowsAreNotPaintedUntilShown) {
    Hwnd h = Top({0, 0, 20, 20}, kClass, 0);
    // The hidden window gets no Paint from this pump; one arrives after it is shown.
    InvalidateRect(h, nullptr, false);
    headless::Pump();
    EXPECT_TRUE(Messages(h, {wm::Paint}).empty());
    ShowWindow(h, sw::Show);
    headless::Pump();
    EXPECT_EQ(Messages(h, {wm::Paint}).size(), 1u);
}

TEST_F(Windows, UpdateWindowFromAnotherThreadPaintsOnTheOwnerThreadBeforeReturning) {
    Hwnd h = Top({0, 0, 20, 20});
    // Takes the paint due from creation, so the one recorded below comes from the invalidation.
    headless::Pump();
    std::atomic<uint32_t> paintedOn{0};
    CurrentHandler() = [&](Hwnd hwnd, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
        if (msg != wm::Paint)
            return std::nullopt;
        paintedOn = CurrentThreadId();
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        return 0;
    };
    InvalidateRect(h, nullptr, false);
    std::atomic<bool> returned{false};
    std::atomic<uint32_t> seenAtReturn{0};
    std::thread other([&] {
        UpdateWindow(h);
        // Read straight after UpdateWindow: it would still be 0 if the call had returned before
        // the paint. The flag is set last, so the loop below ends only once this value is stored.
        seenAtReturn = paintedOn.load();
        returned = true;
    });
    Msg m;
    // The owner has to keep taking messages, because the other thread's UpdateWindow waits for it
    // to paint; joining at once would leave both waiting.
    while (!returned) {
        while (PeekMessage(&m, 0, 0, 0, pm::Remove)) {
            if (m.message != wm::Paint) // the paint must come through the send, not the queue
                DispatchMessage(&m);
        }
        Sleep(1);
    }
    other.join();
    EXPECT_EQ(seenAtReturn.load(), CurrentThreadId());
    EXPECT_FALSE(GetUpdateRect(h, nullptr));
}

// The display reader hands a manager's place to the owner thread by a post. A place it read
// before the program placed the window itself is out of date once it arrives: applied, it
// left a window at its creation place in the core while the screen showed it where the program
// put it, and clicks on it were hit-tested against the wrong place.
TEST_F(Windows, AManagersPlaceReadBeforeTheProgramsOwnMoveDoesNotUndoIt) {
    // The three rectangles differ in corner and size, so the final one tells which request won:
    // placed is 901 by 524, managers 800 by 500.
    const Rect created{0, 0, 100, 100}, placed{189, 250, 1090, 774}, managers{40, 30, 840, 530};
    struct Case {
        const char* what;
        bool resizeOnly; // a notice that brings a size only (inside the manager's frame)
        bool readAfterMove;
        Rect expected;
    };
    // In the last case only the size is the manager's and the corner stays the program's: 189 +
    // 800 = 989 and 250 + 500 = 750.
    const Case cases[] = {
        {"a place read before the move", false, false, placed},
        {"a size read before the move", true, false, placed},
        {"a place read after the move", false, true, managers},
        {"a size read after the move", true, true, Rect{189, 250, 989, 750}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hwnd h = Top(created);
        // An early notice carries the creation geometry, which the program's move makes out of
        // date; a late one carries the manager's own.
        auto tell = [&] {
            const Rect& told = c.readAfterMove ? managers : created;
            if (c.resizeOnly)
                detail::WindowResizedByManager(h, told.Width(), told.Height(), false);
            else
                detail::WindowPlacedByManager(h, told, false);
        };
        // Told before the move but handled only in the pump below, so the old geometry arrives
        // after the program's own.
        if (!c.readAfterMove)
            tell();
        SetWindowPos(h, 0, placed.left, placed.top, placed.Width(), placed.Height(),
                     swp::NoZOrder | swp::NoActivate);
        if (c.readAfterMove)
            tell();
        headless::Pump();
        Rect r;
        GetWindowRect(h, &r);
        EXPECT_EQ(r, c.expected);
        // Each case needs a fresh window at the creation place; teardown skips the ones destroyed
        // here.
        DestroyWindow(h);
    }
}
