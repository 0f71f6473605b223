// Band operations of the equaliser editor: every edit changes the model, sends the unit
// command where the unit must learn it at once, copies the change to the mirror position of
// a linked slot, then refreshes. Curve bands and graphic gains go out with the periodic send.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "model/eq_design.h"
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
namespace unit = app::unit;

namespace {

// Types 5 and 6 are the two all-pass types: SetSectionType gives them a phase of -90 and -180
// degrees, and they take part in the allPassA and allPassB records of an output.
bool IsAllPass(int type) {
    return type == 5 || type == 6;
}

} // namespace

// The crossover frequency a subwoofer band is forced to.
static double SubwooferBandFrequency(const OutputChannel* out, int memory) {
    // Without an output or its FIR crossover block there is no limit to follow, and the band goes
    // to 20000 Hz.
    if (!out || !out->blocks[memory].fir)
        return 20000.0;
    const FirCrossover& c = *out->blocks[memory].fir;
    return CrossoverUpperLimit(c.passType, c.lowPassFrequency);
}

// Resolves a band index to what holds its values: a section, an LF section, a curve or a graphic
// equaliser, depending on the view. At most one pointer of the result is set. All of them stay
// null when the index or the owner doesn't fit, and the callers take that as no band to edit.
EqSettingsUI::BandTarget EqSettingsUI::BandOf(InputChannelEq* position, int memory, int band,
                                              bool gain) const {
    BandTarget t;
    t.index = band;
    const int v = View();
    MemoryPreset* preset = CurrentPreset();
    if (gain && GraphicMode()) {
        // A graphic band outside 0 to kGraphicBands - 1 leaves the target empty instead of falling
        // through to the parametric branches, so SetBandGain returns without an edit.
        if (band >= 0 && band < kGraphicBands)
            t.graphic = v == 2   ? (position ? position->slots[memory].graphic.get() : nullptr)
                        : v == 1 ? (preset ? preset->masterGraphic.get() : nullptr)
                                 : InputGraphic();
    } else if (v == 2 && !(IsFirMode(memory) && band > 6)) {
        // In view 2 an IIR memory has sections for its bands; a FIR memory has them for bands 0 to
        // 6 only, and its higher bands fall through to the curve below.
        t.section = Section(position, memory, band);
    } else if (v == 1 && band == 5) {
        t.lf = preset ? preset->masterSection.get() : nullptr;
    } else if (v == 0 && band == 9) {
        t.lf = InputSection();
    } else if (v == 2) {
        t.curve = position ? position->slots[memory].curve.get() : nullptr;
        // The curve counts its bands from 0 while the panel counts them after the seven sections:
        // panel band 9 is curve band 2.
        t.index = band - 7;
    } else if (v == 1) {
        t.curve = preset ? preset->masterCurve.get() : nullptr;
    } else if (v == 0) {
        t.curve = InputCurve();
    }
    return t;
}

// The view decides the owner: view 1 writes the master section of the memory, any other view
// writes the section of the active source and input, where the memory plays no part.
void EqSettingsUI::SendLfSection(EqSection* section, int memory) {
    if (View() == 1)
        unit::Write(*app_, unit::JobWriteMasterSection, section, memory);
    else
        unit::WriteOn(*app_, unit::JobWriteInputSection, 0, ActiveSourceIndex(), Input(), section);
}

// Position must not be null; the index sent is the position's own, so the same call serves a slot
// and its mirror.
void EqSettingsUI::SendSection(InputChannelEq* position, int memory, int section) {
    unit::WriteOn(*app_, unit::WriteEqBand, memory, position->positionIndex, section,
                  position->slots[memory].peq.get());
}

// Finishes a section edit that the caller has already stored and designed: sends it, then repeats
// it in the mirror through set. Only the value that set writes is copied, so the mirror's other
// values stay its own. For a FIR memory, or with a Sending other than Now, the models change but
// nothing is sent here.
void EqSettingsUI::ShareSectionEdit(InputChannelEq* position, int memory, int band, Sending sending,
                                    const std::function<void(SectionRecord&)>& set) {
    const bool send = sending == Sending::Now;
    const bool iir = !IsFirMode(memory);
    if (send && iir)
        SendSection(position, memory, band);
    if (InputChannelEq* mirror = Mirror(position, memory))
        if (SectionRecord* ms = Section(mirror, memory, band)) {
            set(*ms);
            // The mirror's section is designed after its value is set and before it is sent, the
            // same order the edited section went through.
            ms->Design();
            if (send && iir)
                SendSection(mirror, memory, band);
        }
}

