/*
 * Shows one piece of text over an optional picture or background, and can blink it or run it
 * through the view as a marquee. SetText unpacks a binary payload into the record, and Paint draws
 * from that record. Overflows compares the cached text width with the text rectangle; a new text,
 * size or scroll setting starts or stops the marquee by that answer. Both effects are driven by
 * timers on a hidden message window, whose procedure passes ticks to OnTimer on the frame's own
 * thread if it has one. Whoever changes the text or font must mark the cached width unknown before
 * Overflows is asked again.
 */
#include "toolkit/views/text_line_object.h"

#include <algorithm>
#include <cstring>

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/multi_state_object.h"

namespace toolkit {

namespace {

plat::Argb ArgbOf(uint32_t colorRef, int32_t alpha) {
    // Just the low eight bits of the alpha survive the cast, so -1 counts as 255, fully opaque.
    return plat::ArgbFromColorRef(colorRef, static_cast<uint8_t>(alpha));
}

} // namespace

TextLineObject::TextLineObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                               const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    transparent = element.transparent;
    if (const TextLineProps* p = element.Props<TextLineProps>()) {
        // A name that is empty or has 31 or more characters is ignored and the default face stays.
        if (!p->fontName.empty() && p->fontName.size() < 31)
            fontFace = p->fontName;
        // The base size is kept apart from the current one because OnParentResize derives each new
        // size from it; scaling the current size again and again would add up rounding errors.
        baseFontSize = p->fontSize > 0 ? p->fontSize : 14.0f;
        fontSize = baseFontSize;
        fontStyle = p->textStyle;
        elementTextColor = static_cast<uint32_t>(p->textColor);
        elementTextAlpha = p->textAlpha;
        elementFormat = p->format;
        ellipsis = p->truncateWithEllipsis;
        maxLength = p->maxLength;
        mirrored = p->mirrored;
        mirrorDelta = p->mirrorDelta;
        mirrorAlpha[0] = p->mirrorAlpha[0];
        mirrorAlpha[1] = p->mirrorAlpha[1];
        preferredWidth = p->preferredWidth;
        // Values below 1 are replaced, since a timer without a period or a step of zero would give
        // no usable marquee.
        scrollTime = p->scrollTime < 1 ? 150 : p->scrollTime;
        scrollStep = p->scrollStep < 1 ? 10 : p->scrollStep;
        renderingHint = p->renderingHint;
        scrollEnabled = p->enableScroll;
        multiLine = p->multiLine;
        record.text = p->initText;
    }
    // The record starts with the element's own values. Those are also kept separately, because
    // SetText and the colour command fall back to them.
    record.textColor = elementTextColor;
    record.textAlpha = elementTextAlpha;
    record.format = elementFormat;
    // The low two bits choose the horizontal alignment: 1 is centre, 2 is right, and 0 or 3 ends
    // up left.
    int32_t h = elementFormat & 3;
    stringFormat.align = h == 1   ? plat::TextAlign::Center
                         : h == 2 ? plat::TextAlign::Far
                                  : plat::TextAlign::Near;
    stringFormat.lineAlign = (elementFormat & kDtVCenter) ? plat::TextAlign::Center : plat::TextAlign::Near;
    stringFormat.ellipsis = ellipsis != 0;
    stringFormat.noWrap = multiLine == 0;
    textRect = rect;
    CreateTimingWindow();
}

TextLineObject::~TextLineObject() {
    if (timingWindow) {
        // A timer message already queued must not reach this view any more.
        plat::SetWindowUserData(timingWindow, 0);
        plat::DestroyWindow(timingWindow);
        timingWindow = 0;
    }
}

// Timers need a window to report to, and a message-only window serves without being seen. The
// class is looked up first because many text views share it and it can be registered just once. If
// anything fails, the handle stays 0 and the text is shown without timed effects.
void TextLineObject::CreateTimingWindow() {
    plat::WindowClass cls;
    cls.name = kTextTimingClassName;
    cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
    cls.proc = &TextLineObject::TimingProc;
    plat::WindowClass existing;
    if (!plat::GetClassInfo(kTextTimingClassName, &existing) && !plat::RegisterClass(cls))
        return;
    timingWindow = plat::CreateWindowEx(0, kTextTimingClassName, "", plat::ws::Disabled, 0, 0, 0, 0,
                                        plat::kHwndMessage, 0, this);
}

