#pragma once
// The one case fold of the program: names the data compares without case (class names,
// hardware ids, device descriptions, pack entry names) fold A-Z only, whatever the locale.

#include <algorithm>
#include <string>
#include <string_view>

template <typename Char> constexpr Char AsciiLower(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

inline std::string AsciiLowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = AsciiLower(c);
    }
    return lower;
}

template <typename Char>
bool AsciiEqualNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](Char x, Char y) { return AsciiLower(x) == AsciiLower(y); });
}

inline bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    return AsciiEqualNoCase<char>(a, b);
}

inline bool AsciiContainsNoCase(std::string_view text, std::string_view fragment) {
    auto it = std::search(text.begin(), text.end(), fragment.begin(), fragment.end(),
                          [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    return it != text.end();
}