// How each band value reaches the section, the LF section or the curve band it belongs to.
struct EqSettingsUI::BandValueEdit {
    // The ids of the slider and the text that ShowValue updates together.
    int32_t slider, text;
    const char* format;
    bool showPartial;  // a partial edit (a mirror's, or one of several) still shows the value
    bool flashAllPass; // the single band's curve is flashed for an all-pass section too
    void (*section)(SectionRecord&, double);
    double (*lf)(EqSection&, double); // sets, returns the value as the section keeps it
    // The view is passed because the frequency edit has to choose which kind of gain to preserve.
    void (*curve)(PeqCurve&, int index, double, int view);
    // Reads the value back after the edit, so the panel shows what the curve holds and not what
    // was asked for.
    double (*curveValue)(const PeqCurve&, int index);
};

namespace {

// A curve sets frequency and gain in one call, so a frequency edit reads the present gain and
// hands it back. The flag given to GetBandGain must match the one given to SetBandFrequencyGain,
// otherwise one kind of gain would be stored as the other and the band would shift in level.
const EqSettingsUI::BandValueEdit kFrequencyEdit{
    ui::Frequency,
    ui::FrequencyText,
    "%.0f",
    true,
    true,
    [](SectionRecord& s, double v) { s.frequency = v; },
    [](EqSection& s, double v) {
        // The value is returned from the section, not from the argument, so a frequency the
        // section adjusts is shown as adjusted.
        s.SetFrequency(v);
        return s.section.frequency;
    },
    [](PeqCurve& c, int i, double v, int view) {
        // Input curves keep their band's gain, the others its level on the curve.
        if (view == 0)
            c.SetBandFrequencyGain(i, v, c.GetBandGain(i, 1), 1, 0);
        else
            c.SetBandFrequencyGain(i, v, c.GetBandGain(i, 0), 0, 0);
    },
    [](const PeqCurve& c, int i) { return c.GetBandFrequency(i); },
};

// Partial gain edits leave the slider and text alone, unlike those of frequency and Q. On a curve
// the band's frequency is read and passed back, and the gain is written and read with the same
// flag 0 in each view.
const EqSettingsUI::BandValueEdit kGainEdit{
    ui::Gain,
    ui::GainText,
    "%.1f",
    false,
    true,
    [](SectionRecord& s, double v) { s.gain = v; },
    [](EqSection& s, double v) {
        s.SetGain(v);
        return s.section.gain;
    },
    [](PeqCurve& c, int i, double v, int) { c.SetBandFrequencyGain(i, c.GetBandFrequency(i), v, 0, 0); },
    [](const PeqCurve& c, int i) { return c.GetBandGain(i, 0); },
};

const EqSettingsUI::BandValueEdit kQEdit{
    ui::Q,
    ui::QText,
    "%.1f",
    true,
    false,
    [](SectionRecord& s, double v) { s.q = v; },
    [](EqSection& s, double v) {
        s.SetQ(v);
        return s.section.q;
    },
    [](PeqCurve& c, int i, double v, int) { c.AdjustBandQ(i, v - c.GetBandQ(i)); },
    [](const PeqCurve& c, int i) { return c.GetBandQ(i); },
};

} // namespace

// The common path of the frequency, gain and Q edits; e supplies what differs between them. A
// section is stored and designed, and a complete edit then also goes to the mirror, the unit and
// the curves. LF sections and curve bands are handled below, where a partial edit refreshes and
// marks the setup as well.
void EqSettingsUI::EditBandValue(const BandValueEdit& e, InputChannelEq* position, int memory, int band,
                                 double value, Edit edit, Sending sending) {
    const bool full = edit == Edit::Complete;
    const BandTarget t = BandOf(position, memory, band, false);
    if (t.section) {
        SectionRecord& s = *t.section;
        e.section(s, value);
        s.Design();
        if (full || e.showPartial)
            ShowValue(e.slider, e.text, value, e.format);
        // A partial edit of a section ends with the section changed and designed, but not sent,
        // mirrored, drawn or marked as modified.
        if (!full)
            return;
        ShareSectionEdit(position, memory, band, sending,
                         [&e, value](SectionRecord& m) { e.section(m, value); });
        // Only the Q edit clears flashAllPass, so changing the Q of a type 5 or 6 section is the
        // case that does not flash.
        if (e.flashAllPass || !IsAllPass(s.type))
            FlashResponseSeries();
        RefreshCurves();
        app_->MarkModified();
        return;
    }
    // Starts as the requested value and is replaced by what the LF section or the curve kept, so
    // the text agrees with the model.
    double shown = value;
    if (t.lf) {
        shown = e.lf(*t.lf, value);
        // LF sections are sent on each edit, partial ones included, and whatever the sending
        // argument says.
        SendLfSection(t.lf, memory);
    } else if (t.curve) {
        e.curve(*t.curve, t.index, value, View());
        shown = e.curveValue(*t.curve, t.index);
        // Only the curves of view 2 belong to a position and can have a mirror; input and master
        // curves have none.
        if (full && View() == 2)
            if (InputChannelEq* mirror = Mirror(position, memory))
                if (PeqCurve* mc = mirror->slots[memory].curve.get())
                    e.curve(*mc, t.index, value, View());
    } else {
        return; // a band index without a section or curve band
    }
    ShowValue(e.slider, e.text, shown, e.format);
    app_->MarkModified();
    RefreshCurves();
}

