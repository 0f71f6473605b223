#pragma once
// BMP files: reading the uncompressed forms (1, 4, 8, 16, 24, 32 bits, bottom-up and
// top-down, bit-field masks) and writing 32-bit pictures.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/draw/surface.h"

namespace plat::detail {

// An invalid surface when the bytes are not a BMP this reader handles, or are damaged.
Surface DecodeBmp(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeBmp32(const Surface& surface);

} // namespace plat::detail
