#pragma once
// ObjectCtrl: the base of every controller, the program-side handle of one element of the
// GUI description. A controller changes its views only through numbered commands that the
// host delivers to every view with the controller's element id and type code; it keeps its
// own copies of the visible and enable flags and of the current state.

#include <cstdint>
#include <string_view>

#include "platform/draw/geometry.h"
#include "platform/window/types.h"
#include "toolkit/description/gui_element.h"

namespace plat {
class Surface;
}

namespace toolkit {

class MainView;

class ObjectCtrl {
public:
    // element: the element in the host's description, or null for a placeholder (element
    // missing, or of another type than the controller's). The record is copied.
    ObjectCtrl(MainView* host, int32_t id, int32_t typeCode, const GuiElement* element);
    virtual ~ObjectCtrl() = default;
    ObjectCtrl(const ObjectCtrl&) = delete;
    ObjectCtrl& operator=(const ObjectCtrl&) = delete;

    // Sends command 1 with the copies; with onlyIfChanged, only when a copy differs from
    // the description. The first two arguments are not used.
    virtual void Refresh(int32_t a, int32_t b, int32_t onlyIfChanged);

    int32_t GetId() const { return id; }
    int32_t GetTypeCode() const { return typeCode; }
    // False for a placeholder, whose commands reach no view of the description.
    bool HasElement() const { return element != nullptr; }
    const GuiElement* GetElement() const { return element; }
    const GuiElement& GetRecord() const { return record; }
    MainView* GetHost() const { return host; }

    int32_t IsVisible() const { return record.visible; }
    int32_t IsEnabled() const { return record.enabled; }
    int32_t GetState() const { return record.initState; }
    int32_t GetStateCount() const { return record.stateCount; }

    int32_t SetVisible(int32_t flag);
    int32_t SetEnable(int32_t flag);
    // SetEnable; a multi-state control shows its disabled image (state 2) while disabled.
    int32_t SetEnabled(int32_t flag);
    int32_t SetState(int32_t newState);
    int32_t SetCurrentState(int32_t newState) { return SetState(newState); }
    void ReadBack();
    // The text-line form of command 7 (always delivered, also to frames on other threads);
    // returns the text's length in characters.
    int32_t SetText(std::u16string_view text);
    // The plain form of command 7 (edit boxes): the text itself, passed with size 0.
    int32_t SendText(std::u16string_view text);
    void Move(float x, float y);
    void Resize(float width, float height);
    // All 0 when not bound or when no answer can come (a frame on another thread).
    plat::RectF GetRect(int32_t inScreen);
    plat::PointF GetPosition(int32_t inScreen);
    plat::SizeF GetSize();
    plat::Hwnd GetWindowHandle();
    plat::Surface* GetViewDC();
    int32_t HasFocus();
    void SetFocus();
    void ReleaseCapture();
    void Invalidate();
    void Repaint();
    void RepaintAll();
    void SetBackColor(plat::Argb color, int32_t redraw);
    void SendMouseMove(int32_t x, int32_t y, int32_t keyFlags);
    void SendMouseDown(int32_t x, int32_t y, int32_t keyFlags);
    void SendMouseUp(int32_t x, int32_t y, int32_t keyFlags);
    void SendDoubleClick(int32_t x, int32_t y, int32_t keyFlags);

protected:
    bool Bound() const { return element != nullptr && host != nullptr; }
    // The command through the host's hub with this controller's id and type; 0 without host.
    int32_t Send(int32_t code, void* data, int32_t size);
    void SendMouse(int32_t code, int32_t x, int32_t y, int32_t keyFlags);

    const GuiElement* element = nullptr;
    int32_t typeCode = 0;
    // The controller's own copy of the record (without the child list, which stays in the
    // description): visible, enabled and initState are its current values.
    GuiElement record;
    int32_t id = 0;
    MainView* host = nullptr;
};

} // namespace toolkit
