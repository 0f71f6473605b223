#pragma once
// ListObject: the view of element type 12, a drawn list of one-line texts. The pointer, the
// wheel and the Up and Down keys move a highlighted row (wheel and keys wrap round); a press
// reports the highlighted row through the host's item-selected event, but only when that
// row exists. Another row under the pointer (the list has no focus yet, or the keys moved
// the highlight away) is tinted faintly in the selection colour.

#include <string>
#include <vector>

#include "platform/draw/text.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/list_item.h"

namespace toolkit {

// An element colour (red in the low byte) as opaque ARGB.
plat::Argb OpaqueFromColorRef(int32_t ref);

class ListObject : public BaseObject {
public:
    ListObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
               const GuiElement& element);

    void Command(const GuiCommand* cmd) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) override;
    int32_t OnKeyDown(plat::WParam key, plat::LParam data) override;
    void OnPointerAt(int32_t x, int32_t y, bool inFrame) override;
    bool HasHoverPicture() const override { return true; }
    void Refresh() override { Paint(nullptr); }
    void Paint(const plat::RectF* clip) override;
    void AddItem(const char16_t* text, int32_t value) override { AddListItem(text, value); }

    int32_t AddListItem(const char16_t* text, int32_t value);
    int32_t GetHotRow() const { return hotRow; }
    // The existing row under the pointer; -1 for none.
    int32_t GetPointerRow() const { return pointerRow; }
    float GetRowHeight() const { return rowHeight; }
    const std::vector<ListItem>& GetItems() const { return items; }
    plat::RectF RowRect(int32_t row) const;

private:
    plat::Font MakeFont() const;
    void Step(int32_t direction);
    void Repaint();

    int32_t maxRows = 0;
    float rowHeight = 16;
    plat::Argb textColor = 0xFF000000;
    plat::Argb borderColor = 0xFFFFFFFF;
    plat::Argb selBackColor = 0xFF000000;
    plat::Argb selTextColor = 0xFFFFFFFF;
    std::u16string fontName = u"Arial";
    float fontSize = 14;
    float screenFactor = 1;
    int32_t alignment = 0;
    int32_t margins[4] = {2, 1, 2, 1};
    std::vector<ListItem> items;
    int32_t hotRow = -1;
    int32_t pointerRow = -1;
};

ObjectsWnd* CreateListObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                             const GuiElement& element);

} // namespace toolkit
