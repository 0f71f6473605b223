// The image cache: pack and file images, states, scaled frames, drawing and its lock.

#include "base/pack.h"
#include "base/scramble.h"
#include "platform/draw/canvas.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "toolkit/image/image_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace toolkit;

namespace {

constexpr plat::Argb kColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                   0xFF00FFFF, 0xFFFF00FF, 0xFF808080};

// A strip of `states` solid states of stateWidth x height, one colour each.
plat::Surface Strip(int states, int stateWidth, int height, int extraColumns = 0) {
    plat::Surface s(states * stateWidth + extraColumns, height);
    for (int i = 0; i < states; ++i) {
        plat::Rect r{i * stateWidth, 0, (i + 1) * stateWidth, height};
        s.Fill(kColours[i % 7], &r);
    }
    return s;
}

std::u16string U16(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<uint8_t> FixtureBytes(const std::string& name) {
    std::ifstream in(QHD_SOURCE_DIR "/tests/fixtures/draw/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    return {s.begin(), s.end()};
}

// One whole unscrambled pack entry, as the pack walk hands it out.
std::vector<uint8_t> Entry(const std::u16string& name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> pack = RawPackPlain({{name, data}});
    return {pack.begin() + 4, pack.end()};
}

class ImageFiles : public ::testing::Test {
protected:
    std::u16string WritePng(const std::string& name, const plat::Surface& s) {
        EXPECT_TRUE(s.WritePng(folder_ / name));
        return U16(folder_ / name);
    }
    TempFolder folder_;
    ImageCache cache_;
};

TEST_F(ImageFiles, StatesAreCutSideBySideAndTheRemainderIsNeverShown) {
    std::u16string path = WritePng("strip.png", Strip(3, 100, 40));
    ImageEntry* entry = cache_.GetOrLoad(path, 3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Kind(), ImageKind::Png);
    int32_t w = 0, h = 0;
    entry->GetSize(&w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 40);
    ASSERT_EQ(entry->FrameCount(), 3);
    EXPECT_EQ(entry->FrameSize(2).width, 100);
    EXPECT_EQ(entry->FrameSize(2).height, 40);

    // Asking again gives the same entry, cut with the new count.
    EXPECT_EQ(cache_.GetOrLoad(path, 7), entry);
    ASSERT_EQ(entry->FrameCount(), 7);
    EXPECT_EQ(entry->FrameSize(6).width, 42);
    EXPECT_EQ(entry->FrameSize(7).width, 0);
    EXPECT_EQ(cache_.Count(), 1);

    EXPECT_EQ(cache_.GetOrLoad(path, 0)->FrameCount(), 0);
    EXPECT_EQ(cache_.GetOrLoad(path, -1)->FrameCount(), 0);
    EXPECT_EQ(cache_.GetOrLoad(path, 301)->FrameCount(), 0) << "states narrower than a pixel";
}

TEST_F(ImageFiles, LookupIgnoresCaseButNotLength) {
    std::u16string path = WritePng("Knob.png", Strip(1, 10, 10));
    ImageEntry* entry = cache_.GetOrLoad(path, 1);
    ASSERT_NE(entry, nullptr);
    std::u16string upper = path;
    for (char16_t& c : upper) {
        c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    }
    EXPECT_EQ(cache_.FindByKey(upper), entry);
    EXPECT_EQ(cache_.FindByKey(path + u"x"), nullptr);
    EXPECT_EQ(cache_.FindByKey(path.substr(0, path.size() - 1)), nullptr);
}

TEST_F(ImageFiles, KindsOfFiles) {
    std::filesystem::copy_file(QHD_SOURCE_DIR "/tests/fixtures/draw/rgb24.bmp", folder_ / "a.BMP");
    std::filesystem::copy_file(QHD_SOURCE_DIR "/tests/fixtures/draw/blocks.jpg", folder_ / "b.jpg");
    std::filesystem::copy_file(QHD_SOURCE_DIR "/tests/fixtures/draw/rgba.png", folder_ / "c.bmp");
    WriteBytes(folder_ / "d.png", Bytes("not a picture"));
    std::filesystem::copy_file(QHD_SOURCE_DIR "/tests/fixtures/draw/rgba.png", folder_ / "e.gif");

    ImageEntry* bmp = cache_.GetOrLoad(U16(folder_ / "a.BMP"), 1);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Kind(), ImageKind::Bmp);
    EXPECT_EQ(cache_.GetOrLoad(U16(folder_ / "b.jpg"), 1), nullptr) << "JPEG files are not loaded";
    EXPECT_EQ(cache_.GetOrLoad(U16(folder_ / "c.bmp"), 1), nullptr) << "a .bmp must hold a BMP";
    EXPECT_EQ(cache_.GetOrLoad(U16(folder_ / "d.png"), 1), nullptr);
    EXPECT_EQ(cache_.GetOrLoad(U16(folder_ / "e.gif"), 1), nullptr);
    EXPECT_EQ(cache_.GetOrLoad(U16(folder_ / "missing.png"), 1), nullptr);
    EXPECT_EQ(cache_.Count(), 1);
    // Every attempt took a serial number.
    EXPECT_EQ(cache_.GetOrLoad(WritePng("f.png", Strip(1, 4, 4)), 1)->Serial(), 7);

    EXPECT_EQ(ImageKindFromName(u"x.Emf"), ImageKind::Emf);
    EXPECT_EQ(ImageKindFromName(u"x.png.jpg"), ImageKind::Jpg);
    EXPECT_EQ(ImageKindFromName(u"png"), ImageKind::None);
    EXPECT_EQ(SwapRedBlue(0xAA112233u), 0x00332211u);
}

TEST_F(ImageFiles, ScaleRebuildsFramesOnTheNextScaledDrawOnly) {
    ImageEntry* entry = cache_.GetOrLoad(WritePng("strip.png", Strip(3, 100, 40)), 3);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->NeedsRebuild()) << "file entries start at scale 1";
    entry->SetScale(1, 1);
    EXPECT_FALSE(entry->NeedsRebuild());

    plat::Surface target(400, 100);
    plat::Canvas canvas(target);
    cache_.SetScale(1.5f, 1.5f);
    EXPECT_TRUE(entry->NeedsRebuild());
    entry->Draw(false, canvas, 0);
    EXPECT_TRUE(entry->NeedsRebuild());
    EXPECT_EQ(entry->FrameSize(0).width, 100) << "an unscaled draw leaves the frames";

    // A view passes its state's natural source and the scaled size as destination.
    plat::RectF source{0, 0, 100, 40};
    plat::RectF scaledSize{0, 0, 150, 60};
    entry->Draw(true, canvas, 1, &source, &scaledSize);
    EXPECT_FALSE(entry->NeedsRebuild());
    ASSERT_EQ(entry->FrameCount(), 3);
    EXPECT_EQ(entry->FrameSize(1).width, 150);
    EXPECT_EQ(entry->FrameSize(1).height, 60);
    // The scaled state 1 fills (0, 0, 150, 60), its own colour up to its edges.
    EXPECT_EQ(target.ColorAt(0, 0), kColours[1]);
    EXPECT_EQ(target.ColorAt(149, 59), kColours[1]);
    EXPECT_EQ(target.ColorAt(75, 30), kColours[1]);
    EXPECT_EQ(target.ColorAt(150, 30), 0u);

    // One factor equal, the other not: both are taken.
    entry->SetScale(1.5f, 2.0f);
    float sx = 0, sy = 0;
    entry->GetScale(&sx, &sy);
    EXPECT_EQ(sx, 1.5f);
    EXPECT_EQ(sy, 2.0f);
    EXPECT_TRUE(entry->NeedsRebuild());

    // Re-cutting gives natural-size frames and leaves the request standing.
    cache_.GetOrLoad(entry->Key(), 3);
    EXPECT_EQ(entry->FrameSize(0).width, 100);
    EXPECT_TRUE(entry->NeedsRebuild());
}

