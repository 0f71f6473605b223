// The command dispatcher: unit codes 36..254 and the common result policy.
#include "app/quenta2_app.h"
#include "app/unit_codes.h"
#include "device/protocol/firmware_features.h"

#include "device/wifi_module.h"
#include "dsp/fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace app {

namespace {

// Runs every block and keeps the first failure: a later block that succeeds must not hide
// an earlier one that did not.
struct FirstFailure {
    // With no block added the result stays kNothingSent, which IsSilent lets pass, so an empty run
    // does not drop the link.
    int result = kNothingSent;
    bool failed = false;
    // Until something fails the result follows the latest block; the first nonzero code then
    // sticks, even one that IsSilent accepts. Add does not stop the caller's loop: the next block
    // has already been sent by the time its code is ignored here, so a loop that should end early
    // must test failed itself.
    void Add(int rc) {
        if (failed)
            return;
        result = rc;
        failed = rc != 0;
    }
};

// These results leave the connection as it is. NullPointer and kUnknownCode are not among them, so
// a missing argument or an unhandled code ends in ApplyResultPolicy closing the link, just as a
// failed transfer does.
bool IsSilent(int result) {
    return result == 0 || result == device::LinkNotOpen || result == kNothingSent || result == device::Paused;
}

// The unit's section number of a section of the 13-section equaliser: 0 stays 0, 12 is 1,
// 1..11 are 2..12.
int UnitSectionOf(int section) {
    // The argument is not checked here; the WriteEqBand case bounds it to the equaliser's sections
    // first. Section 5, for example, becomes 6.
    return section == 0 ? 0 : section == 12 ? 1 : section + 1;
}

// Copies exactly N bytes without looking for a terminator, so the source field must be at least N
// bytes long.
template <size_t N> std::array<uint8_t, N> Bytes(const uint8_t* from) {
    std::array<uint8_t, N> out{};
    std::memcpy(out.data(), from, N);
    return out;
}

} // namespace

// Sorts a code into unit commands and jobs and sends every outcome, an unknown code included,
// through ApplyResultPolicy. The value argument takes no part in the routing and only reaches the
// trace line.
int Quenta2App::SendCommand(int value, int code, int channel, int* inout, int arg, void* data) {
    int result = kNothingSent;
    // This test lets RunUnitCode and the functions below it use protocol_ and model_ unchecked.
    // LinkNotOpen is also a silent result, so ApplyResultPolicy returns before it would call
    // Disconnect through a null protocol_.
    if (!protocol_ || !model_)
        result = device::LinkNotOpen;
    else if (code >= 36 && code <= 254)
        result = RunUnitCode(code, channel, inout, arg, data);
    else if (code >= 0xFF00 && code <= 0xFF23)
        result = RunJob(code, channel, inout, arg, data);
    else
        result = kUnknownCode;
    return ApplyResultPolicy(value, code, channel, inout, arg, data, result);
}

// Traces each command, then either hands a silent result straight back or treats the link as lost:
// disconnect, close the visible wizard pages, reset the status, refresh the display and show
// message 27. The result comes back unchanged, so a caller must not report such a failure a second
// time.
int Quenta2App::ApplyResultPolicy(int value, int code, int channel, int* inout, int arg, void* data,
                                  int result) {
    const bool silent = IsSilent(result);
    char line[160];
    // The text is cut to fit the buffer, and data appears only as the low bits of its address. The
    // last field is 1 when the link is about to be dropped and 0 for a silent result.
    std::snprintf(line, sizeof line,
                  "\n--- RECAP: ID = %d\tCode = 0x%04X\tError = 0x%04X\tParams={%3d,%d,%X,%d,%X}{%d} ---",
                  value, static_cast<unsigned>(code), static_cast<unsigned>(result), value, channel,
                  static_cast<unsigned>(inout ? *inout : 0), arg,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), silent ? 0 : 1);
    traceLine_ = line;
    if (silent)
        return result;
    // Connect recognises a read failure that was already reported by finding the link closed, so
    // the disconnect has to happen before this function returns.
    protocol_->Disconnect(1);
    linkLost_ = 1;
    if (std::vector<toolkit::InterfaceCtrl*>* pages = CurrentWizardPages())
        for (toolkit::InterfaceCtrl* page : *pages)
            if (page->IsVisible())
                ClosePage(page, 1);
    // The status is reset ahead of the refresh calls, so whatever they take from it no longer
    // comes from the last poll.
    ClearStatusBlock();
    RefreshSignalIndicators();
    RefreshDeviceInfo();
    RefreshBatteryVoltage();
    ShowMessage(27, kIconWarning, 3, MessageText(27));
    return result;
}

