// Tab in a value's edit box accepts it and opens the next value in reading order (top to bottom,
// left to right), wrapping at the end; Shift+Tab goes back. Driven by keys through the program's
// routing for every panel with values to type, each brought up with its values shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "measure/target_curve_list.h"
#include "model/crossover_design.h"
#include "model/setup/setup_model.h"
#include "panels/crossover/filter_settings_ui.h"
#include "platform/controls/popup_menu.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"

namespace {

// Each test takes one named row from a table of panels, starts the program on the simulated unit,
// lets the row bring its panel up, and then walks the value lines by keys. The table is built
// before the program starts, so a row holds its set-up as a callback that touches the app only
// when called. After each key the fixture looks for the panel's open edit box and reports the line
// it stands over, which is compared with the row's expected order of ids.
struct Case;

// One panel a test: each case starts the program afresh, and all of them in one test ran past the
// run's time limit on a loaded machine.
class TabOrderTest : public paneltest::PanelFixture, public ::testing::WithParamInterface<const char*> {
protected:
    std::vector<Case> Cases();
    SetupModel& M() { return *App().GetModel(); }
    // The default car with the first source in use and a band-passed midrange current, so that
    // both crossover frequencies show.
    void DefaultCar() {
        // The default setup goes in first, so that the source and filter changes below are made on
        // top of it.
        M().ApplyDefaultSetup(1);
        M().sources[0]->available = 1;
        M().sources[0]->active = 1;
        M().outputs[1]->blocks[M().currentMemory].iir->passType = kPassBandPass;
        // Output 1 has to be the current one, as it is the one just given the band pass.
        App().SetCurrentOutput(M().outputs[1]->speakerCode, 1);
        plat::headless::Pump();
    }
    void ShowCrossover() {
        // The menu choice is scripted before the click that opens the menu, and the script stays
        // in scope until the run after it is over.
        plat::ScriptedPopupMenus menus;
        menus.Choose(panels::FilterSettingsUI::kShowCrossoverCommand);
        Click(ids::MenuBar::kFrame + ids::MenuBar::ConfigMenu);
        RunFor(10);
    }
    // The line the slot's open edit box stands over; 0 when no box is open.
    int32_t EditedLine(app::PanelSlot slot) {
        // The cast also gives null when the slot has no panel or one not built from a kit; the 0
        // returned then matches no expected line.
        const auto* panel = dynamic_cast<const app::KitPanel*>(App().Panel(slot));
        if (!panel)
            return 0;
        const app::PanelKit& kit = panel->GetKit();
        for (const app::BoundControl& c : kit.BoundControls()) {
            // Bound controls carry full ids while Find takes an offset, hence the subtraction.
            // Controls that are not edit boxes cast to null and are skipped.
            auto* box = dynamic_cast<toolkit::EditboxCtrl*>(kit.Find(c.id - kit.Base()));
            if (box && box->IsOpen() && box->GetTarget())
                return box->GetTarget()->GetId();
        }
        return 0;
    }
    // Shift is held down around the Tab and let go afterwards; left down, it would turn later Tabs
    // into backward steps.
    void ShiftTab() {
        plat::headless::Key(plat::vk::Shift, true);
        Key(plat::vk::Tab);
        plat::headless::Key(plat::vk::Shift, false);
    }
};

struct Case {
    const char* name;
    app::PanelSlot slot;
    std::function<void()> show;
    // Full ids, not offsets. A row needs at least two, because the test ends by checking entry n -
    // 2.
    std::vector<int32_t> order; // the lines' ids, in reading order
};

// Turns offsets within a frame into the full ids that Click and EditedLine work with.
std::vector<int32_t> Lines(int32_t base, std::initializer_list<int32_t> offsets) {
    std::vector<int32_t> out;
    for (int32_t o : offsets)
        out.push_back(base + o);
    return out;
}

// For lines numbered in sequence: a count of 13 gives first to first + 12.
std::vector<int32_t> Consecutive(int32_t first, int count) {
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + i);
    return out;
}

