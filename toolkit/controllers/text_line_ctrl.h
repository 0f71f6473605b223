#pragma once
// TextLineCtrl: the controller of text lines (type 5). It carries a text queue of its own,
// which shows nothing by itself.

#include "toolkit/controllers/object_ctrl.h"
#include "toolkit/controllers/text_queue.h"

namespace toolkit {

class TextLineCtrl : public ObjectCtrl, public TextQueue {
public:
    TextLineCtrl(MainView* host, int32_t id, const GuiElement* element);

    int32_t SetTextColor(int32_t color);
    // A caption of something not on offer: the disabled caption colour, or the description's own.
    int32_t SetDimmed(bool dimmed);
    int32_t GetTextColor() const { return textColor; }
    int32_t FitToText();
    plat::RectF MeasureText();
    int32_t SetScrolling(int32_t flag);
    const TextLineProps* GetProps() const { return record.Props<TextLineProps>(); }

private:
    int32_t textColor = -1;
};

ObjectCtrl* CreateTextLineCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
