// The language manager: built-in tables, packs from Lang and Language, the choice of
// language at start, the stored choice, the Language menu, and packs that must not steer
// the loader outside its folder.

#include "app/built_in_texts.h"
#include "app/language_manager.h"
#include "base/pack.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using app::LanguageManager;
using app::ProgramMessageText;

const fs::path kFixtures = fs::path(QHD_SOURCE_DIR) / "tests/fixtures/lang";

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& data) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WritePack(const fs::path& path, const std::u16string& entry, const std::string& xml) {
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildPack({{entry, Bytes(xml)}}, &pack, &error)) << error;
    WriteFile(path, pack);
}

std::string Doc(int id, const std::string& version, const std::string& body,
                const std::string& name = "Pack") {
    return "<Language ID=\"" + std::to_string(id) + "\" Name=\"" + name + "\" Code=\"xx\" Version=\"" +
           version + "\">" + body + "</Language>";
}

class LanguageTest : public ::testing::Test {
protected:
    std::u16string Folder() const { return Utf8ToUtf16(program.path()); }
    std::unique_ptr<LanguageManager> Make() {
        int ok = 0;
        auto m = std::make_unique<LanguageManager>(&ok, Folder());
        EXPECT_EQ(ok, 1);
        return m;
    }
    void CopyFixturePacks() {
        fs::create_directories(fs::path(program.path()) / "Lang");
        for (const char* name : {"TestLanguage.dat", "OldLanguage.dat"})
            fs::copy_file(kFixtures / "Lang" / name, fs::path(program.path()) / "Lang" / name);
    }
    apptest::ScopedHome home;
    TempFolder program;
};

TEST(CharacterReferences, DecodedWhereWellFormedElseKept) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"PC &#45;&#62; Quenta HD", u"PC -> Quenta HD"},
        {u"a&#x41;b&#X4a;", u"aAbJ"},
        {u"Front&#13;Left", u"Front\rLeft"},
        {u"no end &#45 here", u"no end &#45 here"},
        {u"&#; &#x; &#abc;", u"&#; &#x; &#abc;"},
        {u"&#0; &#55296;", u"&#0; &#55296;"}, // no NUL, no lone surrogate
        {u"&amp; &#", u"&amp; &#"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(app::DecodeCharacterReferences(in), out) << Utf16ToUtf8(in);
}

TEST_F(LanguageTest, BuiltInTablesWithoutPacks) {
    auto m = Make();
    EXPECT_EQ(m->CurrentLanguage(), -1);
    EXPECT_EQ(m->LabelCount(), 175u);   // 0..169 without 116, 173, 174, 184 and 186..188
    EXPECT_EQ(m->MessageCount(), 107u); // 0..106
    EXPECT_EQ(std::u16string(m->LabelText(0)), u"Quenta HD");
    EXPECT_EQ(std::u16string(m->LabelText(169)), u"NOT AVAILABLE");
    // Character references read as their characters, as a pack's XML gives them.
    EXPECT_EQ(std::u16string(m->LabelText(75)), u"Front\rLeft\rFull");
    EXPECT_EQ(std::u16string(m->LabelText(74)), u"PC -> Quenta HD");
    EXPECT_EQ(std::u16string(app::BuiltInLabelText(73)), u"PC <- Quenta HD");
    EXPECT_EQ(std::u16string(m->MessageText(1)),
              u"It is necessary to restart the software\nfor the new language settings to take effect.");
    for (int missing : {116, 170, 175, 500, -1})
        EXPECT_EQ(std::u16string(m->LabelText(missing)), u" ") << missing;
    EXPECT_EQ(std::u16string(m->MessageText(110)), u" ");
    EXPECT_NE(std::u16string(m->MessageText(106)), u" "); // the output wizard's question
    EXPECT_EQ(m->GetLanguageCode(0), u"en");
    plat::Menu menu;
    m->AppendLanguageMenu(menu);
    EXPECT_TRUE(menu.items.empty());
    EXPECT_EQ(LanguageManager::Instance(), m.get());
    m.reset();
    EXPECT_EQ(LanguageManager::Instance(), nullptr);
}

