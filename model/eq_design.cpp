/*
 * Turns the settings of one equaliser band into the coefficients of one second-order filter
 * section. DesignEqSection picks a design by type code and converts the settings to that design's
 * arguments; the low and high shelves meet in DesignShelf, which settles the limiting cases before
 * a first- or second-order formula runs. The designs check the output pointer first, then the
 * rate, then the settings, and write a fixed section where the formula would divide by zero or
 * lose its meaning. No state is kept between calls, so bands can be designed in any order.
 */
#include "model/eq_design.h"

#include <cmath>
#include <numbers>

namespace {

bool ValidRate(double fs) {
    // A rate that is not a number fails the comparison, so only infinity needs the second test.
    return fs > 0.0 && std::isfinite(fs);
}

void DesignFirstOrderShelf(double f, double gain, bool high, BiquadSection* out, double fs) {
    const double g = std::pow(10.0, (high ? gain : -gain) / 20.0);
    // Places the corner: o runs from -1 near 0 Hz through 0 at fs/4 towards 1 near fs/2.
    const double o = std::sin(std::numbers::pi * f / fs - std::numbers::pi / 4.0) /
                     std::sin(std::numbers::pi * f / fs + std::numbers::pi / 4.0);
    double r = 0.0;
    if (g != 1.0) {
        // r solves r^2 - 2tr + 1 = 0. The two roots multiply to 1, and taking the square root with
        // t's sign picks the one inside the unit circle: g = 2 gives t = 3 and r = 3 - sqrt(8),
        // about 0.172. Unity gain keeps r = 0, since t would divide by zero.
        const double t = (g + 1.0) / (g - 1.0);
        const double sign = t / std::abs(t);
        r = t - sign * std::sqrt(t * t - 1.0);
    }
    // These weights fix the plateaus: u + v = 1 + r and v - u = g(1 - r), so before the low
    // shelf's scaling the gain is 1 at 0 Hz and g at fs/2.
    const double v = ((g + 1.0) + (1.0 - g) * r) / 2.0;
    const double u = ((1.0 - g) + (g + 1.0) * r) / 2.0;
    const double e = o * r + 1.0;
    // The low shelf is the high shelf of the inverse gain, scaled by the gain.
    const double scale = high ? e : g * e;
    *out = BiquadSection{(o * u + v) / scale, (o * v + u) / scale, 0.0, 1.0, (o + r) / e, 0.0};
}

void DesignSecondOrderShelf(double f, double gain, bool high, BiquadSection* out, double fs) {
    // The square root of the plain gain: 12 dB gives about 1.995. The shelf's plateau is a * a,
    // about 3.98, and the gain at the corner is a, half the dB value.
    const double a = std::pow(10.0, gain / 40.0);
    const double w = 2.0 * std::numbers::pi * f / fs;
    const double alpha = std::sin(w) / (2.0 * (std::sqrt(2.0) / 2.0));
    const double c = std::cos(w);
    const double s = 2.0 * std::sqrt(a) * alpha;
    if (high) {
        *out = BiquadSection{a * ((a + 1) + (a - 1) * c + s), -2.0 * a * ((a - 1) + (a + 1) * c),
                             a * ((a + 1) + (a - 1) * c - s), (a + 1) - (a - 1) * c + s,
                             2.0 * ((a - 1) - (a + 1) * c),   (a + 1) - (a - 1) * c - s};
    } else {
        *out = BiquadSection{a * ((a + 1) - (a - 1) * c + s), 2.0 * a * ((a - 1) - (a + 1) * c),
                             a * ((a + 1) - (a - 1) * c - s), (a + 1) + (a - 1) * c + s,
                             -2.0 * ((a - 1) + (a + 1) * c),  (a + 1) + (a - 1) * c - s};
    }
}

void DesignShelf(double f, double gain, int order, bool high, BiquadSection* out, double fs) {
    if (out == nullptr)
        return;
    if (!ValidRate(fs)) {
        SetZeroSection(out);
        return;
    }
    // Tested before the corner, because the moved shelves derive f from the gain and a bad gain
    // spoils both.
    if (!std::isfinite(gain)) {
        SetIdentitySection(out);
        return;
    }
    const double plainGain = std::pow(10.0, gain / 20.0);
    if (f >= fs / 2.0) {
        if (high) {
            SetZeroSection(out);
        } else {
            SetGainSection(out, plainGain);
        }
        return;
    }
    if (!(f > 0.0)) {
        // The shelf's corner is below every frequency: a low shelf affects nothing, a
        // high shelf everything.
        if (high) {
            SetGainSection(out, plainGain);
        } else {
            SetIdentitySection(out);
        }
        return;
    }
    // Here f lies strictly between 0 and fs/2, so sin(w) in the second-order design is positive.
    if (order == 1) {
        DesignFirstOrderShelf(f, gain, high, out, fs);
    } else {
        DesignSecondOrderShelf(f, gain, high, out, fs);
    }
}

// k = 2^(|2 gain / 12|): the corner of the moved shelves shifts by |gain|/6 octaves.
double ShelfShift(double gain) {
    // A cut shifts as far as a boost: 6 dB or -6 dB gives 2, 12 dB gives 4.
    return std::pow(2.0, std::abs(2.0 * gain / 12.0));
}

} // namespace

