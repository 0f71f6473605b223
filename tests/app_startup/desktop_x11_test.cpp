// The built program as a user has it: Xvfb with a window manager (openbox), driven with
// xdotool. A box over the main window, resizing below the minimum, and the program's threads
// and memory while it is used.

#include "tests/app_startup/program_x11_fixture.h"

#include <X11/Xatom.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

using testgui::TopWindow;

class Desktop : public apptest::ProgramOnXvfb {
protected:
    // Closing asks whether to save first (Yes, No, Cancel): No, the middle button, each time a
    // question comes up, until none does.
    void AnswerClosingQuestions() {
        for (int i = 0; i < 3 && WaitFor([&] { return Box().viewable; }, 3s); ++i) {
            const testgui::TopWindow box = Box();
            ClickAt(box.x + box.width / 2, box.y + box.height - 48);
            WaitFor([&] { return Box().id != box.id || !Box().viewable; }, 5s);
        }
    }
    // Events of the test's own connection that arrive within the time given, counted by a
    // predicate; the connection is drained first.
    int CountEvents(std::chrono::milliseconds period, const std::function<bool(const XEvent&)>& counts) {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
        int n = 0;
        const auto end = std::chrono::steady_clock::now() + period;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                n += counts(e) ? 1 : 0;
            }
            std::this_thread::sleep_for(10ms);
        }
        return n;
    }

    Window ActiveWindow() {
        const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), active, 0, 1, False, XA_WINDOW, &type,
                               &format, &n, &after, &data) == Success &&
            data) {
            if (n == 1)
                w = *reinterpret_cast<Window*>(data);
            XFree(data);
        }
        return w;
    }

    void Key(const char* keys) { testwin::RunTool({"xdotool", "key", keys}); }

    // Every shown frame of the main window inside it, the right column along its right edge and
    // the status bar along its lower edge; `report` lists the frames.
    bool FramesFit(const TopWindow& main, std::string* report) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, main.id, &root, &parent, &children, &count))
            return false;
        bool inside = true;
        int statusBottom = 0, right = 0;
        report->clear();
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable)
                continue;
            *report += std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) +
                       "+" + std::to_string(a.y) + " ";
            inside = inside && a.x >= 0 && a.y >= 0 && a.x + a.width <= main.width &&
                     a.y + a.height <= main.height;
            if (a.y > main.height / 2)
                statusBottom = std::max(statusBottom, a.y + a.height);
            right = std::max(right, a.x + a.width);
        }
        if (children)
            XFree(children);
        return inside && statusBottom >= main.height - 8 && right >= main.width - 8;
    }

    // The window manager's frame around a client: the child of the root that holds it.
    TopWindow ManagerFrame(Window client) {
        Window w = client, root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        while (XQueryTree(display_, w, &root, &parent, &children, &count)) {
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                break;
            w = parent;
        }
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, w, &a))
            return {};
        return TopWindow{w,
                         a.x,
                         a.y,
                         a.width + 2 * a.border_width,
                         a.height + 2 * a.border_width,
                         a.map_state == IsViewable};
    }

    // A window's title as a window manager reads it (WM_NAME).
    std::string Title(Window window) {
        XTextProperty name{};
        if (!XGetWMName(display_, window, &name))
            return {};
        char** list = nullptr;
        int count = 0;
        std::string out;
        if (Xutf8TextPropertyToTextList(display_, &name, &list, &count) == Success && count > 0)
            out = list[0];
        if (list)
            XFreeStringList(list);
        XFree(name.value);
        return out;
    }
};

