#pragma once
// Automatic equalisation: the analyzer's 31 band deviations (target minus measured, dB) become
// a linear-phase deviation response, which the band fits turn into equaliser settings for the
// equaliser the editor addresses. The computation is here; AutoEqualise (auto_equalise_run.h)
// reads the setup and writes the result.

#include "measure/eq_band_fitting.h"

#include <vector>

class SetupModel;

namespace measure {

inline constexpr int kAutoEqBands = 31;
inline constexpr int kAutoEqLength = 16384;
inline constexpr int kAutoEqRate = 48000;
// 2^(1/3) to 12 decimals: one step of the deviation shapes.
inline constexpr double kAutoEqStepRatio = 1.259921049895;

// One shape of the deviation curve over nh bins of an fs-rate spectrum: a raised cosine of
// value g one step b wide on each side of fc; the end shapes hold g beyond fc.
void RaisedCosineBand(double fc, double b, double g, double* buffer, int nh, int fs);
void RaisedCosineHighEnd(double fc, double b, double g, double* buffer, int nh, int fs);
void RaisedCosineLowEnd(double fc, double b, double g, double* buffer, int nh, int fs);

// kAutoEqLength samples whose magnitude is the measured-minus-target deviation, centred on
// sample kAutoEqLength / 2.
std::vector<double> MakeDeviationResponse(const double deviations[kAutoEqBands]);

// How the equaliser in view is fitted.
struct AutoEqMode {
    int bands = 0; // entries passed on
    bool graphic = false;
    int bells = 0;
    bool lowShelf = false;
    bool highShelf = false;
    double lowest = 20.0; // the lower limit never goes below this
};
AutoEqMode ChooseAutoEqMode(bool masterView, bool firMemory, bool graphicEq, bool subwoofer);

// The range the crossovers of the used outputs of position group `group` let through in
// memory `memory`. False, and the limits untouched, when no used output belongs to the group.
bool CrossoverLimits(const SetupModel& model, int group, int memory, double* lo, double* hi);

struct AutoEqResult {
    int count = 0; // entries to write
    std::vector<double> frequencies, gains, qs;
};
// The fit of the deviations within lo..hi (before the mode's floor and 20 kHz are applied).
AutoEqResult ComputeAutoEqBands(const double deviations[kAutoEqBands], const AutoEqMode& mode, double lo,
                                double hi, RandomSource& random = DefaultRandomSource());

} // namespace measure
