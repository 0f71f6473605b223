#pragma once
// LayoutObject: the invisible row of element type 8. The multi-state, text line, knob,
// slider and progress bar views that name it in their "Layout" attribute join it in their
// creation steps and are placed side by side in its area: multi-state views keep their own
// size, the first text line takes the width left over, with a gap between neighbours
// chosen to fit. It draws nothing and reacts to no input.

#include <vector>

#include "toolkit/views/base_object.h"

namespace toolkit {

class LayoutObject : public BaseObject {
public:
    LayoutObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                 const GuiElement& element);
    ~LayoutObject() override;

    // 1 when the view joined (and the row was placed again), 0 when it was refused.
    int32_t AddView(BaseObject* view);
    // Places the members and repaints the old and the new bounds of the row.
    void DoLayout();
    int32_t IsRemoveOnInvisible() const { return removeOnInvisible; }
    plat::RectF GetArea() const { return area; }
    const std::vector<BaseObject*>& GetMembers() const { return members; }
    int32_t IsValid() const { return valid; }
    // A member was shown or hidden: the row is placed again when hidden members take no room.
    bool RecomputeLayout() override;

private:
    std::vector<BaseObject*> members; // not owned, in the order they joined
    int32_t valid = 0;
    int32_t removeOnInvisible = 0;
    int32_t lastJustify = 0;
    plat::RectF area;
    int32_t direction = 0;
    int32_t spacing = 0;
    int32_t preferredXSpace = 0;
    plat::RectF lastBounds;
};

// The layout view that view's "Layout" names in its own frame, or null.
LayoutObject* FindLayoutOf(const BaseObject& view);

ObjectsWnd* CreateLayoutObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                               const GuiElement& element);

} // namespace toolkit
