#pragma once
// Binding of a graph manager to a streamer (ACT_ADD_ZARAZ_TO_STREAMER): the request payload and
// the two callback tables through which the bound pair call each other. The payload carries
// real function addresses and never leaves the process (both modules are on one station), so it
// keeps native pointer widths: 296 bytes on a 64-bit build instead of 192. Field order is kept.

#include <cstddef>
#include <cstdint>

#include "zema/zemessages.h"

extern "C" {

struct ZarazCallbacks {
    int32_t (*OnStart)(ZeModuleId streamer, uint64_t mask, double sampleRate, uint32_t frameSize,
                       void* context);
    int32_t (*OnStop)(ZeModuleId streamer, uint64_t mask, void* context);
    int32_t (*OnProcess)(ZeModuleId streamer, uint64_t mask, void* context, void** inputs,
                         uint32_t inputCount, void** outputs, uint32_t outputCount);
    int32_t (*OnFrameSizeChanged)(ZeModuleId streamer, uint64_t mask, uint32_t newSize, uint32_t oldSize,
                                  void* context);
    int32_t (*OnSampleRateChanged)(ZeModuleId streamer, uint64_t mask, double newRate, double oldRate,
                                   void* context);
    void (*OnStreamerRemoved)(ZeModuleId streamer, void* context);
};

struct StreamerCallbacks {
    double (*GetFrameSize)(uint32_t);
    double (*GetSampleRate)(uint32_t query, uint32_t);
    double (*SetFrameSize)(double frames, uint32_t);
    double (*SetSampleRate)(double rate, uint32_t force, uint32_t);
    uint32_t (*GetNumInputs)(uint32_t);
    uint32_t (*GetNumOutputs)(uint32_t);
    double (*GetLatency)(uint32_t direction, uint32_t);
    void (*Lock)(uint32_t);
    void (*Unlock)(uint32_t);
    int32_t (*Start)(uint32_t);
    int32_t (*Stop)(uint32_t);
    int32_t (*Transfer)(uint32_t direction, int32_t channel, double* samples, uint32_t);
    int32_t (*OpenControlPanel)(uint32_t);
    void (*RemoveBinding)(ZeModuleId graphManager, uint32_t);
    uint32_t streamerId; // low 32 bits of the streamer id; a value, not an entry
    void* (*GetPinList)(uint32_t direction, uint32_t);
    uint32_t (*GetSampleFormat)(uint32_t);
};

struct ZarazStreamerBinding {
    uint8_t routing[56];
    ZeModuleId streamer;
    ZeModuleId graphManager;
    ZarazCallbacks zaraz; // written by the graph manager in phase 0
    void* context;        // handed back to every ZarazCallbacks entry
    uint32_t phase;       // 0: first call of the graph manager; 1: back with the streamer's table
    StreamerCallbacks streamerCallbacks;
    uint32_t streamerFlags; // kStreamerRunsFrames; written with streamerCallbacks
};

} // extern "C"

// The streamer's thread that calls OnProcess may run the frame itself: it calls after its
// device's deadline, so that the frame need not wait for another thread to be scheduled.
constexpr uint32_t kStreamerRunsFrames = 1;

static_assert(offsetof(ZarazStreamerBinding, streamer) == 56);
static_assert(offsetof(ZarazStreamerBinding, graphManager) == 72);
static_assert(offsetof(ZarazStreamerBinding, zaraz) == 88);

// Answer of ACT_ADD_ZARAZ_TO_STREAMER: 96 bytes.
namespace zaraz_answer {
constexpr size_t kStreamer = 56, kGraphManager = 72, kStreamerStored = 88, kManagerStored = 92, kSize = 96;
}
