// Target curves in the application: the list from the curve folder, selection, deletion,
// loading for drawing, imports (curve files and filter-settings text) and the names a curve
// file may have.
#include "measure/rew_filter_settings.h"
#include "measure/target_curve_list.h"

#include "base/utf16.h"
#include "model/setup/eq_records.h"
#include "platform/controls/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/support/unreadable_file.h"

#include <filesystem>
#include <fstream>
#include <set>

using namespace apptest;
using measure::TargetCurveList;
namespace fs = std::filesystem;

namespace {

// Builds the path from the QHD_SOURCE_DIR macro, so that the fixtures are found whatever the
// working directory of the test run.
std::string Fixture(const std::string& name) {
    return std::string(QHD_SOURCE_DIR) + "/tests/fixtures/measure/" + name;
}

// Gives each test its own home, main window and started application. The tests save curves through
// the application or write raw files into its curve folder, then look at the list, the files and
// the recorded messages. Members are destroyed in reverse order, so the home declared first
// outlasts the application that was given it.
class TargetCurves : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<RecordingApp>(mainWindow, Options(home));
        // A failed ASSERT in SetUp skips the test body, while TearDown still runs.
        ASSERT_EQ(application->StartupResult(), 0);
        folder = application->CurvesFolder();
        // Drops what startup recorded, so that Messages() counts from zero in the test body.
        application->events.clear();
    }
    void TearDown() override {
        // The application was constructed with the window's handle, so it goes before the window
        // does; the pump comes last, after both are gone.
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    // Writes a curve that differs from a default one only in the gain of section 1, which lets a
    // later load tell which file it read. An ASSERT in a helper leaves only the helper: the
    // calling test goes on, with the failure recorded.
    void Save(const std::string& name, double gainOfSection1 = 0.0) {
        ParametricEq13 curve;
        curve.sections[1].gain = gainOfSection1;
        // Design() follows the gain, because the coefficients saved with the section have to
        // belong to the new value.
        curve.sections[1].Design();
        ASSERT_EQ(application->SaveTargetCurve(folder + "/" + name + ".crv", curve), 1);
    }
    // Counts since the last events.clear(); tests that check several cases clear the events before
    // each one.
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
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Rebuild reads the folder. The three decoys cover an extension in capitals, another extension
    // and a folder: none of them may be listed, which also makes the extension check
    // case-sensitive.
    std::ofstream(folder + "/upper.CRV") << "x";
    std::ofstream(folder + "/notes.txt") << "x";
    fs::create_directory(folder + "/folder.crv");
    list.Rebuild();
    std::set<std::string> names;
    std::set<int> ids;
    // Index 4 is the first entry after the four built-ins.
    for (size_t i = 4; i < list.Entries().size(); ++i) {
        names.insert(list.Entries()[i].name);
        ids.insert(list.Entries()[i].id);
        EXPECT_EQ(list.Entries()[i].readOnly, 0);
    }
    // A folder named like a curve is no curve: choosing it ended the program.
    EXPECT_EQ(names, (std::set<std::string>{"mine"}));
    // Built-in ids end at 37123 and the first curve file gets 37125, so an id is not 37120 plus
    // the index: entry 4 would give 37124.
    EXPECT_EQ(ids, (std::set<int>{37125}));
}

