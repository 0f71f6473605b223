// Presenting surfaces to real X11 windows, on a virtual X server this test starts itself:
// windows made with Xlib directly, and a window of the window layer painting its buffer.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/draw/canvas.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"
#include "tests/platform_draw/draw_test_util.h"

using namespace plat;
using drawtest::ColourDistance;

namespace {

// Xvfb on the first free display number, for the whole test program.
class VirtualServer : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM); // no stray server if the test dies
            // The server must not hold the test's output open after the test ends.
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number and then a line break once it accepts
        // connections; closing the pipe before the line break would make it give up.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty() && c == '\n')
            display_ = ":" + number;
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    static const std::string& Name() { return display_; }

private:
    pid_t pid_ = -1;
    static inline std::string display_;
};

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new VirtualServer);

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        drawtest::PinFonts();
        display_ = XOpenDisplay(VirtualServer::Name().c_str());
        ASSERT_NE(display_, nullptr) << "display " << VirtualServer::Name();
    }
    void TearDown() override {
        if (display_)
            XCloseDisplay(display_);
    }

    Window MakeWindow(int w, int h) {
        Window win = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(w),
                                         unsigned(h), 0, 0, 0);
        XSelectInput(display_, win, ExposureMask);
        XMapWindow(display_, win);
        XSync(display_, False);
        return win;
    }

    // Handles expose events for a while, presenting each exposed area from the surface.
    int PumpExposes(Window win, WindowTarget& target, const Surface& back, int waitMs) {
        int handled = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < until) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == Expose && e.xexpose.window == win) {
                    target.Present(back, Rect{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                              e.xexpose.y + e.xexpose.height});
                    ++handled;
                }
            }
            if (handled && !XPending(display_))
                break;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 20);
        }
        XSync(display_, False);
        return handled;
    }

    static Surface Scene(int w, int h) {
        Surface s(w, h);
        s.Fill(0xFF1D1D1D);
        Canvas c(s);
        c.FillEllipse(0xFFE04040, RectF{10, 10, 80, 60});
        c.DrawLine(Pen(0xFF40C0FF, 3, DashStyle::Dash), PointF{0, 90}, PointF{float(w), 20});
        plat::Font f;
        c.DrawString("Quenta HD", f, RectF{0, 0, float(w), float(h)},
                     StringFormatFromAlignment(kAlignCenter | kAlignVCenter), 0xFFFFFFFF);
        return s;
    }

    static int Mismatches(const Surface& a, const Surface& b, int tolerance = 1) {
        int n = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                n += ColourDistance(a.PixelAt(x, y), b.PixelAt(x, y)) > tolerance;
        return n;
    }

    Display* display_ = nullptr;
};

} // namespace

TEST_F(PresentTest, ExposedWindowShowsTheSurface) {
    const int w = 200, h = 120;
    Window win = MakeWindow(w, h);
    auto target = std::make_unique<WindowTarget>(display_, win);
    ASSERT_TRUE(target->Valid());
    Surface back = Scene(w, h);
    EXPECT_GT(PumpExposes(win, *target, back, 3000), 0);
    Surface shot = CaptureWindow(display_, win, Rect{0, 0, w, h});
    ASSERT_TRUE(shot.Valid());
    EXPECT_EQ(Mismatches(shot, back), 0);

    // A later expose of a part repaints just that part from the (changed) buffer.
    Surface changed = back.Clone();
    changed.Fill(0xFF00FF00);
    XClearArea(display_, win, 20, 30, 40, 25, True);
    EXPECT_GT(PumpExposes(win, *target, changed, 3000), 0);
    shot = CaptureWindow(display_, win, Rect{0, 0, w, h});
    EXPECT_EQ(shot.PixelAt(20, 30), 0xFF00FF00u);
    EXPECT_EQ(shot.PixelAt(59, 54), 0xFF00FF00u);
    EXPECT_EQ(shot.PixelAt(60, 54), back.PixelAt(60, 54));
    EXPECT_EQ(shot.PixelAt(19, 30), back.PixelAt(19, 30));
    target.reset(); // before its window
    XDestroyWindow(display_, win);
}

