// The sensitivity result pages (6 and 12 inputs): the input sensitivities the unit set, with
// live signal and clip lamps, for the user to correct; corrections go to the unit at once.

#include "panels/config/level_meter.h"
#include "resources/gui_ids.h"
#include "wizards/wizard_pages.h"

#include <vector>

namespace app::wizard {
namespace {

class SensitivityResultPage : public KitPage, public WizardPageService {
public:
    SensitivityResultPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next),
          meter_(application, Kit(), *this, entry.channels, true, [this] {
              return LevelMeter::Source{&Master(*application_), 0};
          }) {
        // The slot picture under each slider; both pages hold it at one offset.
        for (int i = 0; i < entry.channels; ++i)
            slots_.push_back(
                Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSensitivityResult12::SlotN[i + 1]));
    }

    void OnOpen() override {
        meter_.Refresh();
        // An input that is not routed shows no empty slot either.
        for (size_t i = 0; i < slots_.size(); ++i)
            slots_[i]->SetVisible(meter_.Present(static_cast<int>(i)) ? 1 : 0);
    }
    void RefreshSignalIndicators(const int* first, const int* second) override {
        meter_.RefreshSignalIndicators(first, second);
    }

private:
    LevelMeter meter_;
    std::vector<toolkit::MultiStateCtrl*> slots_;
};

} // namespace

} // namespace app::wizard

namespace app {

toolkit::InterfaceCtrl* MakeSensitivityResultPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::SensitivityResultPage(application, entry);
}

} // namespace app
