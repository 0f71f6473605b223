/*
 * Works out the output chart's responses by filtering unit impulses, and skips the filtering when
 * its inputs are unchanged. Compute writes the numbers a response depends on into a key and
 * compares it with the key stored beside the cached result. With totals drawn, outputs are
 * equalised one by one; without them, outputs with equal equaliser keys are summed first and
 * equalised once. Plotted curves are cached beside the responses and cleared when the response or
 * the chart grid changes. The accessors therefore reflect the last Compute call.
 */
#include "model/output_responses.h"

#include <algorithm>

#include "model/crossover_design.h"
#include "model/eq_filters.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"

namespace {

// Raw coefficients go into the key, so two keys match only when the filters are numerically
// identical.
void AppendSections(std::vector<double>& key, const BiquadSection* sections, int count) {
    for (int i = 0; i < count; ++i) {
        const BiquadSection& t = sections[i];
        key.insert(key.end(), {t.b0, t.b1, t.b2, t.a0, t.a1, t.a2});
    }
}

// Everything the impulse through the crossover of the block depends on.
void CrossoverKey(std::vector<double>& key, const OutputMemoryBlock& block, bool fir, bool filtered) {
    // An unfiltered response is just a scaled impulse, and Compute has already put its length and
    // height at the front of the key.
    if (!filtered)
        return;
    if (fir && block.fir) {
        const FirCrossover& x = *block.fir;
        // The leading 1 here and 2 below keep a FIR key from matching an IIR one. All sections go
        // in whatever the count, which costs at most a needless refiltering.
        key.insert(key.end(), {1.0, static_cast<double>(x.passType), static_cast<double>(x.sectionCount)});
        AppendSections(key, x.sections.data(), static_cast<int>(x.sections.size()));
        key.insert(key.end(), x.tapsA.begin(), x.tapsA.end());
        key.insert(key.end(), x.tapsB.begin(), x.tapsB.end());
    } else if (!fir && block.iir) {
        const IirCrossover& x = *block.iir;
        // Clamped as FilterIirCrossover does, so the key covers exactly the sections that are run.
        const int count = std::clamp(x.sectionCount, 0, 8);
        key.insert(key.end(), {2.0, static_cast<double>(count)});
        AppendSections(key, x.sections.data(), count);
    }
}

// Everything the equaliser filter of an output's response depends on (see FilterEq).
void EqKey(std::vector<double>& key, const PositionSlot* slot, bool graphic, bool apply,
           const PeqCurve* firCurve) {
    // Matches FilterEq, which leaves the signal alone without a slot.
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
        // Must stay the same test as in FilterEqSections. Editing a disabled or all-pass section
        // then leaves the key unchanged and refilters nothing, while the 1 or 0 pushed below
        // records which places are in use.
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

// Outside the pass-through memory a surround output is drawn as the rear (else front) output
// of its side whose role is its position's first.
const OutputChannel* StandIn(const SetupModel& m, const OutputChannel* output, bool passThrough) {
    if (!output || passThrough)
        return output;
    int rear = -1, front = -1;
    if (output->positionIndex == 7)
        rear = 2, front = 0;
    else if (output->positionIndex == 8)
        rear = 3, front = 1;
    else
        return output;
    for (int pos : {rear, front}) {
        const InputChannelEq* q = m.positions[pos].get();
        if (!q)
            continue;
        for (auto& o : m.outputs)
            if (o && o->positionIndex == pos && o->role == q->roles[0])
                return o.get();
    }
    return output;
}

} // namespace

// These buffers get the longer FIR length once. In other memories Compute fills only the first
// length_ samples of sum_ and the rest stay zero.
OutputResponses::OutputResponses()
    : sum_(ResponsePlot::kFirImpulseLength), phaseResponse_(ResponsePlot::kFirImpulseLength),
      firWork_(ResponsePlot::kFirImpulseLength) {}

OutputResponses::~OutputResponses() = default;

// A graphic equaliser replaces both the sections and the curve. Otherwise on only switches off the
// sections, while a curve that is passed in is convolved into signal whatever on says. alongside
// does not get the taps: with on set and a curve given, it comes back unchanged.
void OutputResponses::FilterEq(const PositionSlot* slot, int on, double* signal, const PeqCurve* curve,
                               double* alongside) {
    if (!slot)
        return;
    if (request_.graphic) {
        FilterGraphicEq(signal, length_, *slot->graphic, alongside);
        return;
    }
    if (!on)
        FilterEqSections(signal, length_, slot->peq->sections, 0, ParametricEq13::kSections, alongside);
    if (curve)
        FilterFir(signal, length_, curve->GetFirTaps(), curve->GetDisplayLength(), firWork_);
}

// Uses length_, so Compute must have set it. Each call wipes the previous content of single_, so
// the result has to be finished before the next call.
double* OutputResponses::SingleImpulse() {
    single_.assign(static_cast<size_t>(length_), 0.0);
    single_[0] = 1.0;
    return single_.data();
}

void OutputResponses::Compute(const SetupModel& m, const Request& request) {
    request_ = request;
    const int memory = request.memory;
    const bool fir = request.fir, graphic = request.graphic;
    const bool Cx = request.crossovers, E = request.eq, T = request.totals;
    const int n = length_ = fir ? ResponsePlot::kFirImpulseLength : ResponsePlot::kImpulseLength;
    std::fill(sum_.begin(), sum_.end(), 0.0);
    shown_.clear();
    eqAlone_ = firTotal_ = selectedBand_ = others_ = phase_ = false;

    // Being off in the memory hides even the current output.
    auto shown = [&](const OutputChannel* o) {
        return o && o->used && !o->blocks[memory].off && (o == request.current || o->selected);
    };
    // Counted only when neither crossovers nor totals are drawn, as the share of each output in
    // the sum: with 4 outputs each impulse is 0.25 high, so four flat equalisers sum to 1.
    int N = 0;
    if (!Cx && !T)
        for (auto& o : m.outputs)
            N += shown(o.get()) ? 1 : 0;
    // Sized before the loop because the groups keep pointers to its elements; growing it later
    // would leave them dangling.
    responses_.resize(SetupModel::kOutputs);

    // Without drawn totals the outputs are summed by position (see EqGroup).
    const bool grouped = !T;
    // Keys, run numbers and sums survive from the last call, so a group whose members turn out the
    // same need not be filtered again.
    for (EqGroup& g : groups_)
        g.members.clear(), g.current = false;

    // The FIR memory's equaliser with its curve is drawn for the last output that has one.
    const PositionSlot* firSlot = nullptr;
    const PeqCurve* firSlotCurve = nullptr;
    int firSlotOn = 0;
    for (size_t slotIndex = 0; slotIndex < SetupModel::kOutputs; ++slotIndex) {
        const OutputChannel* own = m.outputs[slotIndex].get();
        if (!shown(own))
            continue;
        const OutputChannel* o = StandIn(m, own, request.passThrough);
        const InputChannelEq* q = o && o->positionIndex >= 0 && o->positionIndex < SetupModel::kPositions
                                      ? m.positions[o->positionIndex].get()
                                      : nullptr;
        const bool isCurrent = own == request.current;
        others_ = others_ || !isCurrent;
        const PositionSlot* slot = q ? &q->slots[memory] : nullptr;
        const PeqCurve* firCurve = fir && slot ? slot->curve.get() : nullptr;
        const int on = fir && slot ? slot->curveEnable : 0;
        shown_.push_back({slotIndex, q, slot, on, isCurrent});
        // The current output's equaliser alone, drawn when the equaliser is: filtered in the
        // pass of its total (or its position's sum) when that is filtered again, as both run
        // through the same sections.
        double* single = nullptr;

        // The impulse through the crossover (without one, a share of the sum), then through
        // the equaliser: each filtered again only when what it depends on changed.
        OutputResponse& resp = responses_[slotIndex];
        const bool filtered = Cx || T;
        const double height = filtered ? 1.0 : 1.0 / std::max(N, 1);
        // Length and height lead the key, so switching between FIR and other memories, or a change
        // in the number of shares, rebuilds the impulse.
        key_.assign({static_cast<double>(n), height});
        CrossoverKey(key_, o->blocks[memory], fir, filtered);
        if (key_ != resp.crossoverKey) {
            resp.crossoverKey.swap(key_);
            resp.crossover.assign(static_cast<size_t>(n), 0.0);
            resp.crossover[0] = height;
            if (filtered && fir && o->blocks[memory].fir)
                FilterFirCrossover(resp.crossover.data(), n, *o->blocks[memory].fir, firWork_);
            else if (filtered && !fir && o->blocks[memory].iir)
                FilterIirCrossover(resp.crossover.data(), n, *o->blocks[memory].iir);
            resp.crossoverCurve.clear();
            // The total is built from the crossover response, so it must be redone too. An empty
            // key cannot match, as the keys compared with it hold at least one number.
            resp.eqKey.clear();
            // A fresh number tells the groups that this response changed without comparing its
            // samples.
            resp.crossoverRun = ++crossoverRuns_;
        }
        if (grouped) {
            // Without the equaliser the key is a lone 0, so all shown outputs fall into one group
            // and are simply summed.
            key_.assign({E ? 1.0 : 0.0});
            if (E)
                EqKey(key_, slot, graphic, !on, firCurve);
            auto g = std::find_if(groups_.begin(), groups_.end(),
                                  [&](const EqGroup& e) { return e.eqKey == key_; });
            if (g == groups_.end()) {
                g = groups_.insert(groups_.end(), EqGroup{});
                g->eqKey = key_;
            }
            // One member's slot and curve can serve the whole group, because equal keys mean equal
            // filters.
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
                    // Without a slot there is nothing to share a pass with; the impulse is then
                    // set up further down.
                    if (E && isCurrent && slot)
                        single = SingleImpulse();
                    FilterEq(slot, on, resp.total.data(), firCurve, single);
                }
                resp.totalCurve.clear();
            }
            for (int i = 0; i < n; ++i)
                sum_[static_cast<size_t>(i)] += resp.total[static_cast<size_t>(i)];
        }

