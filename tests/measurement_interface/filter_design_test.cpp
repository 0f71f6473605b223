/*
 * Checks the filter designs by turning their sections into plain transfer functions in powers of
 * z^-1. Cascade multiplies the sections out, then ExpectSame compares the coefficients with stored
 * reference designs, or Response gives the gain at a chosen frequency. Comparing the product means
 * that a design may divide its factors among sections as it likes. The remaining tests check
 * polynomial factoring and small arithmetic helpers against worked values.
 */
#include "measurement_interface/filter_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace tarvis;

namespace {

using Poly = std::vector<double>;
using cd = std::complex<double>;

// Multiplies two polynomials by convolving their coefficients: {1, 2} times {1, 3} gives {1, 5,
// 6}. Neither may be empty, because the size of the result is the sum of the sizes minus one.
Poly Mul(const Poly& a, const Poly& b) {
    Poly r(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

Poly Take(const double* c, int n) {
    return Poly(c, c + n);
}

// Numerator b and denominator a; index k holds the coefficient of z^-k.
struct Tf {
    Poly b, a;
};

// The cascade as one transfer function, scaled so that a[0] = 1.
Tf Cascade(const std::vector<Tf>& sections) {
    // Starting from 1 over 1 makes an empty list a filter that changes nothing.
    Tf t{{1.0}, {1.0}};
    for (const Tf& s : sections) {
        t.b = Mul(t.b, s.b);
        t.a = Mul(t.a, s.a);
    }
    // Copied first, because the loop over t.a changes t.a[0] itself.
    double a0 = t.a[0];
    for (double& x : t.b)
        x /= a0;
    for (double& x : t.a)
        x /= a0;
    return t;
}

// The caller passes the number of sections in use, as returned by the design routine or known from
// the order. A section of order n has n + 1 coefficients on each side.
std::vector<Tf> Sections(const SectionSet& set, int count) {
    std::vector<Tf> out;
    for (int i = 0; i < count; ++i) {
        const FilterSection& s = set.sections[i];
        out.push_back({Take(s.num, s.order + 1), Take(s.den, s.order + 1)});
    }
    return out;
}

// Evaluates both polynomials on the unit circle, with zk running through the powers of z^-1. At f
// = 0 z^-1 is 1 and at fs/2 it is -1. The two sides may differ in length.
cd Response(const Tf& t, double f, double fs) {
    cd z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs), num = 0, den = 0, zk = 1;
    for (size_t k = 0; k < std::max(t.b.size(), t.a.size()); ++k, zk *= z1) {
        if (k < t.b.size())
            num += t.b[k] * zk;
        if (k < t.a.size())
            den += t.a[k] * zk;
    }
    return num / den;
}

// The sizes are checked first because the loops index both sides. The tolerance is relative, with
// a floor that is lower for b, as numerators can be very small: at 1e-6 the floor of 1e-3 applies,
// so a tol of 1e-12 allows an error of 1e-15.
void ExpectSame(const Tf& got, const Tf& want, double tol, const std::string& what) {
    ASSERT_EQ(got.b.size(), want.b.size()) << what;
    ASSERT_EQ(got.a.size(), want.a.size()) << what;
    for (size_t i = 0; i < got.b.size(); ++i)
        EXPECT_NEAR(got.b[i], want.b[i], tol * std::max(1e-3, std::abs(want.b[i]))) << what << " b" << i;
    for (size_t i = 0; i < got.a.size(); ++i)
        EXPECT_NEAR(got.a[i], want.a[i], tol * std::max(1.0, std::abs(want.a[i]))) << what << " a" << i;
}

struct Reference {
    std::string kind;
    int order;
    double f, fs;
    Tf tf;
};

// A line holds kind, order, f and fs, a bar, the numerator, a second bar and the denominator. The
// first bar is read into a variable of its own; the second switches the target to a. A file that
// cannot be opened gives an empty list, which the caller's size check catches.
std::vector<Reference> LoadReferences() {
    std::ifstream in(std::string(QHD_SOURCE_DIR) + "/tests/measurement_interface/data/butterworth.txt");
    std::vector<Reference> refs;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Reference r;
        std::string bar;
        s >> r.kind >> r.order >> r.f >> r.fs >> bar;
        std::string tok;
        Poly* into = &r.tf.b;
        while (s >> tok) {
            if (tok == "|") {
                into = &r.tf.a;
                continue;
            }
            into->push_back(std::stod(tok));
        }
        refs.push_back(r);
    }
    return refs;
}

} // namespace

