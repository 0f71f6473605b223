#pragma once
// The program's cache files (files it can make again): mapped whole and private, so they are read
// in place, read-only or writable with the changes kept in this process's copy of the pages (the
// file stays as it is); written whole.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct MappedFile {
    void* base = nullptr;
    size_t length = 0;
};

// False (out untouched) unless path names a regular file of minBytes to maxBytes that maps.
// populate maps every page at once instead of on first touch; for a read-only mapping only (a
// writable private one would be copied page by page as if written to). The caller unmaps it.
bool MapRegularFile(const std::string& path, size_t minBytes, size_t maxBytes, bool writable, bool populate,
                    MappedFile* out);

// A value of such a file (native byte order, any alignment), read or written in place.
template <typename T> T LoadNative(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <typename T> void StoreNative(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Replaces the file (WriteFileAtomic), its folder made first, without the flush to the disk: a
// cache file checks its own content, and a flush can hold up the program's end for seconds.
bool WriteCacheFile(const std::string& path, const void* data, size_t size);
