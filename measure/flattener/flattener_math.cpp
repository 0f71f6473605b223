/*
 * Turns a unit's correction curves, band limits, all-pass points and impulse responses into linear
 * magnitude spectra for drawing. The spectrum functions share one path: real gains per bin become
 * an impulse centred in its block, band limits filter that impulse in time, and a forward FFT
 * yields magnitudes. For the sum view, ApplyInputDeEq and ApplyAllPass alter 2048-sample responses
 * in place, and ComputeSumSpectrum then averages, segments, smooths and scales them. The functions
 * keep no state between calls; the sum's level persists only through the caller's reference gain.
 */
#include "measure/flattener/flattener_math.h"

#include "model/crossover_design.h"
#include "model/eq_design.h"
#include "model/response_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace flattener {

namespace {

// Set just below the 1e30 that CorrectionOnFftGrid passes for a natural start, so the comparison
// does not depend on an exact match.
constexpr double kNaturalEnd = 9.9e29;
// +-12 dB: how far the unit's correction goes.
const double kDeEqCeiling = std::pow(10.0, 0.6);
// Both limits are linear gains, about 0.251 and 3.98, because the curves are linear too.
const double kDeEqFloor = std::pow(10.0, -0.6);
// The reciprocal drawn for a correction of exactly 0 (+54 dB).
constexpr double kZeroCorrectionGain = 500.0;
constexpr int kDeEqTaps = 1024;
constexpr int kSegment = 1024;
constexpr int kHop = 512;
// Three segments of 1024 at hops of 512 start at samples 0, 512 and 1024 and end exactly at 2048,
// the impulse length. Changing one of these constants alone would read past the averaged response
// or leave its tail out.
constexpr int kSegments = 3;

// Magnitudes of a packed spectrum of length m: m / 2 + 1 values.
void PackedMagnitude(const double* packed, int m, double* out) {
    // The packed layout holds the two purely real bins at the ends, DC first and Nyquist last,
    // with real and imaginary pairs between them.
    out[0] = std::fabs(packed[0]);
    for (int k = 1; k < m / 2; ++k)
        out[k] = std::hypot(packed[2 * k - 1], packed[2 * k]);
    out[m / 2] = std::fabs(packed[m - 1]);
}

// A real, zero-phase spectrum of bins 0..m/2 made into its impulse, centred at m / 2.
void CentredImpulseOf(const double* bins, int m, const dsp::RealFft& fft, double* out) {
    // The imaginary slots stay zero, which is what makes the impulse symmetric.
    std::fill_n(out, m, 0.0);
    out[0] = bins[0];
    for (int k = 1; k < m / 2; ++k)
        out[2 * k - 1] = bins[k];
    out[m - 1] = bins[m / 2];
    fft.Inverse(out, out);
    // The inverse puts the peak at sample 0 with its left half wrapped to the block's end.
    // Rotating by half the length makes it contiguous around m / 2, which a causal filter or a
    // direct convolution needs.
    std::rotate(out, out + m / 2, out + m);
}

dsp::RealFft FftOfLength(int n) {
    return dsp::RealFft(dsp::RealFft::OrderOfLength(n));
}

// Runs over the signal in place, in time order, so the filter's phase and delay enter the samples;
// callers that take magnitudes afterwards lose only the phase.
void FilterThroughBandLimit(const BandLimit& band, double* signal, int length) {
    IirCrossover crossover;
    crossover.family = kFamilyButterworth;
    crossover.passType = band.type;
    crossover.lowPassFrequency = band.lowPassFrequency;
    crossover.highPassFrequency = band.highPassFrequency;
    crossover.lowPassSlope = band.lowPassSlope;
    crossover.highPassSlope = band.highPassSlope;
    DesignIirCrossover(&crossover, static_cast<int>(kRate));
    FilterSections(signal, length, crossover.sections.data(), crossover.sectionCount);
}

// The bin of a frequency within [0, n / 2 + 1]; limited before the conversion, since a
// frequency from a file may lie beyond any int (and NaN counts as 0).
int BinOf(double frequency, int n) {
    // For example, 500 Hz falls in bin 170 of a 32768-point FFT (170.67 truncated) and in bin 5 of
    // a 1024-point one.
    const double bin = frequency / kRate * n;
    // Written as a negated comparison so that NaN takes this branch as well as zero and negative
    // values.
    if (!(bin > 0.0))
        return 0;
    // The upper limit is one past the Nyquist bin, so as an exclusive end it can include that bin
    // without overrunning n / 2 + 1 values.
    return bin < n / 2 + 1 ? static_cast<int>(bin) : n / 2 + 1;
}

// The bins [first, end) of an n-point FFT the source passes.
void BandRange(const BandLimit& band, int n, int* first, int* end) {
    *first = 0;
    *end = n / 2;
    if (band.type != 0) {
        *first = BinOf(band.highPassFrequency, n);
        *end = BinOf(band.lowPassFrequency, n);
    }
}

} // namespace

