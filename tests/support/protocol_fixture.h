#pragma once
// A protocol object with a small application around a setup model, talking to the
// simulated unit over TCP loopback or the fake HID device.

#include "device/protocol/device_protocol.h"
#include "model/setup/setup_model.h"
#include "platform/hid/hid.h"
#include "platform/net/net.h"
#include "tests/sim/unit/sim_unit.h"
#include "tests/sim/unit_reads/unit_reads.h"
#include "tests/support/le_bytes.h"
#include "tests/support/unit_network.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace prototest {

// The application's side for the protocol. The setup model is costly to build, so it is
// built only for the tests that read into it.
class TestHost : public device::ProtocolHost {
public:
    explicit TestHost(int mode = 1, int type = 1) : swMode(mode), firmwareType(type) {}
    int GetSwMode() override { return swMode; }
    void SetSwMode(int mode) override { swModeCalls.push_back(mode); }
    void ResetWizardPagesAfter() override { ++wizardResets; }
    std::array<int, 4> GetProgramVersion() override { return programVersion; }
    WifiModuleSettings& WifiRecord() override { return wifi; }
    void ResetWifiModuleSettings() override { wifi = WifiModuleSettings{}; }
    void SetCurrentMemory(int memory) override { currentMemory = memory; }
    int GetPcModeBit() override { return pcMode; }
    SetupModel& Model() override {
        if (!model)
            model = std::make_unique<SetupModel>(nullptr, swMode, firmwareType);
        return *model;
    }

    int swMode;
    int firmwareType;
    WifiModuleSettings wifi;
    int currentMemory = 0;
    int pcMode = 1;
    std::unique_ptr<SetupModel> model;
    std::array<int, 4> programVersion{1, 2, 0, 330};
    std::vector<int> swModeCalls;
    int wizardResets = 0;
};

enum class Medium { Tcp, Hid };

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::hid::SetFakeOnly(true);
        server = std::make_unique<sim::SimUnitTcpServer>(unit);
        ASSERT_TRUE(server->Start(0));
        testnet::UseSimulatedUnitNetwork();
        protocol = std::make_unique<device::DeviceProtocol>(&host, 1);
        protocol->SetUnitPort(server->Port());
    }
    void TearDown() override {
        protocol.reset();
        hid.reset();
        server->Stop();
        plat::net::SetFakeNetwork(std::nullopt);
    }

    int Connect(Medium medium) {
        if (medium == Medium::Hid) {
            if (!hid)
                hid = std::make_unique<sim::SimUnitHidDevice>(unit);
            return protocol->Connect(0);
        }
        return protocol->Connect(1);
    }

    // Sets the unit's build and lets the protocol learn it.
    void SetBuild(unsigned build) {
        unit.State().firmwareVersion[3] = static_cast<uint16_t>(build);
        ASSERT_EQ(protocol->ReadDeviceStatus(), 0);
        ASSERT_EQ(protocol->GetFirmwareBuild(), static_cast<int>(build));
    }

    // Opcodes of the unit commands received so far (the WiFi module's letters left out).
    std::vector<uint8_t> Opcodes(size_t from = 0) const {
        std::vector<uint8_t> out;
        const auto requests = unit.Requests();
        for (size_t i = from; i < requests.size(); ++i)
            if (!requests[i].empty() && (requests[i][0] < 0x50 || requests[i][0] > 0x5A))
                out.push_back(requests[i][0]);
        return out;
    }
    // A reply as the unit sends it, byte 0 (the reply code) left to the simulator.
    void SetReply(std::vector<uint8_t> request, const std::vector<uint8_t>& reply) {
        reads.Set(std::move(request), std::vector<uint8_t>(reply.begin() + 1, reply.end()));
    }
    void SetDefaultReply(uint8_t opcode, const std::vector<uint8_t>& reply) {
        reads.SetDefault(opcode, std::vector<uint8_t>(reply.begin() + 1, reply.end()));
    }
    size_t RequestCount() const { return unit.Requests().size(); }
    std::vector<uint8_t> LastRequest() const {
        auto r = unit.Requests();
        return r.empty() ? std::vector<uint8_t>{} : r.back();
    }

    sim::SimUnit unit;
    sim::UnitReads reads{unit};
    std::unique_ptr<sim::SimUnitTcpServer> server;
    std::unique_ptr<sim::SimUnitHidDevice> hid;
    TestHost host;
    std::unique_ptr<device::DeviceProtocol> protocol;
};

// Little-endian writers for reply blocks.
using testbytes::PutF32;
using testbytes::PutI32;

} // namespace prototest
