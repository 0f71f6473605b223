// The menu bar's menus built from the menu data and their commands routed to the
// application; the message box's layout, answers and remembered answers.

#include "app/language_manager.h"
#include "app/menu_bar.h"
#include "app/menus.h"
#include "app/message_box_ui.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "platform/controls/popup_menu.h"
#include "tests/app/app_fixture.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/views/view_classes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace app::menu_cmd;

// Records every operation the menus and the answers start.
class MenuApp : public apptest::RecordingApp {
public:
    using RecordingApp::RecordingApp;

    // The comma expression records the call first and then yields saveResult, so a test can choose
    // what the caller gets back from the dialog.
    int SaveSetupDialog() override { return Op("SaveSetupDialog"), saveResult; }
    void LoadSetupDialog() override { Op("LoadSetupDialog"); }
    // The result is fixed at 0 whatever the memory; -1 arrives here when the command is for all
    // presets, as the routing table further down expects.
    int SavePresetDialog(int memory) override { return Op("SavePresetDialog", memory), 0; }
    void LoadPresetDialog(int memory) override { Op("LoadPresetDialog", memory); }
    void CheckForUpdate(int automatic) override { Op("CheckForUpdate", automatic); }
    // Event carries a single number, so both arguments are packed into it: a = 0 and b = 1 record
    // as 1, the value the routing table expects.
    void UpdateFirmware(int a, int b) override { Op("UpdateFirmware", a * 10 + b); }
    void ShowCredits() override { Op("ShowCredits"); }
    // Recorded and then forwarded, so help mode really changes. The File menu test needs that,
    // because the check on HelpOnline follows the application's state.
    void SetHelpMode(int on) override {
        Op("SetHelpMode", on);
        RecordingApp::SetHelpMode(on);
    }
    void StartIoWizard() override { Op("StartIoWizard"); }
    void StartInputWizard() override { Op("StartInputWizard"); }
    void StartVarnetWizard() override { Op("StartVarnetWizard"); }
    void AskOutputWizard() override { Op("AskOutputWizard"); }
    void ShowAutoAux() override { Op("ShowAutoAux"); }
    void ShowGongSignal() override { Op("ShowGongSignal"); }
    void ShowPowerDelay() override { Op("ShowPowerDelay"); }
    void ShowWifiModule() override { Op("ShowWifiModule"); }
    void SetPowerOnHiLevel(int v) override { Op("SetPowerOnHiLevel", v); }
    void SetMasterDelayCompensation(int v) override { Op("SetMasterDelayCompensation", v); }
    void SetPowerPcMode(int v) override { Op("SetPowerPcMode", v); }
    void RestoreWindowSize() override { Op("RestoreWindowSize"); }
    // fromMenu is not recorded. The base call has to stay: a test reads currentMemory after a
    // click on a memory button and expects it to have moved.
    void SelectMemory(int memory, int fromMenu) override {
        Op("SelectMemory", memory);
        RecordingApp::SelectMemory(memory, fromMenu);
    }
    // Packs memory, source and send as decimal digits, so 530 means memory 5, source 3, send 0.
    // Nothing is forwarded, so the model's source stays as it was when a test goes through this
    // override.
    void SetMemorySource(int memory, int source, int send) override {
        Op("SetMemorySource", memory * 100 + source * 10 + send);
    }
    // Forwarded after recording, because tests check what a reset leads to: the question with
    // message 21, or a reload when the answer is remembered.
    void ResetSettings() override {
        Op("ResetSettings");
        RecordingApp::ResetSettings();
    }
    // Recorded without forwarding, so routing the Exit command does not start the application's
    // own exit in the middle of a test.
    void Exit(int forced) override { Op("Exit", forced); }
    void Reconnect() override { Op("Reconnect"); }
    // The pending value is read before the base class handles the answer, so the record shows the
    // request as the callback found it. Answer 1 with pending value 3 records as 1003, and answer
    // 2 with value 5 as 2005.
    void OnAnswerOverwriteUnit(int answer, int remember) override {
        Op("OverwriteUnit", answer * 1000 + GetPendingRequest().value);
        RecordingApp::OnAnswerOverwriteUnit(answer, remember);
    }
    // Records the raw answer code, so Yes shows up as 6, and then lets the base class act on it.
    void OnAnswerFinalize(int answer, int remember) override {
        Op("Finalize", answer);
        RecordingApp::OnAnswerFinalize(answer, remember);
    }

    // Appends in call order. The argument defaults to 0, which is why operations without a
    // parameter compare equal to an Event written with a name alone.
    void Op(const std::string& what, int a = 0) { ops.push_back({what, a}); }
    // Lets a test leave a pending request as an asker does.
    void SetPending(int value) { const_cast<app::PendingRequest&>(GetPendingRequest()).value = value; }

    // Kept apart from the events that the base recorder collects, so a test can clear or compare
    // operations and messages independently.
    std::vector<apptest::Event> ops;
    int saveResult = 1;
};

