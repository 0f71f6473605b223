// The dispatcher's unit codes against the simulated unit: each code sends what the protocol
// operation with the arguments the dispatcher gathers sends, reads land in the model, and
// the result policy treats failures as a lost link.
#include "tests/app/app_fixture.h"

#include "device/link_status.h"
#include "dsp/fft.h"

#include <cmath>
#include <functional>

using namespace apptest;

namespace {

// One row of the write table. The test runs send first and then direct, on the same link and the
// same model, and requires both to produce identical request bytes. A null direct skips that
// comparison and an empty opcodes list skips the opcode check, but in either case send must
// produce at least one request.
struct UnitCase {
    // Goes into SCOPED_TRACE, so a failure inside the loop shows which row caused it.
    const char* name;
    int code;
    // The dispatcher call, and the protocol call it must amount to.
    std::function<int(app::Quenta2App&, SetupModel&)> send;
    std::function<int(device::DeviceProtocol&, SetupModel&)> direct;
    // Opcodes the unit receives, in order.
    std::vector<uint8_t> opcodes;
};

// Fixture for all the tests here. Each test starts with the default setup in the model and an
// empty event log, and the tests that compare the whole log or count its messages depend on that.
class Dispatcher : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        model().ApplyDefaultSetup(1);
        // Comes last, so that whatever the earlier set-up steps logged is dropped. The
        // silent-result test expects this list to be empty after its commands.
        application->events.clear();
    }
};

// Shared arguments of the table.
int position3 = 3;
// SendCommand takes its index argument by address, so the indices need storage that is still alive
// when the table's lambdas run. At namespace scope the lambdas can also use them without a
// capture.
int channel5 = 5;
int source1 = 1;
// Thirteen entries with the first, third and last set, so a mask that is shifted, reversed in part
// or cut short would give different input to the gain write.
int mask[13] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
double level = -6.5;
int switchB = 1;
int curve2 = 2;
// Zero until UnitCases() fills it. A test that uses it without building the table sends zeros,
// which is enough where only the result and the opcodes matter.
double block513[513];
double block2048[2048];
int wifiFlags[3] = {0, 1, 0};
int ints2[2] = {120, 340};
int mode = 2;

// Lets a direct call pass the output array inside a single expression. The array is static because
// the returned pointer must outlive the call; the next call refills the same storage, so use the
// result at once and don't keep it across a change of model.
OutputChannel* const* Outs(SetupModel& m) {
    static OutputChannel* out[20];
    m.OutputArray(out);
    return out;
}

