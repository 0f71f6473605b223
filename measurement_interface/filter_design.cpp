/*
 * Computes recursive filter coefficients into storage the caller owns, keeping no state between
 * calls. The designs map an analogue prototype to z through tan(pi f / fs). Butterworth orders 3
 * and 4 are expanded into one polynomial, which the cubic and quartic factoring then splits into
 * sections run in series, with the gain in the first. Linkwitz-Riley cascades duplicate a
 * Butterworth result. The last three functions are numeric helpers that the designs do not call.
 */
#include "measurement_interface/filter_design.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tarvis {

namespace {

constexpr double kPi = std::numbers::pi;

void Clear(FilterSection& s, int order) {
    std::memset(&s, 0, sizeof s);
    s.num[0] = s.den[0] = 1.0;
    s.order = order;
}

// Zeroes the whole array first, so a short list also wipes the leading 1 that Clear left. The list
// must not exceed 13 values.
void Set(double* dst, std::initializer_list<double> values) {
    std::fill(dst, dst + 13, 0.0);
    std::copy(values.begin(), values.end(), dst);
}

// One Newton step on a monic cubic sharpens a root found in closed form.
double PolishCubicRoot(double c, double b, double a, double x) {
    // At a repeated root the derivative vanishes, as for (x + 1)^3 at x = -1; stopping there
    // avoids 0 / 0.
    for (int i = 0; i < 2; ++i) {
        double f = ((x + c) * x + b) * x + a;
        double df = (3 * x + 2 * c) * x + b;
        if (df == 0)
            break;
        x -= f / df;
    }
    return x;
}

// The largest real root of x^3 + c x^2 + b x + a.
double CubicRealRoot(double c, double b, double a) {
    // Substituting x = t - c/3 leaves t^3 + p t + q. For x^3 - 6x^2 + 11x - 6 that gives p = -1, q
    // = 0 and shift 2; the trigonometric branch yields t = 1, so the root is 3.
    const double p = b - c * c / 3;
    const double q = 2 * c * c * c / 27 - c * b / 3 + a;
    const double shift = -c / 3;
    double t;
    if (p == 0) {
        t = std::cbrt(-q);
    } else {
        double disc = q * q / 4 + p * p * p / 27;
        if (disc > 0) {
            double s = std::sqrt(disc);
            t = std::cbrt(-q / 2 + s) + std::cbrt(-q / 2 - s);
        } else { // three real roots: the trigonometric form, largest first
            double m = 2 * std::sqrt(-p / 3);
            // Rounding can push the quotient just past 1 in magnitude, where acos gives NaN.
            double arg = std::clamp(3 * q / (p * m), -1.0, 1.0);
            t = m * std::cos(std::acos(arg) / 3);
        }
    }
    return PolishCubicRoot(c, b, a, t + shift);
}

double ImaginaryPart(double p, double q) {
    double disc = p * p - 4 * q;
    return disc < 0 ? std::sqrt(-disc) / 2 : 0.0;
}

// Splits a cubic polynomial (ascending powers of z^-1, leading coefficient k[0]) into a
// first-order and a monic second-order section.
void SplitCubic(const double k[4], double first[2], double second[3]) {
    double linear, p, q;
    // Multiplied by z^3 and divided by k[0], the polynomial becomes a monic cubic in z. k[0] must
    // be nonzero; its scale is lost here, so callers fold it into the gain.
    FactorCubic(k[1] / k[0], k[2] / k[0], k[3] / k[0], &linear, &p, &q);
    first[0] = 1;
    first[1] = linear;
    second[0] = 1;
    second[1] = p;
    second[2] = q;
}

void SplitQuartic(const double k[5], double first[3], double second[3]) {
    double p[2], q[2];
    FactorQuartic(k[1] / k[0], k[2] / k[0], k[3] / k[0], k[4] / k[0], p, q);
    first[0] = second[0] = 1;
    first[1] = p[0];
    first[2] = q[0];
    second[1] = p[1];
    second[2] = q[1];
}

// Low- and high-pass share the denominator; the numerator is K^n (1 + z^-1)^n or (1 - z^-1)^n. f
// must lie strictly between 0 and fs / 2, where the tangent is positive and finite. Orders 1 and 2
// leave den[0] above 1, so whoever runs the section has to divide by it.
void Butterworth(SectionSet& set, int order, double f, double fs, bool highPass) {
    // tan(pi / 4) may round to just off 1. Forcing 1 at a quarter of the sample rate makes d[3]
    // exactly 0, which the order 3 branch tests for.
    const double K = (order == 3 && fs == 4 * f) ? 1.0 : std::tan(kPi * f / fs);
    const double s = highPass ? -1.0 : 1.0;
    FilterSection& s0 = set.sections[0];
    FilterSection& s1 = set.sections[1];
    switch (order) {
    case 1:
        Clear(s0, 1);
        Set(s0.num, highPass ? std::initializer_list<double>{1, -1} : std::initializer_list<double>{K, K});
        Set(s0.den, {K + 1, K - 1});
        return;
    case 2: {
        const double K2 = K * K;
        Clear(s0, 2);
        if (highPass)
            Set(s0.num, {1, -2, 1});
        else
            Set(s0.num, {K2, 2 * K2, K2});
        Set(s0.den, {K2 + std::sqrt(2.0) * K + 1, 2 * K2 - 2, K2 - std::sqrt(2.0) * K + 1});
        return;
    }
    case 3: {
        const double K2 = K * K, K3 = K2 * K;
        const double d[4] = {K3 + 2 * K2 + 2 * K + 1, 3 * K3 + 2 * K2 - 2 * K - 3,
                             3 * K3 - 2 * K2 - 2 * K + 3, K3 - 2 * K2 + 2 * K - 1};
        const double gain = highPass ? 1.0 : K3;
        const double n[4] = {1, 3 * s, 3, s};
        double nFirst[2], nSecond[3];
        SplitCubic(n, nFirst, nSecond);
        Clear(s0, 1);
        Clear(s1, 2);
        // At K = 1, d is {6, 0, 2, 0}. Taking out d[2] = 2 leaves 3 + z^-2 for the second section,
        // and the 2 goes into the gain.
        if (d[3] == 0) {
            // The denominator drops to second order; the gain follows d2.
            Set(s0.num, {gain / d[2] * nFirst[0], gain / d[2] * nFirst[1]});
            Set(s0.den, {1});
            Set(s1.den, {d[0] / d[2], d[1] / d[2], 1});
        } else {
            double dFirst[2], dSecond[3];
            SplitCubic(d, dFirst, dSecond);
            Set(s0.num, {gain / d[0] * nFirst[0], gain / d[0] * nFirst[1]});
            Set(s0.den, {dFirst[0], dFirst[1]});
            Set(s1.den, {dSecond[0], dSecond[1], dSecond[2]});
        }
        Set(s1.num, {nSecond[0], nSecond[1], nSecond[2]});
        return;
    }
    case 4: {
        const double K2 = K * K, K3 = K2 * K, K4 = K2 * K2;
        // The prototype's constants as the design has always used them, not exact Butterworth.
        const double d[5] = {K4 + 2.613 * K3 + 3.414 * K2 + 2.613 * K + 1,
                             4 * K4 + 5.226 * K3 - 5.226 * K - 4, 6 * K4 - 6.828 * K2 + 6,
                             4 * K4 - 5.226 * K3 + 5.226 * K - 4,
                             K4 - 2.613 * K3 + 3.414 * K2 - 2.613 * K + 1};
        const double gain = (highPass ? 1.0 : K4) / d[0];
        const double n[5] = {1, 4 * s, 6, 4 * s, 1};
        double nFirst[3], nSecond[3], dFirst[3], dSecond[3];
        SplitQuartic(n, nFirst, nSecond);
        SplitQuartic(d, dFirst, dSecond);
        Clear(s0, 2);
        Clear(s1, 2);
        Set(s0.num, {gain * nFirst[0], gain * nFirst[1], gain * nFirst[2]});
        Set(s1.num, {nSecond[0], nSecond[1], nSecond[2]});
        Set(s0.den, {dFirst[0], dFirst[1], dFirst[2]});
        Set(s1.den, {dSecond[0], dSecond[1], dSecond[2]});
        return;
    }
    default:
        return;
    }
}

// Runs the same Butterworth filter twice in series, so the order is slope / 12 and the level at f
// is 3 dB down twice, about -6 dB. Slope 36 designs order 3 in sections 0 and 1, then copies them
// to 2 and 3.
int LinkwitzRiley(int slope, double f, double fs, SectionSet& set, bool highPass) {
    int order;
    switch (slope) {
    case 12:
        order = 1;
        break;
    case 24:
        order = 2;
        break;
    case 36:
        order = 3;
        break;
    case 48:
        order = 4;
        break;
    default:
        return 0;
    }
    Butterworth(set, order, f, fs, highPass);
    if (order <= 2) {
        set.sections[1] = set.sections[0];
        return 2;
    }
    set.sections[2] = set.sections[0];
    set.sections[3] = set.sections[1];
    return 4;
}

// The high-pass is the low-pass with z replaced by -z: K becomes 1 / tan, and s flips the sign of
// the z^-1 terms. num and den must each have room for n / 2 + 1 elements; n below 1 writes
// nothing.
int ButterworthPole(double fs, double f, int n, Biquad5* num, Biquad5* den, bool highPass) {
    if (n < 1)
        return 0;
    const double t = std::tan(kPi * f / fs);
    const double K = highPass ? 1.0 / t : t;
    const double s = highPass ? -1.0 : 1.0;
    // Slot 0 is for the real pole of an odd order; for even n it stays a pass-through and still
    // counts.
    num[0] = {{1, 0, 0, 0, 0}};
    den[0] = {{1, 0, 0, 0, 0}};
    if (n % 2 == 1) {
        const double h = K / (K + 1);
        num[0] = {{h, s * h, 0, 0, 0}};
        den[0] = {{1, s * (2 * h - 1), 0, 0, 0}};
    }
    for (int i = 1; i <= n / 2; ++i) {
        // The angles lie between pi / 2 and pi, so r exceeds 1. For n = 2 the angle is 3 pi / 4
        // and -2 cos(theta) is sqrt(2), as in order 2 of Butterworth.
        const double theta = (n - 1 + 2 * i) * kPi / (2 * n);
        const double r = 1 - 2 * K * std::cos(theta) + K * K;
        const double g = K * K / r;
        num[i] = {{g, s * 2 * g, g, 0, 0}};
        den[i] = {{1, s * 2 * (K * K - 1) / r, (K * K + 2 * K * std::cos(theta) + 1) / r, 0, 0}};
    }
    return n / 2 + 1;
}

} // namespace

