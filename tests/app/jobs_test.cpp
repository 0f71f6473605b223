// The dispatcher's jobs against the simulated unit: the sequence each job sends (from the
// unit's request log), the values it takes from the model, and its gates and questions.
#include "tests/app/app_fixture.h"

#include "device/link_status.h"

#include <functional>

using namespace apptest;

namespace {

// The fixture starts from default setup 1 with all-pass enabled, so a job reads known values from
// the model.
class Jobs : public AppTest {
protected:
    // The base SetUp runs first because the model and the application are used right after it.
    // Events are cleared last, so tests that expect exactly one "message" or "reload" count only
    // what their own job caused.
    void SetUp() override {
        AppTest::SetUp();
        model().ApplyDefaultSetup(1);
        model().allPassEnabled = 1;
        application->events.clear();
    }
    // An output on a channel and its position, with section 5 of that position's equaliser an
    // all-pass section the output carries in memory 0.
    OutputChannel* AllPassOutput() {
        // Takes the first used output on channels 0 to 12 and returns nullptr if there is none, so
        // a caller has to check. The pointer refers to an output the model still owns.
        for (auto& o : model().outputs)
            if (o->used && o->channelNumber >= 0 && o->channelNumber < 13) {
                SectionRecord& s = model().positions[o->positionIndex]->slots[0].peq->sections[5];
                s.type = 6, s.enabled = 1, s.frequency = 500.0, s.q = 1.5, s.phase = 90.0;
                // The index stored here must match the section filled in above, sections[5], and
                // both belong to memory 0 (slots[0] and blocks[0]).
                o->blocks[0].allPassA = 5;
                model().allPassEnabled = 1;
                return o.get();
            }
        return nullptr;
    }
};

// One row of the job table: a job as the application sends it, beside the protocol call that
// should put the same bytes on the wire.
struct JobCase {
    // Only labels a failing case. The send lambda repeats the code itself, so change both
    // together.
    int code;
    std::function<int(app::Quenta2App&, SetupModel&)> send;
    std::function<int(device::DeviceProtocol&, SetupModel&)> direct; // null: opcodes only
    std::vector<uint8_t> opcodes;                                    // empty: direct only
};

// SendCommand takes these by address. At namespace scope they can be named by lambdas that capture
// nothing, and they outlive the table.
int inout0 = 0;
int inout1 = 1;
int position2 = 2;
double levelDb = -12.0;
// Data of job 0xFF08. The flags 1, 1, 0 are expected as WriteModeC4(5, 1, 2): job 5, run set,
// options 2.
int jobFlags[3] = {1, 1, 0};
// The new value for both 0xFF0B and 0xFF0C. The first puts it in the fourth argument of
// WriteEqBand, the second in the fifth.
int enableValue = 1;
int rangeCode = 1;

// Builds the table afresh on each call. The lambdas get the application, protocol and model as
// arguments, so the expected values are read from the model when a case runs, not when the table
// is made.
std::vector<JobCase> JobCases() {
    using app::Quenta2App;
    using device::DeviceProtocol;
    // All cases run in this order on one model and one simulated unit, so a new case sees whatever
    // the earlier ones left there.
    return {
        {0xFF01,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF01, 0, nullptr, 0, &levelDb); },
         [](DeviceProtocol& p, SetupModel& m) { return p.WriteMasterLevels(-12.0, m.bank->masterLevel2); },
         {0xC7}},
        {0xFF02,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF02, 0, nullptr, 0, &levelDb); },
         [](DeviceProtocol& p, SetupModel& m) { return p.WriteMasterLevels(m.bank->masterLevel1, -12.0); },
         {0xC7}},
        {0xFF04,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF04, 0, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             // The protocol takes plain pointers, so the four sources are unwrapped here. The
             // output array starts uninitialised and relies on OutputArray to fill it before the
             // write.
             InputEq* s[4] = {m.sources[0].get(), m.sources[1].get(), m.sources[2].get(), m.sources[3].get()};
             OutputChannel* o[20];
             m.OutputArray(o);
             return p.WriteOutputConfig(1, 0, 0, s, o, m.bank.get());
         },
         {}},
        {0xFF06,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF06, 2, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             // The memory number has to appear twice, as the address sent and as the index of the
             // record, or the request would carry another memory's values.
             return p.WriteDynamicEq(2, 1, m.bank->memories[2]->dynamicEq.get(), 0);
         },
         {0xC8}},
        {0xFF07,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF07, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteModeC4(2, 1, 0); },
         {0xC4}},
        {0xFF08,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF08, 0, nullptr, 0, jobFlags); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteModeC4(5, 1, 2); },
         {0xC4}},
        {0xFF09,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF09, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteModeC4(3, 1, 0); },
         {0xC4}},
        {0xFF0A,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF0A, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteModeC4(0, 0, 0); },
         {0xC4}},
        {0xFF0B,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF0B, 3, &position2, 0, &enableValue); },
         [](DeviceProtocol& p, SetupModel& m) {
             // 0xFF0B replaces only the enable value with the caller's 1; the link flag still
             // comes from slot 3 of position 2.
             const PositionSlot& s = m.positions[2]->slots[3];
             return p.WriteEqBand(3, 2, 0, 1, s.linkFlag, &s.peq->sections[0]);
         },
         {0x80}},
        {0xFF0C,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF0C, 3, &position2, 0, &enableValue); },
         [](DeviceProtocol& p, SetupModel& m) {
             // The reverse of 0xFF0B: the slot keeps its own enable value and the caller's 1 goes
             // out as the link flag.
             const PositionSlot& s = m.positions[2]->slots[3];
             return p.WriteEqBand(3, 2, 0, s.enableValue, 1, &s.peq->sections[0]);
         },
         {0x80}},
        {0xFF0D,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF0D, 4, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             return p.WriteBassBoost(4, 1, m.bank->memories[4]->bassBoost.get(), 0);
         },
         {0xCE}},
        {0xFF0E,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF0E, 1, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             // Differs from 0xFF0F below only in the fourth argument: 0 here, the memory's
             // graphicSelector there.
             const MemoryPreset& mp = *m.bank->memories[1];
             return p.WritePeqCurve(1, 1, 1, 0, mp.masterCurve.get(), mp.masterSection.get());
         },
         {0xCC}},
        {0xFF0F,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF0F, 1, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             const MemoryPreset& mp = *m.bank->memories[1];
             return p.WritePeqCurve(1, 1, 1, mp.graphicSelector, mp.masterCurve.get(),
                                    mp.masterSection.get());
         },
         {0xCC}},
        {0xFF11,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF11, 0, &inout1, 3, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             // The input comes from the pointer (inout1, so source 1) and the curve index from the
             // fifth argument, 3. The three switches belong to the whole source, while curves and
             // section are taken at index 3.
             const InputEq& s = *m.sources[1];
             return p.WriteSourceInputPeq(1, 3, 1, 1, s.switch1, s.switch2, s.switch3, s.inputCurves[3].get(),
                                          s.allPassSwitch, s.allPassCurves[3].get(), s.sections[3].get());
         },
         {0x89}},
        {0xFF12,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF12, 5, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             int rc = 0;
             // One request per band, which is why three opcodes are expected. Only the last result
             // is kept, which is enough here because the test compares requests and ignores what
             // this call returns.
             for (int i = 0; i < 3; ++i)
                 rc = p.WriteAutoEqCurve(5, i, 1, m.bank->memories[5]->bandCurves[i].get());
             return rc;
         },
         {0x87, 0x87, 0x87}},
        {0xFF13,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF13, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteModeC4(4, 1, 0); },
         {0xC4}},
        {0xFF14,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0xFF14, 0, nullptr, 0, m.sources[0].get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             // Only the two flags are read from the source the job was given; null stands in both
             // places where delay values could go.
             return p.WriteDelays(m.sources[0]->delayFlagA, nullptr, m.sources[0]->delayFlagB, nullptr);
         },
         {0xCB}},
        {0xFF15,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF15, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteModeC4(0, 1, 0); },
         {0xC4}},
        {0xFF16,
         [](Quenta2App& a, SetupModel& m) {
             // The curve passed as data takes the place of the all-pass curve. The input curve and
             // the section still come from index 2 of source 0.
             return a.SendCommand(0, 0xFF16, 0, &inout0, 2, m.sources[0]->inputCurves[5].get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const InputEq& s = *m.sources[0];
             return p.WriteSourceInputPeq(0, 2, 0, 1, s.switch1, s.switch2, s.switch3, s.inputCurves[2].get(),
                                          s.allPassSwitch, s.inputCurves[5].get(), s.sections[2].get());
         },
         {0x89}},
        {0xFF17,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF17, 6, &inout1, 0, nullptr); },
         nullptr,
         {0x8E}},
        {0xFF18,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF18, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteModeC4(6, 1, 0); },
         {0xC4}},
        {0xFF19,
         [](Quenta2App& a, SetupModel& m) {
             // This case and 0xFF1A share opcode 0x81, one passing the iir block and the other the
             // fir block. With no direct call, only the opcode is compared.
             return a.SendCommand(0, 0xFF19, 2, &inout1, 1, m.outputs[0]->blocks[0].iir.get());
         },
         nullptr,
         {0x81}},
        {0xFF1A,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0xFF1A, 2, &inout1, 1, m.outputs[0]->blocks[0].fir.get());
         },
         nullptr,
         {0x81}},
        {0xFF1B,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF1B, 0, nullptr, 1, &rangeCode); },
         [](DeviceProtocol& p, SetupModel& m) {
             return p.WriteSensitivity(1, 0, m.sources[1]->sensitivities[0], 1);
         },
         {0xA0}},
        {0xFF1C,
         [](Quenta2App& a, SetupModel& m) {
             // The caller's section replaces the source's own, and the pair after the curve index
             // is 1, 0. In 0xFF1D the caller's curve replaces the source's and the pair is 0, 1.
             return a.SendCommand(0, 0xFF1C, 0, &inout1, 1, m.bank->memories[0]->masterSection.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const InputEq& s = *m.sources[1];
             return p.WriteSourceInputPeq(1, 1, 1, 0, s.switch1, s.switch2, s.switch3, s.inputCurves[1].get(),
                                          s.allPassSwitch, s.allPassCurves[1].get(),
                                          m.bank->memories[0]->masterSection.get());
         },
         {0x89}},
        {0xFF1D,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0xFF1D, 0, &inout1, 1, m.bank->memories[0]->masterCurve.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const InputEq& s = *m.sources[1];
             return p.WriteSourceInputPeq(1, 1, 0, 1, s.switch1, s.switch2, s.switch3,
                                          m.bank->memories[0]->masterCurve.get(), s.allPassSwitch,
                                          s.allPassCurves[1].get(), s.sections[1].get());
         },
         {0x89}},
        {0xFF1E,
         [](Quenta2App& a, SetupModel& m) {
             // Memory 7's section is data for a write addressed to memory 3. The expected request
             // takes the section from 7 and the selector and curve from 3.
             return a.SendCommand(0, 0xFF1E, 3, nullptr, 0, m.bank->memories[7]->masterSection.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const MemoryPreset& mp = *m.bank->memories[3];
             return p.WritePeqCurve(3, 1, 0, mp.graphicSelector, mp.masterCurve.get(),
                                    m.bank->memories[7]->masterSection.get());
         },
         {0xCC}},
        {0xFF1F,
         [](Quenta2App& a, SetupModel& m) {
             // The counterpart of 0xFF1E: memory 7 supplies the curve, memory 3 the section, and
             // the two arguments after the memory number swap from 1, 0 to 0, 1.
             return a.SendCommand(0, 0xFF1F, 3, nullptr, 0, m.bank->memories[7]->masterCurve.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const MemoryPreset& mp = *m.bank->memories[3];
             return p.WritePeqCurve(3, 0, 1, mp.graphicSelector, m.bank->memories[7]->masterCurve.get(),
                                    mp.masterSection.get());
         },
         {0xCC}},
        {0xFF21,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF21, 0, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) { return p.WriteFlagE8(1, m.bank->secondE8Flag); },
         {0xE8}},
        {0xFF22,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF22, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             // This job also depends on the unit's build. It is sent under the fixture's build,
             // while ChannelMapGatedByBuild shows it refused at 266.
             OutputChannel* o[20];
             m.OutputArray(o);
             return p.WriteChannelMap(m.bank->memories[0]->firMode, m.bank->passThroughFlag, 3,
                                      m.channelValues, m.bank->eqKind, o);
         },
         {0xC5}},
        {0xFF23,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xFF23, 0, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WritePcMode(0, 1); },
         {0xF0}},
    };
}

} // namespace

