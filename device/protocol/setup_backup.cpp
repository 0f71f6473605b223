/*
 * Copies the setup model's records between two sets of objects that already exist, the live model
 * and the spares a SetupBackup owns. The constructor allocates the spares, Take fills them from
 * the model, and Restore writes them back. Both directions run through CopySetup, which hands each
 * record to the CopyRecord overload for its type. The overloads assign through the owning pointers
 * and never replace them, so both sides must be fully built beforehand. Restore is meaningful only
 * after a Take, because until then the spares hold their constructed contents.
 */
#include "device/protocol/setup_backup.h"

#include <algorithm>

namespace device {

namespace {

// N is deduced from both arguments, so two arrays of different length fail to compile instead of
// being copied short or overrun.
template <typename T, size_t N> void CopyArray(T (&to)[N], const T (&from)[N]) {
    std::copy(std::begin(from), std::end(from), to);
}

// Curves go through PeqCurve's own band copy, while graphics, sections and filters are assigned
// whole. Keeping the call here gives every curve the same second argument in both directions.
void CopyCurve(PeqCurve& to, const PeqCurve& from) {
    to.CopyBandsFrom(&from, 1);
}

} // namespace

// The fields are listed by hand, so one added to InputEq has to be added here as well; otherwise a
// failed read leaves its new value in the restored model.
void CopyRecord(InputEq& to, const InputEq& from) {
    to.available = from.available;
    to.active = from.active;
    to.sourceIndex = from.sourceIndex;
    to.inputMode = from.inputMode;
    to.inputCount = from.inputCount;
    CopyArray(to.name, from.name);
    to.sensitivityPresent = from.sensitivityPresent;
    CopyArray(to.sensitivities, from.sensitivities);
    CopyArray(to.levels, from.levels);
    to.rangeCode = from.rangeCode;
    CopyArray(to.delayA, from.delayA);
    CopyArray(to.delayAlignment, from.delayAlignment);
    to.delayFlagA = from.delayFlagA;
    CopyArray(to.delayB, from.delayB);
    to.delayFlagB = from.delayFlagB;
    to.delayModeB = from.delayModeB;
    to.inputConfig = from.inputConfig;
    CopyArray(to.inputs, from.inputs);
    to.flattenerBypass = from.flattenerBypass;
    to.switch1 = from.switch1;
    to.switch2 = from.switch2;
    to.allPassSwitch = from.allPassSwitch;
    to.switch3 = from.switch3;
    for (int i = 0; i < InputEq::kInputs; ++i) {
        CopyCurve(*to.inputCurves[i], *from.inputCurves[i]);
        CopyCurve(*to.allPassCurves[i], *from.allPassCurves[i]);
        *to.graphics[i] = *from.graphics[i];
        *to.sections[i] = *from.sections[i];
    }
    CopyArray(to.table6, from.table6);
    CopyArray(to.table12, from.table12);
    CopyArray(to.table2, from.table2);
    to.hiLevelPowerOn = from.hiLevelPowerOn;
    CopyArray(to.bandLimits, from.bandLimits);
}

void CopyRecord(OutputChannel& to, const OutputChannel& from) {
    to.used = from.used;
    to.selected = from.selected;
    to.linked = from.linked;
    to.current = from.current;
    to.unitIndex = from.unitIndex;
    CopyArray(to.name, from.name);
    to.positionIndex = from.positionIndex;
    to.channelNumber = from.channelNumber;
    to.group = from.group;
    to.role = from.role;
    to.speakerCode = from.speakerCode;
    to.partnerCode = from.partnerCode;
    to.channelFlag = from.channelFlag;
    to.switchA = from.switchA;
    to.switchB = from.switchB;
    // The blocks lie in the record by value but hold their iir, fir and delay behind pointers, so
    // a block is copied member by member and those three through the pointers.
    for (int m = 0; m < OutputChannel::kMemories; ++m) {
        OutputMemoryBlock& d = to.blocks[m];
        const OutputMemoryBlock& s = from.blocks[m];
        d.off = s.off;
        d.spare = s.spare;
        d.eqLink = s.eqLink;
        d.allPassA = s.allPassA;
        d.allPassB = s.allPassB;
        *d.iir = *s.iir;
        *d.fir = *s.fir;
        d.CopyCrossoverFlags(s);
        *d.delay = *s.delay;
        d.level = s.level;
    }
}

void CopyRecord(InputChannelEq& to, const InputChannelEq& from) {
    to.inUse = from.inUse;
    to.positionIndex = from.positionIndex;
    to.group = from.group;
    to.roleCount = from.roleCount;
    CopyArray(to.roles, from.roles);
    CopyArray(to.name, from.name);
    for (int m = 0; m < InputChannelEq::kMemories; ++m) {
        PositionSlot& d = to.slots[m];
        const PositionSlot& s = from.slots[m];
        *d.peq = *s.peq;
        *d.graphic = *s.graphic;
        d.linkFlag = s.linkFlag;
        d.enableValue = s.enableValue;
        CopyCurve(*d.curve, *s.curve);
        d.curveEnable = s.curveEnable;
    }
}

void CopyRecord(MemoryBank& to, const MemoryBank& from) {
    for (int m = 0; m < MemoryBank::kMemories; ++m) {
        MemoryPreset& d = *to.memories[m];
        const MemoryPreset& s = *from.memories[m];
        d.firMode = s.firMode;
        d.source = s.source;
        d.enabled = s.enabled;
        d.bassBoostEnable = s.bassBoostEnable;
        *d.bassBoost = *s.bassBoost;
        d.dynamicEqEnable = s.dynamicEqEnable;
        *d.dynamicEq = *s.dynamicEq;
        d.eqEnable = s.eqEnable;
        d.eqMode = s.eqMode;
        d.graphicSelector = s.graphicSelector;
        CopyCurve(*d.masterCurve, *s.masterCurve);
        *d.masterSection = *s.masterSection;
        *d.masterGraphic = *s.masterGraphic;
        d.bandCurveMode = s.bandCurveMode;
        // blockSent goes with its response block and curve, so after a restore the flag still
        // describes the data beside it.
        for (int b = 0; b < 3; ++b) {
            CopyArray(d.responseBlocks[b], s.responseBlocks[b]);
            CopyCurve(*d.bandCurves[b], *s.bandCurves[b]);
            d.blockSent[b] = s.blockSent[b];
        }
    }
    to.masterLevel1 = from.masterLevel1;
    to.masterLevel2 = from.masterLevel2;
    to.firstE8Flag = from.firstE8Flag;
    to.secondE8Flag = from.secondE8Flag;
    to.eqSwitch = from.eqSwitch;
    to.twinLinkA = from.twinLinkA;
    to.twinLinkB = from.twinLinkB;
    to.pcMode = from.pcMode;
    CopyArray(to.channelStatus, from.channelStatus);
    to.autoAux = from.autoAux;
    to.gong = from.gong;
    to.powerOnDelay1 = from.powerOnDelay1;
    to.powerOnDelay2 = from.powerOnDelay2;
    to.eqKind = from.eqKind;
    to.specialMemory = from.specialMemory;
    to.specialMemoryFlag = from.specialMemoryFlag;
    to.passThroughMemory = from.passThroughMemory;
    to.passThroughFlag = from.passThroughFlag;
}

// To and From are SetupModel and SetupBackup in either order, so a member copied here must exist
// under one name in both.
template <typename To, typename From> void CopySetup(To& to, const From& from) {
    for (int i = 0; i < SetupModel::kSources; ++i)
        CopyRecord(*to.sources[i], *from.sources[i]);
    for (int i = 0; i < SetupModel::kOutputs; ++i)
        CopyRecord(*to.outputs[i], *from.outputs[i]);
    for (int i = 0; i < SetupModel::kPositions; ++i)
        CopyRecord(*to.positions[i], *from.positions[i]);
    CopyRecord(*to.bank, *from.bank);
    // A read can change these outside the records: Run may set currentMemory for pass-through, and
    // the channel map read is given channelValues to fill.
    to.currentMemory = from.currentMemory;
    to.lastNormalMemory = from.lastNormalMemory;
    CopyArray(to.channelValues, from.channelValues);
}

// Sources and positions are built with their index, outputs and the bank with the application
// alone. Nothing is copied from the model's records here.
SetupBackup::SetupBackup(const SetupModel& model) {
    for (int i = 0; i < SetupModel::kSources; ++i)
        sources[i] = std::make_unique<InputEq>(i, model.application);
    for (auto& o : outputs)
        o = std::make_unique<OutputChannel>(model.application);
    for (int i = 0; i < SetupModel::kPositions; ++i)
        positions[i] = std::make_unique<InputChannelEq>(i, model.application);
    bank = std::make_unique<MemoryBank>(model.application);
}

// Overwrites whatever an earlier Take held, so the backup covers one read at a time.
void SetupBackup::Take(const SetupModel& model) {
    CopySetup(*this, model);
}

void SetupBackup::Restore(SetupModel& model) const {
    CopySetup(model, *this);
}

} // namespace device
