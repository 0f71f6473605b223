// The rules of the first configuration pages as tables: step choices, the master input's
// channel assignment (clamping round channels 11 and 12, pairs, duplicates, the input table)
// and the link-bus slots (partners, restoring, what leaving reports).

#include "wizards/setup_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace app::wizard;

// ---- welcome page ----

TEST(StepChoicesTable, ClicksFollowTheirRules) {
    // The four flags are analysis, delay, de-equalisation and automatic switching, in that order,
    // so {0, 0, 1, 0} means de-equalisation alone. Analysis excludes the three steps, yet all four
    // may be off, which is why none differs from analysis.
    const StepChoices all{0, 1, 1, 1}, analysis{1, 0, 0, 0}, none{0, 0, 0, 0};
    struct Case {
        const char* name;
        StepChoices before;
        StepChoice click;
        StepChoices after;
    } cases[] = {
        {"custom turns analysis off and every step on", analysis, StepChoice::Custom, all},
        {"custom without analysis changes nothing", {0, 0, 1, 0}, StepChoice::Custom, {0, 0, 1, 0}},
        {"analysis turns every step off", all, StepChoice::Analysis, analysis},
        {"analysis while on changes nothing", analysis, StepChoice::Analysis, analysis},
        {"a step turned on ends analysis", analysis, StepChoice::DeEq, {0, 0, 1, 0}},
        {"a step turned off leaves analysis off", all, StepChoice::Delay, {0, 0, 1, 1}},
        {"the last step off leaves all off", {0, 0, 0, 1}, StepChoice::AutoSwitch, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClickStepChoice(c.before, c.click), c.after) << c.name;
    EXPECT_EQ(WithoutAnalysis(analysis), all);
    // With analysis already off the choices come back untouched, so a user's partial selection is
    // not widened to every step.
    EXPECT_EQ(WithoutAnalysis({0, 0, 1, 0}), (StepChoices{0, 0, 1, 0}));
}

TEST(StepChoicesTable, ModesSensitivitiesAndOverallMemory) {
    EXPECT_EQ(ProcessingMode(0, 0), 0);
    EXPECT_EQ(ProcessingMode(1, 1), 1);
    // The second flag counts only while the first is 0: (0, 1) gives 2, but (1, 1) gives 1.
    EXPECT_EQ(ProcessingMode(0, 1), 2);
    EXPECT_EQ(SensitivityOfType(0), 116.0);
    EXPECT_EQ(SensitivityOfType(1), 124.0);
    EXPECT_EQ(SensitivityOfType(2), 124.0);
    EXPECT_EQ(NextOverallMemory(6), 7);
    // Memories are numbered 0 to 7, so the one after 7 wraps round to 0.
    EXPECT_EQ(NextOverallMemory(7), 0);
}

// ---- master input ----

TEST(InputPositionTable, CodesMirrorsAndGroups) {
    // A mirror differs from its code by 32 in either direction: 14 becomes 46 and 52 becomes 20.
    // The centre and subwoofer codes 144, 148 and 184 have none and give -1. Code 2 still mirrors
    // to 34 although it has no position, so a valid mirror does not prove that a position exists.
    struct Case {
        int code, position, mirror;
    } cases[] = {
        {14, 0, 46},  {46, 1, 14},   {1, 6, 33},   {52, 11, 20},   {84, 14, 116},  {97, 13, 65},
        {144, 4, -1}, {148, 17, -1}, {184, 5, -1}, {212, 18, 244}, {244, 19, 212}, {2, -1, 34},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PositionOfCode(c.code), c.position) << c.code;
        EXPECT_EQ(MirrorCode(c.code), c.mirror) << c.code;
    }
    // Restricted positions may not use channels 11 and 12 of a twelve-channel input. The loop
    // checks every position, so the unlisted ones must come out unrestricted too.
    const int restricted[] = {0, 1, 2, 3, 8, 9, 10, 11, 14, 15};
    for (int p = 0; p < kInputPositions; ++p)
        EXPECT_EQ(IsRestrictedPosition(p),
                  std::find(std::begin(restricted), std::end(restricted), p) != std::end(restricted))
            << p;
    EXPECT_EQ(PositionsOfGroup(0), (std::vector<int>{0, 6, 8, 10}));
    EXPECT_EQ(PositionsOfGroup(4), (std::vector<int>{4, 16, 17}));
    EXPECT_TRUE(PositionsOfGroup(5).empty());
}

