// Operations panels call on the application: settings with the codes they send to the
// simulated unit, the link requests and their questions, messages with '$' values, the title
// and its modified mark, the display rows of the channel lists and the row query.
#include "tests/app/recording_panels.h"

#include "base/settings.h"
#include "toolkit/views/text_line_object.h"
#include "toolkit/views/text_view_classes.h"
#include "toolkit/views/view_classes.h"

#include <algorithm>
#include <functional>

using namespace apptest;

namespace {

// The opcode may stand anywhere in the list, so other requests sent by the same call do not
// matter. An empty list gives false.
bool Sent(const std::vector<uint8_t>& opcodes, uint8_t opcode) {
    return std::find(opcodes.begin(), opcodes.end(), opcode) != opcodes.end();
}

// ---- against the simulated unit ----

class PanelOps : public AppTest {
protected:
    // GoogleTest builds a new fixture for each test, so every test here starts from default setup
    // 1. The base set-up has to come first, and some tests assert the defaults they build on, such
    // as firstE8Flag and pcMode being 1.
    void SetUp() override {
        AppTest::SetUp();
        model().ApplyDefaultSetup(1);
    }
    // Notes the request count, runs the call and returns only the opcodes sent since. An empty
    // result therefore means the call sent nothing before it returned.
    std::vector<uint8_t> Opcodes(const std::function<void()>& call) {
        const size_t before = RequestCount();
        call();
        return OpcodesSince(before);
    }
};

TEST_F(PanelOps, MasterVolumeIsRoundedToHalfDecibelsThenClamped) {
    MemoryBank& bank = *model().bank;
    struct Case {
        double requested, stored;
    };
    // floor(2 x -10.26 + 0.5) = floor(-20.02) = -21; floor(-19.98) = -20.
    const Case cases[] = {{-10.26, -10.5}, {-10.24, -10.0}, {-0.3, -0.5}, {3.2, 0.0}, {-80.0, -60.0}};
    // Each case stores a value different from the one before it, because a request equal to the
    // stored level would send nothing. Traced for the upper limit: 3.2 gives floor(6.4 + 0.5) = 6,
    // so 3.0, which is then limited to 0.0. For -0.3, floor(-0.6 + 0.5) = -1 gives -0.5.
    for (const Case& c : cases) {
        application->SetModified(0);
        application->events.clear();
        const auto sent = Opcodes([&] { application->SetMasterVolume(c.requested, -60.0, 0.0); });
        EXPECT_DOUBLE_EQ(bank.masterLevel1, c.stored) << c.requested;
        EXPECT_TRUE(Sent(sent, 0xC7)) << c.requested;
        EXPECT_TRUE(application->IsModified());
        // Exactly one event is expected per change, and it carries the stored value, not the
        // requested one, so panels show what the bank holds.
        EXPECT_EQ(application->Named("masterVolume"),
                  (std::vector<Event>{{"masterVolume", app::kEqMain, c.stored}}));
    }
    // A value equal to the stored one sends nothing, even outside the range.
    bank.masterLevel1 = 5.0;
    // The comparison with the stored level has to precede the limiting. Limited first, 5.0 would
    // become 0.0, differ from the stored 5.0 and be sent.
    EXPECT_TRUE(Opcodes([&] { application->SetMasterVolume(5.0, -60.0, 0.0); }).empty());
    EXPECT_DOUBLE_EQ(bank.masterLevel1, 5.0);

    // The second level uses the same rounding and the same opcode as the first: floor(-6.52 + 0.5)
    // = -7, so -3.5.
    EXPECT_TRUE(Sent(Opcodes([&] { application->SetSecondLevel(-3.26, -20.0, 0.0); }), 0xC7));
    EXPECT_DOUBLE_EQ(bank.masterLevel2, -3.5);
}

// The refusal is set up from two bank settings and one flag in the unit's status block. The last
// step clears only the flag, which shows that the bank settings alone do not block the volume.
TEST_F(PanelOps, AutomaticGainRefusesTheMasterVolumeAndAsksOnlyWhileNotRemembered) {
    MemoryBank& bank = *model().bank;
    bank.autoAux.on = 1;
    bank.autoAux.switchA = 1;
    protocol().StatusBlock().statusFlags[4] = 1;
    const double before = bank.masterLevel1;
    EXPECT_TRUE(Opcodes([&] { application->SetMasterVolume(-20.0, -60.0, 0.0); }).empty());
    EXPECT_EQ(application->Named("message"), (std::vector<Event>{{"message", 51}}));
    // Remembering the answer silences the message but does not lift the refusal: the level must
    // still equal the one read before the first attempt.
    application->SetAskAnswer(app::kAskSwitchOnAutoAUX, 1);
    application->events.clear();
    application->SetMasterVolume(-20.0, -60.0, 0.0);
    EXPECT_TRUE(application->Named("message").empty());
    EXPECT_DOUBLE_EQ(bank.masterLevel1, before);
    // Without the status flag the volume goes through.
    protocol().StatusBlock().statusFlags[4] = 0;
    application->SetMasterVolume(-20.0, -60.0, 0.0);
    EXPECT_DOUBLE_EQ(bank.masterLevel1, -20.0);
}

TEST_F(PanelOps, StandardModeIsAskedForExpertModeIsSet) {
    MemoryBank& bank = *model().bank;
    ASSERT_EQ(bank.firstE8Flag, 1);
    // Expert mode is already on, so setting it again sends nothing. It raises no message either,
    // since the check below finds only the 24 from the request for standard mode.
    EXPECT_TRUE(Opcodes([&] { application->SetExpertMode(1); }).empty());
    // With the question open nothing is sent and the flag stays at 1. The change waits for the
    // answer.
    EXPECT_TRUE(Opcodes([&] { application->SetExpertMode(0); }).empty());
    EXPECT_EQ(application->Named("message"), (std::vector<Event>{{"message", 24}}));
    EXPECT_EQ(bank.firstE8Flag, 1);
    // Remembered: the answer runs at once.
    application->SetAskAnswer(app::kAskStdSwtLink, 1);
    EXPECT_TRUE(Sent(Opcodes([&] { application->SetExpertMode(0); }), 0xE8));
    EXPECT_EQ(bank.firstE8Flag, 0);
    EXPECT_TRUE(Sent(Opcodes([&] { application->SetExpertMode(1); }), 0xE8));
    EXPECT_EQ(bank.firstE8Flag, 1);
}

TEST_F(PanelOps, TogglesSendOnlyWhatTheirRulesAllow) {
    // The toggles below depend on the input mode of the first source, so the test sets that mode
    // before each step. An argument of -1 means toggle, while 0 or 1 asks for that state.
    InputEq& master = *model().sources[0];
    master.inputMode = 0;
    master.hiLevelPowerOn = 0;
    EXPECT_TRUE(Opcodes([&] { application->SetPowerOnHiLevel(-1); }).empty());
    EXPECT_EQ(master.hiLevelPowerOn, 0);
    master.inputMode = 1;
    EXPECT_TRUE(Sent(Opcodes([&] { application->SetPowerOnHiLevel(-1); }), 0xEC));
    EXPECT_EQ(master.hiLevelPowerOn, 1);
    // The flag is already 1 after the toggle, so asking for 1 is no change and sends nothing.
    EXPECT_TRUE(Opcodes([&] { application->SetPowerOnHiLevel(1); }).empty());

    MemoryBank& bank = *model().bank;
    ASSERT_EQ(bank.pcMode, 1);
    EXPECT_TRUE(Sent(Opcodes([&] { application->SetPowerPcMode(-1); }), 0xF0));
    EXPECT_EQ(bank.pcMode, 0);
    // PC mode is also kept in the registry. The fallback of 7 is neither state, so a missing value
    // cannot pass for the stored 0.
    EXPECT_EQ(GetRegistryInt(u"PowerPCMode", 7), 0);

    master.inputMode = 2;
    master.delayFlagA = 0;
    // Mode 2 refuses the delay toggle and leaves the flag alone; the same call in mode 1 flips it
    // to 1 and sends 0xCB.
    EXPECT_TRUE(Opcodes([&] { application->SetMasterDelayCompensation(-1); }).empty());
    EXPECT_EQ(master.delayFlagA, 0);
    master.inputMode = 1;
    EXPECT_TRUE(Sent(Opcodes([&] { application->SetMasterDelayCompensation(-1); }), 0xCB));
    EXPECT_EQ(master.delayFlagA, 1);
}

// A toggle that changes the setup marks it modified; one its rules refuse does not.
TEST_F(PanelOps, SettingTogglesMarkTheSetupModified) {
    InputEq& master = *model().sources[0];
    struct Case {
        const char* what;
        std::function<void()> run;
        bool marks;
    };
    // Each lambda sets the input mode it needs and then makes the call, joined by the comma
    // operator. The cases share one model, so a case sees what earlier ones changed. The refused
    // toggle comes first and leaves the power-on flag for the second case to flip.
    const Case cases[] = {
        {"hi-level power-on, not a hi-level master",
         [&] { master.inputMode = 0, application->SetPowerOnHiLevel(-1); }, false},
        {"hi-level power-on", [&] { master.inputMode = 1, application->SetPowerOnHiLevel(-1); }, true},
        {"PC mode", [&] { application->SetPowerPcMode(-1); }, true},
        {"EQ switch", [&] { application->SetEqSwitch(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case, otherwise a mark left by an earlier case would hide one that
        // fails to mark.
        application->SetModified(0);
        c.run();
        EXPECT_EQ(application->IsModified() != 0, c.marks);
    }
}

TEST_F(PanelOps, TrimAtItsLimitsSaysSoUnlessRemembered) {
    OutputChannel* o = model().outputs[0].get();
    ASSERT_TRUE(o->used);
    struct Case {
        int value, message;
    };
    // Both values lie far beyond the trim range, so each drives the trim to a limit: message 19
    // for the lower one, 20 for the upper. The request 0x83 is sent all the same.
    for (const Case c : {Case{-100000000, 19}, Case{0x7FFFFFFF, 20}}) {
        application->events.clear();
        EXPECT_TRUE(Sent(Opcodes([&] { application->AdjustOutputTrim(o, c.value, 1, 1); }), 0x83));
        EXPECT_EQ(application->Named("message"), (std::vector<Event>{{"message", c.message}}));
    }
    application->SetAskAnswer(app::kAskMinFDS, 1);
    application->events.clear();
    // Two things differ from the loop: the answer is remembered and the last argument is 0 instead
    // of 1. Neither a message nor a request may result.
    EXPECT_TRUE(Opcodes([&] { application->AdjustOutputTrim(o, -100000000, 1, 0); }).empty());
    EXPECT_TRUE(application->Named("message").empty());
}

TEST_F(PanelOps, MemoryOperations) {
    EXPECT_TRUE(Sent(Opcodes([&] { application->SelectMemory(3, 0); }), 0xE6));
    EXPECT_EQ(model().currentMemory, 3);
    // Memories are numbered 0 to 7, so 8 is the first index refused. The current memory stays at
    // 3.
    EXPECT_TRUE(Opcodes([&] { application->SelectMemory(8, 0); }).empty());
    EXPECT_EQ(model().currentMemory, 3);

    application->SetModified(0);
    EXPECT_TRUE(Sent(Opcodes([&] { application->SetMemorySource(3, 2, 1); }), 0xED));
    EXPECT_EQ(model().bank->memories[3]->source, 2);
    EXPECT_TRUE(application->IsModified());
    // The events are not cleared during this test, so this also shows that neither selecting
    // memory 3 nor the refused memory 8 raised a message.
    EXPECT_EQ(application->Named("message"), (std::vector<Event>{{"message", 18}}));
}

TEST_F(PanelOps, OutputLevelSendsTheChangedChannels) {
    int links[13] = {};
    links[4] = 1;
    // Requests yields whole requests where Opcodes yields only their codes, hence the [0] below.
    // Only the last request is checked, so others may come before it.
    const auto requests = Requests([&] { application->SetOutputLevel(4, -6.0, 0, links); });
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()[0], 0x82);
}

// One build below the feature's minimum, the call returns 32 and sends nothing. From the minimum
// on, it reads each input's second set with 0x9D and writes it with 0x8D.
TEST_F(PanelOps, RestoringAllPassFiltersCopiesEachSecondSetTheUnitHolds) {
    const int build = device::DeviceProtocol::MinBuildForFeature(274);
    SetBuild(static_cast<unsigned>(build - 1));
    EXPECT_TRUE(Opcodes([&] { EXPECT_EQ(application->RestoreAllPassFilters(), 32); }).empty());

    SetBuild(static_cast<unsigned>(build));
    // Input 0's second set starts at 123 Hz; input 2 has no second set (bit 5 of byte 1).
    Bytes first(50, 0);
    // The frequency is a 32-bit float at offset 2 of the 50-byte reply. The second byte of the
    // key, 0x40, selects input 0, and 0x42 below selects input 2.
    PutF32(first, 2, 123.0f);
    reads.Set({0x9D, 0x40}, first);
    Bytes none(50, 0);
    // The bytes are counted from 1 in the comment above, so byte 1 is index 0, and bit 5 is 1 << 5
    // = 0x20.
    none[0] = 0x20;
    reads.Set({0x9D, 0x42}, none);
    const auto sent = Opcodes([&] { EXPECT_EQ(application->RestoreAllPassFilters(), 0); });
    // Five reads but four writes: the third read, for input 2, is followed directly by the next
    // read because there is nothing to copy.
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x9D, 0x8D, 0x9D, 0x8D, 0x9D, 0x9D, 0x8D, 0x9D, 0x8D}));
    // The copy also reaches the model, so the panels show the restored filter without another
    // read.
    EXPECT_DOUBLE_EQ(model().sources[0]->inputs[0].flattener1[0].frequency, 123.0);
}

