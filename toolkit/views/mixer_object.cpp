/*
 * Draws blocks of left and right pins with curved lines joining a left pin to a right pin, and
 * reports presses on pins. Commands change pins and connections and can ask for a repaint. Paint
 * lays out and draws the pins of every block first and then the connections; mouse handling and
 * the pin point commands read the pin rectangles it leaves behind, so they describe the last
 * drawing. Mouse moves set a highlighted pin per side, which the button handlers report. The spare
 * mark of a connection serves as its selected state.
 */
#include "toolkit/views/mixer_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/draw/canvas.h"
#include "toolkit/frame/interface_ui.h"

namespace toolkit {

namespace {

// The spare mark is left out: it is selection, not identity, so a selected connection can still be
// found and removed.
bool SameEnds(const MixerConnection& a, const MixerConnection& b) {
    return a.block1 == b.block1 && a.pin1 == b.pin1 && a.block2 == b.block2 && a.pin2 == b.pin2;
}

plat::RectF GrowY(const plat::RectF& r, float by) {
    return plat::RectF{r.x, r.y - by, r.width, r.height + 2 * by};
}

} // namespace

MixerObject::MixerObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                         const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    if (const MixerBlockProps* p = element.Props<MixerBlockProps>()) {
        blockCount = std::max(1, p->blockCount);
        for (int32_t top : p->blockPosY)
            blockTops.push_back(static_cast<float>(top));
        leftCount = std::max(0, p->leftPinCount);
        rightCount = std::max(0, p->rightPinCount);
        pinLength = p->pinLength;
        pinRadius = p->pinRadius;
        lineWidth = p->lineWidth;
        blockHeight = p->blockHeight;
        highlightColor = plat::ArgbFromColorRef(static_cast<uint32_t>(p->selectedColor), p->alpha);
    }
    // The element may name fewer or more tops than there are blocks: missing ones become 0 and
    // extra ones are dropped, so each valid block has an entry.
    blockTops.resize(static_cast<size_t>(blockCount), 0.0f);
    MixerPin pin;
    pin.color = backColor;
    // Both pin arrays are flat, block after block, and keep this size from here on; Pin relies on
    // that to compute an index.
    leftPins.assign(static_cast<size_t>(blockCount) * static_cast<size_t>(leftCount), pin);
    rightPins.assign(static_cast<size_t>(blockCount) * static_cast<size_t>(rightCount), pin);
}

ObjectsWnd* MixerObject::Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                const GuiElement& element) {
    return new MixerObject(imageCache, host, element.id, parent, element);
}

// Turns block, pin and side (0 left, 1 right) into a place in the flat array: with 4 pins on a
// side, block 2 pin 1 is entry 2 * 4 + 1 = 9. Anything out of range gives null, including the -1
// of an unset highlight, so stored values can be passed as they are if the result is tested.
MixerPin* MixerObject::Pin(int32_t block, int32_t pin, int32_t side) {
    if (block < 0 || block >= blockCount || (side != 0 && side != 1) || pin < 0 || pin >= PinCount(side))
        return nullptr;
    return &Pins(
        side)[static_cast<size_t>(block) * static_cast<size_t>(PinCount(side)) + static_cast<size_t>(pin)];
}

// The indices must exist, since the result of Pin is dereferenced without a test.
const MixerPin& MixerObject::GetPin(int32_t block, int32_t pin, int32_t side) const {
    return *const_cast<MixerObject*>(this)->Pin(block, pin, side);
}

void MixerObject::GetHighlight(int32_t side, int32_t* block, int32_t* pin) const {
    *block = highlightBlock[side ? 1 : 0];
    *pin = highlightPin[side ? 1 : 0];
}

// NaN means that the last Paint laid no lane for this connection. Test it with std::isnan, as NaN
// compares unequal even to itself.
float MixerObject::GetLaneX(size_t connection) const {
    return connection < laneX.size() ? laneX[connection] : std::numeric_limits<float>::quiet_NaN();
}

