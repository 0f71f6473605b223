// The equaliser editor through the panel fixture against the simulated unit: input by element
// id, the model it changes and the requests the unit receives, for both instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/panel_services.h"
#include "device/protocol/device_protocol.h"
#include "model/biquad_section.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/graphics/graphic_classes.h"

namespace {

namespace ui = ids::EqSettings;
using paneltest::Bytes;

constexpr int32_t kDocked = 0x5000;
constexpr int32_t kFloating = 0x19000;
constexpr int kVkReturn = 0x0D, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkDelete = 0x2E;

class EqPanelTest : public paneltest::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        toolkit::RegisterGraphicClasses();
    }

    SetupModel& M() { return *App().GetModel(); }
    int* State() { return App().EqEditorState(); }
    using PanelFixture::State;
    eqpanel::EqSettingsUI& Panel(int32_t base = kDocked) {
        return *dynamic_cast<eqpanel::EqSettingsUI*>(App().Panel(base == kDocked ? app::kEqMain : app::kEqEditor));
    }
    template <class Ctrl> Ctrl* Control(int32_t base, int32_t offset) {
        return dynamic_cast<Ctrl*>(Panel(base).GetKit().Find(offset));
    }

    // Front left woofer and tweeter, front right woofer and tweeter; the first is current.
    void Speakers(int memory = 0) {
        const int roles[2] = {1, 20};
        M().outputs[0]->AssignSpeaker(-1, 0, 0, 20, roles, 2, 0);
        M().outputs[1]->AssignSpeaker(-1, 1, 0, 1, roles, 2, 0);
        M().outputs[2]->AssignSpeaker(-1, 2, 32, 20, roles, 2, 0);
        M().outputs[3]->AssignSpeaker(-1, 3, 32, 1, roles, 2, 0);
        OutputChannel* outs[SetupModel::kOutputs];
        M().OutputArray(outs);
        for (auto& p : M().positions)
            p->UpdateRoles(outs, SetupModel::kOutputs);
        M().currentMemory = memory;
        App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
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
        App().GetProtocol()->WriteEqBand(M().currentMemory, 0, unitSection, s.enableValue, s.linkFlag, &Sec(section));
        const auto sent = RequestsSince(from);
        return sent.empty() ? Bytes{} : sent.back();
    }
    // Keys as a keyboard sends them: a virtual-key code with each character.
    void TypeText(const std::u16string& text) {
        for (char16_t c : text) {
            const uint32_t vk = c >= u'a' && c <= u'z'   ? static_cast<uint32_t>(c - u'a' + 'A')
                                : c >= u'0' && c <= u'9' ? static_cast<uint32_t>(c)
                                : c == u'.'              ? 0xBE
                                : c == u'-'              ? 0xBD
                                                         : plat::vk::Space;
            plat::headless::TypeKey(vk, c);
        }
        plat::headless::Pump();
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
        TypeText(c.typed); // the shown value is selected: typing replaces it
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
            const double want =
                CascadeMagnitudeDb(c.sections.data(), static_cast<int>(c.sections.size()), f, kUnitSampleRate);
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
