// The result pages against the simulated unit: the input levels the unit set, corrected by
// the user and sent at once, with the lamps of the status poll; the de-equalisation result in
// the flattener's view with its input analysis; the page that ends the wizard after the delay
// step; and the navigation buttons' hover and pressed pictures.

#include "tests/wizards/wizard_fixture.h"

#include "app/panel_table.h"
#include "base/utf16.h"
#include "tests/support/le_bytes.h"
#include "toolkit/views/multi_state_object.h"
#include "toolkit/views/slider_object.h"
#include "toolkit/views/text_line_object.h"
#include "wizards/wizard_pages.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace wizardtest {
namespace result_pages_test {
namespace {

constexpr int32_t kLevels12 = 0x28000, kDelayExit = 0x29300;
// Offsets of the level meter and the flattener view.
constexpr int32_t kSlider = 0x100, kSlot = 0x800, kVolts = 0x200, kLamp = 0x300, kName = 0x400,
                  kClipLamp = 0x500, kWarning = 4, kRange0 = 6;
constexpr int32_t kDeEqToggle = 0x500, kMagnitudeChart = 0x400;
constexpr int32_t kInputAnalysis = 0x1C000;

class ResultPageTest : public WizardFixture {
protected:
    void Connect() { Start({.simulatedUnit = true}); }
    // Routes master inputs 0 and 1 of the six-input kind.
    void RouteTwoInputs() {
        std::fill(std::begin(Master().table6), std::end(Master().table6), InputEq::kNoRoute);
        Master().table6[0] = 0;
        Master().table6[1] = 1;
        Master().inputMode = 0;
        Master().CountUsedInputs();
    }
    double SliderValue(int32_t id) {
        auto* slider = dynamic_cast<const toolkit::SliderCtrl*>(PageKit(id & ~0xFFF)->Find(id & 0xFFF));
        return slider ? slider->GetValue() : -1;
    }
    const app::PanelKit* PageKit(int32_t page) {
        const auto* kit = dynamic_cast<const app::KitPanel*>(App().FindPage(page));
        return kit ? &kit->GetKit() : nullptr;
    }
    // The shown view of a navigation button (every page holds one).
    toolkit::MultiStateObject* ShownButton(int32_t id) {
        std::vector<toolkit::ObjectsWnd*> views;
        App().FindViewsById(id, &views);
        for (toolkit::ObjectsWnd* v : views) {
            auto* view = dynamic_cast<toolkit::MultiStateObject*>(v);
            toolkit::InterfaceUI* frame = view ? view->GetFrame() : nullptr;
            if (frame && frame->IsVisible() && view->IsVisible())
                return view;
        }
        return nullptr;
    }
    plat::Point ScreenMiddle(toolkit::BaseObject* view) {
        const plat::RectF r = view->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
        plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
        return p;
    }
    // Whether the lamp as its frame last drew it has the given colour as its strongest channel.
    enum Channel { kRed = 16, kGreen = 8 };
    bool Lit(int32_t id, Channel strongest) {
        toolkit::BaseObject* lamp = View(id);
        plat::Surface* drawn = lamp ? lamp->GetParentDC() : nullptr;
        if (!drawn)
            return false;
        const plat::RectF r = lamp->GetRect();
        const uint32_t p =
            drawn->PixelAt(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2));
        const int red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
        const int other = strongest == kRed ? std::max(green, blue) : std::max(red, blue);
        return static_cast<int>(p >> strongest & 0xFF) > other + 60;
    }
    // The level page after a measurement that set both routed inputs to the raw value.
    void MeasureLevels(uint8_t raw = 200) {
        Connect();
        Reads().SetDefault(0xB0, {0, raw, 0});
        StartWizard(2);
        RouteTwoInputs();
        EnterPage(kSensCalc);
        RunPolls(4);
        ASSERT_TRUE(NextEnabled(kSensCalc));
        ClickOnPage(app::kWizardNext);
        ASSERT_EQ(OpenId(), kLevels6);
    }
};

TEST_F(ResultPageTest, LevelsShowWhatTheUnitSetAndCorrectionsGoToTheUnit) {
    MeasureLevels();
    const double live = App().GetModel()->sources[0]->sensitivities[0];
    // Raw 200 on the low-level table is 3.12 V.
    EXPECT_EQ(SliderValue(kLevels6 + kSlider), 200.0);
    EXPECT_EQ(Text(kLevels6 + kVolts), u"3.1");
    EXPECT_EQ(Text(kLevels6 + kName), App().LabelText(75));
    EXPECT_TRUE(Visible(kLevels6 + kSlider + 1));
    EXPECT_FALSE(Visible(kLevels6 + kSlider + 2)) << "an input not routed has no slider";
    EXPECT_FALSE(Visible(kLevels6 + kSlot + 2));
    EXPECT_TRUE(Visible(kLevels6 + kSlot + 1));
    EXPECT_EQ(State(kLevels6 + kRange0), 1);

    // Typed volts: the wizard copy and the unit take them, the live setup does not.
    const size_t from = RequestCount();
    Click(kLevels6 + kVolts);
    Type(u"4.4");
    Key(plat::vk::Return);
    EXPECT_EQ(Master().sensitivities[0], 168.0);
    EXPECT_EQ(Text(kLevels6 + kVolts), u"4.4");
    EXPECT_EQ(App().GetModel()->sources[0]->sensitivities[0], live);
    EXPECT_EQ(Count(0xA0, from), 1);
}

// Measured at either end of its range, a level slider's thumb lies whole on that end of its
// slot picture and inside the slider (it stood beyond the slot, cut by the slider's edge).
TEST_F(ResultPageTest, LevelThumbStaysOnItsSlot) {
    for (const uint8_t raw : {255, 0}) {
        SCOPED_TRACE(raw);
        MeasureLevels(raw);
        auto* slider = dynamic_cast<toolkit::SliderObject*>(View(kLevels6 + kSlider));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(SliderValue(kLevels6 + kSlider), raw);
        const plat::RectF slot = View(kLevels6 + kSlot)->GetRect(), view = slider->GetRect();
        const plat::RectF thumb = slider->CursorRect();
        if (raw) {
            EXPECT_NEAR(thumb.y, slot.y, 1.0);
        } else {
            EXPECT_NEAR(thumb.y + thumb.height, slot.y + slot.height, 1.0);
        }
        EXPECT_GE(thumb.y, view.y);
        EXPECT_LE(thumb.y + thumb.height, view.y + view.height);
        Stop();
    }
}

// The delay result dims the captions of the choices it does not offer with their boxes, and
// shows those it offers in the caption's own colour.
TEST_F(ResultPageTest, DelayResultDimsTheCaptionsOfChoicesItDoesNotOffer) {
    namespace dr = ids::WizardDelayCompResult;
    const auto colour = [&](int32_t offset) {
        auto* caption = dynamic_cast<toolkit::TextLineObject*>(View(kDelayResult + offset));
        return caption ? caption->CurrentTextColor() & 0xFFFFFF : 0u;
    };
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        Connect();
        StartWizard(2);
        // A delay to compensate and a reversed input make both choices.
        Master().delayA[0] = offered ? 96 : 0;
        Master().delayB[0] = offered ? 1 : 0;
        EnterPage(kDelayResult);
        for (const int32_t offset : {dr::EnableLabel, dr::AutoPolarityLabel, dr::ManualPolarityLabel})
            EXPECT_EQ(colour(offset), offered ? 0xE8E8E8u : 0x5E5E5Eu) << offset;
        EXPECT_EQ(View(kDelayResult + dr::Enable)->IsEnabled(), offered ? 1 : 0);
        Stop();
    }
}

