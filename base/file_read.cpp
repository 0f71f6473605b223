/*
 * Opens, checks and reads a file in one template, so the vector and the string overload follow the
 * same rules. Kind and size are checked on the open descriptor, not the path, and the loop then
 * goes by what read returns, as the size from fstat may be out of date.
 */
#include "base/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <class Buffer> int ReadInto(const std::string& path, size_t maxBytes, Buffer* out) {
    out->clear();
    // Non-blocking, so a FIFO cannot hold the open up waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = kFileNotRegular;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        error = EFBIG;
    if (error) {
        close(fd);
        return error;
    }
    // The file may grow while it is read: one byte beyond the bound tells.
    out->resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    // With maxBytes 100 and a file that grew from 60 to 150 bytes, the buffer goes from 61 to 101,
    // the loop ends with done at 101, and the result is EFBIG.
    while (done <= maxBytes) {
        // A full buffer must grow first: a read of zero bytes would look like the end of the file.
        if (done == out->size())
            out->resize(std::min(out->size() * 2, maxBytes + 1));
        const ssize_t n = read(fd, out->data() + done, out->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (!error && done > maxBytes)
        error = EFBIG;
    if (error) {
        out->clear();
        return error;
    }
    out->resize(done);
    return 0;
}

} // namespace

int ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out) {
    return ReadInto(path, maxBytes, out);
}

int ReadRegularFile(const std::string& path, size_t maxBytes, std::string* out) {
    return ReadInto(path, maxBytes, out);
}

std::string FileErrorText(int error) {
    if (error == kFileNotRegular)
        return "Not a regular file";
    return std::strerror(error);
}
