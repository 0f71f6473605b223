/*
 * Shows draggable points over a chart area and reports selecting, dragging, hovering and wheel
 * turns on them. Points hold their position in frame pixels; Paint derives the marker and hit
 * rectangles from it, and the mouse handlers test against those, so hit testing reflects the last
 * paint. The vector order runs from the topmost point to the lowest: hit tests walk it forwards,
 * painting backwards. A snapshot of the back buffer without the points lets a drag or a new
 * selection wipe them off, and must be put back before the repaint. Views lying over one another
 * share button and move input through Siblings.
 */
#include "toolkit/views/ctrl_points_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"

namespace toolkit {

namespace {

constexpr float kLabelGap = 4;
// The host background (#1D1D1D), mostly opaque.
constexpr plat::Argb kLabelBackdrop = 0xD81D1D1D;
// A font name must be shorter than this to be accepted.
constexpr size_t kFontNameChars = 31;
// Ring size relative to the marker: a marker 12 wide gets a ring 28 wide.
constexpr float kRingScale = 2.3333333f;

plat::RectF Grow(const plat::RectF& r, float m) {
    return plat::RectF{r.x - m, r.y - m, r.width + 2 * m, r.height + 2 * m};
}

} // namespace

CtrlPointsObject::CtrlPointsObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                                   const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    int32_t count = 1;
    defaultColor = backColor;
    selectedColor = 0xFFFF0000;
    defaultTextColor = 0xFFFF0000;
    int32_t style = 0, selStyle = 0;
    if (const CtrlPointsProps* p = element.Props<CtrlPointsProps>()) {
        // An element without properties has one point; a negative count is taken as none.
        count = std::max(0, p->pointCount);
        selectionEnabled = p->enablePointSelection;
        margin = p->offsetSensArea;
        noChart = p->noChartObjPresent;
        mouseMoveEvents = p->mouseMoveEnable;
        markerWidth = p->markerSize[0];
        markerHeight = p->markerSize[1];
        selectedColor = plat::ArgbFromColorRef(static_cast<uint32_t>(p->selectedColor), p->alpha);
        defaultTextColor = plat::ArgbFromColorRef(static_cast<uint32_t>(p->textColor), p->alpha);
        fontSize = p->fontSize > 0 ? p->fontSize : 8;
        if (!p->fontName.empty() && p->fontName.size() < kFontNameChars)
            fontName = Utf16ToUtf8(p->fontName);
        style = p->markerStyle;
        selStyle = p->selMarkerStyle;
    }
    // The default colours are kept apart from the points' own, because a colour command with 0
    // restores them. DrawPoint also compares with defaultColor to see whether a point has its own
    // colour.
    defaultSelectedColor = selectedColor;
    points.resize(static_cast<size_t>(count));
    for (CtrlPoint& pt : points) {
        pt.color = defaultColor;
        pt.selectedColor = selectedColor;
        pt.textColor = defaultTextColor;
        pt.style = style;
        pt.selectedStyle = selStyle;
    }
    order.resize(points.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    RebuildFont(static_cast<float>(fontSize));
}

CtrlPointsObject::~CtrlPointsObject() = default;

ObjectsWnd* CtrlPointsObject::Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                     const GuiElement& element) {
    return new CtrlPointsObject(imageCache, host, element.id, parent, element);
}

// The cached label sizes belong to the old font, and their key does not contain the font, so they
// must go whenever it changes.
void CtrlPointsObject::RebuildFont(float size) {
    font = plat::Font{fontName, size, plat::FontUnit::Pixel, plat::kFontRegular};
    labelSizes.clear();
}

// Works from the fraction of the chart's width found in OnCreate, so markers grow and shrink with
// the chart. markerWidth itself stays at its original pixel size.
float CtrlPointsObject::GetMarkerWidth() const {
    return static_cast<float>(relMarkerWidth * rect.width);
}

float CtrlPointsObject::GetMarkerHeight() const {
    return static_cast<float>(relMarkerHeight * rect.height);
}

// An empty rectangle leaves no snapshot at all, which is why its users test the pointer first.
void CtrlPointsObject::MakeSnapshotSurface() {
    auto w = static_cast<int32_t>(std::ceil(snapshotRect.width));
    auto h = static_cast<int32_t>(std::ceil(snapshotRect.height));
    if (w > 0 && h > 0)
        snapshot = std::make_unique<plat::Surface>(w, h);
    else
        snapshot.reset();
}