        if (E && isCurrent && !grouped) {
            // The total came from the cache, so no pass was made that could carry the impulse
            // along. No curve is passed, which keeps this the sections alone.
            if (!single)
                FilterEq(slot, on, SingleImpulse(), nullptr, nullptr);
            eqAlone_ = true;
        }
        // Overwritten on each match, so the last shown output with a slot wins.
        if (E && fir && slot)
            firSlot = slot, firSlotCurve = firCurve, firSlotOn = on;
        if (isCurrent && slot) {
            const int s = request.selectedBand;
            // The impulse stays flat when a parametric index is out of range, whereas a graphic
            // band index is clamped to the nearest valid one.
            band_.assign(static_cast<size_t>(n), 0.0);
            band_[0] = 1.0;
            if (graphic)
                FilterGraphicBand(band_.data(), n, *slot->graphic, std::clamp(s, 0, GraphicEq31::kBands - 1));
            else if (s >= 0 && s < ParametricEq13::kSections)
                FilterEqSections(band_.data(), n, slot->peq->sections, s, s + 1);
            selectedBand_ = true;
        }
    }
    if (firSlot) {
        firTotalResponse_.assign(static_cast<size_t>(n), 0.0);
        firTotalResponse_[0] = 1.0;
        FilterEq(firSlot, firSlotOn, firTotalResponse_.data(), firSlotCurve, nullptr);
        firTotal_ = true;
    }
    if (grouped) {
        double* single = nullptr;
        for (EqGroup& g : groups_) {
            if (g.members.empty())
                continue;
            key_.assign({static_cast<double>(n)});
            // Members are in slot order. If runs 3 and 5 made the sum and the second output is
            // filtered again as run 6, {n, 3, 5} no longer equals {n, 3, 6} and the sum is
            // rebuilt. A new group has no runs and so is filtered at once.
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
                        single = SingleImpulse();
                    // Summing before equalising gives the same result as equalising each member
                    // and then summing, since the filters are linear, but takes one pass.
                    FilterEq(g.slot, g.on, g.sum.data(), g.firCurve, g.current ? single : nullptr);
                }
            }
            for (int i = 0; i < n; ++i)
                sum_[static_cast<size_t>(i)] += g.sum[static_cast<size_t>(i)];
        }
        if (E)
            for (const EqGroup& g : groups_)
                if (g.current) {
                    // Reached when the current group's sum was reused or it has no slot; in the
                    // latter case FilterEq leaves a plain impulse.
                    if (!single)
                        FilterEq(g.slot, g.on, SingleImpulse(), nullptr, nullptr);
                    eqAlone_ = true;
                }
        // Equalisers that no shown output uses any more go, or each edit would leave another group
        // behind.
        std::erase_if(groups_, [](const EqGroup& g) { return g.members.empty(); });
    }
    if (request.phase) {
        const InputChannelEq* position = request.currentPosition;
        const PositionSlot* slot = position ? &position->slots[memory] : nullptr;
        const int on = fir && slot ? slot->curveEnable : 0;
        phaseResponse_ = sum_;
        if (fir) {
            // In a FIR memory the copied sum is replaced by a fresh impulse, so crossovers and
            // other outputs do not enter the phase.
            std::fill(phaseResponse_.begin(), phaseResponse_.end(), 0.0);
            phaseResponse_[0] = 1.0;
            if (slot && !on)
                FilterEqSections(phaseResponse_.data(), n, slot->peq->sections, 0, ParametricEq13::kSections);
        }
        // Runs over the full FIR length even when n is shorter: the zeros after the sum give the
        // all-passes room to ring out.
        if (slot && !on)
            FilterAllPassSections(phaseResponse_.data(), ResponsePlot::kFirImpulseLength, slot->peq->sections,
                                  0, ParametricEq13::kSections);
        phase_ = true;
    }
}

