#pragma once
// MultiStateCtrl: the controller of a multi-state control (type 3); state 2 is its disabled look.

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class MultiStateCtrl : public ObjectCtrl {
public:
    MultiStateCtrl(MainView* host, int32_t id, const GuiElement* element)
        : ObjectCtrl(host, id, kElementMultiState, element) {}
};

ObjectCtrl* CreateMultiStateCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
