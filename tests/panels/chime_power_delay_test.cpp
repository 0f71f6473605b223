// The chime and power-on delay panels through the fixture against the simulated unit: typed
// values (numbers, letters, out of range) become steps, levels and delays as the unit takes
// them, and what each panel sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/language_manager.h"
#include "app/panel_table.h"
#include "base/settings.h"
#include "panels/config/power_delay_ui.h"
#include "platform/window/headless.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"

namespace {

namespace gong = ids::GongSignal;
namespace delay = ids::PowerDelay;

// An element's id is its frame's id plus an offset, so G or P alone names the whole panel and G +
// gong::Level one control in it.
constexpr int32_t G = gong::kFrame;
constexpr int32_t P = delay::kFrame;

class ChimeTest : public configtest::ConfigPanelTest {};

TEST_F(ChimeTest, OpensWithTheStoredValuesAndBindsItsElements) {
    Start({.simulatedUnit = true});
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kGongSignal));
    App().ShowGongSignal();
    ASSERT_TRUE(Visible(G));
    // The defaults: 20 steps of 2 x 256 samples, 10 steps of 20 x 256, -50 dB.
    EXPECT_EQ(Text(G + gong::FirstTime), u"106.67");
    // Times are shown in milliseconds at 96 samples each: 10 steps of 5120 samples are 51200, and
    // 51200 / 96 = 533.33. The first time's 20 steps of 512 give 10240 / 96 = 106.67.
    EXPECT_EQ(Text(G + gong::SecondTime), u"533.33");
    EXPECT_EQ(Text(G + gong::Level), u"-50.0");
    EXPECT_EQ(State(G + gong::Switch), 0);
}

// The title and captions come from the language tables: the built-in English ones, or the
// chosen language's.
TEST_F(ChimeTest, CaptionsFollowTheLanguage) {
    const std::pair<int32_t, std::u16string> english[] = {{gong::Title, u"Auto Chimes"},
                                                          {gong::SwitchCaption, u"Chime"},
                                                          {gong::FirstTimeCaption, u"First time"},
                                                          {gong::SecondTimeCaption, u"Second time"}};
    Start();
    for (const auto& [offset, text] : english)
        EXPECT_EQ(Text(G + offset), text);
    Stop();

    TempFolder program;
    const std::filesystem::path file = std::filesystem::path(program.path()) / "Language" / "de.xml";
    // An ofstream creates no directories, so the Language folder has to exist before the file is
    // opened.
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // language manager below looks for the file. The label ids pair with the captions expected in
    // the german table.
    std::ofstream(file) << R"(<Language ID="2" Name="Deutsch" Code="de" Version="1.0.0.66"><Labels>)"
                        << R"(<Label ID="184" text="Gong"/><Label ID="186" text="Ton"/>)"
                        << R"(<Label ID="187" text="Erste Zeit"/><Label ID="188" text="Zweite Zeit"/>)"
                        << R"(</Labels><Messages/></Language>)";
    // Selects the language by the ID attribute written in the file above, not by its name or code.
    SetRegistryInt(u"Language", 2);
    int ok = 0;
    app::LanguageManager language(&ok, Utf8ToUtf16(program.path()));
    // Stops here if the file was not taken up, so that a loading failure is not mistaken for wrong
    // captions.
    ASSERT_EQ(language.CurrentLanguage(), 2);
    Start();
    const std::pair<int32_t, std::u16string> german[] = {{gong::Title, u"Gong"},
                                                         {gong::SwitchCaption, u"Ton"},
                                                         {gong::FirstTimeCaption, u"Erste Zeit"},
                                                         {gong::SecondTimeCaption, u"Zweite Zeit"}};
    for (const auto& [offset, text] : german)
        EXPECT_EQ(Text(G + offset), text);
    Stop();
}

