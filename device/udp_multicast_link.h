#pragma once
// A datagram transport to a multicast group on the same queues as DeviceLink. No connection
// path opens it; it is kept for the WiFi module's information request by datagram.

#include "device/message_queue.h"
#include "platform/net/net.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace device {

constexpr uint16_t kDefaultUdpPort = 31000; // setting "PortUDP" when it is missing
constexpr uint16_t kUdpGroupPort = 24000;   // where datagrams to the group go
constexpr size_t kMaxDatagram = 600;

class UdpMulticastLink {
public:
    UdpMulticastLink() = default;
    ~UdpMulticastLink();
    UdpMulticastLink(const UdpMulticastLink&) = delete;
    UdpMulticastLink& operator=(const UdpMulticastLink&) = delete;

    // Joins the group (dotted text, at most 19 characters) on the adapter with the local
    // address and starts the threads; the receiving port is the setting "PortUDP".
    // 0 when a socket, a bind or the join fails, else 1.
    int Open(const plat::net::Ipv4& local, const std::string& group);
    void Close();
    bool IsOpen() const { return receiver_ != nullptr; }
    uint16_t ReceivePort() const { return receivePort_; }

    // Queues a datagram for the group; wake starts the sender. false for no bytes.
    bool Send(const uint8_t* data, size_t length, bool wake);
    // The oldest datagram received, whole (buffer holds kMaxDatagram bytes); length 0 when none.
    void Receive(uint8_t* buffer, size_t* length);
    size_t ReceivedCount() const { return received_.Count(); }
    void ClearReceived() { received_.Clear(); }

private:
    void ReceiveThread();
    void SendThread();

    std::shared_ptr<plat::net::UdpSocket> receiver_;
    std::shared_ptr<plat::net::UdpSocket> sender_;
    plat::net::Ipv4 group_{};
    uint16_t receivePort_ = 0;
    MessageQueue sendQueue_;
    MessageQueue received_;

    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool work_ = false;
    std::thread receiveThread_;
    std::thread sendThread_;
};

// The WiFi module's information request ("P") as one datagram, after emptying what was received.
bool SendWifiInfoDatagram(UdpMulticastLink& link, const std::array<uint16_t, 4>& programVersion);

} // namespace device
