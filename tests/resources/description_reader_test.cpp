// The shipped description and image pack through the toolkit's own reader and image
// cache, as the program reads them from its folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/utf16.h"
#include "toolkit/description/description_reader.h"
#include "toolkit/description/description_store.h"
#include "toolkit/image/image_cache.h"

namespace {

using toolkit::GuiElement;

int CountFragments() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(QHD_SOURCE_DIR) + "/resources/gui"))
        n += std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0])) ? 1 : 0;
    return n;
}

void Walk(const std::vector<GuiElement>& list, const std::function<void(const GuiElement&)>& visit) {
    for (const GuiElement& e : list) {
        visit(e);
        Walk(e.children, visit);
    }
}

TEST(DescriptionReader, ShippedPacksReadWithStatusZeroAndEveryImageIsFound) {
    toolkit::DescriptionOptions options;
    options.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
    options.imagePack = true;
    options.onImageNotFound = [](const std::u16string& name, int32_t id) {
        ADD_FAILURE() << "image not found: " << Utf16ToUtf8(name) << " [" << id << "]";
    };
    toolkit::GuiDescription description;
    toolkit::DescriptionReport report;
    ASSERT_EQ(toolkit::ReadDescription(options, &description, &report), toolkit::kDescriptionOk)
        << toolkit::FormatReport(report);
    // Nothing was skipped or read around.
    EXPECT_TRUE(report.notes.empty()) << toolkit::FormatReport(report);
    EXPECT_EQ(description.designWidth, 1020);
    EXPECT_EQ(description.designHeight, 600);
    EXPECT_EQ(static_cast<int>(description.frames.size()), CountFragments());

    toolkit::ImageCache cache;
    ASSERT_GT(cache.LoadPack(Utf8ToUtf16(std::string(QHD_BIN_DIR) + "/quentaHD.dat")), 0);
    int images = 0;
    Walk(description.frames, [&](const GuiElement& e) {
        ASSERT_NE(e.type, toolkit::kElementNone);
        if (e.fileName.empty())
            return;
        ++images;
        toolkit::ImageEntry* entry = cache.GetOrLoad(e.fileName, e.type == 1 ? 1 : e.stateCount);
        ASSERT_NE(entry, nullptr) << Utf16ToUtf8(e.fileName);
        int32_t w = 0, h = 0;
        entry->GetSize(&w, &h);
        if (e.type == 1) { // a frame's background has the frame's size
            EXPECT_EQ(w, static_cast<int32_t>(e.rect.width)) << e.id;
            EXPECT_EQ(h, static_cast<int32_t>(e.rect.height)) << e.id;
        } else {
            EXPECT_EQ(w % e.stateCount, 0) << e.id;
        }
    });
    EXPECT_GT(images, 50);

    // Its frames read on one thread give the same records.
    options.readThreads = 1;
    toolkit::GuiDescription serial;
    ASSERT_EQ(toolkit::ReadDescription(options, &serial), toolkit::kDescriptionOk);
    EXPECT_TRUE(serial == description);
}

// The records a start keeps for the next are the records parsed, to the last field: a field the
// kept file left out would not be kept at all (the start would parse every time).
TEST(DescriptionReader, TheShippedDescriptionIsKeptAndReadBackAsParsed) {
    toolkit::DescriptionOptions options;
    options.programFolder = Utf8ToUtf16(QHD_BIN_DIR);
    options.imagePack = true;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(toolkit::ReadDescriptionBytes(options, &bytes), toolkit::kDescriptionOk);
    toolkit::GuiDescription parsed;
    toolkit::DescriptionReport report;
    ASSERT_EQ(toolkit::ParseDescription(bytes.data(), bytes.size(), options, &parsed, &report),
              toolkit::kDescriptionOk);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qhd-kept-shipped-" + std::to_string(getpid()));
    const std::string path = (folder / "description").string();
    ASSERT_TRUE(toolkit::KeepDescription(path, bytes.data(), bytes.size(), parsed, report));
    toolkit::GuiDescription kept;
    toolkit::DescriptionReport keptReport;
    EXPECT_TRUE(toolkit::ReadKeptDescription(path, bytes.data(), bytes.size(), &kept, &keptReport));
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(kept == parsed);
    EXPECT_EQ(keptReport.notes.size(), report.notes.size());
    EXPECT_FALSE(kept.frames.empty());
}

} // namespace
