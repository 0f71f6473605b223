// The automatic EQ panel against the simulated unit: its drawn curves against the response of
// the designed band sections, the measured response read once (and a failed read cut short and
// tried again), band edits reaching the unit from the 600 ms timer with failed sends tried
// again, and the curve menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "model/biquad_section.h"
#include "model/peq_curve.h"
#include "panels/config/auto_eq_ui.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/views/chart_object.h"

namespace auto_eq_test {

namespace {

namespace ui = ids::AutoEq;
constexpr int32_t E = ui::kFrame;
constexpr uint8_t kReadResponse = 0x96;
constexpr uint8_t kWriteCurve = 0x87;

class AutoEqTest : public configtest::ConfigPanelTest {
protected:
    MemoryPreset& Memory() { return *Bank().memories[App().GetCurrentMemory()]; }
    PeqCurve& Curve(int k = 0) { return *Memory().bandCurves[k]; }
    // A flat measured response (a unit impulse), already read.
    void FlatResponse(int k = 0) {
        std::fill(std::begin(Memory().responseBlocks[k]), std::end(Memory().responseBlocks[k]), 0.0);
        Memory().responseBlocks[k][0] = 1.0;
        Memory().blockSent[k] = 1;
    }
    const toolkit::ChartSeries* Drawn(int32_t series) {
        auto* chart = dynamic_cast<toolkit::ChartObject*>(View(E + ui::Chart));
        return chart ? chart->FindSeries(series) : nullptr;
    }
    double Designed(double f) {
        std::vector<BiquadSection> sections;
        for (int i = 0; i < Curve().GetBandCount(); ++i)
            if (Curve().IsBandEnabled(i))
                sections.push_back(*Curve().GetBandCoefficients(i));
        return CascadeMagnitudeDb(sections.data(), static_cast<int>(sections.size()), f, 96000);
    }
};

TEST_F(AutoEqTest, DrawnCurvesAreTheDesignedResponse) {
    Start({.simulatedUnit = true});
    FlatResponse();
    Curve().SetBandFrequencyGain(1, 300.0, -4.0, 1, 1);
    Curve().SetBandFrequencyGain(3, 4000.0, 6.0, 1, 1);
    App().ShowAutoEq();
    ASSERT_TRUE(Visible(E));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kAutoEq));
    EXPECT_TRUE(RequestsSince(0).empty() || Sent(0, kReadResponse).empty()); // read already

    // The correction as drawn and, with a flat measurement, the sum (built on the 513 bins of
    // the unit's 1024-point response, so checked where the bands are wide against the bins).
    for (int32_t series : {0, 2}) {
        if (series == 2) {
            Curve().SetBandFrequencyGain(1, 300.0, 0.0, 1, 1);
            App().ShowAutoEq();
        }
        SCOPED_TRACE(series);
        const toolkit::ChartSeries* drawn = Drawn(series);
        ASSERT_NE(drawn, nullptr);
        ASSERT_GT(drawn->count, 100);
        double worst = 0.0;
        for (int i = 0; i < drawn->count; ++i) {
            const double f = std::pow(10.0, drawn->values[static_cast<size_t>(i)].x);
            worst = std::max(worst, std::fabs(drawn->values[static_cast<size_t>(i)].y - Designed(f)));
        }
        EXPECT_LT(worst, 0.05);
    }
    // The measured curve of a unit impulse is 0 dB everywhere.
    const toolkit::ChartSeries* measured = Drawn(1);
    ASSERT_NE(measured, nullptr);
    for (int i = 0; i < measured->count; ++i)
        ASSERT_NEAR(measured->values[static_cast<size_t>(i)].y, 0.0, 1e-3);
}

TEST_F(AutoEqTest, TheMeasuredResponseIsReadOnce) {
    Start({.simulatedUnit = true});
    Memory().blockSent[0] = 0;
    size_t from = RequestCount();
    App().ShowAutoEq();
    EXPECT_EQ(Sent(from, kReadResponse).size(), 128u); // 1024 values, 8 a block
    EXPECT_EQ(Memory().blockSent[0], 1);
    EXPECT_FALSE(App().IsBusy());
    Click(E + ui::Close);
    from = RequestCount();
    App().ShowAutoEq();
    EXPECT_TRUE(Sent(from, kReadResponse).empty());
}

