// Writing the whole setup to the simulated unit: the order of the commands it receives, the
// model read back from it, and a failure in the middle reaching the caller.
#include "tests/device_protocol_writes/write_fixture.h"

#include "device/link_status.h"

using namespace writetest;

namespace {

// The default setup (13 outputs on channels 0..12, all four sources) with values that differ
// per source, channel, position and memory. Every value survives the unit's single floats.
void Prepare(SetupModel& m) {
    // The default setup has to be in place before anything else: the lines below overwrite parts
    // of it, and the loops further down skip whatever it has not marked as used or inUse.
    m.ApplyDefaultSetup(1);
    m.allPassEnabled = 1;
    MemoryBank& bank = *m.bank;
    // Both levels are exact in a single float, so the round trip can compare them with
    // EXPECT_DOUBLE_EQ rather than with a tolerance.
    bank.masterLevel1 = -23.5;
    bank.masterLevel2 = 3.5;
    bank.powerOnDelay1 = 300;
    bank.powerOnDelay2 = 20;
    bank.specialMemory = 4;
    bank.specialMemoryFlag = 1;
    bank.passThroughMemory = 6;
    AutoAuxSettings& aux = bank.autoAux;
    aux.selector = 3, aux.switchA = 1, aux.byteA = 6, aux.byteB = 2;
    aux.levelA = -30.0, aux.plainValue = 15000.0, aux.levelB = -10.0;
    GongSignalSettings& gong = bank.gong;
    gong.on = 1, gong.byteA = 25, gong.byteB = 11, gong.level = -40.0;

    InputEq& master = *m.sources[0];
    master.inputCount = 12;
    master.table12[4] = 5;
    // Each array gets its own formula, which helps to expose a value that lands in the wrong array
    // or at the wrong input. Input 11, for example, gets sensitivity 111, level 21, delayA 55,
    // delayB 1 and a band limit with low pass 10900 and high pass 41.
    for (int i = 0; i < 12; ++i) {
        master.sensitivities[i] = 100 + i;
        master.levels[i] = 10 + i;
        master.delayA[i] = 5 * i;
        master.delayB[i] = i % 2;
        master.bandLimits[i] = BandLimitFilter{3, 12000.0 - 100 * i, 30.0 + i, 24, 12};
    }
    master.rangeCode = 3;
    master.inputConfig = 1;
    master.delayFlagA = 1;
    master.switch1 = 1, master.switch2 = 0, master.allPassSwitch = 1, master.switch3 = 1;
    // Inputs 4 and 5 keep the records of the default setup. ExpectedOpcodes counts on this split:
    // from build 211 it lists a first 0x8D for inputs 0 to 3 alone.
    for (int j = 0; j < 4; ++j) {
        InputRecord& in = master.inputs[j];
        in.flattenerOff = 0;
        // One point per input has type 6, at the position equal to the input's own index. Point 2
        // of input 2 becomes type 6, frequency 602, value -30 and q 2.5, all exact in single
        // precision, so the round trip compares them with EXPECT_EQ.
        for (int p = 0; p < 4; ++p)
            in.flattener1[p] = FlattenerPoint{p == j ? 6 : 5, 200.0 * (p + 1) + j, -15.0 * p, 0.5 + p};
        in.crossoverKind = j;
        in.crossoverLowPassSlope = 24;
        in.crossoverHighPassSlope = 12;
        in.crossoverLowPassFrequency = 2000.0 + j;
        in.crossoverHighPassFrequency = 40.0 + j;
    }
    // Clearing this on input 1 alone is what puts the 65 blocks of 0x8A into the expected
    // sequence, and at that input only.
    master.inputs[1].correctionFlat = 0;
    for (int k = 0; k < InputRecord::kCorrectionPoints; ++k)
        master.inputs[1].correction[k] = 0.001 * k;
    // The two flags sit on different inputs, so a read or write that mixes up the flags or shifts
    // the input index fails the comparison.
    master.inputs[2].flagA = 1;
    master.inputs[3].flagB = 1;
    m.sources[1]->sensitivities[0] = 90;
    m.sources[1]->sensitivities[1] = 91;
    // The gain depends on the input, from -3 at input 0 to -8 at input 5. The round trip needs
    // this difference to tell which input's curve a unit before build 256 has kept.
    for (auto& source : m.sources)
        for (int i = 0; i < InputEq::kInputs; ++i) {
            Place(*source->inputCurves[i], 2, 800.0, -3.0 - i, 2.0);
            source->sections[i]->Set(2, 1, 5000.0, 2.0, 0.0, 1.5, 0.0);
        }

    for (auto& o : m.outputs) {
        if (!o->used)
            continue;
        // The values follow the channel number and not the place in the array, because the
        // read-back test looks outputs up by channel. Channel 4 gets switchA 0, switchB 0 and
        // channelFlag 1, and is the one channel with that flag.
        const int ch = o->channelNumber;
        o->switchA = ch % 2;
        o->switchB = ch % 3 == 0;
        o->channelFlag = ch == 4;
        for (int k = 0; k < 8; ++k) {
            OutputMemoryBlock& b = *&o->blocks[k];
            // The level falls by 1.5 per memory and 0.25 per channel: channel 4 in memory 2 gets
            // -4.5 - 1.0 = -5.5. The steps are far wider than the 1e-4 tolerance of the
            // comparison, so neighbouring memories or channels cannot pass for each other.
            b.level = -1.5 * (k + 1) - 0.25 * ch;
            *b.delay = OutputDelay{10 * k, 20 + ch, 3};
            b.iir->family = ch % 3;
            b.iir->lowPassSlope = 24;
            b.iir->highPassSlope = 12;
            b.iir->lowPassFrequency = 2000.0 + 100 * ch;
            b.iir->highPassFrequency = 50.0 + k;
            b.iir->invert = ch % 2;
            b.eqLink = (k + ch) % 2;
        }
    }
    for (auto& p : m.positions) {
        if (!p->inUse)
            continue;
        for (int k = 0; k < 8; ++k) {
            PositionSlot& slot = p->slots[k];
            // The two flags are opposite in every memory, so swapping them on the way to the unit
            // or back cannot go unnoticed.
            slot.enableValue = k % 2;
            slot.linkFlag = 1 - k % 2;
            SectionRecord& s = slot.peq->sections[3];
            s.type = 2, s.enabled = 1, s.frequency = 1000.0 + k, s.gain = -2.0, s.q = 2.0;
            slot.peq->sections[12].enabled = 1;
            slot.peq->sections[12].gain = -1.0;
        }
    }
    // An all-pass section of the front left position in memory 2, carried by channel 2.
    SectionRecord& allPass = m.positions[0]->slots[2].peq->sections[4];
    // The round trip compares the phase of types 5 and 6 and not their gain, so 45.0 is the value
    // that matters here from build 211 on.
    allPass.type = 6, allPass.enabled = 1, allPass.frequency = 700.0, allPass.phase = 45.0, allPass.q = 1.25;
    // The 4 is the index of the section set just above, and the memory index has to be the same 2.
    // From build 211 this link shows up twice: as an extra 0x8E in memory 2 of the expected
    // sequence, and as allPassA when the setup is read back.
    m.outputs[1]->blocks[2].allPassA = 4;

    for (int k = 0; k < 8; ++k) {
        MemoryPreset& p = *bank.memories[k];
        // Memory 5 is the one disabled memory, so a constant or a shifted index shows in the
        // read-back.
        p.enabled = k != 5;
        p.source = k % 4;
        p.eqEnable = 1;
        p.eqMode = k % 4;
        p.dynamicEqEnable = k % 2;
        p.dynamicEq->SetThreshold(0, -40.0 + k);
        p.bassBoostEnable = 1;
        p.bassBoost->frequency = 60.0 + k;
        p.bassBoost->gain = 3.0;
        p.bassBoost->q = 1.25;
        p.graphicSelector = k % 2;
        Place(*p.masterCurve, 1, 400.0, -2.0 - k, 1.5);
        p.masterSection->Set(2, 1, 2500.0, -3.0, 0.0, 2.0, 0.0);
        // Mode 1 in memory 3 alone makes that memory send its response in 0x86 blocks.
        // ExpectedOpcodes, the blockSent checks and the single-memory test all depend on the
        // choice of memory 3.
        p.bandCurveMode = k == 3 ? 1 : 2;
        for (int d = 0; d < 3; ++d)
            Place(*p.bandCurves[d], 0, 150.0 + d, 1.5, 1.0);
        // The response is a single impulse at sample 512. It is easy to check afterwards that the
        // write has left the model's copy alone, since that sample must still be exactly 1.0.
        for (int v = 0; v < MemoryPreset::kBlockLength; ++v)
            p.responseBlocks[0][v] = v == 512 ? 1.0 : 0.0;
    }
}

// The whole-setup write of the model's own records, as the application runs it.
int WriteModel(device::DeviceProtocol& protocol, SetupModel& m, int memory) {
    // The protocol takes arrays of plain pointers, while the model stays the owner of the records.
    // Flags set during the write therefore land in the model itself, which the tests then inspect.
    InputEq* sources[4];
    OutputChannel* outputs[20];
    InputChannelEq* positions[9];
    for (int i = 0; i < 4; ++i)
        sources[i] = m.sources[i].get();
    m.OutputArray(outputs);
    for (int i = 0; i < 9; ++i)
        positions[i] = m.positions[i].get();
    // A memory of -1 writes the common part and all eight memories, 0 to 7 just that one memory.
    // The result is 0 or the error the sequence met on its way.
    return protocol.WriteSetup(memory, sources, outputs, positions, m.bank.get());
}

// Runs each test once per firmware build. The parameter drives both the simulated unit and the
// build gates in ExpectedOpcodes, so the real and the expected sequence change together.
class SetupWrite : public WriteTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        // The base class goes first, because the next lines already use the host and its model.
        WriteTest::SetUp();
        Prepare(host.Model());
        SetBuild(Build());
    }
    unsigned Build() const { return GetParam(); }

    int WriteAll(int memory) { return WriteModel(*protocol, host.Model(), memory); }

    // What the prepared setup sends, command by command, in the order of the whole-setup write.
    std::vector<uint8_t> ExpectedOpcodes(int memory) {
        // The gates are written out here by hand instead of being asked of the protocol, so a gate
        // moved in the protocol makes the comparison fail. The flags Prepare sets must match the
        // special cases below: input 1, memory 2 with position 0, and memory 3.
        const unsigned b = Build();
        const SetupModel& m = host.Model();
        std::vector<uint8_t> ops{0xE5};
        auto add = [&](uint8_t op, int times = 1) { ops.insert(ops.end(), size_t(times), op); };
        // The part common to all memories goes out only with the whole setup; a single memory
        // leaves it out entirely.
        if (memory == -1) {
            add(0xC2), add(0xEC), add(0xC5);
            // One command for each of the 13 outputs in use.
            add(0x85, 13);
            // MASTER: twelve sensitivities, the level table, six input equalisers.
            add(0xA0, 12);
            if (b >= 293)
                add(0xD0);
            add(0x89, 6);
            add(0xCD);
            // For each input the correction blocks precede the flattener records. Summed over the
            // inputs, 0x8D occurs 9 times from build 274 (two for inputs 0 to 3, one for input 4),
            // 4 times from 211 to 273, and not at all before that.
            for (int j = 0; j < 6; ++j) {
                if (j == 1)
                    add(0x8A, 65);
                if (b >= 211 && j < 4)
                    add(0x8D);
                if (b >= 274 && j < 5)
                    add(0x8D);
            }
            if (b >= 236)
                add(0x88), add(0x8F);
            add(0xCB);
            add(0xA0, 2), add(0x89, 6); // AUX
            add(0x89, 6), add(0x89, 6); // the optical sources have no sensitivities
            if (b >= 211)
                add(0xF0);
            add(0xC9), add(0xCA), add(0xC7), add(0xEE);
            if (b >= 211)
                add(0xEF);
            add(0xED);
            add(0xC3);
        }
        // With -1 the loop runs over 0 to 7; with 3 it starts and ends at 3, so the body runs
        // once.
        for (int k = memory == -1 ? 0 : memory; k <= (memory == -1 ? 7 : memory); ++k) {
            // The commands are grouped by output and not by opcode: all of channel 0 goes out
            // before channel 1 starts. From build 211 this makes 4 commands per channel, 52 per
            // memory; before it 3 and 39.
            for (int ch = 0; ch < 13; ++ch) {
                add(0x82), add(0x81);
                if (b >= 211)
                    add(0x8E); // the neutral section
                add(0x83);
            }
            for (int p = 0; p < 9; ++p) {
                if (!m.positions[p]->inUse)
                    continue;
                add(0x84);
                // This is the all-pass section Prepare placed in memory 2 of position 0. It
                // follows directly after the 0x84 of its position.
                if (b >= 211 && k == 2 && p == 0)
                    add(0x8E);
            }
            add(0xC6), add(0xC8), add(0xCE), add(0xCC);
            // The response blocks of a band curve come right before its own 0x87. Memory 3 thus
            // sends 3 * 65 = 195 blocks up to build 314 and 3 * 128 = 384 from 315.
            for (int d = 0; d < 3; ++d) {
                if (k == 3)
                    add(0x86, b >= 315 ? 128 : 65);
                add(0x87);
            }
        }
        add(0xE5);
        return ops;
    }
};

