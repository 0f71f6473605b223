/*
 * Streams 16-bit stereo audio between a capture and a render device. The capture thread splits
 * each filled segment into channels, has the module process it and lets the results land in a ring
 * of frames; the render thread takes frames from that ring to refill the segment just played.
 * While streaming, only the capture thread moves writeIndex_ and only the render thread moves
 * readIndex_. Device choice, frame size and sample rate take shape in Start, which sizes every
 * buffer from them, so they are to be set while stopped. Stop joins both threads before
 * ReleaseStream takes their buffers away.
 */
#include "kelmar/kelmar.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "streamer/streamermodule.h"

using namespace plat::sound;

namespace {

// A frame is never shorter than this; a shorter request gets 100 ms.
constexpr double kShortestFrameSeconds = 4096.0 / 44100.0;

struct Listed {
    Guid guid;
    std::string description;
};

// Enumeration callback: context is the vector that Choose passes in. The description is cut to 127
// characters, the same limit SetDeviceInfo puts on the name it searches for.
bool Collect(const Guid* guid, const char* description, void* context) {
    auto* list = static_cast<std::vector<Listed>*>(context);
    Listed e{};
    if (guid)
        e.guid = *guid;
    e.description.assign(description ? description : "", 0, 127);
    list->push_back(std::move(e));
    return true;
}

// The first listed device whose description contains the name (case-sensitive); no name, the
// default device. The list is made only for a name: making it walks every card and the whole
// sound configuration, which at a start with the default device was nearly half the engine's start.
bool Choose(void (*enumerate)(EnumerateCallback, void*), const char* name, Guid* out) {
    // A cleared identifier stands for the default device: QueryCaps and Start test it with IsZero
    // and then pass null.
    if (!name) {
        *out = Guid{};
        return true;
    }
    std::vector<Listed> list;
    enumerate(&Collect, &list);
    for (const Listed& e : list) {
        if (e.description.find(name) != std::string::npos) {
            *out = e.guid;
            return true;
        }
    }
    // Without a match *out is untouched, so the earlier choice of device stays in force.
    return false;
}

} // namespace

Kelmar::Kelmar(StreamerModule* owner) : GenericStreamer(owner) {
    Close();
    Setup();
}

// The threads run on this object's members, so a running stream has to be stopped and joined
// before those are destroyed.
Kelmar::~Kelmar() {
    Close();
}

void Kelmar::Close() {
    if (streaming)
        Stop(0);
}

// Asks the chosen render device first and falls back to the default one if it cannot be created.
// The result is 0 when neither opens or the capabilities cannot be read; Setup, SetSampleRate and
// Start all depend on it.
int32_t Kelmar::QueryCaps(Caps* caps) {
    *caps = Caps{};
    std::unique_ptr<Device> device;
    if (!renderGuid_.IsZero())
        device = CreateRenderDevice(&renderGuid_);
    if (!device)
        device = CreateRenderDevice(nullptr);
    return device && device->GetCaps(caps) ? 1 : 0;
}

int32_t Kelmar::Setup() {
    Caps caps;
    if (!QueryCaps(&caps))
        return 0;
    // The old pin counts are saved before being overwritten because RebuildPins takes them as
    // arguments.
    uint32_t oldInputs = numInputs, oldOutputs = numOutputs;
    sampleFormat = SAMPLE_FORMAT_INT16;
    numInputs = pathInputs_ = 2;
    numOutputs = pathOutputs_ = 2;
    frameSize = kBaseFrame;
    sampleRate = 48000.0;
    RebuildPins(oldInputs, oldOutputs);
    return 1;
}

void Kelmar::GetDeviceInfo(const uint8_t* r, uint8_t* a) {
    std::memcpy(a + 56, r + 56, 16);
}

