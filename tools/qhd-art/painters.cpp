// The painters of the image generator. Every strip has its cells side by side, states in
// the order the controllers use them: 0 normal (off), 1 on (selected, pressed), 2
// disabled, 3 highlighted (hover, attention). Colours come from the palette by role.

#include "tools/qhd-art/painters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

#include "platform/draw/canvas.h"

namespace art {
namespace {

// Sets the message and gives false, so a painter can report and leave in one return statement. The
// error pointer is written without a test and must not be null.
bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Look of one state of a push button, toggle or check box.
struct StateLook {
    // top and bottom are the two ends of the body's gradient; equal values give a flat body, as in
    // the disabled look. ink is for the glyph or caption, which the painter draws itself after
    // ButtonBody.
    plat::Argb top, bottom, border, ink;
};

// Maps a state number to palette colours. Numbers other than 1 to 3 get the normal look, so cells
// from 4 up look normal unless the painter translates the state first, as PaintButton does with
// looks and cycle.
StateLook ControlLook(const Params& p, int state) {
    const Palette& pal = p.palette();
    switch (state) {
    case 1:
        return {pal.Get("accent-fill-top"), pal.Get("accent-fill-bottom"), pal.Get("accent"),
                pal.Get("text-on-accent")};
    case 2:
        return {pal.Get("control-disabled"), pal.Get("control-disabled"), pal.Get("border-disabled"),
                pal.Get("text-disabled")};
    case 3:
        return {pal.Get("control-hover-top"), pal.Get("control-hover-bottom"), pal.Get("border-hover"),
                pal.Get("text-bright")};
    default:
        return {pal.Get("control-top"), pal.Get("control-bottom"), pal.Get("control-border"),
                pal.Get("text")};
    }
}

// A strip of states cells of w x h.
plat::Surface NewStrip(int w, int h, int states) {
    // Cell s occupies the columns from s * w up to (s + 1) * w. ForEachCell relies on the same
    // layout and must be given the same w, h and count.
    return plat::Surface(w * states, h);
}

// Runs draw(cr, state, x0) for each cell with the cairo context clipped to that cell.
template <typename Fn> void ForEachCell(plat::Surface& strip, int w, int h, int states, Fn draw) {
    // One context serves all the cells. draw receives it together with the cell number and works
    // in coordinates of its own cell: with w = 20, x = 0 in cell 2 is column 40 of the strip.
    cairo_t* cr = cairo_create(strip.Native());
    for (int s = 0; s < states; ++s) {
        // The restore at the end of each round undoes the clip, the shift and any width or cap
        // that draw has set. A clip can only shrink, so without it the second cell would be
        // clipped to nothing.
        cairo_save(cr);
        cairo_rectangle(cr, s * w, 0, w, h);
        cairo_clip(cr);
        // The shift comes after the clip because the clip rectangle is given in strip coordinates.
        cairo_translate(cr, s * w, 0);
        draw(cr, s);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    // Finishes pending drawing, so that the pixels are complete for whatever reads or draws on the
    // surface by other means, such as the Canvas text some painters add afterwards.
    cairo_surface_flush(strip.Native());
}

// The body of a button: gradient fill, a faint top light and a crisp 1-pixel border.
void ButtonBody(cairo_t* cr, double w, double h, double radius, const StateLook& look, bool light) {
    // The half-pixel inset puts the middle of the 1-pixel border on pixel centres. It then fills
    // the outermost row and column instead of blurring over two.
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
    VerticalGradient(cr, 0, h, look.top, look.bottom);
    // The path is kept because the border is stroked along the same outline.
    cairo_fill_preserve(cr);
    SetColour(cr, look.border);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (light) {
        // The light lies in pixel row 1, directly under the border, and stops short of the rounded
        // corners. With w = 24 and radius 3 it runs from 4.5 to 19.5.
        cairo_move_to(cr, 1.5 + radius, 1.5);
        cairo_line_to(cr, w - 1.5 - radius, 1.5);
        SetColour(cr, plat::MakeArgb(14, 255, 255, 255));
        cairo_stroke(cr);
    }
}

// "size" gives both sides, and "w" or "h" overrides its own side. With none of them the value is
// 0, which the range check turns into an error. Both outputs are written even when the result is
// false.
bool GetSize(const Params& p, int* w, int* h, std::string* error) {
    *w = p.Int("w", p.Int("size", 0));
    *h = p.Int("h", p.Int("size", 0));
    if (*w < 4 || *h < 4 || *w > 4096 || *h > 4096)
        return Fail(error, "size must be 4 to 4096 pixels each way");
    return true;
}

// The fallback stands in when the attribute is absent and goes through the same range check.
// Painters with a fixed number of cells do not call this, so "states" has no effect on them.
bool GetStates(const Params& p, int fallback, int* states, std::string* error) {
    *states = p.Int("states", fallback);
    if (*states < 1 || *states > 16)
        return Fail(error, "states must be 1 to 16");
    return true;
}

// An empty name passes, because for several painters the glyph is optional; those that need one
// test for that themselves. The check belongs before drawing, as DrawGlyph would simply leave the
// cell without a glyph.
bool CheckGlyph(const std::string& glyph, std::string* error) {
    if (!glyph.empty() && !IsGlyph(glyph))
        return Fail(error, "unknown glyph \"" + glyph + "\"");
    return true;
}

// Declared here because PaintButton needs it ahead of its definition further down.
std::vector<std::string> SplitList(const std::string& text);

// Push button, optionally with a glyph; its caption is a text line of the panel, so
// every language fits.
bool PaintButton(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 4, &states, error))
        return false;
    std::string glyph = p.Text("glyph");
    if (!CheckGlyph(glyph, error))
        return false;
    double radius = p.Int("radius", 3);
    // The default leaves 4 pixels free on each side of the shorter dimension: a 30 x 20 button
    // gets a 12-pixel glyph.
    int glyphSize = p.Int("glyph-size", std::min(w, h) - 8);
    // looks: the look (0 normal, 1 on, 2 disabled, 3 highlighted) of each cell, for strips
    // whose states mean something else; by default cell s has look s. cycle="3": repeated
    // sets of normal, on, disabled (buttons whose state picks a set).
    std::vector<int> looks;
    for (const std::string& l : SplitList(p.Text("looks"))) {
        // An entry must be a single digit, which makes the subtraction below a valid look number.
        // SplitList has already removed spaces around it.
        if (l.size() != 1 || l[0] < '0' || l[0] > '3')
            return Fail(error, "looks must list looks 0 to 3");
        looks.push_back(l[0] - '0');
    }
    const int cycle = p.Int("cycle", 0);
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        // An entry in looks wins, then the cycle, then the state itself. With looks "0,3", cycle 3
        // and six states the cells get looks 0, 3, 2, 0, 1, 2.
        const int l = static_cast<size_t>(s) < looks.size() ? looks[static_cast<size_t>(s)]
                      : cycle > 0                           ? s % cycle
                                                            : s;
        StateLook look = ControlLook(p, l);
        // The top light goes with the normal and highlighted looks; pressed and disabled bodies
        // stay flat.
        ButtonBody(cr, w, h, radius, look, l == 0 || l == 3);
        if (!glyph.empty())
            DrawGlyph(cr, glyph, w / 2.0, h / 2.0, glyphSize, look.ink);
    });
    out->states = states;
    return true;
}

// Flat icon button: no body until hovered or pressed (title-row close buttons, tool rows).
bool PaintIconButton(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 4, &states, error))
        return false;
    std::string glyph = p.Text("glyph");
    // Without a glyph the normal and disabled cells would show nothing at all, since they have no
    // body.
    if (glyph.empty())
        return Fail(error, "an icon button needs a glyph");
    if (!CheckGlyph(glyph, error))
        return false;
    int glyphSize = p.Int("glyph-size", std::min(w, h) - 8);
    const Palette& pal = p.palette();
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        // This ink stays for state 0 and for any cell from 4 up, which get no background either.
        plat::Argb ink = pal.Get("text-secondary");
        if (s == 1) {
            // Nothing is stroked here, so the shape may use the whole cell without the half-pixel
            // inset that bordered bodies need.
            RoundedRect(cr, 0, 0, w, h, 3);
            SetColour(cr, p.Colour("pressed", "accent-fill-bottom"));
            cairo_fill(cr);
            ink = pal.Get("text-on-accent");
        } else if (s == 2) {
            ink = pal.Get("text-disabled");
        } else if (s == 3) {
            RoundedRect(cr, 0, 0, w, h, 3);
            // Hover and pressed backgrounds can be set per image through "hover" and "pressed";
            // the ink colours are fixed palette roles.
            SetColour(cr, p.Colour("hover", "control-hover-top"));
            cairo_fill(cr);
            ink = pal.Get("text-bright");
        }
        DrawGlyph(cr, glyph, w / 2.0, h / 2.0, glyphSize, ink);
    });
    out->states = states;
    return true;
}

