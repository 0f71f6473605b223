// Writes of the sources and the MASTER inputs. Gates name feature codes.
#include "device/link_packet.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/writes/request.h"
#include "model/setup/input_eq.h"

#include <algorithm>

namespace device {

namespace {

// Kind in bits 3 and 7, the first slope code in bits 0-2, the second in bits 4-6.
int CrossoverByte(int kind, int firstSlope, int secondSlope) {
    // The slopes must be multiples of 6 from 6 to 48, giving codes 0 to 7. Kind 1 with slopes 24
    // and 12 gives 0x08 | 3 | 1 << 4 = 0x1B. A slope of 0 would wrap to 7, the code of 48.
    static const int kKinds[4] = {0x00, 0x08, 0x80, 0x88};
    return kKinds[kind & 3] | ((firstSlope / 6 - 1) & 7) | ((secondSlope / 6 - 1) & 7) << 4;
}

// Only 3 and 6 have codes of their own; any other range is sent as 0.
int RangeCode(int range) {
    return range == 3 ? 1 : range == 6 ? 2 : 0;
}

// Up to 8 floats from byte 3; opcode, selector and block number before them.
int PutBlock(WriteRequest& q, int input, int block, const double* values, int count) {
    q.Byte(1, input & 7);
    q.Byte(2, block);
    // The clamp keeps the floats within the eight places of a block. A short block leaves the
    // remaining places zero, and the count returned tells the caller whether a first value was
    // put.
    const int n = std::clamp(count, 0, 8);
    for (int k = 0; k < n; ++k)
        q.F32(3 + 4 * size_t(k), values[k]);
    return n;
}

} // namespace

int DeviceProtocol::WriteSourceSettings(InputEq* const sources[4]) {
    // A negative result from Precheck lets the write go on; zero or more ends it and is returned
    // as the write's own result. The other writes below start the same way.
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const InputEq& master = *sources[0];
    WriteRequest q(0xC2, 14);
    // The mode takes bits 0-2 and the availability of sources 1, 2 and 3 goes to bits 3, 4 and 6.
    // Mode 1 with sources 1 and 3 available gives 0x01 | 0x08 | 0x40 = 0x49.
    q.Byte(1, (master.inputMode & 7) | (sources[1]->available & 1) << 3 | (sources[2]->available & 1) << 4 |
                  (sources[3]->available & 1) << 6);
    // Mode 1 fills all twelve code bytes, mode 0 the first six; in other modes they stay zero.
    if (master.inputMode == 1)
        for (int n = 0; n < 12; ++n)
            q.Byte(2 + size_t(n), OutputIndexToChannelCode(master.table12[n]));
    else if (master.inputMode == 0)
        for (int n = 0; n < 6; ++n)
            q.Byte(2 + size_t(n), OutputIndexToChannelCode(master.table6[n]));
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteSensitivity(int source, int input, double value, int rangeCode) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const bool withRange = HasFeature(220);
    WriteRequest q(0xA0, withRange ? 4 : 3);
    q.Byte(1, (source & 7) | (input & 0x0F) << 3);
    // The fraction is cut off towards zero and a negative value goes as two's complement: -2.7
    // becomes -2 and is sent as 0xFE.
    q.Byte(2, static_cast<int>(value) & 0xFF);
    if (withRange)
        q.Byte(3, RangeCode(rangeCode));
    return SendWrite(q.Take(), kAckLower, true);
}

int DeviceProtocol::WriteInputTable(const double values[12]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Only bytes 1 to 12 are filled; the rest of the 31 stay zero but are part of the request.
    WriteRequest q(0xD0, 31);
    for (int n = 0; n < 12; ++n)
        q.Byte(1 + size_t(n), static_cast<int>(values[n]) & 0xFF);
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteInputConfig(int bit1, int bit2, int configValue, const InputRecord inputs[6]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const bool current = HasFeature(214);
    // The length decides which fields exist, since the setters drop a field past the end. The last
    // byte, for the long-block flags, is there only with feature 274.
    WriteRequest q(0xCD, HasFeature(274) ? 5 : current ? 4 : 3);
    q.Bit(1, 0, configValue & 1);
    q.Bit(1, 7, bit1 & 1);
    if (current)
        q.Bit(2, 7, bit2 & 1);
    for (int i = 0; i < InputEq::kInputs; ++i) {
        q.Bit(1, i + 1, inputs[i].flagA & 1);
        if (current) {
            q.Bit(2, i + 1, inputs[i].flagB & 1);
            q.Bit(3, i + 1, inputs[i].correctionFlat & 1);
        } else {
            // The short form has no flagB, and the correction flag takes its byte. Input i uses
            // bit i + 1 in either form.
            q.Bit(2, i + 1, inputs[i].correctionFlat & 1);
        }
        q.Bit(4, i + 1, inputs[i].longBlockFlag & 1);
    }
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteSourceInputPeq(int source, int input, int sectionFlag1, int sectionFlag2,
                                        int switch1, int switch2, int switch3, const PeqCurve* curve,
                                        int allPassSwitch, const PeqCurve* allPass,
                                        const EqSection* section) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const bool current = HasFeature(214);
    const bool withSection = HasFeature(234);
    // The lengths follow from the layout: 2 + 3 * 5 floats = 62, 2 + 3 * 13 floats = 158, and 13
    // more bytes for the section, one of flags and three floats, make 171.
    WriteRequest q(0x89, withSection ? 171 : current ? 158 : 62);
    int b1 = (source & 7) | (switch1 & 1) << 3;
    if (current)
        b1 |= (switch2 & 1) << 4 | (allPassSwitch & 1) << 5;
    if (withSection)
        b1 |= (sectionFlag2 & 1) << 6;
    q.Byte(1, b1);
    // The old form has room for five bands and none for all-pass bands, so the curve is folded and
    // allPass is not read.
    if (!current) {
        PutFoldedBands(q, *curve, 5, 2, 22, 42);
        return SendWrite(q.Take(), kAckUpper, false);
    }
    for (int e = 0; e < std::min(curve->GetBandCount(), 9); ++e) {
        const size_t at = 4 * size_t(e);
        q.F32(2 + at, curve->GetBandFrequency(e));
        q.F32(54 + at, curve->GetBandQ(e));
        q.F32(106 + at, DbToLinear(curve->GetBandGain(e, 1)));
    }
    // The all-pass bands carry their phase as it stands.
    for (int e = 0; e < std::min(allPass->GetBandCount(), 4); ++e) {
        // The all-pass bands take places 9 to 12 of the same three arrays, whatever the number of
        // curve bands. The first one's frequency lands at 2 + 4 * 9 = 38.
        const size_t at = 4 * size_t(9 + e);
        q.F32(2 + at, allPass->GetBandFrequency(e));
        q.F32(54 + at, allPass->GetBandQ(e));
        q.F32(106 + at, allPass->GetBandGain(e, 1));
    }
    if (withSection) {
        const SectionRecord& s = section->section;
        int b158 = (s.enabled & 1) | (sectionFlag1 & 1) << 1;
        // The input number is part of the request only with feature 255.
        if (HasFeature(255))
            b158 |= (switch3 & 1) << 4 | (input & 7) << 5;
        q.Byte(158, b158);
        q.F32(159, s.frequency);
        q.F32(163, s.q);
        q.F32(167, DbToLinear(s.gain));
    }
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteSourceInputGeq(int source, int input, int switch1, int switch2, int switch3,
                                        const GraphicEq31* graphic) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Reports an error instead of skipping quietly, so the caller learns that the graphic
    // equalizer was not written.
    if (!HasFeature(288))
        return FirmwareTooOld;
    WriteRequest q(0x29, 127);
    q.Byte(1, (source & 7) | (switch1 & 1) << 3 | (switch2 & 1) << 4);
    q.Byte(2, (input & 7) << 5 | (switch3 & 1) << 4);
    for (int k = 0; k < GraphicEq31::kBands; ++k)
        q.F32(3 + 4 * size_t(k), DbToLinear(graphic->bands[k].gain));
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteBlock8A(int input, int block, const double* values, int count) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0x8A, 35);
    PutBlock(q, input, block, values, count);
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteBlock90(int input, int block, const double* values, int count) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0x90, 36);
    // Has to come after PutBlock, as it overwrites the first float already put there. An empty
    // block is left as it is.
    if (PutBlock(q, input, block, values, count) > 0 && !HasFeature(283))
        q.F32(3, 0.0);
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteFlattener(int input, const FlattenerPoint record[4], int first, int second,
                                   int active) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // The fifth and sixth inputs have no flattener of their own.
    if (input >= 5)
        return Ok;
    const bool current = HasFeature(274);
    WriteRequest q(0x8D, 51);
    int b1 = input & 7;
    // Older units get the input number alone. With feature 274, input 2 with all three flags set
    // gives 2 | 0x80 | 0x40 | 0x20 = 0xE2.
    if (current)
        b1 |= (first & 1) << 7 | (second & 1) << 6 | (active & 1) << 5;
    q.Byte(1, b1);
    for (int i = 0; i < 4; ++i) {
        // Record 0 to 3 sets bit 2 to 5 when its type is 6; other types leave the bit clear.
        if (current)
            q.Bit(2, i + 2, record[i].type == 6);
        q.F32(3 + 4 * size_t(i), record[i].frequency);
        q.F32(19 + 4 * size_t(i), record[i].q);
        q.F32(35 + 4 * size_t(i), record[i].value);
    }
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteInputCrossovers(const InputRecord inputs[6]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // A unit without these crossovers has nothing to set, so the skip counts as Ok and the calling
    // sequence goes on.
    if (!HasFeature(234))
        return Ok;
    WriteRequest q(0x88, 55);
    for (int i = 0; i < InputEq::kInputs; ++i) {
        const InputRecord& r = inputs[i];
        q.Byte(1 + size_t(i),
               CrossoverByte(r.crossoverKind, r.crossoverLowPassSlope, r.crossoverHighPassSlope));
        q.F32(7 + 4 * size_t(i), r.crossoverLowPassFrequency);
        q.F32(31 + 4 * size_t(i), r.crossoverHighPassFrequency);
    }
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteCrossovers12(const BandLimitFilter filters[12]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!HasFeature(234))
        return Ok;
    // The frequency arrays start at 14 and 66, so twelve filters leave byte 13, bytes 62-65 and
    // bytes 114-117 zero.
    WriteRequest q(0x8F, 118);
    for (int i = 0; i < InputEq::kChannels; ++i) {
        const BandLimitFilter& f = filters[i];
        q.Byte(1 + size_t(i), CrossoverByte(f.kind, f.lowPassSlope, f.highPassSlope));
        q.F32(14 + 4 * size_t(i), f.lowPassFrequency);
        q.F32(66 + 4 * size_t(i), f.highPassFrequency);
    }
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteDelays(int flagA, const int* valuesA, int flagB, const int* valuesB) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!HasFeature(147))
        return Ok;
    const bool current = HasFeature(214);
    WriteRequest q(0xCB, current ? 52 : 50);
    // Either array may be null. Bits 1 and 3 tell the unit which arrays are present, so zeros left
    // by a missing array are not marked as values.
    int b1 = (flagA & 1) | (valuesA ? 0x02 : 0);
    if (current)
        b1 |= (flagB & 1) << 2 | (valuesB ? 0x08 : 0);
    q.Byte(1, b1);
    if (valuesA)
        for (int i = 0; i < 12; ++i)
            q.I32(2 + 4 * size_t(i), valuesA[i]);
    // Only the lowest bit of each B value is sent, packed into the two extra bytes of the longer
    // form: entry 9 goes to bit 1 of byte 51.
    if (current && valuesB)
        for (int i = 0; i < 12; ++i)
            q.BitOf(50, i, valuesB[i] & 1);
    return SendWrite(q.Take(), kAckUpper, true);
}

} // namespace device
