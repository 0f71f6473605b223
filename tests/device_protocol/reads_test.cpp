/*
 * Exercises the protocol's single read calls against a simulated unit and checks the request bytes
 * sent, the return code and the values decoded from the reply. A test sets the firmware build with
 * SetBuild, plants a raw reply with SetDefaultReply, calls a read and then inspects the objects it
 * passed in. A build stays in force until the next SetBuild and a planted reply until it is
 * replaced, so the order of steps within a test matters. The first two tests deal with requests,
 * the later ones with decoding and failure.
 */
#include "tests/support/protocol_fixture.h"

#include "device/link_status.h"

#include <cmath>

using namespace prototest;
using device::DeviceProtocol;

namespace {

// The builds come in pairs, the last one before a change and the first one with it, such as 235
// and 236, so a gate that is off by one shows up. A new gate needs its own pair here.
const unsigned kBuilds[] = {146, 147, 210, 211, 230, 231, 235, 236, 255, 256, 264, 265,
                            271, 272, 273, 274, 289, 290, 292, 293, 305, 306, 329, 330};

class Reads : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no read is tried without a
        // link.
        ASSERT_EQ(Connect(Medium::Tcp), 0);
    }
    // Copies the whole request log and returns its tail. The argument is a RequestCount() taken
    // earlier; a value beyond the log's size would form an invalid range.
    std::vector<std::vector<uint8_t>> RequestsSince(size_t from) const {
        auto all = unit.Requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }
};

