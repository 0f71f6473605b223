// Operations of the whole model: construction, the default setup, selection
// and linking, levels, distances and trims, memories.
#include "model/setup/setup_model.h"
#include "model/setup/speaker_codes.h"
#include "tests/model_setup/setup_recorder.h"

#include <gtest/gtest.h>

namespace {

// A model bound to its recorder, with the default setup of the given firmware type.
struct Bench {
    // The recorder's model pointer and firmware type are set before the default setup runs, so
    // anything the setup asks of its host already sees both. Passing false leaves the model as its
    // constructor built it.
    explicit Bench(int firmwareType = 1, bool defaults = true) : model(&host, 1, firmwareType) {
        host.model = &model;
        host.firmwareType = firmwareType;
        if (defaults)
            model.ApplyDefaultSetup(firmwareType);
    }
    OutputChannel& Out(int i) { return *model.outputs[i]; }
    int Code(int i) { return model.outputs[i]->speakerCode; }

    // Must stay declared before the model: members are built in declaration order and the model
    // receives the recorder's address. Destruction runs the other way round, so the recorder also
    // outlives the model.
    SetupRecorder host;
    SetupModel model;
};

// Works without Bench and without the default setup, so the values checked are those left by the
// constructor alone.
TEST(SetupModelConstruction, HoldsTheDefaults) {
    SetupRecorder host;
    host.useRvox = 1;
    // Set before the model exists because the constructor reads the host's settings. The 0 given
    // here comes back as bank->pcMode 0, although a bank built on its own starts at 1.
    host.powerPcMode = 0;
    SetupModel model(&host, 3, 2);
    EXPECT_EQ(model.swMode, 3);
    EXPECT_EQ(model.startSwMode, 3);
    EXPECT_EQ(model.firmwareType, 2);
    EXPECT_EQ(model.currentMemory, 0);
    EXPECT_EQ(model.lastNormalMemory, 1);
    EXPECT_EQ(model.allPassEnabled, 0);
    EXPECT_EQ(model.channelValues[12], 0);
    EXPECT_EQ(model.wifi.enabled, 1);
    EXPECT_EQ(model.wifi.options[2], 1);
    EXPECT_EQ(model.bank->pcMode, 0);
    EXPECT_EQ(host.settingsRead.front(), "PowerPCMode");
    for (int i = 0; i < SetupModel::kOutputs; ++i) {
        EXPECT_EQ(model.outputs[i]->used, 0);
        // 0x120E is 0x1200 plus group 0 plus role 14, the code of an output that has no speaker
        // yet.
        EXPECT_EQ(model.configOutputs[i]->speakerCode, 0x120E);
    }
    // Nine positions share eight groups: 160 occurs twice because positions 5 and 6 are both
    // subwoofers. An index therefore can't be turned into a group by multiplying with 32 beyond
    // position 5.
    const int groups[9] = {0, 32, 64, 96, 128, 160, 160, 192, 224};
    for (int p = 0; p < 9; ++p) {
        EXPECT_EQ(model.positions[p]->positionIndex, p);
        EXPECT_EQ(model.positions[p]->group, groups[p]);
        EXPECT_EQ(model.positions[p]->slots[3].linkFlag, 1);
    }
    EXPECT_EQ(std::u16string(model.positions[8]->name), u"Surround Right");
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(model.sources[s]->sourceIndex, s);
        EXPECT_EQ(model.configSources[s]->available, 0);
    }
    EXPECT_EQ(model.GetActiveSource(), nullptr);
    EXPECT_EQ(model.GetChannelListSize(1), 18);
    EXPECT_EQ(model.GetChannelListSize(0), 26);
    // Changing the mode halves both list sizes, 18 to 9 and 26 to 13.
    model.SetMode(1, 1);
    EXPECT_EQ(model.GetChannelListSize(1), 9);
    EXPECT_EQ(model.GetChannelListSize(0), 13);

    // A reset builds fresh members; the scalars and the WiFi-module record stay.
    model.outputs[0]->used = 1;
    model.currentMemory = 4;
    model.wifi.port = 99;
    model.Reset();
    EXPECT_EQ(model.outputs[0]->used, 0);
    EXPECT_EQ(model.currentMemory, 4);
    EXPECT_EQ(model.wifi.port, 99);
}

