// Runs the qhd-pack program itself, as the build does.

#include "base/pack.h"
#include "base/utf16.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An exitCode of -1 means the program did not exit normally, for instance because a signal ended
// it.
struct Result {
    int exitCode = -1;
    std::string out;
};

class QhdPackTool : public ::testing::Test {
protected:
    // Starts the tool in a child process with the temporary folder as its working directory, so
    // relative names in args resolve there. Standard output goes to a file that is read back after
    // the child ends, and error output is dropped. Each run overwrites stdout.txt, so the text is
    // copied into the Result.
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), QHD_PACK_TOOL);
        std::string outPath = tmp_ / "stdout.txt";
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int null = open("/dev/null", O_WRONLY);
            if (fd < 0 || null < 0 || dup2(fd, 1) < 0 || dup2(null, 2) < 0 ||
                chdir(tmp_.path().c_str()) != 0) {
                // _exit skips the exit handlers and stream flushing inherited from the test
                // process. The codes 126 and 127 differ from the 0, 1 and 2 that the tests expect
                // of the tool, so a failed start is not mistaken for its answer.
                _exit(126);
            }
            std::vector<char*> argv;
            for (auto& a : args) {
                // The pointers refer to the strings in args, which must stay unchanged until
                // execv. The list has to end in a null pointer.
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Result r;
        int status = 0;
        // Waiting first makes sure the output file is complete before it is read.
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadText(outPath);
        return r;
    }
    // Returns an empty string when the file cannot be opened, so a caller that expects empty
    // contents should check the exit code as well.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void Put(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(tmp_ / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the tool runs.
        std::ofstream(tmp_ / relative, std::ios::binary) << bytes;
    }

    TempFolder tmp_;
};

TEST_F(QhdPackTool, CreateThenExtractReturnsEveryByte) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::map<std::string, std::string> files;
    for (size_t size : {0, 1, 13, 14, 15, 1000, 70000}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(rng());
        }
        files["Image/f" + std::to_string(size) + ".bin"] = bytes;
    }
    files["Lang/caf\xc3\xa9.xml"] = "<x/>";
    std::vector<std::string> args = {"create", "out.dat"};
    // The map iterates in name order, here and in the loop below. The tool receives, stores and
    // lists the files in that order, which is why expectedList can be built the same way.
    for (const auto& [name, bytes] : files) {
        Put(name, bytes);
        args.push_back(name);
    }
    ASSERT_EQ(Run(args).exitCode, 0);

    std::string expectedList;
    for (const auto& [name, bytes] : files) {
        // The tool stores a relative path with a leading backslash and backslash separators:
        // "Image/f13.bin" is listed as "13", a tab and "\Image\f13.bin".
        std::string stored = "\\" + name;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        expectedList += std::to_string(bytes.size()) + "\t" + stored + "\n";

        std::string fileName = std::filesystem::path(name).filename().string();
        // Stops the test on failure, because back.bin would still hold the previous file's bytes.
        ASSERT_EQ(Run({"extract", "out.dat", fileName, "back.bin"}).exitCode, 0) << name;
        EXPECT_EQ(ReadText(tmp_ / "back.bin"), bytes) << name;
    }
    Result list = Run({"list", "out.dat"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, expectedList);

    // The program's own lookup reads what the tool wrote.
    std::u16string pack = Utf8ToUtf16(tmp_ / "out.dat");
    EXPECT_EQ(ReadPackEntry(pack.c_str(), u"F1000.BIN", nullptr), 1000);
}

// Exit code 1 means the input was refused and 2 means the command line was wrong. The existence
// checks come before the runs that succeed, since those create the same files.
TEST_F(QhdPackTool, RefusesBadInputWithoutWritingAnything) {
    Put("a/knob.png", "1");
    Put("b/Knob.PNG", "2");
    // The two names differ only in folder and case, so they share a lookup key and cannot go into
    // one pack.
    EXPECT_EQ(Run({"create", "out.dat", "a/knob.png", "b/Knob.PNG"}).exitCode, 1);
    EXPECT_EQ(Run({"create", "out.dat", "a/missing.png"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "out.dat"));

    ASSERT_EQ(Run({"create", "out.dat", "a/knob.png"}).exitCode, 0);
    EXPECT_EQ(Run({"extract", "out.dat", "a/knob.png", "x"}).exitCode, 1); // folder part
    EXPECT_EQ(Run({"extract", "out.dat", "none.png", "x"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "x"));
    EXPECT_EQ(Run({"extract", "out.dat", "KNOB.png", "x"}).exitCode, 0);

    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"create"}, {"list"}, {"frobnicate", "x"}}) {
        EXPECT_EQ(Run(args).exitCode, 2);
    }
}

TEST_F(QhdPackTool, ListReportsADamagedPack) {
    // The count says 5 but one entry follows. The tool prints what it could read and still exits
    // with 1.
    WriteBytes(tmp_ / "bad.dat", ScrambledPack(RawPackPlain({{u"\\a.txt", Bytes("a")}}, 5)));
    Result r = Run({"list", "bad.dat"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "1\t\\a.txt\n");
    // Two bytes are too few for the four-byte count, so this is an error and not an empty list.
    WriteBytes(tmp_ / "tiny.dat", {1, 2});
    EXPECT_EQ(Run({"list", "tiny.dat"}).exitCode, 1);
}

} // namespace