void CubicSplineSetup(const double* x, const double* y, int n, double slope0, double slopeN, double* second) {
    if (n < 2)
        return;
    // Holds the right-hand side of the forward elimination, while second temporarily holds the
    // elimination factors; the backward loop then turns second into the actual second derivatives.
    std::vector<double> u(static_cast<size_t>(n - 1));
    if (slope0 > kNaturalEnd) {
        second[0] = u[0] = 0.0;
    } else {
        second[0] = -0.5;
        u[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - slope0);
    }
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * second[i - 1] + 2.0;
        second[i] = (sig - 1.0) / p;
        const double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0, un = 0.0;
    if (slopeN <= kNaturalEnd) {
        qn = 0.5;
        un = (3.0 / (x[n - 1] - x[n - 2])) * (slopeN - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    second[n - 1] = (un - qn * u[n - 2]) / (qn * second[n - 2] + 1.0);
    // Must run downwards: each value needs the finished one above it.
    for (int k = n - 2; k >= 0; --k)
        second[k] = second[k] * second[k + 1] + u[k];
}

double CubicSplineEval(const double* x, const double* y, const double* second, int n, double at) {
    int lo = 0, hi = n - 1;
    // Keeps x[lo] <= at < x[hi] for a point inside the range; outside it the search ends on the
    // first or last interval.
    while (hi - lo > 1) {
        const int mid = (hi + lo) / 2;
        if (x[mid] > at)
            hi = mid;
        else
            lo = mid;
    }
    const double h = x[hi] - x[lo];
    // Two equal abscissae would otherwise divide by zero.
    if (h == 0.0)
        return y[lo];
    const double a = (x[hi] - at) / h;
    const double b = (at - x[lo]) / h;
    return a * y[lo] + b * y[hi] +
           ((a * a * a - a) * second[lo] + (b * b * b - b) * second[hi]) * h * h / 6.0;
}

void CorrectionOnFftGrid(const double* curve, int n, double* out) {
    double x[kCurvePoints], second[kCurvePoints];
    // Counts FFT bins per curve point: 32 for n = 32768, so bin 48 lies midway between curve
    // points 1 and 2. n has to be a multiple of 1024, or the curve's points no longer land on
    // their frequencies.
    const int spacing = (n / 2) / (kCurvePoints - 1);
    for (int j = 0; j < kCurvePoints; ++j)
        x[j] = static_cast<double>(spacing) * j;
    CubicSplineSetup(x, curve, kCurvePoints, 1e30, 0.0, second);
    for (int k = 0; k < n / 2; ++k)
        out[k] = CubicSplineEval(x, curve, second, kCurvePoints, k);
    out[n / 2] = curve[kCurvePoints - 1];
}

void ComputeMasterDeEq(const double* curve, const BandLimit& band, double* out, int n) {
    const dsp::RealFft fft = FftOfLength(n);
    if (!fft.IsValid())
        return;
    std::vector<double> bins(static_cast<size_t>(n / 2 + 1)), work(static_cast<size_t>(n));
    CorrectionOnFftGrid(curve, n, bins.data());
    CentredImpulseOf(bins.data(), n, fft, work.data());
    fft.Forward(work.data(), work.data());
    // The spline can swing below zero between points; taking magnitudes folds such values to
    // positive before the limits apply.
    PackedMagnitude(work.data(), n, out);
    int first, end;
    BandRange(band, n, &first, &end);
    // Bins outside the source's band keep their unlimited magnitude.
    for (int k = first; k < end; ++k)
        out[k] = std::clamp(out[k], kDeEqFloor, kDeEqCeiling);
}

void ComputeMasterEq(const double* curve, const BandLimit& band, double* out, int n) {
    const dsp::RealFft fft = FftOfLength(n);
    if (!fft.IsValid())
        return;
    std::vector<double> bins(static_cast<size_t>(n / 2 + 1)), work(static_cast<size_t>(n));
    CorrectionOnFftGrid(curve, n, bins.data());
    // The reciprocal is taken after interpolation, on the FFT bins, so an exact zero is caught per
    // bin and not per curve point.
    for (double& b : bins)
        b = b == 0.0 ? kZeroCorrectionGain : 1.0 / b;
    CentredImpulseOf(bins.data(), n, fft, work.data());
    if (band.type != 0)
        FilterThroughBandLimit(band, work.data(), n);
    fft.Forward(work.data(), work.data());
    PackedMagnitude(work.data(), n, out);
}

bool ComputeBandLimitMagnitude(const BandLimit& band, double* out, int n) {
    // Tested before the type, so a channel of type 0 with both frequencies 0 reports false rather
    // than a flat response.
    if (band.lowPassFrequency == 0.0 && band.highPassFrequency == 0.0)
        return false;
    if (band.type == 0) {
        std::fill_n(out, n / 2 + 1, 1.0);
        return true;
    }
    const dsp::RealFft fft = FftOfLength(n);
    if (!fft.IsValid())
        return false;
    std::vector<double> work(static_cast<size_t>(n), 0.0);
    // A unit impulse through the filter gives its impulse response, whose spectrum is the band
    // limit's magnitude.
    work[0] = 1.0;
    FilterThroughBandLimit(band, work.data(), n);
    fft.Forward(work.data(), work.data());
    PackedMagnitude(work.data(), n, out);
    return true;
}

bool GroupSlotOfCode(int code, int* group, int* slot) {
    struct Feed {
        int group, slot;
    };
    // Indexed by the input-type code: code 8 feeds group 0 in slot 1. The last two codes carry
    // groups above 5 and are rejected below, leaving the outputs untouched.
    static constexpr Feed kFeeds[20] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 2}, {1, 2}, {0, 1}, {1, 1},
        {0, 0}, {1, 0}, {2, 1}, {3, 1}, {2, 0}, {3, 0}, {4, 1}, {4, 0}, {7, 0}, {8, 0},
    };
    if (code < 0 || code >= 20 || kFeeds[code].group > 5)
        return false;
    *group = kFeeds[code].group;
    *slot = kFeeds[code].slot;
    return true;
}

