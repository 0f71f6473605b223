// The flattener panel and the input analysis panel driven by element id through the program's
// routing, against the simulated unit: the De-EQ results read into the view, all-pass edits and
// their timed re-send, keys and the Ctrl state, the analysis panel's wheel limit, and a failed
// read told to the user.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/panel_table.h"
#include "measure/flattener/flattener_ui.h"
#include "measure/flattener/input_analysis_ui.h"
#include "model/setup/input_eq.h"
#include "model/setup/setup_model.h"
#include "resources/gui_ids.h"
#include "tests/support/le_bytes.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/slider_thumb.h"

namespace {

namespace ui = ids::Flattener;
namespace ia = ids::InputAnalysisSingle;
constexpr int32_t F = ui::kFrame;
constexpr int32_t A = ia::kFrame;
// The log-middle of the 20 Hz .. 20 kHz charts: a point there at 0 degrees sits in the middle
// of its control, where the fixture points, wheels and clicks.
const double kMiddle = std::sqrt(20.0 * 20000.0);

class FlattenerPanelTest : public paneltest::PanelFixture {
protected:
    InputEq& Master() { return *App().GetModel()->sources[0]; }
    flattener::FlattenerUI& Panel() {
        return *dynamic_cast<flattener::FlattenerUI*>(App().Panel(app::kFlattener));
    }
    flattener::FlattenerEngine& Engine() { return Panel().Engine(); }

    // Inputs 0, 1 and 3 routed and read; input 0 with a first-order point in the middle.
    void Prepare() {
        for (int i = 0; i < InputEq::kInputs; ++i) {
            InputRecord& in = Master().inputs[i];
            in.used = i == 0 || i == 1 || i == 3;
            in.firstSent = 1;
            in.secondSent = 1;
            in.correctionFlat = 0;
            std::fill(std::begin(in.correction), std::end(in.correction), 1.0);
            in.flattener1[0] = {5, kMiddle, -90.0, 1.0};
            in.flattener1[1] = {6, 2000.0, -180.0, 5.0};
            in.flattener1[2] = {5, 100.0, 0.0, 1.0};
            in.flattener1[3] = {5, 8000.0, 0.0, 1.0};
        }
    }
    void Open(bool phaseView) {
        App().ShowFlattener(0);
        ASSERT_TRUE(Visible(F));
        if (phaseView) {
            Click(F + ui::ViewToggleCaption);
            ASSERT_EQ(Engine().View(), 1);
        }
    }
    std::vector<paneltest::Bytes> Sent(uint8_t opcode, size_t from) const {
        std::vector<paneltest::Bytes> out;
        for (auto& r : RequestsSince(from))
            if (!r.empty() && r[0] == opcode)
                out.push_back(r);
        return out;
    }
    // Two clicks within the double-click time, at the element's middle.
    void DoubleClick(int32_t id) {
        const plat::RectF r = View(id)->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
        plat::ClientToScreen(View(id)->GetFrame()->GetHwnd(), &p);
        plat::headless::RunFor(plat::GetDoubleClickTime() + 1);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Pump();
    }
    // The wheel turns what was clicked last: the point is clicked first.
    void WheelOn(int32_t id, int notches) {
        Click(id);
        Wheel(id, notches);
    }
    void CtrlKey(uint32_t vk) {
        plat::headless::Key(plat::vk::Control, true);
        plat::headless::Pump();
        Key(vk);
    }
    void CtrlUp() {
        plat::headless::Key(plat::vk::Control, false);
        plat::headless::Pump();
    }
};

TEST_F(FlattenerPanelTest, ReadsTheUnitsResultsIntoTheView) {
    Start({.simulatedUnit = true});
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kFlattener));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kInputAnalysis));
    Prepare();
    // The unit holds input 1's points (written in its order); the model has not read them yet.
    FlattenerPoint unitPoints[4] = {
        {5, 300.0, -45.0, 1.0}, {6, 900.0, -270.0, 3.0}, {5, 50.0, -10.0, 1.0}, {6, 12000.0, -360.0, 10.0}};
    ASSERT_EQ(App().GetProtocol()->WriteFlattener(1, unitPoints, 1, 0, 0), 0);
    Master().inputs[1].firstSent = 0;
    const size_t before = RequestCount();
    Open(false);
    ASSERT_FALSE(Sent(0x9A, before).empty());
    EXPECT_EQ(Sent(0x9A, before)[0][1] & 7, 1);
    ASSERT_EQ(Sent(0x9D, before).size(), 1u);
    EXPECT_EQ(Sent(0x9D, before)[0][1] & 7, 1);
    const InputRecord& in = Master().inputs[1];
    EXPECT_EQ(in.firstSent, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(in.flattener1[k].type, unitPoints[k].type) << k;
        EXPECT_NEAR(in.flattener1[k].frequency, unitPoints[k].frequency, 0.5) << k;
        EXPECT_NEAR(in.flattener1[k].value, unitPoints[k].value, 0.05)
            << "phase and Q not swapped, point " << k;
        EXPECT_NEAR(in.flattener1[k].q, unitPoints[k].q, 0.05) << k;
    }
    EXPECT_TRUE(Sent(0x8D, before).empty()) << "opening sends no points";
    EXPECT_EQ(Messages(), std::vector<int>{});
    // The magnitude view of a routed group, none of an unrouted one; the delays read out.
    EXPECT_TRUE(Visible(F + ui::MagnitudeChart0));
    EXPECT_FALSE(Visible(F + ui::MagnitudeChart2));
    Master().delayAlignment[0] = 96;
    Click(F + ui::ViewToggleCaption);
    Click(F + ui::ViewToggleCaption);
    EXPECT_EQ(Text(F + ui::Delays0), u"[ch 1 delay 1.00 ms]");

    // The phase view places the read points on the control.
    Click(F + ui::ViewToggleCaption);
    EXPECT_TRUE(Visible(F + ui::Points1));
    EXPECT_FALSE(Visible(F + ui::MagnitudeChart1));
    EXPECT_NEAR(Engine().Group(1).points->GetPointX(1), 900.0, 1.0);
}

