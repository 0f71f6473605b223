/*
 * Turns context-free streamer callbacks into calls on one of up to four objects, found through a
 * global slot array. Bind must come first: it stores the graph's callbacks, and until then the
 * null ones are skipped. Each Tick starts a frame by calling OnProcess; the graph then pulls
 * inputs and pushes outputs through Transfer, and an output Transfer with a negative channel
 * closes the frame. Closing moves the pending samples into the per-channel traces and wakes
 * WaitFrames.
 */
#include "tests/plexor/fakestreamer.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

FakeStreamer* g_slots[4] = {};

// Each N gets its own set of static functions, so plain function pointers can reach different
// objects. The slot alone picks the object; the trailing id argument is ignored. F() dereferences
// the slot, so its streamer must be alive whenever an entry is called.
template <int N> struct Entries {
    static FakeStreamer& F() { return *g_slots[N]; }
    static double GetFrameSize(uint32_t) { return F().GetFrameSize(); }
    static double GetSampleRate(uint32_t q, uint32_t) { return F().GetSampleRate(q); }
    static double SetFrameSize(double f, uint32_t) { return F().SetFrameSize(f); }
    static double SetSampleRate(double r, uint32_t force, uint32_t) { return F().SetSampleRate(r, force); }
    static uint32_t GetNumInputs(uint32_t) { return F().GetNumInputs(); }
    static uint32_t GetNumOutputs(uint32_t) { return F().GetNumOutputs(); }
    static double GetLatency(uint32_t d, uint32_t) { return F().GetLatency(d); }
    static void Lock(uint32_t) { F().Lock(); }
    static void Unlock(uint32_t) { F().Unlock(); }
    static int32_t Start(uint32_t) { return F().Start(); }
    static int32_t Stop(uint32_t) { return F().Stop(); }
    static int32_t Transfer(uint32_t d, int32_t c, double* s, uint32_t) { return F().Transfer(d, c, s); }
    static int32_t OpenControlPanel(uint32_t) { return F().OpenControlPanel(); }
    static void RemoveBinding(ZeModuleId m, uint32_t) { F().RemoveBinding(m); }
    static void* GetPinList(uint32_t d, uint32_t) { return F().GetPinList(d); }
    static uint32_t GetSampleFormat(uint32_t) { return F().GetSampleFormat(); }

    static StreamerCallbacks Table(uint32_t streamerId) {
        // Filled by position, so the order must match the fields of StreamerCallbacks. Swapping
        // two entries of the same signature, such as GetNumInputs and GetNumOutputs, would still
        // compile.
        return {GetFrameSize,     GetSampleRate, SetFrameSize, SetSampleRate, GetNumInputs,   GetNumOutputs,
                GetLatency,       Lock,          Unlock,       Start,         Stop,           Transfer,
                OpenControlPanel, RemoveBinding, streamerId,   GetPinList,    GetSampleFormat};
    }
};

// A template argument must be a constant, hence the switch from the runtime slot.
StreamerCallbacks TableFor(int slot, uint32_t streamerId) {
    switch (slot) {
    case 0:
        return Entries<0>::Table(streamerId);
    case 1:
        return Entries<1>::Table(streamerId);
    case 2:
        return Entries<2>::Table(streamerId);
    default:
        return Entries<3>::Table(streamerId);
    }
}

// Handed to both pin lists to dispose of an item. A connected pin shares its buffer with its peer,
// so the buffer is freed here only when there is no peer.
void FreeChannel(PinObject*& pin) {
    if (pin && !pin->peer)
        std::free(pin->record.buffer);
    delete pin;
}

} // namespace

// The id is sign-extended into the 64-bit mask: 1 stays 1, but 0x80000001 becomes
// 0xFFFFFFFF80000001.
FakeStreamer::FakeStreamer(int slot, uint32_t streamerId, ZeModuleId id, uint32_t inputs, uint32_t outputs,
                           uint32_t frames, double rate)
    : startResult(1), slot_(slot), id_(id),
      mask_(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(streamerId)))), frames_(frames),
      rate_(rate), inputs_(&FreeChannel), outputs_(&FreeChannel), outputTrace_(outputs) {
    g_slots[slot] = this;
    for (uint32_t direction = 0; direction < 2; ++direction) {
        uint32_t n = direction == 0 ? inputs : outputs;
        for (uint32_t c = 0; c < n; ++c) {
            auto* pin = new PinObject{};
            pin->record.flags = PIN_FMT_AUDIO;
            pin->record.count = pin->record.capacity = static_cast<int32_t>(frames);
            pin->index = c;
            pin->direction = direction;
            pin->streamerMask = mask_;
            (direction == 0 ? inputs_ : outputs_).AddTail(pin);
        }
    }
}

FakeStreamer::~FakeStreamer() {
    // A newer streamer may have taken the slot; its entry must survive this one's destruction.
    if (g_slots[slot_] == this)
        g_slots[slot_] = nullptr;
}

StreamerCallbacks FakeStreamer::Callbacks() const {
    return TableFor(slot_, LowPart(mask_));
}