// The measured inputs on the car: icon, polarity mark and number per input. Manual correction
// lets the user mark only the speakers measured inverted; leaving forward corrects the inputs
// whose mark differs from the measurement.
TEST_F(ResultPageTest, DelayResultShowsTheSpeakersAndManualCorrectsTheMarkedOnes) {
    namespace dr = ids::WizardDelayCompResult;
    Connect();
    StartWizard(2);
    // Front Left, Front Right, Rear Left, Rear Right; the two right ones measured inverted.
    Master().inputMode = 0;
    const int table[6] = {0, 1, 2, 3, 255, 255};
    std::copy(table, table + 6, Master().table6);
    std::fill(std::begin(Master().delayB), std::end(Master().delayB), 0);
    Master().delayA[0] = 96;
    Master().delayB[1] = 1;
    Master().delayB[3] = 1;
    Master().delayModeB = 0;
    EnterPage(kDelayResult);
    const int speakers[4] = {14, 46, 80, 112};
    const auto mark = [&](int i) { return kDelayResult + 0x200 + speakers[i]; };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(speakers[i]);
        EXPECT_TRUE(Visible(kDelayResult + 0x100 + speakers[i]));
        EXPECT_TRUE(Visible(mark(i)));
        EXPECT_EQ(State(mark(i)), i == 1 || i == 3 ? 1 : 0);
        EXPECT_EQ(Text(kDelayResult + 0x500 + speakers[i]),
                  std::u16string(1, static_cast<char16_t>(u'1' + i)));
    }
    EXPECT_FALSE(Visible(kDelayResult + 0x100 + 144)) << "an input not measured has no speaker";
    EXPECT_FALSE(Visible(kDelayResult + 0x200 + 144));
    EXPECT_TRUE(Visible(kDelayResult + dr::PolarityArea));

    // Automatic correction: the marks show the measurement and take no clicks.
    ASSERT_EQ(State(kDelayResult + dr::AutoPolarity), 1);
    ClickOnPage(mark(1));
    EXPECT_EQ(State(mark(1)), 1);
    // Manual: a speaker measured right is not markable; one measured inverted is.
    ClickOnPage(kDelayResult + dr::ManualPolarity);
    ASSERT_EQ(State(kDelayResult + dr::ManualPolarity), 1);
    ClickOnPage(mark(0));
    EXPECT_EQ(State(mark(0)), 0);
    ClickOnPage(mark(1));
    EXPECT_EQ(State(mark(1)), 0);

    const size_t before = RequestCount();
    ClickOnPage(app::kWizardNext);
    EXPECT_NE(OpenId(), kDelayResult);
    // Front Right's mark was changed: corrected; Rear Right's was left: not; the others were right.
    EXPECT_EQ(Master().delayB[0], 0);
    EXPECT_EQ(Master().delayB[1], 1);
    EXPECT_EQ(Master().delayB[2], 0);
    EXPECT_EQ(Master().delayB[3], 0);
    EXPECT_EQ(Master().delayModeB, 1);
    EXPECT_EQ(Master().delayFlagB, 1);
    const auto requests = RequestsSince(before);
    const auto write = std::find_if(requests.begin(), requests.end(),
                                    [](const paneltest::Bytes& q) { return !q.empty() && q[0] == 0xCB; });
    ASSERT_NE(write, requests.end());
    ASSERT_GT(write->size(), 50u);
    EXPECT_EQ((*write)[50] & 0x0F, 0x02) << "the unit gets input 2's correction alone";
}