// Over USB without a unit the connection fails and a box says so. The box keeps the focus
// without a contest with the main window for it (each round of which costs the window manager
// a restack and a redraw); a click on the main window leaves the box in front; Cancel by mouse
// closes it; then the main window takes clicks and Alt+F4 again.
TEST_F(Desktop, ABoxHoldsTheFocusQuietlyAndTheMainWindowAnswersAfterIt) {
    Start({"-splash1100"});
    ASSERT_TRUE(WaitViewable("QUENTAHD")) << child_.Stderr();
    ASSERT_TRUE(WaitBox()) << child_.Stderr();
    const TopWindow main = Find("QUENTAHD");
    const TopWindow box = Box();
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == box.id; }));

    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
    auto activations = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.atom == active;
    };
    EXPECT_LE(CountEvents(2s, activations), 1);

    // A click on the disabled main window: the box stays the active window, and stays so.
    ClickAt(main.x + 300, main.y + 400);
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == box.id; }));
    EXPECT_LE(CountEvents(2s, activations), 1);
    EXPECT_EQ(ActiveWindow(), box.id);

    // Cancel (stay offline), the second of OK and Cancel: the buttons' middles lie 48 pixels
    // above the bottom edge, about 50 pixels either side of the centre.
    const TopWindow shown = Box();
    ClickAt(shown.x + shown.width / 2 + 54, shown.y + shown.height - 48);
    ASSERT_TRUE(WaitFor([&] { return Box().id == 0; })) << "a click on Cancel left the box up";

    testwin::RunTool({"xdotool", "mousemove", std::to_string(main.x + 500), std::to_string(main.y + 300)});
    ClickAt(main.x + 500, main.y + 300);
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == main.id; }));
    Key("alt+F4");
    AnswerClosingQuestions();
    EXPECT_EQ(child_.Wait(kExitWaitMs), 0) << child_.Stderr();
}

// Sizing the main window below its minimum: the window manager holds it at the minimum the
// program gave it, the program agrees, and both stop there (no endless round of resizes), and
// the program still answers.
TEST_F(Desktop, ResizingBelowTheMinimumSettlesAtTheMinimum) {
    Start({"-splash0"});
    ASSERT_TRUE(WaitViewable("QUENTAHD")) << child_.Stderr();
    const TopWindow main = Find("QUENTAHD");
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display_, main.id, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    ASSERT_GT(hints.min_width, 500);
    ASSERT_GT(hints.min_height, 300);

    XSelectInput(display_, main.id, StructureNotifyMask);
    testwin::RunTool({"xdotool", "windowsize", std::to_string(main.id), "500", "300"});
    auto configures = [&](const XEvent& e) {
        return e.type == ConfigureNotify && e.xconfigure.window == main.id;
    };
    // Settled: a second without a change of size.
    EXPECT_TRUE(WaitFor([&] { return CountEvents(1s, configures) == 0; }, 20s)) << "the size keeps changing";
    const TopWindow now = Find("QUENTAHD");
    EXPECT_GE(now.width, hints.min_width);
    EXPECT_GE(now.height, hints.min_height);
    EXPECT_EQ(CountEvents(2s, configures), 0);

    testwin::RunTool({"xdotool", "mousemove", std::to_string(now.x + 300), std::to_string(now.y + 200)});
    std::this_thread::sleep_for(200ms);
    Key("alt+F4");
    AnswerClosingQuestions();
    EXPECT_EQ(child_.Wait(kExitWaitMs), 0) << child_.Stderr();
}

// Sized by the window manager off the window's aspect (xdotool, 1250x760): the program keeps
// its aspect and lays its frames out for the size the window ends with, every shown frame
// inside it and the status bar along its lower edge. The manager reported its own size once
// more while it took the program's, and that report once won: the frames were laid out for
// 760 pixels in a window of 735, the status bar cut off at the bottom.
TEST_F(Desktop, SizedByTheWindowManagerTheFramesFitTheWindow) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u) << child_.Stderr();
    XSelectInput(display_, main.id, StructureNotifyMask);
    testwin::RunTool({"xdotool", "windowsize", std::to_string(main.id), "1250", "760"});
    auto configures = [&](const XEvent& e) {
        return e.type == ConfigureNotify && e.xconfigure.window == main.id;
    };
    // A loaded machine can hold the program's amendment back for more than the quiet second
    // below, so the aspect is waited for first and the size checked again once it settled.
    const int aspectHeight = 1250 * main.height / main.width;
    EXPECT_TRUE(WaitFor(
        [&] {
            const TopWindow w = Find("QUENTAHD");
            return w.width == 1250 && std::abs(w.height - aspectHeight) <= 2;
        },
        20s));
    ASSERT_TRUE(WaitFor([&] { return CountEvents(1s, configures) == 0; }, 20s)) << "the size keeps changing";
    const TopWindow now = Find("QUENTAHD");
    EXPECT_EQ(now.width, 1250);
    EXPECT_NEAR(now.height, aspectHeight, 2) << "the aspect was not kept";

    // The frames: the main window's shown child windows, against its size.
    std::string report;
    EXPECT_TRUE(WaitFor([&] { return FramesFit(now, &report); }))
        << "in " << now.width << "x" << now.height << ": " << report;
}

