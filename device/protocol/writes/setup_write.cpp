// Writing the whole setup (or one memory) and the output-side configuration: fixed
// sequences of the single writes. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/device_protocol.h"
#include "dsp/fft.h"
#include "model/setup/setup_model.h"
#include "model/spectrum.h"

#include <algorithm>
#include <vector>

namespace device {

// Sends a whole setup, one memory or the output-side configuration to the unit by running the
// protocol's single writes in a fixed order. Both DeviceProtocol entry points build a short-lived
// writer around the caller's pointers and run one sequence on it. WriteSetup switches no-ack mode
// on, sends sources and unit-wide settings if all memories are wanted, then goes memory by memory
// through outputs, positions and memory settings, and switches the mode off. A helper returns at
// the first failure it sees; WriteSetup notes that code and goes on, while WriteOutputConfig stops
// there. Order matters, since later writes replace parts of earlier ones.
class DeviceProtocol::SetupWriter {
public:
    // Copies the pointers, not the models behind them, so the caller's objects must live as long
    // as the writer. The sequences also change those models, for example the sent marks.
    SetupWriter(DeviceProtocol& protocol, InputEq* const sources[4], OutputChannel* const outputs[20],
                InputChannelEq* const positions[9], MemoryBank& bank)
        : p_(protocol), model_(protocol.Model()), bank_(bank) {
        std::copy(sources, sources + SetupModel::kSources, sources_);
        std::copy(outputs, outputs + SetupModel::kOutputs, outputs_);
        // WriteOutputConfig passes null here, which leaves positions_ all null; only the
        // WriteSetup sequence may read that array.
        if (positions)
            std::copy(positions, positions + SetupModel::kPositions, positions_);
    }

    int WriteSetup(int memory);
    int WriteOutputConfig(int mode, int inputConfigBit);

private:
    int WriteSourceSetup(int source);
    int WriteUnitSettings();
    int WriteOutputSlot(int memory, int channel, int fir, const OutputChannel& output);
    int WritePositionSettings(int memory, int position);
    int WriteMemorySettings(int memory);
    int WriteResponseBlock(int memory, int curve);
    int WriteOutputCrossover(int memory, int fir, const OutputChannel& output);

    // The FIR flag of the channel map: memory 0's, or memory 1's when memory 0 passes through.
    int ChannelMapFirFlag() const {
        // With pass-through on for memory 0 this picks memory 1; with pass-through on for memory
        // 1, or off, it picks memory 0.
        const int m = bank_.passThroughFlag && bank_.passThroughMemory == 0 ? 1 : 0;
        return bank_.memories[m]->firMode;
    }
    // The sequence goes on after a failure; the first one is what the caller learns.
    void Note(int rc) {
        // Later failures are dropped, so firstFailure_ keeps the code closest to the cause.
        if (rc != Ok && firstFailure_ == Ok)
            firstFailure_ = rc;
    }