// A target given the window's size asks nothing of the server and shows the surface as one
// that read the size does.
TEST_F(PresentTest, ATargetOfAKnownSizeSendsNothingUntilItPresents) {
    const int w = 160, h = 90;
    Window first = MakeWindow(w, h), win = MakeWindow(w, h);
    // The first target of a display sets up the drawing library's own state for it.
    auto warm = std::make_unique<WindowTarget>(display_, first);
    XSync(display_, False);
    const unsigned long before = NextRequest(display_);
    auto target = std::make_unique<WindowTarget>(display_, win, w, h);
    EXPECT_EQ(NextRequest(display_), before);
    ASSERT_TRUE(target->Valid());
    EXPECT_EQ(target->Width(), w);
    EXPECT_EQ(target->Height(), h);
    EXPECT_FALSE(WindowTarget(display_, win, 0, h).Valid());
    Surface back = Scene(w, h);
    EXPECT_GT(PumpExposes(win, *target, back, 3000), 0);
    Surface shot = CaptureWindow(display_, win, Rect{0, 0, w, h});
    EXPECT_EQ(Mismatches(shot, back), 0);
    target.reset();
    warm.reset();
    XDestroyWindow(display_, win);
    XDestroyWindow(display_, first);
}

TEST_F(PresentTest, PartOfASurfaceToAnotherPlaceAndStretched) {
    const int w = 100, h = 80;
    Window win = MakeWindow(w, h);
    auto owned = std::make_unique<WindowTarget>(display_, win);
    WindowTarget& target = *owned;
    Surface blank(w, h);
    blank.Fill(0xFF000000);
    PumpExposes(win, target, blank, 3000);

    Surface src(40, 40);
    Rect quarter{20, 20, 40, 40};
    src.Fill(0xFFFF0000);
    src.Fill(0xFF0000FF, &quarter);
    target.Present(src, Rect{20, 20, 40, 40}, 5, 5); // the blue quarter at (5, 5)
    XSync(display_, False);
    Surface shot = CaptureWindow(display_, win, Rect{0, 0, w, h});
    EXPECT_EQ(shot.PixelAt(5, 5), 0xFF0000FFu);
    EXPECT_EQ(shot.PixelAt(24, 24), 0xFF0000FFu);
    EXPECT_EQ(shot.PixelAt(25, 25), 0xFF000000u);
    EXPECT_EQ(shot.PixelAt(4, 5), 0xFF000000u);

    target.PresentStretched(src, RectF{0, 0, float(w), float(h)});
    XSync(display_, False);
    shot = CaptureWindow(display_, win, Rect{0, 0, w, h});
    EXPECT_LE(ColourDistance(shot.PixelAt(10, 10), 0xFFFF0000), 1);
    EXPECT_LE(ColourDistance(shot.PixelAt(90, 70), 0xFF0000FF), 1);
    owned.reset();
    XDestroyWindow(display_, win);
}

// The window takes the buffer's colour bytes and drops its alpha, whether the rows go to the
// server as they lie or through cairo (an area reaching past the surface): a translucent pixel
// shows its premultiplied colour, and the part of an area beyond the surface shows black.
TEST_F(PresentTest, TranslucentPixelsAndAreasPastTheSurfaceShowAsTheyDidThroughCairo) {
    const int w = 64, h = 48;
    Window win = MakeWindow(w, h);
    auto target = std::make_unique<WindowTarget>(display_, win);
    Surface blank(w, h);
    blank.Fill(0xFF808080);
    PumpExposes(win, *target, blank, 3000);

    Surface src(32, 24); // its rows are narrower than the window's
    src.Fill(0xFF102030);
    const Rect corner{0, 0, 8, 8};
    src.Fill(0x80402010, &corner);
    target->Present(src, Rect{0, 0, 32, 24}, 4, 4);
    XSync(display_, False);
    Surface shot = CaptureWindow(display_, win, Rect{0, 0, w, h});
    EXPECT_EQ(shot.PixelAt(4, 4), 0xFF201008u); // stored premultiplied
    EXPECT_EQ(shot.PixelAt(20, 20), 0xFF102030u);
    EXPECT_EQ(shot.PixelAt(3, 3), 0xFF808080u);
    EXPECT_EQ(shot.PixelAt(36, 28), 0xFF808080u);

    target->Present(src, Rect{24, 0, 40, 8}, 40, 30); // half of it past the surface's right edge
    XSync(display_, False);
    shot = CaptureWindow(display_, win, Rect{0, 0, w, h});
    EXPECT_EQ(shot.PixelAt(40, 30), 0xFF102030u);
    EXPECT_EQ(shot.PixelAt(47, 37), 0xFF102030u);
    EXPECT_EQ(shot.PixelAt(48, 30), 0xFF000000u);
    EXPECT_EQ(shot.PixelAt(55, 37), 0xFF000000u);
    EXPECT_EQ(shot.PixelAt(56, 30), 0xFF808080u);
    target.reset();
    XDestroyWindow(display_, win);
}

