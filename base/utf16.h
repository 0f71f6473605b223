#pragma once
// Conversions between the UTF-16 text of stored layouts and the UTF-8 used elsewhere.

#include <cstddef>
#include <string>
#include <string_view>

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Like Utf8ToUtf16, but refuses invalid UTF-8 instead of replacing it.
bool Utf8ToUtf16Strict(std::string_view text, std::u16string* out);

// Length of a zero-terminated UTF-16 text; 0 for null.
size_t U16Length(const char16_t* text);

// ASCII letters only, as the file-name and value-name matches of the data need.
char16_t U16AsciiLower(char16_t c);
bool U16EqualNoCase(std::u16string_view a, std::u16string_view b);

// A terminated heap copy for callers that own plain UTF-16 strings; release with delete[].
char16_t* U16HeapCopy(std::u16string_view text);