// ---- without the unit ----

class PanelOpsHost : public PanelHostTest {
protected:
    // The view classes are registered before the base set-up runs, so they are known to whatever
    // it builds. Text depends on finding real TextLineObject views.
    void SetUp() override {
        toolkit::RegisterTextViewClasses();
        toolkit::RegisterValueViewClasses();
        PanelHostTest::SetUp();
        model().ApplyDefaultSetup(1);
    }
    std::u16string Text(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        application->FindViewsById(id, &views);
        auto* text = views.empty() ? nullptr : dynamic_cast<toolkit::TextLineObject*>(views.front());
        return text ? text->GetRecord().text : u"<none>";
    }
};

TEST_F(PanelOpsHost, MessageValuesTakeThePlaceOfEachRunOfDollars) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> values;
        std::u16string shown;
    };
    // A run of dollars is one place, however long. Values left over are appended at the end, as in
    // "a X bY". A place left without a value ends the text there, so "a $ b $ c $ d" with one
    // value stops after "a X b ".
    const Case cases[] = {
        {u"erase previous '$' settings", {u"Front Right"}, u"erase previous 'Front Right' settings"},
        {u"no place", {u"X"}, u"no placeX"},
        {u"a $$$ b", {u"X"}, u"a X b"},
        {u"$ first", {u"X"}, u"X first"},
        {u"last $", {u"X"}, u"last X"},
        {u"a $ b $ c", {u"X", u"Y"}, u"a X b Y c"},
        {u"a $ b", {u"X", u"Y"}, u"a X bY"},
        {u"a $ b $ c $ d", {u"X"}, u"a X b "},
    };
    for (const Case& c : cases) {
        application->texts.clear();
        application->ShowMessageWithValues(25, app::kIconWarning, 3, c.text, c.values);
        ASSERT_EQ(application->texts.size(), 1u);
        EXPECT_EQ(application->texts[0], c.shown) << Utf16ToUtf8(c.text);
    }
    application->texts.clear();
    // With the value in place the text would have 601 characters; the shown text is cut to 500.
    application->ShowMessageWithValues(25, app::kIconWarning, 3, std::u16string(600, u'a') + u"$", {u"X"});
    EXPECT_EQ(application->texts.at(0).size(), 500u);
}

