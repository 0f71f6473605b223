// The equaliser's source controls (input range, sensitivity panels, source buttons), its channel
// rows (polarity, Ctrl-clicks) and the multi-selection toggles every panel shares, through the
// panel fixture against the simulated unit.
#include <gtest/gtest.h>

#include "app/panel_table.h"
#include "device/protocol/device_protocol.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/crossover/filter_settings_ui.h"
#include "panels/eq/eq_settings_ui.h"
#include "platform/controls/popup_menu.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"
#include "toolkit/graphics/graphic_classes.h"

namespace eq_sources_selection_test {

namespace {

namespace ui = ids::EqSettings;
using paneltest::Bytes;

constexpr int32_t kDocked = ui::kFrame;

class EqSourcesTest : public paneltest::ConfigPanelFixture {
protected:
    void SetUp() override {
        ConfigPanelFixture::SetUp();
        toolkit::RegisterGraphicClasses();
    }
    // Connected, the front speakers assigned, the master source active and the first output
    // current and alone selected.
    void StartOnUnit() {
        Start({.simulatedUnit = true});
        AssignFrontSpeakers();
        App().ReloadPanels(); // the car map shows the speakers' icons
        InputEq& master = Source(0);
        master.available = 1;
        master.active = 1;
        App().SelectOnlyOutput(Output(0).speakerCode, 1);
        App().SetCurrentOutput(Output(0).speakerCode, 1);
        Panel().Refresh();
        plat::headless::Pump();
    }
    SetupModel& M() { return *App().GetModel(); }
    InputEq& Source(int i) { return *M().sources[static_cast<size_t>(i)]; }
    OutputChannel& Output(int i) { return *M().outputs[static_cast<size_t>(i)]; }
    eqpanel::EqSettingsUI& Panel() {
        return *dynamic_cast<eqpanel::EqSettingsUI*>(App().Panel(app::kEqMain));
    }
    // The channel column that shows the output.
    int Column(const OutputChannel& o) {
        for (int i = 0; i < 13; ++i)
            if (App().FindOutputChannel(i) == &o)
                return i;
        ADD_FAILURE() << "no column shows output " << o.speakerCode;
        return 0;
    }
    // What the protocol puts on the wire for the call, without keeping it in the log's count.
    template <class Call> Bytes Expected(Call call) {
        const size_t from = RequestCount();
        call(*App().GetProtocol());
        const auto sent = RequestsSince(from);
        return sent.empty() ? Bytes{} : sent.back();
    }
};

// The three input buttons choose the range the unit's sensitivity job carries (0, 3, 6); the
// input kind (high level here) stays, or the next source write and a saved setup carry a kind
// the unit does not have. The buttons show the range.
TEST_F(EqSourcesTest, InputButtonsChooseTheRangeAndKeepTheInputKind) {
    StartOnUnit();
    InputEq& master = Source(0);
    master.inputMode = 1;
    Click(kDocked + ui::ViewInput);
    ASSERT_TRUE(Visible(kDocked + ui::InputMode1));
    for (auto [button, range] : {std::pair{ui::InputMode1, 3}, {ui::InputMode2, 6}, {ui::InputMode0, 0}}) {
        SCOPED_TRACE(range);
        const size_t before = RequestCount();
        Click(kDocked + button);
        EXPECT_EQ(master.inputMode, 1);
        EXPECT_EQ(master.rangeCode, range);
        for (int32_t b : {ui::InputMode0, ui::InputMode1, ui::InputMode2})
            EXPECT_EQ(State(kDocked + b), b == button ? 1 : 0) << b;
        const auto sent = SentWith(before, 0xA0);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], Expected([&](device::DeviceProtocol& p) {
                      return p.WriteSensitivity(0, 0, master.sensitivities[0], range);
                  }));
    }
    master.rangeCode = 6;
    Panel().Refresh();
    EXPECT_EQ(State(kDocked + ui::InputMode2), 1);
    EXPECT_EQ(State(kDocked + ui::InputMode0), 0);
}

