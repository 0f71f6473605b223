#pragma once
// ButtonCtrl: the controller of a switch button (type 2), driven with the base's state, enable and visible
// setters.

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class ButtonCtrl : public ObjectCtrl {
public:
    ButtonCtrl(MainView* host, int32_t id, const GuiElement* element)
        : ObjectCtrl(host, id, kElementSwButton, element) {}
};

ObjectCtrl* CreateButtonCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
