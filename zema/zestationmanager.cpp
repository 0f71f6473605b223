#include "zema/zestationmanager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"
#include "zema/broadcaster.h"
#include "zema/logdbg.h"
#include "zema/zemodulemanager.h"
#include "zema/zenetsettings.h"
#include "zema/zeregistry.h"
#include "zema/zestationserver.h"

ZeStationManager* g_station = nullptr;

namespace {

constexpr const char* kStationClass = "ZEMA.WND.ZEMODULE.MANAGER";
BroadcasterFactory g_broadcasterFactory = nullptr;

} // namespace

void SetBroadcasterFactory(BroadcasterFactory factory) {
    g_broadcasterFactory = factory;
}

ZeStationManager::ZeStationManager(const ZeStartInfo& startInfo, plat::Hwnd engineWindow)
    : engineWindow_(engineWindow), startInfo_(startInfo) {
    local_ = NetworkModeEnabled() ? 0 : 1;
    stationMap_ = OpenStationRegistry(stationmap::kDefaultSlots);
    if (!stationMap_ || !stationMap_->Valid()) {
        stationMap_.reset();
        return;
    }
    plat::RegisterClass({kStationClass, 0, &StationWindowProc, 0});
    stationWindow_ = plat::CreateWindowEx(0, kStationClass, "", plat::ws::Disabled, 0, 0, 0, 0,
                                          plat::kHwndMessage, 0, this);
    if (!stationWindow_ || !plat::IsWindow(stationWindow_)) {
        stationWindow_ = 0;
        return;
    }
    endpoint_ = plat::StationEndpoint::Open(
        stationWindow_, {MSG_STATION_BIRTH, MSG_STATION_DEATH, MSG_DISCOVERER_CHANGE, MSG_MY_IP});
    if (!endpoint_)
        return;
    stationId_ = stationMap_->NewStationId();
    uint16_t port = 0xFFFF;
    if (!local_ && !StartServer(&port))
        return;
    uint32_t discoverer = stationMap_->RegisterStation(stationId_, endpoint_->Token(), port, local_);
    // Without a slot the station never hears its own birth and never gets its host module.
    if (!stationMap_->GetSlot(stationId_, nullptr)) {
        ZLOG(LOG_ERROR, "Station [%" PRIX64 "] not registered: station registry full", stationId_);
        return;
    }
    if (!local_ && discoverer)
        StartBroadcaster();
    moduleManager_ = std::make_unique<ZeModuleManager>(stationId_, this);
    if (engineWindow_) {
        char title[80];
        if (local_)
            std::snprintf(title, sizeof title, "ZEMa Local - (%" PRIX64 ")", stationId_);
        else
            std::snprintf(title, sizeof title, "ZEMa - (%" PRIX64 ") %s", stationId_,
                          discoverer ? "Discoverer" : " ");
        plat::SetWindowText(engineWindow_, title);
        plat::InvalidateRect(engineWindow_, nullptr, false);
        plat::UpdateWindow(engineWindow_);
    }
}

ZeStationManager::~ZeStationManager() {
    for (ZeStationClient* c : clients_)
        c->StopConnecting();
    if (stationMap_) {
        uint32_t removed = 0;
        stationMap_->RemoveStation(stationId_, &removed);
        stationMap_.reset();
    }
    if (broadcaster_) {
        broadcaster_->Stop();
        broadcaster_.reset();
    }
    server_.reset();
    endpoint_.reset();
    if (stationWindow_)
        plat::DestroyWindow(stationWindow_);
    stationWindow_ = 0;
    for (ZeStationClient* c : clients_)
        delete c;
    clients_.clear();
    moduleManager_.reset();
    registrations_.RemoveAll();
    delayed_.RemoveAll();
}

