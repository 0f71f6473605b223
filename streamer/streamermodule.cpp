/*
 * Puts one streamer at the service of hosts and graphs: it answers action requests held in byte
 * records, gives each bound graph a table of callbacks, and passes the streamer's events on.
 * Requests enter through HandleAction, while graphs call the Cb functions, which reach the module
 * through g_module. Events go directly to the bindings and, as records, to registered listeners;
 * queued records wait until the module's window receives a message and FlushNotifications sends
 * them. The same window carries the watchdog timer that notices when periods stop coming. Changes
 * to the bindings are made under lock_, while listeners and pending records have notifyLock_.
 */
#include "streamer/streamermodule.h"

#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"
#include "zema/zemoduleutility.h"

namespace {

// Set by the constructor and cleared by the destructor. It is atomic because callbacks may read it
// from other threads.
std::atomic<StreamerModule*> g_module{nullptr};

// Null when there is no module or it has no streamer; the callbacks then answer 0 or do nothing.
GenericStreamer* S() {
    StreamerModule* m = g_module.load();
    return m ? m->streamer() : nullptr;
}

// ---- StreamerCallbacks entries: no context, the library's one module ----

double CbGetFrameSize(uint32_t) {
    return S() ? S()->GetFrameSize() : 0.0;
}
double CbGetSampleRate(uint32_t query, uint32_t) {
    return S() ? S()->GetSampleRate(query) : 0.0;
}
// Returns the frame size in force after the attempt, which need not be the one asked for if the
// streamer turned it down.
double CbSetFrameSize(double frames, uint32_t) {
    if (!S())
        return 0.0;
    S()->SetFrameSize(frames);
    return S()->GetFrameSize();
}
double CbSetSampleRate(double rate, uint32_t force, uint32_t) {
    if (!S())
        return 0.0;
    // Whether the change was taken is not reported; the caller has to compare the rate returned
    // with the one it wanted.
    S()->SetSampleRate(rate, force);
    return S()->GetSampleRate(1);
}
uint32_t CbGetNumInputs(uint32_t) {
    return S() ? S()->numInputs : 0;
}
uint32_t CbGetNumOutputs(uint32_t) {
    return S() ? S()->numOutputs : 0;
}
double CbGetLatency(uint32_t direction, uint32_t) {
    return S() && direction <= 1 ? S()->GetLatency(direction) : 0.0;
}
void CbLock(uint32_t) {
    if (S())
        S()->Lock();
}
void CbUnlock(uint32_t) {
    if (S())
        S()->Unlock();
}
int32_t CbStart(uint32_t) {
    return S() ? S()->Start(0) : 0;
}
int32_t CbStop(uint32_t) {
    return S() ? S()->Stop(0) : 0;
}
int32_t CbTransfer(uint32_t direction, int32_t channel, double* samples, uint32_t) {
    return S() ? S()->Transfer(direction, channel, samples) : 0;
}
int32_t CbOpenControlPanel(uint32_t);
void CbRemoveBinding(ZeModuleId graphManager, uint32_t) {
    if (StreamerModule* m = g_module.load())
        m->RemoveBinding(graphManager);
}
void* CbGetPinList(uint32_t direction, uint32_t) {
    return S() ? S()->GetPinList(direction) : nullptr;
}
uint32_t CbGetSampleFormat(uint32_t) {
    return S() ? S()->GetSampleFormat() : 0;
}

// Copied from the module's configuration by the constructor, since the callback below has no
// access to it.
bool g_controlPanel = false;
int32_t CbOpenControlPanel(uint32_t) {
    return S() && g_controlPanel ? S()->OpenControlPanel() : 0;
}

// Runs the module's delayed work on the window's thread. Until the create message has stored the
// module in the window's user data, messages get only the default handling.
plat::LResult ModuleWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<plat::CreateStruct*>(l);
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
    } else if (auto* m = reinterpret_cast<StreamerModule*>(plat::GetWindowUserData(hwnd))) {
        if (msg == plat::wm::Timer) {
            m->OnWatchdogTimer(static_cast<uintptr_t>(w));
            // The watchdog may just have queued its event, so the queue is sent at once. The
            // message posted for it then finds the queue empty.
            m->FlushNotifications();
        } else if (msg == kMsgDelayedNotify) {
            m->FlushNotifications();
        }
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

// Total length of a notification record: 80 common bytes plus the values, so two 32-bit numbers
// make 88 and two doubles 96. For an unknown code the 0 makes Notify skip it.
uint32_t RecordSize(uint32_t code) {
    switch (code) {
    case NTF_STREAMER_FRAMESIZE_CHANGED:
        return 88;
    case NTF_STREAMER_RATE_CHANGED:
        return 96;
    case NTF_STREAMER_CHANNELS_CHANGED:
        return 88;
    case NTF_STREAMER_EVENT:
        return 80;
    default:
        return 0;
    }
}

} // namespace

