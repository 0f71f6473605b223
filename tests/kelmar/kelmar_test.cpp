// The capture/render streamer and its module host, on the fake devices and on ALSA's null device.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "kelmar/kelmar.h"
#include "platform/sound/sound.h"
#include "tests/support/streamer_fixture.h"

extern "C" ZeModule* LoadZeModule(const ZeModuleLoadRecord* record);
extern "C" void GetGeneralInfo(ZeModuleInfo* info);

namespace {

class KelmarTest : public StreamerModuleTest {
public:
    void SetUp() override {
        SetSetting("Sound\\Backend", "fake");
        SetSetting("Sound\\FakeSpeed", "20");
        plat::sound::fake::Reset();
    }
    void Load() {
        ZeModuleLoadRecord r = LoadRecord();
        module.reset(LoadZeModule(&r));
        ASSERT_NE(module, nullptr);
    }
    StreamerModule* host() { return static_cast<StreamerModule*>(module.get()); }
    Kelmar* kelmar() { return static_cast<Kelmar*>(host()->streamer()); }

    double SetRate(double rate) {
        Payload r(80);
        SetF64(r.data(), 56, rate);
        return GetF64(Act(ACT_SET_SAMPLERATE, r).data(), 64);
    }
    double SetFrames(double frames) {
        Payload r(72);
        SetF64(r.data(), 56, frames);
        return GetF64(Act(ACT_SET_FRAMESIZE, r).data(), 64);
    }
    // ACT_SET_STREAMER_INFO type 2: the names follow the 20-byte selection block.
    uint32_t Select(uint32_t capture, uint32_t render, uint32_t go, const char* captureName,
                    const char* renderName) {
        std::string c = captureName ? captureName : "", r = renderName ? renderName : "";
        std::vector<uint8_t> data(20 + c.size() + 1 + r.size() + 1, 0);
        SetU32(data.data(), 0, capture);
        SetU32(data.data(), 4, render);
        SetU32(data.data(), 8, go);
        if (captureName) {
            SetU32(data.data(), 12, 20);
            std::memcpy(data.data() + 20, c.data(), c.size());
        }
        if (renderName) {
            SetU32(data.data(), 16, static_cast<uint32_t>(21 + c.size()));
            std::memcpy(data.data() + 21 + c.size(), r.data(), r.size());
        }
        Payload q(96 + data.size());
        SetModuleId(q.data(), 56, kStreamerModuleId);
        SetU32(q.data(), 72, 1);
        SetU32(q.data(), 80, 2);
        SetU32(q.data(), 84, 20);
        SetU32(q.data(), 88, 96);
        std::memcpy(q + 96, data.data(), data.size());
        Payload a(96);
        SetU32(a.data(), 72, 77);
        EXPECT_EQ(module->OnMessage(KIND_ACTION, ACT_SET_STREAMER_INFO, a.data(), q.data()), 1);
        return GetU32(a.data(), 72);
    }
    static bool Wait(const std::function<bool()>& done, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(KelmarTest, NewStreamerHasTheDefaults) {
    ZeModuleInfo info{};
    GetGeneralInfo(&info);
    EXPECT_STREQ(info.name, "AsioModule");
    EXPECT_EQ(info.kind, ZEMODULE_KIND_STREAMER);
    Load();
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    EXPECT_EQ(graph.streamer.GetNumInputs(0), 2u);
    EXPECT_EQ(graph.streamer.GetNumOutputs(0), 2u);
    EXPECT_EQ(graph.streamer.GetSampleRate(1, 0), 48000.0);
    EXPECT_EQ(graph.streamer.GetFrameSize(0), 4096.0);
    EXPECT_EQ(graph.streamer.GetLatency(0, 0), 20480.0);
    EXPECT_EQ(graph.streamer.GetLatency(1, 0), 20480.0);
    EXPECT_EQ(graph.streamer.GetSampleFormat(0), 1u);
    EXPECT_EQ(graph.streamer.OpenControlPanel(0), 0);
    // No device list, and the control panel request is answered with nothing done.
    Payload r(72);
    SetModuleId(r.data(), 56, kStreamerModuleId);
    Payload a(96 + 16);
    ASSERT_EQ(module->OnMessage(KIND_ACTION, ACT_GET_STREAMER_INFO, a.data(), r.data()), 1);
    EXPECT_EQ(GetU32(a.data(), 84), 0u);
    EXPECT_EQ(*AnswerBlockSlot(a.data(), ACT_GET_STREAMER_INFO, 0), nullptr);
    Payload panel(64);
    SetU64(panel.data(), 56, 1);
    Payload pa(96);
    SetU64(pa.data(), 64, 0xAB);
    EXPECT_EQ(module->OnMessage(KIND_ACTION, ACT_OPEN_STREAMER_DIALOG, pa.data(), panel.data()), 1);
    EXPECT_EQ(GetU64(pa.data(), 64), 0xABu);
}

TEST_F(KelmarTest, RateAndFrameSizeRules) {
    Load();
    EXPECT_EQ(SetRate(96000.0), 48000.0) << "beyond the device's highest rate";
    EXPECT_EQ(SetFrames(1024.0), 4800.0) << "a frame shorter than 4096 at 44100 Hz gets 100 ms";
    EXPECT_EQ(SetRate(22050.0), 22050.0);
    EXPECT_EQ(SetFrames(2048.0), 2048.0) << "exactly 4096/44100 s is allowed";
    EXPECT_EQ(SetRate(44100.7), 44100.0);
    EXPECT_EQ(kelmar()->frameSize, 4410u) << "the frame grows to 100 ms when the rate makes it short";
    EXPECT_EQ(kelmar()->SetFrameSize(4410.5), 0);
    EXPECT_EQ(kelmar()->GetLatency(1), 4410.0 * 5);
}

TEST_F(KelmarTest, DevicesAreChosenByDescription) {
    Load();
    EXPECT_EQ(Select(1, 0, 1, "Ring Capture", nullptr), 1u);
    EXPECT_EQ(Select(1, 1, 1, "No Such Device", "no such"), 0u);
    EXPECT_EQ(Select(0, 1, 1, nullptr, "ring render"), 0u) << "the match is case-sensitive";
    EXPECT_EQ(Select(0, 1, 1, nullptr, nullptr), 1u) << "no name: the default device";
    EXPECT_EQ(Select(1, 1, 0, "Ring Capture", "Ring Render"), 0u);
    // The chosen devices stream.
    EXPECT_EQ(Select(1, 1, 1, "Ring Capture", "Ring Render"), 1u);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_TRUE(Wait([] { return plat::sound::fake::Rendered().size() >= 4096 * 2 * 3; }));
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

// A device list is made only to look a name up in it (a list walks every card and the sound
// configuration): the default device, or the side not chosen, needs none.
TEST_F(KelmarTest, OnlyANamedDeviceIsLookedUpInAList) {
    Load();
    const struct {
        uint32_t capture, render;
        const char *captureName, *renderName;
        size_t lists;
    } cases[] = {
        {1, 0, nullptr, nullptr, 0},
        {1, 1, nullptr, nullptr, 0},
        {1, 0, "Ring Capture", nullptr, 1},
        {1, 0, "Ring Capture", "Ring Render", 1},
        {0, 1, "Ring Capture", "Ring Render", 1},
        {1, 1, "Ring Capture", "Ring Render", 2},
    };
    for (const auto& c : cases) {
        plat::sound::fake::Reset();
        EXPECT_EQ(Select(c.capture, c.render, 1, c.captureName, c.renderName), 1u);
        EXPECT_EQ(plat::sound::fake::Enumerations(), c.lists)
            << c.capture << c.render << " " << (c.captureName ? c.captureName : "-") << " "
            << (c.renderName ? c.renderName : "-");
    }
}

TEST_F(KelmarTest, WithoutAGraphTheOutputIsSilentAndCaptureRuns) {
    Load();
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 0u);
    ASSERT_TRUE(Wait([] { return plat::sound::fake::Rendered().size() >= 4096 * 2 * 8; }));
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 0u);
    for (int16_t s : plat::sound::fake::Rendered())
        ASSERT_EQ(s, 0);
}

// The graph copies each input to the output of the same channel through Transfer.
void CopyThrough(RecordingGraph* g, void**, uint32_t inputs, void**, uint32_t) {
    static std::vector<double> frame(1 << 16);
    for (uint32_t c = 0; c < inputs; ++c) {
        g->streamer.Transfer(0, static_cast<int32_t>(c), frame.data(), 0);
        g->streamer.Transfer(1, static_cast<int32_t>(c), frame.data(), 0);
    }
}

TEST_F(KelmarTest, OutputLagsTheCaptureByTheRing) {
    Load();
    RecordingGraph& graph = NewGraph();
    graph.onProcess = &CopyThrough;
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_EQ(graph.startRate, 48000.0);
    EXPECT_EQ(graph.startFrames, 4096u);
    constexpr size_t kFrame = 4096;
    ASSERT_TRUE(Wait([&] { return plat::sound::fake::Rendered().size() >= kFrame * 2 * 12; }));
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    EXPECT_EQ(graph.stops, 1);
    std::vector<int16_t> out = plat::sound::fake::Rendered();
    // The render buffer's own two segments, then the ring's four silent frames.
    constexpr size_t kLag = 2 + 4;
    for (size_t k = 0; k < kLag * kFrame * 2; ++k)
        ASSERT_EQ(out[k], 0) << k;
    for (size_t f = 0; f < 4; ++f)
        for (size_t s = 0; s < kFrame; ++s)
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(out[((kLag + f) * kFrame + s) * 2 + c],
                          plat::sound::fake::CaptureSample(c, f * kFrame + s))
                    << "frame " << f << " sample " << s;
}

// A graph that, like the graph manager, runs each frame on a thread of its own after OnProcess
// returned: under the streamer lock it copies input 1 to output 1 and closes the frame. Every
// fourth frame it starts later than the next capture. It counts the frames it wrote after the
// streamer had moved on to another period.
class ThreadedGraph {
public:
    ThreadedGraph(RecordingGraph& graph, Kelmar* kelmar, std::chrono::milliseconds late)
        : graph_(graph), kelmar_(kelmar), late_(late) {
        current_ = this;
        graph.onProcess = [](RecordingGraph*, void**, uint32_t, void** out, uint32_t) {
            current_->Hand(out[1]);
        };
        worker_ = std::thread(&ThreadedGraph::Run, this);
    }
    ~ThreadedGraph() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        worker_.join();
        current_ = nullptr;
    }
    int frames() const { return frames_.load(); }
    int stale() const { return stale_.load(); }

private:
    void Hand(void* output) {
        std::lock_guard<std::mutex> guard(lock_);
        handed_.push_back(output);
        wake_.notify_all();
    }
    void Run() {
        std::vector<double> samples(1 << 16);
        for (int n = 1;; ++n) {
            void* output = nullptr;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [&] { return quit_ || !handed_.empty(); });
                if (quit_)
                    return;
                output = handed_.front();
                handed_.erase(handed_.begin());
            }
            if (n % 4 == 0)
                std::this_thread::sleep_for(late_);
            graph_.streamer.Lock(0);
            if (!kelmar_->currentOutputs || kelmar_->currentOutputs[1] != output)
                ++stale_;
            graph_.streamer.Transfer(0, 1, samples.data(), 0);
            graph_.streamer.Transfer(1, 1, samples.data(), 0);
            graph_.streamer.Transfer(1, -1, nullptr, 0);
            graph_.streamer.Unlock(0);
            ++frames_;
        }
    }

    static inline ThreadedGraph* current_ = nullptr;
    RecordingGraph& graph_;
    Kelmar* kelmar_;
    std::chrono::milliseconds late_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<void*> handed_;
    bool quit_ = false;
    std::atomic<int> frames_{0}, stale_{0};
    std::thread worker_;
};

