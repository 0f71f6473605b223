// The dynamic equaliser driven by element id on the simulated unit: the guided steps on the
// test's clock, the values it sends (read back from the unit), the curves it draws against an
// independent design (tests/fixtures/dynamic_eq/make_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/panel_table.h"
#include "model/setup/memory_bank.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_dynamic_ui.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"

namespace dynamic_eq_panel_test {

namespace {

namespace ui = ids::EqDynamic;
constexpr int32_t kFrame = ui::kFrame;

class DynamicEqPanelTest : public paneltest::PanelFixture {
protected:
    void StartWithMode(int mode) {
        Start({.simulatedUnit = true});
        Record().Reset();
        Record().SetMode(mode);
        Preset().dynamicEqEnable = 1;
        App().ShowDynamicEq();
        ASSERT_TRUE(Visible(kFrame));
    }
    MemoryPreset& Preset() {
        SetupModel& m = *App().GetModel();
        return *m.bank->memories[static_cast<size_t>(m.currentMemory)];
    }
    DynamicEq& Record() { return *Preset().dynamicEq; }
    panels::EqDynamicUI& Panel() { return *dynamic_cast<panels::EqDynamicUI*>(App().Panel(app::kEqDynamic)); }
    std::u16string Hint(int message) { return App().MessageText(message); }
    // The record as the unit holds it.
    DynamicEq ReadBack(int* enable) {
        DynamicEq eq;
        EXPECT_EQ(App().GetProtocol()->ReadDynamicEq(App().GetCurrentMemory(), enable, &eq), 0);
        return eq;
    }
    void TypeInto(int32_t text, const std::string& value) {
        Click(kFrame + text);
        Type(std::u16string(value.begin(), value.end()));
        Key(plat::vk::Return);
    }
};

// One pass of the four steps edits the low curve, the next the high one; START and finish
// wait for the two-second timer.
TEST_F(DynamicEqPanelTest, GuidedStepsRunOnTheTimerToTheOtherCurve) {
    StartWithMode(0);
    panels::EqDynamicUI& panel = Panel();
    EXPECT_EQ(panel.Step(), 0);
    EXPECT_EQ(panel.ActiveCurve(), 0);
    EXPECT_EQ(Text(kFrame + ui::Hint), Hint(3));
    EXPECT_TRUE(panel.IsTimerArmed());
    EXPECT_EQ(State(kFrame + ui::LowCurve), 1);
    // A hidden button takes its caption with it.
    auto buttonsShown = [&](bool start, bool finish) {
        EXPECT_EQ(Visible(kFrame + ui::Start), start);
        EXPECT_EQ(Visible(kFrame + ui::StartCaption), start);
        EXPECT_EQ(Visible(kFrame + ui::Finish), finish);
        EXPECT_EQ(Visible(kFrame + ui::FinishCaption), finish);
    };
    buttonsShown(true, false);
    Click(kFrame + ui::Start); // disabled until the timer
    EXPECT_EQ(panel.Step(), 0);

    RunFor(panels::EqDynamicUI::kStepDelayMs + 50);
    EXPECT_EQ(panel.Step(), 1);
    EXPECT_EQ(Text(kFrame + ui::Hint), Hint(53));
    Click(kFrame + ui::Start);
    EXPECT_EQ(panel.Step(), 2);
    EXPECT_EQ(Text(kFrame + ui::Hint), Hint(5));
    buttonsShown(false, true);
    EXPECT_TRUE(Visible(kFrame + ui::Band0Level));
    Click(kFrame + ui::Finish); // not yet
    EXPECT_EQ(panel.Step(), 2);

    RunFor(panels::EqDynamicUI::kStepDelayMs + 50);
    EXPECT_EQ(panel.Step(), 3);
    Click(kFrame + ui::Finish);
    EXPECT_EQ(panel.Step(), 0);
    EXPECT_EQ(panel.ActiveCurve(), 1);
    EXPECT_EQ(Text(kFrame + ui::Hint), Hint(4));
    EXPECT_EQ(State(kFrame + ui::HighCurve), 1);
    buttonsShown(true, false);
}

// Values set through the panel reach the unit: the reference level typed in step 0 (which
// moves on to step 1), band levels and splits typed in step 2, clamped as the record keeps them.
TEST_F(DynamicEqPanelTest, TypedValuesAreClampedAndTheUnitHoldsThem) {
    StartWithMode(1);
    panels::EqDynamicUI& panel = Panel();
    TypeInto(ui::ThresholdValue, "-50");
    EXPECT_EQ(panel.Step(), 1);
    EXPECT_EQ(Text(kFrame + ui::Hint), Hint(7));
    EXPECT_DOUBLE_EQ(Record().GetThreshold(0), -50.0);
    Click(kFrame + ui::Start);
    ASSERT_EQ(panel.Step(), 2);

    const struct {
        int32_t text;
        const char* typed;
        const char16_t* shown;
    } cases[] = {
        {ui::Band0Level, "9", u"6.0"},          {ui::Band1Level, "-7.5", u"-6.0"},
        {ui::Band2Level, "2.5", u"2.5"},        {ui::Split0Frequency, "10", u"25"},
        {ui::Split1Frequency, "3000", u"3000"},
    };
    for (const auto& c : cases) {
        TypeInto(c.text, c.typed);
        EXPECT_EQ(Text(kFrame + c.text), c.shown) << c.typed;
    }
    TypeInto(ui::Split0Frequency, "2500"); // above split 2 / 1.5
    EXPECT_EQ(Text(kFrame + ui::Split0Frequency), u"2000");

    int enable = 0;
    const DynamicEq unit = ReadBack(&enable);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(unit.mode, 1);
    EXPECT_NEAR(unit.GetThreshold(0), -50.0, 1e-3);
    EXPECT_NEAR(unit.GetBandLevel(0, 0), 6.0, 1e-3);
    EXPECT_NEAR(unit.GetBandLevel(1, 0), -6.0, 1e-3);
    EXPECT_NEAR(unit.GetBandLevel(2, 0), 2.5, 1e-3);
    EXPECT_NEAR(unit.GetSplitFrequency(0), 2000.0, 1e-2);
    EXPECT_NEAR(unit.GetSplitFrequency(1), 3000.0, 1e-2);
}

// The handles belong to the equalising steps, where the level and split texts say what a drag
// does: before START a drag on the chart changes nothing and sends nothing; after it the middle
// band follows the drag, its text shows the new level and the unit holds it.
TEST_F(DynamicEqPanelTest, HandlesMoveOnlyWhileEqualisingAndTheirTextsFollow) {
    StartWithMode(0);
    panels::EqDynamicUI& panel = Panel();
    auto* points = dynamic_cast<toolkit::CtrlPointsCtrl*>(panel.GetKit().Find(ui::Points));
    ASSERT_NE(points, nullptr);
    const plat::RectF area = View(kFrame + ui::Points)->GetRect();
    const double middleHz = std::sqrt(Record().GetSplitFrequency(0) * Record().GetSplitFrequency(1));
    auto offset = [&](double fx, double fy) {
        return plat::Point{static_cast<int32_t>(std::lround((fx - 0.5) * area.width)),
                           static_cast<int32_t>(std::lround((0.5 - fy) * area.height))};
    };
    auto dynamicEqSent = [&](size_t since) {
        for (const paneltest::Bytes& q : RequestsSince(since))
            if (!q.empty() && q[0] == 0xC8)
                return true;
        return false;
    };

    for (int step : {0, 1}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(panel.Step(), step);
        for (int p = 0; p < 5; ++p)
            EXPECT_FALSE(points->IsPointShown(p)) << p;
        for (int32_t text :
             {ui::Band1Level, ui::Band1Caption, ui::Band1Unit, ui::Split0Frequency, ui::Split0Unit})
            EXPECT_FALSE(Visible(kFrame + text)) << "a name or unit beside a hidden value, " << text;
        const size_t before = RequestCount();
        const plat::Point at = offset(points->FractionX(middleHz), points->FractionY(0.0));
        DragFrom(kFrame + ui::Points, at.x, at.y, 0, -30);
        EXPECT_DOUBLE_EQ(Record().GetBandLevel(1, panel.ActiveCurve()), 0.0);
        EXPECT_FALSE(dynamicEqSent(before));
        RunFor(panels::EqDynamicUI::kStepDelayMs + 50);
    }
    Click(kFrame + ui::Start);
    ASSERT_EQ(panel.Step(), 2);
    ASSERT_TRUE(points->IsPointShown(2));
    for (int32_t text :
         {ui::Band1Level, ui::Band1Caption, ui::Band1Unit, ui::Split0Frequency, ui::Split0Unit})
        EXPECT_TRUE(Visible(kFrame + text)) << text;
    const size_t before = RequestCount();
    const plat::Point at = offset(points->GetPointNormX(2), points->GetPointNormY(2));
    DragFrom(kFrame + ui::Points, at.x, at.y, 0, -30);
    const double level = Record().GetBandLevel(1, panel.ActiveCurve());
    EXPECT_GT(level, 1.0);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1f", level);
    EXPECT_EQ(Text(kFrame + ui::Band1Level), std::u16string(shown, shown + std::strlen(shown)));
    EXPECT_TRUE(dynamicEqSent(before));
    int enable = 0;
    EXPECT_NEAR(ReadBack(&enable).GetBandLevel(1, panel.ActiveCurve()), level, 1e-3);
}

// The drawn curve is the designed response: three Linkwitz-Riley bands with their levels,
// summed, checked at every drawn point against an independent design.
TEST_F(DynamicEqPanelTest, DrawnCurveMatchesTheIndependentDesign) {
    std::ifstream in(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/dynamic_eq/reference.txt");
    ASSERT_TRUE(in);
    std::vector<double> logF, db;
    for (double f = 0, d = 0; in >> f >> d;) {
        logF.push_back(std::log10(f));
        db.push_back(d);
    }
    ASSERT_EQ(logF.size(), 2001u);

    StartWithMode(0);
    panels::EqDynamicUI& panel = Panel();
    Record().SetSplitFrequency(1, 3000.0);
    Record().SetSplitFrequency(0, 200.0);
    const double levels[3] = {3.0, -2.0, 4.0};
    for (int b = 0; b < 3; ++b)
        Record().SetBandLevel(b, 0, levels[b]);
    panel.RefreshCurves();

    auto* chart = dynamic_cast<toolkit::ChartCtrl*>(panel.GetKit().Find(ui::Chart));
    ASSERT_NE(chart, nullptr);
    const int count = chart->GetSeriesCount(0);
    const plat::PointF* points = chart->GetSeriesPoints(0);
    ASSERT_GT(count, 90);
    ASSERT_NE(points, nullptr);
    double worst = 0;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].x;
        if (x < logF.front() || x > logF.back())
            continue;
        const auto it = std::upper_bound(logF.begin(), logF.end(), x);
        const size_t k = std::min<size_t>(static_cast<size_t>(it - logF.begin()), logF.size() - 1);
        const double t = (x - logF[k - 1]) / (logF[k] - logF[k - 1]);
        const double reference = db[k - 1] + t * (db[k] - db[k - 1]);
        worst = std::max(worst, std::abs(points[i].y - reference));
    }
    EXPECT_LT(worst, 0.05) << "largest difference in dB";
}

// Without a mode the panel shows the off layout; closing it turns the memory's switch off.
TEST_F(DynamicEqPanelTest, OffLayoutAndClosingWithoutAMode) {
    StartWithMode(2);
    EXPECT_EQ(Text(kFrame + ui::Hint), Hint(2));
    EXPECT_EQ(State(kFrame + ui::Off), 1);
    EXPECT_FALSE(Visible(kFrame + ui::Threshold));
    EXPECT_FALSE(Visible(kFrame + ui::FinishCaption));
    const size_t before = RequestCount();
    Click(kFrame + ui::Close);
    EXPECT_FALSE(Visible(kFrame));
    EXPECT_EQ(Preset().dynamicEqEnable, 0);
    bool sent = false;
    for (const paneltest::Bytes& q : RequestsSince(before))
        sent |= !q.empty() && q[0] == 0xC8;
    EXPECT_TRUE(sent);
    int enable = 1;
    ReadBack(&enable);
    EXPECT_EQ(enable, 0);
}

// The Off button sends mode 2 with the values the record had, then resets it.
TEST_F(DynamicEqPanelTest, OffSendsTheOldValuesThenResets) {
    StartWithMode(0);
    Record().SetBandLevel(0, 0, 5.0);
    Click(kFrame + ui::Off);
    int enable = 0;
    const DynamicEq unit = ReadBack(&enable);
    EXPECT_EQ(unit.mode, 2);
    EXPECT_NEAR(unit.GetBandLevel(0, 0), 5.0, 1e-3);
    EXPECT_EQ(Record().mode, 2);
    EXPECT_DOUBLE_EQ(Record().GetBandLevel(0, 0), DynamicEq().GetBandLevel(0, 0));
    EXPECT_EQ(Text(kFrame + ui::Hint), Hint(2));
}

} // namespace

} // namespace dynamic_eq_panel_test
