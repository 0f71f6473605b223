#pragma once
// Pango layouts for the canvas; not part of the public interface.

#include <pango/pangocairo.h>

#include <string>

#include "platform/draw/text.h"

namespace plat::detail {

// A layout of text in font, wrapped or cut at width (<= 0: no limit); wrapped text with an
// ellipsis is cut at height (<= 0: no limit). The caller unrefs it.
PangoLayout* MakeLayout(const std::string& text, const Font& font, float dpi, float width, float height,
                        const StringFormat& format, TextQuality quality);

// Everything a layout is made from, as one key.
std::string LayoutKey(const std::string& text, const Font& font, float dpi, float width, float height,
                      const StringFormat& format, TextQuality quality);

// The layout MakeLayout gives, made once and kept on this thread for the next call with the
// same arguments: laying text out is most of the cost of drawing a short label, which a view
// draws again on every paint. The caller unrefs it and must not change it.
PangoLayout* SharedLayout(const std::string& text, const Font& font, float dpi, float width, float height,
                          const StringFormat& format, TextQuality quality);

// The layout's logical box in pixels.
RectF LayoutBox(PangoLayout* layout);

} // namespace plat::detail