// Builds the write table. The lambdas read the shared arguments when they are called, not when the
// table is built, so changing one of those variables in between would alter both the dispatcher
// call and the direct call.
std::vector<UnitCase> UnitCases() {
    using app::Quenta2App;
    using device::DeviceProtocol;
    // A ramp gives all entries different values, so a block taken from the wrong offset starts
    // from different input: block 1 begins at 0.008, block 2 at 0.016.
    for (int i = 0; i < 513; ++i)
        block513[i] = 0.001 * i;
    for (int i = 0; i < 2048; ++i)
        block2048[i] = -0.0005 * i;
    // In most rows the third SendCommand argument is a memory or slot number, the fourth points to
    // an index, the fifth is a small number such as a section or switch, and the last points to
    // the data. Unused ones are 0 or null. The roles shift with the code, so take them from the
    // matching direct call: EqEnable passes its mode through the data pointer, for example.
    std::vector<UnitCase> cases = {
        {"PositionGeq",
         0x24,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0x24, 2, &position3, 0, m.positions[3]->slots[2].graphic.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             // The caller hands over just the graphic. The enable value and link flag must be
             // looked up by the dispatcher in slot 2 of position 3, and this call shows which
             // fields it has to use.
             const PositionSlot& s = m.positions[3]->slots[2];
             return p.WritePositionGeq(2, 3, s.enableValue, s.linkFlag, s.graphic.get());
         },
         {0x24}},
        {"SourceInputGeq",
         0x29,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x29, 0, &source1, 4, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             // The data pointer is null in the dispatcher call, so the curve of input 4 and the
             // three switches all have to come from source 1 of the model.
             const InputEq& s = *m.sources[1];
             return p.WriteSourceInputGeq(1, 4, s.switch1, s.switch2, s.switch3, s.graphics[4].get());
         },
         {0x29}},
        {"MemoryGeq",
         0x2C,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x2C, 6, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             const MemoryPreset& mp = *m.bank->memories[6];
             return p.WriteMemoryGeq(6, mp.graphicSelector, mp.masterGraphic.get());
         },
         {0x2C}},
        {"EqBandSection12",
         0x80,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0x80, 1, &position3, 12, m.positions[3]->slots[1].peq.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const PositionSlot& s = m.positions[3]->slots[1];
             // The band goes out as unit section 1 while its data stays at index 12 of the model's
             // array. Confusing the two numberings would send the right number with another band's
             // values.
             int rc = p.WriteEqBand(1, 3, 1, s.enableValue, s.linkFlag, &s.peq->sections[12]);
             // A band write is followed by the all-pass sections, which take the model's index 12
             // and not the unit's number. A nonzero result from the first step skips this one. The
             // opcode list is left empty, so the byte comparison alone settles what this step
             // sends.
             return rc ? rc : p.WriteAllPassSections(1, 12, m.positions[3].get(), Outs(m));
         },
         {}},
        {"OutputGain",
         0x82,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x82, 4, mask, 1, &level); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteOutputGain(4, mask, 1, level); },
         {0x82}},
        {"OutputDelay",
         0x83,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0x83, 3, &channel5, 0, m.outputs[5]->blocks[3].delay.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             return p.WriteOutputDelay(3, 5, m.outputs[5]->blocks[3].delay.get());
         },
         {0x83}},
        {"PositionEq",
         0x84,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0x84, 0, &position3, 0, m.positions[3]->slots[0].peq.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const PositionSlot& s = m.positions[3]->slots[0];
             int rc = p.WritePositionEq(0, 3, s.enableValue, s.linkFlag, s.peq.get());
             // Same two-step order as for a single band, but with -1 where the band row passes its
             // section, since here the whole equaliser was written.
             return rc ? rc : p.WriteAllPassSections(0, -1, m.positions[3].get(), Outs(m));
         },
         {}},
        {"ChannelLink",
         0x85,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x85, 0, &channel5, 1, &switchB); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteChannelLink(5, 1, 1); },
         {0x85}},
        {"AutoEqCurve",
         0x87,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0x87, 2, &curve2, 0, m.bank->memories[2]->bandCurves[2].get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             // Index 2 serves twice: it selects the memory through the third argument and the
             // curve through the pointer. The curve mode isn't passed and has to come from that
             // memory.
             const MemoryPreset& mp = *m.bank->memories[2];
             return p.WriteAutoEqCurve(2, 2, mp.bandCurveMode, mp.bandCurves[2].get());
         },
         {0x87}},
        {"Block8A", 0x8A,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x8A, 0, &source1, 0, block513); },
         [](DeviceProtocol& p, SetupModel&) {
             int rc = 0;
             // 513 values in blocks of 8 make 64 full blocks and one value over: at k = 64 the
             // offset is 512 and the count is min(8, 513 - 512) = 1. That gives the 65 opcodes of
             // this row. Without the min the last block would read past the array.
             for (int k = 0; k <= 64; ++k)
                 rc = p.WriteBlock8A(1, k, block513 + 8 * k, std::min(8, 513 - 8 * k));
             return rc;
         },
         std::vector<uint8_t>(65, 0x8A)},
        {"PositionPeq",
         0x8B,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0x8B, 4, &position3, 3, m.positions[3].get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             // The caller passes the whole position. The dispatcher has to pick slot 4 from it and
             // unpack the equaliser, graphic and curve together with their flags.
             const PositionSlot& s = m.positions[3]->slots[4];
             return p.WritePositionPeq(4, 3, 1, 1, s.peq.get(), s.graphic.get(), s.linkFlag, s.enableValue,
                                       s.curve.get(), s.curveEnable);
         },
         {0x8B}},
        {"DelayTrims",
         0x8C,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x8C, 7, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             // A local array is enough here, because the pointer isn't used after this lambda
             // returns.
             OutputChannel* out[20];
             m.OutputArray(out);
             return p.WriteDelayTrims(7, out);
         },
         {0x8C}},
        {"Flattener",
         0x8D,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0x8D, 0, &curve2, 0, m.sources[0]->inputs[2].flattener1);
         },
         [](DeviceProtocol& p, SetupModel& m) {
             return p.WriteFlattener(2, m.sources[0]->inputs[2].flattener1, 1, 0, 0);
         },
         {0x8D}},
        {"Block90", 0x90,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x90, 0, &curve2, 0, block2048); },
         [](DeviceProtocol& p, SetupModel&) {
             int rc = 0;
             // 2048 divides evenly into 256 blocks of 8, so unlike the 513-value block there is no
             // short last one.
             for (int k = 0; k < 256; ++k)
                 rc = p.WriteBlock90(2, k, block2048 + 8 * k, 8);
             return rc;
         },
         std::vector<uint8_t>(256, 0x90)},
        {"Sensitivity",
         0xA0,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xA0, 0, &curve2, 1, &level); },
         [](DeviceProtocol& p, SetupModel& m) {
             // The order is turned round between the two calls: the dispatcher gets the input
             // through the pointer (2) and the source as its fifth argument (1), while the
             // protocol wants the source first. The range code comes from that source in the
             // model.
             return p.WriteSensitivity(1, 2, level, m.sources[1]->rangeCode);
         },
         {0xA0}},
        {"EndUpdate",
         0xC0,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xC0, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.EndUpdate(); },
         {0xC0}},
        {"BeginUpdate",
         0xC1,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xC1, 0, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.BeginUpdate(1); },
         {0xC1}},
        {"SourceSettings",
         0xC2,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xC2, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) {
             InputEq* s[4] = {m.sources[0].get(), m.sources[1].get(), m.sources[2].get(), m.sources[3].get()};
             return p.WriteSourceSettings(s);
         },
         {0xC2}},
        {"ActiveSource",
         0xC3,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xC3, 0, nullptr, 2, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.SelectActiveSource(2); },
         {0xC3}},
        {"EqEnable",
         0xC6,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xC6, 5, nullptr, 1, &mode); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteEqEnable(5, 1, 2); },
         {0xC6}},
        {"DynamicEq",
         0xC8,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0xC8, 1, nullptr, 0, m.bank->memories[1]->dynamicEq.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             // The enable flag isn't among the caller's arguments; it must be read from memory 1,
             // the one named by the third argument. The bass boost row works the same way with
             // memory 3.
             const MemoryPreset& mp = *m.bank->memories[1];
             return p.WriteDynamicEq(1, mp.dynamicEqEnable, mp.dynamicEq.get(), 1);
         },
         {0xC8}},
        {"AutoAux",
         0xC9,
         [](Quenta2App& a, SetupModel& m) { return a.SendCommand(0, 0xC9, 0, nullptr, 0, &m.bank->autoAux); },
         [](DeviceProtocol& p, SetupModel& m) { return p.WriteAutoAux(&m.bank->autoAux); },
         {0xC9}},
        {"Gong",
         0xCA,
         [](Quenta2App& a, SetupModel& m) { return a.SendCommand(0, 0xCA, 0, nullptr, 0, &m.bank->gong); },
         [](DeviceProtocol& p, SetupModel& m) { return p.WriteGongSignal(&m.bank->gong); },
         {0xCA}},
        {"Delays",
         0xCB,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0xCB, 0, nullptr, 0, m.sources[0].get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const InputEq& s = *m.sources[0];
             return p.WriteDelays(s.delayFlagA, s.delayA, s.delayFlagB, s.delayB);
         },
         {0xCB}},
        {"InputConfig",
         0xCD,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xCD, 1, nullptr, 3, nullptr); },
         [](DeviceProtocol& p, SetupModel& m) { return p.WriteInputConfig(1, 1, 3, m.sources[0]->inputs); },
         {0xCD}},
        {"BassBoost",
         0xCE,
         [](Quenta2App& a, SetupModel& m) {
             return a.SendCommand(0, 0xCE, 3, nullptr, 0, m.bank->memories[3]->bassBoost.get());
         },
         [](DeviceProtocol& p, SetupModel& m) {
             const MemoryPreset& mp = *m.bank->memories[3];
             return p.WriteBassBoost(3, mp.bassBoostEnable, mp.bassBoost.get(), 1);
         },
         {0xCE}},
        {"InputTable",
         0xD0,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xD0, 0, nullptr, 0, block513); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteInputTable(block513); },
         {0xD0}},
        {"StoreSettings",
         0xE1,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xE1, 0, nullptr, 0, nullptr); },
         // Busy around it: the pause brackets the store.
         nullptr,
         {0xF0, 0xE1, 0xF0}},
        {"SelectMemory",
         0xE6,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xE6, 4, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.SelectMemory(4); },
         {0xE6}},
        {"SelectPreset",
         0xE7,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xE7, 2, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.SelectPreset(2, 1); },
         {0xE7}},
        {"ResetUnit",
         0xEB,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xEB, 0, nullptr, 0, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.ResetUnit(); },
         {0xEB}},
        {"PowerOnHiLevel",
         0xEC,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xEC, 0, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WritePowerOnHiLevel(1); },
         {0xEC}},
        {"MemoryTable",
         0xED,
         [](Quenta2App& a, SetupModel& m) { return a.SendCommand(0, 0xED, 0, nullptr, 0, m.bank.get()); },
         [](DeviceProtocol& p, SetupModel& m) { return p.WriteMemoryTable(m.bank.get()); },
         {0xED}},
        {"PowerDelay",
         0xEE,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xEE, 0, nullptr, 0, ints2); },
         [](DeviceProtocol& p, SetupModel&) { return p.WritePowerDelay(120, 340); },
         {0xEE}},
        {"FlagEF",
         0xEF,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0xEF, 0, nullptr, 1, nullptr); },
         [](DeviceProtocol& p, SetupModel&) { return p.WriteFlagEF(1); },
         {0xEF}},
        // WiFi module letters.
        {"WifiNetwork",
         0x51,
         [](Quenta2App& a, SetupModel& m) { return a.SendCommand(0, 0x51, 0, nullptr, 0, &m.wifi); },
         nullptr,
         {'Q'}},
        {"WifiTextS",
         0x53,
         [](Quenta2App& a, SetupModel& m) { return a.SendCommand(0, 0x53, 0, nullptr, 0, &m.wifi); },
         nullptr,
         {'S'}},
        {"WifiTextT",
         0x54,
         [](Quenta2App& a, SetupModel& m) { return a.SendCommand(0, 0x54, 0, nullptr, 0, &m.wifi); },
         nullptr,
         {'T'}},
        {"WifiV",
         0x56,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x56, 0, nullptr, 0, nullptr); },
         nullptr,
         {'V'}},
        {"WifiFlags",
         0x58,
         [](Quenta2App& a, SetupModel& m) { return a.SendCommand(0, 0x58, 0, wifiFlags, 0, &m.wifi); },
         nullptr,
         {'X'}},
        {"WifiY",
         0x59,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x59, 0, nullptr, 0, nullptr); },
         nullptr,
         {'Y'}},
        {"WifiApply",
         0x5A,
         [](Quenta2App& a, SetupModel&) { return a.SendCommand(0, 0x5A, 0, nullptr, 0, nullptr); },
         nullptr,
         {'Z'}},
    };
    return cases;
}

} // namespace

