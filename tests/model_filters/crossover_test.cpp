/*
 * Checks the IIR crossover designer by evaluating the designed sections as a cascade at 96 kHz.
 * Make fills a crossover and runs the design, Side reduces that to one low-pass or high-pass side,
 * and CascadeResponse turns the sections into a complex response. The response is compared with
 * reference fixtures or with known properties such as corner level and flat sum. Further tests
 * cover section layout, refused settings, corners outside the band, and the cubic and quartic
 * solvers.
 */
#include "model/crossover_design.h"

#include "tests/fixtures/filters/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

using filters_reference::OfKind;
// Must agree with the integer rate 96000 that Make passes to the designer, or every response would
// be read at a shifted frequency.
constexpr double kFs = 96000.0;

// Multiplies the section responses at z^-1 = e^(-j 2 pi f / fs); at f = 24000 that is -j. The
// denominator is taken with plus signs and with a0 as stored, so sections need not be normalised.
// A count of 0 yields 1, a pass-through.
std::complex<double> CascadeResponse(const BiquadSection* s, int count, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kFs);
    std::complex<double> h = 1.0;
    for (int i = 0; i < count; ++i) {
        h *= (s[i].b0 + s[i].b1 * z1 + s[i].b2 * z1 * z1) / (s[i].a0 + s[i].a1 * z1 + s[i].a2 * z1 * z1);
    }
    return h;
}

// An amplitude of 0.5 gives -6.0206 dB; a response of exactly 0 gives minus infinity.
double Db(std::complex<double> h) {
    return 20.0 * std::log10(std::abs(h));
}

// Both sides are always filled in, but only the sides chosen by pass affect the result.
IirCrossover Make(int family, int pass, int lpSlope, double lpF, int hpSlope, double hpF, int invert = 0) {
    IirCrossover x;
    x.family = family;
    x.passType = pass;
    x.lowPassSlope = lpSlope;
    x.lowPassFrequency = lpF;
    x.highPassSlope = hpSlope;
    x.highPassFrequency = hpF;
    x.invert = invert;
    DesignIirCrossover(&x, 96000);
    return x;
}

// The side that is not designed gets the placeholder 12 dB/oct at 1000 Hz.
IirCrossover Side(int family, bool high, int slope, double f) {
    return high ? Make(family, kPassHighPass, 12, 1000.0, slope, f)
                : Make(family, kPassLowPass, slope, f, 12, 1000.0);
}

// Compares the complex response with the fixture's (frequency, re, im) triples.
void ExpectResponse(const IirCrossover& x, const filters_reference::Entry& e, double tolerance) {
    for (size_t i = 0; i + 2 < e.values.size(); i += 3) {
        const std::complex<double> want(e.values[i + 1], e.values[i + 2]);
        const std::complex<double> got = CascadeResponse(x.sections.data(), x.sectionCount, e.values[i]);
        // The tolerance is absolute while the expected magnitude is at most 1 and relative above
        // that, so deep stop-band values are not held to an unreachable relative precision.
        EXPECT_LE(std::abs(got - want), tolerance * std::max(1.0, std::abs(want)))
            << e.head[0] << " " << e.head[1] << " " << e.head[2] << " " << e.head[3] << " at " << e.values[i]
            << " Hz";
    }
}

TEST(IirCrossover, ButterworthEqualsTheBilinearDesignWithPrewarping) {
    const auto entries = OfKind("butter");
    // Without the count an empty or shortened fixture would let the loop pass without checking
    // anything.
    ASSERT_EQ(entries.size(), 80u);
    for (const auto* e : entries) {
        const int order = std::stoi(e->head[2]);
        // Each order adds 6 dB/oct, so order 5 is asked for as slope 30.
        const IirCrossover x = Side(kFamilyButterworth, e->head[1] == "hp", 6 * order, std::stod(e->head[3]));
        // Rounded up because an odd order needs one first-order section: order 5 takes (5 + 1) / 2
        // = 3.
        ASSERT_EQ(x.sectionCount, (order + 1) / 2);
        ExpectResponse(x, *e, 1e-9);
    }
}

