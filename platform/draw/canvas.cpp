/*
 * Draws shapes, images and text through one Cairo context that lives as long as the canvas. A
 * shape call drops input Cairo cannot take, builds a path inside a CentreSpace block, then passes
 * it to FillPath or Stroke, which use it up. Images become a pattern painted through a temporary
 * clip, and texts become a Pango layout shown at a computed origin. Image and text calls bracket
 * their clip and matrix changes with save and restore, while line, dash and fill settings are set
 * afresh for each shape.
 */
#include "platform/draw/canvas.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/draw/cairo_util.h"
#include "platform/draw/region.h"
#include "platform/draw/text_layout.h"
#include "platform/draw/window_target.h"

namespace plat {
namespace {

constexpr double kPi = 3.14159265358979323846;
double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

// Shapes are laid out with whole numbers on pixel centres; Cairo puts them on pixel edges.
class CentreSpace {
public:
    explicit CentreSpace(cairo_t* cr) : cr_(cr) {
        // Clears any leftover path first, since cairo_save does not cover the path and old
        // segments would join the new shape.
        cairo_new_path(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, 0.5, 0.5);
    }
    ~CentreSpace() { cairo_restore(cr_); } // the path stays, in device space

private:
    cairo_t* cr_;
};

// The parameter of the point of an ellipse that lies at a geometric angle from its centre.
double EllipseParameter(double rx, double ry, double angle) {
    // With rx 20, ry 10 and 45 degrees this gives about 63.4 degrees; the point there is (8.9,
    // 8.9), which does lie at 45 degrees from the centre.
    return std::atan2(rx * std::sin(angle), ry * std::cos(angle));
}

// Cairo stops drawing for good after a non-finite value or a degenerate scale, so such
// shapes are dropped before they reach it.
bool Drawable(const RectF& r, bool zeroSizeAllowed = false) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return false;
    // Zero size suits only shapes that add no scale, such as a rectangle's outline. An ellipse
    // scales by half its width and height, and a zero there makes the matrix singular.
    return zeroSizeAllowed ? r.width >= 0 && r.height >= 0 : r.width > 0 && r.height > 0;
}

// The least count also protects the path builders, which read points[0] without a check of their
// own.
bool Drawable(const std::vector<PointF>& points, size_t least) {
    if (points.size() < least)
        return false;
    for (const PointF& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// QHD_TEXT_FIT_LOG names a file that gets a line for each text (once per text and box) whose
// glyphs do not fit the box it is drawn in: a cut or an ellipsis the user would read. It is
// how layouts are checked at small window sizes, where texts shrink with their boxes.
class TextFitLog {
public:
    static TextFitLog* Get() {
        // The variable is read once, on the first call, and the result is kept for the rest of the
        // process: null when it is unset or empty. The log object is never freed.
        static TextFitLog* log = [] {
            const char* path = std::getenv("QHD_TEXT_FIT_LOG");
            return path && *path ? new TextFitLog(path) : nullptr;
        }();
        return log;
    }

    void Check(const std::string& text, const Font& font, float dpi, const RectF& box,
               const StringFormat& format) {
        // The whole text as it would lie without a cut: one line unless it may wrap in the box.
        StringFormat whole = format;
        // An ellipsis would shorten the text to fit, and the overflow this looks for would not
        // show in the extents.
        whole.ellipsis = false;
        const bool wraps = !format.noWrap;
        PangoLayout* layout =
            detail::MakeLayout(text, font, dpi, wraps ? box.width : 0, 0, whole, TextQuality::AntiAlias);
        const RectF logical = detail::LayoutBox(layout);
        PangoRectangle ink;
        // These extents are in Pango units, hence the divisions by PANGO_SCALE below. The ink box
        // is used because only visible glyph parts count as cut.
        pango_layout_get_extents(layout, &ink, nullptr);
        g_object_unref(layout);
        // Placed as DrawString places it.
        auto share = [](TextAlign a) {
            return a == TextAlign::Center ? 0.5f : a == TextAlign::Far ? 1.0f : 0.0f;
        };
        float x = box.x, y = box.y;
        if (!wraps)
            x += (box.width - logical.width) * share(format.align) - logical.x;
        // Centred text 20 high in a box 12 high starts 4 above the box, so overflow can show at
        // the top as well as at the bottom.
        y += (box.height - logical.height) * share(format.lineAlign);
        const float left = x + static_cast<float>(ink.x) / PANGO_SCALE;
        const float top = y + static_cast<float>(ink.y) / PANGO_SCALE;
        const float right = left + static_cast<float>(ink.width) / PANGO_SCALE;
        const float bottom = top + static_cast<float>(ink.height) / PANGO_SCALE;
        constexpr float kSlack = 0.5f; // anti-aliasing's edge
        if (left >= box.x - kSlack && right <= box.Right() + kSlack && top >= box.y - kSlack &&
            bottom <= box.Bottom() + kSlack)
            return;
        char line[160];
        std::snprintf(line, sizeof line, "\t%.1f,%.1f %.1fx%.1f\tink %.1f,%.1f %.1fx%.1f\t%.2fpx\n", box.x,
                      box.y, box.width, box.height, left, top, right - left, bottom - top,
                      FontPixelSize(font, dpi));
        std::string entry = text + line;
        // Canvases on several threads share this log, so one lock covers both the set and the
        // file.
        std::lock_guard<std::mutex> hold(lock_);
        // A file that could not be opened leaves file_ null, and the check then does nothing more.
        // The key holds the text with its box, ink and font size, so the same text in another box
        // is logged again.
        if (!file_ || !seen_.insert(entry).second)
            return;
        std::fputs(entry.c_str(), file_);
        // Flushed line by line, so the log can be read while the program still runs.
        std::fflush(file_);
    }

private:
    explicit TextFitLog(const char* path) : file_(std::fopen(path, "a")) {}

    std::mutex lock_;
    std::FILE* file_;
    std::set<std::string> seen_;
};

} // namespace

ColorMatrix IdentityColorMatrix() {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i)
        m[i][i] = 1;
    return m;
}

Canvas::Canvas(Surface& surface) {
    Init(surface.Native());
}
Canvas::Canvas(WindowTarget& window) {
    Init(window.Native());
}

void Canvas::Init(cairo_surface_t* target) {
    if (!target) {
        // A canvas on nothing still takes calls; they draw into a 1-pixel scratch surface.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr_ = cairo_create(scratch);
        // The context holds its own reference, so the scratch surface lives until the destructor
        // destroys the context.
        cairo_surface_destroy(scratch);
    } else {
        cr_ = cairo_create(target);
    }
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    // Corners sharper than about 11.5 degrees, where the miter would be over 10 line widths long,
    // are bevelled instead.
    cairo_set_miter_limit(cr_, 10);
    SetAntiAlias(true);
}

Canvas::~Canvas() {
    // Pending drawing must reach the surface before anything reads its pixels directly.
    cairo_surface_flush(cairo_get_target(cr_));
    cairo_destroy(cr_);
}

void Canvas::SetAntiAlias(bool on) {
    antiAlias_ = on;
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

void Canvas::SetFastAntiAlias() {
    antiAlias_ = true;
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
}

void Canvas::SetClip(const RectF& area) {
    // cairo_clip only narrows the current clip, so the old one is dropped first to make the new
    // area replace it.
    cairo_reset_clip(cr_);
    cairo_new_path(cr_);
    // A negative size becomes 0, which clips everything away; Cairo itself would take it as a
    // rectangle extending left or up.
    cairo_rectangle(cr_, area.x, area.y, std::max(0.0f, area.width), std::max(0.0f, area.height));
    cairo_clip(cr_);
}

void Canvas::ResetClip() {
    cairo_reset_clip(cr_);
}

void Canvas::Stroke(const Pen& pen) {
    // Width 0 is the thinnest visible line.
    double width = std::isfinite(pen.width) && pen.width > 0 ? pen.width : 1;
    cairo_set_line_width(cr_, width);
    // Indexed by DashStyle. Entry 0 only keeps the positions aligned, since Solid never selects a
    // pattern.
    static const std::vector<float> kPatterns[] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    const std::vector<float>* pattern = nullptr;
    int style = int(pen.dash);
    if (style >= 1 && style <= 4)
        pattern = &kPatterns[style];
    // A custom style without entries leaves pattern null and draws a solid line.
    if (pen.dash == DashStyle::Custom && !pen.customDashes.empty())
        pattern = &pen.customDashes;
    double total = 0;
    std::vector<double> dashes;
    if (pattern) {
        // Dash lengths scale with the pen but never below one unit per entry: {3, 1} gives 6 on
        // and 2 off at width 2, and 3 on and 1 off at width 0.5.
        double unit = std::max(1.0, width);
        for (float d : *pattern) {
            // Cairo puts the context into an error state on a negative dash length, so unusable
            // entries count as 0. An array of zeros is an error too, which is why total is checked
            // before use.
            dashes.push_back(std::isfinite(d) && d > 0 ? d * unit : 0.0);
            total += dashes.back();
        }
    }
    if (total > 0) {
        cairo_set_dash(cr_, dashes.data(), int(dashes.size()), 0);
    } else { // no pattern, or one of nothing but gaps: a solid line
        // The dash setting outlives a stroke, so it has to be cleared or the previous pen's
        // pattern would carry over.
        cairo_set_dash(cr_, nullptr, 0, 0);
    }
    detail::SetSourceArgb(cr_, pen.colour);
    cairo_stroke(cr_);
}

void Canvas::FillPath(Argb colour, FillMode mode) {
    cairo_set_fill_rule(cr_, mode == FillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    detail::SetSourceArgb(cr_, colour);
    // cairo_fill also clears the path, so a shape that is to be filled and outlined has to be
    // built twice.
    cairo_fill(cr_);
}

void Canvas::FillRectangle(Argb colour, const RectF& r) {
    if (!Drawable(r))
        return;
    {
        CentreSpace space(cr_);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    FillPath(colour, FillMode::Winding);
}

void Canvas::DrawRectangle(const Pen& pen, const RectF& r) {
    // A zero width or height still outlines as a line. A 1-wide pen on x = 2, width 3 runs along
    // 2.5 and 5.5, so the outline covers columns 2 to 5, one more than the width.
    if (!Drawable(r, true))
        return;
    {
        CentreSpace space(cr_);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    Stroke(pen);
}

// Scales a unit circle to the bounds, which must not be zero in either direction. The scale is
// undone before the caller strokes, otherwise the pen would be stretched along with the circle.
void Canvas::EllipsePath(const RectF& b) {
    cairo_save(cr_);
    cairo_translate(cr_, b.x + b.width / 2.0, b.y + b.height / 2.0);
    cairo_scale(cr_, b.width / 2.0, b.height / 2.0);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}

void Canvas::FillEllipse(Argb colour, const RectF& bounds) {
    if (!Drawable(bounds))
        return;
    {
        CentreSpace space(cr_);
        EllipsePath(bounds);
    }
    FillPath(colour, FillMode::Winding);
}

void Canvas::DrawEllipse(const Pen& pen, const RectF& bounds) {
    if (!Drawable(bounds))
        return;
    {
        CentreSpace space(cr_);
        EllipsePath(bounds);
    }
    Stroke(pen);
}

void Canvas::LinePath(const std::vector<PointF>& points, bool closed) {
    CentreSpace space(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr_, points[i].x, points[i].y);
    if (closed)
        cairo_close_path(cr_);
}

void Canvas::FillPolygon(Argb colour, const std::vector<PointF>& points, FillMode mode) {
    if (!Drawable(points, 3))
        return;
    LinePath(points, true);
    FillPath(colour, mode);
}

void Canvas::DrawPolygon(const Pen& pen, const std::vector<PointF>& points) {
    // Two points are enough for an outline, which runs there and back; a fill needs three to
    // enclose an area.
    if (!Drawable(points, 2))
        return;
    LinePath(points, true);
    Stroke(pen);
}

void Canvas::DrawLine(const Pen& pen, PointF from, PointF to) {
    DrawLines(pen, {from, to});
}

void Canvas::DrawLines(const Pen& pen, const std::vector<PointF>& points) {
    if (!Drawable(points, 2))
        return;
    LinePath(points, false);
    Stroke(pen);
}

void Canvas::ArcPath(const RectF& b, float startAngle, float sweepAngle, bool fromCentre) {
    double rx = b.width / 2.0, ry = b.height / 2.0;
    double cx = b.x + rx, cy = b.y + ry;
    double t0, t1;
    // A full turn needs its own case: start and end would reduce to the same parameter below,
    // leaving an empty arc.
    if (std::fabs(sweepAngle) >= 360) {
        t0 = Radians(startAngle);
        t1 = t0 + (sweepAngle > 0 ? 2 * kPi : -2 * kPi);
    } else {
        // Angles are measured geometrically from the centre, but the scaled unit circle needs
        // ellipse parameters, so both ends are converted.
        t0 = EllipseParameter(rx, ry, Radians(startAngle));
        t1 = EllipseParameter(rx, ry, Radians(double(startAngle) + sweepAngle));
        if (sweepAngle > 0) {
            // atan2 returns values within half a turn either way, so the end may land on the wrong
            // side of the start. On a circle, start 90 and sweep 180 give 90 and -90 degrees; one
            // added turn makes the end 270.
            while (t1 < t0)
                t1 += 2 * kPi;
        } else {
            while (t1 > t0)
                t1 -= 2 * kPi;
        }
    }
    // With a current point set, Cairo joins it to the start of the arc by a line, which makes the
    // first side of the pie; closing the path makes the second.
    if (fromCentre)
        cairo_move_to(cr_, cx, cy);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    if (sweepAngle >= 0)
        cairo_arc(cr_, 0, 0, 1, t0, t1);
    else
        cairo_arc_negative(cr_, 0, 0, 1, t0, t1);
    cairo_restore(cr_);
    if (fromCentre)
        cairo_close_path(cr_);
}

void Canvas::DrawArc(const Pen& pen, const RectF& bounds, float startAngle, float sweepAngle) {
    // A sweep of 0 draws nothing, not even a dot.
    if (!Drawable(bounds) || !std::isfinite(startAngle) || !std::isfinite(sweepAngle) || sweepAngle == 0)
        return;
    {
        CentreSpace space(cr_);
        ArcPath(bounds, startAngle, sweepAngle, false);
    }
    Stroke(pen);
}

void Canvas::FillPie(Argb colour, const RectF& bounds, float startAngle, float sweepAngle) {
    if (!Drawable(bounds) || !std::isfinite(startAngle) || !std::isfinite(sweepAngle) || sweepAngle == 0)
        return;
    {
        CentreSpace space(cr_);
        ArcPath(bounds, startAngle, sweepAngle, true);
    }
    FillPath(colour, FillMode::Winding);
}

void Canvas::CurvePath(const std::vector<PointF>& p, float tension) {
    // Cardinal spline as cubic Bezier segments: each control point lies along the chord of
    // the point's two neighbours, tension / 3 of its length away.
    size_t n = p.size();
    double k = tension / 3.0;
    cairo_move_to(cr_, p[0].x, p[0].y);
    for (size_t i = 0; i < n; ++i) {
        // Indices wrap around so the curve closes smoothly. Adding n before subtracting keeps the
        // unsigned index from underflowing at i = 0.
        const PointF& p0 = p[(i + n - 1) % n];
        const PointF& p1 = p[i];
        const PointF& p2 = p[(i + 1) % n];
        const PointF& p3 = p[(i + 2) % n];
        // At tension 0.5, k is 1/6: if the neighbours of p1 lie 60 apart in x, its control point
        // sits 10 beyond p1.
        cairo_curve_to(cr_, p1.x + k * (p2.x - p0.x), p1.y + k * (p2.y - p0.y), p2.x - k * (p3.x - p1.x),
                       p2.y - k * (p3.y - p1.y), p2.x, p2.y);
    }
    cairo_close_path(cr_);
}

void Canvas::FillClosedCurve(Argb colour, const std::vector<PointF>& points, float tension, FillMode mode) {
    if (!Drawable(points, 3))
        return;
    {
        CentreSpace space(cr_);
        CurvePath(points, tension);
    }
    FillPath(colour, mode);
}

void Canvas::DrawClosedCurve(const Pen& pen, const std::vector<PointF>& points, float tension) {
    if (!Drawable(points, 3))
        return;
    {
        CentreSpace space(cr_);
        CurvePath(points, tension);
    }
    Stroke(pen);
}

void Canvas::FillRegion(Argb colour, const Region& region) {
    Rect box = region.Bounds();
    if (box.Empty())
        return;
    // Regions use pixel edges, so there is no CentreSpace here and the old path has to be cleared
    // by hand.
    cairo_new_path(cr_);
    for (int y = box.top; y < box.bottom; ++y)
        for (const auto& span : region.RowSpans(y))
            cairo_rectangle(cr_, span.first, y, span.second - span.first, 1);
    // Whole-pixel runs that never overlap: the fill is exact with or without anti-aliasing.
    FillPath(colour, FillMode::Winding);
}

namespace {

// Applies m to the straight colours of every pixel of s.
void ApplyColorMatrix(Surface& s, const ColorMatrix& m) {
    for (int y = 0; y < s.Height(); ++y) {
        uint32_t* row = s.MutableRow(y);
        for (int x = 0; x < s.Width(); ++x) {
            uint32_t p = row[x];
            // Stored pixels are premultiplied while the matrix expects straight colours, so each
            // channel is divided by alpha. For 0x80400000 red becomes 64/128 = 0.5.
            double a = (p >> 24) / 255.0;
            double in[5] = {0, 0, 0, a, 1};
            // A fully transparent pixel has no colour to recover; its channels stay 0, and only
            // the matrix's offset row can give it colour or alpha.
            if (a > 0) {
                in[0] = ((p >> 16) & 255) / 255.0 / a;
                in[1] = ((p >> 8) & 255) / 255.0 / a;
                in[2] = (p & 255) / 255.0 / a;
            }
            double out[4];
            for (int j = 0; j < 4; ++j) {
                double v = 0;
                for (int i = 0; i < 5; ++i)
                    v += in[i] * m[i][j];
                out[j] = std::clamp(v, 0.0, 1.0);
            }
            // Multiplies back by the new alpha, so it may run only once out[3] is known. Because v
            // is at most 1, no channel exceeds the alpha byte, as premultiplied pixels require.
            auto c = [&](double v) { return uint32_t(std::lround(v * out[3] * 255)); };
            row[x] = (uint32_t(std::lround(out[3] * 255)) << 24) | (c(out[0]) << 16) | (c(out[1]) << 8) |
                     c(out[2]);
        }
    }
}

} // namespace

void Canvas::DrawImage(const Surface& image, const RectF& dst, const RectF& src,
                       const ImageAttributes& attributes) {
    // Written as !(alpha > 0) so that a NaN alpha is refused along with zero and negative ones.
    if (!image.Valid() || !Drawable(dst) || !Drawable(src) || dst.IsEmptyArea() || src.IsEmptyArea() ||
        !(attributes.alpha > 0))
        return;
    const Surface* source = &image;
    RectF area = src;
    Surface recoloured;
    if (image.Native() == cairo_get_target(cr_)) {
        // Drawing a surface onto itself would read pixels it already overwrote.
        recoloured = image.Clone();
        source = &recoloured;
    }
    if (attributes.matrix) {
        // Recolour only the pixels that can be sampled, plus a margin for the filter.
        Rect part = EnclosingRect(src);
        part = Rect{part.left - 2, part.top - 2, part.right + 2, part.bottom + 2};
        // source may already point at recoloured, the clone made above; Crop finishes reading it
        // before the assignment replaces it.
        recoloured = source->Crop(part);
        if (!recoloured.Valid())
            return;
        ApplyColorMatrix(recoloured, *attributes.matrix);
        // Crop clips at the image's edges; move the source area into the copy's space.
        area.x -= float(std::max(part.left, 0));
        // For a source top of 10 the crop starts at 8 and the area moves to 2; for a top of 1 the
        // margin reaches -1, the crop starts at 0 and the area stays at 1.
        area.y -= float(std::max(part.top, 0));
        source = &recoloured;
    }
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, dst.x, dst.y, dst.width, dst.height);
    // Narrows the caller's clip rather than replacing it; the restore below brings the old one
    // back. Without it the paint would spread past dst, most visibly with mirrored edges.
    cairo_clip(cr_);
    cairo_pattern_t* pattern =
        detail::ImagePattern(*source, area, dst, interpolation_,
                             attributes.mirrorEdges ? CAIRO_EXTEND_REFLECT : CAIRO_EXTEND_NONE);
    cairo_set_source(cr_, pattern);
    if (attributes.alpha >= 1)
        cairo_paint(cr_);
    else
        cairo_paint_with_alpha(cr_, attributes.alpha);
    // The context took its own reference in cairo_set_source, so this gives up only the one
    // ImagePattern returned.
    cairo_pattern_destroy(pattern);
    cairo_restore(cr_);
}

void Canvas::DrawImage(const Surface& image, float x, float y) {
    RectF whole{0, 0, float(image.Width()), float(image.Height())};
    DrawImage(image, RectF{x, y, whole.width, whole.height}, whole);
}

void Canvas::DrawString(const std::string& text, const Font& font, const RectF& box,
                        const StringFormat& format, Argb colour) {
    if (text.empty())
        return;
    // Only a box limited in both directions is clipped below, so only such a box can cut a text.
    if (box.width > 0 && box.height > 0)
        if (TextFitLog* log = TextFitLog::Get())
            log->Check(text, font, dpi_, box, format);
    PangoLayout* layout = detail::SharedLayout(text, font, dpi_, box.width, box.height, format, textQuality_);
    RectF ink = detail::LayoutBox(layout);
    auto share = [](TextAlign a) { return a == TextAlign::Center ? 0.5 : a == TextAlign::Far ? 1.0 : 0.0; };
    double x = box.x, y = box.y;
    // A layout with a width aligns its own lines; otherwise place the box by hand.
    if (pango_layout_get_width(layout) < 0)
        x += (box.width > 0 ? box.width - ink.width : -ink.width) * share(format.align) - ink.x;
    // Centred text 20 high starts 10 below the top of a box 40 high. With no height limit the same
    // text starts 10 above box.y, and Far puts its bottom edge there.
    y += (box.height > 0 ? box.height - ink.height : -ink.height) * share(format.lineAlign);
    cairo_save(cr_);
    if (box.width > 0 && box.height > 0) {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
        cairo_clip(cr_);
    }
    detail::SetSourceArgb(cr_, colour);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
}

void Canvas::DrawStringAt(const std::string& text, const Font& font, PointF origin, Argb colour,
                          float angle) {
    if (text.empty())
        return;
    PangoLayout* layout = detail::MakeLayout(text, font, dpi_, 0, 0, {}, textQuality_);
    cairo_save(cr_);
    // The translation comes before the rotation, so the text turns about origin and not about the
    // surface's corner.
    cairo_translate(cr_, origin.x, origin.y);
    // Cairo's positive angles turn clockwise when y grows downward, so the sign is flipped to turn
    // counter-clockwise.
    if (angle != 0)
        cairo_rotate(cr_, -Radians(angle));
    detail::SetSourceArgb(cr_, colour);
    cairo_move_to(cr_, 0, 0);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
}

SizeF Canvas::MeasureString(const std::string& text, const Font& font, float maxWidth,
                            const StringFormat& format) const {
    // Takes only dpi_ from the canvas, so clip and other drawing state have no effect on the size.
    return MeasureText(text, font, dpi_, maxWidth, format);
}

} // namespace plat
