#pragma once
// Filling the model's curves, sections and graphic equalisers from reply bytes.

#include "device/protocol/reply.h"
#include "model/setup/eq_records.h"

#include <algorithm>
#include <cmath>

namespace device {

// Places a band at the received frequency and gain, then moves its Q to the received one
// within the curve's limits.
inline void PlaceBand(PeqCurve& curve, int band, double frequency, double gain, double q) {
    curve.SetBandFrequencyGain(band, frequency, gain, 1, 0);
    curve.AdjustBandQ(band, q - curve.GetBandQ(band));
}

// Up to maxBands bands (not more than the curve has), value k in band k, from three float
// arrays; gains linear (turned into dB) or as they stand. foldLast: the last band's frequency
// is first raised by 2^|2g/12|.
inline void FillCurve(PeqCurve& curve, const ReplyBytes& r, size_t frequencies, size_t qs, size_t gains,
                      int maxBands, bool linearGains, bool enable, bool foldLast = false) {
    const int n = std::min(maxBands, curve.GetBandCount());
    for (int k = 0; k < n; ++k) {
        const size_t at = 4 * size_t(k);
        const double g = linearGains ? r.Db(gains + at) : r.F32(gains + at);
        double f = r.F32(frequencies + at);
        if (foldLast && k == n - 1)
            f *= std::pow(2.0, std::fabs(g * 2.0 / 12.0));
        PlaceBand(curve, k, f, g, r.F32(qs + at));
        if (enable)
            curve.SetBandEnabled(k, 1);
    }
}

// The folded form: of `values` values (not more than the curve has bands, n) the bands
// 0..n-2 take values 0..n-2 and are enabled, bands n-1 up to the one before the last are
// disabled, and the last band takes the last value with its frequency raised by 2^|2g/12|.
inline void FillFoldedCurve(PeqCurve& curve, const ReplyBytes& r, size_t frequencies, size_t qs, size_t gains,
                            int values) {
    const int bands = curve.GetBandCount();
    const int n = std::min(values, bands);
    if (n <= 0)
        return;
    const int last = bands - 1;
    for (int b = 0; b < bands; ++b)
        curve.SetBandEnabled(b, b <= n - 2 || b == last ? 1 : 0);
    for (int k = 0; k < n; ++k) {
        const size_t at = 4 * size_t(k);
        const double g = r.Db(gains + at);
        double f = r.F32(frequencies + at);
        int band = k;
        if (k == n - 1) {
            band = last;
            f *= std::pow(2.0, std::fabs(g * 2.0 / 12.0));
        }
        PlaceBand(curve, band, f, g, r.F32(qs + at));
    }
}

// 31 linear band gains from `first`, stored as dB and designed at their centres.
inline void FillGraphic(GraphicEq31& graphic, const ReplyBytes& r, size_t first) {
    for (int k = 0; k < GraphicEq31::kBands; ++k)
        graphic.SetBandGain(r.Db(first + 4 * size_t(k)), k);
}

} // namespace device
