// Band centres and band-pass taps, the weighting curves in both forms and the FFT path's
// tables, against scipy fixtures and the analytic formulas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "analyzer/bands.h"
#include "analyzer/spectrum.h"
#include "analyzer/weighting.h"
#include "dsp/fft.h"
#include "dsp/iir.h"
#include "tests/analyzer/reference.h"

using namespace analyzer;

// The lowest third-octave centre is the rounded 19.686, not 20158.737 / 1024 = 19.68627, and the
// relative tolerance of 1e-9 tells the two apart.
TEST(AnalyzerBands, CountsAndCentres) {
    struct Case {
        int code, count;
        double lowest, highest;
    } cases[] = {
        {0, 10, 31.25, 16000},
        {1, 31, 19.686, 20158.737},
        {2, 60, 20158.737 * std::pow(2.0, -59.0 / 6), 20158.737},
        {3, 120, 20158.737 * std::pow(2.0, -119.0 / 12), 20158.737},
        {6, 960, 20158.737 * std::pow(2.0, -959.0 / 96), 20158.737},
    };
    for (const Case& c : cases) {
        std::vector<double> centres = BandCentres(c.code);
        // Stops the test on a wrong count, since front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ(static_cast<int>(centres.size()), c.count) << c.code;
        EXPECT_EQ(BandCount(c.code), c.count);
        EXPECT_NEAR(centres.front(), c.lowest, 1e-9 * c.lowest) << c.code;
        EXPECT_DOUBLE_EQ(centres.back(), c.highest) << c.code;
        for (size_t i = 1; i < centres.size(); ++i)
            EXPECT_LT(centres[i - 1], centres[i]);
    }
    EXPECT_EQ(BandCentres(0)[1], 62.5);
    // Six third-octave bands lie below 65 Hz.
    std::vector<double> thirds = BandCentres(1);
    EXPECT_EQ(std::count_if(thirds.begin(), thirds.end(), [](double f) { return f < 65.0; }), 6);
    // An unknown division code yields no bands at all; it does not fall back to another division.
    EXPECT_EQ(BandCount(7), 0);
    EXPECT_TRUE(BandCentres(7).empty());
}

TEST(AnalyzerBands, TapsEqualScipyButterworthBandPass) {
    auto entries = analyzer_reference::Find({"taps"});
    // Without this floor a lookup that finds no fixtures would skip the loop and pass.
    ASSERT_GT(entries.size(), 150u);
    for (const auto& e : entries) {
        int code = std::stoi(e.head[1]);
        double fs = std::stod(e.head[2]);
        int band = std::stoi(e.head[3]);
        double taps[kBandTapCount];
        DesignBand(BandCentres(code)[band], fs, code, taps);
        // The tolerance is relative to the largest tap of the design, because some taps are zero
        // or tiny and can't carry a relative error of their own.
        double scale = 0.0;
        for (double v : e.values)
            scale = std::max(scale, std::fabs(v));
        for (int i = 0; i < kBandTapCount; ++i)
            EXPECT_NEAR(taps[i], e.values[i], 1e-12 * scale)
                << "code " << code << " fs " << fs << " band " << band << " tap " << i;
    }
}

TEST(AnalyzerBands, CentreAboveHalfRatePassesNothingAndEdgesClamp) {
    double taps[kBandTapCount];
    DesignBand(20158.737, 32000, 1, taps);
    // The numerator is all zeros and the leading denominator tap is 1, so the filter is valid and
    // its output is zero.
    EXPECT_EQ(taps[0], 0.0);
    EXPECT_EQ(taps[5], 1.0);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9})
        EXPECT_EQ(taps[i], 0.0);

    // At 44100 Hz the top third-octave band's upper edge lies above half the rate: designed
    // with the edge at 0.5, the filter still passes its centre and stops low tones.
    DesignBand(20158.737, 44100, 1, taps);
    dsp::IirFilter f(4);
    ASSERT_TRUE(f.SetTaps(taps));
    // Evaluates the transfer function on the unit circle straight from the taps: 0 to 4 are the
    // numerator, 5 to 9 the denominator. The filter above only proves that the design is accepted.
    auto gainAt = [&](double freq) {
        std::complex<double> z = std::polar(1.0, 2.0 * M_PI * freq / 44100), num = 0, den = 0;
        for (int k = 0; k <= 4; ++k) {
            num += taps[k] * std::pow(z, -k);
            den += taps[5 + k] * std::pow(z, -k);
        }
        return std::abs(num / den);
    };
    EXPECT_GT(gainAt(20158.737), 0.7);
    EXPECT_LT(gainAt(10000), 0.1);
    EXPECT_LT(gainAt(2000), 0.01);
}

