/*
 * Turns corner frequencies and slopes into biquad cascades or FIR taps. DesignIirCrossover passes
 * each side to its family's designer, which writes straight into the crossover's section array.
 * The steeper Linkwitz-Riley designs form a denominator polynomial in y = z^-1 and split it into
 * real factors with SolveCubic or SolveQuartic. DesignFirCrossover merely records a recipe in each
 * FirTaps; the taps are computed under a mutex when they are first read.
 */
#include "model/crossover_design.h"

#include "dsp/fir.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxButterworthOrder = 8; // 48 dB/oct: four sections per side

// Both ends are excluded because tan(pi f / fs) is zero at 0 and has its pole at fs/2. A NaN
// corner fails too.
bool CornerInBand(double f, double fs) {
    return f > 0.0 && f < fs / 2.0 && fs > 0.0;
}

// A side whose corner lies outside the band: `count` sections that output silence.
int WriteSilentSide(BiquadSection* out, int count) {
    // The sections run in series, so one zero section silences them all and the rest can pass the
    // signal through.
    SetZeroSection(&out[0]);
    for (int i = 1; i < count; ++i)
        SetIdentitySection(&out[i]);
    return count;
}

int DesignButterworth(double f, double fs, int order, bool high, BiquadSection* out) {
    if (out == nullptr || order <= 0)
        return 0;
    // An odd order needs one first-order section before the biquads: order 5 gives 1 + 2 = 3
    // sections.
    const int count = order % 2 + order / 2;
    if (!CornerInBand(f, fs))
        return WriteSilentSide(out, count);
    // Taking the reciprocal for a high-pass lets both sides share the formulas below, with only
    // signs changed. At fs/4 both values are 1.
    const double a = high ? 1.0 / std::tan(std::numbers::pi * f / fs) : std::tan(std::numbers::pi * f / fs);
    int next = 0;
    if (order % 2 == 1) {
        const double e = a / (1.0 + a);
        out[next++] = high ? BiquadSection{e, -e, 0.0, 1.0, 1.0 - 2.0 * e, 0.0}
                           : BiquadSection{e, e, 0.0, 1.0, 2.0 * e - 1.0, 0.0};
    }
    for (int i = 1; i <= order / 2; ++i) {
        // The pole angle always lies between pi/2 and pi, so its cosine is negative and l stays
        // above 1. Order 2 at fs/4: theta = 3 pi/4, a = 1, l = 3.414, giving b0 = 0.293, a1 = 0
        // and a2 = 0.172.
        const double theta = (order - 1 + 2 * i) * std::numbers::pi / (2.0 * order);
        const double h = a * a;
        const double l = 1.0 - 2.0 * a * std::cos(theta) + h;
        const double a1 = high ? 2.0 * (1.0 - h) / l : 2.0 * (h - 1.0) / l;
        const double a2 = (1.0 + 2.0 * a * std::cos(theta) + h) / l;
        out[next++] = BiquadSection{h / l, (high ? -2.0 : 2.0) * h / l, h / l, 1.0, a1, a2};
    }
    return count;
}

// Linkwitz-Riley 12 and 24 dB/oct share the corner test and numerators; silent outside.
void DesignLinkwitzRiley12Or24(double f, double fs, bool high, bool fourthOrder, BiquadSection* out) {
    if (out == nullptr)
        return;
    // Outside the band c and b stay zero and a0 comes out as 1, so dividing by a0 remains defined.
    double c = 0.0;
    double b[3] = {0.0, 0.0, 0.0};
    if (fs > 0.0 && f > 0.0 && f <= fs / 2.0) {
        c = std::tan(std::numbers::pi * f / fs);
        if (high) {
            b[0] = 1.0;
            b[1] = -2.0;
            b[2] = 1.0;
        } else {
            b[0] = c * c;
            b[1] = 2.0 * c * c;
            b[2] = c * c;
        }
    }
    // The fourth-order filter is a second-order Butterworth squared, hence two equal sections; the
    // second-order one is a squared first-order filter in a single biquad. a0 is not normalised
    // here: at c = 1 it is 3.414 or 4.
    if (fourthOrder) {
        const double r2 = std::sqrt(2.0);
        out[0] =
            BiquadSection{b[0], b[1], b[2], 1.0 + r2 * c + c * c, 2.0 * c * c - 2.0, 1.0 - r2 * c + c * c};
        out[1] = out[0];
    } else {
        out[0] = BiquadSection{
            b[0], b[1], b[2], (1.0 + c) * (1.0 + c), 2.0 * (1.0 + c) * (c - 1.0), (c - 1.0) * (c - 1.0)};
    }
}

