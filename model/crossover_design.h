#pragma once
// IIR and FIR crossover records and their designs at the unit's rate.
// Records hold the settings and the designed coefficients side by side; the owners
// redesign after every change of a setting. The FIR tap arrays are made when first
// read after a design (FirTaps).

#include "model/biquad_section.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

inline constexpr int kCrossoverSectionCapacity = 8;
inline constexpr int kFirTapCount = 4097;
inline constexpr int kFirCentreTap = 2048;

enum CrossoverFamily : int {
    kFamilyButterworth = 0,
    kFamilyLinkwitzRiley = 1,
    kFamilyBessel = 2,
};

enum CrossoverPassType : int {
    kPassNone = 0,
    kPassLowPass = 1,
    kPassHighPass = 2,
    kPassBandPass = 3,
};

struct IirCrossover {
    int family = kFamilyLinkwitzRiley;
    int passType = kPassLowPass;
    int lowPassSlope = 12;  // dB/octave
    int highPassSlope = 12; // dB/octave
    double lowPassFrequency = 10000.0;
    double highPassFrequency = 5000.0;
    int invert = 0;
    int sectionCount = 0;
    std::array<BiquadSection, kCrossoverSectionCapacity> sections{};
};

// One tap array of an FIR crossover, kFirTapCount values, all 0 until designed. A
// design only notes how the taps are made; they are computed, with the same values,
// when first read. A setup holds 320 crossovers of 64 KiB of taps each, and nothing in
// the program reads most of them.
// Const reads may run on several threads at once (the first computes under the array's
// lock). Designs and writes through the non-const accessors happen on one thread with no
// reader running; a written array keeps what was written until the next design.
class FirTaps {
public:
    FirTaps() = default;
    FirTaps(const FirTaps& other);
    FirTaps& operator=(const FirTaps& other);

    static constexpr size_t size() { return kFirTapCount; }
    const double* data() const;
    double* data();
    const double* begin() const { return data(); }
    const double* end() const { return data() + kFirTapCount; }
    double* begin() { return data(); }
    double* end() { return data() + kFirTapCount; }
    double operator[](size_t i) const { return data()[i]; }
    double& operator[](size_t i) { return data()[i]; }

    // Notes a design: the unit impulse at tap 0, overwritten by DesignFirPrototype(f,
    // slope, taps, mode, fs) when mode is 0..2, then negated when invert is set.
    void Plan(int mode, double f, int slope, double fs, bool invert);

private:
    enum Source : int { kZeros = -3, kWritten = -2, kImpulse = -1 }; // else a prototype mode
    struct Recipe {
        int source = kZeros;
        double f = 0.0;
        int slope = 0;
        double fs = 0.0;
        bool invert = false;
    };
    void Make() const;

    Recipe recipe_;
    mutable std::unique_ptr<double[]> values_;
    mutable std::atomic<bool> made_{false};
    mutable std::mutex mutex_;
};

struct FirCrossover {
    int passType = kPassLowPass;
    int lowPassSlope = 12;
    int highPassSlope = 12;
    double lowPassFrequency = 10000.0;
    double highPassFrequency = 5000.0;
    int invert = 0;
    FirTaps tapsA;
    FirTaps tapsB;
    std::array<BiquadSection, kCrossoverSectionCapacity> sections{};
    int sectionCount = 0;
};

// ---- IIR ----

// Redesigns the sections and the count. Never writes more than eight sections:
// a Butterworth side steeper than 48 dB/oct is designed at 48 dB/oct, and a side whose
// slope its family does not accept contributes no section. A side whose corner lies
// outside (0, fs/2) is silent (its first section the zero section), except where the
// family's own design defines that case: Bessel clamps its corners below fs/2, and the
// 12 and 24 dB/oct Linkwitz-Riley sides still design a corner of exactly fs/2.
void DesignIirCrossover(IirCrossover* crossover, int fs);

// Butterworth of any order >= 1 into out (room for (order + 1) / 2 sections);
// returns the section count, 0 for order <= 0.
int DesignButterworthLowPass(double f, double fs, int order, BiquadSection* out);
int DesignButterworthHighPass(double f, double fs, int order, BiquadSection* out);

// Linkwitz-Riley sides of 12, 24, 36 and 48 dB/oct: 1, 2, 3 and 4 sections.
void DesignLinkwitzRileyLowPass12(double f, double fs, BiquadSection* out);
void DesignLinkwitzRileyLowPass24(double f, double fs, BiquadSection* out);
void DesignLinkwitzRileyLowPass36(double f, double fs, BiquadSection* out);
void DesignLinkwitzRileyLowPass48(double f, double fs, BiquadSection* out);
void DesignLinkwitzRileyHighPass12(double f, double fs, BiquadSection* out);
void DesignLinkwitzRileyHighPass24(double f, double fs, BiquadSection* out);
void DesignLinkwitzRileyHighPass36(double f, double fs, BiquadSection* out);
void DesignLinkwitzRileyHighPass48(double f, double fs, BiquadSection* out);

// Bessel side of order 1..6 (highPass 0 low-pass, else high-pass); returns the section
// count; an order outside 1..6 writes one zero section and returns 1.
int DesignBesselSections(int highPass, double f, double fs, int order, BiquadSection* out);

// y^3 + C y^2 + B y + A = (y + r)(y^2 + p y + q).
void SolveCubic(double A, double B, double C, double* r, double* q, double* p);
// y^4 + D y^3 + C y^2 + B y + A = (y^2 + p1 y + q1)(y^2 + p2 y + q2).
void SolveQuartic(double A, double B, double C, double D, double* p1, double* q1, double* p2, double* q2,
                  double angle);
// atan2 with fixed answers on the axes.
double SafeAtan2(double y, double x);

// ---- FIR ----

// Redesigns both tap arrays, the sections and the count. iirHighPass 1 designs the
// high-pass side as Butterworth sections instead of FIR taps.
void DesignFirCrossover(FirCrossover* crossover, int iirHighPass, int fs);

// mode 0: the neutral impulse at the centre tap; 1 low-pass; 2 high-pass. taps has room
// for kFirTapCount values. Returns the prototype's tap count (0 for mode 0).
// A low-pass corner at or above fs/2 passes everything (impulse at the centre), at or
// below 0 nothing (all taps 0); a high-pass the reverse.
int DesignFirPrototype(double f, int slope, double* taps, int mode, double fs);
