/*
 * Translates speaker codes, whose low byte holds a group in its top three bits and a role in the
 * lower five, into partners, position indices, label ids and default crossovers, and maps the
 * numbering of older files onto the same groups and roles. No function here keeps state, and the
 * lookups answer unmatched input with a marker value or empty text. Label ids are chosen by one
 * set of functions and turned into text by another, through the host when there is one.
 */
#include "model/setup/speaker_codes.h"

#include "model/setup/setup_host.h"

#include <algorithm>

int StereoPartnerCode(int code) {
    // Everything above the low byte is carried over, so 0x1221 (group 32, role 1) becomes 0x1201.
    const int group = code & 0xE0;
    const int role = code & 0x1F;
    const int high = code & ~0xFF;
    switch (group) {
    case 0:
        return high + 32 + role;
    case 32:
        return high + 0 + role;
    case 64:
        return high + 96 + role;
    case 96:
        return high + 64 + role;
    case 192:
        return high + 224 + role;
    case 224:
        return high + 192 + role;
    case 160:
        // Subwoofers share one group, so the role is swapped instead: 160 + 23 is 0xB7 and 160 +
        // 25 is 0xB9. Role 24 has no partner.
        if (role == 23)
            return high + 0xB9;
        if (role == 25)
            return high + 0xB7;
        return -1;
    default:
        return -1;
    }
}

int PositionIndexOfGroup(int group, int role) {
    switch (group) {
    case 0:
        return 0;
    case 32:
        return 1;
    case 64:
        return 2;
    case 96:
        return 3;
    case 128:
        return 4;
    case 160:
        return role == 25 ? 6 : 5;
    case 192:
        return 7;
    case 224:
        return 8;
    default:
        return -1;
    }
}

int GroupOfPosition(int position) {
    // Positions 5 and 6 both give 160, so the way back through PositionIndexOfGroup needs the role
    // as well.
    static const int kGroups[9] = {0, 32, 64, 96, 128, 160, 160, 192, 224};
    return position >= 0 && position < 9 ? kGroups[position] : -1;
}

int PositionLabelOfGroup(int group) {
    switch (group) {
    case 0:
        return 27;
    case 32:
        return 28;
    case 64:
        return 29;
    case 96:
        return 30;
    case 128:
        return 31;
    case 192:
        return 151;
    case 224:
        return 152;
    // Group 160 ends here too; RoleLabel tells its speakers apart.
    default:
        return -1;
    }
}

int RoleLabel(int role) {
    // Indexed by role. Roles 23, 24 and 25 give 37, 39 and 38: left, plain and right subwoofer.
    static const int kLabels[26] = {141, 34, 143, 33, 36, 36, 35, 140, 36, 142, 35, 35, 32,
                                    35,  35, 35,  35, 32, 35, 35, 32,  35, 35,  37, 39, 38};
    return role >= 0 && role <= 25 ? kLabels[role] : -1;
}

int SourceLabel(int source) {
    static const int kLabels[4] = {40, 41, 44, 93};
    return source >= 0 && source < 4 ? kLabels[source] : -1;
}

std::u16string DefaultLabelText(int label) {
    switch (label) {
    case 27:
        return u"Front Left";
    case 28:
        return u"Front Right";
    case 29:
        return u"Rear Left";
    case 30:
        return u"Rear Right";
    case 31:
        return u"Center";
    case 32:
        return u"Woofer";
    case 33:
        return u"Midrange";
    case 34:
        return u"Tweeter";
    case 35:
        return u"Full";
    case 36:
        return u"Mid-Hi";
    case 37:
        return u"Subwoofer L";
    case 38:
        return u"Subwoofer R";
    case 39:
        return u"Subwoofer";
    case 40:
        return u"MASTER";
    case 41:
        return u"AUX";
    case 44:
        return u"OPTICAL 1";
    case 93:
        return u"OPTICAL 2";
    case 140:
        return u"Midwoofer";
    case 141:
        return u"SuperTweeter";
    case 142:
        return u"MidXover";
    case 143:
        return u"SuperHi";
    case 151:
        return u"Surround Left";
    case 152:
        return u"Surround Right";
    // Also catches the -1 of the label lookups, so their results can be passed in unchecked.
    default:
        return u"";
    }
}

std::u16string LabelOrDefault(SetupHost* host, int label) {
    return host ? host->LabelText(label) : DefaultLabelText(label);
}

void SetNameField(char16_t* field, int capacity, const std::u16string& text) {
    const int n = std::min<int>(static_cast<int>(text.size()), capacity - 1);
    // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
    // name. The capacity must be at least 1; with 8, a ten-unit text keeps its first 7.
    std::fill(field, field + capacity, u'\0');
    std::copy(text.begin(), text.begin() + n, field);
}

