// The main window's geometry: each sizing edge, the minimum size, the aspect, the off-aspect
// shrink, the maximised placement on a work area and the snap to it, as tables over the
// pure functions; then a main window on the headless display dragged, maximised and snapped,
// with its frames re-laid out once a drag ends.

#include "tests/toolkit_views/views_fixture.h"

#include "base/utf16.h"
#include "platform/window/backend.h"
#include "toolkit/frame/main_window_geometry.h"

using namespace toolkit;
using namespace testgui;
using namespace viewtest;

namespace {

SizingModel AtAspect(double aspect = 1.7) {
    SizingModel m;
    m.aspect = aspect;
    m.savedWidth = 1020;
    m.savedHeight = 600;
    return m;
}

} // namespace

TEST(MainWindowGeometry, SizingEdges) {
    using plat::Rect;
    namespace z = plat::wmsz;
    SizingModel offByRight = AtAspect();
    offByRight.offAspect = 1;
    offByRight.lockedEdge = 2;
    SizingModel free = AtAspect();
    free.keepAspect = 0;
    struct Case {
        const char* name;
        SizingModel model;
        plat::WParam edge;
        Rect dragged, expected;
        int32_t offAspect, lockedEdge, framesFollow;
        bool show, hide;
    };
    const Case cases[] = {
        {"corner below the minimum width: 720 x 720/aspect",
         AtAspect(),
         z::BottomRight,
         {0, 0, 600, 500},
         {0, 0, 720, 424},
         0,
         0,
         1,
         false,
         false},
        {"top-left corner keeps the aspect, moving the top",
         AtAspect(),
         z::TopLeft,
         {100, 100, 900, 600},
         {100, 129, 900, 600},
         0,
         0,
         1,
         false,
         false},
        {"top-left corner below the minimum moves the left edge too",
         AtAspect(),
         z::TopLeft,
         {400, 0, 1000, 600},
         {280, 176, 1000, 600},
         0,
         0,
         1,
         false,
         false},
        {"top edge: the height the width implies",
         AtAspect(),
         z::Top,
         {0, 50, 1020, 600},
         {0, 0, 1020, 600},
         0,
         0,
         1,
         false,
         false},
        {"left edge: the width the height implies",
         AtAspect(),
         z::Left,
         {100, 0, 1020, 500},
         {170, 0, 1020, 500},
         0,
         0,
         1,
         false,
         false},
        {"right edge inwards: narrower only, off aspect, no re-layout",
         AtAspect(),
         z::Right,
         {0, 0, 900, 600},
         {0, 0, 900, 600},
         1,
         2,
         0,
         false,
         true},
        {"right edge below the minimum",
         AtAspect(),
         z::Right,
         {0, 0, 600, 600},
         {0, 0, 720, 600},
         0,
         0,
         1,
         false,
         false},
        {"right edge back past the remembered width: held there, aspect back",
         offByRight,
         z::Right,
         {0, 0, 1100, 600},
         {0, 0, 1020, 600},
         0,
         0,
         0,
         true,
         true},
        {"bottom edge while off aspect through the right edge: held",
         offByRight,
         z::Bottom,
         {0, 0, 900, 500},
         {0, 0, 900, 600},
         1,
         2,
         0,
         false,
         true},
        {"bottom edge upwards",
         AtAspect(),
         z::Bottom,
         {0, 0, 1020, 500},
         {0, 0, 1020, 500},
         1,
         6,
         0,
         false,
         true},
        {"corner ends the off-aspect state",
         offByRight,
         z::BottomRight,
         {0, 0, 900, 600},
         {0, 0, 900, 529},
         0,
         2,
         1,
         true,
         false},
        {"without the aspect a corner keeps both minimums",
         free,
         z::BottomRight,
         {0, 0, 500, 300},
         {0, 0, 720, 437},
         0,
         0,
         1,
         false,
         false},
        {"portrait aspect: the height first",
         AtAspect(0.5),
         z::BottomRight,
         {0, 0, 300, 300},
         {0, 0, 219, 437},
         0,
         0,
         1,
         false,
         false},
        {"another edge value: minimum width, height from the aspect",
         AtAspect(),
         0,
         {0, 0, 500, 100},
         {0, 0, 720, 424},
         0,
         0,
         1,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizingModel m = c.model;
        Rect r = c.dragged;
        SizingEffects fx = ApplySizing(m, c.edge, r, 1020, 600);
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(m.offAspect, c.offAspect);
        EXPECT_EQ(m.lockedEdge, c.lockedEdge);
        EXPECT_EQ(m.framesFollowSize, c.framesFollow);
        EXPECT_EQ(fx.showSnapshot, c.show);
        EXPECT_EQ(fx.hideSnapshot, c.hide);
    }
}

TEST(MainWindowGeometry, AspectCheck) {
    SizingModel m = AtAspect();
    m.offAspect = 1;
    EXPECT_FALSE(CheckAspect(m, 0, 900, 600)); // still off aspect
    EXPECT_EQ(m.offAspect, 1);
    EXPECT_FALSE(CheckAspect(m, 0, 1019, 599)); // 1.70117: not within 0.001
    EXPECT_TRUE(CheckAspect(m, 0, 1020, 600));
    EXPECT_EQ(m.offAspect, 0);
    EXPECT_EQ(m.savedWidth, 1020);
    m.offAspect = 1;
    EXPECT_TRUE(CheckAspect(m, 1, 900, 600));  // forced
    EXPECT_FALSE(CheckAspect(m, 1, 900, 600)); // not off aspect: nothing to end
}

TEST(MainWindowGeometry, MaximisedPlacementOnTheWorkArea) {
    struct Case {
        const char* name;
        double aspect;
        int32_t workWidth, workHeight, border;
        plat::Point defaultPosition, size, position;
    };
    const Case cases[] = {
        {"wide screen: full height, centred horizontally", 1.7, 1920, 1040, 0, {0, 0}, {1768, 1040}, {76, 0}},
        {"tall screen: full width, centred vertically", 1.7, 1080, 1900, 0, {0, 0}, {1080, 635}, {0, 633}},
        {"with a frame border", 1.7, 1920, 1040, 16, {-8, -8}, {1795, 1056}, {63, -8}},
        {"portrait aspect fits the height", 0.5, 1920, 1040, 0, {0, 0}, {520, 1040}, {700, 0}},
        {"portrait aspect falls back to the width", 0.5, 400, 1040, 0, {0, 0}, {400, 800}, {0, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::MinMaxInfo info;
        info.maxPosition = c.defaultPosition;
        MaximizedPlacement(c.aspect, c.workWidth, c.workHeight, c.border, info);
        EXPECT_EQ(info.maxSize, c.size);
        EXPECT_EQ(info.maxPosition, c.position);
    }
}

TEST(MainWindowGeometry, SnapToTheWorkArea) {
    struct Case {
        const char* name;
        plat::WindowPos in;
        bool snapped;
        int32_t cx, cy, filledWidth, filledHeight;
    };
    const Case cases[] = {
        {"full height at another aspect", {0, 0, 0, 0, 1000, 1040, 0}, true, 1768, 1040, 0, 1},
        {"full width", {0, 0, 0, 0, 1920, 700, 0}, true, 1768, 1040, 1, 0},
        {"at the aspect: left alone", {0, 0, 0, 0, 1020, 600, 0}, false, 1020, 600, 0, 0},
        {"not reaching the work area", {0, 0, 0, 0, 800, 700, 0}, false, 800, 700, 0, 0},
        {"neither moved nor sized",
         {0, 0, 0, 0, 1000, 1040, plat::swp::NoMove | plat::swp::NoSize},
         false,
         1000,
         1040,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::WindowPos p = c.in;
        int32_t fw = 0, fh = 0;
        EXPECT_EQ(SnapToWorkArea(1.7, 1920, 1040, 0, p, &fw, &fh), c.snapped);
        EXPECT_EQ(p.cx, c.cx);
        EXPECT_EQ(p.cy, c.cy);
        EXPECT_EQ(fw, c.filledWidth);
        EXPECT_EQ(fh, c.filledHeight);
    }
}

namespace {

plat::LResult GeometryMainProc(plat::Hwnd h, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (auto* host = reinterpret_cast<MainView*>(plat::GetWindowUserData(h)))
        host->HandleMainWindowMessage(msg, w, l);
    return plat::DefWindowProc(h, msg, w, l);
}

// A main window whose procedure hands its size messages to the host, with one frame of
// half the design's size.
class SizedGui {
public:
    explicit SizedGui(const std::string& size = "1020,600") {
        plat::WindowClass cls;
        cls.name = "test.geometry.main";
        cls.proc = &GeometryMainProc;
        plat::RegisterClass(cls);
        mainWindow = plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow,
                                          0, 0, 1020, 600, 0, 0, nullptr);
        MainViewOptions options;
        options.readDescription = false;
        options.programFolder = u"/nonexistent-program-folder";
        host = std::make_unique<RecordingHost>(mainWindow, options);
        std::string xml = "<quentaHD Size=\"" + size + R"(">
          <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="510" bPxPos="300" ResizeEnable="1" BackColRGB="38,38,38">
            <multistate ID="2" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="40"/>
          </Interface></quentaHD>)";
        status = host->LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
        plat::SetWindowUserData(mainWindow, reinterpret_cast<intptr_t>(host.get()));
        plat::headless::Pump();
    }
    ~SizedGui() {
        plat::SetWindowUserData(mainWindow, 0);
        host.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    plat::RectF FrameRect() const { return host->GetFrames()[0]->GetRect(); }
    plat::Rect WindowRect() const {
        plat::Rect r;
        plat::GetWindowRect(mainWindow, &r);
        return r;
    }

    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingHost> host;
    int32_t status = -1;
};

using MainWindowSizing = ViewsTest;

} // namespace

// A design size the window arithmetic (borders added, 1.5 times on large screens) cannot
// hold is refused with the description's report, and the window keeps its size.
TEST_F(MainWindowSizing, SizesBeyondAScreenAreRefused) {
    for (const char* size : {"1020,-2147483648", "2147483647,600", "0,600", "16385,600"}) {
        SizedGui gui(size);
        EXPECT_EQ(gui.status, kDescriptionBadDocument) << size;
        EXPECT_EQ(gui.WindowRect().Width(), 1020) << size;
        EXPECT_TRUE(gui.host->GetFrames().empty()) << size;
    }
    SizedGui largest("16384,9000");
    EXPECT_EQ(largest.status, kDescriptionOk);
}

TEST_F(MainWindowSizing, DragsShowTheSnapshotAndReLayOutOnceAtTheEnd) {
    SizedGui gui;
    ASSERT_EQ(gui.status, 0);
    EXPECT_NEAR(gui.host->GetAspect(), 1.7, 1e-12);
    plat::Rect start = gui.WindowRect();
    EXPECT_EQ(gui.FrameRect(), (plat::RectF{0, 0, 510, 300}));

    // A corner dragged below the minimum width: 720 x 424; the frames wait for the end.
    plat::headless::BeginSizeDrag(gui.mainWindow);
    plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::BottomRight,
                               plat::Rect{start.left, start.top, start.left + 600, start.top + 500});
    plat::Rect r = gui.WindowRect();
    EXPECT_EQ(r.Width(), 720);
    EXPECT_EQ(r.Height(), 424);
    ASSERT_NE(gui.host->GetSnapshot(), nullptr);
    EXPECT_EQ(gui.host->GetSnapshot()->Width(), 1020); // the picture taken at the first step
    EXPECT_TRUE(plat::IsWindowVisible(gui.host->GetSnapshotWindow()));
    EXPECT_EQ(gui.FrameRect().width, 510);
    plat::headless::EndSizeDrag(gui.mainWindow);
    EXPECT_EQ(gui.host->GetSnapshot(), nullptr);
    EXPECT_FALSE(plat::IsWindowVisible(gui.host->GetSnapshotWindow()));
    EXPECT_EQ(gui.FrameRect().width, 360);
    EXPECT_NEAR(gui.FrameRect().height, 300 * 424 / 600.0, 0.5);

    // The right edge of a window at the minimum stays there.
    plat::headless::BeginSizeDrag(gui.mainWindow);
    plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::Right,
                               plat::Rect{start.left, start.top, start.left + 650, start.top + 424});
    EXPECT_EQ(gui.WindowRect().Width(), 720);
    plat::headless::EndSizeDrag(gui.mainWindow);
}

TEST_F(MainWindowSizing, ASingleEdgeShrinkKeepsTheFramesAndMaximisingFillsTheWorkArea) {
    SizedGui gui;
    plat::Rect start = gui.WindowRect();
    plat::headless::BeginSizeDrag(gui.mainWindow);
    plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::Right,
                               plat::Rect{start.left, start.top, start.left + 900, start.bottom});
    EXPECT_EQ(gui.WindowRect().Width(), 900);
    EXPECT_EQ(gui.host->GetSizingModel().offAspect, 1);
    EXPECT_FALSE(plat::IsWindowVisible(gui.host->GetSnapshotWindow()));
    plat::headless::EndSizeDrag(gui.mainWindow);
    EXPECT_EQ(gui.FrameRect(), (plat::RectF{0, 0, 510, 300}));
    // Back out past the remembered width: held there; the next step finds the window at its
    // aspect, which ends the off-aspect state.
    plat::headless::BeginSizeDrag(gui.mainWindow);
    plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::Right,
                               plat::Rect{start.left, start.top, start.left + 1100, start.bottom});
    EXPECT_EQ(gui.WindowRect().Width(), 1020);
    EXPECT_EQ(gui.host->GetSizingModel().offAspect, 1);
    plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::Right,
                               plat::Rect{start.left, start.top, start.left + 1110, start.bottom});
    EXPECT_EQ(gui.WindowRect().Width(), 1020);
    EXPECT_EQ(gui.host->GetSizingModel().offAspect, 0);
    plat::headless::EndSizeDrag(gui.mainWindow);
    EXPECT_EQ(gui.FrameRect(), (plat::RectF{0, 0, 510, 300}));

    // Maximising: the largest window of the aspect on the 1920 x 1040 work area.
    plat::ShowWindow(gui.mainWindow, plat::sw::ShowMaximized);
    plat::headless::Pump();
    plat::Rect r = gui.WindowRect();
    EXPECT_EQ(r.Width(), 1768);
    EXPECT_EQ(r.Height(), 1040);
    EXPECT_EQ(r.left, 76);
    EXPECT_EQ(gui.FrameRect().width, 884);
    EXPECT_EQ(gui.host->GetSnapshot(), nullptr);
}