void FakeStreamer::Bind(ZarazStreamerBinding* binding, uint32_t flags) {
    zaraz_ = binding->zaraz;
    context_ = binding->context;
    binding->streamerCallbacks = Callbacks();
    binding->streamerFlags = flags;
}

PinObject* FakeStreamer::Channel(uint32_t direction, uint32_t index) {
    PinList& list = direction == 0 ? inputs_ : outputs_;
    auto* node = list.GetAt(static_cast<int32_t>(index));
    return node ? node->item : nullptr;
}

// With startResult 0 the start is refused before any state changes or the graph hears of it.
int32_t FakeStreamer::Start() {
    if (!startResult)
        return 0;
    streaming = true;
    if (zaraz_.OnStart)
        zaraz_.OnStart(id_, mask_, rate_, frames_, context_);
    return 1;
}

int32_t FakeStreamer::Stop() {
    streaming = false;
    if (zaraz_.OnStop)
        zaraz_.OnStop(id_, mask_, context_);
    return 1;
}

int32_t FakeStreamer::Tick() {
    // The same mutex as the Lock and Unlock entries; being recursive, it lets the graph call them
    // on this thread from within OnProcess.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Counted before the call, so the first frame is number 1 and its channel 0 reads 100.
    ++frame_;
    return zaraz_.OnProcess ? zaraz_.OnProcess(id_, mask_, context_, nullptr, 0, nullptr, 0) : 0;
}

int32_t FakeStreamer::Transfer(uint32_t direction, int32_t channel, double* samples) {
    if (direction == 0) {
        PinObject* pin = Channel(0, static_cast<uint32_t>(channel));
        // An unknown channel leaves the samples untouched but still reports success. Frame 3,
        // channel 1 gives 301 in every sample.
        if (samples && pin)
            for (int32_t k = 0; k < pin->record.capacity; ++k)
                samples[k] = frame_ * 100.0 + channel;
        return 1;
    }
    if (channel >= 0) {
        // Sized on the first output write; NaN marks channels not yet written in this frame.
        if (pending_.size() < outputTrace_.size())
            pending_.resize(outputTrace_.size(), NAN);
        if (static_cast<size_t>(channel) < pending_.size())
            pending_[channel] = samples ? samples[0] : NAN;
        return 1;
    }
    std::lock_guard<std::mutex> guard(doneLock_);
    // Every channel gets one entry per closed frame, so index f means the same frame in all
    // traces. The size check covers a frame closed before any output was written.
    for (size_t c = 0; c < outputTrace_.size(); ++c)
        outputTrace_[c].push_back(c < pending_.size() ? pending_[c] : NAN);
    // Without this reset, a channel skipped in the next frame would repeat its old sample.
    pending_.assign(outputTrace_.size(), NAN);
    ++closed_;
    doneCv_.notify_all();
    return 1;
}

bool FakeStreamer::WaitFrames(int frames, int ms) {
    std::unique_lock<std::mutex> guard(doneLock_);
    // The count runs from construction and is not reset by Start or Stop, so callers pass a total,
    // not an increment. False means the time ran out.
    return doneCv_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return closed_ >= frames; });
}

int FakeStreamer::framesClosed() {
    std::lock_guard<std::mutex> guard(doneLock_);
    return closed_;
}

std::vector<double> FakeStreamer::OutputTrace(uint32_t channel) {
    std::lock_guard<std::mutex> guard(doneLock_);
    return channel < outputTrace_.size() ? outputTrace_[channel] : std::vector<double>{};
}

// The graph's OnFrameSizeChanged runs inside this call, before the new size is returned.
double FakeStreamer::SetFrameSize(double frames) {
    ChangeFrameSize(static_cast<uint32_t>(frames));
    return frames_;
}

double FakeStreamer::SetSampleRate(double rate, uint32_t) {
    ChangeSampleRate(rate);
    return rate_;
}

void FakeStreamer::ChangeFrameSize(uint32_t frames) {
    uint32_t old = frames_;
    {
        // Released before the callback below: a graph that is held up in there must not block a
        // Tick on another thread.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        frames_ = frames;
        // Connected pins are skipped because their buffer is shared with the peer; their size is
        // left to the graph's handling of the callback.
        for (auto* list : {&inputs_, &outputs_})
            for (auto* n = list->GetHead(); n; n = n->next)
                if (!n->item->peer)
                    n->item->record.count = n->item->record.capacity = static_cast<int32_t>(frames);
    }
    if (zaraz_.OnFrameSizeChanged)
        zaraz_.OnFrameSizeChanged(id_, mask_, frames, old, context_);
}

void FakeStreamer::ChangeSampleRate(double rate) {
    double old = rate_;
    rate_ = rate;
    if (zaraz_.OnSampleRateChanged)
        zaraz_.OnSampleRateChanged(id_, mask_, rate, old, context_);
}

// Only notifies the graph. The stored callbacks stay, so a later Tick would still call OnProcess.
void FakeStreamer::RemoveFromGraph() {
    if (zaraz_.OnStreamerRemoved)
        zaraz_.OnStreamerRemoved(id_, context_);
}
