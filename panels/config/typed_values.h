#pragma once
// Values typed into the in-place edit boxes of the configuration panels and the texts that
// show them.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf16.h"

namespace panels {

// printf-style text of one number, as the panels show their values.
template <class T> std::u16string FormatValue(const char* format, T value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return Utf8ToUtf16(text);
}

// The decimal number at the start of the text (leading blanks skipped); 0 when it has none.
inline double LeadingNumber(const char16_t* text) {
    if (!text)
        return 0.0;
    const std::string utf8 = Utf16ToUtf8(text);
    return std::strtod(utf8.c_str(), nullptr);
}

// The decimal integer at the start of the text; 0 when it has none. Values past the int
// range stop at its ends, so a long run of digits never wraps.
inline long LeadingInteger(const char16_t* text) {
    if (!text)
        return 0;
    const std::string utf8 = Utf16ToUtf8(text);
    return std::strtol(utf8.c_str(), nullptr, 10);
}

} // namespace panels
