#include "toolkit/views/chart_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/canvas.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"

namespace toolkit {

namespace {

// Series larger than this are refused: the arrays are allocated at once.
constexpr int32_t kMaxCapacity = 1 << 22;
// Mapped coordinates are kept inside this bound so a wild value cannot upset the rasteriser;
// far outside the view, the clip hides the difference.
constexpr float kPixelBound = 1.0e5f;

// How far (in pixels, up or down) a dropped point of a line may lie from the straight piece
// drawn instead: below the coarse anti-aliasing grid the series are drawn on.
constexpr float kLineTolerance = 1.0f / 16;

// Copies a polyline into out without the points that lie within kLineTolerance of the straight
// piece between their neighbours kept. A curve sampled about once per pixel is mostly runs of
// nearly straight, short pieces; each piece is an edge of its own to the rasteriser, which
// spends far more on many short, nearly level edges than on the few long ones that draw the
// same. Only points that move right of the last one kept are dropped.
void Simplify(const plat::PointF* p, size_t n, std::vector<plat::PointF>& out) {
    out.clear();
    if (n == 0)
        return;
    out.push_back(p[0]);
    size_t a = 0; // the last point kept
    // The slopes from a that pass every point after it within the tolerance.
    float lo = -HUGE_VALF, hi = HUGE_VALF;
    for (size_t k = 1; k < n; ++k) {
        float dx = p[k].x - p[a].x;
        const bool fits = dx > 0 && (p[k].y - p[a].y) / dx >= lo && (p[k].y - p[a].y) / dx <= hi;
        if (!fits && k - 1 > a) {
            a = k - 1;
            out.push_back(p[a]);
            lo = -HUGE_VALF, hi = HUGE_VALF;
            dx = p[k].x - p[a].x;
        }
        if (dx > 0) {
            const float dy = p[k].y - p[a].y;
            lo = std::max(lo, (dy - kLineTolerance) / dx);
            hi = std::min(hi, (dy + kLineTolerance) / dx);
        } else if (a != k) {
            a = k;
            out.push_back(p[a]);
            lo = -HUGE_VALF, hi = HUGE_VALF;
        }
    }
    if (a != n - 1)
        out.push_back(p[n - 1]);
}

float Bound(float v) {
    // fmax turns NaN into the lower bound.
    return std::fmin(std::fmax(v, -kPixelBound), kPixelBound);
}

plat::Pen SeriesPen(const ChartSeries& s, bool solid) {
    plat::Pen pen(s.lineColor, s.lineWidth > 0 && std::isfinite(s.lineWidth) ? s.lineWidth : 1.0f);
    if (solid)
        return pen;
    if (s.dash == ChartSeries::kDash66) {
        pen.dash = plat::DashStyle::Custom;
        pen.customDashes = {6, 6};
    } else if (s.dash == ChartSeries::kDash25) {
        pen.dash = plat::DashStyle::Custom;
        pen.customDashes = {2, 5};
    } else if (s.dash >= 1 && s.dash <= 4) {
        pen.dash = static_cast<plat::DashStyle>(s.dash);
    }
    return pen;
}

} // namespace

void ChartSeries::CloseOutline(float yStart) {
    if (IsBars() || count < 1 || count + 2 >= static_cast<int32_t>(values.size()))
        return;
    float base = 0, last = 0;
    if (kind & kFillToStart) {
        base = yStart;
        last = values[0].y;
    } else if (kind & kFillToZero) {
        last = values[0].y;
    }
    values[static_cast<size_t>(count)].y = base;
    values[static_cast<size_t>(count) + 1].y = base;
    values[static_cast<size_t>(count) + 2].y = last;
}

ChartObject::ChartObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                         const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    if (const ChartProps* p = element.Props<ChartProps>()) {
        logX = p->logAxisX;
        xStart = p->rangeXY[0];
        xEnd = p->rangeXY[1];
        yStart = p->rangeXY[2];
        yEnd = p->rangeXY[3];
        if (logX) {
            // The logarithm of a missing range (0) is no number: the chart stays blank until
            // command 21 gives it a range.
            xStart = xStart > 0 ? std::log10(xStart) : 0;
            xEnd = xEnd > 0 ? std::log10(xEnd) : 0;
        }
    }
}

ChartObject::~ChartObject() = default;

