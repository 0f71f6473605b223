#pragma once
// The GUI command set: the numbered commands that controllers send down to views through
// the host's command hub, their payload layouts at this build's widths, and the checks the
// hub makes before any view reads a payload.
//
// Commands never leave the process, so payloads use native widths: a pointer field is
// 8 bytes here and records that hold one are padded as the compiler lays them out. Every
// size below is the size this build really has (the tests check them).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/zebilinkedlist.h"
#include "platform/draw/geometry.h"
#include "platform/window/types.h"

namespace plat {
class Surface;
}

namespace toolkit {

// One command on its way to a view's (or frame's) command operation.
struct GuiCommand {
    int32_t elementId = 0; // views addressed
    int32_t type = 0;      // type code of the sending controller
    int32_t code = 0;      // 1 .. 100
    void* data = nullptr;  // payload (input, or room a query fills), or null
    int32_t size = 0;      // bytes of data; 0 for none or a terminated text passed by pointer
};

// Copies a payload that must be exactly one T; false (and *out untouched) otherwise.
template <typename T> bool ReadExact(const GuiCommand* cmd, T* out) {
    if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof(T)))
        return false;
    std::memcpy(out, cmd->data, sizeof(T));
    return true;
}

enum GuiCommandCode : int32_t {
    GUI_REFRESH = 1,
    GUI_SET_ENABLE = 2,
    GUI_SET_VISIBLE = 3,
    GUI_SET_STATE = 4,
    GUI_SET_GRID_CELL = 6,
    GUI_SET_TEXT = 7,
    GUI_SET_TOPMOST = 8,
    GUI_SET_TIMER_EFFECTS = 11,
    GUI_SET_PROGRESS = 12,
    GUI_SET_POSITION = 13,
    GUI_REDRAW = 14,
    GUI_SET_LINE_OFFSET = 15,
    GUI_ADD_SERIES = 16,
    GUI_REMOVE_SERIES = 17,
    GUI_REMOVE_ALL_SERIES = 18,
    GUI_SET_SERIES_DATA = 19,
    GUI_SET_SERIES_KIND = 20,
    GUI_SET_RANGE = 21,
    GUI_SHOW_ITEM = 22,
    GUI_CLEAR_ITEMS = 23,
    GUI_SET_FOCUS = 24,
    GUI_SET_POINT_LABEL = 25,
    GUI_SET_POINT = 26,
    GUI_SELECT_ITEM = 27,
    GUI_MOVE = 28,
    GUI_REPAINT = 29,
    GUI_EDIT_OVER = 30,
    GUI_GET_SERIES_SHOWN = 31,
    GUI_GET_RECT = 32,
    GUI_SET_TEXT_COLOR = 33,
    GUI_SET_VALUE_RANGE = 34,
    GUI_SET_SERIES_LINE_COLOR = 35,
    GUI_SET_SERIES_FILL_COLOR = 36,
    GUI_SET_SERIES_WIDTH = 37,
    GUI_SET_TOP_SERIES = 38,
    GUI_SELECT_POINT = 39,
    GUI_GET_SERIES_POINTS = 41,
    GUI_READ_BACK = 42,
    GUI_SHOW_POINT_LABEL = 43,
    GUI_SET_POINT_COLOR = 44,
    GUI_SET_POINT_TEXT_COLOR = 45,
    GUI_RUN_MODAL = 46,
    GUI_SET_PIN_ACTIVE = 47,
    GUI_SET_CONNECTION = 48,
    GUI_GET_PIN_POINT = 49,
    GUI_MOUSE_MOVE = 50,
    GUI_MOUSE_DOWN = 51,
    GUI_MOUSE_UP = 52,
    GUI_DOUBLE_CLICK = 53,
    GUI_SET_BACK_COLOR = 54,
    GUI_SET_CONNECTIONS = 55,
    GUI_FIND_CONNECTION = 56,
    GUI_GET_POINT_COLOR = 57,
    GUI_GET_WINDOW = 58,
    GUI_GET_VIEW_DC = 59,
    GUI_SET_ACTIVE = 60,
    GUI_COPY_PLACEMENT = 61,
    GUI_SET_SCROLLING = 62,
    GUI_RELEASE_CAPTURE = 63,
    GUI_SET_REDRAW_LOCK = 64,
    GUI_ADD_NODE = 65,
    GUI_SET_NODE_TEXT = 66,
    GUI_SET_SCROLL_RANGE = 67,
    GUI_SET_SCROLL_POS = 68,
    GUI_GET_SELECTION = 69,
    GUI_EDIT_NODE = 70,
    GUI_DELETE_NODE = 71,
    GUI_LIST_NODES = 72,
    GUI_GET_NODE_TEXT = 73,
    GUI_SELECT_NODE = 74,
    GUI_SET_NODE_IMAGE = 75,
    GUI_INVALIDATE = 76,
    GUI_CAPTURE_VIEW = 77,
    GUI_GET_EDIT_TEXT = 78,
    GUI_GET_PIN_INNER_POINT = 79,
    GUI_SET_DRAG_CURSOR = 80,
    GUI_VALUE_AT_POINT = 81,
    GUI_SET_DRAG_LOCK = 82,
    GUI_SELECT_PIN_CONNECTIONS = 83,
    GUI_SET_PROGRESS_RANGE = 84,
    GUI_SET_PIN_COLOR = 85,
    GUI_CHANGE_NODE_KEY = 86,
    GUI_SET_POINT_AUTO_HIDE = 87,
    GUI_FIT_TO_TEXT = 88,
    GUI_GET_PIN_ACTIVE = 89,
    GUI_HIGHLIGHT_PIN = 90,
    GUI_IS_EDIT_OPEN = 91,
    GUI_HAS_FOCUS = 92,
    GUI_MEASURE_TEXT = 93,
    GUI_RESIZE = 94,
    GUI_POINT_AT_CURSOR = 95,
    GUI_SET_POINT_STYLE = 96,
    GUI_BRING_TO_FRONT = 97,
    GUI_PIXEL_TO_VALUE = 98,
    GUI_SET_SERIES_HIGHLIGHTS = 99,
    GUI_SET_EDIT_LIMIT = 100,
};

