/*
 * Translates calls on a tree into commands that name nodes by key and parent key. Node, Five, List
 * and Text pack the arguments and do nothing while unbound, and the public methods pick the
 * command and fill in the codes. For texts, selection and deletion the second word separates the
 * kinds: -1 addresses a group, 0 an item. Queries hand the view a structure to fill and return
 * what comes back, with -1 or empty results when there is no answer.
 */
#include "toolkit/controllers/tree_view_ctrl.h"

#include <memory>

#include "toolkit/host/gui_command.h"

namespace toolkit {

namespace {
// Room in characters for one node text, passed to the view along with the buffer.
constexpr int32_t kNodeTextRoom = 262;
}

TreeViewCtrl::TreeViewCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementTreeView, element_) {}

void TreeViewCtrl::Node(int32_t code, int32_t key, int32_t parentKey, int32_t stateImage, int32_t flags,
                        const char16_t* text) {
    if (!Bound())
        return;
    NodeArgs args{key, parentKey, stateImage, flags, text};
    Send(code, &args, sizeof args);
}

// The last two words of the structure stay 0 in each use; the meaning of a, b and c depends on the
// command.
void TreeViewCtrl::Five(int32_t code, int32_t a, int32_t b, int32_t c) {
    if (!Bound())
        return;
    NodeFiveArgs args{a, b, c, 0, 0};
    Send(code, &args, sizeof args);
}

void TreeViewCtrl::AddRoot(const char16_t* text) {
    Node(GUI_ADD_NODE, -1, -1, 0, 1, text);
}

void TreeViewCtrl::AddGroup(int32_t key, const char16_t* text) {
    // A negative key gets flag 1, as AddRoot does, so AddGroup(-1, text) sends the same command as
    // AddRoot(text).
    Node(GUI_ADD_NODE, key, -1, 0, key < 0 ? 1 : 0, text);
}

void TreeViewCtrl::AddItem(int32_t key, int32_t groupKey, const char16_t* text, int32_t stateImage,
                           int32_t select) {
    // The selection travels as bit value 2 of the flags: select 1 sends 2, select 0 sends 0.
    Node(GUI_ADD_NODE, key, groupKey, stateImage, select * 2, text);
}

void TreeViewCtrl::SetGroupText(int32_t key, const char16_t* text) {
    Node(GUI_SET_NODE_TEXT, key, -1, 0, 0, text);
}

void TreeViewCtrl::SetItemText(int32_t key, const char16_t* text) {
    Node(GUI_SET_NODE_TEXT, key, 0, 0, 0, text);
}

void TreeViewCtrl::GetSelection(int32_t* key, int32_t* parentKey) {
    NodeKeyArgs args{-1, -1};
    if (Bound())
        Send(GUI_GET_SELECTION, &args, sizeof args);
    if (key)
        *key = args.key;
    if (parentKey)
        *parentKey = args.parentKey;
}

int32_t TreeViewCtrl::GetSelectedGroup() {
    int32_t key = -1, parentKey = -1;
    GetSelection(&key, &parentKey);
    // An item answers its parent's key, a group its own: the pair 7, 3 gives 3, the pair 3, -1
    // gives 3, and -1, -1 gives -1.
    return parentKey >= 0 ? parentKey : key;
}

void TreeViewCtrl::EditLabel(int32_t key, int32_t parentKey) {
    if (!Bound())
        return;
    NodeKeyArgs args{key, parentKey};
    Send(GUI_EDIT_NODE, &args, sizeof args);
}

void TreeViewCtrl::DeleteGroup(int32_t key, int32_t extra) {
    Five(GUI_DELETE_NODE, key, -1, extra);
}

void TreeViewCtrl::DeleteItem(int32_t key, int32_t extra) {
    Five(GUI_DELETE_NODE, key, 0, extra);
}

std::vector<int32_t> TreeViewCtrl::List(int32_t which) {
    if (!Bound())
        return {};
    ListNodesArgs args{which, nullptr};
    Send(GUI_LIST_NODES, &args, sizeof args);
    // The view allocates the vector and ownership passes here, so it is freed after the copy; a
    // null list gives an empty result.
    std::unique_ptr<std::vector<int32_t>> list(static_cast<std::vector<int32_t>*>(args.list));
    return list ? *list : std::vector<int32_t>{};
}

std::vector<int32_t> TreeViewCtrl::GetGroupIds() {
    return List(-1);
}

std::vector<int32_t> TreeViewCtrl::GetAllItemIds() {
    return List(-2);
}

std::vector<int32_t> TreeViewCtrl::GetGroupItemIds(int32_t groupKey) {
    return List(groupKey);
}

std::u16string TreeViewCtrl::Text(int32_t key, int32_t parentKey) {
    if (!Bound())
        return {};
    // Zeroed, so that an unanswered command returns an empty string.
    char16_t buffer[kNodeTextRoom] = {};
    NodeTextArgs args{key, parentKey, buffer, kNodeTextRoom};
    Send(GUI_GET_NODE_TEXT, &args, sizeof args);
    return buffer;
}

std::u16string TreeViewCtrl::GetGroupText(int32_t key) {
    return Text(key, -1);
}

std::u16string TreeViewCtrl::GetItemText(int32_t key) {
    return Text(key, 0);
}

void TreeViewCtrl::SelectRoot() {
    if (!Bound())
        return;
    NodeKeyArgs args{-1, -1};
    Send(GUI_SELECT_NODE, &args, sizeof args);
}

void TreeViewCtrl::SelectGroup(int32_t key) {
    if (!Bound())
        return;
    NodeKeyArgs args{key, -1};
    Send(GUI_SELECT_NODE, &args, sizeof args);
}

void TreeViewCtrl::SelectItem(int32_t key) {
    if (!Bound())
        return;
    NodeKeyArgs args{key, 0};
    Send(GUI_SELECT_NODE, &args, sizeof args);
}

void TreeViewCtrl::SetItemImage(int32_t key, int32_t stateImage, int32_t extra) {
    Five(GUI_SET_NODE_IMAGE, key, stateImage, extra);
}

void TreeViewCtrl::SetDragCursor(plat::Hcursor cursor) {
    if (!Bound())
        return;
    Send(GUI_SET_DRAG_CURSOR, &cursor, sizeof cursor);
}

void TreeViewCtrl::ChangeItemId(int32_t oldKey, int32_t newKey) {
    Five(GUI_CHANGE_NODE_KEY, oldKey, newKey, 0);
}

ObjectCtrl* CreateTreeViewCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new TreeViewCtrl(host, id, element);
}

} // namespace toolkit
