// Reading the whole setup (or one memory) from the unit: a fixed sequence of reads that
// ends at the first failure. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/device_protocol.h"
#include "device/protocol/setup_backup.h"
#include "model/setup/setup_model.h"

#include <algorithm>

namespace device {

// Does the work of one ReadSetup call and is then discarded. Its methods write replies straight
// into the model and pass the first failure code up to Run, so a failure leaves the model half
// updated and the caller has to restore it. The raw pointers in sources_ and outputs_ rely on the
// model's record objects not being replaced meanwhile.
class DeviceProtocol::SetupReader {
public:
    SetupReader(DeviceProtocol& protocol, SetupModel& model)
        : p_(protocol), model_(model), bank_(*model.bank) {
        for (int i = 0; i < SetupModel::kSources; ++i)
            sources_[i] = model.sources[i].get();
        for (int i = 0; i < SetupModel::kOutputs; ++i)
            outputs_[i] = model.outputs[i].get();
    }

    int Run(int memory);

private:
    // The all-pass sections of the 13 unit channels, read once per memory when needed.
    struct AllPassTemporaries {
        bool created = false;
        int flags[13] = {};
        // Indexed by place in outputs_, not by the channel number used to fetch them.
        SectionRecord sections[13];
    };

    int ReadShared();
    int ReadBankSettings();
    int ReadSource(int source);
    int ReadMemory(int memory);
    int ReadOutputMemory(int memory, int channel, int fir, OutputChannel& output);
    int ReadPositionMemory(int memory, int position, AllPassTemporaries& temps);
    int ReadAllPassSections(int memory, int position, int fir, AllPassTemporaries& temps);
    int ReadMemorySettings(int memory);
    int FirFlag() const { return p_.firmwareType_ == 2 ? 1 : 0; }
    bool IsPassThrough(int memory) const {
        return bank_.passThroughFlag && memory == bank_.passThroughMemory;
    }