// Each row types one value and follows it to four places: the stored settings, the text shown
// afterwards, the number of requests and the bytes in the request.
TEST_F(ChimeTest, TypedValuesBecomeStepsAndLevels) {
    // A row lists both step counts and the level, not just the edited one, so an edit that
    // disturbs another value fails too.
    struct Case {
        int32_t field;
        std::u16string typed;
        int firstSteps, secondSteps;
        double level;
        std::u16string shown;
    };
    // A time goes to the nearest whole step and is shown again from that step. 300 ms is 28800
    // samples, 56.25 first-time steps, kept as 56 and shown as 56 * 512 / 96 = 298.67. Typing
    // 533.33 gives 9.99994 second-time steps, which must become 10; cutting off the fraction would
    // lose a step each time a shown value is entered again.
    const Case cases[] = {
        {gong::FirstTime, u"10", 5, 10, -50.0, u"26.67"},       // below the 5-step minimum
        {gong::FirstTime, u"2000", 255, 10, -50.0, u"1360.00"}, // above 255 steps
        {gong::FirstTime, u"106.67", 20, 10, -50.0, u"106.67"}, // the shown value back: unchanged
        {gong::FirstTime, u"300ms", 56, 10, -50.0, u"298.67"},  // trailing letters ignored
        {gong::FirstTime, u"abc", 5, 10, -50.0, u"26.67"},      // no number: 0, then the minimum
        {gong::SecondTime, u"10", 20, 1, -50.0, u"53.33"},      // the second time's minimum is 1 step
        {gong::SecondTime, u"20000", 20, 255, -50.0, u"13600.00"},
        {gong::SecondTime, u"533.33", 20, 10, -50.0, u"533.33"},
        {gong::Level, u"-120", 20, 10, -96.0, u"-96.0"},
        {gong::Level, u"3", 20, 10, 0.0, u"0.0"},
        {gong::Level, u"-12.34", 20, 10, -12.34, u"-12.3"},
    };
    Start({.simulatedUnit = true});
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        // Every row starts from the defaults. The reset comes before the panel is shown, so that
        // the panel takes up these values and not those of the row before.
        Bank().gong = GongSignalSettings{};
        App().ShowGongSignal();
        // Counted after the panel is shown, so only what the typing causes is examined.
        const size_t from = RequestCount();
        Enter(G + c.field, c.typed);
        EXPECT_EQ(Bank().gong.byteA, c.firstSteps);
        EXPECT_EQ(Bank().gong.byteB, c.secondSteps);
        // The level keeps its typed precision and only the text is rounded: -12.34 is stored while
        // -12.3 is shown.
        EXPECT_DOUBLE_EQ(Bank().gong.level, c.level);
        EXPECT_EQ(Text(G + c.field), c.shown);
        // Every accepted value goes to the unit at once with the steps as bytes.
        const auto sent = Sent(from, 0xCA);
        ASSERT_EQ(sent.size(), 1u);
        // Guards the indexing below. Byte 0 is the opcode, byte 1 the switch, bytes 2 and 3 the
        // step counts; one byte each is why 255 steps is the most that can be sent.
        ASSERT_GE(sent[0].size(), 4u);
        EXPECT_EQ(sent[0][2], c.firstSteps);
        EXPECT_EQ(sent[0][3], c.secondSteps);
    }
    // Edits that went straight to the unit leave the setup unmarked as modified.
    EXPECT_EQ(App().IsModified(), 0);
}

TEST_F(ChimeTest, SwitchTogglesAndSendsAndAnEmptyTextSendsNothing) {
    Start({.simulatedUnit = true});
    App().ShowGongSignal();
    size_t from = RequestCount();
    Click(G + gong::Switch);
    EXPECT_EQ(Bank().gong.on, 1);
    EXPECT_EQ(State(G + gong::Switch), 1);
    auto sent = Sent(from, 0xCA);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], 1);
    Click(G + gong::Switch);
    EXPECT_EQ(Bank().gong.on, 0);

    // Counted anew, so the requests of the two switch clicks stay out of the check below.
    from = RequestCount();
    Click(G + gong::Level);
    // The box opens with its text selected, so one Backspace empties it. Empty text is not treated
    // like text without a number: "abc" reads as 0, which here would have set the level to 0.0
    // instead of leaving -50.0.
    Key(plat::vk::Back);
    Key(plat::vk::Return);
    EXPECT_TRUE(Sent(from, 0xCA).empty());
    EXPECT_DOUBLE_EQ(Bank().gong.level, -50.0);
}

