#pragma once
// ComboboxObject: the view of element type 17. Closed, it shows the selected item's text in
// its label rectangle (cut from the end until it fits). A click opens a drop-down list that
// the view draws into the frame's back buffer below the box, or above it when there is no
// room below, shortened with a scroll bar when neither half holds every row. What the list
// covers is saved first and put back when it closes.

#include <string>
#include <vector>

#include "platform/draw/surface.h"
#include "platform/draw/text.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/list_item.h"

namespace toolkit {

class ComboboxObject : public BaseObject {
public:
    ComboboxObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                   const GuiElement& element);
    ~ComboboxObject() override;

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void SetRect(const plat::RectF& r) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) override;
    void OnMouseLeave() override;
    void OnKillFocus(plat::Hwnd gaining) override;
    void OnMouseEnter(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnKeyDown(plat::WParam key, plat::LParam data) override;
    void OnVScroll(plat::WParam wParam, plat::LParam lParam) override;
    void Refresh() override;
    void Paint(const plat::RectF* clip) override;
    void PaintSnapshot(plat::Surface& target) override;
    void AddItem(const char16_t* text, int32_t value) override;
    bool IsListOpen() const override { return open != 0; }
    plat::RectF GetListRect() const override { return listRect; }
    void CloseList() override { ShowList(0); }

    void ShowList(int32_t flag);

    // ---- for checks ----
    int32_t GetSelected() const { return selected; }
    int32_t GetHot() const { return hot; }
    int32_t GetTop() const { return top; }
    int32_t GetVisibleRows() const { return visibleRows; }
    float GetRowPitch() const { return rowPitch; }
    plat::Hwnd GetScrollBar() const { return scrollBar; }
    bool HasSavedSurface() const { return saved.Valid(); }
    const std::vector<ListItem>& GetItems() const { return items; }
    // The label text as drawn: the selected item's text cut to fit the label rectangle.
    std::u16string LabelText() const;
    plat::RectF LabelRect() const;
    plat::Argb GetLabelColor() const { return labelColor; }

private:
    plat::Font ListFont() const;
    plat::Font LabelFont() const;
    void Step(int32_t direction);
    void FollowHot();
    plat::Rect SavedArea() const;
    void MakeSavedSurface();
    void ComputeRowHeight(float listSize);

    int32_t open = 0;
    plat::Surface saved;
    int32_t inset = 2;
    plat::RectF labelArea;
    plat::Argb labelColor = 0xFF000000;
    plat::Argb elementLabelColor = 0xFF000000;
    plat::StringFormat labelFormat;
    float labelFontSize = 14;
    float currentLabelFontSize = 14;
    std::u16string labelFontName = u"Arial";
    int32_t labelQuality = 0;
    plat::RectF relativeLabel{0, 0, 1, 1};
    plat::RectF listRect;
    int32_t listMargins[4] = {2, 1, 2, 1};
    float rowPitch = 0;
    float listWidth = 0;
    float elementListWidth = 0;
    float rowHeight = 0;
    plat::Argb listBack = 0xFFFFFFFF, listText = 0xFF000000, listBorder = 0xFFFFFFFF,
               listSelBack = 0xFF000000, listSelText = 0xFFFFFFFF;
    std::u16string listFontName = u"Arial";
    float listFontSize = 14;
    float currentListFontSize = 14;
    int32_t listQuality = 0;
    plat::StringFormat listFormat;
    float screenFactor = 1;
    plat::Hwnd scrollBar = 0;
    int32_t scrollBarWidth = 20;
    std::vector<ListItem> items;
    int32_t selected = -1;
    int32_t hot = -1;
    int32_t top = 0;
    int32_t visibleRows = 0;
    plat::RectF closedRect;
};

ObjectsWnd* CreateComboboxObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                 const GuiElement& element);

} // namespace toolkit
