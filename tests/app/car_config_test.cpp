// The pass-through setup's speaker-type defaults and the crossover per speaker as tables of
// model results, and the configuration sync against the simulated unit: what each mode sends
// and what mode 0 leaves in the live model.
#include "tests/app/app_fixture.h"

#include "model/setup/speaker_codes.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace apptest;

namespace {

// Twelfth-note ratio aside, two to the power 1/3 is a third of an octave, about 1.26. The expected
// corners below are built with it: 4000 / kR is about 3174.8 Hz and 6000 * kR about 7559.5 Hz.
const double kR = std::cbrt(2.0);

// The application on the headless display without a unit, in working mode 1.
class SpeakerDefaults : public ::testing::Test {
public:
    // Also called by hand in the table test, so it must build everything a case depends on. An
    // assertion that fails here returns from SetUp only, not from a test body that called it.
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<RecordingApp>(mainWindow, Options(home));
        ASSERT_EQ(application->StartupResult(), 0);
        application->SetSwMode(1);
        // With every route at kNoRoute, the only inputs that can match a rule are the ones a test
        // adds through Input().
        std::fill(std::begin(Master().table12), std::end(Master().table12), InputEq::kNoRoute);
    }
    void TearDown() override {
        // The application was built on this window, so it is released before the window is
        // destroyed.
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    SetupModel& Model() { return *application->GetModel(); }
    InputEq& Master() { return *Model().sources[0]; }
    // Outputs first.. of one group with these roles, channels as their output index.
    void Group(int first, int group, std::vector<int> roles) {
        // Each output of the group receives the same ascending list of all the group's roles
        // besides its own role. Group(0, 32, {1, 20}) gives output 0 role 1 and output 1 role 20,
        // both with the list {1, 20}.
        std::vector<int> sorted = roles;
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 0; k < roles.size(); ++k)
            Model().outputs[first + k]->AssignSpeaker(-1, first + static_cast<int>(k), group, roles[k],
                                                      sorted.data(), static_cast<int>(sorted.size()), 0);
    }
    // The low-pass corner comes before the high-pass corner. An open side is written as 20000 or
    // 10 Hz, so a full-range input is kPassNone, 20000, 10.
    void Input(int index, int code, int kind, double lp, double hp, int lpSlope = 12, int hpSlope = 12) {
        Master().table12[index] = code;
        Master().bandLimits[index] = {kind, lp, hp, lpSlope, hpSlope};
    }
    // Returns a reference into the live model, so a test that wants the state from before a call
    // has to copy the object.
    const IirCrossover& Iir(int output, int memory = 0) {
        return *Model().outputs[output]->blocks[memory].iir;
    }
    // Joins crossoverFlags2 and crossoverFlags3 in that order into one list. The tests compare it
    // with nine values, and vector equality checks the length as well.
    std::vector<int> Switches(int output, int memory = 0) {
        const OutputMemoryBlock& b = Model().outputs[output]->blocks[memory];
        std::vector<int> out(std::begin(b.crossoverFlags2), std::end(b.crossoverFlags2));
        out.insert(out.end(), std::begin(b.crossoverFlags3), std::end(b.crossoverFlags3));
        return out;
    }

    // Lives as long as the fixture, so the applications that the table test starts one after
    // another share the same home.
    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingApp> application;
};

// Both corners are checked even when the pass type uses one of them: a low-pass output still
// expects 10 Hz as its high-pass corner, and a high-pass output 20000 Hz as its low-pass corner.
struct Expected {
    int output;
    int kind;
    double lp;
    double hp;
    // Index of the input that feeds the output's channel. A 0 can mean input 0, but it is also
    // what a channel gets when no rule matches.
    int channelValue;
    std::vector<int> switches; // switch values 1..9
};

struct Scenario {
    const char* name;
    // Takes the fixture as an argument and is called from outside SpeakerDefaults, which is why
    // the helpers there are public. It must run after SetUp, since the model it fills belongs to
    // the fresh application.
    std::function<void(SpeakerDefaults&)> setUp;
    std::vector<Expected> outputs;
};

