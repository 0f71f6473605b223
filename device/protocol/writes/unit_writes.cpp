// Memory selection, update brackets and the settings all memories share; the frame every
// write shares. Gates name feature codes (MinBuildForFeature).
#include "device/link_packet.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/writes/request.h"
#include "model/setup/memory_bank.h"

namespace device {

// Precheck answers below zero when the write may go ahead; zero or more is already the result, and
// nothing is sent. Methods whose bytes or sending depend on a feature or on bootLoader run
// Precheck themselves and then call SendWrite, so the check is not made twice.
int DeviceProtocol::Write(std::vector<uint8_t> request, uint8_t ack, bool clearsStored, unsigned skip) {
    if (int rc = Precheck(skip); rc >= 0)
        return rc;
    return SendWrite(std::move(request), ack, clearsStored);
}

// The writes here pair codes 0xC0 to 0xCF with kAckUpper and codes from 0xE6 up with kAckLower.
int DeviceProtocol::SendWrite(std::vector<uint8_t> request, uint8_t ack, bool clearsStored,
                              uint32_t timeoutMs) {
    const int rc = session_->Transact(linkKind_, socket_, kUnitAddress, std::move(request), 1, ack,
                                      noAck_ != 0, nullptr, true, timeoutMs, 1, false);
    // A failed write leaves settingsStored_ as it was; only an acknowledged one clears it.
    if (rc == Ok && clearsStored)
        settingsStored_ = 0;
    return rc;
}

int DeviceProtocol::BeginUpdate(int bit) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    WriteRequest q(0xC1, HasFeature(255) ? 2 : 1);
    q.Bit(1, 0, bit & 1);
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::EndUpdate() {
    return Write({0xC0}, kAckUpper, false);
}

int DeviceProtocol::SelectMemory(int memory) {
    // Only the low three bits are sent, without a range check: 9 selects the same memory as 1.
    return Write({0xE6, uint8_t(memory & 7)}, kAckLower, true);
}

int DeviceProtocol::SelectPreset(int memory, int preset) {
    // Memory in bits 0 to 2, preset in bits 3 to 5: memory 2 with preset 5 gives 0x2A.
    return Write({0xE7, uint8_t((memory & 7) | (preset & 7) << 3)}, kAckLower, true);
}

int DeviceProtocol::SelectActiveSource(int source) {
    return Write({0xC3, uint8_t(source & 7)}, kAckUpper, true);
}

int DeviceProtocol::ResetMemory(int memory) {
    return Write({0xCF, uint8_t(MemorySelector(memory))}, kAckUpper, true);
}

int DeviceProtocol::WriteMemoryTable(const MemoryBank* bank) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Byte 1 holds one enabled bit per memory, byte 2 the special memories, and bytes 3 to 6 the
    // sources.
    WriteRequest q(0xED, 7);
    int sources[4] = {};
    for (int m = 0; m < MemoryBank::kMemories; ++m) {
        // Each entry is dereferenced unchecked, so the bank must have all its memories set.
        const MemoryPreset& p = *bank->memories[m];
        q.Bit(1, m, p.enabled);
        // Two memories share a byte, the even one in the low half: source 3 of memory 5 becomes
        // 0x30 in sources[2], which is sent as byte 5.
        sources[m / 2] |= (p.source & 0x0F) << (m % 2 == 0 ? 0 : 4);
    }
    for (size_t i = 0; i < 4; ++i)
        q.Byte(3 + i, sources[i]);
    int b2 = bank->specialMemory & 7;
    if (bank->specialMemoryFlag)
        b2 |= 0x08;
    // Bits 4 to 6 are filled only with feature 234. Special memory 3 with its flag gives 0x0B, and
    // pass-through memory 5 makes that 0x5B.
    if (HasFeature(234))
        b2 |= (bank->passThroughMemory & 7) << 4;
    q.Byte(2, b2);
    return SendWrite(q.Take(), kAckLower, true);
}