TEST_F(PanelOpsHost, TheTitleShowsTheFileAndOneModifiedMark) {
    // Reads the window title anew at each call, so every check sees the current state.
    const auto title = [&] { return plat::GetWindowText(mainWindow); };
    // The title takes the file name without its folder and extension. Setting it also clears the
    // modified state, as the later call with an empty name shows.
    application->SetFileTitle("/home/user/setups/My Car.vxm");
    EXPECT_EQ(title(), "Quenta HD - My Car");
    EXPECT_FALSE(application->IsModified());
    application->MarkModified();
    application->MarkModified();
    EXPECT_EQ(title(), "Quenta HD - My Car*");
    EXPECT_TRUE(application->IsModified());
    application->SetFileTitle("");
    EXPECT_EQ(title(), "Quenta HD");
    EXPECT_FALSE(application->IsModified());
    // An empty title clears the name and the mark in the window, but the current file path is
    // kept.
    EXPECT_EQ(application->CurrentFile(), u"/home/user/setups/My Car.vxm");
}

TEST_F(PanelOpsHost, EqLinkRequests) {
    InputChannelEq* front = model().positions[0].get();
    InputChannelEq* mirror = model().FindPairedInputChannelEq(front);
    InputChannelEq* centre = model().positions[4].get();
    ASSERT_NE(mirror, nullptr);
    ASSERT_EQ(centre->group, 128);

    // The centre has no partner: its flag is cleared and nothing is asked.
    centre->slots[2].linkFlag = 1;
    // The arguments are the channel, the slot and the wanted state, with -1 for toggle. The slot
    // -1 tried next is refused with 0.
    EXPECT_EQ(application->RequestEqLink(centre, 2, 1, 1), 0);
    EXPECT_EQ(centre->slots[2].linkFlag, 0);
    EXPECT_EQ(application->RequestEqLink(front, -1, 1, 1), 0);
    EXPECT_TRUE(application->answers.empty());
    EXPECT_TRUE(application->messages.empty());

    // Unlinking (toggle from linked) clears both and completes with OK.
    front->slots[2].linkFlag = mirror->slots[2].linkFlag = 1;
    application->RequestEqLink(front, 2, -1, 1);
    EXPECT_EQ(front->slots[2].linkFlag, 0);
    EXPECT_EQ(mirror->slots[2].linkFlag, 0);
    EXPECT_EQ(application->answers, (std::vector<Event>{{"eqLink", app::kAnswerOk}}));
    // The pending request keeps the slot as value, the resolved state as control and the channel
    // as object. The toggle of a linked slot has thus been turned into 0.
    EXPECT_EQ(application->GetPendingRequest().value, 2);
    EXPECT_EQ(application->GetPendingRequest().control, 0);
    EXPECT_EQ(application->GetPendingRequest().object, front);

    // Linking asks with the partner's name while not remembered.
    application->answers.clear();
    application->RequestEqLink(front, 2, 1, 1);
    // The message list has not been cleared since the start, so a single 25 also proves that
    // unlinking asked nothing. No answer is recorded while the question is open.
    EXPECT_EQ(application->messages, std::vector<int>{25});
    EXPECT_NE(application->texts.at(0).find(std::u16string(mirror->name)), std::u16string::npos);
    EXPECT_TRUE(application->answers.empty());
    EXPECT_EQ(application->GetPendingRequest().control, 1);

    application->SetAskAnswer(app::kAskEqLink, 1);
    application->RequestEqLink(front, 2, 1, 1);
    EXPECT_EQ(application->answers, (std::vector<Event>{{"eqLink", app::kAnswerOk}}));
}

