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

// Current Preset Default gives the Memory Overall OPTICAL 2 only where the unit offers it: a unit
// without it keeps playing MASTER, and learns so from the memory table.
TEST_F(MenuBarTest, ADefaultMemoryPlaysOnlyASourceTheUnitOffers) {
    Start({.simulatedUnit = true});
    SetupModel& m = *App().GetModel();
    // The Memory Overall on the first memory, the current one.
    m.bank->specialMemory = 0;
    ASSERT_EQ(App().GetCurrentMemory(), 0);
    const auto resetCurrentMemory = [&] {
        plat::ScriptedPopupMenus popups;
        popups.Choose(app::menu_cmd::PresetDefault);
        Click(Id(bar::MemoryCaption));
        RunFor(50);
        ASSERT_EQ(popups.Records().size(), 1u);
    };
    const auto unitSourceOfMemory0 = [&] {
        const auto blocks = Reads().Blocks();
        const auto it = blocks.find({0xFD});
        return it == blocks.end() || it->second.size() < 3 ? -1 : it->second[2] & 0x0F;
    };

    for (int s = 1; s < SetupModel::kSources; ++s)
        ASSERT_EQ(m.sources[s]->available, 0) << "the simulated unit offers MASTER alone";
    m.bank->memories[0]->source = 1;
    const size_t before = RequestCount();
    resetCurrentMemory();
    EXPECT_EQ(m.bank->memories[0]->source, 0);
    const std::vector<paneltest::Bytes> requests = Requests();
    std::vector<uint8_t> opcodes;
    for (size_t i = before; i < requests.size(); ++i)
        opcodes.push_back(requests[i].empty() ? 0 : requests[i][0]);
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 0xCF), opcodes.end()) << "the unit resets the memory";
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 0xED), opcodes.end()) << "and is told its source";
    EXPECT_EQ(unitSourceOfMemory0(), 0);

    // Offered, OPTICAL 2 is the Memory Overall's source after the reset, as before.
    m.sources[3]->available = 1;
    resetCurrentMemory();
    EXPECT_EQ(m.bank->memories[0]->source, 3);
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
