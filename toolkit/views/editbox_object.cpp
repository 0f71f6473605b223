/*
 * Runs a native edit control as a child of the frame window, so the user can type a value in
 * place. A GUI_EDIT_OVER command opens it: Open puts the text in, takes focus and capture and
 * shows the box. The control's own messages pass through EditboxWndProc, which shares keys, wheel
 * and outside presses with the frame. The edit ends in Accept, which raises the typed text, in
 * Cancel, which raises the text saved by Open, or in Close, which raises nothing. Focus, capture
 * and visibility changes can re-enter this code, so Accept and Cancel guard themselves with one
 * shared flag.
 */
#include "toolkit/views/editbox_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/utf16.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

namespace {

constexpr char kPropView[] = "OBJ_EB";

// A function-local static is built on first use, so a probe may be set during static
// initialisation elsewhere.
std::function<bool()>& Probe() {
    static std::function<bool()> probe;
    return probe;
}

// Rounds up, so 10.2 gives 11. Window positions go through here, while widths and heights are cut
// down to whole pixels.
int32_t Ceil(float v) {
    return static_cast<int32_t>(std::ceil(v));
}

} // namespace

void SetTouchKeyboardProbe(std::function<bool()> probe) {
    Probe() = std::move(probe);
}

// Asks the probe afresh on each call; with no probe set, the answer is 0.
int32_t IsTouchKeyboardShown() {
    return Probe() && Probe()() ? 1 : 0;
}

EditboxObject::EditboxObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                             const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    imageLoaded = 0;
    transparent = 0;
    int32_t maxLength = 0;
    if (const auto* p = element.Props<EditboxProps>()) {
        alwaysVisible = p->alwaysVisible;
        alignment = p->format;
        fontHeight = p->fontSize < 1 ? 14 : p->fontSize;
        // A name of 31 characters or more is ignored and the member's earlier value stays.
        if (!p->fontName.empty() && p->fontName.size() < 31)
            fontName = p->fontName;
        textQuality = p->quality;
        password = p->password;
        onlyDigits = p->onlyDigit;
        maxLength = p->maxLength;
    }
    // capacity counts the terminator, and the buffers hold one unit more: a maxLength of 10 gives
    // capacity 11 and buffers of 12. A negative length counts as 0.
    capacity = std::max(maxLength, 0) + 1;
    textBuffer.assign(static_cast<size_t>(capacity) + 1, u'\0');
    previousText.assign(static_cast<size_t>(capacity) + 1, u'\0');
    MakeFonts(1);
    openingFont = elementFont;
}

EditboxObject::~EditboxObject() {
    if (editWindow && plat::IsWindow(editWindow)) {
        // The old procedure goes back before the properties are removed, so the messages sent
        // while the window is destroyed reach the control directly and not EditboxWndProc.
        if (auto previous = reinterpret_cast<plat::WndProc>(plat::GetProp(editWindow, kPropPreviousProc)))
            plat::SetWindowProc(editWindow, previous);
        plat::RemoveProp(editWindow, kPropPreviousProc);
        plat::RemoveProp(editWindow, kPropView);
        plat::DestroyWindow(editWindow);
    }
    editWindow = 0;
}

// Divides the designed height by scale and cuts it to a whole pixel: 14 at scale 0.5 gives 28.
// Starting from fontHeight each time keeps rounding from adding up over repeated resizes.
void EditboxObject::MakeFonts(float scale) {
    elementFont.family = Utf16ToUtf8(fontName);
    elementFont.pixelHeight =
        static_cast<float>(static_cast<int32_t>(static_cast<float>(fontHeight) / scale));
}

void EditboxObject::OnCreate() {
    // The control needs the frame's window as its parent, and a second call must not create
    // another one.
    InterfaceUI* frame = GetFrame();
    if (!frame || !frame->GetHwnd() || editWindow)
        return;
    plat::RegisterEditClass();
    uint32_t style = plat::ws::Child | plat::ws::ClipSiblings | plat::ws::Border | plat::es::AutoHScroll;
    // Bit 2 wins over bit 1, so an alignment of 3 is right-aligned.
    if (alignment & 2)
        style |= plat::es::Right;
    else if (alignment & 1)
        style |= plat::es::Center;
    if (password)
        style |= plat::es::Password;
    if (onlyDigits)
        style |= plat::es::Number;
    editWindow = plat::CreateWindowEx(0, plat::kEditClassName, "", style, Ceil(rect.x), Ceil(rect.y),
                                      static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height),
                                      frame->GetHwnd(), id, this);
    if (!editWindow)
        return;
    // The box holds at most what its buffers take back: typing stops there.
    plat::SendMessage(editWindow, plat::em::LimitText, static_cast<plat::WParam>(capacity - 1), 0);
    plat::WndProc previous = plat::SetWindowProc(editWindow, &EditboxObject::EditboxWndProc);
    // EditboxWndProc looks the old procedure up here. Without this property it falls back to
    // DefWindowProc and the control stops behaving as an edit box.
    plat::SetProp(editWindow, kPropPreviousProc, reinterpret_cast<intptr_t>(previous));
    plat::SetProp(editWindow, kPropView, reinterpret_cast<intptr_t>(this));
    if (visible)
        plat::ShowWindow(editWindow, plat::sw::Show);
    ComputeRelativeRect(rect);
    // The baseline against which OnParentResize scales the font.
    creationRect = rect;
}

