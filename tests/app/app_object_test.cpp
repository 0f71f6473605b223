// The application object: construction and teardown with recording panels, start-up failures,
// panel placement on the host view, isolation of the current input and the channel copy.
#include "tests/app/app_fixture.h"

#include "app/admin_config.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "toolkit/frame/interface_ui.h"

#include <filesystem>
#include <fstream>
#include <new>

using namespace apptest;

namespace {

// The host's description for placement: a 400 x 300 panel (0x13000) and one wider than a
// small work area (0x14000), both on the main window.
const char* kPanels = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="77824" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300"/>
  <Interface ID="81920" lPxPos="0" tPxPos="0" rPxPos="1000" bPxPos="200"/>
</quentaHD>)";

// Unlike AppTest, this fixture connects no unit and lets each test construct the application
// itself, with its own factories and options, so that start-up and its failures can be examined.
class AppObject : public ::testing::Test {
protected:
    void SetUp() override {
        // One monitor of 1920 by 1080 whose work area ends at 1040. Placement results depend on
        // it, and tests that change the monitors are undone by this line for the next one.
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        Created().clear();
        Deleted().clear();
        mainWindow = MakeMainWindow();
    }
    void TearDown() override {
        application.reset();
        // A failed start-up destroys the main window itself, so the window is destroyed here just
        // when it still exists.
        if (plat::IsWindow(mainWindow))
            plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    // Null selects the factories without the engine host. Tests that need more than other
    // factories build the options themselves.
    void Make(const app::AppFactories* factories) {
        application = std::make_unique<RecordingApp>(mainWindow, Options(home, factories));
    }
    static std::vector<int32_t> Ids(const std::vector<toolkit::InterfaceCtrl*>& list) {
        std::vector<int32_t> out;
        for (auto* p : list)
            out.push_back(p->GetId());
        return out;
    }

    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingApp> application;
};

// The panels in the order the object creates them, then the pages.
const std::vector<int32_t> kCreation = {
    0x800,
    0x1000,
    0x2000,
    0x18000,
    0x3000,
    0x4000,
    0x5000,
    0x19000,
    0x1E000,
    0x30000,
    0x8000,
    0x9000,
    0x1C000,
    0xB000,
    0xE000,
    0x16000,
    0x14000,
    0x15000,
    0x1F000,
    0x17000,
    0x1D000,
    0x10000,
    0xC000,
    0x7000,
    0xD000,
    0x1B000,
    0x11000,
    0xA000,
    0x13000,
    0x12000,
    // pages
    0x20100,
    0x20300,
    0x20200,
    0x26000,
    0x20500,
    0x20600,
    0x20700,
    0x27000,
    0x28000,
    0x29000,
    0x29100,
    0x29200,
    0x2A000,
    0x20800,
    0x20900,
    0x20A00,
    0x20F00,
    0x2B000,
    0x20C00,
    0x20D00,
    0x20E00,
    0x21000,
    0x22000,
    0x24000,
    0x23000,
};

// Holds the same 55 ids as kCreation but in its own order, which is neither the creation order nor
// its reverse. For example, 0x1C000 goes before 0x8000, and 0x23000 before 0x24000.
const std::vector<int32_t> kDeletion = {
    0x800,
    0x1000,
    0x2000,
    0x18000,
    0x3000,
    0x4000,
    0x5000,
    0x19000,
    0x1E000,
    0x30000,
    0x1C000,
    0x8000,
    0xA000,
    0x13000,
    0x12000,
    0x9000,
    0xB000,
    0xE000,
    0x16000,
    0x10000,
    0xC000,
    0x7000,
    0xD000,
    0x1B000,
    0x11000,
    0x14000,
    0x15000,
    0x1F000,
    0x17000,
    0x1D000,
    // pages
    0x20100,
    0x20200,
    0x20300,
    0x26000,
    0x20500,
    0x20600,
    0x20700,
    0x27000,
    0x28000,
    0x20800,
    0x20900,
    0x20A00,
    0x20F00,
    0x2B000,
    0x20C00,
    0x20D00,
    0x20E00,
    0x29000,
    0x29100,
    0x29200,
    0x2A000,
    0x21000,
    0x22000,
    0x23000,
    0x24000,
};

} // namespace

