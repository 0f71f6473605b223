/*
 * Builds the arrays of a frequency axis with equal steps in log10 and maps each point to a
 * fractional FFT bin. Initialising first frees what the grid held, so it can be repeated for
 * another size, and leaves values at zero for the caller to fill.
 */
#include "dsp/log_frequency_grid.h"

#include <cmath>
#include <new>

namespace dsp {

namespace {

constexpr double kGridSampleRate = 96000.0;
constexpr long kMaxGridPoints = 1L << 29;

std::unique_ptr<double[]> Zeroed(int count) {
    // Running out of memory gives null here, which the caller turns into a return of 0.
    return std::unique_ptr<double[]>(new (std::nothrow) double[static_cast<size_t>(count)]());
}

} // namespace

int InitLogFrequencyGrid(LogFrequencyGrid* grid, int fftLength, int count, double fMin, double fMax) {
    if (!grid)
        return 0;
    FreeLogFrequencyGrid(grid);
    grid->fftLength = fftLength;
    grid->count = 0;
    grid->firstIndex = grid->lastIndex = -1;
    if (count < 1 || count >= kMaxGridPoints)
        return 0;
    grid->logFrequencies = Zeroed(count);
    grid->values = Zeroed(count);
    grid->binPositions = Zeroed(count);
    if (!grid->logFrequencies || !grid->values || !grid->binPositions) {
        FreeLogFrequencyGrid(grid);
        return 0;
    }
    grid->count = count;
    const double l48 = std::log10(48000.0);
    const double lo = std::log10(fMin);
    const double hi = std::log10(fMax);
    // One point sits at fMin (the spacing formula divides by count - 1).
    const double step = count > 1 ? (hi - lo) / (count - 1) : 0.0;
    bool above48 = false;
    for (int i = 0; i < count; ++i) {
        const double lf = lo + step * i;
        grid->logFrequencies[i] = lf;
        if (!above48 && lf > l48) {
            above48 = true;
            // When even the first point lies above 48000 Hz, the index is held at 0.
            grid->lastIndex = i > 0 ? i - 1 : 0;
        }
        // With fftLength 4096, a point at 24000 Hz falls on bin 1024.
        grid->binPositions[i] = fftLength * std::pow(10.0, lf) / kGridSampleRate;
    }
    grid->firstIndex = 0;
    if (!above48)
        grid->lastIndex = count - 1;
    return 1;
}

// Only the arrays go; count and the indices keep their values, so InitLogFrequencyGrid resets
// those itself.
void FreeLogFrequencyGrid(LogFrequencyGrid* grid) {
    if (!grid)
        return;
    grid->logFrequencies.reset();
    grid->values.reset();
    grid->binPositions.reset();
}

} // namespace dsp
