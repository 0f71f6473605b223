// Wizard sequences with real wizard pages on the headless display: step planning and page
// links as a table of the welcome page's choices, the sensitivity result page by source
// type, preparing and starting each wizard kind, and the reset marks.
#include "tests/app/app_fixture.h"

#include "app/generic_wizard_page_ui.h"

#include <algorithm>

using namespace apptest;
using app::GenericWizardPageUI;

namespace {

// Builds one real page from its table entry, handing over the entry's id, step and back and next
// links. The tests later read these links back from the page, after the application has planned or
// swapped them.
toolkit::InterfaceCtrl* MakePage(app::Quenta2App* a, const app::PageEntry& e) {
    return new GenericWizardPageUI(a, e.id, e.step, e.back, e.next);
}

// One function fills every slot, because the page entry alone tells the pages apart. The table is
// a function-local static, built on first use and alive until the program ends, so the pointer
// given to each test's application stays valid.
const app::AppFactories& PageFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f;
        for (auto& p : f.pages)
            p = &MakePage;
        return f;
    }();
    return factories;
}

class WizardSequences : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<RecordingApp>(mainWindow, Options(home, &PageFactories()));
        ASSERT_EQ(application->StartupResult(), 0);
    }
    // The application was built on the main window, so it goes first and the window after it.
    void TearDown() override {
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    // Gives null for an id with no page or a page of another class. The tests use the result
    // unchecked, so the ids they pass must exist.
    GenericWizardPageUI* Page(int32_t id) {
        return dynamic_cast<GenericWizardPageUI*>(application->FindPage(id));
    }
    // Keeps the stored order of the steps, so comparing with a list checks their order as well as
    // which ones are on.
    std::vector<int> EnabledSteps() const {
        std::vector<int> out;
        for (const app::WizardStep& s : application->WizardSteps())
            if (s.enabled)
                out.push_back(s.step);
        return out;
    }
    std::vector<int32_t> SequenceIds(int kind) const {
        std::vector<int32_t> out;
        for (toolkit::InterfaceCtrl* p : application->PageSequence(kind))
            out.push_back(p->GetId());
        return out;
    }
    SetupModel& model() { return *application->GetModel(); }

    // Members are destroyed in reverse order, so the home folder and the message box recorder
    // outlive the application.
    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingApp> application;
};

// All rows run on one application, so each also shows that planning replaces the links left by the
// row before.
TEST_F(WizardSequences, StepPlanningFollowsTheWelcomeChoices) {
    struct Row {
        const char* name;
        int p, e, a, d;
        std::vector<int> steps; // of 4..7, enabled
        // Expected links of the pages 0x29000 (delay), 0x20800 (flattener), 0x20C00 (auto) and
        // 0x21000 (speaker).
        int32_t delayNext, flattenerBack, flattenerNext, autoBack, speakerBack;
    };
    // Take "delay and input switch": steps 4 and 7 are on, so the way forward is 0x29000, 0x20C00,
    // 0x21000, and back from 0x21000 it is 0x20C00, 0x29000, 0x20500. The skipped page 0x20800
    // still gets links, back to 0x29000 and on to 0x20C00.
    const std::vector<Row> rows = {
        {"none", 0, 0, 0, 0, {}, 0x21000, 0x20500, 0x21000, 0x20500, 0x20500},
        {"pass-through", 1, 0, 0, 0, {4, 5, 6}, 0x20800, 0x29000, 0x21000, 0x20500, 0x20800},
        {"delay", 0, 0, 0, 1, {4}, 0x21000, 0x29000, 0x21000, 0x29000, 0x29000},
        {"de-eq", 0, 1, 0, 0, {5, 6}, 0x20800, 0x20500, 0x21000, 0x20800, 0x20800},
        {"input switch", 0, 0, 1, 0, {7}, 0x20C00, 0x20500, 0x20C00, 0x20500, 0x20C00},
        {"delay and input switch", 0, 0, 1, 1, {4, 7}, 0x20C00, 0x29000, 0x20C00, 0x29000, 0x20C00},
        {"all but pass-through", 0, 1, 1, 1, {4, 5, 6, 7}, 0x20800, 0x29000, 0x20C00, 0x20800, 0x20C00},
    };
    application->SetWizardKind(0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // This points at the application's own options, so the writes below are what the planning
        // sees. All four are set in each row, leaving no choice over from the last one.
        int* o = application->WizardOptions();
        o[app::kWizardPassThrough] = r.p;
        o[app::kWizardDeEqChoice] = r.e;
        o[app::kWizardAutoSwitchChoice] = r.a;
        o[app::kWizardDelayChoice] = r.d;
        application->PlanWizardSteps();
        std::vector<int> steps;
        for (int s : EnabledSteps())
            if (s >= 4 && s <= 7)
                steps.push_back(s);
        EXPECT_EQ(steps, r.steps);
        EXPECT_EQ(Page(0x29000)->NextPage(), r.delayNext);
        EXPECT_EQ(Page(0x29000)->BackPage(), 0x20500); // unchanged
        EXPECT_EQ(Page(0x20800)->BackPage(), r.flattenerBack);
        EXPECT_EQ(Page(0x20800)->NextPage(), r.flattenerNext);
        EXPECT_EQ(Page(0x20C00)->BackPage(), r.autoBack);
        EXPECT_EQ(Page(0x20C00)->NextPage(), 0x21000); // unchanged
        EXPECT_EQ(Page(0x21000)->BackPage(), r.speakerBack);
    }
}

