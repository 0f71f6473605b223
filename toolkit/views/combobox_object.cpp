/*
 * Keeps the drop-down as a small set of states: open, selected, hot and top. Input handlers change
 * these fields and call Refresh, which draws into the frame's back buffer and then invalidates the
 * window area. ShowList is the one place where open changes: it lays out listRect, saves the
 * pixels beneath, registers the popup, and puts the pixels back on closing. The highlighted row,
 * hot, becomes selected on a click in the list or on Return. OnCreate must run before a list
 * opens, since it sets the row pitch and makes the scroll bar. The sizes found there stay the base
 * from which OnParentResize scales fonts and list width.
 */
#include "toolkit/views/combobox_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/utf16.h"
#include "platform/controls/scroll_bar.h"
#include "platform/draw/canvas.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/list_object.h"
#include "toolkit/views/multi_state_object.h"

namespace toolkit {

namespace {

// The low two bits give the horizontal alignment (1 centre, 2 far, 0 and 3 near) and bit 2 centres
// vertically. So 5 centres both ways, and 6 is far and centred vertically.
plat::StringFormat FormatOf(int32_t value) {
    plat::StringFormat f;
    int32_t h = value & 3;
    f.align = h == 1 ? plat::TextAlign::Center : h == 2 ? plat::TextAlign::Far : plat::TextAlign::Near;
    f.lineAlign = (value & 4) ? plat::TextAlign::Center : plat::TextAlign::Near;
    f.noWrap = true;
    return f;
}

// Rounds to the nearest integer, working in double so the product cannot overflow: 14 * 96 / 72 =
// 18.67 gives 19. A zero divisor gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    return c == 0 ? -1 : static_cast<int32_t>(std::lround(static_cast<double>(a) * b / c));
}

plat::RectF Union(const plat::RectF& a, const plat::RectF& b) {
    float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    return plat::RectF{l, t, std::max(a.Right(), b.Right()) - l, std::max(a.Bottom(), b.Bottom()) - t};
}

} // namespace

ComboboxObject::ComboboxObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                               const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    transparent = element.transparent;
    if (const auto* p = element.Props<ComboboxProps>()) {
        labelArea = p->labelArea;
        // elementLabelColor keeps the element's own colour, because GUI_SET_TEXT_COLOR with 0 goes
        // back to it.
        elementLabelColor = labelColor = OpaqueFromColorRef(p->labelColor);
        labelFormat = FormatOf(p->labelFormat);
        listFontSize = p->listFontSize > 0 ? static_cast<float>(p->listFontSize) : 14.0f;
        // An unset label size falls back on the list size, so listFontSize has to be settled
        // first.
        labelFontSize = p->labelFontSize > 0 ? static_cast<float>(p->labelFontSize) : listFontSize;
        // An empty name, or one of 31 or more characters, leaves the default font in place. The
        // list font below follows the same rule.
        if (!p->labelFontName.empty() && p->labelFontName.size() < 31)
            labelFontName = p->labelFontName;
        labelQuality = p->labelQuality;
        listBack = OpaqueFromColorRef(p->listBackColor);
        listText = OpaqueFromColorRef(p->listTextColor);
        listBorder = OpaqueFromColorRef(p->listBorderColor);
        listSelBack = OpaqueFromColorRef(p->listSelBackColor);
        listSelText = OpaqueFromColorRef(p->listSelTextColor);
        if (!p->listFontName.empty() && p->listFontName.size() < 31)
            listFontName = p->listFontName;
        listQuality = p->listQuality;
        listFormat = FormatOf(p->listFormat);
    }
    currentLabelFontSize = labelFontSize;
    currentListFontSize = listFontSize;
    listWidth = elementListWidth = rect.width;
}

ComboboxObject::~ComboboxObject() {
    // The bar is a child of the frame's window and may have gone with it by now, so the handle is
    // tested before it is destroyed.
    if (scrollBar && plat::IsWindow(scrollBar))
        plat::DestroyWindow(scrollBar);
}

plat::Font ComboboxObject::ListFont() const {
    plat::Font f;
    f.family = Utf16ToUtf8(listFontName);
    f.size = currentListFontSize;
    f.unit = plat::FontUnit::Pixel;
    return f;
}

plat::Font ComboboxObject::LabelFont() const {
    plat::Font f;
    f.family = Utf16ToUtf8(labelFontName);
    f.size = currentLabelFontSize;
    f.unit = plat::FontUnit::Pixel;
    return f;
}

