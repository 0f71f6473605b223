/*
 * Builds the trivial sections and evaluates finished ones on the unit circle. The ratio includes
 * a0, so unnormalised coefficients give the right response.
 */
#include "model/biquad_section.h"

#include <cmath>
#include <complex>
#include <numbers>

void SetIdentitySection(BiquadSection* section) {
    if (section == nullptr)
        return;
    *section = BiquadSection{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

void SetZeroSection(BiquadSection* section) {
    if (section == nullptr)
        return;
    *section = BiquadSection{0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

void SetGainSection(BiquadSection* section, double gain) {
    if (section == nullptr)
        return;
    *section = BiquadSection{gain, 0.0, 0.0, 1.0, 0.0, 0.0};
}

SectionResponse EvaluateSection(const BiquadSection& s, double f, double fs) {
    // This is z^-1: at f = fs/4 the angle is -pi/2, so z1 is -i and z2 is -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (s.a0 + s.a1 * z1 + s.a2 * z2);
    return {std::abs(h), std::arg(h)};
}

double CascadeMagnitudeDb(const BiquadSection* sections, int count, double f, double fs) {
    double magnitude = 1.0;
    for (int i = 0; sections != nullptr && i < count; ++i) {
        magnitude *= EvaluateSection(sections[i], f, fs).magnitude;
    }
    // The small term keeps the logarithm finite: a silent cascade reads -360 dB, an empty or null
    // one 0 dB.
    return 20.0 * std::log10(magnitude + 1e-18);
}
