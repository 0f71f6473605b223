/*
 * Maps cache files for reading in place and writes them back whole. The mapping outlives the
 * descriptor, which is closed on success and failure alike, and out is filled only once the
 * mapping stands.
 */
#include "base/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"

bool MapRegularFile(const std::string& path, size_t minBytes, size_t maxBytes, bool writable, bool populate,
                    MappedFile* out) {
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    void* base = MAP_FAILED;
    size_t length = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) >= minBytes &&
        uint64_t(st.st_size) <= maxBytes) {
        length = size_t(st.st_size);
        // MAP_PRIVATE is what allows PROT_WRITE on a descriptor opened read-only: changed pages
        // are copied for this process.
        base = mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                    MAP_PRIVATE | (populate && !writable ? MAP_POPULATE : 0), fd, 0);
    }
    close(fd);
    if (base == MAP_FAILED)
        return false;
    out->base = base;
    out->length = length;
    return true;
}

bool WriteCacheFile(const std::string& path, const void* data, size_t size) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // An error here is not looked at: without the folder the write below fails and gives false.
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    return WriteFileAtomic(path, data, size, false) == 0;
}
