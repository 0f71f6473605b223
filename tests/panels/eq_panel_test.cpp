// The equaliser editor through the panel fixture against the simulated unit: input by element
// id, the model it changes and the requests the unit receives, for both instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <tuple>

#include "app/panel_services.h"
#include "device/protocol/device_protocol.h"
#include "model/biquad_section.h"
#include "model/crossover_design.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "platform/controls/popup_menu.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/reference_file.h"
#include "toolkit/frame/main_window_geometry.h"
#include "toolkit/graphics/graphic_classes.h"
#include "toolkit/views/multi_state_object.h"
#include "toolkit/views/text_line_object.h"

namespace eq_panel_test {

namespace {

namespace ui = ids::EqSettings;
using paneltest::Bytes;

constexpr int32_t kDocked = 0x5000;
constexpr int32_t kFloating = 0x19000;
constexpr int kVkReturn = 0x0D, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
              kVkDelete = 0x2E;

class EqPanelTest : public paneltest::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        toolkit::RegisterGraphicClasses();
    }

    SetupModel& M() { return *App().GetModel(); }
    // Connected to the simulated unit with the front speakers, the fronts link off and all six
    // inputs of the first source in use.
    InputEq& StartWithSixInputs() {
        Start({.simulatedUnit = true});
        Speakers();
        InputEq& first = *M().sources[0];
        first.switch3 = 0;
        for (int i = 0; i < InputEq::kInputs; ++i)
            first.inputs[i].used = 1;
        return first;
    }
    int* State() { return App().EqEditorState(); }
    using PanelFixture::State;
    eqpanel::EqSettingsUI& Panel(int32_t base = kDocked) {
        return *dynamic_cast<eqpanel::EqSettingsUI*>(
            App().Panel(base == kDocked ? app::kEqMain : app::kEqEditor));
    }
    template <class Ctrl> Ctrl* Control(int32_t base, int32_t offset) {
        return dynamic_cast<Ctrl*>(Panel(base).GetKit().Find(offset));
    }

    // Front left woofer and tweeter, front right woofer and tweeter; the first is current.
    void Speakers(int memory = 0) {
        AssignFrontSpeakers();
        M().currentMemory = memory;
        M().sources[0]->available = 1;
        M().sources[0]->active = 1;
        App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
        // As after a connection: the periodic send runs while the unit is connected.
        Panel().Refresh();
    }
    InputChannelEq& Front() { return *M().positions[0]; }
    SectionRecord& Sec(int i) { return Front().slots[M().currentMemory].peq->sections[i]; }
    // Only section i on: a bell at f, gain g, Q q, so that its point lies where the curve is.
    void OnlySection(int i, double f, double g, double q = 1.0, int type = 2) {
        for (int k = 0; k < 13; ++k)
            Sec(k).enabled = 0;
        Sec(i).Set(type, 1, f, g, 0.0, q, 100.0);
        Front().slots[M().currentMemory].linkFlag = 0;
        Panel().Refresh();
        plat::headless::Pump();
        // The keyboard and the wheel reach the main window once it has been clicked.
        Click(kDocked + ui::BandLabel);
    }

    std::vector<Bytes> Opcode(const std::vector<Bytes>& requests, uint8_t opcode) {
        std::vector<Bytes> out;
        for (const Bytes& r : requests)
            if (!r.empty() && r[0] == opcode)
                out.push_back(r);
        return out;
    }
    // The request the unit must have got for section i of the front left position now.
    Bytes ExpectedBand(int section) {
        const size_t from = RequestCount();
        const int unitSection = section == 0 ? 0 : section == 12 ? 1 : section + 1;
        const PositionSlot& s = Front().slots[M().currentMemory];
        App().GetProtocol()->WriteEqBand(M().currentMemory, 0, unitSection, s.enableValue, s.linkFlag,
                                         &Sec(section));
        const auto sent = RequestsSince(from);
        return sent.empty() ? Bytes{} : sent.back();
    }
    // The middle of the output chart lies at the geometric middle of its x range and 0 dB.
    static double MiddleHz() { return std::sqrt(20.0 * 20000.0); }
};

TEST_F(EqPanelTest, BothInstancesBindOnlyControlsTheirFramesHold) {
    Start({.simulatedUnit = true});
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kEqMain));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kEqEditor));
    EXPECT_EQ(State()[eqpanel::kView], 2);
}

// A drag moves the section's frequency and gain; every move sends the section once (one 128
// for frequency and gain together) and the last request carries what the model holds.
TEST_F(EqPanelTest, DraggingAPointMovesTheSectionAndReachesTheUnit) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, MiddleHz(), 0.0);
    ASSERT_TRUE(Visible(kDocked + ui::OutputPoints));
    const size_t before = RequestCount();
    Drag(kDocked + ui::OutputPoints, 40, -30);
    EXPECT_GT(Sec(5).frequency, MiddleHz() * 1.3);
    EXPECT_GT(Sec(5).gain, 2.0);
    EXPECT_EQ(Sec(5).gain, eqpanel::CutToTenth(Sec(5).gain));
    const auto bands = Opcode(RequestsSince(before), 0x80);
    ASSERT_FALSE(bands.empty());
    EXPECT_LE(bands.size(), 5u);
    EXPECT_EQ(bands.back(), ExpectedBand(5));
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 5);
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::GainText)), [&] {
        char t[16];
        std::snprintf(t, sizeof t, "%.1f", Sec(5).gain);
        return std::string(t);
    }());
}

// A typed value goes through the slider's clamp; text that is no number reads as 0.
TEST_F(EqPanelTest, TypedValuesAreClampedAndSent) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, 1000.0, 3.0, 2.0);
    const struct {
        int32_t text;
        std::u16string typed;
        double SectionRecord::*field;
        double want;
    } cases[] = {
        {ui::FrequencyText, u"2500", &SectionRecord::frequency, 2500.0},
        {ui::FrequencyText, u"abc", &SectionRecord::frequency, 20.0},
        {ui::FrequencyText, u"1e400", &SectionRecord::frequency, 20.0},
        {ui::GainText, u"-2.37", &SectionRecord::gain, -2.3},
        {ui::GainText, u"99", &SectionRecord::gain, 12.0},
        {ui::QText, u"4.5q", &SectionRecord::q, 4.5},
        {ui::QText, u"0", &SectionRecord::q, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        Click(kDocked + c.text);
        ASSERT_TRUE(Control<toolkit::EditboxCtrl>(kDocked, ui::ValueEdit)->IsOpen());
        // Replace the box's text.
        const size_t before = RequestCount();
        Type(c.typed); // the shown value is selected: typing replaces it
        Key(kVkReturn);
        EXPECT_NEAR(Sec(5).*c.field, c.want, 1e-9);
        const auto bands = Opcode(RequestsSince(before), 0x80);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands.back(), ExpectedBand(5));
    }
}

// The wheel steps the pointed section's Q by 0.1; Ctrl+arrows step the current value by 1.
TEST_F(EqPanelTest, WheelAndKeysStepValues) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, MiddleHz(), 0.0, 2.0);
    Click(kDocked + ui::OutputPoints); // the wheel goes to the view with the focus
    Wheel(kDocked + ui::OutputPoints, 1);
    EXPECT_NEAR(Sec(5).q, 2.1, 1e-9);
    Wheel(kDocked + ui::OutputPoints, -1);
    Wheel(kDocked + ui::OutputPoints, -1);
    EXPECT_NEAR(Sec(5).q, 1.9, 1e-9);

    State()[eqpanel::kSelectedBand] = 5;
    Click(kDocked + ui::GainText); // makes the gain slider current
    Key(0x1B);                     // close the box without a value
    plat::headless::Key(plat::vk::Control, true);
    plat::headless::Pump();
    Key(kVkRight);
    Key(kVkRight);
    plat::headless::Key(plat::vk::Control, false);
    plat::headless::Pump();
    EXPECT_NEAR(Sec(5).gain, 2.0, 1e-9);

    // Up and Down change the gain range.
    const int range = State()[eqpanel::kGainRange];
    Key(kVkUp);
    EXPECT_EQ(State()[eqpanel::kGainRange], range + 1);
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::GainTop)), std::to_string(range + 1));
    Key(kVkDown);
    // Delete puts the selected band back to 0 dB.
    Key(kVkDelete);
    EXPECT_EQ(Sec(5).gain, 0.0);
}

// One Up or Down in an open value box is one step of the value it edits, one request, and
// nothing else: the gain range those keys change otherwise stays.
TEST_F(EqPanelTest, ArrowKeysInAnOpenBoxStepItOnce) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, 1000.0, 3.0, 2.0);
    State()[eqpanel::kSelectedBand] = 5;
    Panel().RefreshBandValues(0);
    const int range = State()[eqpanel::kGainRange];
    const struct {
        const char* what;
        int32_t text, box;
        bool strip;
        std::function<double()> value;
    } cases[] = {
        {"band gain", ui::GainText, ui::ValueEdit, false, [&] { return Sec(5).gain; }},
        {"master volume", ui::MasterVolumeText, ui::ValueEdit2, false,
         [&] { return M().bank->masterLevel1; }},
        {"strip level", ui::Strip0LevelText, ui::StripEdit, true,
         [&] { return M().outputs[0]->blocks[0].level; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.strip != Panel().StripModeOn())
            Click(kDocked + ui::StripModeLevels);
        Click(kDocked + c.text);
        ASSERT_TRUE(Control<toolkit::EditboxCtrl>(kDocked, c.box)->IsOpen());
        const double start = c.value();
        const size_t before = RequestCount();
        Key(kVkUp);
        EXPECT_NEAR(c.value(), start + 0.5, 1e-9);
        EXPECT_EQ(RequestsSince(before).size(), 1u);
        Key(kVkDown);
        Key(kVkDown);
        EXPECT_NEAR(c.value(), start - 0.5, 1e-9);
        EXPECT_EQ(State()[eqpanel::kGainRange], range);
        Key(kVkReturn);
    }
}

// Escape on an open value box changes nothing, also over a value outside its control's range
// (a unit whose memory was never written reads back 0 Hz and -160 dB): no request, no modified
// mark, the text as it was. Return on the unchanged text confirms the value the box shows.
TEST_F(EqPanelTest, EscapeInAnOpenBoxChangesNothing) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, 1000.0, 3.0, 2.0);
    Sec(5).frequency = 0.0;
    Sec(5).gain = -160.0;
    State()[eqpanel::kSelectedBand] = 5;
    Panel().RefreshBandValues(0);
    const struct {
        const char* what;
        int32_t text, box;
        bool strip;
        std::function<double()> value;
    } cases[] = {
        {"band frequency", ui::FrequencyText, ui::ValueEdit, false, [&] { return Sec(5).frequency; }},
        {"band gain", ui::GainText, ui::ValueEdit, false, [&] { return Sec(5).gain; }},
        {"band q", ui::QText, ui::ValueEdit, false, [&] { return Sec(5).q; }},
        {"master volume", ui::MasterVolumeText, ui::ValueEdit2, false,
         [&] { return M().bank->masterLevel1; }},
        {"strip level", ui::Strip0LevelText, ui::StripEdit, true,
         [&] { return M().outputs[0]->blocks[0].level; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.strip != Panel().StripModeOn())
            Click(kDocked + ui::StripModeLevels);
        App().SetModified(0);
        const double start = c.value();
        const std::u16string shown = Text(kDocked + c.text);
        const size_t before = RequestCount();
        Click(kDocked + c.text);
        ASSERT_TRUE(Control<toolkit::EditboxCtrl>(kDocked, c.box)->IsOpen());
        Key(0x1B);
        EXPECT_FALSE(Control<toolkit::EditboxCtrl>(kDocked, c.box)->IsOpen());
        EXPECT_EQ(c.value(), start);
        // The unit's status polls run beside; nothing else may go out.
        for (const Bytes& r : RequestsSince(before))
            EXPECT_EQ(r.at(0), device::kOpReadChannelStatus);
        EXPECT_EQ(App().IsModified(), 0);
        EXPECT_EQ(Text(kDocked + c.text), shown);
    }

    // Return takes the box's text as typed: the gain goes to the nearest it can be.
    if (Panel().StripModeOn())
        Click(kDocked + ui::StripModeLevels);
    const size_t before = RequestCount();
    Click(kDocked + ui::GainText);
    Key(kVkReturn);
    EXPECT_EQ(Sec(5).gain, -15.0);
    const auto bands = Opcode(RequestsSince(before), 0x80);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands.back(), ExpectedBand(5));
    EXPECT_EQ(App().IsModified(), 1);
}

