// Seeded random damage to packs and XML documents. Every buffer is allocated at its
// exact size, so the sanitizer build catches any read past the data.

#include "base/pack.h"
#include "base/scramble.h"
#include "base/utf16.h"
#include "base/xmldocument.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xml_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using Rng = std::mt19937;

// Picks an index from 0 to n - 1. The guard for n == 0 matters because n - 1 would wrap to the
// largest size_t and the draw would cover the whole range.
size_t Below(Rng& rng, size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

std::vector<uint8_t> RandomBytes(Rng& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

// Writes the low bytes of value, lowest first, over what is there: 0x1234 with bytes = 4 gives 34
// 12 00 00. It stops at the end of v, so a field near the end is written in part and the vector
// never grows.
void PutLE(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes && at + static_cast<size_t>(i) < v.size(); ++i) {
        v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Flips, cuts, inserts or overwrites; the kinds of damage a disk or a download makes.
void Damage(Rng& rng, std::vector<uint8_t>& v) {
    switch (rng() % 4) {
    case 0:
        // One to eight hits. The mask is 1 to 255 and never 0, so each hit changes its byte,
        // though two hits may land on the same one.
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0 && !v.empty(); --k) {
            v[Below(rng, v.size())] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        break;
    case 1:
        // The new length runs from 0 to the full size, so a cut can empty the buffer or leave it
        // as it was.
        v.resize(Below(rng, v.size() + 1));
        break;
    case 2: {
        std::vector<uint8_t> junk = RandomBytes(rng, 1 + rng() % 16);
        // The + 1 lets the junk also land after the last byte, and gives an empty vector a valid
        // position.
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(Below(rng, v.size() + 1)), junk.begin(), junk.end());
        break;
    }
    default:
        if (!v.empty()) {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(Below(rng, v.size())));
        }
        break;
    }
}

// A vector may hold spare capacity, above all after a cut, and a read past its size could go
// unnoticed there. A block of its own ends where the data ends; an empty vector gets one zeroed
// byte.
std::unique_ptr<uint8_t[]> ExactCopy(const std::vector<uint8_t>& v) {
    auto copy = std::make_unique<uint8_t[]>(std::max<size_t>(v.size(), 1));
    std::copy(v.begin(), v.end(), copy.get());
    return copy;
}

// Reads each byte of the range, so that a range reaching outside its buffer shows up in the
// sanitizer build. The callers need only the reads, not the sum.
uint64_t Touch(const uint8_t* data, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += data[i];
    }
    return sum;
}

// A plain (unscrambled) pack with a few random entries, and its damaged variants.
std::vector<uint8_t> DamagedPlainPack(Rng& rng) {
    std::vector<RawEntry> entries;
    // n is drawn once, giving 0 to 4 entries named e0.png upwards, so the test's lookups of e0.png
    // and e1.png both hit and miss.
    for (size_t i = 0, n = rng() % 5; i < n; ++i) {
        entries.push_back(
            {u"\\Image\\e" + Utf8ToUtf16(std::to_string(i)) + u".png", RandomBytes(rng, rng() % 120)});
    }
    std::vector<uint8_t> plain = RawPackPlain(entries);
    switch (rng() % 5) {
    case 0:
        return RandomBytes(rng, rng() % 2000);
    case 1: // a count far above the entries present
        // Two times in three the count is 0xFFFFFFF0 to 0xFFFFFFFF, otherwise 5 to 104; both lie
        // above the four entries a pack can have here.
        PutLE(plain, 0, rng() % 3 ? 0xFFFFFFFFu - rng() % 16 : 5 + rng() % 100, 4);
        return plain;
    case 2: // a size field anywhere from negative to huge
        if (!entries.empty()) {
            // The entries begin after the four-byte count. Adding the lengths of those before the
            // chosen one gives its start: for index 2, 4 plus the lengths of entries 1 and 0. Its
            // size field follows the name.
            size_t entry = 4;
            for (size_t k = Below(rng, entries.size()); k > 0; --k) {
                entry +=
                    static_cast<size_t>(PackEntryLength(static_cast<int64_t>(entries[k - 1].data.size())));
            }
            // As 32-bit signed values the second and third are negative; the last fills all 64
            // bits and is negative about half the time.
            uint64_t sizes[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000,
                                1u << 20,   rng(),      (uint64_t{rng()} << 32) | rng()};
            PutLE(plain, entry + kPackNameBytes, sizes[rng() % std::size(sizes)], 8);
        }
        return plain;
    default:
        Damage(rng, plain);
        return plain;
    }
}

