/*
 * Checks the commands to the wireless module at two levels. The first tests compare request bytes
 * and parse a hand-built reply without any link. The fixture tests then connect over TCP to a
 * simulated unit, run WifiModuleCommands through Do, and look at the requests the unit recorded. A
 * command needs a positive socket; without one it must send nothing and change nothing.
 */
#include "device/wifi_module.h"
#include "tests/device_link/link_fixture.h"

#include <gtest/gtest.h>

using namespace device;

namespace {

TEST(WifiModuleRequest, BytesOfTheFixedCommands) {
    // The second byte is the command letter with its two hex digits swapped, as 0x5A gives 0xA5.
    // The longer requests begin the same way.
    EXPECT_EQ(WifiRequest('Z'), (std::vector<uint8_t>{0x5A, 0xA5}));
    EXPECT_EQ(WifiRequest('Y'), (std::vector<uint8_t>{0x59, 0x95}));
    EXPECT_EQ(WifiRequest('V'), (std::vector<uint8_t>{0x56, 0x65}));
    // The first three flags fill one byte and the last three the next, lowest bit first: 1, 0, 1
    // gives 0x05 and 0, 1, 1 gives 0x06.
    EXPECT_EQ(WifiSetFlagsRequest({1, 0, 1, 0, 1, 1}), (std::vector<uint8_t>{0x58, 0x85, 0x05, 0x06}));
    // Only bit 0 of each flag counts.
    EXPECT_EQ(WifiSetFlagsRequest({3, 2, 0, 0, 0, 5}), (std::vector<uint8_t>{0x58, 0x85, 0x01, 0x04}));
    // After the fixed 0x02 come four numbers of two bytes each, low byte first. The build 330 is
    // 0x014A and goes out as 0x4A, 0x01.
    EXPECT_EQ(WifiReadInfoRequest({1, 2, 0, 330}),
              (std::vector<uint8_t>{0x50, 0x05, 0x02, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x4A, 0x01}));
}

TEST(WifiModuleRequest, FirmwareBlockHeader) {
    std::vector<uint8_t> data(1000, 0xFF);
    // The header is followed by the data, hence 8 + 1000 bytes. The first block sets the top bit
    // of its number, so 3 goes out as 0x8003. The length 1000 is 0x03E8, and the sum 255000 leaves
    // 58392, which is 0xE418.
    auto first = WifiFirmwareBlockRequest(true, 3, data.data(), 1000);
    ASSERT_EQ(first.size(), 1008u);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 8),
              (std::vector<uint8_t>{0x57, 0x75, 0x03, 0x80, 0xE8, 0x03, 0x18, 0xE4})); // sum 255000 mod 65536
    // A later block keeps its number as it is, 0x1002. Two bytes of 0xFF add up to 510, which is
    // 0x01FE.
    auto later = WifiFirmwareBlockRequest(false, 0x1002, data.data(), 2);
    EXPECT_EQ(std::vector<uint8_t>(later.begin(), later.begin() + 8),
              (std::vector<uint8_t>{0x57, 0x75, 0x02, 0x10, 0x02, 0x00, 0xFE, 0x01}));
}

