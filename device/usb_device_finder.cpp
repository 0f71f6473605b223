#include "device/usb_device_finder.h"

#include <algorithm>
#include <cctype>

namespace device {

namespace {

bool ContainsIgnoringCase(const std::string& haystack, const std::string& needle) {
    auto lower = [](unsigned char c) { return std::tolower(c); };
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != haystack.end();
}

}  // namespace

bool HardwareIdsContain(const std::vector<std::string>& hardwareIds, const std::string& text) {
    return std::any_of(hardwareIds.begin(), hardwareIds.end(),
                       [&](const std::string& id) { return ContainsIgnoringCase(id, text); });
}

UsbDeviceFinder::UsbDeviceFinder() : enumerate_([](plat::hid::DeviceClass c) { return plat::hid::Enumerate(c); }) {}

UsbDeviceFinder::UsbDeviceFinder(Enumerator enumerate) : enumerate_(std::move(enumerate)) {}

int UsbDeviceFinder::IsPresent(plat::hid::DeviceClass deviceClass, const std::string& text) {
    if (!enumerate_ || text.empty())
        return 0;
    for (const auto& info : enumerate_(deviceClass)) {
        if (info.deviceClass == deviceClass && HardwareIdsContain(info.hardwareIds, text)) {
            devicePath_ = info.path;
            return 1;
        }
    }
    return 0;
}

}  // namespace device
