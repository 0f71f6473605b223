// Loading a 200-image pack and pre-scaling every state by 1.5, through the image cache
// and through a plain loop over the pack's entries with Cairo calls doing the same work
// (decode, cut into states, bicubic scale with mirrored edges, one draw each). The
// figure that matters is the ratio of the two.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/pack.h"
#include "platform/draw/canvas.h"
#include "tests/support/pack_builder.h"
#include "toolkit/image/image_cache.h"

namespace {

// Each strip is 192 x 48 pixels, four states side by side; at the scale of 1.5 a state becomes 72
// x 72.
constexpr int kImages = 200, kStates = 4, kSide = 48;
constexpr float kScale = 1.5f;

// A pack of knob-like strips with soft alpha edges, in a temporary folder.
struct PackFixture {
    std::string folder;
    std::u16string path;
    std::vector<std::u16string> keys;

    // Draws, encodes and packs all images once, so none of this falls into the timed rounds. The
    // keys keep the order of the images.
    PackFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qhd-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::vector<PackFile> files;
        for (int i = 0; i < kImages; ++i) {
            plat::Surface strip(kStates * kSide, kSide);
            plat::Canvas c(strip);
            for (int s = 0; s < kStates; ++s) {
                float x = float(s * kSide);
                // The grey level rises by 8 per channel over 16 steps, from 0x20 to 0x98, so no
                // channel carries into the next and alpha stays opaque.
                c.FillEllipse(0xFF202020 + uint32_t(i % 16) * 0x080808, plat::RectF{x + 2, 2, 44, 44});
                c.DrawArc(plat::Pen(0xFF40C0FF, 3), plat::RectF{x + 6, 6, 36, 36}, 135, 60.0f * float(s + 1));
            }
            // Two letters count in base 26, which keeps the names distinct: image 0 is knobaa.png,
            // image 27 knobbb.png and image 199 knobhr.png.
            std::u16string name = u"knob" + std::u16string(1, char16_t(u'a' + i / 26)) +
                                  std::u16string(1, char16_t(u'a' + i % 26)) + u".png";
            files.push_back({name, strip.EncodePng()});
            keys.push_back(u"\\Image\\" + name);
        }
        std::vector<uint8_t> pack;
        std::string error;
        if (!BuildPack(files, &pack, &error)) {
            std::abort();
        }
        std::string file = folder + "/quentaHD.dat";
        WriteBytes(file, pack);
        path.assign(file.begin(), file.end());
    }
    ~PackFixture() { std::filesystem::remove_all(folder); }
};

// The cache is local, so every call starts empty and loads the whole pack again; its destruction
// counts towards the time, as freeing the surfaces does on the Cairo side.
void LoadWithCache(const PackFixture& pack, plat::Surface& target) {
    toolkit::ImageCache cache;
    cache.LoadPack(pack.path);
    std::vector<toolkit::ImageEntry*> entries;
    for (const std::u16string& key : pack.keys) {
        entries.push_back(cache.GetOrLoad(key, kStates));
    }
    // Set only after all entries are loaded, whereas the Cairo path decodes and scales entry by
    // entry.
    cache.SetScale(kScale, kScale);
    plat::Canvas canvas(target);
    plat::RectF source{0, 0, kSide, kSide};
    plat::RectF dest{0, 0, kSide * kScale, kSide * kScale};
    for (toolkit::ImageEntry* entry : entries) {
        entry->Draw(true, canvas, 0, &source, &dest);
    }
}

// A read position over bytes it does not own; the position never passes the size.
struct PngReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // Cairo wants exactly the requested length or an error. Comparing with the remainder cannot
    // wrap: with 100 bytes, 96 of them read, a request for 8 fails and leaves the position alone.
    if (r->size - r->at < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

void LoadWithCairo(const PackFixture& pack, cairo_surface_t* target) {
    std::vector<std::vector<cairo_surface_t*>> frames;
    WalkPack(pack.path.c_str(), [&](const uint8_t* entry, size_t) {
        PngReader reader{entry + kPackHeadBytes, static_cast<size_t>(PackEntrySize(entry))};
        cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
        int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
        int stateWidth = width / kStates;
        // Rounded up so a fraction of a pixel is not cut off: 48 gives 72, while a width of 49
        // would give 74.
        int scaledWidth = int(std::ceil(float(stateWidth) * kScale));
        int scaledHeight = int(std::ceil(float(height) * kScale));
        std::vector<cairo_surface_t*> states;
        for (int s = 0; s < kStates; ++s) {
            // A view into the strip, not a copy. It makes the state's border the edge of the
            // source, so the mirroring below does not take in the neighbouring state.
            cairo_surface_t* part =
                cairo_surface_create_for_rectangle(image, s * stateWidth, 0, stateWidth, height);
            cairo_surface_t* frame =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scaledWidth, scaledHeight);
            cairo_t* cr = cairo_create(frame);
            // The factor comes from the rounded size, not from kScale, so the state fills its
            // frame exactly even when the size was rounded up.
            cairo_scale(cr, double(scaledWidth) / stateWidth, double(scaledHeight) / height);
            cairo_set_source_surface(cr, part, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
            // The filter reads beyond the border; without mirroring it would mix in transparent
            // pixels and fade the edges.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REFLECT);
            cairo_rectangle(cr, 0, 0, stateWidth, height);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(part);
            states.push_back(frame);
        }
        cairo_surface_destroy(image);
        frames.push_back(std::move(states));
        return true;
    });
    cairo_t* cr = cairo_create(target);
    for (auto& states : frames) {
        cairo_set_source_surface(cr, states[0], 0, 0);
        cairo_paint(cr);
        // The context holds its own reference to the current source, so dropping the first state
        // here is fine even though it was just painted.
        for (cairo_surface_t* frame : states) {
            cairo_surface_destroy(frame);
        }
    }
    cairo_destroy(cr);
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Both paths alternate round by round, so machine noise hits them alike.
void BM_LoadAndPrescalePack(benchmark::State& state) {
    PackFixture pack;
    // 96 x 96 leaves room for the 72 x 72 drawing.
    plat::Surface toolkitTarget(kSide * 2, kSide * 2);
    cairo_surface_t* cairoTarget = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide * 2, kSide * 2);
    double toolkitMs = 0, cairoMs = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        LoadWithCache(pack, toolkitTarget);
        auto t1 = std::chrono::steady_clock::now();
        LoadWithCairo(pack, cairoTarget);
        auto t2 = std::chrono::steady_clock::now();
        toolkitMs += Ms(t1 - t0);
        cairoMs += Ms(t2 - t1);
        ++rounds;
    }
    state.counters["toolkit_ms_per_pack"] = toolkitMs / double(rounds);
    state.counters["cairo_ms_per_pack"] = cairoMs / double(rounds);
    // Both totals cover the same rounds, so their quotient needs no division by the count.
    state.counters["ratio"] = cairoMs > 0 ? toolkitMs / cairoMs : 0;
    cairo_surface_destroy(cairoTarget);
}
BENCHMARK(BM_LoadAndPrescalePack)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
