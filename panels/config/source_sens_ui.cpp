// The input sensitivity panels (2, 6 and 12 inputs): a level meter on the source the panel was
// opened for.

#include <algorithm>
#include <numeric>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "panels/config/level_meter.h"

namespace app {
namespace {

class SourceSensUI : public BoundPanel<GenericChildUI>, public SourceSensService {
public:
    SourceSensUI(Quenta2App* application, int32_t id, int inputs, int32_t closeId, int32_t dragId)
        : BoundPanel(application, id, closeId, dragId),
          meter_(application, Kit(), *this, inputs, false, [this] { return Source(); }) {
        // Tab walks the inputs' volts (the wizard's result pages leave Tab alone).
        std::vector<int32_t> tabOrder(static_cast<size_t>(inputs));
        std::iota(tabOrder.begin(), tabOrder.end(), LevelMeter::kVolts);
        Kit().TabOrder(std::move(tabOrder));
        // Hidden until opened, whatever the description says.
        SetVisible(0);
    }

    void Show(float x, float y, void* extra, int32_t modal) override {
        if (extra)
            source_ = std::clamp(*static_cast<const int*>(extra), 0, SetupModel::kSources - 1);
        GenericChildUI::Show(x, y, extra, modal);
    }
    void OnShow() override { meter_.Refresh(); }
    void Hide() override {
        GenericChildUI::Hide();
        if (application_)
            application_->EnableEqEditor(1);
    }

    void RefreshSignalIndicators(const int* first, const int* second) override {
        meter_.RefreshSignalIndicators(first, second);
    }

private:
    LevelMeter::Source Source() const {
        if (!application_ || !application_->GetModel())
            return {};
        return {application_->GetModel()->sources[source_].get(), source_};
    }

    int source_ = 0;
    LevelMeter meter_;
};

} // namespace

toolkit::InterfaceCtrl* MakeSourceSens(Quenta2App* application, const PanelEntry& entry) {
    return new SourceSensUI(application, entry.id, entry.inputs, entry.closeId, entry.dragId);
}

} // namespace app