TEST(DamagedInput, PacksAreReadOnlyWithinTheirData) {
    // The fixed seed repeats the same sequence on each run, so the case number in a failure
    // message leads back to the same input.
    Rng rng(20261214);
    TempFolder tmp;
    std::string path = tmp / "damaged.dat";
    std::u16string path16 = Utf8ToUtf16(path);
    for (int c = 0; c < 1500; ++c) {
        std::vector<uint8_t> plain = DamagedPlainPack(rng);

        // In memory, on the unscrambled bytes.
        auto exact = ExactCopy(plain);
        bool complete = false;
        for (const PackEntryView& e : ListPackEntries(exact.get(), plain.size(), &complete)) {
            // The sign is checked before the cast to size_t below, which would turn a negative
            // size into a huge length.
            ASSERT_GE(e.size, 0) << "case " << c;
            ASSERT_LE(e.data + e.size, exact.get() + plain.size()) << "case " << c;
            Touch(e.data, static_cast<size_t>(e.size));
        }
        PackEntryView found;
        if (FindPackEntry(exact.get(), plain.size(), u"e1.png", &found)) {
            Touch(found.data, static_cast<size_t>(found.size));
        }

        // From a file, scrambled as stored.
        WriteBytes(path, ScrambledPack(plain));
        uint8_t* data = nullptr;
        // A buffer handed back belongs to the caller and is freed with delete[]. Finding no entry
        // is a fair outcome for a damaged pack, so only a non-null result is checked.
        int32_t size = ReadPackEntry(path16.c_str(), u"e0.png", &data);
        if (data) {
            ASSERT_GT(size, 0);
            Touch(data, static_cast<size_t>(size));
            delete[] data;
        }
        WalkPack(path16.c_str(), [&](const uint8_t* entry, size_t length) {
            // EXPECT rather than ASSERT, as ASSERT returns without a value and this lambda must
            // return a bool.
            EXPECT_EQ(static_cast<int64_t>(length), PackEntryLength(PackEntrySize(entry))) << "case " << c;
            EXPECT_LE(length, plain.size()) << "case " << c;
            Touch(entry, length);
            return true;
        });
    }
}

// The attributes cover the typed readers below: a font, a colour, a polygon, a negative fraction,
// a four-part version and a list with an empty item.
const std::string kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<quentaHD Size="1024,768">
  <Interface Id="1" Name="Main" Visible="true" BackColRGB="255,128,0" Font="Arial,12,Bold,1">
    <Knob Id="10" SensibleArea="Polygon.[0,0,40,0,40,20]" Range="-12.5" List="1,2,,3" Version="1.2.3.4"/>
    <Label Id="11" Text="caf&#233; &amp; more"><![CDATA[x]]></Label>
  </Interface>
</quentaHD>)";

void ReadEverything(const XmlDocument& doc) {
    XmlNodeList nodes;
    if (doc.SelectNodes(XmlNode(), u"//*", &nodes) != kXmlOk) {
        return;
    }
    for (size_t i = 0; i < nodes.size() && i < 200; ++i) {
        XmlAttributes map = XmlDocument::GetAttributes(nodes[i]);
        // Each attribute goes through every reader whatever its type, so the font reader also
        // meets polygons and the number readers meet names.
        for (pugi::xml_attribute a = nodes[i].first_attribute(); a; a = a.next_attribute()) {
            std::u16string name = Utf8ToUtf16(a.name());
            const char16_t* n = name.c_str();
            // Shorter than some values, such as the 24 characters of the polygon, so the bounded
            // copy also has to deal with text that does not fit.
            char16_t buffer[16];
            XmlDocument::GetAttributeText(map, n, buffer, 16);
            // Starts as null, so the delete[] is harmless if the reader sets nothing.
            char16_t* text = nullptr;
            XmlDocument::GetAttributeString(map, n, &text, u"d");
            delete[] text;
            XmlDocument::GetAttributeBool(map, n, 0);
            XmlDocument::GetAttributeInt(map, n, 0);
            XmlDocument::GetAttributeDouble(map, n, 0);
            int32_t* list = nullptr;
            XmlDocument::GetAttributeIntList(map, n, &list);
            delete[] list;
            XmlDocument::GetAttributeColor(map, n, 0);
            delete[] XmlDocument::GetAttributeFont(map, n).face;
            delete XmlDocument::GetAttributeShape(map, n).points;
            int32_t parts[4];
            XmlDocument::GetAttributeParts(map, n, parts);
        }
    }
}

TEST(DamagedInput, XmlIsReadWithoutFault) {
    Rng rng(42);
    std::vector<uint8_t> utf8(kXml.begin(), kXml.end());
    std::vector<uint8_t> utf16 = Utf16Bytes(Utf8ToUtf16(kXml), false);
    int loaded = 0;
    for (int c = 0; c < 1500; ++c) {
        std::vector<uint8_t> bytes;
        int32_t scrambled = 0;
        switch (rng() % 5) {
        case 0:
            bytes = utf8;
            break;
        case 1:
            bytes = utf16;
            break;
        case 2:
            bytes = ScrambledXml(kXml);
            scrambled = 1;
            break;
        case 3:
            bytes = RandomBytes(rng, rng() % 300);
            scrambled = static_cast<int32_t>(rng() % 2);
            break;
        default:
            // Damaged before scrambling: the check passes and the parser sees the damage.
            bytes = utf8;
            Damage(rng, bytes);
            bytes = ScrambledXml(std::string(bytes.begin(), bytes.end()));
            scrambled = 1;
            break;
        }
        // None, one or two further rounds, after any scrambling. With none, the three undamaged
        // sources stay whole: about 1500 * 3/5 * 1/3 = 300 documents, well above the 50 asked for
        // at the end.
        for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
            Damage(rng, bytes);
        }
        auto exact = ExactCopy(bytes);
        // Keeps messages about damaged input out of the test output. The capture has to end before
        // the next round, since googletest allows only one at a time.
        testing::internal::CaptureStderr();
        // The buffer has no terminator, so its length is passed along. It is declared before doc
        // and therefore outlives it.
        XmlDocument doc(exact.get(), scrambled, static_cast<int32_t>(bytes.size()));
        testing::internal::GetCapturedStderr();
        if (doc.Load()) {
            ++loaded;
            ReadEverything(doc);
        }
    }
    // The damage leaves some documents whole, so the readers ran on real trees too.
    EXPECT_GT(loaded, 50);
}

} // namespace