TEST_P(SetupWrite, SendsTheSequenceInOrderWithoutAcknowledgements) {
    // The log of the unit already holds whatever the fixture sent, so the comparison starts at the
    // present count. The full log is indexed from the same place below.
    const size_t from = RequestCount();
    EXPECT_EQ(WriteAll(-1), 0);
    EXPECT_EQ(Opcodes(from), ExpectedOpcodes(-1));
    EXPECT_FALSE(unit.NoAckMode());
    EXPECT_EQ(protocol->IsNoAckMode(), 0);
    // The unit saw the switch on first and off last; nothing in between was acknowledged.
    const auto requests = unit.Requests();
    EXPECT_EQ(requests[from], (Bytes{0xE5, 1}));
    EXPECT_EQ(requests.back(), (Bytes{0xE5, 0}));
    // A completed write still leaves the settings marked as not stored.
    EXPECT_EQ(protocol->AreSettingsStored(), 0);
    // Sent flags on the model: the MASTER inputs and the band curves whose blocks went out.
    EXPECT_EQ(host.Model().sources[0]->inputs[5].firstSent, 1);
    // The second mark has the same gate, build 274, as the second 0x8D in ExpectedOpcodes.
    EXPECT_EQ(host.Model().sources[0]->inputs[5].secondSent, Build() >= 274 ? 1 : 0);
    // Memory 3 has band curve mode 1 and sent its blocks; memory 4 has mode 2 and must stay
    // unmarked.
    EXPECT_EQ(host.Model().bank->memories[3]->blockSent[2], 1);
    EXPECT_EQ(host.Model().bank->memories[4]->blockSent[2], 0);
    // Old units get the magnitude spectrum; the model keeps its response.
    EXPECT_EQ(host.Model().bank->memories[3]->responseBlocks[0][512], 1.0);
}