void MixerObject::OnCreate() {
    if (!parent || !parent->GetHwnd())
        return;
    // Tops arrive in pixels and become fractions of the height: 100 in a view 400 high is 0.25,
    // which lands at 150 once the height is 600. The flag keeps a second OnCreate from dividing
    // again.
    if (rect.height > 0 && !topsRelative) {
        for (float& t : blockTops)
            t /= rect.height;
        topsRelative = true;
    }
    ComputeRelativeRect(rect);
    if (rect.width > 0) {
        // The radius is scaled by the width, like the length, and not by the height, so the
        // circles stay round when the view is stretched.
        relPinLength = static_cast<float>(pinLength) / rect.width;
        relPinRadius = static_cast<float>(pinRadius) / rect.width;
    }
    if (rect.height > 0)
        relBlockHeight = static_cast<float>(blockHeight) / rect.height;
}

void MixerObject::OnMouseEnter(int32_t, int32_t, uint32_t) {
    if (InterfaceUI* frame = GetFrame())
        frame->SetFocusView(this);
}

void MixerObject::OnMouseLeave() {
    if (InterfaceUI* frame = GetFrame())
        frame->SetFocusView(nullptr);
}

void MixerObject::RepaintGrown(float by) {
    RepaintRect(plat::RectF{rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by});
}

// Side 0 is matched against the first end of a connection and side 1 against the second, because
// the first end is a left pin and the second a right pin.
bool MixerObject::HasConnectionAt(int32_t block, int32_t pin, int32_t side) const {
    for (const MixerConnection& c : connections)
        if (side == 0 ? (c.block1 == block && c.pin1 == pin) : (c.block2 == block && c.pin2 == pin))
            return true;
    return false;
}

// Spreads the pins with a gap before the first and after the last. Block height 100, radius 5 and
// 4 pins give s = 90 / 5 = 18 and centres 23, 41, 59 and 77 below the block's top. The count
// includes inactive pins, so hiding one moves the later ones up without widening the gaps.
void MixerObject::LayOut(int32_t block, int32_t side) {
    int32_t n = PinCount(side);
    if (n < 1)
        return;
    float w = rect.width, h = rect.height;
    float pr = relPinRadius * w, pl = relPinLength * w, bh = relBlockHeight * h;
    float top = rect.y + (topsRelative ? blockTops[static_cast<size_t>(block)] * h
                                       : blockTops[static_cast<size_t>(block)]);
    float s = (bh - 2 * pr) / static_cast<float>(n + 1);
    float y = top + pr + s;
    // Circles closer than their diameter would overlap, so the outer gaps are given up: 10 pins
    // give 90 / 11 = 8.2, less than 10, so s becomes 90 / 9 = 10 with centres from 5 to 95. A
    // single pin has no gap to divide by, hence the 0.
    if (2 * pr > s) {
        s = n > 1 ? (bh - 2 * pr) / static_cast<float>(n - 1) : 0;
        y = top + pr;
    }
    if (n == 1)
        y = std::floor(y);
    for (int32_t j = 0; j < n; ++j) {
        MixerPin& pin = *Pin(block, j, side);
        pin.shown = 0;
        float pw = pl + 2 * pr;
        float x = side == 0 ? rect.x : rect.Right() - pw - 1;
        pin.rect = plat::RectF{x, y - pr, pw, 2 * pr};
        if (pin.active)
            y += s; // inactive pins take no place
    }
}

