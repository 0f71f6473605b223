// Operations of the EQ editor: keeping a band between its shown neighbours, shading the band
// an all-pass filter acts on, and writing an automatic equalisation's bands into the EQ shown.
#include "app/quenta2_app.h"

#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr int kAllPassFirstOrder = 5;
constexpr int kAllPassSecondOrder = 6;
constexpr int kGraphicBands = 31;

// Sorts entries from..count-1 by frequency, carrying gains and Qs along.
void SortBellsByFrequency(int count, double freqs[], double gains[], double qs[], int from) {
    // Passes repeat until one makes no swap. Equal frequencies are not swapped and so keep their
    // order; with fewer than two entries to sort, the first pass is the last.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int k = from; k + 1 < count; ++k)
            if (freqs[k] > freqs[k + 1]) {
                std::swap(freqs[k], freqs[k + 1]);
                std::swap(gains[k], gains[k + 1]);
                std::swap(qs[k], qs[k + 1]);
                swapped = true;
            }
    }
}

} // namespace

// Limits value to the X of the nearest shown point on either side of point index + offset. Points
// below offset are no neighbours. With offset 1, count 6 and index 2 the point is 3: the search
// goes down over 2 and 1, and up over 4 and 5.
void Quenta2App::ClampBetweenNeighbours(toolkit::CtrlPointsCtrl* points, int count, int index, int offset,
                                        double* value) {
    if (!points || !value)
        return;
    const int p = index + offset;
    // The first band has no lower limit, just as the last point has no upper one.
    if (p > offset) {
        int k = p - 1;
        while (k >= offset && !points->IsPointShown(k))
            --k;
        // When all points on this side are hidden the search runs off the end; the outermost one
        // then serves as the limit although it is hidden.
        if (k < offset)
            k = offset;
        *value = std::max(*value, points->GetPointX(k));
    }
    // Applied after the lower limit, so the upper neighbour wins if the two are out of order.
    if (p < count - 1) {
        int k = p + 1;
        while (k < count && !points->IsPointShown(k))
            ++k;
        if (k >= count)
            k = count - 1;
        *value = std::min(*value, points->GetPointX(k));
    }
}

// Marks the filter's bins with 1 in work, turns them into plot heights in out and gives out to the
// chart. With draw 0, or a filter that is not an enabled all-pass, no bin is marked. A section
// takes precedence over allPass; section is the band's own record, while allPass is an array
// indexed by band.
void Quenta2App::PlotBandShade(toolkit::ChartCtrl* chart, int series, int band, const SectionRecord* section,
                               const FlattenerPoint* allPass, int draw, double* work, double* out,
                               int clearedCount, const dsp::LogFrequencyGrid& grid, plat::Argb colourA,
                               plat::Argb colourB) {
    if (!work || !out || clearedCount <= 0)
        return;
    std::fill_n(work, clearedCount, 0.0);
    std::fill_n(out, clearedCount, 0.0);
    int enabled = 0, type = 2;
    double f0 = 0.0, angle = 0.0, q = 0.0;
    if (draw) {
        if (section) {
            enabled = section->enabled;
            type = section->type;
            f0 = section->frequency;
            angle = section->phase;
            q = section->q;
        } else if (allPass) {
            enabled = 1;
            type = kAllPassSecondOrder;
            f0 = allPass[band].frequency;
            angle = allPass[band].value;
            q = allPass[band].q;
        }
    }
    const bool flat = std::fabs(angle) < 0.01;
    if (enabled == 1 && (type == kAllPassFirstOrder || type == kAllPassSecondOrder)) {
        // The first-order type takes a fixed Q for the width of its shade, whatever Q the record
        // holds.
        if (type == kAllPassFirstOrder)
            q = 2.0 / 3.0;
        if (q > 0.0 && f0 > 0.0) {
            // The band around f0 whose edges are bw apart and whose geometric mean is f0.
            const double bw = f0 / q;
            // Solves fHi - fLo = bw with fLo * fHi = f0 * f0. For f0 1000 and q 2/3, bw is 1500
            // and the root 2500, so the band runs from 500 to 2000.
            const double fLo = (-bw + std::sqrt(bw * bw + 4.0 * f0 * f0)) / 2.0;
            const double fHi = f0 * f0 / fLo;
            // Bins per hertz. With fftLength 48000 the scale is 0.5, and 500 to 2000 Hz marks bins
            // 250 to 1000; floor and ceil widen the band to whole bins, and the limits keep it
            // inside work.
            const double scale = grid.fftLength / 96000.0;
            const long first = std::max(0L, static_cast<long>(std::floor(scale * fLo)));
            const long last =
                std::min(static_cast<long>(clearedCount) - 1, static_cast<long>(std::ceil(scale * fHi)));
            for (long i = first; i <= last; ++i)
                work[i] = 1.0;
        }
    }
    if (grid.binPositions) {
        // Points past the last cleared bin take the last value.
        for (int k = 0; k < grid.count; ++k) {
            // out starts at the grid's firstIndex, while binPositions is indexed from 0.
            const int at = k - grid.firstIndex;
            if (at < 0 || at >= clearedCount)
                continue;
            const double x = grid.binPositions[k];
            const int i = std::clamp(static_cast<int>(x), 0, clearedCount - 1);
            const double v = i + 1 < clearedCount ? work[i] + (x - i) * (work[i + 1] - work[i]) : work[i];
            // Between two bins the mark is interpolated: 0 plots at -200, 0.5 at 0 and 1 at 200,
            // which gives the shade sloping edges.
            out[at] = 400.0 * v - 200.0;
        }
    }
    if (!chart)
        return;
    // flat also holds when no filter was read, since angle starts at 0.
    const plat::Argb second = flat ? 0xFFFFFF : type == kAllPassFirstOrder ? colourA : colourB;
    chart->SetSeriesAttributes(series, colourA, second);
    chart->ShowSeries(series, 1);
    chart->SetSeriesData(series, nullptr, out, grid.lastIndex - grid.firstIndex);
}