std::vector<Case> TabOrderTest::Cases() {
    namespace aux = ids::AutoAux;
    namespace gong = ids::GongSignal;
    namespace bass = ids::BassBoost;
    namespace dyn = ids::EqDynamic;
    namespace gain = ids::GainChannel;
    namespace sens = ids::SourceSens12;
    namespace curve = ids::TargetCurveManager;
    namespace xo = ids::FilterSettings;
    namespace xoed = ids::FilterEditor;
    namespace eq = ids::EqSettings;
    namespace eqed = ids::EqEditor;
    return {
        {"AutomaticAux", app::kAutoAux,
         [this] {
             for (int s = 0; s < SetupModel::kSources; ++s)
                 M().sources[s]->available = 1;
             App().ShowAutoAux();
         },
         Lines(aux::kFrame, {aux::ToneGain, aux::Threshold, aux::Attack, aux::Release, aux::OpticalAttack,
                             aux::OpticalThreshold, aux::OpticalRelease})},
        {"Chime", app::kGongSignal, [this] { App().ShowGongSignal(); },
         Lines(gong::kFrame, {gong::FirstTime, gong::SecondTime, gong::Level})},
        {"BassBoost", app::kBassBoost,
         [this] {
             App().ShowBassBoost();
             Click(bass::kFrame + bass::Mode1); // shows the second gain
         },
         Lines(bass::kFrame,
               {bass::FrequencyText, bass::GainText, bass::QText, bass::LevelText, bass::SecondGainText})},
        {"DynamicEq", app::kEqDynamic,
         [this] {
             MemoryPreset& preset = *M().bank->memories[static_cast<size_t>(M().currentMemory)];
             // The reset comes before the mode is set, so that it cannot undo the choice.
             preset.dynamicEq->Reset();
             preset.dynamicEq->SetMode(1);
             preset.dynamicEqEnable = 1;
             App().ShowDynamicEq();
             // The reference level is the first step's; the levels and splits show in the third.
             Click(dyn::kFrame + dyn::ThresholdValue);
             Key(plat::vk::Return);
             Click(dyn::kFrame + dyn::Start);
         },
         Lines(dyn::kFrame, {dyn::Band0Level, dyn::Band0Level + 1, dyn::Band0Level + 2, dyn::Split0Frequency,
                             dyn::Split0Frequency + 1})},
        {"Gains", app::kGainChannel, [this] { DefaultCar(); },
         Consecutive(gain::kFrame + gain::LevelText1, 13)},
        {"InputSensitivity", app::kSourceSens12,
         [this] {
             M().sources[0]->inputMode = 1;
             // Only the first three entries name an input (0, 1, 2); 255 marks the rest absent, so
             // three volts lines are expected.
             for (int i = 0; i < 12; ++i)
                 M().sources[0]->table12[i] = i < 3 ? i : 255;
             App().OpenPanel({.id = sens::kFrame, .data = 0, .modal = 0});
         },
         Consecutive(sens::kFrame + sens::Volts1, 3)},
        {"TargetCurve", app::kTargetCurveManager,
         [this] {
             // Static, because the manager is handed the entry's address and is still in use after
             // this callback has returned.
             static measure::TargetCurveEntry entry{"KTR - U", 37121, 1};
             App().ShowTargetCurveManager(&entry, entry.readOnly);
         },
         Lines(curve::kFrame, {curve::CurveName, curve::FrequencyValue, curve::GainValue, curve::QValue})},
        {"Crossover", app::kFilterMain,
         [this] {
             DefaultCar();
             ShowCrossover();
         },
         Lines(xo::kFrame, {xo::LowPassFrequency, xo::HighPassFrequency, xo::DistanceCm, xo::DistanceInch,
                            xo::DistanceMs, xo::Trim})},
        {"CrossoverEditorCrossoverPage", app::kFilterEditor,
         [this] {
             DefaultCar();
             App().ShowFilterEditor();
         },
         Lines(xoed::kFrame, {xoed::LowPassFrequency, xoed::HighPassFrequency})},
        {"CrossoverEditorDelayPage", app::kFilterEditor,
         [this] {
             DefaultCar();
             App().ShowFilterEditor();
             // Same slot as the row before, but the click turns to the delay page, where other
             // lines are expected.
             Click(xoed::kFrame + xoed::DelayPageCaption);
         },
         Lines(xoed::kFrame, {xoed::DistanceCm, xoed::Trim})},
        {"Equaliser", app::kEqMain, [this] { DefaultCar(); },
         Lines(eq::kFrame,
               {eq::FrequencyText, eq::GainText, eq::QText, eq::MasterVolumeText, eq::SecondLevelText})},
        {"EqualiserEditor", app::kEqEditor,
         [this] {
             DefaultCar();
             App().ShowEqEditor();
         },
         Lines(eqed::kFrame, {eqed::FrequencyText, eqed::GainText, eqed::QText})},
    };
}

TEST_P(TabOrderTest, TabWalksEachPanelsValuesInReadingOrder) {
    const std::vector<Case> cases = Cases();
    // The parameter is a C string, so the name is made a std::string to compare the text and not
    // the pointers.
    const auto c = std::find_if(cases.begin(), cases.end(),
                                [](const Case& k) { return std::string(k.name) == GetParam(); });
    ASSERT_NE(c, cases.end()) << GetParam();
    Start({.simulatedUnit = true});
    // Only after Start, since the callbacks reach into the running app and its model.
    c->show();
    plat::headless::Pump();
    const size_t n = c->order.size();
    Click(c->order[0]);
    EXPECT_EQ(EditedLine(c->slot), c->order[0]) << "a click opens the first value";
    // One Tab for each line, the last one wrapping: with three lines i % n runs 1, 2, 0.
    for (size_t i = 1; i <= n; ++i) {
        Key(plat::vk::Tab);
        EXPECT_EQ(EditedLine(c->slot), c->order[i % n]) << "after Tab " << i;
    }
    // The loop ended on the first line, so going back wraps to the last and then to the one before
    // it.
    ShiftTab();
    EXPECT_EQ(EditedLine(c->slot), c->order[n - 1]) << "Shift+Tab from the first";
    ShiftTab();
    EXPECT_EQ(EditedLine(c->slot), c->order[n - 2]);
}

// Each name must match a row in Cases(): a row not listed here is not run, and a name without a
// row fails the test's ASSERT_NE. The names also become test name suffixes, so they must be unique
// and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Panels, TabOrderTest,
                         ::testing::Values("AutomaticAux", "Chime", "BassBoost", "DynamicEq", "Gains",
                                           "InputSensitivity", "TargetCurve", "Crossover",
                                           "CrossoverEditorCrossoverPage", "CrossoverEditorDelayPage",
                                           "Equaliser", "EqualiserEditor"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

} // namespace
