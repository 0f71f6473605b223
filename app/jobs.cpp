// The dispatcher's jobs 0xFF00..0xFF23 and the status poll (code 212).
#include "app/quenta2_app.h"
#include "app/unit_codes.h"
#include "device/protocol/firmware_features.h"

#include <algorithm>

namespace app {

namespace {

// The ten crossover switches of an output's memory block, as the unit takes them.
void CrossoverSwitches(const OutputMemoryBlock& b, int flags[10]) {
    // The first switch takes index 0, crossoverFlags2 starts at 1 and crossoverFlags3 at 5. The
    // second array must therefore stay within four entries or its tail is overwritten, and the
    // third within five or the copy runs past flags[9].
    flags[0] = b.crossoverFlag;
    std::copy(std::begin(b.crossoverFlags2), std::end(b.crossoverFlags2), flags + 1);
    std::copy(std::begin(b.crossoverFlags3), std::end(b.crossoverFlags3), flags + 5);
}

// The result of a write to both units of a twin pair: the first failure, else 0 when either
// unit was sent something.
int BothUnits(int main, int second) {
    // The main unit's result is looked at first, so when both writes fail the caller sees the main
    // unit's code.
    for (int rc : {main, second})
        if (rc != 0 && rc != kNothingSent)
            return rc;
    // One successful unit is enough: 0 with kNothingSent gives 0, while kNothingSent from both
    // stays kNothingSent.
    return main == 0 || second == 0 ? 0 : kNothingSent;
}

} // namespace

// The meaning of the arguments depends on the code: channel is mostly a memory number, *inout a
// position, source, band or output channel, arg a switch or index, and data a pointer whose real
// type the case picks by its cast. A caller must pass data of exactly that type. Most cases return
// the protocol's result unchanged.
int Quenta2App::RunJob(int code, int channel, int* inout, int arg, void* data) {
    device::DeviceProtocol& p = *protocol_;
    SetupModel& m = *model_;
    MemoryBank& bank = *m.bank;
    OutputChannel* outputs[SetupModel::kOutputs];
    Outputs(outputs);
    // An index out of range leaves its pointer null here, so a case has to test only the pointer
    // it uses and not the range again.
    const bool memoryValid = channel >= 0 && channel < MemoryBank::kMemories;
    MemoryPreset* memory = memoryValid ? bank.memories[channel].get() : nullptr;
    InputChannelEq* position =
        inout && *inout >= 0 && *inout < SetupModel::kPositions ? m.positions[*inout].get() : nullptr;
    // A slot needs both a valid position and a valid memory, so testing slot alone also proves
    // that inout is not null.
    PositionSlot* slot = position && memoryValid ? &position->slots[channel] : nullptr;
    InputEq* source =
        inout && *inout >= 0 && *inout < SetupModel::kSources ? m.sources[*inout].get() : nullptr;
    const bool inputValid = arg >= 0 && arg < InputEq::kInputs;
    const auto* ints = static_cast<const int*>(data);

    switch (code) {
    case unit::JobReadSetup:
        return ReadSetupJob(channel, arg);
    case unit::JobWriteMasterLevel:
        if (!data)
            return device::NullPointer;
        // Both master levels go out in one write. The one that is not being changed is taken from
        // the bank, here and in the next case, which swaps the roles.
        return p.WriteMasterLevels(*static_cast<const double*>(data), bank.masterLevel2);
    case unit::JobWriteSecondLevel:
        if (!data)
            return device::NullPointer;
        return p.WriteMasterLevels(bank.masterLevel1, *static_cast<const double*>(data));
    case unit::JobWriteCrossoverPair:
        return WriteCrossoverPair(channel, inout, arg, ints);
    case unit::JobWriteOutputConfig: {
        InputEq* sources[SetupModel::kSources];
        Sources(sources);
        const int rc =
            p.WriteOutputConfig(arg, wizardOptions_[5], wizardOptions_[7], sources, outputs, &bank);
        // The second unit follows only after a successful main write with arg 0 or 4. As rc is 0
        // by then, BothUnits returns either the second unit's failure or 0, even when there was no
        // second unit to send to.
        return rc == 0 && (arg == 0 || arg == 4) ? BothUnits(rc, WriteSecondUnitChannelMap(arg)) : rc;
    }
    case unit::JobWriteSetup:
        return WriteSetupJob(channel, arg);
    case unit::JobWriteDynamicEqSwitch:
        if (!memory)
            return device::NullPointer;
        return p.WriteDynamicEq(channel, arg, memory->dynamicEq.get(), 0);
    case unit::JobCalcLevels:
        return p.WriteModeC4(2, 1, 0);
    case unit::JobCalcFlattener:
        if (!data)
            return device::NullPointer;
        // ints[0] picks mode 5 or 1. The last argument packs two switches, ints[1] as bit 1 and
        // ints[2] as bit 0: ints {1, 1, 0} sends mode 5 with 2, and {0, 1, 1} sends mode 1 with 3.
        return p.WriteModeC4(ints[0] ? 5 : 1, 1, (ints[2] & 1) + 2 * (ints[1] & 1));
    case unit::JobCalcAutoSwitch:
        return p.WriteModeC4(3, 1, 0);
    case unit::JobCalcOff:
        return p.WriteModeC4(0, 0, 0);
    case unit::JobWriteBandEnable:
    case unit::JobWriteBandLink: {
        if (!slot || !data)
            return device::NullPointer;
        // Both codes rewrite the whole of band 0. The flag named by the code comes from data,
        // while the other flag and the section come from the slot, so they keep their stored
        // values.
        const SectionRecord section = slot->peq->sections[0];
        const int enable = code == unit::JobWriteBandEnable ? ints[0] : slot->enableValue;
        const int link = code == unit::JobWriteBandEnable ? slot->linkFlag : ints[0];
        return p.WriteEqBand(channel, *inout, 0, enable, link, &section);
    }
    case unit::JobWriteBassBoostSwitch:
        if (!memory)
            return device::NullPointer;
        return p.WriteBassBoost(channel, arg, memory->bassBoost.get(), 0);
    case unit::JobWriteMasterCurveSwitch:
    case unit::JobWriteMasterCurve:
        if (!memory)
            return device::NullPointer;
        // Curve and section are sent in both cases. The switch code takes the selector from arg,
        // and the curve code repeats the one stored in the memory.
        return p.WritePeqCurve(channel, 1, 1,
                               code == unit::JobWriteMasterCurveSwitch ? arg : memory->graphicSelector,
                               memory->masterCurve.get(), memory->masterSection.get());
    case unit::JobWriteInputSwitches:
        if (!source || !inputValid || !data)
            return device::NullPointer;
        // data must hold four ints, and they are not passed in order: ints[3] goes where the next
        // case passes switch3, and ints[2] goes after the curve, where that case passes
        // allPassSwitch.
        return p.WriteSourceInputPeq(*inout, arg, 1, 1, ints[0], ints[1], ints[3],
                                     source->inputCurves[arg].get(), ints[2],
                                     source->allPassCurves[arg].get(), source->sections[arg].get());
    case unit::JobWriteInputCurves:
    case unit::JobWriteInputAllPass:
    case unit::JobWriteInputSection:
    case unit::JobWriteInputCurve: {
        if (!source || !inputValid || (code != unit::JobWriteInputCurves && !data))
            return device::NullPointer;
        // The two part flags by code: InputCurves sends 1 and 1, InputSection 1 and 0,
        // InputAllPass and InputCurve 0 and 1.
        const int third = code == unit::JobWriteInputCurves || code == unit::JobWriteInputSection ? 1 : 0;
        const int fourth = code == unit::JobWriteInputSection ? 0 : 1;
        // For three of the codes data replaces one record, the curve, the all-pass curve or the
        // section. The remaining records and the switches are the source's stored ones, and
        // InputCurves uses stored records throughout, which is why it alone accepts a null data.
        const PeqCurve* curve = code == unit::JobWriteInputCurve ? static_cast<const PeqCurve*>(data)
                                                                 : source->inputCurves[arg].get();
        const PeqCurve* allPass = code == unit::JobWriteInputAllPass ? static_cast<const PeqCurve*>(data)
                                                                     : source->allPassCurves[arg].get();
        const EqSection* section = code == unit::JobWriteInputSection ? static_cast<const EqSection*>(data)
                                                                      : source->sections[arg].get();
        return p.WriteSourceInputPeq(*inout, arg, third, fourth, source->switch1, source->switch2,
                                     source->switch3, curve, source->allPassSwitch, allPass, section);
    }
    case unit::JobWriteBandCurves: {
        if (!memory)
            return device::NullPointer;
        // Every curve is sent; the first failure is the one reported.
        int result = kNothingSent;
        bool failed = false;
        for (int i = 0; i < 3; ++i) {
            const int rc = p.WriteAutoEqCurve(channel, i, arg, memory->bandCurves[i].get());
            // Once a non-zero result is held, later ones no longer replace it: results 0, 5, 6
            // return 5, although the third curve was still sent.
            if (!failed) {
                result = rc;
                failed = rc != 0;
            }
        }
        return result;
    }
    case unit::JobCalcDelays:
        return p.WriteModeC4(4, 1, 0);
    case unit::JobWriteDelayFlags: {
        if (!data)
            return device::NullPointer;
        // Here data is a whole InputEq, not an int array as in most other cases, and just its two
        // delay flags are passed on.
        const auto* src = static_cast<const InputEq*>(data);
        return p.WriteDelays(src->delayFlagA, nullptr, src->delayFlagB, nullptr);
    }
    case unit::JobCalcIdle:
        return p.WriteModeC4(0, 1, 0);
    case unit::JobClearAllPassSection: {
        if (!inout)
            return device::NullPointer;
        // The neutral section is built here and not taken from the model, so the stored sections
        // stay as they are. It is switched off, with zero gain at 1000 Hz and a q of 1.
        SectionRecord neutral;
        neutral.type = 0;
        neutral.enabled = 0;
        neutral.coefficients = {0, 0, 0, 0, 0, 0};
        neutral.frequency = 1000.0;
        neutral.gain = 0.0;
        neutral.q = 1.0;
        neutral.phase = 0.0;
        neutral.bandwidth = 0.0;
        return p.WriteAllPassSection(channel, *inout, 1, &neutral);
    }
    case unit::JobCalcPhase:
        return p.WriteModeC4(6, 1, 0);
    case unit::JobWriteIirCrossover:
    case unit::JobWriteFirCrossover: {
        if (!inout || !memoryValid)
            return device::NullPointer;
        int pos = 0, index = 0, surround = 0;
        // The position is looked up by channel number, so this works even when no output holds the
        // channel. In that case flags was never filled, and null is passed in its place.
        m.GetEqPositionOfChannel(*inout, &pos, &index, &surround);
        const OutputChannel* out = m.FindOutputByChannel(*inout);
        int flags[10];
        if (out)
            CrossoverSwitches(out->blocks[channel], flags);
        // At most one of iir and fir is set, chosen by the code, because data is cast to the type
        // that belongs to it.
        const auto* iir =
            code == unit::JobWriteIirCrossover ? static_cast<const IirCrossover*>(data) : nullptr;
        const auto* fir =
            code == unit::JobWriteFirCrossover ? static_cast<const FirCrossover*>(data) : nullptr;
        return p.WriteCrossover(channel, pos, index, surround, arg, iir, fir, out ? flags : nullptr, nullptr);
    }
    case unit::JobWriteSensitivityRange:
        if (!data || arg < 0 || arg >= SetupModel::kSources)
            return device::NullPointer;
        // The range is sent together with the source's stored first sensitivity, which this job
        // does not change.
        return p.WriteSensitivity(arg, 0, m.sources[arg]->sensitivities[0], ints[0]);
    case unit::JobWriteMasterSection:
        if (!memory || !data)
            return device::NullPointer;
        // This case and the next are mirror images: here the section comes from data with flags 1
        // and 0, there the curve comes from data with flags 0 and 1. The other record is the
        // memory's own.
        return p.WritePeqCurve(channel, 1, 0, memory->graphicSelector, memory->masterCurve.get(),
                               static_cast<const EqSection*>(data));
    case unit::JobWriteMasterCurveBands:
        if (!memory || !data)
            return device::NullPointer;
        return p.WritePeqCurve(channel, 0, 1, memory->graphicSelector, static_cast<const PeqCurve*>(data),
                               memory->masterSection.get());
    case unit::JobWriteAllPassSections:
        if (!position)
            return device::NullPointer;
        return p.WriteAllPassSections(channel, arg, position, outputs);
    case unit::JobWriteFlagE8:
        return p.WriteFlagE8(arg, bank.secondE8Flag);
    case unit::JobWriteChannelMap:
        return WriteChannelMapJob();
    case unit::JobWritePcMode:
        return p.WritePcMode(0, arg);
    default:
        return kUnknownCode;
    }
}

// Reads a memory into the model, then selects the used output with the lowest channel number and
// reloads the panels. A failed read skips both steps. A non-zero arg shows the busy state around
// the work, and it is cleared on failure too.
int Quenta2App::ReadSetupJob(int memory, int arg) {
    if (arg)
        SetBusy(1, 0, 0);
    const int rc = protocol_->ReadSetup(memory);
    if (rc == 0) {
        // 13 lies above the highest channel number, 12, so any assigned channel replaces it, and
        // -1 marks an output without one. Channels -1, 4 and 2 end with 2.
        int smallest = 13;
        for (auto& o : model_->outputs)
            if (o->channelNumber != -1 && o->channelNumber < smallest)
                smallest = o->channelNumber;
        for (auto& o : model_->outputs)
            if (o->channelNumber == smallest) {
                SelectOnlyOutput(o->speakerCode, 1);
                break;
            }
        // The panels are reloaded after the selection so that they show the newly selected output.
        ReloadPanels();
    }
    if (arg)
        SetBusy(0, 0, 0);
    return rc;
}

// With a non-zero arg nothing is sent: the memory number is kept in pending_ and message 34 is
// shown. With arg 0 the setup is really written, after a firmware check that can refuse it as a
// whole.
int Quenta2App::WriteSetupJob(int memory, int arg) {
    if (arg) {
        // Clearing first drops whatever an earlier question left in pending_, and the value is set
        // before the message appears.
        pending_ = {};
        pending_.value = memory;
        ShowMessage(34, kIconWarning, 3, MessageText(34));
        return kNothingSent;
    }
    // Firmware older than the all-pass feature cannot take four of the speaker codes. One used
    // output on channels 0 to 12 with such a code stops the job before anything is sent, so the
    // unit is not left with part of a setup.
    if (UnitFirmwareBuild(-1) < MinFirmwareBuild(device::feature::kAllPass, -1)) {
        for (auto& o : model_->outputs) {
            if (!o->used || o->channelNumber < 0 || o->channelNumber > 12)
                continue;
            int unitCode = 0, flag = 0;
            device::DeviceProtocol::SpeakerToDeviceCode(o->group, o->role, &unitCode, &flag);
            if (unitCode == 0x49 || unitCode == 0x4A || unitCode == 0x51 || unitCode == 0x52) {
                ShowMessage(78, kIconWarning, 0, MessageText(78));
                return kNothingSent;
            }
        }
    }
    InputEq* sources[SetupModel::kSources];
    OutputChannel* outputs[SetupModel::kOutputs];
    InputChannelEq* positions[SetupModel::kPositions];
    Sources(sources);
    Outputs(outputs);
    Positions(positions);
    // Both refusals return above this point, so each SetBusy(1) here reaches its SetBusy(0), and
    // BeginUpdate is closed by EndUpdate whatever WriteSetup returns.
    SetBusy(1, 1, 0);
    protocol_->BeginUpdate(0);
    int rc = protocol_->WriteSetup(memory, sources, outputs, positions, model_->bank.get());
    protocol_->EndUpdate();
    // The second unit's channel map is written only for memory -1. If there is no second unit it
    // reports kNothingSent, and the job still returns 0.
    if (rc == 0 && memory == -1)
        rc = BothUnits(rc, WriteSecondUnitChannelMap(0));
    SetBusy(0, 0, 0);
    return rc;
}

// Writes an output's crossover and then the same filter to its stereo partner, each with its own
// position and switches. A null firFlag means IIR. A non-zero result from the first write returns
// at once and leaves the partner unwritten.
int Quenta2App::WriteCrossoverPair(int memory, int* inout, int arg, const int* firFlag) {
    if (!inout || memory < 0 || memory >= MemoryBank::kMemories)
        return device::NullPointer;
    const int fir = firFlag ? *firFlag : 0;
    OutputChannel* out = model_->FindOutputByChannel(*inout);
    if (!out)
        return kNothingSent;
    const OutputMemoryBlock& b = out->blocks[memory];
    const IirCrossover* iir = fir ? nullptr : b.iir.get();
    const FirCrossover* firRecord = fir ? b.fir.get() : nullptr;
    int pos = 0, index = 0, surround = 0;
    model_->GetEqPositionOfOutput(out, &pos, &index, &surround);
    int flags[10];
    CrossoverSwitches(b, flags);
    int rc = protocol_->WriteCrossover(memory, pos, index, surround, arg, iir, firRecord, flags, nullptr);
    if (rc != 0)
        return rc;
    if (OutputChannel* partner = model_->FindStereoPartner(out)) {
        // iir and firRecord still point to the first output's records, so both sides of a pair end
        // with one filter. Position and switches must be fetched again for the partner.
        model_->GetEqPositionOfOutput(partner, &pos, &index, &surround);
        CrossoverSwitches(partner->blocks[memory], flags);
        rc = protocol_->WriteCrossover(memory, pos, index, surround, arg, iir, firRecord, flags, nullptr);
    }
    return rc;
}

// A main unit with old firmware counts as kNothingSent and does not stop the second one, so the
// job can still return 0. A real failure of the main unit ends it before the second is tried.
int Quenta2App::WriteChannelMapJob() {
    // Each unit of a twin pair is gated on its own firmware.
    const int rc = UnitFirmwareBuild(-1) < MinFirmwareBuild(device::feature::kVarnet, -1)
                       ? kNothingSent
                       : WriteChannelMap(*protocol_, 3);
    if ((rc != 0 && rc != kNothingSent) ||
        UnitFirmwareBuild(-3) < MinFirmwareBuild(device::feature::kVarnet, -3))
        return rc;
    return BothUnits(rc, WriteSecondUnitChannelMap(3));
}

int Quenta2App::WriteChannelMap(device::DeviceProtocol& protocol, int kind) {
    MemoryBank& bank = *model_->bank;
    // The FIR mode is memory 0's, unless pass-through is on and occupies memory 0; then memory 1's
    // is used. Both memories must exist.
    int fir = bank.memories[0]->firMode;
    if (bank.passThroughFlag && bank.passThroughMemory == 0)
        fir = bank.memories[1]->firMode;
    OutputChannel* outputs[SetupModel::kOutputs];
    Outputs(outputs);
    return protocol.WriteChannelMap(fir, bank.passThroughFlag, kind, model_->channelValues, bank.eqKind,
                                    outputs);
}

// Returns kNothingSent when there is no connected second unit, which BothUnits treats as neutral.
// After a failed write the link is closed, except for LinkNotOpen and Paused, which leave it
// alone.
int Quenta2App::WriteSecondUnitChannelMap(int kind) {
    if (GetSwMode() != 3 || !secondProtocol_ || !secondProtocol_->IsConnected())
        return kNothingSent;
    const int rc = WriteChannelMap(*secondProtocol_, kind);
    // The failure is the job's, so the user is told; the reconnect that follows opens a
    // closed second unit again.
    if (rc != 0 && rc != device::LinkNotOpen && rc != device::Paused)
        secondProtocol_->Disconnect(0);
    return rc;
}

// One poll reads the status, then finishes wizard pages whose job the unit reports as done, and
// last follows the unit's source and volume.
int Quenta2App::PollStatus(int arg) {
    device::DeviceProtocol& p = *protocol_;
    // Taken before the read, since the read may change it and the comparison below needs the old
    // value.
    const int hadRemote = p.HasRemote();
    int rc;
    if (p.bootLoader) {
        // Only proves the link; nothing is stored.
        int bootBit = 0;
        rc = p.ReadDeviceStatus(&bootBit);
    } else {
        // Sends nothing while a firmware update runs.
        rc = p.ReadChannelStatus(arg);
    }
    // Compared before the error return, so a remote that appears or vanishes is shown even when
    // the read failed.
    if (p.HasRemote() != hadRemote)
        RefreshDeviceInfo();
    if (rc != 0 || p.bootLoader)
        return rc;

    const device::UnitStatusBlock& s = p.StatusBlock();
    RefreshSignalIndicators();
    RefreshBatteryVoltage();
    // Every poll looks: a page still waiting is not running, and is not made for the look.
    auto visible = [this](int32_t pageId) -> toolkit::InterfaceCtrl* {
        toolkit::InterfaceCtrl* page = FindMadePage(pageId);
        return page && page->IsVisible() ? page : nullptr;
    };
    // When both sensitivity flags are set, the second one wins and the page is finished with 1.
    if (toolkit::InterfaceCtrl* page = visible(0x20700)) {
        if (s.sensitivityDone2)
            FinishPage(page, 1);
        else if (s.sensitivityDone1)
            FinishPage(page, 0);
    }
    if (s.flattenerDone) {
        if (toolkit::InterfaceCtrl* page = visible(0x20A00))
            FinishPage(page, 0);
        if (toolkit::InterfaceCtrl* page = visible(0x20F00))
            FinishPage(page, 0);
    }
    if (s.delayCompensationDone)
        if (toolkit::InterfaceCtrl* page = visible(0x29200))
            FinishPage(page, 0);
    if (s.autoCommutationDone)
        if (toolkit::InterfaceCtrl* page = visible(0x20E00))
            FinishPage(page, 0);

    MemoryBank& bank = *model_->bank;
    if (bank.autoAux.on) {
        SetActiveSource(s.statusValue, 1);
        if (bank.autoAux.switchA) {
            toolkit::InterfaceCtrl* editor = MadePanel(kEqEditor);
            const PanelSlot eqPanel = editor && editor->IsVisible() ? kEqEditor : kEqMain;
            if (s.statusFlags[4]) {
                // While the flag is set each poll shows the offset level: a master level of -10
                // with a status level of 4 shows -6. gainOffsetShown_ makes the first poll after
                // the flag clears restore -10 once, and later polls leave the display alone.
                gainOffsetShown_ = 1;
                ShowMasterVolume(eqPanel, bank.masterLevel1 + s.statusLevel);
            } else if (gainOffsetShown_) {
                gainOffsetShown_ = 0;
                ShowMasterVolume(eqPanel, bank.masterLevel1);
            }
        }
    } else if (bank.autoAux.type > 0) {
        SetActiveSource(s.statusValue, 1);
    }
    if (s.statusFlags[3]) {
        // The same pattern as above: the source is followed while the flag is set and once more
        // after it clears, so the source the unit returned to is picked up too.
        sourceSwitchPending_ = 1;
        SetActiveSource(s.statusValue, 1);
    } else if (sourceSwitchPending_) {
        sourceSwitchPending_ = 0;
        SetActiveSource(s.statusValue, 1);
    }
    return rc;
}

} // namespace app
