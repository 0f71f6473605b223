// Plot layout, value-to-pixel mapping, the drawing surface and the drawing of the data sets
// (curves, envelopes, bars, markers and bands), with the pixel rules of the drawing calls the
// chart was designed against: a line leaves out its last pixel, a filled rectangle covers
// its left and top edges but not its right and bottom ones, an inverted one nothing.

#include <algorithm>
#include <cmath>

#include "analyzer/chart/chart_window.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace analyzer {

namespace {

// Pixel positions stay far inside the integer range, whatever the values (a peak not yet
// held is minus the largest double).
double Bounded(double v) {
    // NaN needs its own test because clamp would hand it through, and converting it to an integer
    // is undefined. Infinities end at the limits like other large values.
    return std::isnan(v) ? 0.0 : std::clamp(v, -1e7, 1e7);
}

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2. RoundVec turns -2.5 into
// -3, so the two are not interchangeable for negative offsets.
int32_t RoundToInt(double v) {
    v = Bounded(v);
    return static_cast<int32_t>(v - std::floor(v) - 0.5 >= 0 ? std::ceil(v) : std::floor(v));
}

// Vector rounding: nearest, halves away from zero.
int32_t RoundVec(double v) {
    return static_cast<int32_t>(std::lround(Bounded(v)));
}

// The product is formed in 64 bits so it cannot overflow, and half of c is added away from zero
// before dividing: 7 * 1 / 2 gives 4, -7 * 1 / 2 gives -4. Expects a positive c.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

plat::Argb Argb(uint32_t colourRef) {
    return plat::ArgbFromColorRef(colourRef);
}

// kPenNull and unknown styles come out as solid, so callers that must draw nothing test for
// kPenNull themselves.
plat::DashStyle DashOf(int32_t penStyle) {
    return penStyle >= 0 && penStyle <= 4 ? static_cast<plat::DashStyle>(penStyle) : plat::DashStyle::Solid;
}

// Visible index range [k, j] of a sorted position array against the axis ends.
void VisibleRange(const std::vector<double>& lower, const std::vector<double>& upper, int32_t n, double lo,
                  double hi, int32_t* k, int32_t* j) {
    *k = n;
    // The negated comparison lets a NaN count as visible. If nothing lies in range the result has
    // *j < *k: with positions 10 and 100 on an axis from 20 to 50, *k is 1 and *j is 0.
    for (int32_t i = 0; i < n; ++i)
        if (!(lower[static_cast<size_t>(i)] < lo)) {
            *k = i;
            break;
        }
    *j = -1;
    for (int32_t i = n - 1; i >= 0; --i)
        if (!(upper[static_cast<size_t>(i)] > hi)) {
            *j = i;
            break;
        }
}

// log10 of every value; false on a value where the logarithm has no finite result.
bool Log10All(std::vector<double>& v) {
    for (double& d : v) {
        // Catches zero, negatives and NaN. Values before the offending one are already converted,
        // so callers pass copies and give up on false.
        if (!(d > 0))
            return false;
        d = std::log10(d);
    }
    return true;
}

} // namespace

// ---- surface and primitives ----

plat::Rect ChartWindow::ClientRect() const {
    plat::Rect r;
    if (window && plat::GetClientRect(window, &r))
        return r;
    // Without a window the back picture's own size serves, so layout and drawing work off screen.
    return plat::Rect{0, 0, backDC.Width(), backDC.Height()};
}

plat::Canvas& ChartWindow::Canvas() {
    // Built on first use and kept until ResizeBackDC drops it. Smoothing is off at rest; methods
    // that switch it on must switch it off again, or later lines blur.
    if (!canvas_) {
        if (!backDC.Valid())
            backDC = plat::Surface(1, 1);
        canvas_ = std::make_unique<plat::Canvas>(backDC);
        canvas_->SetAntiAlias(false);
        canvas_->SetDpi(kChartDpi);
    }
    return *canvas_;
}

void ChartWindow::ResizeBackDC(int32_t width, int32_t height) {
    // The canvas belongs to the old surface, so it goes first; the next Canvas() call makes one
    // for the new surface. Sizes are raised to 1 because the client area may be empty.
    canvas_.reset();
    backDC = plat::Surface(std::max(width, 1), std::max(height, 1));
    backDC.Fill(Argb(BackgroundColour()));
    if (target_)
        target_->Resize(std::max(width, 1), std::max(height, 1));
}

// Opaque fills write the pixels directly: exact edges, and far cheaper than a path.
void ChartWindow::FillArgb(plat::Argb colour, const plat::Rect& r) {
    // Called for its side effect: it makes sure a valid back surface exists before pixels are
    // addressed.
    Canvas();
    plat::Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, backDC.Width()),
                 std::min(r.bottom, backDC.Height())};
    if (c.Empty())
        return;
    // One flush for the whole fill; rows follow by the stride.
    uint8_t* base = reinterpret_cast<uint8_t*>(backDC.MutableRow(0));
    const size_t stride = static_cast<size_t>(backDC.Stride());
    for (int32_t y = c.top; y < c.bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(base + stride * static_cast<size_t>(y));
        std::fill(row + c.left, row + c.right, colour);
    }
}

void ChartWindow::FillRectPx(uint32_t colourRef, const plat::Rect& r) {
    FillArgb(Argb(colourRef), r);
}

