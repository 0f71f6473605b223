#pragma once
// The filter-settings text that room-measurement programs export, one filter a line:
//   Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.00
// Only frequency, gain and Q are read; every band becomes a bell of the curve.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ParametricEq13;

namespace measure {

// Far larger than any export; a larger file is refused before it is read.
inline constexpr size_t kMaxRewFileBytes = size_t{16} << 20;

// What a read left out or changed, for the user to see before anything is used.
struct RewReadReport {
    int fileError = 0;              // ReadRegularFile's result; 0 when the text was read
    std::vector<std::string> notes; // one a line that was dropped or had a value brought into range
    size_t notesLeftOut = 0;        // notes beyond kMaxRewNotes, counted only
};
inline constexpr size_t kMaxRewNotes = 100;

// Fills sections 1 to 11 of curve in file order from the band lines, clamped to 20..20000 Hz,
// -15..+12 dB and Q 0.1..16, and redesigns them. A band line (one naming Fc, Hz and Gain)
// without a positive frequency, a gain in dB or a positive Q, or with a value that is no
// number, is dropped. 1 when at least one band was read, else 0 (also for a file that cannot
// be read).
int ReadRewFilterSettings(const std::string& path, ParametricEq13* curve, RewReadReport* report = nullptr);
int ParseRewFilterSettings(std::string_view text, ParametricEq13* curve, RewReadReport* report = nullptr);

} // namespace measure
