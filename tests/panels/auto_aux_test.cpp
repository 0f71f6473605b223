// The automatic AUX panel through the fixture against the simulated unit: typed values become
// levels and steps as the unit takes them, the tone buttons, the three popup menus with their
// marks and the rules that keep the switched source usable, and what each change sends.
#include <gtest/gtest.h>

#include "app/panel_table.h"
#include "panels/config/auto_aux_ui.h"
#include "panels/config/typed_values.h"
#include "platform/controls/popup_menu.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"

namespace auto_aux_test {

namespace {

namespace ui = ids::AutoAux;

constexpr int32_t A = ui::kFrame;
constexpr uint8_t kWriteAutoAux = 0xC9;
constexpr uint8_t kWriteGong = 0xCA;

class AutoAuxTest : public configtest::ConfigPanelTest {
protected:
    // The secondary sources the user enabled; MASTER is enabled and in use.
    void StartWithSources(bool aux, bool optical1, bool optical2) {
        Start({.simulatedUnit = true});
        Model().sources[0]->available = 1;
        Model().SetActiveSource(0);
        Enable(aux, optical1, optical2);
    }
    void Enable(bool aux, bool optical1, bool optical2) {
        Model().sources[1]->available = aux ? 1 : 0;
        Model().sources[2]->available = optical1 ? 1 : 0;
        Model().sources[3]->available = optical2 ? 1 : 0;
    }
    AutoAuxSettings& Aux() { return Bank().autoAux; }
    bool Enabled(int32_t id) const {
        toolkit::BaseObject* v = View(id);
        return v && v->IsEnabled();
    }
    // A popup-menu command as the menu posts it to the main window.
    void MenuCommand(uint32_t id) {
        plat::SendMessage(App().GetHwnd(), plat::wm::Command, id, 0);
        plat::headless::Pump();
    }
    // The menu a button opens, as shown (nothing chosen).
    plat::Menu MenuOf(int32_t button) {
        plat::ScriptedPopupMenus menus;
        Click(button);
        const auto records = menus.Records();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? plat::Menu{} : records.back().menu;
    }
    panels::AutoAuxUI* Panel() { return dynamic_cast<panels::AutoAuxUI*>(App().Panel(app::kAutoAux)); }
};

TEST_F(AutoAuxTest, OpensWithTheStoredValuesAndBindsItsElements) {
    StartWithSources(true, true, true);
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kAutoAux));
    App().ShowAutoAux();
    ASSERT_TRUE(Visible(A));
    // The defaults: 5 steps of 2 x 256 samples, 1 step of 20 x 256, -40 dB, 16500 Hz, -20 dB.
    EXPECT_EQ(Text(A + ui::Attack), u"26.67");
    EXPECT_EQ(Text(A + ui::Release), u"53.33");
    EXPECT_EQ(Text(A + ui::Threshold), u"-40.0");
    EXPECT_EQ(Text(A + ui::ToneFrequency), u"16500");
    EXPECT_EQ(Text(A + ui::ToneGain), u"-20.0");
    EXPECT_EQ(Text(A + ui::SourceName), u"AUX");
    EXPECT_EQ(State(A + ui::ToneOn), 1);
    EXPECT_EQ(State(A + ui::ToneOff), 0);
    EXPECT_EQ(State(A + ui::AutoGainSwitch), 1);
    // MASTER is the source in use, as it is while the switch waits for a signal: the
    // enabled secondary sources are what the switch may take.
    EXPECT_TRUE(Enabled(A + ui::EnableSwitch));
    // The link to the unit is TCP: the older optical layout, a toggle, with its values.
    EXPECT_TRUE(Visible(A + ui::OpticalToggle));
    EXPECT_FALSE(Visible(A + ui::OpticalMenu));
    EXPECT_FALSE(Visible(A + ui::OpticalName));
    EXPECT_EQ(Text(A + ui::OpticalThreshold), u"-40.0");
    EXPECT_EQ(Text(A + ui::OpticalAttack), u"10.67");
    EXPECT_EQ(Text(A + ui::OpticalRelease), u"5333.33");
    EXPECT_EQ(App().IsModified(), 0);
}

