// The analyzer as the host sees it: creation, pins, declarations and every parameter, through
// the operation table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/analyzer/fake_host.h"

using namespace analyzer;

namespace {

// For tests where one write reports several ids and only the number of reports for one of them
// matters.
int Count(const std::vector<int32_t>& v, int32_t x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
}

} // namespace

// Checks that creation alone leaves a usable object: the host's answers are taken in, defaults are
// in place and the default bank of 31 bands exists before anything is started.
TEST(AnalyzerObject, CreationAsksTheHostAndSetsDefaults) {
    FakeHost host;
    host.sampleKind = 2;
    Analyzer a(&host);
    ASSERT_NE(a.effect, nullptr);
    // Stops the test here if fewer requests were made, since the next lines index the first three.
    ASSERT_GE(host.opcodes.size(), 3u);
    // The log keeps opcodes without their index, so the two stream requests look alike; what is
    // fixed is that both come before the sample kind.
    EXPECT_EQ(host.opcodes[0], HOST_GET_STREAM_INFO);
    EXPECT_EQ(host.opcodes[1], HOST_GET_STREAM_INFO);
    EXPECT_EQ(host.opcodes[2], HOST_GET_SAMPLE_KIND);
    EXPECT_EQ(a.plugin()->InputScale(), kScaleInt32);
    EXPECT_EQ(a.effect->hostContext, &host);
    EXPECT_EQ(a.GetInt(PARAM_FFT_SIZE), 4096);
    EXPECT_EQ(a.GetInt(PARAM_WINDOW), 0);
    EXPECT_EQ(a.GetInt(PARAM_WEIGHTING), 0);
    EXPECT_EQ(a.GetInt(PARAM_BAND_DIVISION), 1);
    EXPECT_EQ(a.GetDouble(PARAM_SMOOTHING), 0.8);
    EXPECT_EQ(a.GetDouble(PARAM_DBSPL_LEVEL), 70.0);
    EXPECT_EQ(a.GetDouble(PARAM_DBFS_LEVEL), 0.0);
    EXPECT_EQ(a.plugin()->BandCountNow(), 31);

    char name[261] = {};
    a.ops().GetName(a.effect, name);
    EXPECT_STREQ(name, "RTA");
    EXPECT_EQ(a.ops().GetWindow(a.effect), 0u);

    // The scale is chosen from the kind the host reports at creation, so a second host and
    // analyzer are needed to see the other one.
    FakeHost host16;
    host16.sampleKind = 1;
    Analyzer b(&host16);
    EXPECT_EQ(b.plugin()->InputScale(), kScaleInt16);
}

TEST(AnalyzerObject, PinsAndNames) {
    FakeHost host;
    // Set before the analyzer exists, because the effect takes its frame size at creation; the
    // audio rows below expect this 512.
    host.frameSize = 512;
    Analyzer a(&host);
    // Each row gives the arguments, the expected result and the expected record. Input index 3 is
    // still described as the audio input but has no name, while output index 4 and direction 2
    // return -1 and leave the record zero. The counts follow the defaults: 31 bands, and 4096 / 2
    // + 1 = 2049 bins.
    struct {
        int32_t index, direction, result;
        uint32_t flags;
        uint8_t must;
        int32_t count;
        const char* name;
    } cases[] = {
        {0, 0, 0, PIN_FMT_AUDIO, 1, 512, "Input"},
        {3, 0, 0, PIN_FMT_AUDIO, 1, 512, nullptr},
        {0, 1, 1, PIN_FMT_AUDIO, 0, 512, "Output"},
        {1, 1, 1, 0x41, 0, 31, "Spectrum"},
        {2, 1, 1, 0x41, 0, 2049, "Magnitude"},
        {3, 1, 1, 0x41, 0, 2049, "Phase"},
        {4, 1, -1, 0, 0, 0, nullptr},
        {0, 2, -1, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        PinRecord r{};
        EXPECT_EQ(a.ops().GetPinInfo(a.effect, c.index, c.direction, &r), c.result)
            << c.index << "/" << c.direction;
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.mustBeConnected, c.must);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.capacity, c.count);
        // A pin without a name must leave the caller's buffer as it was, although the call still
        // returns 1; the filler text shows that.
        char name[261] = "untouched";
        EXPECT_EQ(a.ops().GetPinName(a.effect, c.index, c.direction, name), 1);
        EXPECT_STREQ(name, c.name ? c.name : "untouched");
    }
    // The pin counts are fixed: asking for 3 inputs or 1 output is answered with the real 1 and 4.
    EXPECT_EQ(a.ops().SetNumInputs(a.effect, 3, nullptr), 1);
    EXPECT_EQ(a.ops().SetNumOutputs(a.effect, 1, nullptr), 4);
}

