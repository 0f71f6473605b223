#pragma once
// A file's bytes read and written whole, and one stored double replaced, for tests that damage
// or compare saved files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The file with the double at the first place that holds `was` set to `value`.
inline std::vector<uint8_t> WithDouble(std::vector<uint8_t> file, double was, double value) {
    uint8_t pattern[sizeof was];
    std::memcpy(pattern, &was, sizeof was);
    const auto at = std::search(file.begin(), file.end(), std::begin(pattern), std::end(pattern));
    EXPECT_NE(at, file.end()) << was << " is not in the file";
    if (at != file.end())
        std::memcpy(&*at, &value, sizeof value);
    return file;
}

} // namespace testfiles