// A curve whose file became a folder, or lost its read access, after the listing is refused
// with message 10, its name and the reason; the caller's curve stays.
TEST_F(TargetCurves, ACurveThatCannotBeReadIsNamedWithItsReason) {
    // The gain of 2 dB differs from the default of 0, so the last check of the loop would notice
    // if the file had been read into the caller's curve after all.
    Save("locked", 2.0);
    fs::create_directory(folder + "/folder.crv");
    struct Case {
        const char* name;
        const char16_t* reason;
    };
    for (const Case& c : {Case{"folder", u"Is a directory"}, Case{"locked", u"Permission denied"}}) {
        SCOPED_TRACE(c.name);
        // Created anew in each round and alive until its end, so the load below runs while the
        // file is unreadable.
        UnreadableFile unreadable(folder + "/locked.crv");
        application->events.clear();
        ParametricEq13 curve;
        EXPECT_EQ(application->LoadTargetCurve(c.name, nullptr, &curve), 0);
        ASSERT_EQ(Messages(), 1u);
        EXPECT_EQ(application->Named("message")[0].a, 10);
        // The text has to hold the full path with its extension, although the load was asked for
        // by the bare name.
        EXPECT_NE(application->texts.back().find(Utf8ToUtf16(folder + "/" + c.name + ".crv")),
                  std::u16string::npos);
        EXPECT_NE(application->texts.back().find(c.reason), std::u16string::npos);
        EXPECT_EQ(curve.sections[1].gain, 0.0);
    }
}

TEST_F(TargetCurves, SelectAndDelete) {
    Save("first");
    TargetCurveList list(*application);
    // No Rebuild is called first: a curve saved before the list was constructed is found by name.
    ASSERT_TRUE(list.SelectByName("first"));
    EXPECT_EQ(list.Current().id, 37125);
    // Names are compared with case. A failed search by name leaves the current entry alone, as the
    // check of "first" below shows.
    EXPECT_FALSE(list.SelectByName("First"));
    EXPECT_FALSE(list.SelectByName("nothing"));
    EXPECT_EQ(list.Current().name, "first");

    // A read-only current curve is never deleted.
    ASSERT_TRUE(list.Select(37122));
    list.DeleteCurrent();
    // Five entries are the four built-ins and "first", so neither the built-in nor the user curve
    // has gone.
    EXPECT_EQ(list.Entries().size(), 5u);

    // The first user curve deleted: its file goes and the entry before it becomes current.
    ParametricEq13 curve;
    ASSERT_TRUE(list.SelectByName("first"));
    ASSERT_EQ(list.LoadCurrent(&curve), 1); // takes the file's flag: not read-only
    list.DeleteCurrent();
    EXPECT_FALSE(fs::exists(folder + "/first.crv"));
    // "first" was entry 4 with id 37125; the entry before it is number 3, the last built-in, with
    // id 37123.
    EXPECT_EQ(list.Current().id, 37123);
    EXPECT_EQ(list.Current().name, "KTR - J");

    // A current id the list lacks: nothing deleted, Flat current (not the last entry).
    Save("second");
    Save("third");
    // Both files were saved after the list was last used, so the search by name has to take in new
    // files too.
    ASSERT_TRUE(list.SelectByName("second"));
    ASSERT_EQ(list.LoadCurrent(&curve), 1);
    // Unlike a failed SelectByName, a failed Select does not keep the old choice: had "second"
    // stayed current, DeleteCurrent would have removed its file. This is how the test gets a
    // current id that no entry has.
    EXPECT_FALSE(list.Select(37199));
    list.DeleteCurrent();
    EXPECT_TRUE(fs::exists(folder + "/second.crv"));
    EXPECT_TRUE(fs::exists(folder + "/third.crv"));
    EXPECT_EQ(list.Current().id, 37120);
    EXPECT_EQ(list.Current().name, "Flat");
}

// LoadCurrent runs on every draw, so a bad file must not bring up a message each time. The failure
// is remembered until the file changes: three draws give one message, and a changed but still bad
// file gives the second.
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
    // The result 0 is the same as for a damaged file; only the unchanged message count tells the
    // two apart.
    EXPECT_EQ(list.LoadCurrent(&curve), 0);
    EXPECT_EQ(Messages(), 2u);
}