TEST_F(AutoAuxTest, TypedValuesBecomeLevelsAndStepsAndAreSent) {
    struct Case {
        int32_t field;
        std::u16string typed;
        std::u16string shown;
        int attack, release, opticalAttack, opticalRelease;
        double threshold, opticalThreshold;
    };
    const Case cases[] = {
        {ui::Attack, u"10", u"26.67", 5, 1, 2, 50, -40.0, -40.0},       // below the 5-step minimum
        {ui::Attack, u"1000", u"1002.67", 188, 1, 2, 50, -40.0, -40.0}, // the nearest step
        {ui::Attack, u"9999", u"1360.00", 255, 1, 2, 50, -40.0, -40.0},
        {ui::Release, u"5", u"53.33", 5, 1, 2, 50, -40.0, -40.0},
        {ui::Release, u"2000ms", u"2026.67", 5, 38, 2, 50, -40.0, -40.0}, // trailing letters ignored
        {ui::OpticalAttack, u"1", u"10.67", 5, 1, 2, 50, -40.0, -40.0},
        {ui::OpticalRelease, u"abc", u"106.67", 5, 1, 2, 1, -40.0, -40.0}, // no number: the minimum
        {ui::Threshold, u"3", u"0.0", 5, 1, 2, 50, 0.0, -40.0},
        {ui::Threshold, u"-120", u"-96.0", 5, 1, 2, 50, -96.0, -40.0},
        {ui::OpticalThreshold, u"-12.34", u"-12.3", 5, 1, 2, 50, -40.0, -12.34},
    };
    StartWithSources(true, true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        Aux() = AutoAuxSettings{};
        App().ShowAutoAux();
        const size_t from = RequestCount();
        Enter(A + c.field, c.typed);
        EXPECT_EQ(Text(A + c.field), c.shown);
        EXPECT_EQ(Aux().byteA, c.attack);
        EXPECT_EQ(Aux().byteB, c.release);
        EXPECT_EQ(Aux().byteC, c.opticalAttack);
        EXPECT_EQ(Aux().byteD, c.opticalRelease);
        EXPECT_DOUBLE_EQ(Aux().levelA, c.threshold);
        EXPECT_DOUBLE_EQ(Aux().levelC, c.opticalThreshold);
        // One write with the steps as the unit's bytes.
        const auto sent = Sent(from, kWriteAutoAux);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].size(), 31u);
        EXPECT_EQ(sent[0][2], c.attack);
        EXPECT_EQ(sent[0][3], c.release);
        EXPECT_EQ(sent[0][16], c.opticalAttack);
        EXPECT_EQ(sent[0][17], c.opticalRelease);
    }
    EXPECT_EQ(App().IsModified(), 0);
}

TEST_F(AutoAuxTest, ToneOffGreysTheGainAndToneOnRestoresTheLastGain) {
    StartWithSources(true, true, true);
    App().ShowAutoAux();
    EXPECT_DOUBLE_EQ(Panel()->RememberedToneGain(), -20.0);
    Enter(A + ui::ToneGain, u"-33");
    EXPECT_DOUBLE_EQ(Aux().levelB, -33.0);

    size_t from = RequestCount();
    Click(A + ui::ToneOffCaption); // the caption counts for its button
    EXPECT_DOUBLE_EQ(Aux().levelB, -100.0);
    EXPECT_EQ(State(A + ui::ToneOn), 0);
    EXPECT_EQ(State(A + ui::ToneOff), 1);
    EXPECT_FALSE(Enabled(A + ui::ToneGain));
    EXPECT_EQ(Sent(from, kWriteAutoAux).size(), 1u);
    // A greyed gain opens no editor; pressing tone off again sends nothing.
    from = RequestCount();
    Click(A + ui::ToneGain);
    EXPECT_FALSE(Visible(A + ui::ValueEdit));
    Click(A + ui::ToneOff);
    EXPECT_TRUE(Sent(from, kWriteAutoAux).empty());

    Click(A + ui::ToneOn);
    EXPECT_DOUBLE_EQ(Aux().levelB, -33.0);
    EXPECT_EQ(Text(A + ui::ToneGain), u"-33.0");
    EXPECT_TRUE(Enabled(A + ui::ToneGain));
    EXPECT_EQ(Sent(from, kWriteAutoAux).size(), 1u);

    // Shown with the tone off, the panel keeps the gain it remembered.
    Aux().levelB = -100.0;
    App().ShowAutoAux();
    EXPECT_EQ(Text(A + ui::ToneGain), u"-33.0");
    EXPECT_EQ(State(A + ui::ToneOff), 1);
}

