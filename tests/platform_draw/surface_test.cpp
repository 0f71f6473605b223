#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/draw/image.h"
#include "platform/draw/surface.h"
#include "tests/platform_draw/draw_test_util.h"

using namespace plat;
using drawtest::ColourDistance;

namespace {

std::string TempDir() {
    std::string dir = std::filesystem::temp_directory_path() / "qhd_draw_XXXXXX";
    return mkdtemp(dir.data()) ? dir : std::string();
}

// Red left half, blue right half.
Surface TwoHalves(int w, int h) {
    Surface s(w, h);
    Rect left{0, 0, w / 2, h}, right{w / 2, 0, w, h};
    s.Fill(0xFFFF0000, &left);
    s.Fill(0xFF0000FF, &right);
    return s;
}

} // namespace

TEST(Surface, NewSurfaceIsTransparentAndSizesAreChecked) {
    Surface s(7, 3);
    ASSERT_TRUE(s.Valid());
    EXPECT_EQ(s.Width(), 7);
    EXPECT_EQ(s.Height(), 3);
    EXPECT_EQ(s.PixelAt(6, 2), 0u);
    EXPECT_EQ(s.PixelAt(7, 0), 0u); // outside reads as nothing
    EXPECT_FALSE(Surface(0, 5).Valid());
    EXPECT_FALSE(Surface(5, -1).Valid());
}

