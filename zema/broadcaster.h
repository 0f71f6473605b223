#pragma once
// Discovery of network mode: the discoverer station of each computer sends a 24-byte beacon to
// the multicast group 224.0.0.100:32431 every second. It first hears its own beacon to learn the
// address the network sees, then announces {id, address, server port} and reports the beacons
// of other computers' discoverers to the station window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/net/net.h"
#include "platform/thread/event.h"
#include "platform/window/types.h"
#include "zema/stationmap.h"
#include "zema/zestationmanager.h"

constexpr size_t kBeaconSize = 24;
constexpr uint16_t kDiscoveryPort = 32431;
constexpr plat::net::Ipv4 kDiscoveryGroup{224, 0, 0, 100};

class MulticastBroadcaster final : public Broadcaster {
public:
    // Both sockets stay on the given interface: the sender sends from it, the receiver takes
    // the group's datagrams that arrive on it.
    MulticastBroadcaster(StationMap* registry, plat::Hwnd stationWindow, uint32_t idLow, uint32_t idHigh,
                         const plat::net::Ipv4& interfaceAddress);
    ~MulticastBroadcaster() override;

    bool Start() override;
    void Stop() override;
    void RestartIpLearning() override;
    void EndIpLearning() override;
    bool ready() const { return ready_; }
    bool learning() const { return learning_; }

private:
    void SenderLoop();
    void ReceiverLoop();

    std::shared_ptr<plat::net::UdpSocket> sendSocket_, receiveSocket_;
    bool ready_ = false;
    bool running_ = false;
    std::unique_ptr<plat::Event> stop_;
    std::thread sender_, receiver_;
    plat::Hwnd stationWindow_ = 0;
    std::atomic<bool> addressFilled_{false};
    std::atomic<bool> ownAddressReceived_{false};
    std::atomic<bool> learning_{true};
    uint64_t stationId_;
    StationMap* registry_;
    plat::net::Ipv4 interface_;
    uint8_t beacon_[kBeaconSize] = {};
};

// Creates broadcasters on the configured interface for stations that become discoverers.
Broadcaster* MakeMulticastBroadcaster(StationMap* registry, uint64_t ownId);
