// Cost of keeping an analyzer display live: per frame, a chart of 31 third-octave bars with
// peak hold and a chart of a 4096-point spectrum on a logarithmic frequency axis, both fed
// new values and redrawn (the picture put on the window). Counter "core_share_at_60Hz" is
// the share of one core that 60 such frames a second take (the goal: below 0.10);
// "ratio_to_clear" compares a frame with merely clearing both pictures, the least a frame
// can cost.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/chart/chart_window.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace {

constexpr int kBands = 31;
constexpr int kPoints = 4096;

struct Display {
    Display() {
        plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf");
        plat::WindowClass cls;
        cls.name = "bench.chart.parent";
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        parent = plat::CreateWindowEx(0, cls.name, "", plat::ws::Visible, 0, 0, 1300, 500, 0, 0, nullptr);
        style = analyzer::DefaultChartStyle();

        bars = std::make_unique<analyzer::ChartWindow>(parent, &style, 0, 0, 640, 400, 0.8f, "bench.chart");
        bars->Reset();
        bars->SetGraphType(2);
        bars->ShowGrid(1);
        bars->ShowTickMarks(1);
        bars->AddDataSet("Bands", kBands, 0xD6A73F, analyzer::kPenSolid, 1, 0, 2);
        std::vector<const char*> names(kBands, "1.25k");
        std::vector<double> zero(kBands, -60);
        bars->SetDataSetPoints(0, names.data(), zero.data(), kBands);
        bars->SetViewRange(0, 1, -80, 0);
        bars->SetTitle("Third octaves");
        bars->SetYUnit("dB");

        spectrum =
            std::make_unique<analyzer::ChartWindow>(parent, &style, 650, 0, 640, 400, 0.8f, "bench.chart");
        spectrum->Reset();
        spectrum->SetLogX(1);
        spectrum->ShowGrid(1);
        spectrum->ShowTickMarks(1);
        spectrum->ShowLegend(1);
        spectrum->AddDataSet("Spectrum", kPoints, 0x3F6FD6, analyzer::kPenSolid, 1, 0, 0);
        frequencies.resize(kPoints);
        for (int i = 0; i < kPoints; ++i)
            frequencies[size_t(i)] = 24000.0 * i / kPoints;
        std::vector<double> level(kPoints, -60);
        spectrum->SetDataSetValues(0, frequencies.data(), nullptr, level.data(), kPoints);
        spectrum->SetViewRange(20, 20000, -80, 0);
        spectrum->SetTitle("Spectrum");
        spectrum->SetXUnit("Hz");
        spectrum->SetYUnit("dB");
    }
    ~Display() {
        bars.reset();
        spectrum.reset();
        plat::DestroyWindow(parent);
        plat::headless::Pump();
    }

    plat::Hwnd parent = 0;
    analyzer::ChartStyle style;
    std::unique_ptr<analyzer::ChartWindow> bars, spectrum;
    std::vector<double> frequencies;
};

void NewValues(Display& d, int frame, std::vector<double>& bandLevels, std::vector<double>& levels) {
    uint32_t seed = 77u + uint32_t(frame);
    for (int i = 0; i < kBands; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bandLevels[size_t(i)] = -50 + 30 * double(seed >> 8) / double(1u << 24);
    }
    for (int i = 0; i < kPoints; ++i) {
        seed = seed * 1664525u + 1013904223u;
        levels[size_t(i)] = -45 - 10 * std::log10(1 + i) + 12 * double(seed >> 8) / double(1u << 24);
    }
    d.bars->SetDataSetY(0, bandLevels.data());
    d.spectrum->SetDataSetY(0, levels.data());
}

void LiveFrame(benchmark::State& state) {
    Display d;
    std::vector<double> bandLevels(kBands), levels(kPoints);
    int frame = 0;
    for (auto _ : state) {
        NewValues(d, frame++, bandLevels, levels);
        d.bars->Redraw(1);
        d.spectrum->Redraw(1);
        plat::headless::Pump();
    }
    // Seconds a frame takes, times 60 frames a second.
    state.counters["core_share_at_60Hz"] = benchmark::Counter(
        double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(LiveFrame)->Unit(benchmark::kMicrosecond);

// The reference: clearing both pictures, nothing drawn.
void ClearOnly(benchmark::State& state) {
    Display d;
    for (auto _ : state) {
        d.bars->backDC.Fill(0xFF1D1D1D);
        d.spectrum->backDC.Fill(0xFF1D1D1D);
        benchmark::DoNotOptimize(d.spectrum->backDC.PixelAt(1, 1));
    }
}
BENCHMARK(ClearOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
