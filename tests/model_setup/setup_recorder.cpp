/*
 * Answers host calls from plain fields and free functions, and logs messages, commands and setting
 * names in call order.
 */
#include "tests/model_setup/setup_recorder.h"

#include "model/setup/setup_model.h"
#include "model/setup/speaker_codes.h"

std::u16string SetupRecorder::LabelText(int label) {
    return DefaultLabelText(label);
}

void SetupRecorder::ShowMessage(int message, int, int) {
    messages.push_back(message);
}

bool SetupRecorder::IsPassThroughMemory(int memory) {
    if (!model)
        return false;
    // -1 asks about the model's current memory.
    const int m = memory == -1 ? model->currentMemory : memory;
    return model->bank->passThroughFlag && model->bank->passThroughMemory == m;
}

int SetupRecorder::CollectGroupRoles(int group, OutputChannel* const outputs[20], int roles[4]) {
    // Without the leading :: this would call itself endlessly.
    return ::CollectGroupRoles(group, outputs, roles);
}

int SetupRecorder::SendCommand(int value, int code, int channel, const uint8_t*, int) {
    commands.push_back({value, code, channel});
    return 0;
}

int SetupRecorder::GetSettingInt(const char* name, int defaultValue) {
    settingsRead.emplace_back(name);
    // A non-negative default is kept, so later calls return it whatever default they pass.
    if (powerPcMode < 0)
        powerPcMode = defaultValue;
    return powerPcMode;
}
