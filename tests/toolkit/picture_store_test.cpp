// The file that keeps the image pack's pictures decoded from one start to the next: what the
// cache takes from it, when it writes it, and files it must not use.

#include "base/pack.h"
#include "platform/draw/canvas.h"
#include "platform/draw/image.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/image/picture_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace toolkit;

namespace {

// Detail in every pixel, some of it see-through, so a changed byte shows.
plat::Surface Picture(int width, int height, int seed) {
    plat::Surface s(width, height);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = s.MutableRow(y);
        for (int x = 0; x < width; ++x) {
            // Along a row one pixel in three gets alpha 0x80. Red and green are scaled by alpha
            // and blue stays below 64, so no channel exceeds its alpha. With seed 1, pixel (1, 1)
            // has c = 49, red 49 * 128 / 255 = 24, green (24 ^ 0x55) * 128 / 255 = 38 and blue 0.
            const uint32_t alpha = (x + y + seed) % 3 == 0 ? 0x80u : 0xFFu;
            const uint32_t c = static_cast<uint32_t>((x * 37 + y * 11 + seed) % 256);
            const uint32_t scaled = c * alpha / 255;
            row[x] = alpha << 24 | scaled << 16 | (scaled ^ 0x55) * alpha / 255 % 256 << 8 | (x ^ y) % 64;
        }
    }
    return s;
}

bool SamePicture(const plat::Surface& a, const plat::Surface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    // Only width * 4 bytes of each row are compared, so padding a wider stride may leave behind
    // the pixels cannot make equal pictures differ.
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), size_t(a.Width()) * 4) != 0)
            return false;
    return true;
}

// The entry's whole picture as a draw gives it.
plat::Surface Drawn(ImageEntry* entry) {
    int32_t w = 0, h = 0;
    entry->GetSize(&w, &h);
    plat::Surface target(w, h);
    plat::Canvas canvas(target);
    // State 0 is the whole picture only because Load asked for the entry with a state count of 1.
    // The draw also decodes an entry that is not decoded yet, and several tests call this for that
    // effect alone.
    entry->Draw(false, canvas, 0);
    return target;
}

class PackPictures : public ::testing::Test {
protected:
    // A pack of the two pictures as PNGs.
    void WritePack(const plat::Surface& a, const plat::Surface& b) {
        std::vector<uint8_t> pack;
        std::string error;
        // A failed ASSERT returns from this helper only; the calling test runs on and then fails
        // in Load.
        ASSERT_TRUE(BuildPack({{u"a.png", a.EncodePng()}, {u"b.png", b.EncodePng()}}, &pack, &error))
            << error;
        WriteBytes(packPath_, pack);
    }
    std::unique_ptr<ImageCache> Load() {
        auto cache = std::make_unique<ImageCache>();
        // The store's path is given before the pack is read, so that stored pictures can be in
        // place when Load returns. Checks here are EXPECT because ASSERT needs a function
        // returning void.
        cache->UsePictureStore(storePath_);
        bool complete = false;
        EXPECT_EQ(cache->LoadPack(std::u16string(packPath_.begin(), packPath_.end()), &complete), 2);
        EXPECT_TRUE(complete);
        // Cuts each entry into one state, which Drawn relies on. It must not decode anything, or
        // the IsDecoded checks after Load would say nothing about the file.
        for (const char16_t* key : {u"\\Image\\a.png", u"\\Image\\b.png"})
            EXPECT_NE(cache->GetOrLoad(key, 1), nullptr);
        return cache;
    }
    // A plain lookup that neither cuts nor decodes, so IsDecoded asked through it shows what Load
    // left.
    static ImageEntry* A(ImageCache& cache) { return cache.FindByKey(u"\\Image\\a.png"); }
    static ImageEntry* B(ImageCache& cache) { return cache.FindByKey(u"\\Image\\b.png"); }