TEST(AnalyzerObject, DeclaresFourteenParametersInOrder) {
    FakeHost host;
    Analyzer a(&host);
    a.ops().DeclareParameters(a.effect);
    // The order of the rows is part of what is checked. The flag column is the index argument of
    // the declaring request, and block kind 0 means no block; kinds 1 to 4 are range, choice,
    // button and switch, as the casts and option lists below show.
    struct {
        int32_t id;
        const char* name;
        int32_t type, size;
        uint8_t enabled;
        int32_t flag, blockKind;
    } expected[] = {
        {10, "dBSPL Level", 7, 8, 0, 1, 1},
        {9, "dBFS Level", 7, 8, 0, 0, 0},
        {8, "Calibration", 9, 1, 1, 1, 4},
        {11, "", 8, 1024, 0, 0, 0},
        {20, "Copy to Clipboard", 9, 1, 1, 0, 3},
        {13, "Phase Unwrap", 9, 1, 1, 1, 4},
        {2, "Window", 4, 4, 1, 1, 2},
        {1, "FFT size", 4, 4, 1, 1, 2},
        {23, "", 8, 1024, 0, 0, 0},
        {4, "Band Division", 4, 4, 1, 1, 2},
        {21, "", 8, 1024, 0, 0, 0},
        {3, "Weighting Curve", 4, 4, 1, 1, 2},
        {5, "Smoothing", 7, 8, 1, 1, 1},
        {7, "Pin Type", 10, static_cast<int32_t>(sizeof(PinRecord)), 1, 0, 0},
    };
    // Must hold before the loop and the fixed indexes below, which would otherwise read past the
    // end.
    ASSERT_EQ(host.declared.size(), 14u);
    for (size_t i = 0; i < 14; ++i) {
        const Declared& d = host.declared[i];
        EXPECT_EQ(d.decl.id, expected[i].id) << i;
        EXPECT_STREQ(d.decl.name, expected[i].name) << i;
        EXPECT_EQ(d.decl.type, expected[i].type) << i;
        EXPECT_EQ(d.decl.size, expected[i].size) << i;
        EXPECT_EQ(d.decl.enabled, expected[i].enabled) << i;
        EXPECT_EQ(d.flagWord, expected[i].flag) << i;
        EXPECT_EQ(d.blockKind, expected[i].blockKind) << i;
    }
    // The indexes follow the table above: 0 is the sound level, 2 the calibration switch, 4 the
    // copy button.
    auto range = reinterpret_cast<const QXRangeBlock*>(host.declared[0].block.data());
    EXPECT_EQ(range->header.size, 32);
    EXPECT_EQ(range->flag, 1);
    EXPECT_EQ(range->maximum, 200.0);
    EXPECT_EQ(range->minimum, 0.0);
    auto onOff = reinterpret_cast<const QXSwitchBlock*>(host.declared[2].block.data());
    // The block sizes are checked as plain numbers, so a changed structure layout shows up here
    // and not only in a host that reads the blocks.
    EXPECT_EQ(onOff->header.size, 572);
    EXPECT_STREQ(onOff->onText, "ON");
    EXPECT_STREQ(onOff->offText, "OFF");
    auto button = reinterpret_cast<const QXButtonBlock*>(host.declared[4].block.data());
    EXPECT_EQ(button->header.size, 296);
    EXPECT_STREQ(button->text, "Copy Value to Clipboard");
    // Texts are listed in display order, which is not the order of the codes: "Triangle" is 4 and
    // "Hann" after it is 1. Texts and values have to be changed together, entry by entry.
    EXPECT_EQ(host.declared[6].optionTexts,
              (std::vector<std::string>{"Tukey 90%", "Tukey 75%", "Tukey 50%", "Tukey 25%", "Triangle",
                                        "Hann", "Hamming", "Blackman", "Rectangular"}));
    EXPECT_EQ(host.declared[6].optionValues, (std::vector<uint32_t>{8, 7, 6, 5, 4, 1, 2, 3, 0}));
    // These are the offered sizes only; a direct write can reach others, from 2 up to 131072.
    EXPECT_EQ(host.declared[7].optionValues,
              (std::vector<uint32_t>{32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128}));
    EXPECT_EQ(
        host.declared[9].optionTexts,
        (std::vector<std::string>{"Quarter-Tones (1/24 Octave)", "Half-Tones (1/12 Octave)",
                                  "Full-Tones (1/6 Octave)", "Thirds (1/3 Octave)", "Octave (1/1)", "None"}));
    // Codes 5 and 6 are not offered here, yet the parameter accepts them when written directly; 6
    // gives 960 bands.
    EXPECT_EQ(host.declared[9].optionValues, (std::vector<uint32_t>{4, 3, 2, 1, 0, 7}));
    EXPECT_EQ(host.declared[11].optionTexts, (std::vector<std::string>{"dB(C)", "dB(B)", "dB(A)", "Flat"}));
    EXPECT_EQ(host.declared[11].optionValues, (std::vector<uint32_t>{3, 2, 1, 0}));
}

