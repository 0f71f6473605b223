// Start, Process and Stop: band levels, overall level, FFT magnitude and phase and calibration
// for known signals, against numpy/scipy simulations and the levels the design implies.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analyzer/weighting.h"
#include "tests/analyzer/fake_host.h"
#include "tests/analyzer/reference.h"

using namespace analyzer;

namespace {

// Levels within tol dB of the reference where the reference is a real reading.
void ExpectLevels(const std::vector<double>& got, const std::vector<double>& want, double tol,
                  const std::string& what) {
    // A fatal assertion here leaves only this helper, so the calling test runs on; it stops the
    // loop from indexing past the end of the shorter vector.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // The marker for a band without a reading is compared exactly: it is not a level, so being
        // within tol dB of it would mean nothing.
        if (want[i] == kUnmeasured)
            EXPECT_EQ(got[i], kUnmeasured) << what << " band " << i;
        else
            EXPECT_NEAR(got[i], want[i], tol) << what << " band " << i;
    }
}

} // namespace

TEST(AnalyzerProcessing, BandPathMatchesSimulation) {
    // The name doubles as the second head word of the case's entries in the reference file, so
    // renaming a case loses its reference. Tones are pairs of amplitude and frequency in Hz.
    struct Case {
        const char* name;
        int division, weighting;
        double smoothing;
        std::vector<std::pair<double, double>> tones;
        int blocks;
    } cases[] = {
        {"a_weighted", 1, 1, 0.8, {{0.5, 1000.0}, {0.25, 100.0}}, 8},
        {"octave_flat", 0, 0, 0.0, {{1.0, 3000.0}}, 6},
    };
    for (const Case& c : cases) {
        FakeHost host;
        Analyzer a(&host);
        a.SetInt(PARAM_BAND_DIVISION, c.division);
        a.SetInt(PARAM_WEIGHTING, c.weighting);
        a.SetDouble(PARAM_SMOOTHING, c.smoothing);
        a.plugin()->FinishFilterCheck();
        a.ops().Start(a.effect);
        // The whole signal is made in one call and cut into blocks afterwards, so the tones run on
        // without a phase jump at block borders.
        std::vector<double> x = Tones(static_cast<size_t>(c.blocks) * kBlock, 48000, c.tones);
        // Find keeps file order, so entry b is the expected state after block b + 1. The size
        // check guards the indexing below.
        auto reference = analyzer_reference::Find({"bandsim", c.name});
        ASSERT_EQ(reference.size(), static_cast<size_t>(c.blocks));
        for (int b = 0; b < c.blocks; ++b) {
            a.Feed(std::vector<double>(x.begin() + b * kBlock, x.begin() + (b + 1) * kBlock));
            const auto& want = reference[b].values;
            std::string what = std::string(c.name) + " block " + std::to_string(b + 1);
            // Each entry holds the overall level first and the band levels after it, hence the
            // begin() + 1 on the next line.
            EXPECT_NEAR(a.GetDouble(PARAM_OVERALL_LEVEL), want[0], 0.02) << what;
            ExpectLevels(a.Bands(), std::vector<double>(want.begin() + 1, want.end()), 0.02, what);
            // The spectrum delivered to the host must be the very same numbers as the band
            // readings, so no tolerance is given.
            EXPECT_EQ(a.spectrum, a.Bands()) << what;
        }
    }
}

// Smoothing off: a steady full-scale sine at a band centre reads 0 dB in its band; a sine of
// amplitude A reads 20 log10(A).
TEST(AnalyzerProcessing, SteadySineReadsItsAmplitude) {
    // The expected readings are 20 log10(1.0) = 0 dB and 20 log10(0.1) = -20 dB.
    for (double amplitude : {1.0, 0.1}) {
        FakeHost host;
        Analyzer a(&host);
        a.SetDouble(PARAM_SMOOTHING, 0.0);
        a.plugin()->FinishFilterCheck();
        a.ops().Start(a.effect);
        a.Feed(Tones(8 * kBlock, 48000, {{amplitude, 1000.0}}));
        std::vector<double> bands = a.Bands();
        // Bands are a third of an octave apart by default: index 17 is the 1000 Hz band, and
        // twelve steps (four octaves) up, index 29 is 16000 Hz.
        EXPECT_NEAR(bands[17], 20 * std::log10(amplitude), 0.05);
        EXPECT_NEAR(a.GetDouble(PARAM_OVERALL_LEVEL), 20 * std::log10(amplitude), 0.01);
        // Index 12 lies five thirds of an octave lower, near 315 Hz, and must reject the tone by
        // more than 40 dB.
        EXPECT_LT(bands[12], 20 * std::log10(amplitude) - 40);
    }
}

