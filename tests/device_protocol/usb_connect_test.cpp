// Connecting over USB: no unit and a unit this user may not open give different results.
#include "tests/support/protocol_fixture.h"

#include "device/link_status.h"

#include <cerrno>

using namespace prototest;

namespace {

class UsbConnect : public ProtocolTest {};

TEST_F(UsbConnect, NoUnitAndNoPermissionAreDifferentResults) {
    EXPECT_EQ(protocol->Connect(0), device::UnitNotConnected);

    hid = std::make_unique<sim::SimUnitHidDevice>(unit);
    protocol->Session().Link().SetUsbOpener([](const std::string&, int* error) {
        *error = EACCES;
        return std::unique_ptr<plat::hid::Device>();
    });
    EXPECT_EQ(protocol->Connect(0), device::NoPermission);
    EXPECT_EQ(protocol->IsConnected(), 0);

    protocol->Session().Link().SetUsbOpener(
        [](const std::string& path, int* error) { return plat::hid::Open(path, error); });
    EXPECT_EQ(protocol->Connect(0), device::Ok);
}

} // namespace