void ChartWindow::LinePx(const ChartPen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (pen.style == kPenNull || (x1 == x2 && y1 == y2))
        return;
    int32_t w = std::max(pen.width, 1);
    if (pen.style == kPenSolid && (x1 == x2 || y1 == y2)) {
        // Rows or columns from lo up to but not including hi: width 1 gives 0 to 1, width 2 gives
        // 0 to 2, width 3 gives -1 to 2. An even width has its extra pixel on the right or lower
        // side.
        int32_t lo = -(w - 1) / 2, hi = w / 2 + 1;
        if (y1 == y2) {
            // Leaves out the end pixel in either direction: from 2 to 5 fills 2, 3, 4 and from 5
            // to 2 fills 5, 4, 3.
            int32_t a = x2 > x1 ? x1 : x2 + 1, b = x2 > x1 ? x2 : x1 + 1;
            FillRectPx(pen.colour, plat::Rect{a, y1 + lo, b, y1 + hi});
        } else {
            int32_t a = y2 > y1 ? y1 : y2 + 1, b = y2 > y1 ? y2 : y1 + 1;
            FillRectPx(pen.colour, plat::Rect{x1 + lo, a, x1 + hi, b});
        }
        return;
    }
    plat::Canvas& c = Canvas();
    c.DrawLine(plat::Pen(Argb(pen.colour), float(w), DashOf(pen.style)), plat::PointF{float(x1), float(y1)},
               plat::PointF{float(x2), float(y2)});
}

void ChartWindow::PolylinePx(const ChartPen& pen, const std::vector<plat::PointF>& points) {
    if (pen.style == kPenNull || points.size() < 2)
        return;
    plat::Canvas& c = Canvas();
    c.SetAntiAlias(true);
    c.DrawLines(plat::Pen(Argb(pen.colour), float(std::max(pen.width, 1)), DashOf(pen.style)), points);
    c.SetAntiAlias(false);
}

void ChartWindow::EllipsePx(const ChartPen& pen, uint32_t brushColour, int32_t l, int32_t t, int32_t r,
                            int32_t b, bool fill) {
    plat::Canvas& c = Canvas();
    c.SetAntiAlias(true);
    plat::RectF box{float(l) - 0.5f, float(t) - 0.5f, float(r - l), float(b - t)};
    if (fill)
        c.FillEllipse(Argb(brushColour), box);
    if (pen.style != kPenNull) {
        float w = float(std::max(pen.width, 1));
        // The outline is stroked along its centre line, so the box shrinks by half the pen on each
        // side to keep it inside: a 6-pixel box with pen 1 strokes a 5-pixel ellipse.
        plat::RectF inner{box.x + w / 2, box.y + w / 2, box.width - w, box.height - w};
        c.DrawEllipse(plat::Pen(Argb(pen.colour), w, DashOf(pen.style)), inner);
    }
    c.SetAntiAlias(false);
}

void ChartWindow::RectanglePx(const ChartPen& pen, const plat::Rect& r) {
    // Each side ends where the next begins, and LinePx omits the end pixel, so the corners are not
    // drawn twice. The - 1 keeps the border inside the exclusive right and bottom edges.
    LinePx(pen, r.left, r.top, r.right - 1, r.top);
    LinePx(pen, r.right - 1, r.top, r.right - 1, r.bottom - 1);
    LinePx(pen, r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
    LinePx(pen, r.left, r.bottom - 1, r.left, r.top);
}

void ChartWindow::FrameOutline(const plat::Rect& r) {
    ChartPen pen = FramePen();
    // Unlike RectanglePx this runs on right and bottom themselves, since plotRect counts both as
    // part of the plot.
    LinePx(pen, r.left, r.top, r.right, r.top);
    LinePx(pen, r.right, r.top, r.right, r.bottom);
    LinePx(pen, r.right, r.bottom, r.left, r.bottom);
    LinePx(pen, r.left, r.bottom, r.left, r.top);
}

void ChartWindow::DrawFramePen() {
    FrameOutline(plotRect);
}

const ChartWindow::TextImage& ChartWindow::RenderText(const std::string& text, const plat::Font& font,
                                                      uint32_t colour) const {
    std::string key = text;
    key += '\x1f';
    key += font.family;
    key += '\x1f';
    key += std::to_string(font.size) + '\x1f' + std::to_string(colour);
    auto it = textCache_.find(key);
    if (it != textCache_.end())
        return it->second;
    // Clearing invalidates references returned earlier. TextOut finishes with its image before
    // another lookup, and MeasureTextPx returns the size by value.
    if (textCache_.size() > 1024)
        textCache_.clear();
    TextImage entry;
    plat::SizeF size = plat::MeasureText(text, font, kChartDpi);
    entry.size = plat::Point{static_cast<int32_t>(std::ceil(size.width)),
                             static_cast<int32_t>(std::ceil(size.height))};
    // 0xFFFFFFFF marks a measure-only request: the size is stored under its own key and no picture
    // is made.
    if (colour != 0xFFFFFFFFu && entry.size.x > 0 && entry.size.y > 0) {
        entry.image = plat::Surface(entry.size.x, entry.size.y);
        plat::Canvas c(entry.image);
        c.SetDpi(kChartDpi);
        c.DrawString(text, font, plat::RectF{0, 0, 0, 0}, plat::StringFormat{}, Argb(colour));
    }
    return textCache_.emplace(std::move(key), std::move(entry)).first->second;
}

plat::Point ChartWindow::MeasureTextPx(const std::string& text, const plat::Font& font) const {
    return RenderText(text, font, 0xFFFFFFFFu).size;
}

// Source-over of a premultiplied picture at (x, y), clipped to the back picture: a plain
// loop is several times cheaper than a Cairo paint for the many small texts of a frame.
void ChartWindow::BlendOver(const plat::Surface& image, int32_t x, int32_t y) {
    Canvas();
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + image.Width(), backDC.Width()),
                  y1 = std::min(y + image.Height(), backDC.Height());
    if (x0 >= x1 || y0 >= y1)
        return;
    uint8_t* base = reinterpret_cast<uint8_t*>(backDC.MutableRow(0));
    const size_t stride = static_cast<size_t>(backDC.Stride());
    for (int32_t row = y0; row < y1; ++row) {
        // Skips the rows and columns cut off at the top and left: at x = -3 reading starts at
        // source column 3.
        const uint32_t* src = image.Row(row - y) + (x0 - x);
        uint32_t* dst = reinterpret_cast<uint32_t*>(base + stride * static_cast<size_t>(row)) + x0;
        for (int32_t col = x0; col < x1; ++col, ++src, ++dst) {
            const uint32_t s = *src, a = s >> 24;
            if (a == 0)
                continue;
            if (a == 255) {
                *dst = s;
                continue;
            }
            const uint32_t d = *dst, keep = 255 - a;
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Each channel is s + d * (255 - a) / 255, rounded. A half-covered white pixel
                // with 128 in all four channels over 255 gives 128 + 127 = 255. The cap stops an
                // excess from carrying into the next channel.
                uint32_t v = ((s >> shift) & 255) + (((d >> shift) & 255) * keep + 127) / 255;
                out |= std::min(v, 255u) << shift;
            }
            *dst = out;
        }
    }
}

