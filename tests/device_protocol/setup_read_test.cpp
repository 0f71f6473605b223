/*
 * Checks the whole-setup read, which sends a long run of single reads and fills the setup model
 * from the replies. The fixture loads a simulated unit with known values and also builds the
 * opcode sequence expected for the build, so that both the traffic and the resulting model can be
 * compared. ReadSetup(-1) covers the general settings and eight memories, while a memory number
 * limits the read to that memory. Further tests cover a refused request, a channel map that does
 * not fit the firmware, offline use, the pass-through memory and the device status read.
 */
#include "tests/support/protocol_fixture.h"

#include "device/link_status.h"

#include <cmath>

using namespace prototest;

namespace {

// A unit holding a small known setup: MASTER with six inputs of which two are routed, AUX
// active, four speakers on channels 0 to 3 (front left and right, each a tweeter and a
// woofer), values that differ per memory.
class SetupRead : public ProtocolTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        host.Model().ApplyDefaultSetup(1);
        // Has to be in the unit before Connect so that the link works with this build from the
        // start. LoadUnit shapes its replies by the same parameter.
        unit.State().firmwareVersion[3] = static_cast<uint16_t>(Build());
        ASSERT_EQ(Connect(Medium::Tcp), 0);
        LoadUnit();
    }
    unsigned Build() const { return GetParam(); }

    void LoadUnit() {
        SetDefaultReply(0xD7, {0x47, 100, 30});
        // The delays are little-endian words: 0x34, 0x12 is 0x1234, and 0x02, 0x00 is 2.
        SetDefaultReply(0xFE, {0x6E, 0x34, 0x12, 0x02, 0x00});
        SetDefaultReply(0xF1, {0x6F, 0});
        // 0xF0 enables memories 4 to 7 and leaves 0 to 3 off, and 0x05 makes memory 5 the special
        // one. The last four bytes hold one source per nibble, low nibble first: 0x21 gives memory
        // 0 source 1 and memory 1 source 2, and 0x30 gives memory 7 source 3.
        SetDefaultReply(0xFD, {0x6D, 0xF0, 0x05, 0x21, 0x00, 0x00, 0x30});
        std::vector<uint8_t> d2(14, 0);
        d2[1] = 0x08; // MASTER six inputs, AUX active
        // Code 40 routes to 0 and 48 to 1, while 0 becomes 255. That leaves two used inputs, which
        // fixes the number of 0x9D reads.
        d2[2] = 40, d2[3] = 48, d2[4] = 0, d2[5] = 0, d2[6] = 0, d2[7] = 0;
        SetDefaultReply(0xD2, d2);
        std::vector<uint8_t> d5(48, 0);
        const uint8_t codes[4] = {43, 51, 40, 48};
        const uint8_t roles[4] = {1, 1, 16, 16};
        for (int n = 0; n < 4; ++n) {
            d5[1 + n] = codes[n];
            d5[16 + n] = roles[n];
            // Older builds carry the role as one bit per channel in byte 16. That byte was already
            // written when n was 0, so the bits are added with OR.
            if (Build() < 231 && n >= 2)
                d5[16] |= static_cast<uint8_t>(1 << n); // code flag: role 16
        }
        SetDefaultReply(0xD5, d5);
        SetDefaultReply(0xB0, {0x20, 0, 111, 1});
        std::vector<uint8_t> db(52, 0);
        db[1] = 0x03;
        PutI32(db, 2, 480);
        SetDefaultReply(0xDB, db);
        for (int m = 0; m < 8; ++m) {
            for (int ch = 0; ch < 4; ++ch) {
                std::vector<uint8_t> gain(8, 0);
                // Gain and distance differ for each memory and channel, so a reply stored in the
                // wrong place is noticed. Memory 2, channel 3 has the selector 2 << 5 | 3 = 0x43,
                // the amplitude 0.5 + 0.10 + 0.03 = 0.63 and the distance 203.
                PutF32(gain, 2, 0.5f + 0.05f * float(m) + 0.01f * float(ch));
                SetReply({0x92, static_cast<uint8_t>(m << 5 | ch)}, gain);
                std::vector<uint8_t> delay(18, 0);
                PutI32(delay, 2, 100 * m + ch);
                SetReply({0x93, static_cast<uint8_t>(m << 5 | ch)}, delay);
            }
            std::vector<uint8_t> eq(166, 0);
            eq[2] = 0x01;
            // Section 0 comes first in both forms.
            const bool current = Build() >= 211;
            // From 211 frequency, second value and gain lie in separate columns, so section 0 is
            // spread over bytes 10, 62 and 114. Before that its three floats follow one another
            // from byte 5.
            PutF32(eq, current ? 10 : 5, 30.0f + float(m));
            PutF32(eq, current ? 62 : 9, 1.0f);
            PutF32(eq, current ? 114 : 13, 2.0f);
            SetReply({0x94, static_cast<uint8_t>(m << 5)}, eq);
            // The mode repeats after four memories: memory 6 sends 1 | (6 & 3) << 1 = 5, which is
            // enable 1 and mode 2.
            SetReply({0xD6, static_cast<uint8_t>(m << 5)}, {0x46, static_cast<uint8_t>(1 | (m & 3) << 1)});
        }
        SetDefaultReply(0xD3, {0x43, 1});
    }

    // The order the whole-setup read sends its opcodes in, for this fixture and build.
    std::vector<uint8_t> ExpectedOpcodes(int memory) const {
        const unsigned b = Build();
        std::vector<uint8_t> ops;
        auto add = [&](std::initializer_list<uint8_t> list) { ops.insert(ops.end(), list); };
        if (memory == -1) {
            if (b >= 211)
                add({0xF0});
            add({0xD7, 0xD9, 0xDA, 0xFE});
            if (b >= 211)
                add({0xF1});
            add({0xFD, 0xD2, 0xD5});
            // MASTER: six sensitivities, the input table, six input equalisers.
            for (int i = 0; i < 6; ++i)
                add({0xB0});
            if (b >= 293)
                add({0xD1});
            for (int i = 0; i < 6; ++i)
                add({0x99});
            add({0xDD});
            if (b >= 236)
                add({0x98, 0x9F});
            if (b >= 211)
                add({0x9D, 0x9D}); // two used inputs, no second set
            if (b >= 147)
                add({0xDB});
            // AUX: two sensitivities and its equaliser.
            add({0xB0, 0xB0, 0x99});
        }
        // Runs from 0 to 7 for -1, and once for a given memory.
        for (int m = memory == -1 ? 0 : memory; m <= (memory == -1 ? 7 : memory); ++m) {
            if (b >= 236)
                add({0x95});
            for (int ch = 0; ch < 4; ++ch)
                add({0x92, 0x91, 0x93});
            add({0x94});
            if (b >= 211 && allPass)
                add({0x9E, 0x9E, 0x9E, 0x9E});
            add({0x94});
            add({0xD6, 0xD8, 0xDE, 0xDC, 0x97, 0x97, 0x97});
        }
        // The active source is asked for last in both forms of the read.
        add({0xD3});
        return ops;
    }

    // Has to agree with allPassEnabled in the model: the expected list follows this copy, the
    // protocol follows the model.
    bool allPass = false;
};

