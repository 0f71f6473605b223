/*
 * Wraps one Cairo ARGB32 image surface as a move-only value, with its size cached beside it.
 * Surfaces made through Cairo pass through Adopt, which takes ownership or destroys what it was
 * given and returns an invalid Surface. Pixel memory may belong to Cairo, to a mapping faulted in
 * by a thread, or to an outside owner; the last two hang their cleanup on the Cairo surface as
 * user data, so it runs when that surface dies. Copying, filling and scaling use the SOURCE
 * operator, which replaces pixels, alpha included.
 */
#include "platform/draw/surface.h"

#include <cairo.h>
#include <sys/mman.h>

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/draw/bmp.h"
#include "platform/draw/cairo_util.h"

namespace plat {

Surface::Surface(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    *this = Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

namespace {

// Below this the faults cost less than a thread.
constexpr size_t kFaultAheadBytes = size_t(256) << 10;

// Pixel memory of its own for a surface, freed with it. The faulting thread only asks the
// kernel to map the pages writable (it reads and writes no pixel), so it may run while the
// surface is painted; the memory is unmapped only after it is joined.
struct FaultedMemory {
    void* pixels = MAP_FAILED;
    size_t bytes = 0;
    std::thread faulting;

    // Cairo calls this when the surface is destroyed. The join must come first: deleting a
    // joinable std::thread would end the program. It also copes with a thread that was never
    // started.
    static void Free(void* data) {
        auto* memory = static_cast<FaultedMemory*>(data);
        if (memory->faulting.joinable())
            memory->faulting.join();
        munmap(memory->pixels, memory->bytes);
        delete memory;
    }
};

// Cairo tells user data apart by the address of the key, not its contents, so each use needs an
// object of its own.
const cairo_user_data_key_t kFaultedMemoryKey{};

} // namespace

Surface Surface::FaultedAhead(int width, int height) {
    if (width <= 0 || height <= 0)
        return Surface();
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // Cairo returns -1 for a width it cannot hold. That becomes 0 bytes here and falls through to
    // the plain constructor.
    const size_t bytes = stride > 0 ? size_t(stride) * size_t(height) : 0;
    // At 4 bytes a pixel, 256 x 256 is exactly 262144 bytes and takes the mapped path, while 256 x
    // 255 does not.
    if (bytes < kFaultAheadBytes)
        return Surface(width, height);
    auto* memory = new FaultedMemory;
    // Anonymous pages read as zero: transparent black, as a plain surface starts.
    memory->pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory->pixels == MAP_FAILED) {
        delete memory;
        return Surface(width, height);
    }
    memory->bytes = bytes;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(memory->pixels), CAIRO_FORMAT_ARGB32, width, height, stride);
    // On success the surface owns memory. On failure, which includes a surface created in error,
    // nobody does, so it is freed by hand after the surface that points into it is gone.
    if (cairo_surface_set_user_data(surface, &kFaultedMemoryKey, memory, &FaultedMemory::Free) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        FaultedMemory::Free(memory);
        return Surface(width, height);
    }
    // Started only once the surface owns the memory, so that Free will join it. If no thread can
    // be had the surface is still good, and its pages are faulted in by the first paint.
    try {
        // The address and size are copied into the thread, so it never reads the FaultedMemory
        // whose faulting member is being assigned here.
        memory->faulting = std::thread([pixels = memory->pixels, bytes] {
            // A kernel without it leaves the faults to the first paint.
            madvise(pixels, bytes, MADV_POPULATE_WRITE);
        });
    } catch (const std::system_error&) {
    }
    return Adopt(surface);
}

namespace {

const cairo_user_data_key_t kPixelOwnerKey{};

void ReleaseOwner(void* data) {
    delete static_cast<std::shared_ptr<void>*>(data);
}

} // namespace

Surface Surface::OverPixels(uint8_t* pixels, int width, int height, int stride, std::shared_ptr<void> owner) {
    if (!pixels || width <= 0 || height <= 0 || stride != StrideFor(width))
        return Surface();
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Surface();
    }
    // User data is a single pointer, so the shared_ptr is moved to the heap to hold its reference
    // until ReleaseOwner deletes it.
    auto* kept = new std::shared_ptr<void>(std::move(owner));
    // When this fails Cairo has not taken kept and will not call ReleaseOwner, so it is deleted
    // here.
    if (cairo_surface_set_user_data(surface, &kPixelOwnerKey, kept, &ReleaseOwner) != CAIRO_STATUS_SUCCESS) {
        delete kept;
        cairo_surface_destroy(surface);
        return Surface();
    }
    return Adopt(surface);
}

int Surface::StrideFor(int width) {
    if (width <= 0)
        return 0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    return stride > 0 ? stride : 0;
}

Surface::~Surface() {
    if (surface_)
        cairo_surface_destroy(surface_);
}

// The source is left invalid and 0 x 0, so its destructor frees nothing.
Surface::Surface(Surface&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

Surface& Surface::operator=(Surface&& other) noexcept {
    if (this != &other) {
        if (surface_)
            cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

// Takes over the caller's reference in every case: a surface that is refused is destroyed here,
// and the caller must not touch it again. Null gives an invalid Surface.
Surface Surface::Adopt(cairo_surface_t* surface) {
    Surface s;
    if (!surface)
        return s;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        cairo_surface_destroy(surface);
        return s;
    }
    s.surface_ = surface;
    s.width_ = cairo_image_surface_get_width(surface);
    s.height_ = cairo_image_surface_get_height(surface);
    return s;
}

Surface Surface::Clone() const {
    return Crop(Rect{0, 0, width_, height_});
}

// The result has the clipped size, not that of area: (-2, 0, 3, 4) on a 10 x 10 surface gives 3 x
// 4 pixels starting at column 0. It is invalid when nothing is left.
Surface Surface::Crop(const Rect& area) const {
    Rect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width_),
           std::min(area.bottom, height_)};
    if (!surface_ || r.Empty())
        return Surface();
    Surface out(r.Width(), r.Height());
    out.CopyFrom(*this, r.left, r.top, r.Width(), r.Height(), 0, 0);
    return out;
}

