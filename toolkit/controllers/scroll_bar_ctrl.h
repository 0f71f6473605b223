#pragma once
// ScrollBarCtrl: the controller of a scroll bar (type 21).

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class ScrollBarCtrl : public ObjectCtrl {
public:
    ScrollBarCtrl(MainView* host, int32_t id, const GuiElement* element);
    // When bound: code 67 {min, max}.
    void SetRange(int32_t minimum, int32_t maximum);
    // When bound: code 68 {position}.
    void SetValue(int32_t position);
};

ObjectCtrl* CreateScrollBarCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
