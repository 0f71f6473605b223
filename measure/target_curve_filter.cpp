/*
 * Filters a signal in place through a curve's biquads in index order, each section working on the
 * output of the one before.
 */
#include "measure/target_curve_filter.h"

#include "dsp/iir.h"
#include "model/eq_design.h"
#include "model/setup/eq_records.h"

namespace measure {

void FilterThroughSections(double* x, int n, const ParametricEq13& curve, int section) {
    // A section out of range or an empty signal leaves x untouched.
    if (section < -1 || section >= ParametricEq13::kSections || n < 1)
        return;
    const int first = section < 0 ? 0 : section;
    const int last = section < 0 ? ParametricEq13::kSections - 1 : section;
    for (int i = first; i <= last; ++i) {
        const SectionRecord& s = curve.sections[i];
        // All-passes alter phase only, so skipping them keeps the magnitude response.
        if (s.type == kEqFirstOrderAllPass || s.type == kEqSecondOrderAllPass)
            continue;
        const BiquadSection& c = s.coefficients;
        dsp::BiquadCascade stage(1);
        // Taps the filter refuses (a0 of 0, not finite) leave the signal as it is.
        stage.SetSection(0, c.b0, c.b1, c.b2, c.a0, c.a1, c.a2);
        stage.Filter(x, n);
    }
}

} // namespace measure