// Chooses the capture and render devices from a request record r and reports in a. A record that
// fails the first test leaves a untouched. The choice only stores identifiers; a stream opens the
// devices at its next Start.
void Kelmar::SetDeviceInfo(const uint8_t* r, uint8_t* a) {
    uint32_t dataSize = GetU32(r, 84);
    // The data block must hold at least 20 bytes because five 32-bit fields are read from it, the
    // last at +16.
    const uint8_t* data = SlotData(r, 88);
    if (!data || dataSize < 20 || GetU32(r, 72) != 1 || GetU32(r, 76) != 0 || GetU32(r, 80) != 2)
        return;
    // Names travel behind the data block; +12 and +16 give their positions in it (0: none).
    auto name = [&](size_t field) -> std::string {
        uint32_t at = GetU32(data, field);
        if (at == 0)
            return {};
        const char* text = reinterpret_cast<const char*>(data + at);
        return std::string(text, strnlen(text, 127));
    };
    bool found = false;
    if (GetU32(data, 8) != 0) {
        if (GetU32(data, 0) != 0) {
            std::string n = name(12);
            // A zero position means no name was given, so Choose gets null and picks the default
            // device, rather than an empty string, which every description would contain.
            found |= Choose(&EnumerateCaptureDevices, GetU32(data, 12) ? n.c_str() : nullptr, &captureGuid_);
        }
        if (GetU32(data, 4) != 0) {
            std::string n = name(16);
            found |= Choose(&EnumerateRenderDevices, GetU32(data, 16) ? n.c_str() : nullptr, &renderGuid_);
        }
    }
    // One successful choice is enough for 1, even if the other device's name was not found.
    SetU32(a, 72, found ? 1 : 0);
}

// At 48000 Hz the shortest frame is about 4458 samples, so a request for 4000 becomes 4800. A
// fractional request is cut to whole samples and answered with 0: 5000.5 stores 5000.
int32_t Kelmar::SetFrameSize(double frames) {
    if (sampleRate > 0 && frames / sampleRate < kShortestFrameSeconds)
        frames = std::trunc(sampleRate * 0.1);
    frameSize = static_cast<uint32_t>(frames);
    return frames == std::trunc(frames) ? 1 : 0;
}

// A rate above the device's maximum, or a failed capability query, leaves the current rate in
// place; the return value is 1 either way.
int32_t Kelmar::SetSampleRate(double rate, uint32_t) {
    Caps caps;
    if (QueryCaps(&caps) && caps.maxSecondaryRate >= rate) {
        sampleRate = std::trunc(rate);
        // The same frame lasts a shorter time at a higher rate: 4800 samples at 96000 Hz are only
        // 50 ms, so the frame grows to 9600. sampleRate must already hold the new value, since
        // SetFrameSize divides by it.
        if (frameSize / sampleRate < kShortestFrameSeconds)
            SetFrameSize(std::trunc(sampleRate * 0.1));
    }
    return 1;
}

// Undoes whatever Start has built so far, so it also serves a start that failed halfway, hence the
// null checks. No stream thread may be running: Start calls it before launching them, Stop after
// joining them. Buffers go before the devices that made them and before the events they were told
// to signal.
void Kelmar::ReleaseStream() {
    if (captureBuffer_)
        captureBuffer_->Stop();
    if (renderBuffer_)
        renderBuffer_->Stop();
    captureBuffer_.reset();
    renderBuffer_.reset();
    captureDevice_.reset();
    renderDevice_.reset();
    for (uint32_t i = 0; i < kSegments; ++i) {
        captureEvents_[i].reset();
        renderEvents_[i].reset();
    }
    stopEvent_.reset();
    captureChannels_.clear();
    capturePointers_.clear();
    for (uint32_t f = 0; f < kRingFrames; ++f) {
        ring_[f].clear();
        ringPointers_[f].clear();
    }
    renderInterleave_.clear();
    captureInterleave_.clear();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    FreeCurrentBuffers();
}

