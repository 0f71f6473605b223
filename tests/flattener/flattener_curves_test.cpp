// A group's curves on its chart grid against the numpy/scipy reference
// (tests/fixtures/flattener/make_reference.py), and what the charts must never receive.
#include "measure/flattener/flattener_curves.h"

#include "tests/flattener/reference_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace flattener;

using flattener_reference::CorrectionCurve;

const std::vector<double>& ReferenceValues(const std::string& name) {
    return flattener_reference::Reference(name).values;
}

double WorstGap(const std::string& name, const double* ours, int count) {
    const auto& ref = ReferenceValues(name);
    if (static_cast<int>(ref.size()) < count || count <= 0)
        return HUGE_VAL;
    double worst = 0.0;
    for (int i = 0; i < count; ++i)
        worst = std::max(worst, std::fabs(ours[i] - ref[static_cast<size_t>(i)]));
    return worst;
}

// A master source whose input 0 carries the reference's correction curve within 50 Hz..10 kHz.
std::unique_ptr<InputEq> Source() {
    auto source = std::make_unique<InputEq>(0);
    const std::vector<double> curve = CorrectionCurve();
    InputRecord& in = source->inputs[0];
    std::copy(curve.begin(), curve.end(), in.correction);
    in.crossoverKind = 3;
    in.crossoverLowPassFrequency = 10000.0;
    in.crossoverHighPassFrequency = 50.0;
    in.crossoverLowPassSlope = in.crossoverHighPassSlope = 24;
    in.used = 1;
    return source;
}

TEST(FlattenerGroupCurves, MatchTheReferenceOnTheChartGrid) {
    GroupGrid grid;
    ASSERT_EQ(grid.Count(), kGridPoints);
    auto source = Source();
    MagnitudeCurves curves;
    ComputeMagnitudeCurves(*source, 0, grid, true, &curves);
    ASSERT_TRUE(curves.masters);
    // The De-EQ magnitudes themselves agree to 1e-6 dB; the grid adds only interpolation.
    EXPECT_LT(WorstGap("grid_master_deeq", curves.masterDeEq.data(), grid.Count()), 1e-5);
    for (int i = 0; i < grid.Count(); ++i)
        ASSERT_NEAR(curves.sum[static_cast<size_t>(i)],
                    curves.masterEq[static_cast<size_t>(i)] + curves.masterDeEq[static_cast<size_t>(i)], 1e-6)
            << i;

    // The phase of a first-order point against its closed form: linear interpolation
    // between bins of a smooth phase stays within a hundredth of a degree.
    FlattenerPoint points[kPoints] = {
        {5, 1000.0, -90.0, 1.0}, {5, 200.0, 0.0, 1.0}, {6, 300.0, 0.0, 5.0}, {5, 4000.0, 0.0, 1.0}};
    const double* phase = grid.PhaseOfPoints(points, 1.0);
    EXPECT_LT(WorstGap("grid_phase_first_order", phase, grid.PhaseCount()), 0.01);
    // A chart of +-90 on its gain axis draws the degrees scaled by 90 / 180.
    std::vector<double> full(phase, phase + grid.PhaseCount());
    const double* half = grid.PhaseOfPoints(points, 0.5);
    for (int i = 0; i < grid.PhaseCount(); i += 37)
        ASSERT_NEAR(half[i], 0.5 * full[static_cast<size_t>(i)], 1e-12);
}

