#pragma once

#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/wifi_module_settings.h"

#include <memory>
#include <span>
#include <vector>

class SetupHost;

// Outcome of reading a body. A body that is not read whole changes nothing.
enum class BodyReadResult {
    kOk,
    kMismatch,  // a preset for another speaker assignment
    kTruncated, // the body ends before its records do
    kDamaged,   // a count, index or value no writer produces
};

// The whole configuration of one unit (or a twin pair): four sources, twenty
// outputs, nine speaker positions, eight memories and their shared settings.
// GUI thread only. Its curves compute their responses when first read after a
// change (PeqCurve), so building the model or reading a body designs none of them.
class SetupModel {
public:
    static constexpr int kSources = 4;
    static constexpr int kOutputs = 20;
    static constexpr int kPositions = 9;
    static constexpr int kChannels = 13;

    SetupModel(SetupHost* application, int swMode, int firmwareType);
    ~SetupModel();
    SetupModel(const SetupModel&) = delete;
    SetupModel& operator=(const SetupModel&) = delete;

    void BuildMembers();
    void FreeMembers();
    void Reset();
    void SetMode(int swMode, int firmwareType);

    OutputChannel* FindOutputByChannel(int channel) const;
    OutputChannel* FindOutputByCode(int code) const;
    OutputChannel* FindStereoPartner(const OutputChannel* output) const;
    double GetOutputLevel(int channel, int unit) const;
    InputEq* GetActiveSource() const;
    OutputChannel* GetCurrentOutput(int mapSurround) const;
    InputChannelEq* GetCurrentInputChannelEq() const;
    InputChannelEq* FindPairedInputChannelEq(const InputChannelEq* position) const;
    void GetEqPositionOfChannel(int channel, int* position, int* index, int* surround) const;
    void GetEqPositionOfOutput(const OutputChannel* output, int* position, int* index, int* surround) const;
    int GetChannelListSize(int shortList) const;
    int IsEqPartnerCurrent(int memory, const OutputChannel* output, int level) const;
    int IsEqPartnerSelected(int memory, const OutputChannel* output, int level) const;
    int CountFreeOutputs(int memory) const;

    int ToggleOutputSelection(int code);
    int SelectOnlyOutput(int code);
    int SetCurrentOutput(int code);
    int SetActiveSource(int source);
    int SetOutputSwitchA(int code, int value);
    int SetOutputSwitchB(int code, int value);

    int SetLinkedOutputLevel(int channel, double level, int unit, const int linkFlags[kChannels],
                             int changedFlags[kChannels], double* outValue);
    void AdjustOutputDistance(OutputChannel* output, int steps);
    int AdjustOutputTrim(OutputChannel* output, int value, int absolute);

    void CopyMemory(int from, int to);
    // Returns whether the memory's source had to move to MASTER (see PlayAvailableSource): the
    // unit's memory table then needs sending again.
    bool ResetMemoryToDefault(int memory, int keepCrossovers);
    // A memory whose source is not switched on plays MASTER instead; true when it was moved.
    bool PlayAvailableSource(int memory);
    void ValidateNormalMemory();
    void ApplyDefaultSetup(int firmwareType);
    void ConvertFirSetupToIir();
    void ResetWifiModuleSettings();

    // Bodies of setup and preset files (after their header). Writers write the
    // current form; readers take every older one. The checks change nothing: kOk when
    // the body's length, counts and values are sound (a preset's speaker assignment is
    // left to the read).
    BodyReadResult CheckSetupBody(unsigned version, int optionLevel, std::span<const uint8_t> body) const;
    BodyReadResult CheckPresetBody(unsigned version, std::span<const uint8_t> body, int memory) const;
    void WriteSetupBody(std::vector<uint8_t>& out) const;
    BodyReadResult ReadSetupBody(unsigned version, int optionLevel, std::span<const uint8_t> body);
    void WritePresetBody(std::vector<uint8_t>& out, int memory) const;
    BodyReadResult ReadPresetBody(unsigned version, std::span<const uint8_t> body, int memory);
    // The reads alone, for a body whose check above passed just before: the check reads the
    // whole body into a scratch model, which is not worth doing twice.
    BodyReadResult ReadCheckedSetupBody(unsigned version, int optionLevel, std::span<const uint8_t> body);
    BodyReadResult ReadCheckedPresetBody(unsigned version, std::span<const uint8_t> body, int memory);

    // The twenty outputs as the application's role collection takes them.
    void OutputArray(OutputChannel* out[kOutputs]) const;

    SetupHost* application;
    int swMode;
    int startSwMode;
    int firmwareType;
    int currentMemory = 0;
    int lastNormalMemory = 1;
    int allPassEnabled = 0;
    std::unique_ptr<InputEq> sources[kSources];
    std::unique_ptr<OutputChannel> outputs[kOutputs];
    std::unique_ptr<InputChannelEq> positions[kPositions];
    std::unique_ptr<MemoryBank> bank;
    int channelValues[kChannels] = {};
    WifiModuleSettings wifi;
    std::unique_ptr<InputEq> configSources[kSources];
    std::unique_ptr<OutputChannel> configOutputs[kOutputs];
    std::unique_ptr<MemoryBank> configBank;

private:
    bool IsPassThroughCurrent() const;
    // The link flag of the output's equaliser at that level (0 position, 1 output) in that memory.
    int EqPartnerLinked(int memory, const OutputChannel* output, int level) const;
    int SetOutputSwitch(int OutputChannel::*field, int code, int value);
    void CollectRoles(int group, int roles[4], int* count) const;
    void ReadWifiModuleSettings(unsigned version, BodyReader& in);
    // The records of a measured body, read into this model.
    void ReadSetupRecords(unsigned version, int optionLevel, BodyReader& in);
    void ReadPresetRecords(unsigned version, BodyReader& in, int memory);
    void WriteWifiModuleSettings(BodyWriter& out) const;
};

// Sorted roles of the used outputs of a group into roles[4] (which the caller
// fills with 31 first); returns their number.
int CollectGroupRoles(int group, OutputChannel* const outputs[SetupModel::kOutputs], int roles[4]);