class SpeakerDefaultsTable : public SpeakerDefaults {
public:
    // Prepares the case, applies the defaults with writing on, then checks memory 0 of the listed
    // outputs. The checks are non-fatal, so one run reports every mismatch, and the trace names
    // the case and output.
    void Run(const Scenario& s) {
        s.setUp(*this);
        application->ApplySpeakerTypeDefaults(1);
        for (const Expected& e : s.outputs) {
            SCOPED_TRACE(std::string(s.name) + ", output " + std::to_string(e.output));
            const IirCrossover& x = Iir(e.output);
            EXPECT_EQ(x.passType, e.kind);
            EXPECT_NEAR(x.lowPassFrequency, e.lp, 0.01);
            EXPECT_NEAR(x.highPassFrequency, e.hp, 0.01);
            EXPECT_EQ(x.family, kFamilyLinkwitzRiley);
            // Goes through the output's channel number because channelValues is indexed by
            // channel, not by output.
            EXPECT_EQ(Model().channelValues[Model().outputs[e.output]->channelNumber], e.channelValue);
            EXPECT_EQ(Switches(e.output), e.switches);
            EXPECT_EQ(Model().outputs[e.output]->blocks[0].crossoverFlag, 1);
            // Subwoofer outputs are exempt from the equalizer link check; for the other groups the
            // link in memory 0 must be cleared.
            if (Model().outputs[e.output]->group != kSubwooferGroup) {
                EXPECT_EQ(Model().outputs[e.output]->blocks[0].eqLink, 0);
            }
        }
    }
};

TEST_F(SpeakerDefaultsTable, CrossoversAndChannelValuesPerCase) {
    const std::vector<Scenario> scenarios = {
        {"woofer and tweeter from one full-range input",
         [](SpeakerDefaults& t) {
             // The split sits at the tweeter's default high-pass of 5000 Hz, which lies inside the
             // input's 10 to 20000 Hz. The woofer gets 10 to 5000 Hz and the tweeter everything
             // above.
             t.Group(0, 0, {20, 1});
             t.Input(3, 0, kPassNone, 20000, 10);
         },
         {{0, kPassLowPass, 5000, 10, 3, {0, 1, 0, 1, 1, 1, 1, 1, 1}},
          {1, kPassHighPass, 20000, 5000, 3, {0, 0, 1, 0, 0, 1, 0, 1, 1}}}},
        {"the input's low-pass below the split",
         [](SpeakerDefaults& t) {
             // The default split of 5000 Hz lies above the input's 4000 Hz limit, so it drops a
             // third of an octave below that limit, to about 3174.8 Hz. The tweeter becomes a
             // band-pass because the input's own limit still closes it at 4000 Hz.
             t.Group(0, 0, {20, 1});
             t.Input(2, 0, kPassLowPass, 4000, 10);
         },
         {{0, kPassLowPass, 4000 / kR, 10, 2, {0, 1, 0, 1, 1, 1, 1, 1, 1}},
          {1, kPassBandPass, 4000, 4000 / kR, 2, {0, 0, 1, 1, 1, 1, 1, 1, 1}}}},
        {"the input's high-pass above the split",
         [](SpeakerDefaults& t) {
             t.Group(0, 32, {1, 20}); // output order does not matter: the woofer sorts first
             // The mirror case: 5000 Hz lies below the input's 6000 Hz high-pass, so the split
             // rises to about 7559.5 Hz. The woofer, here output 1, becomes a band-pass from 6000
             // Hz to the split.
             t.Input(0, 1, kPassHighPass, 20000, 6000);
         },
         {{1, kPassBandPass, 6000 * kR, 6000, 0, {0, 0, 0, 1, 1, 1, 1, 1, 1}},
          {0, kPassHighPass, 20000, 6000 * kR, 0, {0, 0, 1, 0, 0, 1, 0, 1, 1}}}},
        {"one input per output",
         [](SpeakerDefaults& t) {
             t.Group(0, 0, {20, 1});
             // With a matching input for each output there is nothing to split: each takes over
             // its own input's pass type and corners, and the channel values differ, 5 and 6.
             t.Input(5, 10, kPassLowPass, 2000, 10);
             t.Input(6, 6, kPassHighPass, 20000, 2000);
         },
         {{0, kPassLowPass, 2000, 10, 5, {0, 1, 0, 1, 0, 1, 0, 1, 1}},
          {1, kPassHighPass, 20000, 2000, 6, {0, 0, 1, 0, 0, 0, 0, 0, 1}}}},
        {"three ways from one input",
         [](SpeakerDefaults& t) {
             // Two splits come from the role defaults, 500 Hz for the midrange and 5000 Hz for the
             // tweeter, and each is shared by the neighbouring outputs.
             t.Group(0, 0, {20, 3, 1});
             t.Input(0, 0, kPassNone, 20000, 10);
         },
         {{0, kPassLowPass, 500, 10, 0, {0, 1, 0, 1, 1, 1, 1, 1, 1}},
          {1, kPassBandPass, 5000, 500, 0, {0, 0, 0, 1, 1, 1, 1, 1, 1}},
          {2, kPassHighPass, 20000, 5000, 0, {0, 0, 1, 0, 0, 1, 0, 1, 1}}}},
        {"three ways from woofer and midrange inputs",
         [](SpeakerDefaults& t) {
             t.Group(4, 0, {20, 3, 1});
             // The woofer input ends at 300 Hz and the second input starts there, so 300 Hz
             // replaces the 500 Hz default. Midrange and tweeter both draw on input 1 and are
             // split at the default 5000 Hz.
             t.Input(0, 10, kPassLowPass, 300, 10);
             t.Input(1, 8, kPassHighPass, 20000, 300);
         },
         {{4, kPassLowPass, 300, 10, 0, {0, 1, 0, 1, 1, 1, 1, 1, 1}},
          {5, kPassBandPass, 5000, 300, 1, {0, 0, 0, 1, 1, 1, 1, 1, 1}},
          {6, kPassHighPass, 20000, 5000, 1, {0, 0, 1, 0, 0, 1, 0, 1, 1}}}},
        {"one subwoofer input feeds every subwoofer output",
         [](SpeakerDefaults& t) {
             // Both outputs carry the same role, and both copy the input's 80 Hz low-pass instead
             // of dividing the band.
             t.Group(8, kSubwooferGroup, {24, 24});
             t.Input(7, 5, kPassLowPass, 80, 10);
         },
         {{8, kPassLowPass, 80, 10, 7, {0, 1, 0, 1, 1, 1, 1, 1, 1}},
          {9, kPassLowPass, 80, 10, 7, {0, 1, 0, 1, 1, 1, 1, 1, 1}}}},
    };
    // gtest has already run SetUp once before this body, so each round first tears that instance
    // down. The last SetUp is paired with gtest's own TearDown.
    for (const Scenario& s : scenarios) {
        // A fresh application per case; the fixture tears the last one down.
        TearDown();
        SetUp();
        Run(s);
    }
}

