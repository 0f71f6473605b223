// The chart object: creation, tool buttons, saved copies of the picture, accessors, data
// sets, labels, the peak timer and teardown.

#include "analyzer/chart/chart_window.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "analyzer/chart/chart_button.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

namespace analyzer {

namespace {

constexpr uint32_t kChartWindowStyle = 0x56000000;  // child, visible, clip siblings and children
// Differs from kChartWindowStyle in one bit only, 0x10000000, the visible flag.
constexpr uint32_t kHiddenButtonStyle = 0x46000000; // the same, hidden
constexpr uint32_t kClassStyle = 0x000B;            // vertical and horizontal redraw, double clicks
constexpr size_t kClassNameMax = 254;

// A character height in pixels of a size in points on the chart's 96-dpi screen.
int32_t PointsToPixels(int32_t points) {
    // Adding 36, half the divisor, rounds to the nearest pixel: 10 points give (960 + 36) / 72 =
    // 13 and 8 points give (768 + 36) / 72 = 11. The product is 64 bits wide so that a large size
    // can't overflow.
    return static_cast<int32_t>((static_cast<int64_t>(points) * kChartDpi + 36) / 72);
}

plat::Font MakeFont(const ChartFontSpec& spec) {
    plat::Font f;
    // The length is bounded because a face name may fill its whole array and leave no terminator.
    // An empty face selects Arial.
    f.family = spec.face[0] ? std::string(spec.face, strnlen(spec.face, sizeof spec.face)) : "Arial";
    // A size of 0 points comes out as 0 pixels and a negative one below that, so both are raised
    // to 1.
    f.size = static_cast<float>(std::max(PointsToPixels(spec.size), 1));
    f.unit = plat::FontUnit::Pixel;
    return f;
}

} // namespace

ChartStyle DefaultChartStyle() {
    ChartStyle s;
    // The colours set here are greys with three equal bytes, so they look the same whichever end
    // of the value holds red.
    s.backgroundColour = 0x262626;
    s.plotColour = 0x1D1D1D;
    s.titleColour = 0xE8E8E8;
    s.axisTextColour = 0xA6A6A6;
    s.messageColour = 0xE8E8E8;
    s.frameColour = 0x4A4A4A;
    s.frameWidth = 1;
    s.gridColour = 0x3A3A3A;
    s.titleFontSpec.size = 10;
    s.tickFontSpec.size = 8;
    s.axisTitleFontSpec.size = 9;
    s.messageFontSpec.size = 10;
    return s;
}

ChartWindow::ChartWindow(plat::Hwnd parent, const ChartStyle* chartStyle, int32_t x, int32_t y, int32_t width,
                         int32_t height, float fraction, const char* name)
    : parentWindow(parent), style(chartStyle), plotFraction(fraction) {
    // One fallback serves every chart created without a style and lives until the program ends. A
    // caller's style is kept as a pointer, not copied, so it has to outlive the chart's use of it.
    static const ChartStyle fallback = DefaultChartStyle();
    if (!style)
        style = &fallback;
    titleFont = MakeFont(style->titleFontSpec);
    xTickFont = MakeFont(style->tickFontSpec);
    yTickFont = xTickFont;
    axisTitleFont = MakeFont(style->axisTitleFontSpec);
    verticalTitleFont = axisTitleFont;
    messageFont = MakeFont(style->messageFontSpec);
    readoutFont.family = "Times New Roman";
    readoutFont.size = 12; // a 14-pixel cell
    readoutFont.unit = plat::FontUnit::Pixel;
    buttonFont = readoutFont;

    // At most 254 characters of the name are used, and a null name becomes an empty one.
    className = name ? std::string(name, strnlen(name, kClassNameMax)) : std::string();
    plat::WindowClass cls;
    cls.name = className;
    cls.style = kClassStyle;
    cls.proc = &ChartWindow::ChartWindowProc;
    cls.cursor = plat::LoadCursor(plat::idc::Arrow);
    plat::WindowClass existing;
    // When registration fails, a class already known under this name is accepted instead, so
    // several charts can be created with the same class name.
    bool haveClass = plat::RegisterClass(cls) || plat::GetClassInfo(className, &existing);
    if (haveClass) {
        // The new handle isn't stored in `window` here. `this` travels along as the creation
        // parameter, and the member has to be filled while the creation messages are handled,
        // because the legend button below already uses it as its parent.
        plat::Hwnd created = plat::CreateWindowEx(0, className, "", kChartWindowStyle, x, y, width, height,
                                                  parentWindow, 0, this);
        if (created) {
            plat::ShowWindow(created, plat::sw::Show);
            plat::UpdateWindow(created);
        } else {
            // Creation can fail after its first messages have already set the member, so it is
            // cleared and GetChartWindow() reports 0.
            window = 0;
        }
    }
    // The button starts 21 pixels inside the plot's right edge and is 12 wide, which leaves a gap
    // of 9. It is created hidden.
    legendButton =
        CreateChartButton(window, "5", kHiddenButtonStyle, plotRect.right - 21, plotRect.top + 11, 12, 12);
    legendExpanded = 1;
}

ChartWindow::~ChartWindow() {
    // The sets go while the window still exists, because removing the last one that holds peaks
    // also stops the timer on that window.
    RemoveAllDataSets();
    // These are the ids the title and unit setters below give their labels: 1 title, 2 x unit, 3 y
    // unit, 4 x axis title, 5 y axis title, 7 corner title. Labels left after this loop were added
    // through AddLabel and are deleted next.
    for (int32_t id : {1, 2, 3, 4, 5, 7})
        RemoveLabel(id);
    for (CQXGraphLabel* label : labels)
        delete label;
    labels.clear();
    // The presenting target holds server resources made on the window: it goes first.
    target_.reset();
    if (window) {
        // Destroying a window sends it further messages. With the user data cleared first, they
        // can't reach this half-destroyed object through it.
        plat::SetWindowUserData(window, 0);
        plat::DestroyWindow(window); // its buttons go with it
    }
    window = 0;
    zoomInButton = zoomOutButton = homeButton = zoomModeButton = measureModeButton = panModeButton = 0;
    whiteModeButton = legendButton = 0;
    canvas_.reset();
}

// ---- tool buttons and saved copies ----

void ChartWindow::CreateToolButtons() {
    // EnableMouseTools writes the same flag, so it can be set without any button having been
    // created.
    toolButtonsCreated = 1;
    plat::Rect top = topRegion.Bounds();
    plat::Rect plot = plotRegion.Bounds();
    constexpr uint32_t push = kChartWindowStyle;
    constexpr uint32_t toggle = kChartWindowStyle | kButtonPushLikeCheck;
    // The positions come from the regions, so the layout has to be computed first. Buttons are 20
    // wide: zoom out, home and zoom in fill 10 to 70, and after a gap of 10 the three mode toggles
    // fill 80 to 140.
    int32_t y = top.top + 10;
    zoomInButton = CreateChartButton(window, "+", push, top.left + 50, y, 20, 20);
    zoomOutButton = CreateChartButton(window, "-", push, top.left + 10, y, 20, 20);
    homeButton = CreateChartButton(window, "O", push, top.left + 30, y, 20, 20);
    panModeButton = CreateChartButton(window, ">", toggle, top.left + 80, y, 20, 20);
    measureModeButton = CreateChartButton(window, "M", toggle, top.left + 100, y, 20, 20);
    zoomModeButton = CreateChartButton(window, "Z", toggle, top.left + 120, y, 20, 20);
    // Matches the initial state of the members, where measureMode and panMode are both 0.
    CheckButton(zoomModeButton, true);
    whiteModeButton = CreateChartButton(window, "W", push, plot.right - 20, y, 20, 20);
}

void ChartWindow::SaveDragBackground() {
    dragDC = backDC.Clone();
}

void ChartWindow::SaveCursorBackground() {
    cursorDC = backDC.Clone();
}

void ChartWindow::SetMeasureMode(int32_t on) {
    measureMode = on;
    if (on) {
        SaveCursorBackground();
        // An empty area means no read-out has been drawn yet, so there is nothing to restore if
        // the mode is switched off straight away.
        cursorArea = plat::Rect{};
        return;
    }
    if (!cursorArea.Empty() && cursorDC.Valid())
        CopyArea(cursorDC, cursorArea);
    Invalidate(&cursorArea);
}

// ---- accessors ----

std::vector<CQXGraph2DData*> ChartWindow::GetDataSets() const {
    // The caller gets a copy of the list, but the sets still belong to the chart. A pointer from
    // it dangles once its set is removed.
    return dataSets;
}

// All four pointers are written without a check, here and in GetHomeRange, so none may be null.
void ChartWindow::GetViewRange(double* x0, double* x1, double* y0, double* y1) const {
    *x0 = viewRange[0];
    *x1 = viewRange[1];
    *y0 = viewRange[2];
    *y1 = viewRange[3];
}

void ChartWindow::GetHomeRange(double* x0, double* x1, double* y0, double* y1) const {
    *x0 = homeRange[0];
    *x1 = homeRange[1];
    *y0 = homeRange[2];
    *y1 = homeRange[3];
}

plat::Rect ChartWindow::GetLegendRect(int32_t index) const {
    // Index -1 stands for the whole legend, and other indexes for the swatch of one data set. An
    // index outside the list gives an empty rectangle.
    if (index == -1)
        return legendRect;
    if (index < 0 || static_cast<size_t>(index) >= dataSets.size())
        return plat::Rect{};
    return dataSets[static_cast<size_t>(index)]->legendSwatch;
}

// ---- data sets ----

int32_t ChartWindow::AddDataSet(const char* name, int32_t capacity, uint32_t colour, int32_t penStyle,
                                int32_t penWidth, int32_t marker, int32_t peakMode) {
    // The set takes the graph type in force at this moment. The chart owns it from here on, and
    // its index is its place in dataSets, so removing an earlier set moves it down by one.
    auto* set = new CQXGraph2DData(name, capacity, graphType, peakMode);
    set->owner = this;
    set->SetStyle(colour, penStyle, penWidth, marker);
    dataSets.push_back(set);
    RebuildDrawOrder();
    // Without a window there is nothing for the timer to tick on.
    if (peakMode != 0 && peakTimer == 0 && window)
        peakTimer = plat::SetTimer(window, kPeakTimerId, kPeakTimerPeriodMs);
    return 0;
}

int32_t ChartWindow::RemoveDataSet(uint32_t index) {
    // The index is unsigned, so a negative value passed by a caller turns into a huge one and is
    // refused here. The result is 0 whether or not a set was removed.
    if (dataSets.empty() || index >= dataSets.size())
        return 0;
    delete dataSets[index];
    dataSets.erase(dataSets.begin() + index);
    // drawOrder holds indexes into dataSets, so it must be rebuilt after the erase or it would
    // still name a set past the end.
    RebuildDrawOrder();
    // A set with a yPeak array still needs the timer, which therefore stops only when the last
    // such set is gone.
    bool peaks = std::any_of(dataSets.begin(), dataSets.end(), [](auto* s) { return !s->yPeak.empty(); });
    if (!peaks && peakTimer != 0) {
        plat::KillTimer(window, kPeakTimerId);
        peakTimer = 0;
    }
    // A cursor on a set that went away moves to the first set.
    if (cursorSet >= static_cast<int32_t>(dataSets.size())) {
        cursorSet = 0;
        cursorIndex = 0;
    }
    return 0;
}

int32_t ChartWindow::RemoveAllDataSets() {
    // Going from the back keeps the remaining indexes valid, since each erase takes the last
    // element. The test comes before the decrement, so an empty list never wraps the unsigned
    // counter.
    for (size_t i = dataSets.size(); i-- > 0;)
        RemoveDataSet(static_cast<uint32_t>(i));
    return 0;
}

// Fills drawOrder with set indexes sorted by key. Keys 5, 1, 5 give drawOrder 1, 0, 2 and
// orderKeys 1, 5, 5. It has to run after each change to the list or to a key.
void ChartWindow::RebuildDrawOrder() {
    size_t n = dataSets.size();
    orderKeys.assign(n, 0);
    drawOrder.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        orderKeys[i] = dataSets[i]->orderKey;
    std::iota(drawOrder.begin(), drawOrder.end(), 0);
    // Stable, so sets with equal keys keep their order of addition.
    std::stable_sort(drawOrder.begin(), drawOrder.end(),
                     [this](int32_t a, int32_t b) { return orderKeys[size_t(a)] < orderKeys[size_t(b)]; });
    // This must come last: the comparison above looks keys up by set index, which works only while
    // orderKeys is unsorted. Afterwards orderKeys[i] belongs to the set drawOrder[i].
    std::sort(orderKeys.begin(), orderKeys.end());
}

void ChartWindow::OnPeakTimer() {
    for (CQXGraph2DData* set : dataSets) {
        if (set->peakCounters.empty())
            continue;
        // The count can be set larger than the capacity, so the loop stops at the smaller of the
        // two.
        int32_t n = std::min(set->count, set->capacity);
        for (int32_t i = 0; i < n; ++i)
            set->peakCounters[static_cast<size_t>(i)] -= 1;
    }
}

namespace {
// Runs f on the set at index, or does nothing when there is no such set. The setters below thus
// ignore a bad index, and the getters return the value they preset.
template <typename F> void WithSet(const std::vector<CQXGraph2DData*>& sets, int32_t index, F f) {
    if (index >= 0 && static_cast<size_t>(index) < sets.size())
        f(*sets[static_cast<size_t>(index)]);
}
} // namespace

void ChartWindow::SetDataSetVisible(int32_t index, int32_t value) {
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { s.visible = value; });
}
void ChartWindow::SetDataSetColour(int32_t index, uint32_t colour) {
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { s.colour = colour; });
}
void ChartWindow::SetDataSetPenStyle(int32_t index, int32_t penStyle) {
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { s.penStyle = penStyle; });
}
void ChartWindow::SetDataSetPenWidth(int32_t index, int32_t width) {
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { s.penWidth = width; });
}
void ChartWindow::SetDataSetMarker(int32_t index, int32_t marker) {
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { s.marker = marker; });
}
void ChartWindow::SetDataSetOrder(int32_t index, int32_t key) {
    if (index < 0 || static_cast<size_t>(index) >= dataSets.size())
        return;
    dataSets[static_cast<size_t>(index)]->orderKey = key;
    // The draw order is worked out from copies of the keys, so a new key has no effect until the
    // tables are rebuilt.
    RebuildDrawOrder();
}
void ChartWindow::RequestPeakReset(int32_t index) {
    WithSet(dataSets, index, [](CQXGraph2DData& s) {
        // Only raises a flag on a set that holds peaks; the peak values themselves aren't touched
        // here.
        if (s.peakMode != 0)
            s.resetRequested = 1;
    });
}
int32_t ChartWindow::GetDataSetVisible(int32_t index) const {
    int32_t v = -1;
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { v = s.visible; });
    return v;
}
uint32_t ChartWindow::GetDataSetColour(int32_t index) const {
    // 0 is returned for a missing set but is also the colour black, so the result alone can't tell
    // the two apart.
    uint32_t v = 0;
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { v = s.colour; });
    return v;
}
int32_t ChartWindow::GetDataSetOrder(int32_t index) const {
    int32_t v = -1;
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { v = s.orderKey; });
    return v;
}

