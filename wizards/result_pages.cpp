// The delay result page: whether the measured delays need compensating and how the input
// polarities are corrected; leaving it forward writes the decision to the unit.

#include "resources/gui_ids.h"
#include "wizards/wizard_pages.h"

#include <algorithm>

namespace app::wizard {
namespace {

namespace ui = ids::WizardDelayCompResult;

// Delays up to this many samples need no compensation.
constexpr int kNecessaryDelay = 48;
constexpr int kPolarityFeature = 214;
constexpr int kMsgNecessary = 62, kMsgNotNecessary = 63, kMsgPolarity = 75, kMsgNoPolarity = 76;
constexpr int kMsgAutoPolarity = 73, kMsgManualPolarity = 74, kLabelEnable = 97;

class DelayCompResultPage : public KitPage, public WizardPageService {
public:
    DelayCompResultPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        enable_ = Kit().Add<toolkit::MultiStateCtrl>(ui::Enable);
        auto_ = Kit().Add<toolkit::MultiStateCtrl>(ui::AutoPolarity);
        manual_ = Kit().Add<toolkit::MultiStateCtrl>(ui::ManualPolarity);
        delayText_ = Kit().Add<toolkit::TextLineCtrl>(ui::DelayResult);
        polarityText_ = Kit().Add<toolkit::TextLineCtrl>(ui::PolarityCaption);
        status_ = Kit().Add<toolkit::TextLineCtrl>(ui::Status);
        autoLabel_ = Kit().Add<toolkit::TextLineCtrl>(ui::AutoPolarityLabel);
        autoLabel_->SetText(application->MessageText(kMsgAutoPolarity));
        manualLabel_ = Kit().Add<toolkit::TextLineCtrl>(ui::ManualPolarityLabel);
        manualLabel_->SetText(application->MessageText(kMsgManualPolarity));
        enableLabel_ = Kit().Add<toolkit::TextLineCtrl>(ui::EnableLabel);
        enableLabel_->SetText(application->LabelText(kLabelEnable));
        Kit().Click(ui::Enable, 1, [this](const ControlEvent&) {
            if (!enable_->IsEnabled())
                return;
            InputEq& m = Master(*application_);
            m.delayFlagA = !m.delayFlagA;
            enable_->SetState(m.delayFlagA);
        });
        Kit().Click(ui::AutoPolarity, 1, [this](const ControlEvent&) { SetManual(false); });
        Kit().Click(ui::ManualPolarity, 1, [this](const ControlEvent&) { SetManual(true); });
    }

    void OnOpen() override {
        InputEq& m = Master(*application_);
        status_->SetText(u"");
        const int n = InputCount(m);
        if (*std::max_element(m.delayA, m.delayA + n) > kNecessaryDelay) {
            delayText_->SetText(application_->MessageText(kMsgNecessary));
            Enable(enable_, enableLabel_, true);
            enable_->SetState(m.delayFlagA);
        } else {
            m.delayFlagA = 0;
            std::fill(std::begin(m.delayA), std::end(m.delayA), 0);
            m.UpdateInputAlignment();
            delayText_->SetText(application_->MessageText(kMsgNotNecessary));
            enable_->SetState(0);
            Enable(enable_, enableLabel_, false);
        }
        const bool known =
            application_->UnitFirmwareBuild(-1) >= application_->MinFirmwareBuild(kPolarityFeature, -1);
        polarityText_->SetText(Wrapped(application_->MessageText(known ? kMsgPolarity : kMsgNoPolarity)));
        const bool anyReversed = std::any_of(m.delayB, m.delayB + n, [](int p) { return p != 0; });
        const bool choice = known && anyReversed;
        ShowManual(choice && m.delayModeB);
        Enable(auto_, autoLabel_, choice);
        Enable(manual_, manualLabel_, choice);
    }

    int SetDone(int skipped) override {
        KitPage::SetDone(skipped);
        Quenta2App& app = *application_;
        InputEq& m = Master(app);
        if (manual_->GetState()) {
            // The user corrects by hand: each used input keeps the polarity its mark shows,
            // which is the measured one until changed.
            int* table = nullptr;
            const int n = app.GetInputChannels(&table);
            for (int i = 0; i < n && table; ++i)
                if (table[i] != kNoInput)
                    m.delayB[i] = 0;
        }
        m.delayFlagB = 1;
        m.delayModeB = manual_->GetState() ? 1 : 0;
        const int rc = app.SendCommand(0, 0xCB, 0, nullptr, 0, &m);
        if (rc != 0) {
            // The unit did not take the decision: the page stays to try again.
            status_->SetTextColor(kErrorColour);
            status_->SetText(WithCode(app.LabelText(kLabelError), rc));
            return 0;
        }
        return 1;
    }

private:
    static int InputCount(const InputEq& m) { return m.inputMode == 1 ? 12 : 6; }
    // A check box or option button with its caption beside it: a choice not offered is dimmed,
    // caption included.
    static void Enable(toolkit::MultiStateCtrl* control, toolkit::TextLineCtrl* caption, bool on) {
        control->SetEnabled(on ? 1 : 0);
        caption->SetDimmed(!on);
    }
    void SetManual(bool manual) {
        if (!auto_->IsEnabled())
            return;
        ShowManual(manual);
    }
    void ShowManual(bool manual) {
        auto_->SetState(manual ? 0 : 1);
        manual_->SetState(manual ? 1 : 0);
    }

    toolkit::MultiStateCtrl *enable_, *auto_, *manual_;
    toolkit::TextLineCtrl *delayText_, *polarityText_, *status_;
    toolkit::TextLineCtrl *enableLabel_, *autoLabel_, *manualLabel_;
};

} // namespace

PageCreateFn DelayCompResultFactory() {
    return &MakePage<DelayCompResultPage>;
}

} // namespace app::wizard