// Tab with no box open moves the value the keys step through the band's shown values and round
// to the frequency; selecting a band by its point makes the frequency current when the current
// value is not shown.
TEST_F(EqPanelTest, TabMovesTheCurrentBandValue) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, MiddleHz(), 0.0, 2.0);
    State()[eqpanel::kSelectedBand] = 5;
    Panel().RefreshBandValues(0);
    const app::PanelKit& kit = Panel().GetKit();
    ASSERT_EQ(kit.Current(), 0);
    for (int32_t want : {ui::FrequencyText, ui::GainText, ui::QText, ui::FrequencyText}) {
        Key(plat::vk::Tab);
        EXPECT_EQ(kit.Current(), want);
    }
    // A band with a width and no gain: the width stands in for the gain's turn.
    Click(kDocked + eqpanel::kWidthType + 5);
    ASSERT_FALSE(Visible(kDocked + ui::Gain));
    for (int32_t want : {ui::WidthText, ui::FrequencyText}) {
        Key(plat::vk::Tab);
        EXPECT_EQ(kit.Current(), want);
    }
    Key(plat::vk::Tab);
    ASSERT_EQ(kit.Current(), ui::WidthText);
    // The width is current; a bell shows none, so its point's selection makes the frequency current.
    Sec(2).Set(2, 1, 200.0, 0.0, 0.0, 1.0, 100.0);
    Panel().Refresh();
    plat::headless::Pump();
    Panel().OnPointSelected(nullptr, 2, 1);
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 2);
    EXPECT_EQ(kit.Current(), ui::FrequencyText);
}

// Left and Right select the neighbouring shown band.
TEST_F(EqPanelTest, ArrowsSelectNeighbouringBands) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, 1000.0, 0.0);
    Sec(2).Set(2, 1, 200.0, 2.0, 0.0, 1.0, 100.0);
    Sec(9).Set(2, 1, 5000.0, -2.0, 0.0, 1.0, 100.0);
    Panel().Refresh();
    State()[eqpanel::kSelectedBand] = 5;
    Key(kVkRight);
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 9);
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::FrequencyText)), "5000");
    Key(kVkLeft);
    Key(kVkLeft);
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 2);
}

// Section buttons switch sections on and off; type buttons make a bell a notch or an all-pass.
TEST_F(EqPanelTest, SectionAndTypeButtons) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, 1000.0, 3.0);
    size_t before = RequestCount();
    Click(kDocked + eqpanel::kSectionButton + 3);
    EXPECT_EQ(Sec(3).enabled, 1);
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 3);
    auto bands = Opcode(RequestsSince(before), 0x80);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0], ExpectedBand(3));
    EXPECT_EQ(State(kDocked + eqpanel::kSectionButton + 3), eqpanel::BandButtonState(1, Sec(3).type, 0));

    before = RequestCount();
    Click(kDocked + eqpanel::kWidthType + 5);
    EXPECT_EQ(Sec(5).type, 7);
    EXPECT_TRUE(Visible(kDocked + ui::Width));
    EXPECT_FALSE(Visible(kDocked + ui::Gain));
    EXPECT_EQ(Opcode(RequestsSince(before), 0x80).back(), ExpectedBand(5));

    // An all-pass type: the crossover of the current output must allow it (a high pass).
    M().outputs[0]->blocks[0].iir->passType = 2;
    Panel().Refresh();
    before = RequestCount();
    Click(kDocked + eqpanel::kAllPassType + 5);
    EXPECT_EQ(Sec(5).type, 5);
    EXPECT_EQ(Sec(5).phase, -90.0);
    EXPECT_EQ(State()[eqpanel::kShowPhase], 1);
    EXPECT_TRUE(Visible(kDocked + ui::Phase));
    EXPECT_EQ(Opcode(RequestsSince(before), 0x80).back(), ExpectedBand(5));
    // A second click on it flips the order.
    Click(kDocked + eqpanel::kAllPassType + 5);
    EXPECT_EQ(Sec(5).type, 6);
    EXPECT_EQ(Sec(5).phase, -180.0);
    // Off again.
    Click(kDocked + eqpanel::kSectionButton + 5);
    EXPECT_EQ(Sec(5).enabled, 0);
}

// Dragging an all-pass point moves only its frequency: its gain is never touched.
TEST_F(EqPanelTest, AllPassDragKeepsTheGain) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, MiddleHz(), 0.0, 1.0, 5);
    Sec(5).gain = 4.0;
    Sec(5).Design();
    Panel().Refresh();
    const double f = Sec(5).frequency;
    // The all-pass point sits at -6 dB, below the middle of the chart.
    Drag(kDocked + ui::OutputPoints, 30, 0);
    EXPECT_EQ(Sec(5).gain, 4.0);
    (void)f;
}

// The three views and the curve toggles.
TEST_F(EqPanelTest, ViewsAndToggles) {
    Start({.simulatedUnit = true});
    Speakers();
    Click(kDocked + ui::ViewMaster);
    EXPECT_EQ(State()[eqpanel::kView], 1);
    EXPECT_TRUE(Visible(kDocked + ui::MasterChart));
    EXPECT_FALSE(Visible(kDocked + ui::OutputChart));
    EXPECT_EQ(State(kDocked + ui::ViewMaster), 1);
    Click(kDocked + ui::ViewInputCaption);
    EXPECT_EQ(State()[eqpanel::kView], 0);
    EXPECT_TRUE(Visible(kDocked + ui::InputPoints));
    Click(kDocked + ui::ViewOutput);
    EXPECT_EQ(State()[eqpanel::kView], 2);
    Click(kDocked + ui::ShowTotal);
    EXPECT_EQ(State()[eqpanel::kShowTotal], 1);
    EXPECT_EQ(State(kDocked + ui::ShowEq), 2);
    Click(kDocked + ui::ShowTotal);
    EXPECT_EQ(State(kDocked + ui::ShowEq), 1);
}

// The captions of the section rows and of the section buttons belong to the output view (IIR
// or FIR memory); the input and master views show none of them, nor the column rows' captions.
TEST_F(EqPanelTest, SectionRowCaptionsShowOnlyWithTheirRows) {
    Start({.simulatedUnit = true});
    Speakers();
    struct Case {
        const char* what;
        int32_t view;
        int fir;
        bool sections, columns;
    };
    const Case cases[] = {
        {"input", ui::ViewInput, 0, false, false},
        {"master", ui::ViewMaster, 0, false, false},
        {"output", ui::ViewOutput, 0, true, true},
        {"output, FIR memory", ui::ViewOutput, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        M().bank->memories[0]->firMode = c.fir;
        Panel().Refresh();
        Click(kDocked + c.view);
        for (int32_t caption :
             {ui::SectionRow0Caption, ui::SectionRow1Caption, ui::SectionRow2Caption, ui::SectionRow3Caption})
            EXPECT_EQ(Visible(kDocked + caption), c.sections) << caption;
        EXPECT_EQ(Visible(kDocked + ui::Section1Caption), c.sections && !c.fir);
        EXPECT_EQ(Visible(kDocked + ui::FirSection1Caption), c.sections && c.fir);
        for (int32_t caption : {ui::ColumnRow1Caption, ui::ColumnRow2Caption, ui::ColumnRow3Caption})
            EXPECT_EQ(Visible(kDocked + caption), c.columns) << caption;
    }
    // The floating editor's own captions, with their own offsets.
    M().bank->memories[0]->firMode = 0;
    App().ShowEqEditor();
    plat::headless::Pump();
    ASSERT_TRUE(Visible(kFloating));
    Click(kFloating + ids::EqEditor::ViewInput);
    EXPECT_FALSE(Visible(kFloating + ids::EqEditor::SectionRow1Caption));
    EXPECT_FALSE(Visible(kFloating + ids::EqEditor::Section1Caption));
    Click(kFloating + ids::EqEditor::ViewOutput);
    EXPECT_TRUE(Visible(kFloating + ids::EqEditor::SectionRow1Caption));
    EXPECT_TRUE(Visible(kFloating + ids::EqEditor::Section1Caption));
}

// The six input names of the docked input view each lie apart and a click on one picks its
// input: on top of one another, every click reached the topmost name.
TEST_F(EqPanelTest, TheInputNamesLieApartAndEachPicksItsInput) {
    StartWithSixInputs();
    Click(kDocked + ui::ViewInput);
    for (int i = 0; i < InputEq::kInputs; ++i) {
        const int32_t name = kDocked + eqpanel::kInputName + i;
        ASSERT_TRUE(Visible(name)) << i;
        const plat::RectF r = View(name)->GetRect();
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(plat::Intersect(r, View(kDocked + eqpanel::kInputName + j)->GetRect(), nullptr))
                << i << " over " << j;
    }
    for (int i : {3, 0, 5, 1, 4, 2}) {
        Click(kDocked + eqpanel::kInputName + i);
        EXPECT_EQ(State()[eqpanel::kSelectedInput], i);
    }
}

// The input view names the source its inputs belong to beside the input menu, and marks the
// input whose curve it shows: among names that can be picked, and still while the fronts link
// keeps every name from being picked.
TEST_F(EqPanelTest, TheInputViewNamesItsSourceAndMarksTheShownInput) {
    InputEq& first = StartWithSixInputs();
    Click(kDocked + ui::ViewInput);
    ASSERT_TRUE(Visible(kDocked + ui::InputSelector));
    EXPECT_TRUE(Visible(kDocked + ui::InputSelectorCaption));
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::InputSelectorCaption)), "MASTER");
    auto colour = [this](int i) {
        auto* name = dynamic_cast<toolkit::TextLineObject*>(View(kDocked + eqpanel::kInputName + i));
        return name ? name->CurrentTextColor() : 0u;
    };
    auto marked = [&] {
        std::vector<int> out;
        for (int i = 0; i < InputEq::kInputs; ++i)
            if (colour(i) != colour((i + 1) % InputEq::kInputs) &&
                colour(i) != colour((i + 2) % InputEq::kInputs))
                out.push_back(i);
        return out;
    };
    Click(kDocked + eqpanel::kInputName + 2);
    ASSERT_EQ(State()[eqpanel::kSelectedInput], 2);
    EXPECT_EQ(marked(), std::vector<int>{2});

    Click(kDocked + ui::FrontsLinkLeft);
    Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
    ASSERT_EQ(first.switch3, 1);
    ASSERT_EQ(State()[eqpanel::kSelectedInput], 2);
    EXPECT_EQ(marked(), std::vector<int>{2}) << "the shown input, not only the ones that can be picked";
    const uint32_t grey = colour(0);
    for (int i = 0; i < InputEq::kInputs; ++i) {
        if (i != 2) {
            EXPECT_EQ(colour(i), grey) << i;
        }
    }
    Click(kDocked + eqpanel::kInputName + 4);
    EXPECT_EQ(State()[eqpanel::kSelectedInput], 2) << "no name can be picked while linked";

    Click(kDocked + ui::ViewOutput);
    EXPECT_FALSE(Visible(kDocked + ui::InputSelectorCaption));
}

