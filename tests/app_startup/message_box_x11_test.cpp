// The built program on a private Xvfb under a window manager, driven with xdotool: questions
// asked from the menus appear in the program's own box with their buttons, and the button
// pressed by mouse reaches the question's answer; the box and the File and Config menus
// against golden pictures; the hover picture of a menu-bar button.

#include "tests/app_startup/program_x11_fixture.h"

#include "tests/support/gui_harness.h"

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using testgui::TopWindow;

// Frame windows of the program's floating panels, its own message box among them.
constexpr char kPanelClass[] = "QX_MYFRAMEWND";
// The platform's plain box, used only when the program's own one cannot be shown.
constexpr char kPlainBoxClass[] = "QHD_MESSAGEBOX";
// The lit row of a popup menu.
constexpr uint32_t kMenuAccent = 0xFF3FA7D6;

class MessageBoxX11 : public apptest::ProgramOnXvfb {
protected:
    // The viewable window of that class anywhere in the tree (the window manager reparents
    // the windows it manages, and hidden panels share the class), with its place on the
    // screen; id 0 when there is none.
    TopWindow FindViewable(const char* className) { return FindIn(DefaultRootWindow(display_), className); }
    bool WaitShown(const char* className, std::chrono::milliseconds limit = 20s) {
        return WaitFor([&] { return FindViewable(className).id != 0; }, limit);
    }
    bool WaitGone(const char* className, std::chrono::milliseconds limit = 10s) {
        return WaitFor([&] { return FindViewable(className).id == 0; }, limit);
    }
    plat::Surface Capture(const TopWindow& w) {
        return CaptureSettled(w.id, plat::Rect{0, 0, w.width, w.height});
    }
    // The window against its golden picture once the program has painted it: a window just
    // mapped shows what lay under it until then, which a loaded machine puts off.
    ::testing::AssertionResult LooksAsGolden(const TopWindow& w, const std::string& name) {
        ::testing::AssertionResult last = ::testing::AssertionFailure();
        WaitFor(
            [&] {
                last = testgui::MatchesGolden(Capture(w), Golden(name), name);
                return static_cast<bool>(last);
            },
            15s);
        return last;
    }
    plat::Surface CaptureArea(const TopWindow& w, const plat::Rect& r) {
        return CaptureSettled(w.id, r, 30, 1);
    }
    void MoveTo(int x, int y) {
        testwin::RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    }
    // Opens a menu of the menu bar by its button (a point of the main window).
    TopWindow OpenMenu(const TopWindow& main, int x, int y) {
        ClickAt(main.x + x, main.y + y);
        return WaitShown("QHD_POPUPMENU", 5s) ? FindViewable("QHD_POPUPMENU") : TopWindow{};
    }
    // Puts the pointer on a row of an open menu, once, and waits for the row to light.
    bool HoverRow(const TopWindow& menu, int screenY) {
        MoveTo(menu.x + 40, screenY);
        return WaitFor(
            [&] {
                const plat::Surface row =
                    plat::CaptureWindow(display_, menu.id, plat::Rect{0, 0, menu.width, menu.height});
                return row.Valid() && row.ColorAt(4, screenY - menu.y) == kMenuAccent;
            },
            3s);
    }
    // Opens a menu and lights its row (counted in rows and separators).
    TopWindow OpenMenuOnRow(const TopWindow& main, int buttonX, int rows, int separators) {
        const TopWindow menu = OpenMenu(main, buttonX, 16);
        return menu.id && HoverRow(menu, RowMiddle(menu, rows, separators)) ? menu : TopWindow{};
    }
    // A row of an open menu, counted in rows and separators above it.
    static int RowMiddle(const TopWindow& menu, int rows, int separators) {
        return menu.y + 4 + 24 * rows + 9 * separators + 12;
    }
    // Chooses File > Reset Settings (after eight rows and three separators).
    bool ChooseResetSettings(const TopWindow& main) {
        const TopWindow menu = OpenMenuOnRow(main, 56, 8, 3);
        if (!menu.id)
            return false;
        ClickAt(menu.x + 60, RowMiddle(menu, 8, 3));
        return WaitGone("QHD_POPUPMENU", 5s);
    }
    TopWindow Box() { return FindViewable(kPanelClass); }
    // Ticks the box's "do not ask again" by mouse and waits until it shows the tick.
    bool TickRemember(const TopWindow& box) {
        const plat::Rect checkArea{16, box.height - 25, 32, box.height - 9};
        const plat::Surface clear = CaptureArea(box, checkArea);
        ClickAt(box.x + 24, box.y + box.height - 17);
        return WaitFor([&] { return DifferentPixels(CaptureArea(box, checkArea), clear) > 10; });
    }
    // The X keyboard focus is on the window or inside it.
    bool HasFocus(const TopWindow& w) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        while (focus && focus != PointerRoot && focus != w.id) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, focus, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            focus = parent == root ? 0 : parent;
        }
        return focus == w.id;
    }
    // The box, shown and painted.
    TopWindow AwaitBox() {
        if (!WaitShown(kPanelClass))
            return {};
        const TopWindow box = Box();
        // The pointer off the buttons, so none shows its hover picture.
        MoveTo(box.x + box.width / 2, box.y + 40);
        return box;
    }
    std::string Settings() {
        std::ifstream in(*home_ / "config/Corvane/QuentaHD/settings.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Golden(const std::string& name) const {
        return std::string(QHD_SOURCE_DIR) + "/tests/app_startup/golden/" + name + ".png";
    }

private:
    TopWindow FindIn(Window window, const char* className) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return {};
        TopWindow found;
        for (unsigned i = 0; i < count && !found.id; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable)
                continue;
            XClassHint hint{};
            bool match = false;
            if (XGetClassHint(display_, children[i], &hint)) {
                match = hint.res_class && std::string(hint.res_class) == className;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            if (match) {
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
                found = {children[i], x, y, a.width, a.height, true};
            } else {
                found = FindIn(children[i], className);
            }
        }
        if (children)
            XFree(children);
        return found;
    }
};