TEST_F(AutoEqTest, AReadTheUnitDoesNotAnswerStopsAtItsFirstBlockAndIsTriedAgain) {
    Start({.simulatedUnit = true});
    Memory().blockSent[0] = 0;
    Unit().InjectFault(sim::UnitFault::Silence, 1000);
    const size_t from = RequestCount();
    App().ShowAutoEq();
    // One block waited its time-out (with the link's own repeats), not all 128.
    const size_t reads = Sent(from, kReadResponse).size();
    EXPECT_GE(reads, 1u);
    EXPECT_LE(reads, 4u);
    EXPECT_EQ(Memory().blockSent[0], 0);
    EXPECT_EQ(Messages(), std::vector<int>{27});
    EXPECT_FALSE(App().IsBusy());
}

TEST_F(AutoEqTest, EditsReachTheUnitFromTheTimerOnceAndFailedSendsAgain) {
    Start({.simulatedUnit = true});
    FlatResponse();
    App().ShowAutoEq();
    size_t from = RequestCount();
    // A burst of edits: one send with the final values.
    Curve().SetBandFrequencyGain(2, 1000.0, 3.0, 1, 1);
    Curve().SetBandFrequencyGain(2, 1200.0, 5.0, 1, 1);
    RunFor(700);
    EXPECT_EQ(Sent(from, kWriteCurve).size(), 1u);
    from = RequestCount();
    RunFor(700);
    EXPECT_TRUE(Sent(from, kWriteCurve).empty());

    // A refused send is reported (the link drops) and, once the link is back and the panel
    // shows again, sent again.
    // (The status poll stays off, so that the refused command is the panel's.)
    plat::KillTimer(App().GetHwnd(), app::kLinkTimerId);
    Curve().SetBandFrequencyGain(2, 1500.0, 2.0, 1, 1);
    Unit().InjectErrorReply(0x05);
    from = RequestCount();
    RunFor(700);
    EXPECT_EQ(Sent(from, kWriteCurve).size(), 1u);
    EXPECT_EQ(Messages(), std::vector<int>{27});
    // The lost link took the program offline; connected again, it works on the unit again.
    App().SetSwMode(1);
    ASSERT_EQ(App().GetProtocol()->Connect(1), 0);
    App().ShowAutoEq();
    from = RequestCount();
    RunFor(700);
    EXPECT_EQ(Sent(from, kWriteCurve).size(), 1u);
    from = RequestCount();
    RunFor(700);
    EXPECT_TRUE(Sent(from, kWriteCurve).empty());
}

TEST_F(AutoEqTest, DoubleClickAndTheRangeChangeOnlyWhatTheySay) {
    Start({.simulatedUnit = true});
    FlatResponse();
    Curve().SetBandFrequencyGain(1, 300.0, -4.0, 1, 1);
    App().ShowAutoEq();
    // The range re-scales the chart and the points; no band changes.
    auto* panel = dynamic_cast<panels::AutoEqUI*>(App().Panel(app::kAutoEq));
    ASSERT_NE(panel, nullptr);
    Drag(E + ui::Range, 0, -60);
    EXPECT_GT(panel->Range(), 12);
    EXPECT_EQ(panel->Range() % 3, 0);
    EXPECT_EQ(Text(E + ui::RangeTop), Utf8ToUtf16(std::to_string(panel->Range())));
    EXPECT_DOUBLE_EQ(Curve().GetBandGain(1, 1), -4.0);
    EXPECT_EQ(App().IsModified(), 0);
}

