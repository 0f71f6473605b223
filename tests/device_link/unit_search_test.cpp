/*
 * Runs the search for a unit's address against made-up adapters and wireless interfaces. Find
 * installs the fake network, presets the output with marker values and calls FindUnitAddress on
 * the fixture's session. The expected result is the gateway of an adapter whose description equals
 * that of a connected wireless interface, provided that the connected or an available network
 * carries the DIRECT-GO prefix. The last test feeds the same search through an environment
 * variable instead.
 */
#include "device/link_session.h"

#include <gtest/gtest.h>

using namespace device;
using plat::net::Adapter;
using plat::net::FakeNetwork;
using plat::net::WlanInterface;

namespace {

// The name doubles as the description because the search pairs adapters with wireless interfaces
// by description.
Adapter MakeAdapter(const std::string& name, plat::net::Ipv4 address, plat::net::Ipv4 gateway) {
    Adapter a;
    a.name = name;
    a.description = name;
    a.addresses = {address};
    a.masks = {{255, 255, 255, 0}};
    a.gateway = gateway;
    return a;
}

WlanInterface Wlan(const std::string& name, bool connected, std::string network,
                   std::vector<std::string> available = {}) {
    WlanInterface w;
    w.name = name;
    w.description = name;
    w.connected = connected;
    w.connectedNetwork = std::move(network);
    w.availableNetworks = std::move(available);
    return w;
}

class UnitSearch : public ::testing::Test {
protected:
    // The fake network outlives the session that used it, so it is cleared here to keep it from
    // reaching the next test.
    void TearDown() override { plat::net::SetFakeNetwork(std::nullopt); }
    int Find(const FakeNetwork& network) {
        plat::net::SetFakeNetwork(network);
        out = UnitAddress{{9, 9, 9, 9}, {9, 9, 9, 9}, 1234};
        return session.FindUnitAddress(&out);
    }
    LinkSession session;
    UnitAddress out;
};

TEST_F(UnitSearch, GatewayOfTheWirelessAdapterOnTheUnitsNetworkIsTheUnit) {
    std::vector<std::string> trace;
    session.SetTrace([&](const std::string& line) { trace.push_back(line); });
    FakeNetwork net;
    // The wired adapter comes first and has a gateway too, so taking the first gateway would give
    // 10.0.0.1.
    net.adapters = {MakeAdapter("eth0", {10, 0, 0, 5}, {10, 0, 0, 1}),
                    MakeAdapter("wlan0", {192, 168, 49, 20}, {192, 168, 49, 1})};
    net.wlan = std::vector<WlanInterface>{Wlan("wlan0", true, "DIRECT-GO-Quenta")};
    ASSERT_EQ(Find(net), 1);
    EXPECT_EQ(out.unit, (plat::net::Ipv4{192, 168, 49, 1}));
    EXPECT_EQ(out.local, (plat::net::Ipv4{192, 168, 49, 20}));
    EXPECT_EQ(out.port, kUnitTcpPort);
    ASSERT_EQ(session.Adapters().size(), 2u);
    EXPECT_FALSE(session.Adapters()[0].wlanMatch);
    EXPECT_TRUE(session.Adapters()[1].wlanMatch);
    // The address taken is reported.
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(trace.back().find("192.168.49.1"), std::string::npos);
}

TEST_F(UnitSearch, OnlyTheWholeDescriptionMatches) {
    FakeNetwork net;
    Adapter a = MakeAdapter("wlan", {10, 1, 1, 2}, {10, 1, 1, 1});
    // This description is the beginning of the other one. A prefix or substring comparison would
    // pick this adapter and return 10.1.1.1.
    a.description = "Wireless Adapter";
    Adapter b = MakeAdapter("wlan1", {10, 2, 2, 2}, {10, 2, 2, 1});
    b.description = "Wireless Adapter 2";
    net.adapters = {a, b};
    // The interface is connected to another network, and the unit's network is only among the
    // available ones. That is enough for a match.
    WlanInterface w = Wlan("wlan1", true, "home", {"DIRECT-GO-x"});
    w.description = "Wireless Adapter 2";
    net.wlan = std::vector<WlanInterface>{w};
    ASSERT_EQ(Find(net), 1);
    EXPECT_EQ(out.unit, (plat::net::Ipv4{10, 2, 2, 1}));
}

TEST_F(UnitSearch, NoQualifyingInterfaceFindsNothing) {
    const Adapter wlan = MakeAdapter("wlan0", {192, 168, 1, 2}, {192, 168, 1, 1});
    struct Case {
        const char* what;
        std::optional<std::vector<WlanInterface>> wlan;
    };
    // Each row breaks one condition: no interface list, no connection, no matching name, or a name
    // that differs in letter case.
    const std::vector<Case> cases{
        {"no wireless service", std::nullopt},
        {"not connected", std::vector<WlanInterface>{Wlan("wlan0", false, "", {"DIRECT-GO-a"})}},
        {"other network", std::vector<WlanInterface>{Wlan("wlan0", true, "home", {"home", "cafe"})}},
        {"prefix in other case", std::vector<WlanInterface>{Wlan("wlan0", true, "direct-go-a")}},
    };
    for (const auto& c : cases) {
        FakeNetwork net;
        net.adapters = {wlan};
        net.wlan = c.wlan;
        EXPECT_EQ(Find(net), 0) << c.what;
        EXPECT_EQ(out.port, 1234) << c.what; // nothing written
    }
}

TEST_F(UnitSearch, AdapterWithoutAddressIsPassedOverAndZeroAddressesAreKept) {
    FakeNetwork net;
    Adapter bare = MakeAdapter("wlan0", {}, {});
    bare.addresses.clear();
    bare.masks.clear();
    Adapter zero = MakeAdapter("wlan1", {0, 0, 0, 0}, {0, 0, 0, 0});
    net.adapters = {bare, zero};
    net.wlan =
        std::vector<WlanInterface>{Wlan("wlan0", true, "DIRECT-GO-1"), Wlan("wlan1", true, "DIRECT-GO-2")};
    ASSERT_EQ(Find(net), 1);
    EXPECT_EQ(out.local, (plat::net::Ipv4{0, 0, 0, 0}));
    EXPECT_EQ(out.unit, (plat::net::Ipv4{0, 0, 0, 0}));
    EXPECT_EQ(out.port, kUnitTcpPort);
}

} // namespace

namespace {

// The stand-in WLAN of the environment is found as a unit's network is on the air.
TEST(UnitSearchStandIn, TheStandInNetworksGatewayIsTheUnit) {
    setenv("QHD_STANDIN_WLAN", "network=DIRECT-GO-E2E;gateway=127.7.6.1;local=127.7.6.2", 1);
    LinkSession session;
    UnitAddress out;
    const int found = session.FindUnitAddress(&out);
    // The variable is removed before the first assertion, because a failed ASSERT leaves the test
    // at once and would let the setting leak into later tests.
    unsetenv("QHD_STANDIN_WLAN");
    ASSERT_EQ(found, 1);
    EXPECT_EQ(out.unit, (plat::net::Ipv4{127, 7, 6, 1}));
    EXPECT_EQ(out.local, (plat::net::Ipv4{127, 7, 6, 2}));
    EXPECT_EQ(out.port, kUnitTcpPort);
}

} // namespace
