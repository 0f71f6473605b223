/*
 * Shows one cell of an image strip, or a flat colour plate when there is no picture, and turns
 * pointer input into the events raised through BaseObject. Commands store the state and flags, and
 * the frame supplies pointer positions. ShownCell and IsHoverTinted derive the picture from these
 * at each paint, so no separate hover state has to be kept in step. OnCreate loads the strip and
 * may resize the rectangle, so it comes before the first picture can be painted. A press sets the
 * flags that later moves and the release depend on. The image loading at the top also serves other
 * views.
 */
#include "toolkit/views/multi_state_object.h"

#include <cstring>

#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/layout_object.h"

namespace toolkit {

ImageEntry* LoadViewImage(ImageCache* cache, const std::u16string& fileName, int32_t stateCount) {
    if (!cache || fileName.empty())
        return nullptr;
    return cache->GetOrLoad(fileName, stateCount);
}

// Replaces the declared size with that of one cell: a 120 by 20 strip of 4 states makes the view
// 30 by 20. On failure it returns false with the rectangle and image fields untouched, so the
// caller can fall back to a plain fill.
bool BaseObject::LoadStateImage() {
    ImageEntry* entry = LoadViewImage(imageCache, fileName, stateCount);
    if (!entry)
        return false;
    int32_t iw = 0, ih = 0;
    entry->GetSize(&iw, &ih);
    rect.width = static_cast<float>(iw / stateCount);
    rect.height = static_cast<float>(ih);
    image = entry;
    imageLoaded = 1;
    // Joined last, once the rectangle and image are set; a view whose picture did not load is not
    // added here.
    if (LayoutObject* layout = FindLayoutOf(*this))
        layout->AddView(this);
    return true;
}

MultiStateObject::MultiStateObject(ImageCache* imageCache_, MainView* host_, int32_t id_, ObjectsWnd* parent_,
                                   const GuiElement& element)
    : BaseObject(imageCache_, host_, id_, parent_, element) {
    imageLoaded = 0;
    transparent = element.transparent;
    pressed = 0;
    tracking = 0;
    // Without these properties the hover offset and hover alpha stay 0, which turns both hover
    // pictures off.
    if (const MultiStateProps* p = element.Props<MultiStateProps>()) {
        motionTrackEnabled = p->motionTrackEnabled;
        hoverOffset = p->hoverOffset;
        hoverAlpha = p->hoverAlpha;
        hitShape = p->sensibleArea;
        RebuildHitRegion();
    }
}

MultiStateObject::~MultiStateObject() = default;

void MultiStateObject::Command(const GuiCommand* cmd) {
    if (!cmd)
        return;
    if (cmd->code == GUI_SET_STATE) {
        int32_t s;
        // A missing or short payload ends the command here; it is not passed on to the base class.
        if (!cmd->data || cmd->size < 4)
            return;
        std::memcpy(&s, cmd->data, 4);
        SetState(s, 1);
        return;
    }
    if (cmd->code == GUI_REFRESH) {
        if (!cmd->data || cmd->size < 8)
            return;
        // The payload is enabled, visible and an optional state. An 8-byte payload leaves v[2] at
        // 0, so such a refresh also puts the view back to state 0.
        int32_t v[3] = {0, 0, 0};
        std::memcpy(v, cmd->data, cmd->size >= 12 ? 12 : 8);
        SetState(v[2], 0);
        enabled = v[0];
        visible = v[1];
        LayoutAwareRefresh(rect);
        return;
    }
    BaseObject::Command(cmd);
}

void MultiStateObject::OnCreate() {
    InterfaceUI* frame = GetFrame();
    if (!parent || !parent->GetHwnd())
        return;
    if (ImageEntry* entry = LoadViewImage(imageCache, fileName, stateCount)) {
        int32_t iw = 0, ih = 0;
        entry->GetSize(&iw, &ih);
        LayoutObject* layout = frame ? FindLayoutOf(*this) : nullptr;
        // A metafile scales freely, so it keeps the element's own rectangle and Paint stretches it
        // to fit. Other images impose their cell size on the view.
        if (entry->Kind() != ImageKind::Emf) {
            rect.width = static_cast<float>(iw / stateCount);
            rect.height = static_cast<float>(ih);
            if (layout)
                layout->AddView(this);
        }
        imageLoaded = 1;
        image = entry;
    }
    if (!imageLoaded && !transparent)
        if (plat::Canvas* canvas = GetParentGraphics())
            canvas->FillRectangle(backColor,
                                  plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
    // Must follow the image branch: the factors have to describe the rectangle after it took the
    // cell size, not the declared one.
    ComputeRelativeRect(rect);
    NormaliseHitShape();
}

void MultiStateObject::OnLButtonDown(int32_t x, int32_t y, uint32_t keys) {
    if (!enabled || !HitTest(x, y))
        return;
    RaiseClick(0, static_cast<int32_t>(keys));
    if (mousePressEvent) {
        pressed = 1;
        RaiseButton(1, 0, x, y, static_cast<int32_t>(keys));
    }
    // Tracking does not depend on mousePressEvent. Storing the press point and tick here makes the
    // first motion report relative to the press.
    if (motionTrackEnabled) {
        tracking = 1;
        lastTick = plat::GetTickCount();
        lastX = x;
        lastY = y;
    }
}

// A release is reported wherever the pointer is, so a press that ends outside the view still gets
// its counterpart. The inside flag is 1 only when the view was pressed and the pointer is still on
// it.
void MultiStateObject::OnLButtonUp(int32_t x, int32_t y, uint32_t keys) {
    if (enabled && ((mousePressEvent && pressed) || mouseUnpressEvent)) {
        int32_t inside = HitTest(x, y) && pressed ? 1 : 0;
        RaiseButton(0, inside, x, y, static_cast<int32_t>(keys));
    }
    // Cleared even when the view is disabled, so one disabled during a drag does not go on
    // tracking afterwards.
    tracking = 0;
    pressed = 0;
}

void MultiStateObject::OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) {
    if (enabled && dblClickEnable && HitTest(x, y))
        RaiseDoubleClick(x, y, static_cast<int32_t>(keys));
}

void MultiStateObject::OnRButtonUp(int32_t x, int32_t y, uint32_t keys) {
    if (enabled)
        RaiseRightClick(x, y, static_cast<int32_t>(keys));
}

// Outside a drag this reports the plain position; during one it reports the distance and time
// since the last reported motion. Two moves within one tick give a time of 1, so a receiver can
// divide by it.
int32_t MultiStateObject::OnMouseMove(int32_t x, int32_t y, uint32_t keys) {
    if (!motionTrackEnabled || !tracking) {
        RaiseMouseMove(x, y, static_cast<int32_t>(keys));
        return 1;
    }
    uint32_t now = plat::GetTickCount();
    // Returning before lastTick is updated lets a pause count towards the next motion: a press at
    // tick 1000, no movement at 1040 and a 6 pixel move at 1050 report 6 pixels in 50 ticks.
    if (x == lastX && y == lastY)
        return 1;
    // Unsigned difference: a wrap of the tick counter still gives the elapsed time.
    uint32_t dt = now == lastTick ? 1u : now - lastTick;
    int32_t dx = x - lastX, dy = y - lastY;
    lastTick = now;
    lastX = x;
    lastY = y;
    RaiseMotion(dx, dy, static_cast<int32_t>(dt));
    return 1;
}

void MultiStateObject::OnMouseEnter(int32_t, int32_t, uint32_t) {
    RaiseHoverChange(0, nullptr, 0);
}

void MultiStateObject::OnMouseLeave() {
    RaiseHoverChange(1, nullptr, 0);
}

void MultiStateObject::OnPointerAt(int32_t x, int32_t y, bool inFrame) {
    if (!HasHoverPicture())
        return;
    // Both values must be read before the new position is stored, because they are computed from
    // it. Comparing them afterwards limits repainting to moves that change the picture.
    const int32_t cell = ShownCell();
    const bool tinted = IsHoverTinted();
    pointerInFrame = inFrame;
    pointerX = x;
    pointerY = y;
    if (ShownCell() != cell || IsHoverTinted() != tinted)
        RepaintPixels(rect);
}

bool MultiStateObject::IsHoverTinted() const {
    return hoverAlpha > 0 && !visible && enabled && !imageLoaded && !transparent && PointerOnView();
}

bool MultiStateObject::IsDrawnFaded() const {
    return !enabled && IsControl() && stateCount > 4;
}

// The disabled cases come first so that hover cannot override them. A disabled indicator, or a
// disabled control with one or two cells, keeps the cell of its state.
int32_t MultiStateObject::ShownCell() const {
    constexpr int32_t kDisabledCell = 2;
    if (!enabled && IsControl() && (stateCount == 3 || stateCount == 4))
        return kDisabledCell;
    if (IsDrawnFaded())
        return 0;
    // The bound keeps the hover cell inside the strip. With 4 cells and an offset of 2, state 1
    // shows cell 3, while state 2 would need cell 4 and so stays at 2.
    if (enabled && hoverOffset > 0 && state + hoverOffset < stateCount && IsPointerOver())
        return state + hoverOffset;
    return state;
}

void MultiStateObject::Paint(const plat::RectF* clip) {
    InterfaceUI* frame = GetFrame();
    plat::Canvas* canvas = GetParentGraphics();
    const bool tinted = IsHoverTinted();
    // A tinted plate is hidden by definition, so it has to pass the visibility test on its own
    // account.
    if ((!visible && !tinted) || !frame || !frame->IsVisible() || !canvas)
        return;
    if (!imageLoaded || !image) {
        if (transparent)
            return;
        const plat::RectF& r = clip ? *clip : rect;
        // The tint keeps the plate's colour and replaces only its alpha byte: 0xFF2060A0 with a
        // hover alpha of 64 becomes 0x402060A0.
        const plat::Argb colour =
            tinted ? (backColor & 0x00FFFFFFu) | (static_cast<plat::Argb>(hoverAlpha) << 24) : backColor;
        // Shapes take whole numbers as pixel centres: half a pixel back covers r exactly.
        canvas->FillRectangle(colour, plat::RectF{r.x - 0.5f, r.y - 0.5f, r.width, r.height});
        return;
    }
    int32_t iw = 0, ih = 0;
    image->GetSize(&iw, &ih);
    float cw = static_cast<float>(iw) / static_cast<float>(stateCount), ch = static_cast<float>(ih);
    // With the cell size set to the rectangle, the clip mapping below works at a ratio of 1 for
    // metafiles.
    if (image->Kind() == ImageKind::Emf) {
        cw = rect.width;
        ch = rect.height;
    }
    plat::RectF source{0, 0, cw, ch}, destination = rect;
    if (clip) {
        // The mapping divides by both sizes, so an empty rectangle has to leave first.
        if (rect.width <= 0 || rect.height <= 0)
            return;
        // Carries the clip from view pixels to cell pixels. For a 30 pixel cell shown 60 wide, a
        // clip starting 20 pixels in and 10 wide reads from 10, 5 wide.
        source = plat::RectF{(clip->x - rect.x) * cw / rect.width, (clip->y - rect.y) * ch / rect.height,
                             clip->width * cw / rect.width, clip->height * ch / rect.height};
        destination = *clip;
    }
    // The normal cell at this opacity over the panel surface matches the art's disabled cell
    // (body, border and glyph within a few levels of it).
    constexpr float kDisabledOpacity = 0.3f;
    plat::ImageAttributes look;
    if (IsDrawnFaded())
        look.alpha = kDisabledOpacity;
    image->Draw(IsParentResizeEnabled() != 0, *canvas, ShownCell(), &source, &destination, look);
}

std::vector<const MultiStateObject*> ControlsUnder(const BaseObject& caption) {
    std::vector<const MultiStateObject*> out;
    const InterfaceUI* frame = caption.GetFrame();
    if (!frame)
        return out;
    const plat::RectF& r = caption.GetRect();
    // Testing only the centre lets a caption reach past the control's edges and still match: text
    // 40 wide at x 100 is tested at 120.
    const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    for (const BaseObject* child : frame->GetChildren()) {
        const auto* control = dynamic_cast<const MultiStateObject*>(child);
        if (control && control->IsControl() && control->IsImageLoaded() &&
            control->GetRect().Contains(cx, cy))
            out.push_back(control);
    }
    return out;
}

ObjectsWnd* CreateMultiStateObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                   const GuiElement& element) {
    // Refusing other element types and missing properties here means that a view made by this
    // function has its settings filled from the element.
    if (!host || element.type != kElementMultiState || !element.Props<MultiStateProps>())
        return nullptr;
    return new MultiStateObject(imageCache, host, element.id, parent, element);
}

} // namespace toolkit
