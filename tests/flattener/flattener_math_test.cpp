/*
 * Checks the flattener's numeric functions directly, with no panel or unit behind them. Curves and
 * buffers built from the shared inputs go through one function at a time; the results are compared
 * with stored reference values or with numbers that follow from theory. Curve functions write
 * linear magnitudes, one per FFT bin from 0 to kFftLength / 2, and the tests turn them into dB.
 * The input functions work on impulse responses, some of them in place, so a buffer that is needed
 * twice is built again. The sum spectrum also carries a gain from call to call, which makes the
 * order of those calls matter.
 */
#include "measure/flattener/flattener_math.h"

#include "tests/flattener/reference_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

using namespace flattener;

constexpr double kPi = 3.141592653589793;

using flattener_reference::CorrectionCurve;
using flattener_reference::Impulse;
using flattener_reference::Reference;

// The sign is dropped and 1e-8 added before the logarithm, so a zero gives -160 dB instead of
// minus infinity and deep stop bands stay comparable.
double Db(double v) {
    return 20.0 * std::log10(std::fabs(v) + 1e-8);
}

// Compares every stride-th value (in dB when asked) with the reference; returns the worst gap.
double WorstGap(const std::string& name, const std::vector<double>& ours, bool inDb) {
    const auto& ref = Reference(name);
    // Missing header fields or a result that is too short return infinity, which fails every
    // tolerance the callers use.
    if (ref.head.size() < 2)
        return HUGE_VAL;
    const int stride = std::stoi(ref.head[1]);
    double worst = 0.0;
    for (size_t i = 0; i < ref.values.size(); ++i) {
        // The reference is thinned out: its value i belongs to our index i * stride, so with a
        // stride of 8 value 3 is compared with ours[24].
        const size_t k = i * static_cast<size_t>(stride);
        if (k >= ours.size())
            return HUGE_VAL;
        worst = std::max(worst, std::fabs((inDb ? Db(ours[k]) : ours[k]) - ref.values[i]));
    }
    return worst;
}

// Fields in order: kind, low-pass frequency, high-pass frequency, low-pass slope, high-pass slope.
// This one passes 50 Hz to 10 kHz with 24 dB per octave on both sides.
BandLimit PassBand() {
    return {3, 10000.0, 50.0, 24, 24};
}

TEST(FlattenerCurves, MatchTheIndependentReference) {
    const std::vector<double> curve = CorrectionCurve();
    std::vector<double> out(kFftLength / 2 + 1);
    struct Case {
        const char* name;
        double tolerance; // dB, or linear for the spline and the impulse
        std::function<void()> compute;
        bool inDb;
    };
    const Case cases[] = {
        {"spline", 1e-9, [&] { CorrectionOnFftGrid(curve.data(), kFftLength, out.data()); }, false},
        {"master_deeq_band", 1e-6, [&] { ComputeMasterDeEq(curve.data(), PassBand(), out.data()); }, true},
        {"master_eq_flat", 1e-6, [&] { ComputeMasterEq(curve.data(), BandLimit{}, out.data()); }, true},
        // The Butterworth designs agree to rounding; the deep stop band is where it shows.
        {"master_eq_band", 1e-3, [&] { ComputeMasterEq(curve.data(), PassBand(), out.data()); }, true},
        {"band_limit_hp80", 1e-3,
         [&] {
             // A failed ASSERT leaves only this lambda; the loop below still runs its comparison
             // on whatever out then holds.
             ASSERT_TRUE(ComputeBandLimitMagnitude({2, 0.0, 80.0, 12, 18}, out.data()));
         },
         true},
    };
    for (const Case& c : cases) {
        // All cases share one buffer, so it is cleared first: a function that wrote nothing would
        // otherwise be judged on the previous case's result.
        std::fill(out.begin(), out.end(), 0.0);
        c.compute();
        EXPECT_LT(WorstGap(c.name, out, c.inDb), c.tolerance) << c.name;
    }
}

// Crossover frequencies from a setup file or the unit may be anything a float holds: one far
// beyond the band reads as the band's edge, as a frequency just past it does (the conversion
// to a bin was undefined, and on x86 gave the opposite end).
TEST(FlattenerCurves, FrequenciesFarBeyondTheBandReadAsItsEdge) {
    const std::vector<double> curve = CorrectionCurve();
    struct Case {
        const char* what;
        BandLimit far, edge;
    };
    // 96000 Hz already lies past the last bin: it maps to index 32768, while the curves end at
    // 16384. Not-a-number is expected to read like 0 Hz.
    const Case cases[] = {
        {"low-pass 1e30", {3, 1e30, 50.0, 24, 24}, {3, 96000.0, 50.0, 24, 24}},
        {"low-pass at a float's top", {3, 3.4e38, 50.0, 24, 24}, {3, 96000.0, 50.0, 24, 24}},
        {"high-pass 1e30", {3, 10000.0, 1e30, 24, 24}, {3, 10000.0, 96000.0, 24, 24}},
        {"low-pass -1e30", {3, -1e30, 50.0, 24, 24}, {3, 0.0, 50.0, 24, 24}},
        {"low-pass not a number", {3, std::nan(""), 50.0, 24, 24}, {3, 0.0, 50.0, 24, 24}},
    };
    std::vector<double> far(kFftLength / 2 + 1), edge(kFftLength / 2 + 1);
    for (const Case& c : cases) {
        ComputeMasterDeEq(curve.data(), c.far, far.data());
        ComputeMasterDeEq(curve.data(), c.edge, edge.data());
        // The comparison is exact, and a not-a-number in either curve would fail it because it
        // never equals itself.
        EXPECT_EQ(far, edge) << c.what;
    }
}