void CtrlPointsObject::OnCreate() {
    if (!parent || !parent->GetHwnd())
        return;
    // Points are drawn clipped to the chart, so the snapshot covers the chart alone: a wider one
    // would paint stale pixels of the neighbouring controls back on every drag.
    snapshotRect = Grow(rect, 1);
    // Without a chart beneath, the snapshot is left to the first Paint, which creates it and fills
    // it at once.
    if (!noChart)
        MakeSnapshotSurface();
    if (imageCache && !fileName.empty()) {
        image = imageCache->GetOrLoad(fileName, stateCount);
        if (image) {
            int32_t iw = 0, ih = 0;
            image->GetSize(&iw, &ih);
            if (iw > 0 && ih > 0) {
                imageLoaded = 1;
                // With selection enabled the image holds the normal and the selected marker side
                // by side: 48 x 24 pixels make a marker of 24 x 24.
                markerWidth = selectionEnabled ? iw / 2 : iw;
                markerHeight = ih;
            }
        }
    }
    ComputeRelativeRect(rect);
    relMarkerWidth = rect.width > 0 ? markerWidth / static_cast<double>(rect.width) : 0;
    relMarkerHeight = rect.height > 0 ? markerHeight / static_cast<double>(rect.height) : 0;
    // The font is scaled against this size, which stays fixed after creation.
    initialRect = rect;
    previousRect = rect;
}

void CtrlPointsObject::OnParentResize(int32_t width, int32_t height, int32_t code) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0) || width <= 0 ||
        height <= 0)
        return;
    // The old rectangle is needed below to carry the points over, so it is kept before the base
    // class moves the view.
    previousRect = rect;
    BaseObject::OnParentResize(width, height, code);
    if (parent->GetHwnd()) {
        if (!noChart) {
            snapshotRect = Grow(rect, 1);
            MakeSnapshotSurface();
        } else {
            // Dropping the snapshot makes the next Paint take a new one at the new size.
            snapshot.reset();
        }
    }
    double area = static_cast<double>(rect.width) * rect.height;
    if (area > 0) {
        // Doubling width and height makes s 0.5, so a font of 8 becomes 16. The division starts
        // from the original font size, so resizes do not build on each other.
        double s = std::sqrt(static_cast<double>(initialRect.width) * initialRect.height / area);
        if (s > 0)
            RebuildFont(static_cast<float>(fontSize / s));
    }
    // Positions include the chart's offset in the frame, so the plain ratio fits when the offset
    // scales alike. With the chart going from x 100, width 200 to x 200, width 400, a point at 150
    // moves to 300 and stays a quarter of the way in.
    if (previousRect.width > 0 && previousRect.height > 0)
        for (CtrlPoint& p : points) {
            p.x = p.x * rect.width / previousRect.width;
            p.y = p.y * rect.height / previousRect.height;
        }
}

void CtrlPointsObject::Refresh() {
    Paint(nullptr);
    InterfaceUI* frame = GetFrame();
    if (!frame || IsParentRedrawLocked() || !frame->GetHwnd())
        return;
    // The area is widened by one marker on each side, so points at the edge are covered too.
    auto mw = static_cast<float>(markerWidth), mh = static_cast<float>(markerHeight);
    plat::Rect r{static_cast<int32_t>(rect.x - mw), static_cast<int32_t>(rect.y - mh),
                 static_cast<int32_t>(std::ceil(rect.Right() + mw)),
                 static_cast<int32_t>(std::ceil(rect.Bottom() + mh))};
    plat::InvalidateRect(frame->GetHwnd(), &r, false);
    plat::UpdateWindow(frame->GetHwnd());
}

// Takes the points off the back buffer by copying the snapshot over them. With a chart beneath,
// Paint takes a new snapshot from the buffer, so this must come first in a drag or the old markers
// would become part of the background.
void CtrlPointsObject::RestoreSnapshot() {
    plat::Surface* back = GetParentDC();
    if (!back || !snapshot || !snapshot->Valid())
        return;
    back->CopyFrom(*snapshot, 0, 0, snapshot->Width(), snapshot->Height(),
                   static_cast<int32_t>(snapshotRect.x), static_cast<int32_t>(snapshotRect.y));
}

// Marks one point as selected, or none for an index out of range, and moves it to the front of
// order; the others follow by index. Selecting 2 of 4 points gives 2, 0, 1, 3. The repaint is left
// out when nothing was selected before and nothing is now.
void CtrlPointsObject::Select(int32_t i) {
    selected = i;
    bool changed = false;
    for (CtrlPoint& p : points) {
        changed = changed || p.selected != 0;
        p.selected = 0;
    }
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = static_cast<int32_t>(k);
    if (InRange(i)) {
        points[static_cast<size_t>(i)].selected = 1;
        changed = true;
        order[0] = i;
        size_t k = 1;
        for (int32_t j = 0; j < static_cast<int32_t>(points.size()); ++j)
            if (j != i)
                order[k++] = j;
    }
    if (changed) {
        RestoreSnapshot();
        Refresh();
    }
}

void CtrlPointsObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    // The base class sees the command first, including the codes handled below.
    BaseObject::Command(cmd);
    switch (cmd->code) {
    case GUI_REDRAW: {
        int32_t flag;
        if (!ReadExact(cmd, &flag))
            return;
        // With 0 the points are drawn into the back buffer but the window is not told to update,
        // which leaves that to the sender.
        if (flag)
            Refresh();
        else
            Paint(nullptr);
        break;
    }
    case GUI_SHOW_ITEM:
    case GUI_SET_POINT_AUTO_HIDE: {
        IndexFlagArgs a;
        if (!ReadExact(cmd, &a) || !InRange(a.index))
            return;
        // The flag is stored without a repaint and shows with the next one.
        CtrlPoint& p = points[static_cast<size_t>(a.index)];
        (cmd->code == GUI_SHOW_ITEM ? p.shown : p.autoHide) = a.flag;
        break;
    }
    case GUI_SET_POINT_LABEL: {
        PointTextArgs a;
        if (!ReadExact(cmd, &a) || !a.text || !InRange(a.index))
            return;
        size_t n = 0;
        // Stops at the terminator or after kPointLabelChars characters, so a text that fills its
        // buffer needs no terminator.
        while (n < kPointLabelChars && a.text[n])
            ++n;
        points[static_cast<size_t>(a.index)].label.assign(a.text, n);
        break;
    }
    case GUI_SHOW_POINT_LABEL: {
        PointFlagArgs a;
        if (!ReadExact(cmd, &a) || !a.flag || !InRange(a.index))
            return;
        points[static_cast<size_t>(a.index)].labelShown = *a.flag;
        break;
    }
    case GUI_SET_POINT: {
        PointValuesArgs a;
        if (!ReadExact(cmd, &a) || !a.values || !InRange(a.index))
            return;
        CtrlPoint& p = points[static_cast<size_t>(a.index)];
        // The first two values are fractions of the chart, with y counted from the bottom: in a
        // chart at y 100 with height 200, 0.25 gives 100 + 0.75 * 200 = 250. The next two are kept
        // as the point's own values, and the last two choose and hold the number that ReadOut
        // prints instead of xValue.
        p.x = static_cast<float>(rect.x + rect.width * a.values[0]);
        p.y = static_cast<float>(rect.y + (1 - a.values[1]) * rect.height);
        p.xValue = static_cast<float>(a.values[2]);
        p.yValue = static_cast<float>(a.values[3]);
        p.hasExtra = static_cast<int32_t>(a.values[4]);
        p.extra = a.values[5];
        break;
    }
    case GUI_SELECT_POINT: {
        int32_t i;
        if (!ReadExact(cmd, &i))
            return;
        // The question is tested before the sign, since other negative values clear the selection.
        // An index past the last point is ignored.
        if (i == kGuiAsk) {
            int32_t answer = selected;
            std::memcpy(cmd->data, &answer, 4);
        } else if (i < 0 || InRange(i)) {
            Select(i < 0 ? -1 : i);
        }
        break;
    }
    case GUI_POINT_AT_CURSOR: {
        int32_t ask;
        if (!ReadExact(cmd, &ask) || ask != kGuiAsk)
            return;
        InterfaceUI* frame = GetFrame();
        plat::Point c;
        if (!frame || !plat::GetCursorPos(&c) || !plat::ScreenToClient(frame->GetHwnd(), &c))
            return;
        // Compares with the bare marker, not the wider hit area, and goes by index rather than by
        // order. When no marker is under the cursor the data keeps kGuiAsk, so the asker can tell.
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].marker.Contains(static_cast<float>(c.x), static_cast<float>(c.y))) {
                auto answer = static_cast<int32_t>(i);
                std::memcpy(cmd->data, &answer, 4);
                break;
            }
        break;
    }
    case GUI_GET_POINT_COLOR: {
        PointColorOutArgs a;
        if (!ReadExact(cmd, &a) || !a.color || !InRange(a.index))
            return;
        *a.color = points[static_cast<size_t>(a.index)].color;
        break;
    }
    case GUI_SET_POINT_COLOR:
    case GUI_SET_POINT_TEXT_COLOR: {
        PointColorArgs a;
        if (!ReadExact(cmd, &a) || !a.request || !InRange(a.index))
            return;
        CtrlPoint& p = points[static_cast<size_t>(a.index)];
        const PointColorRequest& r = *a.request;
        plat::Argb* field;
        plat::Argb fallback;
        if (cmd->code == GUI_SET_POINT_TEXT_COLOR) {
            field = &p.textColor;
            fallback = defaultTextColor;
        } else if (r.selected) {
            field = &p.selectedColor;
            fallback = defaultSelectedColor;
        } else {
            field = &p.color;
            fallback = defaultColor;
        }
        // Colour 0 brings back the default of the field chosen above, so a fully transparent black
        // cannot be set.
        plat::Argb value = r.color == 0 ? fallback : r.color;
        if (value != *field) {
            *field = value;
            if (r.redraw)
                RepaintRect(rect);
        }
        break;
    }
    case GUI_SET_POINT_STYLE: {
        PointStyleArgs a;
        if (!ReadExact(cmd, &a) || !a.request || !InRange(a.index))
            return;
        CtrlPoint& p = points[static_cast<size_t>(a.index)];
        int32_t& field = a.request->selected ? p.selectedStyle : p.style;
        if (field != a.request->style) {
            field = a.request->style;
            if (a.request->redraw)
                RepaintRect(rect);
        }
        break;
    }
    default:
        break;
    }
}

