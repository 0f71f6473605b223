// Writes of the equalisers that act on a whole memory. Gates name feature codes.
#include "device/link_packet.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/writes/request.h"
#include "model/setup/memory_bank.h"

#include <algorithm>

namespace device {

namespace {

// Band curve 1 travels as 4, curve 2 as 1, curve 0 as 0.
int CurveCode(int curve) {
    // The codes fit in bits 0 to 2, so WriteAutoEqCurve can combine them with its other fields in
    // byte 1. Any other curve number gives 0.
    return curve == 1 ? 4 : curve == 2 ? 1 : 0;
}

// Up to five bands of a curve from `first`: frequencies, then Qs 20 bytes on, then linear
// gains 40 bytes on; the last band sent goes as a shelf.
void PutFiveBands(WriteRequest& q, size_t first, const PeqCurve& curve) {
    // A longer curve is cut after its fifth band, and a shorter one leaves the remaining places
    // unwritten.
    const int n = std::min(curve.GetBandCount(), 5);
    for (int i = 0; i < n; ++i) {
        const double gain = curve.GetBandGain(i, 1);
        const double f = curve.GetBandFrequency(i);
        // With first = 2, band 3 has its frequency at byte 14, its Q at 34 and its gain at 54. The
        // fifth gain ends at byte 61, which fixes the 62-byte form of WritePeqCurve.
        const size_t at = first + 4 * size_t(i);
        q.F32(at, i == n - 1 ? ShelfFrequency(f, gain) : f);
        q.F32(at + 20, curve.GetBandQ(i));
        q.F32(at + 40, DbToLinear(gain));
    }
}

} // namespace

// The enable flag is bit 0 and the mode bits 1 and 2, so enable 1 with mode 2 adds 5 to the memory
// selector.
int DeviceProtocol::WriteEqEnable(int memory, int enable, int mode) {
    return Write({0xC6, uint8_t(MemorySelector(memory) | (enable & 1) | (mode & 3) << 1)}, kAckUpper, true);
}

int DeviceProtocol::WriteDynamicEq(int memory, int enable, const DynamicEq* eq, int markChanged) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // The newer form sends the model's mode and appends bytes from 50 on; the older one has a
    // fixed mode of 1.
    const bool current = HasFeature(292);
    WriteRequest q(0xC8, current ? 56 : 50);
    const int mode = current ? eq->GetMode() : 1;
    q.Byte(1, MemorySelector(memory) | (enable & 1) | (mode & 3) << 1);
    q.F32(2, DbToLinear(eq->GetThreshold(0)));
    q.F32(6, DbToLinear(eq->GetThreshold(1)));
    // The first level of the three bands goes to bytes 10, 14 and 18, the second to 22, 26 and 30,
    // so the split frequencies can start at 34.
    for (int band = 0; band < 3; ++band) {
        q.F32(10 + 4 * size_t(band), DbToLinear(eq->GetBandLevel(band, 0)));
        q.F32(22 + 4 * size_t(band), DbToLinear(eq->GetBandLevel(band, 1)));
    }
    q.F32(34, eq->GetSplitFrequency(0));
    q.F32(38, eq->GetSplitFrequency(1));
    q.F32(42, 1.0);
    q.F32(46, 1.0);
    if (current) {
        int options[2] = {};
        eq->GetOptions(options);
        q.Byte(50, (options[0] & 1) | (options[1] & 1) << 1);
    }
    return SendWrite(q.Take(), kAckUpper, markChanged != 0);
}

int DeviceProtocol::WriteBassBoost(int memory, int enable, const BellPair* pair, int markChanged) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Both forms agree up to byte 13. The newer one adds the mode in bit 3 of byte 1, the second
    // gain and the level; the older one drops all three.
    const bool current = HasFeature(292);
    // The unit takes the gains of the single-precision values.
    auto linear = [](double db) { return DbToLinear(static_cast<float>(db)); };
    WriteRequest q(0xCE, current ? 41 : 14);
    int b1 = MemorySelector(memory) | (enable & 1) << 4;
    if (current)
        b1 |= (pair->modeValue & 1) << 3;
    q.Byte(1, b1);
    q.F32(2, pair->frequency);
    q.F32(6, pair->q);
    q.F32(10, linear(pair->gain));
    if (current) {
        q.F32(14, linear(pair->secondGain));
        q.F32(18, linear(pair->level));
    }
    return SendWrite(q.Take(), kAckUpper, markChanged != 0);
}

int DeviceProtocol::WritePeqCurve(int memory, int flagA, int flagB, int graphicSelector,
                                  const PeqCurve* curve, const EqSection* section) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Feature 234 adds 13 bytes: a flag byte at 62 and three floats. Only then are flagA and flagB
    // sent and section read, so section may be null for older units, while curve is needed in both
    // cases.
    const bool withSection = HasFeature(234);
    WriteRequest q(0xCC, withSection ? 75 : 62);
    int b1 = MemorySelector(memory) | (graphicSelector & 1) << 4;
    if (withSection)
        b1 |= (flagB & 1) << 1;
    q.Byte(1, b1);
    PutFiveBands(q, 2, *curve);
    if (withSection) {
        const SectionRecord& s = section->section;
        q.Byte(62, (s.enabled & 1) | (flagA & 1) << 1);
        q.F32(63, s.frequency);
        q.F32(67, s.q);
        q.F32(71, DbToLinear(s.gain));
    }
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteMemoryGeq(int memory, int graphicSelector, const GraphicEq31* graphic) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // The caller gets an error here, not Ok, so it can tell that the gains were not sent.
    if (!HasFeature(288))
        return FirmwareTooOld;
    // Thirty-one floats from byte 3 on end at byte 126.
    WriteRequest q(0x2C, 127);
    q.Byte(1, MemorySelector(memory) | (graphicSelector & 1) << 4);
    for (int k = 0; k < GraphicEq31::kBands; ++k)
        q.F32(3 + 4 * size_t(k), DbToLinear(graphic->bands[k].gain));
    return SendWrite(q.Take(), kAckUpper, true);
}

int DeviceProtocol::WriteAutoEqValues(int curve, const int memoryMask[8], int block, const double* values,
                                      int count) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0x86, 36);
    for (int m = 0; m < MemoryBank::kMemories; ++m)
        q.Bit(1, m, memoryMask[m] & 1);
    q.Byte(2, CurveCode(curve));
    q.Byte(3, block & 0x7F);
    // The message has room for eight floats, from byte 4 to 35. A count of 12 sends eight and a
    // negative one none; values must hold at least the number sent.
    for (int k = 0; k < std::clamp(count, 0, 8); ++k)
        q.F32(4 + 4 * size_t(k), values[k]);
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteAutoEqCurve(int memory, int curve, int curveMode, const PeqCurve* bands) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0x87, 63);
    // Mode 1 is carried here by bits 3 and 4: curve 2 in mode 1 adds 0x19 to the selector. Modes
    // other than 0 and 1 are marked in byte 2 instead, and all of those look alike to the unit.
    q.Byte(1, MemorySelector(memory) | CurveCode(curve) | (curveMode == 1 ? 0x18 : 0));
    q.Byte(2, curveMode != 0 && curveMode != 1 ? 1 : 0);
    // The bands start one byte later than in WritePeqCurve because byte 2 is taken, hence 63
    // bytes.
    PutFiveBands(q, 3, *bands);
    return SendWrite(q.Take(), kAckUpper, false);
}

} // namespace device
