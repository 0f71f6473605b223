// The low-latency streamer and its module host, with the test-signal driver.

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/streamer_fixture.h"
#include "tests/vandor/testsignal.h"
#include "vandor/vandor.h"

// The module's exported entry points are linked into the test and called directly, not looked up
// with dlsym.
extern "C" ZeModule* LoadZeModule(const ZeModuleLoadRecord* record);
extern "C" void GetGeneralInfo(ZeModuleInfo* info);

namespace {

// The tests below rely on these values: type 18 is read as SAMPLE_FORMAT_INT32, 16 as
// SAMPLE_FORMAT_INT16 and 19 as no format. Only A sets a latency, the 300 that GetLatency must
// return.
const char* kDriverA = "inputs=2;outputs=2;rate=48000;frames=256;type=18;latency=300;waitms=5";
const char* kDriverB = "inputs=2;outputs=2;rate=44100;frames=64;type=16;waitms=5";
const char* kDriverFloat = "inputs=1;outputs=1;type=19;waitms=5";

// Each test starts with a freshly loaded module, no driver chosen yet, and three drivers listed as
// 0, 1 and 2 for Choose.
class VandorTest : public StreamerModuleTest {
public:
    void SetUp() override {
        ListTestDrivers(
            {{"TestSignal A", kDriverA}, {"TestSignal B", kDriverB}, {"TestSignal F", kDriverFloat}});
        ASSERT_TRUE(driver.Open(TEST_SIGNAL_DRIVER_PATH)) << dlerror();
        driver.reset();
        ZeModuleLoadRecord r = LoadRecord();
        module.reset(LoadZeModule(&r));
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        // The base class tears down first, while this fixture still holds the driver library open.
        StreamerModuleTest::TearDown();
        driver.Close();
    }

    // Both casts are unchecked and need a loaded module: after module.reset() neither may be used.
    StreamerModule* host() { return static_cast<StreamerModule*>(module.get()); }
    Vandor* vandor() { return static_cast<Vandor*>(host()->streamer()); }

    // Sends the choice as a host would and returns the answer's result field. The field starts at
    // 77, so 77 coming back means the module found no driver and left the answer alone, while 1
    // means a driver was chosen. The message counts as handled in both cases.
    uint32_t Choose(uint32_t index, const std::string& name) {
        std::vector<uint8_t> r = DriverChoice(index, name);
        WriteRouting(r.data(), 0, kListenerId, kStreamerModuleId, kListenerId);
        SetModuleId(r.data(), 56, kStreamerModuleId);
        Payload a(96);
        SetU32(a.data(), 72, 77);
        EXPECT_EQ(module->OnMessage(KIND_ACTION, ACT_SET_STREAMER_INFO, a.data(), r.data()), 1);
        return GetU32(a.data(), 72);
    }

