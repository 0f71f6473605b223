// The wizard page base on the headless display: opening the first page starts the wizard,
// the navigation buttons walk the current sequence by included steps, Skip, Exit and
// Finish, the first-button rule, and the step labels' states and colours.

#include "app/generic_wizard_page_ui.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/temp_folder.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/objects_wnd.h"
#include "toolkit/views/text_view_classes.h"
#include "toolkit/views/view_classes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using app::GenericWizardPageUI;

// Records the wizard services the base calls.
class WizardApp : public app::Quenta2App {
public:
    using Quenta2App::Quenta2App;
    int ApplyConfiguration(int mode) override {
        applied.push_back(mode);
        return 0;
    }
    void ResetWizardPagesAfter(toolkit::InterfaceCtrl* page) override { resets.push_back(page->GetId()); }
    using Quenta2App::ResetWizardPagesAfter;
    std::vector<int> applied;
    std::vector<int32_t> resets;
};

toolkit::InterfaceCtrl* MakePage(app::Quenta2App* a, const app::PageEntry& e) {
    return new app::BoundPanel<GenericWizardPageUI>(a, e.id, e.step, e.back, e.next);
}

const app::AppFactories& PageFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f;
        for (auto& p : f.pages)
            p = &MakePage;
        return f;
    }();
    return factories;
}

class WizardPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::WindowClass cls;
        cls.name = "test.wizard.main";
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        main_ = plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 100,
                                     50, 1020, 600, 0, 0, nullptr);
        app::AppOptions options;
        options.view.readDescription = false;
        options.view.programFolder = u"/nonexistent-program-folder";
        options.dataHome = folder_ / "data";
        options.factories = &PageFactories();
        app_ = std::make_unique<WizardApp>(main_, options);
        for (app::WizardStep& step : app_->MutableWizardSteps())
            step.enabled = 1;
    }
    void TearDown() override {
        app_.reset();
        plat::DestroyWindow(main_);
        plat::headless::Pump();
    }
    GenericWizardPageUI* Page(int32_t id) { return dynamic_cast<GenericWizardPageUI*>(app_->FindPage(id)); }
    // A press and release inside a navigation button at a point other than (0, 0).
    void Press(GenericWizardPageUI* page, int32_t buttonId) {
        toolkit::ObjectsWnd view(app_.get(), buttonId, nullptr, toolkit::kElementMultiState, 0);
        page->OnButton(&view, 1, 1, 5, 5, 1);
        page->OnButton(&view, 0, 1, 5, 5, 0);
    }
    // The release of the button that opened a page from another one: the page drops it.
    void OpeningRelease(GenericWizardPageUI* page) {
        toolkit::ObjectsWnd view(app_.get(), app::kWizardNext, nullptr, toolkit::kElementMultiState, 0);
        page->OnButton(&view, 0, 1, 5, 5, 0);
    }
    GenericWizardPageUI* OpenPage() {
        for (toolkit::InterfaceCtrl* p : *app_->CurrentWizardPages())
            if (static_cast<GenericWizardPageUI*>(p)->IsOpen())
                return static_cast<GenericWizardPageUI*>(p);
        return nullptr;
    }
    void Exclude(int stage) {
        for (app::WizardStep& step : app_->MutableWizardSteps())
            if (step.step == stage)
                step.enabled = 0;
    }
    int State(int stage) {
        for (const app::WizardStep& step : app_->WizardSteps())
            if (step.step == stage)
                return step.state;
        return -1;
    }

    TempFolder folder_;
    plat::RecordingMessageBoxes boxes_;
    plat::Hwnd main_ = 0;
    std::unique_ptr<WizardApp> app_;
};

TEST_F(WizardPageTest, TheFirstPageStartsTheWizardWithBackDisabled) {
    app_->SetWizardKind(4); // output configuration: 0x21000 .. 0x20300
    GenericWizardPageUI* first = Page(0x21000);
    first->OpenAt(500, 300);
    EXPECT_TRUE(first->IsOpen());
    EXPECT_TRUE(first->IsFirstPage());
    EXPECT_FALSE(plat::IsWindowVisible(main_));
    EXPECT_FALSE(plat::IsWindowEnabled(main_));
    EXPECT_EQ(State(8), app::kStepCurrent);
    EXPECT_TRUE(first->Button(app::kWizardBack)->IsVisible());
    EXPECT_FALSE(first->Button(app::kWizardBack)->IsEnabled());
    EXPECT_TRUE(first->Button(app::kWizardExit)->IsVisible()); // no next page id: Exit, not Skip
    EXPECT_FALSE(first->Button(app::kWizardSkip)->IsVisible());
    EXPECT_FALSE(first->Button(app::kWizardFinish)->IsVisible());
    // The first page reacts to its first release.
    Press(first, app::kWizardNext);
    EXPECT_EQ(OpenPage(), Page(0x22000));
    EXPECT_EQ(State(8), app::kStepDone);
    EXPECT_EQ(State(9), app::kStepCurrent);
    EXPECT_EQ(app_->resets, std::vector<int32_t>{0x21000});
}

