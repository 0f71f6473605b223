// The output pages of the I/O wizard through the panel fixture: speakers switched on and off,
// drivers joined through crossovers, channels numbered, and the wizard outputs they leave.

#include "platform/controls/popup_menu.h"
#include "tests/wizards/wizard_fixture.h"

namespace wizardtest {
namespace speaker_pages_test {
namespace {

constexpr int32_t kSpeakers = 0x21000, kXo = 0x22000, kIndex = 0x23000;

struct Out {
    int group, role, channel;
    bool operator==(const Out&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Out& o) {
    return os << "{" << o.group << ", " << o.role << ", " << o.channel << "}";
}

class SpeakerPagesTest : public WizardFixture {
protected:
    // The I/O wizard started on a fresh copy, its outputs as given (group, role).
    void StartWith(std::initializer_list<std::pair<int, int>> outputs, bool simulated = true) {
        Start({.simulatedUnit = simulated});
        StartWizard(0);
        SetOutputs(outputs);
    }
    void SetOutputs(std::initializer_list<std::pair<int, int>> outputs) {
        auto& m = *App().GetModel();
        for (auto& o : m.configOutputs)
            o->ResetAssignment();
        int n = 0;
        const int roles[4] = {31, 31, 31, 31};
        for (const auto& [group, role] : outputs)
            m.configOutputs[n]->AssignSpeaker(0, n + 1, group, role, roles, 1, 0), ++n;
    }
    std::vector<Out> Outputs() {
        std::vector<Out> out;
        for (const auto& o : App().GetModel()->configOutputs)
            if (o->used)
                out.push_back({o->group, o->role, o->channelNumber});
        return out;
    }
    // The outputs' drivers, where the page after the one left has numbered them its own way.
    std::vector<std::pair<int, int>> Drivers() {
        std::vector<std::pair<int, int>> out;
        for (const Out& o : Outputs())
            out.emplace_back(o.group, o.role);
        return out;
    }
    ::testing::AssertionResult PageBindsOnlyItsElements(app::PageSlot slot) {
        const auto* page = dynamic_cast<const app::KitPanel*>(App().Page(slot));
        if (!page)
            return ::testing::AssertionFailure() << "no page on the kit in slot " << slot;
        return BoundControlsHaveElements(page->GetKit());
    }
    void ClickIcon(int32_t page, int code) { ClickOnPage(page + 0x100 + code); }
    int IconState(int32_t page, int code) { return State(page + 0x100 + code); }
    bool IconShown(int32_t page, int code) { return Visible(page + 0x100 + code); }
    // Press and release on a view of the open page whose element takes presses.
    void Press(int32_t id) { ClickOnPage(id); }
};

TEST_F(SpeakerPagesTest, SpeakersSwitchInPairsAndBecomeOutputs) {
    StartWith({});
    EnterPage(kSpeakers);
    EXPECT_TRUE(PageBindsOnlyItsElements(app::kSelectSpeakerPage));
    // No outputs yet: the midwoofer layout, every driver offered off, nothing to go on with.
    EXPECT_TRUE(IconShown(kSpeakers, 7));
    EXPECT_FALSE(IconShown(kSpeakers, 0));
    EXPECT_EQ(IconState(kSpeakers, 1), 0);
    EXPECT_FALSE(NextEnabled(kSpeakers));

    // A tweeter brings its mirror and its label; a second click takes both away.
    ClickIcon(kSpeakers, 1);
    EXPECT_EQ(IconState(kSpeakers, 1), 1);
    EXPECT_EQ(IconState(kSpeakers, 33), 1);
    EXPECT_TRUE(NextEnabled(kSpeakers));
    EXPECT_TRUE(Visible(kSpeakers + 0x406)) << "front left tweeter: fourth driver from the woofer";
    EXPECT_EQ(Text(kSpeakers + 0x406), u"Tweeter");
    EXPECT_TRUE(Visible(kSpeakers + 0x427));
    ClickIcon(kSpeakers, 33);
    EXPECT_EQ(IconState(kSpeakers, 1), 0);
    EXPECT_FALSE(Visible(kSpeakers + 0x406));
    EXPECT_FALSE(NextEnabled(kSpeakers));

    // Subwoofers: the mono one excludes the pair, either of the pair brings the other.
    ClickIcon(kSpeakers, 184);
    EXPECT_TRUE(Visible(kSpeakers + 0x4A0));
    ClickIcon(kSpeakers, 183);
    EXPECT_EQ(IconState(kSpeakers, 184), 0);
    EXPECT_EQ(IconState(kSpeakers, 185), 1);
    EXPECT_TRUE(Visible(kSpeakers + 0x4A0));
    ClickIcon(kSpeakers, 184);
    EXPECT_EQ(IconState(kSpeakers, 183), 0);
    EXPECT_EQ(IconState(kSpeakers, 185), 0);

    ClickIcon(kSpeakers, 1);
    ClickIcon(kSpeakers, 20);
    ClickIcon(kSpeakers, 84);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kXo);
    const std::vector<Out> expected = {{0, 1, 1},   {0, 20, 2},  {64, 20, 3}, {32, 1, 4},
                                       {32, 20, 5}, {96, 20, 6}, {160, 24, 7}};
    // The crossover page opened with one output per driver; leaving it keeps them.
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(OpenId(), kSpeakers);
    EXPECT_EQ(Outputs(), expected);
    // Reopened, the page shows the outputs' drivers on.
    EXPECT_EQ(IconState(kSpeakers, 52), 1);
    EXPECT_EQ(IconState(kSpeakers, 3), 0);
}

TEST_F(SpeakerPagesTest, CombinedOutputsOpenAsTheirDrivers) {
    StartWith({{0, 21}, {32, 21}});
    EnterPage(kSpeakers);
    for (int code : {0, 1, 3, 20, 32, 33, 35, 52})
        EXPECT_EQ(IconState(kSpeakers, code), 1) << code;
    EXPECT_FALSE(IconShown(kSpeakers, 7)) << "a super tweeter chooses the other layout";
}

// Every driver switched on counts towards Next, shown or not; only the shown ones become
// outputs. The count moves with real changes only: a partner already off takes nothing away.
TEST_F(SpeakerPagesTest, HiddenDriverCountsForNextButMakesNoOutput) {
    // A super tweeter output fixes the layout with the super tweeter for the rest of the run.
    StartWith({{0, 0}, {32, 0}});
    EnterPage(kSpeakers);
    EXPECT_TRUE(NextEnabled(kSpeakers));
    EnterPage(kXo);
    // Outputs with only a midwoofer, which this layout does not offer.
    SetOutputs({{0, 7}, {32, 7}});
    EnterPage(kSpeakers);
    EXPECT_FALSE(IconShown(kSpeakers, 7));
    EXPECT_EQ(IconState(kSpeakers, 7), 1);
    EXPECT_TRUE(NextEnabled(kSpeakers)) << "two drivers are on, though not shown";
    ClickIcon(kSpeakers, 3);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Drivers(), (std::vector<std::pair<int, int>>{{0, 3}, {32, 3}}));