const std::vector<double>& OutputResponses::Plotted(std::vector<double>& curve,
                                                    const std::vector<double>& response, ResponsePlot& plot) {
    // Curves plotted on another grid are plotted again.
    const int points = plot.PointCount();
    // Point count and both end frequencies identify the grid. A change clears the cached curves of
    // all outputs, including the one passed in as curve.
    const std::array<double, 3> grid{static_cast<double>(points), points > 0 ? plot.X()[0] : 0.0,
                                     points > 0 ? plot.X()[points - 1] : 0.0};
    if (grid != gridKey_) {
        gridKey_ = grid;
        for (OutputResponse& r : responses_)
            r.crossoverCurve.clear(), r.totalCurve.clear();
    }
    if (curve.empty()) {
        const double* y = plot.Plot(response.data(), static_cast<int>(response.size()), false);
        curve.assign(y, y + plot.PointCount());
    }
    return curve;
}

// The slot indexes responses_ directly, so output should come from ShownOutputs after the last
// Compute.
const std::vector<double>& OutputResponses::CrossoverCurve(const Shown& output, ResponsePlot& plot) {
    OutputResponse& r = responses_[output.slot];
    return Plotted(r.crossoverCurve, r.crossover, plot);
}

const std::vector<double>& OutputResponses::TotalCurve(const Shown& output, ResponsePlot& plot) {
    OutputResponse& r = responses_[output.slot];
    return Plotted(r.totalCurve, r.total, plot);
}
