// The bass boost panel against the simulated unit: the drawn curves against the designed
// sections' response, typed values cut to a tenth of a dB toward 0 and clamped, the target
// never above the bell, and the switch turned off when the panel closes on a flat bell.
#include <gtest/gtest.h>

#include <cmath>

#include "app/panel_table.h"
#include "model/biquad_section.h"
#include "panels/config/bass_boost_ui.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"
#include "toolkit/views/chart_object.h"

namespace bass_boost_test {

namespace {

namespace ui = ids::BassBoost;
constexpr int32_t BB = ui::kFrame;
constexpr uint8_t kWriteBassBoost = 0xCE;

// The helpers look up the model and the view afresh on each call, so a check after a click or an
// entry sees the current state. They need Start() first, and the chart can be found only with the
// panel shown.
class BassBoostTest : public configtest::ConfigPanelTest {
protected:
    MemoryPreset& Memory() { return *Bank().memories[App().GetCurrentMemory()]; }
    BellPair& Bell() { return *Memory().bassBoost; }
    // Null when the view is not a chart; the caller must check before reading points.
    const toolkit::ChartSeries* Drawn(int32_t series) {
        auto* chart = dynamic_cast<toolkit::ChartObject*>(View(BB + ui::Chart));
        return chart ? chart->FindSeries(series) : nullptr;
    }
    // The largest distance of a drawn curve from the section's response.
    double Worst(int32_t series, const BiquadSection& section) {
        const toolkit::ChartSeries* drawn = Drawn(series);
        // A missing or sparse curve counts as hugely wrong. Without this an empty series would
        // leave the worst distance at 0 and pass every limit.
        if (!drawn || drawn->count < 50)
            return 1e9;
        double worst = 0.0;
        for (int i = 0; i < drawn->count; ++i) {
            // The x values are the base-10 logarithm of the frequency: x = 2 is 100 Hz.
            const double f = std::pow(10.0, drawn->values[static_cast<size_t>(i)].x);
            worst = std::max(worst, std::fabs(drawn->values[static_cast<size_t>(i)].y -
                                              CascadeMagnitudeDb(&section, 1, f, 96000)));
        }
        return worst;
    }
};

TEST_F(BassBoostTest, DrawnCurvesAreTheDesignedSections) {
    Start({.simulatedUnit = true});
    App().ShowBassBoost();
    ASSERT_TRUE(Visible(BB));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kBassBoost));
    Enter(BB + ui::FrequencyText, u"45");
    Enter(BB + ui::GainText, u"9");
    Enter(BB + ui::QText, u"1.4");
    EXPECT_LT(Worst(0, Bell().coefficients1), 0.05);
    // Mode 1 draws the target too.
    Click(BB + ui::Mode1);
    ASSERT_EQ(Bell().modeValue, 1);
    // 4 lies below the bell's gain of 9, so the target is stored as typed.
    Enter(BB + ui::SecondGainText, u"4");
    EXPECT_LT(Worst(1, Bell().coefficients2), 0.05);
    // The bell's own curve is checked again, since entering the target must leave it matching its
    // section.
    EXPECT_LT(Worst(0, Bell().coefficients1), 0.05);
    EXPECT_DOUBLE_EQ(Bell().secondGain, 4.0);
}