plat::LResult TextLineObject::TimingProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                         plat::LParam lParam) {
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<const plat::CreateStruct*>(lParam);
        // The procedure is static, so the view passed to CreateWindowEx is stored with the window
        // for later messages to find.
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
        return 0;
    }
    if (msg == plat::wm::Timer) {
        // Null once the destructor has detached the view; the message is then dropped.
        auto* view = reinterpret_cast<TextLineObject*>(plat::GetWindowUserData(hwnd));
        if (!view)
            return 0;
        InterfaceUI* frame = view->GetFrame();
        auto id = static_cast<uintptr_t>(wParam);
        // The view belongs to its frame's thread; the timer's work goes there.
        if (frame && frame->RunsOwnThread())
            frame->RunOnFrameThread([view, id] { view->OnTimer(id, 0); });
        else
            view->OnTimer(id, 0);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

plat::Font TextLineObject::CurrentFont() const {
    plat::Font font;
    font.family = Utf16ToUtf8(fontFace);
    font.size = fontSize;
    font.unit = plat::FontUnit::Point;
    font.style = fontStyle;
    return font;
}

// The disabled colour goes before blinking, so a blinking caption of a disabled control keeps one
// colour. Its own alpha is replaced by that of the record.
plat::Argb TextLineObject::CurrentTextColor() const {
    if (IsCaptionOfDisabled())
        return (kDisabledCaptionColor & 0x00FFFFFFu) |
               (static_cast<plat::Argb>(record.textAlpha & 0xFF) << 24);
    return ArgbOf(blinkPhase == 1 ? record.blinkColor : record.textColor, record.textAlpha);
}

const MultiStateObject* TextLineObject::CaptionedControl() const {
    // The search for controls is repeated only after this view's rectangle has changed. Whether a
    // control is shown can change without that, so it is asked on each call, and the first one
    // shown is taken.
    if (!controlsUnderKnown || !(controlsUnderRect == rect)) {
        controlsUnder = ControlsUnder(*this);
        controlsUnderRect = rect;
        controlsUnderKnown = true;
    }
    for (const MultiStateObject* control : controlsUnder)
        if (control->IsShown())
            return control;
    return nullptr;
}

bool TextLineObject::IsCaptionOfDisabled() const {
    const MultiStateObject* control = CaptionedControl();
    return control && control->IsDisabled();
}

// Measures at the fixed design dpi rather than that of the drawing surface, in the same way as
// Paint does, so that the widths can be compared.
plat::SizeF TextLineObject::Measure(const std::u16string& text) const {
    return plat::MeasureText(Utf16ToUtf8(text), CurrentFont(), kDesignDpi);
}

// Measuring is costly compared with a comparison, so the result is kept until textWidthKnown is
// cleared. An empty text counts as 0 without being measured.
float TextLineObject::TextWidth() const {
    if (!textWidthKnown) {
        textWidth = record.text.empty() ? 0.0f : Measure(record.text).width;
        textWidthKnown = true;
    }
    return textWidth;
}

bool TextLineObject::Overflows() const {
    // A text that wraps grows downwards instead: only a single line runs as a marquee.
    return scrollEnabled && multiLine == 0 && TextWidth() > textRect.width;
}

void TextLineObject::StopTimer(uintptr_t id) {
    if (timingWindow)
        plat::KillTimer(timingWindow, id);
    // Clearing the handle matters beyond bookkeeping: a tick already queued can still arrive after
    // KillTimer, and OnTimer drops it when the handle is 0.
    if (id == kTextScrollTimerId)
        scrollTimer = 0;
    else if (id == kTextBlinkTimerId)
        blinkTimer = 0;
}

void TextLineObject::StartMarquee() {
    scrolling = 1;
    // Starts two steps to the right of the left edge: at x 100 with a step of 10 the text begins
    // at 120 and reaches the edge after two ticks. Setting a timer with an id already in use on
    // the window replaces it, so a restart does not add a second timer.
    scrollPosition = textRect.x + 2.0f * static_cast<float>(scrollStep);
    if (timingWindow)
        scrollTimer = plat::SetTimer(timingWindow, kTextScrollTimerId, static_cast<uint32_t>(scrollTime));
}

void TextLineObject::StopMarquee() {
    scrolling = 0;
    scrollPosition = 0;
    StopTimer(kTextScrollTimerId);
}

void TextLineObject::RepaintSurroundings() {
    RepaintRect(plat::RectF{rect.x - 16, rect.y, rect.width + 32, rect.height});
}

void TextLineObject::SetText(const uint8_t* payload, int32_t size) {
    // A payload without the whole head is refused: nothing of it is read.
    if (!payload || size < kTextLineHeadSize)
        return;
    // The previous text and its marquee are dropped before the payload is read. A payload with a
    // head but no text therefore leaves an empty line whose width, 0, is already known.
    record.text.clear();
    StopTimer(kTextScrollTimerId);
    scrollPosition = 0;
    scrolling = 0;
    marqueeUndecided = false;
    textWidth = 0;
    textWidthKnown = true;
    TextLineHead head;
    std::memcpy(&head, payload, sizeof head);
    uint32_t mask = head.textMask;
    // A new blink period ends the running blink, even if no text follows. Without this bit the
    // current blink goes on under the new text.
    if (mask & kTextMaskBlinkPeriod) {
        StopTimer(kTextBlinkTimerId);
        blinkPhase = 0;
    }
    // Characters are two bytes each and the count includes the terminator: 12 bytes after the head
    // give 6, of which 5 are copied. A count below 2 means no text at all.
    int32_t chars = (size - kTextLineHeadSize) / 2;
    if (chars >= 2) {
        std::u16string text(static_cast<size_t>(chars - 1), u'\0');
        std::memcpy(text.data(), payload + kTextLineHeadSize, static_cast<size_t>(chars - 1) * 2);
        // Ends the string at the first zero character, in case the text is shorter than its
        // buffer.
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        // A text of exactly the maximum length is cut too: chars counts the terminator.
        if (maxLength > 3 && maxLength < chars) {
            // The last three characters that remain become dots: with a maximum of 5, "ABCDEFG" is
            // shown as "AB...". A maximum of 3 or less switches the cut off.
            text.resize(std::min(text.size(), static_cast<size_t>(maxLength)));
            for (size_t i = text.size() >= 3 ? text.size() - 3 : 0; i < text.size(); ++i)
                text[i] = u'.';
        }
        // Fields whose bit is missing from the mask keep the value of an earlier text. The show
        // flag and the spare word below are taken without a bit.
        if (mask & kTextMaskFormat)
            record.format = head.format;
        if (mask & kTextMaskBlinkColor)
            record.blinkColor = head.blinkColor;
        if (mask & kTextMaskBlinkCount)
            record.blinkCount = head.blinkCount;
        if (mask & kTextMaskBlinkPeriod)
            record.blinkPeriod = head.blinkPeriod;
        if (mask & kTextMaskSpareColor)
            record.spareColor = head.spareColor;
        if (mask & kTextMaskTextColor)
            record.textColor = head.textColor;
        record.show = head.show;
        record.spareWord = head.spareWord;
        record.text = std::move(text);
        // Must come before Overflows, which would otherwise use the width 0 set above.
        textWidthKnown = false;
        // While the frame holds its paints, the measuring is left to the next Paint. A text
        // replaced before that is then not measured for the marquee.
        if (const InterfaceUI* frame = GetFrame(); frame && frame->PaintsHeld())
            marqueeUndecided = scrollEnabled != 0;
        else if (Overflows())
            StartMarquee();
        if ((mask & kTextMaskBlinkPeriod) && record.blinkPeriod > 0 && timingWindow)
            blinkTimer =
                plat::SetTimer(timingWindow, kTextBlinkTimerId, static_cast<uint32_t>(record.blinkPeriod));
    }
    // These marker values stand for "use the element's own", and are resolved here so that
    // painting does not have to know about them.
    if (record.format == -1)
        record.format = elementFormat;
    if (record.textColor == 0xFFFFFFFFu)
        record.textColor = elementTextColor;
    if (record.textAlpha == -1)
        record.textAlpha = elementTextAlpha;
    RepaintSurroundings();
}

void TextLineObject::SetScrollEnabled(int32_t flag) {
    // Set first, because Overflows reads it. The pass count restarts too, so the tick events count
    // from the moment of the switch.
    scrollEnabled = flag;
    marqueeUndecided = false;
    passCount = 0;
    if (Overflows())
        StartMarquee();
    else
        StopMarquee();
    RepaintRect(rect);
}

void TextLineObject::FitToText() {
    InterfaceUI* frame = GetFrame();
    if (!frame)
        return;
    plat::SizeF size = Measure(record.text);
    plat::RectF box{rect.x, rect.y, size.width, size.height};
    float limit = frame->GetRect().width - 10;
    // A text that would come closer than 10 pixels to the frame's right edge gets the remaining
    // width and room for two lines. In a frame 400 wide, a 150 x 20 text at x 300 becomes 90 x 42,
    // and 92 x 44 with the margin added below.
    if (box.x + size.width > limit) {
        box.width = limit - box.x;
        box.height = 2 * (size.height + 1);
    }
    box.width += 2;
    box.height += 2;
    // The reference grows with the view, so the font keeps its scale.
    if (rect.width > 0)
        referenceRect.width *= box.width / rect.width;
    if (rect.height > 0)
        referenceRect.height *= box.height / rect.height;
    // Comes after the reference is scaled, since that scaling needs the old rectangle.
    SetRect(box);
    if (visible)
        RepaintSurroundings();
}

void TextLineObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_SET_TEXT:
        SetText(static_cast<const uint8_t*>(cmd->data), cmd->size);
        return;
    case GUI_SET_TIMER_EFFECTS: {
        int32_t v;
        if (cmd->data && cmd->size >= 4) {
            std::memcpy(&v, cmd->data, 4);
            // With the effects off the timers keep running but OnTimer ignores them, so blink and
            // marquee freeze and later go on from where they were.
            timerEffects = v != 0 ? 1 : 0;
        }
        return;
    }
    case GUI_SET_TEXT_COLOR: {
        uint32_t c;
        if (!cmd->data || cmd->size != 4)
            return;
        std::memcpy(&c, cmd->data, 4);
        // Zero here means the element's own colour and not black. SetText uses another marker for
        // the same purpose.
        uint32_t color = c == 0 ? elementTextColor : c;
        if (color != record.textColor) {
            record.textColor = color;
            RepaintSurroundings();
        }
        return;
    }
    case GUI_SET_SCROLLING: {
        int32_t v;
        if (cmd->data && cmd->size >= 4) {
            std::memcpy(&v, cmd->data, 4);
            SetScrollEnabled(v);
        }
        return;
    }
    case GUI_FIT_TO_TEXT:
        FitToText();
        return;
    case GUI_MEASURE_TEXT: {
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof(RectArgs)))
            return;
        // The result is written back into the sender's own buffer, which is why the size must
        // match exactly. The corner is left at 0, 0, as the text is measured without regard to its
        // place.
        plat::SizeF size = Measure(record.text);
        RectArgs out{0, 0, size.width, size.height};
        std::memcpy(cmd->data, &out, sizeof out);
        return;
    }
    default:
        BaseObject::Command(cmd);
        return;
    }
}