// The limit counts bytes, with the extension included: 251 + 4 = 255 fits, 252 + 4 = 256 does not.
// Bytes above 0x7F are allowed, so UTF-8 names pass, while control characters, 0x7F and both kinds
// of slash are refused. The names "." and ".." are refused only as a whole: "..a" is valid.
TEST_F(TargetCurves, CurveNames) {
    struct Case {
        // A std::string and not a char pointer, because one case holds a zero byte in the middle;
        // its length of 5 is given explicitly, or the name would end at "nul" and be valid.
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
    // The imported curve is marked in section 2 and Save() marks section 1, so the checks below
    // can tell whose data the file in the curve folder holds.
    curve.sections[2].gain = -3.0;
    curve.sections[2].Design();
    const std::string chosen = elsewhere.path() + "/Living room.crv";
    // SaveTargetCurve takes a full path, so it can also write the file to be imported, outside the
    // curve folder.
    ASSERT_EQ(application->SaveTargetCurve(chosen, curve), 1);

    TargetCurveList list(*application);
    // The last argument is the user's consent to replace. Without it an import succeeds only while
    // the name is free; the curve's name is the file name without its extension.
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kCurveFile, false),
              TargetCurveList::ImportResult::Imported);
    EXPECT_EQ(list.Current().name, "Living room");
    EXPECT_TRUE(fs::exists(folder + "/Living room.crv"));

    // A curve of that name exists: nothing is done until the user agrees.
    Save("Living room", 1.0);
    const auto before = fs::file_size(folder + "/Living room.crv");
    // The source changes from -3 to -6 dB, so that the value read at the end can come only from
    // the second, agreed import.
    curve.sections[2].gain = -6.0;
    curve.sections[2].Design();
    ASSERT_EQ(application->SaveTargetCurve(chosen, curve), 1);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kCurveFile, false),
              TargetCurveList::ImportResult::AskReplace);
    ParametricEq13 kept;
    ASSERT_EQ(application->LoadTargetCurve("Living room", nullptr, &kept), 1);
    // Gain 1 in section 1 comes from Save(), so the existing curve survived the question.
    EXPECT_EQ(kept.sections[1].gain, 1.0);
    EXPECT_EQ(fs::file_size(folder + "/Living room.crv"), before);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kCurveFile, true),
              TargetCurveList::ImportResult::Imported);
    ASSERT_EQ(application->LoadTargetCurve("Living room", nullptr, &kept), 1);
    EXPECT_EQ(kept.sections[2].gain, -6.0);

    // A file whose name cannot be a curve file is refused with a message.
    const std::string odd = elsewhere.path() + "/bell\x07.crv";
    // The file system accepts this name and the save succeeds, so the refusal below comes from the
    // import's own name check. Consent to replace is given, which rules out AskReplace as the
    // result.
    ASSERT_EQ(application->SaveTargetCurve(odd, curve), 1);
    EXPECT_EQ(list.Import(odd, TargetCurveList::kCurveFile, true), TargetCurveList::ImportResult::Refused);
    // The only message of the whole test: neither the imports nor the question about replacing
    // went through a message.
    EXPECT_EQ(Messages(), 1u);
    EXPECT_FALSE(fs::exists(folder + "/bell\x07.crv"));
    EXPECT_EQ(list.Current().name, "Living room");
}

TEST_F(TargetCurves, ImportFilterSettingsAsACurve) {
    TargetCurveList list(*application);
    TempFolder elsewhere;
    const std::string chosen = elsewhere.path() + "/seat one.txt";
    fs::copy_file(Fixture("rew_point.txt"), chosen);
    // The values brought into range are shown first; OK imports the rest.
    boxes.Answer(plat::kIdOk);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::Imported);
    EXPECT_EQ(list.Current().name, "seat one");
    ASSERT_EQ(boxes.Records().size(), 1u);
    // The mask leaves only the button type, so other flags such as an icon do not matter here.
    EXPECT_EQ(boxes.Records()[0].flags & plat::mb::TypeMask, plat::mb::OkCancel);
    EXPECT_NE(boxes.Records()[0].text.find(u"line 13: frequency 10 Hz set to 20 Hz"), std::u16string::npos)
        << Utf16ToUtf8(boxes.Records()[0].text);
    ParametricEq13 curve;
    ASSERT_EQ(list.LoadCurrent(&curve), 1);
    // The first band goes to section 1; section 0 is not used for imported bands.
    EXPECT_EQ(curve.sections[1].frequency, 63.0);
    EXPECT_EQ(curve.sections[1].gain, -5.0);
    EXPECT_EQ(curve.sections[1].q, 4.0);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::AskReplace);

    // A text without a band line: nothing saved, nothing selected, no message.
    const std::string empty = elsewhere.path() + "/empty.txt";
    // A readable text without bands gives Nothing in silence, whereas a file that cannot be read
    // gives the same result with message 10.
    std::ofstream(empty) << "Filter Settings file\nNothing here\n";
    EXPECT_EQ(list.Import(empty, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::Nothing);
    EXPECT_FALSE(fs::exists(folder + "/empty.crv"));
    EXPECT_EQ(list.Current().name, "seat one");
    EXPECT_EQ(Messages(), 0u);
}