// Every button's caption (the text line named after it) is shown exactly while its button is,
// and keeps its place beside the button when the button moves, in each view and in strip mode.
TEST_F(EqPanelTest, ButtonCaptionsFollowTheirButtons) {
    StartWithSixInputs();
    const toolkit::GuiElement* frame = App().FindElement(kDocked);
    ASSERT_NE(frame, nullptr);
    struct Pair {
        const toolkit::GuiElement *button, *caption;
    };
    std::vector<Pair> pairs;
    for (const toolkit::GuiElement& caption : frame->children) {
        const std::u16string suffix = u"Caption";
        if (caption.type != toolkit::kElementTextLine || caption.name.size() <= suffix.size() ||
            !caption.name.ends_with(suffix))
            continue;
        const std::u16string owner = caption.name.substr(0, caption.name.size() - suffix.size());
        for (const toolkit::GuiElement& button : frame->children)
            if (button.type == toolkit::kElementMultiState && button.name == owner)
                pairs.push_back({&button, &caption});
    }
    ASSERT_GT(pairs.size(), 40u);
    const struct {
        const char* what;
        int32_t view;
        int fir, strips;
    } layouts[] = {
        {"input", ui::ViewInput, 0, 0},   {"master", ui::ViewMaster, 0, 0},
        {"output", ui::ViewOutput, 0, 0}, {"output, FIR memory", ui::ViewOutput, 1, 0},
        {"strips", ui::ViewOutput, 0, 1},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        M().bank->memories[0]->firMode = l.fir;
        Panel().Refresh();
        Click(kDocked + l.view);
        if (l.strips)
            Click(kDocked + ui::StripModeLevels);
        ASSERT_EQ(Panel().StripModeOn(), l.strips);
        int shown = 0;
        for (const Pair& p : pairs) {
            const std::string name = Utf16ToUtf8(p.caption->name);
            const bool visible = Visible(p.button->id);
            shown += visible;
            EXPECT_EQ(Visible(p.caption->id), visible) << name;
            if (!visible)
                continue;
            const plat::RectF b = View(p.button->id)->GetRect(), c = View(p.caption->id)->GetRect();
            EXPECT_FLOAT_EQ(c.x - b.x, p.caption->rect.x - p.button->rect.x) << name;
            EXPECT_FLOAT_EQ(c.y - b.y, p.caption->rect.y - p.button->rect.y) << name;
        }
        EXPECT_GT(shown, 3);
        if (l.strips)
            Click(kDocked + ui::StripModeLevels);
    }
    M().bank->memories[0]->firMode = 0;
    // What the three faults looked like: the right fronts-link and the global EQ buttons
    // without their captions, the memory-type label's caption left over in other views.
    Click(kDocked + ui::ViewInput);
    EXPECT_TRUE(Visible(kDocked + ui::FrontsLinkRightCaption));
    EXPECT_FALSE(Visible(kDocked + ui::FirLabelCaption));
    Click(kDocked + ui::ViewMaster);
    EXPECT_TRUE(Visible(kDocked + ui::GlobalEq1Caption));
    EXPECT_TRUE(Visible(kDocked + ui::GlobalEq2Caption));
    EXPECT_FALSE(Visible(kDocked + ui::FirLabelCaption));
}

// Strip mode: the strips take the chart's place and nothing else that stays shown lies over
// them (the value rows' captions and tracks, EQ On and Analyzer did, the strip background
// beneath them); EQ On and Analyzer stay at hand, and leaving the mode brings the view back
// whole, the band's own values too.
TEST_F(EqPanelTest, StripModeShowsNothingOverItsStripsAndRestoresTheView) {
    Start({.simulatedUnit = true});
    Speakers();
    const toolkit::GuiElement* frame = App().FindElement(kDocked);
    ASSERT_NE(frame, nullptr);
    const int32_t viewParts[] = {
        ui::Q,           ui::QText,           ui::QSlot,         ui::QCaption,
        ui::GainSlot,    ui::GainCaption,     ui::FrequencySlot, ui::FrequencyCaption,
        ui::OutputChart, ui::ChartBackground, ui::GainRangeSlot};
    for (int32_t c : viewParts)
        ASSERT_TRUE(Visible(kDocked + c)) << std::hex << c;

    Click(kDocked + ui::StripModeLevels);
    ASSERT_TRUE(Panel().StripModeOn());
    auto isStrip = [](const std::u16string& name) {
        return name.starts_with(u"Strip") && !name.starts_with(u"StripMode") && name != u"StripBackground" &&
               name != u"StripEdit";
    };
    // A level's track lies under its own slider only.
    auto ownTrack = [](const std::u16string& a, const std::u16string& b) {
        return a + u"Slot" == b || b + u"Slot" == a;
    };
    int strips = 0;
    for (const toolkit::GuiElement& s : frame->children) {
        if (!isStrip(s.name) || !Visible(s.id))
            continue;
        ++strips;
        const plat::RectF r = View(s.id)->GetRect();
        for (const toolkit::GuiElement& o : frame->children) {
            if (o.id != s.id && o.name != u"StripBackground" && !ownTrack(s.name, o.name) && Visible(o.id)) {
                EXPECT_FALSE(plat::Intersect(r, View(o.id)->GetRect(), nullptr))
                    << Utf16ToUtf8(o.name) << " over " << Utf16ToUtf8(s.name);
            }
        }
    }
    EXPECT_GT(strips, 6 * 2) << "the strips of the two outputs in use and the row captions";
    for (int32_t c : {ui::EqEnable, ui::OpenAnalyzer})
        EXPECT_TRUE(Visible(kDocked + c)) << std::hex << c;

    Click(kDocked + ui::StripModeLevels);
    ASSERT_FALSE(Panel().StripModeOn());
    for (int32_t c : viewParts)
        EXPECT_TRUE(Visible(kDocked + c)) << std::hex << c;
    EXPECT_FALSE(Visible(kDocked + ui::Strip0Level));
    EXPECT_FALSE(Visible(kDocked + ui::Strip0LevelSlot));
    EXPECT_FALSE(Visible(kDocked + ui::StripRowACaption));
}

// The curves of the other outputs are kept between refreshes and filtered again only when what
// they depend on changed: a crossover redesign or an edit of their position's equaliser shows at
// once, and the drawn curve is the new filters' own response.
TEST_F(EqPanelTest, OtherOutputsCurvesFollowTheirFilters) {
    Start({.simulatedUnit = true});
    Speakers();
    for (int i = 1; i < 4; ++i)
        M().outputs[i]->selected = i < 3;
    OutputChannel& other = *M().outputs[2]; // front right woofer: the second other output
    ASSERT_NE(other.positionIndex, Front().positionIndex);
    InputChannelEq& position = *M().positions[other.positionIndex];
    PositionSlot& slot = position.slots[0];
    slot.linkFlag = 0;
    for (SectionRecord& r : slot.peq->sections)
        r.enabled = 0;
    IirCrossover& crossover = *other.blocks[0].iir;
    crossover.passType = kPassLowPass;
    auto* chart = Control<toolkit::ChartCtrl>(kDocked, ui::OutputChart);
    // The widest gap between series and the cascade, above -60 dB.
    auto gap = [&](int series, std::vector<BiquadSection> sections) {
        if (!chart->GetSeriesState(series) || chart->GetSeriesCount(series) < 300)
            return HUGE_VAL;
        const plat::PointF* p = chart->GetSeriesPoints(series);
        double worst = 0.0;
        for (int k = 0; k < chart->GetSeriesCount(series); ++k) {
            const double want = CascadeMagnitudeDb(sections.data(), static_cast<int>(sections.size()),
                                                   std::pow(10.0, p[k].x), kUnitSampleRate);
            if (want > -60.0)
                worst = std::max(worst, std::fabs(p[k].y - want));
        }
        return worst;
    };
    auto crossoverSections = [&] {
        return std::vector<BiquadSection>(crossover.sections.begin(),
                                          crossover.sections.begin() + crossover.sectionCount);
    };
    constexpr int kSecondOtherCrossover = 12, kSecondOtherTotal = 23;
    for (double hz : {500.0, 2000.0}) {
        SCOPED_TRACE(hz);
        crossover.lowPassFrequency = hz;
        DesignIirCrossover(&crossover, kUnitSampleRate);
        Panel().RefreshCurves();
        EXPECT_LT(gap(kSecondOtherCrossover, crossoverSections()), 0.05);
    }
    State()[eqpanel::kShowTotal] = 1;
    for (double db : {6.0, -4.0}) {
        SCOPED_TRACE(db);
        slot.peq->sections[4].Set(2, 1, 300.0, db, 0.0, 2.0, 100.0);
        Panel().RefreshCurves();
        std::vector<BiquadSection> total = crossoverSections();
        total.push_back(slot.peq->sections[4].coefficients);
        EXPECT_LT(gap(kSecondOtherTotal, total), 0.05);
    }
}

// The sum of every shown output (the "total" curve) with two outputs on each of two positions,
// each through its own crossover and its position's equaliser: it follows an edit of either
// position's equaliser and a crossover redesign. Without the outputs' totals drawn, outputs
// whose equalisers are alike are summed before it; the totals drawn, output by output: both
// draw the same, with the two positions' equalisers apart or alike.
TEST_F(EqPanelTest, SumOfOutputsFollowsEveryOutputsFilters) {
    Start({.simulatedUnit = true});
    Speakers();
    for (int i = 1; i < 4; ++i)
        M().outputs[i]->selected = 1;
    State()[eqpanel::kShowEq] = 1;
    State()[eqpanel::kShowCrossover] = 1;
    for (int i = 0; i < 4; ++i) {
        IirCrossover& c = *M().outputs[i]->blocks[0].iir;
        c.passType = i % 2 ? kPassHighPass : kPassLowPass;
        c.lowPassFrequency = 800.0 + 400.0 * i;
        c.highPassFrequency = 300.0 + 200.0 * i;
        DesignIirCrossover(&c, kUnitSampleRate);
    }
    InputChannelEq& front = Front();
    InputChannelEq& second = *M().positions[M().outputs[2]->positionIndex];
    ASSERT_NE(&front, &second);
    ASSERT_EQ(M().outputs[1]->positionIndex, front.positionIndex);
    ASSERT_EQ(M().outputs[3]->positionIndex, second.positionIndex);
    for (InputChannelEq* q : {&front, &second}) {
        q->slots[0].linkFlag = 0;
        for (SectionRecord& r : q->slots[0].peq->sections)
            r.enabled = 0;
    }
    front.slots[0].peq->sections[3].Set(2, 1, 150.0, 6.0, 0.0, 2.0, 100.0);
    second.slots[0].peq->sections[5].Set(2, 1, 3000.0, -5.0, 0.0, 1.5, 100.0);

    // The sum of the outputs' complex responses at f, in dB.
    auto response = [](const std::vector<BiquadSection>& sections, double f) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / kUnitSampleRate), z2 = z1 * z1;
        std::complex<double> h = 1.0;
        for (const BiquadSection& t : sections)
            h *= (t.b0 + t.b1 * z1 + t.b2 * z2) / (t.a0 + t.a1 * z1 + t.a2 * z2);
        return h;
    };
    auto sumDb = [&](double f) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            const IirCrossover& c = *M().outputs[i]->blocks[0].iir;
            std::vector<BiquadSection> path(c.sections.begin(), c.sections.begin() + c.sectionCount);
            for (const SectionRecord& r : (i < 2 ? front : second).slots[0].peq->sections)
                if (r.enabled == 1)
                    path.push_back(r.coefficients);
            sum += response(path, f);
        }
        return 20.0 * std::log10(std::abs(sum));
    };
    auto* chart = Control<toolkit::ChartCtrl>(kDocked, ui::OutputChart);
    constexpr int kSum = 16;
    auto drawn = [&] {
        const plat::PointF* p = chart->GetSeriesPoints(kSum);
        return chart->GetSeriesState(kSum) && p
                   ? std::vector<plat::PointF>(p, p + chart->GetSeriesCount(kSum))
                   : std::vector<plat::PointF>{};
    };
    // Grid points off the reference by more than 0.05 dB: the plot may draw a bin range's
    // extreme at a few points near 0 dB, never more.
    auto missed = [&](const std::vector<plat::PointF>& curve) {
        int n = 0;
        for (const plat::PointF& p : curve) {
            const double want = sumDb(std::pow(10.0, p.x));
            n += want > -60.0 && std::fabs(p.y - want) > 0.05 ? 1 : 0;
        }
        return n;
    };
    IirCrossover& redesigned = *M().outputs[3]->blocks[0].iir;
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"as set", [] {}},
        {"front edited", [&] { front.slots[0].peq->sections[3].Set(2, 1, 150.0, -4.0, 0.0, 2.0, 100.0); }},
        {"second edited", [&] { second.slots[0].peq->sections[5].Set(2, 1, 5000.0, 7.0, 0.0, 3.0, 100.0); }},
        {"both alike",
         [&] {
             second.slots[0].peq->sections[5].enabled = 0;
             second.slots[0].peq->sections[3].Set(2, 1, 150.0, -4.0, 0.0, 2.0, 100.0);
         }},
        {"crossover redesigned",
         [&] {
             redesigned.highPassFrequency = 2500.0;
             DesignIirCrossover(&redesigned, kUnitSampleRate);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        State()[eqpanel::kShowTotal] = 0;
        Panel().RefreshCurves();
        const std::vector<plat::PointF> byPosition = drawn();
        State()[eqpanel::kShowTotal] = 1;
        Panel().RefreshCurves();
        const std::vector<plat::PointF> byOutput = drawn();
        ASSERT_GT(byPosition.size(), 300u);
        ASSERT_EQ(byPosition.size(), byOutput.size());
        double worst = 0.0;
        for (size_t k = 0; k < byPosition.size(); ++k)
            worst = std::max(worst, static_cast<double>(std::fabs(byPosition[k].y - byOutput[k].y)));
        EXPECT_LT(worst, 1e-3);
        EXPECT_LE(missed(byPosition), 3);
    }
}

} // namespace