StreamerModule* CurrentStreamerModule() {
    return g_module.load();
}

StreamerModule::StreamerModule(const ZeModuleLoadRecord* record, const StreamerModuleConfig& config,
                               StreamerFactory factory)
    : ZeModule(record), config_(config) {
    g_controlPanel = config.controlPanel;
    // Stored before the factory runs, so code called while the streamer is being built can already
    // find the module.
    g_module.store(this);
    // The configuration decides whether the streamer finds the window ready in its constructor or
    // the window comes after it.
    if (config_.windowBeforeStreamer)
        CreateWindow();
    streamer_ = factory ? factory(this) : nullptr;
    if (!config_.windowBeforeStreamer)
        CreateWindow();
}

void StreamerModule::CreateWindow() {
    plat::WindowClass cls;
    cls.name = config_.windowClass;
    cls.proc = &ModuleWindowProc;
    plat::RegisterClass(cls); // an existing registration serves
    // A message-only window: it is not shown and serves only for timers and posted messages. The
    // last argument reaches ModuleWindowProc as createParams.
    window_ = plat::CreateWindowEx(0, config_.windowClass, "", plat::ws::Disabled, 0, 0, 0, 0,
                                   plat::kHwndMessage, 0, this);
}

// The order matters: the stream stops first, then the watchdog, and queued records are sent while
// the streamer and window still exist. Bindings hear of the removal before the streamer is
// deleted.
StreamerModule::~StreamerModule() {
    if (streamer_)
        streamer_->Stop(0);
    StopWatchdog();
    FlushNotifications();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (const StreamerBinding& b : bindings_)
            if (b.callbacks.OnStreamerRemoved)
                b.callbacks.OnStreamerRemoved(id, b.context);
        bindings_.clear();
    }
    delete streamer_;
    streamer_ = nullptr;
    StreamerModule* self = this;
    // Clears the pointer only if it still names this module, so that one stored since then stays.
    g_module.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard<std::mutex> guard(notifyLock_);
        listeners_.clear();
        pending_.clear();
    }
    if (window_)
        plat::DestroyWindow(window_);
    // The class's procedure lies in this library: it goes with it, so that a library loaded
    // later at the same address is never taken for it.
    plat::UnregisterClass(config_.windowClass);
}

