#pragma once
// MessageBoxUI: the program's own modal message and question box, drawn by the skinned
// toolkit. It shows an icon, a caption, a text, one of five button sets and, on request, a
// "don't show me again" check box, sizes itself to its texts, centres itself over a parent
// window and, when a button is released over it, hides and hands the answer and the check
// box's state to the application's answer callback. Reached only through
// Quenta2App::ShowMessage.

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "platform/draw/geometry.h"
#include "platform/window/types.h"
#include "resources/gui_ids.h"

#include <cstdint>
#include <string>

namespace app {

class Quenta2App;

using AnswerCallback = void (Quenta2App::*)(int answer, int remember);

inline constexpr int32_t kMessageBoxId = ids::MessageBox::kFrame;

// Answer ids (those of the system's dialogs where they exist).
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kAnswerFirst = 20;
inline constexpr int kAnswerSecond = 21;

// What the layout reads of the box's controls and texts.
struct MessageBoxMeasures {
    float topBandHeight = 0;    // TitleBand
    float iconHeight = 0;       // Icon
    float okWidth = 0;          // OK button (all buttons have one size)
    float cancelWidth = 0;      // Cancel button
    float leftDecoWidth = 0;    // TitleLeft
    float rightDecoWidth = 0;   // TitleRight
    float rightDecoY = 0;       // TitleRight
    float bottomDecoWidth = 0;  // Divider
    float checkHeight = 0;      // DontShowAgain
    plat::RectF captionControl; // Caption
    plat::RectF messageControl; // Text
    plat::RectF checkControl;   // DontShowAgain
    plat::RectF labelControl;   // DontShowAgainLabel
    // The texts' extents, each starting at its control's left edge.
    plat::SizeF captionText;
    plat::SizeF messageText;
};

// Where everything goes. Buttons are indexed OK, Cancel, Yes, No, first extra, second extra.
struct MessageBoxLayout {
    float width = 0;
    float height = 0;
    plat::RectF caption;
    plat::RectF message;
    float topBandWidth = 0;
    plat::PointF rightDeco;
    plat::PointF bottomDeco;
    plat::PointF check;
    plat::PointF checkLabel;
    bool shown[6] = {};
    plat::PointF buttons[6];
};

// 1.5 on a primary monitor whose work area is wider than 1920 pixels, else 1.
float MessageBoxScale(int32_t primaryWorkWidth);

// The box's size and placements for a button set (0..4; another set places no button).
MessageBoxLayout ComputeMessageBoxLayout(const MessageBoxMeasures& m, int buttonSet, float scale);

// An answer button: its control (named in the frame description) and the answer it gives.
struct AnswerButton {
    int32_t id;
    int answer;
};

class MessageBoxUI : public BoundPanel<GenericChildUI> {
public:
    // Control ids: the box is one instance of its frame, so they are its id plus the offsets.
    static constexpr int32_t kDragHandle = kMessageBoxId + ids::MessageBox::DragHandle;
    static constexpr int32_t kOk = kMessageBoxId + ids::MessageBox::OkButton;
    static constexpr int32_t kCancel = kMessageBoxId + ids::MessageBox::CancelButton;
    static constexpr int32_t kYes = kMessageBoxId + ids::MessageBox::YesButton;
    static constexpr int32_t kNo = kMessageBoxId + ids::MessageBox::NoButton;
    static constexpr int32_t kFirst = kMessageBoxId + ids::MessageBox::FirstExtraButton;
    static constexpr int32_t kSecond = kMessageBoxId + ids::MessageBox::SecondExtraButton;
    static constexpr int32_t kIcon = kMessageBoxId + ids::MessageBox::Icon;
    static constexpr int32_t kCaption = kMessageBoxId + ids::MessageBox::Caption;
    static constexpr int32_t kText = kMessageBoxId + ids::MessageBox::Text;
    static constexpr int32_t kCheck = kMessageBoxId + ids::MessageBox::DontShowAgain;
    static constexpr int32_t kCheckLabel = kMessageBoxId + ids::MessageBox::DontShowAgainLabel;
    static constexpr int32_t kLeftDeco = kMessageBoxId + ids::MessageBox::TitleLeft;
    static constexpr int32_t kRightDeco = kMessageBoxId + ids::MessageBox::TitleRight;
    static constexpr int32_t kTopBand = kMessageBoxId + ids::MessageBox::TitleBand;
    static constexpr int32_t kBottomDeco = kMessageBoxId + ids::MessageBox::Divider;

    // The answer buttons, in the order the layout indexes them: OK, Cancel, Yes, No, first
    // extra, second extra.
    static constexpr AnswerButton kAnswerButtons[6] = {{kOk, kAnswerOk},       {kCancel, kAnswerCancel},
                                                       {kYes, kAnswerYes},     {kNo, kAnswerNo},
                                                       {kFirst, kAnswerFirst}, {kSecond, kAnswerSecond}};

    MessageBoxUI(Quenta2App* application, int32_t id = kMessageBoxId, int32_t dragId = kDragHandle);

    // Fills and lays out the box, centres it over parent (the main window when 0) and shows
    // it modally. text or caption null: that line is hidden.
    void Show(plat::Hwnd parent, int icon, int buttonSet, const char16_t* text, const char16_t* caption,
              AnswerCallback callback, int dontShowAgain);
    void Fill(int icon, int buttonSet, const char16_t* text, const char16_t* caption, int dontShowAgain);
    void Layout(int buttonSet);
    // Hides the box, gives the parent panel the focus and calls the callback.
    void Close(int answer);
    // Hides the box and enables what its showing disabled.
    void Hide() override;

    void OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) override;
    // The window manager's close: the box's Cancel, or OK where that is its only button; a
    // Yes/No question has no neutral answer and stays.
    void OnClose(toolkit::ObjectsWnd* view, int32_t flag, int32_t apply) override;
    // Return answers with the box's first button (OK or Yes); Escape as the window manager's
    // close does.
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;

    bool IsShown() const { return shown_; }
    int CheckState() const;
    const MessageBoxLayout& LastLayout() const { return layout_; }
    // The measures the layout reads from the controls (placeholders measure 0).
    MessageBoxMeasures ReadMeasures();

protected:
    std::u16string WindowTitle() const override { return caption_; }

private:
    static int AnswerOf(int32_t id);
    // The answer a close by the window manager or Escape gives (0: the box stays).
    int CloseAnswer() const;
    toolkit::ObjectCtrl* Ctrl(int32_t id) const { return FindChild(id); }

    AnswerCallback callback_ = nullptr;
    plat::Hwnd parent_ = 0;
    int buttonSet_ = 0;
    // Kept apart from the controller's visible flag, which a box without a description
    // holds set from the start.
    bool shown_ = false;
    MessageBoxLayout layout_;
    std::u16string caption_; // the window's title too
};

} // namespace app
