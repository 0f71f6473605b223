// Moving along the wizards' pages: Next and Back pass over the steps not included, Skip goes
// to its fixed target, Next waits for the job, and Finish on the closing page ends the wizard.

#include "tests/wizards/wizard_fixture.h"

#include "device/protocol/device_protocol.h"

namespace wizardtest {
namespace {

class NavigationTest : public WizardFixture {
protected:
    void IncludeStep(int step, int included) {
        for (app::WizardStep& s : App().MutableWizardSteps())
            if (s.step == step)
                s.enabled = included;
    }
};

TEST_F(NavigationTest, NextAndBackPassOverStepsNotIncluded) {
    Start({.simulatedUnit = true});
    StartWizard(2);
    IncludeStep(4, 0);
    EnterPage(kSensCalc);
    RunPolls(4);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kLevels6);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kDeEqQuest);
    // Without a back page of its own, Back takes the nearest included page before it.
    Page(kDeEqQuest)->SetBackPage(0);
    ClickOnPage(app::kWizardBack);
    EXPECT_EQ(OpenId(), kLevels6);
}

// Each wizard's first page starts the unit's measurement afresh before the user does anything:
// job kind 0, the measurement reset (0xC1) and the master volume at
// -90 dB, in this order; the main window goes away while the wizard is open.
TEST_F(NavigationTest, TheFirstPageResetsTheUnitsMeasurement) {
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        Start({.simulatedUnit = true});
        const size_t from = RequestCount();
        StartWizard(kind);
        ASSERT_NE(OpenPage(), nullptr);
        EXPECT_EQ(OpenPage(), App().CurrentWizardPages()->front());
        std::vector<paneltest::Bytes> reset;
        for (const paneltest::Bytes& q : RequestsSince(from))
            if (!q.empty() && (q[0] == 0xC4 || q[0] == 0xC1 || q[0] == 0xC7))
                reset.push_back(q);
        ASSERT_EQ(reset.size(), 3u);
        EXPECT_EQ(reset[0], (paneltest::Bytes{0xC4, 0x08}));
        EXPECT_EQ(reset[1][0], 0xC1);
        ASSERT_EQ(reset[2].size(), 3u);
        EXPECT_EQ(reset[2][1], device::DeviceProtocol::DbToGainByte(-90.0));
        EXPECT_FALSE(plat::IsWindowVisible(App().GetHwnd()));
        Stop();
    }
}

TEST_F(NavigationTest, SkipGoesToItsTargetWhateverTheSteps) {
    Start();
    StartWizard(2);
    IncludeStep(5, 0);
    EnterPage(kDelayQuest);
    EXPECT_TRUE(Visible(kDelayQuest + 0x1));
    ClickOnPage(app::kWizardSkip);
    EXPECT_EQ(OpenId(), kDeEqQuest);
    Stop();

    // The input wizard has no speaker page: the switch question's Skip ends on the closing page.
    Start();
    StartWizard(1);
    EnterPage(kSwitchQuest);
    ClickOnPage(app::kWizardSkip);
    EXPECT_EQ(OpenId(), kClosing);
}

TEST_F(NavigationTest, NextWaitsForTheJob) {
    Start({.simulatedUnit = true});
    Jobs().SetPlan(2, {.polls = 50, .outcome = sim::UnitJobs::Outcome::Done});
    StartWizard(2);
    EnterPage(kSensCalc);
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kSensCalc);
    // Exit ends the wizard and stops the page's progress.
    ClickOnPage(app::kWizardExit);
    EXPECT_EQ(OpenId(), 0);
    EXPECT_TRUE(plat::IsWindowVisible(App().GetHwnd()));
    const double bar = BarValue(kSensCalc, kBar1);
    RunFor(1000);
    EXPECT_EQ(BarValue(kSensCalc, kBar1), bar);
}

TEST_F(NavigationTest, ClosingPageOffersOnlyFinishWhichTakesTheWizardCopy) {
    Start();
    StartWizard(2);
    Master().sensitivities[0] = 42.0;
    EnterPage(kClosing);
    GenericWizardPageUI* closing = Page(kClosing);
    EXPECT_TRUE(closing->Button(app::kWizardFinish)->IsVisible());
    for (int32_t id : {app::kWizardBack, app::kWizardNext, app::kWizardExit, app::kWizardSkip})
        EXPECT_FALSE(closing->Button(id)->IsVisible()) << std::hex << id;
    ClickOnPage(app::kWizardFinish);
    EXPECT_EQ(OpenId(), 0);
    EXPECT_TRUE(plat::IsWindowVisible(App().GetHwnd()));
    EXPECT_EQ(App().GetModel()->sources[0]->sensitivities[0], 42.0);
}

TEST_F(NavigationTest, SwitchQuestionOfTwoInputSourceGoesBackToTheSourceType) {
    Start();
    StartWizard(1);
    Master().inputMode = 2;
    EnterPage(kSwitchQuest);
    EXPECT_EQ(Page(kSwitchQuest)->BackPage(), 0x20200);
}

