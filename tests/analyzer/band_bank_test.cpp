// The band filter bank against one dsp::IirFilter per band, and the analyzer's band levels
// against the band path as it was before the bank: each band filtered on its own.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analyzer/band_bank.h"
#include "analyzer/weighting.h"
#include "dsp/fft.h"
#include "dsp/iir.h"
#include "tests/analyzer/fake_host.h"

using namespace analyzer;

namespace {

std::vector<double> Noise(int n, uint64_t seed) {
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<double>(seed >> 11) / static_cast<double>(1ull << 53) - 0.5;
    }
    return x;
}

double SumOfSquares(const std::vector<double>& y) {
    double s = 0.0;
    for (double v : y)
        s += v * v;
    return s;
}

// Sixth-octave designs at 48 kHz, with a pass-through and a design the filters refuse.
std::vector<std::vector<double>> Designs(int count) {
    std::vector<double> centres = BandCentres(2);
    std::vector<std::vector<double>> taps;
    for (int i = 0; i < count; ++i) {
        std::vector<double> t(kBandTapCount);
        DesignBand(centres[static_cast<size_t>(i % 60)], 48000.0, 2, t.data());
        if (i == 5)
            PassThroughTaps(t.data());
        if (i == 9)
            t[7] = NAN;
        taps.push_back(t);
    }
    return taps;
}

} // namespace

// Counts that fill the sweeps of eight, four, two and one groups and leave a group part-used.
TEST(BandFilterBank, EachBandFiltersExactlyAsItsOwnIirFilter) {
    for (int count : {1, 13, 37, 60}) {
        const auto taps = Designs(count);
        BandFilterBank bank;
        bank.Resize(count);
        std::vector<dsp::IirFilter> own(static_cast<size_t>(count), dsp::IirFilter(4));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(bank.SetTaps(i, taps[static_cast<size_t>(i)].data()),
                      own[static_cast<size_t>(i)].SetTaps(taps[static_cast<size_t>(i)].data()))
                << i;
        }
        std::vector<double> energy(static_cast<size_t>(count), -1.0);
        // Blocks of several lengths; the second filters only the lower bands, the third starts
        // band 2 from a cleared delay line.
        const int lengths[] = {4096, 1000, 4096, 7};
        for (int round = 0; round < 4; ++round) {
            const int n = lengths[round];
            const int used = round == 1 ? count / 2 : count;
            if (round == 2 && count > 2) {
                bank.ResetState(2);
                own[2].ResetState();
            }
            const std::vector<double> x = Noise(n, 77 + static_cast<uint64_t>(round));
            std::fill(energy.begin(), energy.end(), -1.0);
            bank.Filter(x.data(), n, used, energy.data());
            for (int i = 0; i < count; ++i) {
                if (i >= used) {
                    EXPECT_EQ(energy[static_cast<size_t>(i)], -1.0) << "band " << i << " not asked for";
                    continue;
                }
                std::vector<double> y(static_cast<size_t>(n));
                own[static_cast<size_t>(i)].Filter(x.data(), y.data(), n);
                EXPECT_EQ(energy[static_cast<size_t>(i)], SumOfSquares(y))
                    << "count " << count << " round " << round << " band " << i;
            }
        }
    }
}

TEST(BandFilterBank, RefusesWhatIirFilterRefusesAndIgnoresBadArguments) {
    BandFilterBank bank;
    bank.Resize(3);
    EXPECT_EQ(bank.Count(), 3);
    double taps[kBandTapCount];
    DesignBand(1000.0, 48000.0, 1, taps);
    EXPECT_TRUE(bank.SetTaps(2, taps));
    EXPECT_FALSE(bank.SetTaps(3, taps));
    EXPECT_FALSE(bank.SetTaps(-1, taps));
    taps[5] = 0.0;
    EXPECT_FALSE(bank.SetTaps(0, taps));
    taps[5] = 1.0;
    taps[0] = INFINITY;
    EXPECT_FALSE(bank.SetTaps(0, taps));
    // Band 0 stayed a pass-through: its energy is the input's.
    const std::vector<double> x = Noise(100, 5);
    double energy[3] = {0, 0, 0};
    bank.Filter(x.data(), 100, 5, energy); // count above Count() means all bands
    EXPECT_EQ(energy[0], SumOfSquares(x));
    bank.Filter(nullptr, 100, 3, energy);
    bank.Filter(x.data(), 0, 3, energy);
    bank.ResetState(7);
}