TEST_F(SpeakerDefaults, FourWaysFromOneInputSplitInOctaveSteps) {
    Group(0, 0, {20, 3, 1, 0});
    Input(0, 0, kPassLowPass, 8000, 10);
    // Role defaults: midrange high-pass 500 Hz, tweeter 5000 Hz, super tweeter 9000 Hz; only
    // the last lies above the input's low-pass.
    ASSERT_EQ(Iir(1).highPassFrequency, 500);
    // Fatal checks, because the splits computed below rest on these defaults.
    ASSERT_EQ(Iir(2).highPassFrequency, 5000);
    ASSERT_EQ(Iir(3).highPassFrequency, 9000);
    application->ApplySpeakerTypeDefaults(1);
    // The splits at 500 and 5000 Hz stay at the role defaults. The third would be 9000 Hz, above
    // the input's 8000 Hz limit, so it moves a third of an octave below the limit, to about 6349.6
    // Hz.
    const double s1 = 500, s2 = 5000, s3 = 8000 / kR;
    EXPECT_EQ(Iir(0).passType, kPassLowPass);
    EXPECT_EQ(Iir(0).highPassFrequency, 10);
    EXPECT_NEAR(Iir(0).lowPassFrequency, s1, 0.01);
    EXPECT_EQ(Iir(1).passType, kPassBandPass);
    EXPECT_NEAR(Iir(1).highPassFrequency, s1, 0.01);
    EXPECT_NEAR(Iir(1).lowPassFrequency, s2, 0.01);
    EXPECT_NEAR(Iir(2).highPassFrequency, s2, 0.01);
    EXPECT_NEAR(Iir(2).lowPassFrequency, s3, 0.01);
    // The topmost output is closed by the input's low-pass, leaving it the band from about 6349.6
    // to 8000 Hz.
    EXPECT_EQ(Iir(3).passType, kPassBandPass);
    EXPECT_NEAR(Iir(3).highPassFrequency, s3, 0.01);
    EXPECT_NEAR(Iir(3).lowPassFrequency, 8000, 0.01);
}

