#pragma once
// The streamer module host: the engine module that owns one streamer, answers the streamer
// actions, accepts graph bindings, keeps the notification listeners, sends the streamer's
// notifications from its own window and runs the stall watchdog. Both streamer libraries build
// it from this code; they differ only in the settings of StreamerModuleConfig.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/window/types.h"
#include "streamer/genericstreamer.h"
#include "zema/zebinding.h"
#include "zema/zemodule.h"

constexpr uint32_t kMsgDelayedNotify = 0x8001;
constexpr uintptr_t kWatchdogTimerId = 12356;
constexpr uint32_t kWatchdogPeriodMs = 2000;

struct StreamerModuleConfig {
    const char* windowClass;
    bool windowBeforeStreamer; // the streamer needs the window while it is constructed
    bool controlPanel;         // ACT_OPEN_STREAMER_DIALOG reaches the streamer
};

// One graph bound to this streamer.
struct StreamerBinding {
    ZeModuleId graphManager;
    ZarazCallbacks callbacks;
    void* context;
};

struct StreamerListener {
    uint32_t kind; // 1
    uint32_t size; // 16
    uint32_t code;
    ZeModuleId listener;
    ZeModuleId watched;
};

struct PendingStreamerNotification {
    ZeModuleId target;
    std::vector<uint8_t> record;
};

class StreamerModule : public ZeModule {
public:
    using StreamerFactory = GenericStreamer* (*)(StreamerModule* module);

    StreamerModule(const ZeModuleLoadRecord* record, const StreamerModuleConfig& config,
                   StreamerFactory factory);
    ~StreamerModule() override;

    // Messages come through the module base's default OnMessage.
    int32_t HandleAction(uint32_t code, uint8_t* answer, uint8_t* request) override;

    // ---- what the streamer calls ----
    // first/second as each code reads them: 2062 old and new frames; 2063 pointers to the old
    // and new rates (doubles); 2064 the new count and the direction.
    void Notify(uint32_t code, uintptr_t first, uintptr_t second, const ZeModuleId* origin, int queued);
    void ReportFrameSizeChange(uint32_t newFrames, uint32_t oldFrames);
    void ReportSampleRateChange(double newRate, double oldRate);
    void RestartWatchdog(int reset);
    void StopWatchdog();
    void OnWatchdogTimer(uintptr_t id);
    void FlushNotifications();
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    // Graph callbacks in binding order; the caller holds the module lock.
    void CallOnStart(double rate, uint32_t frames);
    void CallOnStop();
    void CallOnProcess(void** inputs, uint32_t inputCount, void** outputs, uint32_t outputCount);
    void RemoveBinding(ZeModuleId graphManager);

    GenericStreamer* streamer() const { return streamer_; }
    plat::Hwnd window() const { return window_; }
    size_t BindingCount();

private:
    bool Guarded(const uint8_t* answer, const uint8_t* request) const {
        return answer && request && streamer_;
    }
    bool OwnAddress(const uint8_t* request) const { return SameModule(GetModuleId(request, 56), id); }
    bool MaskAccepted(const uint8_t* request) const {
        uint64_t sid = streamer_ ? streamer_->streamerId : 1;
        return (GetU64(request, 56) & sid) == sid;
    }
    void Bind(uint8_t* answer, uint8_t* request);
    void AddNotification(uint8_t* answer, const uint8_t* request, bool add);
    void CreateWindow();
    uint64_t StreamerIdOrZero() const { return streamer_ ? streamer_->streamerId : 0; }

    StreamerModuleConfig config_;
    GenericStreamer* streamer_ = nullptr;
    std::vector<StreamerBinding> bindings_;
    // The module lock. The lock order with the graph managers bound to this streamer is
    // written down with their locks (plexor/plexor.h): this lock, then a graph manager's node
    // list lock, then the streamer's lock (GenericStreamer::Lock).
    std::recursive_mutex lock_;
    std::mutex notifyLock_; // a leaf
    std::vector<StreamerListener> listeners_;
    std::vector<PendingStreamerNotification> pending_;
    plat::Hwnd window_ = 0;
    std::atomic<uintptr_t> watchdogTimer_{0};
    std::atomic<uint32_t> watchdogFired_{0};
    std::atomic<uint32_t> lastPeriodMs_{0}; // the platform clock at the latest period
};

// The module of this library, or null; every StreamerCallbacks entry goes through it.
StreamerModule* CurrentStreamerModule();