int Surface::Stride() const {
    return surface_ ? cairo_image_surface_get_stride(surface_) : 0;
}

// Checks neither the surface nor y: call it on a valid surface with y from 0 to Height() - 1. The
// flush finishes pending drawing before the pixels are read.
const uint32_t* Surface::Row(int y) const {
    cairo_surface_flush(surface_);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_) +
                                             size_t(y) * size_t(Stride()));
}

uint32_t* Surface::MutableRow(int y) {
    cairo_surface_flush(surface_);
    // Callers write straight into the buffer; Cairo must not keep stale copies.
    cairo_surface_mark_dirty(surface_);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_) + size_t(y) * size_t(Stride()));
}

uint32_t Surface::PixelAt(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return Row(y)[x];
}

Argb Surface::ColorAt(int x, int y) const {
    uint32_t p = PixelAt(x, y);
    // Alpha 0 is handled first because it would divide by zero below, and at 255 both forms are
    // equal.
    uint32_t a = p >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return p;
    // Undoes the premultiplying, with a / 2 added to round to nearest: c = 64 at a = 128 gives
    // (16320 + 64) / 128 = 128. The cap holds channels larger than their alpha at 255.
    auto un = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return MakeArgb(uint8_t(a), un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255));
}

void Surface::Fill(Argb colour, const Rect* area) {
    if (!surface_)
        return;
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    detail::SetSourceArgb(cr, colour);
    if (area) {
        cairo_rectangle(cr, area->left, area->top, area->Width(), area->Height());
        cairo_fill(cr);
    } else {
        cairo_paint(cr);
    }
    cairo_destroy(cr);
}

void Surface::CopyFrom(const Surface& src, int sx, int sy, int width, int height, int dx, int dy) {
    if (!surface_ || !src.surface_ || width <= 0 || height <= 0)
        return;
    if (&src == this) {
        // Cairo reads and writes one buffer row by row: overlapping parts must be copied
        // out first, as a scroll within a surface needs.
        Surface part = Crop(Rect{sx, sy, sx + width, sy + height});
        int cx = std::max(sx, 0), cy = std::max(sy, 0); // where the crop really began
        // The crop starts at column 0 when sx is negative, so the difference is passed on. With sx
        // = -2 the part's first pixel lands at dx + 2 and the two columns before it become
        // transparent, as in a copy between two surfaces.
        CopyFrom(part, sx - cx, sy - cy, width, height, dx, dy);
        return;
    }
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The clip is what confines the copy: SOURCE would otherwise clear everything the source does
    // not cover. The offset dx - sx puts source pixel (sx, sy) on (dx, dy); sx = 5 and dx = 20
    // shift it by 15.
    cairo_rectangle(cr, dx, dy, width, height);
    cairo_clip(cr);
    // Pixels outside the source become transparent, as a copy from outside a bitmap would.
    cairo_set_source_surface(cr, src.surface_, dx - sx, dy - sy);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void Surface::StretchFrom(const Surface& src, const RectF& srcArea, const RectF& dstArea,
                          Interpolation mode) {
    if (!surface_ || !src.surface_ || srcArea.IsEmptyArea() || dstArea.IsEmptyArea())
        return;
    // Scaling reads source pixels around each target pixel, so it needs a copy that is not being
    // overwritten. The second call sees a different source and does not recurse again.
    if (&src == this) {
        Surface copy = Clone();
        StretchFrom(copy, srcArea, dstArea, mode);
        return;
    }
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, dstArea.x, dstArea.y, dstArea.width, dstArea.height);
    cairo_clip(cr);
    // PAD repeats the edge pixels outward, so filtering at the border does not mix in transparent
    // ones.
    cairo_pattern_t* p = detail::ImagePattern(src, srcArea, dstArea, mode, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
}

// Cairo delivers the PNG in pieces, and each is appended to the vector passed as closure.
static cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<uint8_t> Surface::EncodePng() const {
    std::vector<uint8_t> out;
    if (!surface_)
        return out;
    // Drops a partial stream, so that an empty result is the sign of failure WritePng tests for.
    if (cairo_surface_write_to_png_stream(surface_, AppendBytes, &out) != CAIRO_STATUS_SUCCESS)
        out.clear();
    return out;
}

std::vector<uint8_t> Surface::EncodeBmp() const {
    if (!surface_)
        return {};
    return detail::EncodeBmp32(*this);
}

bool Surface::WritePng(const std::string& path) const {
    std::vector<uint8_t> bytes = EncodePng();
    // When encoding fails nothing is written, and an existing file at path stays as it was.
    return !bytes.empty() && detail::WriteFileAtomically(path, bytes);
}

bool Surface::WriteBmp(const std::string& path) const {
    std::vector<uint8_t> bytes = EncodeBmp();
    return !bytes.empty() && detail::WriteFileAtomically(path, bytes);
}

} // namespace plat