TEST_F(SpeakerDefaults, TwoSubwooferInputsWriteNoCrossoverAndMarkEveryChannel) {
    Group(8, kSubwooferGroup, {24, 25});
    Input(0, 5, kPassLowPass, 80, 10);
    Input(1, 5, kPassLowPass, 90, 10);
    // A copy, not a reference; otherwise the comparison after the call would set the live object
    // against itself.
    const IirCrossover before = Iir(8);
    application->ApplySpeakerTypeDefaults(1);
    // With two inputs for the group no single index applies, and both channels get 15 instead.
    // Group() uses the output index as channel, so 8 and 9 are these two outputs.
    EXPECT_EQ(Model().channelValues[8], 15);
    EXPECT_EQ(Model().channelValues[9], 15);
    EXPECT_EQ(Iir(8).lowPassFrequency, before.lowPassFrequency);
    EXPECT_EQ(Switches(8), std::vector<int>(9, 1));
}

TEST_F(SpeakerDefaults, WithoutWritingOnlyChannelValuesAndEqLinksChange) {
    Group(0, 0, {20, 1});
    Input(3, 0, kPassNone, 20000, 10);
    // Tests the argument 0: the same group and input as the first table case, but the corners must
    // keep the values read here while routing and links are still updated.
    const double lp = Iir(0).lowPassFrequency, hp = Iir(1).highPassFrequency;
    application->ApplySpeakerTypeDefaults(0);
    EXPECT_EQ(Iir(0).lowPassFrequency, lp);
    EXPECT_EQ(Iir(1).highPassFrequency, hp);
    EXPECT_EQ(Model().channelValues[0], 3);
    EXPECT_EQ(Model().channelValues[1], 3);
    EXPECT_EQ(Model().outputs[0]->blocks[0].eqLink, 0);
    EXPECT_EQ(Model().outputs[1]->blocks[0].eqLink, 0);
    EXPECT_EQ(Model().outputs[0]->blocks[1].eqLink, 1); // only the pass-through memory
}

// Lists shorter than a rule needs are skipped, never read past: no rule names input 0 or
// output 0 from an empty entry.
TEST_F(SpeakerDefaults, GroupsWithoutAMatchingRuleAreLeftAlone) {
    Group(0, 0, {20, 1});        // front left: no input
    Group(2, 64, {20, 3, 1, 0}); // rear left: four outputs, two inputs
    Group(6, 128, {16});         // centre: one output, three inputs
    Input(0, 14, kPassNone, 20000, 10);
    Input(1, 12, kPassNone, 20000, 10);
    Input(2, 4, kPassNone, 20000, 10);
    Input(3, 16, kPassNone, 20000, 10);
    Input(4, 17, kPassNone, 20000, 10);
    // Holds copies of the crossovers, taken after the groups are assigned, so the role defaults
    // are what must survive the call.
    std::vector<IirCrossover> before;
    for (int o = 0; o < 7; ++o)
        before.push_back(Iir(o));
    // The prefilled 9 shows which entries the call writes: a 0 found afterwards was put there by
    // the call and is not a leftover.
    std::fill(std::begin(Model().channelValues), std::end(Model().channelValues), 9);
    application->ApplySpeakerTypeDefaults(1);
    for (int o = 0; o < 7; ++o) {
        EXPECT_EQ(Iir(o).passType, before[o].passType) << o;
        EXPECT_EQ(Iir(o).lowPassFrequency, before[o].lowPassFrequency) << o;
        EXPECT_EQ(Iir(o).highPassFrequency, before[o].highPassFrequency) << o;
    }
    // Without a matching rule the channel values are still reset, to 0 rather than kept at 9, and
    // the count fixes how many entries that covers.
    EXPECT_EQ(std::count(std::begin(Model().channelValues), std::end(Model().channelValues), 0), 13);
}

