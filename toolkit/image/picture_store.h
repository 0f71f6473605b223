#pragma once
// The image pack's pictures as the last run decoded them, kept in a file of the user's cache
// folder: a start maps them from there and draws from them in place instead of decoding the
// pack's PNGs again (the decoding was a sixth of the start's processor time). The file is
// bound to the pack by its size and a hash of its bytes and to the decoder's version; a file
// made for another pack or decoder, or one that does not hold together or whose content does not
// match its hash (it is written without a flush to the disk, so as not to hold up the program's
// end, and may come back damaged after a crash), is not used, and the next save replaces it.
//
// Layout (native byte order: the file never leaves its machine):
//   0   8    "QHDPICT" and 1
//   8   4    layout version (1)
//   12  4    decoder version (plat::DecoderVersion)
//   16  8    pack size in bytes
//   24  8    pack hash (PackHasher)
//   32  4    picture count
//   36  4    record size (544)
//   40  8    hash of everything after the head (ContentHash)
//   48  16   zero
//   64       a record a picture: offset of its pixels (8), width (4), height (4), stride (4),
//            key length in UTF-16 units (4), key (260 UTF-16 units, zero-padded)
//   then the pixels of each picture, premultiplied ARGB rows stride bytes apart, each picture
//   starting at a multiple of 64.

#include "base/content_hash.h"
#include "platform/draw/surface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

inline constexpr size_t kPictureStoreHeadBytes = 64;
inline constexpr size_t kPictureStoreRecordBytes = 544;
inline constexpr size_t kPictureStoreKeyUnits = 260;

// Hashes the pack as it is read (FNV-1a, 64 bits): a change detector, not a check against
// someone who can write the user's files anyway.
class PackHasher {
public:
    void Add(const uint8_t* data, size_t size);
    uint64_t Value() const { return hash_; }
    uint64_t Size() const { return size_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
    uint64_t size_ = 0;
};

struct StoredPicture {
    std::u16string key;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr; // inside the mapping, copied on write
};

class PictureStore {
public:
    // The file mapped, when it was made for this pack and this decoder and holds together;
    // null otherwise (a missing file included).
    static std::shared_ptr<PictureStore> Open(const std::string& path, uint64_t packSize, uint64_t packHash);
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    const std::vector<StoredPicture>& Pictures() const { return pictures_; }

private:
    PictureStore() = default;
    void* base_ = nullptr;
    size_t length_ = 0;
    std::vector<StoredPicture> pictures_;
};

struct PictureToStore {
    std::u16string key;
    const plat::Surface* image = nullptr;
};

// Writes the pictures (keys of at most 260 units, valid surfaces) for the pack under a temporary
// name beside path, then renames it over path, so a start mapping the old file keeps it whole;
// makes the folder first. False, with nothing left behind, when any of it fails.
bool WritePictureStore(const std::string& path, uint64_t packSize, uint64_t packHash,
                       const std::vector<PictureToStore>& pictures);

} // namespace toolkit