    // Polls the driver's own count every millisecond, and gives up after ms of real time. The
    // count is of buffers begun, so the last one may still be under way on return.
    bool WaitBuffers(int64_t n, int ms = 3000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (driver.buffers() < n)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

    TestSignalControl driver;
};

TEST_F(VandorTest, LibraryReportsAStreamerModule) {
    ZeModuleInfo info{};
    GetGeneralInfo(&info);
    EXPECT_STREQ(info.name, "AsioModule");
    EXPECT_EQ(info.kind, ZEMODULE_KIND_STREAMER);
    EXPECT_EQ(info.windowFlags, 0u);
}

TEST_F(VandorTest, NewStreamerIsNotReadyAndListsTheDrivers) {
    EXPECT_EQ(vandor()->ready, 0u);
    EXPECT_EQ(vandor()->numInputs, 0u);
    Payload r(72);
    SetModuleId(r.data(), 56, kStreamerModuleId);
    // 77 is not used here: the answer is read at offset 72 as a 64-bit mask, at 80 as the result
    // and at 84 as the block's size.
    Payload a(96 + 16);
    ASSERT_EQ(module->OnMessage(KIND_ACTION, ACT_GET_STREAMER_INFO, a.data(), r.data()), 1);
    EXPECT_EQ(GetU64(a.data(), 72), 1u);
    EXPECT_EQ(GetU32(a.data(), 80), 1u);
    auto* block = static_cast<const uint8_t*>(*AnswerBlockSlot(a.data(), ACT_GET_STREAMER_INFO, 0));
    ASSERT_NE(block, nullptr);
    uint32_t n = GetU32(block, 0);
    ASSERT_EQ(n, 3u);
    // The block is a head of 8 bytes (count, offset of the entries), three entries of 12 and three
    // names of 12 characters plus NUL: 8 + 36 + 39 = 83.
    EXPECT_EQ(GetU32(a.data(), 84), 8u + 3 * 12 + 13 * 3);
    EXPECT_EQ(GetU32(block, 4), 8u);
    const char* names[] = {"TestSignal A", "TestSignal B", "TestSignal F"};
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = block + 8 + 12 * i;
        EXPECT_EQ(GetU32(e, 0), i);
        EXPECT_EQ(GetU32(e, 4), 13u);
        // The third field of an entry is the name's offset from the start of the block, not from
        // the entry.
        EXPECT_STREQ(reinterpret_cast<const char*>(block + GetU32(e, 8)), names[i]);
    }
    // The block belongs to the module until it is handed back with this action, so the names must
    // be read before.
    EXPECT_EQ(module->OnMessage(KIND_ACTION, ACT_RELEASE_ANSWER, nullptr, const_cast<uint8_t*>(block)), 1);
}

TEST_F(VandorTest, DriverIsChosenByNameIgnoringCaseElseByIndex) {
    // The name wins over the index: index 0 is driver A, yet the name picks B.
    EXPECT_EQ(Choose(0, "testsignal b"), 1u);
    EXPECT_STREQ(vandor()->deviceName, "TestSignal B");
    EXPECT_EQ(vandor()->ready, 1u);
    EXPECT_EQ(vandor()->sampleFormat, SAMPLE_FORMAT_INT16);
    EXPECT_EQ(vandor()->frameSize, 64u);
    EXPECT_EQ(vandor()->GetSampleRate(0), 44100.0);
    // A name of another length falls back to the entry's index.
    EXPECT_EQ(Choose(0, "TestSignal"), 1u);
    EXPECT_STREQ(vandor()->deviceName, "TestSignal A");
    EXPECT_EQ(vandor()->sampleFormat, SAMPLE_FORMAT_INT32);
    EXPECT_EQ(vandor()->GetLatency(0), 300.0);
    EXPECT_EQ(vandor()->GetPinList(0)->GetCount(), 2);
    // Nothing found: the answer stays as it was.
    EXPECT_EQ(Choose(9, "nothing"), 77u);
    // A driver whose first channel is float gets no format.
    EXPECT_EQ(Choose(2, ""), 1u);
    EXPECT_EQ(vandor()->sampleFormat, SAMPLE_FORMAT_NONE);
    EXPECT_EQ(vandor()->GetPinList(0)->GetCount(), 1);
}

// Transfer takes a direction (0 reads an input, 1 writes an output), a channel and the doubles.
// Samples keep their integer values instead of being scaled to 1.0, and packed 24-bit ones count
// as the upper three bytes of an int32: FF FF 7F is 8388607, times 256 is 2147483392.
TEST_F(VandorTest, TransferConvertsWithoutScaling) {
    struct Case {
        uint32_t format, packed;
        std::vector<uint8_t> device; // one input sample
        double in;                   // as a double
        double out;                  // written back
        std::vector<uint8_t> stored;
    };
    // Written values lose their fraction toward zero, so -1.7 becomes -1. The formats differ past
    // their range: 16-bit output keeps the low bits, so 40000 (0x9C40) is stored as 40 9C, while
    // 32-bit output stops at the largest int32, as 3e10 shows. For packed output 256.9 becomes
    // 256, and dropping the low byte leaves 1.
    const Case cases[] = {
        {1, 0, {0x00, 0x80}, -32768.0, -1.7, {0xFF, 0xFF}},
        {1, 0, {0xFF, 0x7F}, 32767.0, 40000.0, {0x40, 0x9C}}, // low 16 bits of 40000
        {2, 1, {0xFF, 0xFF, 0x7F}, 2147483392.0, 256.9, {0x01, 0x00, 0x00}},
        {2, 1, {0x00, 0x00, 0x80}, -2147483648.0, -512.0, {0xFE, 0xFF, 0xFF}},
        {2, 0, {0x01, 0x00, 0x00, 0x80}, -2147483647.0, 3e10, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    Vandor* v = vandor();
    // No driver is chosen: the test sets by hand the fields Transfer reads, one channel each way
    // and one frame.
    v->numInputs = v->numOutputs = 1;
    v->frameSize = 1;
    for (const Case& c : cases) {
        v->sampleFormat = c.format;
        v->packed24 = c.packed;
        // The 0xAA filling makes any output byte that Transfer fails to write show up in the
        // comparison.
        std::vector<uint8_t> in = c.device, out(c.stored.size(), 0xAA);
        void* ins[] = {in.data()};
        void* outs[] = {out.data()};
        double x = 0;
        EXPECT_EQ(v->Transfer(0, 0, &x), 0) << "no buffers while not streaming";
        v->currentInputs = ins;
        v->currentOutputs = outs;
        EXPECT_EQ(v->Transfer(0, 0, &x), 1);
        EXPECT_EQ(x, c.in);
        double y = c.out;
        EXPECT_EQ(v->Transfer(1, 0, &y), 1);
        EXPECT_EQ(out, c.stored) << c.out;
        // A null source writes silence over the sample stored just before.
        EXPECT_EQ(v->Transfer(1, 0, nullptr), 1);
        EXPECT_EQ(out, std::vector<uint8_t>(c.stored.size(), 0));
        // Refused in turn: a channel past the end, a negative channel and a direction that is
        // neither 0 nor 1.
        EXPECT_EQ(v->Transfer(0, 1, &x), 0);
        EXPECT_EQ(v->Transfer(1, -2, &y), 0);
        EXPECT_EQ(v->Transfer(2, 0, &y), 0);
        // The arrays end with this round, and the next round's first check needs the buffers
        // absent again.
        v->currentInputs = v->currentOutputs = nullptr;
    }
    // Without a format even a present buffer is refused.
    v->sampleFormat = SAMPLE_FORMAT_NONE;
    double x = 0;
    uint8_t buffer[4] = {};
    void* ins[] = {buffer};
    v->currentInputs = ins;
    EXPECT_EQ(v->Transfer(0, 0, &x), 0);
    v->currentInputs = nullptr;
    // Back to the counts of a streamer without a driver, since no pins or buffers stand behind the
    // ones set by hand.
    v->numInputs = v->numOutputs = 0;
}

TEST_F(VandorTest, DirectConnectionsBetweenChannels) {
    ASSERT_EQ(Choose(1, ""), 1u);
    // Either order of the endpoints gives the same connection; ids count from 1.
    EXPECT_EQ(Connect(0, 0, 1, 1), 1u);
    EXPECT_EQ(Connect(0, 0, 1, 0), 0u) << "input 0 is taken";
    EXPECT_EQ(DisconnectByHandle(1), 1u);
    EXPECT_EQ(DisconnectByHandle(1), 0u);
    // Id 1 is free again but is not reused: the new connection gets 2.
    EXPECT_EQ(Connect(1, 1, 0, 0), 2u);
    // Refused: same directions, a node, different masks, another mask, a channel past the end.
    EXPECT_EQ(Connect(0, 1, 0, 0), 0u);
    // Input 1 and output 0 are both free at this point, so these refusals come from the argument
    // under test and not from a taken channel.
    EXPECT_EQ(Connect(0, 1, 1, 0, 1, 1, 5), 0u);
    EXPECT_EQ(Connect(0, 1, 1, 0, 1, 3), 0u);
    EXPECT_EQ(Connect(0, 1, 1, 0, 3, 3), 0u);
    EXPECT_EQ(Connect(0, 7, 1, 0), 0u);

    // Found by connection id and by endpoint.
    Payload q(120);
    SetU64(q.data(), 88, 1);
    SetU64(q.data(), 112, 2);
    Payload a = Act(ACT_GET_CONNECTION, q);
    // Offset 56 tells that the query was accepted, offset 60 that a connection was found. The
    // endpoint query below gets 1 and 0, because its channel has no connection.
    EXPECT_EQ(GetU32(a.data(), 56), 1u);
    EXPECT_EQ(GetU32(a.data(), 60), 1u);
    EXPECT_EQ(GetU32(a.data(), 64 + 40), 1u); // peer direction: the output
    EXPECT_EQ(GetU32(a.data(), 64 + 44), 1u); // peer index
    EXPECT_EQ(GetU64(a.data(), 64 + 96), 2u);
    Payload q2(120);
    WriteEndpoint(q2 + 56, 1, 0, 1);
    Payload a2 = Act(ACT_GET_CONNECTION, q2);
    EXPECT_EQ(GetU32(a2.data(), 56), 1u);
    EXPECT_EQ(GetU32(a2.data(), 60), 0u);
    // Neither address test passes: zeros.
    Payload q3(120);
    SetU64(q3.data(), 88, 2);
    Payload a3 = Act(ACT_GET_CONNECTION, q3);
    EXPECT_EQ(GetU32(a3.data(), 56), 0u);

    // Disconnect by endpoint returns the handle.
    Payload d(136);
    WriteEndpoint(d + 72, 1, 1, 1);
    Payload da = Act(ACT_DISCONNECT, d);
    EXPECT_EQ(GetU32(da.data(), 56), 1u);
    EXPECT_EQ(GetU64(da.data(), 120 + 16), 2u);
}

// RebuildPins takes the previous channel counts as arguments and reads the new ones from the
// fields, so the fields must be set first: from 8 inputs to 2 is numInputs = 2, then
// RebuildPins(8, 0).
TEST_F(VandorTest, ShrinkingChannelsKeepsTheFirstPins) {
    Vandor* v = vandor();
    v->numInputs = 8;
    v->frameSize = 32;
    v->RebuildPins(0, 0);
    EXPECT_EQ(v->GetPinList(0)->GetCount(), 8);
    v->numInputs = 2;
    v->RebuildPins(8, 0);
    ASSERT_EQ(v->GetPinList(0)->GetCount(), 2);
    EXPECT_EQ(v->FindPin(0, 1)->index, 1u);
    // A pin's capacity is the frame size that was in force when it was built.
    EXPECT_EQ(v->FindPin(0, 1)->record.capacity, 32);
    EXPECT_EQ(v->FindPin(0, 2), nullptr);
    v->numInputs = 0;
}

TEST_F(VandorTest, ActionsFollowMasksAndAnswerTheirFields) {
    ASSERT_EQ(Choose(0, ""), 1u);
    // Only bit 0 of the mask concerns this streamer. Masks 0 and 2 yield 0xDEADBEEF instead of a
    // result, while 1 and all ones are acted on and yield 1 for a change of state, 0 for none.
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 0), 0xDEADBEEFu);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 2), 0xDEADBEEFu);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, ~0ull), 0u) << "already running";
    Payload is(64);
    EXPECT_EQ(GetU32(Act(ACT_IS_STREAMING, is).data(), 64), 1u);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, ~0ull), 1u);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 0u);

    Payload fs(64);
    Payload fa = Act(ACT_GET_FRAMESIZE, fs);
    EXPECT_EQ(GetF64(fa.data(), 64), 256.0);
    EXPECT_EQ(GetU64(fa.data(), 56), 1u);
    // The field may hold a fraction, but the action answers a whole rate: 44100.5 is given as
    // 44100.
    vandor()->sampleRate = 44100.5;
    Payload rs(72);
    EXPECT_EQ(GetF64(Act(ACT_GET_SAMPLERATE, rs).data(), 64), 44100.0);
    Payload lat(64);
    // The request's direction picks which answer field is written: 1 fills offset 72 and leaves
    // the -5 at 64 alone. Direction 2 writes neither, so the -7 put at 72 stays.
    SetU32(lat.data(), 56, 1);
    Payload la(96);
    SetF64(la.data(), 64, -5.0);
    EXPECT_EQ(module->OnMessage(KIND_ACTION, ACT_GET_LATENCY, la.data(), lat.data()), 1);
    EXPECT_EQ(GetF64(la.data(), 72), 300.0);
    EXPECT_EQ(GetF64(la.data(), 64), -5.0);
    SetU32(lat.data(), 56, 2);
    SetF64(la.data(), 72, -7.0);
    module->OnMessage(KIND_ACTION, ACT_GET_LATENCY, la.data(), lat.data());
    EXPECT_EQ(GetF64(la.data(), 72), -7.0);
    // A frame size other than the driver's is refused.
    Payload sf(64);
    SetF64(sf.data(), 56, 512.0);
    EXPECT_EQ(GetF64(Act(ACT_SET_FRAMESIZE, sf).data(), 64), 256.0);
    // The null pointers are deliberate: these messages have to be sorted out by kind and number
    // before a payload is read.
    EXPECT_EQ(module->OnMessage(KIND_ACTION, 12345, nullptr, nullptr), 0);
    EXPECT_EQ(module->OnMessage(KIND_NOTIFY, NTF_STREAMER_EVENT, nullptr, nullptr), 0);
    EXPECT_EQ(module->OnMessage(KIND_ANSWER, ACT_GET_FRAMESIZE, nullptr, nullptr), 1);
}

