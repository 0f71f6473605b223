/*
 * Wraps a native tree control, a child window of the frame, as a view with three levels: one root,
 * groups, and items inside groups. Each node exists twice, as an item of the control and as a
 * record holding its keys, and the two must change together. Commands look a node up by its keys
 * and act on the control; notifications go the other way, from the control's item to the keys that
 * an event carries. Mouse, key and focus messages are sent by the subclassed window procedure to
 * the frame and handled in OnUserMessage. A drag is kept in a few members shared by the
 * notification, mouse and insertion code, and CancelDrag resets them.
 */
#include "toolkit/views/tree_view_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/list_object.h"

namespace toolkit {

namespace {

// Caps, in UTF-16 units, both a state image name taken from the element and the node text that
// GUI_GET_NODE_TEXT returns.
constexpr size_t kNodeTextMax = 261;

// The tree's colour messages take red in the low byte and no alpha: 0xFF112233 becomes 0x00332211.
uint32_t ColorRef(plat::Argb argb) {
    return SwapRedBlue(argb & 0x00FFFFFFu);
}

} // namespace

TreeViewObject::TreeViewObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                               const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    transparent = 0;
    imageLoaded = 0;
    if (const auto* p = element.Props<TreeViewProps>()) {
        fontHeight = p->fontSize < 1 ? 14 : p->fontSize;
        // A face name of 31 or more units is ignored as a whole rather than cut, and the default
        // face stays.
        if (!p->fontName.empty() && p->fontName.size() < 31)
            fontName = p->fontName;
        textQuality = p->quality;
        itemHeight = p->itemHeight;
        textColor = OpaqueFromColorRef(p->textColor);
        lineColor = OpaqueFromColorRef(p->lineColor);
        // Splits the list at semicolons and skips empty pieces, so "a;;b" gives two names. Their
        // order is kept because LoadStateImages takes the first image that is tall enough.
        std::u16string_view list = p->listFile;
        while (!list.empty()) {
            size_t end = list.find(u';');
            std::u16string_view name = list.substr(0, end);
            if (!name.empty())
                stateImageNames.emplace_back(name.substr(0, kNodeTextMax));
            if (end == std::u16string_view::npos)
                break;
            list.remove_prefix(end + 1);
        }
    }
    font.family = Utf16ToUtf8(fontName);
    font.pixelHeight = static_cast<float>(fontHeight);
    currentItemHeight = itemHeight;
    root.parentKey = 0;
}

TreeViewObject::~TreeViewObject() {
    // The window can be gone already, since a child window is destroyed with its parent. The old
    // procedure goes back in before the destruction, so that the messages it causes no longer pass
    // through TreeViewWndProc to the frame.
    if (treeWindow && plat::IsWindow(treeWindow)) {
        if (auto previous = reinterpret_cast<plat::WndProc>(plat::GetProp(treeWindow, kPropPreviousProc)))
            plat::SetWindowProc(treeWindow, previous);
        plat::RemoveProp(treeWindow, kPropPreviousProc);
        plat::DestroyWindow(treeWindow);
    }
    treeWindow = 0;
}

