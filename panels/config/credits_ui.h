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

    void OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                  int32_t keys) override;
    void OnOtherPanelEvent() override;
};

} // namespace panels
