/*
 * Tests microphone calibration in three stages: text is parsed into frequency and value points,
 * the points are mapped to one value per fixed band, and a MicCalibration object does both for a
 * file that is chosen or remembered. The parse and map tests work on strings and vectors in
 * memory, while the load tests use real temporary files and a settings store redirected to a
 * temporary folder. The object reaches its chooser, its error report and its path display through
 * callbacks into the fixture, so a test sets the choice before Load and then checks the path,
 * values, report count and stored setting.
 */
#include "measure/mic_calibration.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/settings.h"
#include "base/utf16.h"
#include "tests/support/temp_folder.h"

using measure::kMicCalibrationBands;
using measure::kMicCalibrationFrequencies;
using measure::MicCalibration;
using measure::MicCalibrationPoint;

namespace {

// Values are read at single precision, so expectations are written as floats.
struct FloatPoint {
    float frequency;
    float value;
};

// Narrowing a double that was read at single precision gives the same float back, so the tables
// can compare exactly with literals such as 10.054f and need no tolerance.
std::vector<FloatPoint> AsFloats(const std::vector<MicCalibrationPoint>& points) {
    std::vector<FloatPoint> out;
    for (const MicCalibrationPoint& p : points)
        out.push_back({static_cast<float>(p.frequency), static_cast<float>(p.value)});
    return out;
}

std::string Dump(const std::vector<FloatPoint>& points) {
    std::string s;
    for (const FloatPoint& p : points)
        s += "(" + std::to_string(p.frequency) + ", " + std::to_string(p.value) + ") ";
    return s;
}

// A third-octave file: every nominal frequency with value band/4 - 3 (exact in binary).
std::string NominalFile(const std::string& sep, const std::string& eol) {
    // std::to_string prints six decimals, which is enough for quarters: band 1 is written as
    // -2.750000, so the value survives the trip through text unchanged.
    std::string text;
    for (int b = 0; b < kMicCalibrationBands; ++b)
        text += std::to_string(kMicCalibrationFrequencies[b]) + sep + std::to_string(b / 4.0 - 3) + eol;
    return text;
}

} // namespace