// Collects the visible point views of the frame, this one among them when visible. The frame sends
// input to one view, which passes it on to the others through this list. Without a frame the view
// stands alone.
std::vector<CtrlPointsObject*> CtrlPointsObject::Siblings() {
    std::vector<CtrlPointsObject*> out;
    InterfaceUI* frame = GetFrame();
    if (!frame) {
        out.push_back(this);
        return out;
    }
    for (BaseObject* child : frame->GetChildren())
        if (child->GetType() == kElementCtrlPoints && child->IsVisible())
            if (auto* cp = dynamic_cast<CtrlPointsObject*>(child))
                out.push_back(cp);
    return out;
}

// Starts a drag on the topmost shown point under the mouse and returns its index, or -1 when there
// is none.
int32_t CtrlPointsObject::TryGrab(int32_t x, int32_t y) {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    for (int32_t i : order) {
        CtrlPoint& p = points[static_cast<size_t>(i)];
        if (p.shown != 1 || !p.hit.Contains(fx, fy))
            continue;
        if (InterfaceUI* frame = GetFrame())
            plat::SetCapture(frame->GetHwnd());
        // The distance from the point's centre is kept so the point does not jump to the cursor.
        // Grabbed at 105 with its centre at 102, the offset is 3, and moving the mouse to 125 puts
        // the point at 122.
        dragOffset[0] = fx - p.x;
        dragOffset[1] = fy - p.y;
        dragging = 1;
        lastDrag[0] = x;
        lastDrag[1] = y;
        // Other points that hide themselves are switched off before Select, whose repaint then
        // shows them gone.
        for (size_t j = 0; j < points.size(); ++j)
            if (static_cast<int32_t>(j) != i && points[j].autoHide)
                points[j].shown = 0;
        Select(i);
        RaisePointSelected(i, 1);
        return i;
    }
    return -1;
}

void CtrlPointsObject::OnLButtonDown(int32_t x, int32_t y, uint32_t) {
    for (CtrlPointsObject* view : Siblings()) {
        // The first view that has a point here takes the press. It reports the selection itself,
        // while the button event comes from the view that got the input.
        int32_t i = view->TryGrab(x, y);
        if (i >= 0) {
            RaisePointButton(i, 1);
            return;
        }
        RepaintRect(rect);
    }
    // Nothing grabbed: the frame must not keep the mouse, or a release outside the window
    // would never come back to it.
    plat::ReleaseCapture();
    RaisePointButton(-1, 1);
}

void CtrlPointsObject::OnLButtonUp(int32_t, int32_t, uint32_t) {
    // The release goes to the view that is dragging, wherever the mouse is by then, because the
    // dragged point may have left this view.
    for (CtrlPointsObject* view : Siblings()) {
        if (!view->dragging)
            continue;
        plat::ReleaseCapture();
        view->dragging = 0;
        int32_t index = view->InRange(view->selected) ? view->selected : -1;
        view->RaiseClick(0, index);
        RaisePointButton(view->selected, 0);
        return;
    }
    RaisePointButton(-1, 0);
}

void CtrlPointsObject::OnLButtonDblClk(int32_t x, int32_t y, uint32_t) {
    if (!enabled || !dblClickEnable || !HitTest(x, y))
        return;
    for (int32_t i : order) {
        const CtrlPoint& p = points[static_cast<size_t>(i)];
        if (p.shown == 1 && p.hit.Contains(static_cast<float>(x), static_cast<float>(y))) {
            RaiseDoubleClick(x, y, i);
            return;
        }
    }
    // A double click inside the view but on no shown point is reported with -1.
    RaiseDoubleClick(x, y, -1);
}

