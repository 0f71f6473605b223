#pragma once
// ChartObject: the view of "Chart" elements. It draws data series (lines, filled areas,
// groups of bars) inside its rectangle in the value system of its x and y ranges; axes and
// grid belong to the frame's background picture beneath. It keeps a copy of the frame's
// back buffer under its rectangle and puts it back before every paint, so curves redraw
// without the frame redrawing.
//
// Values are in chart units: with the logarithmic axis the series' x values are already
// base-10 logarithms; only the range (description and command 21) gives x in linear units.
//
// A range that cannot be drawn (ends equal, not finite, or the logarithm of a value not
// above 0) leaves the chart blank: no series is drawn and pixel-to-value answers nothing,
// so no infinity or NaN reaches the drawing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/surface.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

// One data series. The value and pixel arrays hold capacity + 3 points (the data and the
// three points that close a filled area); the capacity never changes.
struct ChartSeries {
    // Kind bits: bit 0 line, bit 1 fill down to 0, bit 2 fill down to y start; 8 alone: bars.
    static constexpr int32_t kLine = 1, kFillToZero = 2, kFillToStart = 4, kBars = 8;
    // Dash values beyond the five pen styles: custom patterns in pen widths.
    static constexpr int32_t kDash66 = 20, kDash25 = 21;

    int32_t id = 0;
    int32_t capacity = 0;
    int32_t count = 0;       // data points (bars for a bar series)
    int32_t closedCount = 0; // count + 3
    std::vector<plat::PointF> values;
    std::vector<plat::PointF> pixels;
    std::vector<plat::RectF> bars;
    std::vector<int32_t> flags; // highlight flag per bar
    plat::Argb lineColor = 0;
    plat::Argb fillColor = 0;
    plat::Argb highlightColor = 0;
    float lineWidth = 1;
    int32_t dash = 0;
    std::u16string name;
    int32_t kind = 0;
    int32_t shown = 1;
    // Counts the changes to what the series draws (data, colours, width, kind), so a paint can
    // tell a series drawn as before from one that changed.
    uint64_t revision = 0;

    bool IsBars() const { return kind == kBars; }
    // Sets the closing points' y values for the kind and the chart's y start.
    void CloseOutline(float yStart);
};

class ChartObject : public BaseObject {
public:
    ChartObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                const GuiElement& element);
    ~ChartObject() override;

    static ObjectsWnd* Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element);

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void Refresh() override;
    void Paint(const plat::RectF* clip) override;

    // ---- for tests and the controller's queries ----
    float GetXStart() const { return xStart; }
    float GetXEnd() const { return xEnd; }
    float GetYStart() const { return yStart; }
    float GetYEnd() const { return yEnd; }
    int32_t IsLogX() const { return logX; }
    int32_t GetTopSeries() const { return topSeries; }
    // Whether the ranges can be drawn (see the file comment).
    bool HasUsableRange() const;
    const ChartSeries* FindSeries(int32_t seriesId) const;
    size_t SeriesCount() const { return series.size(); }
    // The pixel position of a value point, as the paint maps it.
    plat::PointF ValueToPixel(float x, float y) const;
    // How many fill calls the last paint made for bars (tests count them).
    int32_t GetLastBarFillCalls() const { return lastBarFillCalls; }

private:
    ChartSeries* Find(int32_t seriesId);
    void AddSeries(const GuiCommand* cmd);
    void SetData(ChartSeries& s, const double* x, const double* y, int32_t n);
    void SetRange(int32_t logFlag, int32_t axis, float x0, float x1, float y0, float y1);
    void DrawSeries(plat::Canvas& canvas, ChartSeries& s, bool solid);
    void MapPoints(ChartSeries& s, int32_t n);
    // A series added, removed or replaced: no earlier paint can be reused.
    void ForgetPaints();

    // One series as a paint drew it: which, at which revision, in the solid pen of the top one.
    struct Drawn {
        const ChartSeries* series;
        uint64_t revision;
        bool solid;
        bool operator==(const Drawn&) const = default;
    };
    // What places the series in the rectangle; a layer is good only for the same.
    struct Mapping {
        plat::RectF rect;
        float xStart, xEnd, yStart, yEnd;
        bool operator==(const Mapping&) const = default;
    };

    float xStart = 1.3424227f; // log10(22)
    float xEnd = 4.3424227f;   // log10(22000)
    float yStart = -24;
    float yEnd = 24;
    int32_t logX = 1;
    int32_t topSeries = -1;
    std::unique_ptr<plat::Surface> background;
    plat::RectF backgroundRect;
    // The background with the first series of the paint order drawn on it (layerSeries): a
    // paint whose order begins with the same series at the same revisions starts from it and
    // draws only the rest. It holds the series that were drawn as before by the last paint,
    // as an edit mostly changes the same few series again.
    std::unique_ptr<plat::Surface> layer;
    std::vector<Drawn> layerSeries;
    Mapping layerMapping{};
    bool layerValid = false;
    std::vector<Drawn> lastPainted, paintOrder;
    std::vector<std::unique_ptr<ChartSeries>> series; // in the order added

    // Mapping of the current paint.
    float mapLeft = 0, mapBottom = 0, mapSx = 0, mapSy = 0;
    std::vector<plat::PointF> scratch; // the points of one line or bar group
    std::vector<plat::RectF> barScratch;
    int32_t lastBarFillCalls = 0;
};

} // namespace toolkit
