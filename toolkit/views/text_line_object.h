#pragma once
// TextLineObject: the view of element type 5, one line of text over an optional image or
// colour. A text wider than the view runs as a marquee from right to left; a text can blink
// between two colours; the view can fit itself to its text. It reports presses, releases,
// double clicks, right-button releases and the pointer entering or leaving it.
//
// A text line laid over a control is its caption: while that control is disabled the text
// is drawn in the disabled text colour and the line reports no presses either, so a click
// on the caption of a disabled button does nothing, as one on the button does.
//
// The marquee and the blinking run on timers of a message-only window of the thread that
// constructs the view. For a frame on a thread of its own the timer's work is handed to
// that thread, so that only the frame's thread ever touches the view.

#include <string>
#include <vector>

#include "platform/draw/text.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

class MultiStateObject;

inline constexpr char kTextTimingClassName[] = "TEXTObject.Timing";
inline constexpr uintptr_t kTextScrollTimerId = 1253;
inline constexpr uintptr_t kTextBlinkTimerId = 1286;
// The look's text colour of a disabled control's caption.
inline constexpr plat::Argb kDisabledCaptionColor = 0xFF5E5E5E;
// Bytes of command 7's head (ten record words and the mask) before the text.
inline constexpr int32_t kTextLineHeadSize = 44;

// What a text line shows; the first nine words have the layout of command 7's head.
struct TextLineRecord {
    int32_t show = -1;
    uint32_t textColor = 0;
    int32_t textAlpha = 255;
    uint32_t blinkColor = 0xFFFFFFFFu;
    uint32_t spareColor = 0xFFFFFFFFu;
    int32_t blinkPeriod = -1;
    int32_t blinkCount = 0;
    int32_t format = 0;
    int32_t spareWord = 0;
    std::u16string text;
};

class TextLineObject : public BaseObject {
public:
    TextLineObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                   const GuiElement& element);
    ~TextLineObject() override;

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void SetRect(const plat::RectF& r) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) override;
    void OnRButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseEnter(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseLeave() override;
    void OnTimer(uintptr_t timerId, plat::LParam lParam) override;
    void Paint(const plat::RectF* clip) override;

    // ---- for the layout view and for checks ----
    int32_t GetPreferredWidth() const { return preferredWidth; }
    const TextLineRecord& GetRecord() const { return record; }
    float GetFontSize() const { return fontSize; }
    float GetTextWidth() const { return TextWidth(); }
    float GetScrollPosition() const { return scrollPosition; }
    int32_t IsScrolling() const { return scrolling; }
    int32_t GetBlinkPhase() const { return blinkPhase; }
    int32_t GetPassCount() const { return passCount; }
    plat::Hwnd GetTimingWindow() const { return timingWindow; }
    // The colour the text is drawn in now (ARGB).
    plat::Argb CurrentTextColor() const;
    // Whether the line is the caption of a control that is disabled now.
    bool IsCaptionOfDisabled() const;
    plat::Font CurrentFont() const;

private:
    static plat::LResult TimingProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam);
    void CreateTimingWindow();
    void SetText(const uint8_t* payload, int32_t size);
    void StartMarquee();
    void StopMarquee();
    void StopTimer(uintptr_t id);
    void SetScrollEnabled(int32_t flag);
    void FitToText();
    // The frame repaints the view and 16 pixels on both sides.
    void RepaintSurroundings();
    plat::SizeF Measure(const std::u16string& text) const;
    // The text's width, measured when first needed: most texts never scroll, and measuring
    // every label a panel sets up was a good part of the start.
    float TextWidth() const;
    // Runs as a marquee: scrolling on, a single line, wider than the view.
    bool Overflows() const;
    // The shown control the line lies over, if any. The candidates are looked up once per
    // rectangle of the line: a frame's views never change, only their places.
    const MultiStateObject* CaptionedControl() const;
    // Input reaches the line: it is enabled and captions no disabled control.
    bool TakesInput() const { return enabled && !IsCaptionOfDisabled(); }

    std::u16string fontFace = u"Arial";
    float baseFontSize = 14;
    float fontSize = 14;
    int32_t fontStyle = 0;
    uint32_t elementTextColor = 0;
    int32_t elementTextAlpha = 255;
    int32_t elementFormat = 0;
    plat::StringFormat stringFormat;
    uintptr_t scrollTimer = 0;
    float scrollPosition = 0;
    int32_t scrolling = 0;
    // Whether the text runs as a marquee is decided at the first paint when it was set while its
    // frame painted nothing: the measure is a text layout, and a text set several times then
    // would be laid out each time.
    bool marqueeUndecided = false;
    int32_t ellipsis = 0;
    int32_t maxLength = -1;
    int32_t mirrored = 0;
    int32_t mirrorDelta = 0;
    uint8_t mirrorAlpha[2] = {255, 255};
    int32_t preferredWidth = 0;
    mutable float textWidth = 0;
    mutable bool textWidthKnown = false;
    float screenFactor = 1;
    int32_t scrollTime = 150;
    int32_t scrollStep = 10;
    uintptr_t blinkTimer = 0;
    int32_t blinkPhase = 0;
    int32_t renderingHint = 0;
    plat::RectF textRect;
    plat::Hwnd timingWindow = 0;
    int32_t timerEffects = 1;
    int32_t scrollEnabled = 1;
    int32_t multiLine = 0;
    int32_t passCount = 0;
    plat::RectF referenceRect;
    TextLineRecord record;
    mutable std::vector<const MultiStateObject*> controlsUnder;
    mutable plat::RectF controlsUnderRect;
    mutable bool controlsUnderKnown = false;
};

ObjectsWnd* CreateTextLineObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                 const GuiElement& element);

} // namespace toolkit
