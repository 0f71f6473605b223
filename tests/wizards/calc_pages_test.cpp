// The calculation pages' job cycle against the simulated unit: the start, the progress, the
// status poll ending the job, the result reads, and every way it can fail.

#include "tests/wizards/wizard_fixture.h"

namespace wizardtest {
namespace {

struct CalcCase {
    const char* name;
    int wizard; // the wizard kind that holds the page
    int32_t page;
    int jobKind;  // what the unit is asked to run
    uint8_t read; // the result read
};
// The phase analysis is chosen on the de-equalisation's information page by default: kind 5.
const CalcCase kCalcPages[] = {
    {"levels", 2, kSensCalc, 2, 0xB0}, {"delays", 2, kDelayCalc, 4, 0xDB},  {"de-eq", 2, kDeEqCalc, 5, 0x9A},
    {"phase", 2, kPhaseCalc, 6, 0x9D}, {"switch", 1, kSwitchCalc, 3, 0xD9},
};

class CalcPageTest : public WizardFixture {
protected:
    void Connect() {
        Start({.simulatedUnit = true});
        // A valid delay result: the unit's valid bit, and a spread worth compensating.
        Reads().SetDefault(0xDB, {0x03, 100, 0, 0, 0});
    }
    // A page's text as the message reads, whatever line breaks the page's width put in.
    static std::u16string Flat(std::u16string text) {
        std::replace(text.begin(), text.end(), u'\n', u' ');
        return text;
    }
    // Routes the first two master inputs only.
    void RouteTwoInputs() {
        std::fill(std::begin(Master().table6), std::end(Master().table6), InputEq::kNoRoute);
        Master().table6[0] = 0;
        Master().table6[1] = 1;
        Master().inputMode = 0;
        Master().CountUsedInputs();
    }
};

TEST_F(CalcPageTest, EveryPageRunsItsJobAndReadsTheResult) {
    Connect();
    for (const CalcCase& c : kCalcPages) {
        SCOPED_TRACE(c.name);
        StartWizard(c.wizard);
        RouteTwoInputs();
        const size_t from = RequestCount();
        const size_t starts = Jobs().Starts().size();
        EnterPage(c.page);
        ASSERT_EQ(Jobs().Starts().size(), starts + 1);
        EXPECT_EQ(Jobs().Starts().back().kind, c.jobKind);
        EXPECT_FALSE(NextEnabled(c.page));
        EXPECT_EQ(Text(c.page + kStatus), App().LabelText(95));
        RunPolls(4);
        EXPECT_TRUE(NextEnabled(c.page));
        EXPECT_EQ(Text(c.page + kStatus), App().LabelText(94));
        EXPECT_EQ(BarValue(c.page, kBar1), 100.0);
        EXPECT_GE(Count(c.read, from), 1);
        // The status keeps saying done: later polls read nothing again.
        const int reads = Count(c.read, from);
        RunPolls(3);
        EXPECT_EQ(Count(c.read, from), reads);
        ClickOnPage(app::kWizardExit);
    }
}

TEST_F(CalcPageTest, ReadsFollowTheRoutedInputs) {
    Connect();
    StartWizard(2);
    RouteTwoInputs();
    size_t from = RequestCount();
    EnterPage(kSensCalc);
    RunPolls(4);
    EXPECT_EQ(Count(0xB0, from), 2);
    EXPECT_EQ(Count(0xC4, from), 1);

    // The delay page stores the measured delays.
    from = RequestCount();
    EnterPage(kDelayCalc);
    RunPolls(4);
    EXPECT_EQ(Count(0xDB, from), 1);
    EXPECT_EQ(Master().delayA[0], 100);
    EXPECT_TRUE(NextEnabled(kDelayCalc));
}

// Each run starts with no job done: a delay job of an earlier run is neither undone again on
// Cancel nor taken for this run's, after which the de-equalisation clears the compensation.
TEST_F(CalcPageTest, JobsOfAnEarlierRunCountForNothing) {
    Connect();
    StartWizard(2);
    RouteTwoInputs();
    EnterPage(kDelayCalc);
    RunPolls(4);
    ASSERT_TRUE(NextEnabled(kDelayCalc));
    size_t from = RequestCount();
    ClickOnPage(app::kWizardExit);
    ASSERT_EQ(OpenId(), 0);
    EXPECT_EQ(Count(0xCB, from), 1) << "Cancel restores the delays this run's job changed";

    StartWizard(1);
    from = RequestCount();
    ClickOnPage(app::kWizardExit);
    ASSERT_EQ(OpenId(), 0);
    EXPECT_EQ(Count(0xCB, from), 0) << "no delay job ran in this run";

    StartWizard(2);
    RouteTwoInputs();
    Master().delayFlagA = 1;
    from = RequestCount();
    EnterPage(kDeEqCalc);
    EXPECT_EQ(Count(0xCB, from), 1);
    EXPECT_EQ(Master().delayFlagA, 0);
}

TEST_F(CalcPageTest, BarsTakeTurnsEveryTwentyOneTicks) {
    Connect();
    Jobs().SetPlan(2, {.polls = 0, .outcome = sim::UnitJobs::Outcome::Never});
    StartWizard(2);
    EnterPage(kSensCalc);
    RunFor(100);
    EXPECT_EQ(BarValue(kSensCalc, kBar1), 0.0);
    RunFor(1000);
    EXPECT_EQ(BarValue(kSensCalc, kBar1), 50.0);
    RunFor(1000);
    // Tick 21 filled the first bar; the second took over at 0.
    EXPECT_EQ(BarValue(kSensCalc, kBar1), 100.0);
    EXPECT_FALSE(Visible(kSensCalc + kBar1));
    EXPECT_TRUE(Visible(kSensCalc + kBar2));
    EXPECT_EQ(BarValue(kSensCalc, kBar2), 0.0);
    EXPECT_FALSE(NextEnabled(kSensCalc));
}

TEST_F(CalcPageTest, LevelJobReportedFailedShowsTheErrorAndReadsNothing) {
    Connect();
    Jobs().SetPlan(2, {.polls = 1, .outcome = sim::UnitJobs::Outcome::Failed});
    StartWizard(2);
    const size_t from = RequestCount();
    EnterPage(kSensCalc);
    RunPolls(3);
    EXPECT_EQ(Text(kSensCalc + kStatus), ErrorText());
    EXPECT_FALSE(NextEnabled(kSensCalc));
    EXPECT_EQ(Count(0xB0, from), 0);
    // Back to the instruction page stays open for a new try.
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(OpenId(), kSensInfo);
}

TEST_F(CalcPageTest, AFailingResultReadIsReportedAndNeverOffersNext) {
    struct ReadCase {
        int32_t page;
        uint8_t read;
        int wizard;
        int errorMessage; // 0: label 96
    };
    const ReadCase cases[] = {{kSensCalc, 0xB0, 2, 0},
                              {kSwitchCalc, 0xD9, 1, 0},
                              {kDelayCalc, 0xDB, 2, 64},
                              {kPhaseCalc, 0x9D, 2, 0}};
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.page);
        Connect();
        StartWizard(c.wizard);
        RouteTwoInputs();
        EnterPage(c.page);
        FailOpcode(c.read);
        RunPolls(4);
        const std::u16string error = c.errorMessage ? App().MessageText(c.errorMessage) : ErrorText();
        EXPECT_TRUE(StartsWith(Text(c.page + kStatus), error + u"\n[CODE 0x"))
            << Utf16ToUtf8(Text(c.page + kStatus));
        EXPECT_FALSE(NextEnabled(c.page));
        // The dispatcher took the failure for a lost link and said so.
        EXPECT_NE(std::find(Messages().begin(), Messages().end(), 27), Messages().end());
        Stop();
    }
}

