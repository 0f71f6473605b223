#include "platform/draw/text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/draw/text_layout.h"

namespace plat {
namespace {

std::mutex gConfigLock;
FcConfig* gConfig = nullptr; // null: the system configuration
std::atomic<int> gConfigGeneration{0};

void UnrefFontMap(PangoFontMap*& map, PangoContext* (&contexts)[2]) {
    for (auto*& c : contexts) {
        if (c)
            g_object_unref(c);
        c = nullptr;
    }
    if (map)
        g_object_unref(map);
    map = nullptr;
}

// Pango font maps and contexts are not shared between threads; each thread keeps its own
// and rebuilds them when the font configuration changes.
struct ThreadFonts {
    int generation = -1;
    PangoFontMap* map = nullptr;
    PangoContext* contexts[2] = {nullptr, nullptr}; // by TextQuality
    // Layouts made lately, by everything they were made from (see SharedLayout).
    std::unordered_map<std::string, PangoLayout*> layouts;
    // Sizes measured lately, by the same key: captions repeat (units, blank cells, channel
    // names), and each is shaped once.
    std::unordered_map<std::string, SizeF> sizes;
    // Layouts measured and not drawn yet, by the same key: a view measures a caption, then
    // draws it, and the draw takes the layout shaped for the measure. Apart from the drawn
    // ones, so that texts only measured (each beginning of a marquee's) do not push them out.
    std::unordered_map<std::string, PangoLayout*> measured;

    ~ThreadFonts() { Release(); }
    // Takes the font map another thread prepared for this one, if any (see PrepareFontsFor).
    void TakePrepared(int want);
    void ForgetLayouts() {
        ForgetMeasured();
        for (auto& entry : layouts)
            g_object_unref(entry.second);
        layouts.clear();
    }
    void ForgetMeasured() {
        for (auto& entry : measured)
            g_object_unref(entry.second);
        measured.clear();
    }
    void Release() {
        ForgetLayouts();
        sizes.clear();
        UnrefFontMap(map, contexts);
    }
    PangoContext* Context(TextQuality quality) {
        int want = gConfigGeneration.load();
        if (!map)
            TakePrepared(want);
        if (generation != want || !map) {
            Release();
            map = pango_cairo_font_map_new();
            {
                std::lock_guard<std::mutex> hold(gConfigLock);
                if (gConfig && PANGO_IS_FC_FONT_MAP(map))
                    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), gConfig);
            }
            pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96);
            for (int q = 0; q < 2; ++q) {
                contexts[q] = pango_font_map_create_context(map);
                cairo_font_options_t* o = cairo_font_options_create();
                cairo_font_options_set_antialias(o, q == int(TextQuality::Aliased) ? CAIRO_ANTIALIAS_NONE
                                                                                   : CAIRO_ANTIALIAS_GRAY);
                cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
                cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
                cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
                pango_cairo_context_set_font_options(contexts[q], o);
                cairo_font_options_destroy(o);
                pango_context_set_round_glyph_positions(contexts[q], FALSE);
            }
            generation = want;
        }
        return contexts[int(quality)];
    }
};

thread_local ThreadFonts tFonts;

// A font map loaded on one thread for another. It changes hands whole, under the lock, and is
// used by one thread at a time only.
struct PreparedFonts {
    std::mutex lock;
    std::condition_variable done;
    std::thread::id forThread;
    bool preparing = false;
    int generation = -1;
    PangoFontMap* map = nullptr;
    PangoContext* contexts[2] = {nullptr, nullptr};

    ~PreparedFonts() { Drop(); }
    void Drop() { UnrefFontMap(map, contexts); }
};

PreparedFonts gPrepared;

void ThreadFonts::TakePrepared(int want) {
    std::unique_lock<std::mutex> hold(gPrepared.lock);
    if (gPrepared.forThread != std::this_thread::get_id())
        return;
    // The fonts being loaded are the ones this thread would load itself; a bound in case the
    // loading thread is held up for long.
    gPrepared.done.wait_for(hold, std::chrono::seconds(1), [] { return !gPrepared.preparing; });
    if (gPrepared.preparing)
        return;
    gPrepared.forThread = {};
    if (!gPrepared.map || gPrepared.generation != want) {
        gPrepared.Drop();
        return;
    }
    Release();
    map = gPrepared.map;
    contexts[0] = gPrepared.contexts[0];
    contexts[1] = gPrepared.contexts[1];
    generation = gPrepared.generation;
    gPrepared.map = nullptr;
    gPrepared.contexts[0] = gPrepared.contexts[1] = nullptr;
}

} // namespace