plat::Point ChartWindow::TextOut(const std::string& text, const plat::Font& font, int32_t x, int32_t y,
                                 uint32_t colour, uint32_t background) {
    const TextImage& t = RenderText(text, font, colour);
    if (opaqueText)
        FillRectPx(background, plat::Rect{x, y, x + t.size.x, y + t.size.y});
    if (t.image.Valid())
        BlendOver(t.image, x, y);
    return t.size;
}

void ChartWindow::DrawTextBox(const std::string& text, const plat::Font& font, const plat::Rect& box,
                              int alignment, uint32_t colour, uint32_t background) {
    plat::Point size = MeasureTextPx(text, font);
    if (size.x > box.Width() && (alignment & plat::kAlignEndEllipsis)) {
        // Too wide: cut with an ellipsis inside the box.
        plat::StringFormat f;
        f.ellipsis = true;
        f.noWrap = true;
        if (opaqueText)
            FillRectPx(background, plat::Rect{box.left, box.top, box.right, box.top + size.y});
        Canvas().DrawString(text, font,
                            plat::RectF{float(box.left), float(box.top), float(box.Width()), float(size.y)},
                            f, Argb(colour));
        return;
    }
    int32_t x = box.left;
    if (alignment & plat::kAlignCenter)
        x = box.left + (box.Width() - size.x) / 2;
    else if (alignment & plat::kAlignRight)
        x = box.right - size.x;
    TextOut(text, font, x, box.top, colour, background);
}

void ChartWindow::CopyArea(const plat::Surface& from, const plat::Rect& r) {
    if (!from.Valid() || r.Empty())
        return;
    plat::Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, backDC.Width()),
                 std::min(r.bottom, backDC.Height())};
    if (c.Empty())
        return;
    backDC.CopyFrom(from, c.left, c.top, c.Width(), c.Height(), c.left, c.top);
}

void ChartWindow::Invalidate(const plat::Rect* r) {
    if (window)
        plat::InvalidateRect(window, r, false);
}

ChartPen ChartWindow::FramePen() const {
    if (whiteMode)
        return ChartPen{0x000000, 1, kPenSolid};
    return ChartPen{style->frameColour, style->frameWidth, kPenSolid};
}

int32_t ChartWindow::SelectFramePen() {
    selectedPen_ = FramePen();
    return -1;
}

uint32_t ChartWindow::PlotColour() const {
    return whiteMode ? 0xFFFFFF : style->plotColour;
}

uint32_t ChartWindow::BackgroundColour() const {
    return whiteMode ? 0xFFFFFF : style->backgroundColour;
}

// ---- window binding ----

void ChartWindow::Attach(plat::Hwnd hwnd) {
    if (!hwnd)
        return;
    window = hwnd;
    resizedInLoop = movedInLoop = inSizeMove = 0;
    plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(this));
    // The target has to exist before ResizeBackDC, which sizes it together with the back picture.
    // Without a native display no target is made here, and the chart still draws into its back
    // picture.
    plat::NativeWindow native = plat::GetNativeWindow(hwnd);
    if (native.display)
        target_ = std::make_unique<plat::WindowTarget>(static_cast<Display*>(native.display), native.window);
    plat::Rect client = ClientRect();
    ResizeBackDC(client.Width(), client.Height());
    ComputeLayout();
}

