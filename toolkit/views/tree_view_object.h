#pragma once
// TreeViewObject: the view of element type 20, a tree control of three levels (one root,
// groups under it, items under the groups) placed over the view's rectangle. Nodes are
// addressed by the caller's integer keys; item keys are unique across the tree. The view
// adds, renames, deletes, selects and enumerates nodes on command, lets the user rename
// nodes in place and move items between groups by dragging, and reports that as host events.
//
// The control's own input reaches the view through a subclass procedure that sends four
// messages to the frame, which hands them to its tree views.

#include <string>
#include <vector>

#include "platform/controls/tree_control.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

struct NodeArgs;

struct TreeNode {
    int32_t key = 0;
    int32_t parentKey = 0; // -1 for the root and for groups
    plat::TreeItem item = 0;
    int32_t readOnly = 0;
};

// What the subclass procedure sends with kMsgTreeMove, kMsgTreeButtonUp and kMsgTreeKey.
struct TreeForward {
    plat::Hwnd tree = 0;
    plat::LParam lParam = 0;
};

class TreeViewObject : public BaseObject {
public:
    TreeViewObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                   const GuiElement& element);
    ~TreeViewObject() override;

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void OnCreate() override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnNotify(plat::WParam wParam, plat::LParam lParam) override;
    int32_t OnUserMessage(plat::Hwnd frameWindow, uint32_t msg, plat::WParam wParam,
                          plat::LParam lParam) override;
    void PaintSnapshot(plat::Surface& target) override;

    void OnTreeMouseMove(uint32_t keys, plat::Point p);
    void OnTreeLButtonUp();

    bool FindNode(int32_t key, int32_t parentKey, TreeNode* out) const;
    bool FindNodeByItem(plat::TreeItem item, TreeNode* out) const;

    plat::Hwnd GetTreeWindow() const { return treeWindow; }
    const std::vector<TreeNode>& GetGroups() const { return groups; }
    const std::vector<TreeNode>& GetItems() const { return items; }
    int32_t IsDragActive() const { return dragActive; }
    int32_t GetItemHeight() const { return currentItemHeight; }

private:
    static plat::LResult TreeViewWndProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                         plat::LParam lParam);
    void AddNode(const NodeArgs& args);
    void DeleteNode(int32_t key, int32_t parentKey, int32_t flags);
    void CancelDrag();
    void ApplyScale(float scale);
    void LoadStateImages(int32_t rowHeight);
    plat::TreeItem HitTest(plat::Point p) const;

    int32_t fontHeight = 14;
    std::u16string fontName = u"Arial";
    int32_t textQuality = 5;
    plat::EditFont font;
    plat::Hwnd treeWindow = 0;
    float itemHeightRatio = 0;
    int32_t itemHeight = 0;
    int32_t currentItemHeight = 0;
    plat::Argb textColor = 0xFFFFFFFF, lineColor = 0xFFFFFFFF;
    plat::RectF creationRect;
    TreeNode root;
    std::vector<TreeNode> items;
    std::vector<TreeNode> groups;
    std::vector<std::u16string> stateImageNames;
    int32_t dragActive = 0;
    int32_t itemDrag = 0;
    TreeNode dragSource;
    TreeNode dropTarget;
    plat::Hcursor dragCursor = 0;
    plat::Hcursor savedCursor = 0;
};

ObjectsWnd* CreateTreeViewObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                 const GuiElement& element);

} // namespace toolkit