plat::LResult EditboxObject::EditboxWndProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                            plat::LParam lParam) {
    // Read before anything is forwarded, because handling a key may destroy the window and its
    // properties.
    auto previous = reinterpret_cast<plat::WndProc>(plat::GetProp(hwnd, kPropPreviousProc));
    plat::Hwnd frameWindow = plat::GetParent(hwnd);
    if (msg == plat::wm::KeyDown && frameWindow) {
        // Sent, not posted: the frame acts on the key before the control does.
        plat::SendMessage(frameWindow, msg, wParam, lParam);
        // Enter or Escape may have ended the edit and even the window.
        if (!plat::IsWindow(hwnd))
            return 0;
    } else if (msg == plat::wm::MouseWheel && frameWindow) {
        // The wheel over the open box steps what it edits: the frame hands it to the box.
        return plat::SendMessage(frameWindow, msg, wParam, lParam);
    } else if (msg == plat::wm::LButtonDown && frameWindow) {
        plat::Rect client;
        plat::GetClientRect(hwnd, &client);
        plat::Point p{plat::GetXLParam(lParam), plat::GetYLParam(lParam)};
        if (!client.Contains(p)) {
            // A press elsewhere while the box holds the capture: the frame gets it.
            plat::ClientToScreen(hwnd, &p);
            plat::ScreenToClient(frameWindow, &p);
            lParam = plat::MakeLParam(p.x, p.y);
            // Posted, so the frame handles the press after this procedure has returned. The point
            // goes through screen coordinates because the two windows have different origins.
            plat::PostMessage(frameWindow, plat::wm::LButtonDown, wParam, lParam);
        }
    }
    if (previous)
        return plat::CallWindowProc(previous, hwnd, msg, wParam, lParam);
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

void EditboxObject::ReadText() {
    if (textBuffer.size() < static_cast<size_t>(capacity) + 1)
        textBuffer.assign(static_cast<size_t>(capacity) + 1, u'\0');
    // Without a window the result is an empty string, not the text of an earlier read.
    textBuffer[0] = 0;
    if (editWindow)
        plat::SendMessage(editWindow, plat::em::GetText, static_cast<plat::WParam>(capacity),
                          reinterpret_cast<plat::LParam>(textBuffer.data()));
}

// Ends the edit with the typed text. The text is read before the box is hidden and before the
// handler runs. Hiding the box or moving the focus can bring a KillFocus back through OnCommand;
// the ending flag stops that from raising the text twice.
void EditboxObject::Accept() {
    if (ending)
        return;
    ending = true;
    ReadText();
    if (!alwaysVisible && editWindow)
        plat::ShowWindow(editWindow, plat::sw::Hide);
    plat::ReleaseCapture();
    const plat::Hwnd active = plat::GetActiveWindow();
    RaiseTextEntered(textBuffer.c_str());
    InterfaceUI* frame = GetFrame();
    // A handler that answered the text with a window of its own (a message box refusing it)
    // keeps that window in front: focusing this frame would activate it over the box.
    if (frame && frame->GetHwnd() && plat::GetActiveWindow() == active)
        plat::SetFocus(frame->GetHwnd());
    if (frame)
        frame->SetFocusView(nullptr);
    ending = false;
}

// Ends the edit by raising the text saved in Open through the same event as Accept. The cancelling
// flag is set just for that call, which tells the two cases apart.
void EditboxObject::Cancel() {
    if (ending)
        return;
    ending = true;
    if (!alwaysVisible && editWindow)
        plat::ShowWindow(editWindow, plat::sw::Hide);
    plat::ReleaseCapture();
    cancelling = true;
    RaiseTextEntered(previousText.c_str());
    cancelling = false;
    InterfaceUI* frame = GetFrame();
    // The keys go back to the frame, not to a box that is gone from the screen.
    if (frame && frame->GetHwnd() && editWindow && plat::GetFocus() == editWindow)
        plat::SetFocus(frame->GetHwnd());
    if (frame)
        frame->SetFocusView(nullptr);
    ending = false;
}

// Enter and Escape end the edit and are not raised as keys.
int32_t EditboxObject::OnKeyDown(plat::WParam key, plat::LParam data) {
    if (key == plat::vk::Return)
        Accept();
    else if (key == plat::vk::Escape)
        Cancel();
    else
        RaiseKey(key, data, 1);
    return 0;
}

// Treats the loss of focus as acceptance. It is ignored while an edit is already ending and when
// the box is hidden, so a focus change after Close raises no text.
void EditboxObject::OnCommand(plat::WParam wParam, plat::LParam lParam) {
    if (static_cast<plat::Hwnd>(lParam) != editWindow || !editWindow || ending)
        return;
    if (plat::HiWord(wParam) != plat::en::KillFocus || !plat::IsWindowVisible(editWindow))
        return;
    plat::Rect screen;
    plat::Point cursor;
    // With the cursor still over the box, the edit goes on.
    if (plat::GetWindowRect(editWindow, &screen) && plat::GetCursorPos(&cursor) && screen.Contains(cursor))
        return;
    // The touch keyboard may take the focus while the user is still typing.
    if (IsTouchKeyboardShown())
        return;
    Accept();
}

void EditboxObject::OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) {
    // The handler gets the text as it stands now, typed but not yet accepted.
    ReadText();
    RaiseWheel(x, y, wParam, textBuffer.c_str(), 0);
}

