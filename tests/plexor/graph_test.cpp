// Graphs: the binding, graph queries and actions, and frames driven by the fake streamer.

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/plexor_fixture.h"

namespace {

double Query(PlexorTest& t, uint32_t code, uint64_t mask, uint32_t word = 0) {
    Payload r(80);
    if (code == ACT_GET_LATENCY) {
        SetU32(r.data(), 56, word);
        SetU64(r.data(), 64, mask);
        return GetF64(t.Act(code, r).data(), 72);
    }
    SetU64(r.data(), 56, mask);
    SetU32(r.data(), 64, word);
    Payload a = t.Act(code, r);
    EXPECT_EQ(GetU64(a.data(), 56), mask);
    return GetF64(a.data(), 64);
}

TEST_F(PlexorTest, DefaultsWithoutAGraph) {
    EXPECT_EQ(Query(*this, ACT_GET_FRAMESIZE, 1), 16.0);
    EXPECT_EQ(Query(*this, ACT_GET_SAMPLERATE, 1), 44100.0);
    EXPECT_EQ(Query(*this, ACT_GET_LATENCY, 1, 0), 16.0);
    Payload set(72);
    SetF64(set.data(), 56, 512.0);
    SetU64(set.data(), 64, 1);
    EXPECT_EQ(GetF64(Act(ACT_SET_FRAMESIZE, set).data(), 64), 16.0);
    Payload num(96);
    SetU64(num.data(), 80, 1);
    EXPECT_EQ(GetU32(Act(ACT_GET_NUM_IO, num).data(), 56), 0u);
}

TEST_F(PlexorTest, QueriesAskTheStreamerOnceUnlessForced) {
    FakeStreamer* s = Bind(1, 2, 3, 256, 48000.0);
    EXPECT_EQ(Query(*this, ACT_GET_SAMPLERATE, 1, 0), 48000.0);
    EXPECT_EQ(Query(*this, ACT_GET_SAMPLERATE, 1, 0), 48000.0);
    EXPECT_EQ(s->rateQueries, 1);
    Query(*this, ACT_GET_SAMPLERATE, 1, 1);
    Query(*this, ACT_GET_SAMPLERATE, 1, 1);
    EXPECT_EQ(s->rateQueries, 3);
    EXPECT_EQ(Query(*this, ACT_GET_FRAMESIZE, 1), 256.0);
    EXPECT_EQ(Query(*this, ACT_GET_LATENCY, 1, 0), 64.0);
    EXPECT_EQ(Query(*this, ACT_GET_LATENCY, 1, 1), 96.0);
    EXPECT_EQ(Query(*this, ACT_GET_LATENCY, 1, 2), 16.0);

    Payload set(72);
    SetF64(set.data(), 56, 512.0);
    SetU64(set.data(), 64, 1);
    Payload a = Act(ACT_SET_FRAMESIZE, set);
    EXPECT_EQ(GetF64(a.data(), 64), 512.0);
    Payload rate(80);
    SetF64(rate.data(), 56, 96000.0);
    SetU64(rate.data(), 64, 1);
    EXPECT_EQ(GetF64(Act(ACT_SET_SAMPLERATE, rate).data(), 64), 96000.0);

    Payload num(96);
    SetU64(num.data(), 80, 1);
    SetU32(num.data(), 88, 1);
    Payload n = Act(ACT_GET_NUM_IO, num);
    EXPECT_EQ(GetU32(n.data(), 56), 1u);
    EXPECT_EQ(GetU32(n.data(), 100), 3u);
    EXPECT_EQ(GetU32(n.data(), 96), 1u);
}

TEST_F(PlexorTest, StreamerIdWithTheTopBitIsSignExtended) {
    Bind(0x80000001u, 1, 1, 128);
    EXPECT_EQ(Query(*this, ACT_GET_FRAMESIZE, 0xFFFFFFFF80000001ull), 128.0);
    EXPECT_EQ(Query(*this, ACT_GET_FRAMESIZE, 0x80000001ull), 16.0);
}

TEST_F(PlexorTest, StartStopAndPanelsFollowTheMask) {
    FakeStreamer* s1 = Bind(1);
    FakeStreamer* s2 = Bind(2);
    FakeStreamer* s3 = Bind(3);
    FakeStreamer* s4 = Bind(4);
    s2->startResult = 0;
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 3), 3u); // 1 and 3 started; 2 refused; 4 not covered
    EXPECT_TRUE(s1->streaming);
    EXPECT_FALSE(s2->streaming);
    EXPECT_TRUE(s3->streaming);
    EXPECT_FALSE(s4->streaming);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 3), 3u);
    EXPECT_FALSE(s3->streaming);
    s3->panelResult = 0;
    EXPECT_EQ(StartStop(ACT_OPEN_STREAMER_DIALOG, ~0ull), 7u); // 1 | 2 | 4
}