// The main window dragged larger by the window manager's corner handle, as a person sizes it:
// the frames are laid out for the size the drag ends with. Sizes asked of the manager laid out
// right, but after a drag of the handle the frames stayed at the design size in the top-left
// part of a larger window when the drag's last step pulled one edge alone (the manager's aspect
// makes those of the single-pixel steps below; which step comes last depends on the machine's
// pace, so a busy machine showed it most).
TEST_F(Desktop, DraggedLargerByTheCornerHandleTheFramesFitTheWindow) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u) << child_.Stderr();
    const TopWindow frame = ManagerFrame(main.id);
    ASSERT_TRUE(frame.viewable);
    // openbox's grip: the corner of the handle along the frame's lower edge.
    int x = frame.x + frame.width - 4, y = frame.y + frame.height - 3;
    auto move = [&] { testwin::RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); };
    move();
    testwin::RunTool({"xdotool", "mousedown", "1"});
    // Steps of a hand: larger ones, then single pixels sideways, which the manager's aspect
    // turns into steps that move one side alone.
    for (int step = 0; step < 18; ++step) {
        x += step < 12 ? 15 : 1;
        y += step < 12 ? 10 : 0;
        move();
        std::this_thread::sleep_for(40ms);
    }
    testwin::RunTool({"xdotool", "mouseup", "1"});
    TopWindow now;
    ASSERT_TRUE(WaitFor(
        [&] {
            now = Find("QUENTAHD");
            return now.width > main.width + 60;
        },
        kEventWait))
        << "the handle did not size the window: " << now.width << "x" << now.height;
    // Settled: the same size for a while.
    ASSERT_TRUE(WaitFor(
        [&] {
            const TopWindow before = Find("QUENTAHD");
            std::this_thread::sleep_for(700ms);
            now = Find("QUENTAHD");
            return now.width == before.width && now.height == before.height;
        },
        kEventWait));
    std::string report;
    EXPECT_TRUE(WaitFor([&] { return FramesFit(Find("QUENTAHD"), &report); }))
        << "in " << now.width << "x" << now.height << ": " << report;
}

// Every window the program shows carries a title, and a menu is no window of the manager's.
// A manager that frames every window whatever it is asked (twm) showed the message box and the
// floating panels as "Untitled", and gave each menu a title bar over the menu bar it dropped
// from.
TEST_F(Desktop, ShownWindowsCarryTitlesAndMenusAreNotFramed) {
    Start({"-splash1100"});
    ASSERT_TRUE(WaitViewable("QUENTAHD")) << child_.Stderr();
    ASSERT_TRUE(WaitBox()) << child_.Stderr();
    const TopWindow main = Find("QUENTAHD");
    EXPECT_EQ(Title(main.id), "Quenta HD");
    EXPECT_EQ(Title(Box().id), "Quenta HD - Warning") << "the box's caption";
    const TopWindow box = Box();
    ClickAt(box.x + box.width / 2 + 54, box.y + box.height - 48); // Cancel
    ASSERT_TRUE(WaitFor([&] { return Box().id == 0; }));

    ClickAt(main.x + 55, main.y + 15); // File
    ASSERT_TRUE(WaitFor([&] { return testgui::FindTopWindow(display_, "QHD_POPUPMENU", true).viewable; }));
    XWindowAttributes menu{};
    ASSERT_TRUE(
        XGetWindowAttributes(display_, testgui::FindTopWindow(display_, "QHD_POPUPMENU", true).id, &menu));
    EXPECT_TRUE(menu.override_redirect);
    ClickAt(main.x + 51, main.y + 343); // Credits
    ASSERT_TRUE(WaitBox()) << "the credits panel";
    const TopWindow credits = Box();
    EXPECT_EQ(Title(credits.id), "Credits") << "the panel's title line";
    ClickAt(credits.x + credits.width / 2, credits.y + credits.height / 2); // closes it
    ASSERT_TRUE(WaitFor([&] { return Box().id == 0; }));

    // The floating crossover editor, an instance of a docked panel's class.
    ClickAt(main.x + 156, main.y + 15); // Config
    ASSERT_TRUE(WaitFor([&] { return testgui::FindTopWindow(display_, "QHD_POPUPMENU", true).viewable; }));
    ClickAt(main.x + 159, main.y + 325); // Crossover, to the centre
    ASSERT_TRUE(WaitFor([&] { return !testgui::FindTopWindow(display_, "QHD_POPUPMENU", true).viewable; }));
    std::this_thread::sleep_for(500ms);
    ClickAt(main.x + 655, main.y + 50); // its Editor button
    ASSERT_TRUE(WaitBox()) << "the crossover editor";
    EXPECT_EQ(Title(Box().id), "Crossover and Delay");
}

