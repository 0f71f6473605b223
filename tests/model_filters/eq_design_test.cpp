/*
 * Checks the equaliser section designers at 96 kHz, mostly by evaluating a designed section's gain
 * and phase at chosen frequencies. Design wraps the dispatcher that picks a filter by type number,
 * and some tests call the specific designers directly to compare both routes. Degenerate settings
 * must end in one of three plain forms: identity, zero or a pure gain, each recognised by its own
 * helper. The last test runs all ten types through bad arguments and requires finite, stable
 * coefficients.
 */
#include "model/eq_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace eq_design_test {

namespace {

constexpr double kFs = 96000.0;

// A magnitude of exactly 0 gives minus infinity, which still satisfies the upper bounds used for
// the notch.
double GainDb(const BiquadSection& s, double f) {
    return 20.0 * std::log10(EvaluateSection(s, f, kFs).magnitude);
}

double PhaseDeg(const BiquadSection& s, double f) {
    return EvaluateSection(s, f, kFs).phase * 180.0 / std::numbers::pi;
}

// Compared exactly on purpose: a section meant to do nothing must not colour the signal through
// rounding.
bool IsIdentity(const BiquadSection& s) {
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a0 == 1.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

// Silence keeps a0 at 1, so dividing by it stays valid.
bool IsZero(const BiquadSection& s) {
    return s.b0 == 0.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a0 == 1.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

// The whole gain sits in b0, for example 10^(6 / 20) = 1.995 for 6 dB. Only b0 gets a tolerance;
// the other coefficients must match exactly.
bool IsPlainGain(const BiquadSection& s, double gainDb) {
    return std::abs(s.b0 - std::pow(10.0, gainDb / 20.0)) < 1e-15 && s.b1 == 0.0 && s.b2 == 0.0 &&
           s.a0 == 1.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

// Gain is in dB, phase in degrees and bw in Hz. Each type uses only some of the arguments, so the
// tests pass fillers for the rest.
BiquadSection Design(int type, double f, double gain, double q, double phase, double bw) {
    BiquadSection s;
    DesignEqSection(type, f, gain, q, phase, bw, &s, kFs);
    return s;
}

TEST(EqSection, BellHasItsGainAtItsFrequencyAndIsIdentityAtZeroDb) {
    for (double f : {50.0, 1000.0, 15000.0}) {
        for (double gain : {-12.0, -3.0, 6.0, 12.0}) {
            const BiquadSection s = Design(kEqBell, f, gain, 4.0, 0.0, 0.0);
            EXPECT_NEAR(GainDb(s, f), gain, 1e-9) << f << " " << gain;
            EXPECT_NEAR(GainDb(s, 1.0), 0.0, 0.01);
        }
        EXPECT_TRUE(IsIdentity(Design(kEqBell, f, 0.0, 4.0, 0.0, 0.0)));
    }
}

// The frequency between lo and hi where the bell's gain crosses level (gain falls
// monotonically from the centre outwards).
double Crossing(const BiquadSection& s, double lo, double hi, double level, bool rising) {
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        const bool above = std::abs(GainDb(s, mid)) > std::abs(level);
        if (above == rising) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return 0.5 * (lo + hi);
}

TEST(EqSection, BellIsFOverQWideAtGainOverRootTwo) {
    for (double gain : {-9.0, 6.0}) {
        for (double q : {0.7, 2.0, 8.0}) {
            const double f = 2000.0;
            const BiquadSection s = Design(kEqBell, f, gain, q, 0.0, 0.0);
            // The width is measured where the dB value, not the amplitude, has dropped by sqrt(2):
            // a 6 dB bell is measured at 4.243 dB. With q = 2 the edges must then lie 2000 / 2 =
            // 1000 Hz apart.
            const double level = gain / std::sqrt(2.0);
            const double low = Crossing(s, 1.0, f, level, true);
            const double high = Crossing(s, f, 47999.0, level, false);
            EXPECT_NEAR(high - low, f / q, 1e-6 * f) << gain << " " << q;
        }
    }
}

TEST(EqSection, BellWiderThanTheBandIsAPlainGain) {
    // 20000 / 0.1 asks for a width of 200000 Hz, far beyond the 48000 Hz band, so the bell covers
    // everything evenly.
    EXPECT_TRUE(IsPlainGain(Design(kEqBell, 20000.0, 6.0, 0.1, 0.0, 0.0), 6.0));
    // Q <= 0 is taken as the same unbounded width instead of an unstable section.
    EXPECT_TRUE(IsPlainGain(Design(kEqBell, 1000.0, -4.0, 0.0, 0.0, 0.0), -4.0));
    EXPECT_TRUE(IsPlainGain(Design(kEqBell, 1000.0, -4.0, -2.0, 0.0, 0.0), -4.0));
}

TEST(EqSection, GraphicBandReachesItsGainAtItsFrequency) {
    BiquadSection s;
    DesignGraphicEqBand(1000.0, 9.0, &s, kFs);
    EXPECT_NEAR(GainDb(s, 1000.0), 9.0, 1e-9);
    // A band placed at fs/2 is left out as an identity, whatever its gain.
    DesignGraphicEqBand(48000.0, 9.0, &s, kFs);
    EXPECT_TRUE(IsIdentity(s));
}

TEST(EqSection, ShelvesReachHalfTheirGainAtTheCorner) {
    for (int order : {1, 2}) {
        for (double gain : {-9.0, 6.0}) {
            BiquadSection low, high;
            DesignLowShelf(1000.0, gain, order, &low, kFs);
            DesignHighShelf(1000.0, gain, order, &high, kFs);
            // Half is meant in dB: a 6 dB shelf reads 3 dB at its corner, for both orders.
            EXPECT_NEAR(GainDb(low, 1000.0), gain / 2.0, 1e-9) << order;
            EXPECT_NEAR(GainDb(high, 1000.0), gain / 2.0, 1e-9) << order;
            // Each shelf is checked at both ends of the band: full gain on its own side and 0 dB
            // on the other.
            EXPECT_NEAR(GainDb(low, 1e-3), gain, 1e-6);
            EXPECT_NEAR(GainDb(low, kFs / 2.0), 0.0, 1e-6);
            EXPECT_NEAR(GainDb(high, kFs / 2.0), gain, 1e-6);
            EXPECT_NEAR(GainDb(high, 1e-3), 0.0, 1e-6);
        }
    }
    // A flat second-order shelf is not normalised: numerator equals denominator.
    BiquadSection flat;
    DesignLowShelf(500.0, 0.0, 2, &flat, kFs);
    EXPECT_NE(flat.a0, 1.0);
    // Equal numerator and denominator still give unit gain, but IsIdentity would reject this
    // section because a0 is not 1.
    EXPECT_DOUBLE_EQ(flat.b0, flat.a0);
    EXPECT_DOUBLE_EQ(flat.b1, flat.a1);
    EXPECT_DOUBLE_EQ(flat.b2, flat.a2);
}

TEST(EqSection, MovedShelvesShiftTheirCornerByGainOverSixOctaves) {
    BiquadSection expected;
    // The shift uses the size of the gain, not its sign: -6 dB moves 1000 Hz up one octave to
    // 2000, and 12 dB moves 8000 Hz down two octaves to 2000.
    DesignLowShelf(2000.0, -6.0, 2, &expected, kFs);
    const BiquadSection low = Design(kEqLowShelfMovedUp, 1000.0, -6.0, 1.0, 0.0, 0.0);
    EXPECT_EQ(std::memcmp(&low, &expected, sizeof low), 0);
    DesignHighShelf(2000.0, 12.0, 2, &expected, kFs);
    const BiquadSection high = Design(kEqHighShelfMovedDown, 8000.0, 12.0, 1.0, 0.0, 0.0);
    EXPECT_EQ(std::memcmp(&high, &expected, sizeof high), 0);
    // Moved to or past fs/2: the low shelf is a plain gain.
    EXPECT_TRUE(IsPlainGain(Design(kEqLowShelfMovedUp, 30000.0, 6.0, 1.0, 0.0, 0.0), 6.0));
}

TEST(EqSection, ShelvesAtOrAboveHalfTheRate) {
    // A high shelf whose corner is at fs/2 yields silence, not its flat part, while a low shelf
    // beyond it covers the whole band and becomes a plain gain.
    for (int type : {kEqFirstOrderHighShelf, kEqHighShelf}) {
        EXPECT_TRUE(IsZero(Design(type, 48000.0, 3.0, 1.0, 0.0, 0.0))) << type;
    }
    for (int type : {kEqFirstOrderLowShelf, kEqLowShelf}) {
        EXPECT_TRUE(IsPlainGain(Design(type, 50000.0, 3.0, 1.0, 0.0, 0.0), 3.0)) << type;
    }
}

TEST(EqSection, AllPassesKeepUnitGainAndSetThePhase) {
    const BiquadSection first = Design(kEqFirstOrderAllPass, 1000.0, 0.0, 1.0, 90.0, 0.0);
    EXPECT_NEAR(GainDb(first, 1000.0), 0.0, 1e-12);
    EXPECT_NEAR(GainDb(first, 17000.0), 0.0, 1e-12);
    EXPECT_NEAR(PhaseDeg(first, 1000.0), 90.0, 1e-9);
    // A half-turn at any frequency is the same as a sign change, so the result is exactly -1 with
    // no frequency dependence.
    const BiquadSection inversion = Design(kEqFirstOrderAllPass, 1000.0, 0.0, 1.0, -180.0, 0.0);
    EXPECT_EQ(inversion.b0, -1.0);
    EXPECT_EQ(inversion.b1, 0.0);
    EXPECT_EQ(inversion.a0, 1.0);
    for (double q : {0.5, 1.0, 4.0}) {
        const BiquadSection second = Design(kEqSecondOrderAllPass, 2000.0, 0.0, q, -180.0, 0.0);
        EXPECT_NEAR(GainDb(second, 2000.0), 0.0, 1e-12);
        // +180 and -180 degrees are the same angle and rounding may produce either, hence the
        // absolute value.
        EXPECT_NEAR(std::abs(PhaseDeg(second, 2000.0)), 180.0, 1e-6) << q;
    }
    const BiquadSection near = Design(kEqSecondOrderAllPass, 2000.0, 0.0, 1.0, -90.0, 0.0);
    // The second-order form is only required to come within 5 degrees of a phase other than -180.
    EXPECT_NEAR(PhaseDeg(near, 2000.0), -90.0, 5.0);
    EXPECT_TRUE(IsIdentity(Design(kEqFirstOrderAllPass, 1000.0, 0.0, 1.0, 0.0, 0.0)));
}

TEST(EqSection, NotchTakesQFromTheBandwidth) {
    BiquadSection direct;
    DesignNotch(1000.0, 10.0, &direct, kFs);
    // A bandwidth of 100 Hz at 1000 Hz means Q = 10; the q argument of 1 must have no influence.
    const BiquadSection viaType = Design(kEqNotch, 1000.0, 0.0, 1.0, 0.0, 100.0);
    EXPECT_EQ(std::memcmp(&direct, &viaType, sizeof direct), 0);
    EXPECT_LT(GainDb(direct, 1000.0), -200.0);
    // -3 dB at the edges f (sqrt(1 + 1/(4 Q^2)) +- 1/(2 Q)), about 951 and 1051 Hz.
    EXPECT_NEAR(GainDb(direct, 1000.0 * (std::sqrt(1.0025) + 0.05)), -3.0103, 0.01);
    EXPECT_NEAR(GainDb(direct, 1000.0 * (std::sqrt(1.0025) - 0.05)), -3.0103, 0.01);
    DesignNotch(1000.0, 10.0, &direct, 0.0);
    EXPECT_TRUE(IsZero(direct));
    // Bandwidth 0 makes Q infinite: a notch of no width is the identity, not a
    // resonator whose poles sit on the unit circle.
    EXPECT_TRUE(IsIdentity(Design(kEqNotch, 1000.0, 0.0, 1.0, 0.0, 0.0)));
    // An infinite Q makes the bell infinitely narrow, so its 6 dB apply nowhere.
    EXPECT_TRUE(IsIdentity(Design(kEqBell, 1000.0, 6.0, std::numeric_limits<double>::infinity(), 0.0, 0.0)));
}

TEST(EqSection, UnknownTypeLeavesTheSectionAlone) {
    // Six distinct values make any overwrite visible; 10 and -1 lie just outside the valid types 0
    // to 9.
    BiquadSection s{1, 2, 3, 4, 5, 6};
    DesignEqSection(10, 1000.0, 6.0, 1.0, 0.0, 0.0, &s, kFs);
    DesignEqSection(-1, 1000.0, 6.0, 1.0, 0.0, 0.0, &s, kFs);
    EXPECT_EQ(s.b0, 1.0);
    EXPECT_EQ(s.a2, 6.0);
}

TEST(EqSection, BadArgumentsGiveFiniteStableSections) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double f, gain, q, phase, bw;
    };
    // Phases are lags (record phase <= 0): a first-order all-pass can only lag 0..180.
    const Case cases[] = {
        {1000.0, 6.0, 0.0, 0.0, 0.0},    {1000.0, 6.0, -1.0, -45.0, -100.0}, {0.0, 6.0, 1.0, -45.0, 10.0},
        {-100.0, 6.0, 1.0, -45.0, 10.0}, {48000.0, 6.0, 1.0, -45.0, 10.0},   {90000.0, 6.0, 1.0, -45.0, 10.0},
        {nan, 6.0, 1.0, -45.0, 10.0},    {1000.0, 6.0, nan, -45.0, nan},     {1000.0, 6.0, 1.0, -720.0, 10.0},
        {1000.0, nan, 1.0, nan, 10.0},   {1000.0, 6.0, 1.0, -45.0, 0.0},
    };
    for (int type = 0; type <= 9; ++type) {
        for (const Case& c : cases) {
            BiquadSection s;
            DesignEqSection(type, c.f, c.gain, c.q, c.phase, c.bw, &s, kFs);
            const double taps[] = {s.b0, s.b1, s.b2, s.a0, s.a1, s.a2};
            for (double t : taps)
                ASSERT_TRUE(std::isfinite(t)) << "type " << type << " f " << c.f << " q " << c.q;
            // Poles inside the unit circle (or on it only for the flat degenerate cases).
            const double a1 = s.a1 / s.a0, a2 = s.a2 / s.a0;
            // Together with the next check this is the stability triangle of a second-order
            // section after division by a0: |a2| <= 1 and |a1| <= 1 + a2. With a2 = 0.5, a1 may
            // reach 1.5. The 1e-12 allows for rounding at the border.
            EXPECT_LE(std::abs(a2), 1.0 + 1e-12) << "type " << type << " f " << c.f;
            EXPECT_LE(std::abs(a1), 1.0 + a2 + 1e-12) << "type " << type << " f " << c.f;
        }
        BiquadSection s;
        // A negative rate is refused for every type with a zero section, even where the other
        // arguments are valid.
        DesignEqSection(type, 1000.0, 6.0, 1.0, 30.0, 100.0, &s, -96000.0);
        EXPECT_TRUE(IsZero(s)) << type;
    }
}

} // namespace

} // namespace eq_design_test