// Near fs/4 the factoring of the 36 dB/oct prototype divides by a vanishing d3 (exactly
// zero at fs/4); there the cascade is built directly as the squared third-order
// Butterworth, the same filter without the ill-conditioned normalisation.
void DesignSquaredButterworth3(double f, double fs, bool high, BiquadSection* out) {
    BiquadSection half[2];
    DesignButterworth(f, fs, 3, high, half);
    const BiquadSection& p = half[0]; // first-order section, squared into one biquad
    // Squares numerator and denominator as polynomials: (b0 + b1 y)^2 has the coefficients b0^2, 2
    // b0 b1 and b1^2.
    out[0] = BiquadSection{p.b0 * p.b0, 2.0 * p.b0 * p.b1, p.b1 * p.b1, 1.0, 2.0 * p.a1, p.a1 * p.a1};
    // The biquad of the third-order filter appears twice, which completes the square.
    out[1] = half[1];
    out[2] = half[1];
}

void DesignLinkwitzRiley36(double f, double fs, bool high, BiquadSection* out) {
    if (out == nullptr)
        return;
    if (!CornerInBand(f, fs)) {
        WriteSilentSide(out, 3);
        return;
    }
    // tan(pi/4) is not exactly 1 in floating point. Setting c to 1 makes d3 exactly -1 + 2 - 2 + 1
    // = 0, so fs/4 reliably takes the branch below.
    const double c = (fs == 4.0 * f) ? 1.0 : std::tan(std::numbers::pi * f / fs);
    const double c2 = c * c, c3 = c2 * c;
    // d0 to d3 are the coefficients of 1, y, y^2 and y^3 in the third-order Butterworth
    // denominator after the bilinear transform. The filter is the square of that third-order one.
    const double d0 = 1.0 + 2.0 * c + 2.0 * c2 + c3;
    const double d1 = -3.0 - 2.0 * c + 2.0 * c2 + 3.0 * c3;
    const double d2 = 3.0 - 2.0 * c - 2.0 * c2 + 3.0 * c3;
    const double d3 = -1.0 + 2.0 * c - 2.0 * c2 + c3;
    // Within about 1 Hz of fs/4 the normalised factoring loses more than 1e-8.
    if (std::abs(d3) <= 1e-5 * std::abs(d0)) {
        DesignSquaredButterworth3(f, fs, high, out);
        return;
    }
    double r = 0.0, q = 0.0, p = 0.0;
    // The solver expects a leading coefficient of 1, hence the division by d3. Note its output
    // order: r, q, p.
    SolveCubic(d0 / d3, d1 / d3, d2 / d3, &r, &q, &p);
    // (y + r)^2 divided by r^2, which makes a0 equal 1. The linear factor is squared here, while
    // the quadratic factor is squared by using its section twice.
    const BiquadSection pole{0.0, 0.0, 0.0, 1.0, 2.0 / r, 1.0 / (r * r)};
    const BiquadSection pair{0.0, 0.0, 0.0, 1.0, p / q, 1.0 / q};
    out[0] = pole;
    out[1] = pair;
    if (high) {
        // Leading coefficient of (1 - y)^3. The gain n3 / d3 sits in the section that is copied to
        // out[2], so the cascade carries its square, as the squared filter requires.
        const double n3 = -1.0;
        out[0].b0 = 1.0 / (r * r);
        out[0].b1 = -2.0 / (r * r);
        out[0].b2 = 1.0 / (r * r);
        out[1].b0 = n3 / d3 / q;
        out[1].b1 = -2.0 * n3 / d3 / q;
        out[1].b2 = n3 / d3 / q;
    } else {
        const double n[4] = {c3, 3.0 * c3, 3.0 * c3, c3};
        double rn = 0.0, qn = 0.0, pn = 0.0;
        // The numerator is c3 (1 + y)^3, a triple root at -1, so the factors come out as rn = 1,
        // pn = 2 and qn = 1 apart from rounding.
        SolveCubic(n[0] / n[3], n[1] / n[3], n[2] / n[3], &rn, &qn, &pn);
        out[0].b0 = rn * rn / (r * r);
        out[0].b1 = 2.0 * rn / (r * r);
        out[0].b2 = 1.0 / (r * r);
        out[1].b0 = c3 / d3 * qn / q;
        out[1].b1 = c3 / d3 * pn / q;
        out[1].b2 = c3 / d3 / q;
    }
    out[2] = out[1];
}