// Here a is the answer and r the request. Returns 1 for a code it knows, even if nothing could be
// done, and 0 for one it refuses; success or failure of the action itself is in the answer.
int32_t StreamerModule::HandleAction(uint32_t code, uint8_t* a, uint8_t* r) {
    switch (code) {
    case ACT_RELEASE_ANSWER:
        // For this code r is the answer array itself, which must have come from new uint8_t[].
        delete[] reinterpret_cast<uint8_t*>(r);
        return 1;
    case ACT_USER_MESSAGE:
        return 1;
    case ACT_GET_STREAMER_INFO:
        if (Guarded(a, r) && OwnAddress(r))
            streamer_->GetDeviceInfo(r, a);
        return 1;
    case ACT_SET_STREAMER_INFO:
        if (Guarded(a, r) && OwnAddress(r))
            streamer_->SetDeviceInfo(r, a);
        return 1;
    case ACT_OPEN_STREAMER_DIALOG:
        // Without a control panel in the configuration the answer is left untouched.
        if (Guarded(a, r) && MaskAccepted(r) && config_.controlPanel)
            SetU64(a, 64, streamer_->OpenControlPanel() ? streamer_->streamerId : 0);
        return 1;
    case ACT_IS_STREAMING:
        if (Guarded(a, r)) {
            SetU64(a, 56, streamer_->streamerId);
            SetU32(a, 64, streamer_->IsStreaming());
        }
        return 1;
    case ACT_START_STREAMING:
    case ACT_STOP_STREAMING:
        if (Guarded(a, r) && MaskAccepted(r)) {
            int32_t result = code == ACT_START_STREAMING ? streamer_->Start(0) : streamer_->Stop(0);
            // The streamer's id stands for success and 0 for failure.
            SetU64(a, 64, result ? streamer_->streamerId : 0);
        }
        return 1;
    case ACT_ADD_ZARAZ_TO_STREAMER:
        if (a && r)
            Bind(a, r);
        return 1;
    default:
        break;
    }
    if (!a || !r) {
        // The remaining codes need both; an unknown code is still refused.
        switch (code) {
        case ACT_GET_FRAMESIZE:
        case ACT_GET_SAMPLERATE:
        case ACT_SET_SAMPLERATE:
        case ACT_SET_FRAMESIZE:
        case ACT_GET_LATENCY:
        case ACT_CONNECT:
        case ACT_DISCONNECT:
        case ACT_GET_CONNECTION:
        case ACT_ADD_NOTIFICATION:
        case ACT_REMOVE_NOTIFICATION:
            return 1;
        default:
            return 0;
        }
    }
    switch (code) {
    case ACT_GET_FRAMESIZE:
        // The size goes through an integer, which drops any fraction before it is answered as a
        // double.
        SetF64(a, 64,
               streamer_ ? static_cast<double>(static_cast<uint32_t>(streamer_->GetFrameSize())) : 0.0);
        SetU64(a, 56, 1);
        return 1;
    case ACT_GET_SAMPLERATE:
        // A rate of 44100.5 is answered as 44100 here, whereas setting the rate answers with the
        // unrounded value.
        SetF64(a, 64,
               streamer_ ? static_cast<double>(static_cast<uint32_t>(streamer_->GetSampleRate(GetU32(r, 64))))
                         : 0.0);
        SetU64(a, 56, 1);
        return 1;
    case ACT_SET_SAMPLERATE:
        if (streamer_) {
            streamer_->SetSampleRate(GetF64(r, 56), GetU32(r, 72));
            // Reports the rate that now holds, not the one requested.
            SetF64(a, 64, streamer_->GetSampleRate(1));
        }
        SetU64(a, 56, 1);
        return 1;
    case ACT_SET_FRAMESIZE:
        if (streamer_) {
            streamer_->SetFrameSize(GetF64(r, 56));
            SetF64(a, 64, streamer_->GetFrameSize());
        }
        SetU64(a, 56, 1);
        return 1;
    case ACT_GET_LATENCY:
        if (streamer_) {
            uint32_t direction = GetU32(r, 56);
            if (direction <= 1)
                SetF64(a, 72, streamer_->GetLatency(direction));
        }
        SetU64(a, 56, 1);
        return 1;
    // Echoes both endpoints and appends a 24-byte handle at 160: the module's id, then the
    // connection id at 176. ACT_DISCONNECT accepts such a handle later.
    case ACT_CONNECT: {
        const uint8_t* ea = r + 72;
        const uint8_t* eb = r + 112;
        std::memcpy(a + 80, ea, 40);
        std::memcpy(a + 120, eb, 40);
        uint64_t cid = 0;
        uint64_t mask = GetU64(ea, endpoint::kStreamerMask);
        // Both ends must be channels of this streamer with opposite directions; ConnectChannels
        // relies on that and does not check it again.
        if (streamer_ && LowPart(GetU64(ea, endpoint::kZets)) == 0 &&
            LowPart(GetU64(eb, endpoint::kZets)) == 0 &&
            GetU32(ea, endpoint::kDirection) != GetU32(eb, endpoint::kDirection) &&
            mask == GetU64(eb, endpoint::kStreamerMask) && mask == streamer_->streamerId)
            cid = streamer_->ConnectChannels(ea, eb);
        SetU32(a, 72, cid ? 1 : 0);
        if (cid) {
            SetModuleId(a, 160, id);
            SetU64(a, 176, cid);
        } else {
            // A refused connection gets a zeroed handle, whose connection id of 0 matches no link.
            std::memset(a + 160, 0, 24);
        }
        return 1;
    }
    case ACT_DISCONNECT: {
        uint8_t handle[24];
        // Works on a copy, because DisconnectChannels writes the ended connection back into the
        // handle while the request stays as it was.
        std::memcpy(handle, r + 112, 24);
        uint32_t result =
            streamer_ ? static_cast<uint32_t>(streamer_->DisconnectChannels(r + 72, handle)) : 0;
        std::memcpy(a + 120, handle, 24);
        std::memcpy(a + 80, r + 72, 40);
        SetU32(a, 56, result);
        return 1;
    }
    case ACT_GET_CONNECTION: {
        if (!streamer_)
            return 1;
        uint8_t info[kConnectionInfoSize] = {};
        uint32_t connected = 0, found = 0;
        // The endpoint begins at 56 and the handle follows at 96. Either the handle's module or
        // the endpoint's streamer has to be this one before a search is made.
        if (SameModule(GetModuleId(r, 96), id) || GetU64(r, 88) == streamer_->streamerId)
            found = static_cast<uint32_t>(streamer_->FindConnection(r, &connected, info));
        // Copied even when nothing was found; the answer then holds zeros.
        std::memcpy(a + 64, info, sizeof info);
        SetU32(a, 60, connected);
        SetU32(a, 56, found);
        return 1;
    }
    case ACT_ADD_NOTIFICATION:
    case ACT_REMOVE_NOTIFICATION:
        AddNotification(a, r, code == ACT_ADD_NOTIFICATION);
        return 1;
    default:
        return 0;
    }
}

