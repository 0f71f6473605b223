// The master-input page through the panel fixture: positions chosen on the car picture take
// input channels, pairs step together, duplicates hold Next and are never stored, the full-range
// buttons change what is offered, and the two-channel source goes straight on.

#include "tests/wizards/wizard_fixture.h"

namespace wizardtest {
namespace master_input_page_test {
namespace {

namespace ui = ids::WizardMasterInput;
constexpr int32_t M = ui::kFrame, kSourceType = 0x20200, kSourceCheck = 0x20500;
// Per position code: icon, plus, minus and number.
constexpr int32_t kIcon = M + 0x100, kPlus = M + 0x300, kMinus = M + 0x400, kNumber = M + 0x500;

class MasterInputTest : public WizardFixture {
protected:
    // The I/O wizard on the master-input page with that source type and input table.
    void Open(int type, std::initializer_list<int> table, bool connected = false) {
        if (connected)
            Start({.simulatedUnit = true});
        else
            Start();
        StartWizard(0);
        InputEq& master = Master();
        master.inputMode = type;
        int* entries = type == 0 ? master.table6 : type == 1 ? master.table12 : master.table2;
        const int count = type == 0 ? 6 : type == 1 ? 12 : 2;
        std::fill(entries, entries + count, 255);
        std::copy(table.begin(), table.end(), entries);
        EnterPage(kSourceType);
        EnterPage(M);
        ASSERT_EQ(OpenId(), M);
    }
    std::vector<int> Table(int type) {
        const InputEq& master = Master();
        const int* entries = type == 0 ? master.table6 : type == 1 ? master.table12 : master.table2;
        return std::vector<int>(entries, entries + (type == 0 ? 6 : type == 1 ? 12 : 2));
    }
    // The channel numbers shown, by position code ("" while the position is not chosen).
    std::u16string Number(int code) { return Visible(kNumber + code) ? Text(kNumber + code) : u""; }
    bool Warning() { return Visible(M + ui::DuplicateWarning); }
};

TEST_F(MasterInputTest, SixChannelsTakeFreeChannelsStepAndStoreTheTable) {
    Open(0, {0, 1});
    const auto* page = dynamic_cast<const app::KitPanel*>(App().Page(app::kMasterInputPage));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(BoundControlsHaveElements(page->GetKit()));
    // Six channels: full-range positions, centre and subwoofer only; no group buttons.
    for (int code : {14, 46, 80, 112, 144, 184})
        EXPECT_TRUE(Visible(kIcon + code)) << code;
    for (int code : {1, 20, 212})
        EXPECT_FALSE(Visible(kIcon + code)) << code;
    EXPECT_FALSE(Visible(M + ui::FullRange0));
    EXPECT_FALSE(Visible(M + ui::PowerOnHiLevel));
    EXPECT_EQ(Number(14), u"1");
    EXPECT_EQ(Number(46), u"2");
    EXPECT_EQ(State(kIcon + 14), 1);
    EXPECT_TRUE(NextEnabled(M));
    // The number sits beside its speaker: left of a left speaker, right of a right one.
    EXPECT_LT(View(kNumber + 14)->GetRect().x, View(kIcon + 14)->GetRect().x);
    EXPECT_GT(View(kNumber + 46)->GetRect().x, View(kIcon + 46)->GetRect().x);

    Click(kIcon + 184);
    EXPECT_EQ(Number(184), u"3");
    // A rear speaker brings its mirror, the left one on the lower channel.
    Click(kIcon + 112);
    EXPECT_EQ(Number(80), u"4");
    EXPECT_EQ(Number(112), u"5");

    // The subwoofer stepped onto the rear left's channel: both red, the warning, no Next.
    Click(kPlus + 184);
    EXPECT_EQ(Number(184), u"4");
    EXPECT_TRUE(Warning());
    EXPECT_FALSE(NextEnabled(M));
    Click(kMinus + 184);
    EXPECT_EQ(Number(184), u"3");
    EXPECT_FALSE(Warning());
    EXPECT_TRUE(NextEnabled(M));

    // A pair steps by two and keeps apart at the top.
    Click(kPlus + 80);
    EXPECT_EQ(Number(80), u"5");
    EXPECT_EQ(Number(112), u"6");

    // Without a front side there is no Next; the front pair comes back on the lowest channels.
    Click(kIcon + 14);
    EXPECT_EQ(Number(14), u"");
    EXPECT_EQ(Number(46), u"");
    EXPECT_FALSE(NextEnabled(M));
    Click(kIcon + 46);
    EXPECT_EQ(Number(14), u"1");
    EXPECT_EQ(Number(46), u"2");
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kSourceCheck);
    EXPECT_EQ(Table(0), (std::vector<int>{0, 1, 5, 255, 2, 3}));
}

TEST_F(MasterInputTest, DuplicatesAreNeverStored) {
    Open(0, {0, 1, 5});
    Click(kIcon + 112);
    Click(kMinus + 80);
    Click(kMinus + 80);
    ASSERT_TRUE(Warning());
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(OpenId(), kSourceType);
    EXPECT_EQ(Table(0), (std::vector<int>{0, 1, 5, 255, 255, 255}));
    // Going back with a sound choice keeps it.
    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), M);
    EXPECT_FALSE(Warning());
    Click(kIcon + 144);
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(Table(0), (std::vector<int>{0, 1, 5, 4, 255, 255}));
}

