#pragma once
// Plexor, the graph manager: one module object that holds the effect nodes, the graphs (one per
// bound streamer), the connections between pins, the notification listeners and the thread that
// runs frames.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread/event.h"
#include "platform/thread/scheduling.h"
#include "platform/thread/wake_count.h"
#include "platform/window/types.h"
#include "plexor/pinobject.h"
#include "zema/zebinding.h"
#include "zema/zemodule.h"

class ZetsItem;

// One binding to a streamer. Caches hold -1.0 until the streamer was asked.
struct ZarazRecord {
    ZeModuleId streamer{};
    uint64_t mask = 0;
    StreamerCallbacks cb{};
    uint32_t running = 0;
    double frameSize = -1.0;
    double sampleRate = -1.0;
    double inputLatency = -1.0;
    double outputLatency = -1.0;
    double frameTime = 0.0;
    // The streamer's thread may run frames itself (kStreamerRunsFrames).
    bool streamerRunsFrames = false;
};

// A module that asked for notifications: the first 32 bytes of the registration record, then
// the watched address (16 bytes for class 1, 24 for class 2).
struct NotificationListener {
    uint32_t cls = 0;
    uint32_t idSize = 0;
    uint32_t code = 0;
    ZeModuleId listener{};
    uint8_t watched[24] = {};
};

struct PendingNotification {
    ZeModuleId listener{};
    std::vector<uint8_t> record;
};

// Module window messages.
constexpr uint32_t kMsgFlushNotifications = 0x8002;
constexpr uint32_t kMsgApplyParameterRequests = 0x8001;
// Sweeps of one frame never exceed this.
constexpr int kMaxSweeps = 1024;

class Plexor : public ZeModule {
public:
    explicit Plexor(const ZeModuleLoadRecord* record);
    ~Plexor() override;

    // Messages come through the module base's default OnMessage.
    int32_t HandleAction(uint32_t code, uint8_t* third, uint8_t* fourth) override;

    // ---- nodes ----
    ZetsItem* LoadZets(const char16_t* path, const ZeModuleId* sender);
    int RemoveZets(uint32_t zetsId, const ZeModuleId* sender);
    int RemoveAllZets(bool deferred, const ZeModuleId* sender);
    // Searches run without the node list lock on the engine thread, the only thread that changes
    // the list, so that it never waits for a frame while it holds a node's or a streamer's lock.
    ZetsItem* FindNode(uint32_t zetsId);
    std::vector<ZetsItem*> Nodes();

    // ---- pins and connections ----
    int NormalisePinFormat(PinRecord* record, ZarazRecord* graph);
    void AllocatePinBuffer(PinObject* pin);
    int AdoptPinBuffer(PinObject* pin, void* buffer, const PinLayoutBlock* layout);
    ZarazRecord* FindGraph(uint64_t mask);
    PinObject* GetStreamerChannel(ZarazRecord* graph, uint32_t direction, uint32_t channel);
    ZetsItem* LockPinOwner(PinObject* pin, ZetsItem* node);
    void UnlockPinOwner(PinObject* pin, ZetsItem* node);
    uint64_t Connect(const uint8_t* a, const uint8_t* b, const ZeModuleId* sender);
    int Disconnect(PinObject* pin, uint8_t* handleOut, bool tellNodes, ZetsItem* nodeHint, bool deferred,
                   const ZeModuleId* sender);
    int DisconnectEndpoint(const uint8_t* endpoint, uint8_t* handle, ZetsItem* nodeHint, bool deferred,
                           const ZeModuleId* sender);
    PinObject* FindPinByConnection(uint64_t id);
    int GetConnectionByPin(const uint8_t* endpoint, uint32_t* connected, uint8_t* info);
    int GetConnectionById(uint64_t id, uint32_t* connected, uint8_t* info);
    bool IsOwnStamp(const PinObject& pin) const;
    uint64_t NextConnectionId() const { return nextConnectionId_; }

    // ---- graphs ----
    double GetGraphFrameSize(uint64_t mask);
    double GetGraphSampleRate(uint64_t mask, uint32_t force);
    double GetGraphLatency(uint64_t mask, uint32_t direction);
    void SetGraphFrameSize(uint64_t mask, double frames);
    void SetGraphSampleRate(uint64_t mask, double rate, uint32_t flags);
    int GetGraphNumIO(uint64_t mask, uint32_t direction, uint32_t* count);
    uint32_t GetGraphSampleFormat(uint64_t mask);
    uint32_t IsGraphRunning(uint64_t mask);
    void ApplyGraphFormats(QXEffect* effect);
    const std::vector<std::unique_ptr<ZarazRecord>>& Graphs() const { return graphs_; }
    void ProcessFrame(ZarazRecord* graph);

    // Callbacks the bound streamer calls.
    int32_t OnStart(ZeModuleId streamer, uint64_t mask, double rate, uint32_t frames);
    int32_t OnStop(ZeModuleId streamer, uint64_t mask);
    int32_t OnProcess(uint64_t mask);
    int32_t OnFrameSizeChanged(ZeModuleId streamer, uint64_t mask, uint32_t newSize);
    int32_t OnSampleRateChanged(ZeModuleId streamer, uint64_t mask, double newRate);
    void OnStreamerRemoved(ZeModuleId streamer);

