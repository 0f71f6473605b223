// Bodies written by the model and read back; short, damaged and randomly
// spoiled bodies, which must be refused without any change to the model.
#include "model/setup/body_layout.h"
#include "model/setup/setup_model.h"
#include "tests/model_setup/body_fixture.h"
#include "tests/model_setup/setup_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

namespace {

// The copy is needed because doubles in a body follow 4-byte integers and may lie at offsets that
// are not multiples of 8. The caller must make sure that eight bytes are there.
double DoubleAt(const std::vector<uint8_t>& b, size_t offset) {
    uint64_t u = 0;
    std::memcpy(&u, b.data() + offset, 8);
    return std::bit_cast<double>(u);
}

// Overwrites four bytes in place, lowest first as the fixture writes them. The body keeps its
// length, and offset + 4 must not exceed it.
void PutInt(std::vector<uint8_t>& b, size_t offset, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = uint8_t(u >> (8 * i));
}

// Reading a curve places each band at its stored log10 frequency plus 1e-8, so
// a body written again differs there, and only there; the subwoofer positions'
// curves, in [subwooferBegin, subwooferEnd), are laid out afresh instead.
void ExpectSameExceptCurveShift(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                                const std::vector<size_t>& curveOffsets, size_t subwooferBegin,
                                size_t subwooferEnd) {
    // The sizes are settled first because the loop walks both bodies with one index.
    ASSERT_EQ(first.size(), second.size());
    const std::set<size_t> shifted(curveOffsets.begin(), curveOffsets.end());
    size_t differing = 0;
    // Steps one byte at a time, but eight where a curve frequency starts. The offsets must
    // therefore come from a body with exactly this layout, or the loop would compare doubles at
    // the wrong places.
    for (size_t i = 0; i < first.size();) {
        if (shifted.count(i)) {
            const double shift = i >= subwooferBegin && i < subwooferEnd ? 0.0 : 1e-8;
            EXPECT_NEAR(DoubleAt(second, i) - DoubleAt(first, i), shift, 1e-12) << "at " << i;
            i += 8;
            continue;
        }
        // Differences are counted rather than reported one by one, so a shifted record gives a
        // single failure and not thousands.
        if (first[i] != second[i])
            ++differing;
        ++i;
    }
    EXPECT_EQ(differing, 0u);
}

// Rows hold used, unit, channel, group and role, in the order in which PresetBody writes them.
// They have to come from a model with the same assignment, since a preset for another one is
// refused.
std::vector<std::vector<int>> HeadersOf(const SetupModel& model, int count) {
    std::vector<std::vector<int>> headers;
    for (int o = 0; o < count; ++o) {
        const OutputChannel& out = *model.outputs[o];
        headers.push_back({out.used, out.unitIndex, out.channelNumber, out.group, out.role});
    }
    return headers;
}

// One edited model, shared by the tests of this file: building a model lays
// out and computes a few hundred curves.
class BodyRoundTrip : public testing::Test {
protected:
    // BodyRefusal inherits this, and gtest runs it once for each suite, so each suite starts from
    // a newly built model. The static pointers can be shared because one suite is torn down before
    // the next is set up.
    static void SetUpTestSuite() {
        host_ = new SetupRecorder;
        source_ = new SetupModel(host_, 1, 1);
        host_->model = source_;
        SetupModel& m = *source_;
        m.ApplyDefaultSetup(1);
        // The double next to -3, -2.9999999999999996. A detour through float would turn it into
        // -3, so it shows whether full precision is kept.
        m.outputs[0]->blocks[3].level = std::nextafter(-3.0, 0.0);
        IirCrossover& iir = *m.outputs[4]->blocks[5].iir;
        iir.lowPassFrequency = 1234.5678901234567;
        iir.family = 2;
        // The crossover's fields were set directly, so its design has to be run again to match
        // them.
        DesignIirCrossover(&iir, kUnitSampleRate);
        m.positions[1]->slots[2].peq->SetSection(6, 1, 777.77, -4.4, 33.3, 0.123456789, 12.5, 9);
        // Gives 0.30000000000000004, which differs from 0.3 in its last bit.
        m.sources[2]->sensitivities[5] = 0.1 + 0.2;
        // The smallest double above zero. It would become 0 as a float, but the body must still be
        // accepted and return it unchanged.
        m.sources[0]->inputs[3].longBlock[17] = 4.9e-324;
        // Near the float range's end, and no float: kept as the double it is.
        m.bank->memories[4]->responseBlocks[1][100] = -3.0e38;
        m.bank->memories[6]->dynamicEq->SetSplitFrequency(0, 123.456);
        m.bank->autoAux.type = 2;
        m.bank->passThroughMemory = 2;
        m.bank->passThroughFlag = 1;
        m.channelValues[3] = -5;
        m.outputs[7]->blocks[1].delay->trim = -17;
        m.outputs[9]->blocks[0].crossoverFlags3[4] = 0;
        m.positions[4]->slots[7].graphic->SetBandGain(-7.25, 30);
    }
    static void TearDownTestSuite() {
        // The model goes first because it was built with a pointer to the host.
        delete source_;
        delete host_;
    }

