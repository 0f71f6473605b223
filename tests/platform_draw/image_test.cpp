/*
 * Checks the image decoder against fixture pictures with known pixels, then against damaged,
 * oversized and non-image input. The decoder is reached by two routes, from bytes in memory and
 * from a path, and the first test holds both to the same result. Refusal shows as an invalid
 * Surface, so the later tests look at Valid() instead of expecting an error. Each test reads or
 * builds its own bytes, so edits made in one can't reach another.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/draw/image.h"
#include "tests/platform_draw/draw_test_util.h"

using namespace plat;
using drawtest::ColourDistance;
using drawtest::Fixture;

namespace {

// A path that can't be opened gives an empty vector and no error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Probe {
    int x, y;
    Argb colour; // straight alpha
};

// The tolerance is the largest ColourDistance a probe may show. Opaque lossless pictures demand 0;
// those with alpha get 2, as their colours pass through premultiplied storage and back, and the
// lossy JPEG gets 3.
struct FixtureCase {
    const char* file;
    ImageFormat format;
    int width, height;
    std::vector<Probe> probes;
    int tolerance;
};

} // namespace

TEST(ImageDecode, FixturesOfEveryFormat) {
    const FixtureCase cases[] = {
        {"rgba.png",
         ImageFormat::Png,
         4,
         2,
         {{0, 0, 0xFFFF0000},
          {1, 0, 0x8000FF00},
          {2, 0, 0x00000000},
          {3, 0, 0x40FFFFFF},
          {1, 1, 0xFF555555},
          {3, 1, 0xFFFFFFFF}},
         2},
        {"grey.png", ImageFormat::Png, 3, 2, {{0, 0, 0xFF000000}, {1, 0, 0xFF808080}, {2, 1, 0xFF202020}}, 0},
        {"rgb24.bmp",
         ImageFormat::Bmp,
         3,
         2,
         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF}, {0, 1, 0xFFFFFFFF}, {2, 1, 0xFF808080}},
         0},
        {"argb32.bmp",
         ImageFormat::Bmp,
         2,
         2,
         {{0, 0, 0xFFFF0000}, {1, 0, 0x8000FF00}, {0, 1, 0x00000000}, {1, 1, 0xFFFFFFFF}},
         2},
        {"pal8.bmp",
         ImageFormat::Bmp,
         5,
         1,
         {{0, 0, 0xFF000000}, {1, 0, 0xFFFF0000}, {3, 0, 0xFF0000FF}, {4, 0, 0xFFFF0000}},
         0},
        {"blocks.jpg", ImageFormat::Jpeg, 16, 8, {{2, 3, 0xFFC81E1E}, {13, 5, 0xFF1E1EC8}}, 3},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = ReadBytes(Fixture(c.file));
        ASSERT_FALSE(bytes.empty());
        ImageFormat fromMemory, fromFile;
        Surface m = DecodeImage(bytes.data(), bytes.size(), &fromMemory);
        Surface f = LoadImageFile(Fixture(c.file), &fromFile);
        EXPECT_EQ(fromMemory, c.format);
        EXPECT_EQ(fromFile, c.format);
        // A fatal assertion ends the whole test, so the fixtures after a failing one go unchecked.
        ASSERT_TRUE(m.Valid());
        ASSERT_TRUE(f.Valid());
        EXPECT_EQ(m.Width(), c.width);
        EXPECT_EQ(m.Height(), c.height);
        for (const Probe& p : c.probes) {
            EXPECT_LE(ColourDistance(m.ColorAt(p.x, p.y), p.colour), c.tolerance)
                << "at " << p.x << "," << p.y << " got " << std::hex << m.ColorAt(p.x, p.y);
            // Stored pixels are compared with no tolerance: whatever rounding a format brings,
            // both routes must round alike.
            EXPECT_EQ(m.PixelAt(p.x, p.y), f.PixelAt(p.x, p.y));
        }
    }
}

// When the only pixel has alpha 0 its colour must survive as opaque. The argb32.bmp fixture holds
// the opposite case, a zero-alpha pixel that must stay transparent.
TEST(ImageDecode, Plain32BitBmpWithZeroAlphaIsOpaque) {
    Surface s(1, 1);
    s.Fill(0xFF204060);
    std::vector<uint8_t> bytes = s.EncodeBmp();
    // The headers take 14 + 40 bytes and a pixel lies in B, G, R, A order, so offset 3 is its
    // alpha.
    bytes[54 + 3] = 0; // as screen grabs leave the fourth byte
    Surface back = DecodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(back.Valid());
    EXPECT_EQ(back.PixelAt(0, 0), 0xFF204060u);
}

TEST(ImageDecode, DamagedPicturesAreRefused) {
    for (const char* file : {"rgba.png", "grey.png", "rgb24.bmp", "argb32.bmp", "pal8.bmp", "blocks.jpg"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = ReadBytes(Fixture(file));
        ASSERT_GT(bytes.size(), 20u);
        // Cut anywhere before the last few bytes (an end marker a reader may never ask for).
        for (size_t len = 0; len + 12 < bytes.size(); ++len) {
            // The copy has exactly the cut length, so a memory checker can notice a read past the
            // cut, which the full buffer would hide. A 100-byte file is tried at lengths 0 to 87.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(len));
            EXPECT_FALSE(DecodeImage(cut.data(), cut.size()).Valid()) << "length " << len;
        }
        // Every single byte flipped: may decode to something, must not crash.
        for (size_t i = 0; i < bytes.size(); ++i) {
            std::vector<uint8_t> bad = bytes;
            // XOR with a nonzero value changes every byte: 0x00 becomes 0xA5 and 0xFF becomes
            // 0x5A.
            bad[i] ^= 0xA5;
            Surface s = DecodeImage(bad.data(), bad.size());
            if (s.Valid()) {
                EXPECT_GT(s.Width() * s.Height(), 0);
            }
        }
    }
}

TEST(ImageDecode, HugeDeclaredSizesAreRefusedBeforeAllocating) {
    std::vector<uint8_t> png = ReadBytes(Fixture("rgba.png"));
    // IHDR width at bytes 16..19: claim 100000 pixels (the checksum no longer matters).
    png[16] = 0x00, png[17] = 0x01, png[18] = 0x86, png[19] = 0xA0;
    EXPECT_FALSE(DecodeImage(png.data(), png.size()).Valid());

    std::vector<uint8_t> bmp = ReadBytes(Fixture("rgb24.bmp"));
    // The field is little-endian. At three bytes a pixel, one such row needs about 6.4 billion
    // bytes, more than 32-bit arithmetic can hold.
    bmp[18] = 0xFF, bmp[19] = 0xFF, bmp[20] = 0xFF, bmp[21] = 0x7F; // width 2^31-1
    EXPECT_FALSE(DecodeImage(bmp.data(), bmp.size()).Valid());
    // Read again so that the width is sound and only the offset is wrong.
    bmp = ReadBytes(Fixture("rgb24.bmp"));
    bmp[10] = 0xF0, bmp[11] = 0xFF; // pixel data said to start past the end
    EXPECT_FALSE(DecodeImage(bmp.data(), bmp.size()).Valid());
}

TEST(ImageDecode, NonImagesAndMissingFilesGiveNothing) {
    const std::string xml = "<?xml version=\"1.0\"?><quentaHD/>";
    // Starts as a real format, so the check below proves that a refusal writes Unknown and doesn't
    // leave the variable alone.
    ImageFormat f = ImageFormat::Png;
    EXPECT_FALSE(DecodeImage(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), &f).Valid());
    EXPECT_EQ(f, ImageFormat::Unknown);
    EXPECT_FALSE(DecodeImage(nullptr, 0).Valid());
    EXPECT_FALSE(LoadImageFile(Fixture("no-such-file.png")).Valid());
    // On Linux a folder can be opened for reading and fails only when read, so a successful open
    // proves nothing.
    EXPECT_FALSE(LoadImageFile(Fixture("")).Valid()); // a folder
}