TEST(FlattenerCurves, DeEqRegionsAsAnInstallerReadsThem) {
    // +18 dB between about 5.6 and 7.5 kHz: +12 dB in De-EQ inside the band, -18 dB in the
    // source EQ, and +18 dB in De-EQ when the band ends below it.
    const std::vector<double> curve = CorrectionCurve();
    std::vector<double> deeq(kFftLength / 2 + 1), eq(kFftLength / 2 + 1);
    // 6500 / 96000 * 32768 is 2218.7, cut to bin 2218, about 6498 Hz and well inside the raised
    // region.
    const int bin = static_cast<int>(6500.0 / 96000.0 * kFftLength);
    ComputeMasterDeEq(curve.data(), PassBand(), deeq.data());
    ComputeMasterEq(curve.data(), BandLimit{}, eq.data());
    // 18.06 dB is a factor of 8. The tolerance of 0.01 tells a limit of exactly 12 dB from a
    // factor of 4, which would be 12.04 dB.
    EXPECT_NEAR(Db(deeq[bin]), 12.0, 0.01);
    EXPECT_NEAR(Db(eq[bin]), -18.06, 0.05);
    ComputeMasterDeEq(curve.data(), {3, 5000.0, 50.0, 24, 24}, deeq.data());
    EXPECT_NEAR(Db(deeq[bin]), 18.06, 0.05);

    // Flat correction, no band limit: all three curves at 0 dB.
    std::vector<double> flat(kCurvePoints, 1.0);
    ComputeMasterDeEq(flat.data(), BandLimit{}, deeq.data());
    ComputeMasterEq(flat.data(), BandLimit{}, eq.data());
    for (int k = 0; k <= kFftLength / 2; k += 97) {
        ASSERT_NEAR(Db(deeq[k]), 0.0, 1e-6) << k;
        // Multiplying the linear values adds their dB, so this product is the sum curve.
        ASSERT_NEAR(Db(eq[k] * deeq[k]), 0.0, 1e-6) << k;
    }
}

TEST(FlattenerCurves, ZeroCorrectionAndMissingBandLimits) {
    std::vector<double> zero(kCurvePoints, 0.0), out(kFftLength / 2 + 1, -1.0);
    ComputeMasterEq(zero.data(), BandLimit{}, out.data());
    // The source EQ is the inverse of the correction, and its gain stops at 500, which is 53.98
    // dB.
    EXPECT_NEAR(Db(out[1000]), Db(500.0), 1e-6) << "a zero correction draws +54 dB, not infinity";
    EXPECT_FALSE(ComputeBandLimitMagnitude({2, 0.0, 0.0, 12, 12}, out.data()));
    // Kind 0 ignores both frequencies. Bin 5000 is about 14.6 kHz, where a 100 Hz low-pass would
    // leave almost nothing, yet the magnitude is exactly 1.
    ASSERT_TRUE(ComputeBandLimitMagnitude({0, 100.0, 20.0, 12, 12}, out.data()));
    EXPECT_DOUBLE_EQ(out[5000], 1.0);
}

TEST(FlattenerInputs, DeEqOfAnImpulseResponseMatchesTheReference) {
    const std::vector<double> curve = CorrectionCurve();
    std::vector<double> buffer = Impulse(1);
    ApplyInputDeEq(curve.data(), BandLimit{}, true, false, buffer.data());
    EXPECT_LT(WorstGap("input_deeq", buffer, false), 1e-9);
    // Off or unavailable: untouched.
    std::vector<double> kept = Impulse(1);
    // Both calls run on the same buffer, so a change made by either one breaks the exact
    // comparison.
    ApplyInputDeEq(curve.data(), BandLimit{}, false, false, kept.data());
    ApplyInputDeEq(curve.data(), BandLimit{}, true, true, kept.data());
    EXPECT_EQ(kept, Impulse(1));
}

