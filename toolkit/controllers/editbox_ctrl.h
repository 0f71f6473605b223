#pragma once
// EditboxCtrl: the controller of edit boxes (type 18). It opens its box over a text line,
// given by that line's controller: the box takes the line's rectangle and, unless told to
// keep its own, the line's font and alignment.

#include <string>

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class TextLineCtrl;

class EditboxCtrl : public ObjectCtrl {
public:
    EditboxCtrl(MainView* host, int32_t id, const GuiElement* element);

    void ShowOver(int32_t open, const char16_t* text, TextLineCtrl* target, int32_t keepOwnFont);
    TextLineCtrl* GetTarget() const { return target; }
    // When bound, *out points to the box's own copy of its text afterwards (valid until the
    // next read); the length of the text *out points to.
    int32_t GetText(const char16_t** out);
    int32_t IsOpen();
    int32_t SetMaxLength(int32_t characters);

private:
    TextLineCtrl* target = nullptr;
};

ObjectCtrl* CreateEditboxCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
