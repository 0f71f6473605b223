/*
 * Builds a main window and a host from an XML description, drives them with mouse input and
 * exposes the frame's drawing surface for pixel checks. The constructor loads the description and
 * leaves the result in status, which a test checks before it looks up frames, views or
 * controllers. The mouse methods turn a point of frame 1 into screen coordinates, inject one
 * headless event and pump, so its effects can be inspected as soon as they return. Colours are
 * compared channel by channel within a tolerance, which absorbs blended edge pixels.
 */
#pragma once
// Shared by the graphic view tests: a headless GUI whose host records events (and keeps
// what the wheel and hover events point at), pixel checks with a tolerance, and mouse
// actions in frame coordinates.

#include "tests/support/gui_harness.h"

#include <cstring>

#include "toolkit/graphics/graphic_classes.h"

namespace gfxtest {

// Remembers the data the pointer-carrying events hand over.
class GraphicsHost : public testgui::RecordingHost {
public:
    using RecordingHost::RecordingHost;
    // The index is copied out before the base class records the call, because the pointer belongs
    // to the caller. A non-null d must point at four readable bytes or more; a null one leaves the
    // earlier index in place.
    int32_t OnWheel(W* v, int32_t x, int32_t y, plat::WParam w, const void* d, int32_t z) override {
        if (d)
            std::memcpy(&wheelIndex, d, sizeof wheelIndex);
        return RecordingHost::OnWheel(v, x, y, w, d, z);
    }
    int32_t OnHoverChange(W* v, int32_t c, const void* data, int32_t s) override {
        if (data)
            hoverIndex = *static_cast<const int32_t*>(data);
        return RecordingHost::OnHoverChange(v, c, data, s);
    }
    // Both indexes stay -1 until an event carries data, and they are not reset between events.
    int32_t wheelIndex = -1;
    int32_t hoverIndex = -1;
};

// Like testgui::Gui, with the graphic classes registered and a GraphicsHost.
class GraphicsGui {
public:
    // Both class registrations come before the window is created and the description loaded. A
    // failed load does not throw: it shows only in status.
    explicit GraphicsGui(const std::string& xml, int32_t width = 1020, int32_t height = 600) {
        toolkit::RegisterGraphicClasses();
        plat::WindowClass cls;
        cls.name = "test.graphics.main";
        cls.proc = &testgui::MainWindowProc;
        plat::RegisterClass(cls);
        mainWindow = plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow,
                                          0, 0, width, height, 0, 0, nullptr);
        toolkit::MainViewOptions options;
        options.readDescription = false;
        options.programFolder = u"/nonexistent-program-folder";
        host = std::make_unique<GraphicsHost>(mainWindow, options);
        plat::SetWindowUserData(mainWindow, reinterpret_cast<intptr_t>(host.get()));
        status = host->LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
        Pump();
    }
    // The host goes while the main window still exists. The log is shared between tests, so it is
    // cleared last, after the final pump, and events raised during teardown do not reach the next
    // test.
    ~GraphicsGui() {
        plat::ReleaseCapture();
        host.reset();
        plat::DestroyWindow(mainWindow);
        Pump();
        testgui::Log().Clear();
    }
    static void Pump() {
        if (plat::CurrentDisplay() == plat::DisplayKind::Headless)
            plat::headless::Pump();
    }
    // Gives null for an unknown id. Screen and Buffer dereference the result unchecked, so their
    // frame must exist.
    toolkit::InterfaceUI* Frame(int32_t id) const {
        for (toolkit::InterfaceUI* f : host->GetFrames())
            if (f->GetId() == id)
                return f;
        return nullptr;
    }
    // Returns the first view with this id whose dynamic type fits View, or null; the caller does
    // not own it.
    template <typename View> View* Find(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        host->FindViewsById(id, &views);
        for (toolkit::ObjectsWnd* v : views)
            if (auto* r = dynamic_cast<View*>(v))
                return r;
        return nullptr;
    }
    // The caller owns the controller. The type value must match Ctrl, otherwise the cast yields an
    // empty pointer.
    template <typename Ctrl> std::unique_ptr<Ctrl> Controller(int32_t id, int32_t type) const {
        return std::unique_ptr<Ctrl>(dynamic_cast<Ctrl*>(host->CreateCtrl(id, type)));
    }
    // A point of frame 1's client area in screen coordinates.
    plat::Point Screen(int32_t x, int32_t y, int32_t frame = 1) const {
        plat::Point p{x, y};
        plat::ClientToScreen(Frame(frame)->GetHwnd(), &p);
        return p;
    }
    // The button stays down until Release is called, so moves in between are drags.
    void Press(int32_t x, int32_t y) {
        plat::Point p = Screen(x, y);
        plat::headless::PressButton(1, p.x, p.y);
        Pump();
    }
    void Move(int32_t x, int32_t y) {
        plat::Point p = Screen(x, y);
        plat::headless::MoveMouse(p.x, p.y);
        Pump();
    }
    void Release(int32_t x, int32_t y) {
        plat::Point p = Screen(x, y);
        plat::headless::ReleaseButton(1, p.x, p.y);
        Pump();
    }
    void Wheel(int delta, int32_t x, int32_t y) {
        plat::Point p = Screen(x, y);
        plat::headless::Wheel(delta, p.x, p.y);
        Pump();
    }
    const plat::Surface& Buffer(int32_t frame = 1) const { return *Frame(frame)->GetMemDC(); }

    plat::Hwnd mainWindow = 0;
    std::unique_ptr<GraphicsHost> host;
    int32_t status = -1;
};

// Whether two colours differ by at most tolerance in every channel.
inline bool Near(plat::Argb a, plat::Argb b, int tolerance = 40) {
    // Shifts 0, 8, 16 and 24 cover alpha as well as the three colours. The casts to int matter,
    // since an unsigned difference would wrap. The limit is inclusive: at tolerance 40, 255
    // against 215 passes and 255 against 214 fails.
    for (int s = 0; s < 32; s += 8)
        if (std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)) > tolerance)
            return false;
    return true;
}

// How many pixels of the area are near the colour.
inline int CountNear(const plat::Surface& s, const plat::Rect& area, plat::Argb colour, int tolerance = 60) {
    // Right and bottom are exclusive, so an empty rectangle counts 0.
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += Near(s.ColorAt(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Returning an AssertionResult lets EXPECT_TRUE print the place and both colours when the check
// fails.
inline ::testing::AssertionResult PixelIs(const plat::Surface& s, int x, int y, plat::Argb want,
                                          int tolerance = 40) {
    plat::Argb got = s.ColorAt(x, y);
    if (Near(got, want, tolerance))
        return ::testing::AssertionSuccess();
    char text[96];
    std::snprintf(text, sizeof text, "pixel (%d,%d) is %08X, not %08X", x, y, got, want);
    return ::testing::AssertionFailure() << text;
}

} // namespace gfxtest
