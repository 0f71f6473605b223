#pragma once
// Whether a USB device is attached: searches the present devices of one class for a hardware
// id containing a text such as "Vid_04D8&Pid_F332", ignoring case, and keeps the path found.

#include "platform/hid/hid.h"

#include <functional>
#include <string>
#include <vector>

namespace device {

// The unit's own HID device.
constexpr const char* kUnitHardwareId = "Vid_04D8&Pid_F332";

// True when one of the ids contains the text, ignoring ASCII case.
bool HardwareIdsContain(const std::vector<std::string>& hardwareIds, const std::string& text);

class UsbDeviceFinder {
public:
    using Enumerator = std::function<std::vector<plat::hid::DeviceInfo>(plat::hid::DeviceClass)>;

    // Searches the platform's device list.
    UsbDeviceFinder();
    // Searches the list a test gives.
    explicit UsbDeviceFinder(Enumerator enumerate);

    // 1 when a present device of the class has a matching hardware id; its path is then kept.
    // A search without a match keeps the path of the last one that had one.
    // Devices whose path skip() accepts are passed over (another link of this program holds them).
    int IsPresent(plat::hid::DeviceClass deviceClass, const std::string& text,
                  const std::function<bool(const std::string& path)>& skip = {});
    const std::string& DevicePath() const { return devicePath_; }

private:
    Enumerator enumerate_;
    std::string devicePath_;
};

} // namespace device