// Escape on the analysis panel does what its close button does; its curves took every key and
// left it open. The flattener under it stays.
TEST_F(FlattenerPanelTest, EscapeClosesTheAnalysisPanel) {
    Start({});
    Open(false);
    App().ShowInputAnalysis(0, &Master(), &Engine());
    ASSERT_TRUE(Visible(A));
    Key(plat::vk::Escape);
    EXPECT_FALSE(Visible(A)) << "Escape left the analysis open";
    EXPECT_TRUE(Visible(F)) << "one Escape closes one panel";
}

TEST_F(FlattenerPanelTest, AFailedReadIsShownAndTriedAgain) {
    Start({.simulatedUnit = true});
    Prepare();
    Master().inputs[0].firstSent = 0;
    App().GetProtocol()->SetPaused(1);
    Open(false);
    EXPECT_EQ(Messages(), std::vector<int>{69}) << "a read the link could not make is told";
    EXPECT_EQ(Master().inputs[0].firstSent, 0) << "and the input stays unread";

    App().GetProtocol()->SetPaused(0);
    const size_t before = RequestCount();
    Click(F + ui::ViewToggleCaption);
    EXPECT_FALSE(Sent(0x9A, before).empty());
    EXPECT_EQ(Master().inputs[0].firstSent, 1);
    EXPECT_EQ(Messages(), std::vector<int>{69});
}

