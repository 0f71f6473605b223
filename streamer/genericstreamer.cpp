/*
 * Holds the pins of a device's channels, links input channels straight to output channels,
 * converts samples, and counts the graphs that still owe output for a period. RebuildPins makes
 * the pins from the channel counts, and ConnectChannels marks both ends of a link with the same
 * connector and connection id. CopyDirectLinks later copies such links as raw bytes, while
 * Transfer refuses to write to their outputs. Pins and links are guarded by the recursive lock_;
 * the period count has a mutex of its own, so waiting for graphs does not hold up work on the
 * pins.
 */
#include "streamer/genericstreamer.h"

#include <cstdlib>
#include <cstring>

#include "streamer/streamermodule.h"

namespace {

// Channel pins are the streamer's; node pins never enter its lists.
void ReleasePin(PinObject*& pin) {
    if (pin && pin->owner.zets == 0)
        delete pin;
}

uint32_t EndDirection(const uint8_t* e) {
    return GetU32(e, endpoint::kDirection);
}
uint32_t EndIndex(const uint8_t* e) {
    return GetU32(e, endpoint::kIndex);
}
uint32_t EndNode(const uint8_t* e) {
    return LowPart(GetU64(e, endpoint::kZets));
}
uint64_t EndMask(const uint8_t* e) {
    return GetU64(e, endpoint::kStreamerMask);
}

void WritePinEndpoint(uint8_t* at, const PinObject& p) {
    std::memset(at, 0, endpoint::kSize);
    SetU32(at, endpoint::kDirection, p.direction);
    SetU32(at, endpoint::kIndex, p.index);
    // A channel pin leaves the node field at zero, which EndNode reads back as belonging to no
    // node.
    if (p.owner.zets != 0)
        SetZetsId(at, endpoint::kZets, p.owner);
    SetU64(at, endpoint::kStreamerMask, p.streamerMask);
}

} // namespace

GenericStreamer::GenericStreamer(StreamerModule* owner)
    : inputPins(&ReleasePin), outputPins(&ReleasePin), module(owner) {}

GenericStreamer::~GenericStreamer() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    inputPins.RemoveAll();
    outputPins.RemoveAll();
    // Retired pins are in neither list any more, so clearing the lists does not reach them.
    for (PinObject* pin : retiredPins_)
        delete pin;
    FreeCurrentBuffers();
}

// packed24 counts only with the 32-bit format: 128 frames then take 384 bytes instead of 512.
// Callers take 0 as a sign to touch no buffer.
int GenericStreamer::SampleBytes() const {
    if (sampleFormat == SAMPLE_FORMAT_INT16)
        return 2;
    if (sampleFormat == SAMPLE_FORMAT_INT32)
        return packed24 ? 3 : 4;
    return 0;
}

// The new arrays start out with null pointers, and Transfer and CopyDirectLinks skip a channel
// whose pointer is still null. Without channels the array itself stays null.
void GenericStreamer::AllocateCurrentBuffers() {
    FreeCurrentBuffers();
    if (numInputs > 0)
        currentInputs = new void*[numInputs]();
    if (numOutputs > 0)
        currentOutputs = new void*[numOutputs]();
}

// Frees only the arrays of pointers, not the sample buffers they point to. Setting them to null
// lets this be called again without harm.
void GenericStreamer::FreeCurrentBuffers() {
    delete[] currentInputs;
    delete[] currentOutputs;
    currentInputs = currentOutputs = nullptr;
}

// The index is used as a position in the list. The lock is recursive, so callers that go on to
// change the pin can already hold it.
PinObject* GenericStreamer::FindPin(uint32_t direction, uint32_t index) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    PinList* list = GetPinList(direction);
    if (!list)
        return nullptr;
    auto* node = list->GetAt(static_cast<int32_t>(index));
    return node ? node->item : nullptr;
}