int GetGroupChannels(const int* routing, int routingCount, int group, int slots[3]) {
    slots[0] = slots[1] = slots[2] = -1;
    int found = 0;
    for (int i = 0; i < routingCount; ++i) {
        int g, s;
        if (GroupSlotOfCode(routing[i], &g, &s) && g == group) {
            // When two entries feed the same slot the later one wins, yet both are counted:
            // routing {0, 10} for group 0 gives slots {1, -1, -1} and returns 2.
            slots[s] = i;
            ++found;
        }
    }
    return found;
}

void ApplyInputDeEq(const double* curve, const BandLimit& band, bool enabled, bool unavailable,
                    double* buffer) {
    if (!enabled || unavailable)
        return;
    double values[kCurvePoints];
    std::copy_n(curve, kCurvePoints, values);
    int first, end;
    BandRange(band, kDeEqTaps, &first, &end);
    // The 513 curve values are already the bins of a 1024-point FFT, so no spline is needed. The
    // limits are applied before the taps are built, so they act on the filter itself.
    for (int k = first; k < std::min(end, kCurvePoints); ++k)
        values[k] = std::clamp(values[k], kDeEqFloor, kDeEqCeiling);
    const dsp::RealFft fft = FftOfLength(kDeEqTaps);
    double taps[kDeEqTaps];
    CentredImpulseOf(values, kDeEqTaps, fft, taps);
    // Output samples 512 .. 512 + 2047 of the full convolution: the taps' centre undone.
    std::vector<double> out(kImpulseLength, 0.0);
    for (int i = 0; i < kImpulseLength; ++i) {
        // Tap 512 is the centre and meets buffer[i], which cancels the delay. The bounds of j keep
        // both indices inside their arrays: for i = 0 it runs 0..512, for i = 2047 it runs
        // 512..1023.
        const int t = i + kDeEqTaps / 2;
        double acc = 0.0;
        for (int j = std::max(0, t - (kImpulseLength - 1)); j <= std::min(t, kDeEqTaps - 1); ++j)
            acc += taps[j] * buffer[t - j];
        out[static_cast<size_t>(i)] = acc;
    }
    // The result is copied back only now because the convolution still reads unmodified input for
    // later samples.
    std::copy(out.begin(), out.end(), buffer);
}

void ApplyAllPass(const FlattenerPoint* points, int count, double* buffer, int length) {
    // The sections work in series, each filtering the previous one's output.
    for (int k = 0; k < count; ++k) {
        BiquadSection section;
        SetIdentitySection(&section);
        DesignEqSection(points[k].type, points[k].frequency, 0.0, points[k].q, points[k].value, 0.0, &section,
                        kRate);
        FilterSections(buffer, length, &section, 1);
    }
}

const int* SumSelectionInputs(int selection) {
    static constexpr int kInputs[kSumSelections][6] = {
        {0, 1, -1}, {2, 3, -1}, {0, 1, 2, 3, -1}, {0, 1, 4, -1}, {0, 1, 2, 3, 4, -1},
    };
    // Out-of-range selections are clamped, so -1 gives the first list and 9 the last. The lists
    // are static; callers must not free them.
    return kInputs[std::clamp(selection, 0, kSumSelections - 1)];
}