plat::LResult ZeStationManager::StationWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w,
                                                  plat::LParam l) {
    if (msg == plat::wm::Create) {
        auto* s = static_cast<ZeStationManager*>(reinterpret_cast<plat::CreateStruct*>(l)->createParams);
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(s));
        if (s)
            s->engineThreadId_ = plat::CurrentThreadId();
        return plat::DefWindowProc(hwnd, msg, w, l);
    }
    auto* s = reinterpret_cast<ZeStationManager*>(plat::GetWindowUserData(hwnd));
    uint64_t id = MakeId(static_cast<uint32_t>(l), static_cast<uint32_t>(w));
    auto* link = reinterpret_cast<ZeStationClient*>(static_cast<intptr_t>(l));
    auto refError = [&](const char* handler) { ZLOG(LOG_ERROR, "refWnd error (%s)", handler); };
    switch (msg) {
    case MSG_DELAYED_NOTIFY:
        if (s)
            s->FlushDelayedNotifications();
        else
            refError("MSG_DELAYED_NOTIFY");
        break;
    case MSG_ADD_HOST_MODULE:
        // The link may have gone between the post and now.
        if (s && s->IsClient(link))
            s->RequestHostModule(link);
        break;
    case MSG_HOST_MODULE_ADDED:
        if (s)
            s->PrepareNotification(NTF_ADD_ZEMODULE, static_cast<uint32_t>(w), 1);
        break;
    case MSG_STATION_BIRTH:
        if (s)
            s->OnStationBirth(id);
        else
            refError("OnStationBirth");
        break;
    case MSG_STATION_DEATH:
        if (s) {
            ZLOG(LOG_INFO, "Received [%" PRIX64 "] station death notification ", id);
            s->OnStationDeath(id);
        } else {
            refError("OnStationDeath");
        }
        break;
    case MSG_DISCOVERER_CHANGE:
        if (s)
            s->OnDiscovererChange(id);
        else
            refError("OnDiscovererChange");
        break;
    case MSG_DISCOVERER_IP:
        if (s)
            s->OnDiscovererIPReceived(static_cast<uint32_t>(w), static_cast<uint32_t>(l));
        else
            refError("OnDiscovererIPReceived");
        break;
    case MSG_MY_IP:
        if (s)
            s->OnMyIPReceived(id);
        else
            refError("OnMyIPReceived");
        break;
    case MSG_CLIENT_CONNECTED:
        if (s)
            s->OnStationClientConnected(link, static_cast<int>(w));
        else
            refError("OnStationClientConnected");
        break;
    case MSG_REGISTRATION:
        if (s)
            s->OnRegistrationReceived(reinterpret_cast<PendingConnection*>(static_cast<intptr_t>(l)));
        else
            refError("OnRegistrationReceived");
        break;
    case MSG_REMOTE_DISCOVERER:
        if (!s)
            refError("OnRemoteDiscovererFound");
        else if (!l)
            ZLOG(LOG_ERROR, "null remote packet (OnRemoteDiscovererFound)");
        else
            s->OnRemoteDiscovererFound(reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(l)));
        // The broadcaster's heap copy of the beacon ends here.
        std::free(reinterpret_cast<void*>(static_cast<intptr_t>(l)));
        break;
    case MSG_STATION_READY:
        if (!s)
            refError("OnStationReady");
        else if (!link)
            ZLOG(LOG_ERROR, "null remote packet (OnStationReady)");
        else if (s->IsClient(link))
            s->OnStationReady(link);
        break;
    case MSG_PACKET_RECEIVED:
        if (!s)
            refError("OnPacketReceived");
        else if (link && s->IsClient(link))
            link->OnPacketReceived();
        break;
    case MSG_BREAK_CONNECTION:
        if (s)
            s->OnBreakConnection(id);
        else
            refError("OnBreakConnection");
        break;
    default:
        break;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

// ---- links ----

ZeStationClient* ZeStationManager::FindClient(uint64_t stationId) {
    for (ZeStationClient* c : clients_)
        if (c->stationId() == stationId)
            return c;
    return nullptr;
}

ZeStationClient* ZeStationManager::IsClient(ZeStationClient* link) {
    if (!link)
        return nullptr;
    return std::find(clients_.begin(), clients_.end(), link) != clients_.end() ? link : nullptr;
}

ZeStationClient* ZeStationManager::GetOrCreateClient(uint64_t stationId) {
    if (!stationMap_ || !stationMap_->IsStationReachable(stationId))
        return nullptr;
    ZeStationClient* c = FindClient(stationId);
    if (!c) {
        c = new ZeStationClient(this, stationMap_.get(), stationId, local_ != 0);
        clients_.push_back(c);
        c->Connect();
    }
    if (!local_)
        TakePendingRegistration(c);
    return c;
}

