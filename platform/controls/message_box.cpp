/*
 * Shows a message box and gives back the id of the button that closed it. MessageBox hands the
 * call to an installed recorder if there is one, else runs a drawn window on X11, else prints the
 * text and picks an answer itself. The drawn path lays everything out once in a Box on the stack
 * of ShowDrawnBox. The window procedure reaches that Box through the window's user data, updates
 * its hot and pressed buttons, and ends the modal loop with an answer, which ShowDrawnBox returns
 * after destroying the window.
 */
#include "platform/controls/message_box.h"

#include "platform/controls/control_class.h"

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace plat {

namespace {

// Points at the installed recorder without owning it; null means boxes are really shown or
// printed. The recorder has to outlive any MessageBox call that has already loaded the pointer.
std::atomic<RecordingMessageBoxes*> g_recorder{nullptr};

constexpr char kBoxClass[] = "QHD_MESSAGEBOX";
constexpr int kMargin = 20;
constexpr int kIconSide = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 10;
// The program's dark look.
constexpr Argb kBackground = 0xFF262626;
constexpr Argb kInk = 0xFFE8E8E8;
constexpr Argb kButtonFill = 0xFF333333;
constexpr Argb kButtonHover = 0xFF414141;
constexpr Argb kButtonBorder = 0xFF4A4A4A;
constexpr Argb kAccent = 0xFF3FA7D6;

struct Button {
    int32_t answer = 0;
    Rect rect;
};

// Layout and pointer state of one open box. Sizes and button rectangles are client pixels,
// computed before the window is created and not changed afterwards; hot and pressed are indexes
// into buttons, -1 for none.
struct Box {
    std::string text;
    uint32_t flags = 0;
    Font font;
    std::vector<Button> buttons;
    int hot = -1;     // button under the pointer
    int pressed = -1; // button held down
    int width = 0;
    int height = 0;
};

const char* ButtonText(int32_t answer) {
    switch (answer) {
    case kIdCancel:
        return "Cancel";
    case kIdAbort:
        return "Abort";
    case kIdRetry:
        return "Retry";
    case kIdIgnore:
        return "Ignore";
    case kIdYes:
        return "Yes";
    case kIdNo:
        return "No";
    case kIdTryAgain:
        return "Try Again";
    case kIdContinue:
        return "Continue";
    default:
        return "OK";
    }
}

// Escape and closing the window answer Cancel; without Cancel, a lone button answers.
int32_t DismissAnswer(const Box& box) {
    for (const Button& b : box.buttons)
        if (b.answer == kIdCancel)
            return kIdCancel;
    // 0 means the box cannot be dismissed: a Yes and No box gets it, and BoxProc then ignores
    // Escape and closing.
    return box.buttons.size() == 1 ? box.buttons.front().answer : 0;
}

// Looks only at bits 4-7, so flags 0x34 give 0x30, the warning colour. 0 stands for no icon; that
// is unambiguous because the colours returned here have a non-zero alpha byte. Painting and layout
// both test for it and must agree on the room the icon takes.
Argb IconColour(uint32_t flags) {
    switch (flags & 0xF0) {
    case mb::IconError:
        return 0xFFD9534F;
    case mb::IconWarning:
        return 0xFFE0A030;
    case mb::IconQuestion:
    case mb::IconInformation:
        return kAccent;
    default:
        return 0;
    }
}

int ButtonAt(const Box& box, int x, int y) {
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        // The right and bottom edges are excluded: a button from 20 to 108 takes x 20 up to 107.
        const Rect& r = box.buttons[i].rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

void PaintBox(Hwnd hwnd, const Box& box) {
    NativeWindow native = GetNativeWindow(hwnd);
    if (!native.display) {
        return;
    }
    // The box is composed off screen and presented in one step, so no half-drawn state shows.
    Surface back(box.width, box.height);
    Canvas canvas(back);
    canvas.FillRectangle(kBackground, RectF{0, 0, float(box.width), float(box.height)});
    float textLeft = kMargin;
    if (Argb icon = IconColour(box.flags)) {
        canvas.FillEllipse(icon, RectF{kMargin, kMargin, kIconSide, kIconSide});
        textLeft += kIconSide + kMargin / 2;
    }
    StringFormat format;
    // The buttons share one top, so the first one bounds the text. With that top at 72 the text
    // area starts at 20 and is 72 - 40 + 10 = 42 high, ending 10 pixels above the buttons.
    const int buttonTop = box.buttons.empty() ? box.height : box.buttons.front().rect.top;
    canvas.DrawString(box.text, box.font,
                      RectF{textLeft, kMargin, float(box.width) - textLeft - kMargin,
                            float(buttonTop - 2 * kMargin + kMargin / 2)},
                      format, kInk);
    StringFormat centred;
    centred.align = TextAlign::Center;
    centred.lineAlign = TextAlign::Center;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const Rect& r = box.buttons[i].rect;
        const RectF button{float(r.left), float(r.top), float(r.right - r.left), float(r.bottom - r.top)};
        // The button looks pressed only while the pointer is still on it; dragging off shows that
        // a release there will not answer.
        const bool down = box.pressed == static_cast<int>(i) && box.hot == box.pressed;
        canvas.FillRectangle(down                             ? kAccent
                             : box.hot == static_cast<int>(i) ? kButtonHover
                                                              : kButtonFill,
                             button);
        // The half-pixel shift puts the one-pixel outline on pixel centres, and the size less one
        // keeps it within the button. The accent border marks the first button, the one Return and
        // Space take.
        canvas.DrawRectangle(Pen(i == 0 ? kAccent : kButtonBorder),
                             RectF{button.x + 0.5f, button.y + 0.5f, button.width - 1, button.height - 1});
        canvas.DrawString(ButtonText(box.buttons[i].answer), box.font, button, centred, kInk);
    }
    WindowTarget target(static_cast<::Display*>(native.display), native.window);
    target.Present(back, Rect{0, 0, box.width, box.height});
    target.Flush();
}

// Repaints only on a real change, so moving the pointer within one button costs nothing.
void SetHotAndPressed(Hwnd hwnd, Box& box, int hot, int pressed) {
    if (hot == box.hot && pressed == box.pressed)
        return;
    box.hot = hot;
    box.pressed = pressed;
    InvalidateRect(hwnd, nullptr, false);
}

LResult BoxProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    // Null until wm::Create has stored the pointer, hence the checks in the cases below.
    auto* box = reinterpret_cast<Box*>(GetWindowUserData(hwnd));
    // The halves are read as signed: while the mouse is captured the pointer can be left of or
    // above the window, and 0xFFFF must mean -1 rather than 65535.
    const auto x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
    switch (msg) {
    case wm::Create:
        SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(reinterpret_cast<CreateStruct*>(l)->createParams));
        return 0;
    case wm::Paint: {
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        if (box) {
            PaintBox(hwnd, *box);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case wm::MouseMove:
        if (box) {
            SetHotAndPressed(hwnd, *box, ButtonAt(*box, x, y), box->pressed);
            TrackMouseEvent(hwnd, tme::Leave);
        }
        return 0;
    case wm::MouseLeave:
        if (box)
            SetHotAndPressed(hwnd, *box, -1, box->pressed);
        return 0;
    case wm::LButtonDown:
        if (box) {
            const int at = ButtonAt(*box, x, y);
            // A press beside the buttons sets pressed to -1, so the release that follows answers
            // nothing. A press on a button takes the capture, so that its release arrives here
            // even outside the window.
            SetHotAndPressed(hwnd, *box, at, at);
            if (at >= 0)
                SetCapture(hwnd);
        }
        return 0;
    case wm::LButtonUp: {
        if (!box)
            return 0;
        // Kept in a local because SetHotAndPressed clears pressed before the comparison below.
        const int held = box->pressed;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        SetHotAndPressed(hwnd, *box, ButtonAt(*box, x, y), -1);
        // A press that moved off its button before the release answers nothing.
        if (held >= 0 && ButtonAt(*box, x, y) == held)
            EndModal(hwnd, box->buttons[held].answer);
        return 0;
    }
    case wm::KeyDown:
        if (!box)
            return 0;
        if ((w == vk::Return || w == vk::Space) && !box->buttons.empty())
            EndModal(hwnd, box->buttons.front().answer);
        else if (w == vk::Escape && DismissAnswer(*box))
            EndModal(hwnd, DismissAnswer(*box));
        return 0;
    case wm::Close:
        if (box && DismissAnswer(*box))
            EndModal(hwnd, DismissAnswer(*box));
        return 0;
    default:
        return DefWindowProc(hwnd, msg, w, l);
    }
}

// A window of the window layer with the text and the buttons, run modally.
int32_t ShowDrawnBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags) {
    // Holds at least one id, so the calls to front() below are valid. Its order is the order of
    // the buttons.
    const std::vector<int32_t> answers = MessageBoxAnswers(flags);
    WindowClass cls;
    cls.name = kBoxClass;
    cls.proc = BoxProc;
    if (!EnsureWindowClass(cls))
        return answers.front();
    Box box;
    box.text = text;
    box.flags = flags;
    box.font.family = "Liberation Sans";
    box.font.size = 10;
    const int count = static_cast<int>(answers.size());
    // Three buttons make 3 * 88 + 2 * 10 = 284 pixels.
    const int row = count * kButtonWidth + (count - 1) * kButtonGap;
    {
        // A one-pixel surface is enough to measure text before there is a window. Text is measured
        // against a width of 480, and the box becomes as wide as the widest of 260, text with
        // icon, and button row; three buttons need at least 284 + 40 = 324.
        Surface scratch(1, 1);
        Canvas measure(scratch);
        SizeF size = measure.MeasureString(text, box.font, 480);
        int iconRoom = IconColour(flags) ? kIconSide + kMargin / 2 : 0;
        box.width = std::max({260, int(std::ceil(size.width)) + iconRoom + 2 * kMargin, row + 2 * kMargin});
        int textHeight = std::max(iconRoom ? kIconSide : 0, int(std::ceil(size.height)));
        // Three margins separate the top edge, the text, the buttons and the bottom edge. With an
        // icon and one line of text this gives 20 + 32 + 20 + 24 + 20 = 116, so the buttons start
        // at 72.
        box.height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
    }
    int left = (box.width - row) / 2;
    for (int32_t answer : answers) {
        box.buttons.push_back(Button{answer, Rect{left, box.height - kMargin - kButtonHeight,
                                                  left + kButtonWidth, box.height - kMargin}});
        left += kButtonWidth + kButtonGap;
    }
    // Centred on the shown window it asks for, else on the screen.
    Rect over{0, 0, 0, 0};
    const Hwnd ownerRoot = owner ? GetAncestorRoot(owner) : 0;
    // An owner that is hidden, gone or of empty size gives no useful place, so the first monitor's
    // work area is used. With no monitor either, the made-up rectangle puts the box at 100, 100.
    if (!ownerRoot || !IsWindowVisible(ownerRoot) || !GetWindowRect(ownerRoot, &over) || over.Empty()) {
        std::vector<MonitorInfo> screens = GetMonitors();
        over = screens.empty() ? Rect{0, 0, 200 + box.width, 200 + box.height} : screens.front().work;
    }
    // An owner narrower than the box gives a negative offset: left 100, width 200 and box width
    // 324 give 100 - 62 = 38. The result is held at 0 or more.
    const int x = std::max(0, over.left + (over.Width() - box.width) / 2);
    const int y = std::max(0, over.top + (over.Height() - box.height) / 2);
    // The window keeps the address of the local box, so it has to be destroyed before this
    // function returns.
    Hwnd hwnd = CreateWindowEx(wsEx::TopMost, kBoxClass, caption, ws::Popup | ws::Caption | ws::SysMenu, x, y,
                               box.width, box.height, 0, 0, &box);
    if (!hwnd) {
        return answers.front();
    }
    SetWindowOwner(hwnd, owner);
    ShowWindow(hwnd, sw::Show);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // Blocks here until BoxProc calls EndModal with a button's id or the loop ends some other way.
    LResult chosen = RunModal(hwnd, owner);
    DestroyWindow(hwnd);
    // A loop ended without a button (a quit message) counts as dismissing the box.
    if (std::find(answers.begin(), answers.end(), static_cast<int32_t>(chosen)) == answers.end())
        chosen = DismissAnswer(box) ? DismissAnswer(box) : answers.front();
    return static_cast<int32_t>(chosen);
}

} // namespace