    SetOutputs({});
    EnterPage(kSpeakers);
    ASSERT_FALSE(NextEnabled(kSpeakers));
    ClickIcon(kSpeakers, 183); // the pair on; the mono one was off already
    ClickIcon(kSpeakers, 184); // the mono one on, the pair off: one on
    EXPECT_TRUE(NextEnabled(kSpeakers));
    ClickIcon(kSpeakers, 184);
    EXPECT_FALSE(NextEnabled(kSpeakers)) << "nothing is on";
}

TEST_F(SpeakerPagesTest, LayoutMenuSwapsTheRowsDriver) {
    StartWith({{0, 1}, {0, 7}, {0, 20}, {32, 1}, {32, 7}, {32, 20}});
    EnterPage(kSpeakers);
    // Woofer, midwoofer, midrange, tweeter from the woofer up: the midwoofer is row 0x02.
    ASSERT_TRUE(Visible(kSpeakers + 0x302));
    EXPECT_FALSE(Visible(kSpeakers + 0x304)) << "the midrange is off";
    plat::ScriptedPopupMenus menus;
    menus.Choose(0x8C00);
    Press(kSpeakers + 0x302);
    plat::headless::Pump();
    const auto records = menus.Records();
    ASSERT_EQ(records.size(), 1u);
    const plat::Menu& menu = records[0].menu;
    ASSERT_NE(menu.Find(0x8C00), nullptr);
    EXPECT_EQ(menu.Find(0x8C00)->text, u"Midrange");
    EXPECT_EQ(menu.Find(0x8C01)->text, u"Midwoofer");
    EXPECT_TRUE(menu.Find(0x8C01)->checked);
    // Layout 21: the midrange takes the midwoofer's place on both sides, the rest as it was.
    EXPECT_TRUE(IconShown(kSpeakers, 0));
    EXPECT_FALSE(IconShown(kSpeakers, 7));
    for (int code : {1, 3, 20, 33, 35, 52})
        EXPECT_EQ(IconState(kSpeakers, code), 1) << code;
    EXPECT_EQ(IconState(kSpeakers, 0), 0);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Drivers(),
              (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {0, 20}, {32, 1}, {32, 3}, {32, 20}}));
}

