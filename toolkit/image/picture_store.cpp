/*
 * Saves decoded pictures into one hashed file and maps that file back on a later start.
 * WritePictureStore builds head, records and pixels in a single buffer, adds the hash last and
 * hands the buffer to WriteCacheFile. PictureStore::Open checks the head first, then each record,
 * and gives out pictures whose pixels point into the mapping. The mapping lives as long as the
 * PictureStore, so whoever draws from those pixels must keep the shared pointer. PackHasher
 * supplies the size and hash that tie a file to its pack, so the pack must be hashed to its end
 * before either is used.
 */
#include "toolkit/image/picture_store.h"

#include "base/mapped_file.h"
#include "platform/draw/image.h"

#include <sys/mman.h>

#include <cstring>
#include <limits>
#include <new>

namespace toolkit {

namespace {

// Eight bytes with no terminating zero; the last is the number 1, not the character.
constexpr char kMagic[8] = {'Q', 'H', 'D', 'P', 'I', 'C', 'T', 1};
// Raise this whenever the head, the records or the alignment change, so that Open refuses files in
// the former layout.
constexpr uint32_t kLayoutVersion = 1;
constexpr size_t kPixelAlignment = 64;
// The largest picture the decoder takes, as the cache's.
constexpr int64_t kMaxSide = 32768;
constexpr int64_t kMaxPixels = int64_t(1) << 26;

// Rounds up to the next multiple of 64 and leaves multiples as they are: 100 gives 163 / 64 * 64 =
// 128, and 64 stays 64.
size_t AlignUp(size_t value) {
    return (value + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
}

// One record read and checked against the file's length; false when it does not hold together.
bool ReadRecord(const uint8_t* base, size_t length, size_t tableEnd, const uint8_t* record,
                StoredPicture* out) {
    const uint64_t offset = LoadNative<uint64_t>(record);
    const uint32_t width = LoadNative<uint32_t>(record + 8);
    const uint32_t height = LoadNative<uint32_t>(record + 12);
    const uint32_t stride = LoadNative<uint32_t>(record + 16);
    const uint32_t units = LoadNative<uint32_t>(record + 20);
    // The side limits are tested first and the product is taken in 64 bits, so it cannot overflow.
    // 32768 x 2048 is exactly 2^26 pixels and passes; one more row fails.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * int64_t(height) > kMaxPixels || units == 0 || units > kPictureStoreKeyUnits)
        return false;
    if (stride != static_cast<uint32_t>(plat::Surface::StrideFor(static_cast<int>(width))))
        return false;
    const uint64_t bytes = uint64_t(stride) * height;
    // Pixels must start after the table and end inside the file. Testing offset > length first
    // keeps length - offset from wrapping below zero.
    if (offset < tableEnd || offset % kPixelAlignment != 0 || offset > length || bytes > length - offset)
        return false;
    // At most 260 units follow the 24 bytes of numbers, and 24 + 260 * 2 = 544, so the copy stays
    // inside its record.
    out->key.resize(units);
    std::memcpy(out->key.data(), record + 24, units * sizeof(char16_t));
    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    out->stride = static_cast<int32_t>(stride);
    out->pixels = const_cast<uint8_t*>(base) + offset;
    return true;
}

} // namespace

void PackHasher::Add(const uint8_t* data, size_t size) {
    uint64_t h = hash_;
    // The running hash carries over between calls, so the pack may be fed in pieces of any size,
    // as long as they come in order.
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001B3ull;
    }
    hash_ = h;
    size_ += size;
}

std::shared_ptr<PictureStore> PictureStore::Open(const std::string& path, uint64_t packSize,
                                                 uint64_t packHash) {
    // Writable: a surface drawn on changes its own copy of a page, never the file.
    MappedFile file;
    if (!MapRegularFile(path, kPictureStoreHeadBytes, std::numeric_limits<size_t>::max(), true, false, &file))
        return nullptr;
    // The constructor is private, which rules out make_shared. The store takes over the mapping
    // before any check, so each early return below unmaps it through the destructor.
    std::shared_ptr<PictureStore> store(new PictureStore);
    store->base_ = file.base;
    store->length_ = file.length;
    const size_t length = file.length;
    const auto* bytes = static_cast<const uint8_t*>(file.base);
    // The cheap head fields come first; the content hash, which reads the whole file, runs only
    // when they all match.
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || LoadNative<uint32_t>(bytes + 8) != kLayoutVersion ||
        LoadNative<uint32_t>(bytes + 12) != plat::DecoderVersion() ||
        LoadNative<uint64_t>(bytes + 16) != packSize || LoadNative<uint64_t>(bytes + 24) != packHash ||
        LoadNative<uint32_t>(bytes + 36) != kPictureStoreRecordBytes ||
        LoadNative<uint64_t>(bytes + 40) !=
            ContentHash(bytes + kPictureStoreHeadBytes, length - kPictureStoreHeadBytes))
        return nullptr;
    const uint32_t count = LoadNative<uint32_t>(bytes + 32);
    // The count sits in the head, which the hash does not cover, so it is bounded by the file's
    // length here. Dividing avoids an overflowing product: 1152 bytes leave 1088 after the head,
    // room for 2 records.
    if (count > (length - kPictureStoreHeadBytes) / kPictureStoreRecordBytes)
        return nullptr;
    const size_t tableEnd = kPictureStoreHeadBytes + size_t(count) * kPictureStoreRecordBytes;
    store->pictures_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + kPictureStoreHeadBytes + size_t(i) * kPictureStoreRecordBytes;
        // One bad record rejects the whole file; no partial list is returned.
        if (!ReadRecord(bytes, length, tableEnd, record, &store->pictures_[i]))
            return nullptr;
    }
    return store;
}

