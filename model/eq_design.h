#pragma once
// Design of the single equaliser sections: shelves, bells, graphic bands, notches and
// all-passes. Stateless functions; each writes one section and reports nothing.
// Frequencies and bandwidths in Hz, gains in dB, phases in degrees.
//
// Inputs outside the designs' domain give fixed results instead of unstable or
// non-finite coefficients:
//   - fs <= 0 (or not finite): the zero section;
//   - Q <= 0 for a bell: plain gain (an infinitely wide bell); for a notch or a
//     second-order all-pass: the identity; an infinite Q (a notch of bandwidth 0) or a
//     Q, gain or phase that is not a number: the identity;
//   - f <= 0: low shelf and bell the identity, high shelf plain gain, notch, graphic
//     band and all-pass the identity;
//   - f >= fs/2: low shelf plain gain, high shelf the zero section (as designed), notch,
//     graphic band and all-pass the identity.

#include "model/biquad_section.h"

// Band type codes of an equaliser section.
enum EqBandType : int {
    kEqFirstOrderLowShelf = 0,
    kEqFirstOrderHighShelf = 1,
    kEqBell = 2,
    kEqLowShelf = 3,
    kEqHighShelf = 4,
    kEqFirstOrderAllPass = 5,
    kEqSecondOrderAllPass = 6,
    kEqNotch = 7,
    kEqLowShelfMovedUp = 8,
    kEqHighShelfMovedDown = 9,
};

// Dispatches on the type code; a code outside 0..9 leaves *out unchanged.
void DesignEqSection(int type, double f, double gain, double q, double phase, double bandwidth,
                     BiquadSection* out, double fs);

// order 1: first-order shelf; any other value: second order (a0 not normalised).
void DesignLowShelf(double f, double gain, int order, BiquadSection* out, double fs);
void DesignHighShelf(double f, double gain, int order, BiquadSection* out, double fs);
void DesignPeakingBand(double f, double gain, double q, BiquadSection* out, double fs);
// A bell one third of an octave wide.
void DesignGraphicEqBand(double f, double gain, BiquadSection* out, double fs);
void DesignNotch(double f, double q, BiquadSection* out, double fs);
// order 2: second-order all-pass; any other value: first order. The phase argument is
// the wanted phase lag at f in degrees.
void DesignAllPassSection(int order, double f, double q, double phase, BiquadSection* out, double fs);
