/*
 * Checks how network facts are read and how sockets behave, without needing a wireless card. Route
 * tables and WLAN elements go in as literals, while the adapter and WLAN listings are steered by a
 * fake network or an environment variable. The fake comes before the variable, and the variable
 * before the real machine. Both last beyond a single test, so they have to be cleared before the
 * real adapters show again.
 */
#include "platform/net/net.h"
#include "platform/net/route_table.h"
#include "platform/net/wlan_backend.h"
#include "platform/net/wlan_standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace plat::net;

namespace {

TEST(RouteTable, DefaultGatewaysInTableOrder) {
    // Addresses are hexadecimal with the lowest byte first: 0100A8C0 read from its end is
    // C0.A8.00.01, so 192.168.0.1. The second eth0 row is left out because its destination is not
    // zero, tun0 because its gateway is zero, and the last line because it is no table row.
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t00000000\t0131A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n"
        "bad line\n";
    auto routes = ParseDefaultGateways(table);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].first, "eth0");
    EXPECT_EQ(routes[0].second, (Ipv4{192, 168, 0, 1}));
    EXPECT_EQ(routes[1].first, "wlan0");
    EXPECT_EQ(routes[1].second, (Ipv4{192, 168, 49, 1}));
}

TEST(WlanElements, NetworkNameIsTheSsidElement) {
    // Each element is an id byte, a length byte and that many bytes of payload. The SSID has id 0,
    // so the reader steps over the first element (2 + 2 bytes) and finds the 11 letters at offset
    // 6.
    const uint8_t elements[] = {0x01, 0x02, 0x82, 0x84, // rates first
                                0x00, 0x0B, 'D',  'I',  'R', 'E',  'C',  'T',
                                '-',  'G',  'O',  '-',  'X', 0x03, 0x01, 0x06};
    // The name ends at offset 17. Cut to 10 bytes, the element still announces 11 letters but has
    // 4 of them, and the result is empty instead of "DIRE".
    EXPECT_EQ(SsidFromInformationElements(elements, sizeof elements), "DIRECT-GO-X");
    // An element that runs past the end is not read.
    EXPECT_EQ(SsidFromInformationElements(elements, 10), "");
    const uint8_t none[] = {0x03, 0x01, 0x06};
    EXPECT_EQ(SsidFromInformationElements(none, sizeof none), "");
}

TEST(Adapters, LoopbackIsListedWithItsAddress) {
    auto adapters = ListAdapters();
    auto lo = std::find_if(adapters.begin(), adapters.end(), [](const Adapter& a) { return a.name == "lo"; });
    ASSERT_NE(lo, adapters.end());
    EXPECT_EQ(lo->description, "lo");
    ASSERT_FALSE(lo->addresses.empty());
    EXPECT_EQ(lo->addresses[0], (Ipv4{127, 0, 0, 1}));
    EXPECT_EQ(lo->masks[0], (Ipv4{255, 0, 0, 0}));
}

TEST(Adapters, FakeNetworkReplacesTheMachinesOwn) {
    FakeNetwork fake;
    Adapter a;
    a.name = a.description = "wlan7";
    fake.adapters = {a};
    fake.wlan = std::nullopt;
    SetFakeNetwork(fake);
    EXPECT_EQ(ListAdapters().size(), 1u);
    EXPECT_FALSE(ListWlanInterfaces().has_value());
    // The fake holds for the whole process; left in place, it would feed wlan7 to the tests that
    // follow.
    SetFakeNetwork(std::nullopt);
    EXPECT_GT(ListAdapters().size(), 0u);
}

// The stand-in WLAN is chosen by the environment, as the headless display is.
class StandInWlan : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test that stops halfway does not leave the variable to
    // the next one.
    void TearDown() override { unsetenv(kStandInWlanVariable); }
};

TEST_F(StandInWlan, TheVariableGivesOneConnectedAdapterWithItsGateway) {
    setenv(kStandInWlanVariable, "network=DIRECT-GO-E2E;gateway=127.9.8.1;local=127.9.8.2", 1);
    const auto adapters = ListAdapters();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].addresses, std::vector<Ipv4>{(Ipv4{127, 9, 8, 2})});
    EXPECT_EQ(adapters[0].gateway, (Ipv4{127, 9, 8, 1}));
    const auto wlan = ListWlanInterfaces();
    ASSERT_TRUE(wlan.has_value());
    ASSERT_EQ(wlan->size(), 1u);
    EXPECT_TRUE((*wlan)[0].connected);
    EXPECT_EQ((*wlan)[0].connectedNetwork, "DIRECT-GO-E2E");
    // The wireless interface and its adapter are matched by description.
    EXPECT_EQ((*wlan)[0].description, adapters[0].description);

    // A fake set by a test still comes first; without the variable the machine's own is back.
    FakeNetwork fake;
    fake.wlan = std::nullopt;
    SetFakeNetwork(fake);
    EXPECT_TRUE(ListAdapters().empty());
    EXPECT_FALSE(ListWlanInterfaces().has_value());
    SetFakeNetwork(std::nullopt);
    unsetenv(kStandInWlanVariable);
    const auto own = ListAdapters();
    EXPECT_TRUE(std::any_of(own.begin(), own.end(), [](const Adapter& a) { return a.name == "lo"; }));
}

