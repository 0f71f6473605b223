/*
 * Holds the rules behind the wizard's setup steps, working on values passed in rather than on
 * pages or the unit. A speaker code is turned into a position, its index in kInputPositionTable,
 * and InputAssignment keeps one channel per position in at_. Load fills that array from a table
 * indexed by channel, stepping and taking channels change it through ClampChannel, and Store
 * writes it back. For the link bus, RestoreLinkSelection builds a selection with partners from the
 * flags, ToggleLinkSlot changes it and TakeLinkSelection returns it to the flags.
 */
#include "wizards/setup_tables.h"

#include <algorithm>

namespace app::wizard {

// ---- welcome page ----

StepChoices ClickStepChoice(StepChoices c, StepChoice which) {
    // Switching a step on drops analysis, which excludes the other steps; switching one off leaves
    // analysis as it was.
    const auto toggle = [&c](int& step) {
        step = step ? 0 : 1;
        if (step)
            c.analysis = 0;
    };
    switch (which) {
    case StepChoice::Custom:
        if (c.analysis)
            c = StepChoices{};
        break;
    case StepChoice::Delay:
        toggle(c.delay);
        break;
    case StepChoice::DeEq:
        toggle(c.deEq);
        break;
    case StepChoice::AutoSwitch:
        toggle(c.autoSwitch);
        break;
    case StepChoice::Analysis:
        // A second click on analysis changes nothing; it is left by choosing Custom or another
        // step.
        if (!c.analysis)
            c = {.analysis = 1, .delay = 0, .deEq = 0, .autoSwitch = 0};
        break;
    }
    return c;
}

StepChoices WithoutAnalysis(StepChoices c) {
    return c.analysis ? StepChoices{} : c;
}

// The FIR flag wins over pass-through, and pass-through counts only when it is exactly 1.
int ProcessingMode(int firFlag, int passThroughFlag) {
    return firFlag ? 1 : passThroughFlag == 1 ? 2 : 0;
}

int NextOverallMemory(int overall) {
    return overall + 1 >= 8 ? 0 : overall + 1;
}

// ---- source type ----

double SensitivityOfType(int masterInputType) {
    return masterInputType == 0 ? 116.0 : 124.0;
}

// ---- master input ----

const std::array<InputPosition, kInputPositions> kInputPositionTable = {{
    {14, 75}, {46, 76},  {80, 77},  {112, 78}, {144, 79},  {184, 80},  {1, 81},
    {33, 82}, {3, 83},   {35, 84},  {20, 85},  {52, 86},   {65, 87},   {97, 88},
    {84, 89}, {116, 90}, {129, 91}, {148, 92}, {212, 154}, {244, 155},
}};

namespace {

// These are positions, not codes. Each right entry mirrors the left one at the same place:
// position 0 has code 14, position 1 has code 46.
constexpr int kFrontLeftSide[] = {0, 6, 8, 10};
constexpr int kFrontRightSide[] = {1, 7, 9, 11};
constexpr int kSubwooferPosition = 5;
// Counted from zero, so these are channels 11 and 12.
constexpr int kTopChannels[] = {10, 11};

bool Assigned(const std::array<int, kInputPositions>& at, const int* positions, size_t n) {
    return std::any_of(positions, positions + n, [&at](int p) { return at[static_cast<size_t>(p)] >= 0; });
}

} // namespace

int PositionOfCode(int code) {
    for (int p = 0; p < kInputPositions; ++p)
        if (kInputPositionTable[static_cast<size_t>(p)].code == code)
            return p;
    return -1;
}

// The top three bits of a code are its group and the low five its role; the mirror keeps the role
// and moves the group by 32. Thus 14 gives 46 and 46 gives 14, while 144 and 184 lie in groups
// without a mirror and give -1.
int MirrorCode(int code) {
    if (code < 0 || code > 0xFF)
        return -1;
    const int group = code & 0xE0, role = code & 0x1F;
    switch (group) {
    case 0:
    case 64:
    case 192:
        return group + 32 + role;
    case 32:
    case 96:
    case 224:
        return group - 32 + role;
    default:
        return -1;
    }
}

// ClampChannel keeps these positions off channels 11 and 12 in a twelve-channel layout, even when
// no other channel is free.
bool IsRestrictedPosition(int position) {
    return (position >= 0 && position <= 3) || (position >= 8 && position <= 11) || position == 14 ||
           position == 15;
}

// The group number is the code divided by 32: code 84 gives 2, whose list holds its position 14.
// Group 5, that of code 184, gets an empty list.
std::vector<int> PositionsOfGroup(int group) {
    switch (group) {
    case 0:
        return {0, 6, 8, 10};
    case 1:
        return {1, 7, 9, 11};
    case 2:
        return {2, 12, 14};
    case 3:
        return {3, 13, 15};
    case 4:
        return {4, 16, 17};
    case 6:
        return {18};
    case 7:
        return {19};
    default:
        return {};
    }
}

std::vector<int> OfferedCodes(const int fullRange[5], int masterInputType, bool analysis) {
    std::vector<int> codes;
    // A full-range entry offers one code for the whole speaker, otherwise a code for each part.
    const auto add = [&codes](bool full, std::initializer_list<int> whole, std::initializer_list<int> parts) {
        codes.insert(codes.end(), full ? whole : parts);
    };
    add(fullRange[0] != 0, {14}, {20, 3, 1});
    add(fullRange[1] != 0, {46}, {52, 35, 33});
    if (masterInputType != 2) {
        add(fullRange[2] != 0, {80}, {84, 65});
        add(fullRange[3] != 0, {112}, {116, 97});
        add(fullRange[4] != 0, {144}, {148, 129});
        codes.push_back(184);
        if (analysis)
            codes.insert(codes.end(), {212, 244});
    }
    return codes;
}

InputAssignment::InputAssignment(int channelCount, bool twelveChannels)
    : count_(channelCount), twelve_(twelveChannels) {
    at_.fill(kNoChannel);
}

// Gives the lowest channel that no position holds, or -1 when there is none. The channel in except
// is passed over even if it is free.
int InputAssignment::FirstFreeChannel(int except, bool skipTop) const {
    for (int c = 0; c < count_; ++c) {
        if (c == except || (skipTop && (c == kTopChannels[0] || c == kTopChannels[1])))
            continue;
        if (std::find(at_.begin(), at_.end(), c) == at_.end())
            return c;
    }
    return -1;
}

int InputAssignment::ClampChannel(int previous, int wanted, int position) const {
    int high = count_ - 1;
    // Channels 11 and 12 open up only to an unrestricted position, and only once the lower ten are
    // taken, leaving the previous channel out of that search. For a restricted position moving
    // from 9 to 10, wanted runs on to 12 and is then clamped back to 9.
    if (twelve_ && (IsRestrictedPosition(position) || FirstFreeChannel(previous, true) >= 0)) {
        high = 9;
        // Past channels 11 and 12 in the direction of the move (a move of 0 would never leave).
        const int direction = wanted - previous;
        while ((wanted == 10 || wanted == 11) && direction != 0)
            wanted += direction;
    }
    return std::clamp(wanted, 0, std::max(high, 0));
}

bool InputAssignment::Step(int position, int step) {
    const int old = ChannelOf(position);
    const int now = ClampChannel(old, old + step, position);
    at_[static_cast<size_t>(position)] = now;
    return now != old;
}

// Passing target - 1 as the previous channel makes this an upward move of one, so ClampChannel has
// a direction to skip in.
bool InputAssignment::SetTarget(int position, int target) {
    const int old = ChannelOf(position);
    const int now = ClampChannel(target - 1, target, position);
    at_[static_cast<size_t>(position)] = now;
    return now != old;
}

void InputAssignment::StepPair(int code, bool down) {
    const int position = PositionOfCode(code);
    if (position < 0 || ChannelOf(position) < 0)
        return;
    int left = position, right = PositionOfCode(MirrorCode(code));
    // A member without a channel is not shown: it must not get one unseen.
    if (right >= 0 && ChannelOf(right) < 0)
        right = -1;
    // The member with the lower code leads, whichever of the two was clicked.
    if (right >= 0 && kInputPositionTable[static_cast<size_t>(right)].code < code)
        std::swap(left, right);
    // A pair moves by two so that neighbours do not land on each other's channel; a lone position
    // moves by one.
    const int d = (right >= 0 ? 2 : 1) * (down ? -1 : 1);
    // If the left member is already at the limit, the right one stays too and the pair keeps its
    // spacing.
    if (!Step(left, d) || right < 0)
        return;
    Step(right, d);
    // Clamping can put both on the last channel. With ten channels and a pair on 8 and 9, a step
    // up puts both on 9, and moving the left one back restores 8 and 9.
    if (ChannelOf(left) == ChannelOf(right))
        Step(left, d > 0 ? -1 : 1);
}

// Gives the code and its mirror the lowest free channels, lower code first, and returns the
// positions served. A pair is served whole or not at all.
std::vector<int> InputAssignment::TakeFreeChannels(int code) {
    std::vector<int> given;
    int left = PositionOfCode(code), right = PositionOfCode(MirrorCode(code));
    if (left < 0)
        return given;
    if (right >= 0 && kInputPositionTable[static_cast<size_t>(right)].code < code)
        std::swap(left, right);
    const int a = FirstFreeChannel(-1, false);
    if (a >= 0) {
        SetTarget(left, a);
        given.push_back(left);
    }
    if (right < 0)
        return given;
    // This search must follow the SetTarget above, or it would find the same channel again.
    const int b = FirstFreeChannel(-1, false);
    if (b < 0) {
        Clear(left);
        given.clear();
        return given;
    }
    SetTarget(right, b);
    given.push_back(right);
    return given;
}

// Replaces the whole assignment. Channels are read in ascending order, so the lower ten are in
// place before entries for channels 11 and 12 are clamped against them.
void InputAssignment::Load(const int* table, int entries) {
    ClearAll();
    for (int c = 0; c < std::min(entries, count_); ++c) {
        const int p = table[c];
        // Entries of another layout (or a damaged file) name no position here.
        if (p < 0 || p >= kInputPositions)
            continue;
        at_[static_cast<size_t>(p)] = ClampChannel(c - 1, c, p);
    }
}

// Channels without a position get 255, which Load skips as out of range. If two positions share a
// channel, the higher position overwrites the lower, so HasDuplicates matters before storing.
void InputAssignment::Store(int* table, int entries) const {
    std::fill(table, table + entries, 255);
    for (int p = 0; p < kInputPositions; ++p) {
        const int c = ChannelOf(p);
        if (c >= 0 && c < count_ && c < entries)
            table[c] = p;
    }
}

// Marks every position involved in a clash, not just the later one; positions without a channel
// never clash.
std::array<bool, kInputPositions> InputAssignment::Duplicates() const {
    std::array<bool, kInputPositions> twice{};
    for (size_t p = 0; p < at_.size(); ++p)
        for (size_t q = 0; q < at_.size(); ++q)
            if (p != q && at_[p] >= 0 && at_[p] == at_[q])
                twice[p] = true;
    return twice;
}

bool InputAssignment::HasDuplicates() const {
    const auto twice = Duplicates();
    return std::find(twice.begin(), twice.end(), true) != twice.end();
}

// One assigned position on each side is enough.
bool InputAssignment::FrontsAssigned() const {
    return Assigned(at_, kFrontLeftSide, std::size(kFrontLeftSide)) &&
           Assigned(at_, kFrontRightSide, std::size(kFrontRightSide));
}

int InputAssignment::CountAssigned(bool withSubwoofer) const {
    int n = 0;
    for (int p = 0; p < kInputPositions; ++p)
        if (ChannelOf(p) >= 0 && (withSubwoofer || p != kSubwooferPosition))
            ++n;
    return n;
}

// ---- link-bus page ----

int SlotByteOf(int group, int k) {
    // Left groups take even bytes and right groups odd ones, so a right slot is its left slot plus
    // 0x21: group 0 with k = 1 gives 2, group 32 gives 35. Group 128 counts down, k = 0 giving 129
    // and k = 1 giving 128.
    switch (group) {
    case 0:
    case 64:
    case 192:
        return group + 2 * k;
    case 32:
    case 96:
    case 224:
        return group + 2 * k + 1;
    case 160:
        return 0xA0 + k;
    case 128:
        return 0x81 - k;
    default:
        return -1;
    }
}

LinkSelection RestoreLinkSelection(const std::array<int, kSpeakerSlots>& flags, bool twin,
                                   int twinSubwoofer) {
    LinkSelection s;
    const auto pair = [&s](int a, int b) {
        s.partner[static_cast<size_t>(a)] = b;
        s.partner[static_cast<size_t>(b)] = a;
    };
    for (int slot = 0; slot < kSpeakerSlots; ++slot) {
        const int flag = flags[static_cast<size_t>(slot)];
        // A negative flag marks a slot that takes no part; it is neither selected nor paired from
        // here.
        if (flag < 0)
            continue;
        const int slotByte = kSpeakerSlotCodes[static_cast<size_t>(slot)];
        switch (slotByte & 0xE0) {
        case 0:
        case 64:
        case 192:
            s.selected[static_cast<size_t>(slot)] = flag;
            if (!twin) {
                const int mirror = SpeakerSlotOf(slotByte + 0x21);
                if (mirror >= 0) {
                    pair(slot, mirror);
                    s.selected[static_cast<size_t>(mirror)] = flag;
                }
            }
            break;
        case 32:
        case 96:
        case 224:
            // Twin units drive the right side from the second unit: its outputs keep their own
            // flags. Otherwise the left slot has decided.
            if (twin)
                s.selected[static_cast<size_t>(slot)] = flag;
            break;
        case 128:
        case 160: {
            s.selected[static_cast<size_t>(slot)] = flag;
            // With twin units and a twinSubwoofer of 2, the two slots of group 160 stay unpaired
            // and toggle separately.
            const bool split = (slotByte & 0xE0) == 160 && twin && twinSubwoofer == 2;
            // Flipping the lowest bit finds the neighbour, such as 160 and 161.
            const int other = SpeakerSlotOf(slotByte ^ 1);
            if (!split && other >= 0 && flags[static_cast<size_t>(other)] >= 0)
                pair(slot, other);
            break;
        }
        default:
            break;
        }
    }
    return s;
}

// Both partners are flipped, not set alike, so two that differed before still differ afterwards.
void ToggleLinkSlot(LinkSelection& s, int slot) {
    if (slot < 0 || slot >= kSpeakerSlots)
        return;
    s.selected[static_cast<size_t>(slot)] ^= 1;
    const int other = s.partner[static_cast<size_t>(slot)];
    if (other >= 0)
        s.selected[static_cast<size_t>(other)] ^= 1;
}

// Returns 1 if any slot was switched on, -1 if slots were only switched off, and 0 if nothing
// changed. The flags are updated in place, so a second call with the same selection returns 0.
int TakeLinkSelection(const LinkSelection& s, std::array<int, kSpeakerSlots>& flags) {
    int change = 0;
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if (flags[slot] < 0)
            continue;
        const int selected = s.selected[slot] ? 1 : 0;
        // A slot switched on settles the result, overriding an earlier -1; the loop still runs on
        // to write the remaining flags.
        if (change != 1) {
            if (!flags[slot] && selected)
                change = 1;
            else if (flags[slot] && !selected)
                change = -1;
        }
        flags[slot] = selected;
    }
    return change;
}

} // namespace app::wizard