TEST_F(FlattenerPanelTest, EditsReachTheUnitOnceOnTheTimer) {
    Start({.simulatedUnit = true});
    Prepare();
    Open(true);
    size_t before = RequestCount();
    RunFor(1300);
    EXPECT_TRUE(Sent(0x8D, before).empty());

    // Wheel down on point 0 of group 0: one degree more lag, sent once within 600 ms.
    WheelOn(F + ui::Points0, -1);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].value, -91.0);
    EXPECT_TRUE(Visible(F + ui::PointInfo0));
    EXPECT_EQ(Text(F + ui::PointInfo0), u"1st: Freq 632Hz - Phase -91.0\u00b0");
    RunFor(700);
    auto sent = Sent(0x8D, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1] & 7, 0);
    before = RequestCount();
    RunFor(1300);
    EXPECT_TRUE(Sent(0x8D, before).empty()) << "unchanged points are not sent again";
    EXPECT_FALSE(Visible(F + ui::PointInfo0)) << "the info text goes after a second";

    // Wheel up at 0 stays at 0; a drag moves the frequency, sent on the next tick.
    Master().inputs[0].flattener1[0].value = 0.0;
    Engine().Refresh(&Master());
    WheelOn(F + ui::Points0, 1);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].value, 0.0);
    before = RequestCount();
    Drag(F + ui::Points0, 60, 0);
    EXPECT_GT(Master().inputs[0].flattener1[0].frequency, kMiddle * 1.5);
    RunFor(700);
    EXPECT_EQ(Sent(0x8D, before).size(), 1u);

    // A double click on a point changes its order at once: 0 deg -> -90 -> second order -> 0.
    Master().inputs[0].flattener1[0] = {5, kMiddle, 0.0, 1.0};
    Engine().Refresh(&Master());
    const FlattenerPoint cycle[] = {
        {5, kMiddle, -90.0, 1.0}, {6, kMiddle, -180.0, 5.0}, {5, kMiddle, 0.0, 1.0}};
    for (const FlattenerPoint& expected : cycle) {
        before = RequestCount();
        DoubleClick(F + ui::Points0);
        const FlattenerPoint& p = Master().inputs[0].flattener1[0];
        EXPECT_EQ(p.type, expected.type);
        EXPECT_DOUBLE_EQ(p.value, expected.value);
        EXPECT_DOUBLE_EQ(p.q, expected.q);
        EXPECT_EQ(Sent(0x8D, before).size(), 1u);
    }
    EXPECT_FALSE(Visible(A)) << "a double click opens no analysis panel";
}

TEST_F(FlattenerPanelTest, KeysMoveTheSelectionAndTuneWithCtrl) {
    Start({.simulatedUnit = true});
    Prepare();
    Master().inputs[0].flattener1[0] = {6, kMiddle, -359.5, 9.95};
    Open(true);
    Click(F + ui::Points0); // selects point 0
    toolkit::CtrlPointsCtrl* points = Engine().Group(0).points;
    ASSERT_EQ(points->GetSelectedPoint(), 0);

    CtrlKey(plat::vk::Left);
    EXPECT_TRUE(Engine().CtrlHeld());
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].value, -360.0) << "second order goes on to -360";
    Key(plat::vk::Up);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].q, 10.0);
    Key(plat::vk::Right);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].value, -359.0);
    CtrlUp();
    EXPECT_FALSE(Engine().CtrlHeld());

    Key(plat::vk::Right);
    EXPECT_EQ(points->GetSelectedPoint(), 1);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].value, -359.0) << "without Ctrl arrows only select";
    Key(plat::vk::Delete);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[1].value, 0.0);
    // A first-order point stops at -180 and ignores Q.
    Master().inputs[0].flattener1[2] = {5, 100.0, -180.0, 1.0};
    Key(plat::vk::Right);
    CtrlKey(plat::vk::Left);
    Key(plat::vk::Up);
    CtrlUp();
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[2].value, -180.0);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[2].q, 1.0);
}

// Wheeled to either end, the zoom sliders of the flattener and of the input analysis keep the
// whole thumb on their slot, inside the slider.
TEST_F(FlattenerPanelTest, ZoomThumbsStayOnTheirSlotsAtBothEnds) {
    Start({.simulatedUnit = true});
    Prepare();
    Open(false);
    const auto atBothEnds = [&](int32_t id, int32_t slotId) {
        SCOPED_TRACE(id);
        auto* slider = dynamic_cast<toolkit::SliderObject*>(View(id));
        ASSERT_NE(slider, nullptr);
        Click(id); // the wheel turns what was clicked last
        for (const double end : {1.0, 0.0}) {
            for (int i = 0; i < 100 && slider->GetPosition() != end; ++i)
                Wheel(id, end > 0 ? 1 : -1);
            ASSERT_EQ(slider->GetPosition(), end);
            EXPECT_TRUE(paneltest::ThumbOnSlot(slider, View(slotId))) << "at " << end;
        }
    };
    atBothEnds(F + ui::Zoom0, F + ui::ZoomSlot0);
    App().ShowInputAnalysis(0, &Master(), &Engine());
    ASSERT_TRUE(Visible(A));
    atBothEnds(A + ia::Zoom, A + ia::ZoomSlot);
}