// A stored table keeps the positions the picture does not show (a front tweeter on six
// channels); only the surround, measured in analysis mode alone, is let go.
TEST_F(MasterInputTest, PositionsNotShownKeepTheirChannels) {
    Open(0, {0, 1, 6, 18});
    EXPECT_FALSE(Visible(kIcon + 1));
    EXPECT_FALSE(Visible(kNumber + 1)) << "no number beside a speaker not drawn";
    EXPECT_FALSE(Warning());
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(OpenId(), kSourceType);
    EXPECT_EQ(Table(0), (std::vector<int>{0, 1, 6, 255, 255, 255}));
}

TEST_F(MasterInputTest, TwelveChannelsOfferGroupsOfDriversAndThePowerOption) {
    Open(1, {0, 1}, true);
    // Fronts full range (their full positions are in the table), the rest split in drivers.
    EXPECT_EQ(State(M + ui::FullRange0), 1);
    EXPECT_EQ(State(M + ui::FullRange1), 1);
    EXPECT_EQ(State(M + ui::FullRange2), 0);
    for (int code : {14, 46, 84, 65, 116, 97, 148, 129, 184})
        EXPECT_TRUE(Visible(kIcon + code)) << code;
    EXPECT_FALSE(Visible(kIcon + 80));
    EXPECT_TRUE(Visible(M + ui::PowerOnHiLevel));
    EXPECT_EQ(Text(M + ui::PowerOnHiLevelCaption), u"Power-On Quenta HD from HiLev");

    // The front left group split turns the front right one too and clears both.
    Click(M + ui::FullRange0);
    EXPECT_EQ(State(M + ui::FullRange0), 0);
    EXPECT_EQ(State(M + ui::FullRange1), 0);
    for (int code : {20, 3, 1, 52, 35, 33})
        EXPECT_TRUE(Visible(kIcon + code)) << code;
    EXPECT_FALSE(Visible(kIcon + 14));
    EXPECT_FALSE(NextEnabled(M));
    Click(kIcon + 33);
    EXPECT_EQ(Number(1), u"1");
    EXPECT_EQ(Number(33), u"2");
    EXPECT_TRUE(NextEnabled(M));

    const int power = Master().hiLevelPowerOn;
    Click(M + ui::PowerOnHiLevel);
    EXPECT_EQ(Master().hiLevelPowerOn, power ? 0 : 1);

    // The main input of new memories: OPTICAL 1 chosen by its caption.
    MemoryBank& bank = *App().GetModel()->configBank;
    EXPECT_EQ(State(M + ui::MainInputMaster), 3);
    Click(M + ui::MainInputOpticalCaption);
    EXPECT_EQ(bank.secondE8Flag, 1);
    EXPECT_EQ(State(M + ui::MainInputOptical), 3);
    EXPECT_EQ(State(M + ui::MainInputMaster), 0);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kSourceCheck);
    EXPECT_EQ(Table(1), (std::vector<int>{6, 7, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST_F(MasterInputTest, OlderUnitsOfferOnlyTheMasterAsMainInput) {
    Unit().State().firmwareVersion[3] = 250;
    Open(0, {0, 1}, true);
    EXPECT_EQ(State(M + ui::MainInputMaster), 3);
    EXPECT_FALSE(View(M + ui::MainInputOptical)->IsEnabled());
    Click(M + ui::MainInputOptical);
    EXPECT_EQ(App().GetModel()->configBank->secondE8Flag, 0);
}

TEST_F(MasterInputTest, TwoChannelsGoStraightOnToTheInputSwitch) {
    Open(2, {0, 1}, true);
    EXPECT_TRUE(Visible(kIcon + 14));
    EXPECT_TRUE(Visible(kIcon + 46));
    EXPECT_FALSE(Visible(kIcon + 184));
    EXPECT_FALSE(Visible(M + ui::FullRange0));
    // Nothing to choose: clicks and steps change nothing.
    Click(kIcon + 14);
    Click(kPlus + 46);
    EXPECT_EQ(Number(14), u"1");
    EXPECT_EQ(Number(46), u"2");
    const size_t before = RequestCount();
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kSwitchQuest);
    EXPECT_GE(Count(0xC2, before), 1);
    for (const app::WizardStep& step : App().WizardSteps()) {
        if (step.step >= 3 && step.step <= 6) {
            EXPECT_EQ(step.enabled, 0) << step.step;
        }
    }
    EXPECT_EQ(Table(2), (std::vector<int>{0, 1}));
}

TEST_F(MasterInputTest, TooManyInputsForAnAnalysedFirMemoryHoldThePage) {
    // Twelve drivers and surrounds on twelve channels: more than a FIR memory takes.
    Open(1, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 5, 18}, true);
    App().WizardOptions()[app::kWizardPassThrough] = 1;
    MemoryBank& bank = *App().GetModel()->configBank;
    bank.memories[App().GetCurrentMemory()]->firMode = 1;
    EnterPage(kSourceType);
    Master().inputMode = 1;
    EnterPage(M);
    EXPECT_TRUE(Visible(kIcon + 212));
    EXPECT_EQ(Number(212), u"12");
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), M);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 97);
    Click(app::MessageBoxUI::kOk);
    // An IIR memory takes them.
    bank.memories[App().GetCurrentMemory()]->firMode = 0;
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kSourceCheck);
}

} // namespace
} // namespace master_input_page_test
} // namespace wizardtest