// Channel 1 through a graph on its own thread, channel 2 on a direct link: the render output
// is the capture at the ring's fixed lag, sample for sample, on both.
TEST_F(KelmarTest, EveryFrameOfAThreadedGraphPlaysAtTheRingLag) {
    Load();
    ASSERT_EQ(Connect(0, 0, 1, 0), 1u);
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    constexpr size_t kFrame = 4096, kLag = 2 + 4, kFrames = 40;
    {
        // At 20 times real speed a frame lasts 4.3 ms.
        ThreadedGraph threaded(graph, kelmar(), std::chrono::milliseconds(6));
        ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
        ASSERT_TRUE(
            Wait([&] { return plat::sound::fake::Rendered().size() >= kFrame * 2 * (kLag + kFrames); }));
        EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
        EXPECT_GE(threaded.frames(), static_cast<int>(kFrames));
        EXPECT_EQ(threaded.stale(), 0);
    }
    std::vector<int16_t> out = plat::sound::fake::Rendered();
    for (size_t f = 0; f < kFrames; ++f)
        for (size_t s = 0; s < kFrame; ++s)
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(out[((kLag + f) * kFrame + s) * 2 + c],
                          plat::sound::fake::CaptureSample(c, f * kFrame + s))
                    << "channel " << c << " frame " << f << " sample " << s;
}

