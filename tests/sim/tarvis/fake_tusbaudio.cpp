// A fake of the USB-audio driver's API library: scripted enumeration, device count,
// property word, clock-source records and DFU states, with a log of every call.
#include "tests/sim/tarvis/fake_tusbaudio.h"

#include <algorithm>
#include <cstring>

// Stands in for a driver library by answering its C entry points from one shared control block,
// which a test obtains through FakeTusbAudioControl and fills with results. Each driver call
// builds a Call, which takes the block's mutex and logs the name, then reads a script or a stored
// value and updates the handle and call records. Tests that touch the block's fields while another
// thread may call in must hold the same mutex.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Allocated on first use and never deleted, so calls arriving during static destruction still find
// a live block and mutex.
FakeTusbAudio& State() {
    static FakeTusbAudio* state = new FakeTusbAudio;
    return *state;
}

// With script {3, 1} and fallback 0, successive calls return 3, 1, 0, 0.
template <typename T> T Next(std::deque<T>& script, T fallback) {
    if (script.empty())
        return fallback;
    T v = script.front();
    script.pop_front();
    return v;
}

struct Call {
    // The lock is taken before the name is logged and held until the entry point returns, its
    // return expression included. The mutex is not recursive, so one entry point must not call
    // another.
    explicit Call(const char* name) : lock(State().mu) { State().calls.emplace_back(name); }
    std::lock_guard<std::mutex> lock;
};

} // namespace

FAKE_EXPORT FakeTusbAudio* FakeTusbAudioControl() {
    return &State();
}

FAKE_EXPORT uint32_t TUSBAUDIO_EnumerateDevices() {
    Call c("EnumerateDevices");
    return Next(State().enumerateResults, State().enumerateDefault);
}

FAKE_EXPORT uint32_t TUSBAUDIO_GetDeviceCount() {
    Call c("GetDeviceCount");
    return Next(State().countResults, State().countDefault);
}

FAKE_EXPORT uint32_t TUSBAUDIO_OpenDeviceByIndex(uint32_t, uint32_t* handle) {
    Call c("OpenDeviceByIndex");
    FakeTusbAudio& s = State();
    *handle = s.nextHandle++;
    s.openHandles.insert(*handle);
    ++s.opens;
    return 0;
}

FAKE_EXPORT uint32_t TUSBAUDIO_CloseDevice(uint32_t handle) {
    Call c("CloseDevice");
    FakeTusbAudio& s = State();
    ++s.closes;
    // Closing a handle twice returns 1 the second time, but closes counts both attempts.
    return s.openHandles.erase(handle) ? 0 : 1;
}

FAKE_EXPORT uint32_t TUSBAUDIO_GetApiVersion() {
    Call c("GetApiVersion");
    return 0x00040000;
}

FAKE_EXPORT uint32_t TUSBAUDIO_GetDeviceProperties(uint32_t handle, void* record) {
    Call c("GetDeviceProperties");
    FakeTusbAudio& s = State();
    if (!s.openHandles.count(handle))
        return 1;
    auto* r = static_cast<uint8_t*>(record);
    std::memset(r, 0x5A, 1552); // the caller must read only its word
    std::memcpy(r + 8, &s.propertyWord, 4);
    return 0;
}

FAKE_EXPORT uint32_t TUSBAUDIO_GetSupportedClockSources(uint32_t handle, uint32_t capacity, void* records,
                                                        uint32_t* count) {
    Call c("GetSupportedClockSources");
    FakeTusbAudio& s = State();
    // Setting the low bit makes an unopened handle fail even when the scripted status is 0. On
    // failure, records and count stay untouched.
    if (s.clockSourcesStatus != 0 || !s.openHandles.count(handle))
        return s.clockSourcesStatus | 1;
    auto* r = static_cast<uint8_t*>(records);
    // With capacity 2 and five sources, two records are written and the count says 5.
    uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(s.clockSources.size()));
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* rec = r + 340 * i;
        std::memcpy(rec + 16, &s.clockSources[i].id, 4);
        const std::u16string& name = s.clockSources[i].name;
        // At most 160 code units fit between byte 20 and the record's end at 340. No terminator is
        // written, so the bytes after a short name keep what the caller put there.
        for (size_t k = 0; k < name.size() && 20 + 2 * k + 1 < 340; ++k) {
            rec[20 + 2 * k] = static_cast<uint8_t>(name[k]);
            rec[20 + 2 * k + 1] = static_cast<uint8_t>(name[k] >> 8);
        }
    }
    // The count says how many the device has, like a driver that reports more than it returns.
    *count = static_cast<uint32_t>(s.clockSources.size());
    return 0;
}

FAKE_EXPORT uint32_t TUSBAUDIO_GetDfuStatus(uint32_t* state, uint32_t* done, uint32_t* total,
                                            uint32_t* reserved) {
    Call c("GetDfuStatus");
    FakeTusbAudio& s = State();
    if (!s.dfuScript.empty()) {
        s.dfuLast = s.dfuScript.front();
        s.dfuScript.pop_front();
    }
    *state = s.dfuLast.state;
    *done = s.dfuLast.done;
    *total = s.dfuLast.total;
    *reserved = 0;
    return 0;
}

FAKE_EXPORT uint32_t TUSBAUDIO_StartDfuRevertToFactoryImage(uint32_t, uint32_t) {
    Call c("StartDfuRevertToFactoryImage");
    return 0;
}

FAKE_EXPORT uint32_t TUSBAUDIO_LoadFirmwareImageFromFile(const char16_t* path, uint32_t) {
    Call c("LoadFirmwareImageFromFile");
    State().loadedImage = path;
    return 0;
}

FAKE_EXPORT uint32_t TUSBAUDIO_StartDfuDownload(uint32_t, uint32_t, uint32_t) {
    Call c("StartDfuDownload");
    return 0;
}

#ifndef FAKE_TUSB_INCOMPLETE
FAKE_EXPORT uint32_t TUSBAUDIO_EndDfuProc() {
    Call c("EndDfuProc");
    return Next(State().endDfuResults, 0u);
}
#endif
