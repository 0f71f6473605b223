#pragma once
// Unit firmware files made by tests: an Intel HEX image of two address ranges and the file
// around the scrambled image, as the update reads it. The application's update tests and the
// end-to-end update take their files from here.

#include "base/scramble.h"
#include "tests/support/intel_hex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;

using testhex::Record;

inline Bytes Data(int count, int seed) {
    Bytes d;
    for (int i = 0; i < count; ++i)
        d.push_back(static_cast<uint8_t>(seed * 31 + i * 7));
    return d;
}

// The image: an address record, then data records, some consecutive (merged into blocks),
// one not, then the end record.
inline std::string ImageText(bool withEnd = true) {
    std::string t = Record(0, 4, {0x00, 0x01});
    for (int i = 0; i < 5; ++i)
        t += Record(0x100 + 16 * i, 0, Data(16, i));
    t += Record(0x400, 0, Data(10, 9));
    t += Record(0, 4, {0x00, 0x02});
    t += Record(0x10, 0, Data(16, 11));
    if (withEnd)
        t += Record(0, 1, {});
    return t;
}

inline void SetI32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A firmware file around the scrambled image: version 1.2.0.331 for IIR units, keeping data.
// With a micro image, that image follows the main one.
inline Bytes FirmwareFileOf(const std::string& text, int flags = (1 << 16) | 1,
                            const std::string& micro = {}) {
    Bytes file;
    for (char c : std::string("QUENTAHD_FWFILE")) {
        file.push_back(static_cast<uint8_t>(c));
        file.push_back(0);
    }
    file.resize(63, 0);
    SetI32(file, 31, 300);
    SetI32(file, 35, 1);
    SetI32(file, 39, 2);
    SetI32(file, 47, 331);
    SetI32(file, 51, flags);
    SetI32(file, 55, 33); // right after the header
    SetI32(file, 59, 0);
    Bytes image(text.begin(), text.end());
    Scramble(image.data(), image.size());
    file.insert(file.end(), image.begin(), image.end());
    if (!micro.empty()) {
        SetI32(file, 59, static_cast<int32_t>(file.size() - 30));
        Bytes second(micro.begin(), micro.end());
        Scramble(second.data(), second.size());
        file.insert(file.end(), second.begin(), second.end());
    }
    uint8_t sum = 0;
    for (size_t i = 31; i < file.size(); ++i)
        sum = static_cast<uint8_t>(sum + file[i]);
    file[30] = sum;
    return file;
}

} // namespace fwtest
