// The records of the setup model on their own: speaker codes, default
// crossovers, equaliser records, sources, positions and the memory bank.
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/speaker_codes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SpeakerCodes, StereoPartners) {
    // A code is 0x1200 plus group plus role, so 0x1221 is group 32 with role 1. Left and right
    // groups lie 32 apart, and the partner keeps the role. In group 160 the roles form the pair
    // instead: 0x12B7 is role 23 and 0x12B9 role 25. The single subwoofer, role 24, and the centre
    // have no partner and give -1.
    const struct {
        int code, partner;
    } cases[] = {{0x1201, 0x1221},
                 {0x1221, 0x1201},
                 {0x1200 + 64 + 20, 0x1200 + 96 + 20},
                 {0x1200 + 96 + 3, 0x1200 + 64 + 3},
                 {0x12B7, 0x12B9},
                 {0x12B9, 0x12B7},
                 {0x1200 + 192 + 1, 0x1200 + 224 + 1},
                 {0x1200 + 224 + 1, 0x1200 + 192 + 1},
                 {0x1200 + 160 + 24, -1},
                 {0x1200 + 128 + 1, -1},
                 {0x120E, 0x122E}};
    for (const auto& c : cases)
        EXPECT_EQ(StereoPartnerCode(c.code), c.partner) << std::hex << c.code;
}

