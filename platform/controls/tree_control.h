#pragma once
// The tree control: a child window drawn by us that stands in for the system's tree view.
// It holds items in levels (roots, their children, and so on), expands and collapses them,
// keeps a caret item and a drop-highlighted item, draws lines, expand buttons, an optional
// state image per item (a strip of square cells) and the text, and edits a label in place
// with an edit control of ours. It reports to its parent with wm::Notify, lParam a
// TreeNotify, like the system's control does; the parent decides what an edited label
// becomes.

#include <cstdint>
#include <string>

#include "platform/controls/edit_box.h"
#include "platform/draw/surface.h"
#include "platform/window/types.h"

namespace plat {

inline constexpr char kTreeClassName[] = "SysTreeView32";

using TreeItem = uint32_t;                         // 0: none
inline constexpr TreeItem kTreeRoot = 0xFFFF0000u; // parent of the top level
inline constexpr TreeItem kTreeLast = 0xFFFF0002u; // insert after the last child

namespace tvs {
inline constexpr uint32_t HasButtons = 0x0001;
inline constexpr uint32_t HasLines = 0x0002;
inline constexpr uint32_t EditLabels = 0x0008;
inline constexpr uint32_t ShowSelAlways = 0x0020;
} // namespace tvs

// The state image index lives in bits 12-15 of an item's state.
inline constexpr uint32_t kTreeStateImageMask = 0xF000;

namespace tvm {
inline constexpr uint32_t DeleteItem = 0x1101;      // lParam item (with its children)
inline constexpr uint32_t Expand = 0x1102;          // wParam tve code, lParam item
inline constexpr uint32_t GetNextItem = 0x110A;     // wParam tvgn code; result the item
inline constexpr uint32_t SelectItem = 0x110B;      // wParam tvgn code, lParam item (0 clears)
inline constexpr uint32_t HitTest = 0x1111;         // lParam Point* in client pixels; result the item
inline constexpr uint32_t EndEditLabelNow = 0x1116; // wParam cancel
inline constexpr uint32_t SetItemHeight = 0x111B;   // wParam pixels
inline constexpr uint32_t SetBkColor = 0x111D;      // lParam 0x00BBGGRR
inline constexpr uint32_t SetTextColor = 0x111E;    //
inline constexpr uint32_t SetLineColor = 0x1128;    //
inline constexpr uint32_t InsertItem = 0x1132;      // lParam const TreeInsert*; result the item
inline constexpr uint32_t GetItem = 0x113E;         // lParam TreeItemData* (item in, the rest out)
inline constexpr uint32_t SetItem = 0x113F;         // lParam const TreeItemData*
inline constexpr uint32_t EditLabel = 0x1141;       // lParam item; result the edit window or 0
inline constexpr uint32_t GetEditControl = 0x110F;  // result the edit window while editing
// wParam the cell size, lParam const Surface* (a strip of square cells; null: none).
inline constexpr uint32_t SetStateImages = wm::User + 0x70;
} // namespace tvm

namespace tve {
inline constexpr uint32_t Collapse = 1;
inline constexpr uint32_t Expand = 2;
} // namespace tve

namespace tvgn {
inline constexpr uint32_t DropHilite = 8;
inline constexpr uint32_t Caret = 9;
} // namespace tvgn

// Notification codes.
namespace tvn {
inline constexpr int32_t RClick = -5;   // NM_RCLICK
inline constexpr int32_t SetFocus = -7; // NM_SETFOCUS
inline constexpr int32_t SelChanged = -451;
inline constexpr int32_t BeginDrag = -456;
inline constexpr int32_t BeginLabelEdit = -459; // answer nonzero to refuse the edit
inline constexpr int32_t EndLabelEdit = -460;   // text null when the edit was cancelled
} // namespace tvn

struct TreeInsert {
    TreeItem parent = kTreeRoot;
    TreeItem after = kTreeLast;
    const char16_t* text = nullptr;
    uint32_t state = 0;
};

struct TreeItemData {
    TreeItem item = 0;
    const char16_t* text = nullptr; // SetItem: null keeps the text
    std::u16string textOut;         // GetItem
    uint32_t state = 0;
    uint32_t stateMask = 0xFFFFFFFFu; // SetItem: the bits of state that are set
};

struct TreeNotify {
    Hwnd from = 0;
    intptr_t id = 0;
    int32_t code = 0;
    TreeItem itemOld = 0, itemNew = 0;
    Point point;                    // BeginDrag: where the press was, client pixels
    const char16_t* text = nullptr; // label edits
};

// Registers the class once per process; true when it exists afterwards.
bool RegisterTreeClass();
// Draws the control as it looks now into target with its top-left corner at (x, y).
bool DrawTree(Hwnd hwnd, Surface& target, int32_t x, int32_t y);
// The rectangle of an item's row in client pixels; false when it is not shown.
bool GetTreeItemRect(Hwnd hwnd, TreeItem item, Rect* out);
// The text of an item; for checks.
std::u16string GetTreeItemText(Hwnd hwnd, TreeItem item);

} // namespace plat
