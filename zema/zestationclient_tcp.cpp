// TCP transport of a station link in network mode: the outgoing connection to the peer's
// station server (registration packet, then frames; a keep-alive frame after each idle second)
// and the incoming connection that the peer opened to our server.

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"
#include "zema/logdbg.h"
#include "zema/zenetsettings.h"
#include "zema/zestationclient.h"
#include "zema/zestationmanager.h"
#include "zema/zestationserver.h"

namespace {

// At worst 64 attempts of 1000 ms and 63 pauses of 250 ms, close to 80 seconds, pass before
// failure is reported.
constexpr int kConnectAttempts = 64;
constexpr uint32_t kConnectPauseMs = 250;
constexpr int kConnectTimeoutMs = 1000;
constexpr uint32_t kKeepAliveCode = 15;
// Largest payload taken from a peer. Engine messages are a few kilobytes; a module list of a
// full station is under 100 KB.
constexpr uint32_t kMaxFramePayload = 4u << 20;
// A peer that sends nothing, not even keep-alives, for this long is taken as gone.
constexpr uint32_t kAliveCheckMs = 5000;

// Has the length of the header that TcpSenderLoop writes. The receiver drops it by its zero size
// and kKeepAliveCode, so frame and constant have to change together.
const uint8_t kKeepAliveFrame[16] = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 15, 0, 0, 0};

// Requests that make this station load a library: taken from another computer only when the
// settings allow it.
bool IsLoadRequest(uint32_t kindWord, uint32_t code) {
    return (kindWord & 0xFF) == KIND_ACTION && (code == ACT_ADD_ZEMODULE || code == ACT_ADD_ZETS);
}

} // namespace

// Connecting can block for long, so it runs on its own thread. The 1 returned says only that the
// attempt has begun; the outcome comes as MSG_CLIENT_CONNECTED, with 0 if no socket could be
// created.
int ZeStationClient::ConnectTcp() {
    connectStop_ = false;
    int error = 0;
    {
        // connecting_ is guarded by the send lock because ConnectLoop replaces it while
        // StopConnecting may be shutting it down from another thread.
        std::lock_guard<std::mutex> g(sendLock_);
        connecting_ = plat::net::TcpSocket::Create(&error);
    }
    ZLOG(connecting_ ? LOG_INFO : LOG_ERROR, "Connection Socket [0x%X] Created for [%" PRIX64 "] station",
         connecting_ ? static_cast<unsigned>(connecting_->Handle()) : 0xFFFFFFFFu, stationId_);
    connectThread_ = std::thread(&ZeStationClient::ConnectLoop, this);
    return 1;
}

void ZeStationClient::ConnectLoop() {
    int result = 0;
    if (registry_ && station_) {
        for (int attempt = 1; !connectStop_; ++attempt) {
            StationSlot slot;
            std::shared_ptr<plat::net::TcpSocket> socket;
            {
                // The local reference keeps the socket alive through the connect without holding
                // the lock, which StopConnecting needs meanwhile.
                std::lock_guard<std::mutex> g(sendLock_);
                socket = connecting_;
            }
            // The slot is read anew for each attempt, so a changed address or port is picked up
            // and a station that has left the registry ends the attempts.
            if (!socket || !registry_->GetSlot(stationId_, &slot) || !slot.addressKnown || slot.port == 0)
                break;
            plat::net::Ipv4 address{slot.address[0], slot.address[1], slot.address[2], slot.address[3]};
            int error = socket->Connect(address, slot.port, kConnectTimeoutMs);
            if (error == 0) {
                result = 1;
                break;
            }
            if (attempt >= kConnectAttempts)
                break;
            ZLOG(LOG_WARNING, "ME not connected to [%" PRIX64 "] - Attempt: %d [error : %d]", stationId_,
                 attempt, error);
            // A socket whose connect failed cannot be connected again.
            {
                std::lock_guard<std::mutex> g(sendLock_);
                if (auto fresh = plat::net::TcpSocket::Create())
                    connecting_ = fresh;
            }
            // Sleeping in five slices of 50 ms lets a stop get through without waiting out the
            // whole pause.
            for (uint32_t slept = 0; slept < kConnectPauseMs && !connectStop_; slept += 50)
                plat::Sleep(50);
        }
    }
    // A link being destroyed reports nothing.
    if (!connectStop_ && station_ && station_->stationWindow())
        plat::PostMessage(station_->stationWindow(), MSG_CLIENT_CONNECTED, static_cast<plat::WParam>(result),
                          LinkParam(this));
}

