// One band edit in the equaliser editor's output view with 13 outputs shown (the current one
// and 12 others, each behind its crossover): the section is redesigned, every output's impulse
// is filtered again, the curves are plotted and the panel is painted. Counters: "ms_per_edit"
// (the goal: below 16 ms in the release build) and "ratio_to_fft", the edit against the FFT
// work its curves need alone (one 32768-point transform, with its dB conversion and grid, per
// drawn curve; the goal: at most 1.5).

#include "bench/support/app_bench.h"
#include "model/crossover_design.h"
#include "model/response_plot.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "resources/gui_ids.h"
#include "toolkit/controllers/chart_ctrl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kOutputs = 13;

struct Bench {
    Bench() : host("bench.eq.main") {
        app::Quenta2App* application = &host.App();
        panel = dynamic_cast<eqpanel::EqSettingsUI*>(application->Panel(app::kEqMain));
        ok = host.Started() && panel &&
             dynamic_cast<toolkit::ChartCtrl*>(panel->GetKit().Find(ids::EqSettings::OutputChart));
        if (!ok)
            return;
        SetupModel& m = *application->GetModel();
        // Thirteen outputs on the left and right of seven positions, woofer and tweeter.
        const int roles[2] = {1, 20};
        for (int i = 0; i < kOutputs; ++i)
            m.outputs[i]->AssignSpeaker(-1, i, 32 * (i / 2), i % 2 ? 1 : 20, roles, 2, 0);
        OutputChannel* outs[SetupModel::kOutputs];
        m.OutputArray(outs);
        for (auto& p : m.positions)
            p->UpdateRoles(outs, SetupModel::kOutputs);
        application->SetCurrentOutput(m.outputs[0]->speakerCode, 1);
        for (int i = 0; i < kOutputs; ++i) {
            m.outputs[i]->selected = 1;
            IirCrossover& c = *m.outputs[i]->blocks[0].iir;
            c.passType = 3;
            c.highPassFrequency = 60.0 * (i + 1);
            c.lowPassFrequency = 3000.0 + 1000.0 * i;
            DesignIirCrossover(&c, kUnitSampleRate);
        }
        // Five bells on every position.
        for (auto& p : m.positions)
            for (int s = 1; s <= 5; ++s)
                p->slots[0].peq->sections[s].Set(2, 1, 100.0 * s * s, s % 2 ? 3.0 : -3.0, 0.0, 2.0, 100.0);
        int* state = application->EqEditorState();
        state[eqpanel::kShowCrossover] = 1;
        state[eqpanel::kShowEq] = 1;
        panel->Refresh();
        plat::headless::Pump();
        position = application->GetCurrentInputChannelEq();
        ok = position != nullptr;
    }

    // The grid curves the output chart shows: each one a transform of its own.
    int DrawnCurves() const {
        auto* chart = dynamic_cast<toolkit::ChartCtrl*>(panel->GetKit().Find(ids::EqSettings::OutputChart));
        int n = 0;
        for (int id = 11; id < 32; ++id)
            if (id != 28 && id != 29 && chart && chart->GetSeriesState(id))
                ++n;
        return n;
    }

    benchsupport::AppBench host;
    eqpanel::EqSettingsUI* panel = nullptr;
    InputChannelEq* position = nullptr;
    bool ok = false;
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

// The transforms alone: one plot of a filtered impulse per drawn curve.
double FftMsPerEdit(int curves) {
    ResponsePlot plot(20.0, 20000.0);
    std::vector<double> impulse(ResponsePlot::kImpulseLength);
    for (size_t i = 0; i < impulse.size(); ++i)
        impulse[i] = std::exp(-static_cast<double>(i) / 300.0) * std::cos(0.01 * static_cast<double>(i));
    double sink = 0.0;
    constexpr int kRuns = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < kRuns; ++r)
        for (int c = 0; c < curves; ++c)
            sink += plot.Plot(impulse.data(), ResponsePlot::kImpulseLength, false)[c];
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / kRuns;
}

void BM_BandEditRedrawsThirteenOutputs(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.ok) {
        state.SkipWithError("the panel did not start");
        return;
    }
    b.panel->SetBandGain(b.position, 0, 3, 0.5,
                         eqpanel::Edit::Complete); // an edit also flashes the band's own curve
    plat::headless::Pump();
    const int curves = b.DrawnCurves();
    double gain = 1.0;
    for (auto _ : state) {
        gain = gain > 5.0 ? 1.0 : gain + 0.5;
        b.panel->SetBandGain(b.position, 0, 3, gain, eqpanel::Edit::Complete);
        plat::headless::Pump();
    }
    const double fftMs = FftMsPerEdit(curves);
    state.counters["curves"] = curves;
    state.counters["fft_ms"] = fftMs;
    state.counters["ms_per_edit"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ratio_to_fft"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * fftMs * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BandEditRedrawsThirteenOutputs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