// The sensitivity button opens the master's twelve-input panel for a high-level master and the
// six-input one otherwise, whatever the flattener switch; the input view's master controls
// (the flattener opener among them) go with an input kind other than none.
TEST_F(EqSourcesTest, TheMastersInputKindChoosesItsSensitivityPanelAndControls) {
    StartOnUnit();
    InputEq& master = Source(0);
    Click(kDocked + ui::ViewInput);
    const struct {
        int kind, flattener;
        int32_t panel, close;
    } opens[] = {
        {1, 0, ids::SourceSens12::kFrame, ids::SourceSens12::kFrame + ids::SourceSens12::Close},
        {0, 1, ids::SourceSens6::kFrame, ids::SourceSens6::kFrame + ids::SourceSens6::Close},
        {1, 1, ids::SourceSens12::kFrame, ids::SourceSens12::kFrame + ids::SourceSens12::Close},
    };
    for (const auto& c : opens) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", flattener " << c.flattener);
        master.inputMode = c.kind;
        master.inputConfig = c.flattener;
        Panel().Refresh();
        Click(kDocked + ui::OpenSensitivity);
        EXPECT_TRUE(Visible(c.panel));
        EXPECT_FALSE(Visible(c.panel == ids::SourceSens12::kFrame ? ids::SourceSens6::kFrame
                                                                  : ids::SourceSens12::kFrame));
        Click(c.close);
        ASSERT_FALSE(Visible(c.panel));
    }
    const struct {
        int kind, flattener;
        bool shown;
    } gates[] = {{2, 0, false}, {0, 2, true}, {1, 2, true}};
    for (const auto& c : gates) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", flattener " << c.flattener);
        master.inputMode = c.kind;
        master.inputConfig = c.flattener;
        Panel().Refresh();
        EXPECT_EQ(Visible(kDocked + ui::OpenFlattener), c.shown);
        EXPECT_EQ(Visible(kDocked + ui::SourceFlag2), c.shown);
    }
}

// Each source's name lies over its sensitivity button: a click there opens the source's panel
// and makes the source active. A source without a button (no sensitivity) is made active by
// its name alone.
TEST_F(EqSourcesTest, TheSourceButtonsUnderTheirNamesOpenTheSensitivityPanels) {
    StartOnUnit();
    for (int i : {1, 2}) {
        Source(i).available = 1;
        Source(i).sensitivityPresent = i == 1 ? 1 : 0;
    }
    Click(kDocked + ui::ViewInput);
    ASSERT_TRUE(Visible(kDocked + ui::Source0));
    ASSERT_TRUE(Visible(kDocked + ui::Source1));
    ASSERT_FALSE(Visible(kDocked + ui::Source2));

    size_t before = RequestCount();
    Click(kDocked + ui::Source1);
    EXPECT_TRUE(Visible(ids::SourceSens2::kFrame));
    EXPECT_EQ(M().GetActiveSource(), &Source(1));
    EXPECT_EQ(SentWith(before, 0xC3).size(), 1u) << "made active once";
    Click(ids::SourceSens2::kFrame + ids::SourceSens2::Close);

    Click(kDocked + ui::Source0);
    EXPECT_TRUE(Visible(ids::SourceSens6::kFrame));
    EXPECT_EQ(M().GetActiveSource(), &Source(0));
    Click(ids::SourceSens6::kFrame + ids::SourceSens6::Close);

    before = RequestCount();
    Click(kDocked + ui::Source2Name);
    EXPECT_EQ(M().GetActiveSource(), &Source(2));
    EXPECT_EQ(SentWith(before, 0xC3).size(), 1u);
    for (int32_t panel : {ids::SourceSens2::kFrame, ids::SourceSens6::kFrame, ids::SourceSens12::kFrame})
        EXPECT_FALSE(Visible(panel));
}

// A click on a channel's polarity text inverts that output's crossover in the current memory,
// sends it and shows it: the text reads "180°", then "0°" again.
TEST_F(EqSourcesTest, ThePolarityTextInvertsTheOutputsCrossover) {
    StartOnUnit();
    const int memory = M().currentMemory;
    OutputChannel& out = Output(2);
    const int32_t text = kDocked + ui::Column0Polarity + Column(out);
    ASSERT_TRUE(Visible(text));
    ASSERT_EQ(out.blocks[memory].iir->invert, 0);
    EXPECT_EQ(Text(text), u"0°");
    for (int invert : {1, 0}) {
        const size_t before = RequestCount();
        Click(text);
        EXPECT_EQ(out.blocks[memory].iir->invert, invert);
        EXPECT_EQ(Text(text), invert ? u"180°" : u"0°");
        const auto sent = SentWith(before, 0x81);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back()[3] >> 7, invert) << "the crossover the unit got";
    }
    EXPECT_EQ(Output(3).blocks[memory].iir->invert, 0) << "only the clicked output's way";
}

// Ctrl-clicks on the channel rows add outputs to the selection and take them out again.
TEST_F(EqSourcesTest, CtrlClicksOnTheChannelRowsExtendTheSelection) {
    StartOnUnit();
    ASSERT_EQ(Selected(), std::vector<int>{Output(0).speakerCode});
    const int32_t name = kDocked + ui::Column0Name;
    CtrlClick(name + Column(Output(2)));
    EXPECT_EQ(Selected(), (std::vector<int>{Output(0).speakerCode, Output(2).speakerCode}));
    CtrlClick(name + Column(Output(3)));
    EXPECT_EQ(Selected(),
              (std::vector<int>{Output(0).speakerCode, Output(2).speakerCode, Output(3).speakerCode}));
    CtrlClick(name + Column(Output(2)));
    EXPECT_EQ(Selected(), (std::vector<int>{Output(0).speakerCode, Output(3).speakerCode}));
}

