#pragma once
// A copy of the setup model's records that a failed whole-setup read puts back. Restoring
// copies into the model's own record objects, so pointers that panels keep stay valid. The
// spare records are costly to build, so one backup is kept and filled again for each read.

#include "model/setup/setup_model.h"

#include <memory>

namespace device {

class SetupBackup {
public:
    // Builds the spare records for the model's host; Take fills them.
    explicit SetupBackup(const SetupModel& model);
    void Take(const SetupModel& model);
    void Restore(SetupModel& model) const;

private:
    // Named as the model names them, so one copy routine serves both directions.
    std::unique_ptr<InputEq> sources[SetupModel::kSources];
    std::unique_ptr<OutputChannel> outputs[SetupModel::kOutputs];
    std::unique_ptr<InputChannelEq> positions[SetupModel::kPositions];
    std::unique_ptr<MemoryBank> bank;
    int currentMemory = 0;
    int lastNormalMemory = 0;
    int channelValues[SetupModel::kChannels] = {};

    template <typename To, typename From> friend void CopySetup(To& to, const From& from);
};

// Whole-record copies, every field including the designed coefficients.
void CopyRecord(InputEq& to, const InputEq& from);
void CopyRecord(OutputChannel& to, const OutputChannel& from);
void CopyRecord(InputChannelEq& to, const InputChannelEq& from);
void CopyRecord(MemoryBank& to, const MemoryBank& from);

} // namespace device
