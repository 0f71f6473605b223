#pragma once
// The factories of the car map, channel list, gain, general and source settings, sensitivity
// and delay compensation panels; RegisterConfigPanelsA puts them in the application's table.

#include "app/panel_table.h"

namespace app {

toolkit::InterfaceCtrl* MakeCarMap(Quenta2App* application, const PanelEntry& entry);
toolkit::InterfaceCtrl* MakeChannelMap(Quenta2App* application, const PanelEntry& entry);
toolkit::InterfaceCtrl* MakeGainChannel(Quenta2App* application, const PanelEntry& entry);
toolkit::InterfaceCtrl* MakeSourceSettings(Quenta2App* application, const PanelEntry& entry);
toolkit::InterfaceCtrl* MakeDelayCompensation(Quenta2App* application, const PanelEntry& entry);
toolkit::InterfaceCtrl* MakeGeneralSettings(Quenta2App* application, const PanelEntry& entry);
toolkit::InterfaceCtrl* MakeSourceSens(Quenta2App* application, const PanelEntry& entry);

} // namespace app