// The first 30 ids of kCreation are panels made in the constructor; the other 25 are wizard pages
// that wait.
TEST_F(AppObject, ConstructionWithEveryPanel) {
    Make(&StubFactories());
    ASSERT_EQ(application->StartupResult(), 0);
    // The wizard pages wait until first reached; once made, every panel and page is routed in
    // the creation order, whatever order they were made in.
    EXPECT_EQ(Created(), std::vector<int32_t>(kCreation.begin(), kCreation.begin() + 30));
    // 55 ids less the 30 made so far leaves 25 waiting.
    EXPECT_EQ(application->WaitingPanelCount(), kCreation.size() - 30);
    application->MakeWaitingPanels();
    EXPECT_EQ(application->WaitingPanelCount(), 0u);
    EXPECT_EQ(Created(), kCreation);
    // Routed panels in creation order.
    EXPECT_EQ(Ids(application->GetPanels()), kCreation);
    // A subset of the panels, still in creation order. Panels such as 0x7000, 0xD000 and 0x1B000
    // are routed but are not in this list.
    EXPECT_EQ(Ids(application->ChildPanels()),
              (std::vector<int32_t>{0x1C000, 0xB000, 0xE000, 0x16000, 0x14000, 0x15000, 0x1F000, 0x17000,
                                    0x1D000, 0x10000, 0xC000, 0x11000, 0xA000, 0x13000, 0x12000}));
    EXPECT_EQ(Ids(application->FloatingEditors()), (std::vector<int32_t>{0x18000, 0x19000}));
    EXPECT_EQ(Ids(application->SensitivityPanels()), (std::vector<int32_t>{0xA000, 0x13000, 0x12000}));
    // Sequences by kind; the 12-channel result page is in none of them.
    EXPECT_EQ(application->PageSequence(0).size(), 24u);
    // Kind 0 has 24 pages, the 25 made less 0x28000. Kind 1 closes with 0x20300 although that page
    // is created second, so a sequence has its own order.
    EXPECT_EQ(Ids(application->PageSequence(1)).back(), 0x20300);
    EXPECT_EQ(application->PageSequence(1).size(), 20u);
    EXPECT_EQ(application->PageSequence(2).size(), 14u);
    EXPECT_EQ(Ids(application->PageSequence(3)), (std::vector<int32_t>{0x24000}));
    // Also an order of its own: here 0x23000 precedes 0x24000, while they are created the other
    // way round.
    EXPECT_EQ(Ids(application->PageSequence(4)),
              (std::vector<int32_t>{0x21000, 0x22000, 0x23000, 0x24000, 0x20300}));
    for (int kind = 0; kind < 5; ++kind) {
        for (auto* page : application->PageSequence(kind)) {
            EXPECT_NE(page->GetId(), 0x28000);
        }
    }
    EXPECT_NE(application->GetModel(), nullptr);
    EXPECT_NE(application->GetProtocol(), nullptr);
    EXPECT_EQ(application->GetSecondProtocol(), nullptr);
    // 9 is the value for "no position isolated". The isolation tests rely on it again after a
    // restore.
    EXPECT_EQ(application->IsolatedPosition(), 9);
    EXPECT_EQ(application->ProgramVersion(), (std::array<int, 4>{1, 2, 0, 330}));
    EXPECT_TRUE(application->IsRestoreHotKeyRegistered());
    EXPECT_EQ(plat::GetWindowText(mainWindow), "Quenta HD");
    EXPECT_TRUE(boxes.Records().empty());

    // Destroyed inside the test rather than in TearDown, because the order of deletion can be
    // checked only once the object is gone.
    application.reset();
    EXPECT_EQ(Deleted(), kDeletion);
}

// Slots whose classes are not part of the build stay empty: nothing is registered, and the
// object works without them.
TEST_F(AppObject, AbsentPanelsLeaveTheirSlotsEmpty) {
    // Value initialisation sets every factory slot to null. Being static, the table also outlives
    // the application that receives its address.
    static const app::AppFactories none{};
    Make(&none);
    ASSERT_EQ(application->StartupResult(), 0);
    EXPECT_TRUE(application->GetPanels().empty());
    for (int slot = 0; slot < app::kPanelCount; ++slot)
        EXPECT_EQ(application->Panel(static_cast<app::PanelSlot>(slot)), nullptr);
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_TRUE(application->PageSequence(kind).empty());
    // Closing and placing must cope with null slots. Placing 0x13000 also has no description to
    // draw on here.
    application->CloseAllPanels();
    plat::PointF p;
    application->PlacePanel(0x13000, &p, 0);
    EXPECT_NE(application->GetModel(), nullptr);
}

