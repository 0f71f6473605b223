// Painting around the data: plot background, margins, grid, tick marks, tick labels (with
// k/M/G on the y axis), the plot frame, the text labels at their placements and the legend.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analyzer/chart/chart_window.h"
#include "platform/window/window.h"

namespace analyzer {

namespace {

// Paints everything on the chart except the data curves into the back buffer, in layers that later
// ones may cover. Paint computes the layout, fills the plot area, adds grid and tick marks, then
// has PaintFrame fill the margins and put labels and outline on top. The steps share plotRect, the
// tick values and the tick segments, so the layout has to be current before any of them runs.
// PaintFrame picks category or value labels by graphType. DrawLegend is a separate call that works
// from the same plotRect and stores its own rectangles.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kWhiteModeGrid = 0xA5A5A5;

// Converts points to pixels; adding 36, half of 72, rounds to nearest. At 96 dpi a size of 10
// would give (960 + 36) / 72 = 13. The product is taken in 64 bits so a large size cannot
// overflow.
int32_t FontHeight(const ChartFontSpec& spec) {
    return static_cast<int32_t>((static_cast<int64_t>(spec.size) * kChartDpi + 36) / 72);
}

// A tick label; formats are cut to 9 characters as the label buffers hold them.
std::string Format(const std::string& format, double v) {
    // The format goes straight to snprintf with one double, so it may hold at most one conversion,
    // and that a floating-point one. The cut can fall inside a suffix: "%10.4f units" becomes
    // "%10.4f un". An empty format gives an empty label.
    char text[40];
    std::string f = format.substr(0, 9);
    if (f.empty())
        return std::string();
    std::snprintf(text, sizeof text, f.c_str(), v);
    return text;
}

void ShowButton(plat::Hwnd button, bool show) {
    if (!button)
        return;
    // ShowWindow is called only when the visible style differs from the wanted state, so repeated
    // calls with the same state do nothing.
    bool visible = (plat::GetWindowStyle(button) & plat::ws::Visible) != 0;
    if (visible != show)
        plat::ShowWindow(button, show ? plat::sw::Show : plat::sw::Hide);
}

} // namespace

// y tick label with SI prefixes for large values.
std::string YTickLabel(int32_t graphType, const std::string& format, double v, bool last) {
    char text[40];
    // Type 5 labels show the negated value, except the last tick, which keeps its sign.
    if (graphType == 5)
        return Format(format, last ? v : -v);
    // The prefix is chosen by magnitude, so negative values scale alike: -250000 gives "-250.00k".
    // Prefixes begin at 1e5, so 12000 still goes through the axis format.
    double a = std::fabs(v);
    if (a >= 1e11)
        std::snprintf(text, sizeof text, "%.0fG", v / 1e9);
    else if (a >= 1e9)
        std::snprintf(text, sizeof text, "%.2fG", v / 1e9);
    else if (a >= 1e6)
        std::snprintf(text, sizeof text, "%.0fM", v / 1e6);
    else if (a >= 1e5)
        std::snprintf(text, sizeof text, "%.2fk", v / 1000);
    else
        return Format(format, v);
    return text;
}

int32_t ChartWindow::Paint() {
    ComputeLayout();
    // When this flag is set after the layout, the whole buffer is just cleared to the background
    // and -1 is returned in place of the graph type.
    if (resizedInLoop) {
        FillRectPx(BackgroundColour(), plat::Rect{0, 0, backDC.Width(), backDC.Height()});
        return -1;
    }
    // plotRect includes its right and bottom pixels while the fill stops short of its far edges,
    // hence the + 1. PaintFrame starts its right and bottom margins at the same + 1.
    FillRectPx(PlotColour(),
               plat::Rect{plotRect.left, plotRect.top, plotRect.right + 1, plotRect.bottom + 1});
    if (gridVisible)
        DrawGrid();
    DrawTickMarks();
    PaintFrame();
    Invalidate(nullptr);
    if (window)
        plat::UpdateWindow(window);
    return graphType;
}

// Can also repaint the margins without touching the plot interior. The fills erase whatever lies
// outside plotRect, so all labels have to be drawn after them.
void ChartWindow::PaintFrame() {
    // The four margins together are everything outside the plot area.
    const int32_t W = backDC.Width(), H = backDC.Height();
    const plat::Rect& p = plotRect;
    uint32_t bg = BackgroundColour();
    // The bottom and top strips span the full width; the left and right ones cover only the plot's
    // rows, so the four meet without overlapping. With plotRect from 20 to 260 vertically, the
    // side strips cover rows 20 to 260 and the bottom one starts at 261.
    FillRectPx(bg, plat::Rect{0, p.bottom + 1, W, H});
    FillRectPx(bg, plat::Rect{0, p.top, p.left, p.bottom + 1});
    FillRectPx(bg, plat::Rect{0, 0, W, p.top});
    FillRectPx(bg, plat::Rect{p.right + 1, p.top, W, p.bottom + 1});
    if (graphType == 2)
        DrawCategoryLabels();
    else
        DrawAxisLabels();
    DrawTextLabels();
    Invalidate(nullptr);
    if (window)
        plat::UpdateWindow(window);
}

void ChartWindow::DrawGrid() {
    ChartPen pen{whiteMode ? kWhiteModeGrid : style->gridColour, 1, kPenSolid};
    const plat::Rect& p = plotRect;
    // Only these types get vertical grid lines; horizontal ones are drawn for every type. Both
    // loops leave out lines lying exactly on the plot's edge, where the frame outline goes.
    if (graphType == 1 || graphType == 3 || graphType == 5) {
        for (const TickSegment& s : xTickMarks)
            if (s.x1 > p.left && s.x1 < p.right)
                LinePx(pen, s.x1, p.bottom, s.x1, p.top);
    }
    for (const TickSegment& s : yTickMarks)
        if (s.y1 > p.top && s.y1 < p.bottom)
            LinePx(pen, p.left, s.y2, p.right, s.y2);
}

void ChartWindow::DrawTickMarks() {
    SelectFramePen();
    const ChartPen pen = selectedPen_;
    if (graphType != 2 && graphType != 4) {
        // Without minor ticks only the first xTickCount segments are drawn, so major ticks must
        // stand at the front of the array, in the order of xTicks. The max with 0 keeps a negative
        // count from turning into a huge size_t.
        size_t n = xMinorCount > 0 ? xTickMarks.size()
                                   : std::min(xTickMarks.size(), size_t(std::max(xTickCount, 0)));
        for (size_t i = 0; i < n; ++i) {
            const TickSegment& s = xTickMarks[i];
            // Empty segments are placeholders to pass over, and ticks beyond the right edge are
            // dropped; the y loop does the same at the top edge.
            if (!s.Empty() && s.x1 <= plotRect.right)
                LinePx(pen, s.x1, s.y2, s.x2, s.y1);
        }
    }
    size_t n =
        yMinorCount > 0 ? yTickMarks.size() : std::min(yTickMarks.size(), size_t(std::max(yTickCount, 0)));
    for (size_t i = 0; i < n; ++i) {
        const TickSegment& s = yTickMarks[i];
        if (!s.Empty() && s.y1 >= plotRect.top)
            LinePx(pen, s.x1, s.y2, s.x2, s.y1);
    }
}

// Draws bar names under the plot and values beside it. Without a data set both are left out and
// only the outline is drawn.
void ChartWindow::DrawCategoryLabels() {
    const int32_t fontHeight = FontHeight(style->tickFontSpec);
    const int32_t bandTop = plotRect.bottom - 1 + xTickLength + xLabelGap;
    uint32_t ink = whiteMode ? kBlack : style->axisTextColour, bg = BackgroundColour();
    if (!dataSets.empty()) {
        CQXGraph2DData& first = *dataSets.front();
        // Starts far to the left so that the first name always passes the spacing test.
        int32_t previousRight = INT32_MIN / 2;
        for (int32_t i = 0; i < xTickCount; ++i) {
            // Centre of slot i, rounded to nearest. A plot 300 wide with 4 bars has slots of 75,
            // so bar 0 is centred at 38 and bar 1 at 113 from the left edge.
            int32_t x =
                plotRect.left + static_cast<int32_t>(std::floor(
                                    double(plotRect.right - plotRect.left) / xTickCount * (i + 0.5) + 0.5));
            const char* name = first.GetPointText(i);
            if (x > plotRect.right || !name)
                continue;
            int32_t w = MeasureTextPx(name, xTickFont).x;
            // Names that would run into the last one drawn are left out, as on the value axes,
            // so narrow bars keep readable names.
            if (x - w / 2 <= previousRight + 5)
                continue;
            // The box is twice the measured width, so the centred name fits without being
            // shortened; the spacing test above uses the real width instead.
            DrawTextBox(name, xTickFont, plat::Rect{x - w, bandTop, x + w, bandTop + 2 * fontHeight},
                        plat::kAlignCenter | plat::kAlignEndEllipsis, ink, bg);
            // Moves on only for names actually drawn, so a skipped name does not push out the one
            // after it.
            previousRight = x + w / 2;
        }
        // A full font height is allowed per character, a generous estimate that spares measuring
        // the text; right alignment keeps the label next to the axis.
        const int32_t charWidth = fontHeight;
        for (int32_t j = 0; j < yTickCount && size_t(j) < yTicks.size() && size_t(j) < yTickMarks.size();
             ++j) {
            int32_t y = yTickMarks[size_t(j)].y2;
            if (y < plotRect.top)
                continue;
            std::string text = Format(yTickFormat, yTicks[size_t(j)]);
            int32_t right = plotRect.left - yLabelGap;
            int32_t top = y - fontHeight / 2;
            DrawTextBox(text, yTickFont,
                        plat::Rect{right - charWidth * int32_t(text.size()) - yLabelGap, top, right,
                                   top + fontHeight},
                        plat::kAlignRight | plat::kAlignEndEllipsis, ink, bg);
        }
    }
    // Outlined last so that label backgrounds cannot cover the border.
    FrameOutline(plotRect);
}

void ChartWindow::DrawAxisLabels() {
    const int32_t fontHeight = FontHeight(style->tickFontSpec);
    const int32_t bandTop = plotRect.bottom - 1 + xTickLength + xLabelGap;
    uint32_t ink = whiteMode ? kBlack : style->axisTextColour, bg = BackgroundColour();
    // A label closer than 5 pixels to a drawn one is left out. On a logarithmic axis the
    // decades are placed first, so a crowded decade keeps its own label (1000) and loses
    // its neighbours' (700) instead.
    std::vector<plat::Rect> drawn;
    auto isDecade = [](double v) {
        if (!(v > 0))
            return false;
        // Rounding in log10 can put an exact decade just below its integer, which makes the
        // mantissa come out near 10 instead of 1, so both are accepted. Zero and negative values
        // were turned away before the logarithm.
        double mantissa = v / std::pow(10.0, std::floor(std::log10(v)));
        return std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 10) < 1e-8;
    };
    auto placeLabels = [&](bool decadesOnly) {
        for (int32_t i = 0; i < xTickCount && size_t(i) < xTicks.size() && size_t(i) < xTickMarks.size();
             ++i) {
            int32_t x = xTickMarks[size_t(i)].x1;
            if (x < plotRect.left || x > plotRect.right)
                continue;
            // On a logarithmic axis each pass takes only its own kind of tick, so no label is
            // tried twice. On a linear axis the test is off and the single pass takes every tick.
            if (xLogarithmic && decadesOnly != isDecade(xTicks[size_t(i)]))
                continue;
            std::string text = Format(xTickFormat, xTicks[size_t(i)]);
            int32_t w = MeasureTextPx(text, xTickFont).x;
            // An odd width puts the extra pixel on the left: a width of 7 spans x - 4 to x + 3,
            // keeping the box exactly as wide as the text.
            plat::Rect box{x - ((w & 1) ? (w + 1) / 2 : w / 2), bandTop, x + w / 2, bandTop + fontHeight};
            bool crowded = false;
            // Every drawn box is checked, not just the last, because the second logarithmic pass
            // fills in between decades already placed. After a box ending at 120, one starting at
            // 125 is still crowded and one at 126 fits.
            for (const plat::Rect& d : drawn)
                crowded = crowded || !(d.right + 5 < box.left || box.right + 5 < d.left);
            if (crowded)
                continue;
            DrawTextBox(text, xTickFont, box, plat::kAlignCenter, ink, bg);
            drawn.push_back(box);
        }
    };
    if (xLogarithmic)
        placeLabels(true);
    placeLabels(false);
    for (int32_t j = 0; j < yTickCount && size_t(j) < yTicks.size() && size_t(j) < yTickMarks.size(); ++j) {
        int32_t y = yTickMarks[size_t(j)].y2;
        if (y < plotRect.top || y > plotRect.bottom)
            continue;
        std::string text = YTickLabel(graphType, yTickFormat, yTicks[size_t(j)], j == yTickCount - 1);
        int32_t right = plotRect.left - yLabelGap;
        // Subtracting the half height from the full one keeps odd heights whole: 13 gives y - 6 to
        // y + 7.
        plat::Rect box{right - fontHeight * int32_t(text.size()) - yLabelGap, y - fontHeight / 2, right,
                       y + fontHeight - fontHeight / 2};
        DrawTextBox(text, yTickFont, box, plat::kAlignRight | plat::kAlignEndEllipsis, ink, bg);
    }
    FrameOutline(plotRect);
}

