// The pages that tell the user what to do and offer a choice: the step questions, the
// instructions before each measurement, and the closing page.

#include "device/protocol/firmware_features.h"
#include "resources/gui_ids.h"
#include "wizards/wizard_pages.h"

namespace app::wizard {
namespace {

// Builds that first know the phase analysis and the automatic-switch choice.
// Below this level the automatic switch counts as not used on the signal.
constexpr double kSwitchUnusedBelow = -96.0;

// A page with one text, whose message may depend on the analysis mode (0: the same).
class TextPage : public KitPage, public WizardPageService {
public:
    // An analysisMessage of 0 means the page has no separate text for analysis mode. The normal
    // message goes in at construction and stands until OnOpen picks between the two.
    TextPage(Quenta2App* application, const PageEntry& entry, int message, int analysisMessage = 0)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next), message_(message),
          analysisMessage_(analysisMessage) {
        // Every text page holds its text at the same offset.
        static_assert(ids::WizardSensitivityInfo::Text == 1 && ids::WizardAutocommInfo::Text == 1);
        text_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSensitivityInfo::Text);
        text_->SetText(Wrapped(application->MessageText(message)));
    }
    // The text is chosen again at each opening, because the analysis mode can differ from the one
    // at construction. With messages 45 and 92, an opening in analysis mode shows 92 and any other
    // shows 45.
    void OnOpen() override {
        const bool analysis = analysisMessage_ && AnalysisMode(*application_);
        text_->SetText(Wrapped(application_->MessageText(analysis ? analysisMessage_ : message_)));
    }

protected:
    toolkit::TextLineCtrl* text_;
    int message_, analysisMessage_;
};

// Passes no analysis message, so text 47 appears in both modes. What the page adds is its back
// target, which depends on the source's input mode.
class AutocommQuestPage : public TextPage {
public:
    AutocommQuestPage(Quenta2App* application, const PageEntry& entry) : TextPage(application, entry, 47) {}
    void OnEnter() override {
        TextPage::OnEnter();
        // A two-input source has no master input page to go back to.
        if (Master(*application_).inputMode == 2)
            SetBackPage(ids::WizardSourceType::kFrame);
    }
};

// An instruction text with one on/off option beside it. The click handler flips option_, OnOpen
// decides whether the option may be used at all, and GetChoice reports the result.
class FlattenerInfoPage : public TextPage {
public:
    FlattenerInfoPage(Quenta2App* application, const PageEntry& entry) : TextPage(application, entry, 46) {
        namespace ui = ids::WizardFlattenerInfo;
        button_ = Kit().Add<toolkit::MultiStateCtrl>(ui::PhaseOption);
        label_ = Kit().Add<toolkit::TextLineCtrl>(ui::PhaseLabel);
        label_->SetText(application->LabelText(120));
        Kit().Click(ui::PhaseOption, 1, [this](const ControlEvent&) {
            // option_ holds 0 or 1, so the negation flips it, and the button is then set from it
            // to keep the two in step.
            option_ = !option_;
            button_->SetState(option_);
        });
    }
    void OnOpen() override {
        TextPage::OnOpen();
        Quenta2App& app = *application_;
        // Two conditions must hold: the unit's build has reached the minimum for this feature, an
        // equal build included, and the source is not in analysis mode.
        const bool offered =
            app.UnitFirmwareBuild(-1) >= app.MinFirmwareBuild(device::feature::kAllPass, -1) &&
            !AnalysisMode(app);
        // A hidden button cannot be clicked off, so the choice is forced to 0 here; otherwise
        // GetChoice could report an option the user never saw. When offered, the button shows the
        // choice kept from before.
        if (!offered)
            option_ = 0;
        else
            button_->SetState(option_);
        button_->SetVisible(offered);
        label_->SetVisible(offered);
    }
    int GetChoice() const override { return option_; }

private:
    toolkit::MultiStateCtrl* button_;
    toolkit::TextLineCtrl* label_;
    int option_ = 1;
};