TEST(FlattenerInputs, SumSpectrumMatchesTheReferenceAndKeepsItsLevel) {
    std::vector<std::vector<double>> inputs;
    for (int i = 0; i < kSummedInputs; ++i)
        inputs.push_back(Impulse(i));
    // These are raw pointers into the vectors above: samples may be scaled in place later, but
    // resizing a vector would leave its pointer dangling.
    const double* buffers[kSummedInputs];
    for (int i = 0; i < kSummedInputs; ++i)
        buffers[i] = inputs[i].data();
    const bool routed[kSummedInputs] = {true, true, false, true, true};
    std::vector<double> spectrum(kSumBins);
    // The gain is both input and output: while unset, the call works out a normalising gain and
    // stores it here, and later calls reuse it.
    double gain = kLevelUnset;
    ComputeSumSpectrum(4, routed, buffers, spectrum.data(), &gain);
    EXPECT_LT(WorstGap("sum_spectrum", spectrum, true), 1e-6);

    // Louder inputs later are not renormalised: the fixed gain keeps the curves comparable.
    for (auto& input : inputs)
        for (double& v : input)
            v *= 4.0;
    std::vector<double> louder(kSumBins);
    ComputeSumSpectrum(4, routed, buffers, louder.data(), &gain);
    // Four times the amplitude must show as 12.04 dB more, since the stored gain is applied
    // unchanged.
    for (int k = 0; k < kSumBins; k += 101)
        ASSERT_NEAR(Db(louder[k]) - Db(spectrum[k]), 20.0 * std::log10(4.0), 1e-6) << k;
    gain = kLevelUnset;
    ComputeSumSpectrum(4, routed, buffers, louder.data(), &gain);
    EXPECT_NEAR(Db(louder[100]), Db(spectrum[100]), 1e-6) << "a reset level normalises again";
}

TEST(FlattenerInputs, AllPassKeepsTheMagnitudeAndTurnsThePhase) {
    std::vector<double> x(kFftLength, 0.0);
    // A unit impulse has magnitude 1 in every bin, so the spectrum after filtering is the response
    // of the all-pass chain itself.
    x[0] = 1.0;
    const FlattenerPoint points[2] = {{5, 200.0, -90.0, 1.0}, {6, 1000.0, -180.0, 0.7}};
    ApplyAllPass(points, 2, x.data(), kFftLength);
    dsp::RealFft fft(15);
    fft.Forward(x.data(), x.data());
    // Bin k keeps its real part at 2k - 1 and its imaginary part at 2k. Bin 0 does not fit that
    // pattern, so the loop starts at 1.
    for (int k = 1; k < kFftLength / 2; k += 211)
        ASSERT_NEAR(std::hypot(x[2 * k - 1], x[2 * k]), 1.0, 1e-6) << k;

    // A first-order point lags its phase at its frequency (187.5 Hz is bin 64).
    std::vector<double> y(kFftLength, 0.0);
    y[0] = 1.0;
    const FlattenerPoint lag{5, 187.5, -90.0, 1.0};
    ApplyAllPass(&lag, 1, y.data(), kFftLength);
    fft.Forward(y.data(), y.data());
    EXPECT_NEAR(std::atan2(y[2 * 64], y[2 * 64 - 1]) * 180.0 / kPi, -90.0, 0.5);
}

TEST(FlattenerRouting, CodesFeedTheirGroupsAndSlots) {
    struct Case {
        std::vector<int> routing;
        int group;
        int found;
        int slots[3];
    };
    // The index in the routing is the channel and the value its code; a slot receives the channel,
    // or -1 if nothing feeds it. In the first case codes 0, 8 and 6 put channels 0, 1 and 2 into
    // group 0's slots. Codes 18 to 20 feed no group. In the last case both channels count as found
    // although they share one slot.
    const Case cases[] = {
        {{0, 8, 6, 1, 255, 255}, 0, 3, {0, 1, 2}},
        {{14, 12, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, 2, 2, {0, 1, -1}},
        {{18, 19, 20, 255}, 0, 0, {-1, -1, -1}},
        {{5, 5}, 5, 2, {1, -1, -1}}, // the later entry wins its slot
    };
    for (const Case& c : cases) {
        int slots[3];
        EXPECT_EQ(GetGroupChannels(c.routing.data(), static_cast<int>(c.routing.size()), c.group, slots),
                  c.found);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(slots[s], c.slots[s]) << "group " << c.group << " slot " << s;
    }
}

TEST(FlattenerInputs, AveragingSkipsUnroutedAndEmptySelections) {
    std::vector<double> ones(kImpulseLength, 1.0), threes(kImpulseLength, 3.0), out(kImpulseLength);
    const double* buffers[kSummedInputs] = {ones.data(), threes.data(), ones.data(), ones.data(),
                                            ones.data()};
    const bool routed[kSummedInputs] = {true, true, false, false, true};
    // Selection 0 averages inputs 0 and 1: (1 + 3) / 2 = 2. Input 4 is routed too but stays out,
    // or the result would be 5 / 3.
    AverageSelectedInputs(0, routed, buffers, out.data());
    EXPECT_DOUBLE_EQ(out[7], 2.0);
    AverageSelectedInputs(1, routed, buffers, out.data());
    EXPECT_DOUBLE_EQ(out[7], 0.0) << "inputs 2 and 3 not routed";
    EXPECT_DOUBLE_EQ(ComputeReferenceLevel(out.data(), 2), 1.0) << "an empty range leaves the level";
}

} // namespace
