#pragma once
// The program's menu resources: menu data kept in the program (from resources/menus/), read
// into popup menus of the platform layer. Item texts given as label ids are looked up through
// the label function, so a menu always shows the current language.

#include "platform/controls/popup_menu.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace app {

using LabelFunction = std::function<std::u16string(int32_t)>;

// The menu data built into the program (an XML document).
std::string_view MenuData();

// Reads the shown popup of menu resourceId from the XML menu data into *out (replacing
// what it held). false when the data cannot be read or holds no such menu.
bool ParseMenuResource(std::string_view xml, int32_t resourceId, const LabelFunction& labelText,
                       plat::Menu* out);

// The same from the program's own menu data.
bool LoadMenuResource(int32_t resourceId, const LabelFunction& labelText, plat::Menu* out);

} // namespace app
