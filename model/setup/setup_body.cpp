#include "model/setup/body_layout.h"
#include "model/setup/setup_model.h"

namespace {

BodyReadResult FromCheck(BodyCheck check) {
    switch (check) {
    case BodyCheck::kOk:
        return BodyReadResult::kOk;
    case BodyCheck::kTruncated:
        return BodyReadResult::kTruncated;
    case BodyCheck::kDamaged:
        return BodyReadResult::kDamaged;
    }
    return BodyReadResult::kDamaged;
}

} // namespace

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
    in.Skip(version >= 290 ? kWifiRecordBytes : kOldWifiRecordBytes);
}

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

BodyReadResult SetupModel::ReadSetupBody(unsigned version, int optionLevel, std::span<const uint8_t> body) {
    const BodyMeasure measure = MeasureSetupBody(version, body);
    if (measure.check != BodyCheck::kOk)
        return FromCheck(measure.check);
    BodyReader in(body.first(measure.size));

    bank->ReadSetup(version, optionLevel, in);
    ValidateNormalMemory();
    for (const auto& s : sources)
        s->Read(version, in);
    if (bank->passThroughFlag)
        currentMemory = sources[0]->active ? bank->passThroughMemory : lastNormalMemory;
    int firModes[MemoryBank::kMemories];
    for (int m = 0; m < MemoryBank::kMemories; ++m)
        firModes[m] = bank->memories[m]->firMode;
    for (int p = 0; p < SetupPositionCount(version); ++p)
        positions[p]->Read(version, in, firModes);
    for (int o = 0; o < SetupOutputCount(version); ++o)
        outputs[o]->Read(version, in);
    if (version >= 255) {
        for (int& v : channelValues)
            v = in.Int();
    } else {
        std::fill(std::begin(channelValues), std::end(channelValues), 0);
    }
    if (version >= 234)
        ReadWifiModuleSettings(version, in);
    return in.Failed() ? BodyReadResult::kTruncated : BodyReadResult::kOk;
}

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

BodyReadResult SetupModel::ReadPresetBody(unsigned version, std::span<const uint8_t> body, int memory) {
    const bool all = memory < 0 || memory >= MemoryBank::kMemories;
    const BodyMeasure measure = MeasurePresetBody(version, body, all);
    if (measure.check != BodyCheck::kOk)
        return FromCheck(measure.check);
    BodyReader in(body.first(measure.size));

    const int outputCount = PresetOutputCount(version);
    for (int o = 0; o < outputCount; ++o)
        if (!outputs[o]->CheckHeader(in))
            return BodyReadResult::kMismatch;
    bank->ReadPreset(version, in, memory);
    int firModes[MemoryBank::kMemories];
    for (int m = 0; m < MemoryBank::kMemories; ++m)
        firModes[m] = bank->memories[m]->firMode;
    for (int p = 0; p < SetupPositionCount(version); ++p)
        positions[p]->ReadMemories(version, in, memory, firModes);
    for (int o = 0; o < outputCount; ++o)
        outputs[o]->ReadMemories(version, in, memory);
    return in.Failed() ? BodyReadResult::kTruncated : BodyReadResult::kOk;
}
