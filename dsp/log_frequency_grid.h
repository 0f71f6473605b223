#pragma once
// A logarithmic frequency grid laid over the bins of an FFT at 96000 Hz: the points every
// response chart draws on. The panel that holds a grid initialises it when built and frees
// it when destroyed.

#include <memory>

namespace dsp {

struct LogFrequencyGrid {
    std::unique_ptr<double[]> logFrequencies; // log10 Hz of each point
    std::unique_ptr<double[]> values;         // what the panels draw at the points
    int fftLength = 0;
    int count = 0;
    int firstIndex = -1;
    int lastIndex = -1;                     // the last point at or below 48000 Hz
    std::unique_ptr<double[]> binPositions; // fractional FFT bin: fftLength * f / 96000
};

// count points from fMin to fMax, evenly spaced in log10 f. Returns 0 and leaves the grid
// empty (count 0, no arrays) for a count below 1 or of 2^29 points or more.
int InitLogFrequencyGrid(LogFrequencyGrid* grid, int fftLength, int count, double fMin, double fMax);
void FreeLogFrequencyGrid(LogFrequencyGrid* grid);

} // namespace dsp
