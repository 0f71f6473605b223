// The output chart's responses computed from a setup: against the scipy curves of the
// equaliser editor's reference file, and the relations between them that must hold.
#include "model/output_responses.h"

#include "model/crossover_design.h"
#include "model/eq_filters.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "tests/support/reference_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct SectionSetting {
    int index, type;
    double frequency, gain, phase, q, bandwidth;
};

// A model whose outputs 0.. are used and drawn with positions of their own; output 0 current.
struct Bench {
    explicit Bench(int outputs = 1) {
        for (int i = 0; i < outputs; ++i) {
            OutputChannel& o = *model.outputs[i];
            o.used = 1;
            o.selected = 1;
            o.positionIndex = i;
            o.blocks[0].iir->passType = kPassNone;
            DesignIirCrossover(o.blocks[0].iir.get(), kUnitSampleRate);
            PositionSlot& slot = Slot(i);
            slot.linkFlag = 0;
            for (SectionRecord& r : slot.peq->sections)
                r.enabled = 0;
        }
        request.current = model.outputs[0].get();
        request.currentPosition = model.positions[0].get();
    }
    PositionSlot& Slot(int position) { return model.positions[position]->slots[0]; }
    void Set(int position, const std::vector<SectionSetting>& sections) {
        for (const SectionSetting& s : sections)
            Slot(position).peq->sections[s.index].Set(s.type, 1, s.frequency, s.gain, s.phase, s.q,
                                                      s.bandwidth);
    }
    void LowPass(int output, double hz) {
        IirCrossover& c = *model.outputs[output]->blocks[0].iir;
        c.passType = kPassLowPass;
        c.lowPassFrequency = hz;
        DesignIirCrossover(&c, kUnitSampleRate);
    }
    // Outputs 1 and 2 on position 1 and output 3 on position 3, each position with a band and
    // each output with a low pass of its own.
    void TwoOutputsOnOnePosition() {
        model.outputs[1]->positionIndex = 0;
        Set(0, {{3, 2, 150.0, 6.0, 0.0, 2.0, 100.0}});
        Set(2, {{5, 2, 3000.0, -5.0, 0.0, 1.5, 100.0}});
        for (int i = 0; i < 3; ++i)
            LowPass(i, 500.0 + 1500.0 * i);
    }
    const OutputResponses& Compute() {
        responses.Compute(model, request);
        return responses;
    }

    SetupModel model{nullptr, 1, 1};
    OutputResponses::Request request;
    OutputResponses responses;
};

std::vector<double> Copy(const double* values, int count) {
    return values ? std::vector<double>(values, values + count) : std::vector<double>{};
}

// The worst gap between a response plotted on the reference's grid (400 points from 20 Hz to
// 20 kHz, of which the chart draws 399) and the reference; phases modulo 360 degrees, away
// from the wrap.
double Gap(const double* response, int length, const std::string& name) {
    static const std::vector<reference_file::Entry> entries =
        reference_file::Load("tests/fixtures/eq_panel/reference.txt");
    const reference_file::Entry* ref = reference_file::Find(entries, name);
    if (!ref || ref->head.size() < 2 || !response)
        return HUGE_VAL;
    const bool phase = ref->head[1] == "deg";
    ResponsePlot plot(20.0, 20000.0);
    const double* y = plot.Plot(response, length, phase);
    if (plot.PointCount() != static_cast<int>(ref->values.size()))
        return HUGE_VAL;
    double worst = 0.0;
    for (int k = 0; k < plot.PointCount(); ++k) {
        // The depth of a notch's zero is rounding noise: both sides end at -60 dB.
        const double floor = phase ? -HUGE_VAL : -60.0;
        const double want = std::max(ref->values[static_cast<size_t>(k)], floor);
        double d = std::fabs(std::max(y[k], floor) - want);
        if (phase) {
            d = std::min(d, 360.0 - d);
            if (180.0 - std::fabs(want) < 10.0)
                continue;
        }
        worst = std::max(worst, d);
    }
    return worst;
}

// The settings the reference file was computed from (tests/fixtures/eq_panel/make_reference.py).
const std::vector<SectionSetting> kIir = {
    {0, 3, 60.0, -3.0, 0.0, 0.7, 100.0},    {2, 2, 100.0, 6.0, 0.0, 2.0, 100.0},
    {3, 5, 2000.0, 0.0, -90.0, 1.0, 100.0}, {5, 6, 700.0, 0.0, -180.0, 1.5, 100.0},
    {7, 2, 1000.0, -4.5, 0.0, 1.0, 100.0},  {9, 7, 3000.0, 0.0, 0.0, 1.0, 300.0},
    {10, 2, 8000.0, 3.0, 0.0, 4.0, 100.0},  {12, 4, 12000.0, 2.0, 0.0, 0.7, 100.0}};
