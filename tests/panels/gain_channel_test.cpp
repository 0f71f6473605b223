// The output gains through the panel fixture: levels typed, stepped and reset, strips that
// move together and stop at the range, the selections, the switches against the simulated
// unit and rescue mode.
#include <gtest/gtest.h>

#include "app/menu_bar.h"
#include "platform/controls/file_dialog.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"

namespace gain_channel_test {

namespace {

namespace ui = ids::GainChannel;
constexpr int32_t kBase = ui::kFrame;

class GainChannelTest : public paneltest::ConfigPanelFixture {
protected:
    void SetUpStrips(bool connected) {
        Start({.simulatedUnit = connected});
        DefaultSetup();
    }
    double& Level(int strip) {
        return App().FindOutputChannel(strip)->blocks[App().GetCurrentMemory()].level;
    }
    // Opens the edit box over the strip's text, types and enters.
    void TypeLevel(int strip, const std::u16string& text) {
        Click(kBase + ui::LevelText1 + strip);
        Type(text); // the box opens with its text selected: typing replaces it
        Key(plat::vk::Return);
    }
};

TEST_F(GainChannelTest, EveryControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kGainChannel));
}

TEST_F(GainChannelTest, ATypedLevelChangesOnlyItsStripAndReachesTheUnit) {
    SetUpStrips(true);
    const double other = Level(1);
    const size_t sent = RequestCount();
    TypeLevel(0, u"-6.5");
    EXPECT_DOUBLE_EQ(Level(0), -6.5);
    EXPECT_DOUBLE_EQ(Level(1), other);
    EXPECT_EQ(Text(kBase + ui::LevelText1), u"-6.5");
    EXPECT_TRUE(SentOpcode(sent, 0x82));
    EXPECT_TRUE(App().IsModified());
    TypeLevel(0, u"-55"); // one strip alone is kept in the range
    EXPECT_DOUBLE_EQ(Level(0), -40.0);
}

// Two selected strips at -10 and -38 dB: asking strip 1 for -15 moves both by -2 dB only,
// which puts the quieter one at the bottom of the range.
TEST_F(GainChannelTest, SelectedStripsMoveTogetherAndStopAtTheRange) {
    SetUpStrips(true);
    Level(0) = -10.0;
    Level(1) = -38.0;
    App().ReloadPanels();
    Click(kBase + ui::Select1);
    Click(kBase + ui::Select1 + 1);
    const size_t sent = RequestCount();
    TypeLevel(0, u"-15");
    EXPECT_DOUBLE_EQ(Level(0), -12.0);
    EXPECT_DOUBLE_EQ(Level(1), -40.0);
    EXPECT_EQ(Text(kBase + ui::LevelText1), u"-12.0");
    EXPECT_EQ(Text(kBase + ui::LevelText1 + 1), u"-40.0");
    EXPECT_TRUE(SentOpcode(sent, 0x82));
    // Upwards both stop when the louder one reaches 0 dB.
    TypeLevel(1, u"-20");
    EXPECT_DOUBLE_EQ(Level(0), 0.0);
    EXPECT_DOUBLE_EQ(Level(1), -28.0);
}

TEST_F(GainChannelTest, ArrowKeysStepFromTheTypedText) {
    SetUpStrips(false);
    Click(kBase + ui::LevelText1 + 2);
    Type(u"-7");
    Key(plat::vk::Up); // from the typed -7, not the stored level
    EXPECT_DOUBLE_EQ(Level(2), -6.5);
    Key(plat::vk::Down);
    Key(plat::vk::Down);
    EXPECT_DOUBLE_EQ(Level(2), -7.5);
    Key(plat::vk::Return);
    EXPECT_DOUBLE_EQ(Level(2), -7.5); // the box showed what the model took
    EXPECT_EQ(Text(kBase + ui::LevelText1 + 2), u"-7.5");
}

// Escape on the level box leaves the levels as they were, one out of the range or one the box
// shows rounded; after a step it puts back the level the box opened with.
TEST_F(GainChannelTest, EscapeLeavesTheLevelAsItWas) {
    SetUpStrips(true);
    for (double level : {-55.0, -10.04}) {
        SCOPED_TRACE(level);
        Level(0) = level;
        App().ReloadPanels();
        App().SetModified(0);
        const size_t sent = RequestCount();
        Click(kBase + ui::LevelText1);
        Key(plat::vk::Escape);
        EXPECT_EQ(Level(0), level);
        EXPECT_FALSE(SentOpcode(sent, 0x82));
        EXPECT_FALSE(App().IsModified());
    }
    Click(kBase + ui::LevelText1);
    Key(plat::vk::Up);
    EXPECT_DOUBLE_EQ(Level(0), -9.5);
    Key(plat::vk::Escape);
    EXPECT_DOUBLE_EQ(Level(0), -10.0);
}

// The wheel over the open box steps half a decibel from its text as Up and Down do; the strip's
// text shows what the model took once the box is entered.
TEST_F(GainChannelTest, TheWheelStepsTheOpenBoxFromItsText) {
    SetUpStrips(true);
    Level(2) = -10.0;
    App().ReloadPanels();
    const size_t sent = RequestCount();
    Click(kBase + ui::LevelText1 + 2);
    Type(u"-20");
    Wheel(kBase + ui::LevelEdit, 1);
    EXPECT_DOUBLE_EQ(Level(2), -19.5);
    Wheel(kBase + ui::LevelEdit, -1);
    Wheel(kBase + ui::LevelEdit, -1);
    EXPECT_DOUBLE_EQ(Level(2), -20.5);
    EXPECT_TRUE(SentOpcode(sent, 0x82));
    Key(plat::vk::Return);
    EXPECT_DOUBLE_EQ(Level(2), -20.5);
    EXPECT_EQ(Text(kBase + ui::LevelText1 + 2), u"-20.5");
}

