// The channel list through the panel fixture: scrolling at both ends by wheel, buttons and
// keys, selection by click, Ctrl and the multi-selection toggle, the current output, switch A
// against the simulated unit, the cursors, twin units and rescue mode.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/headless.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"

namespace channel_map_test {

namespace {

namespace ui = ids::ChannelMap;
constexpr int32_t kBase = ui::kFrame;

class ChannelMapTest : public paneltest::ConfigPanelFixture {
protected:
    // The row label's leading channel number ("4: ..." or "4R: ...").
    std::u16string RowLabel(int row) {
        const std::u16string text = Text(kBase + ui::Name1 + row);
        return text.substr(0, text.find(u':'));
    }
    // The list row of an output in the first unit: its channel number.
    int RowOf(const OutputChannel* o) { return o->channelNumber; }
    void PressKey(uint32_t vk) { Key(vk); }
};

TEST_F(ChannelMapTest, EveryControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kChannelMap));
}

TEST_F(ChannelMapTest, ScrollingStopsAtBothEnds) {
    Start();
    DefaultSetup();
    EXPECT_EQ(RowLabel(0), u"1");
    Wheel(kBase + ui::Name1, 1); // up at the top: refreshed, not moved
    EXPECT_EQ(RowLabel(0), u"1");
    for (int i = 0; i < 5; ++i)
        Wheel(kBase + ui::Name1, -1);
    EXPECT_EQ(RowLabel(0), u"4"); // 13 rows: the last first row is 3
    EXPECT_EQ(RowLabel(9), u"13");
    Click(kBase + ui::ScrollDown);
    EXPECT_EQ(RowLabel(0), u"4");
    Click(kBase + ui::ScrollUp);
    EXPECT_EQ(RowLabel(0), u"3");
    for (int i = 0; i < 4; ++i)
        Click(kBase + ui::ScrollUp);
    EXPECT_EQ(RowLabel(0), u"1");
}

TEST_F(ChannelMapTest, TwinUnitsListTwentySixRows) {
    Start();
    DefaultSetup();
    App().GetModel()->swMode = 3;
    App().ReloadPanels();
    EXPECT_EQ(RowLabel(0), u"1L");
    for (int i = 0; i < 20; ++i)
        Wheel(kBase + ui::Name1, -1);
    EXPECT_EQ(RowLabel(0), u"4R"); // 26 rows: the last first row is 16
    EXPECT_EQ(RowLabel(9), u"13R");
    App().GetModel()->swMode = 0;
    App().ReloadPanels();
    EXPECT_EQ(RowLabel(0), u"1"); // the shorter list starts over
}

TEST_F(ChannelMapTest, AnEmptyRowSaysNotConnected) {
    Start();
    DefaultSetup();
    OutputChannel* gone = UsedOutputs().at(0);
    gone->selected = 1;
    gone->used = 0;
    App().ReloadPanels();
    const int row = RowOf(gone);
    EXPECT_NE(Text(kBase + ui::Name1 + row).find(u"Not Connected"), std::u16string::npos);
    EXPECT_FALSE(Visible(kBase + ui::Highlight1 + row));
    EXPECT_EQ(Text(kBase + ui::Edit1 + row), u"    ");
    EXPECT_FALSE(Visible(kBase + ui::SwitchA1 + row));
}

