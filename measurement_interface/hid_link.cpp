/*
 * Carries command payloads to and from the microcontroller in fixed-size HID reports. A mutex
 * guards the device pointer, not the transfers: each transfer works on its own shared copy, so
 * Close can run on another thread meanwhile. Write and ReadReply close the link themselves on
 * errors that end it, after which Open has to be called again.
 */
#include "measurement_interface/hid_link.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/ascii_case.h"
#include "measurement_interface/command_table.h"

namespace tarvis {

namespace {

// One report id byte plus 64 payload bytes.
constexpr size_t kReportSize = 65;

// Callers compare against the Windows codes the interface declares.
int WindowsErrorFromErrno(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
        return 5;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return 2;
    case EBUSY:
        return 32;
    default:
        return 31;
    }
}

} // namespace

bool FindHidDevice(const std::string& fragment, std::string* path) {
    for (const plat::hid::DeviceInfo& info : plat::hid::Enumerate(plat::hid::DeviceClass::Hid)) {
        for (const std::string& id : info.hardwareIds) {
            if (AsciiContainsNoCase(id, fragment)) {
                *path = info.path;
                return true;
            }
        }
    }
    return false;
}

bool HidLink::Open(int* error) {
    std::lock_guard lock(mu_);
    // An open link counts as success without a new search.
    if (device_) {
        *error = 0;
        return true;
    }
    std::string path;
    if (!FindHidDevice(kMicroHardwareId, &path)) {
        *error = kErrorNoDevice;
        return false;
    }
    int err = 0;
    std::unique_ptr<plat::hid::Device> dev = plat::hid::Open(path, &err);
    if (!dev) {
        *error = WindowsErrorFromErrno(err);
        return false;
    }
    path_ = path;
    device_ = std::move(dev);
    *error = 0;
    return true;
}

bool HidLink::Close() {
    std::shared_ptr<plat::hid::Device> dev;
    {
        std::lock_guard lock(mu_);
        // Taken out under the lock but closed outside it, so other callers are not held up. A
        // second Close finds null and does nothing.
        dev = std::move(device_);
    }
    if (dev)
        dev->Close();
    return true;
}

bool HidLink::IsOpen() const {
    return Current() != nullptr;
}

std::shared_ptr<plat::hid::Device> HidLink::Current() const {
    std::lock_guard lock(mu_);
    return device_;
}

bool HidLink::Write(const uint8_t* payload, size_t n) {
    auto dev = Current();
    if (!dev || n < 1 || n > kReportSize - 1)
        return false;
    uint8_t report[kReportSize];
    report[0] = 0;
    std::fill(report + 1, report + kReportSize, 0xFF);
    std::copy_n(payload, n, report + 1);
    int r = dev->Write(report, kReportSize, writeTimeoutMs_);
    if (r == static_cast<int>(kReportSize))
        return true;
    // A partial count closes the link too.
    if (r != plat::hid::kErrTimeout)
        Close();
    return false;
}

bool HidLink::ReadReply(uint8_t command, std::vector<uint8_t>* reply, int timeoutMs) {
    auto dev = Current();
    size_t len = CommandLength(command, LengthKind::Reply);
    if (!dev || len == 0 || len > kReportSize - 1)
        return false;
    uint8_t report[kReportSize] = {};
    int r = dev->Read(report, kReportSize, timeoutMs);
    if (r == plat::hid::kErrClosed) {
        Close();
        return false;
    }
    // A report for another command is consumed and dropped, with no second read.
    if (r < 2 || report[1] != command)
        return false;
    // The reply has the table's length even when the report is short: 10 bytes read supply 9, and
    // the rest stay 0.
    reply->assign(len, 0);
    size_t have = std::min(len, static_cast<size_t>(r) - 1);
    std::copy_n(report + 1, have, reply->begin());
    return true;
}

} // namespace tarvis
