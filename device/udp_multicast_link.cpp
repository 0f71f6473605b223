/*
 * Moves datagrams between two queues and a pair of UDP sockets, with one thread for each
 * direction. Send only queues and, if asked, wakes the sending thread; Receive takes from the
 * other queue without waiting for the network. The mutex guards just the stop and work flags that
 * the condition variable signals. The threads use the sockets without a lock, which holds because
 * Open sets them before starting the threads and Close drops them after joining.
 */
#include "device/udp_multicast_link.h"

#include "base/settings.h"
#include "device/wifi_module.h"

#include <chrono>

namespace device {

namespace {

// The usual default of 1 would keep datagrams on the local network.
constexpr int kMulticastTtl = 64;
constexpr int kSendBuffer = 65536;
constexpr int kReceivePollUs = 100000;

} // namespace

// Destroying a thread that is still joinable would end the program, so the threads are joined
// first.
UdpMulticastLink::~UdpMulticastLink() {
    Close();
}

int UdpMulticastLink::Open(const plat::net::Ipv4& local, const std::string& group) {
    // Ends the threads of an earlier Open, since assigning to a joinable thread terminates the
    // program. It also means a failed Open leaves the link closed.
    Close();
    plat::net::Ipv4 groupAddress{};
    if (group.size() > 19 || !plat::net::ParseIpv4(group, &groupAddress))
        return 0;
    const int32_t port = GetRegistryInt(u"PortUDP", kDefaultUdpPort);
    // Tested before the cast to 16 bits, where 70000 would turn into 4464.
    if (port <= 0 || port > 65535)
        return 0;
    auto receiver = plat::net::UdpSocket::Create();
    auto sender = plat::net::UdpSocket::Create();
    if (!receiver || !sender)
        return 0;
    // Linux hands group datagrams only to sockets bound to the group (or to any address), so
    // the receiver binds to the group; the join names the adapter by its local address.
    if (receiver->Bind(groupAddress, static_cast<uint16_t>(port), true) != 0 ||
        sender->Bind(local, 0, true) != 0 || receiver->JoinGroup(groupAddress, local) != 0)
        return 0;
    sender->SetMulticastTtl(kMulticastTtl);
    sender->SetMulticastInterface(local);

    sendQueue_.Clear();
    received_.Clear();
    // Stored only after the steps that can fail, so an early return leaves IsOpen false.
    receiver_ = receiver;
    sender_ = sender;
    group_ = groupAddress;
    receivePort_ = static_cast<uint16_t>(port);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Close has just set this; left true, both threads would return at once.
        stop_ = false;
        work_ = false;
    }
    receiveThread_ = std::thread(&UdpMulticastLink::ReceiveThread, this);
    sendThread_ = std::thread(&UdpMulticastLink::SendThread, this);
    return 1;
}

void UdpMulticastLink::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a thread between testing the flag and going to sleep cannot
        // miss the notification.
        stop_ = true;
    }
    cv_.notify_all();
    if (receiveThread_.joinable())
        receiveThread_.join();
    if (sendThread_.joinable())
        sendThread_.join();
    sendQueue_.Clear();
    received_.Clear();
    receiver_.reset();
    sender_.reset();
}

bool UdpMulticastLink::Send(const uint8_t* data, size_t length, bool wake) {
    if (!data || length == 0)
        return false;
    size_t before = sendQueue_.Count();
    if (sendQueue_.Put(data, length, 0, 0, 0) == before)
        return false;
    // Without wake the datagram stays queued until a later Send that wakes; the sender's timeout
    // alone does not send it.
    if (wake) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = true;
        }
        cv_.notify_all();
    }
    return true;
}

void UdpMulticastLink::Receive(uint8_t* buffer, size_t* length) {
    MessageItem item;
    if (!received_.PopFront(&item)) {
        *length = 0;
        return;
    }
    *length = std::min(item.data.size(), kMaxDatagram);
    std::copy_n(item.data.begin(), *length, buffer);
}

void UdpMulticastLink::ReceiveThread() {
    uint8_t buffer[kMaxDatagram];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (cv_.wait_for(lock, std::chrono::milliseconds(100), [&] { return stop_; }))
                return;
        }
        for (;;) {
            // An error ends the thread until the next Open; a quiet socket leads back to the stop
            // test.
            int ready = receiver_->WaitReadable(kReceivePollUs);
            if (ready < 0)
                return;
            if (ready == 0)
                break;
            int n = receiver_->ReceiveFrom(buffer, sizeof buffer);
            if (n < 0)
                return;
            // Datagrams beginning FF 5A are not taken.
            if (n >= 2 && buffer[0] == 0xFF && buffer[1] == 0x5A)
                continue;
            // Empty datagrams are dropped, as Receive reports length 0 for an empty queue.
            if (n > 0)
                received_.Put(buffer, static_cast<size_t>(n), 0, 0, 0);
        }
    }
}

void UdpMulticastLink::SendThread() {
    sender_->SetSendBuffer(kSendBuffer);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(5000), [&] { return stop_ || work_; });
            if (stop_)
                return;
            if (!work_)
                continue;
            // Cleared before the queue is drained, so a Send during the drain sets it again and
            // gets another round.
            work_ = false;
        }
        MessageItem item;
        while (sendQueue_.PopFront(&item))
            sender_->SendTo(item.data.data(), item.data.size(), group_, kUdpGroupPort, true);
    }
}

bool SendWifiInfoDatagram(UdpMulticastLink& link, const std::array<uint16_t, 4>& programVersion) {
    link.ClearReceived();
    auto request = WifiReadInfoRequest(programVersion);
    return link.Send(request.data(), request.size(), true);
}

} // namespace device