ObjectsWnd* ChartObject::Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                const GuiElement& element) {
    return new ChartObject(imageCache, host, element.id, parent, element);
}

bool ChartObject::HasUsableRange() const {
    return std::isfinite(xStart) && std::isfinite(xEnd) && std::isfinite(yStart) && std::isfinite(yEnd) &&
           xStart != xEnd && yStart != yEnd;
}

ChartSeries* ChartObject::Find(int32_t seriesId) {
    for (auto& s : series)
        if (s->id == seriesId)
            return s.get();
    return nullptr;
}

const ChartSeries* ChartObject::FindSeries(int32_t seriesId) const {
    return const_cast<ChartObject*>(this)->Find(seriesId);
}

void ChartObject::OnCreate() {
    if (parent && parent->GetHwnd())
        ComputeRelativeRect(rect);
}

void ChartObject::OnParentResize(int32_t width, int32_t height, int32_t code) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    BaseObject::OnParentResize(width, height, code);
    background.reset();
    ForgetPaints();
}

void ChartObject::ForgetPaints() {
    layerValid = false;
    layerSeries.clear();
    lastPainted.clear();
}

void ChartObject::OnLButtonDown(int32_t x, int32_t y, uint32_t keys) {
    if (enabled && HitTest(x, y))
        RaiseClick(0, static_cast<int32_t>(keys));
}

void ChartObject::Refresh() {
    Paint(nullptr);
    InterfaceUI* frame = GetFrame();
    if (!frame || IsParentRedrawLocked() || !frame->GetHwnd())
        return;
    plat::Rect r{static_cast<int32_t>(rect.x - 2), static_cast<int32_t>(rect.y - 2),
                 static_cast<int32_t>(std::ceil(rect.Right() + 2)),
                 static_cast<int32_t>(std::ceil(rect.Bottom() + 2))};
    plat::InvalidateRect(frame->GetHwnd(), &r, false);
    plat::UpdateWindow(frame->GetHwnd());
}

void ChartObject::AddSeries(const GuiCommand* cmd) {
    AddSeriesArgs a;
    if (!ReadExact(cmd, &a) || a.capacity < 0 || a.capacity > kMaxCapacity)
        return;
    auto s = std::make_unique<ChartSeries>();
    s->id = a.seriesId;
    s->capacity = a.capacity;
    size_t points = static_cast<size_t>(a.capacity) + 3;
    s->values.assign(points, plat::PointF{});
    s->pixels.assign(points, plat::PointF{});
    s->bars.assign(static_cast<size_t>(a.capacity), plat::RectF{});
    s->flags.assign(static_cast<size_t>(a.capacity), 0);
    s->count = a.capacity;
    s->closedCount = a.capacity + 3;
    s->fillColor = a.fillColor;
    s->lineColor = a.lineColor;
    s->highlightColor = a.fillColor;
    s->lineWidth = a.lineWidth;
    s->dash = a.dashStyle;
    s->name = a.name && a.name[0] ? std::u16string(a.name) : std::u16string(u"UNNAMED_SET");
    s->kind = a.kind;
    s->CloseOutline(yStart);
    series.push_back(std::move(s));
    ForgetPaints();
}

void ChartObject::SetData(ChartSeries& s, const double* x, const double* y, int32_t n) {
    if (s.IsBars()) {
        // Two corner points a bar, held in the capacity + 3 value points; more bars than
        // that are cut off rather than written past the array.
        int32_t most = std::min(s.capacity, (s.capacity + 3) / 2);
        n = std::clamp(n, 0, most);
        bool changed = s.count != n;
        s.count = n;
        for (int32_t i = 0; i < 2 * n; ++i) {
            plat::PointF& v = s.values[static_cast<size_t>(i)];
            const plat::PointF was = v;
            if (x)
                v.x = static_cast<float>(x[i]);
            if (y)
                v.y = static_cast<float>(y[i]);
            changed = changed || !(v.x == was.x && v.y == was.y);
        }
        if (changed)
            ++s.revision;
        return;
    }
    if (n < 1)
        return;
    n = std::min(n, s.capacity); // more points than the series holds: cut to its capacity
    bool changed = s.count != n;
    s.count = n;
    s.closedCount = n + 3;
    auto un = static_cast<size_t>(n);
    // A curve set again to the values it has draws as before: only a change counts.
    auto set = [&changed](float& to, double value) {
        const auto f = static_cast<float>(value);
        changed = changed || !(to == f);
        to = f;
    };
    if (x) {
        for (size_t i = 0; i < un; ++i)
            set(s.values[i].x, x[i]);
        s.values[un].x = s.values[un - 1].x;
        s.values[un + 1].x = s.values[0].x;
        s.values[un + 2].x = s.values[0].x;
    }
    if (y) {
        for (size_t i = 0; i < un; ++i)
            set(s.values[i].y, y[i]);
        s.CloseOutline(yStart);
    }
    if (changed)
        ++s.revision;
}

