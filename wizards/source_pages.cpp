// The pages that open the configuration: the welcome page (processing mode, the steps to run,
// the pass-through memory), the MASTER source's wiring and the other sources, and the
// question before the input-level check.

#include "app/menus.h"
#include "app/message_box_ui.h"
#include "app/unit_commands.h"
#include "device/protocol/firmware_features.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"
#include "wizards/setup_tables.h"
#include "wizards/wizard_pages.h"

#include <cmath>

namespace app::wizard {
namespace {

// Builds that first know the processing-mode choice, the analysis mode and pass-through.
constexpr int32_t kMemoryMenu = 152;
// The low byte of a command is the memory's index: 0x8D03 picks memory 3, which the page shows as
// D.
constexpr uint32_t kMemoryCommands = 0x8D00;
constexpr int kMessageOverallMemory = 82;
// Each step choice's caption sits at its control's offset plus this.
constexpr int32_t kWelcomeCaption = 0x20;

// The comparison is unsigned, so a negative build such as -1 turns into the largest value and
// passes as new enough for a feature whose minimum is a normal build number.
bool BuildAtLeast(Quenta2App& app, int feature) {
    return static_cast<unsigned>(app.UnitFirmwareBuild(-1)) >=
           static_cast<unsigned>(app.MinFirmwareBuild(feature, -1));
}

// The bank is dereferenced unchecked, so the model must hold a configuration bank before the page
// opens.
MemoryBank& WizardBank(Quenta2App& app) {
    return *app.GetModel()->configBank;
}

// The page keeps no copy of the step choices: they live in the application's wizard options, and
// each click reads them, changes them through ClickStepChoice, writes them back and redraws. The
// processing mode and the pass-through memory go straight into the configuration bank.
class WelcomePage : public KitPage, public WizardPageService, public WelcomePageService {
public:
    WelcomePage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        namespace ui = ids::WizardWelcome;
        text_ = Kit().Add<toolkit::TextLineCtrl>(ui::Text);
        backdrop_ = Kit().Add<toolkit::MultiStateCtrl>(ui::ModeBackdrop);
        iir_ = Kit().Add<toolkit::MultiStateCtrl>(ui::ModeIir);
        fir_ = Kit().Add<toolkit::MultiStateCtrl>(ui::ModeFir);
        passThrough_ = Kit().Add<toolkit::MultiStateCtrl>(ui::ModePassThrough);
        custom_ = Kit().Add<toolkit::MultiStateCtrl>(ui::CustomSteps);
        delay_ = Kit().Add<toolkit::MultiStateCtrl>(ui::DelayStep);
        deEq_ = Kit().Add<toolkit::MultiStateCtrl>(ui::DeEqStep);
        autoSwitch_ = Kit().Add<toolkit::MultiStateCtrl>(ui::SwitchStep);
        analysis_ = Kit().Add<toolkit::MultiStateCtrl>(ui::AnalysisMode);
        memoryButton_ = Kit().Add<toolkit::MultiStateCtrl>(ui::MemoryButton);
        // The menu opens on the release wherever it is.
        Kit().Button(
            ui::MemoryButton, 1, [this](const ControlEvent&) { ShowMemoryMenu(); },
            {.anyRelease = true, .accept = [this](const ControlEvent& e) { return TakesButtonEvent(e); }});
        letter_ = Kit().Add<toolkit::TextLineCtrl>(ui::MemoryLetter);
        text_->SetText(Wrapped(application->MessageText(35)));

        // Where the designer put the block of step choices, and where it goes without the modes.
        modeOrigin_ = Origin(passThrough_);
        // Offsets are taken relative to CustomSteps, so the first entry is (0, 0) and the block
        // keeps its inner spacing wherever it goes. This has to happen here, before OnOpen moves a
        // control for the first time.
        choiceOrigin_ = Origin(custom_);
        for (size_t i = 0; i < std::size(kBlock); ++i) {
            const plat::PointF at = Origin(Kit().Find(kBlock[i]));
            offsets_[i] = {at.x - choiceOrigin_.x, at.y - choiceOrigin_.y};
            if (toolkit::ObjectCtrl* caption = Caption(kBlock[i])) {
                const plat::PointF c = Origin(caption);
                captionOffsets_[i] = {c.x - choiceOrigin_.x, c.y - choiceOrigin_.y};
            }
        }
        // Building the page overwrites the application's stored options with the defaults: no
        // analysis mode, all three steps on.
        SetChoices({});

