#pragma once
// The engine station of this process: its hidden message-only station window, its id from the
// station registry, its station links, the module manager, the station-level notification
// registrations and the delivery of every action that reaches it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/zebilinkedlist.h"
#include "platform/process/station_endpoint.h"
#include "platform/window/types.h"
#include "zema/stationmap.h"
#include "zema/zemessages.h"
#include "zema/zemodule.h"
#include "zema/zestationclient.h"

class ZeModuleManager;
class ZeStationServer;
struct ModuleRecord;
struct PendingConnection;

// Window messages of the station window.
enum : uint32_t {
    MSG_DELAYED_NOTIFY = 0x8001,
    MSG_ADD_HOST_MODULE = 0x8010,
    MSG_HOST_MODULE_ADDED = 0x8011,
    // 0x8080 to 0x8082 and 0x8084: stationmap.h
    MSG_DISCOVERER_IP = 0x8083,
    MSG_CLIENT_CONNECTED = 0x8085,
    MSG_REGISTRATION = 0x8086,
    MSG_REMOTE_DISCOVERER = 0x8087,
    MSG_STATION_READY = 0x8088,
    MSG_PACKET_RECEIVED = 0x8089,
    MSG_BREAK_CONNECTION = 0x808A,
};

// Discovery broadcaster of network mode; created when this station becomes its host's
// discoverer, only where a factory has been installed.
class Broadcaster {
public:
    virtual ~Broadcaster() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void RestartIpLearning() {}
    virtual void EndIpLearning() {}
};
using BroadcasterFactory = Broadcaster* (*)(StationMap* registry, uint64_t ownId);
void SetBroadcasterFactory(BroadcasterFactory factory);

class ZeStationManager {
public:
    // engineWindow: the engine window whose title names the station (0 for none).
    ZeStationManager(const ZeStartInfo& startInfo, plat::Hwnd engineWindow);
    ~ZeStationManager();
    ZeStationManager(const ZeStationManager&) = delete;
    ZeStationManager& operator=(const ZeStationManager&) = delete;

    uint64_t GetStationId() const { return stationId_; }
    uint32_t NextMessageId() { return messageCounter_++; }
    plat::Hwnd stationWindow() const { return stationWindow_; }
    uint32_t engineThreadId() const { return engineThreadId_; }
    StationMap* registry() { return stationMap_.get(); }
    ZeModuleManager* moduleManager() { return moduleManager_.get(); }
    const std::vector<ZeStationClient*>& clients() const { return clients_; }

    ZeStationClient* FindClient(uint64_t stationId);
    ZeStationClient* GetOrCreateClient(uint64_t stationId);
    int RemoveClient(uint64_t stationId);
    // Ends the links to stations that are gone without a death notice (their process was
    // killed); returns how many.
    int RemoveLostClients();
    ZeStationClient* IsClient(ZeStationClient* link);
    ModuleRecord* LoadModule(const char16_t* path, uint32_t valueA, uint32_t valueB);
    ModuleRecord* AddHostModule(uint32_t userValue, HostMessageCallback callback);

    // Routing and delivery.
    int DispatchAction(ZeStationClient* link, ZeMessageHeader* request);
    int DispatchNotification(ZeStationClient* link, ZeMessageHeader* message);
    int DeliverAsyncAnswer(ZeStationClient* link, ZeMessageHeader* answer);
    int ProcessStationNotification(ZeStationClient* link, ZeMessageHeader* message);

    // Notifications.
    void PrepareNotification(int32_t code, uint32_t moduleNumber, int32_t delayed);
    int SendNotification(const uint8_t* record, uint32_t size);
    void FlushDelayedNotifications();
    int NotifyStationReady(uint64_t stationId);
    int NotifyStationDeath(uint64_t stationId);
    int32_t RegistrationCount() const { return registrations_.GetCount(); }
    int32_t DelayedCount() const { return delayed_.GetCount(); }

    // Link and discovery events.
    void OnStationBirth(uint64_t stationId);
    int SearchOtherZeStationClient(uint64_t stationId);
    void OnStationDeath(uint64_t stationId);
    void OnDiscovererChange(uint64_t stationId);
    void OnMyIPReceived(uint64_t stationId);
    void OnStationClientConnected(ZeStationClient* link, int connected);
    void OnStationReady(ZeStationClient* link);
    int OnBreakConnection(uint64_t stationId);
    int AnnounceNewDiscoverer(uint64_t stationId);
    int AnnounceStationDeath(uint64_t stationId);
    void SendTestConnection();
    void RequestHostModule(ZeStationClient* link);
    // Network mode.
    void OnDiscovererIPReceived(uint32_t address, uint32_t stationIdLow);
    void OnRegistrationReceived(PendingConnection* record);
    void OnRemoteDiscovererFound(const uint8_t* beacon);
    Broadcaster* broadcaster() { return broadcaster_.get(); }

    static plat::LResult StationWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l);

private:
    struct Registration {
        std::vector<uint8_t> record; // RegistrationRecord and its subject, subject slot re-pointed
    };
    struct DelayedNotification {
        ZeModuleId target;
        std::vector<uint8_t> record;
    };

    int SendAnswer(ZeMessageHeader& answer, const uint8_t* request);
    int DeliverToModule(ZeMessageHeader* request, uint32_t code);
    int DeliverVariable(ZeMessageHeader* request, uint32_t code, ModuleRecord* target);
    int DeliverGetParameter(ZeMessageHeader* request, ModuleRecord* target);
    int DeliverStreaming(ZeMessageHeader* request, ModuleRecord* target);
    int DeliverGetUIModule(ZeMessageHeader* request);
    int DeliverStationList(ZeMessageHeader* request);
    int DeliverModuleList(ZeMessageHeader* request);
    int DeliverAddModule(ZeMessageHeader* request);
    int DeliverRemoveModule(ZeMessageHeader* request);
    int DeliverRegistration4096(ZeMessageHeader* request);
    int DeliverAddHostModule(ZeMessageHeader* request);
    int DeliverNotificationRegistration(ZeMessageHeader* request, bool add);
    int DeliverNotify(ZeMessageHeader* request);
    int DeliverReport(ZeMessageHeader* request);
    int OnAddZarazToStreamer(ZeMessageHeader* request);
    ModuleRecord* TargetRecord(const uint8_t* payload, bool needObject);
    std::vector<ZeStationClient*> RemoteDiscovererLinks(uint64_t about);
    bool ForThisStation(const uint8_t* payload) const;
    bool StartServer(uint16_t* port);
    void StartBroadcaster();
    void TakePendingRegistration(ZeStationClient* link);

    std::unique_ptr<ZeStationServer> server_;
    std::unique_ptr<Broadcaster> broadcaster_;
    plat::Hwnd stationWindow_ = 0;
    std::unique_ptr<plat::StationEndpoint> endpoint_; // how other processes post to the window
    plat::Hwnd engineWindow_ = 0;
    uint64_t stationId_ = 0;
    std::unique_ptr<StationMap> stationMap_;
    std::vector<ZeStationClient*> clients_;
    // Request ids; a request routed from a worker thread takes one too.
    std::atomic<uint32_t> messageCounter_{0};
    uint32_t engineThreadId_ = 0;
    std::unique_ptr<ZeModuleManager> moduleManager_;
    ZeStartInfo startInfo_;
    uint32_t local_ = 1;
    ZeBiLinkedList<Registration> registrations_;
    ZeBiLinkedList<DelayedNotification> delayed_;
};

// The station created by ZEMa_Start, null before and after.
extern ZeStationManager* g_station;