TEST(AnalyzerParameters, ReadsOfTextsPinAndUnknownIds) {
    FakeHost host;
    Analyzer a(&host);
    struct {
        int32_t id;
        const char* text;
    } labels[] = {{11, "--- CALIBRATION ---"}, {23, "--- FFT CONTROL ---"}, {21, "--- RTA CONTROL ---"}};
    for (auto l : labels) {
        char text[1024];
        // The filler holds no zero byte, so the comparison succeeds only if the effect writes the
        // text together with its terminator.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(a.ops().GetParameter(a.effect, l.id, text), 1);
        EXPECT_STREQ(text, l.text);
    }
    PinRecord pin;
    // Filled with a non-zero pattern, so the null buffer and the other fields checked below must
    // have been written by the effect.
    std::memset(&pin, 0x5A, sizeof pin);
    EXPECT_EQ(a.ops().GetParameter(a.effect, PARAM_PIN_TYPE, &pin), 1);
    EXPECT_EQ(pin.buffer, nullptr);
    EXPECT_EQ(pin.flags, static_cast<uint32_t>(PIN_FMT_AUDIO));
    EXPECT_EQ(pin.count, 256);

    // Refused reads return 0 and write nothing. 20 is the copy command, which can be written but
    // not read; 17 and 18 are refused here although writes report them as changed.
    for (int32_t id : {0, 6, 17, 18, 20, 52, 1000}) {
        uint8_t buffer[16];
        std::memset(buffer, 0x77, sizeof buffer);
        EXPECT_EQ(a.ops().GetParameter(a.effect, id, buffer), 0) << id;
        EXPECT_EQ(buffer[0], 0x77) << id;
    }
    // No samples have been processed yet.
    EXPECT_EQ(a.GetDouble(PARAM_OVERALL_LEVEL), 0.0);
}

