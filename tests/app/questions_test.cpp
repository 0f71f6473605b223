// Every question the program asks, in the program's own message box built from the program
// folder's description and images, answered by clicking its buttons through the headless
// display's input routing: the box shows the button set of the question, and the answer
// of the button clicked reaches the question's callback, with the check box's state.

#include "app/message_box_ui.h"
#include "base/utf16.h"
#include "platform/draw/text.h"
#include "platform/window/headless.h"
#include "tests/app/app_fixture.h"
#include "tests/support/gui_harness.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/view_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Box = app::MessageBoxUI;

struct Answered {
    std::string callback;
    int answer = 0;
    int remember = 0;
    bool operator==(const Answered&) const = default;
};

// The application with every answer callback recording what reached it instead of acting.
class AnswerApp : public apptest::RecordingApp {
public:
    using RecordingApp::RecordingApp;
    std::vector<Answered> answers;

#define QHD_RECORD_ANSWER(name)                                                                              \
    void name(int answer, int remember) override {                                                           \
        answers.push_back({#name, answer, remember});                                                        \
    }
    QHD_RECORD_ANSWER(OnAnswerOutputLink)
    QHD_RECORD_ANSWER(OnAnswerSaveBeforeExit)
    QHD_RECORD_ANSWER(OnAnswerResetDistances)
    QHD_RECORD_ANSWER(OnAnswerResetOffline)
    QHD_RECORD_ANSWER(OnAnswerResetUnit)
    QHD_RECORD_ANSWER(OnAnswerStandardMode)
    QHD_RECORD_ANSWER(OnAnswerEqLink)
    QHD_RECORD_ANSWER(OnAnswerChannelCopy)
    QHD_RECORD_ANSWER(OnAnswerDisconnected)
    QHD_RECORD_ANSWER(OnAnswerStartUpdate)
    QHD_RECORD_ANSWER(OnAnswerFinalize)
    QHD_RECORD_ANSWER(OnAnswerOverwriteUnit)
    QHD_RECORD_ANSWER(OnAnswerFinalizeBeforeExit)
    QHD_RECORD_ANSWER(OnAnswerFirmwareOutdated)
    QHD_RECORD_ANSWER(OnAnswerUpdateAvailable)
    QHD_RECORD_ANSWER(OnAnswerResetData)
    QHD_RECORD_ANSWER(OnAnswerFinalizeBeforeUpdate)
    QHD_RECORD_ANSWER(OnAnswerOverallMemory)
    QHD_RECORD_ANSWER(OnAnswerFirSetup)
    QHD_RECORD_ANSWER(OnAnswerOutputWizard)
    QHD_RECORD_ANSWER(OnAnswerDelayLimit)
    QHD_RECORD_ANSWER(OnAnswerSyncDone)
#undef QHD_RECORD_ANSWER
};

class Questions : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path folder = QHD_BIN_DIR;
        if (!std::filesystem::exists(folder / "quentaHD.sys") ||
            !std::filesystem::exists(folder / "quentaHD.dat"))
            GTEST_SKIP() << "the packs are not built (target resources)";
        toolkit::RegisterValueViewClasses();
        toolkit::RegisterValueControllerClasses();
        mainWindow = apptest::MakeMainWindow();
        app::AppOptions options = apptest::Options(home);
        options.view.readDescription = true;
        options.view.programFolder = Utf8ToUtf16(folder.string());
        application = std::make_unique<AnswerApp>(mainWindow, options);
        ASSERT_EQ(application->StartupResult(), 0);
        box = application->GetMessageBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->HasElement());
        plat::headless::Pump();
    }
    void TearDown() override {
        application.reset();
        if (mainWindow)
            plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }

    toolkit::BaseObject* View(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        application->FindViewsById(id, &views);
        return views.empty() ? nullptr : static_cast<toolkit::BaseObject*>(views.front());
    }
    // The ids of the answer buttons the box shows.
    std::vector<int32_t> ShownButtons() const {
        std::vector<int32_t> out;
        for (const app::AnswerButton& b : Box::kAnswerButtons)
            if (toolkit::BaseObject* v = View(b.id); v && v->IsVisible())
                out.push_back(b.id);
        return out;
    }
    // The middle of a control of the box on the screen.
    plat::Point Middle(int32_t id) const {
        toolkit::BaseObject* view = View(id);
        const plat::RectF r = view->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
        plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
        return p;
    }
    void Click(int32_t id) {
        const plat::Point p = Middle(id);
        plat::headless::MoveMouse(p.x, p.y);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Pump();
    }

    apptest::ScopedHome home;
    plat::RecordingMessageBoxes systemBoxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<AnswerApp> application;
    Box* box = nullptr;
};

constexpr int32_t kOk = Box::kOk, kCancel = Box::kCancel, kYes = Box::kYes, kNo = Box::kNo;
constexpr int32_t kFirst = Box::kFirst, kSecond = Box::kSecond;

