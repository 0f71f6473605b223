// The text line view: command 7 with its mask, the maximum length, a payload shorter than
// its head, colours, fitting and measuring, and the marquee and the blinking on the
// headless display's virtual clock; every line of a broken text takes the alignment; a text
// too long for its view is ellipsized or wrapped, not cut.

#include "tests/toolkit_views/views_fixture.h"

#include <algorithm>
#include <cstring>

#include "base/utf16.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/text_line_object.h"

using namespace toolkit;
using namespace testgui;
using namespace viewtest;

namespace {

const char* kTexts = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="200" BackColRGB="38,38,38">
    <textline ID="5" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="30" MaxLen="8" TxtColRGB="232,232,232"
              FontSize="10"/>
    <textline ID="6" lPxPos="10" tPxPos="40" rPxPos="110" bPxPos="60" ScrollTime="0" ScrollStep="0"
              FontSize="10"/>
    <textline ID="7" lPxPos="10" tPxPos="70" rPxPos="110" bPxPos="90" FontSize="0" FontName="ANameOfMoreThanThirtyCharactersXX"
              Mirrored="1" BackColRGB="200,0,0"/>
  </Interface></quentaHD>)";

using TextLine = ViewsTest;

std::vector<uint8_t> Payload(const std::u16string& text, uint32_t mask = 0, TextLineHead head = {}) {
    head.show = head.show ? head.show : 1;
    head.textMask = mask;
    std::vector<uint8_t> p(sizeof head + (text.size() + 1) * 2, 0);
    std::memcpy(p.data(), &head, sizeof head);
    std::memcpy(p.data() + sizeof head, text.data(), text.size() * 2);
    return p;
}

void SetText(Gui& g, int32_t id, std::vector<uint8_t> p) {
    g.host->SendCommand(id, kElementTextLine, GUI_SET_TEXT, p.data(), static_cast<int32_t>(p.size()));
}

} // namespace

TEST_F(TextLine, TextMaximumLengthMaskAndShortPayloads) {
    auto gui = Build(kTexts);
    auto* view = ViewOf<TextLineObject>(*gui, 5);
    ASSERT_NE(view, nullptr);
    struct Case {
        std::u16string text, shown;
    };
    // MaxLen 8: a text of exactly 8 characters is cut too.
    const Case cases[] = {
        {u"1234567", u"1234567"}, {u"12345678", u"12345..."}, {u"123456789AB", u"12345..."}};
    for (const Case& c : cases) {
        SetText(*gui, 5, Payload(c.text));
        EXPECT_EQ(view->GetRecord().text, c.shown);
    }
    // Masked words are taken, the others stay; the show word is always taken.
    TextLineHead head{};
    head.show = 1;
    head.textColor = 0x0000FF;
    head.blinkColor = 0x00FF00;
    head.format = 2;
    SetText(*gui, 5, Payload(u"abc", kTextMaskTextColor, head));
    EXPECT_EQ(view->GetRecord().textColor, 0x0000FFu);
    EXPECT_EQ(view->GetRecord().blinkColor, 0xFFFFFFFFu);
    EXPECT_EQ(view->GetRecord().format, 0);
    // Only a terminator clears the text; colours stay.
    SetText(*gui, 5, Payload(u""));
    EXPECT_TRUE(view->GetRecord().text.empty());
    EXPECT_EQ(view->GetRecord().textColor, 0x0000FFu);
    // A payload shorter than the head is refused whole, by the hub and by the view.
    SetText(*gui, 5, Payload(u"kept"));
    std::vector<uint8_t> shortPayload = Payload(u"x");
    EXPECT_EQ(gui->host->SendCommand(5, kElementTextLine, GUI_SET_TEXT, shortPayload.data(), 40), 0);
    GuiCommand direct{5, kElementTextLine, GUI_SET_TEXT, shortPayload.data(), 43};
    view->Command(&direct);
    EXPECT_EQ(view->GetRecord().text, u"kept");
    // The host's SetText changes the text only.
    gui->host->SetText(5, kElementTextLine, u"Hello");
    EXPECT_EQ(view->GetRecord().text, u"Hello");
    EXPECT_EQ(view->GetRecord().textColor, 0x0000FFu);
    // Command 33: 0 returns to the element's colour (232,232,232 as 0x00BBGGRR).
    uint32_t zero = 0;
    gui->host->SendCommand(5, kElementTextLine, GUI_SET_TEXT_COLOR, &zero, 4);
    EXPECT_EQ(view->GetRecord().textColor, 0x00E8E8E8u);
}