// Registers a graph and hands it the callbacks in its own request record. A graph without
// OnProcess is not stored and gets no table, but the answer still names the module.
void StreamerModule::Bind(uint8_t* a, uint8_t* r) {
    auto* binding = reinterpret_cast<ZarazStreamerBinding*>(r);
    uint32_t stored = 0;
    if (binding->zaraz.OnProcess) {
        StreamerBinding b{binding->graphManager, binding->zaraz, binding->context};
        // Filled by position, so the entries must keep the order of the fields in
        // StreamerCallbacks. A streamer id of 0 is replaced by 1.
        binding->streamerCallbacks = StreamerCallbacks{CbGetFrameSize,
                                                       CbGetSampleRate,
                                                       CbSetFrameSize,
                                                       CbSetSampleRate,
                                                       CbGetNumInputs,
                                                       CbGetNumOutputs,
                                                       CbGetLatency,
                                                       CbLock,
                                                       CbUnlock,
                                                       CbStart,
                                                       CbStop,
                                                       CbTransfer,
                                                       CbOpenControlPanel,
                                                       CbRemoveBinding,
                                                       LowPart(StreamerIdOrZero() ? StreamerIdOrZero() : 1),
                                                       CbGetPinList,
                                                       CbGetSampleFormat};
        binding->streamerFlags = streamer_ && streamer_->RunsFramesOnItsThread() ? kStreamerRunsFrames : 0;
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Done last, so that a graph is not called before its table and flags are written.
        bindings_.push_back(b);
        stored = 1;
    }
    SetU32(a, zaraz_answer::kStreamerStored, stored);
    std::memcpy(a + zaraz_answer::kGraphManager, r + zaraz_answer::kGraphManager, 16);
    SetModuleId(a, zaraz_answer::kStreamer, id);
}

// Removes only the first match: a graph manager that was bound twice stays bound once. Returning
// right after the erase avoids using the iterator it invalidated.
void StreamerModule::RemoveBinding(ZeModuleId graphManager) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
        if (SameModule(it->graphManager, graphManager)) {
            bindings_.erase(it);
            return;
        }
    }
}

size_t StreamerModule::BindingCount() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return bindings_.size();
}

// Bindings are called in the order they were added, and an entry a graph left null is skipped.
void StreamerModule::CallOnStart(double rate, uint32_t frames) {
    for (const StreamerBinding& b : bindings_)
        if (b.callbacks.OnStart)
            b.callbacks.OnStart(id, StreamerIdOrZero(), rate, frames, b.context);
}

void StreamerModule::CallOnStop() {
    for (const StreamerBinding& b : bindings_)
        if (b.callbacks.OnStop)
            b.callbacks.OnStop(id, StreamerIdOrZero(), b.context);
}

