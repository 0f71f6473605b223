#pragma once
// Station link: one per known station. Send copies a message into the send queue; the sender
// thread delivers it (a loopback link moves it into its own received queue; on the engine thread
// with nothing queued ahead, Send moves it there itself and saves two thread hops); every received
// message is announced to the station window, which hands them one at a time to
// OnPacketReceived on the engine thread. A synchronous send waits in WaitAnswer, which processes
// every other arriving request and notification meanwhile.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/net.h"
#include "platform/thread/event.h"
#include "platform/window/types.h"
#include "zema/stationmap.h"
#include "zema/zemessages.h"

class ZeStationManager;

// Longest time a synchronous request waits while nothing arrives on its link. An answer that
// never comes (a request nobody could deliver) must not hang the engine thread, which is the
// GUI thread; a request the station could not deliver ends the wait at once.
constexpr uint32_t kAnswerWaitMs = 5000;

struct QueuedMessage {
    uint32_t kindWord = 0; // low byte: the header kind
    uint32_t requestId = 0;
    uint32_t size = 0;
    uint32_t code = 0;
    uint8_t* payload = nullptr; // malloc'ed; null when size is 0

    ZeMessageHeader Header() const;
};

class ZeStationClient {
public:
    ZeStationClient(ZeStationManager* station, StationMap* registry, uint64_t stationId, bool loopback);
    ~ZeStationClient();
    ZeStationClient(const ZeStationClient&) = delete;
    ZeStationClient& operator=(const ZeStationClient&) = delete;

    int Connect();
    void ReadyToSend(int connected);
    // TCP link: the peer's connection to our server, taken over from its pending registration.
    bool ReadyToReceive(std::shared_ptr<plat::net::TcpSocket> socket);
    // TCP link: ends the connect thread, which reads the registry, before the registry goes.
    void StopConnecting();
    // The caller keeps its message; the link queues a copy. With wait, the answer's header and
    // payload (which passes to the caller) are copied into answer.
    int Send(ZeMessageHeader* message, int wait, ZeMessageHeader* answer);
    int WaitAnswer(uint32_t requestId, QueuedMessage* out);
    int PushReceived(uint32_t kindWord, uint32_t requestId, uint32_t size, uint32_t code, uint8_t* payload);
    void OnPacketReceived();
    int ProcessMessage(QueuedMessage& item);
    int SendStationBirth(const StationSlot& slot);
    bool IsReceiverReady() const { return receiverThread_.joinable(); }
    bool IsSenderReady() const { return senderThread_.joinable(); }
    bool IsReady() const { return IsReceiverReady() && IsSenderReady(); }
    bool FindReceived(uint32_t requestId);
    uint64_t stationId() const { return stationId_; }
    size_t ReceivedCount();

private:
    void SenderLoop();
    void ReceiverLoop();
    void WatchdogLoop();
    // Loopback, on the engine thread, with nothing queued: puts the message straight into the
    // received queue, where the sender thread would have moved it. False: queue it instead.
    bool Loop(const QueuedMessage& item);
    static void FreeItem(QueuedMessage& item);
    // TCP transport.
    int ConnectTcp();
    void ReadyToSendTcp(int connected);
    void ReadyIfBoth();
    void ConnectLoop();
    void TcpSenderLoop();
    void TcpReceiverLoop();
    void TcpWatchdogLoop();
    void StopTcp();
    void PostBreak();

    ZeStationManager* station_;
    StationMap* registry_;
    uint64_t stationId_;
    bool loopback_;

    std::thread senderThread_, receiverThread_, watchdogThread_;
    std::atomic<bool> senderStop_{false}, receiverStop_{false}, closing_{false};

    std::mutex receiveLock_;
    std::list<QueuedMessage> received_;
    std::mutex sendLock_;
    std::list<QueuedMessage> sendQueue_;

    plat::Event wake_{false};
    plat::Event receiverWake_{false};
    plat::Event watchdogStop_{false};
    plat::Event receivedEvent_{false};
    plat::Event breakEvent_{false};

    // Request id of a synchronous wait whose request the station could not deliver.
    std::atomic<uint32_t> awaited_{0};
    std::atomic<bool> awaitedUndeliverable_{false};
    bool awaiting_ = false;

    std::shared_ptr<plat::net::TcpSocket> connecting_, send_, receive_;
    std::thread connectThread_;
    std::atomic<bool> connectStop_{false};
    std::atomic<uint64_t> framesReceived_{0}; // every frame, keep-alives included: the liveness check
    std::atomic<bool> breakPosted_{false};
};

// A link as the station window's messages carry it.
inline plat::LParam LinkParam(ZeStationClient* link) {
    return static_cast<plat::LParam>(reinterpret_cast<intptr_t>(link));
}
