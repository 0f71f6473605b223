/*
 * Checks the registry-style settings calls against the text file that backs them. The fixture
 * points XDG_CONFIG_HOME at a temporary folder, so the calls under test and the helpers that read
 * or write the file directly meet at the same path. Tests set values through one side and inspect
 * them through the other, which covers the file format, defaults, size limits and failed writes.
 * The last ones change the file from other processes and threads and expect the next call to see
 * it.
 */
#include "base/settings.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so it is set before each test and removed after
    // it; otherwise a later test would inherit a path to an old folder.
    void SetUp() override { setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Spelled out here instead of calling GetSettingsFilePath, so that the function can be checked
    // against it.
    std::string FilePath() const { return home_.path() + "/Corvane/QuentaHD/settings.ini"; }
    std::string FileText() const {
        std::ifstream in(FilePath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Rewrites the file in place without going through the settings code, as an editor might.
    void WriteFile(const std::string& text) const {
        std::filesystem::create_directories(home_.path() + "/Corvane/QuentaHD");
        std::ofstream(FilePath(), std::ios::binary) << text;
    }

    TempFolder home_;
};

// Reads a text through a buffer of the given length in characters and optionally reports the
// returned size in bytes. The zero in front makes an untouched buffer read as empty, and the
// filler behind it would show up in the result if a text came back without its terminator.
std::u16string ReadText(const char16_t* name, int32_t length, int32_t* size = nullptr) {
    std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'#');
    buffer[0] = 0;
    int32_t n = GetRegistryString(name, buffer.data(), length);
    if (size) {
        *size = n;
    }
    return buffer.data();
}

TEST_F(SettingsTest, FileLivesUnderXdgConfigHomeOrHomeConfig) {
    EXPECT_EQ(GetSettingsFilePath(), FilePath());
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(GetSettingsFilePath(), "/home/someone/.config/Corvane/QuentaHD/settings.ini");
    // The variable is set but not usable, so the path falls back to HOME.
    setenv("XDG_CONFIG_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(GetSettingsFilePath(), "/home/someone/.config/Corvane/QuentaHD/settings.ini");
}

TEST_F(SettingsTest, IntWithoutKeyReturnsDefaultAndCreatesNothing) {
    // With no file there is no key either, and a read must not create one: the default is returned
    // but not stored. The first write creates the file.
    EXPECT_EQ(GetRegistryInt(u"Language", -1), -1);
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(SetRegistryInt(u"PortUDP", 31000), 0);
    EXPECT_TRUE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(GetRegistryInt(u"PortUDP", 0), 31000);
}

TEST_F(SettingsTest, MissingIntUnderExistingKeyStoresTheDefault) {
    // Any stored value makes the key exist, and that is what turns the next read of a missing
    // number into a write of its default.
    ASSERT_EQ(SetRegistryInt(u"CheckUpdate", 0), 0);
    EXPECT_EQ(GetRegistryInt(u"AskReset", -1), -1);
    // Stored now: a different default no longer wins.
    EXPECT_EQ(GetRegistryInt(u"AskReset", 7), -1);
    EXPECT_NE(FileText().find("AskReset=dword:-1\n"), std::string::npos);
}

TEST_F(SettingsTest, NumbersRoundTripAndNamesIgnoreCase) {
    for (int32_t v : {0, 1, -1, INT32_MIN, INT32_MAX}) {
        ASSERT_EQ(SetRegistryInt(u"PowerPCMode", v), 0);
        EXPECT_EQ(GetRegistryInt(u"powerpcmode", 12345), v);
    }
    EXPECT_EQ(SetRegistryInt(u"POWERPCMODE", 5), 0);
    EXPECT_EQ(GetRegistryInt(u"PowerPCMode", 0), 5);
    // Overwritten in place, not added twice.
    std::string text = FileText();
    // The first and last match are the same position, so there is exactly one number line after
    // all the writes under two spellings.
    EXPECT_EQ(text.find("=dword:"), text.rfind("=dword:"));
}

TEST_F(SettingsTest, StringLengthLimitsAndReportedSizes) {
    struct Case {
        size_t chars;
        int32_t length;
        bool fits;
    };
    // The length counts characters including the terminator, so 259 fit in 260 and 260 do not. The
    // returned size is in bytes and is the full need even when the text does not fit: 260
    // characters report 2 * 261 = 522 and leave the text empty.
    for (const Case& c : {Case{259, 260, true}, Case{260, 260, false}, Case{0, 260, true}, Case{4, 5, true},
                          Case{5, 5, false}}) {
        std::u16string text(c.chars, u'a');
        ASSERT_EQ(SetRegistryString(u"MicCalibPath", text.c_str()), 0);
        int32_t size = 0;
        std::u16string got = ReadText(u"MicCalibPath", c.length, &size);
        EXPECT_EQ(size, static_cast<int32_t>(2 * (c.chars + 1))) << c.chars;
        EXPECT_EQ(got, c.fits ? text : u"") << c.chars << " in " << c.length;
    }
    int32_t size = 0;
    EXPECT_EQ(ReadText(u"NoSuchValue", 260, &size), u"");
    // A missing value returns 10 in place of a size, the same number as a missing key in the next
    // test. The text is therefore the only sign here that nothing was read.
    EXPECT_EQ(size, 10);
}

// Without a key the call must not write to the buffer at all, so a caller can put its fallback
// text there beforehand.
TEST_F(SettingsTest, StringWithoutKeyLeavesBufferAlone) {
    char16_t buffer[8] = u"keep";
    EXPECT_EQ(GetRegistryString(u"AsioDriverName", buffer, 8), 10);
    EXPECT_EQ(std::u16string(buffer), u"keep");
}

TEST_F(SettingsTest, AwkwardNamesAndTextsSurviveTheFile) {
    // These contain characters that have a meaning in the file, such as the equals sign, brackets
    // and the comment sign, plus an empty name and one with outer spaces that a trimming parser
    // would lose.
    const std::u16string names[] = {u"a=b", u"[x]", u"#hash", u";semi", u"back\\slash", u"", u" spaced "};
    // Includes line breaks, outer spaces, control characters and a lone surrogate, which has no
    // valid UTF-8 form and so needs an escape to survive.
    const std::u16string texts[] = {u"line1\nline2\r\n\ttab",
                                    u"C:\\Program Files\\x",
                                    u"=#;[]",
                                    u"  lead and trail  ",
                                    u"caf\u00e9 \u6f22\u5b57 \U0001F600",
                                    std::u16string(1, char16_t(0xD800)) + u"lone",
                                    u"ctrl\x01\x7f"};
    // All pairs are written before any is read, so a name that overwrote another one would be
    // noticed.
    for (size_t i = 0; i < std::size(names); ++i) {
        ASSERT_EQ(SetRegistryString(names[i].c_str(), texts[i].c_str()), 0);
    }
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(ReadText(names[i].c_str(), 100), texts[i]) << i;
    }
    // One value per line: escapes keep the line structure.
    std::string text = FileText();
    // Seven values and the section line give eight line ends. A raw line break from the first text
    // would add more.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), std::size(names) + 1);
}

TEST_F(SettingsTest, HandEditedFileKeepsForeignLinesOnRewrite) {
    WriteFile("# my notes\r\n[Other\\\\Key]\r\nLanguage=dword:9\r\n"
              "[SOFTWARE\\\\Corvane\\\\QuentaHD]\r\nLanguage=dword:3\r\ngarbage line\r\n"
              "Bad=dword:12x\r\nAsioDriverName=sz:Dummy\r\n");
    // The other section also has a Language, with 9. Getting 3 shows that only lines under our own
    // section count.
    EXPECT_EQ(GetRegistryInt(u"Language", -1), 3);
    EXPECT_EQ(ReadText(u"AsioDriverName", 50), u"Dummy");
    EXPECT_EQ(GetRegistryInt(u"Bad", -4), -4); // unreadable: missing, default stored
    ASSERT_EQ(SetRegistryInt(u"Language", 4), 0);
    std::string text = FileText();
    // The unreadable line for Bad stays and the stored default is added beside it. Only the
    // Language line of our own section is replaced.
    for (const char* kept : {"# my notes", "[Other\\\\Key]", "Language=dword:9", "garbage line",
                             "Bad=dword:12x", "Bad=dword:-4", "Language=dword:4"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    }
    EXPECT_EQ(text.find("Language=dword:3"), std::string::npos);
}

TEST_F(SettingsTest, FileSavedWithByteOrderMarkIsRead) {
    // The mark stands in front of the opening bracket. If it were not skipped, the section line
    // would not be recognised and the read would return -1.
    WriteFile("\xEF\xBB\xBF[SOFTWARE\\\\Corvane\\\\QuentaHD]\nLanguage=dword:7\n");
    EXPECT_EQ(GetRegistryInt(u"Language", -1), 7);
}

TEST_F(SettingsTest, NumberReadOfTextTakesAtMostFourBytes) {
    ASSERT_EQ(SetRegistryString(u"Short", u"5"), 0); // bytes 35 00 00 00
    // One character and its terminator fill exactly four bytes, which read lowest byte first give
    // 0x35, or 53.
    EXPECT_EQ(GetRegistryInt(u"Short", -1), 0x35);
    // A longer text is not a number: the default is returned and the text kept.
    ASSERT_EQ(SetRegistryString(u"MicCalibPath", u"/home/me/mic.cal"), 0);
    EXPECT_EQ(GetRegistryInt(u"MicCalibPath", -1), -1);
    EXPECT_EQ(ReadText(u"MicCalibPath", 100), u"/home/me/mic.cal");
}

// Setting a value as it stands writes nothing (each write is flushed to the disk); any change,
// of the value or of its kind, is written.
TEST_F(SettingsTest, AValueSetAsItStandsLeavesTheFileAlone) {
    ASSERT_EQ(SetRegistryString(u"Sound\\CaptureDevice", u"USB Mic"), 0);
    ASSERT_EQ(SetRegistryInt(u"Language", 3), 0);
    // Identifies the current version of the file. A new file put in its place normally has another
    // inode, and a rewrite in place moves the modification time, so either kind of write shows.
    auto stamp = [&] {
        struct stat st {};
        EXPECT_EQ(stat(FilePath().c_str(), &st), 0);
        return std::make_pair(st.st_ino, st.st_mtim.tv_nsec);
    };
    const auto before = stamp();
    EXPECT_EQ(SetRegistryString(u"sound\\capturedevice", u"USB Mic"), 0);
    EXPECT_EQ(SetRegistryInt(u"LANGUAGE", 3), 0);
    EXPECT_EQ(stamp(), before);
    const struct {
        const char* what;
        std::function<int32_t()> set;
    } changes[] = {
        {"another text", [] { return SetRegistryString(u"Sound\\CaptureDevice", u"USB Mic 2"); }},
        {"another number", [] { return SetRegistryInt(u"Language", 4); }},
        {"a text for a number", [] { return SetRegistryString(u"Language", u"4"); }},
        {"a new name", [] { return SetRegistryInt(u"Other", 0); }},
    };
    for (const auto& c : changes) {
        const auto was = stamp();
        EXPECT_EQ(c.set(), 0) << c.what;
        EXPECT_NE(stamp(), was) << c.what;
    }
    EXPECT_EQ(ReadText(u"Sound\\CaptureDevice", 50), u"USB Mic 2");
    EXPECT_EQ(ReadText(u"Language", 50), u"4");
}

TEST_F(SettingsTest, FailedWritesAreReported) {
    // The settings folder cannot be made: a file stands in the way.
    std::ofstream(home_ / "Corvane") << "x";
    EXPECT_NE(SetRegistryInt(u"Language", 1), 0);
    EXPECT_NE(SetRegistryString(u"AsioDriverName", u"x"), 0);
    EXPECT_EQ(GetRegistryInt(u"Language", 8), 8);
    // The file cannot be replaced: a folder has its name. Nothing else is touched.
    std::filesystem::remove(home_ / "Corvane");
    std::filesystem::create_directories(FilePath());
    EXPECT_NE(SetRegistryInt(u"Language", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(FilePath()));
    // Counts files whose names start with ".settings.", other than the lock file, which may stay.
    // A failed write must not leave its temporary file behind.
    int leftovers = 0;
    for (const auto& e : std::filesystem::directory_iterator(home_.path() + "/Corvane/QuentaHD")) {
        leftovers += e.path().filename().string().rfind(".settings.", 0) == 0 &&
                     e.path().filename() != ".settings.lock";
    }
    EXPECT_EQ(leftovers, 0);
}

// The file is parsed once per version of it; whatever changes it between two calls is seen
// by the next one: another process's write, rewrites in place of the same size right after
// a read (the same tick of the file clock), a rewrite that puts the old modification time
// back, and a file that went away.
TEST_F(SettingsTest, ChangesByOthersAreSeenByTheNextCall) {
    ASSERT_EQ(SetRegistryInt(u"Language", 1), 0);
    EXPECT_EQ(GetRegistryInt(u"Language", -1), 1);
    // The parent has already read Language as 1 at this point, so it must notice that the child
    // has since written the file.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child passes its result on through the exit code, as its own gtest failures would
        // not reach the parent.
        _exit(SetRegistryInt(u"Language", 2) == 0 && SetRegistryInt(u"Other", 5) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetRegistryInt(u"Language", -1), 2);
    // Our next write starts from theirs.
    ASSERT_EQ(SetRegistryInt(u"Third", 3), 0);
    EXPECT_EQ(GetRegistryInt(u"Other", -1), 5);
    // Looks at the file itself: a write based on an outdated copy would have dropped the child's
    // Other.
    EXPECT_NE(FileText().find("Other=dword:5\n"), std::string::npos) << FileText();

    const std::string section = "[SOFTWARE\\\\Corvane\\\\QuentaHD]\nLanguage=dword:";
    // One digit each time keeps the size the same, and writing in place keeps the inode, so
    // neither tells these versions apart.
    for (int v = 0; v < 10; ++v) {
        WriteFile(section + std::to_string(v) + "\n");
        EXPECT_EQ(GetRegistryInt(u"Language", -1), v);
    }

    // The first element is the access time and the second the modification time.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    WriteFile(section + "7\n");
    ASSERT_EQ(utimensat(AT_FDCWD, FilePath().c_str(), old, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // past any clock tick
    EXPECT_EQ(GetRegistryInt(u"Language", -1), 7);
    WriteFile(section + "8\n");
    // Size, inode and modification time now match the version read last. The change time still
    // differs, because utimensat cannot set it back.
    ASSERT_EQ(utimensat(AT_FDCWD, FilePath().c_str(), old, 0), 0);
    EXPECT_EQ(GetRegistryInt(u"Language", -1), 8);

    std::filesystem::remove(FilePath());
    EXPECT_EQ(GetRegistryInt(u"Language", -1), -1);
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

// Each write reads the file, changes one value and stores the whole again, so writers that
// overlapped without a lock would erase each other's values. Four processes and then four threads
// write 25 values each, and all 200 must be there at the end.
TEST_F(SettingsTest, ConcurrentWritersLoseNoUpdate) {
    constexpr int kWriters = 4;
    constexpr int kEach = 25;
    // Each writer has its own letter and each value a second one, so no two share a name: writer 5
    // stores 503 under "Wfd" for i = 3. Results are not checked here; a failed write shows as a
    // missing value in the final loop.
    auto writeSome = [](int who) {
        for (int i = 0; i < kEach; ++i) {
            std::u16string name =
                u"W" + std::u16string(1, char16_t(u'a' + who)) + std::u16string(1, char16_t(u'a' + i));
            SetRegistryInt(name.c_str(), who * 100 + i);
        }
    };
    // Processes first (fork before any thread of ours exists), then threads.
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            writeSome(w);
            // Ends the child here; it would otherwise go on with the loop and fork children of its
            // own.
            _exit(0);
        }
        children.push_back(pid);
    }
    // The processes are finished before the first thread starts, so each group competes only
    // within itself.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::thread> threads;
    for (int w = kWriters; w < 2 * kWriters; ++w) {
        threads.emplace_back(writeSome, w);
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int w = 0; w < 2 * kWriters; ++w) {
        for (int i = 0; i < kEach; ++i) {
            std::u16string name =
                u"W" + std::u16string(1, char16_t(u'a' + w)) + std::u16string(1, char16_t(u'a' + i));
            EXPECT_EQ(GetRegistryInt(name.c_str(), -1), w * 100 + i);
        }
    }
}

} // namespace
