// Response curves and control points of the equaliser editor's three charts. Every curve is
// a unit impulse filtered through the filters at 96 kHz and drawn by the shared response plot.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "model/crossover_design.h"
#include "model/eq_filters.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"

namespace eqpanel {

namespace ui = ids::EqSettings;

namespace {

using plat::MakeArgb;

// Output chart series.
enum Series : int {
    // Ids 0 to 10 are eleven slots for shaded all-pass areas, one series per all-pass section. The
    // limit of 11 in DrawOutputCurves depends on this gap before kBand.
    kAllPassArea = 0,
    // Ids 11 to 14 belong to the other selected outputs, and the current output's curve follows at
    // 15. The groups starting at kPeqBand and kTotBand are laid out in the same way.
    kBand = 11,
    kSelBand = 15,
    kTotal = 16,
    kPeqBand = 17,
    kSelPeqBand = 21,
    kTotBand = 22,
    kSelTotBand = 26,
    kPeq = 27,
    kCurveFir = 28,
    kRealFir = 29,
    kFirTot = 30,
    kPhase = 31,
    // One past the last id. The loops that define and hide the series run up to it, so a new
    // series must be added below it.
    kSeriesCount = 32,
};
// Must equal the gap between each group's first id and its "selected" id, such as 15 - 11; a
// larger value would make another output draw into the current output's series.
constexpr int kOtherGroups = 4; // curves per group of other selected outputs

struct SeriesStyle {
    plat::Argb a, b;
    float width;
    int flag, style;
};

// The series of their own: look and name.
struct NamedSeries {
    Series id;
    SeriesStyle style;
    const char16_t* name;
};
constexpr NamedSeries kNamedSeries[] = {
    {kSelBand, {MakeArgb(120, 255, 120, 120), MakeArgb(255, 182, 104, 41), 2, 0, 1}, u"selected band"},
    {kTotal, {MakeArgb(120, 120, 120, 120), MakeArgb(255, 5, 126, 211), 2, 0, 1}, u"total"},
    {kSelPeqBand, {MakeArgb(120, 120, 120, 255), MakeArgb(205, 120, 120, 255), 1, 0, 3}, u"sel PEQ band"},
    {kSelTotBand, {MakeArgb(120, 120, 120, 255), MakeArgb(205, 200, 200, 250), 1, 0, 5}, u"sel TOT band"},
    {kPeq, {MakeArgb(70, 220, 0, 0), MakeArgb(130, 220, 0, 0), 1, 1, 1}, u"peq"},
    {kCurveFir, {MakeArgb(120, 120, 255, 120), MakeArgb(205, 200, 250, 200), 1, 0, 3}, u"curve FIR"},
    {kRealFir, {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 1}, u"real FIR"},
    {kFirTot, {MakeArgb(120, 120, 255, 120), MakeArgb(205, 41, 159, 32), 2, 0, 1}, u"FIR TOT"},
    {kPhase, {MakeArgb(120, 255, 144, 1), MakeArgb(255, 255, 144, 1), 2, 1, 3}, u"phase"},
};

// A null result means the id belongs to a numbered group, and the callers then work out its look
// or name from its range.
const NamedSeries* Named(int id) {
    for (const NamedSeries& n : kNamedSeries)
        if (n.id == id)
            return &n;
    return nullptr;
}

// The order of the tests matters. Ids 15 and 16 also lie below kSelPeqBand, so the table has to be
// asked before that range test. Id 18 is not in the table and gets style 3, while 23 falls through
// to style 5.
SeriesStyle StyleOf(int id) {
    if (id < kBand)
        return {MakeArgb(60, 5, 126, 211), MakeArgb(205, 5, 126, 211), 1, 0, 4};
    if (id < kSelBand)
        return {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 1};
    if (const NamedSeries* named = Named(id))
        return named->style;
    if (id < kSelPeqBand)
        return {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 3};
    return {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 5};
}

// Numbers within a group start at 0, so id 13 becomes "band 2" and id 23 "TOT band 1".
std::u16string SeriesName(int id) {
    char buffer[32];
    if (id < kBand)
        return u"AllPass Area";
    if (id < kSelBand) {
        std::snprintf(buffer, sizeof buffer, "band %d", id - kBand);
        return Utf8ToUtf16(buffer);
    }
    if (id >= kPeqBand && id < kSelPeqBand) {
        std::snprintf(buffer, sizeof buffer, "PEQ band %d", id - kPeqBand);
        return Utf8ToUtf16(buffer);
    }
    if (id >= kTotBand && id < kSelTotBand) {
        std::snprintf(buffer, sizeof buffer, "TOT band %d", id - kTotBand);
        return Utf8ToUtf16(buffer);
    }
    // The rest, the other outputs' curves among them, share the phase's name.
    const NamedSeries* named = Named(id);
    // The ranges above and the table together cover ids 0 to 31, so the fallback name serves only
    // an id outside the enum.
    return named ? named->name : u"phase";
}

// Point colours.
constexpr plat::Argb kNormal = MakeArgb(255, 50, 70, 215);
constexpr plat::Argb kAllPass1 = MakeArgb(255, 5, 126, 211);
constexpr plat::Argb kAllPass2 = MakeArgb(255, 137, 113, 4);
constexpr plat::Argb kNotch = MakeArgb(255, 255, 0, 0);
constexpr plat::Argb kTotalColour = MakeArgb(255, 150, 7, 221);
// Marks points outside the band that the output's high-pass and low-pass leave; it takes
// precedence over the other section colours.
constexpr plat::Argb kOutside = MakeArgb(255, 120, 120, 120);
constexpr plat::Argb kCurveBand = MakeArgb(255, 41, 159, 32);

// Only section types 5, 6 and 7 have colours of their own. Graphic bands are passed as type 2 and
// so get the normal colour.
plat::Argb TypeColour(int type) {
    switch (type) {
    case 5:
        return kAllPass1;
    case 6:
        return kAllPass2;
    case 7:
        return kNotch;
    default:
        return kNormal;
    }
}

// Point shapes as SetPointStyle takes them. The calls here put the plain shapes in slot 0 and the
// rings, or the arrow, in slot 1.
enum Style : int { kCircle = 0, kSquare = 1, kArrow = 5, kCircleRing = 6, kSquareRing = 8 };

} // namespace

void EqSettingsUI::PlotImpulse(toolkit::ChartCtrl* chart, int series, const double* response, int length,
                               bool phase) {
    // The last argument scales a phase curve to the chart's gain axis: a range setting of 18 gives
    // 18 / 180 = 0.1 per degree.
    const double* y = plot_.Plot(response, length, phase, State(kGainRange) / 180.0);
    chart->ShowSeries(series, 1);
    // The null x array keeps the frequencies given when the series was defined, so a series must
    // have been defined before it can be plotted.
    chart->SetSeriesData(series, nullptr, y, plot_.PointCount());
}

// ---- series definitions ----

void EqSettingsUI::DefineOutputSeries() {
    toolkit::ChartCtrl* chart = outputChart_;
    chart->RemoveAllSeries();
    // The zeroed buffer doubles as the flat starting line for every series that uses the plot's
    // own frequencies.
    impulse_.fill(0.0);
    const int n = plot_.PointCount();
    const PeqCurve* curve = PositionCurve();
    for (int id = 0; id < kSeriesCount; ++id) {
        const SeriesStyle st = StyleOf(id);
        const bool firCurve = id == kCurveFir || id == kRealFir;
        int capacity = n;
        // The two FIR curves are drawn from the position curve's own grids, whose point counts
        // differ from the plot's. Without a curve they keep the plot's capacity and get no data.
        if (firCurve && curve)
            capacity = id == kCurveFir ? curve->GetGridPointCount() : curve->GetLinearPointCount();
        chart->AddSeries(id, SeriesName(id), capacity, st.a, st.b, st.width, st.flag, st.style);
        if (!firCurve)
            chart->SetSeriesData(id, plot_.X(), impulse_.data(), n);
        else if (curve && id == kCurveFir)
            chart->SetSeriesData(id, curve->GetGridFrequencies(), curve->GetGridResponse(),
                                 curve->GetGridPointCount());
        else if (curve)
            chart->SetSeriesData(id, curve->GetLinearFrequencies(), curve->GetLinearResponse(),
                                 curve->GetLinearPointCount());
        // Everything starts hidden; ComputeOutputCurves later shows just the series it draws.
        chart->ShowSeries(id, 0);
    }
}

// "curve", "FFT" and "IIRcurve" of the input and master charts.
void EqSettingsUI::DefineCurveSeries(toolkit::ChartCtrl* chart, const PeqCurve* curve) {
    // The old series go even when there is no curve, which leaves the chart empty instead of
    // showing the previous curve.
    chart->RemoveAllSeries();
    if (!curve)
        return;
    chart->AddSeries(0, u"curve", curve->GetGridPointCount(), MakeArgb(120, 120, 255, 120),
                     MakeArgb(205, 200, 250, 200), 1, 0, 3);
    chart->SetSeriesData(0, curve->GetGridFrequencies(), curve->GetGridResponse(),
                         curve->GetGridPointCount());
    chart->AddSeries(1, u"FFT", curve->GetLinearPointCount(), MakeArgb(70, 150, 150, 150),
                     MakeArgb(255, 120, 120, 120), 1, 0, 1);
    chart->SetSeriesData(1, curve->GetLinearFrequencies(), curve->GetLinearResponse(),
                         curve->GetLinearPointCount());
    chart->AddSeries(2, u"IIRcurve", plot_.PointCount(), MakeArgb(120, 120, 120, 255),
                     MakeArgb(205, 120, 120, 255), 1, 0, 3);
    chart->SetSeriesData(2, plot_.X(), impulse_.data(), plot_.PointCount());
    // Here the three series start visible, and ComputeCurveView then hides those that the current
    // mode does not use.
    for (int id = 0; id < 3; ++id)
        chart->ShowSeries(id, 1);
}

// ---- view 0 and 1 ----

void EqSettingsUI::ComputeCurveView(toolkit::ChartCtrl* chart, const PeqCurve* curve,
                                    const EqSection* section, const GraphicEq31* graphic) {
    // A hidden chart is not updated, so this has to run again once the chart becomes visible.
    if (!chart->IsVisible())
        return;
    if (!GraphicMode()) {
        if (curve) {
            chart->ShowSeries(0, 1);
            chart->SetSeriesData(0, nullptr, curve->GetGridResponse(), curve->GetGridPointCount());
            chart->ShowSeries(1, 1);
            chart->SetSeriesData(1, nullptr, curve->GetLinearResponse(), curve->GetLinearPointCount());
        }
        // The section's response needs both a build that reaches the pass-through feature and a
        // section to filter with; otherwise its series is hidden so that no old curve remains.
        if (!BuildReaches(device::feature::kOverallPassThrough) || !section) {
            chart->ShowSeries(2, 0);
        } else {
            // The filter works in place on the unit impulse, so the same buffer goes in as an
            // impulse and comes out as the response to plot.
            double* impulse = plot_.Impulse(ResponsePlot::kImpulseLength);
            FilterEqSection(impulse, ResponsePlot::kImpulseLength, *section);
            PlotImpulse(chart, 2, impulse, ResponsePlot::kImpulseLength, false);
        }
    } else if (graphic) {
        double* impulse = plot_.Impulse(ResponsePlot::kImpulseLength);
        FilterGraphicEq(impulse, ResponsePlot::kImpulseLength, *graphic);
        PlotImpulse(chart, 2, impulse, ResponsePlot::kImpulseLength, false);
        // Graphic mode uses series 2 alone, so the two curve series that the other mode may have
        // left visible are hidden.
        chart->ShowSeries(1, 0);
        chart->ShowSeries(0, 0);
    }
    chart->Refresh(0);
}

// Outside graphic mode, points 0 to bands - 1 are the curve's bands and point number bands is the
// pass-through section; the rest are hidden. In graphic mode the points map one to one to the
// graphic bands.
void EqSettingsUI::PlaceCurvePoints(toolkit::CtrlPointsCtrl* points, const PeqCurve* curve, int bands,
                                    const EqSection* section, const GraphicEq31* graphic) {
    if (!points->IsVisible())
        return;
    const int count = points->GetPointCount();
    if (GraphicMode()) {
        for (int i = 0; i < count; ++i) {
            if (i >= kGraphicBands || !graphic) {
                points->ShowPoint(i, 0);
                continue;
            }
            points->SetPointStyle(i, kCircle, 0, 0);
            points->SetPointStyle(i, kCircleRing, 1, 0);
            points->SetPoint(i, GraphicEq31::kCentres[i], graphic->bands[i].gain);
            points->SetPointColor(i, kNormal, 0, 0);
            points->ShowPoint(i, 1);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (i < bands && curve) {
                // A disabled band hides its point but keeps its index, so a point's number always
                // equals its band's number.
                if (!curve->IsBandEnabled(i)) {
                    points->ShowPoint(i, 0);
                    continue;
                }
                // The last band is drawn square to set it apart: with nine bands, point 8 is
                // square and point 9 is the section's.
                const bool last = i == bands - 1;
                points->SetPointStyle(i, last ? kSquare : kCircle, 0, 0);
                points->SetPointStyle(i, last ? kSquareRing : kCircleRing, 1, 0);
                points->SetPoint(i, curve->GetBandFrequency(i), curve->GetBandGain(i, 0));
                points->SetPointColor(i, kCurveBand, 0, 0);
                points->ShowPoint(i, 1);
            } else if (i == bands && section && BuildReaches(device::feature::kOverallPassThrough)) {
                points->SetPoint(i, section->section.frequency, section->section.gain);
                points->SetPointColor(i, kNormal, 0, 0);
                points->ShowPoint(i, 1);
            } else {
                points->ShowPoint(i, 0);
            }
        }
    }
    points->Refresh(1);
}

// ---- view 2 ----

void EqSettingsUI::ComputeOutputCurves(int memory) {
    SetupModel* m = Model();
    toolkit::ChartCtrl* chart = outputChart_;
    if (!m)
        return;
    // Gathers the view's switches and the current selection once, so that every curve of this pass
    // is computed from the same settings.
    const OutputResponses::Request request{
        .memory = memory,
        .fir = IsFirMode(memory) != 0,
        .graphic = GraphicMode(),
        .crossovers = CrossoverCurveShown() != 0,
        .eq = EqCurveShown() != 0,
        .totals = TotalCurveShown() != 0,
        .phase = PhaseCurveShown() != 0,
        .passThrough = app_->IsPassThroughMemory(-1),
        .current = app_->GetCurrentOutput(0),
        .currentPosition = app_->GetCurrentInputChannelEq(),
        .selectedBand = outputPoints_->GetSelectedPoint(),
    };
    // Has to run before the accessors below, which hand out its results. A null result means that
    // curve is not drawn, and its series stays hidden.
    responses_.Compute(*m, request);
    // Every series but the flashed band starts hidden: a curve that is drawn shows itself.
    for (int id = 0; id < kSeriesCount; ++id)
        if (id != kPeq)
            chart->ShowSeries(id, 0);
    int other = 0;
    // The current output gets -1, while the others are numbered 0, 1, 2 and so on in list order,
    // which selects their series within each group.
    for (const OutputResponses::Shown& o : responses_.ShownOutputs())
        DrawOutputCurves(chart, request, o, o.current ? -1 : other++);

    const int n = responses_.Length();
    if (const double* eq = responses_.EqAlone())
        PlotImpulse(chart, kSelPeqBand, eq, n, false);
    if (const double* total = responses_.FirTotal())
        PlotImpulse(chart, kFirTot, total, n, false);
    // PlotImpulse would show the series itself, so its present state is checked first; the flashed
    // band is drawn only while it is switched on.
    if (const double* band = responses_.SelectedBand(); band && chart->GetSeriesState(kPeq))
        PlotImpulse(chart, kPeq, band, n, false);
    if (const double* sum = responses_.Sum()) {
        // The sum and the phase are plotted over the full FIR impulse length, whatever length the
        // single responses have.
        PlotImpulse(chart, kTotal, sum, ResponsePlot::kFirImpulseLength, false);
        chart->SetFrontSeries(kTotal);
    }
    if (const double* phase = responses_.Phase()) {
        PlotImpulse(chart, kPhase, phase, ResponsePlot::kFirImpulseLength, true);
        // Comes after the total has been brought forward, so the phase ends up on top when both
        // are shown.
        chart->SetFrontSeries(kPhase);
    }
    chart->Refresh(0);
}

// An output's own curves; other: its place among the other outputs (more other outputs than a
// group holds are summed but get no curves of their own).
void EqSettingsUI::DrawOutputCurves(toolkit::ChartCtrl* chart, const OutputResponses::Request& request,
                                    const OutputResponses::Shown& o, int other) {
    if (!o.current && other >= kOtherGroups)
        return;
    const int points = plot_.PointCount();
    if (request.crossovers) {
        // With other from 0 to 3 this gives ids 11 to 14, which the early return above keeps clear
        // of kSelBand.
        const int series = o.current ? kSelBand : kBand + other;
        chart->ShowSeries(series, 1);
        chart->SetSeriesData(series, nullptr, responses_.CrossoverCurve(o, plot_).data(), points);
    }
    if (request.totals) {
        const int series = o.current ? kSelTotBand : kTotBand + other;
        chart->ShowSeries(series, 1);
        chart->SetSeriesData(series, nullptr, responses_.TotalCurve(o, plot_).data(), points);
    }
    const PositionSlot* slot = o.eq;
    // The rest concerns only the current output: the FIR curves and the all-pass shades are not
    // drawn for the other outputs.
    if (!request.eq || !o.current || !slot)
        return;
    // The subwoofer group gets no FIR target or real curve.
    if (request.fir && o.position->group != kSubwooferGroup && slot->curve) {
        chart->ShowSeries(kCurveFir, 1);
        chart->SetSeriesData(kCurveFir, nullptr, slot->curve->GetGridResponse(),
                             slot->curve->GetGridPointCount());
        chart->ShowSeries(kRealFir, 1);
        chart->SetSeriesData(kRealFir, nullptr, slot->curve->GetLinearResponse(),
                             slot->curve->GetLinearPointCount());
    }
    if (!request.graphic) {
        // Counts only the all-pass sections, so the shade series fill up without gaps: if sections
        // 2 and 5 are all-pass, they use series 0 and 1. The loop ends when the eleven slots are
        // used up.
        int j = 0;
        for (int s = 0; s < kSections && j < 11; ++s) {
            const SectionRecord& r = slot->peq->sections[s];
            if (r.type == 5 || r.type == 6)
                app_->PlotBandShade(chart, kAllPassArea + j++, 0, &r, nullptr, !o.curveOn, shadeWork_.data(),
                                    shadeOut_.data(), ResponsePlot::kFftLength, plot_.Grid(),
                                    MakeArgb(100, 5, 126, 211), MakeArgb(100, 165, 136, 4));
        }
    }
}

int EqSettingsUI::OutputPointCount(const InputChannelEq* position, int memory) const {
    if (GraphicMode())
        return kGraphicBands;
    // The 16 points of a FIR memory are 7 sections followed by 9 curve bands; PlaceOutputPoints
    // relies on the same split.
    return IsFirMode(memory) ? 16 : kSections;
    (void)position;
}

// Resets all points, places them for the active mode, moves the section points onto the drawn
// curve, then colours and labels them, and adds the FIR curve bands last. The later steps read
// positions back from the control or data from the chart, so the curves should be drawn first and
// the order kept.
void EqSettingsUI::PlaceOutputPoints(int memory) {
    SetupModel* m = Model();
    OutputChannel* out = m ? app_->GetCurrentOutput(0) : nullptr;
    InputChannelEq* q = m ? app_->GetCurrentInputChannelEq() : nullptr;
    if (!out || !q)
        return;
    toolkit::CtrlPointsCtrl* points = outputPoints_;
    toolkit::ChartCtrl* chart = outputChart_;
    const PositionSlot& slot = q->slots[memory];
    const bool graphic = GraphicMode();
    const bool fir = IsFirMode(memory);
    const bool eShown = EqCurveShown() || TotalCurveShown();
    const int count = points->GetPointCount();
    const bool build214 = BuildReaches(device::feature::kAllPass);
    // Clears what another mode or memory left behind: a point that no later step shows stays
    // hidden. Outside graphic mode, points 0 and 12 are square.
    for (int i = 0; i < count; ++i) {
        const bool square = !graphic && (i == 0 || i == 12);
        points->SetPointStyle(i, square ? kSquare : kCircle, 0, 0);
        points->SetPointStyle(i, square ? kSquareRing : kCircleRing, 1, 0);
        points->ShowPoint(i, 0);
    }
    // The number of leading points that the colour and label step covers: 7 for FIR, the graphic
    // bands, or all the sections. The FIR curve bands are styled separately.
    int layout = kSections;
    if (fir) {
        layout = 7;
        for (int i = 0; i < 7 && i < count; ++i) {
            const SectionRecord& s = slot.peq->sections[i];
            points->SetPoint(i, s.frequency, s.gain);
            // The sections disappear while the position's curve is enabled. Builds that do not
            // reach the all-pass feature offer only the first three.
            points->ShowPoint(i, eShown && s.enabled && !slot.curveEnable && (build214 || i < 3));
        }
    } else if (graphic) {
        layout = kGraphicBands;
        for (int i = 0; i < kGraphicBands && i < count; ++i) {
            points->SetPoint(i, GraphicEq31::kCentres[i], slot.graphic->bands[i].gain);
            points->ShowPoint(i, 1);
        }
    } else {
        for (int i = 0; i < kSections && i < count; ++i) {
            const SectionRecord& s = slot.peq->sections[i];
            bool show = eShown && s.enabled;
            // Points 0 and 12 are exempt from these limits. With the all-pass feature a subwoofer
            // keeps bands 1 to 3; without it every group keeps bands 1 to 9.
            if (i >= 1 && i <= 11) {
                if (build214 && q->group == kSubwooferGroup && i > 3)
                    show = false;
                if (!build214 && i > 9)
                    show = false;
            }
            points->SetPoint(i, s.frequency, s.gain);
            points->ShowPoint(i, show);
        }
    }
    // Section points sit on the drawn curve.
    if (!graphic) {
        const double lmin = static_cast<float>(std::log10(chart->GetXMin()));
        const double lmax = static_cast<float>(std::log10(chart->GetXMax()));
        // The points follow the total curve when it is shown, and otherwise the equaliser's own
        // curve.
        const int32_t onCurve = TotalCurveShown() ? kSelTotBand : kSelPeqBand;
        const int curvePoints = chart->GetSeriesCount(kSelPeqBand);
        const plat::PointF* drawn = chart->GetSeriesPoints(onCurve);
        // The width of one curve point on the logarithmic frequency axis. From 10 to 10000 Hz with
        // 300 points it is (4 - 1) / 300 = 0.01. It stays 0 without curve points, which also
        // prevents a division by zero below.
        const double step = curvePoints > 0 ? (lmax - lmin) / curvePoints : 0.0;
        // A negative key state means the left button is down. The point being dragged is then left
        // where the mouse has put it, though its level is still recorded.
        const int dragged = plat::GetKeyState(plat::vk::LButton) < 0 ? points->GetSelectedPoint() : -1;
        const int sectionPoints = fir ? 7 : kSections;
        for (int i = 0; i < sectionPoints && i < count; ++i) {
            const SectionRecord& s = slot.peq->sections[i];
            const double x = s.frequency;
            // A frequency of zero or below has no logarithm, so such a point keeps the position it
            // was given above.
            if (x <= 0.0)
                continue;
            double y = 0.0;
            // Types 5, 6 and 7 sit at a fixed height, 0 or -6, instead of following the curve.
            if (s.type == 7)
                y = 0.0;
            else if (s.type == 5 || s.type == 6)
                y = -6.0;
            else if (drawn && step > 0.0) {
                // Rounds to the nearest curve point and keeps the index inside the series. With a
                // step of 0.01 from 10 Hz, 100 Hz gives (2 - 1) / 0.01 = 100.
                const int at = std::clamp(static_cast<int>(std::floor((std::log10(x) - lmin) / step + 0.5)),
                                          0, std::max(chart->GetSeriesCount(onCurve) - 1, 0));
                y = drawn[at].y;
            } else {
                // With no drawn curve to sit on, the section's own gain is used.
                y = s.gain;
            }
            pointLevels_[static_cast<size_t>(i)] = y;
            if (i != dragged)
                points->SetPoint(i, x, y);
        }
    }
    // Colours and labels: points outside the output's useful band are grey.
    double lo = 1e9, hi = 0.0;
    // The band starts as the full spread of the points, hidden ones included, so with no pass
    // filter no point is greyed.
    for (int i = 0; i < layout && i < count; ++i) {
        lo = std::min(lo, points->GetPointX(i));
        hi = std::max(hi, points->GetPointX(i));
    }
    const OutputMemoryBlock& b = out->blocks[memory];
    int pass = 0;
    double fhp = 0.0, flp = 0.0;
    if (fir && b.fir)
        pass = b.fir->passType, fhp = b.fir->highPassFrequency, flp = b.fir->lowPassFrequency;
    else if (!fir && b.iir)
        pass = b.iir->passType, fhp = b.iir->highPassFrequency, flp = b.iir->lowPassFrequency;
    // Pass types 2 and 3 limit the band from below and 1 and 3 from above, each an octave beyond
    // the corner. With type 3 and corners of 80 and 2000 Hz, points below 40 or above 4000 Hz turn
    // grey.
    if (pass == 2 || pass == 3)
        lo = std::max(lo, fhp / 2);
    if (pass == 1 || pass == 3)
        hi = std::min(hi, 2 * flp);
    char label[16];
    for (int i = 0; i < layout && i < count; ++i) {
        const double x = points->GetPointX(i);
        const int type = !graphic ? slot.peq->sections[std::min(i, kSections - 1)].type : 2;
        plat::Argb colour = kOutside;
        // While the total curve is shown, all points inside the band share one colour, and the
        // section types are no longer told apart.
        if (x >= lo && x <= hi)
            colour = TotalCurveShown() ? kTotalColour : graphic ? kNormal : TypeColour(type);
        points->SetPointColor(i, colour, 0, 0);
        // In a FIR memory the label follows the section's type, whereas in an IIR memory it
        // follows the index, with the shelves at 0 and 12. FIR and IIR bands show their index, but
        // graphic bands count from 1.
        if (fir) {
            if (type == 0 || type == 3)
                points->SetPointLabel(i, u"Sh.LP");
            else if (type == 1 || type == 4)
                points->SetPointLabel(i, u"Sh.HP");
            else if (type == 5 || type == 6)
                points->SetPointLabel(i, u"AP");
            else {
                std::snprintf(label, sizeof label, "%d", i);
                points->SetPointLabel(i, Utf8ToUtf16(label));
            }
        } else if (graphic) {
            std::snprintf(label, sizeof label, "%d", i + 1);
            points->SetPointLabel(i, Utf8ToUtf16(label));
        } else if (i == 0) {
            points->SetPointLabel(i, u"Sh.LP");
        } else if (i == 12) {
            points->SetPointLabel(i, u"Sh.HP");
        } else {
            std::snprintf(label, sizeof label, "%d", i);
            points->SetPointLabel(i, Utf8ToUtf16(label));
        }
        points->ShowPointLabel(i, 1);
    }
    // The FIR memory's curve bands after the sections.
    if (fir && slot.curve) {
        const PeqCurve& curve = *slot.curve;
        const double lmin = static_cast<float>(std::log10(chart->GetXMin()));
        const double lmax = static_cast<float>(std::log10(chart->GetXMax()));
        const int curvePoints = chart->GetSeriesCount(kSelPeqBand);
        const plat::PointF* tot = chart->GetSeriesPoints(kSelTotBand);
        const double step = curvePoints > 0 ? (lmax - lmin) / curvePoints : 0.0;
        bool firstShown = false;
        // Curve band d is point 7 + d, so the nine bands take points 7 to 15, as far as the
        // control has them.
        for (int d = 0; d < 9 && 7 + d < count; ++d) {
            const int p = 7 + d;
            // A subwoofer stops after its first enabled band. That one is still placed, but the
            // show call below keeps it hidden for this group.
            if (!curve.IsBandEnabled(d) || (q->group == kSubwooferGroup && firstShown))
                continue;
            firstShown = true;
            points->SetPointColor(p, kCurveBand, 0, 0);
            // Band 8, the last one, gets the square ring and the others the arrow.
            points->SetPointStyle(p, d == 8 ? kSquareRing : kArrow, 1, 0);
            points->ShowPoint(p, eShown && q->group != kSubwooferGroup);
            const double f = curve.GetBandFrequency(d);
            // With the total curve shown, the point rides on that curve and its level is stored in
            // pointLevels_; otherwise it sits at the band's own gain and pointLevels_ is left as
            // it was.
            if (TotalCurveShown()) {
                if (f > 0.0 && tot && step > 0.0) {
                    const int at =
                        std::clamp(static_cast<int>(std::floor((std::log10(f) - lmin) / step + 0.5)), 0,
                                   std::max(chart->GetSeriesCount(kSelTotBand) - 1, 0));
                    pointLevels_[static_cast<size_t>(p)] = tot[at].y;
                    points->SetPoint(p, f, tot[at].y);
                } else {
                    // There is no total curve or no valid frequency to place the point by, so it
                    // is parked at the origin.
                    points->SetPoint(p, 0.0, 0.0);
                }
            } else {
                points->SetPoint(p, f, curve.GetBandGain(d, 0));
            }
        }
    }
    // One refresh at the end, after all positions, styles and labels are set.
    points->Refresh(1);
}

} // namespace eqpanel