void DesignLinkwitzRiley48(double f, double fs, bool high, BiquadSection* out) {
    if (out == nullptr)
        return;
    if (!CornerInBand(f, fs)) {
        WriteSilentSide(out, 4);
        return;
    }
    const double c = std::tan(std::numbers::pi * f / fs);
    const double c2 = c * c, c3 = c2 * c, c4 = c3 * c;
    // Coefficients of the fourth-order Butterworth denominator in y. d4 stays positive for every
    // positive c (0.188 at c = 1), so no special case is needed at fs/4, unlike in the 36 dB/oct
    // design.
    const double d0 = 1.0 + 2.613 * c + 3.414 * c2 + 2.613 * c3 + c4;
    const double d1 = -4.0 - 5.226 * c + 5.226 * c3 + 4.0 * c4;
    const double d2 = 6.0 - 6.828 * c2 + 6.0 * c4;
    const double d3 = -4.0 + 5.226 * c - 5.226 * c3 + 4.0 * c4;
    const double d4 = 1.0 - 2.613 * c + 3.414 * c2 - 2.613 * c3 + c4;
    double p1 = 0.0, q1 = 0.0, p2 = 0.0, q2 = 0.0;
    SolveQuartic(d0 / d4, d1 / d4, d2 / d4, d3 / d4, &p1, &q1, &p2, &q2, 0.0);
    // Each quadratic factor y^2 + p y + q is divided by q to make a0 equal 1.
    out[0] = BiquadSection{0.0, 0.0, 0.0, 1.0, p1 / q1, 1.0 / q1};
    out[1] = BiquadSection{0.0, 0.0, 0.0, 1.0, p2 / q2, 1.0 / q2};
    if (high) {
        // (1 - y)^4 has leading coefficient +1. The gain n4 / d4 goes into the first section
        // alone; the copy in out[2] then squares it.
        const double n4 = 1.0;
        out[0].b0 = n4 / d4 / q1;
        out[0].b1 = -2.0 * n4 / d4 / q1;
        out[0].b2 = n4 / d4 / q1;
        out[1].b0 = 1.0 / q2;
        out[1].b1 = -2.0 / q2;
        out[1].b2 = 1.0 / q2;
    } else {
        const double n[5] = {c4, 4.0 * c4, 6.0 * c4, 4.0 * c4, c4};
        double pn1 = 0.0, qn1 = 0.0, pn2 = 0.0, qn2 = 0.0;
        // The numerator c4 (1 + y)^4 splits into two factors y^2 + 2y + 1, the repeated-root case
        // of the solver.
        SolveQuartic(n[0] / n[4], n[1] / n[4], n[2] / n[4], n[3] / n[4], &pn1, &qn1, &pn2, &qn2, 0.0);
        out[0].b0 = c4 / d4 * qn1 / q1;
        out[0].b1 = c4 / d4 * pn1 / q1;
        out[0].b2 = c4 / d4 / q1;
        out[1].b0 = qn2 / q2;
        out[1].b1 = pn2 / q2;
        out[1].b2 = 1.0 / q2;
    }
    // The whole fourth-order cascade is run twice, which makes the eighth-order filter.
    out[2] = out[0];
    out[3] = out[1];
}

// Sections of one side written from out; -1 when the family does not accept the slope.
int DesignSide(int family, bool high, double f, int slope, double fs, BiquadSection* out) {
    switch (family) {
    case kFamilyButterworth: {
        // Six dB/oct per order: 18 gives order 3, and 60 is held at 8. A slope below 6 gives order
        // 0 and no sections, which is a valid count, unlike -1.
        const int order = std::min(slope / 6, kMaxButterworthOrder);
        return high ? DesignButterworthHighPass(f, fs, order, out)
                    : DesignButterworthLowPass(f, fs, order, out);
    }
    case kFamilyLinkwitzRiley:
        switch (slope) {
        case 12:
            high ? DesignLinkwitzRileyHighPass12(f, fs, out) : DesignLinkwitzRileyLowPass12(f, fs, out);
            return 1;
        case 24:
            high ? DesignLinkwitzRileyHighPass24(f, fs, out) : DesignLinkwitzRileyLowPass24(f, fs, out);
            return 2;
        case 36:
            high ? DesignLinkwitzRileyHighPass36(f, fs, out) : DesignLinkwitzRileyLowPass36(f, fs, out);
            return 3;
        case 48:
            high ? DesignLinkwitzRileyHighPass48(f, fs, out) : DesignLinkwitzRileyLowPass48(f, fs, out);
            return 4;
        default:
            return -1;
        }
    case kFamilyBessel:
        // Bessel designs stop at order 6, so a slope of 48 (order 8) yields a single silent
        // section.
        return DesignBesselSections(high ? 1 : 0, f, fs, slope / 6, out);
    default:
        return -1;
    }
}

} // namespace