// Gives each test a fresh home, main window and application, with recorders in place of the
// system's message boxes and popup menus. The tests change the model directly, build a menu or
// send a command, and then compare the ops, the events, the settings or the recorded menus.
class MenuTest : public ::testing::Test {
protected:
    // The window comes first because the application is constructed on it. The ASSERTs end the
    // setup on failure, and a test body does not run after a fatal failure here, so tests use bar
    // and box without checking them for null.
    void SetUp() override {
        mainWindow = apptest::MakeMainWindow();
        application = std::make_unique<MenuApp>(mainWindow, apptest::Options(home));
        ASSERT_EQ(application->StartupResult(), 0);
        bar = dynamic_cast<app::MenuBarUI*>(application->Panel(app::kMenuBar));
        box = application->GetMessageBox();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(box, nullptr);
    }
    // The application goes before the window it was built on, and the pump then handles what the
    // destruction left in the queue. After the reset, bar and box point at nothing valid.
    void TearDown() override {
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    SetupModel& model() { return *application->GetModel(); }
    // The enabled commands of a menu, submenus included.
    static std::vector<uint32_t> Enabled(const plat::Menu& menu, bool parentGreyed = false) {
        // Walks the tree depth first, so a submenu's commands appear at the place of the submenu
        // itself. A submenu's own id is not listed, and separators are dropped.
        std::vector<uint32_t> out;
        for (const plat::MenuItem& item : menu.items) {
            if (item.submenu) {
                // Greying is inherited: once a submenu is greyed, everything beneath it counts as
                // disabled even where the inner items are not marked, since the user could not
                // reach them.
                for (uint32_t id : Enabled(*item.submenu, parentGreyed || item.greyed))
                    out.push_back(id);
            } else if (!item.separator && !item.greyed && !parentGreyed) {
                out.push_back(item.id);
            }
        }
        return out;
    }
    // The ids (0 for separators and submenus) in order.
    static std::vector<uint32_t> Ids(const plat::Menu& menu) {
        // Covers the top level alone and filters nothing, so positions match menu.items. A 0 does
        // not tell a separator from a submenu; tests that care look at the item at that index.
        std::vector<uint32_t> out;
        for (const plat::MenuItem& item : menu.items)
            out.push_back(item.id);
        return out;
    }

    // Declared first and therefore destroyed last, after the application and the recorders whose
    // work may still depend on it.
    apptest::ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::ScriptedPopupMenus popups;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<MenuApp> application;
    // bar and box are borrowed from the application, which owns the objects; they are valid from
    // SetUp until TearDown resets it.
    app::MenuBarUI* bar = nullptr;
    app::MessageBoxUI* box = nullptr;
};

// One small menu covers the forms the parser has to accept: hexadecimal and decimal ids, a text
// given directly or by label number, and marks on items as well as on a submenu.
TEST_F(MenuTest, MenuDataReadsItemsSeparatorsSubmenusAndMarks) {
    const char* xml = R"(<Menus><Menu ID="7"><Popup>
        <Item ID="0x10" Label="11" Checked="1"/><Separator/>
        <Popup Text="Sub" Greyed="1"><Item ID="18" Text="x" Greyed="1"/></Popup>
      </Popup></Menu></Menus>)";
    plat::Menu menu;
    // The callback turns a label number into "L" plus that number, so a looked-up text (11 gives
    // L11) cannot be confused with one written in the data.
    ASSERT_TRUE(app::ParseMenuResource(
        xml, 7, [](int32_t id) { return u"L" + Utf8ToUtf16(std::to_string(id)); }, &menu));
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].id, 0x10u);
    EXPECT_EQ(menu.items[0].text, u"L11");
    EXPECT_TRUE(menu.items[0].checked);
    EXPECT_TRUE(menu.items[1].separator);
    // Fatal on failure, because the checks below dereference the submenu.
    ASSERT_TRUE(menu.items[2].submenu);
    EXPECT_TRUE(menu.items[2].greyed);
    EXPECT_EQ(menu.items[2].submenu->items[0].id, 18u);
    EXPECT_TRUE(menu.items[2].submenu->items[0].greyed);
    // An id that the data does not hold and data that does not parse both report false instead of
    // passing as an empty menu.
    EXPECT_FALSE(app::ParseMenuResource(xml, 8, nullptr, &menu));
    EXPECT_FALSE(app::ParseMenuResource("<broken", 7, nullptr, &menu));
    // Every menu of the program's data is readable.
    for (int id : {131, 132, 133, 135, 136, 138, 146})
        EXPECT_TRUE(app::LoadMenuResource(id, nullptr, &menu)) << id;
}

TEST_F(MenuTest, FileMenuOfflineAndInRescueMode) {
    SetRegistryInt(u"Other", 0); // the settings key exists
    // Mode 0 is the offline state; mode 2, set further down, is rescue mode. A built menu is a
    // snapshot, so the mode has to be set before BuildMenu.
    model().SetMode(0, 1);
    plat::Menu file = bar->BuildMenu(app::MenuBarUI::kFile);
    // Fixes the order of the entries. The 0 after Finalize is the Synchronize submenu at index 4,
    // which the checks on its text and items confirm.
    EXPECT_EQ(Ids(file),
              (std::vector<uint32_t>{LoadSetup, SaveSetup, 0, Finalize, 0, 0, CheckUpdate, CheckUpdateOnStart,
                                     UpdateFirmware, 0, ResetAnswers, ResetSettings, RestoreWindowSize, 0,
                                     HelpOnline, Credits, Exit}));
    EXPECT_EQ(file.items[0].text, u"Load Setup..");
    EXPECT_EQ(file.items[4].text, u"Synchronize");
    // Character references in texts read as their characters.
    EXPECT_EQ(file.items[4].submenu->items[0].text, u"PC -> Quenta HD");
    EXPECT_EQ(file.items[4].submenu->items[1].text, u"PC <- Quenta HD");
    EXPECT_EQ(file.Find(ResetSettings)->text, u"Reset Settings");
    // Compared with the full list above, Finalize, both Synchronize directions and UpdateFirmware
    // drop out while offline.
    EXPECT_EQ(Enabled(file),
              (std::vector<uint32_t>{LoadSetup, SaveSetup, CheckUpdate, CheckUpdateOnStart, ResetAnswers,
                                     ResetSettings, RestoreWindowSize, HelpOnline, Credits, Exit}));
    // Opening the File menu wrote the missing value as 0.
    EXPECT_EQ(GetRegistryInt(u"CheckUpdate", 9), 0);
    EXPECT_FALSE(file.Find(CheckUpdateOnStart)->checked);
    // The menu has to be built again to show the mark, since the copy in file was made before help
    // mode changed.
    application->SetHelpMode(1);
    EXPECT_TRUE(bar->BuildMenu(app::MenuBarUI::kFile).Find(HelpOnline)->checked);

    model().SetMode(2, 1);
    // Rescue mode also takes away LoadSetup, SaveSetup and ResetAnswers, which were still enabled
    // offline.
    EXPECT_EQ(Enabled(bar->BuildMenu(app::MenuBarUI::kFile)),
              (std::vector<uint32_t>{CheckUpdate, CheckUpdateOnStart, ResetSettings, RestoreWindowSize,
                                     HelpOnline, Credits, Exit}));
}