// On/off switch: a pill track with a round thumb at the left (off) or right (on).
bool PaintSwitch(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 4, &states, error))
        return false;
    // The thumb travels exactly w - h pixels between its two ends, so this keeps at least 4 pixels
    // of visible movement.
    if (w < h + 4)
        return Fail(error, "a switch must be wider than high");
    const Palette& pal = p.palette();
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        // Half the height of the outline, h - 1, which turns both ends of the track into half
        // circles.
        double r = (h - 1) / 2.0;
        bool on = s == 1;
        // Only state 1 counts as on. Disabled and highlighted cells show the thumb in the off
        // position.
        plat::Argb track = on       ? pal.Get("accent-fill-bottom")
                           : s == 2 ? pal.Get("control-disabled")
                                    : pal.Get("field");
        plat::Argb border = on       ? pal.Get("accent")
                            : s == 2 ? pal.Get("border-disabled")
                            : s == 3 ? pal.Get("border-hover")
                                     : pal.Get("control-border");
        plat::Argb thumb = on       ? pal.Get("text-bright")
                           : s == 2 ? pal.Get("border-hover")
                           : s == 3 ? pal.Get("text")
                                    : pal.Get("text-secondary");
        RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
        SetColour(cr, track);
        cairo_fill_preserve(cr);
        SetColour(cr, border);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        double tr = r - 3;
        // The thumb shares its centre with the rounded end of the track. For 36 x 20, r is 9.5 and
        // the centre lies at 10 when off and at 26 when on.
        double cx = on ? w - 0.5 - r : 0.5 + r;
        // No new sub-path is needed, because the stroke just above has emptied the path.
        cairo_arc(cr, cx, h / 2.0, tr, 0, 2 * std::numbers::pi);
        SetColour(cr, thumb);
        cairo_fill(cr);
    });
    out->states = states;
    return true;
}

// Check box (square) or option button (round).
bool PaintCheck(const Params& p, ArtImage* out, std::string* error, bool round) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 4, &states, error))
        return false;
    const Palette& pal = p.palette();
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        // The mark is a square even in an oblong cell, centred with at least 1 pixel around it. A
        // 16 x 16 cell gives side 14 at (1, 1).
        double side = std::min(w, h) - 2;
        double x = (w - side) / 2.0, y = (h - side) / 2.0;
        plat::Argb fill = s == 1   ? pal.Get("accent-fill-bottom")
                          : s == 2 ? pal.Get("control-disabled")
                                   : pal.Get("field");
        // The highlighted cell differs from the normal one in its border alone; the fill stays the
        // same, so it cannot be taken for a checked one.
        plat::Argb border = s == 1   ? pal.Get("accent")
                            : s == 2 ? pal.Get("border-disabled")
                            : s == 3 ? pal.Get("accent")
                                     : pal.Get("border-strong");
        if (round) {
            // Half a pixel less than side / 2 keeps the outer edge of the border on the same
            // bounds as the square variant.
            cairo_arc(cr, w / 2.0, h / 2.0, side / 2.0 - 0.5, 0, 2 * std::numbers::pi);
        } else {
            RoundedRect(cr, x + 0.5, y + 0.5, side - 1, side - 1, 2);
        }
        SetColour(cr, fill);
        cairo_fill_preserve(cr);
        SetColour(cr, border);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (s == 1) {
            if (round) {
                // The dot's radius is a fifth of the side: 2.8 pixels for a side of 14.
                cairo_arc(cr, w / 2.0, h / 2.0, side / 5.0, 0, 2 * std::numbers::pi);
                SetColour(cr, pal.Get("text-bright"));
                cairo_fill(cr);
            } else {
                // The tick gets 2 pixels less than the box on each side, which keeps it clear of
                // the border.
                DrawGlyph(cr, "check", w / 2.0, h / 2.0, side - 4, pal.Get("text-bright"));
            }
        }
    });
    out->states = states;
    return true;
}

// The painter table takes functions with three parameters, so this and PaintRadio each fix the
// shape for PaintCheck.
bool PaintCheckBox(const Params& p, ArtImage* out, std::string* error) {
    return PaintCheck(p, out, error, false);
}
bool PaintRadio(const Params& p, ArtImage* out, std::string* error) {
    return PaintCheck(p, out, error, true);
}

// Indicator lamp: 0 off, 1 on (good), 2 unavailable, 3 alert; colours overridable.
bool PaintLed(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 4, &states, error))
        return false;
    const Palette& pal = p.palette();
    // traffic="1": states 1 to 3 are good, warning and error, all lit (a level read-out).
    const bool traffic = p.Int("traffic", 0) != 0;
    // Indexed by state. Entry 2 is the one that traffic changes, from the disabled colour to the
    // warning colour.
    plat::Argb colours[4] = {pal.Get("led-off"), p.Colour("on", "good"),
                             traffic ? pal.Get("warning") : pal.Get("control-disabled"),
                             p.Colour("alert", "error")};
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        double r = std::min(w, h) / 2.0 - 1;
        double cx = w / 2.0, cy = h / 2.0;
        // Cells past 3 reuse the alert colour, but the test below leaves them unlit, so they come
        // out as a dark alert lamp.
        plat::Argb c = colours[std::min(s, 3)];
        bool lit = s == 1 || s == 3 || (traffic && s == 2);
        // The inner point is moved up and left by 0.3 of the radius, which makes the lamp look lit
        // from the upper left. For a 16-pixel cell, r is 7 and the bright spot sits at about (5.9,
        // 5.9).
        cairo_pattern_t* g = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, 0, cx, cy, r);
        auto stop = [&](double at, plat::Argb col) {
            cairo_pattern_add_color_stop_rgba(g, at, plat::RedOf(col) / 255.0, plat::GreenOf(col) / 255.0,
                                              plat::BlueOf(col) / 255.0, plat::AlphaOf(col) / 255.0);
        };
        // A lit lamp is mixed 45 percent towards white at the bright spot and has its pure colour
        // at the edge. An unlit one gets just 8 percent, and its edge is darkened by a fifth.
        stop(0, lit ? Mix(c, 0xFFFFFFFF, 0.45) : Mix(c, 0xFFFFFFFF, 0.08));
        stop(1, lit ? c : Mix(c, 0xFF000000, 0.2));
        cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        // The context holds its own reference to the pattern, so this one can be dropped once the
        // source is set.
        cairo_pattern_destroy(g);
        SetColour(cr, lit ? Mix(c, 0xFF000000, 0.35) : pal.Get("field"));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    out->states = states;
    return true;
}