void DesignIirCrossover(IirCrossover* crossover, int fs) {
    if (crossover == nullptr)
        return;
    // The reset covers the full array, so when a check below returns early, sections counted by an
    // older sectionCount pass the signal unchanged.
    for (BiquadSection& s : crossover->sections)
        SetIdentitySection(&s);
    if (fs <= 0)
        return;
    if (crossover->family < kFamilyButterworth || crossover->family > kFamilyBessel)
        return;
    BiquadSection* out = crossover->sections.data();
    const double rate = fs;
    const int family = crossover->family;
    switch (crossover->passType) {
    case kPassNone:
        // One identity section is counted even without a filter, so the polarity flip at the end
        // has something to act on.
        crossover->sectionCount = 1;
        break;
    case kPassLowPass:
    case kPassHighPass: {
        const bool high = crossover->passType == kPassHighPass;
        const int n =
            DesignSide(family, high, high ? crossover->highPassFrequency : crossover->lowPassFrequency,
                       high ? crossover->highPassSlope : crossover->lowPassSlope, rate, out);
        // A refused slope keeps the earlier count, over sections that are all identity by now.
        if (n >= 0)
            crossover->sectionCount = n;
        break;
    }
    case kPassBandPass: {
        // Each side is at most four sections, so both fit; a refused side adds none.
        const int low = std::max(
            0, DesignSide(family, false, crossover->lowPassFrequency, crossover->lowPassSlope, rate, out));
        // Written directly behind the low side: Linkwitz-Riley slopes of 24 and 48 fill sections 0
        // to 1 and 2 to 5, six in all.
        const int high = std::max(0, DesignSide(family, true, crossover->highPassFrequency,
                                                crossover->highPassSlope, rate, out + low));
        crossover->sectionCount = low + high;
        break;
    }
    default:
        return;
    }
    // Negating the numerator of one section inverts the whole series; doing it to a second one
    // would cancel it.
    if (crossover->invert == 1) {
        BiquadSection& s = crossover->sections[0];
        s.b0 = -s.b0;
        s.b1 = -s.b1;
        s.b2 = -s.b2;
    }
}

int DesignButterworthLowPass(double f, double fs, int order, BiquadSection* out) {
    return DesignButterworth(f, fs, order, false, out);
}

int DesignButterworthHighPass(double f, double fs, int order, BiquadSection* out) {
    return DesignButterworth(f, fs, order, true, out);
}

void DesignLinkwitzRileyLowPass12(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley12Or24(f, fs, false, false, out);
}
void DesignLinkwitzRileyLowPass24(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley12Or24(f, fs, false, true, out);
}
void DesignLinkwitzRileyLowPass36(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley36(f, fs, false, out);
}
void DesignLinkwitzRileyLowPass48(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley48(f, fs, false, out);
}
void DesignLinkwitzRileyHighPass12(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley12Or24(f, fs, true, false, out);
}
void DesignLinkwitzRileyHighPass24(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley12Or24(f, fs, true, true, out);
}
void DesignLinkwitzRileyHighPass36(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley36(f, fs, true, out);
}
void DesignLinkwitzRileyHighPass48(double f, double fs, BiquadSection* out) {
    DesignLinkwitzRiley48(f, fs, true, out);
}

int DesignBesselSections(int highPass, double f, double fs, int order, BiquadSection* out) {
    // k scales the corner frequency of a stage and q is its quality factor. A negative q marks a
    // first-order stage.
    struct Stage {
        double k, q;
    };
    // Row order - 1, one column per section. The zero entries are not reached, because count stops
    // before them.
    static constexpr Stage kTable[6][3] = {
        {{1.0, -1.0}, {0, 0}, {0, 0}},
        {{1.27, 0.58}, {0, 0}, {0, 0}},
        {{1.32, -1.0}, {1.45, 0.69}, {0, 0}},
        {{1.6, 0.81}, {1.43, 0.52}, {0, 0}},
        {{1.5, -1.0}, {1.76, 0.92}, {1.56, 0.56}},
        {{1.9, 1.02}, {1.69, 0.61}, {1.6, 0.51}},
    };
    if (out == nullptr)
        return 0;
    if (order < 1 || order > 6) {
        SetZeroSection(&out[0]);
        return 1;
    }
    const int count = (order + 1) / 2;
    // The negated comparisons also catch NaN. A corner above fs/2 is not silenced here but limited
    // in the loop.
    if (!(f > 0.0) || !(fs > 0.0))
        return WriteSilentSide(out, count);
    for (int i = 0; i < count; ++i) {
        const Stage& stage = kTable[order - 1][i];
        // A high-pass divides by k where a low-pass multiplies: second order at 1000 Hz uses 1270
        // Hz for the low side and about 787 Hz for the high side. The limit just below fs/2 keeps
        // the tangent positive and finite.
        const double fe = std::min(highPass ? f / stage.k : f * stage.k, 0.99 * fs / 2.0);
        const double l = std::tan(std::numbers::pi * fe / fs);
        if (stage.q < 0.0) {
            const double m = 1.0 / (1.0 + l);
            const double o = highPass ? m : m * l;
            out[i] = BiquadSection{o, highPass ? -o : o, 0.0, 1.0, (l - 1.0) * m, 0.0};
        } else {
            // Both the poles and the numerator are scaled by r, so a0 is 1. The low-pass then has
            // a gain of 1 at zero frequency, the high-pass at fs/2.
            const double r = 1.0 / (l * l + l / stage.q + 1.0);
            const double o = highPass ? 1.0 : l * l;
            out[i] = BiquadSection{r * o, (highPass ? -2.0 : 2.0) * r * o, r * o,
                                   1.0,   2.0 * r * (l * l - 1.0),         r * (l * l - l / stage.q + 1.0)};
        }
    }
    return count;
}

