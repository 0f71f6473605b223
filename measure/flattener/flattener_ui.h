#pragma once
// FlattenerUI: the floating flattener panel. Its engine (flattener_engine.h) does the work on
// the live MASTER source; the panel adds the flattener's on/off switch, the De-EQ wizard
// button and the phase-only mode the equaliser opens it in.

#include <array>
#include <memory>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "measure/flattener/flattener_engine.h"

namespace flattener {

class FlattenerUI : public app::BoundPanel<app::GenericChildUI>, public app::FlattenerService {
public:
    FlattenerUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);
    ~FlattenerUI() override;

    // extra: the display mode (int), 0 without.
    void Show(float x, float y, void* extra, int32_t modal) override;
    void OnShow() override;
    void ClearDisplayMode() override;
    void ResetLevel() override;

    FlattenerEngine& Engine() { return *engine_; }

private:
    InputEq* Source() const;
    void ToggleFlattener();
    // The legend's swatches and names show with the legend the engine shows, the sliders'
    // slots with their sliders.
    void SyncLegend();

    std::unique_ptr<FlattenerEngine> engine_;
    toolkit::MultiStateCtrl* deEqWizard_;
    toolkit::MultiStateCtrl* onOff_;
    toolkit::TextLineCtrl* deEqWizardCaption_;
    toolkit::MultiStateCtrl* mode_;
    toolkit::MultiStateCtrl* legend_;
    std::vector<toolkit::ObjectCtrl*> legendParts_;
    std::array<toolkit::MultiStateCtrl*, kGroups> slots_{};
};

} // namespace flattener

namespace app {
struct PanelEntry;
toolkit::InterfaceCtrl* MakeFlattener(Quenta2App* application, const PanelEntry& entry);
} // namespace app