// Relies on LayOut having just run for the same block and side. The stub starts at the outer edge
// and the circle sits at its inner end, filled once a connection uses the pin.
void MixerObject::DrawPins(plat::Canvas& canvas, int32_t block, int32_t side, const plat::RectF& area) {
    float w = rect.width;
    float pr = relPinRadius * w, pl = relPinLength * w;
    for (int32_t j = 0; j < PinCount(side); ++j) {
        MixerPin& pin = *Pin(block, j, side);
        if (!pin.active)
            continue;
        bool lit = highlightBlock[side] == block && highlightPin[side] == j;
        plat::Argb c = lit ? highlightColor : pin.color;
        plat::Pen pen(c, lineWidth >= 1 ? static_cast<float>(lineWidth) : 1.0f);
        float cy = pin.rect.y + pin.rect.height / 2;
        if (plat::Intersect(pin.rect, area, nullptr)) {
            plat::RectF circle;
            if (side == 0) {
                canvas.DrawLine(pen, {rect.x, cy}, {rect.x + pl, cy});
                circle = plat::RectF{rect.x + pl, pin.rect.y, 2 * pr, 2 * pr};
            } else {
                canvas.DrawLine(pen, {pin.rect.Right(), cy}, {pin.rect.Right() - pl, cy});
                circle = plat::RectF{pin.rect.x, pin.rect.y, 2 * pr, 2 * pr};
            }
            if (HasConnectionAt(block, j, side))
                canvas.FillEllipse(c, circle);
            else
                canvas.DrawEllipse(pen, circle);
            pin.shown = 1;
        }
        if (area.y <= pin.rect.y || pin.rect.Bottom() >= area.Bottom())
            pin.shown = 1;
    }
}

// Left pins are joined at their right edge and right pins at their left edge, where the circles
// are. On false, the first point may already have been written, so neither may be used.
bool MixerObject::Ends(const MixerConnection& c, plat::PointF* from, plat::PointF* to,
                       int32_t* fromBlock) const {
    // An end: the pin of a real block, or of the nearest one moved by the pitch of the
    // two outermost blocks, which needs two blocks to measure.
    auto end = [&](int32_t block, int32_t pin, int32_t side, plat::PointF* out, int32_t* realBlock) {
        if (pin < 0 || pin >= PinCount(side))
            return false;
        int32_t b = block;
        float shift = 0;
        auto bottom = [&](int32_t k) {
            return Pins(side)[static_cast<size_t>(k) * static_cast<size_t>(PinCount(side)) +
                              static_cast<size_t>(pin)]
                .rect.Bottom();
        };
        if (block < 0 || block >= blockCount) {
            if (blockCount < 2)
                return false;
            if (block < 0) {
                b = 0;
                // With bottoms at 100 and 180 the pitch is 80, so a block number below 0 lies 80
                // above block 0, however far below 0 it is.
                shift = -(bottom(1) - bottom(0));
            } else {
                b = blockCount - 1;
                shift = bottom(b) - bottom(b - 1);
            }
        }
        const MixerPin& p = Pins(
            side)[static_cast<size_t>(b) * static_cast<size_t>(PinCount(side)) + static_cast<size_t>(pin)];
        *out = plat::PointF{side == 0 ? p.rect.Right() : p.rect.x, p.rect.y + p.rect.height / 2 + shift};
        // The nearest real block is handed back so that DrawConnection can rank a line that starts
        // outside the blocks.
        if (realBlock)
            *realBlock = b;
        return true;
    };
    return end(c.block1, c.pin1, 0, from, fromBlock) && end(c.block2, c.pin2, 1, to, nullptr);
}