TEST_P(SetupRead, WholeSetupFillsTheModelInTheOrderOfTheSequence) {
    allPass = Build() >= 211;
    host.Model().allPassEnabled = allPass ? 1 : 0;
    // Bit 5 of byte 1 is what says so. With that bit clear a second set would be read too, and the
    // expected list has just one 0x9D for each used input.
    if (Build() >= 274)
        SetDefaultReply(0x9D, std::vector<uint8_t>{0x0D, 0x20}); // no second set follows
    const size_t from = RequestCount();
    ASSERT_EQ(protocol->ReadSetup(-1), 0);
    EXPECT_EQ(Opcodes(from), ExpectedOpcodes(-1));
    EXPECT_EQ(protocol->IsSetupRead(), 1);

    SetupModel& m = host.Model();
    MemoryBank& bank = *m.bank;
    EXPECT_DOUBLE_EQ(bank.masterLevel1, -10.0);
    EXPECT_DOUBLE_EQ(bank.masterLevel2, 3.0);
    EXPECT_EQ(bank.powerOnDelay1, 0x1234);
    EXPECT_EQ(bank.powerOnDelay2, 2);
    // At 210 the sequence leaves 0xF1 out, so the flag stays 1 instead of taking the 0 that the
    // unit holds.
    EXPECT_EQ(protocol->SharedStatus().storedFlag, Build() >= 211 ? 0 : 1);
    EXPECT_EQ(bank.specialMemory, 5);
    EXPECT_EQ(bank.memories[0]->source, 1);
    EXPECT_EQ(bank.memories[1]->source, 2);
    EXPECT_EQ(bank.memories[7]->source, 3);
    EXPECT_EQ(bank.memories[3]->enabled, 0);
    EXPECT_EQ(bank.memories[4]->enabled, 1);
    InputEq& master = *m.sources[0];
    EXPECT_EQ(master.inputCount, 6);
    EXPECT_EQ(master.table6[0], 0);
    EXPECT_EQ(master.table6[1], 1);
    EXPECT_EQ(master.table6[2], 255);
    EXPECT_EQ(master.sensitivities[5], 111.0);
    // The unit sends range code 1, which reads as 3; at build 210 the result is 0.
    EXPECT_EQ(master.rangeCode, Build() >= 231 ? 3 : 0);
    if (Build() >= 147) {
        EXPECT_EQ(master.delayA[0], 480);
        EXPECT_EQ(master.delayAlignment[1], 480);
    }
    EXPECT_EQ(m.sources[1]->available, 1);
    EXPECT_EQ(m.sources[2]->available, 0);
    // The active source is AUX.
    EXPECT_EQ(m.sources[1]->active, 1);
    EXPECT_EQ(m.sources[0]->active, 0);

    const int groups[4] = {0, 32, 0, 32}, roles[4] = {1, 1, 16, 16};
    for (int i = 0; i < 4; ++i) {
        const OutputChannel& o = *m.outputs[i];
        EXPECT_EQ(o.used, 1) << i;
        EXPECT_EQ(o.channelNumber, i);
        EXPECT_EQ(o.group, groups[i]);
        EXPECT_EQ(o.role, roles[i]);
        for (int mem = 0; mem < 8; ++mem) {
            // The wire carries a linear amplitude and the model holds decibels: memory 0 on
            // channel 0 gives 20 * log10(0.5), about -6.02.
            EXPECT_NEAR(o.blocks[mem].level, 20 * std::log10(0.5 + 0.05 * mem + 0.01 * i), 1e-5);
            EXPECT_EQ(o.blocks[mem].delay->distance, 100 * mem + i);
            EXPECT_EQ(o.blocks[mem].crossoverFlag, 1);
        }
    }
    // The channel map has code 0 for channel 4, so that output counts as unused.
    EXPECT_EQ(m.outputs[4]->used, 0);
    EXPECT_EQ(m.positions[0]->inUse, 1);
    EXPECT_EQ(m.positions[1]->inUse, 1);
    EXPECT_EQ(m.positions[2]->inUse, 0);
    for (int mem = 0; mem < 8; ++mem) {
        const SectionRecord& s = m.positions[0]->slots[mem].peq->sections[0];
        EXPECT_DOUBLE_EQ(s.frequency, 30.0 + mem);
        EXPECT_EQ(s.enabled, 1);
        EXPECT_NEAR(s.gain, 6.0206, 1e-4);
        EXPECT_EQ(bank.memories[mem]->eqEnable, 1);
        EXPECT_EQ(bank.memories[mem]->eqMode, mem & 3);
        EXPECT_EQ(bank.memories[mem]->firMode, 0);
    }
}

