/*
 * Holds the rules and lookup tables that turn a choice of drivers into numbered outputs. A driver
 * code is a group, a multiple of 32, plus a role below 32. SpeakerIconList offers codes,
 * OutputsOfIcons sorts the chosen ones into groups, JoinedRoles merges neighbouring drivers into
 * one combined role, and NumberOutputs gives each visible slot a channel and a unit, which
 * StepChannel moves and Duplicates checks for clashes. Roles must stay in ascending order along
 * this path, because the join tables match no other order. Nothing is kept between calls, and only
 * StepChannel changes its argument in place.
 */
#include "wizards/speaker_tables.h"
#include "model/setup/speaker_codes.h"

#include <algorithm>

namespace app::wizard {
namespace {

// The array decays to a pointer, so a caller must supply twelve readable entries even when fewer
// positions are in use.
bool Has(const int positions[12], int index) {
    return std::find(positions, positions + 12, index) != positions + 12;
}

// A right group lies 32 above its left one (0 and 32, 64 and 96, 192 and 224). PartnerCode and
// NumberOutputs depend on that distance.
bool IsRightGroup(int group) {
    return group == 32 || group == 96 || group == 224;
}

bool IsRearGroup(int group) {
    return group == 64 || group == 96;
}

} // namespace

// These are exactly the roles whose DriversOfRole list contains driver 0. A new combination with
// driver 0 has to be added here too, or LayoutOfRoles picks the wrong layout for it.
bool IsSuperTweeterRole(int role) {
    for (int r : {0, 2, 4, 6, 11, 13, 15, 21})
        if (r == role)
            return true;
    return false;
}

// Splits a combined role into its single drivers, in ascending order; a single driver returns
// itself and an unknown role an empty list. PairRole, TripleRole and the four-driver case in
// JoinedRoles go the other way, so the tables must agree: 14 gives 1, 3, 20 here, and TripleRole
// turns 1, 3, 20 back into 14.
std::vector<int> DriversOfRole(int role) {
    switch (role) {
    case 0:
    case 1:
    case 3:
    case 7:
    case 20:
    case 23:
    case 24:
    case 25:
        return {role};
    case 2:
        return {0, 1};
    case 4:
        return {0, 3};
    case 5:
        return {1, 3};
    case 6:
        return {0, 1, 3};
    case 8:
        return {1, 7};
    case 9:
        return {3, 7};
    case 10:
        return {1, 3, 7};
    case 11:
        return {0, 1, 20};
    case 12:
        return {3, 20};
    case 13:
        return {0, 3, 20};
    case 14:
        return {1, 3, 20};
    case 15:
        return {0, 20};
    case 16:
        return {1, 20};
    case 17:
        return {7, 20};
    case 18:
        return {1, 7, 20};
    case 19:
        return {3, 7, 20};
    case 21:
        return {0, 1, 3, 20};
    case 22:
        return {1, 3, 7, 20};
    default:
        return {};
    }
}

// Mirrors a code to the other side while keeping its role: 3 becomes 35, and 35 becomes 3. In
// group 160 the pair is told apart by role, so 183 (role 23) and 185 (role 25) swap, while role 24
// and the whole centre group 128 have no partner and give -1.
int PartnerCode(int code) {
    const int group = GroupOf(code), role = RoleOf(code);
    switch (group) {
    case 0:
    case 64:
    case 192:
        return code + 32;
    case 32:
    case 96:
    case 224:
        return code - 32;
    case 160:
        return role == 23 ? code + 2 : role == 25 ? code - 2 : -1;
    default:
        return -1;
    }
}

// Gives the slot for the k-th output of a group. Paired groups step by two and set the lowest bit
// on the right side, so k = 1 is 0x02 in group 0 and 0x23 in group 32. That makes a mirror slot
// 0x21 higher, which NumberOutputs uses. Group 128 counts down from 0x81 instead.
int SlotByte(int group, int k, bool subwooferPerOutput) {
    if (group == 128)
        return 0x81 - k;
    if (group == 160)
        return subwooferPerOutput ? 0xA0 + k : 0xA0;
    return group + 2 * k + (IsRightGroup(group) ? 1 : 0);
}

// Groups 192 and 224 share one label whatever the role, so they are tested first. Combined roles
// have no label of their own and give -1.
int SlotLabel(int code) {
    if (GroupOf(code) == 192 || GroupOf(code) == 224)
        return 153;
    switch (RoleOf(code)) {
    case 0:
        return 141;
    case 1:
        return 34;
    case 3:
        return 33;
    case 7:
        return 140;
    case 20:
        return 32;
    case 23:
    case 24:
    case 25:
        return 39;
    default:
        return -1;
    }
}

// Needs at least nine occupied positions to be true. Position 5 does not count, so nine occupied
// entries of which one is 5 make eight and return false.
bool FirCrowded(bool firMemory, const int positions[12]) {
    const auto fed =
        std::count_if(positions, positions + 12, [](int p) { return p != kNoPosition && p != 5; });
    return firMemory && fed > 8;
}

// Builds the icons to offer in one of three ways: a fixed list for the old build, a list chosen by
// layout when there is no analysis, or one derived from the positions. In the last case state 1
// marks drivers the positions account for and 0 those merely on offer, and the layout passed in
// may be replaced.
IconList SpeakerIconList(bool oldBuild, bool analysis, int layout, const int positions[12], bool firCrowded) {
    IconList list{{}, layout, !oldBuild};
    auto add = [&list](std::initializer_list<int> codes) {
        for (int c : codes)
            list.icons.push_back({c, 0});
    };
    if (oldBuild) {
        add({1, 3, 20, 33, 35, 52, 65, 84, 97, 116, 129, 148, 183, 184, 185});
        return list;
    }
    if (!analysis) {
        if (layout == kLayoutSuper)
            add({0, 1, 3, 20, 32, 33, 35, 52});
        else
            add({1, 3, 7, 20, 33, 35, 39, 52});
        add({65, 67, 84, 97, 99, 116, 129, 148, 183, 184, 185});
        return list;
    }
    const bool fl = Has(positions, 6), fm = Has(positions, 8), fw = Has(positions, 10);
    // Position 10 stands for the whole front only when neither 6 nor 8 is present; beside either
    // of them it accounts for role 20 alone. The later branch for fw can therefore rely on fl or
    // fm being set.
    const bool full = Has(positions, 0) || (fw && !fm && !fl);
    const bool rear = Has(positions, 2) || Has(positions, 14), rearTweeter = Has(positions, 13);
    const bool centre = Has(positions, 4) || Has(positions, 17), centreTweeter = Has(positions, 16);
    auto put = [&list](int code, int state) { list.icons.push_back({code, state}); };
    list.buttonsAllowed = false;
    if (full) {
        list.buttonsAllowed = true;
        for (int side : {0, 32}) {
            if (list.layout == kLayoutSuper) {
                if (!firCrowded)
                    put(side + 0, 0);
                put(side + 1, 0);
                put(side + 3, 0);
            } else {
                put(side + 1, 0);
                put(side + 3, 0);
                if (!firCrowded)
                    put(side + 7, 0);
            }
            put(side + 20, 1);
        }
    } else if (fw) {
        list.layout = kLayoutMidwoofer;
        for (int side : {0, 32}) {
            put(side + 1, fl);
            put(side + 3, fm);
            // Role 7 is offered only when both upper positions are present. With positions 6 and
            // 10 alone, the left side gets role 1 with state 1, role 3 with state 0 and role 20
            // with state 1, and no role 7.
            if (fl && fm && !firCrowded)
                put(side + 7, 0);
            put(side + 20, 1);
        }
    } else if (fm) {
        list.layout = kLayoutSuper;
        for (int side : {0, 32}) {
            put(side + 0, 0);
            put(side + 1, fl);
            put(side + 3, 1);
        }
    } else if (fl) {
        list.layout = kLayoutSuper;
        for (int side : {0, 32}) {
            put(side + 0, 0);
            put(side + 1, 1);
        }
    } else {
        list.layout = kLayoutMidwoofer;
    }
    if (rear) {
        for (int side : {64, 96}) {
            put(side + 1, rearTweeter);
            if (!(firCrowded && centre))
                put(side + 3, 0);
            put(side + 20, 1);
        }
    } else if (rearTweeter) {
        put(65, 1);
        put(97, 1);
    }
    if (centre) {
        put(129, 1);
        put(148, 1);
    } else if (centreTweeter) {
        put(129, 1);
    }
    if (Has(positions, 18)) {
        put(212, 1);
        put(244, 1);
    }
    for (int c : {183, 184, 185})
        put(c, 0);
    return list;
}

// One role containing driver 0 is enough for the super layout; an empty list falls back to the
// midwoofer layout.
int LayoutOfRoles(const std::vector<int>& roles) {
    return std::any_of(roles.begin(), roles.end(), IsSuperTweeterRole) ? kLayoutSuper : kLayoutMidwoofer;
}

// Maps the three upper front slots of either side to rows 0 to 2. Halving drops the side bit: 0x25
// masks to 5, halves to 2 and gives row 1, the same as 0x04.
int LayoutRowType(int slotByte) {
    switch (slotByte) {
    case 0x02:
    case 0x04:
    case 0x06:
    case 0x23:
    case 0x25:
    case 0x27:
        return (slotByte & 0x1F) / 2 - 1;
    default:
        return -1;
    }
}

// The first label belongs to the super layout and the second to the midwoofer one, in the same
// order as kRoles in LayoutChoiceState. Any row type other than 0 or 1, including -1, gets the
// labels of row 2.
std::array<int, 2> LayoutMenuLabels(int rowType) {
    switch (rowType) {
    case 0:
        return {33, 140};
    case 1:
        return {34, 33};
    default:
        return {141, 34};
    }
}

// Returns 1 if the code is the row's driver under the current layout, 0 if it is the driver of the
// other layout, and -1 if it is no choice for this row. Role 3 in row 1 gives 1 under midwoofer
// and 0 under super, whereas in row 0 it is the other way round.
int LayoutChoiceState(int rowType, int layout, int code) {
    if (GroupOf(code) != 0 && GroupOf(code) != 32)
        return -1;
    static constexpr int kRoles[3][2] = {{3, 7}, {1, 3}, {0, 1}};
    if (rowType < 0 || rowType > 2)
        return -1;
    const int role = RoleOf(code);
    if (role == kRoles[rowType][0])
        return layout == kLayoutSuper ? 1 : 0;
    if (role == kRoles[rowType][1])
        return layout == kLayoutMidwoofer ? 1 : 0;
    return -1;
}

// Makes one output per driver, and every output of a group carries the same list of that group's
// roles. Outputs follow kGroupOrder, not the order of the input.
std::vector<SpeakerOutput> OutputsOfIcons(const std::vector<int>& codes) {
    std::vector<SpeakerOutput> outputs;
    for (int group : kGroupOrder) {
        std::vector<int> own;
        for (int c : codes)
            if (GroupOf(c) == group)
                own.push_back(c);
        // Sorting within a group leaves the roles ascending, which PairRole and TripleRole need to
        // find a match.
        std::sort(own.begin(), own.end());
        // The role list holds four entries, so a fifth driver in a group is missing from the list
        // and the count but still gets its own output below. The role 0 set here is a placeholder
        // that the last loop overwrites.
        SpeakerOutput o{
            group, 0, {kNoRole, kNoRole, kNoRole, kNoRole}, std::min<int>(4, static_cast<int>(own.size()))};
        for (int i = 0; i < o.count; ++i)
            o.roles[static_cast<size_t>(i)] = RoleOf(own[static_cast<size_t>(i)]);
        for (int c : own) {
            o.role = RoleOf(c);
            outputs.push_back(o);
        }
    }
    return outputs;
}

// Expects a below b: 3 and 20 give 12, but 20 and 3 give kNoRole.
int PairRole(int a, int b) {
    static constexpr int kPairs[][3] = {{0, 1, 2},   {0, 3, 4}, {0, 20, 15}, {1, 3, 5},  {1, 7, 8},
                                        {1, 20, 16}, {3, 7, 9}, {3, 20, 12}, {7, 20, 17}};
    for (const auto& p : kPairs)
        if (p[0] == a && p[1] == b)
            return p[2];
    return kNoRole;
}

int TripleRole(int a, int b, int c) {
    static constexpr int kTriples[][4] = {{0, 1, 3, 6},   {0, 1, 20, 11}, {0, 3, 20, 13}, {1, 3, 7, 10},
                                          {1, 3, 20, 14}, {1, 7, 20, 18}, {3, 7, 20, 19}};
    for (const auto& t : kTriples)
        if (t[0] == a && t[1] == b && t[2] == c)
            return t[3];
    return kNoRole;
}

// Chooses the button by where the pair sits among the group's n drivers. Front drivers 0, 1, 3, 20
// in the super layout form pairs 2, 5 and 12, which land on buttons 0, 1 and 2. With the three
// front drivers 1, 3, 7 in the midwoofer layout, pairs 5 and 9 land on 0 and 2, the two pair
// buttons JoinedRoles reads for three drivers.
int CrossoverButtonIndex(int group, int pairRole, int n, int layout) {
    switch (pairRole) {
    case 12:
        return IsRearGroup(group) ? 1 : 2;
    case 5:
        if (IsRearGroup(group) || layout == kLayoutMidwoofer || n == 3)
            return n == 3 && layout == kLayoutSuper ? 2 : 0;
        return 1;
    case 16:
        return IsRearGroup(group) || group == 128 ? 0 : 2;
    case 9:
        return n == 3 ? 2 : 1;
    case 15:
    case 17:
        return 2;
    default:
        return 0;
    }
}

// Joining k drivers onto one output frees k - 1. Buttons 0 to 2 join a pair and save one, button 3
// joins three drivers and saves two, and button 4 joins four and saves three.
int ButtonSaving(int index) {
    return (index <= 1 ? 2 : index) - 1;
}

// Applies at most one join per call: the button for the whole set is tested before the pairs, and
// the first pair pressed wins. Lists of none, one or more than four drivers come back unchanged.
std::vector<int> JoinedRoles(const std::vector<int>& r, const std::array<int, kJoinButtons>& b) {
    // A join whose drivers make no known combination keeps them apart rather than lose them.
    auto pair = [&r](size_t i, std::vector<int> out) {
        const int p = PairRole(r[i], r[i + 1]);
        if (p == kNoRole)
            return r;
        // The caller passes the drivers left over, and the joined role goes in where the pair
        // stood. For 1, 3, 7, 20 with button 1, the pair 3 and 7 becomes 9, the rest is 1, 20, and
        // the result is 1, 9, 20, still ascending.
        out.insert(out.begin() + static_cast<long>(i), p);
        return out;
    };
    switch (r.size()) {
    case 1:
        return r;
    case 2:
        // A lone pair can be reported under button 0, 1 or 2 by CrossoverButtonIndex, so any of
        // the three has to join it.
        return b[0] || b[1] || b[2] ? pair(0, {}) : r;
    case 3:
        if (b[3]) {
            const int t = TripleRole(r[0], r[1], r[2]);
            return t == kNoRole ? r : std::vector<int>{t};
        }
        if (b[0])
            return pair(0, {r[2]});
        if (b[2])
            return pair(1, {r[0]});
        return r;
    case 4:
        if (b[4]) {
            if (r == std::vector<int>{1, 3, 7, 20})
                return {22};
            if (r == std::vector<int>{0, 1, 3, 20})
                return {21};
            return r;
        }
        if (b[0])
            return pair(0, {r[2], r[3]});
        if (b[1])
            return pair(1, {r[0], r[3]});
        if (b[2])
            return pair(2, {r[0], r[1]});
        return r;
    default:
        return r;
    }
}

// With FIR memory two limits apply together: nine outputs pass on a single unit only if no more
// than eight of them are not subwoofers. The limit of eight is the same for twin units, while the
// total doubles.
bool OverOutputLimit(bool firMemory, bool twin, int outputs, int nonSubwooferOutputs) {
    if (firMemory)
        return outputs > (twin ? 18 : 9) || nonSubwooferOutputs > 8;
    return outputs > (twin ? 26 : 13);
}

// Looks at the first 13 codes only. A single unsuitable role or any code in groups 192 and 224
// settles it at once; otherwise the count per group decides, with up to three outputs allowed on
// each front side and two on each rear side.
bool TarvisMismatch(const std::vector<int>& codes) {
    int count[9] = {};
    const size_t n = std::min<size_t>(codes.size(), 13);
    for (size_t i = 0; i < n; ++i) {
        const int group = GroupOf(codes[i]), role = RoleOf(codes[i]);
        const int position = group == 160   ? (role == 25 ? 6 : 5)
                             : group == 192 ? 7
                             : group == 224 ? 8
                                            : group >> 5;
        ++count[position];
        static constexpr int kFrontOdd[] = {0, 2, 4, 6, 7, 8, 9, 10, 11, 13, 15, 17, 18, 19, 21, 22};
        static constexpr int kRearOdd[] = {3, 5, 12, 14};
        const bool front = group == 0 || group == 32;
        if (front && std::find(std::begin(kFrontOdd), std::end(kFrontOdd), role) != std::end(kFrontOdd))
            return true;
        if (IsRearGroup(group) &&
            std::find(std::begin(kRearOdd), std::end(kRearOdd), role) != std::end(kRearOdd))
            return true;
        if (group == 192 || group == 224)
            return true;
    }
    return count[0] >= 4 || count[1] >= 4 || count[2] >= 3 || count[3] >= 3 || count[7] || count[8];
}

// Derives the join buttons from how many distinct positions serve how many drivers: fewer
// positions than drivers means some drivers share an output. Both role lists must be ascending,
// since neighbours are looked up with PairRole.
std::vector<ButtonChoice> AnalysisButtons(const int positions[12], const std::vector<int>& r,
                                          const std::vector<int>& s, int centreDrivers, bool firCrowded,
                                          int layout) {
    std::vector<ButtonChoice> out;
    // Each wanted position is kept once, so the size of the result counts distinct positions even
    // if one appears twice in the array.
    auto found = [positions](std::initializer_list<int> wanted) {
        std::vector<int> f;
        for (int c = 0; c < 12; ++c)
            if (std::find(wanted.begin(), wanted.end(), positions[c]) != wanted.end() &&
                std::find(f.begin(), f.end(), positions[c]) == f.end())
                f.push_back(positions[c]);
        return f;
    };
    auto has = [](const std::vector<int>& f, int index) {
        return std::find(f.begin(), f.end(), index) != f.end();
    };
    const std::vector<int> f = found({0, 6, 8, 10});
    const int n = static_cast<int>(r.size());
    auto front = [&](int pairRole, int m, int state) {
        out.push_back({0, CrossoverButtonIndex(0, pairRole, m, layout), state});
    };
    if (f.size() == 1 && (f[0] == 10 || f[0] == 0)) {
        if (n == 4)
            out.push_back({0, 4, 1});
        if (n == 3)
            out.push_back({0, 3, 1});
        for (int i = 0; i + 1 < n; ++i)
            front(PairRole(r[static_cast<size_t>(i)], r[static_cast<size_t>(i) + 1]), n, 0);
    } else if (f.size() == 1 && f[0] == 8) {
        if (n == 3) {
            out.push_back({0, 3, 1});
            front(2, 3, 0);
            front(5, 3, 0);
        } else if (n == 2 && r[0] == 0) {
            front(2, 2, 0);
        } else if (n == 2 && r[0] == 1) {
            front(5, 2, 0);
        }
    } else if (f.size() == 1 && f[0] == 6) {
        if (n == 2)
            front(2, 2, 1);
    } else if (f.size() == 2) {
        // Two positions for three drivers leave one pair sharing. For positions 6 and 8 with
        // drivers 0, 1, 3, pair 2 gives button 0, and JoinedRoles then yields 2, 3, one output for
        // each position.
        if (n == 3 && has(f, 6) && has(f, 8))
            front(2, 3, 1);
        else if (n == 3 && has(f, 6) && has(f, 10))
            front(12, 3, 1);
        else if (n == 3 && has(f, 8) && has(f, 10))
            front(5, 3, 1);
    } else if (f.size() == 3) {
        if (n == 4)
            front(17, 4, 1);
        else if (firCrowded)
            front(5, n, 1);
    }
    const std::vector<int> rr = found({2, 12, 14});
    const int m = static_cast<int>(s.size());
    if (rr.size() == 1 && (rr[0] == 14 || rr[0] == 2)) {
        if (m == 3)
            out.push_back({64, 3, 1});
        for (int i = 0; i + 1 < m; ++i) {
            const int p = PairRole(s[static_cast<size_t>(i)], s[static_cast<size_t>(i) + 1]);
            out.push_back({64, CrossoverButtonIndex(64, p, m, layout), 0});
        }
    } else if (rr.size() == 2) {
        if (m == 3)
            out.push_back({64, CrossoverButtonIndex(64, 12, 3, layout), 1});
        else if (firCrowded)
            out.push_back({64, CrossoverButtonIndex(64, 16, m, layout), 1});
    }
    const std::vector<int> c = found({4, 16, 17});
    // With one centre driver there is nothing to join, and the join would save an output
    // that was never there.
    if (centreDrivers == 2 && c.size() == 1 && (c[0] == 17 || c[0] == 4))
        out.push_back({128, 0, 1});
    return out;
}

// Numbers the visible slots upwards from 0, with a separate counter for each unit. On a single
// unit, two front slots per side become left 0, right 1, left 2, right 3. With twin units the left
// side takes 0, 1 on unit 0 and the right side 0, 1 on unit 1, with no partners between them.
// Slots holding a negative code keep channel -1.
Numbering NumberOutputs(const std::array<int, kSpeakerSlots>& code, bool twin, int twinCentre,
                        int twinSubwoofer) {
    Numbering n;
    n.channel.fill(-1);
    n.partner.fill(-1);
    n.unit.fill(0);
    auto visible = [&code](int slot) { return slot >= 0 && code[static_cast<size_t>(slot)] >= 0; };
    auto slotsOf = [&](int group) {
        std::vector<int> slots;
        for (int i = 0; i < kSpeakerSlots; ++i)
            if ((kSpeakerSlotCodes[static_cast<size_t>(i)] & 0xE0) == group && visible(i))
                slots.push_back(i);
        return slots;
    };
    auto take = [&n](int slot, int& counter, int unit) {
        n.channel[static_cast<size_t>(slot)] = counter++;
        n.unit[static_cast<size_t>(slot)] = unit;
    };
    auto pairs = [&](int group, int& counter) {
        for (int slot : slotsOf(group)) {
            take(slot, counter, twin && IsRightGroup(group) ? 1 : 0);
            if (twin)
                continue;
            // The right output sits next to its left one; a side without its mirror stands alone.
            const int mirror = SpeakerSlotOf(kSpeakerSlotCodes[static_cast<size_t>(slot)] + 0x21);
            if (!visible(mirror))
                continue;
            n.partner[static_cast<size_t>(slot)] = mirror;
            n.partner[static_cast<size_t>(mirror)] = slot;
            take(mirror, counter, 0);
        }
    };
    auto chain = [&](const std::vector<int>& slots, int& counter, int unit, bool partners) {
        int previous = -1;
        for (int slot : slots) {
            take(slot, counter, unit);
            if (partners && previous >= 0) {
                n.partner[static_cast<size_t>(slot)] = previous;
                n.partner[static_cast<size_t>(previous)] = slot;
            }
            previous = slot;
        }
    };
    int c0 = 0, c1 = 0;
    for (int left : {0, 64, 192}) {
        pairs(left, c0);
        if (twin)
            pairs(left + 32, c1);
    }
    const std::vector<int> centre = slotsOf(128), subs = slotsOf(160);
    auto numberSubs = [&] {
        if (!twin) {
            chain(subs, c0, 0, true);
        } else if (twinSubwoofer == 0 || twinSubwoofer == 1) {
            chain(subs, twinSubwoofer ? c1 : c0, twinSubwoofer, true);
        } else {
            // Split: the first subwoofer slot plays on the first unit, the second on the other.
            for (int slot : subs) {
                const bool second = kSpeakerSlotCodes[static_cast<size_t>(slot)] == 0xA1;
                take(slot, second ? c1 : c0, second ? 1 : 0);
            }
        }
    };
    auto numberCentre = [&] {
        const bool second = twin && twinCentre == 1;
        chain(centre, second ? c1 : c0, twin ? twinCentre : 0, true);
    };
    // The larger set goes first, and a tie puts the centre first. After four paired front outputs,
    // two subwoofers and one centre become 4, 5 and 6, so the subwoofer pair starts on an even
    // channel.
    if (subs.size() > centre.size()) {
        numberSubs();
        numberCentre();
    } else {
        numberCentre();
        numberSubs();
    }
    // A visible slot not reached above, such as a right slot without its left one on a single
    // unit, gets channel 0, because -1 is kept for slots without an output.
    for (int i = 0; i < kSpeakerSlots; ++i)
        if (visible(i) && n.channel[static_cast<size_t>(i)] < 0)
            n.channel[static_cast<size_t>(i)] = 0;
    return n;
}

// Call this only for a slot that has an output: the clamp lifts -1 to at least 0, and Duplicates
// would then count the slot. Other outputs are not moved out of the way, so a step can land on a
// channel already taken.
void StepChannel(Numbering& n, int slot, int delta, bool dualMono) {
    if (slot < 0 || slot >= kSpeakerSlots)
        return;
    const int partner = n.partner[static_cast<size_t>(slot)];
    auto& ch = n.channel;
    if (dualMono && partner >= 0) {
        const auto lower = static_cast<size_t>(std::min(slot, partner));
        const auto upper = static_cast<size_t>(std::max(slot, partner));
        // In dual mono either slot of a pair moves both by two channels, with the lower slot
        // leading: 4, 5 stepped up becomes 6, 7. The limit of 10 leaves room for the partner on
        // 11, and a pair that had been stepped apart is brought together again.
        ch[lower] = std::clamp(ch[lower] + 2 * delta, 0, 10);
        ch[upper] = ch[lower] + 1;
        return;
    }
    ch[static_cast<size_t>(slot)] = std::clamp(ch[static_cast<size_t>(slot)] + delta, 0, 12);
}

// Marks every output involved in a clash, not just the later one. The same channel number on
// different units is no clash, and slots at -1 are ignored.
std::array<bool, kSpeakerSlots> Duplicates(const Numbering& n) {
    std::array<bool, kSpeakerSlots> d{};
    for (size_t i = 0; i < kSpeakerSlots; ++i)
        for (size_t j = 0; j < kSpeakerSlots; ++j)
            if (i != j && n.channel[i] >= 0 && n.channel[i] == n.channel[j] && n.unit[i] == n.unit[j])
                d[i] = true;
    return d;
}

} // namespace app::wizard