void DesignEqSection(int type, double f, double gain, double q, double phase, double bandwidth,
                     BiquadSection* out, double fs) {
    switch (type) {
    case kEqFirstOrderLowShelf:
        DesignLowShelf(f, gain, 1, out, fs);
        break;
    case kEqFirstOrderHighShelf:
        DesignHighShelf(f, gain, 1, out, fs);
        break;
    case kEqBell:
        DesignPeakingBand(f, gain, q, out, fs);
        break;
    case kEqLowShelf:
        DesignLowShelf(f, gain, 2, out, fs);
        break;
    case kEqHighShelf:
        DesignHighShelf(f, gain, 2, out, fs);
        break;
    case kEqFirstOrderAllPass:
        // The sign flips because the callee takes a lag: a phase of -90 here asks for 90 degrees
        // of lag. Q plays no part in the first-order design.
        DesignAllPassSection(1, f, 0.0, -phase, out, fs);
        break;
    case kEqSecondOrderAllPass:
        DesignAllPassSection(2, f, q, -phase, out, fs);
        break;
    case kEqNotch:
        // Bandwidth becomes Q: 1000 Hz with a 50 Hz bandwidth gives 20.
        DesignNotch(f, f / bandwidth, out, fs);
        break;
    case kEqLowShelfMovedUp:
        // 100 Hz at 12 dB designs a corner of 400 Hz. A corner pushed to fs/2 or beyond ends as
        // plain gain in DesignShelf.
        DesignLowShelf(f * ShelfShift(gain), gain, 2, out, fs);
        break;
    case kEqHighShelfMovedDown:
        DesignHighShelf(f / ShelfShift(gain), gain, 2, out, fs);
        break;
    default:
        break;
    }
}

void DesignLowShelf(double f, double gain, int order, BiquadSection* out, double fs) {
    DesignShelf(f, gain, order, false, out, fs);
}

void DesignHighShelf(double f, double gain, int order, BiquadSection* out, double fs) {
    DesignShelf(f, gain, order, true, out, fs);
}

void DesignPeakingBand(double f, double gain, double q, BiquadSection* out, double fs) {
    if (out == nullptr)
        return;
    if (!ValidRate(fs)) {
        SetZeroSection(out);
        return;
    }
    const double g = std::pow(10.0, gain / 20.0);
    // Gain at the band edges, the dB value over sqrt(2): a 6 dB bell is f / q wide where it
    // reaches about 4.24 dB.
    const double gb = std::pow(10.0, gain / std::sqrt(2.0) / 20.0);
    const double g0 = 1.0;
    // A zero-width bell (Q infinite or not a number) changes nothing.
    if (g == 1.0 || !std::isfinite(g) || !(f > 0.0) || std::isnan(q) || (std::isinf(q) && q > 0.0)) {
        SetIdentitySection(out);
        return;
    }
    // Q <= 0 reads as an unbounded bandwidth, the same limit as f/Q >= fs/2.
    if (!(q > 0.0) || f / q >= fs / 2.0) {
        SetGainSection(out, g);
        return;
    }
    const double w = 2.0 * std::numbers::pi * f / fs;
    const double t = std::tan(std::numbers::pi * f / (q * fs));
    // For a cut both differences turn negative, hence the absolute values. Unity gain would make
    // this 0/0, which is why it left earlier.
    const double beta = t * std::sqrt(std::abs(gb * gb - g0 * g0)) / std::sqrt(std::abs(g * g - gb * gb));
    const double d = 1.0 + beta;
    if (d == 0.0)
        return;
    *out = BiquadSection{(g0 + g * beta) / d,    -2.0 * g0 * std::cos(w) / d,
                         (g0 - g * beta) / d,    1.0,
                         -2.0 * std::cos(w) / d, (1.0 - beta) / d};
}

