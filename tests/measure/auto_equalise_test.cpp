// The automatic equalisation's computation: the deviation response, the crossover limits and
// the bands that bring a measured curve made from a known filter to the target.
#include "measure/auto_equalise.h"

#include "dsp/fft.h"
#include "measure/mic_calibration.h"
#include "model/eq_design.h"
#include "model/setup/eq_records.h"
#include "model/setup/setup_model.h"
#include "tests/model_setup/setup_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace measure;

namespace {

// dB magnitude of bin k of x (kAutoEqLength samples at 48 kHz).
std::vector<double> SpectrumDb(const std::vector<double>& x) {
    const dsp::RealFft fft(14);
    std::vector<double> s(x);
    fft.Forward(s.data(), s.data());
    std::vector<double> db(kAutoEqLength / 2);
    db[0] = 20 * std::log10(std::fabs(s[0]));
    for (int k = 1; k < kAutoEqLength / 2; ++k)
        db[static_cast<size_t>(k)] = 20 * std::log10(std::hypot(s[2 * k - 1], s[2 * k]));
    return db;
}

int Bin(double f) {
    return static_cast<int>(f * kAutoEqLength / kAutoEqRate + 0.5);
}

} // namespace

TEST(AutoEqualise, DeviationResponse) {
    // No deviation: a unit impulse at the centre.
    double zero[kAutoEqBands] = {};
    const std::vector<double> impulse = MakeDeviationResponse(zero);
    ASSERT_EQ(impulse.size(), static_cast<size_t>(kAutoEqLength));
    for (int i = 0; i < kAutoEqLength; ++i)
        ASSERT_NEAR(impulse[static_cast<size_t>(i)], i == kAutoEqLength / 2 ? 1.0 : 0.0, 1e-9) << i;

    // The shapes add up to the deviations: measured 3 dB under the target everywhere reads
    // -3 dB at the centres and beyond the end bands. Between centres the nominal frequencies
    // (2500, 3200 ...) are not exactly a step apart, which leaves a ripple of a few tenths.
    double under[kAutoEqBands];
    std::fill(std::begin(under), std::end(under), 3.0);
    const std::vector<double> db = SpectrumDb(MakeDeviationResponse(under));
    for (double f : {1.0, 23990.0})
        EXPECT_NEAR(db[static_cast<size_t>(Bin(f))], -3.0, 1e-6) << f;
    for (double f : kMicCalibrationFrequencies)
        EXPECT_NEAR(db[static_cast<size_t>(Bin(f))], -3.0, 0.1) << f;
    for (int k = Bin(20); k <= Bin(20000); ++k)
        ASSERT_NEAR(db[static_cast<size_t>(k)], -3.0, 0.35) << k;

    // One band: its full value at its centre, half a step away half of it, none a step away.
    double one[kAutoEqBands] = {};
    one[17] = -6.0; // 1000 Hz measured 6 dB over the target
    const std::vector<double> bump = SpectrumDb(MakeDeviationResponse(one));
    const double b = kAutoEqStepRatio;
    EXPECT_NEAR(bump[static_cast<size_t>(Bin(1000))], 6.0, 1e-3); // bin 341 lies at 999 Hz
    const double halfStep = 1000 * std::sqrt(b);
    EXPECT_NEAR(
        bump[static_cast<size_t>(Bin(halfStep))],
        6.0 * (0.5 * std::cos(M_PI * std::log(Bin(halfStep) * 48000.0 / 16384 / 1000) / std::log(b)) + 0.5),
        1e-6);
    EXPECT_NEAR(bump[static_cast<size_t>(Bin(1000 * b * b))], 0.0, 1e-6);
}