const std::vector<SectionSetting> kFirSections = {{0, 3, 80.0, 4.0, 0.0, 0.7, 100.0},
                                                  {1, 2, 250.0, -5.0, 0.0, 3.0, 100.0},
                                                  {2, 2, 2500.0, 4.0, 0.0, 1.5, 100.0}};
const std::vector<SectionSetting> kEleven = {{0, 3, 50.0, 3.0, 0.0, 0.7, 100.0},
                                             {1, 2, 150.0, 5.0, 0.0, 1.4, 100.0},
                                             {4, 2, 600.0, -6.0, 0.0, 2.5, 100.0},
                                             {8, 2, 6000.0, 4.0, 0.0, 1.0, 100.0},
                                             {12, 4, 10000.0, -3.0, 0.0, 0.7, 100.0}};

constexpr double kDb = 0.05, kDegrees = 0.5;

// One output alone, without its crossover: its equaliser, a band of it, the phase, and in a FIR
// memory the equaliser with the position's curve (whose taps are cut from its bands' response).
TEST(OutputResponses, MatchTheScipyReferences) {
    struct Case {
        const char* what;
        std::vector<SectionSetting> sections;
        bool graphic, fir;
        int band;
        // The references of the equaliser alone, the band and the phase or the FIR total.
        const char *eq, *selected, *phase, *firTotal;
    };
    const Case cases[] = {
        {"IIR memory", kIir, false, false, 7, "iir_eq", "iir_band7", "iir_phase", nullptr},
        {"eleven-band build", kEleven, false, false, 12, "eleven_eq", "eleven_band12", nullptr, nullptr},
        {"graphic mode", {}, true, false, 17, "graphic_eq", "graphic_band17", nullptr, nullptr},
        {"FIR memory", kFirSections, false, true, 1, "fir_sections", nullptr, nullptr, "fir_total"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.Set(0, c.sections);
        if (c.graphic)
            for (auto [band, gain] : {std::pair{6, 6.0}, {10, -8.0}, {17, 4.5}, {24, -3.0}, {29, 10.0}})
                b.Slot(0).graphic->SetBandGain(gain, band);
        PeqCurve& curve = *b.Slot(0).curve;
        for (int band = 0; band < curve.GetBandCount(); ++band)
            curve.SetBandEnabled(band, 0);
        for (auto [band, f, gain, q] : {std::tuple{2, 300.0, 5.0, 2.0}, {5, 5000.0, -6.0, 3.0}}) {
            curve.SetBandEnabled(band, 1);
            curve.SetBandType(band, 2);
            curve.SetBandFrequencyGain(band, f, gain, 1, 0);
            curve.AdjustBandQ(band, q - curve.GetBandQ(band));
        }
        b.request.graphic = c.graphic;
        b.request.fir = c.fir;
        b.request.eq = true;
        b.request.phase = c.phase != nullptr;
        b.request.selectedBand = c.band;
        const OutputResponses& r = b.Compute();
        EXPECT_EQ(r.Length(), c.fir ? ResponsePlot::kFirImpulseLength : ResponsePlot::kImpulseLength);
        EXPECT_LT(Gap(r.EqAlone(), r.Length(), c.eq), kDb);
        if (c.selected) {
            EXPECT_LT(Gap(r.SelectedBand(), r.Length(), c.selected), kDb);
        }
        if (c.phase) {
            EXPECT_LT(Gap(r.Phase(), ResponsePlot::kFirImpulseLength, c.phase), kDegrees);
        }
        EXPECT_EQ(r.FirTotal() != nullptr, c.fir);
        if (c.firTotal) {
            EXPECT_LT(Gap(r.FirTotal(), r.Length(), c.firTotal), kDb);
        }
        EXPECT_EQ(r.Sum(), nullptr) << "no other output shown";
    }
}

// The magnitude in dB of a response at f, by its transform at that one frequency.
double DbAt(const std::vector<double>& h, double f) {
    const double w = -2.0 * M_PI * f / kUnitSampleRate;
    double re = 0.0, im = 0.0;
    for (size_t k = 0; k < h.size(); ++k) {
        re += h[k] * std::cos(w * static_cast<double>(k));
        im += h[k] * std::sin(w * static_cast<double>(k));
    }
    return 10.0 * std::log10(re * re + im * im);
}

// A 0 dB band leaves the impulse as it is, and two bands together are the sum of each alone
// in dB.
TEST(OutputResponses, AFlatBandIsFlatAndBandsAddInDb) {
    const SectionSetting low{2, 2, 200.0, 6.0, 0.0, 2.0, 100.0}, high{8, 2, 4000.0, -5.0, 0.0, 1.5, 100.0};
    auto eqAlone = [](const std::vector<SectionSetting>& sections) {
        Bench b;
        b.Set(0, sections);
        b.request.eq = true;
        const OutputResponses& r = b.Compute();
        return Copy(r.EqAlone(), r.Length());
    };
    const std::vector<double> flat = eqAlone({{5, 2, 1000.0, 0.0, 0.0, 1.0, 100.0}});
    ASSERT_FALSE(flat.empty());
    for (size_t k = 0; k < flat.size(); ++k)
        ASSERT_NEAR(flat[k], k == 0 ? 1.0 : 0.0, 1e-12) << k;
    const std::vector<double> a = eqAlone({low}), c = eqAlone({high}), both = eqAlone({low, high});
    double peak = 0.0;
    for (double f = 25.0; f < 20000.0; f *= 1.25) {
        const double want = DbAt(a, f) + DbAt(c, f);
        EXPECT_NEAR(DbAt(both, f), want, 1e-6) << f;
        peak = std::max(peak, std::fabs(want));
    }
    EXPECT_GT(peak, 4.0);
}

// The sum of the shown outputs: two outputs on one position and one on another, each through
// its crossover and its position's equaliser. Summed output by output (totals drawn) or by
// alike equalisers first, it is the same, and it is what filtering each output gives.
TEST(OutputResponses, TheSumHoldsEveryOutputThroughItsOwnFilters) {
    Bench b(3);
    b.TwoOutputsOnOnePosition();
    const int n = ResponsePlot::kImpulseLength;
    std::vector<double> want(ResponsePlot::kFirImpulseLength, 0.0);
    for (int i = 0; i < 3; ++i) {
        std::vector<double> x(n, 0.0);
        x[0] = 1.0;
        FilterIirCrossover(x.data(), n, *b.model.outputs[i]->blocks[0].iir);
        FilterEqSections(x.data(), n, b.Slot(b.model.outputs[i]->positionIndex).peq->sections, 0, 13);
        for (int k = 0; k < n; ++k)
            want[static_cast<size_t>(k)] += x[static_cast<size_t>(k)];
    }
    for (bool totals : {false, true}) {
        SCOPED_TRACE(totals ? "by output" : "by equaliser");
        b.request.eq = b.request.crossovers = true;
        b.request.totals = totals;
        const std::vector<double> sum = Copy(b.Compute().Sum(), ResponsePlot::kFirImpulseLength);
        ASSERT_EQ(sum.size(), want.size());
        double worst = 0.0;
        for (size_t k = 0; k < sum.size(); ++k)
            worst = std::max(worst, std::fabs(sum[k] - want[k]));
        EXPECT_LT(worst, 1e-12);
    }
}

// Responses kept from an earlier computation are those a fresh computation gives after each
// edit, whichever curves are drawn: every value a response depends on is in its key.
TEST(OutputResponses, KeptResponsesFollowEveryEdit) {
    Bench b(3);
    b.TwoOutputsOnOnePosition();
    SectionRecord& section = b.Slot(0).peq->sections[3];
    PeqCurve& curve = *b.Slot(0).curve;
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"as set", [] {}},
        {"gain", [&] { section.Set(2, 1, 150.0, -3.0, 0.0, 2.0, 100.0); }},
        {"section off", [&] { section.enabled = 0; }},
        {"alike equalisers", [&] { b.Slot(2).peq->sections[5].enabled = 0; }},
        {"crossover", [&] { b.LowPass(1, 4000.0); }},
        {"output off", [&] { b.model.outputs[2]->blocks[0].off = 1; }},
        {"graphic band",
         [&] {
             b.request.graphic = true;
             b.Slot(0).graphic->SetBandGain(5.0, 12);
         }},
        {"FIR memory",
         [&] {
             b.request.graphic = false;
             b.request.fir = true;
             for (int i = 0; i < 3; ++i)
                 DesignFirCrossover(b.model.outputs[i]->blocks[0].fir.get(), 0, kUnitSampleRate);
         }},
        {"FIR crossover",
         [&] {
             b.model.outputs[1]->blocks[0].fir->lowPassFrequency = 2000.0;
             DesignFirCrossover(b.model.outputs[1]->blocks[0].fir.get(), 0, kUnitSampleRate);
         }},
        {"curve band", [&] { curve.SetBandFrequencyGain(3, 800.0, 6.0, 1, 0); }},
        {"curve on", [&] { b.Slot(0).curveEnable = 1; }},
    };
    // One computation kept for each set of curves drawn: crossovers, equaliser, totals.
    std::array<OutputResponses, 8> kept;
    for (const auto& [name, edit] : edits) {
        edit();
        for (int flags = 0; flags < 8; ++flags) {
            SCOPED_TRACE(std::string(name) + ", curves " + std::to_string(flags));
            b.request.crossovers = flags & 1;
            b.request.eq = flags & 2;
            b.request.totals = flags & 4;
            OutputResponses fresh;
            fresh.Compute(b.model, b.request);
            OutputResponses& r = kept[static_cast<size_t>(flags)];
            r.Compute(b.model, b.request);
            const int n = r.Length();
            EXPECT_EQ(Copy(r.Sum(), ResponsePlot::kFirImpulseLength),
                      Copy(fresh.Sum(), ResponsePlot::kFirImpulseLength));
            EXPECT_EQ(Copy(r.EqAlone(), n), Copy(fresh.EqAlone(), n));
            EXPECT_EQ(Copy(r.FirTotal(), n), Copy(fresh.FirTotal(), n));
            ResponsePlot plot(20.0, 20000.0), freshPlot(20.0, 20000.0);
            ASSERT_EQ(r.ShownOutputs().size(), fresh.ShownOutputs().size());
            for (size_t i = 0; i < r.ShownOutputs().size(); ++i) {
                EXPECT_EQ(r.CrossoverCurve(r.ShownOutputs()[i], plot),
                          fresh.CrossoverCurve(fresh.ShownOutputs()[i], freshPlot));
                if (b.request.totals) {
                    EXPECT_EQ(r.TotalCurve(r.ShownOutputs()[i], plot),
                              fresh.TotalCurve(fresh.ShownOutputs()[i], freshPlot));
                }
            }
        }
    }
}