TEST_F(AutoAuxTest, SwitchesSendAndSwitchingOffMakesMasterActive) {
    StartWithSources(true, true, true);
    Model().SetActiveSource(1);
    App().ShowAutoAux();
    size_t from = RequestCount();
    Click(A + ui::EnableSwitch);
    EXPECT_EQ(Aux().on, 1);
    EXPECT_EQ(State(A + ui::EnableSwitch), 1);
    auto sent = Sent(from, kWriteAutoAux);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1] & 1, 1);

    from = RequestCount();
    Click(A + ui::EnableSwitch);
    EXPECT_EQ(Aux().on, 0);
    EXPECT_EQ(App().GetActiveSourceIndex(), 0);
    EXPECT_EQ(Sent(from, kWriteAutoAux).size(), 1u);

    // Auto gain off disables the third flag; on again, it shows the flag.
    from = RequestCount();
    Click(A + ui::AutoGainSwitch);
    EXPECT_EQ(Aux().switchA, 0);
    EXPECT_FALSE(Enabled(A + ui::GainHoldSwitch));
    Click(A + ui::GainHoldSwitch);
    EXPECT_EQ(Aux().switchB, 0);
    Click(A + ui::AutoGainSwitch);
    Click(A + ui::GainHoldSwitch);
    EXPECT_EQ(Aux().switchB, 1);
    EXPECT_EQ(State(A + ui::GainHoldSwitch), 1);
    sent = Sent(from, kWriteAutoAux);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2][1] & 0x30, 0x30); // switch A and switch B
    EXPECT_EQ(App().IsModified(), 0);
}

TEST_F(AutoAuxTest, SourceAndToneMenusMarkAndChoose) {
    StartWithSources(true, false, true);
    Aux().type = 2;
    App().ShowAutoAux();
    plat::Menu menu = MenuOf(A + ui::SourceMenu);
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.Find(0x8A01)->text, u"AUX");
    EXPECT_TRUE(menu.Find(0x8A01)->checked);
    EXPECT_FALSE(menu.Find(0x8A01)->greyed);
    EXPECT_TRUE(menu.Find(0x8A02)->greyed); // OPTICAL 1 is not enabled
    EXPECT_TRUE(menu.Find(0x8A03)->greyed); // OPTICAL 2 taken by the optical switch

    menu = MenuOf(A + ui::ToneMenu);
    ASSERT_EQ(menu.items.size(), 6u);
    EXPECT_TRUE(menu.Find(0x8B02)->checked);
    EXPECT_FALSE(menu.Find(0x8B00)->checked);

    const struct {
        uint32_t command;
        int frequency;
    } tones[] = {{0x8B03, 18000}, {0x8B05, 22000}, {0x8B00, 14000}, {0x8B40, 22000}};
    for (const auto& t : tones) {
        const size_t from = RequestCount();
        MenuCommand(t.command);
        EXPECT_DOUBLE_EQ(Aux().plainValue, t.frequency);
        EXPECT_EQ(Text(A + ui::ToneFrequency), panels::FormatValue("%d", t.frequency));
        EXPECT_EQ(Sent(from, kWriteAutoAux).size(), 1u);
    }
    EXPECT_EQ(panels::AutoAuxUI::ToneFrequencyForItem(0x8AFF), 14000);

    // A choice from the source menu, through the scripted menu and the main window.
    {
        Aux().type = 0;
        plat::ScriptedPopupMenus menus;
        menus.Choose(0x8A03);
        const size_t from = RequestCount();
        Click(A + ui::SourceMenu);
        plat::headless::Pump();
        EXPECT_EQ(Aux().selector, 3);
        EXPECT_EQ(Text(A + ui::SourceName), u"OPTICAL 2");
        const auto sent = Sent(from, kWriteAutoAux);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ((sent[0][1] >> 1) & 7, 3);
    }
}

