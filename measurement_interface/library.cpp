/*
 * Joins two devices behind one result. InitComm starts the target even when the audio side failed
 * to open, so that both outcomes are known before it builds the code and undoes the start.
 */
#include "measurement_interface/library.h"

#include <memory>
#include <mutex>
#include <vector>

namespace tarvis {

TargetImpl* NewHandle() {
    // Kept reachable, never freed: a handle stays valid until the process ends.
    static std::mutex* mu = new std::mutex;
    static auto* handles = new std::vector<std::unique_ptr<TargetImpl>>;
    std::lock_guard lock(*mu);
    handles->push_back(std::make_unique<TargetImpl>());
    return handles->back().get();
}

int32_t InitComm(Target* t, DriverApi& driver, Environment& env) {
    int code = driver.OpenDevice();
    int32_t hidResult = t ? t->Start() : -1;
    if (code == 0)
        return hidResult;
    env.clock->Sleep(env.timings.initFailPauseMs);
    if (t)
        t->Stop();
    DisposeComm(t, driver);
    // With both sides failed only the HID error survives: 259 gives 30259 whatever the audio code
    // was.
    return hidResult == 0 ? 20000 + code : 30000 + hidResult;
}

int32_t DisposeComm(Target* t, DriverApi& driver) {
    driver.CloseAndUnload();
    return t ? t->Stop() : 0;
}

int32_t GetInfo(Target* t, uint8_t* version, uint8_t* identity, uint8_t* status, int32_t* deviceProperty,
                DriverApi& driver) {
    // The caller's value is an input too: -1 on entry skips the driver query, so the variable must
    // be initialised.
    if (deviceProperty && *deviceProperty != -1)
        *deviceProperty = driver.PropertyWord();
    if (t)
        t->GetInfo(version, identity, status);
    return 1;
}

int32_t ResetXMOS(Target* t, DriverApi& driver) {
    return t ? driver.ResetXMOS(&t->core()) : 1;
}

} // namespace tarvis
