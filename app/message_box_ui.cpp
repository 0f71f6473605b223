/*
 * Lays out, shows and answers one reusable modal box. Showing runs in a fixed order: texts and
 * visibilities go into the controls, measures are read back from them, a function without side
 * effects computes the layout, and the window is then placed and shown. The layout kept from that
 * pass also decides what Return, Escape and a window close answer. Releases, keys and closes that
 * give an answer end in Close, which hides the box before it runs the callback, so the callback
 * may open the next question.
 */
#include "app/message_box_ui.h"

#include "app/panel_kit.h"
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

// The buttons of each set, left to right, as indices into MessageBoxUI::kAnswerButtons;
// -1 for none.
constexpr int kSets[5][3] = {{0, -1, -1}, {2, 3, -1}, {2, 3, 1}, {0, 1, -1}, {4, 5, 1}};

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
    // A caption that reaches further right than the message sets the width, counted from the
    // message's left edge: a message at 60 and 200 wide under a caption at 20 and 300 wide gives
    // 320 - 60 = 260.
    const float textWidth =
        messageRight < captionRight ? captionRight - m.messageControl.x : m.messageText.width;
    // At least three button widths, so that a row of three fits. With scale 1, Cancel 100 wide and
    // a text width of 200, content is max(300, 205) = 300 and the box is 60 + 300 + 30 = 390 wide.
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
    // The -1 entries come only at the end of a set, so the last used place gives the count.
    const int count = set[2] >= 0 ? 3 : set[1] >= 0 ? 2 : 1;
    const float single[1] = {mid - c / 2};
    const float pair[2] = {mid - c - kButtonGap, mid + kButtonGap};
    // In a box 390 wide with buttons of 100, mid is 195 and the three start at 35, 145 and 255, 10
    // apart. A pair starts at 85 and 205, so its gap is twice kButtonGap.
    const float triple[3] = {mid - 3 * c / 2 - kButtonGap, mid - c / 2, mid + c / 2 + kButtonGap};
    const float* xs = count == 1 ? single : count == 2 ? pair : triple;
    for (int i = 0; i < count; ++i) {
        // Places go by position in the row, results by button: in that box set 2 puts Yes (2) at
        // 35, No (3) at 145 and Cancel (1) at 255.
        out.shown[set[i]] = true;
        out.buttons[set[i]] = {xs[i], y};
    }
    return out;
}

MessageBoxUI::MessageBoxUI(Quenta2App* application, int32_t id, int32_t dragId)
    : BoundPanel(application, id, 0, dragId) {
    // Made here before the kit binds them: the kit adopts them as they are, and reports none
    // of a box without a description (the tests') as missing.
    for (const AnswerButton& b : kAnswerButtons)
        AddControl(b.id, kMultiState);
    for (int32_t c : {kIcon, kCheck, kLeftDeco, kRightDeco, kTopBand, kBottomDeco})
        AddControl(c, kMultiState);
    for (int32_t c : {kCaption, kText, kCheckLabel})
        AddControl(c, kTextLine);
    // A button answers on a release over it.
    for (const AnswerButton& b : kAnswerButtons)
        Kit().Button(b.id - Kit().Base(), 1, [this, answer = b.answer](const ControlEvent&) {
            // A release that arrives after the box was hidden is dropped, so a question is not
            // answered twice.
            if (IsShown())
                Close(answer);
        });
    Kit().Click(kCheck - Kit().Base(), 1, [this](const ControlEvent&) {
        if (toolkit::ObjectCtrl* c = Ctrl(kCheck))
            c->SetState(c->GetState() == 1 ? 0 : 1);
    });
}

int MessageBoxUI::AnswerOf(int32_t id) {
    for (const AnswerButton& b : kAnswerButtons)
        if (b.id == id)
            return b.answer;
    return 0;
}

int MessageBoxUI::CheckState() const {
    const toolkit::ObjectCtrl* check = Ctrl(kCheck);
    return check && check->GetState() == 1 ? 1 : 0;
}

// Resets what the last question left in the shared controls. A button set outside 0..4 leaves the
// answer buttons untouched.
void MessageBoxUI::Fill(int icon, int buttonSet, const char16_t* text, const char16_t* caption,
                        int dontShowAgain) {
    if (toolkit::ObjectCtrl* c = Ctrl(kIcon))
        c->SetState(icon);
    // Read back first, so the visibility changes below reach the views.
    for (const AnswerButton& b : kAnswerButtons)
        if (toolkit::ObjectCtrl* c = Ctrl(b.id))
            c->ReadBack();
    if (buttonSet >= 0 && buttonSet <= 4) {
        bool shown[6] = {};
        for (int i : kSets[buttonSet])
            if (i >= 0)
                shown[i] = true;
        for (int i = 0; i < 6; ++i)
            if (toolkit::ObjectCtrl* c = Ctrl(kAnswerButtons[i].id)) {
                c->SetState(0);
                c->SetVisible(shown[i] ? 1 : 0);
            }
    }
    const auto line = [&](int32_t id, const char16_t* value) {
        toolkit::ObjectCtrl* c = Ctrl(id);
        if (!c)
            return;
        // A null value hides the line but leaves its old text in the control; ReadMeasures gives
        // hidden lines no extent, so that text doesn't widen the box.
        if (value)
            c->SetText(value);
        c->SetVisible(value ? 1 : 0);
    };
    line(kCaption, caption);
    line(kText, text);
    if (toolkit::ObjectCtrl* c = Ctrl(kCheck)) {
        // Unticked each time, so a tick given to one question doesn't carry over to the next.
        c->SetState(0);
        c->SetVisible(dontShowAgain ? 1 : 0);
    }
    if (toolkit::ObjectCtrl* c = Ctrl(kCheckLabel)) {
        c->SetText(application_->LabelText(53));
        c->SetVisible(dontShowAgain ? 1 : 0);
    }
}