// Puts the status block back to its initial values together with the two application fields that
// go with it. It can be called without a protocol; then just those two fields are cleared.
void Quenta2App::ClearStatusBlock() {
    if (protocol_)
        protocol_->StatusBlock() = device::UnitStatusBlock{};
    gainOffsetShown_ = 0;
    sourceSwitchPending_ = 0;
}

// Builds a short-lived command object on the main unit's session and socket for each call. It
// relies on SendCommand having checked protocol_. Only the codes that send settings need data; the
// others accept null.
int Quenta2App::RunWifiCode(int code, int* inout, void* data) {
    device::WifiModuleCommands wifi(protocol_->Session(), protocol_->Socket());
    // The type of data is not checked: for the Wi-Fi codes the caller must pass a
    // WifiModuleSettings.
    const auto* settings = static_cast<const WifiModuleSettings*>(data);
    switch (code) {
    case unit::WifiSetNetwork:
        if (!settings)
            return device::NullPointer;
        return wifi.SetNetwork(Bytes<device::kWifiNameLength>(settings->networkName),
                               Bytes<device::kWifiKeyLength>(settings->networkKey));
    case unit::WifiSetTextS:
        if (!settings)
            return device::NullPointer;
        return wifi.SetTextS(Bytes<device::kWifiTextLength>(settings->text1));
    case unit::WifiSetTextT:
        if (!settings)
            return device::NullPointer;
        return wifi.SetTextT(Bytes<device::kWifiTextLength>(settings->text2));
    case unit::WifiCommandV:
        return wifi.CommandV();
    case unit::WifiSetFlags:
        // Here inout must point to three ints, not the single one that most other codes read.
        if (!settings || !inout)
            return device::NullPointer;
        return wifi.SetFlags(
            {settings->options[0], settings->options[1], settings->options[2], inout[0], inout[1], inout[2]});
    case unit::WifiReset:
        return wifi.CommandY();
    case unit::WifiApply:
        return wifi.ApplySettings();
    default:
        // RunUnitCode lists the same Wi-Fi codes to get here, so a new one has to be added to both
        // switches; otherwise it ends as an unknown code.
        return kUnknownCode;
    }
}