// Every read at every build: it succeeds (the unit's reply has the length the protocol
// expects, or a shorter one would leave later fields unread), and the requests that go out
// are the ones the build asks for.
TEST_F(Reads, EveryReadOnBothSidesOfEveryGate) {
    SetupModel& m = host.Model();
    // The model objects are reused as targets for each build, so they still hold values from the
    // round before. That does no harm because this test looks at return codes and requests, not at
    // decoded values.
    InputEq& master = *m.sources[0];
    OutputChannel* outputs[20];
    m.OutputArray(outputs);
    for (unsigned build : kBuilds) {
        SCOPED_TRACE(build);
        SetBuild(build);
        // Counted after SetBuild, so the connect and the earlier rounds stay out of the
        // comparison.
        const size_t from = RequestCount();
        int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, a13[13], b13[13], v12[12], bits12[12], flags[10];
        double d1 = 0, d2 = 0, values[8], table[12];
        InputEq* sources[4] = {m.sources[0].get(), m.sources[1].get(), m.sources[2].get(),
                               m.sources[3].get()};
        const bool geq = build >= 290;
        std::vector<std::pair<uint8_t, size_t>> expected; // opcode, request length
        // The read is an argument and has already run when the body starts, so the order of these
        // calls is the order of the requests. A length of 0 means that the read must return
        // without sending, and nothing is added to the list.
        auto expect = [&](int rc, int want, uint8_t op, size_t length) {
            EXPECT_EQ(rc, want) << std::hex << int(op);
            if (length)
                expected.push_back({op, length});
        };
        expect(protocol->ReadChannelStatus(1), 0, 0xD4, 2);
        expect(protocol->ReadStoredFlag(&i1), 0, 0xF1, 1);
        expect(protocol->ReadActiveSource(&i1), 0, 0xD3, 1);
        expect(protocol->ReadPowerOnHiLevel(&i1), 0, 0xFC, 1);
        expect(protocol->ReadMemoryTable(m.bank.get()), 0, 0xFD, 1);
        expect(protocol->ReadPowerDelay(&i1, &i2), 0, 0xFE, 1);
        // Below 272 the option level is not requested, yet the read still returns 0. The graphic
        // equaliser reads differ: on an old build they return FirmwareTooOld.
        expect(protocol->ReadOptionLevel(), 0, 0xF4, build >= 272 ? 1 : 0);
        expect(protocol->ReadSourceSettings(sources), 0, 0xD2, 1);
        expect(protocol->ReadInputConfig(&i1, master.inputs), 0, 0xDD, 1);
        expect(protocol->ReadSensitivity(1, 2, &d1, &i1), 0, 0xB0, 2);
        expect(protocol->ReadInputTable(table), 0, 0xD1, 11);
        // At 235 this read and the next one succeed without a request; from 236 each sends two
        // bytes.
        expect(protocol->ReadInputCrossovers(1, master.inputs), 0, 0x98, build >= 236 ? 2 : 0);
        expect(protocol->ReadCrossovers12(0, master.bandLimits), 0, 0x9F, build >= 236 ? 2 : 0);
        expect(protocol->ReadSourceInputPeq(0, 3, &i1, &i2, &i3, &i4, master.inputCurves[3].get(),
                                            master.allPassCurves[3].get(), master.sections[3].get()),
               0, 0x99, 2);
        // The graphic equaliser gate is 290: at 289 the caller gets FirmwareTooOld and nothing
        // leaves, at 290 a two-byte request goes out.
        expect(protocol->ReadSourceInputGeq(0, 1, &i1, &i2, &i3, master.graphics[1].get()),
               geq ? 0 : device::FirmwareTooOld, 0x39, geq ? 2 : 0);
        expect(protocol->ReadFlattener(0, 1, 2, master.inputs[2].flattener1, &i1, &i2), 0, 0x9D, 2);
        expect(protocol->ReadDelays(&i1, v12, &i2, bits12, &i3), 0, 0xDB, build >= 147 ? 1 : 0);
        expect(protocol->ReadChannelMap(outputs, &i1, &i2, m.channelValues, &i3), 0, 0xD5, 1);
        expect(protocol->ReadChannelLinks(a13, b13), 0, 0x95, build >= 236 ? 1 : 0);
        // The two crossover targets are alternatives: the one that is not null selects the IIR or
        // the FIR form. The third request byte starts at 256.
        expect(protocol->ReadCrossover(2, 1, 1, 0, &i1, m.outputs[0]->blocks[2].iir.get(), nullptr, flags), 0,
               0x91, build >= 256 ? 3 : 2);
        // Below 231 the FIR form goes out as 0x98, the opcode that the input crossovers use from
        // 236 on. The two uses do not overlap, but the meaning of 0x98 depends on the build.
        expect(protocol->ReadCrossover(2, 1, 1, 0, &i1, nullptr, m.outputs[0]->blocks[2].fir.get(), flags), 0,
               build >= 231 ? 0x91 : 0x98, build >= 256 ? 3 : 2);
        expect(protocol->ReadOutputDelay(1, 4, m.outputs[0]->blocks[1].delay.get()), 0, 0x93, 2);
        expect(protocol->ReadOutputGain(1, 4, &d1), 0, 0x92, 2);
        expect(protocol->ReadPositionEq(3, 8, &i1, &i2, m.positions[8]->slots[3].peq.get()), 0, 0x94, 2);
        expect(protocol->ReadAllPassSection(3, 2, &i1, &m.positions[0]->slots[0].peq->sections[0]), 0, 0x9E,
               2);
        expect(protocol->ReadPositionPeq(3, 1, &m.positions[1]->slots[3]), 0, 0x9B, 2);
        expect(protocol->ReadPositionGeq(3, 7, &i1, &i2, m.positions[7]->slots[3].graphic.get()),
               geq ? 0 : device::FirmwareTooOld, 0x34, geq ? 2 : 0);
        MemoryPreset& p = *m.bank->memories[4];
        expect(protocol->ReadMasterLevels(&d1, &d2), 0, 0xD7, 1);
        expect(protocol->ReadEqEnable(4, &i1, &i2), 0, 0xD6, 2);
        expect(protocol->ReadMemoryGeq(4, &i1, p.masterGraphic.get()), geq ? 0 : device::FirmwareTooOld, 0x3C,
               geq ? 2 : 0);
        expect(protocol->ReadPeqCurve(4, &i1, p.masterCurve.get(), p.masterSection.get()), 0, 0xDC, 2);
        expect(protocol->ReadAutoEqCurve(4, 2, &i1, p.bandCurves[2].get()), 0, 0x97, 2);
        expect(protocol->ReadDynamicEq(4, &i1, p.dynamicEq.get()), 0, 0xD8, 2);
        expect(protocol->ReadBassBoost(4, &i1, p.bassBoost.get()), 0, 0xDE, 2);
        expect(protocol->ReadAutoAux(&m.bank->autoAux), 0, 0xD9, 1);
        expect(protocol->ReadGongSignal(&m.bank->gong), 0, 0xDA, 1);
        expect(protocol->ReadAutoEqValues(4, 1, 7, values, 8), 0, 0x96, 3);
        expect(protocol->ReadBlock9A(1, 2, 5, values, 8, &i1, &i5), 0, 0x9A, 3);
        expect(protocol->ReadBlock9C(1, 2, 5, values, 8), 0, 0x9C, 4);

        const auto sent = RequestsSince(from);
        // Fatal, because the loop indexes expected by the position in sent. With differing counts
        // it could run past the end, and the pairs would no longer belong together.
        ASSERT_EQ(sent.size(), expected.size());
        for (size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k][0], expected[k].first) << k;
            EXPECT_EQ(sent[k].size(), expected[k].second) << std::hex << int(expected[k].first);
        }
    }
}