TEST(SetupModelDefaults, IirLayout) {
    Bench b(1);
    // Outputs are ordered by position, channel numbers are not: output 0 is channel 4 and output 9
    // is channel 7. Calls that take a channel number, and arrays indexed by it, need this table to
    // be read correctly.
    const int channels[13] = {4, 2, 0, 5, 3, 1, 8, 6, 9, 7, 10, 11, 12};
    const int groups[13] = {0, 0, 0, 32, 32, 32, 64, 64, 96, 96, 128, 128, 160};
    // Role 1 is a tweeter, 3 a midrange, 20 a woofer and 24 the single subwoofer. The front sides
    // are three-way, the rear sides and the centre two-way.
    const int roles[13] = {1, 3, 20, 1, 3, 20, 1, 20, 1, 20, 1, 20, 24};
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.Out(i).used, 1);
        EXPECT_EQ(b.Out(i).channelNumber, channels[i]);
        EXPECT_EQ(b.Out(i).group, groups[i]);
        EXPECT_EQ(b.Out(i).role, roles[i]);
        EXPECT_EQ(b.Out(i).blocks[6].level, -3.0);
    }
    EXPECT_EQ(b.Out(13).used, 0);
    // Crossovers follow the roles of each position.
    const struct {
        // Neighbouring ways share a corner. On the front side the tweeter starts at 5000 where the
        // midrange ends, and the midrange starts at 500 where the woofer ends. In these rows pass
        // type 2 is the top way, 3 a band between two others and 1 the lowest way. The rear
        // tweeter is the exception, with type 3 and a ceiling of 9000.
        int output, pass;
        double lp, hp;
    } crossovers[] = {{0, 2, 16000, 5000}, {1, 3, 5000, 500}, {2, 1, 500, 50},
                      {6, 3, 9000, 5000},  {7, 1, 5000, 50},  {12, 1, 150, 50}};
    for (const auto& c : crossovers) {
        const IirCrossover& iir = *b.Out(c.output).blocks[0].iir;
        EXPECT_EQ(iir.passType, c.pass) << c.output;
        EXPECT_EQ(iir.lowPassFrequency, c.lp) << c.output;
        EXPECT_EQ(iir.highPassFrequency, c.hp) << c.output;
        EXPECT_EQ(b.Out(c.output).blocks[0].fir->passType, c.pass) << c.output;
    }
    // Front Left woofer alone is selected, current and linked.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(b.Out(i).selected, i == 2 ? 1 : 0);
        EXPECT_EQ(b.Out(i).current, i == 2 ? 1 : 0);
    }
    // The current output counts as linked to itself.
    EXPECT_EQ(b.Out(2).linked, 1);
    const InputEq& master = *b.model.sources[0];
    EXPECT_EQ(master.inputMode, 1);
    EXPECT_EQ(master.table12[3], 3);
    EXPECT_EQ(master.inputs[3].used, 1);
    EXPECT_EQ(master.hiLevelPowerOn, 1);
    EXPECT_EQ(b.model.GetActiveSource(), b.model.sources[0].get());
    EXPECT_EQ(b.model.sources[3]->available, 1);
    EXPECT_EQ(b.model.positions[0]->roles[2], 20);
    // Front Left has three roles, so the fourth slot holds 31, the mark of an empty one.
    EXPECT_EQ(b.model.positions[0]->roles[3], 31);
    EXPECT_EQ(b.model.positions[5]->inUse, 1);
    EXPECT_EQ(b.model.positions[7]->inUse, 0);
    EXPECT_EQ(b.model.positions[1]->slots[3].peq->sections[4].type, 2);
    EXPECT_EQ(b.model.bank->memories[5]->firMode, 0);
    EXPECT_EQ(b.model.bank->twinLinkB, 2);
    EXPECT_EQ(b.model.bank->twinLinkA, 0);
    EXPECT_EQ(b.model.CountFreeOutputs(0), 4);
}

// With firmware type 2 the six front outputs are followed directly by the subwoofer at index 6, so
// index 7 is already free. The IIR layout has a rear tweeter at index 6 instead.
TEST(SetupModelDefaults, FirLayoutHasOneSubwooferAndReducedSections) {
    Bench b(2);
    EXPECT_EQ(b.Out(6).group, 160);
    EXPECT_EQ(b.Out(6).channelNumber, 6);
    EXPECT_EQ(b.Out(7).used, 0);
    EXPECT_EQ(b.model.bank->memories[3]->firMode, 1);
    const ParametricEq13& peq = *b.model.positions[0]->slots[3].peq;
    // Section 2 stays on in the reduced set, while sections 4 and 8 are off and section 4 also
    // changes to type 5.
    EXPECT_EQ(peq.sections[2].enabled, 1);
    EXPECT_EQ(peq.sections[4].type, 5);
    EXPECT_EQ(peq.sections[4].enabled, 0);
    EXPECT_EQ(peq.sections[8].enabled, 0);
}

