/*
 * Turns one master-input group's equalisation, band limits and all-pass points into dB and phase
 * curves on a log-frequency grid. FFT magnitudes are computed as linear values first and then
 * brought to the grid by MagnitudeOnGrid, the common last step of the group and sum curves.
 * SumSpectra works on copies of the impulse responses, sums them once before and once after the
 * all-pass points, and keeps its reference gain between calls until ResetLevel.
 */
#include "measure/flattener/flattener_curves.h"

#include <cmath>

namespace flattener {

namespace {

// The 1e-8 added before the logarithm keeps a zero bin finite: silence comes out as -160 dB, a
// magnitude of 1 as practically 0 dB.
double Db(double value) {
    return 20.0 * std::log10(value + 1e-8);
}

} // namespace

GroupGrid::GroupGrid(double fMin, double fMax, int points)
    : plot_(fMin, fMax, points), impulse_(kPhaseImpulseLength, 0.0) {}

void GroupGrid::SetRange(double fMin, double fMax) {
    plot_.SetRange(fMin, fMax);
}

void GroupGrid::MagnitudeOnGrid(const double* values, int count, int fftLength, double* out) const {
    const int n = Count();
    const double* x = X();
    const int used = std::clamp(count, 0, fftLength);
    // Bins past the values are silence.
    auto bin = [&](int k) { return k >= 0 && k < used ? Db(values[k]) : Db(0.0); };
    for (int i = 0; i < n; ++i) {
        // The grid holds log10 f, so 10^x is the frequency and b its fractional bin. The
        // interpolation runs in dB: b = 10.25 between bins of -6 and -10 dB gives -7 dB.
        const double b = fftLength * std::pow(10.0, x[i]) / kRate;
        const int k = static_cast<int>(b);
        const double lo = bin(k), hi = bin(k + 1);
        out[i] = lo + (b - k) * (hi - lo);
    }
}

const double* GroupGrid::PhaseOfPoints(const FlattenerPoint* points, double scale) {
    // ApplyAllPass rewrites the buffer in place, so the last response must be cleared before a new
    // unit impulse is set; the impulse's response carries the phase of the cascade.
    std::fill(impulse_.begin(), impulse_.end(), 0.0);
    impulse_[0] = 1.0;
    ApplyAllPass(points, kPoints, impulse_.data(), kPhaseImpulseLength);
    return plot_.Plot(impulse_.data(), kPhaseImpulseLength, true, scale);
}

BandLimit BandOf(const InputRecord& input) {
    return {input.crossoverKind, input.crossoverLowPassFrequency, input.crossoverHighPassFrequency,
            input.crossoverLowPassSlope, input.crossoverHighPassSlope};
}

BandLimit BandOf(const BandLimitFilter& filter) {
    return {filter.kind, filter.lowPassFrequency, filter.highPassFrequency, filter.lowPassSlope,
            filter.highPassSlope};
}

int RoutingOf(const InputEq& source, const int** table) {
    if (source.inputMode == 1) {
        *table = source.table12;
        return InputEq::kChannels;
    }
    *table = source.table6;
    return InputEq::kInputs;
}

void ComputeMagnitudeCurves(const InputEq& source, int group, const GroupGrid& grid, bool masters,
                            MagnitudeCurves* out) {
    const int points = grid.Count();
    const int bins = kFftLength / 2 + 1;
    std::vector<double> work(static_cast<size_t>(bins));
    // An out-of-range group turns the masters off here, because the block below indexes inputs
    // with it.
    out->masters = masters && group >= 0 && group < kGroups;
    if (out->masters) {
        const InputRecord& input = source.inputs[group];
        std::vector<double> eq(static_cast<size_t>(bins)), deEq(static_cast<size_t>(bins));
        ComputeMasterEq(input.correction, BandOf(input), eq.data());
        ComputeMasterDeEq(input.correction, BandOf(input), deEq.data());
        // Multiplying linear magnitudes adds their dB values: 2.0 times 0.5 is 1.0, which is 0 dB.
        for (int k = 0; k < bins; ++k)
            work[static_cast<size_t>(k)] = eq[static_cast<size_t>(k)] * deEq[static_cast<size_t>(k)];
        for (auto* curve : {&out->masterEq, &out->masterDeEq, &out->sum})
            curve->assign(static_cast<size_t>(points), 0.0);
        grid.MagnitudeOnGrid(eq.data(), bins, kFftLength, out->masterEq.data());
        grid.MagnitudeOnGrid(deEq.data(), bins, kFftLength, out->masterDeEq.data());
        grid.MagnitudeOnGrid(work.data(), bins, kFftLength, out->sum.data());
    }
    // Slots keep -1 outside mode 1, and the range test then stops before bandLimits is indexed;
    // such a band stays a zero curve of full length.
    int slots[3] = {-1, -1, -1};
    if (source.inputMode == 1)
        GetGroupChannels(source.table12, InputEq::kChannels, group, slots);
    for (int s = 0; s < 3; ++s) {
        auto& curve = out->band[static_cast<size_t>(s)];
        const int entry = slots[s];
        const bool present = entry >= 0 && entry < InputEq::kChannels &&
                             ComputeBandLimitMagnitude(BandOf(source.bandLimits[entry]), work.data());
        out->bandPresent[static_cast<size_t>(s)] = present;
        curve.assign(static_cast<size_t>(points), 0.0);
        if (present)
            grid.MagnitudeOnGrid(work.data(), bins, kFftLength, curve.data());
    }
}

bool HasNoImpulseResponses(const InputEq& source) {
    for (int i = 0; i < kSummedInputs; ++i)
        if (source.inputs[i].longBlockFlag)
            return false;
    return true;
}

void SumSpectra::Compute(const InputEq& source, const GroupGrid& grid, SumCurves* out) {
    const bool none = HasNoImpulseResponses(source);
    std::vector<std::vector<double>> buffers(kSummedInputs, std::vector<double>(kImpulseLength, 0.0));
    const double* pointers[kSummedInputs];
    bool routed[kSummedInputs];
    for (int i = 0; i < kSummedInputs; ++i) {
        const InputRecord& input = source.inputs[i];
        auto& b = buffers[static_cast<size_t>(i)];
        if (none)
            b[0] = 1.0;
        else
            std::copy_n(input.longBlock, kImpulseLength, b.begin());
        ApplyInputDeEq(input.correction, BandOf(input), input.flagA != 0, input.correctionFlat != 0,
                       b.data());
        // The pointers look into the buffers' storage, so the buffers must not be resized before
        // the second sum, which reads them again after the all-pass has changed them in place.
        pointers[i] = b.data();
        routed[i] = input.used != 0;
    }
    std::vector<double> spectrum(kSumFftLength, 0.0);
    out->withoutAllPass = !none;
    out->withoutAp.assign(static_cast<size_t>(grid.Count()), 0.0);
    out->withAp.assign(static_cast<size_t>(grid.Count()), 0.0);
    if (!none) {
        ComputeSumSpectrum(selection_, routed, pointers, spectrum.data(), &referenceGain_);
        grid.MagnitudeOnGrid(spectrum.data(), kSumBins, kSumFftLength, out->withoutAp.data());
    }
    // Has to follow the first sum: the all-pass overwrites the buffers that sum reads. Both sums
    // are handed the same reference gain, so the curves share one level.
    for (int i = 0; i < kSummedInputs; ++i)
        if (source.inputs[i].flagB)
            ApplyAllPass(source.inputs[i].flattener1, kPoints, buffers[static_cast<size_t>(i)].data(),
                         kImpulseLength);
    std::fill(spectrum.begin(), spectrum.end(), 0.0);
    ComputeSumSpectrum(selection_, routed, pointers, spectrum.data(), &referenceGain_);
    grid.MagnitudeOnGrid(spectrum.data(), kSumBins, kSumFftLength, out->withAp.data());
}

} // namespace flattener