TEST_F(SpeakerDefaults, SpeakerCrossoverCornersSlopesAndMarks) {
    Group(0, 0, {20, 1});
    // The expected switch list below starts with these same four values.
    const int marks[4] = {0, 1, 0, 0};
    // Corners the wrong way round: the high-pass moves a third of an octave below.
    application->SetSpeakerCrossover(0, kPassBandPass, 99, 1000, 2000, 18, 30, 0, 0, 1, marks);
    // The low-pass corner of 1000 Hz stays and the high-pass drops from 2000 to about 793.7 Hz.
    // With equal corners, as in the next call, it is the other way round: the high-pass stays at
    // 500 Hz and the low-pass rises to about 630 Hz.
    EXPECT_NEAR(Iir(0).highPassFrequency, 1000 / kR, 1e-9);
    EXPECT_EQ(Iir(0).lowPassFrequency, 1000);
    // IIR slopes end up on multiples of 12, rounded upwards: 18 becomes 24 and 30 becomes 36,
    // while 12 in the next call stays. The FIR memory further down keeps its 18.
    EXPECT_EQ(Iir(0).lowPassSlope, 24);
    EXPECT_EQ(Iir(0).highPassSlope, 36);
    // Shows that the filter sections were computed along with the corners.
    EXPECT_GT(Iir(0).sectionCount, 0);
    EXPECT_EQ(Switches(0), (std::vector<int>{0, 1, 0, 0, 0, 1, 0, 1, 1}));
    // Equal corners: the low-pass moves a third of an octave up.
    application->SetSpeakerCrossover(0, kPassBandPass, 0, 500, 500, 12, 24, 0, 1, 1, marks);
    EXPECT_NEAR(Iir(0).lowPassFrequency, 500 * kR, 1e-9);
    EXPECT_EQ(Iir(0).highPassFrequency, 500);
    EXPECT_EQ(Iir(0).lowPassSlope, 12);

    // A FIR memory gets the FIR crossover and a cleared crossover flag; offline every
    // switch value is 1.
    Model().bank->memories[2]->firMode = 1;
    application->SetSwMode(0);
    // The first argument is the memory and the one after the two slopes is the output, so this
    // call writes memory 2 of output 1.
    application->SetSpeakerCrossover(2, kPassHighPass, 0, 20000, 3000, 18, 18, 1, 0, 0, marks);
    const OutputMemoryBlock& b = Model().outputs[1]->blocks[2];
    EXPECT_EQ(b.fir->passType, kPassHighPass);
    EXPECT_EQ(b.fir->highPassFrequency, 3000);
    EXPECT_EQ(b.fir->highPassSlope, 18);
    EXPECT_EQ(b.crossoverFlag, 0);
    EXPECT_EQ(Switches(1, 2), std::vector<int>(9, 1));
}

// ---- the configuration sync against the simulated unit ----

class ConfigurationSync : public AppTest {
protected:
    void SetUp() override {
        // Must come first: the lines below already work on the model and application that the base
        // fixture provides.
        AppTest::SetUp();
        SetBuild(330);
        // Clears the routes in the working copies as well as in the live source, so each test
        // starts without routed inputs on either side of the sync.
        for (auto& s : model().configSources)
            std::fill(std::begin(s->table12), std::end(s->table12), InputEq::kNoRoute);
        std::fill(std::begin(model().sources[0]->table12), std::end(model().sources[0]->table12),
                  InputEq::kNoRoute);
        std::fill(std::begin(model().sources[0]->table6), std::end(model().sources[0]->table6),
                  InputEq::kNoRoute);
    }
    // Gives access to the application's own option array, so assigning through it marks a wizard
    // job as done or not done.
    int* Options() { return application->WizardOptions(); }
};