// Moves the selected point with the mouse. Returns 1 when the move belongs to a drag, even if
// nothing changed, so OnMouseMove stops there; 0 leaves the move to hovering.
int32_t CtrlPointsObject::DragMove(int32_t x, int32_t y, uint32_t keys) {
    if (!(keys & plat::mk::LButton) || !dragging)
        return 0;
    if ((x == lastDrag[0] && y == lastDrag[1]) || !InRange(selected))
        return 1;
    lastDrag[0] = x;
    lastDrag[1] = y;
    CtrlPoint& p = points[static_cast<size_t>(selected)];
    // The position is not held inside the chart, so the fractions reported below can fall under 0
    // or rise above 1.
    p.x = static_cast<float>(x) - dragOffset[0];
    p.y = static_cast<float>(y) - dragOffset[1];
    // The inverse of the mapping in GUI_SET_POINT: with the chart at x 100 and width 400, a point
    // at 200 reports 0.25. A chart without width or height reports 0.
    double nx = rect.width > 0 ? (p.x - rect.x) / static_cast<double>(rect.width) : 0;
    double ny = rect.height > 0 ? 1 - (p.y - rect.y) / static_cast<double>(rect.height) : 0;
    // Raised before the repaint, so a new position that the receiver sets during the call is what
    // gets drawn.
    RaisePointMoved(selected, nx, ny, static_cast<int32_t>(keys));
    RestoreSnapshot();
    Refresh();
    return 1;
}

// Finds the topmost point under the mouse, shows points that hide themselves when the mouse
// reaches them and hides them when it has left. The walk ends at the first hit, so points further
// down the order keep their state. The flags change here without a repaint.
void CtrlPointsObject::Hover(int32_t x, int32_t y) {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    for (int32_t i : order) {
        CtrlPoint& p = points[static_cast<size_t>(i)];
        if (!p.hit.Contains(fx, fy)) {
            if (p.shown == 1 && p.autoHide)
                p.shown = 0;
            continue;
        }
        if (p.shown == 0 && p.autoHide)
            p.shown = 1;
        if (p.shown) {
            hovered = i;
            RaiseHoverChange(0, &hovered, 0);
        } else {
            RaiseHoverChange(0, &hovered, 0);
            RaiseHoverChange(1, nullptr, 0);
            hovered = -1;
        }
        return;
    }
    RaiseHoverChange(1, nullptr, 0);
    hovered = -1;
}

int32_t CtrlPointsObject::OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
    for (CtrlPointsObject* view : Siblings()) {
        // A drag ends the round, so views later in the list neither hover nor report while a point
        // is moved.
        if (view->DragMove(x, y, keys))
            return 1;
        if (view->mouseMoveEvents)
            view->RaiseMouseMove(x, y, static_cast<int32_t>(keys));
        else
            view->Hover(x, y);
    }
    return 1;
}

void CtrlPointsObject::OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) {
    InterfaceUI* frame = GetFrame();
    plat::Point p{x, y};
    // The wheel position arrives in screen coordinates, unlike the other mouse calls, and must be
    // converted before it is compared with the hit areas.
    if (!frame || !plat::ScreenToClient(frame->GetHwnd(), &p))
        return;
    for (int32_t i : order) {
        const CtrlPoint& pt = points[static_cast<size_t>(i)];
        if (pt.shown != 0 && pt.hit.Contains(static_cast<float>(p.x), static_cast<float>(p.y))) {
            // The whole index, not its low byte: a panel with more than 256 points reads it right.
            int32_t index = i;
            RaiseWheel(p.x, p.y, wParam, &index, 0);
            return;
        }
    }
}

void CtrlPointsObject::OnMouseLeave() {
    InterfaceUI* frame = GetFrame();
    // A drag goes on past the view's edge: the frame keeps the mouse until the release.
    if (!frame || frame->GetFocusView() != this || dragging)
        return;
    plat::ReleaseCapture();
    // With a point selected the view keeps the focus even after the mouse has gone.
    if (selected < 0)
        frame->SetFocusView(nullptr);
}

// Gives the number beside a distance marker with two decimals: the extra value when the point has
// one, otherwise its x value. 3.14159 reads 3.14.
std::string CtrlPointsObject::ReadOut(int32_t i) const {
    if (!InRange(i))
        return {};
    const CtrlPoint& p = points[static_cast<size_t>(i)];
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", p.hasExtra ? p.extra : static_cast<double>(p.xValue));
    return text;
}