// The newest unit is enough for what does not depend on the build.
class SetupReadLatest : public SetupRead {};

TEST_P(SetupReadLatest, OneMemoryReadsOnlyThatMemoryThenTheActiveSource) {
    // The full read comes first because it supplies the speakers and positions. The one-memory
    // read goes through them without asking for 0xD5 again.
    ASSERT_EQ(protocol->ReadSetup(-1), 0);
    SetupModel& m = host.Model();
    // This and the next line plant markers outside memory 5; a write beyond the chosen memory
    // would replace them.
    m.bank->masterLevel1 = -33.0;
    m.outputs[0]->blocks[4].level = 1.0;
    // The selector 5 << 5 is memory 5 on channel 0. The reply replaces the 0.75 planted by
    // LoadUnit, so the new level shows that the memory was really read again.
    SetReply({0x92, 5 << 5}, {0x02, 0, 0, 0, 0x80, 0x3F, 0, 0}); // 1.0: 0 dB
    const size_t from = RequestCount();
    ASSERT_EQ(protocol->ReadSetup(5), 0);
    EXPECT_EQ(Opcodes(from), ExpectedOpcodes(5));
    EXPECT_NEAR(m.outputs[0]->blocks[5].level, 0.0, 1e-6);
    EXPECT_EQ(m.outputs[0]->blocks[4].level, 1.0);
    EXPECT_EQ(m.bank->masterLevel1, -33.0);
}

