// The analyzer panel and the target-curve editor in the application object, on the headless
// display with the program's GUI description: bars from the real engine playing a known
// signal through the test-signal driver, hold, the speed, weighting and target menus, target
// curves made, saved and reloaded in the editor, and the automatic equalisation writing bands
// the simulated unit receives. Everything a user does goes through input by element id.
#include "measure/sorvik_ui.h"
#include "measure/target_curve_manager_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <tuple>

#include <dlfcn.h>

#include "app/message_box_ui.h"
#include "app/quenta2_app.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "dsp/fft.h"
#include "measure/app_engine_host.h"
#include "measure/audio_engine_host.h"
#include "measure/gui_wait.h"
#include "model/eq_design.h"
#include "model/setup/eq_records.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "platform/controls/file_dialog.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/headless.h"
#include "platform/window/monitor.h"
#include "resources/gui_ids.h"
#include "tests/support/engine_modules.h"
#include "tests/support/le_bytes.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/slider_thumb.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/frame/main_window_geometry.h"
#include "toolkit/views/multi_state_object.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}

namespace {

namespace ui = ids::Sorvik;
namespace tc = ids::TargetCurveManager;
using testbytes::F32At;

constexpr int32_t A(int32_t offset) {
    return ui::kFrame + offset;
}
constexpr int32_t T(int32_t offset) {
    return tc::kFrame + offset;
}
constexpr uint32_t kReturn = 0x0D;
constexpr int kNotice = 119;
constexpr int32_t kBox = ids::MessageBox::kFrame;

void Set(const std::string& name, const std::string& value) {
    ASSERT_EQ(SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str()), 0);
}

app::EngineHost* MakeEngineHost(app::Quenta2App* application) {
    return new measure::AppEngineHost(application, QHD_BIN_DIR);
}

const app::AppFactories& EngineFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = &MakeEngineHost;
        return f;
    }();
    return factories;
}

class SorvikTest : public paneltest::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (IsSkipped())
            return;
        KeepEngineModulesMapped();
        Set("Sound\\Backend", "fake");
    }
    // The engine on one test-signal driver playing the given input.
    void StartWithSignal(const std::string& input, bool unit = false, const std::string& pace = "realtime") {
        Set("ASIO\\0\\Description", "Signal");
        Set("ASIO\\0\\Library", TEST_SIGNAL_DRIVER_PATH);
        Set("ASIO\\0\\Parameters",
            "inputs=2;outputs=2;rate=48000;frames=256;type=18;pace=" + pace + ";in0=" + input);
        Set("AsioDriverName", "Signal");
        Start({.simulatedUnit = unit, .factories = &EngineFactories()});
        host_ = measure::EngineHostOf(&App());
        ASSERT_NE(host_, nullptr);
        ASSERT_TRUE(host_->IsLoaded()) << host_->LoadError();
    }
    measure::SorvikUI& Analyzer() { return *dynamic_cast<measure::SorvikUI*>(App().Panel(app::kAnalyzer)); }
    measure::TargetCurveManagerUI& Editor() {
        return *dynamic_cast<measure::TargetCurveManagerUI*>(App().Panel(app::kTargetCurveManager));
    }
    SetupModel& M() { return *App().GetModel(); }
    // Characters with a key code, as a keyboard sends them: an edit box drops a key code of 0,
    // which the fixture's Type sends.
    void Type(const std::u16string& text) {
        for (char16_t c : text) {
            const uint32_t vk = c >= u'a' && c <= u'z'   ? static_cast<uint32_t>(c - u'a' + 'A')
                                : c >= u'A' && c <= u'Z' ? static_cast<uint32_t>(c)
                                : c >= u'0' && c <= u'9' ? static_cast<uint32_t>(c)
                                                         : plat::vk::Space;
            Key(vk, c);
        }
    }
    // Two used outputs of the front left position, the first current, as the equaliser
    // editor shows them.
    void FrontOutputs(int view) {
        int roles[4] = {16, 17};
        M().outputs[0]->AssignSpeaker(-1, 0, 64, 16, roles, 2, 0);
        M().outputs[1]->AssignSpeaker(-1, 1, 64, 17, roles, 2, 0);
        M().SelectOnlyOutput(M().outputs[0]->speakerCode);
        App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
        App().EqEditorState()[0] = view;
    }
    // The analyzer over the floating editor, edge to edge where the screen is high enough for
    // both (the editor may reach below the main window); on a lower one the analyzer keeps the
    // window's top and the editor ends at the screen's lower edge, over the analyzer's lower edge
    // by no more than the screen lacks. Returns how far the editor lies over the analyzer.
    int32_t ExpectEditorUnderAnalyzer() {
        plat::Rect analyzer{}, editor{}, client{}, work{};
        plat::GetWindowRect(Frame(ui::kFrame)->GetHwnd(), &analyzer);
        plat::GetWindowRect(Frame(ids::EqEditor::kFrame)->GetHwnd(), &editor);
        plat::GetClientRect(App().GetHwnd(), &client);
        plat::Point top{0, 0}, bottom{0, client.Height()};
        plat::ClientToScreen(App().GetHwnd(), &top);
        plat::ClientToScreen(App().GetHwnd(), &bottom);
        plat::GetMonitorWorkRect(&work, App().GetHwnd());
        const int32_t lowest = work.bottom;
        EXPECT_EQ(editor.left, analyzer.left);
        EXPECT_GE(analyzer.top, top.y);
        EXPECT_LE(analyzer.bottom, bottom.y) << "the analyzer leaves the main window";
        EXPECT_LE(editor.bottom, lowest) << "the editor reaches below the screen";
        const int32_t lacking = analyzer.bottom + editor.Height() - lowest;
        if (lacking <= 0) {
            EXPECT_EQ(editor.top, analyzer.bottom);
        } else {
            EXPECT_EQ(analyzer.top, top.y);
            EXPECT_EQ(editor.bottom, lowest);
            EXPECT_EQ(analyzer.bottom - editor.top, lacking);
        }
        return analyzer.bottom - editor.top;
    }
    // The analyzer as the user opens it: the equaliser editor's analyzer button. Its notice
    // comes after a delay and lies over the panel, so it is answered first (with the
    // don't-show-again box ticked when asked); without it no box may come.
    void OpenAnalyzer(bool expectNotice = true, bool dontShowAgain = false) {
        App().ShowEqEditor();
        plat::headless::Pump();
        const auto before = std::count(Messages().begin(), Messages().end(), kNotice);
        Click(ids::EqEditor::kFrame + ids::EqEditor::OpenAnalyzer);
        ASSERT_TRUE(Visible(ui::kFrame));
        // The analyzer lies above the editor, never over it, so both keep their controls.
        ExpectEditorUnderAnalyzer();
        RunFor(measure::SorvikUI::kNoticeMs + 50);
        ASSERT_EQ(std::count(Messages().begin(), Messages().end(), kNotice), before + (expectNotice ? 1 : 0));
        if (!expectNotice) {
            ASSERT_FALSE(Visible(kBox));
            return;
        }
        ASSERT_TRUE(Visible(kBox));
        EXPECT_NE(Text(kBox + ids::MessageBox::Text).find(u"microphone"), std::u16string::npos)
            << "the notice says what to do";
        if (dontShowAgain)
            Click(app::MessageBoxUI::kCheck);
        Click(app::MessageBoxUI::kOk);
        ASSERT_FALSE(Visible(kBox));
    }
    // Polls as the panel's timer does (the engine runs in real time) until pred holds.
    bool PollUntil(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            measure::ServeMessagesFor(50);
            RunFor(measure::SorvikUI::kPollMs);
            if (pred())
                return true;
        }
        return false;
    }
    int Loudest() const {
        const auto& held = const_cast<SorvikTest*>(this)->Analyzer().HeldLevels();
        return static_cast<int>(std::max_element(held.begin(), held.end()) - held.begin());
    }
    // The editor lies over the analyzer's target row on a screen lower than the two; a user
    // moves it aside by its title row, as far as it covers the analyzer.
    void MoveEditorOffTheAnalyzer() {
        plat::Rect analyzer{}, editor{};
        plat::GetWindowRect(Frame(ui::kFrame)->GetHwnd(), &analyzer);
        plat::GetWindowRect(Frame(ids::EqEditor::kFrame)->GetHwnd(), &editor);
        if (analyzer.bottom <= editor.top)
            return;
        // A window manager keeps the editor above the main window that owns it; the headless
        // display stacks by activation alone, and answering the notice raised the main window.
        plat::SetWindowPos(Frame(ids::EqEditor::kFrame)->GetHwnd(), plat::kHwndTop, 0, 0, 0, 0,
                           plat::swp::NoMove | plat::swp::NoSize | plat::swp::NoActivate);
        Drag(ids::EqEditor::kFrame + ids::EqEditor::DragHandle, 0, analyzer.bottom - editor.top);
        plat::Rect moved{};
        plat::GetWindowRect(Frame(ids::EqEditor::kFrame)->GetHwnd(), &moved);
        EXPECT_EQ(moved.top, analyzer.bottom);
        EXPECT_EQ(moved.left, editor.left);
    }
    plat::Menu ShownMenu(int32_t button, uint32_t choose = 0) {
        plat::ScriptedPopupMenus menus;
        if (choose)
            menus.Choose(choose);
        Click(button);
        const auto records = menus.Records();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? plat::Menu{} : records.back().menu;
    }
    std::vector<uint32_t> Ids(const plat::Menu& menu) {
        std::vector<uint32_t> out;
        for (const plat::MenuItem& item : menu.items)
            out.push_back(item.id);
        return out;
    }
    uint32_t Checked(const plat::Menu& menu) {
        for (const plat::MenuItem& item : menu.items)
            if (item.checked)
                return item.id;
        return 0;
    }
    void SaveCurve(const std::string& name, double gainOfSection1) {
        ParametricEq13 curve;
        curve.sections[1].gain = gainOfSection1;
        curve.sections[1].Design();
        ASSERT_EQ(App().SaveTargetCurve(App().CurvesFolder() + "/" + name + ".crv", curve), 1);
    }

    // The offset from the middle of the editor's points view to band's point.
    plat::Point PointOffset(int band) {
        auto* points = dynamic_cast<toolkit::CtrlPointsCtrl*>(Editor().GetKit().Find(tc::Points));
        const plat::RectF r = View(T(tc::Points))->GetRect();
        return {static_cast<int32_t>(std::lround((points->GetPointNormX(band) - 0.5) * r.width)),
                static_cast<int32_t>(std::lround((0.5 - points->GetPointNormY(band)) * r.height))};
    }

    measure::AudioEngineHost* host_ = nullptr;
};