// A filter-settings text whose values are not what they should be: what is dropped or
// brought into range is shown in one box before anything is saved; Cancel saves nothing.
TEST_F(TargetCurves, ImportOfAHostileTextShowsWhatItLeavesOutFirst) {
    TargetCurveList list(*application);
    TempFolder elsewhere;
    const std::string chosen = elsewhere.path() + "/hostile.txt";
    // One good line, one to be dropped and one to be brought into range. 1e308 still fits a
    // double, so it is a number and is limited to 12 dB; a nan has no nearest value in range, so
    // its line goes.
    std::ofstream(chosen) << "Filter  1: ON  PK  Fc 63 Hz  Gain -5 dB  Q 4\n"
                             "Filter  2: ON  PK  Fc nan Hz  Gain -5 dB  Q 4\n"
                             "Filter  3: ON  PK  Fc 100 Hz  Gain 1e308 dB  Q 4\n";
    boxes.Answer(plat::kIdCancel);
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::Nothing);
    ASSERT_EQ(boxes.Records().size(), 1u);
    const std::u16string text = boxes.Records()[0].text;
    EXPECT_NE(text.find(Utf8ToUtf16(chosen)), std::u16string::npos);
    EXPECT_NE(text.find(u"line 2: frequency is not a number: not imported"), std::u16string::npos);
    EXPECT_NE(text.find(u"line 3: gain 1e+308 dB set to 12 dB"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(folder + "/hostile.crv"));

    boxes.Answer(plat::kIdOk);
    // Consent to replace is still false, yet the result is Imported and not AskReplace: the
    // cancelled import left no file behind.
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kRewFilterText, false),
              TargetCurveList::ImportResult::Imported);
    ParametricEq13 curve;
    ASSERT_EQ(list.LoadCurrent(&curve), 1);
    EXPECT_EQ(curve.sections[1].frequency, 63.0);
    EXPECT_EQ(curve.sections[2].frequency, 100.0);
    EXPECT_EQ(curve.sections[2].gain, 12.0);
}

