#pragma once

#include <cstdint>
#include <limits>

// Values read from files may be anywhere in the int range; sums of two of
// them are formed wide and brought back into range.
inline int SaturatedInt(int64_t v) {
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