TEST_F(AutoAuxTest, OpticalChoiceMovesTheSwitchedSourceAndTakesTheChime) {
    struct Case {
        bool aux, optical1, optical2;
        int source, mode;
        int newSource;
        bool enableUsable;
    };
    const Case cases[] = {
        {true, true, true, 2, 1, 1, true},    // OPTICAL 1 taken: AUX
        {false, true, true, 2, 1, 3, true},   // no AUX: OPTICAL 2
        {false, true, true, 3, 2, 2, true},   // OPTICAL 2 taken: OPTICAL 1
        {true, true, true, 1, 2, 1, true},    // AUX stays
        {false, true, false, 2, 1, 1, false}, // nothing left: AUX, switch unusable
    };
    StartWithSources(true, true, true);
    App().ShowAutoAux();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " mode " << c.mode);
        Enable(c.aux, c.optical1, c.optical2);
        Aux().selector = c.source;
        Aux().on = 1;
        const size_t from = RequestCount();
        MenuCommand(0x9200 + static_cast<uint32_t>(c.mode));
        EXPECT_EQ(Aux().type, c.mode);
        EXPECT_EQ(Aux().selector, c.newSource);
        EXPECT_EQ(Aux().on, c.source == c.newSource ? 1 : 0);
        EXPECT_EQ(Enabled(A + ui::EnableSwitch), c.enableUsable);
        EXPECT_EQ(Text(A + ui::OpticalName), c.mode == 1 ? u"OPTICAL 1" : u"OPTICAL 2");
        EXPECT_EQ(Opcodes(from), std::vector<uint8_t>{kWriteAutoAux});
    }

    // With the master input of kind 2, OPTICAL 2 turns the chime off after the write.
    Model().sources[0]->inputMode = 2;
    Bank().gong.on = 1;
    Aux().selector = 1;
    size_t from = RequestCount();
    MenuCommand(0x9202);
    EXPECT_EQ(Bank().gong.on, 0);
    EXPECT_EQ(Opcodes(from), (std::vector<uint8_t>{kWriteAutoAux, kWriteGong}));
    // "Disabled" names no optical input.
    MenuCommand(0x9200);
    EXPECT_EQ(Text(A + ui::OpticalName), u"Disabled");
    // Ids outside the panel's three ranges are not its own.
    EXPECT_EQ(Panel()->OnMenuCommand(0x8C00), 0);
    EXPECT_EQ(Panel()->OnMenuCommand(0x9203), 1);
    from = RequestCount();
    MenuCommand(0x9203);
    EXPECT_TRUE(Opcodes(from).empty());
}

TEST_F(AutoAuxTest, OlderUnitsToggleTheOpticalSwitch) {
    StartWithSources(true, true, true);
    Aux().selector = 2;
    Aux().on = 1;
    App().ShowAutoAux();
    ASSERT_TRUE(Enabled(A + ui::OpticalToggle));
    const size_t from = RequestCount();
    Click(A + ui::OpticalToggle);
    EXPECT_EQ(Aux().type, 1);
    EXPECT_EQ(State(A + ui::OpticalToggle), 1);
    EXPECT_EQ(Aux().selector, 1);
    EXPECT_EQ(Aux().on, 0);
    EXPECT_EQ(Text(A + ui::SourceName), u"AUX");
    Click(A + ui::OpticalToggle);
    EXPECT_EQ(Aux().type, 0);
    EXPECT_TRUE(Enabled(A + ui::EnableSwitch));
    EXPECT_EQ(Sent(from, kWriteAutoAux).size(), 2u);

    // Without OPTICAL 1 the toggle is unusable and the optical values are hidden.
    Model().sources[2]->available = 0;
    App().ShowAutoAux();
    EXPECT_FALSE(Enabled(A + ui::OpticalToggle));
    EXPECT_FALSE(Visible(A + ui::OpticalThreshold));
    EXPECT_FALSE(Visible(A + ui::OpticalAttack));
}

TEST_F(AutoAuxTest, ShowRepairsASourceNoLongerEnabledAndSwitchesOffWithoutOne) {
    StartWithSources(false, false, true);
    Aux().selector = 1;
    App().ShowAutoAux();
    EXPECT_EQ(Aux().selector, 3);
    EXPECT_EQ(Text(A + ui::SourceName), u"OPTICAL 2");

    // No secondary source at all, tone on: the switch goes off and the unit is told.
    Model().sources[3]->available = 0;
    Aux().on = 1;
    const size_t from = RequestCount();
    App().ShowAutoAux();
    EXPECT_EQ(Aux().on, 0);
    EXPECT_FALSE(Enabled(A + ui::EnableSwitch));
    EXPECT_EQ(Sent(from, kWriteAutoAux).size(), 1u);
    const size_t after = RequestCount();
    Click(A + ui::EnableSwitch);
    EXPECT_EQ(Aux().on, 0);
    EXPECT_TRUE(Sent(after, kWriteAutoAux).empty());
}

} // namespace

} // namespace auto_aux_test
