/*
 * Decides from one table, indexed by command code, whether a command may be delivered, whether it
 * expects an answer and whether it may cross to another thread. The table is built at compile time
 * from a sparse list, and the checks below read a code's minimum size and traits from it. A
 * command bound for another thread should pass the acceptance and posting checks first, because
 * the copy step repeats neither. The copy is a single heap block that must go back through the
 * matching free function.
 */
#include "toolkit/host/gui_command.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace toolkit {

namespace {

// Gives sizeof results the signed type of the size fields, where -1 must compare as less than
// zero.
constexpr int32_t Size(size_t n) {
    return static_cast<int32_t>(n);
}

// The two combine: Q | A marks a query whose payload also carries addresses of the caller's data.
constexpr uint32_t Q = kPayloadQuery;
constexpr uint32_t A = kPayloadAddresses;

// Carrying the code in the row lets the list skip codes and stand in whatever order; if a code
// appeared twice, the later row would win.
struct Entry {
    int32_t code;
    GuiPayloadLayout layout;
};

// Codes without an entry take no payload (or none that is read): unassigned codes, and
// commands like 18, 23, 24, 63, 76, 77 and 88.
constexpr Entry kEntries[] = {
    {GUI_REFRESH, {8, 0}}, // the state word is optional
    {GUI_SET_ENABLE, {4, 0}},
    {GUI_SET_VISIBLE, {4, 0}},
    {GUI_SET_STATE, {4, 0}},
    {GUI_SET_GRID_CELL, {Size(sizeof(GridRowHead)), 0}}, // the view checks the text against the size
    {GUI_SET_TEXT, {Size(sizeof(TextLineHead)) + 2, kPayloadTextPointer}},
    {GUI_SET_TOPMOST, {4, 0}},
    {GUI_SET_TIMER_EFFECTS, {4, 0}},
    {GUI_SET_PROGRESS, {8, 0}},
    {GUI_SET_POSITION, {8, 0}},
    {GUI_REDRAW, {4, 0}}, // lines read 20 and check for it
    {GUI_SET_LINE_OFFSET, {8, 0}},
    {GUI_ADD_SERIES, {Size(sizeof(AddSeriesArgs)), A}},
    {GUI_REMOVE_SERIES, {4, 0}},
    {GUI_SET_SERIES_DATA, {Size(sizeof(SeriesDataArgs)), A}},
    {GUI_SET_SERIES_KIND, {Size(sizeof(SeriesIntArgs)), A}},
    {GUI_SET_RANGE, {Size(sizeof(RangeArgs)), 0}},
    {GUI_SHOW_ITEM, {Size(sizeof(IndexFlagArgs)), 0}},
    {GUI_SET_POINT_LABEL, {Size(sizeof(PointTextArgs)), A}},
    {GUI_SET_POINT, {Size(sizeof(PointValuesArgs)), A}},
    {GUI_SELECT_ITEM, {4, 0}},
    {GUI_MOVE, {8, 0}},
    {GUI_REPAINT, {4, 0}},
    {GUI_EDIT_OVER, {Size(sizeof(EditRequest)), A}},
    {GUI_GET_SERIES_SHOWN, {Size(sizeof(SeriesShownArgs)), Q}},
    {GUI_GET_RECT, {Size(sizeof(RectArgs)), Q}},
    {GUI_SET_TEXT_COLOR, {4, 0}},
    {GUI_SET_VALUE_RANGE, {Size(sizeof(ValueRangeArgs)), 0}},
    {GUI_SET_SERIES_LINE_COLOR, {Size(sizeof(SeriesColorArgs)), A}},
    {GUI_SET_SERIES_FILL_COLOR, {Size(sizeof(SeriesColorArgs)), A}},
    {GUI_SET_SERIES_WIDTH, {Size(sizeof(SeriesWidthArgs)), A}},
    {GUI_SET_TOP_SERIES, {4, 0}},
    {GUI_SELECT_POINT, {4, kPayloadAskFirst}},
    {GUI_GET_SERIES_POINTS, {Size(sizeof(SeriesPointsArgs)), Q | A}},
    {GUI_READ_BACK, {Size(sizeof(ReadBackArgs)), Q}},
    {GUI_SHOW_POINT_LABEL, {Size(sizeof(PointFlagArgs)), A}},
    {GUI_SET_POINT_COLOR, {Size(sizeof(PointColorArgs)), A}},
    {GUI_SET_POINT_TEXT_COLOR, {Size(sizeof(PointColorArgs)), A}},
    {GUI_RUN_MODAL, {Size(sizeof(RunModalArgs)), Q}},
    {GUI_SET_PIN_ACTIVE, {Size(sizeof(PinActiveArgs)), A}},
    {GUI_SET_CONNECTION, {Size(sizeof(ConnectionArgs)), A}},
    {GUI_GET_PIN_POINT, {Size(sizeof(PinPointArgs)), Q | A}},
    {GUI_MOUSE_MOVE, {Size(sizeof(MouseArgs)), 0}},
    {GUI_MOUSE_DOWN, {Size(sizeof(MouseArgs)), 0}},
    {GUI_MOUSE_UP, {Size(sizeof(MouseArgs)), 0}},
    {GUI_DOUBLE_CLICK, {Size(sizeof(MouseArgs)), 0}},
    {GUI_SET_BACK_COLOR, {Size(sizeof(BackColorArgs)), 0}},
    {GUI_SET_CONNECTIONS, {kConnectionListSize, A}},
    {GUI_FIND_CONNECTION, {Size(sizeof(ConnectionArgs)), Q | A}},
    {GUI_GET_POINT_COLOR, {Size(sizeof(PointColorOutArgs)), Q | A}},
    {GUI_GET_WINDOW, {Size(sizeof(WindowArgs)), Q}},
    {GUI_GET_VIEW_DC, {Size(sizeof(ViewSurfaceArgs)), Q}},
    {GUI_SET_ACTIVE, {4, 0}},
    {GUI_COPY_PLACEMENT, {Size(sizeof(PlacementArgs)), 0}},
    {GUI_SET_SCROLLING, {4, 0}},
    {GUI_SET_REDRAW_LOCK, {4, 0}},
    {GUI_ADD_NODE, {Size(sizeof(NodeArgs)), A}},
    {GUI_SET_NODE_TEXT, {Size(sizeof(NodeArgs)), A}},
    {GUI_SET_SCROLL_RANGE, {Size(sizeof(ScrollRangeArgs)), 0}},
    {GUI_SET_SCROLL_POS, {4, 0}},
    {GUI_GET_SELECTION, {Size(sizeof(NodeKeyArgs)), Q}},
    {GUI_EDIT_NODE, {Size(sizeof(NodeKeyArgs)), 0}},
    {GUI_DELETE_NODE, {Size(sizeof(NodeFiveArgs)), 0}},
    {GUI_LIST_NODES, {Size(sizeof(ListNodesArgs)), Q | A}},
    {GUI_GET_NODE_TEXT, {Size(sizeof(NodeTextArgs)), Q | A}},
    {GUI_SELECT_NODE, {Size(sizeof(NodeKeyArgs)), 0}},
    {GUI_SET_NODE_IMAGE, {Size(sizeof(NodeFiveArgs)), 0}},
    {GUI_GET_EDIT_TEXT, {Size(sizeof(EditTextArgs)), Q | A}},
    {GUI_GET_PIN_INNER_POINT, {Size(sizeof(PinPointArgs)), Q | A}},
    {GUI_SET_DRAG_CURSOR, {Size(sizeof(plat::Hcursor)), 0}},
    {GUI_VALUE_AT_POINT, {Size(sizeof(ValueAtPointArgs)), Q | A}},
    {GUI_SET_DRAG_LOCK, {4, 0}},
    {GUI_SELECT_PIN_CONNECTIONS, {20, 0}},
    {GUI_SET_PROGRESS_RANGE, {Size(sizeof(ValueRangeArgs)), 0}},
    {GUI_SET_PIN_COLOR, {Size(sizeof(PinColorArgs)), A}},
    {GUI_CHANGE_NODE_KEY, {Size(sizeof(NodeFiveArgs)), 0}},
    {GUI_SET_POINT_AUTO_HIDE, {Size(sizeof(IndexFlagArgs)), 0}},
    {GUI_GET_PIN_ACTIVE, {Size(sizeof(PinQueryArgs)), Q | A}},
    {GUI_HIGHLIGHT_PIN, {Size(sizeof(PinHighlightArgs)), A}},
    {GUI_IS_EDIT_OPEN, {4, Q}},
    {GUI_HAS_FOCUS, {4, Q}},
    {GUI_MEASURE_TEXT, {Size(sizeof(RectArgs)), Q}},
    {GUI_RESIZE, {8, 0}},
    {GUI_POINT_AT_CURSOR, {4, kPayloadAskFirst}},
    {GUI_SET_POINT_STYLE, {Size(sizeof(PointStyleArgs)), A}},
    {GUI_BRING_TO_FRONT, {4, 0}},
    {GUI_PIXEL_TO_VALUE, {8, Q}},
    {GUI_SET_SERIES_HIGHLIGHTS, {Size(sizeof(SeriesHighlightArgs)), A}},
    {GUI_SET_EDIT_LIMIT, {4, 0}},
};

// Slots without a row stay at {0, 0}, so those codes accept an empty command. A row with a code
// beyond the table would stop the build, since the indexing runs in a constant expression.
constexpr std::array<GuiPayloadLayout, kGuiCommandLast + 1> MakeTable() {
    std::array<GuiPayloadLayout, kGuiCommandLast + 1> table{};
    for (const Entry& e : kEntries)
        table[static_cast<size_t>(e.code)] = e.layout;
    return table;
}

constexpr std::array<GuiPayloadLayout, kGuiCommandLast + 1> kTable = MakeTable();

} // namespace

