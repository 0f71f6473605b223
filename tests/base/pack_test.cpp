/*
 * Checks how a pack is built, looked up, walked and listed, working on files in a temporary folder
 * or on plain byte vectors. The tests rely on one layout: a four-byte entry count stored as it is,
 * then scrambled entries laid end to end, each a multiple of 16 bytes long. Valid packs go through
 * WriteBuilt, which runs BuildPack and passes the bytes to Write. Damaged or ambiguous ones come
 * from RawPackPlain, with ScrambledPack applied before entries are read from disk. The returned
 * path then goes to Find, ReadPackEntryInto or WalkPack.
 */
#include "base/pack.h"

#include "base/scramble.h"
#include "base/utf16.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PackTest : public ::testing::Test {
protected:
    // Writes a pack and returns its UTF-16 path.
    std::u16string Write(const std::vector<uint8_t>& bytes, const std::string& name = "test.dat") {
        // Calls that give no name share test.dat, so a path from an earlier call then refers to
        // the newer pack.
        WriteBytes(tmp_ / name, bytes);
        return Utf8ToUtf16(tmp_ / name);
    }
    std::u16string WriteBuilt(const std::vector<PackFile>& files) {
        std::vector<uint8_t> pack;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // so only compiles in a void function.
        EXPECT_TRUE(BuildPack(files, &pack, &error)) << error;
        return Write(pack);
    }

    TempFolder tmp_;
};

// Keeps "no buffer came back" (handedOut false) apart from "a buffer with no bytes", which an
// empty data vector alone cannot show.
struct Lookup {
    int32_t size = 0;
    std::vector<uint8_t> data;
    bool handedOut = false;
};

// Copies the handed-out buffer into a vector and frees it with delete[], since ReadPackEntry
// leaves ownership with its caller. Tests can then compare contents without managing memory.
Lookup Find(const std::u16string& pack, const char16_t* name) {
    uint8_t* data = nullptr;
    Lookup r;
    r.size = ReadPackEntry(pack.c_str(), name, &data);
    if (data) {
        r.handedOut = true;
        // The clamp keeps a negative size from forming a range whose end lies before its start.
        r.data.assign(data, data + std::max(r.size, 0));
        delete[] data;
    }
    return r;
}

TEST(PackEntryLength, RoundsUpToSixteenWithFiller) {
    struct Case {
        int64_t size, length;
    };
    // The pairs 13/14 and 29/30 sit on both sides of a step. One more byte of data makes the entry
    // 16 bytes longer, and even an empty file takes 544.
    for (Case c : {Case{0, 544}, Case{6, 544}, Case{13, 544}, Case{14, 560}, Case{29, 560}, Case{30, 576},
                   Case{1000, 1536}}) {
        EXPECT_EQ(PackEntryLength(c.size), c.length) << c.size;
    }
}

TEST(PackEntryKey, DropsDriveAndFolderPart) {
    struct Case {
        const char16_t* stored;
        const char16_t* key;
    };
    // The key starts after the last backslash, slash or drive colon. Dots inside a name stay, but
    // a name that is nothing but an extension gives an empty key, as does a path ending in a
    // separator.
    for (Case c : {Case{u"\\Image\\Knob.PNG", u"Knob.PNG"}, Case{u"C:\\x\\y/z.png", u"z.png"},
                   Case{u"D:file.txt", u"file.txt"}, Case{u"plain", u"plain"}, Case{u"a.b.c", u"a.b.c"},
                   Case{u"\\Image\\.png", u""}, Case{u"\\Image\\", u""}, Case{u"", u""}}) {
        EXPECT_EQ(PackEntryKey(c.stored), std::u16string(c.key)) << Utf16ToUtf8(c.stored);
    }
}

