/*
 * Turns XML descriptions into pictures in memory, encodes a picture as PNG bytes and lays pictures
 * out on one labelled sheet. DrawAll loads the palette and the font configuration first, then
 * passes each element to the painter found by its tag and stops at the first problem. Painters
 * share one palette, which records the unknown names they ask for, and DrawAll checks that record
 * after each picture. The PNG encoder and the contact sheet work on finished pictures and do not
 * depend on each other.
 */
#include "tools/qhd-art/art.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/draw/canvas.h"
#include "platform/draw/text.h"
#include "tools/qhd-art/painters.h"

namespace art {
namespace {

std::string Where(const std::string& file, const std::string& text, ptrdiff_t offset) {
    int line = 1;
    for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i)
        line += text[static_cast<size_t>(i)] == '\n';
    return file + ":" + std::to_string(line) + ": ";
}

// Binary mode keeps the bytes as they are on disk, so the parser's offsets and the line count in
// Where refer to the same text.
bool ReadText(const std::string& path, std::string* text) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[8192];
    size_t n;
    text->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text->append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Accepts "#RRGGBB" and "#AARRGGBB" in either letter case. The short form is made opaque, so
// "#4080FF" gives 0xFF4080FF. On failure the output is left untouched, which lets Resolve go on to
// try the text as a name.
bool ParseHex(const std::string& text, plat::Argb* colour) {
    if (text.size() != 7 && text.size() != 9)
        return false;
    if (text[0] != '#')
        return false;
    uint32_t v = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return false;
        // Eight digits at most reach this point, so the value fits 32 bits exactly.
        v = v * 16 + uint32_t(d);
    }
    *colour = text.size() == 7 ? (0xFF000000u | v) : v;
    return true;
}

// libpng hands over the output in pieces; the io pointer is the vector that EncodePng passed to
// png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Has nothing to flush, but must exist: given a null flush callback, libpng falls back to its own,
// which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// "cell width x height", and " x states" for a strip.
std::string SizeLabel(const ArtImage& image) {
    // The surface holds the whole strip, so a 160 x 40 picture of 4 states reads "40x40 x 4".
    std::string text =
        std::to_string(image.image.Width() / image.states) + "x" + std::to_string(image.image.Height());
    return image.states > 1 ? text + " x " + std::to_string(image.states) : text;
}

} // namespace

// Literals are tried before names, and a failed lookup is not recorded in missing_, unlike in Get.
bool Palette::Resolve(const std::string& text, plat::Argb* colour) const {
    if (ParseHex(text, colour))
        return true;
    auto it = colours_.find(text);
    if (it == colours_.end())
        return false;
    *colour = it->second;
    return true;
}

plat::Argb Palette::Get(const std::string& name) const {
    auto it = colours_.find(name);
    if (it != colours_.end())
        return it->second;
    // missing_ is mutable so that painters holding a const palette can still leave a trace for
    // DrawAll to find.
    missing_.insert(name);
    return 0xFFFF00FF;
}

bool LoadPalette(const std::string& artDir, Palette* palette, std::string* error) {
    std::string path = artDir + "/palette.xml";
    std::string text;
    if (!ReadText(path, &text)) {
        *error = path + ": cannot be read";
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        *error = Where(path, text, parsed.offset) + parsed.description();
        return false;
    }
    // Entries are stored in document order, so a colour can refer only to names above it. Colours
    // stored before a bad entry stay in the palette when this fails.
    for (pugi::xml_node c : doc.child("palette").children("colour")) {
        plat::Argb value;
        std::string literal = c.attribute("value").value();
        // A colour may name an earlier one.
        if (!palette->Resolve(literal, &value)) {
            *error = Where(path, text, c.offset_debug()) + "bad colour \"" + literal + "\"";
            return false;
        }
        palette->Set(c.attribute("name").value(), value);
    }
    return true;
}

