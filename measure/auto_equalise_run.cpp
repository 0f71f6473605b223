/*
 * Gathers what the fits need from the application and hands the resulting bands to ApplyEqBands.
 * AutoEqualise derives range and mode from the current position, memory and editor view, then
 * sends the bands with switch A temporarily on. ApplyCurveToEq instead fits the inverse of a given
 * curve, or passes its sections straight through. Both return without effect when there is no
 * model or bank.
 */
#include "measure/auto_equalise_run.h"

#include "app/quenta2_app.h"
#include "measure/target_curve_filter.h"
#include "model/setup/eq_records.h"
#include "model/setup/setup_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace measure {

int AutoEqualise(app::Quenta2App& app, const double deviations[kAutoEqBands], RandomSource& random) {
    SetupModel* model = app.GetModel();
    if (!model || !model->bank)
        return 0;
    const InputChannelEq* position = app.GetCurrentInputChannelEq();
    if (!position)
        return 0;
    // One value that is not finite would spread through the inverse transform, and the fit would
    // then answer with zero gains that go out as bands. Like the range, this is checked before the
    // busy state is set, so no early return leaves it on.
    for (int k = 0; k < kAutoEqBands; ++k)
        if (!std::isfinite(deviations[k]))
            return 0;
    const int memory = app.GetCurrentMemory();
    double lo = 0.0, hi = 0.0;
    if (!CrossoverLimits(*model, position->group, memory, &lo, &hi))
        return 0;
    const bool fir = model->bank->memories[memory] && model->bank->memories[memory]->firMode;
    const AutoEqMode mode =
        ChooseAutoEqMode(app.EqEditorState()[0] == 1, fir, model->bank->eqKind == 1, position->group == 160);

    app.SetBusy(1, 3, 0);
    AutoEqResult result = ComputeAutoEqBands(deviations, mode, lo, hi, random);
    // Switch A on in the unit while the bands go out; the model keeps showing it off.
    int switchedOn[SetupModel::kOutputs] = {};
    // Only outputs found off are recorded, so those already on stay on afterwards.
    for (int i = 0; i < SetupModel::kOutputs; ++i) {
        OutputChannel* output = model->outputs[i].get();
        if (!output || !output->used || output->switchA)
            continue;
        app.SetOutputSwitchA(output, 1, 0);
        output->switchA = 0;
        switchedOn[i] = 1;
    }
    app.ApplyEqBands(result.count, result.frequencies.data(), result.gains.data(), result.qs.data());
    for (int i = 0; i < SetupModel::kOutputs; ++i)
        if (switchedOn[i])
            app.SetOutputSwitchA(model->outputs[i].get(), 0, 0);
    app.SetBusy(0, 0, 0);
    return 1;
}

void ApplyCurveToEq(app::Quenta2App& app, const ParametricEq13& curve, RandomSource& random) {
    SetupModel* model = app.GetModel();
    if (!model || !model->bank)
        return;
    const int memory = app.GetCurrentMemory();
    const bool fir = model->bank->memories[memory] && model->bank->memories[memory]->firMode;
    const bool graphic = model->bank->eqKind == 1;
    std::vector<double> frequencies(31, 0.0), gains(31, 0.0), qs(31, 0.0);
    int count = 11;
    if (fir || graphic) {
        // The fits cancel a deviation: give them the curve's inverse.
        ParametricEq13 inverse = curve;
        for (SectionRecord& s : inverse.sections) {
            s.gain = -s.gain;
            // Must follow the sign change to work from the negated gain.
            s.Design();
        }
        constexpr int kLength = 4096;
        std::vector<double> impulse(kLength, 0.0);
        // A unit impulse passed through the sections leaves their impulse response, the form in
        // which both fits take a deviation.
        impulse[0] = 1.0;
        FilterThroughSections(impulse.data(), kLength, inverse, -1);
        if (fir) {
            count = 8;
            FitParametricEqBands(impulse.data(), kLength, 100, 20000, gains.data(), qs.data(),
                                 frequencies.data(), &count, 0, 1, kUnitSampleRate, random);
            count = std::min(count, 9);
        } else {
            count = 31;
            // The range of 0 to 48000 Hz covers every band centre, so no band is skipped.
            FitGraphicEqBands(impulse.data(), kLength, 0, 48000, gains.data(), &count, kUnitSampleRate);
        }
    } else {
        auto take = [&](int entry, const SectionRecord& s) {
            frequencies[static_cast<size_t>(entry)] = s.frequency;
            gains[static_cast<size_t>(entry)] = s.gain;
            qs[static_cast<size_t>(entry)] = s.q;
        };
        // Same order as the parametric fit writes: sections 0 and 12 first, then sections 1 to 9
        // in entries 2 to 10.
        take(0, curve.sections[0]);
        take(1, curve.sections[12]);
        for (int i = 1; i <= 9; ++i)
            take(i + 1, curve.sections[i]);
    }
    app.ApplyEqBands(count, frequencies.data(), gains.data(), qs.data());
}

} // namespace measure
