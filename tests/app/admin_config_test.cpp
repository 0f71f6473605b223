// The service configuration file: what it switches on, and what a missing or broken file
// leaves.
#include "app/admin_config.h"
#include "base/utf16.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Uses a temporary folder as the program folder. Load writes a file and then reads it, while Make
// alone reads whatever is there, which is nothing for the tests of the missing file.
class AdminConfigTest : public ::testing::Test {
protected:
    // Writes Config/VOZuzi_admin.info below the program folder and reads it.
    std::unique_ptr<app::AdminConfig> Load(const std::string& text) {
        // The stream does not create folders, so Config must exist before it opens the file.
        std::filesystem::create_directories(folder / "Config");
        // The stream is a temporary that closes at the end of this statement. The text is
        // therefore on disk before Make reads it, and binary mode keeps its bytes as given.
        std::ofstream(folder / "Config/VOZuzi_admin.info", std::ios::binary) << text;
        return Make();
    }
    std::unique_ptr<app::AdminConfig> Make() {
        return std::make_unique<app::AdminConfig>(Utf8ToUtf16(folder.path()));
    }
    static std::string Item(const app::AdminConfig& c, int list, int index, int* tag) {
        char16_t text[app::AdminItem::kTextUnits];
        if (!c.GetItem(list, index, text, tag))
            return "<none>";
        return Utf16ToUtf8(text);
    }

    TempFolder folder;
};

TEST_F(AdminConfigTest, NoFileLeavesEveryFeatureOff) {
    auto c = Make();
    EXPECT_EQ(c->IsLoaded(), 0);
    EXPECT_EQ(c->GetInfiniteTimeout(), 0);
    EXPECT_EQ(c->GetUseRVOX(), 0);
    EXPECT_EQ(c->GetShowLogRVOX(), 0);
    EXPECT_EQ(c->GetShowMsgOnStatusBar(), 0);
    EXPECT_EQ(c->GetCheckMultiInstance(), 0);
    EXPECT_EQ(c->GetAttemptSleepMsg(), 100);
    EXPECT_EQ(c->GetBoundRate(), 115200);
    // Without the infinite flag the caller's own time-out comes back unchanged.
    EXPECT_EQ(c->GuiThreadWaitMs(5000), 5000u);
    for (int list = 0; list < app::AdminConfig::kListCount; ++list)
        EXPECT_EQ(c->GetItemCount(list), 0);
}

// An empty root element is enough to count as loaded. The loaded state is thus separate from the
// settings, which keep the same defaults as without a file.
TEST_F(AdminConfigTest, RootAloneLoadsWithDefaults) {
    auto c = Load("<VOZuziAdmin/>");
    EXPECT_EQ(c->IsLoaded(), 1);
    EXPECT_EQ(c->GetInfiniteTimeout(), 0);
    EXPECT_EQ(c->GetAttemptSleepMsg(), 100);
    EXPECT_EQ(c->GetBoundRate(), 115200);
}

TEST_F(AdminConfigTest, FlagsAndSettings) {
    // Mixes the accepted spellings of booleans with numbers. The file spells one attribute
    // CheckMultiIstance, and that is the spelling GetCheckMultiInstance answers to.
    auto c = Load(R"(<?xml version="1.0"?>
<VOZuziAdmin>
  <AdminFlag InfiniteTimeout="TRUE" CheckMultiIstance="1" ShowMsgOnStatusBar="false"
             AttemptSleepMsg="250" UseRVOX="T" ShowLogRVOX="0"/>
  <COMSettings BoundRate="57600"/>
</VOZuziAdmin>)");
    EXPECT_EQ(c->IsLoaded(), 1);
    EXPECT_EQ(c->GetInfiniteTimeout(), 1);
    EXPECT_EQ(c->GetCheckMultiInstance(), 1);
    EXPECT_EQ(c->GetShowMsgOnStatusBar(), 0);
    EXPECT_EQ(c->GetAttemptSleepMsg(), 250);
    EXPECT_EQ(c->GetUseRVOX(), 1);
    EXPECT_EQ(c->GetShowLogRVOX(), 0);
    EXPECT_EQ(c->GetBoundRate(), 57600);
}