// Memory 3 is the richest choice, being the one with 0x86 blocks. The common part must be absent,
// while both 0xE5 commands still frame the sequence.
TEST_P(SetupWrite, OneMemoryOnlyBetweenTheSwitches) {
    const size_t from = RequestCount();
    EXPECT_EQ(WriteAll(3), 0);
    EXPECT_EQ(Opcodes(from), ExpectedOpcodes(3));
}

// The round trip is the costly one: the builds at both ends of the gates.
class SetupRoundTrip : public SetupWrite {};

// Writes the prepared setup, clears the host's model, fills it from the unit and compares it field
// by field with a second prepared model. A field is compared only from the build on whose requests
// carry it, so each condition on b mirrors a gate of the write.
TEST_P(SetupRoundTrip, ReadingBackGivesTheModelThatWasWritten) {
    const unsigned b = Build();
    // A failed write ends the test here, as a comparison of what was read afterwards would say
    // nothing.
    ASSERT_EQ(WriteAll(-1), 0);
    // The written model, prepared again apart; the protocol's own model starts from scratch.
    SetupModel w(nullptr, 1, 1);
    Prepare(w);
    SetupModel& r = host.Model();
    // What the unit does not carry stays the application's: the default setup, all-pass on.
    r.Reset();
    // Prepare starts from the same default setup, so fields that the unit does not return agree on
    // both sides. Without this step they would hold the state Reset leaves.
    r.ApplyDefaultSetup(1);
    r.allPassEnabled = 1;
    ASSERT_EQ(protocol->ReadSetup(-1), 0);

    const MemoryBank &wb = *w.bank, &rb = *r.bank;
    EXPECT_DOUBLE_EQ(rb.masterLevel1, wb.masterLevel1);
    EXPECT_DOUBLE_EQ(rb.masterLevel2, wb.masterLevel2);
    EXPECT_EQ(rb.powerOnDelay1, wb.powerOnDelay1);
    EXPECT_EQ(rb.powerOnDelay2, wb.powerOnDelay2);
    EXPECT_EQ(rb.specialMemory, wb.specialMemory);
    EXPECT_EQ(rb.specialMemoryFlag, wb.specialMemoryFlag);
    if (b >= 236) {
        EXPECT_EQ(rb.passThroughMemory, wb.passThroughMemory);
    }
    EXPECT_EQ(rb.autoAux.selector, wb.autoAux.selector);
    EXPECT_EQ(rb.autoAux.byteB, wb.autoAux.byteB);
    EXPECT_NEAR(rb.autoAux.levelA, wb.autoAux.levelA, 1e-4);
    EXPECT_DOUBLE_EQ(rb.autoAux.plainValue, wb.autoAux.plainValue);
    EXPECT_EQ(rb.gong.on, wb.gong.on);
    EXPECT_EQ(rb.gong.byteA, wb.gong.byteA);
    EXPECT_NEAR(rb.gong.level, wb.gong.level, 1e-4);

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const InputEq &ws = *w.sources[s], &rs = *r.sources[s];
        EXPECT_EQ(rs.available, ws.available);
        // The expected value is spelled out and not taken from the written model: after a read,
        // MASTER alone counts as active.
        EXPECT_EQ(rs.active, s == 0 ? 1 : 0);
        EXPECT_EQ(rs.switch1, ws.switch1);
        if (b >= 211) {
            EXPECT_EQ(rs.switch2, ws.switch2);
        }
        // Sources without sensitivities are left out, and the cap keeps the index below 12
        // whatever the input count says.
        if (ws.sensitivityPresent)
            for (int i = 0; i < std::min(ws.inputCount, 12); ++i) {
                EXPECT_EQ(rs.sensitivities[i], ws.sensitivities[i]) << i;
            }
        for (int i = 0; i < (s == 0 ? 6 : 1); ++i) {
            // Before build 256 the unit keeps one equaliser per source: the last one written.
            const PeqCurve &wc = *ws.inputCurves[b >= 256 ? i : 5], &rc = *rs.inputCurves[i];
            // Before build 211 the request carries bands 0 to 3 and the last band as a shelf with
            // a shifted frequency, so just the first four can be compared directly.
            for (int band = 0; band < (b >= 211 ? 9 : 4); ++band) {
                EXPECT_NEAR(rc.GetBandFrequency(band), wc.GetBandFrequency(band), 0.01) << i << " " << band;
                // Gains travel as linear factors, so converting there and back in single precision
                // costs some exactness and calls for a tolerance.
                EXPECT_NEAR(rc.GetBandGain(band, 1), wc.GetBandGain(band, 1), 1e-4) << i << " " << band;
                EXPECT_NEAR(rc.GetBandQ(band), wc.GetBandQ(band), 1e-5) << i << " " << band;
            }
            if (b >= 236) {
                EXPECT_NEAR(rs.sections[i]->section.frequency, ws.sections[i]->section.frequency, 1e-6);
                EXPECT_NEAR(rs.sections[i]->section.gain, ws.sections[i]->section.gain, 1e-4);
            }
        }
    }
    const InputEq &wm = *w.sources[0], &rm = *r.sources[0];
    EXPECT_EQ(rm.inputMode, wm.inputMode);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rm.table12[i], wm.table12[i]) << i;
    }
    // The same build from which a sensitivity request has its fourth byte, the one that carries
    // the range.
    if (b >= 231) {
        EXPECT_EQ(rm.rangeCode, wm.rangeCode);
    }
    if (b >= 293)
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(rm.levels[i], wm.levels[i]) << i;
        }
    EXPECT_EQ(rm.inputConfig, wm.inputConfig);
    EXPECT_EQ(rm.delayFlagA, wm.delayFlagA);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rm.delayA[i], wm.delayA[i]) << i;
        // From build 211 the delay request is two bytes longer, and those bytes hold these twelve
        // bits.
        if (b >= 211) {
            EXPECT_EQ(rm.delayB[i], wm.delayB[i]) << i;
        }
        if (b >= 236) {
            EXPECT_EQ(rm.bandLimits[i].kind, wm.bandLimits[i].kind);
            EXPECT_DOUBLE_EQ(rm.bandLimits[i].lowPassFrequency, wm.bandLimits[i].lowPassFrequency);
            EXPECT_DOUBLE_EQ(rm.bandLimits[i].highPassFrequency, wm.bandLimits[i].highPassFrequency);
            EXPECT_EQ(rm.bandLimits[i].lowPassSlope, wm.bandLimits[i].lowPassSlope);
        }
    }
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        const InputRecord &wi = wm.inputs[j], &ri = rm.inputs[j];
        EXPECT_EQ(ri.flagA, wi.flagA);
        EXPECT_EQ(ri.correctionFlat, wi.correctionFlat);
        if (b >= 211) {
            EXPECT_EQ(ri.flagB, wi.flagB);
        }
        if (b >= 236) {
            EXPECT_EQ(ri.crossoverKind, wi.crossoverKind);
            EXPECT_EQ(ri.crossoverLowPassSlope, wi.crossoverLowPassSlope);
            EXPECT_DOUBLE_EQ(ri.crossoverLowPassFrequency, wi.crossoverLowPassFrequency);
            EXPECT_DOUBLE_EQ(ri.crossoverHighPassFrequency, wi.crossoverHighPassFrequency);
        }
        if (b >= 211 && wi.used)
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(ri.flattener1[p].frequency, wi.flattener1[p].frequency) << p;
                EXPECT_EQ(ri.flattener1[p].value, wi.flattener1[p].value) << p;
                EXPECT_EQ(ri.flattener1[p].q, wi.flattener1[p].q) << p;
                // The type bits of the flattener request are zero before build 274, so there is
                // nothing to compare on older units.
                if (b >= 274) {
                    EXPECT_EQ(ri.flattener1[p].type, wi.flattener1[p].type) << p;
                }
            }
    }

    for (int ch = 0; ch < 13; ++ch) {
        SCOPED_TRACE(ch);
        // Reading may place an output elsewhere in the list, so both sides are looked up by
        // channel number. The ASSERT below stops the test before a null pointer is used.
        const OutputChannel* wo = w.FindOutputByChannel(ch);
        const OutputChannel* ro = r.FindOutputByChannel(ch);
        ASSERT_TRUE(wo && ro);
        EXPECT_EQ(ro->used, 1);
        EXPECT_EQ(ro->group, wo->group);
        EXPECT_EQ(ro->role, wo->role);
        EXPECT_EQ(ro->channelFlag, wo->channelFlag);
        if (b >= 236) {
            EXPECT_EQ(ro->switchA, wo->switchA);
            EXPECT_EQ(ro->switchB, wo->switchB);
        }
        for (int k = 0; k < 8; ++k) {
            const OutputMemoryBlock &wk = wo->blocks[k], &rk = ro->blocks[k];
            EXPECT_NEAR(rk.level, wk.level, 1e-4) << k;
            EXPECT_EQ(rk.eqLink, wk.eqLink) << k;
            EXPECT_EQ(rk.delay->distance, wk.delay->distance) << k;
            EXPECT_EQ(rk.delay->delay, wk.delay->delay) << k;
            EXPECT_EQ(rk.delay->trim, wk.delay->trim) << k;
            EXPECT_EQ(rk.iir->family, wk.iir->family) << k;
            EXPECT_EQ(rk.iir->passType, wk.iir->passType) << k;
            EXPECT_EQ(rk.iir->lowPassSlope, wk.iir->lowPassSlope) << k;
            EXPECT_EQ(rk.iir->highPassSlope, wk.iir->highPassSlope) << k;
            EXPECT_DOUBLE_EQ(rk.iir->lowPassFrequency, wk.iir->lowPassFrequency) << k;
            EXPECT_DOUBLE_EQ(rk.iir->highPassFrequency, wk.iir->highPassFrequency) << k;
            EXPECT_EQ(rk.iir->invert, wk.iir->invert) << k;
        }
    }
    // Build 210 gets no 0x8E, so the link to the all-pass section is lost and the field reads as
    // -1.
    EXPECT_EQ(r.FindOutputByChannel(2)->blocks[2].allPassA, b >= 211 ? 4 : -1);

    for (int p = 0; p < 9; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(r.positions[p]->inUse, w.positions[p]->inUse);
        if (!w.positions[p]->inUse)
            continue;
        for (int k = 0; k < 8; ++k) {
            const PositionSlot &ws = w.positions[p]->slots[k], &rs = r.positions[p]->slots[k];
            EXPECT_EQ(rs.enableValue, ws.enableValue) << k;
            EXPECT_EQ(rs.linkFlag, ws.linkFlag) << k;
            for (int s = 0; s < 13; ++s) {
                // Sections 10 and 11 are compared from build 211 on only; the remaining eleven are
                // checked on every build.
                if (b < 211 && (s == 10 || s == 11))
                    continue;
                const SectionRecord &wsec = ws.peq->sections[s], &rsec = rs.peq->sections[s];
                EXPECT_EQ(rsec.enabled, wsec.enabled) << k << " " << s;
                EXPECT_DOUBLE_EQ(rsec.frequency, wsec.frequency) << k << " " << s;
                // Sections 0 and 12 are left out of the type check on all builds, though their
                // frequency and enabled state are still compared above.
                if (b >= 211 && s != 0 && s != 12) {
                    EXPECT_EQ(rsec.type, wsec.type) << k << " " << s;
                }
                // Old units know no all-pass sections: what they keep is a gain.
                if ((wsec.type == 5 || wsec.type == 6) && b >= 211) {
                    EXPECT_DOUBLE_EQ(rsec.phase, wsec.phase) << k << " " << s;
                } else {
                    EXPECT_NEAR(rsec.gain, wsec.gain, 1e-4) << k << " " << s;
                    if (wsec.type != 7) {
                        EXPECT_NEAR(rsec.q, wsec.q, 1e-6) << k << " " << s;
                    }
                }
            }
        }
    }

    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const MemoryPreset &wp = *wb.memories[k], &rp = *rb.memories[k];
        EXPECT_EQ(rp.enabled, wp.enabled);
        EXPECT_EQ(rp.source, wp.source);
        EXPECT_EQ(rp.eqEnable, wp.eqEnable);
        EXPECT_EQ(rp.eqMode, wp.eqMode);
        EXPECT_EQ(rp.dynamicEqEnable, wp.dynamicEqEnable);
        EXPECT_NEAR(rp.dynamicEq->GetThreshold(0), wp.dynamicEq->GetThreshold(0), 1e-4);
        EXPECT_EQ(rp.bassBoostEnable, wp.bassBoostEnable);
        EXPECT_NEAR(rp.bassBoost->frequency, wp.bassBoost->frequency, 1e-4);
        EXPECT_NEAR(rp.bassBoost->gain, wp.bassBoost->gain, 1e-4);
        EXPECT_EQ(rp.graphicSelector, wp.graphicSelector);
        for (int band = 0; band < 5; ++band) {
            EXPECT_NEAR(rp.masterCurve->GetBandFrequency(band), wp.masterCurve->GetBandFrequency(band), 0.01)
                << band;
            EXPECT_NEAR(rp.masterCurve->GetBandGain(band, 1), wp.masterCurve->GetBandGain(band, 1), 1e-4)
                << band;
        }
        if (b >= 236) {
            EXPECT_NEAR(rp.masterSection->section.gain, wp.masterSection->section.gain, 1e-4);
        }
        EXPECT_EQ(rp.bandCurveMode, wp.bandCurveMode);
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(rp.bandCurves[d]->GetBandGain(0, 1), wp.bandCurves[d]->GetBandGain(0, 1), 1e-4) << d;
        }
    }
}