TEST(Butterworth, CascadesAgreeWithReferenceDesigns) {
    std::vector<Reference> refs = LoadReferences();
    ASSERT_EQ(refs.size(), 110u);
    for (const Reference& r : refs) {
        std::ostringstream what;
        what << r.kind << " order " << r.order << " f " << r.f << " fs " << r.fs;
        // The kind steers the test: "-hp" selects high-pass, a leading "pole" the pole-based
        // routines, and a leading "exact" the wider tolerance.
        bool high = r.kind.find("-hp") != std::string::npos;
        if (r.kind.rfind("pole", 0) == 0) {
            Biquad5 num[8], den[8];
            int n = high ? ButterworthPoleHighPass(r.fs, r.f, r.order, num, den)
                         : ButterworthPoleLowPass(r.fs, r.f, r.order, num, den);
            // Orders 4 and 5 both give 3 sections. Multiplying 3 sections of 3 coefficients gives
            // 7, more than order + 1, hence the trimming below.
            ASSERT_EQ(n, r.order / 2 + 1);
            std::vector<Tf> secs;
            for (int i = 0; i < n; ++i)
                secs.push_back({Take(num[i].c, 3), Take(den[i].c, 3)});
            Tf got = Cascade(secs);
            got.b.resize(r.order + 1); // unused top powers are zero
            got.a.resize(r.order + 1);
            ExpectSame(got, r.tf, 1e-12, what.str());
            continue;
        }
        SectionSet set{};
        if (high)
            ButterworthHighPass(set, r.order, r.f, r.fs);
        else
            ButterworthLowPass(set, r.order, r.f, r.fs);
        // Orders 1 and 2 fit into one section; orders 3 and 4 take two.
        Tf got = Cascade(Sections(set, r.order <= 2 ? 1 : 2));
        if (got.a.size() > r.tf.a.size())
            got.a.resize(r.tf.a.size()); // fs = 4f: no z^-3 term
        // Covers the opposite case, where the design came out shorter than the reference, by
        // padding with zeros.
        got.a.resize(r.tf.a.size(), 0.0);
        // The order-4 prototype constants are rounded: close to the exact design, equal to its own.
        double tol = r.kind.rfind("exact", 0) == 0 ? 2e-3 : 1e-12;
        ExpectSame(got, r.tf, tol, what.str());
    }
}

TEST(Butterworth, SectionShapes) {
    SectionSet set{};
    // At fs = 4f, tan(pi f / fs) is 1, so the middle denominator term cancels: 1 + sqrt(2) + 1 =
    // 3.414, 0 and 1 - sqrt(2) + 1 = 0.586. This section is not scaled to a leading 1.
    ButterworthLowPass(set, 2, 12000, 48000);
    const FilterSection& s = set.sections[0];
    EXPECT_EQ(s.order, 2);
    EXPECT_NEAR(s.num[0], 1, 1e-15);
    EXPECT_NEAR(s.num[1], 2, 1e-15);
    EXPECT_NEAR(s.den[0], 2 + std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(s.den[1], 0, 1e-15);
    EXPECT_NEAR(s.den[2], 2 - std::sqrt(2.0), 1e-15);
    // Order 3 at fs = 4f: the denominator is second order and sits, over d2, in section 1.
    ButterworthLowPass(set, 3, 12000, 48000);
    EXPECT_EQ(set.sections[0].order, 1);
    EXPECT_EQ(set.sections[0].den[0], 1);
    EXPECT_EQ(set.sections[0].den[1], 0);
    // The whole third-order denominator is 6 + 2z^-2 at this frequency; divided by d2 = 2 it gives
    // 3 and 1.
    EXPECT_DOUBLE_EQ(set.sections[1].den[0], 3);
    EXPECT_DOUBLE_EQ(set.sections[1].den[2], 1);
    // Order 4: two second-order sections with unit leading denominators.
    ButterworthHighPass(set, 4, 1000, 48000);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(set.sections[i].order, 2);
        EXPECT_EQ(set.sections[i].den[0], 1);
    }
    Biquad5 num[3], den[3];
    ASSERT_EQ(ButterworthPoleLowPass(48000, 1000, 4, num, den), 3);
    // An even order has no single real pole, so the first of the three sections is 1 over 1 and
    // the other two carry the pole pairs.
    EXPECT_EQ(num[0].c[0], 1);
    EXPECT_EQ(num[0].c[1], 0);
    EXPECT_EQ(den[0].c[0], 1);
    EXPECT_EQ(den[0].c[1], 0);
}