TEST_F(ChannelMapTest, ClicksSelectCtrlAndTheToggleAddAndTheCurrentOutputStays) {
    Start();
    DefaultSetup();
    std::vector<OutputChannel*> used = UsedOutputs();
    ASSERT_GE(used.size(), 3u);
    const int a = RowOf(used[0]), b = RowOf(used[1]), c = RowOf(used[2]);
    ASSERT_LT(c, 10);

    Click(kBase + ui::Name1 + a);
    EXPECT_EQ(Selected(), std::vector<int>{used[0]->speakerCode});
    EXPECT_TRUE(Visible(kBase + ui::Highlight1 + a));
    CtrlClick(kBase + ui::Name1 + b);
    EXPECT_EQ(Selected(), (std::vector<int>{used[0]->speakerCode, used[1]->speakerCode}));

    // The edit column makes a selected output current, never an unselected one.
    Click(kBase + ui::Edit1 + c);
    EXPECT_FALSE(used[2]->current);
    Click(kBase + ui::Edit1 + b);
    EXPECT_TRUE(used[1]->current);
    EXPECT_EQ(Text(kBase + ui::Edit1 + b), u"edit");
    EXPECT_EQ(Text(kBase + ui::Edit1 + a), u"    ");

    // Two outputs selected lit the multi-selection, under which a click adds without Ctrl.
    EXPECT_EQ(State(kBase + ui::MultiSelect), 1);
    Click(kBase + ui::Name1 + c);
    EXPECT_EQ(Selected().size(), 3u);
    Click(kBase + ui::MultiSelect); // off: only the current output stays selected
    EXPECT_EQ(State(kBase + ui::MultiSelect), 0);
    ASSERT_NE(App().GetCurrentOutput(0), nullptr);
    EXPECT_EQ(Selected(), std::vector<int>{App().GetCurrentOutput(0)->speakerCode});
}

TEST_F(ChannelMapTest, SwitchATogglesAndReachesTheUnit) {
    Start({.simulatedUnit = true});
    DefaultSetup();
    OutputChannel* o = UsedOutputs().at(0);
    const int before = o->switchA;
    const size_t sent = RequestCount();
    Click(kBase + ui::SwitchA1 + RowOf(o));
    EXPECT_EQ(o->switchA, 1 - before);
    EXPECT_EQ(State(kBase + ui::SwitchA1 + RowOf(o)), 1 - before);
    EXPECT_TRUE(SentOpcode(sent, 0x85));
}

TEST_F(ChannelMapTest, ArrowKeysMoveTheCursorAndScrollAtTheEdge) {
    Start();
    DefaultSetup();
    Click(kBase + ui::Name1); // the list takes the keyboard; the cursor starts on the edit row
    for (int i = 0; i < 10; ++i)
        PressKey(plat::vk::Up);
    for (int i = 0; i < 9; ++i)
        PressKey(plat::vk::Down);
    EXPECT_EQ(RowLabel(0), u"1");
    for (int i = 0; i < 5; ++i)
        PressKey(plat::vk::Down); // past row 9: the list scrolls, up to its end
    EXPECT_EQ(RowLabel(0), u"4");
    // The cursor mark shows on row 9 unless that row is lit.
    EXPECT_EQ(Visible(kBase + ui::Cursor1 + 9), !Visible(kBase + ui::Highlight1 + 9));
    for (int i = 0; i < 12; ++i)
        PressKey(plat::vk::Up);
    EXPECT_EQ(RowLabel(0), u"1");
}

TEST_F(ChannelMapTest, EnterSelectsTheRowUnderTheCursor) {
    Start();
    DefaultSetup();
    std::vector<OutputChannel*> used = UsedOutputs();
    Click(kBase + ui::Name1 + RowOf(used[0]));
    // The cursor to the top, then down onto an unselected row.
    const int target = RowOf(used[1]);
    for (int i = 0; i < 10; ++i)
        PressKey(plat::vk::Up);
    for (int i = 0; i < target; ++i)
        PressKey(plat::vk::Down);
    ASSERT_TRUE(Visible(kBase + ui::Cursor1 + target));
    PressKey(plat::vk::Return);
    EXPECT_EQ(Selected(), std::vector<int>{used[1]->speakerCode});
}

