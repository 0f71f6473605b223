/*
 * Checks how a finder looks up attached HID and USB devices by a piece of their hardware id. Add
 * puts a device on the fake backend and returns its path, which the tests compare with the path
 * the finder keeps after IsPresent. The finder holds state between calls: a successful search
 * replaces the path and a failed one leaves it.
 */
#include "device/usb_device_finder.h"

#include <gtest/gtest.h>

using namespace device;
using plat::hid::DeviceClass;

namespace {

// The finder tests never exchange data, so writes from the host are dropped.
struct NoEndpoint : plat::hid::FakeEndpoint {
    void OnHostWrite(const uint8_t*, size_t) override {}
};

// A small device tree on the fake backend; every device goes away with the fixture.
class UsbDeviceFinderTest : public ::testing::Test {
protected:
    void SetUp() override { plat::hid::SetFakeOnly(true); }
    void TearDown() override {
        // The handles are kept in the fixture so that each device can be taken off the shared
        // backend. A test may have removed one already, in which case it is removed again here.
        for (auto& d : devices)
            plat::hid::RemoveFakeDevice(d);
    }
    std::string Add(DeviceClass cls, std::vector<std::string> ids) {
        plat::hid::DeviceInfo info;
        info.deviceClass = cls;
        info.hardwareIds = std::move(ids);
        devices.push_back(plat::hid::AddFakeDevice(info, std::make_shared<NoEndpoint>()));
        return plat::hid::FakePath(devices.back());
    }
    std::vector<std::shared_ptr<plat::hid::FakeHandle>> devices;
};

TEST_F(UsbDeviceFinderTest, NothingAttachedIsNotPresent) {
    UsbDeviceFinder finder;
    EXPECT_EQ(finder.IsPresent(DeviceClass::Hid, kUnitHardwareId), 0);
    EXPECT_EQ(finder.DevicePath(), "");
}

TEST_F(UsbDeviceFinderTest, MatchesHardwareIdsIgnoringCaseInAnyString) {
    Add(DeviceClass::Hid, {"HID\\VID_046D&PID_C077&REV_7200", "HID\\VID_046D&PID_C077"});
    // The unit's id is only in the second string and has text on both sides, so every string must
    // be searched, and for a part rather than the whole.
    const std::string unit = Add(DeviceClass::Hid, {"HID\\VID_1234", "USB\\VID_04D8&PID_F332&REV_0100"});
    // Lower case here against mixed case in the search shows that letter case is ignored.
    const std::string meter = Add(DeviceClass::Hid, {"hid\\vid_04d8&pid_f82e"});
    const std::string interface = Add(DeviceClass::Usb, {"USB\\VID_2752&PID_0007&REV_0001"});

    UsbDeviceFinder finder;
    EXPECT_EQ(finder.IsPresent(DeviceClass::Hid, "Vid_04D8&Pid_F332"), 1);
    EXPECT_EQ(finder.DevicePath(), unit);
    EXPECT_EQ(finder.IsPresent(DeviceClass::Hid, "Vid_04D8&Pid_F82E"), 1);
    EXPECT_EQ(finder.DevicePath(), meter);
    // A failed search keeps the last path found.
    EXPECT_EQ(finder.IsPresent(DeviceClass::Hid, "Vid_0D8C&Pid_0031"), 0);
    EXPECT_EQ(finder.DevicePath(), meter);
    // Classes are searched apart.
    EXPECT_EQ(finder.IsPresent(DeviceClass::Hid, "Vid_2752&Pid_0007"), 0);
    EXPECT_EQ(finder.IsPresent(DeviceClass::Usb, "Vid_2752&Pid_0007"), 1);
    EXPECT_EQ(finder.DevicePath(), interface);
}

TEST_F(UsbDeviceFinderTest, AnUnpluggedDeviceIsNoLongerPresent) {
    Add(DeviceClass::Hid, {"HID\\VID_04D8&PID_F332"});
    UsbDeviceFinder finder;
    EXPECT_EQ(finder.IsPresent(DeviceClass::Hid, kUnitHardwareId), 1);
    // The same finder is asked again, so presence has to come from a new search and not from the
    // earlier answer.
    plat::hid::RemoveFakeDevice(devices.back());
    EXPECT_EQ(finder.IsPresent(DeviceClass::Hid, kUnitHardwareId), 0);
}

} // namespace