TEST_F(LanguageTest, FirstStartLoadsTheLastEligiblePackAndRecordsNoChoice) {
    CopyFixturePacks();
    // Make the settings key exist so the missing value is written.
    SetRegistryInt(u"CheckUpdate", 0);
    auto m = Make();
    EXPECT_EQ(GetRegistryInt(u"Language", 99), -1);
    // Pack 3 has version 1.0.0.65 and is passed over; no pack has id 1.
    EXPECT_EQ(m->CurrentLanguage(), 2);
    EXPECT_EQ(std::u16string(m->LabelText(13)), u"Sprache");
    EXPECT_EQ(std::u16string(m->LabelText(180)), u"Nur im Sprachpaket");
    EXPECT_EQ(std::u16string(m->LabelText(27)), u" "); // not taken from the built-in table
    EXPECT_EQ(std::u16string(m->MessageText(1)), u"Die neue Sprache gilt nach einem Neustart\nder Software.");
    EXPECT_EQ(m->GetLanguageCode(0), u"de");
    EXPECT_EQ(m->GetLanguageCode(3), u"it");
    EXPECT_EQ(m->GetLanguageCode(7), u"en");
    ASSERT_EQ(m->Languages().size(), 2u);

    plat::Menu config;
    config.AppendItem(0x800D, u"Wizard");
    m->AppendLanguageMenu(config);
    ASSERT_EQ(config.items.size(), 2u);
    const plat::MenuItem& popup = config.items[1];
    EXPECT_EQ(popup.text, u"Sprache");
    ASSERT_TRUE(popup.submenu);
    ASSERT_EQ(popup.submenu->items.size(), 2u);
    for (const plat::MenuItem& item : popup.submenu->items)
        EXPECT_EQ(item.checked, item.id == 0x8602) << item.id;
    EXPECT_TRUE(popup.submenu->Find(0x8603));
}

TEST_F(LanguageTest, StoredChoiceAndEligibility) {
    struct Case {
        int stored;
        int expected;
    };
    // Packs 1 (eligible), 5 (eligible), 9 (version 65: never chosen).
    for (const Case& c : {Case{5, 5}, Case{9, 1}, Case{-1, 1}, Case{42, 1}}) {
        TempFolder folder;
        for (auto [id, v] : {std::pair{1, "1.0.0.66"}, {5, "2.0.0.70"}, {9, "1.0.0.65"}})
            WriteFile(
                fs::path(folder.path()) / "Language" / ("l" + std::to_string(id) + ".xml"),
                Bytes(Doc(id, v, "<Labels><Label ID=\"0\" text=\"L" + std::to_string(id) + "\"/></Labels>")));
        SetRegistryInt(u"Language", c.stored);
        int ok = 0;
        LanguageManager m(&ok, Utf8ToUtf16(folder.path()));
        EXPECT_EQ(m.CurrentLanguage(), c.expected) << c.stored;
        EXPECT_EQ(std::u16string(m.LabelText(0)), u"L" + Utf8ToUtf16(std::to_string(c.expected)));
        // A pack with labels only leaves every message blank.
        EXPECT_EQ(std::u16string(m.MessageText(0)), u" ");
    }
}

TEST_F(LanguageTest, PackTablesAreSortedAndFoundById) {
    WriteFile(
        fs::path(program.path()) / "Language" / "x.xml",
        Bytes(Doc(1, "1.0.0.66",
                  "<Labels><Label ID=\"150\" text=\"c\"/><Label ID=\"3\" text=\"a\"/><Label text=\"none\"/>"
                  "<Label ID=\"40\" text=\"b\"/></Labels>"
                  "<Messages><Message ID=\"7\" text=\"&#13;m&amp;\"/></Messages>")));
    auto m = Make();
    EXPECT_EQ(std::u16string(m->LabelText(3)), u"a");
    EXPECT_EQ(std::u16string(m->LabelText(40)), u"b");
    EXPECT_EQ(std::u16string(m->LabelText(150)), u"c");
    EXPECT_EQ(std::u16string(m->LabelText(-1)), u" ");     // an element without ID is never found
    EXPECT_EQ(std::u16string(m->MessageText(7)), u"\rm&"); // decoded in packs
}