inline constexpr int32_t kGuiCommandFirst = 1;
inline constexpr int32_t kGuiCommandLast = 100;
// First field of codes 39 and 95 that asks a control-points view to answer instead of set.
inline constexpr int32_t kGuiAsk = -99;

// ---- payload layouts (out = filled in by the view) ----

struct RefreshArgs { // 1
    int32_t enable;
    int32_t visible;
    int32_t state; // read only when the size is at least 12
};

// 6: a grid row record, then redraw, row index, text length in characters, then the text.
struct GridRowHead {
    uint8_t row[104]; // the grid's row record (its view defines the fields)
    int32_t redraw;
    int32_t rowIndex;
    int32_t textLength;
};

// 7, text-line form: ten record words, the mask, then the UTF-16 text and its terminator.
struct TextLineHead {
    int32_t show;
    uint32_t textColor;
    int32_t textAlpha;
    uint32_t blinkColor;
    uint32_t spareColor;
    int32_t blinkPeriod;
    int32_t blinkCount;
    int32_t format;
    int32_t spareWord;
    int32_t reserved; // ignored by the view
    uint32_t textMask;
};
inline constexpr uint32_t kTextMaskTextColor = 0x02;
inline constexpr uint32_t kTextMaskBlinkColor = 0x04;
inline constexpr uint32_t kTextMaskBlinkPeriod = 0x08;
inline constexpr uint32_t kTextMaskBlinkCount = 0x10;
inline constexpr uint32_t kTextMaskSpareColor = 0x20;
inline constexpr uint32_t kTextMaskFormat = 0x40;

struct LineRedrawArgs { // 14, line form
    float x1, y1, x2, y2;
    int32_t redraw;
};

struct AddSeriesArgs { // 16
    int32_t seriesId;
    const char16_t* name; // may be null
    int32_t capacity;
    plat::Argb fillColor;
    plat::Argb lineColor;
    float lineWidth;
    int32_t kind;
    int32_t dashStyle;
};

struct SeriesDataArgs { // 19
    int32_t seriesId;
    const double* x;
    const double* y;
    int32_t count;
};

struct SeriesIntArgs { // 20
    int32_t seriesId;
    const int32_t* value;
};

struct RangeArgs { // 21
    int32_t logX;
    int32_t axis; // 0 x, 1 y, 2 both
    float xMin, xMax, yMin, yMax;
};

struct IndexFlagArgs { // 22, 87
    int32_t index;
    int32_t flag;
};

struct PointTextArgs { // 25
    int32_t index;
    const char16_t* text;
};
// The characters of a point label that reach the view.
inline constexpr size_t kPointLabelChars = 10;

struct PointValuesArgs { // 26: x, y fractions, x, y values, has-extra, extra
    int32_t index;
    const double* values;
};

struct EditRequest { // 30
    int32_t open;
    int32_t format;
    float fontHeight;
    char16_t face[32];
    int32_t faceEnd; // zero
    plat::RectF target;
    const char16_t* text; // null keeps the current text
};

struct SeriesShownArgs { // 31
    int32_t seriesId;
    int32_t shown; // out
};

struct RectArgs { // 32: in x = screen flag; out the rectangle
    float x, y, width, height;
};

struct ValueRangeArgs { // 34, 84
    double minimum;
    double maximum;
};

struct SeriesColorArgs { // 35, 36
    int32_t seriesId;
    const plat::Argb* color;
};

struct SeriesWidthArgs { // 37
    int32_t seriesId;
    const float* width;
};

struct SeriesPointsArgs { // 41
    int32_t seriesId;
    const plat::PointF* points; // out: the view's value points (chart units)
    int32_t count;              // out
};

struct ReadBackArgs { // 42, all out
    int32_t enable;
    int32_t visible;
    int32_t state;
};

struct PointFlagArgs { // 43
    int32_t index;
    const int32_t* flag;
};