TEST_F(SorvikTest, EveryBoundControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kAnalyzer));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kTargetCurveManager));
}

// A 1 kHz tone makes the 1 kHz bar the loudest; hold freezes the display while the engine
// keeps running, and the first opening offers its notice once.
TEST_F(SorvikTest, BarsFollowAKnownSignalAndHoldFreezesThem) {
    StartWithSignal("sine:1000:0.5");
    OpenAnalyzer();
    EXPECT_EQ(State(A(ui::InputLed)), 1);
    ASSERT_TRUE(PollUntil([&] {
        const auto& h = Analyzer().HeldLevels();
        return Loudest() == 17 && h[17] > h[10] + 30.0 && h[17] > h[27] + 30.0;
    })) << "1 kHz bar "
        << Analyzer().HeldLevels()[17];
    EXPECT_DOUBLE_EQ(Analyzer().BarY()[2 * 17 + 1], std::max(-120.0, Analyzer().HeldLevels()[17]));
    EXPECT_GT(Analyzer().OverallPercent(), 0.0);
    EXPECT_EQ(Text(A(ui::LevelText)),
              Utf8ToUtf16(std::to_string(std::lround(Analyzer().OverallPercent())) + "%"));
    EXPECT_EQ(std::count(Messages().begin(), Messages().end(), 119), 1);

    Click(A(ui::Hold));
    EXPECT_EQ(State(A(ui::Hold)), 2);
    const auto frozen = Analyzer().HeldLevels();
    measure::ServeMessagesFor(100);
    RunFor(500);
    EXPECT_EQ(Analyzer().HeldLevels(), frozen);
    Click(A(ui::HoldCaption));
    EXPECT_EQ(State(A(ui::Hold)), 0);
    EXPECT_EQ(Analyzer().IsHeld(), 0);

    // Closing stops the analyzer; opening again from hidden offers the notice again, until
    // the user asks not to see it again.
    Click(A(ui::Swap));
    EXPECT_FALSE(Visible(ui::kFrame));
    EXPECT_EQ(host_->IsRunning(), 0);
    OpenAnalyzer(true, true);
    EXPECT_EQ(App().GetAskAnswer(app::kAskRTApinkNoise), 1);
    Click(A(ui::Swap));
    OpenAnalyzer(false);
}

// The main window's equaliser panel opens the analyzer as the floating editor's button does:
// the floating editor comes with it, the analyzer above it.
TEST_F(SorvikTest, TheDockedEqualiserOpensTheAnalyzer) {
    Start();
    ASSERT_TRUE(Visible(ids::EqSettings::kFrame));
    ASSERT_FALSE(Visible(ids::EqEditor::kFrame));
    Click(ids::EqSettings::kFrame + ids::EqSettings::OpenAnalyzer);
    ASSERT_TRUE(Visible(ui::kFrame));
    EXPECT_TRUE(Visible(ids::EqEditor::kFrame));
    EXPECT_EQ(plat::GetWindowOwner(Frame(ids::EqEditor::kFrame)->GetHwnd()), App().GetHwnd())
        << "kept above the main window";
    ExpectEditorUnderAnalyzer();

    // The analyzer lies over the docked panel whose button was pressed (which the press raised):
    // its chart is what the main window shows there, before and while its notice is up.
    const plat::RectF chart = View(A(ui::Chart))->GetRect();
    plat::Point middle{static_cast<int32_t>(chart.x + chart.width / 2),
                       static_cast<int32_t>(chart.y + chart.height / 2)};
    plat::ClientToScreen(Frame(ui::kFrame)->GetHwnd(), &middle);
    plat::Rect docked{};
    plat::GetWindowRect(Frame(ids::EqSettings::kFrame)->GetHwnd(), &docked);
    ASSERT_TRUE(docked.Contains(middle)) << "the chart's middle lies over the docked panel";
    plat::ScreenToClient(App().GetHwnd(), &middle);
    EXPECT_EQ(plat::ChildWindowFromPoint(App().GetHwnd(), middle), Frame(ui::kFrame)->GetHwnd());
    RunFor(measure::SorvikUI::kNoticeMs + 50);
    ASSERT_TRUE(Visible(kBox));
    EXPECT_EQ(plat::ChildWindowFromPoint(App().GetHwnd(), middle), Frame(ui::kFrame)->GetHwnd());
    Click(app::MessageBoxUI::kOk);
}

// Opened from the docked equaliser, the analyzer stays inside the main window and the floating
// editor under it on the screen at every size: the frames shrink or grow with the window, so the
// two are always taller than it, and the editor reaches below its lower edge. On a screen with
// room the editor covers nothing of the analyzer (at the base size it used to cover the frequency
// axis and target buttons); on a lower one no more than the screen lacks, never the chart's
// upper half.
TEST_F(SorvikTest, TheEditorBesideTheAnalyzerCoversNoneOfItWhereTheScreenHasRoom) {
    Start();
    struct RestoreScreens {
        std::vector<plat::MonitorInfo> screens = plat::GetMonitors();
        ~RestoreScreens() { plat::headless::SetMonitors(screens); }
    } restore;
    // A screen 1040 pixels high, or one that ends 40 pixels below the main window.
    const struct {
        int32_t width, height;
        bool lowScreen, covers;
    } cases[] = {{toolkit::kMinWindowWidth, toolkit::kMinWindowHeight, false, false},
                 {800, 500, false, false},
                 {1020, 600, false, false},
                 {1020, 600, true, true},
                 {1530, 900, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << (c.lowScreen ? ", low screen" : ""));
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        Resize(c.width, c.height);
        if (c.lowScreen) {
            plat::Rect window{};
            plat::GetWindowRect(App().GetHwnd(), &window);
            plat::headless::SetMonitors({plat::MonitorInfo{
                {0, 0, 1920, window.bottom + 80}, {0, 0, 1920, window.bottom + 40}, true}});
        }
        Click(ids::EqSettings::kFrame + ids::EqSettings::OpenAnalyzer);
        ASSERT_TRUE(Visible(ui::kFrame));
        EXPECT_EQ(ExpectEditorUnderAnalyzer() > 0, c.covers);
        plat::Rect editor{};
        plat::GetWindowRect(Frame(ids::EqEditor::kFrame)->GetHwnd(), &editor);
        const plat::RectF chart = View(A(ui::Chart))->GetRect();
        plat::Point chartMiddle{static_cast<int32_t>(chart.x),
                                static_cast<int32_t>(chart.y + chart.height / 2)};
        plat::ClientToScreen(Frame(ui::kFrame)->GetHwnd(), &chartMiddle);
        EXPECT_GT(editor.top, chartMiddle.y);
        RunFor(measure::SorvikUI::kNoticeMs + 50);
        if (Visible(kBox))
            Click(app::MessageBoxUI::kOk);
        Click(ui::kFrame + ui::Close);
        Click(ids::EqEditor::kFrame + ids::EqEditor::Close);
        ASSERT_FALSE(Visible(ui::kFrame));
    }
}

