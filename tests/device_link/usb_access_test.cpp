// An attached unit that this user may not open is told apart from no unit at all.
#include "device/device_link.h"
#include "device/link_status.h"
#include "tests/sim/unit/sim_unit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace device;

namespace {

// An opener that fails as the system would, with this error.
DeviceLink::UsbOpener Failing(int error) {
    // The error is captured by value, since the returned opener outlives this call. The path is
    // ignored, so the failure is the same for whichever device is tried.
    return [error](const std::string&, int* out) -> std::unique_ptr<plat::hid::Device> {
        *out = error;
        return nullptr;
    };
}

TEST(UsbAccess, OpenFailureSaysWhetherTheUnitIsMissingOrForbidden) {
    // With real devices shut out, the first OpenUsb has nothing to find, whatever is plugged into
    // the machine.
    plat::hid::SetFakeOnly(true);
    DeviceLink link;
    EXPECT_FALSE(link.OpenUsb());
    EXPECT_EQ(link.LastUsbOpenFailure(), UsbOpenFailure::NotFound);

    sim::SimUnit unit;
    // From here on a unit is attached to the fake backend, so the opener is reached and its error
    // decides the result.
    sim::SimUnitHidDevice device(unit);
    // Both permission errors give NoPermission. ENODEV counts as NotFound although the search
    // listed the device, as when it is unplugged in between, and EBUSY gives the general failure.
    const struct {
        int error;
        UsbOpenFailure failure;
    } cases[] = {{EACCES, UsbOpenFailure::NoPermission},
                 {EPERM, UsbOpenFailure::NoPermission},
                 {ENODEV, UsbOpenFailure::NotFound},
                 {EBUSY, UsbOpenFailure::OpenFailed}};
    for (const auto& c : cases) {
        link.SetUsbOpener(Failing(c.error));
        EXPECT_FALSE(link.OpenUsb());
        EXPECT_EQ(link.LastUsbOpenFailure(), c.failure) << c.error;
        EXPECT_FALSE(link.IsOpen());
    }
    link.SetUsbOpener([](const std::string& path, int* error) { return plat::hid::Open(path, error); });
    EXPECT_TRUE(link.OpenUsb());
    // Success resets the reason, which was still OpenFailed from the last row.
    EXPECT_EQ(link.LastUsbOpenFailure(), UsbOpenFailure::None);
}

TEST(UsbAccess, TheTwoFailuresReadDifferently) {
    const std::string missing = LinkStatusText(UnitNotConnected);
    const std::string forbidden = LinkStatusText(NoPermission);
    EXPECT_NE(missing, forbidden);
    EXPECT_NE(forbidden.find("udev rule"), std::string::npos);
    EXPECT_NE(missing.find("No unit"), std::string::npos);
}

} // namespace
