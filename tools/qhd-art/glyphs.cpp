// Glyphs drawn on buttons, icon strips and tree state cells: plain strokes on a unit box
// so they stay crisp from 12 to 32 pixels.

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "tools/qhd-art/painters.h"

namespace art {
namespace {

// A glyph draws in a box from -1 to 1 (y down); the caller has scaled and set the colour.
// w is the stroke width in box units.
using GlyphFn = std::function<void(cairo_t*, double w)>;

// The stroke uses up the path, so calls do not build on each other. Width, caps and colour come
// from the context, which DrawGlyph has prepared.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// The unrotated shape points right. With y down, a positive angle turns clockwise: pi / 2 carries
// the tip from (0.3, 0) to (0, 0.3), which is the "down" glyph. The save and restore keep the turn
// from reaching whatever is drawn next.
void Chevron(cairo_t* cr, double angle) {
    cairo_save(cr);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -0.3, -0.55);
    cairo_line_to(cr, 0.3, 0);
    cairo_line_to(cr, -0.3, 0.55);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Circle(cairo_t* cr, double x, double y, double r, bool fill) {
    // Without a new sub-path, cairo would draw a line from a current point to the start of the
    // arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
    fill ? cairo_fill(cr) : cairo_stroke(cr);
}

// The response of a bell filter on a log axis, as drawn by the curve glyphs.
double Bell(double x, double centre, double width, double height) {
    // The width is the distance at which the bell has dropped to 1/e: x = centre + width gives d =
    // 1, about 0.37 of the height.
    double d = (x - centre) / width;
    return height * std::exp(-d * d);
}

// The table is built on the first call and shared from then on. IsGlyph and DrawGlyph both look
// names up here, so a new entry is at once accepted by the painters' checks and drawable. An entry
// should fill or stroke what it builds, because cairo's save and restore do not cover the path.
const std::map<std::string, GlyphFn>& Glyphs() {
    static const std::map<std::string, GlyphFn> glyphs = {
        {"none", [](cairo_t*, double) {}},
        {"close",
         [](cairo_t* cr, double) {
             Line(cr, -0.55, -0.55, 0.55, 0.55);
             Line(cr, -0.55, 0.55, 0.55, -0.55);
         }},
        {"plus",
         [](cairo_t* cr, double) {
             Line(cr, -0.65, 0, 0.65, 0);
             Line(cr, 0, -0.65, 0, 0.65);
         }},
        {"minus", [](cairo_t* cr, double) { Line(cr, -0.65, 0, 0.65, 0); }},
        {"right", [](cairo_t* cr, double) { Chevron(cr, 0); }},
        {"down", [](cairo_t* cr, double) { Chevron(cr, std::numbers::pi / 2); }},
        {"left", [](cairo_t* cr, double) { Chevron(cr, std::numbers::pi); }},
        {"up", [](cairo_t* cr, double) { Chevron(cr, -std::numbers::pi / 2); }},
        {"menu",
         [](cairo_t* cr, double) {
             for (double y : {-0.5, 0.0, 0.5})
                 Line(cr, -0.65, y, 0.65, y);
         }},
        {"help",
         [](cairo_t* cr, double w) {
             cairo_new_sub_path(cr);
             // The hook starts at the left, runs clockwise over the top and ends at 2.3 pi, which
             // is 54 degrees below the right-hand side. The next line then bends it back to the
             // middle, above the dot.
             cairo_arc(cr, 0, -0.3, 0.4, std::numbers::pi, 2.3 * std::numbers::pi);
             cairo_line_to(cr, 0, 0.3);
             cairo_stroke(cr);
             // The dot is sized from the stroke: a radius of 0.7 w makes it 1.4 strokes wide, so
             // it keeps its weight beside the hook at any size.
             Circle(cr, 0, 0.72, w * 0.7, true);
         }},
        {"check",
         [](cairo_t* cr, double) {
             // All three points belong to one path, so the bend gets the round join instead of two
             // separate line ends.
             cairo_move_to(cr, -0.6, 0.0);
             cairo_line_to(cr, -0.18, 0.45);
             cairo_line_to(cr, 0.62, -0.45);
             cairo_stroke(cr);
         }},
        {"link",
         [](cairo_t* cr, double) {
             cairo_save(cr);
             // The negative angle turns counter-clockwise, so the right-hand end of the chain
             // points up.
             cairo_rotate(cr, -std::numbers::pi / 4);
             // A radius of 0.3 is half the height of 0.6, which makes each link a pill. This one
             // ends at x = 0.1 and the next begins at -0.1, so the two overlap by 0.2.
             RoundedRect(cr, -0.85, -0.3, 0.95, 0.6, 0.3);
             cairo_stroke(cr);
             RoundedRect(cr, -0.1, -0.3, 0.95, 0.6, 0.3);
             cairo_stroke(cr);
             cairo_restore(cr);
         }},
        {"unlink",
         [](cairo_t* cr, double) {
             cairo_save(cr);
             cairo_rotate(cr, -std::numbers::pi / 4);
             // These links are shorter than in "link" and end at -0.15 and 0.15. At 16 pixels w is
             // 0.1875, which leaves about 0.11 of the 0.3 gap clear between the strokes.
             RoundedRect(cr, -0.95, -0.3, 0.8, 0.6, 0.3);
             cairo_stroke(cr);
             RoundedRect(cr, 0.15, -0.3, 0.8, 0.6, 0.3);
             cairo_stroke(cr);
             cairo_restore(cr);
         }},
        {"reset",
         [](cairo_t* cr, double) {
             cairo_new_sub_path(cr);
             // The arc covers 1.75 pi, or 315 degrees, and leaves its gap at the upper left. It
             // starts near (-0.19, -0.57), and the middle point of the arrow head below lies
             // almost on that spot; moving one means moving the other.
             cairo_arc(cr, 0, 0, 0.6, -0.6 * std::numbers::pi, 1.15 * std::numbers::pi);
             cairo_stroke(cr);
             cairo_move_to(cr, -0.55, -0.75);
             cairo_line_to(cr, -0.2, -0.55);
             cairo_line_to(cr, -0.45, -0.2);
             cairo_stroke(cr);
         }},
        {"power",
         [](cairo_t* cr, double) {
             cairo_new_sub_path(cr);
             // The ring runs clockwise from the upper right to the upper left and leaves 72
             // degrees open at the top, where the upright bar stands.
             cairo_arc(cr, 0, 0.08, 0.6, -0.3 * std::numbers::pi, 1.3 * std::numbers::pi);
             cairo_stroke(cr);
             Line(cr, 0, -0.75, 0, -0.05);
         }},
        {"play",
         [](cairo_t* cr, double) {
             // The tip lies farther out than the base, 0.6 against 0.4, which puts the centroid at
             // about -0.07 and makes the triangle look centred.
             cairo_move_to(cr, -0.4, -0.6);
             cairo_line_to(cr, 0.6, 0);
             cairo_line_to(cr, -0.4, 0.6);
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"pause",
         [](cairo_t* cr, double) {
             cairo_rectangle(cr, -0.5, -0.55, 0.35, 1.1);
             cairo_rectangle(cr, 0.15, -0.55, 0.35, 1.1);
             cairo_fill(cr);
         }},
        {"stop",
         [](cairo_t* cr, double) {
             cairo_rectangle(cr, -0.5, -0.5, 1.0, 1.0);
             cairo_fill(cr);
         }},
        {"lock",
         [](cairo_t* cr, double) {
             cairo_new_sub_path(cr);
             // The arc draws the top of the shackle from left to right and runs on into the right
             // leg. The left leg is a sub-path of its own.
             cairo_arc(cr, 0, -0.25, 0.35, std::numbers::pi, 2 * std::numbers::pi);
             cairo_line_to(cr, 0.35, 0.05);
             cairo_move_to(cr, -0.35, 0.05);
             cairo_line_to(cr, -0.35, -0.25);
             cairo_stroke(cr);
             // The body starts at y = 0 while the legs end at 0.05, so it covers their ends and no
             // seam shows.
             RoundedRect(cr, -0.6, 0.0, 1.2, 0.8, 0.12);
             cairo_fill(cr);
         }},
        {"speaker",
         [](cairo_t* cr, double) {
             cairo_move_to(cr, -0.75, -0.25);
             cairo_line_to(cr, -0.4, -0.25);
             cairo_line_to(cr, 0.05, -0.65);
             cairo_line_to(cr, 0.05, 0.65);
             cairo_line_to(cr, -0.4, 0.25);
             cairo_line_to(cr, -0.75, 0.25);
             cairo_close_path(cr);
             cairo_fill(cr);
             cairo_new_sub_path(cr);
             // Both sound waves are centred on the mouth of the cone at x = 0.05 and open 54
             // degrees up and down. The outer one reaches x = 0.77, inside the box even with half
             // a stroke added.
             cairo_arc(cr, 0.05, 0, 0.4, -0.3 * std::numbers::pi, 0.3 * std::numbers::pi);
             cairo_stroke(cr);
             cairo_new_sub_path(cr);
             cairo_arc(cr, 0.05, 0, 0.72, -0.3 * std::numbers::pi, 0.3 * std::numbers::pi);
             cairo_stroke(cr);
         }},
        {"mic",
         [](cairo_t* cr, double) {
             RoundedRect(cr, -0.25, -0.8, 0.5, 1.0, 0.25);
             cairo_fill(cr);
             cairo_new_sub_path(cr);
             // With y down, the range 0 to pi is the lower half of the circle. Its lowest point is
             // -0.1 + 0.5 = 0.4, where the stem begins.
             cairo_arc(cr, 0, -0.1, 0.5, 0, std::numbers::pi);
             cairo_stroke(cr);
             Line(cr, 0, 0.4, 0, 0.8);
             Line(cr, -0.35, 0.8, 0.35, 0.8);
         }},
        {"curve",
         [](cairo_t* cr, double) {
             for (int i = 0; i <= 24; ++i) {
                 double x = -0.85 + 1.7 * i / 24.0;
                 // Because y points down, subtracting a bell raises the curve and adding one
                 // lowers it. From the base line of 0.35 the curve climbs to about -0.45 at x =
                 // -0.25 and dips to about 0.74 at x = 0.45.
                 double y = 0.35 - Bell(x, -0.25, 0.35, 0.8) + Bell(x, 0.45, 0.25, 0.45) * 0.9;
                 i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
             }
             cairo_stroke(cr);
         }},
        {"folder",
         [](cairo_t* cr, double) {
             cairo_move_to(cr, -0.8, -0.55);
             cairo_line_to(cr, -0.25, -0.55);
             cairo_line_to(cr, -0.1, -0.35);
             cairo_line_to(cr, 0.8, -0.35);
             cairo_line_to(cr, 0.8, 0.6);
             cairo_line_to(cr, -0.8, 0.6);
             cairo_close_path(cr);
             cairo_stroke(cr);
         }},
        {"warning",
         [](cairo_t* cr, double w) {
             cairo_move_to(cr, 0, -0.8);
             cairo_line_to(cr, 0.85, 0.7);
             cairo_line_to(cr, -0.85, 0.7);
             cairo_close_path(cr);
             cairo_stroke(cr);
             Line(cr, 0, -0.3, 0, 0.2);
             Circle(cr, 0, 0.45, w * 0.6, true);
         }},
        {"usb",
         [](cairo_t* cr, double w) {
             // The stem ends at -0.55, inside the arrow head whose base is at -0.45, so the filled
             // head hides the round cap.
             Line(cr, 0, 0.75, 0, -0.55);
             cairo_move_to(cr, -0.2, -0.45);
             cairo_line_to(cr, 0, -0.8);
             cairo_line_to(cr, 0.2, -0.45);
             cairo_close_path(cr);
             cairo_fill(cr);
             cairo_move_to(cr, 0, 0.35);
             cairo_line_to(cr, -0.5, 0.0);
             cairo_line_to(cr, -0.5, -0.25);
             cairo_stroke(cr);
             cairo_move_to(cr, 0, 0.15);
             cairo_line_to(cr, 0.5, -0.15);
             cairo_line_to(cr, 0.5, -0.35);
             cairo_stroke(cr);
             Circle(cr, -0.5, -0.3, w * 1.1, true);
             // The square is centred on (0.5, -0.45) with sides of two strokes. At 16 pixels that
             // is 2 x 1.5 = 3 pixels.
             cairo_rectangle(cr, 0.5 - w, -0.45 - w, 2 * w, 2 * w);
             cairo_fill(cr);
             Circle(cr, 0, 0.75, w * 1.3, true);
         }},
        {"wifi",
         [](cairo_t* cr, double w) {
             for (double r : {0.35, 0.7, 1.05}) {
                 cairo_new_sub_path(cr);
                 // Each arc spans the 90 degrees around straight up. The largest one tops out at
                 // 0.65 - 1.05 = -0.4.
                 cairo_arc(cr, 0, 0.65, r, 1.25 * std::numbers::pi, 1.75 * std::numbers::pi);
                 cairo_stroke(cr);
             }
             Circle(cr, 0, 0.62, w * 1.1, true);
         }},
        {"iir",
         [](cairo_t* cr, double) {
             // A low-pass response in a small chart: flat, a knee, then the slope.
             cairo_move_to(cr, -0.85, -0.8);
             cairo_line_to(cr, -0.85, 0.75);
             cairo_line_to(cr, 0.85, 0.75);
             cairo_stroke(cr);
             cairo_move_to(cr, -0.6, -0.3);
             cairo_line_to(cr, -0.05, -0.3);
             // The first control point has the same y as the flat part, so the curve leaves it
             // without a kink before it falls.
             cairo_curve_to(cr, 0.2, -0.3, 0.3, -0.15, 0.7, 0.5);
             cairo_stroke(cr);
         }},
        {"fir",
         [](cairo_t* cr, double) {
             // Taps of an impulse response.
             const double taps[] = {0.05, -0.12, 0.25, 1.0, 0.25, -0.12, 0.05};
             for (int i = 0; i < 7; ++i) {
                 double x = -0.75 + 0.25 * i;
                 // Taps grow from the axis at 0.45 and positive ones go up. The middle tap of 1.0
                 // ends at 0.45 - 1.1 = -0.65, and one of -0.12 hangs down to about 0.58.
                 Line(cr, x, 0.45, x, 0.45 - 1.1 * taps[i]);
             }
             Line(cr, -0.9, 0.45, 0.9, 0.45);
         }},
        {"rescue",
         [](cairo_t* cr, double w) {
             // A life ring.
             Circle(cr, 0, 0, 0.78, false);
             Circle(cr, 0, 0, 0.36, false);
             // The wide strokes and flat caps hold for the four bands alone. Round caps would push
             // each band 1.1 w past both rings.
             cairo_save(cr);
             cairo_set_line_width(cr, w * 2.2);
             cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
             for (int i = 0; i < 4; ++i) {
                 double a = std::numbers::pi / 4 + i * std::numbers::pi / 2;
                 Line(cr, 0.36 * std::cos(a), 0.36 * std::sin(a), 0.78 * std::cos(a), 0.78 * std::sin(a));
             }
             cairo_restore(cr);
         }},
        {"peq",
         [](cairo_t* cr, double w) {
             for (int i = 0; i <= 24; ++i) {
                 double x = -0.85 + 1.7 * i / 24.0;
                 // The peak is 0.4 - 0.95 = -0.55 at x = 0, a point the loop hits exactly at i =
                 // 12. The handle drawn afterwards uses the same -0.55, so the two must change
                 // together.
                 double y = 0.4 - Bell(x, 0, 0.3, 0.95);
                 i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
             }
             cairo_stroke(cr);
             Circle(cr, 0, -0.55, w * 1.4, true);
         }},
        {"geq",
         [](cairo_t* cr, double) {
             const double h[] = {0.4, 0.8, 1.2, 0.9, 0.6, 1.0, 0.5};
             for (int i = 0; i < 7; ++i) {
                 double x = -0.75 + 0.25 * i;
                 // Bars stand on 0.7 and their heights are in box units, so the tallest, 1.2, ends
                 // at -0.5.
                 Line(cr, x, 0.7, x, 0.7 - h[i]);
             }
         }},
        {"gear",
         [](cairo_t* cr, double) {
             for (int i = 0; i < 8; ++i) {
                 double a = i * std::numbers::pi / 4;
                 // The eight teeth start on the ring of radius 0.5 drawn next, so their inner ends
                 // merge with it.
                 Line(cr, 0.5 * std::cos(a), 0.5 * std::sin(a), 0.8 * std::cos(a), 0.8 * std::sin(a));
             }
             Circle(cr, 0, 0, 0.5, false);
             Circle(cr, 0, 0, 0.18, false);
         }},
        {"target",
         [](cairo_t* cr, double w) {
             Circle(cr, 0, 0, 0.75, false);
             Circle(cr, 0, 0, 0.4, false);
             Circle(cr, 0, 0, w * 1.2, true);
         }},
        {"edit",
         [](cairo_t* cr, double) {
             cairo_save(cr);
             // Turning clockwise by 45 degrees brings the point of the pencil from (0, 0.85) to
             // about (-0.6, 0.6), the lower left.
             cairo_rotate(cr, std::numbers::pi / 4);
             cairo_rectangle(cr, -0.2, -0.85, 0.4, 1.3);
             cairo_stroke(cr);
             cairo_move_to(cr, -0.2, 0.45);
             cairo_line_to(cr, 0, 0.85);
             cairo_line_to(cr, 0.2, 0.45);
             cairo_stroke(cr);
             cairo_restore(cr);
         }},
        {"polarity",
         [](cairo_t* cr, double) {
             Circle(cr, 0, 0, 0.55, false);
             Line(cr, -0.75, 0.75, 0.75, -0.75);
         }},
        {"mute",
         [](cairo_t* cr, double) {
             // This is the cone of "speaker" moved 0.1 to the left, which makes room for the cross
             // between 0.25 and 0.85.
             cairo_move_to(cr, -0.85, -0.25);
             cairo_line_to(cr, -0.5, -0.25);
             cairo_line_to(cr, -0.05, -0.65);
             cairo_line_to(cr, -0.05, 0.65);
             cairo_line_to(cr, -0.5, 0.25);
             cairo_line_to(cr, -0.85, 0.25);
             cairo_close_path(cr);
             cairo_fill(cr);
             Line(cr, 0.25, -0.3, 0.85, 0.3);
             Line(cr, 0.25, 0.3, 0.85, -0.3);
         }},
        {"solo",
         [](cairo_t* cr, double w) {
             Circle(cr, 0, -0.35, 0.3, false);
             cairo_new_sub_path(cr);
             cairo_arc(cr, 0, 0.75, 0.6, 1.05 * std::numbers::pi, 1.95 * std::numbers::pi);
             cairo_stroke(cr);
             (void)w;
         }},
    };
    return glyphs;
}

} // namespace

// Painters test names with this before they draw, because DrawGlyph skips an unknown name without
// a report. "none" counts as a glyph although it draws nothing.
bool IsGlyph(const std::string& name) {
    return Glyphs().count(name) != 0;
}

// Draws the named glyph centred on (cx, cy) in a square of size pixels. The box from -1 to 1 is
// mapped onto that square by moving the origin to the centre and scaling by half the size, so
// glyph functions need not know the pixel size.
void DrawGlyph(cairo_t* cr, const std::string& name, double cx, double cy, double size, plat::Argb colour) {
    auto it = Glyphs().find(name);
    if (it == Glyphs().end())
        return;
    double half = size / 2;
    // Strokes of 1.5 pixels at 16 and above, thinner only on the smallest cells.
    double strokePx = size >= 16 ? 1.5 + (size - 16) / 16.0 : 1.25;
    // The scale below multiplies line widths as well, so the pixel width is divided by it first.
    // Size 24 gives strokePx 2.0 and half 12, hence w = 0.167, which is drawn 2 pixels wide again.
    double w = strokePx / half;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, half, half);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColour(cr, colour);
    // A path left over by the caller would otherwise be drawn as part of the glyph, since
    // cairo_save does not put the path aside.
    cairo_new_path(cr);
    it->second(cr, w);
    cairo_restore(cr);
}

} // namespace art
