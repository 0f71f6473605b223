// Setup and preset bodies: the first byte picks the file version, the second the kind (a
// setup, the preset of one memory or of all), the rest is the body. A body the check takes
// is then read into the model, as a load does.

#include "tests/fuzz/fuzz_driver.h"

#include "model/setup/setup_model.h"
#include "tests/model_setup/body_fixture.h"
#include "tests/model_setup/setup_recorder.h"

namespace {

// Versions at which the body's layout changes, and the current one.
constexpr unsigned kVersions[] = {167, 213, 214, 220, 234, 254, 255, 260, 273, 274, 288, 292, 306, 315, 330};

SetupModel& Model() {
    static SetupRecorder host;
    static SetupModel model(&host, 1, 1);
    host.model = &model;
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    SetupModel& m = Model();
    const unsigned version = kVersions[data[0] % std::size(kVersions)];
    const std::span<const uint8_t> body(data + 2, size - 2);
    switch (data[1] % 3) {
    case 0:
        if (m.CheckSetupBody(version, data[0] >> 6, body) == BodyReadResult::kOk)
            m.ReadCheckedSetupBody(version, data[0] >> 6, body);
        break;
    case 1:
        if (m.CheckPresetBody(version, body, data[1] % 8) == BodyReadResult::kOk)
            m.ReadCheckedPresetBody(version, body, data[1] % 8);
        break;
    case 2:
        if (m.CheckPresetBody(version, body, -1) == BodyReadResult::kOk)
            m.ReadCheckedPresetBody(version, body, -1);
        break;
    }
    return 0;
}

namespace fuzz {

std::vector<Input> Seeds() {
    std::vector<Input> seeds;
    for (size_t v = 0; v < std::size(kVersions); ++v) {
        Input in = {static_cast<uint8_t>(v), 0};
        const Input body = BodyFixture(kVersions[v]).SetupBody();
        in.insert(in.end(), body.begin(), body.end());
        seeds.push_back(in);
    }
    // The model's own setup and presets at the current version.
    SetupModel& m = Model();
    for (uint8_t kind : {0, 1, 2}) {
        Input in = {static_cast<uint8_t>(std::size(kVersions) - 1), kind};
        std::vector<uint8_t> body;
        if (kind == 0)
            m.WriteSetupBody(body);
        else
            m.WritePresetBody(body, kind == 1 ? 1 : -1);
        in.insert(in.end(), body.begin(), body.end());
        seeds.push_back(in);
    }
    return seeds;
}

std::vector<std::string> Words() {
    return {};
}

} // namespace fuzz
