#pragma once
// GenericWizardPageUI: the base of every setup wizard page. A page replaces the main window
// while a wizard runs: the first page of a sequence hides and disables the main window and
// the panels, the last one (or Exit) brings them back. The base creates the navigation
// buttons and one label per wizard step, moves between the pages of the current sequence
// (Back, Next, Skip, Exit, Finish), keeps each step's state and colours the step labels,
// and lets the page be dragged by its handle.

#include "platform/draw/geometry.h"
#include "resources/gui_ids.h"
#include "toolkit/controllers/interface_ctrl.h"

#include <cstdint>
#include <vector>

namespace app {

class Quenta2App;
class PanelKit;
struct ControlEvent;

// The navigation, the title and the step labels lie at one id on every page (the
// description's shared ids); the first page names them.
inline constexpr int32_t kWizardWelcomePage = ids::WizardWelcome::kFrame;
inline constexpr int32_t kWizardBack = kWizardWelcomePage + ids::WizardWelcome::Back;
inline constexpr int32_t kWizardNext = kWizardWelcomePage + ids::WizardWelcome::Next;
inline constexpr int32_t kWizardExit = kWizardWelcomePage + ids::WizardWelcome::Exit;
inline constexpr int32_t kWizardFinish = kWizardWelcomePage + ids::WizardWelcome::Finish;
inline constexpr int32_t kWizardDragHandle = kWizardWelcomePage + ids::WizardWelcome::DragHandle;
inline constexpr int32_t kWizardSkip = kWizardWelcomePage + ids::WizardWelcome::Skip;
// No page's description has these two; a page that gains one finds it here.
inline constexpr int32_t kWizardExtra = 0x20007;
inline constexpr int32_t kWizardOption = 0x20008;
// The title in the page's top row: the name of the step the page belongs to.
inline constexpr int32_t kWizardPageTitle = kWizardWelcomePage + ids::WizardWelcome::PageTitle;
// The caption over a navigation button: its button's id plus this; a click on it counts
// for the button, and it is shown and hidden with it.
inline constexpr int32_t kWizardCaptionOffset = ids::WizardWelcome::BackCaption - ids::WizardWelcome::Back;
inline constexpr int32_t kWizardStepLabelBase = kWizardWelcomePage + ids::WizardWelcome::StepNLabel.first;
inline constexpr int kWizardMaxStepLabels = 15;

// Step states.
enum WizardStepState : int { kStepToDo = 0, kStepDone = 1, kStepPassedOver = 2, kStepCurrent = 3 };

// The label colour of a step by its state (Windows RGB values, 0x00BBGGRR); a step that is
// not included is grey whatever its state.
uint32_t StepLabelColour(int included, int state);

class GenericWizardPageUI : public toolkit::InterfaceCtrl {
public:
    GenericWizardPageUI(Quenta2App* application, int32_t pageId, int32_t stage, int32_t backPageId,
                        int32_t nextPageId);
    ~GenericWizardPageUI() override;

    // Binds Back, Next, Skip, Exit and Finish with their captions and the drag handle (the kit
    // calls it first).
    void BindBaseRows(PanelKit& kit);
    void OnClose(toolkit::ObjectsWnd* view, int32_t flag, int32_t apply) override;

    // ---- what the pages override ----
    virtual void OnOpen() {}
    virtual void OnEnter() { SetStepState(kStepCurrent); }
    virtual void OnLeave() {}
    // Non-zero lets the page be left.
    virtual int SetDone(int skipped);
    virtual void Reset() { SetStepState(kStepToDo); }

    // Opens the page centred at (x, y); the first page of a sequence starts the wizard.
    void OpenAt(float x, float y);
    // The last page or force ends the wizard (main window back); the page hides.
    void Close(int force);
    plat::PointF GetCenter();
    void SetBackPage(int32_t id) { backPage_ = id < 0 ? defaultBackPage_ : id; }
    void SetNextPage(int32_t id) { nextPage_ = id < 0 ? defaultNextPage_ : id; }
    // The next completion of this page resets the pages after it again.
    void MarkForReset() {
        firstTime_ = 1;
        OnMarkedForReset();
    }
    // A page that keeps choices between openings starts them afresh after an earlier page changed.
    virtual void OnMarkedForReset() {}
    int IsMarkedForReset() const { return firstTime_; }
    int IsStageIncluded(int stage) const;
    void SetStepState(int state);
    int GetStage() const { return stage_; }
    void DragTo(int32_t x, int32_t y);
    void UpdateStepLabels();

    int IsOpen() const { return open_; }
    int IsFirstPage() const { return firstPage_; }
    int IsLastPage() const { return lastPage_; }
    int32_t BackPage() const { return backPage_; }
    int32_t NextPage() const { return nextPage_; }
    float DrawingScale() const { return scale_; }
    int StepLabelCount() const { return static_cast<int>(stepLabels_.size()); }
    toolkit::ObjectCtrl* Button(int32_t id) const;
    toolkit::ObjectCtrl* Caption(int32_t buttonId) const;

protected:
    // The page of the current sequence with that id, the neighbours by included stage.
    GenericWizardPageUI* FindInSequence(int32_t id) const;
    GenericWizardPageUI* Neighbour(int direction) const;
    GenericWizardPageUI* LastInSequence() const;
    // Opens target at this page's centre, closes this page and enters the target.
    void MoveTo(GenericWizardPageUI* target);
    // What the navigation buttons do; a page that leaves differently overrides one.
    virtual void GoBack();
    virtual void GoNext();
    virtual void GoSkip();
    virtual void GoExit();
    virtual void GoFinish();
    // The guard of every button of the page, for the kit's accept: the page is open, the
    // event has a real position and is not the release that opened the page (which it uses up).
    bool TakesButtonEvent(const ControlEvent& e);
    // A press (e.detail) or release of the drag handle.
    void HoldDragHandle(const ControlEvent& e);
    // Next and its caption, enabled or not (a calculation page holds Next until its job is done).
    void EnableNext(int enable);
    int IsNextEnabled() const;
    // Leaves forward to target: OnLeave, SetDone(0) and, when that lets the page go, MoveTo.
    void LeaveTo(GenericWizardPageUI* target);

    Quenta2App* application_;
    int32_t open_ = 0;
    toolkit::ObjectCtrl* next_ = nullptr;
    toolkit::ObjectCtrl* back_ = nullptr;
    toolkit::ObjectCtrl* skip_ = nullptr;
    std::vector<toolkit::ObjectCtrl*> stepLabels_;
    toolkit::ObjectCtrl* pageTitle_ = nullptr;
    int32_t firstTime_ = 1;
    int32_t pageFlag_ = 0;
    float scale_ = 1.0f;
    int32_t firstPage_ = 0;
    int32_t lastPage_ = 0;
    int32_t dragging_ = 0;
    int32_t dragStartX_ = -1;
    int32_t dragStartY_ = -1;
    toolkit::ObjectCtrl* exit_ = nullptr;
    int stage_ = 0;
    toolkit::ObjectCtrl* finish_ = nullptr;
    toolkit::ObjectCtrl* dragHandle_ = nullptr;
    toolkit::ObjectCtrl* extra_ = nullptr;
    toolkit::ObjectCtrl* option_ = nullptr;
    int32_t backPage_, nextPage_, defaultBackPage_, defaultNextPage_;
    int32_t ignoreFirstButton_ = 0;
    // Captions of Back, Next, Exit, Finish and Skip, in that order.
    toolkit::ObjectCtrl* captions_[5] = {};
};

} // namespace app