TEST_F(ConfigurationSync, ModeOneSendsTheSourcesAndTheFinishedJobs) {
    InputEq& master = *model().sources[0];
    master.table6[1] = 1;
    master.table6[2] = 2;
    // The copy is taken before the sensitivity changes, so input 1 is the one difference the sync
    // finds, which accounts for the single 0xA0.
    model().configSources[0]->CopyFrom(master);
    master.sensitivities[1] += 3.0; // input 2 keeps the copy's value: not sent
    Options()[app::kWizardSensitivityDone] = 1;
    Options()[app::kWizardDelayDone] = 1;
    const std::vector<uint8_t> ops = [&] {
        // The request log keeps growing during a test, so the position before the call marks where
        // this call's opcodes begin.
        const size_t before = RequestCount();
        EXPECT_EQ(application->ApplyConfiguration(1), 0);
        return OpcodesSince(before);
    }();
    // Bracket, sources, one sensitivity, delays, master volume, then the closing commands.
    const std::vector<uint8_t> expected = {0xC1, 0xC2, 0xA0, 0xCB, 0xC7, 0xC3, 0xC4, 0xC0};
    EXPECT_EQ(ops, expected);
    EXPECT_EQ(model().outputs[0]->used, 0); // mode 1 leaves the outputs alone

    // The automatic AUX input on with its switch A and the unit's flag 4: neither the master
    // volume nor a source selection goes out.
    Options()[app::kWizardSensitivityDone] = Options()[app::kWizardDelayDone] = 0;
    model().bank->autoAux.on = model().bank->autoAux.switchA = 1;
    // Set in the protocol's status block rather than in the model; the suppression is tested with
    // this flag and both bank switches on together.
    protocol().StatusBlock().statusFlags[4] = 1;
    const size_t before = RequestCount();
    application->ApplyConfiguration(1);
    EXPECT_EQ(OpcodesSince(before), (std::vector<uint8_t>{0xC1, 0xC2, 0xC4, 0xC0}));
}

TEST_F(ConfigurationSync, ModeZeroRebuildsTheOutputsFromTheCopy) {
    application->SetWizardKind(0);
    application->PrepareWizard();
    // The wizard assigned a front left woofer and tweeter and a subwoofer in the copy.
    OutputChannel* copy[SetupModel::kOutputs];
    for (int c = 0; c < SetupModel::kOutputs; ++c)
        copy[c] = model().configOutputs[c].get();
    // Roles are listed in ascending order, as Group() does it, and the count passed along tells
    // how many of the four entries are valid.
    int roles[4] = {1, 20};
    copy[1]->AssignSpeaker(-1, 0, 0, 20, roles, 2, 0);
    copy[2]->AssignSpeaker(-1, 1, 0, 1, roles, 2, 0);
    int sub[4] = {24};
    copy[3]->AssignSpeaker(-1, 5, kSubwooferGroup, 24, sub, 1, 0);
    copy[3]->channelFlag = 1;
    // Assigned in the live model only, after the wizard was prepared, so the sync has to clear an
    // output that the copy does not use.
    model().outputs[7]->AssignSpeaker(-1, 9, 64, 16, sub, 1, 0); // gone from the copy
    // A value that must not reach the live bank, where the level is expected at its reset value of
    // -20 afterwards.
    model().configBank->autoAux.levelB = -7.0;
    const size_t before = RequestCount();
    EXPECT_EQ(application->ApplyConfiguration(0), 0);
    const std::vector<uint8_t> ops = OpcodesSince(before);

    struct Row {
        int output, used, channel, group, role, flag;
    };
    // Covers an output that was never assigned, the three taken from the copy, and output 7, which
    // must fall back to channel -1 and the unassigned role.
    for (const Row& r : std::vector<Row>{{0, 0, -1, 0, kUnassignedRole, 0},
                                         {1, 1, 0, 0, 20, 0},
                                         {2, 1, 1, 0, 1, 0},
                                         {3, 1, 5, kSubwooferGroup, 24, 1},
                                         {7, 0, -1, 0, kUnassignedRole, 0}}) {
        const OutputChannel& o = *model().outputs[r.output];
        EXPECT_EQ(o.used, r.used) << r.output;
        EXPECT_EQ(o.channelNumber, r.channel) << r.output;
        EXPECT_EQ(o.group, r.group) << r.output;
        EXPECT_EQ(o.role, r.role) << r.output;
        EXPECT_EQ(o.channelFlag, r.flag) << r.output;
    }
    // Role defaults in every memory: the tweeter's high-pass at 5000 Hz.
    EXPECT_EQ(model().outputs[2]->blocks[6].iir->highPassFrequency, 5000);
    // Output 0 is unused: the first used output is selected in its place.
    EXPECT_EQ(model().outputs[0]->selected, 0);
    // The selection must not rest on an unused output, so it moves on to output 1, the lowest one
    // in use.
    EXPECT_EQ(model().outputs[1]->selected, 1);
    EXPECT_EQ(model().bank->autoAux.levelB, -20.0); // reset: the input switch job did not run
    EXPECT_EQ(application->IsModified(), 1);
    EXPECT_EQ(application->Named("reload").size(), 0u); // FIR mode unchanged: refresh, no reload
    EXPECT_EQ(application->IsBusy(), 0);
    // The whole output configuration goes out, closed by the bulk-update end.
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front(), 0xC1);
    EXPECT_EQ(ops.back(), 0xC0);
    EXPECT_NE(std::find(ops.begin(), ops.end(), 0xC5), ops.end());
    EXPECT_EQ(std::find(ops.begin(), ops.end(), 0x9A), ops.end()); // no centre output
}