TEST_F(NavigationTest, SwitchInfoOptionFollowsTheRecordAndTheRadioPair) {
    struct Case {
        double level;
        int firstOn;
    };
    // Exactly -96 dB is still the first way; anything below it the second.
    for (const Case c : {Case{-96.0, 1}, Case{-96.5, 0}}) {
        Start({.simulatedUnit = true});
        StartWizard(1);
        App().GetModel()->configBank->autoAux.levelB = c.level;
        EnterPage(kSwitchInfo);
        EXPECT_EQ(State(kSwitchInfo + 2), c.firstOn);
        EXPECT_EQ(State(kSwitchInfo + 4), !c.firstOn);
        // No next page id: Exit, not Skip.
        EXPECT_TRUE(Page(kSwitchInfo)->Button(app::kWizardExit)->IsVisible());
        ClickOnPage(kSwitchInfo + 2);
        EXPECT_EQ(State(kSwitchInfo + 2), 1);
        EXPECT_EQ(State(kSwitchInfo + 4), 0);
        // Back writes nothing, whatever the choice.
        ClickOnPage(kSwitchInfo + 4);
        ClickOnPage(app::kWizardBack);
        EXPECT_EQ(App().GetModel()->configBank->autoAux.levelB, c.level);
        Stop();
    }
}

// The row at the top of every page names the step the page belongs to: it stood blank.
TEST_F(NavigationTest, EachPageNamesItsStepInItsTopRow) {
    Start({.simulatedUnit = true});
    StartWizard(2);
    const auto title = [this](int32_t page) -> std::u16string {
        std::vector<toolkit::ObjectsWnd*> views;
        App().FindViewsById(app::kWizardPageTitle, &views);
        for (toolkit::ObjectsWnd* v : views)
            if (auto* t = dynamic_cast<toolkit::TextLineObject*>(v); t && t->GetFrame() == Frame(page))
                return t->GetRecord().text;
        return u"<no title on the page>";
    };
    const struct {
        int32_t page;
        std::u16string step;
    } cases[] = {{kSensCalc, u"Input Level Setup"},
                 {kDelayQuest, u"Master Delay / Polarity Check"},
                 {kDeEqResult, u"Input Analysis Dashboard"},
                 {kClosing, u"Finish"}};
    for (const auto& c : cases) {
        EnterPage(c.page);
        ASSERT_EQ(OpenId(), c.page);
        EXPECT_EQ(title(c.page), c.step) << std::hex << c.page;
    }
}

TEST_F(NavigationTest, EveryBoundControlHasItsElement) {
    Start();
    for (int32_t id : {kSensInfo, kSensCalc, kDelayQuest, kDelayInfo, kDelayCalc, kDelayResult, kDeEqQuest,
                       kDeEqInfo, kDeEqCalc, kPhaseCalc, kSwitchQuest, kSwitchInfo, kSwitchCalc, kClosing}) {
        const auto* page = dynamic_cast<const app::KitPanel*>(App().FindPage(id));
        ASSERT_NE(page, nullptr) << std::hex << id;
        EXPECT_TRUE(BoundControlsHaveElements(page->GetKit()));
    }
}

// The page's title row (a row of the page's kit) drags the open page with the left button
// alone.
TEST_F(NavigationTest, TheTitleRowDragsTheOpenPage) {
    Start({.simulatedUnit = true});
    StartWizard(0);
    GenericWizardPageUI* page = OpenPage();
    ASSERT_NE(page, nullptr);
    std::vector<toolkit::ObjectsWnd*> views;
    App().FindViewsById(app::kWizardDragHandle, &views);
    toolkit::BaseObject* handle = nullptr;
    for (toolkit::ObjectsWnd* v : views)
        if (auto* view = dynamic_cast<toolkit::BaseObject*>(v);
            view && view->GetFrame() && view->GetFrame()->GetId() == page->GetId())
            handle = view;
    ASSERT_NE(handle, nullptr);
    const auto drag = [&](int button, int32_t dx, int32_t dy) {
        const plat::RectF r = handle->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
        plat::ClientToScreen(handle->GetFrame()->GetHwnd(), &p);
        RunFor(plat::GetDoubleClickTime() + 1);
        plat::headless::MoveMouse(p.x, p.y);
        plat::headless::PressButton(button, p.x, p.y);
        plat::headless::Pump();
        for (int i = 1; i <= 4; ++i) {
            plat::headless::MoveMouse(p.x + dx * i / 4, p.y + dy * i / 4);
            plat::headless::Pump();
        }
        plat::headless::ReleaseButton(button, p.x + dx, p.y + dy);
        plat::headless::Pump();
    };
    const plat::RectF from = page->GetRect(1);
    drag(2, 30, 20);
    EXPECT_FLOAT_EQ(page->GetRect(1).x, from.x);
    drag(1, 30, 20);
    EXPECT_FLOAT_EQ(page->GetRect(1).x, from.x + 30);
    EXPECT_FLOAT_EQ(page->GetRect(1).y, from.y + 20);
}

} // namespace
} // namespace wizardtest
