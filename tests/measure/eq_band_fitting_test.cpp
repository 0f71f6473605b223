// Fitting equaliser bands to deviation responses: fixture curves made from known filters,
// scored independently from the designed bands' analytic responses.
#include "measure/eq_band_fitting.h"

#include "dsp/iir.h"
#include "model/biquad_section.h"
#include "model/eq_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace measure;

namespace {

constexpr int kLength = 16384;
constexpr int kRate = 48000;

// A unit impulse through the given sections (designed at kRate), plus optional white noise.
std::vector<double> Response(const std::vector<BiquadSection>& sections, double noise = 0.0,
                             int length = kLength) {
    std::vector<double> x(static_cast<size_t>(length), 0.0);
    x[0] = 1.0;
    for (const BiquadSection& s : sections) {
        dsp::BiquadCascade stage(1);
        stage.SetSection(0, s.b0, s.b1, s.b2, s.a0, s.a1, s.a2);
        stage.Filter(x.data(), length);
    }
    CRuntimeRandom random(7);
    for (double& v : x)
        v += noise * (random.Next() / 16383.5 - 1.0);
    return x;
}

BiquadSection Bell(double f, double gain, double q, int fs = kRate) {
    BiquadSection s;
    DesignPeakingBand(f, gain, q, &s, fs);
    return s;
}

BiquadSection HighShelf(double f, double gain, int fs = kRate) {
    BiquadSection s;
    DesignHighShelf(f, gain, 1, &s, fs);
    return s;
}

struct FitResult {
    std::vector<double> gains, qs, frequencies;
    int count = 0;
};

FitResult Fit(const std::vector<double>& response, double lo, double hi, int bells, bool low, bool high,
              RandomSource& random, int fs = kRate) {
    FitResult r;
    r.gains.assign(static_cast<size_t>(bells) + 2, -1.0);
    r.qs = r.frequencies = r.gains;
    r.count = bells;
    FitParametricEqBands(response.data(), static_cast<int>(response.size()), lo, hi, r.gains.data(),
                         r.qs.data(), r.frequencies.data(), &r.count, low, high, fs, random);
    return r;
}

// Sections of a fit result, as the equaliser would design them.
std::vector<BiquadSection> Sections(const FitResult& r, int fs = kRate) {
    std::vector<BiquadSection> out;
    for (size_t i = 0; i < r.gains.size(); ++i) {
        if (r.frequencies[i] <= 0.0)
            continue;
        BiquadSection s;
        if (i == 0)
            DesignLowShelf(r.frequencies[i], r.gains[i], 1, &s, fs);
        else if (i == 1)
            DesignHighShelf(r.frequencies[i], r.gains[i], 1, &s, fs);
        else
            DesignPeakingBand(r.frequencies[i], r.gains[i], r.qs[i], &s, fs);
        out.push_back(s);
    }
    return out;
}

// Mean |level| in dB over 60 log-spaced points from lo to hi of the deviation followed by the
// correction: the quantity the fit minimises, computed analytically rather than on its grid.
double ResidualDb(const std::vector<BiquadSection>& deviation, const std::vector<BiquadSection>& correction,
                  double lo, double hi, int fs = kRate) {
    double sum = 0.0;
    constexpr int kPoints = 60;
    for (int i = 0; i < kPoints; ++i) {
        const double f = lo * std::pow(hi / lo, i / (kPoints - 1.0));
        double level = 0.0;
        if (!deviation.empty())
            level += CascadeMagnitudeDb(deviation.data(), static_cast<int>(deviation.size()), f, fs);
        if (!correction.empty())
            level += CascadeMagnitudeDb(correction.data(), static_cast<int>(correction.size()), f, fs);
        sum += std::fabs(level);
    }
    return sum / kPoints;
}

bool AllFinite(const FitResult& r) {
    for (size_t i = 0; i < r.gains.size(); ++i)
        if (!std::isfinite(r.gains[i]) || !std::isfinite(r.qs[i]) || !std::isfinite(r.frequencies[i]))
            return false;
    return true;
}

} // namespace

TEST(EqBandFitting, DefaultSourceIsTheCStandardGeneratorFromSeedOne) {
    // The first values of the C standard's reference rand() after no srand().
    CRuntimeRandom random;
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    for (int e : expected)
        EXPECT_EQ(random.Next(), e);
}

