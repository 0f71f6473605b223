#pragma once

// The filter design the records of the setup model run after every change.
#include "model/biquad_section.h"
#include "model/crossover_design.h"
#include "model/eq_design.h"
#include "model/peq_curve.h"
#include "model/spectrum.h"

#include "model/setup/body_io.h"

#include <memory>

// Cleared coefficients with a0 = 1: the state of a section before its design.
inline void ClearSection(BiquadSection& s) {
    SetZeroSection(&s);
}

// A curve as the records use it: frequency range 100..20000 Hz; gain limits
// -15..+12 dB and Q 0.1..16, or for all-pass curves phase -72000..0 and Q 1..10.
std::unique_ptr<PeqCurve> MakeRecordCurve(int bands, int kind, int lastBandFixed);

// The stored band form of a curve inside a body.
void ReadCurveBands(PeqCurve& curve, unsigned version, BodyReader& in);
void WriteCurveBands(const PeqCurve& curve, BodyWriter& out);
