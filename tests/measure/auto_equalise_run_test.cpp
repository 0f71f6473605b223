// The automatic equalisation and the import of filter settings into the equaliser, through the
// application against the simulated unit, with the equaliser panels recorded.
#include "measure/auto_equalise_run.h"

#include "model/setup/eq_records.h"
#include "tests/app/app_fixture.h"

#include <cmath>

using namespace apptest;

namespace {

struct EqCall {
    std::string kind;
    int band;
    double f, g, q;
};

class RecordingEq : public toolkit::InterfaceCtrl, public app::EqPanelService {
public:
    RecordingEq(toolkit::MainView* host, int32_t id) : InterfaceCtrl(host, id, nullptr) {}
    void ApplyBandEdit(int band, double f, double g, double q, int) override {
        calls.push_back({"edit", band, f, g, q});
    }
    void SetGraphicBandGain(int band, double gain) override {
        calls.push_back({"graphic", band, NAN, gain, NAN});
    }
    void SetParametricBand(int section, int enabled, int, const double* f, const double* g,
                           const double* q) override {
        if (enabled)
            calls.push_back({"section", section, f ? *f : NAN, g ? *g : NAN, q ? *q : NAN});
    }
    std::vector<EqCall> calls;
};

toolkit::InterfaceCtrl* MakeEq(app::Quenta2App* a, const app::PanelEntry& entry) {
    return new RecordingEq(a, entry.id);
}

class AutoEqRun : public AppTest {
protected:
    const app::AppFactories* Factories() override {
        static const app::AppFactories factories = [] {
            app::AppFactories f = NoEngineFactories();
            f.panels[app::kEqMain] = &MakeEq;
            f.panels[app::kEqEditor] = &MakeEq;
            return f;
        }();
        return &factories;
    }
    // Two used outputs of the front position, the first current; the second has switch A on.
    void UseFrontOutputs() {
        int roles[4] = {16, 17};
        model().outputs[0]->AssignSpeaker(-1, 0, 64, 16, roles, 2, 0);
        model().outputs[1]->AssignSpeaker(-1, 1, 64, 17, roles, 2, 0);
        model().outputs[1]->switchA = 1;
        model().SelectOnlyOutput(model().outputs[0]->speakerCode);
        model().SetCurrentOutput(model().outputs[0]->speakerCode);
        application->EqEditorState()[0] = 2;
    }
    RecordingEq& Eq(app::PanelSlot slot) { return *dynamic_cast<RecordingEq*>(application->Panel(slot)); }
    // Switch A bits of the channel-link writes the unit received since `from`.
    std::vector<int> SwitchAWrites(size_t from) const {
        std::vector<int> out;
        for (const Bytes& q : RequestsSince(from))
            if (q.size() >= 2 && q[0] == 0x85)
                out.push_back((q[1] >> 4) & 1);
        return out;
    }
    // A car 5 dB loud at 120 Hz, the target flat.
    void CarDeviations(double out[measure::kAutoEqBands]) {
        BiquadSection car;
        DesignPeakingBand(120, 5, 1.2, &car, kUnitSampleRate);
        for (int k = 0; k < measure::kAutoEqBands; ++k)
            out[k] = -CascadeMagnitudeDb(&car, 1, GraphicEq31::kCentres[k], kUnitSampleRate);
    }
};

} // namespace

TEST_F(AutoEqRun, WritesTheParametricBandsWithSwitchAOnMeanwhile) {
    UseFrontOutputs();
    double deviations[measure::kAutoEqBands];
    CarDeviations(deviations);
    const size_t before = RequestCount();
    measure::CRuntimeRandom random;
    ASSERT_EQ(measure::AutoEqualise(*application, deviations, random), 1);

    // IIR position EQ: sections 1 to 11 enabled as bells; the shelves were dropped (the range
    // ends inside the spectrum), so sections 0 and 12 are not written.
    const std::vector<EqCall>& calls = Eq(app::kEqEditor).calls;
    ASSERT_EQ(calls.size(), 11u);
    bool nearCar = false;
    for (const EqCall& c : calls) {
        EXPECT_GE(c.band, 1);
        EXPECT_LE(c.band, 11);
        EXPECT_TRUE(std::isfinite(c.f) && std::isfinite(c.g) && std::isfinite(c.q));
        nearCar = nearCar || (std::fabs(c.f - 120) < 40 && c.g < -2);
    }
    EXPECT_TRUE(nearCar);
    // Switch A: on then off for the output that had it off; the other is not touched.
    EXPECT_EQ(SwitchAWrites(before), (std::vector<int>{1, 0}));
    EXPECT_EQ(model().outputs[0]->switchA, 0);
    EXPECT_EQ(model().outputs[1]->switchA, 1);
}