TEST(EqBandFitting, FractionalOctaveBandsAndSteps) {
    const FractionalOctaveBands thirds = MakeFractionalOctaveBands(3);
    ASSERT_EQ(thirds.centre.size(), 33u);
    EXPECT_NEAR(thirds.centre.front(), 12.40, 0.005);
    EXPECT_NEAR(thirds.centre.back(), 20158.7, 0.05);
    EXPECT_NEAR(thirds.upper[5] / thirds.lower[5], std::pow(2.0, 1.0 / 3.0), 1e-12);
    EXPECT_TRUE(MakeFractionalOctaveBands(0).centre.empty());

    for (auto [a, p] : {std::pair{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1764, 2048}, {4096, 4096}, {16385, 32768}})
        EXPECT_EQ(NextPowerOfTwo(a), p) << a;

    struct Fixed : RandomSource {
        int value;
        int Next() override { return value; }
    } fixed;
    for (auto [r, step] : {std::pair{0, 0.0}, {1, 1.0}, {16384, 251.0}, {32767, 500.0}}) {
        fixed.value = r;
        EXPECT_EQ(RandomStep(500, fixed), step) << r;
    }
}

TEST(EqBandFitting, GridAverageFillsEmptyCells) {
    // Bins 0..7 at 1 Hz spacing (fs 16, N 16): cells holding none are filled from neighbours.
    const double bins[9] = {0, 10, 20, 30, 40, 50, 60, 70, 80};
    const double lower[] = {0.1, 0.2, 0.5, 2.5, 2.7, 2.9, 3.5, 6.5};
    const double upper[] = {0.2, 0.5, 2.5, 2.7, 2.9, 3.5, 6.5, 6.9};
    double grid[8];
    AverageOntoGrid(grid, bins, 8, 16, 16, lower, upper);
    // Cell 2 holds bins 1 and 2, cell 5 bin 3, cell 6 bins 4..6; cell 7 none (trailing).
    const double expected[] = {15, 15, 15, 20, 25, 30, 50, 50};
    for (int j = 0; j < 8; ++j)
        EXPECT_DOUBLE_EQ(grid[j], expected[j]) << j;
}

TEST(EqBandFitting, GraphicBands) {
    std::vector<double> impulse(kLength, 0.0);
    impulse[0] = 1.0;
    std::vector<double> gains(31, -1.0);
    int count = 31;
    FitGraphicEqBands(impulse.data(), kLength, 0, 48000, gains.data(), &count, kRate);
    ASSERT_EQ(count, 31);
    // Band 0 averages bins 0..7 with bin 0 zeroed; the last band holds bin 8192.
    EXPECT_NEAR(gains[0], 20 * std::log10(8.0 / 7.0), 1e-12);
    for (int b = 1; b < 30; ++b)
        EXPECT_NEAR(gains[static_cast<size_t>(b)], 0.0, 1e-12) << b;
    EXPECT_GT(gains[30], 0.0);

    // Thirty bands from 24.8 Hz for any other count; outside lo..hi exactly 0 dB.
    count = 30;
    FitGraphicEqBands(impulse.data(), kLength, 30, 15000, gains.data(), &count, kRate);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(gains[0], 0.0);
    EXPECT_EQ(gains[29], 0.0);

    // A +6 dB bell at 1 kHz: the band there cancels it; bands far away stay near 0.
    const std::vector<double> peak = Response({Bell(1000, 6, 2)});
    count = 31;
    FitGraphicEqBands(peak.data(), kLength, 0, 48000, gains.data(), &count, kRate);
    EXPECT_NEAR(gains[17], -6.0, 0.3);
    EXPECT_NEAR(gains[5], 0.0, 0.05);
    EXPECT_NEAR(gains[28], 0.0, 0.05);

    // A response that is not finite, or silence, gives finite gains.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 0.0}) {
        std::vector<double> x = impulse;
        x[0] = bad;
        count = 31;
        FitGraphicEqBands(x.data(), kLength, 0, 48000, gains.data(), &count, kRate);
        EXPECT_EQ(count, 31);
        for (double g : gains)
            EXPECT_TRUE(std::isfinite(g)) << bad;
    }
}

