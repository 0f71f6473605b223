/*
 * Turns the registration rows into the constant tables behind panel making, panel deleting, wizard
 * sequences and timer routing. The same include is expanded once per table, each time with one row
 * macro producing code and the others producing nothing, so the order of the defines and undefs
 * around each include matters. Static assertions check slots, ranks and wizard kinds, so a bad
 * registration stops the build. The factories are the exception to the constant tables:
 * BuiltInFactories fills them on its first call.
 */
#include "app/panel_table.h"

#include "resources/gui_ids.h"

#include <algorithm>
#include <array>
#include <iterator>

// Rows of the registration files that a block below does not expand.
#define QHD_WIZARD_SEQUENCE(...)
#define QHD_TIMER(...)

namespace app {

namespace {

struct PanelRow {
    PanelSlot slot;
    PanelEntry entry;
    int making;
    int deleting;
    PanelCreateFn make;
};

struct PageRow {
    PageSlot slot;
    PageEntry entry;
    int making;
    int deleting;
    PageCreateFn make;
};

// An offset of 0 means the frame has no such element and must stay 0; adding it would give the
// frame's own id. With frame 1000, offset 5 gives 1005 and offset 0 gives 0.
constexpr int32_t InFrame(int32_t frame, int32_t offset) {
    return offset ? frame + offset : 0;
}

// The kind bits become separate flags: kind 3 is floating plus child, so those two are true and
// the other two false. kPanelDocked is 0 and shows only as the absence of the floating bit.
#define QHD_PANEL(slot, number, name, frame, close, drag, inputs, kind, making, deleting, factory)           \
    {slot,                                                                                                   \
     {name, frame, InFrame(frame, close), InFrame(frame, drag), inputs, ((kind)&kPanelFloating) != 0,        \
      ((kind)&kPanelChild) != 0, ((kind)&kPanelSensitivity) != 0, ((kind)&kPanelFloatingEditor) != 0},       \
     making,                                                                                                 \
     deleting,                                                                                               \
     &factory},
#define QHD_PAGE(...)
#define QHD_ENGINE_HOST(...)
constexpr PanelRow kPanelRows[] = {
#include "app/panel_registries.inc"
};
#undef QHD_PANEL
#undef QHD_PAGE
#define QHD_PANEL(...)
#define QHD_PAGE(slot, number, name, frame, step, back, next, channels, making, deleting, factory)           \
    {slot, {name, frame, step, back, next, channels}, making, deleting, &factory},
constexpr PageRow kPageRows[] = {
#include "app/panel_registries.inc"
};
#undef QHD_PANEL
#undef QHD_PAGE
#undef QHD_ENGINE_HOST

// Each slot has exactly one row.
template <class Row, size_t N> constexpr bool EverySlotOnce(const Row (&rows)[N]) {
    // N rows with every slot inside 0..N-1 and none repeated must fill all N slots. The range test
    // stands before seen is indexed. For slots 0, 2, 2 the second 2 finds a count of 1 and fails.
    std::array<int, N> seen{};
    for (const Row& row : rows) {
        if (row.slot < 0 || static_cast<size_t>(row.slot) >= N || seen[row.slot]++)
            return false;
    }
    return true;
}

// No two rows share a rank: the order would depend on the order the folders are read in.
template <class Row, size_t N> constexpr bool RanksUnique(const Row (&rows)[N], int Row::*rank) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (rows[i].*rank == rows[j].*rank)
                return false;
    return true;
}

// TableOf and BuiltInFactories index by slot without a check of their own and rely on these two
// assertions.
static_assert(EverySlotOnce(kPanelRows), "panel slot numbers must run 0..count-1, once each");
static_assert(EverySlotOnce(kPageRows), "page slot numbers must run 0..count-1, once each");
static_assert(RanksUnique(kPanelRows, &PanelRow::making) && RanksUnique(kPanelRows, &PanelRow::deleting),
              "two panels share a making or deleting rank");
static_assert(RanksUnique(kPageRows, &PageRow::making) && RanksUnique(kPageRows, &PageRow::deleting),
              "two pages share a making or deleting rank");

// Rows may stand in any order in the include; the result is indexed by slot number.
template <class Entry, class Row, size_t N> constexpr std::array<Entry, N> TableOf(const Row (&rows)[N]) {
    std::array<Entry, N> table{};
    for (const Row& row : rows)
        table[row.slot] = row.entry;
    return table;
}

// Ranks need not be consecutive, only unique: slots 0, 1, 2 with ranks 30, 10, 20 give the order
// 1, 2, 0. Pointers are sorted, so the rows themselves stay where they are.
template <class Slot, class Row, size_t N>
constexpr std::array<Slot, N> OrderOf(const Row (&rows)[N], int Row::*rank) {
    std::array<const Row*, N> sorted{};
    for (size_t i = 0; i < N; ++i)
        sorted[i] = &rows[i];
    std::sort(sorted.begin(), sorted.end(),
              [rank](const Row* a, const Row* b) { return a->*rank < b->*rank; });
    std::array<Slot, N> order{};
    for (size_t i = 0; i < N; ++i)
        order[i] = sorted[i]->slot;
    return order;
}

} // namespace

// constinit guarantees these are filled before any dynamic initialisation, so start-up code in
// other units can read them.
constinit const std::array<PanelEntry, kPanelCount> kPanelTable = TableOf<PanelEntry>(kPanelRows);
constinit const std::array<PageEntry, kPageCount> kPageTable = TableOf<PageEntry>(kPageRows);
constinit const std::array<PanelSlot, kPanelCount> kPanelCreationOrder =
    OrderOf<PanelSlot>(kPanelRows, &PanelRow::making);