// Expects one input and one output end, in either order; ACT_CONNECT checks that before calling.
// Returns 0 if a pin is missing or already has a peer, since a pin carries one link at a time.
uint64_t GenericStreamer::ConnectChannels(const uint8_t* a, const uint8_t* b) {
    const uint8_t* in = EndDirection(a) == 0 ? a : b;
    const uint8_t* out = in == a ? b : a;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    PinObject* pi = FindPin(EndDirection(in), EndIndex(in));
    PinObject* po = FindPin(EndDirection(out), EndIndex(out));
    if (!pi || !po || !module || pi->peer || po->peer)
        return 0;
    pi->peer = po;
    po->peer = pi;
    pi->connector = po->connector = module->id;
    // Ids start at 1, which leaves 0 free to mean that there is no connection.
    uint64_t cid = nextConnectionId++;
    pi->connectionId = po->connectionId = cid;
    return cid;
}

// A handle with this module's id and a nonzero connection id decides which link goes; otherwise
// the endpoint does, if it names a channel of this streamer. Returns 1 only when a link was
// undone.
int32_t GenericStreamer::DisconnectChannels(const uint8_t* e, uint8_t* handle) {
    if (!module)
        return 0;
    PinObject* pin = nullptr;
    ZeModuleId holder = handle ? GetModuleId(handle, connection_handle::kModule) : ZeModuleId{};
    uint64_t cid = handle ? GetU64(handle, connection_handle::kConnectionId) : 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (handle && SameModule(holder, module->id) && cid != 0) {
        // A link made by ConnectChannels has one input end, so searching the input pins is enough.
        for (auto* n = inputPins.GetHead(); n && !pin; n = n->next)
            if (n->item->connectionId == cid && SameModule(n->item->connector, holder))
                pin = n->item;
    } else if (EndNode(e) == 0 && EndMask(e) == streamerId) {
        pin = FindPin(EndDirection(e), EndIndex(e));
    } else {
        return 0;
    }
    if (!pin || !pin->peer)
        return 0;
    PinObject* peer = pin->peer;
    // Links that involve a node, or that another module made, are not this streamer's to undo.
    if (pin->owner.zets != 0 || peer->owner.zets != 0)
        return 0;
    if (!SameModule(pin->connector, module->id) || !SameModule(peer->connector, module->id))
        return 0;
    pin->record.buffer = peer->record.buffer = nullptr;
    // The handle is filled in before the ids are wiped, so a caller who named only the endpoint
    // still learns which connection ended.
    if (handle) {
        SetModuleId(handle, connection_handle::kModule, pin->connector);
        SetU64(handle, connection_handle::kConnectionId, pin->connectionId);
    }
    pin->connector = peer->connector = ZeModuleId{};
    pin->connectionId = peer->connectionId = 0;
    pin->peer = peer->peer = nullptr;
    return 1;
}

// Returns 1 as soon as the pin exists; *connected tells whether it has a peer, and info is written
// only then. The answer is two endpoints of 40 bytes and a handle of 24, 104 in all.
int32_t GenericStreamer::FindConnection(const uint8_t* r, uint32_t* connected, uint8_t* info) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint64_t cid = GetU64(r, 112);
    PinObject* pin = nullptr;
    if (cid != 0 && module) {
        for (PinList* list : {&inputPins, &outputPins})
            for (auto* n = list->GetHead(); n && !pin; n = n->next)
                if (n->item->connectionId == cid && SameModule(n->item->connector, module->id))
                    pin = n->item;
    }
    bool byEndpoint = pin == nullptr;
    // Also reached when a connection id was given but matched no pin.
    if (byEndpoint)
        pin = FindPin(GetU32(r, 56 + endpoint::kDirection), GetU32(r, 56 + endpoint::kIndex));
    if (!pin)
        return 0;
    *connected = pin->peer ? 1 : 0;
    if (pin->peer) {
        // The caller's own endpoint is echoed byte for byte when it was what found the pin.
        if (byEndpoint)
            std::memcpy(info, r + 56, endpoint::kSize);
        else
            WritePinEndpoint(info, *pin);
        WritePinEndpoint(info + 40, *pin->peer);
        SetModuleId(info, 80 + connection_handle::kModule, pin->connector);
        SetU64(info, 80 + connection_handle::kConnectionId, pin->connectionId);
    }
    return 1;
}