namespace {

// The drawn curves against the designed sections' own response: 0.05 dB and 0.5 degree at
// every grid point of the chart (the plot's 32768-point FFT of a 16384-sample impulse).
TEST_F(EqPanelTest, CurvesMatchTheDesignedSections) {
    Start({.simulatedUnit = true});
    Speakers();
    for (int i = 1; i < 4; ++i)
        M().outputs[i]->selected = 0;
    OnlySection(2, 100.0, 6.0, 2.0);
    Sec(0).Set(3, 1, 60.0, -3.0, 0.0, 0.7, 100.0);
    Sec(7).Set(2, 1, 1000.0, -4.5, 0.0, 1.0, 100.0);
    Sec(10).Set(2, 1, 8000.0, 3.0, 0.0, 4.0, 100.0);
    Sec(12).Set(4, 1, 12000.0, 2.0, 0.0, 0.7, 100.0);
    Sec(5).Set(6, 1, 700.0, 0.0, -180.0, 1.5, 100.0); // an all-pass: no magnitude, only phase
    State()[eqpanel::kShowPhase] = 1;
    State()[eqpanel::kShowCrossover] = 0;
    M().outputs[0]->blocks[0].iir->passType = 0; // no crossover: every point in colour
    Panel().Refresh();
    State()[eqpanel::kSelectedBand] = 7; // a refresh starts from the lowest band
    Panel().SelectBand(7);
    Panel().FlashResponseSeries();
    Panel().RefreshCurves();

    auto* chart = Control<toolkit::ChartCtrl>(kDocked, ui::OutputChart);
    ASSERT_NE(chart, nullptr);
    BiquadSection all[13];
    int n = 0;
    for (int i : {0, 2, 7, 10, 12})
        all[n++] = Sec(i).coefficients;

    struct Curve {
        int series;
        std::vector<BiquadSection> sections;
    };
    const Curve curves[] = {{21, std::vector<BiquadSection>(all, all + n)}, {27, {Sec(7).coefficients}}};
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.series);
        ASSERT_TRUE(chart->GetSeriesState(c.series));
        const int count = chart->GetSeriesCount(c.series);
        const plat::PointF* p = chart->GetSeriesPoints(c.series);
        ASSERT_GT(count, 300);
        ASSERT_NE(p, nullptr);
        double worst = 0.0;
        for (int k = 0; k < count; ++k) {
            const double f = std::pow(10.0, p[k].x);
            const double want = CascadeMagnitudeDb(c.sections.data(), static_cast<int>(c.sections.size()), f,
                                                   kUnitSampleRate);
            worst = std::max(worst, std::fabs(p[k].y - want));
        }
        EXPECT_LT(worst, 0.05);
    }
    // The phase of the shown output's equaliser (its one output alone, so no 1/N share),
    // drawn so that +-180 degrees span the gain axis.
    ASSERT_TRUE(chart->GetSeriesState(31));
    const double scale = State()[eqpanel::kGainRange] / 180.0;
    const int count = chart->GetSeriesCount(31);
    const plat::PointF* p = chart->GetSeriesPoints(31);
    double worst = 0.0;
    for (int k = 0; k < count; ++k) {
        const double f = std::pow(10.0, p[k].x);
        double want = EvaluateSection(Sec(5).coefficients, f, kUnitSampleRate).phase;
        for (int i = 0; i < n; ++i)
            want += EvaluateSection(all[i], f, kUnitSampleRate).phase;
        want = std::remainder(want * 180.0 / M_PI, 360.0);
        double d = std::fabs(p[k].y / scale - want);
        d = std::min(d, std::fabs(360.0 - d));
        // Next to the wrap from +180 to -180 the drawn curve interpolates across the jump.
        if (180.0 - std::fabs(want) > 10.0)
            worst = std::max(worst, d);
    }
    EXPECT_LT(worst, 0.5);
}

} // namespace

namespace {

// Graphic-EQ mode: 31 points at the third-octave centres; a drag changes the band's gain in
// the model, and the 50 ms send carries the changed EQ to the unit once.
TEST_F(EqPanelTest, GraphicModeDragIsSentByTheGainTimer) {
    Start({.simulatedUnit = true});
    Speakers();
    M().bank->eqKind = 1;
    Front().slots[0].linkFlag = 0;
    Panel().Refresh();
    auto* points = Control<toolkit::CtrlPointsCtrl>(kDocked, ui::OutputPoints);
    ASSERT_NE(points, nullptr);
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(points->IsPointShown(i)) << i;
    EXPECT_FALSE(Visible(kDocked + eqpanel::kSectionButton + 1));
    GraphicEq31& eq = *Front().slots[0].graphic;
    RunFor(60); // whatever was pending goes first
    const size_t before = RequestCount();
    Click(kDocked + ui::BandLabel);
    Drag(kDocked + ui::OutputPoints, 0, -40);
    const int band = State()[eqpanel::kSelectedBand]; // the point under the chart's middle
    EXPECT_GE(band, 13);
    EXPECT_LE(band, 16);
    EXPECT_GT(eq.bands[band].gain, 2.0);
    EXPECT_TRUE(Opcode(RequestsSince(before), 0x24).empty()) << "the drag itself sends nothing";
    RunFor(60);
    const auto sent = Opcode(RequestsSince(before), 0x24);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(eq.bands[band].gainCopy, eq.bands[band].gain);
    RunFor(120);
    EXPECT_EQ(Opcode(RequestsSince(before), 0x24).size(), 1u) << "nothing changed since";
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::BandLabel)), "B" + std::to_string(band + 1));
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::QText)), "4.3");
}

// With nothing edited the gain tick slows to once a second, so an idle program is not woken 20
// times a second (nor 5, between the status polls); an edit brings the 50 ms tick back at once
// and is sent by it.
TEST_F(EqPanelTest, TheGainTickSlowsWhileNothingIsEditedAndAnEditSpeedsItUp) {
    Start({.simulatedUnit = true});
    Speakers();
    M().bank->eqKind = 1;
    Front().slots[0].linkFlag = 0;
    Panel().Refresh();
    auto ticks = [&] { return App().timerFires[eqpanel::kGraphicSendTimer]; };
    RunFor(1500); // a second without edits
    int before = ticks();
    RunFor(3000);
    EXPECT_LE(ticks() - before, 4);
    EXPECT_GE(ticks() - before, 2);

    GraphicEq31& eq = *Front().slots[0].graphic;
    const size_t sentBefore = RequestCount();
    Click(kDocked + ui::BandLabel);
    Drag(kDocked + ui::OutputPoints, 0, -40);
    const int band = State()[eqpanel::kSelectedBand];
    EXPECT_GT(eq.bands[band].gain, 2.0);
    RunFor(eqpanel::kGraphicSendMs + 10);
    EXPECT_EQ(Opcode(RequestsSince(sentBefore), 0x24).size(), 1u) << "not sent at the drag's pace";
    before = ticks();
    RunFor(500);
    EXPECT_GE(ticks() - before, 500 / static_cast<int>(eqpanel::kGraphicSendMs) - 1);
}

// A periodic send the unit refuses is tried again once the link is back; one it took is not.
TEST_F(EqPanelTest, ARefusedCurveSendIsRetried) {
    Start({.simulatedUnit = true});
    Speakers();
    Click(kDocked + ui::ViewMaster);
    ASSERT_EQ(State()[eqpanel::kView], 1);
    RunFor(700); // the first tick sends the curve as it is
    PeqCurve& curve = *M().bank->memories[0]->masterCurve;
    int refusals = 1;
    Unit().SetHandler(
        0xCC, [&refusals](const Bytes&) { return Bytes{refusals-- > 0 ? uint8_t{0x15} : uint8_t{0x41}}; });
    const size_t before = RequestCount();
    curve.SetBandFrequencyGain(2, curve.GetBandFrequency(2), 4.0, 1, 0);
    RunFor(650);
    ASSERT_EQ(Opcode(RequestsSince(before), 0xCC).size(), 1u);
    EXPECT_NE(std::find(Messages().begin(), Messages().end(), 27), Messages().end());
    // The dispatcher dropped the link; connected again, the next tick sends the curve again.
    App().SetSwMode(1);
    ASSERT_EQ(App().GetProtocol()->Connect(1), 0);
    RunFor(650);
    EXPECT_EQ(Opcode(RequestsSince(before), 0xCC).size(), 2u) << "refused: sent again";
    RunFor(650);
    EXPECT_EQ(Opcode(RequestsSince(before), 0xCC).size(), 2u) << "taken: not sent again";
}

// A drag of an input curve band changes the model at once and reaches the unit with the
// next 600 ms tick.
TEST_F(EqPanelTest, InputCurveDragIsSentByTheCurveTimer) {
    Start({.simulatedUnit = true});
    Speakers();
    Click(kDocked + ui::ViewInput);
    ASSERT_EQ(State()[eqpanel::kView], 0);
    ASSERT_TRUE(Visible(kDocked + ui::InputPoints));
    InputEq& source = *App().GetActiveSource();
    PeqCurve& curve = *source.inputCurves[0];
    RunFor(700);
    // A band at the chart's middle, to press on.
    curve.SetBandFrequencyGain(4, MiddleHz(), 0.0, 1, 0);
    Panel().RefreshCurves();
    const size_t before = RequestCount();
    Drag(kDocked + ui::InputPoints, 0, -30);
    EXPECT_GT(curve.GetBandGain(4, 0), 1.0);
    EXPECT_TRUE(Opcode(RequestsSince(before), 0x89).empty());
    RunFor(650);
    // The magnitude curve, and the input's phase curve with it.
    EXPECT_EQ(Opcode(RequestsSince(before), 0x89).size(), 2u);
}

