#pragma once

#include "model/setup/setup_host.h"

#include <string>
#include <vector>

class SetupModel;

// Stands in for the application object: answers from the model it is bound
// to and records what the model asks of it.
class SetupRecorder : public SetupHost {
public:
    struct Command {
        int value, code, channel;
    };

    std::u16string LabelText(int label) override;
    void ShowMessage(int message, int icon, int buttons) override;
    bool IsPassThroughMemory(int memory) override;
    int MainUnitFirmwareType() override { return firmwareType; }
    int CollectGroupRoles(int group, OutputChannel* const outputs[20], int roles[4]) override;
    int SendCommand(int value, int code, int channel, const uint8_t* data, int size) override;
    int GetSettingInt(const char* name, int defaultValue) override;
    int UseRvox() override { return useRvox; }

    SetupModel* model = nullptr;
    int firmwareType = 1;
    int useRvox = 0;
    int powerPcMode = -1; // -1: the setting is missing
    std::vector<int> messages;
    std::vector<Command> commands;
    std::vector<std::string> settingsRead;
};