// A new size of the main window places the open editor again as it was placed: under the
// analyzer by the rule it opened with, or over the main window where it opens alone. Once the
// user dragged it by its title row it stays where he put it, only kept on the screen.
TEST_F(SorvikTest, TheEditorIsPlacedAgainWhenTheMainWindowChangesSize) {
    Start();
    const int32_t editorFrame = ids::EqEditor::kFrame;
    auto editorRect = [&] {
        plat::Rect r{};
        plat::GetWindowRect(Frame(editorFrame)->GetHwnd(), &r);
        return r;
    };
    Click(ids::EqSettings::kFrame + ids::EqSettings::OpenAnalyzer);
    ASSERT_TRUE(Visible(ui::kFrame));
    RunFor(measure::SorvikUI::kNoticeMs + 50);
    if (Visible(kBox))
        Click(app::MessageBoxUI::kOk);
    for (const auto& [width, height] : {std::pair{800, 500},
                                        {toolkit::kMinWindowWidth, toolkit::kMinWindowHeight},
                                        {1530, 900},
                                        {1020, 600}}) {
        SCOPED_TRACE(testing::Message() << "beside the analyzer, " << width << " x " << height);
        Resize(width, height);
        ExpectEditorUnderAnalyzer();
    }

    // Alone, it lies where it would open in the new size.
    Click(ui::kFrame + ui::Close);
    ASSERT_FALSE(Visible(ui::kFrame));
    App().ShowEqEditor();
    plat::headless::Pump();
    ASSERT_TRUE(Visible(editorFrame));
    Resize(800, 500);
    const plat::Rect followed = editorRect();
    Click(editorFrame + ids::EqEditor::Close);
    ASSERT_FALSE(Visible(editorFrame));
    App().ShowEqEditor();
    plat::headless::Pump();
    ASSERT_TRUE(Visible(editorFrame));
    EXPECT_EQ(editorRect().left, followed.left);
    EXPECT_EQ(editorRect().top, followed.top);

    // Dragged by its title row: it stays, also in a larger window, as long as the screen holds it.
    plat::ReleaseCapture();
    Drag(editorFrame + ids::EqEditor::DragHandle, -30, 20);
    const plat::Rect dragged = editorRect();
    ASSERT_NE(dragged.left, followed.left) << "the drag moved it";
    Resize(1020, 600);
    EXPECT_EQ(editorRect().left, dragged.left);
    EXPECT_EQ(editorRect().top, dragged.top);
    const int32_t screenBottom =
        plat::GetSystemMetrics(plat::sm::YVirtualScreen) + plat::GetSystemMetrics(plat::sm::CyVirtualScreen);
    Drag(editorFrame + ids::EqEditor::DragHandle, 0, screenBottom);
    ASSERT_EQ(editorRect().bottom, screenBottom) << "a drag stops at the screen's edge";
    Resize(1530, 900);
    EXPECT_GT(editorRect().Height(), dragged.Height()) << "it grew with the main window";
    EXPECT_EQ(editorRect().bottom, screenBottom) << "and moved up to stay on the screen";
    EXPECT_EQ(editorRect().left, dragged.left);
}

// Rises are taken at once, falls release by a fifth of the difference per poll; the window
// follows the levels within its limits and the meter marks its low and high ends.
TEST_F(SorvikTest, PeakHoldReleaseWindowAndMeter) {
    Start();
    measure::SorvikUI& a = Analyzer();
    double levels[31];
    std::fill(std::begin(levels), std::end(levels), -60.0);
    levels[5] = -10.0;
    a.UpdateDisplay(-96.0, levels);
    EXPECT_DOUBLE_EQ(a.HeldLevels()[5], -10.0);
    EXPECT_DOUBLE_EQ(a.OverallPercent(), 0.0) << "the first value is taken as it is";
    EXPECT_TRUE(View(A(ui::LowMark))->IsVisible());
    levels[5] = -60.0;
    a.UpdateDisplay(-96.0, levels);
    EXPECT_NEAR(a.HeldLevels()[5], 0.2 * -60.0 + 0.8 * -10.0, 1e-9);
    // A band below the floor is drawn on it but keeps its value.
    levels[3] = -150.0;
    for (int i = 0; i < 60; ++i)
        a.UpdateDisplay(0.0, levels);
    EXPECT_LT(a.HeldLevels()[3], -140.0);
    EXPECT_DOUBLE_EQ(a.BarY()[2 * 3 + 1], -120.0);
    EXPECT_GE(a.WindowCentre(), -100.0);
    EXPECT_LE(a.WindowCentre(), 20.0);
    // The level axis reads the window the bars are shown in, in whole dB.
    const int32_t axis[3] = {A(ui::AxisTop), A(ui::AxisMiddle), A(ui::AxisBottom)};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Text(axis[i]),
                  Utf8ToUtf16(std::to_string(std::lround(a.WindowCentre() + 20.0 * (1 - i))) + " dB"));
    EXPECT_NEAR(a.OverallPercent(), 100.0, 1e-6);
    EXPECT_TRUE(View(A(ui::HighMark))->IsVisible());
    EXPECT_FALSE(View(A(ui::LowMark))->IsVisible());
    // A level that is no number leaves the band and the meter as they were.
    const auto before = a.HeldLevels();
    levels[3] = std::nan("");
    a.UpdateDisplay(std::nan(""), levels);
    EXPECT_EQ(a.HeldLevels()[3], before[3]);
    EXPECT_NEAR(a.OverallPercent(), 100.0, 1e-6);

    struct Case {
        double level, percent;
    };
    for (const Case& c : {Case{-96, 0}, Case{-120, 0}, Case{0, 100}, Case{-48, 50}, Case{6, 106.25}}) {
        EXPECT_DOUBLE_EQ(measure::SorvikUI::LevelToPercent(c.level), c.percent) << c.level;
        if (c.level >= -96) {
            EXPECT_DOUBLE_EQ(measure::SorvikUI::PercentToLevel(c.percent), c.level);
        }
    }
}

// The push buttons of the analyzer, its measurement input panel and the target-curve editor
// light under the pointer (over the button or its caption) and go dark when it leaves.
TEST_F(SorvikTest, PushButtonsLightUnderThePointer) {
    namespace in = ids::AsioSettings;
    Start();
    FrontOutputs(2);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    const auto lights = [&](int32_t id, int32_t away) {
        auto* view = dynamic_cast<toolkit::MultiStateObject*>(View(id));
        ASSERT_NE(view, nullptr);
        Hover(id);
        EXPECT_EQ(view->ShownCell(), 3);
        Hover(away);
        EXPECT_EQ(view->ShownCell(), 0);
    };
    for (int32_t offset : {ui::SpeedButton, ui::WeightingButton, ui::InputButton, ui::Hold, ui::RewToEq,
                           ui::TargetMenu, ui::NewTarget, ui::EditTarget, ui::ImportTarget, ui::Swap}) {
        SCOPED_TRACE(offset);
        lights(A(offset), A(ui::Title));
    }
    Click(A(ui::InputButton));
    ASSERT_TRUE(Visible(in::kFrame));
    for (int32_t offset : {in::DeviceButton, in::Ok, in::Cancel, in::LoadCalibration, in::ClearCalibration}) {
        SCOPED_TRACE(offset);
        lights(in::kFrame + offset, in::kFrame + in::Title);
    }
    Click(in::kFrame + in::Cancel);
    App().ShowTargetCurveManager(nullptr, 0);
    ASSERT_TRUE(Visible(tc::kFrame));
    for (int32_t offset : {tc::Reset, tc::Revert, tc::Save}) {
        SCOPED_TRACE(offset);
        lights(T(offset), T(tc::Title));
    }
}