GuiPayloadLayout GetGuiPayloadLayout(int32_t code) {
    // The range check must precede the cast, which would turn a negative code into a huge index.
    // The -1 keeps an unknown code apart from a known one without payload, whose minimum is 0.
    if (code < kGuiCommandFirst || code > kGuiCommandLast)
        return GuiPayloadLayout{-1, 0};
    return kTable[static_cast<size_t>(code)];
}

// Sets a lower bound only: a longer payload passes, and a reader that needs an exact size checks
// that itself, as ReadExact does. For GUI_SET_TEXT the minimum is 44 bytes of head plus 2 for a
// terminator, so size 46 passes and 45 is refused.
bool IsGuiCommandAcceptable(const GuiCommand& cmd) {
    GuiPayloadLayout layout = GetGuiPayloadLayout(cmd.code);
    if (layout.minSize < 0 || cmd.size < 0)
        return false;
    // Without this a stated size with null data would pass the minimum check, and the copy for
    // posting would read from null.
    if (cmd.size > 0 && cmd.data == nullptr)
        return false;
    // Has to come before the minimum check, which would refuse size 0 against 46.
    if (cmd.size == 0 && (layout.traits & kPayloadTextPointer))
        return cmd.data != nullptr;
    return cmd.size >= layout.minSize;
}