void TextLineObject::OnParentResize(int32_t width, int32_t height, int32_t code) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    const float oldFontSize = fontSize;
    BaseObject::OnParentResize(width, height, code);
    // The larger shrink ratio decides, so the text fits in both directions. A reference of 200 x
    // 20 shrunk to 100 x 15 gives ratios 2 and 1.33, and a 14 point font becomes 7 points. The
    // test keeps empty rectangles out of the divisions.
    if (referenceRect.width > 0 && referenceRect.height > 0 && rect.width > 0 && rect.height > 0)
        fontSize =
            baseFontSize / std::max(referenceRect.width / rect.width, referenceRect.height / rect.height);
    // The text scales with the view: a width measured in the old font would run a text that
    // fits as a marquee in a smaller frame, or clip one that does not in a larger one.
    if (fontSize != oldFontSize) {
        // Cleared before SetRect, which asks Overflows again and must measure in the new font.
        textWidthKnown = false;
        SetRect(rect);
    }
}

void TextLineObject::SetRect(const plat::RectF& r) {
    BaseObject::SetRect(r);
    // Overflows compares with this rectangle, so it is updated before the question is asked. A
    // text that still overflows begins its run again from the start.
    textRect = r;
    marqueeUndecided = false;
    if (Overflows())
        StartMarquee();
    else
        StopMarquee();
}