TEST(WifiModuleReply, InformationFieldsAndLogWithoutTheKey) {
    std::vector<uint8_t> r(300, 0);
    r[0] = 0x60;
    r[1] = 0x06;
    // Version numbers in the reply have the high byte first, unlike those in the request.
    const uint8_t version[] = {0, 1, 0, 2, 0, 3, 0, 4};
    std::copy(std::begin(version), std::end(version), r.begin() + 2);
    r[10] = 192, r[11] = 168, r[12] = 49, r[13] = 1;
    r[14] = 2;
    std::string key = "secret1234";
    std::copy(key.begin(), key.end(), r.begin() + 49);
    WifiModuleInfo info;
    ASSERT_TRUE(ParseWifiModuleInfo(r.data(), r.size(), &info));
    EXPECT_EQ(info.version, (std::array<uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(info.address, (plat::net::Ipv4{192, 168, 49, 1}));
    EXPECT_EQ(info.state, 2);
    // The whole key range is compared, so padding after the ten characters would make this fail.
    EXPECT_EQ(std::string(info.networkKey.begin(), info.networkKey.end()), key);

    std::string log = FormatWifiInfoLog(r.data(), r.size());
    // Finding the text at position 0 means that the log starts with it.
    EXPECT_EQ(log.rfind("0x60, 0x06, 0x00, 0x01", 0), 0u);
    EXPECT_EQ(log.find("0x73"), std::string::npos); // 's' of the key
    EXPECT_NE(log.find("0x**"), std::string::npos);

    // The second byte must answer the first, 0x06 for 0x60, or the reply is refused.
    r[1] = 0x07;
    EXPECT_FALSE(ParseWifiModuleInfo(r.data(), r.size(), &info));
    EXPECT_FALSE(ParseWifiModuleInfo(r.data(), 100, &info));
}

class WifiModuleOverTcp : public ::testing::Test, public linktest::LinkFixture {
protected:
    void SetUp() override { Connect(linktest::Medium::TcpExact); }
    void TearDown() override { Disconnect(); }
    // Drive runs the function, and the commands object is built inside it on the fixture's open
    // session. The socket is a parameter so that tests can pass one that means no link.
    int Do(std::function<int(WifiModuleCommands&)> fn, int sock) {
        return Drive([&] {
            WifiModuleCommands wifi(*session, sock);
            return fn(wifi);
        });
    }
};

TEST_F(WifiModuleOverTcp, CommandsReachTheModuleAndItsInformationIsRead) {
    WifiModuleInfo info;
    EXPECT_EQ(Do([&](WifiModuleCommands& w) { return w.ReadModuleInfo({1, 2, 0, 330}, &info); }, socket), Ok);
    EXPECT_EQ(info.state, 2);
    EXPECT_EQ(info.version, (std::array<uint16_t, 4>{1, 0, 3, 7}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.networkName.data())), "DIRECT-GO-SIM");

    std::array<uint8_t, kWifiNameLength> name{};
    std::array<uint8_t, kWifiKeyLength> key{};
    std::array<uint8_t, kWifiTextLength> text{};
    std::vector<uint8_t> piece(40, 7);
    EXPECT_EQ(Do([&](WifiModuleCommands& w) { return w.SetNetwork(name, key); }, socket), Ok);
    EXPECT_EQ(Do([&](WifiModuleCommands& w) { return w.SetTextS(text); }, socket), Ok);
    EXPECT_EQ(Do([&](WifiModuleCommands& w) { return w.SetTextT(text); }, socket), Ok);
    EXPECT_EQ(Do([&](WifiModuleCommands& w) { return w.SetFlags({1, 1, 1, 0, 0, 0}); }, socket), Ok);
    EXPECT_EQ(
        Do([&](WifiModuleCommands& w) { return w.WriteFirmwareBlock(true, 0, piece.data(), 40); }, socket),
        Ok);
    EXPECT_EQ(Do([](WifiModuleCommands& w) { return w.CommandV(); }, socket), Ok);
    EXPECT_EQ(Do([](WifiModuleCommands& w) { return w.ApplySettings(); }, socket), Ok);
    EXPECT_EQ(Do([](WifiModuleCommands& w) { return w.CommandY(); }, socket), Ok);

    std::string letters;
    // The first byte of each recorded request is its command letter, so the string proves both the
    // order and that each command sent one request.
    for (const auto& q : unit.Requests())
        letters += static_cast<char>(q[0]);
    EXPECT_EQ(letters, "PQSTXWVZY");
    // The sixth request is the firmware block: 8 header bytes and 40 of data.
    EXPECT_EQ(unit.Requests()[5].size(), 48u);

    // An error letter from the module maps like the unit's error bytes.
    unit.InjectErrorReply(0x5F);
    EXPECT_EQ(Do([](WifiModuleCommands& w) { return w.CommandV(); }, socket), DspErrorAck);
}

TEST_F(WifiModuleOverTcp, NothingIsSentWithoutTheNetworkLink) {
    WifiModuleInfo info;
    // The marker 77 shows whether a failed read wrote to the structure.
    info.state = 77;
    for (int sock : {0, -1}) {
        EXPECT_EQ(Do(
                      [&](WifiModuleCommands& w) {
                          return w.ReadModuleInfo({1, 0, 0, 1}, &info);
                      },
                      sock),
                  NotConnected);
        EXPECT_EQ(Do([](WifiModuleCommands& w) { return w.ApplySettings(); }, sock), NotConnected);
    }
    EXPECT_EQ(info.state, 77);
    EXPECT_TRUE(unit.Requests().empty());
    // The sequence counter must not move either, because no request was started.
    EXPECT_EQ(session->SequenceCounter(), 0u);
}

TEST_F(WifiModuleOverTcp, SilentModuleLeavesTheInformationUnchanged) {
    // The unit swallows one request, so the read ends by timeout and the marker must survive.
    unit.InjectFault(sim::UnitFault::Silence, 1);
    WifiModuleInfo info;
    info.state = 77;
    int r = Drive(
        [&] {
            WifiModuleCommands wifi(*session, socket);
            return wifi.ReadModuleInfo({1, 0, 0, 1}, &info);
        },
        1000);
    EXPECT_EQ(r, Timeout);
    EXPECT_EQ(info.state, 77);
}

} // namespace