// Knob body: a matte disc inside a ring of scale ticks running clockwise from the
// minimum at the lower left to the maximum at the lower right (270 degrees). The
// cursor is a separate strip that the knob moves along its orbit.
bool PaintKnob(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 3, &states, error))
        return false;
    // The layout below uses one centre and one radius for both directions, and its rings take
    // fixed pixel widths out of that radius.
    if (w != h || w < 24)
        return Fail(error, "a knob is square and at least 24 pixels");
    int ticks = p.Int("ticks", 11);
    const Palette& pal = p.palette();
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        double c = w / 2.0;
        // Rings from the outside in: ticks, a gap, then the body. At 48 pixels the centre is 24,
        // ticks reach from 19 to 23 and the body has radius 16. Smaller knobs get shorter ticks
        // and a narrower gap.
        double tickOuter = c - 1, tickInner = c - (w >= 48 ? 5 : 4);
        double body = c - (w >= 48 ? 8 : 6.5);
        bool disabled = s == 2;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 0; i < ticks; ++i) {
            // With y down, angles grow clockwise. For 11 ticks, i = 0 gives 135 degrees (lower
            // left), i = 5 gives 270 (straight up) and i = 10 gives 405, the same as 45 (lower
            // right).
            double a = (135 + 270.0 * i / (ticks - 1)) * std::numbers::pi / 180;
            // The first, middle and last ticks are emphasised: brighter, thicker and 1 pixel
            // longer towards the body.
            bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
            double inner = major ? tickInner - 1 : tickInner;
            cairo_move_to(cr, c + inner * std::cos(a), c + inner * std::sin(a));
            cairo_line_to(cr, c + tickOuter * std::cos(a), c + tickOuter * std::sin(a));
            SetColour(cr, disabled ? pal.Get("border-disabled")
                          : major  ? pal.Get("text-secondary")
                                   : pal.Get("grid-major"));
            cairo_set_line_width(cr, major ? 1.5 : 1);
            cairo_stroke(cr);
        }
        // Shadow, body, rim.
        cairo_arc(cr, c, c + 1, body + 0.5, 0, 2 * std::numbers::pi);
        // The shadow disc lies 1 pixel lower and is slightly larger than the body. The body
        // painted over it leaves a dark sliver at the bottom.
        SetColour(cr, plat::MakeArgb(90, 0, 0, 0));
        cairo_fill(cr);
        // The gradient starts from a small circle up and to the left of the centre, so the light
        // falls from the upper left.
        cairo_pattern_t* g =
            cairo_pattern_create_radial(c - body * 0.35, c - body * 0.45, body * 0.1, c, c, body);
        plat::Argb hi = disabled ? pal.Get("control-disabled") : pal.Get("knob-light");
        plat::Argb lo = disabled ? pal.Get("field") : pal.Get("knob-dark");
        cairo_pattern_add_color_stop_rgb(g, 0, plat::RedOf(hi) / 255.0, plat::GreenOf(hi) / 255.0,
                                         plat::BlueOf(hi) / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 1, plat::RedOf(lo) / 255.0, plat::GreenOf(lo) / 255.0,
                                         plat::BlueOf(lo) / 255.0);
        cairo_arc(cr, c, c, body, 0, 2 * std::numbers::pi);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        // The rim is stroked half a pixel inside the body's edge, which keeps a 1-pixel line
        // within the disc.
        cairo_arc(cr, c, c, body - 0.5, 0, 2 * std::numbers::pi);
        SetColour(cr, s == 1 ? pal.Get("accent") : pal.Get("knob-rim"));
        cairo_set_line_width(cr, s == 1 ? 1.5 : 1);
        cairo_stroke(cr);
        if (!disabled) {
            // With y down, 1.15 pi to 1.85 pi is the upper part of the circle, so this faint arc
            // is a sheen just inside the upper rim. Disabled knobs go without it.
            cairo_arc(cr, c, c, body - 1.5, 1.15 * std::numbers::pi, 1.85 * std::numbers::pi);
            SetColour(cr, plat::MakeArgb(28, 255, 255, 255));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
    });
    out->states = states;
    return true;
}

// Knob cursor: a small lit dot (state 0), accent (1), dimmed (2).
bool PaintKnobCursor(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 3, &states, error))
        return false;
    const Palette& pal = p.palette();
    // Indexed by state; the std::min further down gives cells past 2 the dimmed colour.
    plat::Argb colours[3] = {pal.Get("text-bright"), pal.Get("accent"), pal.Get("text-disabled")};
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        double r = std::min(w, h) / 2.0;
        cairo_arc(cr, w / 2.0, h / 2.0, r - 0.5, 0, 2 * std::numbers::pi);
        // The translucent black disc is 0.75 pixels larger in radius than the coloured one on top.
        // What stays visible is a thin dark ring that sets the dot off from the knob.
        SetColour(cr, plat::MakeArgb(160, 0, 0, 0));
        cairo_fill(cr);
        cairo_arc(cr, w / 2.0, h / 2.0, r - 1.25, 0, 2 * std::numbers::pi);
        SetColour(cr, colours[std::min(s, 2)]);
        cairo_fill(cr);
    });
    out->states = states;
    return true;
}

// Slider slot: a 4-pixel groove centred in the image, along its longer side.
bool PaintSlot(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const Palette& pal = p.palette();
    // A square image counts as vertical here.
    bool vertical = h >= w;
    int groove = p.Int("groove", 4);
    out->image = plat::Surface(w, h);
    // With a single cell, ForEachCell just provides a context clipped to the whole image and the
    // flush at the end.
    ForEachCell(out->image, w, h, 1, [&](cairo_t* cr, int) {
        // Across its length the groove is centred; along its length it spans the image less half a
        // pixel at each end. For a 20-pixel wide vertical slot with a groove of 4, x is 8.
        double x = vertical ? (w - groove) / 2.0 : 0.5;
        double y = vertical ? 0.5 : (h - groove) / 2.0;
        double gw = vertical ? groove : w - 1, gh = vertical ? h - 1 : groove;
        // A radius of half the groove gives the slot fully rounded ends.
        RoundedRect(cr, x, y, gw, gh, groove / 2.0);
        SetColour(cr, pal.Get("slot"));
        cairo_fill_preserve(cr);
        SetColour(cr, pal.Get("line"));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    out->states = 1;
    return true;
}

// Slider cursor (thumb): light cap with a grip line across the slot direction.
bool PaintThumb(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 4, &states, error))
        return false;
    const Palette& pal = p.palette();
    bool forVertical = w >= h; // a wide thumb rides a vertical slot
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        // These are the normal colours, replaced below for states 1 to 3. Cells from 4 up keep
        // them.
        plat::Argb top = pal.Get("thumb-top"), bottom = pal.Get("thumb-bottom"),
                   line = pal.Get("control-border");
        if (s == 1) {
            top = pal.Get("accent-fill-top");
            bottom = pal.Get("accent-fill-bottom");
            line = pal.Get("text-bright");
        } else if (s == 2) {
            top = bottom = pal.Get("border-disabled");
            line = pal.Get("control-disabled");
        } else if (s == 3) {
            top = pal.Get("text-bright");
            bottom = pal.Get("thumb-top");
        }
        // The shadow reaches to w - 1 and h - 1, the cap drawn over it to w - 1.5 and h - 1.5.
        // Half a pixel of dark therefore shows at the right and bottom edges.
        RoundedRect(cr, 1, 1, w - 2, h - 2, 2.5);
        SetColour(cr, plat::MakeArgb(110, 0, 0, 0));
        cairo_fill(cr);
        RoundedRect(cr, 0.5, 0.5, w - 2, h - 2, 2.5);
        VerticalGradient(cr, 0, h, top, bottom);
        cairo_fill(cr);
        SetColour(cr, line);
        cairo_set_line_width(cr, 1);
        if (forVertical) {
            // Rounding down and adding a half puts the grip line on the centre of one pixel row
            // for odd and even heights alike: both 11 and 12 give 5.5.
            cairo_move_to(cr, 3, std::floor((h - 1) / 2.0) + 0.5);
            cairo_line_to(cr, w - 4, std::floor((h - 1) / 2.0) + 0.5);
        } else {
            cairo_move_to(cr, std::floor((w - 1) / 2.0) + 0.5, 3);
            cairo_line_to(cr, std::floor((w - 1) / 2.0) + 0.5, h - 4);
        }
        cairo_stroke(cr);
    });
    out->states = states;
    return true;
}

// Two frames, 0 empty and 1 full, drawn along the longer side. Style "bar" is a rounded
// accent bar; style "meter" is a segmented level strip, green to the warning mark, amber
// to the clip mark, red above (fractions of the length, from the low end).
bool PaintProgress(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const Palette& pal = p.palette();
    // A square image counts as horizontal here, unlike in PaintSlot.
    bool vertical = h > w;
    std::string style = p.Text("style", "bar");
    if (style != "bar" && style != "meter")
        return Fail(error, "style must be bar or meter");
    // The marks are whole percentages in the art data and become fractions, so they can be
    // compared with a segment's place along the strip.
    double warnAt = p.Int("warning-percent", 70) / 100.0, clipAt = p.Int("clip-percent", 90) / 100.0;
    out->image = NewStrip(w, h, 2);
    ForEachCell(out->image, w, h, 2, [&](cairo_t* cr, int s) {
        if (style == "bar") {
            // Half the short side of the outline, so the bar ends in half circles.
            double r = (vertical ? w : h) / 2.0 - 0.5;
            RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
            if (s == 0) {
                SetColour(cr, pal.Get("field"));
                cairo_fill_preserve(cr);
                SetColour(cr, pal.Get("line"));
            } else {
                if (vertical) {
                    // An upright bar is shaded from left to right, a lying one from top to bottom.
                    // Either way the gradient crosses the bar, so the colour does not change along
                    // its length.
                    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
                    plat::Argb a = pal.Get("accent-fill-top"), b = pal.Get("accent-fill-bottom");
                    cairo_pattern_add_color_stop_rgb(g, 0, plat::RedOf(a) / 255.0, plat::GreenOf(a) / 255.0,
                                                     plat::BlueOf(a) / 255.0);
                    cairo_pattern_add_color_stop_rgb(g, 1, plat::RedOf(b) / 255.0, plat::GreenOf(b) / 255.0,
                                                     plat::BlueOf(b) / 255.0);
                    cairo_set_source(cr, g);
                    cairo_fill_preserve(cr);
                    cairo_pattern_destroy(g);
                } else {
                    VerticalGradient(cr, 0, h, pal.Get("accent-fill-top"), pal.Get("accent-fill-bottom"));
                    cairo_fill_preserve(cr);
                }
                SetColour(cr, pal.Get("accent"));
            }
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            // Leaves the drawing function for this cell only; ForEachCell goes on with the next
            // one.
            return;
        }
        // Meter: segments of 3 pixels with 1-pixel gaps on a dark field.
        cairo_rectangle(cr, 0, 0, w, h);
        SetColour(cr, pal.Get("field"));
        cairo_fill(cr);
        int length = vertical ? h : w, across = vertical ? w : h;
        // The step of 4 is a segment of 3 plus its gap, and the limit keeps 1 pixel free at the
        // high end. A length of 100 gives 24 segments, the last starting at 93.
        for (int at = 1; at + 3 <= length - 1; at += 4) {
            // Measured at the middle of the segment. With a length of 100 and the default marks,
            // the one at 65 (0.665) is still good, the one at 69 (0.705) is a warning and the one
            // at 89 (0.905) is an error.
            double f = (at + 1.5) / length; // from the low end
            // The clip mark is tested first, since with the default marks a segment beyond it is
            // beyond the warning mark too.
            plat::Argb c = f >= clipAt   ? pal.Get("error")
                           : f >= warnAt ? pal.Get("warning")
                                         : pal.Get("good");
            // The empty frame shows the same segments faded 82 percent into the field. Both frames
            // line up, and the scale stays readable when nothing is lit.
            if (s == 0)
                c = Mix(c, pal.Get("field"), 0.82);
            // Upright strips count from the bottom: the segment at 1 in a height of 100 covers
            // rows 96 to 98.
            if (vertical)
                cairo_rectangle(cr, 1, h - at - 3, across - 2, 3);
            else
                cairo_rectangle(cr, at, 1, 3, across - 2);
            SetColour(cr, c);
            cairo_fill(cr);
        }
    });
    out->states = 2;
    return true;
}