    // ---- notifications ----
    // a and b carry what each code needs (pins, records, values); see notifications.cpp.
    void SendNotification(ZetsItem* node, uint32_t code, intptr_t a, intptr_t b, const ZeModuleId* cause,
                          bool deferred);
    void FlushNotifications();

private:
    int AddNotification(const uint8_t* request, uint8_t* answer, bool add);
    int UserMessage(const uint8_t* request, uint8_t* answer);
    int ModuleAddRegistration(const uint8_t* request, uint8_t* answer);
    int GetZetsInfo(uint32_t zetsId, uint8_t* info, uint32_t what, void** path, void** name);
    int ConnectNodes(ZetsItem* na, ZetsItem* nb, const uint8_t* a, const uint8_t* b,
                     const ZeModuleId* sender);
    int ConnectChannel(ZetsItem* node, const uint8_t* nodeEnd, const uint8_t* channelEnd, ZarazRecord* graph,
                       const ZeModuleId* sender);
    void FillInputs(ZarazRecord* g);
    void StampCaptureReady(ZarazRecord* g);
    void FlushOutputs(ZarazRecord* g);
    void StopProcessingThread();
    bool RunFrameHere(ZarazRecord* g);
    void ProcessingLoop(ZarazRecord* g, uint32_t seen, std::chrono::nanoseconds period);
    PinList* ChannelList(ZarazRecord* g, uint32_t direction);
    std::vector<uint8_t> BuildRecord(ZetsItem* node, uint32_t code, intptr_t a, intptr_t b,
                                     const ZeModuleId& cause, const ZeModuleId& listener, bool* built);

    std::vector<ZeModuleId> registered_;
    uint32_t nextZetsId_ = 1;
    uint64_t nextConnectionId_ = 1;
    std::vector<ZetsItem*> nodes_; // owned
    // Nodes taken out of the list and being disconnected: their pins still name them.
    std::vector<ZetsItem*> detached_;

    // Lock order of the graph manager and of the streamer host it is bound to (streamer/). A
    // thread that holds one of these locks takes only locks further down the list:
    //   1. the streamer host's module lock (StreamerModule::Lock): its bindings, held while it
    //      calls into the graphs (start, stop, process, frame size and rate changes);
    //   1b. frameLock_: a frame, wherever it runs;
    //   2. nodeListLock_;
    //   3. the streamer lock (StreamerCallbacks::Lock, GenericStreamer::Lock): the streamer's
    //      channel pins and current buffers;
    //   4. a node's lock (ZetsItem::Lock); a thread that holds one takes at most the lock of its
    //      pin's peer next (connect, disconnect, pin format), and the processing thread holds one
    //      at a time. Then the node's request lock, then its parameter lock;
    //   5. leaves, under which nothing else is locked: graphsLock_, notifyLock_, the streamer
    //      host's notifyLock_, and those of the engine's links, the window layer and the events.
    // Notifications are collected under notifyLock_ and sent after it is released.
    std::recursive_mutex nodeListLock_;
    std::vector<std::unique_ptr<ZarazRecord>> graphs_;
    // The engine thread changes the graph list; the audio and effect threads search it.
    std::mutex graphsLock_;
    // Listeners and the pending queue are reached from the processing and streamer threads too.
    std::mutex notifyLock_;
    std::vector<NotificationListener> listeners_;
    std::vector<PendingNotification> pending_;
    // The audio thread hands the processing thread its frames through this count, and the stop
    // through the flag, without a lock: an event's lock is the process's one for all events, which
    // an ordinary thread preempted while holding it on a loaded machine kept from the audio
    // thread and the processing thread for its whole time slice.
    plat::WakeCount frameRequests_;
    // When the audio thread last asked for a frame (steady clock, ns): a processing thread that
    // finds the requests coming one period apart sleeps until the next is due on its own timer,
    // and the audio thread need not wake it.
    std::atomic<int64_t> lastRequestNs_{0};
    std::atomic<bool> stopProcessing_{false};
    std::thread processingThread_;
    // Held while a frame runs, by the processing thread or by a streamer thread that runs it
    // itself (RunFrameHere), so that frames never overlap and keep their order; the streamer's
    // thread only ever tries it. In the lock order it comes after the streamer host's module lock
    // and before nodeListLock_. framesTaken_ is the request count the processing thread last
    // took, framesOpen_ whether frames may run (between a start and its stop): both change
    // under it.
    std::mutex frameLock_;
    uint32_t framesTaken_ = 0;
    bool framesOpen_ = false;
    // The streamer's audio thread's scheduling, read at its first frame after each start, for
    // the processing thread to follow.
    std::atomic<bool> audioSchedulingRead_{false}, audioSchedulingNew_{false};
    plat::Scheduling audioScheduling_;
    plat::Hwnd window_ = 0;
    bool destroying_ = false;
    uint32_t engineThread_ = 0; // the thread that created the module; the only one that changes nodes_
};