// Pictures are appended as they are finished, so after a failure the vector still holds those
// drawn before it.
bool DrawAll(const std::string& artDir, std::vector<ArtImage>* images, std::string* error) {
    namespace fs = std::filesystem;
    Palette palette;
    if (!LoadPalette(artDir, &palette, error))
        return false;
    // Text in the pictures uses the Liberation faces only, whatever the machine has.
    std::string fonts = std::filesystem::absolute(artDir + "/fonts.conf").string();
    if (!plat::UseFontConfigFile(fonts)) {
        *error = fonts + ": cannot be loaded";
        return false;
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(artDir, ec))
        if (e.path().extension() == ".xml" && e.path().filename() != "palette.xml")
            files.push_back(e.path().string());
    // A directory that cannot be opened yields an end iterator: the loop above is skipped and the
    // error is reported here.
    if (ec) {
        *error = artDir + ": " + ec.message();
        return false;
    }
    // Directory iteration has no defined order; sorting fixes the order of the pictures and which
    // error is met first.
    std::sort(files.begin(), files.end());
    // Lives outside the file loop, so a name used in two different art files is caught too.
    std::set<std::string> names;
    for (const std::string& path : files) {
        std::string text;
        if (!ReadText(path, &text)) {
            *error = path + ": cannot be read";
            return false;
        }
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
        if (!parsed) {
            *error = Where(path, text, parsed.offset) + parsed.description();
            return false;
        }
        pugi::xml_node root = doc.child("art");
        if (!root) {
            *error = path + ": the root element must be <art>";
            return false;
        }
        std::string family = root.attribute("family").value();
        bool thumbnails = root.attribute("thumbnails").as_bool(false);
        // Comments and other non-element nodes are skipped rather than taken for image kinds.
        for (pugi::xml_node node : root.children()) {
            if (node.type() != pugi::node_element)
                continue;
            std::string where = Where(path, text, node.offset_debug());
            Painter painter = FindPainter(node.name());
            if (!painter) {
                *error = where + "unknown image kind <" + std::string(node.name()) + ">";
                return false;
            }
            ArtImage image;
            image.family = family;
            image.thumbnail = thumbnails;
            image.name = node.attribute("name").value();
            // The length test demands at least one character before ".png" and keeps size() - 4
            // from wrapping around. The extension is compared with case, so "a.PNG" is refused.
            if (image.name.empty() || image.name.find_first_of("/\\") != std::string::npos ||
                image.name.size() < 5 || image.name.compare(image.name.size() - 4, 4, ".png") != 0) {
                *error = where + "name must be a file name ending in .png";
                return false;
            }
            std::string key = image.name;
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (!names.insert(key).second) {
                *error = where + image.name + " is drawn twice (names are compared without case)";
                return false;
            }
            Params params(node, palette);
            std::string problem;
            // A painter can fail by its return value or by a problem noted in params; the
            // painter's own message wins when both exist.
            if (!painter(params, &image, &problem) || !params.problem().empty()) {
                *error = where + image.name + ": " + (problem.empty() ? params.problem() : problem);
                return false;
            }
            if (!image.image.Valid()) {
                *error = where + image.name + ": no picture was drawn";
                return false;
            }
            // Since the run ends at the first missing name, whatever is found here was asked for
            // by the picture just drawn.
            if (!palette.Missing().empty()) {
                *error =
                    where + image.name + ": the palette has no colour \"" + *palette.Missing().begin() + "\"";
                return false;
            }
            images->push_back(std::move(image));
        }
    }
    return true;
}

