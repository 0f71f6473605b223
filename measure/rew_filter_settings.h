#pragma once
// The filter-settings text that room-measurement programs export, one filter a line:
//   Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.00
// Only frequency, gain and Q are read; every band becomes a bell of the curve.

#include <string>

class ParametricEq13;

namespace measure {

// Fills sections 1 to 11 of curve in file order from the band lines, clamped to 20..20000 Hz,
// -15..+12 dB and Q 0.1..16, and redesigns them. Lines without a frequency, a gain in dB or a Q
// are skipped. 1 when at least one band was read, else 0 (also for a file that cannot be read).
int ReadRewFilterSettings(const std::string& path, ParametricEq13* curve);

} // namespace measure
