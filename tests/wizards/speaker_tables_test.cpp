// The speaker pages' rules as tables: icons offered, joins, limits, numbering.

#include "wizards/speaker_tables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace app::wizard {
namespace {

// Drops the states and keeps the codes in list order, for checks that only ask whether an icon is
// offered.
std::vector<int> Codes(const IconList& list) {
    std::vector<int> codes;
    for (const IconChoice& c : list.icons)
        codes.push_back(c.code);
    return codes;
}
// Gives the state of the first icon with this code, or -1 when the list does not offer it. An
// expected 0 therefore proves that the icon is present and off, not merely missing.
int StateOf(const IconList& list, int code) {
    for (const IconChoice& c : list.icons)
        if (c.code == code)
            return c.state;
    return -1;
}
bool Has(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Positions of a source: the listed indexes on the first inputs, the rest unused.
struct Source {
    // One entry per input. The constructor copies without checking a bound, so a list may hold at
    // most twelve positions.
    int p[12];
    explicit Source(std::initializer_list<int> used) {
        // The fill has to come first, so that inputs past the given list read as unused.
        // Source({0, 1}) ends as 0, 1 and ten times kNoPosition.
        std::fill(std::begin(p), std::end(p), kNoPosition);
        int i = 0;
        for (int u : used)
            p[i++] = u;
    }
};

// Takes each role apart and joins the drivers again, which must lead back to the same number. Role
// 5, for instance, holds drivers 1 and 3, so PairRole(1, 3) has to give 5.
TEST(SpeakerTables, EveryCombinationIsTheJoinOfItsDrivers) {
    for (int role = 0; role < 26; ++role) {
        const std::vector<int> d = DriversOfRole(role);
        SCOPED_TRACE(role);
        // The number of drivers picks the check. For four drivers only the roles 21 and 22 are
        // accepted. An empty list would land in the last branch and fail there, as it differs from
        // {role}.
        if (d.size() == 2)
            EXPECT_EQ(PairRole(d[0], d[1]), role);
        else if (d.size() == 3)
            EXPECT_EQ(TripleRole(d[0], d[1], d[2]), role);
        else if (d.size() == 4)
            EXPECT_TRUE(role == 21 || role == 22);
        else
            EXPECT_EQ(d, std::vector<int>{role}) << "a driver stands for itself";
    }
    // Super tweeter with midwoofer has no combined role, and adding the tweeter does not give one
    // either. Both calls must say so with kNoRole instead of naming a similar combination.
    EXPECT_EQ(PairRole(0, 7), kNoRole);
    EXPECT_EQ(TripleRole(0, 1, 7), kNoRole);
}

TEST(SpeakerTables, PartnersMirrorSidesAndTheSubwooferPair) {
    // A code is its group plus its driver, and the right side's group lies 32 above the left's: 84
    // is 64 + 20 and its mirror 116 is 96 + 20. The subwoofers 183 and 185 share group 160, so
    // they are a pair of their own. The single subwoofer and the centre have no partner, which is
    // -1.
    const int cases[][2] = {{1, 33},    {33, 1},    {84, 116}, {212, 244},
                            {183, 185}, {185, 183}, {184, -1}, {129, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(PartnerCode(c[0]), c[1]) << c[0];
}

TEST(SpeakerTables, IconListsByBuildLayoutAndMode) {
    // No input carries a position. The analysis flag, the second argument, stays false in this
    // test, so the lists come from the build and the layout.
    const Source none({});
    // Below the build of the new drivers: fifteen icons, no joins of the front rows.
    const IconList old = SpeakerIconList(true, false, kLayoutSuper, none.p, false);
    EXPECT_EQ(old.icons.size(), 15u);
    EXPECT_FALSE(old.buttonsAllowed);
    // Apart from the front drivers 0 and 7 with their mirrors, the list must also lack the rear
    // midranges 67 and 99 and the surrounds 212 and 244.
    for (int absent : {0, 7, 32, 39, 67, 99, 212, 244})
        EXPECT_FALSE(Has(Codes(old), absent)) << absent;
    // The layouts offer the super tweeter or the midwoofer.
    const IconList super = SpeakerIconList(false, false, kLayoutSuper, none.p, false);
    const IconList mid = SpeakerIconList(false, false, kLayoutMidwoofer, none.p, false);
    EXPECT_EQ(super.icons.size(), 19u);
    EXPECT_TRUE(Has(Codes(super), 0) && Has(Codes(super), 32) && !Has(Codes(super), 7));
    EXPECT_TRUE(Has(Codes(mid), 7) && Has(Codes(mid), 39) && !Has(Codes(mid), 0));
    EXPECT_TRUE(super.buttonsAllowed && mid.buttonsAllowed);
}

TEST(SpeakerTables, AnalysisIconsFollowTheSourceChannels) {
    // A full-range front pair only: woofers locked on, the other front drivers offered off.
    const Source full({0, 1});
    const IconList a = SpeakerIconList(false, true, kLayoutMidwoofer, full.p, false);
    EXPECT_TRUE(a.buttonsAllowed);
    EXPECT_EQ(a.layout, kLayoutMidwoofer);
    EXPECT_EQ(StateOf(a, 20), 1);
    EXPECT_EQ(StateOf(a, 52), 1);
    for (int code : {1, 3, 7, 33, 35, 39})
        EXPECT_EQ(StateOf(a, code), 0) << code;
    EXPECT_FALSE(Has(Codes(a), 84)) << "no rear channel, no rear icons";

    // Tweeter and woofer channels: layout 22, both locked on, the midrange offered; the
    // midwoofer only with a midrange channel too.
    const Source tw({6, 7, 10, 11});
    const IconList b = SpeakerIconList(false, true, kLayoutSuper, tw.p, false);
    // The call asked for kLayoutSuper, but the source decides here. A caller has to go on with the
    // layout in the result, not with the one it passed in.
    EXPECT_EQ(b.layout, kLayoutMidwoofer);
    EXPECT_FALSE(b.buttonsAllowed);
    EXPECT_EQ(StateOf(b, 1), 1);
    EXPECT_EQ(StateOf(b, 20), 1);
    EXPECT_EQ(StateOf(b, 3), 0);
    EXPECT_FALSE(Has(Codes(b), 7));
    const Source twm({6, 7, 8, 9, 10, 11});
    EXPECT_TRUE(Has(Codes(SpeakerIconList(false, true, kLayoutSuper, twm.p, false)), 7));
    // The source is the same as in the check above; the last argument alone takes the midwoofer
    // away.
    EXPECT_FALSE(Has(Codes(SpeakerIconList(false, true, kLayoutSuper, twm.p, true)), 7))
        << "crowded FIR memory";

    // A woofer channel alone stands for a full-range one.
    const Source woofer({10, 11});
    // Positions 10 and 11 by themselves allow the buttons, while the same two together with the
    // tweeters 6 and 7 did not.
    EXPECT_TRUE(SpeakerIconList(false, true, kLayoutSuper, woofer.p, false).buttonsAllowed);
    // Rear, centre and surround channels.
    const Source rest({0, 1, 2, 3, 17, 16, 18, 19});
    const IconList c = SpeakerIconList(false, true, kLayoutSuper, rest.p, false);
    // The rear on positions 2 and 3 follows the pattern of the full-range front: woofer 84 on,
    // tweeter 65 and midrange 67 offered but off. The centre, fed by 16 and 17, has both of its
    // drivers on.
    EXPECT_EQ(StateOf(c, 84), 1);
    EXPECT_EQ(StateOf(c, 65), 0);
    EXPECT_EQ(StateOf(c, 67), 0);
    EXPECT_EQ(StateOf(c, 129), 1);
    EXPECT_EQ(StateOf(c, 148), 1);
    EXPECT_EQ(StateOf(c, 212), 1);
    // The subwoofer's position 5 is not in the source, yet its icon is still offered, switched
    // off.
    EXPECT_EQ(StateOf(c, 184), 0);
}

// Both sources feed nine of the twelve inputs. Position 5 is the subwoofer, so the second source
// counts as eight, which puts the limit between eight and nine. Without the FIR flag even nine
// inputs are not crowded.
TEST(SpeakerTables, FirCrowdingCountsFedInputsButTheSubwoofer) {
    const Source nine({0, 1, 2, 3, 4, 6, 7, 8, 9});
    const Source eightAndSub({0, 1, 2, 3, 4, 6, 7, 8, 5});
    EXPECT_TRUE(FirCrowded(true, nine.p));
    EXPECT_FALSE(FirCrowded(false, nine.p));
    EXPECT_FALSE(FirCrowded(true, eightAndSub.p));
}

TEST(SpeakerTables, LayoutMenuRows) {
    // 0x25 is a row of the right side, with 0x20 added. A row without a layout choice, such as
    // 0x00, gives -1.
    EXPECT_EQ(LayoutRowType(0x02), 0);
    EXPECT_EQ(LayoutRowType(0x25), 1);
    EXPECT_EQ(LayoutRowType(0x06), 2);
    EXPECT_EQ(LayoutRowType(0x00), -1);
    EXPECT_EQ(LayoutMenuLabels(0), (std::array<int, 2>{33, 140}));
    // "Midwoofer" in row 0: the midwoofer on and the midrange off, both sides; the rest kept.
    const int cases[][4] = {{0, 22, 7, 1}, {0, 22, 3, 0}, {0, 22, 39, 1}, {0, 22, 1, -1},
                            {2, 21, 0, 1}, {2, 21, 1, 0}, {1, 21, 1, 1},  {0, 22, 84, -1}};
    // The columns are row type, chosen layout, icon code and wanted state, where -1 means that the
    // icon keeps its state. In {2, 21, 0, 1} layout 21 switches the super tweeter on, and the case
    // after it switches the tweeter off.
    for (const auto& c : cases)
        EXPECT_EQ(LayoutChoiceState(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[2];
}

TEST(SpeakerTables, OutputsRunLeftSideFirstAndHighestDriverFirst) {
    const std::vector<SpeakerOutput> o = OutputsOfIcons({52, 33, 20, 1, 184, 97, 65, 148});
    // The codes went in unsorted, so this order has to come from the function: groups 0 and 64,
    // then 32 and 96, then centre and subwoofer. Code 97 splits into group 96 and role 1.
    const int expected[][2] = {{0, 1}, {0, 20}, {64, 1}, {32, 1}, {32, 20}, {96, 1}, {128, 20}, {160, 24}};
    // A longer result would send the loop below past the end of expected, so a wrong count has to
    // end the test here.
    ASSERT_EQ(o.size(), 8u);
    for (size_t i = 0; i < o.size(); ++i) {
        EXPECT_EQ(o[i].group, expected[i][0]) << i;
        EXPECT_EQ(o[i].role, expected[i][1]) << i;
    }
    // Each output also carries the roles of its whole group: front left has 1 and 20, and the two
    // places left over hold kNoRole.
    EXPECT_EQ(o[0].count, 2);
    EXPECT_EQ(o[0].roles, (std::array<int, 4>{1, 20, kNoRole, kNoRole}));
}

TEST(SpeakerTables, JoinButtonIndexes) {
    // group, pair role, drivers, layout, index
    const int cases[][5] = {{0, 12, 3, 21, 2},  {64, 12, 2, 21, 1}, {0, 5, 3, 21, 2},  {0, 5, 3, 22, 0},
                            {0, 5, 4, 21, 1},   {64, 5, 2, 21, 0},  {0, 16, 2, 21, 2}, {128, 16, 2, 21, 0},
                            {64, 16, 2, 22, 0}, {0, 9, 3, 22, 2},   {0, 9, 4, 22, 1},  {0, 17, 4, 22, 2},
                            {0, 2, 2, 21, 0}};
    // One role can sit on different buttons. Tweeter with midrange, role 5, is index 2 among three
    // front drivers in layout 21, 0 in layout 22 and 1 among four drivers. The group matters too:
    // role 16 for two drivers is index 2 in group 0 but 0 in group 128.
    for (const auto& c : cases)
        EXPECT_EQ(CrossoverButtonIndex(c[0], c[1], c[2], c[3]), c[4]) << c[0] << " " << c[1] << " " << c[2];
}

TEST(SpeakerTables, JoinedRolesByButtons) {
    using B = std::array<int, kJoinButtons>;
    struct Case {
        std::vector<int> drivers;
        // One flag per button: 0 joins the two highest drivers, 1 the middle pair of four, 2 the
        // two lowest, 3 a triple and 4 all four. With drivers 1, 3 and 20, flag 0 gives {5, 20}
        // and flag 2 gives {1, 12}.
        B b;
        std::vector<int> roles;
    };
    const Case cases[] = {
        {{1, 3, 20}, {1, 0, 0, 0, 0}, {5, 20}},
        {{1, 3, 20}, {0, 0, 1, 0, 0}, {1, 12}},
        {{1, 3, 20}, {0, 0, 0, 1, 0}, {14}},
        {{1, 3, 20}, {0, 0, 0, 0, 0}, {1, 3, 20}},
        {{1, 20}, {0, 0, 1, 0, 0}, {16}},
        {{1, 20}, {0, 0, 0, 0, 0}, {1, 20}},
        {{1, 3, 7, 20}, {0, 0, 0, 0, 1}, {22}},
        {{0, 1, 3, 20}, {0, 0, 0, 0, 1}, {21}},
        {{1, 3, 7, 20}, {0, 1, 0, 0, 0}, {1, 9, 20}},
        {{1, 3, 7, 20}, {0, 0, 1, 0, 0}, {1, 3, 17}},
        // Joins that name no combination keep their drivers instead of losing them.
        {{0, 1, 3, 7}, {0, 0, 0, 0, 1}, {0, 1, 3, 7}},
        {{0, 7}, {1, 0, 0, 0, 0}, {0, 7}},
        {{0, 1, 7}, {0, 0, 0, 1, 0}, {0, 1, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinedRoles(c.drivers, c.b), c.roles)
            << c.drivers.size() << " drivers, first " << c.drivers[0];
}

TEST(SpeakerTables, OutputLimit) {
    // fir, twin, outputs, non-subwoofer outputs, over
    const int cases[][5] = {{1, 0, 10, 8, 1},  {1, 0, 9, 9, 1},   {1, 0, 9, 8, 0},   {0, 0, 14, 12, 1},
                            {0, 0, 13, 13, 0}, {0, 1, 26, 24, 0}, {0, 1, 27, 24, 1}, {1, 1, 18, 8, 0},
                            {1, 1, 19, 8, 1},  {1, 1, 12, 9, 1}};
    // A FIR memory has two limits, nine outputs in all and eight without the subwoofers: 10/8
    // breaks the first, 9/9 the second, and 9/8 passes. Without FIR the total is 13. Twin units
    // double the totals to 18 and 26, but 12/9 still fails, so the limit of eight does not double.
    for (const auto& c : cases)
        EXPECT_EQ(OverOutputLimit(c[0], c[1], c[2], c[3]), c[4] != 0)
            << c[0] << c[1] << " " << c[2] << "/" << c[3];
}

TEST(SpeakerTables, MeasurementInterfaceSuitsPlainConfigurations) {
    struct Case {
        std::vector<int> codes;
        bool mismatch;
    };
    // The first list sits right at both limits, with three outputs in group 0 and two in group 64.
    // In the last one the surround 212 stands in fourteenth place, so it no longer causes a
    // mismatch.
    const Case cases[] = {
        {{1, 3, 20, 33, 35, 52, 65, 84, 97, 116, 148, 129, 184}, false},
        {{5, 20, 37, 52, 80, 112}, false},
        {{0, 1, 20, 32, 33, 52}, true},     // super tweeter
        {{7, 20, 39, 52}, true},            // midwoofer
        {{1, 20, 33, 52, 67, 99}, true},    // rear midrange
        {{1, 20, 33, 52, 212, 244}, true},  // surround
        {{1, 3, 20, 16, 33, 52}, true},     // four outputs front left
        {{65, 84, 80, 97, 116, 112}, true}, // three outputs a rear side
        {{1, 20, 33, 52, 183, 185, 184}, false},
        // Only the first 13 outputs count.
        {{1, 20, 33, 52, 65, 84, 97, 116, 129, 148, 183, 185, 184, 212}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TarvisMismatch(c.codes), c.mismatch) << c.codes.size() << " outputs, first " << c.codes[0];
}

TEST(SpeakerTables, AnalysisJoinsFollowTheSource) {
    // Searches from the back, so the last entry decides when a button is listed more than once. -1
    // means that the button has no entry, which differs from 0, listed and off.
    auto find = [](const std::vector<ButtonChoice>& v, int group, int index) {
        for (auto it = v.rbegin(); it != v.rend(); ++it)
            if (it->group == group && it->index == index)
                return it->state;
        return -1;
    };
    // One full-range channel feeding three drivers: all three on one output, the pairs off.
    const Source full({0, 1});
    // The two lists are the front and the rear drivers, and the number after them counts the
    // centre drivers. It is 0 here, so group 128 must get no entry.
    const auto a = AnalysisButtons(full.p, {1, 3, 20}, {}, 0, false, kLayoutMidwoofer);
    EXPECT_EQ(find(a, 0, 3), 1);
    EXPECT_EQ(find(a, 0, 0), 0);
    EXPECT_EQ(find(a, 0, 2), 0);
    EXPECT_EQ(find(a, 128, 0), -1);
    // Tweeter and woofer channels with a midrange driver: the midrange joins the woofer.
    const Source tw({6, 7, 10, 11, 17});
    const auto b = AnalysisButtons(tw.p, {1, 3, 20}, {}, 2, false, kLayoutMidwoofer);
    EXPECT_EQ(find(b, 0, 2), 1);
    EXPECT_EQ(find(b, 128, 0), 1) << "a centre woofer channel joins the centre drivers";
    EXPECT_EQ(find(AnalysisButtons(tw.p, {1, 3, 20}, {}, 1, false, kLayoutMidwoofer), 128, 0), -1)
        << "one centre driver has nothing to join";
    // Rear full range on tweeter and woofer: the rear pair shown off.
    const Source rear({2, 3});
    const auto c = AnalysisButtons(rear.p, {}, {1, 20}, 0, false, kLayoutSuper);
    EXPECT_EQ(find(c, 64, 0), 0);
}

TEST(ChannelNumbering, PairsThenCentreAndSubwoofers) {
    std::array<int, kSpeakerSlots> code;
    // -1 marks an empty slot. Front left starts at slot 0, front right at 4, rear left at 8 and
    // rear right at 11; the centre woofer is in 15 and the subwoofers are in 16 and 17.
    code.fill(-1);
    // Two front pairs and a subwoofer.
    code[0] = 20, code[1] = 1, code[4] = 52, code[5] = 33, code[16] = 184;
    Numbering n = NumberOutputs(code, false, 0, 0);
    // Channels count from 0 and go across the sides before the next driver: the woofers in slots 0
    // and 4 take 0 and 1, the tweeters in 1 and 5 take 2 and 3, and the subwoofer follows on 4.
    EXPECT_EQ(n.channel[0], 0);
    EXPECT_EQ(n.channel[4], 1);
    EXPECT_EQ(n.channel[1], 2);
    EXPECT_EQ(n.channel[5], 3);
    EXPECT_EQ(n.channel[16], 4);
    // A partner is the slot, not the channel, of the same driver on the other side, and it is set
    // in both directions.
    EXPECT_EQ(n.partner[0], 4);
    EXPECT_EQ(n.partner[5], 1);
    EXPECT_EQ(n.channel[2], -1);

    // Two subwoofers and one centre: subwoofers first; one of each: the centre first.
    code.fill(-1);
    code[15] = 148, code[16] = 183, code[17] = 185;
    n = NumberOutputs(code, false, 0, 0);
    EXPECT_EQ(n.channel[16], 0);
    EXPECT_EQ(n.channel[17], 1);
    EXPECT_EQ(n.channel[15], 2);
    EXPECT_EQ(n.partner[16], 17);
    code[17] = -1;
    n = NumberOutputs(code, false, 0, 0);
    EXPECT_EQ(n.channel[15], 0);
    EXPECT_EQ(n.channel[16], 1);
}

TEST(ChannelNumbering, TwinUnitsCountApart) {
    std::array<int, kSpeakerSlots> code;
    code.fill(-1);
    code[0] = 20, code[1] = 1, code[4] = 52, code[5] = 33, code[8] = 84, code[11] = 116, code[15] = 148,
    code[16] = 183, code[17] = 185;
    // Centre on the second unit, subwoofers split.
    const Numbering n = NumberOutputs(code, true, 1, 2);
    // Each row is slot, channel, unit. The left side takes channels 0 to 2 on unit 0 and the right
    // side 0 to 2 on unit 1. The split subwoofers follow on 3 of each unit, and the centre takes 4
    // on unit 1.
    const int expected[][3] = {{0, 0, 0},  {1, 1, 0},  {4, 0, 1},  {5, 1, 1}, {8, 2, 0},
                               {11, 2, 1}, {16, 3, 0}, {17, 3, 1}, {15, 4, 1}};
    for (const auto& e : expected) {
        EXPECT_EQ(n.channel[static_cast<size_t>(e[0])], e[1]) << "slot " << e[0];
        EXPECT_EQ(n.unit[static_cast<size_t>(e[0])], e[2]) << "slot " << e[0];
    }
    EXPECT_EQ(n.partner[0], -1) << "no pairs across units";
    EXPECT_EQ(n.partner[16], -1);
    // Slots 0 and 4 both hold channel 0, but a clash needs the same unit as well. The empty slots,
    // which all hold -1, must not count as duplicates either.
    const std::array<bool, kSpeakerSlots> dup = Duplicates(n);
    EXPECT_EQ(std::count(dup.begin(), dup.end(), true), 0) << "equal numbers on two units are fine";
    // Subwoofers and centre both on the first unit: the subwoofers (more of them) first.
    const Numbering m = NumberOutputs(code, true, 0, 0);
    // The left side already holds channels 0 to 2 of unit 0, so counting goes on from 3. On one
    // unit the two subwoofers are partners again.
    EXPECT_EQ(m.channel[16], 3);
    EXPECT_EQ(m.channel[17], 4);
    EXPECT_EQ(m.channel[15], 5);
    EXPECT_EQ(m.partner[16], 17);
}

TEST(ChannelNumbering, StepsStopAtTheEnds) {
    std::array<int, kSpeakerSlots> code;
    code.fill(-1);
    code[0] = 20, code[4] = 52, code[16] = 184;
    Numbering n = NumberOutputs(code, false, 0, 0);
    // Stepping slot 4 takes its partner along, two channels at a time. From 0 and 1 the pair
    // reaches 10 and 11 after five steps, and the other three must change nothing, as 12 is the
    // last channel.
    for (int i = 0; i < 8; ++i)
        StepChannel(n, 4, 1, true);
    EXPECT_EQ(n.channel[0], 10) << "the lower slot of a pair stops at 11";
    EXPECT_EQ(n.channel[4], 11);
    for (int i = 0; i < 20; ++i)
        StepChannel(n, 16, 1, true);
    EXPECT_EQ(n.channel[16], 12) << "a single slot stops at 13";
    StepChannel(n, 4, 1, false);
    EXPECT_EQ(n.channel[4], 12) << "with dual mono off a pair member moves alone";
    // Slot 4 has just moved onto channel 12, where the subwoofer stands. Both slots of a clash are
    // marked, while slot 0, left behind on 10, is not.
    const std::array<bool, kSpeakerSlots> dup = Duplicates(n);
    EXPECT_TRUE(dup[4] && dup[16] && !dup[0]);
    n.channel[16] = 0;
    StepChannel(n, 16, -1, true);
    EXPECT_EQ(n.channel[16], 0) << "channel 1 stepped down stays";
}

} // namespace
} // namespace app::wizard