// The path is a horizontal line, a quarter arc, a vertical lane, a second quarter arc and a
// horizontal line. The lane's x depends on the start block, which spreads lines from different
// blocks apart.
void MixerObject::DrawConnection(plat::Canvas& canvas, const MixerConnection& c, size_t index) {
    auto inactive = [&](int32_t block, int32_t pin, int32_t side) {
        const MixerPin* p = Pin(block, pin, side);
        return block >= 0 && block < blockCount && p && !p->active;
    };
    // A block number outside the range has no pin that could be inactive, so such a connection
    // passes on to Ends, which places it beyond the outermost block.
    if (inactive(c.block1, c.pin1, 0) || inactive(c.block2, c.pin2, 1))
        return;
    plat::PointF a, b;
    int32_t fromBlock = 0;
    if (!Ends(c, &a, &b, &fromBlock))
        return;
    float x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    int32_t k = 0, rank = -1;
    // k counts the blocks with at least one active left pin; rank is the place of the start block
    // among them, from 0.
    for (int32_t blk = 0; blk < blockCount; ++blk) {
        bool any = false;
        for (int32_t j = 0; j < leftCount && !any; ++j)
            any = Pin(blk, j, 0)->active != 0;
        if (any) {
            ++k;
            if (blk <= fromBlock)
                ++rank;
        }
    }
    // Two such blocks and ends at x 50 and 190 give f = 140 / 7 = 20, r = 40 and lanes at 100 for
    // rank 0 and 120 for rank 1. Above four blocks the step is halved to make room for more lanes.
    float f = std::fabs(x1 - x0) / (k > 4 ? 14.0f : 7.0f);
    float g = (x0 + x1) / 2 + (static_cast<float>(rank) - static_cast<float>(k) / 2.0f) * f;
    float r = 2 * f;
    float dy = std::fabs(y1 - y0);
    // ch is the height of the full ellipse each arc is cut from, so an arc covers half of it. With
    // r = 40, dy = 100 gives 80 and leaves 20 of straight lane; dy = 60 gives 60 and the arcs meet
    // halfway.
    float ch = dy > 2 * r ? 2 * r : dy;
    laneX[index] = g;
    plat::Pen pen(c.spare ? highlightColor : backColor, 1);
    // Cuts off lines that run to blocks beyond the view. The returns above come before this, so
    // the reset at the end is always reached.
    canvas.SetClip(rect);
    if (y0 > rect.y)
        canvas.DrawLine(pen, {x0, y0}, {g - r, y0});
    if (y1 > y0) {
        canvas.DrawArc(pen, plat::RectF{g - 2 * r, y0, 2 * r, ch}, 270, 90);
        if (dy > 2 * r)
            canvas.DrawLine(pen, {g, y0 + r}, {g, y1 - r});
        canvas.DrawArc(pen, plat::RectF{g, y1 - ch, 2 * r, ch}, 180, -90);
    } else if (y1 < y0) {
        canvas.DrawArc(pen, plat::RectF{g - 2 * r, y0 - ch, 2 * r, ch}, 0, 90);
        if (dy > 2 * r)
            canvas.DrawLine(pen, {g, y0 - r}, {g, y1 + r});
        canvas.DrawArc(pen, plat::RectF{g, y1, 2 * r, ch}, 180, 90);
    } else {
        canvas.DrawLine(pen, {g - r, y0}, {g + r, y0});
    }
    canvas.DrawLine(pen, {g + r, y1}, {x1, y1});
    canvas.ResetClip();
}

void MixerObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || frame->GetType() != kElementInterface || !frame->IsVisible() || !canvas)
        return;
    plat::RectF area = rect;
    if (clip && !plat::Intersect(*clip, rect, &area))
        return;
    bool antiAlias = canvas->AntiAlias();
    canvas->SetAntiAlias(true);
    // All blocks are laid out before the first connection, since a connection may join two blocks
    // and Ends needs the rectangles of both.
    for (int32_t b = 0; b < blockCount; ++b) {
        LayOut(b, 0);
        DrawPins(*canvas, b, 0, area);
        LayOut(b, 1);
        DrawPins(*canvas, b, 1, area);
    }
    laneX.assign(connections.size(), std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < connections.size(); ++i)
        if (!connections[i].spare)
            DrawConnection(*canvas, connections[i], i);
    // Selected connections come second, so they lie on top of the plain ones. One is skipped when
    // neither end pin was marked shown in this pass.
    for (size_t i = 0; i < connections.size(); ++i) {
        const MixerConnection& c = connections[i];
        if (!c.spare)
            continue;
        const MixerPin* from = Pin(c.block1, c.pin1, 0);
        const MixerPin* to = Pin(c.block2, c.pin2, 1);
        if ((from && from->shown) || (to && to->shown))
            DrawConnection(*canvas, c, i);
    }
    canvas->SetAntiAlias(antiAlias);
}

