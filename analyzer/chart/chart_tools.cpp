// The chart's window procedure and what the user does with it: zoom by buttons and by a
// dragged rectangle, home, pan, the measure cursor that snaps to data points, the measure
// drag between two points, legend clicks, the legend and white-mode buttons, and the redraw
// after an interactive resize. Temporary drawings go into the back picture and are removed
// by copying the touched area back from a saved copy.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analyzer/chart/chart_button.h"
#include "analyzer/chart/chart_window.h"
#include "platform/window/window.h"

namespace analyzer {

namespace {

// Erasing and invalidating use a rectangle one or more pixels larger than the shape, so that its
// outline is covered too.
plat::Rect Grown(const plat::Rect& r, int32_t by) {
    return plat::Rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// True when the two share some area. Rectangles that merely touch along an edge do not meet, and
// an empty one meets nothing.
bool Meets(const plat::Rect& a, const plat::Rect& b) {
    return !a.Empty() && !b.Empty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// Just the first letter of what is looked at: 'x' labels a position, anything else a difference.
// The mark "0" means the point is inside the plot and adds nothing; another mark is appended in
// brackets. Readout("dx", 1.5, -2, ">") gives "dx: 1.50000, dy: -2.00000 (>)".
std::string Readout(const char* what, double a, double b, const char* mark) {
    char text[128];
    if (mark[0] == '0' && mark[1] == '\0')
        std::snprintf(text, sizeof text, "%s %.5f, %s %.5f", what[0] == 'x' ? "x:" : "dx:", a,
                      what[0] == 'x' ? "y:" : "dy:", b);
    else
        std::snprintf(text, sizeof text, "%s %.5f, %s %.5f (%s)", what[0] == 'x' ? "x:" : "dx:", a,
                      what[0] == 'x' ? "y:" : "dy:", b, mark);
    return text;
}

} // namespace

// Works in two stages. The first switch handles messages that can arrive while the window has no
// chart pointer, so it tests for null. The second runs after the null check and uses the chart
// freely.
plat::LResult ChartWindow::ChartWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    auto* chart = reinterpret_cast<ChartWindow*>(plat::GetWindowUserData(hwnd));
    plat::Point p{plat::GetXLParam(l), plat::GetYLParam(l)};
    switch (msg) {
    case plat::wm::Create: {
        auto* cs = reinterpret_cast<plat::CreateStruct*>(l);
        // The creator passes the chart through the creation parameters, which is how the new
        // window and its object find each other.
        if (auto* created = static_cast<ChartWindow*>(cs->createParams))
            created->Attach(hwnd);
        return 1;
    }
    case plat::wm::Paint: {
        plat::PaintStruct ps;
        // The begin and end calls run even without a chart: they validate the update region, and
        // without them Windows would keep sending paint messages.
        plat::BeginPaint(hwnd, &ps);
        if (chart)
            chart->OnPaint(ps.rcPaint);
        plat::EndPaint(hwnd, &ps);
        return 1;
    }
    case plat::wm::Timer:
        if (chart && w == kPeakTimerId)
            chart->OnPeakTimer();
        return 0;
    case kChartRefreshMessage:
        if (chart && chart->refreshMode == 1)
            chart->Redraw(1);
        return 0;
    default:
        break;
    }
    if (!chart)
        return plat::DefWindowProc(hwnd, msg, w, l);
    switch (msg) {
    case plat::wm::Move:
        // Records that the window moved inside the interactive move or resize loop; the end of the
        // loop clears the flag.
        if (chart->inSizeMove)
            chart->movedInLoop = 1;
        plat::UpdateWindow(hwnd);
        return 1;
    case plat::wm::Size:
        if (chart->inSizeMove)
            chart->resizedInLoop = 1;
        chart->OnSize(hwnd);
        return 1;
    case plat::wm::KeyDown:
        chart->OnKeyDown(static_cast<uint32_t>(w));
        return 1;
    case plat::wm::Command:
        chart->OnCommand(w, static_cast<plat::Hwnd>(l));
        return 1;
    case plat::wm::MouseMove:
        chart->OnMouseMove(static_cast<uint32_t>(w), p);
        return 1;
    case plat::wm::LButtonDown:
        chart->OnLButtonDown(static_cast<uint32_t>(w), p);
        return 1;
    case plat::wm::LButtonUp:
        chart->OnLButtonUp();
        return 1;
    // Swallowed, so these clicks start no tool and get no default handling.
    case plat::wm::LButtonDblClk:
    case plat::wm::RButtonDown:
        return 1;
    case plat::wm::EnterSizeMove:
        chart->inSizeMove = 1;
        return 0;
    case plat::wm::ExitSizeMove:
        chart->inSizeMove = chart->resizedInLoop = chart->movedInLoop = 0;
        // Recalculates from requestedRange, the range last accepted by the tick calculation, so
        // that ticks and labels suit the final window size.
        chart->SetViewRange(chart->requestedRange[0], chart->requestedRange[1], chart->requestedRange[2],
                            chart->requestedRange[3]);
        chart->Redraw(1);
        return 0;
    case plat::wm::MouseLeave:
        chart->OnMouseLeave();
        return 1;
    default:
        return plat::DefWindowProc(hwnd, msg, w, l);
    }
}

// A null handle is ignored, so callers need not check whether the button exists.
void ChartWindow::CheckButton(plat::Hwnd button, bool on) {
    if (button)
        plat::SendMessage(button, kButtonSetCheck, on ? 1 : 0, 0);
}

bool ChartWindow::IsChecked(plat::Hwnd button) const {
    return button && plat::SendMessage(button, kButtonGetCheck, 0, 0) != 0;
}

// Stores the range without applying it; GoHome and the home button do that.
void ChartWindow::SetHomeRange(double x0, double x1, double y0, double y1) {
    homeRange[0] = x0;
    homeRange[1] = x1;
    homeRange[2] = y0;
    homeRange[3] = y1;
}

// Ignored during a measure drag or zoom drag, because the pixel positions those hold belong to the
// current scale. The home button takes another route: it cancels the zoom drag and goes ahead.
void ChartWindow::GoHome() {
    if (dragging || zooming)
        return;
    SetViewRange(homeRange[0], homeRange[1], homeRange[2], homeRange[3]);
    Redraw(1);
}

// Buttons are told apart by their window handle. The high word of w is the notification code, and
// 0 means a click.
void ChartWindow::OnCommand(plat::WParam w, plat::Hwnd button) {
    if (!window || plat::HiWord(w) != 0 || !button)
        return;
    const double x0 = viewRange[0], x1 = viewRange[1], y0 = viewRange[2], y1 = viewRange[3];
    // A quarter of the span is moved at each side. Zooming in turns 0 to 100 into 25 to 75;
    // zooming out from there gives 12.5 to 87.5, so the two steps do not cancel out.
    const double dx = (x1 - x0) / 4, dy = (y1 - y0) / 4;
    if (button == zoomInButton) {
        SetViewRange(x0 + dx, x1 - dx, y0 + dy, y1 - dy);
        Redraw(1);
    } else if (button == zoomOutButton) {
        double low = x0 - dx;
        // A logarithmic x axis starts no lower than 1, matching FineLogTicks, which holds its low
        // end at 1.
        if (xLogarithmic)
            low = std::max(low, 1.0);
        SetViewRange(low, x1 + dx, y0 - dy, y1 + dy);
        Redraw(1);
    } else if (button == homeButton) {
        // Drops a rectangle in progress, whose corners would not match the new scale.
        zooming = 0;
        SetViewRange(homeRange[0], homeRange[1], homeRange[2], homeRange[3]);
        Redraw(1);
    } else if (button == panModeButton) {
        // The three tool toggles act as a radio group that cannot be emptied.
        if (!IsChecked(panModeButton)) {
            // The click has released the tool that was already active, so it is pressed again and
            // nothing else changes.
            CheckButton(panModeButton, true);
            return;
        }
        panMode = 1;
        CheckButton(zoomModeButton, false);
        CheckButton(measureModeButton, false);
        // Measure mode must be left explicitly, because the mouse and key handlers test
        // measureMode before the other tools.
        if (measureMode == 1)
            SetMeasureMode(0);
    } else if (button == measureModeButton) {
        if (!IsChecked(measureModeButton)) {
            CheckButton(measureModeButton, true);
            return;
        }
        SetMeasureMode(1);
        CheckButton(zoomModeButton, false);
        CheckButton(panModeButton, false);
        panMode = 0;
    } else if (button == zoomModeButton) {
        if (!IsChecked(zoomModeButton)) {
            CheckButton(zoomModeButton, true);
            return;
        }
        CheckButton(measureModeButton, false);
        if (measureMode == 1)
            SetMeasureMode(0);
        CheckButton(panModeButton, false);
        panMode = 0;
        // Lets go of the saved pictures that belong to the measure tool.
        cursorDC = plat::Surface();
        dragDC = plat::Surface();
    } else if (button == legendButton) {
        legendExpanded = legendExpanded ? 0 : 1;
        SetChartButtonText(legendButton, legendExpanded ? "5" : "6");
        Redraw(1);
    } else if (button == whiteModeButton) {
        whiteMode = whiteMode ? 0 : 1;
        SetChartButtonText(whiteModeButton, whiteMode ? "B" : "W");
        // The parent is told before this chart redraws; SendMessage returns after the parent has
        // handled it.
        plat::SendMessage(parentWindow, kChartWhiteModeNotify, whiteMode, 0);
        Redraw(1);
    }
}

void ChartWindow::OnKeyDown(uint32_t key) {
    if (key == plat::vk::Escape) {
        if (zooming == 1) {
            // With the flag cleared, further mouse movement and the button release do nothing for
            // this drag. The rectangle is removed by copying its area back from the picture saved
            // at the press.
            zooming = 0;
            plat::Rect r =
                Grown(plat::Rect{std::min(zoomRect[0], zoomRect[2]), std::min(zoomRect[1], zoomRect[3]),
                                 std::max(zoomRect[0], zoomRect[2]), std::max(zoomRect[1], zoomRect[3])},
                      1);
            if (!r.Empty()) {
                CopyArea(zoomDC, r);
                Invalidate(&r);
            }
        }
        return;
    }
    if (measureMode != 1 || dragging != 0 || dataSets.empty())
        return;
    // The remembered set may no longer exist, for example after sets were removed, so the first
    // one is used instead.
    if (cursorSet < 0 || static_cast<size_t>(cursorSet) >= dataSets.size())
        cursorSet = 0;
    CQXGraph2DData& c = *dataSets[static_cast<size_t>(cursorSet)];
    if (key == plat::vk::Left || key == plat::vk::Right) {
        cursorIndex += key == plat::vk::Left ? -1 : 1;
        // The limits are applied in this order so that a set without points gives 0 rather than
        // -1; DrawCursor then refuses the index.
        cursorIndex = std::max(std::min(cursorIndex, c.count - 1), 0);
        DrawCursor(cursorSet, cursorIndex);
    } else if (key == plat::vk::Up || key == plat::vk::Down) {
        if (cursorIndex < 0 || cursorIndex >= c.count)
            return;
        double here = c.y[static_cast<size_t>(cursorIndex)];
        // Up and Down look for the set whose value at the same index is closest in that direction.
        // With 5 at the cursor and 3, 7 and 9 in other sets, Up goes to 7 and Down to 3.
        double best = 1e30;
        int32_t found = cursorSet;
        for (size_t i = 0; i < dataSets.size(); ++i) {
            CQXGraph2DData& s = *dataSets[i];
            // A set without a value at the cursor's index has nothing to compare.
            if (static_cast<int32_t>(i) == cursorSet || cursorIndex >= s.count)
                continue;
            double there = s.y[static_cast<size_t>(cursorIndex)];
            double d = key == plat::vk::Up ? there - here : here - there;
            // An equal value counts as distance 0 in both directions. On a tie the earlier set
            // wins, since the comparison is strict.
            if (d >= 0 && d < best) {
                best = d;
                found = static_cast<int32_t>(i);
            }
        }
        // If no set lies in that direction, found still holds the current set and the cursor stays
        // put.
        cursorSet = found;
        DrawCursor(cursorSet, cursorIndex);
    }
}

// Takes the keyboard focus so that the arrow keys and Escape reach the chart. The legend is tested
// first, and a press on it does not start a tool.
void ChartWindow::OnLButtonDown(uint32_t, plat::Point p) {
    plat::SetFocus(window);
    if (legendRect.Contains(p)) {
        if (legendExpanded == 1) {
            for (size_t i = 0; i < dataSets.size(); ++i) {
                if (GetLegendRect(static_cast<int32_t>(i)).Contains(p)) {
                    SetDataSetVisible(static_cast<int32_t>(i), dataSets[i]->visible ? 0 : 1);
                    Redraw(1);
                    break;
                }
            }
        }
        // OnMouseMove pans when the anchor lies inside plotRegion, so this anchor keeps a press on
        // the legend from dragging the view.
        if (panMode == 1)
            panAnchor = plat::Point{-1, -1};
        return;
    }
    if (!toolButtonsCreated)
        return;
    // Windows drops a leave request once it has fired, so it is renewed at each press;
    // OnMouseLeave depends on it.
    plat::TrackMouseEvent(window, plat::tme::Leave);
    const plat::Rect box = plotRegion.Bounds();
    if (panMode == 1) {
        // Panning works from the view as it was at the press. Each move is measured from this
        // snapshot rather than from the previous move, so rounding does not add up.
        panAnchor = p;
        panSnapshot[0] = viewRange[0];
        panSnapshot[1] = viewRange[1];
        panSnapshot[2] = viewRange[2];
        panSnapshot[3] = viewRange[3];
        panSnapshot[4] = GetXUnitsPerPixel(true);
        panSnapshot[5] = GetYUnitsPerPixel(true);
        // On a logarithmic x axis the pan is done in decades, so the stored ends are exponents
        // instead of values.
        if (xLogarithmic) {
            panSnapshot[0] = xAxisMin;
            panSnapshot[1] = xAxisMax;
        }
    } else if (measureMode == 1) {
        dragging = 0;
        if (dataSets.empty() || !plotRegion.Contains(p.x, p.y))
            return;
        // The tracking cursor is removed before the drag background is saved; otherwise it would
        // come back each time the drag drawing is erased.
        if (!cursorArea.Empty()) {
            CopyArea(cursorDC, cursorArea);
            Invalidate(&cursorArea);
        }
        SaveDragBackground();
        if (cursorSet < 0 || static_cast<size_t>(cursorSet) >= dataSets.size())
            return;
        CQXGraph2DData& s = *dataSets[static_cast<size_t>(cursorSet)];
        if (!s.visible || s.x.empty() || cursorIndex < 0 || cursorIndex >= s.count)
            return;
        // The measurement starts at the data point the cursor had snapped to, not at the mouse
        // position.
        dragAnchorValue[0] = s.x[static_cast<size_t>(cursorIndex)];
        dragAnchorValue[1] = s.y[static_cast<size_t>(cursorIndex)];
        dragAnchorPixel.x = XToPixel(xLogarithmic ? std::log10(dragAnchorValue[0]) : dragAnchorValue[0]);
        dragAnchorPixel.y = YToPixel(yLogarithmic ? std::log10(dragAnchorValue[1]) : dragAnchorValue[1]);
        // An anchor point outside the visible plot starts no drag.
        if (plotRegion.Contains(dragAnchorPixel.x, dragAnchorPixel.y)) {
            dragging = 1;
            const int32_t ax = dragAnchorPixel.x, ay = dragAnchorPixel.y;
            EllipsePx(ChartPen{s.colour, s.penWidth, s.penStyle}, s.colour, ax - 3, ay - 3, ax + 3, ay + 3);
            // One pixel larger than the dot on each side, so erasing also removes its outline.
            dragArea = plat::Rect{ax - 4, ay - 4, ax + 4, ay + 4};
            Invalidate(&dragArea);
            plat::UpdateWindow(window);
        }
    } else {
        // The start corner is kept inside the plot border. The inner maximum keeps the upper limit
        // from falling below the lower one in a very small plot, which std::clamp does not allow.
        p.x = std::clamp(p.x, box.left + 1, std::max(box.left + 1, box.right - 2));
        p.y = std::clamp(p.y, box.top + 1, std::max(box.top + 1, box.bottom - 2));
        zooming = 1;
        zoomRect[0] = zoomRect[2] = p.x;
        zoomRect[1] = zoomRect[3] = p.y;
        // A copy of the picture before any rectangle is drawn; the erasing steps restore from it.
        zoomDC = backDC.Clone();
    }
}

void ChartWindow::OnMouseMove(uint32_t keys, plat::Point p) {
    // Windows can send move messages without any movement, and repeating the work for them would
    // just redraw the same thing.
    if (p == lastMouse)
        return;
    lastMouse = p;
    const plat::Rect box = plotRegion.Bounds();
    // Outside the plot the pointer is treated as being on its edge, so a drag can go on beyond the
    // border.
    p.x = std::clamp(p.x, box.left + 1, std::max(box.left + 1, box.right - 2));
    p.y = std::clamp(p.y, box.top + 1, std::max(box.top + 1, box.bottom - 2));

    if (measureMode == 1) {
        if (legendRect.Contains(p) || dataSets.empty())
            return;
        // The pixel conversions give exponents on a logarithmic axis, so they are raised to values
        // before being compared with the data.
        double vx = PixelToX(p.x), vy = PixelToY(p.y);
        if (xLogarithmic)
            vx = std::pow(10.0, vx);
        if (yLogarithmic)
            vy = std::pow(10.0, vy);
        // The button may have been released where this window did not see it. EndDrag clears
        // dragging, so the code goes on to normal tracking.
        if (keys != plat::mk::LButton && dragging == 1)
            EndDrag();
        if (dragging == 1) {
            if (cursorSet < 0 || static_cast<size_t>(cursorSet) >= dataSets.size())
                return;
            CQXGraph2DData& s = *dataSets[static_cast<size_t>(cursorSet)];
            if (!s.visible || s.count < 1 || s.x.empty())
                return;
            if (!dragArea.Empty()) {
                CopyArea(dragDC, dragArea);
                Invalidate(&dragArea);
            }
            // Takes the first point whose x lies beyond the mouse, or the last point if there is
            // none: with x values 1, 2, 3 and 4 and the mouse at 2.4, it takes 3. This relies on x
            // values in ascending order.
            int32_t k = s.count - 1;
            for (int32_t i = 0; i < s.count; ++i)
                if (s.x[static_cast<size_t>(i)] > vx) {
                    k = i;
                    break;
                }
            double tx = s.x[static_cast<size_t>(k)], ty = s.y[static_cast<size_t>(k)];
            double dx = tx - dragAnchorValue[0], dy = ty - dragAnchorValue[1];
            plat::Point q{XToPixel(xLogarithmic ? std::log10(tx) : tx),
                          YToPixel(yLogarithmic ? std::log10(ty) : ty)};
            if (legendRect.Contains(q))
                return;
            // "0" means the end point is visible. Otherwise the end is moved to the plot border
            // and the mark shows which way the point lies. The vertical tests come later, so they
            // decide the mark when both directions are out of view.
            const char* mark = "0";
            if (q.x < box.left + 1) {
                mark = "<";
                q.x = box.left + 1;
            }
            if (q.x > box.right - 2) {
                mark = ">";
                q.x = box.right - 2;
            }
            if (q.y < box.top + 1) {
                mark = "^";
                q.y = box.top + 1;
            }
            if (q.y > box.bottom - 2) {
                mark = "v";
                q.y = box.bottom - 2;
            }
            const plat::Point a = dragAnchorPixel;
            LinePx(ChartPen{whiteMode ? 0xFF0000u : 0xFFFF00u, s.penWidth, kPenDot}, a.x, a.y, q.x, q.y);
            ChartPen own{s.colour, s.penWidth, s.penStyle};
            EllipsePx(own, s.colour, a.x - 3, a.y - 3, a.x + 3, a.y + 3);
            // The end dot is left out when the real point is out of view, because q is then just a
            // place on the border.
            if (mark[0] == '0')
                EllipsePx(own, s.colour, q.x - 3, q.y - 3, q.x + 3, q.y + 3);
            plat::Rect text;
            DrawReadout(Readout("dx", dx, dy, mark), q.x + 3, q.y + 3, q.x, q.y, s.colour, &text);
            // Must enclose the line, both dots and the text, with a pixel to spare. The next move
            // erases exactly this area, so anything outside it would stay on screen.
            dragArea = plat::Rect{
                std::min({text.left, q.x - 3, a.x - 3}) - 1, std::min({text.top, q.y - 3, a.y - 3}) - 1,
                std::max({text.right, q.x + 3, a.x + 3}) + 1, std::max({text.bottom, q.y + 3, a.y + 3}) + 1};
            Invalidate(&dragArea);
            plat::UpdateWindow(window);
            return;
        }
        // Tracking: the data point nearest to the mouse, in axis values.
        double best = 0;
        bool any = false;
        int32_t bestSet = 0, bestIndex = 0;
        for (size_t si = 0; si < dataSets.size(); ++si) {
            CQXGraph2DData& s = *dataSets[si];
            if (!s.visible || s.x.empty())
                continue;
            int32_t n = std::min(s.count, s.capacity);
            int32_t k = n;
            for (int32_t i = 0; i < n; ++i)
                if (s.x[static_cast<size_t>(i)] > vx) {
                    k = i;
                    break;
                }
            // With ascending x values, k is the first point right of the mouse and k - 1 the last
            // one not beyond it. Only these two are compared per set. Past the last point k equals
            // n and is skipped.
            for (int32_t c : {k, k - 1}) {
                if (c < 0 || c >= n)
                    continue;
                double d = std::hypot(vx - s.x[static_cast<size_t>(c)], vy - s.y[static_cast<size_t>(c)]);
                // The first candidate is accepted whatever its distance, so no starting limit is
                // needed.
                if (!any || d < best) {
                    any = true;
                    best = d;
                    bestSet = static_cast<int32_t>(si);
                    bestIndex = c;
                }
            }
        }
        cursorSet = bestSet;
        cursorIndex = bestIndex;
        // If no visible set had points, both indexes are 0 and the checks in DrawCursor decide
        // whether anything is drawn.
        DrawCursor(cursorSet, cursorIndex);
        return;
    }

    if (panMode == 1) {
        if (keys != plat::mk::LButton || !plotRegion.Contains(panAnchor.x, panAnchor.y))
            return;
        panning = 1;
        // The plot follows the mouse. Dragging 20 pixels right at 0.5 units per pixel moves a 0 to
        // 100 range to -10 to 90. The y sign is opposite because pixel rows grow downwards.
        double dxv = -(p.x - panAnchor.x) * panSnapshot[4];
        double dyv = (p.y - panAnchor.y) * panSnapshot[5];
        double nx0, nx1;
        if (xLogarithmic) {
            double span = panSnapshot[1] - panSnapshot[0];
            nx0 = std::pow(10.0, panSnapshot[0] + dxv);
            nx1 = std::pow(10.0, panSnapshot[1] + dxv);
            // At either limit the view stops but keeps its width in decades. Exponents 1 to 3
            // dragged to -0.5 and 1.5 have a span of 2, so the view becomes 1 to 100.
            if (nx0 < 1) {
                nx0 = 1;
                nx1 = std::pow(10.0, span);
            }
            if (nx1 > 500000) {
                nx1 = 500000;
                nx0 = std::pow(10.0, std::log10(500000.0) - span);
            }
        } else {
            nx0 = panSnapshot[0] + dxv;
            nx1 = panSnapshot[1] + dxv;
        }
        double ny0 = panSnapshot[2] + dyv, ny1 = panSnapshot[3] + dyv;
        if (yLogarithmic && panSnapshot[2] > 0 && panSnapshot[3] > 0) {
            // The y units per pixel are decades here: move the ends in decades too.
            ny0 = std::pow(10.0, std::log10(panSnapshot[2]) + dyv);
            ny1 = std::pow(10.0, std::log10(panSnapshot[3]) + dyv);
        }
        SetViewRange(nx0, nx1, ny0, ny1);
        Redraw(1);
        return;
    }

    if (keys != plat::mk::LButton || zooming != 1)
        return;
    EraseZoomRect();
    // EraseZoomRect clears the flag, so it is set again to keep the drag going.
    zooming = 1;
    const int32_t sx = zoomRect[0], sy = zoomRect[1];
    ChartPen dots{whiteMode ? 0x0C0C0Cu : 0xFFFFFFu, 1, kPenDot};
    ChartPen gaps{whiteMode ? 0xFFFFFFu : 0x191919u, 1, kPenSolid};
    // A closed path around the rectangle, starting and ending at the mouse, so that four lines
    // draw its sides.
    const plat::Point corners[5] = {p, {p.x, sy}, {sx, sy}, {sx, p.y}, p};
    for (int i = 0; i < 4; ++i) {
        // A solid line beneath the dotted one gives the gaps a fixed colour.
        if (opaqueText)
            LinePx(gaps, corners[i].x, corners[i].y, corners[i + 1].x, corners[i + 1].y);
        LinePx(dots, corners[i].x, corners[i].y, corners[i + 1].x, corners[i + 1].y);
    }
    // Remembered so that the next move, Escape or leaving the window can erase this rectangle.
    zoomRect[2] = p.x;
    zoomRect[3] = p.y;
    plat::Rect bounds =
        Grown(plat::Rect{std::min(sx, p.x), std::min(sy, p.y), std::max(sx, p.x), std::max(sy, p.y)}, 1);
    Invalidate(&bounds);
    // The rectangle never covers the legend.
    plat::Rect legend = Grown(legendRect, 1);
    if (!legendRect.Empty() && Meets(legend, bounds)) {
        // The saved picture still shows the legend, so copying its area back covers any part of
        // the rectangle drawn there.
        CopyArea(zoomDC, legend);
        Invalidate(&legend);
    }
    if (window)
        plat::UpdateWindow(window);
}

// Ends whichever tool is in progress. Panning comes first, then measuring, and the zoom part runs
// if zooming is still set.
void ChartWindow::OnLButtonUp() {
    if (panning == 1) {
        panning = 0;
        Redraw(1);
        return;
    }
    if (measureMode == 1) {
        EndDrag();
        return;
    }
    if (!zooming)
        return;
    auto value = [](double v, bool log) { return log ? std::pow(10.0, v) : v; };
    double nx0 = value(PixelToX(std::min(zoomRect[0], zoomRect[2])), xLogarithmic);
    double nx1 = value(PixelToX(std::max(zoomRect[0], zoomRect[2])), xLogarithmic);
    // The larger pixel row is the lower y value, so the low end comes from the maximum and the
    // high end from the minimum.
    double ny0 = value(PixelToY(std::max(zoomRect[1], zoomRect[3])), yLogarithmic);
    double ny1 = value(PixelToY(std::min(zoomRect[1], zoomRect[3])), yLogarithmic);
    // Both sides must exceed 10 pixels. A 40 by 8 drag counts as a stray click: the view stays and
    // the redraw removes the rectangle.
    if (std::abs(zoomRect[2] - zoomRect[0]) > 10 && std::abs(zoomRect[3] - zoomRect[1]) > 10)
        SetViewRange(nx0, nx1, ny0, ny1);
    Redraw(1);
    zooming = 0;
    zoomDC = plat::Surface();
}

// Leaving the window cancels a zoom drag; panning and measuring are not affected.
void ChartWindow::OnMouseLeave() {
    if (zooming == 1) {
        EraseZoomRect();
        zoomDC = plat::Surface();
    }
}

// Restores the area under the rectangle from the saved picture and also clears zooming, so a
// caller that wants the drag to continue must set it again.
void ChartWindow::EraseZoomRect() {
    plat::Rect r = Grown(plat::Rect{std::min(zoomRect[0], zoomRect[2]), std::min(zoomRect[1], zoomRect[3]),
                                    std::max(zoomRect[0], zoomRect[2]), std::max(zoomRect[1], zoomRect[3])},
                         1);
    if (!r.Empty()) {
        CopyArea(zoomDC, r);
        Invalidate(&r);
    }
    zooming = 0;
}

// The drag drawing is erased before the cursor is drawn, since the copy would otherwise wipe part
// of the new cursor. The saved picture is released last because the erasing reads from it.
void ChartWindow::EndDrag() {
    if (!dragArea.Empty()) {
        CopyArea(dragDC, dragArea);
        Invalidate(&dragArea);
    }
    DrawCursor(cursorSet, cursorIndex);
    dragging = 0;
    dragDC = plat::Surface();
}

// Puts the text at the given place, or on the other side of the point if it would cross the right
// or bottom border. With the border at 500, a point at 400 and text 120 wide, the text moves from
// 403 to 277. The final rectangle goes to out, so the caller knows what to erase later.
void ChartWindow::DrawReadout(const std::string& text, int32_t tx, int32_t ty, int32_t px, int32_t py,
                              uint32_t colour, plat::Rect* out) {
    const plat::Rect box = plotRegion.Bounds();
    plat::Point size = MeasureTextPx(text, readoutFont);
    plat::Rect r{tx, ty, tx + size.x, ty + size.y};
    if (r.right >= box.right) {
        r.right = std::min(box.right, px - 3);
        r.left = r.right - size.x;
    }
    if (r.bottom >= box.bottom) {
        r.bottom = std::min(box.bottom, py - 3);
        r.top = r.bottom - size.y;
    }
    TextOut(text, readoutFont, r.left, r.top, colour, whiteMode ? 0xFFFFFFu : 0x3C3C3Cu);
    *out = r;
}

// The checks come before the old cursor is erased, so a refused call leaves the previous cursor
// and readout on screen.
void ChartWindow::DrawCursor(int32_t setIndex, int32_t pointIndex) {
    if (dataSets.empty() || setIndex < 0 || static_cast<size_t>(setIndex) >= dataSets.size())
        return;
    CQXGraph2DData& s = *dataSets[static_cast<size_t>(setIndex)];
    if (!s.visible || pointIndex < 0 || pointIndex >= s.count || s.x.empty())
        return;
    double vx = s.x[static_cast<size_t>(pointIndex)], vy = s.y[static_cast<size_t>(pointIndex)];
    int32_t px = XToPixel(xLogarithmic ? std::log10(vx) : vx);
    int32_t py = YToPixel(yLogarithmic ? std::log10(vy) : vy);
    // A point hidden beneath the legend gets no cursor, which keeps the legend from being drawn
    // over.
    if (legendRect.Contains(plat::Point{px, py}))
        return;
    if (!cursorArea.Empty()) {
        // The previous cursor goes first, because cursorArea is about to be replaced by the new
        // one.
        CopyArea(cursorDC, cursorArea);
        Invalidate(&cursorArea);
    }
    const plat::Rect box = plotRegion.Bounds();
    int32_t tx = px + 3, ty = py + 3;
    const char* mark = "0";
    if (box.Contains(plat::Point{px, py})) {
        EllipsePx(ChartPen{s.colour, s.penWidth, s.penStyle}, s.colour, px - 3, py - 3, px + 3, py + 3);
    } else {
        // Out of view there is no dot: the readout sits at the border with a mark for the
        // direction, and still gives the true values.
        if (px < box.left + 1) {
            mark = "<";
            tx = box.left + 1;
        }
        if (px > box.right - 2) {
            mark = ">";
            tx = box.right - 2;
        }
        if (py < box.top + 1) {
            mark = "^";
            ty = box.top + 1;
        }
        if (py > box.bottom - 2) {
            mark = "v";
            ty = box.bottom - 2;
        }
    }
    plat::Rect text;
    DrawReadout(Readout("x", vx, vy, mark), tx, ty, px, py, s.colour, &text);
    // The text starts 3 pixels from the point and the dot reaches 3 pixels to the other side, so 6
    // are needed; the rest leaves room for the pen width.
    cursorArea = Grown(text, 9);
    Invalidate(&cursorArea);
    if (window)
        plat::UpdateWindow(window);
}

} // namespace analyzer