// Factors y^3 + C y^2 + B y + A into (y + r)(y^2 + p y + q) by Cardano's method; null outputs are
// skipped. For y^3 - 1, Q is 0, R is 0.5 and D is 0.25, so S = 1 and T = 0. The real root is 1 and
// the pair -0.5 +/- 0.866i, giving r = -1, p = 1 and q = 1.
void SolveCubic(double A, double B, double C, double* r, double* q, double* p) {
    constexpr double kEps = 1e-15;
    const double Q = (3.0 * B - C * C) / 9.0;
    const double R = (9.0 * C * B - 27.0 * A - 2.0 * C * C * C) / 54.0;
    const double D = Q * Q * Q + R * R;
    double x1, u, v;
    // A non-negative D means one real root x1 and a pair u +/- iv; a negative D means three real
    // roots.
    if (D >= 0.0) {
        const double sd = std::sqrt(D);
        // cbrt accepts negative arguments, where pow with an exponent of 1/3 would return NaN.
        const double S = std::cbrt(R + sd);
        const double T = std::cbrt(R - sd);
        x1 = S + T - C / 3.0;
        u = -C / 3.0 - (S + T) / 2.0;
        v = std::sqrt(3.0) / 2.0 * (S - T);
        // Rounding residue is set to an exact zero, here and for u and v.
        if (std::abs(x1) < kEps)
            x1 = 0.0;
        if (std::abs(u) < kEps)
            u = 0.0;
        if (std::abs(v) < kEps)
            v = 0.0;
    } else if (-Q <= 1e-12 * std::max(1.0, C * C)) {
        // Rounding of a triple root: factor at -C/3.
        x1 = -C / 3.0;
        // With u equal to x1 and v zero the result is (y + C/3)^3: C = 3 gives r = 1, p = 2, q =
        // 1.
        u = -C / 3.0;
        v = 0.0;
    } else {
        // Three distinct real roots: one for the linear factor, the other two multiply
        // into the quadratic factor (y - x2)(y - x3).
        const double m = 2.0 * std::sqrt(-Q);
        // Rounding can push the ratio just past 1, where acos would return NaN.
        const double theta = std::acos(std::clamp(R / std::sqrt(-Q * Q * Q), -1.0, 1.0));
        // For y^3 - y, theta is pi/2 and m is 1.155; the angles of 30, 150 and 270 degrees give
        // the roots 1, -1 and 0, hence r = -1, p = 1, q = 0.
        x1 = m * std::cos(theta / 3.0) - C / 3.0;
        const double x2 = m * std::cos((theta + 2.0 * std::numbers::pi) / 3.0) - C / 3.0;
        const double x3 = m * std::cos((theta + 4.0 * std::numbers::pi) / 3.0) - C / 3.0;
        if (r)
            *r = -x1;
        if (p)
            *p = -(x2 + x3);
        if (q)
            *q = x2 * x3;
        return;
    }
    if (r)
        *r = -x1;
    if (p)
        *p = -2.0 * u;
    if (q)
        *q = u * u + v * v;
}

// Gives fixed angles on the axes and 0 at the origin. A negative zero in y cannot turn pi into -pi
// as it does in std::atan2, so the root branches taken in SolveQuartic do not depend on the sign
// of a zero.
double SafeAtan2(double y, double x) {
    if (y != 0.0 && x != 0.0)
        return std::atan2(y, x);
    if (y == 0.0) {
        if (x > 0.0)
            return 0.0;
        if (x < 0.0)
            return std::numbers::pi;
        return 0.0;
    }
    return y > 0.0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0;
}

