/*
 * Stores the values, peak-hold state and point texts of one data set, and the text and anchor of
 * one label. The constructor sizes the arrays once from the capacity and graph type; later value
 * setters copy caller data into them without growing them, then finish in UpdatePeaks. A refused
 * copy returns -1 before the peaks are touched.
 */
#include "analyzer/chart/chart_data.h"

#include <algorithm>
#include <cstring>

#include "analyzer/chart/chart_window.h"

namespace analyzer {

CQXGraph2DData::CQXGraph2DData(const char* setName, int32_t cap, int32_t graphType, int32_t mode)
    : capacity(std::max(cap, 0)), count(std::max(cap, 0)), peakMode(mode) {
    name = setName ? setName : "UNNAMED_SET";
    nameSize = static_cast<int32_t>(name.size()) + 1;
    size_t n = static_cast<size_t>(capacity);
    if (graphType == 2) {
        pointTexts.assign(n, {});
    } else {
        x.assign(n, 0.0);
        hasX = true;
        if (graphType == 4) {
            x1.assign(n, 0.0);
            hasX1 = true;
        }
    }
    y.assign(n, 0.0);
    if (peakMode != 0) {
        yPeak.assign(n, kNoPeak);
        peakCounters.assign(n, 0);
    }
}

int32_t CQXGraph2DData::SetStyle(uint32_t c, int32_t style, int32_t width, int32_t m) {
    colour = c;
    penStyle = style;
    penWidth = width;
    marker = m;
    return 0;
}

const char* CQXGraph2DData::GetPointText(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= pointTexts.size())
        return nullptr;
    return pointTexts[static_cast<size_t>(index)].data();
}

// On refusal dst keeps its old values while the caller's src is zeroed over n elements; with n
// below 1 neither is touched.
int32_t CQXGraph2DData::CopyInto(std::vector<double>& dst, bool present, double* src, int32_t n) {
    if (n < 1 || !present || n > capacity) {
        if (n >= 1)
            std::fill(src, src + n, 0.0);
        return -1;
    }
    std::copy(src, src + n, dst.begin());
    return 0;
}

int32_t CQXGraph2DData::SetValues(double* xs, double* x1s, double* ys, int32_t n) {
    // Set even when a copy below is refused, so count can exceed capacity; UpdatePeaks and the
    // drawing code take the smaller of the two.
    count = n;
    if (xs && CopyInto(x, hasX, xs, n) != 0)
        return -1;
    if (x1s && CopyInto(x1, hasX1, x1s, n) != 0)
        return -1;
    if (ys && CopyInto(y, true, ys, n) != 0)
        return -1;
    return UpdatePeaks();
}

int32_t CQXGraph2DData::SetXY(double* xs, double* ys, int32_t n) {
    return SetValues(xs, nullptr, ys, n);
}

int32_t CQXGraph2DData::SetY(double* ys) {
    if (ys && CopyInto(y, true, ys, count) != 0)
        return -1;
    return UpdatePeaks();
}

int32_t CQXGraph2DData::SetCategoryValues(double* ys, int32_t n) {
    count = n;
    // Drops x for good: a later SetValues with xs is refused.
    x.clear();
    hasX = false;
    if (ys && CopyInto(y, true, ys, n) != 0)
        return -1;
    return UpdatePeaks();
}

int32_t CQXGraph2DData::UpdatePeaks() {
    if (peakMode != 1 && peakMode != 2)
        return 0;
    double ymin = owner ? owner->yAxisMin : 0.0;
    int32_t n = std::min(count, capacity);
    for (int32_t i = 0; i < n; ++i) {
        double& peak = yPeak[static_cast<size_t>(i)];
        int32_t& counter = peakCounters[static_cast<size_t>(i)];
        // An equal value also renews the hold, so a steady level never starts to decay.
        if (y[static_cast<size_t>(i)] >= peak) {
            peak = y[static_cast<size_t>(i)];
            counter = kPeakHoldCount;
        } else if (peakMode == 2) {
            counter -= 1;
        }
        if (peakMode == 2 && counter < 5) {
            // With ymin 0 and a held peak of 100, counts 4 to 1 give 80, 48, 19.2 and 3.84, each
            // step scaling the last result; at 0 the peak is released and the next update takes
            // the value current then.
            peak = ymin + ((peak - ymin) * counter) / 5.0;
            if (counter < 1) {
                counter = kPeakHoldCount;
                peak = kNoPeak;
            }
        }
    }
    return 0;
}

int32_t CQXGraph2DData::SetPointText(int32_t index, const char* text) {
    if (!text || index < 0 || index >= count || static_cast<size_t>(index) >= pointTexts.size())
        return -1;
    size_t length = std::strlen(text);
    // Text of 25 characters or more counts as 25 here although 24 are stored, the last byte being
    // the terminator.
    int32_t copied = length >= kPointTextCell ? kPointTextCell : static_cast<int32_t>(length);
    auto& cell = pointTexts[static_cast<size_t>(index)];
    size_t kept = std::min(length, static_cast<size_t>(kPointTextCell - 1));
    std::memcpy(cell.data(), text, kept);
    cell[kept] = '\0';
    longestText = std::max(longestText, copied);
    return 0;
}

CQXGraphLabel::CQXGraphLabel(const char* labelText, int32_t px, int32_t py, int32_t w, int32_t h,
                             int32_t place, int32_t labelId, uint32_t how)
    : x(px), y(py), width(w), height(h) {
    size_t n = labelText ? std::strlen(labelText) : 0;
    length = static_cast<int32_t>(n);
    // A refused label keeps its position, size and length but no text, and carries id -1.
    if (!labelText || n > 255) {
        placement = 0;
        id = -1;
        align = 0;
        return;
    }
    text = labelText;
    hasText = true;
    placement = place;
    id = labelId;
    align = how;
}

void CQXGraphLabel::SetText(const char* newText) {
    text = newText ? newText : "";
    hasText = newText != nullptr;
    length = static_cast<int32_t>(text.size());
}

plat::Point CQXGraphLabel::DrawOrigin() const {
    plat::Point p{x, y};
    // With x 100 and width 40, bits 3 give 80 (centred), bits 2 give 60 (right-aligned) and others
    // 100; bits 12 and 8 do the same vertically.
    switch (align & 3) {
    case 3:
        p.x = x - width / 2;
        break;
    case 2:
        p.x = x - width;
        break;
    default:
        break;
    }
    switch (align & 12) {
    case 12:
        p.y = y - height / 2;
        break;
    case 8:
        p.y = y - height;
        break;
    default:
        break;
    }
    return p;
}

} // namespace analyzer
