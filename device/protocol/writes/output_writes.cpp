// Output channel writes: levels, crossovers, delays, link switches and the channel map.
// Each clears the settings-stored flag on success. Gates name feature codes.
#include "device/link_packet.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/writes/request.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"

namespace device {

namespace {

// Packs output channel settings into requests and sends them, with feature gates choosing the
// message length and the fields that go in. Channel numbers, not places in the output list, decide
// where a channel's data lands. The two code helpers serve the crossover write: slopes go in steps
// of 6, so 6 becomes 0, 24 becomes 3 and 48 becomes 7, while anything from 0 to 5 wraps to 7 as
// well.
int SlopeCode(int slope) {
    return (slope / 6 - 1) & 7;
}
// Types 1 to 4 become 0 to 3 to fit two bits; 0 wraps to 3, the same code as type 4.
int PassCode(int passType) {
    return (passType - 1) & 3;
}

// Holds what the IIR and FIR crossovers have in common, so WriteCrossover packs either kind with
// the same code; the family exists only for IIR and is handled apart.
struct CrossoverFields {
    int passType, lowPassSlope, highPassSlope, invert;
    double lowPassFrequency, highPassFrequency;
};

} // namespace

int DeviceProtocol::WriteOutputGain(int memory, const int mask[13], int relative, double levelDb) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0x82, 8);
    q.Byte(1, MemorySelector(memory) | (relative & 1) << 4);
    // The 13 channel bits run over bytes 2 and 3, so the gain starts at byte 4.
    for (int k = 0; k < SetupModel::kChannels; ++k)
        q.BitOf(2, k, mask[k] & 1);
    q.F32(4, DbToLinear(levelDb));
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteCrossover(int memory, int position, int index, int surround, int eqLink,
                                   const IirCrossover* iir, const FirCrossover* fir, const int* flags,
                                   const int* passThrough) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // One of the two crossovers is enough, and if both are given the IIR one is sent.
    if (!iir && !fir)
        return NullPointer;
    // Opcode 0x88 is used only for an FIR crossover on units without feature 220.
    const uint8_t opcode = !iir && !HasFeature(220) ? 0x88 : 0x81;
    WriteRequest q(opcode, HasFeature(265) ? 16 : 12);
    q.Byte(1, (memory & 7) << 5 | (index & 3) << 3 | (position & 7));
    const CrossoverFields c =
        iir ? CrossoverFields{iir->passType, iir->lowPassSlope,     iir->highPassSlope,
                              iir->invert,   iir->lowPassFrequency, iir->highPassFrequency}
            : CrossoverFields{fir->passType, fir->lowPassSlope,     fir->highPassSlope,
                              fir->invert,   fir->lowPassFrequency, fir->highPassFrequency};
    // Byte 2 is built up in steps: family in bits 5 to 7, pass type in bits 3 and 4, surround in
    // bit 1 and pass-through in bit 0.
    int b2 = PassCode(c.passType) << 3;
    if (iir)
        b2 |= (iir->family & 7) << 5;
    if (HasFeature(220)) {
        // The caller's value comes first. Without it the bank decides, giving 1 only if its flag
        // is on and its pass-through memory is this one; with no application either, 0 is sent.
        int through = 0;
        if (passThrough) {
            through = *passThrough;
        } else if (application_) {
            const MemoryBank& bank = *Model().bank;
            through = bank.passThroughFlag && bank.passThroughMemory == memory ? 1 : 0;
        }
        b2 |= through & 1;
    }
    if (HasFeature(255))
        b2 |= (surround & 1) << 1;
    q.Byte(2, b2);
    // Low-pass slope 24, high-pass slope 12, link on and no inversion give 3 + 8 + 64 = 0x4B.
    q.Byte(3, SlopeCode(c.lowPassSlope) | SlopeCode(c.highPassSlope) << 3 | (eqLink & 1) << 6 |
                  (c.invert & 1) << 7);
    q.F32(4, c.lowPassFrequency);
    q.F32(8, c.highPassFrequency);
    if (flags) {
        // The four second flags, then entries 3 and 2 of the third ones.
        int b12 = 0;
        // Entries 1 to 4 become bits 0 to 3, entry 8 bit 4 and entry 7 bit 5, so flags needs at
        // least nine ints.
        for (int i = 0; i < 4; ++i)
            b12 |= (flags[1 + i] & 1) << i;
        b12 |= (flags[8] & 1) << 4 | (flags[7] & 1) << 5;
        q.Byte(12, b12);
    } else {
        q.Byte(12, 0xFF);
    }
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteOutputDelay(int memory, int channel, const OutputDelay* delay) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0x83, 18);
    q.Byte(1, MemorySelector(memory, channel));
    q.I32(2, delay->distance);
    q.I32(6, delay->delay);
    q.I32(10, delay->trim);
    // The sum goes along with its parts: delay 480 and trim -20 send 460.
    q.I32(14, delay->delay + delay->trim);
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteDelayTrims(int memory, OutputChannel* const outputs[20]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0x8C, 54);
    q.Byte(1, MemorySelector(memory));
    for (int i = 0; i < SetupModel::kOutputs; ++i) {
        const OutputChannel& o = *outputs[i];
        // Channel 3 lands at byte 14 wherever its output stands in the list. Unused outputs and
        // numbers outside 0 to 12 are skipped, which keeps the write inside the 54 bytes, and if
        // two outputs share a number the later one wins.
        if (o.used && o.channelNumber >= 0 && o.channelNumber < SetupModel::kChannels)
            q.I32(2 + 4 * size_t(o.channelNumber), o.blocks[memory & 7].delay->trim);
    }
    return SendWrite(q.Take(), kAckUpper, true);
}