// Rounds the font size up, converts it from points to pixels and adds a quarter. Size 14 at 96 dpi
// gives 19, so rowHeight is 23.75; with the margins of 1 above and below, rowPitch is 25.75.
// Layout, hit testing and painting share this pitch, so it must be computed anew whenever the list
// font changes.
void ComboboxObject::ComputeRowHeight(float listSize) {
    plat::Canvas* canvas = GetParentGraphics();
    auto dpi = static_cast<int32_t>(canvas ? canvas->Dpi() : kDesignDpi);
    rowHeight = 1.25f * static_cast<float>(MulDiv(static_cast<int32_t>(std::ceil(listSize)), dpi, 72));
    rowPitch = static_cast<float>(listMargins[1] + listMargins[3]) + rowHeight;
}

void ComboboxObject::OnCreate() {
    InterfaceUI* frame = GetFrame();
    if (!frame || !frame->GetHwnd())
        return;
    LoadStateImage();
    plat::Canvas* canvas = GetParentGraphics();
    if (!imageLoaded && !transparent && canvas)
        canvas->FillRectangle(backColor, plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    // The label area is kept as fractions of the box, so LabelRect follows later size changes. A
    // box without width or height keeps the default fractions and avoids a division by zero.
    if (rect.width > 0) {
        relativeLabel.x = labelArea.x / rect.width;
        relativeLabel.width = labelArea.width / rect.width;
    }
    if (rect.height > 0) {
        relativeLabel.y = labelArea.y / rect.height;
        relativeLabel.height = labelArea.height / rect.height;
    }
    ComputeRelativeRect(rect);
    // This is the reference size against which OnParentResize measures growth.
    closedRect = rect;
    // Font sizes shrink as the canvas resolution grows: at twice the design resolution the factor
    // is 0.5, and size 14 becomes 7.
    screenFactor = kDesignDpi / (canvas ? canvas->Dpi() : kDesignDpi);
    listFontSize *= screenFactor;
    labelFontSize *= screenFactor;
    currentListFontSize = listFontSize;
    currentLabelFontSize = labelFontSize;
    plat::RegisterScrollBarClass();
    // The bar is created without the visible style and with no height; ShowList places and shows
    // it when a list has to be shortened.
    scrollBar = plat::CreateWindowEx(0, plat::kScrollBarClassName, "scrollbar",
                                     plat::ws::Child | plat::ws::ClipSiblings | plat::ws::ClipChildren |
                                         plat::kSbsVert,
                                     0, 0, scrollBarWidth, 0, frame->GetHwnd(), 0, nullptr);
    ComputeRowHeight(listFontSize);
    listWidth = elementListWidth = rect.width;
    // The surface that keeps what the list covers exists before the list first opens.
    MakeSavedSurface();
}

// Takes the size of the whole back buffer, at least 1 by 1. Any saved pixels are lost, so the list
// must be closed when this runs.
void ComboboxObject::MakeSavedSurface() {
    plat::Surface* dc = GetParentDC();
    saved = plat::Surface(dc ? std::max(dc->Width(), 1) : 1, dc ? std::max(dc->Height(), 1) : 1);
}

// Widens the list to the longest text plus 5, but not beyond 5 pixels short of the client's right
// edge. With the box at x 300 in a client 400 wide, a text of 150 asks for 155 and gets 95.
void ComboboxObject::AddItem(const char16_t* text, int32_t value) {
    ListItem item = MakeListItem(text, value);
    float measured = plat::MeasureText(Utf16ToUtf8(item.text), ListFont(), kDesignDpi).width;
    if (measured + 5 > listWidth) {
        float width = measured + 5;
        if (InterfaceUI* frame = GetFrame()) {
            plat::Rect client;
            if (plat::GetClientRect(frame->GetHwnd(), &client))
                width = std::min(width, static_cast<float>(client.Width()) - rect.x - 5);
        }
        listWidth = elementListWidth = width;
    }
    items.push_back(std::move(item));
    // The first item added to an empty list becomes the selection, so the closed box has a text to
    // show.
    if (selected < 0) {
        selected = hot = 0;
        Refresh();
    }
}

// The save on opening and the restore on closing both take their rectangle from here, so listRect
// must not change while the list is open. A list at x 10.5 with width 100 gives left 8 and right
// 112: floored, rounded up and widened by inset on both sides.
plat::Rect ComboboxObject::SavedArea() const {
    auto x = static_cast<int32_t>(std::floor(listRect.x)) - inset,
         y = static_cast<int32_t>(std::floor(listRect.y)) - inset;
    return plat::Rect{x, y, x + static_cast<int32_t>(std::ceil(listRect.width)) + 2 * inset,
                      y + static_cast<int32_t>(std::ceil(listRect.height)) + 2 * inset};
}

// Asking for the state the list is already in does nothing. This matters on opening, where a
// second save would copy the list itself as its own background.
void ComboboxObject::ShowList(int32_t flag) {
    if ((flag != 0) == (open != 0))
        return;
    InterfaceUI* frame = GetFrame();
    if (flag) {
        open = 1;
        state = 0;
        top = 0;
        auto count = static_cast<int32_t>(items.size());
        // An empty list still opens with the height of one row.
        int32_t n = std::max(count, 1);
        visibleRows = n;
        listRect = plat::RectF{rect.x, rect.Bottom() + 1, listWidth, static_cast<float>(n) * rowPitch};
        plat::Rect client;
        bool haveClient = frame && plat::GetClientRect(frame->GetHwnd(), &client);
        // The list is narrowed rather than moved left. elementListWidth stays as it was, so the
        // next resize starts from the full width again.
        if (haveClient && listRect.Right() > static_cast<float>(client.Width()) - 5) {
            listWidth = static_cast<float>(client.Width()) - 5 - listRect.x;
            listRect.width = listWidth;
        }
        if (haveClient && listRect.Bottom() > static_cast<float>(client.bottom)) {
            bool shortened = true;
            auto clientTop = static_cast<float>(client.top), clientBottom = static_cast<float>(client.bottom);
            // Opening above is taken when the full list fits there, which needs no scroll bar.
            // Otherwise the box's place in the upper or lower half of the client decides the side,
            // and the rows are cut to the space.
            if (rect.y > clientTop + static_cast<float>(n) * rowPitch) {
                listRect.height = static_cast<float>(n) * rowPitch;
                listRect.y = rect.y - listRect.height;
                shortened = false;
            } else if ((clientBottom + clientTop) / 2 > rect.y) {
                // With a client 300 high, a box ending at 100 and a pitch of 25.75, 200 / 25.75 =
                // 7.77 leaves 7 rows. At least one row is kept even when none fits.
                visibleRows =
                    std::max(1, static_cast<int32_t>((clientBottom - clientTop - rect.Bottom()) / rowPitch));
                listRect.y = rect.Bottom();
                listRect.height = static_cast<float>(visibleRows) * rowPitch;
            } else {
                visibleRows = std::max(1, static_cast<int32_t>(rect.y / rowPitch));
                listRect.height = static_cast<float>(visibleRows) * rowPitch;
                listRect.y = rect.y - listRect.height;
            }
            if (shortened && scrollBar) {
                // The range ends at the highest useful top row: 10 items with 7 rows visible
                // scroll from 0 to 3.
                plat::SendMessage(scrollBar, plat::sbm::SetRange, 0, std::max(count - visibleRows, 0));
                plat::SendMessage(scrollBar, plat::sbm::SetPage, 1, 0);
                plat::SendMessage(scrollBar, plat::sbm::SetPos, 0, 1);
                plat::SetWindowPos(scrollBar, 0, static_cast<int32_t>(listRect.Right()),
                                   static_cast<int32_t>(listRect.y), scrollBarWidth,
                                   static_cast<int32_t>(std::ceil(listRect.height)), plat::swp::NoZOrder);
                plat::ShowWindow(scrollBar, plat::sw::ShowNa);
            }
        }
        // The pixels must be copied before Refresh draws the list over them. The surface is
        // replaced if the list has outgrown it.
        if (plat::Surface* dc = GetParentDC()) {
            plat::Rect area = SavedArea();
            if (!saved.Valid() || saved.Width() < area.Width() || saved.Height() < area.Height())
                saved = plat::Surface(std::max(area.Width(), 1), std::max(area.Height(), 1));
            saved.CopyFrom(*dc, area.left, area.top, area.Width(), area.Height(), 0, 0);
        }
        if (frame)
            frame->SetPopupView(this);
        Refresh();
        return;
    }
    // open is cleared before the final Refresh so that Paint draws the box alone and does not put
    // the list back on the restored pixels.
    plat::Rect area = SavedArea();
    open = 0;
    state = 0;
    top = 0;
    if (frame)
        frame->ClearPopupView();
    if (scrollBar)
        plat::ShowWindow(scrollBar, plat::sw::Hide);
    if (plat::Surface* dc = GetParentDC(); dc && saved.Valid())
        dc->CopyFrom(saved, 0, 0, area.Width(), area.Height(), area.left, area.top);
    // Refresh covers just the box once open is 0, so the area the list leaves must be invalidated
    // here.
    if (frame && frame->GetHwnd() && !IsParentRedrawLocked()) {
        plat::InvalidateRect(frame->GetHwnd(), &area, false);
        plat::UpdateWindow(frame->GetHwnd());
    }
    Refresh();
}

void ComboboxObject::Refresh() {
    Paint(nullptr);
    InterfaceUI* frame = GetFrame();
    if (!frame || !frame->GetHwnd() || IsParentRedrawLocked())
        return;
    // While the list is open, the area to update spans both box and list. It grows by twice inset,
    // 4 pixels, on each side.
    plat::RectF area = open ? Union(rect, listRect) : rect;
    float grow = static_cast<float>(2 * inset);
    area = plat::RectF{area.x - grow, area.y - grow, area.width + 2 * grow, area.height + 2 * grow};
    plat::Rect r = InterfaceUI::RefreshRect(area);
    plat::InvalidateRect(frame->GetHwnd(), &r, false);
    plat::UpdateWindow(frame->GetHwnd());
}

plat::RectF ComboboxObject::LabelRect() const {
    return plat::RectF{rect.x + relativeLabel.x * rect.width, rect.y + relativeLabel.y * rect.height,
                       relativeLabel.width * rect.width, relativeLabel.height * rect.height};
}

// Drops one UTF-16 unit at a time from the end and measures again until the text fits. The result
// is empty without a valid selection or when not even one unit fits.
std::u16string ComboboxObject::LabelText() const {
    if (selected < 0 || selected >= static_cast<int32_t>(items.size()))
        return {};
    std::u16string text = items[static_cast<size_t>(selected)].text;
    float width = LabelRect().width;
    plat::Font font = LabelFont();
    while (!text.empty() && plat::MeasureText(Utf16ToUtf8(text), font, kDesignDpi).width > width)
        text.pop_back();
    return text;
}

void ComboboxObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || !canvas)
        return;
    if (clip)
        canvas->SetClip(*clip);
    if (imageLoaded && image) {
        int32_t iw = 0, ih = 0;
        image->GetSize(&iw, &ih);
        // The state pictures lie side by side in one image: 200 pixels with 2 states give a source
        // 100 wide, and state tells Draw which one to take.
        plat::RectF source{0, 0, static_cast<float>(iw) / static_cast<float>(stateCount),
                           static_cast<float>(ih)};
        image->Draw(IsParentResizeEnabled() != 0, *canvas, state, &source, &rect);
    } else if (!transparent) {
        canvas->FillRectangle(backColor, plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    }
    canvas->SetAntiAlias(true);
    std::u16string label = LabelText();
    if (!label.empty())
        canvas->DrawString(Utf16ToUtf8(label), LabelFont(), LabelRect(), labelFormat, labelColor);
    if (clip)
        canvas->ResetClip();
    if (!open)
        return;
    // The open list lies outside the box: a repaint of the box alone must not cut it off.
    canvas->FillRectangle(listBack,
                          plat::RectF{listRect.x - 0.5f, listRect.y - 0.5f, listRect.width, listRect.height});
    // Opaque white, the default value, stands for no border.
    if (listBorder != 0xFFFFFFFFu)
        canvas->DrawRectangle(plat::Pen(listBorder), rect);
    plat::Font font = ListFont();
    auto left = static_cast<float>(listMargins[0]), topMargin = static_cast<float>(listMargins[1]);
    auto count = static_cast<int32_t>(items.size());
    for (int32_t row = top; row < top + visibleRows && row < count; ++row) {
        // Rows are placed relative to top, so scrolling needs no change to the layout. With
        // listRect.y at 100 and a pitch of 25.75, the third visible row starts at 100 + 1 + 51.5 =
        // 152.5.
        plat::RectF box{listRect.x + left, listRect.y + topMargin + static_cast<float>(row - top) * rowPitch,
                        listRect.width - 2 * left, rowHeight};
        bool isHot = row == hot;
        if (isHot)
            canvas->FillRectangle(listSelBack,
                                  plat::RectF{box.x - 0.5f, box.y - 0.5f, box.width, box.height});
        const std::u16string& text = items[static_cast<size_t>(row)].text;
        // Row texts start where the box's own text does, clear of the highlight's edge.
        float pad = std::max(4.0f, labelArea.x - left);
        plat::RectF textBox{box.x + pad, box.y, std::max(0.0f, box.width - pad), box.height};
        if (!text.empty())
            canvas->DrawString(Utf16ToUtf8(text), font, textBox, listFormat, isHot ? listSelText : listText);
    }
    // The wheel and the arrow keys change top without telling the bar, so its thumb is brought
    // into line on painting.
    if (scrollBar && plat::IsWindowVisible(scrollBar))
        plat::SendMessage(scrollBar, plat::sbm::SetPos, static_cast<plat::WParam>(top), 1);
}