TEST_F(PanelOpsHost, OutputLinkRequests) {
    OutputChannel* tweeter = model().outputs[0].get();
    OutputChannel* partner = model().FindStereoPartner(tweeter);
    ASSERT_NE(partner, nullptr);
    OutputChannel* sub = model().outputs[12].get();
    ASSERT_EQ(sub->role, 24);

    // A memory outside the eight is refused, never indexed.
    EXPECT_EQ(application->RequestOutputLink(tweeter, 8, 1, 1), 0);
    sub->blocks[1].eqLink = 1;
    // Like the centre channel above, this output has no partner to link with: its own flag is
    // cleared and no question appears.
    EXPECT_EQ(application->RequestOutputLink(sub, 1, 1, 1), 0);
    EXPECT_EQ(sub->blocks[1].eqLink, 0);
    EXPECT_TRUE(application->messages.empty());

    tweeter->blocks[1].eqLink = partner->blocks[1].eqLink = 1;
    application->RequestOutputLink(tweeter, 1, 0, 1);
    EXPECT_EQ(tweeter->blocks[1].eqLink, 0);
    EXPECT_EQ(partner->blocks[1].eqLink, 0);
    // Unlinking outputs completes with Cancel, whereas unlinking EQ slots completes with OK. Code
    // handling both answers must not treat them alike.
    EXPECT_EQ(application->answers, (std::vector<Event>{{"outputLink", app::kAnswerCancel}}));

    application->answers.clear();
    // The flags were cleared just above, so the toggle resolves to linking and asks, naming the
    // partner.
    application->RequestOutputLink(tweeter, 1, -1, 1);
    EXPECT_EQ(application->messages, std::vector<int>{16});
    EXPECT_NE(application->texts.at(0).find(std::u16string(partner->name)), std::u16string::npos);
    // Without asking the request completes with OK at once.
    application->RequestOutputLink(tweeter, 1, 1, 0);
    EXPECT_EQ(application->answers, (std::vector<Event>{{"outputLink", app::kAnswerOk}}));
}

