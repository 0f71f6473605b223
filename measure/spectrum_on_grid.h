#pragma once
// A response on a chart's logarithmic grid: the dB magnitude of an impulse response by a packed
// real FFT, and its values at the grid's points, keeping a peak or dip that falls between two
// points. Shared by the analyzer's target curve and the target-curve editor.

#include <vector>

#include "dsp/fft.h"
#include "dsp/log_frequency_grid.h"

namespace measure {

// dB of bins 0..fft.Size()/2 - 1 (20 log10(|X| + 1e-18)) of x cut or zero-padded to the FFT's
// length, into out (resized).
void ImpulseSpectrumDb(const dsp::RealFft& fft, const double* x, int n, std::vector<double>& out);

// The values of grid points firstIndex .. lastIndex - 1, read from spectrum (bins at the grid's
// bin positions). Between two points, the extreme of the bins they span is taken when it
// differs from the point's own level by more than 1.5 times that level (never against less
// than 1 dB, so a 0 dB level divides nothing), and the point after it is averaged with it.
// Points past the last bin take its value.
void SpectrumOnGrid(const std::vector<double>& spectrum, const dsp::LogFrequencyGrid& grid,
                    std::vector<double>& out);

} // namespace measure