// A frame made later (a floating panel, a message box) asks for a picture that earlier views
// already draw at the window's scale: the re-cut states are scaled again on the next scaled
// draw, not drawn at their natural size into the top-left part of a scaled view.
TEST_F(ImageFiles, ARecutAfterScalingIsScaledAgainOnTheNextScaledDraw) {
    ImageEntry* entry = cache_.GetOrLoad(WritePng("strip.png", Strip(4, 100, 40)), 4);
    ASSERT_NE(entry, nullptr);
    cache_.SetScale(1.5f, 1.5f);
    plat::Surface target(400, 100);
    plat::Canvas canvas(target);
    const plat::RectF source{0, 0, 100, 40}, scaledSize{0, 0, 150, 60};
    entry->Draw(true, canvas, 0, &source, &scaledSize);
    ASSERT_FALSE(entry->NeedsRebuild());
    ASSERT_EQ(entry->FrameSize(0).width, 150);

    EXPECT_EQ(cache_.GetOrLoad(entry->Key(), 4), entry);
    EXPECT_TRUE(entry->NeedsRebuild());
    for (int32_t state : {3, 0}) {
        SCOPED_TRACE(state);
        target.Fill(0, nullptr);
        entry->Draw(true, canvas, state, &source, &scaledSize);
        EXPECT_EQ(entry->FrameSize(state).width, 150);
        EXPECT_EQ(target.ColorAt(149, 59), kColours[state]);
        EXPECT_EQ(target.ColorAt(110, 50), kColours[state]);
    }
}

