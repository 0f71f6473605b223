/*
 * Reads and writes the two kinds of body, the whole setup and the preset with one or all memories.
 * Reading runs in stages: the body is measured by version, read once into a scratch model to test
 * its values, and only then read into this model. The record readers are shared by the scratch
 * pass and the real one, so both consume the same bytes. Writers and readers have to keep the same
 * record order, since the body holds no tags to find a record by.
 */
#include "model/setup/body_layout.h"
#include "model/setup/setup_model.h"

namespace {

// Each known check result maps to its own read result.
BodyReadResult FromCheck(BodyCheck check) {
    switch (check) {
    case BodyCheck::kOk:
        return BodyReadResult::kOk;
    case BodyCheck::kTruncated:
        return BodyReadResult::kTruncated;
    case BodyCheck::kDamaged:
        return BodyReadResult::kDamaged;
    }
    // Reached only by a value outside the enumerators, which is treated as damage.
    return BodyReadResult::kDamaged;
}

// Which bytes hold doubles follows from the version and counts alone, not from the model, so
// the records are read once into a scratch model to find a value out of range (see
// BodyReader) before this model changes.
template <class Read> bool ValuesInRange(int swMode, int firmwareType, BodyReader in, Read read) {
    // The null host keeps the trial read from asking the application for label texts. The reader
    // is taken by value, so the caller's own reading position does not move.
    SetupModel scratch(nullptr, swMode, firmwareType);
    read(scratch, in);
    return !in.OutOfRange();
}

} // namespace

// Each field is written at its full array size, whatever the length of the text in it, so the
// record has a fixed length that a reader can skip.
void WifiModuleSettings::Write(BodyWriter& out) const {
    out.Int(enabled);
    out.Int(state);
    out.Bytes(address, sizeof address);
    out.Int(port);
    for (int v : versions)
        out.Int(v);
    out.Int(socket);
    for (int v : options)
        out.Int(v);
    out.Bytes(networkName, sizeof networkName);
    out.Bytes(networkKey, sizeof networkKey);
    out.Bytes(text1, sizeof text1);
    out.Bytes(text2, sizeof text2);
}

void SetupModel::WriteWifiModuleSettings(BodyWriter& out) const {
    wifi.Write(out);
}

// The module's settings come from the module itself; the file's copy is passed over.
void SetupModel::ReadWifiModuleSettings(unsigned version, BodyReader& in) {
    // The record grew at version 290, so the number of bytes to pass over depends on the version.
    in.Skip(version >= 290 ? kWifiRecordBytes : kOldWifiRecordBytes);
}

// Appends to bytes, keeping what the caller has already put there; the reserve only avoids
// repeated growth. The order of records is the one ReadSetupRecords follows.
void SetupModel::WriteSetupBody(std::vector<uint8_t>& bytes) const {
    bytes.reserve(bytes.size() + kSetupBodyBytes);
    BodyWriter out(bytes);
    bank->WriteSetup(out);
    for (const auto& s : sources)
        s->Write(out);
    for (const auto& p : positions)
        p->Write(out);
    for (const auto& o : outputs)
        o->Write(out);
    for (int v : channelValues)
        out.Int(v);
    WriteWifiModuleSettings(out);
}

// Leaves this model unchanged. The measure comes first because the trial read needs a body that is
// known to be long enough for its version.
BodyReadResult SetupModel::CheckSetupBody(unsigned version, int optionLevel,
                                          std::span<const uint8_t> body) const {
    const BodyMeasure measure = MeasureSetupBody(version, body);
    if (measure.check != BodyCheck::kOk)
        return FromCheck(measure.check);
    // The reader gets just the measured part, so bytes after the records are ignored.
    const bool inRange =
        ValuesInRange(swMode, firmwareType, BodyReader(body.first(measure.size)),
                      [&](SetupModel& m, BodyReader& r) { m.ReadSetupRecords(version, optionLevel, r); });
    return inRange ? BodyReadResult::kOk : BodyReadResult::kDamaged;
}

// A failed check returns before anything is assigned, so the model keeps its old setup.
BodyReadResult SetupModel::ReadSetupBody(unsigned version, int optionLevel, std::span<const uint8_t> body) {
    if (const BodyReadResult check = CheckSetupBody(version, optionLevel, body); check != BodyReadResult::kOk)
        return check;
    return ReadCheckedSetupBody(version, optionLevel, body);
}

BodyReadResult SetupModel::ReadCheckedSetupBody(unsigned version, int optionLevel,
                                                std::span<const uint8_t> body) {
    // Expects a body that has passed CheckSetupBody: the measure is repeated for its size alone
    // and its check result is not looked at, while first() requires that size to lie within the
    // body.
    BodyReader in(body.first(MeasureSetupBody(version, body).size));
    ReadSetupRecords(version, optionLevel, in);
    return in.Failed() ? BodyReadResult::kTruncated : BodyReadResult::kOk;
}

