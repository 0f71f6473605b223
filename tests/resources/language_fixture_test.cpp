// No language pack ships with the program (its texts are the built-in English tables);
// the test language packs are readable packs whose first entry is the language document.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/pack.h"
#include "base/scramble.h"
#include "base/utf16.h"

namespace {

TEST(LanguagePacks, NoneInTheProgramFolder) {
    for (const char* folder : {"Lang", "Language"})
        EXPECT_FALSE(std::filesystem::exists(std::string(QHD_BIN_DIR) + "/" + folder)) << folder;
}

TEST(LanguagePacks, TestPacksHoldTheirDocumentAsFirstEntry) {
    struct Expect {
        const char* stem;
        int id;
        const char* version;
    } packs[] = {{"TestLanguage", 2, "1.0.0.66"}, {"OldLanguage", 3, "1.0.0.65"}};
    std::string folder = std::string(QHD_SOURCE_DIR) + "/tests/fixtures/lang/";
    for (const Expect& e : packs) {
        SCOPED_TRACE(e.stem);
        std::ifstream in(folder + "Lang/" + e.stem + ".dat", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 4u);
        Unscramble(bytes.data() + 4, bytes.size() - 4);
        std::vector<PackEntryView> entries = ListPackEntries(bytes.data(), bytes.size());
        ASSERT_EQ(entries.size(), 1u);
        // The pack's name without extension is the entry's name without extension.
        EXPECT_EQ(Utf16ToUtf8(PackEntryKey(entries[0].name)), std::string(e.stem) + ".xml");
        std::ifstream source(folder + e.stem + ".xml", std::ios::binary);
        std::string xml((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(entries[0].data), static_cast<size_t>(entries[0].size)),
            xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        EXPECT_EQ(doc.child("Language").attribute("ID").as_int(), e.id);
        EXPECT_STREQ(doc.child("Language").attribute("Version").value(), e.version);
    }
}

} // namespace