// Every text of the page is whole where it stands (wrapped within its place, no ellipsis) and
// leaves the speakers on the car uncovered, the polarity choices' captions too.
TEST_F(ResultPageTest, DelayResultTextsAreWholeAndClearOfTheSpeakers) {
    namespace dr = ids::WizardDelayCompResult;
    Connect();
    StartWizard(2);
    Master().inputMode = 0;
    const int table[6] = {0, 1, 2, 3, 255, 255};
    std::copy(table, table + 6, Master().table6);
    Master().delayA[0] = 96;
    Master().delayB[1] = 1;
    EnterPage(kDelayResult);
    ASSERT_TRUE(Visible(kDelayResult + dr::ManualPolarityLabel));

    std::vector<plat::RectF> speakers;
    for (int code : {14, 46, 80, 112})
        for (int32_t part : {0x100, 0x200, 0x500})
            if (Visible(kDelayResult + part + code))
                speakers.push_back(View(kDelayResult + part + code)->GetRect());
    ASSERT_GE(speakers.size(), 8u);
    int looked = 0;
    for (int32_t offset : {dr::DelayResult, dr::EnableLabel, dr::PolarityCaption, dr::AutoPolarityLabel,
                           dr::ManualPolarityLabel}) {
        auto* line = dynamic_cast<toolkit::TextLineObject*>(View(kDelayResult + offset));
        ASSERT_NE(line, nullptr) << offset;
        const std::string text = Utf16ToUtf8(line->GetRecord().text);
        const plat::RectF r = line->GetRect();
        SCOPED_TRACE(testing::Message() << "\"" << text << "\" in " << r.width << " x " << r.height);
        ASSERT_FALSE(text.empty());
        ++looked;
        plat::StringFormat wrapping;
        wrapping.noWrap = false;
        const plat::SizeF size = plat::MeasureText(text, line->CurrentFont(), 96, r.width, wrapping);
        EXPECT_LE(size.width, r.width);
        EXPECT_LE(size.height, r.height + 1) << "a wrapped line is cut off";
        for (const plat::RectF& speaker : speakers)
            EXPECT_FALSE(r.x < speaker.Right() && speaker.x < r.Right() && r.y < speaker.Bottom() &&
                         speaker.y < r.Bottom())
                << "over a speaker at " << speaker.x << "," << speaker.y;
    }
    EXPECT_EQ(looked, 5);
}