// Brings both lists to the current channel counts. Going from 2 to 4 inputs keeps pins 0 and 1 and
// appends 2 and 3; going back to 2 retires the last two.
void GenericStreamer::RebuildPins(uint32_t oldInputs, uint32_t oldOutputs) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (uint32_t direction = 0; direction < 2; ++direction) {
        PinList& list = direction == 0 ? inputPins : outputPins;
        uint32_t count = direction == 0 ? numInputs : numOutputs;
        uint32_t old = direction == 0 ? oldInputs : oldOutputs;
        // Pins past the new count leave the list but may still be a graph's peer; they are
        // kept until the streamer goes.
        while (list.GetCount() > static_cast<int32_t>(count)) {
            auto* tail = list.GetTail();
            retiredPins_.push_back(tail->item);
            // Only the list's own node is deleted here; the pin lives on in retiredPins_.
            list.Remove(tail, false);
            delete tail;
        }
        for (uint32_t c = std::max<uint32_t>(old, static_cast<uint32_t>(list.GetCount())); c < count; ++c) {
            auto* pin = new PinObject{};
            pin->index = c;
            pin->direction = direction;
            pin->streamerMask = streamerId;
            pin->record.flags = PIN_FMT_AUDIO;
            list.AddTail(pin);
        }
        for (auto* n = list.GetHead(); n; n = n->next)
            n->item->record.count = n->item->record.capacity = static_cast<int32_t>(frameSize);
    }
}

void GenericStreamer::UpdatePinFrameSize(uint32_t frames) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (PinList* list : {&inputPins, &outputPins}) {
        for (auto* n = list->GetHead(); n; n = n->next) {
            PinObject* p = n->item;
            if (static_cast<uint32_t>(p->record.capacity) == frames)
                continue;
            // An audio pin joined by another module keeps its size; unconnected pins and this
            // module's own links follow the device.
            if ((p->record.flags & PIN_FMT_AUDIO) &&
                (!p->peer || (module && SameModule(p->connector, module->id))))
                p->record.count = p->record.capacity = static_cast<int32_t>(frames);
        }
    }
}

// Moves frameSize samples of one channel, so samples must hold that many doubles. Values are not
// scaled: a 16-bit sample of 32767 becomes 32767.0, and 32-bit samples use the full 32-bit range.
// Returns 1 when samples were moved or silence was written.
int32_t GenericStreamer::Transfer(uint32_t direction, int32_t channel, double* samples) {
    uint32_t n = frameSize;
    if (direction == 0) {
        if (!samples || channel < 0 || static_cast<uint32_t>(channel) >= numInputs || !currentInputs)
            return 0;
        const auto* src = static_cast<const uint8_t*>(currentInputs[channel]);
        if (!src)
            return 0;
        if (sampleFormat == SAMPLE_FORMAT_INT16) {
            for (uint32_t k = 0; k < n; ++k) {
                int16_t v;
                std::memcpy(&v, src + 2 * k, 2);
                samples[k] = v;
            }
        } else if (sampleFormat == SAMPLE_FORMAT_INT32 && packed24) {
            for (uint32_t k = 0; k < n; ++k) {
                const uint8_t* s = src + 3 * k;
                // The three bytes go to the top of the word, so packed samples get the 32-bit
                // scale and their sign: 56 34 12 (hex) becomes 0x12345600, or 305419776.
                auto v = static_cast<int32_t>(static_cast<uint32_t>(s[0]) << 8 |
                                              static_cast<uint32_t>(s[1]) << 16 |
                                              static_cast<uint32_t>(s[2]) << 24);
                samples[k] = v;
            }
        } else if (sampleFormat == SAMPLE_FORMAT_INT32) {
            for (uint32_t k = 0; k < n; ++k) {
                int32_t v;
                std::memcpy(&v, src + 4 * k, 4);
                samples[k] = v;
            }
        } else {
            return 0;
        }
        return 1;
    }
    if (direction != 1)
        return 0;
    // Must come before the range check, which would turn channel -1 away.
    if (channel == -1 && !samples)
        return OutputsComplete();
    if (channel < 0 || static_cast<uint32_t>(channel) >= numOutputs || !currentOutputs)
        return 0;
    // The streamer copied the linked input there; a graph's flush (silence for a channel it does
    // not feed) must not overwrite it.
    if (IsDirectLink(FindPin(1, static_cast<uint32_t>(channel))))
        return 0;
    auto* dst = static_cast<uint8_t*>(currentOutputs[channel]);
    int bytes = SampleBytes();
    if (!dst || bytes == 0)
        return 0;
    if (!samples) {
        // All-zero bytes are silence in each of the integer formats.
        std::memset(dst, 0, size_t{n} * static_cast<size_t>(bytes));
        return 1;
    }
    for (uint32_t k = 0; k < n; ++k) {
        // Doubles beyond the 32-bit range saturate instead of being undefined; within the
        // range the value is truncated toward zero and stored without clipping, as devices
        // expect of a graph that keeps to full scale.
        double x = samples[k];
        // The x == x test fails only for NaN, which is stored as 0.
        int32_t v = x >= 2147483647.0    ? INT32_MAX
                    : x <= -2147483648.0 ? INT32_MIN
                    : x == x             ? static_cast<int32_t>(x)
                                         : 0;
        if (bytes == 2) {
            // Keeps the low 16 bits, so 40000 is stored as -25536.
            auto s = static_cast<uint16_t>(static_cast<uint32_t>(v));
            std::memcpy(dst + 2 * k, &s, 2);
        } else if (bytes == 3) {
            // Reverses the input step by dropping the lowest byte: 0x12345600 becomes 0x123456 and
            // is written as 56 34 12.
            int32_t s = v >> 8;
            dst[3 * k] = static_cast<uint8_t>(s);
            dst[3 * k + 1] = static_cast<uint8_t>(s >> 8);
            dst[3 * k + 2] = static_cast<uint8_t>(s >> 16);
        } else {
            std::memcpy(dst + 4 * k, &v, 4);
        }
    }
    return 1;
}

