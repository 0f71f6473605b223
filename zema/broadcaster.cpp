/*
 * Announces this station by multicast and listens for others, with one thread for each direction.
 * Both threads start in a learning phase: the sender's beacon carries a zero address, and the
 * receiver waits for that same beacon to come back and posts its source address to the station
 * window. Once EndIpLearning is called, the sender takes the station's address from the registry
 * into the beacon, and the receiver posts other stations' beacons to the window. The atomic flags
 * are what the two threads and the callers share. The constructor must have left ready_ set before
 * Start does anything.
 */
#include "zema/broadcaster.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"
#include "zema/logdbg.h"
#include "zema/zenetsettings.h"

MulticastBroadcaster::MulticastBroadcaster(StationMap* registry, plat::Hwnd stationWindow, uint32_t idLow,
                                           uint32_t idHigh, const plat::net::Ipv4& interfaceAddress)
    : stationWindow_(stationWindow), stationId_(MakeId(idHigh, idLow)), registry_(registry),
      interface_(interfaceAddress) {
    StationSlot slot;
    // Any early return leaves ready_ false, and Start then refuses. The station needs a registry
    // slot with a port and a window, since the beacon announces the port and the receiver reports
    // to the window.
    if (!registry_ || !registry_->GetSlot(stationId_, &slot) || slot.port == 0 || slot.window == 0 ||
        !plat::IsWindow(stationWindow_))
        return;
    sendSocket_ = plat::net::UdpSocket::Create();
    receiveSocket_ = plat::net::UdpSocket::Create();
    if (!sendSocket_ || !receiveSocket_)
        return;
    // The receiver is bound to the group itself, so it takes no unicast datagrams; the sender to
    // the interface, so the beacon leaves only there and carries its address.
    ready_ = receiveSocket_->Bind(kDiscoveryGroup, kDiscoveryPort, true) == 0 &&
             sendSocket_->Bind(interface_, kDiscoveryPort, true) == 0;
    if (!ready_)
        return;
    if (int e = receiveSocket_->JoinGroup(kDiscoveryGroup, interface_)) {
        ZLOG(LOG_ERROR, "ERROR: NOT ADD TO MULTICAST GROUP [%d]", e);
        ready_ = false;
        return;
    }
    sendSocket_->SetMulticastInterface(interface_);
    // Layout: marker at byte 0, station id at 8 to 15, address at 16 to 19, port at 20 and 21.
    // Receivers drop a beacon whose first byte is not kMarker.
    beacon_[0] = slot.inUse;
    std::memcpy(beacon_ + 8, &slot.id, 8);
    std::memcpy(beacon_ + 20, &slot.port, 2);
}

MulticastBroadcaster::~MulticastBroadcaster() {
    // The threads must have ended before their sockets are shut down.
    Stop();
    if (sendSocket_)
        sendSocket_->Shutdown();
    if (receiveSocket_)
        receiveSocket_->Shutdown();
}

bool MulticastBroadcaster::Start() {
    // An existing stop_ means the threads were already started. Stop clears it, so a later Start
    // can run again.
    if (!ready_ || !sendSocket_ || !receiveSocket_ || stop_)
        return false;
    // Both loops use stop_ from their first step, so it must exist before the threads do; Stop
    // likewise joins them before releasing it.
    stop_ = std::make_unique<plat::Event>(true);
    receiver_ = std::thread(&MulticastBroadcaster::ReceiverLoop, this);
    sender_ = std::thread(&MulticastBroadcaster::SenderLoop, this);
    running_ = true;
    return true;
}

void MulticastBroadcaster::Stop() {
    if (!running_ || !stop_)
        return;
    stop_->Set();
    if (receiver_.joinable())
        receiver_.join();
    if (sender_.joinable())
        sender_.join();
    stop_.reset();
}

void MulticastBroadcaster::RestartIpLearning() {
    // The order matters: the receiver must not see learning_ set with an old ownAddressReceived_,
    // or it would ignore the new echo. Clearing addressFilled_ before learning_ was set would let
    // the sender fill in the old address again.
    ownAddressReceived_ = false;
    learning_ = true;
    addressFilled_ = false;
}

void MulticastBroadcaster::EndIpLearning() {
    learning_ = false;
}

void MulticastBroadcaster::SenderLoop() {
    sendSocket_->SetSendBuffer(65536);
    for (;;) {
        if (stop_->Wait(1000))
            return;
        if (!learning_ && !addressFilled_ && registry_) {
            uint8_t address[4];
            // On failure addressFilled_ stays false, so the lookup is repeated on the next pass.
            if (registry_->GetStationIP(stationId_, address)) {
                std::memcpy(beacon_ + 16, address, 4);
                addressFilled_ = true;
            }
        } else if (learning_) {
            // A beacon sent while learning never carries an address.
            std::memset(beacon_ + 16, 0, 4);
        }
        // A failed send is not fatal: the next second tries again.
        sendSocket_->SendTo(beacon_, sizeof beacon_, kDiscoveryGroup, kDiscoveryPort, true);
    }
}

void MulticastBroadcaster::ReceiverLoop() {
    for (;;) {
        if (stop_->Wait(100))
            return;
        int ready;
        while ((ready = receiveSocket_->WaitReadable(100000)) > 0) {
            // One byte more than a beacon shows a longer datagram, which is refused.
            uint8_t datagram[kBeaconSize + 1] = {};
            plat::net::Ipv4 from{};
            uint16_t fromPort = 0;
            // The buffer is zeroed for each datagram, so the bytes a short one lacks read as 0.
            int n = receiveSocket_->ReceiveFrom(datagram, sizeof datagram, &from, &fromPort);
            if (n < 0 || n > static_cast<int>(kBeaconSize))
                return;
            if (datagram[0] != stationmap::kMarker || fromPort != kDiscoveryPort)
                continue;
            uint64_t id;
            std::memcpy(&id, datagram + 8, 8);
            if (learning_) {
                // While learning, only the first echo of the own beacon counts. Others are
                // dropped, but their senders repeat them.
                if (ownAddressReceived_ || id != stationId_)
                    continue;
                ownAddressReceived_ = true;
                uint32_t address;
                std::memcpy(&address, from.data(), 4);
                plat::PostMessage(stationWindow_, MSG_DISCOVERER_IP, address,
                                  static_cast<uint32_t>(stationId_));
                continue;
            }
            if (id == stationId_ || (datagram[16] | datagram[17] | datagram[18] | datagram[19]) == 0)
                continue;
            // The window handles the message after this buffer is gone, so it gets a heap copy,
            // which passes to it with the message.
            auto* copy = static_cast<uint8_t*>(std::malloc(kBeaconSize));
            if (!copy)
                continue;
            std::memcpy(copy, datagram, kBeaconSize);
            plat::PostMessage(stationWindow_, MSG_REMOTE_DISCOVERER, 0,
                              static_cast<plat::LParam>(reinterpret_cast<intptr_t>(copy)));
        }
        if (ready < 0)
            return;
    }
}

Broadcaster* MakeMulticastBroadcaster(StationMap* registry, uint64_t ownId) {
    // The window is passed only if the current station is the one with this id; otherwise it is 0.
    plat::Hwnd window = g_station && g_station->GetStationId() == ownId ? g_station->stationWindow() : 0;
    return new MulticastBroadcaster(registry, window, LowPart(ownId), HighPart(ownId), NetInterfaceAddress());
}
