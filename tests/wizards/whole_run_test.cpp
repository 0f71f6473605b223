// The I/O wizard from the welcome page to the congratulation page through the panel fixture
// against the simulated unit: the source and its input table, the speakers, their joins, the
// channels and the link bus, and what Finish leaves in the model and sends to the unit.

#include "tests/wizards/wizard_fixture.h"

namespace wizardtest {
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

class WholeRunTest : public WizardFixture {
protected:
    void StartRun(bool twin = false, int subwoofers = 1) {
        Unit().State().firmwareVersion[3] = 330;
        Start({.simulatedUnit = true});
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
    // Welcome to the speaker page: six channels with the input positions given (front pair on
    // inputs 1 and 2 through the car picture, the rest clicked on), the delay, de-equalisation and
    // input-switch steps skipped.
    void RunToSpeakers(std::initializer_list<int> extraPositions) {
        for (int i = 0; i < 40 && OpenId() != kSpeakers; ++i) {
            const int32_t id = OpenId();
            ASSERT_NE(id, 0) << "the wizard closed on the way";
            if (id == kSourceType) {
                Click(kSourceType + ids::WizardSourceType::SixChannels);
                std::fill(std::begin(Master().table6), std::end(Master().table6), 255);
            } else if (id == kMasterInput) {
                Click(kMasterInput + 0x100 + 14);
                for (int code : extraPositions)
                    Click(kMasterInput + 0x100 + code);
            }
            // The delay, de-equalisation and input-switch steps are passed over at their question.
            if (id == 0x29000 || id == 0x20800 || id == 0x20C00) {
                ClickOnPage(app::kWizardSkip);
                ASSERT_NE(OpenId(), id);
                continue;
            }
            for (int polls = 0; polls < 20 && !NextEnabled(id); ++polls)
                RunPolls(5);
            ClickOnPage(app::kWizardNext);
            ASSERT_NE(OpenId(), id) << "stuck on page 0x" << std::hex << id;
        }
        ASSERT_EQ(OpenId(), kSpeakers);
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
        Next(0x20300);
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
    EXPECT_GT(RequestCount(), before_) << "Finish sends the configuration";
    EXPECT_GE(Count(0xC0, before_), 1);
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
    EXPECT_GE(Count(0xC0, before_), 1);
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

} // namespace
} // namespace wizardtest
