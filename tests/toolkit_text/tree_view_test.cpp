// The tree view: adding, renaming, deleting, selecting and enumerating nodes by key through
// the controller, the keys, in-place label editing (accepted, cancelled, refused for a
// read-only node), dragging items between groups and the drops it refuses, a drop from
// outside, and the right click, each with the host events the view raises.

#include "tests/toolkit_text/text_fixture.h"

#include "tests/support/temp_folder.h"

#include "platform/controls/tree_control.h"
#include "toolkit/controllers/tree_view_ctrl.h"
#include "toolkit/views/tree_view_object.h"

using namespace toolkit;
using namespace texttest;

namespace {

const char* kTree = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="38,38,38">
    <TreeView ID="50" lPxPos="10" tPxPos="10" rPxPos="210" bPxPos="290" ItemHeight="18" FontSize="13"
              BackColRGB="26,26,26" TxtColRGB="232,232,232" LineColRGB="94,94,94"/>
  </Interface></quentaHD>)";

using Ids = std::vector<int32_t>;

class TreeTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        gui = Build(kTree);
        tree.reset(static_cast<TreeViewCtrl*>(gui->host->CreateCtrl(50, kElementTreeView)));
        view = ViewOf<TreeViewObject>(*gui, 50);
        ASSERT_NE(view, nullptr);
        tree->AddRoot(u"Car");
        tree->AddGroup(0, u"Front");
        tree->AddGroup(1, u"Rear");
        tree->AddItem(10, 0, u"Left", 1, 0);
        tree->AddItem(11, 0, u"Right", 2, 0);
        tree->AddItem(12, 1, u"Sub", 0, 0);
        plat::headless::Pump();
        testgui::Log().Clear();
    }
    plat::TreeItem ItemOf(int32_t key, int32_t parentKey) {
        TreeNode node;
        return view->FindNode(key, parentKey, &node) ? node.item : 0;
    }
    // The middle of a node's label in frame coordinates.
    plat::Point At(int32_t key, int32_t parentKey) {
        plat::Rect r;
        EXPECT_TRUE(plat::GetTreeItemRect(view->GetTreeWindow(), ItemOf(key, parentKey), &r));
        return plat::Point{static_cast<int32_t>(view->GetRect().x) + (r.left + r.right) / 2,
                           static_cast<int32_t>(view->GetRect().y) + (r.top + r.bottom) / 2};
    }
    void ClickNode(int32_t key, int32_t parentKey) {
        plat::Point p = At(key, parentKey);
        Click(*gui, p.x, p.y);
    }
    void Drag(plat::Point from, plat::Point to) {
        plat::headless::AdvanceClock(plat::GetDoubleClickTime() + 1);
        plat::Point a = ScreenOf(*gui, 1, from.x, from.y), b = ScreenOf(*gui, 1, to.x, to.y);
        plat::headless::PressButton(1, a.x, a.y);
        plat::headless::Pump();
        plat::headless::MoveMouse(a.x + 8, a.y + 8); // past the drag distance
        plat::headless::Pump();
        plat::headless::MoveMouse(b.x, b.y);
        plat::headless::Pump();
        plat::headless::ReleaseButton(1, b.x, b.y);
        plat::headless::Pump();
    }
    uint32_t StateOf(int32_t key) {
        plat::TreeItemData data;
        data.item = ItemOf(key, 0);
        plat::SendMessage(view->GetTreeWindow(), plat::tvm::GetItem, 0,
                          reinterpret_cast<plat::LParam>(&data));
        return (data.state & plat::kTreeStateImageMask) >> 12;
    }

    std::unique_ptr<testgui::Gui> gui;
    std::unique_ptr<TreeViewCtrl> tree;
    TreeViewObject* view = nullptr;
};

} // namespace