TEST(InputPositionTable, OfferedCodesByTypeButtonsAndAnalysis) {
    // Each flag says whether one speaker group is full range: front left, front right, rear left,
    // rear right, centre. A 0 replaces the group's single code with its separate drivers, so split
    // offers 20, 3 and 1 for front left but only 46 for front right.
    const int full[5] = {1, 1, 1, 1, 1}, split[5] = {0, 1, 0, 1, 0};
    EXPECT_EQ(OfferedCodes(full, 0, false), (std::vector<int>{14, 46, 80, 112, 144, 184}));
    EXPECT_EQ(OfferedCodes(full, 0, true), (std::vector<int>{14, 46, 80, 112, 144, 184, 212, 244}));
    EXPECT_EQ(OfferedCodes(split, 1, false), (std::vector<int>{20, 3, 1, 46, 84, 65, 112, 148, 129, 184}));
    // Two channels: the front pair only, whatever else is asked for.
    EXPECT_EQ(OfferedCodes(split, 2, true), (std::vector<int>{20, 3, 1, 46}));
    // The two-channel type also drops 212 and 244, the codes that analysis adds for type 0.
    EXPECT_EQ(OfferedCodes(full, 2, true), (std::vector<int>{14, 46}));
}

// Positions by name for the assignment cases.
constexpr int kFrontLeftFull = 0, kFrontRightFull = 1, kFrontLeftTweeter = 6, kFrontRightTweeter = 7,
              kFrontLeftWoofer = 10, kRearLeftTweeter = 12, kSubwoofer = 5;

// Builds a twelve-channel assignment from pairs of position and channel. Channels count from 0
// here, so the user's channels 11 and 12 are 10 and 11.
InputAssignment Twelve(std::initializer_list<std::pair<int, int>> taken) {
    InputAssignment a(12, true);
    for (auto [position, channel] : taken)
        a.SetTarget(position, channel);
    return a;
}

