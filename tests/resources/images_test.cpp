// The generated images: their sizes and states, deterministic encoding, the image pack of
// the program folder, and the contact sheet against its golden picture.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "base/pack.h"
#include "base/utf16.h"
#include "platform/draw/image.h"
#include "platform/draw/text.h"
#include "tests/support/temp_folder.h"
#include "tools/qhd-art/art.h"

namespace {

const std::string kArt = std::string(QHD_SOURCE_DIR) + "/resources/art";

const std::vector<art::ArtImage>& Images() {
    static std::vector<art::ArtImage> images;
    static bool drawn = [] {
        std::string error;
        bool ok = art::DrawAll(kArt, &images, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    EXPECT_TRUE(drawn);
    return images;
}

const art::ArtImage* Find(const std::string& name) {
    for (const art::ArtImage& i : Images())
        if (i.name == name)
            return &i;
    return nullptr;
}

TEST(Images, EveryStripSplitsIntoItsStatesAndEncodesAsRgbaPng) {
    ASSERT_FALSE(Images().empty());
    for (const art::ArtImage& i : Images()) {
        SCOPED_TRACE(i.name);
        ASSERT_GE(i.states, 1);
        EXPECT_EQ(i.image.Width() % i.states, 0);
        std::vector<uint8_t> png = art::EncodePng(i.image);
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png[24], 8);   // bit depth
        EXPECT_EQ(png[25], 6);   // colour type: RGB with alpha
        EXPECT_EQ(png[37], 'I'); // IHDR is followed directly by the image data: no time stamp
        EXPECT_EQ(art::EncodePng(i.image), png);
        // Decoding gives the same pixels back.
        plat::Image back = plat::DecodeImage(png.data(), png.size());
        ASSERT_TRUE(back.Valid());
        EXPECT_EQ(back.PixelAt(back.Width() / 2, back.Height() / 2),
                  i.image.PixelAt(back.Width() / 2, back.Height() / 2));
    }
}

TEST(Images, SizesAndStatesThatTheViewsAndTheSplashExpect) {
    struct Expect {
        const char* name;
        int cellWidth, height, states;
    } table[] = {
        {"splash.png", 901, 524, 1},       {"splash_eq.png", 901, 524, 1},   {"splash_usb.png", 109, 67, 3},
        {"splash_wifi.png", 109, 67, 3},   {"splash_iir.png", 109, 67, 3},   {"splash_fir.png", 109, 67, 3},
        {"splash_rescue.png", 109, 67, 3}, {"splash_peq.png", 109, 67, 3},   {"splash_geq.png", 109, 67, 3},
        {"progress_240.png", 240, 8, 2},   {"meter_v_128.png", 8, 128, 2},   {"marker_10.png", 10, 10, 2},
        {"knob_40.png", 40, 40, 3},        {"knob_56.png", 56, 56, 3},       {"knob_cursor_6.png", 6, 6, 3},
        {"button_24.png", 96, 24, 4},      {"title_close.png", 20, 20, 4},   {"bg_main.png", 1020, 600, 1},
        {"thumb_v.png", 20, 12, 4},        {"tree_state_16.png", 16, 16, 5}, {"tree_state_20.png", 20, 20, 5},
        {"check_16.png", 16, 16, 4},
    };
    for (const Expect& e : table) {
        const art::ArtImage* i = Find(e.name);
        ASSERT_NE(i, nullptr) << e.name;
        EXPECT_EQ(i->states, e.states) << e.name;
        EXPECT_EQ(i->image.Width(), e.cellWidth * e.states) << e.name;
        EXPECT_EQ(i->image.Height(), e.height) << e.name;
    }
    // Pictures shown without alpha are opaque: the splash and its buttons are plain
    // bitmaps, tree state images go into a 24-bit image list.
    for (const char* name :
         {"splash.png", "splash_usb.png", "splash_peq.png", "tree_state_16.png", "bg_main.png"}) {
        const plat::Surface& s = Find(name)->image;
        for (int y = 0; y < s.Height(); y += 3)
            for (int x = 0; x < s.Width(); x += 3)
                ASSERT_EQ(s.PixelAt(x, y) >> 24, 255u) << name << " at " << x << "," << y;
    }
    // Controls have transparent corners so they sit on any surface.
    EXPECT_EQ(Find("knob_40.png")->image.PixelAt(0, 0) >> 24, 0u);
    EXPECT_EQ(Find("marker_10.png")->image.PixelAt(0, 0) >> 24, 0u);
}

// The image pack of the program folder holds exactly what the generator draws now, in
// art order: a second build writes the same bytes.
TEST(Images, ImagePackOfTheProgramFolderMatchesAFreshDrawing) {
    std::vector<PackFile> files;
    for (const art::ArtImage& i : Images())
        files.push_back({u"\\Image\\" + Utf8ToUtf16(i.name), art::EncodePng(i.image)});
    std::vector<uint8_t> expected;
    std::string error;
    ASSERT_TRUE(BuildPack(files, &expected, &error)) << error;
    std::ifstream in(std::string(QHD_BIN_DIR) + "/quentaHD.dat", std::ios::binary);
    std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(built == expected) << "quentaHD.dat differs from a fresh drawing (" << built.size() << " and "
                                   << expected.size() << " bytes)";
}

int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 255);
}