void CtrlPointsObject::Paint(const plat::RectF*) {
    InterfaceUI* frame = GetFrame();
    plat::Surface* back = GetParentDC();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || frame->GetType() != kElementInterface || !frame->IsVisible() || !back ||
        !canvas)
        return;
    // Nothing repaints the background when no chart lies beneath, so the clean pixels are saved
    // once and put back on each paint, which wipes off the old points.
    if (noChart) {
        if (!snapshot) {
            snapshotRect = Grow(rect, 1);
            MakeSnapshotSurface();
            if (snapshot)
                snapshot->CopyFrom(*back, static_cast<int32_t>(snapshotRect.x),
                                   static_cast<int32_t>(snapshotRect.y), snapshot->Width(),
                                   snapshot->Height(), 0, 0);
        }
        if (snapshot) {
            plat::RectF src{0, 0, static_cast<float>(snapshot->Width()),
                            static_cast<float>(snapshot->Height())};
            plat::RectF dst{std::trunc(rect.x), std::trunc(rect.y), std::ceil(rect.width),
                            std::ceil(rect.height)};
            back->StretchFrom(*snapshot, src, dst, plat::Interpolation::Bilinear);
        }
    } else if (snapshot) {
        // With a chart beneath, the background may have changed since the last paint, so it is
        // saved anew. This has to happen before the first marker is drawn.
        snapshot->CopyFrom(*back, static_cast<int32_t>(snapshotRect.x), static_cast<int32_t>(snapshotRect.y),
                           snapshot->Width(), snapshot->Height(), 0, 0);
    }
    bool antiAlias = canvas->AntiAlias();
    canvas->SetAntiAlias(true);
    // The clip leaves a border of one pixel untouched on each side of the chart.
    canvas->SetClip(plat::RectF{rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2});
    float pw = GetMarkerWidth(), ph = GetMarkerHeight();
    auto m = static_cast<float>(margin);
    placedLabels.clear();
    // Every marker first, then the labels, each where it covers no other label and no marker:
    // drawn point by point, a label lay under the next point's marker or over the last one.
    for (CtrlPoint& p : points) {
        // The rectangles are set for hidden points as well: Hover needs the hit area of a point
        // that hides itself in order to show it again. They must be complete before labels are
        // placed, as a label is tested against the other points' markers.
        p.marker = plat::RectF{p.x - pw / 2, p.y - ph / 2, pw, ph};
        p.hit = Grow(p.marker, m);
        p.labelDrawn = false;
    }
    // Runs through order from the back, so the point that hit tests try first ends up on top. The
    // selected point is left for the end.
    for (size_t k = 0; k < order.size(); ++k) {
        int32_t i = order[order.size() - 1 - k];
        CtrlPoint& p = points[static_cast<size_t>(i)];
        if (p.shown == 1 && i != selected)
            DrawPoint(*canvas, p, false, pw, ph, false);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        int32_t i = order[order.size() - 1 - k];
        CtrlPoint& p = points[static_cast<size_t>(i)];
        // Image markers carry no labels; a distance marker draws its own.
        if (p.shown != 1 || i == selected || !p.labelShown || p.style == kDistanceMarker ||
            (imageLoaded && image) || !plat::Intersect(p.marker, rect, nullptr))
            continue;
        // labelFormat is shared by the whole view, and DrawLabel both measures and draws with it,
        // so the alignment has to be set before each call.
        labelFormat.align = p.style == kBilliardBall ? plat::TextAlign::Center : plat::TextAlign::Near;
        DrawLabel(*canvas, p, p.style, pw, ph, false);
    }
    if (InRange(selected) && points[static_cast<size_t>(selected)].shown == 1)
        DrawPoint(*canvas, points[static_cast<size_t>(selected)], true, pw, ph);
    canvas->ResetClip();
    // The canvas belongs to the frame, so it gets its former smoothing mode back.
    canvas->SetAntiAlias(antiAlias);
}

