#pragma once
// LineObject: the view of "Line" elements: a line between two points of its frame, straight,
// as an elbow with a vertical middle segment, or as an elbow with rounded corners. The ends
// are kept as fractions of the frame's size, so the line follows the frame when it is
// re-scaled. Pen styles beyond the five dash styles and widths below 1 draw a solid line
// one pixel wide.

#include <cstdint>

#include "platform/draw/canvas.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

class LineObject : public BaseObject {
public:
    enum Shape : int32_t { kStraight = 0, kPiecewise = 1, kSpline = 2 };

    LineObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
               const GuiElement& element);

    static ObjectsWnd* Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element);

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void OnCreate() override;
    void Paint(const plat::RectF* clip) override;

    // The ends in frame pixels, as the paint places them.
    plat::PointF GetStart() const;
    plat::PointF GetEnd() const;
    double GetMiddleOffset() const { return middleOffset; }
    // The pen the paint uses (style and width made drawable).
    plat::Pen MakePen() const;

private:
    void FrameSize(float* w, float* h) const;
    plat::RectF Bounds(float x0, float y0, float x1, float y1) const;

    float start[2] = {0, 0}, end[2] = {1, 1};
    int32_t width = 1;
    int32_t penStyle = 0;
    int32_t margin = 1;
    int32_t shape = kStraight;
    double cornerSize = -1;
    double middleOffset = 0;
};

} // namespace toolkit