// Writes: the dispatcher gathers the arguments the protocol call needs, and the unit gets the
// same bytes as from that call made by hand.
TEST_F(Dispatcher, EveryWriteCodeSendsTheProtocolRequest) {
    // The letters go to the module's own socket; give the record recognisable values.
    std::memcpy(model().wifi.networkName, "DIRECT-GO-CAR", 13);
    // The copies leave out the terminating zero, so the bytes after the text are whatever the
    // record held before.
    std::memcpy(model().wifi.text1, "first", 5);
    std::memcpy(model().wifi.text2, "second", 6);
    model().wifi.options[1] = 0;
    // All rows share one link and one model, so what an earlier row does to either is still there
    // for the next. The returned vector lives until the loop ends, which keeps the reference c
    // valid.
    for (const UnitCase& c : UnitCases()) {
        SCOPED_TRACE(c.name);
        // Marks the place in the request log. The log keeps growing, so requests are picked out by
        // their position from here on.
        const size_t before = RequestCount();
        EXPECT_EQ(c.send(*application, model()), 0);
        // Taken before the direct call runs, otherwise that call's requests would end up in the
        // same list.
        const std::vector<Bytes> sent = RequestsSince(before);
        // Two empty lists would compare equal, so a row that sends nothing has to fail here. As an
        // ASSERT it ends the whole test and not just this row.
        ASSERT_FALSE(sent.empty());
        if (!c.opcodes.empty()) {
            EXPECT_EQ(OpcodesSince(before), c.opcodes);
        }
        if (c.direct) {
            const size_t mid = RequestCount();
            // The result is not examined; this call is there for its bytes. It reads the model
            // again, so a send that changed a field used here would show up as a difference.
            c.direct(protocol(), model());
            EXPECT_EQ(RequestsSince(mid), sent);
        }
        // Events aren't cleared between rows, so after one message the later rows fail here too.
        // The first row reported is the one to look at.
        EXPECT_TRUE(application->Named("message").empty());
    }
    EXPECT_FALSE(application->IsLinkLost());
}