// Needs the frame's window as parent, so nothing happens before that exists; a second call finds
// treeWindow set and returns.
void TreeViewObject::OnCreate() {
    InterfaceUI* frame = GetFrame();
    if (!frame || !frame->GetHwnd() || treeWindow)
        return;
    plat::RegisterTreeClass();
    uint32_t style = plat::ws::Child | plat::ws::ClipSiblings | plat::ws::ClipChildren |
                     plat::tvs::ShowSelAlways | plat::tvs::EditLabels | plat::tvs::HasLines |
                     plat::tvs::HasButtons;
    // Left and top are rounded up while width and height are cut, so 10.4 and 100.7 become 11 and
    // 100. OnParentResize rounds the same way.
    treeWindow = plat::CreateWindowEx(
        0, plat::kTreeClassName, "Tree View", style, static_cast<int32_t>(std::ceil(rect.x)),
        static_cast<int32_t>(std::ceil(rect.y)), static_cast<int32_t>(rect.width),
        static_cast<int32_t>(rect.height), frame->GetHwnd(), id, this);
    if (!treeWindow)
        return;
    plat::WndProc previous = plat::SetWindowProc(treeWindow, &TreeViewObject::TreeViewWndProc);
    // The procedure is static and knows just its window, so the one it replaced is stored on the
    // window itself. A message arriving before this line would get default handling.
    plat::SetProp(treeWindow, kPropPreviousProc, reinterpret_cast<intptr_t>(previous));
    plat::SendMessage(treeWindow, plat::tvm::SetBkColor, 0, ColorRef(backColor));
    plat::SendMessage(treeWindow, plat::tvm::SetTextColor, 0, ColorRef(textColor));
    plat::SendMessage(treeWindow, plat::tvm::SetLineColor, 0, ColorRef(lineColor));
    // The row height as a share of the view's height: 20 in 400 gives 0.05, and a view grown to
    // 600 then gets rows of 30. Zero height gives 0, which makes ApplyScale use the element's
    // height unchanged.
    itemHeightRatio = rect.height > 0 ? static_cast<float>(itemHeight) / rect.height : 0;
    // The font, the item height and the state images as the element gives them, before the
    // first re-scale.
    ApplyScale(1);
    if (visible)
        plat::ShowWindow(treeWindow, plat::sw::ShowNa);
    ComputeRelativeRect(rect);
    // The size that later scales are measured against. OnParentResize compares the current
    // rectangle with this one, not with the previous size, so rounding does not add up over many
    // resizes.
    creationRect = rect;
}

// The scale is the creation size divided by the present size, so a value below 1 means that the
// view has grown. It drives the font alone; the row height follows the view's height through
// itemHeightRatio.
void TreeViewObject::ApplyScale(float scale) {
    if (!treeWindow)
        return;
    // Dividing enlarges the font as the view grows, and the fraction is dropped: 14 at scale 0.5
    // gives 28, at 1.5 it gives 9.
    font.pixelHeight = static_cast<float>(static_cast<int32_t>(static_cast<float>(fontHeight) / scale));
    plat::SendMessage(treeWindow, plat::em::SetFont, 1, reinterpret_cast<plat::LParam>(&font));
    // Float noise must not add a pixel: at the creation size the row is the element's height.
    int32_t r = itemHeightRatio > 0 ? static_cast<int32_t>(std::ceil(rect.height * itemHeightRatio - 1e-3f))
                                    : itemHeight;
    // A row of at least one pixel also keeps the state image strip, whose cells are r by r, from
    // being empty.
    if (r < 1)
        r = 1;
    currentItemHeight = r;
    plat::SendMessage(treeWindow, plat::tvm::SetItemHeight, static_cast<plat::WParam>(r), 0);
    LoadStateImages(r);
}

// Picks the first image at least r high, so that it is shrunk rather than enlarged where possible.
// With heights 16, 32 and 48, r = 24 takes 32, while r = 64 falls back to 48, the last one that
// loaded. Names that fail to load are passed over.
void TreeViewObject::LoadStateImages(int32_t r) {
    if (stateImageNames.empty() || !imageCache)
        return;
    ImageEntry* chosen = nullptr;
    for (const std::u16string& name : stateImageNames) {
        ImageEntry* entry = imageCache->GetOrLoad(name, stateCount);
        if (!entry)
            continue;
        chosen = entry;
        int32_t w = 0, h = 0;
        entry->GetSize(&w, &h);
        if (h >= r)
            break;
    }
    if (!chosen)
        return;
    // The whole strip stretched to one r x r cell per state.
    plat::Surface bitmap = chosen->GetHBitmap();
    if (!bitmap.Valid())
        return;
    plat::Surface strip(stateCount * r, r);
    {
        // The canvas has a block of its own, so drawing is finished and the canvas gone before the
        // strip is handed to the tree.
        plat::Canvas canvas(strip);
        canvas.DrawImage(
            bitmap, plat::RectF{0, 0, static_cast<float>(stateCount * r), static_cast<float>(r)},
            plat::RectF{0, 0, static_cast<float>(bitmap.Width()), static_cast<float>(bitmap.Height())});
    }
    plat::SendMessage(treeWindow, plat::tvm::SetStateImages, static_cast<plat::WParam>(r),
                      reinterpret_cast<plat::LParam>(&strip));
}