int ZeStationManager::RemoveClient(uint64_t stationId) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if ((*it)->stationId() != stationId)
            continue;
        ZeStationClient* c = *it;
        clients_.erase(it);
        delete c;
        return 1;
    }
    return 0;
}

ModuleRecord* ZeStationManager::LoadModule(const char16_t* path, uint32_t valueA, uint32_t valueB) {
    return moduleManager_ ? moduleManager_->LoadModule(path, valueA, valueB) : nullptr;
}

ModuleRecord* ZeStationManager::AddHostModule(uint32_t userValue, HostMessageCallback callback) {
    return moduleManager_ ? moduleManager_->AddHostModule(userValue, callback) : nullptr;
}

void ZeStationManager::RequestHostModule(ZeStationClient* link) {
    if (!link)
        return;
    ZeMessageHeader request{};
    request.kind = KIND_ACTION;
    request.requestId = NextMessageId();
    request.size = kAddHostModuleRequestSize;
    request.code = ACT_ADD_HOST_MODULE;
    auto* p = static_cast<uint8_t*>(std::calloc(1, kAddHostModuleRequestSize));
    if (!p)
        return;
    ZeModuleId self{0, stationId_};
    WriteRouting(p, 0, self, self, self);
    SetU32(p, 580, 592);
    SetU32(p, 584, sizeof(ZeStartInfo));
    std::memcpy(p + 592, &startInfo_, sizeof(ZeStartInfo));
    request.payload = p;
    ZeMessageHeader answer{};
    answer.kind = KIND_ANSWER;
    answer.requestId = request.requestId;
    answer.size = request.size;
    answer.code = ACT_ADD_HOST_MODULE;
    answer.payload = nullptr;
    link->Send(&request, 1, &answer);
    std::free(answer.payload);
    std::free(p);
}

// ---- link and discovery events ----

int ZeStationManager::RemoveLostClients() {
    if (!stationMap_)
        return 0;
    int removed = 0;
    for (auto it = clients_.begin(); it != clients_.end();) {
        ZeStationClient* c = *it;
        if (c->stationId() == stationId_ || stationMap_->IsStationReachable(c->stationId())) {
            ++it;
            continue;
        }
        ZLOG(LOG_INFO, "ZeStationClient [%" PRIX64 "] Removed: station lost", c->stationId());
        it = clients_.erase(it);
        delete c;
        ++removed;
    }
    return removed;
}

void ZeStationManager::OnStationBirth(uint64_t s) {
    if (g_logDbg)
        LogStationLine(g_logDbg, LOG_INFO, s, "STATION BIRTH");
    // A station whose process was killed never announces its death, and its link with its
    // three threads would stay for the program's life; each birth clears such links away.
    RemoveLostClients();
    SearchOtherZeStationClient(s);
    ZeStationClient* c = GetOrCreateClient(s);
    if (c) {
        ZLOG(LOG_INFO, "ZeStationClient [%" PRIX64 "] Created on Birth [rcv: %d -- snd: %d]", s,
             c->IsReceiverReady(), c->IsSenderReady());
    } else {
        ZLOG(LOG_WARNING, "ZeStationClient [%" PRIX64 "] not Created on Birth", s);
    }
}

int ZeStationManager::SearchOtherZeStationClient(uint64_t s) {
    if (!stationMap_)
        return 0;
    int created = 0;
    for (const StationSlot& slot : stationMap_->GetAllSlots()) {
        if (slot.id == s || HighPart(slot.id) != HighPart(s) || FindClient(slot.id))
            continue;
        if (GetOrCreateClient(slot.id))
            ++created;
        else
            ZLOG(LOG_WARNING, "ZeStationClient [%" PRIX64 "] not Created on SearchOtherZeStationClient",
                 slot.id);
    }
    return created;
}

void ZeStationManager::OnStationDeath(uint64_t s) {
    ZLOG(LOG_INFO, "STATION DEATH [%" PRIX64 "]", s);
    if (RemoveClient(s)) {
        ZLOG(LOG_INFO, "ZeStationClient [%" PRIX64 "] Removed on Death", s);
    } else {
        ZLOG(LOG_ERROR, "ZeStationClient [%" PRIX64 "] not Removed on Death", s);
    }
    NotifyStationDeath(s);
    int n = AnnounceStationDeath(s);
    ZLOG(LOG_INFO, "ZeStationClient [%" PRIX64 "] Death -> %d notified dicoverer", s, n);
}