TEST(InputAssignmentTable, ClampKeepsTopChannelsForWhatCannotGoElsewhere) {
    // Channels 0-9 all held (by positions 0-9), so 10 and 11 are the only free ones.
    const InputAssignment full = [] {
        InputAssignment a(12, true);
        // The index is the channel and the value is the position holding it; 255 marks a free
        // channel.
        int table[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 255};
        a.Load(table, 12);
        return a;
    }();
    InputAssignment some = Twelve({{kFrontLeftFull, 0}});
    struct Case {
        const char* name;
        // The rows refer to the assignments instead of copying them, so full and some must be
        // declared before the table and outlive it.
        const InputAssignment& a;
        // The previous channel tells the direction of the move. A restricted position going from
        // 12 to 11 is heading down, so it passes over 11 and 10 and lands on 9.
        int previous, wanted, position, result;
    } cases[] = {
        {"restricted position never reaches channel 11", some, 9, 10, kFrontLeftWoofer, 9},
        {"restricted stepping down from above skips back", some, 12, 11, kFrontLeftWoofer, 9},
        {"tweeter kept off while channels are free", some, 9, 10, kRearLeftTweeter, 9},
        {"tweeter takes channel 11 when 1-10 are held", full, 9, 10, kRearLeftTweeter, 10},
        {"restricted stays off even when 1-10 are held", full, 9, 10, kFrontLeftWoofer, 9},
        {"below the range clamps to channel 1", some, 0, -1, kSubwoofer, 0},
        {"a move of nothing does not loop", some, 10, 10, kFrontLeftWoofer, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.ClampChannel(c.previous, c.wanted, c.position), c.result) << c.name;
    InputAssignment six(6, false);
    // With six channels the only upper limit is the last index: 6 comes back as 5, even for a
    // restricted position.
    EXPECT_EQ(six.ClampChannel(4, 6, kFrontLeftWoofer), 5);
}

TEST(InputAssignmentTable, ClicksTakeTheLowestFreeChannelsLeftFirst) {
    InputAssignment a(6, false);
    a.SetTarget(kSubwoofer, 0);
    // The right tweeter's click gives the left one the lower channel.
    EXPECT_EQ(a.TakeFreeChannels(33), (std::vector<int>{kFrontLeftTweeter, kFrontRightTweeter}));
    EXPECT_EQ(a.ChannelOf(kFrontLeftTweeter), 1);
    EXPECT_EQ(a.ChannelOf(kFrontRightTweeter), 2);

    // A pair with one free channel gets none.
    InputAssignment b(6, false);
    // Positions 2 to 6 take channels 0 to 4, leaving only channel 5. A pair needs two, and giving
    // one side the last channel would leave the other without.
    for (int p : {2, 3, 4, 5, 6})
        b.SetTarget(p, p - 2);
    EXPECT_TRUE(b.TakeFreeChannels(14).empty());
    EXPECT_EQ(b.ChannelOf(kFrontLeftFull), -1);
    EXPECT_EQ(b.ChannelOf(kFrontRightFull), -1);

    // Twelve channels with only 11 and 12 free: a front woofer lands on 10, a duplicate.
    InputAssignment c(12, true);
    // Channel 9 already belongs to position 6, the front left tweeter. The restricted woofer may
    // not use the free 10 and 11, so it shares 9 and is flagged as a duplicate instead of staying
    // unassigned.
    int table[12] = {12, 13, 14, 15, 16, 17, 2, 3, 4, 6, 255, 255};
    c.Load(table, 12);
    c.TakeFreeChannels(20);
    EXPECT_EQ(c.ChannelOf(kFrontLeftWoofer), 9);
    EXPECT_TRUE(c.Duplicates()[kFrontLeftWoofer]);
    EXPECT_TRUE(c.HasDuplicates());
}

TEST(InputAssignmentTable, StepsMovePairsApart) {
    struct Case {
        const char* name;
        int channels;
        bool twelve;
        // The list does not own its elements. They live as long as the table because each row is
        // brace-initialised in place; a list copied out of a temporary row would dangle.
        std::initializer_list<std::pair<int, int>> before;
        int code;
        bool down;
        // The step applies to the pair whichever side's code is given. From 4 and 5 the right side
        // cannot pass 5, so the left is held at 4 to keep the two apart.
        int left, right; // channels of front left and right full after the step
    } cases[] = {
        {"a pair moves by two", 6, false, {{0, 0}, {1, 1}}, 46, false, 2, 3},
        {"at the top the left stays one below", 6, false, {{0, 4}, {1, 5}}, 14, false, 4, 5},
        {"down at the bottom changes nothing", 6, false, {{0, 0}, {1, 1}}, 14, true, 0, 1},
        {"a restricted pair stops below channel 11", 12, true, {{0, 8}, {1, 9}}, 14, false, 8, 9},
    };
    for (const Case& c : cases) {
        InputAssignment a(c.channels, c.twelve);
        for (auto [p, ch] : c.before)
            a.SetTarget(p, ch);
        a.StepPair(c.code, c.down);
        EXPECT_EQ(a.ChannelOf(kFrontLeftFull), c.left) << c.name;
        EXPECT_EQ(a.ChannelOf(kFrontRightFull), c.right) << c.name;
    }
    // A single position moves by one; a restricted one at 10 stays there.
    InputAssignment single(12, true);
    single.SetTarget(kSubwoofer, 3);
    single.StepPair(184, false);
    EXPECT_EQ(single.ChannelOf(kSubwoofer), 4);
    single.SetTarget(kFrontLeftWoofer, 9);
    single.StepPair(20, false);
    EXPECT_EQ(single.ChannelOf(kFrontLeftWoofer), 9);
    // A member without a channel (not shown) is not given one by its partner's step.
    InputAssignment lone(6, false);
    // Without an assigned partner the step is one channel, 2 to 3, not the pair's two.
    lone.SetTarget(kFrontRightFull, 2);
    lone.StepPair(46, false);
    EXPECT_EQ(lone.ChannelOf(kFrontLeftFull), -1);
    EXPECT_EQ(lone.ChannelOf(kFrontRightFull), 3);
}

TEST(InputAssignmentTable, InputTableRoundTripAndChecks) {
    InputAssignment a(6, false);
    // Entries beyond the positions (a damaged file) name nothing.
    const int table[6] = {0, 1, 99, 255, 5, 184};
    a.Load(table, 6);
    EXPECT_EQ(a.ChannelOf(kFrontLeftFull), 0);
    EXPECT_EQ(a.ChannelOf(kFrontRightFull), 1);
    EXPECT_EQ(a.ChannelOf(kSubwoofer), 4);
    EXPECT_EQ(a.CountAssigned(true), 3);
    EXPECT_EQ(a.CountAssigned(false), 2);
    EXPECT_TRUE(a.FrontsAssigned());
    int out[6];
    a.Store(out, 6);
    // Storing writes only what was understood, so the unusable 99 and 184 come back as 255, the
    // mark of a free channel.
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 1, 255, 255, 5, 255}));
    a.Clear(kFrontRightFull);
    // Both front sides need a channel; losing the right one alone is enough to fail.
    EXPECT_FALSE(a.FrontsAssigned());
    EXPECT_FALSE(a.HasDuplicates());
}

