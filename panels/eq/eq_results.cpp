// Automatic-EQ results, the fronts link and the redesign after a reload.
#include <algorithm>

#include "app/quenta2_app.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "resources/gui_ids.h"

namespace eqpanel {

namespace ui = ids::EqSettings;

namespace {}

// In the master view (1) the sign of q picks a step of 1.0 up or down; in the output view (2) q is
// the target value itself. Any other view returns before the model is marked as modified. An
// output must be selected even for a master edit.
void EqSettingsUI::ApplyBandEdit(int band, double frequency, double gain, double q, int send) {
    if (!app_ || !Model() || !app_->GetCurrentOutput(0))
        return;
    const int memory = Memory();
    if (View() == 1) {
        MemoryPreset* p = CurrentPreset();
        if (!p || band < 0 || band >= p->masterCurve->GetBandCount())
            return;
        toolkit::CtrlPointsCtrl* points = masterPoints_;
        // The points keep their frequency order: with neighbours at 200 and 800, a request for
        // 1000 becomes 800 and one for 100 becomes 200. Bands 0 and 4 have a neighbour on one side
        // only, so they are limited on that side alone.
        if (band > 0)
            frequency = std::max(frequency, points->GetPointX(band - 1));
        if (band < 4)
            frequency = std::min(frequency, points->GetPointX(band + 1));
        p->masterCurve->SetBandFrequencyGain(band, frequency, gain, 0, 0);
        p->masterCurve->AdjustBandQ(band, q > 0.0 ? 1.0 : -1.0);
    } else if (View() == 2) {
        InputChannelEq* position = app_->GetCurrentInputChannelEq();
        if (!position || !position->slots[memory].curve)
            return;
        PeqCurve& curve = *position->slots[memory].curve;
        if (band < 0 || band >= curve.GetBandCount())
            return;
        if (position->group == kSubwooferGroup) {
            const OutputChannel* out = app_->GetCurrentOutput(0);
            const FirCrossover* c = out->blocks[memory].fir.get();
            frequency = c ? CrossoverUpperLimit(c->passType, c->lowPassFrequency) : 20000.0;
        } else {
            app_->ClampBetweenNeighbours(outputPoints_, 16, band, 7, &frequency);
        }
        if (band == 8)
            SetLastCurveBandEnabled(memory, 1);
        curve.SetBandFrequencyGain(band, frequency, gain, send, 0);
        // AdjustBandQ is given a difference here: to go from 1.5 to a target of 2.0 it receives
        // 0.5.
        curve.AdjustBandQ(band, q - curve.GetBandQ(band));
        if (InputChannelEq* mirror = Mirror(position, memory))
            if (PeqCurve* mc = mirror->slots[memory].curve.get()) {
                mc->SetBandFrequencyGain(band, frequency, gain, send, 0);
                // The step is measured from the mirror's own Q, so both curves aim at the same
                // target even if their values differed before.
                mc->AdjustBandQ(band, q - mc->GetBandQ(band));
            }
    } else {
        return;
    }
    app_->MarkModified();
    RefreshBandValues(0);
    RefreshCurves();
}

void EqSettingsUI::SetGraphicBandGain(int band, double gain) {
    if (!app_ || !Model() || !app_->GetCurrentOutput(0))
        return;
    if (InputChannelEq* position = app_->GetCurrentInputChannelEq())
        SetBandGain(position, Memory(), band, gain, Edit::Complete);
}

// A null frequency, gain or q leaves that value out of the edit. The type goes first and the
// enabled flag last; the values between them are passed as parts of one edit while the redraw lock
// is requested.
void EqSettingsUI::SetParametricBand(int section, int enabled, int type, const double* frequency,
                                     const double* gain, const double* q) {
    if (!app_ || !Model() || !app_->GetCurrentOutput(0))
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    if (!position)
        return;
    const int memory = Memory();
    const int locked = SetRedrawLock(1);
    SetSectionType(position, memory, section, type, AllPassHolder::Claim, Edit::Complete);
    if (frequency)
        SetBandFrequency(position, memory, section, *frequency, Edit::Part);
    if (gain)
        SetBandGain(position, memory, section, *gain, Edit::Part);
    if (q)
        SetBandQ(position, memory, section, *q, Edit::Part);
    SetSectionEnabled(position, memory, section, enabled, Edit::Complete);
    // The lock is released only if the first SetRedrawLock call returned nonzero, so an early
    // return added between the two calls would leave it held.
    if (locked)
        SetRedrawLock(0);
}

// Switching the link on clears the first source's input curves and sections; switching it off
// brings nothing back.
void EqSettingsUI::SetFrontsLink(int on) {
    InputEq* first = FirstSource();
    if (!first)
        return;
    first->switch3 = on;
    Kit().Optional<MultiState>(ui::FrontsLinkLeft)->SetState(on ? 0 : 1);
    if (on) {
        // Input 5 does not stay selected while the link is on; the selection moves to input 0.
        if (Input() == 5)
            SetState(kSelectedInput, 0);
        for (int i = 0; i < InputEq::kInputs; ++i) {
            if (first->inputCurves[i])
                first->inputCurves[i]->ResetBands();
            if (first->sections[i])
                first->sections[i]->Reset();
        }
        SendSourceFlags();
    }
    Refresh();
}

// Designs the sections again from their stored parameters. Positions are handled for the current
// memory only, so the other memories keep what they had.
void EqSettingsUI::RecomputeAllCoefficients() {
    SetupModel* m = Model();
    if (!m)
        return;
    const int memory = Memory();
    for (auto& position : m->positions) {
        if (!position)
            continue;
        PositionSlot& slot = position->slots[memory];
        if (slot.peq)
            for (SectionRecord& s : slot.peq->sections)
                s.Design();
        // Each graphic band is handed its own stored gain again, so the settings themselves are
        // the input of this pass.
        if (slot.graphic)
            for (int b = 0; b < kGraphicBands; ++b)
                slot.graphic->SetBandGain(slot.graphic->bands[b].gain, b);
    }
    if (EqSection* s = InputSection())
        s->section.Design();
    if (MemoryPreset* p = CurrentPreset())
        p->masterSection->section.Design();
    TakeSnapshots();
    Refresh();
}

} // namespace eqpanel