// Below the unit build of the newer sections the output view has 11 bands: sections 10 and
// 11 are shown unavailable, and there are no width or all-pass types.
TEST_F(EqPanelTest, OlderUnitsOfferElevenBands) {
    Unit().State().firmwareVersion[3] = 200;
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, 1000.0, 0.0);
    for (int i : {10, 11})
        EXPECT_FALSE(Control<toolkit::MultiStateCtrl>(kDocked, eqpanel::kSectionButton + i)->IsEnabled())
            << i;
    EXPECT_EQ(State(kDocked + eqpanel::kAllPassType + 3), 3);
    const size_t before = RequestCount();
    Click(kDocked + eqpanel::kSectionButton + 10);
    EXPECT_EQ(Sec(10).enabled, 0) << "an unavailable section does not switch";
    Click(kDocked + eqpanel::kSectionButton + 9);
    EXPECT_EQ(Sec(9).enabled, 1);
    EXPECT_EQ(Opcode(RequestsSince(before), 0x80).size(), 1u);

    // The subwoofer keeps its 5 bands there: sections 0..3 and 12.
    const int subwoofers[1] = {24};
    M().outputs[5]->AssignSpeaker(-1, 5, 160, 24, subwoofers, 1, 0);
    OutputChannel* outs[SetupModel::kOutputs];
    M().OutputArray(outs);
    for (auto& p : M().positions)
        p->UpdateRoles(outs, SetupModel::kOutputs);
    App().SetCurrentOutput(M().outputs[5]->speakerCode, 1);
    Panel().Refresh();
    ASSERT_EQ(App().GetCurrentInputChannelEq()->group, 160);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(Control<toolkit::MultiStateCtrl>(kDocked, eqpanel::kSectionButton + i)->IsEnabled(),
                  i <= 3 || i == 12)
            << i;
}

// The charts read their frequencies off the labels under them: each label stands under its
// frequency's place on the logarithmic axis, at the base size and scaled with the window.
TEST_F(EqPanelTest, FrequencyLabelsStandUnderTheirPlacesOnTheCharts) {
    Start();
    const struct {
        double hz;
        const char16_t* text;
    } labels[] = {{20, u"20"},   {50, u"50"},   {100, u"100"}, {200, u"200"},   {500, u"500"},
                  {1000, u"1k"}, {2000, u"2k"}, {5000, u"5k"}, {10000, u"10k"}, {20000, u"20k"}};
    const struct {
        const char* what;
        int32_t chart, firstLabel;
    } charts[] = {
        {"docked", kDocked + ui::OutputChart, kDocked + ui::FrequencyAxis0},
        {"floating", kFloating + ids::EqEditor::OutputChart, kFloating + ids::EqEditor::FrequencyAxis0},
        {"dynamic", ids::EqDynamic::kFrame + ids::EqDynamic::Chart,
         ids::EqDynamic::kFrame + ids::EqDynamic::FrequencyAxis0},
    };
    for (const auto& [width, height] : {std::pair{1020, 600}, {1530, 900}}) {
        Resize(width, height);
        for (const auto& c : charts) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << width << " x " << height);
            ASSERT_NE(View(c.chart), nullptr);
            const plat::RectF chart = View(c.chart)->GetRect();
            for (int i = 0; i < 10; ++i) {
                ASSERT_NE(View(c.firstLabel + i), nullptr) << i;
                const plat::RectF r = View(c.firstLabel + i)->GetRect();
                EXPECT_EQ(Text(c.firstLabel + i), labels[i].text);
                const double place = chart.x + chart.width * std::log10(labels[i].hz / 20.0) / 3.0;
                EXPECT_GE(place, r.x + r.width / 4) << i;
                EXPECT_LE(place, r.x + r.width * 3 / 4) << i;
                EXPECT_GE(r.y, chart.y + chart.height - 0.5f) << "under the chart, " << i;
            }
        }
    }
}

// Each value text the panels write as a bare number has its unit beside it, on its row, just
// right of it: the texts themselves keep their plain formats.
TEST_F(EqPanelTest, ValueTextsHaveTheirUnitsBesideThem) {
    Start();
    namespace ed = ids::EqEditor;
    namespace xo = ids::FilterSettings;
    namespace fe = ids::FilterEditor;
    namespace dy = ids::EqDynamic;
    const struct {
        int32_t value;
        const char16_t* unit;
    } cases[] = {
        {kDocked + ui::FrequencyText, u"Hz"},
        {kDocked + ui::GainText, u"dB"},
        {kDocked + ui::PhaseText, u"°"},
        {kDocked + ui::WidthText, u"Hz"},
        {kDocked + ui::MasterVolumeText, u"dB"},
        {kDocked + ui::SecondLevelText, u"dB"},
        {kFloating + ed::FrequencyText, u"Hz"},
        {kFloating + ed::GainText, u"dB"},
        {kFloating + ed::PhaseText, u"°"},
        {kFloating + ed::WidthText, u"Hz"},
        {xo::kFrame + xo::LowPassFrequency, u"Hz"},
        {xo::kFrame + xo::HighPassFrequency, u"Hz"},
        {fe::kFrame + fe::LowPassFrequency, u"Hz"},
        {fe::kFrame + fe::HighPassFrequency, u"Hz"},
        {dy::kFrame + dy::ThresholdValue, u"dB"},
        {dy::kFrame + dy::Band0Level, u"dB"},
        {dy::kFrame + dy::Split0Frequency, u"Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        toolkit::BaseObject* value = View(c.value);
        ASSERT_NE(value, nullptr);
        const plat::RectF v = value->GetRect();
        const toolkit::TextLineObject* unit = nullptr;
        for (toolkit::BaseObject* child : value->GetFrame()->GetChildren()) {
            const auto* text = dynamic_cast<const toolkit::TextLineObject*>(child);
            const plat::RectF r = child->GetRect();
            if (text && child != value && r.x >= v.x + v.width - 1 && r.x <= v.x + v.width + 8 &&
                r.y < v.y + v.height / 2 && r.y + r.height > v.y + v.height / 2)
                unit = text;
        }
        ASSERT_NE(unit, nullptr) << "nothing beside the value";
        EXPECT_EQ(unit->GetRecord().text, c.unit);
    }
}

// The floating editor edits the same data; it stays open for its first second.
TEST_F(EqPanelTest, FloatingEditor) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, MiddleHz(), 0.0);
    App().ShowEqEditor();
    plat::headless::Pump();
    ASSERT_TRUE(Visible(kFloating));
    ASSERT_TRUE(Visible(kFloating + ui::OutputPoints));
    const size_t before = RequestCount();
    Drag(kFloating + ui::OutputPoints, 0, -30);
    EXPECT_GT(Sec(5).gain, 2.0);
    EXPECT_EQ(Opcode(RequestsSince(before), 0x80).back(), ExpectedBand(5));
    App().cursorsAtReload.clear();
    Click(kFloating + ids::EqEditor::Close);
    EXPECT_FALSE(Visible(kFloating)) << "the close button itself ends the opening guard";
    // The panels reload under the wait cursor, which goes again once they are done.
    ASSERT_FALSE(App().cursorsAtReload.empty());
    EXPECT_EQ(App().cursorsAtReload.front(), App().Cursor(0));
    EXPECT_NE(plat::GetCursor(), App().Cursor(0));
    App().ShowEqEditor();
    plat::headless::Pump();
    App().CloseEqEditor();
    EXPECT_TRUE(Visible(kFloating)) << "closing within the first second is ignored";
    RunFor(1100);
    App().CloseEqEditor();
    EXPECT_FALSE(Visible(kFloating));
}

// The analyzer lies beside the floating editor only: the docked panel's Analyzer button opens
// that editor too, where it used to do nothing.
TEST_F(EqPanelTest, TheDockedAnalyzerButtonOpensTheEditorWithTheAnalyzer) {
    Start({.simulatedUnit = true});
    Speakers();
    ASSERT_FALSE(Visible(kFloating));
    ASSERT_FALSE(Visible(ids::Sorvik::kFrame));
    Click(kDocked + ui::OpenAnalyzer);
    plat::headless::Pump();
    EXPECT_TRUE(Visible(kFloating));
    EXPECT_TRUE(Visible(ids::Sorvik::kFrame));
    // Beside the analyzer the editor offers neither the analyzer nor its own close (the
    // analyzer's close ends both); the analyzer's EQ button takes the editor apart again and
    // gives both back.
    EXPECT_FALSE(Visible(kFloating + ui::OpenAnalyzer));
    EXPECT_FALSE(Visible(kFloating + ids::EqEditor::Close));
    RunFor(1100);
    if (Visible(ids::MessageBox::kFrame))
        Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
    Click(ids::Sorvik::kFrame + ids::Sorvik::Swap);
    EXPECT_TRUE(Visible(kFloating));
    EXPECT_TRUE(Visible(kFloating + ui::OpenAnalyzer));
    EXPECT_TRUE(Visible(kFloating + ids::EqEditor::Close));
    Click(kFloating + ids::EqEditor::Close);
    EXPECT_FALSE(Visible(kFloating));
}

// A band index beyond the sections (a graphic band after the mode changed) changes nothing.
TEST_F(EqPanelTest, ABandWithoutASectionIsNeverUsed) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(5, 1000.0, 0.0);
    State()[eqpanel::kSelectedBand] = 20;
    const size_t before = RequestCount();
    Panel().SetBandGain(&Front(), 0, 20, 3.0, eqpanel::Edit::Complete);
    Panel().SetBandFrequency(&Front(), 0, 20, 500.0, eqpanel::Edit::Complete);
    Panel().SetBandQ(&Front(), 0, 20, 2.0, eqpanel::Edit::Complete);
    Panel().RefreshBandValues(0);
    EXPECT_TRUE(Opcode(RequestsSince(before), 0x80).empty());
}

// More other selected outputs than a curve group holds: each keeps to its own group, so the
// current output's crossover curve stays its own.
TEST_F(EqPanelTest, ManyOtherSelectedOutputsStayInTheirGroup) {
    Start({.simulatedUnit = true});
    const int roles[2] = {1, 20};
    for (int i = 0; i < 8; ++i) {
        M().outputs[i]->AssignSpeaker(-1, i, 32 * (i / 2), i % 2 ? 1 : 20, roles, 2, 0);
    }
    OutputChannel* outs[SetupModel::kOutputs];
    M().OutputArray(outs);
    for (auto& p : M().positions)
        p->UpdateRoles(outs, SetupModel::kOutputs);
    App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
    for (int i = 0; i < 8; ++i)
        M().outputs[i]->selected = 1;
    // The current output a low pass at 200 Hz; the others high passes at 5 kHz.
    for (int i = 0; i < 8; ++i) {
        IirCrossover& c = *M().outputs[i]->blocks[0].iir;
        c.passType = i == 0 ? 1 : 2;
        c.lowPassFrequency = 200.0;
        c.highPassFrequency = 5000.0;
        DesignIirCrossover(&c, kUnitSampleRate);
    }
    State()[eqpanel::kShowCrossover] = 1;
    Panel().Refresh();
    auto* chart = Control<toolkit::ChartCtrl>(kDocked, ui::OutputChart);
    const plat::PointF* own = chart->GetSeriesPoints(15);
    const int count = chart->GetSeriesCount(15);
    ASSERT_GT(count, 0);
    const IirCrossover& c0 = *M().outputs[0]->blocks[0].iir;
    for (int k = 0; k < count; k += 20) {
        const double f = std::pow(10.0, own[k].x);
        EXPECT_NEAR(own[k].y, CascadeMagnitudeDb(c0.sections.data(), c0.sectionCount, f, kUnitSampleRate),
                    0.05)
            << f;
    }
    for (int id = 11; id <= 14; ++id)
        EXPECT_TRUE(chart->GetSeriesState(id)) << id;
    EXPECT_TRUE(chart->GetSeriesState(16)) << "the sum of all";
}

