/*
 * Exercises the parametric equaliser curve: band layout, limits, ordering, stored records, copies
 * and the computed response. OwnedCurve builds the curves, while FileWith and Append build byte
 * records by hand so that ReadBands can be given old, short or odd input. The response is worked
 * out on reading, and this shapes the later tests: they drive one curve lazily and a twin that
 * calls ComputeResponse after its changes, then compare the two bit for bit. The remaining tests
 * read or compute from several threads or for several curves at once.
 */
#include "model/peq_curve.h"

#include "dsp/iir.h"
#include "model/eq_design.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// A curve set up as its owners do.
std::unique_ptr<PeqCurve> OwnedCurve(int bands, int kind, int lastFixed) {
    // The 1024 is the impulse response length, which gives 1024 FIR taps and 513 linear points,
    // and 400 is the number of points on the logarithmic grid from 19 Hz to 21 kHz. Bands are held
    // to the narrower range of 100 Hz to 20 kHz set next.
    auto curve = std::make_unique<PeqCurve>(bands, 1024, 400, 19.0, 21000.0, kind, lastFixed);
    curve->SetFrequencyRange(100.0, 20000.0);
    // For kinds 5 and 6 the gain field carries a phase in degrees, so its limits run from a large
    // negative value up to 0 instead of being in dB.
    if (kind == 5 || kind == 6) {
        curve->SetGainLimits(-72000.0, 0.0);
        curve->SetQLimits(1.0, 10.0);
    } else {
        curve->SetGainLimits(-15.0, 12.0);
        curve->SetQLimits(0.1, 16.0);
    }
    return curve;
}

std::vector<double> Frequencies(const PeqCurve& c) {
    std::vector<double> f;
    for (int i = 0; i < c.GetBandCount(); ++i)
        f.push_back(c.GetBandFrequency(i));
    return f;
}

void ExpectFrequencies(const PeqCurve& c, const std::vector<double>& expected) {
    // The count is asserted first because the loop indexes the bands by the expected list.
    ASSERT_EQ(c.GetBandCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        // The expected values are given to 0.1 Hz, so the tolerance is just over half of that.
        EXPECT_NEAR(c.GetBandFrequency(static_cast<int>(i)), expected[i], 0.06) << "band " << i;
    }
}

