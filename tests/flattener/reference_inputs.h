#pragma once
// The inputs tests/fixtures/flattener/make_reference.py builds its references from, made from
// the same formulas, and the reference curves it wrote.

#include "measure/flattener/flattener_math.h"
#include "tests/support/reference_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace flattener_reference {

// About +-3 dB of ripple with +18 dB from about 5.6 to 7.5 kHz.
inline std::vector<double> CorrectionCurve() {
    std::vector<double> curve(flattener::kCurvePoints);
    for (int j = 0; j < flattener::kCurvePoints; ++j)
        curve[static_cast<size_t>(j)] = 1.0 + 0.4 * std::sin(0.05 * j);
    std::fill(curve.begin() + 60, curve.begin() + 81, 8.0);
    return curve;
}

// A decaying tone of 300 (i + 1) Hz over a unit impulse.
inline std::vector<double> Impulse(int i) {
    constexpr double kPi = 3.141592653589793;
    std::vector<double> x(flattener::kImpulseLength);
    for (int n = 0; n < flattener::kImpulseLength; ++n)
        x[static_cast<size_t>(n)] =
            std::exp(-n / (150.0 + 60.0 * i)) * std::sin(2 * kPi * 300.0 * (i + 1) * n / 96000.0);
    x[0] += 1.0;
    return x;
}

inline const reference_file::Entry& Reference(const std::string& name) {
    static const std::vector<reference_file::Entry> entries =
        reference_file::Load("tests/fixtures/flattener/reference.txt");
    for (const auto& e : entries)
        if (!e.head.empty() && e.head[0] == name)
            return e;
    static const reference_file::Entry none;
    ADD_FAILURE() << "no reference " << name;
    return none;
}

} // namespace flattener_reference