TEST_F(TextLine, FontSizeFaceMeasureAndFit) {
    auto gui = Build(kTexts);
    auto* plain = ViewOf<TextLineObject>(*gui, 7);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetFontSize(), 14); // FontSize 0
    EXPECT_EQ(plain->CurrentFont().family, "Arial");
    // Mirrored: only the background is drawn.
    SetText(*gui, 7, Payload(u"MMMM"));
    plat::headless::Pump();
    const plat::Surface* shown = gui->Frame(1)->GetShownPicture();
    ASSERT_NE(shown, nullptr);
    for (int x = 11; x < 109; x += 7)
        EXPECT_EQ(shown->ColorAt(x, 80), 0xFFC80000u) << x;

    auto* view = ViewOf<TextLineObject>(*gui, 5);
    RectArgs box{};
    gui->host->SendCommand(5, kElementTextLine, GUI_MEASURE_TEXT, &box,
                           sizeof box); // no text yet: no failure
    SetText(*gui, 5, Payload(u"Gain"));
    gui->host->SendCommand(5, kElementTextLine, GUI_MEASURE_TEXT, &box, sizeof box);
    EXPECT_GT(box.width, 15);
    EXPECT_LT(box.width, 35);
    EXPECT_GT(box.height, 10);
    EXPECT_EQ(view->GetTextWidth(), box.width);
    gui->host->SendCommand(5, kElementTextLine, GUI_FIT_TO_TEXT, nullptr, 0);
    EXPECT_EQ(view->GetRect(), (plat::RectF{10, 10, box.width + 2, box.height + 2}));
}

TEST_F(TextLine, MarqueeOnTheVirtualClock) {
    auto gui = Build(kTexts);
    auto* view = ViewOf<TextLineObject>(*gui, 6);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetTimingWindow(), 0u);
    Events();
    SetText(*gui, 6, Payload(u"A marquee text wider than its view"));
    float width = view->GetTextWidth();
    ASSERT_GT(width, 100);
    // ScrollTime 0 and ScrollStep 0: every 150 ms by 10 pixels, starting 20 right of the edge.
    EXPECT_EQ(view->IsScrolling(), 1);
    EXPECT_EQ(view->GetScrollPosition(), 30);
    plat::headless::RunFor(149);
    EXPECT_EQ(view->GetScrollPosition(), 30);
    plat::headless::RunFor(1);
    EXPECT_EQ(view->GetScrollPosition(), 20);
    // Until the text has passed completely; then it re-enters at the right edge and the
    // passes are counted.
    int steps = static_cast<int>(std::ceil((20 + width) / 10));
    plat::headless::RunFor(150 * static_cast<uint32_t>(steps - 1));
    EXPECT_EQ(view->GetPassCount(), 1);
    EXPECT_EQ(view->GetScrollPosition(), 110);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextTick#6(1)"}));
    int perPass = static_cast<int>(std::ceil((100 + width) / 10));
    plat::headless::RunFor(150 * static_cast<uint32_t>(perPass));
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextTick#6(2)"}));
    // Timer effects off freeze it; on resume it.
    int32_t off = 0, on = 1;
    gui->host->SendCommand(6, kElementTextLine, GUI_SET_TIMER_EFFECTS, &off, 4);
    float frozen = view->GetScrollPosition();
    plat::headless::RunFor(600);
    EXPECT_EQ(view->GetScrollPosition(), frozen);
    gui->host->SendCommand(6, kElementTextLine, GUI_SET_TIMER_EFFECTS, &on, 4);
    plat::headless::RunFor(150);
    EXPECT_EQ(view->GetScrollPosition(), frozen - 10);
    // Scrolling switched off stops it and resets the count; on again starts over.
    gui->host->SendCommand(6, kElementTextLine, GUI_SET_SCROLLING, &off, 4);
    EXPECT_EQ(view->IsScrolling(), 0);
    EXPECT_EQ(view->GetPassCount(), 0);
    gui->host->SendCommand(6, kElementTextLine, GUI_SET_SCROLLING, &on, 4);
    EXPECT_EQ(view->GetScrollPosition(), 30);
    // A short text stops the marquee.
    SetText(*gui, 6, Payload(u"Short"));
    EXPECT_EQ(view->IsScrolling(), 0);
    plat::headless::RunFor(1000);
    EXPECT_TRUE(Events().empty());
}