// The expected points also fix how the separator is found: a TAB in the header makes
// blank-separated rows yield nothing, while a header with only blanks does not stop TAB rows from
// being read. In the overlong cases, 600 filler bytes less the 512 skipped leave 88; as x's they
// form a single field and give no point, as blanks they are leading padding before "30 7", which
// is read.
TEST(MicCalibrationParse, TableOfFiles) {
    const std::string umikHeader = "\"Sens Factor =-1.217dB, SERNO: 7001234\"";
    struct Case {
        const char* name;
        std::string text;
        std::vector<FloatPoint> expected;
    } cases[] = {
        {"plain, blank, LF", "20 1.5\n25 -2\n", {{20, 1.5f}, {25, -2}}},
        {"plain, TAB, CRLF", "20\t1.5\r\n25\t-2\r\n", {{20, 1.5f}, {25, -2}}},
        {"plain, blank, no final line end", "20 1.5\n25 -2", {{20, 1.5f}, {25, -2}}},
        {"plain, TAB, CRLF, no final line end", "20\t1.5\r\n25\t-2", {{20, 1.5f}, {25, -2}}},
        {"CR only", "20 1\r25 2\r", {{20, 1}, {25, 2}}},
        {"UMIK-style header, TAB, CRLF",
         umikHeader + "\r\n10.054\t-0.8\r\n20.5\t0.25\r\n19999.9\t-3.117\r\n",
         {{10.054f, -0.8f}, {20.5f, 0.25f}, {19999.9f, -3.117f}}},
        {"UMIK-style header, TAB, LF, no final line end",
         umikHeader + "\n10.054\t-0.8\n20.5\t0.25",
         {{10.054f, -0.8f}, {20.5f, 0.25f}}},
        {"UMIK-style header, blank separated",
         umikHeader + "\n10 -0.8\n20 0.25\n",
         {{10, -0.8f}, {20, 0.25f}}},
        {"column names with a TAB", "Freq(Hz)\tdB\n20\t1\n25\t2\n", {{20, 1}, {25, 2}}},
        {"title and note lines", "My microphone\nSensitivity -36 dB\n20 1\n", {{20, 1}}},
        {"TAB header, blank-separated data", "Freq\tdB\n20 1\n25 2\n", {}},
        {"negative and zero frequency skipped", "-20 3\n0 4\n20 1\n", {{20, 1}}},
        {"repeated blanks, extra fields ignored", "  20   1.5   90 \n", {{20, 1.5f}}},
        {"TAB with padded fields", "20\t +1.5\t90\n", {{20, 1.5f}}},
        {"value that is no number reads 0", "20 abc\n", {{20, 0}}},
        {"one field only", "20\n25 2\n", {{25, 2}}},
        {"empty file", "", {}},
        {"line ends only", "\r\n\r\n\n", {}},
        // No line end within 512 bytes: those bytes are skipped and the rest of the line is read
        // as a line of its own (here a single field).
        {"overlong line", std::string(600, 'x') + "\n20 1\n", {{20, 1}}},
        {"overlong last line without end", "20 1\n" + std::string(600, ' ') + "30 7", {{20, 1}, {30, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FloatPoint> got = AsFloats(measure::ParseMicCalibrationPoints(c.text));
        // A wrong count must stop here, because the loop below indexes the expected list by the
        // parsed size; the dump shows what was parsed instead.
        ASSERT_EQ(got.size(), c.expected.size()) << Dump(got);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frequency, c.expected[i].frequency) << i;
            EXPECT_EQ(got[i].value, c.expected[i].value) << i;
        }
    }
}

TEST(MicCalibrationParse, ThirtyOneNominalLinesGiveThoseValues) {
    for (const char* sep : {"\t", " "}) {
        for (const char* eol : {"\r\n", "\n"}) {
            SCOPED_TRACE(std::string("sep ") + (sep[0] == '\t' ? "TAB" : "blank") +
                         (eol[0] == '\r' ? " CRLF" : " LF"));
            auto values =
                measure::MapMicCalibration(measure::ParseMicCalibrationPoints(NominalFile(sep, eol)));
            // Each point lies exactly on its band's frequency, so this holds only if a point at
            // the band counts as well as one above it; otherwise band 0 would read -2.75 from band
            // 1 instead of -3.
            for (int b = 0; b < kMicCalibrationBands; ++b)
                EXPECT_EQ(values[b], b / 4.0 - 3) << kMicCalibrationFrequencies[b];
        }
    }
}

TEST(MicCalibrationMap, BandsTakeTheFirstPointAtOrAbove) {
    // 3150 listed instead of 3200: the 3200 band takes the next point above (4000).
    std::vector<MicCalibrationPoint> third;
    // Each point's value is its own index, so a mapped value tells which point the band took.
    for (int b = 0; b < kMicCalibrationBands; ++b)
        third.push_back({b == 22 ? 3150.0 : kMicCalibrationFrequencies[b], static_cast<double>(b)});
    auto values = measure::MapMicCalibration(third);
    EXPECT_EQ(values[21], 21); // 2500
    EXPECT_EQ(values[22], 23); // 3200 <- 4000
    EXPECT_EQ(values[23], 23);

    // Points only up to 16000: the 20000 band repeats the 16000 value.
    third.pop_back();
    values = measure::MapMicCalibration(third);
    EXPECT_EQ(values[29], 29);
    // No point is left at or above this band, so the last one in the list, index 29, serves it.
    EXPECT_EQ(values[30], 29);

    // 10 and 22 Hz: 20 Hz takes 22 Hz's value, no interpolation; every band above repeats it.
    values = measure::MapMicCalibration({{10, -5}, {22, 2}});
    for (int b = 0; b < kMicCalibrationBands; ++b)
        EXPECT_EQ(values[b], 2) << kMicCalibrationFrequencies[b];

    // Nothing below the first band's value but above: the first band is 0 only without points.
    values = measure::MapMicCalibration({});
    for (double v : values)
        EXPECT_EQ(v, 0.0);
}

namespace {

class MicCalibrationLoadTest : public ::testing::Test {
protected:
    // Each test gets its own empty settings folder, so the user's real calibration path is neither
    // read nor overwritten. The temporary string may die after the call because setenv copies it.
    void SetUp() override { setenv("XDG_CONFIG_HOME", (config_ / "").c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    std::string Write(const std::string& name, const std::string& text) {
        std::string path = files_ / name;
        // Binary mode keeps CR LF as written, and the unnamed stream closes at the end of this
        // statement, so the content is on file before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Setting() {
        char16_t buffer[300] = {};
        GetRegistryString(u"MicCalibPath", buffer, 300);
        return Utf16ToUtf8(buffer);
    }
    // The callbacks hold the fixture's this and read choice_ when called, so a test may change the
    // choice between loads on one object, but the object must not outlive the fixture.
    MicCalibration Make() {
        return MicCalibration([this] { return choice_; }, [this] { ++reports_; },
                              [this](const std::string& p) { shown_ = p; });
    }

    TempFolder config_, files_;
    // An empty optional plays the user cancelling the chooser.
    std::optional<std::string> choice_;
    int reports_ = 0;
    // Starts as a text no test expects, so that a display cleared with "" can be told from one
    // never called.
    std::string shown_ = "unset";
};

} // namespace

TEST_F(MicCalibrationLoadTest, ChosenFileIsLoadedRememberedAndReadAtStart) {
    std::string path = Write("mic.txt", NominalFile("\t", "\r\n"));
    MicCalibration cal = Make();
    choice_ = path;
    EXPECT_EQ(cal.Load(true), MicCalibration::LoadResult::Loaded);
    EXPECT_EQ(cal.Path(), path);
    EXPECT_EQ(shown_, path);
    EXPECT_EQ(Setting(), path);
    // Band 17 reads 4.25 - 3 = 1.25, which shows that the values were mapped and not just the path
    // kept.
    EXPECT_EQ(cal.Values()[17], 17 / 4.0 - 3);

    // The next start reads it back from the setting.
    MicCalibration again = Make();
    again.LoadFromSettings();
    EXPECT_EQ(again.Path(), path);
    EXPECT_EQ(again.Values(), cal.Values());
    EXPECT_EQ(reports_, 0);

    // Cancelling the chooser changes nothing.
    choice_.reset();
    EXPECT_EQ(again.Load(true), MicCalibration::LoadResult::Cancelled);
    EXPECT_EQ(again.Path(), path);
    EXPECT_EQ(again.Values(), cal.Values());

    // Clearing erases the stored setting too, or the next start would load the file again.
    again.Clear();
    EXPECT_EQ(again.Path(), "");
    EXPECT_EQ(Setting(), "");
    for (double v : again.Values())
        EXPECT_EQ(v, 0.0);
}

TEST_F(MicCalibrationLoadTest, FileWithoutPointsReportsAndForgetsThePath) {
    std::string good = Write("good.txt", "20 1\n");
    std::string bad = Write("bad.txt", "Freq\tdB\n20 1\n25 2\n");
    MicCalibration cal = Make();
    choice_ = good;
    // A good file is loaded first, so the empty path and zero values below prove that the earlier
    // calibration was dropped rather than never set.
    ASSERT_EQ(cal.Load(true), MicCalibration::LoadResult::Loaded);
    choice_ = bad;
    EXPECT_EQ(cal.Load(true), MicCalibration::LoadResult::NoPoints);
    EXPECT_EQ(reports_, 1);
    EXPECT_EQ(cal.Path(), "");
    EXPECT_EQ(shown_, "");
    EXPECT_EQ(Setting(), "");
    for (double v : cal.Values())
        EXPECT_EQ(v, 0.0);
}

TEST_F(MicCalibrationLoadTest, MissingFileAtStartClearsQuietlyAndKeepsTheSetting) {
    std::string gone = files_ / "gone.txt";
    ASSERT_EQ(SetRegistryString(u"MicCalibPath", Utf8ToUtf16(gone).c_str()), 0);
    MicCalibration cal = Make();
    cal.LoadFromSettings();
    EXPECT_EQ(cal.Path(), "");
    EXPECT_EQ(shown_, "");
    EXPECT_EQ(reports_, 0);
    // Unlike a file that holds no points, a missing file leaves the setting alone, so a later
    // start tries the same path again.
    EXPECT_EQ(Setting(), gone);
    for (double v : cal.Values())
        EXPECT_EQ(v, 0.0);

    // No setting at all: nothing loaded, nothing reported.
    MicCalibration none = Make();
    ASSERT_EQ(SetRegistryString(u"MicCalibPath", u""), 0);
    none.LoadFromSettings();
    EXPECT_EQ(none.Path(), "");
    EXPECT_EQ(reports_, 0);
}

// The setting may name anything: a device that never ends, a pipe nobody writes to, a
// folder or a huge file. Each is refused at once as holding no point, at the start as
// when chosen; a regular file at the size bound still loads.
TEST_F(MicCalibrationLoadTest, OnlyRegularFilesUpToTheBoundAreRead) {
    const std::string fifo = files_ / "pipe.txt";
    // Opening a pipe for reading normally blocks until a writer appears, so if the file type were
    // not checked first, this case would hang rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = files_ / "folder.txt";
    std::filesystem::create_directory(folder);
    // Sparse: a valid first line, then zeros up to one byte past the bound.
    const std::string huge = Write("huge.txt", "20 1\n");
    // Growing the file fills it with zeros after the valid line, so only its size can be the
    // reason for refusing it. The cast comes before the addition, so the sum is made in the wide
    // type.
    std::filesystem::resize_file(huge, static_cast<uintmax_t>(measure::kMaxMicCalibrationBytes) + 1);
    for (const std::string& path : {std::string("/dev/zero"), fifo, folder, huge}) {
        SCOPED_TRACE(path);
        reports_ = 0;
        // Written anew on each pass, because the refusal in the pass before erased the setting;
        // the report count is reset for the same reason of shared fixture state.
        ASSERT_EQ(SetRegistryString(u"MicCalibPath", Utf8ToUtf16(path).c_str()), 0);
        MicCalibration cal = Make();
        cal.LoadFromSettings();
        EXPECT_EQ(cal.Path(), "");
        EXPECT_EQ(reports_, 1);
        EXPECT_EQ(Setting(), "");
        for (double v : cal.Values())
            EXPECT_EQ(v, 0.0);
        choice_ = path;
        EXPECT_EQ(cal.Load(true), MicCalibration::LoadResult::NoPoints);
    }

    const std::string atBound = Write("bound.txt", "20 1\n");
    std::filesystem::resize_file(atBound, static_cast<uintmax_t>(measure::kMaxMicCalibrationBytes));
    choice_ = atBound;
    MicCalibration cal = Make();
    EXPECT_EQ(cal.Load(true), MicCalibration::LoadResult::Loaded);
    // The 20 Hz point is still found with zeros filling the rest of the file, so the bound itself
    // is an accepted size.
    EXPECT_EQ(cal.Values()[0], 1.0);
}
