// The page that would end the wizard after the delay step for a manual polarity adjustment:
// its Next closes the whole wizard and gives the unit back what the live setup holds. No page
// sequence holds it.

#include "resources/gui_ids.h"
#include "wizards/wizard_pages.h"

namespace app::wizard {
namespace {

constexpr int kMsgCloseForPolarity = 77;

class DelayCompExitPage : public KitPage, public WizardPageService {
public:
    DelayCompExitPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        Kit()
            .Add<toolkit::TextLineCtrl>(ids::WizardDelayCompExit::Text)
            ->SetText(Wrapped(application->MessageText(kMsgCloseForPolarity)));
    }

    void GoNext() override {
        if (!FindInSequence(GetId()))
            return;
        OnLeave();
        if (!SetDone(0))
            return;
        // The main window comes back; the wizard's changes are dropped.
        Close(1);
        application_->ApplyConfiguration(1);
    }
};

} // namespace

PageCreateFn DelayCompExitFactory() {
    return &MakePage<DelayCompExitPage>;
}

} // namespace app::wizard