void ChartObject::SetRange(int32_t logFlag, int32_t axis, float x0, float x1, float y0, float y1) {
    if (axis == 0 || axis == 2) {
        if (logFlag && (!(x0 > 0) || !(x1 > 0))) {
            // No logarithm: the x range stays as it was.
        } else {
            logX = logFlag;
            xStart = logFlag ? std::log10(x0) : x0;
            xEnd = logFlag ? std::log10(x1) : x1;
        }
    }
    if (axis == 1 || axis == 2) {
        yStart = y0;
        yEnd = y1;
    }
    if (axis >= 0 && axis <= 2)
        for (auto& s : series)
            s->CloseOutline(yStart);
}

void ChartObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    BaseObject::Command(cmd);
    switch (cmd->code) {
    case GUI_REDRAW: {
        int32_t flag;
        if (!ReadExact(cmd, &flag))
            return;
        if (flag)
            Refresh();
        else
            Paint(nullptr);
        break;
    }
    case GUI_ADD_SERIES:
        AddSeries(cmd);
        break;
    case GUI_REMOVE_SERIES: {
        int32_t sid;
        if (!ReadExact(cmd, &sid))
            return;
        auto it = std::find_if(series.begin(), series.end(), [&](const auto& s) { return s->id == sid; });
        if (it != series.end())
            series.erase(it);
        ForgetPaints();
        break;
    }
    case GUI_REMOVE_ALL_SERIES:
        series.clear();
        ForgetPaints();
        break;
    case GUI_SET_SERIES_DATA: {
        SeriesDataArgs a;
        if (!ReadExact(cmd, &a))
            return;
        if (ChartSeries* s = Find(a.seriesId))
            SetData(*s, a.x, a.y, a.count);
        break;
    }
    case GUI_SET_SERIES_KIND: {
        SeriesIntArgs a;
        if (!ReadExact(cmd, &a) || !a.value)
            return;
        if (ChartSeries* s = Find(a.seriesId)) {
            s->kind = *a.value;
            s->CloseOutline(yStart);
            ++s->revision;
        }
        break;
    }
    case GUI_SET_RANGE: {
        RangeArgs a;
        if (ReadExact(cmd, &a))
            SetRange(a.logX, a.axis, a.xMin, a.xMax, a.yMin, a.yMax);
        break;
    }
    case GUI_SHOW_ITEM: {
        IndexFlagArgs a;
        if (!ReadExact(cmd, &a))
            return;
        if (ChartSeries* s = Find(a.index))
            s->shown = a.flag;
        break;
    }
    case GUI_GET_SERIES_SHOWN: {
        SeriesShownArgs a;
        if (!ReadExact(cmd, &a))
            return;
        if (ChartSeries* s = Find(a.seriesId)) {
            a.shown = s->shown;
            std::memcpy(cmd->data, &a, sizeof a);
        }
        break;
    }
    case GUI_SET_SERIES_LINE_COLOR:
    case GUI_SET_SERIES_FILL_COLOR: {
        SeriesColorArgs a;
        if (!ReadExact(cmd, &a) || !a.color)
            return;
        if (ChartSeries* s = Find(a.seriesId)) {
            (cmd->code == GUI_SET_SERIES_LINE_COLOR ? s->lineColor : s->fillColor) = *a.color;
            ++s->revision;
        }
        break;
    }
    case GUI_SET_SERIES_WIDTH: {
        SeriesWidthArgs a;
        if (!ReadExact(cmd, &a) || !a.width)
            return;
        if (ChartSeries* s = Find(a.seriesId)) {
            s->lineWidth = *a.width;
            ++s->revision;
        }
        break;
    }
    case GUI_SET_TOP_SERIES: {
        int32_t sid;
        if (ReadExact(cmd, &sid))
            topSeries = sid;
        break;
    }
    case GUI_GET_SERIES_POINTS: {
        SeriesPointsArgs a;
        if (!ReadExact(cmd, &a))
            return;
        if (ChartSeries* s = Find(a.seriesId)) {
            a.points = s->values.data();
            a.count = s->count;
            std::memcpy(cmd->data, &a, sizeof a);
        }
        break;
    }
    case GUI_PIXEL_TO_VALUE: {
        float p[2];
        if (cmd->size != 8 || !cmd->data)
            return;
        std::memcpy(p, cmd->data, sizeof p);
        if (!HasUsableRange() || rect.width <= 0 || rect.height <= 0)
            return;
        float v[2] = {xStart + (p[0] - rect.x) / rect.width * (xEnd - xStart),
                      yEnd - (p[1] - rect.y) / rect.height * (yEnd - yStart)};
        std::memcpy(cmd->data, v, sizeof v);
        break;
    }
    case GUI_SET_SERIES_HIGHLIGHTS: {
        SeriesHighlightArgs a;
        if (!ReadExact(cmd, &a))
            return;
        if (ChartSeries* s = Find(a.seriesId)) {
            s->highlightColor = a.color;
            if (a.flags)
                std::copy_n(a.flags, std::min(s->count, s->capacity), s->flags.begin());
            ++s->revision;
        }
        break;
    }
    default:
        break;
    }
}