// Strip mode: the level strips replace the view's controls; a typed level reaches the output.
// The strip-mode lamp only shows the mode, which Levels switches: a press on the lamp or its
// caption changes nothing, Levels stays enabled in its on state (its picture strip draws that
// state as on, no longer as disabled), and a refresh keeps both. The memory-type label lines up with the lamp
// at every window size.
TEST_F(EqPanelTest, TheStripModeLampShowsWhatLevelsSwitches) {
    Start({.simulatedUnit = true});
    Speakers();
    auto lamp = dynamic_cast<toolkit::MultiStateObject*>(View(kDocked + ui::StripMode));
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->IsControl()) << "the lamp takes no press";
    for (int32_t pressed : {ui::StripMode, ui::StripModeCaption}) {
        Click(kDocked + pressed);
        EXPECT_FALSE(Panel().StripModeOn());
        EXPECT_EQ(State(kDocked + ui::StripMode), 0);
    }
    EXPECT_FALSE(Visible(kDocked + ui::StripModeSwitchesCaption));
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        Click(kDocked + ui::StripModeLevels);
        ASSERT_EQ(Panel().StripModeOn(), on);
        Panel().Refresh();
        EXPECT_EQ(Panel().StripModeOn(), on);
        EXPECT_EQ(State(kDocked + ui::StripMode), on);
        EXPECT_EQ(State(kDocked + ui::StripModeLevels), 2 * on);
        EXPECT_EQ(Visible(kDocked + ui::StripModeSwitchesCaption), on == 1);
        auto* levels = dynamic_cast<toolkit::MultiStateObject*>(View(kDocked + ui::StripModeLevels));
        ASSERT_NE(levels, nullptr);
        EXPECT_TRUE(levels->IsEnabled());
    }
    for (const auto& [width, height] :
         {std::pair{1020, 600}, std::pair{toolkit::kMinWindowWidth, toolkit::kMinWindowHeight}}) {
        Resize(width, height);
        Panel().Refresh();
        plat::headless::Pump();
        ASSERT_TRUE(Visible(kDocked + ui::FirLabelCaption));
        EXPECT_NEAR(View(kDocked + ui::FirLabelCaption)->GetRect().x,
                    View(kDocked + ui::StripMode)->GetRect().x, 0.5f)
            << width;
    }
}

// A band type without a phase, width or Q hides that slider and its text: its track goes with
// the slider (an empty track looked usable) and its caption stays, dimmed, while the row shows
// nothing. In both instances.
TEST_F(EqPanelTest, ValueRowsABandTypeLacksShowNoTrack) {
    Start({.simulatedUnit = true});
    Speakers();
    App().ShowEqEditor();
    plat::headless::Pump();
    ASSERT_TRUE(Visible(kFloating));
    struct Row {
        const char* what;
        int32_t slider, text, track, caption, floatingTrack, floatingCaption;
    };
    namespace fe = ids::EqEditor;
    const Row rows[] = {
        {"gain", ui::Gain, ui::GainText, ui::GainSlot, ui::GainCaption, fe::GainSlot, fe::GainCaption},
        {"Q", ui::Q, ui::QText, ui::QSlot, ui::QCaption, fe::QSlot, fe::QCaption},
        {"phase", ui::Phase, ui::PhaseText, ui::PhaseSlot, ui::PhaseCaption, fe::PhaseSlot, fe::PhaseCaption},
        {"width", ui::Width, ui::WidthText, ui::WidthSlot, ui::WidthCaption, fe::WidthSlot, fe::WidthCaption},
    };
    const struct {
        const char* what;
        int section, type;
        bool gain, q, phase, width;
    } bands[] = {
        {"low shelf", 0, 0, true, false, false, false},
        {"bell", 3, 2, true, true, false, false},
        {"notch", 3, 7, false, false, false, true},
        {"all-pass, first order", 3, 5, false, false, true, false},
        {"all-pass, second order", 3, 6, false, true, true, false},
    };
    const uint32_t dim = toolkit::kDisabledCaptionColor & 0xFFFFFFu;
    auto colour = [this](int32_t id) {
        auto* line = dynamic_cast<toolkit::TextLineObject*>(View(id));
        return line ? line->CurrentTextColor() & 0xFFFFFFu : 0u;
    };
    for (const auto& band : bands) {
        OnlySection(band.section, 1000.0, band.type == 2 ? 3.0 : 0.0, 2.0, band.type);
        Panel(kFloating).Refresh(); // the model changed behind both instances
        for (int32_t base : {kDocked, kFloating}) {
            Click(base + ui::Section0 + band.section);
            ASSERT_EQ(State()[eqpanel::kSelectedBand], band.section);
            const bool shows[] = {band.gain, band.q, band.phase, band.width};
            for (size_t r = 0; r < std::size(rows); ++r) {
                const Row& row = rows[r];
                SCOPED_TRACE(testing::Message() << band.what << ", " << row.what
                                                << (base == kDocked ? ", docked" : ", floating"));
                const int32_t track = base + (base == kDocked ? row.track : row.floatingTrack);
                const int32_t caption = base + (base == kDocked ? row.caption : row.floatingCaption);
                EXPECT_EQ(Visible(base + row.slider), shows[r]);
                EXPECT_EQ(Visible(track), Visible(base + row.slider));
                EXPECT_TRUE(Visible(caption));
                const bool empty = !Visible(base + row.slider) && !Visible(base + row.text);
                EXPECT_EQ(colour(caption) == dim, empty);
            }
        }
    }
}

TEST_F(EqPanelTest, StripModeLevelEdit) {
    Start({.simulatedUnit = true});
    Speakers();
    Click(kDocked + ui::StripModeLevels);
    ASSERT_TRUE(Panel().StripModeOn());
    EXPECT_TRUE(Visible(kDocked + ui::Strip0Level));
    EXPECT_FALSE(Visible(kDocked + ui::OutputPoints));
    EXPECT_EQ(State(kDocked + ui::Strip0Indicator + 5), 3) << "no output on column 5";
    EXPECT_TRUE(Visible(kDocked + ui::Strip0LevelText));
    Click(kDocked + ui::Strip0LevelText);
    ASSERT_TRUE(Control<toolkit::EditboxCtrl>(kDocked, ui::StripEdit)->IsOpen());
    const size_t before = RequestCount();
    Type(u"-12.5");
    Key(kVkReturn);
    EXPECT_DOUBLE_EQ(M().outputs[0]->blocks[0].level, -12.5);
    EXPECT_FALSE(RequestsSince(before).empty());
    Click(kDocked + ui::StripModeLevels);
    EXPECT_FALSE(Panel().StripModeOn());
    EXPECT_TRUE(Visible(kDocked + ui::OutputPoints));
}

} // namespace

namespace {

// The output chart against curves that scipy computed from the filters' textbook designs
// (tests/fixtures/eq_panel/make_reference.py, which holds the same settings as below).
const reference_file::Entry& EqReference(const std::string& name) {
    static const std::vector<reference_file::Entry> entries =
        reference_file::Load("tests/fixtures/eq_panel/reference.txt");
    static const reference_file::Entry none;
    const reference_file::Entry* e = reference_file::Find(entries, name);
    if (!e)
        ADD_FAILURE() << "no reference " << name;
    return e ? *e : none;
}

struct SectionSetting {
    int index, type;
    double frequency, gain, phase, q, bandwidth;
};

class EqReferenceTest : public EqPanelTest {
protected:
    // Only the current output shown, without its crossover: its curves are its equaliser alone.
    void Prepare(const std::vector<SectionSetting>& sections) {
        Speakers();
        for (int i = 1; i < 4; ++i)
            M().outputs[i]->selected = 0;
        M().outputs[0]->blocks[0].iir->passType = 0;
        for (int k = 0; k < 13; ++k)
            Sec(k).enabled = 0;
        for (const SectionSetting& s : sections)
            Sec(s.index).Set(s.type, 1, s.frequency, s.gain, s.phase, s.q, s.bandwidth);
        Front().slots[0].linkFlag = 0;
        State()[eqpanel::kShowCrossover] = 0;
        Panel().Refresh();
    }
    // Shows the one band's "peq" curve, as after an edit of it.
    void ShowBand(int band) {
        Panel().SelectBand(band);
        Panel().FlashResponseSeries();
        Panel().RefreshCurves();
    }
    // The worst gap between a drawn series and a reference at the grid points (its x checked
    // too); phases compare modulo 360 degrees, away from the wrap, where the drawn line
    // crosses the jump.
    double Gap(int series, const std::string& name) {
        auto* chart = Control<toolkit::ChartCtrl>(kDocked, ui::OutputChart);
        const auto& ref = EqReference(name);
        if (!chart || !chart->GetSeriesState(series) || ref.head.size() < 2)
            return HUGE_VAL;
        const bool phase = ref.head[1] == "deg";
        const double scale = phase ? State()[eqpanel::kGainRange] / 180.0 : 1.0;
        const int count = chart->GetSeriesCount(series);
        const plat::PointF* p = chart->GetSeriesPoints(series);
        if (count != static_cast<int>(ref.values.size()) || !p)
            return HUGE_VAL;
        const double lo = std::log10(20.0), step = (std::log10(20000.0) - lo) / 399.0;
        double worst = 0.0;
        for (int k = 0; k < count; ++k) {
            if (std::fabs(p[k].x - (lo + k * step)) > 1e-5) // the chart's x is single precision
                return HUGE_VAL;
            // The depth of a notch's zero is rounding noise: both sides end at -60 dB.
            const double floor = phase ? -HUGE_VAL : -60.0;
            const double want = std::max(ref.values[static_cast<size_t>(k)], floor);
            double d = std::fabs(std::max(p[k].y / scale, floor) - want);
            if (phase) {
                d = std::min(d, 360.0 - d);
                if (180.0 - std::fabs(want) < 10.0)
                    continue;
            }
            if (d > worst)
                worstHz_ = std::pow(10.0, p[k].x);
            worst = std::max(worst, d);
        }
        return worst;
    }
    double worstHz_ = 0.0;
};

constexpr double kDbTolerance = 0.05, kDegreeTolerance = 0.5;

// An IIR memory: shelves, bells, a notch and both all-pass orders; the whole equaliser, one
// band alone, and the phase of all sections together.
TEST_F(EqReferenceTest, IirMemoryCurvesMatchScipy) {
    Start({.simulatedUnit = true});
    Prepare({{0, 3, 60.0, -3.0, 0.0, 0.7, 100.0},
             {2, 2, 100.0, 6.0, 0.0, 2.0, 100.0},
             {3, 5, 2000.0, 0.0, -90.0, 1.0, 100.0},
             {5, 6, 700.0, 0.0, -180.0, 1.5, 100.0},
             {7, 2, 1000.0, -4.5, 0.0, 1.0, 100.0},
             {9, 7, 3000.0, 0.0, 0.0, 1.0, 300.0},
             {10, 2, 8000.0, 3.0, 0.0, 4.0, 100.0},
             {12, 4, 12000.0, 2.0, 0.0, 0.7, 100.0}});
    State()[eqpanel::kShowPhase] = 1;
    ShowBand(7);
    EXPECT_LT(Gap(21, "iir_eq"), kDbTolerance) << worstHz_;
    EXPECT_LT(Gap(27, "iir_band7"), kDbTolerance);
    EXPECT_LT(Gap(31, "iir_phase"), kDegreeTolerance) << worstHz_;
}

// Graphic-EQ mode: the 31 third-octave bands, and one band alone.
TEST_F(EqReferenceTest, GraphicModeCurvesMatchScipy) {
    Start({.simulatedUnit = true});
    M().bank->eqKind = 1;
    Prepare({});
    GraphicEq31& eq = *Front().slots[0].graphic;
    for (auto [band, gain] : {std::pair{6, 6.0}, {10, -8.0}, {17, 4.5}, {24, -3.0}, {29, 10.0}})
        eq.SetBandGain(gain, band);
    Panel().Refresh();
    ShowBand(17);
    EXPECT_LT(Gap(21, "graphic_eq"), kDbTolerance) << worstHz_;
    EXPECT_LT(Gap(27, "graphic_band17"), kDbTolerance);
}

// A FIR memory: the sections alone, and with the position's curve, which reaches the unit as
// 1024 FIR taps cut from its bands' impulse response.
TEST_F(EqReferenceTest, FirMemoryCurvesMatchScipy) {
    Start({.simulatedUnit = true});
    M().bank->memories[0]->firMode = 1;
    Prepare({{0, 3, 80.0, 4.0, 0.0, 0.7, 100.0},
             {1, 2, 250.0, -5.0, 0.0, 3.0, 100.0},
             {2, 2, 2500.0, 4.0, 0.0, 1.5, 100.0}});
    PeqCurve& curve = *Front().slots[0].curve;
    ASSERT_EQ(curve.IsPhaseMode(), 0);
    for (int b = 0; b < curve.GetBandCount(); ++b)
        curve.SetBandEnabled(b, 0);
    for (auto [band, f, gain, q] : {std::tuple{2, 300.0, 5.0, 2.0}, {5, 5000.0, -6.0, 3.0}}) {
        curve.SetBandEnabled(band, 1);
        curve.SetBandType(band, 2);
        curve.SetBandFrequencyGain(band, f, gain, 1, 0);
        curve.AdjustBandQ(band, q - curve.GetBandQ(band));
        ASSERT_NEAR(curve.GetBandFrequency(band), f, 1e-9);
        ASSERT_NEAR(curve.GetBandQ(band), q, 1e-9);
    }
    Front().slots[0].curveEnable = 0;
    Panel().Refresh();
    EXPECT_LT(Gap(21, "fir_sections"), kDbTolerance);
    EXPECT_LT(Gap(30, "fir_total"), kDbTolerance) << worstHz_;
}

// A unit build below the newer sections: eleven bands, sections 0..9 and 12.
TEST_F(EqReferenceTest, ElevenBandBuildCurvesMatchScipy) {
    Unit().State().firmwareVersion[3] = 200;
    Start({.simulatedUnit = true});
    Prepare({{0, 3, 50.0, 3.0, 0.0, 0.7, 100.0},
             {1, 2, 150.0, 5.0, 0.0, 1.4, 100.0},
             {4, 2, 600.0, -6.0, 0.0, 2.5, 100.0},
             {8, 2, 6000.0, 4.0, 0.0, 1.0, 100.0},
             {12, 4, 10000.0, -3.0, 0.0, 0.7, 100.0}});
    ShowBand(12);
    EXPECT_LT(Gap(21, "eleven_eq"), kDbTolerance) << worstHz_;
    EXPECT_LT(Gap(27, "eleven_band12"), kDbTolerance);
}

} // namespace

