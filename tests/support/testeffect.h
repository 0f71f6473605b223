#pragma once
// The test effect library: what the tests configure before a load and what each effect object
// records, read through the library's extra exports.

#include <cstdint>

#define TEST_EFFECT_API extern "C" __attribute__((visibility("default")))

struct TestEffectConfig {
    bool writeInfo = true; // false: GetInfoEffect writes nothing
    uint32_t inputs = 1;
    uint32_t outputs = 1;
    int32_t maskLow = -1;
    uint32_t inputFlags = 0x02; // PIN_FMT_AUDIO
    uint32_t outputFlags = 0x02;
    int32_t capacity = 0; // count and capacity of counted pins
    uint8_t inputsMustConnect = 1;
    int32_t processResult = 1;
    uint8_t keepOutputsUnready = 0;
    bool adoptFormats = false;  // PinFormatChanged applies the offered record to the pin
    bool askHostInLoad = false; // asks the frame size from inside LoadEffect
    uint32_t window = 0;        // what GetWindow answers
    char name[32] = "TFX";      // NUL-terminated
    // Called with hookArg from inside Process and SetFrameSize, to hold a frame or the host's
    // locks around a frame-size change where a test wants them held.
    void (*inProcess)(void*) = nullptr;
    void (*inFrameSize)(void*) = nullptr;
    void* hookArg = nullptr;
};

constexpr int kMaxTrace = 4096;

struct TestEffectState {
    int instance = 0;
    int starts = 0, stops = 0, destroyed = 0;
    int processCalls = 0;
    int preFrames = 0, postFrames = 0;
    int32_t frameSize = 0, sampleRate = 0;
    int32_t frameSizeStreamer = 0, sampleRateStreamer = 0;
    int32_t hostAnswerInLoad = -12345;
    int formatOffers = 0;         // PinFormatChanged calls
    int order = 0;                // value of a library-wide counter at this effect's last Process
    int connected[2] = {0, 0};    // PinConnectionChanged with 1, per direction
    int disconnected[2] = {0, 0}; // ... with 0
    int formatInfos = 0;
    double gain = 0;
    char label[16] = {};
    uint32_t mode = 0;
    int traceCount = 0;
    double trace[kMaxTrace] = {};  // first input sample of each processed frame
    int policy = -1, priority = 0; // scheduling of the thread of the last Process
    long thread = 0;               // kernel id of the thread of the last Process
};

typedef void (*TestEffectConfigureFn)(const TestEffectConfig*);
typedef TestEffectState* (*TestEffectStateFn)(int instance); // 1-based; null when none
typedef int (*TestEffectCountFn)();
typedef void (*TestEffectResetFn)();
typedef void* (*TestEffectObjectFn)(int instance);
