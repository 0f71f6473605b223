// A full repaint of a 1020 x 600 frame: 200 image draws and 100 text lines, through the
// drawing layer and through plain Cairo and Pango calls doing the same work, in the same
// run. The figure that matters is the ratio of the two.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/draw/text.h"

namespace {

constexpr int kWidth = 1020, kHeight = 600, kImages = 200, kLines = 100;

// Both painters read the same const Scene, so pictures, texts and positions can't differ between
// them.
struct Scene {
    std::vector<plat::Surface> images; // knob-like pictures with soft alpha edges
    std::vector<std::string> lines;
    plat::Font font;

    Scene() {
        for (int i = 0; i < 8; ++i) {
            plat::Surface s(48, 48);
            plat::Canvas c(s);
            // Each picture is a lighter grey, up to 0xFF909090 for i = 7, with no carry into the
            // alpha byte. The arc grows with it from 30 to 240 degrees.
            c.FillEllipse(0xFF202020 + uint32_t(i) * 0x101010, plat::RectF{2, 2, 44, 44});
            c.DrawArc(plat::Pen(0xFF40C0FF, 3), plat::RectF{6, 6, 36, 36}, 135, 30.0f * float(i + 1));
            images.push_back(std::move(s));
        }
        for (int i = 0; i < kLines; ++i)
            lines.push_back("Channel " + std::to_string(i) + ": gain -" + std::to_string(i % 24) +
                            ".5 dB, delay " + std::to_string(i * 7) + " samples");
        font.family = "Arial";
        font.size = 9;
        plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf");
    }
    // The modulus keeps the whole 48-pixel picture in the frame: x is at most 971, and image 19
    // wraps from 1007 to 35.
    float ImageX(int i) const { return float((i * 53) % (kWidth - 48)); }
    float ImageY(int i) const { return float((i * 31) % (kHeight - 48)); }
    // Lines step down 6 pixels while the painters cycle through four columns, so neighbours in one
    // column are 24 pixels apart, more than the 14-pixel line height.
    float LineY(int i) const { return float((i * 6) % (kHeight - 14)); }
};

void RepaintWithLayer(const Scene& scene, plat::Surface& frame) {
    frame.Fill(0xFF1D1D1D);
    plat::Canvas c(frame);
    for (int i = 0; i < kImages; ++i) {
        const plat::Surface& img = scene.images[size_t(i) % scene.images.size()];
        // Source and target rectangles are the same size, so nothing is scaled, as in the Cairo
        // path.
        c.DrawImage(img, plat::RectF{scene.ImageX(i), scene.ImageY(i), 48, 48}, plat::RectF{0, 0, 48, 48});
    }
    plat::StringFormat format = plat::StringFormatFromAlignment(plat::kAlignEndEllipsis);
    for (int i = 0; i < kLines; ++i)
        c.DrawString(scene.lines[size_t(i)], scene.font,
                     plat::RectF{float(i % 4) * 250, scene.LineY(i), 240, 14}, format, 0xFFFFFFFF);
}

// Must stay in step with RepaintWithLayer: any change to the work in one belongs in the other, or
// the ratio compares different frames.
void RepaintWithCairo(const Scene& scene, cairo_surface_t* frame, PangoContext* context) {
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_rgb(cr, 0x1D / 255.0, 0x1D / 255.0, 0x1D / 255.0);
    cairo_paint(cr);
    for (int i = 0; i < kImages; ++i) {
        const plat::Surface& img = scene.images[size_t(i) % scene.images.size()];
        // The surface's origin is placed at the rectangle's corner, so the fill copies the picture
        // from its first pixel.
        cairo_set_source_surface(cr, img.Native(), scene.ImageX(i), scene.ImageY(i));
        cairo_rectangle(cr, scene.ImageX(i), scene.ImageY(i), 48, 48);
        cairo_fill(cr);
    }
    PangoFontDescription* desc = pango_font_description_from_string("Arial");
    // An absolute size is in device units. 12 pixels is what 9 points make at 96 dpi: 9 * 96 / 72.
    pango_font_description_set_absolute_size(desc, 12 * PANGO_SCALE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int i = 0; i < kLines; ++i) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, scene.lines[size_t(i)].c_str(), -1);
        // Ellipsizing needs a width to work against; Pango counts it in units of 1/PANGO_SCALE.
        pango_layout_set_width(layout, 240 * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        // A Cairo clip can only shrink, so without the restore the next line's clip would be cut
        // down to its overlap with this one.
        cairo_save(cr);
        cairo_rectangle(cr, (i % 4) * 250, scene.LineY(i), 240, 14);
        cairo_clip(cr);
        cairo_move_to(cr, (i % 4) * 250, scene.LineY(i));
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }
    pango_font_description_free(desc);
    cairo_destroy(cr);
    // Completes pending drawing on the surface, so its cost falls within the time measured for
    // this frame.
    cairo_surface_flush(frame);
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Both paths alternate frame by frame, so machine noise hits them alike.
void BM_FullRepaint(benchmark::State& state) {
    // Scene comes first because its constructor sets the font configuration file, ahead of the
    // font map fetched below.
    Scene scene;
    plat::Surface layerFrame(kWidth, kHeight);
    cairo_surface_t* cairoFrame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    // The default font map belongs to Pango and is not released here; the context and the surface
    // are ours and are freed at the end.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    // The same glyph rendering as the layer's, so both draw the same pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // The context keeps its own copy of the options, so ours can be destroyed at once.
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    double layerMs = 0, cairoMs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        RepaintWithLayer(scene, layerFrame);
        // t1 ends one path and starts the other, so each frame's time splits between them with no
        // gap.
        auto t1 = std::chrono::steady_clock::now();
        RepaintWithCairo(scene, cairoFrame, context);
        auto t2 = std::chrono::steady_clock::now();
        layerMs += Ms(t1 - t0);
        cairoMs += Ms(t2 - t1);
        ++frames;
    }
    state.counters["layer_ms_per_frame"] = layerMs / double(frames);
    state.counters["cairo_ms_per_frame"] = cairoMs / double(frames);
    // A ratio of totals, which equals that of the means: 300 ms over 200 ms gives 1.5 for any
    // number of frames.
    state.counters["ratio"] = cairoMs > 0 ? layerMs / cairoMs : 0;
    g_object_unref(context);
    cairo_surface_destroy(cairoFrame);
}
// The library's own time covers both paths together; the counters hold the separate figures,
// averaged over at least two seconds of frames.
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
