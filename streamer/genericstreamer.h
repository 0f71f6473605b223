#pragma once
// GenericStreamer: what both device streamers share: identity and lock, one pin per device
// channel, direct connections between an input and an output channel of the same streamer,
// and the conversion of one channel's device samples to and from doubles.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "plexor/pinobject.h"
#include "zema/zemessages.h"

class StreamerModule;

enum : uint32_t { SAMPLE_FORMAT_NONE = 0, SAMPLE_FORMAT_INT16 = 1, SAMPLE_FORMAT_INT32 = 2 };

class GenericStreamer {
public:
    explicit GenericStreamer(StreamerModule* module);
    virtual ~GenericStreamer();
    GenericStreamer(const GenericStreamer&) = delete;
    GenericStreamer& operator=(const GenericStreamer&) = delete;

    virtual void HookOne(uint32_t) {}
    virtual void HookTwo(uint32_t) {}

    // ---- device side, per streamer ----
    virtual void GetDeviceInfo(const uint8_t* request, uint8_t* answer) = 0;
    virtual void SetDeviceInfo(const uint8_t* request, uint8_t* answer) = 0;
    virtual int32_t Start(uint32_t) = 0;
    virtual int32_t Stop(uint32_t) = 0;
    virtual double GetFrameSize() { return frameSize; }
    virtual int32_t SetFrameSize(double frames) = 0;
    virtual double GetSampleRate(uint32_t query) = 0;
    virtual int32_t SetSampleRate(double rate, uint32_t force) = 0;
    virtual double GetLatency(uint32_t direction) = 0;
    virtual int32_t OpenControlPanel() { return 0; }
    // Whether a graph may run its frame on the thread that hands it the period (OnProcess): only
    // a streamer that calls after its device's deadline and can wait out a frame there.
    virtual bool RunsFramesOnItsThread() const { return false; }
    // Transfer(1, -1, null): a graph finished the output buffers of the current period.
    virtual int32_t OutputsComplete() {
        ClosePeriodOutput();
        return 0;
    }

    // ---- channels, pins and connections ----
    PinObject* FindPin(uint32_t direction, uint32_t index);
    uint64_t ConnectChannels(const uint8_t* endpointA, const uint8_t* endpointB);
    int32_t DisconnectChannels(const uint8_t* endpoint, uint8_t* handle);
    // request of ACT_GET_CONNECTION; info receives the 104-byte ConnectionInfo.
    int32_t FindConnection(const uint8_t* request, uint32_t* connected, uint8_t* info);
    void RebuildPins(uint32_t oldInputs, uint32_t oldOutputs);
    void UpdatePinFrameSize(uint32_t frames);
    int32_t Transfer(uint32_t direction, int32_t channel, double* samples);
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    PinList* GetPinList(uint32_t direction) {
        return direction == 0 ? &inputPins : direction == 1 ? &outputPins : nullptr;
    }
    uint32_t GetSampleFormat() const { return sampleFormat; }
    uint32_t IsStreaming() const { return streaming; }
    // An output channel joined straight to an input of this streamer: the streamer copies it, and
    // no graph writes it.
    bool IsDirectLink(const PinObject* output) const;
    // Copies every direct link's input into its output in the current buffers.
    void CopyDirectLinks();

    // ---- one period's completion ----
    // A period is complete once every graph that was handed it closed its output with
    // Transfer(1, -1): graphs may run on threads of their own, and the device must not play or
    // reuse the period's buffers before then.
    void OpenPeriod(uint32_t graphs);
    // One graph closed its output; true when that completed the period.
    bool ClosePeriodOutput();
    // Waits until the period is complete, for at most the time given or until AbandonPeriod;
    // false when the time ran out.
    bool WaitPeriodComplete(std::chrono::microseconds limit);
    // Ends every wait now (the stream stops).
    void AbandonPeriod();

    uint64_t streamerId = 1;
    uint32_t ready = 0;
    uint32_t numInputs = 0;
    uint32_t numOutputs = 0;
    uint32_t frameSize = 0;
    uint32_t sampleFormat = SAMPLE_FORMAT_NONE;
    uint32_t packed24 = 0;
    double sampleRate = 0.0;
    PinList inputPins;
    PinList outputPins;
    // One pointer per channel to the buffer being processed; only while streaming.
    void** currentInputs = nullptr;
    void** currentOutputs = nullptr;
    volatile uint32_t streaming = 0;
    StreamerModule* module = nullptr;
    char deviceName[129] = {};
    uint64_t nextConnectionId = 1;

protected:
    // Bytes of one device sample in the current format, 0 without one.
    int SampleBytes() const;
    void AllocateCurrentBuffers();
    void FreeCurrentBuffers();

    std::recursive_mutex lock_;
    std::vector<PinObject*> retiredPins_;

private:
    std::mutex periodLock_;
    std::condition_variable periodDone_;
    uint32_t openOutputs_ = 0;
};
