// Reads of the memories' own settings, the settings they share, and the measurement result
// blocks. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/curve_fill.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/read_decode.h"
#include "model/setup/memory_bank.h"

namespace device {

namespace {

// The memory number fills the top three bits, so memory 3 gives 0x60. A number above 7 loses its
// upper bits in the cast. The low five bits stay clear for ReadAutoEqCurve and ReadAutoEqValues to
// OR in a curve code.
uint8_t MemorySelector(int memory) {
    return static_cast<uint8_t>(memory << 5);
}

// Curve type 1 travels as 4, type 2 as 1, any other as 0.
uint8_t CurveTypeCode(int type) {
    return type == 1 ? 4 : type == 2 ? 1 : 0;
}

// Values are four bytes apart from byte 3, so the eighth starts at byte 31. A count above 8 leaves
// the remaining entries of values untouched.
void StoreBlock(const ReplyBytes& r, double* values, int count) {
    for (int k = 0; k < count && k < 8; ++k)
        values[k] = r.F32(3 + 4 * size_t(k));
}

} // namespace

void DecodeMasterLevels(const ReplyBytes& r, double* level1, double* level2) {
    *level1 = DeviceProtocol::GainByteToDb(r.U8(1));
    *level2 = DeviceProtocol::LevelByteToDb(r.U8(2));
}

int DeviceProtocol::ReadMasterLevels(double* level1, double* level2) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadMasterLevels, 3, r);
    // Ok can come back without a reply, so both conditions are needed before decoding. Otherwise
    // the caller's levels stay as they were.
    if (rc == Ok && r.received)
        DecodeMasterLevels(r.View(), level1, level2);
    return rc;
}

// Bit 0 is the enable and bits 1 and 2 form a mode of 0 to 3: 0x05 gives enable 1 and mode 2.
void DecodeEqEnable(const ReplyBytes& r, int* enable, int* mode) {
    *enable = r.Bit(1, 0);
    *mode = (r.U8(1) >> 1) & 3;
}

int DeviceProtocol::ReadEqEnable(int memory, int* enable, int* mode) {
    Reply r;
    const int rc = Read({kOpReadEqEnable, MemorySelector(memory)}, 2, ReplyCodeOf(kOpReadEqEnable), r);
    if (rc == Ok && r.received)
        DecodeEqEnable(r.View(), enable, mode);
    return rc;
}

void DecodeMemoryGeq(const ReplyBytes& r, int* curveFlag, GraphicEq31* graphic) {
    *curveFlag = r.Bit(1, 4);
    FillGraphic(*graphic, r, 3);
}

int DeviceProtocol::ReadMemoryGeq(int memory, int* curveFlag, GraphicEq31* graphic) {
    // A Precheck result of zero or more ends the call and goes back to the caller as it is; only a
    // negative one lets the exchange start.
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!HasFeature(288))
        return FirmwareTooOld;
    Reply r;
    const int rc =
        Exchange({kOpReadMemoryGeq, MemorySelector(memory)}, 127, ReplyCodeOf(kOpReadMemoryGeq), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeMemoryGeq(r.View(), curveFlag, graphic);
    return Ok;
}

void DecodePeqCurve(const ReplyBytes& r, unsigned build, int* curveFlag, PeqCurve* curve, EqSection* extra) {
    *curveFlag = r.Bit(1, 4);
    // Three runs of five 4-byte values start at bytes 2, 22 and 42. The last run ends at byte 61,
    // which is why the extra section begins at 62.
    FillCurve(*curve, r, 2, 22, 42, 5, true, false, true);
    if (BuildHasFeature(build, 234)) {
        const SectionRecord& s = extra->section;
        // The reply holds no type, phase or bandwidth for this section, so the record's own values
        // are passed back in to survive the Set.
        extra->Set(s.type, r.Bit(62, 0), r.F32(63), r.Db(71), s.phase, r.F32(67), s.bandwidth);
    }
}