// Each job is sent through the application, then the direct protocol call is made and both
// stretches of the request log must be equal. The protocol is the reference, so this checks which
// values a job picks and in what order it sends, not how the protocol encodes them.
TEST_F(Jobs, EveryJobSendsItsSequence) {
    for (const JobCase& c : JobCases()) {
        SCOPED_TRACE(c.code);
        const size_t before = RequestCount();
        EXPECT_EQ(c.send(*application, model()), 0);
        const std::vector<Bytes> sent = RequestsSince(before);
        // Without this a job that sent nothing would match a direct call that sent nothing.
        ASSERT_FALSE(sent.empty());
        // Must come before the direct call, whose requests would otherwise be counted among the
        // job's opcodes.
        if (!c.opcodes.empty()) {
            EXPECT_EQ(OpcodesSince(before), c.opcodes);
        }
        if (c.direct) {
            // A second mark in the log, so the direct call's requests are compared without the
            // job's own in front of them.
            const size_t mid = RequestCount();
            c.direct(protocol(), model());
            EXPECT_EQ(RequestsSince(mid), sent);
        }
    }
    // Checked once for the whole table: no job in it may lose the link or show a message.
    EXPECT_FALSE(application->IsLinkLost());
    EXPECT_TRUE(application->Named("message").empty());
}

