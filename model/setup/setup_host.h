#pragma once

#include <cstdint>
#include <string>

class OutputChannel;

// The few services the setup model asks of the application object. The
// application implements it; tests put a recorder behind it.
class SetupHost {
public:
    virtual ~SetupHost() = default;

    // Text of a language-manager label (position, role and source names).
    virtual std::u16string LabelText(int label) = 0;
    // Message box with a message id, icon and button set; the answer is not used.
    virtual void ShowMessage(int message, int icon, int buttons) = 0;
    // Pass-through flag set and memory (-1: the current one) is the pass-through memory.
    virtual bool IsPassThroughMemory(int memory) = 0;
    // Firmware type (1 IIR, 2 FIR) of the main unit's protocol object.
    virtual int MainUnitFirmwareType() = 0;
    // Sorted roles of the used outputs of a group into roles[4]; returns their number.
    virtual int CollectGroupRoles(int group, OutputChannel* const outputs[20], int roles[4]) = 0;
    // Sends one code through the command dispatcher; returns its result code.
    virtual int SendCommand(int value, int code, int channel, const uint8_t* data, int size) = 0;
    // Integer setting, the default written when it is missing.
    virtual int GetSettingInt(const char* name, int defaultValue) = 0;
    // The service configuration's flag for the WiFi module.
    virtual int UseRvox() = 0;
};