    DeviceProtocol& p_;
    SetupModel& model_;
    MemoryBank& bank_;
    InputEq* sources_[SetupModel::kSources];
    OutputChannel* outputs_[SetupModel::kOutputs];
};

// A memory of -1 reads the shared settings and every memory; other values are used directly as an
// index, so they must lie between 0 and kMemories - 1.
int DeviceProtocol::ReadSetup(int memory) {
    SetupModel& model = Model();
    // A failure puts everything the read may have changed back as it was.
    if (!backup_)
        backup_ = std::make_unique<SetupBackup>(model);
    backup_->Take(model);
    // This flag lives in the protocol, outside the model, so the backup does not cover it and it
    // is saved by hand.
    const int storedBefore = shared_.storedFlag;
    const int rc = SetupReader(*this, model).Run(memory);
    if (rc != Ok) {
        backup_->Restore(model);
        shared_.storedFlag = storedBefore;
        return rc;
    }
    setupRead_ = 1;
    return Ok;
}

int DeviceProtocol::SetupReader::Run(int memory) {
    if (memory == -1) {
        if (int rc = ReadShared(); rc != Ok)
            return rc;
    }
    // With -1 the range runs from 0 to kMemories - 1; with 3 both ends are 3 and the loop runs
    // once.
    const int first = memory == -1 ? 0 : memory;
    const int last = memory == -1 ? MemoryBank::kMemories - 1 : memory;
    for (int m = first; m <= last; ++m)
        if (int rc = ReadMemory(m); rc != Ok)
            return rc;

    int active = 0;
    if (int rc = p_.ReadActiveSource(&active); rc != Ok)
        return rc;
    // Clearing all the marks first leaves exactly one source active. An answer outside the valid
    // range falls back to source 0.
    for (InputEq* s : sources_)
        s->active = 0;
    sources_[active >= 0 && active < SetupModel::kSources ? active : 0]->active = 1;
    if (bank_.passThroughFlag && active == 0)
        model_.currentMemory = bank_.passThroughMemory;
    return Ok;
}

// The order matters. Source settings come early because they give the input mode and say which
// sources exist, the channel map follows because it fills the outputs and gives eqKind, and only
// then can ReadSource choose its requests and the positions take their roles.
int DeviceProtocol::SetupReader::ReadShared() {
    // Tells the unit the PC is in charge; its result does not stop the read.
    p_.WritePcMode(p_.paused_, bank_.pcMode);
    if (int rc = ReadBankSettings(); rc != Ok)
        return rc;
    const int fir = FirFlag();
    for (auto& m : bank_.memories)
        m->firMode = fir;
    if (int rc = p_.ReadSourceSettings(sources_); rc != Ok)
        return rc;
    InputEq& master = *sources_[0];
    // inputMode was filled by the source settings just read. In other modes 0 is stored, so a
    // value from an earlier setup does not linger.
    if (master.inputMode == 1) {
        if (int rc = p_.ReadPowerOnHiLevel(&master.hiLevelPowerOn); rc != Ok)
            return rc;
    } else {
        master.hiLevelPowerOn = 0;
    }
    // Starts at the value just given to all memories, so the check below passes if the channel map
    // read leaves firBit alone.
    int firBit = bank_.memories[7]->firMode;
    int graphicMode = 0;
    if (int rc =
            p_.ReadChannelMap(outputs_, &firBit, &bank_.passThroughFlag, model_.channelValues, &graphicMode);
        rc != Ok)
        return rc;
    if (firBit != fir)
        return CountMismatch;
    bank_.eqKind = graphicMode;
    // Undoes the general setting for the one pass-through memory, now that the channel map has
    // brought the flag. The mask keeps the index within 0 to 7.
    if (bank_.passThroughFlag)
        bank_.memories[bank_.passThroughMemory & 7]->firMode = 0;
    for (int s = 0; s < SetupModel::kSources; ++s)
        if (int rc = ReadSource(s); rc != Ok)
            return rc;
    // This comes before Run reads the memories; afterwards the reset would act on slots that had
    // just been filled.
    for (auto& position : model_.positions) {
        position->UpdateRoles(outputs_, SetupModel::kOutputs);
        position->ResetMemory(-1, fir);
    }
    return Ok;
}

int DeviceProtocol::SetupReader::ReadBankSettings() {
    if (int rc = p_.ReadMasterLevels(&bank_.masterLevel1, &bank_.masterLevel2); rc != Ok)
        return rc;
    if (int rc = p_.ReadAutoAux(&bank_.autoAux); rc != Ok)
        return rc;
    if (int rc = p_.ReadGongSignal(&bank_.gong); rc != Ok)
        return rc;
    if (int rc = p_.ReadPowerDelay(&bank_.powerOnDelay1, &bank_.powerOnDelay2); rc != Ok)
        return rc;
    if (!p_.HasFeature(214)) {
        p_.shared_.storedFlag = 1;
    } else if (int rc = p_.ReadStoredFlag(&p_.shared_.storedFlag); rc != Ok) {
        return rc;
    }
    return p_.ReadMemoryTable(&bank_);
}

// A source that is not available is passed over with Ok and keeps its old fields. Sources other
// than 0 stop after their EQ; the input configuration, crossovers, flatteners and delays are read
// for source 0 alone.
int DeviceProtocol::SetupReader::ReadSource(int index) {
    InputEq& s = *sources_[index];
    if (!s.available)
        return Ok;
    // The count can be 12 for source 0, so it is capped at kChannels before it indexes the array.
    // rangeCode is shared by the inputs, and the last reply that carries a known range decides it.
    if (s.sensitivityPresent)
        for (int i = 0; i < std::min(s.inputCount, InputEq::kChannels); ++i)
            if (int rc = p_.ReadSensitivity(index, i, &s.sensitivities[i], &s.rangeCode); rc != Ok)
                return rc;
    if (index == 0 && p_.HasFeature(292))
        if (int rc = p_.ReadInputTable(s.levels); rc != Ok)
            return rc;
    int rc =
        bank_.eqKind == 1
            ? p_.ReadSourceInputGeq(index, 0, &s.switch1, &s.switch2, &s.switch3, s.graphics[0].get())
            : p_.ReadSourceInputPeq(index, 0, &s.switch1, &s.switch2, &s.allPassSwitch, &s.switch3,
                                    s.inputCurves[0].get(), s.allPassCurves[0].get(), s.sections[0].get());
    if (rc != Ok || index != 0)
        return rc;

    s.CountUsedInputs();
    // Input 0 was read above. The switches are shared by the inputs, so the values of the last one
    // read remain.
    for (int i = 1; i < InputEq::kInputs; ++i)
        if ((rc = p_.ReadSourceInputPeq(0, i, &s.switch1, &s.switch2, &s.allPassSwitch, &s.switch3,
                                        s.inputCurves[i].get(), s.allPassCurves[i].get(),
                                        s.sections[i].get())) != Ok)
            return rc;
    if ((rc = p_.ReadInputConfig(&s.inputConfig, s.inputs)) != Ok)
        return rc;
    // ReadInputConfig stores a single bit, 0 or 1, so mode 2 has to be put in after it.
    if (s.inputMode == 2)
        s.inputConfig = 2;
    if ((rc = p_.ReadInputCrossovers(0, s.inputs)) != Ok)
        return rc;
    if ((rc = p_.ReadCrossovers12(0, s.bandLimits)) != Ok)
        return rc;
    if (p_.HasFeature(214)) {
        for (int i = 0; i < InputEq::kInputs; ++i) {
            if (!s.inputs[i].used)
                continue;
            int state = 0, second = 0;
            if ((rc = p_.ReadFlattener(0, 0, i, s.inputs[i].flattener1, &state, &second)) != Ok)
                return rc;
            // The first read tells through second whether there is another set. This one passes
            // null because it has no further set to ask about.
            if (second && (rc = p_.ReadFlattener(0, 1, i, s.inputs[i].flattener2, &state, nullptr)) != Ok)
                return rc;
        }
    }
    // The code is kept and not tested at once, so the alignment is updated in either case; on
    // failure ReadSetup restores the model anyway.
    rc = p_.ReadDelays(&s.delayFlagA, s.delayA, &s.delayFlagB, s.delayB, &s.delayModeB);
    s.UpdateInputAlignment();
    return rc;
}

int DeviceProtocol::SetupReader::ReadMemory(int m) {
    int switchA[13] = {}, switchB[13] = {};
    if (int rc = p_.ReadChannelLinks(switchA, switchB); rc != Ok)
        return rc;
    const int fir = bank_.memories[m]->firMode;
    // Goes by the unit's channel numbers and looks up the first used output that carries the
    // number. A channel without one is skipped, and a second output with the same number would not
    // be read.
    for (int channel = 0; channel < SetupModel::kChannels; ++channel) {
        OutputChannel* output = nullptr;
        for (int i = 0; i < SetupModel::kChannels && !output; ++i)
            if (outputs_[i]->used && outputs_[i]->channelNumber == channel)
                output = outputs_[i];
        if (!output)
            continue;
        if (int rc = ReadOutputMemory(m, channel, fir, *output); rc != Ok)
            return rc;
        output->switchA = switchA[channel];
        output->switchB = switchB[channel];
        if (!IsPassThrough(m))
            output->blocks[m].SetCrossoverFlags(1);
    }
    AllPassTemporaries temps;
    for (int position = 0; position < SetupModel::kPositions; ++position)
        if (model_.positions[position]->inUse)
            if (int rc = ReadPositionMemory(m, position, temps); rc != Ok)
                return rc;
    return ReadMemorySettings(m);
}

int DeviceProtocol::SetupReader::ReadOutputMemory(int memory, int channel, int fir, OutputChannel& output) {
    OutputMemoryBlock& block = output.blocks[memory];
    if (int rc = p_.ReadOutputGain(memory, channel, &block.level); rc != Ok)
        return rc;
    int position = 0, index = 0, surround = 0;
    model_.GetEqPositionOfChannel(channel, &position, &index, &surround);
    // The block's ten crossover flags are packed for the read: element 0 is crossoverFlag, 1 to 4
    // are crossoverFlags2 and 5 to 9 crossoverFlags3. Starting from the present values keeps
    // entries that the read does not write.
    int flags[10] = {block.crossoverFlag};
    std::copy(std::begin(block.crossoverFlags2), std::end(block.crossoverFlags2), flags + 1);
    std::copy(std::begin(block.crossoverFlags3), std::end(block.crossoverFlags3), flags + 5);
    // Just one of the two filter pointers is set, chosen by the memory's FIR mode; the other
    // filter stays as it was.
    if (int rc = p_.ReadCrossover(memory, position, index, surround, &block.eqLink,
                                  fir ? nullptr : block.iir.get(), fir ? block.fir.get() : nullptr, flags,
                                  output.HasSubwooferRole() ? 1 : 0);
        rc != Ok)
        return rc;
    block.crossoverFlag = flags[0];
    std::copy(flags + 1, flags + 5, block.crossoverFlags2);
    std::copy(flags + 5, flags + 10, block.crossoverFlags3);
    return p_.ReadOutputDelay(memory, channel, block.delay.get());
}

int DeviceProtocol::SetupReader::ReadPositionMemory(int memory, int position, AllPassTemporaries& temps) {
    // While pass-through is on, positions 7 and 8 are read in the pass-through memory alone.
    if (bank_.passThroughFlag && !IsPassThrough(memory) && (position == 7 || position == 8))
        return Ok;
    PositionSlot& slot = model_.positions[position]->slots[memory];
    const int fir = bank_.memories[memory]->firMode;
    int rc;
    if (fir) {
        rc = p_.ReadPositionPeq(memory, position, &slot);
        if (rc == Ok && (position == 5 || position == 6))
            slot.curve->ResetBands();
    } else if (bank_.eqKind == 1) {
        rc = p_.ReadPositionGeq(memory, position, &slot.enableValue, &slot.linkFlag, slot.graphic.get());
    } else {
        rc = p_.ReadPositionEq(memory, position, &slot.enableValue, &slot.linkFlag, slot.peq.get());
    }
    if (rc != Ok)
        return rc;
    if (p_.HasFeature(214) && model_.allPassEnabled)
        return ReadAllPassSections(memory, position, fir, temps);
    return Ok;
}

// Ties outputs to their all-pass sections by writing the section's index to allPassA and allPassB.
// In FIR mode the outputs' sections are put into their positions' peq; otherwise the sections
// already read for the position are searched for a match.
int DeviceProtocol::SetupReader::ReadAllPassSections(int memory, int position, int fir,
                                                     AllPassTemporaries& temps) {
    auto isAllPass = [](const SectionRecord& s) { return s.type == 5 || s.type == 6; };
    if (!temps.created) {
        temps.created = true;
        for (int i = 0; i < SetupModel::kChannels; ++i)
            if (outputs_[i]->used)
                if (int rc = p_.ReadAllPassSection(memory, outputs_[i]->channelNumber, &temps.flags[i],
                                                   &temps.sections[i]);
                    rc != Ok)
                    return rc;
        // One pass serves every position, so later calls for the same memory return just below.
        if (fir) {
            for (int i = 0; i < SetupModel::kChannels; ++i) {
                OutputChannel& o = *outputs_[i];
                if (!o.used || !isAllPass(temps.sections[i]) || o.positionIndex < 0 ||
                    o.positionIndex >= SetupModel::kPositions)
                    continue;
                InputChannelEq& pe = *model_.positions[o.positionIndex];
                const int* found = std::find(pe.roles, pe.roles + 4, o.role);
                if (found == pe.roles + 4)
                    continue;
                // Sections 3 to 6 stand for the four roles: an output whose role is third in the
                // list, index 2, gets section 5.
                const int slot = int(found - pe.roles) + 3;
                o.blocks[memory].allPassA = o.blocks[memory].allPassB = slot;
                const SectionRecord& s = temps.sections[i];
                pe.slots[memory].peq->SetSection(s.type, s.enabled, s.frequency, s.gain, s.phase, s.q,
                                                 s.bandwidth, slot);
            }
        }
    }
    if (fir)
        return Ok;
    ParametricEq13& eq = *model_.positions[position]->slots[memory].peq;
    for (int k = 0; k < ParametricEq13::kSections; ++k) {
        SectionRecord& section = eq.sections[k];
        if (!isAllPass(section))
            continue;
        // The first output at this position with equal frequency, phase and q wins. The comparison
        // is exact, so values that differ at all are not paired. If one output matches several
        // sections, the last index stays.
        for (int i = 0; i < SetupModel::kChannels; ++i) {
            OutputChannel& o = *outputs_[i];
            const SectionRecord& own = temps.sections[i];
            if (!o.used || o.positionIndex != position || !isAllPass(own) ||
                own.frequency != section.frequency || own.phase != section.phase || own.q != section.q)
                continue;
            o.blocks[memory].allPassA = o.blocks[memory].allPassB = k;
            section.enabled = own.enabled;
            break;
        }
    }
    return Ok;
}

int DeviceProtocol::SetupReader::ReadMemorySettings(int m) {
    MemoryPreset& preset = *bank_.memories[m];
    if (int rc = p_.ReadEqEnable(m, &preset.eqEnable, &preset.eqMode); rc != Ok)
        return rc;
    if (int rc = p_.ReadDynamicEq(m, &preset.dynamicEqEnable, preset.dynamicEq.get()); rc != Ok)
        return rc;
    if (int rc = p_.ReadBassBoost(m, &preset.bassBoostEnable, preset.bassBoost.get()); rc != Ok)
        return rc;
    const int rc = bank_.eqKind == 1
                       ? p_.ReadMemoryGeq(m, &preset.graphicSelector, preset.masterGraphic.get())
                       : p_.ReadPeqCurve(m, &preset.graphicSelector, preset.masterCurve.get(),
                                         preset.masterSection.get());
    if (rc != Ok)
        return rc;
    for (int type = 0; type < 3; ++type)
        if (int r = p_.ReadAutoEqCurve(m, type, &preset.bandCurveMode, preset.bandCurves[type].get());
            r != Ok)
            return r;
    // Reading one memory skips ReadShared, so the mode is set again here. That would also turn FIR
    // on for the pass-through memory of a type 2 unit, hence the correction that follows.
    preset.firMode = FirFlag();
    if (bank_.passThroughFlag)
        bank_.memories[bank_.passThroughMemory & 7]->firMode = 0;
    return Ok;
}

} // namespace device