void CtrlPointsObject::DrawPoint(plat::Canvas& canvas, CtrlPoint& p, bool isSelected, float pw, float ph,
                                 bool withLabel) {
    // A marker wholly outside the chart is skipped, together with its label.
    if (!plat::Intersect(p.marker, rect, nullptr))
        return;
    bool selectedLook = selectionEnabled && isSelected;
    if (imageLoaded && image) {
        plat::RectF src{0, 0, static_cast<float>(markerWidth), static_cast<float>(markerHeight)};
        image->Draw(IsParentResizeEnabled() != 0, canvas, selectedLook ? 1 : 0, &src, &p.marker);
        return;
    }
    int32_t style = p.style;
    plat::Argb c = p.color;
    if (selectedLook) {
        style = p.selectedStyle;
        // A colour set for the point itself wins over the selection colour; only a point still in
        // the default colour changes when selected.
        if (c == defaultColor)
            c = p.selectedColor;
    }
    labelFormat.align =
        style == kBilliardBall || style == kDistanceMarker ? plat::TextAlign::Center : plat::TextAlign::Near;
    float cx = p.x, cy = p.y;
    plat::Pen pen(c, 2);
    // In the calls below one of dx and dy is zero, and the other points from the tip to the open
    // ends. At an upper tip a positive dy gives a head pointing up; a negative one gives a head
    // pointing down.
    auto arrow = [&](plat::PointF tip, float dx, float dy) {
        // Two strokes from the tip back along (dx, dy) and out to both sides.
        if (dx == 0) {
            canvas.DrawLine(pen, tip, plat::PointF{tip.x - pw / 2, tip.y + dy});
            canvas.DrawLine(pen, tip, plat::PointF{tip.x + pw / 2, tip.y + dy});
        } else {
            canvas.DrawLine(pen, tip, plat::PointF{tip.x + dx, tip.y - ph / 2});
            canvas.DrawLine(pen, tip, plat::PointF{tip.x + dx, tip.y + ph / 2});
        }
    };
    auto ring = [&] {
        float rw = kRingScale * pw, rh = kRingScale * ph;
        canvas.DrawEllipse(pen, plat::RectF{cx - rw / 2, cy - rh / 2, rw, rh});
    };
    switch (style) {
    case kCircle:
        canvas.FillEllipse(c, p.marker);
        break;
    case kSquare:
        canvas.FillRectangle(c, p.marker);
        break;
    case kBilliardBall:
        canvas.DrawEllipse(pen, p.marker);
        break;
    // The point is the lower tip of a small wedge, with a line running three marker widths to the
    // left. A box at its end holds the label, and the read-out stands above the line between box
    // and wedge.
    case kDistanceMarker: {
        plat::Pen thin(c, 1);
        canvas.FillClosedCurve(c, {{cx, cy}, {cx + pw / 4, cy - ph / 2}, {cx - pw / 4, cy - ph / 2}});
        canvas.DrawLine(thin, {cx, cy}, {cx - 3 * pw, cy});
        canvas.DrawRectangle(thin, plat::RectF{cx - 4 * pw, cy - ph, pw, ph});
        labelFormat.lineAlign = plat::TextAlign::Center; // and it stays so, for every later label
        if (p.labelShown && !p.label.empty())
            canvas.DrawString(Utf16ToUtf8(p.label), font,
                              plat::RectF{cx - 4 * pw - 3, cy - ph + 1.5f, pw + 6, ph}, labelFormat,
                              p.textColor);
        // The index comes from the address, so p has to be an element of points and not a copy.
        canvas.DrawString(ReadOut(static_cast<int32_t>(&p - points.data())), font,
                          plat::RectF{cx - 3 * pw, cy - ph + 0.5f, 3 * pw, ph}, labelFormat, p.textColor);
        auto m = static_cast<float>(margin);
        // The hit area is widened to take in line and box, so the marker can be grabbed by either.
        // With pw 10, ph 20, margin 2 and the point at (100, 100), it runs from (58, 78) to (102,
        // 102).
        p.hit = plat::RectF{cx - 4 * pw - m, cy - ph - m, 4 * pw + 2 * m, ph + 2 * m};
        // Returns past the common label code, since the label is already drawn in its box.
        return;
    }
    case kNordSudOvestEst: {
        float lx = 1.5f * pw, ly = 1.5f * ph;
        canvas.DrawLine(pen, {cx, cy}, {cx, cy - ly});
        canvas.DrawLine(pen, {cx, cy}, {cx, cy + ly});
        canvas.DrawLine(pen, {cx, cy}, {cx - lx, cy});
        canvas.DrawLine(pen, {cx, cy}, {cx + lx, cy});
        arrow({cx, cy - ly}, 0, ph / 2);
        arrow({cx, cy + ly}, 0, -ph / 2);
        arrow({cx - lx, cy}, pw / 2, 0);
        arrow({cx + lx, cy}, -pw / 2, 0);
        break;
    }
    case kArrowNordSud:
        canvas.DrawLine(pen, {cx, cy - ph / 4}, {cx, cy - 1.5f * ph});
        canvas.DrawLine(pen, {cx, cy + ph / 4}, {cx, cy + 1.5f * ph});
        arrow({cx, cy - ph / 4}, 0, -ph / 2);
        arrow({cx, cy + ph / 4}, 0, ph / 2);
        break;
    case kCircleRing:
        canvas.FillEllipse(c, p.marker);
        ring();
        break;
    case kBarSelector:
        // The line spans the chart's height, and the two side arms leave a gap of half a marker
        // width around the point.
        canvas.DrawLine(pen, {cx, rect.y + 1}, {cx, rect.Bottom() - 1});
        canvas.DrawLine(pen, {cx - pw / 4, cy}, {cx - 1.5f * pw, cy});
        canvas.DrawLine(pen, {cx + pw / 4, cy}, {cx + 1.5f * pw, cy});
        arrow({cx - pw / 4, cy}, -pw / 2, 0);
        arrow({cx + pw / 4, cy}, pw / 2, 0);
        break;
    case kSquareRing:
        canvas.FillRectangle(c, p.marker);
        ring();
        break;
    default:
        break;
    }
    if (p.labelShown && withLabel)
        DrawLabel(canvas, p, style, pw, ph, isSelected);
}