void ZeStationManager::OnDiscovererChange(uint64_t d) {
    bool iAm = stationMap_ && stationMap_->IsDiscoverer(stationId_, 1);
    if (d == stationId_ && iAm) {
        ZLOG(LOG_INFO, "DISCOVERER CHANGED [%" PRIX64 "] -> I am new discoverer", d);
        if (engineWindow_) {
            char title[80];
            std::snprintf(title, sizeof title, "ZEMa - (%" PRIX64 ") %s", stationId_, "Discoverer");
            plat::SetWindowText(engineWindow_, title);
        }
        BroadcasterFactory factory = g_broadcasterFactory ? g_broadcasterFactory
                                     : local_             ? nullptr
                                                          : &MakeMulticastBroadcaster;
        if (factory && !broadcaster_) {
            broadcaster_.reset(factory(stationMap_.get(), stationId_));
            if (broadcaster_)
                broadcaster_->Start();
        }
        AnnounceNewDiscoverer(d);
    } else if (d == stationId_) {
        ZLOG(LOG_ERROR, "DISCOVERER CHANGING ERROR myID != %" PRIX64 " bIAmDiscoverer = TRUE", d);
    } else if (iAm) {
        ZLOG(LOG_ERROR, "DISCOVERER CHANGING ERROR myID == %" PRIX64 " bIAmDiscoverer = FALSE", d);
    } else {
        ZLOG(LOG_INFO, "DISCOVERER CHANGED [%" PRIX64 "] ", d);
    }
}

void ZeStationManager::OnMyIPReceived(uint64_t s) {
    uint8_t ip[4];
    if (s == stationId_ && stationMap_ && stationMap_->GetStationIP(stationId_, ip)) {
        ZLOG(LOG_INFO, "My IP ADDRESS [%" PRIX64 "]: %d.%d.%d.%d", s, ip[0], ip[1], ip[2], ip[3]);
        SearchOtherZeStationClient(s);
        ZeStationClient* c = GetOrCreateClient(s);
        if (c)
            ZLOG(LOG_INFO, "ZeStationClient [%" PRIX64 "] Created on My IP Received [rcv: %d -- snd: %d]", s,
                 c->IsReceiverReady(), c->IsSenderReady());
        else
            ZLOG(LOG_WARNING, "ZeStationClient [%" PRIX64 "] not Created on My IP Received", s);
    } else {
        ZLOG(LOG_ERROR, "My IP ADDRESS [%" PRIX64 "]: ip not set", stationId_);
    }
}

void ZeStationManager::OnStationClientConnected(ZeStationClient* link, int connected) {
    ZeStationClient* known = IsClient(link);
    if (known && connected) {
        known->ReadyToSend(connected);
        ZLOG(LOG_INFO, "ZeStationClient [%" PRIX64 "] connected [rcv: %d -- snd: %d]", known->stationId(),
             known->IsReceiverReady(), known->IsSenderReady());
        return;
    }
    if (!known)
        ZLOG(LOG_ERROR, "client pointer not valid in OnStationClientConnected");
    if (!connected) {
        if (!known)
            ZLOG(LOG_ERROR, "unknown client not connected");
        else
            ZLOG(LOG_ERROR, "client [%" PRIX64 "] not connected", known->stationId());
    }
}