// Rows 0 to 12 belong to the first unit and 13 to 25 to the second, so row 13 is unit 1, channel
// 0. A search by channel number alone would return the second unit's output for row 0, as it is
// listed earlier.
TEST_F(PanelOpsHost, RowsOfTheSecondUnitFindOnlyItsOutputs) {
    auto& outputs = model().outputs;
    // Channel 0 of the second unit, listed before the first unit's channel 0 output.
    OutputChannel* second = outputs[1].get();
    OutputChannel* first = outputs[2].get();
    ASSERT_EQ(first->channelNumber, 0);
    second->channelNumber = 0;
    second->unitIndex = 1;
    EXPECT_EQ(application->FindOutputChannel(13), second);
    EXPECT_EQ(application->FindOutputChannel(0), first);
    // Row 14 is within range, but no output has channel 1 on the second unit. Rows 26 and -1 lie
    // outside both units.
    EXPECT_EQ(application->FindOutputChannel(14), nullptr);
    EXPECT_EQ(application->FindOutputChannel(26), nullptr);
    EXPECT_EQ(application->FindOutputChannel(-1), nullptr);
}

TEST_F(PanelOpsHost, OutputRowTexts) {
    auto control = [&](int32_t id) {
        return std::make_unique<toolkit::ObjectCtrl>(application.get(), id, toolkit::kElementMultiState,
                                                     application->FindElement(id));
    };
    auto text = [&](int32_t id) {
        return std::make_unique<toolkit::TextLineCtrl>(application.get(), id, application->FindElement(id));
    };
    auto name = text(4001), edit = text(4002), phase = text(4003);
    auto trim = control(4010), switchA = control(4011), switchB = control(4012), link = control(4013);
    // Redraws one row into the same set of controls each time, so anything a row fails to reset
    // would show up in the next check.
    const auto row = [&](int index) {
        application->ShowOutputChannelRow(0, index, 0, 0, name.get(), trim.get(), switchA.get(), edit.get(),
                                          switchB.get(), phase.get(), link.get());
    };
    OutputChannel* bus = model().outputs[13].get();
    bus->used = 1;
    bus->unitIndex = 1;
    bus->channelNumber = 8;
    // Copies four characters: the three letters and the terminating zero.
    std::copy_n(u"Bus", 4, bus->name);

    application->SetSwMode(3);
    struct Case {
        int row;
        int channelFlag;
        std::u16string shown;
    };
    // Row 21 is 13 + 8, so it finds the bus on the second unit and is labelled 8 + 1 = 9. The
    // "(1)" appears only with channelFlag set. Row 25 is channel 12, which has no output, so only
    // its number 13 and the side remain.
    const Case cases[] = {{21, 1, u"9(1)R: Bus"}, {21, 0, u"9R: Bus"}, {25, 0, u"13R: Not Connected"}};
    for (const Case& c : cases) {
        bus->channelFlag = c.channelFlag;
        row(c.row);
        EXPECT_EQ(Text(4001), c.shown) << c.row;
    }
    // An empty row keeps no marks.
    EXPECT_EQ(name->GetTextColor(), 0x787878);
    EXPECT_FALSE(switchA->IsVisible());
    // The mark is overwritten with four blanks, not an empty string, so the comparison must
    // include them.
    EXPECT_EQ(Text(4002), u"    ");

    // The current output with an inverted crossover.
    OutputChannel* current = model().FindOutputByChannel(0);
    ASSERT_TRUE(current->current);
    // Blocks are held per memory, and index 0 is the current memory here. Changing another block
    // would not alter this row.
    current->blocks[0].iir->invert = 1;
    current->switchA = 1;
    row(0);
    EXPECT_EQ(Text(4001), u"1L: " + std::u16string(current->name));
    EXPECT_EQ(Text(4002), u"edit");
    EXPECT_EQ(Text(4003), u"180°");
    EXPECT_EQ(phase->GetTextColor(), 0x0090FF);
    EXPECT_TRUE(switchA->IsVisible());
    EXPECT_EQ(switchA->GetState(), 1);
    EXPECT_TRUE(link->IsVisible()); // selected

    // Blocked in the current memory: grey, no marks.
    current->blocks[0].off = 1;
    row(0);
    // switchA is still 1 from the step above, so the block's off state takes precedence over the
    // output's own switches.
    EXPECT_EQ(name->GetTextColor(), 0x787878);
    EXPECT_FALSE(switchA->IsVisible());

    // One unit: the link-bus number follows the row number.
    application->SetSwMode(1);
    OutputChannel* eight = model().outputs[6].get();
    eight->channelFlag = 1;
    // On the first unit the row index equals the channel number. In this mode the label has no L
    // or R.
    row(eight->channelNumber);
    EXPECT_EQ(Text(4001), u"9(1): " + std::u16string(eight->name));
    EXPECT_EQ(name->GetTextColor(), 0x64FF64);
}

