// The welcome, source-type and source-check pages through the panel fixture: what they offer
// by unit build and wizard, the choices they write into the wizard copy and the application,
// the pass-through memory menu with its question, and the unit commands they send.

#include "app/message_box_ui.h"
#include "platform/controls/popup_menu.h"
#include "tests/wizards/wizard_fixture.h"
#include "toolkit/views/text_line_object.h"

namespace wizardtest {
namespace source_pages_test {
namespace {

namespace welcome = ids::WizardWelcome;
namespace source = ids::WizardSourceType;
constexpr int32_t W = welcome::kFrame, S = source::kFrame, kMasterInput = 0x26000, kSourceCheck = 0x20500;

class SourcePagesTest : public WizardFixture {
protected:
    // The wizard of that kind on a unit of that build.
    void StartOn(int build, int kind = 0) {
        Unit().State().firmwareVersion[3] = static_cast<uint16_t>(build);
        Start({.simulatedUnit = true});
        StartWizard(kind);
        ASSERT_EQ(OpenId(), W);
    }
    MemoryBank& Bank() { return *App().GetModel()->configBank; }
    int Option(int which) { return App().WizardOptions()[which]; }
    float Top(int32_t id) { return View(id)->GetRect().y; }
    bool Dimmed(int32_t id) {
        auto* text = dynamic_cast<toolkit::TextLineObject*>(View(id));
        return text && (text->CurrentTextColor() & 0xFFFFFF) == 0x5E5E5Eu;
    }
    ::testing::AssertionResult BindsItsElements(app::PageSlot slot) {
        const auto* page = dynamic_cast<const app::KitPanel*>(App().Page(slot));
        if (!page)
            return ::testing::AssertionFailure() << "no page on the kit in slot " << slot;
        return BoundControlsHaveElements(page->GetKit());
    }
};

TEST_F(SourcePagesTest, WelcomeOffersModesAndStepChoicesByBuildAndWizard) {
    struct Case {
        const char* name;
        int build, kind;
        bool modes, passThrough, analysis;
    } cases[] = {
        {"current unit", 330, 0, true, true, true},
        {"input wizard", 330, 1, false, false, false},
        {"I/O wizard after the input wizard", 330, 0, true, true, true},
        {"no pass-through yet", 289, 0, true, false, true},
        {"no processing mode and no analysis mode yet", 230, 0, false, false, false},
    };
    int startedOn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.build != startedOn) {
            if (startedOn)
                Stop();
            StartOn(c.build, c.kind);
            startedOn = c.build;
        } else {
            ClickOnPage(app::kWizardExit);
            StartWizard(c.kind);
        }
        EXPECT_TRUE(BindsItsElements(app::kWelcomePage));
        EXPECT_EQ(Text(W + welcome::Text).rfind(u"This wizard will guide you", 0), 0u);
        EXPECT_EQ(Visible(W + welcome::ModeIir), c.modes);
        EXPECT_EQ(Visible(W + welcome::ModeBackdrop), c.modes);
        if (c.modes) {
            EXPECT_EQ(View(W + welcome::ModePassThrough)->IsEnabled() != 0, c.passThrough);
        }
        EXPECT_EQ(View(W + welcome::AnalysisMode)->IsEnabled() != 0, c.analysis);
        EXPECT_EQ(View(W + welcome::MemoryButton)->IsEnabled() != 0, c.analysis);
        // A choice not offered is dimmed with its caption, the memory letter with its button.
        if (c.modes) {
            EXPECT_EQ(Dimmed(W + welcome::ModePassThroughCaption), !c.passThrough);
        }
        for (const int32_t text :
             {welcome::AnalysisModeCaption, welcome::MemoryButtonCaption, welcome::MemoryLetter})
            EXPECT_EQ(Dimmed(W + text), !c.analysis) << std::hex << text;
        // Without the modes the step choices take their place, captions and letter alike.
        const float shift = c.modes ? 0.0f : 48.0f;
        EXPECT_EQ(Top(W + welcome::CustomSteps), 172.0f - shift);
        EXPECT_EQ(Top(W + welcome::DelayStepCaption), 194.0f - shift);
        EXPECT_EQ(Top(W + welcome::MemoryLetter), 304.0f - shift);
    }
}

TEST_F(SourcePagesTest, WelcomeChoicesReachTheWizardCopyAndTheSteps) {
    StartOn(330);
    EXPECT_EQ(State(W + welcome::ModeIir), 1);
    Click(W + welcome::ModeFirCaption);
    EXPECT_EQ(Bank().memories[App().GetCurrentMemory()]->firMode, 1);
    EXPECT_EQ(State(W + welcome::ModeFir), 1);
    EXPECT_EQ(State(W + welcome::ModeIir), 0);
    Click(W + welcome::ModePassThrough);
    EXPECT_EQ(Bank().memories[App().GetCurrentMemory()]->firMode, 0);
    EXPECT_EQ(Bank().passThroughFlag, 1);
    EXPECT_EQ(State(W + welcome::ModePassThrough), 1);
    EXPECT_EQ(State(W + welcome::ModeFir), 0);

    // Analysis mode turns the steps off; a step turned on ends it; custom brings all back.
    Click(W + welcome::AnalysisMode);
    EXPECT_EQ(Option(app::kWizardPassThrough), 1);
    EXPECT_EQ(State(W + welcome::DelayStep), 0);
    EXPECT_EQ(State(W + welcome::CustomSteps), 0);
    Click(W + welcome::DeEqStep);
    EXPECT_EQ(Option(app::kWizardPassThrough), 0);
    EXPECT_EQ(State(W + welcome::DeEqStep), 1);
    EXPECT_EQ(State(W + welcome::AnalysisMode), 0);
    Click(W + welcome::SwitchStep);
    EXPECT_EQ(Option(app::kWizardAutoSwitchChoice), 1);
    Click(W + welcome::SwitchStep);
    EXPECT_EQ(Option(app::kWizardAutoSwitchChoice), 0);

    // Next plans the steps: no delay step, no switch step, de-equalisation kept.
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), S);
    for (const app::WizardStep& step : App().WizardSteps()) {
        if (step.step == 4 || step.step == 7) {
            EXPECT_EQ(step.enabled, 0) << step.step;
        }
        if (step.step == 5 || step.step == 6) {
            EXPECT_EQ(step.enabled, 1) << step.step;
        }
    }
}

