/*
 * Keeps a tree of text items, paints it as indented rows and handles selection, expanding, the
 * start of drags and in-place label editing. Nodes live in a map by handle; Rows flattens the
 * expanded part into a list whose indexes, less scrollRow, give the place on screen. GeometryOf
 * turns a row into rectangles that painting, hit testing and editor placement share. Proc answers
 * the tvm messages and the pointer and key input, and reports to the parent through Notify. That
 * call waits for the parent, which can call back into the tree meanwhile, so handlers update their
 * state before it.
 */
#include "platform/controls/tree_control.h"

#include "platform/controls/control_class.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "platform/draw/text.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace plat {

namespace {

constexpr int32_t kIndent = 19;
constexpr int32_t kButton = 9;
constexpr int32_t kDragDistance = 4;
constexpr Argb kAccent = 0xFF3FA7D6;
constexpr Argb kAccentDim = 0xFF2C5F78;
constexpr char kPropTree[] = "TREE_OWNER";
constexpr char kPropEditProc[] = "TREE_EDIT_WP";

// Swaps the red and blue bytes, since a colour reference has red lowest, and makes the colour
// opaque: 0x00D6A73F becomes 0xFF3FA7D6.
Argb FromColorRef(LParam ref) {
    auto r = static_cast<uint32_t>(ref);
    return 0xFF000000u | ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

// One item. children holds handles in display order; parent is 0 for a top-level item, which is
// listed in Control::roots instead.
struct Node {
    TreeItem parent = 0;
    std::u16string text;
    uint32_t state = 0;
    bool expanded = false;
    std::vector<TreeItem> children;
};

// An item that is on show, meaning that its ancestors are all expanded, with its depth (0 for
// roots). It may still be scrolled out of view.
struct Row {
    TreeItem item;
    int32_t level;
};

struct Control {
    // A map leaves its elements in place, so a Node pointer survives inserts and the removal of
    // other items.
    std::map<TreeItem, Node> nodes;
    std::vector<TreeItem> roots;
    // Counts up and handles are not reused, so the handle of a deleted item finds nothing rather
    // than a newer item. 0 stands for no item.
    TreeItem nextHandle = 1;
    TreeItem caret = 0, drop = 0;
    Argb back = 0xFFFFFFFF, text = 0xFF000000, line = 0xFF808080;
    int32_t itemHeight = 18;
    EditFont font;
    Surface stateImages;
    int32_t cell = 0;
    // Index in Rows of the topmost row in view.
    int32_t scrollRow = 0;
    bool focused = false;
    // Pointer: the item pressed, where, whether it was the caret already, whether a drag began.
    TreeItem pressed = 0;
    Point pressPoint;
    // Taken before the press moves the caret. It tells a click on the current item, which may
    // start an edit, from one that just selects.
    bool pressedCaret = false;
    bool dragging = false;
    // In-place editing.
    Hwnd edit = 0;
    // 0 when no edit is running. The edit window is kept hidden for reuse, so this field and not
    // edit tells whether one is open.
    TreeItem editing = 0;
};

// For handles that come from outside the window procedure: the class check keeps another window's
// user data from being read as a Control.
Control* Of(Hwnd hwnd) {
    return IsWindow(hwnd) && GetClassName(hwnd) == kTreeClassName
               ? reinterpret_cast<Control*>(GetWindowUserData(hwnd))
               : nullptr;
}

Node* NodeOf(Control& c, TreeItem item) {
    auto it = c.nodes.find(item);
    return it == c.nodes.end() ? nullptr : &it->second;
}

// Walks depth first, so a parent comes right before its children. Children of a collapsed item are
// skipped but keep their own expanded flags, and open again as they were. Every listed handle must
// have a node, or at() throws.
void CollectRows(const Control& c, const std::vector<TreeItem>& items, int32_t level, std::vector<Row>* out) {
    for (TreeItem item : items) {
        out->push_back(Row{item, level});
        const Node& n = c.nodes.at(item);
        if (n.expanded)
            CollectRows(c, n.children, level + 1, out);
    }
}

// Built afresh by each caller, so the list is out of date after any insert, removal or change of
// an expanded flag.
std::vector<Row> Rows(const Control& c) {
    std::vector<Row> rows;
    CollectRows(c, c.roots, 0, &rows);
    return rows;
}

int32_t RowIndex(const std::vector<Row>& rows, TreeItem item) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].item == item)
            return static_cast<int32_t>(i);
    return -1;
}

