#pragma once
// Vandor: the streamer over one low-latency driver. It lists the drivers, opens the one the
// host chooses, sets up a buffer pair per channel in the driver's own sample type and, on every
// buffer switch, hands the channel buffers to the bound graphs on the driver's thread.

#include <cstdint>

#include "platform/asio/asio.h"
#include "streamer/genericstreamer.h"

class Vandor : public GenericStreamer {
public:
    explicit Vandor(StreamerModule* module);
    ~Vandor() override;

    void GetDeviceInfo(const uint8_t* request, uint8_t* answer) override;
    void SetDeviceInfo(const uint8_t* request, uint8_t* answer) override;
    int32_t Start(uint32_t) override;
    int32_t Stop(uint32_t) override;
    int32_t SetFrameSize(double frames) override;
    double GetSampleRate(uint32_t query) override;
    int32_t SetSampleRate(double rate, uint32_t force) override;
    double GetLatency(uint32_t direction) override;
    int32_t OpenControlPanel() override;
    int32_t OutputsComplete() override;
    // The driver's buffer switch only fills a half played a period later (the JACK driver calls it
    // after signalling the clients after it): the graph runs its frame there instead of waking a
    // thread of its own, which a busy machine schedules late and the driver would then wait for.
    bool RunsFramesOnItsThread() const override { return true; }

    int32_t Open(const char* name);
    void Close();
    int32_t Setup();
    void BufferSwitch(long half);

    static long AsioMessage(long selector, long value, void* message, double* opt);

private:
    void ForgetDevice();
    void ReportChanges(uint32_t oldInputs, uint32_t oldOutputs, uint32_t oldFrames, double oldRate,
                       bool rateFirst, bool forceRate);

    plat::asio::DriverInfo driverInfo_{};
    uint32_t pathInputs_ = 0, pathOutputs_ = 0;
    int32_t minSize_ = 0, maxSize_ = 0, preferredSize_ = 0, granularity_ = 0;
    uint32_t postOutput_ = 0;
    uint32_t inputLatency_ = 0, outputLatency_ = 0;
    plat::asio::BufferInfo* bufferInfos_ = nullptr;
    plat::asio::ChannelInfo* channelInfos_ = nullptr;
    plat::asio::Callbacks callbacks_{};
    uint32_t initialised_ = 0, loaded_ = 0;
};