// Node b is loaded first but fed by node a, so it can run only in the second sweep.
class FrameTest : public PlexorTest {
protected:
    void Build(uint32_t streamerFlags = 0) {
        s = Bind(1, 1, 1, 256, 48000.0, streamerFlags);
        b = AddTestEffect();
        a = AddTestEffect();
        ASSERT_NE(ConnectEnds(0, 0, a, 0, 0, 0, 0, 1), 0u); // a's input on capture channel 0
        ASSERT_NE(ConnectNodes(a, 0, b, 0), 0u);
        ASSERT_NE(ConnectEnds(1, 0, b, 0, 1, 0, 0, 1), 0u); // b's output on playback channel 0
    }
    // Frames 1 to n reached a, then b, then the device, each once and in order.
    void ExpectFramesOnceInOrder(int n) {
        ASSERT_EQ(State(2)->traceCount, n);
        ASSERT_EQ(State(1)->traceCount, n);
        std::vector<double> out = s->OutputTrace(0);
        ASSERT_EQ(out.size(), static_cast<size_t>(n));
        for (int f = 0; f < n; ++f) {
            EXPECT_EQ(State(2)->trace[f], (f + 1) * 100.0);
            EXPECT_EQ(State(1)->trace[f], (f + 1) * 100.0 + 1);
            EXPECT_EQ(out[f], (f + 1) * 100.0 + 2);
        }
    }
    FakeStreamer* s = nullptr;
    uint32_t a = 0, b = 0;
};

long ThisThread() {
    return syscall(SYS_gettid);
}

