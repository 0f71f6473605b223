// The cache files' content hash: every byte, its place and the length count, in the words
// and in the bytes after the last whole word alike.

#include "base/content_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> CountingBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

TEST(ContentHash, EveryByteItsPlaceAndTheLengthChangeIt) {
    std::set<uint64_t> seen;
    // 0 to 99 bytes: up to twelve words, with 0 to 7 bytes after them.
    for (size_t size = 0; size < 100; ++size) {
        const std::vector<uint8_t> bytes = CountingBytes(size);
        const uint64_t hash = ContentHash(bytes.data(), bytes.size());
        EXPECT_TRUE(seen.insert(hash).second) << "the length alone must change it: " << size;
        EXPECT_EQ(hash, ContentHash(bytes.data(), bytes.size())) << size;
        for (size_t at = 0; at < size; ++at) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= static_cast<uint8_t>(1u << (at % 8));
            EXPECT_NE(ContentHash(changed.data(), changed.size()), hash) << size << " byte " << at;
        }
        // Two words trading places.
        for (size_t a = 0; a + 8 <= size; a += 8)
            for (size_t b = a + 8; b + 8 <= size; b += 8) {
                std::vector<uint8_t> swapped = bytes;
                for (size_t k = 0; k < 8; ++k)
                    std::swap(swapped[a + k], swapped[b + k]);
                EXPECT_NE(ContentHash(swapped.data(), swapped.size()), hash)
                    << size << " words " << a << ", " << b;
            }
    }
}

} // namespace
