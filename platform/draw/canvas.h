#pragma once
// Vector drawing, image drawing and text on a surface.
//
// Coordinates: for shapes and lines a whole-number coordinate is the centre of a pixel,
// so a 1-pixel line at y = 10 covers pixel row 10 exactly, and a filled rectangle
// (x, y, w, h) without anti-aliasing covers columns x .. x+w-1. Images, text boxes
// and clip rectangles use pixel edges: an image drawn at (0, 0) covers pixel 0 onward.
// Angles are degrees, clockwise from the +x axis (y grows downward).
//
// A canvas and its surface belong to one thread at a time; canvases on other surfaces may
// draw on other threads at the same time.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/draw/geometry.h"
#include "platform/draw/surface.h"
#include "platform/draw/text.h"

typedef struct _cairo cairo_t;

namespace plat {

class Region;

// Dash styles 0-4 and a custom pattern; lengths are in pen widths.
enum class DashStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Custom = 5 };

struct Pen {
    Argb colour = 0xFF000000;
    float width = 1;
    DashStyle dash = DashStyle::Solid;
    std::vector<float> customDashes; // on, off, on, ... in pen widths, for DashStyle::Custom

    Pen() = default;
    Pen(Argb c, float w = 1, DashStyle d = DashStyle::Solid) : colour(c), width(w), dash(d) {}
};

// A 5x5 colour matrix applied to straight (r, g, b, a, 1) row vectors with components in
// 0..1: out[j] = sum over i of in[i] * m[i][j]. Row 4 holds the offsets.
using ColorMatrix = std::array<std::array<float, 5>, 5>;
ColorMatrix IdentityColorMatrix();

struct ImageAttributes {
    float alpha = 1;                   // constant alpha multiplied into every pixel
    std::optional<ColorMatrix> matrix; // applied before blending
    // Samples beyond the image's edges mirror it, instead of fading to transparent;
    // keeps the edges of an enlarged picture sharp.
    bool mirrorEdges = false;
};

class WindowTarget;

class Canvas {
public:
    explicit Canvas(Surface& surface);
    explicit Canvas(WindowTarget& window);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Settings; each stays until changed.
    void SetAntiAlias(bool on);
    bool AntiAlias() const { return antiAlias_; }
    // Anti-aliasing on a coarser grid of samples: edges come out a little less smooth, for a
    // fraction of the cost per pixel row. Until the next SetAntiAlias.
    void SetFastAntiAlias();
    void SetInterpolation(Interpolation mode) { interpolation_ = mode; }
    void SetTextQuality(TextQuality quality) { textQuality_ = quality; }
    void SetDpi(float dpi) { dpi_ = dpi > 0 ? dpi : 96; }
    float Dpi() const { return dpi_; }

    // Everything drawn afterwards lands only inside the rectangle; ResetClip removes it.
    void SetClip(const RectF& area);
    void ResetClip();

    // Shapes.
    void FillRectangle(Argb colour, const RectF& r);
    void DrawRectangle(const Pen& pen, const RectF& r);
    void FillEllipse(Argb colour, const RectF& bounds);
    void DrawEllipse(const Pen& pen, const RectF& bounds);
    void FillPolygon(Argb colour, const std::vector<PointF>& points, FillMode mode = FillMode::Alternate);
    void DrawPolygon(const Pen& pen, const std::vector<PointF>& points);
    void DrawLine(const Pen& pen, PointF from, PointF to);
    void DrawLines(const Pen& pen, const std::vector<PointF>& points);
    // Part of the ellipse inside bounds; a sweep of 360 or more draws the whole ellipse.
    void DrawArc(const Pen& pen, const RectF& bounds, float startAngle, float sweepAngle);
    void FillPie(Argb colour, const RectF& bounds, float startAngle, float sweepAngle);
    // Closed cardinal spline through the points (tension 0.5 is the default curve;
    // 0 gives straight segments).
    void FillClosedCurve(Argb colour, const std::vector<PointF>& points, float tension = 0.5f,
                         FillMode mode = FillMode::Alternate);
    void DrawClosedCurve(const Pen& pen, const std::vector<PointF>& points, float tension = 0.5f);
    void FillRegion(Argb colour, const Region& region);

    // Blends the src area of image over the dst area (source-over).
    void DrawImage(const Surface& image, const RectF& dst, const RectF& src,
                   const ImageAttributes& attributes = {});
    void DrawImage(const Surface& image, float x, float y);

    // Text inside a layout box: aligned by format, clipped to the box. A box width or
    // height of 0 means no limit in that direction, aligned around the box's x or y.
    void DrawString(const std::string& text, const Font& font, const RectF& box, const StringFormat& format,
                    Argb colour);
    // Text with the top-left of its layout box at origin, turned counter-clockwise by
    // angle degrees about origin (90 reads upward).
    void DrawStringAt(const std::string& text, const Font& font, PointF origin, Argb colour, float angle = 0);
    SizeF MeasureString(const std::string& text, const Font& font, float maxWidth = 0,
                        const StringFormat& format = {}) const;

    cairo_t* Native() const { return cr_; }

private:
    void Init(cairo_surface_t* target);
    void Stroke(const Pen& pen);
    void FillPath(Argb colour, FillMode mode);
    void LinePath(const std::vector<PointF>& points, bool closed);
    void EllipsePath(const RectF& bounds);
    void ArcPath(const RectF& bounds, float startAngle, float sweepAngle, bool fromCentre);
    void CurvePath(const std::vector<PointF>& points, float tension);

    cairo_t* cr_ = nullptr;
    bool antiAlias_ = true;
    Interpolation interpolation_ = Interpolation::Bilinear;
    TextQuality textQuality_ = TextQuality::AntiAlias;
    float dpi_ = 96;
};

} // namespace plat