TEST_F(SourcePagesTest, StoredAnalysisModeGivesWayWhereItIsNotOffered) {
    StartOn(330);
    Click(W + welcome::AnalysisMode);
    ASSERT_EQ(Option(app::kWizardPassThrough), 1);
    ClickOnPage(app::kWizardExit);
    // The input wizard offers no analysis mode: it is off with every step on.
    StartWizard(1);
    EXPECT_EQ(Option(app::kWizardPassThrough), 0);
    EXPECT_EQ(Option(app::kWizardDelayChoice), 1);
    EXPECT_EQ(State(W + welcome::CustomSteps), 1);
}

TEST_F(SourcePagesTest, PassThroughMemoryFromTheMenuAsksBeforeTakingTheOverall) {
    StartOn(330);
    ASSERT_EQ(Bank().specialMemory, 7);
    EXPECT_EQ(Text(W + welcome::MemoryLetter), u"A");
    {
        plat::ScriptedPopupMenus menus;
        menus.Choose(0x8D02);
        Click(W + welcome::MemoryButton);
        ASSERT_EQ(menus.Records().size(), 1u);
        const plat::PopupMenuRecord shown = menus.Records().front();
        EXPECT_EQ(shown.menu.items.size(), 8u);
        EXPECT_EQ(shown.menu.items[7].text, u"H");
        EXPECT_EQ(shown.flags, plat::tpm::RightButton);
    }
    EXPECT_EQ(Text(W + welcome::MemoryLetter), u"C");
    EXPECT_EQ(Bank().passThroughMemory, 2);
    EXPECT_TRUE(Messages().empty());

    // H is the Memory Overall: only Yes takes it, and the overall moves on round to A.
    for (int32_t answer : {app::MessageBoxUI::kNo, app::MessageBoxUI::kYes}) {
        plat::ScriptedPopupMenus menus;
        menus.Choose(0x8D07);
        Click(W + welcome::MemoryButton);
        ASSERT_EQ(Messages().size(), answer == app::MessageBoxUI::kNo ? 1u : 2u);
        EXPECT_EQ(Messages().back(), 82);
        Click(answer);
    }
    EXPECT_EQ(Text(W + welcome::MemoryLetter), u"H");
    EXPECT_EQ(Bank().passThroughMemory, 7);
    EXPECT_EQ(Bank().specialMemory, 0);
    // Nothing reached the live bank before the wizard ends.
    EXPECT_EQ(App().GetModel()->bank->passThroughMemory, 0);
}

