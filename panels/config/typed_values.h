#pragma once
// Values typed into the in-place edit boxes of the configuration panels and the texts that
// show them (a typed number reads as every box reads it: app::ParseValue).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf16.h"
#include "model/spectrum.h"

namespace panels {

// printf-style text of one number, as the panels show their values.
template <class T> std::u16string FormatValue(const char* format, T value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return Utf8ToUtf16(text);
}

// The decimal integer at the start of the text; 0 when it has none. Values past the int
// range stop at its ends, so a long run of digits never wraps.
inline long LeadingInteger(const char16_t* text) {
    if (!text)
        return 0;
    const std::string utf8 = Utf16ToUtf8(text);
    return std::strtol(utf8.c_str(), nullptr, 10);
}

// Times the unit keeps in steps of 256 x scale samples at 96 kHz, shown in milliseconds.
inline constexpr int kTimeStepSamples = 256;

inline double StepsToMs(int steps, double scale) {
    return ConvertDelayUnit(kDelaySamples, steps * scale * kTimeStepSamples, kDelayMilliseconds);
}

// Milliseconds typed for such a time, within minSteps..255 steps: the steps nearest to them.
inline int StepsForMs(double ms, double scale, int minSteps) {
    const double step = kTimeStepSamples * scale;
    ms = std::clamp(ms, StepsToMs(minSteps, scale), StepsToMs(255, scale));
    const auto samples = static_cast<int>(ConvertDelayUnit(kDelayMilliseconds, ms, kDelaySamples));
    return static_cast<int>(std::floor(samples / step + 0.5));
}

} // namespace panels