// A window manager that reports the size it was dragged to once more after taking the
// program's amendment: the amendment's echo then looks like the bottom edge moving up alone.
// The drag still ends with the window at its aspect, and the frames laid out for that size.
TEST_F(MainWindowSizing, ADragEndingAtTheAspectLaysTheFramesOutAfterALateReport) {
    SizedGui gui;
    plat::Rect start = gui.WindowRect();
    plat::headless::BeginSizeDrag(gui.mainWindow);
    plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::BottomRight,
                               plat::Rect{start.left, start.top, start.left + 1250, start.top + 760});
    EXPECT_EQ(gui.WindowRect().Height(), 735);
    plat::SetWindowPos(gui.mainWindow, 0, start.left, start.top, 1250, 760,
                       plat::swp::NoZOrder | plat::swp::NoActivate);
    plat::headless::Pump();
    plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::Bottom,
                               plat::Rect{start.left, start.top, start.left + 1250, start.top + 735});
    EXPECT_EQ(gui.WindowRect().Height(), 735);
    plat::headless::EndSizeDrag(gui.mainWindow);
    EXPECT_EQ(gui.host->GetSizingModel().offAspect, 0);
    EXPECT_EQ(gui.FrameRect().width, 625);
    EXPECT_NEAR(gui.FrameRect().height, 300 * 735 / 600.0, 0.5);
}

