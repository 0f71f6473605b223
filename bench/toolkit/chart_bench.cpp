// Redraw of a 800 x 400 chart holding 13 series of 400 points, with 20 control points over
// it, against plain Cairo drawing the same picture into a surface of the same size: the
// background copied back, the same 13 polylines (1.5 pixels, anti-aliased) and 20 filled
// markers (goal: at most 1.3 times the plain drawing). The chart and the points repaint
// into the frame's back buffer only, as a panel's update does before the window shows it.
// Counters: chart_ms and ref_ms per redraw, ratio = chart / plain.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/graphics/graphic_classes.h"
#include "toolkit/host/main_view.h"

using namespace toolkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeries = 13;
constexpr int kPoints = 400;
constexpr int kMarkers = 20;
// The plot rectangle in frame pixels. The description below and the background crop repeat its
// edges as literals (right 900 = 100 + 800, bottom 500 = 100 + 400), so all of them have to change
// together.
constexpr float kLeft = 100, kTop = 100, kWidth = 800, kHeight = 400;

// IDs 10 and 11 are the ones CreateCtrl asks for, PointsNum equals kMarkers, and RangeXY with the
// log axis is the mapping that the plain drawing's pixel formulas repeat by hand.
const char* kDescription = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="1020" bPxPos="600" BackColRGB="38,38,38">
    <CtrlPoints ID="11" lPxPos="100" tPxPos="100" rPxPos="900" bPxPos="500" PointsNum="20" MarkerSize="10,10"
        BackColRGB="232,232,232" RangeXY="20,20000,-24,24" LogAxisX="1"/>
    <Chart ID="10" lPxPos="100" tPxPos="100" rPxPos="900" bPxPos="500" LogAxisX="1" RangeXY="20,20000,-24,24"/>
  </Interface></quentaHD>)";

// Three cosines a third of a turn apart give each series its own colour. Every channel stays
// between 60 and 240, so the cast to a byte cannot overflow; series 0 gets 240, 105, 105.
plat::Argb Hue(int i) {
    double h = i / static_cast<double>(kSeries) * 6.283185;
    auto c = [&](double phase) { return static_cast<uint8_t>(150 + 90 * std::cos(h + phase)); };
    return plat::MakeArgb(255, c(0), c(2.094), c(4.189));
}

// A sine over log frequency under a bell whose centre moves right by 0.1 decade per series. The
// value stays within -12 to 12, well inside the chart's range of -24 to 24.
double Curve(int s, int i) {
    double lf = std::log10(20.0) + 3.0 * i / (kPoints - 1);
    return 12 * std::sin(lf * 3 + s) * std::exp(-std::pow(lf - 1.5 - s * 0.1, 2));
}