TEST_F(WizardPageTest, APageOpenedFromAnotherIgnoresItsFirstButtonEventAndPointZero) {
    app_->SetWizardKind(4);
    Page(0x21000)->OpenAt(500, 300);
    Press(Page(0x21000), app::kWizardNext);
    GenericWizardPageUI* second = Page(0x22000);
    ASSERT_TRUE(second->IsOpen());
    toolkit::ObjectsWnd next(app_.get(), app::kWizardNext, nullptr, toolkit::kElementMultiState, 0);
    second->OnButton(&next, 0, 1, 5, 5, 0); // the release that opened it
    EXPECT_TRUE(second->IsOpen());
    second->OnButton(&next, 1, 1, 0, 0, 1); // at (0, 0): ignored
    second->OnButton(&next, 0, 1, 0, 0, 0);
    EXPECT_TRUE(second->IsOpen());
    Press(second, app::kWizardNext);
    EXPECT_EQ(OpenPage(), Page(0x23000));
}

TEST_F(WizardPageTest, NextAndBackPassOverExcludedSteps) {
    app_->SetWizardKind(2); // 0x20500 (3) .. 0x29000 (4) .. 0x20800 (5) .. 0x20300 (10)
    Exclude(4);
    GenericWizardPageUI* page = Page(0x27000); // the last page of stage 3
    Page(0x20500)->OpenAt(500, 300);
    Page(0x20500)->Close(0);
    page->OpenAt(500, 300);
    OpeningRelease(page);
    Press(page, app::kWizardNext);
    EXPECT_EQ(OpenPage(), Page(0x20800)); // stage 4's pages passed over
    GenericWizardPageUI* flattener = Page(0x20800);
    OpeningRelease(flattener);
    EXPECT_EQ(State(5), app::kStepCurrent);
    // A back page id is followed even to a page whose step is not included.
    Press(flattener, app::kWizardBack);
    EXPECT_EQ(OpenPage(), Page(0x29000));
    EXPECT_NE(State(5), app::kStepCurrent); // left by Back: reset
}

TEST_F(WizardPageTest, SkipShowsInsteadOfExitAndLandsOnTheLastPageWhenItsTargetIsMissing) {
    app_->SetWizardKind(2);
    GenericWizardPageUI* quest = Page(0x20800); // next page id 0x20C00: not in this sequence
    quest->OpenAt(500, 300);
    EXPECT_TRUE(quest->Button(app::kWizardSkip)->IsVisible());
    EXPECT_FALSE(quest->Button(app::kWizardExit)->IsVisible());
    OpeningRelease(quest);
    Press(quest, app::kWizardSkip);
    EXPECT_EQ(OpenPage(), Page(0x20300));
    EXPECT_EQ(State(5), app::kStepPassedOver);
}

TEST_F(WizardPageTest, TheLastPageShowsOnlyFinishAndFinishingAppliesOnce) {
    app_->SetWizardKind(4);
    Page(0x21000)->OpenAt(500, 300);
    GenericWizardPageUI* last = Page(0x20300);
    Page(0x21000)->Close(0);
    last->OpenAt(500, 300);
    EXPECT_TRUE(last->IsLastPage());
    for (int32_t id : {app::kWizardBack, app::kWizardExit, app::kWizardNext})
        EXPECT_FALSE(last->Button(id)->IsVisible()) << id;
    EXPECT_TRUE(last->Button(app::kWizardFinish)->IsVisible());
    OpeningRelease(last);
    Press(last, app::kWizardFinish);
    EXPECT_FALSE(last->IsOpen());
    EXPECT_TRUE(plat::IsWindowVisible(main_));
    EXPECT_TRUE(plat::IsWindowEnabled(main_));
    EXPECT_EQ(app_->applied, std::vector<int>{0});
}

TEST_F(WizardPageTest, ExitBringsTheMainWindowBackAndAppliesTheInputs) {
    app_->SetWizardKind(4);
    GenericWizardPageUI* first = Page(0x21000);
    first->OpenAt(500, 300);
    Press(first, app::kWizardExit);
    EXPECT_FALSE(first->IsOpen());
    EXPECT_TRUE(plat::IsWindowVisible(main_));
    EXPECT_TRUE(plat::IsWindowEnabled(main_));
    EXPECT_EQ(app_->applied, std::vector<int>{1});
}

