#pragma once
// Numbers in the unit's request and reply bytes, which are little-endian whatever the host.
// Readers go through at(), so a message too short for the field fails the test with an
// exception instead of reading past it; writers grow the buffer to hold the field.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testbytes {

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(b.at(at + i)) << (8 * i);
    return v;
}

inline int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(U32At(b, at));
}

inline float F32At(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t v = U32At(b, at);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4)
        b.resize(at + 4, 0);
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    PutU32(b, at, static_cast<uint32_t>(v));
}

inline void PutF32(std::vector<uint8_t>& b, size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    PutU32(b, at, u);
}

} // namespace testbytes
