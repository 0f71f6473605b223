/*
 * Shows a column of text rows and reports the chosen one through RaiseSelect. OnCreate must run
 * before items are added or the mouse is handled, because it scales the font and measures
 * rowHeight, which sizing, drawing and hit tests share. Two rows are tracked apart: hotRow, moved
 * by mouse, wheel and keys, is the one a press reports, while pointerRow only adds a light tint.
 */
#include "toolkit/views/list_object.h"

#include <cmath>

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/multi_state_object.h"

namespace toolkit {

namespace {
// The pointer's row: the selection colour at the opacity of the panels' selected-row tint.
constexpr uint32_t kPointerRowAlpha = 56;
} // namespace

// Swaps the red and blue bytes and sets full opacity: 0x00112233 becomes 0xFF332211. Both -1 and
// 0x00FFFFFF become 0xFFFFFFFF, which the drawing code takes as "no border".
plat::Argb OpaqueFromColorRef(int32_t ref) {
    auto r = static_cast<uint32_t>(ref);
    return 0xFF000000u | ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

ListObject::ListObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                       const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    transparent = element.transparent;
    if (const auto* p = element.Props<ListProps>()) {
        maxRows = p->maxRows;
        textColor = OpaqueFromColorRef(p->textColor);
        borderColor = OpaqueFromColorRef(p->borderColor);
        selBackColor = OpaqueFromColorRef(p->selBackColor);
        selTextColor = OpaqueFromColorRef(p->selTextColor);
        // An empty name, or one of 31 characters or more, keeps the default font.
        if (!p->fontName.empty() && p->fontName.size() < 31)
            fontName = p->fontName;
        fontSize = p->fontSize < 1 ? 14.0f : static_cast<float>(p->fontSize);
        alignment = p->format;
    }
}

plat::Font ListObject::MakeFont() const {
    plat::Font font;
    font.family = Utf16ToUtf8(fontName);
    font.size = fontSize;
    font.unit = plat::FontUnit::Pixel;
    return font;
}

void ListObject::OnCreate() {
    InterfaceUI* frame = GetFrame();
    if (!frame || !frame->GetHwnd())
        return;
    LoadStateImage();
    plat::Canvas* canvas = GetParentGraphics();
    screenFactor = kDesignDpi / (canvas ? canvas->Dpi() : kDesignDpi);
    // Must come before the measurement below, so that row height and drawn text agree. The factor
    // multiplies the stored size, so a second run would scale it again.
    fontSize *= screenFactor;
    rowHeight = plat::MeasureText("AAAAAAA", MakeFont(), kDesignDpi).height + 2;
    if (!imageLoaded) {
        // A width of -1 asks for automatic width: it starts at one row height, and AddListItem
        // widens it as texts arrive.
        if (rect.width == -1)
            rect.width = rowHeight;
        if (!transparent && canvas) {
            canvas->FillRectangle(backColor,
                                  plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
            if (borderColor != 0xFFFFFFFFu)
                canvas->DrawRectangle(plat::Pen(borderColor), rect);
        }
    }
    ComputeRelativeRect(rect);
}

int32_t ListObject::AddListItem(const char16_t* text, int32_t value) {
    ListItem item = MakeListItem(text, value);
    // Measures the text after MakeListItem has cut it, so a very long string widens the list only
    // by the part that is kept.
    float measured = plat::MeasureText(Utf16ToUtf8(item.text), MakeFont(), kDesignDpi).width;
    // The width only grows, with 5 pixels to spare, while the height is set afresh from the count:
    // three rows of 18 give 54.
    if (measured + 5 > rect.width)
        rect.width = measured + 5;
    items.push_back(std::move(item));
    rect.height = static_cast<float>(items.size()) * rowHeight;
    // Returns the new count, so the added row's index is one less.
    return static_cast<int32_t>(items.size());
}

plat::RectF ListObject::RowRect(int32_t row) const {
    auto left = static_cast<float>(margins[0]), top = static_cast<float>(margins[1]);
    // The left margin is taken off both sides; the top margin only shifts the rows down.
    return plat::RectF{rect.x + left, rect.y + top + static_cast<float>(row) * rowHeight,
                       rect.width - 2 * left, rowHeight};
}

void ListObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || !canvas)
        return;
    if (clip)
        canvas->SetClip(*clip);
    if (imageLoaded && image) {
        int32_t iw = 0, ih = 0;
        image->GetSize(&iw, &ih);
        // The states lie side by side in the picture, so the source is one state wide: 300 pixels
        // with 3 states give 100.
        plat::RectF source{0, 0, static_cast<float>(iw) / static_cast<float>(stateCount),
                           static_cast<float>(ih)};
        image->Draw(IsParentResizeEnabled() != 0, *canvas, state, &source, &rect);
    } else if (!transparent) {
        canvas->FillRectangle(backColor, plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
        if (borderColor != 0xFFFFFFFFu)
            canvas->DrawRectangle(plat::Pen(borderColor), rect);
    }
    plat::Font font = MakeFont();
    plat::StringFormat format;
    format.noWrap = true;
    canvas->SetAntiAlias(true);
    for (size_t i = 0; i < items.size(); ++i) {
        plat::RectF row = RowRect(static_cast<int32_t>(i));
        if (clip && !plat::Intersect(row, *clip, nullptr))
            continue;
        bool hot = static_cast<int32_t>(i) == hotRow;
        // The hot row gets the full selection colour and takes precedence when the pointer's tint
        // falls on the same row.
        if (hot)
            canvas->FillRectangle(selBackColor,
                                  plat::RectF{row.x - 0.5f, row.y - 0.5f, row.width, row.height});
        else if (static_cast<int32_t>(i) == pointerRow)
            canvas->FillRectangle((selBackColor & 0x00FFFFFFu) | (kPointerRowAlpha << 24),
                                  plat::RectF{row.x - 0.5f, row.y - 0.5f, row.width, row.height});
        // Checked after the fills, so a row without text can still be highlighted.
        if (items[i].text.empty())
            continue;
        canvas->DrawString(Utf16ToUtf8(items[i].text), font, row, format, hot ? selTextColor : textColor);
    }
    if (clip)
        canvas->ResetClip();
}

// Paints at once, then asks for the area to be repainted unless the parent has locked redrawing.
void ListObject::Repaint() {
    Paint(nullptr);
    if (!IsParentRedrawLocked())
        RepaintRect(rect);
}

int32_t ListObject::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Outside the list hotRow keeps its value, so the wheel and keys carry on from the last row
    // reached.
    if (!rect.Contains(fx, fy))
        return 0;
    // The fraction is dropped: with the list at y 100 and rows of 18, a pointer at 140 gives row
    // 2. The item count is not consulted here; OnLButtonDown checks it before reporting.
    hotRow = static_cast<int32_t>((fy - rect.y) / rowHeight);
    Repaint();
    return 0;
}