TEST(AnalyzerWeighting, NamedPoints) {
    for (int code : {1, 2, 3})
        EXPECT_NEAR(20 * std::log10(WeightingGain(code, 1000)), 0.0, 0.002) << code;
    EXPECT_NEAR(20 * std::log10(WeightingGain(1, 100)), -19.14, 0.01);
    EXPECT_NEAR(20 * std::log10(WeightingGain(2, 100)), -5.65, 0.01);
    EXPECT_NEAR(20 * std::log10(WeightingGain(3, 100)), -0.30, 0.01);
    EXPECT_EQ(WeightingGain(0, 100), 1.0);

    // A 4096-point transform has 2049 bins from 0 Hz to half the rate, so entry 2048 is 2048 *
    // 48000 / 4096 = 24000 Hz.
    std::vector<double> table(2049);
    BuildWeightingTable(1, 48000, 4096, table.data());
    // The A curve has zero gain at 0 Hz, which has no finite level in dB, so bin 0 repeats bin 1.
    EXPECT_EQ(table[0], table[1]);
    EXPECT_NEAR(table[2048], 20 * std::log10(WeightingGain(1, 24000)), 1e-12);
    BuildWeightingTable(0, 48000, 4096, table.data());
    for (double v : table)
        EXPECT_EQ(v, 0.0);
}

// The 4096-tap FIR form follows the analytic curve from 20 Hz up.
TEST(AnalyzerWeighting, FilterSpectrumFollowsTheCurves) {
    dsp::RealFft fft(13);
    std::vector<double> spectrum(kWeightingFftSize);
    // At 96 kHz the fixed 8192-point grid is coarser and the curve holds from 50 Hz.
    struct {
        double fs, from;
    } rates[] = {{44100, 20}, {48000, 20}, {96000, 50}};
    for (auto [fs, from] : rates) {
        for (int code : {0, 1, 2, 3}) {
            BuildWeightingSpectrum(code, fs, fft, spectrum.data());
            std::vector<double> kernel(kWeightingFftSize);
            fft.Inverse(spectrum.data(), kernel.data());
            // Overlap-save needs a kernel confined to the first block: a longer tail would wrap
            // round the circular convolution into the samples that are kept.
            for (int i = kWeightingBlock; i < kWeightingFftSize; ++i)
                ASSERT_NEAR(kernel[i], 0.0, 1e-12);
            double worst = 0.0;
            // Bins 0 and half the rate are purely real and sit alone at the two ends of the packed
            // array, so the loop leaves them out. Bin k between them has its real part at 2k - 1
            // and its imaginary part at 2k. At 96 kHz bins are 11.7 Hz apart, so the first one
            // compared is k = 5, at 58.6 Hz.
            for (int k = 1; k < kWeightingFftSize / 2; ++k) {
                double f = k * fs / kWeightingFftSize;
                if (f < from)
                    continue;
                std::complex<double> h(spectrum[2 * k - 1], spectrum[2 * k]);
                double db = 20 * std::log10(std::abs(h)) - 20 * std::log10(WeightingGain(code, f));
                worst = std::max(worst, std::fabs(db));
            }
            EXPECT_LT(worst, 0.1) << "code " << code << " fs " << fs;
        }
    }
}

TEST(AnalyzerSpectrum, SizesAndTables) {
    struct {
        // Sizes round up to a power of two, 129 to 256, and are held between 2 and 131072, so
        // 200000 comes down and zero or negative requests come up.
        int in, n;
    } sizes[] = {{3000, 4096}, {200000, 131072}, {1, 2},           {0, 2},
                 {-5, 2},      {4096, 4096},     {131072, 131072}, {129, 256}};
    for (auto c : sizes)
        EXPECT_EQ(FftSizeFor(c.in), c.n) << c.in;

    std::vector<double> tukey(8);
    BuildTukeyTable(8, 0.25, tukey.data());
    // The taper values 0.25 and 0.75 mirror around entry 4, while entry 0 is 1 and stands outside
    // that symmetry.
    std::vector<double> tukeyExpected = {1, 0.25, 0.75, 1, 1, 1, 0.75, 0.25};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(tukey[i], tukeyExpected[i], 1e-15) << i;

    std::vector<double> triangle(8);
    BuildTriangleTable(8, triangle.data());
    // Both ends are 0 and the two middle entries are 1, so each side climbs in steps of 1 / (8 / 2
    // - 1) = 1/3.
    std::vector<double> expected = {0, 1.0 / 3, 2.0 / 3, 1, 1, 2.0 / 3, 1.0 / 3, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(triangle[i], expected[i]);

    std::vector<double> zeros(16, 0.0), magnitude(9), phase(9);
    MagnitudePhase(zeros.data(), 16, true, magnitude.data(), phase.data());
    // Silence gives a finite floor instead of minus infinity: -360 dB is 20 * log10(1e-18).
    for (double m : magnitude)
        EXPECT_DOUBLE_EQ(m, -360.0);
    EXPECT_DOUBLE_EQ(phase[0], -M_PI);
}