void EqSettingsUI::SetBandFrequency(InputChannelEq* position, int memory, int band, double hz, Edit edit,
                                    Sending sending) {
    if (!app_ || !Model())
        return;
    // The slider's range is applied first, so the frequency forced on a subwoofer's curve band
    // below replaces the clamped one and is not clamped again.
    hz = ClampToSlider(ui::Frequency, hz);
    // A subwoofer's curve band sits at its crossover.
    if (position && position->group == kSubwooferGroup && BandOf(position, memory, band, false).curve)
        hz = View() == 0 ? 100.0 : SubwooferBandFrequency(app_->GetCurrentOutput(0), memory);
    EditBandValue(kFrequencyEdit, position, memory, band, hz, edit, sending);
}

void EqSettingsUI::SetBandGain(InputChannelEq* position, int memory, int band, double db, Edit edit) {
    if (!position || !app_ || !Model())
        return;
    // The gain is cut to a tenth before the clamp, so the value stored, shown and sent is the same
    // one.
    db = CutToTenth(db);
    const BandTarget t = BandOf(position, memory, band, true);
    // Only sections and graphic bands are held to the slider's range here. Curve bands and LF
    // sections get the value as it is, and EditBandValue shows what they made of it.
    if (t.section || t.graphic)
        db = ClampToSlider(ui::Gain, db);
    if (!GraphicMode()) {
        EditBandValue(kGainEdit, position, memory, band, db, edit, Sending::Now);
        return;
    }
    if (!t.graphic)
        return;
    // Graphic gains of the view itself go out with the periodic send; a mirror's at once.
    t.graphic->EditBandGain(db, band);
    // Partial edits reach this call too; what they skip is the readout, the mirror, the redraw and
    // the modified mark.
    GraphicGainsEdited();
    if (edit == Edit::Part)
        return;
    ShowValue(ui::Gain, ui::GainText, db, "%.1f");
    if (View() == 2)
        if (InputChannelEq* mirror = Mirror(position, memory)) {
            mirror->slots[memory].graphic->EditBandGain(db, band);
            // The mirror's gains are written here only for a memory that is not in FIR mode, under
            // the mirror's own position index.
            if (!IsFirMode(memory))
                unit::WriteOn(*app_, unit::WritePositionGeq, memory, mirror->positionIndex, 0,
                              mirror->slots[memory].graphic.get());
        }
    FlashResponseSeries();
    RefreshCurves();
    app_->MarkModified();
}

void EqSettingsUI::SetBandQ(InputChannelEq* position, int memory, int band, double q, Edit edit) {
    if (!app_ || !Model())
        return;
    // The clamp applies to whatever holds the band, since the target is only resolved inside
    // EditBandValue.
    EditBandValue(kQEdit, position, memory, band, ClampToSlider(ui::Q, q), edit, Sending::Now);
}

// Stores the phase in a section of view 2 and designs it. A complete edit goes on to the unit and
// the mirror; the partial form is also what this method uses on the mirror itself.
void EqSettingsUI::SetBandPhase(InputChannelEq* position, int memory, int band, double degrees, Edit edit) {
    if (!app_ || !Model())
        return;
    const bool full = edit == Edit::Complete;
    degrees = ClampToSlider(ui::Phase, CutToTenth(degrees));
    if (View() == 2) {
        SectionRecord* s = Section(position, memory, band);
        if (!s)
            return;
        s->phase = degrees;
        if (full)
            ShowValue(ui::Phase, ui::PhaseText, degrees, "%.0f");
        s->Design();
        if (full) {
            const bool fir = IsFirMode(memory);
            // In a FIR memory only band 3 is written after a phase edit, with the job that takes
            // the whole position. Other memories send the single section.
            auto sendFor = [&](InputChannelEq* p) {
                if (!fir)
                    SendSection(p, memory, band);
                else if (band == 3)
                    unit::WriteOn(*app_, unit::JobWriteAllPassSections, memory, p->positionIndex, band, p);
            };
            sendFor(position);
            if (InputChannelEq* mirror = Mirror(position, memory)) {
                // The mirror is edited as a partial edit: it is stored and designed without being
                // shown or sent. A complete edit would look for the mirror's own mirror in turn
                // and could go back and forth between the two linked slots. Its sending follows
                // separately.
                SetBandPhase(mirror, memory, band, degrees, Edit::Part);
                sendFor(mirror);
            }
        }
    }
    if (full) {
        app_->MarkModified();
        RefreshCurves();
    }
}