    DeviceProtocol& p_;
    SetupModel& model_;
    MemoryBank& bank_;
    InputEq* sources_[SetupModel::kSources] = {};
    OutputChannel* outputs_[SetupModel::kOutputs] = {};
    InputChannelEq* positions_[SetupModel::kPositions] = {};
    int firstFailure_ = Ok;
};

int DeviceProtocol::WriteSetup(int memory, InputEq* const sources[4], OutputChannel* const outputs[20],
                               InputChannelEq* const positions[9], MemoryBank* bank) {
    // Without application_ nothing is sent and the call still counts as Ok. The bank is
    // dereferenced only past this point, so it must not be null from here on.
    if (!application_)
        return Ok;
    return SetupWriter(*this, sources, outputs, positions, *bank).WriteSetup(memory);
}

int DeviceProtocol::WriteOutputConfig(int mode, int inputConfigBit, int, InputEq* const sources[4],
                                      OutputChannel* const outputs[20], MemoryBank* bank) {
    if (!application_)
        return Ok;
    // No positions are needed: this sequence finds an output's position through the model instead.
    return SetupWriter(*this, sources, outputs, nullptr, *bank).WriteOutputConfig(mode, inputConfigBit);
}

// Here -1 stands for all memories plus the sources and unit-wide settings; another value writes
// that one memory and leaves the shared settings alone. There is no early return, so the closing
// SetNoAckMode(0) is reached even after failed writes.
int DeviceProtocol::SetupWriter::WriteSetup(int memory) {
    Note(p_.SetNoAckMode(1));
    if (memory == -1) {
        const InputEq& master = *sources_[0];
        Note(p_.WriteSourceSettings(sources_));
        // The stored power-on value counts only in input mode 1; in other modes 0 is sent in its
        // place.
        Note(p_.WritePowerOnHiLevel(master.inputMode == 1 ? master.hiLevelPowerOn : 0));
        Note(p_.WriteChannelMap(ChannelMapFirFlag(), bank_.passThroughFlag, 0, model_.channelValues,
                                bank_.eqKind, outputs_));
        for (const OutputChannel* o : outputs_)
            if (o->used)
                Note(p_.WriteChannelLink(o->channelNumber, o->switchA, o->switchB));
        for (int s = 0; s < SetupModel::kSources; ++s)
            Note(WriteSourceSetup(s));
        Note(WriteUnitSettings());
        // With auto-aux off the source has to be chosen explicitly: the first one in array order
        // that is both available and active, or 0 if none is.
        if (bank_.autoAux.on == 0) {
            int selected = 0;
            for (const InputEq* s : sources_)
                if (s->available && s->active) {
                    selected = s->sourceIndex;
                    break;
                }
            Note(p_.SelectActiveSource(selected));
        }
    }
    const int first = memory == -1 ? 0 : memory;
    const int last = memory == -1 ? MemoryBank::kMemories - 1 : memory;
    for (int m = first; m <= last; ++m) {
        // Goes by channel number, not by place in outputs_, so writes leave in channel order. The
        // first used output with that number wins, a second one with the same number is passed
        // over, and a channel nobody uses is skipped.
        for (int channel = 0; channel < SetupModel::kChannels; ++channel) {
            const OutputChannel* output = nullptr;
            for (int i = 0; i < SetupModel::kChannels && !output; ++i)
                if (outputs_[i]->used && outputs_[i]->channelNumber == channel)
                    output = outputs_[i];
            if (output)
                Note(WriteOutputSlot(m, channel, bank_.memories[m]->firMode, *output));
        }
        // Must follow the channel loop. WriteOutputSlot puts a neutral all-pass section on the
        // channels it writes, so running it afterwards would wipe the sections
        // WritePositionSettings sends.
        for (int position = 0; position < SetupModel::kPositions; ++position)
            if (positions_[position]->inUse)
                Note(WritePositionSettings(m, position));
        Note(WriteMemorySettings(m));
    }
    const int rc = p_.SetNoAckMode(0);
    // The result of leaving no-ack mode matters only if no earlier step failed.
    return firstFailure_ != Ok ? firstFailure_ : rc;
}

// Sends one source. An unavailable source sends nothing and is no failure. The parameter is the
// place in sources_, and place 0 is the master; the number put into the requests is the source's
// own sourceIndex.
int DeviceProtocol::SetupWriter::WriteSourceSetup(int index) {
    InputEq& s = *sources_[index];
    if (!s.available)
        return Ok;
    const int source = s.sourceIndex;
    int rc;
    // The count is capped at kChannels, so an inputCount larger than that does not read past the
    // sensitivities.
    if (s.sensitivityPresent)
        for (int i = 0; i < std::min(s.inputCount, InputEq::kChannels); ++i)
            if ((rc = p_.WriteSensitivity(source, i, s.sensitivities[i], s.rangeCode)) != Ok)
                return rc;
    if (index == 0 && p_.HasFeature(292))
        if ((rc = p_.WriteInputTable(s.levels)) != Ok)
            return rc;
    for (int i = 0; i < InputEq::kInputs; ++i) {
        // eqKind picks graphic or parametric for all inputs. WriteSourceInputGeq answers
        // FirmwareTooOld without feature 288, and that ends this source's setup right here.
        rc = bank_.eqKind == 1
                 ? p_.WriteSourceInputGeq(source, i, s.switch1, s.switch2, s.switch3, s.graphics[i].get())
                 : p_.WriteSourceInputPeq(source, i, 1, 1, s.switch1, s.switch2, s.switch3,
                                          s.inputCurves[i].get(), s.allPassSwitch, s.allPassCurves[i].get(),
                                          s.sections[i].get());
        if (rc != Ok)
            return rc;
    }
    // What follows exists once, on the master, so other sources are done.
    if (index != 0)
        return Ok;

    if ((rc = p_.WriteInputConfig(0, 0, s.inputConfig, s.inputs)) != Ok)
        return rc;
    for (int j = 0; j < InputEq::kInputs; ++j) {
        InputRecord& in = s.inputs[j];
        in.firstSent = 1;
        // A flat correction sends no points; its flag has already gone out in WriteInputConfig
        // above. Otherwise the points go in blocks of eight and the last block takes the rest: 20
        // points would make blocks of 8, 8 and 4.
        if (!in.correctionFlat)
            for (int k = 0; 8 * k < InputRecord::kCorrectionPoints; ++k)
                if ((rc = p_.WriteBlock8A(j, k, in.correction + 8 * k,
                                          std::min(8, InputRecord::kCorrectionPoints - 8 * k))) != Ok)
                    return rc;
        if (p_.HasFeature(274)) {
            in.secondSent = 1;
            // These blocks pass a fixed count of 8, so kLongBlock must stay a multiple of 8 or the
            // last block would read past the array.
            if (in.longBlockFlag)
                for (int k = 0; 8 * k < InputRecord::kLongBlock; ++k)
                    if ((rc = p_.WriteBlock90(j, k, in.longBlock + 8 * k, 8)) != Ok)
                        return rc;
        }
        // The first flattener record goes out alone, with only its own flag set. For index 5 and
        // up WriteFlattener returns Ok without sending.
        if (p_.HasFeature(214) && !in.flattenerOff)
            if ((rc = p_.WriteFlattener(j, in.flattener1, 1, 0, 0)) != Ok)
                return rc;
        // The second record needs feature 274, because older requests have no flag to tell the two
        // records apart. It does not depend on flattenerOff, and it carries the bypass inverted as
        // the active flag.
        if (p_.HasFeature(274) && j < 5)
            if ((rc = p_.WriteFlattener(j, in.flattener2, 0, 1, s.flattenerBypass ? 0 : 1)) != Ok)
                return rc;
    }
    if (p_.HasFeature(234)) {
        if ((rc = p_.WriteInputCrossovers(s.inputs)) != Ok)
            return rc;
        if ((rc = p_.WriteCrossovers12(s.bandLimits)) != Ok)
            return rc;
    }
    return p_.WriteDelays(s.delayFlagA, s.delayA, s.delayFlagB, s.delayB);
}

// Unit-wide settings, cut short at the first failure. WriteSetup notes that code and still goes on
// with the source choice and the memories.
int DeviceProtocol::SetupWriter::WriteUnitSettings() {
    int rc;
    if ((rc = p_.WritePcMode(p_.paused_, bank_.pcMode)) != Ok)
        return rc;
    if ((rc = p_.WriteAutoAux(&bank_.autoAux)) != Ok)
        return rc;
    if ((rc = p_.WriteGongSignal(&bank_.gong)) != Ok)
        return rc;
    if ((rc = p_.WriteMasterLevels(bank_.masterLevel1, bank_.masterLevel2)) != Ok)
        return rc;
    if ((rc = p_.WritePowerDelay(bank_.powerOnDelay1, bank_.powerOnDelay2)) != Ok)
        return rc;
    if ((rc = p_.WriteFlagEF(bank_.eqSwitch)) != Ok)
        return rc;
    return p_.WriteMemoryTable(&bank_);
}

int DeviceProtocol::SetupWriter::WriteOutputCrossover(int memory, int fir, const OutputChannel& output) {
    int position = 0, index = 0, surround = 0;
    // An output with no valid position keeps zeros for position, index and surround, and its
    // crossover is still sent.
    if (output.positionIndex >= 0 && output.positionIndex < SetupModel::kPositions)
        model_.GetEqPositionOfOutput(&output, &position, &index, &surround);
    const OutputMemoryBlock& b = output.blocks[memory];
    // Ten flags in one row: crossoverFlag in slot 0, crossoverFlags2 from slot 1, crossoverFlags3
    // from slot 5. The first array must therefore fit in four slots and the second in five, or the
    // copies overlap or run past the end.
    int flags[10] = {b.crossoverFlag};
    std::copy(std::begin(b.crossoverFlags2), std::end(b.crossoverFlags2), flags + 1);
    std::copy(std::begin(b.crossoverFlags3), std::end(b.crossoverFlags3), flags + 5);
    // Just one filter is handed over and the other is null. The caller decides: WriteSetup passes
    // the memory's own firMode, WriteOutputConfig the channel map's flag for all memories.
    return p_.WriteCrossover(memory, position, index, surround, b.eqLink, fir ? nullptr : b.iir.get(),
                             fir ? b.fir.get() : nullptr, flags);
}

int DeviceProtocol::SetupWriter::WriteOutputSlot(int memory, int channel, int fir,
                                                 const OutputChannel& output) {
    // The gain write takes a mask of channels; for channel 3 only mask[3] is 1, so the others keep
    // their gain.
    int mask[SetupModel::kChannels] = {};
    mask[channel] = 1;
    const OutputMemoryBlock& b = output.blocks[memory];
    int rc;
    if ((rc = p_.WriteOutputGain(memory, mask, 0, b.level)) != Ok)
        return rc;
    if ((rc = WriteOutputCrossover(memory, fir, output)) != Ok)
        return rc;
    // Clears whatever all-pass section the channel held; the position's own follow.
    SectionRecord neutral;
    neutral.type = 0;
    neutral.enabled = 0;
    neutral.frequency = 1000.0;
    neutral.gain = 0.0;
    neutral.phase = 0.0;
    neutral.q = 1.0;
    p_.WriteAllPassSection(memory, channel, 1, &neutral);
    return p_.WriteOutputDelay(memory, channel, b.delay.get());
}

int DeviceProtocol::SetupWriter::WritePositionSettings(int memory, int position) {
    // While pass-through is on, positions 7 and 8 are written only for the pass-through memory. If
    // that is memory 0, memory 1 skips both and reports Ok.
    if (bank_.passThroughFlag && memory != bank_.passThroughMemory && (position == 7 || position == 8))
        return Ok;
    const InputChannelEq& container = *positions_[position];
    const PositionSlot& slot = container.slots[memory];
    int rc;
    // FIR mode is tested first and wins over eqKind; it sends parametric, graphic and curve data
    // in one call. Without it, eqKind 1 sends the graphic equalizer and other kinds the parametric
    // one.
    if (bank_.memories[memory]->firMode)
        rc = p_.WritePositionPeq(memory, position, 1, 1, slot.peq.get(), slot.graphic.get(), slot.linkFlag,
                                 slot.enableValue, slot.curve.get(), slot.curveEnable);
    else if (bank_.eqKind == 1)
        rc = p_.WritePositionGeq(memory, position, slot.enableValue, slot.linkFlag, slot.graphic.get());
    else
        rc = p_.WritePositionEq(memory, position, slot.enableValue, slot.linkFlag, slot.peq.get());
    if (rc != Ok)
        return rc;
    return p_.WriteAllPassSections(memory, -1, &container, outputs_);
}

int DeviceProtocol::SetupWriter::WriteResponseBlock(int memory, int curve) {
    MemoryPreset& preset = *bank_.memories[memory];
    // Works on a copy, because the transform below overwrites its input and the preset must keep
    // its response.
    std::vector<double> values(preset.responseBlocks[curve],
                               preset.responseBlocks[curve] + MemoryPreset::kBlockLength);
    int count = MemoryPreset::kBlockLength;
    if (!p_.HasFeature(315)) {
        // Older units take the magnitude spectrum of the block; the model keeps its response.
        const dsp::RealFft fft(10);
        fft.Forward(values.data(), values.data());
        ComputeSpectrumMagnitude(values.data(), MemoryPreset::kBlockLength, 0);
        // A real transform of N points has N / 2 + 1 distinct magnitudes. With N = 1024, 513
        // values are sent: 64 blocks of 8 and a last block of 1.
        count = MemoryPreset::kBlockLength / 2 + 1;
    }
    int mask[MemoryBank::kMemories] = {};
    mask[memory] = 1;
    for (int k = 0; 8 * k < count; ++k)
        if (int rc = p_.WriteAutoEqValues(curve, mask, k, values.data() + 8 * k, std::min(8, count - 8 * k));
            rc != Ok)
            return rc;
    // Set only once all blocks have gone out, so a failure on the way leaves the mark as it was.
    preset.blockSent[curve] = 1;
    return Ok;
}

int DeviceProtocol::SetupWriter::WriteMemorySettings(int m) {
    MemoryPreset& preset = *bank_.memories[m];
    int rc;
    if ((rc = p_.WriteEqEnable(m, preset.eqEnable, preset.eqMode)) != Ok)
        return rc;
    if ((rc = p_.WriteDynamicEq(m, preset.dynamicEqEnable, preset.dynamicEq.get(), 1)) != Ok)
        return rc;
    if ((rc = p_.WriteBassBoost(m, preset.bassBoostEnable, preset.bassBoost.get(), 1)) != Ok)
        return rc;
    rc = bank_.eqKind == 1 ? p_.WriteMemoryGeq(m, preset.graphicSelector, preset.masterGraphic.get())
                           : p_.WritePeqCurve(m, 1, 1, preset.graphicSelector, preset.masterCurve.get(),
                                              preset.masterSection.get());
    if (rc != Ok)
        return rc;
    // For each of the three curves the response blocks go before the curve itself. Mode 2 skips
    // the blocks but still sends the curve.
    for (int d = 0; d < 3; ++d) {
        if (preset.bandCurveMode != 2)
            if ((rc = WriteResponseBlock(m, d)) != Ok)
                return rc;
        if ((rc = p_.WriteAutoEqCurve(m, d, preset.bandCurveMode, preset.bandCurves[d].get())) != Ok)
            return rc;
    }
    return Ok;
}

// Unlike WriteSetup, this stops at the first failure and does not touch no-ack mode. Mode 0 sends
// both the input and the output part, mode 4 leaves out the input part, other modes leave out the
// output part; the flags before and the writes after are common to all.
int DeviceProtocol::SetupWriter::WriteOutputConfig(int mode, int inputConfigBit) {
    int rc;
    if ((rc = p_.WriteFlagE8(bank_.firstE8Flag, bank_.secondE8Flag)) != Ok)
        return rc;
    InputEq& master = *sources_[0];
    if (mode != 4) {
        if ((rc = p_.WriteInputConfig(inputConfigBit, inputConfigBit, master.inputConfig, master.inputs)) !=
            Ok)
            return rc;
        for (int i = 0; i < InputEq::kInputs; ++i) {
            InputRecord& in = master.inputs[i];
            // Makes the second record equal to the first in the model, so that one request with
            // both record flags set can fill both in the unit.
            std::copy(std::begin(in.flattener1), std::end(in.flattener1), in.flattener2);
            if ((rc = p_.WriteFlattener(i, in.flattener1, 1, 1, master.flattenerBypass ? 0 : 1)) != Ok)
                return rc;
        }
        if ((rc = p_.WriteDelays(master.delayFlagA, master.delayA, master.delayFlagB, master.delayB)) != Ok)
            return rc;
    }
    if (mode == 0 || mode == 4) {
        const int fir = ChannelMapFirFlag();
        if ((rc = p_.WriteChannelMap(fir, bank_.passThroughFlag, mode, model_.channelValues, bank_.eqKind,
                                     outputs_)) != Ok)
            return rc;
        for (const OutputChannel* o : outputs_) {
            // A negative channel number marks an output with no channel; it has no crossover to
            // send.
            if (o->channelNumber < 0)
                continue;
            for (int k = 0; k < MemoryBank::kMemories; ++k)
                if ((rc = WriteOutputCrossover(k, fir, *o)) != Ok)
                    return rc;
        }
    }
    if ((rc = p_.WritePowerOnHiLevel(master.hiLevelPowerOn)) != Ok)
        return rc;
    if ((rc = p_.WriteMemoryTable(&bank_)) != Ok)
        return rc;
    for (int l = 0; l < MemoryBank::kMemories; ++l)
        for (int c = 0; c < 3; ++c)
            if ((rc = p_.WriteAutoEqCurve(l, c, bank_.memories[l]->bandCurveMode,
                                          bank_.memories[l]->bandCurves[c].get())) != Ok)
                return rc;
    return p_.WriteMasterLevels(bank_.masterLevel1, bank_.masterLevel2);
}

} // namespace device