// The middle of an answer button: 88 pixels wide with 10 between them, on a row 60 pixels
// above the box's lower edge, centred on the box.
plat::Point ButtonMiddle(const TopWindow& box, int index, int count) {
    const int mid = box.width / 2, c = 88;
    const int left = count == 1   ? mid - c / 2
                     : count == 2 ? mid - c - 10 + index * (c + 20)
                                  : mid - 3 * c / 2 - 10 + index * (c + 10);
    return {box.x + left + c / 2, box.y + box.height - 60 + 12};
}

// File > Reset Settings asks in the program's own box (information, OK and Cancel, the check
// box). Cancel changes nothing; OK with the box ticked reaches the answer, which remembers
// it, so the next Reset Settings asks nothing.
TEST_F(MessageBoxX11, ResetSettingsIsAnsweredWithTheButtonPressed) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    ASSERT_TRUE(ChooseResetSettings(main)) << child_.Stderr();
    TopWindow box = AwaitBox();
    ASSERT_NE(box.id, 0u) << child_.Stderr();
    EXPECT_EQ(FindViewable(kPlainBoxClass).id, 0u) << "the plain box asked instead";
    EXPECT_TRUE(LooksAsGolden(box, "message_box_information_ok_cancel"));

    const std::string before = Settings();
    const plat::Point cancel = ButtonMiddle(box, 1, 2);
    ClickAt(cancel.x, cancel.y);
    ASSERT_TRUE(WaitGone(kPanelClass)) << "Cancel by mouse left the box up";
    EXPECT_EQ(Settings(), before);

    ASSERT_TRUE(ChooseResetSettings(main)) << child_.Stderr();
    box = AwaitBox();
    ASSERT_NE(box.id, 0u) << "Cancel remembered an answer";
    ASSERT_TRUE(TickRemember(box)) << "the check box did not tick";
    const plat::Point ok = ButtonMiddle(box, 0, 2);
    ClickAt(ok.x, ok.y);
    ASSERT_TRUE(WaitGone(kPanelClass)) << "OK by mouse left the box up";
    EXPECT_TRUE(WaitFor([&] { return Settings().find("AskReset=dword:1") != std::string::npos; }))
        << Settings();

    // Remembered: the reset happens without a question.
    ASSERT_TRUE(ChooseResetSettings(main)) << child_.Stderr();
    EXPECT_FALSE(WaitShown(kPanelClass, 2s));
    EXPECT_TRUE(child_.Running());
}