TEST_F(AppObject, WizardStepsAndRememberedAnswers) {
    // Stored before the application is made, because the remembered answers are read while it is
    // constructed. The value goes to the temporary settings folder of this test.
    SetRegistryInt(u"AskChCopy", 1);
    Make(nullptr);
    const auto& steps = application->WizardSteps();
    ASSERT_EQ(steps.size(), 11u);
    // Each entry's step number equals its index, and nothing is enabled or begun after
    // construction.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(steps[i].step, i);
        EXPECT_EQ(steps[i].enabled, 0);
        EXPECT_EQ(steps[i].state, 0);
    }
    EXPECT_EQ(std::u16string(steps[0].caption), u"Configuration Wizard");
    EXPECT_EQ(std::u16string(steps[6].caption), u"Input Analysis Dashboard");
    EXPECT_EQ(std::u16string(steps[7].caption), u"AutoInput Switch");
    EXPECT_EQ(std::u16string(steps[10].caption), u"Finish");
    EXPECT_EQ(application->GetAskAnswer(app::kAskChCopy), 1);
    // An answer that was not stored reads as -1. The check that follows passes 5 as its fallback,
    // so getting -1 there proves that the value was really written.
    EXPECT_EQ(application->GetAskAnswer(app::kAskEqFlat), -1);
    // A missing answer is written with its default.
    EXPECT_EQ(GetRegistryInt(u"AskEqFlat", 5), -1);
}

TEST_F(AppObject, DataFoldersMadeWithTheirParents) {
    Make(nullptr);
    const std::string data = home.DataHome() + "/Corvane/QuentaHD";
    EXPECT_EQ(application->DataFolder(), data);
    EXPECT_TRUE(std::filesystem::is_directory(data + "/TargetCurves"));
    // A file of the user's, put in place between the two starts. If the second start recreated the
    // folder, this file would be gone.
    std::ofstream(data + "/TargetCurves/mine.crv") << "curve";
    // The first application and its window are removed before the second start, so the two do not
    // compete for the window or the hot key.
    application.reset();
    plat::DestroyWindow(mainWindow);
    // A second start leaves both folders as they are.
    mainWindow = MakeMainWindow();
    Make(nullptr);
    EXPECT_TRUE(std::filesystem::exists(data + "/TargetCurves/mine.crv"));
}

namespace {

struct MissingEngine : app::EngineHost {
    bool IsLoaded() const override { return false; }
};

// Starts from the stub table instead of an empty one. A panel made despite the missing engine
// would then appear in Created, and the test checks that the list stays empty.
app::AppFactories MissingEngineFactories() {
    app::AppFactories f = StubFactories();
    f.engineHost = [](app::Quenta2App*) -> app::EngineHost* { return new MissingEngine; };
    return f;
}

// Throws on the fifth panel: the first four calls each add an id through MakeStubPanel, and the
// fifth finds four entries. This gives a start-up that fails with part of the panels already made.
toolkit::InterfaceCtrl* FailingPanel(app::Quenta2App* a, const app::PanelEntry& entry) {
    if (Created().size() == 4)
        throw std::bad_alloc();
    return MakeStubPanel(a, entry);
}

} // namespace

// Without the engine library the start-up message shows code 08, the main window goes, and
// no model, protocol or panel is made; start-up learns it from the result.
TEST_F(AppObject, MissingEngineEndsStartUp) {
    const app::AppFactories factories = MissingEngineFactories();
    // Set by the callback, to show that the splash window is closed on the failure path too and
    // does not stay over the message.
    bool splashClosed = false;
    app::AppOptions options = Options(home, &factories);
    options.closeSplash = [&] { splashClosed = true; };
    application = std::make_unique<RecordingApp>(mainWindow, options);
    // The constructor does not throw; it leaves a partial object and reports the cause through
    // this result, so callers have to check it before using the model or the protocol, which are
    // null here.
    EXPECT_EQ(application->StartupResult(), app::kStartupEngineMissing);
    EXPECT_TRUE(splashClosed);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text,
              u"Error while loading the application.\nPlease reinstall application.\nError 0x08");
    EXPECT_EQ(boxes.Records()[0].caption, u"Error");
    EXPECT_FALSE(plat::IsWindow(mainWindow));
    EXPECT_EQ(application->GetModel(), nullptr);
    EXPECT_EQ(application->GetProtocol(), nullptr);
    EXPECT_TRUE(Created().empty());
    // The partial object still dispatches safely and tears down.
    EXPECT_EQ(application->SendCommand(0, 0xC3, 0, nullptr, 1, nullptr), 14);
    application.reset();
}