Font FontOf(const Control& c) {
    Font f;
    f.family = c.font.family;
    f.size = c.font.pixelHeight;
    f.unit = FontUnit::Pixel;
    return f;
}

// Counts whole rows: a client height of 100 with rows of 18 gives 5. It is at least 1, so
// EnsureVisible can place an item even in a tiny window.
int32_t VisibleRowCount(Hwnd hwnd, const Control& c) {
    Rect r;
    GetClientRect(hwnd, &r);
    return std::max(1, r.Height() / std::max(c.itemHeight, 1));
}

// Fills in the sender and waits for the parent's answer. The parent may change or delete items
// before this returns. Without a parent the answer is 0.
void Notify(Hwnd hwnd, TreeNotify& n, LResult* result = nullptr) {
    n.from = hwnd;
    n.id = GetWindowId(hwnd);
    LResult r = 0;
    if (Hwnd parent = GetParent(hwnd))
        r = SendMessage(parent, wm::Notify, static_cast<WParam>(n.id), reinterpret_cast<LParam>(&n));
    if (result)
        *result = r;
}

// Expands the ancestors, not the item itself, then scrolls as little as needed. With 5 rows in
// view from row 0, an item at row 7 sets scrollRow to 7 - 5 + 1 = 3, which makes it the last whole
// row. Callers do the repainting.
void EnsureVisible(Hwnd hwnd, Control& c, TreeItem item) {
    for (Node* n = NodeOf(c, item); n && n->parent; n = NodeOf(c, n->parent))
        if (Node* p = NodeOf(c, n->parent))
            p->expanded = true;
    std::vector<Row> rows = Rows(c);
    int32_t index = RowIndex(rows, item);
    if (index < 0)
        return;
    int32_t shown = VisibleRowCount(hwnd, c);
    if (index < c.scrollRow)
        c.scrollRow = index;
    else if (index >= c.scrollRow + shown)
        c.scrollRow = index - shown + 1;
}

// Moves the caret; item 0 clears it. Selecting the present caret again does nothing, so the parent
// gets no second SelChanged. The caret is changed before the notification, so a parent that asks
// for it then sees the new one.
void Select(Hwnd hwnd, Control& c, TreeItem item, bool notify) {
    if (item == c.caret)
        return;
    TreeItem old = c.caret;
    c.caret = item;
    if (item)
        EnsureVisible(hwnd, c, item);
    InvalidateRect(hwnd, nullptr, false);
    if (notify) {
        TreeNotify n;
        n.code = tvn::SelChanged;
        n.itemOld = old;
        n.itemNew = item;
        Notify(hwnd, n);
    }
}

void RemoveItem(Control& c, TreeItem item) {
    Node* n = NodeOf(c, item);
    if (!n)
        return;
    // A copy, because each recursive call erases its item from this node's own children list.
    std::vector<TreeItem> children = n->children;
    for (TreeItem child : children)
        RemoveItem(c, child);
    // Unlinked from its list before the node goes, so that Rows meets no handle without a node.
    std::vector<TreeItem>& siblings = n->parent ? c.nodes.at(n->parent).children : c.roots;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    if (c.caret == item)
        c.caret = 0;
    if (c.drop == item)
        c.drop = 0;
    // The parent can delete the pressed item while it handles SelChanged; with pressed at 0 the
    // rest of that click starts neither a drag nor an edit.
    if (c.pressed == item)
        c.pressed = 0;
    c.nodes.erase(item);
}

// Where the parts of a row lie, in client pixels.
struct RowGeometry {
    Rect row, button, image, label;
};

// index is the row's place in Rows. Example: level 1, index 2, scrollRow 0, rows of 18. The top is
// 36, x starts at 21 and the button covers 26 to 35 across and 41 to 50 down. The image or label
// starts at 40; a 16 pixel image moves the label to 58.
RowGeometry GeometryOf(const Control& c, const Row& row, int32_t index, int32_t width) {
    RowGeometry g;
    int32_t top = (index - c.scrollRow) * c.itemHeight;
    g.row = Rect{0, top, width, top + c.itemHeight};
    int32_t x = row.level * kIndent + 2;
    int32_t mid = top + c.itemHeight / 2;
    g.button = Rect{x + (kIndent - kButton) / 2, mid - kButton / 2, x + (kIndent - kButton) / 2 + kButton,
                    mid - kButton / 2 + kButton};
    x += kIndent;
    const Node& n = c.nodes.at(row.item);
    // The image number sits in the state bits from bit 12 up; 0 means no image, and then no room
    // is kept for one.
    uint32_t image = (n.state & kTreeStateImageMask) >> 12;
    if (c.stateImages.Valid() && image > 0) {
        g.image = Rect{x, top, x + c.cell, top + c.cell};
        x += c.cell + 2;
    }
    float w = MeasureText(Utf16ToUtf8(n.text), FontOf(c)).width;
    // The 6 extra pixels leave 3 on either side of the text, which Render starts 3 pixels in.
    g.label = Rect{x, top, x + static_cast<int32_t>(w) + 6, top + c.itemHeight};
    return g;
}

