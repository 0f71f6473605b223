// The general settings through the panel fixture against the simulated unit: each switch
// stored and sent, the panels that open by themselves, and what disables the buttons.
#include <gtest/gtest.h>

#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"

namespace general_settings_test {

namespace {

namespace ui = ids::GeneralSettings;
// The ids in `ui` are offsets within the frame, while the fixture's Click, View and State take
// whole ids, so kBase is added at each use.
constexpr int32_t kBase = ui::kFrame;

class GeneralSettingsTest : public paneltest::ConfigPanelFixture {
protected:
    // Looks the memory up again on each call, so it follows the current memory; a reference kept
    // from an earlier call does not.
    MemoryPreset& Memory() { return *App().GetModel()->bank->memories[App().GetCurrentMemory()]; }
    InputEq& Master() { return *App().GetModel()->sources[0]; }
    bool Enabled(int32_t offset) { return View(kBase + offset)->IsEnabled(); }
};

TEST_F(GeneralSettingsTest, EveryControlHasItsElement) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kGeneralSettings));
}

TEST_F(GeneralSettingsTest, EachSwitchIsStoredShownAndSent) {
    Start({.simulatedUnit = true});
    DefaultSetup();
    Memory().bandCurveMode = 0;
    Master().inputConfig = 0;
    // Set up already, so switching them on opens no panel over this one.
    Memory().dynamicEq->SetMode(0);
    Memory().bassBoost->gain = 3.0;
    // The model was written directly, not through the controls, so the panels are reloaded before
    // their state is relied on.
    App().ReloadPanels();
    struct Case {
        int32_t offset;
        int* value;
    };
    // The pointers lead straight into the model, so each check reads the stored value itself,
    // apart from what the button shows.
    const Case cases[] = {{ui::AutoEqSwitch, &Memory().bandCurveMode},
                          {ui::DynamicEqSwitch, &Memory().dynamicEqEnable},
                          {ui::FlattenerSwitch, &Master().inputConfig},
                          {ui::BassBoostSwitch, &Memory().bassBoostEnable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Cleared for each case, or the flag left by the previous switch would satisfy the
        // IsModified check below.
        App().SetModified(0);
        size_t sent = RequestCount();
        Click(kBase + c.offset);
        EXPECT_EQ(*c.value, 1);
        EXPECT_EQ(State(kBase + c.offset), 1);
        EXPECT_GT(RequestCount(), sent);
        EXPECT_TRUE(App().IsModified());
        // Counted afresh, so that switching off must send something of its own and cannot pass on
        // the requests of switching on.
        sent = RequestCount();
        Click(kBase + c.offset);
        EXPECT_EQ(*c.value, 0);
        EXPECT_GT(RequestCount(), sent);
    }
}

TEST_F(GeneralSettingsTest, SwitchingOnWhatIsNotSetUpOpensItsPanel) {
    Start({.simulatedUnit = true});
    DefaultSetup();
    Memory().dynamicEq->SetMode(2);
    App().ReloadPanels();
    // Hidden beforehand, so the click alone accounts for the panel being visible afterwards.
    ASSERT_FALSE(Visible(ids::EqDynamic::kFrame));
    Click(kBase + ui::DynamicEqSwitch);
    EXPECT_EQ(Memory().dynamicEqEnable, 1);
    EXPECT_TRUE(Visible(ids::EqDynamic::kFrame));
}

TEST_F(GeneralSettingsTest, NotAvailableDisablesTheSwitchAndItsOpener) {
    Start();
    DefaultSetup();
    // The switch test moves this field between 0 and 1; 2 is the value that disables both the
    // switch and its opener. Bass boost, left at 1, shows that the other rows stay usable.
    Memory().bandCurveMode = 2;
    Memory().bassBoostEnable = 1;
    App().ReloadPanels();
    EXPECT_FALSE(Enabled(ui::AutoEqSwitch));
    EXPECT_FALSE(Enabled(ui::AutoEqOpen));
    EXPECT_TRUE(Enabled(ui::BassBoostOpen));
    EXPECT_EQ(State(kBase + ui::BassBoostSwitch), 1);

    // Pass-through: the flattener switch goes, its opener stays.
    App().GetModel()->bank->passThroughFlag = 1;
    // Picks a memory other than the current one, wrapping within 0 to 7: current 0 gives 1,
    // current 7 gives 0.
    App().GetModel()->bank->passThroughMemory = (App().GetCurrentMemory() + 1) % 8;
    // Takes back the 2 set above, so the last check shows that pass-through leaves this switch
    // enabled.
    Memory().bandCurveMode = 0;
    App().ReloadPanels();
    EXPECT_FALSE(Enabled(ui::FlattenerSwitch));
    EXPECT_TRUE(Enabled(ui::FlattenerOpen));
    EXPECT_TRUE(Enabled(ui::AutoEqSwitch));
}

TEST_F(GeneralSettingsTest, RescueModeDisablesAllUntilItEnds) {
    Start();
    DefaultSetup();
    App().GetModel()->swMode = 2;
    App().ReloadPanels();
    for (int32_t offset : {ui::AutoEqSwitch, ui::FlattenerSwitch, ui::DelayCompensationOpen})
        EXPECT_FALSE(Enabled(offset)) << offset;
    App().GetModel()->swMode = 0;
    Master().inputMode = 0;
    App().ReloadPanels();
    EXPECT_TRUE(Enabled(ui::DelayCompensationOpen));
    EXPECT_TRUE(Enabled(ui::FlattenerOpen));
}

TEST_F(GeneralSettingsTest, TheDelayButtonOpensItsPanelOnlyOnAReleaseOverIt) {
    Start();
    DefaultSetup();
    Master().inputMode = 0;
    App().ReloadPanels();
    // Comes before the click, while the panel is still closed; once open, it could not show that
    // this release did nothing.
    Drag(kBase + ui::DelayCompensationOpen, 0, 60); // released elsewhere
    EXPECT_FALSE(Visible(ids::DelayCompensation::kFrame));
    Click(kBase + ui::DelayCompensationOpen);
    EXPECT_TRUE(Visible(ids::DelayCompensation::kFrame));
}

} // namespace

} // namespace general_settings_test