// Holds the first thread that passes it once armed, until released; every other one passes.
struct Gate {
    static void Pass(void* arg) {
        auto* gate = static_cast<Gate*>(arg);
        std::unique_lock<std::mutex> guard(gate->lock);
        if (!gate->armed)
            return;
        gate->armed = false;
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait_for(guard, std::chrono::seconds(10), [&] { return gate->released; });
    }
    void Arm() {
        std::lock_guard<std::mutex> guard(lock);
        armed = true;
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, entered = false, released = false;
};

TEST_F(FrameTest, EveryFrameReachesEachNodeOnceInOrder) {
    Build();
    ASSERT_EQ(Listen(NTF_STREAMING_STARTED), 1u);
    ASSERT_EQ(Listen(NTF_STREAMING_STOPPED), 1u);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_EQ(State(1)->starts, 1);
    EXPECT_EQ(State(2)->sampleRate, 48000);
    constexpr int kFrames = 20;
    for (int f = 1; f <= kFrames; ++f) {
        EXPECT_EQ(s->Tick(), 1);
        ASSERT_TRUE(s->WaitFrames(f));
        EXPECT_GT(State(1)->order, State(2)->order); // b ran after a in every frame
    }
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    TestEffectState* sa = State(2);
    TestEffectState* sb = State(1);
    ASSERT_EQ(sa->traceCount, kFrames);
    ASSERT_EQ(sb->traceCount, kFrames);
    std::vector<double> out = s->OutputTrace(0);
    ASSERT_EQ(out.size(), static_cast<size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f) {
        EXPECT_EQ(sa->trace[f], (f + 1) * 100.0);     // the capture channel's frame
        EXPECT_EQ(sb->trace[f], (f + 1) * 100.0 + 1); // a's output
        EXPECT_EQ(out[f], (f + 1) * 100.0 + 2);       // b's output reached the device
    }
    EXPECT_EQ(sa->processCalls, kFrames);
    EXPECT_EQ(sb->processCalls, kFrames);
    EXPECT_EQ(sa->preFrames, kFrames);
    EXPECT_EQ(sb->postFrames, kFrames);
    EXPECT_EQ(sa->stops, 1);
    auto started = Sent(NTF_STREAMING_STARTED);
    auto stopped = Sent(NTF_STREAMING_STOPPED);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(started[0].record.size(), 88u);
    EXPECT_EQ(GetU32(started[0].record.data(), 40), 1u);
    EXPECT_EQ(GetU32(stopped[0].record.data(), 40), 0u);
    EXPECT_TRUE(SameModule(GetModuleId(started[0].record.data(), 48), s->id()));
    EXPECT_EQ(GetU64(started[0].record.data(), 64), 1u);
}

// A streamer that runs frames on its own thread has each one done before its call returns, on
// that thread, once and in order; after the stop no frame runs.
TEST_F(FrameTest, AStreamerThatRunsFramesHasEachDoneOnItsThreadOnceInOrder) {
    Build(kStreamerRunsFrames);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    constexpr int kFrames = 20;
    for (int f = 1; f <= kFrames; ++f) {
        EXPECT_EQ(s->Tick(), 1);
        ASSERT_EQ(s->framesClosed(), f);
        EXPECT_EQ(State(2)->thread, ThisThread());
        EXPECT_EQ(State(1)->thread, ThisThread());
        EXPECT_GT(State(1)->order, State(2)->order);
    }
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    s->Tick();
    EXPECT_FALSE(s->WaitFrames(kFrames + 1, 100));
    ExpectFramesOnceInOrder(kFrames);
    EXPECT_EQ(State(2)->processCalls, kFrames);
    EXPECT_EQ(State(1)->postFrames, kFrames);
}

// While the engine holds the node list (here through a frame-size change, whose node calls it
// holds), the streamer's call hands its frame to the processing thread and returns at once; the
// frame runs when the list is free, and the next ones on the streamer's thread again: each
// frame once, in order. The processing thread lets go of a frame just after closing it, and the
// closing wakes the test, which can preempt it there: a frame asked for at once still finds it
// holding on and goes there too, many in a row on a loaded machine. A streamer's next period
// comes much later; the test leaves the thread a moment between frames until one runs on the
// streamer's thread again.
TEST_F(FrameTest, AFrameTheNodeListHoldsUpGoesToTheProcessingThreadInOrder) {
    Gate gate;
    TestEffectConfig held;
    held.inFrameSize = &Gate::Pass;
    held.hookArg = &gate;
    Configure(held);
    Build(kStreamerRunsFrames);
    StartStop(ACT_START_STREAMING, 1);
    s->Tick();
    ASSERT_EQ(s->framesClosed(), 1);
    gate.Arm();
    std::thread engine([&] { s->ChangeFrameSize(256); });
    ASSERT_TRUE(gate.WaitEntered());
    s->Tick();
    EXPECT_EQ(s->framesClosed(), 1);
    gate.Release();
    engine.join();
    ASSERT_TRUE(s->WaitFrames(2));
    EXPECT_NE(State(2)->thread, ThisThread());
    int frames = 2;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (State(2)->thread != ThisThread() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s->Tick();
        ASSERT_TRUE(s->WaitFrames(++frames));
    }
    EXPECT_EQ(State(2)->thread, ThisThread());
    for (int more = 0; more < 5; ++more) {
        s->Tick();
        ASSERT_EQ(s->framesClosed(), ++frames);
        EXPECT_EQ(State(2)->thread, ThisThread());
    }
    StartStop(ACT_STOP_STREAMING, 1);
    ExpectFramesOnceInOrder(frames);
}

// A stop while the streamer's thread is inside a frame waits for that frame; the nodes are
// stopped after it, and nothing deadlocks.
TEST_F(FrameTest, AStopWaitsForTheFrameTheStreamerThreadRuns) {
    Gate gate;
    TestEffectConfig held;
    held.inProcess = &Gate::Pass;
    held.hookArg = &gate;
    Configure(held);
    Build(kStreamerRunsFrames);
    StartStop(ACT_START_STREAMING, 1);
    gate.Arm();
    long audioThread = 0;
    std::thread audio([&] {
        audioThread = ThisThread();
        s->Tick();
    });
    ASSERT_TRUE(gate.WaitEntered());
    int stopsAtRelease = -1;
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopsAtRelease = State(1)->stops + State(2)->stops;
        gate.Release();
    });
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    release.join();
    audio.join();
    EXPECT_EQ(stopsAtRelease, 0);
    EXPECT_EQ(State(1)->stops, 1);
    EXPECT_EQ(State(2)->stops, 1);
    EXPECT_EQ(s->framesClosed(), 1);
    EXPECT_EQ(State(2)->thread, audioThread);
    ExpectFramesOnceInOrder(1);
}

