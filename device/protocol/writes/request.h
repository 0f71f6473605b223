#pragma once
// Building a zero-filled write request: byte 0 the opcode, little-endian fields after it.
// Every setter ignores a field that would end past the request, so a shorter form of an
// older build simply drops the fields it does not have.

#include "model/peq_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace device {

class WriteRequest {
public:
    WriteRequest(uint8_t opcode, size_t length) : bytes_(length, 0) { bytes_[0] = opcode; }

    void Byte(size_t at, int value) {
        if (at < bytes_.size())
            bytes_[at] = static_cast<uint8_t>(value);
    }
    void Bit(size_t at, int bit, int on) {
        if (on && at < bytes_.size())
            bytes_[at] = static_cast<uint8_t>(bytes_[at] | (1u << bit));
    }
    // Bit n mod 8 of byte first + n / 8.
    void BitOf(size_t first, int n, int on) { Bit(first + size_t(n / 8), n % 8, on); }
    void U16(size_t at, int value) {
        Byte(at, value & 0xFF);
        Byte(at + 1, (value >> 8) & 0xFF);
    }
    void I32(size_t at, int32_t value) {
        if (at + 4 > bytes_.size())
            return;
        const uint32_t v = static_cast<uint32_t>(value);
        for (size_t i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void F32(size_t at, double value) {
        const float f = static_cast<float>(value);
        uint32_t v;
        std::memcpy(&v, &f, sizeof v);
        I32(at, static_cast<int32_t>(v));
    }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// A level in dB as the linear gain the unit keeps.
inline double DbToLinear(double db) {
    return std::pow(10.0, db / 20.0);
}

// The frequency of a curve's last band as sent: the unit takes the band as a shelf whose
// corner lies 2^(|gain| / 6) below the band's frequency.
inline double ShelfFrequency(double frequency, double gainDb) {
    return frequency / std::pow(2.0, std::fabs(gainDb) / 6.0);
}

// Up to `limit` bands of a curve as three float arrays (frequency, Q, linear gain): bands 0
// to n - 2, then the curve's last band as a shelf.
inline void PutFoldedBands(WriteRequest& q, const PeqCurve& curve, int limit, size_t frequencies, size_t qs,
                           size_t gains) {
    const int last = curve.GetBandCount() - 1;
    const int n = std::min(curve.GetBandCount(), limit);
    for (int e = 0; e < n; ++e) {
        const int band = e == n - 1 ? last : e;
        const double gain = curve.GetBandGain(band, 1);
        const double f = curve.GetBandFrequency(band);
        const size_t at = 4 * size_t(e);
        q.F32(frequencies + at, e == n - 1 ? ShelfFrequency(f, gain) : f);
        q.F32(qs + at, curve.GetBandQ(band));
        q.F32(gains + at, DbToLinear(gain));
    }
}

// A memory in bits 5-7 with a channel or slot in bits 0-3.
inline int MemorySelector(int memory, int low = 0) {
    return ((memory & 7) << 5) | (low & 0x0F);
}

} // namespace device
