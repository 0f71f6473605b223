#pragma once

#include <array>
#include <string>

class SetupHost;

// Speaker code = 0x1200 + group + role.
constexpr int kSpeakerCodeBase = 0x1200;
constexpr int kUnassignedRole = 14;
constexpr int kEmptyRoleSlot = 31;
constexpr int kSurroundLeftGroup = 192;
constexpr int kSurroundRightGroup = 224;
constexpr int kSubwooferGroup = 160;
constexpr int kCenterGroup = 128;
// Groups in the order they are laid out.
inline constexpr int kGroupOrder[8] = {0, 64, 192, 32, 96, 224, 128, 160};
// The speaker map's twenty places by code (group + role), in the order the crossover's map and
// the wizards' speaker, channel and link-bus pages lay them out.
inline constexpr int kSpeakerSlots = 20;
inline constexpr std::array<int, kSpeakerSlots> kSpeakerSlotCodes = {0x00, 0x02, 0x04, 0x06, 0x21, 0x23, 0x25,
                                                                     0x27, 0x40, 0x42, 0x44, 0x61, 0x63, 0x65,
                                                                     0x80, 0x81, 0xA0, 0xA1, 0xC0, 0xE1};
// The place of a code in kSpeakerSlotCodes; -1 for a code the map has no place for.
constexpr int SpeakerSlotOf(int code) {
    for (int i = 0; i < kSpeakerSlots; ++i)
        if (kSpeakerSlotCodes[static_cast<size_t>(i)] == code)
            return i;
    return -1;
}

// Wraps rather than overflows for the group and role values a damaged file may hold.
constexpr int SpeakerCode(int group, int role) {
    return static_cast<int>(unsigned(kSpeakerCodeBase) + unsigned(group) + unsigned(role));
}
constexpr bool IsSurroundCode(int code) {
    return (code & 0xE0) == 0xC0 || (code & 0xE0) == 0xE0;
}

int StereoPartnerCode(int code);

// Position index of a group (and role, for the second subwoofer); -1 for a
// group outside the eight.
int PositionIndexOfGroup(int group, int role);
// Group code of a position index 0..8; -1 outside.
int GroupOfPosition(int position);

// Label ids of names; -1 when there is none.
int PositionLabelOfGroup(int group);
int RoleLabel(int role);
int SourceLabel(int source);
// The English text of a label id used by the model, for hosts without a language pack.
std::u16string DefaultLabelText(int label);

struct CrossoverDefault {
    int passType;
    double lowPassFrequency;
    double highPassFrequency;
};

// Default crossover of a role within its position, whose roles (ascending)
// are in roles[0..count-1]. Returns false, leaving `out` as it was, for the
// cases the rule table does not cover.
bool DefaultCrossoverForRole(int role, int group, const int* roles, int count, CrossoverDefault& out);

// Codes of files older than version 220.
int MapOldGroupCode(int oldGroup);
int MapOldRoleCodeOfOutput(int oldRole);
int MapOldRoleCode(int oldRole);

// Copies a text into a fixed name field of `capacity` units, cut to
// capacity - 1 and NUL-terminated.
void SetNameField(char16_t* field, int capacity, const std::u16string& text);
std::u16string LabelOrDefault(SetupHost* host, int label);