constinit const std::array<PanelSlot, kPanelCount> kPanelDeletionOrder =
    OrderOf<PanelSlot>(kPanelRows, &PanelRow::deleting);
constinit const std::array<PageSlot, kPageCount> kPageCreationOrder =
    OrderOf<PageSlot>(kPageRows, &PageRow::making);
constinit const std::array<PageSlot, kPageCount> kPageDeletionOrder =
    OrderOf<PageSlot>(kPageRows, &PageRow::deleting);

namespace {

#define QHD_PANEL(...)
#define QHD_PAGE(...)
#define QHD_ENGINE_HOST(...)
#undef QHD_WIZARD_SEQUENCE
// Each sequence gets a named array because PageSequenceEntry stores only a pointer and a count.
// The row for kind 2 becomes kSequence2, which the next expansion refers to by the same pasted
// name.
#define QHD_WIZARD_SEQUENCE(kind, ...) constexpr int32_t kSequence##kind[] = {__VA_ARGS__};
#include "app/panel_registries.inc"
#undef QHD_WIZARD_SEQUENCE

struct SequenceRow {
    int kind;
    PageSequenceEntry entry;
};
#define QHD_WIZARD_SEQUENCE(kind, ...)                                                                       \
    {kind, {kSequence##kind, static_cast<int>(std::size(kSequence##kind))}},
constexpr SequenceRow kSequenceRows[] = {
#include "app/panel_registries.inc"
};
#undef QHD_WIZARD_SEQUENCE
// Empty again, so the expansions further down pass over the sequence rows.
#define QHD_WIZARD_SEQUENCE(...)

// The rank sits beside the route because TimerRoute has no field for it; it is dropped once the
// routes are sorted.
struct RegisteredRoute {
    TimerRoute route;
    int rank;
};
#undef QHD_TIMER
#define QHD_TIMER(first, last, taker, slot, rank, needsTimeouts)                                             \
    {{first, last, TimerTaker::taker, slot, needsTimeouts}, rank},
constexpr RegisteredRoute kRegisteredRoutes[] = {
#include "app/panel_registries.inc"
};
#undef QHD_TIMER
#define QHD_TIMER(...)
#undef QHD_PANEL
#undef QHD_PAGE
#undef QHD_ENGINE_HOST

static_assert(RanksUnique(kRegisteredRoutes, &RegisteredRoute::rank), "two timer rows share a rank");

// Must agree with the size of kPageSequences and the entries written out in its initialiser.
constexpr int kWizardKinds = 5;

constexpr PageSequenceEntry SequenceOf(int kind) {
    for (const SequenceRow& row : kSequenceRows)
        if (row.kind == kind)
            return row.entry;
    return {nullptr, 0};
}

// Counting finds missing and repeated kinds. The size test then excludes kinds out of range: five
// kinds found once each among five rows leave no room for a row of kind 7.
constexpr bool EveryKindOnce() {
    for (int kind = 0; kind < kWizardKinds; ++kind)
        if (std::count_if(std::begin(kSequenceRows), std::end(kSequenceRows),
                          [kind](const SequenceRow& row) { return row.kind == kind; }) != 1)
            return false;
    return std::size(kSequenceRows) == static_cast<size_t>(kWizardKinds);
}
static_assert(EveryKindOnce(), "every wizard kind needs one page sequence");

} // namespace

const PageSequenceEntry kPageSequences[5] = {SequenceOf(0), SequenceOf(1), SequenceOf(2), SequenceOf(3),
                                             SequenceOf(4)};

// Built once, on the first call, and the reference stays valid until the program's static objects
// are destroyed.
const AppFactories& BuiltInFactories() {
    static const AppFactories factories = [] {
        AppFactories f;
        for (const PanelRow& row : kPanelRows)
            f.panels[row.slot] = row.make;
        for (const PageRow& row : kPageRows)
            f.pages[row.slot] = row.make;
#define QHD_PANEL(...)
#define QHD_PAGE(...)
// Expands to an assignment inside the lambda. Without an engine host row the pointer keeps its
// null default.
#define QHD_ENGINE_HOST(factory) f.engineHost = &factory;
#include "app/panel_registries.inc"
#undef QHD_PANEL
#undef QHD_PAGE
#undef QHD_ENGINE_HOST
        return f;
    }();
    return factories;
}

namespace {

// The registered rows by rank.
template <size_t R>
constexpr std::array<TimerRoute, R> RoutesInOrder(const RegisteredRoute (&registered)[R]) {
    // Ranks are unique, so the unstable std::sort still has just one possible result.
    std::array<RegisteredRoute, R> ranked{};
    std::copy(std::begin(registered), std::end(registered), ranked.begin());
    std::sort(ranked.begin(), ranked.end(),
              [](const RegisteredRoute& a, const RegisteredRoute& b) { return a.rank < b.rank; });
    std::array<TimerRoute, R> out{};
    for (size_t i = 0; i < R; ++i)
        out[i] = ranked[i].route;
    return out;
}

constexpr auto kRoutesInOrder = RoutesInOrder(kRegisteredRoutes);

} // namespace

// Points into kRoutesInOrder, which has static storage, so pointer and count hold for the whole
// run.
const TimerRoute* const kTimerRoutes = kRoutesInOrder.data();
const size_t kTimerRouteCount = kRoutesInOrder.size();

} // namespace app
