// Network-mode parts of the station: its server and broadcaster, and the handlers of the
// messages they post.

#include <cinttypes>
#include <cstring>

#include "zema/broadcaster.h"
#include "zema/logdbg.h"
#include "zema/zenetsettings.h"
#include "zema/zestationmanager.h"
#include "zema/zestationserver.h"

// The server's constructor already binds the port and Start only launches the accept thread, so a
// failed bind shows up here as Start returning 0. server_ is then reset, and handlers that test it
// do nothing. port is written only on success.
bool ZeStationManager::StartServer(uint16_t* port) {
    server_ = std::make_unique<ZeStationServer>(stationMap_.get(), stationWindow_, LowPart(stationId_),
                                                HighPart(stationId_), NetInterfaceAddress());
    if (!server_->Start(LowPart(stationId_), HighPart(stationId_))) {
        server_.reset();
        return false;
    }
    *port = server_->Port();
    return true;
}

void ZeStationManager::StartBroadcaster() {
    broadcaster_ = std::make_unique<MulticastBroadcaster>(
        stationMap_.get(), stationWindow_, LowPart(stationId_), HighPart(stationId_), NetInterfaceAddress());
    broadcaster_->Start();
}

// Hands the accepted connection that registered under the link's station id to that link as its
// receiving side. Without a server, a link or a waiting registration, nothing changes.
void ZeStationManager::TakePendingRegistration(ZeStationClient* link) {
    if (!server_ || !link)
        return;
    PendingConnection* r = server_->FindRegistration(link->stationId());
    if (!r)
        return;
    // A registration only names a station; the connection must also come from the address
    // the registry knows for it, or anyone could speak in a known station's name.
    uint8_t known[4];
    bool fromKnownAddress = stationMap_ && stationMap_->GetStationIP(link->stationId(), known) &&
                            std::memcmp(known, r->peerAddress.data(), 4) == 0;
    std::shared_ptr<plat::net::TcpSocket> socket = r->socket;
    if (!fromKnownAddress) {
        ZLOG(LOG_ERROR, "Registration of [%" PRIX64 "] from %d.%d.%d.%d refused: not the station's address",
             link->stationId(), r->peerAddress[0], r->peerAddress[1], r->peerAddress[2], r->peerAddress[3]);
        socket->Shutdown();
    } else if (!link->ReadyToReceive(socket)) {
        socket->Shutdown();
    }
    // Consumed after a refusal too, so the same registration is not offered to a link twice.
    server_->ConsumeRegistration(r);
}

void ZeStationManager::OnDiscovererIPReceived(uint32_t address, uint32_t stationIdLow) {
    if (!broadcaster_) {
        ZLOG(LOG_ERROR, "DISCOVERER IP ADDRESS [%" PRIX64 "]: ip not set", stationId_);
        return;
    }
    uint8_t a[4];
    std::memcpy(a, &address, 4);
    uint32_t changed = 0;
    // The message carries only the low half of an id, so that half is compared with this station's
    // own. changed separates a new address, which is also set for the host, from a repeat; both
    // end the learning.
    if (stationIdLow == LowPart(stationId_) && stationMap_ &&
        stationMap_->SetStationIP(stationId_, a, &changed)) {
        if (changed) {
            ZLOG(LOG_INFO, "DISCOVERER IP ADDRESS [%" PRIX64 "]: %d.%d.%d.%d", stationId_, a[0], a[1], a[2],
                 a[3]);
            stationMap_->SetHostIP(HighPart(stationId_), a);
        } else {
            ZLOG(LOG_INFO, "DISCOVERER IP ADDRESS [%" PRIX64 "]: not changed", stationId_);
        }
        broadcaster_->EndIpLearning();
        return;
    }
    // Reached when the message names another id or the registry did not take the address: learning
    // starts over.
    broadcaster_->RestartIpLearning();
    ZLOG(LOG_ERROR, "DISCOVERER IP ADDRESS [%" PRIX64 "]: ip not set", stationId_);
}

void ZeStationManager::OnRegistrationReceived(PendingConnection* r) {
    if (!server_)
        return;
    // The record arrives as a bare pointer in a posted message, and Stop may have freed it since.
    // It is looked up by address before RegistrationId reads through it.
    if (!server_->IsKnownConnection(r)) {
        ZLOG(LOG_ERROR, "Registration Packet not valid in OnRegistrationReceived");
        return;
    }
    uint64_t s = server_->RegistrationId(r);
    SearchOtherZeStationClient(s);
    // ConsumeRegistration zeroes the slot, so an id of 0 marks a record already dealt with.
    if (s == 0) {
        ZLOG(LOG_WARNING, "Registration Packet already used");
        return;
    }
    if (ZeStationClient* c = GetOrCreateClient(s))
        ZLOG(LOG_INFO, "ZeStationClient [%" PRIX64 "] Created on Registration Received [rcv: %d -- snd: %d]",
             s, c->IsReceiverReady(), c->IsSenderReady());
    else
        ZLOG(LOG_WARNING, "ZeStationClient [%" PRIX64 "] not Created on Registration Received", s);
}

void ZeStationManager::OnRemoteDiscovererFound(const uint8_t* beacon) {
    if (!beacon || !stationMap_)
        return;
    StationSlot slot{};
    std::memcpy(&slot, beacon, kBeaconSize);
    // A station that is already linked or registered keeps its present entry, so a repeated beacon
    // changes nothing.
    if (FindClient(slot.id) || stationMap_->GetSlot(slot.id, nullptr))
        return;
    stationMap_->RegisterRemoteStation(slot, 1);
}