// Each question with the icon and button set the program asks it with.
struct Question {
    int message;
    int icon;
    int set;
    const char* callback;
};

const Question kQuestions[] = {
    {16, app::kIconWarning, 3, "OnAnswerOutputLink"},
    {17, app::kIconQuestion, 1, "OnAnswerSaveBeforeExit"}, // a forced exit
    {17, app::kIconQuestion, 2, "OnAnswerSaveBeforeExit"},
    {18, app::kIconQuestion, 1, "OnAnswerResetDistances"},
    {21, app::kIconInformation, 3, "OnAnswerResetOffline"},
    {22, app::kIconWarning, 3, "OnAnswerResetUnit"},
    {24, app::kIconWarning, 3, "OnAnswerStandardMode"},
    {25, app::kIconWarning, 3, "OnAnswerEqLink"},
    {26, app::kIconWarning, 3, "OnAnswerChannelCopy"},
    {27, app::kIconWarning, 3, "OnAnswerDisconnected"},
    {29, app::kIconWarning, 3, "OnAnswerStartUpdate"},
    {32, app::kIconWarning, 1, "OnAnswerFinalize"},
    {34, app::kIconWarning, 3, "OnAnswerOverwriteUnit"},
    {41, app::kIconWarning, 2, "OnAnswerFinalizeBeforeExit"},
    {55, app::kIconWarning, 4, "OnAnswerFirmwareOutdated"},
    {68, app::kIconInformation, 1, "OnAnswerUpdateAvailable"},
    {70, app::kIconWarning, 1, "OnAnswerResetData"},
    {71, app::kIconWarning, 3, "OnAnswerResetData"},
    {72, app::kIconWarning, 2, "OnAnswerFinalizeBeforeUpdate"},
    {82, app::kIconWarning, 1, "OnAnswerOverallMemory"},
    {86, app::kIconQuestion, 2, "OnAnswerFirSetup"},
    {106, app::kIconWarning, 2, "OnAnswerOutputWizard"},
};

// The buttons of each set, left to right, and the answer each gives.
const std::vector<std::pair<int32_t, int>> kSets[5] = {
    {{kOk, app::kAnswerOk}},
    {{kYes, app::kAnswerYes}, {kNo, app::kAnswerNo}},
    {{kYes, app::kAnswerYes}, {kNo, app::kAnswerNo}, {kCancel, app::kAnswerCancel}},
    {{kOk, app::kAnswerOk}, {kCancel, app::kAnswerCancel}},
    {{kFirst, app::kAnswerFirst}, {kSecond, app::kAnswerSecond}, {kCancel, app::kAnswerCancel}},
};

TEST_F(Questions, EachButtonOfEveryQuestionReachesItsCallback) {
    for (const Question& q : kQuestions) {
        for (const auto& [button, answer] : kSets[q.set]) {
            SCOPED_TRACE("message " + std::to_string(q.message) + ", button " + std::to_string(button));
            application->answers.clear();
            application->ShowMessage(q.message, q.icon, q.set, u"Question text", {});
            plat::headless::Pump();
            ASSERT_TRUE(box->IsShown());
            std::vector<int32_t> expected;
            for (const auto& b : kSets[q.set])
                expected.push_back(b.first);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(ShownButtons(), expected);
            EXPECT_EQ(View(Box::kIcon)->GetState(), q.icon);
            // The buttons stand in a row, left to right in the set's order.
            for (size_t i = 1; i < kSets[q.set].size(); ++i)
                EXPECT_LT(Middle(kSets[q.set][i - 1].first).x, Middle(kSets[q.set][i].first).x);
            Click(button);
            EXPECT_FALSE(box->IsShown());
            EXPECT_EQ(application->answers, (std::vector<Answered>{{q.callback, answer, 0}}));
        }
    }
    // Nothing went to the system's box.
    EXPECT_TRUE(systemBoxes.Records().empty());
}