        // One handler serves both the control and its caption, which sits 0x20 further on, so a
        // click on the text acts like a click on the box.
        const auto bind = [this](int32_t offset, void (WelcomePage::*handler)()) {
            Kit().Click(offset, 1, [this, handler](const ControlEvent&) { (this->*handler)(); });
            Kit().Click(
                offset + kWelcomeCaption, 1, [this, handler](const ControlEvent&) { (this->*handler)(); },
                toolkit::kElementTextLine);
        };
        bind(ui::ModeIir, &WelcomePage::ChooseIir);
        bind(ui::ModeFir, &WelcomePage::ChooseFir);
        bind(ui::ModePassThrough, &WelcomePage::ChoosePassThrough);
        bind(ui::CustomSteps, &WelcomePage::ClickCustom);
        bind(ui::DelayStep, &WelcomePage::ClickDelay);
        bind(ui::DeEqStep, &WelcomePage::ClickDeEq);
        bind(ui::SwitchStep, &WelcomePage::ClickSwitch);
        bind(ui::AnalysisMode, &WelcomePage::ClickAnalysis);
        Kit().Command(kMemoryCommands, 8, [this](const ControlEvent& e) { OnMemoryCommand(e.id); });
    }

    void OnOpen() override {
        Quenta2App& app = *application_;
        // Set directly rather than through SetPassThroughMemory, which returns early when the
        // memory equals shown_: on a first opening with memory 0 the letter would never be drawn.
        shown_ = WizardBank(app).passThroughMemory;
        ShowLetter(shown_);
        RefreshChoices();
        plat::PointF origin = modeOrigin_;
        const bool modes = app.GetWizardKind() == 0 && BuildAtLeast(app, device::feature::kInputRange);
        if (modes) {
            // Offer has to come before ShowMode, because ShowMode writes the pass-through button's
            // state only while that button is enabled.
            Offer(passThrough_, BuildAtLeast(app, device::feature::kOutputWizard));
            const MemoryBank& bank = WizardBank(app);
            ShowMode(ProcessingMode(bank.memories[app.GetCurrentMemory()]->firMode, bank.passThroughFlag));
            backdrop_->SetState(0);
            origin = choiceOrigin_;
        } else {
            backdrop_->SetState(1);
        }
        // The backdrop goes with the mode buttons: its state alone would leave an empty box.
        backdrop_->SetVisible(modes ? 1 : 0);
        // Control ids are the page's id plus an offset, so subtracting the page's id gives the
        // offset that Caption expects.
        for (toolkit::ObjectCtrl* mode : {iir_, fir_, passThrough_}) {
            mode->SetVisible(modes ? 1 : 0);
            Caption(mode->GetId() - GetId())->SetVisible(modes ? 1 : 0);
        }
        // Positions are computed from the stored origin and offsets, not from where the controls
        // are now, so opening the page repeatedly does not make the block drift.
        for (size_t i = 0; i < std::size(kBlock); ++i) {
            Kit().Find(kBlock[i])->Move(origin.x + offsets_[i].x, origin.y + offsets_[i].y);
            if (toolkit::ObjectCtrl* caption = Caption(kBlock[i]))
                caption->Move(origin.x + captionOffsets_[i].x, origin.y + captionOffsets_[i].y);
        }
    }

    // Clicks on this page only change the options. The steps are planned here, from the final
    // choices, before the base class completes the page.
    int SetDone(int skipped) override {
        application_->PlanWizardSteps();
        return KitPage::SetDone(skipped);
    }

