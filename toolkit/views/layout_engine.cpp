/*
 * Computes where each member of one layout row goes, without touching a view. PlaceRow first
 * totals the fixed widths, then settles the text width and the gap through SearchGap, and last
 * walks the items once in the way its spacing asks, writing one optional rectangle per item. The
 * measured numbers must be complete before the walk, because the walk only adds them up. UnionOf
 * gathers the bounds as rectangles are placed.
 */
#include "toolkit/views/layout_engine.h"

#include <algorithm>

namespace toolkit {

// Counts down one pixel at a time. With room 50, count 4 and preferred 20, the sums 60, 57, 54 and
// 51 are too wide and 48 fits, so the gap is 16 and the total 48. A preferred gap of 0 or less
// skips the loop and gives 0 for both.
int32_t SearchGap(float room, int32_t count, int32_t preferred, int32_t* total) {
    int32_t gap = preferred, sum = 0;
    while (gap > 0) {
        sum = (count - 1) * gap;
        if (room >= static_cast<float>(sum))
            break;
        --gap;
    }
    if (gap <= 0)
        gap = sum = 0;
    if (total)
        *total = sum;
    return gap;
}

plat::RectF UnionOf(const plat::RectF& a, const plat::RectF& b) {
    float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    float right = std::max(a.Right(), b.Right()), bottom = std::max(a.Bottom(), b.Bottom());
    return plat::RectF{left, top, right - left, bottom - top};
}

RowPlacement PlaceRow(const RowSpec& spec, const std::vector<RowItem>& items) {
    RowPlacement out;
    // The result stays parallel to items, so a caller can match rectangles by index; hidden and
    // unplaceable items keep nullopt.
    out.rects.assign(items.size(), std::nullopt);
    if (items.empty())
        return out;
    const plat::RectF& a = spec.area;
    int32_t k = 0;
    float fixedSum = 0;
    for (const RowItem& item : items) {
        if (!item.counted)
            continue;
        // Members of kind Other raise k without adding to fixedSum: they use up a gap in the row
        // although only the spread gives them a rectangle.
        ++k;
        if (item.kind == RowItemKind::Fixed)
            fixedSum += item.width;
    }
    bool lastJustify = spec.lastJustify && spec.spacing != kSpacingCentre;
    float textWidth = 0, textMax = 0;
    bool text = false;
    int32_t gap = 0, totalGap = 0;
    // When the fixed members already fill the area, gap and text width both stay 0, and a text
    // line is still placed, with no width.
    if (a.width > fixedSum) {
        auto textIt = std::find_if(items.begin(), items.end(),
                                   [](const RowItem& i) { return i.counted && i.kind == RowItemKind::Text; });
        if (textIt != items.end()) {
            text = true;
            textMax = textIt->preferredWidth;
            float room = a.width - fixedSum;
            // A limited text line is served first and the gaps share the rest. Area 300, fixed
            // 100, limit 120, three items, preferred 20: the text gets 120, 80 remains, and two
            // gaps of 20 fit.
            if (textMax > 0) {
                textWidth = std::min(textMax, room);
                if (room > textWidth && k - 1 > 0)
                    gap = SearchGap(room - textWidth, k, spec.preferredXSpace, &totalGap);
            } else if (room <= 40) {
                textWidth = room;
            } else {
                // The text line keeps at least 40 pixels.
                if (k - 1 != 0)
                    gap = SearchGap(room - 40, k, spec.preferredXSpace, &totalGap);
                // With room 60, three items and preferred 20, SearchGap gets 20, returns a gap of
                // 10, and the text keeps 40.
                textWidth = room - static_cast<float>(totalGap);
            }
        }
        if (lastJustify && text) {
            float extra = a.width - fixedSum - textWidth - static_cast<float>(totalGap);
            if (extra > 0) {
                textWidth += extra;
                if (textWidth > textMax)
                    textWidth = textMax;
            }
        }
        if (!text && spec.spacing != kSpacingSpread && k - 1 != 0)
            gap = SearchGap(a.width - fixedSum, k, spec.preferredXSpace, &totalGap);
    }
    out.gap = gap;
    out.totalGap = totalGap;
    out.textWidth = textWidth;

    // Starting from the zero rectangle, one member at (100, 50) sized 30 x 20 gives bounds of 130
    // x 70 from the origin.
    plat::RectF bounds{};
    // items.size() is an index the loops never reach, so no member counts as last when justifying
    // is off or the row has a single item.
    size_t lastIndex = lastJustify && items.size() > 1 ? items.size() - 1 : items.size();
    bool placedAny = false;
    auto place = [&](size_t i, const plat::RectF& r) {
        out.rects[i] = r;
        bounds = UnionOf(bounds, r);
        placedAny = true;
    };
    auto sizeOf = [&](const RowItem& item, float* w, float* h) {
        bool isText = item.kind == RowItemKind::Text;
        *w = isText ? textWidth : item.width;
        *h = isText ? a.height : item.height;
    };
    bool textSeen = false;
    // Changes textSeen, so it must run exactly once for each counted item; a second call would
    // refuse the first text line.
    auto placeable = [&](const RowItem& item) {
        if (item.kind == RowItemKind::Fixed)
            return true;
        if (item.kind == RowItemKind::Text && !textSeen) {
            textSeen = true;
            return true;
        }
        return false;
    };
    float fgap = static_cast<float>(gap);
    switch (spec.spacing) {
    case kSpacingLeft: {
        float x = a.x;
        for (size_t i = 0; i < items.size(); ++i) {
            const RowItem& item = items[i];
            if (!item.counted)
                continue;
            bool last = i == lastIndex;
            if (placedAny && !last)
                x += fgap;
            if (!placeable(item))
                continue;
            float w, h;
            sizeOf(item, &w, &h);
            // The justified last member ignores the running x and ends at the area's right edge,
            // but never starts left of the area.
            if (last)
                x = std::max(a.Right() - w, a.x);
            place(i, plat::RectF{x, a.y, w, h});
            x += w;
        }
        break;
    }
    case kSpacingRight: {
        // Here x is the right edge of the next rectangle, so the first item ends up rightmost. In
        // an area from 0 to 200 with gap 10, widths 50 and 30 take 150..200 and 110..140.
        float x = a.Right();
        for (size_t i = 0; i < items.size(); ++i) {
            const RowItem& item = items[i];
            if (!item.counted)
                continue;
            bool last = i == lastIndex;
            if (placedAny && !last) {
                x -= fgap;
                if (x < a.x)
                    x = a.x;
            }
            if (!placeable(item))
                continue;
            float w, h;
            sizeOf(item, &w, &h);
            if (last)
                x = a.x + w;
            place(i, plat::RectF{x - w, a.y, w, h});
            x -= w;
            if (x < a.x)
                x = a.x;
        }
        break;
    }
    case kSpacingCentre: {
        // Half of the unused width goes in front: area 300, two items of 50 and a gap of 20 start
        // 90 pixels in. An overfull row starts at the area's left edge.
        float x = a.x + (a.width - fixedSum - textWidth - static_cast<float>(totalGap)) / 2;
        if (x < a.x)
            x = a.x;
        for (size_t i = 0; i < items.size(); ++i) {
            const RowItem& item = items[i];
            if (!item.counted)
                continue;
            if (placedAny)
                x += fgap;
            if (!placeable(item))
                continue;
            float w, h;
            sizeOf(item, &w, &h);
            place(i, plat::RectF{x, a.y, w, h});
            x += w;
        }
        break;
    }
    case kSpacingSpread: {
        // Avoids dividing by zero when every item is hidden.
        if (k <= 0)
            break;
        // Each counted item is centred in an equal cell, whatever its kind. Area 300 with three
        // items has centres at 50, 150 and 250, so an item 40 wide in the first cell starts at 30.
        float cell = a.width / static_cast<float>(k);
        float c = a.x + cell / 2;
        for (size_t i = 0; i < items.size(); ++i) {
            const RowItem& item = items[i];
            if (!item.counted)
                continue;
            place(i, plat::RectF{c - item.width / 2, a.y, item.width, item.height});
            c += cell;
        }
        break;
    }
    default:
        break;
    }
    out.bounds = bounds;
    return out;
}

} // namespace toolkit
