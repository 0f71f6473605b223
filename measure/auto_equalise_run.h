#pragma once
// Writing fitted bands into the equaliser the editor addresses, through the application:
// the automatic equalisation from the analyzer's deviations, and filter settings read from a
// file. GUI thread only.

#include "measure/auto_equalise.h"

class ParametricEq13;

namespace app {
class Quenta2App;
}

namespace measure {

// One automatic equalisation run under the busy state, with switch A on at every used output
// while the bands are sent. Nothing happens (0) without a current output, with a deviation
// that is not a number, or when no used output belongs to the current position: the fit would
// have no range and write bells at 0 Hz. 1 when the bands were handed to the application.
int AutoEqualise(app::Quenta2App& app, const double deviations[kAutoEqBands],
                 RandomSource& random = DefaultRandomSource());

// The bands of an imported curve (sections 1 to 11 as read, 0 and 12 as a fresh curve has
// them) into the equaliser in view: fitted for a FIR memory (8 bells and the high shelf) or a
// graphic equaliser (31 gains), passed as they are otherwise (11 entries).
void ApplyCurveToEq(app::Quenta2App& app, const ParametricEq13& curve,
                    RandomSource& random = DefaultRandomSource());

} // namespace measure
