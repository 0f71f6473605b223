#pragma once
// What every response chart draws for a filter: a unit impulse filtered through it at 96 kHz,
// transformed with a 32768-point FFT, turned into dB (or degrees) and resampled onto the
// chart's log-frequency grid. Between two grid points that span many bins (the high end) a
// narrow dip or peak would vanish under plain interpolation, so a bin range whose extreme is
// far from its first bin shows that extreme instead, and the next point is averaged with it.
//
// A plot owns its grid and its buffers: a chart refresh allocates nothing.

#include "dsp/fft.h"
#include "dsp/log_frequency_grid.h"
#include "model/biquad_section.h"

#include <memory>

class ResponsePlot {
public:
    static constexpr int kFftLength = 32768;
    static constexpr int kImpulseLength = 16384;
    // FIR memories and sums carry four samples more.
    static constexpr int kFirImpulseLength = 16388;

    // The chart's x range in Hz and its number of grid points (below 2 taken as 2).
    ResponsePlot(double fMin, double fMax, int gridPoints = 400);
    ~ResponsePlot();
    ResponsePlot(const ResponsePlot&) = delete;
    ResponsePlot& operator=(const ResponsePlot&) = delete;

    // Lays the grid out again for a new x range; the point count stays.
    void SetRange(double fMin, double fMax);

    const dsp::LogFrequencyGrid& Grid() const { return grid_; }
    // The values a curve has: the grid points from the first up to (not including) the last,
    // which is the last point at or below 48 kHz.
    int PointCount() const;
    // log10 f of those points.
    const double* X() const;

    // response: length values of a filtered impulse, zero-padded or cut to kFftLength.
    // Returns PointCount() values in dB, or with phase the phase in degrees times phaseScale
    // (a chart whose gain axis spans +-range passes range / 180). The values are the plot's
    // own and hold until the next call. A null response is taken as silence.
    const double* Plot(const double* response, int length, bool phase, double phaseScale = 1.0);

    // The plot's impulse buffer (kFirImpulseLength values) set to height at sample 0 and
    // zero up to length (clamped to the buffer).
    double* Impulse(int length = kImpulseLength, double height = 1.0);

private:
    int gridPoints_;
    dsp::LogFrequencyGrid grid_;
    dsp::RealFft fft_;
    std::unique_ptr<double[]> spectrum_; // kFftLength
    std::unique_ptr<double[]> values_;   // gridPoints_
    std::unique_ptr<double[]> impulse_;  // kFirImpulseLength
};

// Filters signal in place through sections[0..count-1] in order, each from a cleared state.
// A section with a0 == 0 (an unset record) or a non-finite tap passes the signal unchanged,
// as does one whose numerator equals its denominator.
void FilterSections(double* signal, int length, const BiquadSection* sections, int count);
// The same for several signals of one length at once (faster than one by one); null signals
// or a count below 1 do nothing.
void FilterSectionsTogether(double* const* signals, int signalCount, int length,
                            const BiquadSection* sections, int count);

// Makes the transforms of the setup's curves and of the plots (planned once per process), so
// a thread can plan them while the GUI is built: planning was most of the model's construction.
void PlanCurveTransforms();
