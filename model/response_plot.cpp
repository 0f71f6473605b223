#include "model/response_plot.h"

#include "model/spectrum.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFftOrder = 15;
static_assert(1 << kFftOrder == ResponsePlot::kFftLength);

// How far (relative to the first bin of a range) its extreme must lie to be drawn instead.
constexpr double kExtremeRatio = 1.5;

// (x - lo) / lo without a NaN: a zero lo makes any other value infinitely far.
double RelativeTo(double x, double lo) {
    if (lo != 0.0)
        return (x - lo) / lo;
    return x == lo ? 0.0 : HUGE_VAL;
}

} // namespace

ResponsePlot::ResponsePlot(double fMin, double fMax, int gridPoints)
    : gridPoints_(std::max(gridPoints, 2)), fft_(kFftOrder), spectrum_(new double[kFftLength]()),
      values_(new double[static_cast<size_t>(gridPoints_)]()), impulse_(new double[kFirImpulseLength]()) {
    SetRange(fMin, fMax);
}

ResponsePlot::~ResponsePlot() {
    dsp::FreeLogFrequencyGrid(&grid_);
}

void ResponsePlot::SetRange(double fMin, double fMax) {
    dsp::InitLogFrequencyGrid(&grid_, kFftLength, gridPoints_, fMin, fMax);
}

int ResponsePlot::PointCount() const {
    return grid_.count > 0 ? std::max(grid_.lastIndex - grid_.firstIndex, 0) : 0;
}

const double* ResponsePlot::X() const {
    return grid_.logFrequencies ? grid_.logFrequencies.get() + std::max(grid_.firstIndex, 0) : nullptr;
}

double* ResponsePlot::Impulse(int length, double height) {
    length = std::clamp(length, 0, kFirImpulseLength);
    std::fill_n(impulse_.get(), length, 0.0);
    if (length > 0)
        impulse_[0] = height;
    return impulse_.get();
}

const double* ResponsePlot::Plot(const double* response, int length, bool phase, double phaseScale) {
    double* s = spectrum_.get();
    const int copied = response ? std::clamp(length, 0, kFftLength) : 0;
    std::copy_n(response ? response : s, copied, s);
    std::fill(s + copied, s + kFftLength, 0.0);
    fft_.Forward(s, s);

    constexpr int half = kFftLength / 2;
    if (phase) {
        ComputeSpectrumPhase(s, kFftLength);
    } else {
        // The conversion leaves the Nyquist bin's place unconverted; a grid point right at
        // 48 kHz interpolates towards it.
        const double nyquist = std::fabs(s[kFftLength - 1]);
        ComputeSpectrumMagnitude(s, kFftLength, 1);
        s[half] = 20.0 * std::log10(nyquist + 1e-18);
    }

    const int count = PointCount();
    const int first = std::max(grid_.firstIndex, 0);
    const double* bins = grid_.binPositions.get();
    bool minimumFlag = false, maximumFlag = false;
    double previous = 0.0; // the last point before scaling
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        const int j = std::clamp(static_cast<int>(bins[i]), 0, half - 1);
        const int n = std::clamp(static_cast<int>(bins[i + 1]), 0, half) - j;
        const double lo = s[j];
        const double hi = s[j + 1];
        double rmin = 0.0, rmax = 0.0;
        double minimum = lo, maximum = lo;
        if (n > 0) {
            const auto [mn, mx] = std::minmax_element(s + j, s + j + n);
            minimum = *mn;
            maximum = *mx;
            rmin = RelativeTo(minimum, lo);
            rmax = RelativeTo(maximum, lo);
        }
        double value;
        if (std::fabs(rmin) > kExtremeRatio) {
            value = minimum;
            minimumFlag = true;
        } else if (std::fabs(rmax) > kExtremeRatio) {
            value = maximum;
            maximumFlag = true;
        } else {
            value = lo + (bins[i] - j) * (hi - lo);
            if (maximumFlag && k > 0) {
                maximumFlag = false;
                value = (value + previous) / 2.0;
            }
            if (minimumFlag && k > 0) {
                minimumFlag = false;
                value = (value + previous) / 2.0;
            }
        }
        previous = value;
        values_[k] = phase ? value * phaseScale : value;
    }
    return values_.get();
}

void FilterSections(double* signal, int length, const BiquadSection* sections, int count) {
    if (!signal || !sections || length <= 0)
        return;
    for (int k = 0; k < count; ++k) {
        const BiquadSection& t = sections[k];
        if (t.a0 == 0.0 || !std::isfinite(t.b0) || !std::isfinite(t.b1) || !std::isfinite(t.b2) ||
            !std::isfinite(t.a0) || !std::isfinite(t.a1) || !std::isfinite(t.a2))
            continue;
        const double b0 = t.b0 / t.a0, b1 = t.b1 / t.a0, b2 = t.b2 / t.a0;
        const double a1 = t.a1 / t.a0, a2 = t.a2 / t.a0;
        double s1 = 0.0, s2 = 0.0; // transposed direct form II
        for (int n = 0; n < length; ++n) {
            const double x = signal[n];
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            signal[n] = y;
        }
    }
}