int32_t ChartWindow::SetDataSetValues(int32_t index, double* xs, double* x1s, double* ys, int32_t n) {
    // -1 means there is no such set; otherwise the set's own result is passed on.
    int32_t r = -1;
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { r = s.SetValues(xs, x1s, ys, n); });
    return r;
}

int32_t ChartWindow::SetDataSetY(int32_t index, double* ys) {
    int32_t r = -1;
    WithSet(dataSets, index, [&](CQXGraph2DData& s) { r = s.SetY(ys); });
    return r;
}

int32_t ChartWindow::SetDataSetPoints(int32_t index, const void* first, double* ys, int32_t n) {
    int32_t r = -1;
    WithSet(dataSets, index, [&](CQXGraph2DData& s) {
        if (graphType != 2) {
            // Here `first` has to point to doubles. The const is cast away only because SetXY
            // takes a plain pointer.
            r = s.SetXY(static_cast<double*>(const_cast<void*>(first)), ys, n);
            return;
        }
        // The texts go into cells of the new count, so the count is set first.
        s.count = n;
        // Results are combined with a bitwise or, so 0 means every step returned 0. The preset -1
        // must be cleared first, since or-ing anything into it would leave -1.
        r = 0;
        auto* texts = static_cast<const char* const*>(first);
        for (int32_t i = 0; i < n; ++i)
            r |= s.SetPointText(i, texts ? texts[i] : "");
        r |= s.SetCategoryValues(ys, n);
    });
    return r;
}