// Draws with the client's top-left corner at (x0, y0) of target, so it serves both the window and
// DrawTree.
void Render(Hwnd hwnd, Control& c, Surface& target, int32_t x0, int32_t y0) {
    Rect client;
    GetClientRect(hwnd, &client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    Canvas canvas(target);
    auto fx = static_cast<float>(x0), fy = static_cast<float>(y0);
    canvas.SetClip(RectF{fx, fy, static_cast<float>(client.Width()), static_cast<float>(client.Height())});
    canvas.FillRectangle(c.back, RectF{fx - 0.5f, fy - 0.5f, static_cast<float>(client.Width()),
                                       static_cast<float>(client.Height())});
    std::vector<Row> rows = Rows(c);
    Font font = FontOf(c);
    StringFormat format;
    format.noWrap = true;
    format.lineAlign = TextAlign::Center;
    uint32_t style = GetWindowStyle(hwnd);
    Pen linePen(c.line);
    // Lines and boxes are drawn without smoothing to stay sharp; it is turned on for the text
    // alone.
    canvas.SetAntiAlias(false);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto index = static_cast<int32_t>(i);
        // Rows above or below the view can be skipped without leaving gaps, because each row draws
        // the pieces of the connecting lines that cross it, those of its ancestors included.
        if (index < c.scrollRow || (index - c.scrollRow) * c.itemHeight > client.Height())
            continue;
        const Node& n = c.nodes.at(rows[i].item);
        RowGeometry g = GeometryOf(c, rows[i], index, client.Width());
        auto cx = static_cast<float>(g.button.left + kButton / 2) + fx;
        auto cy = static_cast<float>(g.button.top + kButton / 2) + fy;
        if (style & tvs::HasLines) {
            // From the middle of the row to the label, and up to the parent's row.
            canvas.DrawLine(linePen, PointF{cx, cy}, PointF{cx + kIndent / 2.0f + 1, cy});
            // The very first row has nothing above it to connect to.
            if (rows[i].level > 0 || index > 0)
                canvas.DrawLine(linePen, PointF{cx, fy + static_cast<float>(g.row.top)}, PointF{cx, cy});
            // The line on to the next sibling.
            const std::vector<TreeItem>& siblings = n.parent ? c.nodes.at(n.parent).children : c.roots;
            if (!siblings.empty() && siblings.back() != rows[i].item)
                canvas.DrawLine(linePen, PointF{cx, cy}, PointF{cx, fy + static_cast<float>(g.row.bottom)});
            // Lines of the ancestors that have siblings below.
            TreeItem a = n.parent;
            // Climbs from the parent to the root, one level per step. An ancestor that is the last
            // of its siblings gets no line, since nothing follows below it. lx is the middle of
            // the button column at that level: 11 for level 0, 30 for level 1.
            for (int32_t level = rows[i].level - 1; level >= 0 && a; --level) {
                const Node& an = c.nodes.at(a);
                const std::vector<TreeItem>& as = an.parent ? c.nodes.at(an.parent).children : c.roots;
                if (!as.empty() && as.back() != a) {
                    float lx =
                        fx + static_cast<float>(level * kIndent + 2 + (kIndent - kButton) / 2 + kButton / 2);
                    canvas.DrawLine(linePen, PointF{lx, fy + static_cast<float>(g.row.top)},
                                    PointF{lx, fy + static_cast<float>(g.row.bottom)});
                }
                a = an.parent;
            }
        }
        if ((style & tvs::HasButtons) && !n.children.empty()) {
            // An outline 8 wide between pixel centres covers 9 pixels. The fill reaches half a
            // pixel further on each side to hide the connecting lines beneath, so the box must
            // come after them.
            RectF box{fx + static_cast<float>(g.button.left), fy + static_cast<float>(g.button.top),
                      kButton - 1, kButton - 1};
            canvas.FillRectangle(c.back, RectF{box.x - 0.5f, box.y - 0.5f, box.width + 1, box.height + 1});
            canvas.DrawRectangle(linePen, box);
            canvas.DrawLine(Pen(c.text), PointF{box.x + 2, cy}, PointF{box.Right() - 2, cy});
            // The upright stroke turns the minus into a plus for a collapsed item.
            if (!n.expanded)
                canvas.DrawLine(Pen(c.text), PointF{cx, box.y + 2}, PointF{cx, box.Bottom() - 2});
        }
        uint32_t image = (n.state & kTreeStateImageMask) >> 12;
        // Image n is cut from the strip at n * cell: with cells of 16, image 2 starts at 32. The
        // strip's first cell is never drawn, as 0 means no image, and a number past the strip's
        // end draws nothing.
        if (c.stateImages.Valid() && image > 0 &&
            static_cast<int32_t>(image) * c.cell < c.stateImages.Width())
            canvas.DrawImage(c.stateImages,
                             RectF{fx + static_cast<float>(g.image.left),
                                   fy + static_cast<float>(g.image.top), static_cast<float>(c.cell),
                                   static_cast<float>(c.cell)},
                             RectF{static_cast<float>(static_cast<int32_t>(image) * c.cell), 0,
                                   static_cast<float>(c.cell), static_cast<float>(c.cell)});
        // Without the focus the caret is marked only if the style asks for it, and then in the dim
        // colour.
        bool selected = rows[i].item == c.caret && (c.focused || (style & tvs::ShowSelAlways));
        bool dropped = rows[i].item == c.drop;
        Argb textColour = c.text;
        RectF label{fx + static_cast<float>(g.label.left), fy + static_cast<float>(g.label.top),
                    static_cast<float>(g.label.Width()), static_cast<float>(g.label.Height())};
        // While there is a drop target it alone is marked, so that two highlights do not compete
        // during a drag.
        if (dropped || (selected && !c.drop)) {
            canvas.FillRectangle(c.focused || dropped ? kAccent : kAccentDim,
                                 RectF{label.x - 0.5f, label.y - 0.5f, label.width, label.height});
            textColour = 0xFFFFFFFF;
        }
        // The edit box stands over this label, so the old text is left out.
        if (rows[i].item != c.editing) {
            canvas.SetAntiAlias(true);
            canvas.DrawString(Utf16ToUtf8(n.text), font,
                              RectF{label.x + 3, label.y, label.width, label.height}, format, textColour);
            canvas.SetAntiAlias(false);
        }
    }
    canvas.ResetClip();
    // The editor is a window of its own and would be missing from a picture made by DrawTree. Its
    // screen position is turned into client coordinates and then moved by the target offset.
    if (c.edit && IsWindowVisible(c.edit)) {
        Rect er;
        GetWindowRect(c.edit, &er);
        Point at{er.left, er.top};
        ScreenToClient(hwnd, &at);
        DrawEditBox(c.edit, target, x0 + at.x, y0 + at.y);
    }
}

