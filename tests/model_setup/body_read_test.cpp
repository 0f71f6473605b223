// Bodies of every file version, written by the test fixture from the layout,
// read into a fresh model: each gate, default and conversion.
#include "model/setup/body_layout.h"
#include "model/setup/setup_model.h"
#include "model/setup/speaker_codes.h"
#include "tests/model_setup/body_fixture.h"
#include "tests/model_setup/setup_recorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kTol = 1e-9;

void ExpectBands(const PeqCurve& c, const std::vector<double>& logs, const std::vector<int>& bands,
                 double gainBase, const char* what) {
    // i counts stored bands and bands[i] names the curve band each one lands in. The gain follows
    // i, so a band that moved must have kept its own gain.
    for (size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << what << " band " << bands[i]);
        // The tolerance is tight enough to prove the 1e-8 shift of the logarithm: at 9000 Hz the
        // shift moves the frequency by about 0.0002 Hz, some two hundred times the 1e-6 allowed.
        EXPECT_NEAR(c.GetBandFrequency(bands[i]), std::pow(10.0, logs[i] + 1e-8), 1e-6);
        EXPECT_DOUBLE_EQ(c.GetBandGain(bands[i], 1), gainBase + 0.5 * double(i));
        EXPECT_DOUBLE_EQ(c.GetBandQ(bands[i]), 2.0);
    }
}

// The stored bands of a fixture curve and the curve bands they land in.
void ExpectFixtureCurve(const PeqCurve& c, unsigned v, int bands, double gainBase, const char* what) {
    std::vector<double> logs;
    std::vector<int> targets;
    // The table has to be chosen by the stored count, not by the count the caller names, because
    // the fixture writes five bands before 214 for any curve.
    const int stored = v >= 214 ? bands : 5;
    for (int i = 0; i < stored; ++i) {
        logs.push_back(BodyFixture::BandLog(stored, i));
        // When the curve has more bands than were stored, the last stored band goes to the curve's
        // last band and the rest keep their places. Five old bands in a nine-band curve land in 0,
        // 1, 2, 3 and 8.
        targets.push_back(i == stored - 1 && stored < c.GetBandCount() ? c.GetBandCount() - 1 : i);
    }
    ExpectBands(c, logs, targets, gainBase, what);
}

