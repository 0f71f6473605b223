#pragma once
// CreditsUI: the small panel of the File menu's Credits item: the program's picture and its
// own version. Any button event on it, or an event for another panel, closes it.

#include <cstdint>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"

namespace panels {

class CreditsUI : public app::BoundPanel<app::GenericChildUI> {
public:
    CreditsUI(app::Quenta2App* application, int32_t panelId);

    void OnOtherPanelEvent() override;
};

} // namespace panels
