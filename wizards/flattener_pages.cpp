// The de-equalisation page and the phase-compensation page: the unit measures the source on
// every routed master input, and the pages read the correction curves, impulse responses,
// band limits and all-pass points into the wizard copy.

#include "wizards/calc_page.h"

#include "app/unit_commands.h"
#include "device/protocol/firmware_features.h"
#include "toolkit/views/objects_wnd.h"

#include <algorithm>

namespace app::wizard {
namespace {

// Runs two measuring steps of the wizard and stores the unit's answers in the input records that
// Master returns. The first page starts its job in OnEnter, and its Finish then reads curves,
// crossovers and band limits; the second leaves the start to CalcPage and supplies ReadResults.
// The first page's option decides in GoNext whether the second is visited or stepped over. Both
// pages write the same records, so each resets a record's all-pass filters before it reads. With
// no unit connected, neither page reads results.
constexpr int kMsgDeEqWait = 43, kMsgDeEqAnalyse = 93, kMsgPhaseWait = 79, kMsgRecursive = 80;
constexpr int kLabelPhaseComp = 119;
// Builds that first know the phase analysis and the impulse responses.
// The first bar: where the job starts, where the reads start.
constexpr double kStarted = 5.0, kReadsFrom = 35.0;
// The phase job's answer that no automatic compensation was possible.
constexpr int kRecursive = 5;
constexpr int32_t kHintColour = 0x5AB4;

// A correction of 1.0 is the neutral value; ReadInputs writes it again when the unit answers 1 for
// an input. The flags are left to the caller, because OnEnter and ReadInputs set them differently.
void ResetInputRecord(InputRecord& r) {
    std::fill(std::begin(r.correction), std::end(r.correction), 1.0);
    InputEq::ResetAllPassFilters(r.flattener1, 4);
}

// Replaces CalcPage's OnEnter and Finish without calling them, so a change to the base's start or
// end sequence does not reach this page.
class FlattenerCalcPage : public CalcPage {
public:
    FlattenerCalcPage(Quenta2App* application, const PageEntry& entry)
        : CalcPage(application, entry, unit::JobCalcFlattener, kMsgDeEqWait) {
        namespace ui = ids::WizardFlattenerCalc;
        option_ = Kit().Add<toolkit::MultiStateCtrl>(ui::PhaseOption);
        optionLabel_ = Kit().Add<toolkit::TextLineCtrl>(ui::PhaseLabel);
        optionLabel_->SetText(application->LabelText(kLabelPhaseComp));
        ShowOption(0);
        // The click just flips the state. GoNext reads it later, and counts it only while the
        // option is visible.
        Kit().Click(ui::PhaseOption, 1,
                    [this](const ControlEvent&) { option_->SetState(!option_->GetState()); });
    }

    void OnOpen() override {
        CalcPage::OnOpen();
        // An option left visible by an earlier run would still steer GoNext, so it is hidden until
        // Finish has judged the new results.
        ShowOption(0);
    }
    void OnEnter() override;
    void OnLeave() override {}
    void Finish(int failed) override;
    void GoNext() override;

protected:
    int InstructionMessage() const override {
        return application_->WizardOptions()[kWizardPassThrough] ? kMsgDeEqAnalyse : kMsgDeEqWait;
    }
    // Finish is replaced here and does its own reading, so this hook has nothing to add.
    bool ReadResults(int, std::u16string*) override { return true; }

private:
    void ShowOption(int on) {
        option_->SetVisible(on);
        optionLabel_->SetVisible(on);
    }
    // Reads every routed input's results; false and the failing status on an unexpected one.
    bool ReadInputs(int* status);