TEST_F(ConfigurationSync, ACentreOutputWithoutCentreInputFetchesTheUnitsCentreAnalysis) {
    application->SetWizardKind(1);
    application->PrepareWizard();
    int roles[4] = {16};
    // Assigned in the live model after PrepareWizard, so the closing check can tell that this
    // wizard kind does not rebuild the outputs from the copy.
    model().outputs[5]->AssignSpeaker(-1, 5, kCenterGroup, 16, roles, 1, 0);
    InputRecord& input4 = model().sources[0]->inputs[4];
    // Both flags start at 0, so finding them at 1 afterwards shows that the fetch set them.
    input4.longBlockFlag = input4.secondSent = 0;
    const std::vector<Bytes> requests = Requests([&] { application->ApplyConfiguration(0); });
    std::vector<uint8_t> fetched;
    // Picks out the three fetch opcodes and folds consecutive repeats into one, so a block read in
    // several requests counts once: 9A 9A 9C 9D 9D becomes 9A 9C 9D. The order still matters, as
    // an opcode that returned later would be listed again.
    for (const Bytes& q : requests)
        if (q[0] == 0x9A || q[0] == 0x9C || q[0] == 0x9D)
            if (fetched.empty() || fetched.back() != q[0])
                fetched.push_back(q[0]);
    EXPECT_EQ(fetched, (std::vector<uint8_t>{0x9A, 0x9C, 0x9D}));
    EXPECT_EQ(input4.longBlockFlag, 1);
    EXPECT_EQ(input4.secondSent, 1);
    EXPECT_EQ(model().outputs[5]->used, 1); // the input wizard keeps the outputs
}

TEST_F(ConfigurationSync, LinkBusKindCopiesOnlyTheChannelFlags) {
    int roles[4] = {24};
    // Assigned before PrepareWizard, so the output is already in the live model when the wizard is
    // prepared; the edits to the copy follow afterwards.
    model().outputs[3]->AssignSpeaker(-1, 3, kSubwooferGroup, 24, roles, 1, 0);
    application->SetWizardKind(3);
    application->PrepareWizard();
    model().configOutputs[3]->channelFlag = 1;
    model().configOutputs[3]->role = 25; // headers other than the flag are not taken
    const size_t before = RequestCount();
    application->ApplyConfiguration(0);
    EXPECT_EQ(model().outputs[3]->channelFlag, 1);
    // The live role stays 24 although the copy says 25, while the flag set beside it is taken
    // over.
    EXPECT_EQ(model().outputs[3]->role, 24);
    const std::vector<uint8_t> ops = OpcodesSince(before);
    EXPECT_EQ(ops.front(), 0xC1);
    EXPECT_NE(std::find(ops.begin(), ops.end(), 0xC5), ops.end());
    EXPECT_NE(std::find(ops.begin(), ops.end(), 0xC7), ops.end());
}

TEST_F(ConfigurationSync, SourceConfigurationSwitchesTheCopysAutoAuxOff) {
    model().configBank->autoAux.on = 1;
    const size_t before = RequestCount();
    // Sends its commands without the 0xC1 and 0xC0 bracket that ApplyConfiguration puts around a
    // sync.
    application->SendSourceConfiguration(1);
    EXPECT_EQ(OpcodesSince(before), (std::vector<uint8_t>{0xC2, 0xC9, 0xC3}));
    EXPECT_EQ(model().configBank->autoAux.on, 0);
    // The call also marks the input switch job as done, besides switching the copy's flag off.
    EXPECT_EQ(Options()[app::kWizardAutoSwitchDone], 1);
}

} // namespace
