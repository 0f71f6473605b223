// The calculation pages of the input levels, the delays and polarities, and the automatic
// input switch: each starts its unit job and reads what the unit measured into the wizard copy.

#include "wizards/calc_page.h"

#include "app/unit_commands.h"
#include "platform/window/window.h"

namespace app::wizard {
namespace {

constexpr int kMsgLevelsWait = 42;
constexpr int kMsgDelayWait = 61, kMsgDelayAnalyse = 95, kMsgDelayError = 64;
constexpr int kMsgAutoSwitchWait = 49;
// Pages from the delay page to the page analysis mode goes on with.
constexpr int kAnalysisJump = 3;

class SensitivityCalcPage : public CalcPage {
public:
    SensitivityCalcPage(Quenta2App* application, const PageEntry& entry)
        : CalcPage(application, entry, unit::JobCalcLevels, kMsgLevelsWait) {}

protected:
    bool ReadResults(int failed, std::u16string* error) override {
        Quenta2App& app = Application();
        if (failed) {
            *error = app.LabelText(kLabelError);
            return false;
        }
        if (!Connected(app))
            return true;
        app.WizardOptions()[kWizardSensitivityDone] = 1;
        int* table = nullptr;
        const int n = app.GetInputChannels(&table);
        for (int i = 0; i < n && table; ++i) {
            if (table[i] == kNoInput)
                continue;
            int input = i;
            const int rc = unit::ReadOn(app, unit::ReadSensitivity, 0, &input, 0, &Master(app));
            // A level not read is no measured level: the page must not offer it as one.
            if (rc != 0) {
                *error = WithCode(app.LabelText(kLabelError), rc);
                return false;
            }
        }
        return true;
    }
};

class DelayCompCalcPage : public CalcPage {
public:
    DelayCompCalcPage(Quenta2App* application, const PageEntry& entry)
        : CalcPage(application, entry, unit::JobCalcDelays, kMsgDelayWait) {}

    void OnOpen() override {
        CalcPage::OnOpen();
        ShowWaiting();
    }
    // In analysis mode Next passes over the result and the de-equalisation question.
    void GoNext() override {
        if (AnalysisMode(Application()))
            LeaveTo(AnalysisTarget());
        else
            CalcPage::GoNext();
    }

protected:
    int InstructionMessage() const override {
        return application_->WizardOptions()[kWizardPassThrough] ? kMsgDelayAnalyse : kMsgDelayWait;
    }
    bool ReadResults(int failed, std::u16string* error) override {
        (void)failed;
        Quenta2App& app = Application();
        int invalid = 0;
        if (Connected(app)) {
            app.WizardOptions()[kWizardDelayDone] = 1;
            const int rc = unit::ReadOn(app, unit::ReadDelays, 0, &invalid, 0, &Master(app));
            if (rc != 0) {
                *error = WithCode(app.MessageText(kMsgDelayError), rc);
                return false;
            }
        }
        // An analysis counts as done whatever the unit found.
        if (AnalysisMode(app))
            invalid = 0;
        if (invalid)
            *error = app.MessageText(kMsgDelayError);
        return !invalid;
    }

private:
    GenericWizardPageUI* AnalysisTarget() const {
        const std::vector<toolkit::InterfaceCtrl*>* pages = application_->CurrentWizardPages();
        if (!pages)
            return nullptr;
        size_t at = 0;
        while (at < pages->size() && (*pages)[at] != this)
            ++at;
        if (at == pages->size())
            return nullptr;
        if (at + kAnalysisJump >= pages->size())
            return LastInSequence();
        for (size_t i = at + kAnalysisJump; i < pages->size(); ++i) {
            auto* page = dynamic_cast<GenericWizardPageUI*>((*pages)[i]);
            if (page && IsStageIncluded(page->GetStage()))
                return page;
        }
        return LastInSequence();
    }
};

class AutocommCalcPage : public CalcPage {
public:
    AutocommCalcPage(Quenta2App* application, const PageEntry& entry)
        : CalcPage(application, entry, unit::JobCalcAutoSwitch, kMsgAutoSwitchWait) {}

protected:
    bool ReadResults(int failed, std::u16string* error) override {
        (void)failed;
        Quenta2App& app = Application();
        if (!Connected(app))
            return true;
        app.WizardOptions()[kWizardAutoSwitchDone] = 1;
        AutoAuxSettings& record = app.GetModel()->configBank->autoAux;
        const int rc = unit::Read(app, unit::ReadAutoAux, &record);
        if (rc != 0) {
            *error = WithCode(app.LabelText(kLabelError), rc);
            return false;
        }
        // The unit's record replaces the whole one; the user's choice not to switch on the
        // signal, made on the page before, stays.
        const auto* info = app.PageService<WizardPageService>(kAutocommInfoPage);
        if (info && info->GetChoice() == 0)
            record.levelB = kSwitchOffLevel;
        return true;
    }
};

} // namespace

} // namespace app::wizard

namespace app {

toolkit::InterfaceCtrl* MakeSensitivityCalcPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::SensitivityCalcPage(application, entry);
}

toolkit::InterfaceCtrl* MakeDelayCompCalcPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::DelayCompCalcPage(application, entry);
}

toolkit::InterfaceCtrl* MakeAutocommCalcPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::AutocommCalcPage(application, entry);
}

} // namespace app