void ChartWindow::DrawTextLabels() {
    plat::Rect T = topRegion.Bounds(), Bx = bottomRegion.Bounds(), Lx = leftRegion.Bounds(),
               P = plotRegion.Bounds();
    const plat::Rect& p = plotRect;
    // An axis with a title and a unit is labelled once, "Title (unit)", under or beside the
    // axis; the unit alone stands at its own place.
    auto textAt = [&](int32_t placement) -> const CQXGraphLabel* {
        // The first label with non-empty text wins if several share a placement.
        for (const CQXGraphLabel* l : labels)
            if (l->placement == placement && l->hasText && !l->text.empty())
                return l;
        return nullptr;
    };
    const CQXGraphLabel* xUnit = textAt(2);
    const CQXGraphLabel* yUnit = textAt(3);
    const bool xTitled = textAt(4) != nullptr, yTitled = textAt(5) != nullptr;
    for (CQXGraphLabel* original : labels) {
        int32_t place = original->placement;
        if ((place == 2 && xTitled) || (place == 3 && yTitled))
            continue;
        const CQXGraphLabel* unit = place == 4 ? xUnit : place == 5 ? yUnit : nullptr;
        // The unit is joined to a copy, since changing the stored label would append the unit
        // again on every paint. "Time" with unit "ms" is drawn as "Time (ms)".
        CQXGraphLabel combined = *original;
        CQXGraphLabel* label = original;
        if (unit && original->hasText) {
            combined.text = original->text + " (" + unit->text + ")";
            plat::Point size = MeasureTextPx(combined.text, place == 4 ? axisTitleFont : verticalTitleFont);
            // The y title is drawn rotated, so its box is as wide as the text is high.
            if (place == 5)
                std::swap(size.x, size.y);
            combined.width = size.x;
            combined.height = size.y;
            label = &combined;
        }
        const plat::Font* font = nullptr;
        uint32_t ink = style->axisTextColour, bg = style->backgroundColour;
        switch (place) {
        case 1:
            // Centres the title over the plot when the top region spans plot and both side
            // margins: 480 wide with margins of 60 and 20 gives 240 - 40 = 200, half of the 400
            // pixel plot.
            label->SetPosition(p.left + T.Width() / 2 - (margins[0] + margins[1]) / 2,
                               p.top - T.Height() / 2);
            font = &titleFont;
            ink = style->titleColour;
            break;
        case 7:
            label->SetPosition(p.right, p.top - T.Height() / 2);
            font = &titleFont;
            ink = style->titleColour;
            break;
        case 2:
            label->SetPosition(p.right + margins[1] / 3, p.bottom + Bx.Height() / 2);
            font = &xTickFont;
            break;
        case 3:
            label->SetPosition(p.left - Lx.Width() / 2, p.top - margins[2] / 3);
            font = &yTickFont;
            break;
        case 4:
            // Centred like the title, three quarters down the bottom region. The division comes
            // first, so a height of 50 gives 12 * 3 = 36.
            label->SetPosition(p.left + Bx.Width() / 2 - (margins[0] + margins[1]) / 2,
                               p.bottom + (Bx.Height() / 4) * 3);
            font = &axisTitleFont;
            break;
        case 5:
            label->SetPosition(p.left - (Lx.Width() / 4) * 3, p.top + Lx.Height() / 2);
            font = &verticalTitleFont;
            break;
        default:
            // Placements 0 and 6 land here and are centred in the plot as messages. Values outside
            // 0 to 7 keep the position they already had and take the message font further down.
            if (place >= 0 && place <= 7) {
                label->SetPosition(P.left + P.Width() / 2, P.top + P.Height() / 2);
                font = &messageFont;
                ink = style->messageColour;
                bg = style->plotColour;
            }
            break;
        }
        // The stored label receives the position worked out for the copy, but keeps its own text
        // and size.
        if (label != original)
            original->SetPosition(label->x, label->y);
        // Must follow the switch, because it overrides whatever colours the placement chose.
        if (whiteMode) {
            ink = kBlack;
            bg = kWhite;
        }
        if (!label->hasText)
            continue;
        const plat::Font& f = font ? *font : messageFont;
        plat::Point at = label->DrawOrigin();
        if (place == 5) {
            // Reads upward: the box's top-left is at `at`, the text's start at its bottom.
            plat::Point size = MeasureTextPx(label->text, f);
            // The rotated box swaps the measured sides: text 80 long and 12 high at (10, 100)
            // fills x 10 to 22 and y 100 to 180, and drawing starts at (10, 180).
            if (opaqueText)
                FillRectPx(bg, plat::Rect{at.x, at.y, at.x + size.y, at.y + size.x});
            Canvas().DrawStringAt(label->text, f, plat::PointF{float(at.x), float(at.y + size.x)},
                                  plat::ArgbFromColorRef(ink), 90);
        } else {
            TextOut(label->text, f, at.x, at.y, ink, bg);
        }
    }
}

