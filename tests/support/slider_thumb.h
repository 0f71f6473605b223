#pragma once
// Where a slider draws its thumb against the slot picture laid under it: a thumb at an end of
// its travel must stay whole inside the slider (a repaint of the slider alone cuts off what
// lies outside) and, along the slot, on the slot picture.

#include <gtest/gtest.h>

#include "toolkit/views/base_object.h"
#include "toolkit/views/slider_object.h"

namespace paneltest {

inline ::testing::AssertionResult ThumbOnSlot(toolkit::BaseObject* sliderView,
                                              toolkit::BaseObject* slotView) {
    auto* slider = dynamic_cast<toolkit::SliderObject*>(sliderView);
    if (!slider || !slotView)
        return ::testing::AssertionFailure() << "no slider or no slot";
    const plat::RectF thumb = slider->CursorRect(), view = slider->GetRect(), slot = slotView->GetRect();
    const auto within = [](float from, float size, float outerFrom, float outerSize) {
        return from >= outerFrom && from + size <= outerFrom + outerSize;
    };
    const bool horizontal = view.width > view.height;
    const bool inView = within(thumb.x, thumb.width, view.x, view.width) &&
                        within(thumb.y, thumb.height, view.y, view.height);
    const bool onSlot = horizontal ? within(thumb.x, thumb.width, slot.x, slot.width)
                                   : within(thumb.y, thumb.height, slot.y, slot.height);
    if (inView && onSlot)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "thumb at (" << thumb.x << ", " << thumb.y << ") size " << thumb.width << " x " << thumb.height
           << (inView ? "" : " leaves the slider") << (onSlot ? "" : " leaves the slot");
}

} // namespace paneltest