int32_t ChartWindow::UpdateAllPeaks() {
    // The result is that of the last set, or 0 when there are no sets.
    int32_t r = 0;
    for (CQXGraph2DData* set : dataSets)
        r = set->UpdatePeaks();
    return r;
}

// ---- labels ----

int32_t ChartWindow::AddLabel(const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t placement, int32_t id, uint32_t align) {
    if (!text)
        return -1;
    // The chart owns the label. Ids aren't checked for duplicates, and RemoveLabel and FindLabel
    // act on the oldest label with a given id.
    labels.push_back(new CQXGraphLabel(text, x, y, width, height, placement, id, align));
    return 0;
}

int32_t ChartWindow::RemoveLabel(int32_t id) {
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        if ((*it)->id == id) {
            delete *it;
            labels.erase(it);
            // Returning at once matters, because the erase has invalidated the iterator. A result
            // of 1 means no label had the id.
            return 0;
        }
    }
    return 1;
}

// The label stays the chart's property. Setting a title or unit again replaces its label object,
// so a pointer obtained earlier is then no longer valid.
CQXGraphLabel* ChartWindow::FindLabel(int32_t id) {
    for (CQXGraphLabel* label : labels)
        if (label->id == id)
            return label;
    return nullptr;
}

// Replaces the label with this id by a new one sized to its text. A null text still adds a label,
// with an empty string.
int32_t ChartWindow::BuiltInLabel(const char* text, int32_t id, uint32_t align, const plat::Font& font,
                                  int32_t x, int32_t y, bool rotated) {
    plat::Point size = MeasureTextPx(text ? text : "", font);
    RemoveLabel(id);
    // Text turned by a quarter needs its measured sides exchanged: 80 by 12 becomes 12 by 80.
    if (rotated)
        std::swap(size.x, size.y);
    // The id is passed twice, once as the placement and once as the id.
    AddLabel(text ? text : "", x, y, size.x, size.y, id, id, align);
    return 0;
}