void ChartWindow::DrawLegend() {
    if (dataSets.empty())
        return;
    ShowButton(legendButton, true);
    plat::Point expand = MeasureTextPx("Expand", xTickFont);
    // Starting from the size of "Expand" keeps the legend equally wide whether it is expanded or
    // collapsed, and never too narrow for that word.
    int32_t wmax = expand.x, hmax = expand.y;
    for (CQXGraph2DData* s : dataSets) {
        plat::Point size = MeasureTextPx(s->name, xTickFont);
        wmax = std::max(wmax, size.x);
        hmax = std::max(hmax, size.y);
    }
    int32_t itemWidth = wmax + 22, itemHeight = hmax + 2;
    plat::Rect box;
    box.left = plotRect.right - itemWidth - 22;
    box.right = plotRect.right - 10;
    box.top = plotRect.top + 10;
    // One row per data set when expanded, a single row otherwise. Three sets with a text height of
    // 14 give 3 * 16 = 48 pixels.
    box.bottom = box.top + itemHeight * (legendExpanded ? int32_t(dataSets.size()) : 1);
    legendRect = box;
    // A legend that would reach the plot's bottom edge is not drawn and its button is hidden;
    // legendRect has already been updated by then. A later call shows the button again before
    // repeating this test.
    if (box.bottom >= plotRect.bottom) {
        ShowButton(legendButton, false);
        return;
    }
    FillRectPx(PlotColour(), box);
    ChartPen pen = FramePen();
    LinePx(pen, box.left, box.top, box.right, box.top);
    LinePx(pen, box.right, box.top, box.right, box.bottom);
    LinePx(pen, box.right, box.bottom, box.left, box.bottom);
    LinePx(pen, box.left, box.bottom, box.left, box.top);
    uint32_t ink = whiteMode ? kBlack : style->axisTextColour, bg = BackgroundColour();
    if (!legendExpanded) {
        DrawTextBox("Expand", xTickFont,
                    plat::Rect{box.left + 15, box.top + 1, box.left + 15 + wmax, box.top + 1 + hmax}, 0, ink,
                    bg);
        return;
    }
    for (size_t j = 0; j < dataSets.size(); ++j) {
        CQXGraph2DData& s = *dataSets[j];
        int32_t offset = int32_t(j) * itemHeight;
        plat::Rect swatch{box.left + 5, box.top + 5 + offset, box.left + 15, box.top + 15 + offset};
        // Stored only on this path, so while the legend is collapsed or does not fit, each data
        // set keeps its previous swatch rectangle.
        s.legendSwatch = swatch;
        // A hidden data set stays listed, with its swatch outlined in its colour instead of
        // filled.
        if (s.visible) {
            FillRectPx(s.colour, swatch);
        } else {
            ChartPen outline{s.colour, 1, kPenSolid};
            RectanglePx(outline, swatch);
        }
        DrawTextBox(s.name, xTickFont,
                    plat::Rect{swatch.right + 5, box.top + 1 + offset, swatch.right + 5 + wmax,
                               box.top + 1 + offset + hmax},
                    0, ink, bg);
    }
}

} // namespace analyzer
