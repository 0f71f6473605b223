// The crossover edits: each changes the model, designs the filter and sends it to the unit.
#include "panels/crossover/filter_settings_ui.h"

#include <algorithm>
#include <cmath>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "device/protocol/firmware_features.h"
#include "model/crossover_design.h"
#include "model/setup/setup_model.h"
#include "model/spectrum.h"
#include "panels/crossover/filter_settings_layout.h"

namespace panels {

using namespace crossover;

namespace {

// Wraps round rather than limiting: 4 becomes 0 and -1 becomes 3, so stepping past either end
// continues at the other.
int ClampPassType(int type) {
    return type > 3 ? 0 : type < 0 ? 3 : type;
}

} // namespace

// Three rules in order of precedence: a pass-through memory goes by its own four permission flags,
// expert mode allows everything, and otherwise the output's role decides. The flags come first, so
// expert mode does not override them.
int FilterSettingsUI::IsPassTypeAllowed(int32_t command, int role, const int permissions[4]) const {
    if (app_ && app_->IsPassThroughMemory(-1)) {
        const int type = command - kPassTypeCommand;
        // The range and null tests must come before the indexing; a type outside 0 to 3 or a
        // missing table counts as not allowed.
        return type >= 0 && type < 4 && permissions ? permissions[type] : 0;
    }
    if (IsExpert())
        return 1;
    const int type = command - kPassTypeCommand;
    // Outside expert mode each role has a fixed set of types: roles 1 and 5 may use 2 and 3, role
    // 3 only 3. A role not listed gets none, which makes SetFilterType leave the output unchanged.
    switch (role) {
    case 1:
    case 5:
        return type == 2 || type == 3;
    case 3:
        return type == 3;
    case 20:
    case 23:
    case 24:
    case 25:
        return type == 1 || type == 3;
    case 12:
    case 14:
    case 16:
        return type >= 0 && type <= 3;
    default:
        return 0;
    }
}

// Settles on an allowed type first, then writes it to the output and its linked partner, tidies
// what depends on the type, and only then designs and sends both. An early return therefore leaves
// the model untouched.
void FilterSettingsUI::SetFilterType(OutputChannel* output, int memory, int type) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    OutputMemoryBlock& block = output->blocks[memory];
    OutputChannel* partner = LinkedPartner(output, memory, block.eqLink);
    // The direction must be taken before the type is wrapped. A request for -1 from type 0 means
    // downwards; after wrapping it would be 3 and look like a step upwards.
    const int direction = type < block.iir->passType ? -1 : 1;
    type = ClampPassType(type);
    // Search the allowed types in the request's direction, at most once round: a role no type
    // is allowed for keeps the pass type it has.
    int tried = 0;
    // With role 1, which allows 2 and 3, a request for 4 from type 3 wraps to 0 and searches
    // upwards: 0 and 1 are refused and 2 is taken. Four refusals mean that each type has been
    // tried once.
    while (!IsPassTypeAllowed(FilterMenus::PassTypeCommand(type), output->role, block.crossoverFlags2)) {
        if (++tried >= 4)
            return;
        type = ClampPassType(type + direction);
    }
    const bool fir = IsFirMemory(memory);
    auto setType = [&](OutputChannel* o) {
        if (fir)
            o->blocks[memory].fir->passType = type;
        else
            o->blocks[memory].iir->passType = type;
    };
    setType(output);
    if (partner)
        setType(partner);
    passTypeCommand_ = FilterMenus::PassTypeCommand(type);

    if (type == kPassNone || type == kPassLowPass) {
        DropAllPass(output, memory);
        if (partner)
            DropAllPass(partner, memory);
    }
    // The frequencies are put in order before ApplyAndRefresh, so that the band-pass is designed
    // and sent with its sides the right way round.
    if (type == kPassBandPass)
        OrderBandPass(output, partner, memory);
    ApplyAndRefresh(output, memory);
    if (partner)
        ApplyAndRefresh(partner, memory);
    app_->MarkModified();
}