    toolkit::MultiStateCtrl* option_;
    toolkit::TextLineCtrl* optionLabel_;
    // Cleared by OnEnter and set by Finish. It keeps a second Finish from reading again while
    // connected, and tells GoNext which route to take.
    bool done_ = false;
    // True once at least one routed input answered 0 in the second status word; Finish clears it
    // before reading.
    bool phaseAvailable_ = false;
};

void FlattenerCalcPage::OnEnter() {
    KitPage::OnEnter();
    ResetProgress();
    done_ = false;
    ShowWaiting();
    Quenta2App& app = Application();
    InputEq& master = Master(app);
    master.CountUsedInputs();
    if (!Connected(app)) {
        // Without a unit the page completes at once: the records become neutral and Finish runs
        // directly, since no job will report an end.
        for (InputRecord& r : master.inputs) {
            ResetInputRecord(r);
            r.flagA = 1;
            r.correctionFlat = 1;
            r.flagB = 1;
            r.flattenerOff = 1;
        }
        Finish(0);
        return;
    }
    bars_[0]->SetValue(kStarted);
    const bool analysis = AnalysisMode(app);
    if (!app.WizardOptions()[kWizardDelayDone]) {
        // The unit measures without a delay compensation when the delay step did not run.
        master.delayFlagA = 0;
        std::fill(std::begin(master.delayA), std::end(master.delayA), 0);
        master.UpdateInputAlignment();
        // The cleared delays must reach the unit before the job starts, or it would measure with
        // the old ones. A refused write therefore ends the start here.
        if (unit::Write(app, unit::WriteDelays, &master) != 0) {
            ShowStartRefused();
            return;
        }
    }
    // The first and last words are 0 in analysis mode, and the middle one is 1 for input mode 1.
    // An analysis run in that mode thus sends {0, 1, 0}.
    int words[3] = {analysis ? 0 : app.GetFlattenerInfoChoice(), master.inputMode == 1 ? 1 : 0,
                    analysis ? 0 : 1};
    if (unit::Write(app, unit::JobCalcFlattener, words) != 0)
        ShowStartRefused();
    // No timer: the status poll ends the job.
}

bool FlattenerCalcPage::ReadInputs(int* status) {
    Quenta2App& app = Application();
    InputEq& master = Master(app);
    int routed = 0;
    for (const InputRecord& r : master.inputs)
        routed += r.used ? 1 : 0;
    // No routed input leaves nothing to read and no steps to show.
    const double step = routed > 0 ? (100.0 - kReadsFrom) / routed : 0.0;
    const bool impulses = app.UnitFirmwareBuild(-1) >= app.MinFirmwareBuild(device::feature::kLongBlock, -1);
    int k = 1;
    for (int i = 0; i < InputEq::kInputs; ++i) {
        InputRecord& r = master.inputs[i];
        // The record is made neutral before the routing test, so an unrouted input ends with
        // neutral values instead of those of an earlier run.
        ResetInputRecord(r);
        r.correctionFlat = 1;
        r.flagA = 0;
        r.flattenerOff = 1;
        r.flagB = 0;
        if (!r.used)
            continue;
        int pair[2] = {0, 0};
        // Two kinds of failure share one exit: a failed transfer reports rc, and a completed one
        // with a first word other than 0 or 1 reports that word.
        const int rc = unit::ReadOn(app, unit::ReadBlock9A, i, pair, 1, r.correction);
        if (rc != 0 || (pair[0] != 0 && pair[0] != 1)) {
            *status = rc != 0 ? rc : pair[0];
            return false;
        }
        // Answer 1 means the input stays flat, so whatever the read put into the curve is
        // overwritten with 1.0.
        if (pair[0] == 1) {
            std::fill(std::begin(r.correction), std::end(r.correction), 1.0);
            r.correctionFlat = 1;
            r.flagA = 0;
        } else {
            r.correctionFlat = 0;
            r.flagA = 1;
        }
        // The last group has no impulse response, also on new units.
        if (impulses && i != InputEq::kInputs - 1) {
            unit::Read(app, unit::ReadBlock9C, r.longBlock, i, 1);
            r.secondSent = 1;
            r.longBlockFlag = 1;
        }
        phaseAvailable_ = phaseAvailable_ || pair[1] == 0;
        r.firstSent = 1;
        // k starts at 1, so the bar counts finished inputs. With two routed inputs the step is
        // 32.5, and the bar goes from 35 to 67.5 and then 100.
        bars_[0]->SetValue(kReadsFrom + k * step);
        ++k;
    }
    return true;
}

void FlattenerCalcPage::Finish(int failed) {
    (void)failed;
    Quenta2App& app = Application();
    // While connected, a repeated call is dropped. OnEnter clears done_, which lets the next run
    // through.
    if (Connected(app) && done_)
        return;
    done_ = true;
    phaseAvailable_ = false;
    bars_[0]->SetValue(kReadsFrom);
    app.WizardOptions()[kWizardDeEqDone] = 1;
    InputEq& master = Master(app);
    // The band limits are read back just for input mode 1; in other modes these reset values are
    // what remains.
    master.ResetBandLimitFilters();
    const bool analysis = AnalysisMode(app);
    int status = 0;
    bool ok = true;
    if (Connected(app) && !analysis) {
        ok = ReadInputs(&status);
        unit::Read(app, unit::ReadInputCrossovers, master.inputs, 0, 1);
    }
    if (Connected(app) && master.inputMode == 1)
        unit::Read(app, unit::ReadCrossovers12, master.bandLimits, 0, 1);
    bars_[0]->SetValue(100);
    if (!ok) {
        ShowError(WithCode(app.LabelText(kLabelError), status));
        return;
    }
    // The option needs new enough firmware, a normal run and at least one input with phase data.
    // It starts switched on, so the phase page follows unless the user turns it off.
    if (app.UnitFirmwareBuild(-1) >= app.MinFirmwareBuild(device::feature::kAllPass, -1) && !analysis &&
        phaseAvailable_) {
        option_->SetState(1);
        ShowOption(1);
    }
    ShowDone();
}

void FlattenerCalcPage::GoNext() {
    // Until results are in, Next keeps the base's meaning.
    if (!done_) {
        CalcPage::GoNext();
        return;
    }
    const std::vector<toolkit::InterfaceCtrl*>* pages = application_->CurrentWizardPages();
    if (!pages)
        return;
    auto at = std::find(pages->begin(), pages->end(), static_cast<toolkit::InterfaceCtrl*>(this));
    if (at == pages->end())
        return;
    // The phase compensation follows when asked for; else the result page after it.
    const long skip = option_->IsVisible() && option_->GetState() ? 1 : 2;
    // The target must lie inside the list. With this page fourth of five, the distance to the end
    // is 2: a skip of 1 reaches the last page, while a skip of 2 is refused.
    if (pages->end() - at <= skip)
        return;
    LeaveTo(dynamic_cast<GenericWizardPageUI*>(*(at + skip)));
}

class FlattenerPhCompCalcPage : public CalcPage {
public:
    FlattenerPhCompCalcPage(Quenta2App* application, const PageEntry& entry)
        : CalcPage(application, entry, unit::JobCalcPhase, kMsgPhaseWait) {
        namespace ui = ids::WizardFlattenerPhCompCalc;
        hint_ = Kit().Add<toolkit::TextLineCtrl>(ui::Hint);
        passThrough_ = Kit().Add<toolkit::MultiStateCtrl>(ui::PassThrough);
        passCaption_ = Kit().Add<toolkit::TextLineCtrl>(ui::PassThroughCaption);
        ShowPassThrough(0);
        Kit().Button(ui::PassThrough, 1, [this](const ControlEvent&) { PassThrough(); },
                     {.caption = ui::PassThroughCaption});
    }

