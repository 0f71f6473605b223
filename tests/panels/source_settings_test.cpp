// The sources through the panel fixture: the Config menu's auxiliary-input commands against
// the simulated unit, the active source by a click on its name, and the name colours.
#include <gtest/gtest.h>

#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"

namespace source_settings_test {

namespace {

namespace ui = ids::SourceSettings;
constexpr int32_t kBase = ui::kFrame;

class SourceSettingsTest : public paneltest::ConfigPanelFixture {
protected:
    void SetUpSources() {
        Start({.simulatedUnit = true});
        DefaultSetup();
        for (int i = 0; i < 4; ++i)
            Source(i).available = 1;
        App().ReloadPanels();
    }
    InputEq& Source(int i) { return *App().GetModel()->sources[i]; }
    AutoAuxSettings& Aux() { return App().GetModel()->bank->autoAux; }
    // A Config menu command, as the menu sends it to the main window.
    void Menu(uint32_t id) {
        plat::SendMessage(App().GetHwnd(), plat::wm::Command, id, 0);
        plat::headless::Pump();
    }
};

TEST_F(SourceSettingsTest, EveryControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kSourceSettings));
}

TEST_F(SourceSettingsTest, ANameClickActivatesOnlyAnEnabledSource) {
    SetUpSources();
    size_t sent = RequestCount();
    Click(kBase + ui::SourceName2);
    EXPECT_EQ(App().GetActiveSourceIndex(), 1);
    EXPECT_TRUE(SentOpcode(sent, 0xC3));
    EXPECT_EQ(TextColour(kBase + ui::SourceName2), 0x3B96DDu);
    EXPECT_NE(TextColour(kBase + ui::SourceName1), 0x3B96DDu);

    Source(2).available = 0;
    App().ReloadPanels();
    EXPECT_EQ(TextColour(kBase + ui::SourceName3), 0x787878u);
    sent = RequestCount();
    Click(kBase + ui::SourceName3);
    EXPECT_EQ(App().GetActiveSourceIndex(), 1);
    EXPECT_FALSE(SentOpcode(sent, 0xC3));
}

TEST_F(SourceSettingsTest, SwitchingOffTheActiveSourceMakesMasterActive) {
    SetUpSources();
    Click(kBase + ui::SourceName2);
    ASSERT_EQ(App().GetActiveSourceIndex(), 1);
    const size_t sent = RequestCount();
    Menu(0x8701);
    EXPECT_EQ(Source(1).available, 0);
    EXPECT_TRUE(SentOpcode(sent, 0xC2));
    EXPECT_EQ(App().GetActiveSourceIndex(), 0);
    EXPECT_TRUE(SentOpcode(sent, 0xC3));
    Menu(0x8701); // and on again
    EXPECT_EQ(Source(1).available, 1);
}

// Also with the automatic input switch on: it goes off, so MASTER can take over.
TEST_F(SourceSettingsTest, TheAutomaticSwitchSourceMovesOnOrStays) {
    SetUpSources();
    Aux().on = 1;
    Aux().selector = 1;
    size_t sent = RequestCount();
    Menu(0x8701);
    EXPECT_EQ(Aux().selector, 2);
    EXPECT_EQ(Aux().on, 0);
    EXPECT_TRUE(SentOpcode(sent, 0xC9));

    // No other auxiliary source left: the source stays, the switch still goes off.
    Source(3).available = 0;
    Aux().on = 1;
    sent = RequestCount();
    Menu(0x8702);
    EXPECT_EQ(Aux().selector, 2);
    EXPECT_EQ(Aux().on, 0);
    EXPECT_TRUE(SentOpcode(sent, 0xC9));
}

TEST_F(SourceSettingsTest, SwitchingOffAnOpticalSourceEndsItsOpticalMode) {
    SetUpSources();
    Aux().type = 1;
    size_t sent = RequestCount();
    Menu(0x8703); // OPTICAL 2 off: mode 1 is OPTICAL 1's
    EXPECT_EQ(Aux().type, 1);
    EXPECT_FALSE(SentOpcode(sent, 0xC9));
    Menu(0x8702); // OPTICAL 1 off
    EXPECT_EQ(Aux().type, 0);
    EXPECT_TRUE(SentOpcode(sent, 0xC9));
}

} // namespace

} // namespace source_settings_test