void FilterSettingsUI::DropAllPass(OutputChannel* o, int memory) {
    // No high-pass side: the all-pass section that followed it goes.
    OutputMemoryBlock& b = o->blocks[memory];
    // allPassA is the index of an equaliser section at the output's position, with -1 for none.
    // Both it and positionIndex are checked before they are used as indexes.
    const int section = b.allPassA;
    if (section >= 0 && section < ParametricEq13::kSections && o->positionIndex >= 0 &&
        o->positionIndex < SetupModel::kPositions) {
        InputChannelEq& position = *app_->GetModel()->positions[o->positionIndex];
        SectionRecord& record = position.slots[memory].peq->sections[section];
        record.enabled = 0;
        // In a FIR memory the disabled section is sent to the unit at once; otherwise its type is
        // set to 2 and nothing is sent from here.
        if (IsFirMemory(memory)) {
            app::unit::SendItem(*app_, app::unit::JobWriteAllPassSections, memory, o->positionIndex, section);
        } else {
            record.type = 2;
        }
    }
    // Cleared even when no section was found. AlignAllPassFrequency looks for a section whose
    // index equals allPassA, and -1 matches none.
    b.allPassA = -1;
    b.allPassB = -1;
}

void FilterSettingsUI::OrderBandPass(OutputChannel* output, OutputChannel* partner, int memory) {
    // A band-pass's low-pass side lies above its high-pass side; the partner takes both.
    auto order = [&](auto& x, auto* p) {
        // A high-pass at 3000 with a low-pass at 200 becomes a high-pass at 200 and a low-pass at
        // 3000. Equal frequencies are left alone.
        if (x.highPassFrequency > x.lowPassFrequency)
            std::swap(x.lowPassFrequency, x.highPassFrequency);
        if (p) {
            p->lowPassFrequency = x.lowPassFrequency;
            p->highPassFrequency = x.highPassFrequency;
        }
    };
    // The FIR and IIR records are different types with the same field names, so the generic lambda
    // serves both. A null partner pointer skips the copying.
    if (IsFirMemory(memory))
        order(*output->blocks[memory].fir, partner ? partner->blocks[memory].fir.get() : nullptr);
    else
        order(*output->blocks[memory].iir, partner ? partner->blocks[memory].iir.get() : nullptr);
}

// Changes the IIR record. Choosing the family already set returns early, so nothing is designed,
// sent or marked as modified.
void FilterSettingsUI::SetFamily(int family) {
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    if (!output || family < 0 || family > 2 || output->blocks[memory].iir->family == family)
        return;
    OutputChannel* partner = LinkedPartner(output, memory, output->blocks[memory].eqLink);
    IirCrossover& x = *output->blocks[memory].iir;
    x.family = family;
    familyCommand_ = FilterMenus::FamilyCommand(family);
    // Fits a slope to the new family. Linkwitz-Riley takes even multiples of 6, so 18 (three
    // sixes) goes up to 24 and 24 stays; Bessel ends at 36, so 48 becomes 36.
    auto fit = [family](int slope) {
        if (family == kFamilyLinkwitzRiley && (slope / 6) % 2 == 1)
            return slope + 6;
        if (family == kFamilyBessel && slope > 36)
            return 36;
        return slope;
    };
    x.lowPassSlope = fit(x.lowPassSlope);
    x.highPassSlope = fit(x.highPassSlope);
    // The partner takes the slopes already fitted for the edited output, so the two end up equal
    // even if they differed before.
    if (partner) {
        IirCrossover& p = *partner->blocks[memory].iir;
        p.family = family;
        p.lowPassSlope = x.lowPassSlope;
        p.highPassSlope = x.highPassSlope;
    }
    app_->MarkModified();
    ApplyAndRefresh(output, memory);
    if (partner)
        ApplyAndRefresh(partner, memory);
}