TEST_F(PanelOpsHost, SourceRows) {
    auto name =
        std::make_unique<toolkit::TextLineCtrl>(application.get(), 4001, application->FindElement(4001));
    auto mark = std::make_unique<toolkit::ObjectCtrl>(application.get(), 4010, toolkit::kElementMultiState,
                                                      application->FindElement(4010));
    InputEq& master = *model().sources[0];
    master.available = 1;
    master.sensitivityPresent = 1;
    // The other two settings stay at 1, so the input mode alone decides between the hidden mark
    // with 0 returned and the visible mark with 1.
    master.inputMode = 2;
    EXPECT_EQ(application->ShowSourceRow(0, name.get(), mark.get()), 0);
    EXPECT_FALSE(mark->IsVisible());
    master.inputMode = 1;
    EXPECT_EQ(application->ShowSourceRow(0, name.get(), mark.get()), 1);
    EXPECT_TRUE(mark->IsVisible());
    EXPECT_EQ(Text(4001), std::u16string(master.name));
    model().sources[2]->available = 0;
    // An unavailable source also returns 0, but its name is greyed.
    EXPECT_EQ(application->ShowSourceRow(2, name.get(), mark.get()), 0);
    EXPECT_EQ(name->GetTextColor(), 0x787878);
    EXPECT_EQ(application->ShowSourceRow(4, name.get(), mark.get()), 0);
}

// Parsing stops at the count or at the end of the string, whichever comes first: two characters of
// "1F2E" give 1 x 16 + 15 = 31. Text without hex digits and a count of 0 both give 0, so the
// result alone cannot tell a failure from a real zero.
TEST(ParseHexTest, ReadsAtMostCountCharacters) {
    EXPECT_EQ(app::ParseHex("1F2E", 2), 0x1Fu);
    EXPECT_EQ(app::ParseHex("ff", 8), 0xFFu);
    EXPECT_EQ(app::ParseHex("xyz", 3), 0u);
    EXPECT_EQ(app::ParseHex("12", 0), 0u);
}

} // namespace