const double kThirdOctaveCentres[31] = {19.686, 24.803, 31.25,  39.373, 49.606, 62.5,   78.745, 99.213,
                                        125,    157.49, 198.43, 250,    314.98, 396.85, 500,    629.96,
                                        793.7,  1000,   1259.9, 1587.4, 2000,   2519.8, 3174.8, 4000,
                                        5039.7, 6349.6, 8000,   10079,  12699,  16000,  20158};

// Index 0 is a low shelf that reaches the linear gain G at 0 Hz. The other bands peak at their
// centre and return to 1 at 0 Hz and fs / 2.
void DesignThirdOctaveBand(SectionSet& set, double G, int index) {
    if (index < 0 || index > 30)
        return;
    constexpr double N = 2, fs = 48000;
    FilterSection& sec = set.sections[0];
    Clear(sec, index == 0 ? 2 : 4);
    // The section is already a pass-through, and going on would compute 0 / 0 in e.
    if (G == 1)
        return;
    const double fc = kThirdOctaveCentres[index];
    // GB^2 is the midpoint of G^2 and 1, so e is 1 apart from rounding: G = 2 gives GB^2 = 2.5 and
    // sqrt(1.5 / 1.5).
    const double GB = std::sqrt((G * G + 1) / 2);
    const double e = std::sqrt((G * G - GB * GB) / (GB * GB - 1));
    const double g = std::pow(G, 1 / N), g0 = 1.0, eN = std::pow(e, 1 / N);
    const double s = std::sin(kPi / (2 * N));
    // A, B, C repeat D, E, F with W scaled by g, since g0 is 1. g squared is G, which sets the
    // band's gain.
    auto terms = [&](double W, double* A, double* B, double* C, double* D, double* E, double* F) {
        *A = g * g * W * W;
        *B = 2 * g * (g0 * eN) * W * s;
        *C = (g0 * eN) * (g0 * eN);
        *D = W * W;
        *E = 2 * eN * W * s;
        *F = eN * eN;
    };
    double A, B, C, D, E, F;
    if (index == 0) {
        terms(std::tan(kPi * fc / fs), &A, &B, &C, &D, &E, &F);
        const double den = D + E + F;
        if (fc == 24000 || den == 0)
            return;
        Set(sec.num, {(A + B + C) / den, 2 * (A - C) / den, (A - B + C) / den});
        Set(sec.den, {1, 2 * (D - F) / den, (D - E + F) / den});
        return;
    }
    terms(std::tan(kPi * fc / (4.32 * fs)), &A, &B, &C, &D, &E, &F);
    const double den = D + E + F;
    if (den == 0)
        return;
    // The second-order shape moves to fc by replacing z^-1 with z^-1 (c0 - z^-1) / (1 - c0 z^-1),
    // which doubles the order. That expression is 1 at fc and -1 at 0 Hz and fs / 2.
    const double c0 = std::cos(2 * kPi * fc / fs);
    Set(sec.num, {(A + B + C) / den, c0 * (-4 * C - 2 * B) / den, (4 * C * c0 * c0 - 2 * (A - C)) / den,
                  c0 * (2 * B - 4 * C) / den, (A - B + C) / den});
    Set(sec.den, {1, c0 * (2 * (D - F) / den - 2), c0 * c0 * (1 + (3 * F - D - E) / den) - 2 * (D - F) / den,
                  c0 * (2 * E - 4 * F) / den, (D - E + F) / den});
}