int32_t ChartWindow::SetTitle(const char* text) {
    // Positions are worked out from the layout at the time of the call, here and in the setters
    // below, so the regions and plotRect must be computed first.
    plat::Rect t = topRegion.Bounds();
    // Centres the title over the plot, not the window. With a top region 800 wide, margins of 60
    // and 40 and the plot starting at 60, x is 400 + 60 - 50 = 410, the middle of 60 to 760.
    return BuiltInLabel(text, 1, 15, titleFont, t.Width() / 2 + plotRect.left - (margins[0] + margins[1]) / 2,
                        plotRect.top - t.Height() / 2, false);
}

int32_t ChartWindow::SetCornerTitle(const char* text) {
    plat::Rect t = topRegion.Bounds();
    // Sits at the same height as the title but is anchored at the plot's right edge.
    return BuiltInLabel(text, 7, 14, titleFont, plotRect.right, plotRect.top - t.Height() / 2, false);
}

int32_t ChartWindow::SetXAxisTitle(const char* text) {
    plat::Rect b = bottomRegion.Bounds();
    return BuiltInLabel(text, 4, 15, axisTitleFont, b.Width() / 2 + plotRect.left,
                        b.Height() / 2 + plotRect.bottom, false);
}

int32_t ChartWindow::SetXUnit(const char* text) {
    plat::Rect b = bottomRegion.Bounds();
    // The unit shares the axis title's height and lies a third of the right margin beyond the
    // plot: 20 pixels for a margin of 60.
    return BuiltInLabel(text, 2, 15, xTickFont, margins[1] / 3 + plotRect.right,
                        b.Height() / 2 + plotRect.bottom, false);
}

int32_t ChartWindow::SetYAxisTitle(const char* text) {
    plat::Rect l = leftRegion.Bounds();
    // The only built-in label drawn rotated, hence the `true` that makes BuiltInLabel exchange
    // width and height.
    return BuiltInLabel(text, 5, 15, verticalTitleFont, plotRect.left - l.Width() / 2,
                        l.Height() / 2 + plotRect.top, true);
}

int32_t ChartWindow::SetYUnit(const char* text) {
    plat::Rect l = leftRegion.Bounds();
    // Uses the same x as the y axis title, but lies above the plot by a third of the top margin.
    return BuiltInLabel(text, 3, 15, yTickFont, plotRect.left - l.Width() / 2, plotRect.top - margins[2] / 3,
                        false);
}

} // namespace analyzer
