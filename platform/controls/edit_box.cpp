/*
 * Implements a one-line text field as a window class whose procedure owns one heap-allocated state
 * per window, made on wm::Create and freed on wm::NcDestroy. Typing, pasting and deleting meet in
 * Insert, which filters the characters, applies the limit, moves the caret and notifies the
 * parent. Input merely changes the state and invalidates the window; drawing follows on wm::Paint
 * through an off-screen surface. Painting, hit testing and GetEditState share TextLeft, which also
 * updates the stored scroll, so they agree on where the text starts.
 */
#include "platform/controls/edit_box.h"

#include "platform/controls/control_class.h"

#include <algorithm>

#include "base/utf16.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/canvas.h"
#include "platform/draw/text.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace plat {

namespace {

constexpr Argb kField = 0xFF1A1A1A;
constexpr Argb kBorder = 0xFF3A3A3A;
constexpr Argb kFocusBorder = 0xFF3FA7D6;
constexpr Argb kText = 0xFFE8E8E8;
constexpr Argb kSelection = 0xFF3FA7D6;
constexpr Argb kSelectedText = 0xFFFFFFFF;
constexpr char16_t kMaskChar = u'\u2022';
constexpr float kPad = 3;

// anchor and caret are indices into text in UTF-16 units and must stay within 0 and text.size().
// The selection lies between them in either order, so readers take the min and max; equal values
// mean nothing is selected.
struct Control {
    std::u16string text;
    int32_t anchor = 0, caret = 0;
    int32_t limit = kEditDefaultLimit;
    EditFont font;
    float scroll = 0; // pixels of text left of the field's inner edge
    bool focused = false;
    bool dragging = false;
};

// The class name is checked before the cast because the user data of another class may hold
// something else entirely.
Control* Of(Hwnd hwnd) {
    return IsWindow(hwnd) && GetClassName(hwnd) == kEditClassName
               ? reinterpret_cast<Control*>(GetWindowUserData(hwnd))
               : nullptr;
}

uint32_t StyleOf(Hwnd hwnd) {
    return GetWindowStyle(hwnd);
}

Font FontOf(const Control& c) {
    Font f;
    f.family = c.font.family;
    f.size = c.font.pixelHeight;
    f.unit = FontUnit::Pixel;
    return f;
}

// What the field shows: the text, or one mask character per character of a password.
std::u16string Shown(Hwnd hwnd, const Control& c) {
    // One mask per UTF-16 unit keeps the shown string as long as the text, so caret and selection
    // indices fit both without conversion.
    if (StyleOf(hwnd) & es::Password)
        return std::u16string(c.text.size(), kMaskChar);
    return c.text;
}

// Measures the prefix as a whole, so the difference between two calls gives the place and width of
// a range. A count past the end is cut by substr.
float WidthOf(const Control& c, const std::u16string& shown, int32_t chars) {
    if (chars <= 0)
        return 0;
    return MeasureText(Utf16ToUtf8(std::u16string_view(shown).substr(0, static_cast<size_t>(chars))),
                       FontOf(c))
        .width;
}

// Left edge of the text in client pixels, keeping the caret inside the field.
float TextLeft(Hwnd hwnd, Control& c, float innerWidth) {
    std::u16string shown = Shown(hwnd, c);
    float total = WidthOf(c, shown, static_cast<int32_t>(shown.size()));
    // Alignment matters only while the text fits. With an inner width of 94 and text 40 wide,
    // es::Right starts at 3 + 94 - 40 = 57 and es::Center at 3 + 27 = 30.
    if (total <= innerWidth) {
        c.scroll = 0;
        uint32_t style = StyleOf(hwnd);
        if (style & es::Right)
            return kPad + innerWidth - total;
        if (style & es::Center)
            return kPad + (innerWidth - total) / 2;
        return kPad;
    }
    float caretX = WidthOf(c, shown, c.caret);
    // Scrolls just far enough to bring the caret back to the nearer edge. With an inner width of
    // 94, scroll 0 and the caret at 150, scroll becomes 56 and the text starts at 3 - 56 = -53,
    // which puts the caret at 97.
    if (caretX - c.scroll > innerWidth)
        c.scroll = caretX - innerWidth;
    if (caretX < c.scroll)
        c.scroll = caretX;
    // After a deletion the old scroll could leave a gap behind the end of the text. The upper
    // bound is positive here because shorter text has returned above.
    c.scroll = std::clamp(c.scroll, 0.0f, total - innerWidth);
    return kPad - c.scroll;
}

// x0 and y0 shift the drawing alone. TextLeft works in client coordinates, so fx has to be added
// to left at each use.
void Render(Hwnd hwnd, Control& c, Surface& target, int32_t x0, int32_t y0) {
    Rect r;
    GetClientRect(hwnd, &r);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    auto w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
    auto fx = static_cast<float>(x0), fy = static_cast<float>(y0);
    Canvas canvas(target);
    canvas.FillRectangle(kField, RectF{fx - 0.5f, fy - 0.5f, w, h});
    // At least one pixel, so a field no wider than its padding still gives TextLeft a positive
    // width.
    float innerWidth = std::max(w - 2 * kPad, 1.0f);
    float left = TextLeft(hwnd, c, innerWidth);
    std::u16string shown = Shown(hwnd, c);
    Font font = FontOf(c);
    float lineHeight = MeasureText("Ag", font).height;
    float top = fy + (h - lineHeight) / 2;
    // Scrolled text reaches past both sides of the field, so it is clipped one pixel inside the
    // border. The clip is lifted before the border itself is drawn.
    canvas.SetClip(RectF{fx + 1, fy + 1, w - 2, h - 2});
    int32_t s0 = std::min(c.anchor, c.caret), s1 = std::max(c.anchor, c.caret);
    float a = WidthOf(c, shown, s0), b = WidthOf(c, shown, s1);
    // Without focus the selection is kept in the state but not highlighted.
    if (s1 > s0 && c.focused)
        canvas.FillRectangle(kSelection, RectF{fx + left + a, top, b - a, lineHeight});
    StringFormat format;
    format.noWrap = true;
    // Draws the units from..to at the offset of their prefix. With 1..3 of "hello" selected, three
    // calls draw "h", "el" and "lo"; empty ranges draw nothing.
    auto part = [&](int32_t from, int32_t to, Argb colour) {
        if (to <= from)
            return;
        float x = WidthOf(c, shown, from);
        canvas.DrawString(Utf16ToUtf8(std::u16string_view(shown).substr(static_cast<size_t>(from),
                                                                        static_cast<size_t>(to - from))),
                          font, RectF{fx + left + x, top, 0, 0}, format, colour);
    };
    auto n = static_cast<int32_t>(shown.size());
    if (c.focused && s1 > s0) {
        part(0, s0, kText);
        part(s0, s1, kSelectedText);
        part(s1, n, kText);
    } else {
        part(0, n, kText);
    }
    if (c.focused) {
        float cx = fx + left + WidthOf(c, shown, c.caret);
        canvas.DrawLine(Pen(kText), PointF{cx, top}, PointF{cx, top + lineHeight - 1});
    }
    canvas.ResetClip();
    canvas.DrawRectangle(Pen(c.focused ? kFocusBorder : kBorder), RectF{fx, fy, w - 1, h - 1});
}

// Renders the whole field off screen and presents it in one step, so a half-drawn field does not
// show.
void Present(Hwnd hwnd, Control& c) {
    NativeWindow native = GetNativeWindow(hwnd);
    if (!native.display)
        return;
    Rect r;
    GetClientRect(hwnd, &r);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    Surface back(r.Width(), r.Height());
    Render(hwnd, c, back, 0, 0);
    WindowTarget target(static_cast<::Display*>(native.display), native.window);
    target.Present(back, Rect{0, 0, r.Width(), r.Height()});
    target.Flush();
}

void Notify(Hwnd hwnd, uint32_t code) {
    if (Hwnd parent = GetParent(hwnd))
        SendMessage(parent, wm::Command, MakeWParam(static_cast<uint32_t>(GetWindowId(hwnd)), code),
                    static_cast<LParam>(hwnd));
}

// The false asks for no background erase, which is not needed because Render fills the field
// first.
void Changed(Hwnd hwnd) {
    InvalidateRect(hwnd, nullptr, false);
}

// Control characters such as backspace (0x08) and return (0x0D) are refused as text; deletion is
// handled in KeyDown.
bool Allowed(Hwnd hwnd, char16_t ch) {
    if (ch < 0x20 || ch == 0x7F)
        return false;
    if ((StyleOf(hwnd) & es::Number) && (ch < u'0' || ch > u'9'))
        return false;
    return true;
}

// Replaces the selection with what fits of text; the limit counts the whole text.
void Insert(Hwnd hwnd, Control& c, std::u16string text) {
    // Refused characters are dropped one by one rather than failing the whole insert: pasting
    // "12a3" into a number box gives "123".
    std::u16string kept;
    for (char16_t ch : text)
        if (Allowed(hwnd, ch))
            kept.push_back(ch);
    int32_t s0 = std::min(c.anchor, c.caret), s1 = std::max(c.anchor, c.caret);
    // The selected part counts as free because it is about to be replaced. With limit 10, 8 units
    // of text and 3 selected, room is 10 - (8 - 3) = 5. Room is negative when the text is already
    // longer than a limit set later; then nothing is added, but the selection still goes.
    int64_t room = static_cast<int64_t>(c.limit) - (static_cast<int64_t>(c.text.size()) - (s1 - s0));
    if (room < static_cast<int64_t>(kept.size()))
        kept.resize(static_cast<size_t>(std::max<int64_t>(room, 0)));
    // With nothing to add and nothing to remove, the parent gets no en::Change.
    if (kept.empty() && s0 == s1)
        return;
    c.text.replace(static_cast<size_t>(s0), static_cast<size_t>(s1 - s0), kept);
    c.anchor = c.caret = s0 + static_cast<int32_t>(kept.size());
    // Text and caret are updated before this, so a parent that reads the control in its handler
    // sees the new state.
    Notify(hwnd, en::Change);
    Changed(hwnd);
}

void Paste(Hwnd hwnd, Control& c) {
    std::string utf8;
    if (!GetClipboardText(&utf8))
        return;
    std::u16string text = Utf8ToUtf16(utf8);
    // One line: the paste ends at the first line break.
    size_t end = text.find_first_of(u"\r\n");
    if (end != std::u16string::npos)
        text.resize(end);
    Insert(hwnd, c, text);
}

// Returns the gap between characters nearest to x, switching at the middle of each character. With
// two characters 10 wide, offsets below 5 give 0, below 15 give 1, and the rest give 2. Positions
// left of the text give 0 and those beyond its end give n.
int32_t CharAt(Hwnd hwnd, Control& c, int32_t x) {
    Rect r;
    GetClientRect(hwnd, &r);
    float innerWidth = std::max(static_cast<float>(r.Width()) - 2 * kPad, 1.0f);
    float left = TextLeft(hwnd, c, innerWidth);
    std::u16string shown = Shown(hwnd, c);
    float px = static_cast<float>(x) - left;
    auto n = static_cast<int32_t>(shown.size());
    float previous = 0;
    for (int32_t i = 1; i <= n; ++i) {
        float next = WidthOf(c, shown, i);
        if (px < (previous + next) / 2)
            return i - 1;
        previous = next;
    }
    return n;
}

void KeyDown(Hwnd hwnd, Control& c, uint32_t key) {
    bool shift = GetKeyState(vk::Shift) < 0, control = GetKeyState(vk::Control) < 0;
    auto n = static_cast<int32_t>(c.text.size());
    int32_t s0 = std::min(c.anchor, c.caret), s1 = std::max(c.anchor, c.caret);
    // Holding Shift leaves the anchor in place, so the move extends the selection; otherwise the
    // selection collapses to the caret. The clamp makes a move past either end stop there.
    auto moveTo = [&](int32_t p) {
        c.caret = std::clamp(p, 0, n);
        if (!shift)
            c.anchor = c.caret;
        Changed(hwnd);
    };
    switch (key) {
    case vk::Left:
        // A plain arrow with a selection jumps to its edge instead of moving by one: with 2..5
        // selected, Left goes to 2 and Right to 5.
        moveTo(!shift && s0 != s1 ? s0 : c.caret - 1);
        break;
    case vk::Right:
        moveTo(!shift && s0 != s1 ? s1 : c.caret + 1);
        break;
    case vk::Home:
        moveTo(0);
        break;
    case vk::End:
        moveTo(n);
        break;
    case vk::Back:
        // Backspace without a selection first selects the unit before the caret, then lets Insert
        // remove it by inserting nothing. At position 0 there is no selection to make, so Insert
        // returns without a notification.
        if (s0 == s1 && s0 > 0)
            c.anchor = s0 - 1;
        Insert(hwnd, c, u"");
        break;
    case vk::Delete:
        // The mirror of Backspace: the anchor goes one past the caret, and at the end of the text
        // nothing happens.
        if (s0 == s1 && s1 < n)
            c.anchor = s1 + 1;
        Insert(hwnd, c, u"");
        break;
    default:
        if (!control)
            break;
        if (key == 'A') {
            c.anchor = 0;
            c.caret = n;
            Changed(hwnd);
        } else if (key == 'V') {
            Paste(hwnd, c);
        } else if ((key == 'C' || key == 'X') && s1 > s0 && !(StyleOf(hwnd) & es::Password)) {
            // A password is never copied out of the box.
            SetClipboardText(Utf16ToUtf8(
                std::u16string_view(c.text).substr(static_cast<size_t>(s0), static_cast<size_t>(s1 - s0))));
            if (key == 'X')
                Insert(hwnd, c, u"");
        }
        break;
    }
}

LResult Proc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    // Null until wm::Create has stored the state, and again after wm::NcDestroy. Those two
    // messages are therefore handled before the null check, and others arriving without a state go
    // to DefWindowProc.
    Control* c = reinterpret_cast<Control*>(GetWindowUserData(hwnd));
    switch (msg) {
    case wm::Create:
        SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(new Control));
        return 0;
    case wm::NcDestroy:
        delete c;
        SetWindowUserData(hwnd, 0);
        return 0;
    default:
        break;
    }
    if (!c)
        return DefWindowProc(hwnd, msg, w, l);
    switch (msg) {
    case em::SetText: {
        const auto* text = reinterpret_cast<const char16_t*>(l);
        // Takes the text as given: neither Allowed nor the limit is applied, and the parent gets
        // no en::Change.
        c->text = text ? std::u16string(text) : std::u16string();
        c->anchor = c->caret = 0;
        c->scroll = 0;
        Changed(hwnd);
        return 1;
    }
    case em::GetText: {
        auto* out = reinterpret_cast<char16_t*>(l);
        if (!out || w == 0)
            return 0;
        // w counts the terminator, so w = 4 copies "hel" of "hello" and returns 3. The test for
        // zero above keeps the subtraction from wrapping.
        size_t n = std::min(c->text.size(), static_cast<size_t>(w) - 1);
        std::copy_n(c->text.data(), n, out);
        out[n] = 0;
        return static_cast<LResult>(n);
    }
    case em::GetTextLength:
        return static_cast<LResult>(c->text.size());
    case em::SetSel: {
        auto n = static_cast<int32_t>(c->text.size());
        auto start = static_cast<int32_t>(static_cast<int64_t>(w)), end = static_cast<int32_t>(l);
        // A negative start drops the selection and leaves the caret where it is. Otherwise both
        // ends are cut to the length, so start 0 with end -1 selects everything.
        if (start < 0) {
            c->anchor = c->caret;
        } else {
            c->anchor = std::min(start, n);
            c->caret = end < 0 ? n : std::min(end, n);
        }
        Changed(hwnd);
        return 0;
    }
    case em::GetSel:
        return MakeLParam(std::min(c->anchor, c->caret), std::max(c->anchor, c->caret));
    case em::LimitText:
        // The minimum is taken before narrowing, so a huge w cannot turn into a negative limit.
        // Text already longer is not cut.
        c->limit = static_cast<int32_t>(std::min<WParam>(w, kEditDefaultLimit));
        return 0;
    case em::SetFont:
        // The font is copied, so the caller's struct need not outlive the message.
        if (const auto* font = reinterpret_cast<const EditFont*>(l))
            c->font = *font;
        if (w)
            Changed(hwnd);
        return 0;
    case em::Paste:
        Paste(hwnd, *c);
        return 0;
    case wm::Char:
        // The range test keeps a larger value from being cut to a different character: 0x10041
        // would otherwise arrive as 'A'.
        if (Allowed(hwnd, static_cast<char16_t>(w)) && w <= 0xFFFF)
            Insert(hwnd, *c, std::u16string(1, static_cast<char16_t>(w)));
        return 0;
    case wm::KeyDown:
        KeyDown(hwnd, *c, static_cast<uint32_t>(w));
        return 0;
    case wm::SetFocus:
        c->focused = true;
        Changed(hwnd);
        Notify(hwnd, en::SetFocus);
        return 0;
    case wm::KillFocus:
        c->focused = false;
        // Ends a drag as well, so later mouse moves leave the selection alone.
        c->dragging = false;
        Changed(hwnd);
        Notify(hwnd, en::KillFocus);
        return 0;
    case wm::LButtonDown: {
        Rect r;
        GetClientRect(hwnd, &r);
        int32_t x = GetXLParam(l), y = GetYLParam(l);
        if (!r.Contains(Point{x, y}))
            return 0; // a press outside while the control holds the capture
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        c->caret = CharAt(hwnd, *c, x);
        // A click with Shift keeps the old anchor and so extends the selection to the clicked
        // place.
        if (!(w & mk::Shift))
            c->anchor = c->caret;
        c->dragging = true;
        Changed(hwnd);
        return 0;
    }
    case wm::MouseMove:
        // The button state is checked too, so a release that never reached the control does not
        // let the drag go on. Past the field's edge CharAt returns hidden positions, and the next
        // paint scrolls to them.
        if (c->dragging && (w & mk::LButton)) {
            c->caret = CharAt(hwnd, *c, GetXLParam(l));
            Changed(hwnd);
        }
        return 0;
    case wm::LButtonUp:
        c->dragging = false;
        return 0;
    case wm::LButtonDblClk:
        c->anchor = 0;
        c->caret = static_cast<int32_t>(c->text.size());
        Changed(hwnd);
        return 0;
    case wm::Paint: {
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        Present(hwnd, *c);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, w, l);
    }
}

} // namespace