// The measurement jobs' mode byte: job in bits 0-2, run in bit 3, options in bits 4-7.
TEST_F(Jobs, MeasurementJobModes) {
    // For example, 0xFF08 with 1, 1, 0 gives 5 + 8 + (2 << 4) = 0x2D, and with 0, 0, 1 gives 1 + 8
    // + (1 << 4) = 0x19. 0xFF0A and 0xFF15 both use job 0 and differ only in the run bit: 0x00 and
    // 0x08.
    const struct {
        int code;
        std::vector<int> data;
        uint8_t mode;
    } cases[] = {
        {0xFF07, {}, 0x0A}, {0xFF08, {1, 1, 0}, 0x2D}, {0xFF08, {0, 0, 1}, 0x19}, {0xFF09, {}, 0x0B},
        {0xFF0A, {}, 0x00}, {0xFF13, {}, 0x0C},        {0xFF15, {}, 0x08},        {0xFF18, {}, 0x0E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // SendCommand takes a non-const pointer and the case is const, hence the copy. An empty
        // list may yield a null pointer, which is what the table above passes for the same jobs.
        std::vector<int> data = c.data;
        const auto q = Requests([&] { application->SendCommand(0, c.code, 0, nullptr, 0, data.data()); });
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], (Bytes{0xC4, c.mode}));
    }
}