TEST_F(VandorTest, ListenersAndBindings) {
    EXPECT_EQ(Listen(NTF_STREAMER_RATE_CHANGED, true, false), 0u);
    EXPECT_EQ(Listen(NTF_STREAMER_RATE_CHANGED), 1u);
    // Registrations are not merged. Each one gets its own message, and each removal below takes
    // away one of them, so the third removal finds nothing and answers 0.
    EXPECT_EQ(Listen(NTF_STREAMER_RATE_CHANGED), 1u);
    host()->ReportSampleRateChange(48000.0, 44100.0);
    auto sent = Sent(NTF_STREAMER_RATE_CHANGED);
    ASSERT_EQ(sent.size(), 2u) << "registered twice, told twice";
    ASSERT_EQ(sent[0].record.size(), 96u);
    // The record holds the two rates in the reverse order of the call: the second argument at
    // offset 80, the first at 88.
    EXPECT_EQ(GetF64(sent[0].record.data(), 80), 44100.0);
    EXPECT_EQ(GetF64(sent[0].record.data(), 88), 48000.0);
    EXPECT_TRUE(SameModule(GetModuleId(sent[0].record.data(), 24), kListenerId));
    EXPECT_EQ(GetU64(sent[0].record.data(), 56), 1u);
    EXPECT_EQ(Listen(NTF_STREAMER_RATE_CHANGED, false), 1u);
    SentRecords().clear();
    host()->ReportSampleRateChange(48000.0, 44100.0);
    EXPECT_EQ(Sent(NTF_STREAMER_RATE_CHANGED).size(), 1u);
    EXPECT_EQ(Listen(NTF_STREAMER_RATE_CHANGED, false), 1u);
    EXPECT_EQ(Listen(NTF_STREAMER_RATE_CHANGED, false), 0u);

    RecordingGraph& noProcess = NewGraph();
    // A graph that offers no process function is refused, and its streamer record stays unfilled.
    EXPECT_EQ(noProcess.Bind(module.get(), false), 0u);
    EXPECT_EQ(noProcess.streamer.Transfer, nullptr);
    EXPECT_EQ(host()->BindingCount(), 0u);
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    EXPECT_EQ(graph.streamer.streamerId, 1u);
    EXPECT_EQ(host()->BindingCount(), 1u);
    // The graph leaves through the function pointer that binding gave it, identifying itself by
    // its module id.
    graph.streamer.RemoveBinding(kGraphManagerId, 0);
    EXPECT_EQ(host()->BindingCount(), 0u);
}