TEST_F(PackTest, EntriesStartAtSixteenByteStepsAfterTheirFiller) {
    std::vector<PackFile> files;
    for (int size : {14, 0, 6, 1000}) {
        files.push_back({u"\\f" + Utf8ToUtf16(std::to_string(size)) + u".bin",
                         std::vector<uint8_t>(static_cast<size_t>(size), static_cast<uint8_t>(size))});
    }
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildPack(files, &pack, &error));
    ASSERT_EQ(pack.size(), 4u + 560 + 544 + 544 + 1536);
    // The four count bytes are skipped because they are not scrambled. Including them would also
    // shift the blocks that the unscrambling works on.
    Unscramble(pack.data() + 4, pack.size() - 4);
    // Running sums of the entry lengths after the count: 4, 4 + 560 = 564, 564 + 544 = 1108, 1108
    // + 544 = 1652. The last entry adds 1536, which gives the total of 3188 bytes.
    size_t offsets[] = {4, 564, 1108, 1652};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(PackEntryName(pack.data() + offsets[i]), files[i].name);
        EXPECT_EQ(PackEntrySize(pack.data() + offsets[i]), static_cast<int32_t>(files[i].data.size()));
    }
}

TEST_F(PackTest, LookupByFileNameIgnoresCaseAndRefusesFolderParts) {
    std::vector<uint8_t> knob = Bytes("PNG-bytes");
    std::u16string pack = WriteBuilt({{u"\\Image\\Other.png", Bytes("other")}, {u"\\Image\\Knob.PNG", knob}});
    for (const char16_t* name : {u"knob.png", u"KNOB.png", u"Knob.PNG"}) {
        Lookup r = Find(pack, name);
        EXPECT_EQ(r.size, 9);
        EXPECT_EQ(r.data, knob);
    }
    // A name with a folder part is refused even when it equals the stored name exactly, and a name
    // without its extension does not match either.
    for (const char16_t* name : {u"\\Image\\Knob.PNG", u"Image/knob.png", u"knob", u""}) {
        Lookup r = Find(pack, name);
        EXPECT_EQ(r.size, 0) << Utf16ToUtf8(name);
        EXPECT_FALSE(r.handedOut);
    }
    // With a null data pointer the call reports only the size, so there is nothing to free.
    EXPECT_EQ(ReadPackEntry(pack.c_str(), u"knob.png", nullptr), 9);
}

// The entry read into a buffer of the caller's is the same as the copy handed out; a missing,
// empty or damaged entry leaves the buffer empty.
TEST_F(PackTest, EntryReadIntoABufferMatchesTheCopy) {
    std::vector<uint8_t> large(70000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i * 7);
    std::u16string pack = WriteBuilt(
        {{u"\\a\\first.bin", Bytes("first")}, {u"\\a\\large.bin", large}, {u"\\a\\empty.bin", {}}});
    for (const char16_t* name : {u"first.bin", u"LARGE.bin", u"empty.bin", u"missing.bin"}) {
        // Starts with old bytes, so a call that returns 0 but forgets to clear the buffer fails
        // the comparison.
        std::vector<uint8_t> read{1, 2, 3};
        const int32_t size = ReadPackEntryInto(pack.c_str(), name, &read);
        const Lookup copy = Find(pack, name);
        EXPECT_EQ(size, copy.size) << Utf16ToUtf8(name);
        EXPECT_EQ(read, copy.data) << Utf16ToUtf8(name);
    }
    std::vector<uint8_t> read{1, 2, 3};
    EXPECT_EQ(ReadPackEntryInto(pack.c_str(), u"large.bin", &read), 70000);
    EXPECT_EQ(read, large);
    // Cut inside the large entry: it is not found whole.
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildPack({{u"\\a\\large.bin", large}}, &bytes, &error));
    // The pack is 4 + 70544 = 70548 bytes, so half of it ends at 35274, well inside the data,
    // while the count still promises one entry.
    bytes.resize(bytes.size() / 2);
    std::u16string cut = Write(bytes, "cut.dat");
    // The buffer still holds the 70000 bytes of the successful read above, so the empty result
    // below proves that a failed read clears it.
    EXPECT_EQ(ReadPackEntryInto(cut.c_str(), u"large.bin", &read), 0);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(ReadPackEntryInto(Utf8ToUtf16(tmp_ / "missing.dat").c_str(), u"large.bin", &read), 0);
    EXPECT_TRUE(read.empty());
}