// In the graphic EQ, entry k is simply the gain of band k. Otherwise entry 1 is the high band and
// the bells start at entry 2. The band edit path sorts the caller's arrays in place, so the caller
// finds its bells reordered afterwards.
void Quenta2App::ApplyEqBands(int count, double freqs[], double gains[], double qs[]) {
    if (!model_ || !freqs || !gains || !qs || count <= 0)
        return;
    SetupModel& m = *model_;
    toolkit::InterfaceCtrl* editorPanel = Panel(kEqEditor);
    const int locked = editorPanel ? editorPanel->SetRedrawLock(1) : 0;
    auto* editor = PanelService<EqPanelService>(kEqEditor);
    auto* mainEq = PanelService<EqPanelService>(kEqMain);
    const MemoryPreset& memory = *m.bank->memories[m.currentMemory];
    const bool graphic = m.bank->eqKind == 1;
    auto graphicGains = [&] {
        if (mainEq)
            for (int band = 0; band < std::min(count, kGraphicBands); ++band)
                mainEq->SetGraphicBandGain(band, gains[band]);
    };
    // The high band into one band, the bells sorted by frequency into bands 0 and up.
    auto bandEdits = [&](int highBand) {
        if (!editor)
            return;
        // A frequency or Q of zero or less marks an entry that is not to be written.
        if (count > 1 && freqs[1] > 0.0 && qs[1] > 0.0)
            editor->ApplyBandEdit(highBand, freqs[1], gains[1], qs[1], 1);
        // Sorting starts at 2 so that entries 0 and 1 keep their special places.
        SortBellsByFrequency(count, freqs, gains, qs, 2);
        for (int band = 0; band + 2 < count; ++band)
            editor->ApplyBandEdit(band, freqs[band + 2], gains[band + 2], qs[band + 2], 1);
    };

    if (eqEditorState_[0] == 1) {
        if (graphic) {
            graphicGains();
            RedrawEqCurves();
        } else {
            bandEdits(4);
        }
    } else {
        RequestEqLink(m.GetCurrentInputChannelEq(), m.currentMemory, 0, 1);
        if (memory.firMode) {
            bandEdits(8);
        } else if (graphic) {
            graphicGains();
        } else if (editor) {
            if (freqs[0] > 0.0 && qs[0] > 0.0)
                editor->SetParametricBand(0, 1, 0, &freqs[0], &gains[0], nullptr);
            if (count > 1 && freqs[1] > 0.0 && qs[1] > 0.0)
                editor->SetParametricBand(12, 1, 1, &freqs[1], &gains[1], nullptr);
            // Bell section s takes entry s + 1. With count 7, and kSections no smaller, sections 1
            // to 5 take entries 2 to 6 and sections 6 to 11 are disabled. With count 1 there are
            // no bells, and sections 1 to 11 are all disabled.
            const int bells = std::min(count, ParametricEq13::kSections);
            for (int section = 1; section <= bells - 2; ++section)
                editor->SetParametricBand(section, 1, 2, &freqs[section + 1], &gains[section + 1],
                                          &qs[section + 1]);
            // The section just past the bells is disabled too: it must not keep a band of an
            // earlier result.
            for (int section = std::max(1, bells - 1); section <= 11; ++section)
                editor->SetParametricBand(section, 0, 2, nullptr, nullptr, nullptr);
        }
    }
    if (locked && editorPanel)
        editorPanel->SetRedrawLock(0);
}

} // namespace app