TEST_F(FrameTest, BuffersArrivingDuringAFrameCoalesce) {
    Build();
    StartStop(ACT_START_STREAMING, 1);
    for (int i = 0; i < 50; ++i)
        s->Tick();
    // Each wake-up runs one frame; no frame runs twice and none runs without a wake-up.
    ASSERT_TRUE(s->WaitFrames(1));
    StartStop(ACT_STOP_STREAMING, 1);
    int frames = s->framesClosed();
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 50);
    EXPECT_EQ(State(2)->processCalls, frames);
    EXPECT_EQ(State(1)->processCalls, frames);
}

TEST_F(FrameTest, SizeAndRateChangesReachTheGraphAndItsNodes) {
    Build();
    ASSERT_EQ(Listen(NTF_STREAMER_FRAMESIZE_CHANGED), 1u);
    ASSERT_EQ(Listen(NTF_STREAMER_RATE_CHANGED), 1u);
    s->ChangeFrameSize(512);
    EXPECT_EQ(State(1)->frameSize, 512);
    EXPECT_EQ(State(2)->frameSize, 512);
    EXPECT_EQ(State(2)->frameSizeStreamer, 1);
    PinObject* in = plexor->FindNode(a)->FindPin(0, 0);
    EXPECT_EQ(in->record.capacity, 512);
    EXPECT_EQ(s->Channel(0, 0)->record.capacity, 512);
    EXPECT_EQ(in->record.buffer, s->Channel(0, 0)->record.buffer);
    PinObject* mid = plexor->FindNode(b)->FindPin(0, 0);
    EXPECT_EQ(mid->record.capacity, 512);
    EXPECT_EQ(mid->record.buffer, plexor->FindNode(a)->FindPin(1, 0)->record.buffer);
    EXPECT_EQ(Query(*this, ACT_GET_FRAMESIZE, 1), 512.0);

    s->ChangeSampleRate(44100.0);
    EXPECT_EQ(State(1)->sampleRate, 44100);
    auto sizes = Sent(NTF_STREAMER_FRAMESIZE_CHANGED);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(GetU32(sizes[0].record.data(), 80), 256u);
    EXPECT_EQ(GetU32(sizes[0].record.data(), 84), 512u);
    EXPECT_TRUE(SameModule(GetModuleId(sizes[0].record.data(), 64), kPlexorId));
    auto rates = Sent(NTF_STREAMER_RATE_CHANGED);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0].record.size(), 96u);
    EXPECT_EQ(GetF64(rates[0].record.data(), 80), 48000.0);
    EXPECT_EQ(GetF64(rates[0].record.data(), 88), 44100.0);

    // The graph still runs whole frames of the new size.
    StartStop(ACT_START_STREAMING, 1);
    s->Tick();
    ASSERT_TRUE(s->WaitFrames(1));
    StartStop(ACT_STOP_STREAMING, 1);
    EXPECT_EQ(s->OutputTrace(0).at(0), 102.0);
}

