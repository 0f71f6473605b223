/*
 * Converts between a value and its place in the range, and back: linear 0 to 200 puts 50 at 0.25,
 * and logarithmic 10 to 1000, with log bounds 1 and 3, puts 100 at 0.5.
 */
#include "toolkit/controllers/value_scale.h"

#include <cmath>

namespace toolkit {

double ValueToFraction(const ValueScale& s, double value) {
    if (s.logScale) {
        double span = s.logMaximum - s.logMinimum;
        return span != 0 ? (std::log10(value) - s.logMinimum) / span : 0;
    }
    double span = s.maximum - s.minimum;
    return span != 0 ? (value - s.minimum) / span : 0;
}

double FractionToValue(const ValueScale& s, double position) {
    if (s.logScale)
        return std::pow(10.0, s.logMinimum + (s.logMaximum - s.logMinimum) * position);
    return s.minimum + (s.maximum - s.minimum) * position;
}

} // namespace toolkit
