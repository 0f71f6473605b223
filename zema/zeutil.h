#pragma once
// Small helpers for the wide-text fields of engine payloads.

#include <cstddef>
#include <cstdint>
#include <string>

// Length of a NUL-terminated UTF-16 text, reading at most maxChars; 0 for null.
size_t WideLength(const char16_t* text, size_t maxChars);
// Copies at most maxChars characters of text into a zeroed field (no terminator is written;
// the field's zero bytes end shorter texts).
void CopyWideField(void* field, const char16_t* text, size_t maxChars);
// UTF-8 form of a text of at most maxChars characters, for logs.
std::string WideToLog(const char16_t* text, size_t maxChars = 260);
