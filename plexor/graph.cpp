// Graphs: the streamer binding, the graph-level queries and the frames on the processing thread.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "plexor/plexor.h"
#include "plexor/zetsitem.h"

double Plexor::GetGraphFrameSize(uint64_t mask) {
    ZarazRecord* g = FindGraph(mask);
    if (!g || !g->cb.GetFrameSize)
        return 16.0;
    if (g->frameSize == -1.0)
        g->frameSize = g->cb.GetFrameSize(0);
    return g->frameSize;
}

double Plexor::GetGraphSampleRate(uint64_t mask, uint32_t force) {
    ZarazRecord* g = FindGraph(mask);
    if (!g || !g->cb.GetSampleRate)
        return 44100.0;
    if (g->sampleRate == -1.0 || force)
        g->sampleRate = g->cb.GetSampleRate(force, 0);
    return g->sampleRate;
}

double Plexor::GetGraphLatency(uint64_t mask, uint32_t direction) {
    ZarazRecord* g = FindGraph(mask);
    if (!g || !g->cb.GetLatency || direction > 1)
        return 16.0;
    double& cache = direction == 0 ? g->inputLatency : g->outputLatency;
    if (cache == -1.0)
        cache = g->cb.GetLatency(direction, 0);
    return cache;
}

void Plexor::SetGraphFrameSize(uint64_t mask, double frames) {
    ZarazRecord* g = FindGraph(mask);
    if (g && g->cb.SetFrameSize)
        g->frameSize = g->cb.SetFrameSize(frames, 0);
}

void Plexor::SetGraphSampleRate(uint64_t mask, double rate, uint32_t flags) {
    ZarazRecord* g = FindGraph(mask);
    if (g && g->cb.SetSampleRate)
        g->sampleRate = g->cb.SetSampleRate(rate, flags, 0);
}

int Plexor::GetGraphNumIO(uint64_t mask, uint32_t direction, uint32_t* count) {
    ZarazRecord* g = FindGraph(mask);
    if (!g)
        return 0;
    auto entry = direction == 0 ? g->cb.GetNumInputs : direction == 1 ? g->cb.GetNumOutputs : nullptr;
    if (!entry)
        return 0;
    *count = entry(0);
    return 1;
}

uint32_t Plexor::GetGraphSampleFormat(uint64_t mask) {
    ZarazRecord* g = FindGraph(mask);
    return g && g->cb.GetSampleFormat ? g->cb.GetSampleFormat(0) : 0;
}

uint32_t Plexor::IsGraphRunning(uint64_t mask) {
    if (ZarazRecord* g = FindGraph(mask))
        return g->running;
    if (mask == 0) {
        std::lock_guard<std::mutex> guard(graphsLock_);
        for (auto& g : graphs_)
            if (g->running)
                return 1;
    }
    return 0;
}

void Plexor::ApplyGraphFormats(QXEffect* effect) {
    if (!effect)
        return;
    for (auto& g : graphs_) {
        if (g->sampleRate == -1.0 && g->cb.GetSampleRate)
            g->sampleRate = g->cb.GetSampleRate(1, 0);
        if (g->frameSize == -1.0 && g->cb.GetFrameSize)
            g->frameSize = g->cb.GetFrameSize(0);
        auto low = static_cast<int32_t>(LowPart(g->mask));
        effect->ops->SetSampleRate(effect, static_cast<int32_t>(g->sampleRate), low);
        effect->ops->SetFrameSize(effect, static_cast<int32_t>(g->frameSize), low);
    }
}

// ---- callbacks of the bound streamer ----

int32_t Plexor::OnStart(ZeModuleId streamer, uint64_t mask, double rate, uint32_t frames) {
    ZarazRecord* g = FindGraph(mask);
    if (!g)
        return 0;
    g->running = 1;
    if (!(g->sampleRate == rate))
        OnSampleRateChanged(streamer, mask, rate);
    if (g->frameSize != static_cast<double>(frames))
        OnFrameSizeChanged(streamer, mask, frames);
    SendNotification(nullptr, NTF_STREAMING_STARTED, reinterpret_cast<intptr_t>(g), 0, nullptr, true);
    for (ZetsItem* node : Nodes())
        node->Start(g);
    // One thread serves the module: a graph that starts while another streams takes it over,
    // and the old thread is ended first rather than left running unjoined.
    StopProcessingThread();
    audioSchedulingRead_ = false;
    audioSchedulingNew_ = false;
    // Frames asked for from here on are the new thread's.
    std::chrono::nanoseconds period{0};
    if (g->sampleRate > 0.0 && g->frameSize > 0.0)
        period = std::chrono::nanoseconds(static_cast<int64_t>(g->frameSize / g->sampleRate * 1e9));
    uint32_t seen = frameRequests_.Value();
    {
        std::lock_guard<std::mutex> frame(frameLock_);
        framesTaken_ = seen;
        framesOpen_ = true;
    }
    processingThread_ = std::thread(&Plexor::ProcessingLoop, this, g, seen, period);
    return 0;
}

