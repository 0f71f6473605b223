#pragma once
// Pixel buffers: back buffers of frames, decoded images and their scaled copies.
// Pixels are 32-bit premultiplied ARGB in native byte order (one uint32 a pixel),
// held in a Cairo image surface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace plat {

enum class Interpolation {
    Nearest,
    Bilinear,
    Bicubic, // high-quality: Catmull-Rom when enlarging, box-filtered when reducing
};

class Surface {
public:
    Surface() = default;
    // A surface of width x height transparent black pixels; invalid when either side is
    // not above 0 or the memory cannot be had.
    Surface(int width, int height);
    // As Surface(width, height), for a buffer about to be painted whole (a frame's back
    // buffer): the memory is faulted in on a thread of its own, so the first paint does not
    // take a page fault for every 4 KiB of it.
    static Surface FaultedAhead(int width, int height);
    // A surface drawing from pixels held elsewhere (a mapped file), in place: it keeps owner
    // alive as long as it lives. The rows are stride bytes apart, which must be StrideFor(width);
    // invalid otherwise. Drawing on it changes the pixels where they lie.
    static Surface OverPixels(uint8_t* pixels, int width, int height, int stride,
                              std::shared_ptr<void> owner);
    // The bytes a row of width pixels takes in a surface; 0 for a width no surface has.
    static int StrideFor(int width);
    ~Surface();
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool Valid() const { return surface_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Deep copy.
    Surface Clone() const;
    // A new surface holding the pixels of area (clipped to this surface).
    Surface Crop(const Rect& area) const;

    // Premultiplied pixel at (x, y) as 0xAARRGGBB; 0 outside the surface.
    uint32_t PixelAt(int x, int y) const;
    // Straight-alpha colour at (x, y); 0 outside.
    Argb ColorAt(int x, int y) const;
    // Rows of premultiplied pixels; Stride() is in bytes.
    const uint32_t* Row(int y) const;
    uint32_t* MutableRow(int y);
    int Stride() const;

    // Sets every pixel of area to colour (replacing, not blending).
    void Fill(Argb colour, const Rect* area = nullptr);
    // Copies pixels of src (sx, sy, width, height) to (dx, dy), replacing what is there.
    void CopyFrom(const Surface& src, int sx, int sy, int width, int height, int dx, int dy);
    // Scales the src area onto the dst area, replacing what is there.
    void StretchFrom(const Surface& src, const RectF& srcArea, const RectF& dstArea,
                     Interpolation mode = Interpolation::Bilinear);

    // Files are written to a temporary name beside the target, then renamed over it.
    bool WritePng(const std::string& path) const;
    // 32-bit bottom-up BMP (BITMAPINFOHEADER, BI_RGB) with straight alpha in the fourth byte.
    bool WriteBmp(const std::string& path) const;
    // Encoded file bytes, as WritePng/WriteBmp would write them.
    std::vector<uint8_t> EncodePng() const;
    std::vector<uint8_t> EncodeBmp() const;

    // For the drawing layer's own use.
    cairo_surface_t* Native() const { return surface_; }
    // Takes over an image surface of format ARGB32; an error surface gives an invalid Surface.
    static Surface Adopt(cairo_surface_t* surface);

private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace plat