TEST(AnalyzerProcessing, BeforeTheFirstBlockAndAboveHalfTheRate) {
    FakeHost host;
    // Half of this rate is 16000 Hz, which puts the top two bands out of reach.
    host.sampleRate = 32000;
    Analyzer a(&host);
    a.plugin()->FinishFilterCheck();
    a.ops().Start(a.effect);
    // One 256-sample frame short of a block, so nothing has been computed yet and the readings
    // still hold their starting values.
    a.Feed(Tones(kBlock - 256, 32000, {{0.5, 1000.0}}));
    // The starting level of -70 is distinct from kUnmeasured: even the bands that this rate cannot
    // carry show it until a block completes.
    for (double v : a.Bands())
        EXPECT_EQ(v, -70.0);
    EXPECT_EQ(a.GetDouble(PARAM_OVERALL_LEVEL), 0.0);
    // Together with the samples already waiting this gives 3 * kBlock - 256, enough to complete
    // two blocks.
    a.Feed(Tones(2 * kBlock, 32000, {{0.5, 1000.0}}));
    std::vector<double> bands = a.Bands();
    // 16000 Hz is not below half the rate either.
    EXPECT_EQ(bands[30], kUnmeasured);
    EXPECT_EQ(bands[29], kUnmeasured);
    // Index 28, a third of an octave below 16000 Hz, is the highest band that gets a real reading.
    // It is far from the tone, so only a very low bound is asked for.
    EXPECT_GT(bands[28], -300.0);
    // Silence decays measurable bands; the band above half the rate still reads -1000.
    a.Feed(std::vector<double>(4 * kBlock, 0.0));
    EXPECT_EQ(a.Bands()[30], kUnmeasured);
}

TEST(AnalyzerProcessing, SilenceDecaysAboutFourteenDbPerBlock) {
    FakeHost host;
    Analyzer a(&host);
    a.plugin()->FinishFilterCheck();
    a.ops().Start(a.effect);
    a.Feed(Tones(10 * kBlock, 48000, {{0.5, 1000.0}}));
    // The weighting filter delays by 2048 samples: the first silent block still carries tone.
    a.Feed(std::vector<double>(2 * kBlock, 0.0));
    // Taken after the second silent block, when the delayed tone has left the filter, so that the
    // next difference shows the decay alone.
    std::vector<double> before = a.Bands();
    a.Feed(std::vector<double>(kBlock, 0.0));
    std::vector<double> after = a.Bands();
    // Each silent block leaves a fifth of the amplitude, 20 log10(0.2) = -13.98 dB, in every band
    // alike, whatever level the band had reached.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i] - before[i], 20 * std::log10(0.2), 1e-6) << i;
}

TEST(AnalyzerProcessing, NoneDivisionFillsSpectrumWithFloorAndKeepsOverall) {
    FakeHost host;
    Analyzer a(&host);
    // This division yields no bands at all; the overall level does not depend on them and is still
    // measured.
    a.SetInt(PARAM_BAND_DIVISION, 7);
    a.SetDouble(PARAM_SMOOTHING, 0.0);
    a.ops().Start(a.effect);
    a.Feed(Tones(3 * kBlock, 48000, {{0.5, 1000.0}}));
    for (double v : a.spectrum)
        EXPECT_EQ(v, kUnmeasured);
    // An amplitude of 0.5 reads 20 log10(0.5) = -6.02 dB.
    EXPECT_NEAR(a.GetDouble(PARAM_OVERALL_LEVEL), 20 * std::log10(0.5), 0.01);
}

TEST(AnalyzerProcessing, FftReadsMinusSixDbForAFullScaleSineOnABin) {
    FakeHost host;
    Analyzer a(&host);
    a.SetDouble(PARAM_SMOOTHING, 0.0);
    a.ops().Start(a.effect);
    const double fs = 48000, bin = 100;
    // Bin 100 is 100 * 48000 / 4096 = 1171.875 Hz, so the 4096 samples hold exactly 100 periods
    // and fill one FFT block of the default size.
    a.Feed(Tones(4096, fs, {{1.0, bin * fs / 4096}}));
    // A real sine splits its amplitude evenly between the positive and the negative frequency, so
    // full scale shows as 0.5, or -6.02 dB, in this bin.
    EXPECT_NEAR(a.magnitude[100], 20 * std::log10(0.5), 1e-9);
    // With whole periods in the block there is no leakage ten bins away, only rounding residue.
    EXPECT_LT(a.magnitude[90], -200);
    EXPECT_EQ(a.magnitude, a.plugin()->Magnitude());

    // Sound-pressure display adds the offset; A weighting adds its gain at the bin.
    a.SetByte(PARAM_SPL_DISPLAY, 1);
    // Both settings change while the analyzer runs, and the next block must already show them
    // without another Start.
    a.SetInt(PARAM_WEIGHTING, 1);
    a.Feed(Tones(4096, fs, {{1.0, bin * fs / 4096}}));
    // The gain is taken at the bin's exact frequency; the nominal 1000 Hz, where A weighting is 0
    // dB, would give a different value.
    double f = bin * fs / 4096;
    EXPECT_NEAR(a.magnitude[100], 20 * std::log10(0.5) + 70.0 + 20 * std::log10(WeightingGain(1, f)), 1e-9);
}

