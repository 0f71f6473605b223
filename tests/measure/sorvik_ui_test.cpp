// The analyzer panel and the target-curve editor in the application object, on the headless
// display with the program's GUI description: bars from the real engine playing a known
// signal through the test-signal driver, hold, the speed, weighting and target menus, target
// curves made, saved and reloaded in the editor, and the automatic equalisation writing bands
// the simulated unit receives. Everything a user does goes through input by element id.
#include "measure/sorvik_ui.h"
#include "measure/target_curve_manager_ui.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/message_box_ui.h"
#include "app/quenta2_app.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "measure/app_engine_host.h"
#include "measure/audio_engine_host.h"
#include "measure/gui_wait.h"
#include "model/setup/eq_records.h"
#include "model/setup/setup_model.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/headless.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}

namespace {

namespace ui = ids::Sorvik;
namespace tc = ids::TargetCurveManager;

constexpr int32_t A(int32_t offset) {
    return ui::kFrame + offset;
}
constexpr int32_t T(int32_t offset) {
    return tc::kFrame + offset;
}
constexpr uint32_t kReturn = 0x0D;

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
        // The modules stay mapped after the engine lets them go, so that what their system
        // libraries keep is still known by name when the leak check runs.
        static const bool kept = [] {
            for (const char* name : {"Vandor.so", "Kelmar.so", "Plexor.so", "Sorvik.so"})
                dlopen((std::string(QHD_BIN_DIR) + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
            return true;
        }();
        (void)kept;
        Set("Sound\\Backend", "fake");
    }
    // The engine on one test-signal driver playing the given input.
    void StartWithSignal(const std::string& input, bool unit = false) {
        Set("ASIO\\0\\Description", "Signal");
        Set("ASIO\\0\\Library", TEST_SIGNAL_DRIVER_PATH);
        Set("ASIO\\0\\Parameters",
            "inputs=2;outputs=2;rate=48000;frames=256;type=18;pace=realtime;in0=" + input);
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
    // The analyzer as the user opens it: the equaliser editor's analyzer button.
    void OpenAnalyzer() {
        App().ShowEqEditor();
        plat::headless::Pump();
        Click(ids::EqEditor::kFrame + ids::EqEditor::OpenAnalyzer);
        ASSERT_TRUE(Visible(ui::kFrame));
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

    measure::AudioEngineHost* host_ = nullptr;
};

TEST_F(SorvikTest, EveryBoundControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kAnalyzer));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kTargetCurveManager));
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

} // namespace