    // Members are initialised in the order they are declared: the folder must come before the two
    // paths built from it, and the pictures before their decoded forms.
    TempFolder folder_;
    std::string packPath_ = folder_ / "quentaHD.dat";
    // In a folder not made yet: the save makes it.
    std::string storePath_ = folder_ / "cache/quentaHD/pictures";
    const plat::Surface a_ = Picture(40, 30, 1);
    const plat::Surface b_ = Picture(13, 7, 2);
    // What a decode of each gives (see-through pixels round on the way through a PNG).
    const plat::Surface decodedA_ = Decoded(a_);
    const plat::Surface decodedB_ = Decoded(b_);
    // Static, since it runs in member initialisers while the fixture is still being built. Draws
    // are compared with this round trip and not with the source picture, whose see-through pixels
    // may come back slightly changed.
    static plat::Surface Decoded(const plat::Surface& s) {
        const std::vector<uint8_t> png = s.EncodePng();
        return plat::DecodeImage(png.data(), png.size());
    }
};

TEST_F(PackPictures, ASecondStartTakesThePicturesTheFirstDecodedAndDrawsTheSame) {
    WritePack(a_, b_);
    {
        // Each block stands for one start of the program: its cache is gone before the next block
        // opens the file.
        auto cache = Load();
        EXPECT_FALSE(A(*cache)->IsDecoded());
        EXPECT_TRUE(SamePicture(Drawn(A(*cache)), decodedA_)); // decodes a, not b
        EXPECT_TRUE(cache->SavePictureStore());
        // The result tells whether a file was written, so a second save with no decode in between
        // gives false.
        EXPECT_FALSE(cache->SavePictureStore()) << "nothing new to keep";
    }
    ASSERT_TRUE(std::filesystem::exists(storePath_));
    {
        auto cache = Load();
        EXPECT_TRUE(A(*cache)->IsDecoded()) << "from the file, before any draw";
        EXPECT_FALSE(B(*cache)->IsDecoded());
        EXPECT_TRUE(SamePicture(Drawn(A(*cache)), decodedA_));
        EXPECT_FALSE(cache->SavePictureStore()) << "the file holds all that was decoded";
        // Drawing b decodes the one picture the file lacks, and that makes the next save write.
        // The save must keep a too, although a came from the file and was not decoded in this
        // start; the third block checks both.
        EXPECT_TRUE(SamePicture(Drawn(B(*cache)), decodedB_));
        EXPECT_TRUE(cache->SavePictureStore()) << "b is new";
    }
    {
        auto cache = Load();
        EXPECT_TRUE(A(*cache)->IsDecoded());
        EXPECT_TRUE(B(*cache)->IsDecoded());
        EXPECT_TRUE(SamePicture(Drawn(B(*cache)), decodedB_));
    }
}

TEST_F(PackPictures, AnotherPackIsDecodedAndTheFileMadeAgainForIt) {
    WritePack(a_, b_);
    {
        auto cache = Load();
        // Drawn only to have both pictures decoded, so that the save holds the two of them.
        Drawn(A(*cache));
        Drawn(B(*cache));
        ASSERT_TRUE(cache->SavePictureStore());
    }
    // The same names and sizes, other pixels: an update of the program.
    const plat::Surface newA = Picture(40, 30, 5);
    WritePack(newA, b_);
    {
        auto cache = Load();
        EXPECT_FALSE(A(*cache)->IsDecoded());
        // The picture of b is unchanged, yet it is not taken either: a file belongs to the pack as
        // a whole, not to single entries.
        EXPECT_FALSE(B(*cache)->IsDecoded());
        EXPECT_TRUE(SamePicture(Drawn(A(*cache)), Decoded(newA)));
        EXPECT_TRUE(cache->SavePictureStore());
    }
    auto cache = Load();
    EXPECT_TRUE(A(*cache)->IsDecoded());
    EXPECT_TRUE(SamePicture(Drawn(A(*cache)), Decoded(newA)));
}

TEST_F(PackPictures, WithoutAFileNameNothingIsKept) {
    WritePack(a_, b_);
    ImageCache cache;
    ASSERT_EQ(cache.LoadPack(std::u16string(packPath_.begin(), packPath_.end())), 2);
    Drawn(cache.GetOrLoad(u"\\Image\\a.png", 1));
    EXPECT_FALSE(cache.SavePictureStore());
    // The first folder on the way to storePath_, so this also catches a save that made folders but
    // no file.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "cache"));
}

