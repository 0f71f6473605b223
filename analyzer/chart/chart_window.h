#pragma once
// ChartWindow: the analyzer library's self-contained 2-D chart control. A child window that
// draws data sets of doubles (curves, bars, markers or band bars) against an x and a y axis,
// with ticks, grid, tick labels, text labels, a legend, a row of tool buttons (zoom, home,
// pan, measure, white mode) and a white drawing mode for printing.
//
// Everything is drawn into a back picture (`backDC`) that the paint handler copies to the
// screen; the zoom rectangle, cursor read-out and drag line are removed again by copying the
// touched area back from saved copies of it. The chart lives on the thread that created its
// window, and every operation runs there. Nothing redraws on its own: the owner calls Redraw
// after changing data or style.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyzer/chart/chart_data.h"
#include "analyzer/chart/chart_style.h"
#include "platform/draw/canvas.h"
#include "platform/draw/region.h"
#include "platform/draw/surface.h"
#include "platform/draw/text.h"
#include "platform/window/types.h"

namespace plat {
class WindowTarget;
}

namespace analyzer {

// Messages of the chart window.
inline constexpr uint32_t kChartRefreshMessage = 1001;
inline constexpr uint32_t kChartWhiteModeNotify = 0x8002; // to the parent: wParam = white mode
inline constexpr uintptr_t kPeakTimerId = 199;
inline constexpr uint32_t kPeakTimerPeriodMs = 200;
// Text metrics follow a 96-dpi screen, so layouts are the same on every display.
inline constexpr int32_t kChartDpi = 96;

// A tick mark as a pixel segment; all zero counts as empty.
struct TickSegment {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool Empty() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }
};

// The selected drawing state of the back picture that the Parts' painters share.
struct ChartPen {
    uint32_t colour = 0; // colour reference
    int32_t width = 1;
    int32_t style = kPenSolid;
};

// The text of a y tick label: large values with k, M or G; graph type 5 prints every tick
// but the last one negated.
std::string YTickLabel(int32_t graphType, const std::string& format, double value, bool last);

class ChartWindow {
public:
    // Creates the window at once; GetChartWindow() is 0 when it could not be created.
    ChartWindow(plat::Hwnd parent, const ChartStyle* style, int32_t x, int32_t y, int32_t width,
                int32_t height, float plotFraction, const char* className);
    ~ChartWindow();
    ChartWindow(const ChartWindow&) = delete;
    ChartWindow& operator=(const ChartWindow&) = delete;