TEST_F(PlexorTest, StartWithTheCachedRateReportsOnlyTheNewFrameSize) {
    FakeStreamer* s = Bind(1, 1, 1, 256, 48000.0);
    Query(*this, ACT_GET_SAMPLERATE, 1);
    Query(*this, ACT_GET_FRAMESIZE, 1);
    ASSERT_EQ(Listen(NTF_STREAMER_FRAMESIZE_CHANGED), 1u);
    ASSERT_EQ(Listen(NTF_STREAMER_RATE_CHANGED), 1u);
    ASSERT_EQ(Listen(NTF_STREAMING_STARTED), 1u);
    EXPECT_EQ(plexor->OnStart(s->id(), 1, 48000.0, 1024), 0);
    EXPECT_EQ(plexor->OnStart(s->id(), 9, 48000.0, 1024), 0); // no such graph
    plexor->OnStop(s->id(), 1);
    PumpMessages();
    std::vector<uint32_t> codes;
    for (const auto& n : Log().notifications)
        codes.push_back(n.code());
    EXPECT_EQ(codes, (std::vector<uint32_t>{NTF_STREAMER_FRAMESIZE_CHANGED, NTF_STREAMING_STARTED}));
}

TEST_F(PlexorTest, SweepsEndAtTheNodeCountAndSkipNodesThatAreNotReady) {
    FakeStreamer* s = Bind(1, 1, 1, 64);
    TestEffectConfig free;
    free.inputs = free.outputs = 0;
    Configure(free);
    AddTestEffect();
    TestEffectConfig stuck = free;
    stuck.processResult = 0;
    Configure(stuck);
    AddTestEffect();
    TestEffectConfig unconnected; // its required input never gets connected
    Configure(unconnected);
    AddTestEffect();
    TestEffectConfig marksItself = free;
    marksItself.keepOutputsUnready = 1;
    Configure(marksItself);
    AddTestEffect();
    TestEffectConfig otherStreamer = free;
    otherStreamer.maskLow = 2;
    Configure(otherStreamer);
    AddTestEffect();
    StartStop(ACT_START_STREAMING, 1);
    s->Tick();
    ASSERT_TRUE(s->WaitFrames(1));
    StartStop(ACT_STOP_STREAMING, 1);
    EXPECT_EQ(State(1)->processCalls, 1);
    EXPECT_EQ(State(2)->processCalls, 5); // asked again in every one of the 5 sweeps
    EXPECT_EQ(State(3)->processCalls, 0);
    EXPECT_EQ(State(4)->processCalls, 1);
    EXPECT_EQ(State(5)->processCalls, 0); // serves streamer 2 only
    EXPECT_EQ(State(5)->preFrames, 1);
}