TEST(IirCrossover, LinkwitzRileyIsTheSquaredButterworth) {
    const auto entries = OfKind("lr");
    ASSERT_EQ(entries.size(), 48u);
    for (const auto* e : entries) {
        const int slope = std::stoi(e->head[2]);
        const IirCrossover x = Side(kFamilyLinkwitzRiley, e->head[1] == "hp", slope, std::stod(e->head[3]));
        // Every 12 dB/oct takes one second-order section, so 36 gives 3 and 48 gives 4.
        ASSERT_EQ(x.sectionCount, slope / 12);
        // The 48 dB/oct prototype uses coefficients rounded to three decimals; the
        // cubic factoring of the 36 dB/oct one loses a few digits at low corners.
        ExpectResponse(x, *e, slope == 48 ? 3e-4 : slope == 36 ? 1e-8 : 1e-9);
    }
}

TEST(IirCrossover, LinkwitzRileyIsMinus6dBAtItsCornerAndSumsFlat) {
    for (int slope : {12, 24, 36, 48}) {
        // The corners lie on both sides of 24000, a quarter of the rate, and include it because
        // the 36 dB/oct factoring is singular there.
        for (double f : {50.0, 1000.0, 20500.0, 24000.0, 25000.0, 30000.0, 44000.0}) {
            const IirCrossover lp = Side(kFamilyLinkwitzRiley, false, slope, f);
            // 12 and 36 dB/oct sum flat only with one side inverted.
            const int invert = (slope == 12 || slope == 36) ? 1 : 0;
            // At the corner the high-pass side of a 12 or 36 dB/oct pair is the exact negative of
            // the low-pass side, so they cancel unless one is inverted; at 24 and 48 they are
            // equal and add up to 1.
            const IirCrossover hp = Make(kFamilyLinkwitzRiley, kPassHighPass, 12, 1000.0, slope, f, invert);
            // The rounded 48 dB/oct prototype reads -6.018 dB.
            const double tolerance = slope == 48 ? 5e-3 : 1e-6;
            EXPECT_NEAR(Db(CascadeResponse(lp.sections.data(), lp.sectionCount, f)), -6.0206, tolerance)
                << slope << " " << f;
            EXPECT_NEAR(Db(CascadeResponse(hp.sections.data(), hp.sectionCount, f)), -6.0206, tolerance)
                << slope << " " << f;
            // Only the last probe is capped below fs/2. For the 44000 corner, f * 1.3 = 57200 lies
            // above it and reads as the mirror of 38800, where the magnitude must be flat as well.
            for (double probe : {f / 4.0, f / 1.3, f, f * 1.3, std::min(f * 4.0, 47000.0)}) {
                const auto sum = CascadeResponse(lp.sections.data(), lp.sectionCount, probe) +
                                 CascadeResponse(hp.sections.data(), hp.sectionCount, probe);
                EXPECT_NEAR(Db(sum), 0.0, tolerance) << slope << " " << f << " at " << probe;
            }
        }
    }
    // Without the inversion the 12 dB/oct sum has a deep notch at the corner.
    const IirCrossover lp = Side(kFamilyLinkwitzRiley, false, 12, 1000.0);
    const IirCrossover hp = Side(kFamilyLinkwitzRiley, true, 12, 1000.0);
    EXPECT_LT(
        Db(CascadeResponse(lp.sections.data(), 1, 1000.0) + CascadeResponse(hp.sections.data(), 1, 1000.0)),
        -100.0);
}

TEST(IirCrossover, ButterworthAndBesselCorners) {
    for (int slope = 6; slope <= 48; slope += 6) {
        for (bool high : {false, true}) {
            const IirCrossover x = Side(kFamilyButterworth, high, slope, 2000.0);
            // A Butterworth side has an amplitude of 1 / sqrt(2), or -3.0103 dB, at its corner for
            // every order.
            EXPECT_NEAR(Db(CascadeResponse(x.sections.data(), x.sectionCount, 2000.0)), -3.0103, 1e-3);
        }
    }
    for (int slope = 6; slope <= 36; slope += 6) {
        for (bool high : {false, true}) {
            const IirCrossover x = Side(kFamilyBessel, high, slope, 2000.0);
            EXPECT_EQ(x.sectionCount, (slope / 6 + 1) / 2);
            // Bessel corners are only roughly at -3 dB, so anything from -3.6 to -2.4 dB is
            // accepted.
            EXPECT_NEAR(Db(CascadeResponse(x.sections.data(), x.sectionCount, 2000.0)), -3.0, 0.6)
                << slope << high;
        }
    }
    // A corner scaled past 0.99 fs/2 is held there.
    const IirCrossover clamped = Side(kFamilyBessel, false, 12, 40000.0);
    BiquadSection expected[1];
    // The limit is 0.99 * 48000 = 47520, while 40000 * 1.27 = 50800 would exceed it. Dividing the
    // limit by 1.27 gives the corner whose scaled value lands on it exactly.
    DesignBesselSections(0, 0.99 * 48000.0 / 1.27, kFs, 2, expected);
    EXPECT_DOUBLE_EQ(clamped.sections[0].b0, expected[0].b0);
    EXPECT_DOUBLE_EQ(clamped.sections[0].a2, expected[0].a2);
}

