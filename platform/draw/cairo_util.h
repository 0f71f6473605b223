#pragma once
// Helpers shared by the drawing sources; not part of the public interface.

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/geometry.h"
#include "platform/draw/surface.h"

namespace plat::detail {

cairo_filter_t FilterFor(Interpolation mode);

// A pattern that maps srcArea of src onto dstArea. An integer-aligned part of the
// surface is cut out first, so that the extend mode works at the part's own edges.
cairo_pattern_t* ImagePattern(const Surface& src, const RectF& srcArea, const RectF& dstArea,
                              Interpolation mode, cairo_extend_t extend);

void SetSourceArgb(cairo_t* cr, Argb colour);

// Writes bytes to a temporary file beside path, then renames it over path.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace plat::detail