// Checks what each write stores and which ids it reports, in order. The list is cleared between
// groups so that each comparison covers only the writes just above it.
TEST(AnalyzerParameters, WritesReportChanges) {
    FakeHost host;
    Analyzer a(&host);

    // 250 is limited to 200. The level's own id comes first, then 18 and 17.
    a.SetDouble(PARAM_DBSPL_LEVEL, 250.0);
    EXPECT_EQ(a.GetDouble(PARAM_DBSPL_LEVEL), 200.0);
    EXPECT_EQ(host.changed, (std::vector<int32_t>{10, 18, 17}));
    host.changed.clear();
    // An equal value drops the report of id 10, but 18 and 17 are still sent.
    a.SetDouble(PARAM_DBSPL_LEVEL, 200.0);
    EXPECT_EQ(host.changed, (std::vector<int32_t>{18, 17}));

    host.changed.clear();
    // 1.5 is limited to 1.0 and reported once; writing 1.0 again equals the stored value and stays
    // silent.
    a.SetDouble(PARAM_SMOOTHING, 1.5);
    EXPECT_EQ(a.GetDouble(PARAM_SMOOTHING), 1.0);
    a.SetDouble(PARAM_SMOOTHING, 1.0);
    EXPECT_EQ(host.changed, (std::vector<int32_t>{5}));

    host.changed.clear();
    a.SetByte(PARAM_SPL_DISPLAY, 1);
    EXPECT_EQ(a.GetInt(PARAM_SPL_DISPLAY), 1);
    // A byte of 2 reads back as off. Both writes change the setting, so each sends 12, 18 and 17.
    a.SetByte(PARAM_SPL_DISPLAY, 2);
    EXPECT_EQ(a.GetInt(PARAM_SPL_DISPLAY), 0);
    EXPECT_EQ(host.changed, (std::vector<int32_t>{12, 18, 17, 12, 18, 17}));

    host.changed.clear();
    a.SetByte(PARAM_PHASE_UNWRAP, 0);
    // Starts at a value the switch cannot have been given, so reading 0 shows that the effect
    // wrote it.
    uint8_t unwrap = 9;
    a.ops().GetParameter(a.effect, PARAM_PHASE_UNWRAP, &unwrap);
    EXPECT_EQ(unwrap, 0);
    EXPECT_EQ(host.changed, (std::vector<int32_t>{13}));

    // Windows and weightings clamp; writing the current value changes nothing.
    host.changed.clear();
    // 12 is limited to 8 and reported; the write of 8 that follows matches the stored code, so id
    // 2 appears once in the list.
    a.SetInt(PARAM_WINDOW, 12);
    EXPECT_EQ(a.GetInt(PARAM_WINDOW), 8);
    a.SetInt(PARAM_WINDOW, 8);
    a.SetInt(PARAM_WEIGHTING, -3);
    EXPECT_EQ(a.GetInt(PARAM_WEIGHTING), 0);
    a.SetInt(PARAM_WEIGHTING, 4);
    EXPECT_EQ(a.GetInt(PARAM_WEIGHTING), 3);
    // An out-of-range code differs from the stored one, so it is applied and reported even
    // when clamping lands on the current code.
    EXPECT_EQ(host.changed, (std::vector<int32_t>{2, 3, 3}));

    // Read-only and unknown ids change nothing.
    host.changed.clear();
    // The ids cover the measured level 9, the three labels 11, 21 and 23, and others that take no
    // write.
    for (int32_t id : {9, 11, 21, 23, 50, 51, 99})
        a.SetDouble(id, 5.0);
    EXPECT_TRUE(host.changed.empty());
    EXPECT_EQ(a.GetDouble(PARAM_DBFS_LEVEL), 0.0);
}

TEST(AnalyzerParameters, FftSizeResizesTheSpectrumPins) {
    FakeHost host;
    Analyzer a(&host);
    // A size is turned into a power of two between 2 and 131072: 3000 becomes 4096. As 4096 is
    // also the default, that first row shows that the written value is compared before it is
    // adjusted, so it still counts as a change.
    struct {
        int32_t value, n;
    } cases[] = {{3000, 4096}, {200000, 131072}, {1, 2}, {1024, 1024}};
    for (auto c : cases) {
        host.changed.clear();
        a.SetInt(PARAM_FFT_SIZE, c.value);
        EXPECT_EQ(a.GetInt(PARAM_FFT_SIZE), c.n) << c.value;
        EXPECT_EQ(Count(host.changed, PARAM_FFT_SIZE), 1);
        // N points give N / 2 + 1 bins from 0 to half the sample rate: 1024 gives 513, and the
        // smallest size, 2, gives 2. Both spectrum pins and the stored magnitudes must follow
        // together.
        EXPECT_EQ(host.outputs[2].count, c.n / 2 + 1);
        EXPECT_EQ(host.outputs[3].capacity, c.n / 2 + 1);
        EXPECT_EQ(a.plugin()->Magnitude().size(), static_cast<size_t>(c.n / 2 + 1));
    }
    host.changed.clear();
    // The last row left the size at 1024, so this write matches it and reports nothing.
    a.SetInt(PARAM_FFT_SIZE, 1024);
    EXPECT_TRUE(host.changed.empty());
}