    static SetupRecorder* host_;
    static SetupModel* source_;
};

SetupRecorder* BodyRoundTrip::host_ = nullptr;
SetupModel* BodyRoundTrip::source_ = nullptr;

TEST_F(BodyRoundTrip, SetupBodyHasItsSizeAndReadsBackExactly) {
    std::vector<uint8_t> first;
    source_->WriteSetupBody(first);
    ASSERT_EQ(first.size(), kSetupBodyBytes);

    SetupRecorder host;
    SetupModel copy(&host, 1, 1);
    host.model = &copy;
    ASSERT_EQ(copy.ReadSetupBody(330, 3, first), BodyReadResult::kOk);
    EXPECT_EQ(copy.outputs[0]->blocks[3].level, std::nextafter(-3.0, 0.0));
    EXPECT_EQ(copy.outputs[4]->blocks[5].iir->lowPassFrequency, 1234.5678901234567);
    EXPECT_EQ(copy.sources[0]->inputs[3].longBlock[17], 4.9e-324);
    EXPECT_EQ(copy.bank->autoAux.type, 2);
    // The pass-through memory is current when the MASTER source plays.
    EXPECT_EQ(copy.currentMemory, 2);

    std::vector<uint8_t> second;
    copy.WriteSetupBody(second);
    // SetupBody is run here for its offsets alone and the bytes are dropped. They fit the model's
    // body because both have the layout of version 330.
    BodyFixture layout(330);
    layout.SetupBody();
    // The start of the position records. Positions 5 and 6 are the subwoofers, so their range runs
    // from the fifth record up to, but not including, the seventh.
    const size_t positions = kSharedPartBytes + 8 * kMemoryRecordBytes + 4 * kSourceRecordBytes;
    ExpectSameExceptCurveShift(first, second, layout.CurveFrequencyOffsets(),
                               positions + 5 * kPositionRecordBytes, positions + 7 * kPositionRecordBytes);
}

TEST_F(BodyRoundTrip, PresetBodiesHaveTheirSizesAndReadBack) {
    // 5 stands for a preset of that one memory and -1 for a preset of all eight.
    for (int memory : {5, -1}) {
        SCOPED_TRACE(memory);
        std::vector<uint8_t> first;
        source_->WritePresetBody(first, memory);
        ASSERT_EQ(first.size(), memory < 0 ? kAllPresetBodyBytes : kPresetBodyBytes);

        SetupRecorder host;
        SetupModel copy(&host, 1, 1);
        host.model = &copy;
        // The copy needs the same assignment as the source before the read, or the preset would be
        // refused as a mismatch.
        copy.ApplyDefaultSetup(1);
        ASSERT_EQ(copy.ReadPresetBody(330, first, memory), BodyReadResult::kOk);
        // The edited level belongs to memory 3, which a preset of memory 5 does not hold.
        if (memory < 0) {
            EXPECT_EQ(copy.outputs[0]->blocks[3].level, std::nextafter(-3.0, 0.0));
        }
        std::vector<uint8_t> second;
        copy.WritePresetBody(second, memory);
        BodyFixture layout(330);
        layout.PresetBody(HeadersOf(*source_, 20), memory < 0);
        const size_t memories = memory < 0 ? 8 : 1;
        // The output headers and the memories come first, then the slots, grouped by position.
        // Each position therefore takes one slot record per memory in the body, which the range of
        // the subwoofer curves has to allow for.
        const size_t positions = 20 * kOutputHeaderBytes + memories * kMemoryRecordBytes;
        ExpectSameExceptCurveShift(first, second, layout.CurveFrequencyOffsets(),
                                   positions + 5 * memories * kSlotRecordBytes,
                                   positions + 7 * memories * kSlotRecordBytes);
    }
}

TEST(BodyReadBack, OneMemoryPresetReplacesOnlyThatMemory) {
    SetupRecorder host;
    SetupModel copy(&host, 1, 1);
    host.model = &copy;
    copy.ApplyDefaultSetup(1);
    BodyFixture fixture(330);
    const std::vector<uint8_t> body = fixture.PresetBody(HeadersOf(copy, 20), false);
    ASSERT_EQ(body.size(), kPresetBodyBytes);
    ASSERT_EQ(copy.ReadPresetBody(330, body, 4), BodyReadResult::kOk);
    // The body carries the fixture's memory 0, level -6.5, and it must land in memory 4. The
    // neighbouring memories keep the default setup's -3, mode 2 and link flag 1.
    EXPECT_EQ(copy.outputs[3]->blocks[4].level, BodyFixture::kOutputLevel);
    EXPECT_EQ(copy.outputs[3]->blocks[3].level, -3.0);
    EXPECT_EQ(copy.bank->memories[4]->eqMode, 3);
    EXPECT_EQ(copy.bank->memories[5]->eqMode, 2);
    EXPECT_EQ(copy.positions[2]->slots[4].linkFlag, 0);
    EXPECT_EQ(copy.positions[2]->slots[3].linkFlag, 1);
}

TEST(BodyReadBack, OldPresetBodiesRead) {
    // 213 has 14 outputs and no all-pass values, while 300 has 20 outputs. Both still store
    // response blocks as magnitudes, so sample 512 of a flat block must come back as 1.
    for (unsigned v : {213u, 300u}) {
        SCOPED_TRACE(v);
        SetupRecorder host;
        SetupModel copy(&host, 1, 1);
        host.model = &copy;
        copy.ApplyDefaultSetup(1);
        BodyFixture fixture(v);
        const std::vector<uint8_t> body = fixture.PresetBody(HeadersOf(copy, v < 214 ? 14 : 20), true);
        ASSERT_EQ(copy.ReadPresetBody(v, body, -1), BodyReadResult::kOk);
        EXPECT_EQ(copy.outputs[13]->blocks[7].level, BodyFixture::kOutputLevel - 7);
        EXPECT_EQ(copy.outputs[13]->blocks[7].allPassA, v >= 214 ? 3 : -1);
        EXPECT_NEAR(copy.bank->memories[2]->responseBlocks[0][512], 1.0, 1e-9);
        // Position 6 is a subwoofer, and its section 12 is still taken from the body in both
        // versions.
        EXPECT_EQ(copy.positions[6]->slots[1].peq->sections[12].frequency, 16000.0 * 1.05);
    }
}

TEST_F(BodyRoundTrip, PresetOfAnotherAssignmentIsRefusedUnchanged) {
    std::vector<uint8_t> preset;
    source_->WritePresetBody(preset, -1);
    SetupRecorder host;
    SetupModel other(&host, 1, 2);
    host.model = &other;
    other.ApplyDefaultSetup(2); // output 6 is a subwoofer here, a rear tweeter there
    // Comparing whole written bodies shows a change in whatever field the setup body holds,
    // without a list of fields.
    std::vector<uint8_t> before, after;
    other.WriteSetupBody(before);
    EXPECT_EQ(other.ReadPresetBody(330, preset, -1), BodyReadResult::kMismatch);
    other.WriteSetupBody(after);
    EXPECT_EQ(before, after);
}

TEST(BodyReadBack, FieldsTheUnitOwnsAreNotTakenFromTheFile) {
    SetupRecorder host;
    SetupModel edited(&host, 1, 1);
    host.model = &edited;
    edited.bank->masterLevel1 = -10.0;
    edited.bank->firstE8Flag = 0;
    edited.bank->channelStatus[0] = 5;
    edited.outputs[0]->switchA = 1;
    edited.outputs[0]->switchB = 1;
    // Copies ten characters without the terminating zero. They come right before the two 34-byte
    // texts at the end of the body.
    std::memcpy(edited.wifi.networkKey, "0123456789", 10);
    edited.bank->autoAux.type = 2;
    edited.bank->passThroughFlag = 1;
    edited.bank->passThroughMemory = 1;
    // Makes a source other than MASTER the active one, so the pass-through memory set above must
    // not become current.
    edited.sources[1]->active = 1;
    std::vector<uint8_t> body;
    edited.WriteSetupBody(body);
    // The format keeps the network key, in the clear, in the last record.
    EXPECT_EQ(std::memcmp(body.data() + body.size() - 78, "0123456789", 10), 0);

    SetupModel fresh(&host, 1, 1);
    // A value that the read has to replace: the current memory must end as 0, not stay 5.
    fresh.currentMemory = 5;
    ASSERT_EQ(fresh.ReadSetupBody(330, 2, body), BodyReadResult::kOk);
    // With MASTER not playing, the last normal memory is current, kept off the pass-through memory.
    EXPECT_EQ(fresh.lastNormalMemory, 0);
    EXPECT_EQ(fresh.currentMemory, 0);
    EXPECT_EQ(fresh.bank->masterLevel1, -45.0);
    EXPECT_EQ(fresh.bank->firstE8Flag, 1);
    EXPECT_EQ(fresh.bank->channelStatus[0], 0);
    // The output switches are the setup's, not the unit's: they come back.
    EXPECT_EQ(fresh.outputs[0]->switchA, 1);
    EXPECT_EQ(fresh.outputs[0]->switchB, 1);
    EXPECT_EQ(fresh.wifi.networkKey[0], 0);
    // An AUX type above 1 needs option level 3.
    EXPECT_EQ(fresh.bank->autoAux.type, 0);
}

// Adds to the shared model a check that a refused body changes nothing. Its tests hand spoiled
// bodies to ReadAndCheck, which compares what the model writes before and after.
class BodyRefusal : public BodyRoundTrip {
protected:
    // Reads a spoiled body into the shared model; anything but success must
    // leave it as it was.
    BodyReadResult ReadAndCheck(unsigned v, const std::vector<uint8_t>& body) {
        // gtest makes a new object for each test, so this runs at the first call in each. The
        // shared model may have been altered by a body that an earlier test had accepted, and the
        // snapshot must show its present state.
        if (snapshot_.empty())
            source_->WriteSetupBody(snapshot_);
        const BodyReadResult result = source_->ReadSetupBody(v, 3, body);
        std::vector<uint8_t> after;
        source_->WriteSetupBody(after);
        if (result != BodyReadResult::kOk) {
            EXPECT_EQ(snapshot_, after) << "model changed by a refused body";
        }
        // An accepted body does change the model, so the state after it is what the next call
        // compares with.
        snapshot_ = std::move(after);
        return result;
    }

