#pragma once
// The setup's equaliser and crossover records as filters: a signal (a unit impulse at 96 kHz,
// or a sum of them) filtered in place, each filter from a cleared state, as the charts draw
// their responses. alongside: a second signal of the same length through the same sections in
// the same pass (faster than two passes; it gets no FIR taps).

#include <span>

struct SectionRecord;
class EqSection;
class GraphicEq31;
struct IirCrossover;
struct FirCrossover;

// The enabled sections first..end-1 (clamped to the 13 of a parametric equaliser) other than
// the all-passes, which shape the phase only and are drawn apart.
void FilterEqSections(double* signal, int length, const SectionRecord* sections, int first, int end,
                      double* alongside = nullptr);
// The enabled all-pass sections first..end-1.
void FilterAllPassSections(double* signal, int length, const SectionRecord* sections, int first, int end);
// All 31 bands of a graphic equaliser.
void FilterGraphicEq(double* signal, int length, const GraphicEq31& eq, double* alongside = nullptr);
// One band (0..30) of a graphic equaliser.
void FilterGraphicBand(double* signal, int length, const GraphicEq31& eq, int band);
// The low-frequency section of an input or the master, when it is enabled.
void FilterEqSection(double* signal, int length, const EqSection& section);
void FilterIirCrossover(double* signal, int length, const IirCrossover& crossover);

// Direct convolution with tapCount taps through work; only the first min(length, work.size())
// samples are filtered. Nothing is done without taps.
void FilterFir(double* signal, int length, const double* taps, int tapCount, std::span<double> work);
// The crossover's taps and sections. Its linear-phase taps delay by their centre tap: a
// crossover without low-pass taps whose high pass is sections is delayed as much, and a band
// pass through both tap arrays, delayed twice, is advanced once.
void FilterFirCrossover(double* signal, int length, const FirCrossover& crossover, std::span<double> work);
