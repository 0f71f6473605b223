#pragma once
// Intel HEX for firmware files made by tests: one record line (with its sum and CR LF), and the
// flash contents a text describes.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testhex {

inline std::string Record(int address, int type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address), static_cast<uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    bytes.push_back(static_cast<uint8_t>(-sum));
    std::string line = ":";
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\r\n";
}

// The flash contents the text describes, by linear address.
inline std::map<uint32_t, uint8_t> FlashOf(const std::string& text) {
    std::map<uint32_t, uint8_t> flash;
    uint32_t upper = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t eol = text.find("\r\n", i);
        auto byte = [&](size_t k) {
            return static_cast<uint8_t>(std::stoi(text.substr(i + 1 + 2 * k, 2), nullptr, 16));
        };
        const int count = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
        if (type == 4)
            upper = static_cast<uint32_t>(byte(4) << 8 | byte(5)) << 16;
        for (int k = 0; type == 0 && k < count; ++k)
            flash[upper + static_cast<uint32_t>(address + k)] = byte(4 + static_cast<size_t>(k));
        i = eol + 2;
    }
    return flash;
}

} // namespace testhex