// The scroll bar is a window of its own and not part of the back buffer, so a snapshot has to draw
// it separately, at its screen position turned into client coordinates.
void ComboboxObject::PaintSnapshot(plat::Surface& target) {
    if (!scrollBar || !plat::IsWindowVisible(scrollBar))
        return;
    plat::Rect r;
    InterfaceUI* frame = GetFrame();
    if (!frame || !plat::GetWindowRect(scrollBar, &r))
        return;
    plat::Point at{r.left, r.top};
    plat::ScreenToClient(frame->GetHwnd(), &at);
    plat::DrawScrollBar(scrollBar, target, at.x, at.y);
}

void ComboboxObject::OnLButtonDown(int32_t x, int32_t y, uint32_t) {
    if (!enabled)
        return;
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (rect.Contains(fx, fy)) {
        // Other lists are closed before this one opens, or their pixels could end up in the
        // background saved here.
        if (InterfaceUI* frame = GetFrame())
            frame->CloseOtherComboBoxes(id);
        ShowList(open ? 0 : 1);
    } else if (open && listRect.Contains(fx, fy)) {
        // The row taken is hot, as last set by the mouse, wheel or arrow keys; it is not worked
        // out again from y.
        selected = hot;
        RaiseSelect(selected);
        ShowList(0);
    }
}