TEST_F(FlattenerPanelTest, SwitchesFollowTheirPartnersAndGoOutOnce) {
    Start({.simulatedUnit = true});
    Prepare();
    Open(false);
    const size_t before = RequestCount();
    Click(F + ui::DeEq0Caption);
    EXPECT_EQ(Master().inputs[0].flagA, 1);
    EXPECT_EQ(State(F + ui::DeEq0), 1);
    EXPECT_EQ(Master().inputs[2].flagA, 1) << "input 2 follows input 0";
    EXPECT_EQ(Master().inputs[4].flagA, 1) << "input 4 takes 0 OR 1";
    EXPECT_EQ(Master().inputs[5].flagA, 1);
    EXPECT_EQ(Master().inputs[3].flagA, 0) << "a routed input keeps its own";
    EXPECT_EQ(Sent(0xCD, before).size(), 1u);
}

// The restore button goes back to the points the de-equalisation calculated: only once a run
// left them, after message 105 unless the user told it not to ask again.
TEST_F(FlattenerPanelTest, RestoreWritesTheCalculatedPointsBackAfterTheQuestion) {
    Start({.simulatedUnit = true});
    Prepare();
    // Input 0's calculated set starts at 123 Hz.
    paneltest::Bytes calculated(50, 0);
    testbytes::PutF32(calculated, 2, 123.0f);
    Reads().Set({0x9D, 0x40}, calculated);
    const auto restores = [&](size_t from) {
        std::vector<int> inputs;
        for (const paneltest::Bytes& r : Sent(0x9D, from))
            if (r.size() > 1 && (r[1] & 0x40))
                inputs.push_back(r[1] & 7);
        return inputs;
    };

    Master().flattenerBypass = 0;
    Open(true);
    EXPECT_TRUE(Visible(F + ui::RestoreAllPass));
    EXPECT_FALSE(View(F + ui::RestoreAllPass)->IsEnabled()) << "nothing calculated to restore";
    size_t before = RequestCount();
    Click(F + ui::RestoreAllPass);
    EXPECT_EQ(Messages(), std::vector<int>{});
    EXPECT_TRUE(restores(before).empty());
    App().HidePanel(&Panel());

    Master().flattenerBypass = 1;
    Open(true);
    ASSERT_TRUE(View(F + ui::RestoreAllPass)->IsEnabled());
    // Cancel restores nothing.
    before = RequestCount();
    Click(F + ui::RestoreAllPass);
    ASSERT_EQ(Messages(), std::vector<int>{105});
    Click(ids::MessageBox::kFrame + ids::MessageBox::CancelButton);
    EXPECT_TRUE(restores(before).empty());
    EXPECT_TRUE(Sent(0x8D, before).empty());

    // OK with "do not ask again": each input 0..4 read from its calculated set and written.
    before = RequestCount();
    Click(F + ui::RestoreAllPass);
    ASSERT_TRUE(Visible(ids::MessageBox::kFrame));
    Click(ids::MessageBox::kFrame + ids::MessageBox::DontShowAgain);
    Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
    EXPECT_EQ(restores(before), (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_FALSE(Sent(0x8D, before).empty());
    EXPECT_EQ(Sent(0x8D, before)[0][1] & 7, 0);
    EXPECT_NEAR(Master().inputs[0].flattener1[0].frequency, 123.0, 0.01);
    EXPECT_EQ(App().GetAskAnswer(app::kAskRestoreAP), 1);
    EXPECT_EQ(Engine().View(), 1) << "the panel stays in the view it showed";

    // Remembered: the next click restores without asking.
    Master().inputs[0].flattener1[0].frequency = 500.0;
    before = RequestCount();
    const size_t shown = Messages().size();
    Click(F + ui::RestoreAllPass);
    EXPECT_EQ(Messages().size(), shown);
    EXPECT_EQ(restores(before).size(), 5u);
    EXPECT_NEAR(Master().inputs[0].flattener1[0].frequency, 123.0, 0.01);
}

// The restore button acts on the release that follows its own press over it, whether on the
// button or on its caption: a release without that press, or one outside, does nothing.
TEST_F(FlattenerPanelTest, RestoreActsOnlyOnTheReleaseOfItsOwnPress) {
    Start({.simulatedUnit = true});
    Prepare();
    Master().flattenerBypass = 1;
    Open(true);
    toolkit::BaseObject* restore = View(F + ui::RestoreAllPass);
    toolkit::BaseObject* caption = View(F + ui::RestoreAllPassCaption);
    ASSERT_TRUE(restore && caption);
    ASSERT_TRUE(restore->IsEnabled());
    const auto raise = [&](toolkit::BaseObject* view, int32_t pressed, int32_t inside) {
        App().OnButton(view, pressed, inside, 5, 5, 0);
        plat::headless::Pump();
    };
    raise(restore, 0, 1);
    EXPECT_EQ(Messages(), std::vector<int>{}) << "a release without its press";
    raise(restore, 1, 1);
    raise(restore, 0, 0);
    EXPECT_EQ(Messages(), std::vector<int>{}) << "released outside";
    raise(caption, 0, 1);
    EXPECT_EQ(Messages(), std::vector<int>{}) << "the caption's release without a press";
    raise(caption, 1, 1);
    raise(caption, 0, 1);
    EXPECT_EQ(Messages(), std::vector<int>{105});
}

TEST_F(FlattenerPanelTest, AnalysisPanelOpensOnAClickAndStopsTheWheelAt180) {
    Start({.simulatedUnit = true});
    Prepare();
    Master().inputs[0].flattener1[0] = {6, kMiddle, -179.5, 5.0};
    Open(true);
    // A single click beside the points opens the analysis after 200 ms.
    Click(F + ui::Points0, -100, 40);
    EXPECT_FALSE(Visible(A));
    RunFor(250);
    ASSERT_TRUE(Visible(A));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kInputAnalysis));
    auto* analysis = dynamic_cast<flattener::InputAnalysisSingleUI*>(App().Panel(app::kInputAnalysis));
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->GroupShown(), 0);
    EXPECT_TRUE(Visible(A + ia::Points));

    // The analysis panel's wheel stops a second-order point at -180, where the flattener's
    // goes on to -360.
    size_t before = RequestCount();
    WheelOn(A + ia::Points, -1);
    WheelOn(A + ia::Points, -1);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].value, -180.0);
    EXPECT_TRUE(Visible(A + ia::PointInfo));
    EXPECT_EQ(Text(A + ia::PointInfo), u"2nd: Freq 632Hz - Phase -180.0\u00b0 - Q 5.0");
    RunFor(700);
    EXPECT_EQ(Sent(0x8D, before).size(), 1u) << "the flattener's timer sends the analysis panel's edit";
    App().CloseInputAnalysis();
    WheelOn(F + ui::Points0, -1);
    EXPECT_DOUBLE_EQ(Master().inputs[0].flattener1[0].value, -181.0);

    // Channel rows: a group fed by one channel shows the single row, numbered from 1.
    Master().inputMode = 0;
    std::fill(std::begin(Master().table6), std::end(Master().table6), InputEq::kNoRoute);
    Master().table6[2] = 1; // group 1
    Master().delayAlignment[2] = 96;
    App().ShowInputAnalysis(1, &Master(), &Engine());
    ASSERT_TRUE(Visible(A));
    EXPECT_TRUE(Visible(A + ia::SingleNumber));
    EXPECT_EQ(Text(A + ia::SingleNumber), u"3");
    EXPECT_EQ(Text(A + ia::SingleDelay), u"1.00");
    EXPECT_FALSE(Visible(A + ia::RowNumber0));
}