void ButterworthLowPass(SectionSet& set, int order, double f, double fs) {
    Butterworth(set, order, f, fs, false);
}

void ButterworthHighPass(SectionSet& set, int order, double f, double fs) {
    Butterworth(set, order, f, fs, true);
}

int LinkwitzRileyLowPass(int slope, double f, double fs, SectionSet& set) {
    return LinkwitzRiley(slope, f, fs, set, false);
}

int LinkwitzRileyHighPass(int slope, double f, double fs, SectionSet& set) {
    return LinkwitzRiley(slope, f, fs, set, true);
}

int ButterworthPoleLowPass(double fs, double f, int n, Biquad5* num, Biquad5* den) {
    return ButterworthPole(fs, f, n, num, den, false);
}

int ButterworthPoleHighPass(double fs, double f, int n, Biquad5* num, Biquad5* den) {
    return ButterworthPole(fs, f, n, num, den, true);
}

// Divides by (x - r), so q needs p first. With r = 3, x^3 - 6x^2 + 11x - 6 gives linear = -3, p =
// -3 and q = 11 - 9 = 2.
void FactorCubic(double c, double b, double a, double* linear, double* p, double* q) {
    const double r = CubicRealRoot(c, b, a);
    *linear = -r;
    *p = c + r;
    *q = b + r * *p;
}