TEST_F(StandInWlan, AMalformedVariableIsRefusedWithItsReasonAndGivesNoNetwork) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"network=DIRECT-GO-E2E;gateway=127.9.8;local=127.9.8.2", "gateway '127.9.8' is not an IPv4 address"},
        {"network=DIRECT-GO-E2E;gateway=127.9.8.1", "local is missing"},
        {"gateway=127.9.8.1;local=127.9.8.2", "network is missing"},
        {"network=;gateway=127.9.8.1;local=127.9.8.2", "the network name is empty"},
        {"network=A;network=B;gateway=127.9.8.1;local=127.9.8.2", "network is given twice"},
        {"network=A;gateway=127.9.8.1;local=127.9.8.2;port=23000", "unknown field 'port'"},
        {"DIRECT-GO-E2E 127.9.8.1 127.9.8.2", "'DIRECT-GO-E2E 127.9.8.1 127.9.8.2' is not name=value"},
        {"", "network is missing"},
    };
    // The variable changes from case to case and a message is expected each time, so a refusal may
    // silence repeats of the same text but not the next text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseStandInWlan(c.text, &error).has_value());
        EXPECT_EQ(error.find(c.reason), 0u) << error;

        setenv(kStandInWlanVariable, c.text, 1);
        // Both listings run inside one capture, so a message printed by each of them would appear
        // twice and fail the comparison.
        testing::internal::CaptureStderr();
        const auto adapters = ListAdapters();
        const auto wlan = ListWlanInterfaces();
        const std::string said = testing::internal::GetCapturedStderr();
        // Never the machine's own network in its place.
        EXPECT_TRUE(adapters.empty());
        EXPECT_FALSE(wlan.has_value());
        // Said once, with the variable's name and the reason.
        EXPECT_EQ(said, std::string("QHD_STANDIN_WLAN refused: ") + error + "; no network is used\n");
    }
}

TEST(Tcp, LoopbackConnectionCarriesBytesAndReportsThePeersClose) {
    auto listener = TcpListener::Listen({127, 0, 0, 1}, 0);
    ASSERT_TRUE(listener);
    auto client = TcpSocket::Create();
    ASSERT_TRUE(client);
    // Connect can succeed before Accept is called because the kernel completes the handshake for a
    // listening socket and queues the connection. One thread can therefore serve both ends.
    ASSERT_EQ(client->Connect({127, 0, 0, 1}, listener->Port(), 2000), 0);
    auto server = listener->Accept(2000);
    ASSERT_TRUE(server);

    EXPECT_EQ(server->WaitReadable(100), 0);
    const uint8_t data[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(client->SendAll(data, sizeof data), 5);
    ASSERT_EQ(server->WaitReadable(2000000), 1);
    EXPECT_EQ(server->BytesWaiting(), 5);
    uint8_t got[16];
    EXPECT_EQ(server->Receive(got, sizeof got), 5);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 5), std::vector<uint8_t>(data, data + 5));

    // The peer's close shows as readable with nothing waiting: WaitReadable gives 1, BytesWaiting
    // 0, and Receive returns 0 instead of blocking.
    server->Shutdown();
    ASSERT_EQ(client->WaitReadable(2000000), 1);
    EXPECT_EQ(client->BytesWaiting(), 0);
    EXPECT_EQ(client->Receive(got, sizeof got), 0);
}

TEST(Tcp, RefusedConnectIsReported) {
    uint16_t port;
    {
        // Port 0 lets the system pick a free port. The inner scope then closes the listener, which
        // leaves a port number with nobody listening.
        auto listener = TcpListener::Listen({127, 0, 0, 1}, 0);
        ASSERT_TRUE(listener);
        port = listener->Port();
    }
    auto client = TcpSocket::Create();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->Connect({127, 0, 0, 1}, port, 2000), ECONNREFUSED);
}

TEST(Tcp, FormatsAddresses) {
    EXPECT_EQ(FormatIpv4({192, 168, 49, 1}), "192.168.49.1");
    EXPECT_EQ(FormatIpv4({0, 0, 0, 0}), "0.0.0.0");
}

} // namespace