// Escape on a floating panel does what its close button does. The dynamic EQ and bass boost
// panels kept every key their own handlers did not use, so Escape left them open.
TEST_F(Desktop, EscapeClosesAFloatingPanel) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u) << child_.Stderr();
    const struct {
        const char* panel;
        int gearX, gearY; // the panel's gear on the main window
    } cases[] = {{"Master Delay Compensation", 983, 475}, {"Dynamic EQ", 935, 499}, {"Bass Boost", 935, 547}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        ClickAt(main.x + c.gearX, main.y + c.gearY);
        ASSERT_TRUE(WaitBox());
        EXPECT_EQ(Title(Box().id), c.panel);
        Key("Escape");
        EXPECT_TRUE(WaitFor([&] { return Box().id == 0; })) << "Escape left the panel open";
    }
}

// Escape closes a floating panel after a click inside it too. The view a click left as the
// frame's focus view (the title's drag handle, a chart) counted as an edit that Escape ends,
// so the first Escape did nothing and a second was needed.
TEST_F(Desktop, EscapeAfterAClickInsideAFloatingPanelClosesIt) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u) << child_.Stderr();
    const struct {
        const char* panel;
        int gearX, gearY;   // the panel's gear on the main window
        int clickX, clickY; // where the click lands in the panel
    } cases[] = {{"Master Delay Compensation", 983, 475, 150, 12},
                 {"Dynamic EQ", 935, 499, 150, 12},
                 {"Dynamic EQ", 935, 499, 250, 150},
                 {"Input Sensitivity", 876, 388, 150, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " clicked at " + std::to_string(c.clickX) + "," +
                     std::to_string(c.clickY));
        ClickAt(main.x + c.gearX, main.y + c.gearY);
        ASSERT_TRUE(WaitBox());
        const TopWindow panel = Box();
        EXPECT_EQ(Title(panel.id), c.panel);
        ClickAt(panel.x + c.clickX, panel.y + c.clickY);
        // The click is handled once the manager has made the panel the active window.
        EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == panel.id; }, 5s));
        Key("Escape");
        EXPECT_TRUE(WaitFor([&] { return Box().id == 0; }, 5s)) << "one Escape left the panel open";
        if (Box().id != 0) {
            Key("Escape");
            ASSERT_TRUE(WaitFor([&] { return Box().id == 0; }, 5s));
        }
    }
}

// A start button held down looks pressed, not as it looks under the pointer; released away
// from it, it chooses nothing and looks as before.
TEST_F(Desktop, AStartButtonHeldDownLooksPressedNotHovered) {
    Start({});
    const TopWindow start = ShownSplash();
    ASSERT_TRUE(start.viewable) << child_.Stderr();
    // The USB button, and a place on the background away from every button.
    const plat::Rect button{499, 345, 608, 412};
    const int midX = start.x + 553, midY = start.y + 378;
    auto look = [&] { return testgui::CaptureSettled(display_, start.id, button, 50, 1); };
    auto pointTo = [&](int x, int y) {
        testwin::RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    };
    pointTo(start.x + 100, start.y + 100);
    const plat::Surface normal = look();
    pointTo(midX, midY);
    plat::Surface hovered;
    ASSERT_TRUE(WaitFor(
        [&] {
            hovered = look();
            return testgui::DifferentPixels(hovered, normal) > 500;
        },
        10s))
        << "the button does not light under the pointer";
    testwin::RunTool({"xdotool", "mousedown", "1"});
    plat::Surface pressed;
    EXPECT_TRUE(WaitFor(
        [&] {
            pressed = look();
            return testgui::DifferentPixels(pressed, hovered) > 500;
        },
        10s))
        << "held down, the button looks as it does under the pointer";
    pointTo(start.x + 100, start.y + 100);
    testwin::RunTool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(Find("SplahScreen").viewable) << "a release away from the button chose it";
}

// A start on a machine without sound tells nothing about the sound cards the audio library
// looked for.
TEST_F(Desktop, AStartWithoutSoundSaysNothingOfIt) {
    Start({"-splash1100"});
    ASSERT_TRUE(WaitBox()) << child_.Stderr();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(child_.Stderr().find("ALSA"), std::string::npos) << child_.Stderr();
}

} // namespace
