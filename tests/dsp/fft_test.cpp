/*
 * Checks the real FFT against stored NumPy spectra, its own inverse and a directly summed
 * convolution, and again with unaligned buffers and many threads. A transform is built from an
 * order and works on 2^order doubles. Forward packs the spectrum into as many doubles as the
 * signal had, which lets the tests run in place, and Inverse returns the signal already scaled.
 * Planner knowledge is shared within the process, so the wisdom test also runs transforms after
 * its refusals.
 */
#include "dsp/fft.h"

#include "tests/fixtures/filters/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using filters_reference::OfKind;
using filters_reference::TestSignal;

double MaxAbs(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return m;
}

TEST(RealFft, ForwardMatchesNumpyRfftInPackedLayout) {
    const auto entries = OfKind("rfft");
    // A missing or short fixture would otherwise pass with little or nothing compared.
    ASSERT_EQ(entries.size(), 17u);
    for (const auto* e : entries) {
        const int order = std::stoi(e->head[1]);
        dsp::RealFft fft(order);
        ASSERT_TRUE(fft.IsValid()) << order;
        const int n = fft.Size();
        std::vector<double> x = TestSignal(n), spectrum(static_cast<size_t>(n));
        fft.Forward(x.data(), spectrum.data());
        // Rounding error grows with the size of the spectrum and with the order, so the limit does
        // too: order 10 with a peak of 100 allows 1e-12 * 100 * 10 = 1e-9. The max keeps it from
        // shrinking for small spectra.
        const double tolerance = 1e-12 * std::max(1.0, MaxAbs(spectrum)) * order;
        // Values come in pairs, packed index and expected number; testing i + 1 keeps a lone last
        // entry from being read as a pair.
        for (size_t i = 0; i + 1 < e->values.size(); i += 2) {
            const size_t index = static_cast<size_t>(e->values[i]);
            EXPECT_NEAR(spectrum[index], e->values[i + 1], tolerance)
                << "order " << order << " index " << index;
        }
    }
}