// ---- link bus ----

TEST(LinkSlotTable, SlotBytesBySide) {
    // The byte is the group plus twice k, plus 1 on the right side: group 32 with k = 1 gives
    // 0x23. The centre group 128 runs the other way, 0x81 before 0x80. SlotByteOf does not check
    // k, so 64 with k = 3 still yields 0x46, and it is SpeakerSlotOf that rejects it with -1.
    struct Case {
        int group, k, slotByte, slot;
    } cases[] = {
        {0, 0, 0x00, 0},    {0, 3, 0x06, 3},    {32, 1, 0x23, 5},   {64, 2, 0x44, 10},
        {96, 0, 0x61, 11},  {128, 0, 0x81, 15}, {128, 1, 0x80, 14}, {160, 1, 0xA1, 17},
        {192, 0, 0xC0, 18}, {224, 0, 0xE1, 19}, {64, 3, 0x46, -1},  {192, 1, 0xC2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlotByteOf(c.group, c.k), c.slotByte) << c.group << "/" << c.k;
        EXPECT_EQ(SpeakerSlotOf(c.slotByte), c.slot) << c.group << "/" << c.k;
    }
}

// Flags by slot byte; every other slot without an output.
std::array<int, kSpeakerSlots> Flags(std::initializer_list<std::pair<int, int>> byByte) {
    std::array<int, kSpeakerSlots> flags;
    flags.fill(-1);
    // Each byte must name a real slot, since the -1 for an unknown one would turn into a huge
    // index when cast.
    for (auto [slotByte, flag] : byByte)
        flags[static_cast<size_t>(SpeakerSlotOf(slotByte))] = flag;
    return flags;
}
int At(const LinkSelection& s, int slotByte) {
    return s.selected[static_cast<size_t>(SpeakerSlotOf(slotByte))];
}