// Paints off screen first and copies the finished picture, which avoids flicker.
void Present(Hwnd hwnd, Control& c) {
    NativeWindow native = GetNativeWindow(hwnd);
    if (!native.display)
        return;
    Rect r;
    GetClientRect(hwnd, &r);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    Surface back(r.Width(), r.Height());
    Render(hwnd, c, back, 0, 0);
    WindowTarget target(static_cast<::Display*>(native.display), native.window);
    target.Present(back, Rect{0, 0, r.Width(), r.Height()});
    target.Flush();
}

// Returns the item under a client point, or 0. onButton is written only when the point falls on an
// existing row, so callers set it to false first.
TreeItem HitTest(Hwnd hwnd, Control& c, Point p, bool* onButton = nullptr) {
    Rect client;
    GetClientRect(hwnd, &client);
    std::vector<Row> rows = Rows(c);
    // Division rounds towards zero, so without this test a y of -5 would count as the first row.
    if (p.y < 0 || c.itemHeight <= 0)
        return 0;
    // With rows of 18 and scrollRow 3, y 40 is the third row in view: 2 + 3 = 5.
    int32_t index = p.y / c.itemHeight + c.scrollRow;
    if (index < 0 || index >= static_cast<int32_t>(rows.size()))
        return 0;
    RowGeometry g = GeometryOf(c, rows[static_cast<size_t>(index)], index, client.Width());
    if (onButton)
        *onButton =
            g.button.Contains(p) && !c.nodes.at(rows[static_cast<size_t>(index)].item).children.empty();
    // The row counts from its button to the end of its label, as the system's control does.
    if (p.x < g.button.left || p.x >= g.label.right)
        return 0;
    return rows[static_cast<size_t>(index)].item;
}