TEST_P(SetupReadLatest, AFailureLeavesTheModelAsItWas) {
    SetupModel& m = host.Model();
    // The unit answers this level with -10.0 near the start of the sequence. A read that wrote to
    // the model as it went along would have replaced the -21.0 long before the refusal.
    m.bank->masterLevel1 = -21.0;
    m.outputs[2]->switchA = 1;
    std::vector<uint8_t> before;
    m.WriteSetupBody(before);
    // The unit refuses the memory curve of memory 2, late in the sequence.
    const size_t length = sim::ReadReplyLength(0xDC, Build());
    // The other memories get a zero-filled reply of the proper length, so the sequence gets
    // through memories 0 and 1 before it fails.
    unit.SetHandler(0xDC, [length](const std::vector<uint8_t>& q) {
        if (q.size() >= 2 && q[1] == (2 << 5))
            return std::vector<uint8_t>{0x5F};
        std::vector<uint8_t> r(length, 0);
        r[0] = 0x4C;
        return r;
    });
    EXPECT_EQ(protocol->ReadSetup(-1), device::DspErrorAck);
    EXPECT_EQ(protocol->IsSetupRead(), 0);
    std::vector<uint8_t> after;
    m.WriteSetupBody(after);
    // Compared inside EXPECT_TRUE so that a failure does not print both setup images.
    EXPECT_TRUE(before == after);
    EXPECT_EQ(m.bank->masterLevel1, -21.0);
    EXPECT_EQ(m.outputs[2]->switchA, 1);
    // The refused request is the last one; the read does not go on to other settings.
    EXPECT_EQ(Opcodes().back(), 0xDC);
}

// In the expected list 210 lacks 0xF0, 0xF1 and 0x9D, 274 has them but not 0xD1, and 330 has them
// all.
INSTANTIATE_TEST_SUITE_P(Builds, SetupRead, ::testing::Values(210u, 274u, 330u),
                         [](const auto& info) { return "Build" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Builds, SetupReadLatest, ::testing::Values(330u),
                         [](const auto& info) { return "Build" + std::to_string(info.param); });

// Does not connect in its fixture: a test picks its own medium, and the offline one needs no link.
class SetupReadChecks : public ProtocolTest {};

TEST_F(SetupReadChecks, FirBitThatDisagreesWithTheFirmwareEndsTheReadAfterTheChannelMap) {
    host.Model().ApplyDefaultSetup(1);
    ASSERT_EQ(Connect(Medium::Tcp), 0);
    ASSERT_EQ(protocol->GetFirmwareType(), 1);
    std::vector<uint8_t> d5(48, 0);
    d5[1] = 43;
    d5[16] = 1;
    // This bit does not fit the firmware type 1 checked above, so the read ends with CountMismatch
    // and the model stays as it was.
    d5[15] = 0x80;
    SetDefaultReply(0xD5, d5);
    std::vector<uint8_t> before;
    host.Model().WriteSetupBody(before);
    EXPECT_EQ(protocol->ReadSetup(-1), device::CountMismatch);
    EXPECT_EQ(Opcodes().back(), 0xD5);
    std::vector<uint8_t> after;
    host.Model().WriteSetupBody(after);
    EXPECT_TRUE(before == after);
}

TEST_F(SetupReadChecks, OfflineReadSendsNothingAndSelectsSourceZero) {
    host.Model().ApplyDefaultSetup(1);
    // Source 2 is made active below so that the change to source 0 can be seen. The offline read
    // still returns 0 and marks the setup as read.
    host.swMode = 0;
    host.Model().sources[2]->active = 1;
    EXPECT_EQ(protocol->ReadSetup(-1), 0);
    EXPECT_EQ(RequestCount(), 0u);
    EXPECT_EQ(host.Model().sources[0]->active, 1);
    EXPECT_EQ(host.Model().sources[2]->active, 0);
    EXPECT_EQ(protocol->IsSetupRead(), 1);
}

} // namespace