TEST(SetupModelSelection, TogglingKeepsOneSelectedAndAtMostThirteen) {
    Bench b;
    // Output 2 is the only one selected, so toggling it is refused with 0; the selection may not
    // become empty.
    EXPECT_EQ(b.model.ToggleOutputSelection(b.Code(2)), 0);
    EXPECT_EQ(b.Out(2).selected, 1);

    // An output added to the selection also becomes the current one.
    EXPECT_EQ(b.model.ToggleOutputSelection(b.Code(0)), 1);
    EXPECT_EQ(b.Out(0).selected, 1);
    EXPECT_EQ(b.Out(0).current, 1);
    EXPECT_EQ(b.Out(2).linked, 1); // same group as the current output
    // Deselecting the current output hands that part back to output 2, the one still selected.
    EXPECT_EQ(b.model.ToggleOutputSelection(b.Code(0)), 1);
    EXPECT_EQ(b.Out(0).selected, 0);
    EXPECT_EQ(b.Out(2).current, 1);

    // An output that is off in the current memory is no target.
    b.Out(1).blocks[0].off = 1;
    EXPECT_EQ(b.model.ToggleOutputSelection(b.Code(1)), 0);
    EXPECT_EQ(b.model.SelectOnlyOutput(b.Code(1)), 0);
    EXPECT_EQ(b.Out(1).selected, 0);
    EXPECT_EQ(b.Out(2).selected, 1);
    // Switched on again so that the loop below can bring the selection to thirteen.
    b.Out(1).blocks[0].off = 0;

    const int roles[] = {3};
    // Adds a fourteenth output as the centre's midrange. Its code, 0x1200 + 128 + 3, differs from
    // those of outputs 10 and 11, so the lookup by code finds this one.
    b.Out(13).AssignSpeaker(-1, 13, 128, 3, roles, 1, 0);
    for (int i = 0; i < 13; ++i) {
        // Output 2 is still selected, and toggling it here would take it out again.
        if (i != 2) {
            EXPECT_EQ(b.model.ToggleOutputSelection(b.Code(i)), 1) << i;
        }
    }
    // Twelve toggles plus output 2 make thirteen selected outputs, so the next one is turned down.
    // This refusal, like the earlier ones, shows no message to the user.
    EXPECT_EQ(b.model.ToggleOutputSelection(b.Code(13)), 0);
    EXPECT_EQ(b.Out(13).selected, 0);
    EXPECT_EQ(b.host.messages.size(), 0u);
}

TEST(SetupModelSelection, SurroundOnlyInsideThePassThroughMemory) {
    Bench b;
    const int roles[] = {1};
    // Group 192 is the left Surround side, which the default setup leaves empty.
    b.Out(13).AssignSpeaker(-1, 13, 192, 1, roles, 1, 0);
    EXPECT_EQ(b.model.SelectOnlyOutput(b.Code(13)), 0);
    EXPECT_EQ(b.model.ToggleOutputSelection(b.Code(13)), 0);
    // Each of the two refused calls posts message 88, unlike the silent refusals for a full
    // selection or an output that is off.
    EXPECT_EQ(b.host.messages, (std::vector<int>{88, 88}));
    EXPECT_EQ(b.Out(2).selected, 1);

    b.model.bank->passThroughFlag = 1;
    // The current memory is 0, so with the flag set and this number equal to it the model is
    // inside the pass-through memory.
    b.model.bank->passThroughMemory = 0;
    EXPECT_EQ(b.model.SelectOnlyOutput(b.Code(13)), 1);
    EXPECT_EQ(b.Out(13).current, 1);
    EXPECT_EQ(b.Out(2).selected, 0);
    // Inside that memory the argument 1 changes nothing: the Surround output is returned itself.
    EXPECT_EQ(b.model.GetCurrentOutput(1), &b.Out(13));

    // Outside the pass-through memory a current Surround output stands for the
    // rear output of the first role of its side.
    b.model.bank->passThroughFlag = 0;
    // Left Surround, group 192, maps to the left rear, group 64, whose first role is the tweeter
    // at output 6. The argument 0 asks for the real current output and skips the substitution.
    EXPECT_EQ(b.model.GetCurrentOutput(1), &b.Out(6));
    EXPECT_EQ(b.model.GetCurrentOutput(0), &b.Out(13));
    EXPECT_EQ(b.model.GetCurrentInputChannelEq(), b.model.positions[2].get());
    int position = -1, index = -1, surround = -1;
    b.model.GetEqPositionOfOutput(&b.Out(13), &position, &index, &surround);
    // Position 2 is the left rear, not the output's own Surround position, and the last result is
    // 1 to tell the caller that this replacement took place.
    EXPECT_EQ(position, 2);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(surround, 1);
}

