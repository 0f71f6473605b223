// Target curves in the application: the list from the curve folder, selection, deletion,
// loading for drawing, imports (curve files and filter-settings text) and the names a curve
// file may have.
#include "measure/rew_filter_settings.h"
#include "measure/target_curve_list.h"

#include "model/setup/eq_records.h"
#include "tests/app/app_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>

using namespace apptest;
using measure::TargetCurveList;
namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) {
    return std::string(QHD_SOURCE_DIR) + "/tests/fixtures/measure/" + name;
}

class TargetCurves : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<RecordingApp>(mainWindow, Options(home));
        ASSERT_EQ(application->StartupResult(), 0);
        folder = application->CurvesFolder();
        application->events.clear();
    }
    void TearDown() override {
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    void Save(const std::string& name, double gainOfSection1 = 0.0) {
        ParametricEq13 curve;
        curve.sections[1].gain = gainOfSection1;
        curve.sections[1].Design();
        ASSERT_EQ(application->SaveTargetCurve(folder + "/" + name + ".crv", curve), 1);
    }
    size_t Messages() const { return application->Named("message").size(); }

    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingApp> application;
    std::string folder;
};

} // namespace

TEST_F(TargetCurves, ListHoldsTheBuiltInsThenTheCurveFiles) {
    TargetCurveList list(*application);
    list.Rebuild();
    ASSERT_EQ(list.Entries().size(), 4u);
    EXPECT_EQ(list.Entries()[0].name, "Flat");
    EXPECT_EQ(list.Entries()[3].id, 37123);
    EXPECT_EQ(list.Current().name, "KTR - U");

    Save("mine");
    std::ofstream(folder + "/upper.CRV") << "x";
    std::ofstream(folder + "/notes.txt") << "x";
    fs::create_directory(folder + "/folder.crv");
    list.Rebuild();
    std::set<std::string> names;
    std::set<int> ids;
    for (size_t i = 4; i < list.Entries().size(); ++i) {
        names.insert(list.Entries()[i].name);
        ids.insert(list.Entries()[i].id);
        EXPECT_EQ(list.Entries()[i].readOnly, 0);
    }
    EXPECT_EQ(names, (std::set<std::string>{"mine", "folder"}));
    EXPECT_EQ(ids, (std::set<int>{37125, 37126}));
}

TEST_F(TargetCurves, SelectAndDelete) {
    Save("first");
    TargetCurveList list(*application);
    ASSERT_TRUE(list.SelectByName("first"));
    EXPECT_EQ(list.Current().id, 37125);
    EXPECT_FALSE(list.SelectByName("First"));
    EXPECT_FALSE(list.SelectByName("nothing"));
    EXPECT_EQ(list.Current().name, "first");

    // A read-only current curve is never deleted.
    ASSERT_TRUE(list.Select(37122));
    list.DeleteCurrent();
    EXPECT_EQ(list.Entries().size(), 5u);

    // The first user curve deleted: its file goes and the entry before it becomes current.
    ParametricEq13 curve;
    ASSERT_TRUE(list.SelectByName("first"));
    ASSERT_EQ(list.LoadCurrent(&curve), 1); // takes the file's flag: not read-only
    list.DeleteCurrent();
    EXPECT_FALSE(fs::exists(folder + "/first.crv"));
    EXPECT_EQ(list.Current().id, 37123);
    EXPECT_EQ(list.Current().name, "KTR - J");

    // A current id the list lacks: nothing deleted, Flat current (not the last entry).
    Save("second");
    Save("third");
    ASSERT_TRUE(list.SelectByName("second"));
    ASSERT_EQ(list.LoadCurrent(&curve), 1);
    EXPECT_FALSE(list.Select(37199));
    list.DeleteCurrent();
    EXPECT_TRUE(fs::exists(folder + "/second.crv"));
    EXPECT_TRUE(fs::exists(folder + "/third.crv"));
    EXPECT_EQ(list.Current().id, 37120);
    EXPECT_EQ(list.Current().name, "Flat");
}

TEST_F(TargetCurves, DamagedFileGivesItsMessageOnce) {
    std::ofstream(folder + "/bad.crv") << "not a curve at all, but long enough to be read";
    TargetCurveList list(*application);
    ASSERT_TRUE(list.SelectByName("bad"));
    ParametricEq13 curve;
    for (int draw = 0; draw < 3; ++draw)
        EXPECT_EQ(list.LoadCurrent(&curve), 0);
    EXPECT_EQ(Messages(), 1u);

    // A changed file is read again; once good, it loads.
    std::ofstream(folder + "/bad.crv") << "still no curve, and now of another length";
    EXPECT_EQ(list.LoadCurrent(&curve), 0);
    EXPECT_EQ(Messages(), 2u);
    Save("bad", 4.0);
    EXPECT_EQ(list.LoadCurrent(&curve), 1);
    EXPECT_EQ(curve.sections[1].gain, 4.0);

    // Flat is no curve: nothing is read.
    ASSERT_TRUE(list.Select(37120));
    EXPECT_EQ(list.LoadCurrent(&curve), 0);
    EXPECT_EQ(Messages(), 2u);
}