TEST_F(PackTest, SameFileNameInTwoFoldersFindsTheFirst) {
    // Built raw because BuildPack refuses two files whose keys differ only in case. A pack from
    // elsewhere can still hold such a pair, and the lookup then takes the earlier one.
    std::u16string pack = Write(ScrambledPack(
        RawPackPlain({{u"\\A\\same.txt", Bytes("first")}, {u"\\B\\Same.TXT", Bytes("second")}})));
    EXPECT_EQ(Find(pack, u"same.txt").data, Bytes("first"));
}

TEST_F(PackTest, EmptyOrShortPacksHaveNoEntries) {
    // Covers an empty file, files too short for the four-byte count, and counts of zero. The short
    // ones begin with 1, which would read as one entry if a partial count were accepted.
    std::vector<std::vector<uint8_t>> packs = {{}, {1}, {1, 0, 0}, {0, 0, 0, 0}, RawPackPlain({}, 0)};
    for (const auto& bytes : packs) {
        std::u16string pack = Write(bytes);
        EXPECT_EQ(Find(pack, u"a.txt").size, 0);
        int calls = 0;
        // The comma expression counts the call and then returns true, so a wrongly visited entry
        // would show in both the result and the counter.
        EXPECT_EQ(WalkPack(pack.c_str(), [&](const uint8_t*, size_t) { return ++calls, true; }), 0);
        EXPECT_EQ(calls, 0);
    }
    std::u16string missing = Utf8ToUtf16(tmp_ / "missing.dat");
    EXPECT_EQ(Find(missing, u"a.txt").size, 0);
    EXPECT_EQ(WalkPack(missing.c_str(), [](const uint8_t*, size_t) { return true; }), 0);
    EXPECT_EQ(ReadPackEntry(nullptr, u"a.txt", nullptr), 0);
}

TEST_F(PackTest, WalkHandsOutWholeEntriesAndCountsTheKeptOnes) {
    std::u16string pack = WriteBuilt({{u"\\Image\\a.png", Bytes("aaaaaaaaaaaaaaaa")},
                                      {u"\\Image\\b.png", {}},
                                      {u"\\Image\\c.png", std::vector<uint8_t>(1000, 0x5A)}});
    std::vector<std::u16string> names;
    std::vector<size_t> lengths;
    // The callback gets each entry already unscrambled, head included, with its full padded
    // length. Its return value only decides whether the entry is counted: the empty b.png is
    // refused, yet the walk goes on to c.png, so three entries are seen and two are kept.
    int32_t kept = WalkPack(pack.c_str(), [&](const uint8_t* entry, size_t length) {
        names.push_back(PackEntryName(entry));
        lengths.push_back(length);
        int32_t size = PackEntrySize(entry);
        EXPECT_EQ(static_cast<int64_t>(length), PackEntryLength(size));
        if (size == 1000) {
            // Data starts right after the head, so this is the last of the 1000 bytes.
            EXPECT_EQ(entry[kPackHeadBytes + 999], 0x5A);
        }
        return size > 0; // the cache keeps only decodable images
    });
    EXPECT_EQ(kept, 2);
    bool complete = false;
    WalkPack(
        pack.c_str(), [](const uint8_t*, size_t) { return true; }, INT32_MAX, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"\\Image\\a.png", u"\\Image\\b.png", u"\\Image\\c.png"}));
    EXPECT_EQ(lengths, (std::vector<size_t>{560, 544, 1536}));

    int calls = 0;
    // A limit of 1 ends the walk after the first kept entry, before the callback sees the second.
    EXPECT_EQ(WalkPack(
                  pack.c_str(), [&](const uint8_t*, size_t) { return ++calls, true; }, 1),
              1);
    EXPECT_EQ(calls, 1);
}