    void OnOpen() override {
        CalcPage::OnOpen();
        ShowPassThrough(0);
        status_->SetText(application_->LabelText(kLabelWait));
    }
    void OnEnter() override {
        // Hidden before the base call, so that a Finish reached inside that call keeps the hint it
        // shows.
        hint_->SetVisible(0);
        CalcPage::OnEnter();
    }

protected:
    bool ReadResults(int failed, std::u16string* error) override {
        (void)failed;
        Quenta2App& app = Application();
        // Cleared first, so an answer from an earlier run cannot bring up the hint again.
        last_ = 0;
        if (!Connected(app))
            return true;
        app.WizardOptions()[kWizardDeEqDone] = 1;
        InputEq& master = Master(app);
        for (int i = 0; i < InputEq::kInputs; ++i) {
            InputRecord& r = master.inputs[i];
            InputEq::ResetAllPassFilters(r.flattener1, 4);
            r.flattenerOff = 1;
            r.flagB = 0;
            if (!r.used)
                continue;
            int status = 0;
            const int rc = unit::ReadOn(app, unit::ReadFlattener, i, &status, 1, r.flattener1);
            if (rc != 0 || (status != 0 && status != 1 && status != kRecursive)) {
                *error = WithCode(app.LabelText(kLabelError), rc != 0 ? rc : status);
                return false;
            }
            // Each routed input overwrites this, so Finish sees the answer of the last one read.
            last_ = status;
            // Answer 1 leaves the input without all-pass points: the filters are reset again after
            // the read and flattenerOff stays 1. Answers 0 and kRecursive both keep the filters
            // that were read.
            if (status == 1) {
                InputEq::ResetAllPassFilters(r.flattener1, 4);
                continue;
            }
            r.flattenerOff = 0;
            master.flattenerBypass = 1;
        }
        return true;
    }
    void Finish(int failed) override {
        // Sampled before the base call, so nothing that call does to the timer can change the
        // answer.
        const bool running = TimerRunning() || !Connected(Application());
        CalcPage::Finish(failed);
        if (!running || last_ != kRecursive || !IsNextEnabled())
            return;
        hint_->SetTextColor(kHintColour);
        hint_->SetText(Wrapped(application_->MessageText(kMsgRecursive)));
        hint_->SetVisible(1);
        status_->SetVisible(0);
        ShowPassThrough(1);
    }

private:
    void ShowPassThrough(int on) {
        for (toolkit::ObjectCtrl* c : {static_cast<toolkit::ObjectCtrl*>(passThrough_),
                                       static_cast<toolkit::ObjectCtrl*>(passCaption_)}) {
            c->SetVisible(on);
            // Enabling follows visibility because PassThrough tests IsEnabled, which makes a press
            // on the hidden control do nothing.
            c->SetEnable(on);
        }
    }
    // Leaves for the analysis-only wizard, dropping what this one changed.
    void PassThrough() {
        if (!IsOpen() || !passThrough_->IsEnabled() || !FindInSequence(GetId()))
            return;
        Quenta2App& app = Application();
        OnLeave();
        Close(1);
        app.ApplyConfiguration(1);
        int* options = app.WizardOptions();
        // Set after the close and the restore and just before the start, so the new wizard begins
        // with these values. The first option also changes the instruction text of the
        // de-equalisation page.
        options[kWizardPassThrough] = 1;
        options[kWizardDeEqChoice] = 0;
        options[kWizardDelayChoice] = 0;
        options[kWizardAutoSwitchChoice] = 0;
        app.StartIoWizard();
    }

    toolkit::TextLineCtrl* hint_;
    toolkit::MultiStateCtrl* passThrough_;
    toolkit::TextLineCtrl* passCaption_;
    int last_ = 0;
};

} // namespace

} // namespace app::wizard

namespace app {

// The class sits in an unnamed namespace, so other files get a page through this function. Nothing
// here keeps the pointer; it passes to the caller.
toolkit::InterfaceCtrl* MakeFlattenerCalcPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::FlattenerCalcPage(application, entry);
}

toolkit::InterfaceCtrl* MakeFlattenerPhCompCalcPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::FlattenerPhCompCalcPage(application, entry);
}

} // namespace app
