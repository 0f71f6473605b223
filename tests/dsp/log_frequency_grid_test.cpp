// The logarithmic frequency grid against its defining formula: point i at
// fMin * (fMax / fMin)^(i / (count - 1)), bin fftLength * f / 96000, the last index the last
// point at or below 48000 Hz.
#include "dsp/log_frequency_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One set of arguments for InitLogFrequencyGrid, frequencies in Hz. The test's formula divides by
// count - 1, so a case needs at least two points.
struct GridCase {
    int fftLength;
    int count;
    double fMin;
    double fMax;
};

class GridFormula : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridFormula, PointsBinsAndLastIndexFollowTheFormula) {
    const GridCase c = GetParam();
    dsp::LogFrequencyGrid grid;
    ASSERT_EQ(dsp::InitLogFrequencyGrid(&grid, c.fftLength, c.count, c.fMin, c.fMax), 1);
    ASSERT_EQ(grid.count, c.count);
    EXPECT_EQ(grid.fftLength, c.fftLength);
    EXPECT_EQ(grid.firstIndex, 0);
    int expectedLast = c.count - 1;
    for (int i = 0; i < c.count; ++i) {
        const double f = c.fMin * std::pow(c.fMax / c.fMin, static_cast<double>(i) / (c.count - 1));
        // The grid stores base-10 logarithms; raising 10 to them allows a tolerance relative to
        // the frequency.
        EXPECT_NEAR(std::pow(10.0, grid.logFrequencies[i]), f, f * 1e-12) << i;
        EXPECT_NEAR(grid.binPositions[i], c.fftLength * f / 96000.0, c.fftLength * f / 96000.0 * 1e-12) << i;
        EXPECT_EQ(grid.values[i], 0.0);
        // Only the first point above 48000 Hz sets the limit, since afterwards expectedLast
        // differs from count - 1. The small margin keeps rounding from pushing a point at exactly
        // 48000 over it. If point 0 is already above, the result is 0, not -1.
        if (f > 48000.0 * (1 + 1e-12) && expectedLast == c.count - 1)
            expectedLast = std::max(i - 1, 0);
    }
    EXPECT_EQ(grid.lastIndex, expectedLast);
    dsp::FreeLogFrequencyGrid(&grid);
    EXPECT_EQ(grid.logFrequencies, nullptr);
    EXPECT_EQ(grid.values, nullptr);
    EXPECT_EQ(grid.binPositions, nullptr);
}

// The cases cover a range wholly below 48000 Hz, one that crosses it, the smallest count the
// formula allows, and one wholly above.
INSTANTIATE_TEST_SUITE_P(Grids, GridFormula,
                         ::testing::Values(GridCase{32768, 400, 19.0, 21000.0},
                                           GridCase{16384, 500, 10.0, 96000.0},
                                           GridCase{1024, 2, 20.0, 20000.0},
                                           GridCase{4096, 64, 60000.0, 90000.0}));

TEST(LogFrequencyGrid, NamedPoints) {
    dsp::LogFrequencyGrid grid;
    ASSERT_EQ(dsp::InitLogFrequencyGrid(&grid, 32768, 400, 19.0, 21000.0), 1);
    EXPECT_EQ(grid.lastIndex, 399);
    // 32768 * 19 / 96000 = 6.4853333, a fractional bin that is not rounded.
    EXPECT_NEAR(grid.binPositions[0], 6.4853333, 1e-6);
    // Up to 96 kHz the last index is the point just below the first one above 48 kHz.
    ASSERT_EQ(dsp::InitLogFrequencyGrid(&grid, 16384, 500, 10.0, 96000.0), 1);
    ASSERT_GT(grid.lastIndex, 0);
    EXPECT_LE(std::pow(10.0, grid.logFrequencies[grid.lastIndex]), 48000.0);
    EXPECT_GT(std::pow(10.0, grid.logFrequencies[grid.lastIndex + 1]), 48000.0);
}

TEST(LogFrequencyGrid, RefusedCountsLeaveAnEmptyGrid) {
    // At eight bytes a value, 1 << 29 points take 2^32 bytes, just too many for a 32-bit size.
    for (int count : {0, -5, 1 << 29}) {
        dsp::LogFrequencyGrid grid;
        EXPECT_EQ(dsp::InitLogFrequencyGrid(&grid, 1024, count, 20.0, 20000.0), 0) << count;
        EXPECT_EQ(grid.count, 0);
        // With -1 a loop from 0 through lastIndex runs no pass.
        EXPECT_EQ(grid.lastIndex, -1);
        EXPECT_EQ(grid.binPositions, nullptr);
    }
    // A single point sits at the low frequency.
    dsp::LogFrequencyGrid one;
    ASSERT_EQ(dsp::InitLogFrequencyGrid(&one, 1024, 1, 100.0, 20000.0), 1);
    EXPECT_NEAR(one.logFrequencies[0], 2.0, 1e-12);
    EXPECT_EQ(one.lastIndex, 0);
}

} // namespace
