#include "app/panel_table.h"

#include "resources/gui_ids.h"

#include <algorithm>
#include <array>
#include <iterator>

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

constexpr int32_t InFrame(int32_t frame, int32_t offset) {
    return offset ? frame + offset : 0;
}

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

static_assert(EverySlotOnce(kPanelRows), "panel slot numbers must run 0..count-1, once each");
static_assert(EverySlotOnce(kPageRows), "page slot numbers must run 0..count-1, once each");
static_assert(RanksUnique(kPanelRows, &PanelRow::making) && RanksUnique(kPanelRows, &PanelRow::deleting),
              "two panels share a making or deleting rank");
static_assert(RanksUnique(kPageRows, &PageRow::making) && RanksUnique(kPageRows, &PageRow::deleting),
              "two pages share a making or deleting rank");

template <class Entry, class Row, size_t N> constexpr std::array<Entry, N> TableOf(const Row (&rows)[N]) {
    std::array<Entry, N> table{};
    for (const Row& row : rows)
        table[row.slot] = row.entry;
    return table;
}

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

// The wizards are runs of these page groups, in this order.
constexpr std::array kOpeningPages = {ids::WizardWelcome::kFrame, ids::WizardSourceType::kFrame,
                                      ids::WizardMasterInput::kFrame};
constexpr std::array kSensitivityPages = {
    ids::WizardSourceCheckQuest::kFrame, ids::WizardSensitivityInfo::kFrame,
    ids::WizardSensitivityCalc::kFrame, ids::WizardSensitivityResult6::kFrame};
constexpr std::array kDelayPages = {ids::WizardDelayCompQuest::kFrame, ids::WizardDelayCompInfo::kFrame,
                                    ids::WizardDelayCompCalc::kFrame, ids::WizardDelayCompResult::kFrame};
constexpr std::array kFlattenerPages = {
    ids::WizardFlattenerQuest::kFrame, ids::WizardFlattenerInfo::kFrame, ids::WizardFlattenerCalc::kFrame,
    ids::WizardFlattenerPhCompCalc::kFrame, ids::WizardFlattenerResult::kFrame};
constexpr std::array kAutocommPages = {ids::WizardAutocommQuest::kFrame, ids::WizardAutocommInfo::kFrame,
                                       ids::WizardAutocommCalc::kFrame};
constexpr std::array kSpeakerPages = {ids::WizardSelectSpeaker::kFrame, ids::WizardSelectXoSpeaker::kFrame,
                                      ids::WizardSelectIndexCh::kFrame, ids::WizardSelectVarnet::kFrame};
constexpr std::array kClosingPages = {ids::WizardCongratulation::kFrame};
constexpr std::array kLinkBusPages = {ids::WizardSelectVarnet::kFrame};

template <size_t... N>
constexpr std::array<int32_t, (N + ...)> Join(const std::array<int32_t, N>&... groups) {
    std::array<int32_t, (N + ...)> pages{};
    size_t at = 0;
    ((std::copy(groups.begin(), groups.end(), pages.begin() + at), at += N), ...);
    return pages;
}

constexpr auto kKind0 = Join(kOpeningPages, kSensitivityPages, kDelayPages, kFlattenerPages, kAutocommPages,
                             kSpeakerPages, kClosingPages);
constexpr auto kKind1 =
    Join(kOpeningPages, kSensitivityPages, kDelayPages, kFlattenerPages, kAutocommPages, kClosingPages);
constexpr auto kKind2 = Join(kSensitivityPages, kDelayPages, kFlattenerPages, kClosingPages);
constexpr auto kKind3 = Join(kLinkBusPages);
constexpr auto kKind4 = Join(kSpeakerPages, kClosingPages);

} // namespace

const PageSequenceEntry kPageSequences[5] = {
    {kKind0.data(), static_cast<int>(kKind0.size())}, {kKind1.data(), static_cast<int>(kKind1.size())},
    {kKind2.data(), static_cast<int>(kKind2.size())}, {kKind3.data(), static_cast<int>(kKind3.size())},
    {kKind4.data(), static_cast<int>(kKind4.size())},
};

const AppFactories& BuiltInFactories() {
    static const AppFactories factories = [] {
        AppFactories f;
        for (const PanelRow& row : kPanelRows)
            f.panels[row.slot] = row.make;
        for (const PageRow& row : kPageRows)
            f.pages[row.slot] = row.make;
#define QHD_PANEL(...)
#define QHD_PAGE(...)
#define QHD_ENGINE_HOST(factory) f.engineHost = &factory;
#include "app/panel_registries.inc"
#undef QHD_PANEL
#undef QHD_PAGE
#undef QHD_ENGINE_HOST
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