TEST(SetupModelSelection, CurrentOutputLinksItsSide) {
    Bench b;
    // Together with output 2, selected by default, this gives a selection with members on the
    // front left, front right, centre and subwoofer.
    for (int i : {0, 10, 12, 3})
        b.Out(i).selected = 1;
    EXPECT_EQ(b.model.SetCurrentOutput(b.Code(2)), 0); // already current: nothing changes
    b.model.SetCurrentOutput(b.Code(0));
    EXPECT_EQ(b.Out(2).linked, 1);  // same group
    EXPECT_EQ(b.Out(12).linked, 1); // subwoofer role 24 follows every group
    EXPECT_EQ(b.Out(10).linked, 0);
    EXPECT_EQ(b.Out(3).linked, 0);
    // The link works in the other direction too: with the subwoofer current, the selected outputs
    // of the other groups follow it.
    b.model.SetCurrentOutput(b.Code(12));
    for (int i : {0, 2, 10, 3})
        EXPECT_EQ(b.Out(i).linked, 1) << i;
    b.model.SetCurrentOutput(b.Code(10));
    EXPECT_EQ(b.Out(12).linked, 1); // the centre drives the subwoofer
    EXPECT_EQ(b.Out(0).linked, 0);

    EXPECT_EQ(b.model.SetActiveSource(2), 1);
    // Making a source active clears the flag of the previous one.
    EXPECT_EQ(b.model.sources[0]->active, 0);
    b.model.sources[1]->available = 0;
    // A source that isn't available is refused with 0, and source 2 stays active.
    EXPECT_EQ(b.model.SetActiveSource(1), 0);
    EXPECT_EQ(b.model.sources[2]->active, 1);
    EXPECT_EQ(b.model.SetOutputSwitchB(b.Code(3), 1), 1);
    EXPECT_EQ(b.Out(3).switchB, 1);
    // 0x1299 is group 128 with role 25. No output of this setup has that code, so the call reports
    // 0.
    EXPECT_EQ(b.model.SetOutputSwitchA(0x1299, 1), 0);
}

