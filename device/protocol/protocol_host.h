#pragma once
// What the protocol object asks of the application object. The application implements it;
// tests put a small host around a setup model behind it.

#include <array>

class SetupModel;

namespace device {

class ProtocolHost {
public:
    virtual ~ProtocolHost() = default;

    // The setup model: working mode, WiFi-module record and the records the reads fill.
    virtual SetupModel& Model() = 0;
    // Hands the working mode to the application (restarts or stops the link timers).
    virtual void SetSwMode(int mode) = 0;
    // Resets every page of the current wizard sequence.
    virtual void ResetWizardPagesAfter() = 0;
    // The program's own version: major, minor, third part, build.
    virtual std::array<int, 4> GetProgramVersion() = 0;
};

}  // namespace device