TEST_F(ChimeTest, TheSecondOpticalSwitchOnOptical2TakesTheChime) {
    Start({.simulatedUnit = true});
    // Both conditions are put into the model before the panel is shown, as the panel is expected
    // to reflect them on opening.
    Model().sources[0]->inputMode = 2;
    Bank().autoAux.type = 2;
    App().ShowGongSignal();
    EXPECT_FALSE(View(G + gong::Switch)->IsEnabled());
    for (int32_t field : {gong::FirstTime, gong::SecondTime, gong::Level})
        EXPECT_FALSE(Visible(G + field));
    EXPECT_TRUE(Visible(G + gong::LevelCaption));
    const size_t from = RequestCount();
    // A click on the disabled switch must neither change the model nor reach the unit.
    Click(G + gong::Switch);
    EXPECT_EQ(Bank().gong.on, 0);
    EXPECT_TRUE(Sent(from, 0xCA).empty());
}

class PowerDelayTest : public configtest::ConfigPanelTest {};

TEST_F(PowerDelayTest, TypedDelaysArePendingUntilOk) {
    struct Case {
        std::u16string typed;
        int kept;
    };
    // Delays are held to 0 to 60000, even for a number too large for 64 bits. The order matters:
    // 1500 comes last and is the pending second delay when OK is clicked below.
    const Case cases[] = {
        {u"70000", 60000}, {u"-5", 0}, {u"12abc", 12}, {u"abc", 0}, {u"99999999999999999999", 60000},
        {u"1500", 1500}};
    Start({.simulatedUnit = true});
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kPowerDelay));
    App().ShowPowerDelay();
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        const size_t from = RequestCount();
        Enter(P + delay::SecondDelay, c.typed);
        EXPECT_EQ(Text(P + delay::SecondDelay), Utf8ToUtf16(std::to_string(c.kept)));
        // Return only accepts the value into the panel; the model keeps its initial 0 until OK.
        EXPECT_EQ(Bank().powerOnDelay2, 0);
        EXPECT_TRUE(RequestsSince(from).empty() || Sent(from, 0xEE).empty());
    }
    Enter(P + delay::FirstDelay, u"250");
    const size_t from = RequestCount();
    Click(P + delay::Ok);
    EXPECT_FALSE(Visible(P));
    EXPECT_EQ(Bank().powerOnDelay1, 250);
    EXPECT_EQ(Bank().powerOnDelay2, 1500);
    const auto sent = Sent(from, 0xEE);
    ASSERT_EQ(sent.size(), 1u);
    // One request carries both delays, each as two bytes with the low one first: 250 is 250, 0 and
    // 1500 is 0x05DC, sent as DC 05.
    EXPECT_EQ(sent[0], (paneltest::Bytes{0xEE, 250, 0, 0xDC, 0x05}));
    EXPECT_EQ(App().IsModified(), 0);
}