TEST(SetupModelLookups, PositionsPartnersAndLevels) {
    Bench b;
    // The index counts ways from the lowest upward: woofer 0, midrange 1, tweeter 2 on a three-way
    // side, and woofer 0, tweeter 1 on a two-way side.
    const struct { int output, index; } indexes[] = {{2, 0}, {1, 1}, {0, 2}, {7, 0}, {6, 1}};
    for (const auto& c : indexes) {
        int position = -1, index = -1, surround = -1;
        b.model.GetEqPositionOfOutput(&b.Out(c.output), &position, &index, &surround);
        EXPECT_EQ(position, b.Out(c.output).positionIndex);
        EXPECT_EQ(index, c.index) << c.output;
        EXPECT_EQ(surround, 0);
    }
    // 77 is a marker. Channel 40 belongs to no output, and the position keeps its value, so a
    // caller has to preset it to notice the miss.
    int position = 77;
    int index = 77, surround = 77;
    b.model.GetEqPositionOfChannel(40, &position, &index, &surround);
    EXPECT_EQ(position, 77);

    // The centre has no pair. Positions 5 and 6, and 7 and 8, pair up with each other.
    EXPECT_EQ(b.model.FindPairedInputChannelEq(b.model.positions[4].get()), nullptr);
    EXPECT_EQ(b.model.FindPairedInputChannelEq(b.model.positions[5].get()), b.model.positions[6].get());
    EXPECT_EQ(b.model.FindPairedInputChannelEq(b.model.positions[8].get()), b.model.positions[7].get());
    EXPECT_EQ(b.model.FindStereoPartner(&b.Out(0)), &b.Out(3));
    EXPECT_EQ(b.model.FindStereoPartner(&b.Out(12)), nullptr);
    EXPECT_EQ(b.model.FindOutputByChannel(7), &b.Out(9));
    // Only the low byte decides: 0x7701 + 32 is 0x7721, and 0x21 is group 32 with role 1, the
    // front right tweeter, despite the foreign high byte.
    EXPECT_EQ(b.model.FindOutputByCode(0x7701 + 32), &b.Out(3));

    // The flag is set directly, so output 3, the stereo partner of output 0, is current without
    // SetCurrentOutput recomputing any links.
    b.Out(3).current = 1;
    EXPECT_EQ(b.model.IsEqPartnerCurrent(2, &b.Out(0), 1), 1);
    EXPECT_EQ(b.model.IsEqPartnerCurrent(2, &b.Out(0), 0), 1);
    EXPECT_EQ(b.model.IsEqPartnerCurrent(2, &b.Out(0), 2), 0);
    // Clears both links of memory 2, the output's own and that of its position, after which the
    // partner no longer counts for either argument, 1 or 0.
    b.Out(0).blocks[2].eqLink = 0;
    b.model.positions[0]->slots[2].linkFlag = 0;
    EXPECT_EQ(b.model.IsEqPartnerCurrent(2, &b.Out(0), 1), 0);
    EXPECT_EQ(b.model.IsEqPartnerCurrent(2, &b.Out(0), 0), 0);
    EXPECT_EQ(b.model.IsEqPartnerSelected(3, &b.Out(1), 1), 0);
    // Output 4 is the front right midrange, the partner of output 1. Selecting it is what turns
    // the answer from 0 to 1.
    b.Out(4).selected = 1;
    EXPECT_EQ(b.model.IsEqPartnerSelected(3, &b.Out(1), 1), 1);

    b.model.currentMemory = 5;
    // Channel 7 is output 9, and the level is read from the current memory, now 5.
    b.Out(9).blocks[5].level = -12.0;
    EXPECT_EQ(b.model.GetOutputLevel(7, 0), -12.0);
    EXPECT_EQ(b.model.GetOutputLevel(7, 1), 0.0);
}

TEST(SetupModelLevels, LinkedChannelsMoveTogetherWithinTheirRange) {
    Bench b;
    // Links are indexed by channel number, not by output index.
    int links[13] = {};
    links[4] = links[2] = links[0] = 1; // outputs 0, 1, 2 of Front Left
    auto levels = [&](double a, double c, double d) {
        b.Out(0).blocks[0].level = a;
        b.Out(1).blocks[0].level = c;
        b.Out(2).blocks[0].level = d;
    };
    levels(-3.0, -20.0, -10.0);
    int changed[13] = {};
    double out = 0.0;
    // Going from -3.0 to -6.37 is a change of -3.37, which takes effect as -3.3, cut to tenths and
    // not rounded. All three levels move by it, and the last argument receives the change, not the
    // new level.
    EXPECT_EQ(b.model.SetLinkedOutputLevel(4, -6.37, 0, links, changed, &out), 1);
    EXPECT_NEAR(out, -3.3, 1e-12);
    EXPECT_NEAR(b.Out(0).blocks[0].level, -6.3, 1e-12);
    EXPECT_NEAR(b.Out(1).blocks[0].level, -23.3, 1e-12);
    EXPECT_NEAR(b.Out(2).blocks[0].level, -13.3, 1e-12);
    EXPECT_EQ(changed[0] + changed[2] + changed[4], 3);
    EXPECT_EQ(changed[1], 0);

    // The loudest linked output stops at 0 dB, the quietest at -40 dB.
    levels(-3.0, -20.0, -10.0);
    // Channel 0 is output 2, so +5 from -10 asks for a rise of 15. Output 0 at -3 has only 3 left,
    // and the whole group moves by 3 to keep its differences.
    EXPECT_EQ(b.model.SetLinkedOutputLevel(0, 5.0, 0, links, changed, &out), 1);
    EXPECT_DOUBLE_EQ(out, 3.0);
    EXPECT_DOUBLE_EQ(b.Out(0).blocks[0].level, 0.0);
    levels(-3.0, -20.0, -10.0);
    // From -10 to -39 is a fall of 29, but output 1 at -20 can fall by only 20, so the group moves
    // by -20.
    b.model.SetLinkedOutputLevel(0, -39.0, 0, links, changed, &out);
    EXPECT_DOUBLE_EQ(out, -20.0);
    EXPECT_DOUBLE_EQ(b.Out(1).blocks[0].level, -40.0);

    // One link flag: the addressed output alone, clamped.
    int one[13] = {};
    one[4] = 1;
    int changedOne[13] = {};
    levels(-3.0, -20.0, -10.0);
    // With a single link the return value is 0 and the last argument receives the new level, -40,
    // where the change would have been -37.
    EXPECT_EQ(b.model.SetLinkedOutputLevel(4, -55.0, 0, one, changedOne, &out), 0);
    EXPECT_EQ(out, -40.0);
    EXPECT_EQ(b.Out(0).blocks[0].level, -40.0);
    EXPECT_EQ(b.Out(1).blocks[0].level, -20.0);
    EXPECT_EQ(changedOne[4], 1);

    // A channel number outside the thirteen (as a file may hold) is never linked.
    b.Out(1).channelNumber = 40;
    levels(-3.0, -20.0, -10.0);
    // Channel 40 would lie past the end of the thirteen link flags, so output 1 is left out while
    // the call still succeeds for the others.
    EXPECT_EQ(b.model.SetLinkedOutputLevel(4, -4.0, 0, links, changed, &out), 1);
    EXPECT_EQ(b.Out(1).blocks[0].level, -20.0);
}