// Pins the exact selector bytes. The build is part of each case because the same call can pack its
// arguments differently on either side of a gate.
TEST_F(Reads, RequestSelectors) {
    struct Case {
        unsigned build;
        std::function<int()> read;
        std::vector<uint8_t> request;
    };
    // The lambdas refer to these objects and run later, in the loop, so the objects have to
    // outlive the case table.
    int i1, i2, i3, i4, flags[10];
    double d;
    double values[8];
    InputEq master(0);
    InputChannelEq position(8);
    ParametricEq13 peq;
    GraphicEq31 graphic;
    IirCrossover iir;
    auto curve = MakeRecordCurve(5, 2, 0);
    // The position reads put the memory in bits 5 to 7. ReadPositionEq(5, 7) gives 5 << 5 = 0xA0,
    // plus 0x08 and 2 for the position, which is 0xAA; ReadPositionGeq(1, 8) gives 0x20 + 0x08 + 3
    // = 0x2B. In three bits position 8 becomes 0, so ReadPositionPeq(1, 8) sends 0x20.
    // ReadSensitivity(2, 11) packs 11 << 3 | 2 = 0x5A.
    const Case cases[] = {
        // Surround positions travel as 2 and 3 with bit 3 set.
        {330, [&] { return protocol->ReadPositionEq(5, 7, &i1, &i2, &peq); }, {0x94, 0xAA}},
        {330, [&] { return protocol->ReadPositionGeq(1, 8, &i1, &i2, &graphic); }, {0x34, 0x2B}},
        // The FIR-memory curve read carries the position in three bits only.
        {330, [&] { return protocol->ReadPositionPeq(1, 8, &position.slots[1]); }, {0x9B, 0x20}},
        {330,
         [&] { return protocol->ReadCrossover(7, 3, 1, 1, &i1, &iir, nullptr, flags); },
         {0x91, 0xEB, 0x02}},
        {255, [&] { return protocol->ReadCrossover(7, 3, 1, 1, &i1, &iir, nullptr, flags); }, {0x91, 0xEB}},
        {256,
         [&] {
             // From 256 the input index shares a byte with the source: 3 << 5 | 2 = 0x62.
             return protocol->ReadSourceInputPeq(2, 3, &i1, &i2, &i3, &i4, master.inputCurves[3].get(),
                                                 master.allPassCurves[3].get(), master.sections[3].get());
         },
         {0x99, 0x62}},
        {255,
         [&] {
             // At 255 the same call sends the source alone, 0x02, so the request does not name
             // input 3.
             return protocol->ReadSourceInputPeq(2, 3, &i1, &i2, &i3, &i4, master.inputCurves[3].get(),
                                                 master.allPassCurves[3].get(), master.sections[3].get());
         },
         {0x99, 0x02}},
        {274,
         [&] { return protocol->ReadFlattener(1, 1, 5, master.inputs[5].flattener2, &i1, nullptr); },
         {0x9D, 0xC5}},
        {273,
         [&] { return protocol->ReadFlattener(1, 1, 5, master.inputs[5].flattener2, &i1, nullptr); },
         {0x9D, 0x85}},
        {330, [&] { return protocol->ReadSensitivity(2, 11, &d, &i1); }, {0xB0, 0x5A}},
        {330, [&] { return protocol->ReadAutoEqCurve(3, 2, &i1, curve.get()); }, {0x97, 0x61}},
        {330, [&] { return protocol->ReadAutoEqValues(3, 1, 9, values, 8); }, {0x96, 0x64, 9}},
        {330, [&] { return protocol->ReadBlock9A(1, 6, 70, values, 8, &i1, &i2); }, {0x9A, 0x06, 0xC6}},
        {330, [&] { return protocol->ReadBlock9C(1, 6, 200, values, 8); }, {0x9C, 0x86, 200, 0}},
        {330, [&] { return protocol->ReadChannelStatus(1); }, {0xD4, 0x01}},
    };
    for (const Case& c : cases) {
        // Has to come before the read, which packs its request for the build in force.
        SetBuild(c.build);
        ASSERT_EQ(c.read(), 0);
        // The two block reads place their first argument differently. ReadBlock9A(1, 6, 70) puts
        // it in bit 7 of the last byte, 0x80 | 70 = 0xC6, which leaves seven bits for the 70.
        // ReadBlock9C(1, 6, 200) puts it beside the 6, 0x80 | 6 = 0x86, so 200 has a byte to
        // itself.
        EXPECT_EQ(LastRequest(), c.request);
    }
}

