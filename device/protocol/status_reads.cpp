// Status and identity of the unit. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/device_protocol.h"
#include "device/protocol/read_decode.h"
#include "model/setup/memory_bank.h"

#include <cstring>

namespace device {

// Reads status and identity replies from the unit and decodes them into this object, caller-owned
// outputs or a memory bank. A reader sends an opcode with the reply length it expects and passes
// the reply to a decoder only when the exchange returned Ok and something was received. Otherwise
// the targets keep their former values, so Ok alone does not prove fresh data. The build number,
// which is version[3] of the device status, decides which fields a reply carries and where they
// sit.
bool BuildHasFeature(unsigned build, int feature) {
    return build >= static_cast<unsigned>(DeviceProtocol::MinBuildForFeature(feature));
}

// Byte 1 packs several fields: bit 0 boot loader, bits 1 to 3 current memory, bit 5 firmware type
// on builds with feature 220, bit 6 memory page. A value of 0x65 on such a build gives boot loader
// 1, memory 2, type 2 and page 1.
DeviceStatusReply DecodeDeviceStatus(const ReplyBytes& r) {
    DeviceStatusReply s;
    const uint8_t flags = r.U8(1);
    s.bootLoader = flags & 1;
    // The words lie at bytes 2 to 9 and 10 to 17, the serial at 18 to 31 and the older firmware
    // type at 32, which accounts for the 33 bytes requested.
    for (size_t i = 0; i < 4; ++i) {
        s.version[i] = r.U16(2 + 2 * i);
        s.imageVersion[i] = r.U16(10 + 2 * i);
    }
    for (size_t i = 0; i < 14; ++i)
        s.serial[i] = static_cast<char>(r.U8(18 + i));
    // The build of this very reply decides where the firmware type comes from.
    s.firmwareType =
        BuildHasFeature(static_cast<unsigned>(s.version[3]), 220) ? ((flags & 0x20) ? 2 : 1) : r.U8(32);
    s.memoryPage = (flags >> 6) & 1;
    s.currentMemory = (flags >> 1) & 7;
    return s;
}

// With bootLoaderOut given this is a mere probe: the caller gets the boot loader flag and the
// object's own state stays as it was. Without it, the whole reply is taken over.
int DeviceProtocol::ReadDeviceStatus(int* bootLoaderOut) {
    Reply r;
    if (int rc = ReadOpcodeOnly(kOpReadDeviceStatus, 33, r, kSkipMode); rc != Ok || !r.received)
        return rc;
    const DeviceStatusReply s = DecodeDeviceStatus(r.View());
    if (bootLoaderOut) {
        *bootLoaderOut = s.bootLoader;
        return Ok;
    }
    bootLoader = s.bootLoader;
    version_ = s.version;
    imageVersion_ = s.imageVersion;
    // Copies as many bytes as serial_ holds, so the serial in DeviceStatusReply must never be the
    // smaller of the two.
    std::memcpy(serial_, s.serial, sizeof serial_);
    firmwareType_ = s.firmwareType;
    shared_.memoryPage = s.memoryPage;
    shared_.unitStatusPresent = 1;
    if (application_)
        application_->SetCurrentMemory(s.currentMemory);
    return Ok;
}

// Folds two bytes into one level: (0, x) and (255, x) give 0, (1, 0) and (2, 0) give 1, (1, 3)
// gives 3, and other pairs such as (2, 5) give -1.
int DecodeOptionLevel(const ReplyBytes& r) {
    const uint8_t b1 = r.U8(1), b2 = r.U8(2);
    if (b1 == 0 || b1 == 255)
        return 0;
    if (b1 == 1)
        return b2 == 0 ? 1 : b2;
    if (b1 == 2 && b2 == 0)
        return 1;
    return -1;
}

int DeviceProtocol::ReadOptionLevel() {
    // Precheck answers below zero to let the command go on; zero or more ends the call with that
    // value as its result.
    if (int rc = Precheck(kSkipMode); rc >= 0)
        return rc;
    // Below the gate nothing is sent, and the level becomes 0, just as when the unit answers 0 or
    // 255.
    if (!HasFeature(272)) {
        optionLevel_ = 0;
        return Ok;
    }
    Reply r;
    const int rc = Exchange({kOpReadOptionLevel}, 31, ReplyCodeOf(kOpReadOptionLevel), r);
    if (rc != Ok || !r.received)
        return rc;
    optionLevel_ = DecodeOptionLevel(r.View());
    return Ok;
}

void DecodeChannelStatus(const ReplyBytes& r, unsigned build, UnitStatusBlock* status,
                         std::array<int, 4>* remoteVersion, int* remotePresent) {
    UnitStatusBlock& s = *status;
    s.statusFlags[0] = r.Bit(1, 0);
    // This flag is stored inverted: a set bit gives 0.
    s.statusFlags[1] = r.Bit(1, 1) ? 0 : 1;
    s.statusFlags[2] = r.Bit(1, 2);
    s.autoCommutationDone = r.Bit(1, 3);
    s.flattenerDone = r.Bit(1, 4);
    // Thirteen indicators take a full byte and five bits of the next one, which leaves bits 5 to 7
    // of bytes 3 and 5 for the flags read after the loop.
    for (int n = 0; n < 13; ++n) {
        s.outputIndicatorA[n] = r.BitOf(2, n);
        s.outputIndicatorB[n] = r.BitOf(4, n);
    }
    s.delayCompensationDone = r.Bit(3, 5);
    s.statusFlags[3] = r.Bit(3, 6);
    s.statusFlags[4] = r.Bit(3, 7);
    s.sensitivityDone2 = r.Bit(5, 6);
    s.sensitivityDone1 = r.Bit(5, 7);
    for (int n = 0; n < 12; ++n)
        s.inputIndicatorA[n] = r.BitOf(6, n);
    s.inputIndicatorA[12] = r.Bit(7, 4);
    s.inputIndicatorA[13] = r.Bit(7, 5);
    s.statusLevel = DeviceProtocol::GainByteToDb(r.U8(8));
    // Bytes 13 and up are read only behind this gate, because the shortest reply ends at byte 12.
    if (BuildHasFeature(build, 147)) {
        for (int n = 0; n < 12; ++n)
            s.inputIndicatorB[n] = r.BitOf(13, n);
        s.inputIndicatorB[12] = r.Bit(14, 4);
        s.inputIndicatorB[13] = r.Bit(14, 5);
        // Replies of builds 147 to 235 end at byte 14; the value then stays as it was.
        if (r.Size() > 15)
            s.statusValue = r.U8(15) & 7;
    } else {
        // Older replies have no B indicators, so they are cleared, and the status value comes from
        // the top three bits of byte 1: 0xA3 gives 5.
        for (int& v : s.inputIndicatorB)
            v = 0;
        s.statusValue = r.U8(1) >> 5;
    }
    // The byte counts tenths, so 123 becomes 12.3; below the gate the field is left alone.
    if (BuildHasFeature(build, 255))
        s.batteryVoltage = r.U8(16) / 10.0;
    *remoteVersion = {r.U8(11), r.U8(12), 0, 0};
    *remotePresent = r.U8(11) != 0 || r.U8(12) != 0 ? 1 : 0;
}

int DeviceProtocol::ReadChannelStatus(int selectorBit) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (firmwareUpdate_)
        return Ok;
    // The first gate that passes, from the longest reply down, fixes the length. It must agree
    // with the decoder: 21 covers byte 16, 16 covers byte 15, and 15 ends at byte 14.
    const size_t length = HasFeature(255) ? 21 : HasFeature(234) ? 16 : HasFeature(147) ? 15 : 13;
    Reply r;
    const int rc = Exchange({kOpReadChannelStatus, static_cast<uint8_t>(selectorBit & 1)}, length,
                            ReplyCodeOf(kOpReadChannelStatus), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeChannelStatus(r.View(), Build(), &status_, &remoteVersion_, &remotePresent_);
    return Ok;
}

int DecodeStoredFlag(const ReplyBytes& r) {
    return r.Bit(1, 0);
}

// During a firmware update this returns Ok without asking the unit and leaves *flag alone, so the
// caller should set it beforehand.
int DeviceProtocol::ReadStoredFlag(int* flag) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (firmwareUpdate_)
        return Ok;
    Reply r;
    const int rc = Exchange({kOpReadStoredFlag}, 2, ReplyCodeOf(kOpReadStoredFlag), r);
    if (rc == Ok && r.received)
        *flag = DecodeStoredFlag(r.View());
    return rc;
}