TEST(SetupModelLevels, DistancesAndTrims) {
    Bench b;
    b.model.AdjustOutputDistance(&b.Out(0), 10);
    // One step is worth four counts. A delay is the largest distance minus the output's own: the
    // farthest output gets 0 and those at distance 0 get 40.
    EXPECT_EQ(b.Out(0).blocks[0].delay->distance, 40);
    EXPECT_EQ(b.Out(0).blocks[0].delay->delay, 0);
    EXPECT_EQ(b.Out(5).blocks[0].delay->delay, 40);
    EXPECT_EQ(b.Out(15).blocks[0].delay->delay, 0); // unused: left alone

    // An unused output's larger distance still counts.
    b.Out(15).blocks[0].delay->distance = 1000;
    b.model.AdjustOutputDistance(&b.Out(0), 1);
    // The distance is now 40 + 4 = 44, and the largest is the 1000 of output 15.
    EXPECT_EQ(b.Out(0).blocks[0].delay->delay, 1000 - 44);
    b.model.AdjustOutputDistance(&b.Out(0), -1000);
    // Distances are held between 0 and 2112.
    EXPECT_EQ(b.Out(0).blocks[0].delay->distance, 0);
    b.model.AdjustOutputDistance(&b.Out(0), 100000);
    EXPECT_EQ(b.Out(0).blocks[0].delay->distance, 2112);
    b.model.AdjustOutputDistance(nullptr, 3);

    OutputDelay& d = *b.Out(3).blocks[0].delay;
    d.delay = 100;
    // The last argument 1 makes the value the new trim, 0 makes it a change. Delay plus trim has
    // to stay within 0 and 2112, so with a delay of 100 the trim ends at -100 or at 2012. The
    // result is -1 or 1 when a limit was hit and 0 otherwise.
    EXPECT_EQ(b.model.AdjustOutputTrim(&b.Out(3), -150, 1), -1);
    EXPECT_EQ(d.trim, -100);
    EXPECT_EQ(b.model.AdjustOutputTrim(&b.Out(3), 2100, 1), 1);
    EXPECT_EQ(d.trim, 2012);
    EXPECT_EQ(b.model.AdjustOutputTrim(&b.Out(3), -12, 0), 0);
    EXPECT_EQ(d.trim, 2000);
    EXPECT_EQ(b.model.AdjustOutputTrim(nullptr, 5, 0), 0);
    // Unit 2 gives milliseconds: 2000 counts at 96000 per second are about 20.83.
    EXPECT_EQ(d.GetTrim(2), 2000 * 1000.0 / 96000);
}

