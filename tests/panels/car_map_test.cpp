// The car map through the panel fixture: the supply voltage read-out and its blink on the
// virtual clock, the source buttons against the simulated unit, the speaker icons.
#include <gtest/gtest.h>

#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"

namespace car_map_test {

namespace {

namespace ui = ids::CarMap;
constexpr int32_t kBase = ui::kFrame;

class CarMapTest : public paneltest::ConfigPanelFixture {
protected:
    // The unit reports the voltage in tenths of a volt (status reply byte 16); the status poll
    // brings it.
    void ReportVoltage(uint8_t tenths) {
        Unit().SetHandler(0xD4, [tenths](const std::vector<uint8_t>&) {
            std::vector<uint8_t> reply(21, 0);
            reply[0] = 0x44;
            reply[16] = tenths;
            return reply;
        });
        ASSERT_EQ(App().PollStatus(), 0);
    }
    bool VoltageShown() { return Visible(kBase + ui::BatteryVoltage); }
};

TEST_F(CarMapTest, EveryControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kCarMap));
}

TEST_F(CarMapTest, BatteryStateAndBlinkFollowTheVoltage) {
    Start({.simulatedUnit = true});
    struct Case {
        uint8_t tenths;
        const char16_t* text;
        int state;
        bool blinks;
    };
    const Case cases[] = {
        {126, u"12.6V", 1, false}, {156, u"15.6V", 1, false}, {157, u"15.7V", 1, true},
        {125, u"12.5V", 1, false}, {118, u"11.8V", 2, false}, {112, u"11.2V", 3, false},
        {107, u"10.7V", 3, false}, {106, u"10.6V", 3, true},  {80, u"8.0V", 3, true},
        {120, u"12.0V", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tenths));
        ReportVoltage(c.tenths);
        EXPECT_EQ(Text(kBase + ui::BatteryVoltage), c.text);
        EXPECT_EQ(State(kBase + ui::BatteryState), c.state);
        EXPECT_TRUE(VoltageShown());
        // Two ticks of the blink: the text goes and comes back; a steady one stays.
        RunFor(260);
        EXPECT_EQ(VoltageShown(), !c.blinks);
        RunFor(260);
        EXPECT_TRUE(VoltageShown());
    }
}

TEST_F(CarMapTest, TheSameVoltageAgainLeavesTheBlinkRunning) {
    Start({.simulatedUnit = true});
    ReportVoltage(100);
    RunFor(260);
    EXPECT_FALSE(VoltageShown());
    ReportVoltage(100); // unchanged: neither shown again nor stopped
    EXPECT_FALSE(VoltageShown());
    RunFor(260);
    EXPECT_TRUE(VoltageShown());
}

TEST_F(CarMapTest, LeavingConnectedModeBlanksTheReadOut) {
    Start({.simulatedUnit = true});
    ReportVoltage(118);
    ASSERT_EQ(State(kBase + ui::BatteryState), 2);
    App().SetSwMode(0);
    App().RefreshBatteryVoltage();
    EXPECT_EQ(State(kBase + ui::BatteryState), 0);
    EXPECT_EQ(Text(kBase + ui::BatteryVoltage), u"");
}

TEST_F(CarMapTest, ASourceButtonSetsTheMemorySourceAndSendsTheBank) {
    Start({.simulatedUnit = true});
    App().ReloadPanels();
    const size_t before = RequestCount();
    Click(kBase + ui::SourceCaption3); // the caption counts for its button
    EXPECT_EQ(App().GetModel()->bank->memories[App().GetCurrentMemory()]->source, 2);
    EXPECT_TRUE(SentOpcode(before, 0xED));
    EXPECT_EQ(State(kBase + ui::Source3), 1);
    EXPECT_EQ(State(kBase + ui::Source1), 0);
}

// Rescue mode disables the source buttons; they work again once the mode has ended.
TEST_F(CarMapTest, SourceButtonsComeBackAfterRescueMode) {
    Start({.simulatedUnit = true});
    App().SetSwMode(2);
    App().ReloadPanels();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(State(kBase + ui::Source1 + i), 2);
    EXPECT_FALSE(Visible(kBase + ui::PowerMode));
    Click(kBase + ui::Source2);
    Click(kBase + ui::SourceCaption2);
    EXPECT_EQ(App().GetModel()->bank->memories[App().GetCurrentMemory()]->source, 0);

    App().SetSwMode(1);
    App().ReloadPanels();
    EXPECT_EQ(State(kBase + ui::Source1), 1);
    Click(kBase + ui::Source2);
    EXPECT_EQ(App().GetModel()->bank->memories[App().GetCurrentMemory()]->source, 1);
    EXPECT_EQ(State(kBase + ui::Source2), 1);
}