// The dispatcher tells the user why; the page stays at "Wait.." without progress or Next.
TEST_F(CalcPageTest, ARefusedStartLeavesThePageWaiting) {
    for (const CalcCase& c : kCalcPages) {
        SCOPED_TRACE(c.name);
        Connect();
        StartWizard(c.wizard);
        Jobs().RefuseStarts(true);
        EnterPage(c.page);
        EXPECT_TRUE(Jobs().Starts().empty());
        EXPECT_EQ(Text(c.page + kStatus), App().LabelText(95));
        EXPECT_FALSE(NextEnabled(c.page));
        RunPolls(3);
        EXPECT_EQ(Text(c.page + kStatus), App().LabelText(95));
        EXPECT_FALSE(NextEnabled(c.page));
        EXPECT_EQ(BarValue(c.page, kBar1), 0.0) << "no progress for a job that did not start";
        Stop();
    }
}

TEST_F(CalcPageTest, AStartWithoutTheLinkCanBeLeftAndTriedAgain) {
    Connect();
    StartWizard(2);
    EnterPage(kSensInfo);
    // The link went without the program noticing yet.
    App().GetProtocol()->Disconnect(0);
    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), kSensCalc);
    EXPECT_TRUE(Jobs().Starts().empty());
    EXPECT_EQ(Text(kSensCalc + kStatus), App().LabelText(95));
    EXPECT_FALSE(NextEnabled(kSensCalc));
    // Nothing waits on a job that never started: back, link again, and the next try runs.
    ClickOnPage(app::kWizardBack);
    ASSERT_EQ(OpenId(), kSensInfo);
    ASSERT_EQ(App().GetProtocol()->Connect(1), 0);
    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), kSensCalc);
    EXPECT_EQ(Jobs().Starts().size(), 1u);
    RunPolls(4);
    EXPECT_TRUE(NextEnabled(kSensCalc));
}