TEST(AutoEqualise, ModeTable) {
    struct Row {
        bool master, fir, graphic, sub;
        AutoEqMode mode;
    };
    const Row rows[] = {
        {true, true, true, false, {31, true, 0, false, false, 20}},
        {true, false, false, true, {6, false, 4, false, true, 100}},
        {false, true, true, false, {10, false, 8, false, true, 100}},
        {false, true, false, true, {0, false, 8, false, true, 100}},
        {false, false, true, false, {31, true, 0, false, false, 20}},
        {false, false, false, false, {13, false, 11, true, true, 20}},
        {false, false, false, true, {5, false, 11, true, true, 20}},
    };
    for (const Row& r : rows) {
        const AutoEqMode m = ChooseAutoEqMode(r.master, r.fir, r.graphic, r.sub);
        EXPECT_EQ(m.bands, r.mode.bands);
        EXPECT_EQ(m.graphic, r.mode.graphic);
        EXPECT_EQ(m.bells, r.mode.bells);
        EXPECT_EQ(m.lowShelf, r.mode.lowShelf);
        EXPECT_EQ(m.highShelf, r.mode.highShelf);
        EXPECT_EQ(m.lowest, r.mode.lowest);
    }
}

TEST(AutoEqualise, CrossoverLimits) {
    SetupRecorder host;
    SetupModel model(&host, 1, 1);
    auto use = [&](int i, int group, int pass, double lowPass, double highPass) {
        OutputChannel& o = *model.outputs[i];
        o.used = 1;
        o.group = group;
        for (IirCrossover* c : {o.blocks[0].iir.get()})
            c->passType = pass, c->lowPassFrequency = lowPass, c->highPassFrequency = highPass;
        o.blocks[0].fir->passType = pass;
        o.blocks[0].fir->lowPassFrequency = lowPass;
        o.blocks[0].fir->highPassFrequency = highPass;
    };
    double lo = -1, hi = -1;
    // No used output of the group: nothing to limit to.
    EXPECT_FALSE(CrossoverLimits(model, 32, 0, &lo, &hi));
    EXPECT_EQ(lo, -1);

    use(0, 32, kPassBandPass, 5000, 300);
    use(1, 32, kPassBandPass, 8000, 500);
    use(2, 48, kPassHighPass, 0, 2000); // another position
    ASSERT_TRUE(CrossoverLimits(model, 32, 0, &lo, &hi));
    EXPECT_EQ(lo, 300);
    EXPECT_EQ(hi, 8000);

    // A low-pass-only output sets the open low end, whatever came before; a later band-pass
    // only lowers it further.
    use(3, 32, kPassLowPass, 9000, 0);
    ASSERT_TRUE(CrossoverLimits(model, 32, 0, &lo, &hi));
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 9000);
    model.bank->memories[0]->firMode = 1;
    ASSERT_TRUE(CrossoverLimits(model, 32, 0, &lo, &hi));
    EXPECT_EQ(lo, 100);
    use(4, 32, kPassBandPass, 1000, 60);
    ASSERT_TRUE(CrossoverLimits(model, 32, 0, &lo, &hi));
    EXPECT_EQ(lo, 60);
    use(5, 32, kPassNone, 0, 0);
    ASSERT_TRUE(CrossoverLimits(model, 32, 0, &lo, &hi));
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 20000);
}