// Imports that cannot be read or saved say so with the file and the reason: a chosen folder,
// a text far larger than any export, a curve whose save fails (message 9, which the save of
// an imported text never showed); an older curve of that name is not selected in its place.
TEST_F(TargetCurves, ImportsThatFailAreNamedWithTheirReason) {
    TargetCurveList list(*application);
    TempFolder elsewhere;
    fs::create_directory(elsewhere.path() + "/room.crv");
    fs::create_directory(elsewhere.path() + "/room.txt");
    {
        std::ofstream big(elsewhere.path() + "/big.txt");
        // One byte over the limit. The block around the stream closes it, so that the full size is
        // on disk before the import looks at the file.
        big << std::string(measure::kMaxRewFileBytes + 1, ' ');
    }
    struct Case {
        std::string chosen;
        int filter;
        const char16_t* reason;
    };
    for (const Case& c :
         {Case{elsewhere.path() + "/room.crv", TargetCurveList::kCurveFile, u"Is a directory"},
          Case{elsewhere.path() + "/room.txt", TargetCurveList::kRewFilterText, u"Is a directory"},
          Case{elsewhere.path() + "/big.txt", TargetCurveList::kRewFilterText, u"File too large"}}) {
        SCOPED_TRACE(c.chosen);
        application->events.clear();
        // Consent to replace is given in each case, so the result cannot stop at AskReplace and
        // must come from the reading itself.
        EXPECT_EQ(list.Import(c.chosen, c.filter, true), TargetCurveList::ImportResult::Nothing);
        ASSERT_EQ(Messages(), 1u);
        EXPECT_EQ(application->Named("message")[0].a, 10);
        EXPECT_NE(application->texts.back().find(Utf8ToUtf16(c.chosen)), std::u16string::npos);
        EXPECT_NE(application->texts.back().find(c.reason), std::u16string::npos);
    }

    // The destination is taken by a folder: the save fails.
    const std::string chosen = elsewhere.path() + "/seat.txt";
    fs::copy_file(Fixture("rew_comma.txt"), chosen);
    // The text itself is readable; only the target path is blocked. That is why message 9 with the
    // path in the curve folder is expected, and not message 10 with the chosen path.
    fs::create_directory(folder + "/seat.crv");
    application->events.clear();
    EXPECT_EQ(list.Import(chosen, TargetCurveList::kRewFilterText, true),
              TargetCurveList::ImportResult::Nothing);
    ASSERT_EQ(Messages(), 1u);
    EXPECT_EQ(application->Named("message")[0].a, 9);
    EXPECT_NE(application->texts.back().find(Utf8ToUtf16(folder + "/seat.crv")), std::u16string::npos);
    EXPECT_NE(list.Current().name, "seat");
}

// Each hostile value of a band line: the line is dropped or its value brought into range, and
// the note says which line and what.
TEST(RewFilterSettings, HostileValuesAreDroppedOrKeptInRangeWithANote) {
    struct Case {
        const char* line;
        const char* note; // empty: none
        bool kept;
        // Expected frequency, gain and Q of section 1; compared only when the line is kept.
        double f, g, q;
    };
    const Case cases[] = {
        {"Fc 63 Hz Gain -5 dB Q 4", "", true, 63, -5, 4},
        {"Fc nan Hz Gain -5 dB Q 4", "line 1: frequency is not a number: not imported", false, 0, 0, 0},
        {"Fc inf Hz Gain -5 dB Q 4", "line 1: frequency is not a number: not imported", false, 0, 0, 0},
        {"Fc 1e400 Hz Gain -5 dB Q 4", "line 1: frequency is not a number: not imported", false, 0, 0, 0},
        {"Fc -100 Hz Gain -5 dB Q 4", "line 1: no frequency above 0 Hz: not imported", false, 0, 0, 0},
        {"Fc 0 Hz Gain -5 dB Q 4", "line 1: no frequency above 0 Hz: not imported", false, 0, 0, 0},
        {"Fc 10 Hz Gain -5 dB Q 4", "line 1: frequency 10 Hz set to 20 Hz", true, 20, -5, 4},
        {"Fc 100 Hz Gain 1e308 dB Q 4", "line 1: gain 1e+308 dB set to 12 dB", true, 100, 12, 4},
        {"Fc 100 Hz Gain -inf dB Q 4", "line 1: gain is not a number: not imported", false, 0, 0, 0},
        {"Fc 100 Hz Gain NaN dB Q 4", "line 1: gain is not a number: not imported", false, 0, 0, 0},
        {"Fc 100 Hz Gain -5 Q 4", "line 1: no gain between Gain and dB: not imported", false, 0, 0, 0},
        {"Fc 100 Hz Gain -5 dB Q -3", "line 1: no Q above 0: not imported", false, 0, 0, 0},
        {"Fc 100 Hz Gain -5 dB Q inf", "line 1: Q is not a number: not imported", false, 0, 0, 0},
        {"Fc 100 Hz Gain -5 dB Q 20", "line 1: Q 20 set to 16", true, 100, -5, 16},
        {"Fc 100 Hz Gain -5 dB", "line 1: no Q: not imported", false, 0, 0, 0},
        {"Hz 100 Fc Gain -5 dB Q 1", "line 1: no frequency between Fc and Hz: not imported", false, 0, 0, 0},
        {"Filter 7: ON None", "", false, 0, 0, 0},
    };
    const ParametricEq13 fresh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParametricEq13 curve;
        measure::RewReadReport report;
        EXPECT_EQ(measure::ParseRewFilterSettings(c.line, &curve, &report), c.kept ? 1 : 0);
        // The whole list is compared, so an extra note fails as well; an empty expected text
        // stands for no notes.
        EXPECT_EQ(report.notes, *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
        const SectionRecord& s = curve.sections[1];
        if (!c.kept) {
            // A dropped line must leave section 1 as a new curve has it.
            EXPECT_EQ(s.frequency, fresh.sections[1].frequency);
            continue;
        }
        EXPECT_EQ(s.frequency, c.f);
        EXPECT_EQ(s.gain, c.g);
        EXPECT_EQ(s.q, c.q);
    }

    // Band lines beyond the eleventh are left out with one note.
    std::string many;
    for (int i = 1; i <= 13; ++i)
        many += "Fc " + std::to_string(100 * i) + " Hz Gain -1 dB Q 2\n";
    ParametricEq13 curve;
    measure::RewReadReport report;
    // The result says whether there was a band, not how many: it is 1 here with eleven bands
    // imported.
    EXPECT_EQ(measure::ParseRewFilterSettings(many, &curve, &report), 1);
    EXPECT_EQ(report.notes, std::vector<std::string>{"line 12 and after: only 11 bands are imported"});
}