namespace {

// Roots of y^4 + D y^3 + C y^2 + B y + A by simultaneous (Durand-Kerner) iteration.
std::array<std::complex<double>, 4> QuarticRoots(double A, double B, double C, double D) {
    using Complex = std::complex<double>;
    auto poly = [&](Complex y) { return (((y + D) * y + C) * y + B) * y + A; };
    std::array<Complex, 4> z;
    // The powers of this number give four distinct starts that are not symmetric about the real
    // axis. From purely real starts, real coefficients would keep every estimate real and complex
    // roots out of reach.
    const Complex seed(0.4, 0.9);
    z[0] = 1.0;
    for (size_t k = 1; k < 4; ++k)
        z[k] = z[k - 1] * seed;
    for (int iteration = 0; iteration < 500; ++iteration) {
        double change = 0.0;
        for (size_t k = 0; k < 4; ++k) {
            Complex denominator = 1.0;
            for (size_t j = 0; j < 4; ++j) {
                if (j != k)
                    denominator *= z[k] - z[j];
            }
            // Two estimates coincide; this one is left alone for the pass instead of dividing by
            // zero.
            if (denominator == Complex(0.0, 0.0))
                continue;
            const Complex step = poly(z[k]) / denominator;
            // Updated in place, so the remaining estimates of this pass already use the new value.
            z[k] -= step;
            change = std::max(change, std::abs(step));
        }
        // Repeated roots converge slowly, and the pass limit bounds the work when steps stay above
        // this threshold.
        if (change < 1e-15)
            break;
    }
    return z;
}

// Real factorisation from the roots: conjugate pairs first, real roots paired in order.
void FactorFromRoots(const std::array<std::complex<double>, 4>& roots, double* p1, double* q1, double* p2,
                     double* q2) {
    std::vector<std::complex<double>> upper;
    std::vector<double> reals;
    for (const auto& r : roots) {
        // The tolerance grows with the root's size, so a real root with a little imaginary
        // rounding still counts as real.
        if (std::abs(r.imag()) <= 1e-9 * (1.0 + std::abs(r))) {
            reals.push_back(r.real());
        } else if (r.imag() > 0.0) {
            // The conjugate in the lower half-plane is dropped, because the factor built from this
            // root already contains it.
            upper.push_back(r);
        }
    }
    std::vector<std::pair<double, double>> factors; // (p, q)
    for (const auto& r : upper)
        factors.emplace_back(-2.0 * r.real(), std::norm(r));
    // Sorting makes the pairing independent of the iteration order: roots 1, 2, 3, 4 pair as (1,
    // 2) and (3, 4), giving p = -3, q = 2 and p = -7, q = 12.
    std::sort(reals.begin(), reals.end());
    for (size_t i = 0; i + 1 < reals.size(); i += 2) {
        factors.emplace_back(-(reals[i] + reals[i + 1]), reals[i] * reals[i + 1]);
    }
    // Ensures two entries for the reads below, however the tolerance sorted the roots.
    factors.resize(2, {0.0, 0.0});
    *p1 = factors[0].first;
    *q1 = factors[0].second;
    *p2 = factors[1].first;
    *q2 = factors[1].second;
}

} // namespace

