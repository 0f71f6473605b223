/*
 * Keeps a list's items twice, as rows in the views through host commands and as a local vector
 * that answers queries. Adding and clearing must go through these methods, or the indexes of the
 * two stop matching.
 */
#include "toolkit/controllers/list_ctrl.h"

#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

ListCtrl::ListCtrl(MainView* host_, int32_t id_, const GuiElement* element_, int32_t typeCode_)
    : ObjectCtrl(host_, id_, typeCode_, element_) {}

int32_t ListCtrl::AddItem(const char16_t* text, int32_t value) {
    if (host)
        host->AddItem(id, typeCode, text ? text : u"", value);
    // The first item added becomes current here without a select command.
    if (current < 0)
        current = 0;
    items.push_back(MakeListItem(text, value));
    // The new count is returned, so the new item's index is one less.
    return GetItemCount();
}

void ListCtrl::RemoveAllItems() {
    Send(GUI_CLEAR_ITEMS, nullptr, 0);
    current = -1;
    items.clear();
}

// A current of -1 lands here too, so an empty combo box reports the value 0.
int32_t ListCtrl::GetItemValue(int32_t index) const {
    if (index < 0 || index >= GetItemCount())
        return 0;
    return items[static_cast<size_t>(index)].value;
}

ComboboxCtrl::ComboboxCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ListCtrl(host_, id_, element_, kElementCombobox) {}

void ComboboxCtrl::SelectItem(int32_t index) {
    if (index < 0 || index >= GetItemCount())
        return;
    current = index;
    Send(GUI_SELECT_ITEM, &index, 4);
}

int32_t ComboboxCtrl::SelectItemByValue(int32_t value) {
    // The first match wins: with values 5, 7, 7, asking for 7 selects index 1. Without a match the
    // selection stays, and its value is returned.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].value == value) {
            SelectItem(static_cast<int32_t>(i));
            break;
        }
    return GetSelectedValue();
}

int32_t ComboboxCtrl::SetTextColor(int32_t color) {
    return Send(GUI_SET_TEXT_COLOR, &color, 4);
}

ObjectCtrl* CreateListCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new ListCtrl(host, id, element);
}

ObjectCtrl* CreateComboboxCtrl(MainView* host, int32_t id, const GuiElement* element) {
    return new ComboboxCtrl(host, id, element);
}

} // namespace toolkit
