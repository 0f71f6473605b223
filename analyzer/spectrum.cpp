/*
 * Rounds FFT sizes, builds window tables and turns a packed spectrum into decibels and phase.
 * Window codes are split between two lookups: 1 to 4 get a gain factor, 5 to 8 a Tukey fraction.
 * Nothing is kept between calls; results go into arrays the caller owns.
 */
#include "analyzer/spectrum.h"

#include <algorithm>
#include <cmath>

namespace analyzer {

// Clamping first ends the doubling at 131072, before n can overflow. 5000 gives 8192; zero and
// negative values give 2.
int FftSizeFor(int v) {
    v = std::min(v, kMaxFftSize);
    int n = kMinFftSize;
    while (n < v)
        n *= 2;
    return n;
}

double WindowFactor(int code) {
    switch (code) {
    case 1:
        return 2.0;
    case 2:
        return 1.8518518518518516;
    case 3:
        return 2.3255813953488373;
    case 4:
        return 2.0;
    default:
        return 1.0;
    }
}

double TukeyFraction(int code) {
    switch (code) {
    case 5:
        return 0.25;
    case 6:
        return 0.5;
    case 7:
        return 0.75;
    case 8:
        return 0.9;
    default:
        return 0.0;
    }
}

void BuildTriangleTable(int n, double* table) {
    int half = n / 2;
    for (int i = 0; i < half; ++i) {
        double v = half > 1 ? static_cast<double>(i) / (half - 1) : 1.0;
        table[i] = table[n - 1 - i] = v;
    }
}

void BuildTukeyTable(int n, double x, double* table) {
    std::fill(table, table + n, 1.0);
    int half = n / 2;
    int d = static_cast<int>(std::ceil(half - n * x / 2.0));
    int c = static_cast<int>(std::ceil(half + n * x / 2.0));
    for (int i = std::max(d, 0); i < std::min(c, n); ++i)
        table[i] = 1.0;
    // With n = 8 and x = 0.5, c is 6: i = 7 gives 0.5, mirrored to index 1. Starting no lower than
    // 1 keeps n - i inside the table, and x = 1 makes c equal n, so the zero divisor is not
    // reached.
    for (int i = std::max(c, 1); i < n; ++i) {
        double w = 0.5 * (std::cos(M_PI * (i - half - half * x) / ((1.0 - x) * half)) + 1.0);
        table[i] = w;
        table[n - i] = w;
    }
}

void MagnitudePhase(const double* X, int n, bool unwrap, double* magnitude, double* phase) {
    const double twoPi = 2.0 * M_PI;
    int half = n / 2;
    // A negative DC reads -pi; the bins after it are shifted by 2 pi to continue from there.
    double g = 0.0;
    magnitude[0] = 20.0 * std::log10(std::fabs(X[0]) / n + 1e-18);
    phase[0] = 0.0;
    if (!(X[0] > 0.0)) {
        phase[0] = -M_PI;
        g = twoPi;
    }
    double q = phase[0];
    // g carries over from bin to bin, so bins must be visited in rising order. After q = -3.0 a
    // raw 3.0 becomes -3.28, and later bins are lowered by 2 pi too.
    auto step = [&](double p) {
        if (!unwrap)
            return p;
        p -= g;
        if (std::fabs(q - p) >= M_PI) {
            g += twoPi;
            p -= twoPi;
        }
        q = p;
        return p;
    };
    for (int k = 1; k < half; ++k) {
        double re = X[2 * k - 1], im = X[2 * k];
        magnitude[k] = 20.0 * std::log10(std::sqrt(re * re + im * im) / n + 1e-18);
        phase[k] = step(std::atan2(im, re));
    }
    magnitude[half] = 20.0 * std::log10(std::fabs(X[n - 1]) / n + 1e-18);
    phase[half] = step(X[n - 1] > 0.0 ? 0.0 : -M_PI);
}

} // namespace analyzer
