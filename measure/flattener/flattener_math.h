#pragma once
// The flattener's numbers, apart from its charts: what the unit's de-equalisation and the
// all-pass phase compensation of each master input do to the signal.
//
// The unit measures the car's source and sends, per input, a 513-point correction curve
// (linear gain at k * 96000 / 1024 Hz), the band limits of the source channels and four
// all-pass sections, and for the sum view the input's 2048-sample impulse response. All at
// 96 kHz. Spectra are magnitudes (linear) of packed real FFTs: M / 2 + 1 values for length M.

#include "dsp/fft.h"
#include "model/setup/input_eq.h"

#include <memory>

namespace flattener {

// The unit's sample rate: every response here is taken at it.
inline constexpr double kRate = 96000.0;

inline constexpr int kFftLength = 32768;
inline constexpr int kCurvePoints = InputRecord::kCorrectionPoints; // 513
inline constexpr int kImpulseLength = InputRecord::kLongBlock;      // 2048
inline constexpr int kSumFftLength = 4096;
inline constexpr int kSumBins = kSumFftLength / 2 + 1; // 2049
inline constexpr int kSummedInputs = 5;
inline constexpr int kSumSelections = 5;
// The reference gain before the first sum spectrum fixed it.
inline constexpr double kLevelUnset = -1000.0;

// A band limit of the source: type 0 none, 1 low-pass, 2 high-pass, 3 band-pass, designed as a
// Butterworth crossover at 96 kHz.
struct BandLimit {
    int type = 0;
    double lowPassFrequency = 0.0;
    double highPassFrequency = 0.0;
    int lowPassSlope = 12;
    int highPassSlope = 12;
};

// ---- cubic spline in second-derivative form ----
// A start or end slope above 9.9e29 gives a natural end (second derivative 0), any other value
// a clamped end with that first derivative. second: n values out. x rising, n >= 2.
void CubicSplineSetup(const double* x, const double* y, int n, double slope0, double slopeN, double* second);
// The spline at `at` (the interval found by bisection; outside x the end polynomials go on).
double CubicSplineEval(const double* x, const double* y, const double* second, int n, double at);

// The 513-point correction curve spread over the n / 2 + 1 bins of an n-point FFT (natural start,
// level end); the last bin takes the curve's last value.
void CorrectionOnFftGrid(const double* curve, int n, double* out);

// What the unit applies: the correction's magnitude, limited to +-12 dB over the band the
// source passes (every bin below n / 2 when there is no band limit). out: n / 2 + 1 values.
void ComputeMasterDeEq(const double* curve, const BandLimit& band, double* out, int n = kFftLength);
// The source's own equalisation: the correction's reciprocal (a zero correction as +54 dB),
// through the source's band limit. out: n / 2 + 1 values.
void ComputeMasterEq(const double* curve, const BandLimit& band, double* out, int n = kFftLength);
// A channel's band-limit response. False (nothing written) when both its frequencies are 0;
// type 0 is flat. out: n / 2 + 1 values.
bool ComputeBandLimitMagnitude(const BandLimit& band, double* out, int n = kFftLength);

// The group (and the slot: 0 band1, 1 band2, 2 band3) a channel of the given input-type code
// feeds, or false for a code that feeds none of groups 0..5.
bool GroupSlotOfCode(int code, int* group, int* slot);
// slots[3] := the routing-table index feeding each slot of the group, -1 for none; returns how
// many entries feed it.
int GetGroupChannels(const int* routing, int routingCount, int group, int slots[3]);

// In place on a 2048-sample impulse response: the input's de-equalisation as a 1024-tap
// zero-phase filter, its delay removed. Does nothing when off or unavailable.
void ApplyInputDeEq(const double* curve, const BandLimit& band, bool enabled, bool unavailable,
                    double* buffer);
// In place: the all-pass sections of the points (phases in degrees, 0 or below).
void ApplyAllPass(const FlattenerPoint* points, int count, double* buffer, int length);

// The inputs each sum selection averages, ended by -1.
const int* SumSelectionInputs(int selection);
// out := mean of the routed inputs' buffers of the selection (zero when none is routed).
void AverageSelectedInputs(int selection, const bool* routed, const double* const* buffers, double* out);
// Mean of 20 log10 between 500 Hz and 5 kHz of a sum spectrum of count bins, as the gain that
// brings it to 0 dB; 1 when that range is empty or not finite.
double ComputeReferenceLevel(const double* spectrum, int count);
// One octave wide at the low end, a third of an octave above about 500 Hz.
void SmoothSpectrum(const double* in, double* out, int n);
// The averaged spectrum of the selection (three half-overlapping 1024-sample segments, each
// zero-padded to 4096 points), smoothed and scaled by the reference gain, which the first call
// after a reset fixes. spectrum: kSumBins values.
void ComputeSumSpectrum(int selection, const bool* routed, const double* const* buffers, double* spectrum,
                        double* referenceGain);

} // namespace flattener