void BM_ChartRedraw(benchmark::State& state) {
    RegisterGraphicClasses();
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    plat::WindowClass cls;
    cls.name = "bench.chart.main";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    plat::Hwnd main =
        plat::CreateWindowEx(0, cls.name, "", plat::ws::Visible, 0, 0, 1020, 600, 0, 0, nullptr);
    MainViewOptions options;
    options.readDescription = false;
    auto host = std::make_unique<MainView>(main, options);
    host->LoadDescription(reinterpret_cast<const uint8_t*>(kDescription), std::strlen(kDescription), 0);
    plat::headless::Pump();
    InterfaceUI* frame = host->GetFrames().at(0);
    std::unique_ptr<ChartCtrl> chart(dynamic_cast<ChartCtrl*>(host->CreateCtrl(10, kElementChart)));
    std::unique_ptr<CtrlPointsCtrl> points(
        dynamic_cast<CtrlPointsCtrl*>(host->CreateCtrl(11, kElementCtrlPoints)));

    std::vector<double> x(kPoints), y(kPoints);
    std::vector<std::vector<plat::PointF>> pixels(kSeries);
    for (int s = 0; s < kSeries; ++s) {
        for (int i = 0; i < kPoints; ++i) {
            // The chart takes x as the logarithm of the frequency, from 1.301 (20 Hz) at point 0
            // to 4.301 (20000 Hz) at point 399, whereas the control points further down are set in
            // Hz.
            x[static_cast<size_t>(i)] = std::log10(20.0) + 3.0 * i / (kPoints - 1);
            y[static_cast<size_t>(i)] = Curve(s, i);
            // The same point in pixels, with y turned over: 24 lands on the top edge at 100, 0 on
            // 300 and -24 on the bottom edge at 500.
            pixels[static_cast<size_t>(s)].push_back(
                {kLeft + static_cast<float>(i) * kWidth / (kPoints - 1),
                 kTop + kHeight - static_cast<float>((y[static_cast<size_t>(i)] + 24) / 48 * kHeight)});
        }
        chart->AddSeries(s, u"curve", kPoints, 0, Hue(s), 1.5f, 0, 1);
        chart->SetSeriesData(s, x.data(), y.data(), kPoints);
    }
    std::vector<plat::PointF> markers;
    for (int i = 0; i < kMarkers; ++i) {
        // Even steps on the log axis, half a step in from each end: marker 0 is at about 23.8 Hz,
        // which is pixel 120, and the next ones follow 40 pixels apart.
        double f = 20 * std::pow(1000.0, (i + 0.5) / kMarkers);
        points->SetPoint(i, f, 10 * std::sin(i));
        points->ShowPoint(i, 1);
        markers.push_back({kLeft + static_cast<float>((i + 0.5) / kMarkers * kWidth),
                           kTop + kHeight - static_cast<float>((10 * std::sin(i) + 24) / 48 * kHeight)});
    }
    frame->Redraw(0, 1);

    plat::Surface plainTarget(1020, 600);
    // Taken from the frame's own memory canvas after the redraw, so the plain drawing restores an
    // area of the chart's exact size.
    plat::Surface plainBackground = frame->GetMemDC()->Crop(plat::Rect{100, 100, 900, 500});
    cairo_t* cr = cairo_create(plainTarget.Native());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_set_line_width(cr, 1.5);

    double chartSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        chart->Refresh(0);
        points->Refresh(0);
        auto t1 = Clock::now();
        // Replaces the pixels instead of blending, which wipes the previous iteration's curves;
        // the lines and markers then need OVER for their smooth edges.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, plainBackground.Native(), kLeft, kTop);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // Cairo clips only ever shrink, so without the restore at the end the next background copy
        // would miss the outermost ring of pixels.
        cairo_save(cr);
        cairo_rectangle(cr, kLeft + 1, kTop + 1, kWidth - 2, kHeight - 2);
        cairo_clip(cr);
        for (int s = 0; s < kSeries; ++s) {
            const std::vector<plat::PointF>& p = pixels[static_cast<size_t>(s)];
            // Half a pixel moves whole coordinates onto pixel centres.
            cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
            for (size_t i = 1; i < p.size(); ++i)
                cairo_line_to(cr, p[i].x + 0.5, p[i].y + 0.5);
            plat::Argb c = Hue(s);
            cairo_set_source_rgb(cr, plat::RedOf(c) / 255.0, plat::GreenOf(c) / 255.0,
                                 plat::BlueOf(c) / 255.0);
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, 232 / 255.0, 232 / 255.0, 232 / 255.0);
        for (const plat::PointF& m : markers) {
            // Radius 5 matches the MarkerSize of 10 by 10.
            cairo_arc(cr, m.x + 0.5, m.y + 0.5, 5, 0, 6.283185);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        // Completes any pending drawing before the clock is read.
        cairo_surface_flush(plainTarget.Native());
        auto t2 = Clock::now();
        chartSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["chart_ms"] = chartSeconds / n * 1e3;
    state.counters["ref_ms"] = plainSeconds / n * 1e3;
    state.counters["ratio"] = chartSeconds / plainSeconds;
    cairo_destroy(cr);
    // The explicit order matters because the window is destroyed by hand: controls first, then the
    // host, then the window they were made for.
    points.reset();
    chart.reset();
    host.reset();
    plat::DestroyWindow(main);
}

} // namespace

BENCHMARK(BM_ChartRedraw)->Unit(benchmark::kMillisecond)->Iterations(100);

BENCHMARK_MAIN();
