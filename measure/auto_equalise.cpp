/*
 * Turns 31 band deviations into equaliser settings in two stages. MakeDeviationResponse negates
 * the deviations, spreads them over the spectrum as overlapping shapes in dB and transforms their
 * sum into an impulse response; ComputeAutoEqBands hands that response to a graphic or parametric
 * fit, whose bands cancel it. ChooseAutoEqMode supplies the kind of fit and CrossoverLimits the
 * frequency range, so both come first. No state is kept here; only the parametric fit draws on the
 * random source passed in.
 */
#include "measure/auto_equalise.h"

#include "dsp/fft.h"
#include "measure/mic_calibration.h"
#include "model/crossover_design.h"
#include "model/setup/setup_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace measure {
namespace {

// Position of bin i in steps of b from 1000 Hz; bin 0 lies far below everything.
double StepPosition(int i, double b, int nh, int fs) {
    // The logarithm of 0 Hz is minus infinity, so bin 0 gets a fixed finite place. With 8192 bins
    // at 48000 Hz, bin 1 is 2.93 Hz and sits near -25.2 steps of 2^(1/3), well above it.
    if (i == 0)
        return -50.0;
    return std::log(i * static_cast<double>(fs) / (2.0 * nh * 1000.0)) / std::log(b);
}

// Gives g at the centre and 0 one step away. Two neighbours exactly one step apart add up to a
// constant where they overlap, so equal deviations yield a level curve. Callers must keep t within
// one step, since the cosine rises again beyond it.
double RaisedCosine(double t, double centre, double g) {
    return g * (0.5 * std::cos(std::numbers::pi * (t - centre)) + 0.5);
}

// Truncation may yield a bin just outside the shape, so callers still test the step position. For
// 1000 Hz, 8192 bins and 48000 Hz this is 341.33 / 1.26, bin 270, whose position of -1.01 the test
// rejects.
int LowBin(double fc, double b, int nh, int fs) {
    return std::max(0, static_cast<int>(2.0 * nh / fs * fc / b));
}

int HighBin(double fc, double b, int nh, int fs) {
    return std::min(nh - 1, static_cast<int>(2.0 * nh / fs * fc * b));
}

} // namespace

void RaisedCosineBand(double fc, double b, double g, double* buffer, int nh, int fs) {
    std::fill(buffer, buffer + nh, 0.0);
    const double centre = std::log(fc / 1000.0) / std::log(b);
    for (int i = LowBin(fc, b, nh, fs); i <= HighBin(fc, b, nh, fs); ++i) {
        const double t = StepPosition(i, b, nh, fs);
        if (std::fabs(t - centre) < 1.0)
            buffer[i] = RaisedCosine(t, centre, g);
    }
}

void RaisedCosineHighEnd(double fc, double b, double g, double* buffer, int nh, int fs) {
    std::fill(buffer, buffer + nh, 0.0);
    const double centre = std::log(fc / 1000.0) / std::log(b);
    for (int i = std::min(LowBin(fc, b, nh, fs), nh); i < nh; ++i) {
        const double t = StepPosition(i, b, nh, fs);
        if (t >= centre)
            buffer[i] = g;
        else if (t >= centre - 1.0)
            buffer[i] = RaisedCosine(t, centre, g);
    }
}

void RaisedCosineLowEnd(double fc, double b, double g, double* buffer, int nh, int fs) {
    std::fill(buffer, buffer + nh, 0.0);
    const double centre = std::log(fc / 1000.0) / std::log(b);
    for (int i = 0; i <= HighBin(fc, b, nh, fs); ++i) {
        const double t = StepPosition(i, b, nh, fs);
        if (t < centre)
            buffer[i] = g;
        else if (t < centre + 1.0)
            buffer[i] = RaisedCosine(t, centre, g);
    }
}

std::vector<double> MakeDeviationResponse(const double deviations[kAutoEqBands]) {
    constexpr int n = kAutoEqLength;
    constexpr int nh = n / 2;
    std::vector<double> curve(nh, 0.0), shape(nh);
    for (int k = 0; k < kAutoEqBands; ++k) {
        const double fc = kMicCalibrationFrequencies[static_cast<size_t>(k)];
        // The sign flips because the fits cancel what they are given: a band measured 3 dB under
        // target has deviation +3, enters the curve as -3 dB and comes back from the fit as a
        // boost.
        const double g = -deviations[k];
        if (k == 0)
            RaisedCosineLowEnd(fc, kAutoEqStepRatio, g, shape.data(), nh, kAutoEqRate);
        else if (k == kAutoEqBands - 1)
            RaisedCosineHighEnd(fc, kAutoEqStepRatio, g, shape.data(), nh, kAutoEqRate);
        else
            RaisedCosineBand(fc, kAutoEqStepRatio, g, shape.data(), nh, kAutoEqRate);
        for (int i = 0; i < nh; ++i)
            curve[static_cast<size_t>(i)] += shape[static_cast<size_t>(i)];
    }
    // Zero phase: real magnitudes only, the Nyquist bin repeating the last one.
    std::vector<double> packed(n, 0.0);
    // Packed layout: the 0 Hz value first, then real and imaginary parts in pairs at 2i-1 and 2i,
    // and the Nyquist value last. The imaginary slots stay 0. A curve value of -3 dB is stored as
    // 0.708.
    packed[0] = std::pow(10.0, curve[0] / 20.0);
    for (int i = 1; i < nh; ++i)
        packed[static_cast<size_t>(2 * i - 1)] = std::pow(10.0, curve[static_cast<size_t>(i)] / 20.0);
    packed[n - 1] = std::pow(10.0, curve[nh - 1] / 20.0);
    const dsp::RealFft fft(static_cast<int>(std::floor(std::log(n) / std::log(2.0) + 0.0001)));
    std::vector<double> h(n);
    fft.Inverse(packed.data(), h.data());
    // Rotated by half the length: a linear-phase response centred on sample nh.
    std::rotate(h.begin(), h.begin() + nh, h.end());
    return h;
}