TEST(AnalyzerParameters, BandDivisionRebuildsTheBank) {
    FakeHost host;
    Analyzer a(&host);
    // Code 0 is whole octaves with 10 bands; changing the division must also resize the spectrum
    // pin at the host, or its buffer would not fit the bank.
    a.SetInt(PARAM_BAND_DIVISION, 0);
    EXPECT_EQ(a.plugin()->BandCountNow(), 10);
    EXPECT_EQ(host.outputs[1].count, 10);
    a.SetInt(PARAM_BAND_DIVISION, 7);
    // Code 7 is stored as the division, but the band count still reads 10 after it, so a count
    // above 0 does not mean that bands are in use.
    EXPECT_EQ(a.GetInt(PARAM_BAND_DIVISION), 7);
    EXPECT_EQ(a.plugin()->BandCountNow(), 10);
    a.SetInt(PARAM_BAND_DIVISION, 1);
    EXPECT_EQ(a.plugin()->BandCountNow(), 31);
    EXPECT_EQ(host.outputs[1].count, 31);
    EXPECT_EQ(host.outputs[1].capacity, 31);
    // The three accepted writes 0, 7 and 1 report once each.
    EXPECT_EQ(Count(host.changed, PARAM_BAND_DIVISION), 3);
    host.changed.clear();
    // An unknown code is dropped, not limited to the nearest valid one as windows and weightings
    // are, so division 1 stays.
    a.SetInt(PARAM_BAND_DIVISION, 9); // no such division
    EXPECT_EQ(a.GetInt(PARAM_BAND_DIVISION), 1);
    EXPECT_TRUE(host.changed.empty());
    a.SetInt(PARAM_BAND_DIVISION, 6);
    EXPECT_EQ(a.plugin()->BandCountNow(), 960);
}

// The sound level is declared disabled. Switching calibration on enables it at the host and
// switching it off disables it again, through one update each.
TEST(AnalyzerParameters, CalibrationSwitchEnablesTheSoundLevel) {
    FakeHost host;
    Analyzer a(&host);
    a.SetByte(PARAM_CALIBRATION, 1);
    a.SetByte(PARAM_CALIBRATION, 0);
    // Both updates must exist before the loop indexes them.
    ASSERT_EQ(host.updates.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(host.updates[i].first, static_cast<int32_t>(PARAM_UPDATE_ENABLED));
        EXPECT_EQ(host.updates[i].second.id, PARAM_DBSPL_LEVEL);
        EXPECT_EQ(host.updates[i].second.enabled, i == 0 ? 1 : 0);
    }
    EXPECT_EQ(Count(host.changed, PARAM_CALIBRATION), 2);
}

// Offers each format by two routes, the parameter write and PinFormatChanged, and expects the same
// decision from both. Acceptance is read from the host's records, since the effect passes an
// accepted format on to them.
TEST(AnalyzerParameters, PinTypeAcceptsSampleFormats) {
    // A sample format is accepted only together with the counted flag: double with it passes,
    // double alone does not. Bytes are refused, and so is a count of 1, while 2 is enough.
    struct {
        uint32_t flags;
        int32_t count;
        bool accepted;
    } cases[] = {
        {PIN_FMT_AUDIO, 256, true},
        {PIN_FMT_COUNTED | PIN_FMT_DOUBLE, 64, true},
        {PIN_FMT_COUNTED | PIN_FMT_FLOAT, 64, true},
        {PIN_FMT_COUNTED | PIN_FMT_INT32, 2, true},
        {PIN_FMT_COUNTED | PIN_FMT_INT16, 64, true},
        {PIN_FMT_COUNTED | PIN_FMT_INT16, 1, false},
        {PIN_FMT_DOUBLE, 64, false},
        {PIN_FMT_COUNTED | PIN_FMT_BYTE, 64, false},
    };
    for (auto c : cases) {
        // A new host for each row, so a refused format is compared with the untouched starting
        // record and not with one accepted earlier.
        FakeHost host;
        Analyzer a(&host);
        PinRecord r{};
        r.flags = c.flags;
        r.count = r.capacity = c.count;
        a.ops().SetParameter(a.effect, PARAM_PIN_TYPE, &r, 0);
        EXPECT_EQ(host.input.flags == c.flags, c.accepted) << c.flags << "/" << c.count;
        // The pass-through output carries the input's samples, so it takes the same format or
        // keeps its own along with the input.
        EXPECT_EQ(host.outputs[0].flags == c.flags, c.accepted);
        EXPECT_EQ(Count(host.changed, PARAM_PIN_TYPE), c.accepted ? 1 : 0);
        if (c.accepted) {
            // The offered record leaves this field 0, so the 1 is put there by the effect: the
            // input stays a pin that must be connected whatever a caller offers.
            EXPECT_EQ(host.input.mustBeConnected, 1);
        }

        // A second pair keeps this route apart from the first, whose host already holds the
        // accepted format.
        FakeHost offered;
        Analyzer b(&offered);
        // The result is 0 for accepted and refused formats alike, so only the host's record tells
        // them apart.
        EXPECT_EQ(b.ops().PinFormatChanged(b.effect, 0, 0, &r), 0);
        EXPECT_EQ(offered.input.flags == c.flags, c.accepted);
        EXPECT_EQ(b.ops().PinFormatChanged(b.effect, 1, 0, &r), 0);
    }
}

