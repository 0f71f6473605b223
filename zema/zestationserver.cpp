/*
 * Accepts TCP connections for the station and collects the registry slot each peer sends first.
 * The accept thread makes a record per connection and gives it a reading thread; a valid slot is
 * announced to the station window by a posted message carrying the record's pointer. The window
 * side then finds the record by station id and consumes it, which joins the reading thread. lock_
 * guards the list and the flags these threads share. Records stay listed until Stop, so pointers
 * handed out hold until then.
 */
#include "zema/zestationserver.h"

#include <cinttypes>
#include <cstring>

#include "platform/net/peer.h"
#include "platform/window/window.h"
#include "zema/logdbg.h"
#include "zema/zemessages.h"
#include "zema/zestationmanager.h"

namespace {

// Accept and receive waits are sliced so that Stop is noticed even where a shutdown does not
// wake a blocked wait.
constexpr int kSliceMs = 200;

// The id is the 64-bit value at byte 8 of a slot; the address printed in the logs follows at bytes
// 16 to 19.
uint64_t SlotId(const uint8_t* slot) {
    return GetU64(slot, 8);
}

} // namespace

// TCP may deliver the data in pieces: if 152 bytes arrive as 100 and 52, done goes 0, 100, 152. A
// wait that times out just repeats after another look at stop.
bool RecvAll(plat::net::TcpSocket& socket, uint8_t* buffer, size_t size, const std::atomic<bool>& stop) {
    size_t done = 0;
    while (done < size) {
        if (stop)
            return false;
        int ready = socket.WaitReadable(kSliceMs * 1000);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        int n = socket.Receive(buffer + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ZeStationServer::ZeStationServer(StationMap*, plat::Hwnd stationWindow, uint32_t idLow, uint32_t idHigh,
                                 const plat::net::Ipv4& interfaceAddress)
    : stationWindow_(stationWindow), stationId_(MakeId(idLow, idHigh)) {
    int error = 0;
    // Ends at the first port that binds: with 10000 and 10001 taken, it stops at 10002. If none
    // binds, error holds the last failure and listener_ stays null, which makes Start refuse.
    for (uint32_t port = kFirstPort; port <= kLastPort && !listener_; ++port)
        listener_ = plat::net::TcpListener::Listen(interfaceAddress, static_cast<uint16_t>(port), &error);
    if (listener_) {
        ZLOG(LOG_INFO, "ME [%" PRIX64 "] listener socket 0x%X at port: %d", stationId_,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(listener_.get())), listener_->Port());
    } else {
        ZLOG(LOG_ERROR, "ME [%" PRIX64 "] listener socket error on listen(..): %d", stationId_, error);
    }
}

ZeStationServer::~ZeStationServer() {
    Stop();
}

int ZeStationServer::Start(uint32_t idLow, uint32_t idHigh) {
    if (!listener_ || acceptThread_.joinable()) {
        ZLOG(LOG_ERROR, "ME [%" PRIX64 "] listener thread not started", stationId_);
        return 0;
    }
    stationId_ = MakeId(idLow, idHigh);
    stopping_ = false;
    acceptThread_ = std::thread(&ZeStationServer::AcceptLoop, this);
    return 1;
}

void ZeStationServer::Stop() {
    // The flag goes up first so that the waits end. The accept thread is joined before the list is
    // emptied, so no record can be added afterwards, and stationId_ is cleared only after the join
    // because that thread logs it on exit.
    stopping_ = true;
    if (acceptThread_.joinable() && listener_) {
        listener_->Shutdown();
        acceptThread_.join();
        stationId_ = 0;
    }
    std::vector<std::unique_ptr<PendingConnection>> records;
    {
        std::lock_guard<std::mutex> g(lock_);
        records.swap(pending_);
        for (auto& r : records) {
            r->done = true;
            // A connection that a link took over is the link's to close.
            if (!r->consumed && r->socket)
                r->socket->Shutdown();
        }
    }
    // Joined without lock_, since a registration thread needs that lock to finish. This must
    // happen before records goes out of scope: destroying a joinable std::thread terminates the
    // process.
    for (auto& r : records)
        if (r->registrationThread.joinable())
            r->registrationThread.join();
}

void ZeStationServer::AcceptLoop() {
    while (!stopping_) {
        std::shared_ptr<plat::net::TcpSocket> socket = listener_->Accept(kSliceMs);
        if (!socket)
            continue;
        auto record = std::make_unique<PendingConnection>();
        plat::net::PeerAddress(*socket, &record->peerAddress, &record->peerPort);
        record->socket = socket;
        record->server = this;
        ZLOG(LOG_INFO, "Accept Connection Socket [0x%X] Created", static_cast<unsigned>(socket->Handle()));
        // The list holds pointers, so r stays valid while later inserts shift the entries.
        PendingConnection* r = record.get();
        std::lock_guard<std::mutex> g(lock_);
        if (stopping_)
            break;
        pending_.insert(pending_.begin(), std::move(record));
        r->registrationThread = std::thread(&ZeStationServer::RegistrationLoop, this, r);
        ++accepted_;
        ZLOG(LOG_INFO, "Server Accept Connection [%d] from [%d.%d.%d.%d:%d] -> Wait Registration Packet",
             accepted_, r->peerAddress[0], r->peerAddress[1], r->peerAddress[2], r->peerAddress[3],
             r->peerPort);
    }
    ZLOG(LOG_WARNING, "ME [%" PRIX64 "] Thread Accept Exit", stationId_);
}

void ZeStationServer::RegistrationLoop(PendingConnection* r) {
    uint8_t packet[stationmap::kSlotSize] = {};
    ++r->attempts;
    // Received without the lock so that a slow peer holds up no other connection. packet starts
    // zeroed, which keeps the error log defined after a short read.
    bool complete = RecvAll(*r->socket, packet, sizeof packet, stopping_);
    std::lock_guard<std::mutex> g(lock_);
    if (complete && packet[0] == stationmap::kMarker) {
        std::memcpy(r->registration, packet, sizeof packet);
        r->done = true;
        r->registered = true;
        ZLOG(LOG_INFO, "Registration packet received from [%" PRIX64 "] ip: %03d.%03d.%03d.%03d",
             SlotId(packet), packet[16], packet[17], packet[18], packet[19]);
        // Posted under the lock: the handler always finds the whole registration.
        plat::PostMessage(stationWindow_, MSG_REGISTRATION, 0,
                          static_cast<plat::LParam>(reinterpret_cast<intptr_t>(r)));
        return;
    }
    // Whatever follows a damaged registration cannot be framed reliably: the connection ends.
    ZLOG(LOG_ERROR,
         "Registration packet received from [%" PRIX64 "] ip: %03d.%03d.%03d.%03d not valid - Attempt [%d]",
         SlotId(packet), packet[16], packet[17], packet[18], packet[19], r->attempts);
    r->done = true;
    r->socket->Shutdown();
}

// The list is newest first, so a station that has connected again is found by its latest
// unconsumed registration.
PendingConnection* ZeStationServer::FindRegistration(uint64_t stationId) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& r : pending_)
        if (r->registered && !r->consumed && SlotId(r->registration) == stationId)
            return r.get();
    return nullptr;
}

void ZeStationServer::ConsumeRegistration(PendingConnection* r) {
    std::thread finished;
    {
        std::lock_guard<std::mutex> g(lock_);
        std::memset(r->registration, 0, sizeof r->registration);
        r->done = true;
        // registered stays true, so this flag keeps the zeroed slot from matching a lookup for id
        // 0.
        r->consumed = true;
        finished.swap(r->registrationThread);
    }
    // The thread posted the registration as its last act, under the lock now released.
    if (finished.joinable())
        finished.join();
}

int ZeStationServer::IsKnownConnection(PendingConnection* record) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& r : pending_)
        if (r.get() == record)
            return 1;
    return 0;
}

uint64_t ZeStationServer::RegistrationId(PendingConnection* record) {
    std::lock_guard<std::mutex> g(lock_);
    return SlotId(record->registration);
}