// 0xFF10 sends input `arg`'s curves under input index `arg`, the flags from the caller's
// four ints (first, second selector, all-pass enable, third selector).
TEST_F(Jobs, SourceInputCurvesOfTheInputNamed) {
    // The order differs from the protocol call's. 0, 1, 1, 0 becomes selectors 0, 1, 0 before the
    // input curve and all-pass enable 1 after it, because the third selector is the last of the
    // four ints.
    int flags[4] = {0, 1, 1, 0};
    const auto q = Requests([&] { EXPECT_EQ(application->SendCommand(0, 0xFF10, 0, &inout1, 4, flags), 0); });
    ASSERT_EQ(q.size(), 1u);
    const size_t mid = RequestCount();
    const InputEq& s = *model().sources[1];
    protocol().WriteSourceInputPeq(1, 4, 1, 1, 0, 1, 0, s.inputCurves[4].get(), 1, s.allPassCurves[4].get(),
                                   s.sections[4].get());
    EXPECT_EQ(RequestsSince(mid).at(0), q[0]);
}

// Compares the whole request of 0xFF17, for which the job table checks only the opcode.
TEST_F(Jobs, NeutralAllPassSection) {
    const auto q =
        Requests([&] { EXPECT_EQ(application->SendCommand(0, 0xFF17, 6, &inout1, 0, nullptr), 0); });
    ASSERT_EQ(q.size(), 1u);
    // Only the fields that matter for a neutral section are set: six zero coefficients, 1000 Hz
    // and a q of 1. The rest keep the record's defaults, which the job's request must match too.
    SectionRecord neutral;
    neutral.coefficients = {0, 0, 0, 0, 0, 0};
    neutral.frequency = 1000.0, neutral.q = 1.0;
    const size_t mid = RequestCount();
    protocol().WriteAllPassSection(6, 1, 1, &neutral);
    EXPECT_EQ(RequestsSince(mid).at(0), q[0]);
}

// The 5 in the command matches the section number that AllPassOutput sets up. Without that
// preparation the default setup need not hold an all-pass section to send.
TEST_F(Jobs, AllPassSectionsOfAPosition) {
    OutputChannel* out = AllPassOutput();
    ASSERT_NE(out, nullptr);
    int position = out->positionIndex;
    const auto q =
        Requests([&] { EXPECT_EQ(application->SendCommand(0, 0xFF20, 0, &position, 5, nullptr), 0); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][0], 0x8E);
}