void ZeStationManager::OnStationReady(ZeStationClient* link) {
    uint64_t r = link->stationId();
    ZLOG(LOG_INFO, "ME ready to Comm with [%" PRIX64 "]", r);
    NotifyStationReady(r);
    bool local = HighPart(r) == HighPart(stationId_);
    bool iAmDiscoverer = stationMap_ && stationMap_->IsDiscoverer(stationId_, 1);
    if (r == stationId_ || (local && iAmDiscoverer)) {
        ZLOG(LOG_INFO, "ME [%" PRIX64 "] is discoverer -> notify [%" PRIX64 "] 'ready to comm'", stationId_,
             r);
        StationSlot slotR;
        if (FindClient(stationId_) && stationMap_ && stationMap_->GetSlot(r, &slotR)) {
            for (ZeStationClient* k : clients_) {
                if (HighPart(k->stationId()) == HighPart(stationId_))
                    continue;
                StationSlot slotK;
                if (!stationMap_->GetSlot(k->stationId(), &slotK) || !slotK.discoverer)
                    continue;
                if (!slotK.addressKnown || slotK.port == 0) {
                    ZLOG(LOG_WARNING,
                         "ME cannot notify [%" PRIX64 "] 'ready to comm' to [%" PRIX64
                         "] (!bValidIPAddress || !tcp_listener_port)",
                         r, k->stationId());
                } else if (k->IsReady()) {
                    k->SendStationBirth(slotR);
                    ZLOG(LOG_INFO, "ME notify [%" PRIX64 "] 'ready to comm' to [%" PRIX64 "]", r,
                         k->stationId());
                } else {
                    ZLOG(LOG_WARNING,
                         "ME cannot notify [%" PRIX64 "] 'ready to comm' to [%" PRIX64
                         "] (rcv !! snd not ready)",
                         r, k->stationId());
                }
            }
        }
    } else if (!local && iAmDiscoverer && stationMap_->IsDiscoverer(r, 0)) {
        ZLOG(LOG_INFO,
             "ME [%" PRIX64 "] and new ready station [%" PRIX64
             "] are discoverers -> notify all local station 'ready to comm' to remote discoverer [%" PRIX64
             "]",
             stationId_, r, r);
        if (link->IsReady()) {
            for (ZeStationClient* f : clients_) {
                if (f->stationId() == stationId_ || HighPart(f->stationId()) != HighPart(stationId_) ||
                    !f->IsReady())
                    continue;
                StationSlot slotF;
                if (!stationMap_->GetSlot(f->stationId(), &slotF) || slotF.discoverer ||
                    !slotF.addressKnown || slotF.port == 0 || slotF.window == 0)
                    continue;
                link->SendStationBirth(slotF);
                ZLOG(LOG_INFO, "ME notify [%" PRIX64 "] 'ready to comm' to [%" PRIX64 "]", f->stationId(), r);
            }
        } else {
            ZLOG(LOG_ERROR, "Discoverer [%" PRIX64 "] not ready to Comm whit ME [%" PRIX64 "]", r,
                 stationId_);
        }
    }
    if (r == stationId_ && stationWindow_)
        plat::PostMessage(stationWindow_, MSG_ADD_HOST_MODULE, 0, LinkParam(link));
}

int ZeStationManager::OnBreakConnection(uint64_t s) {
    uint32_t removed = 0;
    if (stationMap_)
        stationMap_->RemoveStation(s, &removed);
    if (removed)
        ZLOG(LOG_INFO, "Break Connection with [%" PRIX64 "] Station -> Release", s);
    else
        ZLOG(LOG_WARNING, "Break Connection with [%" PRIX64 "] Station already released", s);
    return removed ? 1 : 0;
}

namespace {

int SendStationNotification(ZeStationManager* station, ZeStationClient* k, uint32_t code, uint64_t id) {
    ZeMessageHeader h{};
    h.kind = KIND_NOTIFY;
    h.requestId = station->NextMessageId();
    h.code = code;
    h.size = 8;
    h.payload = &id;
    return k->Send(&h, 0, nullptr);
}

} // namespace

std::vector<ZeStationClient*> ZeStationManager::RemoteDiscovererLinks(uint64_t about) {
    std::vector<ZeStationClient*> links;
    // Only the discoverer speaks for its computer, and only about stations of it.
    if (!stationMap_ || !stationMap_->IsDiscoverer(stationId_, 1) || HighPart(about) != HighPart(stationId_))
        return links;
    for (ZeStationClient* k : clients_)
        if (k->IsReady() && k->stationId() != stationId_ &&
            HighPart(k->stationId()) != HighPart(stationId_) && stationMap_->IsDiscoverer(k->stationId(), 0))
            links.push_back(k);
    return links;
}