float FontPixelSize(const Font& font, float dpi) {
    return font.unit == FontUnit::Point ? font.size * dpi / 72.0f : font.size;
}

StringFormat StringFormatFromAlignment(int code, bool multiLine) {
    StringFormat f;
    int h = code & 3;
    f.align = h == 1 ? TextAlign::Center : h == 2 ? TextAlign::Far : TextAlign::Near;
    f.lineAlign = (code & kAlignVCenter)  ? TextAlign::Center
                  : (code & kAlignBottom) ? TextAlign::Far
                                          : TextAlign::Near;
    f.ellipsis = (code & kAlignEndEllipsis) != 0;
    f.noWrap = !multiLine || (code & kAlignSingleLine) != 0;
    return f;
}

TextQuality TextQualityFromHint(int hint) {
    return hint == 1 || hint == 2 ? TextQuality::Aliased : TextQuality::AntiAlias;
}

SizeF MeasureText(const std::string& text, const Font& font, float dpi, float maxWidth,
                  const StringFormat& format) {
    tFonts.Context(TextQuality::AntiAlias); // a new font configuration drops the sizes of the old one
    std::string key = detail::LayoutKey(text, font, dpi, maxWidth, 0, format, TextQuality::AntiAlias);
    if (auto found = tFonts.sizes.find(key); found != tFonts.sizes.end())
        return found->second;
    PangoLayout* layout = nullptr;
    if (auto drawn = tFonts.layouts.find(key); drawn != tFonts.layouts.end()) {
        layout = drawn->second;
    } else if (auto kept = tFonts.measured.find(key); kept != tFonts.measured.end()) {
        layout = kept->second;
    } else {
        if (tFonts.measured.size() >= 64)
            tFonts.ForgetMeasured();
        layout = detail::MakeLayout(text, font, dpi, maxWidth, 0, format, TextQuality::AntiAlias);
        tFonts.measured.emplace(key, layout);
    }
    const RectF box = detail::LayoutBox(layout);
    const SizeF size{box.width, box.height};
    // A marquee measures every beginning of its text: the map must not grow with them.
    if (tFonts.sizes.size() >= 512)
        tFonts.sizes.clear();
    tFonts.sizes.emplace(std::move(key), size);
    return size;
}

bool UseFontConfigFile(const std::string& path) {
    FcConfig* config = FcConfigCreate();
    if (!config)
        return false;
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return false;
    }
    std::lock_guard<std::mutex> hold(gConfigLock);
    if (gConfig)
        FcConfigDestroy(gConfig); // font maps hold their own references
    gConfig = config;
    gConfigGeneration.fetch_add(1);
    return true;
}

void WarmUpFonts(const std::vector<Font>& fonts) {
    FcInit();
    for (const Font& font : fonts)
        MeasureText("Ag", font);
    tFonts.Release();
}

bool PrepareFontsFor(std::thread::id thread, const std::vector<Font>& fonts) {
    {
        std::lock_guard<std::mutex> hold(gPrepared.lock);
        if (gPrepared.preparing || thread == std::this_thread::get_id())
            return false;
        // Fonts never taken (their thread had its own by then) give way.
        gPrepared.Drop();
        gPrepared.forThread = thread;
        gPrepared.preparing = true;
    }
    for (const Font& font : fonts)
        MeasureText("Ag", font);
    tFonts.ForgetLayouts();
    {
        std::lock_guard<std::mutex> hold(gPrepared.lock);
        gPrepared.map = tFonts.map;
        gPrepared.contexts[0] = tFonts.contexts[0];
        gPrepared.contexts[1] = tFonts.contexts[1];
        gPrepared.generation = tFonts.generation;
        tFonts.map = nullptr;
        tFonts.contexts[0] = tFonts.contexts[1] = nullptr;
        gPrepared.preparing = false;
    }
    gPrepared.done.notify_all();
    return true;
}

bool FontsWaitFor(std::thread::id thread) {
    std::lock_guard<std::mutex> hold(gPrepared.lock);
    return gPrepared.forThread == thread && (gPrepared.preparing || gPrepared.map);
}