void ZeStationClient::ReadyToSendTcp(int connected) {
    std::shared_ptr<plat::net::TcpSocket> socket;
    {
        std::lock_guard<std::mutex> g(sendLock_);
        socket = connecting_;
    }
    // A set send_ means the link already sends, so a repeated call must not register again.
    if (!socket || !connected || !station_ || send_)
        return;
    StationSlot own;
    if (!registry_ || !registry_->GetSlot(station_->GetStationId(), &own)) {
        ZLOG(LOG_ERROR, "station [%" PRIX64 "] not present  (ReadyToSend)", station_->GetStationId());
        return;
    }
    // The own slot has to be the first thing on the stream, ahead of any frame, so it goes out
    // before the sender thread exists.
    if (socket->SendAll(reinterpret_cast<const uint8_t*>(&own), sizeof own) != static_cast<int>(sizeof own)) {
        ZLOG(LOG_ERROR, "ME registration packet not sent to [%" PRIX64 "]", stationId_);
        return;
    }
    // Set before the thread starts, as TcpSenderLoop ends at once when it finds no socket.
    send_ = socket;
    senderStop_ = false;
    if (!senderThread_.joinable())
        senderThread_ = std::thread(&ZeStationClient::SenderLoop, this);
    ZLOG(LOG_INFO, "ME ready to send to [%" PRIX64 "]", stationId_);
    ReadyIfBoth();
}

bool ZeStationClient::ReadyToReceive(std::shared_ptr<plat::net::TcpSocket> socket) {
    if (loopback_)
        return false;
    // A link takes one incoming connection in its life: a receiver thread that has finished but
    // was not joined still counts as joinable and refuses a second.
    if (!socket || receive_ || receiverThread_.joinable()) {
        ZLOG(LOG_ERROR,
             "ME not ready to receive from [%" PRIX64 "] -> rcv_sck:%X - rcv_tcp_sck:%X - ReceiverThread: %X",
             stationId_, socket ? static_cast<unsigned>(socket->Handle()) : 0xFFFFFFFFu,
             receive_ ? static_cast<unsigned>(receive_->Handle()) : 0xFFFFFFFFu,
             receiverThread_.joinable() ? 1u : 0u);
        return false;
    }
    receive_ = std::move(socket);
    receiverStop_ = false;
    receiverThread_ = std::thread(&ZeStationClient::ReceiverLoop, this);
    ReadyIfBoth();
    ZLOG(LOG_INFO, "ME ready to receive from [%" PRIX64 "]", stationId_);
    return true;
}

// Called by both halves of the setup. Whichever comes second finds both threads present, starts
// the watchdog and announces the link; the watchdog thread then bars a second announcement.
void ZeStationClient::ReadyIfBoth() {
    if (!IsReady() || watchdogThread_.joinable())
        return;
    watchdogThread_ = std::thread(&ZeStationClient::TcpWatchdogLoop, this);
    if (station_ && station_->stationWindow())
        plat::PostMessage(station_->stationWindow(), MSG_STATION_READY, 0, LinkParam(this));
}