// Closes the editor and tells the parent the result; the node's text is not changed here, so the
// parent stores an accepted text with tvm::SetItem. A cancelled edit reports a null text. The text
// pointer lasts only for the duration of the notification.
void EndEdit(Hwnd hwnd, Control& c, bool cancel) {
    if (!c.editing)
        return;
    TreeItem item = c.editing;
    // Cleared first: hiding the editor can take its focus away, which leads back here through
    // EditProc, and that second call must find nothing to do.
    c.editing = 0;
    std::u16string text;
    if (c.edit) {
        int32_t length = static_cast<int32_t>(SendMessage(c.edit, em::GetTextLength, 0, 0));
        // One more unit for the terminator, which the resize below cuts off again.
        text.assign(static_cast<size_t>(length) + 1, u'\0');
        SendMessage(c.edit, em::GetText, static_cast<WParam>(length + 1),
                    reinterpret_cast<LParam>(text.data()));
        text.resize(static_cast<size_t>(length));
    }
    // Asked before hiding. When the user has moved to another window the editor no longer has the
    // focus, and the tree must not pull it back.
    bool hadFocus = c.edit && GetFocus() == c.edit;
    if (c.edit)
        ShowWindow(c.edit, sw::Hide);
    InvalidateRect(hwnd, nullptr, false);
    TreeNotify n;
    n.code = tvn::EndLabelEdit;
    n.itemNew = item;
    n.text = cancel ? nullptr : text.c_str();
    Notify(hwnd, n);
    // The parent may have destroyed the tree while handling the notification.
    if (hadFocus && IsWindow(hwnd))
        SetFocus(hwnd);
}

