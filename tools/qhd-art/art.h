#pragma once
// The image generator: reads the art data of resources/art/ (a palette and one file per
// image family) and draws every picture of the program's image pack.
//
// Art files are XML: <art family="..."> holding one element per image, whose name picks
// the painter (button, knob, panel ...) and whose attributes give its size, number of
// states and palette roles. Colours are palette names or "#RRGGBB" / "#AARRGGBB".

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/draw/geometry.h"
#include "platform/draw/surface.h"

namespace art {

class Palette {
public:
    void Set(const std::string& name, plat::Argb colour) { colours_[name] = colour; }
    // A palette name or a literal; false when it is neither.
    bool Resolve(const std::string& text, plat::Argb* colour) const;
    // The colour of a name every painter relies on; opaque magenta when missing, so a
    // typo shows on the contact sheet instead of passing unseen.
    plat::Argb Get(const std::string& name) const;
    // Names asked of Get that the palette lacks.
    const std::set<std::string>& Missing() const { return missing_; }

private:
    std::map<std::string, plat::Argb> colours_;
    mutable std::set<std::string> missing_;
};

struct ArtImage {
    std::string name;       // pack file name, "knob_40.png"
    std::string family;     // heading on the contact sheet
    int states = 1;         // cells side by side in the strip
    bool thumbnail = false; // shown small on the contact sheet (<art thumbnails="1">)
    plat::Surface image;
};

// Loads palette.xml, fonts.conf and every other *.xml of artDir in name order, and draws
// each image. Fails with a message (file, line, what) on unreadable data, an unknown
// painter, a bad size or a duplicate name.
bool DrawAll(const std::string& artDir, std::vector<ArtImage>* images, std::string* error);

// PNG with straight alpha, no time stamp or other ancillary chunk and fixed compression:
// the same pixels always give the same bytes.
std::vector<uint8_t> EncodePng(const plat::Surface& image);

// Every image on one picture, grouped by family, each labelled with name, size and
// states; the cells of a strip are drawn apart so each state can be seen.
plat::Surface DrawContactSheet(const std::vector<ArtImage>& images, const Palette& palette);

// The palette of artDir (for the contact sheet of tests).
bool LoadPalette(const std::string& artDir, Palette* palette, std::string* error);

} // namespace art