void ListObject::OnPointerAt(int32_t x, int32_t y, bool inFrame) {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    int32_t row = -1;
    if (inFrame && visible && rect.Contains(fx, fy)) {
        row = static_cast<int32_t>((fy - rect.y) / rowHeight);
        // Space below the last item counts as no row, so no tint is shown there.
        if (row >= static_cast<int32_t>(items.size()))
            row = -1;
    }
    if (row == pointerRow)
        return;
    // The old row is repainted to remove its tint and the new one to add it; the other rows are
    // left alone.
    const int32_t old = pointerRow;
    pointerRow = row;
    for (int32_t r : {old, row})
        if (r >= 0)
            RepaintPixels(RowRect(r));
}

// Wraps at both ends: with three items, a step down from 2 goes to 0 and a step up from 0 goes to
// 2. In an empty list hotRow ends at 0 or -1, which OnLButtonDown rejects.
void ListObject::Step(int32_t direction) {
    auto count = static_cast<int32_t>(items.size());
    if (direction > 0) {
        ++hotRow;
        if (hotRow >= count)
            hotRow = 0;
    } else {
        --hotRow;
        if (hotRow < 0)
            hotRow = count - 1;
    }
}

void ListObject::OnMouseWheel(int32_t, int32_t, plat::WParam wParam) {
    // A negative delta, the wheel turned towards the user, moves to the next row. The selection is
    // not reported until a press.
    Step(plat::GetWheelDelta(wParam) < 0 ? 1 : -1);
    Repaint();
}

int32_t ListObject::OnKeyDown(plat::WParam key, plat::LParam) {
    if (key == plat::vk::Up)
        Step(-1);
    else if (key == plat::vk::Down)
        Step(1);
    Repaint();
    return 0;
}

// The coordinates are ignored: the row reported is hotRow, which the wheel or keys may have moved
// away from the pointer.
void ListObject::OnLButtonDown(int32_t, int32_t, uint32_t) {
    // A row that was never hovered, or an empty list, is no item to report.
    if (hotRow < 0 || hotRow >= static_cast<int32_t>(items.size()))
        return;
    RaiseSelect(hotRow);
}

void ListObject::Command(const GuiCommand* cmd) {
    // Handled completely here and not passed to the base. pointerRow is reset because its row is
    // gone; the height returns to one row, while the width keeps what earlier items gave it.
    if (cmd && cmd->code == GUI_CLEAR_ITEMS) {
        items.clear();
        pointerRow = -1;
        rect.height = rowHeight;
        return;
    }
    BaseObject::Command(cmd);
}

ObjectsWnd* CreateListObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                             const GuiElement& element) {
    return new ListObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
