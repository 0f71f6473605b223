/*
 * Runs one page of a wizard: its navigation buttons, its step labels and the handover to another
 * page. A button event passes TakesButtonEvent and reaches a Go method, which runs OnLeave,
 * records the step's state or resets the page, and then calls MoveTo or Close. MoveTo opens the
 * target before it closes the current page and calls the target's OnEnter last. The pages share
 * the application's list of wizard steps, whose states colour the labels, and its current page
 * sequence, which decides the neighbours and which page is first or last. The main window is
 * hidden when the first page opens and comes back when the last page closes or a close is forced.
 */
#include "app/generic_wizard_page_ui.h"

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/objects_wnd.h"

#include <algorithm>

namespace app {

namespace {

// The navigation buttons in the order of captions_.
constexpr int32_t kNavigation[5] = {kWizardBack, kWizardNext, kWizardExit, kWizardFinish, kWizardSkip};

// The result also indexes captions_ and the array in Button, so those have to keep the order of
// kNavigation. An id that is no navigation button gives -1, which the callers turn into a null
// control.
int NavigationIndex(int32_t id) {
    const auto* at = std::find(std::begin(kNavigation), std::end(kNavigation), id);
    return at == std::end(kNavigation) ? -1 : static_cast<int>(at - std::begin(kNavigation));
}

} // namespace

// A step left out of the wizard looks the same as one passed over, whatever its state. A step
// still to do falls to the default, white.
uint32_t StepLabelColour(int included, int state) {
    if (!included)
        return 0x6B6B6B;
    switch (state) {
    case kStepDone:
        return 0x7F26;
    case kStepPassedOver:
        return 0x6B6B6B;
    case kStepCurrent:
        return 0xC6;
    default:
        return 0xFFFFFF;
    }
}

GenericWizardPageUI::GenericWizardPageUI(Quenta2App* application, int32_t pageId, int32_t stage,
                                         int32_t backPageId, int32_t nextPageId)
    : InterfaceCtrl(application, pageId, application ? application->FindElement(pageId) : nullptr),
      application_(application), stage_(stage), backPage_(backPageId), nextPage_(nextPageId),
      defaultBackPage_(backPageId), defaultNextPage_(nextPageId) {
    // Drawing scale: the page's shown width over its design width.
    if (application_) {
        // A page shown 900 wide with a design width of 600 gets a scale of 1.5. Without a view, a
        // frame or a positive width on both sides, scale_ keeps its initial value, which also
        // avoids a division by zero.
        std::vector<toolkit::ObjectsWnd*> views;
        if (application_->FindViewsById(pageId, &views) && !views.empty()) {
            const plat::SizeF shown = GetSize();
            const toolkit::InterfaceUI* frame = views.front()->AsFrame();
            const float design = frame ? frame->GetRect().width : 0.0f;
            if (design > 0 && shown.width > 0)
                scale_ = shown.width / design;
        }
    }
    // A page shows only between OpenAt and Close, also where the description has no frame
    // for it.
    SetVisible(0);
    // The buttons start hidden and disabled, as which of them a page offers depends on its place
    // in the sequence, and that is known only in OpenAt.
    auto hidden = [this](int32_t id) {
        toolkit::ObjectCtrl* c = AddControl(id, toolkit::kElementMultiState);
        if (c) {
            c->SetVisible(0);
            c->SetEnable(0);
        }
        return c;
    };
    back_ = hidden(kWizardBack);
    exit_ = hidden(kWizardExit);
    next_ = hidden(kWizardNext);
    finish_ = hidden(kWizardFinish);
    skip_ = hidden(kWizardSkip);
    option_ = AddControl(kWizardOption, toolkit::kElementMultiState);
    dragHandle_ = AddControl(kWizardDragHandle, toolkit::kElementMultiState);
    extra_ = AddControl(kWizardExtra, toolkit::kElementMultiState);
    for (int i = 0; i < 5; ++i)
        if ((captions_[i] = AddControl(kNavigation[i] + kWizardCaptionOffset, toolkit::kElementTextLine))) {
            captions_[i]->SetVisible(0);
            captions_[i]->SetEnable(0);
        }
    pageTitle_ = AddControl(kWizardPageTitle, toolkit::kElementTextLine);
    if (application_)
        for (const WizardStep& step : application_->WizardSteps()) {
            if (static_cast<int>(stepLabels_.size()) >= kWizardMaxStepLabels)
                break;
            // Null results are stored as well: UpdateStepLabels pairs label i with step i, so
            // dropping one would shift the later labels onto the wrong steps.
            stepLabels_.push_back(AddControl(kWizardStepLabelBase + step.step, toolkit::kElementTextLine));
        }
}

GenericWizardPageUI::~GenericWizardPageUI() = default;

toolkit::ObjectCtrl* GenericWizardPageUI::Button(int32_t id) const {
    toolkit::ObjectCtrl* const buttons[5] = {back_, next_, exit_, finish_, skip_};
    const int i = NavigationIndex(id);
    return i < 0 ? nullptr : buttons[i];
}

toolkit::ObjectCtrl* GenericWizardPageUI::Caption(int32_t buttonId) const {
    const int i = NavigationIndex(buttonId);
    return i < 0 ? nullptr : captions_[i];
}

// Records the page's step as done or passed over. Only while firstTime_ is set does it also have
// the application reset the pages after this one; the flag is cleared before that call. The
// callers move on only when the result is not 0.
int GenericWizardPageUI::SetDone(int skipped) {
    SetStepState(skipped ? kStepPassedOver : kStepDone);
    if (firstTime_) {
        firstTime_ = 0;
        if (application_)
            application_->ResetWizardPagesAfter(this);
    }
    return 1;
}

// Opens the page centred on x, y. The place in the sequence is worked out anew at each opening,
// and the buttons, title and position are set before the page becomes visible.
void GenericWizardPageUI::OpenAt(float x, float y) {
    ignoreFirstButton_ = 1;
    for (toolkit::ObjectCtrl* c : {back_, exit_, next_, finish_, skip_})
        if (c)
            c->ReadBack();
    for (toolkit::ObjectCtrl* c : captions_)
        if (c)
            c->ReadBack();
    const std::vector<toolkit::InterfaceCtrl*>* pages =
        application_ ? application_->CurrentWizardPages() : nullptr;
    // A sequence of a single page makes it first and last at once. Either flag being set implies
    // that application_ is not null, on which the calls in the block below rely.
    firstPage_ = pages && !pages->empty() && pages->front() == this;
    lastPage_ = pages && !pages->empty() && pages->back() == this;
    if (firstPage_) {
        // The first page has no previous page whose button release could still arrive, so its
        // first button event counts.
        ignoreFirstButton_ = 0;
        application_->CloseAllPanels();
        // The unit's measurement state starts afresh.
        unit::Send(*application_, unit::JobCalcIdle);
        unit::Send(*application_, unit::BeginUpdate);
        double lowest = -90.0;
        unit::Write(*application_, unit::JobWriteMasterLevel, &lowest);
    }
    if (pageTitle_ && application_) {
        // The name of the page's own step, or the wizard's (the first step's) for a page
        // outside the steps.
        std::u16string title;
        // The first caption fills the empty title, and a later step with the page's stage replaces
        // it. With steps 1, 2 and 3 and stage 2, the title becomes step 1's, then step 2's, and
        // step 3 leaves it alone.
        for (const WizardStep& step : application_->WizardSteps())
            if (step.step == stage_ || title.empty())
                title = step.caption;
        if (!title.empty())
            pageTitle_->SetText(title);
    }
    if (option_ && option_->HasElement() && application_ && application_->GetModel())
        option_->SetState(application_->GetModel()->bank->eqKind ? 1 : 0);
    // Switches a button together with its caption, so that no caption stays behind without its
    // button. Either of them may be null.
    auto show = [this](toolkit::ObjectCtrl* c, int on) {
        for (toolkit::ObjectCtrl* part : {c, c ? Caption(c->GetId()) : nullptr})
            if (part) {
                part->SetVisible(on);
                part->SetEnable(on);
            }
    };
    if (lastPage_) {
        show(back_, 0);
        show(exit_, 0);
        show(next_, 0);
        show(skip_, 0);
        show(finish_, 1);
    } else {
        show(back_, 1);
        show(next_, 1);
        show(finish_, 0);
        // Skip and exit exclude each other: a page with a skip target offers skip, a page without
        // one offers exit.
        show(skip_, nextPage_ > 0);
        show(exit_, nextPage_ <= 0);
    }
    // This has to follow the block above, which has just enabled the back button; on the first
    // page it stays visible but disabled.
    if (firstPage_) {
        for (toolkit::ObjectCtrl* c : {back_, Caption(kWizardBack)})
            if (c)
                c->SetEnable(0);
        // The main window is still visible only when the wizard starts. Coming back to the first
        // page finds it hidden, and there MoveTo calls OnEnter, so it runs once in both cases.
        if (application_ && plat::IsWindowVisible(application_->GetHwnd())) {
            plat::ShowWindow(application_->GetHwnd(), plat::sw::Hide);
            application_->EnableWindows(0, GetId());
            OnEnter();
        }
    }
    const plat::SizeF size = GetSize();
    Move(x - size.width / 2, y - size.height / 2);
    OnOpen();
    if (application_)
        application_->TitleFloatingWindow(GetWindowHandle());
    SetVisible(1);
    pageFlag_ = 0;
    // TakesButtonEvent and HoldDragHandle turn events away until open_ is set, so nothing can
    // navigate from a half-opened page.
    open_ = 1;
}

void GenericWizardPageUI::Close(int force) {
    open_ = 0;
    // On the way to another page the main window stays hidden and disabled. It is shown before
    // this page disappears.
    if ((lastPage_ || force) && application_) {
        application_->EnableWindows(1, GetId());
        plat::ShowWindow(application_->GetHwnd(), plat::sw::Show);
    }
    SetVisible(0);
    if (lastPage_ && application_)
        application_->ApplyConfiguration(0);
}

// MoveTo hands this point to the next page, so pages of different sizes stay centred on the same
// spot.
plat::PointF GenericWizardPageUI::GetCenter() {
    const plat::RectF r = GetRect(1);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

int GenericWizardPageUI::IsStageIncluded(int stage) const {
    if (!application_)
        return 0;
    for (const WizardStep& step : application_->WizardSteps())
        if (step.step == stage)
            return step.enabled;
    return 0;
}

// Changes the first step with this page's stage, and only if that step is enabled. The labels are
// redrawn only for kStepCurrent; another state is stored and shows at the next UpdateStepLabels.
void GenericWizardPageUI::SetStepState(int state) {
    if (!application_)
        return;
    for (WizardStep& step : application_->MutableWizardSteps()) {
        if (step.step != stage_)
            continue;
        if (step.enabled)
            step.state = state;
        break;
    }
    if (state == kStepCurrent)
        UpdateStepLabels();
}

// Brings the step states into line with the current step, then colours and names the labels.
// Drawing is locked meanwhile, so each path after the lock has to reach the unlock at the end.
void GenericWizardPageUI::UpdateStepLabels() {
    if (!application_)
        return;
    SetRedrawLock(1);
    bool currentMet = false;
    const bool fir = [this] {
        const SetupModel* m = application_->GetModel();
        return m && m->bank->memories[m->currentMemory]->firMode != 0;
    }();
    const bool welcome = application_->GetWizardKind() == 0 && GetId() == kWizardWelcomePage;
    const bool exclusive = application_->WizardOptions()[0] != 0;
    std::vector<WizardStep>& steps = application_->MutableWizardSteps();
    for (size_t i = 0; i < steps.size() && i < stepLabels_.size(); ++i) {
        WizardStep& step = steps[i];
        // Enabled steps after the current one become to do, and a to-do step before it becomes
        // passed over. So to do, done, current, done turns into passed over, done, current, to do.
        // Steps left out keep their state, and without a current step no enabled one remains to
        // do.
        if (step.enabled) {
            if (currentMet)
                step.state = kStepToDo;
            else if (step.state == kStepToDo)
                step.state = kStepPassedOver;
            if (step.state == kStepCurrent)
                currentMet = true;
        }
        uint32_t colour = StepLabelColour(step.enabled, step.state);
        toolkit::ObjectCtrl* label = stepLabels_[i];
        if (!label)
            continue;
        application_->toolkit::MainView::SendCommand(label->GetId(), toolkit::kElementTextLine,
                                                     toolkit::GUI_SET_TEXT_COLOR, &colour, sizeof colour);
        const std::u16string name = step.caption;
        // The cases are tied to the position in the step list and not to the step's number, so
        // reordering the steps moves these texts to other steps.
        std::u16string text = name;
        if (i == 0 && !welcome)
            text = name + u" - " + application_->LabelText(fir ? 148 : 147);
        else if (i == 1 && application_->GetWizardKind() == 0 && GetId() != kWizardWelcomePage)
            text = exclusive ? name + u" - " + application_->LabelText(149) : name;
        else if ((i == 4 || i == 5) && exclusive)
            text = application_->LabelText(i == 4 ? 157 : 158);
        label->SetText(text);
    }
    SetRedrawLock(0);
}

GenericWizardPageUI* GenericWizardPageUI::FindInSequence(int32_t id) const {
    const std::vector<toolkit::InterfaceCtrl*>* pages =
        application_ ? application_->CurrentWizardPages() : nullptr;
    if (!pages)
        return nullptr;
    for (toolkit::InterfaceCtrl* page : *pages)
        if (page->GetId() == id)
            return dynamic_cast<GenericWizardPageUI*>(page);
    return nullptr;
}

GenericWizardPageUI* GenericWizardPageUI::LastInSequence() const {
    const std::vector<toolkit::InterfaceCtrl*>* pages =
        application_ ? application_->CurrentWizardPages() : nullptr;
    return pages && !pages->empty() ? dynamic_cast<GenericWizardPageUI*>(pages->back()) : nullptr;
}

// Walks from this page in steps of direction, 1 or -1, and returns the nearest page whose stage is
// included. With stages 1, 2, 3 and 2 left out, going forward from 1 gives 3. A page whose stage
// matches no step is passed by too. A direction of 0 must not be used: on a page that is not
// included the loop would not end.
GenericWizardPageUI* GenericWizardPageUI::Neighbour(int direction) const {
    const std::vector<toolkit::InterfaceCtrl*>* pages =
        application_ ? application_->CurrentWizardPages() : nullptr;
    if (!pages)
        return nullptr;
    auto at = std::find(pages->begin(), pages->end(), static_cast<const toolkit::InterfaceCtrl*>(this));
    if (at == pages->end())
        return nullptr;
    long i = at - pages->begin();
    for (i += direction; i >= 0 && i < static_cast<long>(pages->size()); i += direction) {
        auto* page = dynamic_cast<GenericWizardPageUI*>((*pages)[static_cast<size_t>(i)]);
        if (page && IsStageIncluded(page->GetStage()))
            return page;
    }
    return nullptr;
}

void GenericWizardPageUI::MoveTo(GenericWizardPageUI* target) {
    // The centre is taken and the target opened before this page closes, so a wizard page stays on
    // the screen throughout. OnEnter comes last, when the target is the only one of the two still
    // open.
    const plat::PointF centre = GetCenter();
    target->OpenAt(centre.x, centre.y);
    Close(0);
    target->OnEnter();
}

void GenericWizardPageUI::EnableNext(int enable) {
    // The button shows its disabled picture while held.
    if (next_)
        next_->SetEnabled(enable);
    if (toolkit::ObjectCtrl* caption = Caption(kWizardNext))
        caption->SetEnable(enable);
}

int GenericWizardPageUI::IsNextEnabled() const {
    return next_ && next_->IsEnabled();
}

void GenericWizardPageUI::LeaveTo(GenericWizardPageUI* target) {
    // Without a target the page stays open, and neither OnLeave nor SetDone has run.
    if (!target)
        return;
    OnLeave();
    if (SetDone(0))
        MoveTo(target);
}

bool GenericWizardPageUI::TakesButtonEvent(const ControlEvent& e) {
    // An event at 0, 0 is refused before the flag below is looked at, so it does not use up the
    // one event that is to be ignored.
    if (!open_ || (e.x == 0 && e.y == 0))
        return false;
    // The release of the button that opened this page from the previous one.
    if (ignoreFirstButton_) {
        ignoreFirstButton_ = 0;
        return false;
    }
    return true;
}

void GenericWizardPageUI::BindBaseRows(PanelKit& kit) {
    const auto guard = [this](const ControlEvent& e) { return TakesButtonEvent(e); };
    // Each row keeps a pointer to its method, and the handler calls it on this page once guard has
    // accepted the event.
    const std::pair<int32_t, void (GenericWizardPageUI::*)()> rows[] = {
        {kWizardBack, &GenericWizardPageUI::GoBack},
        {kWizardNext, &GenericWizardPageUI::GoNext},
        {kWizardSkip, &GenericWizardPageUI::GoSkip},
        {kWizardExit, &GenericWizardPageUI::GoExit},
        {kWizardFinish, &GenericWizardPageUI::GoFinish}};
    // The navigation ids are the same on every page (and every page frame holds them), not
    // offsets of its frame.
    for (const auto& [id, go] : rows)
        kit.Button(id - kit.Base(), 1, [this, go](const ControlEvent&) { (this->*go)(); },
                   {.caption = id + kWizardCaptionOffset - kit.Base(), .accept = guard});
    // The drag handle's press and release start and end a drag: it shows no press itself.
    kit.IfPresent().Button(kWizardDragHandle - kit.Base(), 1, [](const ControlEvent&) {},
                           {.accept = [this](const ControlEvent& e) {
                               HoldDragHandle(e);
                               return false;
                           }});
    if (kit.Has(kWizardDragHandle - kit.Base()))
        kit.MouseMove(kWizardDragHandle - kit.Base(), 1, [this](const ControlEvent& e) {
            if (e.keys == 1)
                DragTo(e.x, e.y);
        });
}

void GenericWizardPageUI::HoldDragHandle(const ControlEvent& e) {
    if (!open_ || (e.x == 0 && e.y == 0))
        return;
    // The start is stored at the press only; a release, with detail 0, just ends the drag.
    dragging_ = e.detail ? 1 : 0;
    if (e.detail) {
        dragStartX_ = e.x;
        dragStartY_ = e.y;
    }
    // The release that opened the page is used up by whatever part of the page it meets first.
    ignoreFirstButton_ = 0;
}

void GenericWizardPageUI::GoBack() {
    // A fixed back page takes precedence over the sequence. If it is not in the current sequence
    // nothing happens; there is no fall back to the neighbour.
    GenericWizardPageUI* target = backPage_ > 0 ? FindInSequence(backPage_) : Neighbour(-1);
    if (!target)
        return;
    OnLeave();
    // Going back resets the page instead of marking its step done.
    Reset();
    MoveTo(target);
}

void GenericWizardPageUI::GoNext() {
    // nextPage_ plays no part here: it serves only the skip button, while next goes to the nearest
    // included page.
    LeaveTo(Neighbour(1));
}

void GenericWizardPageUI::GoSkip() {
    if (nextPage_ <= 0)
        return;
    GenericWizardPageUI* target = FindInSequence(nextPage_);
    if (!target)
        target = LastInSequence();
    if (!target)
        return;
    OnLeave();
    if (SetDone(1))
        MoveTo(target);
}

void GenericWizardPageUI::GoExit() {
    OnLeave();
    // The page is closed and the main window is back before the configuration is applied. The step
    // is not marked done.
    Close(1);
    if (application_)
        application_->ApplyConfiguration(1);
}

void GenericWizardPageUI::GoFinish() {
    OnLeave();
    if (SetDone(0))
        Close(1);
}

void GenericWizardPageUI::DragTo(int32_t x, int32_t y) {
    if (!dragging_)
        return;
    // A start below 0 counts as not set: the first move then becomes the start and shifts the page
    // by 0.
    if (dragStartX_ < 0)
        dragStartX_ = x;
    if (dragStartY_ < 0)
        dragStartY_ = y;
    const plat::RectF r = GetRect(1);
    // Unlike a floating panel, a wizard page is not held inside the virtual screen.
    Move(r.x + static_cast<float>(x - dragStartX_), r.y + static_cast<float>(y - dragStartY_));
}

void GenericWizardPageUI::OnClose(toolkit::ObjectsWnd* view, int32_t flag, int32_t apply) {
    (void)view;
    // Only flag 0 closes the page. It then leaves as by the exit button, except that the
    // configuration is applied with 1 only when the caller asks for it.
    if (flag != 0)
        return;
    OnLeave();
    Close(1);
    if (apply && application_)
        application_->ApplyConfiguration(1);
}

} // namespace app