// The callback compares input 0 with output 1 while the graph is being processed, so a match
// proves that the direct copy was made before the graph's turn.
TEST_F(VandorTest, DirectConnectionCopiesBeforeTheGraphsRun) {
    ASSERT_EQ(Choose(1, ""), 1u);
    ASSERT_EQ(Connect(0, 0, 1, 1), 1u);
    // Static, so the lambda can reach it without a capture, and therefore set to 0 again for a
    // repeated run. Atomic, as the callback may run on the driver's thread.
    static std::atomic<int> matches{0};
    matches = 0;
    RecordingGraph& graph = NewGraph();
    graph.onProcess = [](RecordingGraph*, void** in, uint32_t, void** out, uint32_t) {
        // One buffer of driver B: 64 frames of two bytes each.
        if (std::memcmp(in[0], out[1], 64 * 2) == 0)
            ++matches;
    };
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    EXPECT_EQ(graph.streamer.GetSampleFormat(0), 1u);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_EQ(graph.startRate, 44100.0);
    EXPECT_EQ(graph.startFrames, 64u);
    ASSERT_TRUE(WaitBuffers(6));
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    // Six counted buffers guarantee only five finished ones, because the driver counts a buffer
    // before handing it over. The equality after this then rules out a buffer processed without
    // its copy.
    EXPECT_GE(matches.load(), 5);
    EXPECT_EQ(matches.load(), graph.processes);
    std::vector<double> out = driver.Captured(1);
    ASSERT_GE(out.size(), 64u * 5);
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], driver.inputSample(0, static_cast<int64_t>(k))) << k;
}