// Reads the fixture body of version v into the model and checks every field.
// A model that read older versions before holds their values only in fields
// that v holds too, so the expectations for the fields v lacks stay those of
// a fresh model (the division of the raw AUX and gong steps before 213 aside).
void ReadAndCheckVersion(SetupModel& model, unsigned v) {
    // An ASSERT that fails below leaves this function but not the calling test, so a caller that
    // loops has to look at HasFailure itself.
    SCOPED_TRACE(testing::Message() << "version " << v);
    BodyFixture fixture(v);
    const std::vector<uint8_t> body = fixture.SetupBody();
    // The measured size must equal the whole body. This catches a gate on which fixture and
    // measure disagree before the field checks can fail in confusing ways.
    const BodyMeasure measure = MeasureSetupBody(v, body);
    ASSERT_EQ(measure.check, BodyCheck::kOk);
    EXPECT_EQ(measure.size, body.size());
    ASSERT_EQ(model.ReadSetupBody(v, 3, body), BodyReadResult::kOk);

    const MemoryBank& bank = *model.bank;
    // The fixture stores -12.5, so -45 shows that the level in the body is not taken.
    EXPECT_EQ(bank.masterLevel1, -45.0);
    EXPECT_EQ(bank.firstE8Flag, 1);
    // Where a field has a version gate, the second value is what a fresh model holds. The fixture
    // mostly writes something else, so a gate set one version off shows up as a wrong value.
    EXPECT_EQ(bank.secondE8Flag, v >= 255 ? 1 : 0);
    EXPECT_EQ(bank.eqSwitch, v >= 214 ? 0 : 1);
    EXPECT_EQ(bank.twinLinkA, 1);
    EXPECT_EQ(bank.twinLinkB, 2);
    EXPECT_EQ(bank.specialMemory, 5);
    EXPECT_EQ(bank.passThroughMemory, v >= 234 ? BodyFixture::kPassThroughMemory : 0);
    EXPECT_EQ(bank.passThroughFlag, v >= 234 ? 1 : 0);
    EXPECT_EQ(bank.eqKind, v >= 288 ? 1 : 0);
    EXPECT_EQ(bank.channelStatus[0], 0);
    EXPECT_EQ(bank.autoAux.switchB, v >= 277 ? 1 : 0);
    EXPECT_EQ(bank.autoAux.selector, 4);
    // Before 213 the byte values were stored as raw steps.
    EXPECT_EQ(bank.autoAux.byteA, v < 213 ? 5 : 10);
    // Stored 60 becomes 3 before 213, as gong byte B turns 40 into 2: both are divided by 20.
    EXPECT_EQ(bank.autoAux.byteB, v < 213 ? 3 : 60);
    // Bodies before 306 do not hold bytes C and D, yet the old division reaches them as well: the
    // model's own 2 and 50 are expected as 1 and 1 before 213.
    EXPECT_EQ(bank.autoAux.byteC, v >= 306 ? 8 : v < 213 ? 1 : 2);
    EXPECT_EQ(bank.autoAux.byteD, v >= 306 ? 120 : v < 213 ? 1 : 50);
    // The body holds a 2 from 306 on, but it counts only from 330, so the 306 and 315 bodies must
    // still give 0. ReadSetupBody was called with option level 3, which a type above 1 needs.
    EXPECT_EQ(bank.autoAux.type, v >= 330 ? 2 : 0);
    EXPECT_EQ(bank.autoAux.levelC, v >= 306 ? -33.5 : -40.0);
    EXPECT_EQ(bank.autoAux.plainValue, 12345.5);
    EXPECT_EQ(bank.gong.byteA, v < 213 ? 7 : 14);
    EXPECT_EQ(bank.gong.byteB, v < 213 ? 2 : 40);
    EXPECT_EQ(bank.gong.level, -44.5);
    EXPECT_EQ(bank.powerOnDelay2, 4);
    // Source 0 is the active one in the fixture, and while it plays the pass-through memory, 3,
    // becomes the current one.
    EXPECT_EQ(model.currentMemory, v >= 234 ? BodyFixture::kPassThroughMemory : 0);

    for (int m = 0; m < 8; ++m) {
        SCOPED_TRACE(testing::Message() << "memory " << m);
        const MemoryPreset& p = *bank.memories[m];
        EXPECT_EQ(p.eqEnable, 1);
        EXPECT_EQ(p.eqMode, 3);
        EXPECT_EQ(p.firMode, m % 2);
        EXPECT_EQ(p.source, m % 4);
        EXPECT_EQ(p.enabled, 0);
        EXPECT_EQ(p.graphicSelector, 2);
        for (int b = 0; b < 3; ++b) {
            // Must be 0 after a read, although the fixture writes three ones between the source
            // and enabled values.
            EXPECT_EQ(p.blockSent[b], 0);
            if (v >= 315) {
                // Exact equality is right here, because the value is computed as in the fixture
                // and stored as a full double.
                EXPECT_EQ(p.responseBlocks[b][700], m + b + 700 * 0.001);
            } else {
                // A flat magnitude spectrum is a centred unit impulse; by the
                // inverse DFT a 0 Hz bin raised by 1 adds 1/1024 to every sample,
                // a 48 kHz bin raised by 2 adds 2/1024 with alternating sign.
                const double dc = b == 1 ? 1.0 / 1024 : 0.0;
                const double nyquist = b == 2 ? 2.0 / 1024 : 0.0;
                // Sample 512 is the centre of the 1024. Samples 512, 0 and 700 are even and take
                // the 48 kHz part with a plus sign, while 701 is odd and takes it with a minus,
                // which is why two neighbouring samples are checked.
                EXPECT_NEAR(p.responseBlocks[b][512], 1.0 + dc + nyquist, kTol);
                EXPECT_NEAR(p.responseBlocks[b][0], dc + nyquist, kTol);
                EXPECT_NEAR(p.responseBlocks[b][700], dc + nyquist, kTol);
                EXPECT_NEAR(p.responseBlocks[b][701], dc - nyquist, kTol);
            }
            ExpectFixtureCurve(*p.bandCurves[b], v, 5, 1.0, "band curve");
        }
        const DynamicEq& d = *p.dynamicEq;
        // Before 292 the options are not stored, and the result must be mode 0 with option1 set,
        // even though the record starts with a 1 in every version.
        EXPECT_EQ(d.mode, v >= 292 ? 1 : 0);
        EXPECT_EQ(d.option1, v >= 292 ? 0 : 1);
        EXPECT_EQ(d.option2, v >= 292 ? 1 : 0);
        EXPECT_EQ(d.lowThreshold, -40.5);
        EXPECT_EQ(d.GetSplitFrequency(1), 2500.0);
        ExpectFixtureCurve(*p.masterCurve, v, 5, 1.0, "master curve");
        // Band 4 of a graphic that starts at -3 is -3 + 4 * 0.25 = -2.
        EXPECT_EQ(p.masterGraphic->bands[4].gain, v >= 288 ? -2.0 : 0.0);
        EXPECT_EQ(p.bassBoost->frequency, 80.0);
        EXPECT_EQ(p.bassBoost->modeValue, v >= 292 ? 1 : 0);
        EXPECT_EQ(p.bassBoost->level, v >= 292 ? -15.0 : -20.0);
        EXPECT_EQ(p.bassBoost->secondGain, v >= 292 ? 3.0 : 0.0);
        const SectionRecord& ms = p.masterSection->section;
        EXPECT_EQ(ms.frequency, v >= 234 ? 60.0 : 50.0);
        EXPECT_EQ(ms.q, v >= 234 ? 1.5 : 2.0);
        EXPECT_EQ(ms.phase, v >= 234 ? 10.0 : 0.0);
    }

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "source " << s);
        const InputEq& src = *model.sources[s];
        EXPECT_EQ(src.active, s == 0 ? 1 : 0);
        EXPECT_EQ(src.inputCount, s == 0 ? 12 : 2);
        EXPECT_EQ(src.sensitivities[11], 111.0);
        EXPECT_EQ(src.rangeCode, v >= 220 ? 2 : 0);
        EXPECT_EQ(src.levels[1], v >= 292 ? 89.0 : 100.0);
        EXPECT_EQ(src.delayA[4], 12);
        // The alignment is the largest of the twelve delays less the input's own. The delays run
        // in steps of 3 up to 33, so input 4, with 12, gets 21.
        EXPECT_EQ(src.delayAlignment[4], 33 - 12);
        EXPECT_EQ(src.delayFlagB, v >= 214 ? 1 : 0);
        EXPECT_EQ(src.delayModeB, v >= 214 ? 1 : 0);
        EXPECT_EQ(src.delayB[3], v >= 214 ? 3 : 0);
        EXPECT_EQ(src.switch1, 0);
        EXPECT_EQ(src.switch2, v >= 214 ? 0 : 1);
        EXPECT_EQ(src.switch3, v >= 255 ? 0 : 1);
        EXPECT_EQ(src.inputConfig, 5);
        EXPECT_EQ(src.flattenerBypass, v >= 274 ? 1 : 0);
        for (int in = 0; in < 6; ++in) {
            SCOPED_TRACE(testing::Message() << "input " << in);
            const InputRecord& r = src.inputs[in];
            EXPECT_EQ(r.used, in < 4 ? 1 : 0);
            // Each input record starts with a 1, but firstSent has to be 0 after the read.
            EXPECT_EQ(r.firstSent, 0);
            EXPECT_EQ(r.correctionFlat, in == 0 ? 1 : 0);
            EXPECT_EQ(r.crossoverKind, v >= 234 ? 3 : 0);
            EXPECT_EQ(r.crossoverHighPassFrequency, v >= 234 ? 100.0 + in : 48000.0);
            EXPECT_EQ(r.flagB, v >= 214 ? 1 : 0);
            if (v >= 274) {
                // Point 2 was written as 100 * (2 + 1) = 300, and point 3 of the second record as
                // 10 * 3 = 30.
                EXPECT_EQ(r.flattener1[2].frequency, 300.0);
                EXPECT_EQ(r.flattener1[2].type, 6);
                EXPECT_EQ(r.flattener2[3].value, 30.0);
                EXPECT_EQ(r.flattenerOff, 0);
                EXPECT_EQ(r.longBlockFlag, 1);
                EXPECT_EQ(r.longBlock[2000], in + 2000 * 1e-3);
            } else if (v >= 214 && in < 4) {
                // Old points are stored as log10 frequencies and get the same 1e-8 shift as curve
                // bands. Index 3 is the last point kept of the five written: 2.0 + 0.3 gives about
                // 199.5 Hz.
                EXPECT_NEAR(r.flattener1[3].frequency, std::pow(10.0, 2.3 + 1e-8), 1e-9);
                EXPECT_EQ(r.flattener1[3].value, 15.0);
                EXPECT_EQ(r.flattener1[3].q, 3.5);
                EXPECT_EQ(r.flattener1[3].type, 5);
                EXPECT_EQ(r.flattenerOff, 0);
            } else {
                // The laid-out all-pass points stay (inputs 4 and 5 drop the old points).
                EXPECT_NEAR(r.flattener1[0].frequency, 61.09, 0.01);
                EXPECT_EQ(r.flattener1[0].type, 5);
                EXPECT_EQ(r.flattenerOff, 1);
            }
        }
        EXPECT_EQ(src.table12[11], 11);
        EXPECT_EQ(src.bandLimits[3].kind, v >= 234 ? 2 : 0);
        EXPECT_EQ(src.bandLimits[3].lowPassFrequency, v >= 234 ? 14997.0 : 20000.0);
        EXPECT_EQ(src.hiLevelPowerOn, 1);
        // Older bodies hold one set of input curves, so sets 1 to 5 must keep the model's own
        // layout. Band 1 then lies near 172.8 Hz, clearly apart from the 190 Hz that the fixture
        // writes.
        const int stored = v >= 255 ? 6 : 1;
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "input curves " << i);
            if (i < stored) {
                ExpectFixtureCurve(*src.inputCurves[i], v, 9, 1.0, "input curve");
            } else {
                EXPECT_NEAR(src.inputCurves[i]->GetBandFrequency(1), 172.8, 0.1);
            }
            if (v >= 214 && i < stored)
                ExpectFixtureCurve(*src.allPassCurves[i], v, 4, -90.0, "all-pass curve");
            EXPECT_EQ(src.sections[i]->section.frequency, v >= 234 && i < stored ? 70.0 + i : 50.0);
            EXPECT_EQ(src.graphics[i]->bands[8].gain, v >= 288 && i < stored ? 3.0 : 0.0);
        }
        EXPECT_EQ(std::u16string(src.name), s == 0   ? u"MASTER"
                                            : s == 3 ? u"OPTICAL 2"
                                                     : std::u16string(src.name));
    }

    const int positionCount = v >= 255 ? 9 : 7;
    for (int p = 0; p < positionCount; ++p) {
        SCOPED_TRACE(testing::Message() << "position " << p);
        const InputChannelEq& pos = *model.positions[p];
        EXPECT_EQ(pos.inUse, 1);
        EXPECT_EQ(pos.roleCount, 2);
        EXPECT_EQ(pos.roles[0], 1);
        EXPECT_EQ(pos.roles[1], 20);
        // The old code 9 stands for role 25. Old bodies hold three roles, so the fourth must read
        // as 0.
        EXPECT_EQ(pos.roles[2], v >= 220 ? 31 : 25);
        EXPECT_EQ(pos.roles[3], v >= 220 ? 31 : 0);
        for (int m = 0; m < 8; ++m) {
            SCOPED_TRACE(testing::Message() << "slot " << m);
            const PositionSlot& slot = pos.slots[m];
            EXPECT_EQ(slot.linkFlag, 0);
            EXPECT_EQ(slot.enableValue, 1);
            const ParametricEq13& peq = *slot.peq;
            EXPECT_EQ(peq.sections[12].frequency, 16000.0 * 1.05);
            if (v >= 214) {
                EXPECT_EQ(peq.sections[7].q, 3.0);
                EXPECT_EQ(peq.sections[7].phase, -45.0);
                EXPECT_EQ(peq.sections[7].bandwidth, 30.0);
                EXPECT_EQ(peq.sections[11].enabled, 1);
            } else {
                // Before 214 the read does more than copy sections: positions 5 and 6 are handled
                // as subwoofers, where section 5 stays at its plain 350 Hz, switched off.
                const bool subwoofer = p == 5 || p == 6;
                EXPECT_EQ(peq.sections[2].phase, 0.0);
                // Without a stored bandwidth it is derived as frequency over Q: 68.25 / 2.5 =
                // 27.3.
                EXPECT_EQ(peq.sections[2].bandwidth, 65.0 * 1.05 / 2.5);
                // At the other positions section 5 keeps its stored frequency but is switched off
                // for odd m, the memories whose firMode reads as 1.
                EXPECT_EQ(peq.sections[5].enabled, subwoofer || m % 2 ? 0 : 1);
                EXPECT_EQ(peq.sections[5].frequency, subwoofer ? 350.0 : 350.0 * 1.05);
                EXPECT_EQ(peq.sections[11].enabled, 0);
                // Sections 10 and 11 are not in the old form, so their frequencies are the plain
                // centres, without the factor 1.05 that stored sections carry.
                EXPECT_EQ(peq.sections[11].frequency, 9000.0);
                EXPECT_EQ(peq.sections[10].frequency, 5250.0);
                EXPECT_EQ(peq.sections[10].enabled, subwoofer ? 0 : 1);
            }
            EXPECT_EQ(slot.graphic->bands[0].gain, v >= 288 ? -1.0 + m : 0.0);
            EXPECT_EQ(slot.curveEnable, 1);
            // A subwoofer position gets a freshly laid out curve even when the body holds one, and
            // before 168 no position has a stored curve.
            if (p == 5 || p == 6 || v < 168) {
                EXPECT_NEAR(slot.curve->GetBandFrequency(1), 172.8, 0.1);
            } else {
                ExpectFixtureCurve(*slot.curve, v, 9, 1.0, "position curve");
            }
        }
    }
    // Position 7 is stored from 255 on. Until then it must keep the marker 42 from SetMarkers.
    EXPECT_EQ(model.positions[7]->roleCount, v >= 255 ? 2 : 42);

    const int outputCount = v < 214 ? 14 : v < 255 ? 18 : 20;
    static const int kGroups[6] = {0, 32, 64, 96, 128, 160};
    static const int kRoles[3] = {1, 3, 20};
    for (int o = 0; o < outputCount; ++o) {
        SCOPED_TRACE(testing::Message() << "output " << o);
        const OutputChannel& out = *model.outputs[o];
        EXPECT_EQ(out.used, 1);
        EXPECT_EQ(out.current, o == 2 ? 1 : 0);
        EXPECT_EQ(out.channelNumber, o % 13);
        EXPECT_EQ(out.group, kGroups[o % 6]);
        EXPECT_EQ(out.role, kRoles[o % 3]);
        // Old group and role codes have to be converted before the speaker code is built. Output 7
        // has group 32 and role 3, which gives 0x1223 in every version.
        EXPECT_EQ(out.speakerCode, 0x1200 + out.group + out.role);
        EXPECT_EQ(out.partnerCode, StereoPartnerCode(out.speakerCode));
        EXPECT_EQ(out.positionIndex, o % 6);
        EXPECT_EQ(out.channelFlag, 1);
        EXPECT_EQ(out.switchA, 1);
        EXPECT_EQ(out.switchB, 1);
        for (int m = 0; m < 8; ++m) {
            SCOPED_TRACE(testing::Message() << "block " << m);
            const OutputMemoryBlock& b = out.blocks[m];
            EXPECT_EQ(b.spare, 7);
            EXPECT_EQ(b.eqLink, 0);
            EXPECT_EQ(b.level, BodyFixture::kOutputLevel - m);
            EXPECT_EQ(b.allPassA, v >= 214 ? 3 : -1);
            // Between 214 and 259 there is no second value in the body, and allPassB must follow
            // allPassA, giving 3.
            EXPECT_EQ(b.allPassB, v >= 260 ? 4 : b.allPassA);
            // Ten flags are stored from 265, seven from 255 to 264 and none before, where each
            // flag must be 1. The two stored forms differ in crossoverFlags2[0], which tells
            // whether the right one was read.
            EXPECT_EQ(b.crossoverFlag, v >= 255 ? 0 : 1);
            EXPECT_EQ(b.crossoverFlags2[1], v >= 265 ? 0 : v >= 255 ? 0 : 1);
            EXPECT_EQ(b.crossoverFlags2[0], v >= 255 && v < 265 ? 0 : 1);
            EXPECT_EQ(b.crossoverFlags3[1], 1);
            EXPECT_EQ(b.crossoverFlags3[0], v >= 255 ? 0 : 1);
            EXPECT_EQ(b.iir->family, 0);
            EXPECT_EQ(b.iir->highPassFrequency, 300.0 + m);
            EXPECT_EQ(b.iir->invert, 1);
            // The stored slopes 18 and 24 take two sections each.
            EXPECT_EQ(b.iir->sectionCount, 2 + 2);
            EXPECT_EQ(b.fir->highPassSlope, 36);
            EXPECT_EQ(b.fir->highPassFrequency, 400.0 + m);
            EXPECT_EQ(b.delay->trim, -10);
        }
    }
    // Outputs beyond the stored count must be unused, yet keep their other fields, as the channel
    // numbers 55 and 54 set beforehand show.
    for (int o = outputCount; o < 20; ++o)
        EXPECT_FALSE(model.outputs[o]->used);
    if (outputCount < 20) {
        EXPECT_EQ(model.outputs[19]->channelNumber, 55);
    }
    if (outputCount == 14) {
        EXPECT_EQ(model.outputs[14]->channelNumber, 54);
    }
    // Unlike the other markers this one does not survive: an older body sets the channel values to
    // 0, although SetMarkers put 77 in the first.
    EXPECT_EQ(model.channelValues[0], v >= 255 ? 100 : 0);
    EXPECT_EQ(model.channelValues[12], v >= 255 ? 112 : 0);
    // Holds for every version, so a stored Wi-Fi record must not replace the port either.
    EXPECT_EQ(model.wifi.port, 4242);
}

