#pragma once
// The program's two-step scramble of packs, firmware images and scrambled XML.
// Both steps are their own inverse; Scramble runs them in the opposite order to
// Unscramble. Both work inside 8-byte blocks and single bytes, so any piece that
// starts a multiple of 8 bytes into a scrambled buffer, and is a multiple of 8 long or
// runs to the end, unscrambles correctly on its own.
//
// The tables are fixed for every writer and reader of our files: changing them makes
// every existing pack and firmware image unreadable.

#include <cstddef>
#include <cstdint>

// Pairs of byte positions exchanged inside each 8-byte block.
inline constexpr uint8_t kScrambleBytePairs[][2] = {{0, 5}, {2, 7}, {1, 4}, {3, 6}};

// Pairs of bit numbers exchanged inside each byte.
inline constexpr uint8_t kScrambleBitPairs[][2] = {{0, 3}, {6, 1}, {2, 5}, {7, 4}};

// Byte step then bit step, in place; returns the sum of the buffer's bytes as stored.
uint64_t Unscramble(uint8_t* buffer, size_t length);

// The byte step alone: pairs are exchanged only where both positions lie in the buffer.
void UnscrambleBytes(uint8_t* buffer, size_t length);

// The bit step alone; returns the sum of the bytes as they were before it (zero bytes
// are passed over and stay zero).
uint64_t UnscrambleBits(uint8_t* buffer, size_t length);

// The inverse of Unscramble: bit step, then byte step.
void Scramble(uint8_t* buffer, size_t length);