void FactorQuartic(double d, double c, double b, double a, double p[2], double q[2]) {
    // Depressed quartic y^4 + P y^2 + Q y + R, with x = y - d/4.
    const double sh = d / 4;
    const double P = c - 6 * sh * sh;
    const double Q = b - 2 * c * sh + 8 * sh * sh * sh;
    const double R = a - b * sh + c * sh * sh - 3 * sh * sh * sh * sh;
    double s[2], t[2]; // y^2 + s y + t
    // A quadratic in y^2; the general path divides by w, which can be 0 here. y^4 + 3y^2 + 2 gives
    // (y^2 + 1)(y^2 + 2).
    if (Q == 0) {
        const double disc = P * P - 4 * R;
        if (disc >= 0) {
            const double z1 = (-P + std::sqrt(disc)) / 2, z2 = (-P - std::sqrt(disc)) / 2;
            s[0] = s[1] = 0;
            t[0] = -z1;
            t[1] = -z2;
        } else {
            // y^2 = z, z = alpha +- i beta: the roots pair up as w, conj(w) and -w, -conj(w).
            const double alpha = -P / 2, beta = std::sqrt(-disc) / 2;
            const double mod = std::hypot(alpha, beta);
            const double re = std::sqrt((mod + alpha) / 2);
            s[0] = -2 * re;
            s[1] = 2 * re;
            t[0] = t[1] = mod;
        }
    } else {
        // Resolvent cubic m^3 + P m^2 + (P^2/4 - R) m - Q^2/8 = 0 has a positive root.
        const double m = CubicRealRoot(P, P * P / 4 - R, -Q * Q / 8);
        // As Q is nonzero, m is positive and w can be a divisor. y^4 - 4y + 3 gives m = 2, w = 2
        // and the factors y^2 + 2y + 3 and y^2 - 2y + 1.
        const double w = std::sqrt(2 * m);
        s[0] = w;
        t[0] = P / 2 + m - Q / (2 * w);
        s[1] = -w;
        t[1] = P / 2 + m + Q / (2 * w);
    }
    for (int i = 0; i < 2; ++i) {
        p[i] = s[i] + 2 * sh; // y = x + d/4
        q[i] = sh * sh + s[i] * sh + t[i];
    }
    if (ImaginaryPart(p[1], q[1]) > ImaginaryPart(p[0], q[0])) {
        std::swap(p[0], p[1]);
        std::swap(q[0], q[1]);
    }
}

