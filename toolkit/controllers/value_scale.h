#pragma once
// The mapping between a slider's or knob's value and its view's position 0 .. 1: linear,
// or logarithmic in base 10.

#include <cstdint>

namespace toolkit {

struct ValueScale {
    double minimum = 0;
    double maximum = 100;
    double logMinimum = 1;
    double logMaximum = 10;
    int32_t logScale = 0;
};

// The fraction of the range a value lies at; 0 for an empty range (no division by zero).
double ValueToFraction(const ValueScale& scale, double value);
// The value at a position; neither is clamped.
double FractionToValue(const ValueScale& scale, double position);

} // namespace toolkit