int DecodeActiveSource(const ReplyBytes& r) {
    return r.U8(1) & 7;
}

int DeviceProtocol::ReadActiveSource(int* source) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadActiveSource, 2, r);
    if (rc == Ok && r.received)
        *source = DecodeActiveSource(r.View());
    return rc;
}

int DecodePowerOnHiLevel(const ReplyBytes& r) {
    return r.U8(1);
}

int DeviceProtocol::ReadPowerOnHiLevel(int* value) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadPowerOnHiLevel, 2, r);
    if (rc == Ok && r.received)
        *value = DecodePowerOnHiLevel(r.View());
    return rc;
}

// Byte 1 holds one enable bit per memory, and bytes 3 to 6 hold two sources each, the even memory
// in the low half. If byte 5 is 0x72, memory 4 gets source 2 and memory 5 gets source 7.
void DecodeMemoryTable(const ReplyBytes& r, unsigned build, MemoryBank* bank) {
    for (int m = 0; m < 8; ++m) {
        MemoryPreset& p = *bank->memories[m];
        p.enabled = r.Bit(1, m);
        const uint8_t b = r.U8(3 + size_t(m / 2));
        p.source = m % 2 == 0 ? b & 0x0F : b >> 4;
    }
    // Byte 2 is shared: 0x5B gives special memory 3, flag 1 and, where feature 234 exists,
    // pass-through memory 5. Older builds leave the pass-through memory unchanged.
    bank->specialMemory = r.U8(2) & 7;
    bank->specialMemoryFlag = r.Bit(2, 3);
    if (BuildHasFeature(build, 234))
        bank->passThroughMemory = (r.U8(2) >> 4) & 7;
}

int DeviceProtocol::ReadMemoryTable(MemoryBank* bank) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadMemoryTable, 7, r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeMemoryTable(r.View(), Build(), bank);
    return Ok;
}

void DecodePowerDelay(const ReplyBytes& r, int* value1, int* value2) {
    *value1 = r.U16(1);
    *value2 = r.U16(3);
}

int DeviceProtocol::ReadPowerDelay(int* value1, int* value2) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (firmwareUpdate_)
        return Ok;
    Reply r;
    const int rc = Exchange({kOpReadPowerDelay}, 5, ReplyCodeOf(kOpReadPowerDelay), r);
    if (rc == Ok && r.received)
        DecodePowerDelay(r.View(), value1, value2);
    return rc;
}

} // namespace device