// While its frame paints nothing (the program's window before it first shows) a text is not
// measured for the marquee at each set: its first paint decides, from the last text set.
TEST_F(TextLine, AMarqueeSetWhileTheFramePaintsNothingIsDecidedAtTheFirstPaint) {
    const std::u16string kLong = u"A marquee text wider than its view", kShort = u"Short";
    struct Case {
        std::vector<std::u16string> texts;
        int32_t scrolls;
    } cases[] = {
        {{kLong}, 1},
        {{kLong, kShort}, 0},
        {{kShort, kLong}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.texts.size()) + " texts, scrolls " + std::to_string(c.scrolls));
        Gui gui(kTexts, 1020, 600, {}, true);
        RegisterValueViewClasses();
        auto* view = ViewOf<TextLineObject>(gui, 6);
        ASSERT_NE(view, nullptr);
        for (const std::u16string& text : c.texts)
            SetText(gui, 6, Payload(text));
        EXPECT_EQ(view->IsScrolling(), 0) << "decided before the paint";
        gui.host->ReleaseHeldPaints();
        plat::headless::Pump();
        EXPECT_EQ(view->IsScrolling(), c.scrolls);
        if (c.scrolls) {
            EXPECT_EQ(view->GetScrollPosition(), 30);
        }
        // Once the frame paints, a set decides at once.
        SetText(gui, 6, Payload(kShort));
        EXPECT_EQ(view->IsScrolling(), 0);
        SetText(gui, 6, Payload(kLong));
        EXPECT_EQ(view->IsScrolling(), 1);
    }
}

TEST_F(TextLine, BlinkingOnTheVirtualClock) {
    auto gui = Build(kTexts);
    auto* view = ViewOf<TextLineObject>(*gui, 5);
    TextLineHead head{};
    head.show = 1;
    head.blinkColor = 0x0000FF; // red
    head.blinkPeriod = 100;
    head.blinkCount = 3;
    SetText(*gui, 5,
            Payload(u"Clip", kTextMaskBlinkColor | kTextMaskBlinkPeriod | kTextMaskBlinkCount, head));
    const uint32_t grey = 0xFFE8E8E8u, red = 0xFFFF0000u;
    EXPECT_EQ(view->CurrentTextColor(), grey);
    plat::headless::RunFor(100);
    EXPECT_EQ(view->GetBlinkPhase(), 1);
    EXPECT_EQ(view->CurrentTextColor(), red);
    // The shown picture carries the blink colour.
    bool redSeen = false;
    const plat::Surface* shown = gui->Frame(1)->GetShownPicture();
    for (int y = 10; y < 30 && !redSeen; ++y)
        for (int x = 10; x < 60; ++x)
            redSeen = redSeen ||
                      (plat::RedOf(shown->ColorAt(x, y)) > 200 && plat::GreenOf(shown->ColorAt(x, y)) < 90);
    EXPECT_TRUE(redSeen);
    plat::headless::RunFor(100);
    EXPECT_EQ(view->GetBlinkPhase(), 0);
    plat::headless::RunFor(100); // the third change ends it on the text colour
    EXPECT_EQ(view->GetBlinkPhase(), 0);
    EXPECT_EQ(view->GetRecord().blinkCount, 0);
    plat::headless::RunFor(500);
    EXPECT_EQ(view->GetBlinkPhase(), 0);
    // A count of 0 blinks until a command with the period mask stops it.
    head.blinkCount = 0;
    SetText(*gui, 5, Payload(u"Clip", kTextMaskBlinkPeriod | kTextMaskBlinkCount, head));
    plat::headless::RunFor(1000);
    EXPECT_EQ(view->GetBlinkPhase(), 0); // ten changes
    plat::headless::RunFor(100);
    EXPECT_EQ(view->GetBlinkPhase(), 1);
    head.blinkPeriod = 0;
    SetText(*gui, 5, Payload(u"Clip", kTextMaskBlinkPeriod, head));
    EXPECT_EQ(view->GetBlinkPhase(), 0);
    plat::headless::RunFor(500);
    EXPECT_EQ(view->GetBlinkPhase(), 0);
}