void EqSettingsUI::SetSectionWidth(InputChannelEq* position, int memory, int section, double width,
                                   Edit edit) {
    SectionRecord* s = Section(position, memory, section);
    if (!s || !app_)
        return;
    // The width is clamped before it is stored, and the same clamped number is captured for the
    // mirror further down.
    width = ClampToSlider(ui::Width, width);
    s->bandwidth = width;
    ShowValue(ui::Width, ui::WidthText, width, "%.0f");
    s->Design();
    if (edit == Edit::Part)
        return;
    ShareSectionEdit(position, memory, section, Sending::Now,
                     [width](SectionRecord& m) { m.bandwidth = width; });
    FlashResponseSeries();
    RefreshCurves();
    app_->MarkModified();
}

void EqSettingsUI::AdjustSectionGain(InputChannelEq* position, int memory, int section, double step,
                                     Edit edit) {
    // The step is added to the section's present gain, and SetBandGain cuts and clamps the sum:
    // 3.0 with a step of 0.5 asks for 3.5. Without a section nothing happens.
    if (SectionRecord* s = Section(position, memory, section))
        SetBandGain(position, memory, section, s->gain + step, edit);
}

void EqSettingsUI::AdjustSectionQ(int section, double step) {
    if (!app_ || !Model())
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    SectionRecord* s = Section(position, memory, section);
    if (!s)
        return;
    // Type 7 is adjusted by its bandwidth instead of its Q, ten times as coarsely: a step of 0.5
    // moves the width by 5 but a Q by 0.5.
    if (s->type == 7)
        SetSectionWidth(position, memory, section, s->bandwidth + 10.0 * step, Edit::Complete);
    else
        SetBandQ(position, memory, section, s->q + step, Edit::Complete);
}

void EqSettingsUI::MoveSection(int section, double hz, double step) {
    if (!app_ || !Model())
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    // Two complete edits follow and each refreshes the curves, so redrawing is locked around the
    // pair.
    const int locked = SetRedrawLock(1);
    // The frequency is stored but not sent, because the gain edit after it sends the same section
    // with both values. The order matters, and the gain edit has to run even for a step of 0, or
    // the unit would not learn the new frequency.
    SetBandFrequency(position, memory, section, hz, Edit::Complete, Sending::WithNext);
    AdjustSectionGain(position, memory, section, step, Edit::Complete);
    // Only a nonzero answer from the locking call leads to an unlock here.
    if (locked)
        SetRedrawLock(0);
}

// Finds the output that holds the all-pass of a section. Existing looks for one that already
// records it; otherwise a free output is sought, and success also changes the section's frequency.
// Null means no output qualifies: SetSectionType then refuses the change and SetSectionEnabled
// leaves the section off.
OutputChannel* EqSettingsUI::FindAllPassOutput(InputChannelEq* position, OutputChannel* output, int memory,
                                               int section, AllPassHolder holder) {
    SetupModel* m = Model();
    if (!position || !output || !m)
        return nullptr;
    if (holder == AllPassHolder::Existing) {
        for (int r = 0; r < position->roleCount && r < 4; ++r) {
            OutputChannel* o = m->FindOutputByCode(position->group + position->roles[r]);
            if (!o)
                continue;
            const OutputMemoryBlock& b = o->blocks[memory];
            // While an all-pass is on, allPassA and allPassB both name its section; switched off,
            // allPassA is -1 and allPassB still names it. Section 3 is therefore found as 3 and 3,
            // or as -1 and 3.
            if (b.allPassA == section || (b.allPassA == -1 && b.allPassB == section))
                return o;
        }
        return nullptr;
    }
    // The output passed in is tried first, then the position's other outputs in role order,
    // without trying the first one twice. With group 16, roles 1 and 2 and an output of code 18,
    // the order is 18, 17.
    std::vector<int> codes{output->speakerCode};
    for (int r = 0; r < position->roleCount && r < 4; ++r) {
        const int code = position->group + position->roles[r];
        if (code != output->speakerCode)
            codes.push_back(code);
    }
    for (int code : codes) {
        OutputChannel* o = m->FindOutputByCode(code);
        if (!o)
            continue;
        const OutputMemoryBlock& b = o->blocks[memory];
        // An output holds one all-pass at most: it is passed over when one is on, or when it
        // remembers that of another section. Remembering this same section is no obstacle, which
        // lets a switched-off all-pass return to its output.
        if (b.allPassA != -1 || (b.allPassB != -1 && b.allPassB != section) || !IsAllPassAllowed(o, memory))
            continue;
        const double hp = IsFirMode(memory) ? (b.fir ? b.fir->highPassFrequency : 0.0)
                                            : (b.iir ? b.iir->highPassFrequency : 0.0);
        // An output without a high-pass frequency can't be used, as that frequency is what the
        // section is about to take.
        if (hp == 0.0)
            continue;
        // This makes a successful search more than a lookup: the section's own frequency is
        // overwritten with the output's high-pass frequency.
        if (SectionRecord* s = Section(position, memory, section))
            s->frequency = hp;
        return o;
    }
    return nullptr;
}