    // Answers the question put by OnMemoryCommand, which left the chosen memory in pending_. With
    // any answer but yes, both the pass-through memory and the Memory Overall stay as they were.
    void OnAnswer(int answer) override {
        if (answer != kAnswerYes)
            return;
        SetPassThroughMemory(pending_);
        // The question is put only when the chosen memory is the Memory Overall, so that role has
        // to move on or one memory would hold both. It moves even if the pass-through memory was
        // already the chosen one and SetPassThroughMemory did nothing.
        MemoryBank& bank = WizardBank(*application_);
        bank.specialMemory = NextOverallMemory(bank.specialMemory);
    }

private:
    // The controls that move as one block, from CustomSteps on; the letter has no caption.
    static constexpr int32_t kBlock[7] = {ids::WizardWelcome::CustomSteps,  ids::WizardWelcome::DelayStep,
                                          ids::WizardWelcome::DeEqStep,     ids::WizardWelcome::SwitchStep,
                                          ids::WizardWelcome::AnalysisMode, ids::WizardWelcome::MemoryButton,
                                          ids::WizardWelcome::MemoryLetter};

    // A missing control gives (0, 0). The coordinates are those that Move takes, since OnOpen adds
    // the stored offsets and passes the sum to it.
    static plat::PointF Origin(toolkit::ObjectCtrl* c) {
        if (!c)
            return {};
        const plat::RectF r = c->GetRect(0);
        return {r.x, r.y};
    }
    // Null only for the memory letter. Loops over kBlock must test the result; the loop over the
    // three mode buttons can use it directly.
    toolkit::TextLineCtrl* Caption(int32_t offset) {
        if (offset == ids::WizardWelcome::MemoryLetter)
            return nullptr;
        return Kit().Add<toolkit::TextLineCtrl>(offset + kWelcomeCaption);
    }
    // A choice that is not offered dims with its caption, as well as its box.
    void Offer(toolkit::ObjectCtrl* control, bool on) {
        control->SetEnabled(on ? 1 : 0);
        if (toolkit::TextLineCtrl* caption = Caption(control->GetId() - GetId()))
            caption->SetDimmed(!on);
    }

    // The values follow the member order of StepChoices: analysis, delay, deEq, autoSwitch.
    // Reordering that struct would silently swap them. The analysis choice is kept under
    // kWizardPassThrough, which is separate from the bank's passThroughFlag.
    StepChoices Choices() {
        const int* o = application_->WizardOptions();
        return {o[kWizardPassThrough], o[kWizardDelayChoice], o[kWizardDeEqChoice],
                o[kWizardAutoSwitchChoice]};
    }
    void SetChoices(const StepChoices& c) {
        int* o = application_->WizardOptions();
        o[kWizardPassThrough] = c.analysis;
        o[kWizardDelayChoice] = c.delay;
        o[kWizardDeEqChoice] = c.deEq;
        o[kWizardAutoSwitchChoice] = c.autoSwitch;
    }

    // Brings the controls in line with the stored options. When analysis mode is not on offer the
    // corrected choices are also written back, so a stored analysis choice does not stay behind a
    // dimmed button.
    void RefreshChoices() {
        Quenta2App& app = *application_;
        StepChoices c = Choices();
        const bool analysis =
            app.GetWizardKind() == 0 && BuildAtLeast(app, device::feature::kOverallPassThrough);
        Offer(analysis_, analysis);
        Offer(memoryButton_, analysis);
        letter_->SetDimmed(!analysis);
        if (analysis) {
            analysis_->SetState(c.analysis);
        } else {
            c = WithoutAnalysis(c);
            SetChoices(c);
        }
        // Custom is the inverse of analysis, so the two behave like a radio pair: analysis 1 shows
        // custom 0, analysis 0 shows custom 1.
        custom_->SetState(c.analysis ? 0 : 1);
        autoSwitch_->SetState(c.autoSwitch);
        delay_->SetState(c.delay);
        deEq_->SetState(c.deEq);
    }

