/*
 * Pins down how a FIR crossover is turned into taps and biquad sections, mostly at 96 kHz. Design
 * fills in the settings and runs the design, and Span then reduces a tap array to the range it
 * occupies, so most expectations are about tap counts and centring. Prototype taps are compared
 * with SciPy values, and the composed forms with impulses, sums and a separately designed
 * Butterworth high-pass. The last two tests treat taps as state made on first read, and follow
 * them through redesigns, copies, direct writes and simultaneous readers.
 */
#include "model/crossover_design.h"

#include "tests/fixtures/filters/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using filters_reference::OfKind;

// The settings must be in place before DesignFirCrossover runs, because that call turns them into
// a design. Changing a field afterwards needs another design call, as TapsFollowTheLastDesign
// does.
std::unique_ptr<FirCrossover> Design(int pass, int lpSlope, double lpF, int hpSlope, double hpF,
                                     int invert = 0, int iirHighPass = 0, int fs = 96000) {
    auto x = std::make_unique<FirCrossover>();
    x->passType = pass;
    x->lowPassSlope = lpSlope;
    x->lowPassFrequency = lpF;
    x->highPassSlope = hpSlope;
    x->highPassFrequency = hpF;
    x->invert = invert;
    DesignFirCrossover(x.get(), iirHighPass, fs);
    return x;
}