// The panel's own buttons: on/off flips the source's flattener and tells the unit at once; the
// De-EQ wizard button closes the panel for the wizard's first page, and does nothing while the
// memory bank plays the pass-through.
TEST_F(FlattenerPanelTest, OnOffReachesTheUnitAndTheWizardButtonStartsTheDeEqWizard) {
    Start({.simulatedUnit = true});
    Prepare();
    Master().flattenerBypass = 0;
    Open(false);
    for (const int on : {1, 0}) {
        const size_t from = RequestCount();
        Click(F + ui::OnOff);
        EXPECT_EQ(Master().flattenerBypass, on);
        EXPECT_EQ(State(F + ui::OnOff), on);
        EXPECT_EQ(Sent(0xCD, from).size(), 1u);
    }

    for (const int passThrough : {1, 0}) {
        SCOPED_TRACE(passThrough);
        App().GetModel()->bank->passThroughFlag = passThrough;
        App().ShowFlattener(0);
        ASSERT_TRUE(Visible(F));
        ASSERT_TRUE(Visible(F + ui::DeEqWizard));
        Click(F + ui::DeEqWizard);
        EXPECT_EQ(Visible(F), passThrough == 1);
        EXPECT_EQ(Visible(0x20500), passThrough == 0) << "the source-check page opens the De-EQ wizard";
    }
}