TEST_F(SourcePagesTest, SourceTypeChoosesTheWiringAndTheOtherSources) {
    StartOn(330);
    EXPECT_TRUE(BindsItsElements(app::kSourceTypePage));
    InputEq& master = Master();
    master.inputMode = 1;
    master.sensitivities[3] = 101.5;
    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), S);
    EXPECT_EQ(State(S + source::TwelveChannels), 1);
    EXPECT_EQ(State(S + source::SixChannels), 0);

    // Two channels: OPTICAL 1 goes off and stays disabled until another type is chosen.
    App().GetModel()->configSources[2]->available = 1;
    Click(S + source::TwoChannelsCaption);
    EXPECT_EQ(master.inputMode, 2);
    EXPECT_EQ(master.hiLevelPowerOn, 0);
    EXPECT_EQ(App().GetModel()->configSources[2]->available, 0);
    EXPECT_FALSE(View(S + source::Optical1Enabled)->IsEnabled());
    EXPECT_TRUE(Dimmed(S + source::Optical1EnabledCaption));
    Click(S + source::Optical1EnabledCaption);
    EXPECT_EQ(App().GetModel()->configSources[2]->available, 0);
    Click(S + source::TwelveChannels);
    EXPECT_EQ(master.inputMode, 1);
    EXPECT_EQ(master.hiLevelPowerOn, 1);
    EXPECT_TRUE(View(S + source::Optical1Enabled)->IsEnabled());
    EXPECT_FALSE(Dimmed(S + source::Optical1EnabledCaption));
    EXPECT_EQ(State(S + source::Optical1Enabled), 0);
    Click(S + source::Optical1Enabled);
    EXPECT_EQ(App().GetModel()->configSources[2]->available, 1);
    EXPECT_EQ(State(S + source::Optical1Enabled), 1);
    const int aux = App().GetModel()->configSources[1]->available;
    Click(S + source::AuxEnabledCaption);
    EXPECT_EQ(App().GetModel()->configSources[1]->available, aux ? 0 : 1);
    EXPECT_EQ(State(S + source::AuxEnabled), aux ? 0 : 1);

    // Changed and back again before Next keeps the user's values.
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kMasterInput);
    EXPECT_EQ(master.sensitivities[3], 101.5);
    // A real change resets the twelve sensitivities and levels.
    ClickOnPage(app::kWizardBack);
    ASSERT_EQ(OpenId(), S);
    Click(S + source::SixChannels);
    EXPECT_EQ(master.hiLevelPowerOn, 0);
    master.levels[11] = 50.0;
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kMasterInput);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(master.sensitivities[i], 116.0) << i;
        EXPECT_EQ(master.levels[i], 100.0) << i;
    }
}

TEST_F(SourcePagesTest, AnalysisModeKeepsTheMasterOnTwelveChannels) {
    StartOn(330);
    Master().inputMode = 0;
    Click(W + welcome::AnalysisMode);
    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), S);
    EXPECT_EQ(Master().inputMode, 1);
    EXPECT_EQ(Master().hiLevelPowerOn, 1);
    EXPECT_EQ(State(S + source::TwelveChannels), 1);
    EXPECT_FALSE(View(S + source::SixChannels)->IsEnabled());
    EXPECT_TRUE(Dimmed(S + source::SixChannelsCaption));
    EXPECT_TRUE(Dimmed(S + source::TwoChannelsCaption));
    EXPECT_FALSE(Dimmed(S + source::TwelveChannelsCaption));
    Click(S + source::SixChannelsCaption);
    EXPECT_EQ(Master().inputMode, 1);
    // Back on the welcome page without the analysis, every type is offered again.
    ClickOnPage(app::kWizardBack);
    Click(W + welcome::CustomSteps);
    ClickOnPage(app::kWizardNext);
    ASSERT_EQ(OpenId(), S);
    EXPECT_TRUE(View(S + source::SixChannels)->IsEnabled());
    EXPECT_FALSE(Dimmed(S + source::SixChannelsCaption));
}

TEST_F(SourcePagesTest, SourceCheckEndsTheBulkUpdateAndLeadsToTheResultPage) {
    Unit().State().firmwareVersion[3] = 330;
    Start({.simulatedUnit = true});
    // First page of the de-equalisation wizard.
    StartWizard(2);
    ASSERT_EQ(OpenId(), kSourceCheck);
    EXPECT_TRUE(BindsItsElements(app::kSourceCheckQuestPage));
    EXPECT_EQ(Text(kSourceCheck + ids::WizardSourceCheckQuest::Text).rfind(u"For optimal De-EQ tuning", 0),
              0u);
    EXPECT_EQ(Page(kSourceCheck)->NextPage(), 0x27000);
    const size_t before = RequestCount();
    ClickOnPage(app::kWizardNext);
    EXPECT_EQ(OpenId(), kSensInfo);
    EXPECT_EQ(Count(0xC0, before), 1);
    Stop();

    // In the I/O wizard it asks the plain question; twelve channels take the other result
    // page. Skip leaves it too.
    Start({.simulatedUnit = true});
    StartWizard(0);
    Master().inputMode = 1;
    EnterPage(kSourceCheck);
    EXPECT_EQ(Text(kSourceCheck + ids::WizardSourceCheckQuest::Text).rfind(u"Press 'Next' to check", 0), 0u);
    EXPECT_EQ(Page(kSourceCheck)->NextPage(), 0x28000);
    const size_t skipped = RequestCount();
    ClickOnPage(app::kWizardSkip);
    EXPECT_NE(OpenId(), kSourceCheck);
    EXPECT_EQ(Count(0xC0, skipped), 1);
}

} // namespace
} // namespace source_pages_test
} // namespace wizardtest