TEST_F(SpeakerPagesTest, JoinsMirrorAndBuildCombinedOutputs) {
    StartWith({{0, 1}, {0, 3}, {0, 20}, {32, 1}, {32, 3}, {32, 20}, {128, 1}, {128, 20}});
    EnterPage(kXo);
    EXPECT_TRUE(PageBindsOnlyItsElements(app::kSelectXoSpeakerPage));
    // Three front drivers: the two pairs and the triple, on both sides; the centre's join.
    for (int code : {0x00, 0x02, 0x03, 0x20, 0x22, 0x23, 0x80})
        EXPECT_TRUE(Visible(kXo + 0x200 + code)) << std::hex << code;
    for (int code : {0x01, 0x04, 0x21, 0x24})
        EXPECT_FALSE(Visible(kXo + 0x200 + code)) << std::hex << code;
    ClickOnPage(kXo + 0x200);
    EXPECT_EQ(State(kXo + 0x220), 1) << "mirrored";
    ClickOnPage(kXo + 0x280);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Outputs(), (std::vector<Out>{{0, 5, 1}, {0, 20, 2}, {32, 5, 3}, {32, 20, 4}, {128, 16, 5}}));

    // Back: the joins are kept; the triple replaces the pair.
    EnterPage(kXo);
    EXPECT_EQ(State(kXo + 0x200), 1);
    ClickOnPage(kXo + 0x203);
    EXPECT_EQ(State(kXo + 0x200), 0);
    EXPECT_EQ(State(kXo + 0x223), 1);
    ClickOnPage(kXo + 0x222);
    EXPECT_EQ(State(kXo + 0x203), 0) << "a pair switches the triple off";
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Outputs(), (std::vector<Out>{{0, 1, 1}, {0, 12, 2}, {32, 1, 3}, {32, 12, 4}, {128, 16, 5}}));
}

TEST_F(SpeakerPagesTest, FourDriversJoinOnlyAsAKnownCombination) {
    // Super tweeter, tweeter, midrange and midwoofer: no single role holds them.
    StartWith({{0, 0}, {0, 1}, {0, 3}, {0, 7}, {32, 0}, {32, 1}, {32, 3}, {32, 7}});
    App().SetAskAnswer(app::kAskTarvis, 1);
    EnterPage(kXo);
    ASSERT_TRUE(Visible(kXo + 0x204));
    ClickOnPage(kXo + 0x204);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Outputs().size(), 8u) << "the drivers stay as they were";
    EXPECT_EQ(Outputs()[3], (Out{0, 7, 4}));

    SetOutputs({{0, 1}, {0, 3}, {0, 7}, {0, 20}, {32, 1}, {32, 3}, {32, 7}, {32, 20}});
    EnterPage(kXo);
    EXPECT_EQ(State(kXo + 0x204), 1) << "the page keeps its joins";
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Outputs(), (std::vector<Out>{{0, 22, 1}, {32, 22, 2}}));
}

TEST_F(SpeakerPagesTest, OutputLimitHoldsNextUntilDriversJoin) {
    StartWith({{0, 1}, {0, 3}, {0, 20}, {32, 1}, {32, 3}, {32, 20}, {64, 1}, {64, 20}, {96, 1}, {96, 20}});
    auto& m = *App().GetModel();
    m.configBank->memories[m.currentMemory]->firMode = 1;
    EnterPage(kXo);
    EXPECT_TRUE(Visible(kXo + 0x001));
    EXPECT_FALSE(NextEnabled(kXo));
    ClickOnPage(kXo + 0x203); // saves two outputs a side: 6 left
    EXPECT_FALSE(Visible(kXo + 0x001));
    EXPECT_TRUE(NextEnabled(kXo));
    ClickOnPage(kXo + 0x203);
    EXPECT_TRUE(Visible(kXo + 0x001));
}