// Control-point marker: 0 a ring on the surface colour, 1 filled with the accent.
bool PaintMarker(const Params& p, ArtImage* out, std::string* error) {
    int w, h, states;
    if (!GetSize(p, &w, &h, error) || !GetStates(p, 2, &states, error))
        return false;
    const Palette& pal = p.palette();
    out->image = NewStrip(w, h, states);
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        // The 1-pixel margin holds the outer half of the 1.5-pixel ring, which would otherwise be
        // cut by the cell's clip.
        double r = std::min(w, h) / 2.0 - 1;
        cairo_arc(cr, w / 2.0, h / 2.0, r, 0, 2 * std::numbers::pi);
        // State 1 alone is filled as selected; cells from 2 up repeat the ring. The fill of the
        // selected cell and the ring of the others can be overridden through "selected" and
        // "ring".
        SetColour(cr, s == 1 ? p.Colour("selected", "accent") : pal.Get("surface"));
        cairo_fill_preserve(cr);
        SetColour(cr, s == 1 ? pal.Get("text-bright") : p.Colour("ring", "text"));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    });
    out->states = states;
    return true;
}

// Splits at commas, trims spaces and drops empty parts: "a, b,,c" gives a, b, c. Because empty
// parts vanish, a blank entry does not hold a place, and the entries after it move up.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // start may equal the size, after a trailing comma or for an empty text. That gives one empty
    // part, which is dropped, and the next start lies past the end.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        // For a part made of spaces the search finds nothing and the erase clears the whole part.
        // The next line then searches an empty string, where npos + 1 is 0, and that is harmless.
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (!part.empty())
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// A strip of glyph cells (grid icons, tree state images). With an opaque background the
// cells are filled with it: tree state images are copied into a 24-bit image list.
bool PaintIcons(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    std::vector<std::string> glyphs = SplitList(p.Text("glyphs"));
    if (glyphs.empty() || glyphs.size() > 16)
        return Fail(error, "glyphs must list 1 to 16 glyphs");
    for (const std::string& g : glyphs)
        if (!CheckGlyph(g, error))
            return false;
    std::vector<std::string> inks = SplitList(p.Text("inks"));
    plat::Argb background = 0;
    // The presence of a non-empty "background" decides whether the cells are filled; "field" is
    // just the substitute for a colour that cannot be resolved.
    bool opaque = !p.Text("background").empty();
    if (opaque)
        background = p.Colour("background", "field");
    // The ink for cells that have no entry of their own in "inks". That list may be shorter than
    // the glyph list.
    plat::Argb ink = p.Colour("ink", "text-secondary");
    int states = static_cast<int>(glyphs.size());
    int glyphSize = p.Int("glyph-size", std::min(w, h) - 4);
    out->image = NewStrip(w, h, states);
    // The drawing function has no way to make the painter fail, so it notes a bad ink here and the
    // painter tests for it after the loop. With several bad inks the last one is reported.
    std::string problem;
    ForEachCell(out->image, w, h, states, [&](cairo_t* cr, int s) {
        if (opaque) {
            cairo_rectangle(cr, 0, 0, w, h);
            SetColour(cr, background);
            cairo_fill(cr);
        }
        plat::Argb c = ink;
        if (static_cast<size_t>(s) < inks.size() && !p.palette().Resolve(inks[s], &c))
            problem = "unknown ink \"" + inks[s] + "\"";
        // The names were checked before the strip was made, so each cell finds its glyph.
        DrawGlyph(cr, glyphs[s], w / 2.0, h / 2.0, glyphSize, c);
    });
    if (!problem.empty())
        return Fail(error, problem);
    out->states = states;
    return true;
}

// Seven-segment digits 0 to 9, one a cell; with percent="1" every one of the ten cells holds a
// percent sign instead, so that it can follow a digit's state.
bool PaintDigits(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    // Bit k of a digit's entry switches on row k of the lines table below, so the bits and those
    // rows must keep the same order.
    static constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const plat::Argb ink = p.Colour("ink", "text-bright");
    const bool percent = p.Int("percent", 0) != 0;
    // A sixth of the width, but at least 1.5 pixels: a 12-pixel cell gets 2, and cells narrower
    // than 9 get the minimum.
    const double t = std::max(1.5, w / 6.0); // stroke width
    // Segment ends lie one full stroke width inside the cell. The round caps reach out by half of
    // that, so they are not clipped.
    const double x0 = t, x1 = w - t, y0 = t, y1 = h - t, ym = h / 2.0;
    out->image = NewStrip(w, h, 10);
    ForEachCell(out->image, w, h, 10, [&](cairo_t* cr, int s) {
        SetColour(cr, ink);
        cairo_set_line_width(cr, t);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (percent) {
            const double r = (x1 - x0) / 4.5;
            // Each ring starts its own sub-path; otherwise cairo would link the second ring to the
            // first with a line. Both rings and the slash are then drawn by one stroke.
            cairo_new_sub_path(cr);
            cairo_arc(cr, x0 + r, y0 + r + 1, r, 0, 2 * std::numbers::pi);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x1 - r, y1 - r - 1, r, 0, 2 * std::numbers::pi);
            cairo_move_to(cr, x1, y0 + 1);
            cairo_line_to(cr, x0, y1 - 1);
            cairo_stroke(cr);
            // The cell number is not used on this path, which is why all ten cells come out the
            // same.
            return;
        }
        // Segments a (top), b, c (right), d (bottom), e, f (left), g (middle).
        const double lines[7][4] = {{x0, y0, x1, y0}, {x1, y0, x1, ym}, {x1, ym, x1, y1}, {x0, y1, x1, y1},
                                    {x0, ym, x0, y1}, {x0, y0, x0, ym}, {x0, ym, x1, ym}};
        for (int k = 0; k < 7; ++k)
            if (kSegments[s] & (1 << k)) {
                cairo_move_to(cr, lines[k][0], lines[k][1]);
                cairo_line_to(cr, lines[k][2], lines[k][3]);
            }
        // One stroke covers all the segments of the digit, so a translucent ink is not laid on
        // twice where their ends meet.
        cairo_stroke(cr);
    });
    out->states = 10;
    return true;
}

