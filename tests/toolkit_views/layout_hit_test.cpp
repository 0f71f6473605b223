// Hit shapes and the placement of layout rows: the shapes' regions for a view's rectangle,
// normalising once, the gap search and every spacing as tables of cases; then a layout view
// in a frame, placing multi-state views from their pictures and hiding one.

#include <gtest/gtest.h>

#include "toolkit/views/hit_region.h"
#include "toolkit/views/layout_engine.h"

using namespace toolkit;

namespace {

// Checks the arithmetic of hit shapes and layout rows by calling the functions directly, with no
// window or display. Shape points are fractions of a view's rectangle: NormaliseShapePoints makes
// them from pixels and MakeHitRegion turns them back into a pixel region for a given rectangle.
// SearchGap shrinks a preferred gap until it fits, and PlaceRow gives each member's rectangle
// along with the gap, the text width and the bounds. The larger tests loop over tables and name
// the failing case in the trace; no state passes from one test to another.
HitShape Shape(int32_t kind, std::vector<float> points) {
    return HitShape{kind, std::move(points)};
}

} // namespace

TEST(HitRegion, ShapesOnTheViewsRectangle) {
    // Position, then size: the view covers x from 100 up to 300 and y from 50 up to 150.
    const plat::RectF view{100, 50, 200, 100};
    // region tells whether a region is made at all; probes pairs a point with whether it must lie
    // inside.
    struct Case {
        const char* name;
        HitShape shape;
        bool region;
        std::vector<std::pair<plat::Point, bool>> probes;
    };
    // Kind 1 takes groups of left, top, right, bottom. The first, 0 0 0.25 0.5, becomes x 100 to
    // 150 and y 50 to 100 with the far edges left out: 149,99 is inside and 150,99 is not. Kind 3
    // takes x,y vertices; the triangle's are 100,50, 300,50 and 100,150, so 290,140 falls beyond
    // its slanted side.
    const Case cases[] = {
        {"no shape", Shape(0, {}), false, {}},
        {"two rectangles; the ninth value is ignored",
         Shape(1, {0, 0, 0.25f, 0.5f, 0.75f, 0.5f, 1, 1, 0.5f}),
         true,
         {{{100, 50}, true},
          {{149, 99}, true},
          {{150, 99}, false},
          {{250, 100}, true},
          {{299, 149}, true},
          {{200, 75}, false}}},
        {"an empty rectangle is skipped", Shape(1, {0, 0, 0, 1}), false, {}},
        {"an ellipse with fewer than four values makes no region", Shape(2, {0, 0, 1}), false, {}},
        {"ellipse over the whole view",
         Shape(2, {0, 0, 1, 1}),
         true,
         {{{200, 100}, true}, {{101, 51}, false}, {{299, 100}, true}, {{200, 149}, true}}},
        {"polygon of five values (two vertices and a half)", Shape(3, {0, 0, 1, 0, 1}), false, {}},
        {"triangle",
         Shape(3, {0, 0, 1, 0, 0, 1}),
         true,
         {{{110, 60}, true}, {{290, 140}, false}, {{150, 70}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto region = MakeHitRegion(c.shape, view);
        EXPECT_EQ(region != nullptr, c.region);
        // The region is tested for null first because a wrong result above does not stop the loop.
        for (const auto& [p, inside] : c.probes)
            EXPECT_EQ(region && region->Contains(p.x, p.y), inside) << p.x << "," << p.y;
    }
}

TEST(HitRegion, RegionFollowsTheRectangleAndNormalisingDividesOnce) {
    std::vector<float> points{20, 10, 40, 30};
    // The x values are divided by the width and the y values by the height: 20/80, 10/40, 40/80,
    // 30/40.
    ASSERT_TRUE(NormaliseShapePoints(points, 80, 40));
    EXPECT_EQ(points, (std::vector<float>{0.25f, 0.25f, 0.5f, 0.75f}));
    auto small = MakeHitRegion(Shape(1, points), {0, 0, 80, 40});
    // The same fractions on a rectangle twice the size: left is 100 + 0.25 * 160 = 140 and bottom
    // is 100 + 0.75 * 80 = 160.
    auto moved = MakeHitRegion(Shape(1, points), {100, 100, 160, 80});
    ASSERT_TRUE(small && moved);
    EXPECT_EQ(small->Bounds(), (plat::Rect{20, 10, 40, 30}));
    EXPECT_EQ(moved->Bounds(), (plat::Rect{140, 120, 180, 160}));
    // A view of no size keeps its pixels (no division by zero).
    std::vector<float> kept{20, 10};
    // One zero side is enough to refuse; the y value is not divided by the valid height either.
    EXPECT_FALSE(NormaliseShapePoints(kept, 0, 40));
    EXPECT_EQ(kept, (std::vector<float>{20, 10}));
}

TEST(LayoutEngine, GapSearch) {
    // room is what the members leave over, and total is the gap times one less than count.
    struct Case {
        float room;
        int32_t count, preferred, gap, total;
    };
    // An exact fit counts, as with room 5 and gap 5. For room 25 and three members there are two
    // gaps: 13 would need 26, so 12 is taken, 24 in total.
    const Case cases[] = {
        {100, 2, 10, 10, 10}, // fits at once
        {5, 2, 10, 5, 5},     // tries 10, 9 ... 5
        {0, 2, 10, 0, 0},     // no gap fits
        {60, 3, 10, 10, 20},  //
        {25, 3, 20, 12, 24},  //
        {50, 2, 0, 0, 0},     // no preferred gap
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that the total is written even when the gap found is 0.
        int32_t total = -1;
        EXPECT_EQ(SearchGap(c.room, c.count, c.preferred, &total), c.gap) << c.room << " " << c.preferred;
        EXPECT_EQ(total, c.total);
    }
}

TEST(LayoutEngine, Placements) {
    // Kind, shown, width, height, and last the preferred width that a text may have.
    const RowItem button{RowItemKind::Fixed, true, 50, 20, 0};
    const RowItem text{RowItemKind::Text, true, 0, 0, 0};
    auto area = [](float w) { return plat::RectF{10, 5, w, 30}; };
    using R = std::optional<plat::RectF>;
    // An expected rectangle of nullopt stands for a member that is not placed.
    struct Case {
        const char* name;
        RowSpec spec;
        std::vector<RowItem> items;
        std::vector<R> expected;
        int32_t gap;
        float textWidth;
    };
    // Fixed members keep their height of 20, while a text takes the area's 30. Text between two
    // buttons in 200: 100 is left over, two gaps of 10 go off, and the text gets 80. Right spacing
    // places the first member outermost, at 10 + 200 - 50 = 160, and the next at 160 - 10 - 50 =
    // 100. Centre: the row is 50 + 10 + 50 = 110 wide, so it starts at 10 + (200 - 110) / 2 = 55.
    // The spread gives each of three members a 100-wide slot, so the 20-wide one starts at 250 -
    // 10 = 240.
    const Case cases[] = {
        {"left, room for the whole gap",
         {area(200), kSpacingLeft, 10, false},
         {button, button},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{70, 5, 50, 20}},
         10,
         0},
        {"left, width 105: the gap shrinks to 5",
         {area(105), kSpacingLeft, 10, false},
         {button, button},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{65, 5, 50, 20}},
         5,
         0},
        {"left, width 100: not wider than the members, they touch",
         {area(100), kSpacingLeft, 10, false},
         {button, button},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{60, 5, 50, 20}},
         0,
         0},
        {"text without a preferred width takes 30 spare pixels, no gap searched",
         {area(80), kSpacingLeft, 10, false},
         {button, text},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{60, 5, 30, 30}},
         0,
         30},
        {"text with 100 to spare and two other members: gaps from 60",
         {area(200), kSpacingLeft, 10, false},
         {button, text, button},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{70, 5, 80, 30}, plat::RectF{160, 5, 50, 20}},
         10,
         80},
        {"text with a preferred width",
         {area(200), kSpacingLeft, 10, false},
         {button, RowItem{RowItemKind::Text, true, 0, 0, 60}},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{70, 5, 60, 30}},
         10,
         60},
        {"last justified against the right end, no gap before it",
         {area(200), kSpacingLeft, 10, true},
         {button, button},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{160, 5, 50, 20}},
         10,
         0},
        {"last justified but wider than the area: at its left end",
         {area(40), kSpacingLeft, 10, true},
         {button, button},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{10, 5, 50, 20}},
         0,
         0},
        {"right spacing",
         {area(200), kSpacingRight, 10, false},
         {button, button},
         {plat::RectF{160, 5, 50, 20}, plat::RectF{100, 5, 50, 20}},
         10,
         0},
        {"centre",
         {area(200), kSpacingCentre, 10, false},
         {button, button},
         {plat::RectF{55, 5, 50, 20}, plat::RectF{115, 5, 50, 20}},
         10,
         0},
        {"centre with members wider than the area starts at its left",
         {area(60), kSpacingCentre, 10, false},
         {button, button},
         {plat::RectF{10, 5, 50, 20}, plat::RectF{60, 5, 50, 20}},
         0,
         0},
        {"even spread of three in 300 centres them at 50, 150, 250",
         {plat::RectF{0, 0, 300, 30}, kSpacingSpread, 10, false},
         {button, button, RowItem{RowItemKind::Other, true, 20, 10, 0}},
         {plat::RectF{25, 0, 50, 20}, plat::RectF{125, 0, 50, 20}, plat::RectF{240, 0, 20, 10}},
         0,
         0},
        {"a hidden member of a row that removes it takes no room",
         {area(200), kSpacingLeft, 10, false},
         {RowItem{RowItemKind::Fixed, false, 50, 20, 0}, button},
         {std::nullopt, plat::RectF{10, 5, 50, 20}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowPlacement p = PlaceRow(c.spec, c.items);
        // Hidden members keep their entry, so indexes match those of the items; a wrong count must
        // stop here before the loop indexes both lists.
        ASSERT_EQ(p.rects.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(p.rects[i], c.expected[i]) << "item " << i;
        EXPECT_EQ(p.gap, c.gap);
        EXPECT_EQ(p.textWidth, c.textWidth);
    }
}

TEST(LayoutEngine, TheBoundsOfAPlacementReachTheOrigin) {
    RowPlacement p = PlaceRow({plat::RectF{10, 5, 200, 30}, kSpacingLeft, 10, false},
                              {RowItem{RowItemKind::Fixed, true, 50, 20, 0}});
    // The member ends at 10 + 50 = 60 and 5 + 20 = 25. The bounds run from 0,0 to there, not from
    // the area's corner at 10,5, and the unused width of the area is not counted.
    EXPECT_EQ(p.bounds, (plat::RectF{0, 0, 60, 25}));
}