TEST_F(Dispatcher, WifiLettersCarryTheRecord) {
    std::memcpy(model().wifi.networkName, "DIRECT-GO-CAR", 13);
    std::memcpy(model().wifi.networkKey, "0123456789", 10);
    const std::vector<Bytes> q =
        Requests([&] { application->SendCommand(0, 0x51, 0, nullptr, 0, &model().wifi); });
    ASSERT_EQ(q.size(), 1u);
    // The name starts at byte 2 and its 13 characters end before byte 15. The key starts at byte
    // 36, and its 10 characters bring the request to 46 bytes.
    ASSERT_EQ(q[0].size(), 46u);
    EXPECT_EQ(std::string(q[0].begin() + 2, q[0].begin() + 15), "DIRECT-GO-CAR");
    EXPECT_EQ(std::string(q[0].begin() + 36, q[0].begin() + 46), "0123456789");
    // The first flag of a group is the lowest bit: 1, 0, 1 gives 1 + 4 = 0x05, and the caller's 0,
    // 1, 1 below gives 2 + 4 = 0x06. The two groups differ, so swapping them would be noticed.
    model().wifi.options[0] = 1, model().wifi.options[1] = 0, model().wifi.options[2] = 1;
    int more[3] = {0, 1, 1};
    const std::vector<Bytes> x =
        Requests([&] { application->SendCommand(0, 0x58, 0, more, 0, &model().wifi); });
    ASSERT_EQ(x.size(), 1u);
    // The six flags as two bit groups: the record's three, then the caller's three.
    EXPECT_EQ((Bytes(x[0].begin() + 2, x[0].end())), (Bytes{0x05, 0x06}));
}