void ChartWindow::OnSize(plat::Hwnd) {
    plat::Rect client = ClientRect();
    // Recreating the back picture wipes the plotted data, which returns with the next Redraw.
    ResizeBackDC(client.Width(), client.Height());
    ComputeLayout();
    PaintFrame();
    plat::Rect plot = plotRegion.Bounds(), top = topRegion.Bounds();
    if (whiteModeButton)
        plat::SetWindowPos(whiteModeButton, 0, plot.right - 20, top.top + 10, 0, 0,
                           plat::swp::NoSize | plat::swp::NoZOrder);
    if (legendButton) {
        plat::ShowWindow(legendButton, plat::sw::Hide);
        plat::SetWindowPos(legendButton, 0, plotRect.right - 21, plotRect.top + 11, 0, 0,
                           plat::swp::NoSize | plat::swp::NoZOrder);
    }
}

void ChartWindow::OnPaint(const plat::Rect& paintRect) {
    // With resizedInLoop set and movedInLoop clear, the plot interior is blanked in the back
    // picture itself. The rectangle starts one pixel in and stops before right and bottom, which
    // spares a one-pixel frame.
    if (resizedInLoop && !movedInLoop) {
        plat::Rect inner{plotRect.left + 1, plotRect.top + 1, plotRect.right, plotRect.bottom};
        FillRectPx(PlotColour(), inner);
        opaqueText = true;
    }
    if (target_) {
        target_->Present(backDC, paintRect);
        target_->Flush();
    }
}

void ChartWindow::ShowLegend(uint8_t on) {
    legendVisible = on;
    if (!on) {
        if (legendButton && (plat::GetWindowStyle(legendButton) & plat::ws::Visible))
            plat::ShowWindow(legendButton, plat::sw::Hide);
        legendRect = plat::Rect{};
    }
}

// The factors multiply the axis title font's pixel height in ComputeLayout, so they take effect
// with the next layout. Negative ones become 0, meaning no minimum.
void ChartWindow::SetMinimumMargins(double left, double right, double top, double bottom) {
    double v[4] = {left, right, top, bottom};
    for (int i = 0; i < 4; ++i)
        minMarginFactors[i] = std::max(v[i], 0.0);
}

int32_t ChartWindow::SetAxisRange(double x0, double x1, double y0, double y1) {
    // Equal ends are accepted and give a scale of 0, which the value-to-pixel functions handle. A
    // refusal leaves all four limits unchanged. ComputeScale and then ComputeOffsets must run
    // before the new range shows in the pixel mapping.
    if (x0 > x1 || y0 > y1)
        return -1;
    xAxisMin = x0;
    xAxisMax = x1;
    yAxisMin = y0;
    yAxisMax = y1;
    return 0;
}

// ---- layout and mapping ----

int32_t ChartWindow::ComputeLayout() {
    plat::Rect client = ClientRect();
    int32_t W = client.Width(), H = client.Height();
    // Splits what plotFraction leaves over evenly: a width of 1000 at 0.8 gives 100 on each side.
    // The minimum margins below can only widen this.
    int32_t side = RoundToInt(W * (1 - plotFraction) / 2), vertical = RoundToInt(H * (1 - plotFraction) / 2);
    margins[0] = margins[1] = side;
    margins[2] = margins[3] = vertical;
    int32_t px = MulDiv(style->axisTitleFontSpec.size, kChartDpi, 72);
    int32_t py = px;
    margins[0] = std::max(margins[0], static_cast<int32_t>(minMarginFactors[0] * px));
    margins[1] = std::max(margins[1], static_cast<int32_t>(minMarginFactors[1] * px));
    margins[2] = std::max(margins[2], static_cast<int32_t>(minMarginFactors[2] * py));
    margins[3] = std::max(margins[3], static_cast<int32_t>(minMarginFactors[3] * py));
    plotRect = plat::Rect{client.left + margins[0], client.top + margins[2], client.right - margins[1],
                          client.bottom - margins[3]};
    // Margins larger than the client area would invert the plot; it collapses to one pixel
    // instead, so ComputeScale's divisor stays positive.
    if (plotRect.bottom < plotRect.top)
        plotRect.bottom = plotRect.top + 1;
    if (plotRect.right < plotRect.left)
        plotRect.right = plotRect.left + 1;
    int32_t tick = MulDiv(style->tickFontSpec.size, kChartDpi, 72);
    xLabelGap = tick / 3;
    yLabelGap = tick / 2;
    xTickLength = std::max(std::min(H / 88, xLabelGap), 1);
    yTickLength = std::max(std::min(W / 90, yLabelGap), 1);
    return BuildRegions();
}

