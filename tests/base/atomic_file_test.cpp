#include "base/ascii_case.h"
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "tests/support/temp_folder.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

} // namespace

TEST(AtomicFile, WritesNewFilesAndKeepsTheModeOfReplacedOnes) {
    TempFolder dir;
    std::string path = dir / "a.bin";
    ASSERT_EQ(WriteFileAtomic(path, "one", 3), 0);
    EXPECT_EQ(ReadText(path), "one");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    chmod(path.c_str(), 0600);
    ASSERT_EQ(WriteFileAtomic(path, "second", 6), 0);
    EXPECT_EQ(ReadText(path), "second");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    ASSERT_EQ(WriteFileAtomic(path, "", 0), 0);
    EXPECT_EQ(ReadText(path), "");
}

TEST(AtomicFile, FailuresLeaveTheOldStateAndNoTemporaryFile) {
    TempFolder dir;
    // A folder stands where the file should go: the rename fails.
    std::filesystem::create_directories(dir / "taken/inner");
    EXPECT_NE(WriteFileAtomic(dir / "taken", "x", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken/inner"));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    // The folder does not exist: nothing can be created.
    EXPECT_EQ(WriteFileAtomic(dir / "missing/file", "x", 1), ENOENT);
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Quenta.PNG", "quenta.png", true},
        {"ABC", "abd", false},
        {"", "", true},
        {"a", "", false},
        {"\xC3\x84", "\xC3\xA4", false}, // non-ASCII stays as it is
        {"[@]", "[`]", false},           // neighbours of A-Z
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsciiEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(AsciiContainsNoCase("HID\\VID_1234&PID_00AB", "pid_00ab"));
    EXPECT_FALSE(AsciiContainsNoCase("HID\\VID_1234", "pid"));
    EXPECT_EQ(AsciiLowerCopy("Speaker-ICON_7.Bmp"), "speaker-icon_7.bmp");
    EXPECT_EQ(AsciiLower(u'Z'), u'z');
    EXPECT_EQ(AsciiLower(char16_t(0xC4)), char16_t(0xC4));
}