    std::vector<uint8_t> snapshot_;
};

TEST_F(BodyRefusal, TruncatedBodiesOfEveryFormAreReported) {
    // A fixed seed gives the same cuts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Three different input forms: 330 has the long block, 273 the counted points, and 213 neither
    // of them.
    for (unsigned v : {330u, 273u, 213u}) {
        SCOPED_TRACE(v);
        const std::vector<uint8_t> body = BodyFixture(v).SetupBody();
        // The fixed cuts cover the empty body, a single byte, a place within the first records,
        // the middle, and a body one byte short.
        std::vector<size_t> cuts = {0, 1, 163, body.size() / 2, body.size() - 1};
        for (int i = 0; i < 8; ++i)
            cuts.push_back(random() % body.size());
        for (size_t cut : cuts) {
            const std::vector<uint8_t> shorter(body.begin(), body.begin() + long(cut));
            EXPECT_EQ(ReadAndCheck(v, shorter), BodyReadResult::kTruncated) << "cut at " << cut;
        }
    }
}

TEST_F(BodyRefusal, TruncatedPresetBodiesAreReported) {
    std::mt19937 random(11);
    std::vector<uint8_t> before;
    source_->WriteSetupBody(before);
    // Covers both preset forms. The comparison after the loop covers all sixteen reads at once, as
    // not one of them may succeed.
    for (int memory : {-1, 6}) {
        std::vector<uint8_t> body;
        source_->WritePresetBody(body, memory);
        for (int i = 0; i < 8; ++i) {
            const size_t cut = random() % body.size();
            const std::vector<uint8_t> shorter(body.begin(), body.begin() + long(cut));
            EXPECT_EQ(source_->ReadPresetBody(330, shorter, memory), BodyReadResult::kTruncated) << cut;
        }
    }
    std::vector<uint8_t> after;
    source_->WriteSetupBody(after);
    EXPECT_EQ(before, after);
}

TEST_F(BodyRefusal, CountsAndIndexesNoWriterProducesAreReported) {
    // 273 is the last version with counted flattener points, and its curves have counts too.
    BodyFixture fixture(273);
    const std::vector<uint8_t> old = fixture.SetupBody();
    // The first count belongs to memory 0's first band curve. The last belongs to the curve of the
    // last position's last slot, as outputs and the Wi-Fi record hold none.
    const std::vector<size_t> counts = fixture.CountOffsets();
    // Master levels, both 0xE8 flags, EQ switch, twin-link choices and the special memory come first.
    constexpr size_t kPassThroughOffset = 16 + 4 + 4 + 4 + 16;
    struct Case {
        size_t offset;
        int32_t value;
        BodyReadResult expected;
    };
    // 1024 bands would run far past the body; 257 is beyond any curve's record.
    const Case cases[] = {{counts.front(), -1, BodyReadResult::kDamaged},
                          {counts.front(), 257, BodyReadResult::kDamaged},
                          {counts.back(), INT32_MIN, BodyReadResult::kDamaged},
                          {counts.back(), 200, BodyReadResult::kTruncated},
                          {kPassThroughOffset, 8, BodyReadResult::kDamaged},
                          {kPassThroughOffset, -1, BodyReadResult::kDamaged}};
    // 200 is a count the reader takes, but the curve holds 9 bands. The other 191 at 24 bytes each
    // use up 4584 bytes of what follows, so the body ends too early and is truncated rather than
    // damaged. Memories run from 0 to 7, so 8 and -1 are the nearest wrong indexes.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " value " << c.value);
        std::vector<uint8_t> body = old;
        PutInt(body, c.offset, c.value);
        EXPECT_EQ(ReadAndCheck(273, body), c.expected);
    }
}

