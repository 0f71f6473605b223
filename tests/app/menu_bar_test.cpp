// The menu bar in the application, clicked through headless input, hit testing and routing
// (the panel fixture): its menu buttons and their captions, the memory buttons and their
// numbers against the simulated unit, the busy cover and help mode's areas.
#include <gtest/gtest.h>

#include "app/menu_bar.h"
#include "base/settings.h"
#include "platform/controls/popup_menu.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"

namespace {

namespace bar = ids::MenuBar;

constexpr int32_t Id(int32_t offset) {
    return bar::kFrame + offset;
}

class MenuBarTest : public paneltest::PanelFixture {};

TEST_F(MenuBarTest, EveryBoundControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kMenuBar));
}

// File opens on a release over it, Config and Memory on any release; a caption counts as its
// button.
TEST_F(MenuBarTest, MenuButtonsAndTheirCaptionsOpenTheirMenus) {
    Start();
    plat::ScriptedPopupMenus popups;
    Click(Id(bar::FileCaption));
    Click(Id(bar::ConfigMenu));
    Drag(Id(bar::FileMenu), 0, 200); // released elsewhere: nothing
    Drag(Id(bar::MemoryCaption), 0, 200);
    const std::vector<plat::PopupMenuRecord> records = popups.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].menu.items.front().id, app::menu_cmd::LoadSetup);
    EXPECT_EQ(records[1].menu.items.front().id, app::menu_cmd::IoWizard);
    EXPECT_EQ(records[2].menu.items.front().id, app::menu_cmd::LoadAllPresets);
    for (int32_t button : {bar::FileMenu, bar::ConfigMenu, bar::MemoryMenu})
        EXPECT_EQ(State(Id(button)), 0) << button;
    EXPECT_EQ(Text(Id(bar::FileCaption)), u"File");
}

// A memory button, or the number over it, selects the memory in the model and the unit.
TEST_F(MenuBarTest, MemoryButtonsSelectTheMemoryInTheUnit) {
    Start({.simulatedUnit = true});
    ASSERT_EQ(App().GetCurrentMemory(), 0);
    const size_t before = RequestCount();
    Click(Id(bar::Memory3Number));
    EXPECT_EQ(App().GetCurrentMemory(), 2);
    EXPECT_GT(RequestCount(), before);
    EXPECT_EQ(State(Id(bar::Memory3)), 1);
    EXPECT_EQ(State(Id(bar::Memory1)), 0);
    Click(Id(bar::Memory5));
    EXPECT_EQ(App().GetCurrentMemory(), 4);
    EXPECT_TRUE(Messages().empty());
}

// Behind a floating editor the bar is greyed and inert: its cover takes the clicks.
TEST_F(MenuBarTest, TheBusyCoverGreysTheBarAndSwallowsItsClicks) {
    Start({.simulatedUnit = true});
    EXPECT_FALSE(Visible(Id(bar::Cover)));
    App().UpdatePanels(1);
    EXPECT_TRUE(Visible(Id(bar::Cover)));
    Click(Id(bar::Memory4));
    EXPECT_EQ(App().GetCurrentMemory(), 0);
    App().UpdatePanels(0);
    EXPECT_FALSE(Visible(Id(bar::Cover)));
    Click(Id(bar::Memory4));
    EXPECT_EQ(App().GetCurrentMemory(), 3);
}

// In help mode the area under the pointer lights, and a click on it opens its topic and
// leaves help mode.
TEST_F(MenuBarTest, HelpAreasLightUnderThePointerAndOpenTheirTopics) {
    ASSERT_EQ(SetRegistryString(u"HelpHost", u"help.invalid"), 0);
    Start();
    App().SetHelpMode(1);
    EXPECT_TRUE(Visible(Id(bar::Cover)));
    for (int32_t area : {bar::HelpMenus, bar::HelpMemories, bar::HelpBar})
        EXPECT_FALSE(Visible(Id(area)));
    Hover(Id(bar::Memory2));
    EXPECT_TRUE(Visible(Id(bar::HelpMemories)));
    EXPECT_FALSE(Visible(Id(bar::HelpMenus)));
    Hover(Id(bar::FileMenu));
    EXPECT_TRUE(Visible(Id(bar::HelpMenus)));
    EXPECT_FALSE(Visible(Id(bar::HelpMemories)));
    Click(Id(bar::HelpMenus));
    ASSERT_EQ(App().opened.size(), 1u);
    EXPECT_NE(App().opened[0].find("index=0000000000000101"), std::string::npos) << App().opened[0];
    EXPECT_EQ(App().GetHelpMode(), 0);
    EXPECT_FALSE(Visible(Id(bar::Cover)));
    EXPECT_EQ(App().GetCurrentMemory(), 0); // the click went to the area only
}

} // namespace