TEST_F(CalcPageTest, DeEqualisationWithoutDelayStepWritesNoCompensationFirst) {
    Connect();
    StartWizard(2);
    RouteTwoInputs();
    Master().delayFlagA = 1;
    Master().delayA[0] = 80;
    size_t from = RequestCount();
    EnterPage(kDeEqCalc);
    EXPECT_EQ(Count(0xCB, from), 1);
    EXPECT_EQ(Master().delayFlagA, 0);
    EXPECT_EQ(Jobs().Starts().size(), 1u);
    Stop();

    // A write the unit refuses starts no job; the page waits.
    Connect();
    StartWizard(2);
    FailOpcode(0xCB);
    const size_t starts = Jobs().Starts().size();
    EnterPage(kDeEqCalc);
    EXPECT_EQ(Jobs().Starts().size(), starts);
    EXPECT_EQ(Text(kDeEqCalc + kStatus), App().LabelText(95));
    EXPECT_FALSE(NextEnabled(kDeEqCalc));
}

TEST_F(CalcPageTest, DeEqualisationWithoutRoutedInputsReadsOnlyBandLimits) {
    Connect();
    StartWizard(2);
    std::fill(std::begin(Master().table6), std::end(Master().table6), InputEq::kNoRoute);
    const size_t from = RequestCount();
    EnterPage(kDeEqCalc);
    RunPolls(4);
    EXPECT_EQ(Count(0x9A, from), 0);
    EXPECT_EQ(Count(0x98, from), 1);
    EXPECT_EQ(BarValue(kDeEqCalc, kBar1), 100.0);
    EXPECT_TRUE(NextEnabled(kDeEqCalc));
}

TEST_F(CalcPageTest, PhaseOptionChoosesWhereNextGoes) {
    // The curve read's state (bits 6-7 of its first byte): 0 says the phase is known.
    for (const bool phase : {true, false}) {
        SCOPED_TRACE(phase);
        Connect();
        Reads().SetDefault(0x9A, {static_cast<uint8_t>(phase ? 0x00 : 0x40)});
        StartWizard(2);
        RouteTwoInputs();
        EnterPage(kDeEqCalc);
        RunPolls(4);
        ASSERT_TRUE(NextEnabled(kDeEqCalc));
        EXPECT_EQ(Visible(kDeEqCalc + 5), phase);
        ClickOnPage(app::kWizardNext);
        EXPECT_EQ(OpenId(), phase ? kPhaseCalc : kDeEqResult);
        Stop();
    }
}

TEST_F(CalcPageTest, SwitchChoiceOfMinus100DbSurvivesTheRead) {
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second);
        Connect();
        StartWizard(1);
        EnterPage(kSwitchInfo);
        ClickOnPage(kSwitchInfo + (second ? 4 : 2));
        ClickOnPage(app::kWizardNext);
        ASSERT_EQ(OpenId(), kSwitchCalc);
        if (second) {
            EXPECT_EQ(App().GetModel()->configBank->autoAux.levelB, -100.0);
        }
        const size_t from = RequestCount();
        RunPolls(4);
        EXPECT_EQ(Count(0xD9, from), 1);
        EXPECT_TRUE(NextEnabled(kSwitchCalc));
        EXPECT_EQ(App().GetModel()->configBank->autoAux.levelB == -100.0, second);
        Stop();
    }
}

TEST_F(CalcPageTest, DelayDecisionTheUnitRefusesKeepsTheResultPage) {
    Connect();
    StartWizard(2);
    EnterPage(kDelayResult);
    FailOpcode(0xCB);
    ClickOnPage(app::kWizardNext);
    EXPECT_NE(OpenId(), kDeEqQuest);
    EXPECT_FALSE(Visible(kDeEqQuest));
    EXPECT_TRUE(StartsWith(Text(kDelayResult + 0xA), ErrorText() + u"\n[CODE 0x"));
}

