#pragma once
// Scrambled XML documents and UTF-16 encodings, as test input.

#include "base/scramble.h"

#include <cstdint>
#include <string>
#include <vector>

// The text scrambled, followed by its check (the plain bytes' sum through the byte step).
inline std::vector<uint8_t> ScrambledXml(const std::string& text) {
    std::vector<uint8_t> block(text.begin(), text.end());
    uint64_t sum = 0;
    for (uint8_t b : block) {
        sum += b;
    }
    Scramble(block.data(), block.size());
    uint8_t check[8];
    for (int i = 0; i < 8; ++i) {
        check[i] = static_cast<uint8_t>(sum >> (8 * i));
    }
    UnscrambleBytes(check, 8); // the byte step undoes itself
    block.insert(block.end(), check, check + 8);
    return block;
}

inline std::vector<uint8_t> Utf16Bytes(const std::u16string& text, bool bigEndian) {
    std::vector<uint8_t> out =
        bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
    for (char16_t c : text) {
        uint8_t lo = static_cast<uint8_t>(c), hi = static_cast<uint8_t>(c >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}