// A double click on a band's point sets its gain to 0 dB at the same frequency, and the next
// send carries it to the unit (command 135).
TEST_F(AutoEqTest, DoubleClickOnABandPointResetsItsGain) {
    Start({.simulatedUnit = true});
    FlatResponse();
    Curve().SetBandFrequencyGain(1, 300.0, -4.0, 1, 1);
    App().ShowAutoEq();
    ASSERT_TRUE(Visible(E));
    RunFor(700); // the panel's first send of what it shows
    auto* panel = dynamic_cast<panels::AutoEqUI*>(App().Panel(app::kAutoEq));
    auto* points = dynamic_cast<toolkit::CtrlPointsCtrl*>(panel->GetKit().Find(ui::Points));
    ASSERT_NE(points, nullptr);
    toolkit::BaseObject* view = View(E + ui::Points);
    const plat::RectF r = view->GetRect();
    plat::Point p{static_cast<int32_t>(std::lround(r.x + points->GetPointNormX(1) * r.width)),
                  static_cast<int32_t>(std::lround(r.y + (1.0 - points->GetPointNormY(1)) * r.height))};
    plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
    const double frequency = Curve().GetBandFrequency(1);
    const size_t from = RequestCount();
    plat::headless::RunFor(plat::GetDoubleClickTime() + 1);
    plat::headless::Click(1, p.x, p.y);
    plat::headless::Click(1, p.x, p.y);
    plat::headless::Pump();
    EXPECT_DOUBLE_EQ(Curve().GetBandGain(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(Curve().GetBandFrequency(1), frequency);
    RunFor(700);
    EXPECT_EQ(Sent(from, kWriteCurve).size(), 1u);
}

// The hint comes where the pointer rests on a band for the hint's delay and goes with the next
// move off the bands.
TEST_F(AutoEqTest, TheHintShowsWhereThePointerRestsOnABand) {
    Start({.simulatedUnit = true});
    FlatResponse();
    App().ShowAutoEq();
    ASSERT_TRUE(Visible(E));
    auto* panel = dynamic_cast<panels::AutoEqUI*>(App().Panel(app::kAutoEq));
    auto* points = dynamic_cast<toolkit::CtrlPointsCtrl*>(panel->GetKit().Find(ui::Points));
    const plat::RectF r = View(E + ui::Points)->GetRect();
    const auto dx = static_cast<int32_t>(std::lround((points->GetPointNormX(2) - 0.5) * r.width));
    const auto dy = static_cast<int32_t>(std::lround((0.5 - points->GetPointNormY(2)) * r.height));
    Hover(E + ui::Points, dx, dy);
    Hover(E + ui::Points, dx + 1, dy + 1);
    RunFor(panels::AutoEqUI::kHintDelayMs - 200);
    EXPECT_FALSE(Visible(E + ui::Hint));
    RunFor(400);
    EXPECT_TRUE(Visible(E + ui::Hint));
    Hover(E + ui::Range);
    EXPECT_FALSE(Visible(E + ui::Hint));
}

TEST_F(AutoEqTest, TheCurveMenuGreysCenterWithoutACentreSpeakerAndSwitchesCurves) {
    Start({.simulatedUnit = true});
    FlatResponse(0);
    FlatResponse(2);
    Model().positions[4]->inUse = 0;
    App().ShowAutoEq();
    {
        plat::ScriptedPopupMenus menus;
        Click(E + ui::CurveButton);
        const auto records = menus.Records();
        ASSERT_EQ(records.size(), 1u);
        const plat::Menu& menu = records.back().menu;
        ASSERT_NE(menu.Find(0x8902), nullptr);
        EXPECT_TRUE(menu.Find(0x8902)->greyed);
        EXPECT_TRUE(menu.Find(0x8900)->checked);
        EXPECT_FALSE(menu.Find(0x8901)->greyed);
    }
    {
        plat::ScriptedPopupMenus menus;
        menus.Choose(0x8901);
        Click(E + ui::CurveButton);
        plat::headless::Pump();
    }
    auto* panel = dynamic_cast<panels::AutoEqUI*>(App().Panel(app::kAutoEq));
    EXPECT_EQ(panel->SelectedCurve(), 2);
    EXPECT_EQ(Text(E + ui::CurveName), u"Right");
}

} // namespace

} // namespace auto_eq_test