// An empty result means failure, either an invalid surface or a libpng error.
std::vector<uint8_t> EncodePng(const plat::Surface& image) {
    std::vector<uint8_t> out;
    if (!image.Valid())
        return out;
    int w = image.Width(), h = image.Height();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = image.Row(y);
        uint8_t* dst = rows.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[x];
            uint32_t a = p >> 24;
            // Undoes the alpha premultiplication with rounding: at alpha 128 a stored 64 becomes
            // (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 instead of dividing by zero, and the
            // cap holds the result to a byte when a channel exceeds its alpha.
            auto straight = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            dst[4 * x] = uint8_t(straight((p >> 16) & 255));
            dst[4 * x + 1] = uint8_t(straight((p >> 8) & 255));
            dst[4 * x + 2] = uint8_t(straight(p & 255));
            dst[4 * x + 3] = uint8_t(a);
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // libpng reports errors by jumping back to this point, so it must be set before the calls
    // below. Partial output is discarded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Level, strategy and filter choice all shape the compressed bytes, so changing one alters the
    // files even when the pixels stay the same.
    png_set_compression_level(png, 9);
    png_set_compression_strategy(png, 0); // Z_DEFAULT_STRATEGY
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, rows.data() + static_cast<size_t>(y) * w * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Works in two passes: the first places every picture and finds the height, the second draws on a
// sheet of that height. Placed keeps pointers into images, which stay valid as the vector is not
// changed here.
plat::Surface DrawContactSheet(const std::vector<ArtImage>& images, const Palette& palette) {
    constexpr int kWidth = 1280, kMargin = 24, kGap = 4, kCellGap = 20, kLabel = 30;
    plat::Font heading{"Arial", 11, plat::FontUnit::Point, plat::kFontBold};
    plat::Font label{"Arial", 8, plat::FontUnit::Point, plat::kFontRegular};

    struct Placed {
        const ArtImage* image;
        int x, y, shownW, shownH; // shown size of one cell (scaled down for large pictures)
    };
    struct Heading {
        std::string text;
        int y;
    };
    std::vector<Placed> placed;
    std::vector<Heading> headings;
    // Text has to be measured before the sheet exists, so a one-pixel surface serves as the
    // measuring canvas.
    plat::Surface scratch(1, 1);
    plat::Canvas measure(scratch);
    int y = kMargin, x = kMargin, rowHeight = 0;
    std::string family;
    for (const ArtImage& image : images) {
        int cellW = image.image.Width() / image.states, cellH = image.image.Height();
        int stripW = cellW * image.states + kGap * (image.states - 1);
        // Pictures at their own size where they fit; frame backgrounds as thumbnails.
        double scale = 1.0;
        // A 400 x 300 thumbnail takes the smallest of 1, 0.4 and 0.367 and shows as 147 x 110;
        // cells from 800 wide are halved. For a wide strip only the cells shrink, not the gaps: 4
        // cells of 400 scale by 1220 / 1600 to 305 each, filling 1232 exactly.
        if (image.thumbnail)
            scale = cellW >= 800 ? 0.5 : std::min({1.0, 160.0 / cellW, 110.0 / cellH});
        else if (stripW > kWidth - 2 * kMargin)
            scale = double(kWidth - 2 * kMargin - kGap * (image.states - 1)) / (cellW * image.states);
        int shownW = int(cellW * scale + 0.5), shownH = int(cellH * scale + 0.5);
        int shownStrip = shownW * image.states + kGap * (image.states - 1);
        int textW = int(std::max(measure.MeasureString(image.name, label).width,
                                 measure.MeasureString(SizeLabel(image), label).width)) +
                    1;
        int boxW = std::max(shownStrip, textW);
        // A heading starts whenever the family differs from the previous picture's, so pictures of
        // one family must be adjacent to share it.
        if (image.family != family) {
            family = image.family;
            y += rowHeight + (headings.empty() ? 0 : 16);
            headings.push_back({family, y});
            y += 24;
            x = kMargin;
            rowHeight = 0;
        }
        // A box too wide for the row still goes in at the left margin; without the second test it
        // would leave an empty row behind.
        if (x + boxW > kWidth - kMargin && x > kMargin) {
            y += rowHeight + 8;
            x = kMargin;
            rowHeight = 0;
        }
        placed.push_back({&image, x, y, shownW, shownH});
        x += boxW + kCellGap;
        // kLabel reserves room for the two text lines drawn 3 and 15 below the picture.
        rowHeight = std::max(rowHeight, shownH + kLabel);
    }
    int height = y + rowHeight + kMargin;
    plat::Surface sheet(kWidth, height);
    sheet.Fill(palette.Get("host"));
    plat::Canvas canvas(sheet);
    canvas.SetInterpolation(plat::Interpolation::Bicubic);
    plat::StringFormat near;
    near.noWrap = true;
    for (const Heading& h : headings) {
        canvas.DrawString(h.text, heading, {float(kMargin), float(h.y), 600, 20}, near, palette.Get("text"));
        canvas.FillRectangle(palette.Get("line"),
                             {float(kMargin), float(h.y + 19), float(kWidth - 2 * kMargin), 1});
    }
    for (const Placed& p : placed) {
        const ArtImage& image = *p.image;
        int cellW = image.image.Width() / image.states, cellH = image.image.Height();
        for (int s = 0; s < image.states; ++s) {
            // Cells touch in the source strip but are kGap apart on the sheet, hence the different
            // steps for target and source.
            plat::RectF dst{float(p.x + s * (p.shownW + kGap)), float(p.y), float(p.shownW), float(p.shownH)};
            canvas.DrawImage(image.image, dst, {float(s * cellW), 0, float(cellW), float(cellH)});
            if (p.shownW != cellW) // thumbnails get an outline: a background may match the sheet
                canvas.DrawRectangle(plat::Pen(palette.Get("grid-major")),
                                     {dst.x - 1, dst.y - 1, dst.width + 1, dst.height + 1});
        }
        std::string size = SizeLabel(image);
        canvas.DrawString(image.name, label, {float(p.x), float(p.y + p.shownH + 3), 0, 0}, near,
                          palette.Get("text-secondary"));
        canvas.DrawString(size, label, {float(p.x), float(p.y + p.shownH + 15), 0, 0}, near,
                          palette.Get("text-disabled"));
    }
    return sheet;
}

} // namespace art
