#pragma once
// Capture and render devices as the device streamer expects them: enumeration with
// descriptions, the default device, capabilities, and looping buffers of interleaved signed
// 16-bit frames whose segments each signal an event when the device has passed their end.
//
// Backends, chosen by the settings store:
//   Sound\Backend        "alsa" (default) or "fake"
//   Sound\CaptureDevice  ALSA name of the default capture device ("default" when unset)
//   Sound\RenderDevice   ALSA name of the default render device ("default" when unset)
//   Sound\FakeMaxRate    highest rate the fake render device offers (48000 when unset)
//   Sound\FakeSpeed      how many times faster than real time the fake devices run (1)
// ALSA runs each buffer as S16_LE with period = one segment and as many periods as segments.
// The fake devices are a ring per buffer with a pacing thread: capture plays a known signal
// (fake::CaptureSample), render keeps what it played (fake::Rendered).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread/event.h"

namespace plat::sound {

struct Guid {
    uint8_t bytes[16];
    bool IsZero() const {
        for (uint8_t b : bytes)
            if (b)
                return false;
        return true;
    }
};

// Called once per device, the default device first with a null GUID; return false to stop.
using EnumerateCallback = bool (*)(const Guid* guid, const char* description, void* context);
void EnumerateRenderDevices(EnumerateCallback callback, void* context);
void EnumerateCaptureDevices(EnumerateCallback callback, void* context);

struct WaveFormat {
    uint32_t channels;
    uint32_t rate;
};

struct Caps {
    uint32_t maxSecondaryRate;
};

enum class LockResult { Ok, BufferLost, Failed };

// One looping buffer. Segment positions are byte offsets; Lock hands out up to two regions
// (the second only when the locked range wraps).
class Buffer {
public:
    virtual ~Buffer() = default;
    // One event per position: set when the device has passed that byte.
    virtual bool SetNotificationPositions(const std::vector<uint32_t>& positions,
                                          const std::vector<Event*>& events) = 0;
    virtual LockResult Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                            uint32_t* n2) = 0;
    virtual void Unlock() {}
    virtual bool Restore() { return true; }
    virtual bool Start() = 0; // looping
    virtual void Stop() = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual bool GetCaps(Caps* caps) = 0;
    virtual std::unique_ptr<Buffer> CreateBuffer(const WaveFormat& format, uint32_t bytes,
                                                 uint32_t segments) = 0;
};

// Null GUID: the default device. Null result when the device cannot be opened.
std::unique_ptr<Device> CreateRenderDevice(const Guid* guid);
std::unique_ptr<Device> CreateCaptureDevice(const Guid* guid);

namespace fake {
// Sample n of channel c of the fake capture signal.
int16_t CaptureSample(uint32_t channel, uint64_t n);
// Interleaved frames the fake render device played since the last Reset.
std::vector<int16_t> Rendered();
// Device lists made (either backend) since the last Reset.
size_t Enumerations();
void Reset();
} // namespace fake

} // namespace plat::sound