void TreeViewObject::OnParentResize(int32_t width, int32_t height, int32_t code) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    BaseObject::OnParentResize(width, height, code);
    // An empty current rectangle would make the division below divide by zero, and an empty
    // creation rectangle gives no usable scale.
    if (creationRect.IsEmptyArea() || rect.IsEmptyArea() || !treeWindow)
        return;
    // The root of the area ratio is one scale for both directions. From 200 x 100 to 400 x 200 it
    // is sqrt(20000 / 80000) = 0.5; widening to 400 x 100 alone gives about 0.71, which turns a
    // font of 14 into 19.
    float s = std::sqrt((creationRect.width * creationRect.height) / (rect.width * rect.height));
    ApplyScale(s);
    plat::SetWindowPos(treeWindow, 0, static_cast<int32_t>(std::ceil(rect.x)),
                       static_cast<int32_t>(std::ceil(rect.y)), static_cast<int32_t>(rect.width),
                       static_cast<int32_t>(rect.height), plat::swp::NoZOrder);
}

// The frame hears of focus, mouse and key messages first, then the control's own procedure gets
// them as usual, so forwarding takes nothing away from the tree.
plat::LResult TreeViewObject::TreeViewWndProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                              plat::LParam lParam) {
    auto previous = reinterpret_cast<plat::WndProc>(plat::GetProp(hwnd, kPropPreviousProc));
    if (plat::Hwnd frame = plat::GetParent(hwnd)) {
        // This lives on the stack, which works because SendMessage returns after the frame has
        // handled the message. A receiver must not keep the pointer.
        TreeForward forward{hwnd, lParam};
        if (msg == plat::wm::SetFocus)
            plat::SendMessage(frame, kMsgTreeFocus, 0, static_cast<plat::LParam>(hwnd));
        else if (msg == plat::wm::MouseMove)
            plat::SendMessage(frame, kMsgTreeMove, wParam, reinterpret_cast<plat::LParam>(&forward));
        else if (msg == plat::wm::LButtonUp)
            plat::SendMessage(frame, kMsgTreeButtonUp, wParam, reinterpret_cast<plat::LParam>(&forward));
        else if (msg == plat::wm::KeyDown)
            plat::SendMessage(frame, kMsgTreeKey, wParam, reinterpret_cast<plat::LParam>(&forward));
    }
    // The frame's handler can destroy the tree. Its old procedure must then not be called for a
    // window that no longer exists.
    if (!plat::IsWindow(hwnd))
        return 0;
    if (previous)
        return plat::CallWindowProc(previous, hwnd, msg, wParam, lParam);
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Returns 1 when the message came from this view's tree and 0 otherwise, so several trees in one
// frame can be told apart.
int32_t TreeViewObject::OnUserMessage(plat::Hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (!treeWindow)
        return 0;
    // Focus is handled before the cast below because its lParam is the tree's window handle,
    // whereas the other messages carry a pointer to a TreeForward.
    if (msg == kMsgTreeFocus) {
        if (static_cast<plat::Hwnd>(lParam) != treeWindow)
            return 0;
        if (InterfaceUI* frame = GetFrame())
            frame->SetFocusView(this);
        return 1;
    }
    const auto* forward = reinterpret_cast<const TreeForward*>(lParam);
    if (!forward || forward->tree != treeWindow)
        return 0;
    if (msg == kMsgTreeMove)
        OnTreeMouseMove(static_cast<uint32_t>(wParam),
                        plat::Point{plat::GetXLParam(forward->lParam), plat::GetYLParam(forward->lParam)});
    else if (msg == kMsgTreeButtonUp)
        OnTreeLButtonUp();
    else if (msg == kMsgTreeKey)
        RaiseKey(wParam, forward->lParam, 1);
    return 1;
}

// The parent key selects the table: -1 with key -1 means the root, -1 with another key a group,
// and other values an item. For an item the given parent is not compared, so item keys have to be
// unique across groups and callers may pass 0. When nothing is found, out keeps its contents.
bool TreeViewObject::FindNode(int32_t key, int32_t parentKey, TreeNode* out) const {
    const TreeNode* found = nullptr;
    if (key == -1 && parentKey == -1) {
        // The root counts as present while it has a control item; its record exists even in an
        // empty tree.
        found = root.item ? &root : nullptr;
    } else if (parentKey == -1) {
        for (const TreeNode& g : groups)
            if (g.key == key) {
                found = &g;
                break;
            }
    } else {
        for (const TreeNode& i : items)
            if (i.key == key) {
                found = &i;
                break;
            }
    }
    if (found && out)
        *out = *found;
    return found != nullptr;
}

bool TreeViewObject::FindNodeByItem(plat::TreeItem item, TreeNode* out) const {
    // Without this test, item 0 would match the record of a root that has not been inserted.
    if (!item)
        return false;
    const TreeNode* found = nullptr;
    if (root.item == item)
        found = &root;
    for (const TreeNode& g : groups)
        if (!found && g.item == item)
            found = &g;
    for (const TreeNode& i : items)
        if (!found && i.item == item)
            found = &i;
    if (found && out)
        *out = *found;
    return found != nullptr;
}

// The point is in the tree's client coordinates. The result is 0 when there is no window.
plat::TreeItem TreeViewObject::HitTest(plat::Point p) const {
    return treeWindow ? static_cast<plat::TreeItem>(plat::SendMessage(treeWindow, plat::tvm::HitTest, 0,
                                                                      reinterpret_cast<plat::LParam>(&p)))
                      : 0;
}

void TreeViewObject::CancelDrag() {
    dragActive = 0;
    itemDrag = 0;
    // The next drag starts without a target: a drop that meets no group reports none.
    dropTarget = TreeNode{};
    // The saved cursor is cleared once restored, which lets the next drag save the one shown at
    // that time.
    if (savedCursor) {
        plat::SetCursor(savedCursor);
        savedCursor = 0;
    }
    if (treeWindow)
        plat::SendMessage(treeWindow, plat::tvm::SelectItem, plat::tvgn::DropHilite, 0);
}

// Needs an existing tree window, which Command checks. Bit 0 of the flags makes the node
// read-only; bit 1 repaints at once and, for an item, also selects it. A record is stored after
// the control has accepted the node, so a failed insertion leaves the tables as they were.
void TreeViewObject::AddNode(const NodeArgs& args) {
    CancelDrag();
    int32_t readOnly = args.flags & 1;
    plat::TreeInsert insert;
    insert.text = args.text;
    if (args.key == -1 && args.parentKey == -1) {
        plat::TreeItem item = static_cast<plat::TreeItem>(
            plat::SendMessage(treeWindow, plat::tvm::InsertItem, 0, reinterpret_cast<plat::LParam>(&insert)));
        if (!item)
            return;
        root = TreeNode{-1, -1, item, readOnly};
        plat::SendMessage(treeWindow, plat::tvm::Expand, plat::tve::Expand, item);
    } else if (args.parentKey == -1) {
        // Without a root the group becomes a top-level node.
        insert.parent = root.item ? root.item : plat::kTreeRoot;
        plat::TreeItem item = static_cast<plat::TreeItem>(
            plat::SendMessage(treeWindow, plat::tvm::InsertItem, 0, reinterpret_cast<plat::LParam>(&insert)));
        if (!item)
            return;
        groups.push_back(TreeNode{args.key, -1, item, readOnly});
        plat::SendMessage(treeWindow, plat::tvm::Expand, plat::tve::Expand, item);
        plat::SendMessage(treeWindow, plat::tvm::Expand, plat::tve::Expand, root.item);
    } else {
        TreeNode group;
        // An item needs an existing group and a key that no other item uses, in whatever group.
        // The 0 makes FindNode search the items.
        if (!FindNode(args.parentKey, -1, &group) || FindNode(args.key, 0, nullptr))
            return;
        insert.parent = group.item;
        // The image number sits in the state word from bit 12 up, so image 2 becomes 0x2000. The
        // mask cuts off numbers too large for the field.
        insert.state = (static_cast<uint32_t>(args.stateImage) << 12) & plat::kTreeStateImageMask;
        plat::TreeItem item = static_cast<plat::TreeItem>(
            plat::SendMessage(treeWindow, plat::tvm::InsertItem, 0, reinterpret_cast<plat::LParam>(&insert)));
        if (!item)
            return;
        // The record must be in place before the selection below, because the resulting
        // notification looks the item up to raise its event.
        items.push_back(TreeNode{args.key, args.parentKey, item, readOnly});
        plat::SendMessage(treeWindow, plat::tvm::Expand, plat::tve::Expand, group.item);
        plat::SendMessage(treeWindow, plat::tvm::Expand, plat::tve::Expand, root.item);
        if (args.flags & 2)
            plat::SendMessage(treeWindow, plat::tvm::SelectItem, plat::tvgn::Caret, item);
    }
    if (args.flags & 2)
        plat::UpdateWindow(treeWindow);
}

void TreeViewObject::DeleteNode(int32_t key, int32_t parentKey, int32_t flags) {
    TreeNode node;
    if (!FindNode(key, parentKey, &node) || !node.item)
        return;
    // The control removes the node with its whole subtree, so the records below it have to go too.
    // The copy in node stays valid while the tables change.
    plat::SendMessage(treeWindow, plat::tvm::DeleteItem, 0, node.item);
    if (node.item == root.item && key == -1 && parentKey == -1) {
        root = TreeNode{};
        groups.clear();
        items.clear();
    } else if (parentKey == -1) {
        // The search cannot fail here, since FindNode has just found this key in the same table.
        groups.erase(
            std::find_if(groups.begin(), groups.end(), [&](const TreeNode& g) { return g.key == key; }));
        std::erase_if(items, [&](const TreeNode& i) { return i.parentKey == key; });
    } else {
        items.erase(
            std::find_if(items.begin(), items.end(), [&](const TreeNode& i) { return i.key == key; }));
    }
    if (flags & 2)
        plat::UpdateWindow(treeWindow);
}

void TreeViewObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    // Until OnCreate has made the window, node commands have nothing to act on and go to the base
    // class with the rest.
    if (!treeWindow) {
        BaseObject::Command(cmd);
        return;
    }
    switch (cmd->code) {
    case GUI_ADD_NODE: {
        NodeArgs a;
        if (ReadExact(cmd, &a))
            AddNode(a);
        break;
    }
    case GUI_SET_NODE_TEXT: {
        NodeArgs a;
        TreeNode node;
        if (!ReadExact(cmd, &a) || !FindNode(a.key, a.parentKey, &node))
            return;
        // The item is read first so that its present state is what gets written back under the
        // full state mask. Otherwise a new text would also reset the state image and expansion.
        plat::TreeItemData data;
        data.item = node.item;
        if (!plat::SendMessage(treeWindow, plat::tvm::GetItem, 0, reinterpret_cast<plat::LParam>(&data)))
            return;
        data.text = a.text ? a.text : u"";
        data.stateMask = 0xFFFFFFFFu;
        plat::SendMessage(treeWindow, plat::tvm::SetItem, 0, reinterpret_cast<plat::LParam>(&data));
        break;
    }
    case GUI_GET_SELECTION: {
        if (!cmd->data || cmd->size != static_cast<int32_t>(sizeof(NodeKeyArgs)))
            return;
        // The drop highlight takes precedence over the selection, so during a drag the answer is
        // the group under the pointer. When neither exists the reply is 0, 0; for the root it is
        // -1, -1.
        auto item = static_cast<plat::TreeItem>(
            plat::SendMessage(treeWindow, plat::tvm::GetNextItem, plat::tvgn::DropHilite, 0));
        if (!item)
            item = static_cast<plat::TreeItem>(
                plat::SendMessage(treeWindow, plat::tvm::GetNextItem, plat::tvgn::Caret, 0));
        TreeNode node;
        NodeKeyArgs out{0, 0};
        if (FindNodeByItem(item, &node))
            out = NodeKeyArgs{node.key, node.parentKey};
        std::memcpy(cmd->data, &out, sizeof out);
        break;
    }
    // A read-only node is not refused here: OnNotify ends the edit as soon as the control
    // announces it.
    case GUI_EDIT_NODE: {
        NodeKeyArgs a;
        TreeNode node;
        if (ReadExact(cmd, &a) && FindNode(a.key, a.parentKey, &node))
            plat::SendMessage(treeWindow, plat::tvm::EditLabel, 0, node.item);
        break;
    }
    case GUI_DELETE_NODE: {
        NodeFiveArgs a;
        if (ReadExact(cmd, &a))
            DeleteNode(a.a, a.b, a.d);
        break;
    }
    case GUI_LIST_NODES: {
        ListNodesArgs a;
        if (!ReadExact(cmd, &a))
            return;
        // Group key -1 lists the groups, -2 the items of all groups, and another value the items
        // of that group. An empty result is still a vector, not null.
        auto list = std::make_unique<std::vector<int32_t>>();
        if (a.groupKey == -1) {
            for (const TreeNode& g : groups)
                list->push_back(g.key);
        } else {
            for (const TreeNode& i : items)
                if (a.groupKey == -2 || i.parentKey == a.groupKey)
                    list->push_back(i.key);
        }
        // Ownership leaves with the reply: the sender of the command has to delete the vector.
        a.list = list.release();
        std::memcpy(cmd->data, &a, sizeof a);
        break;
    }
    case GUI_GET_NODE_TEXT: {
        NodeTextArgs a;
        if (!ReadExact(cmd, &a) || !a.text || a.capacity < 1)
            return;
        std::u16string text;
        TreeNode node;
        if (FindNode(a.key, a.parentKey, &node)) {
            plat::TreeItemData data;
            data.item = node.item;
            if (plat::SendMessage(treeWindow, plat::tvm::GetItem, 0, reinterpret_cast<plat::LParam>(&data)))
                text = data.textOut.substr(0, kNodeTextMax);
        }
        // The capacity includes the closing zero, so a text of 12 units in a buffer of 10 is cut
        // to 9. Capacities below 1 were refused above because the subtraction would wrap. An
        // unknown node yields an empty string.
        size_t n = std::min(text.size(), static_cast<size_t>(a.capacity) - 1);
        std::copy_n(text.data(), n, a.text);
        a.text[n] = 0;
        break;
    }
    case GUI_SELECT_NODE: {
        NodeKeyArgs a;
        TreeNode node;
        if (!ReadExact(cmd, &a) || !FindNode(a.key, a.parentKey, &node))
            return;
        plat::SendMessage(treeWindow, plat::tvm::SelectItem, plat::tvgn::Caret, node.item);
        // GUI_GET_SELECTION prefers the drop highlight, so a leftover one would hide the node just
        // selected.
        plat::SendMessage(treeWindow, plat::tvm::SelectItem, plat::tvgn::DropHilite, 0);
        plat::SetFocus(treeWindow);
        break;
    }
    case GUI_SET_NODE_IMAGE: {
        NodeFiveArgs a;
        TreeNode node;
        // The 0 makes this a search among items, so the root and the groups get no image this way.
        if (!ReadExact(cmd, &a) || !FindNode(a.a, 0, &node))
            return;
        plat::TreeItemData data;
        data.item = node.item;
        data.state = (static_cast<uint32_t>(a.b) << 12) & plat::kTreeStateImageMask;
        // Limiting the mask to the image bits leaves selection and expansion untouched.
        data.stateMask = plat::kTreeStateImageMask;
        plat::SendMessage(treeWindow, plat::tvm::SetItem, 0, reinterpret_cast<plat::LParam>(&data));
        if (a.d)
            plat::UpdateWindow(treeWindow);
        break;
    }
    case GUI_INVALIDATE:
        plat::UpdateWindow(treeWindow);
        break;
    case GUI_SET_DRAG_CURSOR: {
        plat::Hcursor cursor;
        if (ReadExact(cmd, &cursor))
            dragCursor = cursor;
        break;
    }
    case GUI_CHANGE_NODE_KEY: {
        NodeFiveArgs a;
        if (!ReadExact(cmd, &a))
            return;
        // The control knows nothing of keys, so changing the record is enough. Groups are not
        // searched: their items store the group's key.
        for (TreeNode& i : items)
            if (i.key == a.a) {
                i.key = a.b;
                break;
            }
        break;
    }
    default:
        BaseObject::Command(cmd);
        break;
    }
}

