#pragma once
// Symmetric windows applied in place: w[k] for k = 0..n-1 over (n - 1). n < 2 leaves the
// data unchanged.

namespace dsp {

void ApplyHannWindow(double* data, int n);     // 0.5 - 0.5 cos(2 pi k / (n-1))
void ApplyHammingWindow(double* data, int n);  // 0.54 - 0.46 cos(2 pi k / (n-1))
void ApplyBlackmanWindow(double* data, int n); // 0.42 - 0.5 cos(...) + 0.08 cos(2 ...)

} // namespace dsp