// A fresh measurement that needs compensating is offered switched on; the user may still
// switch it off before the decision goes to the unit.
TEST_F(ResultPageTest, DelayResultSwitchesOnTheCompensationItCalculated) {
    namespace dr = ids::WizardDelayCompResult;
    const auto written = [&](size_t from) {
        for (const paneltest::Bytes& q : RequestsSince(from))
            if (q.size() > 1 && q[0] == 0xCB)
                return q[1] & 1;
        return -1;
    };
    for (const bool untick : {false, true}) {
        SCOPED_TRACE(untick);
        Connect();
        StartWizard(2);
        Master().delayA[0] = 96;
        Master().delayFlagA = 0;
        EnterPage(kDelayResult);
        EXPECT_EQ(State(kDelayResult + dr::Enable), 1);
        EXPECT_EQ(Master().delayFlagA, 1);
        if (untick)
            ClickOnPage(kDelayResult + dr::Enable);
        const size_t before = RequestCount();
        ClickOnPage(app::kWizardNext);
        EXPECT_EQ(written(before), untick ? 0 : 1);
        Stop();
    }
}

TEST_F(ResultPageTest, LevelLampsFollowTheStatusPoll) {
    MeasureLevels();
    EXPECT_FALSE(Visible(kLevels6 + kWarning));
    // Input 0 carries a signal, input 1 clips; the page's inputs start at the status's third.
    std::vector<uint8_t> status(20, 0);
    status[5] = 1 << 2;
    status[12] = 1 << 3;
    Reads().SetDefault(0xD4, status);
    RunPolls(2);
    EXPECT_EQ(State(kLevels6 + kLamp), 1);
    EXPECT_EQ(State(kLevels6 + kLamp + 1), 0);
    EXPECT_EQ(State(kLevels6 + kClipLamp), 0);
    EXPECT_EQ(State(kLevels6 + kClipLamp + 1), 1);
    // A lit clip lamp shows a fault: red, where a lit signal lamp is green.
    EXPECT_TRUE(Lit(kLevels6 + kLamp, kGreen));
    EXPECT_TRUE(Lit(kLevels6 + kClipLamp + 1, kRed));
    EXPECT_TRUE(Visible(kLevels6 + kWarning));
    Reads().SetDefault(0xD4, {});
    RunPolls(2);
    EXPECT_EQ(State(kLevels6 + kLamp), 0);
    EXPECT_FALSE(Visible(kLevels6 + kWarning));
    // Back repeats the measurement from its instruction.
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(OpenId(), kSensInfo);
}

TEST_F(ResultPageTest, TwelveInputSourceGetsTheTwelveInputPage) {
    Connect();
    StartWizard(2);
    Master().inputMode = 1;
    std::fill(std::begin(Master().table12), std::end(Master().table12), InputEq::kNoRoute);
    Master().table12[10] = 3;
    Master().sensitivities[10] = 47;
    App().SelectSensitivityResultPage();
    const auto* pages = App().CurrentWizardPages();
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(std::find(pages->begin(), pages->end(), App().FindPage(kLevels12)), pages->end());
    EXPECT_EQ(std::find(pages->begin(), pages->end(), App().FindPage(kLevels6)), pages->end());
    EnterPage(kLevels12);
    // High-level inputs: raw 47 is 16.0 V.
    EXPECT_EQ(SliderValue(kLevels12 + kSlider + 10), 47.0);
    EXPECT_EQ(Text(kLevels12 + kVolts + 10), u"16.0");
    EXPECT_EQ(Text(kLevels12 + kName + 10), App().LabelText(78));
    EXPECT_FALSE(Visible(kLevels12 + kSlider));
}

class DeEqResultTest : public ResultPageTest {
protected:
    // The de-equalisation done on the unit, Next past the phase compensation.
    void MeasureSource() {
        StartWizard(2);
        RouteTwoInputs();
        EnterPage(kDeEqCalc);
        RunPolls(4);
        ASSERT_TRUE(NextEnabled(kDeEqCalc));
        if (Visible(kDeEqCalc + 5) && State(kDeEqCalc + 5) == 1)
            ClickOnPage(kDeEqCalc + 5);
        ClickOnPage(app::kWizardNext);
        ASSERT_EQ(OpenId(), kDeEqResult);
    }
};

