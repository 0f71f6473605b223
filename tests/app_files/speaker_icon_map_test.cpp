// The speaker icon map's layout: rows and columns per group, ids that are never placed, the
// sort with its index, and the room for four ids per group.
#include "app/speaker_icon_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

using app::SpeakerIconMap;

constexpr int32_t kBase = 0x1200;

struct Moves {
    std::map<int32_t, std::pair<float, float>> at;
    int count = 0;
};

// Every icon 10 x 20; the panel 1000 x 500; group g sits at (0.1 g, 0.5).
Moves RunLayout(std::vector<int32_t> ids) {
    plat::PointF positions[8];
    for (int g = 0; g < 8; ++g)
        positions[g] = {0.1f * static_cast<float>(g), 0.5f};
    SpeakerIconMap map(kBase, nullptr, positions, nullptr);
    std::array<int32_t, SpeakerIconMap::kIcons> all{};
    std::array<float, SpeakerIconMap::kIcons> offsets{};
    for (int i = 0; i < SpeakerIconMap::kIcons; ++i)
        all[static_cast<size_t>(i)] = map.CodeAt(i);
    offsets[static_cast<size_t>(map.IndexOfCode(kBase + 20))] = 7; // the one offset the cases use
    // The sort as ArrangeGroups makes it, then the layout.
    std::vector<int> order(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ids[a] < ids[b]; });
    std::vector<int32_t> sorted;
    for (int i : order)
        sorted.push_back(ids[static_cast<size_t>(i)]);
    Moves m;
    SpeakerIconMap::Layout(
        sorted.data(), static_cast<int>(sorted.size()), positions, 1000, 500, offsets, all,
        [](int32_t) {
            return plat::SizeF{10, 20};
        },
        [&](int32_t id, float x, float y) {
            m.at[id] = {x, y};
            ++m.count;
        });
    return m;
}

TEST(SpeakerIconMap, TableAndLookups) {
    SpeakerIconMap map(kBase, nullptr, nullptr, nullptr);
    EXPECT_EQ(map.CodeAt(0), kBase + 20);
    EXPECT_EQ(map.CodeAt(67), kBase + 244);
    EXPECT_EQ(map.IndexOfCode(kBase + 129), 61);
    EXPECT_EQ(map.IndexOfCode(kBase + 23), -1);
    EXPECT_EQ(SpeakerIconMap::GroupOf(kBase + 183), 5);
    EXPECT_EQ(map.ControlOfCode(kBase + 129), nullptr);
}

// A column of four for a vertical group, a row for group 128; ids without icon, 0 and low
// byte 0xFF are never placed.
TEST(SpeakerIconMap, GroupsFormCentredRowsAndColumns) {
    const Moves m = RunLayout({kBase + 0, kBase + 1, kBase + 2, kBase + 3, kBase + 129, kBase + 144,
                               kBase + 23, 0, kBase + 0xFF, -5});
    EXPECT_EQ(m.count, 6);
    // Group 0 at x 0, y 250: a column of 80 starting at 210.
    EXPECT_EQ(m.at.at(kBase + 0), std::make_pair(-5.0f, 210.0f));
    EXPECT_EQ(m.at.at(kBase + 3), std::make_pair(-5.0f, 270.0f));
    // Group 128 (number 4) at x 400: a row of 20 from 390, centred on y 250.
    EXPECT_EQ(m.at.at(kBase + 129), std::make_pair(390.0f, 240.0f));
    EXPECT_EQ(m.at.at(kBase + 144), std::make_pair(400.0f, 240.0f));
    EXPECT_EQ(m.at.count(kBase + 23), 0u);
}

// A fifth id of a group is left out; the first four keep their places.
TEST(SpeakerIconMap, FifthIdOfAGroupIsNotPlaced) {
    const Moves m = RunLayout({kBase + 5, kBase + 4, kBase + 3, kBase + 2, kBase + 1, kBase + 129});
    EXPECT_EQ(m.count, 5);
    EXPECT_EQ(m.at.count(kBase + 5), 0u);
    EXPECT_EQ(m.at.at(kBase + 1).second, 210.0f);
}

TEST(SpeakerIconMap, ArrangeSortsWithIndex) {
    SpeakerIconMap map(kBase, nullptr, nullptr, nullptr);
    int32_t ids[] = {kBase + 40, kBase + 0xFF, kBase + 1, 0};
    int index[4] = {};
    map.ArrangeGroups(ids, index, 4);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 4),
              (std::vector<int32_t>{0, kBase + 1, kBase + 40, kBase + 0xFF}));
    EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{3, 2, 0, 1}));
}

} // namespace
