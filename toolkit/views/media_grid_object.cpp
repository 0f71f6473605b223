/*
 * Draws a grid of equal-height rows and turns clicks into row reports. The constructor fixes the
 * row count and gives row 0 the header look; OnCreate loads the pictures, and SetRow overwrites
 * one row per command. Paint stores the icon and text rectangles in each row, and OnLButtonDown
 * reads them back to tell which part was hit, so hit zones follow the latest drawing. Both divide
 * the current height by the row count and must keep using the same formula.
 */
#include "toolkit/views/media_grid_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"

namespace toolkit {

namespace {

plat::Argb GridColor(int32_t colorRef) {
    return colorRef == -1 ? MediaGridObject::kNone : plat::ArgbFromColorRef(static_cast<uint32_t>(colorRef));
}

} // namespace

MediaGridObject::MediaGridObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                                 const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    int32_t count = 0;
    if (const GridProps* p = element.Props<GridProps>()) {
        count = std::max(0, p->rowCount);
        left.file = p->leftIconsFile;
        left.states = std::max(1, p->leftIconsStates);
        right.file = p->rightIconsFile;
        right.states = std::max(1, p->rightIconsStates);
        itemText = GridColor(p->itemTextColor);
        itemBack = GridColor(p->itemBackColor);
        itemLine = GridColor(p->itemLineColor);
        headerText = GridColor(p->headerTextColor);
        headerBack = GridColor(p->headerBackColor);
        headerLine = GridColor(p->headerLineColor);
        selText = GridColor(p->selTextColor);
        selBack = GridColor(p->selBackColor);
        selLine = GridColor(p->selLineColor);
        headerFont = p->headerFont;
        itemFont = p->itemFont;
    }
    backColor = itemBack;
    rows.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < rows.size(); ++i) {
        GridRow& r = rows[i];
        // Starting look only: SetRow later takes the three colours from the caller, but picks the
        // font again by row index.
        r.backColor = i == 0 ? headerBack : itemBack;
        r.textColor = i == 0 ? headerText : itemText;
        r.lineColor = i == 0 ? headerLine : itemLine;
        r.font = i == 0 ? headerFont : itemFont;
    }
}

ObjectsWnd* MediaGridObject::Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                    const GuiElement& element) {
    return new MediaGridObject(imageCache, host, element.id, parent, element);
}

// 3725000 ms is 1 hour and 62 % 60 = 2 minutes, so "01h:02m"; 125000 ms is "02m:05s". Parts are
// cut, not rounded: 59999 ms gives "00m:59s".
std::string MediaGridObject::PlayTimeText(int32_t t) {
    int32_t hours = (t / 3600000) % 60, minutes = (t / 60000) % 60, seconds = (t / 1000) % 60;
    char text[32];
    if (hours >= 1)
        std::snprintf(text, sizeof text, "%02dh:%02dm", hours, minutes);
    else
        std::snprintf(text, sizeof text, "%02dm:%02ds", minutes, seconds);
    return text;
}

// The picture holds one cell per state side by side: 96 pixels with 4 states make cells 24 wide. A
// picture without a size leaves image null, which Paint takes as no icons.
void MediaGridObject::LoadStrip(IconStrip& strip) {
    if (strip.file.empty() || strip.states < 1 || !imageCache)
        return;
    strip.image = imageCache->GetOrLoad(strip.file, strip.states);
    int32_t w = 0, h = 0;
    if (strip.image)
        strip.image->GetSize(&w, &h);
    if (w > 0 && h > 0) {
        strip.cellWidth = w / strip.states;
        strip.cellHeight = h;
    } else {
        strip.image = nullptr;
    }
}

