#pragma once
// The curves the flattener draws for one master-input group, on the group's log-frequency
// grid, apart from the charts: the source's equalisation, the unit's correction and their
// product, the band limits of the source channels feeding the input, the phase of its four
// all-pass points and, for group 5, the averaged sum spectra of a selection of inputs with and
// without their all-pass points. Both the flattener panel and the wizard's result page draw
// through it; the input analysis panel draws one group of the engine that opened it.

#include "measure/flattener/flattener_math.h"
#include "model/response_plot.h"

#include <algorithm>
#include <array>
#include <vector>

namespace flattener {

inline constexpr int kGroups = 6;
inline constexpr int kSumGroup = 5;
inline constexpr int kPoints = 4;
inline constexpr int kGridPoints = 400;
inline constexpr int kPhaseImpulseLength = 4096;

// One group's grid: kGridPoints points evenly spaced in log10 f between the chart's ends,
// over the bins of the kFftLength FFT.
class GroupGrid {
public:
    GroupGrid(double fMin = 20.0, double fMax = 20000.0, int points = kGridPoints);
    void SetRange(double fMin, double fMax);

    // Every grid point: the magnitude and sum-spectrum curves.
    int Count() const { return plot_.Grid().count; }
    const double* X() const { return plot_.Grid().logFrequencies.get(); }
    // The points up to the last one at or below 48 kHz: the phase curve and the shades.
    int PhaseCount() const { return plot_.PointCount(); }
    const double* PhaseX() const { return plot_.X(); }
    const dsp::LogFrequencyGrid& Grid() const { return plot_.Grid(); }

    // Linear magnitudes of an fftLength-point FFT (count values from bin 0) in dB at every
    // grid point, interpolated linearly between the two bins around it. out: Count() values.
    void MagnitudeOnGrid(const double* values, int count, int fftLength, double* out) const;
    // The phase of the points' all-pass cascade (whatever their switch) in degrees times
    // scale, PhaseCount() values, valid until the next call. A bin range whose first value
    // is 0 never gives an infinite deviation: its extreme is drawn instead.
    const double* PhaseOfPoints(const FlattenerPoint* points, double scale);

private:
    ResponsePlot plot_;
    std::vector<double> impulse_;
};

struct MagnitudeCurves {
    std::array<bool, 3> bandPresent{};
    std::array<std::vector<double>, 3> band; // band1..band3, dB
    bool masters = false;                    // false: the three master curves are not drawn
    std::vector<double> masterEq, masterDeEq, sum;
};

struct SumCurves {
    bool withoutAllPass = false; // false without impulse responses: only withAP is drawn
    std::vector<double> withAp, withoutAp;
};

// The input record's band limit as the numbers take it.
BandLimit BandOf(const InputRecord& input);
BandLimit BandOf(const BandLimitFilter& filter);
// The source's routing table: 12 entries for the twelve band-split channels, else 6.
int RoutingOf(const InputEq& source, const int** table);

// The group's magnitude curves on the grid. masters false (blocked): the master curves are
// left out.
void ComputeMagnitudeCurves(const InputEq& source, int group, const GroupGrid& grid, bool masters,
                            MagnitudeCurves* out);

// The sum spectra's state: the reference gain the first spectrum after a reset fixes, and the
// selection of inputs averaged.
class SumSpectra {
public:
    void ResetLevel() {
        referenceGain_ = kLevelUnset;
        selection_ = 0;
    }
    double ReferenceGain() const { return referenceGain_; }
    int Selection() const { return selection_; }
    void SetSelection(int selection) { selection_ = std::clamp(selection, 0, kSumSelections - 1); }

    // Inputs 0..4 through their de-equalisation, averaged, with and without their all-pass
    // points, in dB on the grid. Without impulse responses unit impulses stand in and only
    // withAP is computed.
    void Compute(const InputEq& source, const GroupGrid& grid, SumCurves* out);

private:
    double referenceGain_ = kLevelUnset;
    int selection_ = 0;
};

bool HasNoImpulseResponses(const InputEq& source);

} // namespace flattener
