/*
 * Puts a new grid controller on the heap for the caller to own.
 */
#include "toolkit/controllers/grid_ctrl.h"

namespace toolkit {

ObjectCtrl* CreateGridCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new GridCtrl(host, id, element);
}

} // namespace toolkit
