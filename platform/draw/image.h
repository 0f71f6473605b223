#pragma once
// Decoding PNG (with alpha), JPEG and BMP pictures from memory or files into surfaces.
// The format is recognised by the file's first bytes, not its name. Damaged or
// unsupported input gives an invalid surface, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/draw/surface.h"

namespace plat {

// A decoded picture is a surface like any other: it can be drawn from and drawn on.
using Image = Surface;

enum class ImageFormat { Unknown, Png, Jpeg, Bmp };

ImageFormat SniffImageFormat(const uint8_t* data, size_t size);

Image DecodeImage(const uint8_t* data, size_t size, ImageFormat* format = nullptr);
// Tells decoders apart whose pixels for the same picture may differ (another library version):
// pictures kept decoded are used again only by the decoder that made them.
uint32_t DecoderVersion();
Image LoadImageFile(const std::string& path, ImageFormat* format = nullptr);

} // namespace plat
