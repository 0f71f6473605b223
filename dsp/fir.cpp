/*
 * Runs an FIR filter over a stream cut into blocks and designs Hamming-windowed low-pass taps.
 * SetTaps sizes the delay line to one less than the tap count; Filter puts that history in front
 * of the new block and saves the tail for the next call, so the way a signal is cut into blocks
 * does not change the result.
 */
#include "dsp/fir.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

FirFilter::FirFilter(const double* taps, int count) {
    SetTaps(taps, count);
}

void FirFilter::SetTaps(const double* taps, int count) {
    if (taps == nullptr || count < 1) {
        // A single unit tap passes the signal unchanged and needs no history.
        taps_.assign(1, 1.0);
    } else {
        taps_.assign(taps, taps + count);
    }
    history_.assign(taps_.size() - 1, 0.0);
}

void FirFilter::ResetState() {
    std::fill(history_.begin(), history_.end(), 0.0);
}

void FirFilter::Filter(const double* in, double* out, int n) {
    if (in == nullptr || out == nullptr || n < 1)
        return;
    const size_t m = taps_.size();
    const size_t keep = m - 1;
    // Work on history followed by the new input, so every output is one dot product.
    scratch_.resize(keep + static_cast<size_t>(n));
    std::copy(history_.begin(), history_.end(), scratch_.begin());
    std::copy(in, in + n, scratch_.begin() + static_cast<std::ptrdiff_t>(keep));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const double* x = scratch_.data() + i + keep; // x[0] is the current sample
        double acc = 0.0;
        for (size_t k = 0; k < m; ++k)
            acc += taps_[k] * x[-static_cast<std::ptrdiff_t>(k)];
        out[i] = acc;
    }
    // Taking the tail of scratch_ also covers short blocks: with 4 taps and n = 1, two old inputs
    // and the new one are kept.
    std::copy(scratch_.end() - static_cast<std::ptrdiff_t>(keep), scratch_.end(), history_.begin());
}

bool FirLowpassHamming(double cutoff, double* taps, int count, bool normalise) {
    if (taps == nullptr || count < 1 || !(cutoff > 0.0 && cutoff < 0.5))
        return false;
    const double centre = (count - 1) / 2.0;
    const double pi = std::numbers::pi;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        const double t = k - centre;
        // At the centre t is 0 and the quotient would be 0/0; 2 * cutoff is its limit.
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
        const double window = count == 1 ? 1.0 : 0.54 - 0.46 * std::cos(2.0 * pi * k / (count - 1));
        taps[k] = sinc * window;
        sum += taps[k];
    }
    if (normalise && sum != 0.0) {
        for (int k = 0; k < count; ++k)
            taps[k] /= sum;
    }
    return true;
}

} // namespace dsp
