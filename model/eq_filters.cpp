/*
 * Picks the biquad sections of a record that apply, packs their coefficients into a local array
 * and runs the signal through that cascade in place. Parametric and graphic equalisers share this
 * pattern, which can carry a second signal along. FIR crossovers add a direct convolution, built
 * up in the caller's work buffer and copied back, and then shifts by the centre tap to line up
 * delays.
 */
#include "model/eq_filters.h"

#include <algorithm>
#include <array>

#include "model/crossover_design.h"
#include "model/response_plot.h"
#include "model/setup/eq_records.h"

namespace {

constexpr int kSections = ParametricEq13::kSections;

bool IsAllPass(const SectionRecord& s) {
    return s.type == 5 || s.type == 6;
}

// One cascade: the sections run through the signals together.
void FilterChosenSections(double* signal, int length, const SectionRecord* sections, int first, int end,
                          bool allPasses, double* alongside) {
    std::array<BiquadSection, kSections> used;
    int count = 0;
    for (int i = std::max(first, 0); i < std::min(end, kSections); ++i) {
        const SectionRecord& s = sections[i];
        // Only the exact value 1 counts as enabled. Chosen sections are packed from index 0: if
        // just 0 and 3 qualify, they become used[0] and used[1] and count is 2.
        if (s.enabled == 1 && IsAllPass(s) == allPasses)
            used[static_cast<size_t>(count++)] = s.coefficients;
    }
    double* signals[2] = {signal, alongside};
    FilterSectionsTogether(signals, alongside ? 2 : 1, length, used.data(), count);
}

// A negative band picks all the bands, otherwise just the one with that index.
void FilterGraphicBands(double* signal, int length, const GraphicEq31& eq, int band, double* alongside) {
    std::array<BiquadSection, GraphicEq31::kBands> used;
    int count = 0;
    for (int i = 0; i < GraphicEq31::kBands; ++i)
        if (band < 0 || band == i)
            used[static_cast<size_t>(count++)] = eq.bands[i].coefficients;
    double* signals[2] = {signal, alongside};
    FilterSectionsTogether(signals, alongside ? 2 : 1, length, used.data(), count);
}

} // namespace

void FilterEqSections(double* signal, int length, const SectionRecord* sections, int first, int end,
                      double* alongside) {
    FilterChosenSections(signal, length, sections, first, end, false, alongside);
}

void FilterAllPassSections(double* signal, int length, const SectionRecord* sections, int first, int end) {
    FilterChosenSections(signal, length, sections, first, end, true, nullptr);
}

void FilterGraphicEq(double* signal, int length, const GraphicEq31& eq, double* alongside) {
    FilterGraphicBands(signal, length, eq, -1, alongside);
}

void FilterGraphicBand(double* signal, int length, const GraphicEq31& eq, int band) {
    FilterGraphicBands(signal, length, eq, band, nullptr);
}

void FilterEqSection(double* signal, int length, const EqSection& section) {
    if (section.section.enabled == 1)
        FilterSections(signal, length, &section.section.coefficients, 1);
}

void FilterIirCrossover(double* signal, int length, const IirCrossover& crossover) {
    FilterSections(signal, length, crossover.sections.data(), std::clamp(crossover.sectionCount, 0, 8));
}

void FilterFir(double* signal, int length, const double* taps, int tapCount, std::span<double> work) {
    if (!taps || tapCount <= 0 || length <= 0)
        return;
    // Samples past the end of work stay as they were, since both the sum and the copy back stop at
    // this shortened length.
    length = std::min(length, static_cast<int>(work.size()));
    int last = -1; // the response is mostly a short impulse: skip the silent tail
    for (int i = 0; i < length; ++i)
        if (signal[i] != 0.0)
            last = i;
    std::fill_n(work.data(), length, 0.0);
    for (int i = 0; i <= last; ++i) {
        const double x = signal[i];
        if (x == 0.0)
            continue;
        // Products that would land past the end are dropped: with length 8, 4 taps and i = 6, only
        // taps 0 and 1 are added.
        const int n = std::min(tapCount, length - i);
        for (int k = 0; k < n; ++k)
            work[static_cast<size_t>(i + k)] += x * taps[k];
    }
    std::copy_n(work.data(), length, signal);
}

void FilterFirCrossover(double* signal, int length, const FirCrossover& crossover, std::span<double> work) {
    FilterFir(signal, length, crossover.tapsA.data(), static_cast<int>(crossover.tapsA.size()), work);
    // A zero a0 in the first section marks the sections as not in use; the pass type then decides
    // whether tapsB is run too.
    if (crossover.sections[0].a0 != 0.0) {
        FilterSections(signal, length, crossover.sections.data(), std::clamp(crossover.sectionCount, 0, 8));
        if (crossover.passType == kPassNone || crossover.passType == kPassHighPass) {
            // Delays the signal by the centre tap. The ranges overlap, so the copy must run from
            // the back, and length must be at least kFirCentreTap.
            std::copy_backward(signal, signal + length - kFirCentreTap, signal + length);
            std::fill_n(signal, kFirCentreTap, 0.0);
        }
    } else if (crossover.passType == kPassBandPass) {
        FilterFir(signal, length, crossover.tapsB.data(), static_cast<int>(crossover.tapsB.size()), work);
        // Takes back one of the two delays: sample kFirCentreTap moves to 0, and the vacated end
        // is cleared so no old samples repeat there.
        std::copy(signal + kFirCentreTap, signal + length, signal);
        std::fill_n(signal + length - kFirCentreTap, kFirCentreTap, 0.0);
    }
}