TEST_F(MenuTest, ConfigMenuMarksAuxiliaryInputsAndLanguages) {
    apptest::ScopedHome languageHome;
    TempFolder program;
    // The pack must be on disk before the manager is created over this folder.
    std::filesystem::create_directories(program / "Language");
    std::ofstream(program / "Language/de.xml")
        << R"(<Language ID="2" Name="Deutsch" Code="de" Version="1.0.0.65"><Labels><Label ID="13" text="Sprache"/></Labels></Language>)";
    int ok = 0;
    // Never handed to the menu bar, yet the menu lists its pack, so the bar finds it by itself.
    // Although it looks like an idle local, it has to outlive the calls below: without packs the
    // menu has no Language submenu, as the next test shows.
    app::LanguageManager languages(&ok, Utf8ToUtf16(program.path()));

    model().SetMode(1, 1);
    // These values are put in the model before the menu is built, because the marks are worked out
    // once in BuildMenu and do not follow later changes.
    model().sources[1]->available = 1;
    model().sources[0]->inputMode = 2;
    model().bank->gong.on = 1;
    plat::Menu config = bar->BuildMenu(app::MenuBarUI::kConfig);
    EXPECT_EQ(Ids(config),
              (std::vector<uint32_t>{IoWizard, InputWizard, OutputWizard, 0, VarnetWizard, 0, AutoInputSwitch,
                                     AutoChimes, PowerOnHiLevel, MasterDelayComp, PowerDelays, PowerPcMode, 0,
                                     0x8030, 0x8031, 0, 0}));
    // A reference into config, as is language below. Both become invalid when config is assigned
    // again for rescue mode, so they must not be used after that.
    const plat::Menu& aux = *config.items[3].submenu;
    EXPECT_EQ(config.items[3].text, u"Auxiliary Inputs");
    EXPECT_EQ(Ids(aux), (std::vector<uint32_t>{0x8701, 0x8702, 0x8703}));
    EXPECT_TRUE(aux.items[0].checked);
    EXPECT_TRUE(aux.items[1].greyed); // MASTER without sensitivity setting
    EXPECT_TRUE(config.Find(AutoChimes)->checked);
    EXPECT_EQ(config.Find(OutputWizard)->text, u"Output Configuration Wizard");
    EXPECT_EQ(config.Find(PowerPcMode)->text, u"Power PC Mode");
    // No unit connected: the gates use the program's own build.
    EXPECT_FALSE(config.Find(OutputWizard)->greyed);
    EXPECT_FALSE(config.Find(VarnetWizard)->greyed);
    EXPECT_TRUE(config.Find(PowerOnHiLevel)->greyed);
    EXPECT_TRUE(config.Find(MasterDelayComp)->greyed);
    EXPECT_FALSE(config.Find(AutoInputSwitch)->greyed);
    EXPECT_EQ(config.Find(WifiModule), nullptr); // only with the service configuration's flag
    const plat::MenuItem& language = config.items.back();
    EXPECT_EQ(language.text, u"Language"); // the pack is listed but not eligible
    ASSERT_TRUE(language.submenu);
    // The command id is 0x8600 plus the language's ID from its pack: ID 2 gives 0x8602, and
    // choosing it stores 2.
    EXPECT_EQ(language.submenu->items[0].id, 0x8602u);
    EXPECT_EQ(language.submenu->items[0].text, u"Deutsch");

    // Choosing it from the menu stores the choice.
    SetRegistryInt(u"Language", -1);
    // The setting was put at -1 just before, so the 2 read back can only come from this command.
    application->OnMenuCommand(0x8602);
    EXPECT_EQ(GetRegistryInt(u"Language", 0), 2);

    model().SetMode(2, 1);
    config = bar->BuildMenu(app::MenuBarUI::kConfig);
    // Rescue leaves the language and the choice of the centre's panel.
    EXPECT_EQ(Enabled(config), (std::vector<uint32_t>{0x8030, 0x8031, 0x8602}));
}

// Without language packs there is no Language submenu, and no separator ends the menu; no
// entry is blank.
TEST_F(MenuTest, ConfigMenuWithoutLanguagesEndsWithItsLastEntry) {
    model().SetMode(1, 1);
    const plat::Menu config = bar->BuildMenu(app::MenuBarUI::kConfig);
    // Fatal when empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(config.items.empty());
    EXPECT_FALSE(config.items.back().separator);
    EXPECT_EQ(config.items.back().id, 0x8031u); // the centre's equaliser
    // A text counts as blank when it is empty or holds nothing but spaces; find_first_not_of
    // returns npos in both cases. Separators are exempt, and only the top level is examined.
    for (const plat::MenuItem& item : config.items) {
        if (!item.separator) {
            EXPECT_NE(item.text.find_first_not_of(u' '), std::u16string::npos) << item.id;
        }
    }
}

// The output wizard's question has its text.
TEST_F(MenuTest, OutputWizardQuestionHasItsText) {
    // Clears what startup recorded, so the message list compared below holds this question alone.
    application->events.clear();
    // The qualified name bypasses the MenuApp override, which would only record the call, and runs
    // the application's real question.
    application->Quenta2App::AskOutputWizard();
    EXPECT_EQ(application->Named("message"), (std::vector<apptest::Event>{{"message", 106}}));
    EXPECT_EQ(application->MessageText(106),
              u"Save current setup to file\nbefore starting the Output Configuration Wizard?");
    box->Close(app::kAnswerCancel);
}

