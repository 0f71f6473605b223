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

std::atomic<RecordingMessageBoxes*> g_recorder{nullptr};

constexpr char kBoxClass[] = "QHD_MESSAGEBOX";
constexpr int kMargin = 20;
constexpr int kIconSide = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr Argb kBackground = 0xFFF0F0F0;
constexpr Argb kInk = 0xFF202020;

struct Box {
    std::string text;
    uint32_t flags = 0;
    Font font;
    Rect button;
    int width = 0;
    int height = 0;
};

Argb IconColour(uint32_t flags) {
    switch (flags & 0xF0) {
    case mb::IconError:
        return 0xFFD03030;
    case mb::IconWarning:
        return 0xFFE0A020;
    case mb::IconQuestion:
    case mb::IconInformation:
        return 0xFF3070D0;
    default:
        return 0;
    }
}

void PaintBox(Hwnd hwnd, const Box& box) {
    NativeWindow native = GetNativeWindow(hwnd);
    if (!native.display) {
        return;
    }
    Surface back(box.width, box.height);
    Canvas canvas(back);
    canvas.FillRectangle(kBackground, RectF{0, 0, float(box.width), float(box.height)});
    float textLeft = kMargin;
    if (Argb icon = IconColour(box.flags)) {
        canvas.FillEllipse(icon, RectF{kMargin, kMargin, kIconSide, kIconSide});
        textLeft += kIconSide + kMargin / 2;
    }
    StringFormat format;
    canvas.DrawString(box.text, box.font,
                      RectF{textLeft, kMargin, float(box.width) - textLeft - kMargin,
                            float(box.button.top - 2 * kMargin + kMargin / 2)},
                      format, kInk);
    RectF button{float(box.button.left), float(box.button.top), float(kButtonWidth), float(kButtonHeight)};
    canvas.FillRectangle(0xFFFFFFFF, button);
    canvas.DrawRectangle(Pen(0xFF707070), button);
    StringFormat centred;
    centred.align = TextAlign::Center;
    centred.lineAlign = TextAlign::Center;
    canvas.DrawString("OK", box.font, button, centred, kInk);
    WindowTarget target(static_cast<::Display*>(native.display), native.window);
    target.Present(back, Rect{0, 0, box.width, box.height});
    target.Flush();
}

LResult BoxProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    auto* box = reinterpret_cast<Box*>(GetWindowUserData(hwnd));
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
    case wm::LButtonUp: {
        auto x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
        if (box && x >= box->button.left && x < box->button.right && y >= box->button.top &&
            y < box->button.bottom) {
            EndModal(hwnd, kIdOk);
        }
        return 0;
    }
    case wm::KeyDown:
        if (w == vk::Return || w == vk::Escape || w == vk::Space) {
            EndModal(hwnd, kIdOk);
        }
        return 0;
    case wm::Close:
        EndModal(hwnd, kIdOk);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, w, l);
    }
}

// A window of the window layer with the text and an OK button, run modally.
int32_t ShowDrawnBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags) {
    WindowClass cls;
    cls.name = kBoxClass;
    cls.proc = BoxProc;
    if (!EnsureWindowClass(cls))
        return kIdOk;
    Box box;
    box.text = text;
    box.flags = flags;
    box.font.size = 10;
    {
        Surface scratch(1, 1);
        Canvas measure(scratch);
        SizeF size = measure.MeasureString(text, box.font, 480);
        int iconRoom = IconColour(flags) ? kIconSide + kMargin / 2 : 0;
        box.width = std::max(260, int(std::ceil(size.width)) + iconRoom + 2 * kMargin);
        int textHeight = std::max(iconRoom ? kIconSide : 0, int(std::ceil(size.height)));
        box.height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
    }
    box.button = Rect{(box.width - kButtonWidth) / 2, box.height - kMargin - kButtonHeight,
                      (box.width + kButtonWidth) / 2, box.height - kMargin};
    int x = 100, y = 100;
    std::vector<MonitorInfo> screens = GetMonitors();
    if (!screens.empty()) {
        const Rect& work = screens.front().work;
        x = work.left + (work.right - work.left - box.width) / 2;
        y = work.top + (work.bottom - work.top - box.height) / 2;
    }
    Hwnd hwnd = CreateWindowEx(wsEx::TopMost, kBoxClass, caption, ws::Popup | ws::Caption | ws::SysMenu, x, y,
                               box.width, box.height, 0, 0, &box);
    if (!hwnd) {
        return kIdOk;
    }
    ShowWindow(hwnd, sw::Show);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // OK is the only answer, also when a quit message ends the loop early.
    RunModal(hwnd, owner);
    DestroyWindow(hwnd);
    return kIdOk;
}

} // namespace

RecordingMessageBoxes::RecordingMessageBoxes() {
    g_recorder.store(this);
}

RecordingMessageBoxes::~RecordingMessageBoxes() {
    g_recorder.store(nullptr);
}

std::vector<MessageBoxRecord> RecordingMessageBoxes::Records() const {
    std::lock_guard<std::mutex> hold(lock_);
    return records_;
}

void RecordingMessageBoxes::Add(MessageBoxRecord record) {
    std::lock_guard<std::mutex> hold(lock_);
    records_.push_back(std::move(record));
}

int32_t MessageBox(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
    if (RecordingMessageBoxes* recorder = g_recorder.load()) {
        recorder->Add({owner, std::u16string(text), std::u16string(caption), flags});
        return kIdOk;
    }
    std::string utf8Text = Utf16ToUtf8(text);
    std::string utf8Caption = Utf16ToUtf8(caption);
    if (CurrentDisplay() == DisplayKind::X11) {
        return ShowDrawnBox(owner, utf8Text, utf8Caption, flags);
    }
    // No screen, so nobody to answer: the box goes to stderr and is answered at once.
    std::fprintf(stderr, "[%s] %s\n", utf8Caption.c_str(), utf8Text.c_str());
    return kIdOk;
}

} // namespace plat