int32_t Plexor::OnStop(ZeModuleId, uint64_t mask) {
    ZarazRecord* g = FindGraph(mask);
    if (!g)
        return 0;
    StopProcessingThread();
    g->running = 0;
    for (ZetsItem* node : Nodes())
        node->Stop(g);
    SendNotification(nullptr, NTF_STREAMING_STOPPED, reinterpret_cast<intptr_t>(g), 0, nullptr, true);
    return 0;
}

int32_t Plexor::OnProcess(uint64_t mask) {
    ZarazRecord* g = FindGraph(mask);
    if (!g)
        return 1;
    if (!audioSchedulingRead_.exchange(true)) {
        audioScheduling_ = plat::CurrentScheduling();
        audioSchedulingNew_ = true;
    }
    if (g->streamerRunsFrames && RunFrameHere(g))
        return 1;
    lastRequestNs_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    frameRequests_.Raise();
    return 1;
}

int32_t Plexor::OnFrameSizeChanged(ZeModuleId streamer, uint64_t mask, uint32_t newSize) {
    ZarazRecord* g = FindGraph(mask);
    if (!g)
        return 1;
    SendNotification(nullptr, NTF_STREAMER_FRAMESIZE_CHANGED, newSize, reinterpret_cast<intptr_t>(g), &id,
                     true);
    g->frameSize = newSize;
    if (g->cb.GetLatency) {
        g->inputLatency = g->cb.GetLatency(0, 0);
        g->outputLatency = g->cb.GetLatency(1, 0);
    }
    std::lock_guard<std::recursive_mutex> guard(nodeListLock_);
    for (ZetsItem* node : nodes_)
        node->OnFrameSizeChanged(streamer, mask, newSize);
    return 1;
}

int32_t Plexor::OnSampleRateChanged(ZeModuleId streamer, uint64_t mask, double newRate) {
    ZarazRecord* g = FindGraph(mask);
    if (!g)
        return 1;
    SendNotification(nullptr, NTF_STREAMER_RATE_CHANGED, reinterpret_cast<intptr_t>(&newRate),
                     reinterpret_cast<intptr_t>(g), &id, true);
    g->sampleRate = newRate;
    if (g->cb.GetLatency) {
        g->inputLatency = g->cb.GetLatency(0, 0);
        g->outputLatency = g->cb.GetLatency(1, 0);
    }
    for (ZetsItem* node : Nodes())
        node->OnSampleRateChanged(streamer, mask, newRate);
    return 1;
}

void Plexor::OnStreamerRemoved(ZeModuleId streamer) {
    auto it = std::find_if(graphs_.begin(), graphs_.end(), [&](const std::unique_ptr<ZarazRecord>& g) {
        return SameModule(g->streamer, streamer);
    });
    if (it == graphs_.end())
        return;
    ZarazRecord* g = it->get();
    if (g->running)
        StopProcessingThread();
    if (g->cb.Lock && g->cb.Unlock) {
        g->cb.Lock(0);
        for (uint32_t direction = 0; direction < 2; ++direction) {
            PinList* list = ChannelList(g, direction);
            for (auto* n = list ? list->GetHead() : nullptr; n; n = n->next)
                Disconnect(n->item, nullptr, false, nullptr, true, nullptr);
        }
        g->cb.Unlock(0);
    }
    std::lock_guard<std::mutex> guard(graphsLock_);
    graphs_.erase(it);
}

// ---- frames ----

void Plexor::StopProcessingThread() {
    {
        // A frame running on the streamer's thread ends first, and none starts after.
        std::lock_guard<std::mutex> frame(frameLock_);
        framesOpen_ = false;
    }
    if (!processingThread_.joinable())
        return;
    stopProcessing_ = true;
    frameRequests_.Raise();
    processingThread_.join();
    stopProcessing_ = false;
}

void Plexor::ProcessingLoop(ZarazRecord* g, uint32_t seen, std::chrono::nanoseconds period) {
    using Clock = std::chrono::steady_clock;
    // While requests come one period apart, the thread sleeps on its own timer until an eighth of
    // a period after the next is due and finds it there: the frame is still done well inside its
    // period, and the audio thread saves waking it. A request that is later than that, or a
    // stream that does not keep its period, is waited for as before. Long periods are not slept
    // through, so that a stop is not held up.
    const bool paced = period > std::chrono::nanoseconds(0) && period <= std::chrono::milliseconds(20);
    const int64_t periodNs = period.count();
    int64_t lastRequest = 0, due = 0;
    // Requests that come during a frame make one more frame.
    for (;;) {
        if (due != 0)
            frameRequests_.WaitPast(seen, Clock::time_point(Clock::duration(due)));
        else
            frameRequests_.WaitPast(seen);
        if (stopProcessing_)
            return;
        std::lock_guard<std::mutex> frame(frameLock_);
        if (!framesOpen_)
            return;
        uint32_t now = frameRequests_.Value();
        int64_t request = lastRequestNs_.load();
        int64_t apart = request - lastRequest;
        due = paced && now == seen + 1 && lastRequest != 0 && apart > periodNs - periodNs / 4 &&
                      apart < periodNs + periodNs / 4
                  ? request + periodNs + periodNs / 8
                  : 0;
        lastRequest = request;
        seen = now;
        framesTaken_ = now;
        // The frame is due within the audio thread's period: on a real-time audio thread, a
        // processing thread left among ordinary ones would be late whenever the machine is busy,
        // and hold up the streamer's clients.
        if (audioSchedulingNew_.exchange(false))
            plat::RunJustBelow(audioScheduling_);
        ProcessFrame(g);
    }
}

