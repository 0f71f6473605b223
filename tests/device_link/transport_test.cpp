#include "device/device_link.h"
#include "tests/sim/unit/sim_unit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace device;

namespace {

// Waits up to two seconds of real time for a condition.
template <typename Pred> bool Eventually(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TcpTransport : public ::testing::Test {
protected:
    void SetUp() override {
        listener = plat::net::TcpListener::Listen({127, 0, 0, 1}, 0);
        ASSERT_TRUE(listener);
        link.SetPause([this](int ms) { pauses.push_back(ms); });
        ASSERT_TRUE(link.Start([this] { ++wakes; }));
    }

    std::unique_ptr<plat::net::TcpListener> listener;
    DeviceLink link;
    std::vector<int> pauses;
    std::atomic<int> wakes{0};
};

TEST_F(TcpTransport, BytesFlowBothWaysAndASecondOpenChangesNothing) {
    int socket = link.OpenTcp({0, 0, 0, 0}, {127, 0, 0, 1}, listener->Port(), false);
    ASSERT_GT(socket, 0);
    auto peer = listener->Accept(2000);
    ASSERT_TRUE(peer);
    EXPECT_EQ(link.OpenTcp({0, 0, 0, 0}, {127, 0, 0, 1}, listener->Port(), false), 0);
    EXPECT_FALSE(link.OpenUsb());

    const uint8_t out[] = {1, 2, 3};
    EXPECT_FALSE(link.Send(socket, kLinkTcp, out, 0, true));
    ASSERT_TRUE(link.Send(socket, kLinkTcp, out, sizeof out, true));
    uint8_t got[8] = {};
    ASSERT_EQ(peer->WaitReadable(2000000), 1);
    EXPECT_EQ(peer->Receive(got, sizeof got), 3);

    // The reader reads the medium of the last write.
    const uint8_t answer[] = {9, 8, 7, 6};
    peer->SendAll(answer, sizeof answer);
    size_t have = 0;
    uint8_t in[513];
    ASSERT_TRUE(Eventually([&] {
        size_t n = 0;
        link.Receive(in + have, sizeof in - have, &n);
        have += n;
        return have >= 4;
    }));
    EXPECT_EQ(std::vector<uint8_t>(in, in + 4), std::vector<uint8_t>(answer, answer + 4));
    // The reader wakes the link's owner after it queued the bytes, which may already be read.
    EXPECT_TRUE(Eventually([&] { return wakes.load() > 0; }));
    EXPECT_FALSE(link.MediumEnded());
}

TEST_F(TcpTransport, PeerCloseIsNoticedAndQueuesNothing) {
    int socket = link.OpenTcp({0, 0, 0, 0}, {127, 0, 0, 1}, listener->Port(), false);
    ASSERT_GT(socket, 0);
    auto peer = listener->Accept(2000);
    ASSERT_TRUE(peer);
    const uint8_t out[] = {0x42};
    link.Send(socket, kLinkTcp, out, 1, true);
    ASSERT_EQ(peer->WaitReadable(2000000), 1);
    peer->Shutdown();
    ASSERT_TRUE(Eventually([&] { return link.MediumEnded(); }));
    size_t n = 99;
    uint8_t in[16];
    EXPECT_TRUE(link.Receive(in, sizeof in, &n));
    EXPECT_EQ(n, 0u);
}

TEST_F(TcpTransport, RefusedConnectionIsTriedFourTimesOneSecondApart) {
    const uint16_t port = listener->Port();
    listener.reset(); // nobody listens there now
    EXPECT_EQ(link.OpenTcp({0, 0, 0, 0}, {127, 0, 0, 1}, port, false), -1);
    EXPECT_EQ(link.LastConnectAttempts(), 4);
    EXPECT_EQ(pauses, std::vector<int>(4, 1000));
    EXPECT_FALSE(link.IsOpen());
    uint8_t in[4];
    size_t n = 0;
    EXPECT_FALSE(link.Receive(in, sizeof in, &n));
    EXPECT_FALSE(link.ClearReceived());
}

TEST_F(TcpTransport, CloseReleasesTheConnection) {
    int socket = link.OpenTcp({0, 0, 0, 0}, {127, 0, 0, 1}, listener->Port(), false);
    ASSERT_GT(socket, 0);
    auto peer = listener->Accept(2000);
    ASSERT_TRUE(peer);
    const uint8_t out[] = {0x42};
    link.Send(socket, kLinkTcp, out, 1, true); // the reader now polls this socket
    ASSERT_EQ(peer->WaitReadable(2000000), 1);
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    // The unit sees the connection end.
    uint8_t in[4];
    ASSERT_TRUE(Eventually([&] { return peer->WaitReadable(0) == 1 && peer->Receive(in, sizeof in) <= 1; }));
    // Writes to a closed link go nowhere.
    EXPECT_TRUE(link.Send(socket, kLinkTcp, out, 1, true));
    // A new connection can be made, and the end of the old one is not taken for its end.
    int again = link.OpenTcp({0, 0, 0, 0}, {127, 0, 0, 1}, listener->Port(), false);
    EXPECT_GT(again, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(link.MediumEnded());
    EXPECT_EQ(link.CloseSocket(again), 1);
    EXPECT_FALSE(link.IsOpen());
}

TEST(UsbTransport, OpensOnlyTheUnitsDeviceAndNoticesAnUnplug) {
    plat::hid::SetFakeOnly(true);
    DeviceLink link;
    std::atomic<int> wakes{0};
    ASSERT_TRUE(link.Start([&] { ++wakes; }));
    EXPECT_FALSE(link.OpenUsb()); // no unit attached

    sim::SimUnit unit;
    auto other =
        std::make_unique<sim::SimUnitHidDevice>(unit, std::vector<std::string>{"HID\\VID_04D8&PID_F82E"});
    EXPECT_FALSE(link.OpenUsb());
    auto device = std::make_unique<sim::SimUnitHidDevice>(unit);
    ASSERT_TRUE(link.OpenUsb());
    EXPECT_FALSE(link.OpenUsb());

    auto packet = std::array<uint8_t, 65>{};
    packet.fill(0xFF);
    const uint8_t f2[] = {0x00, 0x48, 0x5A, 0x00, 0x00, 0x38, 0xF2, 0xF2};
    std::copy(std::begin(f2), std::end(f2), packet.begin());
    ASSERT_TRUE(link.Send(0, kLinkUsb, packet.data(), packet.size(), true));
    // The reply arrives without its report id: it starts with the packet's destination.
    uint8_t in[513];
    size_t have = 0;
    ASSERT_TRUE(Eventually([&] {
        size_t n = 0;
        link.Receive(in + have, sizeof in - have, &n);
        have += n;
        return have >= 64;
    }));
    EXPECT_EQ(have, 64u);
    EXPECT_EQ(in[0], 0x5A);
    EXPECT_EQ(in[1], 0x48);
    EXPECT_EQ(in[5], 0x62);

    device->Unplug();
    EXPECT_TRUE(Eventually([&] { return link.MediumEnded(); }));
    link.Stop(true);
}

// Twin mode over USB: each link takes a unit no other link of the program holds, and a unit
// let go is free again.
TEST(UsbTransport, TwoLinksOpenTwoUnitsAndAFreedUnitCanBeTakenAgain) {
    plat::hid::SetFakeOnly(true);
    sim::SimUnit firstUnit, secondUnit;
    auto first = std::make_unique<sim::SimUnitHidDevice>(firstUnit);
    auto second = std::make_unique<sim::SimUnitHidDevice>(secondUnit);
    DeviceLink a, b, c;
    ASSERT_TRUE(a.Start([] {}));
    ASSERT_TRUE(b.Start([] {}));
    ASSERT_TRUE(c.Start([] {}));

    ASSERT_TRUE(a.OpenUsb());
    ASSERT_TRUE(b.OpenUsb());
    EXPECT_FALSE(a.UsbDevicePath().empty());
    EXPECT_NE(a.UsbDevicePath(), b.UsbDevicePath());
    EXPECT_FALSE(c.OpenUsb()); // both units are held

    const std::string freed = a.UsbDevicePath();
    a.Close();
    EXPECT_TRUE(a.UsbDevicePath().empty());
    ASSERT_TRUE(c.OpenUsb());
    EXPECT_EQ(c.UsbDevicePath(), freed);

    a.Stop(true);
    b.Stop(true);
    c.Stop(true);
}

} // namespace
