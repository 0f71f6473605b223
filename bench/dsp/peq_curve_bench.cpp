// One edit of a 9-band parametric curve: redesign, nine IIR passes over 16384 samples,
// a 16384-point and a 1024-point FFT and the magnitude conversion.

#include "model/peq_curve.h"

#include <benchmark/benchmark.h>

namespace {

void PeqCurveMagnitudeResponse(benchmark::State& state) {
    PeqCurve curve(9, 1024, 400, 19.0, 21000.0, 2, 1);
    curve.SetFrequencyRange(100.0, 20000.0);
    curve.SetGainLimits(-15.0, 12.0);
    curve.SetQLimits(0.1, 16.0);
    double gain = 0.0;
    for (auto _ : state) {
        gain = gain > 5.0 ? -5.0 : gain + 0.5;
        curve.SetBandFrequencyGain(4, 1000.0, gain, 1, 1);
        benchmark::DoNotOptimize(curve.GetGridResponse());
    }
}

BENCHMARK(PeqCurveMagnitudeResponse)->Unit(benchmark::kMicrosecond);

} // namespace
