// Status and identity of the unit. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/device_protocol.h"
#include "device/protocol/reply.h"
#include "model/setup/memory_bank.h"

#include <cstring>

namespace device {

int DeviceProtocol::ReadDeviceStatus(int* bootLoaderOut) {
    Reply r;
    if (int rc = ReadOpcodeOnly(kOpReadDeviceStatus, 33, r, kSkipMode); rc != Ok || !r.received)
        return rc;
    const uint8_t flags = r.U8(1);
    if (bootLoaderOut) {
        *bootLoaderOut = flags & 1;
        return Ok;
    }
    bootLoader = flags & 1;
    for (size_t i = 0; i < 4; ++i) {
        version_[i] = r.U16(2 + 2 * i);
        imageVersion_[i] = r.U16(10 + 2 * i);
    }
    std::memset(serial_, 0, sizeof serial_);
    for (size_t i = 0; i < 14; ++i)
        serial_[i] = static_cast<char>(r.U8(18 + i));
    // The build of the reply just decoded decides where the firmware type comes from.
    firmwareType_ = HasFeature(220) ? ((flags & 0x20) ? 2 : 1) : r.U8(32);
    shared_.memoryPage = (flags >> 6) & 1;
    shared_.unitStatusPresent = 1;
    if (application_)
        application_->SetCurrentMemory((flags >> 1) & 7);
    return Ok;
}

int DeviceProtocol::ReadOptionLevel() {
    if (int rc = Precheck(kSkipMode); rc >= 0)
        return rc;
    if (!HasFeature(272)) {
        optionLevel_ = 0;
        return Ok;
    }
    Reply r;
    const int rc = Exchange({kOpReadOptionLevel}, 31, ReplyCodeOf(kOpReadOptionLevel), r);
    if (rc != Ok || !r.received)
        return rc;
    const uint8_t b1 = r.U8(1), b2 = r.U8(2);
    if (b1 == 0 || b1 == 255)
        optionLevel_ = 0;
    else if (b1 == 1)
        optionLevel_ = b2 == 0 ? 1 : b2;
    else if (b1 == 2 && b2 == 0)
        optionLevel_ = 1;
    else
        optionLevel_ = -1;
    return Ok;
}

int DeviceProtocol::ReadChannelStatus(int selectorBit) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (firmwareUpdate_)
        return Ok;
    const size_t length = HasFeature(255) ? 21 : HasFeature(234) ? 16 : HasFeature(147) ? 15 : 13;
    Reply r;
    const int rc = Exchange({kOpReadChannelStatus, static_cast<uint8_t>(selectorBit & 1)}, length,
                            ReplyCodeOf(kOpReadChannelStatus), r);
    if (rc != Ok || !r.received)
        return rc;
    UnitStatusBlock& s = status_;
    s.statusFlags[0] = r.Bit(1, 0);
    s.statusFlags[1] = r.Bit(1, 1) ? 0 : 1;
    s.statusFlags[2] = r.Bit(1, 2);
    s.autoCommutationDone = r.Bit(1, 3);
    s.flattenerDone = r.Bit(1, 4);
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
    s.statusLevel = GainByteToDb(r.U8(8));
    if (HasFeature(147)) {
        for (int n = 0; n < 12; ++n)
            s.inputIndicatorB[n] = r.BitOf(13, n);
        s.inputIndicatorB[12] = r.Bit(14, 4);
        s.inputIndicatorB[13] = r.Bit(14, 5);
        // Replies of builds 147 to 235 end at byte 14; the value then stays as it was.
        if (r.bytes.size() > 15)
            s.statusValue = r.U8(15) & 7;
    } else {
        for (int& v : s.inputIndicatorB)
            v = 0;
        s.statusValue = r.U8(1) >> 5;
    }
    if (HasFeature(255))
        s.batteryVoltage = r.U8(16) / 10.0;
    remoteVersion_ = {r.U8(11), r.U8(12), 0, 0};
    remotePresent_ = r.U8(11) != 0 || r.U8(12) != 0 ? 1 : 0;
    return Ok;
}

int DeviceProtocol::ReadStoredFlag(int* flag) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (firmwareUpdate_)
        return Ok;
    Reply r;
    const int rc = Exchange({kOpReadStoredFlag}, 2, ReplyCodeOf(kOpReadStoredFlag), r);
    if (rc == Ok && r.received)
        *flag = r.Bit(1, 0);
    return rc;
}

int DeviceProtocol::ReadActiveSource(int* source) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadActiveSource, 2, r);
    if (rc == Ok && r.received)
        *source = r.U8(1) & 7;
    return rc;
}

int DeviceProtocol::ReadPowerOnHiLevel(int* value) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadPowerOnHiLevel, 2, r);
    if (rc == Ok && r.received)
        *value = r.U8(1);
    return rc;
}

int DeviceProtocol::ReadMemoryTable(MemoryBank* bank) {
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadMemoryTable, 7, r);
    if (rc != Ok || !r.received)
        return rc;
    for (int m = 0; m < 8; ++m) {
        MemoryPreset& p = *bank->memories[m];
        p.enabled = r.Bit(1, m);
        const uint8_t b = r.U8(3 + size_t(m / 2));
        p.source = m % 2 == 0 ? b & 0x0F : b >> 4;
    }
    bank->specialMemory = r.U8(2) & 7;
    bank->specialMemoryFlag = r.Bit(2, 3);
    if (HasFeature(234))
        bank->passThroughMemory = (r.U8(2) >> 4) & 7;
    return Ok;
}

int DeviceProtocol::ReadPowerDelay(int* value1, int* value2) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (firmwareUpdate_)
        return Ok;
    Reply r;
    const int rc = Exchange({kOpReadPowerDelay}, 5, ReplyCodeOf(kOpReadPowerDelay), r);
    if (rc == Ok && r.received) {
        *value1 = r.U16(1);
        *value2 = r.U16(3);
    }
    return rc;
}

} // namespace device
