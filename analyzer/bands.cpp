/*
 * Turns a division code into band centres and edge ratios, and one centre into the ten taps of a
 * fourth-order band-pass. DesignBand first loads pass-through taps, places the edges around the
 * centre by the square root of the band ratio, and hands them as fractions of the sample rate to
 * DesignBandPassTaps. No state is kept between calls; results go into the returned value or the
 * caller's array.
 */
#include "analyzer/bands.h"

#include <algorithm>
#include <cmath>

namespace analyzer {

namespace {

constexpr double kThirdOctaveCentres[31] = {
    19.686,   24.803, 31.25,    39.373,   49.606,  62.5,      78.745,    99.213,   125,      157.49, 198.425,
    250,      314.98, 396.85,   500,      629.961, 793.701,   1000,      1259.921, 1587.401, 2000,   2519.842,
    3174.802, 4000,   5039.684, 6349.604, 8000,    10079.368, 12699.208, 16000,    20158.737};

constexpr double kHighestFineCentre = 20158.737;

} // namespace

int BandCount(int code) {
    if (code == 0)
        return 10;
    if (code == 1)
        return 31;
    if (code >= 2 && code <= 6)
        return 30 << (code - 1);
    return 0;
}

std::vector<double> BandCentres(int code) {
    std::vector<double> centres;
    if (code == 0) {
        centres.push_back(31.25);
        for (double f = 62.5; centres.size() < 10; f *= 2)
            centres.push_back(f);
    } else if (code == 1) {
        centres.assign(std::begin(kThirdOctaveCentres), std::end(kThirdOctaveCentres));
    } else if (code >= 2 && code <= 6) {
        int n = BandCount(code);
        // Code 2 gives 2^(-1/6) over 60 bands, so the finer codes all span ten octaves.
        double step = std::pow(2.0, -1.0 / (3 << (code - 1)));
        centres.resize(n);
        centres[n - 1] = kHighestFineCentre;
        // Working down from the top keeps the highest centre exact and lets rounding gather at the
        // low end.
        for (int i = n - 2; i >= 0; --i)
            centres[i] = centres[i + 1] * step;
    }
    return centres;
}

double BandwidthRatio(int code) {
    if (code <= 0)
        return 2.0;
    return std::pow(2.0, 1.0 / (3 << (code - 1)));
}

void PassThroughTaps(double taps[kBandTapCount]) {
    for (int i = 0; i < kBandTapCount; ++i)
        taps[i] = 0.0;
    taps[0] = 1.0;
    taps[5] = 1.0;
}

void DesignBandPassTaps(double l, double u, double k, double taps[kBandTapCount]) {
    const double pi = M_PI;
    double t1 = std::tan(pi * l);
    double t2 = std::tan(pi * u);
    double h = std::cos(3.0 * pi / 4.0);
    double g = 2.0 * t2 - 2.0 * t1;
    double m = (2.0 * t1) * (2.0 * t2);
    double o = 2.0 * m + g * g;
    double t = 16.0 - 16.0 * h * g + 4.0 * o - 4.0 * h * m * g + m * m;
    // Nothing has been written yet, so the caller's taps survive this return.
    if (t == 0.0)
        return;
    taps[0] = taps[4] = 4.0 * k * g * g / t;
    taps[1] = taps[3] = 0.0;
    taps[2] = -8.0 * k * g * g / t;
    taps[5] = 1.0;
    taps[6] = (32.0 * h * g - 64.0 - 8.0 * h * m * g + 4.0 * m * m) / t;
    taps[7] = (96.0 - 8.0 * o + 6.0 * m * m) / t;
    taps[8] = (-64.0 - 32.0 * h * g + 8.0 * h * m * g + 4.0 * m * m) / t;
    taps[9] = (16.0 * h * g + 16.0 + 4.0 * o + 4.0 * h * m * g + m * m) / t;
}

void DesignBand(double fc, double fs, int code, double taps[kBandTapCount]) {
    PassThroughTaps(taps);
    // Only b0 is cleared: a0 stays 1, so the taps remain loadable and the output is zero.
    if (fc > fs / 2.0) {
        taps[0] = 0.0;
        return;
    }
    if (fs <= 0.0)
        return;
    // An octave at 1000 Hz runs from 707.1 to 1414.2 Hz, the centre being the geometric mean of
    // its edges.
    double b = std::sqrt(BandwidthRatio(code));
    double l = std::max(fc / b / fs, 0.0);
    double u = std::min(fc * b / fs, 0.5);
    DesignBandPassTaps(l, u, 1.0, taps);
}

} // namespace analyzer
