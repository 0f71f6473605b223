// The factories of the chime, power-on delay, automatic AUX, bass boost, automatic EQ, device
// information, WiFi module, credits and wait bar panels.
#include "app/panel_table.h"
#include "panels/config/auto_aux_ui.h"
#include "panels/config/auto_eq_ui.h"
#include "panels/config/bass_boost_ui.h"
#include "panels/config/credits_ui.h"
#include "panels/config/device_info_ui.h"
#include "panels/config/gong_signal_ui.h"
#include "panels/config/power_delay_ui.h"
#include "panels/config/waitbar_ui.h"
#include "panels/config/wifi_module_ui.h"

namespace app {

namespace {

// Passes the entry's close and drag ids on, so Panel needs a constructor that takes the
// application and three ids.
template <class Panel> toolkit::InterfaceCtrl* MakeFloating(Quenta2App* app, const PanelEntry& entry) {
    return new Panel(app, entry.id, entry.closeId, entry.dragId);
}

// For panels whose constructor takes just the application and the panel id; the entry's close and
// drag ids are dropped here.
template <class Panel> toolkit::InterfaceCtrl* MakeDocked(Quenta2App* app, const PanelEntry& entry) {
    return new Panel(app, entry.id);
}

} // namespace

// The template chosen for a slot has to match its panel's constructor. Taking the address
// instantiates the template, so a wrong pairing fails to compile instead of misbehaving when the
// panel is made.
void RegisterConfigPanelsB(AppFactories& f) {
    f.panels[kGongSignal] = &MakeFloating<panels::GongSignalUI>;
    f.panels[kPowerDelay] = &MakeFloating<panels::PowerDelayUI>;
    f.panels[kCredits] = &MakeDocked<panels::CreditsUI>;
    f.panels[kDeviceInfo] = &MakeDocked<panels::DeviceInfoUI>;
    f.panels[kWiFiModule] = &MakeFloating<panels::WiFiModuleUI>;
    f.panels[kWaitbar] = &MakeDocked<panels::WaitbarUI>;
    f.panels[kAutoEq] = &MakeFloating<panels::AutoEqUI>;
    f.panels[kBassBoost] = &MakeFloating<panels::BassBoostUI>;
    f.panels[kAutoAux] = &MakeFloating<panels::AutoAuxUI>;
}

} // namespace app