namespace {

// A FIR memory: a drag of a curve point changes the position's curve and no section; the next
// 600 ms tick sends the position once (curve part only), the following tick nothing. A FIR
// section button sends the sections part at once, and never a single section.
TEST_F(EqPanelTest, FirMemoryCurveAndSectionEditsGoOutWithTheTick) {
    Start({.simulatedUnit = true});
    M().bank->memories[0]->firMode = 1;
    Speakers();
    for (int k = 0; k < 13; ++k)
        Sec(k).enabled = 0;
    Front().slots[0].linkFlag = 0;
    PeqCurve& curve = *Front().slots[0].curve;
    for (int b = 0; b < curve.GetBandCount(); ++b)
        curve.SetBandEnabled(b, b == 4);
    curve.SetBandFrequencyGain(4, MiddleHz(), 0.0, 1, 0);
    Panel().Refresh();
    plat::headless::Pump();
    Click(kDocked + ui::BandLabel);
    ASSERT_TRUE(Control<toolkit::CtrlPointsCtrl>(kDocked, ui::OutputPoints)->IsPointShown(11));
    ASSERT_TRUE(Visible(kDocked + eqpanel::kFirSectionButton + 1));
    EXPECT_FALSE(Visible(kDocked + eqpanel::kSectionButton + 1));
    RunFor(700); // what was pending goes first

    // What the unit must get for the position, with the sections and/or the curve.
    auto expected = [&](int sections, int curvePart) {
        const size_t from = RequestCount();
        const PositionSlot& s = Front().slots[0];
        App().GetProtocol()->WritePositionPeq(0, 0, sections, curvePart, s.peq.get(), s.graphic.get(),
                                              s.linkFlag, s.enableValue, s.curve.get(), s.curveEnable);
        return RequestsSince(from);
    };
    // The requests since from that carry the position's equaliser (the unit's status polls
    // run beside them).
    const auto both = expected(1, 1);
    ASSERT_FALSE(both.empty());
    auto sentSince = [&](size_t from) {
        std::vector<Bytes> out;
        for (const Bytes& r : RequestsSince(from))
            if (std::any_of(both.begin(), both.end(), [&](const Bytes& b) { return b[0] == r[0]; }))
                out.push_back(r);
        return out;
    };

    size_t before = RequestCount();
    const double sectionGain = Sec(1).gain;
    Drag(kDocked + ui::OutputPoints, 0, -30);
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 11);
    EXPECT_GT(curve.GetBandGain(4, 0), 1.0);
    EXPECT_EQ(Sec(1).gain, sectionGain);
    EXPECT_TRUE(sentSince(before).empty()) << "the drag itself sends nothing";
    RunFor(650);
    const auto sent = sentSince(before);
    EXPECT_EQ(sent, expected(0, 1)) << "the curve part, once";
    before = RequestCount();
    RunFor(650);
    EXPECT_TRUE(sentSince(before).empty()) << "nothing changed since";

    Click(kDocked + eqpanel::kFirSectionButton + 1);
    EXPECT_EQ(Sec(1).enabled, 1);
    EXPECT_TRUE(Opcode(RequestsSince(before), 0x80).empty()) << "FIR memories send no single sections";
    const auto switched = sentSince(before); // before expected() adds its own
    EXPECT_EQ(switched, expected(1, 0)) << "the sections part, at once";
    before = RequestCount();
    RunFor(650);
    EXPECT_TRUE(sentSince(before).empty()) << "the tick finds nothing new";
}

// The fronts link: switching it on asks first, then flattens the six inputs of the first
// source, moves input 5 to 0 and sends the source's flags once.
TEST_F(EqPanelTest, FrontsLinkFlattensTheInputsAndSendsTheFlags) {
    InputEq& first = StartWithSixInputs();
    for (int i = 0; i < InputEq::kInputs; ++i) {
        first.inputCurves[i]->SetBandFrequencyGain(3, 800.0, 5.0, 1, 0);
        first.sections[i]->SetGain(4.0);
    }
    Click(kDocked + ui::ViewInput);
    State()[eqpanel::kSelectedInput] = 5;
    Panel().Refresh();
    ASSERT_TRUE(Visible(kDocked + ui::FrontsLinkLeft));
    EXPECT_EQ(State(kDocked + ui::FrontsLinkLeft), 1);

    Click(kDocked + ui::FrontsLinkLeft);
    ASSERT_TRUE(Visible(ids::MessageBox::kFrame));
    EXPECT_NE(std::find(Messages().begin(), Messages().end(), 91), Messages().end());
    EXPECT_EQ(first.switch3, 0) << "nothing before the answer";
    const size_t before = RequestCount();
    Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
    EXPECT_EQ(first.switch3, 1);
    EXPECT_EQ(State(kDocked + ui::FrontsLinkLeft), 0);
    EXPECT_EQ(State()[eqpanel::kSelectedInput], 0);
    for (int i = 0; i < InputEq::kInputs; ++i) {
        EXPECT_EQ(first.inputCurves[i]->GetBandGain(3, 1), 0.0) << i;
        EXPECT_EQ(first.sections[i]->section.gain, 0.0) << i;
    }
    // The flags go out once, with the selected input's equaliser.
    const auto sent = RequestsSince(before);
    const size_t from = RequestCount();
    ASSERT_EQ(App().GetProtocol()->WriteSourceInputPeq(
                  0, 0, 1, 1, first.switch1, first.switch2, first.switch3, first.inputCurves[0].get(),
                  first.allPassSwitch, first.allPassCurves[0].get(), first.sections[0].get()),
              0);
    const auto want = RequestsSince(from);
    ASSERT_FALSE(want.empty());
    EXPECT_NE(std::search(sent.begin(), sent.end(), want.begin(), want.end()), sent.end());
    EXPECT_EQ(Opcode(sent, want[0][0]).size(), want.size()) << "sent once";

    // While linked the button is disabled: a click changes nothing and asks nothing.
    EXPECT_FALSE(Control<toolkit::MultiStateCtrl>(kDocked, ui::FrontsLinkLeft)->IsEnabled());
    Click(kDocked + ui::FrontsLinkLeft);
    EXPECT_EQ(first.switch3, 1);
    EXPECT_FALSE(Visible(ids::MessageBox::kFrame));
}

// The link button asks first; on OK both positions are linked: the mirror takes the slot and
// the unit gets the position's link flag and the mirror's whole equaliser. A declined question
// changes and sends nothing; unlinking asks nothing and sends the cleared flag. Both instances.
TEST_F(EqPanelTest, LinkAnswerLinksTheMirrorPosition) {
    Start({.simulatedUnit = true});
    Speakers();
    const int memory = M().currentMemory;
    InputChannelEq* mirror = App().FindPairedInputChannelEq(&Front());
    ASSERT_NE(mirror, nullptr);
    auto contains = [](const std::vector<Bytes>& sent, const std::vector<Bytes>& want) {
        return !want.empty() && std::search(sent.begin(), sent.end(), want.begin(), want.end()) != sent.end();
    };
    // What the unit must get for the position's flag and for the mirror's equaliser.
    auto expected = [&](int link) {
        const size_t from = RequestCount();
        const PositionSlot& own = Front().slots[memory];
        App().GetProtocol()->WriteEqBand(memory, Front().positionIndex, 0, own.enableValue, link, &Sec(0));
        std::vector<Bytes> flag = RequestsSince(from);
        const size_t at = RequestCount();
        const PositionSlot& other = mirror->slots[memory];
        App().GetProtocol()->WritePositionEq(memory, mirror->positionIndex, other.enableValue, link,
                                             other.peq.get());
        return std::make_pair(flag, RequestsSince(at));
    };
    for (int32_t base : {kDocked, kFloating}) {
        SCOPED_TRACE(base == kDocked ? "docked" : "floating");
        Front().slots[memory].linkFlag = mirror->slots[memory].linkFlag = 0;
        Sec(3).Set(2, 1, 700.0, 4.5, 0.0, 2.0, 100.0);
        mirror->slots[memory].peq->sections[3].Set(2, 1, 2000.0, -6.0, 0.0, 1.0, 100.0);
        if (base == kFloating) {
            App().ShowEqEditor();
            plat::headless::Pump();
            ASSERT_TRUE(Visible(kFloating));
        }
        Panel(base).Refresh();
        ASSERT_TRUE(Visible(base + ui::EqLink));
        EXPECT_EQ(State(base + ui::EqLink), 0);

        size_t before = RequestCount();
        Click(base + ui::EqLink);
        ASSERT_TRUE(Visible(ids::MessageBox::kFrame));
        EXPECT_EQ(Messages().back(), 25);
        Click(ids::MessageBox::kFrame + ids::MessageBox::CancelButton);
        EXPECT_FALSE(Visible(ids::MessageBox::kFrame));
        EXPECT_EQ(Front().slots[memory].linkFlag, 0);
        EXPECT_EQ(mirror->slots[memory].peq->sections[3].frequency, 2000.0);
        {
            // Nothing of the link's kinds (the unit's status polls run beside).
            const auto sent = RequestsSince(before);
            const auto [flag, whole] = expected(1);
            for (const Bytes& r : sent)
                for (const auto* kind : {&flag, &whole})
                    EXPECT_TRUE(std::none_of(kind->begin(), kind->end(),
                                             [&](const Bytes& k) { return !r.empty() && k[0] == r[0]; }));
        }

        before = RequestCount();
        Click(base + ui::EqLink);
        ASSERT_TRUE(Visible(ids::MessageBox::kFrame));
        Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
        EXPECT_FALSE(Visible(ids::MessageBox::kFrame));
        EXPECT_EQ(Front().slots[memory].linkFlag, 1);
        EXPECT_EQ(mirror->slots[memory].linkFlag, 1);
        EXPECT_EQ(mirror->slots[memory].peq->sections[3].frequency, 700.0);
        EXPECT_EQ(mirror->slots[memory].peq->sections[3].gain, 4.5);
        EXPECT_EQ(State(base + ui::EqLink), 1);
        EXPECT_EQ(State(kDocked + ui::EqLink), 1) << "the docked panel shows the link too";
        auto sent = RequestsSince(before);
        auto [flag, whole] = expected(1);
        EXPECT_TRUE(contains(sent, flag)) << "the position's link flag";
        EXPECT_TRUE(contains(sent, whole)) << "the mirror's equaliser";

        // A linked edit reaches the mirror.
        Panel(base).SetBandGain(&Front(), memory, 3, 2.0, eqpanel::Edit::Complete);
        EXPECT_EQ(mirror->slots[memory].peq->sections[3].gain, 2.0);

        before = RequestCount();
        Click(base + ui::EqLink);
        EXPECT_FALSE(Visible(ids::MessageBox::kFrame)) << "unlinking asks nothing";
        EXPECT_EQ(Front().slots[memory].linkFlag, 0);
        EXPECT_EQ(mirror->slots[memory].linkFlag, 0);
        EXPECT_EQ(State(base + ui::EqLink), 0);
        sent = RequestsSince(before);
        std::tie(flag, whole) = expected(0);
        EXPECT_TRUE(contains(sent, flag));
        EXPECT_TRUE(contains(sent, whole));
    }
}