TEST_F(PowerDelayTest, CancelCloseAndAReleaseOutsideDropTheEdit) {
    Start({.simulatedUnit = true});
    Bank().powerOnDelay1 = 100;
    Bank().powerOnDelay2 = 200;
    App().ShowPowerDelay();
    EXPECT_EQ(Text(P + delay::FirstDelay), u"100");
    size_t from = RequestCount();
    // Return has accepted the 42 before Cancel is clicked, so it is the pending value that gets
    // dropped, not just an open edit box.
    Enter(P + delay::FirstDelay, u"42");
    Click(P + delay::Cancel);
    EXPECT_FALSE(Visible(P));
    EXPECT_EQ(Bank().powerOnDelay1, 100);
    EXPECT_TRUE(Sent(from, 0xEE).empty());

    // Showing again starts from the stored values.
    App().ShowPowerDelay();
    EXPECT_EQ(Text(P + delay::FirstDelay), u"100");
    Enter(P + delay::FirstDelay, u"42");
    Click(P + delay::Close);
    EXPECT_FALSE(Visible(P));
    EXPECT_EQ(Bank().powerOnDelay1, 100);

    // Pressing OK and letting go outside it neither stores nor sends; the panel stays.
    App().ShowPowerDelay();
    Enter(P + delay::FirstDelay, u"42");
    from = RequestCount();
    Drag(P + delay::Ok, 0, 60);
    EXPECT_TRUE(Visible(P));
    EXPECT_EQ(Bank().powerOnDelay1, 100);
    EXPECT_TRUE(Sent(from, 0xEE).empty());

    // OK without an edit sends the stored values again.
    App().ShowPowerDelay();
    from = RequestCount();
    Click(P + delay::OkCaption);
    const auto sent = Sent(from, 0xEE);
    ASSERT_EQ(sent.size(), 1u);
    // The first delay is 100, not the 42 left pending by the drag: showing the panel again,
    // although it was still open, took up the stored values. The click on the button's caption
    // counts as one on the button.
    EXPECT_EQ(sent[0], (paneltest::Bytes{0xEE, 100, 0, 200, 0}));
}

// Tab accepts the value being typed and opens the next one, Shift+Tab the one before; Escape
// cancels the edit only, and a second Escape closes the panel as its close button does.
TEST_F(PowerDelayTest, TabWalksTheValuesAndEscapeCancelsTheEditThenCloses) {
    Start({.simulatedUnit = true});
    Bank().powerOnDelay1 = 100;
    Bank().powerOnDelay2 = 200;
    App().ShowPowerDelay();
    // The concrete type gives access to the pending values, which the model does not hold before
    // OK.
    auto* panel = dynamic_cast<panels::PowerDelayUI*>(App().Panel(app::kPowerDelay));
    ASSERT_NE(panel, nullptr);
    // Shift is held around the Tab and let go afterwards, or the keys that follow would be pressed
    // with it still down.
    auto shiftTab = [this] {
        plat::headless::Key(plat::vk::Shift, true);
        Key(plat::vk::Tab);
        plat::headless::Key(plat::vk::Shift, false);
    };
    Click(P + delay::FirstDelay);
    Type(u"42");
    Key(plat::vk::Tab);
    EXPECT_EQ(Text(P + delay::FirstDelay), u"42");
    // Typed without a click: it reaches the second value only if Tab has opened that value's box.
    Type(u"7");
    shiftTab();
    EXPECT_EQ(Text(P + delay::SecondDelay), u"7");
    EXPECT_EQ(panel->PendingFirst(), 42);
    EXPECT_EQ(panel->PendingSecond(), 7);
    // Back on the first value: what is typed there now is dropped by Escape.
    Type(u"9");
    Key(plat::vk::Escape);
    EXPECT_TRUE(Visible(P)) << "the Escape that ends an edit keeps the panel";
    // Escape goes back to the 42 accepted by Tab, not to the stored 100, since it drops only the 9
    // being typed.
    EXPECT_EQ(Text(P + delay::FirstDelay), u"42");
    EXPECT_EQ(panel->PendingFirst(), 42);
    const size_t from = RequestCount();
    Key(plat::vk::Escape);
    EXPECT_FALSE(Visible(P));
    // Closing with the second Escape discards the pending 42 and 7 as well, so nothing is stored
    // or sent.
    EXPECT_EQ(Bank().powerOnDelay1, 100);
    EXPECT_TRUE(Sent(from, 0xEE).empty());
}

} // namespace