// Outside the pass-through memory a surround output is drawn with the equaliser of the rear
// output of its side whose role is its position's first.
TEST(OutputResponses, ASurroundOutputIsDrawnWithItsSidesRearPosition) {
    Bench b(2);
    OutputChannel& surround = *b.model.outputs[1];
    surround.positionIndex = 7;
    OutputChannel& rear = *b.model.outputs[2];
    rear.positionIndex = 2;
    rear.role = b.model.positions[2]->roles[0] = 30;
    for (bool passThrough : {false, true}) {
        b.request.passThrough = passThrough;
        const std::vector<OutputResponses::Shown>& shown = b.Compute().ShownOutputs();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_TRUE(shown[0].current);
        EXPECT_EQ(shown[1].slot, 1u);
        EXPECT_EQ(shown[1].position, b.model.positions[passThrough ? 7 : 2].get());
        EXPECT_EQ(shown[1].eq, &b.model.positions[passThrough ? 7 : 2]->slots[0]);
    }
}

// Every form of FIR crossover lines up on the centre tap, so that outputs sum in phase: linear-
// phase taps peak there, and sections (which start at once) are delayed to start there.
TEST(FirCrossoverFilter, EveryFormPeaksAtTheCentreTap) {
    struct Case {
        const char* what;
        int passType, iirHighPass;
    };
    const Case cases[] = {
        {"low pass", kPassLowPass, 0},
        {"high pass", kPassHighPass, 0},
        {"high pass of sections", kPassHighPass, 1},
        {"band pass", kPassBandPass, 0},
        {"band pass, high side of sections", kPassBandPass, 1},
    };
    std::vector<double> work(ResponsePlot::kFirImpulseLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirCrossover x;
        x.passType = c.passType;
        x.lowPassFrequency = 3000.0;
        x.highPassFrequency = 200.0;
        DesignFirCrossover(&x, c.iirHighPass, kUnitSampleRate);
        std::vector<double> signal(ResponsePlot::kFirImpulseLength, 0.0);
        signal[0] = 1.0;
        FilterFirCrossover(signal.data(), static_cast<int>(signal.size()), x, work);
        const auto peak = std::max_element(signal.begin(), signal.end(),
                                           [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        const long at = peak - signal.begin();
        EXPECT_NEAR(at, kFirCentreTap, 40);
        for (int k = 0; k < 64; ++k)
            ASSERT_LT(std::fabs(signal[static_cast<size_t>(k)]), 1e-3 * std::fabs(*peak)) << k;
    }
}

} // namespace
