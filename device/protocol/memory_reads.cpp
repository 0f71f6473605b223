// Reads of the memories' own settings, the settings they share, and the measurement result
// blocks. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/curve_fill.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/reply.h"
#include "model/setup/memory_bank.h"

namespace device {

namespace {

uint8_t MemorySelector(int memory) {
    return static_cast<uint8_t>(memory << 5);
}

// Curve type 1 travels as 4, type 2 as 1, any other as 0.
uint8_t CurveTypeCode(int type) {
    return type == 1 ? 4 : type == 2 ? 1 : 0;
}

void StoreBlock(const DeviceProtocol::Reply& r, double* values, int count) {
    for (int k = 0; k < count && k < 8; ++k)
        values[k] = r.F32(3 + 4 * size_t(k));
}

} // namespace

int DeviceProtocol::ReadMasterLevels(double* level1, double* level2) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadMasterLevels, 3, r);
    if (rc == Ok && r.received) {
        *level1 = GainByteToDb(r.U8(1));
        *level2 = LevelByteToDb(r.U8(2));
    }
    return rc;
}

int DeviceProtocol::ReadEqEnable(int memory, int* enable, int* mode) {
    Reply r;
    const int rc = Read({kOpReadEqEnable, MemorySelector(memory)}, 2, ReplyCodeOf(kOpReadEqEnable), r);
    if (rc == Ok && r.received) {
        *enable = r.Bit(1, 0);
        *mode = (r.U8(1) >> 1) & 3;
    }
    return rc;
}

int DeviceProtocol::ReadMemoryGeq(int memory, int* curveFlag, GraphicEq31* graphic) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!HasFeature(288))
        return FirmwareTooOld;
    Reply r;
    const int rc =
        Exchange({kOpReadMemoryGeq, MemorySelector(memory)}, 127, ReplyCodeOf(kOpReadMemoryGeq), r);
    if (rc != Ok || !r.received)
        return rc;
    *curveFlag = r.Bit(1, 4);
    FillGraphic(*graphic, r, 3);
    return Ok;
}

int DeviceProtocol::ReadPeqCurve(int memory, int* curveFlag, PeqCurve* curve, EqSection* extra) {
    const bool withSection = HasFeature(234);
    Reply r;
    const int rc = Read({kOpReadPeqCurve, MemorySelector(memory)}, withSection ? 75 : 62,
                        ReplyCodeOf(kOpReadPeqCurve), r);
    if (rc != Ok || !r.received)
        return rc;
    *curveFlag = r.Bit(1, 4);
    FillCurve(*curve, r, 2, 22, 42, 5, true, false, true);
    if (withSection) {
        const SectionRecord& s = extra->section;
        extra->Set(s.type, r.Bit(62, 0), r.F32(63), r.Db(71), s.phase, r.F32(67), s.bandwidth);
    }
    return Ok;
}

int DeviceProtocol::ReadAutoEqCurve(int memory, int curveType, int* mode, PeqCurve* curve) {
    Reply r;
    const int rc =
        Read({kOpReadAutoEqCurve, static_cast<uint8_t>(MemorySelector(memory) | CurveTypeCode(curveType))},
             63, ReplyCodeOf(kOpReadAutoEqCurve), r);
    if (rc != Ok || !r.received)
        return rc;
    *mode = r.Bit(2, 0) ? 2 : r.Bit(1, 4) ? 1 : 0;
    FillCurve(*curve, r, 3, 23, 43, 5, true, false, true);
    return Ok;
}

int DeviceProtocol::ReadDynamicEq(int memory, int* enable, DynamicEq* eq) {
    const bool current = HasFeature(292);
    Reply r;
    const int rc =
        Read({kOpReadDynamicEq, MemorySelector(memory)}, current ? 56 : 50, ReplyCodeOf(kOpReadDynamicEq), r);
    if (rc != Ok || !r.received)
        return rc;
    *enable = r.Bit(1, 0);
    eq->SetMode(current ? (r.U8(1) >> 1) & 3 : 0);
    eq->SetThreshold(0, r.Db(2));
    eq->SetThreshold(1, r.Db(6));
    for (int band = 0; band < 3; ++band) {
        eq->SetBandLevel(band, 0, r.Db(10 + 4 * size_t(band)));
        eq->SetBandLevel(band, 1, r.Db(22 + 4 * size_t(band)));
    }
    eq->SetSplitFrequency(0, r.F32(34));
    eq->SetSplitFrequency(1, r.F32(38));
    const int options[2] = {current ? r.Bit(50, 0) : 0, current ? r.Bit(50, 1) : 0};
    eq->SetOptions(options);
    eq->DesignBands();
    return Ok;
}