int DeviceProtocol::ReadPeqCurve(int memory, int* curveFlag, PeqCurve* curve, EqSection* extra) {
    Reply r;
    // The length must hang on the same feature as the extra section in DecodePeqCurve, which reads
    // up to byte 74.
    const int rc = Read({kOpReadPeqCurve, MemorySelector(memory)}, HasFeature(234) ? 75 : 62,
                        ReplyCodeOf(kOpReadPeqCurve), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodePeqCurve(r.View(), Build(), curveFlag, curve, extra);
    return Ok;
}

// Byte 2 bit 0 wins over byte 1 bit 4, so the mode is 2 when both are set. The curve sits one byte
// later than in DecodePeqCurve because the flags take two bytes here.
void DecodeAutoEqCurve(const ReplyBytes& r, int* mode, PeqCurve* curve) {
    *mode = r.Bit(2, 0) ? 2 : r.Bit(1, 4) ? 1 : 0;
    FillCurve(*curve, r, 3, 23, 43, 5, true, false, true);
}

int DeviceProtocol::ReadAutoEqCurve(int memory, int curveType, int* mode, PeqCurve* curve) {
    Reply r;
    // Memory and curve type share one byte: memory 2 with curve type 1 sends 0x40 | 4 = 0x44.
    const int rc =
        Read({kOpReadAutoEqCurve, static_cast<uint8_t>(MemorySelector(memory) | CurveTypeCode(curveType))},
             63, ReplyCodeOf(kOpReadAutoEqCurve), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeAutoEqCurve(r.View(), mode, curve);
    return Ok;
}

void DecodeDynamicEq(const ReplyBytes& r, unsigned build, int* enable, DynamicEq* eq) {
    const bool current = BuildHasFeature(build, 292);
    *enable = r.Bit(1, 0);
    eq->SetMode(current ? (r.U8(1) >> 1) & 3 : 0);
    eq->SetThreshold(0, r.Db(2));
    eq->SetThreshold(1, r.Db(6));
    for (int band = 0; band < 3; ++band) {
        // The first levels of the three bands lie at 10, 14 and 18, the second levels at 22, 26
        // and 30.
        eq->SetBandLevel(band, 0, r.Db(10 + 4 * size_t(band)));
        eq->SetBandLevel(band, 1, r.Db(22 + 4 * size_t(band)));
    }
    eq->SetSplitFrequency(0, r.F32(34));
    eq->SetSplitFrequency(1, r.F32(38));
    // Byte 50 exists only in the 56-byte reply; the older one ends at byte 49, so its options are
    // set to 0 without reading.
    const int options[2] = {current ? r.Bit(50, 0) : 0, current ? r.Bit(50, 1) : 0};
    eq->SetOptions(options);
    // The bands are designed last, once the mode, thresholds, levels, split frequencies and
    // options are all in place.
    eq->DesignBands();
}

int DeviceProtocol::ReadDynamicEq(int memory, int* enable, DynamicEq* eq) {
    Reply r;
    const int rc = Read({kOpReadDynamicEq, MemorySelector(memory)}, HasFeature(292) ? 56 : 50,
                        ReplyCodeOf(kOpReadDynamicEq), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeDynamicEq(r.View(), Build(), enable, eq);
    return Ok;
}

void DecodeBassBoost(const ReplyBytes& r, unsigned build, int* enable, BellPair* pair) {
    const bool current = BuildHasFeature(build, 292);
    *enable = r.Bit(1, 4);
    pair->modeValue = current ? r.Bit(1, 3) : 0;
    pair->frequency = r.F32(2);
    pair->q = r.F32(6);
    pair->gain = r.Db(10);
    // The reply carries no filter type, so pair->type must be set before decoding.
    DesignEqSection(pair->type, pair->frequency, pair->gain, pair->q, 0.0, 0.0, &pair->coefficients1,
                    kUnitSampleRate);
    // Both designs share type, frequency and q and differ only in gain. Without the feature the
    // reply ends after the gain at byte 10, and secondGain, level and coefficients2 keep their
    // earlier contents.
    if (current) {
        pair->secondGain = r.Db(14);
        pair->level = r.Db(18);
        DesignEqSection(pair->type, pair->frequency, pair->secondGain, pair->q, 0.0, 0.0,
                        &pair->coefficients2, kUnitSampleRate);
    }
}

int DeviceProtocol::ReadBassBoost(int memory, int* enable, BellPair* pair) {
    Reply r;
    const int rc = Read({kOpReadBassBoost, MemorySelector(memory)}, HasFeature(292) ? 41 : 14,
                        ReplyCodeOf(kOpReadBassBoost), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeBassBoost(r.View(), Build(), enable, pair);
    return Ok;
}

void DecodeAutoAux(const ReplyBytes& r, unsigned build, int optionLevel, AutoAuxSettings* aux) {
    auto has = [build](int feature) { return BuildHasFeature(build, feature); };
    const bool extended = has(306);
    const uint8_t b = r.U8(1);
    aux->on = b & 1;
    aux->selector = (b >> 1) & 7;
    aux->switchA = (b >> 4) & 1;
    if (has(277))
        aux->switchB = (b >> 5) & 1;
    // The top two bits are read in three ways. With feature 330, 2 gives type 1, and 3 gives type
    // 2 only above option level 2, otherwise 0. With 306 alone, 2 and 3 both give type 1. Older
    // units get type 0.
    const int top = b >> 6;
    if (has(330))
        aux->type = top == 2 ? 1 : top == 3 ? (optionLevel > 2 ? 2 : 0) : 0;
    else if (extended)
        aux->type = top >> 1;
    else
        aux->type = 0;
    aux->byteA = r.U8(2);
    aux->byteB = r.U8(3);
    aux->levelA = r.Db(4);
    aux->plainValue = r.F32(8);
    aux->levelB = r.Db(12);
    if (extended) {
        aux->byteC = r.U8(16);
        aux->byteD = r.U8(17);
        aux->levelC = r.Db(18);
    } else {
        // The 16-byte reply ends with levelB, so these three fields get fixed values instead of
        // keeping what an earlier read left.
        aux->byteC = 2;
        aux->byteD = 1;
        aux->levelC = -40.0;
    }
    // The steps are not in the reply; they follow from the build alone, and DecodeGongSignal picks
    // its own two by the same features, 213 and 307.
    if (!has(213)) {
        aux->stepA = aux->stepB = aux->stepC = aux->stepD = 1.0;
    } else if (!has(307)) {
        aux->stepA = 1.0, aux->stepB = 10.0, aux->stepC = 1.0, aux->stepD = 20.0;
    } else {
        aux->stepA = 2.0, aux->stepB = 20.0, aux->stepC = 2.0, aux->stepD = 40.0;
    }
}

int DeviceProtocol::ReadAutoAux(AutoAuxSettings* aux) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadAutoAux, HasFeature(306) ? 31 : 16, r);
    if (rc != Ok || !r.received)
        return rc;
    // The type depends on optionLevel_, so that member must already hold the unit's level when
    // this read runs.
    DecodeAutoAux(r.View(), Build(), optionLevel_, aux);
    return Ok;
}

void DecodeGongSignal(const ReplyBytes& r, unsigned build, GongSignalSettings* gong) {
    gong->on = r.Bit(1, 0);
    gong->byteA = r.U8(2);
    gong->byteB = r.U8(3);
    gong->level = r.Db(4);
    if (!BuildHasFeature(build, 213))
        gong->stepE = gong->stepF = 1.0;
    else if (!BuildHasFeature(build, 307))
        gong->stepE = 1.0, gong->stepF = 10.0;
    else
        gong->stepE = 2.0, gong->stepF = 20.0;
}

int DeviceProtocol::ReadGongSignal(GongSignalSettings* gong) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // While firmwareUpdate_ is set, nothing is sent and the caller gets Ok with gong unchanged.
    if (firmwareUpdate_)
        return Ok;
    Reply r;
    const int rc = Exchange({kOpReadGongSignal}, 8, ReplyCodeOf(kOpReadGongSignal), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeGongSignal(r.View(), Build(), gong);
    return Ok;
}

void DecodeAutoEqValues(const ReplyBytes& r, double* values, int count) {
    StoreBlock(r, values, count);
}

int DeviceProtocol::ReadAutoEqValues(int memory, int curveType, int block, double* values, int count) {
    Reply r;
    const int rc =
        Read({kOpReadAutoEqValues, static_cast<uint8_t>(MemorySelector(memory) | CurveTypeCode(curveType)),
              static_cast<uint8_t>(block)},
             36, ReplyCodeOf(kOpReadAutoEqValues), r);
    if (rc == Ok && r.received)
        DecodeAutoEqValues(r.View(), values, count);
    return rc;
}

void DecodeBlock9A(const ReplyBytes& r, double* values, int count, int* status, int* state) {
    // The top two bits of byte 1 index this table and bits 3 to 5 are the status. 0x80 gives
    // status 0 and state 5, and the values are stored. With any other status the state is still
    // written but the values are not.
    static const int kStates[4] = {0, 1, 5, 6};
    *status = (r.U8(1) >> 3) & 7;
    *state = kStates[r.U8(1) >> 6];
    if (*status == 0)
        StoreBlock(r, values, count);
}

// The status is cleared before the exchange, so 0 does not by itself show that values arrived; a
// failed call leaves it at 0 too, with state and values untouched. The selector bit travels as bit
// 7 of the block byte: block 5 with selector 1 sends 0x85, and block numbers are cut to seven
// bits.
int DeviceProtocol::ReadBlock9A(int selectorBit, int channel, int block, double* values, int count,
                                int* status, int* state) {
    *status = 0;
    Reply r;
    const int rc = Read({kOpReadBlock9A, static_cast<uint8_t>(channel & 7),
                         static_cast<uint8_t>((block & 0x7F) | ((selectorBit & 1) << 7))},
                        35, ReplyCodeOf(kOpReadBlock9A), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeBlock9A(r.View(), values, count, status, state);
    return Ok;
}

void DecodeBlock9C(const ReplyBytes& r, double* values, int count) {
    StoreBlock(r, values, count);
}

// Unlike in ReadBlock9A, the selector bit goes with the channel: channel 2 with selector 1 sends
// 0x82. The block number then has a whole byte to itself, followed by a zero byte.
int DeviceProtocol::ReadBlock9C(int selectorBit, int channel, int block, double* values, int count) {
    Reply r;
    const int rc = Read({kOpReadBlock9C, static_cast<uint8_t>((channel & 7) | ((selectorBit & 1) << 7)),
                         static_cast<uint8_t>(block), 0},
                        36, ReplyCodeOf(kOpReadBlock9C), r);
    if (rc == Ok && r.received)
        DecodeBlock9C(r.View(), values, count);
    return rc;
}

} // namespace device
