// Response curves and control points of the equaliser editor's three charts. Every curve is
// a unit impulse filtered through the filters at 96 kHz and drawn by the shared response plot.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "model/crossover_design.h"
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

constexpr int kFeature214 = 214;
constexpr int kFeature234 = 234;
constexpr int kSubwooferGroup = 160;
constexpr int kFirDelay = 2048;

// Output chart series.
enum Series : int {
    kAllPassArea = 0,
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
    kSeriesCount = 32,
};
constexpr int kOtherGroups = 4; // curves per group of other selected outputs

struct SeriesStyle {
    plat::Argb a, b;
    float width;
    int flag, style;
};

SeriesStyle StyleOf(int id) {
    if (id < kBand)
        return {MakeArgb(60, 5, 126, 211), MakeArgb(205, 5, 126, 211), 1, 0, 4};
    if (id < kSelBand)
        return {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 1};
    switch (id) {
    case kSelBand:
        return {MakeArgb(120, 255, 120, 120), MakeArgb(255, 182, 104, 41), 2, 0, 1};
    case kTotal:
        return {MakeArgb(120, 120, 120, 120), MakeArgb(255, 5, 126, 211), 2, 0, 1};
    case kSelPeqBand:
        return {MakeArgb(120, 120, 120, 255), MakeArgb(205, 120, 120, 255), 1, 0, 3};
    case kSelTotBand:
        return {MakeArgb(120, 120, 120, 255), MakeArgb(205, 200, 200, 250), 1, 0, 5};
    case kPeq:
        return {MakeArgb(70, 220, 0, 0), MakeArgb(130, 220, 0, 0), 1, 1, 1};
    case kCurveFir:
        return {MakeArgb(120, 120, 255, 120), MakeArgb(205, 200, 250, 200), 1, 0, 3};
    case kRealFir:
        return {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 1};
    case kFirTot:
        return {MakeArgb(120, 120, 255, 120), MakeArgb(205, 41, 159, 32), 2, 0, 1};
    case kPhase:
        return {MakeArgb(120, 255, 144, 1), MakeArgb(255, 255, 144, 1), 2, 1, 3};
    default:
        break;
    }
    if (id < kSelPeqBand)
        return {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 3};
    return {MakeArgb(70, 150, 150, 150), MakeArgb(255, 120, 120, 120), 1, 0, 5};
}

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
    switch (id) {
    case kSelBand:
        return u"selected band";
    case kTotal:
        return u"total";
    case kSelPeqBand:
        return u"sel PEQ band";
    case kSelTotBand:
        return u"sel TOT band";
    case kPeq:
        return u"peq";
    case kCurveFir:
        return u"curve FIR";
    case kRealFir:
        return u"real FIR";
    case kFirTot:
        return u"FIR TOT";
    default:
        return u"phase";
    }
}

// Point colours.
constexpr plat::Argb kNormal = MakeArgb(255, 50, 70, 215);
constexpr plat::Argb kAllPass1 = MakeArgb(255, 5, 126, 211);
constexpr plat::Argb kAllPass2 = MakeArgb(255, 137, 113, 4);
constexpr plat::Argb kNotch = MakeArgb(255, 255, 0, 0);
constexpr plat::Argb kTotalColour = MakeArgb(255, 150, 7, 221);
constexpr plat::Argb kOutside = MakeArgb(255, 120, 120, 120);
constexpr plat::Argb kCurveBand = MakeArgb(255, 41, 159, 32);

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

enum Style : int { kCircle = 0, kSquare = 1, kArrow = 5, kCircleRing = 6, kSquareRing = 8 };

void AppendSections(std::vector<double>& key, const BiquadSection* sections, int count) {
    for (int i = 0; i < count; ++i) {
        const BiquadSection& t = sections[i];
        key.insert(key.end(), {t.b0, t.b1, t.b2, t.a0, t.a1, t.a2});
    }
}

// Everything the impulse through the crossover of the block depends on.
void CrossoverKey(std::vector<double>& key, const OutputMemoryBlock& block, bool fir, bool filtered) {
    if (!filtered)
        return;
    if (fir && block.fir) {
        const FirCrossover& x = *block.fir;
        key.insert(key.end(), {1.0, static_cast<double>(x.passType), static_cast<double>(x.sectionCount)});
        AppendSections(key, x.sections.data(), static_cast<int>(x.sections.size()));
        key.insert(key.end(), x.tapsA.begin(), x.tapsA.end());
        key.insert(key.end(), x.tapsB.begin(), x.tapsB.end());
    } else if (!fir && block.iir) {
        const IirCrossover& x = *block.iir;
        const int count = std::clamp(x.sectionCount, 0, 8);
        key.insert(key.end(), {2.0, static_cast<double>(count)});
        AppendSections(key, x.sections.data(), count);
    }
}