// Sets one side's slope on the output and its linked partner, and in a FIR memory on the
// neighbouring way too. origin is the way that a nested call came from; it stops two neighbours
// from calling each other without end.
void FilterSettingsUI::SetSlope(OutputChannel* output, int slope, int lowPass, OutputChannel* origin) {
    if (!output)
        return;
    const int memory = CurrentMemory();
    OutputChannel* partner = LinkedPartner(output, memory, LinkFlagFor(output, memory, lowPass));
    if (IsFirMemory(memory)) {
        auto set = [&](OutputChannel* o) {
            FirCrossover& x = *o->blocks[memory].fir;
            (lowPass ? x.lowPassSlope : x.highPassSlope) = slope;
        };
        set(output);
        if (partner)
            set(partner);
        (lowPass ? lowSlopeCommand_ : highSlopeCommand_) = FilterMenus::SlopeCommand(slope);
        // The neighbouring way's other side meets this one at the same crossover point.
        OutputChannel* way = AdjacentWay(output, lowPass != 0);
        // Setting this low-pass to 24 sets the neighbour's high-pass to 24. In that nested call
        // the neighbour finds this output as its own adjacent way, sees that it is origin and goes
        // no further.
        if (way && way != origin)
            SetSlope(way, slope, lowPass ? 0 : 1, output);
        ApplyAndRefresh(output, memory);
        if (partner)
            ApplyAndRefresh(partner, memory);
    } else {
        // In an IIR memory the neighbouring way keeps its slope; the family's limits are applied
        // here instead.
        IirCrossover& x = *output->blocks[memory].iir;
        const int current = lowPass ? x.lowPassSlope : x.highPassSlope;
        if (x.family == kFamilyLinkwitzRiley && (slope / 6) % 2 == 1) {
            // An odd multiple of 6 moves on in the direction the user was going: choosing 18 from
            // 24 gives 12, and choosing 18 from 12 gives 24.
            slope += slope < current ? -6 : 6;
            // Choosing 6 from 12 would step down to 0, so it is brought back to 12, the lowest
            // slope this family can have here.
            if (slope < 6)
                slope = 12;
            // A request for 54 from 48 would step up to 60; the limit holds it at 48.
            if (slope > 48)
                slope = 48;
        } else if (x.family == kFamilyBessel && slope > 36) {
            slope = 36;
        }
        (lowPass ? x.lowPassSlope : x.highPassSlope) = slope;
        if (partner) {
            IirCrossover& p = *partner->blocks[memory].iir;
            (lowPass ? p.lowPassSlope : p.highPassSlope) = slope;
        }
        (lowPass ? lowSlopeCommand_ : highSlopeCommand_) = FilterMenus::SlopeCommand(slope);
        ApplyAndRefresh(output, memory);
        if (partner)
            ApplyAndRefresh(partner, memory);
    }
    app_->MarkModified();
}

namespace {

// Rounds to whole hertz with halves going up, then limits the result to 10 to 44000: 79.5 gives
// 80, and 3.2 gives 10.
double RoundFrequency(double frequency) {
    return std::clamp(std::floor(frequency + 0.5), 10.0, 44000.0);
}

} // namespace

int FilterSettingsUI::SetCrossoverFrequency(OutputChannel* output, int memory, double frequency,
                                            int lowPass) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return 0;
    // Passing the output as its own origin marks it as the start of the edit, which
    // MoveCrossoverPoint uses to decide who refreshes the panel.
    const int result = MoveCrossoverPoint(output, memory, RoundFrequency(frequency), lowPass, output);
    // The test uses the rounded value: 20000.4 becomes 20000 and gives no warning, while 20000.5
    // becomes 20001 and does. The message appears only while the answer held for this question is
    // -1.
    if (RoundFrequency(frequency) > 20000 && app_->GetAskAnswer(app::kFreqOutRange) == -1)
        app_->ShowMessage(kMsgOutOfHearingRange, app::kIconWarning, 0,
                          app_->MessageText(kMsgOutOfHearingRange));
    app_->MarkModified();
    return result;
}

// Same move as SetCrossoverFrequency, without the warning above 20000.
int FilterSettingsUI::StepCrossoverFrequency(OutputChannel* output, int memory, double frequency,
                                             int lowPass) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return 0;
    const int result = MoveCrossoverPoint(output, memory, RoundFrequency(frequency), lowPass, output);
    app_->MarkModified();
    return result;
}