// Running out of memory while the panels are made ends in the start-up message, not a crash;
// what was made is torn down.
TEST_F(AppObject, OutOfMemoryEndsStartUp) {
    app::AppFactories factories = StubFactories();
    // Replaces the panel slots and leaves the page slots with the normal stub, as the failure
    // comes before a page is made.
    for (auto& p : factories.panels)
        p = &FailingPanel;
    Make(&factories);
    EXPECT_EQ(application->StartupResult(), app::kStartupOutOfMemory);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text,
              u"Error while loading the application.\nPlease reinstall application.\nError 0x09");
    EXPECT_FALSE(plat::IsWindow(mainWindow));
    EXPECT_EQ(Created().size(), 4u);
    application.reset();
    // As many deletions as creations: the four panels made before the failure are owned by the
    // application and deleted with it, none lost.
    EXPECT_EQ(Deleted().size(), 4u);
}

TEST_F(AppObject, PlacePanel) {
    Make(nullptr);
    // The length is given without the terminating zero, and the last argument matches the
    // description's index 0. A result of 0 means the text was accepted.
    ASSERT_EQ(
        application->LoadDescription(reinterpret_cast<const uint8_t*>(kPanels), std::strlen(kPanels), 0), 0);
    plat::Rect r;
    plat::GetWindowRect(mainWindow, &r);
    int32_t bw = 0, bh = 0;
    application->GetBorderSize(&bw, &bh);
    // The size of the client area: the window's rectangle less the total border in each direction.
    // The title bar is part of the border height bh.
    const int w = r.Width() - bw, h = r.Height() - bh;

    // Centred over the main window's client area.
    plat::PointF p;
    application->PlacePanel(0x13000, &p, 0);
    // Half of bw is the frame on one side. If the border were 16 by 39 and the window stood at x =
    // 100 with a width of 1020, w would be 1004 and x = 100 + 8 + 302 = 410.
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(r.left + bw / 2.0 + (w - 400) / 2));
    // The part above the client area is the whole border height less the bottom frame, which
    // equals one side frame, bw / 2. With 39 and 16 that is 31.
    EXPECT_FLOAT_EQ(p.y, static_cast<float>(r.top + (bh - bw / 2.0) + (h - 300) / 2));

    // No view with the id: the reference window's top-left corner.
    application->PlacePanel(0x77000, &p, 0);
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(r.left));
    EXPECT_FLOAT_EQ(p.y, static_cast<float>(r.top));

    // A work area narrower than the panel: right edge minus the width, even left of the area.
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {200, 100, 900, 700}, true}});
    // The work area runs from 200 to 900 and the panel is 1000 wide. Keeping the right edge inside
    // takes precedence, so x becomes -100, which is left of both the work area and the screen.
    application->PlacePanel(0x14000, &p, 0);
    EXPECT_FLOAT_EQ(p.x, 900.0f - 1000.0f);
    // Pushed inside the work area at the top.
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 400, 1920, 1040}, true}});
    // The centred position lies above the work area, which now begins at 400, so the panel is
    // moved down to that line.
    application->PlacePanel(0x13000, &p, 0);
    EXPECT_FLOAT_EQ(p.y, 400.0f);
}

namespace {

// Panels bound to their elements of the host's description.
toolkit::InterfaceCtrl* MakeBoundPanel(app::Quenta2App* a, const app::PanelEntry& entry) {
    // Looks up the element by the entry's id, so the description has to be read before the panels
    // are made. The stub panels pass null here and therefore have no window from the description.
    return new toolkit::InterfaceCtrl(a, entry.id, a->FindElement(entry.id));
}

// The EQ editor (0x19000) under the analyzer (0x1E000), and a panel to place (0x13000).
const char* kEditorAndAnalyzer = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="122880" lPxPos="0" tPxPos="0" rPxPos="1020" bPxPos="200"/>
  <Interface ID="102400" lPxPos="0" tPxPos="200" rPxPos="1020" bPxPos="600"/>
  <Interface ID="77824" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300"/>
</quentaHD>)";

} // namespace