// A delay result the unit marks invalid fails the step with message 64; in analysis mode the
// pages say they analyse, the same result counts as done, and Next goes past the result page
// and the de-equalisation question to the de-equalisation's instruction page.
TEST_F(CalcPageTest, AnalysisModeCountsAnInvalidDelayResultAsDoneAndPassesOverTheResult) {
    for (const int analysis : {0, 1}) {
        SCOPED_TRACE(analysis);
        Connect();
        Reads().SetDefault(0xDB, {0x01, 100, 0, 0, 0}); // compensation flag, valid bit clear
        StartWizard(2);
        RouteTwoInputs();
        App().WizardOptions()[app::kWizardPassThrough] = analysis;
        EnterPage(kDelayQuest);
        EXPECT_EQ(Flat(Text(kDelayQuest + 1)), Flat(App().MessageText(analysis ? 94 : 59)));
        EnterPage(kDelayInfo);
        ClickOnPage(app::kWizardNext);
        ASSERT_EQ(OpenId(), kDelayCalc);
        EXPECT_EQ(Flat(Text(kDelayCalc + 3)), Flat(App().MessageText(analysis ? 95 : 61)));
        const size_t from = RequestCount();
        RunPolls(4);
        EXPECT_EQ(Count(0xDB, from), 1);
        if (!analysis) {
            EXPECT_TRUE(StartsWith(Flat(Text(kDelayCalc + kStatus)), Flat(App().MessageText(64))))
                << Utf16ToUtf8(Text(kDelayCalc + kStatus));
            EXPECT_FALSE(NextEnabled(kDelayCalc));
            Stop();
            continue;
        }
        EXPECT_EQ(Text(kDelayCalc + kStatus), App().LabelText(94));
        ASSERT_TRUE(NextEnabled(kDelayCalc));
        ClickOnPage(app::kWizardNext);
        EXPECT_EQ(OpenId(), kDeEqInfo);
        EXPECT_FALSE(Visible(kDelayResult));
        EXPECT_FALSE(Visible(kDeEqQuest));
        Stop();
    }
}

// The unit's phase state 5 on the last routed input: the hint (message 80) stands in for the
// status, and Pass-Through leaves this wizard, restoring the unit, for the I/O wizard in
// analysis mode with its steps off. State 5 on an earlier input followed by 0 on the last
// offers neither.
TEST_F(CalcPageTest, PhaseStateFiveOffersThePassThroughIntoTheAnalysisWizard) {
    constexpr int32_t kHint = kPhaseCalc + 5, kPassThrough = kPhaseCalc + 6;
    Connect();
    StartWizard(2);
    RouteTwoInputs();
    Reads().SetDefault(0x9D, {0x00, 0x02});
    size_t from = RequestCount();
    EnterPage(kPhaseCalc);
    RunPolls(4);
    const auto reads = [&] {
        std::vector<paneltest::Bytes> out;
        for (const paneltest::Bytes& q : RequestsSince(from))
            if (!q.empty() && q[0] == 0x9D)
                out.push_back(q);
        return out;
    }();
    ASSERT_EQ(reads.size(), 2u);
    ASSERT_TRUE(NextEnabled(kPhaseCalc));
    EXPECT_TRUE(Visible(kHint));
    EXPECT_EQ(Flat(Text(kHint)), Flat(App().MessageText(80)));
    EXPECT_FALSE(Visible(kPhaseCalc + kStatus));
    ASSERT_TRUE(Visible(kPassThrough));
    ClickOnPage(kPassThrough);
    EXPECT_FALSE(Visible(kPhaseCalc));
    EXPECT_EQ(OpenId(), 0x20100) << "the I/O wizard's welcome page";
    const int* options = App().WizardOptions();
    EXPECT_EQ(options[app::kWizardPassThrough], 1);
    for (int step : {app::kWizardDeEqChoice, app::kWizardDelayChoice, app::kWizardAutoSwitchChoice})
        EXPECT_EQ(options[step], 0) << step;
    ClickOnPage(app::kWizardExit);

    App().WizardOptions()[app::kWizardPassThrough] = 0;
    StartWizard(2);
    RouteTwoInputs();
    Reads().Set(reads.back(), {0x00, 0x00});
    from = RequestCount();
    EnterPage(kPhaseCalc);
    RunPolls(4);
    ASSERT_TRUE(NextEnabled(kPhaseCalc));
    EXPECT_FALSE(Visible(kHint));
    EXPECT_FALSE(Visible(kPassThrough));
    EXPECT_EQ(Text(kPhaseCalc + kStatus), App().LabelText(94));
}

TEST_F(CalcPageTest, OfflineEveryPageCompletesAtOnce) {
    Start();
    for (const CalcCase& c : kCalcPages) {
        SCOPED_TRACE(c.name);
        StartWizard(c.wizard);
        EnterPage(c.page);
        EXPECT_TRUE(NextEnabled(c.page));
        EXPECT_EQ(Text(c.page + kStatus), App().LabelText(94));
        EXPECT_EQ(BarValue(c.page, kBar1), 100.0);
        // The de-equalisation leaves flat curves with the corrections switched on.
        if (c.page == kDeEqCalc) {
            for (const InputRecord& r : Master().inputs) {
                EXPECT_EQ(r.correction[0], 1.0);
                EXPECT_EQ(r.flagA, 1);
                EXPECT_EQ(r.correctionFlat, 1);
                EXPECT_EQ(r.flagB, 1);
            }
        }
        ClickOnPage(app::kWizardExit);
    }
}

} // namespace
} // namespace wizardtest
