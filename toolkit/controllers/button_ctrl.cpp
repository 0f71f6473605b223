/*
 * Hands out a new ButtonCtrl as a plain ObjectCtrl pointer for the controller factory.
 */
#include "toolkit/controllers/button_ctrl.h"

namespace toolkit {

ObjectCtrl* CreateButtonCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new ButtonCtrl(host, id, element);
}

} // namespace toolkit
