/*
 * Converts between BMP bytes in memory and a Surface. Decoding checks the headers, sizes and
 * offsets against the buffer length first, then reduces every accepted pixel format to
 * premultiplied 32-bit values with alpha in the top byte, using the bit-mask channels for 16-bit
 * and masked 32-bit pixels. Encoding writes a single form, 32-bit uncompressed with a 40-byte
 * header, which the decoder reads through its plain 32-bit path. Neither direction keeps state
 * between calls.
 */
#include "platform/draw/bmp.h"

#include <cstring>

namespace plat::detail {
namespace {

// Pictures above this many pixels are refused rather than allocated from a size field.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
// Limits each side separately, since the pixel limit alone would admit a very long, thin picture.
// Both apply: 32768 x 32768 passes here but fails kMaxPixels.
constexpr int kMaxSide = 32768;

// Assembles the value byte by byte, so p needs no alignment. The top byte is widened to unsigned
// before the shift because 0x80 or more shifted by 24 would not fit an int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

// One colour channel described by a bit mask of a 16- or 32-bit pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Finds the lowest set bit, then counts the run of ones above it: 0x03E0 gives shift 5 and
    // bits 5. A zero mask must return early, or the search for a set bit would never end; bits
    // then stays 0, which callers test to detect an absent alpha channel.
    explicit Channel(uint32_t m) : mask(m) {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    // Scales the field to 0-255 with rounding. For a 5-bit channel max is 31, so 31 becomes 255
    // and 16 becomes (4080 + 15) / 31 = 132.
    uint8_t Get(uint32_t pixel) const {
        if (!bits)
            return 0;
        uint32_t v = (pixel & mask) >> shift;
        uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        return uint8_t((uint64_t(v) * 255 + max / 2) / max);
    }
};

// Rounds each product to nearest: alpha 128 and colour 100 give (12800 + 127) / 255 = 50. Alpha
// 255 leaves colours unchanged.
uint32_t Premultiply(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    auto pm = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
    return (uint32_t(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

} // namespace

// Returns a default Surface when the data is refused. Each read of the buffer relies on a size
// check made before it, so keep the checks ahead of the reads when changing the order.
Surface DecodeBmp(const uint8_t* data, size_t size) {
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return Surface();
    uint32_t pixelOffset = Le32(data + 10);
    uint32_t headerSize = Le32(data + 14);
    if (headerSize < 12 || 14 + uint64_t(headerSize) > size)
        return Surface();

    int64_t width, height;
    int bpp;
    uint32_t compression = 0, coloursUsed = 0;
    int paletteEntry = 4;
    if (headerSize == 12) {
        width = Le16(data + 18);
        height = int16_t(Le16(data + 20));
        bpp = Le16(data + 24);
        paletteEntry = 3;
    } else {
        if (headerSize < 40)
            return Surface();
        // The cast to signed keeps a negative height, which marks rows stored top to bottom.
        // Holding it in 64 bits lets even the lowest 32-bit value be negated below.
        width = int32_t(Le32(data + 18));
        height = int32_t(Le32(data + 22));
        bpp = Le16(data + 28);
        compression = Le32(data + 30);
        coloursUsed = Le32(data + 46);
    }
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        uint64_t(width) * uint64_t(height) > kMaxPixels)
        return Surface();

    // Bit-field masks: inside a V2+ header, or right after a 40-byte one.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t afterHeader = 14 + headerSize;
    if (compression == 3 || compression == 6) {
        if (bpp != 16 && bpp != 32)
            return Surface();
        if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i)
                masks[i] = Le32(data + 54 + 4 * i);
            if (headerSize >= 56)
                masks[3] = Le32(data + 66);
        } else {
            size_t n = compression == 6 ? 4 : 3;
            if (afterHeader + 4 * n > size)
                return Surface();
            for (size_t i = 0; i < n; ++i)
                masks[i] = Le32(data + afterHeader + 4 * i);
            // Moves past the masks so that the pixel offset check below also rejects pixels that
            // would overlap them.
            afterHeader += 4 * n;
        }
    } else if (compression != 0) {
        return Surface(); // run-length and embedded JPEG/PNG forms are not read
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Surface();

    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        // A zero count means the full table for the depth, such as 16 entries at 4 bits.
        uint64_t count = coloursUsed ? coloursUsed : (1u << bpp);
        if (count > 256)
            count = 256;
        if (afterHeader + count * paletteEntry > size)
            return Surface();
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = data + afterHeader + i * paletteEntry;
            palette.push_back(0xFF000000u | (e[2] << 16) | (e[1] << 8) | e[0]);
        }
    }

    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, which round up to 12
    // bytes. The 64-bit arithmetic keeps the bounds check below from wrapping.
    uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
    if (pixelOffset < afterHeader || pixelOffset + stride * uint64_t(height) > size)
        return Surface();