// Changes a section's type along with the record of which output holds its all-pass. Returns 0,
// with the section's type untouched, when there is no section or no output for a new all-pass,
// otherwise 1. A partial edit is the call made for the mirror and stops before sending and
// refreshing.
int EqSettingsUI::SetSectionType(InputChannelEq* position, int memory, int section, int type,
                                 AllPassHolder taken, Edit edit) {
    SectionRecord* s = Section(position, memory, section);
    if (!s || !app_)
        return 0;
    const bool full = edit == Edit::Complete;
    SetupModel* m = Model();
    OutputChannel* output = app_->GetCurrentOutput(0);
    // The partial call is for the mirror, so it works on the stereo partner of the current output.
    if (!full && output)
        output = app_->FindStereoPartner(output);
    // Both facts are taken before the type is overwritten; the bookkeeping and the sending below
    // still need to know what the section was.
    const bool was = IsAllPass(s->type);
    const bool becomes = IsAllPass(type);
    OutputChannel* holder = output;
    if (m->allPassEnabled) {
        // Choosing the ordinary type a section already has only selects the band; nothing is sent
        // or marked.
        if (!was && !becomes && s->type == type) {
            SetState(kSelectedBand, section);
            SelectBand(section);
            RefreshBandValues(0);
            return 1;
        }
        if (becomes) {
            // The holder is settled before anything in the section's type or the records changes,
            // so a refusal needs no undoing.
            holder = FindAllPassOutput(position, output, memory, section, taken);
            if (!holder)
                return 0;
        } else if (was) {
            // For a section that stops being an all-pass, the holder is the output that records
            // it, on or off; the current output stands when none does.
            for (int r = 0; r < position->roleCount && r < 4; ++r)
                if (OutputChannel* o = m->FindOutputByCode(position->group + position->roles[r])) {
                    const OutputMemoryBlock& b = o->blocks[memory];
                    if (b.allPassA == section || (b.allPassA == -1 && b.allPassB == section))
                        holder = o;
                }
        }
    }
    s->type = type;
    if (type == 5)
        s->phase = -90.0;
    else if (type == 6) {
        // The Q is brought into the range of the new type: type 6 takes 0.4 to 50, so 0.2 becomes
        // 0.4, and type 2 takes 0.1 to 16, so 20 becomes 16.
        s->phase = -180.0;
        s->q = std::clamp(s->q, 0.4, 50.0);
    } else if (type == 2) {
        s->q = std::clamp(s->q, 0.1, 16.0);
    }
    s->Design();
    if (m->allPassEnabled && holder) {
        OutputMemoryBlock& b = holder->blocks[memory];
        // Clearing comes before claiming, because a change from type 5 to 6 does both. For section
        // 4 the record goes to -1 and -1, then to 4 and 4 if the section is enabled, or to -1 and
        // 4 if it is not.
        if (was) {
            b.allPassA = -1;
            b.allPassB = -1;
        }
        if (becomes) {
            b.allPassA = s->enabled ? section : -1;
            b.allPassB = section;
        }
    }
    if (!full)
        return 1;
    const bool fir = IsFirMode(memory);
    auto sendFor = [&](InputChannelEq* p, OutputChannel* h) {
        if (fir) {
            // In a FIR memory sections 0 to 2 go out with a position write, and the later ones
            // with the all-pass job.
            if (section < 3)
                unit::WriteOn(*app_, unit::WritePositionPeq, memory, p->positionIndex, 1, p);
            else
                unit::WriteOn(*app_, unit::JobWriteAllPassSections, memory, p->positionIndex, section, p);
        } else {
            // The clear job for the holder's channel goes out before the section with its new type
            // is written.
            if (was && h)
                unit::SendItem(*app_, unit::JobClearAllPassSection, memory, h->channelNumber);
            SendSection(p, memory, section);
        }
    };
    sendFor(position, holder);
    if (InputChannelEq* mirror = Mirror(position, memory)) {
        // The mirror's model is changed by a partial call, which neither sends nor mirrors again.
        // Its sending follows with the stereo partner of the holder found here.
        SetSectionType(mirror, memory, section, type, taken, Edit::Part);
        sendFor(mirror, holder ? app_->FindStereoPartner(holder) : nullptr);
    }
    SetState(kSelectedBand, section);
    SelectBand(section);
    RefreshBandButtons();
    RefreshSectionTypeButtons();
    RefreshBandValues(0);
    RefreshCurves();
    app_->MarkModified();
    return 1;
}