// Each side holds at most one lit pin, so lighting another replaces it. With on at 0 the side's
// highlight is cleared, whichever active pin is named.
void MixerObject::Highlight(int32_t block, int32_t pin, int32_t side, int32_t on) {
    if (block < 0 || block >= blockCount || (side != 0 && side != 1) || PinCount(side) < 1)
        return;
    MixerPin* p = Pin(block, pin, side);
    if (!p || !p->active)
        return;
    if (on && highlightBlock[side] == block && highlightPin[side] == pin)
        return;
    plat::RectF oldArea, newArea;
    bool hadOld = false;
    // Looked up before the fields change, as they are the only record of the old pin. The margin
    // of 4 takes in the pen, which draws past the rectangle's edge.
    if (MixerPin* old = Pin(highlightBlock[side], highlightPin[side], side)) {
        oldArea = plat::RectF{old->rect.x - 4, old->rect.y - 4, old->rect.width + 8, old->rect.height + 8};
        hadOld = true;
    }
    if (on) {
        highlightBlock[side] = block;
        highlightPin[side] = pin;
        newArea = plat::RectF{p->rect.x - 4, p->rect.y - 4, p->rect.width + 8, p->rect.height + 8};
        RepaintRect(newArea);
    } else {
        highlightBlock[side] = highlightPin[side] = -1;
    }
    if (hadOld)
        RepaintRect(oldArea);
}

int32_t MixerObject::OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    bool lit = false;
    if (rect.Contains(fx, fy)) {
        int32_t block = -1;
        // Takes the last block whose top is above the pointer, which relies on the tops being
        // listed downwards: tops at 0 and 200 put y 250 in block 1.
        for (int32_t b = 0; b < blockCount; ++b)
            if (rect.y + blockTops[static_cast<size_t>(b)] * (topsRelative ? rect.height : 1.0f) < fy)
                block = b;
        for (int32_t side = 0; side < 2 && block >= 0 && !lit; ++side) {
            if (PinCount(side) < 1)
                continue; // no pins: no column
            // The pins of a side share their x and width, so the first one stands for the column.
            // The tolerance widens it towards the middle of the view only.
            const plat::RectF& first = Pins(side)[0].rect;
            bool inColumn = side == 0 ? fx >= first.x && fx <= first.Right() + static_cast<float>(tolerance)
                                      : fx >= first.x - static_cast<float>(tolerance) && fx <= first.Right();
            if (!inColumn)
                continue;
            for (int32_t j = 0; j < PinCount(side); ++j) {
                MixerPin* p = Pin(block, j, side);
                // Passing the pin's own x makes this a test of height alone; the column test has
                // already dealt with the pointer's x.
                if (p->active && GrowY(p->rect, static_cast<float>(tolerance)).Contains(p->rect.x, fy)) {
                    Highlight(block, j, side, 1);
                    lit = true;
                    break;
                }
            }
        }
    }
    // While only the left button is held the highlight stays, so a drag can leave the pin without
    // losing it.
    if (!lit && keys != plat::mk::LButton) {
        bool wasSet = highlightPin[0] != -1 || highlightPin[1] != -1;
        highlightPin[0] = highlightPin[1] = -1;
        if (wasSet)
            RepaintRect(rect);
    }
    RaiseMouseMove(x, y, static_cast<int32_t>(keys));
    return 1;
}

// A lit pin takes the press, the left side first; a press elsewhere in the view unselects all
// connections. The last two arguments reported are 1, 0 for a press, 0, 0 for a release and 1, 1
// for a double click.
void MixerObject::OnLButtonDown(int32_t x, int32_t y, uint32_t) {
    if (!rect.Contains(static_cast<float>(x), static_cast<float>(y)))
        return;
    for (int32_t side = 0; side < 2; ++side)
        if (highlightPin[side] >= 0) {
            RaiseMixerPin(highlightBlock[side], highlightPin[side], side, x, y, 1, 0);
            return;
        }
    bool any = false;
    for (MixerConnection& c : connections) {
        any = any || c.spare;
        c.spare = 0;
    }
    if (any)
        RepaintRect(rect);
}