    static plat::LResult ChartWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l);

    // ---- object and window ----
    void CreateToolButtons();
    void SaveDragBackground();
    void SaveCursorBackground();
    void SetMeasureMode(int32_t on);
    plat::Hwnd GetChartWindow() const { return window; }
    plat::Hwnd GetParentWindow() const { return parentWindow; }
    plat::Surface* GetBackDC() { return backDC.Valid() ? &backDC : nullptr; }
    std::vector<CQXGraph2DData*> GetDataSets() const;
    void GetViewRange(double* x0, double* x1, double* y0, double* y1) const;
    void GetHomeRange(double* x0, double* x1, double* y0, double* y1) const;
    int32_t GetRefreshMode() const { return refreshMode; }
    plat::Rect GetLegendRect(int32_t index) const;
    // Graph types 1 to 5; choose it before the first data set is added.
    void SetGraphType(int32_t type) { graphType = type; }

    // ---- axis ranges and ticks ----
    int32_t Reset();
    int32_t SetViewRange(double x0, double x1, double y0, double y1);
    int32_t ComputeTicks(double xLow, double xHigh, double yLow, double yHigh);
    int32_t ComputeCategoryTicks(double yLow, double yHigh);
    int32_t ComputeBandTicks(double xLow, double xHigh, double yLow, double yHigh);
    int32_t ComputeCurveTicks(double xLow, double xHigh, double yLow, double yHigh);
    int32_t SetTicks(const double* xs, int32_t xCount, const char* xFormat, const double* ys, int32_t yCount,
                     const char* yFormat);
    int32_t SetYTicks(int32_t categoryCount, const double* ys, int32_t yCount, const char* yFormat);
    int32_t ComputeTickMarks(int32_t xMinor, int32_t yMinor);
    double GetXAxisMin(bool value) const;
    double GetXAxisMax(bool value) const;
    double GetYAxisMin(bool value) const;
    double GetYAxisMax(bool value) const;
    double GetYAxisMinRaw() const { return yAxisMin; }
    double GetXUnitsPerPixel(bool logarithmic) const;
    double GetYUnitsPerPixel(bool logarithmic) const;

    // ---- painting ----
    int32_t Paint();
    void PaintFrame();
    void DrawGrid();
    void DrawTickMarks();
    void DrawCategoryLabels();
    void DrawAxisLabels();
    void DrawTextLabels();
    void DrawLegend();
    int32_t SelectFramePen();

    // ---- data sets and labels ----
    int32_t AddDataSet(const char* name, int32_t capacity, uint32_t colour, int32_t penStyle,
                       int32_t penWidth, int32_t marker, int32_t peakMode);
    int32_t RemoveDataSet(uint32_t index);
    int32_t RemoveAllDataSets();
    int32_t AddLabel(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t placement,
                     int32_t id, uint32_t align);
    int32_t RemoveLabel(int32_t id);
    CQXGraphLabel* FindLabel(int32_t id);
    void SetDataSetVisible(int32_t index, int32_t value);
    void SetDataSetColour(int32_t index, uint32_t colour);
    void SetDataSetPenStyle(int32_t index, int32_t style);
    void SetDataSetPenWidth(int32_t index, int32_t width);
    void SetDataSetMarker(int32_t index, int32_t marker);
    void SetDataSetOrder(int32_t index, int32_t key);
    void RequestPeakReset(int32_t index);
    int32_t GetDataSetVisible(int32_t index) const;
    uint32_t GetDataSetColour(int32_t index) const;
    int32_t GetDataSetOrder(int32_t index) const;
    int32_t SetDataSetValues(int32_t index, double* xs, double* x1s, double* ys, int32_t n);
    int32_t SetDataSetY(int32_t index, double* ys);
    // Graph type 2: first is a list of count texts (const char**; null: every text empty);
    // otherwise the x array (double*).
    int32_t SetDataSetPoints(int32_t index, const void* first, double* ys, int32_t n);
    int32_t UpdateAllPeaks();
    int32_t SetTitle(const char* text);
    int32_t SetCornerTitle(const char* text);
    int32_t SetXUnit(const char* text);
    int32_t SetYUnit(const char* text);
    int32_t SetXAxisTitle(const char* text);
    int32_t SetYAxisTitle(const char* text);
    // One peak-timer tick: every held peak's counter counts down.
    void OnPeakTimer();

    // ---- layout and data drawing ----
    int32_t ComputeLayout();
    int32_t BuildRegions();
    int32_t ComputeScale();
    int32_t ComputeOffsets();
    int32_t XToPixel(double v) const;
    int32_t YToPixel(double v) const;
    double PixelToX(int32_t p) const;
    double PixelToY(int32_t p) const;
    int32_t Redraw(int32_t show);
    int32_t DrawCurves();
    int32_t DrawBars();
    int32_t DrawMarkers();
    int32_t DrawBands();
    void Attach(plat::Hwnd hwnd);
    void OnSize(plat::Hwnd hwnd);
    void OnPaint(const plat::Rect& paintRect);
    void ShowGrid(uint8_t on) { gridVisible = on; }
    void ShowTickMarks(uint8_t on) { tickMarksVisible = on; }
    void ShowLegend(uint8_t on);
    void SetExtendShortSets(uint8_t on) { extendShortSets = on; }
    void SetLogX(uint8_t on) { xLogarithmic = on; }
    void SetLogY(uint8_t on) { yLogarithmic = on; }
    void SetMinimumMargins(double left, double right, double top, double bottom);
    int32_t SetAxisRange(double x0, double x1, double y0, double y1);

    // ---- window procedure, mouse tools and read-outs ----
    void SetHomeRange(double x0, double x1, double y0, double y1);
    void GoHome();
    void EnableMouseTools(uint8_t on) { toolButtonsCreated = on; }
    void DrawCursor(int32_t setIndex, int32_t pointIndex);
    void EndDrag();
    void EraseZoomRect();
    void OnCommand(plat::WParam w, plat::Hwnd button);
    void OnKeyDown(uint32_t key);
    void OnLButtonDown(uint32_t keys, plat::Point p);
    void OnMouseMove(uint32_t keys, plat::Point p);
    void OnLButtonUp();
    void OnMouseLeave();

    // ---- state (named as the chart's records name them) ----
    plat::Hwnd window = 0;
    plat::Hwnd parentWindow = 0;
    plat::Surface backDC, zoomDC, cursorDC, dragDC; // invalid: none
    plat::Font titleFont, xTickFont, yTickFont, axisTitleFont, verticalTitleFont, messageFont, readoutFont;
    plat::Font buttonFont;
    plat::Region plotRegion, bottomRegion, leftRegion, topRegion, rightRegion;
    plat::Hwnd zoomInButton = 0, zoomOutButton = 0, homeButton = 0, zoomModeButton = 0, measureModeButton = 0,
               panModeButton = 0, whiteModeButton = 0;
    plat::Rect legendRect;
    plat::Hwnd legendButton = 0;
    int32_t legendExpanded = 0;
    uint8_t resizedInLoop = 0, movedInLoop = 0, inSizeMove = 0;
    int32_t refreshMode = 1;
    const ChartStyle* style = nullptr;
    int32_t graphType = 0;
    std::vector<CQXGraph2DData*> dataSets;
    std::list<CQXGraphLabel*> labels;
    double requestedRange[4] = {0, 0, 0, 0};
    double xAxisMin = 0, xAxisMax = 0, xUnitsPerPixel = 0;
    double yAxisMin = 0, yAxisMax = 0, yUnitsPerPixel = 0;
    int32_t xPixelOffset = 0, yPixelOffset = 0;
    int32_t xTickCount = 0, yTickCount = 0;
    std::vector<double> xTicks, yTicks;
    int32_t xMinorCount = 0, yMinorCount = 0;
    std::vector<TickSegment> xTickMarks, yTickMarks;
    std::string xTickFormat, yTickFormat; // empty: none
    int32_t margins[4] = {0, 0, 0, 0};    // left, right, top, bottom
    double minMarginFactors[4] = {5.0, 5.0, 5.0, 5.0};
    std::string className;
    double viewRange[4] = {0, 0, 0, 0};
    double homeRange[4] = {0, 0, 0, 0};
    // Mouse tools.
    int32_t zoomRect[4] = {0, 0, 0, 0};
    int32_t zooming = 0;
    int32_t dragging = 0;
    int32_t measureMode = 0;
    plat::Rect cursorArea;
    plat::Rect dragArea;
    uint8_t toolButtonsCreated = 0;
    plat::Point panAnchor;
    plat::Point dragAnchorPixel;
    double dragAnchorValue[2] = {0, 0};
    int32_t panMode = 0;
    int32_t panning = 0;
    double panSnapshot[6] = {0, 0, 0, 0, 0, 0};
    uintptr_t peakTimer = 0;
    int32_t xTickLength = 1, yTickLength = 1, xLabelGap = 0, yLabelGap = 0;
    std::vector<int32_t> orderKeys, drawOrder;
    int32_t cursorSet = 0, cursorIndex = 0;
    plat::Point lastMouse{-1, -1};
    plat::Rect plotRect;
    uint8_t whiteMode = 0;
    uint8_t gridVisible = 0;
    uint8_t tickMarksVisible = 1, legendVisible = 0, extendShortSets = 0;
    uint8_t xLogarithmic = 0, yLogarithmic = 0;
    double plotFraction = 0.8;
    // Whether texts fill their box with the background colour (the back picture's mode).
    bool opaqueText = true;

