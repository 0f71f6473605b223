#pragma once
// A deterministic streamer for the graph-manager tests: channels as pin objects, the streamer
// entries of a binding, and a Tick() that plays one device buffer through the bound graph's
// OnProcess on the caller's thread. Input channel c of frame f holds f * 100 + c in every
// sample; what the graph hands to the output channels is kept per frame.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "plexor/pinobject.h"
#include "zema/zebinding.h"

class FakeStreamer {
public:
    // slot picks one of four entry tables (the entries carry no context).
    FakeStreamer(int slot, uint32_t streamerId, ZeModuleId id, uint32_t inputs, uint32_t outputs,
                 uint32_t frames, double rate);
    ~FakeStreamer();

    // Writes this streamer's entries and flags into a binding and keeps the graph manager's.
    void Bind(ZarazStreamerBinding* binding, uint32_t flags = 0);
    StreamerCallbacks Callbacks() const;

    // One device buffer; returns OnProcess's result.
    int32_t Tick();
    // Waits until the graph closed this many frames.
    bool WaitFrames(int frames, int ms = 2000);
    int framesClosed();
    // First sample the graph wrote to an output channel in each closed frame (NaN: none).
    std::vector<double> OutputTrace(uint32_t channel);
    void ChangeFrameSize(uint32_t frames);
    void ChangeSampleRate(double rate);
    void RemoveFromGraph();

    // Entries, called through the slot tables.
    double GetFrameSize() { return frames_; }
    double GetSampleRate(uint32_t query) {
        ++rateQueries;
        (void)query;
        return rate_;
    }
    double SetFrameSize(double frames);
    double SetSampleRate(double rate, uint32_t force);
    uint32_t GetNumInputs() { return static_cast<uint32_t>(inputs_.GetCount()); }
    uint32_t GetNumOutputs() { return static_cast<uint32_t>(outputs_.GetCount()); }
    double GetLatency(uint32_t direction) { return direction == 0 ? 64.0 : 96.0; }
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    int32_t Start();
    int32_t Stop();
    int32_t Transfer(uint32_t direction, int32_t channel, double* samples);
    int32_t OpenControlPanel() { return panelResult; }
    void RemoveBinding(ZeModuleId manager) {
        ++removeBindings;
        removedFor = manager;
    }
    void* GetPinList(uint32_t direction) {
        return direction == 0 ? &inputs_ : direction == 1 ? &outputs_ : nullptr;
    }
    uint32_t GetSampleFormat() { return 2; }

    PinObject* Channel(uint32_t direction, uint32_t index);
    ZeModuleId id() const { return id_; }
    uint64_t mask() const { return mask_; }

    int32_t startResult = 1;
    int32_t panelResult = 1;
    int rateQueries = 0;
    int removeBindings = 0;
    ZeModuleId removedFor{};
    bool streaming = false;

private:
    int slot_;
    ZeModuleId id_;
    uint64_t mask_;
    uint32_t frames_;
    double rate_;
    PinList inputs_, outputs_;
    std::recursive_mutex lock_;
    ZarazCallbacks zaraz_{};
    void* context_ = nullptr;
    int frame_ = 0;
    std::mutex doneLock_;
    std::condition_variable doneCv_;
    int closed_ = 0;
    std::vector<std::vector<double>> outputTrace_;
    std::vector<double> pending_;
};