// One reply is decoded under three builds, so the differences between the results come from the
// build alone.
TEST_F(Reads, ChannelStatusByBuild) {
    std::vector<uint8_t> r(21, 0);
    // The byte is 0xA3, and 0xA3 >> 5 is 5. Both low bits are set, yet flag 0 reads as 1 and flag
    // 1 as 0 below, so one of them is taken inverted.
    r[1] = 0xA0 | 0x02 | 0x01; // status value 5 in bits 5-7 (old builds), flag 1 bit set, flag 0
    r[2] = 0x01;               // output A 0
    r[5] = 0x10;               // output B 12
    r[8] = 100;
    r[13] = 0x04; // input B 2
    r[15] = 0x03;
    r[16] = 125;
    r[11] = 2, r[12] = 7;
    SetDefaultReply(0xD4, r);
    auto& s = protocol->StatusBlock();

    SetBuild(146);
    // Set beforehand because the read at 146 clears this indicator although its bit in byte 13 is
    // set. Without the preset a zero would prove nothing.
    s.inputIndicatorB[2] = 1;
    ASSERT_EQ(protocol->ReadChannelStatus(0), 0);
    EXPECT_EQ(s.statusValue, 5);
    EXPECT_EQ(s.inputIndicatorB[2], 0);
    EXPECT_EQ(s.statusFlags[0], 1);
    EXPECT_EQ(s.statusFlags[1], 0);
    EXPECT_EQ(s.outputIndicatorA[0], 1);
    // Index 12 is 8 + 4, so it is bit 4 of the second indicator byte, the 0x10 in byte 5.
    EXPECT_EQ(s.outputIndicatorB[12], 1);
    EXPECT_DOUBLE_EQ(s.statusLevel, -10.0);
    EXPECT_EQ(protocol->HasRemote(), 1);
    // The version parts 2 and 7 are bytes 11 and 12. When both are zero, as further down,
    // HasRemote reports 0.
    EXPECT_EQ(protocol->GetRemoteVersion(), (std::array<int, 4>{2, 7, 0, 0}));

    SetBuild(236);
    ASSERT_EQ(protocol->ReadChannelStatus(0), 0);
    // At 236 the status value is no longer the top three bits of byte 1, and the input indicator
    // follows the reply instead of being cleared.
    EXPECT_EQ(s.statusValue, 3);
    EXPECT_EQ(s.inputIndicatorB[2], 1);
    EXPECT_DOUBLE_EQ(s.batteryVoltage, 0.0);
    SetBuild(256);
    ASSERT_EQ(protocol->ReadChannelStatus(0), 0);
    // Byte 16 counts tenths of a volt, so 125 gives 12.5. The same reply left the voltage at 0 at
    // build 236.
    EXPECT_DOUBLE_EQ(s.batteryVoltage, 12.5);

    r[11] = r[12] = 0;
    SetDefaultReply(0xD4, r);
    ASSERT_EQ(protocol->ReadChannelStatus(0), 0);
    EXPECT_EQ(protocol->HasRemote(), 0);

    // With the update flag set, the status read returns 0 without touching the link, which the
    // unchanged request count shows.
    protocol->SetFirmwareUpdateFlag(1);
    const size_t sent = RequestCount();
    EXPECT_EQ(protocol->ReadChannelStatus(0), 0);
    EXPECT_EQ(RequestCount(), sent);
}