// Stands in front of the edit control's own procedure. Return accepts and Escape cancels, and
// neither key reaches the edit. The tree and the former procedure are kept as properties of the
// edit window; if the tree is gone, messages just pass through.
LResult EditProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    auto tree = static_cast<Hwnd>(GetProp(hwnd, kPropTree));
    auto previous = reinterpret_cast<WndProc>(GetProp(hwnd, kPropEditProc));
    if (Control* c = Of(tree)) {
        if (msg == wm::KeyDown && (w == vk::Return || w == vk::Escape)) {
            EndEdit(tree, *c, w == vk::Escape);
            return 0;
        }
        if (msg == wm::KillFocus) {
            // The edit control handles the loss of focus before the editor is hidden.
            LResult r = previous ? CallWindowProc(previous, hwnd, msg, w, l) : 0;
            EndEdit(tree, *c, false);
            return r;
        }
    }
    return previous ? CallWindowProc(previous, hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

// Opens the editor over an item's label and returns its window, or 0 if the style forbids editing,
// the item is unknown or the parent refuses. An edit already running is accepted first.
Hwnd BeginEdit(Hwnd hwnd, Control& c, TreeItem item) {
    Node* n = NodeOf(c, item);
    if (!n || !(GetWindowStyle(hwnd) & tvs::EditLabels))
        return 0;
    if (c.editing)
        EndEdit(hwnd, c, false);
    // The placement below looks the item up in Rows, so its ancestors must be expanded.
    EnsureVisible(hwnd, c, item);
    TreeNotify begin;
    begin.code = tvn::BeginLabelEdit;
    begin.itemNew = item;
    begin.text = n->text.c_str();
    // Mark the edit first: the parent may end it at once from its answer.
    c.editing = item;
    LResult refused = 0;
    Notify(hwnd, begin, &refused);
    // A nonzero answer refuses the edit. A changed editing means that the parent ended it or began
    // another while answering.
    if (refused || c.editing != item) {
        c.editing = 0;
        return 0;
    }
    if (!c.edit) {
        RegisterEditClass();
        // Created on first use and then kept; its size is set below for each edit.
        c.edit = CreateWindowEx(0, kEditClassName, "", ws::Child | ws::Border | es::AutoHScroll, 0, 0, 10, 10,
                                hwnd, 1, nullptr);
        if (!c.edit) {
            c.editing = 0;
            return 0;
        }
        // Set before the procedure is replaced, so that EditProc can find the tree from its first
        // message on.
        SetProp(c.edit, kPropTree, static_cast<intptr_t>(hwnd));
        SetProp(c.edit, kPropEditProc, reinterpret_cast<intptr_t>(SetWindowProc(c.edit, &EditProc)));
    }
    Rect client;
    GetClientRect(hwnd, &client);
    std::vector<Row> rows = Rows(c);
    int32_t index = RowIndex(rows, item);
    RowGeometry g = GeometryOf(c, rows[static_cast<size_t>(index)], index, client.Width());
    // Leaves room to type but stays inside the client area. A label 56 wide at 58 in a client
    // width of 150 asks for 96 and gets 92. The call below allows no less than 20.
    int32_t width = std::max(g.label.Width() + 40, 60);
    width = std::min(width, client.Width() - g.label.left);
    SendMessage(c.edit, em::SetFont, 0, reinterpret_cast<LParam>(&c.font));
    SendMessage(c.edit, em::LimitText, 260, 0);
    // Read from the node again, since the parent may have set a new text while answering
    // BeginLabelEdit.
    SendMessage(c.edit, em::SetText, 0, reinterpret_cast<LParam>(NodeOf(c, item)->text.c_str()));
    SetWindowPos(c.edit, kHwndTop, g.label.left, g.label.top, std::max(width, 20), g.label.Height(), 0);
    ShowWindow(c.edit, sw::Show);
    SetFocus(c.edit);
    // Selects the whole text, so that typing replaces it.
    SendMessage(c.edit, em::SetSel, 0, -1);
    InvalidateRect(hwnd, nullptr, false);
    return c.edit;
}

void KeyDown(Hwnd hwnd, Control& c, uint32_t key) {
    std::vector<Row> rows = Rows(c);
    if (rows.empty())
        return;
    // This is -1 without a caret or when the caret lies under a collapsed item. Up and Down then
    // both go to row 0: max(-2, 0) and min(0, last).
    int32_t index = RowIndex(rows, c.caret);
    auto last = static_cast<int32_t>(rows.size()) - 1;
    Node* n = NodeOf(c, c.caret);
    switch (key) {
    case vk::Up:
        Select(hwnd, c, rows[static_cast<size_t>(std::max(index - 1, 0))].item, true);
        break;
    case vk::Down:
        Select(hwnd, c, rows[static_cast<size_t>(std::min(index + 1, last))].item, true);
        break;
    case vk::Home:
        Select(hwnd, c, rows.front().item, true);
        break;
    case vk::End:
        Select(hwnd, c, rows.back().item, true);
        break;
    case vk::Left:
        // Left closes an open item first; on a closed or childless one it moves to the parent.
        // Right mirrors this: it opens the item, then moves to its first child.
        if (n && n->expanded && !n->children.empty()) {
            n->expanded = false;
            InvalidateRect(hwnd, nullptr, false);
        } else if (n && n->parent) {
            Select(hwnd, c, n->parent, true);
        }
        break;
    case vk::Right:
        if (n && !n->children.empty()) {
            if (!n->expanded) {
                n->expanded = true;
                InvalidateRect(hwnd, nullptr, false);
            } else {
                Select(hwnd, c, n->children.front(), true);
            }
        }
        break;
    case vk::F1 + 1: // F2
        if (c.caret)
            BeginEdit(hwnd, c, c.caret);
        break;
    default:
        break;
    }
}

LResult Proc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    // Read directly, as the window is known to be of this class. It is null before wm::Create and
    // after wm::NcDestroy.
    Control* c = reinterpret_cast<Control*>(GetWindowUserData(hwnd));
    switch (msg) {
    case wm::Create:
        SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(new Control));
        return 0;
    case wm::NcDestroy:
        delete c;
        SetWindowUserData(hwnd, 0);
        return 0;
    default:
        break;
    }
    if (!c)
        return DefWindowProc(hwnd, msg, w, l);
    switch (msg) {
    case tvm::InsertItem: {
        const auto* in = reinterpret_cast<const TreeInsert*>(l);
        if (!in)
            return 0;
        // kTreeRoot and 0 both mean the top level. An unknown parent is refused with 0, and a new
        // item goes after its existing siblings.
        TreeItem parent = in->parent == kTreeRoot ? 0 : in->parent;
        if (parent && !NodeOf(*c, parent))
            return 0;
        TreeItem item = c->nextHandle++;
        Node n;
        n.parent = parent;
        n.text = in->text ? in->text : u"";
        n.state = in->state;
        c->nodes[item] = std::move(n);
        (parent ? c->nodes.at(parent).children : c->roots).push_back(item);
        InvalidateRect(hwnd, nullptr, false);
        return item;
    }
    case tvm::DeleteItem: {
        auto item = static_cast<TreeItem>(l);
        if (c->editing && (c->editing == item || !NodeOf(*c, c->editing)))
            EndEdit(hwnd, *c, true);
        RemoveItem(*c, item);
        // Removal can shorten the list past the scroll position, so it is brought back to the last
        // row, or to 0 in an empty tree.
        c->scrollRow =
            std::clamp(c->scrollRow, 0, std::max<int32_t>(0, static_cast<int32_t>(Rows(*c).size()) - 1));
        InvalidateRect(hwnd, nullptr, false);
        return 1;
    }
    case tvm::Expand:
        if (Node* n = NodeOf(*c, static_cast<TreeItem>(l))) {
            // Any other code collapses. The flag is kept for an item without children too, so
            // children added later show at once.
            n->expanded = w == tve::Expand;
            InvalidateRect(hwnd, nullptr, false);
            return 1;
        }
        return 0;
    case tvm::GetNextItem:
        return w == tvgn::Caret ? c->caret : w == tvgn::DropHilite ? c->drop : 0;
    case tvm::SelectItem: {
        auto item = static_cast<TreeItem>(l);
        if (item && !NodeOf(*c, item))
            return 0;
        // The drop mark changes without a notification; any other code moves the caret and reports
        // it.
        if (w == tvgn::DropHilite) {
            c->drop = item;
            InvalidateRect(hwnd, nullptr, false);
        } else {
            Select(hwnd, *c, item, true);
        }
        return 1;
    }
    case tvm::HitTest: {
        const auto* p = reinterpret_cast<const Point*>(l);
        return p ? HitTest(hwnd, *c, *p) : 0;
    }
    case tvm::GetItem: {
        auto* data = reinterpret_cast<TreeItemData*>(l);
        Node* n = data ? NodeOf(*c, data->item) : nullptr;
        if (!n)
            return 0;
        data->textOut = n->text;
        // The whole state is returned; stateMask plays no part here.
        data->state = n->state;
        return 1;
    }
    case tvm::SetItem: {
        const auto* data = reinterpret_cast<const TreeItemData*>(l);
        Node* n = data ? NodeOf(*c, data->item) : nullptr;
        if (!n)
            return 0;
        if (data->text)
            n->text = data->text;
        // Changes the bits in stateMask and keeps the rest: state 0x1002 with mask 0xF000 and new
        // state 0x2000 becomes 0x2002. A null text leaves the text as it was.
        n->state = (n->state & ~data->stateMask) | (data->state & data->stateMask);
        InvalidateRect(hwnd, nullptr, false);
        return 1;
    }
    case tvm::EditLabel:
        return BeginEdit(hwnd, *c, static_cast<TreeItem>(l));
    case tvm::GetEditControl:
        // The hidden editor kept for reuse is not reported.
        return c->editing ? c->edit : 0;
    case tvm::EndEditLabelNow:
        EndEdit(hwnd, *c, w != 0);
        return 1;
    case tvm::SetItemHeight: {
        int32_t old = c->itemHeight;
        // At least 1, because HitTest divides by it.
        c->itemHeight = std::max(1, static_cast<int32_t>(w));
        InvalidateRect(hwnd, nullptr, false);
        return old;
    }
    case tvm::SetBkColor:
        c->back = FromColorRef(l);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case tvm::SetTextColor:
        c->text = FromColorRef(l);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case tvm::SetLineColor:
        c->line = FromColorRef(l);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case tvm::SetStateImages: {
        const auto* strip = reinterpret_cast<const Surface*>(l);
        // The tree keeps its own clone of the strip. A null or invalid strip removes the images.
        c->stateImages = strip && strip->Valid() ? strip->Clone() : Surface();
        c->cell = static_cast<int32_t>(w);
        InvalidateRect(hwnd, nullptr, false);
        return 1;
    }
    case em::SetFont:
        if (const auto* font = reinterpret_cast<const EditFont*>(l))
            c->font = *font;
        if (w)
            InvalidateRect(hwnd, nullptr, false);
        return 0;
    case wm::SetFocus: {
        c->focused = true;
        InvalidateRect(hwnd, nullptr, false);
        TreeNotify n;
        n.code = tvn::SetFocus;
        Notify(hwnd, n);
        return 0;
    }
    case wm::KillFocus:
        c->focused = false;
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case wm::KeyDown:
        KeyDown(hwnd, *c, static_cast<uint32_t>(w));
        return 0;
    case wm::LButtonDown: {
        Point p{GetXLParam(l), GetYLParam(l)};
        // Ended before the hit test, because the parent may change the items when it hears of the
        // new text.
        if (c->editing)
            EndEdit(hwnd, *c, false);
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        bool onButton = false;
        TreeItem item = HitTest(hwnd, *c, p, &onButton);
        // Reset so that a press on empty space or on a button leads to no drag and no edit.
        c->pressed = 0;
        c->dragging = false;
        if (!item)
            return 0;
        // The button opens or closes the item and leaves the caret where it is.
        if (onButton) {
            Node& n = c->nodes.at(item);
            n.expanded = !n.expanded;
            InvalidateRect(hwnd, nullptr, false);
            return 0;
        }
        c->pressed = item;
        c->pressPoint = p;
        // Must come before Select, which makes the item the caret: the first click selects, a
        // later click on the same item edits.
        c->pressedCaret = item == c->caret;
        SetCapture(hwnd);
        Select(hwnd, *c, item, true);
        return 0;
    }
    case wm::MouseMove:
        if (c->pressed && !c->dragging && (w & mk::LButton)) {
            Point p{GetXLParam(l), GetYLParam(l)};
            // More than 4 pixels along either axis: 4 is still a click, 5 is a drag. dragging is
            // set before the notification, so one press reports one drag, and the point sent is
            // where the press was.
            if (std::abs(p.x - c->pressPoint.x) > kDragDistance ||
                std::abs(p.y - c->pressPoint.y) > kDragDistance) {
                c->dragging = true;
                TreeNotify n;
                n.code = tvn::BeginDrag;
                n.itemNew = c->pressed;
                n.point = c->pressPoint;
                Notify(hwnd, n);
            }
        }
        return 0;
    case wm::LButtonUp: {
        // The parent may have taken the capture for itself when the drag began.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        TreeItem item = c->pressed;
        bool startEdit = item && c->pressedCaret && !c->dragging;
        c->pressed = 0;
        c->dragging = false;
        // The release must be on the pressed item too; BeginEdit then checks the style.
        if (startEdit && HitTest(hwnd, *c, Point{GetXLParam(l), GetYLParam(l)}) == item)
            BeginEdit(hwnd, *c, item);
        return 0;
    }
    case wm::LButtonDblClk: {
        bool onButton = false;
        TreeItem item = HitTest(hwnd, *c, Point{GetXLParam(l), GetYLParam(l)}, &onButton);
        // The second press of a double click arrives here and not as LButtonDown, because the
        // class has cs::DblClks. It toggles on the button as well, so two quick clicks there leave
        // the item as it was.
        if (Node* n = NodeOf(*c, item); n && !n->children.empty()) {
            n->expanded = !n->expanded;
            InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
    }
    case wm::RButtonUp: {
        TreeNotify n;
        // Carries neither item nor point, so the parent has to find the item itself, for instance
        // with tvm::HitTest.
        n.code = tvn::RClick;
        Notify(hwnd, n);
        return 0;
    }
    case wm::Command:
        // The label editor lost the focus.
        if (static_cast<Hwnd>(l) == c->edit && HiWord(w) == en::KillFocus && c->editing)
            EndEdit(hwnd, *c, false);
        return 0;
    case wm::Paint: {
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        Present(hwnd, *c);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, w, l);
    }
}

} // namespace