// Booleans: a first letter T or 1 is true, F or 0 false, anything else keeps the default.
TEST_F(AdminConfigTest, BooleanSpellings) {
    // The default of this flag is 0, so "yes" and the empty value end at 0 by keeping it, while
    // "False" and "0" set it.
    const struct {
        const char* value;
        int infinite;
    } cases[] = {{"TRUE", 1}, {"1", 1}, {"true", 1}, {"False", 0}, {"0", 0}, {"yes", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto config =
            Load(std::string("<VOZuziAdmin><AdminFlag InfiniteTimeout=\"") + c.value + "\"/></VOZuziAdmin>");
        EXPECT_EQ(config->GetInfiniteTimeout(), c.infinite);
    }
}

// The configuration's wait "without time-out" is capped on the GUI thread, never shorter
// than the transaction's own time-out.
TEST_F(AdminConfigTest, InfiniteWaitIsCappedOnTheGuiThread) {
    auto c = Load("<VOZuziAdmin><AdminFlag InfiniteTimeout=\"1\"/></VOZuziAdmin>");
    // The cap replaces both time-outs, 5000 and 40000, once the flag is set. The last two checks
    // bound the cap itself: at least 40000, so the longer wait is not cut, and far below
    // 500000000.
    EXPECT_EQ(c->GuiThreadWaitMs(5000), app::AdminConfig::kGuiThreadWaitCapMs);
    EXPECT_EQ(c->GuiThreadWaitMs(40000), app::AdminConfig::kGuiThreadWaitCapMs);
    EXPECT_LT(app::AdminConfig::kGuiThreadWaitCapMs, 500000000u);
    EXPECT_GE(app::AdminConfig::kGuiThreadWaitCapMs, 40000u);
}

TEST_F(AdminConfigTest, ItemListsByTheQueryIndex) {
    // The maker list holds an item with empty text, one with its attributes in reverse order and
    // one with no attributes. All three count, and a missing tag reads as 0.
    auto c = Load(R"(<VOZuziAdmin>
  <PCBCore><Item String="core A" Tag="7"/><Item String="core B"/></PCBCore>
  <CodecAD><Item String="ad" Tag="2"/></CodecAD>
  <CodecDA><Item String="da" Tag="3"/></CodecDA>
  <Manufacturer><Item String="" Tag="9"/><Item Tag="-4" String="maker"/><Item/></Manufacturer>
  <Amplifier/>
</VOZuziAdmin>)");
    int tag = -1;
    EXPECT_EQ(c->GetItemCount(app::AdminConfig::kPcbCore), 2);
    EXPECT_EQ(Item(*c, app::AdminConfig::kPcbCore, 0, &tag), "core A");
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(Item(*c, app::AdminConfig::kPcbCore, 1, &tag), "core B");
    EXPECT_EQ(tag, 0);
    // Index 7 is the maker, 8 the AD codec, 9 the DA codec.
    EXPECT_EQ(Item(*c, 8, 0, &tag), "ad");
    EXPECT_EQ(Item(*c, 9, 0, &tag), "da");
    EXPECT_EQ(c->GetItemCount(7), 3);
    EXPECT_EQ(Item(*c, 7, 0, &tag), "");
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(Item(*c, 7, 1, &tag), "maker");
    EXPECT_EQ(tag, -4);
    // Searched from the nearer end: the last of three.
    EXPECT_EQ(Item(*c, 7, 2, &tag), "");
    // Index 3 is one past the last of three items and is refused.
    EXPECT_EQ(Item(*c, 7, 3, &tag), "<none>");
    EXPECT_EQ(c->GetItemCount(app::AdminConfig::kAmplifier), 0);
    EXPECT_EQ(c->GetItemCount(10), 0);
    EXPECT_EQ(c->GetItemCount(-1), 0);
    // The list number is refused before anything is written, so a null text buffer does no harm
    // here.
    EXPECT_FALSE(c->GetItem(10, 0, nullptr, &tag));
}

TEST_F(AdminConfigTest, LongItemTextIsCut) {
    const std::string text(700, 'x');
    auto c =
        Load("<VOZuziAdmin><DSPModel><Item String=\"" + text + "\" Tag=\"1\"/></DSPModel></VOZuziAdmin>");
    int tag = 0;
    // 700 characters are cut to 499 units. The text is still terminated, which the conversion in
    // Item needs to find its end.
    EXPECT_EQ(Item(*c, app::AdminConfig::kDspModel, 0, &tag), std::string(499, 'x'));
    EXPECT_EQ(tag, 1);
}

// Broken files load nothing; what was read before the failing step stays (here: nothing).
TEST_F(AdminConfigTest, BrokenFilesLeaveTheDefaults) {
    // An empty file, a root that is not closed, a wrong root name and plain control bytes. The
    // third is well-formed and sets the flag, yet its root name alone keeps the flag from being
    // taken.
    for (const char* text :
         {"", "<VOZuziAdmin>", "<Other><AdminFlag InfiniteTimeout=\"1\"/></Other>", "\x01\x02"}) {
        SCOPED_TRACE(text);
        auto c = Load(text);
        EXPECT_EQ(c->IsLoaded(), 0);
        EXPECT_EQ(c->GetInfiniteTimeout(), 0);
    }
}

TEST_F(AdminConfigTest, GlobalInstance) {
    EXPECT_EQ(app::GetAdminConfig(), nullptr);
    auto c = Make();
    app::SetAdminConfig(c.get());
    EXPECT_EQ(app::GetAdminConfig(), c.get());
    // The global is a plain pointer that does not own the object, so it is cleared before c is
    // destroyed; otherwise later tests would find a dangling pointer.
    app::SetAdminConfig(nullptr);
}

} // namespace