// The builds lie on both sides of the gates in ExpectedOpcodes: 210 is below all of them, 274 is
// the first with the second 0x8D, 314 has the level table but still 65 response blocks, and 330 is
// past every gate.
INSTANTIATE_TEST_SUITE_P(Builds, SetupWrite, ::testing::Values(210u, 274u, 314u, 330u),
                         [](const auto& info) { return "Build" + std::to_string(info.param); });
// The derived fixture is a suite of its own and needs its own instantiation; the tests of
// SetupWrite are not repeated by it.
INSTANTIATE_TEST_SUITE_P(Builds, SetupRoundTrip, ::testing::Values(210u, 330u),
                         [](const auto& info) { return "Build" + std::to_string(info.param); });

// The output-side write of the model's own records.
int WriteOutputs(device::DeviceProtocol& protocol, SetupModel& m, int mode, int inputConfigBit) {
    InputEq* sources[4];
    OutputChannel* outputs[20];
    for (int i = 0; i < 4; ++i)
        sources[i] = m.sources[i].get();
    m.OutputArray(outputs);
    return protocol.WriteOutputConfig(mode, inputConfigBit, 0, sources, outputs, m.bank.get());
}

class OutputConfigWrite : public WriteTest, public ::testing::WithParamInterface<int> {};
class SetupWriteFailures : public WriteTest {};

