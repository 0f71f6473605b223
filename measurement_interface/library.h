#pragma once
// What the exports do, on a Target: the audio side through the shared DriverApi, the
// microcontroller side through the handle's TargetCore. A null target is allowed everywhere.

#include <cstdint>

#include "measurement_interface/driver_api.h"
#include "measurement_interface/target.h"

namespace tarvis {

// A new handle, kept for the life of the process (no export destroys one).
TargetImpl* NewHandle();

int32_t InitComm(Target* t, DriverApi& driver = Driver(), Environment& env = Env());
int32_t DisposeComm(Target* t, DriverApi& driver = Driver());
int32_t GetInfo(Target* t, uint8_t* version, uint8_t* identity, uint8_t* status, int32_t* deviceProperty,
                DriverApi& driver = Driver());
int32_t ResetXMOS(Target* t, DriverApi& driver = Driver());

} // namespace tarvis