TEST_F(DeEqResultTest, ShowsTheMeasuredGroupsAndOpensTheirAnalysis) {
    Connect();
    MeasureSource();
    // Curves read for the routed inputs: their De-EQ is on; an input not routed stays off.
    EXPECT_EQ(Master().inputs[0].flagA, 1);
    EXPECT_EQ(State(kDeEqResult + kDeEqToggle), 1);
    EXPECT_EQ(State(kDeEqResult + kDeEqToggle + 1), 1);
    EXPECT_TRUE(Visible(kDeEqResult + kMagnitudeChart));

    // A click on a group's curves opens its analysis; leaving the page closes it.
    EXPECT_FALSE(Visible(kInputAnalysis));
    Click(kDeEqResult + kMagnitudeChart + 1);
    RunFor(500);
    EXPECT_TRUE(Visible(kInputAnalysis));
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(OpenId(), kDeEqInfo);
    EXPECT_FALSE(Visible(kInputAnalysis));
}

// A single click on the empty area of a group's phase points opens the analysis a moment later
// (a second click would have made it a double click); it shows the wizard's measurement, as a
// click on the curves does, not the setup the wizard started from.
TEST_F(DeEqResultTest, DelayedClickAnalysesTheWizardsMeasurement) {
    namespace ui = ids::WizardFlattenerResult;
    namespace analysis = ids::InputAnalysisSingle;
    Connect();
    MeasureSource();
    // The same routing in the setup and the wizard, with other delays.
    InputEq& live = *App().GetModel()->sources[0];
    std::copy(std::begin(Master().table6), std::end(Master().table6), live.table6);
    live.inputMode = Master().inputMode;
    live.CountUsedInputs();
    std::fill(std::begin(live.delayAlignment), std::end(live.delayAlignment), 0);
    Master().delayAlignment[1] = 480;

    Click(kDeEqResult + ui::MagnitudeChart0 + 1);
    RunFor(500);
    ASSERT_TRUE(Visible(kInputAnalysis));
    const std::u16string measured = Text(kInputAnalysis + analysis::SingleDelay);
    ASSERT_NE(measured, u"0.00");

    ClickOnPage(kDeEqResult + ui::ViewToggle);
    ASSERT_FALSE(Visible(kInputAnalysis));
    toolkit::BaseObject* points = View(kDeEqResult + ui::Points0 + 1);
    ASSERT_NE(points, nullptr);
    const plat::RectF r = points->GetRect();
    // The top left corner: low frequencies at no phase shift, where no point sits.
    Click(kDeEqResult + ui::Points0 + 1, -static_cast<int32_t>(r.width / 2) + 3,
          -static_cast<int32_t>(r.height / 2) + 3);
    EXPECT_FALSE(Visible(kInputAnalysis)) << "the click waits for a possible second one";
    RunFor(300);
    ASSERT_TRUE(Visible(kInputAnalysis));
    EXPECT_EQ(Text(kInputAnalysis + analysis::SingleDelay), measured);
}

// The dashboard draws the curves the unit measured, and after Finish the flattener draws them
// again from the setup: the unit's answer here falls by 3 dB towards the treble. (A unit that
// answers zeros as its result gives nothing to draw: both stay empty.)
TEST_F(DeEqResultTest, MeasuredCurvesShowOnTheDashboardAndAfterFinish) {
    Connect();
    Reads().SetDefault(0xDB, {0x03, 0, 0, 0, 0, 60, 0, 0, 0});
    for (uint8_t input = 0; input < 2; ++input)
        for (uint8_t block = 0; block < 65; ++block) {
            paneltest::Bytes body(34, 0);
            for (int k = 0; k < 8; ++k) {
                const double db = -3.0 * std::min(8 * block + k, 512) / 512;
                testbytes::PutF32(body, 2 + 4 * size_t(k), static_cast<float>(std::pow(10.0, db / 20)));
            }
            for (uint8_t selector : {0x00, 0x80})
                Reads().Set({0x9A, input, static_cast<uint8_t>(block | selector)}, body);
        }
    // The pixels of a group's magnitude chart lit by a curve (the chart itself is dark).
    const auto curvePixels = [&](int32_t chart) {
        toolkit::BaseObject* view = View(chart);
        plat::Surface* drawn = view && view->IsVisible() ? view->GetParentDC() : nullptr;
        if (!drawn)
            return 0;
        const plat::RectF r = view->GetRect();
        int lit = 0;
        for (int y = static_cast<int>(r.y) + 1; y < static_cast<int>(r.Bottom()) - 1; ++y)
            for (int x = static_cast<int>(r.x) + 1; x < static_cast<int>(r.Right()) - 1; ++x) {
                const uint32_t p = drawn->PixelAt(x, y);
                lit += std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) > 100 ? 1 : 0;
            }
        return lit;
    };
    StartWizard(2);
    RouteTwoInputs();
    for (int step = 0; step < 30 && OpenId() != kDeEqResult; ++step) {
        const int32_t id = OpenId();
        ASSERT_NE(id, 0) << "the wizard closed on the way";
        for (int polls = 0; polls < 20 && !NextEnabled(id); ++polls)
            RunPolls(1);
        ClickOnPage(app::kWizardNext);
    }
    ASSERT_EQ(OpenId(), kDeEqResult);
    for (int g = 0; g < 2; ++g)
        EXPECT_GT(curvePixels(kDeEqResult + kMagnitudeChart + g), 200) << "dashboard group " << g;

    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), kClosing);
    ClickOnPage(app::kWizardFinish);
    ASSERT_EQ(OpenId(), 0);
    App().ShowFlattener(0);
    RunFor(200);
    constexpr int32_t kFlattener = 0x10000;
    ASSERT_TRUE(Visible(kFlattener));
    for (int g = 0; g < 2; ++g)
        EXPECT_GT(curvePixels(kFlattener + kMagnitudeChart + g), 200) << "flattener group " << g;
    EXPECT_FALSE(Visible(kFlattener + kMagnitudeChart + 2)) << "an input not routed has no chart";
}