int32_t ChartWindow::BuildRegions() {
    const int32_t L = plotRect.left, T = plotRect.top, R = plotRect.right, B = plotRect.bottom;
    const int32_t mL = margins[0], mR = margins[1], mT = margins[2], mB = margins[3];
    // The plot region takes in its right and bottom pixels, hence the + 1. The four margin regions
    // are trapezoids that join along the diagonals from the client corners to the plot corners.
    plotRegion = plat::Region::FromPolygon({{L, T}, {R + 1, T}, {R + 1, B + 1}, {L, B + 1}});
    leftRegion = plat::Region::FromPolygon({{L - mL, B + mB}, {L, B + 1}, {L, T}, {L - mL, T - mT}});
    bottomRegion =
        plat::Region::FromPolygon({{L - mL, B + mB}, {L, B + 1}, {R + 1, B + 1}, {R + mR, B + mB}});
    topRegion = plat::Region::FromPolygon({{L - mL, T - mT}, {R + mR, T - mT}, {R + 1, T}, {L, T}});
    rightRegion = plat::Region::FromPolygon({{R + mR, T - mT}, {R + mR, B + mB}, {R + 1, B + 1}, {R + 1, T}});
    return 0;
}

int32_t ChartWindow::ComputeScale() {
    // The + 1 counts both end pixels: a range of 0 to 100 on pixels 200 to 399 gives 0.5 units per
    // pixel. It also keeps the divisor from being 0 when left and right coincide.
    xUnitsPerPixel = (xAxisMax - xAxisMin) / (plotRect.right - plotRect.left + 1);
    yUnitsPerPixel = (yAxisMax - yAxisMin) / (plotRect.bottom - plotRect.top + 1);
    return 0;
}

int32_t ChartWindow::ComputeOffsets() {
    if (yUnitsPerPixel != 0) {
        // Distance in pixels between value 0 and the axis start. The signs differ because pixel
        // rows grow downwards while values grow upwards: with 0.5 units per pixel, xAxisMin 10
        // gives -20 and yAxisMin 10 gives 20. Needs ComputeScale first.
        yPixelOffset = static_cast<int32_t>(yAxisMin / yUnitsPerPixel);
        // Graph type 2 spaces its bars by index, so xPixelOffset is left alone.
        if (graphType == 2)
            return 0;
        if (xUnitsPerPixel != 0) {
            xPixelOffset = -static_cast<int32_t>(xAxisMin / xUnitsPerPixel);
            return 0;
        }
    }
    xPixelOffset = yPixelOffset = 0;
    return -1;
}

int32_t ChartWindow::XToPixel(double v) const {
    if (xUnitsPerPixel == 0)
        return plotRect.left;
    // With offset -20 and 0.5 units per pixel, value 10 lands on plotRect.left and 15 lands ten
    // pixels further right. No logarithm is taken here.
    return RoundToInt(xPixelOffset + v / xUnitsPerPixel) + plotRect.left;
}

int32_t ChartWindow::YToPixel(double v) const {
    if (yUnitsPerPixel == 0)
        return plotRect.bottom;
    return RoundToInt(yPixelOffset - v / yUnitsPerPixel) + plotRect.bottom;
}

double ChartWindow::PixelToX(int32_t p) const {
    // Undoes XToPixel except for its rounding: the left edge with offset -20 at 0.5 units per
    // pixel gives 10. No logarithm is undone here.
    return (p - plotRect.left - xPixelOffset) * xUnitsPerPixel;
}

double ChartWindow::PixelToY(int32_t p) const {
    return (plotRect.bottom + yPixelOffset - p) * yUnitsPerPixel;
}

// ---- redraw ----

int32_t ChartWindow::Redraw(int32_t show) {
    ComputeLayout();
    plat::Rect client = ClientRect();
    if (backDC.Width() != client.Width() || backDC.Height() != client.Height())
        ResizeBackDC(client.Width(), client.Height());
    // While resizedInLoop is set, only the background is filled and -1 is returned before any data
    // is drawn.
    if (resizedInLoop) {
        FillRectPx(BackgroundColour(), plat::Rect{0, 0, backDC.Width(), backDC.Height()});
        return -1;
    }
    // The calls from here on follow the stacking order: grid under the data, then tick marks,
    // frame and legend.
    FillRectPx(PlotColour(),
               plat::Rect{plotRect.left, plotRect.top, plotRect.right + 1, plotRect.bottom + 1});
    if (gridVisible)
        DrawGrid();
    switch (graphType) {
    case 1:
    case 5:
        DrawCurves();
        break;
    case 2:
        DrawBars();
        break;
    case 3:
        DrawMarkers();
        break;
    case 4:
        DrawBands();
        break;
    default:
        return -1;
    }
    if (tickMarksVisible && !panning)
        DrawTickMarks();
    PaintFrame();
    if (legendVisible && !panning && !resizedInLoop)
        DrawLegend();
    else if (legendButton && (plat::GetWindowStyle(legendButton) & plat::ws::Visible))
        plat::ShowWindow(legendButton, plat::sw::Hide);
    if (show) {
        Invalidate(nullptr);
        if (window)
            plat::UpdateWindow(window);
        if (measureMode == 1) {
            SaveCursorBackground();
            SaveDragBackground();
        }
    }
    return graphType;
}