// Frame background: the panel surface with a 1-pixel border; floating panels (title="1")
// get a 24-pixel title row.
// A car seen from above, nose up, in quiet lines: the speaker icons sit around it.
void CarOutline(cairo_t* cr, const Palette& pal, double x, double y, double w, double h) {
    // Draws in the caller's context, with (x, y, w, h) as the body without its mirrors. Nearly all
    // measures are fractions of that box, so the car follows its proportions.
    cairo_set_line_width(cr, 1.5);
    RoundedRect(cr, x, y, w, h, w * 0.28);
    SetColour(cr, pal.Get("raised"));
    cairo_fill_preserve(cr);
    SetColour(cr, pal.Get("grid-major"));
    cairo_stroke(cr);
    // Windscreen and rear window.
    const double inset = w * 0.12;
    cairo_move_to(cr, x + inset, y + h * 0.30);
    // Both control points lie nearer the nose than the ends of the curve, 0.22 against 0.30 of the
    // height, so the glass bulges forwards. For a car 100 wide its front edge runs from 12 to 88
    // and its rear edge from 19.2 to 80.8.
    cairo_curve_to(cr, x + w * 0.3, y + h * 0.22, x + w * 0.7, y + h * 0.22, x + w - inset, y + h * 0.30);
    cairo_line_to(cr, x + w - inset * 1.6, y + h * 0.36);
    cairo_line_to(cr, x + inset * 1.6, y + h * 0.36);
    cairo_close_path(cr);
    // The rear window joins the same path as a second outline, so one fill and one stroke finish
    // both.
    cairo_move_to(cr, x + inset * 1.4, y + h * 0.78);
    cairo_line_to(cr, x + w - inset * 1.4, y + h * 0.78);
    cairo_line_to(cr, x + w - inset, y + h * 0.84);
    cairo_curve_to(cr, x + w * 0.7, y + h * 0.87, x + w * 0.3, y + h * 0.87, x + inset, y + h * 0.84);
    cairo_close_path(cr);
    SetColour(cr, pal.Get("surface"));
    cairo_fill_preserve(cr);
    SetColour(cr, pal.Get("line"));
    cairo_stroke(cr);
    // Mirrors.
    for (double side : {x - 6, x + w})
        cairo_rectangle(cr, side, y + h * 0.31, 6, 5);
    // The mirrors are a fixed 6 x 5 pixels just outside the body. The car therefore needs 6 more
    // pixels on each side than w.
    SetColour(cr, pal.Get("grid-major"));
    cairo_fill(cr);
}

bool PaintPanel(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const Palette& pal = p.palette();
    bool title = p.Int("title", 0) != 0;
    int titleHeight = p.Int("title-height", 24);
    out->image = plat::Surface(w, h);
    ForEachCell(out->image, w, h, 1, [&](cairo_t* cr, int) {
        // The fill covers the whole image first; the title row, the border and the car are painted
        // over it in that order.
        cairo_rectangle(cr, 0, 0, w, h);
        SetColour(cr, p.Colour("fill", "surface"));
        cairo_fill(cr);
        if (title) {
            cairo_rectangle(cr, 0, 0, w, titleHeight);
            VerticalGradient(cr, 0, titleHeight, pal.Get("title-top"), pal.Get("title-bottom"));
            cairo_fill(cr);
            // Half a pixel above the title's lower edge is the centre of its last row: a height of
            // 24 puts the line in row 23.
            cairo_move_to(cr, 0, titleHeight - 0.5);
            cairo_line_to(cr, w, titleHeight - 0.5);
            SetColour(cr, pal.Get("line"));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // Stroked after the title, so the frame stays unbroken where the title row and its line
        // reach the sides.
        cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
        SetColour(cr, title ? pal.Get("border-floating") : pal.Get("line"));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Both sizes default to 0, which means no car. The position is in pixels of the panel, and
        // the car is drawn last, above the fill.
        const int carW = p.Int("car-w", 0), carH = p.Int("car-h", 0);
        if (carW > 0 && carH > 0)
            CarOutline(cr, pal, p.Int("car-x", 0), p.Int("car-y", 0), carW, carH);
    });
    out->states = 1;
    return true;
}

// A speaker position on a small car seen from above, nose up: cells 0 to 8 light the
// position of that index (front left, front right, rear left, rear right, centre, the
// subwoofer, the second subwoofer, surround left, surround right), 9 a single subwoofer in
// the middle; cells 10 to 19 are the same positions linked with their mirror, which is lit
// smaller and joined to them.
bool PaintPositionIcons(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    if (w < 12 || h < 12)
        return Fail(error, "a position icon needs 12 pixels each way");
    // Where each position sits on the car: across (0 left side, 1 right side) and along
    // (0 the nose, 1 the tail).
    static constexpr double kSpots[10][2] = {{0, 0.28},    {1, 0.28},    {0, 0.72}, {1, 0.72}, {0.5, 0.1},
                                             {0.25, 0.92}, {0.75, 0.92}, {0, 0.5},  {1, 0.5},  {0.5, 0.92}};
    // Gives the partner on the other side of the car, or -1 for spots on the centre line. The
    // table is symmetric: 5 names 6 and 6 names 5. Its order must match kSpots.
    static constexpr int kMirror[10] = {1, 0, 3, 2, -1, 6, 5, 8, 7, -1};
    constexpr int kPositions = 10;
    const Palette& pal = p.palette();
    const plat::Argb lit = p.Colour("lit", "accent");
    // The car's width is rounded to whole pixels. A 16 x 16 cell gives a car of 10 x 14 at (3, 1)
    // and a spot radius of 2.
    const double carW = std::round(w * 0.6), carH = h - 2.0;
    const double x0 = (w - carW) / 2.0, y0 = 1.0;
    const double r = std::max(1.5, std::min(w, h) / 8.0);
    out->image = NewStrip(w, h, 2 * kPositions);
    ForEachCell(out->image, w, h, 2 * kPositions, [&](cairo_t* cr, int s) {
        const int at = s % kPositions;
        // Cell 13 is position 3 linked with its mirror 2. Positions 4 and 9 have no mirror, so
        // cells 14 and 19 look the same as 4 and 9.
        const int mirror = s >= kPositions ? kMirror[at] : -1;
        // Turns the fractions of kSpots into cell pixels. In a 16 x 16 cell position 3 lands at x
        // = 3 + 10 = 13 and y = 1 + 0.72 x 14, about 11.1. Spots at 0 or 1 across are centred on
        // the car's side, half outside it.
        auto spotX = [&](int i) { return x0 + kSpots[i][0] * carW; };
        auto spotY = [&](int i) { return y0 + kSpots[i][1] * carH; };
        RoundedRect(cr, x0 + 0.5, y0 + 0.5, carW - 1, carH - 1, carW * 0.3);
        SetColour(cr, pal.Get("raised"));
        cairo_fill_preserve(cr);
        SetColour(cr, pal.Get("text-disabled"));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The windscreen says where the front is.
        cairo_move_to(cr, x0 + carW * 0.2, y0 + carH * 0.4);
        cairo_curve_to(cr, x0 + carW * 0.4, y0 + carH * 0.34, x0 + carW * 0.6, y0 + carH * 0.34,
                       x0 + carW * 0.8, y0 + carH * 0.4);
        cairo_stroke(cr);
        auto spot = [&](int i, double radius, plat::Argb colour) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, spotX(i), spotY(i), radius, 0, 2 * std::numbers::pi);
            SetColour(cr, colour);
            cairo_fill_preserve(cr);
            // The thin outline in the surface colour separates a spot from the car's border and
            // from the joining line.
            SetColour(cr, pal.Get("surface"));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        };
        if (mirror >= 0) {
            // The order matters: the line first, then the mirror, then the position itself. The
            // two discs cover the ends of the line, and the main spot stays on top.
            cairo_move_to(cr, spotX(at), spotY(at));
            cairo_line_to(cr, spotX(mirror), spotY(mirror));
            SetColour(cr, WithAlpha(lit, 0.8));
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            spot(mirror, r * 0.75, Mix(lit, pal.Get("raised"), 0.3));
        }
        spot(at, r, lit);
    });
    out->states = 2 * kPositions;
    return true;
}

// Plain fill (the main window's background).
bool PaintFill(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    out->image = plat::Surface(w, h);
    // "host" is the colour unless the art data names another one with "fill".
    out->image.Fill(p.Colour("fill", "host"));
    out->states = 1;
    return true;
}

// All text the painters draw gets its font here, so the family is chosen in one place.
plat::Font Font(float size, bool bold) {
    plat::Font f;
    f.family = "Arial";
    f.size = size;
    f.style = bold ? plat::kFontBold : plat::kFontRegular;
    return f;
}

// The splash background's colour at height y (the buttons fill their corners with it).
plat::Argb SplashBackground(const Palette& pal, double y, double height) {
    // Works out the same blend that PaintSplash paints as a gradient from 0 to its height, so both
    // must use the same two palette roles. Halfway down, y = 262 of 524, is an even mix. A y
    // outside the picture gets the nearer end colour.
    return Mix(pal.Get("splash-top"), pal.Get("splash-bottom"), std::clamp(y / height, 0.0, 1.0));
}

// Log-frequency x (20 Hz to 20 kHz) in a box.
double LogX(double f, double x0, double width) {
    // The range covers three decades, hence the division by 3: 20 Hz falls on x0, 200 Hz a third
    // of the way along and 20 kHz on x0 + width. f must be above 0.
    return x0 + width * std::log10(f / 20.0) / 3.0;
}

