// The panels and pages as their folders register them: each row made once, in the order the
// start-up and the event routing rely on, and a folder's panel shown by its slot alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "app/panel_table.h"
#include "resources/gui_ids.h"
#include "tests/support/app_harness.h"
#include "tests/support/panel_fixture.h"

namespace {

using namespace app;

// The making and deleting orders of the program, as the application object has always had them:
// the registrations' ranks, spread over the folders, must add up to these.
constexpr PanelSlot kPanelMaking[] = {
    kMenuBar,       kCarMap,     kFilterMain, kFilterEditor,       kChannelMap,        kGainChannel,
    kEqMain,        kEqEditor,   kAnalyzer,   kTargetCurveManager, kSourceSettings,    kGeneralSettings,
    kInputAnalysis, kEqDynamic,  kAutoEq,     kBassBoost,          kAutoAux,           kGongSignal,
    kAsioSettings,  kPowerDelay, kWiFiModule, kFlattener,          kDelayCompensation, kDeviceInfo,
    kMessageBox,    kWaitbar,    kCredits,    kSourceSens2,        kSourceSens12,      kSourceSens6,
};
constexpr PanelSlot kPanelDeleting[] = {
    kMenuBar,     kCarMap,       kFilterMain,        kFilterEditor,       kChannelMap,    kGainChannel,
    kEqMain,      kEqEditor,     kAnalyzer,          kTargetCurveManager, kInputAnalysis, kSourceSettings,
    kSourceSens2, kSourceSens12, kSourceSens6,       kGeneralSettings,    kEqDynamic,     kAutoEq,
    kBassBoost,   kFlattener,    kDelayCompensation, kDeviceInfo,         kMessageBox,    kWaitbar,
    kCredits,     kAutoAux,      kGongSignal,        kAsioSettings,       kPowerDelay,    kWiFiModule,
};
constexpr PageSlot kPageMaking[] = {
    kWelcomePage,         kCongratulationPage,      kSourceTypePage,
    kMasterInputPage,     kSourceCheckQuestPage,    kSensitivityInfoPage,
    kSensitivityCalcPage, kSensitivityResult6Page,  kSensitivityResult12Page,
    kDelayCompQuestPage,  kDelayCompInfoPage,       kDelayCompCalcPage,
    kDelayCompResultPage, kFlattenerQuestPage,      kFlattenerInfoPage,
    kFlattenerCalcPage,   kFlattenerPhCompCalcPage, kFlattenerResultPage,
    kAutocommQuestPage,   kAutocommInfoPage,        kAutocommCalcPage,
    kSelectSpeakerPage,   kSelectXoSpeakerPage,     kSelectVarnetPage,
    kSelectIndexChPage,
};
constexpr PageSlot kPageDeleting[] = {
    kWelcomePage,
    kSourceTypePage,
    kCongratulationPage,
    kMasterInputPage,
    kSourceCheckQuestPage,
    kSensitivityInfoPage,
    kSensitivityCalcPage,
    kSensitivityResult6Page,
    kSensitivityResult12Page,
    kFlattenerQuestPage,
    kFlattenerInfoPage,
    kFlattenerCalcPage,
    kFlattenerPhCompCalcPage,
    kFlattenerResultPage,
    kAutocommQuestPage,
    kAutocommInfoPage,
    kAutocommCalcPage,
    kDelayCompQuestPage,
    kDelayCompInfoPage,
    kDelayCompCalcPage,
    kDelayCompResultPage,
    kSelectSpeakerPage,
    kSelectXoSpeakerPage,
    kSelectIndexChPage,
    kSelectVarnetPage,
};

// The registered factories, each counting the panels it makes.
std::array<int, kPanelCount> panelsMade;
std::array<int, kPageCount> pagesMade;

template <int Slot> toolkit::InterfaceCtrl* CountedPanel(Quenta2App* application, const PanelEntry& entry) {
    ++panelsMade[Slot];
    return BuiltInFactories().panels[Slot](application, entry);
}

template <int Slot> toolkit::InterfaceCtrl* CountedPage(Quenta2App* application, const PageEntry& entry) {
    ++pagesMade[Slot];
    return BuiltInFactories().pages[Slot](application, entry);
}

template <int... Panels, int... Pages>
AppFactories Counted(std::integer_sequence<int, Panels...>, std::integer_sequence<int, Pages...>) {
    AppFactories f = apptest::NoEngineFactories();
    ((f.panels[Panels] = &CountedPanel<Panels>), ...);
    ((f.pages[Pages] = &CountedPage<Pages>), ...);
    return f;
}

const AppFactories& CountingFactories() {
    static const AppFactories factories = Counted(std::make_integer_sequence<int, kPanelCount>(),
                                                  std::make_integer_sequence<int, kPageCount>());
    return factories;
}

class PanelRegistration : public paneltest::PanelFixture {};

TEST_F(PanelRegistration, EveryRowIsMadeOnceInTheProgramsOrder) {
    ASSERT_EQ(std::size(kPanelMaking), static_cast<size_t>(kPanelCount))
        << "a panel more or less than before";
    ASSERT_EQ(std::size(kPageMaking), static_cast<size_t>(kPageCount)) << "a page more or less than before";
    EXPECT_TRUE(std::equal(kPanelCreationOrder.begin(), kPanelCreationOrder.end(), std::begin(kPanelMaking)));
    EXPECT_TRUE(
        std::equal(kPanelDeletionOrder.begin(), kPanelDeletionOrder.end(), std::begin(kPanelDeleting)));
    EXPECT_TRUE(std::equal(kPageCreationOrder.begin(), kPageCreationOrder.end(), std::begin(kPageMaking)));
    EXPECT_TRUE(std::equal(kPageDeletionOrder.begin(), kPageDeletionOrder.end(), std::begin(kPageDeleting)));

    // Every row names a frame of its own.
    std::set<int32_t> frames;
    for (const PanelEntry& entry : kPanelTable)
        EXPECT_TRUE(frames.insert(entry.id).second) << entry.className;
    for (const PageEntry& entry : kPageTable)
        EXPECT_TRUE(frames.insert(entry.id).second) << entry.className;

    panelsMade.fill(0);
    pagesMade.fill(0);
    Start({.factories = &CountingFactories()});
    // Those whose frame shows at the start are made by now, the others when asked for.
    App().MakeWaitingPanels();
    App().MakeWaitingPanels();
    std::vector<int32_t> expected;
    for (PanelSlot slot : kPanelMaking) {
        EXPECT_EQ(panelsMade[slot], 1)
            << kPanelTable[slot].className << " " << std::hex << kPanelTable[slot].id;
        expected.push_back(kPanelTable[slot].id);
    }
    for (PageSlot slot : kPageMaking) {
        EXPECT_EQ(pagesMade[slot], 1) << kPageTable[slot].className << " " << std::hex << kPageTable[slot].id;
        expected.push_back(kPageTable[slot].id);
    }
    // Events reach the panels in the registry's order, whenever each was made.
    std::vector<int32_t> registry;
    for (const toolkit::InterfaceCtrl* panel : App().GetPanels())
        registry.push_back(panel->GetId());
    EXPECT_EQ(registry, expected);
}

// The power-on delay panel is registered in its folder alone: its slot shows it, and its own
// close button (the row's close offset) hides it again.
TEST_F(PanelRegistration, AFolderRegisteredPanelIsShownByItsSlot) {
    namespace delay = ids::PowerDelay;
    Start();
    ASSERT_FALSE(Visible(delay::kFrame));
    App().ShowPanel(kPowerDelay);
    ASSERT_TRUE(Visible(delay::kFrame));
    EXPECT_EQ(kPanelTable[kPowerDelay].closeId, delay::kFrame + delay::Close);
    Click(delay::kFrame + delay::Close);
    EXPECT_FALSE(Visible(delay::kFrame));
}

} // namespace
