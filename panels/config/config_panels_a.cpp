#include "panels/config/config_panels_a.h"

namespace app {

void RegisterConfigPanelsA(AppFactories& factories) {
    factories.panels[kCarMap] = &MakeCarMap;
    factories.panels[kChannelMap] = &MakeChannelMap;
    factories.panels[kGainChannel] = &MakeGainChannel;
    factories.panels[kSourceSettings] = &MakeSourceSettings;
    factories.panels[kDelayCompensation] = &MakeDelayCompensation;
    factories.panels[kGeneralSettings] = &MakeGeneralSettings;
}

} // namespace app