// Memories are numbered from 0 and shown as letters, so index 7 is H with id 0x8800 + 7. The
// current memory, 2, is greyed in the copy list because copying it onto itself would do nothing,
// and the Memory Overall, 4, is the one checked.
TEST_F(MenuTest, MemoryMenuLetters) {
    model().SetMode(1, 1);
    model().currentMemory = 2;
    model().bank->specialMemory = 4;
    plat::Menu memory = bar->BuildMenu(app::MenuBarUI::kMemory);
    ASSERT_EQ(memory.items.size(), 11u);
    const plat::Menu& copy = *memory.items[6].submenu;
    EXPECT_EQ(memory.items[6].text, u"Copy Preset From");
    ASSERT_EQ(copy.items.size(), 8u);
    EXPECT_EQ(copy.items[7].text, u"H");
    EXPECT_EQ(copy.items[7].id, 0x8807u);
    EXPECT_TRUE(copy.items[2].greyed);
    EXPECT_FALSE(copy.items[3].greyed);
    const plat::Menu& overall = *memory.items.back().submenu;
    EXPECT_EQ(memory.items.back().text, u"Select Memory Overall");
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(overall.items[m].checked, m == 4);
    // In rescue mode the whole menu is greyed, submenus included, so not one command remains.
    model().SetMode(2, 1);
    EXPECT_TRUE(Enabled(bar->BuildMenu(app::MenuBarUI::kMemory)).empty());
}

// Each command of the three menus reaches its operation through the application's router.
TEST_F(MenuTest, EveryCommandReachesItsOperation) {
    // Three is neither the default 0 nor the -1 used for all presets, so LoadPreset and SavePreset
    // prove that they pass the current memory on.
    model().currentMemory = 3;
    // Being a std::map, it is walked by ascending command id and not in the order written. For the
    // toggling operations the argument -1 stands where a definite 0 or 1 would otherwise be.
    // Command 0x8815 picks memory 5 as Memory Overall, and 530 reads as memory 5, source 3, send
    // 0.
    const std::map<uint32_t, apptest::Event> expected = {
        {SaveSetup, {"SaveSetupDialog"}},
        {LoadSetup, {"LoadSetupDialog"}},
        {CheckUpdate, {"CheckForUpdate", 0}},
        {UpdateFirmware, {"UpdateFirmware", 1}},
        {ResetSettings, {"ResetSettings"}},
        {Credits, {"ShowCredits"}},
        {Exit, {"Exit", 0}},
        {HelpOnline, {"SetHelpMode", 1}},
        {IoWizard, {"StartIoWizard"}},
        {InputWizard, {"StartInputWizard"}},
        {LoadAllPresets, {"LoadPresetDialog", -1}},
        {SaveAllPresets, {"SavePresetDialog", -1}},
        {LoadPreset, {"LoadPresetDialog", 3}},
        {SavePreset, {"SavePresetDialog", 3}},
        {AutoInputSwitch, {"ShowAutoAux"}},
        {AutoChimes, {"ShowGongSignal"}},
        {PowerOnHiLevel, {"SetPowerOnHiLevel", -1}},
        {RestoreWindowSize, {"RestoreWindowSize"}},
        {PowerDelays, {"ShowPowerDelay"}},
        {MasterDelayComp, {"SetMasterDelayCompensation", -1}},
        {WifiModule, {"ShowWifiModule"}},
        {VarnetWizard, {"StartVarnetWizard"}},
        {OutputWizard, {"AskOutputWizard"}},
        {PowerPcMode, {"SetPowerPcMode", -1}},
        {0x8815, {"SetMemorySource", 530}},
    };
    for (const auto& [command, event] : expected) {
        // Cleared for each command, so front() is the first operation this command started; a
        // command may start more after it.
        application->ops.clear();
        application->OnMenuCommand(static_cast<int>(command));
        // Fatal, because front() on an empty list is undefined; the message names the command that
        // reached nothing.
        ASSERT_FALSE(application->ops.empty()) << std::hex << command;
        EXPECT_EQ(application->ops.front(), event) << std::hex << command;
    }
    // Command 0x8815 also wrote the choice into the model, beside setting the source.
    EXPECT_EQ(model().bank->specialMemory, 5);

    // Reset Settings offline asked message 21.
    ASSERT_TRUE(box->IsShown());
    // The box left open by the loop has to be closed first. Otherwise the FINALIZE question would
    // wait behind it and the Yes below would answer the wrong one.
    box->Close(app::kAnswerCancel);

    // FINALIZE asks first; Yes stores the settings.
    application->events.clear();
    application->OnMenuCommand(Finalize);
    ASSERT_EQ(application->Named("message").size(), 1u);
    EXPECT_EQ(application->Named("message")[0].a, 32);
    box->Close(app::kAnswerYes);
    // Looks at back() because the command and the answer may each add operations; the answer's is
    // the latest, with Yes recorded as 6.
    EXPECT_EQ(application->ops.back(), (apptest::Event{"Finalize", 6}));

    // Enable Memory Overall toggles the flag.
    const int flag = model().bank->specialMemoryFlag;
    application->OnMenuCommand(EnableOverall);
    EXPECT_NE(model().bank->specialMemoryFlag, flag);

    // Reset Default Answer brings every question back.
    for (int i = 0; i < app::kAskAnswerCount; ++i)
        application->SetAskAnswer(static_cast<app::AskAnswer>(i), 1);
    // All answers were set to 1 beforehand, so the -1 found afterwards, meaning ask again, comes
    // from this command. The registry is read with default 0, so a value that was not written
    // would fail the check too.
    application->OnMenuCommand(ResetAnswers);
    for (int i = 0; i < app::kAskAnswerCount; ++i) {
        EXPECT_EQ(application->GetAskAnswer(static_cast<app::AskAnswer>(i)), -1);
        EXPECT_EQ(GetRegistryInt(app::kAskAnswerNames[i], 0), -1) << i;
    }

    // Other ids are not the menu bar's.
    EXPECT_EQ(bar->OnMenuCommand(0x80FF), 0);
    EXPECT_EQ(application->OnPanelMenuCommand(0x9999), 0);
}