void DesignGraphicEqBand(double f, double gain, BiquadSection* out, double fs) {
    if (out == nullptr)
        return;
    if (!ValidRate(fs)) {
        SetZeroSection(out);
        return;
    }
    if (f == fs / 2.0 || !(f > 0.0) || f > fs / 2.0 || !std::isfinite(gain)) {
        SetIdentitySection(out);
        return;
    }
    // A gain of -x dB turns a into 1/a, which swaps numerator and denominator, so a boost and an
    // equal cut cancel exactly apart from rounding.
    const double a = std::sqrt(std::pow(10.0, gain / 20.0));
    const double w = 2.0 * std::numbers::pi * f / fs;
    // The 1/3 is the width in octaves. The division by sin(w) relies on f being strictly inside
    // the band.
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * (1.0 / 3.0) * w / std::sin(w));
    const double d = 1.0 + alpha / a;
    *out = BiquadSection{(1.0 + alpha * a) / d,  -2.0 * std::cos(w) / d, (1.0 - alpha * a) / d, 1.0,
                         -2.0 * std::cos(w) / d, (1.0 - alpha / a) / d};
}

void DesignNotch(double f, double q, BiquadSection* out, double fs) {
    if (out == nullptr)
        return;
    if (!ValidRate(fs)) {
        SetZeroSection(out);
        return;
    }
    // A notch of no width (bandwidth 0 gives Q = inf) or outside the band removes nothing.
    if (!(q > 0.0) || !std::isfinite(q) || !(f > 0.0) || f >= fs / 2.0) {
        SetIdentitySection(out);
        return;
    }
    const double w = 2.0 * std::numbers::pi * f / fs;
    // A higher Q brings the poles closer to the zeros, which sit on the unit circle at f, and so
    // narrows the notch.
    const double alpha = std::sin(w) / (2.0 * q);
    const double d = 1.0 + alpha;
    *out = BiquadSection{1.0 / d, -2.0 * std::cos(w) / d, 1.0 / d,
                         1.0,     -2.0 * std::cos(w) / d, (1.0 - alpha) / d};
}

void DesignAllPassSection(int order, double f, double q, double phase, BiquadSection* out, double fs) {
    if (out == nullptr)
        return;
    if (!ValidRate(fs)) {
        SetZeroSection(out);
        return;
    }
    // Phase 0 has to leave here, because both orders divide by a tangent of the phase.
    if (phase == 0.0 || !(f > 0.0) || f >= fs / 2.0 || !std::isfinite(phase)) {
        SetIdentitySection(out);
        return;
    }
    const double t = std::tan(std::numbers::pi * f / fs);
    if (order == 2) {
        if (!(q > 0.0)) {
            SetIdentitySection(out);
            return;
        }
        const double g = phase * std::numbers::pi / 180.0;
        const double p1 = -0.023012067228848 * g * g - 0.086860401741833 * g + 0.5;
        const double p2 = 0.046024134457696 * g * g + 0.173720803483666 * g;
        // At 180 degrees p1 is about 0 and p2 about 1, so h is just t and Q sets only the width.
        const double h = t / std::tan(g / 4.0) * (p1 / q + p2);
        const double m = 1.0 / (h / q + 1.0 + h * h);
        // The numerator is the denominator with its coefficients reversed, which keeps the
        // magnitude at 1 whatever h is.
        const double c = (1.0 - h / q + h * h) * m;
        const double d = 2.0 * (h * h - 1.0) * m;
        // Phases near multiples of 720 degrees drive h to infinity.
        if (std::isfinite(c) && std::isfinite(d)) {
            *out = BiquadSection{c, d, 1.0, 1.0, d, c};
        } else {
            SetIdentitySection(out);
        }
        return;
    }
    // The formula would give k = -1 here, a pole and a zero cancelling on the unit circle; a plain
    // sign change is the same response without that pole.
    if (phase == 180.0) {
        SetGainSection(out, -1.0);
        return;
    }
    const double g = phase * std::numbers::pi / 180.0;
    const double tg = std::tan(g / 2.0);
    // A lag between 0 and 180 degrees makes tg positive and |k| < 1, so the pole stays inside the
    // unit circle. At f = fs/4 with 90 degrees, t and tg are both 1 and k is 0: a one-sample
    // delay.
    const double k = (t / tg - 1.0) / (t / tg + 1.0);
    *out = BiquadSection{k, 1.0, 0.0, 1.0, k, 0.0};
}