// The bank comes first because later steps depend on it: the pass-through choice uses its flag and
// memory, and the positions need the FIR mode of each memory.
void SetupModel::ReadSetupRecords(unsigned version, int optionLevel, BodyReader& in) {
    bank->ReadSetup(version, optionLevel, in);
    // The bank just read may name lastNormalMemory as its pass-through memory, so this is settled
    // before that value can become currentMemory below.
    ValidateNormalMemory();
    for (const auto& s : sources)
        s->Read(version, in);
    // Waits until the sources are read, because the choice depends on whether source 0 is active.
    // With the flag clear, currentMemory is not changed here.
    if (bank->passThroughFlag)
        currentMemory = sources[0]->active ? bank->passThroughMemory : lastNormalMemory;
    int firModes[MemoryBank::kMemories];
    for (int m = 0; m < MemoryBank::kMemories; ++m)
        firModes[m] = bank->memories[m]->firMode;
    // The count follows the version, so a file with fewer positions is not read past its own
    // records; the outputs below work the same way.
    for (int p = 0; p < SetupPositionCount(version); ++p)
        positions[p]->Read(version, in, firModes);
    for (int o = 0; o < SetupOutputCount(version); ++o)
        outputs[o]->Read(version, in);
    if (version >= 255) {
        for (int& v : channelValues)
            v = in.Int();
    } else {
        // Older files have no such values; zeros replace those of the setup loaded before.
        std::fill(std::begin(channelValues), std::end(channelValues), 0);
    }
    if (version >= 234)
        ReadWifiModuleSettings(version, in);
}

// A memory outside the bank's range, such as -1, writes all memories. The output headers go first
// so that a reader can compare every assignment before it takes over any settings.
void SetupModel::WritePresetBody(std::vector<uint8_t>& bytes, int memory) const {
    const bool all = memory < 0 || memory >= MemoryBank::kMemories;
    bytes.reserve(bytes.size() + (all ? kAllPresetBodyBytes : kPresetBodyBytes));
    BodyWriter out(bytes);
    for (const auto& o : outputs)
        o->WriteHeader(out);
    bank->WritePreset(out, memory);
    for (const auto& p : positions)
        p->WriteMemories(out, memory);
    for (const auto& o : outputs)
        o->WriteMemories(out, memory);
}

BodyReadResult SetupModel::CheckPresetBody(unsigned version, std::span<const uint8_t> body,
                                           int memory) const {
    const bool all = memory < 0 || memory >= MemoryBank::kMemories;
    const BodyMeasure measure = MeasurePresetBody(version, body, all);
    if (measure.check != BodyCheck::kOk)
        return FromCheck(measure.check);
    BodyReader in(body.first(measure.size));
    // The scratch model has no speakers assigned, so comparing headers there would fail. They are
    // skipped here, 20 bytes for each output, and compared in ReadCheckedPresetBody instead.
    in.Skip(PresetOutputCount(version) * kOutputHeaderBytes);
    const bool inRange = ValuesInRange(swMode, firmwareType, in, [&](SetupModel& m, BodyReader& r) {
        m.ReadPresetRecords(version, r, memory);
    });
    return inRange ? BodyReadResult::kOk : BodyReadResult::kDamaged;
}

BodyReadResult SetupModel::ReadPresetBody(unsigned version, std::span<const uint8_t> body, int memory) {
    if (const BodyReadResult check = CheckPresetBody(version, body, memory); check != BodyReadResult::kOk)
        return check;
    return ReadCheckedPresetBody(version, body, memory);
}

// Expects a body that has passed CheckPresetBody with the same memory argument, since that
// argument decides the measured size.
BodyReadResult SetupModel::ReadCheckedPresetBody(unsigned version, std::span<const uint8_t> body,
                                                 int memory) {
    const bool all = memory < 0 || memory >= MemoryBank::kMemories;
    BodyReader in(body.first(MeasurePresetBody(version, body, all).size));
    // All headers are compared before the first record is read, so a preset made for other speaker
    // assignments returns kMismatch with the model unchanged.
    for (int o = 0; o < PresetOutputCount(version); ++o)
        if (!outputs[o]->CheckHeader(in))
            return BodyReadResult::kMismatch;
    ReadPresetRecords(version, in, memory);
    return in.Failed() ? BodyReadResult::kTruncated : BodyReadResult::kOk;
}

void SetupModel::ReadPresetRecords(unsigned version, BodyReader& in, int memory) {
    bank->ReadPreset(version, in, memory);
    // Collected after ReadPreset, so the positions see the modes the preset has just brought in;
    // memories outside the preset contribute the modes they already had.
    int firModes[MemoryBank::kMemories];
    for (int m = 0; m < MemoryBank::kMemories; ++m)
        firModes[m] = bank->memories[m]->firMode;
    for (int p = 0; p < SetupPositionCount(version); ++p)
        positions[p]->ReadMemories(version, in, memory, firModes);
    for (int o = 0; o < PresetOutputCount(version); ++o)
        outputs[o]->ReadMemories(version, in, memory);
}