TEST(IirCrossover, SectionLayoutCountsAndInversion) {
    // In a band-pass the low-pass sections come first, at 0 to 3, and the high-pass ones follow at
    // 4 to 7. This fills all eight places.
    const IirCrossover band = Make(kFamilyLinkwitzRiley, kPassBandPass, 48, 2000.0, 48, 100.0);
    EXPECT_EQ(band.sectionCount, 8);
    const IirCrossover lp = Side(kFamilyLinkwitzRiley, false, 48, 2000.0);
    const IirCrossover hp = Side(kFamilyLinkwitzRiley, true, 48, 100.0);
    for (int i = 0; i < 4; ++i) {
        // The bytes are compared, so each half must be the same computation as the single side,
        // not merely close to it.
        EXPECT_EQ(std::memcmp(&band.sections[static_cast<size_t>(i)], &lp.sections[static_cast<size_t>(i)],
                              sizeof(BiquadSection)),
                  0);
        EXPECT_EQ(std::memcmp(&band.sections[static_cast<size_t>(i) + 4],
                              &hp.sections[static_cast<size_t>(i)], sizeof(BiquadSection)),
                  0);
    }

    const IirCrossover bw18 = Side(kFamilyButterworth, true, 18, 80.0);
    EXPECT_EQ(bw18.sectionCount, 2);
    // For an odd order the first-order section comes first, recognisable by its zero b2 and a2;
    // the second-order sections follow.
    EXPECT_EQ(bw18.sections[0].b2, 0.0);
    EXPECT_EQ(bw18.sections[0].a2, 0.0);
    EXPECT_NE(bw18.sections[1].a2, 0.0);

    const IirCrossover plain = Make(kFamilyButterworth, kPassHighPass, 12, 1000.0, 24, 500.0);
    const IirCrossover inverted = Make(kFamilyButterworth, kPassHighPass, 12, 1000.0, 24, 500.0, 1);
    // Inversion negates the numerator of the first section only. Negating both sections of this 24
    // dB/oct side would cancel out, and touching the denominator would change the filter.
    EXPECT_EQ(inverted.sections[0].b0, -plain.sections[0].b0);
    EXPECT_EQ(inverted.sections[0].b1, -plain.sections[0].b1);
    EXPECT_EQ(inverted.sections[0].a1, plain.sections[0].a1);
    EXPECT_EQ(std::memcmp(&inverted.sections[1], &plain.sections[1], sizeof(BiquadSection)), 0);

    const IirCrossover none = Make(kFamilyLinkwitzRiley, kPassNone, 12, 1000.0, 12, 1000.0, 1);
    // With no filtering there is still one section, so that an inversion has a place to go: b0 =
    // -1.
    EXPECT_EQ(none.sectionCount, 1);
    EXPECT_EQ(none.sections[0].b0, -1.0);
    EXPECT_EQ(none.sections[0].a0, 1.0);
}