// The last argument of both calls names the streamer. Values given for streamer 2 are ignored
// without a report; the same values for streamer 1 are taken.
TEST(AnalyzerParameters, StreamFormatChangesOnlyForStreamerOne) {
    FakeHost host;
    Analyzer a(&host);
    a.ops().SetFrameSize(a.effect, 1024, 2);
    EXPECT_TRUE(host.changed.empty());
    a.ops().SetFrameSize(a.effect, 1024, 1);
    // A new frame size is reported as a change of the pin type, because the count in the input's
    // record follows it.
    EXPECT_EQ(host.changed, (std::vector<int32_t>{PARAM_PIN_TYPE}));
    PinRecord r{};
    a.ops().GetPinInfo(a.effect, 0, 0, &r);
    EXPECT_EQ(r.count, 1024);

    a.ops().SetSampleRate(a.effect, 32000, 2);
    EXPECT_EQ(a.plugin()->SampleRate(), 48000);
    a.ops().SetSampleRate(a.effect, 32000, 1);
    EXPECT_EQ(a.plugin()->SampleRate(), 32000);
    // The counters run from creation on, so the whole test, with the accepted frame size and rate,
    // takes the lock once and releases it once.
    EXPECT_EQ(host.locks, 1);
    EXPECT_EQ(host.unlocks, 1);
    // The top third-octave band now lies above half the rate and passes nothing.
    EXPECT_EQ(a.plugin()->BandTaps(30)[0], 0.0);
}

// The host passes a direction through the pointer and gets back the value one step away. Only the
// sign counts: from 0, a direction of -2 gives -1, and 0 returns the current value. Display limits
// move by 1, smoothing by 0.05.
TEST(AnalyzerParameters, ParameterStepEvent) {
    FakeHost host;
    Analyzer a(&host);
    struct {
        int32_t id;
        double direction, expected;
    } cases[] = {
        {PARAM_DISPLAY_TOP, 1.0, 1.0},     {PARAM_DISPLAY_TOP, -2.0, -1.0}, {PARAM_DISPLAY_FLOOR, 1.0, -69.0},
        {PARAM_DISPLAY_FLOOR, 0.0, -70.0}, {PARAM_SMOOTHING, 1.0, 0.85},    {PARAM_SMOOTHING, -1.0, 0.75},
    };
    for (auto c : cases) {
        // A copy, because the call overwrites the direction with the resulting value.
        double d = c.direction;
        EXPECT_EQ(a.ops().OnEvent(a.effect, 2, 1, c.id, reinterpret_cast<intptr_t>(&d)), 1);
        EXPECT_NEAR(d, c.expected, 1e-12) << c.id;
    }
    // The event only proposes a value and stores nothing; that is why both smoothing rows start
    // from 0.8.
    EXPECT_EQ(a.GetDouble(PARAM_SMOOTHING), 0.8);
    double d = 1.0;
    // A parameter without steps returns 0 and leaves the direction in place, as the last check of
    // d confirms.
    EXPECT_EQ(a.ops().OnEvent(a.effect, 2, 1, PARAM_WINDOW, reinterpret_cast<intptr_t>(&d)), 0);
    EXPECT_EQ(a.ops().OnEvent(a.effect, 1, 1, 1, 0), 0);
    EXPECT_EQ(a.ops().OnEvent(a.effect, 1, 2, 1, 0), 0);
    EXPECT_EQ(d, 1.0);
}
