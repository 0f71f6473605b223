// The delay compensation panel through the panel fixture against the simulated unit: what
// opening it does to small delays, the switch, and the measured inputs' speakers.
#include <gtest/gtest.h>

#include <algorithm>

#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"
#include "toolkit/views/text_line_object.h"

namespace delay_compensation_test {

namespace {

namespace ui = ids::DelayCompensation;
constexpr int32_t kBase = ui::kFrame;

class DelayCompensationTest : public paneltest::ConfigPanelFixture {
protected:
    InputEq& Master() { return *App().GetModel()->sources[0]; }
    // Six low-level inputs; the first four carry Front Left, Front Right, Rear Left and Rear
    // Right (full range), the others are absent.
    void FourInputs() {
        Master().inputMode = 0;
        const int table[6] = {0, 1, 2, 3, 255, 255};
        std::copy(table, table + 6, Master().table6);
    }
    void Open() {
        App().ShowDelayCompensation();
        plat::headless::Pump();
    }
};

TEST_F(DelayCompensationTest, EveryControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kDelayCompensation));
}

// Delays of at most 48 samples need no compensation: opening the panel clears them and the
// flag, and the unit and the setup learn it.
TEST_F(DelayCompensationTest, OpeningWithSmallDelaysClearsThemInTheUnitToo) {
    Start({.simulatedUnit = true});
    FourInputs();
    Master().delayA[0] = 48;
    Master().delayA[3] = 12;
    Master().delayFlagA = 1;
    App().SetModified(0);
    const size_t sent = RequestCount();
    Open();
    ASSERT_TRUE(Visible(kBase));
    EXPECT_EQ(Master().delayFlagA, 0);
    EXPECT_TRUE(std::all_of(Master().delayA, Master().delayA + 12, [](int d) { return d == 0; }));
    EXPECT_TRUE(SentOpcode(sent, 0xCB));
    EXPECT_TRUE(App().IsModified());
    EXPECT_NE(Text(kBase + ui::DelayResult).find(u"not necessary"), std::u16string::npos);
    EXPECT_FALSE(View(kBase + ui::Compensation)->IsEnabled());

    // Nothing left to clear: opening again sends nothing.
    Click(kBase + ui::Close);
    App().SetModified(0);
    const size_t again = RequestCount();
    Open();
    EXPECT_FALSE(SentOpcode(again, 0xCB));
    EXPECT_FALSE(App().IsModified());
}

TEST_F(DelayCompensationTest, LargeDelaysLetTheSwitchTellTheUnit) {
    Start({.simulatedUnit = true});
    FourInputs();
    Master().delayA[2] = 49;
    Open();
    EXPECT_NE(Text(kBase + ui::DelayResult).find(u"is necessary"), std::u16string::npos);
    EXPECT_EQ(Master().delayA[2], 49);
    ASSERT_TRUE(View(kBase + ui::Compensation)->IsEnabled());
    EXPECT_EQ(State(kBase + ui::Compensation), 0);
    size_t sent = RequestCount();
    Click(kBase + ui::Compensation);
    EXPECT_EQ(Master().delayFlagA, 1);
    EXPECT_EQ(State(kBase + ui::Compensation), 1);
    EXPECT_GT(RequestCount(), sent);
    sent = RequestCount();
    Click(kBase + ui::Compensation);
    EXPECT_EQ(Master().delayFlagA, 0);
    EXPECT_GT(RequestCount(), sent);
}

// What the panel does not offer looks so: the switch without delays to compensate and the
// polarity choice without an inverted input are dimmed with their captions, and a click on
// them changes nothing.
TEST_F(DelayCompensationTest, ChoicesNotOfferedAreDimmedAndInert) {
    const auto colour = [&](int32_t offset) {
        auto* caption = dynamic_cast<toolkit::TextLineObject*>(View(kBase + offset));
        return caption ? caption->CurrentTextColor() & 0xFFFFFF : 0u;
    };
    constexpr uint32_t kDimmed = 0x5E5E5E;
    Start({.simulatedUnit = true});
    FourInputs();
    Open();
    EXPECT_FALSE(View(kBase + ui::Compensation)->IsEnabled());
    for (const int32_t caption : {ui::EnableCaption, ui::AutoPolarityText, ui::ManualPolarityText})
        EXPECT_EQ(colour(caption), kDimmed) << caption;
    // State 2: the switch's dimmed picture.
    EXPECT_EQ(State(kBase + ui::Compensation), 2);
    const size_t sent = RequestCount();
    Click(kBase + ui::Compensation);
    EXPECT_EQ(Master().delayFlagA, 0);
    EXPECT_EQ(State(kBase + ui::Compensation), 2);
    EXPECT_FALSE(SentOpcode(sent, 0xCB)) << "no write for a switch not offered";

    // Offered: the same captions in their own colours.
    Click(kBase + ui::Close);
    Master().delayA[0] = 96;
    Master().delayB[0] = 1;
    Open();
    EXPECT_TRUE(View(kBase + ui::Compensation)->IsEnabled());
    for (const int32_t caption : {ui::EnableCaption, ui::AutoPolarityText, ui::ManualPolarityText})
        EXPECT_NE(colour(caption), kDimmed) << caption;
}

TEST_F(DelayCompensationTest, EachMeasuredInputShowsItsSpeakerAndPolarity) {
    Start({.simulatedUnit = true});
    FourInputs();
    Master().delayB[1] = 1; // Front Right arrived inverted
    Open();
    const int speakers[4] = {14, 46, 80, 112};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(speakers[i]);
        EXPECT_TRUE(Visible(kBase + 0x100 + speakers[i]));
        EXPECT_TRUE(Visible(kBase + 0x200 + speakers[i]));
        EXPECT_EQ(Text(kBase + 0x500 + speakers[i]), std::u16string(1, static_cast<char16_t>(u'1' + i)));
        EXPECT_EQ(State(kBase + 0x200 + speakers[i]), i == 1 ? 1 : 0);
    }
    // The centre is not measured: neither icon nor speaker.
    EXPECT_FALSE(Visible(kBase + 0x100 + 144));
    EXPECT_FALSE(Visible(kBase + 0x200 + 144));
    // A flag is set, so the choice is shown; the live panel takes no clicks on it.
    EXPECT_TRUE(View(kBase + ui::AutoPolarity)->IsEnabled());
    EXPECT_EQ(State(kBase + ui::AutoPolarity), 1);
    Click(kBase + ui::ManualPolarity);
    Click(kBase + 0x200 + 14);
    EXPECT_EQ(State(kBase + ui::AutoPolarity), 1);
    EXPECT_EQ(State(kBase + 0x200 + 14), 0);
}

TEST_F(DelayCompensationTest, WithoutPolarityFlagsTheChoiceIsDisabled) {
    Start({.simulatedUnit = true});
    FourInputs();
    Open();
    EXPECT_FALSE(View(kBase + ui::AutoPolarity)->IsEnabled());
    EXPECT_FALSE(View(kBase + ui::ManualPolarity)->IsEnabled());
}

} // namespace

} // namespace delay_compensation_test