int32_t ChartWindow::DrawCurves() {
    const int32_t L = plotRect.left, B = plotRect.bottom;
    const int32_t w = plotRect.right - plotRect.left + 1;
    // Graph type 5 swaps the roles: y values run along the horizontal axis and x values up the
    // vertical one.
    const bool swapped = graphType == 5;
    if (!panning)
        SelectFramePen();

    CQXGraph2DData* longest = nullptr;
    for (CQXGraph2DData* s : dataSets)
        if (!longest || s->count > longest->count)
            longest = s;

    for (int32_t order : drawOrder) {
        CQXGraph2DData& s = *dataSets[static_cast<size_t>(order)];
        int32_t n = std::min(s.count, s.capacity);
        if (s.visible != 1 || n < 1 || s.x.empty())
            continue;
        const std::vector<double>& h = swapped ? s.y : s.x;
        const std::vector<double>& v = swapped ? s.x : s.y;

        int32_t k, j;
        if (xLogarithmic) {
            std::vector<double> lh(h.begin(), h.begin() + n);
            // The tiny offset turns a value of 0 into -20 instead of minus infinity; negative
            // values become minus infinity and so fall below the axis start.
            for (double& d : lh)
                d = d + 1e-20 > 0 ? std::log10(d + 1e-20) : -HUGE_VAL;
            VisibleRange(lh, lh, n, xAxisMin, xAxisMax, &k, &j);
        } else {
            VisibleRange(h, h, n, xAxisMin, xAxisMax, &k, &j);
        }
        // One neighbour on each side is kept so that lines run on to the plot's edges. If both
        // points lie outside, as 10 and 100 on an axis from 20 to 50, k = 1 and j = 0 widen to 0
        // and 1 and the crossing line is still drawn.
        int32_t start = std::max(k - 1, 0), end = std::min(j + 1, n - 1);
        if (end < start)
            continue;
        int32_t m = end - start + 1;
        std::vector<double> hv(h.begin() + start, h.begin() + end + 1);
        std::vector<double> vv(v.begin() + start, v.begin() + end + 1);
        if (xLogarithmic) {
            for (double& d : hv)
                d += 1e-20;
            if (!Log10All(hv))
                return -1;
        }
        // One non-positive value in the stretch being drawn ends the whole method: later sets and
        // the frame are not drawn.
        if (yLogarithmic && !Log10All(vv))
            return -1;

        ChartPen pen{s.colour, s.penWidth, s.penStyle};
        std::vector<plat::PointF> points;
        if (m > w && !swapped) {
            // More points than pixel columns: one min/max span per column, the upper
            // envelope left to right, then the lower one right to left.
            std::vector<plat::Point> env(static_cast<size_t>(2 * w));
            auto pixel = [&](int32_t i) {
                return plat::Point{RoundVec(hv[size_t(i)] / xUnitsPerPixel + xPixelOffset + L),
                                   RoundVec(vv[size_t(i)] / -yUnitsPerPixel + yPixelOffset + B)};
            };
            // Column c has its upper point at c and its lower one at back - c. For w = 4, back is
            // 7: column 1 uses 1 and 6, column 3 uses 3 and 4, so the halves meet without
            // overlapping.
            size_t c = 0, back = static_cast<size_t>(2 * w - 1);
            env[0] = env[back] = pixel(0);
            for (int32_t i = 0; i < m; ++i) {
                plat::Point p = pixel(i);
                // Relies on points arriving in x order; any change of pixel column opens a new
                // entry.
                if (p.x == env[c].x) {
                    env[c].y = std::min(env[c].y, p.y);
                    env[back - c].y = std::max(env[back - c].y, p.y);
                } else {
                    // All w columns are taken; another would overwrite the lower half, so the
                    // remaining points are dropped.
                    if (c == static_cast<size_t>(w - 1))
                        break;
                    ++c;
                    env[c] = env[back - c] = p;
                }
            }
            DrawEnvelope(pen, env, c + 1);
        } else {
            for (int32_t i = 0; i < m; ++i)
                points.push_back(
                    plat::PointF{float(RoundVec(hv[size_t(i)] / xUnitsPerPixel + xPixelOffset) + L),
                                 float(RoundVec(vv[size_t(i)] / -yUnitsPerPixel + yPixelOffset) + B)});
            // Continues a shorter set at axis value 0 to the end of the longest one. With 100
            // points in range against 200, the added points sit at the longest set's x[100] and
            // x[199].
            if (extendShortSets && longest && &s != longest && s.count < longest->count) {
                auto edge = [&](double x) {
                    double d = xLogarithmic ? std::log10(x) : x;
                    return float(std::floor(d / xUnitsPerPixel + 0.5 + xPixelOffset) + L);
                };
                float zero = float(yPixelOffset + B);
                size_t last = static_cast<size_t>(std::min(longest->count, longest->capacity) - 1);
                points.push_back(
                    plat::PointF{edge(longest->x[std::min(static_cast<size_t>(m), last)]), zero});
                points.push_back(plat::PointF{edge(longest->x[last]), zero});
            }
            // A lone point has no line to draw; a one-step diagonal, whose last pixel is left out,
            // marks it as a dot.
            if (points.size() == 1)
                LinePx(pen, int32_t(points[0].x), int32_t(points[0].y), int32_t(points[0].x) + 1,
                       int32_t(points[0].y) + 1);
            else
                PolylinePx(pen, points);
        }
    }
    DrawFramePen();
    return 0;
}

