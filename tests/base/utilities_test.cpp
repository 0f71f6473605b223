/*
 * Exercises the file, path, socket and IPv4 helpers against the real system: temporary folders,
 * the running program's own folder and UDP sockets on this machine. Paths are built as UTF-8 and
 * turned into UTF-16 for the calls. Many checks preset an output with a known value, so that a
 * failure which writes to it, or one which should and does not, is seen.
 */
#include "base/utilities.h"

#include "base/utf16.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::u16string U16(const std::string& s) {
    return Utf8ToUtf16(s);
}

TEST(FileChecks, FilesFoldersAndBackslashPaths) {
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "Image");
    std::ofstream(tmp / "Image/knob.png") << "x";
    struct Case {
        std::string path;
        int32_t exists, folder;
    };
    // A folder counts as existing too, so IsDirectory is what tells it from a file. A path written
    // with backslashes must find the same file as one with slashes.
    for (const Case& c :
         {Case{tmp / "Image/knob.png", 1, 0}, Case{tmp / "Image", 1, 1},
          Case{tmp.path() + "\\Image\\knob.png", 1, 0}, Case{tmp / "missing", 0, 0}, Case{"", 0, 0}}) {
        std::u16string p = U16(c.path);
        EXPECT_EQ(FileExists(p.c_str()), c.exists) << c.path;
        EXPECT_EQ(IsDirectory(p.c_str()), c.folder) << c.path;
    }
    EXPECT_EQ(FileExists(nullptr), 0);
    EXPECT_EQ(IsDirectory(nullptr), 0);
}

TEST(ReadWholeFile, ReadsEveryByteOrHandsOutNothing) {
    TempFolder tmp;
    // The explicit length 4 keeps the bytes after the embedded zero, which would otherwise end the
    // string at "a".
    std::string bytes("a\0b\xff", 4);
    std::ofstream(tmp / "data.bin", std::ios::binary) << bytes;
    std::ofstream(tmp / "empty.bin");
    uint8_t* data = nullptr;
    std::u16string path = U16(tmp / "data.bin");
    ASSERT_EQ(ReadWholeFile(path.c_str(), &data), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), bytes);
    delete[] data;

    uint8_t marker = 0;
    // Points at a local, so a failing read that stored anything here would show in the last
    // comparison.
    uint8_t* untouched = &marker;
    std::u16string empty = U16(tmp / "empty.bin"), missing = U16(tmp / "missing.bin");
    EXPECT_EQ(ReadWholeFile(empty.c_str(), &untouched), 0);
    EXPECT_EQ(ReadWholeFile(missing.c_str(), &untouched), 0);
    EXPECT_EQ(ReadWholeFile(nullptr, &untouched), 0);
    EXPECT_EQ(ReadWholeFile(path.c_str(), nullptr), 0);
    EXPECT_EQ(untouched, &marker);
}

TEST(ReadWholeFile, ShortReadIsAFailure) {
    // Files whose reported length is more than a read delivers: a kernel attribute file
    // (a page long, holding a few bytes) and a folder opened as a file (a length, but
    // no bytes to read).
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "folder");
    std::ofstream(tmp / "folder/entry") << "x";
    int exercised = 0;
    for (std::string path : {std::string("/sys/kernel/mm/transparent_hugepage/enabled"), tmp / "folder"}) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            continue;
        }
        int64_t reported = GetFileLength(f);
        std::fclose(f);
        // Without a positive reported length there is no shortfall to provoke, so the path does
        // not count as exercised.
        if (reported <= 0) {
            continue;
        }
        ++exercised;
        uint8_t marker = 0;
        uint8_t* untouched = &marker;
        std::u16string path16 = U16(path);
        // A short read gives -1, unlike the 0 for an empty or missing file, and the partly filled
        // buffer is not handed out.
        EXPECT_EQ(ReadWholeFile(path16.c_str(), &untouched), -1) << path;
        EXPECT_EQ(untouched, &marker) << path;
    }
    // Either path may be skipped, but if both were, the test would pass without having checked
    // anything.
    EXPECT_GT(exercised, 0);
}