// Fixes the results on the axes: (0, 0) gives 0, and negative x gives +pi even for y = -0.0, where
// std::atan2 returns -pi.
double GuardedAtan2(double y, double x) {
    if (y != 0 && x != 0)
        return std::atan2(y, x);
    if (y == 0)
        return x > 0 ? 0.0 : (x < 0 ? kPi : 0.0);
    return y > 0 ? kPi / 2 : -kPi / 2;
}

double IntPower(double x, int n) {
    // Widening before the negation keeps the most negative int from overflowing.
    unsigned long long e = n < 0 ? -static_cast<long long>(n) : n;
    double result = 1, base = x;
    // Squares and multiplies over the bits of e: x = 2, n = -3 collects 2 * 4 = 8 and returns 1 /
    // 8.
    while (e) {
        if (e & 1)
            result *= base;
        base *= base;
        e >>= 1;
    }
    return n < 0 ? 1 / result : result;
}

// Adds an offset chosen by a to a base chosen by b: a = 3, b = 2, d = 0 gives 48 + 3 = 51. For d =
// 3 or 7, a is ignored, and two pairs of b and d have codes of their own. Unlisted values of a or
// b contribute 0.
int CodeMapping(int a, int b, int d) {
    int base;
    switch (b) {
    case 0:
        base = 40;
        break;
    case 1:
        base = 96;
        break;
    case 2:
        base = 48;
        break;
    case 3:
        base = 80;
        break;
    case 4:
        base = 128;
        break;
    case 5:
        base = 72;
        break;
    default:
        base = 0;
    }
    if (d == 3 || d == 7) {
        if (d == 3 && b == 0)
            return 42;
        if (d == 7 && b == 2)
            return 50;
        return base;
    }
    int term;
    switch (a) {
    case 1:
        term = 4;
        break;
    case 2:
        term = 1;
        break;
    case 3:
        term = 3;
        break;
    case 4:
        term = 16;
        break;
    case 6:
        term = 8;
        break;
    default:
        term = 0;
    }
    return base + term;
}

} // namespace tarvis