std::string ResolveFontFile(const std::string& family) {
    // Resolve through the font map the text is drawn with, so the answer is the face used.
    PangoContext* context = tFonts.Context(TextQuality::AntiAlias);
    // Not parsed from a string: a family such as "Times New Roman" ends in a style word.
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_absolute_size(desc, 12 * PANGO_SCALE);
    PangoFont* loaded = pango_context_load_font(context, desc);
    pango_font_description_free(desc);
    std::string file;
    if (loaded && PANGO_IS_FC_FONT(loaded)) {
        FcPattern* pattern = nullptr;
        g_object_get(loaded, "pattern", &pattern, nullptr);
        FcChar8* name = nullptr;
        if (pattern && FcPatternGetString(pattern, FC_FILE, 0, &name) == FcResultMatch)
            file = reinterpret_cast<const char*>(name);
        if (pattern)
            FcPatternDestroy(pattern);
    }
    if (loaded)
        g_object_unref(loaded);
    return file;
}

namespace detail {

PangoLayout* MakeLayout(const std::string& text, const Font& font, float dpi, float width, float height,
                        const StringFormat& format, TextQuality quality) {
    PangoLayout* layout = pango_layout_new(tFonts.Context(quality));
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    pango_font_description_set_weight(desc,
                                      (font.style & kFontBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc,
                                     (font.style & kFontItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    double px = FontPixelSize(font, dpi);
    pango_font_description_set_absolute_size(desc, std::max(1.0, px) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    if (font.style & (kFontUnderline | kFontStrikeout)) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (font.style & kFontUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.style & kFontStrikeout)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // Invalid UTF-8 would make Pango warn and show boxes; it takes the valid prefix.
    const char* end = nullptr;
    g_utf8_validate(text.data(), gssize(text.size()), &end);
    pango_layout_set_text(layout, text.data(), int(end - text.data()));

    bool limited = width > 0 && (!format.noWrap || format.ellipsis);
    if (limited) {
        pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        if (format.ellipsis) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            // Wrapped text is cut where it leaves the box; unwrapped text (the default
            // height) keeps one line per paragraph.
            if (!format.noWrap && height > 0)
                pango_layout_set_height(layout, int(std::lround(height * PANGO_SCALE)));
        }
    }
    // Without a width the lines of a text with line breaks still align among themselves
    // (on the widest); the caller places the whole block in its box.
    pango_layout_set_alignment(layout, format.align == TextAlign::Center ? PANGO_ALIGN_CENTER
                                       : format.align == TextAlign::Far  ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
    return layout;
}

std::string LayoutKey(const std::string& text, const Font& font, float dpi, float width, float height,
                      const StringFormat& format, TextQuality quality) {
    // A limit the layout does not use is left out, so that a measure and a draw of the same
    // text in boxes of other sizes share the layout (see MakeLayout).
    const bool limited = width > 0 && (!format.noWrap || format.ellipsis);
    if (!limited)
        width = 0;
    if (!limited || !format.ellipsis || format.noWrap || height <= 0)
        height = 0;
    std::string key = text;
    key.push_back('\0');
    key += font.family;
    key.push_back('\0');
    auto append = [&key](const auto& value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        key.append(bytes, sizeof value);
    };
    append(font.size);
    append(font.unit);
    append(font.style);
    append(dpi);
    append(width);
    append(height);
    append(format.align);
    append(format.lineAlign);
    append(format.ellipsis);
    append(format.noWrap);
    append(quality);
    return key;
}

PangoLayout* SharedLayout(const std::string& text, const Font& font, float dpi, float width, float height,
                          const StringFormat& format, TextQuality quality) {
    tFonts.Context(quality); // a new font configuration drops the layouts of the old one
    std::string key = LayoutKey(text, font, dpi, width, height, format, quality);
    auto found = tFonts.layouts.find(key);
    if (found == tFonts.layouts.end()) {
        // Labels and captions are few; texts that keep changing must not grow the cache.
        if (tFonts.layouts.size() >= 256)
            tFonts.ForgetLayouts();
        PangoLayout* layout = nullptr;
        if (auto kept = tFonts.measured.find(key); kept != tFonts.measured.end()) {
            layout = kept->second;
            tFonts.measured.erase(kept);
        } else {
            layout = MakeLayout(text, font, dpi, width, height, format, quality);
        }
        found = tFonts.layouts.emplace(std::move(key), layout).first;
    }
    return PANGO_LAYOUT(g_object_ref(found->second));
}

RectF LayoutBox(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return RectF{float(logical.x) / PANGO_SCALE, float(logical.y) / PANGO_SCALE,
                 float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE};
}

} // namespace detail
} // namespace plat