int32_t ComboboxObject::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (open && listRect.Contains(static_cast<float>(x), static_cast<float>(y))) {
        // With a pitch of 25.75, a pointer 60 pixels below the list's upper edge is on visible row
        // 2; with top at 3 that is item 5.
        hot = static_cast<int32_t>((static_cast<float>(y) - listRect.y) / rowPitch) + top;
        Refresh();
    }
    return 0;
}

// Wraps at both ends: with 3 items, a step down from 2 goes to 0 and a step up from 0 goes to 2.
void ComboboxObject::Step(int32_t direction) {
    auto count = static_cast<int32_t>(items.size());
    if (direction > 0) {
        if (++hot >= count)
            hot = 0;
    } else if (--hot < 0) {
        hot = count - 1;
    }
}

void ComboboxObject::FollowHot() {
    auto count = static_cast<int32_t>(items.size());
    if (hot < top)
        top = hot;
    else if (hot >= top + visibleRows)
        top = count - visibleRows;
    // On an empty list a step up leaves hot at -1, which the first branch copies to top. Painting
    // indexes items from top, so it must not stay negative.
    top = std::max(top, 0);
}

void ComboboxObject::OnMouseWheel(int32_t, int32_t, plat::WParam wParam) {
    if (!open)
        return;
    // One wheel message moves one row whatever the size of its delta; a negative delta moves down.
    Step(plat::GetWheelDelta(wParam) < 0 ? 1 : -1);
    FollowHot();
    Refresh();
}