int32_t Kelmar::Start(uint32_t) {
    if (streaming)
        return 0;
    AllocateCurrentBuffers();
    WaveFormat renderFormat{pathOutputs_, static_cast<uint32_t>(sampleRate)};
    WaveFormat captureFormat{pathInputs_, static_cast<uint32_t>(sampleRate)};
    // Two bytes per 16-bit sample: 4800 stereo frames make a segment of 19200 bytes.
    renderSegmentBytes_ = frameSize * 2 * pathOutputs_;
    captureSegmentBytes_ = frameSize * 2 * pathInputs_;
    Caps caps;
    // What a failed start created is released again rather than kept.
    if (!QueryCaps(&caps) || frameSize == 0) {
        ReleaseStream();
        return 0;
    }
    renderDevice_ = CreateRenderDevice(renderGuid_.IsZero() ? nullptr : &renderGuid_);
    if (renderDevice_)
        renderBuffer_ = renderDevice_->CreateBuffer(renderFormat, renderSegmentBytes_ * kSegments, kSegments);
    stopEvent_ = std::make_unique<plat::Event>(true);
    std::vector<uint32_t> renderAt, captureAt;
    std::vector<plat::Event*> renderSet, captureSet;
    for (uint32_t i = 0; i < kSegments; ++i) {
        renderEvents_[i] = std::make_unique<plat::Event>(false);
        captureEvents_[i] = std::make_unique<plat::Event>(false);
        // Each event is tied to the last byte of its segment, so event i means segment i has just
        // been passed: with 19200-byte segments, positions 19199 and 38399.
        renderAt.push_back((i + 1) * renderSegmentBytes_ - 1);
        captureAt.push_back((i + 1) * captureSegmentBytes_ - 1);
        renderSet.push_back(renderEvents_[i].get());
        captureSet.push_back(captureEvents_[i].get());
    }
    if (!renderBuffer_ || !renderBuffer_->SetNotificationPositions(renderAt, renderSet)) {
        ReleaseStream();
        return 0;
    }
    if (!captureGuid_.IsZero())
        captureDevice_ = CreateCaptureDevice(&captureGuid_);
    // A chosen capture device that cannot be created is replaced by the default one.
    if (!captureDevice_)
        captureDevice_ = CreateCaptureDevice(nullptr);
    Caps captureCaps;
    if (captureDevice_)
        captureDevice_->GetCaps(&captureCaps);
    if (captureDevice_)
        captureBuffer_ =
            captureDevice_->CreateBuffer(captureFormat, captureSegmentBytes_ * kSegments, kSegments);
    if (!captureBuffer_ || !captureBuffer_->SetNotificationPositions(captureAt, captureSet)) {
        ReleaseStream();
        return 0;
    }
    captureChannels_.assign(pathInputs_, std::vector<int16_t>(frameSize, 0));
    capturePointers_.clear();
    // These pointers aim into the channel vectors, which must not be resized until ReleaseStream
    // clears both.
    for (auto& c : captureChannels_)
        capturePointers_.push_back(c.data());
    for (uint32_t f = 0; f < kRingFrames; ++f) {
        ring_[f].assign(pathOutputs_, std::vector<int16_t>(frameSize, 0));
        ringPointers_[f].clear();
        for (auto& c : ring_[f])
            ringPointers_[f].push_back(c.data());
    }
    renderInterleave_.assign(size_t{frameSize} * pathOutputs_, 0);
    captureInterleave_.assign(size_t{frameSize} * pathInputs_, 0);
    // Writing starts four frames ahead of reading, so four zeroed frames play before the first
    // processed one. At 4800 samples and 48000 Hz that is a lead of 400 ms, which absorbs jitter
    // between the two threads.
    writeIndex_.store(4);
    readIndex_.store(0);
    streaming = 1;
    // Both threads start before the buffers do, so they are there to wait for the first segment
    // events; everything they touch has been built above.
    captureThread_ = std::thread(&Kelmar::CaptureLoop, this);
    renderThread_ = std::thread(&Kelmar::RenderLoop, this);
    captureBuffer_->Start();
    renderBuffer_->Start();
    if (module) {
        module->Lock();
        module->CallOnStart(sampleRate, frameSize);
        module->Unlock();
    }
    return 1;
}

// Must not be called from the capture thread, for instance out of CallOnProcess, as it would join
// itself. Nor may the caller hold the module lock, since the capture thread may need it to finish
// its pass.
int32_t Kelmar::Stop(uint32_t) {
    if (!streaming)
        return 0;
    // The loops wait without a time limit, so the event has to be set before the joins.
    // AbandonPeriod comes in between because the capture thread may be waiting for a period to
    // complete.
    stopEvent_->Set();
    AbandonPeriod();
    if (captureThread_.joinable())
        captureThread_.join();
    if (renderThread_.joinable())
        renderThread_.join();
    // Only after the joins can no loop still be locking a segment of these buffers.
    captureBuffer_->Stop();
    renderBuffer_->Stop();
    if (module) {
        module->Lock();
        module->CallOnStop();
        module->Unlock();
    }
    ReleaseStream();
    if (module)
        module->StopWatchdog();
    // Cleared last, so a Start that arrives during the teardown is refused.
    streaming = 0;
    return 1;
}