void MixerObject::OnLButtonUp(int32_t x, int32_t y, uint32_t) {
    auto fx = static_cast<float>(x);
    if (!rect.Contains(fx, static_cast<float>(y)))
        return;
    // A release counts only in a column whose side has a lit pin, so one in the middle of the view
    // reports nothing. blockCount is at least 1, so a side with pins has an entry 0.
    if (leftCount > 0 && fx < leftPins[0].rect.Right() + static_cast<float>(tolerance) &&
        highlightPin[0] >= 0)
        RaiseMixerPin(highlightBlock[0], highlightPin[0], 0, x, y, 0, 0);
    else if (rightCount > 0 && fx > rightPins[0].rect.x - static_cast<float>(tolerance) &&
             highlightPin[1] >= 0)
        RaiseMixerPin(highlightBlock[1], highlightPin[1], 1, x, y, 0, 0);
}

void MixerObject::OnLButtonDblClk(int32_t x, int32_t y, uint32_t) {
    if (!rect.Contains(static_cast<float>(x), static_cast<float>(y)))
        return;
    for (int32_t side = 0; side < 2; ++side)
        if (highlightPin[side] >= 0) {
            RaiseMixerPin(highlightBlock[side], highlightPin[side], side, x, y, 1, 1);
            return;
        }
}

