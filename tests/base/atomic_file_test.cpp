#include "base/ascii_case.h"
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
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

// A writer killed between creating its temporary file and the rename leaves the file
// behind; the next write of the same target removes those of its own naming once they
// are old, and nothing else.
TEST(AtomicFile, NextWriteRemovesStaleTemporaryFilesOfItsOwnTarget) {
    TempFolder dir;
    auto make = [&](const std::string& name, bool old) {
        std::ofstream(dir / name) << "partial";
        if (old) {
            const timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
            utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
        }
    };
    make(".settings.ini.Ab3xZ9", true);  // stale: removed
    make(".settings.ini.Qq7Rt2", false); // a writer may be at work: kept
    make(".settings.ini.Ab3xZ", true);   // not six characters
    make(".settings.ini.Ab3-Z9", true);  // not what mkostemp makes
    make(".settings.ini2.Ab3xZ9", true); // another target
    make(".setup.vxm.Ab3xZ9", true);     // another target
    make("settings.ini.Ab3xZ9", true);   // not hidden
    std::filesystem::create_directory(dir / ".settings.ini.Dir123");
    std::filesystem::create_symlink(dir / "settings.ini.Ab3xZ9", dir / ".settings.ini.Lnk123");
    const timespec linkTimes[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    utimensat(AT_FDCWD, (dir / ".settings.ini.Lnk123").c_str(), linkTimes, AT_SYMLINK_NOFOLLOW);

    ASSERT_EQ(WriteFileAtomic(dir / "settings.ini", "a=1\n", 4), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / ".settings.ini.Ab3xZ9"));
    for (const char* kept :
         {".settings.ini.Qq7Rt2", ".settings.ini.Ab3xZ", ".settings.ini.Ab3-Z9", ".settings.ini2.Ab3xZ9",
          ".setup.vxm.Ab3xZ9", "settings.ini.Ab3xZ9", ".settings.ini.Dir123"})
        EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ".settings.ini.Lnk123"));
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.ini.Ab3xZ9")) << "a link's target is never touched";
    EXPECT_EQ(ReadText(dir / "settings.ini"), "a=1\n");
}
