#pragma once
// The placement of a layout row, as a pure computation: which rectangle each member of the
// row gets, from the row's area, its spacing and the members' sizes. The layout view feeds
// it its members and applies the result.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/draw/geometry.h"

namespace toolkit {

inline constexpr int32_t kSpacingLeft = 0;
inline constexpr int32_t kSpacingRight = 1;
inline constexpr int32_t kSpacingCentre = 2;
inline constexpr int32_t kSpacingSpread = 3;

enum class RowItemKind { Fixed, Text, Other };

struct RowItem {
    RowItemKind kind = RowItemKind::Fixed;
    bool counted = true;      // hidden members of a row that removes them do not count
    float width = 0;          // own size (multi-state and other members)
    float height = 0;         //
    float preferredWidth = 0; // text line: its width limit, 0 for none
};

struct RowSpec {
    plat::RectF area;
    int32_t spacing = kSpacingLeft;
    int32_t preferredXSpace = 0; // the largest gap between neighbours
    bool lastJustify = false;
};

struct RowPlacement {
    std::vector<std::optional<plat::RectF>> rects; // per item; none for items not moved
    int32_t gap = 0;                               // between neighbours
    int32_t totalGap = 0;                          // (counted items - 1) x gap
    float textWidth = 0;                           // given to the text line
    plat::RectF bounds;                            // union of the placed rectangles and the origin
};

// The largest gap from preferred down to 1 for which (count - 1) gaps fit into room; 0 when
// none does. *total receives (count - 1) x gap.
int32_t SearchGap(float room, int32_t count, int32_t preferred, int32_t* total);

// Places the row. Only the first counted text line is flexible; other text lines and
// members of other types are placed only by the even spread.
RowPlacement PlaceRow(const RowSpec& spec, const std::vector<RowItem>& items);

// The union as the layout takes it: from the smaller left and top to the larger right and
// bottom, whatever the sizes (so a union with the all-zero rectangle reaches the origin).
plat::RectF UnionOf(const plat::RectF& a, const plat::RectF& b);

} // namespace toolkit
