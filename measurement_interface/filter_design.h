#pragma once
// Digital filter design: one band of a 31-band third-octave equaliser at 48 kHz, Butterworth
// low- and high-passes of order 1 to 4 as cascades, Linkwitz-Riley crossovers built from them,
// Butterworth of any order by pole angles, and the polynomial factoring they rest on.
// Coefficients run in ascending powers of z^-1.

#include <cstdint>

namespace tarvis {

struct FilterSection {
    double num[13];
    double den[13];
    int32_t order;
};

struct SectionSet {
    FilterSection sections[4];
};

// b0, b1, b2, 0, 0 or a0, a1, a2, 0, 0.
struct Biquad5 {
    double c[5];
};

extern const double kThirdOctaveCentres[31];

// Fills the first section: G = 1 gives the identity (order 2 for index 0, else 4).
void DesignThirdOctaveBand(SectionSet& set, double gain, int index);

// Orders 1 and 2 fill one section, 3 and 4 two. Other orders leave the set untouched.
void ButterworthLowPass(SectionSet& set, int order, double f, double fs);
void ButterworthHighPass(SectionSet& set, int order, double f, double fs);

// Slopes 12, 24, 36, 48 dB/oct; returns the number of sections (2 or 4), 0 for other slopes.
int LinkwitzRileyLowPass(int slope, double f, double fs, SectionSet& set);
int LinkwitzRileyHighPass(int slope, double f, double fs, SectionSet& set);

// Order n >= 1; fills floor(n/2) + 1 sections of num and den and returns that count.
int ButterworthPoleLowPass(double fs, double f, int n, Biquad5* num, Biquad5* den);
int ButterworthPoleHighPass(double fs, double f, int n, Biquad5* num, Biquad5* den);

// x^3 + c x^2 + b x + a = (x + linear) (x^2 + p x + q), from one real root.
void FactorCubic(double c, double b, double a, double* linear, double* p, double* q);
// x^4 + d x^3 + c x^2 + b x + a = (x^2 + p[0] x + q[0]) (x^2 + p[1] x + q[1]), one quadratic
// per root pair; the pair with the larger imaginary part first.
void FactorQuartic(double d, double c, double b, double a, double p[2], double q[2]);

double GuardedAtan2(double y, double x);
double IntPower(double x, int n);
int CodeMapping(int a, int b, int d);

} // namespace tarvis
