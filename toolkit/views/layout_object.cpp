/*
 * Keeps the views that joined a row and turns their state into input for PlaceRow, then applies
 * the rectangles it returns. Each successful AddView places the whole row again, and
 * RecomputeLayout does so when a member's visibility matters. FindLayoutOf is the way from a view
 * to its row.
 */
#include "toolkit/views/layout_object.h"

#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/layout_engine.h"
#include "toolkit/views/text_line_object.h"

namespace toolkit {

LayoutObject::LayoutObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                           const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    if (const LayoutProps* p = element.Props<LayoutProps>()) {
        removeOnInvisible = p->removeOnInvisible;
        lastJustify = p->spacing == kSpacingCentre ? 0 : p->lastJustify;
        area = p->area;
        direction = p->direction;
        spacing = p->spacing;
        preferredXSpace = p->preferredXSpace;
        // An element without LayoutProps, or with an empty area, leaves valid at 0, and AddView
        // then refuses every view.
        valid = area.IsEmptyArea() ? 0 : 1;
    }
}

LayoutObject::~LayoutObject() {
    members.clear();
}

int32_t LayoutObject::AddView(BaseObject* view) {
    // Only direction 0 and the four spacings that PlaceRow handles are accepted; anything else
    // would leave members without a rectangle.
    if (!view || !valid || direction != 0 || spacing < kSpacingLeft || spacing > kSpacingSpread)
        return 0;
    if (view->GetType() == kElementTextLine) {
        // The spread uses each item's own width and has no flexible member, so a text line cannot
        // join it.
        if (spacing == kSpacingSpread)
            return 0;
        // One text line per row, since PlaceRow stretches only the first and would leave a second
        // where it was.
        for (BaseObject* m : members)
            if (m->GetType() == kElementTextLine)
                return 0;
    }
    members.push_back(view);
    DoLayout();
    return 1;
}

void LayoutObject::DoLayout() {
    if (members.empty())
        return;
    std::vector<RowItem> items;
    items.reserve(members.size());
    for (BaseObject* m : members) {
        RowItem item;
        // With removeOnInvisible at 0 a hidden member still counts and leaves its space empty.
        item.counted = removeOnInvisible == 0 || m->IsVisible() != 0;
        // Sizes come from the members' current rectangles. PlaceRow hands a fixed member's size
        // back unchanged, so repeated layouts do not make it drift.
        item.width = m->GetRect().width;
        item.height = m->GetRect().height;
        if (m->GetType() == kElementMultiState) {
            item.kind = RowItemKind::Fixed;
        } else if (m->GetType() == kElementTextLine) {
            item.kind = RowItemKind::Text;
            if (auto* text = dynamic_cast<TextLineObject*>(m))
                item.preferredWidth = static_cast<float>(text->GetPreferredWidth());
        } else {
            item.kind = RowItemKind::Other;
        }
        items.push_back(item);
    }
    RowSpec spec{area, spacing, preferredXSpace, lastJustify != 0};
    RowPlacement placed = PlaceRow(spec, items);
    for (size_t i = 0; i < members.size(); ++i)
        if (placed.rects[i])
            members[i]->SetRect(*placed.rects[i]);
    // The old bounds are repainted as well as the new, or members that moved away would leave
    // their picture behind. lastBounds may only be replaced after that.
    if (InterfaceUI* frame = GetFrame()) {
        if (!lastBounds.IsEmptyArea())
            frame->InvalidateArea(&lastBounds, 1);
        if (!placed.bounds.IsEmptyArea())
            frame->InvalidateArea(&placed.bounds, 1);
    }
    lastBounds = placed.bounds;
}

bool LayoutObject::RecomputeLayout() {
    // False tells the caller that nothing was placed, because hidden members keep their room.
    if (!removeOnInvisible)
        return false;
    DoLayout();
    return true;
}

LayoutObject* FindLayoutOf(const BaseObject& view) {
    InterfaceUI* frame = view.GetFrame();
    if (view.GetLayoutId() == -1 || !frame)
        return nullptr;
    // The cast also yields null when the id belongs to a view of another type.
    return dynamic_cast<LayoutObject*>(frame->FindChild(view.GetLayoutId()));
}

ObjectsWnd* CreateLayoutObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                               const GuiElement& element) {
    const LayoutProps* p = element.Props<LayoutProps>();
    if (!host || element.type != kElementLayout || !p || p->area.IsEmptyArea())
        return nullptr;
    return new LayoutObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