TEST_F(ImageFiles, DrawChoosesTheStateAndIgnoresStatesOutside) {
    ImageEntry* entry = cache_.GetOrLoad(WritePng("strip.png", Strip(3, 10, 10)), 3);
    ASSERT_NE(entry, nullptr);
    plat::Surface target(40, 20);
    plat::Canvas canvas(target);
    plat::RectF source{0, 0, 10, 10};
    plat::RectF dest{20, 5, 10, 10};
    entry->Draw(false, canvas, 2, &source, &dest);
    EXPECT_EQ(target.ColorAt(25, 10), kColours[2]);
    EXPECT_EQ(target.ColorAt(15, 10), 0u);

    plat::Surface untouched(40, 20);
    plat::Canvas other(untouched);
    entry->Draw(false, other, 3, &source, &dest);
    entry->Draw(false, other, -1, &source, &dest);
    for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(untouched.PixelAt(x, 10), 0u);
    }

    // A narrower source draws part of the state: the right half of state 0 at x 0.
    plat::Surface half(10, 10);
    plat::Canvas halfCanvas(half);
    plat::RectF right{5, 0, 5, 10}, to{0, 0, 5, 10};
    entry->Draw(false, halfCanvas, 0, &right, &to);
    EXPECT_EQ(half.ColorAt(2, 5), kColours[0]);
    EXPECT_EQ(half.ColorAt(7, 5), 0u);
}