// The driver is stalled before the start, so no buffer arrives and the time runs from the start
// itself. The two steps end at 1990 and 2010 ms, on either side of the 2000 ms limit.
TEST_F(VandorTest, StalledDriverIsReportedOnceAfterTwoSeconds) {
    ASSERT_EQ(Choose(0, ""), 1u);
    ASSERT_EQ(Listen(NTF_STREAMER_EVENT), 1u);
    driver.stall(1);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    plat::headless::RunFor(1990);
    EXPECT_EQ(Sent(NTF_STREAMER_EVENT).size(), 0u);
    plat::headless::RunFor(20);
    auto sent = Sent(NTF_STREAMER_EVENT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].record.size(), 80u);
    // Long enough for two more reports if the watchdog armed itself again after the first.
    plat::headless::RunFor(5000);
    EXPECT_EQ(Sent(NTF_STREAMER_EVENT).size(), 1u);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    // A stop before the time is up sends nothing.
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    plat::headless::RunFor(1000);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    plat::headless::RunFor(5000);
    // The count is still the one from the first run: nothing was added by the second.
    EXPECT_EQ(Sent(NTF_STREAMER_EVENT).size(), 1u);
}

TEST_F(VandorTest, BuffersKeepTheWatchdogQuiet) {
    ASSERT_EQ(Choose(0, ""), 1u);
    ASSERT_EQ(Listen(NTF_STREAMER_EVENT), 1u);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    // Five steps of 1000 ms bring the clock to 5000, well past the limit, but each step follows
    // fresh buffers, so no gap reaches 2000.
    for (int i = 0; i < 5; ++i) {
        // The driver counts a buffer before it hands it over; once the next one is counted, the one
        // before has noted its time, at this clock's reading.
        int64_t seen = driver.buffers();
        ASSERT_TRUE(WaitBuffers(seen + 2));
        plat::headless::RunFor(1000);
    }
    EXPECT_EQ(Sent(NTF_STREAMER_EVENT).size(), 0u);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

// The watchdog counts from the last buffer, not from when it was armed.
TEST_F(VandorTest, AStallAfterBuffersIsReportedTwoSecondsAfterTheLastOne) {
    ASSERT_EQ(Choose(0, ""), 1u);
    ASSERT_EQ(Listen(NTF_STREAMER_EVENT), 1u);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    // Sets the last buffer apart from the start: buffers noted at 1500 move the report from 2000
    // to 3500. The steps below stop at 3490 and 3510, whereas a watchdog counting from the start
    // would already have fired in the first.
    plat::headless::RunFor(1500);
    ASSERT_TRUE(WaitBuffers(driver.buffers() + 2));
    driver.stall(1);
    // A buffer under way when the stall came still arrives: wait until none comes for 50 ms.
    int64_t seen = -1;
    // Starting from -1 makes the first round run in any case. After 40 rounds, about 2 s, the loop
    // gives up, and the assertion below fails if buffers were still coming.
    for (int tries = 0; tries < 40 && driver.buffers() != seen; ++tries) {
        seen = driver.buffers();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(driver.buffers(), seen);
    plat::headless::RunFor(1990);
    EXPECT_EQ(Sent(NTF_STREAMER_EVENT).size(), 0u) << "reported before two seconds without a buffer";
    plat::headless::RunFor(20);
    EXPECT_EQ(Sent(NTF_STREAMER_EVENT).size(), 1u);
    driver.stall(0);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

TEST_F(VandorTest, ForcedRateChangeReopensTheDriver) {
    ASSERT_EQ(Choose(0, ""), 1u);
    ASSERT_EQ(Listen(NTF_STREAMER_RATE_CHANGED), 1u);
    ASSERT_EQ(Listen(NTF_STREAMER_FRAMESIZE_CHANGED), 1u);
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    int inits = driver.inits();
    // Offset 56 holds the wanted rate and offset 72 the force flag, which is 0 at first. The
    // answer at 64 is the rate in force afterwards, whether or not it changed.
    Payload same(80);
    SetF64(same.data(), 56, 48000.0);
    EXPECT_EQ(GetF64(Act(ACT_SET_SAMPLERATE, same).data(), 64), 48000.0);
    EXPECT_EQ(driver.inits(), inits) << "the same rate unforced reopens nothing";
    SetU32(same.data(), 72, 1);
    Act(ACT_SET_SAMPLERATE, same);
    EXPECT_EQ(driver.inits(), inits + 1);
    auto sent = Sent(NTF_STREAMER_RATE_CHANGED);
    ASSERT_EQ(sent.size(), 1u);
    // A forced reopening is announced even when the rate stays, with 48000 in both fields, and the
    // bound graph is told too.
    EXPECT_EQ(GetF64(sent[0].record.data(), 80), 48000.0);
    EXPECT_EQ(GetF64(sent[0].record.data(), 88), 48000.0);
    EXPECT_EQ(graph.rateChanges, 1);

    Payload other(80);
    SetF64(other.data(), 56, 96000.0);
    // A different rate needs no force flag: it reopens the driver once more by itself.
    EXPECT_EQ(GetF64(Act(ACT_SET_SAMPLERATE, other).data(), 64), 96000.0);
    EXPECT_EQ(driver.inits(), inits + 2);
    EXPECT_EQ(vandor()->GetSampleRate(0), 96000.0);
    EXPECT_EQ(graph.rateChanges, 2);
    // The driver came back with the same 256 frames both times, so listeners for the frame size
    // hear nothing.
    EXPECT_EQ(Sent(NTF_STREAMER_FRAMESIZE_CHANGED).size(), 0u);

    // Not while streaming.
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    SetF64(other.data(), 56, 44100.0);
    // The refusal shows in the answer, which is the old 96000 and not the 44100 asked for.
    EXPECT_EQ(GetF64(Act(ACT_SET_SAMPLERATE, other).data(), 64), 96000.0);
    EXPECT_EQ(driver.inits(), inits + 2);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

// Settings may have changed in the panel, so closing it initialises the driver once more. While
// streaming the action answers 0 and leaves the driver alone, and a mask without bit 0 is not
// acted on.
TEST_F(VandorTest, ControlPanelReopensTheDriverWhileStopped) {
    ASSERT_EQ(Choose(0, ""), 1u);
    int inits = driver.inits();
    EXPECT_EQ(StartStop(ACT_OPEN_STREAMER_DIALOG, 2), 0xDEADBEEFu);
    EXPECT_EQ(StartStop(ACT_OPEN_STREAMER_DIALOG, 1), 1u);
    EXPECT_EQ(driver.inits(), inits + 1);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_EQ(StartStop(ACT_OPEN_STREAMER_DIALOG, 1), 0u) << "not while streaming";
    EXPECT_EQ(driver.inits(), inits + 1);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

TEST_F(VandorTest, UnloadWhileStreamingStopsThenRemovesTheGraph) {
    ASSERT_EQ(Choose(0, ""), 1u);
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    // Destroying the module has to stop the stream first and only then drop the binding, so that
    // the graph is not removed while buffers still reach it.
    module.reset();
    EXPECT_EQ(graph.order, (std::vector<std::string>{"start", "stop", "removed"}));
}

// Selector 1 asks whether the host knows the selector given as value: 3 gets 1, 4 gets 0. Knowing
// one does not mean saying yes to it: 8 is known, yet asked itself it answers 0. Selector 2
// answers the version, 2, and an unknown one such as 99 gets 0.
TEST(VandorDriverMessages, AnswersAsAHostOfThisVersion) {
    const struct {
        long selector, value, answer;
    } cases[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 0},   {1, 5, 1}, {1, 7, 1}, {1, 8, 1}, {1, 9, 0}, {1, 10, 1},
                 {2, 0, 2}, {3, 0, 1}, {4, 512, 0}, {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 0}, {99, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Vandor::AsioMessage(c.selector, c.value, nullptr, nullptr), c.answer)
            << c.selector << "/" << c.value;
}

} // namespace