// Building the File menu writes the missing value as 0; after that each command flips it, 0 to 1
// and back to 0. Reading with default 9 tells a stored 0 from a value that does not exist.
TEST_F(MenuTest, CheckUpdateOnStartupToggles) {
    SetRegistryInt(u"Other", 0);
    bar->BuildMenu(app::MenuBarUI::kFile);
    EXPECT_EQ(GetRegistryInt(u"CheckUpdate", 9), 0);
    application->OnMenuCommand(CheckUpdateOnStart);
    EXPECT_EQ(GetRegistryInt(u"CheckUpdate", 9), 1);
    EXPECT_TRUE(bar->BuildMenu(app::MenuBarUI::kFile).Find(CheckUpdateOnStart)->checked);
    application->OnMenuCommand(CheckUpdateOnStart);
    EXPECT_EQ(GetRegistryInt(u"CheckUpdate", 9), 0);
}

// The chosen item arrives at the main window as a posted window command.
TEST_F(MenuTest, OpenedMenuDeliversTheChosenCommandLater) {
    model().SetMode(0, 1);
    // Scripted choices are used up in order, one per opened menu, so they have to be queued before
    // OpenMenu is called.
    popups.Choose(Credits);
    popups.Choose(Finalize); // greyed offline: a dismissal
    bar->OpenMenu(app::MenuBarUI::kFile);
    bar->OpenMenu(app::MenuBarUI::kFile);
    const std::vector<plat::PopupMenuRecord> records = popups.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].chosen, Credits);
    EXPECT_EQ(records[1].chosen, 0u);
    EXPECT_EQ(records[0].owner, mainWindow);
    EXPECT_EQ(records[0].flags, plat::tpm::LeftButton);
    std::vector<uint32_t> commands;
    plat::Msg msg;
    // Takes only Command messages for the main window and removes them until none is left. The
    // dismissed menu must have posted nothing, so Credits is the single command found.
    while (plat::PeekMessage(&msg, mainWindow, plat::wm::Command, plat::wm::Command, plat::pm::Remove))
        commands.push_back(static_cast<uint32_t>(msg.wParam));
    EXPECT_EQ(commands, (std::vector<uint32_t>{Credits}));
    bar->OpenMenu(app::MenuBarUI::kMemory);
    // The memory menu is opened with the right-button flag, unlike the File menu above.
    EXPECT_EQ(popups.Records().back().flags, plat::tpm::RightButton);
}

// The button state behaves as a sum: 1 for selected, 2 for the Memory Overall, 4 for the
// pass-through memory. Memory 1 is current and overall, giving 3. Memory 2 as pass-through gives 4
// or 5, depending on the second argument, which replaces the model's selection unless it is -1.
TEST_F(MenuTest, MemoryButtonsAndPassThrough) {
    model().SetMode(1, 1);
    MemoryBank& bank = *model().bank;
    bank.specialMemoryFlag = 1;
    bank.specialMemory = 1;
    model().currentMemory = 1;
    EXPECT_EQ(bar->MemoryButtonState(1, -1), 3);
    EXPECT_EQ(bar->MemoryButtonState(0, -1), 0);
    bank.specialMemoryFlag = 0;
    bank.passThroughFlag = 1;
    bank.passThroughMemory = 2;
    EXPECT_EQ(bar->MemoryButtonState(2, 0), 4);
    EXPECT_EQ(bar->MemoryButtonState(2, 1), 5);

    // All sources are switched off first, so each click below is judged with exactly one source
    // active.
    for (auto& s : model().sources)
        s->active = 0;
    model().sources[0]->active = 1;
    application->events.clear();
    application->ops.clear();
    bar->ClickMemory(0); // MASTER active: only the pass-through memory
    model().sources[0]->active = 0;
    model().sources[1]->active = 1;
    bar->ClickMemory(2); // AUX active: not the pass-through memory
    // Both clicks were refused with their own message, 84 under MASTER and 83 under AUX, and no
    // memory was selected.
    EXPECT_EQ(application->Named("message"), (std::vector<apptest::Event>{{"message", 84}, {"message", 83}}));
    EXPECT_TRUE(application->ops.empty());
    // The same AUX source accepts a memory other than the pass-through one, which shows that the
    // refusal depends on the pair of source and memory.
    bar->ClickMemory(0);
    EXPECT_EQ(application->ops, (std::vector<apptest::Event>{{"SelectMemory", 0}}));
    EXPECT_EQ(model().currentMemory, 0);
}

// The memory menu's edits change the setup: each marks it modified, as a panel's edit does.
TEST_F(MenuTest, MemoryEditsMarkTheSetupModified) {
    model().SetMode(1, 1);
    // Kept different from memory 3, which the copy command below uses as its source, so the copy
    // has a distinct target.
    model().currentMemory = 1;
    for (uint32_t command : {EnableOverall, OverallFirst + 2, CopyFromFirst + 3}) {
        // Reset inside the loop, so each command has to set the flag itself and cannot profit from
        // the one before.
        application->SetModified(0);
        application->OnMenuCommand(static_cast<int>(command));
        EXPECT_TRUE(application->IsModified()) << std::hex << command;
    }
}

// Feature gates against a connected unit's build.
class MenuGateTest : public apptest::AppTest {};

// The builds sit around the limits: 289 still lacks the output wizard and 290 has it, while Varnet
// is present at 280 and absent at 250. Power PC Mode is expected to follow the output wizard's
// gate.
TEST_F(MenuGateTest, UnitBuildsGreyTheirFeatures) {
    auto* bar = dynamic_cast<app::MenuBarUI*>(application->Panel(app::kMenuBar));
    ASSERT_NE(bar, nullptr);
    struct Case {
        unsigned build;
        bool outputWizard, varnet;
    };
    for (const Case& c :
         {Case{289, false, true}, Case{280, false, true}, Case{250, false, false}, Case{290, true, true}}) {
        // Set before the menu is built, since BuildMenu evaluates the gates. Build 290 comes last
        // and stays in force for the File menu checks after the loop.
        SetBuild(c.build);
        const plat::Menu config = bar->BuildMenu(app::MenuBarUI::kConfig);
        EXPECT_EQ(!config.Find(OutputWizard)->greyed, c.outputWizard) << c.build;
        EXPECT_EQ(!config.Find(PowerPcMode)->greyed, c.outputWizard) << c.build;
        EXPECT_EQ(!config.Find(VarnetWizard)->greyed, c.varnet) << c.build;
    }
    // Connected: FINALIZE and Synchronize are offered; Reset Settings restores the factory defaults.
    const plat::Menu file = bar->BuildMenu(app::MenuBarUI::kFile);
    EXPECT_FALSE(file.Find(Finalize)->greyed);
    // SyncToUnit sits inside the Synchronize submenu, so Find has to search submenus as well as
    // the top level.
    EXPECT_FALSE(file.Find(SyncToUnit)->greyed);
    EXPECT_EQ(file.Find(ResetSettings)->text, u"Restore Factory Defaults");
}

