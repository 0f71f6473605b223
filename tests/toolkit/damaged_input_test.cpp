// Seeded random damage to GUI descriptions, description packs and images. Nothing may
// crash, read past its data or allocate without bound; the sanitizer build checks the
// reads. The seed of a failing round is in the failure message.

#include "base/pack.h"
#include "platform/controls/message_box.h"
#include "platform/draw/canvas.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "toolkit/description/description_reader.h"
#include "toolkit/image/image_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

using namespace toolkit;

namespace {

using Rng = std::mt19937;

// Picks an index from 0 to n - 1. An n of 0 gives 0, because the upper bound n - 1 would wrap to
// the largest size_t, so callers that index with the result must rule out empty data themselves.
size_t Below(Rng& rng, size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

// Takes one generator draw for each byte and keeps its low 8 bits, so n also sets how far the
// round's random sequence moves on.
std::vector<uint8_t> RandomBytes(Rng& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, which is why callers assert on the result.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Values that break readers: empty, huge, negative, long, not numbers, half lists.
const char* const kNastyValues[] = {"",        "-2147483648", "2147483647",  "99999999999999999999",
                                    "-1",      "0",           "0x7fffffff",  "1e308",
                                    "nan",     "-inf",        ",,,",         "1,",
                                    ",1",      "Polygon.[",   "Rect.[1,2,3", "Ellipse.]",
                                    "a,b,c,d", "VC",          "V",           "DASHDOTDOTDASHDOT",
                                    "WS_"};

// Byte damage (flip, cut, insert, delete) or value damage (an attribute value replaced).
void Damage(Rng& rng, std::string& text) {
    // Values 0 to 3 choose one kind of byte damage each; 4 and 5 both reach the default, so a
    // third of the calls replace attribute values.
    switch (rng() % 6) {
    case 0:
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0 && !text.empty(); --k) {
            // The mask is 1 to 255 and never 0, so each flip really changes its byte; a second
            // flip may still hit the same one.
            text[Below(rng, text.size())] ^= static_cast<char>(1 + rng() % 255);
        }
        break;
    case 1:
        // The + 1 lets the new length be anything from 0 up to the full size.
        text.resize(Below(rng, text.size() + 1));
        break;
    case 2: {
        std::vector<uint8_t> junk = RandomBytes(rng, 1 + rng() % 16);
        // Here the + 1 allows the position just past the last character, so junk can also be
        // appended.
        text.insert(Below(rng, text.size() + 1), std::string(junk.begin(), junk.end()));
        break;
    }
    case 3:
        if (!text.empty()) {
            // erase needs a position inside the text, hence the check for empty; a count that runs
            // past the end is cut off there.
            text.erase(Below(rng, text.size()), 1 + rng() % 40);
        }
        break;
    default:
        for (int k = 1 + static_cast<int>(rng() % 10); k > 0; --k) {
            // The search starts at a random place, so later attributes are reached too. A start
            // behind the last attribute, or an empty text, finds nothing and ends this damage
            // early.
            size_t quote = text.find("=\"", Below(rng, text.size()));
            if (quote == std::string::npos) {
                break;
            }
            // Skips the equals sign and the opening quote. After earlier damage the next quote may
            // belong to another attribute, and the replacement then swallows the markup between
            // them.
            size_t end = text.find('"', quote + 2);
            if (end == std::string::npos) {
                break;
            }
            // One time in eight the value is 200 to 599 digits long, which falls on both sides of
            // the 259 characters a value may have.
            std::string value = rng() % 8 == 0 ? std::string(200 + rng() % 400, '7')
                                               : kNastyValues[rng() % std::size(kNastyValues)];
            // Keeps both quotes: in ID="26" the match is at 2 and the closing quote at 6, so 6 - 2
            // - 2 = 2 characters are replaced from 4 on.
            text.replace(quote + 2, end - quote - 2, value);
        }
        break;
    }
}

// What every reader of the records relies on, however damaged the description.
void CheckDescription(const GuiDescription& d) {
    for (const GuiElement& frame : d.frames) {
        EXPECT_EQ(frame.type, kElementInterface);
        EXPECT_GE(frame.id, 0);
    }
    const GuiElement* element = FindElement(d.frames, 26);
    // Damage may have removed element 26 or changed its type, so a missing element or block is
    // accepted and only a mixer block that is there gets checked.
    if (const MixerBlockProps* mixer = element ? element->Props<MixerBlockProps>() : nullptr) {
        EXPECT_GE(mixer->blockCount, 1);
        // Readers index the positions by block number, so count and list must agree whatever the
        // attributes said.
        EXPECT_EQ(mixer->blockPosY.size(), static_cast<size_t>(mixer->blockCount));
    }
}

// Each seed gets a fresh copy of the fixture and one to three rounds of damage, so a failure can
// be replayed from its seed alone. Which status comes back is left open; the records and the
// report must hold up in every case.
TEST(DamagedInput, Descriptions) {
    std::string fixture = ReadText(QHD_SOURCE_DIR "/tests/fixtures/toolkit/quentaHD_gui.xml");
    ASSERT_FALSE(fixture.empty());
    TempFolder folder;
    plat::RecordingMessageBoxes boxes;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        Rng rng(seed);
        std::string text = fixture;
        for (int rounds = 1 + static_cast<int>(rng() % 3); rounds > 0; --rounds) {
            Damage(rng, text);
        }
        DescriptionOptions options;
        // Widens the path byte by byte, which gives the right name only for ASCII paths.
        options.programFolder = std::u16string(folder.path().begin(), folder.path().end());
        options.imagePack = seed % 2 == 0;
        GuiDescription d;
        DescriptionReport report;
        std::vector<uint8_t> bytes(text.begin(), text.end());
        int32_t status = ParseDescription(bytes.data(), bytes.size(), options, &d, &report);
        ASSERT_TRUE(status == kDescriptionOk || status == kDescriptionBadDocument ||
                    status == kDescriptionNoBytes)
            << "seed " << seed;
        // A refusal has to explain itself with at least one note.
        if (status != kDescriptionOk) {
            EXPECT_FALSE(report.notes.empty()) << "seed " << seed;
        }
        // Runs after a refusal too, so a description left half filled must keep the same rules.
        CheckDescription(d);
        GuiDescription copy = d;
        // Under plain floating-point comparison a stored NaN would fail here, since it does not
        // equal itself; "nan" is among the values put in.
        EXPECT_EQ(copy, d);
    }
}

// Sets the nesting limit, the 259-character limit and a long hit shape against each other in one
// document. Passing the depth limit only adds a note: the status stays OK and the elements after
// the deep part are still read.
TEST(DamagedInput, DeepNestingAndHugeLists) {
    std::string deep = "<quentaHD><Interface ID='1'>";
    for (int i = 0; i < 20000; ++i) {
        // The layouts take IDs 2 to 20001, well clear of the 900000 and 900001 looked up below.
        deep += "<layout ID='" + std::to_string(i + 2) + "'>";
    }
    for (int i = 0; i < 20000; ++i) {
        deep += "</layout>";
    }
    // All layouts are closed by now, so this element and the next sit directly in the frame and
    // the depth limit does not touch them.
    deep += "<toast ID='900000' CxList='" + std::string(100000, '1') + "'/>";
    deep += "<multistate ID='900001' SensibleArea='Polygon.[";
    for (int i = 0; i < 100000; ++i) {
        deep += "1,";
    }
    deep += "1]'/></Interface></quentaHD>";
    DescriptionOptions options;
    options.imagePack = true;
    GuiDescription d;
    DescriptionReport report;
    ASSERT_EQ(
        ParseDescription(reinterpret_cast<const uint8_t*>(deep.data()), deep.size(), options, &d, &report),
        kDescriptionOk);
    EXPECT_NE(FormatReport(report).find("nested deeper than"), std::string::npos);
    EXPECT_TRUE(FindElement(d.frames, 900000)->Props<ToastProps>()->cxList.empty())
        << "a list over 259 characters";
    // The 259-character limit does not apply to hit shapes: 100000 repeated numbers and the last
    // one make 100001. The list counts single numbers, not pairs.
    EXPECT_EQ(FindElement(d.frames, 900001)->Props<MultiStateProps>()->sensibleArea.points.size(), 100001u);
}

TEST(DamagedInput, DescriptionPacks) {
    std::string fixture = ReadText(QHD_SOURCE_DIR "/tests/fixtures/toolkit/quentaHD_gui.xml");
    // The description is the second entry, after a small one that is no real image.
    std::vector<uint8_t> plain =
        RawPackPlain({{u"a.png", Bytes("abc")}, {u"quentaHD_gui.xml", Bytes(fixture)}});
    TempFolder folder;
    DescriptionOptions options;
    options.programFolder = std::u16string(folder.path().begin(), folder.path().end());
    options.imagePack = true;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        Rng rng(seed);
        std::vector<uint8_t> damaged = plain;
        // Remainders 2 and 3 share the default, so half the seeds flip bytes and a quarter each
        // cut the pack or hit chosen fields.
        switch (seed % 4) {
        case 0:
            // The new size is below the old one, so at least one byte is lost and the pack may
            // become empty.
            damaged.resize(Below(rng, damaged.size()));
            break;
        case 1: // entry count or a size field
            // Assigns rather than flips, so the new byte can equal the old one and leave the field
            // as it was.
            damaged[Below(rng, 4)] = static_cast<uint8_t>(rng());
            damaged[4 + 544 + 522 + Below(rng, 8)] = static_cast<uint8_t>(rng());
            break;
        default:
            for (int k = 0; k < 20; ++k) {
                damaged[Below(rng, damaged.size())] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            break;
        }
        // The damage is done to the plain bytes and scrambled afterwards, so it lands on chosen
        // fields of the pack.
        WriteBytes(folder / "quentaHD.sys", ScrambledPack(damaged));
        GuiDescription d;
        int32_t status = ReadDescription(options, &d);
        ASSERT_TRUE(status == kDescriptionOk || status == kDescriptionEmpty ||
                    status == kDescriptionBadDocument)
            << "seed " << seed << " status " << status;
    }
}

// The bitwise CRC-32 that PNG chunks use: low bit first, starting from all ones and inverted at
// the end. No bytes at all give 0.
uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
            // is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Overwrites four bytes in place, highest first, as PNG stores numbers; v must reach at least at +
// 4. 0x01020304 becomes 01 02 03 04.
void PutBE(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// The same with the lowest byte first, as BMP stores numbers: 0x40000000 becomes 00 00 00 40.
void PutLE(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A PNG whose header claims width x height, with a valid header check.
std::vector<uint8_t> PngClaiming(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    PutBE(png, 16, width);
    PutBE(png, 20, height);
    // Must come last, as the check covers the sizes just written: 4 bytes of chunk type from
    // offset 12 and 13 of header data make 17, and the check follows at 29.
    PutBE(png, 29, Crc32(png.data() + 12, 17));
    return png;
}

// Builds a pack of one entry and drops the 4-byte entry count in front, leaving the form
// AddPackImage takes.
std::vector<uint8_t> Entry(const std::u16string& name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> pack = RawPackPlain({{name, data}});
    return {pack.begin() + 4, pack.end()};
}

// Draws every state at odd scales and reads everything back.
void Exercise(ImageEntry* entry, Rng& rng) {
    const float scales[] = {0.0f,  -1.0f, 1.0f, 0.001f, 3.7f, 1e9f, std::numeric_limits<float>::quiet_NaN(),
                            1e-30f};
    plat::Surface target(32, 32);
    plat::Canvas canvas(target);
    const int32_t counts[] = {1, 2, 0, -5, 7, 1000, INT32_MAX};
    for (int k = 0; k < 3; ++k) {
        // Counts of zero, below zero and far above the image's width are given on purpose; nothing
        // is asserted, as surviving the calls is the test.
        entry->SetStateCount(counts[rng() % std::size(counts)]);
        entry->SetScale(scales[rng() % std::size(scales)], scales[rng() % std::size(scales)]);
        int32_t frames = entry->FrameCount();
        // x runs from -10 to 39 and the width from 0 to 99, so the source often lies partly or
        // wholly outside a 30 x 10 image.
        plat::RectF source{static_cast<float>(rng() % 50) - 10, 0, static_cast<float>(rng() % 100), 30};
        // Goes one state too far at both ends: 3 frames draw -1 to 3. The bound of 8 keeps a huge
        // frame count from making the loop endless.
        for (int32_t state = -1; state <= std::min(frames, 8); ++state) {
            entry->Draw(rng() % 2 == 0, canvas, state, rng() % 2 ? &source : nullptr);
        }
        entry->GetHBitmap();
    }
}

// Three stages: headers that claim impossible sizes, single images damaged and loaded by three
// routes, and whole pack files damaged.
TEST(DamagedInput, Images) {
    plat::Surface strip(30, 10);
    strip.Fill(0xFF336699);
    std::vector<uint8_t> png = strip.EncodePng();
    std::vector<uint8_t> bmp = strip.EncodeBmp();
    std::vector<uint8_t> jpg = [] {
        std::ifstream in(QHD_SOURCE_DIR "/tests/fixtures/draw/blocks.jpg", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string t = s.str();
        return std::vector<uint8_t>(t.begin(), t.end());
    }();
    ASSERT_FALSE(jpg.empty());

    ImageCache cache;
    TempFolder folder;
    // Huge sizes claimed by otherwise valid headers.
    std::vector<std::vector<uint8_t>> huge = {PngClaiming(png, 0x7FFFFFFF, 1),
                                              PngClaiming(png, 100000, 100000), PngClaiming(png, 0, 10)};
    std::vector<uint8_t> bigBmp = bmp;
    // Width and height sit at offsets 18 and 22 of a BMP. 0x40000000 times 4 bytes a pixel is 2 to
    // the power 32, which wraps to 0 in 32-bit arithmetic.
    PutLE(bigBmp, 18, 0x40000000);
    PutLE(bigBmp, 22, 0x40000000);
    huge.push_back(bigBmp);
    std::vector<uint8_t> negativeBmp = bmp;
    // Read as signed this is the lowest 32-bit number, which has no positive counterpart to negate
    // to.
    PutLE(negativeBmp, 18, 0x80000000u);
    huge.push_back(negativeBmp);
    for (size_t i = 0; i < huge.size(); ++i) {
        std::vector<uint8_t> entry =
            Entry(u"huge" + std::u16string(1, char16_t(u'a' + i)) + u".png", huge[i]);
        EXPECT_EQ(cache.AddPackImage(entry.data(), entry.size()), 0) << "claim " << i;
    }

    const std::vector<uint8_t>* sources[] = {&png, &bmp, &jpg};
    int kept = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        // Remainder 0 takes the PNG, 1 the BMP and 2 the JPEG.
        std::vector<uint8_t> data = *sources[seed % 3];
        switch (rng() % 4) {
        case 0:
            data.resize(Below(rng, data.size()));
            break;
        case 1:
            data = RandomBytes(rng, rng() % 2000);
            break;
        default:
            for (int k = 1 + static_cast<int>(rng() % 6); k > 0 && !data.empty(); --k) {
                data[Below(rng, data.size())] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            break;
        }
        // The two letters keep names apart in the shared cache: 676 pairs for 300 seeds. Seed 27
        // gives B and b, so imgBb.png.
        std::u16string name = u"img" + std::u16string(1, char16_t(u'A' + seed % 26)) +
                              std::u16string(1, char16_t(u'a' + seed / 26 % 26)) + u".png";
        std::vector<uint8_t> entry = Entry(name, data);
        kept += cache.AddPackImage(entry.data(), entry.size());
        // The same bytes as a file and from memory.
        std::string file = folder / ("f" + std::to_string(seed) + (seed % 3 == 1 ? ".bmp" : ".png"));
        // JPEG bytes are written under a .png name too, so extension and content disagree for a
        // third of the seeds.
        WriteBytes(file, data);
        ImageEntry* fromFile = cache.GetOrLoad(std::u16string(file.begin(), file.end()), 1 + seed % 4);
        if (fromFile) {
            Exercise(fromFile, rng);
        }
        if (ImageEntry* packed = cache.FindByKey(u"\\Image\\" + name)) {
            Exercise(packed, rng);
        }
        cache.AddMemoryImage(u"m" + name, data.data(), data.size());
    }
    // Guards the test itself: if every damaged image were refused, the drawing of packed images
    // would never have run.
    EXPECT_GT(kept, 0) << "some mild damage still decodes";

    // A damaged image pack file walks on, or stops, without a crash.
    std::vector<uint8_t> plain = RawPackPlain({{u"a.png", png}, {u"b.bmp", bmp}, {u"c.jpg", jpg}});
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Rng rng(seed);
        std::vector<uint8_t> damaged = plain;
        for (int k = 0; k < 10; ++k) {
            // Flips come before the cut, while the data is sure not to be empty.
            damaged[Below(rng, damaged.size())] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        if (seed % 3 == 0) {
            damaged.resize(Below(rng, damaged.size()));
        }
        WriteBytes(folder / "quentaHD.dat", ScrambledPack(damaged));
        // A new cache for each round, so images from earlier rounds cannot hide what this pack
        // does.
        ImageCache packCache;
        std::string path = folder / "quentaHD.dat";
        // The pack was built with three images, so a damaged entry count must not yield more.
        EXPECT_LE(packCache.LoadPack(std::u16string(path.begin(), path.end())), 3);
    }
}

} // namespace
