/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. Each direction decodes a code
 * point and hands it to AppendUtf8 or AppendUtf16, which do no checking of their own, so
 * surrogates, range and overlong forms are dealt with on the decoding side. Malformed input costs
 * one byte or one unit, and decoding resumes right behind it.
 */
#include "base/utf16.h"

#include "base/ascii_case.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The 20 bits left after the subtraction are split into two tens: U+1F600 leaves 0xF600,
        // which gives 0xD83D and 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns false (and consumes one byte) when invalid.
bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    size_t extra;
    // Smallest code point that needs this sequence length. Anything below it is an overlong form:
    // C0 80 decodes to 0 and is refused.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, min = 0x10000, cp = b0 & 0x07;
    } else {
        ++i;
        return false;
    }
    // i + extra is the index of the sequence's last byte, so it must lie inside the text before
    // the loop reads it. A text ending in E2 82 fails here, then 82 fails as a lead byte: two
    // errors, not one.
    if (i + extra >= text.size()) {
        ++i;
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    return true;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate counts only with a low one right behind it; D83D DE00 joins to U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        // cp is read only after a successful decode; a failed one may leave it unset or half
        // built.
        AppendUtf16(out, DecodeUtf8(text, i, cp) ? cp : kReplacement);
    }
    return out;
}

// The result is built aside, so a refusal leaves the caller's string as it was.
bool Utf8ToUtf16Strict(std::string_view text, std::u16string* out) {
    std::u16string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!DecodeUtf8(text, i, cp)) {
            return false;
        }
        AppendUtf16(result, cp);
    }
    *out = std::move(result);
    return true;
}

size_t U16Length(const char16_t* text) {
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

char16_t U16AsciiLower(char16_t c) {
    return AsciiLower(c);
}

bool U16EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return AsciiEqualNoCase(a, b);
}

char16_t* U16HeapCopy(std::u16string_view text) {
    auto* copy = new char16_t[text.size() + 1];
    std::char_traits<char16_t>::copy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}