void ZeStationClient::TcpSenderLoop() {
    for (;;) {
        if (senderStop_)
            break;
        if (!send_) {
            ZLOG(
                LOG_WARNING,
                "Station [%" PRIX64
                "] Sender Thread end [tcp_snd_socket not valid]: Sender_thread_end:%d - tcp_snd_socket: 0x%X",
                stationId_, senderStop_ ? 1 : 0, 0xFFFFFFFFu);
            return;
        }
        // The timeout doubles as the keep-alive timer: one frame per idle second puts about five
        // into each 5000 ms check of the peer.
        if (!wake_.Wait(1000)) {
            if (send_->SendAll(kKeepAliveFrame, sizeof kKeepAliveFrame) ==
                static_cast<int>(sizeof kKeepAliveFrame))
                continue;
            // A send that fails during a stop is expected, so the loop goes round to the normal
            // exit.
            if (senderStop_)
                continue;
            ZLOG(LOG_ERROR, "Station [%" PRIX64 "] Sender Error on KeepAlive sending", stationId_);
            return;
        }
        for (;;) {
            QueuedMessage item;
            {
                std::lock_guard<std::mutex> g(sendLock_);
                if (sendQueue_.empty())
                    break;
                // The item stays at the front while it is sent without the lock, so Send is not
                // held up by a slow peer. That works because only this thread removes items and
                // Send appends at the back.
                item = sendQueue_.front();
            }
            uint8_t header[16];
            SetU32(header, 0, item.kindWord);
            SetU32(header, 4, item.requestId);
            SetU32(header, 8, item.size);
            SetU32(header, 12, item.code);
            ZeMessageHeader h = item.Header();
            bool error = false;
            // After a partial send the peer would take the next bytes for the rest of this frame,
            // so an error ends the thread and nothing is sent again.
            if (send_->SendAll(header, sizeof header) != static_cast<int>(sizeof header)) {
                error = true;
                if (!senderStop_)
                    ZLOG(LOG_ERROR, "Client [%" PRIX64 "] Sender Error on Header sending", stationId_);
            } else if (item.size && item.payload) {
                if (send_->SendAll(item.payload, item.size) != static_cast<int>(item.size)) {
                    error = true;
                    if (!senderStop_)
                        ZLOG(LOG_ERROR, "Client [%" PRIX64 "] Sender Error on Data sending", stationId_);
                } else {
                    ZLOG_MSG(LOG_INFO, h, 0, "sent to [%" PRIX64 "] -> SENT", stationId_);
                }
            } else if (item.size == 0) {
                ZLOG_MSG(LOG_INFO, h, 0, "sent to [%" PRIX64 "] -> SENT", stationId_);
            } else {
                ZLOG(LOG_ERROR, "Client [%" PRIX64 "] Sender Error -> Data Corrupted", stationId_);
            }
            {
                std::lock_guard<std::mutex> g(sendLock_);
                // item and h share this payload, so neither may be used for it from here on.
                FreeItem(sendQueue_.front());
                sendQueue_.pop_front();
            }
            if (error) {
                ZLOG(LOG_WARNING,
                     "Station [%" PRIX64
                     "] Sender Thread end [sending error]: Error:%d - Sender_thread_end:%d ",
                     stationId_, 1, senderStop_ ? 1 : 0);
                return;
            }
        }
    }
    ZLOG(LOG_WARNING,
         "Station [%" PRIX64 "] Sender Thread end [normal exit]: Sender_thread_end:%d - tcp_snd_socket: 0x%X",
         stationId_, senderStop_ ? 1 : 0, send_ ? static_cast<unsigned>(send_->Handle()) : 0xFFFFFFFFu);
}