TEST_F(TextLine, TheFontFollowsTheFramesScaleAndTheMarqueeItsWidth) {
    auto gui = Build(R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="510" bPxPos="300" ResizeEnable="1">
    <textline ID="5" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="30" FontSize="10"/>
  </Interface></quentaHD>)");
    auto* view = ViewOf<TextLineObject>(*gui, 5);
    ASSERT_NE(view, nullptr);
    SetText(*gui, 5, Payload(u"A text of some width"));
    float width = view->GetTextWidth();
    ASSERT_GT(width, 100);
    ASSERT_LT(width, 200);
    EXPECT_EQ(view->IsScrolling(), 1);
    // Twice as wide, one and a half times as high: the smaller factor scales the font, and the
    // wider view no longer scrolls.
    gui->Frame(1)->OnParentResize(2040, 900, 0);
    EXPECT_NEAR(view->GetFontSize(), 15, 1e-4);
    EXPECT_EQ(view->GetRect().width, 200);
    EXPECT_EQ(view->IsScrolling(), 0);
}

// A text with a line break in a view aligned to the centre or the right, without wrapping
// (MultiLine 0) and wrapped: each line takes the alignment, not only the block of lines. The
// short second line shows where its line went.
TEST_F(TextLine, EveryLineOfABrokenTextTakesTheAlignment) {
    const char* xml = R"(<quentaHD Size="1020,600">
      <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="200" BackColRGB="38,38,38">
        <textline ID="10" Alignment="C" lPxPos="10" tPxPos="10" rPxPos="210" bPxPos="50" TxtColRGB="232,232,232" FontSize="10" Transparent="1"/>
        <textline ID="11" Alignment="R" lPxPos="10" tPxPos="60" rPxPos="210" bPxPos="100" TxtColRGB="232,232,232" FontSize="10" Transparent="1"/>
        <textline ID="12" Alignment="C" MultiLine="1" lPxPos="10" tPxPos="110" rPxPos="210" bPxPos="150" TxtColRGB="232,232,232" FontSize="10" Transparent="1"/>
        <textline ID="13" Alignment="L" lPxPos="10" tPxPos="160" rPxPos="210" bPxPos="200" TxtColRGB="232,232,232" FontSize="10" Transparent="1"/>
      </Interface></quentaHD>)";
    auto gui = Build(xml);
    struct Case {
        int32_t id;
        float expectedLeft, expectedRight; // where the short line's ink may lie, in pixels
    };
    // The view runs from x 10 to 210; "ab" is about 14 pixels wide.
    const Case cases[] = {
        {10, 110 - 12, 110 + 12}, // centred on 110
        {11, 210 - 22, 210},      // at the right edge
        {12, 110 - 12, 110 + 12},
        {13, 10, 10 + 22}, // left stays left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetText(*gui, c.id, Payload(u"A much wider first line\nab"));
    }
    plat::headless::Pump();
    const plat::Surface* shown = gui->Frame(1)->GetShownPicture();
    ASSERT_NE(shown, nullptr);
    auto ink = [&](int x, int y) { return (shown->ColorAt(x, y) & 0xFF) > 0x80; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const plat::RectF r = ViewOf<TextLineObject>(*gui, c.id)->GetRect();
        // The rows of ink form two bands; the second is the short line.
        int band = 0, left = 10000, right = -1;
        bool inBand = false;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.Bottom()); ++y) {
            bool any = false;
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.Right()); ++x)
                if (ink(x, y)) {
                    any = true;
                    if (band == 2) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            if (any && !inBand)
                ++band;
            inBand = any;
        }
        ASSERT_EQ(band, 2) << "two lines";
        EXPECT_GE(left, c.expectedLeft);
        EXPECT_LE(right, c.expectedRight);
    }
}

