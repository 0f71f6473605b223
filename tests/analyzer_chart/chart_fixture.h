#pragma once
// Shared set-up of the chart tests: pinned fonts, a top-level parent window at the screen's
// origin (so the chart's client coordinates are screen coordinates) and a recorder of what
// the chart tells its parent.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/chart/chart_window.h"
#include "platform/draw/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace charttest {

inline std::vector<std::pair<plat::WParam, plat::LParam>>& ParentNotes() {
    static std::vector<std::pair<plat::WParam, plat::LParam>> notes;
    return notes;
}

inline plat::LResult ParentProc(plat::Hwnd h, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == analyzer::kChartWhiteModeNotify) {
        ParentNotes().emplace_back(w, l);
        return 0;
    }
    return plat::DefWindowProc(h, msg, w, l);
}

inline void PinFonts() {
    static bool pinned =
        plat::UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf");
    ASSERT_TRUE(pinned);
}

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        PinFonts();
        ParentNotes().clear();
        plat::WindowClass cls;
        cls.name = "test.chart.parent";
        cls.proc = &ParentProc;
        plat::RegisterClass(cls);
        parent = plat::CreateWindowEx(0, cls.name, "parent", plat::ws::Visible | plat::ws::OverlappedWindow,
                                      0, 0, 900, 700, 0, 0, nullptr);
        ASSERT_NE(parent, 0u);
    }
    void TearDown() override {
        chart.reset();
        plat::DestroyWindow(parent);
        if (plat::CurrentDisplay() == plat::DisplayKind::Headless)
            plat::headless::Pump();
    }

    // A chart of graph type 1 (after Reset) filling (0, 0, width, height) of the parent.
    analyzer::ChartWindow& Make(int32_t width = 400, int32_t height = 300, float fraction = 0.8f) {
        chart = std::make_unique<analyzer::ChartWindow>(parent, &style, 0, 0, width, height, fraction,
                                                        "test.chart");
        chart->Reset();
        return *chart;
    }

    // Pixel of the back picture as 0x00RRGGBB.
    uint32_t Px(int32_t x, int32_t y) const { return chart->backDC.ColorAt(x, y) & 0xFFFFFF; }

    plat::Hwnd parent = 0;
    analyzer::ChartStyle style = analyzer::DefaultChartStyle();
    std::unique_ptr<analyzer::ChartWindow> chart;
};

inline uint32_t Rgb(uint32_t colourRef) {
    return plat::ArgbFromColorRef(colourRef) & 0xFFFFFF;
}

// The demonstration chart of the picture tests: a spectrum of 4096 points drawn as an
// envelope, a smoothed response and a target line on a logarithmic frequency axis.
inline void BuildDemoChart(analyzer::ChartWindow& c) {
    c.Reset();
    c.SetLogX(1);
    c.ShowGrid(1);
    c.ShowTickMarks(1);
    c.ShowLegend(1);
    c.SetViewRange(20, 20000, -60, 10);
    c.SetHomeRange(20, 20000, -60, 10);
    const int n = 4096;
    std::vector<double> fx(n), spectrum(n), smooth(n), target(n);
    uint32_t seed = 12345; // the same noise on every run
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double noise = double(seed >> 8) / double(1u << 24) - 0.5;
        fx[size_t(i)] = 24000.0 * i / n;
        double f = std::max(fx[size_t(i)], 1.0);
        double lf = std::log10(f);
        double shape = -18 - 6 * std::cos(lf * 2.1) - 10 * std::max(0.0, lf - 3.6) * 2;
        spectrum[size_t(i)] = shape + 9.0 * noise;
        smooth[size_t(i)] = shape + 6;
        target[size_t(i)] = -12 - 4 * std::max(0.0, lf - 3.0);
    }
    c.AddDataSet("Measured", n, 0x3F6FD6 /* orange-ish in BGR */, analyzer::kPenSolid, 1, 0, 0);
    c.AddDataSet("Smoothed", n, 0xD6A73F, analyzer::kPenSolid, 2, 0, 0);
    c.AddDataSet("Target", n, 0x5CB85C, analyzer::kPenDash, 1, 0, 0);
    c.SetDataSetValues(0, fx.data(), nullptr, spectrum.data(), n);
    c.SetDataSetValues(1, fx.data(), nullptr, smooth.data(), n);
    c.SetDataSetValues(2, fx.data(), nullptr, target.data(), n);
    c.SetTitle("Spectrum");
    c.SetXUnit("Hz");
    c.SetYUnit("dB");
    c.SetXAxisTitle("Frequency");
    c.SetYAxisTitle("Level");
    c.CreateToolButtons();
    c.Redraw(1);
}

} // namespace charttest