// A parametric fit fills bells + 2 entries, and bands may pass on fewer: the subwoofer case fits
// 11 bells but passes on 5 entries, the two shelf slots and the first three bells. With 0 bands
// the fit still runs, but its count comes out as 0.
AutoEqMode ChooseAutoEqMode(bool masterView, bool firMemory, bool graphicEq, bool subwoofer) {
    AutoEqMode m;
    if (masterView) {
        if (graphicEq)
            m = {31, true, 0, false, false, 20.0};
        else
            m = {6, false, 4, false, true, 100.0};
    } else if (firMemory) {
        m = {subwoofer ? 0 : 10, false, 8, false, true, 100.0};
    } else if (graphicEq) {
        m = {31, true, 0, false, false, 20.0};
    } else {
        m = {subwoofer ? 5 : 13, false, 11, true, true, 20.0};
    }
    return m;
}

bool CrossoverLimits(const SetupModel& model, int group, int memory, double* lo, double* hi) {
    if (memory < 0 || memory >= OutputChannel::kMemories || !model.bank)
        return false;
    const bool fir = model.bank->memories[memory] && model.bank->memories[memory]->firMode;
    const double openLow = fir ? 100.0 : 20.0;
    double low = 48000.0, high = 0.0;
    bool matched = false;
    for (const auto& output : model.outputs) {
        if (!output || !output->used || output->group != group)
            continue;
        const OutputMemoryBlock& block = output->blocks[memory];
        int pass = kPassNone;
        double lowPass = 0.0, highPass = 0.0;
        if (fir && block.fir) {
            pass = block.fir->passType, lowPass = block.fir->lowPassFrequency,
            highPass = block.fir->highPassFrequency;
        } else if (!fir && block.iir) {
            pass = block.iir->passType, lowPass = block.iir->lowPassFrequency,
            highPass = block.iir->highPassFrequency;
        }
        // An output without a block for the memory's mode still counts as matched and is treated
        // as open on both sides.
        matched = true;
        // Single-sided and open crossovers set their open side rather than widen it.
        switch (pass) {
        case kPassBandPass:
            high = std::max(high, lowPass);
            low = std::min(low, highPass);
            break;
        case kPassLowPass:
            high = std::max(high, lowPass);
            low = openLow;
            break;
        case kPassHighPass:
            low = std::min(low, highPass);
            high = 20000.0;
            break;
        default:
            low = openLow;
            high = 20000.0;
            break;
        }
    }
    if (!matched)
        return false;
    *lo = low;
    *hi = high;
    return true;
}

AutoEqResult ComputeAutoEqBands(const double deviations[kAutoEqBands], const AutoEqMode& mode, double lo,
                                double hi, RandomSource& random) {
    AutoEqResult result;
    lo = std::max(lo, mode.lowest);
    hi = std::min(hi, 20000.0);
    const std::vector<double> response = MakeDeviationResponse(deviations);
    const size_t entries = mode.graphic ? kAutoEqBands : static_cast<size_t>(mode.bells) + 2;
    // A graphic fit writes gains only, so frequencies and qs stay 0 there. The vectors need their
    // full size beforehand because the fits write through raw pointers.
    result.frequencies.assign(entries, 0.0);
    result.gains.assign(entries, 0.0);
    result.qs.assign(entries, 0.0);
    if (mode.graphic) {
        int count = kAutoEqBands;
        FitGraphicEqBands(response.data(), kAutoEqLength, lo, hi, result.gains.data(), &count, kAutoEqRate);
    } else {
        int count = mode.bells;
        FitParametricEqBands(response.data(), kAutoEqLength, lo, hi, result.gains.data(), result.qs.data(),
                             result.frequencies.data(), &count, mode.lowShelf, mode.highShelf, kAutoEqRate,
                             random);
    }
    result.count = std::min(mode.bands, static_cast<int>(entries));
    return result;
}

} // namespace measure