// Placed over the EQ editor while the analyzer shows above it, a panel is centred on the two
// as one block.
TEST_F(AppObject, PlacePanelOverTheEditorAndAnalyzer) {
    TempFolder programFolder;
    std::filesystem::create_directories(programFolder / "Config");
    std::ofstream(programFolder / "Config/quentaHD_gui.xml") << kEditorAndAnalyzer;
    // Only the editor and the analyzer get a factory; every other slot stays empty, and placing
    // 0x13000 needs its element in the description but no panel object.
    app::AppFactories factories;
    factories.panels[app::kEqEditor] = &MakeBoundPanel;
    factories.panels[app::kAnalyzer] = &MakeBoundPanel;
    app::AppOptions options = Options(home, &factories);
    // Here the constructor has to read the description from the folder itself. Loading it
    // afterwards, as the test above does, would be too late for panels that look up their element
    // on creation.
    options.view.readDescription = true;
    options.view.programFolder = Utf8ToUtf16(programFolder.path());
    application = std::make_unique<RecordingApp>(mainWindow, options);
    ASSERT_EQ(application->StartupResult(), 0);
    toolkit::InterfaceCtrl* editor = application->Panel(app::kEqEditor);
    toolkit::InterfaceCtrl* analyzer = application->Panel(app::kAnalyzer);
    ASSERT_TRUE(editor->HasElement());
    const plat::Hwnd editorWindow = editor->GetWindowHandle();
    ASSERT_NE(editorWindow, 0u);
    plat::Rect e, a;
    plat::GetWindowRect(editorWindow, &e);
    plat::GetWindowRect(analyzer->GetWindowHandle(), &a);
    // Fixes the number that the expected values below use for the analyzer's height.
    ASSERT_EQ(a.Height(), 200);
    int32_t bw = 0, bh = 0;
    application->GetBorderSize(&bw, &bh);

    plat::PointF p;
    analyzer->SetVisible(1);
    application->PlacePanel(0x13000, &p, editorWindow);
    // The block starts 200 above the editor and its height is the editor's client height plus
    // those 200. Centring in it moves the panel up by 100 compared with the editor alone.
    const int blockTop = e.top - 200, blockHeight = e.Height() - bh + 200;
    // The horizontal position is taken from the editor; the analyzer is equally wide and changes
    // nothing here.
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(e.left + bw / 2.0 + (e.Width() - bw - 400) / 2));
    EXPECT_FLOAT_EQ(p.y, static_cast<float>(blockTop + (bh - bw / 2.0) + (blockHeight - 300) / 2));

    // With the analyzer hidden only the editor counts.
    analyzer->SetVisible(0);
    application->PlacePanel(0x13000, &p, editorWindow);
    EXPECT_FLOAT_EQ(p.y, static_cast<float>(e.top + (bh - bw / 2.0) + (e.Height() - bh - 300) / 2));
}

// A description that cannot be read ends start-up with its code.
TEST_F(AppObject, UnreadableDescriptionEndsStartUp) {
    TempFolder programFolder;
    // The folder exists but holds no description. Stub factories are used so that a panel made in
    // spite of the failure would be recorded.
    app::AppOptions options = Options(home, &StubFactories());
    options.view.readDescription = true;
    options.view.programFolder = Utf8ToUtf16(programFolder.path());
    application = std::make_unique<RecordingApp>(mainWindow, options);
    const int32_t code = application->StartupResult();
    EXPECT_NE(code, 0);
    EXPECT_EQ(code, application->GetDescriptionStatus());
    ASSERT_EQ(boxes.Records().size(), 1u);
    char tail[16];
    // The message shows the code as two hexadecimal digits. The test formats the code it received
    // and searches for that text, so it does not depend on which code the reader returns.
    std::snprintf(tail, sizeof tail, "Error 0x%02X", static_cast<unsigned>(code));
    EXPECT_NE(Utf16ToUtf8(boxes.Records()[0].text).find(tail), std::string::npos);
    EXPECT_TRUE(Created().empty());
    EXPECT_FALSE(plat::IsWindow(mainWindow));
}