RecordingMessageBoxes::RecordingMessageBoxes() {
    // Replaces whatever recorder was installed; the destructor resets to null and does not bring
    // an earlier one back, so recorders must not be nested.
    g_recorder.store(this);
}

RecordingMessageBoxes::~RecordingMessageBoxes() {
    g_recorder.store(nullptr);
}

std::vector<MessageBoxRecord> RecordingMessageBoxes::Records() const {
    std::lock_guard<std::mutex> hold(lock_);
    return records_;
}

int32_t RecordingMessageBoxes::Add(MessageBoxRecord record) {
    std::lock_guard<std::mutex> hold(lock_);
    // Worked out before the record is moved from, since it needs the flags.
    const std::vector<int32_t> answers = MessageBoxAnswers(record.flags);
    records_.push_back(std::move(record));
    // The preset answer stays in force for later boxes too. A box that does not offer it, such as
    // Yes preset for an OK and Cancel box, falls back to the unanswered choice, here Cancel.
    if (std::find(answers.begin(), answers.end(), answer_) != answers.end())
        return answer_;
    return MessageBoxUnansweredAnswer(answers);
}

void RecordingMessageBoxes::Answer(int32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = id;
}

int32_t MessageBoxUnansweredAnswer(const std::vector<int32_t>& answers) {
    // The order is the priority: Yes, No and Cancel gives Cancel, while Abort, Retry and Ignore
    // gives Ignore. The list passed in must not be empty, because the fallback takes its first
    // entry.
    for (int32_t id : {kIdCancel, kIdNo, kIdIgnore})
        if (std::find(answers.begin(), answers.end(), id) != answers.end())
            return id;
    return answers.front();
}