// A picture drawn on changes the program's copy, never the file a later start maps.
TEST_F(PackPictures, DrawingOnAStoredPictureLeavesTheFileAsItWas) {
    // 100 and 7 are the pack's size and hash as written into the file; Open has to be given the
    // same pair.
    ASSERT_TRUE(WritePictureStore(storePath_, 100, 7, {{u"\\Image\\a.png", &a_}}));
    {
        auto store = PictureStore::Open(storePath_, 100, 7);
        ASSERT_TRUE(store);
        const StoredPicture& p = store->Pictures().at(0);
        // The surface is laid over the store's own pixels and takes a share in the store. That
        // share keeps p and the pixels alive once the local pointer is reset.
        plat::Surface over = plat::Surface::OverPixels(p.pixels, p.width, p.height, p.stride, store);
        ASSERT_TRUE(over.Valid());
        store.reset(); // the surface keeps the mapping
        EXPECT_TRUE(SamePicture(over, a_));
        over.Fill(0xFF123456);
        EXPECT_EQ(over.PixelAt(3, 3), 0xFF123456u);
    }
    // Opening checks the content hash again, so a fill that had reached the file would already
    // fail here, before the pixels are compared.
    auto store = PictureStore::Open(storePath_, 100, 7);
    ASSERT_TRUE(store);
    const StoredPicture& p = store->Pictures().at(0);
    EXPECT_TRUE(SamePicture(plat::Surface::OverPixels(p.pixels, p.width, p.height, p.stride, store), a_));
    // The stride has to fit the pixels: four bytes more gives an invalid surface, not a picture
    // with slanted rows.
    EXPECT_FALSE(plat::Surface::OverPixels(p.pixels, p.width, p.height, p.stride + 4, store).Valid());
}