    // Of the three modes exactly one index matches, so at most one button lights. A pass-through
    // button that is not offered keeps the state it had.
    void ShowMode(int mode) {
        iir_->SetState(mode == 0);
        fir_->SetState(mode == 1);
        if (passThrough_->IsEnabled())
            passThrough_->SetState(mode == 2);
    }
    // The FIR flag belongs to the current memory, the pass-through flag to the whole bank. The
    // mode passed in must equal what ProcessingMode makes of the two flags, or the page would show
    // another button the next time it opens.
    void SetMode(int firFlag, int passThroughFlag, int mode) {
        Quenta2App& app = *application_;
        MemoryBank& bank = WizardBank(app);
        bank.memories[app.GetCurrentMemory()]->firMode = firFlag;
        bank.passThroughFlag = passThroughFlag;
        ShowMode(mode);
    }
    // Captions call the same handlers as the controls, so the control's own enabled state is asked
    // here; otherwise the caption of a disabled choice would still act.
    bool Active(toolkit::ObjectCtrl* control) const { return IsOpen() && control->IsEnabled(); }
    void ChooseIir() {
        if (Active(iir_))
            SetMode(0, 0, 0);
    }
    void ChooseFir() {
        if (Active(fir_))
            SetMode(1, 0, 1);
    }
    // Pass-through also clears the current memory's FIR flag, so going back to a filter mode means
    // choosing it again.
    void ChoosePassThrough() {
        if (Active(passThrough_))
            SetMode(0, 1, 2);
    }
    // One click can change several choices at once, so the whole set is written and every control
    // refreshed, not just the one clicked.
    void Click(toolkit::ObjectCtrl* control, StepChoice which) {
        if (!Active(control))
            return;
        SetChoices(ClickStepChoice(Choices(), which));
        RefreshChoices();
    }
    void ClickCustom() { Click(custom_, StepChoice::Custom); }
    void ClickDelay() { Click(delay_, StepChoice::Delay); }
    void ClickDeEq() { Click(deEq_, StepChoice::DeEq); }
    void ClickSwitch() { Click(autoSwitch_, StepChoice::AutoSwitch); }
    void ClickAnalysis() { Click(analysis_, StepChoice::Analysis); }

    // The menu opens just below the letter, five units to its left, rounded up to whole pixels: a
    // letter at x 100.2, y 40 and height 12.5 gives 96 and 53. The pick comes back through
    // OnMemoryCommand. If the menu does not load, nothing opens.
    void ShowMemoryMenu() {
        plat::Menu menu;
        if (!LoadMenuResource(kMemoryMenu, nullptr, &menu))
            return;
        const plat::RectF r = letter_->GetRect(1);
        plat::TrackPopupMenu(menu, plat::tpm::RightButton, static_cast<int32_t>(std::ceil(r.x - 5)),
                             static_cast<int32_t>(std::ceil(r.y + r.height)), application_->GetHwnd());
    }
    // Choosing the Memory Overall changes nothing yet: it only raises the question, and pending_
    // carries the choice to OnAnswer. Any other memory is taken at once.
    void OnMemoryCommand(int32_t command) {
        pending_ = command & 0xFF;
        if (pending_ == WizardBank(*application_).specialMemory)
            application_->ShowMessage(kMessageOverallMemory, kIconWarning, 1,
                                      application_->MessageText(kMessageOverallMemory));
        else
            SetPassThroughMemory(pending_);
    }
    // Keeps the bank, shown_ and the letter in step. Changes made elsewhere in the bank are picked
    // up when the page opens.
    void SetPassThroughMemory(int memory) {
        if (memory == shown_)
            return;
        shown_ = memory;
        WizardBank(*application_).passThroughMemory = memory;
        ShowLetter(memory);
    }
    // Memory 0 is A; the menu's eight commands therefore reach H.
    void ShowLetter(int memory) { letter_->SetText(std::u16string(1, static_cast<char16_t>(u'A' + memory))); }