TEST_F(ChannelMapTest, CtrlShowsTheAddAndRemoveCursors) {
    Start();
    DefaultSetup();
    std::vector<OutputChannel*> used = UsedOutputs();
    Click(kBase + ui::Name1 + RowOf(used[0]));
    const plat::Hcursor arrow = App().Cursor(1);
    Hover(kBase + ui::Name1 + RowOf(used[1]));
    EXPECT_EQ(plat::headless::ShownCursor(), arrow);
    plat::headless::Key(plat::vk::Control, true);
    Hover(kBase + ui::Name1 + RowOf(used[1]), 1);
    const plat::Hcursor add = plat::headless::ShownCursor();
    Hover(kBase + ui::Name1 + RowOf(used[0]), 1);
    const plat::Hcursor remove = plat::headless::ShownCursor();
    plat::headless::Key(plat::vk::Control, false);
    EXPECT_NE(add, arrow);
    EXPECT_NE(remove, arrow);
    EXPECT_NE(add, remove);
}

// Rescue mode disables the multi-selection toggle; it works again once the mode has ended.
TEST_F(ChannelMapTest, MultiSelectionComesBackAfterRescueMode) {
    Start();
    DefaultSetup();
    App().GetModel()->swMode = 2;
    App().ReloadPanels();
    EXPECT_EQ(State(kBase + ui::MultiSelect), 2);
    EXPECT_FALSE(View(kBase + ui::MultiSelect)->IsEnabled());
    App().GetModel()->swMode = 0;
    App().ReloadPanels();
    EXPECT_TRUE(View(kBase + ui::MultiSelect)->IsEnabled());
    Click(kBase + ui::MultiSelect);
    EXPECT_EQ(State(kBase + ui::MultiSelect), 1);
}

// The row under the pointer is tinted at half the selection tint wherever the pointer is over
// it (switch, name, edit column), and only the row's pixels change; it is back when the pointer
// moves on or leaves the panel. A selected row keeps its tint.
TEST_F(ChannelMapTest, TheRowUnderThePointerIsTintedFaintly) {
    Start();
    DefaultSetup();
    std::vector<OutputChannel*> used = UsedOutputs();
    ASSERT_GE(used.size(), 3u);
    const int selected = RowOf(used[0]), row = RowOf(used[2]);
    ASSERT_LT(row, 10);
    Click(kBase + ui::Name1 + selected);
    ASSERT_TRUE(Visible(kBase + ui::Highlight1 + selected));
    ASSERT_FALSE(Visible(kBase + ui::Highlight1 + row));

    const int32_t away = kBase + ui::Title;
    Hover(away);
    const plat::Surface before = Picture(kBase);
    const plat::RectF band = View(kBase + ui::Highlight1 + row)->GetRect();
    const auto pixel = [&](const plat::Surface& s) {
        return s.PixelAt(static_cast<int>(band.x) + 1, static_cast<int>(band.y) + 1) & 0xFFFFFF;
    };
    for (int32_t part : {ui::SwitchA1, ui::Name1, ui::Edit1, ui::Highlight1}) {
        SCOPED_TRACE(part);
        Hover(kBase + part + row);
        const plat::Surface tinted = Picture(kBase);
        // 28 of 255 of the accent over the panel's surface.
        EXPECT_EQ(pixel(tinted), 0x283439u);
        const auto [in, out] = testgui::PixelsDiffering(tinted, before, band);
        EXPECT_GT(in, 1000);
        EXPECT_EQ(out, 0);
    }
    Hover(away);
    EXPECT_EQ(testgui::PixelsDiffering(Picture(kBase), before).second, 0);
    Hover(kBase + ui::Name1 + row);
    Hover(ids::CarMap::kFrame + ids::CarMap::BatteryState); // another panel: the leave
    EXPECT_EQ(testgui::PixelsDiffering(Picture(kBase), before).second, 0);

    Hover(kBase + ui::Name1 + selected);
    EXPECT_EQ(testgui::PixelsDiffering(Picture(kBase), before).second, 0);
}

} // namespace

} // namespace channel_map_test
