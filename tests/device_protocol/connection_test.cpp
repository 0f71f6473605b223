/*
 * Drives the connect and disconnect sequence of the protocol object against a simulated unit, over
 * TCP and HID. The unit's state or replies are set first, then Connect runs the identity reads,
 * and the tests compare the getters, the requests received and the calls made to the host object.
 * Host and protocol share the module's socket and state, so several tests check that nothing stale
 * survives a disconnect. Later tests fix the order in which a command checks working mode, link
 * and pause.
 */
#include "tests/support/protocol_fixture.h"

#include "device/link_status.h"

#include <algorithm>
#include <cstring>

using namespace prototest;
using device::DeviceProtocol;

namespace {

class Connection : public ProtocolTest, public ::testing::WithParamInterface<Medium> {};

TEST_P(Connection, FillsIdentityFromTheUnit) {
    unit.State().firmwareVersion = {1, 2, 3, 306};
    unit.State().imageVersion = {1, 2, 4, 307};
    unit.State().serial = "QHD12345678901";
    // The value is 0x6A: bit 5 for the type, the memory number in bits 1 to 3 and the page in bit
    // 6.
    unit.State().statusFlags = 0x20 | (5 << 1) | 0x40; // FIR, memory 5, memory page 1
    unit.State().type = 1;                             // ignored from build 231
    // The last byte is the option level expected below.
    SetDefaultReply(0xF4, {0x73, 1, 4});
    ASSERT_EQ(Connect(GetParam()), 0);
    EXPECT_EQ(protocol->IsConnected(), 1);
    EXPECT_EQ(protocol->GetVersion(), (std::array<int, 4>{1, 2, 3, 306}));
    EXPECT_EQ(protocol->GetFirmwareImageVersion(), (std::array<int, 4>{1, 2, 4, 307}));
    EXPECT_STREQ(protocol->GetSerialNumber(), "QHD12345678901");
    // Type 2 comes from bit 5 of the status flags. The value 1 set in the type byte would show if
    // the wrong source were used.
    EXPECT_EQ(protocol->GetFirmwareType(), 2);
    EXPECT_EQ(protocol->GetOptionLevel(), 4);
    EXPECT_EQ(protocol->SharedStatus().memoryPage, 1);
    EXPECT_EQ(protocol->SharedStatus().unitStatusPresent, 1);
    EXPECT_EQ(host.currentMemory, 5);
    // The host is told of the connection exactly once.
    EXPECT_EQ(host.swModeCalls, std::vector<int>{1});
    EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0xF2, 0xF4}));
    if (GetParam() == Medium::Tcp) {
        EXPECT_EQ(host.wifi.state, 2);
        EXPECT_EQ(protocol->LinkKind(), device::kLinkTcp);
        EXPECT_GT(protocol->Socket(), 0);
    }
}

TEST_P(Connection, OldUnitTakesTypeFromItsLastByteAndHasNoOptionLevel) {
    // Build 230 is the last one whose type is read from its own byte, so the result is 1 although
    // the status bit is set.
    unit.State().firmwareVersion = {1, 0, 0, 230};
    unit.State().statusFlags = 0x20;
    unit.State().type = 1;
    ASSERT_EQ(Connect(GetParam()), 0);
    EXPECT_EQ(protocol->GetFirmwareType(), 1);
    EXPECT_EQ(protocol->GetOptionLevel(), 0);
    // Below build 272 the option level is not asked for.
    EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0xF2}));
}

TEST_P(Connection, FailingFirstReadClosesTheLink) {
    // The unit refuses its first status read only.
    int asked = 0;
    // The handler counts its calls. The first gets an error byte, later ones a full status reply
    // whose bytes 8 and 9 give 74 + 256 = 330.
    unit.SetHandler(0xF2, [&asked](const std::vector<uint8_t>&) {
        std::vector<uint8_t> r(33, 0);
        r[0] = 0x62;
        r[8] = 74; // build 330
        r[9] = 1;
        return ++asked == 1 ? std::vector<uint8_t>{0x7F} : r;
    });
    EXPECT_EQ(Connect(GetParam()), device::McuErrorAck);
    // A half-finished connect must leave neither a connected state nor an open session, and the
    // host must not have been told.
    EXPECT_EQ(protocol->IsConnected(), 0);
    EXPECT_FALSE(protocol->Session().IsOpen());
    EXPECT_TRUE(host.swModeCalls.empty());
    // A new attempt starts afresh and succeeds.
    EXPECT_EQ(Connect(GetParam()), 0);
    EXPECT_EQ(protocol->IsConnected(), 1);
}

// The second function turns each medium into a readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Media, Connection, ::testing::Values(Medium::Tcp, Medium::Hid),
                         [](const auto& info) { return info.param == Medium::Tcp ? "Tcp" : "Hid"; });

