#pragma once
// A read's reply bytes with little-endian accessors. Every accessor checks its offset against
// the reply's length and reads 0 beyond it, so a decoder never reads past what the unit's
// build sends.

#include "device/protocol/device_protocol.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace device {

// A view of reply bytes; the bytes outlive it.
class ReplyBytes {
public:
    ReplyBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    ReplyBytes(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    size_t Size() const { return size_; }
    uint8_t U8(size_t i) const { return i < size_ ? data_[i] : 0; }
    int Bit(size_t i, int bit) const { return (U8(i) >> bit) & 1; }
    uint16_t U16(size_t i) const { return static_cast<uint16_t>(U8(i) | (U8(i + 1) << 8)); }
    int32_t I32(size_t i) const {
        const uint32_t v = uint32_t(U8(i)) | uint32_t(U8(i + 1)) << 8 | uint32_t(U8(i + 2)) << 16 |
                           uint32_t(U8(i + 3)) << 24;
        return static_cast<int32_t>(v);
    }
    double F32(size_t i) const {
        const uint32_t v = static_cast<uint32_t>(I32(i));
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    // A linear gain as dB, the unit's way: 20 log10(g + 1e-8).
    double Db(size_t i) const { return LinearToDb(F32(i)); }
    // Bit n mod 8 of byte first + n / 8.
    int BitOf(size_t first, int n) const { return Bit(first + size_t(n / 8), n % 8); }

    static double LinearToDb(double g) { return 20.0 * std::log10(g + 1e-8); }

private:
    const uint8_t* data_;
    size_t size_;
};

// The reply as the transaction copied it out; received: there is something to decode.
struct DeviceProtocol::Reply {
    bool received = false;
    std::vector<uint8_t> bytes;

    ReplyBytes View() const { return ReplyBytes(bytes); }
};

} // namespace device
