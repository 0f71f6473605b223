// The sensitivity result pages (6 and 12 inputs): the input sensitivities the unit set, with
// live signal and clip lamps, for the user to correct; corrections go to the unit at once.

#include "panels/config/level_meter.h"
#include "wizards/wizard_pages.h"

namespace app::wizard {
namespace {

class SensitivityResultPage : public KitPage, public WizardPageService {
public:
    SensitivityResultPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next),
          meter_(application, Kit(), *this, entry.channels, true, [this] {
              return LevelMeter::Source{&Master(*application_), 0};
          }) {}

    void OnOpen() override { meter_.Refresh(); }
    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t) override {
        meter_.OnDoubleClick(view);
    }
    void OnWheel(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t wheelData, const void* data,
                 int32_t) override {
        meter_.OnWheel(view, wheelData, data);
    }
    void OnKeyDown(toolkit::ObjectsWnd* from, toolkit::ObjectsWnd*, int32_t key, int32_t) override {
        meter_.OnKeyDown(from, key);
    }
    void RefreshSignalIndicators(const int* first, const int* second) override {
        meter_.RefreshSignalIndicators(first, second);
    }

private:
    LevelMeter meter_;
};

} // namespace

PageCreateFn SensitivityResultFactory() {
    return &MakePage<SensitivityResultPage>;
}

} // namespace app::wizard