// ---- message box ----

TEST(MessageBoxLayout, ArithmeticFromMeasures) {
    // Controls as the description places them; texts as measured.
    app::MessageBoxMeasures m;
    // These measures are shared by all cases; only the two text sizes change from case to case.
    m.topBandHeight = 30;
    m.iconHeight = 48;
    m.okWidth = 80;
    m.cancelWidth = 80;
    m.leftDecoWidth = 40;
    m.rightDecoWidth = 20;
    m.rightDecoY = 2;
    m.bottomDecoWidth = 100;
    m.checkHeight = 16;
    m.captionControl = {40, 6, 200, 18};
    m.messageControl = {60, 65, 300, 40};
    m.checkControl = {12, 0, 16, 16};
    m.labelControl = {32, 0, 120, 14};
    struct Case {
        const char* name;
        float messageW, messageH, captionW, scale;
        int set;
        float width, height, textW, textH;
        std::vector<float> buttonXs; // in set order
    };
    // Width is the text width plus 90 times the scale: 305 + 90 = 395, and 305 + 135 = 440 when
    // scaled. Height is the text height plus 30 plus 155 times the scale: 65 + 30 + 232.5 = 327.5.
    // Buttons are centred as a row: two of 80 with 20 between them take 180, so in 330 they start
    // at 75; three with 10 between them take 260, so in 440 they start at 90.
    const Case cases[] = {
        // Long message: width from the text (300 + 5), height from the text (60 + 5).
        {"long text, OK", 300, 60, 100, 1, 0, 395, 250, 305, 65, {157.5f}},
        // Short message: the icon sets the height; three Cancel widths set the width.
        {"short text, Yes/No", 50, 20, 0, 1, 1, 330, 233, 240, 48, {75, 175}},
        // Caption reaching further right than the text widens the box to it.
        {"caption wider", 50, 20, 400, 1, 3, 475, 233, 385, 48, {147.5f, 247.5f}},
        // Large screen: margins and bands x1.5, the button gap stays 10.
        {"scaled, three buttons", 300, 60, 0, 1.5f, 2, 440, 327.5f, 305, 65, {90, 180, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.messageText = {c.messageW, c.messageH};
        m.captionText = {c.captionW, 18};
        const app::MessageBoxLayout l = app::ComputeMessageBoxLayout(m, c.set, c.scale);
        EXPECT_FLOAT_EQ(l.width, c.width);
        EXPECT_FLOAT_EQ(l.height, c.height);
        EXPECT_FLOAT_EQ(l.message.x, 60 * c.scale);
        EXPECT_FLOAT_EQ(l.message.y, 30 + 35 * c.scale);
        EXPECT_FLOAT_EQ(l.message.width, c.width - 90 * c.scale);
        EXPECT_FLOAT_EQ(l.message.height, c.textH);
        // The caption can decide the width: 400 wide plus 5 makes 405, and adding 40 and 30 gives
        // the 475 of the third case.
        EXPECT_FLOAT_EQ(l.caption.width, c.width - 40 - 30 * c.scale);
        // The band fills what the side decorations leave: their widths, 40 and 20, make the 60
        // subtracted.
        EXPECT_FLOAT_EQ(l.topBandWidth, c.width - 60);
        EXPECT_FLOAT_EQ(l.rightDeco.x, c.width - 20);
        EXPECT_FLOAT_EQ(l.bottomDeco.x, (c.width - 100) / 2);
        EXPECT_FLOAT_EQ(l.bottomDeco.y, c.height - 85 * c.scale);
        // The check box and its label keep a fixed distance from the bottom, while the buttons'
        // distance grows with the scale.
        EXPECT_FLOAT_EQ(l.check.y, c.height - 25);
        EXPECT_FLOAT_EQ(l.checkLabel.y, c.height - 22);
        // Indexed by button set, each row lists button numbers from left to right, with -1 filling
        // the unused places. Set 2, for example, is Yes (2), No (3) and Cancel (1).
        static const int kOrder[5][3] = {{0, -1, -1}, {2, 3, -1}, {2, 3, 1}, {0, 1, -1}, {4, 5, 1}};
        int shown = 0;
        for (bool s : l.shown)
            shown += s;
        // Counting the shown buttons catches an extra one, which the loop below would miss because
        // it visits the expected buttons only. Being fatal, it also keeps a row from being read
        // past its real entries.
        ASSERT_EQ(shown, static_cast<int>(c.buttonXs.size()));
        for (size_t i = 0; i < c.buttonXs.size(); ++i) {
            const int b = kOrder[c.set][i];
            EXPECT_TRUE(l.shown[b]);
            EXPECT_FLOAT_EQ(l.buttons[b].x, c.buttonXs[i]) << i;
            EXPECT_FLOAT_EQ(l.buttons[b].y, c.height - 60 * c.scale);
        }
    }
    // The two widths fix the scale at 1 and 1.5; the width at which it switches is not tested
    // here.
    EXPECT_FLOAT_EQ(app::MessageBoxScale(1920), 1.0f);
    EXPECT_FLOAT_EQ(app::MessageBoxScale(2560), 1.5f);
    // A set outside 0..4 places no button.
    const app::MessageBoxLayout none = app::ComputeMessageBoxLayout(m, 7, 1);
    for (bool s : none.shown)
        EXPECT_FALSE(s);
}

using MessageTest = MenuTest;

TEST_F(MessageTest, CaptionsByIconAndUnknownIds) {
    application->ShowMessage(999, app::kIconWarning, 0, u"text", {});
    EXPECT_TRUE(box->IsShown());
    // An id without a remembered answer hides the check box, whereas message 18 below shows it.
    EXPECT_EQ(box->FindChild(app::MessageBoxUI::kCheck)->IsVisible(), 0);
    box->Close(app::kAnswerOk); // no callback: nothing happens
    EXPECT_FALSE(box->IsShown());

    struct Case {
        int icon;
        std::u16string caption;
    };
    for (const Case& c :
         {Case{app::kIconWarning, u"Quenta HD - Warning"}, Case{app::kIconError, u"Quenta HD - Error"},
          Case{app::kIconInformation, u"Quenta HD"}, Case{app::kIconQuestion, u"Quenta HD"}}) {
        application->ShowMessage(999, c.icon, 0, u"text", {});
        // The icon control's state number is the icon constant itself, so the two have to keep the
        // same values.
        EXPECT_EQ(box->FindChild(app::MessageBoxUI::kIcon)->GetState(), c.icon);
        box->Close(app::kAnswerOk);
    }
    // The box disables the main window while shown and enables it again (the panels' own
    // windows with it, on a description).
    application->ShowMessage(18, app::kIconQuestion, 1, u"q", {});
    EXPECT_FALSE(plat::IsWindowEnabled(mainWindow));
    EXPECT_EQ(box->FindChild(app::MessageBoxUI::kCheck)->IsVisible(), 1);
    EXPECT_EQ(box->FindChild(app::MessageBoxUI::kYes)->IsVisible(), 1);
    EXPECT_EQ(box->FindChild(app::MessageBoxUI::kOk)->IsVisible(), 0);
    box->Close(app::kAnswerNo);
    EXPECT_TRUE(plat::IsWindowEnabled(mainWindow));
}

TEST_F(MessageTest, RememberedAnswers) {
    // Plays one whole question: show it, set the tick, close it with a reply. The tick is set
    // before Close because closing is what decides whether the answer is stored. The ASSERT leaves
    // only this lambda, so the test goes on after a failure.
    const auto answer = [&](int message, int buttons, int reply, bool tick) {
        application->ShowMessage(message, app::kIconWarning, buttons, u"?", {});
        ASSERT_TRUE(box->IsShown());
        box->FindChild(app::MessageBoxUI::kCheck)->SetState(tick ? 1 : 0);
        box->Close(reply);
    };
    // Message 25: only OK is remembered.
    answer(25, 3, app::kAnswerCancel, true);
    EXPECT_EQ(application->GetAskAnswer(app::kAskEqLink), -1);
    // OK without the tick still stores nothing; the answer and the tick are both needed, as the
    // third call shows.
    answer(25, 3, app::kAnswerOk, false);
    EXPECT_EQ(application->GetAskAnswer(app::kAskEqLink), -1);
    answer(25, 3, app::kAnswerOk, true);
    EXPECT_EQ(application->GetAskAnswer(app::kAskEqLink), 1);
    EXPECT_EQ(GetRegistryInt(u"AskEqLink", 0), 1);
    // Message 18 keeps the answer itself; later the distances are kept silently.
    answer(18, 1, app::kAnswerNo, true);
    // Here the code of the answer itself is stored, and No is 7. Message 25 above stored 1 for OK.
    EXPECT_EQ(GetRegistryInt(u"AskDelayRif", 0), 7);
    application->events.clear();
    application->AskResetDistances();
    // No question appears, because the stored No already answers it.
    EXPECT_TRUE(application->Named("message").empty());
    // Message 117 remembers 1 whatever closed it.
    answer(117, 0, app::kAnswerCancel, true);
    // Cancel is 2, so the 1 found here shows that the value does not come from the reply.
    EXPECT_EQ(application->GetAskAnswer(app::kAskRTAWarning), 1);
    // A remembered firmware-data answer from Cancel is stored as No.
    answer(70, 2, app::kAnswerCancel, true);
    // The reply was 2 for Cancel, but the stored value is 7, the code of No.
    EXPECT_EQ(GetRegistryInt(u"UpdFWResetData", 0), 7);

    // Reset Settings offline with the question remembered resets without asking.
    application->SetAskAnswer(app::kAskReset, 1);
    application->events.clear();
    application->ResetSettings();
    EXPECT_TRUE(application->Named("message").empty());
    // A single reload proves that the reset really ran, and that the silence was not simply a
    // command that did nothing.
    EXPECT_EQ(application->Named("reload").size(), 1u);
    application->SetAskAnswer(app::kAskReset, -1);
    application->ResetSettings();
    EXPECT_EQ(application->Named("message"), (std::vector<apptest::Event>{{"message", 21}}));
    box->Close(app::kAnswerCancel);
}

// A second question while the box is open waits for the first; each callback sees the
// pending request its own asker left.
TEST_F(MessageTest, SecondQuestionWaitsAndKeepsItsRequest) {
    // There is one pending request for the whole application, and the second asker overwrites it
    // with 5 while the first question is still open. The first callback must nevertheless find 3,
    // so the request has to be kept with each question.
    application->SetPending(3);
    application->ShowMessage(34, app::kIconWarning, 3, u"first", {});
    application->SetPending(5);
    application->ShowMessage(34, app::kIconWarning, 3, u"second", {});
    // The count covers waiting questions only; the one on screen is not in it.
    EXPECT_EQ(application->QueuedMessages(), 1u);
    box->Close(app::kAnswerOk);
    EXPECT_EQ(application->ops, (std::vector<apptest::Event>{{"OverwriteUnit", 1003}}));
    // The second is shown now, with its own text.
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(application->QueuedMessages(), 0u);
    box->Close(app::kAnswerCancel);
    // Cancel is 2 and the second asker's value was 5, giving 2005.
    EXPECT_EQ(application->ops.back(), (apptest::Event{"OverwriteUnit", 2005}));
    EXPECT_FALSE(box->IsShown());
}

} // namespace

namespace {

// A description whose message box frame holds no buttons: the box could never be answered,
// so the system's box asks the question with the buttons of its set, and the answer given
// there reaches the question's callback.
TEST_F(MessageTest, BoxWithoutButtonsAsksInTheSystemBox) {
    const std::string xml = R"(<quentaHD Size="1020,600"><Interface ID="53248" Name="MessageBox" Visible="0"
        lPxPos="0" tPxPos="0" rPxPos="420" bPxPos="200"/></quentaHD>)";
    application->LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
    // Makes sure the frame itself was loaded, so the fallback below is caused by the absent
    // buttons and not by an absent box.
    ASSERT_NE(application->FindElement(app::kMessageBoxId), nullptr);
    application->SetPending(4);
    // The system box returns its answer within ShowMessage, so the reply has to be scripted
    // beforehand. The later Answer(0) plays a box that nobody answers.
    boxes.Answer(plat::kIdOk);
    application->ShowMessage(34, app::kIconWarning, 3, u"overwrite?", {});
    boxes.Answer(0);
    application->SetPending(5);
    application->ShowMessage(34, app::kIconWarning, 3, u"again?", {});
    application->ShowMessage(999, app::kIconInformation, 0, u"second", {});
    // The application's own box must stay hidden and the bar enabled; otherwise the program would
    // be locked behind a box without buttons.
    EXPECT_FALSE(box->IsShown());
    EXPECT_EQ(bar->IsEnabled(), 1);
    const std::vector<plat::MessageBoxRecord> shown = boxes.Records();
    // All three questions were asked at once, one after another, and none was left waiting behind
    // an unanswerable box.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, u"overwrite?");
    EXPECT_EQ(shown[0].caption, u"Quenta HD - Warning");
    EXPECT_EQ(shown[0].flags, plat::mb::OkCancel | plat::mb::IconWarning);
    EXPECT_EQ(shown[2].flags, plat::mb::Ok | plat::mb::IconInformation);
    // OK where the user pressed it; a box nobody answers changes nothing (Cancel).
    EXPECT_EQ(application->ops,
              (std::vector<apptest::Event>{{"OverwriteUnit", 1004}, {"OverwriteUnit", 2005}}));
    EXPECT_EQ(application->QueuedMessages(), 0u);
}

} // namespace