// The crossover depends on the whole list of roles at a position, not on the role alone: role 1
// gets 16000 to 5000 in the three-way list but 9000 to 5000 in the four-way one.
TEST(SpeakerCodes, DefaultCrossoversByRoleAndPosition) {
    const int front3[] = {1, 3, 20};
    const int rear2[] = {1, 20};
    const int single20[] = {20};
    const int sub[] = {24};
    // A four-way side, whose bands meet at 9000, 5000 and 800.
    const int supers[] = {0, 1, 4, 7};
    // Special cases among the rows: a lone role 20 takes the top pass type with 16000 to 100,
    // group 192 gets pass type 0 whatever its roles are, and role 14 succeeds although its list
    // doesn't contain it.
    const struct {
        int role, group;
        const int* roles;
        int count;
        CrossoverDefault expected;
    } cases[] = {
        {1, 0, front3, 3, {2, 16000, 5000}}, {3, 0, front3, 3, {3, 5000, 500}},
        {20, 32, front3, 3, {1, 500, 50}},   {1, 64, rear2, 2, {3, 9000, 5000}},
        {20, 96, rear2, 2, {1, 5000, 50}},   {20, 0, single20, 1, {2, 16000, 100}},
        {24, 160, sub, 1, {1, 150, 50}},     {3, 192, front3, 3, {0, 16000, 100}},
        {0, 0, supers, 4, {2, 16000, 9000}}, {1, 0, supers, 4, {3, 9000, 5000}},
        {4, 0, supers, 4, {3, 5000, 800}},   {7, 32, supers, 4, {3, 800, 200}},
        {14, 0, single20, 1, {0, 5000, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " group " << c.group);
        // Starting from -1 shows that a successful call writes all three values.
        CrossoverDefault d{-1, -1, -1};
        EXPECT_TRUE(DefaultCrossoverForRole(c.role, c.group, c.roles, c.count, d));
        EXPECT_EQ(d.passType, c.expected.passType);
        EXPECT_EQ(d.lowPassFrequency, c.expected.lowPassFrequency);
        EXPECT_EQ(d.highPassFrequency, c.expected.highPassFrequency);
    }
    // A role missing from its list, or above 25, leaves the values as they were.
    for (int role : {3, 26}) {
        // Role 3 is a valid number but isn't in the rear list, while 26 is out of range. Both must
        // return false without touching the record, so a caller can preset its own values.
        CrossoverDefault d{7, 1.0, 2.0};
        EXPECT_FALSE(DefaultCrossoverForRole(role, 0, rear2, 2, d));
        EXPECT_EQ(d.passType, 7);
    }
}

TEST(SpeakerCodes, FirSlopesMapToIirSlopes) {
    // A FIR slope goes up to the next multiple of 12 and is held between 12 and 48: 18 gives 24,
    // 42 gives 48, 0 gives 12 and 54 gives 48.
    const int cases[][2] = {{18, 24}, {48, 48}, {6, 12},  {0, 12}, {30, 36},
                            {42, 48}, {12, 12}, {24, 24}, {54, 48}};
    for (const auto& c : cases)
        EXPECT_EQ(IirSlopeForFirSlope(c[0]), c[1]) << c[0];
}

TEST(SpeakerCodes, OldCodesOfFilesBefore220) {
    // Old groups were 16 apart and are doubled, so 48 becomes 96. Values outside 0 to 80, here 96
    // and -1, become 255.
    const int groups[][2] = {{0, 0},    {16, 32},  {32, 64},  {48, 96},
                             {64, 128}, {80, 160}, {96, 255}, {-1, 255}};
    for (const auto& g : groups)
        EXPECT_EQ(MapOldGroupCode(g[0]), g[1]);
    // Old roles were plain numbers from 0 to 9, and the list gives the present role for each, so 5
    // becomes 20, the woofer.
    const int roles[] = {1, 3, 5, 12, 16, 20, 14, 23, 24, 25};
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(MapOldRoleCode(r), roles[r]);
    // Numbers outside that range give 31, which is also the mark of an empty role slot in a
    // position.
    EXPECT_EQ(MapOldRoleCodeOfOutput(10), 31);
    EXPECT_EQ(MapOldRoleCodeOfOutput(-3), 31);
}

TEST(OutputChannelRecord, ConstructionAndAssignment) {
    OutputChannel out;
    EXPECT_EQ(out.used, 0);
    EXPECT_EQ(out.role, 14);
    EXPECT_EQ(out.speakerCode, 0x120E);
    // Even an unassigned output has a partner code, derived by the same rule: role 14 in the group
    // 32 higher.
    EXPECT_EQ(out.partnerCode, 0x122E);
    EXPECT_EQ(out.channelNumber, -1);
    // Any of the memories would do; one other than 0 shows that construction doesn't stop at the
    // first.
    const OutputMemoryBlock& b = out.blocks[5];
    EXPECT_EQ(b.eqLink, 1);
    EXPECT_EQ(b.allPassA, -1);
    EXPECT_EQ(b.level, 0.0);
    EXPECT_EQ(b.crossoverFlags3[4], 1);
    EXPECT_EQ(b.iir->family, 1);
    EXPECT_EQ(b.iir->lowPassFrequency, 10000.0);
    EXPECT_EQ(b.fir->highPassFrequency, 5000.0);

    const int roles[] = {23, 25};
    // Role 25 selects position 6 although the group, 160, is the same as for position 5. It also
    // brings the R in the name and the partner with role 23.
    out.AssignSpeaker(-1, 7, 160, 25, roles, 2, 1);
    EXPECT_EQ(out.positionIndex, 6);
    EXPECT_EQ(out.speakerCode, 0x12B9);
    EXPECT_EQ(out.partnerCode, 0x12B7);
    EXPECT_EQ(std::u16string(out.name), u"Subwoofer R");
    // Assignment sets level and crossover in every memory. The section count above 0 shows that
    // the filter has been worked out as well, not just its corner values stored.
    for (const OutputMemoryBlock& block : out.blocks) {
        EXPECT_EQ(block.level, -3.0);
        EXPECT_EQ(block.iir->passType, 1);
        EXPECT_EQ(block.iir->lowPassFrequency, 150.0);
        EXPECT_GT(block.iir->sectionCount, 0);
    }
}

TEST(OutputChannelRecord, Names) {
    const int roles[] = {1, 3, 20};
    // A name is the position's name, a space and the role's name. Group 160 has no position name
    // for an ordinary role, which leaves the leading space. The centre with an unknown role keeps
    // just its position name, and a group that doesn't exist gives an empty name.
    const struct {
        int group, role;
        std::u16string name;
    } cases[] = {{0, 1, u"Front Left Tweeter"}, {224, 3, u"Surround Right Midrange"},
                 {160, 20, u" Woofer"},         {160, 24, u"Subwoofer"},
                 {128, 30, u"Center"},          {100, 30, u""}};
    for (const auto& c : cases) {
        // A fresh output for each row, so no earlier name can pass for the result.
        OutputChannel out;
        out.AssignSpeaker(0, 1, c.group, c.role, roles, 3, 0);
        EXPECT_EQ(std::u16string(out.name), c.name);
    }
}

TEST(OutputChannelRecord, LevelsClampAndMemoryCopyKeepsAllPassIndexes) {
    OutputChannel out;
    // Levels are held between -40 and 0.
    out.SetLevel(0, 3.0);
    EXPECT_EQ(out.blocks[0].level, 0.0);
    out.SetLevel(0, -55.0);
    EXPECT_EQ(out.blocks[0].level, -40.0);

    // The source still has -1 in both indexes, so a copy that took them along would show up as a
    // changed 4 or 5.
    out.blocks[1].allPassA = 4;
    out.blocks[1].allPassB = 5;
    out.blocks[0].fir->lowPassSlope = 36;
    out.blocks[0].delay->trim = 9;
    out.blocks[0].crossoverFlags2[2] = 0;
    out.CopyMemory(0, 1);
    EXPECT_EQ(out.blocks[1].allPassA, 4);
    EXPECT_EQ(out.blocks[1].allPassB, 5);
    EXPECT_EQ(out.blocks[1].fir->lowPassSlope, 36);
    EXPECT_EQ(out.blocks[1].delay->trim, 9);
    EXPECT_EQ(out.blocks[1].crossoverFlags2[2], 0);
    // The source's level was last clamped to -40, and that is the value carried over.
    EXPECT_EQ(out.blocks[1].level, -40.0);
}

TEST(OutputChannelRecord, FirCrossoverBecomesIirExceptInTheSkippedMemory) {
    OutputChannel out;
    // Family 0 differs from the 1 that a new record has. It tells converted memories, which return
    // to 1, from the one left alone.
    for (OutputMemoryBlock& b : out.blocks) {
        b.fir->passType = 3;
        b.fir->lowPassSlope = 18;
        b.fir->highPassSlope = 6;
        b.fir->invert = 1;
        b.iir->family = 0;
    }
    // The argument names the memory to skip. In the others the slopes go through the mapping
    // above, 18 to 24 and 6 to 12, while pass type and inversion carry over unchanged.
    out.ConvertFirToIir(4);
    EXPECT_EQ(out.blocks[0].iir->family, 1);
    EXPECT_EQ(out.blocks[0].iir->passType, 3);
    EXPECT_EQ(out.blocks[0].iir->lowPassSlope, 24);
    EXPECT_EQ(out.blocks[0].iir->highPassSlope, 12);
    EXPECT_EQ(out.blocks[0].iir->invert, 1);
    EXPECT_EQ(out.blocks[4].iir->family, 0);
}

TEST(OutputChannelRecord, CopiesHeaderAndCrossovers) {
    const int roles[] = {1, 20};
    OutputChannel from, to;
    from.AssignSpeaker(-1, 9, 96, 20, roles, 2, 1);
    from.selected = 1;
    from.channelFlag = 1;
    // The header covers the assignment: code, position, name, use and the channel flag. Selection,
    // unit index and partner code stay those of the target, so a caller that needs them has to set
    // them itself.
    to.CopyHeaderFrom(from);
    EXPECT_EQ(to.used, 1);
    EXPECT_EQ(to.speakerCode, from.speakerCode);
    EXPECT_EQ(to.positionIndex, 3);
    EXPECT_EQ(to.channelFlag, 1);
    EXPECT_EQ(std::u16string(to.name), u"Rear Right Woofer");
    EXPECT_EQ(to.selected, 0);
    EXPECT_EQ(to.unitIndex, 0);
    EXPECT_EQ(to.partnerCode, 0x122E);

    from.blocks[2].iir->lowPassFrequency = 321.0;
    from.blocks[2].fir->lowPassFrequency = 654.0;
    from.blocks[2].crossoverFlag = 0;
    // The last argument decides how much is taken: 0 copies the IIR crossover and its flag but
    // leaves the FIR one at its default, 10 brings the FIR crossover too.
    to.CopyCrossoverFrom(from, 2, 0);
    EXPECT_EQ(to.blocks[2].iir->lowPassFrequency, 321.0);
    EXPECT_EQ(to.blocks[2].fir->lowPassFrequency, 10000.0);
    EXPECT_EQ(to.blocks[2].crossoverFlag, 0);
    to.CopyCrossoverFrom(from, 2, 10);
    EXPECT_EQ(to.blocks[2].fir->lowPassFrequency, 654.0);
}

TEST(EqualiserRecords, ParametricResetFullAndReduced) {
    ParametricEq13 peq;
    // Sections 0 and 12 are the two ends, with their own types and switched off. The eleven
    // between them are type 2 and on.
    EXPECT_EQ(peq.sections[0].type, 0);
    EXPECT_EQ(peq.sections[0].enabled, 0);
    EXPECT_EQ(peq.sections[0].bandwidth, 20.0);
    EXPECT_EQ(peq.sections[12].type, 1);
    EXPECT_EQ(peq.sections[12].enabled, 0);
    for (int i = 1; i <= 11; ++i) {
        EXPECT_EQ(peq.sections[i].type, 2);
        EXPECT_EQ(peq.sections[i].enabled, 1);
    }
    EXPECT_EQ(peq.sections[7].frequency, 1000.0);
    EXPECT_EQ(peq.sections[7].bandwidth, 200.0);
    EXPECT_EQ(peq.sections[7].phase, -90.0);

    peq.sections[9].gain = 4.0;
    // The reduced form keeps sections 1 and 2 on and turns sections 3 to 6 into type 5, off. It
    // isn't a full reset, for the gain set in section 9 survives.
    peq.Reset(-1, 1);
    EXPECT_EQ(peq.sections[1].enabled, 1);
    EXPECT_EQ(peq.sections[2].enabled, 1);
    for (int i = 3; i <= 6; ++i) {
        EXPECT_EQ(peq.sections[i].type, 5);
        EXPECT_EQ(peq.sections[i].enabled, 0);
    }
    EXPECT_EQ(peq.sections[9].gain, 4.0);
}

TEST(EqualiserRecords, CompactSectionsOfTargetCurves) {
    std::vector<uint8_t> bytes;
    BodyWriter out(bytes);
    // Each section is three doubles, frequency, gain and q, so section i holds 100 * (i + 1), -i
    // and 0.5 + i.
    for (int i = 0; i < 15; ++i) {
        out.Double(100.0 * (i + 1));
        out.Double(-1.0 * i);
        out.Double(0.5 + i);
    }
    // A marker behind the last section, used below to show where reading stopped.
    out.Int(12345);
    ParametricEq13 peq;
    BodyReader in(bytes);
    // Types aren't stored but follow from the place: the first section read gets 0, the last 1 and
    // those between 2. Bandwidth isn't in the data either and is set by the reader.
    peq.ReadCompact(in, 3);
    EXPECT_EQ(peq.sections[0].type, 0);
    EXPECT_EQ(peq.sections[1].type, 2);
    EXPECT_EQ(peq.sections[2].type, 1);
    EXPECT_EQ(peq.sections[2].frequency, 300.0);
    EXPECT_EQ(peq.sections[2].q, 2.5);
    EXPECT_EQ(peq.sections[2].bandwidth, 20.0);
    EXPECT_EQ(peq.sections[0].enabled, 1);
    // Only three sections were read, so the fourth keeps its default frequency.
    EXPECT_EQ(peq.sections[3].frequency, 115.0);
    // More sections than the record holds: all are consumed, thirteen kept.
    BodyReader all(bytes);
    peq.ReadCompact(all, 15);
    // The marker comes out right only if all fifteen sections were consumed. Stopping after
    // thirteen would misalign whatever follows in the body.
    EXPECT_EQ(all.Int(), 12345);
    EXPECT_EQ(peq.sections[12].frequency, 1300.0);
    // Section 12 is the last one kept but not the last one read, so it has type 2 and not the
    // closing type 1.
    EXPECT_EQ(peq.sections[12].type, 2);
}

TEST(EqualiserRecords, SectionSettersClamp) {
    EqSection s;
    EXPECT_EQ(s.section.type, 2);
    EXPECT_EQ(s.section.frequency, 50.0);
    EXPECT_EQ(s.section.q, 2.0);
    EXPECT_EQ(s.section.bandwidth, 25.0);
    // The frequency of this section is held between 20 and 100, so 250 ends at 100.
    s.SetFrequency(250);
    EXPECT_EQ(s.section.frequency, 100.0);
    s.SetQ(0.01);
    EXPECT_EQ(s.section.q, 0.1);
    s.SetGain(20.0);
    EXPECT_EQ(s.section.gain, 12.0);
    // The combined setter applies the same kind of limits to both values. The gain range isn't
    // symmetric: 12 at the top, -15 at the bottom.
    s.SetFrequencyGain(5.0, -30.0);
    EXPECT_EQ(s.section.frequency, 20.0);
    EXPECT_EQ(s.section.gain, -15.0);
}

TEST(EqualiserRecords, GraphicBandsKeepBothGains) {
    GraphicEq31 g;
    // The gain comes first and the band second; swapped arguments would still compile.
    g.SetBandGain(-4.5, 30);
    EXPECT_EQ(g.bands[30].gain, -4.5);
    EXPECT_EQ(g.bands[30].gainCopy, -4.5);
    GraphicEq31 copy;
    copy.CopyFrom(&g);
    EXPECT_EQ(copy.bands[30].gain, -4.5);
    // The filter differs from that of an untouched band, so the copy has coefficients for the new
    // gain and not just the number.
    EXPECT_NE(copy.bands[30].coefficients.b0, GraphicEq31().bands[30].coefficients.b0);
}

TEST(SourceRecord, ConstructionBySource) {
    // Source 0 has six inputs and the all-pass switch on, source 2 two inputs and the switch off.
    InputEq master(0), optical(2);
    EXPECT_EQ(master.inputCount, 6);
    EXPECT_EQ(optical.inputCount, 2);
    EXPECT_EQ(master.allPassSwitch, 1);
    EXPECT_EQ(optical.allPassSwitch, 0);
    EXPECT_EQ(optical.sensitivityPresent, 0);
    EXPECT_EQ(master.sensitivities[11], 124.0);
    // 255 marks an entry that routes nothing. The first two are routed, which is why input 1 is in
    // use and input 2 is not.
    EXPECT_EQ(master.table6[2], 255);
    EXPECT_EQ(master.table12[1], 1);
    EXPECT_EQ(master.inputs[1].used, 1);
    EXPECT_EQ(master.inputs[2].used, 0);
    EXPECT_EQ(master.inputs[0].crossoverHighPassFrequency, 48000.0);
    EXPECT_EQ(std::u16string(optical.name), u"OPTICAL 1");
    EXPECT_EQ(master.inputCurves[5]->GetKind(), 8);
    EXPECT_EQ(master.allPassCurves[0]->GetBandCount(), 4);
    // The all-pass points lie evenly on the log scale of 19..21000 Hz.
    const double expected[4] = {61.09, 196.45, 631.66, 2031.10};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(master.inputs[0].flattener1[k].frequency, expected[k], 0.01);
}

TEST(SourceRecord, CountsRoutedInputs) {
    // The result counts routed entries, not inputs in use: 18 counts although it marks no input.
    // 255 and negative values don't count, so the last row, with five entries other than 255,
    // gives 4.
    const struct {
        int mode;
        std::vector<int> entries;
        int count;
        std::vector<int> used;
    } cases[] = {{0, {18, 255, 255, 255, 255, 255}, 1, {}},
                 {0, {0, 1, 255, 255, 255, 255}, 2, {0, 1}},
                 {0, {6, 9, 14, 13, 17, 5}, 6, {0, 1, 2, 3, 4, 5}},
                 {1, {19, 12, 255, 16, -4, 255, 255, 255, 255, 255, 255, 7}, 4, {1, 2, 4}}};
    for (const auto& c : cases) {
        // A new source 0 has input 1 marked as used, so the first row also shows that old marks
        // are cleared by the count.
        InputEq s(0);
        s.inputMode = c.mode;
        // Mode 1 reads the table of twelve, otherwise the table of six applies. A row has to fill
        // its table completely or the defaults of the remaining entries would be counted too.
        int* table = c.mode == 1 ? s.table12 : s.table6;
        std::copy(c.entries.begin(), c.entries.end(), table);
        EXPECT_EQ(s.CountUsedInputs(), c.count);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.inputs[i].used, std::count(c.used.begin(), c.used.end(), i) ? 1 : 0) << "input " << i;
    }
}