TEST(GetFileLength, OfStreamAndNull) {
    TempFolder tmp;
    std::ofstream(tmp / "f") << "12345";
    FILE* f = std::fopen((tmp / "f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetFileLength(f), 5);
    std::fclose(f);
    EXPECT_EQ(GetFileLength(nullptr), 0);
}

TEST(GetModuleDirectory, IsTheFolderOfTheRunningProgram) {
    std::string expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    char16_t buffer[4096];
    ASSERT_EQ(GetModuleDirectory(buffer, 4096), 1);
    EXPECT_EQ(Utf16ToUtf8(buffer), expected);
    // The size counts UTF-16 units and includes the terminating zero, so a folder of 20 characters
    // needs 21. One less is refused rather than cut short.
    auto exact = static_cast<int32_t>(expected.size() + 1); // ASCII build paths
    EXPECT_EQ(GetModuleDirectory(buffer, exact), 1);
    EXPECT_EQ(GetModuleDirectory(buffer, exact - 1), 0);
    EXPECT_EQ(GetModuleDirectory(buffer, 0), 0);
}

// The path is passed by address because the function may replace it. It has to be a heap array,
// and whatever is left in the pointer afterwards is the caller's to free.
TEST(ResolveFilePath, JoinsBaseFolderOrProgramFolder) {
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "Image");
    std::ofstream(tmp / "Image/knob.png") << "x";

    std::u16string absolute = U16(tmp / "Image/knob.png");
    char16_t* path = U16HeapCopy(absolute);
    // A path that exists as given returns 1 and keeps its text; no base folder is needed.
    EXPECT_EQ(ResolveFilePath(&path, nullptr), 1);
    EXPECT_EQ(std::u16string(path), absolute);
    delete[] path;

    std::u16string base = U16(tmp.path());
    path = U16HeapCopy(u"\\Image\\knob.png");
    // 0 is returned even though the file was found under the base, so the caller has to look at
    // the pointer, not at the result. The two parts are simply joined, backslashes included.
    EXPECT_EQ(ResolveFilePath(&path, base.c_str()), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), base + u"\\Image\\knob.png");
    EXPECT_EQ(FileExists(path), 1);
    delete[] path;

    path = U16HeapCopy(u"\\Image\\none.png");
    EXPECT_EQ(ResolveFilePath(&path, base.c_str()), 0);
    // Found nowhere: the pointer is cleared, which leaves nothing here to delete.
    EXPECT_EQ(path, nullptr);

    // Without a usable base folder the program's folder is taken.
    std::string name = "resolve-" + std::to_string(getpid()) + ".tmp";
    // The program's folder is shared between runs, so the process id in the name keeps parallel
    // runs apart.
    std::string inProgramFolder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + name;
    std::ofstream(inProgramFolder) << "x";
    path = U16HeapCopy(U16("/" + name));
    std::u16string missingBase = U16(tmp / "nowhere");
    EXPECT_EQ(ResolveFilePath(&path, missingBase.c_str()), 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Utf16ToUtf8(path), inProgramFolder);
    delete[] path;
    // This file lies outside the temporary folder and has to be removed by hand.
    std::filesystem::remove(inProgramFolder);

    char16_t* none = nullptr;
    EXPECT_EQ(ResolveFilePath(&none, base.c_str()), 0);
    EXPECT_EQ(ResolveFilePath(nullptr, base.c_str()), 0);
}

// Owns one UDP socket for the length of a scope, so that its port is free again when the test or
// loop pass ends.
class Socket {
public:
    Socket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Socket() { close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

TEST(BindSocket, ReportsTheBoundPort) {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    Socket a;
    int32_t port = 0;
    // Asking for port 0 lets the system choose one; the choice comes back through the pointer and
    // is compared with getsockname.
    ASSERT_EQ(BindSocket(a.fd(), &port, loopback, 0, 1), 1);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ASSERT_EQ(getsockname(a.fd(), reinterpret_cast<sockaddr*>(&bound), &size), 0);
    EXPECT_EQ(port, ntohs(bound.sin_port));
    EXPECT_GT(port, 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // Taken port: failure, and the out port says so.
    Socket b;
    // Socket a is still open and holds the port. The preset 5 shows that -1 was really written.
    int32_t other = 5;
    EXPECT_EQ(BindSocket(b.fd(), &other, loopback, port, 0), 0);
    EXPECT_EQ(other, -1);
}

TEST(BindSocket, PortsWithHighLowByteStayPositive) {
    const uint8_t any[4] = {0, 0, 0, 0};
    // All ports tried lie above 32767, where a signed 16-bit reading would turn negative: 40200
    // would come back as -25336. Ports in use are passed over until one can be bound.
    for (int32_t wanted = 40000 + 200; wanted < 65000; wanted += 256) {
        Socket s;
        int32_t port = 0;
        if (BindSocket(s.fd(), &port, any, wanted, 0)) {
            EXPECT_EQ(port, wanted);
            return;
        }
    }
    FAIL() << "no free port found";
}

TEST(IPv4Text, ParseAndFormat) {
    struct Case {
        const char* text;
        uint8_t bytes[4];
    };
    // Parts left out are 0, and a part keeps its low byte: 300 is 256 + 44 and gives 44, -1 gives
    // 255. Text that is no number gives 0, and anything after the fourth part is ignored.
    const Case cases[] = {
        {"192.168.1.10", {192, 168, 1, 10}},
        {"10.0", {10, 0, 0, 0}},
        {"1.300.2.3", {1, 44, 2, 3}},
        {"", {0, 0, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"x.-1. 7.3", {0, 255, 7, 3}},
        {"1.2.3.99999999999", {1, 2, 3, 255}},
        // Only 19 characters count: the trailing 6 is not read.
        {"001.002.003.00000456", {1, 2, 3, 45}},
    };
    for (const Case& c : cases) {
        uint32_t v = ParseIPv4(c.text);
        uint8_t got[4];
        // The result holds the parts in memory in the order of the text, as inet_addr does, so the
        // bytes are compared rather than the number.
        std::memcpy(got, &v, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i], c.bytes[i]) << c.text << " part " << i;
        }
    }
    EXPECT_EQ(ParseIPv4(nullptr), 0u);
    EXPECT_EQ(ParseIPv4("192.168.1.10"), inet_addr("192.168.1.10"));

    // Room for the longest text, 15 characters, and its terminating zero.
    char out[16];
    const uint8_t a[4] = {192, 168, 1, 10}, b[4] = {255, 255, 255, 255};
    FormatIPv4(a, out);
    EXPECT_STREQ(out, "192.168.1.10");
    FormatIPv4(b, out);
    EXPECT_STREQ(out, "255.255.255.255");
}

TEST(SwapNibbles, ExchangesHalves) {
    static_assert(SwapNibbles(0x1F) == 0xF1);
    // The counter is an int because a uint8_t would wrap to 0 before reaching 256.
    for (int b = 0; b < 256; ++b) {
        uint8_t s = SwapNibbles(static_cast<uint8_t>(b));
        EXPECT_EQ(s >> 4, b & 0xF);
        EXPECT_EQ(s & 0xF, b >> 4);
    }
}

} // namespace