// Carries out one unit command. The meaning of channel, *inout, arg and data changes with the
// code, so the lookups at the top are made for every code and give null when an index is out of
// range; each case then tests the pointers it needs. Many cases combine flags from the model with
// values from data, so a changed flag must be in the model before the command is sent.
int Quenta2App::RunUnitCode(int code, int channel, int* inout, int arg, void* data) {
    device::DeviceProtocol& p = *protocol_;
    SetupModel& m = *model_;
    OutputChannel* outputs[SetupModel::kOutputs];
    Outputs(outputs);
    const bool memoryValid = channel >= 0 && channel < MemoryBank::kMemories;
    MemoryPreset* memory = memoryValid ? m.bank->memories[channel].get() : nullptr;
    // The position container *inout names, when it is one.
    InputChannelEq* position =
        inout && *inout >= 0 && *inout < SetupModel::kPositions ? m.positions[*inout].get() : nullptr;
    // A slot needs both a valid position and a valid memory, so a case that tests slot has checked
    // *inout and channel as well.
    PositionSlot* slot = position && memoryValid ? &position->slots[channel] : nullptr;
    // The same *inout is also tried as a source number. Position and source can both be set at
    // once, and only the case knows which of them is meant.
    InputEq* source =
        inout && *inout >= 0 && *inout < SetupModel::kSources ? m.sources[*inout].get() : nullptr;

    switch (code) {
    case unit::WritePositionGeq:
        if (!slot || !data)
            return device::NullPointer;
        return p.WritePositionGeq(channel, *inout, slot->enableValue, slot->linkFlag,
                                  static_cast<const GraphicEq31*>(data));
    case unit::WriteSourceInputGeq:
        if (!source || arg < 0 || arg >= InputEq::kInputs)
            return device::NullPointer;
        return p.WriteSourceInputGeq(*inout, arg, source->switch1, source->switch2, source->switch3,
                                     source->graphics[arg].get());
    case unit::WriteMemoryGeq:
        if (!memory)
            return device::NullPointer;
        // The curve comes from the model's memory, and data is ignored.
        return p.WriteMemoryGeq(channel, memory->graphicSelector, memory->masterGraphic.get());
    case unit::WifiSetNetwork:
    case unit::WifiSetTextS:
    case unit::WifiSetTextT:
    case unit::WifiCommandV:
    case unit::WifiSetFlags:
    case unit::WifiReset:
    case unit::WifiApply:
        return RunWifiCode(code, inout, data);
    case unit::WriteEqBand: {
        // A section outside the equaliser gives kNothingSent instead of NullPointer, so the link
        // survives it.
        if (arg < 0 || arg >= ParametricEq13::kSections)
            return kNothingSent;
        if (!slot || !data)
            return device::NullPointer;
        const SectionRecord section = static_cast<const ParametricEq13*>(data)->sections[arg];
        int rc =
            p.WriteEqBand(channel, *inout, UnitSectionOf(arg), slot->enableValue, slot->linkFlag, &section);
        // The all-pass sections follow only after the band was accepted. They take the
        // application's own section number, not the unit's: for section 12 WriteEqBand gets 1
        // while this call gets 12.
        if (rc == 0)
            rc = p.WriteAllPassSections(channel, arg, position, outputs);
        return rc;
    }
    case unit::WriteOutputGain:
        if (!inout || !data)
            return device::NullPointer;
        return p.WriteOutputGain(channel, inout, arg, *static_cast<const double*>(data));
    case unit::WriteOutputDelay:
        if (!inout || !data)
            return device::NullPointer;
        return p.WriteOutputDelay(channel, *inout, static_cast<const OutputDelay*>(data));
    case unit::WritePositionEq: {
        if (!slot || !data)
            return device::NullPointer;
        const ParametricEq13 eq = *static_cast<const ParametricEq13*>(data);
        int rc = p.WritePositionEq(channel, *inout, slot->enableValue, slot->linkFlag, &eq);
        // Where WriteEqBand names one section for the all-pass write, the whole equaliser passes
        // -1.
        if (rc == 0)
            rc = p.WriteAllPassSections(channel, -1, position, outputs);
        return rc;
    }
    case unit::WriteChannelLink:
        if (!inout || !data)
            return device::NullPointer;
        return p.WriteChannelLink(*inout, arg, *static_cast<const int*>(data));
    case unit::WriteAutoEqCurve:
        if (!memory || !inout || !data)
            return device::NullPointer;
        return p.WriteAutoEqCurve(channel, *inout, memory->bandCurveMode, static_cast<const PeqCurve*>(data));
    case unit::WriteBlock8A: {
        if (!inout || !data)
            return device::NullPointer;
        const auto* values = static_cast<const double*>(data);
        FirstFailure r;
        // data must hold 513 values. They go out in 65 blocks: 64 blocks of 8 make 512, and the
        // last, with k = 64, carries the one left over. A failed block does not stop the others.
        for (int k = 0; k <= 64; ++k)
            r.Add(p.WriteBlock8A(*inout, k, values + 8 * k, std::min(8, 513 - 8 * k)));
        return r.result;
    }
    case unit::WritePositionPeq: {
        if (!inout || !data || !memoryValid)
            return device::NullPointer;
        const PositionSlot& s = static_cast<const InputChannelEq*>(data)->slots[channel];
        // arg works as two bits: 1 sets the first flag, 2 the second, 3 both, and any other value
        // neither. The slot is taken from the container in data, not from the model's position.
        return p.WritePositionPeq(channel, *inout, arg == 1 || arg == 3 ? 1 : 0, arg == 2 || arg == 3 ? 1 : 0,
                                  s.peq.get(), s.graphic.get(), s.linkFlag, s.enableValue, s.curve.get(),
                                  s.curveEnable);
    }
    case unit::WriteDelayTrims:
        return p.WriteDelayTrims(channel, outputs);
    case unit::WriteFlattener:
        if (!inout || !data)
            return device::NullPointer;
        return p.WriteFlattener(*inout, static_cast<const FlattenerPoint*>(data), 1, 0, 0);
    case unit::WriteBlock90: {
        if (!inout || !data)
            return device::NullPointer;
        const auto* values = static_cast<const double*>(data);
        FirstFailure r;
        // 256 blocks of 8 values, so data must hold 2048 doubles.
        for (int k = 0; k < 256; ++k)
            r.Add(p.WriteBlock90(*inout, k, values + 8 * k, 8));
        return r.result;
    }
    case unit::ReadResponse:
        if (!inout || !data)
            return device::NullPointer;
        return ReadResponseConverted(channel, inout, static_cast<double*>(data));
    case unit::ReadInputCrossovers:
        if (!data)
            return device::NullPointer;
        return p.ReadInputCrossovers(arg, static_cast<InputRecord*>(data));
    case unit::ReadBlock9A:
        if (!data)
            return device::NullPointer;
        return ReadBlock9AWithEnd(arg, channel, inout, static_cast<double*>(data));
    case unit::ReadBlock9C: {
        if (!data)
            return device::NullPointer;
        auto* values = static_cast<double*>(data);
        FirstFailure r;
        // data must have room for 2048 doubles. All blocks are requested even after a failure, and
        // the flattener level is reset whatever the outcome.
        for (int k = 0; k < 256; ++k)
            r.Add(p.ReadBlock9C(arg, channel, k, values + 8 * k, 8));
        ResetFlattenerLevel();
        return r.result;
    }
    case unit::ReadFlattener: {
        int state = 0;
        // Cleared first so that the early return for missing data leaves a defined state of 0.
        if (inout)
            *inout = 0;
        int rc = kNothingSent;
        if (p.HasFeature(device::feature::kAllPass)) {
            if (!data)
                return device::NullPointer;
            rc = p.ReadFlattener(arg, 0, channel, static_cast<FlattenerPoint*>(data), &state, nullptr);
        } else {
            // Without the all-pass feature nothing is read: data stays untouched and may be null,
            // the state is reported as 1 and the result is the silent kNothingSent.
            state = 1;
        }
        if (inout)
            *inout = state;
        return rc;
    }
    case unit::ReadCrossovers12:
        if (!data)
            return device::NullPointer;
        return p.ReadCrossovers12(arg, static_cast<BandLimitFilter*>(data));
    case unit::WriteSensitivity:
        if (!inout || !data || arg < 0 || arg >= SetupModel::kSources)
            return device::NullPointer;
        // The sensitivity comes from data but the range code from the model's source, so the model
        // must already hold the range that belongs to this value.
        return p.WriteSensitivity(arg, *inout, *static_cast<const double*>(data), m.sources[arg]->rangeCode);
    case unit::ReadSensitivity: {
        if (!inout || !data || *inout < 0 || *inout >= InputEq::kChannels)
            return device::NullPointer;
        auto* src = static_cast<InputEq*>(data);
        return p.ReadSensitivity(arg, *inout, &src->sensitivities[*inout], &src->rangeCode);
    }
    case unit::EndUpdate:
        return p.EndUpdate();
    case unit::BeginUpdate:
        return p.BeginUpdate(arg);
    case unit::WriteSourceSettings: {
        InputEq* sources[SetupModel::kSources];
        // data is optional here: either an array of kSources pointers or null, which sends the
        // model's own sources.
        if (data)
            std::copy_n(static_cast<InputEq* const*>(data), SetupModel::kSources, sources);
        else
            Sources(sources);
        return p.WriteSourceSettings(sources);
    }
    case unit::SelectActiveSource:
        return p.SelectActiveSource(arg);
    case unit::WriteEqEnable:
        if (!data)
            return device::NullPointer;
        return p.WriteEqEnable(channel, arg, *static_cast<const int*>(data));
    case unit::WriteDynamicEq:
        if (!memory || !data)
            return device::NullPointer;
        return p.WriteDynamicEq(channel, memory->dynamicEqEnable, static_cast<const DynamicEq*>(data), 1);
    case unit::WriteAutoAux: {
        if (!data)
            return device::NullPointer;
        const AutoAuxSettings aux = *static_cast<const AutoAuxSettings*>(data);
        return p.WriteAutoAux(&aux);
    }
    case unit::WriteGongSignal: {
        if (!data)
            return device::NullPointer;
        const GongSignalSettings gong = *static_cast<const GongSignalSettings*>(data);
        return p.WriteGongSignal(&gong);
    }
    case unit::WriteDelays: {
        if (!data)
            return device::NullPointer;
        const auto* src = static_cast<const InputEq*>(data);
        return p.WriteDelays(src->delayFlagA, src->delayA, src->delayFlagB, src->delayB);
    }
    case unit::WriteInputConfig:
        // The channel is passed twice, and the inputs are those of the model's first source
        // whatever arg is.
        return p.WriteInputConfig(channel, channel, arg, m.sources[0]->inputs);
    case unit::WriteBassBoost:
        if (!memory || !data)
            return device::NullPointer;
        return p.WriteBassBoost(channel, memory->bassBoostEnable, static_cast<const BellPair*>(data), 1);
    case unit::ResetMemory:
        return ResetMemoryWithCrossovers(channel);
    case unit::WriteInputTable:
        if (!data)
            return device::NullPointer;
        return p.WriteInputTable(static_cast<const double*>(data));
    case unit::PollStatus:
        // This is the overload with an argument. The one without, run by the link timer, passes 0
        // while a sensitivity page is visible and 1 otherwise.
        return PollStatus(arg);
    case unit::ReadAutoAux:
        if (!data)
            return device::NullPointer;
        return p.ReadAutoAux(static_cast<AutoAuxSettings*>(data));
    case unit::ReadGongSignal:
        if (!data)
            return device::NullPointer;
        return p.ReadGongSignal(static_cast<GongSignalSettings*>(data));
    case unit::ReadDelays: {
        if (!data)
            return device::NullPointer;
        auto* src = static_cast<InputEq*>(data);
        // The mode goes both ways: the caller's value, or 0 without inout, is handed to the read
        // and the resulting one is returned. The alignment is recomputed after a failed read too.
        int mode = inout ? *inout : 0;
        const int rc = p.ReadDelays(&src->delayFlagA, src->delayA, &src->delayFlagB, src->delayB, &mode);
        if (inout)
            *inout = mode;
        src->UpdateInputAlignment();
        return rc;
    }
    case unit::StoreSettings: {
        SetBusy(1, 1, 0);
        const int rc = p.StoreSettings();
        // The busy state ends before the message is shown. The message appears only on success and
        // when arg asks for it; a failure is left to ApplyResultPolicy.
        SetBusy(0, 0, 0);
        if (rc == 0 && arg)
            ShowMessage(33, kIconInformation, 0, MessageText(33));
        return rc;
    }
    case unit::SelectMemory:
        return p.SelectMemory(channel);
    case unit::SelectPreset:
        return p.SelectPreset(channel, arg);
    case unit::ResetUnit:
        return p.ResetUnit();
    case unit::WritePowerOnHiLevel:
        return p.WritePowerOnHiLevel(arg);
    case unit::WriteMemoryTable:
        if (!data)
            return device::NullPointer;
        return p.WriteMemoryTable(static_cast<const MemoryBank*>(data));
    case unit::WritePowerDelay:
        if (!data)
            return device::NullPointer;
        // data points to two consecutive ints, the same layout that ReadPowerDelay fills.
        return p.WritePowerDelay(static_cast<const int*>(data)[0], static_cast<const int*>(data)[1]);
    case unit::WriteFlagEF:
        return p.WriteFlagEF(arg);
    case unit::ReadPowerDelay:
        if (!data)
            return device::NullPointer;
        return p.ReadPowerDelay(static_cast<int*>(data), static_cast<int*>(data) + 1);
    default:
        return kUnknownCode;
    }
}