// A temporary file holding what the lambda writes, rewound for reading.
std::FILE* FileWith(const std::vector<uint8_t>& bytes) {
    // The caller closes the file, and closing it also deletes it. The rewind is needed both to
    // start at the first byte and because a stream must be repositioned between writing and
    // reading.
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// The bytes go out in the machine's own order and the type decides how many there are. A count
// therefore needs an explicit int32_t, while frequencies, gains and Q values are appended as
// doubles.
template <typename T> void Append(std::vector<uint8_t>& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

TEST(PeqCurve, ResetLaysOutTheBandsOfEachOwner) {
    // The bands are spread roughly evenly in log frequency: neighbours are about 1.7 times apart
    // with nine bands, 2.4 with five and 2.9 with four. The starting Q also depends on the count,
    // 5 for nine bands and 1 for five.
    const auto nine = OwnedCurve(9, 2, 0);
    ExpectFrequencies(*nine, {100.4, 172.8, 292.2, 494.3, 836.0, 1439.1, 2434.2, 4117.3, 6964.2});
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(nine->GetBandQ(i), 5.0);
        EXPECT_EQ(nine->GetBandGain(i, 1), 0.0);
    }
    EXPECT_EQ(nine->GetBandType(0), 2);
    EXPECT_EQ(nine->GetBandType(8), 9);

    // With lastFixed set, the last band leaves the even layout: it stands at 18500 Hz and starts
    // disabled.
    const auto fixed = OwnedCurve(9, 2, 1);
    EXPECT_NEAR(fixed->GetBandFrequency(8), 18500.0, 1e-3);
    EXPECT_EQ(fixed->IsBandEnabled(8), 0);

    const auto five = OwnedCurve(5, 2, 0);
    ExpectFrequencies(*five, {100.4, 245.3, 588.9, 1439.1, 3455.6});
    EXPECT_EQ(five->GetBandQ(0), 1.0);

    // Kind 6 puts the curve in phase mode, and its first and last bands have the same type, unlike
    // the nine-band curve above, whose last band differs.
    const auto allPass = OwnedCurve(4, 6, 0);
    ExpectFrequencies(*allPass, {100.4, 292.2, 836.0, 2434.2});
    EXPECT_EQ(allPass->IsPhaseMode(), 1);
    EXPECT_EQ(allPass->GetBandType(0), 6);
    EXPECT_EQ(allPass->GetBandType(3), 6);
}

TEST(PeqCurve, FlatCurveRespondsZeroDbEverywhere) {
    const auto curve = OwnedCurve(9, 2, 1);
    for (int j = 0; j < curve->GetGridPointCount(); ++j)
        ASSERT_NEAR(curve->GetGridResponse()[j], 0.0, 1e-12);
    for (int k = 0; k < 512; ++k)
        ASSERT_NEAR(curve->GetLinearResponse()[k], 0.0, 1e-12);
    // The final point is half the sample rate. It is expected to be exactly 0, not merely close to
    // it.
    EXPECT_EQ(curve->GetLinearResponse()[512], 0.0);
    // Linear points are 96000 / 1024 = 93.75 Hz apart and their frequencies are stored as log10.
    // Point 0 would be the logarithm of zero, so it carries the grid's lower edge of 19 Hz, and
    // point 512 is 48000 Hz.
    EXPECT_NEAR(curve->GetLinearFrequencies()[1], std::log10(93.75), 1e-12);
    EXPECT_NEAR(curve->GetLinearFrequencies()[0], std::log10(19.0), 1e-12);
    EXPECT_NEAR(curve->GetLinearFrequencies()[512], std::log10(48000.0), 1e-12);
}

TEST(PeqCurve, ResponseFollowsTheBandSections) {
    auto curve = OwnedCurve(9, 2, 1);
    // The fourth argument makes the gain absolute and the fifth applies the neighbour rule. The
    // other bands stay at 0 dB, so the section of band 4 alone predicts the whole curve.
    curve->SetBandFrequencyGain(4, 1000.0, 6.0, 1, 1);
    // AdjustBandQ adds to the present value: 5 - 3 = 2. A lower Q decays sooner, which keeps the
    // error from cutting the response at 1024 samples within the tolerances below.
    curve->AdjustBandQ(4, -3.0); // Q 2: a short impulse response
    EXPECT_EQ(curve->GetBandQ(4), 2.0);
    const BiquadSection* s = curve->GetBandCoefficients(4);
    ASSERT_NE(s, nullptr);
    for (int j = 0; j < 400; j += 37) {
        // Grid frequencies are kept as log10, so they are raised back to Hz before the section is
        // evaluated.
        const double f = std::pow(10.0, curve->GetGridFrequencies()[j]);
        const double analytic = 20.0 * std::log10(EvaluateSection(*s, f, 96000.0).magnitude);
        EXPECT_NEAR(curve->GetGridResponse()[j], analytic, 0.01) << f;
    }
    for (int k = 1; k < 512; k += 50) {
        const double analytic = 20.0 * std::log10(EvaluateSection(*s, k * 93.75, 96000.0).magnitude);
        EXPECT_NEAR(curve->GetLinearResponse()[k], analytic, 0.05) << k;
    }
    // A second argument of 0 asks for the level of the whole curve at the band, and 1 for the gain
    // that was set. They nearly agree here only because no other band contributes.
    EXPECT_NEAR(curve->GetBandGain(4, 0), 6.0, 0.02); // level: the curve at the band
    EXPECT_EQ(curve->GetBandGain(4, 1), 6.0);

    // The FIR taps are the start of the cascade's impulse response.
    ASSERT_EQ(curve->GetLinearPointCount(), 513);
    // Running a unit impulse through the band's section alone gives the expected taps, since the
    // flat bands leave the signal unchanged.
    std::vector<double> impulse(1024, 0.0);
    impulse[0] = 1.0;
    dsp::BiquadCascade filter(1);
    ASSERT_TRUE(filter.SetSection(0, s->b0, s->b1, s->b2, s->a0, s->a1, s->a2));
    filter.Filter(impulse.data(), 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(curve->GetFirTaps()[i], impulse[static_cast<size_t>(i)], 1e-15) << i;
}

TEST(PeqCurve, SettersClampAndIgnoreBadIndexes) {
    auto curve = OwnedCurve(9, 2, 0);
    // Both values are out of range: 5 Hz is raised to 100 and 40 dB is cut to 12. The next edit
    // checks the opposite ends, 20000 Hz and -15 dB.
    curve->SetBandFrequencyGain(2, 5.0, 40.0, 1, 0);
    EXPECT_NEAR(curve->GetBandFrequency(2), 100.0, 1e-9);
    EXPECT_EQ(curve->GetBandGain(2, 1), 12.0);
    curve->SetBandFrequencyGain(2, 1e6, -40.0, 1, 0);
    EXPECT_NEAR(curve->GetBandFrequency(2), 20000.0, 1e-6);
    EXPECT_EQ(curve->GetBandGain(2, 1), -15.0);
    // The limit applies to the result and not to the step: 5 + 100 is held at 16.
    curve->AdjustBandQ(2, 100.0);
    EXPECT_EQ(curve->GetBandQ(2), 16.0);
    const std::vector<double> before = Frequencies(*curve);
    // Valid indexes are 0 to 8. An edit outside them changes nothing, and the getters answer with
    // fixed values: type 2, disabled, zeros and a null section.
    curve->SetBandFrequencyGain(9, 1000.0, 1.0, 1, 0);
    curve->SetBandFrequencyGain(-1, 1000.0, 1.0, 1, 0);
    curve->SetBandType(12, 3);
    EXPECT_EQ(Frequencies(*curve), before);
    EXPECT_EQ(curve->GetBandType(9), 2);
    EXPECT_EQ(curve->IsBandEnabled(9), 0);
    EXPECT_EQ(curve->GetBandFrequency(-1), 0.0);
    EXPECT_EQ(curve->GetBandGain(9, 1), 0.0);
    EXPECT_EQ(curve->GetBandQ(9), 0.0);
    EXPECT_EQ(curve->GetBandCoefficients(9), nullptr);
}

TEST(PeqCurve, UpperBandsOfShelfKindsStayDisabled) {
    auto curve = OwnedCurve(9, 8, 0);
    EXPECT_EQ(curve->GetBandType(0), 8);
    EXPECT_EQ(curve->GetBandType(3), 2);
    // With kind 8, enabling band 3 has no effect and its section stays the identity, whereas band
    // 0 can be switched on as usual.
    curve->SetBandEnabled(3, 1);
    EXPECT_EQ(curve->IsBandEnabled(3), 0);
    const BiquadSection* s = curve->GetBandCoefficients(3);
    EXPECT_EQ(s->b0, 1.0);
    EXPECT_EQ(s->a0, 1.0);
    EXPECT_EQ(s->b1, 0.0);
    curve->SetBandEnabled(0, 1);
    EXPECT_EQ(curve->IsBandEnabled(0), 1);
}

TEST(PeqCurve, NeighbourRuleKeepsTheBandsInOrder) {
    auto curve = OwnedCurve(9, 2, 0);
    const double step = curve->GetGridStep();
    const double band1 = std::log10(curve->GetBandFrequency(1));
    // 120 Hz lies below band 1 at about 172.8 Hz, so band 2 stops one grid step above that band
    // instead of passing it.
    curve->SetBandFrequencyGain(2, 120.0, 0.0, 1, 1);
    EXPECT_NEAR(std::log10(curve->GetBandFrequency(2)), band1 + step, 1e-5);

    // With band 1 disabled the rule looks at band 0.
    curve->SetBandEnabled(1, 0);
    const double band0 = std::log10(curve->GetBandFrequency(0));
    // Band 0 stands at about 100.4 Hz, so a request for 100 Hz still collides and lands one step
    // above it. The disabled band 1 no longer counts as a neighbour.
    curve->SetBandFrequencyGain(2, 100.0, 0.0, 1, 1);
    EXPECT_NEAR(std::log10(curve->GetBandFrequency(2)), band0 + step, 1e-5);

    // Upward: at or above the next enabled band it lands one step below it.
    const double band3 = std::log10(curve->GetBandFrequency(3));
    curve->SetBandFrequencyGain(2, 5000.0, 0.0, 1, 1);
    EXPECT_NEAR(std::log10(curve->GetBandFrequency(2)), band3 - step, 1e-5);
}

TEST(PeqCurve, RelativeGainEditAsksForALevel) {
    auto curve = OwnedCurve(9, 2, 0);
    // Band 4 at 2 dB; band 5 nearby raises the curve at band 4 to about 1 dB more.
    curve->SetBandFrequencyGain(4, curve->GetBandFrequency(4), 2.0, 1, 0);
    const double level = curve->GetBandGain(4, 0);
    // With the fourth argument 0 the value is the level wanted on the curve, and the band's gain
    // moves by the difference from the present level: 2 + 1 = 3 dB.
    curve->SetBandFrequencyGain(4, curve->GetBandFrequency(4), level + 1.0, 0, 0);
    EXPECT_NEAR(curve->GetBandGain(4, 1), 3.0, 1e-12);
}

TEST(PeqCurve, WriteThenReadRestoresTheBands) {
    auto source = OwnedCurve(9, 2, 0);
    source->SetBandFrequencyGain(1, 150.0, -4.5, 1, 1);
    source->SetBandFrequencyGain(6, 3000.0, 7.25, 1, 1);
    source->AdjustBandQ(6, 2.5);
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(source->WriteBands(f));
    // A record is a 4-byte count followed by three blocks of nine doubles, first the log10
    // frequencies, then the gains, then the Q values: 220 bytes in all.
    EXPECT_EQ(std::ftell(f), 4 + 9 * 3 * 8);
    std::rewind(f);
    auto target = OwnedCurve(9, 2, 0);
    // The record holds no enabled flags. Reading it switches the bands of this kind on, which the
    // loop below confirms for band 3 too.
    target->SetBandEnabled(3, 0);
    ASSERT_TRUE(target->ReadBands(300, f));
    std::fclose(f);
    for (int i = 0; i < 9; ++i) {
        // The accessor's frequency of a laid-out band is rounded to single precision.
        const double written = std::log10(source->GetBandFrequency(i));
        EXPECT_NEAR(std::log10(target->GetBandFrequency(i)), written + 1e-8, 1e-7) << i;
        EXPECT_EQ(target->GetBandGain(i, 1), source->GetBandGain(i, 1));
        EXPECT_EQ(target->GetBandQ(i), source->GetBandQ(i));
        EXPECT_EQ(target->IsBandEnabled(i), 1);
    }
    for (int j = 0; j < 400; j += 20)
        EXPECT_NEAR(target->GetGridResponse()[j], source->GetGridResponse()[j], 1e-6);
}

// A record is read into a curve that held other frequencies: a unit's curve read back as
// all bands at the bottom, or bands a user moved close together. Every stored band lands where
// it was stored; it was pushed down under the band above as that stood before the read.
TEST(PeqCurve, ReadingARecordIgnoresWhereTheBandsStoodBefore) {
    auto source = OwnedCurve(9, 2, 1);
    // 400 Hz lies between band 1 at about 172.8 Hz and band 3 at about 494.3 Hz, so the neighbour
    // rule leaves it where it is.
    source->SetBandFrequencyGain(2, 400.0, 3.0, 1, 1);
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(source->WriteBands(f));
    const struct {
        const char* what;
        std::function<void(PeqCurve&)> before;
    } cases[] = {
        {"all at the bottom",
         [](PeqCurve& c) {
             // The last argument is 0 so that the neighbour rule is off. With it on, the bands
             // could not be piled up like this.
             for (int i = 0; i < 9; ++i)
                 c.SetBandFrequencyGain(i, 100.0, 0.0, 1, 0);
         }},
        {"crowded low",
         [](PeqCurve& c) {
             for (int i = 0; i < 8; ++i)
                 c.SetBandFrequencyGain(i, 100.0 + 5.0 * i, 0.0, 1, 0);
         }},
        {"crowded high",
         [](PeqCurve& c) {
             for (int i = 0; i < 8; ++i)
                 c.SetBandFrequencyGain(i, 15000.0 + 100.0 * i, 0.0, 1, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = OwnedCurve(9, 2, 1);
        c.before(*target);
        // The cases share one file, and the previous read left the position at its end.
        std::rewind(f);
        ASSERT_TRUE(target->ReadBands(300, f));
        ExpectFrequencies(*target, Frequencies(*source));
        EXPECT_EQ(target->GetBandGain(2, 1), 3.0);
    }
    std::fclose(f);

    // A record out of order still leaves the bands in order.
    std::vector<uint8_t> bytes;
    Append<int32_t>(bytes, 9);
    // 2000 Hz comes ahead of 300 Hz, so the stored order cannot be kept as it is. The loop at the
    // end requires strictly rising frequencies.
    for (double hz : {100.0, 2000.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0, 18000.0})
        Append(bytes, std::log10(hz));
    // Nine gains of 0 dB, then nine Q values of 2.
    for (int i = 0; i < 18; ++i)
        Append(bytes, i < 9 ? 0.0 : 2.0);
    std::FILE* g = FileWith(bytes);
    auto curve = OwnedCurve(9, 2, 0);
    ASSERT_TRUE(curve->ReadBands(300, g));
    std::fclose(g);
    for (int i = 1; i < 9; ++i)
        EXPECT_LT(curve->GetBandFrequency(i - 1), curve->GetBandFrequency(i)) << i;
}

// Records of every band with equal or out-of-order frequencies read back in strict order, a grid
// step apart where they collide, inside the band range; each band keeps its own gain.
TEST(PeqCurve, EqualOrOutOfOrderRecordsReadBackInOrderInsideTheRange) {
    // The values are log10 of Hz: 2.0 is the 100 Hz floor, 1.0 is 10 Hz and below it, and 4.4 is
    // about 25 kHz, above the 20 kHz limit.
    const struct {
        const char* what;
        std::vector<double> logs;
    } cases[] = {
        {"all at the floor", {2.0, 2.0, 2.0, 2.0, 2.0}},
        {"below the floor, two equal, one back", {1.0, 1.5, 2.2, 2.2, 2.1}},
        {"all at the top", {4.4, 4.4, 4.4, 4.4, 4.4}},
        {"descending", {4.0, 3.5, 3.0, 2.5, 2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes;
        Append<int32_t>(bytes, 5);
        for (double x : c.logs)
            Append(bytes, x);
        // Five different gains, 1 to 5 dB, show whether a band that was moved has kept its own
        // settings.
        for (int i = 0; i < 5; ++i)
            Append(bytes, 1.0 + i);
        for (int i = 0; i < 5; ++i)
            Append(bytes, 2.0);
        std::FILE* f = FileWith(bytes);
        auto curve = OwnedCurve(5, 2, 0);
        ASSERT_TRUE(curve->ReadBands(300, f));
        std::fclose(f);
        for (int i = 0; i < 5; ++i) {
            // The small relative margins allow for rounding between log10 and Hz at the two
            // limits.
            EXPECT_GE(curve->GetBandFrequency(i), 100.0 * (1 - 1e-9)) << i;
            EXPECT_LE(curve->GetBandFrequency(i), 20000.0 * (1 + 1e-9)) << i;
            EXPECT_EQ(curve->GetBandGain(i, 1), 1.0 + i) << i;
            if (i > 0) {
                // The bands must be at least one step apart even when they collide at a limit.
                // Five bands stored above the top therefore have to spread downwards, since only
                // one can stand at 20 kHz.
                EXPECT_GE(std::log10(curve->GetBandFrequency(i)) - std::log10(curve->GetBandFrequency(i - 1)),
                          curve->GetGridStep() * (1 - 1e-6))
                    << i;
            }
        }
    }
    // Bands already in order and apart stay where they were stored.
    std::vector<uint8_t> bytes;
    Append<int32_t>(bytes, 5);
    for (double x : {2.0, 2.5, 3.0, 3.5, 4.0})
        Append(bytes, x);
    for (int i = 0; i < 10; ++i)
        Append(bytes, i < 5 ? 0.0 : 1.0);
    std::FILE* f = FileWith(bytes);
    auto curve = OwnedCurve(5, 2, 0);
    ASSERT_TRUE(curve->ReadBands(300, f));
    std::fclose(f);
    // Stored logarithms of 2.5 and 3.5 come back as 316.2 and 3162.3 Hz, unmoved by the ordering.
    ExpectFrequencies(*curve, {100.0, 316.2, 1000.0, 3162.3, 10000.0});
}

TEST(PeqCurve, OldFilesHoldFiveBandsWithoutACount) {
    std::vector<uint8_t> bytes;
    const double freqs[5] = {100.0, 300.0, 1000.0, 3000.0, 9000.0};
    for (double x : freqs)
        Append(bytes, std::log10(x));
    for (int i = 0; i < 5; ++i)
        Append(bytes, 1.0 + i);
    for (int i = 0; i < 5; ++i)
        Append(bytes, 2.0);
    std::FILE* f = FileWith(bytes);
    auto curve = OwnedCurve(9, 2, 0);
    // Version 213 selects the form without a count, while 300 and 330 elsewhere select the counted
    // one. The position check shows that exactly the 15 doubles, 120 bytes, were consumed.
    ASSERT_TRUE(curve->ReadBands(213, f));
    EXPECT_EQ(std::ftell(f), static_cast<long>(bytes.size()));
    std::fclose(f);
    EXPECT_NEAR(curve->GetBandFrequency(8), 9000.0, 0.01); // the fifth band is the last
    EXPECT_EQ(curve->GetBandGain(8, 1), 5.0);
    EXPECT_EQ(curve->GetBandQ(8), 2.0);
    // 3000 Hz lies above band 4, still at its laid-out 836 Hz: one grid step below it.
    EXPECT_NEAR(std::log10(curve->GetBandFrequency(3)),
                std::log10(curve->GetBandFrequency(4)) - curve->GetGridStep(), 1e-7);
    // Only the frequency is held back by the neighbour; the stored gain of 4 dB arrives unchanged.
    EXPECT_EQ(curve->GetBandGain(3, 1), 4.0);
    EXPECT_NEAR(curve->GetBandFrequency(0), 100.0, 0.01);
    EXPECT_EQ(curve->GetBandGain(0, 1), 1.0);
}

TEST(PeqCurve, StoredCountsBeyondTheCurveAreBounded) {
    // More stored bands than the curve has: all consumed, the first nine kept.
    std::vector<uint8_t> bytes;
    Append<int32_t>(bytes, 12);
    for (int i = 0; i < 12; ++i)
        Append(bytes, 2.0 + 0.15 * i);
    // Gains run from -6 dB upwards by 1, so band 8 must show 8 - 6 = 2 dB.
    for (int i = 0; i < 12; ++i)
        Append(bytes, static_cast<double>(i) - 6.0);
    for (int i = 0; i < 12; ++i)
        Append(bytes, 3.0);
    // Reading this marker back intact proves that the three bands the curve has no room for were
    // skipped in each of the three blocks. Otherwise whatever follows the record would be read
    // from the wrong place.
    Append<int32_t>(bytes, 0x7A7A7A7A); // the next record
    std::FILE* f = FileWith(bytes);
    auto curve = OwnedCurve(9, 2, 0);
    ASSERT_TRUE(curve->ReadBands(300, f));
    int32_t next = 0;
    ASSERT_EQ(std::fread(&next, 4, 1, f), 1u);
    EXPECT_EQ(next, 0x7A7A7A7A);
    std::fclose(f);
    EXPECT_EQ(curve->GetBandGain(8, 1), 2.0);

    // A negative count, one past the limit and the largest int32_t are refused right after the
    // count is read, before its value is used to read further. The curve keeps its bands.
    for (int32_t count : {-1, PeqCurve::kMaxStoredBands + 1, 0x7FFFFFFF}) {
        std::vector<uint8_t> bad;
        Append<int32_t>(bad, count);
        Append(bad, 3.0);
        std::FILE* g = FileWith(bad);
        auto c = OwnedCurve(9, 2, 0);
        const std::vector<double> before = Frequencies(*c);
        EXPECT_FALSE(c->ReadBands(300, g)) << count;
        EXPECT_EQ(std::ftell(g), 4); // nothing read past the count
        EXPECT_EQ(Frequencies(*c), before);
        std::fclose(g);
    }
}

TEST(PeqCurve, TruncatedOrPoisonedRecordsLeaveTheCurveSound) {
    std::vector<uint8_t> bytes;
    Append<int32_t>(bytes, 9);
    // Twenty values cover the frequencies and gains but only two of the nine Q values. The read
    // fails and the frequencies stay as they were, so a record must be complete before it is
    // applied.
    for (int i = 0; i < 20; ++i)
        Append(bytes, 3.0); // 27 values needed
    std::FILE* f = FileWith(bytes);
    auto curve = OwnedCurve(9, 2, 0);
    const std::vector<double> before = Frequencies(*curve);
    EXPECT_FALSE(curve->ReadBands(300, f));
    EXPECT_EQ(Frequencies(*curve), before);
    std::fclose(f);

    // This record is complete, so the read succeeds although its values are not numbers. NaN
    // compares false with both limits, so a plain clamp would let it through, and it would then
    // spread through the response.
    std::vector<uint8_t> nan;
    Append<int32_t>(nan, 1);
    Append(nan, std::nan(""));
    Append(nan, std::nan(""));
    Append(nan, std::nan(""));
    f = FileWith(nan);
    ASSERT_TRUE(curve->ReadBands(300, f));
    std::fclose(f);
    EXPECT_TRUE(std::isfinite(curve->GetBandFrequency(8)));
    EXPECT_TRUE(std::isfinite(curve->GetBandGain(8, 1)));
    EXPECT_TRUE(std::isfinite(curve->GetBandQ(8)));
    for (int j = 0; j < 400; ++j)
        ASSERT_TRUE(std::isfinite(curve->GetGridResponse()[j]));
}

TEST(PeqCurve, PhaseModeRespondsInDegrees) {
    auto curve = OwnedCurve(4, 5, 0);
    // Type 5 with phase -90 at 836 Hz: the band's gain field carries the phase.
    curve->SetBandFrequencyGain(2, curve->GetBandFrequency(2), -90.0, 1, 0);
    EXPECT_EQ(curve->GetBandGain(2, 1), -90.0);
    EXPECT_NEAR(curve->GetBandGain(2, 0), -90.0, 2.0);
    // The phase falls from near 0 degrees at the lowest grid point, through -90 at the band, to
    // below -150 at the highest.
    EXPECT_NEAR(curve->GetGridResponse()[0], 0.0, 5.0);
    EXPECT_LT(curve->GetGridResponse()[399], -150.0);
}

TEST(PeqCurve, CopyTakesBandsAndOptionallyTypes) {
    auto source = OwnedCurve(9, 2, 0);
    source->SetBandType(1, 4);
    source->SetBandFrequencyGain(1, 400.0, 3.0, 1, 0);
    auto target = OwnedCurve(9, 2, 0);
    // A second argument of 0 leaves the target's own band types in place, so band 1 takes the gain
    // and frequency but stays type 2. Only after the copy with 1 can the two responses agree.
    target->CopyBandsFrom(source.get(), 0);
    EXPECT_EQ(target->GetBandType(1), 2);
    EXPECT_EQ(target->GetBandGain(1, 1), 3.0);
    EXPECT_NEAR(target->GetBandFrequency(1), 400.0, 1e-9);
    target->CopyBandsFrom(source.get(), 1);
    EXPECT_EQ(target->GetBandType(1), 4);
    for (int j = 0; j < 400; j += 25)
        EXPECT_NEAR(target->GetGridResponse()[j], source->GetGridResponse()[j], 1e-12);

    auto small = OwnedCurve(5, 2, 0);
    small->SetBandFrequencyGain(0, 200.0, -2.0, 1, 0);
    target->CopyBandsFrom(small.get(), 0); // only the five the source has
    EXPECT_EQ(target->GetBandGain(0, 1), -2.0);
    // Band 1 held 3 dB from the earlier copies and is overwritten by the smaller curve's flat
    // band. Bands beyond the source's five are not touched.
    EXPECT_EQ(target->GetBandGain(1, 1), 0.0);
    // A null source must be accepted; no result is checked afterwards.
    target->CopyBandsFrom(nullptr, 1);
}

// The response is computed when read, not at each change. A curve read only now and then
// must show, bit for bit, what one brought up to date after every change shows: the
// levels of disabled bands and relative edits depend on when the response was computed.
bool SameBits(double a, double b) {
    // Comparing bit patterns is stricter than ==: it tells 0.0 from -0.0, and it treats identical
    // NaNs as equal.
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

::testing::AssertionResult SameCurve(const PeqCurve& lazy, const PeqCurve& eager) {
    // The band levels are read first, so on the lazy curve this read is what brings the pending
    // response up to date. The first difference found ends the comparison and names its place.
    for (int i = 0; i < lazy.GetBandCount(); ++i) {
        if (!SameBits(lazy.GetBandGain(i, 0), eager.GetBandGain(i, 0)) ||
            !SameBits(lazy.GetBandGain(i, 1), eager.GetBandGain(i, 1)) ||
            !SameBits(lazy.GetBandFrequency(i), eager.GetBandFrequency(i)))
            return ::testing::AssertionFailure() << "band " << i;
    }
    for (int j = 0; j < lazy.GetGridPointCount(); ++j) {
        if (!SameBits(lazy.GetGridResponse()[j], eager.GetGridResponse()[j]) ||
            !SameBits(lazy.GetGridFrequencies()[j], eager.GetGridFrequencies()[j]))
            return ::testing::AssertionFailure() << "grid point " << j;
    }
    for (int k = 0; k < lazy.GetDisplayLength(); ++k) {
        if (!SameBits(lazy.GetLinearResponse()[k], eager.GetLinearResponse()[k]) ||
            !SameBits(lazy.GetFirTaps()[k], eager.GetFirTaps()[k]))
            return ::testing::AssertionFailure() << "linear point " << k;
    }
    return ::testing::AssertionSuccess();
}

TEST(PeqCurve, ResponseReadLateEqualsResponseKeptUpToDate) {
    struct Case {
        int bands, kind, lastFixed;
    };
    const Case cases[] = {{9, 2, 1}, {9, 8, 0}, {5, 2, 0}, {4, 6, 0}, {4, 5, 0}, {3, 3, 0}};
    // The fixed seed makes the generator produce the same sequence on each run, so a failing step
    // number can be reproduced with the same standard library.
    std::mt19937 rng(20241);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bands << " bands, kind " << c.kind);
        auto lazy = OwnedCurve(c.bands, c.kind, c.lastFixed);
        auto eager = OwnedCurve(c.bands, c.kind, c.lastFixed);
        // Copy sources, one read late and one kept up to date, with a disabled band.
        auto lazyOther = OwnedCurve(c.bands + 1, 2, 0);
        auto eagerOther = OwnedCurve(c.bands + 1, 2, 0);
        for (PeqCurve* x : {lazyOther.get(), eagerOther.get()}) {
            x->SetBandFrequencyGain(1, 700.0, 4.0, 1, 0);
            x->ComputeResponse();
            x->SetBandFrequencyGain(2, 900.0, 5.0, 1, 0);
            // Only the eager source computes between editing band 2 and disabling it. The lazy one
            // has to keep the level from before the disabling without having been asked for it.
            if (x == eagerOther.get())
                x->ComputeResponse();
            x->SetBandEnabled(2, 0);
        }
        eagerOther->ComputeResponse();
        std::vector<uint8_t> stored;
        {
            std::FILE* file = std::tmpfile();
            ASSERT_TRUE(lazyOther->WriteBands(file));
            stored.resize(static_cast<size_t>(std::ftell(file)));
            std::rewind(file);
            ASSERT_EQ(std::fread(stored.data(), 1, stored.size(), file), stored.size());
            std::fclose(file);
        }
        // Band indexes run from -1 to the band count, one step outside the valid range at both
        // ends, so ignored edits are part of the mix.
        std::uniform_int_distribution<int> op(0, 9), band(-1, c.bands);
        std::uniform_real_distribution<double> f(50.0, 25000.0), g(-18.0, 14.0), q(-2.0, 2.0);
        for (int step = 0; step < 400; ++step) {
            // The random values are drawn once per step, outside the loop over the two curves, so
            // that both receive exactly the same edit.
            const int o = op(rng), b = band(rng);
            const double fb = f(rng), gb = g(rng), qb = q(rng);
            const bool flag = rng() % 2 == 0;
            const bool read = rng() % 8 == 0;
            for (PeqCurve* x : {lazy.get(), eager.get()}) {
                switch (o) {
                case 0:
                    x->SetBandFrequencyGain(b, fb, gb, 1, flag);
                    break;
                case 1:
                    x->SetBandFrequencyGain(b, fb, gb, 0, flag); // relative: reads the level
                    break;
                case 2:
                    x->AdjustBandQ(b, qb);
                    break;
                case 3:
                    x->SetBandType(b, step % 10);
                    break;
                // Two of the ten operations disable a band and one enables it, which makes kept
                // levels come up often.
                case 4:
                case 5:
                    x->SetBandEnabled(b, 0);
                    break;
                case 6:
                    x->SetBandEnabled(b, 1);
                    break;
                case 7:
                    // Resets, copies and record reads are thinned out by the step number, so that
                    // the effects of other edits can build up between them.
                    if (step % 5 == 0)
                        x->ResetBands();
                    break;
                case 8:
                    if (step % 7 == 0)
                        x->CopyBandsFrom(x == lazy.get() ? lazyOther.get() : eagerOther.get(), flag);
                    break;
                case 9:
                    if (step % 3 == 0) {
                        std::FILE* file = FileWith(stored);
                        ASSERT_TRUE(x->ReadBands(330, file));
                        std::fclose(file);
                    }
                    break;
                default:
                    break;
                }
            }
            eager->ComputeResponse();
            // About one step in eight reads the lazy curve, so several changes usually pile up
            // before it computes. The eager curve has computed after each step.
            if (read) {
                ASSERT_TRUE(SameCurve(*lazy, *eager)) << "step " << step;
            }
        }
        // Covers the steps that came after the last random read.
        EXPECT_TRUE(SameCurve(*lazy, *eager));
    }
}

// The cases where the order of computation shows: a band disabled (directly, by a copy
// or by reading a record) keeps the level of the last computation while it was enabled.
TEST(PeqCurve, DisabledBandsKeepTheLevelOfTheirLastComputation) {
    // Each step runs on both curves; `settle` brings a curve up to date (a no-op for the
    // lazily read one).
    using Steps = std::function<void(PeqCurve & c, const std::function<void(PeqCurve&)>& settle)>;
    // Returns an open file positioned at the start of the record; the caller closes it.
    auto bandsOf = [](const PeqCurve& source) {
        std::FILE* file = std::tmpfile();
        source.WriteBands(file);
        std::rewind(file);
        return file;
    };
    struct Case {
        const char* what;
        int kind;
        Steps steps;
    };
    // In each case the order matters. Without settling, the lazy curve must work out the level a
    // band had just before it was disabled, or before the relative edit, and not the level after
    // the whole sequence.
    const Case cases[] = {
        {"disable after an edit", 2,
         [](PeqCurve& c, auto settle) {
             c.SetBandFrequencyGain(4, 1000.0, 6.0, 1, 0);
             settle(c);
             c.SetBandEnabled(4, 0);
             settle(c);
         }},
        {"relative edit after an edit", 2,
         [](PeqCurve& c, auto settle) {
             c.SetBandFrequencyGain(4, 1000.0, 6.0, 1, 0);
             settle(c);
             c.SetBandFrequencyGain(4, 2000.0, 3.0, 0, 0);
             settle(c);
         }},
        {"copy from an edited source", 2,
         [](PeqCurve& c, auto settle) {
             // The source is made inside the step so that it is settled in the same way as the
             // curve it is copied to. A shared source would already be up to date for the second
             // run.
             auto source = OwnedCurve(9, 2, 0);
             source->SetBandFrequencyGain(3, 500.0, 8.0, 1, 0);
             settle(*source);
             source->SetBandFrequencyGain(4, 600.0, 5.0, 1, 0);
             settle(*source);
             c.SetBandEnabled(3, 0);
             settle(c);
             c.CopyBandsFrom(source.get(), 0); // band 3 stays disabled and takes the level
             settle(c);
         }},
        {"record read over an enabled upper band", 8,
         [&](PeqCurve& c, auto settle) {
             auto source = OwnedCurve(9, 2, 0);
             // Copying the types as well is what lets the upper bands of a kind 8 curve be
             // enabled, which sets up the later read that disables them.
             c.CopyBandsFrom(source.get(), 1); // enables the upper bands
             settle(c);
             c.SetBandFrequencyGain(2, 400.0, 7.0, 1, 0);
             settle(c);
             std::FILE* file = bandsOf(*source);
             c.ReadBands(330, file); // disables them again
             std::fclose(file);
             settle(c);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto lazy = OwnedCurve(9, k.kind, 0);
        auto eager = OwnedCurve(9, k.kind, 0);
        eager->ComputeResponse();
        // The lazy curve gets an empty settle, so nothing is computed until SameCurve reads it,
        // unless an edit itself needs a level.
        k.steps(*lazy, [](PeqCurve&) {});
        k.steps(*eager, [](PeqCurve& c) { c.ComputeResponse(); });
        EXPECT_TRUE(SameCurve(*lazy, *eager));
    }
}

TEST(PeqCurve, ChangesAreSeenByTheNextRead) {
    auto curve = OwnedCurve(9, 2, 0);
    const double* grid = curve->GetGridResponse();
    const int at = 250; // about 1.2 kHz
    EXPECT_EQ(grid[at], 0.0);
    // Placing the band exactly on a grid point makes that point show the full 6 dB, without an
    // error from falling between points.
    curve->SetBandFrequencyGain(5, std::pow(10.0, curve->GetGridFrequencies()[at]), 6.0, 1, 0);
    // The pointer stays the same, but it is this call that brings the contents up to date. Reading
    // through the old pointer after a change without calling the getter would not trigger the
    // computation.
    EXPECT_EQ(curve->GetGridResponse(), grid); // the same buffer, brought up to date
    EXPECT_NEAR(curve->GetGridResponse()[at], 6.0, 0.05);
    curve->SetBandEnabled(5, 0);
    EXPECT_NEAR(curve->GetGridResponse()[at], 0.0, 1e-9);
    EXPECT_NEAR(curve->GetBandGain(5, 0), 6.0, 0.05); // a disabled band keeps its last level
    curve->ResetBands();
    // A reset clears the remembered level, which disabling alone does not.
    EXPECT_EQ(curve->GetBandGain(5, 0), 0.0);
}

// Readers on several threads may find the same change not yet computed; each gets the
// whole response of the changed curve.
TEST(PeqCurve, ConcurrentReadersShareOneComputation) {
    auto reference = OwnedCurve(9, 2, 0);
    auto curve = OwnedCurve(9, 2, 0);
    for (int round = 0; round < 8; ++round) {
        const double gain = -6.0 + round;
        for (PeqCurve* c : {reference.get(), curve.get()}) {
            c->SetBandFrequencyGain(3, 300.0 + 100.0 * round, gain, 1, 0);
            // The Q grows by 0.25 in each round, starting from 5, and both curves take the same
            // path.
            c->AdjustBandQ(3, 0.25);
        }
        // Only the reference is read here. The other curve still has its change pending when the
        // threads start, so they meet the first computation together.
        std::vector<double> expected(reference->GetGridResponse(), reference->GetGridResponse() + 400);
        const double level = reference->GetBandGain(3, 0);
        std::vector<int> mismatches(4, 0);
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&, t] {
                const PeqCurve& c = *curve;
                // Each thread asks for the level before the grid, so the pending computation may
                // be started through either getter.
                if (!SameBits(c.GetBandGain(3, 0), level))
                    ++mismatches[static_cast<size_t>(t)];
                const double* grid = c.GetGridResponse();
                for (int j = 0; j < 400; ++j)
                    if (!SameBits(grid[j], expected[static_cast<size_t>(j)]))
                        ++mismatches[static_cast<size_t>(t)];
            });
        }
        // The joins must finish before the results are read and before the next round edits the
        // curve, because edits are not made while readers are running.
        for (std::thread& r : readers)
            r.join();
        for (int m : mismatches)
            EXPECT_EQ(m, 0) << "round " << round;
    }
}

// Curves brought up to date side by side respond bit for bit as when each is computed on its
// own; null entries and a curve named twice are taken in stride.
TEST(PeqCurve, CurvesComputedSideBySideMatchOnesComputedAlone) {
    std::vector<std::unique_ptr<PeqCurve>> alone, together;
    for (auto* set : {&alone, &together}) {
        for (int i = 0; i < 4; ++i) {
            set->push_back(OwnedCurve(9, 2, 0));
            // Each curve gets a different edit: 3, 1, -1 and -3 dB at 200, 400, 600 and 800 Hz. A
            // result stored in the wrong curve would therefore be noticed.
            set->back()->SetBandFrequencyGain(i + 1, 200.0 * (i + 1), 3.0 - 2.0 * i, 1, 0);
        }
    }
    for (auto& c : alone)
        c->ComputeResponse();
    // The second curve appears twice in the list, so two workers must not compute it against each
    // other, and the null entry has to be passed over.
    PeqCurve::ComputeResponses({together[0].get(), nullptr, together[1].get(), together[2].get(),
                                together[1].get(), together[3].get()});
    for (size_t i = 0; i < alone.size(); ++i) {
        const double* expected = alone[i]->GetGridResponse();
        const double* got = together[i]->GetGridResponse();
        int mismatches = 0;
        for (int j = 0; j < 400; ++j)
            mismatches += SameBits(got[j], expected[j]) ? 0 : 1;
        EXPECT_EQ(mismatches, 0) << "curve " << i;
        EXPECT_TRUE(SameBits(together[i]->GetBandGain(i + 1, 0), alone[i]->GetBandGain(i + 1, 0)));
        EXPECT_TRUE(SameBits(together[i]->GetLinearResponse()[7], alone[i]->GetLinearResponse()[7]));
    }
    // An empty list and a list holding only null must both return without any curve to compute.
    PeqCurve::ComputeResponses({});
    PeqCurve::ComputeResponses({nullptr});
}

} // namespace
