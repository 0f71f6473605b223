// The built program on a private Xvfb under a window manager, offline, walked through the
// input wizard with the mouse from the Config menu to Finish: the pages of each step against
// their golden pictures, and the main window back at the end; and through the I/O wizard to its
// channel-number and link-bus pages.

#include "tests/app_startup/program_x11_fixture.h"

#include "tests/support/gui_harness.h"

namespace {

using namespace std::chrono_literals;
using testgui::TopWindow;

// Frame windows of the panels and wizard pages.
constexpr char kPageClass[] = "QX_MYFRAMEWND";
// Where Next and Finish sit on the pages, and on the wider de-equalisation result page.
constexpr int kNextX = 632, kNextY = 496;
constexpr int kWideNextX = 792, kWideNextY = 556, kWideWidth = 960;

class WizardX11 : public apptest::ProgramOnXvfb {
protected:
    TopWindow Viewable(const char* className) { return testgui::FindTopWindow(display_, className, true); }
    // Config > the wizard of the menu's row: 0 I/O Configuration Wizard, 1 Input Configuration
    // Wizard.
    TopWindow StartWizard(const TopWindow& main, int row) {
        ClickAt(main.x + 156, main.y + 16);
        if (!WaitFor([&] { return Viewable("QHD_POPUPMENU").id != 0; }, 5s))
            return {};
        const TopWindow menu = Viewable("QHD_POPUPMENU");
        ClickAt(menu.x + 60, menu.y + 4 + 24 * row + 12);
        return AwaitPage(0);
    }
    // The shown page once it is another than `before`, with the pointer off its buttons.
    TopWindow AwaitPage(Window before) {
        if (!WaitFor(
                [&] {
                    const TopWindow p = Viewable(kPageClass);
                    return p.id && p.id != before;
                },
                20s))
            return {};
        const TopWindow page = Viewable(kPageClass);
        testwin::RunTool({"xdotool", "mousemove", std::to_string(page.x + 400), std::to_string(page.y + 12)});
        return page;
    }
    TopWindow Next(const TopWindow& page) {
        if (page.width == kWideWidth)
            ClickAt(page.x + kWideNextX, page.y + kWideNextY);
        else
            ClickAt(page.x + kNextX, page.y + kNextY);
        return AwaitPage(page.id);
    }
    bool LooksAsGolden(const TopWindow& page, const std::string& name) {
        const plat::Surface shot = CaptureSettled(page.id, plat::Rect{0, 0, page.width, page.height});
        return testgui::MatchesGolden(
            shot, std::string(QHD_SOURCE_DIR) + "/tests/wizards/golden/" + name + ".png", name);
    }
};

TEST_F(WizardX11, InputWizardWalkedToFinish) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    TopWindow page = StartWizard(main, 1);
    ASSERT_NE(page.id, 0u) << child_.Stderr();
    // Offline every measurement completes at once. The pages in order: welcome, source type,
    // master input (the front pair on channels 1 and 2) and the level question, level
    // instruction, measurement and result, delay question, instruction, measurement and result,
    // de-equalisation question, instruction, measurement and result, switch question and
    // instruction, switch measurement, closing page.
    const char* golden[] = {"welcome",      nullptr,         "master_input", nullptr,     nullptr,
                            "levels_done",  "levels_result", nullptr,        nullptr,     nullptr,
                            "delay_result", nullptr,         nullptr,        "deeq_done", "deeq_result",
                            nullptr,        "switch_info",   nullptr,        "closing"};
    for (size_t i = 0; i < std::size(golden); ++i) {
        SCOPED_TRACE(i);
        if (golden[i]) {
            EXPECT_TRUE(LooksAsGolden(page, golden[i]));
        }
        if (i + 1 < std::size(golden)) {
            page = Next(page);
            ASSERT_NE(page.id, 0u) << child_.Stderr();
        }
    }
    // Finish sits where Next was.
    ClickAt(page.x + kNextX, page.y + kNextY);
    EXPECT_TRUE(WaitFor([&] { return Viewable(kPageClass).id == 0; }, 10s));
    EXPECT_NE(Viewable("QUENTAHD").id, 0u);
}

// The offline setup's thirteen outputs: the channel numbers with their steps beside the
// speakers, then the link slots.
TEST_F(WizardX11, IoWizardOutputPages) {
    const TopWindow main = StartMain();
    ASSERT_NE(main.id, 0u);
    TopWindow page = StartWizard(main, 0);
    ASSERT_NE(page.id, 0u) << child_.Stderr();
    // Welcome, source type, master input, the input steps (each measurement completes at once),
    // the speakers and their joins.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        page = Next(page);
        ASSERT_NE(page.id, 0u) << child_.Stderr();
    }
    EXPECT_TRUE(LooksAsGolden(page, "channel_index"));
    page = Next(page);
    ASSERT_NE(page.id, 0u) << child_.Stderr();
    EXPECT_TRUE(LooksAsGolden(page, "link_bus"));
}

} // namespace