TEST_F(SorvikTest, SpeedAndWeightingMenusSetTheAnalyzer) {
    StartWithSignal("sine:1000:0.5");
    OpenAnalyzer();
    EXPECT_EQ(Text(A(ui::SpeedLabel)), u"Fast");
    plat::Menu speed = ShownMenu(A(ui::SpeedButton), 0x8E01);
    EXPECT_EQ(Ids(speed), (std::vector<uint32_t>{0x8E00, 0x8E01}));
    EXPECT_EQ(Checked(speed), 0x8E00u);
    EXPECT_EQ(Text(A(ui::SpeedLabel)), u"Slow");
    EXPECT_EQ(host_->IsSlowSpeed(), 1);

    plat::Menu weighting = ShownMenu(A(ui::WeightingButton), 0x8F03);
    EXPECT_EQ(Ids(weighting), (std::vector<uint32_t>{0x8F00, 0x8F01, 0x8F03})) << "no B weighting";
    EXPECT_EQ(Text(A(ui::WeightingLabel)), u"dB(C)");
    EXPECT_EQ(host_->GetWeighting(), 3);
    EXPECT_EQ(Checked(ShownMenu(A(ui::WeightingButton))), 0x8F03u);
    // The stored choice comes back at the next start.
    Click(A(ui::Swap));
    OpenAnalyzer();
    EXPECT_EQ(host_->GetWeighting(), 3);
    EXPECT_EQ(host_->IsSlowSpeed(), 1);
}

// The user's curves follow the fixed ones; Flat draws the target and the trigger line at the
// reference level; a user curve can be deleted, a built-in one cannot.
TEST_F(SorvikTest, TargetMenuChoosesDrawsAndDeletes) {
    Start();
    SaveCurve("Mine", 6.0);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    EXPECT_EQ(Text(A(ui::TargetName)), u"KTR - U");
    EXPECT_EQ(View(A(ui::DeleteTarget))->IsEnabled(), 0);

    const plat::Menu menu = ShownMenu(A(ui::TargetMenu), 0x9100);
    EXPECT_EQ(Ids(menu), (std::vector<uint32_t>{0x9100, 0x9101, 0x9102, 0x9103, 37125}));
    EXPECT_EQ(Checked(menu), 0x9101u);
    EXPECT_EQ(Text(A(ui::TargetName)), u"Flat");
    EXPECT_EQ(View(A(ui::EditTarget))->IsEnabled(), 0);
    ASSERT_FALSE(Analyzer().TargetValues().empty());
    for (double v : Analyzer().TargetValues())
        ASSERT_NEAR(v, -20.0, 1e-6);
    EXPECT_NEAR(Analyzer().TriggerLevel(), -20.0, 1e-6);

    ShownMenu(A(ui::TargetMenu), 37125);
    EXPECT_EQ(Text(A(ui::TargetName)), u"Mine");
    EXPECT_EQ(View(A(ui::DeleteTarget))->IsEnabled(), 1);
    const double peak = *std::max_element(Analyzer().TargetValues().begin(), Analyzer().TargetValues().end());
    EXPECT_NEAR(peak, -14.0, 0.5) << "a 6 dB band on the -20 dB reference";

    Click(A(ui::DeleteTarget));
    ASSERT_EQ(Messages().back(), 114);
    Click(app::MessageBoxUI::kOk);
    EXPECT_FALSE(std::filesystem::exists(App().CurvesFolder() + "/Mine.crv"));
    EXPECT_EQ(Text(A(ui::TargetName)), u"KTR - J");
}

// Curve files that arrive while a user curve is current move it to another place in the
// listing: the menu still checks it and Delete still removes its file, no other.
TEST_F(SorvikTest, TheCurrentCurveFollowsItsFileWhenOthersArrive) {
    Start();
    SaveCurve("Mine", 6.0);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    ShownMenu(A(ui::TargetMenu), 37125);
    ASSERT_EQ(Text(A(ui::TargetName)), u"Mine");

    // Files until one lists before Mine (the file system's order decides).
    auto mineListedFirst = [&] {
        for (const auto& e : std::filesystem::directory_iterator(App().CurvesFolder()))
            return e.path().stem() == "Mine";
        return false;
    };
    std::vector<std::string> others;
    while (mineListedFirst() && others.size() < 200) {
        others.push_back("Other" + std::to_string(others.size()));
        SaveCurve(others.back(), 1.0);
    }
    ASSERT_FALSE(mineListedFirst());

    const plat::Menu menu = ShownMenu(A(ui::TargetMenu));
    uint32_t mine = 0;
    for (const plat::MenuItem& item : menu.items)
        if (item.text == u"Mine")
            mine = item.id;
    ASSERT_GT(mine, 37125u);
    EXPECT_EQ(Checked(menu), mine);
    EXPECT_EQ(Text(A(ui::TargetName)), u"Mine");

    Click(A(ui::DeleteTarget));
    ASSERT_EQ(Messages().back(), 114);
    Click(app::MessageBoxUI::kOk);
    EXPECT_FALSE(std::filesystem::exists(App().CurvesFolder() + "/Mine.crv"));
    for (const std::string& other : others)
        EXPECT_TRUE(std::filesystem::exists(App().CurvesFolder() + "/" + other + ".crv")) << other;
}

// Import offers curve files and filter-settings texts in one dialog: it lists both kinds, and
// a text chosen there becomes a curve of its name.
TEST_F(SorvikTest, TheImportDialogListsCurvesAndFilterSettings) {
    Start();
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    const std::string text = Home() / "room.txt";
    std::ofstream(text) << "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.00\r\n";
    plat::ScriptedFileDialogs dialogs;
    dialogs.Push({text});
    Click(A(ui::ImportTarget));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const plat::FileDialogRequest request = dialogs.Requests()[0];
    for (const char* listed : {"room.txt", "Mine.crv"})
        EXPECT_TRUE(plat::FilterLists(request, listed)) << listed;
    EXPECT_FALSE(plat::FilterLists(request, "car.vxm"));
    EXPECT_EQ(Text(A(ui::TargetName)), u"room");
    EXPECT_TRUE(std::filesystem::exists(App().CurvesFolder() + "/room.crv"));
}

// "REW filters to EQ" with a text whose values are not what they should be: one box lists the
// lines dropped or brought into range before anything reaches the unit; Cancel sends nothing,
// OK sends the bands that were kept.
TEST_F(SorvikTest, FiltersToEqShowWhatTheyLeaveOutBeforeTheUnitGetsThem) {
    Start({.simulatedUnit = true});
    FrontOutputs(2);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    const std::string text = Home() / "hostile.txt";
    std::ofstream(text) << "Filter  1: ON  PK  Fc 63 Hz  Gain -5 dB  Q 4\n"
                           "Filter  2: ON  PK  Fc 1e400 Hz  Gain -5 dB  Q 4\n"
                           "Filter  3: ON  PK  Fc 200 Hz  Gain -inf dB  Q 4\n"
                           "Filter  4: ON  PK  Fc 300 Hz  Gain -3 dB  Q -3\n";
    const auto bandWrites = [&](size_t from) {
        int writes = 0;
        for (const auto& q : RequestsSince(from))
            writes += !q.empty() && q[0] == 0x80;
        return writes;
    };
    for (const int32_t answer : {plat::kIdCancel, plat::kIdOk}) {
        SCOPED_TRACE(answer);
        Boxes().Answer(answer);
        const size_t boxes = Boxes().Records().size();
        const size_t before = RequestCount();
        plat::ScriptedFileDialogs dialogs;
        dialogs.Push({text});
        Click(A(ui::RewToEq));
        ASSERT_EQ(Boxes().Records().size(), boxes + 1);
        const std::u16string shown = Boxes().Records().back().text;
        for (const char16_t* line :
             {u"line 2: frequency is not a number", u"line 3: gain is not a number", u"line 4: no Q above 0"})
            EXPECT_NE(shown.find(line), std::u16string::npos) << Utf16ToUtf8(shown);
        if (answer == plat::kIdCancel)
            EXPECT_EQ(bandWrites(before), 0);
        else
            EXPECT_GT(bandWrites(before), 0);
    }
}

// The reference moves by whole dB: one wheel step or arrow key moves it by one step either
// way, and the Flat target and its trigger line follow.
TEST_F(SorvikTest, ReferenceStepsByWholeDecibels) {
    Start();
    FrontOutputs(2);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    ShownMenu(A(ui::TargetMenu), 0x9100);
    Click(A(ui::Reference));
    struct Step {
        int notches;
        uint32_t key;
        const char16_t* shown;
    };
    for (const Step& s : {Step{-1, 0, u"-21"}, Step{-1, 0, u"-22"}, Step{1, 0, u"-21"}, Step{1, 0, u"-20"},
                          Step{1, 0, u"-19"}, Step{0, plat::vk::Down, u"-20"}, Step{0, plat::vk::Up, u"-19"},
                          Step{-3, 0, u"-22"}}) {
        if (s.notches)
            Wheel(A(ui::Reference), s.notches);
        else
            Key(s.key);
        EXPECT_EQ(Text(A(ui::ReferenceTip)), s.shown);
        EXPECT_DOUBLE_EQ(Analyzer().TriggerLevel(), std::stod(Utf16ToUtf8(s.shown)));
    }
    // The value tip goes a second after the last step.
    EXPECT_TRUE(Visible(A(ui::ReferenceTip)));
    RunFor(measure::SorvikUI::kTipMs + 50);
    EXPECT_FALSE(Visible(A(ui::ReferenceTip)));
}

