/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, then ASCII case folding and the
 * raw string helpers. The strict decoder refuses bad input and leaves its output alone, while the
 * lenient one puts U+FFFD in its place.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, RoundTripsEveryPlane) {
    const std::u16string text = u"a\u00e9\u6f22\U0001F600z";
    std::string utf8 = Utf16ToUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80z");
    std::u16string back;
    ASSERT_TRUE(Utf8ToUtf16Strict(utf8, &back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

TEST(Utf16, InvalidInputIsRefusedOrReplaced) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string replaced;
    };
    // Each offending byte gets its own U+FFFD: the cut sequence E6 BC yields two, the encoded
    // surrogate ED A0 80 three.
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"cut sequence at the end", "a\xE6\xBC", u"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        std::u16string out = u"kept";
        EXPECT_FALSE(Utf8ToUtf16Strict(c.utf8, &out)) << c.what;
        EXPECT_EQ(out, u"kept") << c.what;
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.replaced) << c.what;
    }
    // A low surrogate without its partner is written as EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Utf16, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(U16EqualNoCase(u"Knob.PNG", u"knob.png"));
    EXPECT_FALSE(U16EqualNoCase(u"knob.png", u"knob.pn"));
    EXPECT_FALSE(U16EqualNoCase(u"\u00c9", u"\u00e9"));
    EXPECT_EQ(U16Length(nullptr), 0u);
    EXPECT_EQ(U16Length(u"abc"), 3u);
    char16_t* copy = U16HeapCopy(u"xyz");
    EXPECT_EQ(std::u16string(copy), u"xyz");
    // The copy belongs to the caller and is an array.
    delete[] copy;
}

} // namespace
