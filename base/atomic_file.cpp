#include "base/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A temporary file of a writer that died mid-write is never renamed: it would stay for
// ever. One left this long is nobody's work in progress any more.
constexpr time_t kStaleTempSeconds = 60;

bool IsTempNameOf(std::string_view entry, std::string_view name) {
    // "." + name + "." + the six characters mkostemp puts in place of XXXXXX.
    if (entry.size() != name.size() + 8 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
        entry[name.size() + 1] != '.')
        return false;
    for (char c : entry.substr(name.size() + 2)) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}

// Removes stale temporary files of name in folder: regular files of our own naming only,
// never followed through a link.
void RemoveStaleTemps(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempNameOf(entry->d_name, name))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || now - st.st_mtime < kStaleTempSeconds)
            continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

} // namespace

int WriteFileAtomic(const std::string& path, const void* data, size_t size, bool synced) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden and unique, so a reader listing the folder never takes it for the file.
    std::string temp = (folder.empty() ? std::string() : folder) + "/." + name + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size && err == 0) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno != EINTR) {
            err = errno;
        } else if (n > 0) {
            done += static_cast<size_t>(n);
        }
    }
    // mkostemp makes the file private; the file it replaces decides the mode.
    struct stat old {};
    mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (err == 0 && fchmod(fd, mode) != 0) {
        err = errno;
    }
    if (err == 0 && synced && fsync(fd) != 0) {
        err = errno;
    }
    if (close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        unlink(temp.c_str());
    } else {
        RemoveStaleTemps(folder.empty() ? std::string("/") : folder, name);
    }
    return err;
}