// The host view's own hot keys work only with the service configuration loaded.
TEST_F(AppObject, HostHotKeysNeedTheServiceConfiguration) {
    Make(nullptr);
    ASSERT_EQ(
        application->LoadDescription(reinterpret_cast<const uint8_t*>(kPanels), std::strlen(kPanels), 0), 0);
    toolkit::InterfaceUI* frame = application->GetFrames().at(0);
    const int32_t before = frame->GetOutlineOverlay();
    // With no service configuration set the key must change nothing, which the comparison with the
    // earlier overlay value shows.
    application->OnHotKey(toolkit::kOutlineHotKeyId, 0);
    EXPECT_EQ(frame->GetOutlineOverlay(), before);

    TempFolder programFolder;
    std::filesystem::create_directories(programFolder / "Config");
    // An empty root is enough, since what counts is that the configuration is loaded, not that it
    // sets a flag.
    std::ofstream(programFolder / "Config/VOZuzi_admin.info") << "<VOZuziAdmin/>";
    app::AdminConfig config(Utf8ToUtf16(programFolder.path()));
    ASSERT_TRUE(config.IsLoaded());
    // Set after the application was constructed and still effective on the next key, so the
    // configuration is looked up when the key arrives.
    app::SetAdminConfig(&config);
    application->OnHotKey(toolkit::kOutlineHotKeyId, 0);
    EXPECT_NE(frame->GetOutlineOverlay(), before);
    // Alt+F10 is the application's own.
    application->OnHotKey(app::kRestoreSizeHotKeyId, 0);
    // The configuration is a local object, so the global pointer must be cleared before it goes
    // out of scope.
    app::SetAdminConfig(nullptr);
}

TEST(AppHelpers, InsertAt) {
    // Made-up addresses that serve as distinct values. InsertAt moves pointers and does not look
    // at the objects, so they need not exist.
    toolkit::InterfaceCtrl* a = reinterpret_cast<toolkit::InterfaceCtrl*>(0x10);
    toolkit::InterfaceCtrl* b = reinterpret_cast<toolkit::InterfaceCtrl*>(0x20);
    toolkit::InterfaceCtrl* c = reinterpret_cast<toolkit::InterfaceCtrl*>(0x30);
    std::vector<toolkit::InterfaceCtrl*> list;
    // The result is the list's size after the call. An index beyond the end inserts nothing, so an
    // empty list accepts 0 but not 1.
    EXPECT_EQ(app::InsertAt(list, a, 1), 0);
    EXPECT_EQ(app::InsertAt(list, a, 0), 1);
    EXPECT_EQ(app::InsertAt(list, b, 1), 1); // at the count: nothing
    EXPECT_EQ(app::InsertAt(list, b, 0), 2);
    // Inserts before the element now at index 1: b, a becomes b, c, a. A negative index is refused
    // like one at or past the count.
    EXPECT_EQ(app::InsertAt(list, c, 1), 3);
    EXPECT_EQ(list, (std::vector<toolkit::InterfaceCtrl*>{b, c, a}));
    EXPECT_EQ(app::InsertAt(list, c, -1), 3);
}

// -1 selects the extension .prs, while 0 and 3 select .pro. An existing extension is replaced
// whole, as with .PROx, and a missing one is added. The dot in the folder name u.v must not be
// taken for the start of an extension.
TEST(AppHelpers, PresetFileNames) {
    const struct {
        int which;
        const char16_t* path;
        const char16_t* out;
    } cases[] = {
        {-1, u"/home/u/car.prs", u"/home/u/car.prs"}, {-1, u"/home/u/car.pro", u"/home/u/car.prs"},
        {3, u"/home/u/car.prs", u"/home/u/car.pro"},  {3, u"/home/u/car", u"/home/u/car.pro"},
        {0, u"/home/u.v/car", u"/home/u.v/car.pro"},  {0, u"/home/u/car.PROx", u"/home/u/car.pro"},
    };
    for (const auto& c : cases) {
        std::u16string out;
        app::Quenta2App::MakePresetFileName(c.which, c.path, &out);
        EXPECT_EQ(out, c.out) << Utf16ToUtf8(c.path);
    }
}

// ---- against the simulated unit ----