TEST_P(OutputConfigWrite, SendsTheOutputSideInOrder) {
    const int mode = GetParam();
    Prepare(host.Model());
    InputEq& master = *host.Model().sources[0];
    // The write may copy the first flattener record over the second, so the old values have to be
    // saved beforehand.
    double secondBefore[6];
    for (int j = 0; j < 6; ++j)
        secondBefore[j] = master.inputs[j].flattener2[1].frequency;
    const size_t from = RequestCount();
    ASSERT_EQ(WriteOutputs(*protocol, host.Model(), mode, 1), 0);
    // Mode 0 sends everything, mode 1 leaves out the outputs, and mode 4 leaves out the input
    // part. That gives 140, 35 and 133 commands: 28 common ones, 7 for the inputs and 105 for the
    // outputs.
    std::vector<uint8_t> expected{0xE8};
    if (mode != 4) {
        expected.push_back(0xCD);
        expected.insert(expected.end(), 5, 0x8D); // the sixth input has no flattener
        expected.push_back(0xCB);
    }
    if (mode == 0 || mode == 4) {
        expected.push_back(0xC5);
        expected.insert(expected.end(), 13 * 8, 0x81); // every output with a channel, every memory
    }
    expected.push_back(0xEC);
    expected.push_back(0xED);
    // Three band curves in each of eight memories. No 0x86 is expected here, even though memory 3
    // has band curve mode 1.
    expected.insert(expected.end(), 8 * 3, 0x87);
    expected.push_back(0xC7);
    EXPECT_EQ(Opcodes(from), expected);

    const auto requests = unit.Requests();
    for (size_t i = from; i < requests.size(); ++i) {
        const Bytes& q = requests[i];
        if (q[0] == 0xCD) {
            EXPECT_EQ(q[1] & 0x80, 0x80); // the input-config bit
        } else if (q[0] == 0x8D) {
            EXPECT_EQ(q[1] & 0xE0, 0xE0); // first and second record, active
        } else if (q[0] == 0xC5) {
            EXPECT_EQ((q[35] >> 4) & 1, mode == 4 ? 1 : 0);
        }
    }
    // The first flattener record now stands in the second as well (not so for mode 4).
    ASSERT_NE(master.inputs[0].flattener1[1].frequency, secondBefore[0]);
    // Point 1 of input 0 was prepared with frequency 400. The ASSERT above makes sure the old
    // second record differed from it, since otherwise a missing copy would pass.
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(master.inputs[j].flattener2[1].frequency,
                  mode != 4 ? master.inputs[j].flattener1[1].frequency : secondBefore[j])
            << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputConfigWrite, ::testing::Values(0, 1, 4));