// Accepts null. The peer must be an input channel of this same streamer and both ends must name
// this module as connector, so links to nodes do not count.
bool GenericStreamer::IsDirectLink(const PinObject* pin) const {
    const PinObject* peer = pin ? pin->peer : nullptr;
    return peer && module && pin->direction == 1 && peer->streamerMask == streamerId &&
           peer->direction == 0 && peer->owner.zets == 0 && SameModule(pin->connector, module->id) &&
           SameModule(peer->connector, module->id);
}

void GenericStreamer::CopyDirectLinks() {
    int bytes = SampleBytes();
    if (!bytes || !currentInputs || !currentOutputs)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto* n = outputPins.GetHead(); n; n = n->next) {
        PinObject* pin = n->item;
        // A peer retired by RebuildPins can still be linked although its index lies past the
        // current channel count.
        if (!IsDirectLink(pin) || pin->peer->index >= numInputs || pin->index >= numOutputs)
            continue;
        void* dst = currentOutputs[pin->index];
        const void* src = currentInputs[pin->peer->index];
        // Both channels share one sample format, so the bytes are copied without conversion.
        if (dst && src)
            std::memcpy(dst, src, size_t{frameSize} * static_cast<size_t>(bytes));
    }
}

void GenericStreamer::OpenPeriod(uint32_t graphs) {
    std::lock_guard<std::mutex> guard(periodLock_);
    // Sets the count instead of adding to it, so nothing carries over from an earlier period. With
    // 0 graphs the period is complete at once.
    openOutputs_ = graphs;
}

bool GenericStreamer::ClosePeriodOutput() {
    std::lock_guard<std::mutex> guard(periodLock_);
    // A graph that closes more than once, or after its period was given up, closes nothing.
    if (openOutputs_ == 0 || --openOutputs_ > 0)
        return false;
    periodDone_.notify_all();
    return true;
}

bool GenericStreamer::WaitPeriodComplete(std::chrono::microseconds limit) {
    std::unique_lock<std::mutex> guard(periodLock_);
    // Checks the count before sleeping and after each wake-up, so a period that finished early or
    // a spurious wake-up does no harm.
    bool done = periodDone_.wait_for(guard, limit, [&] { return openOutputs_ == 0; });
    // After a timeout this makes late closes find 0, so they complete nothing.
    openOutputs_ = 0;
    return done;
}

void GenericStreamer::AbandonPeriod() {
    std::lock_guard<std::mutex> guard(periodLock_);
    // A waiter sees the count at 0 and returns true, just as for a completed period.
    openOutputs_ = 0;
    periodDone_.notify_all();
}