// The fixture curves: each fit ends no worse than it started, the noise-free peak and shelf
// much better.
TEST(EqBandFitting, ParametricFitNeverEndsWorse) {
    struct Case {
        std::string name;
        std::vector<BiquadSection> deviation;
        double noise;
        double lo, hi;
        int bells;
        bool lowShelf, highShelf;
        double maxShare; // residual after / before, when the deviation is not flat
    };
    const std::vector<Case> cases = {
        {"flat", {}, 0.0, 20, 20000, 4, false, true, 0},
        {"flat noisy", {}, 1e-3, 20, 20000, 4, false, true, 0},
        {"peak", {Bell(1000, 6, 2)}, 0.0, 20, 20000, 4, false, true, 0.3},
        {"peak and dip", {Bell(300, 6, 1.5), Bell(4000, -5, 3)}, 0.0, 100, 20000, 6, false, true, 0.35},
        {"peak noisy", {Bell(1000, 6, 2)}, 1e-3, 20, 20000, 4, false, true, 0.35},
        {"shelf, open range", {HighShelf(2000, 6)}, 0.0, 0, 24000, 3, true, true, 0.3},
        {"shelf noisy", {HighShelf(2000, 6)}, 1e-3, 0, 24000, 3, true, true, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRuntimeRandom random;
        const FitResult r =
            Fit(Response(c.deviation, c.noise), c.lo, c.hi, c.bells, c.lowShelf, c.highShelf, random);
        ASSERT_TRUE(AllFinite(r));
        EXPECT_EQ(r.count, c.bells + c.lowShelf + c.highShelf);
        const double lo = std::max(c.lo, 20.0), hi = std::min(c.hi, 20000.0);
        const double before = ResidualDb(c.deviation, {}, lo, hi);
        const double after = ResidualDb(c.deviation, Sections(r), lo, hi);
        // Noise adds ripple of about 0.1 dB that no band follows.
        EXPECT_LE(after, before + (c.noise > 0 ? 0.1 : 0.01));
        if (c.maxShare > 0) {
            EXPECT_LT(after, c.maxShare * before) << before << " -> " << after;
        }
    }
}

TEST(EqBandFitting, PeakIsCancelledByTheFirstBell) {
    CRuntimeRandom random;
    const FitResult r = Fit(Response({Bell(1000, 6, 2)}), 20, 20000, 4, false, true, random);
    EXPECT_NEAR(r.frequencies[2], 1000.0, 150.0);
    EXPECT_NEAR(r.gains[2], -6.0, 1.5);
    // hi below fs/2: the high shelf is searched but dropped, its entry zeros.
    EXPECT_EQ(r.gains[1], 0.0);
    EXPECT_EQ(r.frequencies[1], 0.0);
    EXPECT_EQ(r.qs[1], 0.0);
}

TEST(EqBandFitting, SameSourceRepeatsAndTheDefaultSourceContinues) {
    const std::vector<double> x = Response({Bell(500, 4, 1.5)}, 0.0, 4096);
    CRuntimeRandom a, b;
    const FitResult first = Fit(x, 100, 20000, 3, false, true, a, 96000);
    const FitResult again = Fit(x, 100, 20000, 3, false, true, b, 96000);
    EXPECT_EQ(first.gains, again.gains);
    EXPECT_EQ(first.frequencies, again.frequencies);
    const FitResult next = Fit(x, 100, 20000, 3, false, true, a, 96000);
    EXPECT_NE(first.qs, next.qs);
}

TEST(EqBandFitting, DegenerateInputsFinish) {
    const std::vector<double> peak = Response({Bell(1000, 6, 2)}, 0.0, 4096);
    CRuntimeRandom random;

    // No bell: nothing fitted, nothing written.
    FitResult none = Fit(peak, 20, 20000, 0, true, true, random, 96000);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.gains, std::vector<double>(2, -1.0));

    // Values that are not finite: zeros everywhere.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        std::vector<double> x = peak;
        x[10] = bad;
        const FitResult r = Fit(x, 20, 20000, 3, true, true, random, 96000);
        EXPECT_EQ(r.count, 5);
        EXPECT_EQ(r.gains, std::vector<double>(5, 0.0));
        EXPECT_EQ(r.frequencies, std::vector<double>(5, 0.0));
    }

    // Silence: every level sits at the floor; the bells stay finite and within +-9 dB.
    const FitResult silent = Fit(std::vector<double>(4096, 0.0), 20, 20000, 2, false, false, random, 96000);
    ASSERT_TRUE(AllFinite(silent));
    for (int b = 2; b < 4; ++b)
        EXPECT_LE(std::fabs(silent.gains[static_cast<size_t>(b)]), 9.0);

    // An empty range (lo above hi): each bell keeps its start at 0 Hz.
    const FitResult empty = Fit(peak, 48000, 0, 2, false, false, random, 96000);
    ASSERT_TRUE(AllFinite(empty));
    EXPECT_EQ(empty.frequencies[2], 0.0);
    EXPECT_EQ(empty.count, 2);

    // A shelf run shorter than an octave starts at 0 Hz, and with lo above 0 is dropped.
    const FitResult closed = Fit(peak, 20, 20000, 1, true, true, random, 96000);
    EXPECT_EQ(closed.count, 3);
    EXPECT_EQ(closed.frequencies[0], 0.0);
    EXPECT_EQ(closed.frequencies[1], 0.0);
}