TEST_F(SetupWriteFailures, OutputConfigStopsAtTheFirstFailure) {
    Prepare(host.Model());
    // The unit answers 0xED with a single error byte. In mode 4 the 0xEC before it still succeeds,
    // while the 0x87 commands and 0xC7 that would follow must not go out, which is why 0xED is the
    // last opcode.
    unit.SetHandler(0xED, [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{0x5F}; });
    EXPECT_EQ(WriteOutputs(*protocol, host.Model(), 4, 0), device::DspErrorAck);
    EXPECT_EQ(Opcodes().back(), 0xED);
}

// Graphic equalisers on a unit that has none: each of those writes fails without traffic.
// The sequence goes on as it stands, and the caller learns of the failure.
TEST_F(SetupWriteFailures, AFailureInTheMiddleIsReportedAndTheRestStillGoesOut) {
    Prepare(host.Model());
    // 289 is the last build without graphic equalisers; source_writes_test.cpp shows the same
    // write going out at 290.
    SetBuild(289);
    host.Model().bank->eqKind = 1;
    const size_t from = RequestCount();
    EXPECT_EQ(WriteModel(*protocol, host.Model(), -1), device::FirmwareTooOld);
    const std::vector<uint8_t> ops = Opcodes(from);
    // The closing switch is sent despite the failure. If it were skipped, the unit would stay in
    // the mode without acknowledgements.
    EXPECT_EQ(ops.back(), 0xE5);
    EXPECT_FALSE(unit.NoAckMode());
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x29), 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x24), 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x2C), 0);
    // A failing command ends its block: the MASTER source stops before its configuration,
    // every memory before its band curves; the next blocks still go out.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xCD), 0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x87), 0);
    // 0xC6 comes before the band curves in the block of a memory, so it still goes out once for
    // each of the eight memories.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xC6), 8);
    // The output commands precede the equaliser of a memory and are untouched by its failure: 13
    // channels in 8 memories, 104 in all.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x83), 8 * 13);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xED), 1);
}

} // namespace
