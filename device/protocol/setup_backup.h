#pragma once
// A copy of the setup model's records that a failed whole-setup read puts back. Restoring
// copies into the model's own record objects, so pointers that panels keep stay valid.

#include "model/setup/setup_model.h"

#include <memory>

namespace device {

class SetupBackup {
public:
    explicit SetupBackup(const SetupModel& model);
    void Restore(SetupModel& model) const;

private:
    std::unique_ptr<InputEq> sources_[SetupModel::kSources];
    std::unique_ptr<OutputChannel> outputs_[SetupModel::kOutputs];
    std::unique_ptr<InputChannelEq> positions_[SetupModel::kPositions];
    std::unique_ptr<MemoryBank> bank_;
    int currentMemory_ = 0;
    int lastNormalMemory_ = 0;
    int channelValues_[SetupModel::kChannels] = {};
};

// Whole-record copies, every field including the designed coefficients.
void CopyRecord(InputEq& to, const InputEq& from);
void CopyRecord(OutputChannel& to, const OutputChannel& from);
void CopyRecord(InputChannelEq& to, const InputChannelEq& from);
void CopyRecord(MemoryBank& to, const MemoryBank& from);

}  // namespace device
