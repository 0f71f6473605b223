#pragma once
// The job cycle of a calculation page: entering the page starts the unit's job and animates
// two progress bars on timer 8192 until the status poll reports the job done; Finish then
// reads the results and either offers Next or shows what went wrong. Offline the page
// completes at once with what the wizard copy holds: there is nothing to wait for.

#include "app/unit_codes.h"
#include "resources/gui_ids.h"
#include "wizards/wizard_pages.h"

namespace app::wizard {

inline constexpr uintptr_t kProgressTimer = 0x2000;
inline constexpr uint32_t kProgressPeriodMs = 100;

class CalcPage : public KitPage, public WizardPageService {
public:
    // jobCode: the dispatcher code that starts the job; instruction: its message.
    CalcPage(Quenta2App* application, const PageEntry& entry, unit::Code jobCode, int instruction);
    ~CalcPage() override;

    void OnOpen() override;
    void OnEnter() override;
    void OnLeave() override { StopTimer(); }
    void OnProgressTimer(uintptr_t timerId, plat::LParam lParam) override;
    void Finish(int failed) override;

    bool TimerRunning() const { return Kit().TimerRunning(kProgressTimer); }

protected:
    // Reads the job's results into the wizard copy. Returns true on success; else error
    // holds the text to show.
    virtual bool ReadResults(int failed, std::u16string* error) = 0;
    // The job's start through the dispatcher; its result.
    virtual int StartJob();
    // The instruction's message now (analysis mode may change it).
    virtual int InstructionMessage() const { return instruction_; }

    void StopTimer();
    // One step of the bars while the job runs.
    void Animate();
    void ResetProgress();
    void ShowFull();
    void ShowWaiting();
    void ShowDone();
    void ShowError(const std::u16string& text);
    // The start was refused: the dispatcher has told the user why. No progress, the page
    // waits at "Wait.." with Next off; Back and Exit stay for leaving or trying again.
    void ShowStartRefused();
    Quenta2App& Application() { return *application_; }

    toolkit::PrgBarCtrl* bars_[2];
    toolkit::TextLineCtrl* instructionText_;
    toolkit::TextLineCtrl* status_;
    unit::Code jobCode_;
    int instruction_;
    int animated_ = 0;
    int toggle_ = 1;
    double progress_ = 0.0;
};

} // namespace app::wizard