bool RegisterEditClass() {
    WindowClass cls;
    cls.name = kEditClassName;
    // Asks for wm::LButtonDblClk, which Proc uses to select the whole text.
    cls.style = cs::DblClks;
    cls.proc = &Proc;
    cls.cursor = LoadCursor(idc::IBeam);
    return EnsureWindowClass(cls);
}

bool GetEditState(Hwnd hwnd, EditState* out) {
    Control* c = Of(hwnd);
    if (!c || !out)
        return false;
    out->text = c->text;
    out->selStart = std::min(c->anchor, c->caret);
    out->selEnd = std::max(c->anchor, c->caret);
    out->limit = c->limit;
    out->focused = c->focused;
    out->shown = Shown(hwnd, *c);
    Rect r;
    GetClientRect(hwnd, &r);
    // Uses the same inner width as Render, so the value matches the painted position. The call may
    // also update the control's scroll.
    out->textLeft = TextLeft(hwnd, *c, std::max(static_cast<float>(r.Width()) - 2 * kPad, 1.0f));
    return true;
}

bool DrawEditBox(Hwnd hwnd, Surface& target, int32_t x, int32_t y) {
    Control* c = Of(hwnd);
    if (!c || !target.Valid())
        return false;
    // Goes straight to Render, so unlike Present it needs no native window.
    Render(hwnd, *c, target, x, y);
    return true;
}

} // namespace plat
