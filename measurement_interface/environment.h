#pragma once
// Time and the library's waits. Tests swap in a virtual clock and shorter read time-outs;
// the library itself always runs on the real clock with the values below.

#include <atomic>

namespace tarvis {

class Clock {
public:
    virtual ~Clock() = default;
    // Waits ms milliseconds; returns false early once *abort is true.
    virtual bool Sleep(int ms, const std::atomic<bool>* abort = nullptr) = 0;
};

struct Timings {
    int cycleMs = 25;         // worker cycle
    int idlePollCycles = 20;  // idle cycles between status polls
    int readTimeoutMs = 5000; // every reply the worker or Start waits for
    int writeTimeoutMs = 5000;
    int startSettleMs = 10; // after the identity read
    int bootloaderRestartMs = 15000;
    int eraseTimeoutMs = 10000;
    int requestWaitMs = 12000; // bound of GetData and CheckKXRMic (two reads and a cycle)
    int initFailPauseMs = 200; // InitComm before tearing down after an audio failure
    int reopenPauseMs = 200;   // between audio reopen attempts
    int dfuPollMs = 100;
    int dfuDownloadPollMs = 200;
    int dfuRetryPauseMs = 1000;
    int dfuMaxWaitMs = 600000; // bound of every DFU poll loop
};

struct Environment {
    Clock* clock;
    Timings timings;
    // Diagnostic lines of the audio firmware update; dropped when null.
    void (*trace)(const char* line) = nullptr;
};

Clock& RealClock();
// The process-wide environment; tests may replace it while no handle is started.
Environment& Env();

} // namespace tarvis
