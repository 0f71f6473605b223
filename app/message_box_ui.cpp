#include "app/message_box_ui.h"

#include "app/quenta2_app.h"
#include "platform/window/window.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/objects_wnd.h"

#include <algorithm>

namespace app {

namespace {

constexpr int kMultiState = 3;
constexpr int kTextLine = 5;
constexpr float kButtonGap = 10; // not scaled

// Button index (OK, Cancel, Yes, No, first, second) of each set, -1 for none.
constexpr int kSets[5][3] = {{0, -1, -1}, {2, 3, -1}, {2, 3, 1}, {0, 1, -1}, {4, 5, 1}};
constexpr int32_t kButtonIds[6] = {MessageBoxUI::kOk, MessageBoxUI::kCancel, MessageBoxUI::kYes,
                                   MessageBoxUI::kNo, MessageBoxUI::kFirst,  MessageBoxUI::kSecond};
constexpr int kButtonAnswers[6] = {kAnswerOk, kAnswerCancel, kAnswerYes,
                                   kAnswerNo, kAnswerFirst,  kAnswerSecond};

} // namespace

float MessageBoxScale(int32_t primaryWorkWidth) {
    return primaryWorkWidth > 1920 ? 1.5f : 1.0f;
}

MessageBoxLayout ComputeMessageBoxLayout(const MessageBoxMeasures& m, int buttonSet, float s) {
    MessageBoxLayout out;
    const float left = 60 * s, right = 30 * s, above = 35 * s, below = 35 * s, bottom = 85 * s, row = 60 * s;
    const float textHeight = std::max(m.iconHeight, m.messageText.height + 5);
    const float messageRight = m.messageControl.x + m.messageText.width;
    const float captionRight = m.captionControl.x + m.captionText.width;
    const float textWidth =
        messageRight < captionRight ? captionRight - m.messageControl.x : m.messageText.width;
    const float content = std::max(3 * m.cancelWidth, textWidth + 5);
    const float bw = left + content + right;
    const float bh = m.topBandHeight + above + textHeight + below + bottom;
    out.width = bw;
    out.height = bh;
    out.caption = {m.captionControl.x, m.captionControl.y, bw - m.captionControl.x - right,
                   m.captionControl.height};
    out.message = {left, m.topBandHeight + above, bw - left - right, textHeight};
    out.topBandWidth = bw - m.leftDecoWidth - m.rightDecoWidth;
    out.rightDeco = {bw - m.rightDecoWidth, m.rightDecoY};
    out.bottomDeco = {(bw - m.bottomDecoWidth) / 2, bh - bottom};
    out.check = {m.checkControl.x, bh - m.checkHeight - 9};
    out.checkLabel = {m.labelControl.x, bh - m.checkHeight - 6};
    if (buttonSet < 0 || buttonSet > 4)
        return out;
    const float c = m.okWidth, mid = bw / 2, y = bh - row;
    const int* set = kSets[buttonSet];
    const int count = set[2] >= 0 ? 3 : set[1] >= 0 ? 2 : 1;
    const float single[1] = {mid - c / 2};
    const float pair[2] = {mid - c - kButtonGap, mid + kButtonGap};
    const float triple[3] = {mid - 3 * c / 2 - kButtonGap, mid - c / 2, mid + c / 2 + kButtonGap};
    const float* xs = count == 1 ? single : count == 2 ? pair : triple;
    for (int i = 0; i < count; ++i) {
        out.shown[set[i]] = true;
        out.buttons[set[i]] = {xs[i], y};
    }
    return out;
}

MessageBoxUI::MessageBoxUI(Quenta2App* application, int32_t id, int32_t dragId)
    : InterfaceCtrl(application, id, application->FindElement(id)), app_(application), dragId_(dragId) {
    for (int32_t c : {dragId, kOk, kCancel, kYes, kNo, kIcon})
        AddControl(c, kMultiState);
    for (int32_t c : {kCaption, kText})
        AddControl(c, kTextLine);
    AddControl(kCheck, kMultiState);
    AddControl(kCheckLabel, kTextLine);
    for (int32_t c : {kLeftDeco, kRightDeco, kTopBand, kBottomDeco, kFirst, kSecond})
        AddControl(c, kMultiState);
}

int MessageBoxUI::AnswerOf(int32_t id) {
    for (int i = 0; i < 6; ++i)
        if (kButtonIds[i] == id)
            return kButtonAnswers[i];
    return 0;
}

int MessageBoxUI::CheckState() const {
    const toolkit::ObjectCtrl* check = Ctrl(kCheck);
    return check && check->GetState() == 1 ? 1 : 0;
}

void MessageBoxUI::Fill(int icon, int buttonSet, const char16_t* text, const char16_t* caption,
                        int dontShowAgain) {
    if (toolkit::ObjectCtrl* c = Ctrl(kIcon))
        c->SetState(icon);
    // Read back first, so the visibility changes below reach the views.
    for (int32_t id : kButtonIds)
        if (toolkit::ObjectCtrl* c = Ctrl(id))
            c->ReadBack();
    if (buttonSet >= 0 && buttonSet <= 4) {
        bool shown[6] = {};
        for (int i : kSets[buttonSet])
            if (i >= 0)
                shown[i] = true;
        for (int i = 0; i < 6; ++i)
            if (toolkit::ObjectCtrl* c = Ctrl(kButtonIds[i])) {
                c->SetState(0);
                c->SetVisible(shown[i] ? 1 : 0);
            }
    }
    const auto line = [&](int32_t id, const char16_t* value) {
        toolkit::ObjectCtrl* c = Ctrl(id);
        if (!c)
            return;
        if (value)
            c->SetText(value);
        c->SetVisible(value ? 1 : 0);
    };
    line(kCaption, caption);
    line(kText, text);
    if (toolkit::ObjectCtrl* c = Ctrl(kCheck)) {
        c->SetState(0);
        c->SetVisible(dontShowAgain ? 1 : 0);
    }
    if (toolkit::ObjectCtrl* c = Ctrl(kCheckLabel)) {
        c->SetText(app_->LabelText(53));
        c->SetVisible(dontShowAgain ? 1 : 0);
    }
}

MessageBoxMeasures MessageBoxUI::ReadMeasures() {
    MessageBoxMeasures m;
    const auto size = [&](int32_t id) {
        toolkit::ObjectCtrl* c = Ctrl(id);
        return c ? c->GetSize() : plat::SizeF{};
    };
    const auto rect = [&](int32_t id) {
        toolkit::ObjectCtrl* c = Ctrl(id);
        return c ? c->GetRect(0) : plat::RectF{};
    };
    const auto measure = [&](int32_t id) {
        toolkit::ObjectCtrl* c = Ctrl(id);
        if (!c || !c->IsVisible())
            return plat::SizeF{};
        toolkit::RectArgs args{0, 0, 0, 0};
        app_->toolkit::MainView::SendCommand(id, kTextLine, toolkit::GUI_MEASURE_TEXT, &args, sizeof args);
        return plat::SizeF{args.width, args.height};
    };
    m.topBandHeight = size(kTopBand).height;
    m.iconHeight = size(kIcon).height;
    m.okWidth = size(kOk).width;
    m.cancelWidth = size(kCancel).width;
    m.leftDecoWidth = size(kLeftDeco).width;
    m.rightDecoWidth = size(kRightDeco).width;
    m.rightDecoY = rect(kRightDeco).y;
    m.bottomDecoWidth = size(kBottomDeco).width;
    m.checkHeight = size(kCheck).height;
    m.captionControl = rect(kCaption);
    m.messageControl = rect(kText);
    m.checkControl = rect(kCheck);
    m.labelControl = rect(kCheckLabel);
    m.captionText = measure(kCaption);
    m.messageText = measure(kText);
    return m;
}

void MessageBoxUI::Layout(int buttonSet) {
    std::vector<plat::MonitorInfo> monitors = plat::GetMonitors();
    const int32_t primaryWidth = monitors.empty() ? 0 : monitors.front().work.Width();
    layout_ = ComputeMessageBoxLayout(ReadMeasures(), buttonSet, MessageBoxScale(primaryWidth));
    const MessageBoxLayout& l = layout_;
    Resize(l.width, l.height);
    if (toolkit::ObjectCtrl* c = Ctrl(kCaption)) {
        c->Move(l.caption.x, l.caption.y);
        c->Resize(l.caption.width, l.caption.height);
    }
    if (toolkit::ObjectCtrl* c = Ctrl(kText)) {
        c->Move(l.message.x, l.message.y);
        c->Resize(l.message.width, l.message.height);
    }
    if (toolkit::ObjectCtrl* c = Ctrl(kTopBand))
        c->Resize(l.topBandWidth, c->GetSize().height);
    if (toolkit::ObjectCtrl* c = Ctrl(kRightDeco))
        c->Move(l.rightDeco.x, l.rightDeco.y);
    if (toolkit::ObjectCtrl* c = Ctrl(kBottomDeco))
        c->Move(l.bottomDeco.x, l.bottomDeco.y);
    if (toolkit::ObjectCtrl* c = Ctrl(kCheck))
        c->Move(l.check.x, l.check.y);
    if (toolkit::ObjectCtrl* c = Ctrl(kCheckLabel))
        c->Move(l.checkLabel.x, l.checkLabel.y);
    for (int i = 0; i < 6; ++i)
        if (l.shown[i])
            if (toolkit::ObjectCtrl* c = Ctrl(kButtonIds[i]))
                c->Move(l.buttons[i].x, l.buttons[i].y);
}

void MessageBoxUI::Show(plat::Hwnd parent, int icon, int buttonSet, const char16_t* text,
                        const char16_t* caption, AnswerCallback callback, int dontShowAgain) {
    Fill(icon, buttonSet, text, caption, dontShowAgain);
    callback_ = callback;
    parent_ = parent;
    Layout(buttonSet);
    plat::PointF at{};
    app_->PlacePanel(GetId(), &at, parent);
    Move(at.x, at.y);
    if (!shown_) {
        // Modal: the main window and the other panels are disabled while the box is shown;
        // only what was enabled is disabled, so only that is enabled again.
        const plat::Hwnd main = app_->GetHwnd();
        mainWasEnabled_ = plat::IsWindowEnabled(main);
        if (mainWasEnabled_)
            plat::EnableWindow(main, false);
        disabled_.clear();
        for (toolkit::InterfaceCtrl* panel : app_->GetPanels())
            if (panel != this && panel->IsEnabled()) {
                panel->SetEnable(0);
                disabled_.push_back(panel);
            }
    }
    shown_ = true;
    SetVisible(1);
    BringToFront(1);
}

void MessageBoxUI::Hide() {
    SetVisible(0);
    if (!shown_)
        return;
    shown_ = false;
    for (toolkit::InterfaceCtrl* panel : disabled_)
        panel->SetEnable(1);
    disabled_.clear();
    if (mainWasEnabled_)
        plat::EnableWindow(app_->GetHwnd(), true);
}

void MessageBoxUI::Close(int answer) {
    Hide();
    plat::UpdateWindow(app_->GetHwnd());
    if (parent_)
        if (toolkit::InterfaceCtrl* panel = app_->FindPanelByWindow(parent_))
            panel->SetFocus();
    const AnswerCallback callback = callback_;
    const int remember = CheckState();
    callback_ = nullptr;
    if (callback)
        (app_->*callback)(answer, remember);
}

void MessageBoxUI::OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) {
    (void)zero, (void)value;
    if (!view || view->GetId() != kCheck)
        return;
    if (toolkit::ObjectCtrl* c = Ctrl(kCheck))
        c->SetState(c->GetState() == 1 ? 0 : 1);
}

void MessageBoxUI::OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                            int32_t keys) {
    (void)x, (void)y, (void)keys;
    if (!view)
        return;
    const int answer = AnswerOf(view->GetId());
    toolkit::ObjectCtrl* button = answer ? Ctrl(view->GetId()) : nullptr;
    if (!button)
        return;
    if (button->GetState() != pressed)
        button->SetState(pressed);
    if (!pressed && inside && shown_)
        Close(answer);
}

void MessageBoxUI::OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) {
    (void)x, (void)y, (void)keys;
    // Over the box itself: a button left while pressed returns to normal.
    if (!view || view->GetId() != GetId())
        return;
    for (int32_t id : kButtonIds)
        if (toolkit::ObjectCtrl* c = Ctrl(id))
            if (c->GetState() != 0)
                c->SetState(0);
}

} // namespace app