TEST_F(ProtocolTest, DisconnectOverTcpClosesTheSocketSoTheNextConnectOpensAnew) {
    ASSERT_EQ(Connect(Medium::Tcp), 0);
    // The host's copy of the socket must follow the protocol's, here and when it drops to 0 after
    // the disconnect.
    const int first = protocol->Socket();
    EXPECT_EQ(host.wifi.socket, first);
    EXPECT_EQ(protocol->Disconnect(1), 0);
    EXPECT_EQ(host.swModeCalls.back(), 0);
    EXPECT_EQ(host.wizardResets, 1);
    EXPECT_EQ(host.wifi.socket, 0);
    EXPECT_EQ(protocol->IsConnected(), 0);
    double level1 = 0, level2 = 0;
    EXPECT_EQ(protocol->ReadMasterLevels(&level1, &level2), device::LinkNotOpen);

    ASSERT_EQ(Connect(Medium::Tcp), 0);
    EXPECT_GT(protocol->Socket(), 0);
    // The server may count a connection a little after Connect returns, so the test polls for up
    // to 200 times 5 ms.
    for (int i = 0; i < 200 && server->Connections() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(server->Connections(), 2);
    // The two levels use different scales: 100 / 2 - 60 is -10 dB, and 0 / 2 - 12 is -12 dB.
    SetDefaultReply(0xD7, {0x47, 100, 0});
    EXPECT_EQ(protocol->ReadMasterLevels(&level1, &level2), 0);
    EXPECT_DOUBLE_EQ(level1, -10.0);
    EXPECT_DOUBLE_EQ(level2, -12.0);
}

TEST_F(ProtocolTest, AModuleThatDoesNotAnswerIsNotReadyWhateverItSaidBefore) {
    ASSERT_EQ(Connect(Medium::Tcp), 0);
    // State 2 remains from this good connect. The next one gets an error instead of module
    // information and must not go by the old value.
    ASSERT_EQ(host.wifi.state, 2);
    protocol->Disconnect(0);
    unit.InjectErrorReply(0x7F); // the module's answer to its information request
    EXPECT_EQ(protocol->Connect(1), device::UnitNotConnected);
    EXPECT_EQ(protocol->IsConnected(), 0);
}

TEST_F(ProtocolTest, NetworkConnectWithAnOpenSocketGoesStraightToTheFirstReads) {
    ASSERT_EQ(Connect(Medium::Tcp), 0);
    // The count is taken after the first connect, so only the requests of the second one are
    // compared.
    const size_t before = unit.Requests().size();
    ASSERT_EQ(protocol->Connect(1), 0);
    const auto requests = unit.Requests();
    ASSERT_EQ(requests.size(), before + 2); // 0xF2, 0xF4; no 'P', no new connection
    EXPECT_EQ(requests[before][0], 0xF2);
    EXPECT_EQ(server->Connections(), 1);
}

TEST_F(ProtocolTest, ConnectFailures) {
    // Module not ready: the link to it stays open but the unit is not connected.
    unit.State().moduleState = 1;
    // The module answers, but its state is not the one that a connect needs.
    EXPECT_EQ(protocol->Connect(1), device::UnitNotConnected);
    EXPECT_EQ(protocol->IsConnected(), 0);
    EXPECT_TRUE(protocol->Session().IsOpen());
    double a = 0, b = 0;
    // The session is open, so the error is NotConnected and not LinkNotOpen.
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), device::NotConnected);

    // An unknown link choice with no open socket disconnects without telling the application.
    DeviceProtocol other(&host, 1);
    // The socket left by the first connect is cleared, since an open socket would lead to a
    // different path.
    host.wifi.socket = 0;
    EXPECT_EQ(other.Connect(2), device::UnitNotConnected);
    EXPECT_TRUE(host.swModeCalls.empty());

    // No unit network in sight.
    plat::net::SetFakeNetwork(plat::net::FakeNetwork{});
    DeviceProtocol third(&host, 1);
    EXPECT_EQ(third.Connect(1), device::UnitNotFound);
}

TEST_F(ProtocolTest, PreconditionOrder) {
    // The value 1 is neither level that a read could return here, so it shows that nothing was
    // written.
    double a = 1, b = 1;
    // Working mode 0: nothing is sent, even without a link.
    host.swMode = 0;
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), 0);
    EXPECT_EQ(a, 1.0);
    host.swMode = 1;
    // The same call now fails at the link, which shows that the working mode is checked first.
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), device::LinkNotOpen);
    ASSERT_EQ(Connect(Medium::Tcp), 0);
    const size_t sent = RequestCount();

    // The result tells whether the pause state changed: 1 for a change, 0 when it was already so.
    // Entering pause sends a request, while repeating it or leaving pause sends none, so the count
    // stays at one more.
    EXPECT_EQ(protocol->SetPaused(1), 1);
    ASSERT_EQ(RequestCount(), sent + 1);
    EXPECT_EQ(LastRequest(), (std::vector<uint8_t>{0xF0, 0x03})); // pause bit, PC-mode bit
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), device::Paused);
    EXPECT_EQ(protocol->SetPaused(1), 0);
    EXPECT_EQ(protocol->SetPaused(0), 1);
    EXPECT_EQ(RequestCount(), sent + 1);
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), 0);

    host.swMode = 0;
    // In working mode 0 the change is still recorded, but no request goes out. The read then
    // returns 0 rather than Paused, because the mode is checked before the pause.
    EXPECT_EQ(protocol->SetPaused(1), 1);
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), 0);
    EXPECT_EQ(RequestCount(), sent + 2);
}

TEST_F(ProtocolTest, NoAckModeSendsWithoutWaitingAndDecodesNothing) {
    ASSERT_EQ(Connect(Medium::Tcp), 0);
    ASSERT_EQ(protocol->SetNoAckMode(1), 0);
    EXPECT_TRUE(unit.NoAckMode());
    EXPECT_EQ(LastRequest(), (std::vector<uint8_t>{0xE5, 0x01}));
    SetDefaultReply(0xD7, {0x47, 100, 0});
    double a = 1, b = 1;
    // The call counts as a success although no reply is awaited, so callers must not take 0 as
    // proof that the values were filled.
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), 0);
    EXPECT_EQ(a, 1.0);
    // Once the mode is off, the same reply is decoded again.
    ASSERT_EQ(protocol->SetNoAckMode(0), 0);
    EXPECT_FALSE(unit.NoAckMode());
    EXPECT_EQ(protocol->ReadMasterLevels(&a, &b), 0);
    EXPECT_DOUBLE_EQ(a, -10.0);
}

} // namespace