// Files that are not for this pack, or do not hold together, are not used; a cache given one
// decodes as without it.
TEST_F(PackPictures, AFileThatDoesNotHoldTogetherIsNotUsed) {
    ASSERT_TRUE(WritePictureStore(storePath_, 100, 7, {{u"\\Image\\a.png", &a_}, {u"\\Image\\b.png", &b_}}));
    const std::vector<uint8_t> good = [&] {
        std::ifstream in(storePath_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_TRUE(PictureStore::Open(storePath_, 100, 7));
    EXPECT_FALSE(PictureStore::Open(storePath_, 101, 7)) << "another pack's size";
    EXPECT_FALSE(PictureStore::Open(storePath_, 100, 8)) << "another pack's hash";
    EXPECT_FALSE(PictureStore::Open(folder_ / "missing", 100, 7));

    // Bytes are copied in the machine's own order and at any offset; the caller must keep the
    // whole value inside the file.
    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put64 = [](std::vector<uint8_t>& f, size_t at, uint64_t v) { std::memcpy(&f[at], &v, 8); };
    auto get64 = [](const std::vector<uint8_t>& f, size_t at) {
        uint64_t v;
        std::memcpy(&v, &f[at], 8);
        return v;
    };
    // As the cases below use it, a record has its 64-bit pixel offset at 0, then 32-bit width at
    // 8, height at 12, stride at 16 and key length at 20. b is 13 pixels wide, so its rows need at
    // least 52 bytes and the case writing 48 is too short.
    const size_t second = kPictureStoreHeadBytes + kPictureStoreRecordBytes; // b's record
    // Each damage but the last is hashed anew, so that the check it is for, not the content
    // hash, has to refuse it.
    const struct {
        const char* what;
        // The wrapping offset is 2^64 - 64, a multiple of 64. b's 7 rows take at least 7 * 52 =
        // 364 bytes, and adding 364 wraps round to 300, which lies inside the file. Only a bounds
        // check that allows for overflow refuses it.
        std::function<void(std::vector<uint8_t>&)> damage;
        bool rehash = true;
    } cases[] = {
        {"shorter than its head", [](auto& f) { f.resize(40); }},
        {"b's pixels cut short", [](auto& f) { f.resize(f.size() - 64); }},
        {"another mark", [](auto& f) { f[0] = 'X'; }},
        {"another layout", [&](auto& f) { put32(f, 8, 2); }},
        {"another decoder", [&](auto& f) { put32(f, 12, plat::DecoderVersion() + 1); }},
        {"more records than the file holds", [&](auto& f) { put32(f, 32, 0x7FFFFFFF); }},
        {"another record size", [&](auto& f) { put32(f, 36, 512); }},
        {"pixels past the end", [&](auto& f) { put64(f, second, f.size() - 64); }},
        {"pixels inside the records", [&](auto& f) { put64(f, second, kPictureStoreHeadBytes); }},
        {"an offset that wraps", [&](auto& f) { put64(f, second, ~uint64_t{63}); }},
        {"pixels off their alignment", [&](auto& f) { put64(f, second, get64(f, second) + 4); }},
        {"a row shorter than the width", [&](auto& f) { put32(f, second + 16, 13 * 4 - 4); }},
        {"no width", [&](auto& f) { put32(f, second + 8, 0); }},
        {"a side past the largest", [&](auto& f) { put32(f, second + 12, 40000); }},
        {"no key", [&](auto& f) { put32(f, second + 20, 0); }},
        {"a key past its field", [&](auto& f) { put32(f, second + 20, 261); }},
        {"a pixel changed (a write cut short by a crash)", [](auto& f) { f[f.size() - 100] ^= 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damages do not add up.
        std::vector<uint8_t> file = good;
        c.damage(file);
        // The hash sits at byte 40 and covers what follows the head. The file cut to 40 bytes has
        // no room for it, and its size minus the head would wrap to a huge length, so it is left
        // alone.
        if (c.rehash && file.size() >= kPictureStoreHeadBytes)
            put64(file, 40,
                  ContentHash(file.data() + kPictureStoreHeadBytes, file.size() - kPictureStoreHeadBytes));
        WriteBytes(storePath_, file);
        EXPECT_FALSE(PictureStore::Open(storePath_, 100, 7));
    }
    // Hashed anew, the file as written opens (the check above refuses only the damage).
    {
        std::vector<uint8_t> file = good;
        put64(file, 40,
              ContentHash(file.data() + kPictureStoreHeadBytes, file.size() - kPictureStoreHeadBytes));
        WriteBytes(storePath_, file);
        EXPECT_TRUE(PictureStore::Open(storePath_, 100, 7));
    }

    // Through the cache: a damaged file for the right pack leaves every picture to its decoder.
    WritePack(a_, b_);
    {
        auto cache = Load();
        // The file on disk was written for size 100 and hash 7, so the cache decodes a itself and
        // its save replaces that file with one for the real pack.
        Drawn(A(*cache));
        ASSERT_TRUE(cache->SavePictureStore());
    }
    std::vector<uint8_t> file = [&] {
        std::ifstream in(storePath_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    // Only a was decoded, so the first record is a's. Its stride becomes 4, where a row of 40
    // pixels needs 160 bytes; the hash is left as it was, so it no longer matches either.
    put32(file, kPictureStoreHeadBytes + 16, 4);
    WriteBytes(storePath_, file);
    auto cache = Load();
    EXPECT_FALSE(A(*cache)->IsDecoded());
    // The refused file costs only the decode: the draw still gives the right picture.
    EXPECT_TRUE(SamePicture(Drawn(A(*cache)), decodedA_));
}

TEST(PackHasherTest, FollowsEveryByteAndTheLength) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    PackHasher whole, split, other, longer;
    whole.Add(bytes, 4);
    split.Add(bytes, 1);
    // Cut 1 + 3 on purpose, so that a hasher working in larger units has to carry a part over from
    // one Add to the next.
    split.Add(bytes + 1, 3);
    const uint8_t changed[] = {1, 2, 3, 5};
    other.Add(changed, 4);
    const uint8_t zero = 0;
    longer.Add(bytes, 4);
    // A trailing zero byte must change the value too, which a hash that merely padded its last
    // unit with zeros would miss.
    longer.Add(&zero, 1);
    EXPECT_EQ(whole.Value(), split.Value()) << "read in pieces as in one";
    EXPECT_EQ(whole.Size(), 4u);
    EXPECT_NE(whole.Value(), other.Value());
    EXPECT_NE(whole.Value(), longer.Value());
    EXPECT_EQ(longer.Size(), 5u);
}

} // namespace