// Handles one captured segment per pass: wait, read, split, process, advance the ring. The index
// from WaitForEvents is also the segment number, with 2 as the stop event, so the order in events
// matters. The wait for the previous period is limited to half a frame, which for 4800 samples at
// 48000 Hz is 50000 microseconds.
void Kelmar::CaptureLoop() {
    std::vector<plat::Event*> events{captureEvents_[0].get(), captureEvents_[1].get(), stopEvent_.get()};
    for (;;) {
        int which = plat::WaitForEvents(events, false, plat::kInfinite);
        if (which < 0 || which == 2 || stopEvent_->IsSet())
            return;
        // The graphs may still be writing the last frame from a thread of their own: its input
        // and ring frame stay theirs until they closed it, for at most half a frame more.
        WaitPeriodComplete(
            std::chrono::microseconds(static_cast<int64_t>(5e5 * frameSize / std::max(sampleRate, 1.0))));
        // Stop may have come during the period wait, so the event is tested again before the
        // buffer is touched.
        if (stopEvent_->IsSet())
            return;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        uint32_t offset = static_cast<uint32_t>(which) * captureSegmentBytes_;
        LockResult got = captureBuffer_->Lock(offset, captureSegmentBytes_, &p1, &n1, &p2, &n2);
        if (got == LockResult::BufferLost)
            got = captureBuffer_->Lock(offset, captureSegmentBytes_, &p1, &n1, &p2, &n2);
        // A segment that cannot be read leaves the previous capture in place.
        if (got == LockResult::Ok) {
            auto* dst = reinterpret_cast<uint8_t*>(captureInterleave_.data());
            std::memcpy(dst, p1, n1);
            // A locked range can come back in two pieces; the second continues where the first
            // ended.
            if (p2 && n2)
                std::memcpy(dst + n1, p2, n2);
            captureBuffer_->Unlock();
        }
        for (uint32_t s = 0; s < frameSize; ++s)
            for (uint32_t c = 0; c < pathInputs_; ++c)
                captureChannels_[c][s] = captureInterleave_[s * pathInputs_ + c];
        // The slot is fixed for the whole pass, and the outputs point straight into it, so
        // processing writes to the ring without a further copy.
        uint32_t w = writeIndex_.load();
        for (uint32_t c = 0; c < pathInputs_ && currentInputs; ++c)
            currentInputs[c] = capturePointers_[c];
        for (uint32_t c = 0; c < pathOutputs_ && currentOutputs; ++c)
            currentOutputs[c] = ringPointers_[w][c];
        HookOne(0);
        CopyDirectLinks();
        if (module) {
            module->Lock();
            // The period is opened with the current number of bindings before CallOnProcess runs,
            // under the same module lock.
            OpenPeriod(static_cast<uint32_t>(module->BindingCount()));
            module->CallOnProcess(currentInputs, pathInputs_, currentOutputs, pathOutputs_);
            module->Unlock();
        }
        // Advanced only after CallOnProcess has returned, because RenderLoop takes any frame that
        // the write index has passed.
        writeIndex_.store((w + 1) % kRingFrames);
    }
}

// Refills the segment that has just been played, using the same event order as CaptureLoop.
void Kelmar::RenderLoop() {
    std::vector<plat::Event*> events{renderEvents_[0].get(), renderEvents_[1].get(), stopEvent_.get()};
    for (;;) {
        int which = plat::WaitForEvents(events, false, plat::kInfinite);
        if (which < 0 || which == 2 || stopEvent_->IsSet())
            return;
        uint32_t r = readIndex_.load();
        // Equal indices mean the ring is empty; renderInterleave_ then keeps its contents and the
        // previous frame is played again.
        if (r != writeIndex_.load()) {
            for (uint32_t s = 0; s < frameSize; ++s)
                for (uint32_t c = 0; c < pathOutputs_; ++c)
                    renderInterleave_[s * pathOutputs_ + c] = ring_[r][c][s];
            // The slot is given up only after its samples have been copied out.
            readIndex_.store((r + 1) % kRingFrames);
        }
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        uint32_t offset = static_cast<uint32_t>(which) * renderSegmentBytes_;
        LockResult got = renderBuffer_->Lock(offset, renderSegmentBytes_, &p1, &n1, &p2, &n2);
        // A lost render buffer is restored before the single second attempt at locking it.
        if (got == LockResult::BufferLost && renderBuffer_->Restore())
            got = renderBuffer_->Lock(offset, renderSegmentBytes_, &p1, &n1, &p2, &n2);
        // The segment keeps its old contents, and the loop goes on with the next event.
        if (got != LockResult::Ok)
            continue;
        auto* src = reinterpret_cast<const uint8_t*>(renderInterleave_.data());
        std::memcpy(p1, src, n1);
        if (p2 && n2)
            std::memcpy(p2, src + n1, n2);
        renderBuffer_->Unlock();
    }
}
