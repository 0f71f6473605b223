/*
 * Checks delay-unit conversion and the in-place conversion of a real spectrum to magnitude or
 * phase. Two tests first run an impulse through a forward FFT, which must precede the conversion;
 * the others hand-write the packed spectrum, with bin 0 at index 0 and bin i as the pair at 2i-1
 * and 2i. Results overwrite the front of the same buffer, one value per bin.
 */
#include "model/spectrum.h"

#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ConvertDelayUnit, WorkedValues) {
    // Units are plain ints so that the table can also hold codes outside the known set, such as 5
    // and -1, which must return the value unchanged.
    struct Case {
        int from;
        double value;
        int to;
        double expected;
    };
    // The expected values fix 96 samples and 34.37 cm per millisecond, and 0.3937 inches per cm.
    // Centimetres, inches and milliseconds drop the fraction when converted to samples: 10 cm
    // gives 10 / 34.37 * 96 = 27.93, so 27.
    const Case cases[] = {
        {kDelaySamples, 96.0, kDelaySeconds, 0.001},
        {kDelaySamples, 96.0, kDelayMilliseconds, 1.0},
        {kDelaySamples, 96.0, kDelayCentimetres, 34.37},
        {kDelaySamples, 96.0, kDelayInches, 34.37 * 0.3937},
        {kDelayMilliseconds, 1.0, kDelaySamples, 96.0},
        {kDelayCentimetres, 10.0, kDelaySamples, 27.0},
        {kDelayInches, 10.0, kDelaySamples, 70.0},
        {kDelaySeconds, 0.0104, kDelaySamples, 998.4}, // not truncated
        {kDelayMilliseconds, -0.5, kDelaySamples, -48.0},
        {kDelayMilliseconds, -0.02, kDelaySamples, -1.0}, // toward zero: -1.92 -> -1
        {kDelayCentimetres, 100.0, kDelayInches, 39.37},
        {kDelayInches, 39.37, kDelayCentimetres, 100.0},
        {kDelayCentimetres, 34.37, kDelayMilliseconds, 1.0},
        {kDelayInches, 13531.469, kDelaySeconds, 1.0},
        {kDelaySeconds, 2.0, kDelayMilliseconds, 2000.0},
        {kDelayMilliseconds, 5.0, kDelayCentimetres, 171.85},
        {kDelayCentimetres, 7.0, kDelayCentimetres, 7.0},
        {kDelaySamples, 7.0, 5, 7.0},
        {-1, 7.0, kDelaySeconds, 7.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ConvertDelayUnit(c.from, c.value, c.to), c.expected, 1e-9)
            << c.from << " -> " << c.to << " of " << c.value;
    }
}

TEST(ComputeSpectrumMagnitude, ImpulseIsFlatAndZeroIsTheFloor) {
    dsp::RealFft fft(14);
    std::vector<double> x(16384, 0.0);
    x[0] = 1.0;
    fft.Forward(x.data(), x.data());
    ComputeSpectrumMagnitude(x.data(), 16384, 1);
    for (int i = 0; i < 8192; ++i)
        ASSERT_NEAR(x[static_cast<size_t>(i)], 0.0, 1e-12) << i;

    // Silence must give a finite level: -360 dB is 20 log10(1e-18). Eight values yield four
    // results, so indices 0 and 3 are the first and last.
    std::vector<double> zero(8, 0.0);
    ComputeSpectrumMagnitude(zero.data(), 8, 1);
    EXPECT_NEAR(zero[0], -360.0, 1e-9);
    EXPECT_NEAR(zero[3], -360.0, 1e-9);
    ComputeSpectrumMagnitude(nullptr, 8, 1);
}

TEST(ComputeSpectrumMagnitude, ConvertsHalfTheValuesAndLeavesTheRest) {
    std::vector<double> v(1024);
    for (int i = 0; i < 1024; ++i)
        v[static_cast<size_t>(i)] = (i % 7) - 3.0;
    // The call overwrites its input, so the expected magnitudes need this copy.
    const std::vector<double> in = v;
    ComputeSpectrumMagnitude(v.data(), 1024, 0);
    EXPECT_EQ(v[0], 3.0);
    // Bin 1 reads inputs 1 and 2, (-2, -1), giving sqrt(5); bin 511 reads 1021 and 1022.
    for (int i = 1; i < 512; ++i) {
        EXPECT_DOUBLE_EQ(v[static_cast<size_t>(i)],
                         std::hypot(in[static_cast<size_t>(2 * i - 1)], in[static_cast<size_t>(2 * i)]));
    }
    // Index 512 (the Nyquist slot) is not written: it keeps its input value as the
    // loop never reaches it, while 513.. keep theirs.
    EXPECT_EQ(v[512], in[512]);
    EXPECT_EQ(v[1023], in[1023]);
}

TEST(ComputeSpectrumPhase, DelayedImpulseAndThresholdRules) {
    // A three-sample delay: phase -3 w, wrapped into (-180, 180].
    const int n = 64;
    dsp::RealFft fft(6);
    std::vector<double> x(n, 0.0);
    x[3] = 1.0;
    fft.Forward(x.data(), x.data());
    ComputeSpectrumPhase(x.data(), n);
    EXPECT_EQ(x[0], 0.0);
    for (int i = 1; i < n / 2; ++i) {
        // Each bin adds -16.875 degrees: bin 10 stays at -168.75, while bin 11 reaches -185.625
        // and wraps to 174.375.
        double expected = -3.0 * 360.0 * i / n;
        while (expected <= -180.0)
            expected += 360.0;
        EXPECT_NEAR(x[static_cast<size_t>(i)], expected, 1e-9) << i;
    }
    EXPECT_EQ(x[n / 2], x[n / 2 - 1]);

    // R0 <= 0 gives -180; bins below 10^-7.5 repeat the previous phase.
    std::vector<double> v{-1.0, 0.0, 1.0, 1e-9, 1e-9, 5.0, 5.0, 2.0};
    // Bin 1 is (0, 1), so 90 degrees; bin 2 is tiny and repeats it; bin 3 is (5, 5), so 45, which
    // index 4 then copies.
    ComputeSpectrumPhase(v.data(), 8);
    EXPECT_EQ(v[0], -180.0);
    EXPECT_NEAR(v[1], 90.0, 1e-12);
    EXPECT_NEAR(v[2], 90.0, 1e-12);
    EXPECT_NEAR(v[3], 45.0, 1e-12);
    EXPECT_NEAR(v[4], 45.0, 1e-12);
    ComputeSpectrumPhase(nullptr, 8);
}

TEST(ComputeSpectrumPhase, AJumpOfAFullTurnAboveThePreviousBinIsNegated) {
    // Bin 0 negative: previous phase -pi; bin 1 at +pi (negative zero imaginary part
    // aside, atan2(0, -1) = pi) lies 2 pi above it and is negated to -pi.
    std::vector<double> v{-1.0, -1.0, 0.0, 1.0};
    ComputeSpectrumPhase(v.data(), 4);
    EXPECT_EQ(v[0], -180.0);
    EXPECT_NEAR(v[1], -180.0, 1e-12);
    EXPECT_NEAR(v[2], -180.0, 1e-12);
}

} // namespace