TEST_F(ImageFiles, GetHBitmapGivesANewPictureOnBlack) {
    plat::Surface seeThrough(4, 2);
    plat::Rect left{0, 0, 2, 2};
    seeThrough.Fill(0xFFFFFFFF, &left);
    ImageEntry* entry = cache_.GetOrLoad(WritePng("half.png", seeThrough), 1);
    ASSERT_NE(entry, nullptr);
    plat::Surface a = entry->GetHBitmap();
    plat::Surface b = entry->GetHBitmap();
    ASSERT_TRUE(a.Valid());
    EXPECT_NE(a.Native(), b.Native());
    EXPECT_EQ(a.ColorAt(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(a.ColorAt(3, 1), 0xFF000000u);
}

TEST(ImagePack, EveryDecodableEntryOnceFirstNameWins) {
    plat::Surface red = Strip(1, 8, 4);
    plat::Surface wide = Strip(2, 8, 4);
    std::vector<uint8_t> png = red.EncodePng();
    TempFolder folder;
    std::vector<PackFile> files = {
        {u"knob.png", png},
        {u"gui.xml", Bytes("<quentaHD/>")},
        {u"photo.dat", FixtureBytes("blocks.jpg")},
        {u"old.bmp", wide.EncodeBmp()},
        {u"empty.png", {}},
    };
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildPack(files, &pack, &error)) << error;
    // A second entry of an existing name, which our writer refuses, so added by hand.
    std::vector<uint8_t> plain = RawPackPlain({{u"one.png", png}, {u"KNOB.PNG", wide.EncodePng()}});
    WriteBytes(folder / "quentaHD.dat", pack);
    WriteBytes(folder / "dup.dat", ScrambledPack(plain));

    ImageCache cache;
    EXPECT_EQ(cache.LoadPack(U16(folder / "quentaHD.dat")), 3);
    ImageEntry* knob = cache.FindByKey(u"\\Image\\knob.png");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->Kind(), ImageKind::Pack);
    EXPECT_NE(cache.FindByKey(u"\\image\\PHOTO.DAT"), nullptr) << "any format, any extension";
    EXPECT_NE(cache.FindByKey(u"\\Image\\old.bmp"), nullptr);
    EXPECT_EQ(cache.FindByKey(u"\\Image\\gui.xml"), nullptr);
    EXPECT_EQ(cache.FindByKey(u"\\Image\\empty.png"), nullptr);

    EXPECT_EQ(cache.LoadPack(U16(folder / "dup.dat")), 1);
    int32_t w = 0, h = 0;
    knob->GetSize(&w, &h);
    EXPECT_EQ(w, 8) << "the first entry of a name wins";
    EXPECT_EQ(cache.GetOrLoad(u"\\Image\\knob.png", 2), knob);
    EXPECT_EQ(knob->FrameCount(), 2);

    // Pack entries have no scale until the host view sets the window's one.
    float sx = 1, sy = 1;
    knob->GetScale(&sx, &sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
    cache.SetScale(1, 1);
    EXPECT_TRUE(knob->NeedsRebuild());

    EXPECT_EQ(cache.AddPackImage(nullptr, 0), 0);
    std::vector<uint8_t> entry = Entry(u"short.png", png);
    EXPECT_EQ(cache.AddPackImage(entry.data(), kPackHeadBytes + png.size() - 1), 0) << "data past the entry";
    EXPECT_EQ(cache.AddPackImage(entry.data(), entry.size()), 1);
}

// A picture with detail in every pixel, so scaling and copying differences show.
plat::Surface Pattern(int width, int height) {
    plat::Surface s(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            plat::Rect r{x, y, x + 1, y + 1};
            s.Fill(0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) % 256) << 16 |
                       static_cast<uint32_t>((x * 5 + y * 71) % 256) << 8 |
                       static_cast<uint32_t>((x ^ y) * 13 % 256),
                   &r);
        }
    }
    return s;
}