TEST_F(TargetCurves, CurveNames) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"NewCurve", true},
        {"KTR - U (copy)", true},
        {"Wohnzimmer \xC3\xBC", true},
        {"..a", true},
        {std::string(251, 'x'), true},
        {"", false},
        {".", false},
        {"..", false},
        {"../escape", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {std::string("nul\0x", 5), false},
        {"del\x7F", false},
        {std::string(252, 'x'), false}, // with ".crv" past a file name's 255 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(measure::IsValidTargetCurveName(c.name), c.valid) << c.name;
}

TEST_F(TargetCurves, ImportCurveFileAsksBeforeReplacing) {
    TempFolder elsewhere;
    ParametricEq13 curve;
    curve.sections[2].gain = -3.0;
    curve.sections[2].Design();
    const std::string chosen = elsewhere.path() + "/Living room.crv";
    ASSERT_EQ(application->SaveTargetCurve(chosen, curve), 1);

    TargetCurveList list(*application);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kCurveFile, false),
              TargetCurveList::ImportResult::Imported);
    EXPECT_EQ(list.Current().name, "Living room");
    EXPECT_TRUE(fs::exists(folder + "/Living room.crv"));

    // A curve of that name exists: nothing is done until the user agrees.
    Save("Living room", 1.0);
    const auto before = fs::file_size(folder + "/Living room.crv");
    curve.sections[2].gain = -6.0;
    curve.sections[2].Design();
    ASSERT_EQ(application->SaveTargetCurve(chosen, curve), 1);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kCurveFile, false),
              TargetCurveList::ImportResult::AskReplace);
    ParametricEq13 kept;
    ASSERT_EQ(application->LoadTargetCurve("Living room", nullptr, &kept), 1);
    EXPECT_EQ(kept.sections[1].gain, 1.0);
    EXPECT_EQ(fs::file_size(folder + "/Living room.crv"), before);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kCurveFile, true),
              TargetCurveList::ImportResult::Imported);
    ASSERT_EQ(application->LoadTargetCurve("Living room", nullptr, &kept), 1);
    EXPECT_EQ(kept.sections[2].gain, -6.0);

    // A file whose name cannot be a curve file is refused with a message.
    const std::string odd = elsewhere.path() + "/bell\x07.crv";
    ASSERT_EQ(application->SaveTargetCurve(odd, curve), 1);
    EXPECT_EQ(list.Import(odd, TargetCurveList::kCurveFile, true), TargetCurveList::ImportResult::Refused);
    EXPECT_EQ(Messages(), 1u);
    EXPECT_FALSE(fs::exists(folder + "/bell\x07.crv"));
    EXPECT_EQ(list.Current().name, "Living room");
}

TEST_F(TargetCurves, ImportFilterSettingsAsACurve) {
    TargetCurveList list(*application);
    TempFolder elsewhere;
    const std::string chosen = elsewhere.path() + "/seat one.txt";
    fs::copy_file(Fixture("rew_point.txt"), chosen);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::Imported);
    EXPECT_EQ(list.Current().name, "seat one");
    ParametricEq13 curve;
    ASSERT_EQ(list.LoadCurrent(&curve), 1);
    EXPECT_EQ(curve.sections[1].frequency, 63.0);
    EXPECT_EQ(curve.sections[1].gain, -5.0);
    EXPECT_EQ(curve.sections[1].q, 4.0);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::AskReplace);

    // A text without a band line: nothing saved, nothing selected, no message.
    const std::string empty = elsewhere.path() + "/empty.txt";
    std::ofstream(empty) << "Filter Settings file\nNothing here\n";
    EXPECT_EQ(list.Import(empty, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::Nothing);
    EXPECT_FALSE(fs::exists(folder + "/empty.crv"));
    EXPECT_EQ(list.Current().name, "seat one");
    EXPECT_EQ(Messages(), 0u);
}

