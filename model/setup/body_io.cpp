/*
 * Decodes and encodes the two kinds of value a body stores, 32-bit integers and doubles. The
 * reader checks for room, moves its cursor and then decodes; once a check fails, Has() stays
 * false, so later reads give zero too and the cursor no longer moves. The writer appends at the
 * end of the caller's vector and keeps no position.
 */
#include "model/setup/body_io.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Bodies are little-endian; on such hosts a value is one plain load.
template <class T> T LoadLittleEndian(const uint8_t* p) {
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    Bits bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, p, sizeof bits);
    } else {
        // Starts at the highest address so that p[0] ends as the low byte: 01 02 00 00 gives 513.
        for (int i = int(sizeof bits) - 1; i >= 0; --i)
            bits = bits << 8 | p[i];
    }
    return std::bit_cast<T>(bits);
}

} // namespace

int32_t BodyReader::Int() {
    if (!Has(4)) {
        Fail();
        return 0;
    }
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += 4;
    return LoadLittleEndian<int32_t>(p);
}

double BodyReader::Double() {
    if (!Has(8)) {
        Fail();
        return 0.0;
    }
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += 8;
    const double value = LoadLittleEndian<double>(p);
    // Written this way, NaN fails the test too.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
        outOfRange_ = true;
    return value;
}

void BodyReader::Skip(size_t count) {
    if (!Has(count)) {
        Fail();
        return;
    }
    pos_ += count;
}

void BodyWriter::Int(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const size_t at = out_.size();
    out_.resize(at + 4);
    // Shifting gives the same bytes on hosts of either order: 513 is stored as 01 02 00 00.
    for (int i = 0; i < 4; ++i)
        out_[at + i] = uint8_t(v >> (8 * i));
}

void BodyWriter::Double(double value) {
    const uint64_t v = std::bit_cast<uint64_t>(value);
    const size_t at = out_.size();
    out_.resize(at + 8);
    for (int i = 0; i < 8; ++i)
        out_[at + i] = uint8_t(v >> (8 * i));
}

void BodyWriter::Bytes(const uint8_t* data, size_t count) {
    out_.insert(out_.end(), data, data + count);
}