// A corner drag whose last step pulls one edge a pixel past the size the corner gave (a
// manager keeping the aspect turns single-pixel moves into such steps): that edge is held at
// the size before, at the aspect, and the frames are laid out for it when the drag ends. They
// stayed at the design size in the top-left part of the larger window, and a later size given
// by the window manager left them there too.
TEST_F(MainWindowSizing, ADragEndingOnAHeldEdgeLaysTheFramesOutForTheLargerWindow) {
    struct Case {
        const char* name;
        plat::WParam lastEdge;
        int32_t dx, dy; // the last step beyond the corner's size
    };
    const Case cases[] = {{"right edge", plat::wmsz::Right, 1, 0}, {"bottom edge", plat::wmsz::Bottom, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizedGui gui;
        const plat::Rect start = gui.WindowRect();
        plat::headless::BeginSizeDrag(gui.mainWindow);
        plat::headless::SizeDragTo(gui.mainWindow, plat::wmsz::BottomRight,
                                   plat::Rect{start.left, start.top, start.left + 1190, start.top + 700});
        ASSERT_EQ(gui.WindowRect().Width(), 1190);
        ASSERT_EQ(gui.WindowRect().Height(), 700);
        plat::headless::SizeDragTo(
            gui.mainWindow, c.lastEdge,
            plat::Rect{start.left, start.top, start.left + 1190 + c.dx, start.top + 700 + c.dy});
        EXPECT_EQ(gui.WindowRect().Width(), 1190);
        EXPECT_EQ(gui.WindowRect().Height(), 700);
        plat::headless::EndSizeDrag(gui.mainWindow);
        EXPECT_EQ(gui.host->GetSizingModel().offAspect, 0);
        EXPECT_EQ(gui.FrameRect().width, 595);
        EXPECT_EQ(gui.FrameRect().height, 350);
        EXPECT_FALSE(plat::IsWindowVisible(gui.host->GetSnapshotWindow()));

        // A size the window manager gives afterwards (not a drag) is followed as well.
        plat::SetWindowPos(gui.mainWindow, 0, start.left, start.top, 1360, 800,
                           plat::swp::NoZOrder | plat::swp::NoActivate);
        plat::headless::Pump();
        EXPECT_EQ(gui.FrameRect().width, 680);
        EXPECT_EQ(gui.FrameRect().height, 400);
    }
}

TEST_F(MainWindowSizing, ASnapToTheFullHeightEndsMaximised) {
    SizedGui gui;
    plat::SetWindowPos(gui.mainWindow, 0, 0, 0, 1000, 1040, plat::swp::NoZOrder);
    plat::headless::Pump();
    EXPECT_TRUE(plat::IsZoomed(gui.mainWindow));
    EXPECT_EQ(gui.WindowRect().Width(), 1768);
    EXPECT_EQ(gui.FrameRect().height, 520);
}

// A window manager maximises to the whole work area, whatever the aspect, and restores the
// size from before. That maximised size is no size of the user's that reached the work area:
// taken for one, the restore was maximised again at once, and the restore button needed a
// second press that left the window as wide as the screen.
TEST_F(MainWindowSizing, AWindowManagersMaximiseRestoresToTheSizeBefore) {
    SizedGui gui;
    const plat::Rect before = gui.WindowRect();
    plat::detail::WindowPlacedByManager(gui.mainWindow, plat::Rect{0, 0, 1920, 1040}, true);
    plat::headless::Pump();
    EXPECT_TRUE(plat::IsZoomed(gui.mainWindow));
    EXPECT_EQ(gui.WindowRect(), (plat::Rect{0, 0, 1920, 1040})) << "the manager's size, kept";
    plat::detail::WindowPlacedByManager(gui.mainWindow, before, false);
    plat::headless::Pump();
    EXPECT_FALSE(plat::IsZoomed(gui.mainWindow));
    EXPECT_EQ(gui.WindowRect(), before);
    EXPECT_EQ(gui.FrameRect(), (plat::RectF{0, 0, 510, 300}));
}

TEST_F(MainWindowSizing, APictureOfTheClientAreaGoesToTheProgramFolder) {
    SizedGui gui;
    TempFolder dir;
    // The host of SizedGui has no program folder of its own: a second one, on the same window.
    MainViewOptions options;
    options.readDescription = false;
    options.programFolder = Utf8ToUtf16(dir.path());
    RecordingHost host(gui.mainWindow, options);
    std::string path = host.SaveClientPicture();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(dir.path(), 0), 0u);
    EXPECT_EQ(path.substr(path.size() - 4), ".bmp");
    plat::Image picture = plat::LoadImageFile(path);
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.Width(), 1020);
    EXPECT_EQ(picture.ColorAt(500, 500), 0xFF1D1D1Du);
}
