// The built program on a private Xvfb, its menu bar clicked with xdotool: the File button
// opens its menu, and a memory number selects its memory (the button shows it). Skipped
// with a message when Xvfb, xdotool or the packs are missing.

#include "tests/app_startup/program_x11_fixture.h"

namespace {

using namespace std::chrono_literals;

using testgui::TopWindow;

class MenuBarX11 : public apptest::ProgramOnXvfb {
protected:
    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Start({"-splash0"});
        ASSERT_TRUE(WaitFor([&] { return Find("QUENTAHD").viewable; })) << child_.Stderr();
        main_ = Find("QUENTAHD");
    }

    // A point of the main window's client area (the menu bar lies at its top left).
    void Click(int x, int y) { ClickAt(main_.x + x, main_.y + y); }
    // The pixels of a rectangle of the main window, every one compared until they settle.
    plat::Surface Capture(const plat::Rect& r) { return CaptureSettled(main_.id, r, 30, 1); }

    TopWindow main_;
};

TEST_F(MenuBarX11, TheFileButtonOpensItsMenu) {
    EXPECT_FALSE(Find("QHD_POPUPMENU").viewable);
    Click(56, 16); // the File button, under its caption
    ASSERT_TRUE(WaitFor([&] { return Find("QHD_POPUPMENU").viewable; })) << child_.Stderr();
    // Just below the button's lower-left corner.
    const TopWindow popup = Find("QHD_POPUPMENU");
    EXPECT_EQ(popup.x, main_.x + 8);
    EXPECT_EQ(popup.y, main_.y + 28);
    testwin::RunTool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return !Find("QHD_POPUPMENU").viewable; }));
    EXPECT_TRUE(child_.Running());
}

TEST_F(MenuBarX11, AMemoryNumberSelectsItsMemory) {
    // Memory 4's button with its number over it; memory 1 is the current one at the start.
    const plat::Rect memory4{842, 4, 870, 28};
    const plat::Rect memory1{740, 4, 768, 28};
    const plat::Surface before4 = Capture(memory4);
    const plat::Surface before1 = Capture(memory1);
    Click(856, 16);
    ASSERT_TRUE(WaitFor([&] { return DifferentPixels(Capture(memory4), before4) > 20; })) << child_.Stderr();
    // Its own repaint: on a busy machine it can come after memory 4's.
    EXPECT_TRUE(WaitFor([&] { return DifferentPixels(Capture(memory1), before1) > 20; }))
        << "memory 1 still shown as the current one";
}

} // namespace