// Moves one side of the crossover and returns 1, or returns 0 if the move is refused. The
// neighbouring way is asked first by a nested call, and this output is written only if the
// neighbour accepted, so the shared point does not come apart.
int FilterSettingsUI::MoveCrossoverPoint(OutputChannel* output, int memory, double frequency, int lowPass,
                                         OutputChannel* origin) {
    OutputChannel* partner = LinkedPartner(output, memory, LinkFlagFor(output, memory, lowPass));
    const bool fir = IsFirMemory(memory);
    OutputMemoryBlock& block = output->blocks[memory];
    const int passType = fir ? block.fir->passType : block.iir->passType;
    const double low = fir ? block.fir->lowPassFrequency : block.iir->lowPassFrequency;
    const double high = fir ? block.fir->highPassFrequency : block.iir->highPassFrequency;
    int result = 0;
    // A band-pass must keep its high-pass below its low-pass, and meeting counts as crossing. With
    // a band of 80 to 3000, moving the low-pass to 80 is refused and 81 is accepted.
    const bool crossed = lowPass ? high >= frequency : frequency >= low;
    if (!(passType == kPassBandPass && crossed)) {
        bool linked = true;
        // In an IIR memory an expert may move one way alone; otherwise the neighbour's opposite
        // side goes along. Without a neighbour, or when it is the caller, linked stays true.
        if (fir || !IsExpert()) {
            OutputChannel* way = AdjacentWay(output, lowPass != 0);
            if (way && way != origin)
                linked = MoveCrossoverPoint(way, memory, frequency, lowPass ? 0 : 1, output) != 0;
        }
        if (linked) {
            auto set = [&](OutputChannel* o) {
                OutputMemoryBlock& b = o->blocks[memory];
                if (fir)
                    (lowPass ? b.fir->lowPassFrequency : b.fir->highPassFrequency) = frequency;
                else
                    (lowPass ? b.iir->lowPassFrequency : b.iir->highPassFrequency) = frequency;
            };
            set(output);
            if (partner)
                set(partner);
            (lowPass ? lowFrequencyCommand_ : highFrequencyCommand_) = menus_.FindFrequencyItem(frequency);
            // Only the way the edit started on refreshes what the panel shows.
            const bool refresh = origin == output;
            // The nested call has already designed and sent the neighbour, so the starting way's
            // refresh sees the new values of both.
            for (OutputChannel* o : {output, partner})
                if (o)
                    refresh ? ApplyAndRefresh(o, memory) : ApplyUnrefreshed(o, memory);
            result = 1;
        }
    }
    return result;
}

void FilterSettingsUI::ToggleInvert(OutputChannel* output, int memory) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    OutputChannel* partner = LinkedPartner(output, memory, output->blocks[memory].eqLink);
    const bool fir = IsFirMemory(memory);
    SetRedrawLock(1);
    // A reference into the output's own record, so the line that flips it changes the model. The
    // partner then copies the new value instead of flipping its own, which leaves both alike even
    // if they differed before.
    int& invert = fir ? output->blocks[memory].fir->invert : output->blocks[memory].iir->invert;
    invert = invert ? 0 : 1;
    ApplyAndRefresh(output, memory);
    if (partner) {
        (fir ? partner->blocks[memory].fir->invert : partner->blocks[memory].iir->invert) = invert;
        ApplyAndRefresh(partner, memory);
    }
    SetRedrawLock(0);
    app_->MarkModified();
}

void FilterSettingsUI::AdjustTrim(int steps) {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (!model)
        return;
    const int build = app_->UnitFirmwareBuild(-1);
    device::DeviceProtocol* protocol = app_->GetProtocol(-1);
    // Newer firmware takes the trims of a memory in one command. perOutput is 0 in that case, and
    // a single send follows the loop.
    int perOutput = 1;
    if (build >= app_->MinFirmwareBuild(device::feature::kAllPass, -1) ||
        (protocol && protocol->GetFirmwareType() == 2 &&
         build >= app_->MinFirmwareBuild(device::feature::kFirCrossover, -1)))
        perOutput = 0;
    // A step is 0.01 ms, 0.96 of a sample: the trim, held in whole samples, moves by the
    // nearest whole number of samples, and at least by one. Milliseconds to samples truncates,
    // so the rounding goes through the unit that does not (2 steps are 2 samples, not 1).
    int samples = static_cast<int>(std::lround(ConvertDelayUnit(kDelaySeconds, steps * 0.00001, kSamples)));
    if (samples == 0 && steps != 0)
        samples = steps > 0 ? 1 : -1;
    SetRedrawLock(1);
    for (auto& o : model->outputs)
        if (o->used && o->selected)
            app_->AdjustOutputTrim(o.get(), samples, 0, perOutput);
    SetRedrawLock(0);
    // Sent after the loop, so that the one command finds the trims of the selected outputs already
    // changed in the model.
    if (!perOutput)
        app::unit::SendOn(*app_, app::unit::WriteDelayTrims, CurrentMemory());
    RefreshDelayTextsAndMap();
}