namespace {

bool RoleIn(int role, std::initializer_list<int> roles) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

} // namespace

bool DefaultCrossoverForRole(int role, int group, const int* roles, int count, CrossoverDefault& out) {
    auto set = [&out](int pass, double lp, double hp) {
        out = {pass, lp, hp};
        return true;
    };
    // The rules down to the list search depend on group and role alone, so they hold even when the
    // list is empty.
    if (group == kSurroundLeftGroup || group == kSurroundRightGroup)
        return set(0, 16000, 100);
    if (role == 23 || role == 24 || role == 25)
        return set(1, 150, 50);
    if (RoleIn(role, {11, 13, 14, 15, 18, 21, 22}))
        return set(0, 5000, 50);

    // A role missing from its list has no neighbours to place it by.
    const int n = std::max(count, 0);
    int i = 0;
    while (i < n && roles[i] != role)
        ++i;
    if (i == n)
        return false;

    const bool front = group == 0 || group == 32;
    const bool first = i == 0;
    // -1 marks a missing neighbour and equals no role tested below. As the list ascends, the
    // previous entry is the next lower role number.
    const int previous = i > 0 ? roles[i - 1] : -1;
    const int next = i + 1 < n ? roles[i + 1] : -1;
    const bool last = i == n - 1;

    if (role == 0)
        return front && n == 1 ? set(2, 16000, 100) : set(2, 16000, 9000);
    if (role == 1 || role == 2) {
        if (front && n == 1)
            return set(2, 16000, 100);
        // A first tweeter is a plain high-pass only at the front; a rear one
        // keeps the band-pass of a tweeter below a super tweeter.
        if (first && front)
            return set(2, 16000, 5000);
        // In a front {0, 1}, role 1 is the lower of two and reaches down to 100; in {0, 1, 3} it
        // stops at 5000, where role 3 takes over.
        return set(3, 9000, front && n == 2 ? 100 : 5000);
    }
    // A following role 7 raises the lower limit: in {4, 7} role 4 ends at 800, the upper limit
    // role 7 gets below.
    if ((role == 4 || role == 5) && first)
        return set(2, 14000, n == 1 ? 100 : next == 7 ? 800 : 500);
    if ((role == 3 || role == 6) && first)
        return front && n == 1 ? set(2, 16000, 100) : set(3, 16000, 500);
    // In {0, 3, 7} role 3 runs from 800 to 9000; as the last entry of {0, 3} it would reach down
    // to 100.
    if (role >= 3 && role <= 6 && !first && n >= 2)
        return set(3, previous == 0 ? 9000 : 5000, last ? 100 : next == 7 ? 800 : 500);
    if ((role == 8 || role == 10) && first)
        return set(2, 16000, n == 1 ? 100 : 200);
    if (role == 9 && first)
        return set(3, 16000, 200);
    if (role == 7 && first)
        return front && n == 1 ? set(2, 16000, 100) : set(3, 16000, 200);
    if (role >= 7 && role <= 10 && !first && n >= 2)
        return set(3, previous == 1 ? 5000 : 800, 200);
    if (role == 16 && first)
        return set(0, 16000, 100);
    if (RoleIn(role, {12, 17, 19, 20}) && first)
        return set(2, 16000, 100);
    if (RoleIn(role, {12, 16, 17, 19, 20}) && !first && n >= 2) {
        // Follows the lower limit of the role before it: in {3, 12} role 3 ends at 500 and role 12
        // starts there. Predecessors not named here leave 5000.
        double lp = 5000;
        if (previous == 0)
            lp = 9000;
        else if (RoleIn(previous, {3, 4, 5}))
            lp = 500;
        else if (RoleIn(previous, {7, 8, 9}))
            lp = 200;
        return set(1, lp, 50);
    }
    // Roles 0 to 25 have all returned by now, so only a listed role outside that range gets here.
    return false;
}

int MapOldGroupCode(int oldGroup) {
    // Old groups lie 16 apart, so a known one doubles: 48 becomes 96. Others give 255, for which
    // PositionIndexOfGroup returns -1.
    switch (oldGroup) {
    case 0:
        return 0;
    case 16:
        return 32;
    case 32:
        return 64;
    case 48:
        return 96;
    case 64:
        return 128;
    case 80:
        return 160;
    default:
        return 255;
    }
}

int MapOldRoleCodeOfOutput(int oldRole) {
    // Indexed by the old role: 3 becomes 12, and 6 becomes kUnassignedRole.
    static const int kRoles[10] = {1, 3, 5, 12, 16, 20, 14, 23, 24, 25};
    return oldRole >= 0 && oldRole < 10 ? kRoles[oldRole] : kEmptyRoleSlot;
}

int MapOldRoleCode(int oldRole) {
    return MapOldRoleCodeOfOutput(oldRole);
}