bool RegisterTreeClass() {
    WindowClass cls;
    cls.name = kTreeClassName;
    cls.style = cs::DblClks;
    cls.proc = &Proc;
    cls.cursor = LoadCursor(idc::Arrow);
    return EnsureWindowClass(cls);
}

// Includes the label editor if one is visible.
bool DrawTree(Hwnd hwnd, Surface& target, int32_t x, int32_t y) {
    Control* c = Of(hwnd);
    if (!c || !target.Valid())
        return false;
    Render(hwnd, *c, target, x, y);
    return true;
}

// Gives the label's rectangle in client pixels. It fails for an item under a collapsed parent, but
// a row that is scrolled out of view still succeeds, with a rectangle outside the client area.
bool GetTreeItemRect(Hwnd hwnd, TreeItem item, Rect* out) {
    Control* c = Of(hwnd);
    if (!c || !out)
        return false;
    std::vector<Row> rows = Rows(*c);
    int32_t index = RowIndex(rows, item);
    if (index < 0)
        return false;
    Rect client;
    GetClientRect(hwnd, &client);
    *out = GeometryOf(*c, rows[static_cast<size_t>(index)], index, client.Width()).label;
    return true;
}

// An unknown item or a window of another class gives an empty string, just like an item without
// text.
std::u16string GetTreeItemText(Hwnd hwnd, TreeItem item) {
    Control* c = Of(hwnd);
    Node* n = c ? NodeOf(*c, item) : nullptr;
    return n ? n->text : std::u16string();
}

} // namespace plat