// The input analysis panel's own controls: the group's De-EQ switch flips its input, the
// inputs not routed follow their partners and the unit gets the input configuration; the view
// toggle trades the magnitude chart, its zoom and the De-EQ switch for the phase chart and the
// all-pass switch; the zoom slider steps the chart's range and its labels, and a double click
// brings the default back.
TEST_F(FlattenerPanelTest, AnalysisPanelSwitchesViewsAndZoom) {
    Start({.simulatedUnit = true});
    Prepare(); // inputs 0, 1 and 3 routed
    const int before[InputEq::kInputs] = {1, 0, 1, 1, 1, 0};
    for (int i = 0; i < InputEq::kInputs; ++i)
        Master().inputs[i].flagA = before[i];
    Open(false);
    App().ShowInputAnalysis(0, &Master(), &Engine());
    ASSERT_TRUE(Visible(A));

    struct Shown {
        int32_t id;
        bool magnitude; // shown in the magnitude view, hidden in the phase view
    };
    const Shown shown[] = {{ia::MagnitudeChart, true}, {ia::Zoom, true},        {ia::ZoomTop, true},
                           {ia::DeEq, true},           {ia::PhaseChart, false}, {ia::AllPass, false}};
    for (const int phase : {0, 1, 0}) {
        SCOPED_TRACE(phase);
        if (phase != State(A + ia::ViewIndicator))
            Click(A + ia::ViewToggle);
        EXPECT_EQ(State(A + ia::ViewIndicator), phase);
        for (const Shown& s : shown)
            EXPECT_EQ(Visible(A + s.id), s.magnitude != (phase == 1)) << std::hex << s.id;
    }

    size_t from = RequestCount();
    Click(A + ia::DeEq);
    EXPECT_EQ(State(A + ia::DeEq), 0);
    // Input 2 follows input 0, 4 follows 0 or 1, 5 follows 0, 1 or the routed 3; routed ones keep theirs.
    const int after[InputEq::kInputs] = {0, 0, 0, 1, 0, 1};
    for (int i = 0; i < InputEq::kInputs; ++i)
        EXPECT_EQ(Master().inputs[i].flagA, after[i]) << "input " << i;
    EXPECT_EQ(Sent(0xCD, from).size(), 1u);

    const std::u16string top = Text(A + ia::ZoomTop);
    const int zoom = std::stoi(Utf16ToUtf8(top));
    Click(A + ia::Zoom); // the wheel turns the slider that has the focus
    const int clicked = std::stoi(Utf16ToUtf8(Text(A + ia::ZoomTop)));
    Wheel(A + ia::Zoom, clicked > zoom ? -1 : 1);
    const int stepped = std::stoi(Utf16ToUtf8(Text(A + ia::ZoomTop)));
    EXPECT_NE(stepped, clicked);
    EXPECT_EQ(Text(A + ia::ZoomBottom), Utf8ToUtf16(std::to_string(-stepped)));
    DoubleClick(A + ia::Zoom);
    EXPECT_EQ(Text(A + ia::ZoomTop), top);
    EXPECT_EQ(Text(A + ia::ZoomBottom), Utf8ToUtf16(std::to_string(-zoom)));
}

} // namespace
