#pragma once
// One second-order IIR section as the setup records store it:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2). Consumers divide by a0.

struct BiquadSection {
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

static_assert(sizeof(BiquadSection) == 6 * sizeof(double));

// The rate every design of the unit runs at.
inline constexpr int kUnitSampleRate = 96000;

// b0 = a0 = 1: passes the signal unchanged.
void SetIdentitySection(BiquadSection* section);
// a0 = 1, the rest 0: outputs silence.
void SetZeroSection(BiquadSection* section);
// b0 = gain, a0 = 1, the rest 0.
void SetGainSection(BiquadSection* section, double gain);

// Complex response of the section at frequency f (Hz) for sample rate fs, as magnitude
// (linear) and phase (radians). Used by tests and charts that need a point value.
struct SectionResponse {
    double magnitude = 0.0;
    double phase = 0.0;
};
SectionResponse EvaluateSection(const BiquadSection& section, double f, double fs);
// Magnitude of a cascade at f, in dB (20 log10(|H| + 1e-18)).
double CascadeMagnitudeDb(const BiquadSection* sections, int count, double f, double fs);
