#pragma once
// DeviceInfoUI: the docked line that tells which unit is attached and in which state: the
// firmware (in rescue mode the boot loader) version, the remote control's version, the serial
// number and the connection state, for both units in the twin mode. The application
// refreshes it whenever the connection or the unit's state may have changed.

#include <cstdint>
#include <string>

#include "app/docked_panel_ui.h"
#include "app/panel_services.h"

namespace panels {

class DeviceInfoUI : public app::DockedPanelUI, public app::DeviceInfoService {
public:
    DeviceInfoUI(app::Quenta2App* application, int32_t panelId);

    void Refresh() override;

private:
    toolkit::TextLineCtrl* iir_[4];
    toolkit::TextLineCtrl* fir_[4];
    toolkit::MultiStateCtrl* variant_;
    toolkit::MultiStateCtrl* firmwareKind_;
};

} // namespace panels