void EditboxObject::PlaceWindow() {
    if (editWindow)
        plat::SetWindowPos(editWindow, plat::kHwndTop, Ceil(rect.x), Ceil(rect.y),
                           static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height), 0);
}

// Opens the box in one of two ways. A request with a font height sets both the font and the whole
// rectangle. Otherwise the element keeps its own font and size, and the target supplies just the
// position.
void EditboxObject::Open(const EditRequest& request) {
    InterfaceUI* frame = GetFrame();
    if (request.fontHeight > 0) {
        // One unit more than 32 and zero-filled, so a face of up to 32 characters ends properly
        // even without its own terminator. Enlarge this buffer if the request's face grows.
        char16_t face[33] = {};
        std::memcpy(face, request.face, sizeof request.face);
        openingFont.family = Utf16ToUtf8(face);
        // Rounds to the nearest pixel: 13.4 gives 13 and 13.5 gives 14.
        openingFont.pixelHeight = static_cast<float>(static_cast<int32_t>(request.fontHeight + 0.5f));
        if (editWindow)
            plat::SendMessage(editWindow, plat::em::SetFont, 1, reinterpret_cast<plat::LParam>(&openingFont));
        SetRect(request.target);
        PlaceWindow();
    } else {
        if (editWindow)
            plat::SendMessage(editWindow, plat::em::SetFont, 1, reinterpret_cast<plat::LParam>(&elementFont));
        const float tiny = 1.1920929e-7f;
        // An empty target leaves the box where it is. Its size serves just for this test.
        if (request.target.width > tiny && request.target.height > tiny) {
            plat::RectF r{request.target.x, request.target.y, rect.width, rect.height};
            if (frame) {
                plat::Rect client;
                plat::GetClientRect(frame->GetHwnd(), &client);
                auto fw = static_cast<float>(client.Width()), fh = static_cast<float>(client.Height());
                // Pulls the box back inside the right edge: at x 760 and width 100 in a frame 800
                // wide, it moves to 700. A box wider than the frame gets a negative x.
                if (r.x + r.width > fw)
                    r.x = fw - r.width;
                if (r.y + r.height > fh)
                    r.y = fh - r.height;
            }
            SetRect(r);
            PlaceWindow();
        }
    }
    // A null text leaves both the box and the saved text alone, so Cancel then raises the text
    // saved earlier.
    if (request.text) {
        std::u16string_view text(request.text);
        // With capacity 11, a text of 12 characters is saved as 11 and shown as 10.
        text = text.substr(0, static_cast<size_t>(capacity));
        previousText.assign(text);
        previousText.push_back(u'\0');
        // What the box shows is what it could give back.
        std::u16string shown(text.substr(0, static_cast<size_t>(std::max(capacity - 1, 0))));
        if (editWindow)
            plat::SendMessage(editWindow, plat::em::SetText, 0,
                              reinterpret_cast<plat::LParam>(shown.c_str()));
    }
    if (frame)
        frame->SetFocusView(this);
    if (!editWindow)
        return;
    plat::SetFocus(editWindow);
    // The capture brings presses outside the box to EditboxWndProc, which passes them on to the
    // frame.
    plat::SetCapture(editWindow);
    plat::ShowWindow(editWindow, plat::sw::Show);
    // Selects the whole text, so the first character typed replaces it.
    plat::SendMessage(editWindow, plat::em::SetSel, 0, -1);
}

void EditboxObject::Close() {
    if (InterfaceUI* frame = GetFrame())
        frame->SetFocusView(nullptr);
    if (editWindow && !alwaysVisible)
        plat::ShowWindow(editWindow, plat::sw::Hide);
    // Another window may hold the capture by now, and it must keep it.
    if (editWindow && plat::GetCapture() == editWindow)
        plat::ReleaseCapture();
}

