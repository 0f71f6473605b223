#pragma once
// A target curve's sections applied to a signal: every section but the all-passes, enabled or
// not, each from a cleared state.

class ParametricEq13;

namespace measure {

// section -1 applies all 13 sections, 0..12 that one only.
void FilterThroughSections(double* x, int n, const ParametricEq13& curve, int section);

} // namespace measure