// Splash picture: product name, a response chart as the product's emblem, and the
// headings above the start buttons (which are windows of their own at fixed places).
bool PaintSplash(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const Palette& pal = p.palette();
    out->image = plat::Surface(w, h);
    {
        // The shapes are drawn first, in a block of their own, and this context is gone before a
        // Canvas opens on the same surface for the text.
        cairo_t* cr = cairo_create(out->image.Native());
        cairo_rectangle(cr, 0, 0, w, h);
        VerticalGradient(cr, 0, h, pal.Get("splash-top"), pal.Get("splash-bottom"));
        cairo_fill(cr);
        // Accent rule along the top edge and a border.
        cairo_rectangle(cr, 0, 0, w, 3);
        SetColour(cr, pal.Get("accent"));
        cairo_fill(cr);
        cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
        SetColour(cr, pal.Get("border-floating"));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Column divider between the emblem and the start choice.
        double divider = p.Int("divider-x", 472);
        cairo_move_to(cr, divider + 0.5, 48);
        cairo_line_to(cr, divider + 0.5, h - 48);
        SetColour(cr, pal.Get("line"));
        cairo_stroke(cr);

        // Emblem: a log chart with a target and an equalised curve.
        double cx = 84, cy = 196, cw = divider - cx - 36, ch = 232;
        // With the divider at 472 the chart is 352 pixels wide. The text part further down repeats
        // these measures for its labels, and both places must agree.
        cairo_rectangle(cr, cx + 0.5, cy + 0.5, cw, ch);
        SetColour(cr, pal.Get("chart-field"));
        cairo_fill_preserve(cr);
        SetColour(cr, pal.Get("line"));
        cairo_stroke(cr);
        for (double decade : {10.0, 100.0, 1000.0, 10000.0}) {
            for (int m = 1; m <= 9; ++m) {
                double f = decade * m;
                // The limits themselves are skipped because they fall on the chart's frame. Lines
                // are left at 30 to 90, then 100 to 900 and so on up to 10000.
                if (f <= 20 || f >= 20000)
                    continue;
                // Moves the line to a pixel centre so that it stays 1 pixel wide: 100 Hz falls at
                // about 166.0 and is drawn at 166.5.
                double x = std::floor(LogX(f, cx, cw)) + 0.5;
                cairo_move_to(cr, x, cy + 1);
                cairo_line_to(cr, x, cy + ch);
                SetColour(cr, m == 1 ? pal.Get("grid-major") : pal.Get("grid-minor"));
                cairo_stroke(cr);
            }
        }
        // The five lines split the height into six bands of 4 dB. The third one is the middle, 0
        // dB, and is drawn stronger.
        for (int i = 1; i < 6; ++i) {
            double y = std::floor(cy + ch * i / 6.0) + 0.5;
            cairo_move_to(cr, cx + 1, y);
            cairo_line_to(cr, cx + cw, y);
            SetColour(cr, i == 3 ? pal.Get("grid-major") : pal.Get("grid-minor"));
            cairo_stroke(cr);
        }
        // Gives the y of one of two curves at frequency f. The bells are placed on the log10 axis,
        // so their widths are in decades: the first one lifts the room curve by 5.5 around 60 Hz.
        auto curveY = [&](double f, bool eq) {
            double lf = std::log10(f);
            double room = 5.5 * std::exp(-std::pow((lf - std::log10(60)) / 0.25, 2)) -
                          4.0 * std::exp(-std::pow((lf - std::log10(2500)) / 0.2, 2)) +
                          3.0 * std::exp(-std::pow((lf - std::log10(9000)) / 0.15, 2)) -
                          2.0 * (lf - 2.5) / 1.8;
            double target =
                3.0 * std::exp(-std::pow((lf - std::log10(40)) / 0.45, 2)) - 1.2 * (lf - 1.3) / 3.0;
            // The equalised curve keeps 18 percent of the room's deviation from the target, so it
            // follows the target closely but still shows traces of the room.
            double v = eq ? target + 0.18 * (room - target) : room;
            // The full height stands for 24 dB with 0 in the middle. At 232 pixels, 1 dB is about
            // 9.7 pixels, which matches the labels drawn later in steps of 4 dB.
            return cy + ch / 2.0 - v * ch / 24.0;
        };
        cairo_save(cr);
        // Clipping to the inside of the frame keeps the curves, the tinted area and the dots off
        // the frame's left and top lines.
        cairo_rectangle(cr, cx + 1, cy + 1, cw - 1, ch - 1);
        cairo_clip(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The untreated curve comes first, dim and thin, and the equalised one is then drawn over
        // it.
        for (int pass = 0; pass < 2; ++pass) {
            bool eq = pass == 1;
            for (int i = 0; i <= 240; ++i) {
                // Equal steps of i are equal steps along the log axis: i = 0 gives 20 Hz, 80 gives
                // 200 Hz and 240 gives 20 kHz.
                double f = 20.0 * std::pow(1000.0, i / 240.0);
                double x = LogX(f, cx, cw), y = curveY(f, eq);
                i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
            }
            if (eq) {
                // The curve is closed along the bottom for the tint, and the fill uses the path
                // up. The copy brings the open curve back, so the stroke below follows the curve
                // and not the sides of the area.
                cairo_path_t* path = cairo_copy_path(cr);
                cairo_line_to(cr, cx + cw, cy + ch);
                cairo_line_to(cr, cx, cy + ch);
                cairo_close_path(cr);
                SetColour(cr, WithAlpha(pal.Get("accent"), 0.12));
                cairo_fill(cr);
                cairo_append_path(cr, path);
                cairo_path_destroy(path);
            }
            SetColour(cr, eq ? pal.Get("accent") : pal.Get("text-disabled"));
            cairo_set_line_width(cr, eq ? 2 : 1.5);
            cairo_stroke(cr);
        }
        for (double f : {60.0, 250.0, 2500.0, 9000.0}) {
            double x = LogX(f, cx, cw), y = curveY(f, true);
            cairo_arc(cr, x, y, 4.5, 0, 2 * std::numbers::pi);
            // One handle is drawn as the selected one. The exact comparison works because f comes
            // from the same literal in the list.
            SetColour(cr, f == 2500.0 ? pal.Get("accent") : pal.Get("surface"));
            cairo_fill_preserve(cr);
            SetColour(cr, f == 2500.0 ? pal.Get("text-bright") : pal.Get("text"));
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        cairo_destroy(cr);
    }
    plat::Canvas canvas(out->image);
    plat::StringFormat near;
    near.noWrap = true;
    canvas.DrawString(p.Text("title", "Quenta HD"), Font(34, true), {46, 56, 400, 56}, near,
                      pal.Get("text-bright"));
    canvas.DrawString(p.Text("subtitle"), Font(12, false), {48, 112, 400, 24}, near,
                      pal.Get("text-secondary"));
    // Chart labels: frequency decades below, dB steps of 4 at the left (0 dB stands out).
    plat::StringFormat centred = near, right = near;
    centred.align = plat::TextAlign::Center;
    right.align = plat::TextAlign::Far;
    // The same chart box as in the drawing block above; a change there has to be repeated here, or
    // the labels no longer sit at their lines.
    double cx = 84, cy = 196, ch = 232, cw = p.Int("divider-x", 472) - cx - 36;
    // Each label is centred in a box 40 pixels wide that begins 20 to the left of its frequency,
    // just below the chart.
    for (auto [f, label] : {std::pair{20.0, "20"},
                            {50.0, "50"},
                            {100.0, "100"},
                            {200.0, "200"},
                            {500.0, "500"},
                            {1000.0, "1k"},
                            {2000.0, "2k"},
                            {5000.0, "5k"},
                            {10000.0, "10k"},
                            {20000.0, "20k"}})
        canvas.DrawString(label, Font(8, false), {float(LogX(f, cx, cw) - 20), float(cy + ch + 4), 40, 16},
                          centred, pal.Get("text-secondary"));
    for (int i = 1; i < 6; ++i) {
        // Counts down from the top: i = 1 gives +8, i = 3 gives 0 and i = 5 gives -8. The labels
        // sit right-aligned, 6 pixels left of the chart.
        int db = 12 - 4 * i;
        std::string label = db == 0 ? "0 dB" : (db > 0 ? "+" : "") + std::to_string(db);
        canvas.DrawString(label, Font(8, db == 0), {float(cx - 44), float(cy + ch * i / 6.0 - 8), 38, 16},
                          right, db == 0 ? pal.Get("text") : pal.Get("text-secondary"));
    }
    canvas.DrawString(p.Text("chart-caption"), Font(8, false), {float(cx), 176, 380, 16}, near,
                      pal.Get("text-secondary"));
    // Headings above the button columns: "x,y,text" entries separated by ";".
    std::string headings = p.Text("headings");
    size_t start = 0;
    // A trailing ";" ends the loop without another entry, but an empty entry between two of them
    // has no commas and is an error.
    while (start < headings.size()) {
        size_t end = headings.find(';', start);
        if (end == std::string::npos)
            end = headings.size();
        std::string entry = headings.substr(start, end - start);
        int x = 0, y = 0;
        // Only the first two commas separate fields, so the heading itself may contain commas but
        // no ";". If the first is not found, c2 takes over npos and the single test below covers
        // both cases.
        size_t c1 = entry.find(','), c2 = c1 == std::string::npos ? c1 : entry.find(',', c1 + 1);
        if (c2 == std::string::npos)
            return Fail(error, "headings are x,y,text entries separated by ';'");
        // A field that is not a number reads as 0 and is not reported.
        x = std::atoi(entry.substr(0, c1).c_str());
        y = std::atoi(entry.substr(c1 + 1, c2 - c1 - 1).c_str());
        canvas.DrawString(entry.substr(c2 + 1), Font(9, true), {float(x), float(y), 240, 20}, near,
                          pal.Get("text-secondary"));
        start = end + 1;
    }
    // The start prompt above the headings.
    canvas.DrawString(p.Text("prompt"), Font(14, true), {499, 236, 380, 24}, near, pal.Get("text"));
    canvas.DrawString(p.Text("prompt-detail"), Font(9, false), {499, 262, 380, 18}, near,
                      pal.Get("text-secondary"));
    canvas.DrawString(p.Text("footer"), Font(8, false), {48, float(h - 32), 400, 16}, near,
                      pal.Get("text-disabled"));
    out->states = 1;
    return true;
}

// Splash start button: 0 normal, 1 highlighted (under the pointer, or chosen), 2 pressed.
// Opaque, because the splash shows it as a plain bitmap; the corners take the splash
// background behind them ("y" is its place).
bool PaintSplashButton(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    std::string glyph = p.Text("glyph");
    if (!CheckGlyph(glyph, error))
        return false;
    const Palette& pal = p.palette();
    // The middle of the button in splash coordinates. With y = 300 and h = 80 that is 340, about
    // 0.65 of the way down the gradient. "splash-height" has to equal the height of the splash
    // picture for the corners to blend in.
    double atY = p.Int("y", 0) + h / 2.0;
    double splashHeight = p.Int("splash-height", 524);
    constexpr int kStates = 3;
    // State numbers differ from ControlLook here, with 1 for highlighted and 2 for pressed, so the
    // looks are chosen locally. The caption loop calls this again for its ink.
    auto lookOf = [&](int s) -> StateLook {
        if (s == 1)
            return {pal.Get("control-hover-top"), pal.Get("control-hover-bottom"), pal.Get("accent"),
                    pal.Get("accent")};
        if (s == 2)
            return {pal.Get("accent-fill-top"), pal.Get("accent-fill-bottom"), pal.Get("accent"),
                    pal.Get("text-on-accent")};
        return {pal.Get("control-top"), pal.Get("control-bottom"), pal.Get("control-border"),
                pal.Get("text")};
    };
    out->image = NewStrip(w, h, kStates);
    ForEachCell(out->image, w, h, kStates, [&](cairo_t* cr, int s) {
        // The whole cell is filled first, so the corners outside the rounded body are opaque. One
        // colour serves the full height of the button.
        cairo_rectangle(cr, 0, 0, w, h);
        SetColour(cr, SplashBackground(pal, atY, splashHeight));
        cairo_fill(cr);
        const StateLook look = lookOf(s);
        // Pressed sits flat, without the raised sheen.
        ButtonBody(cr, w, h, 4, look, s != 2);
        if (s == 1) {
            // A second, half-transparent ring directly inside the border makes the highlighted
            // button stand out more.
            RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 3);
            SetColour(cr, WithAlpha(pal.Get("accent"), 0.5));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // The glyph is centred in the upper part, at 37 percent of the height, which leaves the
        // lower part to the caption.
        if (!glyph.empty())
            DrawGlyph(cr, glyph, w / 2.0, h * 0.37 + (s == 2 ? 1 : 0), 22, look.ink);
    });
    plat::Canvas canvas(out->image);
    plat::StringFormat centred;
    centred.align = plat::TextAlign::Center;
    centred.noWrap = true;
    // The Canvas knows nothing of cells, so s * w is added by hand, with 2 pixels kept free at
    // each side. The pressed caption moves down 1 pixel together with the glyph.
    for (int s = 0; s < kStates; ++s)
        canvas.DrawString(p.Text("caption"), Font(9, true),
                          {float(s * w + 2), float(h - 25 + (s == 2 ? 1 : 0)), float(w - 4), 18}, centred,
                          lookOf(s).ink);
    out->states = kStates;
    return true;
}

// Push button with its caption drawn in (the message box's answer buttons): states 0
// normal, 1 pressed, 2 disabled, 3 hover.
bool PaintCaptionButton(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const std::string caption = p.Text("caption");
    // The caption is the one thing that tells these buttons apart, so a missing one is an error
    // and not a blank button.
    if (caption.empty())
        return Fail(error, "a caption button needs a caption");
    out->image = NewStrip(w, h, 4);
    // Bodies for all four cells are finished before any text is drawn; the captions follow in a
    // second loop over the same states.
    ForEachCell(out->image, w, h, 4,
                [&](cairo_t* cr, int s) { ButtonBody(cr, w, h, 3, ControlLook(p, s), s == 0 || s == 3); });
    plat::Canvas canvas(out->image);
    plat::StringFormat centred;
    centred.align = plat::TextAlign::Center;
    centred.lineAlign = plat::TextAlign::Center;
    centred.noWrap = true;
    // The text box is as high as the cell and centred both ways. The ink comes from the same
    // ControlLook as the body, so both show the same state.
    for (int s = 0; s < 4; ++s)
        canvas.DrawString(caption, Font(9, false), {float(s * w + 2), 0, float(w - 4), float(h)}, centred,
                          ControlLook(p, s).ink);
    out->states = 4;
    return true;
}

// Memory buttons of the menu bar: 0 plain, 1 current, 2 overall memory, 3 overall and
// current, 4 pass-through memory, 5 pass-through and current; cells 6 to 11 are the same
// six under the pointer. The overall and pass-through memories carry a coloured bar.
bool PaintMemoryButton(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const Palette& pal = p.palette();
    out->image = NewStrip(w, h, 12);
    ForEachCell(out->image, w, h, 12, [&](cairo_t* cr, int s) {
        // The cell number packs three facts. Cell 9, for example, has role 3 and hover: the
        // overall memory, current, under the pointer.
        const int role = s % 6;
        const bool hover = s >= 6;
        const bool current = role % 2 == 1;
        // Being current takes precedence over hovering. The block below then lightens the accent
        // look a little, so a current button still reacts to the pointer.
        StateLook look = ControlLook(p, current ? 1 : hover ? 3 : 0);
        if (current && hover) {
            look.top = Mix(look.top, pal.Get("text-bright"), 0.12);
            look.bottom = Mix(look.bottom, pal.Get("text-bright"), 0.12);
            look.border = pal.Get("text-bright");
        }
        ButtonBody(cr, w, h, 3, look, !current);
        if (role >= 2) {
            // A 2-pixel bar, 4 pixels in from the sides and 3 above the bottom edge. It is painted
            // after the body and stays visible on the accent fill.
            RoundedRect(cr, 4, h - 5, w - 8, 2, 1);
            SetColour(cr, pal.Get(role >= 4 ? "good" : "warning"));
            cairo_fill(cr);
        }
    });
    out->states = 12;
    return true;
}

// The message box's icons: 0 warning, 1 error, 2 information, 3 question.
bool PaintMessageIcons(const Params& p, ArtImage* out, std::string* error) {
    // These icons are square and read "size" alone, so "w" and "h" have no effect.
    int size = p.Int("size", 0);
    if (size < 16 || size > 128)
        return Fail(error, "size must be 16 to 128 pixels");
    const Palette& pal = p.palette();
    // Both tables are indexed by cell. Information and question share a colour and differ by their
    // mark.
    const char* roles[4] = {"warning", "error", "accent", "accent"};
    const char* marks[4] = {"!", "\u00D7", "i", "?"};
    out->image = NewStrip(size, size, 4);
    ForEachCell(out->image, size, size, 4, [&](cairo_t* cr, int s) {
        const double c = size / 2.0, r = size / 2.0 - 1;
        if (s == 0) {
            cairo_move_to(cr, c, 1.5);
            cairo_line_to(cr, size - 1.0, size - 3.0);
            cairo_line_to(cr, 1.0, size - 3.0);
            cairo_close_path(cr);
        } else {
            cairo_new_sub_path(cr);
            // The other three icons are discs that stay 1 pixel inside the cell; the fill below
            // serves both shapes.
            cairo_arc(cr, c, c, r, 0, 2 * std::numbers::pi);
        }
        SetColour(cr, pal.Get(roles[s]));
        cairo_fill(cr);
    });
    plat::Canvas canvas(out->image);
    plat::StringFormat centred;
    centred.align = plat::TextAlign::Center;
    centred.lineAlign = plat::TextAlign::Center;
    centred.noWrap = true;
    for (int s = 0; s < 4; ++s) {
        // The triangle's mark sits low, where the triangle is wide.
        const float dy = s == 0 ? size * 0.12f : 0;
        // The error mark is set larger, at 0.6 of the size against 0.5. For 32-pixel icons that is
        // 19.2 against 16, and the triangle's mark moves down by about 3.8.
        canvas.DrawString(marks[s], Font(size * (s == 1 ? 0.6f : 0.5f), true),
                          {float(s * size), dy, float(size), float(size)}, centred,
                          s == 0 ? pal.Get("host") : pal.Get("text-on-accent"));
    }
    out->states = 4;
    return true;
}

// A strip of the title row's gradient (the message box stretches it to its width);
// accent="1" gives it an accent edge at the left.
bool PaintTitleBand(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const Palette& pal = p.palette();
    const bool accent = p.Int("accent", 0) != 0;
    out->image = plat::Surface(w, h);
    ForEachCell(out->image, w, h, 1, [&](cairo_t* cr, int) {
        cairo_rectangle(cr, 0, 0, w, h);
        VerticalGradient(cr, 0, h, pal.Get("title-top"), pal.Get("title-bottom"));
        cairo_fill(cr);
        // The two lines are separate parts of one path and fill the last and the first pixel row.
        // A single stroke draws both.
        cairo_move_to(cr, 0, h - 0.5);
        cairo_line_to(cr, w, h - 0.5);
        cairo_move_to(cr, 0, 0.5);
        cairo_line_to(cr, w, 0.5);
        SetColour(cr, pal.Get("border-floating"));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (accent) {
            // Painted last, so the 3-pixel edge covers the left ends of both lines.
            cairo_rectangle(cr, 0, 0, 3, h);
            SetColour(cr, pal.Get("accent"));
            cairo_fill(cr);
        }
    });
    out->states = 1;
    return true;
}

// A horizontal divider that fades out at both ends, so it reads well at any box width.
bool PaintDivider(const Params& p, ArtImage* out, std::string* error) {
    int w, h;
    if (!GetSize(p, &w, &h, error))
        return false;
    const plat::Argb colour = p.Colour("ink", "line");
    out->image = plat::Surface(w, h);
    ForEachCell(out->image, w, h, 1, [&](cairo_t* cr, int) {
        cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, w, 0);
        const double r = plat::RedOf(colour) / 255.0, g = plat::GreenOf(colour) / 255.0,
                     b = plat::BlueOf(colour) / 255.0;
        // The ends use the line's own colour with zero alpha, so it fades without shifting in hue.
        // It is solid from 20 to 80 percent of the width. An alpha in the ink itself is not used.
        cairo_pattern_add_color_stop_rgba(fade, 0, r, g, b, 0);
        cairo_pattern_add_color_stop_rgba(fade, 0.2, r, g, b, 1);
        cairo_pattern_add_color_stop_rgba(fade, 0.8, r, g, b, 1);
        cairo_pattern_add_color_stop_rgba(fade, 1, r, g, b, 0);
        // The integer division picks a whole pixel row, so the line stays crisp: a height of 4
        // gives row 1 and a height of 5 gives row 2.
        cairo_rectangle(cr, 0, (h - 1) / 2, w, 1);
        cairo_set_source(cr, fade);
        cairo_fill(cr);
        cairo_pattern_destroy(fade);
    });
    out->states = 1;
    return true;
}

} // namespace