// Resets one memory in the unit and then writes the model's crossovers for it again, all inside
// one BeginUpdate and EndUpdate pair. The model itself is not changed.
int Quenta2App::ResetMemoryWithCrossovers(int memory) {
    device::DeviceProtocol& p = *protocol_;
    if (memory < 0 || memory >= MemoryBank::kMemories)
        return device::NullPointer;
    int rc = p.BeginUpdate(0);
    if (rc != 0)
        return rc;
    rc = p.ResetMemory(memory);
    if (rc != 0)
        return rc;
    // The memory's filter mode decides which of the two crossover forms is sent; the other pointer
    // is passed as null.
    const int fir = model_->bank->memories[memory]->firMode;
    for (auto& o : model_->outputs) {
        // A negative channel number marks an output without a channel, which has no equaliser
        // position to look up.
        if (o->channelNumber < 0)
            continue;
        int position = 0, index = 0, surround = 0;
        model_->GetEqPositionOfChannel(o->channelNumber, &position, &index, &surround);
        const OutputMemoryBlock& b = o->blocks[memory];
        // Entry 0 is the block's own flag and the rest start at zero. The second group begins at 1
        // and the third at 5, so the second can have at most four entries and the third at most
        // five.
        int flags[10] = {b.crossoverFlag};
        std::copy(std::begin(b.crossoverFlags2), std::end(b.crossoverFlags2), flags + 1);
        std::copy(std::begin(b.crossoverFlags3), std::end(b.crossoverFlags3), flags + 5);
        // The crossover-link flag travels where the whole-setup write puts it.
        if (p.WriteCrossover(memory, position, index, surround, b.eqLink, fir ? nullptr : b.iir.get(),
                             fir ? b.fir.get() : nullptr, flags) != 0)
            break;
    }
    return p.EndUpdate();
}