// Two buttons act as one either-or choice held in option_: the first stands for 1, the second for
// 0. OnOpen derives the choice from the stored switch level, clicks change it, and SetDone writes
// the level back when the answer is 0.
class AutocommInfoPage : public TextPage {
public:
    AutocommInfoPage(Quenta2App* application, const PageEntry& entry) : TextPage(application, entry, 48) {
        namespace ui = ids::WizardAutocommInfo;
        first_ = Kit().Add<toolkit::MultiStateCtrl>(ui::FirstOption);
        second_ = Kit().Add<toolkit::MultiStateCtrl>(ui::SecondOption);
        labels_[0] = Kit().Add<toolkit::TextLineCtrl>(ui::FirstLabel);
        labels_[1] = Kit().Add<toolkit::TextLineCtrl>(ui::SecondLabel);
        choice_ = Kit().Add<toolkit::TextLineCtrl>(ui::Choice);
        // These texts come only with a language pack; the frame's own stay otherwise.
        SetIfGiven(choice_, Wrapped(application->MessageText(120)));
        SetIfGiven(labels_[0], application->LabelText(185));
        SetIfGiven(labels_[1], application->LabelText(178));
        Kit().Click(ui::FirstOption, 1, [this](const ControlEvent&) { Choose(1); });
        Kit().Click(ui::SecondOption, 1, [this](const ControlEvent&) { Choose(0); });
    }
    void OnOpen() override {
        TextPage::OnOpen();
        Quenta2App& app = *application_;
        // The stored level decides which button starts lit. The off level of -100 that SetDone
        // writes lies below -96 and gives 0, so an earlier refusal is shown again; -96 itself or
        // anything higher gives 1.
        option_ = app.GetModel()->configBank->autoAux.levelB < kSwitchUnusedBelow ? 0 : 1;
        const bool offered = app.UnitFirmwareBuild(-1) >= app.MinFirmwareBuild(device::feature::kOptical, -1);
        // Without the feature the choice becomes 0 whatever the stored level says, so finishing
        // the page also sets the switch to its off level.
        if (!offered)
            option_ = 0;
        else
            ShowChoice();
        // The casts give the list one element type, which the loop needs because the controls are
        // of two different classes.
        for (toolkit::ObjectCtrl* c :
             {static_cast<toolkit::ObjectCtrl*>(first_), static_cast<toolkit::ObjectCtrl*>(second_),
              static_cast<toolkit::ObjectCtrl*>(labels_[0]), static_cast<toolkit::ObjectCtrl*>(labels_[1])})
            c->SetVisible(offered);
    }
    int SetDone(int skipped) override {
        TextPage::SetDone(skipped);
        // Only a page that was not skipped and ended on 0 writes anything. The level then goes to
        // the off value and the step is flagged as done; with 1, both stay as they were.
        if (!skipped && option_ == 0) {
            application_->WizardOptions()[kWizardAutoSwitchDone] = 1;
            application_->GetModel()->configBank->autoAux.levelB = kSwitchOffLevel;
        }
        return 1;
    }
    int GetChoice() const override { return option_; }

private:
    // A text no language gives comes as a blank.
    static void SetIfGiven(toolkit::TextLineCtrl* line, const std::u16string& text) {
        // npos covers an empty text as well as one made only of spaces and line breaks, and in
        // both cases the line keeps what it had.
        if (text.find_first_not_of(u" \n") != std::u16string::npos)
            line->SetText(text);
    }
    // Takes 1 for the first button and 0 for the second, and looks at the state of the button that
    // stands for that option.
    void Choose(int option) {
        // A click on the button already on changes nothing.
        if ((option ? first_ : second_)->GetState() != 0)
            return;
        option_ = option;
        ShowChoice();
    }
    // Sets both buttons from option_, so exactly one is lit: 1 gives states 1 and 0, 0 gives 0 and
    // 1.
    void ShowChoice() {
        first_->SetState(option_);
        second_->SetState(!option_);
    }

    toolkit::MultiStateCtrl *first_, *second_;
    toolkit::TextLineCtrl* labels_[2];
    toolkit::TextLineCtrl* choice_;
    // Holds only until the first opening, which replaces it from the stored level or with 0.
    int option_ = 1;
};

// Sets no text of its own and has no choice to report, so it builds on the kit page directly and
// not on TextPage.
class CongratulationPage : public KitPage, public WizardPageService {
public:
    CongratulationPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        Kit().Add<toolkit::MultiStateCtrl>(ids::WizardCongratulation::Picture);
        Kit().Add<toolkit::TextLineCtrl>(ids::WizardCongratulation::Text);
    }
};

} // namespace

} // namespace app::wizard

namespace app {

// The page classes are local to this source file, so these functions are the way to create them
// from elsewhere. Each returns a newly allocated page.
toolkit::InterfaceCtrl* MakeSensitivityInfoPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::TextPage(application, entry, 44, 0);
}

toolkit::InterfaceCtrl* MakeDelayCompQuestPage(Quenta2App* application, const PageEntry& entry) {
    // Text 59 normally, 94 in analysis mode.
    return new wizard::TextPage(application, entry, 59, 94);
}

toolkit::InterfaceCtrl* MakeDelayCompInfoPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::TextPage(application, entry, 60, 0);
}

toolkit::InterfaceCtrl* MakeFlattenerQuestPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::TextPage(application, entry, 45, 92);
}

toolkit::InterfaceCtrl* MakeFlattenerInfoPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::FlattenerInfoPage(application, entry);
}

toolkit::InterfaceCtrl* MakeAutocommQuestPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::AutocommQuestPage(application, entry);
}

toolkit::InterfaceCtrl* MakeAutocommInfoPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::AutocommInfoPage(application, entry);
}

toolkit::InterfaceCtrl* MakeCongratulationPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::CongratulationPage(application, entry);
}

} // namespace app
