/*
 * Drives an edit box that is laid over a text line, borrowing the line's rectangle and, unless
 * told otherwise, its font. ShowOver opens or closes it with a single request; the text and open
 * state are then asked of the view.
 */
#include "toolkit/controllers/editbox_ctrl.h"

#include <algorithm>
#include <cstring>

#include "base/utf16.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/host/gui_command.h"

namespace toolkit {

EditboxCtrl::EditboxCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementEditbox, element_) {}

void EditboxCtrl::ShowOver(int32_t open, const char16_t* text, TextLineCtrl* target_, int32_t keepOwnFont) {
    record.visible = open;
    target = target_;
    // Starts zeroed, so closing sends no rectangle or font, and keepOwnFont leaves the face,
    // format and height at zero.
    EditRequest request{};
    request.open = open;
    if (open && target) {
        request.target = target->GetRect(0);
        if (!keepOwnFont) {
            const TextLineProps* p = target->GetProps();
            // A missing or below 1 font size falls back to 14, which gives a height of 2 * 14 - 1
            // = 27.
            float size = p && p->fontSize >= 1 ? p->fontSize : 14;
            std::u16string face = p && !p->fontName.empty() ? p->fontName : u"Arial";
            request.format = p ? p->format : 0;
            std::copy_n(face.data(), std::min<size_t>(face.size(), 32), request.face);
            request.fontHeight = 2 * size - 1;
        }
    }
    request.text = text;
    Send(GUI_EDIT_OVER, &request, sizeof request);
}

// *out is both input and output: the caller's pointer goes to the view and is replaced only if
// Send returns nonzero. Otherwise the caller's own text is measured, and a null text counts as 0.
int32_t EditboxCtrl::GetText(const char16_t** out) {
    if (!out)
        return 0;
    if (Bound()) {
        EditTextArgs args{*out};
        if (Send(GUI_GET_EDIT_TEXT, &args, sizeof args))
            *out = args.text;
    }
    return *out ? static_cast<int32_t>(U16Length(*out)) : 0;
}

int32_t EditboxCtrl::IsOpen() {
    int32_t open = 0;
    Send(GUI_IS_EDIT_OPEN, &open, 4);
    return open;
}

int32_t EditboxCtrl::SetMaxLength(int32_t characters) {
    return Send(GUI_SET_EDIT_LIMIT, &characters, 4);
}

ObjectCtrl* CreateEditboxCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new EditboxCtrl(host, id, element);
}

} // namespace toolkit
