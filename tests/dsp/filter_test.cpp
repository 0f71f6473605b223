/*
 * Checks the FIR, biquad and IIR filters, the low-pass design and the window functions against
 * reference entries picked by kind. An entry has text fields in head, holding sizes and
 * parameters, and a flat values array; for the filter kinds the coefficients come first and the
 * expected output follows. Those tests load the coefficients, run TestSignal through
 * FilterInChunks and compare sample by sample, while the design and window tests compare their
 * results with values directly. Further tests settle which arguments are refused.
 */
#include "dsp/fir.h"
#include "dsp/iir.h"
#include "dsp/window.h"

#include "tests/fixtures/filters/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using filters_reference::OfKind;
using filters_reference::TestSignal;

// The entries are pointers, so the returned reference does not depend on the local vector. A wrong
// count is only recorded as a failure; with no entry at all, at(0) throws.
const filters_reference::Entry& Single(const char* kind) {
    const auto entries = OfKind(kind);
    EXPECT_EQ(entries.size(), 1u) << kind;
    return *entries.at(0);
}

// Filters x in three uneven chunks so the kept state between calls is exercised.
template <typename Filter> std::vector<double> FilterInChunks(Filter& filter, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    const int n = static_cast<int>(x.size());
    // The chunks hold 1, 37 and n - 38 samples, so the signal needs at least 38; with fewer the
    // last length would be negative.
    const int cuts[] = {0, 1, 38, n};
    for (int c = 0; c < 3; ++c) {
        filter.Filter(x.data() + cuts[c], y.data() + cuts[c], cuts[c + 1] - cuts[c]);
    }
    return y;
}

