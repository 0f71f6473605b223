/*
 * Permutes bytes within 8-byte blocks and bits within each byte, in place. The bit step goes
 * through a table built at compile time from the pair list, and both directions share the same two
 * step functions.
 */
#include "base/scramble.h"

#include <array>
#include <utility>

namespace {

template <size_t N> constexpr bool PairsAreDisjoint(const uint8_t (&pairs)[N][2], int limit) {
    bool used[8] = {};
    for (const auto& pair : pairs) {
        for (uint8_t p : pair) {
            // The range test comes first so that used is not indexed out of bounds; limit must not
            // exceed 8.
            if (p >= limit || used[p]) {
                return false;
            }
            used[p] = true;
        }
    }
    return true;
}

// Disjoint pairs make each step undo itself when applied twice.
static_assert(PairsAreDisjoint(kScrambleBytePairs, 8));
static_assert(PairsAreDisjoint(kScrambleBitPairs, 8));

constexpr std::array<uint8_t, 256> MakeBitTable() {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int b = value;
        for (const auto& pair : kScrambleBitPairs) {
            // Flipping both bits swaps them when they differ: 0x01 becomes 0x08 through pair {0,
            // 3}.
            if (((b >> pair[0]) & 1) != ((b >> pair[1]) & 1)) {
                b ^= (1 << pair[0]) | (1 << pair[1]);
            }
        }
        table[static_cast<size_t>(value)] = static_cast<uint8_t>(b);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kBitTable = MakeBitTable();

} // namespace

void UnscrambleBytes(uint8_t* buffer, size_t length) {
    for (size_t block = 0; block < length; block += 8) {
        size_t room = length - block;
        for (const auto& pair : kScrambleBytePairs) {
            // In a short last block of 5 bytes, only pair {1, 4} is swapped.
            if (pair[0] < room && pair[1] < room) {
                std::swap(buffer[block + pair[0]], buffer[block + pair[1]]);
            }
        }
    }
}

uint64_t UnscrambleBits(uint8_t* buffer, size_t length) {
    uint64_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum += buffer[i];
        buffer[i] = kBitTable[buffer[i]];
    }
    return sum;
}

uint64_t Unscramble(uint8_t* buffer, size_t length) {
    // Moving bytes leaves their sum unchanged, so the bit step still returns the stored sum.
    UnscrambleBytes(buffer, length);
    return UnscrambleBits(buffer, length);
}

void Scramble(uint8_t* buffer, size_t length) {
    UnscrambleBits(buffer, length);
    UnscrambleBytes(buffer, length);
}
