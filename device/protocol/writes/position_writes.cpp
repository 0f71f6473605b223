// Speaker-position equaliser writes and the all-pass sections the output channels carry.
// Each clears the settings-stored flag on success. Gates name feature codes.
#include "device/link_packet.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/writes/request.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"

namespace device {

namespace {

// Sends equaliser sections for a speaker position, singly or as a full set, along with graphic and
// folded parametric curves. Feature 214 selects the newer layouts, which carry filter types. Types
// 5 and 6 are the all-pass ones: their value is a phase and not a gain. While the model has
// all-pass enabled, WriteEqBand sends such a section as disabled, and WriteAllPassSections sends
// it to an output channel at the same position.
bool IsAllPass(const SectionRecord& s) {
    return s.type == 5 || s.type == 6;
}
// Position codes 2 and 3 stand for two positions each, so writers using PositionCode also send
// this as a separate bit.
bool IsSurround(int position) {
    return position == 7 || position == 8;
}
// Positions 7 and 8 become 2 and 3, and the rest keep their low three bits.
int PositionCode(int position) {
    return position == 7 ? 2 : position == 8 ? 3 : position & 7;
}

// Address byte of 0x80, 0x84 and 0x24.
int PositionAddress(int memory, int position, int enableValue, int linkFlag) {
    // Bit 3 means off, so it is set when enableValue is 0. Memory 2, position 7, link on and
    // enableValue 0 give 0x40 + 0x10 + 0x08 + 2 = 0x5A.
    return (memory & 7) << 5 | (linkFlag & 1) << 4 | (enableValue == 0 ? 0x08 : 0) | PositionCode(position);
}

// The Q as sent where a notch goes by its bandwidth.
double NotchQ(const SectionRecord& s) {
    // A notch at 1000 with bandwidth 50 goes out with Q 20; type 7 therefore needs a nonzero
    // bandwidth.
    return s.type == 7 ? s.frequency / s.bandwidth : s.q;
}
// The value as sent where an all-pass section goes by its phase.
double SectionValue(const SectionRecord& s) {
    // The phase is sent as it stands, without the conversion from decibels that a gain gets.
    return IsAllPass(s) ? s.phase : DbToLinear(s.gain);
}

// Sections in the order the unit numbers them: 0, 12, then 1 to 11.
int WireSection(int slot) {
    // Slot 2 is section 1 and slot 12 is section 11. The older layout stops at slot 10, which is
    // section 9.
    return slot == 0 ? 0 : slot == 1 ? 12 : slot - 1;
}

} // namespace

// unitSection counts in the unit's order, see WireSection, so the numbers 11 and 12 refused for
// older units are the model's sections 10 and 11.
int DeviceProtocol::WriteEqBand(int memory, int position, int unitSection, int enableValue, int linkFlag,
                                const SectionRecord* section) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const bool current = HasFeature(214);
    // Sections 10 and 11 do not exist in the old form.
    if (!current && unitSection > 10)
        return Ok;
    const SectionRecord& s = *section;
    WriteRequest q(0x80, current ? 16 : 15);
    q.Byte(1, PositionAddress(memory, position, enableValue, linkFlag));
    // An all-pass section reaches the unit through the output channel instead.
    const int enabled = s.enabled && !(application_ && Model().allPassEnabled && IsAllPass(s));
    // Number 3, enabled, at position 8 gives 0x33.
    q.Byte(2, (unitSection & 0x0F) | (enabled ? 0x10 : 0) | (IsSurround(position) ? 0x20 : 0));
    // The filter type takes byte 3 and moves the floats up by one. The older form has no type, so
    // it sends the plain Q and gain whatever the section's type is.
    if (current) {
        q.Byte(3, ModelToUnitFilterType(s.type));
        q.F32(4, s.frequency);
        q.F32(8, NotchQ(s));
        q.F32(12, SectionValue(s));
    } else {
        q.F32(3, s.frequency);
        q.F32(7, s.q);
        q.F32(11, DbToLinear(s.gain));
    }
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WritePositionEq(int memory, int position, int enableValue, int linkFlag,
                                    const ParametricEq13* eq) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // The newer form groups all frequencies, then all Qs, then all values: 10 + 3 * 52 = 166
    // bytes. The older one keeps the three floats of a section together: 5 + 11 * 12 = 137.
    const bool current = HasFeature(214);
    const SectionRecord* s = eq->sections;
    WriteRequest q(0x84, current ? 166 : 137);
    q.Byte(1, PositionAddress(memory, position, enableValue, linkFlag));
    // The enable bits follow the unit's order too: sections 0 and 12 first, then 1 to 6 in bits 2
    // to 7.
    q.Bit(2, 0, s[0].enabled);
    q.Bit(2, 1, s[12].enabled);
    for (int k = 1; k <= 6; ++k)
        q.Bit(2, k + 1, s[k].enabled);
    if (current) {
        for (int k = 7; k <= 11; ++k)
            q.Bit(3, k - 7, s[k].enabled);
        q.Bit(3, 7, IsSurround(position));
        int types[6] = {};
        // Types go two to a byte from byte 4, odd sections in the low half. Sections 1 and 2 share
        // byte 4, and section 11 is alone in byte 9.
        for (int k = 1; k <= 11; ++k)
            types[(k - 1) / 2] |= ModelToUnitFilterType(s[k].type) << (k % 2 == 1 ? 0 : 4);
        for (size_t i = 0; i < 6; ++i)
            q.Byte(4 + i, types[i]);
        for (int slot = 0; slot < ParametricEq13::kSections; ++slot) {
            const int k = WireSection(slot);
            // Sections 0 and 12 have no type in this message, so they go out with plain Q and
            // gain.
            const bool outer = k == 0 || k == 12;
            const size_t at = 4 * size_t(slot);
            // Slot 1, which is section 12, has its frequency at byte 14, its Q at 66 and its value
            // at 118.
            q.F32(10 + at, s[k].frequency);
            q.F32(62 + at, outer ? s[k].q : NotchQ(s[k]));
            q.F32(114 + at, outer ? DbToLinear(s[k].gain) : SectionValue(s[k]));
        }
    } else {
        for (int k = 7; k <= 9; ++k)
            q.Bit(4, k - 7, s[k].enabled);
        for (int slot = 0; slot < 11; ++slot) {
            const SectionRecord& x = s[WireSection(slot)];
            const size_t at = 5 + 12 * size_t(slot);
            q.F32(at, x.frequency);
            q.F32(at + 4, x.q);
            q.F32(at + 8, DbToLinear(x.gain));
        }
    }
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WritePositionGeq(int memory, int position, int enableValue, int linkFlag,
                                     const GraphicEq31* graphic) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!HasFeature(288))
        return FirmwareTooOld;
    WriteRequest q(0x24, 127);
    q.Byte(1, PositionAddress(memory, position, enableValue, linkFlag));
    // The address byte alone could not tell position 7 from position 2.
    q.Bit(2, 7, IsSurround(position));
    for (int k = 0; k < GraphicEq31::kBands; ++k)
        q.F32(3 + 4 * size_t(k), DbToLinear(graphic->bands[k].gain));
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WritePositionPeq(int memory, int position, int flagA, int flagB, const ParametricEq13* eq,
                                     const GraphicEq31*, int linkFlag, int enableValue, const PeqCurve* curve,
                                     int curveEnable) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const bool current = HasFeature(214);
    const SectionRecord* s = eq->sections;
    // Nine or five places are kept for curve bands, and sections 0 to 2 follow them. Twelve
    // entries of four bytes make the blocks start at 4, 52 and 100 and end at 148; eight entries
    // give 3, 35, 67 and 99. The limit, the offsets and the message size must change together.
    const int limit = current ? 9 : 5;
    const size_t frequencies = current ? 4 : 3, qs = current ? 52 : 35, values = current ? 100 : 67;
    WriteRequest q(0x8B, current ? 148 : 99);
    // The position goes in three bits as it stands, without the Surround mapping.
    q.Byte(1, (memory & 7) << 5 | (curveEnable == 0 ? 0x10 : 0) | (enableValue == 0 ? 0x08 : 0) |
                  (position & 7));
    const int last = curve->GetBandCount() - 1;
    int b2 = (linkFlag & 1) | (s[0].enabled & 1) << 1 | (s[1].enabled & 1) << 2 | (s[2].enabled & 1) << 3 |
             (flagA & 1) << 4 | (flagB & 1) << 5;
    if (HasFeature(255))
        b2 |= (curve->IsBandEnabled(last) ? 1 : 0) << 7;
    q.Byte(2, b2);
    // Only sections 1 and 2 have their types sent, in the low and high half of byte 3.
    if (current)
        q.Byte(3, ModelToUnitFilterType(s[1].type) | ModelToUnitFilterType(s[2].type) << 4);
    // In the newer form section 1 is entry 10, with its frequency at byte 44, its Q at 92 and its
    // value at 140.
    auto put = [&](int entry, double f, double qv, double value) {
        const size_t at = 4 * size_t(entry);
        q.F32(frequencies + at, f);
        q.F32(qs + at, qv);
        q.F32(values + at, value);
    };
    PutFoldedBands(q, *curve, limit, frequencies, qs, values);
    for (int k = 0; k < 3; ++k)
        put(limit + k, s[k].frequency, NotchQ(s[k]), SectionValue(s[k]));
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteAllPassSection(int memory, int channel, int flag, const SectionRecord* section) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Ok is also the answer when the unit lacks the feature or the model has all-pass off, and
    // nothing is sent then.
    if (!HasFeature(214) || !application_ || !Model().allPassEnabled)
        return Ok;
    WriteRequest q(0x8E, 16);
    // Bit 4 is inverted: a flag of 0 sets it, which is what WriteAllPassSections passes.
    q.Byte(1, MemorySelector(memory, channel) | (flag == 0 ? 0x10 : 0));
    q.Bit(2, 2, section->enabled);
    q.Byte(3, ModelToUnitFilterType(section->type));
    q.F32(4, section->frequency);
    q.F32(8, section->q);
    q.F32(12, section->phase);
    return SendWrite(q.Take(), kAckUpper, true);
}