// Wheeled to either end, the sliders of the analyzer and the target-curve editor keep the whole
// thumb on their slot, inside the slider: at an end the thumb reached half its size past both.
TEST_F(SorvikTest, SliderThumbsStayOnTheirSlotsAtBothEnds) {
    Start();
    FrontOutputs(2);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    ShownMenu(A(ui::TargetMenu), 0x9100);
    const auto atBothEnds = [&](int32_t id, int32_t slotId) {
        SCOPED_TRACE(id);
        auto* slider = dynamic_cast<toolkit::SliderObject*>(View(id));
        ASSERT_NE(slider, nullptr);
        Click(id); // the wheel turns the slider that has the focus
        for (const double end : {1.0, 0.0}) {
            // Ten notches a turn: the slider steps each, and the last turn presses past the end.
            for (int i = 0; i < 40 && slider->GetPosition() != end; ++i)
                Wheel(id, end > 0 ? 10 : -10);
            ASSERT_EQ(slider->GetPosition(), end);
            EXPECT_TRUE(paneltest::ThumbOnSlot(slider, View(slotId))) << "at " << end;
        }
    };
    atBothEnds(A(ui::Reference), A(ui::ReferenceSlot));
    App().ShowTargetCurveManager(nullptr, 0);
    ASSERT_TRUE(Visible(tc::kFrame));
    for (const auto& [slider, slot] : {std::pair{tc::Range, tc::RangeSlot},
                                       {tc::Frequency, tc::FrequencySlot},
                                       {tc::Gain, tc::GainSlot},
                                       {tc::Q, tc::QSlot}})
        atBothEnds(T(slider), T(slot));
}

// A damaged curve file is drawn flat with its message shown once, not at every drawing.
TEST_F(SorvikTest, ADamagedCurveComplainsOnce) {
    Start();
    { std::ofstream(App().CurvesFolder() + "/Broken.crv") << "not a curve"; }
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    ShownMenu(A(ui::TargetMenu), 37125);
    EXPECT_EQ(Text(A(ui::TargetName)), u"Broken");
    const auto shown = std::count(Messages().begin(), Messages().end(), 11);
    EXPECT_EQ(shown, 1);
    App().RefreshAnalyzerInput();
    Analyzer().DrawTargetCurve();
    EXPECT_EQ(std::count(Messages().begin(), Messages().end(), 11), shown);
    for (double v : Analyzer().TargetValues())
        ASSERT_NEAR(v, -20.0, 1e-6);
}

// Editing a curve whose file cannot be read starts flat, not with the bands of the curve
// edited before, which Save would have written under the damaged curve's name.
TEST_F(SorvikTest, ADamagedCurveOpensFlatInTheEditor) {
    Start();
    SaveCurve("Mine", 4.0);
    { std::ofstream(App().CurvesFolder() + "/Broken.crv") << "not a curve"; }
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    auto choose = [&](const std::u16string& name) {
        plat::Menu menu = ShownMenu(A(ui::TargetMenu));
        for (const plat::MenuItem& item : menu.items)
            if (item.text == name)
                ShownMenu(A(ui::TargetMenu), item.id);
        ASSERT_EQ(Text(A(ui::TargetName)), name);
    };
    choose(u"Mine");
    Click(A(ui::EditTarget));
    ASSERT_TRUE(Visible(tc::kFrame));
    EXPECT_DOUBLE_EQ(Editor().EditedCurve().sections[1].gain, 4.0);
    Click(T(tc::Close));
    if (Visible(kBox))
        Click(app::MessageBoxUI::kNo);
    ASSERT_FALSE(Visible(tc::kFrame));

    choose(u"Broken");
    if (Visible(kBox))
        Click(app::MessageBoxUI::kOk);
    const size_t before = Messages().size();
    Click(A(ui::EditTarget));
    ASSERT_TRUE(Visible(tc::kFrame));
    EXPECT_EQ(Text(T(tc::CurveName)), u"Broken");
    EXPECT_DOUBLE_EQ(Editor().EditedCurve().sections[1].gain, 0.0);
    // The editor's own word on the file comes over it, and can be answered.
    ASSERT_EQ(Messages().size(), before + 1);
    EXPECT_EQ(Messages().back(), 11);
    ASSERT_TRUE(Visible(kBox));
    EXPECT_TRUE(plat::IsWindowEnabled(Frame(kBox)->GetHwnd()));
    EXPECT_EQ(plat::GetActiveWindow(), Frame(kBox)->GetHwnd());
    Click(app::MessageBoxUI::kOk);
    EXPECT_FALSE(Visible(kBox));
    EXPECT_TRUE(plat::IsWindowEnabled(Frame(tc::kFrame)->GetHwnd()));
}

// New opens the editor on "NewCurve"; a typed gain is cut to 0.1 dB; the saved curve becomes
// the analyzer's target and is read back after a restart.
TEST_F(SorvikTest, ACurveMadeInTheEditorIsSavedAndReloaded) {
    Start();
    FrontOutputs(2);
    OpenAnalyzer();
    App().ShowTargetCurveManager(nullptr, 0);
    ASSERT_TRUE(Visible(tc::kFrame));
    EXPECT_EQ(Text(T(tc::CurveName)), u"NewCurve");
    EXPECT_EQ(Text(T(tc::BandType)), u"B1");
    Click(T(tc::GainValue));
    Type(u"2.37");
    Key(kReturn, '\r');
    EXPECT_DOUBLE_EQ(Editor().EditedCurve().sections[1].gain, 2.3);
    EXPECT_EQ(Text(T(tc::GainValue)), u"2.3");
    // Band 1's point on the chart sits on the total response.
    const auto& total = Editor().TotalResponse();
    EXPECT_NEAR(*std::max_element(total.begin(), total.end()), 2.3, 0.2);

    Click(T(tc::Close));
    ASSERT_EQ(Messages().back(), 113) << "unsaved changes are asked about";
    EXPECT_NE(Text(kBox + ids::MessageBox::Text).find(u"Save"), std::u16string::npos);
    Click(app::MessageBoxUI::kYes);
    EXPECT_FALSE(Visible(tc::kFrame));
    EXPECT_TRUE(std::filesystem::exists(App().CurvesFolder() + "/NewCurve.crv"));
    EXPECT_EQ(Text(A(ui::TargetName)), u"NewCurve");

    App().ShowTargetCurveManager(nullptr, 0);
    EXPECT_EQ(Text(T(tc::CurveName)), u"NewCurve1");
    Click(T(tc::Save));
    Click(T(tc::Close));
    EXPECT_FALSE(Visible(tc::kFrame)) << "a saved curve closes at once";

    Stop();
    Start();
    ParametricEq13 curve;
    int locked = 1;
    ASSERT_EQ(App().LoadTargetCurve("NewCurve", &locked, &curve), 1);
    EXPECT_DOUBLE_EQ(curve.sections[1].gain, 2.3);
    EXPECT_EQ(locked, 0);
}

// The value editor over a gain of 2.3 shows 2; each wheel step goes on from the value the last
// one set and shows it: the box kept showing 2, and the next step set 2.5 again.
TEST_F(SorvikTest, WheelStepsInTheValueEditorGoOnFromTheLastValue) {
    Start();
    App().ShowTargetCurveManager(nullptr, 0);
    ASSERT_TRUE(Visible(tc::kFrame));
    Click(T(tc::GainValue));
    Type(u"2.3");
    Key(kReturn, '\r');
    ASSERT_DOUBLE_EQ(Editor().EditedCurve().sections[1].gain, 2.3);
    Click(T(tc::GainValue));
    auto* box = dynamic_cast<toolkit::EditboxCtrl*>(Editor().GetKit().Find(tc::ValueEdit));
    ASSERT_NE(box, nullptr);
    const auto shown = [&] {
        const char16_t* text = nullptr;
        box->GetText(&text);
        return std::u16string(text ? text : u"");
    };
    EXPECT_EQ(shown(), u"2");
    for (const auto& [notches, gain, text] :
         {std::tuple{1, 2.5, u"2.5"}, {1, 3.0, u"3.0"}, {-1, 2.5, u"2.5"}}) {
        Wheel(T(tc::ValueEdit), notches);
        EXPECT_DOUBLE_EQ(Editor().EditedCurve().sections[1].gain, gain);
        EXPECT_EQ(shown(), text);
    }
}

