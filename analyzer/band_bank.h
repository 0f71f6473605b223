#pragma once
// The analyzer's band filters, run side by side: one fourth-order IIR filter per band, with the
// bands packed four to a vector so that a block passes through all of them in one sweep instead
// of once per band. Each band computes exactly what dsp::IirFilter computes for its taps, in the
// same order of operations, so the readings are those of separate filters.

#include <vector>

#include "analyzer/bands.h"

namespace analyzer {

class BandFilterBank {
public:
    // count bands, each a pass-through with a cleared delay line.
    void Resize(int count);
    int Count() const { return count_; }

    // Taps b0..b4, a0..a4, divided by a0 when loaded. Refused (false, band unchanged) for a band
    // out of range, a0 == 0 or a non-finite tap; the delay line is kept either way.
    bool SetTaps(int band, const double taps[kBandTapCount]);
    void ResetState();
    void ResetState(int band);

    // Filters x[0..n) through bands 0..count-1 and writes each band's sum of squared outputs
    // (summed in sample order) to energy[band]. Bands from count on keep their delay lines.
    void Filter(const double* x, int n, int count, double* energy);

    static constexpr int kLanes = 4;

private:
    // Four bands' coefficients and delay lines, one band per lane.
    struct alignas(32) Group {
        double b[5][kLanes];
        double a[4][kLanes]; // a1..a4
        double s[4][kLanes];
    };

    int count_ = 0;
    std::vector<Group> groups_;
};

} // namespace analyzer