TEST_F(BassBoostTest, TypedValuesAreCutClampedAndSent) {
    Start({.simulatedUnit = true});
    App().ShowBassBoost();
    struct Case {
        int32_t field;
        std::u16string typed;
        // A pointer to member lets one table check different fields of the bell.
        double BellPair::*value;
        double stored;
        std::u16string shown;
    };
    // The rows run in order on one open panel, with no reset between them. -3.27 becomes -3.2,
    // where rounding down would give -3.3. "abc" holds no number and ends at 20 instead of keeping
    // the 250 of the row before; "2.5x" counts up to its first bad character.
    const Case cases[] = {
        {ui::GainText, u"3.27", &BellPair::gain, 3.2, u"3.2"},
        {ui::GainText, u"-3.27", &BellPair::gain, -3.2, u"-3.2"},
        {ui::GainText, u"40", &BellPair::gain, 15.0, u"15.0"},
        {ui::FrequencyText, u"1000", &BellPair::frequency, 250.0, u"250"},
        {ui::FrequencyText, u"abc", &BellPair::frequency, 20.0, u"20"},
        {ui::QText, u"2.5x", &BellPair::q, 2.5, u"2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        // Counted before the entry, so that the rows before it add nothing to the single write
        // expected.
        const size_t from = RequestCount();
        Enter(BB + c.field, c.typed);
        EXPECT_DOUBLE_EQ(Bell().*c.value, c.stored);
        EXPECT_EQ(Text(BB + c.field), c.shown);
        EXPECT_EQ(Sent(from, kWriteBassBoost).size(), 1u);
    }
    EXPECT_EQ(App().IsModified(), 1);
}

TEST_F(BassBoostTest, TheTargetNeverLiesAboveTheBell) {
    Start({.simulatedUnit = true});
    App().ShowBassBoost();
    Click(BB + ui::Mode1);
    Enter(BB + ui::GainText, u"6");
    Enter(BB + ui::SecondGainText, u"9");
    EXPECT_DOUBLE_EQ(Bell().secondGain, 6.0);
    Enter(BB + ui::SecondGainText, u"5");
    // Lowering the bell to 2 must pull the target down from 5 as well, though its own box is not
    // touched: value, text and curve all follow.
    Enter(BB + ui::GainText, u"2");
    EXPECT_DOUBLE_EQ(Bell().secondGain, 2.0);
    EXPECT_EQ(Text(BB + ui::SecondGainText), u"2.0");
    EXPECT_LT(Worst(1, Bell().coefficients2), 0.05);
}

// The panel's own switch changes the setup as the general settings' one does.
TEST_F(BassBoostTest, TheSwitchIsSentAndMarksTheSetupModified) {
    Start({.simulatedUnit = true});
    Memory().bassBoostEnable = 0;
    App().ShowBassBoost();
    // Cleared after the panel is shown, so only the click can set the flag again.
    App().SetModified(0);
    const size_t from = RequestCount();
    Click(BB + ui::Switch);
    EXPECT_EQ(Memory().bassBoostEnable, 1);
    EXPECT_EQ(State(BB + ui::Switch), 1);
    EXPECT_GT(RequestCount(), from);
    EXPECT_TRUE(App().IsModified());
}

// One arrow key or wheel notch in an open box is one step of its value, from the typed text.
TEST_F(BassBoostTest, ArrowKeysAndTheWheelStepTheOpenBoxOnce) {
    Start({.simulatedUnit = true});
    App().ShowBassBoost();
    Click(BB + ui::GainText);
    Type(u"3");
    // No Return has been pressed yet: the step of 0.5 starts from the typed 3 and is stored at
    // once. Two steps down then go 3.5, 3.0, 2.5.
    Key(plat::vk::Up);
    EXPECT_DOUBLE_EQ(Bell().gain, 3.5);
    Key(plat::vk::Down);
    Key(plat::vk::Down);
    EXPECT_DOUBLE_EQ(Bell().gain, 2.5);
    Key(plat::vk::Return);
    EXPECT_EQ(Text(BB + ui::GainText), u"2.5");
    Click(BB + ui::FrequencyText);
    Type(u"60");
    // The frequency steps by 10: 60 to 70, and the wheel notch below takes it back to 60 in the
    // box that is still open.
    Key(plat::vk::Up);
    EXPECT_DOUBLE_EQ(Bell().frequency, 70.0);
    Wheel(BB + ui::ValueEdit, -1);
    EXPECT_DOUBLE_EQ(Bell().frequency, 60.0);
}

TEST_F(BassBoostTest, ClosingOnAFlatBellTurnsTheSwitchOff) {
    Start({.simulatedUnit = true});
    Memory().bassBoostEnable = 1;
    // Set in the model before the panel is shown, so the bell is already flat while the switch is
    // on.
    Bell().gain = 0.0;
    Bell().secondGain = 0.0;
    App().ShowBassBoost();
    EXPECT_EQ(State(BB + ui::Switch), 1);
    const size_t from = RequestCount();
    Click(BB + ui::Close);
    EXPECT_FALSE(Visible(BB));
    EXPECT_EQ(Memory().bassBoostEnable, 0);
    // Closing must send the change in exactly one write, not just alter the model.
    const auto sent = Sent(from, kWriteBassBoost);
    ASSERT_EQ(sent.size(), 1u);
}

} // namespace

} // namespace bass_boost_test