// The band levels of the analyzer (within 0.05 dB) against the band path filtering each band on
// its own, as it did before the bank, on the signals of the processing tests and a few more: finer
// divisions, a rate that leaves bands above half of it, noise and silence.
TEST(AnalyzerBandPath, LevelsMatchTheBandsFilteredOneByOne) {
    struct Case {
        const char* name;
        int rate, division, weighting;
        double smoothing;
        std::vector<std::pair<double, double>> tones;
        double noise;
    } cases[] = {
        {"a_weighted", 48000, 1, 1, 0.8, {{0.5, 1000.0}, {0.25, 100.0}}, 0.0},
        {"octave_flat", 48000, 0, 0, 0.0, {{1.0, 3000.0}}, 0.0},
        {"steady_sine", 48000, 1, 0, 0.0, {{0.1, 1000.0}}, 0.0},
        {"low_tones_c", 48000, 1, 3, 0.5, {{0.3, 20.0}, {0.3, 45.0}, {0.2, 16000.0}}, 0.0},
        {"sixth_noise", 48000, 2, 2, 0.8, {}, 0.4},
        {"rate_32k", 32000, 1, 0, 0.8, {{0.5, 1000.0}}, 0.1},
        {"quarter_tones", 44100, 4, 1, 0.3, {{0.5, 440.0}}, 0.05},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.sampleRate = c.rate;
        Analyzer a(&host);
        a.SetInt(PARAM_BAND_DIVISION, c.division);
        a.SetInt(PARAM_WEIGHTING, c.weighting);
        a.SetDouble(PARAM_SMOOTHING, c.smoothing);
        a.plugin()->FinishFilterCheck();
        a.ops().Start(a.effect);

        const PlugIn* p = a.plugin();
        const int bands = p->BandCountNow();
        const std::vector<double> centres = BandCentres(c.division);
        std::vector<dsp::IirFilter> own(static_cast<size_t>(bands), dsp::IirFilter(4));
        for (int i = 0; i < bands; ++i)
            ASSERT_TRUE(own[static_cast<size_t>(i)].SetTaps(p->BandTaps(i)));
        dsp::RealFft fft(13);
        std::vector<double> weighting(kWeightingFftSize), history(kWeightingFftSize, 0.0), states(bands, 0.0);
        BuildWeightingSpectrum(c.weighting, c.rate, fft, weighting.data());

        // Eight blocks of signal, then three of silence.
        std::vector<double> x = Tones(8 * kBlock, c.rate, c.tones);
        const std::vector<double> noise = Noise(8 * kBlock, 99);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += c.noise * noise[i] / kScaleInt32;
        x.resize(11 * kBlock, 0.0);

        for (int b = 0; b < 11; ++b) {
            const std::vector<double> frame(x.begin() + b * kBlock, x.begin() + (b + 1) * kBlock);
            a.Feed(frame);

            // The weighted block by overlap-save, as the analyzer makes it.
            std::copy(frame.begin(), frame.end(), history.begin() + kBlock);
            std::vector<double> block = history;
            std::copy(history.begin() + kBlock, history.end(), history.begin());
            fft.Forward(block.data(), block.data());
            dsp::MultiplyPacked(weighting.data(), block.data(), kWeightingFftSize);
            fft.Inverse(block.data(), block.data());
            std::vector<double> y(block.begin() + kBlock, block.end());
            bool silent = true;
            for (double& v : y) {
                v *= p->InputScale();
                silent = silent && v == 0.0;
            }

            const std::vector<double> got = a.Bands();
            for (int i = 0; i < bands; ++i) {
                const size_t k = static_cast<size_t>(i);
                if (!(c.rate / 2.0 > centres[k])) {
                    EXPECT_EQ(got[k], kUnmeasured) << c.name << " band " << i;
                    continue;
                }
                if (silent) {
                    states[k] *= 0.2;
                } else {
                    std::vector<double> out(kBlock);
                    own[k].Filter(y.data(), out.data(), kBlock);
                    const double level = std::sqrt(2.0 * SumOfSquares(out) / kBlock);
                    states[k] = (1.0 - c.smoothing) * level + c.smoothing * states[k];
                }
                const double want = 20.0 * std::log10(states[k] + 1e-18);
                EXPECT_NEAR(got[k], want, 0.05) << c.name << " block " << b << " band " << i;
            }
        }
    }
}