// Every button set and every icon of the box as the user sees it, against golden pictures
// (tests/app/golden): the icon, the caption, the text and the buttons centred in a row. The
// box sized for one question keeps its texts' size for the next: the first one shown again
// looks as it did.
TEST_F(Questions, EachButtonSetAndIconAsItsGoldenPicture) {
    ASSERT_TRUE(plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"));
    struct Look {
        int message;
        int icon;
        int set;
        const char* name;
    };
    const Look looks[] = {
        {1, app::kIconError, 0, "error_ok"},
        {18, app::kIconQuestion, 1, "question_yes_no"},
        {41, app::kIconWarning, 2, "warning_yes_no_cancel"},
        {21, app::kIconInformation, 3, "information_ok_cancel"},
        {55, app::kIconWarning, 4, "warning_three_choices"},
    };
    std::vector<toolkit::ObjectsWnd*> frames;
    application->FindViewsById(app::kMessageBoxId, &frames);
    ASSERT_FALSE(frames.empty());
    toolkit::InterfaceUI* frame = frames.front()->AsFrame();
    ASSERT_NE(frame, nullptr);
    std::vector<Look> shown(std::begin(looks), std::end(looks));
    shown.push_back(looks[0]);
    for (const Look& look : shown) {
        SCOPED_TRACE(look.name);
        application->ShowMessage(look.message, look.icon, look.set,
                                 u"The settings of the unit will change.\nPress a button to go on.", {});
        plat::headless::Pump();
        ASSERT_TRUE(box->IsShown());
        const plat::Surface* picture = frame->GetShownPicture();
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(testgui::MatchesGolden(
            *picture, std::string(QHD_SOURCE_DIR) + "/tests/app/golden/message_box_" + look.name + ".png",
            look.name));
        Click(kSets[look.set].front().first);
        ASSERT_FALSE(box->IsShown());
    }
}

// The don't-show-again box is offered where the question may be remembered; a click ticks
// it, and the callback gets it ticked. A press that leaves its button answers nothing.
TEST_F(Questions, CheckBoxStateAndAPressMovedOffItsButton) {
    application->ShowMessage(18, app::kIconQuestion, 1, u"Reset the distances?", {});
    plat::headless::Pump();
    ASSERT_TRUE(View(Box::kCheck)->IsVisible());
    Click(Box::kCheck);
    EXPECT_EQ(View(Box::kCheck)->GetState(), 1);
    const plat::Point yes = Middle(kYes);
    const plat::Point no = Middle(kNo);
    plat::headless::MoveMouse(yes.x, yes.y);
    plat::headless::PressButton(1, yes.x, yes.y);
    plat::headless::Pump();
    EXPECT_EQ(View(kYes)->GetState(), 1); // shows pressed while held
    plat::headless::MoveMouse(no.x, no.y);
    plat::headless::ReleaseButton(1, no.x, no.y);
    plat::headless::Pump();
    EXPECT_TRUE(box->IsShown());
    EXPECT_TRUE(application->answers.empty());
    EXPECT_EQ(View(kYes)->GetState(), 0);
    Click(kNo);
    EXPECT_EQ(application->answers, (std::vector<Answered>{{"OnAnswerResetDistances", app::kAnswerNo, 1}}));
    // Not offered for a question that is never remembered.
    application->ShowMessage(32, app::kIconWarning, 1, u"Finalize?", {});
    plat::headless::Pump();
    EXPECT_FALSE(View(Box::kCheck)->IsVisible());
    Click(kYes);
}

// The box is modal: the main window is disabled while it shows and enabled after.
TEST_F(Questions, TheBoxIsModalUntilAnswered) {
    application->ShowMessage(21, app::kIconInformation, 3, u"Reset?", {});
    plat::headless::Pump();
    EXPECT_FALSE(plat::IsWindowEnabled(mainWindow));
    Click(kCancel);
    EXPECT_TRUE(plat::IsWindowEnabled(mainWindow));
}

// The window manager's close on the box (its frame's close command) answers Cancel, or OK where
// that is the only button, so the question behind it shows next; a Yes/No question stays. A box
// that hid unanswered held every later question behind it: the program could no longer ask
// anything, not even before quitting.
TEST_F(Questions, TheWindowManagersCloseAnswersTheBoxOrKeepsItShown) {
    const std::pair<int, int> cases[] = {{0, app::kAnswerOk},
                                         {1, 0},
                                         {2, app::kAnswerCancel},
                                         {3, app::kAnswerCancel},
                                         {4, app::kAnswerCancel}};
    for (const auto& [set, answer] : cases) {
        SCOPED_TRACE("button set " + std::to_string(set));
        // Clicks at one place on a clock that stands would be double clicks.
        plat::headless::AdvanceClock(1000);
        application->answers.clear();
        application->ShowMessage(18, app::kIconQuestion, set, u"First", {});
        application->ShowMessage(21, app::kIconInformation, 3, u"Second", {});
        plat::headless::Pump();
        ASSERT_TRUE(box->IsShown());
        plat::SendMessage(box->GetWindowHandle(), plat::wm::SysCommand, plat::sc::Close, 0);
        plat::headless::Pump();
        ASSERT_TRUE(box->IsShown());
        EXPECT_TRUE(plat::IsWindowVisible(box->GetWindowHandle()));
        EXPECT_FALSE(plat::IsWindowEnabled(mainWindow));
        if (answer) {
            EXPECT_EQ(application->answers, (std::vector<Answered>{{"OnAnswerResetDistances", answer, 0}}));
            EXPECT_EQ(ShownButtons(), (std::vector<int32_t>{kOk, kCancel})) << "the second question";
        } else {
            EXPECT_TRUE(application->answers.empty());
            Click(kNo);
            ASSERT_TRUE(box->IsShown()) << "the second question";
        }
        plat::headless::AdvanceClock(1000);
        Click(kCancel);
        EXPECT_FALSE(box->IsShown());
        EXPECT_TRUE(plat::IsWindowEnabled(mainWindow));
    }
}

} // namespace
