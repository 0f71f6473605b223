#pragma once
// The panels and wizard pages the application object creates, with the element ids their
// constructors take, and the functions that create them. A slot whose class is not part of
// this build has no function: the application leaves that slot empty and treats the panel
// as absent.

#include <cstddef>
#include <cstdint>

namespace toolkit {
class InterfaceCtrl;
}

namespace app {

class Quenta2App;

// Panel slots, in the order of the application's panel fields.
enum PanelSlot : int {
    kMenuBar,
    kCarMap,
    kFilterMain,
    kFilterEditor,
    kChannelMap,
    kGainChannel,
    kSourceSettings,
    kSourceSens2,
    kSourceSens12,
    kSourceSens6,
    kGeneralSettings,
    kEqDynamic,
    kAutoEq,
    kBassBoost,
    kFlattener,
    kDelayCompensation,
    kCredits,
    kDeviceInfo,
    kEqMain,
    kEqEditor,
    kAnalyzer,
    kTargetCurveManager,
    kInputAnalysis,
    kMessageBox,
    kWaitbar,
    kAutoAux,
    kGongSignal,
    kAsioSettings,
    kPowerDelay,
    kWiFiModule,
    kPanelCount,
};

// Wizard page slots, in the order of the application's page fields.
enum PageSlot : int {
    kWelcomePage,
    kSourceTypePage,
    kCongratulationPage,
    kMasterInputPage,
    kSourceCheckQuestPage,
    kSensitivityInfoPage,
    kSensitivityCalcPage,
    kFlattenerQuestPage,
    kFlattenerInfoPage,
    kFlattenerCalcPage,
    kFlattenerPhCompCalcPage,
    kSelectSpeakerPage,
    kSelectXoSpeakerPage,
    kSelectIndexChPage,
    kSelectVarnetPage,
    kFlattenerResultPage,
    kSensitivityResult6Page,
    kSensitivityResult12Page,
    kAutocommQuestPage,
    kAutocommInfoPage,
    kAutocommCalcPage,
    kDelayCompQuestPage,
    kDelayCompInfoPage,
    kDelayCompCalcPage,
    kDelayCompResultPage,
    kPageCount,
};

struct PanelEntry {
    const char* className;
    int32_t id;
    int32_t closeId; // floating panels: the close button (0: none)
    int32_t dragId;  // floating panels: the drag handle
    int32_t inputs;  // sensitivity panels: the source's input count
    bool floating;
    bool child;          // closed together with the other child panels
    bool sensitivity;    // one of the three sensitivity panels
    bool floatingEditor; // the filter and EQ editors opened beside the analyzer
};

struct PageEntry {
    const char* className;
    int32_t id;
    int32_t step;
    int32_t back;     // -1: none named
    int32_t next;     // -1: none named
    int32_t channels; // sensitivity result pages: 6 or 12
};

extern const PanelEntry kPanelTable[kPanelCount];
extern const PageEntry kPageTable[kPageCount];

// The order in which the constructor creates, and the destructor deletes, the slots.
extern const PanelSlot kPanelCreationOrder[kPanelCount];
extern const PanelSlot kPanelDeletionOrder[kPanelCount];
extern const PageSlot kPageCreationOrder[kPageCount];
extern const PageSlot kPageDeletionOrder[kPageCount];

// The page sequence of each wizard kind, by page id.
struct PageSequenceEntry {
    const int32_t* ids;
    int count;
};
extern const PageSequenceEntry kPageSequences[5];

// What the application object asks of the engine host of the measurement side.
class EngineHost {
public:
    virtual ~EngineHost() = default;
    // False when the engine library could not be loaded.
    virtual bool IsLoaded() const = 0;
    // A host that starts its engine after the main window has painted does it here, one
    // step a call on the GUI thread, so input is served between the steps.
    enum class StartStep { More, Done, Failed };
    virtual StartStep StartNext() { return StartStep::Done; }
};

using PanelCreateFn = toolkit::InterfaceCtrl* (*)(Quenta2App* app, const PanelEntry& entry);
using PageCreateFn = toolkit::InterfaceCtrl* (*)(Quenta2App* app, const PageEntry& entry);
using EngineHostCreateFn = EngineHost* (*)(Quenta2App* app);

struct AppFactories {
    PanelCreateFn panels[kPanelCount] = {};
    PageCreateFn pages[kPageCount] = {};
    EngineHostCreateFn engineHost = nullptr;
};

// The panels of this build.
toolkit::InterfaceCtrl* MakeMenuBar(Quenta2App* app, const PanelEntry& entry);
toolkit::InterfaceCtrl* MakeMessageBox(Quenta2App* app, const PanelEntry& entry);
// The measurement input panel (measure/asio_settings_ui.cpp).
toolkit::InterfaceCtrl* MakeAsioSettings(Quenta2App* app, const PanelEntry& entry);
// The engine host on the engine of the program folder (measure/app_engine_host.cpp).
EngineHost* MakeEngineHost(Quenta2App* app);

// The classes of this build. Each folder registers its own: its CMakeLists names a function
// void NAME(AppFactories&) (qhd_add_panels ... REGISTER NAME) that sets the entries of its
// classes, and the build calls every such function here.
const AppFactories& BuiltInFactories();
// The generated list of those calls.
void RegisterBuiltInClasses(AppFactories& factories);

// Main-window timers of the panels and pages, by timer id: each row hands the ids first to
// last to one slot's TimerService. Rows run in table order; a timer id no row holds is nobody's.
enum class TimerTaker : uint8_t {
    Panel,           // always
    PanelIfShown,    // only while the panel shows
    PanelIfNoneTook, // only when no earlier row took this timer
    PageIfShown,     // a wizard page's OnTimer, while it shows
    PageProgress,    // a wizard page's OnProgressTimer, while it shows
};
struct TimerRoute {
    uint32_t first;
    uint32_t last;
    TimerTaker taker;
    int slot; // PanelSlot or PageSlot
    // The timer is idle while the link waits without time-outs (it would poll a silent unit).
    bool needsTimeouts = false;
};
extern const TimerRoute kTimerRoutes[];
extern const size_t kTimerRouteCount;

} // namespace app
