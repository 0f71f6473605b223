// The I/O wizard from the welcome page to the congratulation page through the panel fixture
// against the simulated unit: the source and its input table, the speakers, their joins, the
// channels and the link bus, and what Finish leaves in the model and sends to the unit.

#include "device/protocol/device_protocol.h"
#include "tests/support/le_bytes.h"
#include "tests/wizards/wizard_fixture.h"

namespace wizardtest {
namespace whole_run_test {
namespace {

constexpr int32_t kWelcome = 0x20100, kSourceType = 0x20200, kMasterInput = 0x26000, kSpeakers = 0x21000,
                  kXo = 0x22000, kIndex = 0x23000, kLinkBus = 0x24000;

struct Live {
    int group, role, channel, unit, link;
    bool operator==(const Live&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Live& o) {
    return os << "{" << o.group << ", " << o.role << ", " << o.channel << ", " << o.unit << ", " << o.link
              << "}";
}

// An output as the unit holds it after Finish: the channel it drives, the speaker the channel
// map gives it and its link-bus bit.
struct UnitChannel {
    int channel, group, role, link;
    bool operator==(const UnitChannel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const UnitChannel& c) {
    return os << "{" << c.channel << ", " << c.group << ", " << c.role << ", " << c.link << "}";
}

// The pages a run passes from the welcome page to the speakers, every input step included.
const std::vector<int32_t> kInputSteps = {kWelcome,     kSourceType,  kMasterInput, 0x20500,    kSensInfo,
                                          kSensCalc,    kLevels6,     kDelayQuest,  kDelayInfo, kDelayCalc,
                                          kDelayResult, kDeEqQuest,   kDeEqInfo,    kDeEqCalc,  kPhaseCalc,
                                          kDeEqResult,  kSwitchQuest, kSwitchInfo,  kSwitchCalc};
// The pages that wait for the unit's job before they offer Next.
bool IsCalcPage(int32_t id) {
    return id == kSensCalc || id == kDelayCalc || id == kDeEqCalc || id == kPhaseCalc || id == kSwitchCalc;
}

class WholeRunTest : public WizardFixture {
protected:
    void StartRun(bool twin = false, int subwoofers = 1) {
        Unit().State().firmwareVersion[3] = 330;
        Start({.simulatedUnit = true});
        // What the delay job measures: the second input arrives 60 samples after the first, more
        // than the compensation needs.
        Reads().SetDefault(0xDB, {0x03, 0, 0, 0, 0, 60, 0, 0, 0});
        if (twin) {
            SetupModel& m = *App().GetModel();
            m.swMode = 3;
            m.bank->twinLinkA = 1;          // centre on the second unit
            m.bank->twinLinkB = subwoofers; // 1: on the second unit too, 2: one on each
        }
        StartWizard(0);
        ASSERT_EQ(OpenId(), kWelcome);
    }
    // Twin units from welcome to Finish with one set of speakers; the subwoofers are placed by
    // the given choice.
    void RunTwin(int subwoofers) {
        StartRun(true, subwoofers);
        RunToSpeakers({144, 184});
        for (int code : {1, 20, 148, 183})
            Icon(kSpeakers, code);
        Next(kXo);
        Next(kIndex);
        EXPECT_TRUE(NextEnabled(kIndex));
        Next(kLinkBus);
        FinishWith({0x21});
    }
    // Welcome to the speaker page through every input step as a user goes: six channels with the
    // input positions given (front pair on inputs 1 and 2 through the car picture, the rest
    // clicked on), Next on every page, each measurement waited for until its page offers Next.
    void RunToSpeakers(std::initializer_list<int> extraPositions, bool aux = false) {
        std::vector<int32_t> visited;
        for (size_t step = 0; step < 40 && OpenId() != kSpeakers; ++step) {
            const int32_t id = OpenId();
            ASSERT_NE(id, 0) << "the wizard closed on the way";
            visited.push_back(id);
            if (id == kSourceType) {
                Click(kSourceType + ids::WizardSourceType::SixChannels);
                if (aux)
                    Click(kSourceType + ids::WizardSourceType::AuxEnabled);
                std::fill(std::begin(Master().table6), std::end(Master().table6), 255);
            } else if (id == kMasterInput) {
                Click(kMasterInput + 0x100 + 14);
                for (int code : extraPositions)
                    Click(kMasterInput + 0x100 + code);
            }
            // The unit reports its jobs done after two status polls; a page still waiting after
            // many more is stuck, whatever the machine's load (the clock is the test's own).
            for (int polls = 0; polls < 20 && IsCalcPage(id) && !NextEnabled(id); ++polls)
                RunPolls(1);
            if (IsCalcPage(id)) {
                ASSERT_EQ(Text(id + kStatus), App().LabelText(94))
                    << "page 0x" << std::hex << id << " ended with " << Utf16ToUtf8(Text(id + kStatus));
            }
            ClickOnPage(app::kWizardNext);
            ASSERT_NE(OpenId(), id) << "stuck on page 0x" << std::hex << id;
        }
        ASSERT_EQ(OpenId(), kSpeakers);
        EXPECT_EQ(visited, kInputSteps);
    }
    void Icon(int32_t page, int code) { ClickOnPage(page + 0x100 + code); }
    void Next(int32_t expected) {
        ClickOnPage(app::kWizardNext);
        ASSERT_EQ(OpenId(), expected);
    }
    // From the link-bus page: the slots given linked, then Finish on the closing page.
    void FinishWith(std::initializer_list<int> linkedSlots) {
        ASSERT_EQ(OpenId(), kLinkBus);
        for (int slot : linkedSlots)
            ClickOnPage(kLinkBus + 0x200 + slot);
        Next(kClosing);
        before_ = RequestCount();
        ClickOnPage(app::kWizardFinish);
        ASSERT_EQ(OpenId(), 0);
    }
    std::vector<Live> LiveOutputs() {
        std::vector<Live> out;
        for (const auto& o : App().GetModel()->outputs)
            if (o->used)
                out.push_back({o->group, o->role, o->channelNumber, o->unitIndex, o->channelFlag});
        return out;
    }
    std::vector<int> LiveTable6() {
        const InputEq& master = *App().GetModel()->sources[0];
        return std::vector<int>(master.table6, master.table6 + 6);
    }
    // The crossover of an output's first memory as Finish left it.
    const IirCrossover& Crossover(size_t output) { return *App().GetModel()->outputs[output]->blocks[0].iir; }