private:
    void RebuildDrawOrder();
    void ResizeBackDC(int32_t width, int32_t height);
    plat::Rect ClientRect() const;
    plat::Canvas& Canvas();
    // Drawing primitives with the pixel rules of the Parts' drawing calls.
    void FillRectPx(uint32_t colourRef, const plat::Rect& r);
    void FillArgb(plat::Argb colour, const plat::Rect& r);
    void LinePx(const ChartPen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void PolylinePx(const ChartPen& pen, const std::vector<plat::PointF>& points);
    void EllipsePx(const ChartPen& pen, uint32_t brushColour, int32_t l, int32_t t, int32_t r, int32_t b,
                   bool fill = true);
    void RectanglePx(const ChartPen& pen, const plat::Rect& r);
    void BlendOver(const plat::Surface& image, int32_t x, int32_t y);
    void DrawEnvelope(const ChartPen& pen, const std::vector<plat::Point>& env, size_t used);
    void FrameOutline(const plat::Rect& r);
    // Text with its box's top-left at (x, y); returns its size.
    plat::Point TextOut(const std::string& text, const plat::Font& font, int32_t x, int32_t y,
                        uint32_t colour, uint32_t background);
    void DrawTextBox(const std::string& text, const plat::Font& font, const plat::Rect& box, int alignment,
                     uint32_t colour, uint32_t background);
    plat::Point MeasureTextPx(const std::string& text, const plat::Font& font) const;
    void CopyArea(const plat::Surface& from, const plat::Rect& r);
    void Invalidate(const plat::Rect* r);
    void DrawFramePen();
    int32_t BuiltInLabel(const char* text, int32_t id, uint32_t align, const plat::Font& font, int32_t x,
                         int32_t y, bool rotated);
    void DrawReadout(const std::string& text, int32_t tx, int32_t ty, int32_t px, int32_t py, uint32_t colour,
                     plat::Rect* box);
    void CheckButton(plat::Hwnd button, bool on);
    bool IsChecked(plat::Hwnd button) const;
    ChartPen FramePen() const;
    uint32_t PlotColour() const;
    uint32_t BackgroundColour() const;

    // Rendered texts by text, font and colour: laying text out is the costly part of a redraw,
    // and a chart draws the same labels again and again.
    struct TextImage {
        plat::Surface image;
        plat::Point size;
    };
    const TextImage& RenderText(const std::string& text, const plat::Font& font, uint32_t colour) const;
    mutable std::unordered_map<std::string, TextImage> textCache_;

    std::unique_ptr<plat::Canvas> canvas_;
    std::unique_ptr<plat::WindowTarget> target_;
    ChartPen selectedPen_; // the pen the frame painters draw with
};

} // namespace analyzer