// The position icon shows the current output's speaker position: the first ten pictures the
// positions alone (a single subwoofer has its own, after the nine positions), the next ten the
// same linked with the mirror. In the pass-through memory, where the surround outputs are
// positions of their own.
TEST_F(EqPanelTest, ThePositionIconShowsTheCurrentPositionAndItsLink) {
    Start({.simulatedUnit = true});
    const struct Case {
        const char* what;
        int group, role, picture;
    } cases[] = {
        {"front left", 0, 20, 0},         {"front right", 32, 20, 1},    {"rear left", 64, 20, 2},
        {"rear right", 96, 20, 3},        {"centre", 128, 20, 4},        {"subwoofer left", 160, 23, 5},
        {"subwoofer right", 160, 25, 6},  {"surround left", 192, 20, 7}, {"surround right", 224, 20, 8},
        {"single subwoofer", 160, 24, 9},
    };
    const int fullRange[1] = {20}, subwoofers[3] = {23, 24, 25};
    for (int channel = 0; channel < 10; ++channel) {
        const Case& c = cases[channel];
        const bool sub = c.group == 160;
        M().outputs[channel]->AssignSpeaker(-1, channel, c.group, c.role, sub ? subwoofers : fullRange,
                                            sub ? 3 : 1, 0);
    }
    OutputChannel* outs[SetupModel::kOutputs];
    M().OutputArray(outs);
    for (auto& p : M().positions)
        p->UpdateRoles(outs, SetupModel::kOutputs);
    M().bank->passThroughMemory = M().currentMemory;
    M().bank->passThroughFlag = 1;
    App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
    Panel().Refresh();
    ASSERT_EQ(Control<toolkit::ObjectCtrl>(kDocked, ui::PositionIcon)->GetStateCount(), 20);

    std::set<int> shown;
    for (int channel = 0; channel < 10; ++channel) {
        const Case& c = cases[channel];
        SCOPED_TRACE(c.what);
        Click(kDocked + ui::Column0Button + channel);
        ASSERT_EQ(App().GetCurrentOutput(0), M().outputs[channel].get());
        InputChannelEq* position = App().GetCurrentInputChannelEq();
        ASSERT_NE(position, nullptr);
        ASSERT_TRUE(Visible(kDocked + ui::PositionIcon));
        const int& link = position->slots[M().currentMemory].linkFlag;
        EXPECT_EQ(State(kDocked + ui::PositionIcon), 10 * link + c.picture);
        shown.insert(State(kDocked + ui::PositionIcon));
        if (!View(kDocked + ui::EqLink)->IsEnabled())
            continue;
        // The link button switches between the two pictures (unlinking asks nothing, linking asks
        // first).
        const int before = link;
        Click(kDocked + ui::EqLink);
        if (Visible(ids::MessageBox::kFrame))
            Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
        ASSERT_NE(link, before);
        EXPECT_EQ(State(kDocked + ui::PositionIcon), 10 * link + c.picture);
        shown.insert(State(kDocked + ui::PositionIcon));
    }
    EXPECT_EQ(shown.size(), 19u) << "every picture but the centre's unlinked one";
}

// The bypass and FIR curve-on buttons of a linked slot switch the mirror's too; each slot
// reaches the unit (0xFF0B's band write in an IIR memory, the position's equaliser in a FIR one).
TEST_F(EqPanelTest, LinkedSlotSwitchesReachTheMirror) {
    struct Case {
        const char* what;
        int fir;
        int32_t button;
        int PositionSlot::*flag;
    };
    const Case cases[] = {
        {"IIR bypass", 0, ui::Bypass, &PositionSlot::enableValue},
        {"FIR bypass", 1, ui::Bypass, &PositionSlot::enableValue},
        {"FIR curve on", 1, ui::FirCurveOn, &PositionSlot::curveEnable},
    };
    Start({.simulatedUnit = true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        M().bank->memories[0]->firMode = c.fir;
        Speakers();
        InputChannelEq* mirror = App().FindPairedInputChannelEq(&Front());
        ASSERT_NE(mirror, nullptr);
        for (InputChannelEq* p : {&Front(), mirror})
            p->slots[0].linkFlag = 1, p->slots[0].enableValue = 0, p->slots[0].curveEnable = 0;
        Panel().Refresh();
        ASSERT_TRUE(Visible(kDocked + c.button));
        auto expected = [&](InputChannelEq& p) {
            const size_t from = RequestCount();
            const PositionSlot& s = p.slots[0];
            if (c.fir)
                App().GetProtocol()->WritePositionPeq(0, p.positionIndex, 0, 0, s.peq.get(), s.graphic.get(),
                                                      s.linkFlag, s.enableValue, s.curve.get(),
                                                      s.curveEnable);
            else
                App().GetProtocol()->WriteEqBand(0, p.positionIndex, 0, s.enableValue, s.linkFlag,
                                                 &s.peq->sections[0]);
            return RequestsSince(from);
        };
        for (int want : {1, 0}) {
            const size_t before = RequestCount();
            Click(kDocked + c.button);
            EXPECT_EQ(Front().slots[0].*c.flag, want);
            EXPECT_EQ(mirror->slots[0].*c.flag, want);
            const auto sent = RequestsSince(before);
            for (InputChannelEq* p : {&Front(), mirror}) {
                const auto one = expected(*p);
                ASSERT_FALSE(one.empty());
                EXPECT_NE(std::search(sent.begin(), sent.end(), one.begin(), one.end()), sent.end())
                    << "position " << p->positionIndex << " after switching to " << want;
            }
        }
    }
}

// A double click on a point resets its band: a section's gain goes back to the gain slider's
// default and reaches the unit at once; a graphic band's gain goes to 0 dB.
TEST_F(EqPanelTest, DoubleClickOnAPointResetsItsBand) {
    Start({.simulatedUnit = true});
    Speakers();
    auto doubleClick = [&](int32_t id, int dy) {
        toolkit::BaseObject* view = View(id);
        ASSERT_NE(view, nullptr);
        const plat::RectF r = view->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2) + dy};
        plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
        plat::headless::RunFor(plat::GetDoubleClickTime() + 1);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Pump();
    };
    // A point in the chart's middle, dragged up: it now sits 30 pixels above the middle.
    OnlySection(6, MiddleHz(), 0.0);
    Drag(kDocked + ui::OutputPoints, 0, -30);
    ASSERT_GT(Sec(6).gain, 2.0);
    const double frequency = Sec(6).frequency;
    const double gainDefault = Control<toolkit::SliderCtrl>(kDocked, ui::Gain)->GetDefaultValue();
    size_t before = RequestCount();
    doubleClick(kDocked + ui::OutputPoints, -30);
    EXPECT_EQ(Sec(6).gain, gainDefault);
    EXPECT_EQ(Sec(6).frequency, frequency) << "only the gain is reset";
    const auto bands = Opcode(RequestsSince(before), 0x80);
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.back(), ExpectedBand(6));
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::GainText)), [&] {
        char t[16];
        std::snprintf(t, sizeof t, "%.1f", gainDefault);
        return std::string(t);
    }());

    // Graphic-EQ mode: the band under the middle, raised by a drag, then reset.
    M().bank->eqKind = 1;
    Panel().Refresh();
    RunFor(60);
    Click(kDocked + ui::BandLabel);
    Drag(kDocked + ui::OutputPoints, 0, -30);
    const int band = State()[eqpanel::kSelectedBand];
    GraphicEq31& eq = *Front().slots[0].graphic;
    ASSERT_GT(eq.bands[band].gain, 2.0);
    doubleClick(kDocked + ui::OutputPoints, -30);
    EXPECT_EQ(eq.bands[band].gain, 0.0);
    before = RequestCount();
    RunFor(60);
    EXPECT_EQ(Opcode(RequestsSince(before), 0x24).size(), 1u) << "the gain timer sends the reset band";
}

} // namespace

namespace {

// A refresh keeps the selected band while its point is shown; a view switch starts at band 0,
// since a band index means something else in each view.
TEST_F(EqPanelTest, ARefreshKeepsTheSelectedBand) {
    Start({.simulatedUnit = true});
    Speakers();
    OnlySection(2, 200.0, 3.0);
    Sec(6).Set(2, 1, 1000.0, -3.0, 0.0, 1.0, 100.0);
    Panel().Refresh();
    Click(kDocked + eqpanel::kSectionButton + 6); // off
    Click(kDocked + eqpanel::kSectionButton + 6); // on again: selects it
    ASSERT_EQ(Sec(6).enabled, 1);
    ASSERT_EQ(State()[eqpanel::kSelectedBand], 6);
    // What choosing the output again in the output list does.
    App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
    plat::headless::Pump();
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 6);
    EXPECT_EQ(Utf16ToUtf8(Text(kDocked + ui::BandLabel)), "B6");
    EXPECT_EQ(Control<toolkit::CtrlPointsCtrl>(kDocked, ui::OutputPoints)->GetSelectedPoint(), 6);
    // Its point hidden (section off): the nearest shown point below it.
    Sec(6).enabled = 0;
    App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
    plat::headless::Pump();
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 2);

    Click(kDocked + ui::ViewMaster);
    EXPECT_EQ(State()[eqpanel::kSelectedBand], 0);
}

} // namespace

namespace {

// The input menu comes from the program's menu resources: the six inputs, without "Not
// Connected", the unused ones greyed and the shown one checked; a choice shows that input.
TEST_F(EqPanelTest, TheInputMenuOffersTheUsableInputs) {
    InputEq& first = StartWithSixInputs();
    first.inputs[3].used = 0;
    Click(kDocked + ui::ViewInput);
    ASSERT_TRUE(Visible(kDocked + ui::InputMenu));
    {
        plat::ScriptedPopupMenus menus;
        Click(kDocked + ui::InputMenu);
        const auto records = menus.Records();
        ASSERT_EQ(records.size(), 1u);
        const plat::Menu& menu = records.back().menu;
        EXPECT_EQ(menu.items.size(), 6u);
        EXPECT_EQ(menu.Find(0x85FF), nullptr);
        ASSERT_NE(menu.Find(0x8503), nullptr);
        EXPECT_TRUE(menu.Find(0x8503)->greyed);
        EXPECT_TRUE(menu.Find(0x8500)->checked);
        EXPECT_FALSE(menu.Find(0x8502)->greyed);
        EXPECT_EQ(menu.Find(0x8504)->text, u"Center");
    }
    {
        plat::ScriptedPopupMenus menus;
        menus.Choose(0x8502);
        Click(kDocked + ui::InputMenu);
        plat::headless::Pump();
    }
    EXPECT_EQ(State()[eqpanel::kSelectedInput], 2);
}

} // namespace

} // namespace eq_panel_test