    // ---- what the unit holds: the blocks its reads answer with, as the writes left them ----
    paneltest::Bytes Block(std::vector<uint8_t> request) {
        const auto blocks = Reads().Blocks();
        const auto it = blocks.find(request);
        return it == blocks.end() ? paneltest::Bytes{} : it->second;
    }
    // The position each of the six master inputs carries (255 none).
    std::vector<int> UnitInputTable() {
        const paneltest::Bytes b = Block({0xD2});
        std::vector<int> table;
        for (size_t n = 1; n <= 6 && n < b.size(); ++n)
            table.push_back(device::DeviceProtocol::ChannelCodeToOutputIndex(b[n]));
        return table;
    }
    // The channels the unit's channel map gives a speaker, in channel order.
    std::vector<UnitChannel> UnitChannels() {
        const paneltest::Bytes b = Block({0xD5});
        std::vector<UnitChannel> out;
        for (int c = 0; c < SetupModel::kChannels && b.size() > 27; ++c) {
            int group = 255, role = 31;
            device::DeviceProtocol::DeviceCodeToSpeaker(b[size_t(c)], 0, &group, &role);
            if (group == 255)
                continue;
            out.push_back({c, group, b[15 + size_t(c)], (b[13 + size_t(c / 8)] >> (c % 8)) & 1});
        }
        return out;
    }
    // Each live output's crossover in every memory on the unit (at its speaker position and
    // place there) against the default of its role in its group as this run leaves the group.
    void ExpectUnitCrossovers() {
        SetupModel& m = *App().GetModel();
        for (const auto& o : m.outputs) {
            if (!o->used)
                continue;
            // A vector, not an array: GCC 12 at -O2 saw the sort's insertion pass run past four.
            std::vector<int> roles(4, 31);
            int count = 0;
            for (const auto& other : m.outputs)
                if (other->used && other->group == o->group && count < 4)
                    roles[size_t(count++)] = other->role;
            std::sort(roles.begin(), roles.begin() + count);
            OutputChannel reference;
            reference.AssignSpeaker(-1, o->channelNumber, o->group, o->role, roles.data(), count, 0);
            const IirCrossover& want = *reference.blocks[0].iir;
            int position = 0, index = 0, surround = 0;
            m.GetEqPositionOfOutput(o.get(), &position, &index, &surround);
            for (int memory = 0; memory < MemoryBank::kMemories; ++memory) {
                SCOPED_TRACE(testing::Message()
                             << "group " << o->group << " role " << o->role << " memory " << memory);
                const paneltest::Bytes b =
                    Block({0x91, static_cast<uint8_t>(memory << 5 | index << 3 | position),
                           static_cast<uint8_t>(surround << 1)});
                ASSERT_GE(b.size(), 11u) << "no crossover written";
                EXPECT_EQ((b[1] >> 3) & 3, (want.passType - 1) & 3);
                EXPECT_FLOAT_EQ(testbytes::F32At(b, 3), static_cast<float>(want.lowPassFrequency));
                EXPECT_FLOAT_EQ(testbytes::F32At(b, 7), static_cast<float>(want.highPassFrequency));
            }
        }
    }
    // The delay compensation on the unit: its enable bit and the first two inputs' delays.
    std::vector<int> UnitDelays() {
        const paneltest::Bytes b = Block({0xDB});
        if (b.size() < 9)
            return {};
        const auto i32 = [&b](size_t at) {
            return static_cast<int>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24);
        };
        return {b[0] & 1, i32(1), i32(5)};
    }