// The non-zero span of the taps.
std::pair<int, int> Span(const double* taps) {
    // Both ends stay -1 when no tap is set, so silence gives {-1, -1}. A zero between two set taps
    // does not end the span.
    int first = -1, last = -1;
    for (int i = 0; i < kFirTapCount; ++i) {
        if (taps[i] != 0.0) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

TEST(FirCrossover, PrototypeTapsEqualScipyFirwin) {
    // (tap count, frequency) of the fixture reached through the length rule.
    struct Case {
        double f;
        int slope;
        int n;
    };
    // At 12 dB the count is floor(128000 / f) + 1, so 1000 Hz gives 129 and 4000 Hz gives 33. A
    // slope of 24 scales the length by 4/3: 50 Hz gives 3413.3 and so 3414 taps, while 30 Hz would
    // need 5689 and is held at the array size, 4097.
    const Case cases[] = {
        {1000.0, 12, 129}, {4000.0, 12, 33}, {4000.0, 6, 27}, {50.0, 24, 3414}, {30.0, 24, 4097}};
    for (const Case& c : cases) {
        const filters_reference::Entry* ref = nullptr;
        for (const auto* e : OfKind("firwin")) {
            // The fixture is picked by tap count alone. Its frequency only labels the failure
            // message.
            if (std::stoi(e->head[1]) == c.n)
                ref = e;
        }
        ASSERT_NE(ref, nullptr) << c.n;
        const double refF = std::stod(ref->head[2]);
        std::vector<double> taps(kFirTapCount, 0.0);
        ASSERT_EQ(DesignFirPrototype(c.f, c.slope, taps.data(), 1, 96000.0), c.n);
        // The taps sit centred in the array: 129 of them start at (4097 - 129) / 2 = 1984 and end
        // at 2112.
        const int start = (kFirTapCount - c.n) / 2;
        for (int k = 0; k < c.n; ++k) {
            ASSERT_NEAR(taps[static_cast<size_t>(start + k)], ref->values[static_cast<size_t>(k)], 1e-12)
                << c.n << " taps at " << refF << " Hz";
        }
        for (int k = 0; k < start; ++k)
            ASSERT_EQ(taps[static_cast<size_t>(k)], 0.0);
    }
}

TEST(FirCrossover, LowPassOf1000HzIsCentredAndSumsToOne) {
    const auto x = Design(kPassLowPass, 12, 1000.0, 12, 100.0);
    EXPECT_EQ(Span(x->tapsA.data()), (std::pair<int, int>{1984, 2112}));
    // The sum of the taps is the gain at 0 Hz, which a low-pass keeps at one.
    EXPECT_NEAR(std::accumulate(x->tapsA.begin(), x->tapsA.end(), 0.0), 1.0, 1e-12);
    // A low-pass needs no second filter, so tapsB holds a single tap at index 0.
    EXPECT_EQ(Span(x->tapsB.data()), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(x->sectionCount, 0);
}

// Subtracting a linear-phase low-pass from an impulse at the same centre leaves its complement.
// This works only while both are centred on the same tap.
TEST(FirCrossover, HighPassIsTheImpulseMinusTheLowPass) {
    const auto hp = Design(kPassHighPass, 12, 1000.0, 12, 1000.0);
    const auto lp = Design(kPassLowPass, 12, 1000.0, 12, 1000.0);
    for (int i = 0; i < kFirTapCount; ++i) {
        const double impulse = i == kFirCentreTap ? 1.0 : 0.0;
        ASSERT_NEAR(hp->tapsA[static_cast<size_t>(i)], impulse - lp->tapsA[static_cast<size_t>(i)], 1e-15)
            << i;
    }
    // An even count (floor(L) odd: 128000/1010 = 126.7 -> 127 + 1 = 128 taps) sits half a
    // sample early and inverts at index 2047.
    std::vector<double> taps(kFirTapCount, 0.0);
    ASSERT_EQ(DesignFirPrototype(1010.0, 12, taps.data(), 2, 96000.0), 127);
    // Clearing keeps the 127-tap design out of the sum and span taken below.
    std::fill(taps.begin(), taps.end(), 0.0);
    // 1000 * 128 / 127.5 is about 1003.9 Hz, so the length comes to 127.5 and its floor plus one
    // is 128, an even count.
    ASSERT_EQ(DesignFirPrototype(1000.0 * 128.0 / 127.5, 12, taps.data(), 2, 96000.0), 128);
    double sum = 0.0;
    for (int i = 0; i < kFirTapCount; ++i)
        sum += taps[static_cast<size_t>(i)];
    EXPECT_NEAR(sum, 0.0, 1e-12); // a high-pass has no gain at 0 Hz
    // The inverted tap is one minus a low-pass peak of only about 0.02, hence well above 0.9.
    EXPECT_GT(taps[2047], 0.9);
    EXPECT_EQ(Span(taps.data()).first, (4097 - 128) / 2);
}

TEST(FirCrossover, LongestPrototypeFillsTheArray) {
    // Only the high-pass settings matter for this pass type. 30 Hz at 24 dB hits the length limit,
    // so the span runs from the first tap to the last.
    const auto x = Design(kPassHighPass, 12, 1000.0, 24, 30.0);
    EXPECT_EQ(Span(x->tapsA.data()), (std::pair<int, int>{0, 4096}));
}

TEST(FirCrossover, NeutralInvertedAndIirHighPassForms) {
    auto x = Design(kPassNone, 12, 1000.0, 12, 1000.0);
    EXPECT_EQ(Span(x->tapsA.data()), (std::pair<int, int>{kFirCentreTap, kFirCentreTap}));
    EXPECT_EQ(x->tapsA[kFirCentreTap], 1.0);
    EXPECT_EQ(x->tapsB[0], 1.0);
    EXPECT_EQ(x->sectionCount, 0);

    x = Design(kPassNone, 12, 1000.0, 12, 1000.0, 1);
    EXPECT_EQ(x->tapsA[kFirCentreTap], -1.0);

    // With iirHighPass set, the high side of the band-pass moves into biquads: 24 dB per octave is
    // order 4, hence two sections. tapsA keeps the inverted 33-tap low-pass and tapsB falls back
    // to one tap.
    x = Design(kPassBandPass, 12, 4000.0, 24, 80.0, 1, 1);
    BiquadSection expected[2];
    ASSERT_EQ(DesignButterworthHighPass(80.0, 96000.0, 4, expected), 2);
    EXPECT_EQ(x->sectionCount, 2);
    EXPECT_EQ(std::memcmp(x->sections.data(), expected, sizeof expected), 0);
    EXPECT_EQ(x->sections[2].b0, 1.0); // the rest identity
    EXPECT_EQ(Span(x->tapsB.data()), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(Span(x->tapsA.data()), (std::pair<int, int>{2048 - 16, 2048 + 16}));
    EXPECT_LT(x->tapsA[kFirCentreTap], 0.0); // inverted low-pass

    x = Design(kPassBandPass, 12, 4000.0, 24, 80.0, 0, 0);
    EXPECT_EQ(Span(x->tapsB.data()).first, (4097 - 2134) / 2); // 128000/80 * 4/3 = 2133.3 -> 2134 taps
}

TEST(FirCrossover, NoRateOrCornersOutsideTheBandGiveDefinedTaps) {
    // A sample rate of 0 gives no sections even though iirHighPass is set, and leaves one tap at
    // index 0 in both arrays.
    auto x = Design(kPassBandPass, 12, 1000.0, 12, 100.0, 0, 1, 0);
    EXPECT_EQ(Span(x->tapsA.data()), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(Span(x->tapsB.data()), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(x->sectionCount, 0);
    EXPECT_EQ(x->sections[0].a0, 0.0);

    struct Case {
        int mode;
        double f;
        bool impulse; // else silence
    };
    // Mode 1 is the low-pass and mode 2 the high-pass. 48000 Hz is half the sample rate, so a
    // low-pass there or above lets the whole band through as an impulse, and one at 0 or below
    // passes nothing. The high-pass is the mirror image.
    const Case cases[] = {{1, 48000.0, true}, {1, 70000.0, true}, {1, 0.0, false},    {1, -5.0, false},
                          {2, 0.0, true},     {2, -5.0, true},    {2, 48000.0, false}};
    for (const Case& c : cases) {
        // The array starts at 3.0 so that a tap left unwritten would show up in the sum.
        std::vector<double> taps(kFirTapCount, 3.0);
        DesignFirPrototype(c.f, 12, taps.data(), c.mode, 96000.0);
        const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
        EXPECT_EQ(sum, c.impulse ? 1.0 : 0.0) << c.mode << " " << c.f;
        if (c.impulse) {
            EXPECT_EQ(taps[kFirCentreTap], 1.0);
        }
    }
    // Slopes far outside the table still give a tap count within the array.
    std::vector<double> taps(kFirTapCount, 0.0);
    EXPECT_EQ(DesignFirPrototype(1000.0, -600, taps.data(), 1, 96000.0), 1);
    EXPECT_EQ(DesignFirPrototype(1000.0, 1 << 30, taps.data(), 1, 96000.0), kFirTapCount);
    EXPECT_EQ(DesignFirPrototype(1000.0, -(1 << 30), taps.data(), 2, 96000.0), 1);
}

// The taps are made when first read after a design: a read after a redesign shows the new
// design, copies carry the taps (made or not), and written taps stay until the next design.
TEST(FirCrossover, TapsFollowTheLastDesign) {
    const auto fresh = std::make_unique<FirCrossover>();
    EXPECT_EQ(Span(fresh->tapsA.data()), (std::pair<int, int>{-1, -1})); // all 0 before a design
    EXPECT_EQ(fresh->tapsA[0], 0.0);

    auto x = Design(kPassLowPass, 12, 1000.0, 12, 100.0);
    const std::vector<double> at1000(x->tapsA.begin(), x->tapsA.end());
    // The temporary is destroyed at the end of this statement, so the copy has to be able to make
    // its taps without the object it came from.
    const FirCrossover unread = *Design(kPassLowPass, 12, 4000.0, 12, 100.0); // copied before a read
    x->lowPassFrequency = 4000.0;
    DesignFirCrossover(x.get(), 0, 96000);
    EXPECT_EQ(Span(x->tapsA.data()), (std::pair<int, int>{2048 - 16, 2048 + 16}));
    EXPECT_EQ(std::memcmp(x->tapsA.data(), unread.tapsA.data(), sizeof(double) * kFirTapCount), 0);

    FirCrossover copy = *x; // copied after a read
    EXPECT_EQ(std::memcmp(copy.tapsA.data(), x->tapsA.data(), sizeof(double) * kFirTapCount), 0);
    x->lowPassFrequency = 1000.0;
    DesignFirCrossover(x.get(), 0, 96000);
    EXPECT_EQ(std::memcmp(x->tapsA.data(), at1000.data(), sizeof(double) * kFirTapCount), 0);
    EXPECT_EQ(Span(copy.tapsA.data()), (std::pair<int, int>{2048 - 16, 2048 + 16})); // the copy keeps its own

    x->tapsB[5] = 0.25;
    const FirCrossover written = *x;
    EXPECT_EQ(written.tapsB[5], 0.25);
    // The settings are unchanged here, yet a new design still drops the written tap.
    DesignFirCrossover(x.get(), 0, 96000);
    EXPECT_EQ(x->tapsB[5], 0.0);
}

TEST(FirCrossover, ConcurrentReadersGetTheDesignedTaps) {
    const auto reference = Design(kPassBandPass, 24, 3000.0, 18, 200.0);
    const std::vector<double> a(reference->tapsA.begin(), reference->tapsA.end());
    const std::vector<double> b(reference->tapsB.begin(), reference->tapsB.end());
    for (int round = 0; round < 8; ++round) {
        // A fresh crossover in each round means its taps have not been read when the threads
        // start, so the readers compete to make them.
        const auto x = Design(kPassBandPass, 24, 3000.0, 18, 200.0);
        const FirCrossover& shared = *x;
        // Each thread writes its own int element, so the results need no lock. They are read only
        // after the joins.
        std::vector<int> mismatches(4, 0);
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&, t] {
                const bool sameA =
                    std::memcmp(shared.tapsA.data(), a.data(), sizeof(double) * kFirTapCount) == 0;
                const bool sameB =
                    std::memcmp(shared.tapsB.data(), b.data(), sizeof(double) * kFirTapCount) == 0;
                mismatches[static_cast<size_t>(t)] = (sameA ? 0 : 1) + (sameB ? 0 : 1);
            });
        }
        for (std::thread& r : readers)
            r.join();
        for (int m : mismatches)
            EXPECT_EQ(m, 0) << "round " << round;
    }
}

} // namespace