namespace {

TEST_F(SetupReadChecks, PassThroughMemoryKeepsItsCrossoverFlagsAndItsSurroundPositions) {
    host.Model().ApplyDefaultSetup(1);
    ASSERT_EQ(Connect(Medium::Tcp), 0);
    // Front left on channel 0, Surround left and right on channels 1 and 2.
    std::vector<uint8_t> d5(48, 0);
    d5[1] = 43, d5[2] = 168, d5[3] = 176;
    d5[16] = 1, d5[17] = 20, d5[18] = 20;
    d5[15] = 0x40; // pass-through
    d5[29] = 0x21; // per-channel values 1 and 2
    SetDefaultReply(0xD5, d5);
    SetDefaultReply(0xFD, {0x6D, 0xFF, 3 << 4, 0, 0, 0, 0}); // pass-through memory 3
    std::vector<uint8_t> crossover(16, 0);
    crossover[12] = 0x00; // every flag the reply carries is clear
    SetDefaultReply(0x91, crossover);
    SetDefaultReply(0xD3, {0x43, 0});
    host.Model().sources[3]->active = 1;

    ASSERT_EQ(protocol->ReadSetup(-1), 0);
    SetupModel& m = host.Model();
    EXPECT_EQ(m.bank->passThroughFlag, 1);
    EXPECT_EQ(m.bank->passThroughMemory, 3);
    // The byte 0x21 holds one value per nibble, low nibble first: 1 for the first entry and 2 for
    // the second.
    EXPECT_EQ(m.channelValues[0], 1);
    EXPECT_EQ(m.channelValues[1], 2);
    EXPECT_EQ(m.bank->memories[3]->firMode, 0);
    EXPECT_EQ(m.sources[0]->active, 1);
    EXPECT_EQ(m.sources[3]->active, 0);
    // The unit reports source 0, MASTER, as active, and with pass-through on that moves the
    // current memory to the pass-through memory.
    EXPECT_EQ(m.currentMemory, 3);
    // The unit sends the same cleared flags for each memory. Memory 3 keeps the 0, while in the
    // others the read sets the flag to 1.
    for (int mem = 0; mem < 8; ++mem)
        EXPECT_EQ(m.outputs[0]->blocks[mem].crossoverFlags2[0], mem == 3 ? 0 : 1) << mem;

    // Position reads: Surround positions (7, 8) only in the pass-through memory.
    int surroundReads[8] = {};
    // Bit 3 of the selector marks a Surround position and bits 5 to 7 hold the memory, so the
    // index stays within 0 to 7. The count has to be taken before ReadSetup(2) below, which adds
    // to the same log.
    for (const auto& q : unit.Requests())
        if (q.size() == 2 && q[0] == 0x94 && (q[1] & 0x08))
            ++surroundReads[q[1] >> 5];
    for (int mem = 0; mem < 8; ++mem)
        EXPECT_EQ(surroundReads[mem], mem == 3 ? 2 : 0) << mem;

    // An active source code of 4 to 7 selects source 0 but is no MASTER for the memory switch.
    m.currentMemory = 1;
    m.sources[2]->active = 1;
    SetDefaultReply(0xD3, {0x43, 5});
    ASSERT_EQ(protocol->ReadSetup(2), 0);
    EXPECT_EQ(m.sources[0]->active, 1);
    EXPECT_EQ(m.sources[2]->active, 0);
    EXPECT_EQ(m.currentMemory, 1);
}

TEST_F(SetupReadChecks, RescueStatusFormTakesOnlyTheBootLoaderBit) {
    ASSERT_EQ(Connect(Medium::Hid), 0);
    // The byte is 0x0D, the boot loader bit plus a 6 above it. With a pointer the call hands out
    // the bit and leaves the protocol's own state alone, including the build, although the unit
    // now reports 99.
    unit.State().statusFlags = 0x01 | (6 << 1);
    unit.State().firmwareVersion = {9, 9, 9, 99};
    int bit = 0;
    ASSERT_EQ(protocol->ReadDeviceStatus(&bit), 0);
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(protocol->bootLoader, 0);
    EXPECT_EQ(protocol->GetFirmwareBuild(), 330);
    EXPECT_NE(host.currentMemory, 6);
    // Below 236 the memory table does not carry the pass-through memory.
    unit.State().firmwareVersion = {1, 0, 0, 235};
    // Without a pointer the status is adopted, so the protocol now works as build 235, and the
    // memory table read below depends on that.
    ASSERT_EQ(protocol->ReadDeviceStatus(), 0);
    EXPECT_EQ(protocol->bootLoader, 1);
    MemoryBank bank;
    bank.passThroughMemory = 6;
    // The 0x70 would mean memory 7, so the 6 set beforehand shows that the field was left alone.
    SetDefaultReply(0xFD, {0x6D, 0, 0x70, 0, 0, 0, 0});
    ASSERT_EQ(protocol->ReadMemoryTable(&bank), 0);
    EXPECT_EQ(bank.passThroughMemory, 6);
}

} // namespace