int32_t ComboboxObject::OnKeyDown(plat::WParam key, plat::LParam) {
    if (!open)
        return 0;
    if (key == plat::vk::Up || key == plat::vk::Down) {
        Step(key == plat::vk::Down ? 1 : -1);
        FollowHot();
        Refresh();
    } else if (key == plat::vk::Return) {
        selected = hot;
        RaiseSelect(selected);
        ShowList(0);
    }
    return 0;
}

void ComboboxObject::OnVScroll(plat::WParam wParam, plat::LParam lParam) {
    // The message is taken only from this view's own bar, recognised by the handle in lParam.
    if (!open || static_cast<plat::Hwnd>(lParam) != scrollBar)
        return;
    auto count = static_cast<int32_t>(items.size());
    uint32_t code = plat::LoWord(wParam);
    if (code == plat::sb::LineDown)
        top = std::min(top + 1, std::max(count - visibleRows, 0));
    else if (code == plat::sb::LineUp)
        top = std::max(top - 1, 0);
    else if (code == plat::sb::ThumbTrack)
        top = std::clamp(static_cast<int32_t>(plat::HiWord(wParam)), 0, std::max(count - visibleRows, 0));
    if (scrollBar)
        plat::SendMessage(scrollBar, plat::sbm::SetPos, static_cast<plat::WParam>(top), 1);
    Refresh();
}

