#pragma once
// GridCtrl: the controller of a grid (type 4), driven through its view only.

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class GridCtrl : public ObjectCtrl {
public:
    GridCtrl(MainView* host, int32_t id, const GuiElement* element)
        : ObjectCtrl(host, id, kElementGrid, element) {}
};

ObjectCtrl* CreateGridCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
