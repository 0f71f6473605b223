/*
 * Multiplies data in place by a cosine-sum window; the shared template supplies the angle and each
 * public function its weight formula.
 */
#include "dsp/window.h"

#include <cmath>
#include <numbers>

namespace dsp {
namespace {

template <typename Weight> void ApplyWindow(double* data, int n, Weight weight) {
    if (data == nullptr || n < 2)
        return;
    // Dividing by n - 1 puts the last sample at 2 pi: for n = 5 the Hann weights are 0, 0.5, 1,
    // 0.5, 0.
    const double step = 2.0 * std::numbers::pi / (n - 1);
    for (int k = 0; k < n; ++k)
        data[k] *= weight(step * k);
}

} // namespace

void ApplyHannWindow(double* data, int n) {
    ApplyWindow(data, n, [](double x) { return 0.5 - 0.5 * std::cos(x); });
}

void ApplyHammingWindow(double* data, int n) {
    ApplyWindow(data, n, [](double x) { return 0.54 - 0.46 * std::cos(x); });
}

void ApplyBlackmanWindow(double* data, int n) {
    ApplyWindow(data, n, [](double x) { return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x); });
}

} // namespace dsp