TEST_F(TreeTest, AddsEnumeratesRenamesAndDeletesByKey) {
    EXPECT_EQ(tree->GetGroupIds(), (Ids{0, 1}));
    EXPECT_EQ(tree->GetAllItemIds(), (Ids{10, 11, 12}));
    EXPECT_EQ(tree->GetGroupItemIds(0), (Ids{10, 11}));
    EXPECT_EQ(tree->GetGroupItemIds(7), Ids{});
    // An item of a group that does not exist, or with a key used in any group: nothing.
    tree->AddItem(13, 5, u"Nowhere", 0, 0);
    tree->AddItem(12, 0, u"Twice", 0, 0);
    EXPECT_EQ(tree->GetAllItemIds(), (Ids{10, 11, 12}));
    EXPECT_EQ(tree->GetItemText(12), u"Sub");

    tree->SetItemText(10, u"Left door");
    tree->SetGroupText(1, u"Back");
    EXPECT_EQ(tree->GetItemText(10), u"Left door");
    EXPECT_EQ(tree->GetGroupText(1), u"Back");
    EXPECT_EQ(tree->GetItemText(99), u"");
    EXPECT_EQ(StateOf(10), 1u);
    tree->SetItemImage(10, 3, 1);
    EXPECT_EQ(StateOf(10), 3u);
    EXPECT_EQ(tree->GetItemText(10), u"Left door"); // the image alone changed

    tree->ChangeItemId(12, 20);
    EXPECT_EQ(tree->GetAllItemIds(), (Ids{10, 11, 20}));
    EXPECT_EQ(tree->GetItemText(20), u"Sub");
    // Deleting a group takes its items along, in the tree and in the view's records.
    tree->DeleteGroup(0, 0);
    EXPECT_EQ(tree->GetGroupIds(), (Ids{1}));
    EXPECT_EQ(tree->GetAllItemIds(), (Ids{20}));
    EXPECT_EQ(plat::GetTreeItemText(view->GetTreeWindow(), 5), u""); // the native item went too
    tree->DeleteItem(20, 0);
    EXPECT_EQ(tree->GetAllItemIds(), Ids{});
    // Key -1 with parent -1 is the root: everything goes.
    ASSERT_TRUE(view->FindNode(-1, -1, nullptr));
    tree->DeleteGroup(-1, 0);
    EXPECT_EQ(tree->GetGroupIds(), Ids{});
    EXPECT_FALSE(view->FindNode(-1, -1, nullptr));
    // A payload of another size is ignored.
    NodeArgs add{5, -1, 0, 0, u"x"};
    gui->host->SendCommand(50, kElementTreeView, GUI_ADD_NODE, &add, sizeof add - 4);
    EXPECT_EQ(tree->GetGroupIds(), Ids{});
    EXPECT_TRUE(Events().empty());
}

TEST_F(TreeTest, SelectionByCommandClickAndKeysRaisesTheSelectEvent) {
    int32_t key = 0, parentKey = 0;
    tree->GetSelection(&key, &parentKey);
    EXPECT_EQ(key, 0); // nothing selected: zeros from the view
    ClickNode(11, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTreeSelect#50(11,0,0)"}));
    EXPECT_EQ(gui->Frame(1)->GetFocusView(), view);
    tree->GetSelection(&key, &parentKey);
    EXPECT_EQ(key, 11);
    EXPECT_EQ(parentKey, 0);
    EXPECT_EQ(tree->GetSelectedGroup(), 0);
    // Keys move the caret through the shown rows; the tree reports every key too.
    Key(plat::vk::Down);
    std::vector<testgui::Call> calls = testgui::Log().Take();
    EXPECT_EQ(testgui::Texts(calls, {"host.OnTreeSelect"}),
              (std::vector<std::string>{"host.OnTreeSelect#50(1,1,0)"}));
    EXPECT_FALSE(testgui::Named(calls, "host.OnKey").empty());
    EXPECT_EQ(tree->GetSelectedGroup(), 1);
    Key(plat::vk::Down);
    Key(plat::vk::Left); // to the parent group
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnTreeSelect#50(12,0,0)", "host.OnTreeSelect#50(1,1,0)"}));
    tree->SelectItem(10);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTreeSelect#50(10,0,0)"}));
    tree->SelectRoot();
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTreeSelect#50(-1,1,0)"}));
    // An added item that asks to be selected becomes the caret.
    tree->AddItem(13, 1, u"New", 0, 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTreeSelect#50(13,0,0)"}));
    // The right button: the pointer relative to the frame window.
    plat::Point p = At(13, 0);
    plat::Point s = ScreenOf(*gui, 1, p.x, p.y);
    plat::headless::Click(3, s.x, s.y);
    plat::headless::Pump();
    plat::Rect frame;
    plat::GetWindowRect(gui->Frame(1)->GetHwnd(), &frame);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnRightClick#50(" + std::to_string(s.x - frame.left) +
                                                  "," + std::to_string(s.y - frame.top) + ",0)"}));
}