// The equaliser band: the unit numbers the sections 0, 12, 1..11 as 0, 1, 2..12; a section
// outside the equaliser sends nothing and is silent.
TEST_F(Dispatcher, EqBandSectionNumbers) {
    ParametricEq13* eq = model().positions[3]->slots[0].peq.get();
    const struct {
        int section;
        int unitSection;
    } cases[] = {{0, 0}, {12, 1}, {1, 2}, {11, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const std::vector<Bytes> q =
            Requests([&] { EXPECT_EQ(application->SendCommand(0, 0x80, 0, &position3, c.section, eq), 0); });
        ASSERT_FALSE(q.empty());
        EXPECT_EQ(q[0][0], 0x80);
        const size_t mid = RequestCount();
        const PositionSlot& s = model().positions[3]->slots[0];
        // The hand-made call takes the unit's number for the address but the model's number for
        // the data, which is the translation the dispatcher has to make.
        protocol().WriteEqBand(0, 3, c.unitSection, s.enableValue, s.linkFlag, &eq->sections[c.section]);
        // Just the first request is compared, because the dispatcher goes on to the all-pass
        // sections after the band and this direct call does not.
        EXPECT_EQ(RequestsSince(mid).at(0), q[0]);
    }
    // 13 is one past the last section, 12. Result 17 means that the code chose not to send, so the
    // request list is empty and the link stays up.
    EXPECT_TRUE(
        Requests([&] { EXPECT_EQ(application->SendCommand(0, 0x80, 0, &position3, 13, eq), 17); }).empty());
    EXPECT_FALSE(application->IsLinkLost());
}

// Reads put the unit's values into the model records the caller names.
TEST_F(Dispatcher, ReadsUpdateTheModel) {
    // Sensitivity of input 2 of source 1: the unit's value and range code.
    InputEq& aux = *model().sources[1];
    // Cleared first, so that a nonzero value found later must have come from the read.
    aux.sensitivities[2] = 0;
    Bytes sens(4, 0);
    sens[1] = 0x20, sens[2] = 0x03; // what the protocol decodes; compared against its own read below
    // The same scripted reply serves the dispatcher's read and the protocol's own read below, so
    // the two results can be compared without repeating the decoding here.
    reads.SetDefault(0xB0, {sens[1], sens[2], 0x01});
    EXPECT_EQ(application->SendCommand(0, 0xB0, 0, &curve2, 1, &aux), 0);
    double want = 0;
    int range = 0;
    ASSERT_EQ(protocol().ReadSensitivity(1, 2, &want, &range), 0);
    EXPECT_DOUBLE_EQ(aux.sensitivities[2], want);
    EXPECT_EQ(aux.rangeCode, range);
    // If the reply decoded to zero, the comparison above would also pass with the field left
    // untouched.
    EXPECT_NE(want, 0.0);

    // The power-on delays into the two ints at data.
    reads.SetDefault(0xFE, {0x10, 0x00, 0x20, 0x00});
    // Starting at -1 makes it visible if one of the two delays is not filled in.
    int delays[2] = {-1, -1};
    EXPECT_EQ(application->SendCommand(0, 0xFE, 0, nullptr, 0, delays), 0);
    int d1 = 0, d2 = 0;
    protocol().ReadPowerDelay(&d1, &d2);
    EXPECT_EQ(delays[0], d1);
    EXPECT_EQ(delays[1], d2);

    // A written chime record comes back through the read into the model's record.
    GongSignalSettings gong;
    gong.on = 1, gong.byteA = 33, gong.byteB = 7;
    // Sent from a local record, so the model doesn't hold these values yet. Its own record is then
    // reset, which leaves the unit as the sole place the later read can get 33 and 7 from.
    ASSERT_EQ(application->SendCommand(0, 0xCA, 0, nullptr, 0, &gong), 0);
    model().bank->gong = GongSignalSettings{};
    EXPECT_EQ(application->SendCommand(0, 0xDA, 0, nullptr, 0, &model().bank->gong), 0);
    EXPECT_EQ(model().bank->gong.on, 1);
    EXPECT_EQ(model().bank->gong.byteA, 33);
    EXPECT_EQ(model().bank->gong.byteB, 7);

    // The automatic AUX record the same way.
    AutoAuxSettings aux2 = model().bank->autoAux;
    aux2.on = 1, aux2.byteA = 9;
    ASSERT_EQ(application->SendCommand(0, 0xC9, 0, nullptr, 0, &aux2), 0);
    model().bank->autoAux = AutoAuxSettings{};
    EXPECT_EQ(application->SendCommand(0, 0xD9, 0, nullptr, 0, &model().bank->autoAux), 0);
    EXPECT_EQ(model().bank->autoAux.on, 1);
    EXPECT_EQ(model().bank->autoAux.byteA, 9);

    // Delays of the master source, then its alignment follows them.
    InputEq& master = *model().sources[0];
    master.delayFlagA = 1;
    // Twelve different delays, 10 to 120, so that a swapped or shifted channel can't go unnoticed.
    for (int i = 0; i < 12; ++i)
        master.delayA[i] = 10 * (i + 1);
    ASSERT_EQ(application->SendCommand(0, 0xCB, 0, nullptr, 0, &master), 0);
    // Reading into a fresh record keeps the sent values out of the comparison; master still holds
    // them.
    InputEq copy(0);
    int valueMode = 0;
    EXPECT_EQ(application->SendCommand(0, 0xDB, 0, &valueMode, 0, &copy), 0);
    EXPECT_EQ(copy.delayFlagA, 1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(copy.delayA[i], 10 * (i + 1)) << i;
    InputEq aligned(0);
    aligned.delayFlagA = copy.delayFlagA;
    std::copy(std::begin(copy.delayA), std::end(copy.delayA), aligned.delayA);
    // Works out the alignment from nothing but the flag and the delays just read. The dispatcher's
    // copy must match it, so the 0xDB read has to refresh the alignment after storing the delays.
    aligned.UpdateInputAlignment();
    EXPECT_TRUE(std::equal(std::begin(copy.delayAlignment), std::end(copy.delayAlignment),
                           std::begin(aligned.delayAlignment)));

    // The input crossovers and the twelve band limits, as the protocol's own reads give them.
    InputRecord records[6];
    EXPECT_EQ(application->SendCommand(0, 0x98, 0, nullptr, 1, records), 0);
    BandLimitFilter limits[12];
    EXPECT_EQ(application->SendCommand(0, 0x9F, 0, nullptr, 1, limits), 0);
    // Counting back two works because each of these reads is a single request. A read split into
    // blocks would push the first opcode out of this window.
    EXPECT_EQ(OpcodesSince(RequestCount() - 2), (std::vector<uint8_t>{0x98, 0x9F}));
    EXPECT_EQ(RequestsSince(RequestCount() - 2)[0], (Bytes{0x98, 0x80}));
    EXPECT_FALSE(application->IsLinkLost());
}

// Block reads: the old unit's 513-point magnitude spectrum becomes a centred 1024-point
// impulse response; newer units' 1024 values stay as read.
TEST_F(Dispatcher, ResponseReadWithConversion) {
    // Old unit (below build 315): 65 blocks, the last with one value. A flat magnitude of 1
    // is a unit impulse, centred at sample 512.
    SetBuild(314);
    Bytes ones(35, 0);
    // Eight floats of four bytes fill bytes 2 to 33. The same reply answers each block, so all 513
    // bins read as 1.
    for (int k = 0; k < 8; ++k)
        PutF32(ones, 2 + 4 * k, 1.0f); // reply bytes after the code: values from reply byte 3
    reads.SetDefault(0x96, ones);
    // Filled with -7, a value that is not expected anywhere in the result, so a sample the
    // conversion leaves out fails the check.
    std::vector<double> data(1024, -7.0);
    int curve = 1;
    const size_t before = RequestCount();
    EXPECT_EQ(application->SendCommand(0, 0x96, 2, &curve, 0, data.data()), 0);
    const auto q = RequestsSince(before);
    ASSERT_EQ(q.size(), 65u);
    // Byte 2 of the request is the block index, counted from 0, so the last of 65 blocks carries
    // 64.
    EXPECT_EQ(q.back()[2], 64);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(data[i], i == 512 ? 1.0 : 0.0, 1e-9) << i;

    // A magnitude that alternates by bin is a pair of impulses: an independent check of the
    // transform's scaling and of the spreading (bin j at packed index 2j - 1).
    Bytes alt(35, 0);
    // Parity within a block equals parity of the bin, because blocks hold an even number of
    // values: entry 1 of block 3 is bin 25, also odd. The last block's single value is bin 512, an
    // even one, and reads as 2.
    for (int k = 0; k < 8; ++k)
        PutF32(alt, 2 + 4 * k, k % 2 ? 0.0f : 2.0f);
    reads.SetDefault(0x96, alt);
    // Of the 1024 bins of the full spectrum, 512 are even and hold 2, so the inverse gives 512 * 2
    // / 1024 = 1 at n = 0. At n = 512 the even bins keep their sign and add up to 1 again. The
    // half-length swap exchanges these two places, so the expected picture is unchanged by it.
    EXPECT_EQ(application->SendCommand(0, 0x96, 2, &curve, 0, data.data()), 0);
    // |H(k)| = 2 for even k, 0 for odd k: h[n] = 1 at n = 0 and n = 512, centred by the swap.
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(data[i], i == 0 || i == 512 ? 1.0 : 0.0, 1e-9) << i;

    // Newer unit: 128 blocks, values kept.
    SetBuild(330);
    reads.SetDefault(0x96, ones);
    const size_t mid = RequestCount();
    EXPECT_EQ(application->SendCommand(0, 0x96, 2, &curve, 0, data.data()), 0);
    // 128 blocks of 8 values give the 1024 samples directly. Had the conversion run as well, the
    // flat input would have come out as one impulse and not as all ones.
    EXPECT_EQ(RequestsSince(mid).size(), 128u);
    for (double v : data)
        ASSERT_DOUBLE_EQ(v, 1.0);
}

TEST_F(Dispatcher, BlockReadStopsAtItsEndFlag) {
    // Block 3 carries the end flag (byte 1 bits 3-5) and the state code 2 (bits 6-7: 5).
    reads.Set({0x9A, 0x02, 0x03}, {0x88});
    std::vector<double> data(513, 0.0);
    // The fourth argument, an index in most of the writes, is an output here: the read stores the
    // end flag and the state in these two ints.
    int flags[2] = {-1, -1};
    const size_t before = RequestCount();
    EXPECT_EQ(application->SendCommand(0, 0x9A, 2, flags, 0, data.data()), 0);
    // Blocks 0 to 3 are requested and the loop ends there. The reply 0x88 is binary 10 001 000:
    // bits 3-5 hold 1, which ends the read and lands in flags[0], and bits 6-7 hold 2, which is
    // reported as 5 in flags[1].
    EXPECT_EQ(RequestsSince(before).size(), 4u);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 5);
}

// A build that is too old gives the silent result 17 with no request, so asking for the points
// there doesn't cost the link. The two builds used lie on either side of the limit but do not fix
// where it is.
TEST_F(Dispatcher, FlattenerReadIsGatedByBuild) {
    FlattenerPoint points[4];
    int state = -1;
    SetBuild(210);
    EXPECT_TRUE(
        Requests([&] { EXPECT_EQ(application->SendCommand(0, 0x9D, 1, &state, 0, points), 17); }).empty());
    // The state is set to 1 even though nothing was sent, so a caller gets a defined value along
    // with result 17.
    EXPECT_EQ(state, 1);
    SetBuild(330);
    EXPECT_EQ(OpcodesSince(RequestCount() - 0).size(), 0u);
    const auto q = Requests([&] { EXPECT_EQ(application->SendCommand(0, 0x9D, 1, &state, 0, points), 0); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][0], 0x9D);
    EXPECT_FALSE(application->IsLinkLost());
}

// 0x9C reads every block and resets the flattener's level read-out afterwards.
TEST_F(Dispatcher, LongBlockReadResetsTheFlattenerLevel) {
    std::vector<double> data(2048, 0.0);
    EXPECT_EQ(application->SendCommand(0, 0x9C, 3, nullptr, 1, data.data()), 0);
    // One event for the whole read shows that the reset follows the loop and isn't repeated for
    // each block.
    EXPECT_EQ(application->Named("flattenerLevel").size(), 1u);
}

// The memory slot with crossovers: bracket, reset, one crossover per output on a channel.
TEST_F(Dispatcher, ResetMemorySendsEveryCrossoverInABracket) {
    int onChannel = 0;
    // Counts the outputs that have a channel; a negative number means none, and such an output
    // gets no crossover request.
    for (auto& o : model().outputs)
        onChannel += o->channelNumber >= 0;
    // With no output on a channel the loop at the end would have nothing to check.
    ASSERT_GT(onChannel, 0);
    const size_t before = RequestCount();
    EXPECT_EQ(application->SendCommand(0, 0xCF, 2, nullptr, 0, nullptr), 0);
    const auto ops = OpcodesSince(before);
    // The three extra requests are 0xC1 to open the bracket, 0xCF for the reset and 0xC0 to close
    // it. The reset has to come before the crossovers.
    ASSERT_EQ(ops.size(), static_cast<size_t>(onChannel + 3));
    EXPECT_EQ(ops.front(), 0xC1);
    EXPECT_EQ(ops[1], 0xCF);
    EXPECT_EQ(ops.back(), 0xC0);
    // Starts after the first two requests and stops before the last. Writing i + 1 < size avoids
    // the unsigned wrap that size - 1 would have on an empty list.
    for (size_t i = 2; i + 1 < ops.size(); ++i)
        EXPECT_EQ(ops[i], 0x81);
}

TEST_F(Dispatcher, StoreSettingsConfirmsWhenAsked) {
    // The fifth argument asks for the confirmation. The table's StoreSettings row passes 0 and
    // must stay without a message.
    EXPECT_EQ(application->SendCommand(0, 0xE1, 0, nullptr, 1, nullptr), 0);
    ASSERT_EQ(application->Named("message").size(), 1u);
    EXPECT_EQ(application->Named("message")[0].a, 33);
    EXPECT_FALSE(application->IsBusy());
}

// ---- result policy ----

TEST_F(Dispatcher, SilentResultsKeepTheLink) {
    // Paused (18): dropped without a word.
    protocol().SetPaused(1);
    // The command is the same one the table sends successfully, so the pause alone accounts for
    // the result.
    EXPECT_EQ(application->SendCommand(0, 0xC3, 0, nullptr, 1, nullptr), 18);
    protocol().SetPaused(0);
    // 17: a code that decides not to send.
    EXPECT_EQ(application->SendCommand(0, 0x80, 0, &position3, 20, nullptr), 17);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_TRUE(application->events.empty());
    // Silent towards the user, but still traced: 0x0011 is result 17 in hexadecimal. The check
    // reads the last trace line, so no other command may come between.
    EXPECT_NE(application->LastTraceLine().find("Code = 0x0080\tError = 0x0011"), std::string::npos);
    // Link not open (14) after a disconnection: still silent.
    protocol().Disconnect(1);
    application->SetSwMode(1);
    EXPECT_EQ(application->SendCommand(0, 0xC3, 0, nullptr, 1, nullptr), 14);
    EXPECT_TRUE(application->events.empty());
}

// Every other result closes the link, clears the status block and says "device disconnected":
// an unknown code, a feature the unit lacks (46) and an error reply alike.
TEST_F(Dispatcher, FailuresCloseTheLinkAndSayDisconnected) {
    struct Case {
        const char* name;
        // Runs right before send, once the link is up and the status block is filled.
        std::function<void()> prepare;
        std::function<int()> send;
        int result;
    };
    GraphicEq31 geq;
    const Case cases[] = {
        {"unknown code", [] {}, [&] { return application->SendCommand(0, 0x30, 0, nullptr, 0, nullptr); },
         32},
        {"feature missing", [&] { SetBuild(289); },
         [&] { return application->SendCommand(0, 0x24, 0, &position3, 0, &geq); }, 46},
        {"error reply", [&] { unit.InjectErrorReply(0x5F); },
         [&] { return application->SendCommand(0, 0xC3, 0, nullptr, 1, nullptr); }, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case closed the link, so it has to be opened again here; the first case
        // finds it open already.
        if (!protocol().IsConnected()) {
            application->SetSwMode(1);
            ASSERT_EQ(protocol().Connect(1), 0);
        }
        // Placed after the reconnect, because the event list is compared as a whole below and must
        // hold nothing but this failure's events.
        application->events.clear();
        // Nonzero values are put in so that the zeros checked afterwards prove a reset.
        protocol().StatusBlock().statusFlags[3] = 1;
        protocol().StatusBlock().batteryVoltage = 12.5;
        // Has to follow the reconnect: an error reply armed earlier could be used up by the
        // connection's own traffic instead of by the command.
        c.prepare();
        EXPECT_EQ(c.send(), c.result);
        EXPECT_FALSE(protocol().IsConnected());
        EXPECT_TRUE(application->IsLinkLost());
        EXPECT_EQ(protocol().StatusBlock().statusFlags[3], 0);
        EXPECT_EQ(protocol().StatusBlock().batteryVoltage, 0.0);
        // The whole list and its order are fixed: the two displays are refreshed from the cleared
        // status first, then message 27 appears once.
        const std::vector<Event> want = {{"deviceInfo"}, {"battery"}, {"message", 27}};
        EXPECT_EQ(application->events, want);
        EXPECT_EQ(application->texts.back(), u"Quenta HD device disconnected.\nTry to reconnect.");
        EXPECT_NE(application->LastTraceLine().find("}{1} ---"), std::string::npos);
    }
}

// A block loop reports the first block that failed, even when the last one succeeds.
TEST_F(Dispatcher, BlockLoopsReportTheFirstFailure) {
    const size_t before = RequestCount();
    // The counter lives in the handler and carries over between calls, which is why the lambda is
    // mutable. The third block, index 2, gets 0x5F, the error reply; the other 64 get 0x41 and
    // succeed.
    unit.SetHandler(0x8A, [count = 0](const Bytes&) mutable {
        return Bytes{static_cast<uint8_t>(++count == 3 ? 0x5F : 0x41)};
    });
    // 39 is the same result a single command gives for this error reply. Keeping just the last
    // block's result would have returned 0.
    EXPECT_EQ(application->SendCommand(0, 0x8A, 0, &source1, 0, block513), 39);
    // Every block is still sent.
    EXPECT_EQ(OpcodesSince(before), std::vector<uint8_t>(65, 0x8A));
    EXPECT_TRUE(application->IsLinkLost());
    // The result policy is applied once to the loop's combined result and not block by block, so
    // the user sees a single message.
    EXPECT_EQ(application->Named("message").size(), 1u);
}