PictureStore::~PictureStore() {
    if (base_)
        munmap(base_, length_);
}

bool WritePictureStore(const std::string& path, uint64_t packSize, uint64_t packHash,
                       const std::vector<PictureToStore>& pictures) {
    if (path.empty() || pictures.size() > std::numeric_limits<uint32_t>::max())
        return false;
    // Everything is checked before memory is taken. The stride must be the standard one because
    // ReadRecord refuses any other.
    for (const PictureToStore& p : pictures) {
        if (!p.image || !p.image->Valid() ||
            p.image->Stride() != plat::Surface::StrideFor(p.image->Width()) || p.key.empty() ||
            p.key.size() > kPictureStoreKeyUnits)
            return false;
    }
    // This sum must follow the same steps as the offset `at` below. One picture with stride 40 and
    // 10 rows: 64 + 544 = 608 rounds to 640, plus 400 is 1040, rounded to 1088.
    size_t total = AlignUp(kPictureStoreHeadBytes + pictures.size() * kPictureStoreRecordBytes);
    for (const PictureToStore& p : pictures)
        total = AlignUp(total + size_t(p.image->Stride()) * size_t(p.image->Height()));
    std::vector<uint8_t> file;
    try {
        // Zero-filling also settles the reserved head bytes, the key padding and the gaps between
        // pictures.
        file.assign(total, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* head = file.data();
    std::memcpy(head, kMagic, sizeof kMagic);
    StoreNative<uint32_t>(head + 8, kLayoutVersion);
    StoreNative<uint32_t>(head + 12, plat::DecoderVersion());
    StoreNative<uint64_t>(head + 16, packSize);
    StoreNative<uint64_t>(head + 24, packHash);
    StoreNative<uint32_t>(head + 32, static_cast<uint32_t>(pictures.size()));
    StoreNative<uint32_t>(head + 36, static_cast<uint32_t>(kPictureStoreRecordBytes));
    size_t at = AlignUp(kPictureStoreHeadBytes + pictures.size() * kPictureStoreRecordBytes);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const plat::Surface& image = *pictures[i].image;
        const auto stride = static_cast<size_t>(image.Stride());
        uint8_t* record = head + kPictureStoreHeadBytes + i * kPictureStoreRecordBytes;
        StoreNative<uint64_t>(record, at);
        StoreNative<uint32_t>(record + 8, static_cast<uint32_t>(image.Width()));
        StoreNative<uint32_t>(record + 12, static_cast<uint32_t>(image.Height()));
        StoreNative<uint32_t>(record + 16, static_cast<uint32_t>(stride));
        StoreNative<uint32_t>(record + 20, static_cast<uint32_t>(pictures[i].key.size()));
        std::memcpy(record + 24, pictures[i].key.data(), pictures[i].key.size() * sizeof(char16_t));
        for (int y = 0; y < image.Height(); ++y)
            std::memcpy(head + at + size_t(y) * stride, image.Row(y), stride);
        at = AlignUp(at + stride * size_t(image.Height()));
    }
    // Must come after all records and pixels are in place, since it hashes everything behind the
    // head, gaps included, just as Open does.
    StoreNative<uint64_t>(head + 40,
                          ContentHash(head + kPictureStoreHeadBytes, file.size() - kPictureStoreHeadBytes));
    return WriteCacheFile(path, file.data(), file.size());
}

} // namespace toolkit
