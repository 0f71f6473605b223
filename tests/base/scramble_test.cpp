/*
 * Checks that Scramble and Unscramble undo each other in place, and that Unscramble returns the
 * sum of the bytes as they were stored. The byte swaps and the bit swaps are also tested alone,
 * with small buffers whose results can be followed by hand. The last test shows how a long buffer
 * may be unscrambled in pieces.
 */
#include "base/scramble.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

TEST(Scramble, RestoresEveryLengthUpTo64AndSumsStoredBytes) {
    std::mt19937 rng(7);
    for (size_t n = 0; n <= 64; ++n) {
        std::vector<uint8_t> plain = RandomBytes(rng, n);
        std::vector<uint8_t> buf = plain;
        Scramble(buf.data(), buf.size());
        // An empty buffer cannot differ, and a very short one may come out unchanged.
        if (n >= 8) {
            EXPECT_NE(buf, plain) << n;
        }
        // Summed before Unscramble overwrites the buffer. The uint64_t start value makes the sum
        // 64 bits wide.
        uint64_t stored = std::accumulate(buf.begin(), buf.end(), uint64_t{0});
        EXPECT_EQ(Unscramble(buf.data(), buf.size()), stored) << n;
        EXPECT_EQ(buf, plain) << n;
    }
}

TEST(Scramble, ByteStepSwapsOnlyPairsInsideTheBuffer) {
    std::vector<uint8_t> buf(13);
    std::iota(buf.begin(), buf.end(), 0);
    // In the second block the pair (0,5) would be 8 and 13, one past the last index, so byte 8
    // stays.
    UnscrambleBytes(buf.data(), buf.size());
    // Pairs (0,5) (2,7) (1,4) (3,6) in the first block; of the 5-byte second block only
    // (1,4) lies wholly inside.
    EXPECT_EQ(buf, (std::vector<uint8_t>{5, 4, 7, 6, 1, 0, 3, 2, 8, 12, 10, 11, 9}));
}

TEST(Scramble, BitStepKeepsZeroAndAllOnesAndSumsTheOldValues) {
    std::vector<uint8_t> buf = {0x00, 0xFF, 0x01, 0x00, 0x80};
    uint64_t sum = UnscrambleBits(buf.data(), buf.size());
    EXPECT_EQ(sum, 0xFFu + 0x01u + 0x80u);
    EXPECT_EQ(buf[0], 0x00);
    EXPECT_EQ(buf[1], 0xFF);
    EXPECT_EQ(buf[2], 0x08); // bit 0 <-> bit 3
    EXPECT_EQ(buf[3], 0x00);
    EXPECT_EQ(buf[4], 0x10); // bit 7 <-> bit 4
}

TEST(Scramble, PiecesOnEightByteBoundariesUnscrambleAlone) {
    std::mt19937 rng(11);
    std::vector<uint8_t> plain = RandomBytes(rng, 100);
    std::vector<uint8_t> whole = plain;
    Scramble(whole.data(), whole.size());
    std::vector<uint8_t> pieces = whole;
    Unscramble(pieces.data(), 16);
    Unscramble(pieces.data() + 16, 40);
    // The pieces start at 0, 16 and 56, all multiples of 8, so no swapped pair is split. Only the
    // last may have an uneven length.
    Unscramble(pieces.data() + 56, 44); // runs to the end, not a multiple of 8
    EXPECT_EQ(pieces, plain);
}

} // namespace
