// Axis ranges and ticks: rounding a requested range to axis ends, choosing major ticks that
// leave room for their labels and minor ticks between them, the label formats, and the pixel
// segments of the tick marks.

#include <algorithm>
#include <cmath>

#include "analyzer/chart/chart_window.h"

namespace analyzer {

namespace {

// Halves go up towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::lround would
// give -3.
int32_t RoundHalfUpInt(double v) {
    return static_cast<int32_t>(v - std::floor(v) - 0.5 >= 0 ? std::ceil(v) : std::floor(v));
}

// Working record for one axis while its ticks are chosen. On a linear axis min and max are data
// values. On a logarithmic axis they are base-10 exponents, while ticks still holds data values.
struct Axis {
    double min = 0, max = 0, step = 0;
    int32_t exponent = 0;
    int32_t count = 0;
    // Minor ticks in each gap between two neighbouring major ticks, not a total for the axis.
    int32_t minor = 0;
    int32_t decimals = 0;
    std::vector<double> ticks;
};

// Widens the range outwards to whole multiples of a power of ten about a tenth of the span. For 3
// to 47 the span is 44, its logarithm 1.64 rounds to 2, so the exponent is 1, the step 10 and the
// ends 0 and 50.
void LinearEnds(double low, double high, Axis& a) {
    if (high > low) {
        a.exponent = RoundHalfUpInt(std::log10(high - low)) - 1;
        a.step = std::pow(10.0, a.exponent);
        a.min = std::floor(low / a.step) * a.step;
        a.max = std::ceil(high / a.step) * a.step;
    } else {
        // A range without width has no usable step. The zero step tells LinearTicks to skip its
        // divisions and fall back to the two ends.
        a.exponent = 0;
        a.step = 0;
        a.min = low;
        a.max = high;
    }
}

// Major ticks at 1, 2 or 5 steps, whichever is the finest whose labels all fit.
void LinearTicks(Axis& a, uint32_t fit) {
    // Number of gaps when the base step is multiplied by k. The quotient is rounded because
    // floating-point division can land just beside a whole number, and it is held at 0 or more
    // before the unsigned conversion.
    auto intervals = [&](double k) -> uint32_t {
        if (a.step == 0)
            return 0;
        return static_cast<uint32_t>(std::max(RoundHalfUpInt((a.max - a.min) / (a.step * k)), 0));
    };
    uint32_t c1 = intervals(1), c2 = intervals(2), c5 = intervals(5);
    // An axis from 0 to 40 with step 10 has 4 gaps at k = 1 and 2 at k = 2. With room for 3 labels
    // the first test fails and the second holds, giving ticks at 0, 20 and 40. The test against
    // zero also protects the division that follows.
    if (fit >= c1 && c1 != 0) {
        a.count = static_cast<int32_t>(c1) + 1;
        // Spare room becomes minor ticks: with 4 gaps and room for 9 labels, each gap gets 9 / 4 =
        // 2.
        a.minor = static_cast<int32_t>(fit / c1);
    } else if (fit >= c2 && c2 != 0) {
        a.count = static_cast<int32_t>(c2) + 1;
        a.step *= 2;
        a.minor = static_cast<int32_t>(fit / c2);
    } else if (fit >= c5 && c5 != 0) {
        a.count = static_cast<int32_t>(c5) + 1;
        a.step *= 5;
        a.minor = static_cast<int32_t>(fit / c5);
    } else {
        // Too little room, or a zero step: just the two axis ends are labelled, with one minor
        // tick between them.
        a.count = 2;
        a.step = a.max - a.min;
        a.minor = 1;
    }
    a.ticks.resize(static_cast<size_t>(a.count));
    // Each tick is computed from its index rather than by adding the step repeatedly, so rounding
    // errors do not build up along the axis.
    for (int32_t i = 0; i < a.count; ++i)
        a.ticks[static_cast<size_t>(i)] = i * a.step + a.min;
}

// Logarithmic axis with one major tick per power of ten. For 20 to 5000 the exponents run from 1
// to 4, giving 10, 100, 1000 and 10000. An end at or below zero has no logarithm and takes
// exponent 0.
void DecadeTicks(double low, double high, Axis& a) {
    a.min = low > 0 ? std::floor(std::log10(low)) : 0;
    a.max = high > 0 ? std::ceil(std::log10(high)) : 0;
    // The lower limit matters when the ends cross: low 0 and high 0.01 give exponents 0 and -2, a
    // count of -1, which is raised to a single tick.
    a.count = std::max(static_cast<int32_t>(a.max - a.min) + 1, 1);
    a.ticks.resize(static_cast<size_t>(a.count));
    for (int32_t i = 0; i < a.count; ++i)
        a.ticks[static_cast<size_t>(i)] = std::pow(10.0, i + a.min);
    // The eight minor ticks are 2 to 9 times the decade; ComputeTickMarks depends on this meaning.
    a.minor = 8;
    // Enough decimals to show the smallest tick: exponent -3 needs three, for 0.001.
    a.decimals = a.min < 0 ? static_cast<int32_t>(-a.min) : 0;
}

// 1, 2, ..., 9 times each decade from the low end to the high end.
void FineLogTicks(double low, double high, Axis& a) {
    // p and q are the decades holding the two ends, and lowEnd and highEnd are the ends rounded
    // outwards to a multiple of their decade. An end below 1 stays at 1. For 20 to 3500 they are p
    // = 10, lowEnd = 20, q = 1000 and highEnd = 4000.
    double p = 1, q = 1, lowEnd = 1, highEnd = 1;
    if (low >= 1) {
        p = std::pow(10.0, std::floor(std::log10(low)));
        lowEnd = std::floor(low / p) * p;
    }
    if (high >= 1) {
        q = std::pow(10.0, std::floor(std::log10(high)));
        highEnd = std::ceil(high / q) * q;
    }
    int32_t decades = static_cast<int32_t>(std::lround(std::log10(q / p)));
    if (decades <= 0) {
        // Both ends lie in one decade, so the ticks are evenly spaced: 20 to 70 gives (70 - 20) /
        // 10 + 1 = 6.
        a.count = static_cast<int32_t>((highEnd - lowEnd) / q) + 1;
    } else {
        // The top decade's ticks, the bottom decade's, and 9 for each decade between. The
        // top end's own tick counts whenever the range spans a decade boundary.
        a.count = static_cast<int32_t>(std::lround((highEnd - q) / q)) +
                  static_cast<int32_t>(std::lround((10 * p - lowEnd) / p)) + 1 + (decades - 1) * 9;
    }
    a.count = std::max(a.count, 1);
    a.ticks.resize(static_cast<size_t>(a.count));
    double m = p;
    int64_t k = std::llround(lowEnd / p);
    for (int32_t i = 0; i < a.count; ++i) {
        a.ticks[static_cast<size_t>(i)] = static_cast<double>(k) * m;
        // The multiplier runs from 1 to 9; reaching 10 means the next decade starts, so it returns
        // to 1 and the decade grows tenfold.
        if (++k == 10) {
            k = 1;
            m *= 10;
        }
    }
    // The major ticks already fall on each multiple from 1 to 9, so nothing is left for minor
    // ticks.
    a.minor = 0;
    a.min = low <= 1 ? 0 : std::log10(lowEnd);
    a.max = high <= 1 ? 0 : std::log10(highEnd);
}

// "%.<d>f"; ten or more decimals do not fit that form and use three significant digits.
std::string FixedFormat(int32_t decimals) {
    if (decimals >= 10)
        return "%.3g";
    return "%." + std::to_string(std::max(decimals, 0)) + "f";
}

std::string DigitsSample(int32_t integerDigits, int32_t decimals) {
    std::string s(static_cast<size_t>(std::max(integerDigits, 0)), '0');
    // Matches the switch to three significant digits in FixedFormat, whose labels can carry a sign
    // and an exponent.
    if (decimals >= 10)
        return "-0.00e-00";
    if (decimals > 0)
        s += "." + std::string(static_cast<size_t>(decimals), '0');
    return s;
}

// Used for sizing the sample label: 50 gives 2 and 250 gives 3. Values below 1 give 0.
int32_t IntegerDigits(double v) {
    return v >= 1 ? static_cast<int32_t>(std::ceil(std::log10(v))) : 0;
}

// Whole labels that fit side by side in the extent: 300 pixels and a 48 pixel label give 6. The
// early 0 avoids a division by zero and sends LinearTicks to its two-end fallback.
uint32_t Fit(int32_t extent, int32_t size) {
    if (size <= 0 || extent <= 0)
        return 0;
    return static_cast<uint32_t>(extent) / static_cast<uint32_t>(size);
}

} // namespace

// The graph type and logarithmic flags must be set before SetViewRange, because the tick
// calculation branches on them.
int32_t ChartWindow::Reset() {
    xTickCount = yTickCount = 0;
    graphType = 1;
    refreshMode = 1;
    gridVisible = 0;
    xLogarithmic = yLogarithmic = 0;
    tickMarksVisible = 0;
    SetViewRange(0, 1, 0, 1);
    return 0;
}

// The order of the calls matters. ComputeTicks measures labels against plotRect and chooses the
// axis ends, and ComputeTickMarks turns the resulting ticks into pixels, so it runs last. The
// results of the steps are not passed on: the return value is 0 even if the tick calculation
// refuses the range.
int32_t ChartWindow::SetViewRange(double x0, double x1, double y0, double y1) {
    ComputeLayout();
    viewRange[0] = x0;
    viewRange[1] = x1;
    viewRange[2] = y0;
    viewRange[3] = y1;
    ComputeTicks(x0, x1, y0, y1);
    ComputeScale();
    ComputeOffsets();
    ComputeTickMarks(xMinorCount, yMinorCount);
    return 0;
}

// The graph type decides how x is treated: types 1, 3 and 5 get curve ticks, type 4 band ticks,
// and type 2 has categories, so its x range is ignored. Another type returns -1 and leaves the
// ticks as they were.
int32_t ChartWindow::ComputeTicks(double xLow, double xHigh, double yLow, double yHigh) {
    switch (graphType) {
    case 1:
    case 3:
    case 5:
        return ComputeCurveTicks(xLow, xHigh, yLow, yHigh);
    case 4:
        return ComputeBandTicks(xLow, xHigh, yLow, yHigh);
    case 2:
        return ComputeCategoryTicks(yLow, yHigh);
    default:
        return -1;
    }
}

// Gives y numeric ticks and x one position per point of the first data set, so at least one set
// must exist.
int32_t ChartWindow::ComputeCategoryTicks(double yLow, double yHigh) {
    if (dataSets.empty())
        return -1;
    if (yHigh < yLow || plotRect.left >= plotRect.right || plotRect.top >= plotRect.bottom)
        return -2;
    // The x half of requestedRange keeps its earlier values, since this graph type has no x range.
    requestedRange[2] = yLow;
    requestedRange[3] = yHigh;
    Axis ya;
    std::string yFormat;
    if (yLogarithmic) {
        DecadeTicks(yLow, yHigh, ya);
        yFormat = FixedFormat(ya.decimals);
    } else {
        LinearEnds(yLow, yHigh, ya);
        // The step is a power of ten, so its negative exponent is the number of decimals needed:
        // step 0.01 has exponent -2 and needs 2.
        int32_t d = ya.exponent < 0 ? -ya.exponent : 0;
        std::string sample = DigitsSample(IntegerDigits(std::max(std::fabs(ya.min), std::fabs(ya.max))), d);
        LinearTicks(ya, Fit(plotRect.bottom - plotRect.top, MeasureTextPx(sample, yTickFont).y));
        yFormat = FixedFormat(d);
    }
    yAxisMin = ya.min;
    yAxisMax = ya.max;
    xMinorCount = 0;
    yMinorCount = ya.minor;
    // SetYTicks copies the ticks and the format, so the local Axis and string may go away
    // afterwards.
    SetYTicks(dataSets.front()->count, ya.ticks.data(), ya.count, yFormat.c_str());
    return 0;
}

int32_t ChartWindow::ComputeBandTicks(double xLow, double xHigh, double yLow, double yHigh) {
    if (xHigh < xLow || yHigh < yLow || plotRect.left >= plotRect.right || plotRect.top >= plotRect.bottom)
        return -1;
    // Stored after the checks, so a refused range does not replace the last accepted one.
    requestedRange[0] = xLow;
    requestedRange[1] = xHigh;
    requestedRange[2] = yLow;
    requestedRange[3] = yHigh;
    Axis xa, ya;
    std::string xFormat, yFormat;
    if (xLogarithmic) {
        DecadeTicks(xLow, xHigh, xa);
        xFormat = FixedFormat(xa.decimals);
    } else {
        LinearEnds(xLow, xHigh, xa);
        int32_t d = xa.exponent < 0 ? -xa.exponent : 0;
        std::string sample = DigitsSample(IntegerDigits(std::fabs(xa.max)), d);
        // Labels along x stand side by side, so their width limits the count; along y they are
        // stacked, so the height does.
        LinearTicks(xa, Fit(plotRect.right - plotRect.left, MeasureTextPx(sample, xTickFont).x));
        xFormat = FixedFormat(d);
    }
    if (yLogarithmic) {
        DecadeTicks(yLow, yHigh, ya);
        yFormat = FixedFormat(ya.decimals);
    } else {
        LinearEnds(yLow, yHigh, ya);
        int32_t d = ya.exponent < 0 ? -ya.exponent : 0;
        std::string sample = DigitsSample(IntegerDigits(std::fabs(ya.max)), d);
        LinearTicks(ya, Fit(plotRect.bottom - plotRect.top, MeasureTextPx(sample, xTickFont).y));
        yFormat = FixedFormat(d);
    }
    // On a logarithmic axis these are exponents; GetXAxisMin and its siblings convert them back to
    // values on request.
    xAxisMin = xa.min;
    xAxisMax = xa.max;
    yAxisMin = ya.min;
    yAxisMax = ya.max;
    xMinorCount = xa.minor;
    yMinorCount = ya.minor;
    SetTicks(xa.ticks.data(), xa.count, xFormat.c_str(), ya.ticks.data(), ya.count, yFormat.c_str());
    return 0;
}

// Differs from the band version in two ways: a logarithmic x axis gets ticks at 1 to 9 times each
// decade, and labels have at most five decimals.
int32_t ChartWindow::ComputeCurveTicks(double xLow, double xHigh, double yLow, double yHigh) {
    if (xHigh < xLow || yHigh < yLow || plotRect.left >= plotRect.right || plotRect.top >= plotRect.bottom)
        return -1;
    requestedRange[0] = xLow;
    requestedRange[1] = xHigh;
    requestedRange[2] = yLow;
    requestedRange[3] = yHigh;
    Axis xa, ya;
    std::string xFormat, yFormat;
    if (xLogarithmic) {
        FineLogTicks(xLow, xHigh, xa);
        xFormat = "%.0f";
    } else {
        LinearEnds(xLow, xHigh, xa);
        int32_t s = xa.min < 0 ? 1 : 0;
        // The added 0.001 lets exact powers of ten count all their digits: 100 gives 3, where the
        // plain logarithm would give 2.
        int32_t n = std::fabs(xa.max) >= 1
                        ? static_cast<int32_t>(std::ceil(std::log10(std::fabs(xa.max) + 0.001)))
                        : 0;
        int32_t t = xa.exponent < 0 ? 1 : 0;
        int32_t d = xa.exponent < 0 ? std::min(-xa.exponent, 5) : 0;
        // Label width is sign, integer digits, point and decimals, limited to 8. For 0 to 2.5 the
        // step is 0.1, so the width is 0 + 1 + 1 + 1 = 3 and the format becomes "%3.1f".
        int32_t w = std::min(s + n + t + d, 8);
        std::string sample;
        for (int32_t i = 0; i < w; ++i)
            sample += i < s ? '-' : i < s + n ? '0' : i < s + n + t ? '.' : '0';
        // One extra digit keeps a gap between neighbouring labels.
        sample += '0';
        LinearTicks(xa, Fit(plotRect.right - plotRect.left, MeasureTextPx(sample, xTickFont).x));
        xFormat = t == 0 ? "%.0f" : "%" + std::to_string(w) + "." + std::to_string(d) + "f";
    }
    if (yLogarithmic) {
        DecadeTicks(yLow, yHigh, ya);
        yFormat = FixedFormat(std::min(ya.decimals, 5));
    } else {
        LinearEnds(yLow, yHigh, ya);
        int32_t d = ya.exponent < 0 ? std::min(-ya.exponent, 5) : 0;
        // Just the height is used here, so a single digit is enough to measure.
        LinearTicks(ya, Fit(plotRect.bottom - plotRect.top, MeasureTextPx("0", xTickFont).y));
        yFormat = FixedFormat(d);
    }
    xAxisMin = xa.min;
    xAxisMax = xa.max;
    yAxisMin = ya.min;
    yAxisMax = ya.max;
    xMinorCount = xa.minor;
    yMinorCount = ya.minor;
    SetTicks(xa.ticks.data(), xa.count, xFormat.c_str(), ya.ticks.data(), ya.count, yFormat.c_str());
    return 0;
}

// Replaces the ticks of both axes together, copying the arrays and formats. The old ticks are
// cleared first, so the pointers must not refer to xTicks or yTicks themselves. Bad input leaves
// both counts at 0, which makes ComputeTickMarks return -1.
int32_t ChartWindow::SetTicks(const double* xs, int32_t xCount, const char* xFormat, const double* ys,
                              int32_t yCount, const char* yFormat) {
    xTicks.clear();
    yTicks.clear();
    xTickFormat.clear();
    yTickFormat.clear();
    if (xCount < 1 || yCount < 1 || !xs || !ys) {
        xTickCount = yTickCount = 0;
        return -1;
    }
    xTicks.assign(xs, xs + xCount);
    yTicks.assign(ys, ys + yCount);
    xTickCount = xCount;
    yTickCount = yCount;
    xTickFormat = xFormat ? xFormat : "";
    yTickFormat = yFormat ? yFormat : "";
    return 0;
}

// xTickCount takes the number of categories, while xTicks is left alone because ComputeTickMarks
// places categories without it.
int32_t ChartWindow::SetYTicks(int32_t categoryCount, const double* ys, int32_t yCount, const char* yFormat) {
    yTicks.clear();
    yTickFormat.clear();
    xTickCount = categoryCount;
    if (yCount < 1 || !ys) {
        yTickCount = 0;
        return -1;
    }
    yTicks.assign(ys, ys + yCount);
    yTickCount = yCount;
    yTickFormat = yFormat ? yFormat : "";
    return 0;
}

// Fills one vector per axis: major marks first, at the index of their tick, then the minor marks
// gap by gap. Five major ticks with 2 minor ticks per gap give 5 + 4 * 2 = 13 entries, the minor
// ones from index 5.
int32_t ChartWindow::ComputeTickMarks(int32_t xMinor, int32_t yMinor) {
    xMinorCount = xMinor;
    yMinorCount = yMinor;
    xTickMarks.clear();
    yTickMarks.clear();
    if (xTickCount < 1 || yTickCount < 1) {
        xMinorCount = yMinorCount = 0;
        return -1;
    }
    const int32_t L = plotRect.left, R = plotRect.right, T = plotRect.top, B = plotRect.bottom;
    const int32_t minorLength = std::max(xTickLength, yTickLength) / 2;
    const bool xLog = xLogarithmic && graphType != 2;
    const bool haveXTicks = graphType != 2 && static_cast<int32_t>(xTicks.size()) >= xTickCount;

    xTickMarks.assign(static_cast<size_t>(xTickCount + (xTickCount - 1) * std::max(xMinorCount, 0)), {});
    for (int32_t i = 0; i < xTickCount; ++i) {
        int32_t x = 0;
        if (graphType == 2) {
            // Centres the mark in its category's slot: a 400 pixel plot with 4 categories puts the
            // first mark 50 pixels from the left edge and the second at 150.
            x = L + RoundHalfUpInt(static_cast<double>(R - L) / xTickCount * (i + 0.5));
        } else if (haveXTicks) {
            double v = xTicks[static_cast<size_t>(i)];
            x = XToPixel(xLog ? std::log10(v) : v);
            // Rounding can put an end tick a pixel off the plot edge, so near hits are moved onto
            // it.
            if (std::abs(x - (R + 1)) <= 1)
                x = R;
            if (std::abs(x - L) <= 1)
                x = L;
        } else {
            continue;
        }
        TickSegment& s = xTickMarks[static_cast<size_t>(i)];
        s.y2 = B - 1;
        s.y1 = s.y2 - xTickLength;
        s.x1 = s.x2 = x;
    }
    // The index advances in the inner loop's header even when a mark is skipped, so later gaps
    // keep their own slots.
    size_t at = static_cast<size_t>(xTickCount);
    for (int32_t i = 0; i + 1 < xTickCount; ++i) {
        const TickSegment major = xTickMarks[static_cast<size_t>(i)];
        for (int32_t j = 0; j < xMinorCount; ++j, ++at) {
            if (major.Empty())
                continue;
            int32_t x;
            if (xLog && graphType != 2) {
                // Major tick i stands for exponent i + xAxisMin, as DecadeTicks lays them out.
                // With xAxisMin 1 the first gap gets 20, 30 and so on up to 90.
                x = XToPixel(std::log10((j + 2) * std::pow(10.0, i + xAxisMin)));
            } else {
                int32_t next = xTickMarks[static_cast<size_t>(i + 1)].x1;
                // The spacing is a whole number of pixels, and the last piece of the gap takes the
                // remainder: 50 pixels with 2 minor ticks gives marks at 17 and 34.
                int32_t step = static_cast<int32_t>(std::lround(double(next - major.x1) / (xMinorCount + 1)));
                x = major.x1 + (j + 1) * step;
            }
            xTickMarks[at] = TickSegment{x, major.y2 - minorLength, x, major.y2};
        }
    }

    yTickMarks.assign(static_cast<size_t>(yTickCount + (yTickCount - 1) * std::max(yMinorCount, 0)), {});
    for (int32_t i = 0; i < yTickCount && i < static_cast<int32_t>(yTicks.size()); ++i) {
        // Logarithmic y ticks are consecutive powers of ten, so the exponent follows from the
        // index without taking a logarithm.
        int32_t y = YToPixel(yLogarithmic ? i + yAxisMin : yTicks[static_cast<size_t>(i)]);
        if (std::abs(y - T) <= 1)
            y = T;
        if (std::abs(y - (B + 1)) <= 1)
            y = B;
        yTickMarks[static_cast<size_t>(i)] = TickSegment{L, y, L + yTickLength, y};
    }
    at = static_cast<size_t>(yTickCount);
    for (int32_t i = 0; i + 1 < yTickCount; ++i) {
        const TickSegment major = yTickMarks[static_cast<size_t>(i)];
        for (int32_t j = 0; j < yMinorCount; ++j, ++at) {
            if (major.Empty())
                continue;
            int32_t y;
            if (yLogarithmic) {
                y = YToPixel(std::log10((j + 2) * std::pow(10.0, i + yAxisMin)));
            } else {
                int32_t next = yTickMarks[static_cast<size_t>(i + 1)].y1;
                int32_t step = static_cast<int32_t>(std::lround(double(major.y1 - next) / (yMinorCount + 1)));
                // Pixel rows grow downwards, so moving to higher values means subtracting.
                y = major.y1 - (j + 1) * step;
            }
            yTickMarks[at] = TickSegment{major.x1, y, major.x1 + minorLength, y};
        }
    }
    return 0;
}

// With value set, a logarithmic axis end is returned as a data value; otherwise the stored
// exponent is returned. On a linear axis both are the same.
double ChartWindow::GetXAxisMin(bool value) const {
    return value && xLogarithmic ? std::pow(10.0, xAxisMin) : xAxisMin;
}
double ChartWindow::GetXAxisMax(bool value) const {
    return value && xLogarithmic ? std::pow(10.0, xAxisMax) : xAxisMax;
}
double ChartWindow::GetYAxisMin(bool value) const {
    return value && yLogarithmic ? std::pow(10.0, yAxisMin) : yAxisMin;
}
double ChartWindow::GetYAxisMax(bool value) const {
    return value && yLogarithmic ? std::pow(10.0, yAxisMax) : yAxisMax;
}

// With the flag set on a logarithmic axis the result is decades per pixel: 1 to 1000 over 300
// pixels gives 0.01. The tiny addend keeps the logarithm finite when the low end is zero, and the
// + 1 counts both edge pixels.
double ChartWindow::GetXUnitsPerPixel(bool logarithmic) const {
    double span = viewRange[1] - viewRange[0];
    if (logarithmic && xLogarithmic)
        span = std::log10(viewRange[1]) - std::log10(viewRange[0] + 1e-15);
    return span / (plotRect.right - plotRect.left + 1);
}

// The y counterpart; OnLButtonDown stores both results in panSnapshot to turn mouse travel into
// axis travel.
double ChartWindow::GetYUnitsPerPixel(bool logarithmic) const {
    double span = viewRange[3] - viewRange[2];
    if (logarithmic && yLogarithmic)
        span = std::log10(viewRange[3]) - std::log10(viewRange[2]);
    return span / (plotRect.bottom - plotRect.top + 1);
}

} // namespace analyzer
