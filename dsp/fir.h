#pragma once
// FIR filtering with kept state and the windowed-sinc low-pass generator.

#include <vector>

namespace dsp {

class FirFilter {
public:
    FirFilter() = default;
    FirFilter(const double* taps, int count);

    void SetTaps(const double* taps, int count); // clears the delay line
    int TapCount() const { return static_cast<int>(taps_.size()); }
    void ResetState();
    // y[n] = sum taps[k] x[n-k], continuing from the previous call; in may equal out.
    void Filter(const double* in, double* out, int n);
    void Filter(double* data, int n) { Filter(data, data, n); }

private:
    std::vector<double> taps_;
    std::vector<double> history_; // the last TapCount()-1 inputs, oldest first
    std::vector<double> scratch_;
};

// count taps of a Hamming-windowed sinc low-pass with cut-off `cutoff` as a fraction of
// the sample rate; normalise makes the taps sum to 1 (unity gain at 0 Hz).
// Refused (false, nothing written) for a cut-off outside (0, 0.5) or count < 1.
bool FirLowpassHamming(double cutoff, double* taps, int count, bool normalise);

} // namespace dsp