TEST_F(DeEqResultTest, OfflineShowsFlatCurvesSwitchedOnButUnavailable) {
    Start();
    MeasureSource();
    for (int g = 0; g < InputEq::kInputs; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(Master().inputs[g].flagA, 1);
        EXPECT_EQ(Master().inputs[g].correctionFlat, 1);
        // No curve to switch: the toggle shows it cannot be used.
        EXPECT_EQ(State(kDeEqResult + kDeEqToggle + g), 2);
    }
}

TEST_F(ResultPageTest, DelayExitPageEndsTheWizardAndRestoresTheUnit) {
    Connect();
    Reads().SetDefault(0xDB, {0x03, 100, 0, 0, 0});
    const app::PageEntry entry{"WizardDelayCompExitUI", kDelayExit, 4, -1, -1, 0};
    std::unique_ptr<toolkit::InterfaceCtrl> exit(app::MakeDelayCompExitPage(&App(), entry));
    App().AddPanel(exit.get());
    StartWizard(2);
    // Outside every sequence its Next does nothing; in one, it ends the wizard.
    auto* pages = App().CurrentWizardPages();
    ASSERT_NE(pages, nullptr);
    auto afterCalc = std::find(pages->begin(), pages->end(), App().FindPage(kDelayCalc));
    ASSERT_NE(afterCalc, pages->end());
    pages->insert(afterCalc + 1, exit.get());
    EnterPage(kDelayCalc);
    RunPolls(4);
    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), kDelayExit);
    EXPECT_TRUE(StartsWith(Text(kDelayExit + 1), u"Please press 'Next' to close wizard"));
    const size_t from = RequestCount();
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), 0);
    EXPECT_TRUE(plat::IsWindowVisible(App().GetHwnd()));
    // The delays the wizard measured are replaced on the unit by the live ones.
    EXPECT_GE(Count(0xC1, from), 1);
    EXPECT_EQ(Count(0xCB, from), 1);
    pages->erase(std::find(pages->begin(), pages->end(), exit.get()));
    Stop();
    exit.reset();
}

TEST_F(ResultPageTest, NavigationButtonsShowHoverAndPressedPictures) {
    Start();
    StartWizard(1);
    toolkit::MultiStateObject* next = ShownButton(app::kWizardNext);
    ASSERT_NE(next, nullptr);
    const plat::Point p = ScreenMiddle(next);
    EXPECT_EQ(next->ShownCell(), 0);
    plat::headless::MoveMouse(p.x, p.y);
    plat::headless::Pump();
    EXPECT_EQ(next->ShownCell(), 3);
    plat::headless::PressButton(1, p.x, p.y);
    plat::headless::Pump();
    EXPECT_EQ(next->ShownCell(), 1);
    const int32_t page = OpenId();
    plat::headless::ReleaseButton(1, p.x, p.y);
    plat::headless::Pump();
    EXPECT_NE(OpenId(), page);
}

} // namespace
} // namespace result_pages_test
} // namespace wizardtest
