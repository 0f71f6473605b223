#include "model/response_plot.h"

#include "model/eq_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Hz(const ResponsePlot& plot, int k) {
    return std::pow(10.0, plot.X()[k]);
}

TEST(ResponsePlot, GridStopsAt48kHz) {
    ResponsePlot plot(10.0, 100000.0);
    ASSERT_GT(plot.PointCount(), 300);
    EXPECT_NEAR(Hz(plot, 0), 10.0, 1e-9);
    EXPECT_LE(Hz(plot, plot.PointCount() - 1), 48000.0);
    ResponsePlot audio(20.0, 20000.0);
    EXPECT_EQ(audio.PointCount(), 399); // no point above 48 kHz: 0 .. 398 drawn
}

TEST(ResponsePlot, AnUnfilteredImpulseIsZeroDbEverywhere) {
    ResponsePlot plot(20.0, 20000.0);
    const double* y = plot.Plot(plot.Impulse(), ResponsePlot::kImpulseLength, false);
    for (int k = 0; k < plot.PointCount(); ++k)
        ASSERT_NEAR(y[k], 0.0, 1e-9) << k;
}

TEST(ResponsePlot, FilteredSectionsMatchTheirDesignedResponse) {
    struct Case {
        const char* what;
        int type;
        double f, gain, q;
    };
    // Sections whose ringing dies well inside the 16384-sample impulse.
    const Case cases[] = {
        {"bell", kEqBell, 1000.0, 9.0, 2.0},
        {"narrow cut", kEqBell, 250.0, -12.0, 4.0},
        {"low shelf", kEqLowShelf, 120.0, 6.0, 0.7},
        {"first-order high shelf", kEqFirstOrderHighShelf, 6000.0, -8.0, 0.7},
    };
    ResponsePlot plot(20.0, 20000.0);
    for (const Case& c : cases) {
        BiquadSection section;
        DesignEqSection(c.type, c.f, c.gain, c.q, 0.0, 0.0, &section, kUnitSampleRate);
        double* impulse = plot.Impulse();
        FilterSections(impulse, ResponsePlot::kImpulseLength, &section, 1);
        const double* y = plot.Plot(impulse, ResponsePlot::kImpulseLength, false);
        double worst = 0.0;
        for (int k = 0; k < plot.PointCount(); ++k)
            worst = std::max(worst,
                             std::fabs(y[k] - CascadeMagnitudeDb(&section, 1, Hz(plot, k), kUnitSampleRate)));
        // Linear interpolation between 2.9 Hz bins: well under a tenth of a dB.
        EXPECT_LT(worst, 0.05) << c.what;
    }
}

TEST(ResponsePlot, AGridUpTo48kHzMatchesAtTheTop) {
    // The last point's bin range runs up to the top of the spectrum.
    ResponsePlot plot(10.0, 100000.0);
    BiquadSection section;
    DesignEqSection(kEqHighShelf, 8000.0, 9.0, 0.7, 0.0, 0.0, &section, kUnitSampleRate);
    double* impulse = plot.Impulse();
    FilterSections(impulse, ResponsePlot::kImpulseLength, &section, 1);
    const double* y = plot.Plot(impulse, ResponsePlot::kImpulseLength, false);
    const int last = plot.PointCount() - 1;
    ASSERT_GT(Hz(plot, last), 46000.0);
    for (int k = last - 3; k <= last; ++k)
        EXPECT_NEAR(y[k], CascadeMagnitudeDb(&section, 1, Hz(plot, k), kUnitSampleRate), 0.05) << Hz(plot, k);
}

TEST(ResponsePlot, ANarrowNotchBetweenHighGridPointsStillShows) {
    // At 15 kHz the 400-point grid steps about 250 Hz (85 bins): a notch between two points
    // would vanish under interpolation.
    ResponsePlot plot(20.0, 20000.0);
    int k = 0;
    while (Hz(plot, k + 1) < 15000.0)
        ++k;
    const double notch = (Hz(plot, k) + Hz(plot, k + 1)) / 2.0;
    BiquadSection section;
    DesignNotch(notch, 300.0, &section, kUnitSampleRate);
    double* impulse = plot.Impulse();
    FilterSections(impulse, ResponsePlot::kImpulseLength, &section, 1);
    const double* y = plot.Plot(impulse, ResponsePlot::kImpulseLength, false);
    EXPECT_LT(*std::min_element(y + k - 1, y + k + 3), -20.0);
    EXPECT_NEAR(CascadeMagnitudeDb(&section, 1, Hz(plot, k), kUnitSampleRate), 0.0, 1.0);
}

TEST(ResponsePlot, PhaseIsScaledOntoTheGainAxis) {
    // A pure delay of one sample: phase -360 f / fs degrees, drawn times range / 180.
    ResponsePlot plot(20.0, 20000.0);
    double* impulse = plot.Impulse();
    impulse[0] = 0.0;
    impulse[1] = 1.0;
    const double* y = plot.Plot(impulse, ResponsePlot::kImpulseLength, true, 24.0 / 180.0);
    for (int k = 0; k < plot.PointCount(); k += 37)
        EXPECT_NEAR(y[k], -360.0 * Hz(plot, k) / kUnitSampleRate * 24.0 / 180.0, 0.02) << Hz(plot, k);
}

TEST(FilterSections, UnsetAndBrokenSectionsPassTheSignal) {
    BiquadSection sections[3];
    sections[1].b0 = NAN;
    sections[1].a0 = 1.0;
    SetGainSection(&sections[2], 0.5);
    double signal[4] = {1.0, 2.0, 3.0, 4.0};
    FilterSections(signal, 4, sections, 3);
    EXPECT_DOUBLE_EQ(signal[0], 0.5);
    EXPECT_DOUBLE_EQ(signal[3], 2.0);
}

// Signals filtered together come out exactly as each filtered alone: any count of signals (the
// pairs and the one left over), more sections than one pass takes, and sections that are skipped.
TEST(FilterSections, SignalsFilteredTogetherEqualEachFilteredAlone) {
    BiquadSection sections[11];
    for (int i = 0; i < 11; ++i)
        DesignEqSection(kEqBell, 60.0 * (i + 1) * (i + 1), i % 2 ? 6.0 : -4.0, 1.0 + i, 0.0, 0.0,
                        &sections[i], kUnitSampleRate);
    sections[4] = BiquadSection{}; // unset: passes the signal
    constexpr int kLength = 4096;
    for (int signals : {1, 2, 3, 5}) {
        std::vector<std::vector<double>> together, alone;
        for (int s = 0; s < signals; ++s) {
            std::vector<double> x(kLength);
            for (int n = 0; n < kLength; ++n)
                x[static_cast<size_t>(n)] = std::sin(0.003 * (s + 1) * n) + (n == s ? 1.0 : 0.0);
            together.push_back(x);
            alone.push_back(x);
        }
        std::vector<double*> pointers;
        for (auto& x : together)
            pointers.push_back(x.data());
        FilterSectionsTogether(pointers.data(), signals, kLength, sections, 11);
        for (int s = 0; s < signals; ++s) {
            FilterSections(alone[static_cast<size_t>(s)].data(), kLength, sections, 11);
            EXPECT_EQ(together[static_cast<size_t>(s)], alone[static_cast<size_t>(s)])
                << "signal " << s << " of " << signals;
            EXPECT_NE(together[static_cast<size_t>(s)][100], std::sin(0.003 * (s + 1) * 100));
        }
    }
}

} // namespace
