/*
 * Draws and measures real strings on small in-memory surfaces and checks where the ink lands. The
 * tests that depend on glyphs call PinFonts first, so their numbers rest on one fixed set of fonts
 * and not on the machine's own. Many compare two results with each other, such as two styles, two
 * alignments or a measure against a draw, and allow a few pixels where glyph shapes matter. The
 * later ones cover what outlives a single call: shared layouts, the font configuration and fonts
 * prepared for another thread. A configuration set with UseFontConfigFile stays in force for later
 * calls, so whoever changes it has to put the fixture back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/draw/text_layout.h"
#include "tests/platform_draw/draw_test_util.h"

using namespace plat;
using drawtest::BoundsOf;
using drawtest::InkBounds;
using drawtest::PinFonts;

namespace {

// The family is only a request: the font configuration decides which face is used for it. The size
// counts in points as long as the caller leaves unit alone, so 12 gives 16 pixels at 96 dpi.
Font Arial(float points, int style = kFontRegular) {
    Font f;
    f.family = "Arial";
    f.size = points;
    f.style = style;
    return f;
}

// Draws text on white and returns where the ink landed.
Rect DrawnBounds(const std::string& text, const Font& font, const RectF& box, const StringFormat& format,
                 int w = 240, int h = 80) {
    Surface s(w, h);
    // InkBounds below is given this same value as its background; with another fill the whole
    // surface would count as ink.
    s.Fill(0xFFFFFFFF);
    {
        Canvas c(s);
        c.DrawString(text, font, box, format, 0xFF000000);
    }
    return InkBounds(s, 0xFFFFFFFF);
}

} // namespace

TEST(Text, ArialIsPinnedToTheMetricCompatibleFace) {
    PinFonts();
    // Only the end of the path is compared, so the directory in which the fonts are installed does
    // not matter.
    EXPECT_TRUE(ResolveFontFile("Arial").ends_with("LiberationSans-Regular.ttf")) << ResolveFontFile("Arial");
    EXPECT_TRUE(ResolveFontFile("Times New Roman").ends_with("LiberationSerif-Regular.ttf"));
    // A configuration that cannot be read leaves the pinned one in force.
    EXPECT_FALSE(UseFontConfigFile(drawtest::Fixture("no-such-fonts.conf")));
    EXPECT_TRUE(ResolveFontFile("Arial").ends_with("LiberationSans-Regular.ttf"));
}

TEST(Text, MeasurementFollowsTheFontMetricsAndRepeats) {
    PinFonts();
    // Advances of H, e, l, l, o in a 2048-unit em: 1479 + 1139 + 455 + 455 + 1139.
    const double em = 14 * 96 / 72.0;
    // The em is 14 * 96 / 72 = 18.67 pixels. The advances add up to 4667 units, which gives 4667 /
    // 2048 * 18.67 = 42.54 pixels of width. Ascent and descent give 2288 / 2048 * 18.67 = 20.85
    // pixels of height; its wider tolerance also admits a height rounded to 21.
    SizeF hello = MeasureText("Hello", Arial(14));
    EXPECT_NEAR(hello.width, 4667 / 2048.0 * em, 0.05);
    EXPECT_NEAR(hello.height, (1854 + 434) / 2048.0 * em, 0.6);
    // The repeat and the call from a new thread are compared exactly, so neither may differ from
    // the first result even by rounding.
    SizeF again = MeasureText("Hello", Arial(14));
    EXPECT_EQ(hello.width, again.width);
    EXPECT_EQ(hello.height, again.height);
    SizeF fromThread;
    // The join on the temporary thread ends it before fromThread is read, so the capture by
    // reference needs no lock.
    std::thread([&] { fromThread = MeasureText("Hello", Arial(14)); }).join();
    EXPECT_EQ(fromThread.width, hello.width);
    EXPECT_EQ(fromThread.height, hello.height);
}

TEST(Text, PointsPixelsAndScreenResolution) {
    PinFonts();
    // 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels, so this font and Arial(12) have the same
    // size there. A size in pixels does not follow the resolution, which the call with 144 checks.
    Font pixels = Arial(16);
    pixels.unit = FontUnit::Pixel;
    EXPECT_EQ(FontPixelSize(Arial(12), 96), 16.0f);
    EXPECT_EQ(FontPixelSize(pixels, 144), 16.0f);
    EXPECT_FLOAT_EQ(MeasureText("Size", Arial(12)).width, MeasureText("Size", pixels).width);
    // At 144 dpi a point is 1.5 times as many pixels.
    EXPECT_NEAR(MeasureText("Size", Arial(12), 144).width, 1.5 * MeasureText("Size", Arial(12)).width, 0.05);
    Surface s(10, 10);
    Canvas c(s);
    // The canvas measures at its own resolution: 12 points at 120 dpi are 20 pixels, the same as
    // when 120 is passed to MeasureText.
    c.SetDpi(120);
    EXPECT_EQ(c.MeasureString("Size", Arial(12)).width, MeasureText("Size", Arial(12), 120).width);
}

TEST(Text, StylesChangeTheDrawnText) {
    PinFonts();
    EXPECT_GT(MeasureText("Bold text", Arial(12, kFontBold)).width,
              MeasureText("Bold text", Arial(12)).width);
    RectF box{10, 10, 200, 40};
    // Italic leans right: the top of a tall letter sits further right than its foot.
    auto topAndFoot = [&](int style) {
        Surface s(60, 60);
        s.Fill(0xFFFFFFFF);
        {
            Canvas c(s);
            c.DrawString("l", Arial(28, style), RectF{10, 5, 40, 50}, {}, 0xFF000000);
        }
        Rect ink = InkBounds(s, 0xFFFFFFFF);
        // The slant is read from two strips of three rows, one at the top and one at the bottom of
        // the ink. Both strips start at column 0, so their left edges can be subtracted directly.
        Rect top = InkBounds(s.Crop(Rect{0, ink.top, 60, ink.top + 3}), 0xFFFFFFFF);
        Rect foot = InkBounds(s.Crop(Rect{0, ink.bottom - 3, 60, ink.bottom}), 0xFFFFFFFF);
        return top.left - foot.left;
    };
    // An upright l has the same left edge at both ends, hence 0. At 28 points the em is about 37
    // pixels, tall enough for the slant to move the top by 3 columns or more.
    EXPECT_EQ(topAndFoot(kFontRegular), 0);
    EXPECT_GE(topAndFoot(kFontItalic), 3);
    // None of these letters has a descender, so the plain ink ends about at the baseline and
    // anything clearly lower comes from the underline.
    Rect plain = DrawnBounds("ama", Arial(14), box, {});
    Rect underline = DrawnBounds("ama", Arial(14, kFontUnderline), box, {});
    EXPECT_GT(underline.bottom, plain.bottom); // the line sits below the baseline
    // Strikeout crosses the gap between the letters at mid height.
    Font strike = Arial(20, kFontStrikeout);
    // The same text goes on two surfaces, s with the strikeout and t without, so that t can tell
    // where the letters and the gap between them are.
    Surface s(200, 60);
    s.Fill(0xFFFFFFFF);
    Surface t(200, 60);
    t.Fill(0xFFFFFFFF);
    {
        Canvas c(s);
        c.DrawString("i i", strike, RectF{10, 10, 180, 40}, {}, 0xFF000000);
        Canvas d(t);
        d.DrawString("i i", Arial(20), RectF{10, 10, 180, 40}, {}, 0xFF000000);
    }
    // Widths are whole pixels, so being greater than the plain width less one means no narrower
    // than it.
    EXPECT_GT(InkBounds(s, 0xFFFFFFFF).Width(), InkBounds(t, 0xFFFFFFFF).Width() - 1);
    // The text is symmetric, so the middle column of the plain ink falls into the space between
    // the two letters, where only the strikeout line can leave ink.
    int gapColumn = (InkBounds(t, 0xFFFFFFFF).left + InkBounds(t, 0xFFFFFFFF).right) / 2;
    bool crossed = false;
    // One inked pixel in the rows of the box is enough; the exact height of the line is left open.
    for (int y = 10; y < 50; ++y)
        crossed |= s.PixelAt(gapColumn, y) != 0xFFFFFFFFu;
    EXPECT_TRUE(crossed);
}

TEST(Text, HorizontalAndVerticalAlignmentInTheBox) {
    PinFonts();
    // The box spans x from 20 to 220 and y from 10 to 70 inside the default surface of 240 by 80,
    // so the expected middles are 120 across and 40 down.
    const RectF box{20, 10, 200, 60};
    const float boxMid = box.x + box.width / 2;
    Rect nearRect = DrawnBounds("Wide", Arial(14), box, StringFormatFromAlignment(0));
    Rect centre = DrawnBounds("Wide", Arial(14), box, StringFormatFromAlignment(kAlignCenter));
    Rect farRect = DrawnBounds("Wide", Arial(14), box, StringFormatFromAlignment(kAlignRight));
    EXPECT_NEAR(nearRect.left, box.x, 2);
    EXPECT_NEAR((centre.left + centre.right) / 2.0, boxMid, 2);
    EXPECT_NEAR(farRect.right, box.Right(), 2);
    EXPECT_NEAR(nearRect.Width(), farRect.Width(), 1); // glyphs sit on fractional positions
    // The ink may begin anywhere from row 10 to row 16, because the ascent of the line leaves some
    // space above the letters.
    EXPECT_NEAR(nearRect.top, box.y + 3, 3);           // top-aligned by default

    Rect vcentre = DrawnBounds("Wide", Arial(14), box, StringFormatFromAlignment(kAlignVCenter));
    EXPECT_NEAR((vcentre.top + vcentre.bottom) / 2.0, box.y + box.height / 2, 3);
    Rect bottom = DrawnBounds("Wide", Arial(14), box, StringFormatFromAlignment(kAlignBottom));
    // The line, not the ink, touches the bottom of the box. No letter here goes below the
    // baseline, so the ink ends higher by the descent: 434 / 2048 * 18.67 is about 4 pixels, which
    // puts it near row 66.
    EXPECT_NEAR(bottom.bottom, box.Bottom() - 4, 3);
}

TEST(Text, AlignmentCodesOfTheDescription) {
    struct Case {
        int code;
        bool multiLine;
        TextAlign h, v;
        bool ellipsis, noWrap;
    };
    const Case cases[] = {
        {0, false, TextAlign::Near, TextAlign::Near, false, true},
        {1, false, TextAlign::Center, TextAlign::Near, false, true},
        {2, false, TextAlign::Far, TextAlign::Near, false, true},
        {4, false, TextAlign::Near, TextAlign::Center, false, true},
        {5, true, TextAlign::Center, TextAlign::Center, false, false},
        {6 | 0x8000, false, TextAlign::Far, TextAlign::Center, true, true},
        {1 | 0x20 | 0x8000, true, TextAlign::Center, TextAlign::Near, true, true},
    };
    for (const Case& c : cases) {
        StringFormat f = StringFormatFromAlignment(c.code, c.multiLine);
        EXPECT_EQ(f.align, c.h) << c.code;
        EXPECT_EQ(f.lineAlign, c.v) << c.code;
        EXPECT_EQ(f.ellipsis, c.ellipsis) << c.code;
        EXPECT_EQ(f.noWrap, c.noWrap) << c.code;
    }
    EXPECT_EQ(TextQualityFromHint(1), TextQuality::Aliased);
    EXPECT_EQ(TextQualityFromHint(4), TextQuality::AntiAlias);
}

TEST(Text, EllipsisCutsInsideTheBoxAndEndsWithDots) {
    PinFonts();
    const std::string longText = "Equaliser settings of the left front channel";
    const RectF box{10, 10, 120, 30};
    StringFormat cut = StringFormatFromAlignment(kAlignEndEllipsis);
    StringFormat clip = StringFormatFromAlignment(0);

    Rect withDots = DrawnBounds(longText, Arial(12), box, cut);
    Rect clipped = DrawnBounds(longText, Arial(12), box, clip);
    EXPECT_LE(withDots.right, int(box.Right()));
    EXPECT_GE(withDots.left, int(box.x));
    // The box ends at x = 130. The clipped text has to reach that edge exactly, which also proves
    // that the string is too long for the box and that the cut is a real one.
    EXPECT_EQ(clipped.right, int(box.Right())); // plain no-wrap text is cut at the box edge
    // With the format and the limit passed in, the width is that of the shortened line with its
    // dots, not that of the whole string.
    EXPECT_LE(MeasureText(longText, Arial(12), 96, box.width, cut).width, box.width);

    // The last few columns of ink hold only the dots, low on the line.
    Surface s(240, 80);
    s.Fill(0xFFFFFFFF);
    {
        Canvas c(s);
        c.DrawString(longText, Arial(12), box, cut, 0xFF000000);
    }
    Rect tail = BoundsOf(s, [](uint32_t p) { return p != 0xFFFFFFFFu; });
    // The crop keeps all 80 rows from row 0, so the row numbers found in it can be compared with
    // those of tail.
    Surface lastColumns = s.Crop(Rect{tail.right - 4, 0, tail.right, 80});
    Rect dots = InkBounds(lastColumns, 0xFFFFFFFF);
    // Letters reach above the middle of the ink, dots do not. A letter left in the last four
    // columns would raise dots.top and fail here.
    EXPECT_GT(dots.top, (tail.top + tail.bottom) / 2);
    // Short text is not cut.
    EXPECT_EQ(DrawnBounds("Left", Arial(12), box, cut), DrawnBounds("Left", Arial(12), box, clip));
}

TEST(Text, WrappingAndNoWrap) {
    PinFonts();
    const std::string text = "one two three four five six";
    // A default format wraps at the width it is given, while noWrap keeps the text on one line
    // whatever the width.
    StringFormat wrap;
    StringFormat single;
    single.noWrap = true;
    SizeF wrapped = MeasureText(text, Arial(12), 96, 60, wrap);
    SizeF oneLine = MeasureText(text, Arial(12), 96, 60, single);
    EXPECT_LE(wrapped.width, 60);
    // More than two and a half line heights means at least three lines.
    EXPECT_GT(wrapped.height, 2.5f * oneLine.height);
    // Without an ellipsis the limit does not shorten the measure: the full width is reported
    // although 60 was passed.
    EXPECT_GT(oneLine.width, 60);
}

// A layout is shared by calls whose boxes differ only in a limit it does not use (a measure,
// then a draw in the view's box); one that does use the limit is made for each.
TEST(Text, LayoutsAreSharedOnlyAcrossLimitsTheyDoNotUse) {
    PinFonts();
    const std::string text = "one two three four five six";
    StringFormat wrap, single, cut, wrapCut;
    single.noWrap = true;
    cut.noWrap = true;
    cut.ellipsis = true;
    wrapCut.ellipsis = true;
    // Each case makes two requests that differ only in their limits, where 0 stands for no limit.
    // The field shared says whether both must return the very same layout object.
    struct Case {
        const char* what;
        StringFormat format;
        float width1, height1, width2, height2;
        bool shared;
    } cases[] = {
        {"one line, no ellipsis: no width is used", single, 0, 0, 300, 20, true},
        {"one line, no ellipsis, both boxes narrower", single, 60, 10, 40, 30, true},
        {"no limit and another height", wrap, 0, 0, 0, 40, true},
        {"wrapped at two widths", wrap, 60, 0, 120, 0, false},
        {"wrapped: the height is not used without an ellipsis", wrap, 60, 20, 60, 200, true},
        {"cut with an ellipsis at two widths", cut, 60, 0, 120, 0, false},
        {"cut on one line: the height is not used", cut, 60, 20, 60, 200, true},
        {"wrapped and cut at two heights", wrapCut, 60, 20, 60, 200, false},
        {"wrapped and cut, no height against one", wrapCut, 60, 0, 60, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PangoLayout* first =
            detail::SharedLayout(text, Arial(12), 96, c.width1, c.height1, c.format, TextQuality::AntiAlias);
        PangoLayout* second =
            detail::SharedLayout(text, Arial(12), 96, c.width2, c.height2, c.format, TextQuality::AntiAlias);
        // Both references are still held here, so equal pointers mean one object and not a freed
        // address used again.
        EXPECT_EQ(first == second, c.shared);
        // Whatever is shared lays the text out as a layout made for the call itself.
        PangoLayout* own =
            detail::MakeLayout(text, Arial(12), 96, c.width2, c.height2, c.format, TextQuality::AntiAlias);
        const RectF got = detail::LayoutBox(second), want = detail::LayoutBox(own);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(pango_layout_get_line_count(second), pango_layout_get_line_count(own));
        // Each of the three calls hands over a reference of its own. When first and second are the
        // same object it is released twice, once for each call.
        g_object_unref(own);
        g_object_unref(second);
        g_object_unref(first);
    }
    // A measure leaves its layout for the draw of the same text, and gives the size it has.
    const SizeF measured = MeasureText("measured once", Arial(12), 96, 0, single);
    PangoLayout* drawn =
        detail::SharedLayout("measured once", Arial(12), 96, 200, 20, single, TextQuality::AntiAlias);
    const RectF box = detail::LayoutBox(drawn);
    EXPECT_EQ(box.width, measured.width);
    EXPECT_EQ(box.height, measured.height);
    g_object_unref(drawn);
}

TEST(Text, AliasedQualityHasNoPartialPixels) {
    PinFonts();
    // The surface is not filled, so untouched pixels stay 0 and a fully covered one is 0xFF000000.
    // Smoothed edges would show up as values between the two.
    Surface s(120, 40);
    {
        Canvas c(s);
        c.SetTextQuality(TextQuality::Aliased);
        c.DrawString("Quenta 42", Arial(14), RectF{0, 0, 120, 40}, {}, 0xFF000000);
    }
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            uint32_t p = s.PixelAt(x, y);
            // ASSERT stops at the first wrong pixel; a failure that continued could print up to
            // 4800 messages.
            ASSERT_TRUE(p == 0 || p == 0xFF000000u) << x << "," << y;
            ink += p != 0;
        }
    // An empty surface would pass the loop above as well, so some ink is required too.
    EXPECT_GT(ink, 50);
}

TEST(Text, RotatedTextReadsUpward) {
    PinFonts();
    Surface s(60, 120);
    s.Fill(0xFFFFFFFF);
    {
        Canvas c(s);
        // The text starts at the given point near the bottom and runs up from there. Its measured
        // width therefore becomes the height of the ink, which lies above y = 110 and to the right
        // of x = 10.
        c.DrawStringAt("Level dB", Arial(12), PointF{10, 110}, 0xFF000000, 90);
    }
    Rect ink = InkBounds(s, 0xFFFFFFFF);
    EXPECT_GT(ink.Height(), ink.Width() * 2); // tall, not wide
    EXPECT_LE(ink.bottom, 111);
    EXPECT_GE(ink.left, 10);
    EXPECT_NEAR(ink.Height(), MeasureText("Level dB", Arial(12)).width, 3);
}

TEST(Text, InvalidUtf8AndEmptyTextAreHarmless) {
    PinFonts();
    EXPECT_EQ(MeasureText("", Arial(12)).width, 0);
    // The length is given because these bytes are not valid text: FF and FE never occur in UTF-8.
    // A width equal to that of "ab" shows that they add nothing to the line.
    SizeF bad = MeasureText(std::string("ab\xff\xfe", 4), Arial(12));
    EXPECT_FLOAT_EQ(bad.width, MeasureText("ab", Arial(12)).width);
    Surface s(20, 20);
    Canvas c(s);
    c.DrawString("", Arial(12), RectF{0, 0, 20, 20}, {}, 0xFF000000);
    // The surface was never filled, so its background is 0, and an empty rectangle means that
    // nothing was drawn.
    EXPECT_EQ(InkBounds(s, 0), Rect{});
}

TEST(Text, ThreadsDrawTextAtTheSameTime) {
    // Frames with threads of their own paint text while the GUI thread does too.
    PinFonts();
    // Each call makes its own surface and canvas, so the threads below share only the text code
    // itself and the picture they compare with.
    auto paint = [] {
        Surface s(160, 30);
        Canvas c(s);
        c.DrawString("Quenta HD 10 band EQ", Arial(12), RectF{0, 0, 160, 30},
                     StringFormatFromAlignment(kAlignCenter | kAlignVCenter), 0xFF000000);
        return s;
    };
    Surface expected = paint();
    // A plain array gives each thread a separate object to write. The elements of a
    // std::vector<bool> may share a byte, and writing them from several threads would be a data
    // race.
    bool same[4] = {};
    std::vector<std::thread> threads;
    for (bool& ok : same)
        threads.emplace_back([&ok, &paint, &expected] {
            ok = true;
            // Twenty pictures in each of four threads make it likely that their drawing overlaps.
            for (int i = 0; i < 20; ++i) {
                Surface s = paint();
                for (int y = 0; y < s.Height(); ++y)
                    for (int x = 0; x < s.Width(); ++x)
                        ok &= s.PixelAt(x, y) == expected.PixelAt(x, y);
            }
        });
    // The flags are read only after the joins, which make the writes of the threads visible here.
    for (auto& t : threads)
        t.join();
    for (bool ok : same)
        EXPECT_TRUE(ok);
}

// Drawing keeps the layouts of recent texts and measuring their sizes; after the font
// configuration changes, the same text is laid out and measured again in the new fonts, and
// back in the old ones after it changes back.
TEST(Text, DrawnTextFollowsAChangedFontConfiguration) {
    PinFonts();
    const RectF box{0, 0, 240, 80};
    const std::string text = "Hello, wide world";
    // These results in the sans face are taken before any change and are what the end of the test
    // has to return to.
    const float sansWidth = MeasureText(text, Arial(14)).width;
    const Rect sans = DrawnBounds(text, Arial(14), box, {});
    const Rect again = DrawnBounds(text, Arial(14), box, {});
    EXPECT_EQ(again.left, sans.left);
    EXPECT_EQ(again.Width(), sans.Width());

    // "Arial" on the serif face instead.
    const std::filesystem::path conf =
        std::filesystem::temp_directory_path() / ("qhd-serif-fonts-" + std::to_string(getpid()) + ".conf");
    {
        // The stream closes at the end of this block, so the file is complete before it is loaded.
        std::ofstream out(conf);
        out << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/liberation2</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same"><family>Arial</family><prefer><family>Liberation Serif</family></prefer></alias>
</fontconfig>
)";
    }
    // A failed ASSERT returns from the test at once, so the pinned fonts are put back by a
    // destructor. Otherwise the tests that follow would draw "Arial" in the serif face.
    struct Restore {
        std::filesystem::path file;
        ~Restore() {
            UseFontConfigFile(drawtest::Fixture("fonts.conf"));
            // The overload with an error code reports a failure without throwing; an exception
            // leaving a destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } restore{conf};
    ASSERT_TRUE(UseFontConfigFile(conf.string()));
    // Same text, font and box as before the change, so a layout or size kept from the old
    // configuration would show up as an unchanged width.
    const Rect serif = DrawnBounds(text, Arial(14), box, {});
    EXPECT_NE(serif.Width(), sans.Width());
    EXPECT_NE(MeasureText(text, Arial(14)).width, sansWidth);

    ASSERT_TRUE(UseFontConfigFile(drawtest::Fixture("fonts.conf")));
    EXPECT_EQ(DrawnBounds(text, Arial(14), box, {}).Width(), sans.Width());
    EXPECT_EQ(MeasureText(text, Arial(14)).width, sansWidth);
}

// Fonts loaded on one thread for another are taken by that thread when it first lays out
// text, and draw what it would have drawn with fonts of its own.
TEST(Text, FontsPreparedForAThreadAreTakenByItAndDrawTheSame) {
    PinFonts();
    auto paint = [] {
        Surface s(160, 30);
        Canvas c(s);
        c.DrawString("Quenta HD 10 band EQ", Arial(9, kFontBold), RectF{0, 0, 160, 30},
                     StringFormatFromAlignment(kAlignCenter | kAlignVCenter), 0xFF000000);
        return s;
    };
    const Surface expected = paint();
    const SizeF measured = MeasureText("Subwoofer", Arial(7));

    // The gate holds the new thread back before its first text. Its id is needed to prepare fonts
    // for it, so it has to exist first, yet it must not lay anything out until they are ready.
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    // Both waiting flags start at the opposite of what is expected, so a thread that never set
    // them would fail the test.
    bool waitingBefore = false, waitingAfter = true, same = true;
    SizeF fromThread;
    std::thread user([&] {
        started.wait();
        // Asking does not take the fonts; the drawing on the next line does.
        waitingBefore = FontsWaitFor(std::this_thread::get_id());
        const Surface s = paint();
        fromThread = MeasureText("Subwoofer", Arial(7));
        waitingAfter = FontsWaitFor(std::this_thread::get_id());
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x)
                same &= s.PixelAt(x, y) == expected.PixelAt(x, y);
    });
    // Up to the join these checks are EXPECT, not ASSERT: an early return would destroy a thread
    // that is still joinable, which ends the process.
    EXPECT_FALSE(PrepareFontsFor(std::this_thread::get_id(), {Arial(7)})) << "not for the calling thread";
    // The list holds the two fonts the thread uses, bold 9 for the picture and regular 7 for the
    // measure.
    EXPECT_TRUE(PrepareFontsFor(user.get_id(), {Arial(9, kFontBold), Arial(7)}));
    EXPECT_TRUE(FontsWaitFor(user.get_id()));
    EXPECT_FALSE(FontsWaitFor(std::this_thread::get_id()));
    go.set_value();
    user.join();
    EXPECT_TRUE(waitingBefore);
    EXPECT_FALSE(waitingAfter) << "taken at the first text";
    EXPECT_TRUE(same);
    EXPECT_EQ(fromThread.width, measured.width);
    EXPECT_EQ(fromThread.height, measured.height);
}