// Channel 5 with both switches on is sent as 0x35.
int DeviceProtocol::WriteChannelLink(int channel, int switchA, int switchB) {
    return Write({0x85, uint8_t((channel & 0x0F) | (switchA & 1) << 4 | (switchB & 1) << 5)}, kAckUpper,
                 true);
}

int DeviceProtocol::WriteChannelMap(int firFlag, int passThrough, int kind, const int channelValues[13],
                                    int eqKind, OutputChannel* const outputs[20]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const bool roles = HasFeature(220);
    // Twin units share channel numbers: the other unit's outputs would overwrite this one's.
    const bool twin = WorkingMode() == 3;
    WriteRequest q(0xC5, HasFeature(255) ? 48 : roles ? 29 : 18);
    // Channels that no output claims keep the value 31, so this must run before the outputs are
    // entered.
    if (roles)
        for (size_t n = 16; n <= 28; ++n)
            q.Byte(n, 31);
    for (int i = 0; i < SetupModel::kOutputs; ++i) {
        const OutputChannel& o = *outputs[i];
        const int c = o.channelNumber;
        if (!o.used || c < 0 || c >= SetupModel::kChannels)
            continue;
        // If twinUnit_ is 1, only outputs with unitIndex 1 pass; otherwise only the others do.
        if (twin && (o.unitIndex == 1) != (twinUnit_ == 1))
            continue;
        int code = 0, flag = 0;
        SpeakerToDeviceCode(o.group, o.role, &code, &flag);
        q.Byte(1 + size_t(c), code);
        q.BitOf(14, c, o.channelFlag & 1);
        // The newer form has a byte per channel from 16 to 28. The older one has a single bit per
        // channel there, which fits in its last two bytes.
        if (roles)
            q.Byte(16 + size_t(c), o.role);
        else
            q.BitOf(16, c, flag & 1);
    }
    q.Bit(15, 7, firFlag & 1);
    // The channel values lie at bytes 29 to 35, which only the 48-byte form has.
    if (HasFeature(255) && passThrough) {
        q.Bit(15, 6, 1);
        int packed[7] = {};
        // Two channels share a byte, the even one in the low half: channels 4 and 5 go to byte 31,
        // and channel 12 sits alone in the low half of byte 35.
        for (int k = 0; k < SetupModel::kChannels; ++k)
            packed[k / 2] |= (channelValues[k] & 0x0F) << (k % 2 == 0 ? 0 : 4);
        for (size_t i = 0; i < 7; ++i)
            q.Byte(29 + i, packed[i]);
    }
    if (HasFeature(267))
        q.Bit(15, 5, kind == 3);
    // These bits use the free upper half of byte 35 and are set after that byte has been written
    // whole above.
    if (HasFeature(288)) {
        q.Bit(35, 4, kind == 4);
        q.Bit(35, 5, eqKind == 1);
    }
    return SendWrite(q.Take(), kAckUpper, true);
}

} // namespace device