TEST(FlattenerGroupCurves, SumSpectraWithAndWithoutAllPassShareOneLevel) {
    auto source = Source();
    for (int i = 0; i < kSummedInputs; ++i) {
        InputRecord& in = source->inputs[i];
        in.used = 1;
        in.longBlockFlag = 1;
        const std::vector<double> x = flattener_reference::Impulse(i);
        std::copy(x.begin(), x.end(), in.longBlock);
    }
    // Input 1 through its De-EQ (no band limit), both with a first-order all-pass point.
    InputRecord& one = source->inputs[1];
    const std::vector<double> curve = CorrectionCurve();
    std::copy(curve.begin(), curve.end(), one.correction);
    one.correctionFlat = 0;
    one.flagA = 1;
    source->inputs[0].flagB = one.flagB = 1;
    source->inputs[0].flattener1[0] = {5, 2000.0, -60.0, 1.0};
    one.flattener1[0] = {5, 500.0, -120.0, 1.0};

    GroupGrid grid;
    SumSpectra sums;
    SumCurves curves;
    sums.Compute(*source, grid, &curves);
    ASSERT_TRUE(curves.withoutAllPass);
    EXPECT_LT(WorstGap("grid_sum_without_ap", curves.withoutAp.data(), grid.Count()), 1e-6);
    EXPECT_LT(WorstGap("grid_sum_with_ap", curves.withAp.data(), grid.Count()), 1e-6);

    // Without impulse responses unit impulses stand in and only withAP is drawn: flat but for
    // what the all-pass points do to the average.
    for (int i = 0; i < kSummedInputs; ++i)
        source->inputs[i].longBlockFlag = 0;
    sums.ResetLevel();
    sums.Compute(*source, grid, &curves);
    EXPECT_FALSE(curves.withoutAllPass);
    EXPECT_NE(sums.ReferenceGain(), kLevelUnset);
    for (double v : curves.withAp)
        ASSERT_TRUE(std::isfinite(v));
}

// The phase curve's extreme rule divides by the first bin of a range; a range whose first bin
// has phase 0 (the DC bin, on a grid starting at 1 Hz) must draw a finite value, never an
// infinity, whatever the points.
TEST(FlattenerGroupCurves, ZeroReferencePhaseDrawsNoInfiniteValue) {
    GroupGrid grid(1.0, 20000.0);
    const FlattenerPoint cases[][kPoints] = {
        {{5, 50.0, -170.0, 1.0}, {6, 60.0, -350.0, 10.0}, {5, 100.0, 0.0, 1.0}, {6, 20000.0, -360.0, 1.0}},
        {{5, 1.0, -180.0, 1.0}, {5, 1.0, -180.0, 1.0}, {6, 2.0, -300.0, 9.0}, {6, 40.0, -300.0, 1.0}},
        {{5, 0.0, 0.0, 1.0}, {5, 0.0, 0.0, 1.0}, {5, 0.0, 0.0, 1.0}, {5, 0.0, 0.0, 1.0}},
    };
    for (const auto& points : cases) {
        const double* phase = grid.PhaseOfPoints(points, 1.0);
        for (int i = 0; i < grid.PhaseCount(); ++i)
            ASSERT_TRUE(std::isfinite(phase[i]) && std::fabs(phase[i]) <= 180.0) << i << " " << phase[i];
    }
}

TEST(FlattenerGroupCurves, BandCurvesOnlyForTwelveChannelSources) {
    GroupGrid grid;
    auto source = Source();
    std::fill(std::begin(source->table12), std::end(source->table12), InputEq::kNoRoute);
    source->table12[3] = 12; // group 2, band2
    source->table12[4] = 18; // feeds no chart
    source->bandLimits[3] = {2, 0.0, 80.0, 12, 18};
    MagnitudeCurves curves;
    source->inputMode = 0;
    ComputeMagnitudeCurves(*source, 2, grid, false, &curves);
    EXPECT_FALSE(curves.masters);
    EXPECT_EQ(curves.bandPresent, (std::array<bool, 3>{false, false, false}));
    source->inputMode = 1;
    ComputeMagnitudeCurves(*source, 2, grid, true, &curves);
    EXPECT_EQ(curves.bandPresent, (std::array<bool, 3>{false, true, false}));
    // 80 Hz high-pass of 18 dB/oct: -3 dB at 80 Hz, about -54 dB three octaves below.
    const double* x = grid.X();
    auto at = [&](double f) {
        const auto i = std::lower_bound(x, x + grid.Count(), std::log10(f)) - x;
        return curves.band[1][static_cast<size_t>(i)];
    };
    EXPECT_NEAR(at(80.0), -3.0, 0.3);
    EXPECT_NEAR(at(1000.0), 0.0, 0.01);
    for (int g = 0; g < kGroups; ++g) {
        ComputeMagnitudeCurves(*source, g, grid, true, &curves);
        EXPECT_EQ(curves.bandPresent[0] || curves.bandPresent[2] || (g != 2 && curves.bandPresent[1]), false)
            << "code 18 adds no curve; group " << g;
    }
}

} // namespace