void EqSettingsUI::SetSectionEnabled(InputChannelEq* position, int memory, int section, int on, Edit edit) {
    SectionRecord* s = Section(position, memory, section);
    if (!s || !app_)
        return;
    SetupModel* m = Model();
    // The toggle is resolved to 0 or 1 at once, so the mirror later gets this section's new state
    // and not a toggle of its own.
    if (on == -1)
        on = s->enabled ? 0 : 1;
    OutputChannel* output = app_->GetCurrentOutput(0);
    if (m->allPassEnabled && IsAllPass(s->type)) {
        if (on) {
            OutputChannel* holder =
                FindAllPassOutput(position, output, memory, section, AllPassHolder::Claim);
            // When no output can take the all-pass, the request turns into switching off: on
            // becomes 0 and the rest of the method continues with that.
            if (!holder)
                on = 0;
            else
                holder->blocks[memory].allPassA = holder->blocks[memory].allPassB = section;
        } else {
            // The output on which this all-pass is on takes the place of the current output, also
            // for the sending below.
            for (int r = 0; r < position->roleCount && r < 4; ++r)
                if (OutputChannel* o = m->FindOutputByCode(position->group + position->roles[r]))
                    if (o->blocks[memory].allPassA == section)
                        output = o;
            if (output) {
                // The section number moves from allPassA to allPassB, so the output still
                // remembers it: 3 and 3 become -1 and 3. FindAllPassOutput relies on this to find
                // the section again.
                OutputMemoryBlock& b = output->blocks[memory];
                b.allPassB = b.allPassA;
                b.allPassA = -1;
            }
        }
    }
    s->enabled = on;
    if (edit == Edit::Part)
        return;
    const bool fir = IsFirMode(memory);
    auto sendFor = [&](InputChannelEq* p, OutputChannel* o) {
        if (fir) {
            if (section < 3)
                unit::WriteOn(*app_, unit::WritePositionPeq, memory, p->positionIndex, 1, p);
            else
                unit::WriteOn(*app_, unit::JobWriteAllPassSections, memory, p->positionIndex, section, p);
        } else {
            if (!on && o)
                unit::SendItem(*app_, unit::JobClearAllPassSection, memory, o->channelNumber);
            SendSection(p, memory, section);
        }
    };
    sendFor(position, output);
    if (InputChannelEq* mirror = Mirror(position, memory)) {
        if (SectionRecord* ms = Section(mirror, memory, section))
            ms->enabled = on;
        sendFor(mirror, output ? app_->FindStereoPartner(output) : nullptr);
    }
    // In a FIR memory with its curve switched on, enabling a section leaves the selection where it
    // is.
    if (on && (!fir || !position->slots[memory].curveEnable)) {
        SetState(kSelectedBand, section);
        SelectBand(section);
        RefreshBandValues(0);
    }
    RefreshBandButtons();
    if (!on && section == Band()) {
        // The nearest section that is on and drawn in colour takes the selection.
        toolkit::CtrlPointsCtrl* points = outputPoints_;
        // The colour test passes over points drawn in grey; the last search below drops it.
        auto usable = [&](int i, bool colourOnly) {
            SectionRecord* r = Section(position, memory, i);
            return r && r->enabled && (!colourOnly || points->GetPointColor(i) != kGrey);
        };
        // Lower sections are tried first, from the closest down, then the higher ones, and last
        // the higher ones drawn in grey. With section 3 switched off the order begins 2, 1, 0,
        // then 4. If nothing is found, the selection stays.
        int next = -1;
        for (int i = section - 1; i >= 0 && next < 0; --i)
            if (usable(i, true))
                next = i;
        for (int i = section + 1; i < kSections && next < 0; ++i)
            if (usable(i, true))
                next = i;
        for (int i = section + 1; i < kSections && next < 0; ++i)
            if (usable(i, false))
                next = i;
        if (next >= 0) {
            SetState(kSelectedBand, next);
            SelectBand(next);
            RefreshBandValues(0);
        }
    }
    RefreshCurves();
    app_->MarkModified();
}