TEST_F(LanguageTest, SortComparesUnsignedAndCutsLongTexts) {
    std::vector<app::LanguageEntry> table{{5, u"a"}, {-1, u"b"}, {0, u"c"}, {5, u"d"}};
    LanguageManager::SortById(table);
    EXPECT_EQ(table[0].text, u"c");
    EXPECT_EQ(table[1].text, u"a");
    EXPECT_EQ(table[2].text, u"d");
    EXPECT_EQ(table[3].text, u"b"); // -1 sorts last as unsigned

    WriteFile(fs::path(program.path()) / "Language" / "x.xml",
              Bytes(Doc(1, "1.0.0.66",
                        "<Labels><Label ID=\"1\" text=\"" + std::string(2000, 'x') + "\"/></Labels>")));
    auto m = Make();
    EXPECT_EQ(std::u16string(m->LabelText(1)).size(), 1023u);
}

// Packs written in falling id order are the sort's worst case: ten thousand labels must
// load (an exchange sort took most of a minute here) and every one be found.
TEST_F(LanguageTest, LargePackInFallingIdOrderLoadsAndFindsEveryLabel) {
    constexpr int kCount = 10000;
    std::string labels = "<Labels>";
    for (int id = kCount - 1; id >= 0; --id)
        labels += "<Label ID=\"" + std::to_string(id) + "\" text=\"t" + std::to_string(id) + "\"/>";
    labels += "</Labels>";
    WriteFile(fs::path(program.path()) / "Language" / "x.xml", Bytes(Doc(1, "1.0.0.66", labels)));
    auto m = Make();
    ASSERT_EQ(m->LabelCount(), static_cast<size_t>(kCount));
    for (int id = 0; id < kCount; ++id)
        ASSERT_EQ(std::u16string(m->LabelText(id)), Utf8ToUtf16("t" + std::to_string(id))) << id;
}

// A pack whose entry name points outside the Lang folder is not loaded from there: the
// built-in texts are used instead of the pack the name points at.
TEST_F(LanguageTest, EntryNameInsideAPackNeverNamesAFileOutsideLang) {
    const std::string evil = Doc(1, "1.0.0.66", "<Labels><Label ID=\"0\" text=\"EVIL\"/></Labels>");
    WritePack(fs::path(program.path()) / "Lang" / "a.dat", u"\\..\\evil.xml", evil);
    WritePack(fs::path(program.path()) / "evil.dat", u"evil.xml", evil);
    auto m = Make();
    ASSERT_EQ(m->Languages().size(), 1u);
    EXPECT_EQ(m->Languages()[0].file, u"\\..\\evil.xml");
    EXPECT_EQ(std::u16string(m->LabelText(0)), u"Quenta HD");

    for (const char16_t* name : {u"../x.xml", u"a/b.xml", u"a\\b.xml", u"..", u".", u"", u"x..y.xml"})
        EXPECT_FALSE(app::IsPlainFileName(name)) << Utf16ToUtf8(name);
    EXPECT_TRUE(app::IsPlainFileName(u"TestLanguage.xml"));
}

TEST_F(LanguageTest, UnreadablePacksAreLeftOut) {
    fs::create_directories(fs::path(program.path()) / "Lang");
    WriteFile(fs::path(program.path()) / "Lang" / "broken.dat", Bytes("nonsense"));
    WritePack(fs::path(program.path()) / "Lang" / "notxml.dat", u"notxml.xml", "<<<");
    WritePack(fs::path(program.path()) / "Lang" / "z.dat", u"z.xml",
              Doc(4, "1.0.0.66", "<Messages><Message ID=\"0\" text=\"Z\"/></Messages>"));
    auto m = Make();
    ASSERT_EQ(m->Languages().size(), 1u);
    EXPECT_EQ(m->CurrentLanguage(), 4);
    EXPECT_EQ(std::u16string(m->MessageText(0)), u"Z");
    EXPECT_EQ(std::u16string(m->LabelText(0)), u" ");
}