// On ALSA's null device only the timing can be seen: no frame of the threaded graph is written
// after its period ended, though the device does not keep time and the next capture is always
// there before the late frames start.
TEST_F(KelmarTest, ThreadedGraphKeepsItsPeriodOnTheAlsaNullDevice) {
    SetSetting("Sound\\Backend", "alsa");
    SetSetting("Sound\\CaptureDevice", "null");
    SetSetting("Sound\\RenderDevice", "null");
    Load();
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    // Late by less than the half frame (42 ms) the streamer waits at most.
    ThreadedGraph threaded(graph, kelmar(), std::chrono::milliseconds(20));
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_TRUE(Wait([&] { return threaded.frames() >= 9; }, 10000));
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    EXPECT_EQ(threaded.stale(), 0);
}

TEST_F(KelmarTest, UnloadWhileStreamingStopsThenRemovesTheGraph) {
    Load();
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    ASSERT_TRUE(Wait([&] { return graph.processes > 0; }));
    module.reset();
    EXPECT_EQ(graph.order, (std::vector<std::string>{"start", "stop", "removed"}));
}

TEST_F(KelmarTest, RunsOnTheAlsaNullDevice) {
    SetSetting("Sound\\Backend", "alsa");
    SetSetting("Sound\\CaptureDevice", "null");
    SetSetting("Sound\\RenderDevice", "null");
    Load();
    ASSERT_EQ(kelmar()->numInputs, 2u) << "the null device has no capabilities";
    RecordingGraph& graph = NewGraph();
    ASSERT_EQ(graph.Bind(module.get()), 1u);
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    EXPECT_TRUE(Wait([&] { return graph.processes >= 3; }));
    EXPECT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

TEST_F(KelmarTest, WithoutARenderDeviceNothingStarts) {
    SetSetting("Sound\\Backend", "alsa");
    SetSetting("Sound\\RenderDevice", "qhd_no_such_device");
    Load();
    EXPECT_EQ(kelmar()->numInputs, 0u);
    EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 0u);
    EXPECT_EQ(kelmar()->IsStreaming(), 0u);
}