struct PointColorRequest { // what 44 and 45 point to
    plat::Argb color;
    int32_t selected;
    int32_t redraw;
};
struct PointColorArgs { // 44, 45
    int32_t index;
    const PointColorRequest* request;
};

struct RunModalArgs { // 46
    int32_t templateId;
    int32_t result; // out
    float dx, dy;
};

struct PinActiveRequest {
    int32_t redraw;
    int32_t active;
};
struct PinActiveArgs { // 47
    int32_t block, pin, side;
    const PinActiveRequest* request;
};

struct ConnectionEnds {
    int32_t block1, pin1, block2, pin2, spare;
};
struct ConnectionArgs { // 48, 56 (56: first field is the out found flag)
    int32_t flag;
    int32_t reserved1, reserved2;
    const ConnectionEnds* ends;
};

struct PinPointArgs { // 49, 79
    int32_t block, pin, side;
    float* point; // out: two floats
};

struct MouseArgs { // 50 .. 53
    int32_t x, y, keys;
};

struct BackColorArgs { // 54
    int32_t redraw;
    plat::Argb color; // 0 restores the element's colour
};

// 55: the payload is the connection list object itself (a ZeBiLinkedList; every such list
// has the same size whatever it holds).
inline constexpr int32_t kConnectionListSize = sizeof(ZeBiLinkedList<void*>);

struct PointColorOutArgs { // 57
    int32_t index;
    plat::Argb* color; // out
};

struct WindowArgs {  // 58
    plat::Hwnd hwnd; // out
};

struct ViewSurfaceArgs {    // 59: the view's own back buffer (null for views drawn into their frame)
    plat::Surface* surface; // out
};

struct PlacementArgs { // 61
    int32_t sourceId;
    int32_t targetId;
};

struct NodeArgs { // 65, 66
    int32_t key, parentKey;
    int32_t stateImage; // 66: reserved
    int32_t flags;      // 66: reserved
    const char16_t* text;
};

struct ScrollRangeArgs { // 67
    int32_t minimum, maximum;
};

struct NodeKeyArgs { // 69 (out), 70, 74
    int32_t key, parentKey;
};

struct NodeFiveArgs { // 71, 75, 86
    int32_t a, b, c, d, e;
};

struct ListNodesArgs { // 72: in the group key, out a new list the caller frees
    int32_t groupKey;
    void* list; // out
};

// 73: the caller's text buffer with its room stated, so the view never writes past it (the
// four-byte form gave no room at all).
struct NodeTextArgs {
    int32_t key, parentKey;
    char16_t* text;   // out
    int32_t capacity; // characters, terminator included
};

struct EditTextArgs {     // 78
    const char16_t* text; // out: the edit box's own buffer
};

struct ValueAtPointArgs { // 81
    const int32_t* point; // x, y
    double* value;        // out
    int32_t* hit;         // out
};

struct PinColorRequest {
    int32_t redraw;
    plat::Argb color;
};
struct PinColorArgs { // 85
    int32_t block, pin, side;
    const PinColorRequest* request;
};

struct PinQueryArgs { // 89
    int32_t block, pin, side;
    int32_t* active; // out
};

struct PinHighlightArgs { // 90
    int32_t block, pin, side;
    const int32_t* flag;
};

struct PointStyleRequest {
    int32_t style;
    int32_t selected;
    int32_t redraw;
};
struct PointStyleArgs { // 96
    int32_t index;
    const PointStyleRequest* request;
};

struct SeriesHighlightArgs { // 99
    int32_t seriesId;
    const int32_t* flags;
    plat::Argb color;
};

// ---- what the hub knows of every code ----

enum GuiPayloadTraits : uint32_t {
    kPayloadQuery = 0x1,       // the view answers through the payload
    kPayloadAskFirst = 0x2,    // a query only when the first field is kGuiAsk
    kPayloadAddresses = 0x4,   // holds addresses of the caller's data
    kPayloadTextPointer = 0x8, // size 0 with data a terminated UTF-16 text is allowed
};

struct GuiPayloadLayout {
    int32_t minSize = 0; // a shorter payload is refused
    uint32_t traits = 0;
};

// Layout of a code; codes outside 1 .. 100 give a minimum of -1 (never accepted).
GuiPayloadLayout GetGuiPayloadLayout(int32_t code);

// Whether a command may be delivered at all: a known code, and a payload that holds at
// least what its code reads (data present whenever a size is given).
bool IsGuiCommandAcceptable(const GuiCommand& cmd);

// Whether a view answers this command through its payload (for 39 and 95 only when asked).
bool IsGuiQuery(const GuiCommand& cmd);

// Whether the command can be posted to a frame on another thread: not a query (its answer
// could never come back) and no addresses of the caller's data (they may be gone by then).
bool CanPostGuiCommand(const GuiCommand& cmd);

// A heap copy of a command for the posted path, with its payload copied behind it (a text
// passed by pointer with size 0 is copied up to its terminator and still travels with size
// 0). Release it with FreePostedGuiCommand.
GuiCommand* CopyGuiCommandForPost(const GuiCommand& cmd);
void FreePostedGuiCommand(GuiCommand* cmd);

} // namespace toolkit