// A car measured through a known filter, the target flat: the bands the automatic equalisation
// computes, designed as the unit designs them, bring the curve to the target.
//
// Tolerances, from the band grid. The deviations are known only at third-octave centres. The
// graphic fit gives each band the gain that cancels the band's own mean, but the graphic bells
// a third of an octave apart overlap: at a centre every other band adds a share of its gain
// (taken below from the band design; about 0.2 for a neighbour, more at the top where the
// bells widen). Where the deviation changes slowly the bands nearby carry about the same gain,
// so a centre keeps up to the sum of the shares of the bands within an octave times the largest
// deviation there, plus 0.3 dB for the curve between centres (measured: mean 2.0 dB before,
// 1.16 after, at most 2.25). The parametric search places its 11 bells freely on a grid of
// 1.45 % cells, so it follows any feature at least a band wide, which is all the deviation
// curve can hold; what remains is the random search's: under 1 dB at a centre and under
// 0.3 dB on average (measured 0.56 and 0.15).
TEST(AutoEqualise, BandsBringAKnownFilterToTheTarget) {
    std::vector<BiquadSection> car(3);
    DesignPeakingBand(120, 5, 1.2, &car[0], kUnitSampleRate);
    DesignPeakingBand(2500, -4, 2, &car[1], kUnitSampleRate);
    DesignHighShelf(8000, -3, 1, &car[2], kUnitSampleRate);
    double deviations[kAutoEqBands];
    for (int k = 0; k < kAutoEqBands; ++k)
        deviations[k] = -CascadeMagnitudeDb(car.data(), 3, kMicCalibrationFrequencies[static_cast<size_t>(k)],
                                            kUnitSampleRate);

    // The share band j adds at centre k, per dB of its gain.
    auto share = [](int j, int k) {
        BiquadSection unit;
        DesignGraphicEqBand(GraphicEq31::kCentres[j], 1.0, &unit, kUnitSampleRate);
        return CascadeMagnitudeDb(&unit, 1, GraphicEq31::kCentres[k], kUnitSampleRate);
    };
    ASSERT_GT(share(16, 17), 0.1);
    ASSERT_LT(share(16, 17), 0.4);
    auto graphicLimit = [&](int k) {
        double overlap = 0, local = 0;
        for (int j = std::max(0, k - 3); j <= std::min(kAutoEqBands - 1, k + 3); ++j) {
            local = std::max(local, std::fabs(deviations[j]));
            if (j != k)
                overlap += share(j, k);
        }
        return overlap * local + 0.3;
    };
    struct Case {
        std::string name;
        AutoEqMode mode;
        std::function<double(int)> maxAtCentre;
        double maxMean;
    };
    const Case cases[] = {
        {"graphic", ChooseAutoEqMode(false, false, true, false), graphicLimit, 1.3},
        {"parametric", ChooseAutoEqMode(false, false, false, false), [](int) { return 1.0; }, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRuntimeRandom random;
        const AutoEqResult r = ComputeAutoEqBands(deviations, c.mode, 20, 20000, random);
        ASSERT_EQ(r.count, c.mode.bands);
        std::vector<BiquadSection> eq;
        for (int i = 0; i < r.count; ++i) {
            BiquadSection s;
            if (c.mode.graphic)
                DesignGraphicEqBand(GraphicEq31::kCentres[i], r.gains[static_cast<size_t>(i)], &s,
                                    kUnitSampleRate);
            else if (r.frequencies[static_cast<size_t>(i)] > 0 && i >= 2)
                DesignPeakingBand(r.frequencies[static_cast<size_t>(i)], r.gains[static_cast<size_t>(i)],
                                  r.qs[static_cast<size_t>(i)], &s, kUnitSampleRate);
            else
                continue;
            eq.push_back(s);
        }
        double sum = 0, before = 0;
        int points = 0;
        for (int k = 1; k < kAutoEqBands - 2; ++k) { // 25 Hz to 12.5 kHz
            const double f = kMicCalibrationFrequencies[static_cast<size_t>(k)];
            const double level =
                CascadeMagnitudeDb(car.data(), 3, f, kUnitSampleRate) +
                CascadeMagnitudeDb(eq.data(), static_cast<int>(eq.size()), f, kUnitSampleRate);
            EXPECT_LT(std::fabs(level), c.maxAtCentre(k)) << f;
            sum += std::fabs(level);
            before += std::fabs(deviations[k]);
            ++points;
        }
        EXPECT_LT(sum / points, c.maxMean) << "before " << before / points;
    }
}

TEST(AutoEqualise, NonFiniteDeviationsGiveNoBands) {
    double deviations[kAutoEqBands] = {};
    deviations[4] = std::nan("");
    CRuntimeRandom random;
    for (bool graphic : {true, false}) {
        const AutoEqResult r =
            ComputeAutoEqBands(deviations, ChooseAutoEqMode(true, false, graphic, false), 20, 20000, random);
        for (size_t i = 0; i < r.gains.size(); ++i) {
            EXPECT_EQ(r.gains[i], 0.0);
            EXPECT_EQ(r.frequencies[i], 0.0);
        }
    }
}