// Leaves 1024 values in data whichever firmware answers, so the buffer must hold 1024 doubles even
// when the unit sends only 513. Older firmware's values are converted in place; the longer
// response is kept as received.
int Quenta2App::ReadResponseConverted(int memory, int* inout, double* data) {
    const int n = UnitFirmwareBuild(-1) < MinFirmwareBuild(device::feature::kFullResponse, -1) ? 513 : 1024;
    FirstFailure r;
    // The first block the unit does not answer ends the read: each block waits the link's
    // time-out, and the GUI thread waits for them all.
    for (int k = 0; k < (n + 7) / 8 && !r.failed; ++k)
        r.Add(protocol_->ReadAutoEqValues(memory, *inout, k, data + 8 * k, std::min(8, n - 8 * k)));
    // After a failure data holds the blocks read so far, unconverted, and must not be used as a
    // response.
    if (r.failed)
        return r.result;
    if (n == 513) {
        // The unit sent a magnitude spectrum: spread it into a packed 1024-point spectrum with
        // zero imaginary parts, transform it back and centre the zero-phase impulse.
        data[1023] = data[512];
        // The loop must run downwards because source and target share the buffer: going up, j = 1
        // would zero data[2] before j = 2 reads it. Value 512 is moved to the end beforehand
        // because j = 256 overwrites its place. In the packed form bin j has its real part at 2j -
        // 1 and its imaginary part at 2j.
        for (int j = 511; j >= 1; --j) {
            data[2 * j - 1] = data[j];
            data[2 * j] = 0.0;
        }
        // The order is 10, as 1024 is 2 to the 10th. The small addition keeps floor from giving 9
        // if the quotient of the logarithms lands just below 10.
        const int order = static_cast<int>(std::floor(std::log(1024.0) / std::log(2.0) + 0.0001));
        dsp::RealFft(order).Inverse(data, data);
        // Swapping the halves moves the impulse's peak from sample 0 to sample 512.
        std::swap_ranges(data, data + 512, data + 512);
    }
    return r.result;
}

// Reads up to 513 values, but stops as soon as the unit reports an end. inout, if given, must have
// room for two ints: the end value and the more flag.
int Quenta2App::ReadBlock9AWithEnd(int arg, int channel, int* inout, double* data) {
    if (inout)
        inout[0] = inout[1] = 0;
    int end = 0, more = 1;
    FirstFailure r;
    for (int k = 0; k <= 64; ++k) {
        // end and more are carried from block to block, so the caller gets what the last request
        // left in them. If the end comes with the first block, only the first 8 places of data
        // were offered to the read and the rest keep their old contents.
        r.Add(protocol_->ReadBlock9A(arg, channel, k, data + 8 * k, std::min(8, 513 - 8 * k), &end, &more));
        if (end != 0)
            break;
    }
    if (inout) {
        inout[0] = end;
        inout[1] = more;
    }
    return r.result;
}

} // namespace app