// The keyboard answers the box as a person expects: Escape is Cancel, Return the first button
// (here OK, with the remember box ticked by mouse, so the answer leaves its trace in the
// settings).
TEST_F(MessageBoxX11, EscapeCancelsAndReturnTakesTheFirstButton) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    ASSERT_TRUE(ChooseResetSettings(main)) << child_.Stderr();
    TopWindow box = AwaitBox();
    ASSERT_NE(box.id, 0u) << child_.Stderr();
    ASSERT_TRUE(WaitFor([&] { return HasFocus(box); })) << "the box never got the keyboard";
    const std::string before = Settings();
    testwin::RunTool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(WaitGone(kPanelClass)) << "Escape left the box up";
    EXPECT_EQ(Settings(), before);

    ASSERT_TRUE(ChooseResetSettings(main)) << child_.Stderr();
    box = AwaitBox();
    ASSERT_NE(box.id, 0u) << "Escape remembered an answer";
    ASSERT_TRUE(TickRemember(box)) << "the check box did not tick";
    ASSERT_TRUE(WaitFor([&] { return HasFocus(box); }));
    testwin::RunTool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitGone(kPanelClass)) << "Return left the box up";
    EXPECT_TRUE(WaitFor([&] { return Settings().find("AskReset=dword:1") != std::string::npos; }))
        << Settings();
    EXPECT_TRUE(child_.Running());
}

// The box belongs to the main window for the window manager: it is the main window's dialog,
// goes away with it when the main window is minimised and comes back above it when the main
// window is shown again.
TEST_F(MessageBoxX11, TheBoxGoesWithTheMainWindow) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    ASSERT_TRUE(ChooseResetSettings(main)) << child_.Stderr();
    const TopWindow box = AwaitBox();
    ASSERT_NE(box.id, 0u) << child_.Stderr();
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(display_, box.id, &owner));
    EXPECT_EQ(owner, main.id);

    testwin::RunTool({"xdotool", "windowminimize", std::to_string(main.id)});
    EXPECT_TRUE(WaitGone("QUENTAHD")) << "the main window was not minimised";
    EXPECT_TRUE(WaitGone(kPanelClass)) << "the box stayed on the desktop without its window";
    testwin::RunTool({"xdotool", "windowactivate", std::to_string(main.id)});
    ASSERT_TRUE(WaitShown("QUENTAHD"));
    EXPECT_TRUE(WaitShown(kPanelClass)) << "the box did not come back with its window";
    // Still the box that answers: Cancel closes it.
    const TopWindow again = AwaitBox();
    ASSERT_NE(again.id, 0u);
    const plat::Point cancel = ButtonMiddle(again, 1, 2);
    ClickAt(cancel.x, cancel.y);
    EXPECT_TRUE(WaitGone(kPanelClass)) << child_.Stderr();
}

// Menus opened one after another from the program's first moments light the row under the
// pointer on the first move: the place the window manager reported for a menu while it framed
// it was once taken as the menu's, and the move went to the wrong row.
TEST_F(MessageBoxX11, MenusOpenedAtTheStartLightTheRowUnderThePointer) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const TopWindow menu = OpenMenu(main, 56, 16);
        ASSERT_NE(menu.id, 0u) << child_.Stderr();
        EXPECT_TRUE(HoverRow(menu, RowMiddle(menu, 4 + round % 2, 2))) << "the move went unseen";
        testwin::RunTool({"xdotool", "key", "Escape"});
        ASSERT_TRUE(WaitGone("QHD_POPUPMENU", 5s));
    }
}

