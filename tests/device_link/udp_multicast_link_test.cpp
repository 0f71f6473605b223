/*
 * Checks that a multicast link takes its port from the PortUDP setting and accepts only a proper
 * group address. Before each test the fixture points XDG_CONFIG_HOME at a temporary folder, and it
 * restores the variable afterwards. Each test writes a setting first, then opens the link on
 * loopback and compares the port it reports.
 */
#include "base/settings.h"
#include "device/udp_multicast_link.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace device;

namespace {

// Settings go to a private folder for the test's lifetime.
class UdpMulticastLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // A null pointer must not be assigned to a string, and hadOld_ keeps an unset variable
        // apart from an empty one.
        if (old)
            saved_ = old;
        hadOld_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    static uint16_t FreePort() {
        auto probe = plat::net::UdpSocket::Create();
        // Port 0 lets the system choose a free port, which LocalPort then reports.
        probe->Bind({127, 0, 0, 1}, 0, false);
        return probe->LocalPort();
    }

    TempFolder folder_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(UdpMulticastLinkTest, OpensOnThePortOfTheSettingAndRefusesABadGroup) {
    const uint16_t port = FreePort();
    ASSERT_EQ(SetRegistryInt(u"PortUDP", port), 0);
    UdpMulticastLink link;
    // The last entry starts with a valid group, so a parser that stops after four numbers would
    // wrongly accept it.
    for (const char* bad : {"", "not-a-group", "239.255.42.99.1.2.3.4"})
        EXPECT_EQ(link.Open({127, 0, 0, 1}, bad), 0) << bad;
    EXPECT_FALSE(link.IsOpen());

    ASSERT_EQ(link.Open({127, 0, 0, 1}, "239.255.42.99"), 1);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.ReceivePort(), port);
    const uint8_t none = 0;
    EXPECT_FALSE(link.Send(&none, 0, true));
    uint8_t buffer[kMaxDatagram];
    // The preset 99 shows that Receive writes a zero length when nothing has arrived.
    size_t length = 99;
    link.Receive(buffer, &length);
    EXPECT_EQ(length, 0u);
    link.Close();
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(UdpMulticastLinkTest, MissingPortSettingBecomesTheDefault) {
    ASSERT_EQ(SetRegistryInt(u"Other", 1), 0); // the settings key exists, the value not
    UdpMulticastLink link;
    ASSERT_EQ(link.Open({127, 0, 0, 1}, "239.255.42.98"), 1);
    EXPECT_EQ(link.ReceivePort(), kDefaultUdpPort);
    // The fallback here is 0, so the default port can only come from a value that Open stored.
    EXPECT_EQ(GetRegistryInt(u"PortUDP", 0), kDefaultUdpPort);
}

} // namespace