void TreeViewObject::OnNotify(plat::WParam, plat::LParam lParam) {
    auto* n = reinterpret_cast<plat::TreeNotify*>(lParam);
    // Notifications of other controls in the frame are told apart by their sender.
    if (!n || !treeWindow || n->from != treeWindow)
        return;
    TreeNode node;
    switch (n->code) {
    case plat::tvn::BeginLabelEdit:
        // The 1 cancels the edit that is just starting, so the node's text stays.
        if (FindNodeByItem(n->itemNew, &node) && node.readOnly)
            plat::SendMessage(treeWindow, plat::tvm::EndEditLabelNow, 1, 0);
        break;
    case plat::tvn::EndLabelEdit:
        // The text is null when the user cancelled the edit. The control does not take over the
        // new text by itself, hence the SetItem before the event. The event's second value is 1
        // for the root or a group and 0 for an item.
        if (n->text && FindNodeByItem(n->itemNew, &node) && !node.readOnly) {
            plat::TreeItemData data;
            data.item = n->itemNew;
            data.text = n->text;
            data.stateMask = 0;
            plat::SendMessage(treeWindow, plat::tvm::SetItem, 0, reinterpret_cast<plat::LParam>(&data));
            RaiseTreeLabelEdited(node.key, node.parentKey == -1 ? 1 : 0, n->text);
        }
        break;
    // Focus returning to the tree reports the current node again, though the selection has not
    // changed.
    case plat::tvn::SetFocus: {
        auto caret = static_cast<plat::TreeItem>(
            plat::SendMessage(treeWindow, plat::tvm::GetNextItem, plat::tvgn::Caret, 0));
        if (FindNodeByItem(caret, &node))
            RaiseTreeSelect(node.key, node.parentKey == -1 ? 1 : 0, 0);
        break;
    }
    case plat::tvn::SelChanged:
        // Selection changes during a drag raise no event.
        if (!dragActive && FindNodeByItem(n->itemNew, &node))
            RaiseTreeSelect(node.key, node.parentKey == -1 ? 1 : 0, 0);
        break;
    case plat::tvn::RClick: {
        plat::Point cursor;
        plat::Rect window;
        InterfaceUI* frame = GetFrame();
        if (frame && plat::GetCursorPos(&cursor) && plat::GetWindowRect(frame->GetHwnd(), &window)) {
            // Control and Shift as the flags the event carries elsewhere.
            int32_t keys = (plat::GetKeyState(plat::vk::Control) < 0 ? 8 : 0) |
                           (plat::GetKeyState(plat::vk::Shift) < 0 ? 4 : 0);
            // The position is relative to the frame window's outer corner, not its client area: a
            // cursor at 500, 400 over a window at 300, 250 gives 200, 150.
            RaiseRightClick(cursor.x - window.left, cursor.y - window.top, keys);
        }
        break;
    }
    case plat::tvn::BeginDrag: {
        plat::TreeItem hit = HitTest(n->point);
        if (!FindNodeByItem(hit, &node) || node.parentKey == -1) {
            // The root and the groups stay where they are.
            dragActive = 0;
            itemDrag = 0;
            plat::SendMessage(treeWindow, plat::tvm::SelectItem, plat::tvgn::DropHilite, 0);
            break;
        }
        // The source is kept as a copy, because the drop erases its record and still needs the key
        // afterwards.
        dragSource = node;
        dropTarget = TreeNode{};
        savedCursor = plat::SetCursor(dragCursor ? dragCursor : plat::LoadCursor(plat::idc::Hand));
        dragActive = 1;
        // Marks a drag of one of the tree's own items. Without it, OnTreeLButtonUp treats the
        // release as something dropped from outside the tree.
        itemDrag = 1;
        break;
    }
    default:
        break;
    }
}