namespace {

// The menu buttons on a description: the button shows pressed while held; the File menu
// opens only on a release over its button, Config and Memory on any release, each at the
// lower-left corner of its button.
TEST_F(MenuTest, MenuButtonsOpenTheirMenusOnRelease) {
    // The view and controller classes are registered before the description is loaded, since its
    // multistate elements are created from them.
    toolkit::RegisterValueViewClasses();
    toolkit::RegisterValueControllerClasses();
    const std::string xml = R"(<quentaHD Size="1020,600">
      <Interface ID="2048" Name="MenuBar" lPxPos="0" tPxPos="0" rPxPos="1020" bPxPos="32">
        <multistate ID="2049" NState="4" MousePressEvent="1" lPxPos="8" tPxPos="4" rPxPos="72" bPxPos="28"/>
        <multistate ID="2050" NState="4" MousePressEvent="1" lPxPos="80" tPxPos="4" rPxPos="144" bPxPos="28"/>
        <multistate ID="2051" NState="4" MousePressEvent="1" lPxPos="152" tPxPos="4" rPxPos="216" bPxPos="28"/>
      </Interface></quentaHD>)";
    application->LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
    // A separate bar, made after the description is loaded so that its controls find their
    // elements; the ASSERT on HasElement checks this.
    app::MenuBarUI menuBar(application.get());
    // Returns the first view with the id, or null when the description has none. The ids here are
    // hexadecimal: 0x801 is 2049 in the description.
    const auto view = [&](int32_t id) {
        std::vector<toolkit::ObjectsWnd*> views;
        application->FindViewsById(id, &views);
        return views.empty() ? nullptr : views.front();
    };
    ASSERT_NE(view(0x801), nullptr);
    toolkit::ObjectCtrl* file = menuBar.FindChild(0x801);
    ASSERT_TRUE(file && file->HasElement());