TEST_F(GainChannelTest, SelectAllCountsOnlyStripsWithAnOutput) {
    SetUpStrips(false);
    App().FindOutputChannel(5)->used = 0;
    App().ReloadPanels();
    int shown = 0;
    for (int i = 0; i < 13; ++i)
        shown += View(kBase + ui::Select1 + i)->IsEnabled() ? 1 : 0;
    ASSERT_EQ(shown, 12);
    EXPECT_EQ(State(kBase + ui::Indicator1 + 5), 3);
    Click(kBase + ui::SelectAll);
    EXPECT_EQ(State(kBase + ui::SelectAll), 1);
    for (int i = 0; i < 13; ++i)
        if (View(kBase + ui::Select1 + i)->IsEnabled()) {
            EXPECT_EQ(State(kBase + ui::Select1 + i), 1) << i;
        }
    Click(kBase + ui::Select1);
    EXPECT_EQ(State(kBase + ui::SelectAll), 0);
    Click(kBase + ui::Select1);
    EXPECT_EQ(State(kBase + ui::SelectAll), 1);
}

TEST_F(GainChannelTest, SwitchesToggleAndReachTheUnit) {
    SetUpStrips(true);
    OutputChannel* o = App().FindOutputChannel(0);
    const int a = o->switchA, b = o->switchB;
    size_t sent = RequestCount();
    Click(kBase + ui::SwitchA1);
    EXPECT_EQ(o->switchA, 1 - a);
    EXPECT_EQ(State(kBase + ui::SwitchA1), 1 - a);
    EXPECT_TRUE(SentOpcode(sent, 0x85));
    sent = RequestCount();
    Click(kBase + ui::SwitchB1);
    EXPECT_EQ(o->switchB, 1 - b);
    EXPECT_EQ(State(kBase + ui::SwitchB1), 1 - b);
    EXPECT_TRUE(SentOpcode(sent, 0x85));
}

// Equal, or apart only in float words one step apart: reading a setup places its curves'
// bands again, which can move a frequency by a float's last bit.
bool SameButFloatNoise(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return false;
    auto word = [](const std::vector<uint8_t>& v, size_t at) {
        return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
               uint32_t(v[at + 3]) << 24;
    };
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        bool noise = false;
        for (size_t w = i >= 3 ? i - 3 : 0; w <= i && w + 4 <= a.size() && !noise; ++w) {
            const uint32_t x = word(a, w), y = word(b, w);
            noise = (x > y ? x - y : y - x) == 1;
        }
        if (!noise)
            return false;
    }
    return true;
}

// File > Save Setup, then File > Load Setup of that file, leaves the unit as it was when
// saved: every block its reads answer with, output 5's switches among them.
TEST_F(GainChannelTest, ASavedSetupLoadedAgainLeavesTheUnitAsItWas) {
    SetUpStrips(true);
    App().SendCommand(0, 0xFF05, -1, nullptr, 0, nullptr); // the unit holds the whole setup
    OutputChannel* fifth = App().FindOutputChannel(4);
    ASSERT_NE(fifth, nullptr);
    Click(kBase + ui::SwitchA5);
    ASSERT_EQ(fifth->switchA, 1);
    const auto saved = Reads().Blocks();
    const std::string path = Home() / "car.vxm";
    plat::ScriptedFileDialogs dialogs;
    dialogs.Push({path});
    plat::SendMessage(App().GetHwnd(), plat::wm::Command, app::menu_cmd::SaveSetup, 0);
    // Changed after the save: the load must bring it back.
    Click(kBase + ui::SwitchA5);
    ASSERT_EQ(fifth->switchA, 0);
    dialogs.Push({path});
    plat::SendMessage(App().GetHwnd(), plat::wm::Command, app::menu_cmd::LoadSetup, 0);
    plat::headless::Pump();
    EXPECT_EQ(Messages(), std::vector<int>{38}) << "the unit was not updated";
    EXPECT_EQ(State(kBase + ui::SwitchA5), 1);
    const auto loaded = Reads().Blocks();
    for (const auto& [request, body] : saved) {
        const auto it = loaded.find(request);
        EXPECT_TRUE(it != loaded.end() && SameButFloatNoise(body, it->second))
            << "read " << testing::PrintToString(request) << " answers otherwise after the load";
    }
    EXPECT_EQ(loaded.size(), saved.size());
}

// Rescue mode disables the strips and the select-all toggle; both work again afterwards.
TEST_F(GainChannelTest, SelectAllComesBackAfterRescueMode) {
    SetUpStrips(false);
    App().GetModel()->swMode = 2;
    App().ReloadPanels();
    EXPECT_FALSE(View(kBase + ui::SelectAll)->IsEnabled());
    EXPECT_FALSE(Visible(kBase + ui::Level1));
    App().GetModel()->swMode = 0;
    App().ReloadPanels();
    EXPECT_TRUE(View(kBase + ui::SelectAll)->IsEnabled());
    EXPECT_TRUE(Visible(kBase + ui::Level1));
    Click(kBase + ui::SelectAll);
    EXPECT_EQ(State(kBase + ui::SelectAll), 1);
}

} // namespace

} // namespace gain_channel_test
