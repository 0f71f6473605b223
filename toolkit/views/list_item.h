#pragma once
// ListItem: one row of a list or combo box, as the views and their controllers keep it.

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// Characters of a row's text; a longer text is cut.
inline constexpr size_t kListItemTextMax = 249;

struct ListItem {
    int32_t value = 0;
    std::u16string text;
};

inline ListItem MakeListItem(const char16_t* text, int32_t value) {
    ListItem item;
    item.value = value;
    if (text)
        item.text.assign(std::u16string_view(text).substr(0, kListItemTextMax));
    return item;
}

} // namespace toolkit
