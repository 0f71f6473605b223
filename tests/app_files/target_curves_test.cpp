// Target curves: built-in names, the current and the older file form, and refusals.
#include "tests/app/app_fixture.h"

#include "model/setup/body_io.h"
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace apptest;

namespace {

using testfiles::ReadAll;
using testfiles::WithDouble;
using testfiles::WriteAll;

// Runs each test against a real application object started in a temporary home. Tests save or
// write a .crv file into the curves folder, load it back by bare name, and then check the returned
// curve, the locked flag and the messages the application recorded.
class TargetCurves : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<RecordingApp>(mainWindow, Options(home));
        ASSERT_EQ(application->StartupResult(), 0);
        // Some tests write files here directly with WriteAll, before any save through the
        // application, so the folder has to exist first.
        std::filesystem::create_directories(application->CurvesFolder());
    }
    void TearDown() override {
        // The application goes before the window it was given; the pump then handles what is still
        // queued, so nothing carries over into the next test.
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    // SaveTargetCurve takes this full path while LoadTargetCurve takes only the name, so both must
    // lead to the same file.
    std::string CurvePath(const std::string& name) const {
        return application->CurvesFolder() + "/" + name + ".crv";
    }
    // The numbers of the recorded messages in order; an empty result means nothing was shown.
    std::vector<int> Messages() const {
        std::vector<int> out;
        for (const Event& e : application->Named("message"))
            out.push_back(e.a);
        return out;
    }

    // Declared first and so destroyed last, after the members that depend on it.
    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingApp> application;
};

// Frequency and gain differ in every section, so a swapped or shifted section shows up. Section 3,
// for example, has 100 * 4 = 400 and 0.5 * 3 - 3 = -1.5, the values Refusals searches for.
ParametricEq13 SampleCurve() {
    ParametricEq13 c;
    for (int i = 0; i < ParametricEq13::kSections; ++i)
        c.SetSection(2, 1, 100.0 * (i + 1), 0.5 * i - 3.0, 0.0, 1.5, 20.0, i);
    return c;
}

// Compares exactly, without a tolerance: the file stores doubles, so a round trip must not alter
// them. Bandwidth is not compared.
void ExpectSameSections(const ParametricEq13& a, const ParametricEq13& b) {
    for (int i = 0; i < ParametricEq13::kSections; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.sections[i].type, b.sections[i].type);
        EXPECT_EQ(a.sections[i].enabled, b.sections[i].enabled);
        EXPECT_EQ(a.sections[i].frequency, b.sections[i].frequency);
        EXPECT_EQ(a.sections[i].gain, b.sections[i].gain);
        EXPECT_EQ(a.sections[i].q, b.sections[i].q);
    }
}