    toolkit::TextLineCtrl* text_;
    toolkit::MultiStateCtrl *backdrop_, *iir_, *fir_, *passThrough_;
    toolkit::MultiStateCtrl *custom_, *delay_, *deEq_, *autoSwitch_, *analysis_, *memoryButton_;
    toolkit::TextLineCtrl* letter_;
    int shown_ = 0;
    // Must last until the question is answered, because OnAnswer receives only the answer and not
    // the memory.
    int pending_ = 0;
    plat::PointF modeOrigin_, choiceOrigin_;
    plat::PointF offsets_[std::size(kBlock)], captionOffsets_[std::size(kBlock)];
};

// Clicks write the type and the sources into the configuration immediately. Only the reset of the
// MASTER levels waits for SetDone, which compares the type with the one found on opening.
class SourceTypePage : public KitPage, public WizardPageService {
public:
    SourceTypePage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        namespace ui = ids::WizardSourceType;
        twelve_ = Kit().Add<toolkit::MultiStateCtrl>(ui::TwelveChannels);
        six_ = Kit().Add<toolkit::MultiStateCtrl>(ui::SixChannels);
        two_ = Kit().Add<toolkit::MultiStateCtrl>(ui::TwoChannels);
        // The button of configuration source n sits at index n - 1, because source 0 has no on/off
        // button here.
        sources_[0] = Kit().Add<toolkit::MultiStateCtrl>(ui::AuxEnabled);
        sources_[1] = Kit().Add<toolkit::MultiStateCtrl>(ui::Optical1Enabled);
        sources_[2] = Kit().Add<toolkit::MultiStateCtrl>(ui::Optical2Enabled);
        Kit().Add<toolkit::MultiStateCtrl>(ui::Spare);
        // The click lambdas copy the handler. Capturing it by reference would leave them pointing
        // at a temporary that is gone once bind returns.
        const auto bind = [this](int32_t offset, int32_t caption, const std::function<void()>& handler) {
            Kit().Click(offset, 1, [handler](const ControlEvent&) { handler(); });
            Kit().Click(
                caption, 1, [handler](const ControlEvent&) { handler(); }, toolkit::kElementTextLine);
        };
        bind(ui::TwelveChannels, ui::TwelveChannelsCaption, [this] { ChooseType(twelve_, 1); });
        bind(ui::SixChannels, ui::SixChannelsCaption, [this] { ChooseType(six_, 0); });
        bind(ui::TwoChannels, ui::TwoChannelsCaption, [this] { ChooseType(two_, 2); });
        bind(ui::AuxEnabled, ui::AuxEnabledCaption, [this] { ToggleSource(1); });
        bind(ui::Optical1Enabled, ui::Optical1EnabledCaption, [this] { ToggleSource(2); });
        bind(ui::Optical2Enabled, ui::Optical2EnabledCaption, [this] { ToggleSource(3); });
    }

    void OnOpen() override {
        InputEq& master = Master(*application_);
        // Must be read before Refresh, which in analysis mode tests it and may change the input
        // mode.
        openedType_ = master.inputMode;
        Refresh();
        sources_[0]->SetState(Source(1).available);
        sources_[2]->SetState(Source(3).available);
        // With two channels Refresh has already switched this source off and disabled its button,
        // so its state is left alone.
        if (master.inputMode != 2)
            sources_[1]->SetState(Source(2).available);
        // Each opening switches steps 2 and 3 back on in the plan, whatever was set before.
        for (WizardStep& step : application_->MutableWizardSteps())
            if (step.step == 2 || step.step == 3)
                step.enabled = 1;
    }

    // Sensitivities and levels are reset only if the type really differs: going from six channels
    // to twelve and back to six before completing keeps the user's values. A type forced by
    // analysis mode counts as a change too.
    int SetDone(int skipped) override {
        InputEq& master = Master(*application_);
        if (master.inputMode != openedType_)
            for (int i = 0; i < InputEq::kChannels; ++i) {
                // Every channel is reset, also those beyond the six or two that the chosen type
                // uses.
                master.sensitivities[i] = SensitivityOfType(master.inputMode);
                master.levels[i] = 100.0;
            }
        return KitPage::SetDone(skipped);
    }

private:
    // Index 1 is AUX, 2 is OPTICAL 1 and 3 is OPTICAL 2.
    InputEq& Source(int index) { return *application_->GetModel()->configSources[index]; }

