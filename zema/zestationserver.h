#pragma once
// Station server of network mode: listens on the first free TCP port of 10000..12047, reads the
// 152-byte registration (the peer's registry slot) of every accepted connection on a thread of
// its own and posts MSG_REGISTRATION with the pending record to the station window. A station
// link then takes the connection over as its receiving side.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "platform/window/types.h"
#include "zema/stationmap.h"

class ZeStationServer;

struct PendingConnection {
    plat::net::Ipv4 peerAddress{};
    uint16_t peerPort = 0;
    std::shared_ptr<plat::net::TcpSocket> socket;
    int attempts = 0;
    uint8_t registration[stationmap::kSlotSize] = {};
    bool done = false;
    bool registered = false;
    bool consumed = false; // the socket belongs to a station link now
    std::thread registrationThread;
    ZeStationServer* server = nullptr;
};

class ZeStationServer {
public:
    static constexpr uint16_t kFirstPort = 10000;
    static constexpr uint16_t kLastPort = 12047;

    // Listens on the given interface address only.
    ZeStationServer(StationMap* registry, plat::Hwnd stationWindow, uint32_t idLow, uint32_t idHigh,
                    const plat::net::Ipv4& interfaceAddress);
    ~ZeStationServer();
    ZeStationServer(const ZeStationServer&) = delete;
    ZeStationServer& operator=(const ZeStationServer&) = delete;

    int Start(uint32_t idLow, uint32_t idHigh);
    void Stop();
    bool IsListening() const { return listener_ != nullptr; }
    // The bound port; 0 when not listening.
    uint16_t Port() const { return listener_ ? listener_->Port() : 0; }

    PendingConnection* FindRegistration(uint64_t stationId);
    void ConsumeRegistration(PendingConnection* record);
    int IsKnownConnection(PendingConnection* record);
    // Station id in a pending record's registration; 0 once it was taken over.
    uint64_t RegistrationId(PendingConnection* record);

private:
    void AcceptLoop();
    void RegistrationLoop(PendingConnection* record);

    std::unique_ptr<plat::net::TcpListener> listener_;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    plat::Hwnd stationWindow_;
    uint64_t stationId_;
    std::mutex lock_;
    std::vector<std::unique_ptr<PendingConnection>> pending_; // newest first
    int accepted_ = 0;
};

// Reads exactly size bytes, giving up when stop is set; false on close, error or stop.
bool RecvAll(plat::net::TcpSocket& socket, uint8_t* buffer, size_t size, const std::atomic<bool>& stop);
