/*
 * Bridges the drawing types to Cairo: it turns an image area into a positioned pattern, a packed
 * colour into a source, and a byte vector into a file. ImagePattern does the real work, choosing
 * between the whole surface and a cut-out before it sets matrix, filter and extend mode. The
 * functions keep no state between calls.
 */
#include "platform/draw/cairo_util.h"

#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat::detail {

cairo_filter_t FilterFor(Interpolation mode) {
    switch (mode) {
    case Interpolation::Nearest:
        return CAIRO_FILTER_NEAREST;
    case Interpolation::Bilinear:
        return CAIRO_FILTER_BILINEAR;
    case Interpolation::Bicubic:
        return CAIRO_FILTER_BEST;
    }
    // Reached only by a value outside the enumerators.
    return CAIRO_FILTER_BILINEAR;
}

static bool IsWhole(float v) {
    return std::floor(v) == v;
}

// The caller owns the returned pattern and must destroy it. dstArea needs a non-zero width and
// height, since both divide below.
cairo_pattern_t* ImagePattern(const Surface& src, const RectF& srcArea, const RectF& dstArea,
                              Interpolation mode, cairo_extend_t extend) {
    cairo_surface_t* source = src.Native();
    cairo_surface_t* part = nullptr;
    double ox = srcArea.x, oy = srcArea.y;
    bool whole = srcArea.x == 0 && srcArea.y == 0 && srcArea.width == float(src.Width()) &&
                 srcArea.height == float(src.Height());
    if (!whole && IsWhole(srcArea.x) && IsWhole(srcArea.y) && IsWhole(srcArea.width) &&
        IsWhole(srcArea.height) && srcArea.x >= 0 && srcArea.y >= 0 &&
        srcArea.Right() <= float(src.Width()) && srcArea.Bottom() <= float(src.Height()) &&
        srcArea.width > 0 && srcArea.height > 0) {
        part =
            cairo_surface_create_for_rectangle(source, srcArea.x, srcArea.y, srcArea.width, srcArea.height);
        source = part;
        // The cut-out has its own origin at 0,0, so the source offset must not be applied twice.
        ox = oy = 0;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    if (part)
        cairo_surface_destroy(part); // the pattern keeps its own reference
    // Pattern space maps user space to source pixels.
    double sx = srcArea.width / double(dstArea.width);
    double sy = srcArea.height / double(dstArea.height);
    cairo_matrix_t m;
    // A 20-wide cut-out drawn 40 wide at x = 100 gives sx = 0.5 and offset -50: user x 100 reads
    // source 0, and 140 reads 20.
    cairo_matrix_init(&m, sx, 0, 0, sy, ox - dstArea.x * sx, oy - dstArea.y * sy);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, FilterFor(mode));
    cairo_pattern_set_extend(pattern, extend);
    return pattern;
}

void SetSourceArgb(cairo_t* cr, Argb colour) {
    cairo_set_source_rgba(cr, RedOf(colour) / 255.0, GreenOf(colour) / 255.0, BlueOf(colour) / 255.0,
                          AlphaOf(colour) / 255.0);
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFileAtomic(path, bytes.data(), bytes.size()) == 0;
}

} // namespace plat::detail
