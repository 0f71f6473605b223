#pragma once
// The rules of the speaker, crossover speaker and channel-index pages as plain functions:
// which icons a car offers, how drivers join into outputs, how outputs are numbered. The
// pages feed them what they show and apply what they return.

#include <array>
#include <cstdint>
#include <vector>

#include "model/setup/speaker_codes.h"

namespace app::wizard {

// Speaker position code: group (bits 5-7) + role (bits 0-4).
inline constexpr int kNoRole = 31;
inline constexpr int kLayoutUnset = 31, kLayoutSuper = 21, kLayoutMidwoofer = 22;
inline constexpr int kNoPosition = 255;

constexpr int GroupOf(int code) {
    return code & 0xE0;
}
constexpr int RoleOf(int code) {
    return code & 0x1F;
}
constexpr bool IsSubwooferRole(int role) {
    return role == 23 || role == 24 || role == 25;
}
bool IsSuperTweeterRole(int role);
// The drivers of a role, ascending: a driver role gives itself, a combination its drivers.
std::vector<int> DriversOfRole(int role);
// The code of the stereo partner's icon, -1 for none (centre, mono subwoofer).
int PartnerCode(int code);
// The slot byte beside the k-th visible icon of a group (speaker page and channel-index pages
// differ only for the subwoofers: one row under the mono icon, or one slot per output).
int SlotByte(int group, int k, bool subwooferPerOutput);
// Label of the text beside an icon.
int SlotLabel(int code);

// ---- speaker selection ----
struct IconChoice {
    int code;
    int state;
};
struct IconList {
    std::vector<IconChoice> icons;
    int layout;          // the front layout after the list was chosen
    bool buttonsAllowed; // front layout buttons offered this opening
};
// The icons a page opening offers: by the unit's build (below feature 214), the front layout,
// and in analysis mode the source's own channels (twelve position indexes) and whether the
// FIR memory is crowded.
IconList SpeakerIconList(bool oldBuild, bool analysis, int layout, const int positions[12], bool firCrowded);
// More than 8 of the twelve inputs carry a signal other than the subwoofer's.
bool FirCrowded(bool firMemory, const int positions[12]);
// The front layout of outputs that have no layout yet: 21 when one has a super tweeter.
int LayoutOfRoles(const std::vector<int>& roles);
// The front layout menu: row type of a layout button's slot byte, -1 for none; the labels of
// its two items; the state a front icon takes when that row chooses a layout (-1: keeps its own).
int LayoutRowType(int slotByte);
std::array<int, 2> LayoutMenuLabels(int rowType);
int LayoutChoiceState(int rowType, int layout, int code);

// One output as the pages assign it.
struct SpeakerOutput {
    int group;
    int role;
    std::array<int, 4> roles; // the group's roles, padded with 31
    int count;
};
// The outputs of the icons that are on, in output order: groups front left, rear left,
// surround left, front right, rear right, surround right, centre, subwoofers; within a group
// from the highest-frequency driver down.
std::vector<SpeakerOutput> OutputsOfIcons(const std::vector<int>& codes);

// ---- crossover speaker page ----
inline constexpr int kJoinButtons = 5;
int PairRole(int a, int b);
int TripleRole(int a, int b, int c);
// The button (0, 1 or 2) that joins a pair of drivers in a group of n drivers.
int CrossoverButtonIndex(int group, int pairRole, int n, int layout);
// Outputs saved by a join button of that index: w - 1 with w drivers joined.
int ButtonSaving(int index);
// The roles of a group's outputs from its drivers (ascending) and its join buttons b0..b4
// (the rear's buttons 1 and 3 come as b2 and b3).
std::vector<int> JoinedRoles(const std::vector<int>& drivers, const std::array<int, kJoinButtons>& b);
// Over the unit's output limit.
bool OverOutputLimit(bool firMemory, bool twin, int outputs, int nonSubwooferOutputs);
// Whether the measurement interface can measure outputs of these codes (first 13 used).
bool TarvisMismatch(const std::vector<int>& codes);
// The buttons the source's own channels decide in analysis mode.
struct ButtonChoice {
    int group; // 0 front, 64 rear, 128 centre (left side; the mirror follows)
    int index;
    int state;
};
// centreDrivers: the wizard outputs' drivers in the centre; the join needs two of them.
std::vector<ButtonChoice> AnalysisButtons(const int positions[12], const std::vector<int>& frontRoles,
                                          const std::vector<int>& rearRoles, int centreDrivers,
                                          bool firCrowded, int layout);

// ---- channel index page ----
struct Numbering {
    std::array<int, kSpeakerSlots> channel;
    std::array<int, kSpeakerSlots> partner;
    std::array<int, kSpeakerSlots> unit;
};
// Numbers the slots that show an output (code[i] >= 0): pairs side by side, then centre and
// subwoofers; in twin mode the two units count separately.
Numbering NumberOutputs(const std::array<int, kSpeakerSlots>& code, bool twin, int twinCentre,
                        int twinSubwoofer);
// A plus or minus on a slot: a pair moves two channels at a time, the lower slot below.
void StepChannel(Numbering& n, int slot, int delta, bool dualMono);
// Slots holding a channel another slot of the same unit holds too.
std::array<bool, kSpeakerSlots> Duplicates(const Numbering& n);

} // namespace app::wizard
