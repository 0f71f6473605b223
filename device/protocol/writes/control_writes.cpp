// Unit control: storing the settings, resetting and restarting the unit, firmware blocks.
#include "device/link_packet.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/writes/request.h"
#include "model/setup/setup_model.h"

namespace device {

namespace {

// Sends the commands that store the settings, reset the unit, load firmware blocks and restart it.
// A command goes out only if Precheck lets it, and storing or resetting in the boot loader returns
// Ok with nothing sent. RestartUnit also drops the link and reconnects within the limits set here.
constexpr int kRestartCycles = 6;
constexpr int kReconnectAttempts = 5;
constexpr int kRestartSettleMs = 10000;
constexpr int kRestartPauseMs = 500;

} // namespace

int DeviceProtocol::StoreSettings() {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (bootLoader)
        return Ok;
    // The unit writes its permanent memory before it answers.
    const int rc = SendWrite({0xE1}, kAckLower, false, kStoreSettingsTimeoutMs);
    if (rc == Ok)
        settingsStored_ = 1;
    return rc;
}

int DeviceProtocol::ResetUnit() {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (bootLoader)
        return Ok;
    return SendWrite({0xEB}, kAckLower, true);
}

// Byte 3 packs the record type in bits 0 to 2, the segment in bit 3 and the first mark in bit 4,
// so 1, 1 and 1 give 0x19. The data follows from byte 4.
int DeviceProtocol::WriteFirmwareBlock(int address, int segment, int recordType, int first,
                                       const uint8_t* data, int length) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // A null pointer is accepted with length 0, since the copy below then moves nothing.
    if (length < 0 || (length > 0 && !data))
        return NullPointer;
    WriteRequest q(0xE0, 4 + size_t(length));
    q.U16(1, address);
    q.Byte(3, (recordType & 7) | (segment & 1) << 3 | (first & 1) << 4);
    std::vector<uint8_t> request = q.Take();
    std::copy(data, data + length, request.begin() + 4);
    return SendWrite(std::move(request), kAckLower, false, kFirmwareBlockTimeoutMs);
}

int DeviceProtocol::RestartUnit(int bootLoaderMode, int wait) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // The link the unit was reached on is the one to come back on.
    const int linkChoice = linkKind_ == kLinkTcp ? 1 : 0;
    LinkClock& clock = session_->Clock();
    int cycles = 0;
    int result = Ok;
    bool done = false;
    while (!done) {
        result = SendWrite({0xEA, uint8_t(bootLoaderMode & 1)}, kAckLower, false);
        if (result == Ok) {
            Disconnect(0);
            // Without waiting, Ok means only that the unit took the command, not that it came
            // back.
            if (!wait)
                return Ok;
            // The unit's own power-on delay is added to the settling time: 2000 makes 12000 ms
            // before the first attempt.
            clock.SleepMs(Model().bank->powerOnDelay2 + kRestartSettleMs);
            for (int attempt = 0; attempt < kReconnectAttempts; ++attempt) {
                result = Connect(linkChoice);
                if (result == Ok) {
                    done = bootLoader == 1;
                    break;
                }
            }
        }
        // A failed write and a failed reconnection both use up a cycle, which bounds the loop; the
        // final result is then RestartGaveUp instead of the last error.
        ++cycles;
        if (!done && cycles >= kRestartCycles) {
            result = RestartGaveUp;
            done = true;
        }
        clock.SleepMs(kRestartPauseMs);
    }
    return result;
}

} // namespace device
