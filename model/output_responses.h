#pragma once
// The responses the equaliser editor's output chart draws: each shown output's impulse through
// its crossover and then its position's equaliser, their sum, the current output's equaliser
// alone and its selected band, and the phase. What each response was last computed from is kept
// by output slot, so an edit of one position's equaliser filters only that position's outputs
// again, and a response is plotted again only after it changed.

#include <array>
#include <cstddef>
#include <vector>

#include "model/response_plot.h"

class InputChannelEq;
class OutputChannel;
class PeqCurve;
class SetupModel;
struct PositionSlot;

class OutputResponses {
public:
    // What is drawn, and for which setup state.
    struct Request {
        int memory = 0;
        bool fir = false;     // the memory is a FIR memory
        bool graphic = false; // graphic-EQ mode
        // The curves drawn: each output's crossover, its equaliser, its total (both), the phase.
        bool crossovers = false;
        bool eq = false;
        bool totals = false;
        bool phase = false;
        // In the pass-through memory every output is drawn as itself (see Shown::position).
        bool passThrough = false;
        const OutputChannel* current = nullptr;
        // The current position, whose all-pass sections the phase shows.
        const InputChannelEq* currentPosition = nullptr;
        // The current output's section (or graphic band) drawn alone; none when out of range.
        int selectedBand = -1;
    };

    // A shown output (used, on in the memory, current or selected), in slot order.
    struct Shown {
        size_t slot = 0; // in SetupModel::outputs
        // The position the output is drawn with: outside the pass-through memory a surround
        // output takes that of the rear (else front) output of its side whose role is its
        // position's first. Null without one; then eq is null too.
        const InputChannelEq* position = nullptr;
        const PositionSlot* eq = nullptr; // the position's slot in the memory
        int curveOn = 0;                  // FIR memory: the slot's curve stands for its sections
        bool current = false;
    };

    OutputResponses();
    ~OutputResponses();
    OutputResponses(const OutputResponses&) = delete;
    OutputResponses& operator=(const OutputResponses&) = delete;

    // Brings every response the request draws up to date.
    void Compute(const SetupModel& setup, const Request& request);

    const std::vector<Shown>& ShownOutputs() const { return shown_; }
    // Samples of the outputs' responses: more in a FIR memory.
    int Length() const { return length_; }
    // An output's crossover response and its total (crossover and equaliser), as plotted on
    // plot's grid (PointCount values); kept until the response or the grid changes. A total
    // exists only while totals are drawn.
    const std::vector<double>& CrossoverCurve(const Shown& output, ResponsePlot& plot);
    const std::vector<double>& TotalCurve(const Shown& output, ResponsePlot& plot);

    // Length() samples each; null where the request draws none.
    // The current output's equaliser alone, without a FIR memory's curve.
    const double* EqAlone() const { return eqAlone_ ? single_.data() : nullptr; }
    // The equaliser of a FIR memory with its curve: the last shown output's that has one.
    const double* FirTotal() const { return firTotal_ ? firTotalResponse_.data() : nullptr; }
    // The selected band of the current output alone (unfiltered when it is out of range).
    const double* SelectedBand() const { return selectedBand_ ? band_.data() : nullptr; }

    // ResponsePlot::kFirImpulseLength samples each.
    // Every shown output summed: with totals or crossovers drawn, their totals; else their
    // equalisers, each a share. Null while only the current output is shown.
    const double* Sum() const { return others_ ? sum_.data() : nullptr; }
    // The phase: the sum (in a FIR memory the current position's sections when its curve is off)
    // through the current position's all-passes.
    const double* Phase() const { return phase_ ? phaseResponse_.data() : nullptr; }

private:
    // What an output's responses were last computed from and what they came to, by output slot.
    struct OutputResponse {
        std::vector<double> crossoverKey, eqKey;        // every value the two responses depend on
        std::vector<double> crossover;                  // the impulse through the crossover
        std::vector<double> total;                      // and then through the equaliser
        std::vector<double> crossoverCurve, totalCurve; // their plotted values; empty: not plotted
        double crossoverRun = 0;                        // which filtering gave crossover
    };
    // While totals are not drawn, only their sum is needed: outputs whose equalisers are alike
    // (a position's outputs, linked positions) go through it as the sum of their crossover
    // responses, in one pass.
    struct EqGroup {
        std::vector<double> eqKey;          // the equaliser, as EqKey gives it
        const PositionSlot* slot = nullptr; // one member's, to filter with
        const PeqCurve* firCurve = nullptr;
        int on = 0;
        bool current = false;                       // holds the current output
        std::vector<const OutputResponse*> members; // of this refresh
        std::vector<double> runs;                   // the members' responses the sum holds
        std::vector<double> sum;                    // their crossovers summed, then equalised
    };

    void FindShown(const SetupModel& setup, const Request& request);
    // The position's equaliser in the memory (sections unless its curve is on, then the curve
    // when one is given), on signal and, without the curve, on alongside.
    void FilterEq(const PositionSlot* slot, int on, double* signal, const PeqCurve* curve, double* alongside);
    // single_ set to a unit impulse.
    double* SingleImpulse();
    // Plotted values of a response, plotted again only after it changed.
    const std::vector<double>& Plotted(std::vector<double>& curve, const std::vector<double>& response,
                                       ResponsePlot& plot);

    Request request_;
    int length_ = ResponsePlot::kImpulseLength;
    std::vector<Shown> shown_;
    std::vector<OutputResponse> responses_;
    std::vector<EqGroup> groups_;
    double crossoverRuns_ = 0;
    std::vector<double> key_;         // scratch for the keys
    std::array<double, 3> gridKey_{}; // the grid the cached curves were plotted on
    std::vector<double> single_;
    std::vector<double> firTotalResponse_;
    std::vector<double> band_;
    std::vector<double> sum_;
    std::vector<double> phaseResponse_;
    std::vector<double> firWork_;
    bool eqAlone_ = false, firTotal_ = false, selectedBand_ = false, others_ = false, phase_ = false;
};