void TreeViewObject::OnTreeMouseMove(uint32_t keys, plat::Point p) {
    // A move without the left button means the release happened where the tree did not see it, so
    // the drag is given up.
    if (!(keys & plat::mk::LButton)) {
        if (dragActive)
            CancelDrag();
        return;
    }
    if (!dragActive)
        return;
    TreeNode node;
    // Over blank space the previous target and its highlight stay.
    if (!FindNodeByItem(HitTest(p), &node))
        return;
    if (node.key == -1 && node.parentKey == -1) {
        // The root stands for group 0.
        if (!FindNode(0, -1, &dropTarget))
            dropTarget = TreeNode{0, -1, 0, 0};
    } else if (node.parentKey == -1) {
        dropTarget = node;
    } else if (!FindNode(node.parentKey, -1, &dropTarget)) {
        return;
    }
    // The target is a group even when the pointer is on an item: over item 7 of group 3, group 3
    // lights up and would receive the drop.
    plat::SendMessage(treeWindow, plat::tvm::SelectItem, plat::tvgn::DropHilite, dropTarget.item);
    plat::Hcursor shown = plat::SetCursor(dragCursor ? dragCursor : plat::LoadCursor(plat::idc::Hand));
    // Later moves get the drag cursor itself back from SetCursor, so just the first one is worth
    // saving. A drag that began in OnMouseMove has none saved yet.
    if (!savedCursor)
        savedCursor = shown;
}