TEST(LinkwitzRiley, SixDecibelsDownAtTheCrossoverForEverySlope) {
    const int slopes[] = {12, 24, 36, 48};
    // A slope of 12 dB per octave is made of two first-order filters, 24 of two second-order ones,
    // 36 and 48 of two filters with two sections each.
    const int counts[] = {2, 2, 4, 4};
    for (int i = 0; i < 4; ++i) {
        for (bool high : {false, true}) {
            SectionSet set{};
            int n = high ? LinkwitzRileyHighPass(slopes[i], 2000, 48000, set)
                         : LinkwitzRileyLowPass(slopes[i], 2000, 48000, set);
            ASSERT_EQ(n, counts[i]) << slopes[i];
            Tf t = Cascade(Sections(set, n));
            // Both Butterworth halves are at 0.7071 here, and 0.7071 squared is 0.5, or -6 dB.
            // Slope 48 uses the order-4 design with its rounded constants, so it gets a wider
            // tolerance.
            EXPECT_NEAR(std::abs(Response(t, 2000, 48000)), 0.5, slopes[i] == 48 ? 2e-3 : 1e-9)
                << slopes[i] << (high ? " hp" : " lp");
            double far = high ? 20 : 20000;
            EXPECT_LT(std::abs(Response(t, far, 48000)), 0.01) << slopes[i];
        }
    }
    SectionSet set{};
    // An unsupported slope is reported as zero sections.
    EXPECT_EQ(LinkwitzRileyLowPass(18, 2000, 48000, set), 0);
}

TEST(ThirdOctaveBand, GainAtCentreAndUnityAway) {
    SectionSet set{};
    DesignThirdOctaveBand(set, 1.0, 0);
    EXPECT_EQ(set.sections[0].order, 2);
    // Bands above the first are fourth order. At gain 1 the section keeps that order but the
    // checked coefficients are those of a pass-through.
    DesignThirdOctaveBand(set, 1.0, 7);
    EXPECT_EQ(set.sections[0].order, 4);
    EXPECT_EQ(set.sections[0].num[0], 1);
    EXPECT_EQ(set.sections[0].num[4], 0);
    EXPECT_EQ(set.sections[0].den[1], 0);
    // One cut and one boost, tried at a low, a middle and a high band.
    for (double G : {0.5, 2.0}) {
        for (int index : {3, 17, 27}) {
            DesignThirdOctaveBand(set, G, index);
            Tf t = Cascade(Sections(set, 1));
            double fc = kThirdOctaveCentres[index];
            // The band's bandwidth rule makes these hold closely, not exactly, at low bands.
            EXPECT_NEAR(std::abs(Response(t, fc, 48000)), G, 1e-4 * G) << index;
            EXPECT_NEAR(std::abs(Response(t, 0, 48000)), 1, 1e-5) << index;
            EXPECT_NEAR(std::abs(Response(t, 24000, 48000)), 1, 1e-9) << index;
        }
        DesignThirdOctaveBand(set, G, 0); // low shelf: G towards 0 Hz, 1 at fs/2
        Tf shelf = Cascade(Sections(set, 1));
        EXPECT_NEAR(std::abs(Response(shelf, 0, 48000)), G, 1e-9);
        EXPECT_NEAR(std::abs(Response(shelf, 24000, 48000)), 1, 1e-9);
    }
}

