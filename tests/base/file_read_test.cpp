// The one reader of files a user or a setting names: a regular file is read whole; anything
// else is refused with its reason, at once and without throwing.
#include "base/file_read.h"

#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FileRead, RegularFilesAreReadWhole) {
    TempFolder folder;
    const std::string text("one\0two\r\n", 9);
    Write(folder / "a.txt", text);
    Write(folder / "empty", "");
    std::string read;
    EXPECT_EQ(ReadRegularFile(folder / "a.txt", 9, &read), 0);
    EXPECT_EQ(read, text);
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_EQ(ReadRegularFile(folder / "empty", 9, &bytes), 0);
    EXPECT_TRUE(bytes.empty());
    // A link to a file reads as the file.
    ASSERT_EQ(symlink((folder / "a.txt").c_str(), (folder / "link").c_str()), 0);
    EXPECT_EQ(ReadRegularFile(folder / "link", 9, &read), 0);
    EXPECT_EQ(read, text);
}

// What is no regular readable file is refused with its reason, and leaves nothing read; a
// pipe without a writer does not hold the read up.
TEST(FileRead, OtherThingsAreRefusedWithTheirReason) {
    TempFolder folder;
    Write(folder / "big", std::string(10, 'x'));
    Write(folder / "locked", "secret");
    ASSERT_EQ(mkdir((folder / "x.vxm").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / "socket").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* what;
        std::string path;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", folder / "x.vxm", EISDIR, "Is a directory"},
        {"missing", folder / "none", ENOENT, "No such file or directory"},
        {"beyond the bound", folder / "big", EFBIG, "File too large"},
        {"pipe", folder / "pipe", kFileNotRegular, "Not a regular file"},
        {"socket", folder / "socket", ENXIO, "No such device or address"},
        {"device", "/dev/zero", kFileNotRegular, "Not a regular file"},
        {"unreadable", folder / "locked", EACCES, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<UnreadableFile> locked;
        if (c.error == EACCES)
            locked = std::make_unique<UnreadableFile>(c.path);
        std::string read = "old";
        EXPECT_EQ(ReadRegularFile(c.path, 9, &read), c.error);
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(FileErrorText(c.error), c.reason);
    }
    close(sock);
}

} // namespace