void TreeViewObject::OnTreeLButtonUp() {
    if (!dragActive)
        return;
    // For a drag from outside, the target group is reported with the last value 1. The event comes
    // before CancelDrag, which clears dropTarget.
    if (!itemDrag) {
        RaiseTreeSelect(dropTarget.key, 1, 1);
        CancelDrag();
        return;
    }
    // Text and state image exist in the control alone, so they are read before the item is
    // deleted.
    plat::TreeItemData data;
    data.item = dragSource.item;
    if (!plat::SendMessage(treeWindow, plat::tvm::GetItem, 0, reinterpret_cast<plat::LParam>(&data)))
        return;
    // Only an item onto a group; anything else leaves the drag as it is until the pointer
    // moves without the button.
    if (dropTarget.parentKey != -1 || dragSource.parentKey == -1)
        return;
    // A move is a deletion and a new insertion under the same key. The old record has to go first,
    // or AddNode would refuse the key as taken. The drag still counts as active here, so a
    // selection change caused by the deletion raises no event.
    plat::SendMessage(treeWindow, plat::tvm::DeleteItem, 0, dragSource.item);
    std::erase_if(items, [&](const TreeNode& i) { return i.key == dragSource.key; });
    plat::SendMessage(treeWindow, plat::tvm::SelectItem, plat::tvgn::DropHilite, 0);
    // Shifting down by 12 reverses the packing in AddNode: state 0x2000 gives image 2. The text
    // points into data, which must live until AddNode returns.
    NodeArgs again{dragSource.key, dropTarget.key,
                   static_cast<int32_t>((data.state & plat::kTreeStateImageMask) >> 12), 0,
                   data.textOut.c_str()};
    // AddNode calls CancelDrag, which clears dropTarget, so the key is saved for the event.
    // dragSource is not cleared and can still be read.
    int32_t target = dropTarget.key;
    AddNode(again); // ends the drag
    RaiseTreeDrop(dragSource.key, target, 1);
}