// Looks up the function for a kind of picture. The painters share one contract: they read their
// settings from Params, set the image and its number of cells and return true, or set the error
// and return false. An unknown kind gives a null painter, which the caller has to test. A new
// painter can be reached once it is listed here.
Painter FindPainter(const std::string& kind) {
    static const std::map<std::string, Painter> painters = {
        {"button", PaintButton},
        {"icon-button", PaintIconButton},
        {"switch", PaintSwitch},
        {"check", PaintCheckBox},
        {"radio", PaintRadio},
        {"led", PaintLed},
        {"knob", PaintKnob},
        {"knob-cursor", PaintKnobCursor},
        {"slot", PaintSlot},
        {"thumb", PaintThumb},
        {"progress", PaintProgress},
        {"digits", PaintDigits},
        {"marker", PaintMarker},
        {"icons", PaintIcons},
        {"panel", PaintPanel},
        {"position-icons", PaintPositionIcons},
        {"fill", PaintFill},
        {"splash", PaintSplash},
        {"splash-button", PaintSplashButton},
        {"caption-button", PaintCaptionButton},
        {"memory-button", PaintMemoryButton},
        {"message-icons", PaintMessageIcons},
        {"title-band", PaintTitleBand},
        {"divider", PaintDivider},
    };
    auto it = painters.find(kind);
    return it == painters.end() ? nullptr : it->second;
}