// Everything the equaliser filter of an output's response depends on (see filterEq).
void EqKey(std::vector<double>& key, const PositionSlot* slot, bool graphic, bool apply,
           const PeqCurve* firCurve) {
    if (!slot)
        return;
    if (graphic) {
        key.push_back(1.0);
        for (const GraphicBand& b : slot->graphic->bands)
            AppendSections(key, &b.coefficients, 1);
        return;
    }
    key.insert(key.end(), {2.0, apply ? 1.0 : 0.0});
    for (const SectionRecord& r : slot->peq->sections) {
        const bool used = apply && r.enabled == 1 && r.type != 5 && r.type != 6;
        key.push_back(used ? 1.0 : 0.0);
        if (used)
            AppendSections(key, &r.coefficients, 1);
    }
    if (firCurve) {
        key.push_back(static_cast<double>(firCurve->GetDisplayLength()));
        if (const double* taps = firCurve->GetFirTaps())
            key.insert(key.end(), taps, taps + firCurve->GetDisplayLength());
    }
}

} // namespace

// ---- filter primitives ----

void EqSettingsUI::FilterSections(double* signal, int length, const SectionRecord* sections, int first,
                                  int end, const PeqCurve* firCurve, int apply, int allPassOnly,
                                  double* alongside) {
    if (apply) {
        // One cascade: the sections run through the signal together.
        std::array<BiquadSection, kSections> used;
        int count = 0;
        for (int i = std::max(first, 0); i < std::min(end, kSections); ++i) {
            const SectionRecord& s = sections[i];
            const bool allPass = s.type == 5 || s.type == 6;
            if (s.enabled == 1 && allPass == (allPassOnly != 0))
                used[static_cast<size_t>(count++)] = s.coefficients;
        }
        double* signals[2] = {signal, alongside};
        FilterSectionsTogether(signals, alongside ? 2 : 1, length, used.data(), count);
    }
    if (firCurve)
        FilterFir(signal, length, firCurve->GetFirTaps(), firCurve->GetDisplayLength());
}

void EqSettingsUI::FilterGraphicEq(double* signal, int length, const GraphicEq31& eq, int band,
                                   double* alongside) {
    std::array<BiquadSection, kGraphicBands> used;
    int count = 0;
    for (int i = 0; i < kGraphicBands; ++i)
        if (band < 0 || band == i)
            used[static_cast<size_t>(count++)] = eq.bands[i].coefficients;
    double* signals[2] = {signal, alongside};
    FilterSectionsTogether(signals, alongside ? 2 : 1, length, used.data(), count);
}

void EqSettingsUI::FilterEqSection(double* signal, int length, const EqSection& section) {
    if (section.section.enabled == 1)
        ::FilterSections(signal, length, &section.section.coefficients, 1);
}

void EqSettingsUI::FilterIirCrossover(double* signal, int length, const IirCrossover& crossover) {
    ::FilterSections(signal, length, crossover.sections.data(), std::clamp(crossover.sectionCount, 0, 8));
}

// Direct convolution from a cleared state, through the panel's work buffer.
void EqSettingsUI::FilterFir(double* signal, int length, const double* taps, int tapCount) {
    if (!taps || tapCount <= 0 || length <= 0)
        return;
    length = std::min(length, static_cast<int>(firWork_.size()));
    int last = -1; // the response is mostly a short impulse: skip the silent tail
    for (int i = 0; i < length; ++i)
        if (signal[i] != 0.0)
            last = i;
    std::fill_n(firWork_.data(), length, 0.0);
    for (int i = 0; i <= last; ++i) {
        const double x = signal[i];
        if (x == 0.0)
            continue;
        const int n = std::min(tapCount, length - i);
        for (int k = 0; k < n; ++k)
            firWork_[static_cast<size_t>(i + k)] += x * taps[k];
    }
    std::copy_n(firWork_.data(), length, signal);
}