// One click on Save saves, also while the value editor is still open over a typed value: the
// typed value is taken first, and the editor then closes at once.
TEST_F(SorvikTest, OneClickOnSaveSavesWhatTheValueEditorHolds) {
    Start();
    OpenAnalyzer();
    App().ShowTargetCurveManager(nullptr, 0);
    ASSERT_TRUE(Visible(tc::kFrame));
    Click(T(tc::GainValue));
    Type(u"3");
    Click(T(tc::Save));
    ASSERT_TRUE(std::filesystem::exists(App().CurvesFolder() + "/NewCurve.crv"));
    ParametricEq13 saved;
    ASSERT_EQ(App().LoadTargetCurve("NewCurve", nullptr, &saved), 1);
    EXPECT_DOUBLE_EQ(saved.sections[1].gain, 3.0);
    const size_t messages = Messages().size();
    Click(T(tc::Close));
    EXPECT_FALSE(Visible(tc::kFrame)) << "the saved curve closes without a question";
    EXPECT_EQ(Messages().size(), messages);
}

// Editing a built-in curve opens a copy under a new name; a user curve keeps its name, and
// a typed name that would leave the curve folder is refused.
// Reset flattens every band and Revert brings back the saved copy, each after its question;
// Cancel leaves the bands, and a question the user asked not to see again acts at once.
// Neither touches what was saved.
TEST_F(SorvikTest, ResetAndRevertAskFirstAndKeepTheSavedCopy) {
    Start();
    App().ShowTargetCurveManager(nullptr, 0);
    ASSERT_TRUE(Visible(tc::kFrame));
    const auto typeGain = [&](const char16_t* text) {
        Click(T(tc::GainValue));
        Type(text);
        Key(kReturn, '\r');
    };
    const auto gain = [&] { return Editor().EditedCurve().sections[1].gain; };
    typeGain(u"2.3");
    Click(T(tc::Save));
    const std::string file = App().CurvesFolder() + "/NewCurve.crv";
    ASSERT_TRUE(std::filesystem::exists(file));
    typeGain(u"-4");
    ASSERT_DOUBLE_EQ(gain(), -4.0);

    struct Step {
        int32_t button, message, answer;
        bool dontAskAgain;
        double gainAfter;
    };
    const Step steps[] = {{tc::Revert, 112, app::MessageBoxUI::kCancel, false, -4.0},
                          {tc::Revert, 112, app::MessageBoxUI::kOk, false, 2.3},
                          {tc::Reset, 96, app::MessageBoxUI::kCancel, false, 2.3},
                          {tc::Reset, 96, app::MessageBoxUI::kOk, true, 0.0},
                          {tc::Revert, 112, app::MessageBoxUI::kOk, true, 2.3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "message " << s.message << " answer " << s.answer);
        Click(T(s.button));
        ASSERT_TRUE(Visible(kBox));
        EXPECT_EQ(Messages().back(), s.message);
        if (s.dontAskAgain)
            Click(app::MessageBoxUI::kCheck);
        Click(s.answer);
        ASSERT_FALSE(Visible(kBox));
        EXPECT_DOUBLE_EQ(gain(), s.gainAfter);
        EXPECT_EQ(Text(T(tc::GainValue)), Utf8ToUtf16(s.gainAfter == 0.0 ? "0.0"
                                                      : s.gainAfter > 0  ? "2.3"
                                                                         : "-4.0"));
    }
    for (const auto& [button, gainAfter] : {std::pair{tc::Reset, 0.0}, {tc::Revert, 2.3}}) {
        typeGain(u"1");
        const size_t asked = Messages().size();
        Click(T(button));
        EXPECT_EQ(Messages().size(), asked) << "remembered: no question";
        EXPECT_DOUBLE_EQ(gain(), gainAfter);
    }
    EXPECT_EQ(App().GetAskAnswer(app::kAskEqFlat), 1);
    EXPECT_EQ(App().GetAskAnswer(app::kRestoreTarget), 1);
    ParametricEq13 curve;
    int locked = 1;
    ASSERT_EQ(App().LoadTargetCurve("NewCurve", &locked, &curve), 1);
    EXPECT_DOUBLE_EQ(curve.sections[1].gain, 2.3);
}

TEST_F(SorvikTest, EditorNamesCopiesAndRefusesNamesOutsideTheFolder) {
    Start();
    FrontOutputs(2);
    SaveCurve("Mine", 4.0);
    OpenAnalyzer();
    measure::TargetCurveEntry builtIn{"KTR - U", 37121, 1};
    App().ShowTargetCurveManager(&builtIn, 1);
    ASSERT_TRUE(Visible(tc::kFrame));
    EXPECT_EQ(Text(T(tc::CurveName)), u"NewCurve");
    EXPECT_NEAR(Editor().EditedCurve().sections[1].gain, 7.938, 1e-9) << "KTR - U's bands";
    for (const std::u16string name : {u"../evil", u"a/b", u".."}) {
        Click(T(tc::CurveName));
        Type(name);
        Key(kReturn, '\r');
        EXPECT_EQ(Editor().CurveName(), "NewCurve") << Utf16ToUtf8(name);
        EXPECT_EQ(Messages().back(), 9);
        // The refusal stays in front of the editor, which the closing name box must not
        // activate over it.
        ASSERT_TRUE(Visible(kBox));
        EXPECT_EQ(plat::GetActiveWindow(), Frame(kBox)->GetHwnd()) << Utf16ToUtf8(name);
        Click(app::MessageBoxUI::kOk);
    }
    Click(T(tc::CurveName));
    Type(u"Road");
    Key(kReturn, '\r');
    EXPECT_EQ(Text(T(tc::CurveName)), u"Road");
    Click(T(tc::Save));
    EXPECT_TRUE(std::filesystem::exists(App().CurvesFolder() + "/Road.crv"));
    EXPECT_FALSE(std::filesystem::exists(App().CurvesFolder() + "/../evil.crv"));
    Click(T(tc::Close));

    measure::TargetCurveEntry mine{"Mine", 37125, 0};
    App().ShowTargetCurveManager(&mine, 0);
    EXPECT_EQ(Text(T(tc::CurveName)), u"Mine");
    EXPECT_EQ(View(T(tc::CurveName))->IsEnabled(), 0);
    EXPECT_DOUBLE_EQ(Editor().EditedCurve().sections[1].gain, 4.0);
}

// The editor's hint comes when the pointer rests on a band's point for the hint's delay, its
// bottom-left corner at the pointer; a move off the point or onto another view takes it away.
TEST_F(SorvikTest, EditorHintShowsWhileThePointerRestsOnAPoint) {
    Start();
    App().ShowTargetCurveManager(nullptr, 0);
    ASSERT_TRUE(Visible(tc::kFrame));
    using Editor = measure::TargetCurveManagerUI;
    const plat::Point at = PointOffset(5);
    Hover(T(tc::Points), at.x, at.y);
    Hover(T(tc::Points), at.x + 2, at.y - 1);
    RunFor(Editor::kHintDelayMs - 200);
    EXPECT_FALSE(Visible(T(tc::Hint))) << "not before its delay";
    RunFor(400);
    ASSERT_TRUE(Visible(T(tc::Hint)));
    EXPECT_EQ(Text(T(tc::Hint)), App().LabelText(67));
    const plat::RectF hint = View(T(tc::Hint))->GetRect();
    const plat::RectF points = View(T(tc::Points))->GetRect();
    EXPECT_NEAR(hint.x, points.x + points.width / 2 + at.x + 2, 1.0);
    EXPECT_NEAR(hint.y + hint.height, points.y + points.height / 2 + at.y - 1, 1.0);

    Hover(T(tc::Range));
    EXPECT_FALSE(Visible(T(tc::Hint)));
    // Passing over a point without resting arms nothing, nor does resting beside any point.
    Hover(T(tc::Points), at.x, at.y);
    Hover(T(tc::Points), at.x + 8, at.y);
    RunFor(Editor::kHintDelayMs + 200);
    EXPECT_FALSE(Visible(T(tc::Hint)));
    Hover(T(tc::Points), at.x + 40, at.y + 40);
    Hover(T(tc::Points), at.x + 41, at.y + 40);
    RunFor(Editor::kHintDelayMs + 200);
    EXPECT_FALSE(Visible(T(tc::Hint)));
    // Closing the editor while the hint is armed leaves no hint for the next opening.
    Hover(T(tc::Points), at.x, at.y);
    Hover(T(tc::Points), at.x + 1, at.y);
    Click(T(tc::Close));
    Click(app::MessageBoxUI::kNo);
    ASSERT_FALSE(Visible(tc::kFrame));
    RunFor(Editor::kHintDelayMs + 200);
    App().ShowTargetCurveManager(nullptr, 0);
    EXPECT_FALSE(Visible(T(tc::Hint)));
}