int DeviceProtocol::ReadBassBoost(int memory, int* enable, BellPair* pair) {
    const bool current = HasFeature(292);
    Reply r;
    const int rc =
        Read({kOpReadBassBoost, MemorySelector(memory)}, current ? 41 : 14, ReplyCodeOf(kOpReadBassBoost), r);
    if (rc != Ok || !r.received)
        return rc;
    *enable = r.Bit(1, 4);
    pair->modeValue = current ? r.Bit(1, 3) : 0;
    pair->frequency = r.F32(2);
    pair->q = r.F32(6);
    pair->gain = r.Db(10);
    DesignEqSection(pair->type, pair->frequency, pair->gain, pair->q, 0.0, 0.0, &pair->coefficients1,
                    kUnitSampleRate);
    if (current) {
        pair->secondGain = r.Db(14);
        pair->level = r.Db(18);
        DesignEqSection(pair->type, pair->frequency, pair->secondGain, pair->q, 0.0, 0.0,
                        &pair->coefficients2, kUnitSampleRate);
    }
    return Ok;
}

int DeviceProtocol::ReadAutoAux(AutoAuxSettings* aux) {
    const bool extended = HasFeature(306);
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadAutoAux, extended ? 31 : 16, r);
    if (rc != Ok || !r.received)
        return rc;
    const uint8_t b = r.U8(1);
    aux->on = b & 1;
    aux->selector = (b >> 1) & 7;
    aux->switchA = (b >> 4) & 1;
    if (HasFeature(277))
        aux->switchB = (b >> 5) & 1;
    const int top = b >> 6;
    if (HasFeature(330))
        aux->type = top == 2 ? 1 : top == 3 ? (optionLevel_ > 2 ? 2 : 0) : 0;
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
        aux->byteC = 2;
        aux->byteD = 1;
        aux->levelC = -40.0;
    }
    if (!HasFeature(213)) {
        aux->stepA = aux->stepB = aux->stepC = aux->stepD = 1.0;
    } else if (!HasFeature(307)) {
        aux->stepA = 1.0, aux->stepB = 10.0, aux->stepC = 1.0, aux->stepD = 20.0;
    } else {
        aux->stepA = 2.0, aux->stepB = 20.0, aux->stepC = 2.0, aux->stepD = 40.0;
    }
    return Ok;
}

int DeviceProtocol::ReadGongSignal(GongSignalSettings* gong) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (firmwareUpdate_)
        return Ok;
    Reply r;
    const int rc = Exchange({kOpReadGongSignal}, 8, ReplyCodeOf(kOpReadGongSignal), r);
    if (rc != Ok || !r.received)
        return rc;
    gong->on = r.Bit(1, 0);
    gong->byteA = r.U8(2);
    gong->byteB = r.U8(3);
    gong->level = r.Db(4);
    if (!HasFeature(213))
        gong->stepE = gong->stepF = 1.0;
    else if (!HasFeature(307))
        gong->stepE = 1.0, gong->stepF = 10.0;
    else
        gong->stepE = 2.0, gong->stepF = 20.0;
    return Ok;
}

int DeviceProtocol::ReadAutoEqValues(int memory, int curveType, int block, double* values, int count) {
    Reply r;
    const int rc =
        Read({kOpReadAutoEqValues, static_cast<uint8_t>(MemorySelector(memory) | CurveTypeCode(curveType)),
              static_cast<uint8_t>(block)},
             36, ReplyCodeOf(kOpReadAutoEqValues), r);
    if (rc == Ok && r.received)
        StoreBlock(r, values, count);
    return rc;
}

int DeviceProtocol::ReadBlock9A(int selectorBit, int channel, int block, double* values, int count,
                                int* status, int* state) {
    *status = 0;
    Reply r;
    const int rc = Read({kOpReadBlock9A, static_cast<uint8_t>(channel & 7),
                         static_cast<uint8_t>((block & 0x7F) | ((selectorBit & 1) << 7))},
                        35, ReplyCodeOf(kOpReadBlock9A), r);
    if (rc != Ok || !r.received)
        return rc;
    static const int kStates[4] = {0, 1, 5, 6};
    *status = (r.U8(1) >> 3) & 7;
    *state = kStates[r.U8(1) >> 6];
    if (*status == 0)
        StoreBlock(r, values, count);
    return Ok;
}

int DeviceProtocol::ReadBlock9C(int selectorBit, int channel, int block, double* values, int count) {
    Reply r;
    const int rc = Read({kOpReadBlock9C, static_cast<uint8_t>((channel & 7) | ((selectorBit & 1) << 7)),
                         static_cast<uint8_t>(block), 0},
                        36, ReplyCodeOf(kOpReadBlock9C), r);
    if (rc == Ok && r.received)
        StoreBlock(r, values, count);
    return rc;
}

} // namespace device