// Takes moves in frame coordinates and treats a held left button as a drag over the tree, without
// setting itemDrag. The point is made relative to the view and kept from going negative: with the
// view at 100, x = 130 gives 30 and x = 90 gives 0.
int32_t TreeViewObject::OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
    dragActive = (keys & plat::mk::LButton) ? 1 : 0;
    if (dragActive)
        OnTreeMouseMove(keys, plat::Point{std::max(0, x - static_cast<int32_t>(rect.x)),
                                          std::max(0, y - static_cast<int32_t>(rect.y))});
    return 0;
}

void TreeViewObject::OnLButtonUp(int32_t, int32_t, uint32_t) {
    OnTreeLButtonUp();
}

// Draws the tree into a given surface at its place in the frame. The window's screen position is
// converted to the frame's client area: 300, 250 with the client origin at 200, 200 becomes 100,
// 50. A hidden tree is left out.
void TreeViewObject::PaintSnapshot(plat::Surface& target) {
    if (!treeWindow || !plat::IsWindowVisible(treeWindow))
        return;
    plat::Rect r;
    InterfaceUI* frame = GetFrame();
    if (!frame || !plat::GetWindowRect(treeWindow, &r))
        return;
    plat::Point at{r.left, r.top};
    plat::ScreenToClient(frame->GetHwnd(), &at);
    plat::DrawTree(treeWindow, target, at.x, at.y);
}

// Makes just the object; its tree window follows in OnCreate.
ObjectsWnd* CreateTreeViewObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                 const GuiElement& element) {
    return new TreeViewObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
