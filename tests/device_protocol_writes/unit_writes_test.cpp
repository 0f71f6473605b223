// Request bytes of the memory, bracket and unit-wide writes and of the output channel
// writes, on both sides of their build gates; write-then-read through the simulated unit.
#include "tests/device_protocol_writes/write_fixture.h"

#include "device/link_status.h"

using namespace writetest;

namespace {

// One row of the request table: run call against a unit of the given build, then compare the
// return value and the bytes that arrived. An empty expected still goes with result, so a write
// the build does not take has to answer 0 and stay silent instead of reporting an error.
struct Case {
    const char* name;
    unsigned build;
    std::function<int(device::DeviceProtocol&)> call;
    Bytes expected; // the whole request; empty: nothing may be sent
    int result = 0;
};

class UnitWriteBytes : public WriteTest {};

TEST_F(UnitWriteBytes, SharedSettingsAndSelections) {
    // Settings for the byte 1 cases. On is bit 0, selector 5 sits in bits 1-3 as 0x0A, switch A is
    // bit 4 and switch B bit 5: 0x01 + 0x0A + 0x10 + 0x20 = 0x3B. Bytes A to D get different
    // values so that swapped fields show up.
    auto aux = [](int type, int on) {
        AutoAuxSettings a;
        a.on = on;
        a.selector = 5;
        a.switchA = 1;
        a.switchB = 1;
        a.byteA = 7;
        a.byteB = 9;
        a.type = type;
        a.byteC = 3;
        a.byteD = 4;
        return a;
    };
    // Small arguments share a byte: SelectMemory keeps three bits, 13 & 7 = 5; SelectPreset packs
    // 6 + (3 << 3) = 0x1E; ResetMemory shifts, 5 << 5 = 0xA0; WriteModeC4 gives 5 + (1 << 3) + (3
    // << 4) = 0x3D. Master levels go out in half-dB steps counted from -60 and -12: -3.25 gives
    // 56.75 * 2 = 113.5, cut to 113, and -1 gives 22. Clamping comes first, so -70 becomes 0 and
    // 10 becomes 6 dB, which is 36.
    const std::vector<Case> cases = {
        {"BeginUpdate 255 drops the bit", 255, [](auto& p) { return p.BeginUpdate(1); }, {0xC1}},
        {"BeginUpdate 256 carries it", 256, [](auto& p) { return p.BeginUpdate(1); }, {0xC1, 0x01}},
        {"EndUpdate", 330, [](auto& p) { return p.EndUpdate(); }, {0xC0}},
        {"SelectMemory", 330, [](auto& p) { return p.SelectMemory(13); }, {0xE6, 5}},
        {"SelectPreset", 330, [](auto& p) { return p.SelectPreset(6, 3); }, {0xE7, 0x1E}},
        {"SelectActiveSource", 330, [](auto& p) { return p.SelectActiveSource(3); }, {0xC3, 3}},
        {"ResetMemory", 330, [](auto& p) { return p.ResetMemory(5); }, {0xCF, 0xA0}},
        {"WriteFlagE8 255", 255, [](auto& p) { return p.WriteFlagE8(1, 1); }, {0xE8, 0x01}},
        {"WriteFlagE8 256", 256, [](auto& p) { return p.WriteFlagE8(1, 1); }, {0xE8, 0x03}},
        {"WriteFlagEF 210", 210, [](auto& p) { return p.WriteFlagEF(1); }, {}},
        {"WriteFlagEF 211", 211, [](auto& p) { return p.WriteFlagEF(1); }, {0xEF, 0x01}},
        {"WritePowerOnHiLevel", 330, [](auto& p) { return p.WritePowerOnHiLevel(1); }, {0xEC, 1}},
        {"WritePowerDelay",
         330,
         [](auto& p) { return p.WritePowerDelay(0x1234, 0x0302); },
         {0xEE, 0x34, 0x12, 0x02, 0x03}},
        {"WriteMasterLevels clamps",
         330,
         [](auto& p) { return p.WriteMasterLevels(-70, 10); },
         {0xC7, 0, 36}},
        {"WriteMasterLevels truncates",
         330,
         [](auto& p) { return p.WriteMasterLevels(-3.25, -1); },
         {0xC7, 113, 22}},
        {"WriteMasterLevels -0.6 dB",
         330,
         [](auto& p) { return p.WriteMasterLevels(-0.6, 6); },
         {0xC7, 118, 36}},
        {"WriteModeC4", 330, [](auto& p) { return p.WriteModeC4(5, 1, 3); }, {0xC4, 0x3D}},
        {"WriteOptionLevel 271", 271, [](auto& p) { return p.WriteOptionLevel(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gates look at the build when a command runs, so one connection can stand for each
        // build in turn.
        SetBuild(c.build);
        EXPECT_EQ(Sent([&] { return c.call(*protocol); }, c.result), c.expected);
    }

    // Auto AUX: the type's bits by build and option level.
    struct AuxCase {
        unsigned build;
        int type, optionLevel;
        uint8_t byte1;
        // 16 bytes in the rows below build 306 and 31 from there on, where byte C, byte D and
        // level C join the request.
        size_t length;
    };
    const AuxCase auxCases[] = {
        {276, 2, 3, 0x1B, 16}, // no switch B, no type
        {277, 1, 3, 0x3B, 16}, // switch B; type not sent before 306
        {306, 1, 3, 0xBB, 31}, // 306-329: bit 7 for type 1 only
        {329, 2, 3, 0x3B, 31},
        {330, 2, 2, 0xBB, 31}, // 330: bit 7 for 1 or 2, bit 6 for 2 with option level 3
        {330, 2, 3, 0xFB, 31},
        {330, 1, 3, 0xBB, 31},
    };
    for (const AuxCase& c : auxCases) {
        SCOPED_TRACE(c.build);
        SetBuild(c.build);
        // WriteAutoAux has no argument for the option level. ReadOptionLevel takes it from the
        // third byte of this reply and the protocol keeps it, so both steps must come before the
        // write. The two 330 rows with type 2 differ in that level alone: 2 leaves 0xBB, 3 adds
        // bit 6 for 0xFB.
        SetDefaultReply(0xF4, {0x73, 1, static_cast<uint8_t>(c.optionLevel)});
        ASSERT_EQ(protocol->ReadOptionLevel(), 0);
        AutoAuxSettings a = aux(c.type, 1);
        // Levels A to C are given in dB and travel as linear factors: -20 dB is 10^(-20/20) = 0.1
        // and 0 dB is 1.0. plainValue crosses unconverted.
        a.levelA = -20.0;
        a.plainValue = 16500.0;
        a.levelB = 6.0;
        a.levelC = 0.0;
        const Bytes q = Sent([&] { return protocol->WriteAutoAux(&a); });
        // An ASSERT, because the reads at fixed offsets below would run past a shorter request.
        ASSERT_EQ(q.size(), c.length);
        EXPECT_EQ(q[1], c.byte1);
        EXPECT_EQ(q[2], 7);
        EXPECT_EQ(q[3], 9);
        EXPECT_FLOAT_EQ(F32At(q, 4), 0.1f);
        EXPECT_FLOAT_EQ(F32At(q, 8), 16500.0f);
        EXPECT_FLOAT_EQ(F32At(q, 12), Linear(6.0));
        if (c.length == 31) {
            EXPECT_EQ(q[16], 3);
            EXPECT_EQ(q[17], 4);
            EXPECT_FLOAT_EQ(F32At(q, 18), 1.0f);
        }
    }
}

TEST_F(UnitWriteBytes, MemoryTableGongAndOptionLevel) {
    MemoryBank& bank = *host.Model().bank;
    // Memories 0, 3 and 6 are off, so the enable mask has bits 1, 2, 4, 5 and 7, which is 0xB6.
    // Sources 1 to 8 go two to a byte with the even memory in the low nibble, so the first pair is
    // 0x21.
    for (int m = 0; m < 8; ++m) {
        bank.memories[m]->enabled = m % 3 != 0;
        bank.memories[m]->source = m + 1;
    }
    // Byte 2 takes the special memory in bits 0-2 and its flag in bit 3, 6 + 8 = 0x0E. From build
    // 236 the pass-through memory is added from bit 4, 5 << 4 = 0x50, giving 0x5E.
    bank.specialMemory = 6;
    bank.specialMemoryFlag = 1;
    bank.passThroughMemory = 5;
    for (unsigned build : {235u, 236u}) {
        SetBuild(build);
        const Bytes q = Sent([&] { return protocol->WriteMemoryTable(&bank); });
        const uint8_t b2 = build >= 236 ? 0x5E : 0x0E;
        EXPECT_EQ(q, (Bytes{0xED, 0xB6, b2, 0x21, 0x43, 0x65, 0x87})) << build;
    }

    GongSignalSettings gong;
    gong.on = 1;
    gong.byteA = 30;
    gong.byteB = 12;
    gong.level = -20.0;
    // Runs with build 236, left over from the loop above.
    const Bytes g = Sent([&] { return protocol->WriteGongSignal(&gong); });
    ASSERT_EQ(g.size(), 8u);
    EXPECT_EQ((Bytes{g[0], g[1], g[2], g[3]}), (Bytes{0xCA, 1, 30, 12}));
    EXPECT_FLOAT_EQ(F32At(g, 4), 0.1f);

    // 272 is the first build that takes the option level; the table above has 271 staying silent.
    // WriteOptionLevel has no argument: bytes 1 and 2 give back the two values of the reply read
    // just before it.
    SetBuild(272);
    SetDefaultReply(0xF4, {0x73, 1, 4});
    ASSERT_EQ(protocol->ReadOptionLevel(), 0);
    const Bytes o = Sent([&] { return protocol->WriteOptionLevel(); });
    ASSERT_EQ(o.size(), 31u);
    EXPECT_EQ(o[1], 1);
    EXPECT_EQ(o[2], 4);
}

TEST_F(UnitWriteBytes, StoredFlagFollowsOnlyTheWritesThatChangeSettings) {
    auto stored = [&] { return protocol->AreSettingsStored(); };
    ASSERT_EQ(stored(), 1);
    // These three leave the flag at 1, a memory selection clears it and StoreSettings sets it
    // again. The order matters: after SelectMemory the flag would already be 0 and the three calls
    // would prove nothing.
    ASSERT_EQ(protocol->WriteModeC4(2, 1, 0), 0);
    ASSERT_EQ(protocol->WriteFlagE8(1, 0), 0);
    ASSERT_EQ(protocol->BeginUpdate(1), 0);
    EXPECT_EQ(stored(), 1);
    ASSERT_EQ(protocol->SelectMemory(2), 0);
    EXPECT_EQ(stored(), 0);
    ASSERT_EQ(protocol->StoreSettings(), 0);
    EXPECT_EQ(stored(), 1);
    // A refused write leaves the flag alone.
    unit.InjectErrorReply(0x5F);
    // StoreSettings has just set the flag to 1, so a write that cleared it before looking at the
    // reply would be caught here.
    EXPECT_EQ(protocol->WriteMasterLevels(-10, 0), device::DspErrorAck);
    EXPECT_EQ(stored(), 1);
}

TEST_F(UnitWriteBytes, PreconditionsComeBeforeAnyTraffic) {
    const size_t before = RequestCount();
    ASSERT_EQ(protocol->SetPaused(1), 1);
    const size_t afterPause = RequestCount(); // the pause itself reaches the unit
    EXPECT_EQ(afterPause, before + 1);
    EXPECT_EQ(protocol->WriteMasterLevels(0, 0), device::Paused);
    EXPECT_EQ(RequestCount(), afterPause);
    // Releasing the pause sends nothing: the count checked after the next two calls is still
    // afterPause.
    protocol->SetPaused(0);
    // With swMode 0 both calls return 0 without sending, so that 0 does not tell a caller that the
    // unit was reached.
    host.swMode = 0;
    EXPECT_EQ(protocol->StoreSettings(), 0);
    EXPECT_EQ(protocol->RestartUnit(1, 1), 0);
    EXPECT_EQ(RequestCount(), afterPause);
    // Mode 1 is put back so that WriteEqEnable gets as far as the link check; at 0 it could return
    // before noticing the closed link.
    host.swMode = 1;
    protocol->Disconnect(0);
    EXPECT_EQ(protocol->WriteEqEnable(0, 1, 1), device::LinkNotOpen);
    // The option level write does not look at the working mode.
    host.swMode = 0;
    EXPECT_EQ(protocol->WriteOptionLevel(), device::LinkNotOpen);
}

// All writes come before the first read, so a request that overwrote another setting in the unit
// would be noticed too. The reads fill separate objects, not the written ones.
TEST_F(UnitWriteBytes, SharedSettingsReadBackAsWritten) {
    MemoryBank& bank = *host.Model().bank;
    // Both levels lie on the half-dB grid of the request, (60 - 12.5) * 2 = 95 and (12 + 2.5) * 2
    // = 29, which is why the exact comparison below holds. A level between two steps would not
    // survive the trip.
    ASSERT_EQ(protocol->WriteMasterLevels(-12.5, 2.5), 0);
    ASSERT_EQ(protocol->WritePowerDelay(1500, 20), 0);
    ASSERT_EQ(protocol->WritePowerOnHiLevel(1), 0);
    // Enable bits alternate and sources fall from 7 to 0, so swapped nibbles or a shifted memory
    // index give a different table.
    for (int m = 0; m < 8; ++m) {
        bank.memories[m]->enabled = m & 1;
        bank.memories[m]->source = 7 - m;
    }
    bank.specialMemory = 3;
    bank.passThroughMemory = 6;
    ASSERT_EQ(protocol->WriteMemoryTable(&bank), 0);
    AutoAuxSettings aux;
    aux.on = 1, aux.selector = 6, aux.switchA = 0, aux.switchB = 1, aux.type = 1;
    aux.byteA = 11, aux.byteB = 12, aux.byteC = 13, aux.byteD = 14;
    aux.levelA = -30.0, aux.plainValue = 12000.0, aux.levelB = -6.0, aux.levelC = -18.0;
    ASSERT_EQ(protocol->WriteAutoAux(&aux), 0);
    GongSignalSettings gong;
    gong.on = 1, gong.byteA = 40, gong.byteB = 5, gong.level = -26.0;
    ASSERT_EQ(protocol->WriteGongSignal(&gong), 0);
    ASSERT_EQ(protocol->SelectActiveSource(2), 0);

    MemoryBank back;
    double l1 = 0, l2 = 0;
    int d1 = 0, d2 = 0, hi = 0, source = 0;
    ASSERT_EQ(protocol->ReadMasterLevels(&l1, &l2), 0);
    EXPECT_DOUBLE_EQ(l1, -12.5);
    EXPECT_DOUBLE_EQ(l2, 2.5);
    ASSERT_EQ(protocol->ReadPowerDelay(&d1, &d2), 0);
    EXPECT_EQ(d1, 1500);
    EXPECT_EQ(d2, 20);
    ASSERT_EQ(protocol->ReadPowerOnHiLevel(&hi), 0);
    EXPECT_EQ(hi, 1);
    ASSERT_EQ(protocol->ReadMemoryTable(&back), 0);
    for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(back.memories[m]->enabled, m & 1);
        EXPECT_EQ(back.memories[m]->source, 7 - m);
    }
    EXPECT_EQ(back.specialMemory, 3);
    EXPECT_EQ(back.passThroughMemory, 6);
    AutoAuxSettings auxBack;
    ASSERT_EQ(protocol->ReadAutoAux(&auxBack), 0);
    EXPECT_EQ(auxBack.on, 1);
    EXPECT_EQ(auxBack.selector, 6);
    EXPECT_EQ(auxBack.switchB, 1);
    EXPECT_EQ(auxBack.type, 1);
    EXPECT_EQ(auxBack.byteD, 14);
    // The levels cross as float factors and are turned back into dB, so they match only nearly.
    // 12000 fits a float exactly and is compared as it is.
    EXPECT_NEAR(auxBack.levelA, -30.0, 1e-4);
    EXPECT_NEAR(auxBack.levelC, -18.0, 1e-4);
    EXPECT_DOUBLE_EQ(auxBack.plainValue, 12000.0);
    GongSignalSettings gongBack;
    ASSERT_EQ(protocol->ReadGongSignal(&gongBack), 0);
    EXPECT_EQ(gongBack.byteA, 40);
    EXPECT_NEAR(gongBack.level, -26.0, 1e-4);
    ASSERT_EQ(protocol->ReadActiveSource(&source), 0);
    EXPECT_EQ(source, 2);
    // Starts at -1 so that an output left untouched cannot pass for 0. The unit reports 0 because
    // no StoreSettings followed the writes above.
    int stored = -1;
    ASSERT_EQ(protocol->ReadStoredFlag(&stored), 0);
    EXPECT_EQ(stored, 0);
}

// ---- output channels ----

class OutputWriteBytes : public WriteTest {
protected:
    // The base opens the connection first; then the host model gets the default outputs, which the
    // tests pick by array index.
    void SetUp() override {
        WriteTest::SetUp();
        DefaultSetup();
    }
};

TEST_F(OutputWriteBytes, GainDelayTrimsAndLink) {
    // Channels 0, 3, 8 and 12. The mask spans two bytes, low one first: 1 + 8 = 0x09 for channels
    // 0-7 and 1 + 16 = 0x11 for 8-12. Byte 1 has the memory in its top three bits and the relative
    // flag in bit 4: (6 << 5) + 0x10 = 0xD0.
    const int mask[13] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    const Bytes g = Sent([&] { return protocol->WriteOutputGain(6, mask, 1, -6.0); });
    ASSERT_EQ(g.size(), 8u);
    EXPECT_EQ((Bytes{g[0], g[1], g[2], g[3]}), (Bytes{0x82, 0xD0, 0x09, 0x11}));
    EXPECT_FLOAT_EQ(F32At(g, 4), Linear(-6.0));

    // Distance, delay and trim. Byte 1 joins memory and channel, (3 << 5) + 12 = 0x6C. The fourth
    // integer is delay plus trim, 200 - 30 = 170, without the distance.
    OutputDelay delay{100, 200, -30};
    const Bytes d = Sent([&] { return protocol->WriteOutputDelay(3, 12, &delay); });
    ASSERT_EQ(d.size(), 18u);
    EXPECT_EQ(d[1], 0x6C);
    EXPECT_EQ(I32At(d, 2), 100);
    EXPECT_EQ(I32At(d, 6), 200);
    EXPECT_EQ(I32At(d, 10), -30);
    EXPECT_EQ(I32At(d, 14), 170);

    // The channel is in the low nibble, the first switch in bit 4 and the second in bit 5: 11 +
    // 0x10 = 0x1B and 4 + 0x20 = 0x24.
    EXPECT_EQ(Sent([&] { return protocol->WriteChannelLink(11, 1, 0); }), (Bytes{0x85, 0x1B}));
    EXPECT_EQ(Sent([&] { return protocol->WriteChannelLink(4, 0, 1); }), (Bytes{0x85, 0x24}));

    OutputChannel* outputs[20];
    Outputs(outputs);
    for (OutputChannel* o : outputs)
        o->used = 0;
    // Opcode, memory as 2 << 5 = 0x40, and 13 trims of four bytes: 2 + 52 = 54. The request keeps
    // its full length even when no output is used.
    Bytes none(54, 0);
    none[0] = 0x8C;
    none[1] = 0x40;
    EXPECT_EQ(Sent([&] { return protocol->WriteDelayTrims(2, outputs); }), none);
    outputs[7]->used = 1;
    outputs[7]->channelNumber = 12;
    // Trims are placed by channelNumber, not by array index, and come from the block of the memory
    // being written: channel 12 lands at 2 + 48 = 50. The -1 of output 3 would point to 2 - 4 =
    // -2, before the buffer.
    outputs[7]->blocks[2].delay->trim = 77;
    outputs[3]->used = 1;
    outputs[3]->channelNumber = -1; // no unit channel: not sent
    const Bytes t = Sent([&] { return protocol->WriteDelayTrims(2, outputs); });
    EXPECT_EQ(I32At(t, 2 + 4 * 12), 77);
    // Bytes 2 to 49 belong to channels 0-11; all 48 being zero shows that the trim went nowhere
    // else.
    EXPECT_EQ(std::count(t.begin() + 2, t.begin() + 50, 0), 48);
}

TEST_F(OutputWriteBytes, CrossoverOnEverySideOfItsGates) {
    IirCrossover iir;
    iir.family = 1;
    iir.passType = 1;
    iir.lowPassSlope = 12;
    // Slopes are sent as slope / 6 - 1 in three bits each: low-pass 12 gives 1 and high-pass 24
    // gives 3 << 3. With the link in bit 6, byte 3 is 1 + 24 + 64 = 0x59. The FIR has 48 and 18,
    // so 7 + 16 + 64, plus 128 for invert in bit 7: 0xD7.
    iir.highPassSlope = 24;
    iir.lowPassFrequency = 2500.0;
    iir.highPassFrequency = 80.0;
    iir.invert = 0;
    FirCrossover fir;
    fir.passType = 3;
    fir.lowPassSlope = 48;
    fir.highPassSlope = 18;
    fir.lowPassFrequency = 300.0;
    fir.highPassFrequency = 40.0;
    fir.invert = 1;
    // Five entries are 1, but the expected flag byte 0x15 has three bits set, so not every entry
    // travels in it. Of the entries the read-back test compares, 1, 3 and 8 are set here.
    int flags[10] = {1, 1, 0, 1, 0, 0, 1, 0, 1, 0};
    const int through = 1;
    struct CrossoverCase {
        unsigned build;
        bool useFir;
        const int* flags;
        const int* passThrough;
        int surround;
        // The FIR goes out as 0x88 to build 230 and shares 0x81 with the IIR from 231 on.
        uint8_t opcode;
        // The IIR request grows from 12 to 16 bytes at build 265, where byte 12 carries the flags;
        // a null flags pointer gives 0xFF there.
        size_t length;
        // Byte 2 holds the pass type minus one from bit 3 and the family from bit 5: 1 << 5 = 0x20
        // for the low-pass IIR, 2 << 3 = 0x10 for the FIR. Bit 0 is pass-through, sent from build
        // 231. Bit 1 is surround, absent in the 231 row and present in the 256 row: 0x20 + 1 + 2 =
        // 0x23.
        uint8_t byte2, byte3;
        int byte12; // -1: not in the request
    };
    const CrossoverCase cases[] = {
        // Linkwitz-Riley 12 dB low-pass, link on, memory 2, position 0, index 1.
        {230, false, flags, &through, 1, 0x81, 12, 0x20, 0x59, -1},
        {231, false, flags, &through, 1, 0x81, 12, 0x21, 0x59, -1},
        {256, false, flags, &through, 1, 0x81, 12, 0x23, 0x59, -1},
        {264, false, flags, nullptr, 1, 0x81, 12, 0x22, 0x59, -1},
        {265, false, nullptr, nullptr, 0, 0x81, 16, 0x20, 0x59, 0xFF},
        {265, false, flags, nullptr, 0, 0x81, 16, 0x20, 0x59, 0x15},
        // Band-pass FIR: pass code 2, no family, invert on.
        {230, true, flags, nullptr, 0, 0x88, 12, 0x10, 0xD7, -1},
        {231, true, flags, nullptr, 0, 0x81, 12, 0x10, 0xD7, -1},
    };
    for (const CrossoverCase& c : cases) {
        SCOPED_TRACE(c.build);
        SetBuild(c.build);
        const Bytes q = Sent([&] {
            // One of the two filter pointers is set and that picks the kind. With both null, as at
            // the end of this test, the call fails before anything is sent.
            return protocol->WriteCrossover(2, 0, 1, c.surround, 1, c.useFir ? nullptr : &iir,
                                            c.useFir ? &fir : nullptr, c.flags, c.passThrough);
        });
        ASSERT_EQ(q.size(), c.length);
        EXPECT_EQ(q[0], c.opcode);
        // Memory and index: (2 << 5) + (1 << 3) = 0x48; position 0 adds nothing.
        EXPECT_EQ(q[1], 0x48);
        EXPECT_EQ(q[2], c.byte2);
        EXPECT_EQ(q[3], c.byte3);
        EXPECT_FLOAT_EQ(F32At(q, 4), c.useFir ? 300.0f : 2500.0f);
        EXPECT_FLOAT_EQ(F32At(q, 8), c.useFir ? 40.0f : 80.0f);
        if (c.byte12 >= 0) {
            EXPECT_EQ(q[12], c.byte12);
        }
    }
    // Without an explicit pass-through flag the bank's choice for the memory counts.
    SetBuild(330);
    host.Model().bank->passThroughFlag = 1;
    host.Model().bank->passThroughMemory = 2;
    EXPECT_EQ(Sent([&] { return protocol->WriteCrossover(2, 0, 1, 0, 1, &iir, nullptr, flags); })[2], 0x21);
    EXPECT_EQ(Sent([&] { return protocol->WriteCrossover(3, 0, 1, 0, 1, &iir, nullptr, flags); })[2], 0x20);
    EXPECT_TRUE(Sent([&] { return protocol->WriteCrossover(3, 0, 1, 0, 1, nullptr, nullptr, flags); },
                     device::NullPointer)
                    .empty());
}

TEST_F(OutputWriteBytes, ChannelMapByBuild) {
    OutputChannel* outputs[20];
    Outputs(outputs);
    SetupModel& m = host.Model();
    // The default setup: 13 used outputs on channels 0..12. Output 2 drives channel 0
    // (front left, role 20): code 44; output 0 channel 4 (role 1): code 43.
    outputs[2]->channelFlag = 1;
    outputs[9]->used = 0; // channel 7 left without an output
    for (int k = 0; k < 13; ++k)
        m.channelValues[k] = k + 1;

    // Build 230 gets the opcode, 13 speaker codes in channel order, two flag bytes and two bytes
    // of code flags: 18. Bit 0 of byte 14 is the channel flag of output 2 on channel 0. Kind 3 and
    // pass-through are passed in as well, but leave no trace in byte 15.
    SetBuild(230);
    Bytes q = Sent([&] { return protocol->WriteChannelMap(1, 1, 3, m.channelValues, 1, outputs); });
    ASSERT_EQ(q.size(), 18u);
    EXPECT_EQ(q[1 + 0], 44);
    EXPECT_EQ(q[1 + 4], 43);
    EXPECT_EQ(q[1 + 7], 0);
    EXPECT_EQ(q[14], 0x01);
    EXPECT_EQ(q[15], 0x80); // FIR flag only
    // Code flags: role 20 in groups 0/32 maps with flag 0, so none are set here.
    EXPECT_EQ(q[16], 0);
    EXPECT_EQ(q[17], 0);

    // From 231 the 13 roles start at byte 16, where build 230 has its code flags: 1 + 13 + 2 + 13
    // = 29. A channel without an output gets role 31. Pass-through is on here and byte 15 still
    // stays 0.
    SetBuild(231);
    q = Sent([&] { return protocol->WriteChannelMap(0, 1, 0, m.channelValues, 0, outputs); });
    ASSERT_EQ(q.size(), 29u);
    EXPECT_EQ(q[16 + 0], 20);
    EXPECT_EQ(q[16 + 4], 1);
    EXPECT_EQ(q[16 + 7], 31);
    EXPECT_EQ(q[15], 0);

    // At build 290 byte 15 has FIR in bit 7 and pass-through in bit 6, 0xC0. The channel values
    // follow the roles from byte 29, two to a byte with the even channel low, so the first byte is
    // 0x21. Channel 12 has only the low half of byte 35, which leaves the upper half free for
    // flags.
    SetBuild(290);
    q = Sent([&] { return protocol->WriteChannelMap(1, 1, 4, m.channelValues, 1, outputs); });
    ASSERT_EQ(q.size(), 48u);
    EXPECT_EQ(q[15], 0xC0);
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(k % 2 == 0 ? q[29 + k / 2] & 0x0F : q[29 + k / 2] >> 4, (k + 1) & 0x0F) << k;
    }
    EXPECT_EQ(q[35] & 0x30, 0x30); // kind 4 and graphic equalisers
    // The same channelValues are passed, but with pass-through off they go out as zeros. Byte 15
    // is 0x80 for FIR plus 0x20 for the kind.
    q = Sent([&] { return protocol->WriteChannelMap(1, 0, 3, m.channelValues, 0, outputs); });
    EXPECT_EQ(q[15], 0xA0); // kind 3 from build 267; no pass-through values
    EXPECT_EQ(q[29], 0);
    EXPECT_EQ(q[35], 0);
}

// Twin units number their channels from 0 each: a unit's map carries its own outputs only,
// so the second unit's output on channel 0 neither replaces nor joins the main unit's.
TEST_F(OutputWriteBytes, TwinUnitsMapTheirOwnOutputs) {
    OutputChannel* outputs[20];
    Outputs(outputs);
    SetupModel& m = host.Model();
    ASSERT_EQ(outputs[2]->channelNumber, 0);
    OutputChannel& right = *outputs[3];
    ASSERT_NE(right.channelNumber, 0);
    const int freed = right.channelNumber;
    right.channelNumber = 0;
    right.unitIndex = 1;
    int leftCode = 0, rightCode = 0, flag = 0;
    device::DeviceProtocol::SpeakerToDeviceCode(outputs[2]->group, outputs[2]->role, &leftCode, &flag);
    device::DeviceProtocol::SpeakerToDeviceCode(right.group, right.role, &rightCode, &flag);
    // With equal codes the checks on byte 1 would also pass for the wrong output.
    ASSERT_NE(leftCode, rightCode);

    host.swMode = 3;
    Bytes q = Sent([&] { return protocol->WriteChannelMap(0, 0, 3, m.channelValues, 0, outputs); });
    ASSERT_EQ(q.size(), 48u);
    EXPECT_EQ(q[1 + 0], leftCode);
    EXPECT_EQ(q[16 + 0], outputs[2]->role);
    EXPECT_EQ(q[1 + size_t(freed)], 0); // the moved output left its main-unit channel
    EXPECT_EQ(q[16 + size_t(freed)], 31);

    // Same call, same outputs: the twin switch alone decides which unitIndex the map takes. Output
    // 3 is the one output moved to unit 1, so channels 1-12 must come out empty.
    protocol->SetTwinUnit(1);
    q = Sent([&] { return protocol->WriteChannelMap(0, 0, 3, m.channelValues, 0, outputs); });
    ASSERT_EQ(q.size(), 48u);
    EXPECT_EQ(q[1 + 0], rightCode);
    EXPECT_EQ(q[16 + 0], right.role);
    for (size_t c = 1; c < 13; ++c) {
        EXPECT_EQ(q[1 + c], 0) << c;
        EXPECT_EQ(q[16 + c], 31) << c;
    }
}

TEST_F(OutputWriteBytes, OutputSettingsReadBackAsWritten) {
    SetupModel& m = host.Model();
    OutputChannel* outputs[20];
    Outputs(outputs);
    outputs[5]->channelFlag = 1;
    ASSERT_EQ(protocol->WriteChannelMap(0, 0, 0, m.channelValues, 0, outputs), 0);
    ASSERT_EQ(protocol->WriteChannelLink(3, 1, 1), 0);
    // The entries not listed are zero, so only channel 2 gets the gain. Setting -9 dB and then
    // adding -3 dB makes the -12 dB read back below.
    const int mask[13] = {0, 0, 1};
    ASSERT_EQ(protocol->WriteOutputGain(4, mask, 0, -9.0), 0);
    ASSERT_EQ(protocol->WriteOutputGain(4, mask, 1, -3.0), 0); // a step on top
    OutputDelay delay{10, 20, 5};
    ASSERT_EQ(protocol->WriteOutputDelay(4, 2, &delay), 0);
    IirCrossover iir;
    iir.family = 2, iir.passType = 2, iir.lowPassSlope = 36, iir.highPassSlope = 18;
    // 1234.5 and 56.25 are exact in binary, so a float loses nothing and the exact comparison
    // holds.
    iir.lowPassFrequency = 1234.5, iir.highPassFrequency = 56.25, iir.invert = 1;
    int flags[10] = {1, 0, 1, 0, 1, 0, 0, 1, 1, 1};
    ASSERT_EQ(protocol->WriteCrossover(4, 1, 2, 0, 0, &iir, nullptr, flags), 0);

    // A second model, so that the read fills outputs the writes never touched and no object is
    // compared with itself.
    SetupModel back(nullptr, 1, 1);
    OutputChannel* again[20];
    back.OutputArray(again);
    int fir = -1, through = -1, graphic = -1, a[13] = {}, b[13] = {};
    ASSERT_EQ(protocol->ReadChannelMap(again, &fir, &through, back.channelValues, &graphic), 0);
    for (int i = 0; i < 13; ++i) {
        const OutputChannel* written = m.FindOutputByChannel(i);
        const OutputChannel* read = back.FindOutputByChannel(i);
        ASSERT_TRUE(written && read) << i;
        EXPECT_EQ(read->group, written->group) << i;
        EXPECT_EQ(read->role, written->role) << i;
        EXPECT_EQ(read->channelFlag, written->channelFlag) << i;
    }
    ASSERT_EQ(protocol->ReadChannelLinks(a, b), 0);
    EXPECT_EQ(a[3], 1);
    EXPECT_EQ(b[3], 1);
    // Channel 2 was not written; the link set on channel 3 must not spill over to its neighbour.
    EXPECT_EQ(a[2], 0);
    double gain = 0;
    ASSERT_EQ(protocol->ReadOutputGain(4, 2, &gain), 0);
    EXPECT_NEAR(gain, -12.0, 1e-4);
    OutputDelay readDelay;
    ASSERT_EQ(protocol->ReadOutputDelay(4, 2, &readDelay), 0);
    EXPECT_EQ(readDelay.distance, 10);
    EXPECT_EQ(readDelay.delay, 20);
    EXPECT_EQ(readDelay.trim, 5);
    IirCrossover readIir;
    int link = -1, readFlags[10] = {};
    ASSERT_EQ(protocol->ReadCrossover(4, 1, 2, 0, &link, &readIir, nullptr, readFlags), 0);
    EXPECT_EQ(link, 0);
    EXPECT_EQ(readIir.family, 2);
    EXPECT_EQ(readIir.passType, 2);
    EXPECT_EQ(readIir.lowPassSlope, 36);
    EXPECT_EQ(readIir.highPassSlope, 18);
    EXPECT_DOUBLE_EQ(readIir.lowPassFrequency, 1234.5);
    EXPECT_DOUBLE_EQ(readIir.highPassFrequency, 56.25);
    EXPECT_EQ(readIir.invert, 1);
    // Entries 0, 5, 6 and 9 are not compared, so this check says nothing about them.
    for (int i : {1, 2, 3, 4, 7, 8}) {
        EXPECT_EQ(readFlags[i], flags[i]) << i;
    }
}

} // namespace