    size_t before_ = 0;
};

TEST_F(WholeRunTest, TwoWayFront) {
    StartRun();
    RunToSpeakers({});
    for (int code : {1, 20})
        Icon(kSpeakers, code);
    Next(kXo);
    Next(kIndex);
    EXPECT_EQ(Text(kIndex + 0x500), u"1");
    EXPECT_EQ(Text(kIndex + 0x502), u"3");
    Next(kLinkBus);
    FinishWith({0x00});

    EXPECT_EQ(LiveTable6(), (std::vector<int>{0, 1, 255, 255, 255, 255}));
    // Woofers on 1 and 2, tweeters on 3 and 4; the front woofers linked as a pair.
    EXPECT_EQ(LiveOutputs(),
              (std::vector<Live>{{0, 1, 2, 0, 0}, {0, 20, 0, 0, 1}, {32, 1, 3, 0, 0}, {32, 20, 1, 0, 1}}));
    EXPECT_NE(Crossover(0).passType, Crossover(1).passType) << "tweeter and woofer got their own crossovers";

    // The unit: the front pair on inputs 1 and 2, the same channels with their speakers and
    // link bits, each driver's crossover, and the measured delays compensated.
    EXPECT_EQ(UnitInputTable(), (std::vector<int>{0, 1, 255, 255, 255, 255}));
    EXPECT_EQ(UnitChannels(),
              (std::vector<UnitChannel>{{0, 0, 20, 1}, {1, 32, 20, 1}, {2, 0, 1, 0}, {3, 32, 1, 0}}));
    ExpectUnitCrossovers();
    EXPECT_EQ(UnitDelays(), (std::vector<int>{1, 0, 60}));
    EXPECT_GE(Count(0xC0, before_), 1) << "Finish closes its update";
}

TEST_F(WholeRunTest, ThreeWayFrontWithSubwoofer) {
    StartRun();
    RunToSpeakers({184});
    EXPECT_EQ(Master().table6[2], 5) << "the subwoofer on input 3";
    for (int code : {1, 3, 20, 184})
        Icon(kSpeakers, code);
    Next(kXo);
    // Tweeter and midrange on one output through a passive crossover.
    ClickOnPage(kXo + 0x200);
    Next(kIndex);
    Next(kLinkBus);
    FinishWith({});

    EXPECT_EQ(LiveTable6(), (std::vector<int>{0, 1, 5, 255, 255, 255}));
    EXPECT_EQ(
        LiveOutputs(),
        (std::vector<Live>{
            {0, 5, 2, 0, 0}, {0, 20, 0, 0, 0}, {32, 5, 3, 0, 0}, {32, 20, 1, 0, 0}, {160, 24, 4, 0, 0}}));

    EXPECT_EQ(UnitInputTable(), (std::vector<int>{0, 1, 5, 255, 255, 255}));
    // The joined tweeter and midrange keep their combined role on the unit.
    EXPECT_EQ(UnitChannels(),
              (std::vector<UnitChannel>{
                  {0, 0, 20, 0}, {1, 32, 20, 0}, {2, 0, 5, 0}, {3, 32, 5, 0}, {4, 160, 24, 0}}));
    ExpectUnitCrossovers();
    EXPECT_EQ(UnitDelays(), (std::vector<int>{1, 0, 60}));
}

// Only the sources the run switched on are played by the memories Finish resets, the Memory
// Overall among them, which would play OPTICAL 2.
TEST_F(WholeRunTest, MemoriesPlayOnlyTheSourcesSwitchedOn) {
    StartRun();
    // The Memory Overall on the current memory, so the unit plays at once what Finish gives it.
    App().GetModel()->bank->specialMemory = App().GetModel()->configBank->specialMemory = 0;
    RunToSpeakers({}, true);
    ASSERT_EQ(App().GetModel()->configSources[1]->available, 1) << "AUX switched on";
    for (int code : {1, 20})
        Icon(kSpeakers, code);
    Next(kXo);
    Next(kIndex);
    Next(kLinkBus);
    FinishWith({});

    const SetupModel& m = *App().GetModel();
    for (int memory = 0; memory < MemoryBank::kMemories; ++memory) {
        const int source = m.bank->memories[memory]->source;
        EXPECT_TRUE(source == 0 || source == 1) << "memory " << memory << " plays source " << source;
    }
    const paneltest::Bytes table = Block({0xFD});
    ASSERT_EQ(table.size(), 6u);
    for (int memory = 0; memory < MemoryBank::kMemories; ++memory) {
        const int source = (table[2 + size_t(memory / 2)] >> (memory % 2 ? 4 : 0)) & 0x0F;
        EXPECT_TRUE(source == 0 || source == 1)
            << "the unit's memory " << memory << " plays source " << source;
    }

    // Nothing in the whole session told the unit to play a source it did not offer then: the
    // request log replayed, the sources offered by the last source write (MASTER alone before
    // one), the source played by the last selection, memory choice or memory table.
    bool offered[SetupModel::kSources] = {true, false, false, false};
    int sources[MemoryBank::kMemories] = {}, memory = 0, playing = 0;
    const std::vector<paneltest::Bytes> log = Requests();
    for (size_t i = 0; i < log.size(); ++i) {
        const paneltest::Bytes& q = log[i];
        if (q.size() < 2)
            continue;
        switch (q[0]) {
        case 0xC2:
            offered[1] = (q[1] >> 3) & 1, offered[2] = (q[1] >> 4) & 1, offered[3] = (q[1] >> 6) & 1;
            break;
        case 0xC3:
            playing = q[1] & 7;
            break;
        case 0xE6:
        case 0xE7:
            memory = q[1] & 7;
            playing = sources[memory];
            break;
        case 0xED:
            for (int k = 0; k < MemoryBank::kMemories && q.size() >= 7; ++k)
                sources[k] = (q[3 + size_t(k / 2)] >> (k % 2 ? 4 : 0)) & 0x0F;
            playing = sources[memory];
            break;
        default:
            continue;
        }
        EXPECT_TRUE(playing < SetupModel::kSources && offered[playing])
            << "request " << i << " (opcode 0x" << std::hex << int(q[0]) << " " << int(q[1]) << std::dec
            << ") leaves the unit playing source " << playing;
    }
    // What the unit and the car map say it plays.
    const paneltest::Bytes active = Block({0xD3});
    ASSERT_FALSE(active.empty());
    EXPECT_TRUE((active[0] & 7) == 0 || (active[0] & 7) == 1) << "the unit plays source " << (active[0] & 7);
    EXPECT_EQ(active[0] & 7, App().GetActiveSourceIndex());
}

TEST_F(WholeRunTest, TwinUnits) {
    RunTwin(1);

    // Each unit counts from 1: the left side on the first, the right on the second; the
    // subwoofers (more of them) and then the centre go on after the right side.
    EXPECT_EQ(LiveOutputs(), (std::vector<Live>{{0, 1, 1, 0, 0},
                                                {0, 20, 0, 0, 0},
                                                {32, 1, 1, 1, 0},
                                                {32, 20, 0, 1, 1},
                                                {128, 20, 4, 1, 0},
                                                {160, 23, 2, 1, 0},
                                                {160, 25, 3, 1, 0}}));
    // The main unit's channel map holds its own outputs only: the second unit's, on the same
    // channel numbers, go to the second unit. The rest is each unit's alike.
    EXPECT_EQ(UnitChannels(), (std::vector<UnitChannel>{{0, 0, 20, 0}, {1, 0, 1, 0}}));
    EXPECT_EQ(UnitInputTable(), (std::vector<int>{0, 1, 4, 5, 255, 255}));
    ExpectUnitCrossovers();
    EXPECT_EQ(UnitDelays(), (std::vector<int>{1, 0, 60}));
}

// Split subwoofers: the first stays on the first unit, the second goes to the second unit, and
// no two outputs share a unit's channel.
TEST_F(WholeRunTest, TwinUnitsWithSplitSubwoofers) {
    RunTwin(2);

    const std::vector<Live> live = LiveOutputs();
    int subs = 0;
    for (const Live& o : live)
        if (o.group == 160) {
            ++subs;
            EXPECT_EQ(o.unit, o.role == 25 ? 1 : 0) << o;
        }
    EXPECT_EQ(subs, 2);
    for (size_t i = 0; i < live.size(); ++i)
        for (size_t j = i + 1; j < live.size(); ++j)
            EXPECT_FALSE(live[i].unit == live[j].unit && live[i].channel == live[j].channel)
                << live[i] << " and " << live[j];
}

// The unit lost in the middle of the output wizard: the pages close, the main window comes
// back with the message, and the next wizard starts its joins, numbering and link selection afresh
// from the outputs instead of showing what the lost visit left on its pages.
TEST_F(WholeRunTest, AUnitLostMidWizardRebuildsTheLaterPages) {
    Unit().State().firmwareVersion[3] = 330;
    Start({.simulatedUnit = true});
    const auto startOutputWizard = [this] {
        App().AskOutputWizard();
        Click(ids::MessageBox::kFrame + ids::MessageBox::NoButton);
        ASSERT_EQ(OpenId(), kSpeakers);
    };
    // A two-way front, finished without links.
    startOutputWizard();
    for (int code : {1, 20})
        Icon(kSpeakers, code);
    Next(kXo);
    Next(kIndex);
    Next(kLinkBus);
    FinishWith({});
    ASSERT_EQ(LiveOutputs(),
              (std::vector<Live>{{0, 1, 2, 0, 0}, {0, 20, 0, 0, 0}, {32, 1, 3, 0, 0}, {32, 20, 1, 0, 0}}));

    // The same speakers again, tweeter and woofer joined, the joined pair stepped up and linked;
    // then the unit is gone.
    startOutputWizard();
    Next(kXo);
    ClickOnPage(kXo + 0x202);
    ASSERT_EQ(State(kXo + 0x202), 1);
    Next(kIndex);
    ClickOnPage(kIndex + 0x300);
    ASSERT_EQ(Text(kIndex + 0x500), u"3");
    Next(kLinkBus);
    ClickOnPage(kLinkBus + 0x200);
    ASSERT_EQ(State(kLinkBus + 0x200), 1);
    FailOpcode(0xD4);
    RunPolls(1);
    EXPECT_EQ(OpenId(), 0) << "the wizard closed";
    EXPECT_TRUE(plat::IsWindowVisible(App().GetHwnd()));
    EXPECT_NE(std::find(Messages().begin(), Messages().end(), 27), Messages().end());
    // Not reconnecting.
    Click(ids::MessageBox::kFrame + ids::MessageBox::CancelButton);
    ASSERT_EQ(App().GetSwMode(), 0);

    // Offline now: the pages join, number and link from the outputs again.
    startOutputWizard();
    Next(kXo);
    EXPECT_EQ(State(kXo + 0x202), 0);
    Next(kIndex);
    EXPECT_EQ(Text(kIndex + 0x500), u"1");
    EXPECT_EQ(Text(kIndex + 0x502), u"3");
    Next(kLinkBus);
    EXPECT_EQ(State(kLinkBus + 0x200), 0);
    EXPECT_EQ(State(kLinkBus + 0x221), 0);
    FinishWith({});
    EXPECT_EQ(LiveOutputs(),
              (std::vector<Live>{{0, 1, 2, 0, 0}, {0, 20, 0, 0, 0}, {32, 1, 3, 0, 0}, {32, 20, 1, 0, 0}}));
}

} // namespace
} // namespace whole_run_test
} // namespace wizardtest