TEST_F(Reads, OptionLevelAndAuxType) {
    // The first byte decides how the second is used: 1 with 3 gives 3, 1 with 0 still gives 1, 0
    // with 5 gives 0, and combinations that are not known, such as 7 with 0, give -1.
    struct Level {
        uint8_t b1, b2;
        int level;
    } levels[] = {{0, 5, 0}, {255, 0, 0}, {1, 0, 1}, {1, 3, 3}, {2, 0, 1}, {2, 5, -1}, {7, 0, -1}};
    for (const Level& l : levels) {
        SetDefaultReply(0xF4, {0x73, l.b1, l.b2});
        ASSERT_EQ(protocol->ReadOptionLevel(), 0);
        EXPECT_EQ(protocol->GetOptionLevel(), l.level) << int(l.b1) << "," << int(l.b2);
    }
    // The last table entry left the level at -1, so the 0 below shows that the read resets it at
    // this build instead of keeping the old value.
    SetBuild(271);
    ASSERT_EQ(protocol->ReadOptionLevel(), 0);
    EXPECT_EQ(protocol->GetOptionLevel(), 0);

    std::vector<uint8_t> aux(31, 0);
    aux[1] = 0xC0 | 0x20 | 0x10 | (3 << 1) | 1;
    aux[2] = 9, aux[3] = 8, aux[16] = 7, aux[17] = 6;
    // Sent as a linear amplitude: 20 * log10(0.1) is -20 dB. The value at byte 8 is taken over
    // without conversion.
    PutF32(aux, 4, 0.1f);
    PutF32(aux, 8, 1234.5f);
    SetDefaultReply(0xD9, aux);
    AutoAuxSettings a;
    // The same reply gives different types: option 2 gives 0, while option 3 gives 2 at build 330
    // and 1 at 329.
    struct Case {
        unsigned build;
        int option, type;
    } cases[] = {{330, 2, 0}, {330, 3, 2}, {329, 3, 1}, {306, 3, 1}};
    for (const Case& c : cases) {
        SetBuild(c.build);
        SetDefaultReply(0xF4, {0x73, 1, static_cast<uint8_t>(c.option)});
        // Must come before ReadAutoAux, whose type result depends on the option level stored here.
        ASSERT_EQ(protocol->ReadOptionLevel(), 0);
        ASSERT_EQ(protocol->ReadAutoAux(&a), 0);
        EXPECT_EQ(a.type, c.type) << c.build << "/" << c.option;
        EXPECT_EQ(a.byteC, 7);
        EXPECT_EQ(a.switchB, 1);
        EXPECT_DOUBLE_EQ(a.stepD, 40.0);
    }
    EXPECT_EQ(a.selector, 3);
    EXPECT_NEAR(a.levelA, -20.0, 1e-5);
    EXPECT_DOUBLE_EQ(a.plainValue, 1234.5);
    // One build below the gate the type is 0 although the option level is still 3, and byteC is 2
    // although byte 16 still holds 7.
    SetBuild(305);
    ASSERT_EQ(protocol->ReadAutoAux(&a), 0);
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.byteC, 2);
    EXPECT_EQ(a.byteD, 1);
    EXPECT_DOUBLE_EQ(a.levelC, -40.0);
}

