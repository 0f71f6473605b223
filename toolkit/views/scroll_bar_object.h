#pragma once
// ScrollBarObject: the view of element type 21. It is not drawn by the toolkit: it places
// our vertical scroll bar control (a child window of the frame, 17 pixels wide) over its
// rectangle, mirrors the control's position and reports the user's changes through the
// host's scroll event.

#include "toolkit/views/base_object.h"

namespace toolkit {

class ScrollBarObject : public BaseObject {
public:
    ScrollBarObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                    const GuiElement& element);
    ~ScrollBarObject() override;

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void OnCreate() override;
    void OnVScroll(plat::WParam request, plat::LParam sender) override;
    void Refresh() override {}
    void Paint(const plat::RectF*) override {}
    void PaintSnapshot(plat::Surface& target) override;

    plat::Hwnd GetScrollBarWindow() const { return scrollBar; }
    int32_t GetMinimum() const { return minimum; }
    int32_t GetMaximum() const { return maximum; }
    int32_t GetPosition() const { return position; }

private:
    void ShowPosition();

    plat::Hwnd scrollBar = 0;
    plat::RectF savedRect;
    int32_t minimum = 0;
    int32_t maximum = 10;
    int32_t position = 0;
    int32_t width = 17;
};

ObjectsWnd* CreateScrollBarObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                  const GuiElement& element);

} // namespace toolkit