void TextLineObject::OnCreate() {
    if (!parent || !parent->GetHwnd() || !imageCache)
        return;
    if (!LoadStateImage()) {
        if (!transparent)
            if (plat::Canvas* canvas = GetParentGraphics())
                canvas->FillRectangle(backColor,
                                      plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
        if (LayoutObject* layout = FindLayoutOf(*this))
            layout->AddView(this);
    }
    // The size at creation becomes the reference at which the font has its base size;
    // OnParentResize scales against it.
    textRect = referenceRect = rect;
    ComputeRelativeRect(rect);
    // Sizes are points: the text keeps its pixel size whatever the drawing surface's dpi.
    plat::Canvas* canvas = GetParentGraphics();
    // On a surface with twice the design dpi the factor is 0.5, so 14 points become 7 and cover
    // the same pixels. Base and current size are both scaled, otherwise the next resize would lose
    // the factor. Running this twice would apply it twice.
    screenFactor = kDesignDpi / (canvas ? canvas->Dpi() : kDesignDpi);
    baseFontSize *= screenFactor;
    fontSize *= screenFactor;
}

void TextLineObject::OnLButtonDown(int32_t x, int32_t y, uint32_t keys) {
    if (!TakesInput() || !rect.Contains(static_cast<float>(x), static_cast<float>(y)))
        return;
    RaiseClick(0, static_cast<int32_t>(keys));
    // The pressed flag is set just for elements that report presses, and OnLButtonUp relies on it
    // to pair a release with its press.
    if (mousePressEvent) {
        pressed = 1;
        RaiseButton(1, 0, x, y, static_cast<int32_t>(keys));
    }
}

void TextLineObject::OnLButtonUp(int32_t x, int32_t y, uint32_t keys) {
    // A release is reported if its press was, or if the element asks for releases by themselves.
    // The second argument is 1 only when the press began here and the pointer is still over the
    // view.
    if (TakesInput() && ((mousePressEvent && pressed) || mouseUnpressEvent))
        RaiseButton(0, HitTest(x, y) && pressed ? 1 : 0, x, y, static_cast<int32_t>(keys));
    pressed = 0;
}

void TextLineObject::OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) {
    if (TakesInput() && dblClickEnable && HitTest(x, y))
        RaiseDoubleClick(x, y, static_cast<int32_t>(keys));
}

