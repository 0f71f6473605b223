#pragma once
// CtrlPointsObject: the view of "CtrlPoints" elements: markers ("points") the user grabs and
// drags, laid over a chart. The view knows only pixels and positions normalised to its
// rectangle (0..1 across and up); its controller holds the value ranges.
//
// It keeps a copy of the frame's back buffer under its area without markers, so a drag
// repaints only this view: the copy goes back, then every marker is drawn over it. Several
// control-points views of one frame share the mouse: a press, release or move is offered to
// each visible one in turn.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw/surface.h"
#include "platform/draw/text.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

struct CtrlPoint {
    float x = 0, y = 0; // centre in frame pixels
    plat::RectF marker;
    plat::RectF hit;
    int32_t selected = 0;
    int32_t shown = 0;
    int32_t autoHide = 0;
    plat::Argb color = 0;
    plat::Argb selectedColor = 0;
    plat::Argb textColor = 0;
    int32_t style = 0;
    int32_t selectedStyle = 0;
    int32_t labelShown = 1;
    std::u16string label; // at most 10 characters
    plat::RectF labelBox;
    bool labelDrawn = false; // a label with no free place is left out
    float xValue = 0, yValue = 0;
    int32_t hasExtra = 0;
    double extra = 0;
};

class CtrlPointsObject : public BaseObject {
public:
    enum MarkerStyle : int32_t {
        kCircle = 0,
        kSquare = 1,
        kBilliardBall = 2,
        kDistanceMarker = 3,
        kNordSudOvestEst = 4,
        kArrowNordSud = 5,
        kCircleRing = 6,
        kBarSelector = 7,
        kSquareRing = 8,
    };

    CtrlPointsObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                     const GuiElement& element);
    ~CtrlPointsObject() override;

    static ObjectsWnd* Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element);

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) override;
    void OnMouseLeave() override;
    void Refresh() override;
    void Paint(const plat::RectF* clip) override;

    // ---- for tests ----
    int32_t GetPointCount() const { return static_cast<int32_t>(points.size()); }
    const CtrlPoint& GetPoint(int32_t i) const { return points[static_cast<size_t>(i)]; }
    const std::vector<int32_t>& GetOrder() const { return order; }
    int32_t GetSelected() const { return selected; }
    int32_t GetHovered() const { return hovered; }
    bool IsDragging() const { return dragging != 0; }
    float GetMarkerWidth() const;
    float GetMarkerHeight() const;
    float GetFontSize() const { return font.size; }
    // The text the distance marker shows for a point.
    std::string ReadOut(int32_t i) const;

private:
    bool InRange(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(points.size()); }
    // The visible control-points views of the frame, in child order (this one alone
    // without a frame).
    std::vector<CtrlPointsObject*> Siblings();
    // Select step of a press: the index grabbed, or -1.
    int32_t TryGrab(int32_t x, int32_t y);
    // The drag handling of a move; 1 when this view was dragging.
    int32_t DragMove(int32_t x, int32_t y, uint32_t keys);
    void Hover(int32_t x, int32_t y);
    void Select(int32_t i);
    void RestoreSnapshot();
    void DrawPoint(plat::Canvas& canvas, CtrlPoint& p, bool isSelected, float pw, float ph,
                   bool withLabel = true);
    void DrawLabel(plat::Canvas& canvas, CtrlPoint& p, int32_t style, float pw, float ph, bool isSelected);
    void RebuildFont(float size);
    void MakeSnapshotSurface();

    std::vector<CtrlPoint> points;
    // The label boxes drawn so far in the current paint, so that the next one avoids them.
    std::vector<plat::RectF> placedLabels;
    int32_t selectionEnabled = 1;
    std::vector<int32_t> order;
    int32_t margin = 2;
    int32_t selected = -1;
    int32_t hovered = -1;
    int32_t noChart = 0;
    int32_t mouseMoveEvents = 0;
    plat::RectF snapshotRect;
    std::unique_ptr<plat::Surface> snapshot;
    int32_t markerWidth = 10, markerHeight = 10;
    double relMarkerWidth = 0, relMarkerHeight = 0;
    plat::RectF initialRect;
    plat::RectF previousRect;
    plat::Argb selectedColor = 0;
    plat::Argb defaultColor = 0;
    plat::Argb defaultSelectedColor = 0;
    plat::Argb defaultTextColor = 0;
    plat::StringFormat labelFormat;
    // Label sizes by text and alignment, for the font in use: every paint places every label.
    std::unordered_map<std::string, plat::SizeF> labelSizes;
    plat::Font font;
    int32_t fontSize = 8;
    std::string fontName = "Arial";
    int32_t dragging = 0;
    int32_t lastDrag[2] = {0, 0};
    float dragOffset[2] = {0, 0};
};

} // namespace toolkit
