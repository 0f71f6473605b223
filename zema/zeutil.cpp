/*
 * Bounded handling of UTF-16 text: copying and logging both take their length from WideLength, so
 * neither reads past maxChars.
 */
#include "zema/zeutil.h"

#include <cstring>

#include "base/utf16.h"

size_t WideLength(const char16_t* text, size_t maxChars) {
    size_t n = 0;
    if (!text)
        return 0;
    // The bound is tested first, so text[maxChars] is never read.
    while (n < maxChars && text[n])
        ++n;
    return n;
}

void CopyWideField(void* field, const char16_t* text, size_t maxChars) {
    if (!text)
        return;
    std::memcpy(field, text, WideLength(text, maxChars) * sizeof(char16_t));
}

std::string WideToLog(const char16_t* text, size_t maxChars) {
    if (!text)
        return "(null)";
    return Utf16ToUtf8(std::u16string_view(text, WideLength(text, maxChars)));
}