// The envelope's outline (upper envelope left to right, lower one back) and its fill,
// rasterised as one vertical span per pixel column: columns between two used ones take the
// straight line between them, and for the outline each column also covers half the step
// to its neighbours' ends, as a one-pixel line would. Exact pixels, and a cost that follows
// the plot width rather than the number of points.
void ChartWindow::DrawEnvelope(const ChartPen& pen, const std::vector<plat::Point>& env, size_t used) {
    const size_t back = env.size() - 1;
    struct Column {
        int32_t x, top, bottom;
    };
    std::vector<Column> columns;
    columns.reserve(used * 2);
    for (size_t i = 0; i < used; ++i) {
        Column here{env[i].x, env[i].y, env[back - i].y};
        if (!columns.empty()) {
            const Column prev = columns.back();
            const int32_t dx = here.x - prev.x;
            // Columns 10 and 13 with tops 40 and 46 get 42 and 44 for columns 11 and 12.
            for (int32_t k = 1; k < dx; ++k) {
                double t = double(k) / dx;
                columns.push_back(Column{
                    prev.x + k, static_cast<int32_t>(std::lround(prev.top + (here.top - prev.top) * t)),
                    static_cast<int32_t>(std::lround(prev.bottom + (here.bottom - prev.bottom) * t))});
            }
        }
        columns.push_back(here);
    }
    const plat::Argb colour = Argb(pen.colour);
    const bool outline = pen.style != kPenNull;
    // The pen widens the spans: width 1 adds nothing, width 2 adds one pixel right and below,
    // width 3 one on each side.
    const int32_t grow = outline ? (std::max(pen.width, 1) - 1) / 2 : 0;
    const int32_t growEnd = outline ? std::max(pen.width, 1) / 2 : 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        int32_t top = columns[i].top, bottom = columns[i].bottom;
        if (outline) {
            for (size_t n : {i - 1, i + 1}) {
                if (n >= columns.size()) // also catches i - 1 at i = 0
                    continue;
                // Single-pixel columns at 40 and 50 both reach 45: the first extends its bottom to
                // (40 + 50 + 1) / 2, the second its top to (40 + 50) / 2, which closes the gap
                // between them.
                top = std::min(top, (columns[i].top + columns[n].top) / 2);
                bottom = std::max(bottom, (columns[i].bottom + columns[n].bottom + 1) / 2);
            }
        }
        const int32_t x = columns[i].x;
        FillArgb(colour, plat::Rect{x - grow, top - grow, x + growEnd + 1, bottom + growEnd + 1});
    }
}

int32_t ChartWindow::DrawBars() {
    const int32_t L = plotRect.left, B = plotRect.bottom;
    opaqueText = false;
    for (CQXGraph2DData* sp : dataSets) {
        CQXGraph2DData& s = *sp;
        int32_t n = std::min(s.count, s.capacity);
        if (n <= 0)
            continue;
        std::vector<double> v(s.y.begin(), s.y.begin() + n);
        std::vector<double> p;
        if (!s.yPeak.empty())
            p.assign(s.yPeak.begin(), s.yPeak.begin() + n);
        // Without peaks p is empty and passes the test. One value without a logarithm returns -2
        // before this set is drawn.
        if (yLogarithmic && (!Log10All(v) || !Log10All(p)))
            return -2;
        double bw = double(plotRect.right - L + 1) / n;
        int32_t base = YToPixel(requestedRange[2]);
        for (int32_t j = 0; j < n; ++j) {
            double q = v[size_t(j)] / -yUnitsPerPixel + yPixelOffset;
            int32_t r = p.empty() ? 0 : RoundVec(p[size_t(j)] / -yUnitsPerPixel + yPixelOffset);
            // At one pixel or less per bar, several bars can land on the same column; each is a
            // plain vertical line, and later ones are drawn over earlier ones.
            if (bw <= 1) {
                ChartPen pen{whiteMode ? 0x000000u : s.colour, 1, kPenSolid};
                int32_t x = RoundToInt(j * bw) + L;
                LinePx(pen, x, base, x, RoundToInt(q) + B);
                if (!p.empty())
                    FillRectPx(s.colour, plat::Rect{x, r - 1 + B, x + 1, r + B});
                continue;
            }
            ChartPen pen{whiteMode ? 0x000000u : 0x00FFFFu, 1, kPenSolid};
            int32_t g = bw > 4.0 ? 1 : 0;
            // With bw 30 and L 50 the first bar covers columns 51 to 78, leaving two pixels before
            // the next one at 81.
            plat::Rect bar{RoundToInt(j * bw) + L + g, RoundToInt(q) + B, RoundToInt((j + 1) * bw) + L - g,
                           base};
            FillRectPx(whiteMode ? 0xFFFFFFu : s.colour, bar);
            if (whiteMode)
                RectanglePx(pen, bar);
            if (!p.empty()) {
                // The smaller value is the higher place on screen, so the peak line never sinks
                // into the bar; a released peak, mapped far below the picture, thus sits right on
                // the bar's top.
                int32_t y = std::min(RoundToInt(q), r) - 1 + B;
                LinePx(pen, bar.left, y, bar.right, y);
            }
        }
    }
    DrawFramePen();
    return 0;
}

