/*
 * Puts a new multi-state controller on the heap for its caller to own.
 */
#include "toolkit/controllers/multi_state_ctrl.h"

namespace toolkit {

ObjectCtrl* CreateMultiStateCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new MultiStateCtrl(host, id, element);
}

} // namespace toolkit
