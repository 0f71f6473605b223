/*
 * Implements a small child-window button whose behaviour lives in one window procedure. Creating
 * the window allocates a ButtonState and hangs it on the window's user data; painting, mouse and
 * check messages read it from there, and NcDestroy frees it. A click is a press followed by a
 * release inside the client area, and it ends in a command message to the parent. Painting builds
 * the face in an off-screen surface and presents it in one step.
 */
#include "analyzer/chart/chart_button.h"

#include "platform/draw/canvas.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace analyzer {

namespace {

constexpr char kButtonClass[] = "QhdChartButton";
// The program's look: raised surface, quiet border, accent for a selected tool.
constexpr plat::Argb kFace = 0xFF303030;
constexpr plat::Argb kFacePressed = 0xFF262626;
constexpr plat::Argb kBorder = 0xFF4A4A4A;
constexpr plat::Argb kAccent = 0xFF3FA7D6;
constexpr plat::Argb kInk = 0xFFE8E8E8;

struct ButtonState {
    bool checkBox = false;
    bool checked = false;
    bool pressed = false;
};

// Null before Create has run and again after NcDestroy, so handlers test it before use.
ButtonState* StateOf(plat::Hwnd hwnd) {
    return reinterpret_cast<ButtonState*>(plat::GetWindowUserData(hwnd));
}

void PaintButton(plat::Hwnd hwnd, const ButtonState& state) {
    plat::NativeWindow native = plat::GetNativeWindow(hwnd);
    if (!native.display)
        return;
    plat::Rect client;
    plat::GetClientRect(hwnd, &client);
    plat::Surface face(client.Width(), client.Height());
    if (!face.Valid())
        return;
    plat::Canvas c(face);
    float w = float(client.Width()), h = float(client.Height());
    // Checked wins over pressed, so a checked box shows no change of fill while held down.
    plat::Argb fill = state.checked ? kAccent : state.pressed ? kFacePressed : kFace;
    c.FillRectangle(fill, plat::RectF{-0.5f, -0.5f, w, h});
    c.SetAntiAlias(false);
    c.DrawRectangle(plat::Pen(state.checked ? kAccent : kBorder), plat::RectF{0, 0, w - 1, h - 1});
    c.SetAntiAlias(true);
    std::string text = plat::GetWindowText(hwnd);
    if (text == "5" || text == "6") {
        // The legend button: a triangle up ("5", collapse) or down ("6", expand).
        float cx = w / 2 - 0.5f, cy = h / 2 - 0.5f, r = std::min(w, h) / 2 - 3;
        if (text == "5")
            c.FillPolygon(kInk, {{cx - r, cy + r / 2}, {cx + r, cy + r / 2}, {cx, cy - r / 2}});
        else
            c.FillPolygon(kInk, {{cx - r, cy - r / 2}, {cx + r, cy - r / 2}, {cx, cy + r / 2}});
    } else {
        plat::Font font;
        font.size = 12;
        font.unit = plat::FontUnit::Pixel;
        font.style = plat::kFontBold;
        plat::StringFormat centred;
        centred.align = plat::TextAlign::Center;
        centred.lineAlign = plat::TextAlign::Center;
        c.DrawString(text, font, plat::RectF{0, 0, w, h}, centred, kInk);
    }
    plat::WindowTarget target(static_cast<Display*>(native.display), native.window);
    target.Present(face, plat::Rect{0, 0, client.Width(), client.Height()});
    target.Flush();
}

plat::LResult ButtonProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    ButtonState* state = StateOf(hwnd);
    switch (msg) {
    case plat::wm::Create: {
        auto* cs = reinterpret_cast<plat::CreateStruct*>(l);
        auto* s = new ButtonState;
        // The button kind sits in the low 16 bits of the style; the ws:: bits above them must not
        // disturb the comparison.
        s->checkBox = (cs->style & 0xFFFF) == kButtonPushLikeCheck;
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(s));
        return 0;
    }
    case plat::wm::NcDestroy:
        delete state;
        plat::SetWindowUserData(hwnd, 0);
        return 0;
    case plat::wm::Paint: {
        plat::PaintStruct ps;
        plat::BeginPaint(hwnd, &ps);
        if (state)
            PaintButton(hwnd, *state);
        plat::EndPaint(hwnd, &ps);
        return 0;
    }
    case kButtonGetCheck:
        return state && state->checked ? 1 : 0;
    case kButtonSetCheck:
        // Repaints on a real change only and sends the parent no command, so a parent can set the
        // check from its own handler without a loop.
        if (state && state->checked != (w != 0)) {
            state->checked = w != 0;
            plat::InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
    case plat::wm::LButtonDown:
    // The second press of a quick pair can arrive as a double click; treating it as a press makes
    // both clicks count.
    case plat::wm::LButtonDblClk:
        if (state) {
            state->pressed = true;
            // Capture brings the release here even when the pointer has left the button, and the
            // release is what clears pressed.
            plat::SetCapture(hwnd);
            plat::InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
    case plat::wm::LButtonUp: {
        if (!state || !state->pressed)
            return 0;
        state->pressed = false;
        plat::ReleaseCapture();
        plat::Rect client;
        plat::GetClientRect(hwnd, &client);
        // Comes before the inside test so that a release outside also redraws the button
        // unpressed.
        plat::InvalidateRect(hwnd, nullptr, false);
        if (!client.Contains(plat::Point{plat::GetXLParam(l), plat::GetYLParam(l)}))
            return 0;
        // Toggled before the parent is told, so kButtonGetCheck in its handler returns the new
        // value.
        if (state->checkBox)
            state->checked = !state->checked;
        // The state is not touched after this call, since the parent's handler may destroy the
        // button.
        plat::SendMessage(plat::GetParent(hwnd), plat::wm::Command, plat::MakeWParam(0, 0),
                          static_cast<plat::LParam>(hwnd));
        return 0;
    }
    default:
        return plat::DefWindowProc(hwnd, msg, w, l);
    }
}

} // namespace

plat::Hwnd CreateChartButton(plat::Hwnd parent, const std::string& text, uint32_t style, int32_t x, int32_t y,
                             int32_t width, int32_t height) {
    if (!parent)
        return 0;
    plat::WindowClass cls;
    // The class is registered with the first button; later ones find it.
    if (!plat::GetClassInfo(kButtonClass, &cls)) {
        cls.name = kButtonClass;
        cls.proc = &ButtonProc;
        cls.cursor = plat::LoadCursor(plat::idc::Arrow);
        plat::RegisterClass(cls);
    }
    return plat::CreateWindowEx(0, kButtonClass, text, style, x, y, width, height, parent, 0, nullptr);
}

void SetChartButtonText(plat::Hwnd button, const std::string& text) {
    if (!button)
        return;
    plat::SetWindowText(button, text);
    plat::InvalidateRect(button, nullptr, false);
}

} // namespace analyzer