int32_t ChartWindow::DrawMarkers() {
    const int32_t L = plotRect.left, B = plotRect.bottom;
    for (CQXGraph2DData* sp : dataSets) {
        CQXGraph2DData& s = *sp;
        int32_t n = std::min(s.count, s.capacity);
        if (n <= 0 || s.x.empty())
            continue;
        int32_t k = 0, j = n - 1;
        std::vector<double> xs(s.x.begin(), s.x.begin() + n);
        if (xLogarithmic) {
            if (!Log10All(xs))
                return -1;
            // Narrowed on a logarithmic axis; a linear one keeps the full set. xs stays indexed
            // from 0 while ys starts at k, hence i - k below.
            VisibleRange(xs, xs, n, xAxisMin, xAxisMax, &k, &j);
        }
        if (j < k)
            continue;
        std::vector<double> ys(s.y.begin() + k, s.y.begin() + j + 1);
        if (yLogarithmic && !Log10All(ys))
            return -1;
        ChartPen pen =
            whiteMode ? ChartPen{0x000000, 1, kPenSolid} : ChartPen{s.colour, s.penWidth, s.penStyle};
        uint32_t brush = whiteMode ? 0xFFFFFFu : s.colour;
        for (int32_t i = k; i <= j; ++i) {
            int32_t x = RoundToInt(xs[size_t(i)] / xUnitsPerPixel + xPixelOffset) + L;
            int32_t y = RoundToInt(ys[size_t(i - k)] / -yUnitsPerPixel + yPixelOffset) + B;
            switch (s.marker) {
            case 0:
                // The end pixel is left out, so with a one-pixel pen a single dot remains at (x -
                // 1, y - 1).
                LinePx(pen, x - 1, y - 1, x, y);
                break;
            case 1:
                // End points lie one past the last pixel: x - 2 to x + 3 draws five pixels centred
                // on x.
                LinePx(pen, x - 2, y - 2, x + 3, y + 3);
                LinePx(pen, x - 2, y + 2, x + 3, y - 3);
                break;
            case 2:
            case 5:
                LinePx(pen, x - 3, y, x + 4, y);
                LinePx(pen, x, y - 3, x, y + 4);
                break;
            case 3:
                EllipsePx(pen, brush, x - 3, y - 3, x + 3, y + 3);
                break;
            case 4:
                FillRectPx(brush, plat::Rect{x - 3, y - 3, x + 3, y + 3});
                RectanglePx(pen, plat::Rect{x - 3, y - 3, x + 3, y + 3});
                break;
            case 6:
                LinePx(pen, x, y, x, plotRect.bottom);
                break;
            case 7:
                EllipsePx(pen, brush, x - 3, y - 6, x + 4, y + 6);
                LinePx(pen, x, y - 8, x, y + 8);
                break;
            default:
                break;
            }
        }
    }
    DrawFramePen();
    return 0;
}

int32_t ChartWindow::DrawBands() {
    const int32_t L = plotRect.left, B = plotRect.bottom;
    opaqueText = false;
    for (CQXGraph2DData* sp : dataSets) {
        CQXGraph2DData& s = *sp;
        int32_t n = std::min(s.count, s.capacity);
        if (n <= 0 || s.x.empty() || s.x1.empty())
            continue;
        std::vector<double> lo(s.x.begin(), s.x.begin() + n), hi(s.x1.begin(), s.x1.begin() + n);
        if (xLogarithmic && (!Log10All(lo) || !Log10All(hi)))
            return -2;
        int32_t k, j;
        // Lower edges are tested against the axis start and upper edges against its end, so a band
        // cut by either end is left out whole.
        VisibleRange(lo, hi, n, xAxisMin, xAxisMax, &k, &j);
        if (j < k)
            continue;
        if (j - k + 1 > plotRect.right - L + 1)
            return -1;
        std::vector<double> t(s.y.begin() + k, s.y.begin() + j + 1);
        std::vector<double> pk;
        if (!s.yPeak.empty())
            pk.assign(s.yPeak.begin() + k, s.yPeak.begin() + j + 1);
        if (yLogarithmic && (!Log10All(t) || !Log10All(pk)))
            return -2;
        ChartPen pen = whiteMode ? ChartPen{0x000000, 1, kPenSolid} : ChartPen{s.colour, 1, kPenDot};
        for (int32_t i = k; i <= j; ++i) {
            int32_t a = RoundVec(lo[size_t(i)] / xUnitsPerPixel + xPixelOffset);
            int32_t b = RoundVec(hi[size_t(i)] / xUnitsPerPixel + xPixelOffset);
            int32_t top = RoundVec(t[size_t(i - k)] / -yUnitsPerPixel + yPixelOffset);
            // Inset by one pixel at each edge: a = 10 and b = 20 fill columns 11 to 18 from L, and
            // a band of two pixels or fewer fills nothing. The bottom is the pixel of axis value
            // 0.
            plat::Rect band{a + L + 1, top + B, b + L - 1, yPixelOffset + B};
            FillRectPx(whiteMode ? 0xFFFFFFu : s.colour, band);
            if (whiteMode)
                RectanglePx(pen, band);
            if (!pk.empty()) {
                // A released peak maps far below the picture, so its line falls outside and does
                // not show.
                int32_t y = RoundVec(pk[size_t(i - k)] / -yUnitsPerPixel + yPixelOffset) + B - 1;
                LinePx(pen, band.left, y, band.right, y);
            }
        }
    }
    DrawFramePen();
    return 0;
}

} // namespace analyzer