void EqSettingsUI::FilterFirCrossover(double* signal, int length, const FirCrossover& crossover) {
    FilterFir(signal, length, crossover.tapsA.data(), static_cast<int>(crossover.tapsA.size()));
    if (crossover.sections[0].a0 != 0.0) {
        ::FilterSections(signal, length, crossover.sections.data(), std::clamp(crossover.sectionCount, 0, 8));
        if (crossover.passType == 0 || crossover.passType == 2) {
            std::copy_backward(signal, signal + length - kFirDelay, signal + length);
            std::fill_n(signal, kFirDelay, 0.0);
        }
    } else if (crossover.passType == 3) {
        FilterFir(signal, length, crossover.tapsB.data(), static_cast<int>(crossover.tapsB.size()));
        std::copy(signal + kFirDelay, signal + length, signal);
        std::fill_n(signal + length - kFirDelay, kFirDelay, 0.0);
    }
}

void EqSettingsUI::PlotImpulse(toolkit::ChartCtrl* chart, int series, const double* response, int length,
                               bool phase) {
    const double* y = plot_.Plot(response, length, phase, State(kGainRange) / 180.0);
    chart->ShowSeries(series, 1);
    chart->SetSeriesData(series, nullptr, y, plot_.PointCount());
}

const std::vector<double>& EqSettingsUI::CurveOf(std::vector<double>& curve,
                                                 const std::vector<double>& response) {
    if (curve.empty()) {
        const double* y = plot_.Plot(response.data(), static_cast<int>(response.size()), false);
        curve.assign(y, y + plot_.PointCount());
    }
    return curve;
}

// ---- series definitions ----

void EqSettingsUI::DefineOutputSeries() {
    toolkit::ChartCtrl* chart = C<toolkit::ChartCtrl>(ui::OutputChart);
    chart->RemoveAllSeries();
    impulse_.fill(0.0);
    const int n = plot_.PointCount();
    const PeqCurve* curve = PositionCurve();
    for (int id = 0; id < kSeriesCount; ++id) {
        const SeriesStyle st = StyleOf(id);
        const bool firCurve = id == kCurveFir || id == kRealFir;
        int capacity = n;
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
        chart->ShowSeries(id, 0);
    }
}

// "curve", "FFT" and "IIRcurve" of the input and master charts.
void EqSettingsUI::DefineCurveSeries(toolkit::ChartCtrl* chart, const PeqCurve* curve) {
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
    for (int id = 0; id < 3; ++id)
        chart->ShowSeries(id, 1);
}

// ---- view 0 and 1 ----