TEST(Factoring, CubicAndQuarticGiveTheRootPairs) {
    // (x - 0.5)(x^2 - 0.4x + 0.13): roots 0.5 and 0.2 +- 0.3i.
    double linear, p, q;
    // The leading 1 is not passed. linear is the constant in x + linear, so the root 0.5 comes
    // back as -0.5. The coefficients follow from -0.5 - 0.4 = -0.9, 0.13 + 0.2 = 0.33 and -0.5 *
    // 0.13 = -0.065.
    FactorCubic(-0.9, 0.33, -0.065, &linear, &p, &q);
    EXPECT_NEAR(linear, -0.5, 1e-14);
    EXPECT_NEAR(p, -0.4, 1e-14);
    EXPECT_NEAR(q, 0.13, 1e-14);
    // Three real roots 1, 2, 3: the product of the factors is the cubic again.
    FactorCubic(-6, 11, -6, &linear, &p, &q);
    // Any of the three real roots could end up in the linear factor, so the product is compared
    // and not the factors.
    Poly prod = Mul({1, linear}, {1, p, q});
    EXPECT_NEAR(prod[1], -6, 1e-12);
    EXPECT_NEAR(prod[2], 11, 1e-12);
    EXPECT_NEAR(prod[3], -6, 1e-12);

    struct Case {
        double p0, q0, p1, q1; // given order; the expected order puts the larger |Im| first
    } cases[] = {
        {-1.2, 0.4, -0.2, 0.82}, // 0.6 +- 0.2i and 0.1 +- 0.9i
        {-0.2, 0.82, -1.2, 0.4},
        {0.0, 0.25, 0.0, 4.0}, // biquadratic (d = b = 0): +-0.5i and +-2i
        {2.0, 1.0, 2.0, 1.0},  // four roots at -1
    };
    for (const Case& c : cases) {
        Poly quartic = Mul({1, c.p0, c.q0}, {1, c.p1, c.q1});
        double pp[2], qq[2];
        FactorQuartic(quartic[1], quartic[2], quartic[3], quartic[4], pp, qq);
        // Size of the imaginary part of the roots of x^2 + px + q, or 0 when they are real. For p
        // = -1.2 and q = 0.4 it is sqrt(1.6 - 1.44) / 2 = 0.2.
        auto imag = [](double p_, double q_) { return std::sqrt(std::max(0.0, 4 * q_ - p_ * p_)) / 2; };
        // FactorQuartic fixes the order of its pairs, so the expected pairs are sorted the same
        // way. The one tie in the table has two equal pairs, where order makes no difference.
        bool firstLarger = imag(c.p0, c.q0) >= imag(c.p1, c.q1);
        double ep0 = firstLarger ? c.p0 : c.p1, eq0 = firstLarger ? c.q0 : c.q1;
        double ep1 = firstLarger ? c.p1 : c.p0, eq1 = firstLarger ? c.q1 : c.q0;
        EXPECT_NEAR(pp[0], ep0, 1e-9);
        EXPECT_NEAR(qq[0], eq0, 1e-9);
        EXPECT_NEAR(pp[1], ep1, 1e-9);
        EXPECT_NEAR(qq[1], eq1, 1e-9);
    }
}

TEST(SmallRoutines, GuardedAtan2PowerAndCodeMapping) {
    const double pi = std::numbers::pi;
    // The rows with x = 0 cover the vertical directions and the origin, where 0 is expected.
    struct {
        double y, x, want;
    } atan[] = {{1, 1, pi / 4}, {0, 2, 0}, {0, -2, pi}, {3, 0, pi / 2}, {-3, 0, -pi / 2}, {0, 0, 0}};
    for (auto& c : atan)
        EXPECT_DOUBLE_EQ(GuardedAtan2(c.y, c.x), c.want) << c.y << "," << c.x;
    EXPECT_DOUBLE_EQ(IntPower(1.5, 5), 7.59375);
    // A negative exponent gives the reciprocal, 1/8 here, and exponent 0 gives 1 for a negative
    // base too.
    EXPECT_DOUBLE_EQ(IntPower(2, -3), 0.125);
    EXPECT_DOUBLE_EQ(IntPower(-3, 0), 1);
    // Samples of a fixed mapping in which the third argument counts as well: 1, 0, 0 gives 44 but
    // 1, 0, 3 gives 42.
    struct {
        int a, b, d, want;
    } codes[] = {{1, 0, 0, 44}, {2, 1, 0, 97}, {3, 2, 1, 51}, {4, 3, 0, 96}, {6, 4, 0, 136}, {5, 5, 0, 72},
                 {1, 9, 0, 4},  {1, 0, 3, 42}, {1, 1, 3, 96}, {4, 2, 7, 50}, {4, 4, 7, 128}};
    for (auto& c : codes)
        EXPECT_EQ(CodeMapping(c.a, c.b, c.d), c.want) << c.a << c.b << c.d;
}
