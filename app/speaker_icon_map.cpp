/*
 * Creates the speaker icons of a car picture, finds them by id and places them in centred rows and
 * columns. The constructor fills three arrays, for ids, offsets and controls, which share the
 * index of the icon table, so an index found in one is valid in the others. ArrangeGroups sorts
 * the caller's ids and passes them to Layout with the panel's size. Layout itself touches no
 * control: it asks for sizes and reports moves through callbacks.
 */
#include "app/speaker_icon_map.h"
#include "model/setup/speaker_codes.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace app {
namespace {

// The code is added to the map's base id. Its bits 5 to 7 give the group: 39 is 32 + 7, so group
// 1.
struct IconEntry {
    int code;
    float offset;
};

// The icons by group; the marked ones sit 7 units towards the car's centre line.
constexpr IconEntry kIconTable[SpeakerIconMap::kIcons] = {
    {20, 7},  {7, 7},   {3, 7},   {1, 7},    {0, 7},   {2, 0},   {4, 0},   {5, 0},    {8, 0},   {9, 0},
    {12, 0},  {15, 0},  {16, 0},  {17, 0},   {6, 0},   {10, 0},  {11, 0},  {13, 0},   {14, 0},  {18, 0},
    {19, 0},  {21, 0},  {22, 0},  {52, -7},  {39, -7}, {35, -7}, {33, -7}, {32, -7},  {34, 0},  {36, 0},
    {37, 0},  {40, 0},  {41, 0},  {44, 0},   {47, 0},  {48, 0},  {49, 0},  {38, 0},   {42, 0},  {43, 0},
    {45, 0},  {46, 0},  {50, 0},  {51, 0},   {53, 0},  {54, 0},  {84, 7},  {67, 7},   {65, 7},  {76, 0},
    {80, 0},  {69, 0},  {78, 0},  {116, -7}, {99, -7}, {97, -7}, {108, 0}, {112, 0},  {101, 0}, {110, 0},
    {148, 0}, {129, 0}, {144, 0}, {183, 0},  {185, 0}, {184, 0}, {212, 7}, {244, -7},
};

} // namespace

// Null positions put every group at the origin. Where add is empty or returns null, the slot stays
// null and the other methods pass over it.
SpeakerIconMap::SpeakerIconMap(int32_t baseId, toolkit::InterfaceCtrl* host, const plat::PointF positions[8],
                               const std::function<toolkit::ObjectCtrl*(int32_t id)>& add)
    : baseId_(baseId), host_(host) {
    for (int g = 0; g < 8; ++g)
        positions_[g] = positions ? positions[g] : plat::PointF{};
    for (int i = 0; i < kIcons; ++i) {
        // Layout reads the group from the id itself, so baseId must have its low eight bits clear
        // for the icons to keep their groups.
        ids_[i] = baseId + kIconTable[i].code;
        offsets_[i] = kIconTable[i].offset;
        icons_[i] = add ? add(ids_[i]) : nullptr;
        if (icons_[i]) {
            icons_[i]->SetEnable(0);
            icons_[i]->SetVisible(0);
        }
    }
}

void SpeakerIconMap::HideAll() {
    for (toolkit::ObjectCtrl* icon : icons_) {
        if (icon) {
            icon->SetEnable(0);
            icon->SetVisible(0);
        }
    }
}

// Searches one by one because the table is not in code order. Gives -1 for an unknown id.
int SpeakerIconMap::IndexOfCode(int32_t id) const {
    for (int i = 0; i < kIcons; ++i)
        if (ids_[i] == id)
            return i;
    return -1;
}

// Null means either an unknown id or an icon that was not created.
toolkit::ObjectCtrl* SpeakerIconMap::ControlOfCode(int32_t id) const {
    const int i = IndexOfCode(id);
    return i < 0 ? nullptr : icons_[i];
}

void SpeakerIconMap::ArrangeGroups(int32_t* ids, int* indexOut, int count) {
    if (!ids || count <= 0)
        return;
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions instead of ids, which yields indexOut as well: ids 39, 7, 33 become 7, 33,
    // 39 with indexOut 1, 2, 0. Equal ids keep their order.
    std::stable_sort(order.begin(), order.end(), [ids](int a, int b) { return ids[a] < ids[b]; });
    // Collected apart, since ids is still being read through order.
    std::vector<int32_t> sorted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        sorted[static_cast<size_t>(i)] = ids[order[static_cast<size_t>(i)]];
        if (indexOut)
            indexOut[i] = order[static_cast<size_t>(i)];
    }
    std::copy(sorted.begin(), sorted.end(), ids);
    const plat::SizeF panel = host_ ? host_->GetSize() : plat::SizeF{};
    Layout(
        ids, count, positions_, panel.width, panel.height, offsets_, ids_,
        [this](int32_t id) {
            toolkit::ObjectCtrl* icon = ControlOfCode(id);
            return icon ? icon->GetSize() : plat::SizeF{};
        },
        [this](int32_t id, float x, float y) {
            if (toolkit::ObjectCtrl* icon = ControlOfCode(id))
                icon->Move(x, y);
        });
}

// Works in two passes per group: the first adds up the icons' lengths, the second places them one
// after another. Groups 128 and 160 form rows, the others columns.
void SpeakerIconMap::Layout(const int32_t* sortedIds, int count, const plat::PointF positions[8], float width,
                            float height, const std::array<float, kIcons>& offsets,
                            const std::array<int32_t, kIcons>& ids, const SizeOf& sizeOf,
                            const MoveTo& moveTo) {
    for (int group : kGroupOrder) {
        const int g = group >> 5;
        const bool horizontal = group == 128 || group == 160;
        // Room for four ids; a fifth of the same group is left where it is.
        int32_t collected[kGroupRoom];
        int n = 0;
        float sum = 0;
        for (int i = 0; i < count && n < kGroupRoom; ++i) {
            const int32_t id = sortedIds[i];
            // Skipped ids use up none of the four places. Without the last test, 255 would count
            // as a member of group 224.
            if (id <= 0 || (id & 0xE0) != group || (id & 0xFF) == 0xFF)
                continue;
            collected[n++] = id;
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
                const plat::SizeF s = sizeOf(id);
                sum += horizontal ? s.width : s.height;
            }
        }
        // Half the total length before the centre: at 0.5 of a width of 400, two icons 30 wide
        // start at 200 - 30 = 170 and 200.
        float x = positions[g].x * width - sum / 2;
        float y = positions[g].y * height - sum / 2;
        for (int k = 0; k < n; ++k) {
            const auto it = std::find(ids.begin(), ids.end(), collected[k]);
            if (it == ids.end())
                continue;
            const plat::SizeF s = sizeOf(collected[k]);
            // Across the row or column each icon is centred by its own size, so icons of different
            // sizes still line up.
            if (horizontal)
                y = positions[g].y * height - s.height / 2;
            else
                x = positions[g].x * width - s.width / 2;
            // The offset goes into this move only, not into the running x, so it does not shift
            // the icons that follow.
            moveTo(collected[k], x + offsets[static_cast<size_t>(it - ids.begin())], y);
            if (horizontal)
                x += s.width;
            else
                y += s.height;
        }
    }
}

} // namespace app