plat::PointF ChartObject::ValueToPixel(float x, float y) const {
    float sx = rect.width / (xEnd - xStart), sy = rect.height / (yEnd - yStart);
    return plat::PointF{Bound(rect.x + (x - xStart) * sx), Bound(rect.Bottom() - (y - yStart) * sy)};
}

void ChartObject::MapPoints(ChartSeries& s, int32_t n) {
    for (size_t i = 0, e = static_cast<size_t>(n); i < e; ++i) {
        const plat::PointF& v = s.values[i];
        s.pixels[i] =
            plat::PointF{Bound(mapLeft + (v.x - xStart) * mapSx), Bound(mapBottom - (v.y - yStart) * mapSy)};
    }
}

void ChartObject::DrawSeries(plat::Canvas& canvas, ChartSeries& s, bool solid) {
    if (s.IsBars()) {
        // A new series counts its capacity as bars before any data: never more corners
        // than the value array holds.
        int32_t n = std::min(s.count, (s.capacity + 3) / 2);
        if (n < 1)
            return;
        MapPoints(s, 2 * n);
        bool anyFlag = false;
        for (int32_t i = 0; i < n; ++i) {
            const plat::PointF& a = s.pixels[2 * static_cast<size_t>(i)];
            const plat::PointF& b = s.pixels[2 * static_cast<size_t>(i) + 1];
            s.bars[static_cast<size_t>(i)] = plat::RectF{std::min(a.x, b.x), std::min(a.y, b.y),
                                                         std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
            anyFlag = anyFlag || s.flags[static_cast<size_t>(i)] != 0;
        }
        // Unflagged bars in the fill colour, then the flagged ones in the highlight colour.
        for (int pass = 0; pass < (anyFlag ? 2 : 1); ++pass) {
            barScratch.clear();
            for (int32_t i = 0; i < n; ++i)
                if ((s.flags[static_cast<size_t>(i)] != 0) == (pass == 1))
                    barScratch.push_back(s.bars[static_cast<size_t>(i)]);
            if (barScratch.empty())
                continue;
            ++lastBarFillCalls;
            for (const plat::RectF& r : barScratch)
                canvas.FillRectangle(pass == 1 ? s.highlightColor : s.fillColor, r);
        }
        return;
    }
    if (s.count < 1)
        return;
    if (s.kind & (ChartSeries::kFillToZero | ChartSeries::kFillToStart)) {
        MapPoints(s, s.closedCount);
        Simplify(s.pixels.data(), static_cast<size_t>(s.count), scratch);
        scratch.insert(scratch.end(), s.pixels.begin() + s.count, s.pixels.begin() + s.closedCount);
        canvas.FillPolygon(s.fillColor, scratch, plat::FillMode::Winding);
    } else {
        MapPoints(s, s.count);
    }
    if ((s.kind & ChartSeries::kLine) && s.count >= 2) {
        Simplify(s.pixels.data(), static_cast<size_t>(s.count), scratch);
        canvas.DrawLines(SeriesPen(s, solid), scratch);
    }
}

void ChartObject::Paint(const plat::RectF*) {
    InterfaceUI* frame = GetFrame();
    plat::Surface* back = GetParentDC();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || frame->GetType() != kElementInterface || !frame->IsVisible() || !back ||
        !canvas)
        return;
    auto x = static_cast<int32_t>(rect.x), y = static_cast<int32_t>(rect.y);
    auto w = static_cast<int32_t>(std::ceil(rect.width)), h = static_cast<int32_t>(std::ceil(rect.height));
    if (!background) {
        backgroundRect = rect;
        ForgetPaints();
        if (w > 0 && h > 0) {
            background = std::make_unique<plat::Surface>(w, h);
            background->CopyFrom(*back, x, y, w, h, 0, 0);
        }
    }
    lastBarFillCalls = 0;
    const bool drawable = HasUsableRange() && rect.width > 2 && rect.height > 2;
    // The order the series are drawn in: as added, the top series last in a solid pen.
    paintOrder.clear();
    if (drawable) {
        ChartSeries* top = nullptr;
        for (auto& s : series) {
            if (s->id == topSeries)
                top = s.get();
            else if (s->shown)
                paintOrder.push_back({s.get(), s->revision, false});
        }
        if (top && top->shown && !top->IsBars())
            paintOrder.push_back({top, top->revision, true});
    }
    const Mapping mapping{rect, xStart, xEnd, yStart, yEnd};
    const bool usable = background && background->Valid();
    // Bars are counted as they are filled (GetLastBarFillCalls): a chart with bars draws all.
    const bool cacheable = usable && std::none_of(paintOrder.begin(), paintOrder.end(),
                                                  [](const Drawn& d) { return d.series->IsBars(); });
    // Start from the layer when this paint begins with the series it holds.
    size_t from = 0;
    if (cacheable && layerValid && layer && mapping == layerMapping &&
        layerSeries.size() <= paintOrder.size() &&
        std::equal(layerSeries.begin(), layerSeries.end(), paintOrder.begin())) {
        back->CopyFrom(*layer, 0, 0, layer->Width(), layer->Height(), x, y);
        from = layerSeries.size();
    } else if (usable) {
        back->CopyFrom(*background, 0, 0, background->Width(), background->Height(), x, y);
    }
    // The series drawn as by the last paint, up to the first that changed, go into the layer.
    size_t keep = 0;
    while (keep < paintOrder.size() && keep < lastPainted.size() && paintOrder[keep] == lastPainted[keep])
        ++keep;
    // A paint of what the last one drew leaves the layer as it is: it holds the series before
    // the last change, which the next edit most likely leaves alone again.
    if (!cacheable || (layerValid && mapping == layerMapping && keep <= from) || paintOrder == lastPainted)
        keep = 0;
    auto keepLayer = [&] {
        if (!layer || layer->Width() != background->Width() || layer->Height() != background->Height())
            layer = std::make_unique<plat::Surface>(background->Width(), background->Height());
        layer->CopyFrom(*back, x, y, layer->Width(), layer->Height(), 0, 0);
        layerSeries.assign(paintOrder.begin(), paintOrder.begin() + static_cast<std::ptrdiff_t>(keep));
        layerMapping = mapping;
        layerValid = layer->Valid();
    };
    lastPainted = paintOrder;
    if (!drawable)
        return;
    mapLeft = rect.x;
    mapBottom = rect.Bottom();
    mapSx = rect.width / (xEnd - xStart);
    mapSy = rect.height / (yEnd - yStart);
    bool antiAlias = canvas->AntiAlias();
    // Curves are redrawn on every edit; the finer grid costs several times as much per pixel
    // row for a difference that does not show on a thin curve.
    canvas->SetFastAntiAlias();
    canvas->SetClip(plat::RectF{rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2});
    for (size_t i = from; i < paintOrder.size(); ++i) {
        if (keep > from && i == keep)
            keepLayer();
        const Drawn& d = paintOrder[i];
        DrawSeries(*canvas, *const_cast<ChartSeries*>(d.series), d.solid);
    }
    if (keep > from && keep == paintOrder.size())
        keepLayer();
    canvas->ResetClip();
    canvas->SetAntiAlias(antiAlias);
}

} // namespace toolkit
