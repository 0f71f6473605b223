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

// Linked inputs at raw 10 and 200 on a 0..255 slider: a step of +77 is cut to +55.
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
    Click(ids::SourceSens6::kFrame + ids::SourceSens6::Range6);
    EXPECT_EQ(Source(0).rangeCode, 6);
    EXPECT_EQ(State(ids::SourceSens6::kFrame + ids::SourceSens6::Range6), 1);
    EXPECT_EQ(State(ids::SourceSens6::kFrame + ids::SourceSens6::Range0), 0);
    EXPECT_GT(RequestCount(), sent);
}

} // namespace