// Splits y^4 + D y^3 + C y^2 + B y + A into (y^2 + p1 y + q1)(y^2 + p2 y + q2). Ferrari's closed
// form gives one root per factor, the factors are multiplied back as a check, and numeric root
// finding takes over if they do not reproduce the coefficients. Here p comes before q, the reverse
// of SolveCubic.
void SolveQuartic(double A, double B, double C, double D, double* p1, double* q1, double* p2, double* q2,
                  double angle) {
    using Complex = std::complex<double>;
    double f[4] = {0.0, 0.0, 0.0, 0.0};
    auto put = [&] {
        if (p1)
            *p1 = f[0];
        if (q1)
            *q1 = f[1];
        if (p2)
            *p2 = f[2];
        if (q2)
            *q2 = f[3];
    };
    if (D == 0.0 && B == 0.0 && A == 1.0 && C == -2.0) {
        // (y^2 - 1)^2 with the roots -1 and 1 each in its own factor.
        f[0] = 2.0;
        f[1] = 1.0;
        f[2] = -2.0;
        f[3] = 1.0;
        put();
        return;
    }
    // Shifting y by D/4 removes the cubic term; alpha, beta and gamma are the remaining
    // coefficients. For (y + 1)^4 all three are zero and both roots come out as -D/4 = -1.
    const double alpha = -3.0 * D * D / 8.0 + C;
    const double beta = D * D * D / 8.0 - D * C / 2.0 + B;
    const double gamma = -3.0 * D * D * D * D / 256.0 + D * D * C / 16.0 - D * B / 4.0 + A;
    const double P = -alpha * alpha / 12.0 - gamma;
    const double Qr = -alpha * alpha * alpha / 108.0 + alpha * gamma / 3.0 - beta * beta / 8.0;
    const double delta = Qr * Qr / 4.0 + P * P * P / 27.0;
    // A negative delta makes the square root imaginary, so the cube root below has to be taken in
    // polar form.
    const Complex R = delta > 0.0 ? Complex(Qr / 2.0 + std::sqrt(delta), 0.0)
                                  : Complex(Qr / 2.0, std::sqrt(std::abs(delta)));
    const Complex U = std::polar(std::pow(std::abs(R), 1.0 / 3.0), SafeAtan2(R.imag(), R.real()) / 3.0);
    // With U at zero the quotient P / (3U) is undefined, so both U terms are left out.
    const Complex y =
        (U == Complex(0.0, 0.0)) ? Complex(-5.0 * alpha / 6.0, 0.0) : -5.0 * alpha / 6.0 - U + P / (3.0 * U);
    const Complex W = std::sqrt(alpha + 2.0 * y);
    // The same guard for W, which would otherwise be a zero divisor.
    const Complex betaTerm = (W == Complex(0.0, 0.0)) ? Complex(0.0, 0.0) : 2.0 * beta / W;
    const Complex Z = -(3.0 * alpha + 2.0 * y + betaTerm);
    const Complex rootZ = std::polar(std::sqrt(std::abs(Z)), SafeAtan2(Z.imag(), Z.real()) / 2.0 + angle);
    Complex x1 = -D / 4.0 + (W + rootZ) / 2.0;
    Complex x3 = -D / 4.0 + (W - rootZ) / 2.0;
    // The root with the larger imaginary part goes first, which fixes the order of the two
    // factors.
    if (std::abs(x1.imag()) < std::abs(x3.imag()))
        std::swap(x1, x3);
    // A root x and its conjugate multiply to y^2 - 2 Re(x) y + |x|^2; std::norm is the squared
    // magnitude.
    f[0] = -2.0 * x1.real();
    f[1] = std::norm(x1);
    f[2] = -2.0 * x3.real();
    f[3] = std::norm(x3);
    // Pairing each root with its conjugate is right for two complex pairs and a repeated
    // real pair; other real roots need their real factorisation.
    const double scale = 1.0 + std::abs(A) + std::abs(B) + std::abs(C) + std::abs(D);
    // Compares the expanded product with D, C, B and A in turn, for example p1 + p2 against D.
    const double residual = std::abs(f[0] + f[2] - D) + std::abs(f[1] + f[3] + f[0] * f[2] - C) +
                            std::abs(f[0] * f[3] + f[2] * f[1] - B) + std::abs(f[1] * f[3] - A);
    // Written as a negated test so that a NaN residual also takes the numeric route.
    if (!(residual <= 1e-6 * scale))
        FactorFromRoots(QuarticRoots(A, B, C, D), &f[0], &f[1], &f[2], &f[3]);
    put();
}

// ---- FIR ----

int DesignFirPrototype(double f, int slope, double* taps, int mode, double fs) {
    if (taps == nullptr)
        return 0;
    if (mode == 0) {
        std::fill(taps, taps + kFirTapCount, 0.0);
        taps[kFirCentreTap] = 1.0;
        return 0;
    }
    if (!(fs > 0.0))
        return 0;
    const bool high = mode == 2;
    if (!CornerInBand(f, fs)) {
        // The limits of the side: everything passes, or nothing.
        const bool passesAll = high ? !(f > 0.0) : f >= fs / 2.0;
        std::fill(taps, taps + kFirTapCount, 0.0);
        if (passesAll)
            taps[kFirCentreTap] = 1.0;
        return passesAll ? 1 : 0;
    }
    // At 1000 Hz a slope of 12 gives 128 and so 129 taps, and 48 gives 257, if the array holds
    // that many. Corners above 4000 Hz count as 4000. The limit is tested before the cast, because
    // a tiny corner would overflow an int.
    const double length = 128000.0 / std::min(f, 4000.0) * ((slope - 12.0) / 36.0 + 1.0);
    // Slopes far below 12 dB/oct would make the length zero or negative.
    const int n =
        length >= kFirTapCount ? kFirTapCount : std::max(1, static_cast<int>(std::floor(length)) + 1);
    // Generate at the front of the array, then move to the centre.
    std::fill(taps, taps + n, 0.0);
    dsp::FirLowpassHamming(f / fs, taps, n, true);
    if (high) {
        // The high-pass is a unit impulse minus the low-pass: the taps are negated here and 1 is
        // added at the middle.
        for (int i = 0; i < n; ++i)
            taps[i] = -taps[i];
        taps[(n - 1) / 2] += 1.0;
    }
    const int start = (kFirTapCount - n) / 2;
    // Source and target overlap with the target further right, so the copy runs from the end.
    std::copy_backward(taps, taps + n, taps + start + n);
    std::fill(taps, taps + start, 0.0);
    return n;
}