TEST_F(TreeTest, LabelsAreEditedInPlaceAcceptedCancelledOrRefused) {
    plat::Hwnd treeWindow = view->GetTreeWindow();
    ClickNode(10, 0);
    Events();
    tree->EditLabel(10, 0);
    plat::headless::Pump();
    auto edit = static_cast<plat::Hwnd>(plat::SendMessage(treeWindow, plat::tvm::GetEditControl, 0, 0));
    ASSERT_NE(edit, 0u);
    EXPECT_EQ(plat::GetFocus(), edit);
    Type(U"door");
    Key(plat::vk::Return);
    // The label first; the tree then has the focus back, which reports its caret node.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnTreeLabelEdited#50(10,0)", "host.OnTreeSelect#50(10,0,0)"}));
    EXPECT_EQ(tree->GetItemText(10), u"door");
    EXPECT_EQ(plat::SendMessage(treeWindow, plat::tvm::GetEditControl, 0, 0), 0);

    // Escape: no event, the label stays.
    tree->EditLabel(1, -1);
    plat::headless::Pump();
    Type(U"zzz");
    Key(plat::vk::Escape);
    EXPECT_TRUE(Events({"host.OnTreeLabelEdited"}).empty());
    EXPECT_EQ(tree->GetGroupText(1), u"Rear");

    // A click on the selected item starts an edit; a click elsewhere in the tree accepts it.
    ClickNode(11, 0);
    Events();
    ClickNode(11, 0);
    ASSERT_NE(plat::SendMessage(treeWindow, plat::tvm::GetEditControl, 0, 0), 0);
    Type(U"right door");
    ClickNode(12, 1);
    std::vector<std::string> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "host.OnTreeLabelEdited#50(11,0)");
    EXPECT_EQ(tree->GetItemText(11), u"right door");

    // A read-only node (a group with a negative key) refuses.
    tree->AddGroup(-5, u"Fixed");
    tree->EditLabel(-5, -1);
    plat::headless::Pump();
    EXPECT_EQ(plat::SendMessage(treeWindow, plat::tvm::GetEditControl, 0, 0), 0);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(tree->GetGroupText(-5), u"Fixed");
}

TEST_F(TreeTest, ItemsAreDraggedBetweenGroupsAndOtherDropsAreRefused) {
    // An item onto another group: it moves there with its text and state image.
    Drag(At(10, 0), At(1, -1));
    std::vector<std::string> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "host.OnTreeDrop#50(10,1,1)");
    EXPECT_EQ(tree->GetGroupItemIds(0), (Ids{11}));
    EXPECT_EQ(tree->GetGroupItemIds(1), (Ids{12, 10}));
    EXPECT_EQ(tree->GetItemText(10), u"Left");
    EXPECT_EQ(StateOf(10), 1u);
    EXPECT_EQ(view->IsDragActive(), 0);
    EXPECT_EQ(plat::SendMessage(view->GetTreeWindow(), plat::tvm::GetNextItem, plat::tvgn::DropHilite, 0), 0);

    // Onto an item: into that item's group. Onto the root: into group 0.
    Drag(At(11, 0), At(12, 1));
    EXPECT_EQ(Events().back(), "host.OnTreeDrop#50(11,1,1)");
    Drag(At(12, 1), At(-1, -1));
    EXPECT_EQ(Events().back(), "host.OnTreeDrop#50(12,0,1)");
    EXPECT_EQ(tree->GetGroupItemIds(0), (Ids{12}));

    // A group is not dragged; a drop that met no node is refused.
    Drag(At(0, -1), At(1, -1));
    EXPECT_TRUE(testgui::Texts(testgui::Log().Take(), {"host.OnTreeDrop"}).empty());
    EXPECT_EQ(tree->GetGroupIds(), (Ids{0, 1}));
    plat::Point below{60, 280};
    Drag(At(10, 1), below);
    EXPECT_TRUE(testgui::Texts(testgui::Log().Take(), {"host.OnTreeDrop"}).empty());
    EXPECT_EQ(tree->GetGroupItemIds(1), (Ids{10, 11}));
}

