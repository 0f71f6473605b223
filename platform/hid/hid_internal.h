#pragma once
// Backend entry points behind hid.h, and the pure helpers the hidraw backend is built from.

#include "platform/hid/hid.h"

namespace plat::hid::detail {

// "0003:000004D8:0000F82E" (bus:vendor:product, the HID_ID uevent key) -> ids.
bool ParseHidId(const std::string& hidId, uint16_t* vendorId, uint16_t* productId);
// Windows-style ids, most specific first: "HID\VID_04D8&PID_F82E&REV_0100", "HID\VID_04D8&PID_F82E".
// revision < 0 leaves the REV form out (no USB parent to read bcdDevice from).
std::vector<std::string> HardwareIds(DeviceClass cls, uint16_t vendorId, uint16_t productId, int revision);
// Whether a report descriptor declares report ids (a Report ID global item).
bool DescriptorUsesReportIds(const uint8_t* desc, size_t len);

// Takes ownership of fd, an open hidraw node (or anything with the same read/write framing).
std::unique_ptr<Device> WrapHidrawFd(int fd, bool reportIds);

std::vector<DeviceInfo> EnumerateHidraw(DeviceClass cls);
std::unique_ptr<Device> OpenHidraw(const std::string& path, int* error);

bool FakeOnly();
bool IsFakePath(const std::string& path);
std::vector<DeviceInfo> EnumerateFake(DeviceClass cls);
std::unique_ptr<Device> OpenFake(const std::string& path, int* error);

} // namespace plat::hid::detail
