#pragma once

#include "model/setup/body_io.h"

#include <cstddef>
#include <span>

// Sizes of setup and preset bodies by file version. The layout holds only
// two kinds of count (curve bands and the old flattener points), so a body's
// length follows from its version and those counts; measuring it before
// reading lets a short or damaged body be refused before the model changes.
enum class BodyCheck { kOk, kTruncated, kDamaged };

struct BodyMeasure {
    BodyCheck check = BodyCheck::kOk;
    size_t size = 0; // bytes the body's records take (when kOk)
};

BodyMeasure MeasureSetupBody(unsigned version, std::span<const uint8_t> body);
// kind 2 presets hold one memory, kind 3 all eight.
BodyMeasure MeasurePresetBody(unsigned version, std::span<const uint8_t> body, bool allMemories);

int SetupPositionCount(unsigned version);
int SetupOutputCount(unsigned version);
int PresetOutputCount(unsigned version);

// Current sizes.
constexpr size_t kSetupBodyBytes = 825620;
constexpr size_t kPresetBodyBytes = 38920;
constexpr size_t kAllPresetBodyBytes = 308560;
