#pragma once
// A link session talking to the simulated unit over TCP loopback or the fake HID device.

#include "device/link_packet.h"
#include "device/link_session.h"
#include "tests/sim/unit/sim_unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace linktest {

enum class Medium { TcpExact, TcpPadded, Hid };

inline std::string MediumName(const ::testing::TestParamInfo<Medium>& info) {
    switch (info.param) {
    case Medium::TcpExact:
        return "TcpExact";
    case Medium::TcpPadded:
        return "TcpPadded";
    case Medium::Hid:
        return "Hid";
    }
    return "?";
}

class LinkFixture {
public:
    void Connect(Medium medium) {
        plat::hid::SetFakeOnly(true);
        session = std::make_unique<device::LinkSession>(clock);
        if (medium == Medium::Hid) {
            hid = std::make_unique<sim::SimUnitHidDevice>(unit);
            ASSERT_TRUE(session->OpenUsb());
            kind = device::kLinkUsb;
            socket = 0;
        } else {
            unit.SetPadTo64(medium == Medium::TcpPadded);
            server = std::make_unique<sim::SimUnitTcpServer>(unit);
            ASSERT_TRUE(server->Start(0));
            device::UnitAddress address{{0, 0, 0, 0}, {127, 0, 0, 1}, server->Port()};
            socket = session->OpenTcp(address.local, address);
            ASSERT_GT(socket, 0);
            kind = device::kLinkTcp;
        }
    }

    void Disconnect() {
        session.reset();
        if (server)
            server->Stop();
        hid.reset();
    }

    // Runs fn on another thread; with stepMs > 0 virtual time moves on by that much in each real
    // millisecond in which fn looked at the clock, until fn ends. Fails the test if fn has not
    // ended after 10 real seconds.
    int Drive(std::function<int()> fn, int64_t stepMs = 0, int64_t* elapsedMs = nullptr) {
        const int64_t start = clock.NowUs();
        auto result = std::async(std::launch::async, std::move(fn));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "transaction did not end";
                clock.AdvanceMs(device::kInfiniteTimeoutMs);
                break;
            }
            if (stepMs > 0)
                clock.AdvanceAfterReadMs(stepMs);
        }
        int r = result.get();
        if (elapsedMs)
            *elapsedMs = (clock.NowUs() - start) / 1000;
        return r;
    }

    // A unit command of the given request, reply length and expected first byte.
    int Command(std::vector<uint8_t> request, size_t replyLength, uint8_t expected,
                std::vector<uint8_t>* reply = nullptr, int64_t stepMs = 0, int64_t* elapsedMs = nullptr) {
        std::vector<uint8_t> out(replyLength, 0);
        int r = Drive(
            [&] {
                return session->Transact(kind, socket, device::kUnitAddress, request, replyLength, expected,
                                         false, out.data(), true, device::kCommandTimeoutMs, 1, false);
            },
            stepMs, elapsedMs);
        if (reply)
            *reply = out;
        return r;
    }

    // The writer sends after the transaction has returned: wait until the unit has had them.
    bool UnitReceived(int packets) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (unit.PacketsReceived() < packets) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    device::VirtualLinkClock clock;
    sim::SimUnit unit;
    std::unique_ptr<sim::SimUnitTcpServer> server;
    std::unique_ptr<sim::SimUnitHidDevice> hid;
    std::unique_ptr<device::LinkSession> session;
    int kind = 0;
    int socket = 0;
};

} // namespace linktest