void FilterSettingsUI::ApplyAndRefresh(OutputChannel* output, int memory) {
    ApplyFilter(output, memory, IsFirMemory(memory) ? 1 : 0, 1);
}

void FilterSettingsUI::ApplyUnrefreshed(OutputChannel* output, int memory) {
    ApplyFilter(output, memory, IsFirMemory(memory) ? 1 : 0, 0);
}

// Common end of the edits: design the filter, refresh the panel if asked, move the linked all-pass
// section, redraw the curves, and send the record. The design comes first because the later steps
// use the record it works on.
void FilterSettingsUI::ApplyFilter(OutputChannel* output, int memory, int fir, int refresh) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    OutputMemoryBlock& block = output->blocks[memory];
    if (fir)
        DesignFirCrossover(block.fir.get(), output->HasSubwooferRole() ? 1 : 0, kRate);
    else
        DesignIirCrossover(block.iir.get(), kRate);
    if (refresh) {
        RefreshFilterValues();
        RefreshMapCells(memory);
        app_->RefreshEqViews(1);
    }
    // Done before the curves are redrawn, so that the equaliser section already has its new
    // frequency by then.
    AlignAllPassFrequency(output, memory, fir);
    if (output == EditedOutput() && !IsFloatingEditorShown())
        app_->RedrawEqCurves();
    if (fir)
        app::unit::WriteOn(*app_, app::unit::JobWriteFirCrossover, memory, output->channelNumber,
                           block.eqLink, block.fir.get());
    else
        app::unit::WriteOn(*app_, app::unit::JobWriteIirCrossover, memory, output->channelNumber,
                           block.eqLink, block.iir.get());
}

// Keeps the all-pass section at the crossover's high-pass frequency: with the high-pass moved from
// 80 to 100, the section goes to 100 too. Only an enabled section of type 5 or 6 at index allPassA
// is touched, and only in the model.
void FilterSettingsUI::AlignAllPassFrequency(OutputChannel* output, int memory, int fir) {
    if (!output || output->positionIndex < 0 || output->positionIndex >= SetupModel::kPositions)
        return;
    const OutputMemoryBlock& block = output->blocks[memory];
    ParametricEq13* peq = app_->GetModel()->positions[output->positionIndex]->slots[memory].peq.get();
    if (!peq)
        return;
    const double high = fir ? block.fir->highPassFrequency : block.iir->highPassFrequency;
    for (int i = 0; i < ParametricEq13::kSections; ++i) {
        SectionRecord& s = peq->sections[i];
        if (s.enabled && i == block.allPassA && (s.type == 5 || s.type == 6))
            s.frequency = high;
    }
}

// Designs the current memory's filter for every output, used or not, without sending anything to
// the unit. The curves are redrawn once at the end rather than once for each output.
void FilterSettingsUI::RecomputeAllFilters() {
    RefreshChannel();
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (!model)
        return;
    const int memory = CurrentMemory();
    const bool fir = IsFirMemory(memory);
    for (auto& o : model->outputs) {
        if (fir)
            DesignFirCrossover(o->blocks[memory].fir.get(), o->HasSubwooferRole() ? 1 : 0, kRate);
        else
            DesignIirCrossover(o->blocks[memory].iir.get(), kRate);
    }
    app_->RedrawEqCurves();
}

} // namespace panels