TEST_F(WizardSequences, SensitivityResultPageFollowsTheSourceType) {
    application->SetWizardKind(1);
    const std::vector<int32_t> ioWizard = SequenceIds(0);
    std::vector<int32_t> six = SequenceIds(1);
    const auto at = std::find(six.begin(), six.end(), 0x27000);
    ASSERT_NE(at, six.end());
    // The expected list differs in a single position: the result page must be swapped in place,
    // with nothing added or moved.
    std::vector<int32_t> twelve = six;
    twelve[at - six.begin()] = 0x28000;

    model().configSources[0]->inputMode = 1;
    application->SelectSensitivityResultPage();
    EXPECT_EQ(SequenceIds(1), twelve);
    // The page before the result page must link to the new one too, or Next would lead to a page
    // outside the sequence.
    EXPECT_EQ(Page(0x20500)->NextPage(), 0x28000);
    application->SelectSensitivityResultPage(); // already in place
    EXPECT_EQ(SequenceIds(1), twelve);
    EXPECT_EQ(SequenceIds(0), ioWizard); // other sequences untouched

    model().configSources[0]->inputMode = 0;
    application->SelectSensitivityResultPage();
    EXPECT_EQ(SequenceIds(1), six);
    EXPECT_EQ(Page(0x20500)->NextPage(), 0x27000);
}

TEST_F(WizardSequences, StartingAWizardPreparesTheCopyAndOpensItsFirstPage) {
    struct Row {
        std::function<void(app::Quenta2App&)> start;
        int kind;
        int32_t firstPage;
        std::vector<int> steps;
    };
    const std::vector<Row> rows = {
        {[](app::Quenta2App& a) { a.StartIoWizard(); }, 0, 0x20100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {[](app::Quenta2App& a) { a.StartInputWizard(); }, 1, 0x20100, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        {[](app::Quenta2App& a) { a.StartFlattenerWizard(); }, 2, 0x20500, {3, 4, 5, 6, 10}},
        {[](app::Quenta2App& a) { a.StartVarnetWizard(); }, 3, 0x24000, {9}},
        {[](app::Quenta2App& a) { a.OnAnswerOutputWizard(7, 0); }, 4, 0x21000, {8, 9, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        // Leftovers of an earlier run: every step enabled and done.
        for (app::WizardStep& s : application->MutableWizardSteps())
            s.enabled = 1, s.state = app::kStepDone;
        // These values go into the live model; the checks after the start look for them in its
        // config copies.
        model().sources[2]->available = 1;
        model().sources[2]->sensitivities[5] = 42.0;
        // FIR mode is 1 just for the flattener row, so across the rows the copy and the start
        // option must go from 0 to 1 and back to 0.
        model().bank->memories[model().currentMemory]->firMode = r.kind == 2 ? 1 : 0;
        int roles[4] = {1};
        model().outputs[4]->AssignSpeaker(-1, 4, 0, 1, roles, 1, 0);
        r.start(*application);
        EXPECT_EQ(application->GetWizardKind(), r.kind);
        EXPECT_EQ(EnabledSteps(), r.steps);
        // Only the done state is ruled out; a step may be in any other state once the wizard has
        // started.
        for (const app::WizardStep& s : application->WizardSteps()) {
            EXPECT_NE(s.state, app::kStepDone) << s.step;
        }
        EXPECT_EQ(model().configSources[2]->available, 1);
        EXPECT_EQ(model().configSources[2]->sensitivities[5], 42.0);
        EXPECT_EQ(model().configOutputs[4]->used, 1);
        EXPECT_EQ(model().configOutputs[4]->role, 1);
        EXPECT_EQ(model().configBank->memories[model().currentMemory]->firMode, r.kind == 2 ? 1 : 0);
        EXPECT_EQ(application->WizardOptions()[app::kWizardStartFir], r.kind == 2 ? 1 : 0);
        EXPECT_EQ(Page(r.firstPage)->IsOpen(), 1);
        EXPECT_EQ(Page(r.firstPage)->IsFirstPage(), 1);
        // The first two rows open the same page, 0x20100. Left open, it would let the second row's
        // IsOpen check pass without a start.
        Page(r.firstPage)->Close(1);
    }
}

TEST_F(WizardSequences, ResetMarksGoToThePagesAfterTheGivenOne) {
    application->SetWizardKind(2);
    const std::vector<toolkit::InterfaceCtrl*> pages = application->PageSequence(2);
    // Reads the marks anew at each call, in page order.
    auto marks = [&] {
        std::vector<int> out;
        for (toolkit::InterfaceCtrl* p : pages)
            out.push_back(dynamic_cast<GenericWizardPageUI*>(p)->IsMarkedForReset());
        return out;
    };
    // Walking the pages once clears every mark.
    for (toolkit::InterfaceCtrl* p : pages)
        dynamic_cast<GenericWizardPageUI*>(p)->SetDone(0);
    ASSERT_EQ(marks(), std::vector<int>(pages.size(), 0));

    application->ResetWizardPagesAfter(pages[4]);
    std::vector<int> expected(pages.size(), 1);
    // The given page itself stays unmarked: with pages[4], indexes 0 to 4 keep 0 and those from 5
    // on get 1.
    std::fill(expected.begin(), expected.begin() + 5, 0);
    EXPECT_EQ(marks(), expected);

    // A page outside the sequence marks nothing; a disconnection marks every page.
    for (toolkit::InterfaceCtrl* p : pages)
        dynamic_cast<GenericWizardPageUI*>(p)->SetDone(0);
    application->ResetWizardPagesAfter(application->FindPage(0x20100));
    EXPECT_EQ(marks(), std::vector<int>(pages.size(), 0));
    // The cast selects the overload without a page, through the interface the protocol uses.
    static_cast<device::ProtocolHost&>(*application).ResetWizardPagesAfter();
    EXPECT_EQ(marks(), std::vector<int>(pages.size(), 1));
}

} // namespace