// One FFT block against numpy's rfft with the same window, gain factor and unwrap rule.
TEST(AnalyzerProcessing, FftPathMatchesNumpy) {
    struct {
        const char* name;
        int window;
        uint8_t unwrap;
    } cases[] = {
        {"hann", 1, 1}, {"rect_delay_unwrapped", 0, 1}, {"rect_delay_raw", 0, 0}, {"blackman", 3, 1}};
    std::vector<double> noise(64), delayed(64, 0.0);
    // The reference was computed for exactly these samples, so the seed and the constants cannot
    // change without remaking it. The state stays below 2^31, so the product fits in 64 bits.
    uint64_t state = 12345;
    for (double& v : noise) {
        state = (state * 1103515245 + 12345) % (1ull << 31);
        // The noise lies in [-0.5, 0.5) of full scale; dividing by kScaleInt32 brings it to the
        // sample units the analyzer takes in.
        v = (static_cast<double>(state) / static_cast<double>(1ull << 31) - 0.5) / kScaleInt32;
    }
    // A delay of five samples tilts the phase by about -2 pi * 5 / 64 = -0.49 rad per bin, some -5
    // pi by bin 32, so raw and unwrapped phases differ clearly. Under the rectangular window the
    // added constant reaches bin 0 only.
    for (int i = 0; i < 64; ++i)
        delayed[i] = (i >= 5 ? noise[i - 5] : 0.0) + 0.25 / kScaleInt32;
    // The offset pulls the mean to about -0.3 of full scale, which makes bin 0 negative: its phase
    // is half a turn instead of zero.
    std::vector<double> offsetNoise = noise;
    for (double& v : offsetNoise)
        v -= 0.3 / kScaleInt32;
    for (const auto& c : cases) {
        FakeHost host;
        // Frame and FFT size are both 64, so a single frame completes a single block.
        host.frameSize = host.input.count = host.input.capacity = 64;
        Analyzer a(&host);
        // Without smoothing the result holds no share of the starting values and can be compared
        // with one plain transform.
        a.SetDouble(PARAM_SMOOTHING, 0.0);
        a.SetInt(PARAM_FFT_SIZE, 64);
        a.SetInt(PARAM_WINDOW, c.window);
        a.SetByte(PARAM_PHASE_UNWRAP, c.unwrap);
        a.ops().Start(a.effect);
        std::string name = c.name;
        a.Feed(name == "hann" ? noise : name == "blackman" ? offsetNoise : delayed);
        auto want = analyzer_reference::Find({"fftsim", c.name});
        ASSERT_EQ(want.size(), 1u);
        // A 64-point real transform has 64 / 2 + 1 = 33 bins; the entry lists 33 magnitudes and
        // then 33 phases.
        ASSERT_EQ(want[0].values.size(), 66u);
        for (int k = 0; k < 33; ++k) {
            EXPECT_NEAR(a.magnitude[k], want[0].values[k], 1e-9) << c.name << " bin " << k;
            EXPECT_NEAR(a.phase[k], want[0].values[33 + k], 1e-9) << c.name << " bin " << k;
        }
    }
}

