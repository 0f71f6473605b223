// Full repaint of a 1020 x 600 frame holding 200 image views and 100 text views, against a
// plain Cairo loop drawing the same pictures and texts into a surface of the same size
// (goal: at most 1.3 times the plain loop), and the time from an injected click on a view
// to the end of the repaint it causes (the frame's window shown the new picture).
// Counters: frame_ms and ref_ms per full repaint, ratio = frame / plain; click_us.

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/main_view.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/base_object.h"

using namespace toolkit;
using Clock = std::chrono::steady_clock;

namespace {

// The pictures form 20 columns by 10 rows ending at y 420, and the texts 10 by 10 from y 430 to
// 590, so everything fits into 1020 x 600 without overlapping.
constexpr int kImages = 200;
constexpr int kTexts = 100;
constexpr int kImageSize = 40;

// The key under which the benchmark stores an image in the cache and PictureView looks it up; both
// sides have to build it here.
std::u16string ImageName(int i) {
    std::string s = "img" + std::to_string(i) + ".png";
    return std::u16string(s.begin(), s.end());
}

// A picture view: draws its image from the cache, its pressed state as the second image.
class PictureView : public BaseObject {
public:
    using BaseObject::BaseObject;
    static ObjectsWnd* Create(ImageCache* cache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element) {
        return new PictureView(cache, host, element.id, parent, element);
    }
    void OnCreate() override {
        // The ID carries the image number, so 1037 shows img37.png. The images must be in the
        // cache before the description is loaded.
        image = imageCache->GetOrLoad(ImageName((id - 1000) % kImages), 1);
        ComputeRelativeRect(rect);
    }
    // Each press flips the state, so every injected click changes the picture and asks for a
    // repaint of this view's rectangle alone.
    void OnLButtonDown(int32_t, int32_t, uint32_t) override {
        pressed = !pressed;
        RepaintRect(rect);
    }
    void Paint(const plat::RectF* clip) override {
        plat::Canvas* canvas = GetParentGraphics();
        if (!canvas || !image)
            return;
        // The canvas belongs to the parent, so a clip that is set here has to be reset before
        // returning or it would cut off whatever is drawn next. A null clip means no restriction.
        if (clip)
            canvas->SetClip(*clip);
        plat::RectF src{0, 0, kImageSize, kImageSize};
        image->Draw(false, *canvas, 0, &src, &rect);
        // Half-transparent white over the image marks the pressed state, so no second image has to
        // be loaded.
        if (pressed)
            canvas->FillRectangle(0x80FFFFFF, rect);
        if (clip)
            canvas->ResetClip();
    }
};

// Draws its own ID as text, which gives every label a different string; PlainRepaint builds the
// same strings from 2000 upwards.
class LabelView : public BaseObject {
public:
    using BaseObject::BaseObject;
    static ObjectsWnd* Create(ImageCache* cache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element) {
        return new LabelView(cache, host, element.id, parent, element);
    }
    void OnCreate() override { ComputeRelativeRect(rect); }
    void Paint(const plat::RectF* clip) override {
        plat::Canvas* canvas = GetParentGraphics();
        if (!canvas)
            return;
        if (clip)
            canvas->SetClip(*clip);
        plat::Font font;
        // The same size as the Arial 9 of the plain loop; a change to one has to be made to the
        // other.
        font.size = 9;
        canvas->DrawString("Label " + std::to_string(id), font, rect, plat::StringFormat{}, 0xFFFFFFFF);
        if (clip)
            canvas->ResetClip();
    }
};

// Shared by the description and the plain loop, so both draw at the same places. Image 21 is in
// column 1 of row 1, at x 55 and y 44.
plat::RectF ImageRect(int i) {
    return plat::RectF{static_cast<float>((i % 20) * 50 + 5), static_cast<float>((i / 20) * 42 + 2),
                       kImageSize, kImageSize};
}
plat::RectF TextRect(int i) {
    return plat::RectF{static_cast<float>((i % 10) * 100 + 5), static_cast<float>(430 + (i / 10) * 16), 95,
                       16};
}

// Builds one frame with picture IDs from 1000 and label IDs from 2000; the views derive their
// image or text from these numbers.
std::string Description() {
    std::string xml = R"(<quentaHD Size="1020,600"><Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="1020" )"
                      R"(bPxPos="600" BackColRGB="29,29,29">)";
    // The description wants edges, not sizes: image 0 becomes 5, 2, 45, 42. All coordinates are
    // whole numbers, so the casts lose nothing.
    auto pos = [](plat::RectF r) {
        return " lPxPos=\"" + std::to_string(int(r.x)) + "\" tPxPos=\"" + std::to_string(int(r.y)) +
               "\" rPxPos=\"" + std::to_string(int(r.x + r.width)) + "\" bPxPos=\"" +
               std::to_string(int(r.y + r.height)) + "\"";
    };
    for (int i = 0; i < kImages; ++i)
        xml += "<multistate ID=\"" + std::to_string(1000 + i) + "\"" + pos(ImageRect(i)) + "/>";
    for (int i = 0; i < kTexts; ++i)
        xml += "<textline ID=\"" + std::to_string(2000 + i) + "\"" + pos(TextRect(i)) + "/>";
    return xml + "</Interface></quentaHD>";
}

// The casts wrap at 256 and so spread the colours: image 10 gets red 114 (370 - 256), green 142
// (910 - 768) and blue 245.
std::vector<uint8_t> PngOf(int i) {
    plat::Surface s(kImageSize, kImageSize);
    plat::Canvas c(s);
    c.FillEllipse(plat::MakeArgb(255, uint8_t(i * 37), uint8_t(i * 91), uint8_t(255 - i)),
                  plat::RectF{2, 2, kImageSize - 4, kImageSize - 4});
    return s.EncodePng();
}

// The plain loop: the same background, pictures (source-over, clipped to their place) and
// texts, straight on Cairo and Pango.
void PlainRepaint(cairo_t* cr, const std::vector<plat::Surface>& images) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 29 / 255.0, 29 / 255.0, 29 / 255.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Runs from last to first; as the rectangles do not overlap, the order does not affect the
    // picture.
    for (int i = kImages - 1; i >= 0; --i) {
        plat::RectF r = ImageRect(i);
        // Save and restore confine the clip to one picture; clips intersect, so without them the
        // next picture would have nothing left to draw on.
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_set_source_surface(cr, images[static_cast<size_t>(i)].Native(), r.x, r.y);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // Made once per repaint and shared by all labels, since each layout keeps its own copy; it
    // still has to be freed at the end.
    PangoFontDescription* font = pango_font_description_from_string("Arial 9");
    for (int i = kTexts - 1; i >= 0; --i) {
        plat::RectF r = TextRect(i);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        std::string text = "Label " + std::to_string(2000 + i);
        pango_layout_set_text(layout, text.c_str(), -1);
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // Pango places the layout's top left corner at the current point, not the text's baseline.
        cairo_move_to(cr, r.x, r.y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }
    pango_font_description_free(font);
}

void BM_FrameRepaint(benchmark::State& state) {
    // The factories have to be registered before the description is loaded, because its elements
    // are turned into views through them. They are taken out again at the end.
    RegisterViewClass(kElementMultiState, &PictureView::Create);
    RegisterViewClass(kElementTextLine, &LabelView::Create);
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    plat::WindowClass cls;
    cls.name = "bench.repaint.main";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    plat::Hwnd main =
        plat::CreateWindowEx(0, cls.name, "", plat::ws::Visible, 0, 0, 1020, 600, 0, 0, nullptr);
    MainViewOptions options;
    options.readDescription = false;
    auto host = std::make_unique<MainView>(main, options);
    std::vector<plat::Surface> images;
    // Both sides start from the same PNG bytes: one copy goes to the host's cache, the other is
    // decoded for the plain loop, where the index in the vector picks the rectangle.
    for (int i = 0; i < kImages; ++i) {
        std::vector<uint8_t> png = PngOf(i);
        host->GetImageCache()->AddMemoryImage(ImageName(i), png.data(), png.size());
        images.push_back(plat::DecodeImage(png.data(), png.size()));
    }
    std::string xml = Description();
    host->LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
    // Handles what the setup has queued, so that it does not fall into the first timed click.
    plat::headless::Pump();
    InterfaceUI* frame = host->GetFrames().at(0);

    plat::Surface plainTarget(1020, 600);
    cairo_t* cr = cairo_create(plainTarget.Native());

    double frameSeconds = 0, plainSeconds = 0, clickSeconds = 0;
    int64_t clicks = 0;
    // The centre of image 0, which spans 5 to 45 by 2 to 42, converted from the frame's client
    // area to the screen coordinates that the click is given in.
    plat::Point click{25, 22};
    plat::ClientToScreen(frame->GetHwnd(), &click);
    for (auto _ : state) {
        auto t0 = Clock::now();
        frame->Redraw(0, 1);
        auto t1 = Clock::now();
        PlainRepaint(cr, images);
        cairo_surface_flush(plainTarget.Native());
        auto t2 = Clock::now();
        // The click only takes full effect once the messages are pumped, so the time runs until
        // the pump returns. It also flips image 0, so every second full repaint draws one extra
        // overlay, a small share of 300 views.
        plat::headless::Click(1, click.x, click.y);
        plat::headless::Pump();
        auto t3 = Clock::now();
        frameSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        clickSeconds += std::chrono::duration<double>(t3 - t2).count();
        ++clicks;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = frameSeconds / n * 1e3;
    state.counters["ref_ms"] = plainSeconds / n * 1e3;
    // Both sums cover the same iterations, so the count cancels out.
    state.counters["ratio"] = frameSeconds / plainSeconds;
    state.counters["click_us"] = clickSeconds / static_cast<double>(clicks) * 1e6;
    cairo_destroy(cr);
    // The host goes first, while its window and the view classes are still there.
    host.reset();
    plat::DestroyWindow(main);
    RegisterViewClass(kElementMultiState, nullptr);
    RegisterViewClass(kElementTextLine, nullptr);
}

} // namespace

// A fixed count of 30 also means 30 clicks, so image 0 ends up unpressed again.
BENCHMARK(BM_FrameRepaint)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