// What the process writes to stderr while a block runs.
std::string StderrOf(const std::function<void()>& run) {
    std::fflush(stderr);
    char path[] = "/tmp/qhd_stderr_XXXXXX";
    const int file = mkstemp(path);
    const int saved = dup(2);
    dup2(file, 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(file);
    unlink(path);
    return text;
}

size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The ALSA library reports every card it probes; none of that reaches the user. A device the
// user named that does not open says so in one line, however often it is tried.
TEST_F(KelmarTest, OnlyAChosenDeviceThatCannotOpenSaysSoInOneLine) {
    SetSetting("Sound\\Backend", "alsa");
    SetSetting("Sound\\RenderDevice", "qhd_chosen_but_missing");
    const std::string chosen = StderrOf([&] {
        Load();
        EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 0u);
        EXPECT_EQ(StartStop(ACT_START_STREAMING, 1), 0u);
        module.reset();
    });
    EXPECT_EQ(Lines(chosen), 1u) << chosen;
    EXPECT_NE(chosen.find("qhd_chosen_but_missing"), std::string::npos) << chosen;
    EXPECT_EQ(chosen.find("ALSA lib"), std::string::npos) << chosen;

    // The default devices, which may well not open on a machine without sound: silence.
    SetSetting("Sound\\RenderDevice", "");
    SetSetting("Sound\\CaptureDevice", "");
    const std::string unchosen = StderrOf([&] {
        Load();
        StartStop(ACT_START_STREAMING, 1);
        StartStop(ACT_STOP_STREAMING, 1);
        module.reset();
    });
    EXPECT_EQ(unchosen, "");
}

} // namespace