TEST_F(PlexorTest, NodeAddedWhileStreamingStartsAtOnce) {
    FakeStreamer* s = Bind(1, 1, 1, 64);
    StartStop(ACT_START_STREAMING, 1);
    uint32_t id = AddTestEffect();
    EXPECT_EQ(State(1)->starts, 1);
    QXEffect* e = plexor->FindNode(id)->effect();
    EXPECT_EQ(QXEffectCallHost(e, HOST_IS_RUNNING, 0, 1), 1);
    EXPECT_EQ(QXEffectCallHost(e, HOST_IS_RUNNING, 0, 0), 1); // any graph
    EXPECT_EQ(QXEffectCallHost(e, HOST_GET_SAMPLE_KIND, 1, 0), 2);
    EXPECT_EQ(RemoveZets(id), 1u);
    EXPECT_EQ(State(1)->stops, 1);
    StartStop(ACT_STOP_STREAMING, 1);
    EXPECT_EQ(QXEffectCallHost(nullptr, HOST_IS_RUNNING, 0, 1), 0);
    EXPECT_FALSE(s->streaming);
}

TEST_F(PlexorTest, RemovedStreamerTakesItsConnectionsAndDestructionUnbinds) {
    FakeStreamer* s = Bind(1, 1, 1, 64);
    FakeStreamer* t = Bind(2, 1, 1, 64);
    uint32_t n = AddTestEffect();
    ASSERT_NE(ConnectEnds(0, 0, n, 0, 0, 0, 0, 1), 0u);
    ASSERT_EQ(Listen(NTF_CONNECTION_REMOVED), 1u);
    s->RemoveFromGraph();
    EXPECT_EQ(plexor->FindGraph(1), nullptr);
    EXPECT_EQ(s->Channel(0, 0)->peer, nullptr);
    EXPECT_EQ(plexor->FindNode(n)->FindPin(0, 0)->peer, nullptr);
    EXPECT_EQ(Sent(NTF_CONNECTION_REMOVED).size(), 1u);
    EXPECT_EQ(State(1)->disconnected[0], 0); // nodes are not told
    plexor.reset();
    EXPECT_EQ(s->removeBindings, 0);
    EXPECT_EQ(t->removeBindings, 1);
    EXPECT_TRUE(SameModule(t->removedFor, kPlexorId));
}

} // namespace

namespace {

// The processing thread runs each frame within the streamer's period: on a real-time audio
// thread it takes that thread's policy one priority below it, from the first frame of each start.
TEST_F(PlexorTest, ProcessingThreadRunsJustBelowARealtimeAudioThread) {
    FakeStreamer* s = BindWithFreeNode();
    struct Case {
        int policy, priority, expectedPolicy, expectedPriority;
    } cases[] = {
        {SCHED_FIFO, 20, SCHED_FIFO, 19},
        {SCHED_OTHER, 0, SCHED_OTHER, 0}, // a new start leaves an ordinary thread as it is
        {SCHED_RR, 5, SCHED_RR, 4},
        {SCHED_FIFO, 1, SCHED_FIFO, 1}, // never below the policy's lowest priority
    };
    int frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("audio thread policy " + std::to_string(c.policy) + " priority " +
                     std::to_string(c.priority));
        EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
        bool granted = true;
        std::thread audio([&] {
            sched_param param{};
            param.sched_priority = c.priority;
            granted = pthread_setschedparam(pthread_self(), c.policy, &param) == 0;
            for (int k = 0; granted && k < 2; ++k) {
                s->Tick();
                ASSERT_TRUE(s->WaitFrames(++frames));
            }
        });
        audio.join();
        StartStop(ACT_STOP_STREAMING, 1);
        if (!granted)
            GTEST_SKIP() << "the system refuses real-time scheduling";
        EXPECT_EQ(State(1)->policy, c.expectedPolicy);
        EXPECT_EQ(State(1)->priority, c.expectedPriority);
    }
}

TEST_F(PlexorTest, SecondStartTakesOverTheProcessingThread) {
    FakeStreamer* s = BindWithFreeNode();
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    for (int f = 1; f <= 3; ++f) {
        s->Tick();
        ASSERT_TRUE(s->WaitFrames(f));
    }
    EXPECT_EQ(State(1)->processCalls, 3); // one thread runs each frame once
    EXPECT_EQ(State(1)->starts, 2);
    StartStop(ACT_STOP_STREAMING, 1);
}

} // namespace