    // The second argument tells press (1) from release (0), and the third whether the pointer is
    // over the button.
    menuBar.OnButton(view(0x801), 1, 1, 0, 0, 0);
    EXPECT_EQ(file->GetState(), 1);
    menuBar.OnButton(view(0x801), 0, 0, 0, 0, 0); // released elsewhere
    EXPECT_EQ(file->GetState(), 0);
    EXPECT_TRUE(popups.Records().empty());
    menuBar.OnButton(view(0x801), 1, 1, 0, 0, 0);
    menuBar.OnButton(view(0x801), 0, 1, 0, 0, 0);
    menuBar.OnButton(view(0x802), 1, 1, 0, 0, 0);
    // The same release away from the button that left File closed opens Config here.
    menuBar.OnButton(view(0x802), 0, 0, 0, 0, 0);
    const std::vector<plat::PopupMenuRecord> records = popups.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].menu.items.front().id, LoadSetup);
    EXPECT_EQ(records[1].menu.items.front().id, IoWizard);
    // The lower-left corner of the Config button, left 80 and bottom 28 in the description. It is
    // converted because the popup's position is recorded in screen coordinates.
    plat::Point corner{80, 28};
    plat::ClientToScreen(mainWindow, &corner);
    EXPECT_EQ(records[1].x, corner.x);
    EXPECT_EQ(records[1].y, corner.y);
    // A disabled button opens nothing.
    menuBar.FindChild(0x803)->SetEnabled(0);
    menuBar.OnButton(view(0x803), 1, 1, 0, 0, 0);
    menuBar.OnButton(view(0x803), 0, 1, 0, 0, 0);
    // Still the two menus from before, although this press and release were both over the button.
    EXPECT_EQ(popups.Records().size(), 2u);
}

} // namespace