TEST(SetupModelMemories, CopyResetValidateAndConvert) {
    Bench b(1);
    SetupModel& m = b.model;
    m.bank->memories[0]->eqEnable = 1;
    m.bank->memories[0]->bandCurveMode = 0;
    b.Out(0).blocks[0].level = -11.0;
    // Given to the target memory before the copy, to show that the all-pass index survives it.
    b.Out(0).blocks[5].allPassA = 6;
    m.positions[0]->slots[0].peq->sections[4].gain = 3.0;
    m.CopyMemory(0, 5);
    // The enable flag isn't copied, whereas the curve mode, levels and sections are.
    EXPECT_EQ(m.bank->memories[5]->eqEnable, 0);
    EXPECT_EQ(m.bank->memories[5]->bandCurveMode, 0);
    EXPECT_EQ(b.Out(0).blocks[5].level, -11.0);
    EXPECT_EQ(b.Out(0).blocks[5].allPassA, 6);
    EXPECT_EQ(m.positions[0]->slots[5].peq->sections[4].gain, 3.0);

    // Resetting a memory on a FIR unit keeps or replaces the crossovers.
    b.host.firmwareType = 2;
    b.Out(0).blocks[5].iir->lowPassFrequency = 777.0;
    // With 1 the crossover set just above survives, but the level returns to -3.0 and the memory
    // doesn't become a FIR one.
    m.ResetMemoryToDefault(5, 1);
    EXPECT_EQ(b.Out(0).blocks[5].iir->lowPassFrequency, 777.0);
    EXPECT_EQ(b.Out(0).blocks[5].level, -3.0);
    EXPECT_EQ(m.bank->memories[5]->firMode, 0);
    // With 0 the crossover is rebuilt for a three-way front tweeter, the memory is marked FIR and
    // its equaliser gets the reduced sections.
    m.ResetMemoryToDefault(5, 0);
    EXPECT_EQ(b.Out(0).blocks[5].iir->lowPassFrequency, 16000.0);
    EXPECT_EQ(b.Out(0).blocks[5].iir->highPassFrequency, 5000.0);
    EXPECT_EQ(m.bank->memories[5]->firMode, 1);
    EXPECT_EQ(m.positions[0]->slots[5].peq->sections[4].type, 5);
    // One command goes out per reset, code 207 with the memory number in the channel field.
    ASSERT_EQ(b.host.commands.size(), 2u);
    EXPECT_EQ(b.host.commands[1].code, 207);
    EXPECT_EQ(b.host.commands[1].channel, 5);

    // Each row holds the pass-through memory, the last normal memory and the expected result. The
    // two must differ: on a clash the normal memory becomes 0, or 1 if 0 is the pass-through
    // memory itself. The third row has no clash and stays.
    const int cases[][3] = {{0, 0, 1}, {3, 3, 0}, {3, 1, 1}};
    for (const auto& c : cases) {
        m.bank->passThroughMemory = c[0];
        m.lastNormalMemory = c[1];
        m.ValidateNormalMemory();
        EXPECT_EQ(m.lastNormalMemory, c[2]);
    }

    // FIR setups converted for an IIR program: the FIR crossovers become IIR
    // ones everywhere but in the pass-through memory, curves become sections.
    for (int mem : {1, 2}) {
        m.bank->memories[mem]->firMode = 1;
        b.Out(4).blocks[mem].fir->lowPassSlope = 18;
    }
    m.bank->eqKind = 1;
    m.bank->passThroughFlag = 1;
    m.bank->passThroughMemory = 2;
    // Read before the conversion, which rewrites other sections of the same equaliser.
    const double section11 = m.positions[1]->slots[1].peq->sections[11].frequency;
    m.ConvertFirSetupToIir();
    EXPECT_EQ(m.bank->memories[1]->firMode, 0);
    EXPECT_EQ(m.bank->eqKind, 0);
    // A slope of 18 doesn't exist among the IIR slopes and becomes 24. Memory 2 is the
    // pass-through memory and keeps its 12.
    EXPECT_EQ(b.Out(4).blocks[1].iir->lowPassSlope, 24);
    EXPECT_EQ(b.Out(4).blocks[2].iir->lowPassSlope, 12);
    const PositionSlot& slot = m.positions[1]->slots[1];
    // The curve's band 8 lands in section 12, and section 11 is passed over.
    EXPECT_EQ(slot.peq->sections[12].frequency, slot.curve->GetBandFrequency(8));
    EXPECT_EQ(slot.peq->sections[11].frequency, section11);
}

} // namespace
