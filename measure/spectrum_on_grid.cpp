/*
 * Turns an impulse response into a decibel curve in two steps: one function fills a spectrum per
 * FFT bin, the other reads that spectrum at the fractional bin positions of a logarithmic grid.
 * Neither keeps state between calls, so the grid's positions must refer to the same FFT length as
 * the spectrum.
 */
#include "measure/spectrum_on_grid.h"

#include <algorithm>
#include <cmath>

namespace measure {

void ImpulseSpectrumDb(const dsp::RealFft& fft, const double* x, int n, std::vector<double>& out) {
    const int length = fft.Size();
    std::vector<double> buffer(static_cast<size_t>(length), 0.0);
    std::copy(x, x + std::clamp(n, 0, length), buffer.begin());
    fft.Forward(buffer.data(), buffer.data());
    out.assign(static_cast<size_t>(length / 2), 0.0);
    // Packed: R0, R1, I1, ..., R(n/2).
    out[0] = 20.0 * std::log10(std::fabs(buffer[0]) + 1e-18);
    // Bin k has its real part at 2k - 1 and its imaginary part at 2k; the last packed value,
    // R(n/2), is left out.
    for (int k = 1; k < length / 2; ++k)
        out[static_cast<size_t>(k)] = 20.0 * std::log10(std::hypot(buffer[2 * k - 1], buffer[2 * k]) + 1e-18);
}

void SpectrumOnGrid(const std::vector<double>& spectrum, const dsp::LogFrequencyGrid& grid,
                    std::vector<double>& out) {
    out.clear();
    const int bins = static_cast<int>(spectrum.size());
    if (bins < 1 || !grid.binPositions || grid.firstIndex < 0 || grid.lastIndex <= grid.firstIndex)
        return;
    const auto at = [&](int k) { return spectrum[static_cast<size_t>(std::clamp(k, 0, bins - 1))]; };
    bool peak = false, dip = false;
    for (int k = grid.firstIndex; k < grid.lastIndex; ++k) {
        const double b = grid.binPositions[k];
        const int j = static_cast<int>(b);
        const double p = at(j), q = at(j + 1);
        // The last grid point has no successor, so its span is 0 and it is interpolated.
        const int next = k + 1 < grid.count ? static_cast<int>(grid.binPositions[k + 1]) : j;
        const int span = std::min(next, bins) - j;
        double dmin = 0.0, dmax = 0.0, lo = p, hi = p;
        if (span > 0 && j < bins) {
            const auto first = spectrum.begin() + j;
            const auto [mn, mx] = std::minmax_element(first, first + span);
            lo = *mn, hi = *mx;
            // With p = -40 and a lowest bin of -110, dmin is -70 / 40 = -1.75, so the dip is
            // taken.
            const double level = std::max(std::fabs(p), 1.0);
            dmin = (lo - p) / level;
            dmax = (hi - p) / level;
        }
        double y;
        if (std::fabs(dmin) > 1.5) {
            y = lo;
            dip = true;
        } else if (std::fabs(dmax) > 1.5) {
            y = hi;
            peak = true;
        } else {
            y = p + (b - j) * (q - p);
            if (peak && !out.empty()) {
                peak = false;
                y = 0.5 * y + 0.5 * out.back();
            }
            // After a peak and a dip in succession both halvings apply, leaving this point a
            // quarter of its own value.
            if (dip && !out.empty()) {
                dip = false;
                y = 0.5 * y + 0.5 * out.back();
            }
        }
        out.push_back(y);
    }
}

} // namespace measure
