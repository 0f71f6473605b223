#pragma once
// The panels and wizard pages the application object creates, with the element ids their
// constructors take, and the functions that create them, as their folders register them. A
// slot without a function (a test's factories leave it empty) is absent.

#include <array>
#include <cstddef>
#include <cstdint>

namespace toolkit {
class InterfaceCtrl;
}

namespace app {

class Quenta2App;

// Every panel and wizard page registers itself in its folder's registration file, one row
// each (qhd_add_panels REGISTRY; the build includes them all through the generated
// app/panel_registries.inc):
//   QHD_PANEL(slot, number, "Class", frame, close, drag, inputs, kind, making, deleting, Factory)
//   QHD_PAGE(slot, number, "Class", frame, step, back, next, channels, making, deleting, Factory)
//   QHD_ENGINE_HOST(Factory)
//   QHD_WIZARD_SEQUENCE(kind, page frame, page frame, ...)
//   QHD_TIMER(first, last, taker, slot, rank, needsTimeouts)
// - slot, number: the slot's name and its number; the numbers of all rows run 0..count-1 (the
//   order the panels are offered menu commands in);
// - frame: the frame's id from the generated ids header; close, drag: offsets of the close
//   button and the drag handle in the frame (0: none); back, next: page ids (-1: none named);
// - kind: kPanelDocked or kPanelFloating, with kPanelChild, kPanelSensitivity,
//   kPanelFloatingEditor;
// - making, deleting: ranks (any numbers, unique) that order the making and the deleting of
//   all panels, and of all pages, across the folders;
// - Factory: a function in namespace app of the one factory form (PanelCreateFn,
//   PageCreateFn, EngineHostCreateFn below), defined beside the class.
// - QHD_WIZARD_SEQUENCE: the pages of wizard kind 0..4 in the order they are walked;
// - QHD_TIMER: main-window timers first..last of the slot (a PanelSlot, or a PageSlot for the
//   Page takers) as TimerRoute below says; the rows of one timer id run in rank order.
// The build checks that numbers and ranks are unique and that every slot has one row.

inline constexpr unsigned kPanelDocked = 0;
inline constexpr unsigned kPanelFloating = 1;
inline constexpr unsigned kPanelChild = 2;          // closed together with the other child panels
inline constexpr unsigned kPanelSensitivity = 4;    // one of the three sensitivity panels
inline constexpr unsigned kPanelFloatingEditor = 8; // the filter and EQ editors opened beside the analyzer

#define QHD_PANEL(slot, number, ...) slot = number,
#define QHD_PAGE(...)
#define QHD_ENGINE_HOST(...)
#define QHD_WIZARD_SEQUENCE(...)
#define QHD_TIMER(...)
enum PanelSlot : int {
#include "app/panel_registries.inc"
};
#undef QHD_PANEL
#undef QHD_PAGE
#define QHD_PANEL(...)
#define QHD_PAGE(slot, number, ...) slot = number,
enum PageSlot : int {
#include "app/panel_registries.inc"
};
#undef QHD_PANEL
#undef QHD_PAGE
#define QHD_PANEL(...) +1
#define QHD_PAGE(...)
inline constexpr int kPanelCount = 0
#include "app/panel_registries.inc"
    ;
#undef QHD_PANEL
#undef QHD_PAGE
#define QHD_PANEL(...)
#define QHD_PAGE(...) +1
inline constexpr int kPageCount = 0
#include "app/panel_registries.inc"
    ;
#undef QHD_PANEL
#undef QHD_PAGE
#undef QHD_ENGINE_HOST
#undef QHD_WIZARD_SEQUENCE
#undef QHD_TIMER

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

// The registered rows by slot.
extern const std::array<PanelEntry, kPanelCount> kPanelTable;
extern const std::array<PageEntry, kPageCount> kPageTable;

// The order in which the constructor creates, and the destructor deletes, the slots: the
// registrations' making and deleting ranks.
extern const std::array<PanelSlot, kPanelCount> kPanelCreationOrder;
extern const std::array<PanelSlot, kPanelCount> kPanelDeletionOrder;
extern const std::array<PageSlot, kPageCount> kPageCreationOrder;
extern const std::array<PageSlot, kPageCount> kPageDeletionOrder;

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

// The factories of the registered rows (app/panel_registries.inc).
#define QHD_PANEL(slot, number, name, frame, close, drag, inputs, kind, making, deleting, factory)           \
    toolkit::InterfaceCtrl* factory(Quenta2App* app, const PanelEntry& entry);
#define QHD_PAGE(slot, number, name, frame, step, back, next, channels, making, deleting, factory)           \
    toolkit::InterfaceCtrl* factory(Quenta2App* app, const PageEntry& entry);
#define QHD_ENGINE_HOST(factory) EngineHost* factory(Quenta2App* app);
#define QHD_WIZARD_SEQUENCE(...)
#define QHD_TIMER(...)
#include "app/panel_registries.inc"
#undef QHD_PANEL
#undef QHD_PAGE
#undef QHD_ENGINE_HOST
#undef QHD_WIZARD_SEQUENCE
#undef QHD_TIMER

// Every registered factory, by slot.
const AppFactories& BuiltInFactories();

// Main-window timers of the panels and pages, by timer id: each row hands the ids first to
// last to one slot's TimerService. Rows run in rank order; a timer id no row holds is nobody's.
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
extern const TimerRoute* const kTimerRoutes;
extern const size_t kTimerRouteCount;

} // namespace app