// The mutex cannot be copied, so the new object keeps its own and takes over the rest by
// assignment.
FirTaps::FirTaps(const FirTaps& other) {
    *this = other;
}

FirTaps& FirTaps::operator=(const FirTaps& other) {
    if (this == &other)
        return *this;
    recipe_ = other.recipe_;
    // Made taps come along (a copy is cheaper than a design); others are made when read.
    const bool made = other.made_.load(std::memory_order_acquire);
    if (made) {
        if (!values_)
            values_ = std::make_unique_for_overwrite<double[]>(kFirTapCount);
        std::copy(other.values_.get(), other.values_.get() + kFirTapCount, values_.get());
    }
    made_.store(made, std::memory_order_release);
    return *this;
}

const double* FirTaps::data() const {
    if (!made_.load(std::memory_order_acquire))
        Make();
    return values_.get();
}

double* FirTaps::data() {
    // as_const selects the const overload, which makes the taps first; without it this would call
    // itself.
    std::as_const(*this).data();
    // The caller can now change the values, so the recipe no longer describes them.
    recipe_.source = kWritten;
    return values_.get();
}

// Stores the request only and keeps the old buffer for reuse; a mode outside 0 to 2 becomes the
// plain impulse. It takes no lock, so no other thread may be reading the taps meanwhile.
void FirTaps::Plan(int mode, double f, int slope, double fs, bool invert) {
    recipe_ = Recipe{mode >= 0 && mode <= 2 ? mode : kImpulse, f, slope, fs, invert};
    made_.store(false, std::memory_order_release);
}

void FirTaps::Make() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second reader may have waited on the mutex while the first made the taps. The lock already
    // orders the memory, so a relaxed load is enough.
    if (made_.load(std::memory_order_relaxed))
        return;
    if (!values_)
        values_ = std::make_unique_for_overwrite<double[]>(kFirTapCount);
    double* taps = values_.get();
    std::fill(taps, taps + kFirTapCount, 0.0);
    if (recipe_.source != kZeros) {
        // This impulse stays for a negative source, or when the prototype refuses the sample rate;
        // otherwise the design overwrites it.
        taps[0] = 1.0;
        if (recipe_.source >= 0)
            DesignFirPrototype(recipe_.f, recipe_.slope, taps, recipe_.source, recipe_.fs);
        if (recipe_.invert) {
            for (int i = 0; i < kFirTapCount; ++i)
                taps[i] = -taps[i];
        }
    }
    // Comes last, since readers skip the lock once they see it set.
    made_.store(true, std::memory_order_release);
}

void DesignFirCrossover(FirCrossover* crossover, int iirHighPass, int fs) {
    if (crossover == nullptr)
        return;
    FirCrossover& x = *crossover;
    x.sections.fill(BiquadSection{});
    x.sectionCount = 0;
    if (fs <= 0) {
        // Without a usable rate both arrays become unit impulses, which pass the signal.
        x.tapsA.Plan(-1, 0.0, 0, 0.0, false);
        x.tapsB.Plan(-1, 0.0, 0, 0.0, false);
        return;
    }
    const double rate = fs;
    // A side: a prototype mode (-1 leaves the unit impulse at tap 0), its corner and slope.
    struct Side {
        int mode = -1;
        double f = 0.0;
        int slope = 0;
    };
    // With iirHighPass set, the high side goes into Butterworth sections and the returned default
    // Side leaves its taps an impulse. Identity sections come first so that those beyond
    // sectionCount have a valid a0.
    auto highPass = [&]() {
        if (iirHighPass == 0)
            return Side{2, x.highPassFrequency, x.highPassSlope};
        for (BiquadSection& s : x.sections)
            SetIdentitySection(&s);
        const int order = std::min(x.highPassSlope / 6, kMaxButterworthOrder);
        x.sectionCount = DesignButterworthHighPass(x.highPassFrequency, rate, order, x.sections.data());
        return Side{};
    };
    Side a, b;
    switch (x.passType) {
    case kPassNone:
        a = Side{0, 0.0, 12};
        break;
    case kPassLowPass:
        a = Side{1, x.lowPassFrequency, x.lowPassSlope};
        break;
    case kPassHighPass:
        a = highPass();
        break;
    case kPassBandPass:
        a = Side{1, x.lowPassFrequency, x.lowPassSlope};
        b = highPass();
        break;
    default:
        break;
    }
    // Only A carries the inversion; giving it to B as well would cancel it in a path that runs
    // both.
    x.tapsA.Plan(a.mode, a.f, a.slope, rate, x.invert == 1);
    x.tapsB.Plan(b.mode, b.f, b.slope, rate, false);
}