TEST(AnalyzerProcessing, FftSmoothingAndBlocksCarryAcrossFrames) {
    FakeHost host;
    Analyzer a(&host);
    a.SetInt(PARAM_FFT_SIZE, 1024);
    a.ops().Start(a.effect);
    // 468.75 Hz has exactly 10 periods in 1024 samples, so feeding x a second time continues the
    // sine without a jump.
    std::vector<double> x = Tones(1024, 48000, {{1.0, 10 * 48000.0 / 1024}});
    // 256-sample frames: three leave the block incomplete, the fourth completes it.
    a.Feed(std::vector<double>(x.begin(), x.begin() + 768));
    EXPECT_EQ(a.plugin()->Magnitude()[10], 0.0);
    a.Feed(std::vector<double>(x.begin() + 768, x.end()));
    // Smoothing is left at its default and works on the dB values: 0.2 of the new reading plus 0.8
    // of the old. From the starting value 0 the first block gives 0.2 * -6.02 = -1.20 dB.
    double first = 0.2 * 20 * std::log10(0.5);
    EXPECT_NEAR(a.plugin()->Magnitude()[10], first, 1e-9);
    a.Feed(x);
    // The second block gives 0.2 * -6.02 + 0.8 * -1.20 = -2.17 dB.
    EXPECT_NEAR(a.plugin()->Magnitude()[10], 0.2 * 20 * std::log10(0.5) + 0.8 * first, 1e-9);
}

TEST(AnalyzerProcessing, CalibrationReachesTheEnteredSoundLevel) {
    FakeHost host;
    host.input.count = host.input.capacity = 240; // whole periods of 1 kHz per frame
    Analyzer a(&host);
    a.ops().Start(a.effect);
    a.SetByte(PARAM_CALIBRATION, 1);
    // A calibrator tone at -20 dBFS (amplitude 0.1).
    a.Feed(Tones(200 * 240, 48000, {{0.1, 1000.0}}));
    EXPECT_NEAR(a.GetDouble(PARAM_DBFS_LEVEL), -20.0, 0.01);
    // While calibrating, the three output arrays carry no measurement: the levels hold the marker
    // and the phases zero.
    for (double v : a.spectrum)
        EXPECT_EQ(v, kUnmeasured);
    for (double v : a.magnitude)
        EXPECT_EQ(v, kUnmeasured);
    for (double v : a.phase)
        EXPECT_EQ(v, 0.0);
    // 200 frames were fed, and the host must be told of a new level for every one of them.
    EXPECT_GE(std::count(host.changed.begin(), host.changed.end(), PARAM_DBFS_LEVEL), 200);

    // The sound level is entered while calibration is still on. Pairing 94 dB with the measured
    // -20 dB makes the offset 114, so the same tone must then read 94.
    a.SetDouble(PARAM_DBSPL_LEVEL, 94.0);
    a.SetByte(PARAM_CALIBRATION, 0);
    a.SetByte(PARAM_SPL_DISPLAY, 1);
    a.SetDouble(PARAM_SMOOTHING, 0.0);
    a.Feed(Tones(4 * kBlock, 48000, {{0.1, 1000.0}}));
    EXPECT_NEAR(a.Bands()[17], 94.0, 0.05);
    EXPECT_NEAR(a.GetDouble(PARAM_OVERALL_LEVEL), 94.0, 0.02);
}

// Every sample format the input pin may carry, and frames larger than the buffer made at Start.
TEST(AnalyzerProcessing, InputFormatsAndOversizedFrames) {
    // Rounding to whole numbers lets the int32 buffer carry exactly the same samples as the double
    // one.
    std::vector<double> x = Tones(4 * kBlock, 48000, {{0.5, 1000.0}});
    for (double& v : x)
        v = std::round(v);
    std::vector<double> reference;
    {
        FakeHost host;
        Analyzer a(&host);
        a.ops().Start(a.effect);
        a.Feed(x);
        reference = a.Bands();
    }
    struct {
        uint32_t flags;
        int frame;
    } cases[] = {{PIN_FMT_COUNTED | PIN_FMT_INT32, 256},
                 {PIN_FMT_COUNTED | PIN_FMT_FLOAT, 256},
                 {PIN_FMT_AUDIO, 1000},
                 {PIN_FMT_AUDIO, 4 * kBlock}};
    for (auto c : cases) {
        FakeHost host;
        host.input.flags = c.flags;
        Analyzer a(&host);
        a.ops().Start(a.effect); // conversion buffer of 256 samples
        std::vector<int32_t> ints(x.begin(), x.end());
        std::vector<float> floats(x.begin(), x.end());
        void* data = c.flags & PIN_FMT_INT32   ? static_cast<void*>(ints.data())
                     : c.flags & PIN_FMT_FLOAT ? static_cast<void*>(floats.data())
                                               : static_cast<void*>(x.data());
        // A sample takes 8 bytes as a double and 4 as an int32 or a float.
        size_t bytes = c.flags & PIN_FMT_AUDIO ? 8 : 4;
        // The 64 extra bytes hold a known pattern that shows a write past the end of the output.
        std::vector<uint8_t> passed(c.frame * bytes + 64, 0xEE);
        PinRecord in = host.input, out0{}, out1{}, out2{}, out3{};
        out0.buffer = passed.data();
        out0.capacity = c.frame;
        PinRecord* ins[1] = {&in};
        PinRecord* outs[4] = {&out0, &out1, &out2, &out3};
        for (int at = 0; at < static_cast<int>(x.size()); at += c.frame) {
            in.buffer = static_cast<uint8_t*>(data) + at * bytes;
            // The last frame is cut to what is left, because the signal need not be a multiple of
            // 1000 samples.
            in.count = std::min(c.frame, static_cast<int>(x.size()) - at);
            ASSERT_EQ(a.ops().Process(a.effect, ins, outs, nullptr), 1);
            // The first output receives the input byte for byte, in the input's own format.
            ASSERT_EQ(std::memcmp(passed.data(), in.buffer, in.count * bytes), 0);
            ASSERT_EQ(passed[c.frame * bytes], 0xEE) << "written past the output";
        }
        std::vector<double> bands = a.Bands();
        // A float keeps 24 significant bits and so rounds large samples, which calls for the wider
        // tolerance.
        double tol = c.flags & PIN_FMT_FLOAT ? 1e-3 : 1e-9;
        // Bands at -100 dB or lower are passed over, since tiny rounding differences turn into
        // large dB differences there.
        for (size_t i = 0; i < bands.size(); ++i)
            if (reference[i] > -100) {
                EXPECT_NEAR(bands[i], reference[i], tol) << c.flags << " frame " << c.frame << " band " << i;
            }
    }
}