TEST_F(AutoEqRun, GraphicMasterEqGetsAllThirtyOneGains) {
    UseFrontOutputs();
    application->EqEditorState()[0] = 1;
    model().bank->eqKind = 1;
    double deviations[measure::kAutoEqBands];
    CarDeviations(deviations);
    ASSERT_EQ(measure::AutoEqualise(*application, deviations), 1);
    const std::vector<EqCall>& calls = Eq(app::kEqMain).calls;
    ASSERT_EQ(calls.size(), 31u);
    EXPECT_LT(calls[9].g, -3.0); // 125 Hz band against the 5 dB peak at 120 Hz
    EXPECT_NEAR(calls[25].g, 0.0, 0.1);
}

TEST_F(AutoEqRun, NothingWithoutAPositionOrAMatchingOutput) {
    double deviations[measure::kAutoEqBands] = {};
    const size_t before = RequestCount();
    // No current output.
    EXPECT_EQ(measure::AutoEqualise(*application, deviations), 0);

    // The current output's position has no used output: the fit would have no range.
    UseFrontOutputs();
    model().outputs[0]->used = 0;
    model().outputs[1]->used = 0;
    EXPECT_EQ(measure::AutoEqualise(*application, deviations), 0);

    // A deviation that is not a number.
    model().outputs[0]->used = 1;
    deviations[3] = NAN;
    EXPECT_EQ(measure::AutoEqualise(*application, deviations), 0);

    EXPECT_TRUE(Eq(app::kEqEditor).calls.empty());
    EXPECT_TRUE(Eq(app::kEqMain).calls.empty());
    EXPECT_TRUE(SwitchAWrites(before).empty());
}

TEST_F(AutoEqRun, ImportedCurveIntoTheEqualiser) {
    UseFrontOutputs();
    ParametricEq13 curve;
    for (int s = 1; s <= 11; ++s) {
        curve.sections[s].frequency = 100.0 * s;
        curve.sections[s].gain = s % 2 ? 3.0 : -3.0;
        curve.sections[s].q = 2.0;
        curve.sections[s].Design();
    }
    // IIR parametric: passed as they are, sections 1 to 9 into the bells.
    measure::ApplyCurveToEq(*application, curve);
    std::vector<EqCall>& calls = Eq(app::kEqEditor).calls;
    ASSERT_EQ(calls.size(), 11u); // both shelves of the fresh curve, 9 bells
    EXPECT_EQ(calls[0].band, 0);
    EXPECT_EQ(calls[0].f, ParametricEq13::kCentres[0]);
    EXPECT_EQ(calls[2].band, 1);
    EXPECT_EQ(calls[2].f, 100.0);
    EXPECT_EQ(calls[10].f, 900.0);

    // Graphic: 31 gains that cancel the curve's inverse, that is follow the curve.
    calls.clear();
    model().bank->eqKind = 1;
    measure::ApplyCurveToEq(*application, curve);
    ASSERT_EQ(Eq(app::kEqMain).calls.size(), 31u);
    for (const EqCall& c : Eq(app::kEqMain).calls)
        EXPECT_TRUE(std::isfinite(c.g));
    EXPECT_GT(Eq(app::kEqMain).calls[7].g, 1.0); // 100 Hz: +3 dB

    // FIR memory: 8 bells fitted between 100 Hz and 20 kHz; the high shelf is dropped (the range
    // ends below half the rate), and of the 9 entries passed on the first 7 bells arrive, sorted.
    model().bank->memories[model().currentMemory]->firMode = 1;
    measure::ApplyCurveToEq(*application, curve);
    ASSERT_EQ(calls.size(), 7u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].kind, "edit");
        EXPECT_EQ(calls[i].band, static_cast<int>(i));
        EXPECT_TRUE(std::isfinite(calls[i].g));
        if (i > 0) {
            EXPECT_GE(calls[i].f, calls[i - 1].f);
        }
    }
}