TEST_F(PresentTest, TextMeasuresTheSameOnWindowAndImageSurfaces) {
    Window win = MakeWindow(120, 40);
    {
        WindowTarget target(display_, win);
        Surface image(120, 40);
        Canvas onWindow(target);
        Canvas onImage(image);
        plat::Font f;
        f.size = 11;
        for (const char* text : {"Quenta HD", "Subwoofer -6.5 dB", "WWWiii"}) {
            SizeF a = onWindow.MeasureString(text, f);
            SizeF b = onImage.MeasureString(text, f);
            EXPECT_EQ(a.width, b.width) << text;
            EXPECT_EQ(a.height, b.height) << text;
        }
    }
    XDestroyWindow(display_, win);
}

TEST_F(PresentTest, ScreenDpiComesFromTheResourceDatabase) {
    EXPECT_EQ(ScreenDpi(display_), 96.0f);
    const char* resources = "Xft.dpi:\t120\n";
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources), int(strlen(resources)));
    XSync(display_, False);
    Display* second = XOpenDisplay(VirtualServer::Name().c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ScreenDpi(second), 120.0f);
    XCloseDisplay(second);
    XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
    XSync(display_, False);
    EXPECT_EQ(ScreenDpi(nullptr), 96.0f);
}

TEST_F(PresentTest, MissingWindowGivesAnInvalidTargetThatIgnoresCalls) {
    WindowTarget none(display_, 0);
    EXPECT_FALSE(none.Valid());
    Surface s(4, 4);
    none.Present(s, Rect{0, 0, 4, 4});
    Canvas c(none); // draws nowhere, does not fail
    c.FillRectangle(0xFFFF0000, RectF{0, 0, 4, 4});
}

namespace {

// A frame of the window layer that composes into a back buffer and copies the painted
// area into its window, as the toolkit's frames do.
struct Frame {
    Surface back;
    std::unique_ptr<WindowTarget> target;
    int paints = 0;
};

LResult FrameProc(Hwnd h, uint32_t msg, WParam w, LParam l) {
    auto* frame = reinterpret_cast<Frame*>(GetWindowUserData(h));
    if (msg == wm::Create) {
        SetWindowUserData(h, reinterpret_cast<intptr_t>(reinterpret_cast<CreateStruct*>(l)->createParams));
        return 0;
    }
    if (msg == wm::Paint && frame) {
        PaintStruct ps;
        BeginPaint(h, &ps);
        if (!frame->target) {
            NativeWindow nw = GetNativeWindow(h);
            frame->target = std::make_unique<WindowTarget>(static_cast<Display*>(nw.display), nw.window);
        }
        frame->target->Present(frame->back, ps.rcPaint);
        ++frame->paints;
        EndPaint(h, &ps);
        return 0;
    }
    if (msg == wm::Destroy && frame)
        frame->target.reset(); // before the X window goes
    return DefWindowProc(h, msg, w, l);
}

bool PumpUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Msg m;
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessage(&m))
            DispatchMessage(&m);
        if (done())
            return true;
        Sleep(2);
    }
    return false;
}

} // namespace

TEST_F(PresentTest, WindowOfTheWindowLayerPaintsItsBackBuffer) {
    setenv("DISPLAY", VirtualServer::Name().c_str(), 1);
    ASSERT_TRUE(InitDisplay(DisplayKind::X11));
    ASSERT_TRUE(RegisterClass(WindowClass{"DrawPresentFrame", cs::HRedraw | cs::VRedraw, FrameProc, 0}));
    const int w = 220, h = 140;
    Frame frame;
    frame.back = Scene(w, h);
    Hwnd win = CreateWindowEx(0, "DrawPresentFrame", "present", ws::Overlapped, 20, 20, w, h, 0, 0, &frame);
    ASSERT_NE(win, 0u);
    ShowWindow(win, sw::Show);
    NativeWindow nw = GetNativeWindow(win);
    auto* dpy = static_cast<Display*>(nw.display);
    ASSERT_NE(dpy, nullptr);
    auto shown = [&] {
        XSync(dpy, False);
        return frame.paints > 0 &&
               Mismatches(CaptureWindow(dpy, nw.window, Rect{0, 0, w, h}), frame.back) == 0;
    };
    EXPECT_TRUE(PumpUntil(shown));

    // A changed area reaches the screen through invalidation and the next paint.
    Rect area{30, 40, 90, 70};
    frame.back.Fill(0xFF00FF00, &area);
    InvalidateRect(win, &area, false);
    UpdateWindow(win);
    EXPECT_TRUE(PumpUntil(shown));

    DestroyWindow(win);
    UnregisterClass("DrawPresentFrame");
    ShutdownDisplay();
}