void EqSettingsUI::ComputeCurveView(toolkit::ChartCtrl* chart, const PeqCurve* curve,
                                    const EqSection* section, const GraphicEq31* graphic) {
    if (!chart->IsVisible())
        return;
    if (!GraphicMode()) {
        if (curve) {
            chart->ShowSeries(0, 1);
            chart->SetSeriesData(0, nullptr, curve->GetGridResponse(), curve->GetGridPointCount());
            chart->ShowSeries(1, 1);
            chart->SetSeriesData(1, nullptr, curve->GetLinearResponse(), curve->GetLinearPointCount());
        }
        if (!BuildReaches(kFeature234) || !section) {
            chart->ShowSeries(2, 0);
        } else {
            double* impulse = plot_.Impulse(ResponsePlot::kImpulseLength);
            FilterEqSection(impulse, ResponsePlot::kImpulseLength, *section);
            PlotImpulse(chart, 2, impulse, ResponsePlot::kImpulseLength, false);
        }
    } else if (graphic) {
        double* impulse = plot_.Impulse(ResponsePlot::kImpulseLength);
        FilterGraphicEq(impulse, ResponsePlot::kImpulseLength, *graphic, -1);
        PlotImpulse(chart, 2, impulse, ResponsePlot::kImpulseLength, false);
        chart->ShowSeries(1, 0);
        chart->ShowSeries(0, 0);
    }
    chart->Refresh(0);
}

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
                if (!curve->IsBandEnabled(i)) {
                    points->ShowPoint(i, 0);
                    continue;
                }
                const bool last = i == bands - 1;
                points->SetPointStyle(i, last ? kSquare : kCircle, 0, 0);
                points->SetPointStyle(i, last ? kSquareRing : kCircleRing, 1, 0);
                points->SetPoint(i, curve->GetBandFrequency(i), curve->GetBandGain(i, 0));
                points->SetPointColor(i, kCurveBand, 0, 0);
                points->ShowPoint(i, 1);
            } else if (i == bands && section && BuildReaches(kFeature234)) {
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

// Outside the pass-through memory a surround output is drawn as the rear (else front) output
// of its side whose role is its position's first.
OutputChannel* EqSettingsUI::StandIn(OutputChannel* output) const {
    SetupModel* m = Model();
    if (!output || !app_ || app_->IsPassThroughMemory(-1))
        return output;
    int rear = -1, front = -1;
    if (output->positionIndex == 7)
        rear = 2, front = 0;
    else if (output->positionIndex == 8)
        rear = 3, front = 1;
    else
        return output;
    for (int pos : {rear, front}) {
        const InputChannelEq* q = m->positions[pos].get();
        if (!q)
            continue;
        for (auto& o : m->outputs)
            if (o && o->positionIndex == pos && o->role == q->roles[0])
                return o.get();
    }
    return output;
}

void EqSettingsUI::ComputeOutputCurves(int memory) {
    SetupModel* m = Model();
    toolkit::ChartCtrl* chart = C<toolkit::ChartCtrl>(ui::OutputChart);
    if (!m)
        return;
    const bool fir = IsFirMode(memory);
    const int n = fir ? ResponsePlot::kFirImpulseLength : ResponsePlot::kImpulseLength;
    const int Cx = CrossoverCurveShown(), E = EqCurveShown(), T = TotalCurveShown(), P = PhaseCurveShown();
    const bool graphic = GraphicMode();
    sum_.fill(0.0);
    for (int id = 0; id < kSeriesCount; ++id)
        if (id != kPeq)
            chart->ShowSeries(id, 0);

    OutputChannel* current = app_->GetCurrentOutput(0);
    auto shown = [&](const OutputChannel* o) {
        return o && o->used && !o->blocks[memory].off && (o == current || o->selected);
    };
    int N = 0;
    if (!Cx && !T)
        for (auto& o : m->outputs)
            N += shown(o.get()) ? 1 : 0;

    // Curves plotted on another grid are plotted again.
    const int points = plot_.PointCount();
    const std::array<double, 3> grid{static_cast<double>(points), points > 0 ? plot_.X()[0] : 0.0,
                                     points > 0 ? plot_.X()[points - 1] : 0.0};
    if (grid != gridKey_) {
        gridKey_ = grid;
        for (OutputResponse& r : responses_)
            r.crossoverCurve.clear(), r.totalCurve.clear();
    }
    responses_.resize(SetupModel::kOutputs);

    auto filterEqOf = [&](const PositionSlot* slot, int on, double* signal, const PeqCurve* curve,
                          double* alongside) {
        if (!slot)
            return;
        if (graphic)
            FilterGraphicEq(signal, n, *slot->graphic, -1, alongside);
        else
            FilterSections(signal, n, slot->peq->sections, 0, kSections, curve, !on, 0, alongside);
    };
    auto singleImpulse = [&] {
        single_.assign(static_cast<size_t>(n), 0.0);
        single_[0] = 1.0;
        return single_.data();
    };
    // Without drawn totals the outputs are summed by position (see EqGroup).
    const bool grouped = !T;
    for (EqGroup& g : groups_)
        g.members.clear(), g.current = false;

    int k = 0;
    bool other = false;
    for (size_t slotIndex = 0; slotIndex < SetupModel::kOutputs; ++slotIndex) {
        OutputChannel* own = m->outputs[slotIndex].get();
        if (!shown(own))
            continue;
        OutputChannel* o = StandIn(own);
        const InputChannelEq* q = o && o->positionIndex >= 0 && o->positionIndex < SetupModel::kPositions
                                      ? m->positions[o->positionIndex].get()
                                      : nullptr;
        const bool isCurrent = own == current;
        int crossoverSeries = -1, peqSeries = -1, totSeries = -1;
        if (isCurrent) {
            crossoverSeries = kSelBand, peqSeries = kSelPeqBand, totSeries = kSelTotBand;
        } else {
            other = true;
            // More other outputs than a group holds are summed but get no curves of their own.
            if (k < kOtherGroups)
                crossoverSeries = kBand + k, peqSeries = kPeqBand + k, totSeries = kTotBand + k;
            ++k;
        }
        const PositionSlot* slot = q ? &q->slots[memory] : nullptr;
        const PeqCurve* firCurve = fir && slot ? slot->curve.get() : nullptr;
        const int on = fir && slot ? slot->curveEnable : 0;
        auto filterEq = [&](double* signal, const PeqCurve* curve, double* alongside = nullptr) {
            filterEqOf(slot, on, signal, curve, alongside);
        };
        // The current output's equaliser alone, drawn when the equaliser is: filtered in the
        // pass of its total (or its position's sum) when that is filtered again, as both run
        // through the same sections.
        double* single = nullptr;

        // The impulse through the crossover (without one, a share of the sum), then through
        // the equaliser: each filtered again only when what it depends on changed.
        OutputResponse& resp = responses_[slotIndex];
        const bool filtered = Cx || T;
        const double height = filtered ? 1.0 : 1.0 / std::max(N, 1);
        key_.assign({static_cast<double>(n), height});
        CrossoverKey(key_, o->blocks[memory], fir, filtered);
        if (key_ != resp.crossoverKey) {
            resp.crossoverKey.swap(key_);
            resp.crossover.assign(static_cast<size_t>(n), 0.0);
            resp.crossover[0] = height;
            if (filtered && fir && o->blocks[memory].fir)
                FilterFirCrossover(resp.crossover.data(), n, *o->blocks[memory].fir);
            else if (filtered && !fir && o->blocks[memory].iir)
                FilterIirCrossover(resp.crossover.data(), n, *o->blocks[memory].iir);
            resp.crossoverCurve.clear();
            resp.eqKey.clear();
            resp.crossoverRun = ++crossoverRuns_;
        }
        if (grouped) {
            key_.assign({E ? 1.0 : 0.0});
            if (E)
                EqKey(key_, slot, graphic, !on, firCurve);
            auto g = std::find_if(groups_.begin(), groups_.end(),
                                  [&](const EqGroup& e) { return e.eqKey == key_; });
            if (g == groups_.end()) {
                g = groups_.insert(groups_.end(), EqGroup{});
                g->eqKey = key_;
            }
            if (g->members.empty())
                g->slot = slot, g->firCurve = firCurve, g->on = on;
            g->current = g->current || isCurrent;
            g->members.push_back(&resp);
        } else {
            key_.assign({E || T ? 1.0 : 0.0});
            if (E || T)
                EqKey(key_, slot, graphic, !on, firCurve);
            if (key_ != resp.eqKey) {
                resp.eqKey.swap(key_);
                resp.total = resp.crossover;
                if (E || T) {
                    if (E && isCurrent && slot)
                        single = singleImpulse();
                    filterEq(resp.total.data(), firCurve, single);
                }
                resp.totalCurve.clear();
            }
            for (int i = 0; i < n; ++i)
                sum_[static_cast<size_t>(i)] += resp.total[static_cast<size_t>(i)];
        }

        if (crossoverSeries >= 0) {
            if (Cx) {
                chart->ShowSeries(crossoverSeries, 1);
                chart->SetSeriesData(crossoverSeries, nullptr,
                                     CurveOf(resp.crossoverCurve, resp.crossover).data(), points);
            } else {
                chart->ShowSeries(crossoverSeries, 0);
            }
        }
        if (totSeries >= 0) {
            if (T) {
                chart->ShowSeries(totSeries, 1);
                chart->SetSeriesData(totSeries, nullptr, CurveOf(resp.totalCurve, resp.total).data(), points);
            } else {
                chart->ShowSeries(totSeries, 0);
            }
        }
        if (E) {
            // Only the current output draws its equaliser alone: the others' is not filtered.
            if (isCurrent && !grouped) {
                if (!single) {
                    single = singleImpulse();
                    filterEq(single, nullptr);
                }
                PlotImpulse(chart, kSelPeqBand, single, n, false);
            } else if (isCurrent) {
                // Drawn below, after its position's pass.
            } else if (peqSeries >= 0) {
                chart->ShowSeries(peqSeries, 0);
            }
            if (fir && slot) {
                if (isCurrent && q->group != kSubwooferGroup && slot->curve) {
                    chart->ShowSeries(kCurveFir, 1);
                    chart->SetSeriesData(kCurveFir, nullptr, slot->curve->GetGridResponse(),
                                         slot->curve->GetGridPointCount());
                    chart->ShowSeries(kRealFir, 1);
                    chart->SetSeriesData(kRealFir, nullptr, slot->curve->GetLinearResponse(),
                                         slot->curve->GetLinearPointCount());
                }
                double* total = plot_.Impulse(n);
                filterEq(total, firCurve);
                PlotImpulse(chart, kFirTot, total, n, false);
            }
            if (isCurrent && slot && !graphic) {
                int j = 0;
                for (int s = 0; s < kSections && j < 11; ++s) {
                    const SectionRecord& r = slot->peq->sections[s];
                    if (r.type == 5 || r.type == 6)
                        app_->PlotBandShade(chart, kAllPassArea + j++, 0, &r, nullptr, !on, shadeWork_.data(),
                                            shadeOut_.data(), ResponsePlot::kFftLength, plot_.Grid(),
                                            MakeArgb(100, 5, 126, 211), MakeArgb(100, 165, 136, 4));
                }
            }
        } else {
            if (peqSeries >= 0)
                chart->ShowSeries(peqSeries, 0);
        }
        if (isCurrent && slot) {
            const int s = C<toolkit::CtrlPointsCtrl>(ui::OutputPoints)->GetSelectedPoint();
            double* band = plot_.Impulse(n);
            if (graphic)
                FilterGraphicEq(band, n, *slot->graphic, std::clamp(s, 0, kGraphicBands - 1));
            else if (s >= 0 && s < kSections)
                FilterSections(band, n, slot->peq->sections, s, s + 1, nullptr, 1, 0);
            if (chart->GetSeriesState(kPeq))
                PlotImpulse(chart, kPeq, band, n, false);
        }
    }
    if (grouped) {
        double* single = nullptr;
        for (EqGroup& g : groups_) {
            if (g.members.empty())
                continue;
            key_.assign({static_cast<double>(n)});
            for (const OutputResponse* r : g.members)
                key_.push_back(r->crossoverRun);
            if (key_ != g.runs) {
                g.runs.swap(key_);
                g.sum.assign(static_cast<size_t>(n), 0.0);
                for (const OutputResponse* r : g.members)
                    for (int i = 0; i < n; ++i)
                        g.sum[static_cast<size_t>(i)] += r->crossover[static_cast<size_t>(i)];
                if (E) {
                    if (g.current && g.slot)
                        single = singleImpulse();
                    filterEqOf(g.slot, g.on, g.sum.data(), g.firCurve, g.current ? single : nullptr);
                }
            }
            for (int i = 0; i < n; ++i)
                sum_[static_cast<size_t>(i)] += g.sum[static_cast<size_t>(i)];
        }
        if (E)
            for (const EqGroup& g : groups_)
                if (g.current) {
                    if (!single) {
                        single = singleImpulse();
                        filterEqOf(g.slot, g.on, single, nullptr, nullptr);
                    }
                    PlotImpulse(chart, kSelPeqBand, single, n, false);
                }
        std::erase_if(groups_, [](const EqGroup& g) { return g.members.empty(); });
    }
    if (other) {
        PlotImpulse(chart, kTotal, sum_.data(), ResponsePlot::kFirImpulseLength, false);
        chart->SetFrontSeries(kTotal);
    } else {
        chart->ShowSeries(kTotal, 0);
    }
    if (P) {
        InputChannelEq* position = app_->GetCurrentInputChannelEq();
        const PositionSlot* slot = position ? &position->slots[memory] : nullptr;
        const int on = fir && slot ? slot->curveEnable : 0;
        if (fir) {
            sum_.fill(0.0);
            sum_[0] = 1.0;
            if (slot)
                FilterSections(sum_.data(), n, slot->peq->sections, 0, kSections, nullptr, !on, 0);
        }
        if (slot)
            FilterSections(sum_.data(), ResponsePlot::kFirImpulseLength, slot->peq->sections, 0, kSections,
                           nullptr, !on, 1);
        PlotImpulse(chart, kPhase, sum_.data(), ResponsePlot::kFirImpulseLength, true);
        chart->SetFrontSeries(kPhase);
    } else {
        chart->ShowSeries(kPhase, 0);
    }
    chart->Refresh(0);
}

int EqSettingsUI::OutputPointCount(const InputChannelEq* position, int memory) const {
    if (GraphicMode())
        return kGraphicBands;
    return IsFirMode(memory) ? 16 : kSections;
    (void)position;
}

void EqSettingsUI::PlaceOutputPoints(int memory) {
    SetupModel* m = Model();
    OutputChannel* out = m ? app_->GetCurrentOutput(0) : nullptr;
    InputChannelEq* q = m ? app_->GetCurrentInputChannelEq() : nullptr;
    if (!out || !q)
        return;
    toolkit::CtrlPointsCtrl* points = C<toolkit::CtrlPointsCtrl>(ui::OutputPoints);
    toolkit::ChartCtrl* chart = C<toolkit::ChartCtrl>(ui::OutputChart);
    const PositionSlot& slot = q->slots[memory];
    const bool graphic = GraphicMode();
    const bool fir = IsFirMode(memory);
    const bool eShown = EqCurveShown() || TotalCurveShown();
    const int count = points->GetPointCount();
    const bool build214 = BuildReaches(kFeature214);
    for (int i = 0; i < count; ++i) {
        const bool square = !graphic && (i == 0 || i == 12);
        points->SetPointStyle(i, square ? kSquare : kCircle, 0, 0);
        points->SetPointStyle(i, square ? kSquareRing : kCircleRing, 1, 0);
        points->ShowPoint(i, 0);
    }
    int layout = kSections;
    if (fir) {
        layout = 7;
        for (int i = 0; i < 7 && i < count; ++i) {
            const SectionRecord& s = slot.peq->sections[i];
            points->SetPoint(i, s.frequency, s.gain);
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
        const int32_t onCurve = TotalCurveShown() ? kSelTotBand : kSelPeqBand;
        const int curvePoints = chart->GetSeriesCount(kSelPeqBand);
        const plat::PointF* drawn = chart->GetSeriesPoints(onCurve);
        const double step = curvePoints > 0 ? (lmax - lmin) / curvePoints : 0.0;
        const int dragged = plat::GetKeyState(plat::vk::LButton) < 0 ? points->GetSelectedPoint() : -1;
        const int sectionPoints = fir ? 7 : kSections;
        for (int i = 0; i < sectionPoints && i < count; ++i) {
            const SectionRecord& s = slot.peq->sections[i];
            const double x = s.frequency;
            if (x <= 0.0)
                continue;
            double y = 0.0;
            if (s.type == 7)
                y = 0.0;
            else if (s.type == 5 || s.type == 6)
                y = -6.0;
            else if (drawn && step > 0.0) {
                const int at = std::clamp(static_cast<int>(std::floor((std::log10(x) - lmin) / step + 0.5)),
                                          0, std::max(chart->GetSeriesCount(onCurve) - 1, 0));
                y = drawn[at].y;
            } else {
                y = s.gain;
            }
            pointLevels_[static_cast<size_t>(i)] = y;
            if (i != dragged)
                points->SetPoint(i, x, y);
        }
    }
    // Colours and labels: points outside the output's useful band are grey.
    double lo = 1e9, hi = 0.0;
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
    if (pass == 2 || pass == 3)
        lo = std::max(lo, fhp / 2);
    if (pass == 1 || pass == 3)
        hi = std::min(hi, 2 * flp);
    char label[16];
    for (int i = 0; i < layout && i < count; ++i) {
        const double x = points->GetPointX(i);
        const int type = !graphic ? slot.peq->sections[std::min(i, kSections - 1)].type : 2;
        plat::Argb colour = kOutside;
        if (x >= lo && x <= hi)
            colour = TotalCurveShown() ? kTotalColour : graphic ? kNormal : TypeColour(type);
        points->SetPointColor(i, colour, 0, 0);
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
        for (int d = 0; d < 9 && 7 + d < count; ++d) {
            const int p = 7 + d;
            if (!curve.IsBandEnabled(d) || (q->group == kSubwooferGroup && firstShown))
                continue;
            firstShown = true;
            points->SetPointColor(p, kCurveBand, 0, 0);
            points->SetPointStyle(p, d == 8 ? kSquareRing : kArrow, 1, 0);
            points->ShowPoint(p, eShown && q->group != kSubwooferGroup);
            const double f = curve.GetBandFrequency(d);
            if (TotalCurveShown()) {
                if (f > 0.0 && tot && step > 0.0) {
                    const int at =
                        std::clamp(static_cast<int>(std::floor((std::log10(f) - lmin) / step + 0.5)), 0,
                                   std::max(chart->GetSeriesCount(kSelTotBand) - 1, 0));
                    pointLevels_[static_cast<size_t>(p)] = tot[at].y;
                    points->SetPoint(p, f, tot[at].y);
                } else {
                    points->SetPoint(p, 0.0, 0.0);
                }
            } else {
                points->SetPoint(p, f, curve.GetBandGain(d, 0));
            }
        }
    }
    points->Refresh(1);
}

} // namespace eqpanel