TEST(WizardSteps, LabelColourTable) {
    EXPECT_EQ(app::StepLabelColour(1, app::kStepToDo), 0xFFFFFFu);
    EXPECT_EQ(app::StepLabelColour(1, app::kStepDone), 0x7F26u);
    EXPECT_EQ(app::StepLabelColour(1, app::kStepPassedOver), 0x6B6B6Bu);
    EXPECT_EQ(app::StepLabelColour(1, app::kStepCurrent), 0xC6u);
    EXPECT_EQ(app::StepLabelColour(0, app::kStepCurrent), 0x6B6B6Bu);
}

TEST_F(WizardPageTest, EnteringAPageNormalisesTheStepsAroundIt) {
    app_->SetWizardKind(2);
    Page(0x29000)->OpenAt(500, 300); // stage 4
    Page(0x29000)->OnEnter();
    EXPECT_EQ(State(3), app::kStepPassedOver); // earlier, untouched
    EXPECT_EQ(State(4), app::kStepCurrent);
    EXPECT_EQ(State(5), app::kStepToDo);
    EXPECT_EQ(Page(0x29000)->StepLabelCount(), 11); // one per step (at most 15)
}

} // namespace

namespace {

// The pages of the shipped description are popups holding their own navigation: a caption
// shows and hides with its button, and a click on it counts for the button.
TEST(WizardPageShipped, CaptionsFollowTheirButtonsAndAClickOnOneCountsForItsButton) {
    if (!std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.sys"))
        GTEST_SKIP() << "the packs are not built (target resources)";
    toolkit::RegisterValueViewClasses();
    toolkit::RegisterTextViewClasses();
    toolkit::RegisterValueControllerClasses();
    toolkit::RegisterTextControllerClasses();
    TempFolder folder;
    plat::RecordingMessageBoxes boxes;
    plat::WindowClass cls;
    cls.name = "test.wizard.shipped.main";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    plat::Hwnd main =
        plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 100, 50,
                             1020, 600, 0, 0, nullptr);
    app::AppOptions options;
    options.view.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
    options.dataHome = folder / "data";
    options.factories = &PageFactories();
    {
        WizardApp application(main, options);
        ASSERT_EQ(application.StartupResult(), 0);
        for (app::WizardStep& step : application.MutableWizardSteps())
            step.enabled = 1;
        application.SetWizardKind(4); // output configuration: 0x21000 .. 0x20300
        auto* first = dynamic_cast<GenericWizardPageUI*>(application.FindPage(0x21000));
        ASSERT_NE(first, nullptr);
        first->OpenAt(600, 400);
        plat::headless::Pump();

        std::vector<toolkit::ObjectsWnd*> views;
        ASSERT_TRUE(application.FindViewsById(0x21000, &views));
        toolkit::InterfaceUI* frame = views.front()->AsFrame();
        ASSERT_NE(frame, nullptr);
        // The page stays on screen while the wizard hides the main window.
        EXPECT_FALSE(plat::IsWindowVisible(main));
        EXPECT_TRUE(plat::IsWindowVisible(frame->GetHwnd()));
        // Back (disabled on the first page), Next and Exit with their captions; no Skip, no Finish.
        for (int32_t id :
             {app::kWizardBack, app::kWizardNext, app::kWizardExit, app::kWizardSkip, app::kWizardFinish}) {
            const bool shown = id != app::kWizardSkip && id != app::kWizardFinish;
            ASSERT_NE(frame->FindChild(id + app::kWizardCaptionOffset), nullptr) << std::hex << id;
            EXPECT_EQ(frame->FindChild(id)->IsVisible() != 0, shown) << std::hex << id;
            EXPECT_EQ(frame->FindChild(id + app::kWizardCaptionOffset)->IsVisible() != 0, shown)
                << std::hex << id;
        }
        EXPECT_FALSE(frame->FindChild(app::kWizardBack + app::kWizardCaptionOffset)->IsEnabled());

        // A click on the Next caption moves to the next page.
        const plat::RectF r = frame->FindChild(app::kWizardNext + app::kWizardCaptionOffset)->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
        plat::ClientToScreen(frame->GetHwnd(), &p);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Pump();
        EXPECT_FALSE(first->IsOpen());
        auto* second = dynamic_cast<GenericWizardPageUI*>(application.FindPage(0x22000));
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->IsOpen());
    }
    plat::DestroyWindow(main);
    plat::headless::Pump();
}

} // namespace
