// What the application does around a wizard's page sequence: starting it on a fresh
// configuration copy, planning its steps and page links after the welcome page's choices,
// choosing the sensitivity result page by source type, and marking pages for reset.
#include "app/quenta2_app.h"

#include "app/generic_wizard_page_ui.h"
#include "resources/gui_ids.h"

#include <algorithm>

namespace app {

namespace {

// Gives null for a null pointer as well as for a control of another class, so a FindPage result
// can go straight in and one check on the result covers both cases.
GenericWizardPageUI* AsPage(toolkit::InterfaceCtrl* page) {
    return dynamic_cast<GenericWizardPageUI*>(page);
}

// The welcome page's choices that decide which question pages the run passes.
struct Choices {
    // PlanWizardSteps fills this once from wizardOptions_ and hands the same values to the step
    // flags and to the link functions, so both follow one state of the choices.
    bool passThrough; // pass-through: the delay and De-EQ steps run
    bool deEq;
    bool autoSwitch;
    bool delay;
};

// A question page whose links follow the choices: the pages skipped are left out of the walk.
struct PlannedLinks {
    // The id PlanWizardSteps looks up in the table. A page without a row there keeps both of its
    // links.
    int32_t page;
    int32_t (*back)(const Choices&); // null: the page keeps its own
    int32_t (*next)(const Choices&);
};

// The tests run in the order of the walk, so the first page still due wins. With only autoSwitch
// set, the flattener question is passed over and the result is WizardAutocommQuest; with nothing
// set it is the speaker selection.
int32_t AfterDelayQuestion(const Choices& c) {
    return c.deEq || c.passThrough ? ids::WizardFlattenerQuest::kFrame
           : c.autoSwitch          ? ids::WizardAutocommQuest::kFrame
                                   : ids::WizardSelectSpeaker::kFrame;
}

int32_t BeforeFlattenerQuestion(const Choices& c) {
    return c.delay || c.passThrough ? ids::WizardDelayCompQuest::kFrame : ids::WizardSourceCheckQuest::kFrame;
}

int32_t AfterFlattenerQuestion(const Choices& c) {
    return c.autoSwitch ? ids::WizardAutocommQuest::kFrame : ids::WizardSelectSpeaker::kFrame;
}

int32_t BeforeAutoSwitchQuestion(const Choices& c) {
    return c.deEq    ? ids::WizardFlattenerQuest::kFrame
           : c.delay ? ids::WizardDelayCompQuest::kFrame
                     : ids::WizardSourceCheckQuest::kFrame;
}

// Tests run against the order of the walk, as the page shown last before the speaker selection is
// wanted. With delay and deEq set but autoSwitch not, the answer is the flattener question, since
// it comes after the delay question. A new question page needs a test here at its place in the
// walk, and one in the functions for the pages before it.
int32_t BeforeSpeakerSelection(const Choices& c) {
    return c.autoSwitch              ? ids::WizardAutocommQuest::kFrame
           : c.deEq || c.passThrough ? ids::WizardFlattenerQuest::kFrame
           : c.delay                 ? ids::WizardDelayCompQuest::kFrame
                                     : ids::WizardSourceCheckQuest::kFrame;
}

constexpr PlannedLinks kPlannedLinks[] = {
    {ids::WizardDelayCompQuest::kFrame, nullptr, &AfterDelayQuestion},
    {ids::WizardFlattenerQuest::kFrame, &BeforeFlattenerQuestion, &AfterFlattenerQuestion},
    {ids::WizardAutocommQuest::kFrame, &BeforeAutoSwitchQuestion, nullptr},
    {ids::WizardSelectSpeaker::kFrame, &BeforeSpeakerSelection, nullptr},
};

} // namespace

// The four starters differ only in the kind they pass, which picks the page sequence in
// StartWizard.
void Quenta2App::StartIoWizard() {
    StartWizard(0);
}

void Quenta2App::StartInputWizard() {
    StartWizard(1);
}

void Quenta2App::StartFlattenerWizard() {
    StartWizard(2);
}

void Quenta2App::StartVarnetWizard() {
    StartWizard(3);
}

// The kind is stored and the configuration copies are refreshed before any page opens. Kind 2
// alone also calls SendSourceConfiguration, after the copies are made and before its first page
// shows.
void Quenta2App::StartWizard(int kind) {
    wizardKind_ = kind;
    PrepareWizard();
    if (kind == 2)
        SendSourceConfiguration(0);
    const std::vector<toolkit::InterfaceCtrl*>& pages = Sequence(kind);
    // A sequence without pages opens nothing, but the preparation above has been done by then;
    // front() on an empty vector would be undefined.
    if (!pages.empty())
        OpenWizardPage(pages.front());
}

// Works from the live model to the config copies, then rebuilds the step list from the pages of
// the current sequence. Without a model it returns at once, and steps and options stay as they
// were.
void Quenta2App::PrepareWizard() {
    if (!model_)
        return;
    SetupModel& m = *model_;
    for (int s = 0; s < SetupModel::kSources; ++s)
        m.configSources[s]->CopyFrom(*m.sources[s]);
    for (int c = 0; c < SetupModel::kOutputs; ++c)
        m.configOutputs[c]->CopyHeaderFrom(*m.outputs[c]);
    m.configBank->CopySharedFrom(*m.bank, 1);
    // Every step is switched off first, because the page loop below only switches steps on: a step
    // left enabled by an earlier run would otherwise stay.
    for (WizardStep& step : wizardSteps_) {
        step.enabled = 0;
        step.state = kStepToDo;
    }
    wizardOptions_[kWizardStartFir] = m.bank->memories[m.currentMemory]->firMode;
    // Cancel restores and Finish takes over only what this run's jobs did: an earlier run's
    // flags would re-send settings no job changed and take stale results as fresh. Back to the
    // first page keeps them, as the jobs it passed have changed the unit.
    for (int job : {kWizardSensitivityDone, kWizardDeEqDone, kWizardAutoSwitchDone, kWizardDelayDone})
        wizardOptions_[job] = 0;
    if (const std::vector<toolkit::InterfaceCtrl*>* pages = CurrentWizardPages())
        for (toolkit::InterfaceCtrl* p : *pages) {
            const GenericWizardPageUI* page = AsPage(p);
            if (!page)
                continue;
            // Several pages may share a stage; enabling its step again changes nothing. A page
            // whose stage has no step is passed over.
            auto step = std::find_if(wizardSteps_.begin(), wizardSteps_.end(),
                                     [page](const WizardStep& s) { return s.step == page->GetStage(); });
            if (step != wizardSteps_.end())
                step->enabled = 1;
        }
}

// Turns the choices into two things that must agree: which steps are enabled, and which page each
// planned page leads to. With pass-through alone, steps 4, 5 and 6 are on and step 7 is off. Steps
// with other numbers keep their flag.
void Quenta2App::PlanWizardSteps() {
    const Choices choices{wizardOptions_[kWizardPassThrough] != 0, wizardOptions_[kWizardDeEqChoice] != 0,
                          wizardOptions_[kWizardAutoSwitchChoice] != 0,
                          wizardOptions_[kWizardDelayChoice] != 0};
    const bool p = choices.passThrough, e = choices.deEq, a = choices.autoSwitch, d = choices.delay;
    for (WizardStep& step : wizardSteps_) {
        if (step.step == 4)
            step.enabled = d || p;
        else if (step.step == 5 || step.step == 6)
            step.enabled = e || p;
        else if (step.step == 7)
            step.enabled = a;
    }
    const std::vector<toolkit::InterfaceCtrl*>* pages = CurrentWizardPages();
    if (!pages)
        return;
    // Skipped pages stay in the sequence; the walk goes round them through the links of the other
    // pages.
    for (toolkit::InterfaceCtrl* p0 : *pages) {
        GenericWizardPageUI* page = AsPage(p0);
        if (!page)
            continue;
        const int32_t id = page->GetId();
        const auto* links = std::find_if(std::begin(kPlannedLinks), std::end(kPlannedLinks),
                                         [id](const PlannedLinks& l) { return l.page == id; });
        if (links == std::end(kPlannedLinks))
            continue;
        if (links->back)
            page->SetBackPage(links->back(choices));
        if (links->next)
            page->SetNextPage(links->next(choices));
    }
}

// Keeps one of the two result pages in the sequence, chosen by the input mode in the configuration
// copy of source 0, and points the source check question at it.
void Quenta2App::SelectSensitivityResultPage() {
    if (!model_)
        return;
    const bool twelve = model_->configSources[0]->inputMode == 1;
    const int32_t wantedId =
        twelve ? ids::WizardSensitivityResult12::kFrame : ids::WizardSensitivityResult6::kFrame;
    const int32_t unwantedId =
        twelve ? ids::WizardSensitivityResult6::kFrame : ids::WizardSensitivityResult12::kFrame;
    toolkit::InterfaceCtrl* wanted = FindPage(wantedId);
    if (std::vector<toolkit::InterfaceCtrl*>* pages = CurrentWizardPages())
        for (size_t i = 0; i < pages->size(); ++i) {
            const int32_t id = (*pages)[i]->GetId();
            // The wanted page is already there, so the sequence stays as it is. Whichever of the
            // two ids comes first ends the search.
            if (id == wantedId)
                break;
            if (id == unwantedId) {
                // Replaced in place, also when it is the last page.
                if (wanted)
                    (*pages)[i] = wanted;
                else
                    pages->erase(pages->begin() + static_cast<long>(i));
                break;
            }
        }
    if (GenericWizardPageUI* question = AsPage(FindPage(ids::WizardSourceCheckQuest::kFrame)))
        question->SetNextPage(wantedId);
}

// With pages A, B, C and page B, only C is marked. Null marks the whole sequence, a page that is
// not in it marks nothing, and neither does the last page.
void Quenta2App::ResetWizardPagesAfter(toolkit::InterfaceCtrl* page) {
    std::vector<toolkit::InterfaceCtrl*>* pages = CurrentWizardPages();
    if (!pages)
        return;
    auto from = pages->begin();
    if (page) {
        from = std::find(pages->begin(), pages->end(), page);
        if (from == pages->end())
            return;
        ++from;
    }
    for (auto it = from; it != pages->end(); ++it)
        if (GenericWizardPageUI* p = AsPage(*it))
            p->MarkForReset();
}

void Quenta2App::ResetWizardPagesAfter() {
    ResetWizardPagesAfter(nullptr);
}

void Quenta2App::OpenWizardPage(toolkit::InterfaceCtrl* page) {
    GenericWizardPageUI* wizardPage = AsPage(page);
    if (!wizardPage)
        return;
    // OpenAt gets the placed point moved by half the page's size: a point of (100, 50) and a size
    // of 400 by 300 give (300, 200).
    plat::PointF at;
    PlacePanel(wizardPage->GetId(), &at, 0);
    const plat::SizeF size = wizardPage->GetSize();
    wizardPage->OpenAt(at.x + size.width / 2, at.y + size.height / 2);
}

// A missing page gives 0, which a caller cannot tell from a page whose choice is 0.
int Quenta2App::GetFlattenerInfoChoice() const {
    const auto* page = PageService<WizardPageService>(kFlattenerInfoPage);
    return page ? page->GetChoice() : 0;
}

} // namespace app