// A negative section stands for all sections and any other value for that one alone. Sections that
// are not all-pass are passed over.
int DeviceProtocol::WriteAllPassSections(int memory, int section, const InputChannelEq* container,
                                         OutputChannel* const outputs[20]) {
    if (!application_ || !Model().allPassEnabled)
        return Ok;
    const ParametricEq13& eq = *container->slots[memory & 7].peq;
    int rc = Ok;
    for (int i = 0; i < ParametricEq13::kSections; ++i) {
        if ((section >= 0 && i != section) || !IsAllPass(eq.sections[i]))
            continue;
        for (int o = 0; o < SetupModel::kChannels; ++o) {
            const OutputChannel& out = *outputs[o];
            const OutputMemoryBlock& b = out.blocks[memory & 7];
            // An output matches if it has the container's position and its block for this memory
            // names section i, in allPassA for an enabled section and in allPassB for a disabled
            // one. The first match takes the section and ends the search; without a match nothing
            // is sent for it.
            if (out.positionIndex != container->positionIndex ||
                (eq.sections[i].enabled ? b.allPassA : b.allPassB) != i)
                continue;
            rc = WriteAllPassSection(memory, out.channelNumber, 0, &eq.sections[i]);
            break;
        }
    }
    return rc;
}

} // namespace device
