// Reads of the sources and MASTER's inputs. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/curve_fill.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/read_decode.h"
#include "model/setup/input_eq.h"

#include <algorithm>

namespace device {

namespace {

// Crossover byte: bits 0-2 low-pass slope code, bit 3 low-pass on, bits 4-6 high-pass slope
// code, bit 7 high-pass on.
struct CrossoverByte {
    // kind is 0 for neither filter, 1 for low-pass alone, 2 for high-pass alone and 3 for both.
    int kind, lowPassSlope, highPassSlope;
};

// A slope code of 0 to 7 becomes 6 to 48 in steps of 6, also for a filter that is off. For 0x9B
// the low-pass code is 3 and the high-pass code 1, both switched on, which gives kind 3 with
// slopes 24 and 12.
CrossoverByte DecodeCrossoverByte(uint8_t b) {
    return {((b >> 7) & 1) * 2 + ((b >> 3) & 1), (b & 7) * 6 + 6, ((b >> 4) & 7) * 6 + 6};
}

// Masks off the upper bits, some of which newer builds use for the points' types: 0x06 gives code
// 2 and so state 5.
int FlattenerState(int code) {
    static const int kStates[4] = {0, 1, 5, 6};
    return kStates[code & 3];
}

} // namespace

// Byte 1 holds the input type in its low three bits and the availability of sources 1, 2 and 3 in
// bits 3, 4 and 6. The available field of source 0 is left alone.
void DecodeSourceSettings(const ReplyBytes& r, InputEq* const sources[4]) {
    InputEq& master = *sources[0];
    const int type = r.U8(1) & 7;
    master.inputMode = type;
    sources[1]->available = r.Bit(1, 3);
    sources[2]->available = r.Bit(1, 4);
    sources[3]->available = r.Bit(1, 6);
    // Type 1 brings twelve channel codes in bytes 2 to 13, type 0 six in bytes 2 to 7. With
    // another type the count and tables keep their earlier contents.
    if (type == 1) {
        master.inputCount = 12;
        for (int n = 0; n < 12; ++n)
            master.table12[n] = DeviceProtocol::ChannelCodeToOutputIndex(r.U8(2 + size_t(n)));
    } else if (type == 0) {
        master.inputCount = 6;
        for (int n = 0; n < 6; ++n)
            master.table6[n] = DeviceProtocol::ChannelCodeToOutputIndex(r.U8(2 + size_t(n)));
    }
}

// An Ok without a received reply returns before the decoder, so the caller's fields stay as they
// were. The other reads in this file treat a missing reply the same way.
int DeviceProtocol::ReadSourceSettings(InputEq* const sources[4]) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadSourceSettings, 14, r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeSourceSettings(r.View(), sources);
    return Ok;
}

void DecodeInputConfig(const ReplyBytes& r, unsigned build, int* configValue, InputRecord inputs[6]) {
    *configValue = r.Bit(1, 0);
    // Builds with feature 214 have one more flag byte, which moves the correction bits from byte 2
    // to byte 3. Within each byte input i uses bit i + 1, so input 2 is bit 3.
    const bool current = BuildHasFeature(build, 214);
    const bool longBlock = BuildHasFeature(build, 274);
    for (int i = 0; i < 6; ++i) {
        InputRecord& in = inputs[i];
        in.flagA = r.Bit(1, i + 1);
        in.flagB = current ? r.Bit(2, i + 1) : 0;
        // The bits the configuration write sends back from these fields.
        in.correctionFlat = r.Bit(current ? 3 : 2, i + 1);
        if (longBlock)
            in.longBlockFlag = r.Bit(4, i + 1);
    }
}

int DeviceProtocol::ReadInputConfig(int* configValue, InputRecord inputs[6]) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadInputConfig, HasFeature(274) ? 5 : 4, r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeInputConfig(r.View(), Build(), configValue, inputs);
    return Ok;
}

