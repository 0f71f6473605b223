#pragma once
// The target-curve file: its current form (a UTF-16 mark, the writing program's version, a
// flags byte, a section count, the sections as a setup body holds them) and the older compact
// form (an 8-bit mark, the version, a flags byte, frequency, gain and Q of each section).

#include "model/setup/eq_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Far beyond any curve file; a larger file is no curve.
inline constexpr size_t kMaxTargetCurveFileBytes = size_t{1} << 20;

enum class TargetCurveFileResult {
    kOk,
    kTruncated, // the sections end early
    kDamaged,   // not a curve file, or a value no curve holds (NaN, infinite, beyond a float)
    kNewer,     // written by a newer program
};

// Reads file into curve, which changes only on kOk; flags gets the flags byte then.
TargetCurveFileResult ReadTargetCurveFile(std::span<const uint8_t> file, unsigned programBuild,
                                          ParametricEq13* curve, int* flags);
std::vector<uint8_t> WriteTargetCurveFile(const std::array<int, 4>& programVersion,
                                          const ParametricEq13& curve);