TEST(RewFilterSettings, FixturesBecomeTheBandsTheyDescribe) {
    struct Band {
        double f, g, q;
    };
    struct Case {
        std::string file;
        std::vector<Band> bands; // sections 1, 2 ...
    };
    const Case cases[] = {
        {"rew_point.txt",
         {{63, -5, 4},
          {125, 3.5, 1.41},
          {1000, -2.25, 0.707},
          {20, 12, 0.1},
          {20000, -15, 16},
          {2500, 0, 2}}},
        {"rew_comma.txt", {{63.5, -5.5, 4.25}, {1250, 2, 1.5}}},
        {"rew_damaged.txt", {{400, -1, 2}, {500, 0, 2}, {600, -10, 2}}},
    };
    const ParametricEq13 fresh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ParametricEq13 curve;
        ASSERT_EQ(measure::ReadRewFilterSettings(Fixture(c.file), &curve), 1);
        for (size_t i = 0; i < c.bands.size(); ++i) {
            const SectionRecord& s = curve.sections[i + 1];
            EXPECT_DOUBLE_EQ(s.frequency, c.bands[i].f) << i;
            EXPECT_DOUBLE_EQ(s.gain, c.bands[i].g) << i;
            EXPECT_DOUBLE_EQ(s.q, c.bands[i].q) << i;
            EXPECT_EQ(s.type, kEqBell);
            BiquadSection designed;
            DesignEqSection(s.type, s.frequency, s.gain, s.q, s.phase, s.bandwidth, &designed,
                            kUnitSampleRate);
            EXPECT_EQ(std::memcmp(&designed, &s.coefficients, sizeof designed), 0) << i;
        }
        for (size_t i = c.bands.size() + 1; i < ParametricEq13::kSections; ++i)
            EXPECT_EQ(curve.sections[i].frequency, fresh.sections[i].frequency) << i;
        EXPECT_EQ(curve.sections[0].gain, fresh.sections[0].gain);
    }

    // More than eleven band lines: the first eleven fill sections 1 to 11.
    TempFolder folder;
    const std::string many = folder.path() + "/many.txt";
    {
        std::ofstream out(many);
        for (int i = 1; i <= 13; ++i)
            out << "Filter " << i << ": ON PK Fc " << 100 * i << " Hz Gain -1 dB Q 2\n";
    }
    ParametricEq13 curve;
    ASSERT_EQ(measure::ReadRewFilterSettings(many, &curve), 1);
    EXPECT_EQ(curve.sections[11].frequency, 1100.0);
    EXPECT_EQ(curve.sections[12].frequency, fresh.sections[12].frequency);

    // No band, no file: 0.
    EXPECT_EQ(measure::ReadRewFilterSettings(folder.path() + "/missing.txt", &curve), 0);
    std::ofstream(folder.path() + "/none.txt") << "Fc Hz Gain but nothing else\n" << std::string(5000, 'x');
    EXPECT_EQ(measure::ReadRewFilterSettings(folder.path() + "/none.txt", &curve), 0);
}

namespace {

class RecordingAnalyzer : public toolkit::InterfaceCtrl, public app::AnalyzerService {
public:
    RecordingAnalyzer(toolkit::MainView* host, int32_t id) : InterfaceCtrl(host, id, nullptr) {}
    void SelectTargetCurveByName(const std::string& name) override { selected.push_back(name); }
    void DeleteSelectedTargetCurve() override { ++deletes; }
    std::vector<std::string> selected;
    int deletes = 0;
};

toolkit::InterfaceCtrl* MakeAnalyzer(app::Quenta2App* a, const app::PanelEntry& entry) {
    return new RecordingAnalyzer(a, entry.id);
}

} // namespace

// The application's two calls on the analyzer's target choice: the curve the editor saved, and
// the delete question answered.
TEST(AnalyzerTarget, SelectedAfterSavingAndDeletedOnlyWhenConfirmedWhileShown) {
    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    const plat::Hwnd mainWindow = MakeMainWindow();
    app::AppFactories factories = NoEngineFactories();
    factories.panels[app::kAnalyzer] = &MakeAnalyzer;
    {
        app::Quenta2App application(mainWindow, Options(home, &factories));
        ASSERT_EQ(application.StartupResult(), 0);
        auto& analyzer = *dynamic_cast<RecordingAnalyzer*>(application.Panel(app::kAnalyzer));
        application.SelectAnalyzerTarget("NewCurve1");
        EXPECT_EQ(analyzer.selected, std::vector<std::string>{"NewCurve1"});

        // A message box frame without buttons: the question is asked in the system's box.
        const std::string xml =
            R"(<quentaHD Size="1020,600"><Interface ID="53248" Name="MessageBox" Visible="0"
            lPxPos="0" tPxPos="0" rPxPos="420" bPxPos="200"/></quentaHD>)";
        application.LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
        auto ask = [&](int32_t answer) {
            boxes.Answer(answer);
            application.ShowMessage(114, app::kIconQuestion, 3, u"Delete the curve?");
            plat::headless::Pump();
        };
        analyzer.SetVisible(1);
        ask(plat::kIdCancel);
        EXPECT_EQ(analyzer.deletes, 0);
        ask(plat::kIdOk);
        EXPECT_EQ(analyzer.deletes, 1);
        analyzer.SetVisible(0);
        ask(plat::kIdOk);
        EXPECT_EQ(analyzer.deletes, 1);
        EXPECT_EQ(boxes.Records().size(), 3u);
    }
    plat::DestroyWindow(mainWindow);
    plat::headless::Pump();
}