// Sets a band's gain back, on the first visible chart, in the order input, master, output, that
// has a point of this index. A negative index is ignored.
void EqSettingsUI::ResetBand(int band) {
    if (band < 0 || !app_ || !Model())
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    toolkit::CtrlPointsCtrl* input = inputPoints_;
    toolkit::CtrlPointsCtrl* master = masterPoints_;
    toolkit::CtrlPointsCtrl* output = outputPoints_;
    if (input->IsVisible() && band < input->GetPointCount()) {
        if (GraphicMode()) {
            SetBandGain(position, memory, Band(), 0.0, Edit::Complete);
        } else if (band == 9) {
            if (EqSection* s = InputSection()) {
                s->SetGain(0.0);
                unit::WriteOn(*app_, unit::JobWriteInputSection, 0, ActiveSourceIndex(), Input(), s);
            }
        } else if (PeqCurve* curve = InputCurve()) {
            // The present frequency is passed back in, so only the gain returns to 0.
            curve->SetBandFrequencyGain(band, curve->GetBandFrequency(band), 0.0, 1, 0);
        }
        app_->MarkModified();
        RefreshCurves();
    } else if (master->IsVisible() && band < master->GetPointCount()) {
        MemoryPreset* p = CurrentPreset();
        if (GraphicMode()) {
            SetBandGain(position, memory, Band(), 0.0, Edit::Complete);
        } else if (band == 5) {
            p->masterSection->SetGain(0.0);
            unit::Write(*app_, unit::JobWriteMasterSection, p->masterSection.get(), memory);
        } else {
            p->masterCurve->SetBandFrequencyGain(band, p->masterCurve->GetBandFrequency(band), 0.0, 1, 0);
        }
        app_->MarkModified();
        RefreshCurves();
    } else if (output->IsVisible() && band < output->GetPointCount()) {
        if (!app_->GetCurrentOutput(0) || !position)
            return;
        if (GraphicMode())
            SetBandGain(position, memory, Band(), 0.0, Edit::Complete);
        else if (IsFirMode(memory) && band >= 7) {
            // MoveCurveBand counts curve bands from 0, hence the 7 taken off: band 9 resets curve
            // band 2. It also takes care of the mirror and the refresh.
            if (PeqCurve* curve = position->slots[memory].curve.get())
                MoveCurveBand(band - 7, curve->GetBandFrequency(band - 7), 0.0, CurveGain::OwnGain);
        } else
            SetBandGain(position, memory, band, gain_->GetDefaultValue(), Edit::Complete);
    }
}

// A switch of the slot, toggled with -1, made in the mirror of a linked slot; a complete edit
// sends each slot as it changes and the caller goes on to refresh.
bool EqSettingsUI::SwitchSlot(InputChannelEq* position, int memory, int PositionSlot::*flag, int& on,
                              Edit edit, const std::function<void(InputChannelEq*)>& send) {
    if (!position || !app_)
        return false;
    // A reference into the slot, so the assignment below changes the model directly, whichever
    // flag the caller named.
    int& value = position->slots[memory].*flag;
    if (on == -1)
        on = value ? 0 : 1;
    // A switch already in the wanted state returns false, and the caller then sends and refreshes
    // nothing.
    if (on == value)
        return false;
    value = on;
    // The value is stored by now; false only tells the caller that there is nothing to refresh.
    if (edit == Edit::Part)
        return false;
    send(position);
    if (InputChannelEq* mirror = Mirror(position, memory)) {
        // The mirror takes the resolved state and does not toggle by itself: with the slot at 1
        // and the mirror at 0, a toggle leaves both at 0.
        mirror->slots[memory].*flag = on;
        send(mirror);
    }
    return true;
}

void EqSettingsUI::SetCurveEnabled(InputChannelEq* position, int memory, int on, Edit edit) {
    if (!SwitchSlot(position, memory, &PositionSlot::curveEnable, on, edit, [&](InputChannelEq* p) {
            unit::WriteOn(*app_, unit::WritePositionPeq, memory, p->positionIndex, 0, p);
        }))
        return;
    // SwitchSlot has written the resolved state back into on, so a toggle asked for with -1 is 0
    // or 1 here. Band 7 is selected after either change, except when the curve of a FIR memory is
    // switched off.
    if (!IsFirMode(memory) || on) {
        SetState(kSelectedBand, 7);
        SelectBand(7);
        RefreshBandValues(0);
    }
    const int locked = SetRedrawLock(1);
    Refresh();
    if (locked)
        SetRedrawLock(0);
    app_->MarkModified();
}

void EqSettingsUI::SetLastCurveBandEnabled(int memory, int on) {
    InputChannelEq* position = app_ ? app_->GetCurrentInputChannelEq() : nullptr;
    if (!position || !position->slots[memory].curve)
        return;
    PeqCurve& curve = *position->slots[memory].curve;
    const int last = curve.GetBandCount() - 1;
    if (on == -1)
        on = curve.IsBandEnabled(last) ? 0 : 1;
    curve.SetBandEnabled(last, on);
    // The button's state combines both switches: 0 when the band is off, and with it on 1 for an
    // enableValue of 0 or 3 for an enableValue of 1.
    Kit()
        .Optional<MultiState>(ui::FirLastBand)
        ->SetState(on ? on + 2 * position->slots[memory].enableValue : 0);
    unit::WriteOn(*app_, unit::WritePositionPeq, memory, position->positionIndex, 2, position);
    if (InputChannelEq* mirror = Mirror(position, memory))
        if (mirror->slots[memory].curve) {
            mirror->slots[memory].curve->SetBandEnabled(last, on);
            unit::WriteOn(*app_, unit::WritePositionPeq, memory, mirror->positionIndex, 2, mirror);
        }
    RefreshCurves();
}

