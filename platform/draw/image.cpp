/*
 * Turns the bytes of a PNG, JPEG or BMP picture into an ARGB32 surface. LoadImageFile reads a file
 * whole and hands it to DecodeImage, which picks a decoder by the leading bytes. PNG goes through
 * Cairo and JPEG through libjpeg functions looked up at run time. Both of these paths hold the
 * declared size against one shared limit before pixel memory is allocated, and a failed decode
 * ends as an invalid Surface. libjpeg errors leave the decoder by longjmp, which dictates how
 * DecodeJpegSurface is laid out.
 */
#include "platform/draw/image.h"

#include "base/system_library.h"

#include <cairo.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/draw/bmp.h"

namespace plat {
namespace {

constexpr uint32_t kMaxSide = 32768;
// 2^26 pixels at 4 bytes each come to 256 MiB. A picture of 8192 x 8192 just fits, while 32768 x
// 32768 passes the side limit and fails here.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
constexpr long kMaxFileBytes = 256L << 20;

// The sides arrive as 64-bit values and are bounded before they are multiplied, so the product is
// at most 2^30 and cannot wrap.
bool SizeAllowed(uint64_t w, uint64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

struct PngReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Hands Cairo the next length bytes or fails without copying any. Since at starts at 0 and grows
// only by lengths checked here, it never passes size and the subtraction cannot wrap.
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (length > r->size - r->at)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

Surface DecodePng(const uint8_t* data, size_t size) {
    // Check the declared size before the decoder allocates for it.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return Surface();
    // A PNG has an 8-byte signature, then a chunk length (4) and type (4), so the big-endian width
    // starts at byte 16 and the height at 20; hence the minimum of 24 bytes. Bytes 00 00 02 80
    // give 2 * 256 + 128 = 640.
    uint32_t w = (data[16] << 24) | (data[17] << 16) | (data[18] << 8) | data[19];
    uint32_t h = (data[20] << 24) | (data[21] << 16) | (data[22] << 8) | data[23];
    if (!SizeAllowed(w, h))
        return Surface();
    PngReader reader{data, size, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    // A failed decode gives a surface in an error state, not null. It skips the conversion and is
    // destroyed by Adopt.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        // Opaque pictures come back as RGB24; give every surface the same format.
        cairo_surface_t* argb = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb;
    }
    return Surface::Adopt(s);
}

// libjpeg is opened with the first JPEG picture: the program's own pictures are PNG.
struct JpegApi {
    decltype(&jpeg_std_error) stdError;
    decltype(&jpeg_CreateDecompress) createDecompress;
    decltype(&jpeg_destroy_decompress) destroyDecompress;
    decltype(&jpeg_mem_src) memSrc;
    decltype(&jpeg_read_header) readHeader;
    decltype(&jpeg_start_decompress) startDecompress;
    decltype(&jpeg_read_scanlines) readScanlines;
    decltype(&jpeg_finish_decompress) finishDecompress;
    bool complete;
};

// The lookup runs once, on the first call, and its result is kept even if it failed: with a
// function missing, JPEG pictures are refused for the rest of the process.
const JpegApi& Jpeg() {
    static const JpegApi api = [] {
        SystemLibrary lib(QHD_JPEG_SONAME);
        JpegApi a{lib.Get<decltype(jpeg_std_error)>("jpeg_std_error"),
                  lib.Get<decltype(jpeg_CreateDecompress)>("jpeg_CreateDecompress"),
                  lib.Get<decltype(jpeg_destroy_decompress)>("jpeg_destroy_decompress"),
                  lib.Get<decltype(jpeg_mem_src)>("jpeg_mem_src"),
                  lib.Get<decltype(jpeg_read_header)>("jpeg_read_header"),
                  lib.Get<decltype(jpeg_start_decompress)>("jpeg_start_decompress"),
                  lib.Get<decltype(jpeg_read_scanlines)>("jpeg_read_scanlines"),
                  lib.Get<decltype(jpeg_finish_decompress)>("jpeg_finish_decompress"),
                  false};
        a.complete = lib.Complete();
        return a;
    }();
    return api;
}

// base must stay the first member: libjpeg knows only the jpeg_error_mgr, and JpegFail casts that
// pointer back to the whole struct to reach jump.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// DecodeJpegSurface.
void JpegFail(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}
// A picture cut short is refused; libjpeg would only warn and pad it with grey.
void JpegWarning(j_common_ptr info, int level) {
    // Negative levels are warnings, the others trace messages. Warnings other than the early end
    // of data are ignored and decoding goes on.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        JpegFail(info);
}
void JpegQuietOutput(j_common_ptr) {}

// Only plain C objects live in this frame, so leaving it by longjmp is sound.
cairo_surface_t* DecodeJpegSurface(const uint8_t* data, size_t size) {
    const JpegApi& jpeg = Jpeg();
    if (!jpeg.complete)
        return nullptr;
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    // volatile because it is assigned after setjmp: without it the value read after a longjmp
    // would be indeterminate, and the surface could leak or a wild pointer be destroyed.
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg.stdError(&errors.base);
    errors.base.error_exit = JpegFail;
    errors.base.emit_message = JpegWarning;
    errors.base.output_message = JpegQuietOutput;
    // Reached a second time when a libjpeg call below fails. It must be set before the first such
    // call, and it frees the surface only if decoding got far enough to make one.
    if (setjmp(errors.jump)) {
        jpeg.destroyDecompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg.createDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    // The source manager reads from data in place, so the buffer must outlive the decoding.
    jpeg.memSrc(&info, data, static_cast<unsigned long>(size));
    // CMYK and YCCK pictures are refused because libjpeg does not convert them to the BGRA output
    // asked for below.
    if (jpeg.readHeader(&info, TRUE) != JPEG_HEADER_OK || !SizeAllowed(info.image_width, info.image_height) ||
        info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg.destroyDecompress(&info);
        return nullptr;
    }
    // Cairo's ARGB32 pixel is B, G, R, A in memory on little-endian machines.
    info.out_color_space = JCS_EXT_BGRA;
    // The output format has to be chosen between readHeader, which sets the defaults, and this
    // call, which fixes them. The alpha byte comes out as 255, so the pixels are already valid
    // premultiplied ones.
    jpeg.startDecompress(&info);
    surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpeg.destroyDecompress(&info);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // readScanlines advances output_scanline, which ends the loop. Rows are placed by Cairo's
    // stride and not by width * 4: row 3 at a stride of 2560 starts at byte 7680.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = base + size_t(info.output_scanline) * size_t(stride);
        jpeg.readScanlines(&info, &row, 1);
    }
    jpeg.finishDecompress(&info);
    jpeg.destroyDecompress(&info);
    // The rows were written behind Cairo's back, so it must be told before the surface is used as
    // a source.
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
    if (!data)
        return ImageFormat::Unknown;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0)
        return ImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ImageFormat::Jpeg;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

// format is set from the signature before decoding. An invalid surface with a known format
// therefore means a damaged or refused picture, and Unknown an unrecognised one.
Surface DecodeImage(const uint8_t* data, size_t size, ImageFormat* format) {
    ImageFormat f = SniffImageFormat(data, size);
    if (format)
        *format = f;
    switch (f) {
    case ImageFormat::Png:
        return DecodePng(data, size);
    case ImageFormat::Jpeg:
        return Surface::Adopt(DecodeJpegSurface(data, size));
    case ImageFormat::Bmp:
        return detail::DecodeBmp(data, size);
    case ImageFormat::Unknown:
        break;
    }
    return Surface();
}

uint32_t DecoderVersion() {
    return static_cast<uint32_t>(cairo_version());
}

Surface LoadImageFile(const std::string& path, ImageFormat* format) {
    if (format)
        *format = ImageFormat::Unknown;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return Surface();
    std::vector<uint8_t> bytes;
    // Any failure on the way, an empty file or one above the limit leaves bytes empty, which
    // DecodeImage then reports as Unknown.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long n = std::ftell(f);
        if (n > 0 && n <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
            bytes.resize(size_t(n));
            // A short read is dropped whole, so that a partly read file is never decoded.
            if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
                bytes.clear();
        }
    }
    std::fclose(f);
    return DecodeImage(bytes.data(), bytes.size(), format);
}

} // namespace plat