    void ChooseType(toolkit::ObjectCtrl* button, int type) {
        InputEq& master = Master(*application_);
        if (!IsOpen() || !button->IsEnabled() || master.inputMode == type)
            return;
        master.inputMode = type;
        // The flag follows the type: it is set for twelve channels and cleared for the other two.
        master.hiLevelPowerOn = type == 1 ? 1 : 0;
        Refresh();
    }
    void ToggleSource(int index) {
        toolkit::MultiStateCtrl* button = sources_[index - 1];
        if (!IsOpen() || !button->IsEnabled())
            return;
        InputEq& source = Source(index);
        source.available = source.available ? 0 : 1;
        button->SetState(source.available);
    }

    // A type or source the page does not offer is disabled and dimmed with its caption.
    void Offer(toolkit::MultiStateCtrl* button, int32_t caption, bool on) {
        button->SetEnabled(on ? 1 : 0);
        Kit().Add<toolkit::TextLineCtrl>(caption)->SetDimmed(!on);
    }

    // Redraws the types and OPTICAL 1 from the MASTER input, and also changes the configuration
    // where analysis mode or the two-channel type requires it.
    void Refresh() {
        namespace ui = ids::WizardSourceType;
        InputEq& master = Master(*application_);
        const bool analysis = AnalysisMode(*application_);
        Offer(twelve_, ui::TwelveChannelsCaption, true);
        Offer(six_, ui::SixChannelsCaption, !analysis);
        Offer(two_, ui::TwoChannelsCaption, !analysis);
        if (analysis) {
            // Analysis mode works with twelve channels only. If the page opened on that type
            // nothing is written, so hiLevelPowerOn keeps its stored value.
            if (openedType_ != 1) {
                master.inputMode = 1;
                master.hiLevelPowerOn = 1;
            }
            twelve_->SetState(1);
        } else {
            const int type = master.inputMode;
            six_->SetState(type == 0);
            twelve_->SetState(type == 1);
            two_->SetState(type == 2);
        }
        toolkit::MultiStateCtrl* optical1 = sources_[1];
        optical1->ReadBack();
        if (master.inputMode == 2) {
            // The source is switched off in the configuration, not just on the page, so leaving
            // the two-channel type does not bring an earlier choice back.
            Source(2).available = 0;
            Offer(optical1, ui::Optical1EnabledCaption, false);
        } else if (!optical1->IsEnabled()) {
            // Back from the two-channel type: the button shows OPTICAL 1 as it now is (off).
            Offer(optical1, ui::Optical1EnabledCaption, true);
            optical1->SetState(Source(2).available);
        }
    }

    toolkit::MultiStateCtrl *twelve_, *six_, *two_;
    toolkit::MultiStateCtrl* sources_[3];
    // Type 1 is twelve channels, 0 six and 2 two. SetDone compares against this value to decide on
    // the reset.
    int openedType_ = 1;
};

// Asks whether to run the input-level check. The text is message 36, or message 58 when the page
// is the first of its wizard.
class SourceCheckQuestPage : public KitPage, public WizardPageService {
public:
    SourceCheckQuestPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        text_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSourceCheckQuest::Text);
        text_->SetText(Wrapped(application->MessageText(36)));
    }
    void OnEnter() override {
        KitPage::OnEnter();
        // First in the de-equalisation wizard: the levels matter for what follows.
        if (IsFirstPage())
            text_->SetText(Wrapped(application_->MessageText(58)));
        application_->SelectSensitivityResultPage();
    }
    void OnLeave() override {
        // The end of a bulk update.
        unit::Send(*application_, unit::EndUpdate);
    }

private:
    toolkit::TextLineCtrl* text_;
};

} // namespace

} // namespace app::wizard

namespace app {

// The page is allocated here and handed over as a raw pointer, so its lifetime is the caller's
// concern.
toolkit::InterfaceCtrl* MakeWelcomePage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::WelcomePage(application, entry);
}

toolkit::InterfaceCtrl* MakeSourceTypePage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::SourceTypePage(application, entry);
}

toolkit::InterfaceCtrl* MakeSourceCheckQuestPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::SourceCheckQuestPage(application, entry);
}

} // namespace app