// A background picture decides the size of the view: the width of one state and the full height
// replace the element's own. ComputeRelativeRect comes last so that it works on that final size.
void MediaGridObject::OnCreate() {
    if (!parent || !parent->GetHwnd() || !imageCache)
        return;
    if (!fileName.empty()) {
        background = imageCache->GetOrLoad(fileName, stateCount);
        int32_t w = 0, h = 0;
        if (background)
            background->GetSize(&w, &h);
        if (w > 0 && h > 0) {
            rect.width = static_cast<float>(w / stateCount);
            rect.height = static_cast<float>(h);
        } else {
            background = nullptr;
        }
    }
    LoadStrip(left);
    LoadStrip(right);
    ComputeRelativeRect(rect);
}

// Fills one row from a GridRowHead followed by UTF-16 text. The checks come before the first write
// to the row, so a rejected command leaves it as it was.
void MediaGridObject::SetRow(const GuiCommand* cmd) {
    GridRowHead head;
    if (!cmd->data || cmd->size < static_cast<int32_t>(sizeof head))
        return;
    std::memcpy(&head, cmd->data, sizeof head);
    if (head.rowIndex < 0 || head.rowIndex >= static_cast<int32_t>(rows.size()))
        return;
    // The text must lie inside the payload.
    int64_t room = (static_cast<int64_t>(cmd->size) - static_cast<int64_t>(sizeof head)) / 2;
    // room counts 16-bit units, not bytes: 20 bytes behind the head allow a textLength of 10. A
    // longer one drops the whole command, as the copy below would read past the payload.
    if (head.textLength > room)
        return;
    GridRowFields f;
    std::memcpy(&f, head.row, sizeof f);
    GridRow& r = rows[static_cast<size_t>(head.rowIndex)];
    r.leftIcon = f.leftIcon;
    r.rightIcon = f.rightIcon;
    r.playTime = f.playTime;
    r.valueB = f.valueB;
    r.valueA = f.valueA;
    r.backColor = f.backColor;
    r.textColor = f.textColor;
    r.lineColor = f.lineColor;
    // This flag also decides whether the row answers clicks: OnLButtonDown ignores a row without
    // text.
    r.hasText = head.textLength > 0;
    r.text.clear();
    if (r.hasText) {
        r.text.resize(static_cast<size_t>(head.textLength));
        std::memcpy(r.text.data(), static_cast<const uint8_t*>(cmd->data) + sizeof head,
                    static_cast<size_t>(head.textLength) * 2);
    }
    r.font = head.rowIndex == 0 ? headerFont : itemFont;
    if (head.redraw)
        RepaintRect(rect);
}

void MediaGridObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    BaseObject::Command(cmd);
    if (cmd->code == GUI_SET_GRID_CELL)
        SetRow(cmd);
}