// Several payloads carry pointers to the caller's own data, which is read or written during the
// call, so it must stay valid until the command returns.
void MixerObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_SET_VISIBLE: {
        int32_t flag;
        if (!ReadExact(cmd, &flag))
            return;
        if (InterfaceUI* frame = GetFrame()) {
            frame->SetFocusView(flag ? this : nullptr);
            if (!flag)
                RepaintGrown(1);
        }
        break;
    }
    case GUI_SET_PIN_ACTIVE: {
        PinActiveArgs a;
        if (!ReadExact(cmd, &a) || !a.request || (a.side != 0 && a.side != 1) || a.block < 0 ||
            a.block >= blockCount)
            return;
        int32_t first = a.pin, last = a.pin;
        // Pin -1 stands for the whole side. On a side without pins last becomes -1 and the loop
        // does not run; a single pin is checked first because the loop uses Pin's result untested.
        if (a.pin == -1) {
            first = 0;
            last = PinCount(a.side) - 1;
        } else if (!Pin(a.block, a.pin, a.side)) {
            return;
        }
        for (int32_t j = first; j <= last; ++j)
            Pin(a.block, j, a.side)->active = a.request->active;
        if (a.request->redraw)
            RepaintGrown(1);
        break;
    }
    case GUI_SET_CONNECTION: {
        ConnectionArgs a;
        if (!ReadExact(cmd, &a) || !a.ends)
            return;
        // Adding does not look for an equal connection, and removing takes out the first match
        // only, so one added twice has to be removed twice. A new connection starts unselected.
        if (a.flag) {
            MixerConnection c = *a.ends;
            c.spare = 0;
            connections.push_back(c);
        } else {
            auto it = std::find_if(connections.begin(), connections.end(),
                                   [&](const MixerConnection& c) { return SameEnds(c, *a.ends); });
            if (it != connections.end())
                connections.erase(it);
        }
        highlightPin[0] = highlightPin[1] = -1;
        highlightBlock[0] = highlightBlock[1] = -1;
        RepaintGrown(1);
        break;
    }
    case GUI_GET_PIN_POINT:
    case GUI_GET_PIN_INNER_POINT: {
        PinPointArgs a;
        if (!ReadExact(cmd, &a) || !a.point)
            return;
        const MixerPin* p = Pin(a.block, a.pin, a.side);
        if (!p)
            return;
        bool inner = cmd->code == GUI_GET_PIN_INNER_POINT;
        // The point comes from the rectangles of the last LayOut. The inner one is where Ends
        // attaches a connection: the right edge of a left pin, the left edge of a right pin.
        a.point[0] = inner ? (a.side == 0 ? p->rect.Right() : p->rect.x) : p->rect.x;
        a.point[1] = p->rect.y + p->rect.height / 2;
        break;
    }
    case GUI_SET_BACK_COLOR: {
        BackColorArgs a;
        if (!ReadExact(cmd, &a))
            return;
        // Colour 0 brings back the initial one. Every pin is recoloured, which overwrites colours
        // set for single pins.
        backColor = a.color == 0 ? initialBackColor : a.color;
        for (MixerPin& p : leftPins)
            p.color = backColor;
        for (MixerPin& p : rightPins)
            p.color = backColor;
        if (a.redraw)
            RepaintRect(rect);
        break;
    }
    case GUI_SET_CONNECTIONS: {
        if (cmd->data && cmd->size == kConnectionListSize) {
            connections.clear();
            // The part of each node that describes a connection is copied, so the caller's list is
            // not needed afterwards.
            const auto* list = static_cast<const MixerConnectionList*>(cmd->data);
            for (const auto* node = list->GetHead(); node; node = node->next)
                connections.push_back(static_cast<const MixerConnection&>(*node));
        }
        RepaintRect(rect);
        break;
    }
    case GUI_FIND_CONNECTION: {
        ConnectionArgs a;
        if (!ReadExact(cmd, &a) || !a.ends)
            return;
        a.flag = std::any_of(connections.begin(), connections.end(),
                             [&](const MixerConnection& c) { return SameEnds(c, *a.ends); })
                     ? 1
                     : 0;
        // a is a copy, so the answer has to be written back over the caller's payload.
        std::memcpy(cmd->data, &a, sizeof a);
        break;
    }
    case GUI_SELECT_PIN_CONNECTIONS: {
        int32_t k[5];
        if (!cmd->data || cmd->size != 20)
            return;
        std::memcpy(k, cmd->data, sizeof k);
        // A first value of 0 or more selects by left pin, from values 0 and 1; a negative one
        // selects by right pin, from values 2 and 3.
        bool left = k[0] >= 0;
        auto at = [&](const MixerConnection& c) {
            return left ? (c.block1 == k[0] && c.pin1 == k[1]) : (c.block2 == k[2] && c.pin2 == k[3]);
        };
        if (std::none_of(connections.begin(), connections.end(), at))
            return;
        // Connections at the pin are toggled and all others unselected, so the same command twice
        // leaves nothing selected. A pin without connections returned above and kept the
        // selection.
        for (MixerConnection& c : connections)
            c.spare = at(c) ? !c.spare : 0;
        RepaintRect(rect);
        break;
    }
    case GUI_SET_PIN_COLOR: {
        PinColorArgs a;
        if (!ReadExact(cmd, &a) || !a.request || a.block < 0 || a.block >= blockCount)
            return;
        // Here any side other than 0 means the right one, and colour 0 means the current
        // background colour.
        int32_t side = a.side == 0 ? 0 : 1;
        plat::Argb color = a.request->color == 0 ? backColor : a.request->color;
        int32_t first = a.pin, last = a.pin;
        if (a.pin == -1) {
            first = 0;
            last = PinCount(side) - 1;
        } else if (!Pin(a.block, a.pin, side)) {
            return;
        }
        for (int32_t j = first; j <= last; ++j)
            Pin(a.block, j, side)->color = color;
        if (a.request->redraw)
            RepaintGrown(1);
        break;
    }
    case GUI_GET_PIN_ACTIVE: {
        PinQueryArgs a;
        if (!ReadExact(cmd, &a) || !a.active)
            return;
        if (a.side != 0 && a.side != 1) {
            *a.active = 0;
            return;
        }
        // A block or pin that does not exist leaves the caller's value untouched, while a wrong
        // side has already answered 0.
        if (const MixerPin* p = Pin(a.block, a.pin, a.side))
            *a.active = p->active;
        break;
    }
    case GUI_HIGHLIGHT_PIN: {
        PinHighlightArgs a;
        if (!ReadExact(cmd, &a) || !a.flag)
            return;
        // Block -1 applies the request to the same pin number in every block; Highlight skips the
        // blocks where that pin is inactive or absent.
        if (a.block == -1) {
            int32_t side = a.side == 1 ? 1 : 0;
            for (int32_t b = 0; b < blockCount; ++b)
                Highlight(b, a.pin, side, *a.flag);
        } else {
            Highlight(a.block, a.pin, a.side, *a.flag);
        }
        break;
    }
    default:
        BaseObject::Command(cmd);
        break;
    }
}

} // namespace toolkit