TEST_F(TargetCurves, SavedCurveReadsBackUnlocked) {
    const ParametricEq13 saved = SampleCurve();
    ASSERT_EQ(application->SaveTargetCurve(CurvePath("mine"), saved), 1);
    // A 42-byte header and 13 sections of 48 bytes: 42 + 624 = 666. Refusals relies on the same
    // layout.
    EXPECT_EQ(ReadAll(CurvePath("mine")).size(), 666u);
    ParametricEq13 loaded;
    // Neither 0 nor 1, so the 0 expected below must have been written by the load.
    int locked = 5;
    ASSERT_EQ(application->LoadTargetCurve("mine", &locked, &loaded), 1);
    EXPECT_EQ(locked, 0);
    ExpectSameSections(loaded, saved);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TargetCurves, BuiltInNames) {
    ParametricEq13 curve;
    // The default q, kept because loading this built-in curve must leave section 0 with it.
    const double q0 = curve.sections[0].q;
    int locked = 0;
    ASSERT_EQ(application->LoadTargetCurve("KTR - R", &locked, &curve), 1);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(curve.sections[7].frequency, 1031.699);
    EXPECT_EQ(curve.sections[7].gain, 1.2);
    EXPECT_EQ(curve.sections[7].q, 0.367);
    EXPECT_EQ(curve.sections[0].q, q0);
    // Another letter case is a file name; without the file nothing happens.
    ParametricEq13 other;
    EXPECT_EQ(application->LoadTargetCurve("KTR - r", &locked, &other), 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TargetCurves, OlderForm) {
    Bytes b = {'C', 'R', 'V', '-', 'D', 'O', 'R', 'E', '2', 0x7F};
    std::vector<uint8_t> rest;
    BodyWriter out(rest);
    for (int v : {1, 0, 0, 200})
        out.Int(v);
    // The writer appends straight to the vector, so this single byte lands between the integers
    // and the doubles.
    rest.push_back(1); // locked
    for (int i = 0; i < 13; ++i) {
        out.Double(50.0 * (i + 1));
        out.Double(-1.0 * i);
        out.Double(0.7);
    }
    b.insert(b.end(), rest.begin(), rest.end());
    WriteAll(CurvePath("old"), b);
    ParametricEq13 curve;
    int locked = 0;
    ASSERT_EQ(application->LoadTargetCurve("old", &locked, &curve), 1);
    EXPECT_EQ(locked, 1);
    // This form stores only three doubles per section. The type follows from the position (0 for
    // the first, 1 for the last, 2 between) and the bandwidth becomes 20.
    EXPECT_EQ(curve.sections[0].type, 0);
    EXPECT_EQ(curve.sections[5].type, 2);
    EXPECT_EQ(curve.sections[12].type, 1);
    EXPECT_EQ(curve.sections[12].frequency, 650.0);
    EXPECT_EQ(curve.sections[3].gain, -3.0);
    EXPECT_EQ(curve.sections[3].bandwidth, 20.0);
}

// Refused files show their message and leave the caller's curve as it was; a count above
// the curve's 13 sections is refused.
TEST_F(TargetCurves, Refusals) {
    ASSERT_EQ(application->SaveTargetCurve(CurvePath("good"), SampleCurve()), 1);
    const Bytes good = ReadAll(CurvePath("good"));
    struct Case {
        const char* what;
        Bytes bytes;
        int message;
    };
    Bytes newer = good;
    newer[36] = 0xFF, newer[37] = 0x7F; // build far above the program's
    Bytes count = good;
    count[41] = 14;
    // Grown to the full 42 + 672 = 714 bytes, so the count itself is refused and not a short file.
    count.resize(42 + 14 * 48, 0);
    Bytes wrong = good;
    wrong[0] = 'W';
    // Losing the last 10 bytes cuts into the sections and gives message 10; 30 bytes end inside
    // the header and give 11. The value -1e300 is a finite double but lies outside the float
    // range.
    const std::vector<Case> cases = {
        {"newer program", newer, 12},
        {"count above 13", count, 11},
        {"wrong magic", wrong, 11},
        {"cut short", Bytes(good.begin(), good.end() - 10), 10},
        {"header only", Bytes(good.begin(), good.begin() + 30), 11},
        // Values no curve holds: the editor lost the band and the chart drew nothing for it.
        {"gain not a number", WithDouble(good, -1.5, std::nan("")), 11},
        {"frequency infinite", WithDouble(good, 400.0, HUGE_VAL), 11},
        {"gain beyond a float", WithDouble(good, -1.5, -1e300), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(CurvePath("case"), c.bytes);
        // Drops the previous case's message, so exactly one is expected per case.
        application->events.clear();
        ParametricEq13 curve;
        const ParametricEq13 before = curve;
        int locked = 7;
        EXPECT_EQ(application->LoadTargetCurve("case", &locked, &curve), 0);
        EXPECT_EQ(Messages(), std::vector<int>{c.message});
        EXPECT_NE(application->texts.back().find(u"case.crv"), std::u16string::npos) << "the file is named";
        EXPECT_EQ(locked, 7);
        ExpectSameSections(curve, before);
    }
}

// The older form is refused alike for a value that is no number.
TEST_F(TargetCurves, OlderFormWithAValueThatIsNoNumberIsRefused) {
    Bytes b = {'C', 'R', 'V', '-', 'D', 'O', 'R', 'E', '2', 0x7F};
    BodyWriter out(b);
    for (int v : {1, 0, 0, 200})
        out.Int(v);
    b.push_back(0);
    for (int i = 0; i < 13; ++i) {
        out.Double(50.0 * (i + 1));
        // Only section 3's gain is infinite; the three sections before it are valid, yet the whole
        // file must be refused.
        out.Double(i == 3 ? -HUGE_VAL : 0.0);
        out.Double(0.7);
    }
    WriteAll(CurvePath("old"), b);
    ParametricEq13 curve;
    EXPECT_EQ(application->LoadTargetCurve("old", nullptr, &curve), 0);
    EXPECT_EQ(Messages(), std::vector<int>{11});
    EXPECT_EQ(curve.sections[3].gain, ParametricEq13().sections[3].gain);
}

} // namespace