// A back buffer faulted in ahead is a surface like any other: transparent at first, painted
// at once while its pages are still being mapped, moved and freed (small ones take the plain
// path, the large ones memory of their own).
TEST(Surface, BuffersFaultedAheadBehaveAsPlainOnes) {
    EXPECT_FALSE(Surface::FaultedAhead(0, 5).Valid());
    EXPECT_FALSE(Surface::FaultedAhead(5, -1).Valid());
    for (const auto& [w, h] : {std::pair{7, 3}, {1600, 1000}, {333, 777}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Surface s = Surface::FaultedAhead(w, h);
        ASSERT_TRUE(s.Valid());
        EXPECT_EQ(s.Width(), w);
        EXPECT_EQ(s.Height(), h);
        EXPECT_EQ(s.PixelAt(w - 1, h - 1), 0u);
        EXPECT_EQ(s.PixelAt(w / 2, h / 3), 0u);
        Surface picture = TwoHalves(w, h);
        s.CopyFrom(picture, 0, 0, w, h, 0, 0);
        EXPECT_EQ(s.PixelAt(0, h - 1), 0xFFFF0000u);
        EXPECT_EQ(s.PixelAt(w - 1, 0), 0xFF0000FFu);
        Surface moved = std::move(s);
        EXPECT_EQ(moved.Crop(Rect{w - 2, h - 2, w, h}).PixelAt(1, 1), 0xFF0000FFu);
    }
    // Freed while its pages may still be mapped in.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(Surface::FaultedAhead(2000, 1500).Valid());
}

TEST(Surface, PixelsArePremultipliedAndColoursStraight) {
    Surface s(1, 1);
    s.Fill(0x80FF0000);
    EXPECT_EQ(s.PixelAt(0, 0), 0x80800000u);
    EXPECT_EQ(ColourDistance(s.ColorAt(0, 0), 0x80FF0000), 0);
}

TEST(Surface, CopyReplacesPixelsIncludingAlpha) {
    Surface src(4, 4);
    src.Fill(0x40102030);
    Surface dst(6, 6);
    dst.Fill(0xFFFFFFFF);
    dst.CopyFrom(src, 1, 1, 2, 3, 3, 2);
    EXPECT_EQ(dst.PixelAt(3, 2), src.PixelAt(1, 1));
    EXPECT_EQ(dst.PixelAt(4, 4), src.PixelAt(1, 1));
    EXPECT_EQ(dst.PixelAt(2, 2), 0xFFFFFFFFu); // left of the copy
    EXPECT_EQ(dst.PixelAt(5, 2), 0xFFFFFFFFu); // right of the copy
    EXPECT_EQ(dst.PixelAt(3, 5), 0xFFFFFFFFu); // below the copy
    Surface clone = dst.Clone();
    dst.Fill(0);
    EXPECT_EQ(clone.PixelAt(3, 2), src.PixelAt(1, 1));
}

TEST(Surface, CopyWithinOneSurfaceHandlesOverlap) {
    // A ramp 0..9 shifted right by two, and left by two, inside the same surface.
    auto ramp = [] {
        Surface s(10, 2);
        for (int x = 0; x < 10; ++x) {
            Rect px{x, 0, x + 1, 2};
            s.Fill(0xFF000000u | uint32_t(x), &px);
        }
        return s;
    };
    Surface right = ramp();
    right.CopyFrom(right, 0, 0, 8, 2, 2, 0);
    Surface left = ramp();
    left.CopyFrom(left, 2, 0, 8, 2, 0, 0);
    for (int x = 2; x < 10; ++x)
        EXPECT_EQ(right.PixelAt(x, 1) & 255, uint32_t(x - 2)) << x;
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(left.PixelAt(x, 1) & 255, uint32_t(x + 2)) << x;
    Surface stretched = ramp();
    stretched.StretchFrom(stretched, RectF{0, 0, 5, 2}, RectF{0, 0, 10, 2}, Interpolation::Nearest);
    EXPECT_EQ(stretched.PixelAt(9, 0) & 255, 4u);
}

TEST(Surface, StretchDoublesWithoutBleedingAcrossTheSourceEdge) {
    Surface src = TwoHalves(4, 2);
    for (Interpolation mode : {Interpolation::Nearest, Interpolation::Bilinear, Interpolation::Bicubic}) {
        Surface dst(16, 8);
        // Only the left (red) half, so the blue beside it must not leak in at the edge.
        dst.StretchFrom(src, RectF{0, 0, 2, 2}, RectF{0, 0, 16, 8}, mode);
        for (int x : {0, 7, 15})
            EXPECT_LE(ColourDistance(dst.PixelAt(x, 4), 0xFFFF0000), 2) << int(mode) << " x " << x;
    }
}

TEST(Surface, BicubicReductionAveragesAndKeepsFlatAreasExact) {
    Surface src(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Rect px{x, y, x + 1, y + 1};
            src.Fill(((x + y) & 1) ? 0xFFFFFFFF : 0xFF000000, &px);
        }
    Surface dst(2, 2);
    dst.StretchFrom(src, RectF{0, 0, 8, 8}, RectF{0, 0, 2, 2}, Interpolation::Bicubic);
    // A checkerboard reduced four times is an even grey, not one of the two colours.
    EXPECT_LE(ColourDistance(dst.PixelAt(1, 1), 0xFF808080), 12);

    Surface flat(5, 5);
    flat.Fill(0xFF336699);
    Surface big(13, 9);
    big.StretchFrom(flat, RectF{0, 0, 5, 5}, RectF{0, 0, 13, 9}, Interpolation::Bicubic);
    EXPECT_EQ(big.PixelAt(0, 0), 0xFF336699u);
    EXPECT_EQ(big.PixelAt(12, 8), 0xFF336699u);
}

TEST(Surface, CropClipsToTheSurface) {
    Surface s = TwoHalves(4, 2);
    Surface c = s.Crop(Rect{1, -5, 10, 1});
    ASSERT_TRUE(c.Valid());
    EXPECT_EQ(c.Width(), 3);
    EXPECT_EQ(c.Height(), 1);
    EXPECT_EQ(c.PixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(c.PixelAt(1, 0), 0xFF0000FFu);
    EXPECT_FALSE(s.Crop(Rect{5, 0, 9, 2}).Valid());
}

TEST(Surface, PngAndBmpFilesRoundTrip) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    Surface s(3, 2);
    Rect a{0, 0, 1, 2}, b{1, 0, 2, 2}, c{2, 0, 3, 1};
    s.Fill(0xFF112233, &a);
    s.Fill(0x80FF8000, &b);
    s.Fill(0xFFFFFFFF, &c); // (2, 1) stays transparent

    for (const char* name : {"/out.png", "/out.bmp"}) {
        std::string path = dir + name;
        bool bmp = std::string(name).ends_with(".bmp");
        ASSERT_TRUE(bmp ? s.WriteBmp(path) : s.WritePng(path));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        Surface back = LoadImageFile(path);
        ASSERT_TRUE(back.Valid()) << name;
        ASSERT_EQ(back.Width(), 3);
        ASSERT_EQ(back.Height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_LE(ColourDistance(back.ColorAt(x, y), s.ColorAt(x, y)), 1)
                    << name << " at " << x << "," << y;
    }
    // Nothing but the two files: the temporary names were renamed away.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              2);
    std::filesystem::remove_all(dir);
}

TEST(Surface, BmpLayoutIsBottomUp32Bit) {
    Surface s(2, 2);
    Rect top{0, 0, 2, 1};
    s.Fill(0xFF0000FF, &top); // blue top row
    Rect bottom{0, 1, 2, 2};
    s.Fill(0xFFFF0000, &bottom); // red bottom row
    std::vector<uint8_t> b = s.EncodeBmp();
    ASSERT_EQ(b.size(), 54u + 16u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[28], 32);          // bits per pixel
    EXPECT_EQ(b[22], 2);           // positive height: bottom row first
    EXPECT_EQ(b[54 + 2], 255);     // first stored pixel: red (B, G, R, A order)
    EXPECT_EQ(b[54 + 8 + 0], 255); // third stored pixel: blue
}

TEST(Surface, FailedWriteLeavesTheOldFileAlone) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/keep.png";
    { std::ofstream(path) << "old"; }
    Surface invalid;
    EXPECT_FALSE(invalid.WritePng(path));
    EXPECT_FALSE(Surface(2, 2).WritePng(dir + "/missing/x.png"));
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
    std::filesystem::remove_all(dir);
}