// Automatic equalisation from the frozen levels writes bands into the position's equaliser,
// and the unit receives them.
TEST_F(SorvikTest, AutomaticEqWritesBandsTheUnitReceives) {
    StartWithSignal("sine:1000:0.5", true);
    FrontOutputs(2);
    OpenAnalyzer();
    ASSERT_TRUE(PollUntil([&] { return Loudest() == 17; }));
    EXPECT_EQ(View(A(ui::AutoEq))->IsEnabled(), 0) << "only from frozen levels";
    Click(A(ui::Hold));
    ASSERT_EQ(View(A(ui::AutoEq))->IsEnabled(), 1);
    InputChannelEq& front = *App().GetCurrentInputChannelEq();
    const size_t before = RequestCount();
    Click(A(ui::AutoEq));
    const ParametricEq13& eq = *front.slots[M().currentMemory].peq;
    int changed = 0;
    for (const SectionRecord& s : eq.sections)
        changed += s.gain != 0.0;
    EXPECT_GT(changed, 0);
    int bandWrites = 0;
    for (const auto& q : RequestsSince(before))
        bandWrites += !q.empty() && q[0] == 0x80;
    EXPECT_GT(bandWrites, 0);
    // The keyboard is back with the analyzer, where the user goes on.
    EXPECT_EQ(plat::GetFocus(), Frame(ui::kFrame)->GetHwnd());
}

// Changing the editor's view while the analyzer runs: the position view isolates the
// position's outputs at once; the master and input views tell first what the outputs will do
// (117 every output plays again, 118 only the position's), and act on the answer, or at once
// once the user asked not to be told again.
TEST_F(SorvikTest, ViewChangesIsolateOrRestoreTheOutputsAfterTheirNotice) {
    Start();
    FrontOutputs(2);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    EXPECT_EQ(App().IsIsolated(), 1) << "the position view isolates without asking";
    const int32_t view = ids::EqEditor::kFrame + eqpanel::kViewButton;
    struct Step {
        int view, message;
        bool dontAskAgain;
        int isolated;
    };
    for (const Step& s : {Step{1, 117, false, 0}, Step{0, 118, false, 1}, Step{1, 117, true, 0}}) {
        SCOPED_TRACE(s.view);
        const int before = App().IsIsolated();
        Click(view + s.view);
        ASSERT_EQ(App().EqEditorState()[0], s.view);
        ASSERT_TRUE(Visible(kBox));
        EXPECT_EQ(Messages().back(), s.message);
        EXPECT_EQ(App().IsIsolated(), before) << "nothing changes before the answer";
        if (s.dontAskAgain)
            Click(app::MessageBoxUI::kCheck);
        Click(app::MessageBoxUI::kOk);
        EXPECT_EQ(App().IsIsolated(), s.isolated);
    }
    EXPECT_EQ(App().GetAskAnswer(app::kAskRTAWarning), 1);
    const size_t asked = Messages().size();
    Click(view + 0);
    EXPECT_FALSE(Visible(kBox));
    EXPECT_EQ(Messages().size(), asked);
    EXPECT_EQ(App().IsIsolated(), 1);
}

// In the position view the automatic EQ is offered only while exactly the position's outputs
// play: a B switch taking one of them out withdraws it at once, and switching it back on offers
// it again. The floating editor has no B switches and the analyzer lies over the main window's
// panels, so the switch goes through the application's operation every B switch calls.
TEST_F(SorvikTest, AutomaticEqFollowsTheOutputSwitchesOfThePosition) {
    Start();
    FrontOutputs(2);
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    Click(A(ui::Hold));
    ASSERT_EQ(View(A(ui::AutoEq))->IsEnabled(), 1);
    OutputChannel& tweeter = *M().outputs[1];
    for (const int on : {0, 1}) {
        App().SetOutputSwitchB(&tweeter, on, 1);
        ASSERT_EQ(tweeter.switchB, on);
        EXPECT_EQ(View(A(ui::AutoEq))->IsEnabled(), on);
    }
}

// ---- the whole measurement: noise through a known filter, equalised to the target ----

constexpr double kSignalRate = 48000.0;
constexpr int kLoopOrder = 16; // one loop of the noise: 65536 samples, 1.4 s