// An unknown code has no traits and so counts as no query; this test does not replace
// IsGuiCommandAcceptable.
bool IsGuiQuery(const GuiCommand& cmd) {
    GuiPayloadLayout layout = GetGuiPayloadLayout(cmd.code);
    if (layout.traits & kPayloadQuery)
        return true;
    // The size test guards the four-byte read below; a shorter payload is treated as not asking.
    if ((layout.traits & kPayloadAskFirst) && cmd.data && cmd.size >= 4) {
        int32_t first;
        // Copied out because the untyped payload pointer promises neither alignment nor an int32_t
        // object.
        std::memcpy(&first, cmd.data, sizeof first);
        // With GUI_SELECT_POINT, a first field of -99 makes a query, while 5 makes an ordinary
        // command that can be posted.
        return first == kGuiAsk;
    }
    return false;
}

// GUI_SET_TEXT stays postable although its data may be a bare text pointer, because the copy takes
// the characters along. An unknown code also yields true, so acceptance is checked separately.
bool CanPostGuiCommand(const GuiCommand& cmd) {
    return !IsGuiQuery(cmd) && !(GetGuiPayloadLayout(cmd.code).traits & kPayloadAddresses);
}

// The payload is copied byte for byte: pointers inside it would still point at the caller's data,
// which is why CanPostGuiCommand excludes such codes. A text passed with size 0 is measured first:
// "abc" needs (3 + 1) * 2 = 8 bytes.
GuiCommand* CopyGuiCommandForPost(const GuiCommand& cmd) {
    size_t bytes = 0;
    if (cmd.size > 0)
        bytes = static_cast<size_t>(cmd.size);
    else if (cmd.data && (GetGuiPayloadLayout(cmd.code).traits & kPayloadTextPointer))
        bytes = (std::char_traits<char16_t>::length(static_cast<const char16_t*>(cmd.data)) + 1) *
                sizeof(char16_t);
    // One block: the record, then the payload aligned for any field.
    constexpr size_t head = (sizeof(GuiCommand) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                            alignof(std::max_align_t);
    // The head is the record size rounded up to the strictest alignment, so with 16-byte alignment
    // a 40-byte record would put the payload at offset 48.
    auto* block =
        static_cast<std::byte*>(::operator new (head + bytes, std::align_val_t{alignof(std::max_align_t)}));
    auto* copy = new (block) GuiCommand(cmd);
    // The copied record still holds the caller's pointer; clearing it keeps a command without
    // payload bytes from carrying that pointer to the other thread.
    copy->data = nullptr;
    if (bytes > 0) {
        copy->data = block + head;
        std::memcpy(copy->data, cmd.data, bytes);
    }
    return copy;
}

// Takes only blocks from CopyGuiCommandForPost, or null. The record sits at the start of the
// block, so its address frees the payload too, and the delete must name the same alignment as the
// allocation.
void FreePostedGuiCommand(GuiCommand* cmd) {
    if (!cmd)
        return;
    cmd->~GuiCommand();
    ::operator delete (static_cast<void*>(cmd), std::align_val_t{alignof(std::max_align_t)});
}

} // namespace toolkit