void AverageSelectedInputs(int selection, const bool* routed, const double* const* buffers, double* out) {
    std::fill_n(out, kImpulseLength, 0.0);
    int added = 0;
    for (const int* input = SumSelectionInputs(selection); *input >= 0; ++input) {
        if (!routed[*input] || !buffers[*input])
            continue;
        for (int i = 0; i < kImpulseLength; ++i)
            out[i] += buffers[*input][i];
        ++added;
    }
    // Divides by the inputs actually added: selection 2 with one of its four unrouted is a mean of
    // three.
    if (added > 0)
        for (int i = 0; i < kImpulseLength; ++i)
            out[i] *= 1.0 / added;
}

double ComputeReferenceLevel(const double* spectrum, int count) {
    // Recovers the FFT length from the bin count: 2049 bins give 4096, and the averaged range is
    // bins 21 to 212.
    const int b = 2 * count - 2;
    const int first = static_cast<int>(b * 500.0 / kRate);
    const int end = std::min(static_cast<int>(b * 5000.0 / kRate), count);
    if (end <= first)
        return 1.0;
    double sum = 0.0;
    // The small offset keeps an empty bin from giving minus infinity.
    for (int k = first; k < end; ++k)
        sum += 20.0 * std::log10(spectrum[k] + 1e-8);
    const double gain = 1.0 / std::pow(10.0, sum / (end - first) / 20.0);
    return std::isfinite(gain) ? gain : 1.0;
}

void SmoothSpectrum(const double* in, double* out, int n) {
    const double w1 = std::sqrt(2.0) - 1.0 / std::sqrt(2.0);
    const double w3 = std::pow(2.0, 1.0 / 6.0) - std::pow(2.0, -1.0 / 6.0);
    // Negative, since the relative width falls from about 0.707 to 0.232 across the transition
    // around centre.
    const double step = (w3 - w1) / 41.0;
    const int centre = (n - 1) / 96;
    const int lo = std::max(0, centre - 20);
    const int hi = std::min(n, centre + 20);
    for (int i = 0; i < n; ++i) {
        int h;
        if (i < lo)
            h = static_cast<int>(std::floor(i * w1));
        else if (i > hi)
            h = static_cast<int>(std::floor(i * w3));
        else
            h = static_cast<int>(std::floor(i * ((i - lo) * step + w1)));
        if (i + h > n)
            h = n - i;
        // h counts bins to either side: bin 100 averages 77..123. in and out must be separate
        // arrays, because later windows reach back to bins already passed.
        const int from = std::max(0, i - h);
        const int to = std::min(n - 1, i + h);
        double sum = 0.0;
        for (int k = from; k <= to; ++k)
            sum += in[k];
        out[i] = to >= from ? sum / (to - from + 1) : 0.0;
    }
}

void ComputeSumSpectrum(int selection, const bool* routed, const double* const* buffers, double* spectrum,
                        double* referenceGain) {
    std::vector<double> averaged(kImpulseLength), segment(kSumFftLength), magnitude(kSumBins);
    AverageSelectedInputs(selection, routed, buffers, averaged.data());
    std::fill_n(spectrum, kSumBins, 0.0);
    const dsp::RealFft fft = FftOfLength(kSumFftLength);
    for (int s = 0; s < kSegments; ++s) {
        std::fill(segment.begin(), segment.end(), 0.0);
        std::copy_n(averaged.begin() + s * kHop, kSegment, segment.begin());
        fft.Forward(segment.data(), segment.data());
        PackedMagnitude(segment.data(), kSumFftLength, magnitude.data());
        // Magnitudes are averaged, not complex values, so phase differences between segments
        // cannot cancel.
        for (int k = 0; k < kSumBins; ++k)
            spectrum[k] += magnitude[static_cast<size_t>(k)] / kSegments;
    }
    // Holds DC between half and twice its neighbour: with 0.4 in bin 1, a DC of 1.5 becomes 0.8.
    spectrum[0] = std::clamp(spectrum[0], 0.5 * spectrum[1], 2.0 * spectrum[1]);
    SmoothSpectrum(spectrum, magnitude.data(), kSumBins);
    std::copy(magnitude.begin(), magnitude.end(), spectrum);
    // The gain is measured on the smoothed spectrum once and then reused, so selections drawn
    // later keep their level relative to the first.
    if (*referenceGain == kLevelUnset)
        *referenceGain = ComputeReferenceLevel(spectrum, kSumBins);
    for (int k = 0; k < kSumBins; ++k)
        spectrum[k] *= *referenceGain;
}

} // namespace flattener