// One loop of pink noise through path (every third-octave band at bandLevelDb before the
// path, as the analyzer reads a band: the peak of a sine of the same power), as the
// test-signal driver plays it. Each bin keeps its magnitude and gets a random phase, so the
// loop repeats without a seam and every band holds a fixed power.
std::vector<int32_t> PinkNoiseThrough(const std::vector<BiquadSection>& path, double bandLevelDb) {
    const dsp::RealFft fft(kLoopOrder);
    const int n = fft.Size();
    const double df = kSignalRate / n;
    // A band of ratio 2^(1/3) holds (c^2 / 2) ln(2^(1/3)) / df of power when bin k has
    // amplitude c / sqrt(f); its level is 10 log10(2 x power).
    const double c2 = std::pow(10.0, bandLevelDb / 10.0) * df / std::log(std::cbrt(2.0));
    std::vector<double> spectrum(static_cast<size_t>(n), 0.0);
    std::mt19937 random(40);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
    double power = 0.0;
    for (int k = 1; k < n / 2; ++k) {
        const double f = k * df;
        const double p = phase(random);
        if (f < 12.0 || f > 22000.0)
            continue;
        const double a =
            std::sqrt(c2 / f) *
            std::pow(10.0,
                     CascadeMagnitudeDb(path.data(), static_cast<int>(path.size()), f, kSignalRate) / 20.0);
        power += a * a / 2;
        spectrum[static_cast<size_t>(2 * k - 1)] = a * n / 2 * std::cos(p);
        spectrum[static_cast<size_t>(2 * k)] = a * n / 2 * std::sin(p);
    }
    std::vector<double> x(static_cast<size_t>(n));
    fft.Inverse(spectrum.data(), x.data());
    double sum = 0.0, peak = 0.0;
    for (double v : x) {
        sum += v * v;
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(sum / n, power, 1e-3 * power) << "the loop holds the power its bins give";
    EXPECT_LT(peak, 0.9) << "no clipping";
    std::vector<int32_t> samples(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        samples[i] = static_cast<int32_t>(std::lround(x[i] * 2147483647.0));
    return samples;
}

// The share graphic band j adds at band k's centre, per dB of its gain, as the unit designs it.
double GraphicShare(int j, int k) {
    BiquadSection unit;
    DesignGraphicEqBand(GraphicEq31::kCentres[j], 1.0, &unit, kUnitSampleRate);
    return CascadeMagnitudeDb(&unit, 1, measure::SorvikUI::kBandCentres[static_cast<size_t>(k)],
                              kUnitSampleRate);
}

struct EqModeCase {
    const char* name;
    bool graphic;
};

class SorvikWholeRun : public SorvikTest, public ::testing::WithParamInterface<EqModeCase> {
protected:
    // Samples the test-signal driver has played.
    static int64_t PlayedSamples() {
        static const auto buffers = [] {
            void* driver = dlopen(TEST_SIGNAL_DRIVER_PATH, RTLD_NOW | RTLD_NOLOAD);
            return driver ? reinterpret_cast<int64_t (*)()>(dlsym(driver, "TestSignalBuffers")) : nullptr;
        }();
        return buffers ? buffers() * 256 : 0;
    }
    // The position equaliser the unit holds after the writes since `from`, as biquads at the
    // unit's rate; each band is checked against the setup's. Graphic: the 31 gains of the
    // last graphic write. Parametric: the sections of the position's block, which every band
    // write changes.
    std::vector<BiquadSection> UnitEq(size_t from, bool graphic) {
        std::vector<BiquadSection> eq;
        const PositionSlot& slot = App().GetCurrentInputChannelEq()->slots[M().currentMemory];
        std::vector<uint8_t> last, key;
        for (const std::vector<uint8_t>& q : RequestsSince(from)) {
            if (graphic && q.size() >= 127 && q[0] == 0x24)
                last = q;
            if (!graphic && q.size() >= 16 && q[0] == 0x80)
                key = {0x94, static_cast<uint8_t>((q[1] & 0xE0) | ((q[2] >> 5) & 1) << 3 | (q[1] & 7))};
        }
        if (graphic) {
            EXPECT_FALSE(last.empty()) << "no graphic write";
            for (int k = 0; k < GraphicEq31::kBands && !last.empty(); ++k) {
                const double gain = 20.0 * std::log10(F32At(last, 3 + 4 * static_cast<size_t>(k)));
                EXPECT_NEAR(gain, slot.graphic->bands[k].gain, 1e-4) << "band " << k;
                BiquadSection s;
                DesignGraphicEqBand(GraphicEq31::kCentres[k], gain, &s, kUnitSampleRate);
                eq.push_back(s);
            }
            return eq;
        }
        EXPECT_FALSE(key.empty()) << "no band write";
        const auto blocks = Reads().Blocks();
        const auto found = blocks.find(key);
        if (found == blocks.end())
            return eq;
        // The reads keep a reply without its code: byte i of the reply is at i - 1.
        std::vector<uint8_t> b{0};
        b.insert(b.end(), found->second.begin(), found->second.end());
        for (int wire = 0; wire < ParametricEq13::kSections; ++wire) {
            const int section = wire == 0 ? 0 : wire == 1 ? 12 : wire - 1;
            const bool enabled = (wire < 8 ? b[2] >> wire : b[3] >> (wire - 8)) & 1;
            const double f = F32At(b, 10 + 4 * static_cast<size_t>(wire));
            const double q = F32At(b, 62 + 4 * static_cast<size_t>(wire));
            const double gain = 20.0 * std::log10(F32At(b, 114 + 4 * static_cast<size_t>(wire)));
            const SectionRecord& mine = slot.peq->sections[section];
            EXPECT_EQ(enabled, mine.enabled != 0) << "section " << section;
            if (!enabled)
                continue;
            EXPECT_NEAR(f, mine.frequency, 1e-3 * f) << "section " << section;
            EXPECT_NEAR(gain, mine.gain, 1e-4) << "section " << section;
            // The shelves are dropped (the range ends inside the spectrum): only bells remain.
            if (section == 0 || section == 12) {
                ADD_FAILURE() << "shelf " << section << " written";
                continue;
            }
            EXPECT_EQ(b[4 + static_cast<size_t>((section - 1) / 2)] >> (section % 2 ? 0 : 4) & 0x0F, 0)
                << "section " << section << " is a bell";
            EXPECT_NEAR(q, mine.q, 1e-5 * q) << "section " << section;
            BiquadSection s;
            DesignPeakingBand(f, gain, q, &s, kUnitSampleRate);
            eq.push_back(s);
        }
        return eq;
    }
};

// Pink noise through a known filter (a +6 dB bell and a -4 dB high shelf) plays through the
// engine into the analyzer; the bars show the filter on the Flat target's reference level;
// the automatic equalisation from the frozen bars writes bands the unit receives, and those
// bands bring the measured curve to the target.
//
// Tolerances, from the band grid. The bars are third-octave band powers: on the bell's flanks
// a band's mean lies up to half a dB from the filter at its centre, and the band filters'
// skirts add a few tenths, so a bar reads the filter within 1 dB. The equalisation knows the
// curve only at the 31 centres; the corrected curve is checked there, from 25 Hz to 12.5 kHz
// (the end bands' fits are cut at the range). Graphic: each band cancels its own band's mean,
// but bells a third of an octave apart overlap, so a centre keeps the shares of the other
// bands within an octave times the largest deviation there, plus 0.3 dB for the curve
// between centres. Parametric: 11 bells placed freely on the search's grid of 1.45 % cells
// follow any feature a band wide, which is all the bars hold; what remains is the random
// search's: under 1 dB at a centre and under 0.3 dB on average.
TEST_P(SorvikWholeRun, AutomaticEqBringsNoiseThroughAKnownFilterToTheTarget) {
    const EqModeCase& mode = GetParam();
    std::vector<BiquadSection> car(2);
    DesignPeakingBand(800, 6, 1.5, &car[0], kSignalRate);
    DesignHighShelf(5000, -4, 1, &car[1], kSignalRate);
    auto carDb = [&](int k) {
        return CascadeMagnitudeDb(car.data(), 2, measure::SorvikUI::kBandCentres[static_cast<size_t>(k)],
                                  kSignalRate);
    };
    // The reference sits under the default -20 dB: 31 bands there would clip.
    constexpr double kReference = -30.0;
    const std::string file = Home() / "noise.raw";
    {
        const std::vector<int32_t> noise = PinkNoiseThrough(car, kReference);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(noise.data()),
                   static_cast<std::streamsize>(noise.size() * sizeof(int32_t)));
    }
    // The driver plays as fast as the engine takes it, so settling waits for played samples.
    StartWithSignal("file:" + file, true, "lockstep");
    FrontOutputs(2);
    if (mode.graphic)
        M().bank->eqKind = 1;
    OpenAnalyzer();
    MoveEditorOffTheAnalyzer();
    ShownMenu(A(ui::TargetMenu), 0x9100);
    ASSERT_EQ(Text(A(ui::TargetName)), u"Flat");
    // The reference down to -30 dB as a user rolls it: the slider takes the focus, the wheel
    // steps it while its tip shows the level.
    Click(A(ui::Reference));
    for (int i = 0; i < 40 && Text(A(ui::ReferenceTip)) != u"-30"; ++i)
        Wheel(A(ui::Reference), -1);
    ASSERT_EQ(Text(A(ui::ReferenceTip)), u"-30");
    EXPECT_DOUBLE_EQ(Analyzer().TriggerLevel(), kReference);
    // Slow: the readings settle to a steady noise level within 100 analyzer blocks.
    ShownMenu(A(ui::SpeedButton), 0x8E01);
    ASSERT_EQ(host_->IsSlowSpeed(), 1);
    const int64_t from = PlayedSamples();
    ASSERT_TRUE(PollUntil([&] { return PlayedSamples() - from > 100 * 4096; }));
    // The bars rise at once and release a fifth of the way each poll, so a peak from before the
    // readings settled (the low bands swing by several dB at the fast speed) stays on them a
    // while: 40 polls release it to under a hundredth of a dB. After 5, on a fast machine where
    // 100 blocks take only a few polls, it was still up to 1.4 dB.
    for (int i = 0; i < 40; ++i)
        PollUntil([] { return true; });

    constexpr int kFirst = 1, kLast = 28; // 25 Hz to 12.5 kHz
    const auto& held = Analyzer().HeldLevels();
    for (int k = kFirst; k <= kLast; ++k) {
        EXPECT_NEAR(held[static_cast<size_t>(k)] - kReference, carDb(k), 1.0)
            << measure::SorvikUI::kBandCentres[static_cast<size_t>(k)] << " Hz";
        EXPECT_DOUBLE_EQ(Analyzer().BarY()[static_cast<size_t>(2 * k + 1)], held[static_cast<size_t>(k)]);
    }

    Click(A(ui::Hold));
    ASSERT_EQ(View(A(ui::AutoEq))->IsEnabled(), 1);
    const size_t before = RequestCount();
    Click(A(ui::AutoEq));
    // Graphic gains go out with the equaliser's periodic send.
    RunFor(1500);
    const std::vector<BiquadSection> eq = UnitEq(before, mode.graphic);
    ASSERT_EQ(eq.size(), mode.graphic ? 31u : 11u);
    const auto& deviation = Analyzer().Deviations();
    auto limit = [&](int k) {
        if (!mode.graphic)
            return 1.0;
        double overlap = 0, local = 0;
        for (int j = std::max(0, k - 3); j <= std::min(30, k + 3); ++j) {
            local = std::max(local, std::fabs(deviation[static_cast<size_t>(j)]));
            if (j != k)
                overlap += GraphicShare(j, k);
        }
        return overlap * local + 0.3;
    };
    double sum = 0, sumBefore = 0;
    for (int k = kFirst; k <= kLast; ++k) {
        const double f = measure::SorvikUI::kBandCentres[static_cast<size_t>(k)];
        EXPECT_DOUBLE_EQ(deviation[static_cast<size_t>(k)], kReference - held[static_cast<size_t>(k)]);
        const double corrected =
            held[static_cast<size_t>(k)] +
            CascadeMagnitudeDb(eq.data(), static_cast<int>(eq.size()), f, kUnitSampleRate);
        EXPECT_LT(std::fabs(corrected - kReference), limit(k)) << f << " Hz";
        sum += std::fabs(corrected - kReference);
        sumBefore += std::fabs(deviation[static_cast<size_t>(k)]);
    }
    const int points = kLast - kFirst + 1;
    EXPECT_LT(sum / points, mode.graphic ? 1.3 : 0.3) << "before " << sumBefore / points;
}

INSTANTIATE_TEST_SUITE_P(EqKinds, SorvikWholeRun,
                         ::testing::Values(EqModeCase{"parametric", false}, EqModeCase{"graphic", true}),
                         [](const ::testing::TestParamInfo<EqModeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