TEST(BiquadCascade, MatchesScipySosfiltAcrossCalls) {
    const auto& e = Single("sosfilt");
    const int sections = std::stoi(e.head[1]);
    const int n = std::stoi(e.head[2]);
    dsp::BiquadCascade cascade(sections);
    // Each section takes six values, the numerator taps and then the denominator taps, so section
    // 1 starts at values[6].
    for (int s = 0; s < sections; ++s)
        ASSERT_TRUE(cascade.SetSection(s, &e.values[static_cast<size_t>(6 * s)]));
    const std::vector<double> x = TestSignal(n);
    std::vector<double> y = FilterInChunks(cascade, x);
    // The expected output follows the taps: with two sections it starts at values[12].
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(y[static_cast<size_t>(i)], e.values[static_cast<size_t>(6 * sections + i)], 1e-12);

    // In place, after a reset, gives the same again.
    cascade.ResetState();
    std::vector<double> z = x;
    cascade.Filter(z.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(z[static_cast<size_t>(i)], y[static_cast<size_t>(i)], 1e-15);
}

TEST(BiquadCascade, RefusesTapsThatCannotBeNormalised) {
    dsp::BiquadCascade cascade(1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(cascade.SetSection(0, 1, 0, 0, 0, 0, 0)); // a0 == 0
    // The NaN is in the numerator, so checking a0 alone would not refuse this.
    EXPECT_FALSE(cascade.SetSection(0, nan, 0, 0, 1, 0, 0));
    EXPECT_FALSE(cascade.SetSection(1, 1, 0, 0, 1, 0, 0)); // no such section
    EXPECT_FALSE(cascade.SetSection(-1, 1, 0, 0, 1, 0, 0));
    double data[3] = {1.0, 2.0, 3.0};
    cascade.Filter(data, 3); // still the pass-through it started as
    EXPECT_EQ(data[2], 3.0);
    ASSERT_TRUE(cascade.SetSection(0, 2, 0, 0, 4, 0, 0)); // divided by a0
    cascade.Filter(data, 3);
    // The earlier pass left 3 in place, and the taps 2 and 4 reduce to a gain of 0.5, hence 1.5.
    EXPECT_EQ(data[2], 1.5);
}

TEST(IirFilter, FourthOrderMatchesScipyLfilter) {
    const auto& e = Single("iirfilter");
    const int order = std::stoi(e.head[1]);
    const int n = std::stoi(e.head[2]);
    dsp::IirFilter filter(order);
    ASSERT_TRUE(filter.SetTaps(e.values.data()));
    const std::vector<double> y = FilterInChunks(filter, TestSignal(n));
    // Numerator and denominator take order + 1 values each, so for order 4 the output starts at
    // values[10].
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(y[static_cast<size_t>(i)], e.values[static_cast<size_t>(2 * (order + 1) + i)], 1e-12);
    }
    // Index 5 is the leading denominator tap for order 4; it is zero here, though the next one is
    // not.
    const double bad[10] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_FALSE(filter.SetTaps(bad));
}

TEST(FirFilter, MatchesScipyLfilterAcrossCalls) {
    const auto& e = Single("firfilter");
    const int taps = std::stoi(e.head[1]);
    const int n = std::stoi(e.head[2]);
    dsp::FirFilter filter(e.values.data(), taps);
    const std::vector<double> y = FilterInChunks(filter, TestSignal(n));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(y[static_cast<size_t>(i)], e.values[static_cast<size_t>(taps + i)], 1e-14);
}

TEST(FirLowpassHamming, EqualsScipyFirwin) {
    const auto entries = OfKind("firwin");
    ASSERT_FALSE(entries.empty());
    for (const auto* e : entries) {
        const int n = std::stoi(e->head[1]);
        const double f = std::stod(e->head[2]);
        std::vector<double> taps(static_cast<size_t>(n));
        // The cutoff is passed as a fraction of the sample rate: 24000 would become 0.25.
        ASSERT_TRUE(dsp::FirLowpassHamming(f / 96000.0, taps.data(), n, true));
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(taps[static_cast<size_t>(k)], e->values[static_cast<size_t>(k)], 1e-12)
                << n << " taps at " << f;
            sum += taps[static_cast<size_t>(k)];
        }
        // The sum of the taps is the gain at zero frequency, so a constant input keeps its level.
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(FirLowpassHamming, RefusesCutoffsOutsideTheOpenHalfBand) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN makes every ordered comparison false, so a plain test for too low or too high would let
    // it through.
    for (double cutoff : {0.0, -0.1, 0.5, 0.7, nan}) {
        double taps[5] = {7, 7, 7, 7, 7};
        EXPECT_FALSE(dsp::FirLowpassHamming(cutoff, taps, 5, true)) << cutoff;
        // The sevens are markers: both ends must be untouched after a refusal.
        EXPECT_EQ(taps[0], 7.0);
        EXPECT_EQ(taps[4], 7.0);
    }
    double one = 0.0;
    EXPECT_FALSE(dsp::FirLowpassHamming(0.1, &one, 0, true));
    ASSERT_TRUE(dsp::FirLowpassHamming(0.1, &one, 1, true));
    EXPECT_EQ(one, 1.0);
}

TEST(Windows, EqualScipySymmetricWindows) {
    const auto entries = OfKind("window");
    // Without the count, a missing entry would drop its comparison unnoticed.
    ASSERT_EQ(entries.size(), 12u);
    for (const auto* e : entries) {
        const int n = std::stoi(e->head[2]);
        // The windows multiply in place, so starting from 2 tells scaling from overwriting.
        std::vector<double> data(static_cast<size_t>(n), 2.0);
        if (e->head[1] == "hann")
            dsp::ApplyHannWindow(data.data(), n);
        if (e->head[1] == "hamming")
            dsp::ApplyHammingWindow(data.data(), n);
        if (e->head[1] == "blackman")
            dsp::ApplyBlackmanWindow(data.data(), n);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(data[static_cast<size_t>(k)], 2.0 * e->values[static_cast<size_t>(k)], 1e-15)
                << e->head[1] << n;
        }
    }
    double single = 3.0;
    // The symmetric formula divides by n - 1, which is zero here; a single sample must keep its
    // value.
    dsp::ApplyHannWindow(&single, 1);
    EXPECT_EQ(single, 3.0);
}

} // namespace