void EqSettingsUI::SetEqBypass(InputChannelEq* position, int memory, int on, Edit edit) {
    const bool fir = IsFirMode(memory);
    // A FIR memory sends the position write, any other memory only the enable flag, taken from the
    // slot being sent so that a mirror sends its own.
    if (!SwitchSlot(position, memory, &PositionSlot::enableValue, on, edit, [&](InputChannelEq* p) {
            if (fir)
                unit::WriteOn(*app_, unit::WritePositionPeq, memory, p->positionIndex, 0, p);
            else
                unit::WriteOn(*app_, unit::JobWriteBandEnable, memory, p->positionIndex, 0,
                              &p->slots[memory].enableValue);
        }))
        return;
    Refresh();
    app_->MarkModified();
}

// Band counts from 0 within the curve, not in panel numbering; the 7 handed to the clamp below is
// the offset between the two. The gain argument says whether db is the band's own gain or its
// level on the curve.
void EqSettingsUI::MoveCurveBand(int band, double hz, double db, CurveGain gain) {
    const int ownGain = gain == CurveGain::OwnGain ? 1 : 0;
    if (!app_ || !app_->GetCurrentOutput(0))
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    if (!position || !position->slots[memory].curve)
        return;
    if (position->group == kSubwooferGroup) {
        // For a subwoofer the requested frequency is dropped in favour of the crossover's, so
        // moving the band changes its gain only.
        hz = SubwooferBandFrequency(app_->GetCurrentOutput(0), memory);
    } else {
        // Between the shown neighbours among every curve point: the upper limit applies to
        // the last bands too, not only up to the ninth point.
        app_->ClampBetweenNeighbours(outputPoints_, 16, band, 7, &hz);
    }
    position->slots[memory].curve->SetBandFrequencyGain(band, hz, db, ownGain, 0);
    // The mirror gets the frequency as limited above, not the one asked for.
    if (InputChannelEq* mirror = Mirror(position, memory))
        if (mirror->slots[memory].curve)
            mirror->slots[memory].curve->SetBandFrequencyGain(band, hz, db, ownGain, 0);
    app_->MarkModified();
    RefreshBandValues(0);
    RefreshCurves();
}

void EqSettingsUI::AdjustCurveBandQ(int band, double step) {
    InputChannelEq* position = app_ ? app_->GetCurrentInputChannelEq() : nullptr;
    const int memory = Memory();
    if (!position || !position->slots[memory].curve)
        return;
    position->slots[memory].curve->AdjustBandQ(band, step);
    // The same step is applied to both curves, so a mirror whose Q differs is moved by the step
    // and not set equal, unlike an edit through SetBandQ.
    if (InputChannelEq* mirror = Mirror(position, memory))
        if (mirror->slots[memory].curve)
            mirror->slots[memory].curve->AdjustBandQ(band, step);
    app_->MarkModified();
    RefreshBandValues(0);
    RefreshCurves();
}

void EqSettingsUI::SelectBand(int band) {
    switch (View()) {
    case 0:
        inputPoints_->SelectPoint(band);
        break;
    case 1:
        masterPoints_->SelectPoint(band);
        break;
    case 2: {
        toolkit::CtrlPointsCtrl* points = outputPoints_;
        int style = 6;
        // In a FIR memory bands 7 to 14 get style 5 and band 15 gets style 8; otherwise band 13
        // gets style 8. The remaining bands keep style 6.
        if (IsFirMode(Memory()) && band >= 7)
            style = band == 15 ? 8 : 5;
        else if (band == 13)
            style = 8;
        points->SetPointStyle(band, style, 1, 0);
        points->SelectPoint(band);
        break;
    }
    default:
        break;
    }
}

void EqSettingsUI::FlashResponseSeries() {
    if (View() != 2 || IsFirMode(Memory()))
        return;
    outputChart_->ShowSeries(27, 1);
    // The timer is stopped and started again, so during a run of edits the 1000 counts from the
    // last one.
    Kit().StopTimer(kFlashTimer);
    Kit().StartTimer(kFlashTimer, 1000);
}

void EqSettingsUI::SetSourceInputMode(InputEq* source, int value) {
    if (!source)
        return;
    // The buttons choose the input range; the input kind (low level, high level, none) is the
    // unit's own and decides which sensitivity panel and routing table apply.
    source->rangeCode = value;
    // Codes 3 and 6 light their own buttons and any other code lights InputMode0, so exactly one
    // of the three is on.
    Kit().Optional<MultiState>(ui::InputMode1)->SetState(value == 3 ? 1 : 0);
    Kit().Optional<MultiState>(ui::InputMode2)->SetState(value == 6 ? 1 : 0);
    Kit().Optional<MultiState>(ui::InputMode0)->SetState(value != 3 && value != 6 ? 1 : 0);
    if (app_)
        unit::Write(*app_, unit::JobWriteSensitivityRange, &source->rangeCode, 0, source->sourceIndex);
}

} // namespace eqpanel
