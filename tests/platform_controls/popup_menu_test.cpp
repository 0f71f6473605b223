// Popup menus: the menu data, the scripted stand-in, and the drawn popup window driven with
// injected input on the headless display.

#include "platform/controls/popup_menu.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace plat;

namespace {

Menu Sample() {
    Menu m;
    m.AppendItem(10, u"Load");
    m.AppendSeparator();
    m.AppendItem(11, u"Grey", false, true);
    Menu& sub = m.AppendSubmenu(u"More");
    sub.AppendItem(20, u"Inner", true);
    m.AppendItem(12, u"Exit");
    return m;
}

TEST(PopupMenu, DataOperations) {
    Menu m = Sample();
    EXPECT_EQ(m.Find(20)->text, u"Inner");
    EXPECT_EQ(m.IndexOf(12), 4);
    EXPECT_EQ(m.IndexOf(20), -1); // only this menu's own items
    EXPECT_TRUE(m.SetChecked(12, true));
    EXPECT_TRUE(m.SetGreyed(20, true));
    EXPECT_TRUE(m.Find(20)->greyed);
    EXPECT_FALSE(m.SetChecked(99, true));
    EXPECT_TRUE(m.Remove(11));
    EXPECT_FALSE(m.Remove(11));
    MenuItem inserted;
    inserted.id = 13;
    m.InsertAt(99, inserted);
    EXPECT_EQ(m.items.back().id, 13u);
    // A copy does not share its submenus.
    Menu copy = CopyMenu(m);
    copy.items[2].submenu->items[0].text = u"changed";
    EXPECT_EQ(m.Find(20)->text, u"Inner");
}

TEST(PopupMenu, ScriptChoosesOnlyEnabledItems) {
    ScriptedPopupMenus script;
    script.Choose(20); // inside the submenu
    script.Choose(11); // greyed: dismissed
    const Menu m = Sample();
    EXPECT_EQ(TrackPopupMenu(m, tpm::ReturnCmd, 5, 6, 0), 20);
    EXPECT_EQ(TrackPopupMenu(m, tpm::ReturnCmd, 5, 6, 0), 0);
    EXPECT_EQ(TrackPopupMenu(m, tpm::ReturnCmd, 5, 6, 0), 0); // empty script
    ASSERT_EQ(script.Records().size(), 3u);
    EXPECT_EQ(script.Records()[0].x, 5);
    EXPECT_EQ(script.Records()[0].menu.items.size(), 5u);
}

// Runs input on another thread while the popup's modal loop runs on this one.
int32_t TrackWithInput(const Menu& menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner,
                       const std::function<void()>& input) {
    std::thread driver([&] {
        // Input before the popup shows would reach no window and leave its loop waiting: wait
        // for it, however slow the machine, then give it the moment it takes the capture.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!IsWindowVisible(FindWindow("QHD_POPUPMENU")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        input();
    });
    const int32_t result = TrackPopupMenu(menu, flags, x, y, owner);
    driver.join();
    return result;
}

class DrawnPopup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(CurrentDisplay(), DisplayKind::X11);
        WindowClass cls;
        cls.name = "test.popup.owner";
        cls.proc = &DefWindowProc;
        RegisterClass(cls);
        owner = CreateWindowEx(0, cls.name, "owner", ws::Visible | ws::OverlappedWindow, 0, 0, 400, 300, 0, 0,
                               nullptr);
    }
    void TearDown() override {
        DestroyWindow(owner);
        headless::Pump();
    }
    Hwnd owner = 0;
};

TEST_F(DrawnPopup, ClickOnAnItemPostsItsCommand) {
    const Menu m = Sample();
    // First row: 4 pixels of padding, then 24 per item.
    const int32_t result = TrackWithInput(m, 0, 100, 100, owner, [] { headless::Click(1, 140, 110); });
    EXPECT_EQ(result, 1);
    Msg msg;
    ASSERT_TRUE(PeekMessage(&msg, owner, wm::Command, wm::Command, pm::Remove));
    EXPECT_EQ(msg.wParam, 10u);
}