TEST(RewFilterSettings, FixturesBecomeTheBandsTheyDescribe) {
    struct Band {
        double f, g, q;
    };
    struct Case {
        std::string file;
        // Entry i is compared with section i + 1.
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
            // Designs the section again from its stored values and compares the bytes. The same
            // function with the same input gives the same coefficients, so a difference means that
            // the import changed a value without designing the section afterwards, or designed it
            // for another sample rate.
            BiquadSection designed;
            DesignEqSection(s.type, s.frequency, s.gain, s.q, s.phase, s.bandwidth, &designed,
                            kUnitSampleRate);
            EXPECT_EQ(std::memcmp(&designed, &s.coefficients, sizeof designed), 0) << i;
        }
        // The first section without a band: two bands fill sections 1 and 2, so the check starts
        // at 3. The rest, and section 0 below, must stay as in a new curve.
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
    // The eleventh line has 11 * 100 = 1100 Hz. Section 12 exists but is never filled by an
    // import, so it keeps its default.
    EXPECT_EQ(curve.sections[11].frequency, 1100.0);
    EXPECT_EQ(curve.sections[12].frequency, fresh.sections[12].frequency);

    // No band, no file: 0.
    EXPECT_EQ(measure::ReadRewFilterSettings(folder.path() + "/missing.txt", &curve), 0);
    // Has the words of a band line but no numbers between them, followed by one line of 5000
    // characters.
    std::ofstream(folder.path() + "/none.txt") << "Fc Hz Gain but nothing else\n" << std::string(5000, 'x');
    EXPECT_EQ(measure::ReadRewFilterSettings(folder.path() + "/none.txt", &curve), 0);
}

namespace {

// Stands in the analyzer's place: a control, so that it can be a panel, and also the service
// through which the application passes on curve names and deletions. It only records the calls.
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
    // Has to be set before the application is constructed with these factories. They are declared
    // outside the block below, so they also outlive the application that was given their address.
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
        // The answer has to be waiting before the question is shown; the pump afterwards handles
        // what is still queued, so that the counters are final when they are checked.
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
        // The user agrees again, but the analyzer is hidden, so the count stays at 1.
        analyzer.SetVisible(0);
        ask(plat::kIdOk);
        EXPECT_EQ(analyzer.deletes, 1);
        // The third question was asked too: a hidden analyzer prevents the deletion, not the box.
        EXPECT_EQ(boxes.Records().size(), 3u);
    }
    plat::DestroyWindow(mainWindow);
    plat::headless::Pump();
}