    Surface out{int(width), int(height)};
    if (!out.Valid())
        return out;
    Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    // Plain 32-bit files often leave the fourth byte 0: then the picture is opaque.
    bool plainAlpha = false;
    if (bpp == 32 && compression == 0) {
        // One nonzero fourth byte anywhere makes the whole picture use its alpha, so this scan has
        // to finish before any pixel is converted.
        for (int64_t y = 0; y < height && !plainAlpha; ++y) {
            const uint8_t* row = data + pixelOffset + uint64_t(y) * stride;
            for (int64_t x = 0; x < width; ++x)
                if (row[4 * x + 3]) {
                    plainAlpha = true;
                    break;
                }
        }
    }
    for (int64_t y = 0; y < height; ++y) {
        // Stored rows run bottom to top unless the height was negative. With height 3, output row
        // 0 comes from stored row 2.
        const uint8_t* row = data + pixelOffset + uint64_t(topDown ? y : height - 1 - y) * stride;
        uint32_t* dst = out.MutableRow(int(y));
        for (int64_t x = 0; x < width; ++x) {
            uint32_t px = 0xFF000000u;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                int perByte = 8 / bpp;
                uint8_t byte = row[x / perByte];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                int shift = 8 - bpp * int(x % perByte + 1);
                uint32_t index = (byte >> shift) & ((1u << bpp) - 1);
                // The palette can be shorter than the depth allows, so an index past its end
                // becomes opaque black.
                px = index < palette.size() ? palette[index] : 0xFF000000u;
                break;
            }
            case 16: {
                uint32_t v = Le16(row + 2 * x);
                px = Premultiply(a.bits ? a.Get(v) : 255, r.Get(v), g.Get(v), b.Get(v));
                break;
            }
            case 24:
                px = 0xFF000000u | (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
                break;
            case 32: {
                const uint8_t* p = row + 4 * x;
                if (compression == 0) {
                    px = Premultiply(plainAlpha ? p[3] : 255, p[2], p[1], p[0]);
                } else {
                    uint32_t v = Le32(p);
                    px = Premultiply(a.bits ? a.Get(v) : 255, r.Get(v), g.Get(v), b.Get(v));
                }
                break;
            }
            }
            dst[x] = px;
        }
    }
    return out;
}

std::vector<uint8_t> EncodeBmp32(const Surface& surface) {
    int w = surface.Width(), h = surface.Height();
    // Four bytes per pixel already make every row a multiple of 4, so no padding is needed. A 2 x
    // 2 surface gives 16 bytes of pixels and a 70-byte file.
    size_t image = size_t(w) * size_t(h) * 4;
    std::vector<uint8_t> out(54 + image, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, uint32_t(out.size()));
    Put32(out, 10, 54);
    // Fields not written here keep the zero the buffer was filled with, including the compression
    // field at 30, which marks the pixels as uncompressed.
    Put32(out, 14, 40);
    Put32(out, 18, uint32_t(w));
    Put32(out, 22, uint32_t(h)); // positive: bottom-up rows
    Put16(out, 26, 1);
    Put16(out, 28, 32);
    Put32(out, 34, uint32_t(image));
    Put32(out, 38, 3780); // 96 dots per inch
    Put32(out, 42, 3780);
    size_t at = 54;
    // Starts at the last row to match the positive height in the header.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            Argb c = surface.ColorAt(x, y);
            out[at++] = BlueOf(c);
            out[at++] = GreenOf(c);
            out[at++] = RedOf(c);
            out[at++] = AlphaOf(c);
        }
    }
    return out;
}

} // namespace plat::detail