TEST_F(CarMapTest, PowerModeTogglesAndTellsTheUnit) {
    Start({.simulatedUnit = true});
    App().ReloadPanels();
    ASSERT_TRUE(Visible(kBase + ui::PowerMode)); // the simulated unit's build knows it
    const int before = App().GetModel()->bank->pcMode;
    const size_t sent = RequestCount();
    Click(kBase + ui::PowerMode);
    EXPECT_EQ(App().GetModel()->bank->pcMode, 1 - before);
    EXPECT_EQ(State(kBase + ui::PowerMode), 1 - before);
    EXPECT_GT(RequestCount(), sent);
}

TEST_F(CarMapTest, IconsSelectOneOrToggleWithCtrlAndShowDisabledOutputs) {
    Start();
    DefaultSetup();
    std::vector<OutputChannel*> used = UsedOutputs();
    ASSERT_GE(used.size(), 3u);
    for (OutputChannel* o : used)
        EXPECT_TRUE(Visible(o->speakerCode)) << std::hex << o->speakerCode;

    Click(used[0]->speakerCode);
    EXPECT_EQ(Selected(), std::vector<int>{used[0]->speakerCode});
    EXPECT_EQ(State(used[0]->speakerCode), 1);
    CtrlClick(used[1]->speakerCode);
    EXPECT_EQ(Selected(), (std::vector<int>{used[0]->speakerCode, used[1]->speakerCode}));
    EXPECT_EQ(State(used[1]->speakerCode), 1);
    CtrlClick(used[0]->speakerCode);
    EXPECT_EQ(Selected(), std::vector<int>{used[1]->speakerCode});
    EXPECT_EQ(State(used[0]->speakerCode), 0);

    // Switched off in the current memory: still shown, but disabled.
    used[2]->blocks[App().GetCurrentMemory()].off = 1;
    App().ReloadPanels();
    EXPECT_TRUE(Visible(used[2]->speakerCode));
    EXPECT_EQ(State(used[2]->speakerCode), 2);
    EXPECT_FALSE(View(used[2]->speakerCode)->IsEnabled());
    Click(used[2]->speakerCode);
    EXPECT_EQ(Selected(), std::vector<int>{used[1]->speakerCode});
}

TEST_F(CarMapTest, TwinUnitsShowTheirLink) {
    Start();
    EXPECT_FALSE(Visible(kBase + ui::TwinUnitA));
    App().GetModel()->bank->twinLinkA = 1;
    App().GetModel()->bank->twinLinkB = 2;
    App().GetModel()->swMode = 3;
    App().ReloadPanels();
    EXPECT_TRUE(Visible(kBase + ui::TwinUnitA));
    EXPECT_TRUE(Visible(kBase + ui::TwinUnitB));
    EXPECT_FALSE(Visible(kBase + ui::TwinUnlinked));
    EXPECT_TRUE(Visible(kBase + ui::TwinLinked));
    EXPECT_FALSE(Visible(kBase + ui::TwinChoice0));
    EXPECT_TRUE(Visible(kBase + ui::TwinChoice2));
}

// A speaker icon lights under the pointer as a button does, and only its pixels change; it is
// back when the pointer moves on or leaves the panel. A selected or disabled icon keeps its look.
TEST_F(CarMapTest, SpeakerIconsLightUnderThePointer) {
    Start();
    DefaultSetup();
    std::vector<OutputChannel*> used = UsedOutputs();
    ASSERT_GE(used.size(), 3u);
    Click(used[0]->speakerCode);
    used[2]->blocks[App().GetCurrentMemory()].off = 1;
    App().ReloadPanels();
    const int32_t normal = used[1]->speakerCode;
    ASSERT_EQ(State(used[0]->speakerCode), 1);
    ASSERT_EQ(State(normal), 0);
    ASSERT_EQ(State(used[2]->speakerCode), 2);

    const int32_t away = kBase + ui::BatteryState; // on the panel, over no control
    Hover(away);
    const plat::Surface before = Picture(kBase);
    // The icons lie between pixels: their edge pixels are theirs too.
    const plat::Rect edges = plat::EnclosingRect(View(normal)->GetRect());
    const plat::RectF icon{static_cast<float>(edges.left), static_cast<float>(edges.top),
                           static_cast<float>(edges.Width()), static_cast<float>(edges.Height())};
    Hover(normal);
    const auto [in, out] = testgui::PixelsDiffering(Picture(kBase), before, icon);
    EXPECT_GT(in, 100);
    EXPECT_EQ(out, 0);
    Hover(away);
    EXPECT_EQ(testgui::PixelsDiffering(Picture(kBase), before).second, 0);
    Hover(normal);
    Hover(ids::ChannelMap::kFrame + ids::ChannelMap::Title); // another panel: the leave
    EXPECT_EQ(testgui::PixelsDiffering(Picture(kBase), before).second, 0);

    for (OutputChannel* kept : {used[0], used[2]}) {
        SCOPED_TRACE(State(kept->speakerCode));
        Hover(kept->speakerCode);
        EXPECT_EQ(testgui::PixelsDiffering(Picture(kBase), before).second, 0);
    }
}

} // namespace

} // namespace car_map_test