// Each graph gets the same buffer arrays, so outputs are shared by all bindings.
void StreamerModule::CallOnProcess(void** inputs, uint32_t inputCount, void** outputs, uint32_t outputCount) {
    for (const StreamerBinding& b : bindings_)
        if (b.callbacks.OnProcess)
            b.callbacks.OnProcess(id, StreamerIdOrZero(), b.context, inputs, inputCount, outputs,
                                  outputCount);
}

// Accepts only subjects of kind 1 with 16 bytes that name this module. Adding twice stores two
// entries, each of which gets its own record, and a removal takes away one of them.
void StreamerModule::AddNotification(uint8_t* a, const uint8_t* r, bool add) {
    // Starts as refused, so each early return leaves a 0 in the answer.
    SetU32(a, 56, 0);
    if (GetU32(r, 56) != 1 || GetU32(r, 60) != 16)
        return;
    const uint8_t* subject = SlotData(r, 64);
    ZeModuleId watched = subject ? GetModuleId(subject, 0) : ZeModuleId{};
    if (!subject || !SameModule(watched, id))
        return;
    uint32_t code = GetU32(r, 68);
    ZeModuleId listener = GetModuleId(r, 72);
    std::lock_guard<std::mutex> guard(notifyLock_);
    if (add) {
        listeners_.push_back(StreamerListener{1, 16, code, listener, watched});
        SetU32(a, 56, 1);
        return;
    }
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        // All parts of the entry must match, so a listener can drop one code and keep the others.
        if (it->kind == 1 && it->size == 16 && std::memcmp(&it->watched, &watched, 16) == 0 &&
            it->code == code && SameModule(it->listener, listener)) {
            listeners_.erase(it);
            SetU32(a, 56, 1);
            return;
        }
    }
}

// Builds one record per matching listener and either sends it before returning or queues it. For a
// rate change first and second are pointers to doubles; otherwise they are the numbers themselves.
void StreamerModule::Notify(uint32_t code, uintptr_t first, uintptr_t second, const ZeModuleId* origin,
                            int queued) {
    uint32_t size = RecordSize(code);
    // Filled under the lock but sent after its release. notifyLock_ is not recursive, so a
    // listener that registers or unregisters in reply would otherwise block.
    std::vector<PendingStreamerNotification> now;
    {
        std::lock_guard<std::mutex> guard(notifyLock_);
        for (const StreamerListener& l : listeners_) {
            if (l.kind != 1 || l.size != 16 || l.code != code || size == 0)
                continue;
            // A listener without a module or station has no usable address and is passed over.
            if (LowPart(l.listener.module) == 0 || l.listener.station == 0)
                continue;
            std::vector<uint8_t> rec(size, 0);
            SetU32(rec.data(), 0, code);
            SetModuleId(rec.data(), 8, id);
            SetModuleId(rec.data(), 24, l.listener);
            SetModuleId(rec.data(), 40, id);
            SetU64(rec.data(), 56, StreamerIdOrZero());
            SetModuleId(rec.data(), 64, origin ? *origin : id);
            switch (code) {
            case NTF_STREAMER_FRAMESIZE_CHANGED:
                // The callers give the old size first: a change from 256 to 512 puts 256 at 80 and
                // 512 at 84.
                SetU32(rec.data(), 80, static_cast<uint32_t>(first));
                SetU32(rec.data(), 84, static_cast<uint32_t>(second));
                break;
            case NTF_STREAMER_RATE_CHANGED:
                // The doubles are copied now, so even a queued record may be built from a caller's
                // local variables.
                SetF64(rec.data(), 80, *reinterpret_cast<const double*>(first));
                SetF64(rec.data(), 88, *reinterpret_cast<const double*>(second));
                break;
            case NTF_STREAMER_CHANNELS_CHANGED:
                // Here the order is turned round: second goes to 80 and first to 84.
                SetU32(rec.data(), 80, static_cast<uint32_t>(second));
                SetU32(rec.data(), 84, static_cast<uint32_t>(first));
                break;
            default:
                break;
            }
            (queued ? pending_ : now).push_back({l.listener, std::move(rec)});
        }
    }
    for (auto& n : now)
        ZEMa_SendNotification(this, n.target, n.record.data(), static_cast<uint32_t>(n.record.size()));
    // Posting only wakes the window's thread, which does the sending. Without a window the records
    // stay queued until FlushNotifications is called some other way, at the latest by the
    // destructor.
    if (queued && window_)
        plat::PostMessage(window_, kMsgDelayedNotify, 0, 0);
}