std::vector<int32_t> MessageBoxAnswers(uint32_t flags) {
    // Only the low four bits count, so 0x34 gives Yes and No whatever the icon. The first id
    // matters beyond its position: it is the button that Return takes.
    switch (flags & mb::TypeMask) {
    case mb::OkCancel:
        return {kIdOk, kIdCancel};
    case mb::AbortRetryIgnore:
        return {kIdAbort, kIdRetry, kIdIgnore};
    case mb::YesNoCancel:
        return {kIdYes, kIdNo, kIdCancel};
    case mb::YesNo:
        return {kIdYes, kIdNo};
    case mb::RetryCancel:
        return {kIdRetry, kIdCancel};
    case mb::CancelTryContinue:
        return {kIdCancel, kIdTryAgain, kIdContinue};
    default:
        return {kIdOk};
    }
}

int32_t MessageBox(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
    // Checked before the display is looked at, so a test gets the same answers with or without a
    // screen, and the texts are recorded in UTF-16 as passed.
    if (RecordingMessageBoxes* recorder = g_recorder.load())
        return recorder->Add({owner, std::u16string(text), std::u16string(caption), flags});
    std::string utf8Text = Utf16ToUtf8(text);
    std::string utf8Caption = Utf16ToUtf8(caption);
    if (CurrentDisplay() == DisplayKind::X11) {
        return ShowDrawnBox(owner, utf8Text, utf8Caption, flags);
    }
    // No screen, so nobody to answer: the box goes to stderr and is answered at once.
    std::fprintf(stderr, "[%s] %s\n", utf8Caption.c_str(), utf8Text.c_str());
    return MessageBoxUnansweredAnswer(MessageBoxAnswers(flags));
}

} // namespace plat
