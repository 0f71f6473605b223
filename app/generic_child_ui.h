#pragma once
// GenericChildUI: the base of every floating panel. It shows its frame at a place (a visible
// panel keeps its place), hides it, has an optional close button and drag handle, and can be
// modal: a modal panel disables the main window and the other panels (or, while a wizard
// runs, the open wizard page) until it hides.
//
// A modal panel re-enables exactly the windows its own Show disabled: a second modal panel
// shown over a first one finds everything disabled already, so its Hide leaves the first
// one's modality in place.

#include "platform/window/types.h"
#include "toolkit/controllers/interface_ctrl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

class PanelKit;
class Quenta2App;

class GenericChildUI : public toolkit::InterfaceCtrl {
public:
    // closeId, dragId: element ids of the close button and the drag handle; 0 or less: none.
    GenericChildUI(Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);
    ~GenericChildUI() override;

    // The close button hides the panel on a release over it; the drag handle's press and
    // release start and end a drag, a move over it with the left button alone drags. Rows of
    // the panel's kit (BoundPanel binds them before the panel's own).
    void BindBaseRows(PanelKit& kit);
    void OnClose(toolkit::ObjectsWnd* view, int32_t flag, int32_t apply) override;
    // Escape on the panel does what its close button does, as on a desktop dialog; an Escape
    // that ended an edit does only that.
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;

    // extra: panel data the base ignores.
    virtual void Show(float x, float y, void* extra, int32_t modal);
    virtual void Hide();
    // Panels load their values here, before they become visible.
    virtual void OnShow() {}

    // Moves the frame by the pointer's offset from the drag start, kept inside the virtual
    // screen; only while dragging with the left button alone.
    void DragTo(int32_t x, int32_t y, int32_t buttons);

    int32_t IsModal() const { return modal_; }
    int32_t OthersDisabled() const { return othersDisabled_; }
    int32_t IsDragging() const { return dragging_; }
    Quenta2App* GetApplication() const { return application_; }

protected:
    // The title of the panel's own window; empty: the frame's title line.
    virtual std::u16string WindowTitle() const { return {}; }

    Quenta2App* application_;
    int32_t dragging_ = 0;
    int32_t modal_ = 0;
    int32_t othersDisabled_ = 0;
    int32_t dragStartX_ = -1;
    int32_t dragStartY_ = -1;
    toolkit::ObjectCtrl* dragHandle_ = nullptr;
    toolkit::ObjectCtrl* closeButton_ = nullptr;
    int32_t closeId_ = 0;
    int32_t dragId_ = 0;

private:
    // What Show disabled, enabled again by Hide.
    std::vector<plat::Hwnd> disabled_;
};

// The top-left frame position of a drag: the frame's place plus the pointer's offset,
// clamped so the whole frame stays inside the virtual screen.
plat::Point ClampedDragPosition(const plat::Rect& frame, int32_t dx, int32_t dy, const plat::Rect& screen);
// The same for a frame at `rect` (its window rectangle) on this machine's virtual screen.
plat::Point ClampedDragPositionOnScreen(const plat::RectF& rect, int32_t dx, int32_t dy);

} // namespace app