// Sends the oldest record first and takes each out under the lock, but sends it unlocked. A record
// that is queued meanwhile goes out in the same loop.
void StreamerModule::FlushNotifications() {
    for (;;) {
        PendingStreamerNotification n;
        {
            std::lock_guard<std::mutex> guard(notifyLock_);
            if (pending_.empty())
                return;
            n = std::move(pending_.front());
            pending_.erase(pending_.begin());
        }
        if (!n.record.empty())
            ZEMa_SendNotification(this, n.target, n.record.data(), static_cast<uint32_t>(n.record.size()));
    }
}

// Listeners get a queued record, while bound graphs are called directly before this returns. The
// callbacks take the new size first, Notify the old one.
void StreamerModule::ReportFrameSizeChange(uint32_t newFrames, uint32_t oldFrames) {
    Notify(NTF_STREAMER_FRAMESIZE_CHANGED, oldFrames, newFrames, nullptr, 1);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const StreamerBinding& b : bindings_)
        if (b.callbacks.OnFrameSizeChanged)
            b.callbacks.OnFrameSizeChanged(id, StreamerIdOrZero(), newFrames, oldFrames, b.context);
}

void StreamerModule::ReportSampleRateChange(double newRate, double oldRate) {
    // Pointers to the parameters are enough, because Notify reads the values before it returns.
    Notify(NTF_STREAMER_RATE_CHANGED, reinterpret_cast<uintptr_t>(&oldRate),
           reinterpret_cast<uintptr_t>(&newRate), nullptr, 1);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const StreamerBinding& b : bindings_)
        if (b.callbacks.OnSampleRateChanged)
            b.callbacks.OnSampleRateChanged(id, StreamerIdOrZero(), newRate, oldRate, b.context);
}

void StreamerModule::StopWatchdog() {
    // The exchange lets only one caller get the timer's id, so it is killed once. A timer message
    // already under way then fails the id check in OnWatchdogTimer.
    uintptr_t timer = watchdogTimer_.exchange(0);
    if (timer && window_)
        plat::KillTimer(window_, timer);
}

// Called with reset to begin a new watch, and with 0 to note that a period arrived.
void StreamerModule::RestartWatchdog(int reset) {
    lastPeriodMs_.store(plat::GetTickCount());
    // Arming a timer takes the window system's lock and wakes the engine's thread; on every
    // period of the audio thread that cost made it late. A period only notes its time: the
    // armed timer, when due, waits again until 2000 ms after the last period.
    if (!reset && watchdogTimer_.load() != 0)
        return;
    // Only a reset allows the event to be reported again. If periods resume after it fired, the
    // timer is armed anew but a second silence stays unreported.
    if (reset)
        watchdogFired_.store(0);
    // Arming the same id again replaces the timer, so it is never left unarmed in between.
    uintptr_t timer = window_ ? plat::SetTimer(window_, kWatchdogTimerId, kWatchdogPeriodMs) : 0;
    // Without a window this stores 0, so the watchdog stays off.
    watchdogTimer_.store(timer);
}

void StreamerModule::OnWatchdogTimer(uintptr_t timerId) {
    // Drops messages from other timers and those left over from a watchdog that has been stopped.
    if (timerId == 0 || timerId != watchdogTimer_.load())
        return;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
    // 512 ms.
    const uint32_t quiet = plat::GetTickCount() - lastPeriodMs_.load();
    if (quiet < kWatchdogPeriodMs) {
        // Waits only for the rest. If the last period came 500 ms before the timer was due, it is
        // set for another 1500 ms, which ends 2000 ms after that period.
        plat::SetTimer(window_, kWatchdogTimerId, kWatchdogPeriodMs - quiet);
        return;
    }
    // Stopped before reporting, so the timer does not keep firing during the silence.
    StopWatchdog();
    // The exchange lets one event through per reset. It is queued, and the window procedure sends
    // it right after this returns.
    if (watchdogFired_.exchange(1) == 0)
        Notify(NTF_STREAMER_EVENT, 0, 0, nullptr, 1);
}
