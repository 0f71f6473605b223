/*
 * Maps element names to type codes and finds records by id in the description tree. Both public
 * FindElement overloads share one template, so const and mutable searches visit elements in the
 * same order.
 */
#include "toolkit/description/gui_element.h"

#include "base/ascii_case.h"

namespace toolkit {

namespace {

// In code order: the first match wins.
constexpr std::u16string_view kElementNames[] = {
    u"interface", u"swbutton",   u"multistate", u"grid",    u"textline",   u"prgbar",   u"motionslider",
    u"layout",    u"toast",      u"slider",     u"knob",    u"list",       u"Line",     u"",
    u"Chart",     u"CtrlPoints", u"Combobox",   u"Editbox", u"MixerBlock", u"TreeView", u"ScrollBar",
};

template <typename List> auto* FindIn(List& list, int32_t id, bool deep) {
    for (auto& element : list) {
        if (element.id == id) {
            return &element;
        }
        if (deep) {
            if (auto* found = FindIn(element.children, id, true)) {
                return found;
            }
        }
    }
    // decltype does not evaluate list[0], so an empty list is fine; the cast gives null the same
    // pointer type as the other returns.
    return static_cast<decltype(&list[0])>(nullptr);
}

} // namespace

int32_t ElementTypeFromName(std::u16string_view name) {
    if (name.empty()) {
        return kElementNone;
    }
    for (size_t i = 0; i < std::size(kElementNames); ++i) {
        // The table index plus one is the code: "knob" at 10 gives 11. The empty entry only holds
        // the place of code 14.
        if (!kElementNames[i].empty() && AsciiEqualNoCase(name, kElementNames[i])) {
            return static_cast<int32_t>(i) + 1;
        }
    }
    return kElementNone;
}

const GuiElementNode* FindElement(const std::vector<GuiElementNode>& list, int32_t id, bool deep) {
    return FindIn(list, id, deep);
}

GuiElementNode* FindElement(std::vector<GuiElementNode>& list, int32_t id, bool deep) {
    return FindIn(list, id, deep);
}

} // namespace toolkit