TEST_F(TreeTest, DropFromOutsideReportsTheGroupUnderThePointer) {
    // A drag from another view enters with the left button held.
    plat::Point group = At(1, -1);
    view->OnMouseMove(group.x, group.y, plat::mk::LButton);
    EXPECT_EQ(view->IsDragActive(), 1);
    view->OnLButtonUp(group.x, group.y, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTreeSelect#50(1,1,1)"}));
    // Onto an empty part of the tree: key 0, as a group.
    view->OnMouseMove(60, 280, plat::mk::LButton);
    view->OnLButtonUp(60, 280, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTreeSelect#50(0,1,1)"}));
    // Without the button the drag ends and a release reports nothing.
    view->OnMouseMove(group.x, group.y, plat::mk::LButton);
    view->OnMouseMove(group.x, group.y, 0);
    view->OnLButtonUp(group.x, group.y, 0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(TreeTest, TakesThePartsColoursFontAndItemHeight) {
    EXPECT_EQ(view->GetItemHeight(), 18);
    plat::Rect a, b;
    ASSERT_TRUE(plat::GetTreeItemRect(view->GetTreeWindow(), ItemOf(0, -1), &a));
    ASSERT_TRUE(plat::GetTreeItemRect(view->GetTreeWindow(), ItemOf(10, 0), &b));
    EXPECT_EQ(b.top - a.top, 18);
    EXPECT_GT(b.left, a.left); // one level deeper
    plat::Surface picture(200, 280);
    ASSERT_TRUE(plat::DrawTree(view->GetTreeWindow(), picture, 0, 0));
    EXPECT_EQ(picture.ColorAt(199, 279), 0xFF1A1A1Au); // the back colour
}

TEST_F(TreeTest, StateImagesComeFromTheFileListScaledToTheRowHeight) {
    // A strip of four 12-pixel cells: red, green, blue, yellow. The rows are 18 pixels high:
    // the cells are drawn 18 pixels square.
    TempFolder folder;
    std::string strip = folder / "states.png";
    {
        plat::Surface s(48, 12);
        const plat::Argb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
        for (int i = 0; i < 4; ++i) {
            plat::Rect r{i * 12, 0, i * 12 + 12, 12};
            s.Fill(colours[i], &r);
        }
        ASSERT_TRUE(s.WritePng(strip));
    }
    std::string xml = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="38,38,38">
    <TreeView ID="60" lPxPos="10" tPxPos="10" rPxPos="210" bPxPos="290" ItemHeight="18" NState="4"
              FileNameList="missing.png;)" +
                      strip + R"(" BackColRGB="26,26,26"/>
  </Interface></quentaHD>)";
    auto other = Build(xml);
    std::unique_ptr<TreeViewCtrl> ctrl(
        static_cast<TreeViewCtrl*>(other->host->CreateCtrl(60, kElementTreeView)));
    auto* v = ViewOf<TreeViewObject>(*other, 60);
    ASSERT_NE(v, nullptr);
    ctrl->AddRoot(u"Car");
    ctrl->AddGroup(0, u"Front");
    ctrl->AddItem(10, 0, u"Blue", 2, 0);
    ctrl->AddItem(11, 0, u"None", 0, 0);
    TreeNode blue, none;
    ASSERT_TRUE(v->FindNode(10, 0, &blue));
    ASSERT_TRUE(v->FindNode(11, 0, &none));
    plat::Rect withImage, without;
    ASSERT_TRUE(plat::GetTreeItemRect(v->GetTreeWindow(), blue.item, &withImage));
    ASSERT_TRUE(plat::GetTreeItemRect(v->GetTreeWindow(), none.item, &without));
    EXPECT_EQ(withImage.left - without.left, 18 + 2); // room for one cell
    plat::Surface picture(200, 280);
    ASSERT_TRUE(plat::DrawTree(v->GetTreeWindow(), picture, 0, 0));
    EXPECT_EQ(picture.ColorAt(withImage.left - 2 - 9, withImage.top + 9), 0xFF0000FFu);
    EXPECT_EQ(picture.ColorAt(without.left - 2 - 9, without.top + 9), 0xFF1A1A1Au);
    // Another image by command.
    ctrl->SetItemImage(10, 1, 1);
    ASSERT_TRUE(plat::DrawTree(v->GetTreeWindow(), picture, 0, 0));
    EXPECT_EQ(picture.ColorAt(withImage.left - 2 - 9, withImage.top + 9), 0xFF00FF00u);
}