namespace {

// Gives every test a default setup with a mixed pattern of switches and a known current output, so
// that isolating has something to change and something to restore.
class Isolation : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        model().ApplyDefaultSetup(1);
        // Every used output's switch B as the user left it: on for odd channels.
        for (auto& o : model().outputs)
            if (o->used)
                o->switchB = o->channelNumber % 2;
        // Takes the first output that is used and has a valid channel number. Selecting it also
        // determines the current input channel, whose position the tests isolate.
        current = nullptr;
        for (auto& o : model().outputs)
            if (o->used && o->channelNumber >= 0) {
                current = o.get();
                break;
            }
        application->SelectOnlyOutput(current->speakerCode, 0);
        // Selecting the output logs events of its own, which the tests must not count.
        application->events.clear();
    }
    // Includes unused outputs as well, so a comparison of two results also shows a switch that
    // should not have been touched.
    std::vector<int> SwitchesB() const {
        std::vector<int> out;
        for (auto& o : application->GetModel()->outputs)
            out.push_back(o->switchB);
        return out;
    }
    OutputChannel* current = nullptr;
};

} // namespace

TEST_F(Isolation, IsolateAndRestore) {
    const std::vector<int> before = SwitchesB();
    const int p = model().GetCurrentInputChannelEq()->positionIndex;
    int changes = 0;
    // Counts the outputs whose switch is not yet as isolation wants it: on at position p, off
    // elsewhere. One at p that is already on needs no change and must cause no request.
    for (auto& o : model().outputs)
        if (o->used && (o->positionIndex == p) != (o->switchB != 0))
            ++changes;
    // Without a single change the comparisons below would hold trivially.
    ASSERT_GT(changes, 0);

    auto q = Requests([&] { application->IsolateCurrentInput(); });
    // One request for each switch that really changes, each beginning with 0x85. Outputs already
    // in the wanted state are skipped.
    EXPECT_EQ(q.size(), static_cast<size_t>(changes));
    for (const Bytes& r : q)
        EXPECT_EQ(r[0], 0x85);
    EXPECT_TRUE(application->IsIsolated());
    EXPECT_EQ(application->IsolatedPosition(), p);
    for (auto& o : model().outputs) {
        if (o->used) {
            EXPECT_EQ(o->switchB, o->positionIndex == p ? 1 : 0) << o->channelNumber;
        }
    }

    // A second isolation saves nothing and sends nothing.
    EXPECT_TRUE(Requests([&] { application->IsolateCurrentInput(); }).empty());

    // The restore flips exactly the outputs that isolation flipped, so it takes the same number of
    // requests, and the switches end as the user left them.
    q = Requests([&] { application->RestoreOutputSwitches(); });
    EXPECT_EQ(q.size(), static_cast<size_t>(changes));
    EXPECT_EQ(SwitchesB(), before);
    EXPECT_FALSE(application->IsIsolated());
    EXPECT_EQ(application->IsolatedPosition(), 9);
    // Restoring again does nothing.
    EXPECT_TRUE(Requests([&] { application->RestoreOutputSwitches(); }).empty());
}

// With nothing saved there is nothing to go back to. The restore must leave the user's switches
// alone and not overwrite them with empty values.
TEST_F(Isolation, RestoreWithoutIsolationSendsNothing) {
    const std::vector<int> before = SwitchesB();
    EXPECT_TRUE(Requests([&] { application->RestoreOutputSwitches(); }).empty());
    EXPECT_EQ(SwitchesB(), before);
}

TEST_F(Isolation, SelectingAnotherPositionMovesTheIsolation) {
    application->IsolateCurrentInput();
    const int p = application->IsolatedPosition();
    // Looks for a used output at a different position. Positions from 9 up are left out, because 9
    // is what IsolatedPosition returns when nothing is isolated.
    OutputChannel* other = nullptr;
    for (auto& o : model().outputs)
        if (o->used && o->channelNumber >= 0 && o->positionIndex != p && o->positionIndex < 9) {
            other = o.get();
            break;
        }
    ASSERT_NE(other, nullptr);
    application->SelectOnlyOutput(other->speakerCode, 1);
    // The new position is read from the model after the selection. The isolation must have
    // followed it without a call to restore or isolate again.
    const int q = model().GetCurrentInputChannelEq()->positionIndex;
    EXPECT_EQ(application->IsolatedPosition(), q);
    for (auto& o : model().outputs) {
        if (o->used) {
            EXPECT_EQ(o->switchB, o->positionIndex == q ? 1 : 0);
        }
    }
}