// The crossover of a channel with and without a stereo partner: the partner gets the first
// output's crossover filter with its own position and switches.
TEST_F(Jobs, CrossoverOfAnOutputAndItsPartner) {
    // Keeps the first output found of each kind; outputs that are unused or have no channel are
    // skipped, since the job finds its output by channel number.
    OutputChannel* withPartner = nullptr;
    OutputChannel* alone = nullptr;
    for (auto& o : model().outputs) {
        if (!o->used || o->channelNumber < 0)
            continue;
        if (model().FindStereoPartner(o.get()))
            withPartner = withPartner ? withPartner : o.get();
        else
            alone = alone ? alone : o.get();
    }
    ASSERT_NE(withPartner, nullptr);
    ASSERT_NE(alone, nullptr);
    int channel = alone->channelNumber;
    EXPECT_EQ(OpcodesSince(RequestCount()), std::vector<uint8_t>{});
    auto q = Requests([&] { EXPECT_EQ(application->SendCommand(0, 0xFF03, 1, &channel, 1, nullptr), 0); });
    EXPECT_EQ(q.size(), 1u);

    OutputChannel* partner = model().FindStereoPartner(withPartner);
    // Moves the partner's own low-pass 500 Hz away, so that a job sending the partner's filter
    // instead of the first output's would show in the second request.
    partner->blocks[1].iir->lowPassFrequency = withPartner->blocks[1].iir->lowPassFrequency + 500.0;
    channel = withPartner->channelNumber;
    q = Requests([&] { EXPECT_EQ(application->SendCommand(0, 0xFF03, 1, &channel, 1, nullptr), 0); });
    ASSERT_EQ(q.size(), 2u);
    // Same filter bytes in both, different addresses.
    ASSERT_EQ(q[0].size(), q[1].size());
    EXPECT_NE(q[0][1], q[1][1]);
    int pos = 0, index = 0, surround = 0;
    model().GetEqPositionOfOutput(partner, &pos, &index, &surround);
    const OutputMemoryBlock& b = partner->blocks[1];
    // Entry 0 is the single flag, crossoverFlags2 starts at 1 and crossoverFlags3 at 5, so they
    // have room for four and five entries. Entries not copied stay 0.
    int flags[10] = {b.crossoverFlag};
    std::copy(std::begin(b.crossoverFlags2), std::end(b.crossoverFlags2), flags + 1);
    std::copy(std::begin(b.crossoverFlags3), std::end(b.crossoverFlags3), flags + 5);
    const size_t mid = RequestCount();
    // The address and the switches are the partner's, but the filter is the first output's.
    protocol().WriteCrossover(1, pos, index, surround, 1, withPartner->blocks[1].iir.get(), nullptr, flags);
    EXPECT_EQ(RequestsSince(mid).at(0), q[1]);

    // A channel no output has sends nothing and is silent.
    channel = 12;
    // Takes channel 12 from every output that has it, used or not, so the lookup is sure to find
    // nothing.
    for (auto& o : model().outputs)
        if (o->channelNumber == 12)
            o->channelNumber = -1;
    EXPECT_TRUE(Requests([&] {
                    EXPECT_EQ(application->SendCommand(0, 0xFF03, 1, &channel, 1, nullptr), 17);
                }).empty());
    EXPECT_FALSE(application->IsLinkLost());
}

// With 1 as the fifth argument the job shows question 34, keeps memory 3 as the pending request
// and returns 17 without sending. WholeSetupWrite passes 0 there and is sent at once.
TEST_F(Jobs, WholeSetupWriteAsksFirst) {
    EXPECT_TRUE(Requests([&] {
                    EXPECT_EQ(application->SendCommand(0, 0xFF05, 3, nullptr, 1, nullptr), 17);
                }).empty());
    EXPECT_EQ(application->GetPendingRequest().value, 3);
    ASSERT_EQ(application->Named("message").size(), 1u);
    EXPECT_EQ(application->Named("message")[0].a, 34);
    EXPECT_FALSE(application->IsLinkLost());
}