// Each row gets its fill, the left icon, the right icon or play time, the text in what is left,
// then the divider beside the left icon. A clip set here must be reset on every later way out,
// including the one for no rows.
void MediaGridObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    if (!visible || !frame || frame->GetType() != kElementInterface || !frame->IsVisible() || !canvas)
        return;
    if (clip)
        canvas->SetClip(*clip);
    if (background) {
        background->Draw(IsParentResizeEnabled() != 0, *canvas, state, nullptr, &rect);
    } else if (!transparent && backColor != kNone) {
        canvas->FillRectangle(backColor, plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    }
    if (rows.empty()) {
        if (clip)
            canvas->ResetClip();
        return;
    }
    float rh = rect.height / static_cast<float>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        GridRow& r = rows[i];
        plat::RectF row{rect.x, rect.y + static_cast<float>(i) * rh, rect.width, rh};
        if (r.backColor != kNone)
            canvas->FillRectangle(r.backColor,
                                  plat::RectF{row.x - 0.5f, row.y - 0.5f, row.width - 1, row.height - 1});
        // Cleared on each pass, so an icon no longer drawn stops answering clicks. textRect stays
        // the whole row when the font has no face name, as nothing beyond the fill is drawn then.
        r.leftRect = r.rightRect = plat::RectF{};
        r.textRect = row;
        if (r.font.face.empty())
            continue;
        plat::Font font{Utf16ToUtf8(r.font.face), static_cast<float>(r.font.size), plat::FontUnit::Pixel,
                        plat::kFontRegular};
        // In a row 200 wide at x 0 the text runs from 3 to 197. A left cell 16 wide moves the
        // start to 19, a right one moves the end to 181.
        float textLeft = row.x + 3, textRight = row.Right() - 3;
        if (left.image && r.leftIcon >= 0 && r.leftIcon < left.states) {
            r.leftRect = plat::RectF{row.x, row.y, static_cast<float>(left.cellWidth), rh};
            plat::RectF src{0, 0, static_cast<float>(left.cellWidth), static_cast<float>(left.cellHeight)};
            left.image->Draw(false, *canvas, r.leftIcon, &src, &r.leftRect);
            textLeft = row.x + static_cast<float>(left.cellWidth) + 3;
        }
        if (right.image && r.rightIcon >= 0 && r.rightIcon < right.states) {
            auto cw = static_cast<float>(right.cellWidth);
            r.rightRect = plat::RectF{row.Right() - cw, row.y, cw, rh};
            plat::RectF src{0, 0, cw, static_cast<float>(right.cellHeight)};
            right.image->Draw(false, *canvas, r.rightIcon, &src, &r.rightRect);
            textRight = row.Right() - cw - 3;
        } else if (r.playTime != -1) {
            // Reached only when no right icon is drawn. A time measured 40 wide moves the text end
            // to 200 - 2 - 40 - 3 = 155.
            std::string time = PlayTimeText(r.playTime);
            plat::StringFormat format;
            format.align = plat::TextAlign::Far;
            format.lineAlign = plat::TextAlign::Center;
            format.noWrap = true;
            plat::SizeF size = canvas->MeasureString(time, font, 0, format);
            plat::RectF box{row.x, row.y, row.width - 2, rh};
            canvas->DrawString(time, font, box, format, r.textColor);
            textRight = row.Right() - 2 - size.width - 3;
        }
        // Clamped at 0 because icons and time together can be wider than a narrow row.
        r.textRect = plat::RectF{textLeft, row.y, std::max(0.0f, textRight - textLeft), rh};
        if (r.hasText) {
            plat::StringFormat format;
            format.lineAlign = plat::TextAlign::Center;
            format.noWrap = true;
            canvas->DrawString(Utf16ToUtf8(r.text), font, r.textRect, format, r.textColor);
        }
        if (r.lineColor != kNone && !r.leftRect.IsEmptyArea())
            canvas->DrawLine(plat::Pen(r.lineColor, 1), {r.leftRect.Right(), r.leftRect.y},
                             {r.leftRect.Right(), r.leftRect.Bottom()});
    }
    if (clip)
        canvas->ResetClip();
}

void MediaGridObject::OnLButtonDown(int32_t x, int32_t y, uint32_t) {
    if (!enabled || rows.empty())
        return;
    float rh = rect.height / static_cast<float>(rows.size());
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    // A point above the view is refused before the division, since the cast cuts towards zero and
    // would turn -0.5 into row 0.
    if (rh <= 0 || fy < rect.y)
        return;
    // Five rows in a height of 100 are 20 each, so 45 pixels down is 2.25, row 2.
    auto index = static_cast<int64_t>((fy - rect.y) / rh);
    if (index < 0 || index >= static_cast<int64_t>(rows.size()))
        return;
    const GridRow& r = rows[static_cast<size_t>(index)];
    if (!r.hasText)
        return;
    // Zone 2 is the right icon, 1 the text and 0 the rest of the row, play time included, as only
    // a drawn icon fills rightRect.
    int32_t zone = r.rightRect.Contains(fx, fy) ? 2 : r.textRect.Contains(fx, fy) ? 1 : 0;
    RaiseGridCell(index > 0 ? 1 : 0, r.valueA, r.valueB, zone);
}

} // namespace toolkit