int ZeStationManager::AnnounceNewDiscoverer(uint64_t d) {
    std::vector<ZeStationClient*> links = RemoteDiscovererLinks(d);
    for (ZeStationClient* k : links) {
        SendStationNotification(this, k, NEW_DISCOVERER, d);
        ZLOG(LOG_INFO, "ME [%" PRIX64 "] is new discoverer -> notify to remote discoverer [%" PRIX64 "]", d,
             k->stationId());
    }
    return static_cast<int>(links.size());
}

int ZeStationManager::AnnounceStationDeath(uint64_t s) {
    std::vector<ZeStationClient*> links = RemoteDiscovererLinks(s);
    for (ZeStationClient* k : links) {
        SendStationNotification(this, k, STATION_DEATH, s);
        ZLOG(LOG_INFO, "ME notify remote discoverer [%" PRIX64 "] the [%" PRIX64 "] death", k->stationId(),
             s);
    }
    return static_cast<int>(links.size());
}

void ZeStationManager::SendTestConnection() {
    for (ZeStationClient* k : clients_) {
        ZeMessageHeader h{};
        h.kind = KIND_NOTIFY;
        h.requestId = NextMessageId();
        h.code = TEST_CONNECTION;
        int sent = k->Send(&h, 0, nullptr);
        ZLOG(sent ? LOG_INFO : LOG_ERROR, "Packet Live Sent to [%" PRIX64 "]: bSent:%d", k->stationId(),
             sent);
    }
}

int ZeStationManager::ProcessStationNotification(ZeStationClient* link, ZeMessageHeader* m) {
    if (!m || !link || m->kind != KIND_NOTIFY || !stationMap_)
        return 0;
    switch (m->code) {
    case STATION_BIRTH: {
        if (!m->payload || m->size < sizeof(StationSlot))
            return 0;
        StationSlot slot;
        std::memcpy(&slot, m->payload, sizeof slot);
        if (FindClient(slot.id) || stationMap_->GetSlot(slot.id, nullptr))
            return 0;
        return stationMap_->RegisterRemoteStation(slot, 0) ? 1 : 0;
    }
    case STATION_DEATH: {
        if (!m->payload || m->size < 8)
            return 0;
        uint64_t dead = GetU64(m->payload, 0);
        ZLOG(LOG_INFO, "Remote Station [%" PRIX64 "] Death Notification received from [%" PRIX64 "]", dead,
             link->stationId());
        uint32_t removed = 0;
        stationMap_->RemoveStation(dead, &removed);
        ZLOG(LOG_INFO,
             removed ? "Remote Station [%" PRIX64 "] released "
                     : "Remote Station [%" PRIX64 "] already released",
             dead);
        return removed ? 1 : 0;
    }
    case NEW_DISCOVERER: {
        if (!m->payload || m->size < 8)
            return 0;
        uint64_t d = GetU64(m->payload, 0);
        int done = stationMap_->SetRemoteDiscoverer(d) ? 1 : 0;
        ZLOG(LOG_INFO, "Remote Station [%" PRIX64 "] is new discoverer -> %d", d, done);
        return done;
    }
    case TEST_CONNECTION:
        ZLOG(LOG_INFO, "Remote Test Connection sent by [%" PRIX64 "] Received", link->stationId());
        return 1;
    default:
        return 0;
    }
}

int ZeStationManager::DeliverAsyncAnswer(ZeStationClient*, ZeMessageHeader* answer) {
    if (!answer || answer->kind != KIND_ANSWER || !answer->payload || answer->size < routing::kSize)
        return 0;
    if (GetU64(answer->payload, routing::kReplyToStation) != stationId_ || !moduleManager_)
        return 0;
    ModuleRecord* r = moduleManager_->FindById(GetModuleId(answer->payload, routing::kReplyTo));
    if (!r || !r->module)
        return 0;
    return r->module->OnMessage(KIND_ANSWER, static_cast<int32_t>(answer->code), SizeArg(answer->size),
                                answer);
}

// ---- notifications ----