// The menu choice, through a recording application.
class LanguageChoiceTest : public LanguageTest {
protected:
    void SetUp() override {
        mainWindow = apptest::MakeMainWindow();
        application = std::make_unique<apptest::RecordingApp>(mainWindow, apptest::Options(home));
        ASSERT_EQ(application->StartupResult(), 0);
    }
    void TearDown() override {
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<apptest::RecordingApp> application;
};

TEST_F(LanguageChoiceTest, ChoosingALanguageStoresItsWholeId) {
    for (auto [id, v] : {std::pair{2, "1.0.0.66"}, {18, "1.0.0.66"}})
        WriteFile(fs::path(program.path()) / "Language" / ("l" + std::to_string(id) + ".xml"),
                  Bytes(Doc(id, v, "<Labels><Label ID=\"13\" text=\"Lang\"/></Labels>")));
    SetRegistryInt(u"Language", 2);
    auto m = Make();
    ASSERT_EQ(m->CurrentLanguage(), 2);

    // Without an application the choice is stored all the same.
    m->SelectLanguage(0x8600 + 18);
    EXPECT_EQ(GetRegistryInt(u"Language", 0), 18); // not 18 & 15 = 2
    m->SetApplication(application.get());
    application->events.clear();

    m->SelectLanguage(0x8602);
    EXPECT_EQ(GetRegistryInt(u"Language", 0), 18); // the current language: nothing stored
    m->SelectLanguage(0x8612);
    EXPECT_EQ(GetRegistryInt(u"Language", 0), 18);
    ASSERT_EQ(application->Named("message").size(), 2u);
    EXPECT_EQ(application->Named("message")[0].a, 0);
    EXPECT_EQ(application->Named("message")[1].a, 1);
    // The running program keeps its texts.
    EXPECT_EQ(std::u16string(m->LabelText(13)), u"Lang");
    EXPECT_EQ(m->SelectLanguage(0x8700), 0);
    EXPECT_EQ(application->Named("message").size(), 2u);
}

TEST_F(LanguageChoiceTest, ApplicationTextsComeFromTheManager) {
    // Without a manager, the built-in tables.
    EXPECT_EQ(application->MessageText(27), u"Quenta HD device disconnected.\nTry to reconnect.");
    EXPECT_EQ(application->LabelText(25), u"Rescue");
    CopyFixturePacks();
    auto m = Make();
    EXPECT_EQ(application->LabelText(2), u"Warnung");
    EXPECT_EQ(application->MessageText(27), u" ");
}

TEST_F(LanguageChoiceTest, MessagesPastTheBuiltInTableKeepAWordWhereTheLanguageHasNone) {
    // The built-in table ends before these; the application's text must still say something.
    const int shown[] = {107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119};
    for (int id : shown) {
        SCOPED_TRACE(id);
        EXPECT_NE(application->MessageText(id).find_first_not_of(u' '), std::u16string::npos);
    }
    EXPECT_EQ(application->MessageText(110), ProgramMessageText(110));
    // A language's own text wins; one it lacks falls back; a message the program has no text
    // of stays as the language gives it.
    WritePack(fs::path(program.path()) / "Lang" / "Own.dat", u"Own.xml",
              Doc(1, "1.0.0.66", "<Messages><Message ID=\"110\" text=\"Acht Zeichen\"/></Messages>"));
    auto m = Make();
    EXPECT_EQ(application->MessageText(110), u"Acht Zeichen");
    EXPECT_EQ(application->MessageText(116), ProgramMessageText(116));
    EXPECT_EQ(application->MessageText(27), u" ");
}

} // namespace
