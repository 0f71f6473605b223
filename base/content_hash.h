#pragma once
// A quick 64-bit hash of a file's bytes, eight bytes a step: how the program's cache files check
// that what they read back is what was written (they are written without a flush to the disk,
// and a crash may leave them damaged). A change detector, not a check against someone who can
// write the user's files anyway.

#include <cstddef>
#include <cstdint>

uint64_t ContentHash(const uint8_t* data, size_t size);