// State 1 is the hover picture, so an image with a single state is left alone. ShowList sets the
// state back to 0 when it opens or closes.
void ComboboxObject::OnMouseEnter(int32_t, int32_t, uint32_t) {
    if (stateCount >= 2 && !open) {
        state = 1;
        Refresh();
    }
}

void ComboboxObject::OnMouseLeave() {
    if (state == 1) {
        state = 0;
        Refresh();
    }
}

// Losing the focus closes the list without taking the highlighted row.
void ComboboxObject::OnKillFocus(plat::Hwnd) {
    if (open)
        ShowList(0);
}

void ComboboxObject::OnParentResize(int32_t width, int32_t height, int32_t code) {
    if (!parent || (parent->IsResizeEnabled() == 0 && parent->IsRescaling() == 0))
        return;
    // The list is closed while listRect and the saved pixels still match the old layout.
    if (open)
        ShowList(0);
    BaseObject::OnParentResize(width, height, code);
    RepaintRect(rect);
    float w = rect.width, h = rect.height, w0 = closedRect.width, h0 = closedRect.height;
    if (w > 0 && h > 0 && w0 > 0 && h0 > 0) {
        // Scales by the square root of the area ratio, starting from the creation sizes so that
        // repeated resizes add up no rounding. From 100 x 20 to 200 x 40, s is 0.5 and a font of
        // 14 becomes 28.
        float s = std::sqrt((w0 * h0) / (w * h));
        currentLabelFontSize = labelFontSize / s;
        currentListFontSize = listFontSize / s;
        ComputeRowHeight(currentListFontSize);
        listWidth = elementListWidth * w / w0;
    }
    MakeSavedSurface();
}

void ComboboxObject::SetRect(const plat::RectF& r) {
    float oldWidth = rect.width, oldHeight = rect.height;
    BaseObject::SetRect(r);
    // labelArea is in pixels and gives Paint the indent of the row texts, so it is scaled with the
    // box: x 10 becomes 15 when the width goes from 100 to 150.
    if (oldWidth > 0) {
        labelArea.x *= r.width / oldWidth;
        labelArea.width *= r.width / oldWidth;
    }
    if (oldHeight > 0) {
        labelArea.y *= r.height / oldHeight;
        labelArea.height *= r.height / oldHeight;
    }
}

void ComboboxObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->code) {
    case GUI_SET_STATE: {
        int32_t v;
        if (!cmd->data || cmd->size < 4)
            return;
        std::memcpy(&v, cmd->data, 4);
        SetState(v, 1);
        break;
    }
    case GUI_CLEAR_ITEMS:
        items.clear();
        // With selected at -1, the next AddItem selects its item again.
        selected = hot = -1;
        // ShowList(0) does nothing on a closed list, so the label needs this repaint of its own.
        Refresh();
        ShowList(0);
        break;
    case GUI_SELECT_ITEM: {
        int32_t index;
        if (!cmd->data || cmd->size != 4)
            return;
        std::memcpy(&index, cmd->data, 4);
        // Only an existing row can be chosen: anything else would leave a selection that
        // names no item.
        if (index < 0 || index >= static_cast<int32_t>(items.size()))
            return;
        selected = hot = index;
        Refresh();
        ShowList(0);
        break;
    }
    case GUI_SET_TEXT_COLOR: {
        int32_t v;
        if (!cmd->data || cmd->size != 4)
            return;
        std::memcpy(&v, cmd->data, 4);
        // 0 restores the element's colour. Other values replace the low 24 bits and keep the
        // element's alpha, so black is asked for with a non-zero high byte: 0x01000000 gives
        // 0xFF000000 for an opaque element.
        plat::Argb color = v == 0
                               ? elementLabelColor
                               : (elementLabelColor & 0xFF000000u) | (static_cast<uint32_t>(v) & 0x00FFFFFFu);
        if (color != labelColor) {
            labelColor = color;
            if (GetFrame())
                RepaintRect(rect);
        }
        break;
    }
    default:
        BaseObject::Command(cmd);
        break;
    }
}

ObjectsWnd* CreateComboboxObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                 const GuiElement& element) {
    return new ComboboxObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
