// Messages of the application: ShowMessage with its table from message id to answer
// callback, check box and parent panel; the answer callbacks; the remembered answers.
//
// One question is shown at a time. A question asked while the box shows another waits
// behind it with the pending request its asker left, and each callback runs with its own
// question's request, so no answer and no request is lost.

#include "app/quenta2_app.h"
#include "app/unit_commands.h"

#include "base/settings.h"
#include "platform/controls/message_box.h"
#include "platform/window/window.h"

namespace app {

namespace {

// Yes and Ok both count as consent, so one callback serves questions asked with either button set.
bool IsOk(int answer) {
    return answer == kAnswerOk || answer == kAnswerYes;
}

constexpr size_t kCaptionChars = 49;

// The system box of a button set. Set 4's two answers of the caller's own take the system
// box's Try Again and Continue.
constexpr uint32_t kSystemTypes[5] = {plat::mb::Ok, plat::mb::YesNo, plat::mb::YesNoCancel,
                                      plat::mb::OkCancel, plat::mb::CancelTryContinue};
// Indexed by the question's icon number, 0 to 3, so the order must follow the kIcon constants.
constexpr uint32_t kSystemIcons[4] = {plat::mb::IconWarning, plat::mb::IconError, plat::mb::IconInformation,
                                      plat::mb::IconQuestion};

} // namespace

// A route is chosen when the question is asked and travels with it through the queue. It names the
// callback for the answer, whether the box offers its check box, and the window the box belongs
// to. An id without a case, such as 23, gets the default route.
Quenta2App::MessageRoute Quenta2App::RouteOf(int message) {
    using P = MessageParent;
    using Q = Quenta2App;
    switch (message) {
    case 16:
        return {&Q::OnAnswerOutputLink, true, P::FilterEditorIfVisible};
    case 17:
        return {&Q::OnAnswerSaveBeforeExit, false, P::None};
    case 18:
        return {&Q::OnAnswerResetDistances, true, P::None};
    case 19:
    case 20:
        return {&Q::OnAnswerDelayLimit, true, P::None};
    case 21:
        return {&Q::OnAnswerResetOffline, true, P::None};
    case 22:
        return {&Q::OnAnswerResetUnit, false, P::None};
    case 24:
        return {&Q::OnAnswerStandardMode, true, P::None};
    case 25:
        return {&Q::OnAnswerEqLink, true, P::EqEditorIfVisible};
    case 26:
        return {&Q::OnAnswerChannelCopy, true, P::EqEditorIfVisible};
    case 27:
        return {&Q::OnAnswerDisconnected, false, P::None};
    case 28:
        return {&Q::OnAnswerSyncDone, false, P::None};
    case 29:
        return {&Q::OnAnswerStartUpdate, false, P::None};
    case 30:
        return {&Q::OnAnswerUpdateDone, false, P::None};
    case 32:
        return {&Q::OnAnswerFinalize, false, P::None};
    case 34:
        return {&Q::OnAnswerOverwriteUnit, false, P::None};
    case 39:
    case 40:
        return {&Q::OnAnswerRestartNeeded, false, P::None};
    case 41:
        return {&Q::OnAnswerFinalizeBeforeExit, false, P::None};
    case 50:
    case 51:
        return {&Q::OnAnswerAutoInputSwitch, true, P::EqEditorIfVisible};
    case 55:
        return {&Q::OnAnswerFirmwareOutdated, false, P::None};
    case 68:
        return {&Q::OnAnswerUpdateAvailable, false, P::None};
    case 70:
    case 71:
        return {&Q::OnAnswerResetData, true, P::None};
    case 72:
        return {&Q::OnAnswerFinalizeBeforeUpdate, false, P::None};
    case 78:
        return {&Q::OnAnswerSyncAborted, false, P::None};
    case 82:
        return {&Q::OnAnswerOverallMemory, false, P::WelcomePage};
    // A null callback makes this a plain notice: the route still gives it a parent window, and
    // AnswerQuestion goes straight on to the next question.
    case 85:
        return {nullptr, false, P::EqEditorIfVisible};
    case 86:
        return {&Q::OnAnswerFirSetup, false, P::None};
    case 87:
        return {&Q::OnAnswerTarvisConfig, true, P::SpeakerPages};
    case 91:
        return {&Q::OnAnswerFrontsLink, true, P::EqEditorIfVisible};
    case 96:
        return {&Q::OnAnswerEqFlat, true, P::TargetCurvesOrEqEditor};
    case 97:
        return {nullptr, false, P::MasterInputPage};
    case 98:
        return {&Q::OnAnswerFrequencyRange, true, P::FilterEditorIfVisible};
    case 99:
    case 100:
        return {&Q::OnAnswerFinalizeNeeded, false, P::VarnetPage};
    case 105:
        return {&Q::OnAnswerRestoreAllPass, true, P::FlattenerIfVisible};
    case 106:
        return {&Q::OnAnswerOutputWizard, false, P::None};
    case 112:
        return {&Q::OnAnswerRestoreTarget, true, P::TargetCurves};
    case 113:
        return {&Q::OnAnswerCloseCurveEditor, false, P::None};
    case 114:
        return {&Q::OnAnswerDeleteCurve, false, P::EqEditor};
    case 115:
        return {&Q::OnAnswerResetWifiModule, false, P::WifiIfVisible};
    case 117:
    case 118:
        return {&Q::OnAnswerRtaWarning, true, P::EqEditorIfVisible};
    case 119:
        return {&Q::OnAnswerRtaPinkNoise, true, P::EqEditorIfVisible};
    default:
        return {};
    }
}

MessageBoxUI* Quenta2App::GetMessageBox() const {
    return dynamic_cast<MessageBoxUI*>(Panel(kMessageBox));
}

// Asks without waiting for the answer: the question goes to the back of the queue and its callback
// runs from AnswerQuestion. The result is 1 whether or not the question could be queued, so it
// says nothing about the answer.
int Quenta2App::ShowMessage(int message, int icon, int buttons, const std::u16string& text,
                            const std::u16string& caption) {
    Question q;
    q.message = message;
    q.icon = icon;
    q.buttons = buttons;
    q.text = text;
    q.caption = caption;
    if (q.caption.empty()) {
        q.caption = LabelText(0);
        if (icon == kIconWarning || icon == kIconError)
            q.caption += u" - " + LabelText(icon == kIconWarning ? 2 : 3);
    }
    if (q.caption.size() > kCaptionChars)
        q.caption.resize(kCaptionChars);
    q.route = RouteOf(message);
    // Copied now because a later asker may overwrite pending_ before this question is answered;
    // AnswerQuestion puts the copy back.
    q.pending = pending_;
    SetBusy(0, 0, 0);
    if (message == 27)
        CloseAllPanels();
    // With no box to give an answer, a queued entry would stay at the front and hold up later
    // ones, so nothing is queued.
    if (!GetMessageBox())
        return 1;
    questions_.push_back(std::move(q));
    // A size of 1 means nothing else was waiting. With one question on screen the new one makes
    // the size 2, and it is shown when AnswerQuestion reaches it.
    if (questions_.size() == 1)
        ShowFrontQuestion();
    return 1;
}

// Puts up the question at the front of the queue but leaves it queued until its answer comes. A
// call while the box is shown does nothing, so AnswerQuestion can call it without checking.
void Quenta2App::ShowFrontQuestion() {
    MessageBoxUI* box = GetMessageBox();
    if (!box || questions_.empty() || box->IsShown())
        return;
    const Question& q = questions_.front();
    const auto window = [&](toolkit::InterfaceCtrl* panel, bool onlyIfVisible) -> plat::Hwnd {
        if (!panel || (onlyIfVisible && !panel->IsVisible()))
            return 0;
        return panel->GetWindowHandle();
    };
    plat::Hwnd parent = 0;
    switch (q.route.parent) {
    case MessageParent::None:
        break;
    case MessageParent::FilterEditorIfVisible:
        parent = window(Panel(kFilterEditor), true);
        break;
    case MessageParent::EqEditorIfVisible:
        parent = window(Panel(kEqEditor), true);
        break;
    case MessageParent::EqEditor:
        parent = window(Panel(kEqEditor), false);
        break;
    case MessageParent::WelcomePage:
        parent = window(Page(kWelcomePage), false);
        break;
    case MessageParent::SpeakerPages:
        parent = window(Page(kSelectSpeakerPage), true);
        if (!parent)
            parent = window(Page(kSelectXoSpeakerPage), false);
        break;
    case MessageParent::TargetCurvesOrEqEditor:
        parent = window(Panel(kTargetCurveManager), true);
        if (!parent)
            parent = window(Panel(kEqEditor), true);
        break;
    case MessageParent::TargetCurves:
        parent = window(Panel(kTargetCurveManager), false);
        break;
    case MessageParent::MasterInputPage:
        parent = window(Page(kMasterInputPage), false);
        break;
    case MessageParent::VarnetPage:
        parent = window(Page(kSelectVarnetPage), false);
        break;
    case MessageParent::FlattenerIfVisible:
        parent = window(Panel(kFlattener), true);
        break;
    case MessageParent::WifiIfVisible:
        parent = window(Panel(kWiFiModule), true);
        break;
    }
    if (FindElement(kMessageBoxId) && !FindElement(MessageBoxUI::kOk)) {
        // A box whose description holds no buttons could never be answered and would keep
        // the program disabled: the system's box asks the question instead.
        AnswerQuestion(AskWithSystemBox(q), 0);
        // AnswerQuestion has removed the question that q refers to and gone on to the next one, so
        // q must not be touched after it.
        return;
    }
    // The text and caption pointers stay valid while the question is at the front; AnswerQuestion
    // moves it out once the box reports its answer.
    box->Show(parent, q.icon, q.buttons, q.text.c_str(), q.caption.c_str(), &Quenta2App::AnswerQuestion,
              q.route.checkBox ? 1 : 0);
}

// Returns the answer directly instead of through a callback. Button set 3 gives an Ok and Cancel
// box, while a number outside 0 to 4 falls back to Ok alone; an icon outside 0 to 3 shows no icon.
int Quenta2App::AskWithSystemBox(const Question& q) {
    const uint32_t type = q.buttons >= 0 && q.buttons < 5 ? kSystemTypes[q.buttons] : plat::mb::Ok;
    const uint32_t icon = q.icon >= 0 && q.icon < 4 ? kSystemIcons[q.icon] : 0;
    const int32_t answer = plat::MessageBox(GetHwnd(), q.text, q.caption, type | icon);
    // Codes other than Try Again and Continue pass through unchanged, and the callbacks compare
    // them with kAnswerOk, kAnswerYes and kAnswerNo.
    return answer == plat::kIdTryAgain ? kAnswerFirst : answer == plat::kIdContinue ? kAnswerSecond : answer;
}

// Ends the front question: remove it, restore its request, run its callback, then show the next.
// It is removed before the callback so that a question asked inside the callback finds an empty
// queue and appears at once, or else waits behind those already there.
void Quenta2App::AnswerQuestion(int answer, int remember) {
    if (questions_.empty())
        return;
    const Question q = std::move(questions_.front());
    questions_.pop_front();
    // The callback works on its own question's request, whatever later askers left.
    pending_ = q.pending;
    if (q.route.callback)
        (this->*q.route.callback)(answer, remember);
    // If the callback has put up a question of its own, the IsShown test in ShowFrontQuestion
    // makes this call do nothing.
    ShowFrontQuestion();
}

// Keeps the answer in memory and in the registry under the name at the same index, so
// kAskAnswerNames must follow the order of AskAnswer. With the check box clear, an earlier stored
// answer stays.
void Quenta2App::RememberAnswer(AskAnswer which, int value, int remember) {
    if (!remember)
        return;
    askAnswers_[which] = value;
    SetRegistryInt(kAskAnswerNames[which], value);
}

// A connected unit brings up question 22 each time, whatever is remembered. Without one, a
// remembered answer replaces question 21, and -1 stands for no answer remembered.
void Quenta2App::ResetSettings() {
    if (IsMainUnitConnected()) {
        ShowMessage(22, kIconWarning, 3, MessageText(22));
    } else if (askAnswers_[kAskReset] != -1) {
        // The stored value is replayed as if just given and passes through IsOk again; a remember
        // of 0 avoids writing it back.
        OnAnswerResetOffline(askAnswers_[kAskReset], 0);
    } else {
        ShowMessage(21, kIconInformation, 3, MessageText(21));
    }
}

// OnAnswerResetDistances stores whichever answer was given, so a remembered No also skips the
// question and leaves the delays alone.
void Quenta2App::AskResetDistances() {
    if (askAnswers_[kAskDelayRif] != -1)
        OnAnswerResetDistances(askAnswers_[kAskDelayRif], 0);
    else
        ShowMessage(18, kIconQuestion, 1, MessageText(18));
}

// ---- answer callbacks ----

namespace {

void FocusIfVisible(toolkit::InterfaceCtrl* panel) {
    if (panel && panel->IsVisible())
        panel->SetFocus();
}

} // namespace

void Quenta2App::OnAnswerOutputLink(int answer, int remember) {
    FocusIfVisible(Panel(kFilterEditor));
    if (IsOk(answer))
        RememberAnswer(kAskXoLink, 1, remember);
    // A copy: linking the other ways of the position makes requests of their own.
    const PendingRequest request = pending_;
    CompleteOutputLink(request, IsOk(answer));
}

// Yes closes the program after SaveSetupDialog succeeds, No closes it at once. A dialog that
// reports false, or any other answer, leaves the program running.
void Quenta2App::OnAnswerSaveBeforeExit(int answer, int remember) {
    (void)remember;
    if (answer == kAnswerYes && !SaveSetupDialog())
        return;
    if (answer != kAnswerYes && answer != kAnswerNo)
        return;
    CloseApplication();
}

// The answer is stored before the checks, so No can be remembered as well as Yes. Clearing the
// delays needs Yes itself; Ok is not enough here.
void Quenta2App::OnAnswerResetDistances(int answer, int remember) {
    RememberAnswer(kAskDelayRif, answer, remember);
    if (answer != kAnswerYes || !model_)
        return;
    // The memory number indexes each output's blocks below, so a value outside the bank must stop
    // here.
    const int memory = model_->currentMemory;
    if (memory < 0 || memory >= MemoryBank::kMemories)
        return;
    for (auto& output : model_->outputs)
        if (output->used && output->blocks[memory].delay)
            output->blocks[memory].delay->Clear();
}

void Quenta2App::OnAnswerDelayLimit(int answer, int remember) {
    if (IsOk(answer))
        RememberAnswer(kAskMinFDS, 1, remember);
}

void Quenta2App::OnAnswerResetOffline(int answer, int remember) {
    if (!IsOk(answer) || !model_)
        return;
    RememberAnswer(kAskReset, 1, remember);
    // The defaults go on top of the cleared model, and the panels are reloaded last so that they
    // show the finished result.
    model_->Reset();
    model_->ApplyDefaultSetup(MainUnitFirmwareType());
    ReloadPanels();
}

void Quenta2App::OnAnswerResetUnit(int answer, int remember) {
    (void)remember;
    if (!IsOk(answer))
        return;
    // The command goes out before the link is dropped, since it needs the connection; the displays
    // are refreshed after both.
    unit::Send(*this, unit::ResetUnit);
    if (protocol_)
        protocol_->Disconnect(1);
    RefreshBatteryVoltage();
    RefreshDeviceInfo();
    ShowMessage(23, kIconInformation, 0, MessageText(23));
}

void Quenta2App::OnAnswerStandardMode(int answer, int remember) {
    if (!IsOk(answer) || !model_)
        return;
    RememberAnswer(kAskStdSwtLink, 1, remember);
    SetBusy(1, 1, 0);
    model_->bank->firstE8Flag = 0;
    unit::Send(*this, unit::JobWriteFlagE8);
    SetBusy(0, 0, 0);
}

void Quenta2App::OnAnswerEqLink(int answer, int remember) {
    FocusIfVisible(Panel(kEqEditor));
    if (IsOk(answer))
        RememberAnswer(kAskEqLink, 1, remember);
    // A copy: the refresh may ask for other links.
    const PendingRequest request = pending_;
    CompleteEqLink(request, IsOk(answer));
}

// Ok tries the connection again. Any other answer exits when GetSwMode gives 2, and otherwise sets
// mode 0 and keeps the program running.
void Quenta2App::OnAnswerDisconnected(int answer, int remember) {
    (void)remember;
    linkLost_ = 0;
    if (answer == kAnswerOk) {
        Reconnect();
        return;
    }
    if (GetSwMode() == 2) {
        Exit(1);
        return;
    }
    SetSwMode(0);
    RefreshDeviceInfo();
}

void Quenta2App::OnAnswerSyncDone(int, int) {
    CheckForUpdate(1);
}

void Quenta2App::OnAnswerUpdateDone(int, int) {
    Exit(1);
}

void Quenta2App::OnAnswerFinalize(int answer, int) {
    if (answer == kAnswerYes)
        unit::Send(*this, unit::StoreSettings, 1);
}

// pending_.value is what the asker left with this question; AnswerQuestion restored it just before
// this call.
void Quenta2App::OnAnswerOverwriteUnit(int answer, int) {
    if (IsOk(answer))
        unit::SendOn(*this, unit::JobWriteSetup, pending_.value);
}

void Quenta2App::OnAnswerRestartNeeded(int, int) {
    Exit(1);
}

// Stores the settings in the unit on Yes, then hands over to the question about saving. A failed
// store, or an answer other than Yes and No, stops the exit.
void Quenta2App::OnAnswerFinalizeBeforeExit(int answer, int) {
    if (answer == kAnswerYes) {
        if (unit::Send(*this, unit::StoreSettings) != 0)
            return;
    } else if (answer != kAnswerNo) {
        return;
    }
    // With modified_ set, question 17 follows, using button set 1 (Yes, No) if the request's flag
    // is set and set 2 (Yes, No, Cancel) if not. Otherwise No is passed on directly, which closes
    // the program without a save.
    if (modified_)
        ShowMessage(17, kIconQuestion, pending_.flag ? 1 : 2, MessageText(17));
    else
        OnAnswerSaveBeforeExit(kAnswerNo, 0);
}

void Quenta2App::OnAnswerAutoInputSwitch(int answer, int remember) {
    FocusIfVisible(Panel(kEqEditor));
    if (IsOk(answer))
        RememberAnswer(kAskSwitchOnAutoAUX, 1, remember);
}

// Takes the answers of button set 4: the first reads the setup from the unit, the second updates
// the firmware, and anything else drops the connection. Message 28 follows the read only if it
// returned 0.
void Quenta2App::OnAnswerFirmwareOutdated(int answer, int) {
    if (answer == kAnswerFirst) {
        if (ReadSetupFromUnit(1) == 0)
            ShowMessage(28, kIconInformation, 0, MessageText(28));
    } else if (answer == kAnswerSecond) {
        UpdateFirmware(1, 0);
    } else if (protocol_) {
        protocol_->Disconnect(1);
    }
}

// Whatever the answer, the link is dropped and marked as lost, and visible wizard pages are
// closed. The channel states are zeroed before the indicators are refreshed, so that old ones are
// not shown again.
void Quenta2App::OnAnswerSyncAborted(int, int) {
    if (protocol_)
        protocol_->Disconnect(1);
    linkLost_ = 1;
    if (std::vector<toolkit::InterfaceCtrl*>* pages = CurrentWizardPages())
        for (toolkit::InterfaceCtrl* page : *pages)
            if (page->IsVisible())
                ClosePage(page, 1);
    if (model_)
        std::fill(std::begin(model_->bank->channelStatus), std::end(model_->bank->channelStatus), 0);
    RefreshSignalIndicators();
    RefreshDeviceInfo();
}

void Quenta2App::OnAnswerOverallMemory(int answer, int) {
    if (Page(kWelcomePage) && Page(kWelcomePage)->IsVisible())
        if (auto* welcome = PageService<WelcomePageService>(kWelcomePage))
            welcome->OnAnswer(answer);
}

void Quenta2App::OnAnswerTarvisConfig(int, int remember) {
    RememberAnswer(kAskTarvis, 1, remember);
    const bool speakerShown = Page(kSelectSpeakerPage) && Page(kSelectSpeakerPage)->IsVisible();
    if (auto* page =
            PageService<SpeakerPageService>(speakerShown ? kSelectSpeakerPage : kSelectXoSpeakerPage))
        page->GoToNextPage();
}

void Quenta2App::OnAnswerFrontsLink(int answer, int remember) {
    if (IsOk(answer))
        RememberAnswer(kAskFrontsLink, 1, remember);
    if (IsOk(answer))
        TellPanel(Panel(kEqEditor) && Panel(kEqEditor)->IsVisible() ? kEqEditor : kEqMain,
                  &EqPanelService::SetFrontsLink, 1);
}

// Focus returns to the visible editor even after a refusal. The same visibility test then picks
// the target of the reset: the curve manager first, then the EQ editor, then kEqMain.
void Quenta2App::OnAnswerEqFlat(int answer, int remember) {
    if (Panel(kTargetCurveManager) && Panel(kTargetCurveManager)->IsVisible())
        FocusIfVisible(Panel(kTargetCurveManager));
    else
        FocusIfVisible(Panel(kEqEditor));
    if (IsOk(answer))
        RememberAnswer(kAskEqFlat, 1, remember);
    if (!IsOk(answer))
        return;
    // The target-curve editor asks the same question for its own bands.
    if (Panel(kTargetCurveManager) && Panel(kTargetCurveManager)->IsVisible())
        TellPanel(kTargetCurveManager, &TargetCurveEditorService::ResetBands);
    else
        TellPanel(Panel(kEqEditor) && Panel(kEqEditor)->IsVisible() ? kEqEditor : kEqMain,
                  &EqPanelService::ResetToFlat);
}

void Quenta2App::OnAnswerFrequencyRange(int answer, int remember) {
    if (IsOk(answer))
        RememberAnswer(kFreqOutRange, 1, remember);
}

void Quenta2App::OnAnswerFinalizeNeeded(int, int) {
    if (Page(kSelectVarnetPage) && Page(kSelectVarnetPage)->IsVisible())
        if (auto* linkBus = PageService<LinkBusPageService>(kSelectVarnetPage))
            linkBus->CloseIfInSequence();
}

void Quenta2App::OnAnswerRestoreAllPass(int answer, int remember) {
    FocusIfVisible(Panel(kFlattener));
    if (!IsOk(answer))
        return;
    RememberAnswer(kAskRestoreAP, 1, remember);
    RestoreAllPassFilters();
}

void Quenta2App::OnAnswerOutputWizard(int answer, int) {
    if (answer == kAnswerYes)
        SaveSetupDialog();
    if (answer == kAnswerYes || answer == kAnswerNo || answer == kAnswerOk)
        StartWizard(4);
}

void Quenta2App::OnAnswerRestoreTarget(int answer, int remember) {
    FocusIfVisible(Panel(kTargetCurveManager));
    if (IsOk(answer))
        RememberAnswer(kRestoreTarget, 1, remember);
    if (IsOk(answer))
        TellPanel(kTargetCurveManager, &TargetCurveEditorService::RevertBands);
}

// Two numbers carry the three outcomes: Yes gives close 1 and last argument 1, No gives 1 and 0,
// and Cancel gives 0 and 0.
void Quenta2App::OnAnswerCloseCurveEditor(int answer, int) {
    const int close = answer == kAnswerYes || answer == kAnswerNo ? 1 : 0;
    TellPanel(kTargetCurveManager, &TargetCurveEditorService::CloseAfterAnswer, close,
              answer == kAnswerYes ? 1 : 0);
}
void Quenta2App::OnAnswerDeleteCurve(int answer, int) {
    auto* analyzer = PanelService<AnalyzerService>(kAnalyzer);
    if (IsOk(answer) && analyzer && Panel(kAnalyzer)->IsVisible())
        analyzer->DeleteSelectedTargetCurve();
}

void Quenta2App::OnAnswerResetWifiModule(int answer, int) {
    FocusIfVisible(Panel(kWiFiModule));
    if (IsOk(answer) && Panel(kWiFiModule) && Panel(kWiFiModule)->IsVisible())
        TellPanel(kWiFiModule, &WifiModuleService::ResetModule);
}

// The warning cannot be refused: any answer, with or without the check box, applies the solo
// outputs while the analyzer is visible.
void Quenta2App::OnAnswerRtaWarning(int, int remember) {
    RememberAnswer(kAskRTAWarning, 1, remember);
    if (Panel(kAnalyzer) && Panel(kAnalyzer)->IsVisible())
        TellPanel(kAnalyzer, &AnalyzerService::ApplySoloOutputs);
}

void Quenta2App::OnAnswerRtaPinkNoise(int, int remember) {
    RememberAnswer(kAskRTApinkNoise, 1, remember);
    FocusIfVisible(Panel(kAnalyzer));
}

} // namespace app
