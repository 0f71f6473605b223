// The clipboard export: the text's layout and that it reaches the clipboard from its own thread.

#include <gtest/gtest.h>

#include <sstream>

#include "analyzer/export_text.h"
#include "platform/clipboard/clipboard.h"
#include "tests/analyzer/fake_host.h"

using namespace analyzer;

namespace {

// Splits at CRLF and keeps empty lines, so "a\r\n\r\nb\r\n" gives "a", "" and "b"; the final CRLF
// adds no entry. A tail without CRLF fails the expectation and is left out of the result.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends with CRLF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class ClipboardTest : public ::testing::Test {
protected:
    // The sink is set before a test body creates its analyzer and cleared after the body's locals
    // are destroyed, so the recorder is in place for the analyzer's whole life.
    void SetUp() override { plat::SetClipboardSink(&recorder); }
    void TearDown() override { plat::SetClipboardSink(nullptr); }
    plat::ClipboardRecorder recorder;
};

} // namespace

TEST_F(ClipboardTest, ThirdOctavesAndSpectrumAt48k) {
    FakeHost host;
    Analyzer a(&host);
    a.ops().Start(a.effect);
    a.Feed(Tones(2 * 4096, 48000, {{0.5, 1000.0}}));
    uint8_t any = 1;
    a.ops().SetParameter(a.effect, PARAM_COPY_TO_CLIPBOARD, &any, 0);
    ASSERT_TRUE(recorder.WaitForTexts(1, 5000));
    std::string text = recorder.Texts()[0];
    std::vector<std::string> lines = Lines(text);
    // 31 third-octave bands, the empty line and the heading, then bins 0 to 2048 of the 4096-point
    // transform.
    ASSERT_EQ(lines.size(), 31u + 2 + 2049);
    // Band i is centred at 1000 * 2^((i - 17) / 3) Hz: band 0 gives 19.686 and band 17 gives 1000.
    EXPECT_EQ(lines[0].rfind("19.686\t", 0), 0u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "1000.000\t%.3f", a.plugin()->BandLevels()[17]);
    EXPECT_EQ(lines[17], expected);
    EXPECT_EQ(lines[31], "");
    EXPECT_EQ(lines[32], "FFT magnitude");
    EXPECT_EQ(lines[33].rfind("0.000\t", 0), 0u);
    std::snprintf(expected, sizeof expected, "1000.000\t%.3f",
                  a.plugin()->Magnitude()[1000 * 4096 / 48000 + 0]);
    EXPECT_EQ(lines.back().rfind("24000.000\t", 0), 0u);
    // Bin k sits at k fs / N.
    std::snprintf(expected, sizeof expected, "%.3f\t%.3f", 85 * 48000.0 / 4096, a.plugin()->Magnitude()[85]);
    // Bin 85 is at 996.094 Hz; the bins begin at index 33, after 31 bands and two lines, so it
    // stands at 118.
    EXPECT_EQ(lines[33 + 85], expected);
}

TEST_F(ClipboardTest, NoneDivisionStartsWithTheEmptyLine) {
    FakeHost host;
    Analyzer a(&host);
    a.SetInt(PARAM_BAND_DIVISION, 7);
    a.SetInt(PARAM_FFT_SIZE, 128);
    uint8_t any = 0;
    a.ops().SetParameter(a.effect, PARAM_COPY_TO_CLIPBOARD, &any, 0);
    // The texts are read next without waiting, so the export must have arrived once this call
    // returns.
    a.plugin()->FinishExport();
    ASSERT_EQ(recorder.Texts().size(), 1u);
    // With no bands listed, the separating line comes first. 48000 / 128 puts the bins 375 Hz
    // apart, and as nothing was fed, bin 0 reads 0.
    EXPECT_EQ(recorder.Texts()[0].rfind("\r\nFFT magnitude\r\n0.000\t0.000\r\n375.000\t", 0), 0u);
}

// The largest offered size gives a text far longer than 200000 characters; it arrives whole.
TEST_F(ClipboardTest, LongestSpectrumArrivesWhole) {
    FakeHost host;
    Analyzer a(&host);
    a.SetInt(PARAM_FFT_SIZE, 32768);
    a.ops().Start(a.effect);
    std::vector<double> x = Tones(32768, 48000, {{1.0, 997.0}});
    a.Feed(x);
    // Three requests in a row must give three texts, none merged or dropped while an earlier one
    // is under way.
    for (int i = 0; i < 3; ++i) {
        uint8_t any = 1;
        a.ops().SetParameter(a.effect, PARAM_COPY_TO_CLIPBOARD, &any, 0);
    }
    ASSERT_TRUE(recorder.WaitForTexts(3, 5000));
    std::string text = recorder.Texts()[2];
    EXPECT_GT(text.size(), 200000u);
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 31u + 2 + 16385);
    EXPECT_EQ(lines.back().rfind("24000.000\t", 0), 0u);
}

TEST(AnalyzerExportText, FormatsEveryValueWithThreeDecimals) {
    ExportSnapshot s;
    s.bandDivision = 0;
    s.centres = {31.25, 62.5};
    s.levels = {-70.0, -1000.0};
    s.fftSize = 4;
    s.sampleRate = 44100;
    // Four points give three bins: 0, 11025 and 22050 Hz. 1.23456 rounds to 1.235, and -0.0004
    // keeps its sign as -0.000.
    s.magnitude = {-360.0, 1.23456, -0.0004};
    EXPECT_EQ(
        BuildExportText(s),
        "31.250\t-70.000\r\n62.500\t-1000.000\r\n\r\nFFT magnitude\r\n0.000\t-360.000\r\n11025.000\t1.235\r\n"
        "22050.000\t-0.000\r\n");
}
