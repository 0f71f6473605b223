/*
 * Looks for an attached device by matching hardware ids in a list from a replaceable enumeration
 * function.
 */
#include "device/usb_device_finder.h"

#include <algorithm>

#include "base/ascii_case.h"

namespace device {

bool HardwareIdsContain(const std::vector<std::string>& hardwareIds, const std::string& text) {
    return std::any_of(hardwareIds.begin(), hardwareIds.end(),
                       [&](const std::string& id) { return AsciiContainsNoCase(id, text); });
}

UsbDeviceFinder::UsbDeviceFinder()
    : enumerate_([](plat::hid::DeviceClass c) { return plat::hid::Enumerate(c); }) {}

UsbDeviceFinder::UsbDeviceFinder(Enumerator enumerate) : enumerate_(std::move(enumerate)) {}

int UsbDeviceFinder::IsPresent(plat::hid::DeviceClass deviceClass, const std::string& text,
                               const std::function<bool(const std::string& path)>& skip) {
    // Calling an empty std::function would throw, so a missing enumerator counts as nothing found.
    if (!enumerate_ || text.empty())
        return 0;
    for (const auto& info : enumerate_(deviceClass)) {
        // Passing over a held device here lets a second one with the same id still be found.
        if (skip && skip(info.path))
            continue;
        if (info.deviceClass == deviceClass && HardwareIdsContain(info.hardwareIds, text)) {
            devicePath_ = info.path;
            return 1;
        }
    }
    return 0;
}

} // namespace device