int DeviceProtocol::WriteFlagE8(int first, int second) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    int b = first & 1;
    // Without feature 255 the second flag is dropped and the caller still gets the result of the
    // send.
    if (HasFeature(255))
        b |= (second & 1) << 1;
    return SendWrite({0xE8, uint8_t(b)}, kAckLower, false);
}

int DeviceProtocol::WriteFlagEF(int eqSwitch) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // Ok here means nothing was sent, so a caller cannot tell it from an acknowledged write.
    if (!HasFeature(214))
        return Ok;
    return SendWrite({0xEF, uint8_t(eqSwitch & 1)}, kAckLower, false);
}

int DeviceProtocol::WritePowerOnHiLevel(int on) {
    return Write({0xEC, uint8_t(on & 1)}, kAckLower, true);
}

int DeviceProtocol::WritePowerDelay(int first, int second) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // With bootLoader set the write is skipped and reported as Ok.
    if (bootLoader)
        return Ok;
    WriteRequest q(0xEE, 5);
    q.U16(1, first);
    q.U16(3, second);
    return SendWrite(q.Take(), kAckLower, false);
}

int DeviceProtocol::WriteMasterLevels(double level1Db, double level2Db) {
    // The two levels have different byte encodings, so the arguments are not interchangeable.
    return Write({0xC7, DbToGainByte(level1Db), DbToLevelByte(level2Db)}, kAckUpper, true);
}

int DeviceProtocol::WriteModeC4(int job, int run, int options) {
    // Job 2, run 1 and options 5 pack to 0x5A.
    return Write({0xC4, uint8_t((job & 7) | (run & 1) << 3 | (options & 0x0F) << 4)}, kAckUpper, false);
}

int DeviceProtocol::WriteAutoAux(const AutoAuxSettings* aux) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    const bool extended = HasFeature(306);
    // The common fields end at byte 15. The extended ones reach byte 21 of the longer request.
    WriteRequest q(0xC9, extended ? 31 : 16);
    // On, selector 3 and switchA on give 0x17.
    int b = (aux->on & 1) | (aux->selector & 7) << 1 | (aux->switchA & 1) << 4;
    if (HasFeature(277))
        b |= (aux->switchB & 1) << 5;
    // Feature 330 has to be tested first: with it types 1 and 2 both set 0x80, while a unit with
    // only feature 306 gets that bit for type 1 alone.
    if (HasFeature(330)) {
        if (aux->type == 1 || aux->type == 2)
            b |= 0x80;
        if (aux->type == 2 && optionLevel_ >= 3)
            b |= 0x40;
    } else if (extended && aux->type == 1) {
        b |= 0x80;
    }
    q.Byte(1, b);
    q.Byte(2, aux->byteA);
    q.Byte(3, aux->byteB);
    q.F32(4, DbToLinear(aux->levelA));
    // Sent as it is, unlike the levels around it, which go from decibels to linear.
    q.F32(8, aux->plainValue);
    q.F32(12, DbToLinear(aux->levelB));
    if (extended) {
        q.Byte(16, aux->byteC);
        q.Byte(17, aux->byteD);
        q.F32(18, DbToLinear(aux->levelC));
    }
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteGongSignal(const GongSignalSettings* gong) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (bootLoader)
        return Ok;
    WriteRequest q(0xCA, 8);
    q.Byte(1, gong->on & 1);
    q.Byte(2, gong->byteA);
    q.Byte(3, gong->byteB);
    q.F32(4, DbToLinear(gong->level));
    return SendWrite(q.Take(), kAckUpper, false);
}

int DeviceProtocol::WriteOptionLevel() {
    if (int rc = Precheck(kSkipMode); rc >= 0)
        return rc;
    if (!HasFeature(272))
        return Ok;
    // Level 3 is sent as the bytes 1 and 3, level 0 as two zeros.
    WriteRequest q(0xF3, 31);
    q.Byte(1, optionLevel_ != 0 ? 1 : 0);
    q.Byte(2, optionLevel_ & 0xFF);
    return SendWrite(q.Take(), kAckLower, false);
}

} // namespace device