TEST(SourceRecord, AlignmentAndCopy) {
    InputEq s(0);
    s.UpdateInputAlignment();
    // With no delays the largest is 0 and there is nothing to align.
    EXPECT_EQ(s.delayAlignment[5], 0);
    s.delayA[0] = 10;
    s.delayA[1] = 30;
    s.delayA[2] = 20;
    s.UpdateInputAlignment();
    // Each input waits for the largest delay less its own: 30 - 10 = 20, 30 - 30 = 0, 30 - 20 =
    // 10, and those without a delay wait the full 30.
    const int expected[12] = {20, 0, 10, 30, 30, 30, 30, 30, 30, 30, 30, 30};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(s.delayAlignment[i], expected[i]);

    InputEq copy(0);
    s.inputMode = 1;
    s.active = 1;
    s.inputs[3].correction[7] = 0.5;
    copy.CopyFrom(s);
    // The input count follows the copied mode, twelve for mode 1. The active flag and the delays
    // belong to the target and aren't overwritten, while the correction values are.
    EXPECT_EQ(copy.inputCount, 12);
    EXPECT_EQ(copy.active, 0);
    EXPECT_EQ(copy.delayA[1], 0);
    EXPECT_EQ(copy.inputs[3].correction[7], 0.5);
    // Copying again over the twelve-input state shows that the count also shrinks back.
    s.inputMode = 0;
    copy.CopyFrom(s);
    EXPECT_EQ(copy.inputCount, 6);
}