class ChannelCopy : public Isolation {};

// The centre position has no partner on the other side. The request ends before the question, so
// it leaves no pending entry and shows no message, even though asking is switched on.
TEST_F(ChannelCopy, CentreHasNoMirror) {
    InputChannelEq* centre = nullptr;
    for (auto& pos : model().positions)
        if (pos->group == 0x80)
            centre = pos.get();
    ASSERT_NE(centre, nullptr);
    EXPECT_TRUE(Requests([&] { application->RequestChannelCopy(centre, 0, 0x5013, 1); }).empty());
    EXPECT_EQ(application->GetPendingRequest().object, nullptr);
    EXPECT_TRUE(application->Named("message").empty());
}

TEST_F(ChannelCopy, AsksFirstWithTheTargetsName) {
    InputChannelEq* left = model().positions[0].get();
    InputChannelEq* right = model().FindPairedInputChannelEq(left);
    ASSERT_NE(right, nullptr);
    // -1 means that no answer is remembered, which together with the last argument 1 makes the
    // application ask.
    application->SetAskAnswer(app::kAskChCopy, -1);
    EXPECT_TRUE(Requests([&] { application->RequestChannelCopy(left, 2, 0x5013, 1); }).empty());
    // While the question is open nothing is sent. The arguments of the call are kept here instead,
    // so the copy can be carried out once the answer arrives.
    const app::PendingRequest& pending = application->GetPendingRequest();
    EXPECT_EQ(pending.value, 2);
    EXPECT_EQ(pending.control, 0x5013);
    EXPECT_EQ(pending.object, left);
    EXPECT_EQ(pending.flag, 1);
    ASSERT_EQ(application->Named("message").size(), 1u);
    EXPECT_EQ(application->Named("message")[0].a, 26);
}

// Button base+0x14 on a left position copies from its right mirror; without a question the
// copy is made at once and the target's equaliser is sent.
TEST_F(ChannelCopy, CopiesAndSendsTheTarget) {
    // The first two cases do not ask at all. The third would ask, but the remembered answer 6
    // stands in for the reply, so the copy goes ahead without a message.
    const struct {
        int control;
        int ask;
        int remembered;
        bool leftIsSource;
    } cases[] = {{0x5013, 0, -1, true}, {0x19014, 0, -1, false}, {0x5013, 1, 6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        InputChannelEq* left = nullptr;
        for (auto& pos : model().positions)
            if (pos->group == 0x00)
                left = pos.get();
        ASSERT_NE(left, nullptr);
        InputChannelEq* right = model().FindPairedInputChannelEq(left);
        ASSERT_NE(right, nullptr);
        // The left position is passed in every case and the button decides the direction: 0x13
        // above the panel's base copies from left to right, 0x14 from right to left.
        InputChannelEq* source = c.leftIsSource ? left : right;
        InputChannelEq* target = c.leftIsSource ? right : left;
        // Different frequencies are set anew in each round, so an earlier copy cannot make the
        // check pass. Finding 1234 in the target shows both that the copy was made and that it
        // went the right way.
        source->slots[1].peq->sections[4].frequency = 1234.0;
        target->slots[1].peq->sections[4].frequency = 999.0;
        application->SetAskAnswer(app::kAskChCopy, c.remembered);
        application->events.clear();
        const auto q = Requests([&] { application->RequestChannelCopy(left, 1, c.control, c.ask); });
        EXPECT_TRUE(application->Named("message").empty());
        EXPECT_DOUBLE_EQ(target->slots[1].peq->sections[4].frequency, 1234.0);
        ASSERT_FALSE(q.empty());
        EXPECT_EQ(q[0][0], 0x84);
        // The request addresses the target position in memory 1.
        const size_t mid = RequestCount();
        const PositionSlot& s = target->slots[1];
        // Writes the target's equaliser directly through the protocol and compares the bytes. This
        // checks position, memory and content of the first request without spelling out its layout
        // here.
        protocol().WritePositionEq(1, target->positionIndex, s.enableValue, s.linkFlag, s.peq.get());
        EXPECT_EQ(RequestsSince(mid).at(0), q[0]);
    }
}