// Reads the controls as they stand, so it belongs after Fill and before Layout moves anything. A
// control that isn't found counts as zero size.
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
        // The class-qualified call goes to MainView's own SendCommand even if Quenta2App overrides
        // it. The extent is read back from args, which stays 0 by 0 if nothing fills it.
        application_->toolkit::MainView::SendCommand(id, kTextLine, toolkit::GUI_MEASURE_TEXT, &args,
                                                     sizeof args);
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
    // The whole title row drags the box, whatever its width.
    if (dragHandle_)
        dragHandle_->Resize(l.width, dragHandle_->GetSize().height);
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
            if (toolkit::ObjectCtrl* c = Ctrl(kAnswerButtons[i].id))
                c->Move(l.buttons[i].x, l.buttons[i].y);
}

void MessageBoxUI::Show(plat::Hwnd parent, int icon, int buttonSet, const char16_t* text,
                        const char16_t* caption, AnswerCallback callback, int dontShowAgain) {
    // Fill comes first because Layout measures the new texts, and Layout comes before PlacePanel
    // because centring needs the final size.
    Fill(icon, buttonSet, text, caption, dontShowAgain);
    caption_ = caption ? caption : u"";
    callback_ = callback;
    parent_ = parent;
    buttonSet_ = buttonSet;
    Layout(buttonSet);
    plat::PointF at{};
    application_->PlacePanel(GetId(), &at, parent);
    plat::SetWindowOwner(GetWindowHandle(), parent ? parent : application_->GetHwnd());
    // Always modal; a box shown again while visible keeps its place.
    BoundPanel::Show(at.x, at.y, nullptr, 1);
    shown_ = true;
    BringToFront(1);
}

void MessageBoxUI::Hide() {
    shown_ = false;
    BoundPanel::Hide();
}

void MessageBoxUI::Close(int answer) {
    Quenta2App* app = application_;
    Hide();
    plat::UpdateWindow(app->GetHwnd());
    // Focus returns before the callback runs, so that a box the callback opens can take it
    // afterwards.
    if (parent_)
        if (toolkit::InterfaceCtrl* panel = app->FindPanelByWindow(parent_))
            panel->SetFocus();
    // Callback and tick are taken out, and the member cleared, before the call: the callback may
    // show the box again, which sets a new callback and unticks the check box. Clearing afterwards
    // would lose the new callback.
    const AnswerCallback callback = callback_;
    const int remember = CheckState();
    callback_ = nullptr;
    if (callback)
        (app->*callback)(answer, remember);
}

void MessageBoxUI::OnClose(toolkit::ObjectsWnd* view, int32_t flag, int32_t apply) {
    (void)view, (void)apply;
    if (flag != 0 || !IsShown() || !application_)
        return;
    const int answer = CloseAnswer();
    // The frame hides its window once this returns. Unanswered, the question would hold every
    // later one behind it for good, so it is answered, or shown again, after that.
    Quenta2App* app = application_;
    app->RunAfterThisEvent([app, answer] {
        // The state may have changed by the time this runs, so the box is looked up again and left
        // alone if it is gone or already answered.
        MessageBoxUI* box = app->GetMessageBox();
        if (!box || !box->IsShown())
            return;
        if (answer) {
            box->Close(answer);
            return;
        }
        // The frame has hidden the window while the box still counts as shown, so visibility goes
        // off and then on again to bring it back.
        box->SetVisible(0);
        box->SetVisible(1);
        box->BringToFront(1);
    });
}

// Cancel goes before OK: OK/Cancel (set 3) closes as Cancel and a lone OK (set 0) as OK. Yes/No
// (set 1) gives 0, and so does a set that places no button.
int MessageBoxUI::CloseAnswer() const {
    return layout_.shown[1] ? kAnswerCancel : layout_.shown[0] ? kAnswerOk : 0;
}

void MessageBoxUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                             int32_t data) {
    (void)frame, (void)focused, (void)data;
    if (!IsShown() || !application_)
        return;
    int answer = 0;
    // A set outside 0..4 falls back to set 0 to keep the index in range; its OK isn't shown then,
    // so Return does nothing. Set 4 answers 20, its first extra button.
    if (key == static_cast<int32_t>(plat::vk::Return)) {
        // The first button of the row, as the buttons are laid out left to right.
        for (int i : kSets[buttonSet_ >= 0 && buttonSet_ <= 4 ? buttonSet_ : 0])
            if (i >= 0 && layout_.shown[i]) {
                answer = kAnswerButtons[i].answer;
                break;
            }
    } else if (key == static_cast<int32_t>(plat::vk::Escape)) {
        answer = CloseAnswer();
    }
    if (answer)
        Close(answer);
}

void MessageBoxUI::OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) {
    (void)x, (void)y, (void)keys;
    // Over the box itself, not over an answer button: a button left while pressed returns
    // to normal.
    if (view && AnswerOf(view->GetId()))
        return;
    for (const AnswerButton& b : kAnswerButtons)
        if (toolkit::ObjectCtrl* c = Ctrl(b.id))
            if (c->GetState() != 0)
                c->SetState(0);
}

// The caller gets a plain pointer from new; nothing here keeps or deletes it.
toolkit::InterfaceCtrl* MakeMessageBox(Quenta2App* app, const PanelEntry& entry) {
    return new MessageBoxUI(app, entry.id, entry.dragId);
}

} // namespace app