// What older files do not hold must keep what the model held.
void SetMarkers(SetupModel& model) {
    // The fixture writes none of these numbers at these places, so finding one again proves the
    // field was left alone.
    model.positions[7]->roleCount = 42;
    model.outputs[19]->channelNumber = 55;
    model.outputs[14]->channelNumber = 54;
    model.channelValues[0] = 77;
    model.wifi.port = 4242;
}

// 167 lies below both the position curve (168) and the change of the raw steps (213). It has a
// model to itself, because the division also alters AUX bytes the body does not hold.
TEST(VersionRead, BeforeVersion213) {
    SetupRecorder host;
    SetupModel model(&host, 1, 1);
    host.model = &model;
    SetMarkers(model);
    ReadAndCheckVersion(model, 167);
}

// Building a model costs a few hundred curve layouts, so the versions from
// 213 on are read in ascending order into one model.
TEST(VersionRead, EveryGateFrom213On) {
    SetupRecorder host;
    SetupModel model(&host, 1, 1);
    host.model = &model;
    SetMarkers(model);
    // The order must stay ascending: a newer body would leave values in fields that an older one
    // lacks, where those of a fresh model are expected. 254 and 273 stand just below the gates at
    // 255 and 274.
    for (unsigned v : {213u, 220u, 254u, 260u, 273u, 274u, 288u, 292u, 306u, 315u, 330u}) {
        ReadAndCheckVersion(model, v);
        // A failed read would spoil the shared model for the versions after it, so the first
        // failure ends the loop.
        if (HasFailure())
            break;
    }
}

} // namespace