// A text longer than a view that cannot scroll it is not cut at the view's edge: a single line
// ends with an ellipsis, a wrapped text wraps (it never runs as a marquee, whatever its
// unwrapped width) and ends with an ellipsis where it leaves the view's height. Each view is
// drawn alone and its ink read: the rows of ink give the lines, the last column of ink shows
// whether the line ends in a cut letter (ink up to the cap height) or in the ellipsis's dots
// (ink near the baseline only).
TEST_F(TextLine, ATextLongerThanItsViewIsEllipsizedOrWrappedNotCut) {
    const std::u16string kLong = u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
    const std::u16string kWords = u"Some short words that need lines of their own in a view this narrow";
    struct Case {
        const char* attributes;
        std::u16string text;
        int lines; // bands of ink
        bool endsInDots;
    } cases[] = {
        {R"(EnableScroll="0" Alignment="VL")", kLong, 1, true},
        {R"(EnableScroll="0" Alignment="VC")", kLong, 1, true},
        {R"(EnableScroll="0" Alignment="VL")", u"Fits", 1, false},
        {R"(MultiLine="1" Alignment="L")", kWords, 3, false},
        {R"(MultiLine="1" Alignment="L" EnableScroll="0")", kWords, 3, false},
        {R"(MultiLine="1" Alignment="L")", kWords + u" " + kWords, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " " + Utf16ToUtf8(c.text));
        auto gui = Build(
            std::string(R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="200" BackColRGB="38,38,38">
    <textline ID="5" )") +
            c.attributes +
            R"( lPxPos="10" tPxPos="10" rPxPos="190" bPxPos="74" TxtColRGB="232,232,232" FontSize="10" Transparent="1"/>
  </Interface></quentaHD>)");
        auto* view = ViewOf<TextLineObject>(*gui, 5);
        ASSERT_NE(view, nullptr);
        SetText(*gui, 5, Payload(c.text));
        plat::headless::Pump();
        EXPECT_EQ(view->IsScrolling(), 0);
        const plat::Surface* shown = gui->Frame(1)->GetShownPicture();
        ASSERT_NE(shown, nullptr);
        auto ink = [&](int x, int y) { return (shown->ColorAt(x, y) & 0xFF) > 0x80; };
        // Rows of ink, and the first line's top and its last column of ink.
        int bands = 0, firstTop = -1, firstBottom = -1;
        bool inBand = false;
        for (int y = 0; y < 200; ++y) {
            bool any = false;
            for (int x = 0; x < 400; ++x)
                any = any || ink(x, y);
            if (any && !inBand && ++bands == 1)
                firstTop = y;
            if (any && bands == 1)
                firstBottom = y;
            inBand = any;
        }
        EXPECT_EQ(bands, c.lines);
        ASSERT_GE(firstTop, 10);
        // The line that ends the text: the first for a single line, the last band otherwise.
        int top = firstTop, bottom = firstBottom;
        if (c.lines > 1) {
            bottom = -1;
            for (int y = 199; y >= 0 && bottom < 0; --y)
                for (int x = 0; x < 400 && bottom < 0; ++x)
                    if (ink(x, y))
                        bottom = y;
            top = bottom - (firstBottom - firstTop);
        }
        int lastColumn = -1, lastTop = 1000;
        for (int x = 0; x < 400; ++x)
            for (int y = top; y <= bottom; ++y)
                if (ink(x, y)) {
                    if (x > lastColumn)
                        lastTop = 1000;
                    lastColumn = x;
                    lastTop = std::min(lastTop, y);
                }
        // Nothing is drawn outside the view, and a dot sits in the lower third of its line.
        EXPECT_LT(lastColumn, 190);
        EXPECT_LE(bottom, 74);
        EXPECT_EQ(lastTop > top + (bottom - top) * 2 / 3, c.endsInDots) << "last ink column " << lastColumn;
    }
}
