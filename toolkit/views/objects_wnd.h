#pragma once
// ObjectsWnd: what every object the host places on the screen shares (the root that stands
// for the main window, the frames and the drawn views): the host, the element id and type,
// the parent, a window handle, the frame's back buffer and drawing surface, and the four
// relative placement factors by which the object follows its parent's size.

#include <cstdint>

#include "platform/draw/geometry.h"
#include "platform/window/types.h"

namespace plat {
class Canvas;
class Surface;
} // namespace plat

namespace toolkit {

class MainView;
class InterfaceUI;
struct GuiCommand;

class ObjectsWnd {
public:
    // Factors start at (0, 0, 1, 1) for the root (id -1), else at (0, 0, -1, -1): not computed.
    ObjectsWnd(MainView* host, int32_t id, ObjectsWnd* parent, int32_t type, plat::Hwnd hwnd);
    virtual ~ObjectsWnd() = default;
    ObjectsWnd(const ObjectsWnd&) = delete;
    ObjectsWnd& operator=(const ObjectsWnd&) = delete;

    virtual int32_t IsResizeEnabled() { return 0; }
    virtual int32_t IsRescaling() { return 0; }
    virtual void Command(const GuiCommand* cmd) { (void)cmd; }
    virtual void OnParentResize(int32_t width, int32_t height, int32_t code) {
        (void)width, (void)height, (void)code;
    }

    int32_t GetId() const { return id; }
    int32_t GetType() const { return type; }
    plat::Hwnd GetHwnd() const { return hwnd; }
    // Frames only: the back buffer and the drawing surface on it; null for the root and views.
    plat::Surface* GetMemDC() const { return memDC; }
    plat::Canvas* GetGraphics() const { return graphics; }
    MainView* GetHost() const { return host; }
    ObjectsWnd* GetParent() const { return parent; }
    // The frame this object is (frames) or null; views ask it of their parent.
    virtual InterfaceUI* AsFrame() { return nullptr; }

    void GetRelativeFactors(float* x, float* y, float* width, float* height) const;
    void SetRelativeFactors(float x, float y, float width, float height);
    // Factors of r against the parent's reference size: the host's design size for a
    // top-level frame (its position first taken from screen to the main window's client
    // coordinates unless the frame is modal), else the parent window's client size. A factor
    // whose reference is not positive keeps its value.
    void ComputeRelativeRect(const plat::RectF& r);

protected:
    // Whether this frame's rectangle holds screen coordinates that need no conversion.
    virtual bool IsModalFrame() const { return false; }

    plat::Surface* memDC = nullptr;
    plat::Hwnd hwnd = 0;
    plat::Canvas* graphics = nullptr;
    int32_t type = 0;
    int32_t id = 0;
    MainView* host = nullptr;
    ObjectsWnd* parent = nullptr;
    float relX = 0, relY = 0, relWidth = -1, relHeight = -1;
};

} // namespace toolkit