TEST(PositionRecord, RolesAndCurvesIntoSections) {
    InputChannelEq pos(0);
    EXPECT_EQ(pos.group, 0);
    EXPECT_EQ(std::u16string(pos.name), u"Front Left");
    EXPECT_EQ(InputChannelEq(6).group, 160);
    EXPECT_EQ(std::u16string(InputChannelEq(6).name), u"Subwoofer");

    OutputChannel outs[6];
    // Five outputs go to group 0 and the last, role 9, to group 32, so it must not appear among
    // the roles of Front Left.
    const int roleOf[6] = {20, 3, 1, 7, 5, 9};
    const int roles[] = {1};
    for (int i = 0; i < 6; ++i)
        outs[i].AssignSpeaker(0, i, i == 5 ? 32 : 0, roleOf[i], roles, 1, 0);
    OutputChannel* all[6];
    for (int i = 0; i < 6; ++i)
        all[i] = &outs[i];
    pos.UpdateRoles(all, 6);
    // The first four roles met, 20, 3, 1 and 7, fill the slots and end up in ascending order. Role
    // 5 comes fifth and raises only the count, so roleCount can't serve as a bound for reading the
    // slots.
    EXPECT_EQ(pos.roleCount, 5); // a fifth output counts without a slot
    EXPECT_EQ(pos.roles[0], 1);
    EXPECT_EQ(pos.roles[1], 3);
    EXPECT_EQ(pos.roles[2], 7);
    EXPECT_EQ(pos.roles[3], 20);
    EXPECT_EQ(pos.inUse, 1);

    ParametricEq13& peq = *pos.slots[3].peq;
    // Copies by value, taken before the conversion writes to the same equaliser.
    const SectionRecord section11 = peq.sections[11];
    const SectionRecord section1 = peq.sections[1];
    // One flag for each memory: only memory 3 is marked for conversion.
    const int fir[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    pos.slots[3].curveEnable = 1;
    pos.ApplyCurvesToSections(fir);
    EXPECT_EQ(pos.slots[3].curveEnable, 0);
    // Bands 0 to 7 go to sections 3 to 10 and band 8 to section 12, which stays off. Sections 1
    // and 11 aren't targets. The curve is disabled afterwards, since its shape now lives in the
    // sections.
    EXPECT_EQ(peq.sections[12].frequency, pos.slots[3].curve->GetBandFrequency(8));
    EXPECT_EQ(peq.sections[12].enabled, 0);
    EXPECT_EQ(peq.sections[3].frequency, pos.slots[3].curve->GetBandFrequency(0));
    EXPECT_EQ(peq.sections[10].frequency, pos.slots[3].curve->GetBandFrequency(7));
    EXPECT_EQ(peq.sections[11].frequency, section11.frequency);
    EXPECT_EQ(peq.sections[1].frequency, section1.frequency);
}

TEST(PositionRecord, CopiesAMemoryFromAnotherPosition) {
    InputChannelEq from(0), to(1);
    from.slots[2].peq->sections[5].gain = 4.0;
    from.slots[2].graphic->SetBandGain(2.0, 3);
    from.slots[2].curveEnable = 1;
    // Differs from the target's 1, to show that the link flag isn't part of the copy.
    from.slots[2].linkFlag = 0;
    to.CopyMemoryFrom(from, 2);
    EXPECT_EQ(to.slots[2].peq->sections[5].gain, 4.0);
    EXPECT_EQ(to.slots[2].graphic->bands[3].gain, 2.0);
    EXPECT_EQ(to.slots[2].curveEnable, 1);
    EXPECT_EQ(to.slots[2].linkFlag, 1);
    EXPECT_EQ(to.slots[1].peq->sections[5].gain, 0.0);
}

TEST(MemoryBankRecord, DynamicEqSplits) {
    DynamicEq d;
    EXPECT_EQ(d.mode, 2);
    EXPECT_EQ(d.GetSplitFrequency(0), 300.0);
    // The lower split is held between 25 and 2000.
    d.SetSplitFrequency(0, 10);
    EXPECT_EQ(d.GetSplitFrequency(0), 25.0);
    d.SetSplitFrequency(0, 2500);
    EXPECT_EQ(d.GetSplitFrequency(0), 2000.0);
    // Brought back to 300 because the upper split can't go below one and a half times the lower:
    // 300 * 1.5 = 450, which is why 400 is raised. Its upper limit is 18000.
    d.SetSplitFrequency(0, 300);
    d.SetSplitFrequency(1, 400);
    EXPECT_EQ(d.GetSplitFrequency(1), 450.0);
    d.SetSplitFrequency(1, 20000);
    EXPECT_EQ(d.GetSplitFrequency(1), 18000.0);
    // The three bands are a Linkwitz-Riley split, the middle one inverted.
    EXPECT_LT(d.bandFilters[1][0].b0 * d.bandFilters[1][1].b0, 0.0);
}

TEST(MemoryBankRecord, ResetsAndCopies) {
    MemoryBank bank;
    EXPECT_EQ(bank.masterLevel1, -45.0);
    EXPECT_EQ(bank.pcMode, 1);
    EXPECT_EQ(bank.memories[7]->source, 3);
    // A response block starts as a single 1 followed by 0, which passes the signal unchanged.
    EXPECT_EQ(bank.memories[0]->responseBlocks[2][0], 1.0);
    EXPECT_EQ(bank.memories[0]->responseBlocks[2][1], 0.0);

    bank.autoAux.levelB = -7.0;
    bank.autoAux.levelA = -7.0;
    // With the first argument 0 levelB is kept while levelA still returns to -40. With 1 levelB is
    // reset as well, to -20.
    bank.Reset(0, 0, 0);
    EXPECT_EQ(bank.autoAux.levelB, -7.0);
    EXPECT_EQ(bank.autoAux.levelA, -40.0);
    bank.Reset(1, 0, 0);
    EXPECT_EQ(bank.autoAux.levelB, -20.0);

    bank.secondE8Flag = 1;
    bank.ResetMemory(7, 0);
    // The second argument sets the FIR mode of the memory being reset.
    bank.ResetMemory(2, 1);
    EXPECT_EQ(bank.memories[7]->source, 3);
    EXPECT_EQ(bank.memories[2]->source, 2);
    EXPECT_EQ(bank.memories[2]->firMode, 1);

    MemoryPreset& from = *bank.memories[1];
    // These values differ from the target's, so the checks after the copy show what is carried
    // over. Enable flag, equaliser mode and bass boost mode stay with the target; the selector,
    // band levels, splits and boost gain are copied.
    from.eqEnable = 1;
    from.eqMode = 0;
    from.graphicSelector = 3;
    from.dynamicEq->SetBandLevel(2, 1, -9.0);
    from.dynamicEq->SetSplitFrequency(1, 5000);
    from.bassBoost->modeValue = 1;
    from.bassBoost->gain = 6.0;
    bank.CopyMemory(1, 2);
    const MemoryPreset& to = *bank.memories[2];
    EXPECT_EQ(to.eqEnable, 0);
    EXPECT_EQ(to.eqMode, 2);
    EXPECT_EQ(to.graphicSelector, 3);
    EXPECT_EQ(to.dynamicEq->GetBandLevel(2, 1), -9.0);
    EXPECT_EQ(to.dynamicEq->GetSplitFrequency(1), 5000.0);
    EXPECT_EQ(to.bassBoost->gain, 6.0);
    EXPECT_EQ(to.bassBoost->modeValue, 0);

    bank.memories[0]->eqMode = 1;
    bank.memories[6]->eqMode = 1;
    // -1 stands for the whole set of memories, checked here at 0 and 6.
    bank.ResetMemory(-1, 0);
    EXPECT_EQ(bank.memories[0]->eqMode, 2);
    EXPECT_EQ(bank.memories[6]->eqMode, 2);

    MemoryBank other;
    other.autoAux.byteD = 77;
    other.passThroughMemory = 6;
    other.specialMemoryFlag = 1;
    other.memories[3]->firMode = 1;
    // With 0 the shared values such as the pass-through number are taken, but the FIR mode of the
    // memories isn't; with 1 it follows too. The special memory flag is left out of the shared
    // values.
    bank.CopySharedFrom(other, 0);
    EXPECT_EQ(bank.autoAux.byteD, 77);
    EXPECT_EQ(bank.passThroughMemory, 6);
    EXPECT_EQ(bank.specialMemoryFlag, 0);
    EXPECT_EQ(bank.memories[3]->firMode, 0);
    bank.CopySharedFrom(other, 1);
    EXPECT_EQ(bank.memories[3]->firMode, 1);

    // The pass-through memory resets without FIR.
    bank.passThroughFlag = 1;
    bank.passThroughMemory = 4;
    // The second argument asks for FIR in all memories, and memory 5 gets it, but memory 4 is the
    // pass-through memory and stays at 0. The flag and the number therefore have to be set before
    // the reset.
    bank.Reset(1, 1, 0);
    EXPECT_EQ(bank.memories[4]->firMode, 0);
    EXPECT_EQ(bank.memories[5]->firMode, 1);
}

} // namespace