TEST_F(Jobs, WholeSetupWriteRefusedOnAnOldUnit) {
    SetBuild(200);
    // An output whose unit speaker code the old unit lacks.
    bool found = false;
    for (auto& o : model().outputs) {
        if (!o->used || o->channelNumber < 0 || o->channelNumber > 12)
            continue;
        // Tries the roles of the output's own group until one maps to one of the four codes. One
        // such output is enough for the refusal.
        for (int role = 0; role < 26 && !found; ++role) {
            // Both start at 0, which is none of the four codes, so a role that leaves them unset
            // cannot match.
            int code = 0, flag = 0;
            device::DeviceProtocol::SpeakerToDeviceCode(o->group, role, &code, &flag);
            if (code == 0x49 || code == 0x4A || code == 0x51 || code == 0x52) {
                o->role = role;
                found = true;
            }
        }
        if (found)
            break;
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(Requests([&] {
                    // The fifth argument is 0, so no question is asked first and the single
                    // message recorded is the refusal, 78.
                    EXPECT_EQ(application->SendCommand(0, 0xFF05, -1, nullptr, 0, nullptr), 17);
                }).empty());
    ASSERT_EQ(application->Named("message").size(), 1u);
    EXPECT_EQ(application->Named("message")[0].a, 78);
}

// The write itself: busy, the update bracket around the protocol's whole-setup write.
TEST_F(Jobs, WholeSetupWrite) {
    const size_t before = RequestCount();
    EXPECT_EQ(application->SendCommand(0, 0xFF05, 0, nullptr, 0, nullptr), 0);
    const auto ops = OpcodesSince(before);
    // Guards the fixed positions read below, the first two and the second to last.
    ASSERT_GT(ops.size(), 4u);
    EXPECT_EQ(ops[0], 0xF0); // paused for the busy state
    EXPECT_EQ(ops[1], 0xC1);
    // The bracket closes one request before the end; the last request itself is not checked.
    EXPECT_EQ(ops[ops.size() - 2], 0xC0);
    EXPECT_NE(std::find(ops.begin(), ops.end(), 0xE5), ops.end());
    EXPECT_FALSE(application->IsBusy());
    EXPECT_FALSE(application->IsLinkLost());
}

TEST_F(Jobs, WholeSetupReadSelectsTheLowestChannel) {
    // The unit's channel map puts output channels 3 and up in use; the read selects the first
    // output on the lowest channel and reloads the panels.
    const size_t before = RequestCount();
    EXPECT_EQ(application->SendCommand(0, 0xFF00, -1, nullptr, 1, nullptr), 0);
    const auto ops = OpcodesSince(before);
    ASSERT_GT(ops.size(), 10u);
    EXPECT_EQ(application->Named("reload").size(), 1u);
    // 13 is one past the highest channel, 12, and so stands for no channel found. In that case
    // there is no selection to check.
    int smallest = 13;
    for (auto& o : model().outputs)
        if (o->channelNumber != -1)
            smallest = std::min(smallest, o->channelNumber);
    if (smallest < 13) {
        const OutputChannel* first = model().FindOutputByChannel(smallest);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->selected);
    }
    EXPECT_FALSE(application->IsBusy());
}

// A refusal by build returns 17, sends nothing and leaves the link up, like the other refusals in
// these tests.
TEST_F(Jobs, ChannelMapGatedByBuild) {
    SetBuild(266);
    EXPECT_TRUE(Requests([&] {
                    EXPECT_EQ(application->SendCommand(0, 0xFF22, 0, nullptr, 0, nullptr), 17);
                }).empty());
    EXPECT_FALSE(application->IsLinkLost());
}

// 0xFF12 sends all three curves and reports the first that failed, not only the last.
TEST_F(Jobs, AutoEqCurvesReportTheFirstFailure) {
    // The counter lives in the handler, so the replies are 0x7E, 0x41, 0x41: the first curve fails
    // and the other two succeed. Keeping only the last result would report success.
    unit.SetHandler(0x87, [count = 0](const Bytes&) mutable {
        return Bytes{static_cast<uint8_t>(++count == 1 ? 0x7E : 0x41)};
    });
    const size_t before = RequestCount();
    // The result is decimal 41, not the reply byte 0x41.
    EXPECT_EQ(application->SendCommand(0, 0xFF12, 0, nullptr, 1, nullptr), 41);
    EXPECT_EQ(OpcodesSince(before), (std::vector<uint8_t>{0x87, 0x87, 0x87}));
    // Unlike a refusal with 17, a request the unit answers with a failure marks the link as lost,
    // yet the remaining two curves are still sent.
    EXPECT_TRUE(application->IsLinkLost());
}