// The contact sheet matches the golden picture within a small tolerance (font rendering
// may differ slightly between library versions). On a mismatch the sheet and a map of
// the differing pixels are written to the build tree.
TEST(Images, ContactSheetMatchesTheGoldenPicture) {
    art::Palette palette;
    std::string error;
    ASSERT_TRUE(art::LoadPalette(kArt, &palette, &error)) << error;
    plat::Surface sheet = art::DrawContactSheet(Images(), palette);
    plat::Image golden =
        plat::LoadImageFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/resources/contact_sheet.png");
    ASSERT_TRUE(golden.Valid());
    std::string actualPath = std::string(QHD_BIN_DIR) + "/../tests/contact_sheet_actual.png";
    if (sheet.Width() != golden.Width() || sheet.Height() != golden.Height()) {
        sheet.WritePng(actualPath);
        FAIL() << "sheet is " << sheet.Width() << "x" << sheet.Height() << ", golden " << golden.Width()
               << "x" << golden.Height() << "; written to " << actualPath;
    }
    plat::Surface diff(sheet.Width(), sheet.Height());
    long differing = 0;
    for (int y = 0; y < sheet.Height(); ++y)
        for (int x = 0; x < sheet.Width(); ++x) {
            uint32_t a = sheet.PixelAt(x, y), b = golden.PixelAt(x, y);
            int d = 0;
            for (int s = 0; s < 32; s += 8)
                d = std::max(d, std::abs(Channel(a, s) - Channel(b, s)));
            if (d > 24) {
                ++differing;
                diff.MutableRow(y)[x] = 0xFFFF0000;
            }
        }
    long allowed = long(sheet.Width()) * sheet.Height() / 500; // 0.2 %
    if (differing > allowed) {
        sheet.WritePng(actualPath);
        diff.WritePng(std::string(QHD_BIN_DIR) + "/../tests/contact_sheet_diff.png");
    }
    EXPECT_LE(differing, allowed) << "see " << actualPath << " and contact_sheet_diff.png beside it";
}

} // namespace

namespace {

// Art data with a mistake is refused with the file, the line and what is wrong.
TEST(Images, ArtMistakesAreReportedWithTheirPlace) {
    struct Case {
        const char* element;
        const char* message; // what follows "10-test.xml:3: "
    } cases[] = {
        {"<gadget name=\"g.png\" w=\"8\" h=\"8\"/>", "unknown image kind <gadget>"},
        {"<button name=\"b\" w=\"8\" h=\"8\"/>", "name must be a file name ending in .png"},
        {"<button name=\"b.png\" w=\"2\" h=\"8\"/>", "b.png: size must be 4 to 4096 pixels each way"},
        {"<button name=\"b.png\" w=\"8\" h=\"8\" states=\"0\"/>", "b.png: states must be 1 to 16"},
        {"<button name=\"b.png\" w=\"24\" h=\"24\" glyph=\"smiley\"/>", "b.png: unknown glyph \"smiley\""},
        {"<led name=\"l.png\" size=\"10\" on=\"mauve\"/>", "l.png: attribute on: unknown colour \"mauve\""},
        {"<knob name=\"k.png\" w=\"40\" h=\"30\"/>", "k.png: a knob is square and at least 24 pixels"},
        {"<fill name=\"f.png\" w=\"8\" h=\"8\"/><fill name=\"F.png\" w=\"8\" h=\"8\"/>",
         "F.png is drawn twice (names are compared without case)"},
    };
    const TempFolder scratch("qhd-art-test-");
    const std::string& folder = scratch.path();
    std::filesystem::copy_file(kArt + "/palette.xml", folder + "/palette.xml");
    std::filesystem::copy_file(kArt + "/fonts.conf", folder + "/fonts.conf");
    for (const Case& c : cases) {
        std::ofstream(folder + "/10-test.xml") << "<?xml version=\"1.0\"?>\n<art family=\"t\">\n"
                                               << c.element << "\n</art>\n";
        std::vector<art::ArtImage> images;
        std::string error;
        EXPECT_FALSE(art::DrawAll(folder, &images, &error)) << c.element;
        EXPECT_EQ(error, folder + "/10-test.xml:3: " + c.message);
    }
}

} // namespace

namespace {

// Text drawn into pictures fits its place at the pinned font: captions inside their
// button with a margin, the splash's texts left of its right edge.
TEST(Images, TextInThePicturesIsNotClipped) {
    ASSERT_FALSE(Images().empty()); // pins the fonts
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kArt + "/90-splash.xml").c_str()));
    plat::Font caption{"Arial", 9, plat::FontUnit::Point, plat::kFontBold};
    int buttons = 0;
    for (pugi::xml_node b : doc.child("art").children("splash-button")) {
        ++buttons;
        plat::SizeF size = plat::MeasureText(b.attribute("caption").value(), caption);
        EXPECT_LE(size.width, b.attribute("w").as_float() - 12) << b.attribute("caption").value();
    }
    EXPECT_EQ(buttons, 7);
    pugi::xml_node splash = doc.child("art").child("splash");
    struct Line {
        const char* attribute;
        plat::Font font;
        float x;
    } lines[] = {
        {"title", {"Arial", 34, plat::FontUnit::Point, plat::kFontBold}, 46},
        {"subtitle", {"Arial", 12, plat::FontUnit::Point, plat::kFontRegular}, 48},
        {"prompt", {"Arial", 14, plat::FontUnit::Point, plat::kFontBold}, 499},
        {"prompt-detail", {"Arial", 9, plat::FontUnit::Point, plat::kFontRegular}, 499},
    };
    float divider = splash.attribute("divider-x").as_float();
    for (const Line& l : lines) {
        std::string text =
            splash.attribute(l.attribute).as_string(l.attribute == std::string("title") ? "Quenta HD" : "");
        float right = l.x + plat::MeasureText(text, l.font).width;
        EXPECT_LE(right, l.x < divider ? divider - 8 : splash.attribute("w").as_float() - 16) << l.attribute;
    }
}

} // namespace