TEST_F(Reads, SourceDecodes) {
    InputEq s0(0), s1(1), s2(2), s3(3);
    InputEq* sources[4] = {&s0, &s1, &s2, &s3};
    // Type 2 keeps MASTER's count and tables; an unknown code routes to 255.
    std::vector<uint8_t> d2(14, 0);
    d2[1] = 2 | 0x08;
    d2[2] = 42;
    SetDefaultReply(0xD2, d2);
    // Remembered because a type 2 reply must not change it. Byte 2 holds 42 in this reply as well,
    // yet table6[0] stays 0.
    const int count = sources[0]->inputCount;
    ASSERT_EQ(protocol->ReadSourceSettings(sources), 0);
    EXPECT_EQ(sources[0]->inputCount, count);
    EXPECT_EQ(sources[0]->table6[0], 0);
    EXPECT_EQ(sources[1]->available, 1);
    EXPECT_EQ(sources[2]->available, 0);
    // Now the type is 0, so MASTER gets six inputs and its table is filled: 42 has no route and
    // becomes 255, 128 routes to 5.
    d2[1] = 0x40;
    d2[3] = 128;
    SetDefaultReply(0xD2, d2);
    ASSERT_EQ(protocol->ReadSourceSettings(sources), 0);
    EXPECT_EQ(sources[0]->inputCount, 6);
    EXPECT_EQ(sources[0]->table6[0], 255);
    EXPECT_EQ(sources[0]->table6[1], 5);
    EXPECT_EQ(sources[3]->available, 1);

    // Sensitivity range codes 3..7 keep the range.
    double value = 0;
    // Starts at a value that neither reply produces. Code 2 turns it into 6, and code 5 in the
    // second reply leaves that 6 in place.
    int range = 9;
    SetDefaultReply(0xB0, {0x20, 0, 77, 2});
    ASSERT_EQ(protocol->ReadSensitivity(0, 0, &value, &range), 0);
    EXPECT_EQ(value, 77.0);
    EXPECT_EQ(range, 6);
    SetDefaultReply(0xB0, {0x20, 0, 78, 5});
    ASSERT_EQ(protocol->ReadSensitivity(0, 0, &value, &range), 0);
    EXPECT_EQ(range, 6);

    // Band limits: kind 0 forces both corners, a low-pass above 20 kHz is cut.
    std::vector<uint8_t> x(118, 0);
    x[1] = 0x00;        // entry 0 kind 0
    x[2] = 0x08 | 0x02; // entry 1 low-pass, slope code 2
    // Thirteen low-pass corners start at byte 14 and thirteen high-pass corners at byte 66: 14 +
    // 13 * 4 = 66, and 66 + 13 * 4 = 118 is the reply length. The 500 and 3 for entry 0 are there
    // to be overridden.
    PutF32(x, 14, 500.0f);
    PutF32(x, 18, 22000.0f);
    PutF32(x, 66, 3.0f);
    SetDefaultReply(0x9F, x);
    BandLimitFilter* limits = s0.bandLimits;
    ASSERT_EQ(protocol->ReadCrossovers12(0, limits), 0);
    EXPECT_EQ(limits[0].kind, 0);
    EXPECT_EQ(limits[0].lowPassFrequency, 20000.0);
    EXPECT_EQ(limits[0].highPassFrequency, 10.0);
    EXPECT_EQ(limits[1].kind, 1);
    // Slope codes go up in steps of 6, starting at 6: code 2 gives 6 * (2 + 1) = 18.
    EXPECT_EQ(limits[1].lowPassSlope, 18);
    EXPECT_EQ(limits[1].lowPassFrequency, 20000.0);

    // Below 236 the input crossovers are cleared and nothing is sent.
    SetBuild(235);
    // Not zero before the call, so that the clearing can be seen.
    sources[0]->inputs[2].crossoverKind = 3;
    const size_t sent = RequestCount();
    ASSERT_EQ(protocol->ReadInputCrossovers(0, sources[0]->inputs), 0);
    EXPECT_EQ(RequestCount(), sent);
    EXPECT_EQ(sources[0]->inputs[2].crossoverKind, 0);

    // Flattener state codes 1 and 3 leave the sections alone.
    SetBuild(330);
    std::vector<uint8_t> f(51, 0);
    f[2] = 1;
    PutF32(f, 3, 1000.0f);
    SetDefaultReply(0x9D, f);
    FlattenerPoint* points = sources[0]->inputs[0].flattener1;
    // A marker: with state code 1 it has to survive although the reply carries 1000.
    points[0].frequency = 55.0;
    int state = -1, second = -1;
    ASSERT_EQ(protocol->ReadFlattener(0, 0, 0, points, &state, &second), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(points[0].frequency, 55.0);
    // State code 2 is reported as 5 and lets the sections through. The 1 above it gives section 0
    // type 5, while section 1, whose code is 0, gets type 6.
    f[2] = 2 | (1 << 3);
    // This bit works inverted: clear, it set the second output to 1 above; set, it gives 0.
    f[1] = 0x20;
    SetDefaultReply(0x9D, f);
    ASSERT_EQ(protocol->ReadFlattener(0, 0, 0, points, &state, &second), 0);
    EXPECT_EQ(state, 5);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(points[0].frequency, 1000.0);
    EXPECT_EQ(points[0].type, 5);
    EXPECT_EQ(points[1].type, 6);
}

TEST_F(Reads, OldSourceEqualiserFoldsItsLastValueIntoTheLastBand) {
    SetBuild(210);
    std::vector<uint8_t> q(62, 0);
    q[1] = 0x08;
    const float freqs[5] = {100, 200, 400, 800, 1000};
    // Three columns of five floats start at bytes 2, 22 and 42. The first four entries fill bands
    // 0 to 3 and the fifth goes to band 8, which leaves bands 4 to 7 disabled.
    for (int k = 0; k < 5; ++k) {
        PutF32(q, 2 + 4 * k, freqs[k]);
        PutF32(q, 22 + 4 * k, 2.0f);
        PutF32(q, 42 + 4 * k, 1.0f);
    }
    PutF32(q, 42 + 16, 2.0f); // +6 dB: the frequency doubles
    SetDefaultReply(0x99, q);
    InputEq master(0);
    int a, b, c, d;
    PeqCurve& curve = *master.inputCurves[0];
    ASSERT_EQ(protocol->ReadSourceInputPeq(0, 0, &a, &b, &c, &d, &curve, master.allPassCurves[0].get(),
                                           master.sections[0].get()),
              0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 1);
    for (int band = 0; band < 9; ++band)
        EXPECT_EQ(curve.IsBandEnabled(band), band < 4 || band == 8) << band;
    EXPECT_NEAR(curve.GetBandFrequency(0), 100.0, 1.0);
    // The fifth entry has 1000 Hz and amplitude 2.0, so band 8 lands at 1000 * 2 = 2000 Hz with 20
    // * log10(2) = 6.02 dB.
    EXPECT_NEAR(curve.GetBandFrequency(8), 2000.0, 20.0);
    EXPECT_NEAR(curve.GetBandGain(8, 1), 6.02, 0.01);
}

TEST_F(Reads, PositionEqualiserSections) {
    // Three columns of thirteen floats start at bytes 10, 62 and 114. Wire order is not section
    // order: slot 0 is section 0, but slot 1 is section 12, which is why 0x03 in byte 2 enables 0
    // and 12.
    std::vector<uint8_t> r(166, 0);
    r[1] = 0x08 | 0x10; // flag 1 stored inverted, flag 2
    r[2] = 0x03;        // sections 0 and 12 enabled
    r[4] = 0x01 | 0x20; // section 1 notch (unit 1), section 2 first-order all-pass (unit 2)
    // Wire slot 2 is section 1, slot 3 section 2.
    PutF32(r, 10 + 8, 1000.0f);
    PutF32(r, 62 + 8, 2.0f);
    PutF32(r, 114 + 8, 0.5f);
    PutF32(r, 10 + 12, 300.0f);
    PutF32(r, 62 + 12, 0.7f);
    PutF32(r, 114 + 12, -90.0f);
    PutF32(r, 10, 40.0f);
    PutF32(r, 62, 1.5f);
    PutF32(r, 114, 2.0f);
    SetDefaultReply(0x94, r);
    ParametricEq13 eq;
    // A notch is read into bandwidth and must leave q alone, so this 4.0 has to survive.
    eq.sections[1].q = 4.0;
    int flag1 = -1, flag2 = -1;
    ASSERT_EQ(protocol->ReadPositionEq(2, 0, &flag1, &flag2, &eq), 0);
    EXPECT_EQ(flag1, 0);
    EXPECT_EQ(flag2, 1);
    EXPECT_EQ(eq.sections[1].type, 7);
    EXPECT_DOUBLE_EQ(eq.sections[1].bandwidth, 500.0);
    EXPECT_DOUBLE_EQ(eq.sections[1].q, 4.0);
    EXPECT_EQ(eq.sections[2].type, 5);
    // For this section the third column is a phase, taken over as sent. For section 0 the same
    // column is an amplitude, and 2.0 becomes 6.0206 dB.
    EXPECT_DOUBLE_EQ(eq.sections[2].phase, -90.0);
    EXPECT_EQ(eq.sections[0].enabled, 1);
    EXPECT_EQ(eq.sections[12].enabled, 1);
    EXPECT_DOUBLE_EQ(eq.sections[0].frequency, 40.0);
    EXPECT_NEAR(eq.sections[0].gain, 6.0206, 1e-4);
    // The read also designs the filter; a zero here would mean that the coefficients were not
    // computed.
    EXPECT_NE(eq.sections[0].coefficients.b0, 0.0);
}

TEST_F(Reads, CrossoverFlagsAndPassType) {
    std::vector<uint8_t> r(16, 0);
    r[2] = (2 << 3) | (1 << 5); // pass code 2: band-pass; family 1
    // Slope code 1 gives 6 * (1 + 1) = 12 for the low-pass, and code 3 from bit 3 up gives 6 * (3
    // + 1) = 24 for the high-pass.
    r[3] = 1 | (3 << 3) | 0x40 | 0x80;
    PutF32(r, 4, 2000.0f);
    PutF32(r, 8, 80.0f);
    r[12] = 0x0F | 0x10 | 0x80;
    r[13] = 0x01;
    SetDefaultReply(0x91, r);
    IirCrossover iir;
    int link = 0, flags[10] = {};
    ASSERT_EQ(protocol->ReadCrossover(0, 0, 0, 0, &link, &iir, nullptr, flags), 0);
    EXPECT_EQ(iir.passType, 3);
    EXPECT_EQ(iir.family, 1);
    EXPECT_EQ(iir.lowPassSlope, 12);
    EXPECT_EQ(iir.highPassSlope, 24);
    EXPECT_EQ(iir.invert, 1);
    EXPECT_EQ(link, 1);
    EXPECT_EQ((std::vector<int>(flags, flags + 10)), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 0, 1, 1}));
    r[2] = 3 << 3; // pass code 3 reads as none
    SetDefaultReply(0x91, r);
    ASSERT_EQ(protocol->ReadCrossover(0, 0, 0, 0, &link, &iir, nullptr, flags), 0);
    EXPECT_EQ(iir.passType, 0);
    EXPECT_EQ(protocol->ReadCrossover(0, 0, 0, 0, &link, nullptr, nullptr, flags), device::NullPointer);
    SetBuild(264);
    // Cleared first, so the ten ones below must come from the read. At 264 it sets the flags
    // itself, since the same reply bytes gave a 0 at index 7 before.
    std::fill(flags, flags + 10, 0);
    ASSERT_EQ(protocol->ReadCrossover(0, 0, 0, 0, &link, &iir, nullptr, flags), 0);
    EXPECT_EQ((std::vector<int>(flags, flags + 10)), std::vector<int>(10, 1));
}