// Each value reaches the unit as a float: one that is no number, or that no float holds, is
// damage in any record (an output's level, a crossover, a source, a response block), in setup
// and preset bodies alike; the float range's own end is a value.
TEST_F(BodyRefusal, ValuesNoFloatHoldsAreReported) {
    std::vector<uint8_t> setup, preset;
    source_->WriteSetupBody(setup);
    // Both bodies are taken before the loops, because the accepted case changes the model and its
    // -3.0e38 could no longer be found in a body written later.
    source_->WritePresetBody(preset, -1);
    // Held as a double, so that nextafter gives the next double beyond the float range and not
    // infinity.
    const double floatMax = std::numeric_limits<float>::max();
    struct Case {
        double was, value;
        BodyReadResult expected;
    };
    const Case cases[] = {
        {std::nextafter(-3.0, 0.0), std::nan(""), BodyReadResult::kDamaged},
        {1234.5678901234567, HUGE_VAL, BodyReadResult::kDamaged},
        {0.1 + 0.2, -HUGE_VAL, BodyReadResult::kDamaged},
        {-3.0e38, std::nextafter(-floatMax, -HUGE_VAL), BodyReadResult::kDamaged},
        {-3.0e38, -floatMax, BodyReadResult::kOk},
    };
    // Finds the field by its value: the first run of eight bytes equal to was is overwritten. This
    // works because the suite's set-up gave these fields values that are unlikely elsewhere. The
    // body is passed by value, so the caller's copy stays whole for the next case.
    auto with = [](std::vector<uint8_t> body, double was, double value) {
        uint8_t pattern[sizeof was];
        std::memcpy(pattern, &was, sizeof was);
        const auto at = std::search(body.begin(), body.end(), std::begin(pattern), std::end(pattern));
        EXPECT_NE(at, body.end()) << was;
        if (at != body.end())
            std::memcpy(&*at, &value, sizeof value);
        return body;
    };
    for (const Case& c : cases) {
        // The last two cases lie on either side of the limit, one double apart: the one beyond it
        // is refused, the limit itself accepted.
        SCOPED_TRACE(testing::Message() << c.was << " as " << c.value);
        EXPECT_EQ(ReadAndCheck(330, with(setup, c.was, c.value)), c.expected);
    }
    // The preset holds the output level and the response block too.
    for (const Case& c : {cases[0], cases[3]}) {
        SCOPED_TRACE(testing::Message() << "preset " << c.was << " as " << c.value);
        // ReadAndCheck reads setup bodies, so the comparison is made here by hand for the preset.
        // Both cases picked are refused ones, so the model must stay equal.
        std::vector<uint8_t> before, after;
        source_->WriteSetupBody(before);
        EXPECT_EQ(source_->ReadPresetBody(330, with(preset, c.was, c.value), -1), c.expected);
        source_->WriteSetupBody(after);
        EXPECT_EQ(before, after);
    }
}