// Each case is two good entries with one thing wrong. Reading must stop at the first entry that
// does not fit, while those before it stay usable by both the walk and the lookup.
TEST_F(PackTest, DamagedPacksStopWhereTheDataEnds) {
    std::vector<RawEntry> good = {{u"one.txt", Bytes("1")}, {u"two.txt", Bytes("22")}};
    struct Case {
        const char* what;
        std::vector<uint8_t> plain;
        int32_t walkable; // entries the walk reaches
        bool complete;    // every entry of the count read
    };
    std::vector<RawEntry> oversized = good;
    // The third field overrides the size written in the head, while the data stays one byte long.
    oversized.push_back({u"big.txt", Bytes("3"), 1 << 30});
    std::vector<RawEntry> negative = good;
    negative.push_back({u"neg.txt", Bytes("3"), -5});
    std::vector<RawEntry> highBits = good;
    // The low 32 bits of 2^40 are zero, so the entry reads as empty. Zero bytes and one byte both
    // pad to 544, so the walk still ends exactly at the end of the pack.
    highBits.push_back({u"high.txt", Bytes("3"), int64_t{1} << 40}); // only the low 32 bits count
    std::vector<uint8_t> truncated = RawPackPlain(good);
    // A single missing byte is enough to lose the second entry, because an entry counts only when
    // its whole padded length is there.
    truncated.resize(truncated.size() - 1);
    std::vector<Case> cases = {
        {"count larger than the entries", RawPackPlain(good, 1000000), 2, false},
        {"count of 2^32-1", RawPackPlain(good, 0xFFFFFFFF), 2, false},
        {"size running past the end", RawPackPlain(oversized), 2, false},
        {"negative size", RawPackPlain(negative), 2, false},
        {"size with high bits only", RawPackPlain(highBits), 3, true},
        {"last entry cut short", truncated, 1, false},
    };
    for (const Case& c : cases) {
        std::u16string pack = Write(ScrambledPack(c.plain));
        // Starts as the opposite of the expected value, so the check passes only if WalkPack
        // writes the flag.
        bool complete = !c.complete;
        EXPECT_EQ(WalkPack(
                      pack.c_str(), [](const uint8_t*, size_t) { return true; }, INT32_MAX, &complete),
                  c.walkable)
            << c.what;
        EXPECT_EQ(complete, c.complete) << c.what;
        EXPECT_EQ(Find(pack, u"one.txt").data, Bytes("1")) << c.what;
        EXPECT_EQ(Find(pack, u"two.txt").size, c.walkable >= 2 ? 2 : 0) << c.what;
        EXPECT_EQ(Find(pack, u"absent.txt").size, 0) << c.what;
    }
}

TEST(BuildPack, RefusesNamesThatCouldNotBeFound) {
    struct Case {
        std::vector<PackFile> files;
        const char* what;
    };
    // The explicit length of 7 keeps the zero character inside the name; without it the string
    // would end after "a". The last case differs in folder and case only, so both files would
    // answer to the same lookup.
    std::vector<Case> cases = {
        {{{std::u16string(261, u'a'), {}}}, "name too long"},
        {{{u"\\a\\.png", {}}}, "no file name"},
        {{{std::u16string(u"a\0b.png", 7), {}}}, "zero character"},
        {{{u"\\A\\x.png", {}}, {u"\\B\\X.PNG", {}}}, "same key twice"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(BuildPack(c.files, &out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refused build must leave the caller's output as it was.
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
    std::vector<uint8_t> out;
    std::string error;
    // 256 characters plus ".png" make 260, the longest length accepted here; 261 is refused above.
    EXPECT_TRUE(BuildPack({{std::u16string(256, u'a') + u".png", {}}}, &out, &error)) << error;
    EXPECT_TRUE(BuildPack({}, &out, &error));
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ListPackEntries, ReportsWhetherAllEntriesWereRead) {
    // The count says 3 but only two entries follow. ListPackEntries takes the bytes unscrambled,
    // so no ScrambledPack here.
    std::vector<uint8_t> plain = RawPackPlain({{u"a.txt", Bytes("a")}, {u"b.txt", Bytes("bb")}}, 3);
    bool complete = true;
    auto entries = ListPackEntries(plain.data(), plain.size(), &complete);
    EXPECT_FALSE(complete);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, u"b.txt");
    EXPECT_EQ(std::string(entries[1].data, entries[1].data + entries[1].size), "bb");
    // The count is stored lowest byte first, so this changes it from 3 to 2. The flag is still
    // false from the first call and must be set to true.
    plain[0] = 2;
    ListPackEntries(plain.data(), plain.size(), &complete);
    EXPECT_TRUE(complete);
}

} // namespace
