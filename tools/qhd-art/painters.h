#pragma once
// Painters of the image generator, one per kind of picture, and the glyphs they share.

#include <cairo.h>
#include <pugixml.hpp>

#include <string>

#include "tools/qhd-art/art.h"

namespace art {

// The attributes of one art element, read with defaults.
class Params {
public:
    Params(const pugi::xml_node& node, const Palette& palette) : node_(node), palette_(palette) {}
    int Int(const char* name, int fallback) const;
    std::string Text(const char* name, const std::string& fallback = "") const;
    plat::Argb Colour(const char* name, const std::string& fallbackRole) const;
    const Palette& palette() const { return palette_; }
    // The first problem met while reading (a colour that is neither a name nor a literal).
    const std::string& problem() const { return problem_; }

private:
    const pugi::xml_node& node_;
    const Palette& palette_;
    mutable std::string problem_;
};

// Draws the image of element kind into out (its surface and state count); false with a
// message for a size or setting the painter cannot draw.
using Painter = bool (*)(const Params& params, ArtImage* out, std::string* error);
Painter FindPainter(const std::string& kind);

// Glyphs: small line drawings centred on (cx, cy) inside a box of size pixels.
bool IsGlyph(const std::string& name);
void DrawGlyph(cairo_t* cr, const std::string& name, double cx, double cy, double size, plat::Argb colour);

// Shared cairo helpers.
void SetColour(cairo_t* cr, plat::Argb colour);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void VerticalGradient(cairo_t* cr, double y0, double y1, plat::Argb top, plat::Argb bottom);
plat::Argb Mix(plat::Argb a, plat::Argb b, double t);
plat::Argb WithAlpha(plat::Argb colour, double alpha);

} // namespace art