void DecodeSensitivity(const ReplyBytes& r, unsigned build, double* value, int* range) {
    *value = r.U8(2);
    // Codes 0, 1 and 2 mean ranges 0, 3 and 6. For other codes, and for builds without the
    // feature, the range stays as the caller set it.
    if (BuildHasFeature(build, 220)) {
        switch (r.U8(3) & 7) {
        case 0:
            *range = 0;
            break;
        case 1:
            *range = 3;
            break;
        case 2:
            *range = 6;
            break;
        default:
            break;
        }
    }
}

// The second request byte carries the source in bits 0 to 2 and the input in bits 3 to 6: input 5
// of source 2 gives 42.
int DeviceProtocol::ReadSensitivity(int source, int input, double* value, int* range) {
    Reply r;
    const int rc = Read({kOpReadSensitivity, static_cast<uint8_t>(((input & 0x0F) << 3) | (source & 7))},
                        HasFeature(220) ? 4 : 3, ReplyCodeOf(kOpReadSensitivity), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeSensitivity(r.View(), Build(), value, range);
    return Ok;
}

void DecodeInputTable(const ReplyBytes& r, double values[12]) {
    for (int n = 0; n < 12; ++n)
        values[n] = r.U8(1 + size_t(n));
}

int DeviceProtocol::ReadInputTable(double values[12]) {
    std::vector<uint8_t> request(11, 0);
    request[0] = kOpReadInputTable;
    Reply r;
    const int rc = Read(std::move(request), 31, ReplyCodeOf(kOpReadInputTable), r);
    if (rc == Ok && r.received)
        DecodeInputTable(r.View(), values);
    return rc;
}

namespace {

// The frequencies a crossover of the unit passes all with.
constexpr double kPassAllLowPass = 20000.0;
constexpr double kPassAllHighPass = 10.0;
// No crossover of a unit running at 96 kHz lies above half of it.
constexpr double kHighestFrequency = 48000.0;

// A crossover frequency as the unit sent it, or passAll for one that is no number or lies
// outside what a unit holds: the measurement maths turn frequencies into FFT bins.
double UnitFrequency(double value, double passAll) {
    // A NaN fails both comparisons and so ends as passAll. Turned round into a test for values out
    // of range, the condition would let it through.
    return value >= 0.0 && value <= kHighestFrequency ? value : passAll;
}

} // namespace

// Six crossover bytes are followed by six low-pass floats from byte 7 and six high-pass floats
// from byte 31. Input 2 therefore has its data at 3, 15 and 39, and the last float ends the
// 55-byte reply.
void DecodeInputCrossovers(const ReplyBytes& r, InputRecord inputs[6]) {
    for (int i = 0; i < 6; ++i) {
        const CrossoverByte c = DecodeCrossoverByte(r.U8(1 + size_t(i)));
        inputs[i].crossoverKind = c.kind;
        inputs[i].crossoverLowPassSlope = c.lowPassSlope;
        inputs[i].crossoverHighPassSlope = c.highPassSlope;
        inputs[i].crossoverLowPassFrequency = UnitFrequency(r.F32(7 + 4 * size_t(i)), kPassAllLowPass);
        inputs[i].crossoverHighPassFrequency = UnitFrequency(r.F32(31 + 4 * size_t(i)), kPassAllHighPass);
    }
}

int DeviceProtocol::ReadInputCrossovers(int selectorBit, InputRecord inputs[6]) {
    // A code of 0 or more from Precheck ends the call at once; a negative one means go on.
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Nothing is sent to builds without the feature. Their inputs get kind 0 with zero
    // frequencies, not the pass-all values, so the kind has to be looked at first.
    if (!HasFeature(234)) {
        for (int i = 0; i < 6; ++i) {
            inputs[i].crossoverKind = 0;
            inputs[i].crossoverLowPassFrequency = inputs[i].crossoverHighPassFrequency = 0.0;
            inputs[i].crossoverLowPassSlope = inputs[i].crossoverHighPassSlope = 0;
        }
        return Ok;
    }
    Reply r;
    const int rc = Exchange({kOpReadInputCrossovers, static_cast<uint8_t>((selectorBit & 1) << 7)}, 55,
                            ReplyCodeOf(kOpReadInputCrossovers), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeInputCrossovers(r.View(), inputs);
    return Ok;
}

void DecodeCrossovers12(const ReplyBytes& r, BandLimitFilter records[12]) {
    for (int i = 0; i < 12; ++i) {
        BandLimitFilter& f = records[i];
        const CrossoverByte c = DecodeCrossoverByte(r.U8(1 + size_t(i)));
        f.kind = c.kind;
        f.lowPassSlope = c.lowPassSlope;
        f.highPassSlope = c.highPassSlope;
        // The clamp works on accepted values too: 30000 passes UnitFrequency but is stored as
        // 20000, and a high-pass of 4 becomes 10.
        f.lowPassFrequency =
            std::min(UnitFrequency(r.F32(14 + 4 * size_t(i)), kPassAllLowPass), kPassAllLowPass);
        f.highPassFrequency =
            std::max(UnitFrequency(r.F32(66 + 4 * size_t(i)), kPassAllHighPass), kPassAllHighPass);
        if (f.kind == 0 || f.kind == 2)
            f.lowPassFrequency = 20000.0;
        if (f.kind == 0 || f.kind == 1)
            f.highPassFrequency = 10.0;
    }
}

int DeviceProtocol::ReadCrossovers12(int selectorBit, BandLimitFilter records[12]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!HasFeature(234)) {
        for (int i = 0; i < 12; ++i)
            records[i] = BandLimitFilter{0, 0.0, 0.0, 0, 0};
        return Ok;
    }
    Reply r;
    const int rc = Exchange({kOpReadCrossovers12, static_cast<uint8_t>((selectorBit & 1) << 7)}, 118,
                            ReplyCodeOf(kOpReadCrossovers12), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeCrossovers12(r.View(), records);
    return Ok;
}

void DecodeSourceInputPeq(const ReplyBytes& r, unsigned build, int* flagA, int* flagB, int* flagC, int* flagD,
                          PeqCurve* curve9, PeqCurve* curve4, EqSection* extra) {
    // Builds without feature 214 send a short reply with one switch for both flags. curve4 and
    // extra are left untouched there.
    if (!BuildHasFeature(build, 214)) {
        *flagA = *flagB = r.Bit(1, 3);
        *flagC = 0;
        *flagD = 1;
        FillFoldedCurve(*curve9, r, 2, 22, 42, 5);
        return;
    }
    *flagA = r.Bit(1, 3);
    *flagB = r.Bit(1, 4);
    *flagC = r.Bit(1, 5);
    *flagD = BuildHasFeature(build, 255) ? r.Bit(158, 4) : 1;
    // The three start offsets lie 52 bytes apart, room for 13 four-byte values: nine for curve9,
    // then four for curve4. That is why curve4 starts 36 bytes later, at 38, 90 and 142.
    FillCurve(*curve9, r, 2, 54, 106, 9, true, true);
    FillCurve(*curve4, r, 38, 90, 142, 4, false, true);
    if (BuildHasFeature(build, 234)) {
        // No type, phase or bandwidth is decoded for this section, so its present ones are handed
        // back to Set.
        const SectionRecord& s = extra->section;
        extra->Set(s.type, r.Bit(158, 0), r.F32(159), r.Db(167), s.phase, r.F32(163), s.bandwidth);
    }
}

int DeviceProtocol::ReadSourceInputPeq(int source, int input, int* flagA, int* flagB, int* flagC, int* flagD,
                                       PeqCurve* curve9, PeqCurve* curve4, EqSection* extra) {
    uint8_t address = static_cast<uint8_t>(source & 7);
    if (HasFeature(255))
        address = static_cast<uint8_t>(address | (input << 5));
    const size_t length = HasFeature(234) ? 171 : HasFeature(214) ? 158 : 62;
    Reply r;
    const int rc = Read({kOpReadSourceInputPeq, address}, length, ReplyCodeOf(kOpReadSourceInputPeq), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeSourceInputPeq(r.View(), Build(), flagA, flagB, flagC, flagD, curve9, curve4, extra);
    return Ok;
}

void DecodeSourceInputGeq(const ReplyBytes& r, int* flagA, int* flagB, int* flagD, GraphicEq31* graphic) {
    *flagA = r.Bit(1, 3);
    *flagB = r.Bit(1, 4);
    *flagD = r.Bit(2, 4);
    // From byte 3 to the end of the 127-byte reply are 124 bytes, four for each of 31 bands.
    FillGraphic(*graphic, r, 3);
}

int DeviceProtocol::ReadSourceInputGeq(int source, int input, int* flagA, int* flagB, int* flagD,
                                       GraphicEq31* graphic) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!HasFeature(288))
        return FirmwareTooOld;
    Reply r;
    const int rc = Exchange({kOpReadSourceInputGeq, static_cast<uint8_t>(((input & 7) << 5) | (source & 7))},
                            127, ReplyCodeOf(kOpReadSourceInputGeq), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeSourceInputGeq(r.View(), flagA, flagB, flagD, graphic);
    return Ok;
}

void DecodeFlattener(const ReplyBytes& r, unsigned build, FlattenerPoint sections[4], int* state,
                     int* secondSet) {
    const bool current = BuildHasFeature(build, 274);
    *state = FlattenerState(r.U8(2));
    // A clear bit 5 announces a second set, and it counts only on builds with the feature. A
    // caller that does not want to know passes null.
    if (secondSet)
        *secondSet = current && !r.Bit(1, 5) ? 1 : 0;
    // States 1 and 6 leave the points as they were. In 0 and 5 the type of point k comes from bit
    // 2 + k of byte 2, so point 3 uses bit 5.
    if (*state == 0 || *state == 5) {
        // The read's order: frequency, phase, Q (the write sends frequency, Q, phase).
        for (int k = 0; k < 4; ++k) {
            FlattenerPoint& p = sections[k];
            p.frequency = r.F32(3 + 4 * size_t(k));
            p.value = r.F32(19 + 4 * size_t(k));
            p.q = r.F32(35 + 4 * size_t(k));
            p.type = current && r.Bit(2, 2 + k) ? 6 : 5;
        }
    }
}

int DeviceProtocol::ReadFlattener(int selectorBit, int set, int input, FlattenerPoint sections[4], int* state,
                                  int* secondSet) {
    uint8_t address = static_cast<uint8_t>((input & 7) | ((selectorBit & 1) << 7));
    if (HasFeature(274))
        address = static_cast<uint8_t>(address | ((set & 1) << 6));
    Reply r;
    const int rc = Read({kOpReadFlattener, address}, 51, ReplyCodeOf(kOpReadFlattener), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeFlattener(r.View(), Build(), sections, state, secondSet);
    return Ok;
}

void DecodeDelays(const ReplyBytes& r, unsigned build, int* flag1, int values[12], int* flag2, int bits[12],
                  int* valueMode) {
    *flag1 = r.Bit(1, 0);
    *flag2 = r.Bit(1, 2);
    *valueMode = r.Bit(1, 1) ? 0 : 1;
    // Bit 1 says that the reply carries values. If it is clear, valueMode becomes 1 and both
    // arrays keep what they held.
    if (r.Bit(1, 1)) {
        for (int n = 0; n < 12; ++n)
            values[n] = r.I32(2 + 4 * size_t(n));
        // The twelve bits are packed from byte 50: n = 9 is bit 1 of byte 51, the last byte of the
        // longer reply.
        if (BuildHasFeature(build, 214))
            for (int n = 0; n < 12; ++n)
                bits[n] = r.BitOf(50, n);
    }
}

int DeviceProtocol::ReadDelays(int* flag1, int values[12], int* flag2, int bits[12], int* valueMode) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Builds without the feature are taken to have no delays: everything is zeroed, valueMode
    // included, and Ok is returned without an exchange.
    if (!HasFeature(147)) {
        *flag1 = *flag2 = *valueMode = 0;
        std::fill(values, values + 12, 0);
        std::fill(bits, bits + 12, 0);
        return Ok;
    }
    Reply r;
    const int rc = Exchange({kOpReadDelays}, HasFeature(214) ? 52 : 50, ReplyCodeOf(kOpReadDelays), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeDelays(r.View(), Build(), flag1, values, flag2, bits, valueMode);
    return Ok;
}

} // namespace device
