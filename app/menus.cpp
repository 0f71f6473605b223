/*
 * Turns an XML menu description into a platform popup menu. A lookup scans the Menus element for
 * the wanted ID and hands its Popup to a recursive reader, which appends items, separators and
 * submenus in document order. Nothing is cached, so each call parses the whole data again.
 */
#include "app/menus.h"

#include "base/utf16.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <memory>

namespace app {

extern const char kMenuData[];

namespace {

// "0x8001" or "32769"; 0 when unreadable.
uint32_t ReadId(const pugi::xml_node& node) {
    // Base 0 lets the prefix choose the number system, so "010" reads as octal 8. The whole text
    // must be a number: "12ab" gives 0, as does an absent ID.
    const char* text = node.attribute("ID").value();
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    return end && end != text && *end == 0 ? static_cast<uint32_t>(value) : 0;
}

std::u16string ReadText(const pugi::xml_node& node, const LabelFunction& labelText) {
    // Label wins over Text when a node has both; without a label function the item still gets a
    // single blank.
    if (pugi::xml_attribute label = node.attribute("Label"))
        return labelText ? labelText(label.as_int()) : std::u16string(u" ");
    return Utf8ToUtf16(node.attribute("Text").value());
}

void ReadPopup(const pugi::xml_node& popup, const LabelFunction& labelText, plat::Menu* out) {
    for (const pugi::xml_node& node : popup.children()) {
        const std::string_view name = node.name();
        if (name == "Separator") {
            out->AppendSeparator();
        } else if (name == "Item") {
            out->AppendItem(ReadId(node), ReadText(node, labelText), node.attribute("Checked").as_bool(),
                            node.attribute("Greyed").as_bool());
        } else if (name == "Popup") {
            auto sub = std::make_shared<plat::Menu>();
            ReadPopup(node, labelText, sub.get());
            out->AppendSubmenu(ReadText(node, labelText), sub, node.attribute("Greyed").as_bool());
        }
    }
}

} // namespace

std::string_view MenuData() {
    return kMenuData;
}

bool ParseMenuResource(std::string_view xml, int32_t resourceId, const LabelFunction& labelText,
                       plat::Menu* out) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return false;
    for (const pugi::xml_node& menu : doc.child("Menus").children("Menu")) {
        if (menu.attribute("ID").as_int(-1) != resourceId)
            continue;
        const pugi::xml_node popup = menu.child("Popup");
        if (!popup)
            return false;
        // Cleared only once the popup is found, so a failed call leaves *out as it was.
        out->items.clear();
        ReadPopup(popup, labelText, out);
        return true;
    }
    return false;
}

bool LoadMenuResource(int32_t resourceId, const LabelFunction& labelText, plat::Menu* out) {
    return ParseMenuResource(MenuData(), resourceId, labelText, out);
}

} // namespace app