TEST_F(BodyRefusal, RandomlySpoiledBodiesNeverReadPastTheirEnd) {
    std::mt19937 random(20261214);
    for (unsigned v : {330u, 273u}) {
        BodyFixture fixture(v);
        const std::vector<uint8_t> body = fixture.SetupBody();
        const std::vector<size_t>& counts = fixture.CountOffsets();
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(testing::Message() << "version " << v << " round " << round);
            std::vector<uint8_t> spoiled = body;
            // Between 1 and 40 random bytes. Two draws may hit the same place, and a byte may
            // receive the value it already had.
            const int flips = 1 + int(random() % 40);
            for (int i = 0; i < flips; ++i)
                spoiled[random() % spoiled.size()] = uint8_t(random());
            // Rounds 1, 3 and 5 also replace a count with a value from -100 to 499, since random
            // bytes alone would seldom hit one. This has to come before the cut, while the offset
            // surely lies within the body.
            if (round % 2)
                PutInt(spoiled, counts[random() % counts.size()], int32_t(random() % 600) - 100);
            // Rounds 2 and 5 also cut the body short, so round 5 combines all three kinds of
            // damage.
            if (round % 3 == 2)
                spoiled.resize(random() % spoiled.size());
            // The result is not compared, since a random change may leave a readable body. A
            // refused one must still leave the model as it was, which ReadAndCheck tests.
            ReadAndCheck(v, spoiled);
        }
    }
}

} // namespace
