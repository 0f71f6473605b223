/*
 * RawPackPlain lays out a 4-byte little-endian entry count and then one entry for each RawEntry;
 * ScrambledPack takes that plain form and scrambles what follows the count, so a test calls them
 * in this order. Bytes turns text into entry data, and WriteBytes puts a finished pack on disk.
 */
#pragma once
// Writes packs byte by byte, without the checks of BuildPack, so tests can make the
// duplicate and damaged packs that our own writer refuses to make.

#include "base/pack.h"
#include "base/scramble.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

struct RawEntry {
    std::u16string name;
    std::vector<uint8_t> data;
    std::optional<int64_t> storedSize = std::nullopt; // size field as written when not the data's size
};

// A negative count stores the real number of entries; a value of 0 or more is stored as given,
// even when it disagrees with the entries that follow.
inline std::vector<uint8_t> RawPackPlain(const std::vector<RawEntry>& entries, int64_t count = -1) {
    std::vector<uint8_t> pack(4, 0);
    uint32_t n = count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count);
    for (int i = 0; i < 4; ++i) {
        pack[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    }
    for (const RawEntry& e : entries) {
        size_t start = pack.size();
        // Room follows the real data even if storedSize differs. The entry pointer is taken only
        // after this resize, which may move the buffer.
        pack.resize(start + static_cast<size_t>(PackEntryLength(static_cast<int64_t>(e.data.size()))), 0xEE);
        uint8_t* entry = pack.data() + start;
        std::fill(entry, entry + kPackNameBytes, 0);
        for (size_t i = 0; i < e.name.size() && i < 261; ++i) {
            entry[2 * i] = static_cast<uint8_t>(e.name[i]);
            entry[2 * i + 1] = static_cast<uint8_t>(e.name[i] >> 8);
        }
        auto size = static_cast<uint64_t>(e.storedSize.value_or(static_cast<int64_t>(e.data.size())));
        for (int i = 0; i < 8; ++i) {
            entry[kPackNameBytes + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        }
        std::copy(e.data.begin(), e.data.end(), entry + kPackHeadBytes);
    }
    return pack;
}

inline std::vector<uint8_t> ScrambledPack(std::vector<uint8_t> plain) {
    // The count stays readable, and a pack of nothing but the count comes back unchanged.
    if (plain.size() > 4) {
        Scramble(plain.data() + 4, plain.size() - 4);
    }
    return plain;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
