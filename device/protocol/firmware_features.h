#pragma once
// Firmware features by the key DeviceProtocol::MinBuildForFeature and
// Quenta2App::MinFirmwareBuild take: the first build of the unit with the feature is the key
// itself unless that table maps it. Each feature is named once here.

namespace device::feature {

inline constexpr int kSecondLamp = 147;         // the second signal lamp of the level meter
inline constexpr int kFirCrossover = 173;       // FIR crossovers on a FIR unit
inline constexpr int kAllPass = 214;            // 13-section layouts: all-pass, phase, polarity
inline constexpr int kInputRange = 220;         // the sensitivity range of a source
inline constexpr int kOverallPassThrough = 234; // the overall pass-through memory
inline constexpr int kMainInput = 255;          // the main input's own settings
inline constexpr int kVarnet = 267;             // the channel map of a second unit
inline constexpr int kLongBlock = 274;          // the long analysis block and flattener sums
inline constexpr int kAutoAuxThirdFlag = 277;
inline constexpr int kOutputWizard = 288;  // the output wizard, power mode, pass-through
inline constexpr int kAdvancedModes = 292; // bass boost mode one, the advanced dynamic EQ
inline constexpr int kOptical = 306;       // the optical input and the switch choice
inline constexpr int kFullResponse = 315;  // the response read as 1024 points
inline constexpr int kOpticalMenu = 330;

} // namespace device::feature