// The multi-selection toggles of the equaliser, the crossover and the channel list agree: each
// one's toggle sets all three, a selection of more than one output by Ctrl lights them, and a
// selection of one output alone puts them out.
TEST_F(EqSourcesTest, TheMultiSelectionTogglesAgreeAcrossPanels) {
    StartOnUnit();
    const int32_t eq = kDocked + ui::MultiSelect;
    const int32_t crossover = ids::FilterSettings::kFrame + ids::FilterSettings::MultiSelect;
    const int32_t channels = ids::ChannelMap::kFrame + ids::ChannelMap::MultiSelect;
    auto states = [&] { return std::vector<int>{State(eq), State(crossover), State(channels)}; };
    const std::vector<int> on{1, 1, 1}, off{0, 0, 0};
    ASSERT_EQ(states(), off);

    Click(eq);
    EXPECT_EQ(states(), on) << "from the equaliser";
    Click(Output(0).speakerCode); // the car map's icon
    EXPECT_EQ(Selected(), std::vector<int>{Output(0).speakerCode});
    EXPECT_EQ(states(), off) << "one output selected alone";
    Click(channels);
    EXPECT_EQ(states(), on) << "from the channel list";
    Click(channels);
    EXPECT_EQ(states(), off);

    CtrlClick(Output(2).speakerCode);
    ASSERT_EQ(Selected().size(), 2u);
    EXPECT_EQ(states(), on) << "Ctrl on the car map";
    Click(Output(2).speakerCode);
    EXPECT_EQ(states(), off) << "one output on the car map";
    CtrlClick(kDocked + ui::Column0Name + Column(Output(0)));
    ASSERT_EQ(Selected().size(), 2u);
    EXPECT_EQ(states(), on) << "Ctrl in the equaliser's rows";
    CtrlClick(kDocked + ui::Column0Name + Column(Output(0)));
    EXPECT_EQ(Selected(), std::vector<int>{Output(2).speakerCode});
    EXPECT_EQ(states(), off) << "back to one output";

    // The crossover's own toggle, with the crossover in the centre.
    plat::ScriptedPopupMenus menus;
    menus.Choose(panels::FilterSettingsUI::kShowCrossoverCommand);
    Click(ids::MenuBar::kFrame + ids::MenuBar::ConfigMenu);
    RunFor(10);
    ASSERT_TRUE(Visible(crossover));
    Click(crossover);
    EXPECT_EQ(states(), on) << "from the crossover";
    Click(crossover);
    EXPECT_EQ(states(), off);
}

// An edit of the shown input's phase curve reaches the unit with the next curve tick, once; a
// magnitude edit sends the phase curve along with it.
TEST_F(EqSourcesTest, ThePhaseCurveOfTheShownInputIsSentWhenItChanges) {
    StartOnUnit();
    InputEq& master = Source(0);
    for (int i = 0; i < InputEq::kInputs; ++i)
        master.inputs[i].used = 1;
    auto inputEq = [&] {
        return Expected([&](device::DeviceProtocol& p) {
            return p.WriteSourceInputPeq(0, 0, 0, 1, master.switch1, master.switch2, master.switch3,
                                         master.inputCurves[0].get(), master.allPassSwitch,
                                         master.allPassCurves[0].get(), master.sections[0].get());
        });
    };
    const Bytes probe = inputEq();
    ASSERT_FALSE(probe.empty());
    const uint8_t opcode = probe[0];
    Click(kDocked + ui::ViewInput);
    RunFor(700); // what the first ticks find is sent
    size_t before = RequestCount();
    RunFor(700);
    EXPECT_TRUE(SentWith(before, opcode).empty()) << "nothing changed, nothing sent";

    master.allPassCurves[0]->SetBandFrequencyGain(1, 700.0, -90.0, 1, 1);
    before = RequestCount();
    RunFor(700);
    auto sent = SentWith(before, opcode);
    ASSERT_EQ(sent.size(), 1u) << "the phase curve, once";
    EXPECT_EQ(sent[0], inputEq());
    before = RequestCount();
    RunFor(700);
    EXPECT_TRUE(SentWith(before, opcode).empty()) << "sent once";

    master.inputCurves[0]->SetBandFrequencyGain(3, 900.0, 4.0, 1, 1);
    before = RequestCount();
    RunFor(700);
    sent = SentWith(before, opcode);
    EXPECT_EQ(sent.size(), 2u) << "the magnitude curve and the phase curve with it";
    const Bytes want = inputEq();
    for (const Bytes& q : sent)
        EXPECT_EQ(q, want);
}

} // namespace

} // namespace eq_sources_selection_test
