/*
 * Folds a buffer into 64 bits, eight bytes a step in native byte order and then the tail byte by
 * byte, starting from the size.
 */
#include "base/content_hash.h"

#include <cstring>

uint64_t ContentHash(const uint8_t* data, size_t size) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001B3ull;
    return h ^ (h >> 29);
}
