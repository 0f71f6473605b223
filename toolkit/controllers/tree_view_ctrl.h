#pragma once
// TreeViewCtrl: the controller of tree views (type 20). Keys are the caller's integers:
// groups hang under the root, items under groups. The controller keeps no copy of the tree;
// every operation is a command to the view, sent only while the controller is bound.

#include <string>
#include <vector>

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class TreeViewCtrl : public ObjectCtrl {
public:
    TreeViewCtrl(MainView* host, int32_t id, const GuiElement* element);

    void AddRoot(const char16_t* text);
    void AddGroup(int32_t key, const char16_t* text);
    void AddItem(int32_t key, int32_t groupKey, const char16_t* text, int32_t stateImage, int32_t select);
    void SetGroupText(int32_t key, const char16_t* text);
    void SetItemText(int32_t key, const char16_t* text);
    void GetSelection(int32_t* key, int32_t* parentKey);
    int32_t GetSelectedGroup();
    void EditLabel(int32_t key, int32_t parentKey);
    void DeleteGroup(int32_t key, int32_t extra);
    void DeleteItem(int32_t key, int32_t extra);
    std::vector<int32_t> GetGroupIds();
    std::vector<int32_t> GetAllItemIds();
    std::vector<int32_t> GetGroupItemIds(int32_t groupKey);
    std::u16string GetGroupText(int32_t key);
    std::u16string GetItemText(int32_t key);
    void SelectRoot();
    void SelectGroup(int32_t key);
    void SelectItem(int32_t key);
    void SetItemImage(int32_t key, int32_t stateImage, int32_t extra);
    void SetDragCursor(plat::Hcursor cursor);
    void ChangeItemId(int32_t oldKey, int32_t newKey);

private:
    void Node(int32_t code, int32_t key, int32_t parentKey, int32_t stateImage, int32_t flags,
              const char16_t* text);
    void Five(int32_t code, int32_t a, int32_t b, int32_t c);
    std::vector<int32_t> List(int32_t which);
    std::u16string Text(int32_t key, int32_t parentKey);
};

ObjectCtrl* CreateTreeViewCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
