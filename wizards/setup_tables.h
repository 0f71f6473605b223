#pragma once
// The rules of the first configuration pages as plain data and functions, so the pages only
// show what these decide: the welcome page's step choices, the source type's reset values,
// the master input's position assignment (clamping, pairs, duplicates) and the link-bus
// page's slots (partners, restoring, what leaving reports).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/setup/speaker_codes.h"

namespace app::wizard {

// ---- welcome page ----

struct StepChoices {
    int analysis = 0;
    int delay = 1;
    int deEq = 1;
    int autoSwitch = 1;
    bool operator==(const StepChoices&) const = default;
};
enum class StepChoice { Custom, Delay, DeEq, AutoSwitch, Analysis };
// The choices after a click on one of the step buttons.
StepChoices ClickStepChoice(StepChoices choices, StepChoice which);
// Without the analysis mode on offer a stored analysis mode gives way to all three steps.
StepChoices WithoutAnalysis(StepChoices choices);
// The processing-mode radio of a memory: 0 IIR, 1 FIR, 2 pass-through.
int ProcessingMode(int firFlag, int passThroughFlag);
// The Memory Overall after it was given up as pass-through memory: the next one, round.
int NextOverallMemory(int overall);

// ---- source type ----

// The sensitivity every MASTER input starts from after its type changed.
double SensitivityOfType(int masterInputType);

// ---- master input ----

inline constexpr int kInputPositions = 20;
inline constexpr int kSurroundLeftPosition = 18, kSurroundRightPosition = 19;
inline constexpr int kNoChannel = -1;
// Speaker position codes by position index, and the label naming each position.
struct InputPosition {
    int code;
    int label;
};
extern const std::array<InputPosition, kInputPositions> kInputPositionTable;
// The position index of a speaker position code; -1 for a code no position has.
int PositionOfCode(int code);
// The same role on the other side; -1 for the centre, the subwoofer and unknown codes.
int MirrorCode(int code);
// The corners' full-range, midrange and woofer positions, kept off channels 11 and 12.
bool IsRestrictedPosition(int position);
// The positions a full-range group button clears (groups 0-4: its button; 6, 7: surround).
std::vector<int> PositionsOfGroup(int group);
// The position codes the page offers: fullRange[g] of the five group buttons, by type
// (0 six, 1 twelve, 2 two channels) and analysis mode.
std::vector<int> OfferedCodes(const int fullRange[5], int masterInputType, bool analysis);

// Which input channel (0-based) feeds each position.
class InputAssignment {
public:
    InputAssignment(int channelCount, bool twelveChannels);

    int ChannelOf(int position) const { return at_[static_cast<size_t>(position)]; }
    int ChannelCount() const { return count_; }
    void Clear(int position) { at_[static_cast<size_t>(position)] = kNoChannel; }
    void ClearAll() { at_.fill(kNoChannel); }

    // The lowest channel no position holds, other than except (when >= 0) and, with skipTop,
    // other than 10 and 11; -1 when none.
    int FirstFreeChannel(int except, bool skipTop) const;
    // The channel a position may take when wanted comes from previous: restricted positions,
    // and the others while another channel is free, step over channels 10 and 11.
    int ClampChannel(int previous, int wanted, int position) const;
    // Moves a position by step, or onto target: true when its channel changed.
    bool Step(int position, int step);
    bool SetTarget(int position, int target);
    // Plus or minus on a position: a pair moves by two, keeping its members apart.
    void StepPair(int code, bool down);
    // A click on a position's speaker that is off: the pair takes the lowest free channels,
    // the left member first. The positions given a channel.
    std::vector<int> TakeFreeChannels(int code);

    // Fills from an input table (entry c: position of channel c, 255 none), channel by
    // channel through the clamp.
    void Load(const int* table, int entries);
    // The input table of the assignment: every entry 255, then entry c = p for each position
    // p on a channel c below the count.
    void Store(int* table, int entries) const;
    // Positions that share their channel with another position.
    std::array<bool, kInputPositions> Duplicates() const;
    bool HasDuplicates() const;
    // Both front sides have at least one position on a channel.
    bool FrontsAssigned() const;
    int CountAssigned(bool withSubwoofer) const;

private:
    std::array<int, kInputPositions> at_;
    int count_;
    bool twelve_;
};

// ---- link-bus page ----

// The byte of the k-th visible icon of a group, by the side the slots sit on.
int SlotByteOf(int group, int k);

struct LinkSelection {
    std::array<int, kSpeakerSlots> selected{};
    std::array<int, kSpeakerSlots> partner{};
    LinkSelection() { partner.fill(-1); }
};
// The selection rebuilt from the outputs' link flags: flags[s] is the link flag of the
// output at slot s, -1 for a slot without an output. Outside twin mode a left slot decides
// its mirror too and they toggle together; centre slots, and subwoofer slots unless the
// twin subwoofers are split, toggle together.
LinkSelection RestoreLinkSelection(const std::array<int, kSpeakerSlots>& flags, bool twin, int twinSubwoofer);
// A click on a slot: it and its partner flip.
void ToggleLinkSlot(LinkSelection& selection, int slot);
// What leaving reports: 1 when an output is newly linked, else -1 when one is unlinked,
// else 0. flags (as above) take the selection.
int TakeLinkSelection(const LinkSelection& selection, std::array<int, kSpeakerSlots>& flags);

} // namespace app::wizard
