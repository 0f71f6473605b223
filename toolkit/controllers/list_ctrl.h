#pragma once
// ListCtrl and ComboboxCtrl: the controllers of lists (type 12) and combo boxes (type 17).
// The views keep their own rows; the controller's copy answers the count and value queries.

#include <string>
#include <vector>

#include "toolkit/controllers/object_ctrl.h"
#include "toolkit/views/list_item.h"

namespace toolkit {

class ListCtrl : public ObjectCtrl {
public:
    ListCtrl(MainView* host, int32_t id, const GuiElement* element, int32_t typeCode = kElementList);

    int32_t AddItem(const char16_t* text, int32_t value);
    void RemoveAllItems();
    int32_t GetItemCount() const { return static_cast<int32_t>(items.size()); }
    // 0 when there is no item at index.
    int32_t GetItemValue(int32_t index) const;
    const std::vector<ListItem>& GetItems() const { return items; }

protected:
    std::vector<ListItem> items;
    int32_t current = -1;
};

class ComboboxCtrl : public ListCtrl {
public:
    ComboboxCtrl(MainView* host, int32_t id, const GuiElement* element);

    // An index outside the items changes nothing and sends nothing.
    void SelectItem(int32_t index);
    int32_t SelectItemByValue(int32_t value);
    int32_t GetSelectedValue() const { return GetItemValue(current); }
    int32_t GetCurrent() const { return current; }
    int32_t SetTextColor(int32_t color);
};

ObjectCtrl* CreateListCtrl(MainView* host, int32_t id, const GuiElement* element);
ObjectCtrl* CreateComboboxCtrl(MainView* host, int32_t id, const GuiElement* element);

} // namespace toolkit
