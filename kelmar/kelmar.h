#pragma once
// Kelmar: the streamer over one capture and one render device, two channels each way of signed
// 16-bit samples. The capture thread splits each captured segment into channel buffers and runs
// the graphs into one frame of a five-frame output ring; the render thread plays the oldest
// processed frame into the segment that has just been played.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/thread/event.h"
#include "streamer/genericstreamer.h"

class Kelmar : public GenericStreamer {
public:
    static constexpr uint32_t kSegments = 2;
    static constexpr uint32_t kRingFrames = 5;
    static constexpr uint32_t kBaseFrame = 4096;

    explicit Kelmar(StreamerModule* module);
    ~Kelmar() override;

    void GetDeviceInfo(const uint8_t* request, uint8_t* answer) override;
    void SetDeviceInfo(const uint8_t* request, uint8_t* answer) override;
    int32_t Start(uint32_t) override;
    int32_t Stop(uint32_t) override;
    int32_t SetFrameSize(double frames) override;
    double GetSampleRate(uint32_t) override { return sampleRate; }
    int32_t SetSampleRate(double rate, uint32_t force) override;
    double GetLatency(uint32_t) override { return static_cast<double>(frameSize) * kRingFrames; }

    int32_t Setup();
    void Close();
    int32_t QueryCaps(plat::sound::Caps* caps);

private:
    void CaptureLoop();
    void RenderLoop();
    void ReleaseStream();

    uint32_t pathInputs_ = 0, pathOutputs_ = 0;
    plat::sound::Guid captureGuid_{}, renderGuid_{};
    std::unique_ptr<plat::sound::Device> renderDevice_, captureDevice_;
    std::unique_ptr<plat::sound::Buffer> renderBuffer_, captureBuffer_;
    std::unique_ptr<plat::Event> renderEvents_[kSegments], captureEvents_[kSegments];
    std::unique_ptr<plat::Event> stopEvent_;
    std::thread captureThread_, renderThread_;
    uint32_t renderSegmentBytes_ = 0, captureSegmentBytes_ = 0;
    std::vector<std::vector<int16_t>> captureChannels_;
    std::vector<std::vector<int16_t>> ring_[kRingFrames];
    std::vector<int16_t> renderInterleave_, captureInterleave_;
    std::vector<void*> ringPointers_[kRingFrames];
    std::vector<void*> capturePointers_;
    // Each index is written by one thread only.
    std::atomic<uint32_t> writeIndex_{4}, readIndex_{0};
};