TEST(LinkSlotTable, RestoredSelectionAndPartners) {
    const auto flags = Flags({{0x00, 1}, {0x21, 0}, {0x80, 1}, {0x81, 0}, {0xA0, 0}, {0xA1, 1}});
    // One unit: the left slot decides its mirror; centre and subwoofer slots pair up.
    LinkSelection one = RestoreLinkSelection(flags, false, 0);
    // The right slot's own flag is 0, but the mirror takes the 1 of left slot 0x00.
    EXPECT_EQ(At(one, 0x21), 1);
    ToggleLinkSlot(one, SpeakerSlotOf(0x00));
    EXPECT_EQ(At(one, 0x00), 0);
    EXPECT_EQ(At(one, 0x21), 0);
    // Partners flip, they are not copied: two different centre slots stay different.
    ToggleLinkSlot(one, SpeakerSlotOf(0x81));
    // The click raises 0x81 from 0 to 1 and flips its partner 0x80 from 1 to 0.
    EXPECT_EQ(At(one, 0x81), 1);
    EXPECT_EQ(At(one, 0x80), 0);

    // Twin units: each side keeps its own outputs' flags and toggles alone.
    LinkSelection twin = RestoreLinkSelection(flags, true, 1);
    EXPECT_EQ(At(twin, 0x00), 1);
    EXPECT_EQ(At(twin, 0x21), 0);
    ToggleLinkSlot(twin, SpeakerSlotOf(0x21));
    EXPECT_EQ(At(twin, 0x00), 1);
    EXPECT_EQ(At(twin, 0xA0), 0);
    ToggleLinkSlot(twin, SpeakerSlotOf(0xA0));
    // Joined subwoofer slots still pair up in twin units: 0xA0 goes to 1, so 0xA1 drops from 1 to
    // 0. Only the left and right speaker slots act alone.
    EXPECT_EQ(At(twin, 0xA1), 0);
    // Split twin subwoofers toggle independently.
    LinkSelection split = RestoreLinkSelection(flags, true, 2);
    // ToggleLinkSlot is told nothing about the units, so the pairing rule chosen when the
    // selection was restored governs later clicks.
    ToggleLinkSlot(split, SpeakerSlotOf(0xA0));
    EXPECT_EQ(At(split, 0xA0), 1);
    EXPECT_EQ(At(split, 0xA1), 1);
}

TEST(LinkSlotTable, LeavingReportsNewLinksFirst) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> flags;    // slot byte, output flag before
        std::initializer_list<std::pair<int, int>> selected; // slot byte, selection
        // 1 means at least one output became linked, -1 that outputs were only unlinked, 0 that
        // nothing changed. A new link outranks an unlink: with 0x00 going off and 0x21 coming on,
        // the result is 1.
        int change;
    } cases[] = {
        {"no change", {{0x00, 1}, {0x21, 0}}, {{0x00, 1}}, 0},
        {"unlinking only", {{0x00, 1}, {0x21, 1}}, {{0x00, 1}}, -1},
        {"linking after an unlink still reports the link", {{0x00, 1}, {0x21, 0}}, {{0x21, 1}}, 1},
        {"slots without outputs count for nothing", {{0x00, 0}}, {{0x00, 0}, {0x23, 1}}, 0},
    };
    for (const Case& c : cases) {
        // This must be a modifiable copy, because TakeLinkSelection writes the selection back into
        // the flags.
        auto flags = Flags(c.flags);
        // Slots that a row does not name stay unselected, which is how the second row unlinks
        // 0x21.
        LinkSelection s;
        for (auto [slotByte, on] : c.selected)
            s.selected[static_cast<size_t>(SpeakerSlotOf(slotByte))] = on;
        EXPECT_EQ(TakeLinkSelection(s, flags), c.change) << c.name;
        for (int slot = 0; slot < kSpeakerSlots; ++slot) {
            // Slots at -1 have no output to receive the selection, so only the others are
            // compared.
            if (flags[static_cast<size_t>(slot)] >= 0) {
                EXPECT_EQ(flags[static_cast<size_t>(slot)], s.selected[static_cast<size_t>(slot)]) << c.name;
            }
        }
    }
}

} // namespace
