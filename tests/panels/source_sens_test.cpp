// The input sensitivity panels through the panel fixture against the simulated unit: raw
// values shown in volts through the source's table, typed volts, linked inputs kept inside
// the range, and the master's ranges.
#include <gtest/gtest.h>

#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"

namespace {

namespace two = ids::SourceSens2;
namespace twelve = ids::SourceSens12;

class SourceSensTest : public paneltest::ConfigPanelFixture {
protected:
    InputEq& Source(int i) { return *App().GetModel()->sources[i]; }
    void Open(int32_t panel, int source) {
        App().OpenPanel({.id = panel, .data = source, .modal = 0});
        plat::headless::Pump();
    }
    void TypeVolts(int32_t id, const std::u16string& text) {
        Click(id);
        Type(text);
        Key(plat::vk::Return);
    }
};

TEST_F(SourceSensTest, EveryControlHasItsElement) {
    Start();
    for (app::PanelSlot slot : {app::kSourceSens2, app::kSourceSens12, app::kSourceSens6})
        EXPECT_TRUE(EveryBoundControlHasItsElement(slot)) << slot;
}

// The master's high-level table: raw 0 is 22 V, 255 is 3 V, 128 lies between 153 and 103.
TEST_F(SourceSensTest, RawValuesShowInVoltsThroughTheTable) {
    Start({.simulatedUnit = true});
    Source(0).inputMode = 1;
    for (int i = 0; i < 12; ++i)
        Source(0).table12[i] = i < 3 ? i : 255;
    Source(0).sensitivities[0] = 0;
    Source(0).sensitivities[1] = 255;
    Source(0).sensitivities[2] = 128;
    Open(twelve::kFrame, 0);
    ASSERT_TRUE(Visible(twelve::kFrame));
    EXPECT_EQ(Text(twelve::kFrame + twelve::Volts1), u"22.0");
    EXPECT_EQ(Text(twelve::kFrame + twelve::Volts2), u"3.0");
    EXPECT_EQ(Text(twelve::kFrame + twelve::Volts3), u"11.8");
    EXPECT_FALSE(Visible(twelve::kFrame + twelve::Sensitivity4)); // absent input
    EXPECT_TRUE(Visible(twelve::kFrame + twelve::Range0));

    const size_t sent = RequestCount();
    TypeVolts(twelve::kFrame + twelve::Volts1, u"16");
    EXPECT_DOUBLE_EQ(Source(0).sensitivities[0], 47.0);
    EXPECT_EQ(Text(twelve::kFrame + twelve::Volts1), u"16.0");
    EXPECT_TRUE(SentOpcode(sent, 0xA0));
    EXPECT_TRUE(App().IsModified());
    // Beyond the table: extrapolated, then kept in the slider's range.
    TypeVolts(twelve::kFrame + twelve::Volts1, u"1");
    EXPECT_DOUBLE_EQ(Source(0).sensitivities[0], 255.0);
}

// The unit's variant (its 0xF4 answer) picks the high-level table: with the variant raw 128
// lies between 152 (17.7 V) and 103 (23.5 V). The low-level table does not change.
TEST_F(SourceSensTest, TheUnitsVariantPicksTheHighLevelTable) {
    struct Case {
        uint8_t kind, level;
        const char16_t *at0, *at128, *at255;
        int variantState;
    };
    const Case cases[] = {
        {0, 0, u"22.0", u"11.8", u"3.0", 0}, // no variant
        {1, 0, u"32.0", u"20.5", u"5.0", 1}, // variant 1
        {1, 4, u"32.0", u"20.5", u"5.0", 1}, // a higher level is a variant too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind) * 10 + c.level);
        Unit().SetHandler(0xF4, [c](const std::vector<uint8_t>&) {
            std::vector<uint8_t> reply(31, 0);
            reply[0] = 0x73;
            reply[1] = c.kind;
            reply[2] = c.level;
            return reply;
        });
        Start({.simulatedUnit = true});
        Source(0).inputMode = 1;
        for (int i = 0; i < 12; ++i)
            Source(0).table12[i] = i < 3 ? i : 255;
        Source(0).sensitivities[0] = 0;
        Source(0).sensitivities[1] = 128;
        Source(0).sensitivities[2] = 255;
        Open(twelve::kFrame, 0);
        EXPECT_EQ(Text(twelve::kFrame + twelve::Volts1), c.at0);
        EXPECT_EQ(Text(twelve::kFrame + twelve::Volts2), c.at128);
        EXPECT_EQ(Text(twelve::kFrame + twelve::Volts3), c.at255);
        EXPECT_EQ(State(twelve::kFrame + twelve::Variant), c.variantState);
        if (c.variantState) {
            // Typed volts go back through the same table.
            TypeVolts(twelve::kFrame + twelve::Volts1, u"27");
            EXPECT_DOUBLE_EQ(Source(0).sensitivities[0], 47.0);
        }
        // The six-input panel (another input kind) keeps its own table.
        Source(0).inputMode = 0;
        Source(0).table6[0] = 0;
        Source(0).sensitivities[0] = 0;
        Open(ids::SourceSens6::kFrame, 0);
        EXPECT_EQ(Text(ids::SourceSens6::kFrame + ids::SourceSens6::Volts1), u"9.0");
        Stop();
    }
}

// A step in the volts box is a tenth of a volt, up to fewer volts (a higher raw value), by the
// arrow keys and the wheel alike; Escape after steps puts back the volts the box opened with.
TEST_F(SourceSensTest, TheVoltsBoxStepsByATenthOfAVolt) {
    Start({.simulatedUnit = true});
    Source(0).inputMode = 1;
    for (int i = 0; i < 12; ++i)
        Source(0).table12[i] = i < 3 ? i : 255;
    Source(0).sensitivities[1] = 47; // 16.0 V on the high-level table
    Open(twelve::kFrame, 0);
    const size_t sent = RequestCount();
    Click(twelve::kFrame + twelve::Volts2);
    Key(plat::vk::Up);
    EXPECT_DOUBLE_EQ(Source(0).sensitivities[1], 49.0); // 15.9 V
    Wheel(twelve::kFrame + twelve::VoltsEdit, -1);
    Wheel(twelve::kFrame + twelve::VoltsEdit, -1);
    EXPECT_DOUBLE_EQ(Source(0).sensitivities[1], 46.0); // 16.1 V
    EXPECT_TRUE(SentOpcode(sent, 0xA0));
    Key(plat::vk::Escape);
    EXPECT_DOUBLE_EQ(Source(0).sensitivities[1], 47.0);
    EXPECT_EQ(Text(twelve::kFrame + twelve::Volts2), u"16.0");
    EXPECT_TRUE(Visible(twelve::kFrame)); // the Escape ended the edit only
}

// Near 22 V a raw step is 0.13 V: a tenth of a volt from the shown text can round back to the
// same raw value. The step then moves one raw unit, so Up and Down never stick.
TEST_F(SourceSensTest, AVoltsStepNeverSticksWhereARawStepIsMoreThanATenth) {
    Start({.simulatedUnit = true});
    Source(0).inputMode = 1;
    for (int i = 0; i < 12; ++i)
        Source(0).table12[i] = i < 3 ? i : 255;
    // 21.362 V shows "21.4", and 21.3 reads back as raw 5; 21.745 V shows "21.7", and 21.8 as raw 2.
    Source(0).sensitivities[1] = 5;
    Source(0).sensitivities[2] = 2;
    Open(twelve::kFrame, 0);
    struct Case {
        int input;
        int32_t volts;
        uint32_t key;
        double after;
        const char16_t* shown;
    };
    for (const Case& c : {Case{1, twelve::Volts2, plat::vk::Up, 6, u"21.2"},
                          Case{2, twelve::Volts3, plat::vk::Down, 1, u"21.9"}}) {
        SCOPED_TRACE(c.input);
        Click(twelve::kFrame + c.volts);
        Key(c.key);
        EXPECT_DOUBLE_EQ(Source(0).sensitivities[c.input], c.after);
        Key(plat::vk::Return);
        EXPECT_DOUBLE_EQ(Source(0).sensitivities[c.input], c.after);
        EXPECT_EQ(Text(twelve::kFrame + c.volts), c.shown);
    }
}

// Linked inputs at raw 10 and 200 on a 0..255 slider: a step of +77 is cut to +55.
// Escape on the volts box leaves the sensitivity as it was: the volts it shows, rounded to a
// tenth, stand for another raw value.
TEST_F(SourceSensTest, EscapeLeavesTheSensitivityAsItWas) {
    Start({.simulatedUnit = true});
    Source(0).inputMode = 1;
    for (int i = 0; i < 12; ++i)
        Source(0).table12[i] = i < 3 ? i : 255;
    Source(0).sensitivities[2] = 128;
    Open(twelve::kFrame, 0);
    ASSERT_EQ(Text(twelve::kFrame + twelve::Volts3), u"11.8");
    App().SetModified(0);
    const size_t sent = RequestCount();
    Click(twelve::kFrame + twelve::Volts3);
    Key(plat::vk::Escape);
    EXPECT_DOUBLE_EQ(Source(0).sensitivities[2], 128.0);
    EXPECT_FALSE(SentOpcode(sent, 0xA0));
    EXPECT_FALSE(App().IsModified());
}

TEST_F(SourceSensTest, LinkedInputsMoveTogetherInsideTheRange) {
    Start({.simulatedUnit = true});
    Source(1).available = 1;
    Source(1).sensitivities[0] = 10;
    Source(1).sensitivities[1] = 200;
    Open(two::kFrame, 1);
    ASSERT_TRUE(Visible(two::kFrame));
    EXPECT_EQ(State(two::kFrame + two::Link), 0);
    EXPECT_FALSE(Visible(two::kFrame + two::Range0)); // ranges are the master's
    Click(two::kFrame + two::Link);
    // Table D: 4.32 V is raw 87.
    const size_t sent = RequestCount();
    TypeVolts(two::kFrame + two::Volts1, u"4.32");
    EXPECT_DOUBLE_EQ(Source(1).sensitivities[0], 65.0);
    EXPECT_DOUBLE_EQ(Source(1).sensitivities[1], 255.0);
    EXPECT_EQ(SentWith(sent, 0xA0).size(), 2u);
}

TEST_F(SourceSensTest, ARangeButtonSetsTheMastersRange) {
    Start({.simulatedUnit = true});
    Source(0).inputMode = 0;
    Source(0).table6[0] = 0;
    Open(ids::SourceSens6::kFrame, 0);
    const size_t sent = RequestCount();
    App().SetModified(0);
    Click(ids::SourceSens6::kFrame + ids::SourceSens6::Range6);
    EXPECT_EQ(Source(0).rangeCode, 6);
    EXPECT_TRUE(App().IsModified());
    EXPECT_EQ(State(ids::SourceSens6::kFrame + ids::SourceSens6::Range6), 1);
    EXPECT_EQ(State(ids::SourceSens6::kFrame + ids::SourceSens6::Range0), 0);
    EXPECT_GT(RequestCount(), sent);
}

} // namespace