void EditboxObject::OnParentResize(int32_t width, int32_t height, int32_t code) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    // An open box is cancelled before its rectangle changes under it; one that is always visible
    // stays.
    if (editWindow && plat::IsWindowVisible(editWindow) && !alwaysVisible)
        Cancel();
    BaseObject::OnParentResize(width, height, code);
    const float tiny = 1.1920929e-7f;
    if (creationRect.width > tiny && creationRect.height > tiny && rect.width > 0 && rect.height > 0) {
        // The scale is the square root of the area ratio, so both directions count. From 100x20 to
        // 200x40 it is sqrt(2000/8000) = 0.5, which doubles the font height.
        float s = std::sqrt((creationRect.width * creationRect.height) / (rect.width * rect.height));
        MakeFonts(s);
        openingFont = elementFont;
    }
}

void EditboxObject::PaintSnapshot(plat::Surface& target) {
    if (!editWindow || !plat::IsWindowVisible(editWindow))
        return;
    InterfaceUI* frame = GetFrame();
    plat::Point at{0, 0};
    plat::Point origin{0, 0};
    if (frame) {
        plat::ClientToScreen(editWindow, &at);
        plat::ClientToScreen(frame->GetHwnd(), &origin);
    }
    // Both origins are in screen coordinates, so their difference is the place in the frame: a box
    // at (310, 220) in a frame at (300, 200) is drawn at (10, 20).
    plat::DrawEditBox(editWindow, target, at.x - origin.x, at.y - origin.y);
}

// A payload with the wrong size or a null pointer is dropped without an answer. Codes not handled
// here go to the base class.
void EditboxObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_EDIT_OVER: {
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof(EditRequest)))
            return;
        EditRequest request;
        std::memcpy(&request, cmd->data, sizeof request);
        if (request.open)
            Open(request);
        else
            Close();
        break;
    }
    case GUI_IS_EDIT_OPEN: {
        if (!cmd->data || cmd->size != 4)
            return;
        // Reports visibility, so an always visible box answers 1 even when no edit is in progress.
        int32_t open = editWindow && plat::IsWindowVisible(editWindow) ? 1 : 0;
        std::memcpy(cmd->data, &open, 4);
        break;
    }
    case GUI_SET_TEXT: {
        // The plain form only: a text passed by pointer. A frame on its own thread gets a
        // copy of it (still size 0).
        if (!cmd->data || cmd->size != 0 || !editWindow)
            return;
        const auto* text = static_cast<const char16_t*>(cmd->data);
        std::u16string shown(
            std::u16string_view(text).substr(0, static_cast<size_t>(std::max(capacity - 1, 0))));
        // The saved text is not touched: a later Cancel still raises what Open stored.
        plat::SendMessage(editWindow, plat::em::SetText, 0, reinterpret_cast<plat::LParam>(shown.c_str()));
        break;
    }
    case GUI_SET_EDIT_LIMIT: {
        int32_t n;
        if (!cmd->data || cmd->size < 4)
            return;
        std::memcpy(&n, cmd->data, 4);
        if (n < 0)
            return;
        int32_t newCapacity = n + 1;
        // Growing clears both buffers, the saved text included, so set the limit before opening
        // the box. A limit of 20 gives capacity 21 and buffers of 22. A smaller limit keeps the
        // larger buffers.
        if (newCapacity > capacity) {
            textBuffer.assign(static_cast<size_t>(n) + 2, u'\0');
            previousText.assign(static_cast<size_t>(n) + 2, u'\0');
        }
        capacity = newCapacity;
        if (editWindow)
            plat::SendMessage(editWindow, plat::em::LimitText, static_cast<plat::WParam>(n), 0);
        break;
    }
    case GUI_SET_FOCUS:
        if (editWindow)
            plat::SetFocus(editWindow);
        break;
    case GUI_GET_EDIT_TEXT: {
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof(EditTextArgs)))
            return;
        ReadText();
        // Hands out a pointer into textBuffer, not a copy. The next read overwrites it, so the
        // caller must copy the text if it is to last.
        EditTextArgs out{textBuffer.c_str()};
        std::memcpy(cmd->data, &out, sizeof out);
        break;
    }
    case GUI_SET_ENABLE: {
        int32_t v;
        if (!cmd->data || cmd->size < 4)
            return;
        std::memcpy(&v, cmd->data, 4);
        enabled = v;
        if (editWindow)
            plat::EnableWindow(editWindow, v != 0);
        break;
    }
    default:
        BaseObject::Command(cmd);
        break;
    }
}

// The view starts without a window; OnCreate makes it once the frame has one.
ObjectsWnd* CreateEditboxObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                const GuiElement& element) {
    return new EditboxObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