TEST(AnalyzerProcessing, NullPinsAndStopAreHarmless) {
    FakeHost host;
    Analyzer a(&host);
    PinRecord in = host.input;
    PinRecord* ins[1] = {&in};
    PinRecord* none[1] = {nullptr};
    // First the whole input array is null, then the array exists but its output pin is null; both
    // calls must still return 1.
    EXPECT_EQ(a.ops().Process(a.effect, nullptr, ins, nullptr), 1);
    EXPECT_EQ(a.ops().Process(a.effect, ins, none, nullptr), 1);
    // Before Start and after Stop there is no conversion buffer: nothing is measured.
    a.Feed(Tones(2 * kBlock, 48000, {{0.5, 1000.0}}));
    // Zero is the starting value, which two measured blocks of this tone would have changed.
    EXPECT_EQ(a.GetDouble(PARAM_OVERALL_LEVEL), 0.0);
    a.ops().Start(a.effect);
    // Stop follows Start with no input between them, so a changed level below could only come from
    // samples fed after Stop.
    a.ops().Stop(a.effect);
    a.Feed(Tones(2 * kBlock, 48000, {{0.5, 1000.0}}));
    EXPECT_EQ(a.GetDouble(PARAM_OVERALL_LEVEL), 0.0);
}

// Frames that carry nothing to measure leave the readings as they were: an empty frame in
// calibration (its level would be 0/0) and a format the analyzer cannot read.
TEST(AnalyzerProcessing, EmptyAndUnreadableFramesChangeNothing) {
    FakeHost host;
    Analyzer a(&host);
    a.ops().Start(a.effect);
    a.SetByte(PARAM_CALIBRATION, 1);
    // 750 Hz has a period of 64 samples, so the frame holds four whole periods.
    a.Feed(Tones(256, 48000, {{0.1, 750.0}}));
    double measured = a.GetDouble(PARAM_DBFS_LEVEL);
    // A NaN never equals itself, so the comparison after the empty frame needs a finite value to
    // start from.
    ASSERT_TRUE(std::isfinite(measured));
    std::vector<double> none;
    PinRecord in = host.input, out{};
    in.buffer = none.data();
    in.count = 0;
    PinRecord* ins[1] = {&in};
    // The four outputs share one record without a buffer, since only the readings matter here.
    PinRecord* outs[4] = {&out, &out, &out, &out};
    EXPECT_EQ(a.ops().Process(a.effect, ins, outs, nullptr), 1);
    EXPECT_EQ(a.GetDouble(PARAM_DBFS_LEVEL), measured);

    a.SetByte(PARAM_CALIBRATION, 0);
    std::vector<uint8_t> bytes(256, 0x40);
    in.flags = PIN_FMT_COUNTED | PIN_FMT_BYTE;
    in.buffer = bytes.data();
    in.count = 256;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(a.ops().Process(a.effect, ins, outs, nullptr), 1);
    EXPECT_EQ(a.GetDouble(PARAM_OVERALL_LEVEL), 0.0);
    for (double v : a.Bands())
        EXPECT_EQ(v, kUnmeasured); // as calibration left them
}
