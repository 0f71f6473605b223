#pragma once
// What the crossover panel's files share: the offsets of both frames (the docked panel and the
// floating editor), the value cells of the editor's map, the delay units and the formats.

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/utf16.h"
#include "resources/gui_ids.h"
#include "toolkit/description/gui_element.h"

namespace panels::crossover {

namespace ui = ids::FilterSettings;
namespace ed = ids::FilterEditor;

inline constexpr int kRate = 96000;
inline constexpr int kMsgIncoherentFrequency = 15;
inline constexpr int kMsgOutOfHearingRange = 98;
inline constexpr double kMapGap = 5.0;
inline constexpr int32_t kControlKey = 8; // the click's key flags: Ctrl held
inline constexpr int32_t kMultiState = toolkit::kElementMultiState, kTextLine = toolkit::kElementTextLine;

// The six crossover values, each a menu button (kValueButton + n) and a text (kValueText + n),
// in the frames' order from the pass type's on.
enum Value { kPassType = 1, kFamily, kLowFrequency, kHighFrequency, kLowSlope, kHighSlope };
inline constexpr int32_t kValueButton = ui::PassTypeMenu - kPassType, kValueText = ui::PassType - kPassType;
static_assert(ui::HighPassSlopeMenu == kValueButton + kHighSlope &&
              ui::HighPassSlope == kValueText + kHighSlope);
// The floating editor's speaker icons and the parts of the value cell beside each lie from
// their Speaker00 and Cell00 offsets on, by the speaker's code (group + role): one cell for each
// of the map's places (kSpeakerSlotCodes).
static_assert(ed::CellE1Polarity == ed::Cell00Polarity + 0xE1 && ed::CellA0Delay == ed::Cell00Delay + 0xA0);

// Captions and fields of the crossover values, and of the distance and trim values: the
// floating editor shows each set on its own page, in the same place.
inline constexpr int32_t kCrossoverDecor[] = {ui::PassTypeCaption,
                                              ui::PassTypeField,
                                              ui::FamilyCaption,
                                              ui::FamilyField,
                                              ui::LowPassFrequencyCaption,
                                              ui::LowPassFrequencyField,
                                              ui::HighPassFrequencyCaption,
                                              ui::HighPassFrequencyField,
                                              ui::LowPassSlopeCaption,
                                              ui::LowPassSlopeField,
                                              ui::HighPassSlopeCaption,
                                              ui::HighPassSlopeField,
                                              ui::PolarityCaption,
                                              ui::LinkCaption};
inline constexpr int32_t kDelayDecor[] = {ui::DistanceCaption, ui::DistanceCmUnit, ui::DistanceInchUnit,
                                          ui::DistanceMsUnit,  ui::TrimCaption,    ui::TrimUnit};
// The resulting delay in its own unit is the docked panel's.
inline constexpr int32_t kDockedOnly[] = {ui::DelayCaption, ui::DelayUnitCaption, ui::DelayUnit,
                                          ui::ResultingDelay};

enum Unit { kSamples = 0, kMilliseconds = 2, kCentimetres = 3, kInches = 4 };

inline std::u16string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return Utf8ToUtf16(text);
}

// Milliseconds show to the hundredth, lengths to the tenth.
inline const char* UnitFormat(int unit) {
    return unit == kMilliseconds ? "%.2f" : "%.1f";
}

inline std::u16string UnitText(double value, int unit) {
    return Format(UnitFormat(unit), value);
}

// The edit boxes the typed values open: lengths and the docked trim, frequencies, milliseconds
// and the editor's trim.
inline constexpr int32_t kValueBoxes[] = {ui::ValueEdit1, ui::FrequencyEdit, ui::ValueEdit2};

} // namespace panels::crossover
