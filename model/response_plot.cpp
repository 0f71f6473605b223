#include "model/response_plot.h"

#include "model/peq_curve.h"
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
    const int count = PointCount();
    const int first = std::max(grid_.firstIndex, 0);
    const double* bins = grid_.binPositions.get();

    // A magnitude plot converts only the bins the grid reads, and of a bin range only its
    // extremes: dB is monotonic in the squared magnitude, so the extremes are the same bins.
    // The packed spectrum keeps bin i at s[2i-1], s[2i]; the Nyquist bin is s[kFftLength-1].
    auto power = [s](int i) {
        if (i == 0)
            return s[0] * s[0];
        if (i >= half)
            return s[kFftLength - 1] * s[kFftLength - 1];
        return s[2 * i - 1] * s[2 * i - 1] + s[2 * i] * s[2 * i];
    };
    auto db = [](double p) { return 20.0 * std::log10(std::sqrt(p) + 1e-18); };
    if (phase)
        ComputeSpectrumPhase(s, kFftLength);
    auto value = [&](int i) { return phase ? s[i] : db(power(i)); };

    bool minimumFlag = false, maximumFlag = false;
    double previous = 0.0; // the last point before scaling
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        const int j = std::clamp(static_cast<int>(bins[i]), 0, half - 1);
        const int n = std::clamp(static_cast<int>(bins[i + 1]), 0, half) - j;
        const double lo = value(j);
        double rmin = 0.0, rmax = 0.0;
        double minimum = lo, maximum = lo;
        if (n > 0) {
            if (phase) {
                const auto [mn, mx] = std::minmax_element(s + j, s + j + n);
                minimum = *mn;
                maximum = *mx;
            } else {
                double pmin = power(j), pmax = pmin;
                for (int b = j + 1; b < j + n; ++b) {
                    const double p = power(b);
                    pmin = std::min(pmin, p);
                    pmax = std::max(pmax, p);
                }
                minimum = db(pmin);
                maximum = db(pmax);
            }
            rmin = RelativeTo(minimum, lo);
            rmax = RelativeTo(maximum, lo);
        }
        double v;
        if (std::fabs(rmin) > kExtremeRatio) {
            v = minimum;
            minimumFlag = true;
        } else if (std::fabs(rmax) > kExtremeRatio) {
            v = maximum;
            maximumFlag = true;
        } else {
            v = lo + (bins[i] - j) * (value(j + 1) - lo);
            if (maximumFlag && k > 0) {
                maximumFlag = false;
                v = (v + previous) / 2.0;
            }
            if (minimumFlag && k > 0) {
                minimumFlag = false;
                v = (v + previous) / 2.0;
            }
        }
        previous = v;
        values_[k] = phase ? v * phaseScale : v;
    }
    return values_.get();
}

namespace {

// A section divided by its a0.
struct Normalised {
    double b0, b1, b2, a1, a2;
};

// G sections in one pass: each sample runs through all of them, so the sections' feedback
// chains overlap instead of each waiting on its own (the arithmetic of each is unchanged).
// L signals share the pass in lanes the compiler puts side by side in vector registers; each
// lane's arithmetic is that of one signal alone, so every lane's result is the same.
template <int L> struct Lanes { typedef double Type __attribute__((vector_size(L * sizeof(double)))); };
template <> struct Lanes<1> { using Type = double; };

template <int G, int L> void FilterCascade(double* const* signals, int length, const Normalised* t) {
    using V = typename Lanes<L>::Type;
    V s1[G] = {}, s2[G] = {}; // transposed direct form II
    for (int n = 0; n < length; ++n) {
        V x;
        if constexpr (L == 1)
            x = signals[0][n];
        else
            for (int l = 0; l < L; ++l)
                x[l] = signals[l][n];
        for (int k = 0; k < G; ++k) {
            const V y = t[k].b0 * x + s1[k];
            s1[k] = t[k].b1 * x - t[k].a1 * y + s2[k];
            s2[k] = t[k].b2 * x - t[k].a2 * y;
            x = y;
        }
        if constexpr (L == 1)
            signals[0][n] = x;
        else
            for (int l = 0; l < L; ++l)
                signals[l][n] = x[l];
    }
}

template <int L> void FilterCascadeOf(int sections, double* const* signals, int length, const Normalised* t) {
    switch (sections) {
    case 1:
        return FilterCascade<1, L>(signals, length, t);
    case 2:
        return FilterCascade<2, L>(signals, length, t);
    case 3:
        return FilterCascade<3, L>(signals, length, t);
    case 4:
        return FilterCascade<4, L>(signals, length, t);
    case 5:
        return FilterCascade<5, L>(signals, length, t);
    case 6:
        return FilterCascade<6, L>(signals, length, t);
    case 7:
        return FilterCascade<7, L>(signals, length, t);
    case 8:
        return FilterCascade<8, L>(signals, length, t);
    default:
        return;
    }
}

} // namespace

void FilterSections(double* signal, int length, const BiquadSection* sections, int count) {
    FilterSectionsTogether(&signal, 1, length, sections, count);
}

void FilterSectionsTogether(double* const* signals, int signalCount, int length,
                            const BiquadSection* sections, int count) {
    if (!signals || signalCount <= 0 || !sections || length <= 0)
        return;
    for (int i = 0; i < signalCount; ++i)
        if (!signals[i])
            return;
    // Up to eight sections in one pass: an equaliser's usual handful runs in a single pass.
    constexpr int kGroup = 8;
    // Two lanes fill one vector register of the baseline instruction set.
    constexpr int kLanes = 2;
    Normalised group[kGroup];
    int used = 0;
    auto run = [&] {
        for (int first = 0; first < signalCount; first += kLanes) {
            double* const* lanes = signals + first;
            if (signalCount - first >= 2)
                FilterCascadeOf<2>(used, lanes, length, group);
            else
                FilterCascadeOf<1>(used, lanes, length, group);
        }
        used = 0;
    };
    for (int k = 0; k < count; ++k) {
        const BiquadSection& t = sections[k];
        if (t.a0 == 0.0 || !std::isfinite(t.b0) || !std::isfinite(t.b1) || !std::isfinite(t.b2) ||
            !std::isfinite(t.a0) || !std::isfinite(t.a1) || !std::isfinite(t.a2))
            continue;
        // Equal numerator and denominator: the section passes the signal as it is.
        if (t.b0 == t.a0 && t.b1 == t.a1 && t.b2 == t.a2)
            continue;
        group[used++] = {t.b0 / t.a0, t.b1 / t.a0, t.b2 / t.a0, t.a1 / t.a0, t.a2 / t.a0};
        if (used == kGroup)
            run();
    }
    run();
}

void PlanCurveTransforms() {
    // The curves' display and design lengths, then the plots' length: the order they are needed.
    for (int length : {1024, PeqCurve::kFftLength, ResponsePlot::kFftLength})
        (void)dsp::RealFft(dsp::RealFft::OrderOfLength(length));
}