// Changes the source colour and nothing else. It also replaces a gradient set earlier, which is
// why painters call it again between fill and border.
void SetColour(cairo_t* cr, plat::Argb c) {
    cairo_set_source_rgba(cr, plat::RedOf(c) / 255.0, plat::GreenOf(c) / 255.0, plat::BlueOf(c) / 255.0,
                          plat::AlphaOf(c) / 255.0);
}

// Adds a closed outline to the current path and leaves filling or stroking to the caller. What is
// already in the path stays there.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius too large for the box is cut to half its shorter side: 9 in a 20 x 10 box becomes 5
    // and gives a pill.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    // The corners run clockwise from the upper right. Cairo joins each arc to the one before with
    // a straight line, which makes three sides, and closing the path adds the top.
    cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

// Makes a gradient the current source without drawing anything, so a path built beforehand is
// still there to be filled. Above y0 and below y1 the end colours continue.
void VerticalGradient(cairo_t* cr, double y0, double y1, plat::Argb top, plat::Argb bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
    for (auto [at, c] : {std::pair{0.0, top}, {1.0, bottom}})
        cairo_pattern_add_color_stop_rgba(g, at, plat::RedOf(c) / 255.0, plat::GreenOf(c) / 255.0,
                                          plat::BlueOf(c) / 255.0, plat::AlphaOf(c) / 255.0);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
}

// Blends all four channels, alpha included: t = 0 gives a and t = 1 gives b. A channel going from
// 200 to 100 at 0.25 becomes 175. t has to stay within 0 to 1, or a channel can leave the range of
// a byte.
plat::Argb Mix(plat::Argb a, plat::Argb b, double t) {
    auto lerp = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return plat::MakeArgb(lerp(plat::AlphaOf(a), plat::AlphaOf(b)), lerp(plat::RedOf(a), plat::RedOf(b)),
                          lerp(plat::GreenOf(a), plat::GreenOf(b)), lerp(plat::BlueOf(a), plat::BlueOf(b)));
}

plat::Argb WithAlpha(plat::Argb c, double alpha) {
    // Replaces the alpha in the top byte and does not multiply it with the old one: 0.5 becomes
    // 128 whatever the colour had before. Values outside 0 to 1 are clamped.
    return (c & 0x00FFFFFFu) | (plat::Argb(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)) << 24);
}

// The fallback is for a missing attribute. One that is present but holds no number reads as 0,
// which the painters' range checks catch for sizes and states.
int Params::Int(const char* name, int fallback) const {
    pugi::xml_attribute a = node_.attribute(name);
    if (!a)
        return fallback;
    return a.as_int(fallback);
}

// An attribute that is present but empty gives an empty text and not the fallback.
std::string Params::Text(const char* name, const std::string& fallback) const {
    pugi::xml_attribute a = node_.attribute(name);
    return a ? std::string(a.value()) : fallback;
}

// The attribute may hold anything the palette can resolve. A missing one resolves the fallback
// role instead, so painters get a usable colour either way and can finish drawing.
plat::Argb Params::Colour(const char* name, const std::string& fallbackRole) const {
    std::string text = Text(name, fallbackRole);
    plat::Argb c;
    if (palette_.Resolve(text, &c))
        return c;
    // The first unknown colour is kept and later ones do not overwrite it. The painter itself is
    // not told and goes on with the fallback role.
    if (problem_.empty())
        problem_ = std::string("attribute ") + name + ": unknown colour \"" + text + "\"";
    return palette_.Get(fallbackRole);
}

} // namespace art