TEST_F(DrawnPopup, GreyedItemsAndSeparatorsAreNotChosen) {
    const Menu m = Sample();
    // The separator (y 128..137), then the greyed row, then Escape.
    const int32_t result = TrackWithInput(m, tpm::ReturnCmd, 100, 100, owner, [] {
        headless::Click(1, 140, 132);
        headless::Click(1, 140, 148);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        headless::TypeKey(vk::Escape);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(DrawnPopup, ClickOutsideDismissesAndKeysChoose) {
    const Menu m = Sample();
    EXPECT_EQ(TrackWithInput(m, tpm::ReturnCmd, 100, 100, owner, [] { headless::Click(1, 20, 20); }), 0);
    // Down: Load; again: over the separator and the greyed item to the submenu entry; again:
    // Exit.
    EXPECT_EQ(TrackWithInput(m, tpm::ReturnCmd, 100, 100, owner,
                             [] {
                                 for (int i = 0; i < 3; ++i)
                                     headless::TypeKey(vk::Down);
                                 headless::TypeKey(vk::Return);
                             }),
              12);
}

TEST_F(DrawnPopup, SubmenuChoiceEndsBothMenus) {
    const Menu m = Sample();
    // The submenu entry is the fourth row (y 161..185 on the screen); its menu opens beside
    // it with the keyboard focus.
    const int32_t result = TrackWithInput(m, tpm::ReturnCmd, 100, 100, owner, [] {
        headless::Click(1, 140, 170);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        headless::TypeKey(vk::Down);
        headless::TypeKey(vk::Return);
    });
    EXPECT_EQ(result, 20);
}

// Gives the popup's thread the moment it takes to open or close a submenu.
void LetTheSubmenuOpen() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

TEST_F(DrawnPopup, ASubmenuOpensWhenThePointerRestsOnItsEntryOrWithTheRightKey) {
    const Menu m = Sample();
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"pointer",
         [] {
             headless::MoveMouse(140, 170);
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             headless::AdvanceClock(399);
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             headless::AdvanceClock(1);
         }},
        {"Right",
         [] {
             headless::TypeKey(vk::Down);
             headless::TypeKey(vk::Down);
             headless::TypeKey(vk::Right);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t result = TrackWithInput(m, tpm::ReturnCmd, 100, 100, owner, [&] {
            c.open();
            LetTheSubmenuOpen();
            // In the submenu, Down lands on its only item; in the parent it would go on to Exit.
            headless::TypeKey(vk::Down);
            headless::TypeKey(vk::Return);
        });
        EXPECT_EQ(result, 20);
    }
}

TEST_F(DrawnPopup, LeavingASubmenuKeepsItsParentOpen) {
    const Menu m = Sample();
    struct Case {
        const char* name;
        std::function<void()> leave; // run with the submenu open
        std::function<void()> then;  // run in the parent again
        int32_t expected;
    };
    const Case cases[] = {
        {"Escape", [] { headless::TypeKey(vk::Escape); },
         [] {
             headless::TypeKey(vk::Down);
             headless::TypeKey(vk::Return);
         },
         12},
        {"Left", [] { headless::TypeKey(vk::Left); },
         [] {
             headless::TypeKey(vk::Up);
             headless::TypeKey(vk::Return);
         },
         10},
        // The pointer onto Load: the parent takes the click that follows.
        {"pointer", [] { headless::MoveMouse(140, 110); }, [] { headless::Click(1, 140, 110); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t result = TrackWithInput(m, tpm::ReturnCmd, 100, 100, owner, [&] {
            headless::Click(1, 140, 170);
            LetTheSubmenuOpen();
            c.leave();
            LetTheSubmenuOpen();
            c.then();
        });
        EXPECT_EQ(result, c.expected);
    }
}

} // namespace