TEST(IirCrossover, RefusedSettingsNeverOverrunTheEightSections) {
    struct Case {
        int family, pass, lpSlope, hpSlope;
        int count; // -1: the count keeps its previous value
    };
    // A band-pass count is the sum of both sides: -12 with 24 gives 0 + 2, and Bessel 42 with 36
    // gives one zero section plus 3. A refused single side, unknown family or unknown pass type
    // leaves the count alone.
    const Case cases[] = {
        {kFamilyLinkwitzRiley, kPassBandPass, 30, 48, 4}, // refused low side adds nothing
        {kFamilyLinkwitzRiley, kPassBandPass, 48, 60, 4},
        {kFamilyLinkwitzRiley, kPassLowPass, 18, 12, -1},
        {kFamilyButterworth, kPassBandPass, 96, 96, 8},  // steeper than 48 designed at 48
        {kFamilyButterworth, kPassBandPass, -12, 24, 2}, // slope below 6: no section
        {kFamilyBessel, kPassBandPass, 42, 36, 4},       // order 7: one zero section
        {kFamilyBessel, kPassBandPass, 0, 0, 2},
        {7, kPassBandPass, 12, 12, -1},
        {kFamilyButterworth, 9, 12, 12, -1},
    };
    for (const Case& c : cases) {
        IirCrossover x;
        // No case expects 5, so a count that was kept cannot be mistaken for one that was
        // computed.
        x.sectionCount = 5;
        x.family = c.family;
        x.passType = c.pass;
        x.lowPassSlope = c.lpSlope;
        x.highPassSlope = c.hpSlope;
        x.lowPassFrequency = 4000.0;
        x.highPassFrequency = 100.0;
        DesignIirCrossover(&x, 96000);
        EXPECT_EQ(x.sectionCount, c.count < 0 ? 5 : c.count) << c.family << " " << c.pass << " " << c.lpSlope;
        EXPECT_LE(x.sectionCount, kCrossoverSectionCapacity);
        // Walks the whole array, not just the first sectionCount entries, so places the design did
        // not use must be finite too.
        for (const BiquadSection& s : x.sections) {
            for (double t : {s.b0, s.b1, s.b2, s.a0, s.a1, s.a2})
                ASSERT_TRUE(std::isfinite(t));
        }
    }
    IirCrossover x = Make(kFamilyButterworth, kPassLowPass, 24, 1000.0, 12, 100.0);
    ASSERT_EQ(x.sectionCount, 2);
    // Slope 48 would need 4 sections, so a count still at 2 shows that the call with rate 0 did
    // not update it.
    x.lowPassSlope = 48;
    DesignIirCrossover(&x, 0); // no rate: identity sections, count kept
    EXPECT_EQ(x.sectionCount, 2);
    EXPECT_EQ(x.sections[0].b0, 1.0);
    EXPECT_EQ(x.sections[0].b1, 0.0);
}

TEST(IirCrossover, CornersOutsideTheBandAreSilent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int family : {kFamilyButterworth, kFamilyLinkwitzRiley}) {
        for (int slope : {12, 24, 36, 48}) {
            // NaN is listed because it compares false with everything: a range test that looks
            // only for values too low or too high would let it through.
            for (double f : {0.0, -50.0, 48000.0, 60000.0, nan}) {
                // The 12 and 24 dB/oct Linkwitz-Riley sides take fs/2 itself as a corner.
                if (family == kFamilyLinkwitzRiley && slope <= 24 && f == 48000.0)
                    continue;
                for (bool high : {false, true}) {
                    const IirCrossover x = Side(family, high, slope, f);
                    // With no sections CascadeResponse would return 1 and the signal would pass,
                    // so silence needs at least one section.
                    ASSERT_GE(x.sectionCount, 1);
                    for (double probe : {100.0, 10000.0}) {
                        const auto h = CascadeResponse(x.sections.data(), x.sectionCount, probe);
                        // Exactly 0 is required; a tiny leftover numerator would fail.
                        EXPECT_EQ(std::abs(h), 0.0) << family << " " << slope << " " << f << " " << high;
                    }
                }
            }
        }
    }
}

TEST(IirCrossover, LinkwitzRiley36AroundAQuarterOfTheRate) {
    // The normalised factoring is singular at exactly fs/4 and ill-conditioned close to it.
    for (bool high : {false, true}) {
        // The corners sit exactly on 24000, 0.001 beside it and up to 1.5 Hz away, to cover the
        // singular point and the ill-conditioned zone around it.
        for (double f : {24000.0, 24000.001, 23999.7, 24000.9, 24001.5}) {
            const IirCrossover x = Side(kFamilyLinkwitzRiley, high, 36, f);
            ASSERT_EQ(x.sectionCount, 3);
            EXPECT_NEAR(Db(CascadeResponse(x.sections.data(), 3, f)), -6.0206, 1e-6) << f;
            BiquadSection half[2];
            // Squaring the third-order Butterworth gives the expected 36 dB/oct response without
            // using the cubic factoring under test.
            ASSERT_EQ(high ? DesignButterworthHighPass(f, kFs, 3, half)
                           : DesignButterworthLowPass(f, kFs, 3, half),
                      2);
            for (double probe : {3000.0, 20000.0, 30000.0, 45000.0}) {
                const auto bw = CascadeResponse(half, 2, probe);
                EXPECT_LT(std::abs(CascadeResponse(x.sections.data(), 3, probe) - bw * bw), 1e-8)
                    << f << " at " << probe;
            }
        }
    }
}