void ZeStationManager::PrepareNotification(int32_t code, uint32_t moduleNumber, int32_t delayed) {
    bool prepared = false;
    for (auto* node = registrations_.GetHead(); node; node = node->next) {
        const uint8_t* rec = node->item.record.data();
        if (GetU32(rec, registration::kClass) != REG_CLASS_STATION ||
            GetU32(rec, registration::kSubjectSize) != 8 ||
            GetU32(rec, registration::kCode) != static_cast<uint32_t>(code))
            continue;
        ZeModuleId listener = GetModuleId(rec, registration::kListener);
        std::vector<uint8_t> record;
        if (code == static_cast<int32_t>(NTF_ADD_ZEMODULE)) {
            ModuleRecord* m = moduleManager_ ? moduleManager_->FindById({moduleNumber, stationId_}) : nullptr;
            if (!m)
                continue;
            record.assign(112, 0);
            SetU64(record.data(), 40, moduleNumber);
            SetU64(record.data(), 48, stationId_);
            std::memcpy(record.data() + 56, &m->info, sizeof m->info);
        } else {
            record.assign(56, 0);
            SetU64(record.data(), 40, moduleNumber);
            SetU64(record.data(), 48, stationId_);
        }
        SetU32(record.data(), notify_record::kCode, static_cast<uint32_t>(code));
        SetModuleId(record.data(), notify_record::kTarget, listener);
        if (LowPart(listener.module) == 0 || listener.station == 0)
            continue;
        prepared = true;
        if (delayed)
            delayed_.AddTail(DelayedNotification{listener, std::move(record)});
        else
            SendNotification(record.data(), static_cast<uint32_t>(record.size()));
    }
    if (delayed && prepared && stationWindow_ && plat::IsWindow(stationWindow_))
        plat::PostMessage(stationWindow_, MSG_DELAYED_NOTIFY, 0, 0);
    if (!prepared)
        ZLOG(LOG_WARNING, "PrepareNotification for notification [%d] unregistered", code);
}

void ZeStationManager::FlushDelayedNotifications() {
    while (auto* node = delayed_.GetHead()) {
        DelayedNotification item = std::move(node->item);
        delayed_.Remove(node, true);
        if (!item.record.empty())
            SendNotification(item.record.data(), static_cast<uint32_t>(item.record.size()));
    }
}

int ZeStationManager::SendNotification(const uint8_t* record, uint32_t size) {
    if (!record || size < notify_record::kMinSize)
        return 0;
    ZeMessageHeader h{};
    h.kind = KIND_NOTIFY;
    h.requestId = NextMessageId();
    h.size = size;
    h.code = GetU32(record, notify_record::kCode);
    h.payload = const_cast<uint8_t*>(record);
    uint64_t station = GetU64(record, notify_record::kTargetStation);
    uint32_t module = GetU32(record, notify_record::kTargetModule);
    if (station == 0 && module == 0) {
        int result = 1;
        for (ZeStationClient* c : clients_)
            result &= c->Send(&h, 0, nullptr);
        return result;
    }
    if (station == 0)
        return 0;
    ZeStationClient* c = FindClient(station);
    return c ? c->Send(&h, 0, nullptr) : 0;
}

namespace {

void StationRecord(uint8_t* rec, uint32_t code, uint64_t own, uint64_t subject, uint32_t flag) {
    SetU32(rec, notify_record::kCode, code);
    SetModuleId(rec, notify_record::kSource, {0, own});
    SetModuleId(rec, notify_record::kTarget, {0, own});
    SetU64(rec, 40, subject);
    SetU32(rec, 48, flag);
    SetU32(rec, 52, flag);
}

} // namespace

int ZeStationManager::NotifyStationReady(uint64_t s) {
    uint8_t rec[56] = {};
    StationRecord(rec, NTF_STATION_READY, stationId_, s, 1);
    return SendNotification(rec, sizeof rec);
}

int ZeStationManager::NotifyStationDeath(uint64_t s) {
    uint8_t rec[56] = {};
    StationRecord(rec, NTF_STATION_DEATH, stationId_, s, 0);
    return SendNotification(rec, sizeof rec);
}

int ZeStationManager::DispatchNotification(ZeStationClient*, ZeMessageHeader* m) {
    if (!m || m->kind != KIND_NOTIFY || m->size < notify_record::kMinSize || !m->payload || !moduleManager_)
        return 0;
    return moduleManager_->DeliverNotification(m->kind, m->requestId, m->size, m->code,
                                               static_cast<uint8_t*>(m->payload));
}