// The File button clicked again right after Escape closed the menu it opened, the pointer
// still on the button: each click opens the menu again. The second click once came as a
// double click of the first, which the button does not take.
TEST_F(MessageBoxX11, AClickRightAfterEscapeClosedAMenuOpensItAgain) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    ASSERT_NE(OpenMenu(main, 56, 16).id, 0u) << child_.Stderr();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testwin::RunTool({"xdotool", "key", "Escape"});
        ASSERT_TRUE(WaitGone("QHD_POPUPMENU", 5s));
        testwin::RunTool({"xdotool", "click", "1"});
        ASSERT_TRUE(WaitShown("QHD_POPUPMENU", 5s)) << "the click was not taken" << child_.Stderr();
    }
    testwin::RunTool({"xdotool", "key", "Escape"});
}

// The Config menu as its golden picture, and its third entry's question: a warning with its
// text and Yes, No and Cancel; Cancel by mouse closes it and the main window takes clicks
// again.
TEST_F(MessageBoxX11, ConfigMenuAndTheOutputWizardQuestion) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    TopWindow menu = OpenMenuOnRow(main, 156, 0, 0); // the first entry lit
    ASSERT_NE(menu.id, 0u) << child_.Stderr();
    EXPECT_TRUE(LooksAsGolden(menu, "menu_config"));
    ASSERT_TRUE(HoverRow(menu, RowMiddle(menu, 2, 0)));
    ClickAt(menu.x + 60, RowMiddle(menu, 2, 0));
    const TopWindow box = AwaitBox();
    ASSERT_NE(box.id, 0u) << child_.Stderr();
    EXPECT_EQ(FindViewable(kPlainBoxClass).id, 0u) << "the plain box asked instead";
    EXPECT_TRUE(LooksAsGolden(box, "message_box_warning_yes_no_cancel"));
    const plat::Point cancel = ButtonMiddle(box, 2, 3);
    ClickAt(cancel.x, cancel.y);
    ASSERT_TRUE(WaitGone(kPanelClass)) << "Cancel by mouse left the box up";
    EXPECT_NE(OpenMenu(main, 56, 16).id, 0u) << "the main window stayed disabled";
    testwin::RunTool({"xdotool", "key", "Escape"});
}

// The File menu with the pointer on an entry: the entry under the pointer is lit.
TEST_F(MessageBoxX11, FileMenuAsItsGoldenPicture) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    const TopWindow menu = OpenMenuOnRow(main, 56, 4, 2); // Check for Update lit
    ASSERT_NE(menu.id, 0u) << child_.Stderr();
    EXPECT_TRUE(LooksAsGolden(menu, "menu_file"));
    testwin::RunTool({"xdotool", "key", "Escape"});
}

// A menu button shows its hover picture under the pointer only.
TEST_F(MessageBoxX11, MenuBarButtonShowsHover) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    MoveTo(main.x + 600, main.y + 400);
    // The left edges of the File and Config buttons, clear of their captions.
    const auto edge = [&](int x) { return CaptureArea(main, plat::Rect{x, 4, x + 6, 28}); };
    const auto differ = [&] { return DifferentPixels(edge(8), edge(108)); };
    ASSERT_TRUE(WaitFor([&] { return differ() == 0; }));
    MoveTo(main.x + 40, main.y + 16);
    EXPECT_TRUE(WaitFor([&] { return differ() > 20; })) << "no hover picture";
    MoveTo(main.x + 600, main.y + 400);
    EXPECT_TRUE(WaitFor([&] { return differ() == 0; })) << "the hover picture stayed";
}

} // namespace
