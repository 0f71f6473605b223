#pragma once
// What the protocol object asks of the application object. The application implements it
// over its setup model; tests put a small host behind it.

#include <array>

class SetupModel;
struct WifiModuleSettings;

namespace device {

class ProtocolHost {
public:
    virtual ~ProtocolHost() = default;

    // The setup model's working mode (0 offline: commands send nothing).
    virtual int GetSwMode() = 0;
    // Hands the working mode to the application (restarts or stops the link timers).
    virtual void SetSwMode(int mode) = 0;
    // Resets every page of the current wizard sequence.
    virtual void ResetWizardPagesAfter() = 0;
    // The program's own version: major, minor, third part, build.
    virtual std::array<int, 4> GetProgramVersion() = 0;
    // The setup model's WiFi-module record (address, socket, what the module reported).
    virtual WifiModuleSettings& WifiRecord() = 0;
    virtual void ResetWifiModuleSettings() = 0;
    // The unit's current memory, also kept as the last normal memory.
    virtual void SetCurrentMemory(int memory) = 0;
    // The memory bank's PC-mode bit.
    virtual int GetPcModeBit() = 0;
    // The records the reads of the whole setup fill.
    virtual SetupModel& Model() = 0;
};

} // namespace device