bool SamePixels(const plat::Surface& a, const plat::Surface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.PixelAt(x, y) != b.PixelAt(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Pack PNGs are decoded when first drawn: the size comes from the header at once, and a
// body that does not decode leaves an entry that draws nothing.
TEST(ImagePack, PngEntriesDecodeOnFirstUse) {
    std::vector<uint8_t> png = Pattern(12, 6).EncodePng();
    std::vector<uint8_t> damaged = png;
    for (size_t i = 40; i < damaged.size() - 12; ++i) {
        damaged[i] ^= 0x5A; // header intact, compressed pixels not
    }
    ImageCache cache;
    std::vector<uint8_t> good = Entry(u"good.png", png);
    std::vector<uint8_t> bad = Entry(u"bad.png", damaged);
    ASSERT_EQ(cache.AddPackImage(good.data(), good.size()), 1);
    ASSERT_EQ(cache.AddPackImage(bad.data(), bad.size()), 1);

    plat::Surface target(12, 6);
    plat::Canvas canvas(target);
    for (const char16_t* key : {u"\\Image\\good.png", u"\\Image\\bad.png"}) {
        ImageEntry* entry = cache.GetOrLoad(key, 2);
        ASSERT_NE(entry, nullptr);
        int32_t w = 0, h = 0;
        entry->GetSize(&w, &h);
        EXPECT_EQ(w, 12);
        EXPECT_EQ(h, 6);
    }
    ImageEntry* goodEntry = cache.FindByKey(u"\\Image\\good.png");
    EXPECT_EQ(goodEntry->FrameCount(), 2);
    EXPECT_EQ(goodEntry->FrameSize(1).width, 6);
    goodEntry->Draw(false, canvas, 1);
    EXPECT_EQ(target.PixelAt(3, 2), Pattern(12, 6).PixelAt(9, 2)) << "state 1 is the right half";
    EXPECT_TRUE(goodEntry->GetHBitmap().Valid());

    ImageEntry* badEntry = cache.FindByKey(u"\\Image\\bad.png");
    target.Fill(0);
    badEntry->SetScale(1, 1);
    badEntry->Draw(true, canvas, 0);
    EXPECT_EQ(target.PixelAt(2, 2), 0u) << "nothing to draw";
    EXPECT_EQ(badEntry->FrameCount(), 0);
    EXPECT_FALSE(badEntry->GetHBitmap().Valid());
}

// Entries about to be drawn may decode ahead on threads of their own; what they draw is
// what a decode on first use gives, a body that does not decode is left to the draw, and a
// draw that comes before the thread has finished is served all the same.
TEST(ImagePack, PngEntriesDecodedAheadDrawAsDecodedOnUse) {
    const plat::Surface picture = Pattern(12, 6);
    std::vector<uint8_t> png = picture.EncodePng();
    std::vector<uint8_t> damaged = png;
    for (size_t i = 40; i < damaged.size() - 12; ++i)
        damaged[i] ^= 0x5A;
    ImageCache cache;
    for (const auto& [name, bytes] : {std::pair{u"a.png", png}, {u"b.png", png}, {u"bad.png", damaged}}) {
        std::vector<uint8_t> entry = Entry(name, bytes);
        ASSERT_EQ(cache.AddPackImage(entry.data(), entry.size()), 1);
    }
    ImageEntry* a = cache.GetOrLoad(u"\\Image\\a.png", 2);
    ImageEntry* b = cache.GetOrLoad(u"\\Image\\b.png", 1);
    ImageEntry* bad = cache.GetOrLoad(u"\\Image\\bad.png", 1);
    ASSERT_TRUE(a && b && bad);
    EXPECT_FALSE(a->IsDecoded());

    cache.DecodeAhead(a);
    cache.DecodeAhead(bad);
    cache.DecodeAhead(nullptr);
    cache.FinishDecodes();
    EXPECT_TRUE(a->IsDecoded());
    EXPECT_FALSE(bad->IsDecoded());
    cache.DecodeAhead(a); // nothing left to decode

    plat::Surface target(12, 6);
    plat::Canvas canvas(target);
    a->Draw(false, canvas, 1);
    EXPECT_EQ(target.PixelAt(3, 2), picture.PixelAt(9, 2)) << "state 1 is the right half";
    target.Fill(0);
    bad->Draw(false, canvas, 0);
    EXPECT_EQ(target.PixelAt(2, 2), 0u) << "nothing to draw";
    EXPECT_EQ(bad->FrameCount(), 0);

    // Drawn while its thread may still run.
    cache.DecodeAhead(b);
    b->Draw(false, canvas, 0);
    EXPECT_EQ(target.PixelAt(5, 4), picture.PixelAt(5, 4));
    cache.FinishDecodes();
    EXPECT_TRUE(b->IsDecoded());
}

// With decoding on request, entries handed out by GetOrLoad decode on the cache's threads
// without a draw; draws that come at once, before or while their decode runs, still draw
// the picture itself. Off (the default), a hand-out decodes nothing.
TEST(ImagePack, EntriesHandedOutDecodeAheadWhenAskedTo) {
    const plat::Surface picture = Pattern(40, 30);
    const std::vector<uint8_t> png = picture.EncodePng();
    for (const bool onRequest : {false, true}) {
        SCOPED_TRACE(onRequest ? "on request" : "off");
        ImageCache cache;
        cache.SetDecodeOnRequest(onRequest);
        std::vector<ImageEntry*> entries;
        for (int i = 0; i < 24; ++i) {
            const std::u16string name = u"p" + std::u16string(1, char16_t(u'a' + i)) + u".png";
            std::vector<uint8_t> entry = Entry(name, png);
            ASSERT_EQ(cache.AddPackImage(entry.data(), entry.size()), 1);
            entries.push_back(cache.GetOrLoad(u"\\Image\\" + name, 1));
            ASSERT_NE(entries.back(), nullptr);
        }
        // Every other one drawn at once, racing its decode.
        for (size_t i = 0; i < entries.size(); i += 2) {
            plat::Surface target(40, 30);
            plat::Canvas canvas(target);
            entries[i]->Draw(false, canvas, 0);
            EXPECT_EQ(target.PixelAt(31, 17), picture.PixelAt(31, 17)) << i;
        }
        cache.FinishDecodes();
        for (size_t i = 1; i < entries.size(); i += 2)
            EXPECT_EQ(entries[i]->IsDecoded(), onRequest) << i;
        plat::Surface target(40, 30);
        plat::Canvas canvas(target);
        entries.back()->Draw(false, canvas, 0);
        EXPECT_EQ(target.PixelAt(7, 23), picture.PixelAt(7, 23));
    }
}

// Frames at a scale that keeps the size are the states themselves, and a single state is
// the whole image: neither may differ from the frames a scaled copy would give.
TEST_F(ImageFiles, FramesKeptUnscaledDrawLikeScaledCopies) {
    plat::Surface picture = Pattern(30, 20);
    plat::Surface twice(60, 20);
    twice.CopyFrom(picture, 0, 0, 30, 20, 0, 0);
    twice.CopyFrom(picture, 0, 0, 30, 20, 30, 0);
    ImageEntry* single = cache_.GetOrLoad(WritePng("single.png", picture), 1);
    ImageEntry* pair = cache_.GetOrLoad(WritePng("pair.png", twice), 2);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(pair, nullptr);

    auto draw = [](ImageEntry* entry, bool scaled, float scale) {
        plat::Surface target(48, 32);
        plat::Canvas canvas(target);
        entry->SetScale(scale, scale);
        plat::RectF source{0, 0, 30, 20};
        plat::RectF destination{0, 0, 30 * scale, 20 * scale};
        entry->Draw(scaled, canvas, 0, &source, &destination);
        return target;
    };
    for (float scale : {1.0f, 1.5f, 1.0f, 0.75f, 1.0f}) {
        SCOPED_TRACE(scale);
        plat::Surface one = draw(single, true, scale);
        EXPECT_TRUE(SamePixels(one, draw(pair, true, scale))) << "one state against a state of two";
        if (scale == 1.0f) {
            EXPECT_TRUE(SamePixels(one, draw(single, false, 1.0f))) << "scale 1 against unscaled";
            plat::Surface plain(48, 32);
            plain.CopyFrom(picture, 0, 0, 30, 20, 0, 0);
            EXPECT_TRUE(SamePixels(one, plain)) << "the picture itself";
        }
        EXPECT_EQ(single->FrameSize(0).width, std::ceil(30 * scale));
    }
}

TEST(ImageMemory, AddMemoryImageAndBundles) {
    ImageCache cache;
    std::vector<uint8_t> png = Strip(2, 5, 5).EncodePng();
    ImageEntry* a = cache.AddMemoryImage(u"a.png", png.data(), png.size());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Kind(), ImageKind::Png);
    EXPECT_EQ(cache.AddMemoryImage(u"A.PNG", nullptr, 0), a);
    EXPECT_EQ(cache.AddMemoryImage(u"b.gif", png.data(), png.size()), nullptr);
    std::vector<uint8_t> jpg = FixtureBytes("blocks.jpg");
    ImageEntry* photo = cache.AddMemoryImage(u"photo.jpg", jpg.data(), jpg.size());
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Kind(), ImageKind::Jpg);
    plat::Surface target(20, 20);
    plat::Canvas canvas(target);
    photo->SetStateCount(1);
    photo->Draw(false, canvas, 0);
    EXPECT_EQ(target.PixelAt(2, 2), 0u) << "Jpg entries draw nothing";

    // A bundle: records {name 522 bytes, int32 size, data}, then an 8-byte check.
    auto record = [](std::vector<uint8_t>& out, const std::u16string& name,
                     const std::vector<uint8_t>& data) {
        size_t at = out.size();
        out.resize(at + 522 + 4, 0);
        for (size_t i = 0; i < name.size(); ++i) {
            out[at + 2 * i] = static_cast<uint8_t>(name[i]);
            out[at + 2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
        }
        for (int i = 0; i < 4; ++i) {
            out[at + 522 + static_cast<size_t>(i)] = static_cast<uint8_t>(data.size() >> (8 * i));
        }
        out.insert(out.end(), data.begin(), data.end());
    };
    std::vector<uint8_t> bundle;
    record(bundle, u"C:\\art\\b.png", png);
    record(bundle, u"skip.png", {});
    record(bundle, u"c.jpg", jpg);
    bundle.insert(bundle.end(), 8, 0);
    TempFolder folder;
    WriteBytes(folder / "plain.bin", bundle);
    EXPECT_EQ(cache.LoadBundle(U16(folder / "plain.bin"), false), 2);
    EXPECT_NE(cache.FindByKey(u"b.png"), nullptr);

    std::vector<uint8_t> scrambled;
    record(scrambled, u"d.png", png);
    scrambled.insert(scrambled.end(), 8, 0);
    Scramble(scrambled.data(), scrambled.size() - 8);
    WriteBytes(folder / "scrambled.bin", scrambled);
    EXPECT_EQ(cache.LoadBundle(U16(folder / "scrambled.bin"), true), 1);
    EXPECT_NE(cache.FindByKey(u"d.png"), nullptr);
}

// Frames painting on their own thread use the cache while the GUI thread loads and scales.
TEST(ImageThreads, DrawWhileTheGuiThreadScalesAndLoads) {
    TempFolder folder;
    ASSERT_TRUE(Strip(4, 20, 20).WritePng(folder / "s.png"));
    ImageCache cache;
    ImageEntry* entry = cache.GetOrLoad(U16(folder / "s.png"), 4);
    ASSERT_NE(entry, nullptr);
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        plat::Surface target(64, 64);
        plat::Canvas canvas(target);
        while (!stop) {
            for (int32_t state = 0; state < 4; ++state) {
                entry->Draw(true, canvas, state);
            }
        }
    });
    std::vector<uint8_t> png = Strip(1, 4, 4).EncodePng();
    for (int i = 0; i < 200; ++i) {
        cache.SetScale(1.0f + static_cast<float>(i % 5) * 0.25f, 1.0f + static_cast<float>(i % 3) * 0.5f);
        cache.GetOrLoad(entry->Key(), 1 + i % 4);
        cache.AddMemoryImage(u"m" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u".png",
                             png.data(), png.size());
    }
    stop = true;
    painter.join();
    EXPECT_EQ(cache.Count(), 27);
}

} // namespace