void TextLineObject::OnRButtonUp(int32_t x, int32_t y, uint32_t keys) {
    if (TakesInput())
        RaiseRightClick(x, y, static_cast<int32_t>(keys));
}

void TextLineObject::OnMouseEnter(int32_t, int32_t, uint32_t) {
    RaiseHoverChange(0, nullptr, 0);
}

void TextLineObject::OnMouseLeave() {
    RaiseHoverChange(1, nullptr, 0);
}

void TextLineObject::OnTimer(uintptr_t timerId, plat::LParam) {
    if (timerId == 0 || !timerEffects)
        return;
    if (timerId == kTextBlinkTimerId && blinkTimer) {
        blinkPhase = blinkPhase ? 0 : 1;
        // The count is in colour changes, not full blinks: 4 gives blink, normal, blink, normal
        // and then stops. A count of 0 or less keeps blinking. The phase is reset at the end so
        // that an odd count does not leave the blink colour on.
        if (record.blinkCount > 0 && --record.blinkCount == 0) {
            StopTimer(kTextBlinkTimerId);
            blinkPhase = 0;
        }
        RepaintSurroundings();
    } else if (timerId == kTextScrollTimerId && scrollTimer) {
        // In a view at x 100, 200 wide, a 250 wide text starting at 120 with a step of 10 has left
        // after 27 ticks, at -150, and comes back at 300. The host gets a tick event with the
        // number of passes at that moment.
        scrollPosition -= static_cast<float>(scrollStep);
        // The text has left the view completely: it comes back from the right edge.
        if (textRect.x >= scrollPosition + TextWidth()) {
            scrollPosition = textRect.Right();
            ++passCount;
            RaiseTextTick(passCount);
        }
        RepaintSurroundings();
    }
}

void TextLineObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || !canvas)
        return;
    // Takes the decision SetText put off while paints were held. It has to happen before drawing,
    // because the scrolling flag chooses between the two ways of drawing below.
    if (marqueeUndecided) {
        marqueeUndecided = false;
        if (Overflows())
            StartMarquee();
    }
    if (clip)
        canvas->SetClip(*clip);
    if (imageLoaded && image) {
        int32_t iw = 0, ih = 0;
        image->GetSize(&iw, &ih);
        plat::RectF source{0, 0, static_cast<float>(iw) / static_cast<float>(stateCount),
                           static_cast<float>(ih)};
        image->Draw(IsParentResizeEnabled() != 0, *canvas, state, &source, &rect);
    } else if (!transparent) {
        canvas->FillRectangle(backColor, plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    }
    if (record.show != 0 && !record.text.empty() && !mirrored) {
        plat::Font font = CurrentFont();
        plat::Argb color = CurrentTextColor();
        canvas->SetAntiAlias(true);
        canvas->SetTextQuality(plat::TextQualityFromHint(renderingHint));
        textRect = rect;
        if (!scrolling) {
            plat::RectF box = textRect;
            LayoutObject* layout = (record.format & kDtCenter) ? FindLayoutOf(*this) : nullptr;
            std::string utf8 = Utf16ToUtf8(record.text);
            if (layout) {
                // Centred on the row rather than on the view, when the text fits there.
                plat::RectF area = layout->GetArea();
                // A 100 wide text in a row from 0 to 400 starts at 150. If the view covers 120 to
                // 300 that fits and the row's centre is used; if either end would stick out, the
                // text stays in the view's own box.
                float measured = plat::MeasureText(utf8, font, kDesignDpi, 0, stringFormat).width;
                float x0 = area.x + area.width / 2 - measured / 2;
                if (x0 >= 0 && x0 >= rect.x && x0 + measured <= rect.Right())
                    box = plat::RectF{x0, rect.y, measured + 1, rect.height};
            }
            // A text longer than its box (a longer language, a smaller window) ends with an
            // ellipsis rather than losing glyphs at the box's edge; one that fits is drawn
            // exactly as before.
            plat::StringFormat format = stringFormat;
            // A single line is judged by its width, a wrapping text by the height it needs at the
            // box's width. The change is made to a copy, so the view's own format is not affected
            // by one paint.
            if (!format.ellipsis)
                format.ellipsis =
                    format.noWrap
                        ? TextWidth() > box.width
                        : plat::MeasureText(utf8, font, kDesignDpi, box.width, format).height > box.height;
            canvas->DrawString(utf8, font, box, format, color);
        } else {
            // Only the characters that can be seen are laid out.
            size_t n = record.text.size();
            // Holds the right edge of each character on screen. Whole prefixes are measured
            // instead of adding up single characters, so spacing between neighbours is counted in.
            std::vector<float> ends(n);
            for (size_t i = 0; i < n; ++i)
                ends[i] = scrollPosition + Measure(record.text.substr(0, i + 1)).width;
            size_t first = 0;
            float start = scrollPosition;
            // Skips characters that have left on the left side; one that is partly out is kept and
            // drawn from its real, earlier start. With a view from 100 to 300, position 60 and
            // characters 20 wide, the first two are skipped and drawing starts at 100.
            if (scrollPosition < rect.x) {
                while (first < n && ends[first] <= rect.x)
                    ++first;
                start = first > 0 ? ends[first - 1] : scrollPosition;
            }
            size_t last = n ? n - 1 : 0;
            // Leaves out characters that end beyond the right edge: with 15 such characters the
            // last one drawn has index 11, which ends at 300. If none ends inside the view, the
            // first candidate is kept on its own.
            if (scrollPosition + TextWidth() > rect.Right()) {
                size_t j = 0;
                while (j < n && ends[j] <= rect.Right())
                    ++j;
                last = j > first ? j - 1 : first;
            }
            // False for an empty text or one wholly to the left, where the substring below would
            // have no valid range.
            if (n && first < n && last >= first && scrollPosition + TextWidth() > rect.x) {
                plat::StringFormat format = stringFormat;
                // The start has been computed exactly, so centring or an ellipsis would shift or
                // shorten a text that is meant to run past the edges.
                format.align = plat::TextAlign::Near;
                format.ellipsis = false;
                canvas->DrawString(Utf16ToUtf8(record.text.substr(first, last - first + 1)), font,
                                   plat::RectF{start, rect.y, rect.width, rect.height}, format, color);
            }
        }
    }
    // Matches the SetClip above. There is no return between the two, and one added there would
    // leave the clip set for whatever is drawn next on the canvas.
    if (clip)
        canvas->ResetClip();
}

ObjectsWnd* CreateTextLineObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                 const GuiElement& element) {
    // The constructor copes with missing properties, but no view is made for an element without
    // them, nor for one of another type.
    if (!host || element.type != kElementTextLine || !element.Props<TextLineProps>())
        return nullptr;
    return new TextLineObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