TEST(RealFft, InverseUndoesForwardForEveryUsedOrder) {
    for (int order = 10; order <= 17; ++order) {
        dsp::RealFft fft(order);
        const int n = fft.Size();
        const std::vector<double> x = TestSignal(n);
        std::vector<double> y = x;
        fft.Forward(y.data(), y.data()); // in place
        // FFTW leaves a factor of n after a round trip. Nothing here divides by n, so the match
        // shows that Inverse removes it.
        fft.Inverse(y.data(), y.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(y[static_cast<size_t>(i)], x[static_cast<size_t>(i)], 1e-12) << order;
    }
}

TEST(RealFft, UnalignedArraysGiveTheSameResult) {
    dsp::RealFft fft(10);
    const int n = fft.Size();
    const std::vector<double> x = TestSignal(n);
    std::vector<double> aligned(static_cast<size_t>(n));
    fft.Forward(x.data(), aligned.data());
    // One double past an aligned start is misaligned for SIMD plans.
    std::vector<double> in(static_cast<size_t>(n) + 1), out(static_cast<size_t>(n) + 1);
    std::copy(x.begin(), x.end(), in.begin() + 1);
    fft.Forward(in.data() + 1, out.data() + 1);
    // Compared bit for bit, while the round trip below is allowed some rounding.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i) + 1], aligned[static_cast<size_t>(i)]);
    fft.Inverse(out.data() + 1, in.data() + 1);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(in[static_cast<size_t>(i) + 1], x[static_cast<size_t>(i)], 1e-13);
}

TEST(RealFft, OrdersOutsideTheRangeAreInvalidAndDoNothing) {
    for (int order : {-1, 0, 18, 40}) {
        dsp::RealFft fft(order);
        EXPECT_FALSE(fft.IsValid());
        EXPECT_EQ(fft.Size(), 0);
        // Far too short for order 18: a transform that ran anyway would go past the end.
        double data[4] = {1, 2, 3, 4};
        fft.Forward(data, data);
        fft.Inverse(data, data);
        EXPECT_EQ(data[3], 4.0);
    }
    EXPECT_EQ(dsp::RealFft::OrderOfLength(1024), 10);
    EXPECT_EQ(dsp::RealFft::OrderOfLength(131072), 17);
    EXPECT_EQ(dsp::RealFft::OrderOfLength(1000), -1);
    // 262144 is 2^18, one order above the largest accepted, and gets the same -1 as a length that
    // is no power of two.
    EXPECT_EQ(dsp::RealFft::OrderOfLength(262144), -1);
    EXPECT_EQ(dsp::RealFft::OrderOfLength(0), -1);
}

TEST(RealFft, ConcurrentUseFromManyThreadsAgreesWithOneThread) {
    std::vector<std::vector<double>> expected;
    for (int order = 10; order <= 13; ++order) {
        dsp::RealFft fft(order);
        std::vector<double> x = TestSignal(fft.Size());
        fft.Forward(x.data(), x.data());
        expected.push_back(x);
    }
    // One counter per thread, so no two threads write the same element; they are read only after
    // the joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &expected, &mismatches] {
            for (int round = 0; round < 20; ++round) {
                // Thread 3 in round 2 takes 10 + 5 % 4 = 11. Neighbouring threads use different
                // orders while t and t + 4 share one, so lookups can both mix and collide.
                const int order = 10 + (t + round) % 4;
                dsp::RealFft fft(order); // plans looked up concurrently
                std::vector<double> x = TestSignal(fft.Size());
                fft.Forward(x.data(), x.data());
                if (x != expected[static_cast<size_t>(order - 10)])
                    ++mismatches[static_cast<size_t>(t)];
                // The inverse plan is made on first use, possibly by several threads at once.
                fft.Inverse(x.data(), x.data());
                const std::vector<double> signal = TestSignal(fft.Size());
                for (size_t i = 0; i < x.size(); ++i)
                    if (std::abs(x[i] - signal[i]) > 1e-9) {
                        ++mismatches[static_cast<size_t>(t)];
                        break;
                    }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(MultiplyPacked, ProductOfSpectraIsCircularConvolution) {
    const int n = 64;
    dsp::RealFft fft(6);
    std::vector<double> a = TestSignal(n), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = std::cos(0.3 * i) * (i < 10 ? 1.0 : 0.0);
    std::vector<double> expected(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            // i - k can be negative and % keeps the sign, hence the + n: i = 0 and k = 1 give 63.
            expected[static_cast<size_t>(i)] +=
                a[static_cast<size_t>(k)] * b[static_cast<size_t>((i - k + n) % n)];
        }
    }
    fft.Forward(a.data(), a.data());
    fft.Forward(b.data(), b.data());
    // The product replaces the second argument, so a is the array to invert.
    dsp::MultiplyPacked(b.data(), a.data(), n);
    fft.Inverse(a.data(), a.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(a[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-12);
}

// The wisdom kept between runs: what this FFTW wrote it takes back; anything else it refuses as a
// whole, and neither its planner nor the transforms suffer from a refusal.
TEST(FftWisdom, TakesBackWhatItWroteAndRefusesAnythingElse) {
    (void)dsp::RealFft(11);
    const std::string wisdom = dsp::FftWisdom();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(wisdom.rfind("(fftw-", 0), 0u) << wisdom;
    EXPECT_TRUE(dsp::LoadFftWisdom(wisdom));
    std::string otherVersion = wisdom;
    // Goes in before the first space, so only the leading FFTW name changes and the rest stays
    // well formed.
    otherVersion.insert(otherVersion.find(' '), "-other");
    std::string unbalanced = wisdom;
    unbalanced.erase(unbalanced.rfind(')'));
    const std::pair<const char*, std::string> refused[] = {
        {"empty", ""},
        {"not wisdom", "not wisdom at all"},
        {"cut in half", wisdom.substr(0, wisdom.size() / 2)},
        {"another FFTW", otherVersion},
        {"its last parenthesis gone", unbalanced},
    };
    for (const auto& [what, text] : refused)
        EXPECT_FALSE(dsp::LoadFftWisdom(text)) << what;
    for (int order = 10; order <= 14; ++order) {
        dsp::RealFft fft(order);
        const std::vector<double> x = TestSignal(fft.Size());
        std::vector<double> y = x;
        fft.Forward(y.data(), y.data());
        fft.Inverse(y.data(), y.data());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i], 1e-12) << order;
    }
    // What is exported after the refusals must load as well, so they left the stored wisdom
    // usable.
    EXPECT_TRUE(dsp::LoadFftWisdom(dsp::FftWisdom()));
}

} // namespace
