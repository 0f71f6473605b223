// Sorvik.so as a node of the graph manager, fed by the fake streamer whose capture channel
// carries a sine: band levels, silence, calibration and bands above half the sample rate, read
// through parameter requests as the main program reads them.

#include <cmath>

#include "analyzer/plugin.h"
#include "tests/support/plexor_fixture.h"

namespace {

// The capture channel's samples: a sine in 32-bit sample units, continuous across frames.
struct Sine {
    FakeStreamer* streamer = nullptr;
    int32_t (*framesClosed)(uint32_t, int32_t, double*, uint32_t) = nullptr;
    double amplitude = 0.0, frequency = 1000.0, rate = 48000.0;
    long long position = 0;
};
Sine g_sine;

int32_t SineTransfer(uint32_t direction, int32_t channel, double* samples, uint32_t word) {
    if (direction != 0)
        return g_sine.framesClosed(direction, channel, samples, word);
    PinObject* pin = g_sine.streamer->Channel(0, static_cast<uint32_t>(channel));
    if (!samples || !pin)
        return 1;
    for (int32_t i = 0; i < pin->record.capacity; ++i)
        samples[i] =
            g_sine.amplitude / analyzer::kScaleInt32 *
            std::sin(2.0 * M_PI * g_sine.frequency * static_cast<double>(g_sine.position + i) / g_sine.rate);
    g_sine.position += pin->record.capacity;
    return 1;
}

constexpr int kFrame = 256;
constexpr int kFramesPerBlock = 4096 / kFrame;

} // namespace

class AnalyzerGraphTest : public PlexorTest {
protected:
    // A streamer whose capture channel 0 feeds the analyzer's input.
    void Build(double rate) {
        g_sine = Sine{};
        g_sine.rate = rate;
        streamer = Bind(1, 1, 1, kFrame, rate);
        g_sine.streamer = streamer;
        node = AddZets(SORVIK_PATH);
        ASSERT_NE(node, 0u);
        ASSERT_NE(ConnectEnds(0, 0, node, 0, 0, 0, 0, 1), 0u);
    }

    // Bind() gave the graph manager the fake streamer's entries; its Transfer is replaced
    // here by the sine, which hands every closed frame back to the fake streamer.
    FakeStreamer* Bind(uint32_t id, uint32_t inputs, uint32_t outputs, uint32_t frames, double rate) {
        int slot = static_cast<int>(streamers.size());
        ZeModuleId sid{20u + static_cast<uint32_t>(slot), kStation};
        streamers.push_back(std::make_unique<FakeStreamer>(slot, id, sid, inputs, outputs, frames, rate));
        FakeStreamer* s = streamers.back().get();
        ZarazStreamerBinding binding{};
        binding.streamer = sid;
        binding.graphManager = kPlexorId;
        EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, nullptr, &binding), 1);
        s->Bind(&binding);
        g_sine.framesClosed = binding.streamerCallbacks.Transfer;
        binding.streamerCallbacks.Transfer = &SineTransfer;
        binding.phase = 1;
        uint8_t answer[zaraz_answer::kSize] = {};
        EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, answer, &binding), 1);
        return s;
    }

    void Frames(int count) {
        for (int f = 0; f < count; ++f) {
            ASSERT_EQ(streamer->Tick(), 1);
            ASSERT_TRUE(streamer->WaitFrames(++closed));
        }
    }
    std::vector<double> Bands(int count = 31) {
        std::vector<double> v(count);
        GetParameter(node, analyzer::PARAM_BAND_LEVELS, v.data(), static_cast<uint32_t>(8 * count), 1, 1);
        return v;
    }
    double Double(int32_t id) {
        double v = 0;
        GetParameter(node, static_cast<uint32_t>(id), &v, 8, 1, 1);
        return v;
    }
    void Write(int32_t id, double v) { SetParameter(node, static_cast<uint32_t>(id), &v, 8, 1, 1); }
    void WriteByte(int32_t id, uint8_t v) { SetParameter(node, static_cast<uint32_t>(id), &v, 1, 1, 1); }

    FakeStreamer* streamer = nullptr;
    uint32_t node = 0;
    int closed = 0;
};

TEST_F(AnalyzerGraphTest, SteadySineReadsItsLevelAndSilenceDecays) {
    Build(48000);
    Write(analyzer::PARAM_SMOOTHING, 0.0);
    g_sine.amplitude = 0.5;
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    Frames(kFramesPerBlock - 1);
    for (double v : Bands())
        EXPECT_EQ(v, -70.0); // no complete block yet
    Frames(8 * kFramesPerBlock);
    std::vector<double> bands = Bands();
    EXPECT_NEAR(bands[17], 20 * std::log10(0.5), 0.05);
    EXPECT_LT(bands[12], -40.0);
    EXPECT_NEAR(Double(analyzer::PARAM_OVERALL_LEVEL), 20 * std::log10(0.5), 0.02);

    // Silence: after the weighting filter's delay has passed, each block falls by 14 dB.
    g_sine.amplitude = 0.0;
    Frames(2 * kFramesPerBlock);
    std::vector<double> before = Bands();
    Frames(kFramesPerBlock);
    std::vector<double> after = Bands();
    for (int i : {12, 17, 30})
        EXPECT_NEAR(after[i] - before[i], 20 * std::log10(0.2), 1e-6) << i;
    ASSERT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

TEST_F(AnalyzerGraphTest, CalibrationReachesTheEnteredSoundLevel) {
    Build(48000);
    g_sine.amplitude = 0.1;
    g_sine.frequency = 750.0; // whole periods in every 256-sample frame
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    WriteByte(analyzer::PARAM_CALIBRATION, 1);
    Frames(100);
    EXPECT_NEAR(Double(analyzer::PARAM_DBFS_LEVEL), -20.0, 0.01);
    for (double v : Bands())
        EXPECT_EQ(v, analyzer::kUnmeasured);
    Write(analyzer::PARAM_DBSPL_LEVEL, 94.0);
    WriteByte(analyzer::PARAM_CALIBRATION, 0);
    WriteByte(analyzer::PARAM_SPL_DISPLAY, 1);
    Write(analyzer::PARAM_SMOOTHING, 0.0);
    Frames(4 * kFramesPerBlock);
    EXPECT_NEAR(Double(analyzer::PARAM_OVERALL_LEVEL), 94.0, 0.02);
    EXPECT_NEAR(Bands()[16], 94.0, 0.5); // 750 Hz lies in the 793.7 Hz band, near its centre
    ASSERT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
}

TEST_F(AnalyzerGraphTest, BandsAtOrAboveHalfTheRateReadTheFloor) {
    Build(32000);
    Write(analyzer::PARAM_SMOOTHING, 0.0);
    g_sine.amplitude = 0.5;
    ASSERT_EQ(StartStop(ACT_START_STREAMING, 1), 1u);
    Frames(3 * kFramesPerBlock);
    std::vector<double> bands = Bands();
    EXPECT_EQ(bands[30], analyzer::kUnmeasured);
    EXPECT_EQ(bands[29], analyzer::kUnmeasured); // 16000 Hz is half the rate
    EXPECT_GT(bands[28], -300.0);
    EXPECT_NEAR(bands[17], 20 * std::log10(0.5), 0.05);
    ASSERT_EQ(StartStop(ACT_STOP_STREAMING, 1), 1u);
    EXPECT_EQ(RemoveZets(node), 1u);
}
