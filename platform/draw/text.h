#pragma once
// Fonts, string formats and text measurement. Text is UTF-8. Layout and measurement use
// fixed font options (grey anti-aliasing, no hinting of outlines or metrics), so a text
// measures the same on every surface and every screen.

#include <string>
#include <thread>
#include <vector>

#include "platform/draw/geometry.h"

namespace plat {

// Style bits; they combine (bold italic is 3).
enum FontStyle : int {
    kFontRegular = 0,
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeout = 8,
};

enum class FontUnit { Point, Pixel };

struct Font {
    std::string family = "Arial";
    float size = 14;
    FontUnit unit = FontUnit::Point;
    int style = kFontRegular;
};

// Pixel height of the font's em at the given dots per inch.
float FontPixelSize(const Font& font, float dpi);

enum class TextAlign { Near, Center, Far };

struct StringFormat {
    TextAlign align = TextAlign::Near;     // horizontal
    TextAlign lineAlign = TextAlign::Near; // vertical
    bool ellipsis = false;                 // end the text with "…" where it is cut
    bool noWrap = false;                   // one line per paragraph
};

// Alignment words of the GUI description and of text-drawing calls: bits 0-1 horizontal
// (0 left, 1 centre, 2 right), 4 vertical centring, 8 bottom, 0x20 single line,
// 0x8000 end ellipsis.
enum : int {
    kAlignCenter = 0x1,
    kAlignRight = 0x2,
    kAlignVCenter = 0x4,
    kAlignBottom = 0x8,
    kAlignSingleLine = 0x20,
    kAlignEndEllipsis = 0x8000,
};
StringFormat StringFormatFromAlignment(int code, bool multiLine = false);

// Text rendering hints 0-5 of the GUI description. The single-bit hints (1, 2) draw
// without anti-aliasing; the others draw with grey anti-aliasing. Metrics never change.
enum class TextQuality { AntiAlias, Aliased };
TextQuality TextQualityFromHint(int hint);

// The size of a text's layout box. maxWidth > 0 wraps (unless format.noWrap) or cuts
// with an ellipsis at that width; a trailing line break adds no line.
SizeF MeasureText(const std::string& text, const Font& font, float dpi = 96, float maxWidth = 0,
                  const StringFormat& format = {});

// Fonts are looked up through this fontconfig file from now on (for every thread), instead
// of the system's configuration. Tests use it to pin "Arial" to one face. False when the
// file cannot be loaded; the previous configuration then stays.
bool UseFontConfigFile(const std::string& path);
// Loads the font configuration, lays out a short text in each font on the calling thread and
// lets this thread's fonts go again. The font configuration and the font files stay loaded for
// the whole process, so a thread of its own running this at start-up spares the first text of
// the GUI thread most of its cost.
void WarmUpFonts(const std::vector<Font>& fonts);
// Loads each font on the calling thread for the given thread, which takes the loaded fonts
// when it first needs fonts instead of loading its own (a thread that asks while they load
// waits for them). Fonts are per thread and every size and style is a search of its own: the
// GUI thread is spared those of its first picture. Fonts prepared earlier and not taken are
// let go. False when fonts are being prepared already, or for the calling thread.
bool PrepareFontsFor(std::thread::id thread, const std::vector<Font>& fonts);
// True while fonts are being prepared for the thread or wait for it to take them.
bool FontsWaitFor(std::thread::id thread);
// The file name of the face that a family resolves to, for checks of the configuration.
std::string ResolveFontFile(const std::string& family);

} // namespace plat
