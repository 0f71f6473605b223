#include "app/panel_table.h"

#include "app/menu_bar.h"
#include "app/message_box_ui.h"

#include <iterator>

namespace app {

toolkit::InterfaceCtrl* MakeMenuBar(Quenta2App* app, const PanelEntry& entry) {
    return new MenuBarUI(app, entry.id);
}

toolkit::InterfaceCtrl* MakeMessageBox(Quenta2App* app, const PanelEntry& entry) {
    return new MessageBoxUI(app, entry.id, entry.dragId);
}

// clang-format off
const PanelEntry kPanelTable[kPanelCount] = {
    {"MenuBarUI",            0x800,   0,       0,       0,  false, false, false, false},
    {"CarMapUI",             0x1000,  0,       0,       0,  false, false, false, false},
    {"FilterSettingsUI",     0x2000,  0,       0,       0,  false, false, false, false},
    {"FilterSettingsUI",     0x18000, 0,       0,       0,  false, false, false, true},
    {"ChannelMapUI",         0x3000,  0,       0,       0,  false, false, false, false},
    {"GainChannelUI",        0x4000,  0,       0,       0,  false, false, false, false},
    {"SourceSettingsUI",     0x8000,  0,       0,       0,  false, false, false, false},
    {"SourceSensUI",         0xA000,  0xA001,  0xA002,  2,  true,  true,  true,  false},
    {"SourceSensUI",         0x13000, 0x13001, 0x13002, 12, true,  true,  true,  false},
    {"SourceSensUI",         0x12000, 0x12001, 0x12002, 6,  true,  true,  true,  false},
    {"GeneralSettingsUI",    0x9000,  0,       0,       0,  false, false, false, false},
    {"EqDynamicUI",          0xB000,  0xB001,  0xBFFF,  0,  true,  true,  false, false},
    {"AutoEqUI",             0xE000,  0xE001,  0xE002,  0,  true,  true,  false, false},
    {"BassBoostUI",          0x16000, 0x16001, 0x16002, 0,  true,  true,  false, false},
    {"FlattenerUI",          0x10000, 0x10002, 0x10003, 0,  true,  true,  false, false},
    {"DelayCompensationUI",  0xC000,  0xC00A,  0xC00B,  0,  true,  true,  false, false},
    {"CreditsUI",            0x11000, 0,       0,       0,  true,  true,  false, false},
    {"DeviceInfoUI",         0x7000,  0,       0,       0,  false, false, false, false},
    {"EqSettingsUI",         0x5000,  0,       0,       0,  false, false, false, false},
    {"EqSettingsUI",         0x19000, 0,       0,       0,  false, false, false, true},
    {"SorvikUI",             0x1E000, 0,       0,       0,  false, false, false, false},
    {"TargetCurveManagerUI", 0x30000, 0x30011, 0x30013, 0,  true,  false, false, false},
    {"InputAnalysisSingleUI",0x1C000, 0x1C01B, 0,       0,  true,  true,  false, false},
    {"MessageBoxUI",         0xD000,  0,       0xD001,  0,  true,  false, false, false},
    {"WaitbarUI",            0x1B000, 0,       0,       0,  false, false, false, false},
    {"AutoAuxUI",            0x14000, 0x14002, 0x14003, 0,  true,  true,  false, false},
    {"GongSignalUI",         0x15000, 0x15003, 0x15004, 0,  true,  true,  false, false},
    {"AsioSettingsUI",       0x1F000, 0x1F002, 0x1F003, 0,  true,  true,  false, false},
    {"PowerDelayUI",         0x17000, 0x17001, 0x17002, 0,  true,  true,  false, false},
    {"WiFiModuleUI",         0x1D000, 0x1D001, 0x1D002, 0,  true,  true,  false, false},
};

const PageEntry kPageTable[kPageCount] = {
    {"WizardWelcomeUI",             0x20100, 0,  -1,      -1,      0},
    {"WizardSourceTypeUI",          0x20200, 1,  -1,      -1,      0},
    {"WizardCongratulationUI",      0x20300, 10, -1,      -1,      0},
    {"WizardMasterInputUI",         0x26000, 2,  -1,      -1,      0},
    {"WizardSourceCheckQuestUI",    0x20500, 3,  -1,      0x27000, 0},
    {"WizardSensitivityInfoUI",     0x20600, 3,  -1,      -1,      0},
    {"WizardSensitivityCalcUI",     0x20700, 3,  -1,      -1,      0},
    {"WizardFlattenerQuestUI",      0x20800, 5,  0x29000, 0x20C00, 0},
    {"WizardFlattenerInfoUI",       0x20900, 5,  -1,      -1,      0},
    {"WizardFlattenerCalcUI",       0x20A00, 5,  -1,      -1,      0},
    {"WizardFlattenerPhCompCalcUI", 0x20F00, 5,  0x20900, -1,      0},
    {"WizardSelectSpeakerUI",       0x21000, 8,  0x20C00, -1,      0},
    {"WizardSelectXoSpeakerUI",     0x22000, 9,  -1,      -1,      0},
    {"WizardSelectIndexChUI",       0x23000, 9,  -1,      -1,      0},
    {"WizardSelectVarnetUI",        0x24000, 9,  -1,      -1,      0},
    {"WizardFlattenerResultUI",     0x2B000, 6,  0x20900, -1,      0},
    {"WizardSensitivityResultUI",   0x27000, 3,  0x20600, -1,      6},
    {"WizardSensitivityResultUI",   0x28000, 3,  0x20600, -1,      12},
    {"WizardAutocommQuestUI",       0x20C00, 7,  0x20800, 0x21000, 0},
    {"WizardAutocommInfoUI",        0x20D00, 7,  -1,      -1,      0},
    {"WizardAutocommCalcUI",        0x20E00, 7,  -1,      -1,      0},
    {"WizardDelayCompQuestUI",      0x29000, 4,  0x20500, 0x20800, 0},
    {"WizardDelayCompInfoUI",       0x29100, 4,  -1,      -1,      0},
    {"WizardDelayCompCalcUI",       0x29200, 4,  -1,      -1,      0},
    {"WizardDelayCompResultUI",     0x2A000, 4,  0x29100, -1,      0},
};
// clang-format on

const PanelSlot kPanelCreationOrder[kPanelCount] = {
    kMenuBar,       kCarMap,     kFilterMain, kFilterEditor,       kChannelMap,        kGainChannel,
    kEqMain,        kEqEditor,   kAnalyzer,   kTargetCurveManager, kSourceSettings,    kGeneralSettings,
    kInputAnalysis, kEqDynamic,  kAutoEq,     kBassBoost,          kAutoAux,           kGongSignal,
    kAsioSettings,  kPowerDelay, kWiFiModule, kFlattener,          kDelayCompensation, kDeviceInfo,
    kMessageBox,    kWaitbar,    kCredits,    kSourceSens2,        kSourceSens12,      kSourceSens6,
};

const PanelSlot kPanelDeletionOrder[kPanelCount] = {
    kMenuBar,     kCarMap,       kFilterMain,        kFilterEditor,       kChannelMap,    kGainChannel,
    kEqMain,      kEqEditor,     kAnalyzer,          kTargetCurveManager, kInputAnalysis, kSourceSettings,
    kSourceSens2, kSourceSens12, kSourceSens6,       kGeneralSettings,    kEqDynamic,     kAutoEq,
    kBassBoost,   kFlattener,    kDelayCompensation, kDeviceInfo,         kMessageBox,    kWaitbar,
    kCredits,     kAutoAux,      kGongSignal,        kAsioSettings,       kPowerDelay,    kWiFiModule,
};

const PageSlot kPageCreationOrder[kPageCount] = {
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

const PageSlot kPageDeletionOrder[kPageCount] = {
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

namespace {

constexpr int32_t kKind0[] = {0x20100, 0x20200, 0x26000, 0x20500, 0x20600, 0x20700, 0x27000, 0x29000,
                              0x29100, 0x29200, 0x2A000, 0x20800, 0x20900, 0x20A00, 0x20F00, 0x2B000,
                              0x20C00, 0x20D00, 0x20E00, 0x21000, 0x22000, 0x23000, 0x24000, 0x20300};
constexpr int32_t kKind1[] = {0x20100, 0x20200, 0x26000, 0x20500, 0x20600, 0x20700, 0x27000,
                              0x29000, 0x29100, 0x29200, 0x2A000, 0x20800, 0x20900, 0x20A00,
                              0x20F00, 0x2B000, 0x20C00, 0x20D00, 0x20E00, 0x20300};
constexpr int32_t kKind2[] = {0x20500, 0x20600, 0x20700, 0x27000, 0x29000, 0x29100, 0x29200,
                              0x2A000, 0x20800, 0x20900, 0x20A00, 0x20F00, 0x2B000, 0x20300};
constexpr int32_t kKind3[] = {0x24000};
constexpr int32_t kKind4[] = {0x21000, 0x22000, 0x23000, 0x24000, 0x20300};

} // namespace

const PageSequenceEntry kPageSequences[5] = {
    {kKind0, static_cast<int>(std::size(kKind0))}, {kKind1, static_cast<int>(std::size(kKind1))},
    {kKind2, static_cast<int>(std::size(kKind2))}, {kKind3, static_cast<int>(std::size(kKind3))},
    {kKind4, static_cast<int>(std::size(kKind4))},
};

// The application folder's own panels.
void RegisterAppPanels(AppFactories& f) {
    f.panels[kMenuBar] = &MakeMenuBar;
    f.panels[kMessageBox] = &MakeMessageBox;
}

const AppFactories& BuiltInFactories() {
    static const AppFactories factories = [] {
        AppFactories f;
        RegisterBuiltInClasses(f);
        return f;
    }();
    return factories;
}

// clang-format off
const TimerRoute kTimerRoutes[] = {
    {0x101,  0x101,  TimerTaker::Panel,           kCarMap, true}, // the battery blink
    {0x500,  0x503,  TimerTaker::PanelIfShown,    kEqEditor},
    {0x500,  0x503,  TimerTaker::PanelIfNoneTook, kEqMain},
    {0x505,  0x505,  TimerTaker::Panel,           kEqMain}, // the docked editor's timed hint
    {0x500,  0x503,  TimerTaker::PanelIfShown,    kFlattener},
    {0xB00,  0xB00,  TimerTaker::PanelIfShown,    kEqDynamic},
    {0xE00,  0xE01,  TimerTaker::PanelIfShown,    kAutoEq},
    {0x1000, 0x1000, TimerTaker::PanelIfShown,    kFlattener},
    {0x1000, 0x1000, TimerTaker::PanelIfShown,    kInputAnalysis},
    {0x1001, 0x1001, TimerTaker::PanelIfShown,    kFlattener},
    {0x1001, 0x1001, TimerTaker::PageIfShown,     kFlattenerResultPage},
    {0x1601, 0x1601, TimerTaker::PanelIfShown,    kBassBoost},
    {0x1E00, 0x1E03, TimerTaker::Panel,           kAnalyzer},
    {0x1F00, 0x1F00, TimerTaker::PanelIfShown,    kAsioSettings},
    {0x3000, 0x3001, TimerTaker::PanelIfShown,    kTargetCurveManager},
    {0xF001, 0xF001, TimerTaker::PanelIfShown,    kFilterEditor},
    {0xF001, 0xF001, TimerTaker::PanelIfShown,    kEqEditor},
    {0x2000, 0x2000, TimerTaker::PageProgress,    kSensitivityCalcPage},
    {0x2000, 0x2000, TimerTaker::PageProgress,    kDelayCompCalcPage},
    {0x2000, 0x2000, TimerTaker::PageProgress,    kFlattenerPhCompCalcPage},
    {0x2000, 0x2000, TimerTaker::PageProgress,    kAutocommCalcPage},
};
// clang-format on
const size_t kTimerRouteCount = std::size(kTimerRoutes);

} // namespace app