// Analysis mode with a centre woofer channel but a single centre driver: nothing to join,
// so nothing is taken off the output count, and ten outputs stay over a FIR memory's nine.
TEST_F(SpeakerPagesTest, OneCentreDriverIsNoJoin) {
    StartWith({{0, 20},
               {32, 20},
               {64, 1},
               {64, 20},
               {96, 1},
               {96, 20},
               {192, 20},
               {224, 20},
               {128, 20},
               {160, 24}});
    App().WizardOptions()[app::kWizardPassThrough] = 1;
    auto& m = *App().GetModel();
    m.configBank->memories[m.currentMemory]->firMode = 1;
    std::fill(std::begin(Master().table12), std::end(Master().table12), 255);
    Master().table12[0] = 10;
    Master().table12[1] = 11;
    Master().table12[2] = 17;
    Master().table12[3] = 5;
    EnterPage(kXo);
    EXPECT_EQ(State(kXo + 0x280), 0);
    EXPECT_FALSE(Visible(kXo + 0x280));
    EXPECT_TRUE(Visible(kXo + 0x001));
    EXPECT_FALSE(NextEnabled(kXo));
}

TEST_F(SpeakerPagesTest, UnmeasurableConfigurationAsksOnceThenMovesOn) {
    StartWith({{0, 0}, {0, 20}, {32, 0}, {32, 20}});
    App().SetAskAnswer(app::kAskTarvis, -1);
    EnterPage(kXo);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kXo);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 87);
    ASSERT_TRUE(Visible(ids::MessageBox::kFrame));
    Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
    plat::headless::Pump();
    EXPECT_EQ(OpenId(), kIndex) << "the wizard goes on once the message is closed";
}

TEST_F(SpeakerPagesTest, ChannelsNumberPairsSideBySide) {
    StartWith({{0, 1}, {0, 20}, {32, 1}, {32, 20}, {160, 24}});
    EnterPage(kIndex);
    EXPECT_TRUE(PageBindsOnlyItsElements(app::kSelectIndexChPage));
    // Woofer rows first (the map's order), left then right.
    EXPECT_EQ(Text(kIndex + 0x500), u"1");
    EXPECT_EQ(Text(kIndex + 0x521), u"2");
    EXPECT_EQ(Text(kIndex + 0x502), u"3");
    EXPECT_EQ(Text(kIndex + 0x523), u"4");
    EXPECT_EQ(Text(kIndex + 0x5A0), u"5");
    EXPECT_TRUE(NextEnabled(kIndex));

    // The woofers up one pair: they land on the tweeters' channels.
    ClickOnPage(kIndex + 0x300);
    EXPECT_EQ(Text(kIndex + 0x500), u"3");
    EXPECT_EQ(Text(kIndex + 0x521), u"4");
    EXPECT_TRUE(Visible(kIndex + 0x001));
    EXPECT_FALSE(NextEnabled(kIndex));
    ClickOnPage(kIndex + 0x300);
    EXPECT_EQ(Text(kIndex + 0x500), u"5");
    EXPECT_TRUE(Visible(kIndex + 0x001)) << "the subwoofer's channel";
    ClickOnPage(kIndex + 0x300);
    EXPECT_FALSE(Visible(kIndex + 0x001));
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Outputs(), (std::vector<Out>{{0, 1, 2}, {0, 20, 6}, {32, 1, 3}, {32, 20, 7}, {160, 24, 4}}));
}

TEST_F(SpeakerPagesTest, TwinUnitsNumberEachUnitApart) {
    StartWith({{0, 1}, {0, 20}, {32, 1}, {32, 20}, {128, 20}, {160, 23}, {160, 25}});
    auto& m = *App().GetModel();
    m.swMode = 3;
    m.configBank->twinLinkA = 1; // centre on the second unit
    m.configBank->twinLinkB = 2; // subwoofers split
    EnterPage(kIndex);
    EXPECT_TRUE(Visible(kIndex + 0x00A));
    EXPECT_TRUE(Visible(kIndex + 0x00D));
    EXPECT_TRUE(Visible(kIndex + 0x010));
    EXPECT_FALSE(Visible(kIndex + 0x00C));
    EXPECT_TRUE(NextEnabled(kIndex)) << "the same numbers on two units are no duplicates";
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(Outputs(),
              (std::vector<Out>{
                  {0, 1, 1}, {0, 20, 0}, {32, 1, 1}, {32, 20, 0}, {128, 20, 3}, {160, 23, 2}, {160, 25, 2}}));
}

} // namespace
} // namespace speaker_pages_test
} // namespace wizardtest
