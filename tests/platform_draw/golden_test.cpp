/*
 * Draws one fixed scene and compares it pixel by pixel with a stored PNG, allowing a small share
 * of differing pixels. A second test erases the title from a copy and expects the same limit to be
 * exceeded, which shows that the tolerance still catches a lost element. Both pin the fonts before
 * drawing, since the text's pixels depend on them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/draw/canvas.h"
#include "platform/draw/image.h"
#include "platform/draw/region.h"
#include "tests/platform_draw/draw_test_util.h"

using namespace plat;
using drawtest::ColourDistance;
using drawtest::Fixture;

namespace {

// A panel-like scene using every kind of drawing: images, text, curves, pens, clipping.
Surface DrawScene() {
    Surface s(320, 200);
    s.Fill(0xFF1D1D1D);
    Canvas c(s);

    Surface photo = LoadImageFile(Fixture("blocks.jpg"));
    Surface alpha = LoadImageFile(Fixture("rgba.png"));
    c.SetInterpolation(Interpolation::Bicubic);
    // The photo is enlarged four times; mirrored edges keep its border pixels solid instead of
    // fading into the background.
    ImageAttributes mirror;
    mirror.mirrorEdges = true;
    c.DrawImage(photo, RectF{8, 8, 64, 32}, RectF{0, 0, 16, 8}, mirror);
    c.DrawImage(alpha, RectF{8, 48, 64, 32}, RectF{0, 0, 4, 2});
    ImageAttributes faded;
    faded.alpha = 0.4f;
    c.DrawImage(photo, RectF{80, 8, 32, 16}, RectF{0, 0, 16, 8}, faded);

    Font title;
    title.size = 14;
    title.style = kFontBold;
    c.DrawString("Quenta HD", title, RectF{120, 6, 192, 24},
                 StringFormatFromAlignment(kAlignCenter | kAlignVCenter), 0xFFFFFFFF);
    Font small;
    small.size = 9;
    c.DrawString("Crossover of the front left channel at 2.5 kHz", small, RectF{120, 34, 150, 16},
                 StringFormatFromAlignment(kAlignEndEllipsis), 0xFFB0D0FF);
    small.style = kFontUnderline;
    c.DrawString("-12.0 dB", small, RectF{120, 52, 150, 16}, StringFormatFromAlignment(kAlignRight),
                 0xFFFFC040);

    c.FillClosedCurve(0xA000C060, {{30, 110}, {70, 95}, {100, 130}, {60, 160}, {20, 150}});
    // The star's outline crosses itself, so its middle is filled only under the winding rule;
    // alternate fill would leave a hole.
    c.FillPolygon(0xFFE04040, {{160, 90}, {180, 150}, {130, 112}, {190, 112}, {140, 150}}, FillMode::Winding);
    Pen dashed(0xFFFFFFFF, 2, DashStyle::DashDot);
    c.DrawEllipse(dashed, RectF{200, 80, 100, 60});
    Pen arc(0xFF40C0FF, 4);
    // Runs clockwise from 200 to 340 degrees, passing 270, which is the top of the ellipse on
    // screen.
    c.DrawArc(arc, RectF{210, 90, 80, 40}, 200, 140);
    Pen custom(0xFFFFFF00, 1, DashStyle::Custom);
    custom.customDashes = {6, 6};
    c.DrawLines(custom, {{10, 185}, {100, 170}, {200, 190}, {310, 172}});

    // The ellipse reaches past this clip on every side, so only the part within x 230..290 and y
    // 150..190 shows. Without the reset afterwards, the region and the frame would be cut off too.
    c.SetClip(RectF{230, 150, 60, 40});
    c.FillEllipse(0xFF8080FF, RectF{220, 140, 90, 90});
    c.ResetClip();

    c.SetAntiAlias(false);
    Region r = Region::FromEllipse(110, 160, 130, 180);
    r.Union(Region::FromRect(125, 175, 145, 185));
    c.FillRegion(0xFF00FF80, r);
    // An outline's far sides fall at x + width and y + height, so 319 and 199 put them on the last
    // column and row.
    c.DrawRectangle(Pen(0xFF808080), RectF{0, 0, 319, 199});
    return s;
}

} // namespace

TEST(GoldenPicture, SceneMatchesTheStoredPicture) {
    drawtest::PinFonts();
    Surface scene = DrawScene();
    const std::string golden = Fixture("golden_scene.png");
    // Being set is enough, whatever the value. The skip keeps a rewriting run from counting as a
    // passed comparison.
    if (std::getenv("QHD_UPDATE_GOLDEN")) {
        ASSERT_TRUE(scene.WritePng(golden));
        GTEST_SKIP() << "golden picture rewritten";
    }
    Surface expected = LoadImageFile(golden);
    ASSERT_TRUE(expected.Valid());
    // Equal sizes must hold before the loop, which reads both pictures at the scene's coordinates.
    ASSERT_EQ(expected.Width(), scene.Width());
    ASSERT_EQ(expected.Height(), scene.Height());
    // Small rendering differences (library versions, rounding) are tolerated; a missing or
    // moved element changes far more pixels than this.
    int off = 0, worst = 0;
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x) {
            int d = ColourDistance(scene.PixelAt(x, y), expected.PixelAt(x, y));
            worst = std::max(worst, d);
            // Adds one for each pixel with a channel more than 24 off; exactly 24 still passes.
            off += d > 24;
        }
    // The limit is 320 * 200 / 400 = 160 pixels. Only beyond it is the drawn scene saved, in the
    // working directory, to be compared by eye.
    if (off > scene.Width() * scene.Height() / 400)
        scene.WritePng("golden_scene_actual.png");
    EXPECT_LE(off, scene.Width() * scene.Height() / 400) << "worst channel difference " << worst;
}

TEST(GoldenPicture, ComparisonNoticesAMissingElement) {
    drawtest::PinFonts();
    Surface scene = DrawScene();
    Surface changed = scene.Clone();
    {
        Canvas c(changed);
        // Painting the title's box in the scene's background colour leaves the title's pixels as
        // the only differences.
        c.FillRectangle(0xFF1D1D1D, RectF{120, 6, 192, 24}); // the title gone
    }
    int off = 0;
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x)
            off += ColourDistance(scene.PixelAt(x, y), changed.PixelAt(x, y)) > 24;
    EXPECT_GT(off, scene.Width() * scene.Height() / 400);
}
