/*
 * Captures a rectangle of a window, from a picture in memory or from the screen, and writes it as
 * an uncompressed bitmap file. SaveBitmap drives the work: it gets the pixels, has EncodeBitmap
 * lay out the file bytes and sends problems to ShowError. The picture is borrowed through a plain
 * pointer, so it must stay alive until SaveBitmap has run. Both sources are dropped on that first
 * save.
 */
#include "analyzer/chart/window_snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/atomic_file.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace analyzer {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr size_t kMessageMax = 80;

} // namespace

WindowSnapshot::WindowSnapshot(plat::Hwnd w, const plat::Surface* p, int32_t l, int32_t t, int32_t r,
                               int32_t b)
    : window(w), picture(p), left(l), top(t), right(r), bottom(b) {}

std::vector<uint8_t> WindowSnapshot::EncodeBitmap(const plat::Surface& pixels) {
    const int32_t w = pixels.Width(), h = pixels.Height();
    // A row is rounded up to whole 32-bit words, as the format asks. With 32 bits per pixel the
    // rounding changes nothing: w = 3 gives 127 & ~31 = 96 bits, or 12 bytes.
    const uint32_t image = uint32_t(((32 * w + 31) & ~31) / 8) * uint32_t(h);
    std::vector<uint8_t> out(54 + image, 0);
    Put16(out, 0, 0x4D42);
    Put32(out, 2, uint32_t(out.size()));
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, uint32_t(w));
    // A positive height marks the rows as bottom-up, so the loop below must start at the last row.
    Put32(out, 22, uint32_t(h));
    Put16(out, 26, 1);
    Put16(out, 28, 32);
    Put32(out, 34, image);
    size_t at = 54;
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint32_t* row = pixels.Row(y);
        for (int32_t x = 0; x < w; ++x, at += 4) {
            plat::Argb c = row[x]; // opaque, so premultiplied is straight
            out[at] = plat::BlueOf(c);
            out[at + 1] = plat::GreenOf(c);
            out[at + 2] = plat::RedOf(c);
        }
    }
    return out;
}

int32_t WindowSnapshot::SaveBitmap(const char* fileName) {
    const int32_t w = right - left, h = bottom - top;
    // Taken before the fields are cleared below, since the return value reports whether there was
    // something to release.
    const bool held = picture != nullptr || window != 0;
    plat::Surface pixels;
    if (w > 0 && h > 0) {
        if (picture) {
            // Outside the picture the copy stays black, as a screen copy would.
            pixels = plat::Surface(w, h);
            pixels.Fill(0xFF000000);
            pixels.CopyFrom(*picture, left, top, w, h, 0, 0);
        } else {
            plat::NativeWindow native = plat::GetNativeWindow(window);
            if (native.display)
                pixels = plat::CaptureWindow(static_cast<Display*>(native.display), native.window,
                                             plat::Rect{left, top, right, bottom});
        }
    }
    // Cleared ahead of the error checks, so a failed save releases the picture too.
    picture = nullptr;
    window = 0;
    if (!pixels.Valid()) {
        ShowError("CreateDIBSection", EINVAL);
        return held ? 1 : 0;
    }
    std::vector<uint8_t> bytes = EncodeBitmap(pixels);
    if (int error = WriteFileAtomic(fileName ? fileName : "", bytes.data(), bytes.size()))
        ShowError("WriteFile", error);
    return held ? 1 : 0;
}

void WindowSnapshot::ShowError(const char* step, int code) {
    char text[kMessageMax + 1];
    int n = std::snprintf(text, sizeof text, "%s failed with error %d: %s", step, code, std::strerror(code));
    // snprintf returns the untruncated length, so n above 80 means the text was cut. The four
    // bytes copied to offset 77 include the terminator.
    if (n > int(kMessageMax))
        std::memcpy(text + kMessageMax - 3, "...", 4); // a long system text is cut with an ellipsis
    plat::MessageBox(0, Utf8ToUtf16(text), u"Error", plat::mb::Ok);
}

} // namespace analyzer
