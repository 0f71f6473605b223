/*
 * Evaluates closed-form weighting curves at the bin frequencies k fs / n and delivers them either
 * as decibels or as a filter spectrum. In both forms bin 0 borrows the value of bin 1, because the
 * weighted curves have zero gain at 0 Hz.
 */
#include "analyzer/weighting.h"

#include <cmath>
#include <vector>

#include "dsp/fft.h"

namespace analyzer {

double WeightingGain(int code, double f) {
    double F = f * f;
    constexpr double k12200 = 12200.0 * 12200.0;
    constexpr double k20_6 = 20.6 * 20.6;
    // The last factor of each curve brings 1 kHz to about unity: for code 3, 0.9929 * 1.0069 is
    // roughly 0.9998.
    switch (code) {
    case 1:
        return k12200 * F * F /
               ((F + k20_6) * std::sqrt((F + 107.7 * 107.7) * (F + 737.9 * 737.9)) * (F + k12200)) *
               1.2589254117942;
    case 2:
        return k12200 * F * f / ((F + k20_6) * std::sqrt(F + 158.5 * 158.5) * (F + k12200)) * 1.0197647600447;
    case 3:
        return k12200 * F / ((F + k20_6) * (F + k12200)) * 1.0069316688518;
    default:
        return 1.0;
    }
}

void BuildWeightingTable(int code, double fs, int n, double* table) {
    int bins = n / 2 + 1;
    for (int k = 0; k < bins; ++k)
        table[k] = 0.0;
    if (code == kWeightingFlat)
        return;
    for (int k = 1; k < bins; ++k)
        table[k] = 20.0 * std::log10(WeightingGain(code, k * fs / n) + 1e-18);
    if (bins > 1)
        table[0] = table[1];
}

void BuildWeightingSpectrum(int code, double fs, const dsp::RealFft& fft, double* spectrum) {
    constexpr int n = kWeightingFftSize;
    std::vector<double> h(n, 0.0);
    for (int k = 1; k < n / 2; ++k)
        h[2 * k - 1] = WeightingGain(code, k * fs / n);
    h[0] = h[1];
    // The Nyquist bin takes the real part of bin n / 2 - 1, stored at n - 3.
    h[n - 1] = h[n - 3];
    fft.Inverse(h.data(), h.data());
    // Zero-phase response: the negative times sit at the end of h.
    for (int i = 0; i < n / 4; ++i)
        spectrum[i] = h[3 * n / 4 + i];
    // Time 0 lands on tap 2048; h[2048] to h[6143] are dropped.
    for (int i = 0; i < n / 4; ++i)
        spectrum[n / 4 + i] = h[i];
    // The zero upper half leaves room for 4096 new samples per block without circular wraparound.
    for (int i = n / 2; i < n; ++i)
        spectrum[i] = 0.0;
    fft.Forward(spectrum, spectrum);
}

} // namespace analyzer