void ZeStationClient::TcpReceiverLoop() {
    // Stays 1 for an ordinary stop; any other value makes the code after the loop report a broken
    // connection.
    int result = 1;
    while (!receiverStop_) {
        if (!receive_) {
            result = -3;
            break;
        }
        uint8_t header[16];
        if (!RecvAll(*receive_, header, sizeof header, receiverStop_)) {
            // A read cut short by our own stop is no break, so the flag decides which result it
            // gets.
            result = receiverStop_ ? 1 : -2;
            break;
        }
        uint32_t kindWord = GetU32(header, 0), requestId = GetU32(header, 4), size = GetU32(header, 8),
                 code = GetU32(header, 12);
        // Counted before keep-alives are filtered out, since the watchdog judges the link by this
        // number alone.
        ++framesReceived_;
        if (size == 0) {
            if (code != kKeepAliveCode)
                PushReceived(kindWord, requestId, 0, code, nullptr);
            continue;
        }
        // The stream cannot be resynchronised past a frame it does not read: the link ends.
        if (size > kMaxFramePayload) {
            // The limit is 4194304 bytes: a frame of exactly that size is accepted, one byte more
            // ends the link.
            ZLOG(LOG_ERROR, "Station [%" PRIX64 "] frame of %u bytes refused (limit %u)", stationId_, size,
                 kMaxFramePayload);
            receive_->Shutdown();
            result = 0;
            break;
        }
        auto* block = static_cast<uint8_t*>(std::calloc(size, 1));
        if (!block || !RecvAll(*receive_, block, size, receiverStop_)) {
            std::free(block);
            result = receiverStop_ ? 1 : 0;
            break;
        }
        // Tested after the payload has been read, so the stream stands at the next header and the
        // link can go on. Stations with the same high id part count as this computer's and need no
        // permission.
        if (IsLoadRequest(kindWord, code) && station_ &&
            HighPart(stationId_) != HighPart(station_->GetStationId()) && !RemoteLoadAllowed()) {
            ZLOG(LOG_WARNING, "Station [%" PRIX64 "] may not load libraries here: request %u refused",
                 stationId_, code);
            std::free(block);
            continue;
        }
        // The block now belongs to the received item and must not be freed here.
        PushReceived(kindWord, requestId, size, code, block);
    }
    if (result != 1) {
        PostBreak();
        ZLOG(LOG_INFO, "Notified Break connection with Station [%" PRIX64 "] ", stationId_);
    }
    ZLOG(LOG_INFO, "Station [%" PRIX64 "] Receiver Thread End - bRet:%d - receiver_thread_end: %d",
         stationId_, result, receiverStop_ ? 1 : 0);
}

// Compares the frame count with that of the previous check. With 40 at the start, 45 after 5
// seconds and 45 again after 10, the link is given up then, so silence is noticed after 5 to 10
// seconds.
void ZeStationClient::TcpWatchdogLoop() {
    uint64_t last = framesReceived_;
    while (!watchdogStop_.Wait(kAliveCheckMs)) {
        uint64_t now = framesReceived_;
        if (now != last) {
            last = now;
            continue;
        }
        ZLOG(LOG_WARNING, "Connection with [%" PRIX64 "] not alive -> break connection", stationId_);
        // Set before the break event, so that a woken WaitAnswer gives up and later waits are
        // refused at once.
        closing_ = true;
        PostBreak();
        return;
    }
}

// The receiver and the watchdog can both get here; the exchange lets only the first post. The
// message carries the station id in two halves instead of the link pointer, so it can be read even
// after the link is gone.
void ZeStationClient::PostBreak() {
    if (!breakPosted_.exchange(true) && station_ && station_->stationWindow())
        plat::PostMessage(station_->stationWindow(), MSG_BREAK_CONNECTION, LowPart(stationId_),
                          HighPart(stationId_));
    breakEvent_.Set();
}

void ZeStationClient::StopConnecting() {
    connectStop_ = true;
    {
        std::lock_guard<std::mutex> g(sendLock_);
        // Once the socket has become send_ it carries the running link, and stopping the connect
        // thread must not cut that.
        if (connecting_ && connecting_ != send_)
            connecting_->Shutdown();
    }
    // Safe to repeat: the destructor comes through here again after an earlier call and finds
    // nothing to join.
    if (connectThread_.joinable())
        connectThread_.join();
}

// Flags go up before the sockets are shut down, so the loops see their failed reads and sends as a
// stop and post no break. The joins are left to the destructor.
void ZeStationClient::StopTcp() {
    StopConnecting();
    receiverStop_ = true;
    if (receive_)
        receive_->Shutdown();
    senderStop_ = true;
    if (send_)
        send_->Shutdown();
    wake_.Set();
}
