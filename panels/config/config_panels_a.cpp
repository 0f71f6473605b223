/*
 * Fills the application's panel table with one factory function per slot; the three sensitivity
 * slots share a single factory, which can tell them apart by the PanelEntry it receives.
 */
#include "panels/config/config_panels_a.h"

#include <initializer_list>

namespace app {

void RegisterConfigPanelsA(AppFactories& factories) {
    factories.panels[kCarMap] = &MakeCarMap;
    factories.panels[kChannelMap] = &MakeChannelMap;
    factories.panels[kGainChannel] = &MakeGainChannel;
    factories.panels[kSourceSettings] = &MakeSourceSettings;
    factories.panels[kDelayCompensation] = &MakeDelayCompensation;
    factories.panels[kGeneralSettings] = &MakeGeneralSettings;
    for (PanelSlot slot : {kSourceSens2, kSourceSens12, kSourceSens6})
        factories.panels[slot] = &MakeSourceSens;
}

} // namespace app