void CtrlPointsObject::DrawLabel(plat::Canvas& canvas, CtrlPoint& p, int32_t style, float pw, float,
                                 bool isSelected) {
    if (p.label.empty())
        return;
    std::string text = Utf16ToUtf8(p.label);
    // The measured size depends on the alignment too, so both alignments are added to the text as
    // key. The cache is emptied once it holds more than 256 entries, which bounds it when labels
    // change all the time.
    std::string key = text;
    key += static_cast<char>('0' + static_cast<int>(labelFormat.align));
    key += static_cast<char>('0' + static_cast<int>(labelFormat.lineAlign));
    auto known = labelSizes.find(key);
    if (known == labelSizes.end()) {
        if (labelSizes.size() > 256)
            labelSizes.clear();
        known = labelSizes.emplace(key, canvas.MeasureString(text, font, 0, labelFormat)).first;
    }
    const plat::SizeF size = known->second;
    if (size.width <= 0)
        return;
    float w = std::ceil(size.width), h = size.height;
    // A ball carries its label inside the marker, so it needs no search for a free place and does
    // not hold one against other labels.
    if (style == kBilliardBall) {
        p.labelBox = p.marker;
    } else {
        float x;
        if (style == kNordSudOvestEst) {
            // Lies one marker width further left than a centred label, off the upright arrow: with
            // the marker at 100, pw 12 and w 30, x is 79 instead of 91.
            x = p.marker.x - (w + pw) / 2;
        } else {
            // Centres the label on the marker and then pushes it back inside the chart's sides:
            // with the right edge at 300, a label 30 wide that would start at 290 starts at 270.
            x = p.marker.x + (pw - w) / 2;
            if (x < rect.x)
                x = rect.x + 1;
            if (x + size.width > rect.Right())
                x = rect.Right() - w;
        }
        // A gap keeps the label clear of the marker and of the curve through it.
        float y =
            p.marker.y - std::ceil(style == kCircleRing || style == kSquareRing ? h * 1.3f : h) - kLabelGap;
        // Above is the first choice: a marker at y 50 and a label 10 high give 50 - 10 - 4 = 36,
        // or 33 for the ring styles, whose ring reaches past the marker. Without room there, the
        // label goes below.
        if (y < rect.y)
            y = p.marker.Bottom() + 2 + kLabelGap;
        p.labelBox = plat::RectF{x, y, w + 1, std::ceil(h)};
        // Points close together would print their labels over each other or over their
        // markers: a label that meets a label already drawn or another point's marker moves
        // above it, or below it when the plot has no room above. One that finds no free place
        // is left out, unless its point is the selected one, which is drawn over the rest.
        auto backdrop = [](const plat::RectF& b) {
            // The same offsets as the backdrop painted at the end; the two must stay alike, or
            // labels found free would still touch.
            return plat::RectF{b.x - 2.5f, b.y - 0.5f, b.width + 4, b.height};
        };
        auto meets = [](const plat::RectF& a, const plat::RectF& b) {
            // Rectangles that merely share an edge do not count as meeting.
            return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
        };
        bool free = false;
        // The number of tries is limited because a label can be sent up by one obstacle and down
        // again by the next without end. The place reached by the eighth move is not tested and
        // counts as not free.
        for (int moves = 0; moves < 8 && !free; ++moves) {
            const plat::RectF mine = backdrop(p.labelBox);
            const plat::RectF* met = nullptr;
            for (const plat::RectF& b : placedLabels)
                if (meets(mine, backdrop(b))) {
                    met = &b;
                    break;
                }
            if (!met)
                for (const CtrlPoint& q : points)
                    if (&q != &p && q.shown == 1 && meets(mine, q.marker)) {
                        met = &q.marker;
                        break;
                    }
            if (!met) {
                free = true;
                break;
            }
            // For an obstacle at y 36 and a label 10 high, the new y is 25; if that lies above the
            // chart, the label goes one pixel under the obstacle. met points into placedLabels or
            // points, so neither may change inside this loop.
            const float above = met->y - p.labelBox.height - 1;
            p.labelBox.y = above >= rect.y ? above : met->Bottom() + 1;
        }
        // labelDrawn stays false for a label left out, as Paint reset it beforehand.
        if (!free && !isSelected)
            return;
        placedLabels.push_back(p.labelBox);
    }
    // A label whose upper left corner was pushed out of the chart is not drawn, though its box
    // stays in placedLabels for the rest of this paint.
    if (rect.Contains(p.labelBox.x, p.labelBox.y)) {
        p.labelDrawn = true;
        // Curves may pass under a label: a backdrop of the plot's colour keeps it legible.
        if (style != kBilliardBall)
            canvas.FillRectangle(kLabelBackdrop, plat::RectF{p.labelBox.x - 2.5f, p.labelBox.y - 0.5f,
                                                             p.labelBox.width + 4, p.labelBox.height});
        canvas.DrawString(text, font, p.labelBox, labelFormat, p.textColor);
    }
}

} // namespace toolkit
