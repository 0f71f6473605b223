// The window snapshot: the bytes of the bitmap file, and its failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "analyzer/chart/window_snapshot.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"
#include "platform/draw/image.h"
#include "tests/analyzer_chart/chart_fixture.h"
#include "tests/support/temp_folder.h"

using namespace analyzer;
using charttest::ChartTest;

namespace {

// Puts four bytes together with the lowest first, the order of the file's header fields. It reads
// up to at + 3 without a check, so the caller makes sure of the size first.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A file that cannot be opened gives an empty vector, which the size or content check of the
// caller then catches.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(ChartTest, TheSnapshotIsA32BitBitmapOfTheWindowsPixels) {
    ChartWindow& c = Make(320, 200);
    charttest::BuildDemoChart(c);
    TempFolder dir;
    const std::string path = dir / "chart.bmp";
    const plat::Rect area{10, 20, 310, 190}; // 300 x 170
    // Right and bottom are exclusive: 310 - 10 and 190 - 20 give the 300 x 170 pixels expected in
    // the header.
    WindowSnapshot shot(c.GetChartWindow(), c.GetBackDC(), area.left, area.top, area.right, area.bottom);
    EXPECT_NE(shot.SaveBitmap(path.c_str()), 0);
    EXPECT_EQ(shot.picture, nullptr); // saved once; the picture is let go

    std::vector<uint8_t> b = ReadAll(path);
    const uint32_t w = 300, h = 170;
    // 14 bytes of file header and 40 of picture header, then 4 * 300 * 170 = 204000 bytes of
    // pixels, 204054 in all. Rows of 32-bit pixels need no padding. Nothing below may index the
    // bytes unless this holds.
    ASSERT_EQ(b.size(), 54 + 4 * w * h);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(Le32(b, 6), 0u);
    EXPECT_EQ(Le32(b, 10), 54u); // no colour table
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), w);
    EXPECT_EQ(Le32(b, 22), h); // bottom-up
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 32);
    EXPECT_EQ(Le32(b, 30), 0u); // BI_RGB
    EXPECT_EQ(Le32(b, 34), 4 * w * h);
    EXPECT_EQ(Le32(b, 46), 0u); // colours used

    // Every pixel, row by row from the bottom, blue-green-red.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Rows are stored from the bottom up, so the picture's top row comes last, at 54 + 169
            // * 300 * 4 = 202854.
            size_t at = 54 + (size_t(h - 1 - y) * w + x) * 4;
            plat::Argb want = c.backDC.ColorAt(area.left + int(x), area.top + int(y));
            // The fourth byte of a pixel is left out of the comparison; the opaque alpha is put in
            // by hand to match ColorAt.
            uint32_t got = 0xFF000000u | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at];
            ASSERT_EQ(got, want) << x << "," << y;
        }
    // A reader of the format takes it as the same picture.
    plat::Image decoded = plat::DecodeImage(b.data(), b.size());
    ASSERT_TRUE(decoded.Valid());
    EXPECT_EQ(decoded.ColorAt(5, 5), c.backDC.ColorAt(15, 25));
}

TEST(WindowSnapshot, AFailedWriteShowsOneBoxAndLeavesNoFile) {
    // Collects the message boxes in a list, so that the test can count them and read their text.
    plat::RecordingMessageBoxes boxes;
    TempFolder dir;
    plat::Surface picture(40, 30);
    picture.Fill(0xFF336699);

    // A folder that does not exist.
    const std::string missing = dir / "no-such-folder/chart.bmp";
    WindowSnapshot shot(0, &picture, 0, 0, 40, 30);
    // The result is non-zero here too, as after a successful save, so the recorded box is what
    // shows the failure.
    EXPECT_NE(shot.SaveBitmap(missing.c_str()), 0);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(Utf16ToUtf8(boxes.Records()[0].text),
              "WriteFile failed with error 2: No such file or directory");
    EXPECT_EQ(Utf16ToUtf8(boxes.Records()[0].caption), "Error");

    // A file that cannot be replaced keeps its old bytes, and nothing half-written is left.
    const std::string target = dir / "locked/chart.bmp";
    std::filesystem::create_directories(dir / "locked");
    { std::ofstream(target) << "old"; }
    // Without write permission on the folder no entry can be created in it or replaced.
    std::filesystem::permissions(dir / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    WindowSnapshot again(0, &picture, 0, 0, 40, 30);
    again.SaveBitmap(target.c_str());
    // Given back before any assertion can end the test early, so that the temporary folder can be
    // removed.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
    if (geteuid() != 0) { // root may write anyway
        ASSERT_EQ(boxes.Records().size(), 2u);
        EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "locked"))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);

    // An empty rectangle gives no bitmap, one box and no file.
    const std::string empty = dir / "empty.bmp";
    // Left and right are both 10, so the width is zero although the height is not.
    WindowSnapshot none(0, &picture, 10, 10, 10, 20);
    none.SaveBitmap(empty.c_str());
    // rfind from position 0 returns 0 only if the text starts with these words; the system's own
    // wording after them is left open.
    EXPECT_EQ(Utf16ToUtf8(boxes.Records().back().text).rfind("CreateDIBSection failed with error 22", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(empty));
}

TEST(WindowSnapshot, ALongSystemTextIsCutWithAnEllipsisAtEightyCharacters) {
    plat::RecordingMessageBoxes boxes;
    // The step name has 53 characters and the words up to the colon and space bring it to 76. The
    // system's text for error 36 would pass 80, so 77 characters are kept and three dots added.
    WindowSnapshot::ShowError("AVeryLongStepNameThatTakesUpMostOfTheRoomOfTheMessage", 36);
    ASSERT_EQ(boxes.Records().size(), 1u);
    std::string text = Utf16ToUtf8(boxes.Records()[0].text);
    EXPECT_EQ(text.size(), 80u);
    EXPECT_EQ(text.substr(77), "...");
}