TEST(PolynomialSolvers, FactorsReproduceThePolynomial) {
    // (y + 2)(y^2 + 2y + 5) = y^3 + 4y^2 + 9y + 10
    double r, q, p;
    // Coefficients go in from the constant term upwards, and the result reads (y + r)(y^2 + p y +
    // q). So r is the negated root, and q is returned before p.
    SolveCubic(10.0, 9.0, 4.0, &r, &q, &p);
    EXPECT_NEAR(r, 2.0, 1e-12);
    EXPECT_NEAR(p, 2.0, 1e-12);
    EXPECT_NEAR(q, 5.0, 1e-12);
    // Three distinct real roots 1, 2, 3: (y - 1)(y - 2)(y - 3) = y^3 - 6y^2 + 11y - 6
    SolveCubic(-6.0, 11.0, -6.0, &r, &q, &p);
    // Which root is split off is left open, so the products are compared instead. Taking root 1
    // gives r = -1, p = -5, q = 6, hence r q = -6, r + p = -6 and q + r p = 11.
    EXPECT_NEAR(r * q, -6.0, 1e-9);
    EXPECT_NEAR(r + p, -6.0, 1e-9);
    EXPECT_NEAR(q + r * p, 11.0, 1e-9);
    // Rounding of a triple root at -1 (D slightly negative) factors at -C/3.
    SolveCubic(1.0 - 1e-14, 3.0 - 1e-14, 3.0, &r, &q, &p);
    // The disturbed polynomial has roots at -1 and about -1 +- 1e-7. Splitting off an outer one
    // would miss the 1e-12 bound by far.
    EXPECT_NEAR(r, 1.0, 1e-12);
    EXPECT_NEAR(p, 2.0, 1e-12);
    EXPECT_NEAR(q, 1.0, 1e-12);

    // Expands (y^2 + p1 y + q1)(y^2 + p2 y + q2) and compares it with y^4 + D y^3 + C y^2 + B y +
    // A. The sums are symmetric, so the order of the two factors does not matter.
    auto checkQuartic = [](double A, double B, double C, double D) {
        double p1, q1, p2, q2;
        SolveQuartic(A, B, C, D, &p1, &q1, &p2, &q2, 0.0);
        EXPECT_NEAR(p1 + p2, D, 1e-9) << A << B << C << D;
        EXPECT_NEAR(q1 + q2 + p1 * p2, C, 1e-9);
        EXPECT_NEAR(p1 * q2 + p2 * q1, B, 1e-9);
        EXPECT_NEAR(q1 * q2, A, 1e-9);
    };
    checkQuartic(1.0, 2.613, 3.414, 2.613); // the Butterworth prototype
    checkQuartic(1.0, 4.0, 6.0, 4.0);       // (y + 1)^4
    checkQuartic(4.0, 0.0, 5.0, 0.0);       // (y^2 + 1)(y^2 + 4)
    checkQuartic(4.0, 0.0, -5.0, 0.0);      // real roots +-1, +-2
    checkQuartic(24.0, -50.0, 35.0, -10.0); // real roots 1, 2, 3, 4
    checkQuartic(-2.0, -1.0, 1.0, 1.0);     // real roots -1, 1 and a complex pair
    double p1, q1, p2, q2;
    SolveQuartic(1.0, 0.0, -2.0, 0.0, &p1, &q1, &p2, &q2, 0.0);
    // y^4 - 2y^2 + 1 also equals (y^2 - 1)^2, but this pins the split into (y + 1)^2 and (y -
    // 1)^2, in that order and without rounding.
    EXPECT_EQ(p1, 2.0);
    EXPECT_EQ(q1, 1.0);
    EXPECT_EQ(p2, -2.0);
    EXPECT_EQ(q2, 1.0);

    EXPECT_EQ(SafeAtan2(0.0, 2.0), 0.0);
    EXPECT_EQ(SafeAtan2(0.0, -2.0), std::numbers::pi);
    EXPECT_EQ(SafeAtan2(3.0, 0.0), std::numbers::pi / 2);
    EXPECT_EQ(SafeAtan2(-3.0, 0.0), -std::numbers::pi / 2);
    // The angle of the origin is defined as 0 here; off the axes the result must equal std::atan2.
    EXPECT_EQ(SafeAtan2(0.0, 0.0), 0.0);
    EXPECT_EQ(SafeAtan2(1.0, 1.0), std::atan2(1.0, 1.0));
}

} // namespace