// A streamer's thread that may run frames runs this one itself when nothing is in its way: no
// frame running, none handed to the processing thread and not yet taken (frames keep their
// order), and the node list free (the engine holds it while it changes the list). Otherwise the
// processing thread gets the frame, as from any streamer, and waits for what holds it up.
bool Plexor::RunFrameHere(ZarazRecord* g) {
    std::unique_lock<std::mutex> frame(frameLock_, std::try_to_lock);
    if (!frame.owns_lock() || !framesOpen_ || frameRequests_.Value() != framesTaken_)
        return false;
    std::unique_lock<std::recursive_mutex> nodes(nodeListLock_, std::try_to_lock);
    if (!nodes.owns_lock())
        return false;
    ProcessFrame(g);
    return true;
}

void Plexor::ProcessFrame(ZarazRecord* g) {
    FillInputs(g);
    {
        std::lock_guard<std::recursive_mutex> guard(nodeListLock_);
        for (ZetsItem* node : nodes_)
            node->PreFrame(g);
        StampCaptureReady(g);
        int sweeps = std::min<int>(static_cast<int>(nodes_.size()), kMaxSweeps);
        int run = 0;
        for (;;) {
            bool complete = true;
            for (ZetsItem* node : nodes_)
                if (!node->ProcessIfReady(g))
                    complete = false;
            ++run;
            if (complete || run >= sweeps)
                break;
        }
        for (ZetsItem* node : nodes_)
            node->PostFrame(g);
    }
    FlushOutputs(g);
}

void Plexor::FillInputs(ZarazRecord* g) {
    if (!g->cb.Transfer || !g->cb.GetPinList || !g->cb.Lock || !g->cb.Unlock)
        return;
    g->cb.Lock(0);
    PinList* list = ChannelList(g, 0);
    for (auto* n = list ? list->GetHead() : nullptr; n; n = n->next) {
        PinObject* c = n->item;
        if (c && c->peer && c->record.buffer && IsOwnStamp(*c)) {
            g->cb.Transfer(0, static_cast<int32_t>(c->index), static_cast<double*>(c->record.buffer), 0);
            c->readyMask = g->mask;
        }
    }
    g->cb.Unlock(0);
}

void Plexor::StampCaptureReady(ZarazRecord* g) {
    if (!g->cb.GetPinList || !g->cb.Lock || !g->cb.Unlock)
        return;
    g->cb.Lock(0);
    PinList* list = ChannelList(g, 0);
    for (auto* n = list ? list->GetHead() : nullptr; n; n = n->next) {
        PinObject* c = n->item;
        PinObject* p = c ? c->peer : nullptr;
        if (!p || p->owner.zets == 0)
            continue;
        ZetsItem* node = FindNode(LowPart(p->owner.zets));
        if (!node)
            continue;
        LockPinOwner(p, node);
        if (p->record.buffer && IsOwnStamp(*p))
            p->readyMask = c->readyMask;
        UnlockPinOwner(p, node);
    }
    g->cb.Unlock(0);
}

void Plexor::FlushOutputs(ZarazRecord* g) {
    if (!g->cb.Transfer || !g->cb.GetPinList || !g->cb.Lock || !g->cb.Unlock)
        return;
    g->cb.Lock(0);
    PinList* list = ChannelList(g, 1);
    for (auto* n = list ? list->GetHead() : nullptr; n; n = n->next) {
        PinObject* c = n->item;
        if (!c)
            continue;
        auto* samples = static_cast<double*>(c->record.buffer);
        auto channel = static_cast<int32_t>(c->index);
        if (c->peer && c->peer->owner.zets != 0 && SameModule(c->peer->owner.manager, id)) {
            g->cb.Transfer(1, channel, samples, 0);
            c->readyMask = g->mask;
        } else {
            g->cb.Transfer(1, channel, c->peer ? samples : nullptr, 0);
            c->readyMask = 0;
        }
    }
    g->cb.Unlock(0);
    // Closing the output wakes the streamer's audio thread, whose next step takes the
    // streamer lock: released first, so that the woken thread does not block on it at once.
    g->cb.Transfer(1, -1, nullptr, 0);
}