TEST_F(Reads, MemoryDecodes) {
    double l1 = 0, l2 = 0;
    SetDefaultReply(0xD7, {0x47, 100, 0});
    ASSERT_EQ(protocol->ReadMasterLevels(&l1, &l2), 0);
    EXPECT_DOUBLE_EQ(l1, -10.0);
    // The second level counts half steps from -12, so byte 0 gives 0 / 2 - 12.
    EXPECT_DOUBLE_EQ(l2, -12.0);

    BellPair pair;
    std::vector<uint8_t> bass(41, 0);
    bass[1] = 0x18;
    PutF32(bass, 2, 60.0f);
    PutF32(bass, 6, 1.0f);
    // Zero has no finite logarithm; the read returns the floor of -160 for it.
    PutF32(bass, 10, 0.0f);
    PutF32(bass, 14, 2.0f);
    PutF32(bass, 18, 1.0f);
    SetDefaultReply(0xDE, bass);
    int enable = 0;
    SetBuild(292);
    // Cleared so that a0 can tell whether the second section was designed.
    pair.coefficients2 = BiquadSection{};
    ASSERT_EQ(protocol->ReadBassBoost(0, &enable, &pair), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(pair.modeValue, 0);
    EXPECT_DOUBLE_EQ(pair.gain, -160.0);
    EXPECT_DOUBLE_EQ(pair.secondGain, 0.0);
    EXPECT_EQ(pair.coefficients2.a0, 0.0); // only the first section is designed
    // From this build on the mode and the second gain come from the same reply: amplitude 2.0
    // gives 6.0206 dB, and the second section is designed too.
    SetBuild(293);
    ASSERT_EQ(protocol->ReadBassBoost(0, &enable, &pair), 0);
    EXPECT_EQ(pair.modeValue, 1);
    EXPECT_NEAR(pair.secondGain, 6.0206, 1e-4);
    EXPECT_NE(pair.coefficients2.a0, 0.0);

    double values[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    std::vector<uint8_t> block(35, 0);
    // The 2 is returned as the status and the code 3 in the top bits as state 6. With this reply
    // the values are not written: the first stays 9 although 1.5 is sent.
    block[1] = (2 << 3) | (3 << 6);
    PutF32(block, 3, 1.5f);
    SetDefaultReply(0x9A, block);
    int status = -1, state = -1;
    ASSERT_EQ(protocol->ReadBlock9A(0, 0, 0, values, 8, &status, &state), 0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(state, 6);
    EXPECT_EQ(values[0], 9.0);
    std::vector<uint8_t> c(36, 0);
    for (int k = 0; k < 8; ++k)
        PutF32(c, 3 + 4 * k, float(k + 1));
    SetDefaultReply(0x9C, c);
    // The count limits the copy: eight values arrive, three are asked for, and the fourth element
    // keeps its 9.
    ASSERT_EQ(protocol->ReadBlock9C(0, 0, 0, values, 3), 0);
    EXPECT_EQ((std::vector<double>(values, values + 4)), (std::vector<double>{1, 2, 3, 9}));
}

// The error byte selects the return code, 0x5F for DspErrorAck and 0x7C for AsyncErrorAck. The
// targets hold marker values beforehand, so a write before the error check would show.
TEST_F(Reads, FailedReadChangesNothing) {
    InputEq master(0);
    master.inputs[0].crossoverKind = 3;
    unit.InjectErrorReply(0x5F);
    EXPECT_EQ(protocol->ReadInputCrossovers(0, master.inputs), device::DspErrorAck);
    EXPECT_EQ(master.inputs[0].crossoverKind, 3);
    double l1 = 5, l2 = 5;
    unit.InjectErrorReply(0x7C);
    EXPECT_EQ(protocol->ReadMasterLevels(&l1, &l2), device::AsyncErrorAck);
    EXPECT_EQ(l1, 5.0);
}

} // namespace
