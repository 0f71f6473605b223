#pragma once
// Data sets and text labels of the chart control. A data set holds the values of one
// curve, bar row, marker row or band row with its style, peak-hold values and legend entry;
// which arrays it has follows the chart's graph type when it was added.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/geometry.h"

namespace analyzer {

class ChartWindow;

// GDI pen styles as data sets keep them.
enum : int32_t {
    kPenSolid = 0,
    kPenDash = 1,
    kPenDot = 2,
    kPenDashDot = 3,
    kPenDashDotDot = 4,
    kPenNull = 5
};

inline constexpr double kNoPeak = -1.7976931348623157e308;
inline constexpr int32_t kPeakHoldCount = 40;
inline constexpr int32_t kPointTextCell = 25;

class CQXGraph2DData {
public:
    CQXGraph2DData(const char* name, int32_t capacity, int32_t graphType, int32_t peakMode);

    int32_t SetStyle(uint32_t colour, int32_t penStyle, int32_t penWidth, int32_t marker);
    int32_t GetCount() const { return count; }
    double* GetX() { return x.empty() ? nullptr : x.data(); }
    double* GetX1() { return x1.empty() ? nullptr : x1.data(); }
    double* GetY() { return y.empty() ? nullptr : y.data(); }
    double* GetPeaks() { return yPeak.empty() ? nullptr : yPeak.data(); }
    int32_t* GetPeakCounters() { return peakCounters.empty() ? nullptr : peakCounters.data(); }
    const char* GetPointText(int32_t index) const;

    // Each returns 0, or -1 when a copy failed (see CopyInto).
    int32_t SetValues(double* xs, double* x1s, double* ys, int32_t n);
    int32_t SetXY(double* xs, double* ys, int32_t n);
    int32_t SetY(double* ys);
    int32_t SetCategoryValues(double* ys, int32_t n);
    int32_t UpdatePeaks();
    int32_t SetPointText(int32_t index, const char* text);

    ChartWindow* owner = nullptr;
    std::vector<std::array<char, kPointTextCell>> pointTexts; // graph type 2 only
    std::vector<double> x, x1, y, yPeak;                      // empty: absent
    std::vector<int32_t> peakCounters;
    bool hasX = false, hasX1 = false;
    int32_t capacity = 0;
    int32_t count = 0;
    uint32_t colour = 0;
    int32_t penStyle = kPenNull;
    int32_t penWidth = 0;
    int32_t marker = 0;
    int32_t longestText = 0;
    int32_t peakMode = 0;
    int32_t resetRequested = 0;
    int32_t visible = 1;
    int32_t orderKey = 0;
    plat::Rect legendSwatch;
    std::string name;
    int32_t nameSize = 0;

private:
    // Copies n values of src into dst; fails (and zeroes the caller's array) when n is below 1,
    // the set has no such array, or n passes its capacity.
    int32_t CopyInto(std::vector<double>& dst, bool present, double* src, int32_t n);
};

class CQXGraphLabel {
public:
    CQXGraphLabel(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t placement,
                  int32_t id, uint32_t align);

    void SetPosition(int32_t px, int32_t py) {
        x = px;
        y = py;
    }
    void SetText(const char* newText);
    int32_t GetId() const { return id; }
    int32_t GetPlacement() const { return placement; }
    // Top-left corner of the text box by the align rules.
    plat::Point DrawOrigin() const;

    int32_t x = 0, y = 0, width = 0, height = 0;
    std::string text;
    bool hasText = false;
    int32_t length = 0;
    int32_t placement = 0;
    int32_t id = 0;
    uint32_t align = 0;
};

} // namespace analyzer
