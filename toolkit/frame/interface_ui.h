#pragma once
// InterfaceUI: the frame window of one "interface" element. It owns the window, an
// off-screen back buffer with a drawing surface on it, and the list of the views made from
// the element's children. It runs on the GUI thread, or on a thread of its own when the
// element asks for one; it executes the commands addressed to the frame, routes input to
// its views and composes its picture in the back buffer, which the window only copies.
//
// Child order: hit testing walks the children first to last, painting last to first, so
// the first child of the description is drawn on top and wins the hit test.
//
// Threads. A frame with its own thread creates its window there and runs everything of its
// window (input, painting, its views' reactions, the host events they raise) there. Its
// view list is complete before the thread starts and never changes, so both threads read it
// without a lock. The back buffer is shared (the GUI thread copies it into pictures of the
// main window): bufferLock guards it. Lock order: bufferLock, then the image cache's lock.
// The thread is told to end and joined when the frame is destroyed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/draw/surface.h"
#include "platform/draw/window_target.h"
#include "platform/thread/event.h"
#include "toolkit/description/gui_element.h"
#include "toolkit/views/base_object.h"
#include "toolkit/views/objects_wnd.h"

namespace toolkit {

class ImageCache;
class ImageEntry;

inline constexpr char kFrameClassName[] = "QX_MYFRAMEWND";
inline constexpr int32_t kRescaleCode = -99;
inline constexpr plat::LResult kDlgcWantAllKeys = 4;
// Thread messages of a frame's own thread: a task to run (lParam a heap std::function) and
// the end of the thread.
inline constexpr uint32_t kMsgFrameTask = 0x8066;
inline constexpr uint32_t kMsgFrameEnd = 0x8067;

class InterfaceUI : public ObjectsWnd {
public:
    InterfaceUI(ImageCache* imageCache, MainView* host, ObjectsWnd* parent, const GuiElement& element);
    ~InterfaceUI() override;

    int32_t IsResizeEnabled() override { return resizeEnable; }
    // The main window's background: the frame every panel lies above. A click or the focus
    // raises other frames; this one would cover them all.
    void KeepBehind() { keepsBehind = true; }
    int32_t IsRescaling() override { return rescaling; }
    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    // Paints the background and, withChildren, every view into the back buffer; with
    // invalidate (and no redraw lock) the window shows it at once. A hidden window is not
    // painted: showing it paints it (most frames are hidden, so the start paints only what
    // is seen), and while the host builds its frames it paints them once at the end.
    virtual void Redraw(int32_t invalidate, int32_t withChildren);
    InterfaceUI* AsFrame() override { return this; }

    // ---- painting ----
    // Repaints area (client coordinates; null: the whole frame) into the back buffer: the
    // background, then every child whose rectangle meets it, clipped to it. With update (and
    // no redraw lock) the window shows the area at once. Nothing while the frame is hidden.
    void InvalidateArea(const plat::RectF* area, int32_t update);
    void SetRedrawLock(int32_t flag);
    int32_t IsRedrawLocked() const { return redrawLock; }
    // Copies the frame's picture into target at its place in the parent's client area, each
    // child adding its own snapshot pixels. Only while the window exists and is visible.
    void DrawTo(plat::Surface& target);
    // What the window shows: on the headless display the pixels its paints copied (null on
    // X11, where the server holds them, and before the window exists).
    const plat::Surface* GetShownPicture() const { return shown.get(); }
    void BeginSizeSnapshot();
    void EndSizeSnapshot();
    // The window rectangle a refresh of area covers: floor of left and top, ceiling of
    // right and bottom.
    static plat::Rect RefreshRect(const plat::RectF& area);

    // ---- input (the window procedure calls these) ----
    BaseObject* HitTest(int32_t x, int32_t y, int32_t visibleOnly);
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys);
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys);
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys);
    void OnRButtonDown(int32_t x, int32_t y, uint32_t keys);
    void OnRButtonUp(int32_t x, int32_t y, uint32_t keys);
    void OnMouseMove(int32_t x, int32_t y, uint32_t keys);
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam);
    void OnKey(plat::WParam key, plat::LParam data, bool down);

    // ---- children and views ----
    const std::vector<BaseObject*>& GetChildren() const { return children; }
    BaseObject* FindChild(int32_t id) const;
    int32_t CollectChildren(int32_t type, std::vector<BaseObject*>* out) const;
    void CloseOtherComboBoxes(int32_t exceptId);
    void SetPopupView(BaseObject* view) { popupView = view; }
    void ClearPopupView() { popupView = nullptr; }
    void SetFocusView(BaseObject* view) { focusView = view; }
    BaseObject* GetFocusView() const { return focusView; }
    // Whether an edit of the focus view (an edit box, an open list) had the last key down before
    // the frame raised it: an Escape that ended an edit has then done its work.
    bool KeyDownHadFocusView() const { return keyDownHadFocusView; }
    BaseObject* GetHoverView() const { return hoverView; }
    BaseObject* GetPopupView() const { return popupView; }

    // ---- placement and state ----
    const plat::RectF& GetRect() const { return rect; }
    plat::SizeF GetSize() const { return {creationRect.width, creationRect.height}; }
    int32_t IsVisible() const { return visible; }
    // True while the host builds its frames, and for a frame inside the main window while the
    // host holds their paints: the frame then paints nothing and its views draw nothing.
    bool PaintsHeld() const;
    // Leaves the picture of a frame that another frame covers whole unpainted (and its views
    // undrawn) until it is needed: a change of the frame or its views, a show or an exposure
    // paints it whole first.
    void DeferPicture() { pictureDue = true; }
    bool IsPictureDue() const { return pictureDue.load(); }
    // The picture the frame's background is drawn from; null for a plain colour.
    ImageEntry* GetBackgroundImage() const { return hasBackgroundImage ? backgroundImage : nullptr; }
    int32_t IsEnabled() const { return enabled; }
    bool RunsOwnThread() const { return ownThread != 0; }
    bool IsModal() const { return modal != 0; }
    int32_t GetOutlineOverlay() const { return outlineOverlay; }
    void ToggleOutlineOverlay();
    uint32_t GetThreadId() const { return threadId.load(); }

    // Runs fn on the frame's window thread: at once when called there (or when the frame has
    // no thread of its own), else posted; fn is dropped when the frame ends first.
    void RunOnFrameThread(std::function<void()> fn);
    // Hands a posted command to the frame's thread; the frame frees it. False when it could
    // not be posted (the record is freed then).
    bool PostCommand(GuiCommand* heapCommand);

    // ---- modal frames ----
    // Moves the frame by (dx, dy), makes a window from the modal template with that id owned
    // by the parent's window and runs a modal loop on the calling thread until EndModal;
    // returns its result, -1 for a template that is not registered.
    int32_t ShowModal(int32_t templateId, float dx, float dy);
    // Ends the running modal loop with result.
    bool EndModal(int32_t result);
    bool IsModalRunning() const { return modalRunning; }

    // Ends the frame's thread (joined) and destroys its window; the views stay. The host
    // calls it for every frame before it deletes any view.
    void EndWindow();

    // The window procedure of the class.
    static plat::LResult WindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam);

protected:
    bool IsModalFrame() const override { return modal != 0; }

private:
    plat::LResult HandleMessage(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam);
    void CreateFrameWindow();
    void FrameThreadMain();
    void OnCreateWindow(plat::Hwnd window);
    void OnInitDialog(plat::Hwnd window);
    void MakeBackBuffer(int32_t width, int32_t height);
    void OnSize(int32_t width, int32_t height);
    void OnPaint();
    void OnShowWindow(bool show);
    void OnKillFocus(plat::Hwnd gaining);
    void OnSetFocus();
    void HandlePosted(GuiCommand* cmd);
    // Frees what a posted thread message carries, when it can no longer run.
    static void DropPosted(const plat::Msg& m);
    void PaintBackground(const plat::RectF* area);
    bool PictureWanted() const;
    void Refresh(const plat::Rect* windowRect); // InvalidateRect + UpdateWindow
    void CopyChildPlacement(int32_t sourceId, int32_t targetId);
    void BringForward(int32_t flag, bool topMost);
    void PrepareModal();
    static bool RegisterFrameClass();
    static void UnregisterFrameClass();

    bool keepsBehind = false;
    int32_t outlineOverlay = 0;
    int32_t leftButtonDown = 0;
    int32_t rightButtonDown = 0; // a right press on a view holds the capture
    int32_t hasBackgroundImage = 0;
    int32_t isPopup = 0;
    ImageEntry* backgroundImage = nullptr;
    ImageCache* imageCache = nullptr;
    int32_t visible = 0;
    int32_t enabled = 0;
    int32_t ownThread = 0;
    int32_t resizeEnable = 1;
    int32_t rescaling = 0;
    int32_t modal = 0;
    int32_t redrawLock = 0;
    std::u16string imageName;
    std::u16string title; // of the frame's title line, for a window of its own
    plat::Argb backColor = 0;
    plat::RectF rect;
    plat::RectF creationRect;
    uint32_t style = 0, exStyle = 0;
    int32_t topMost = 0, clickEnable = 0, dblClickEnable = 0, mouseHoverEnable = 0, trackMouseEvent = 0,
            mouseWheelEnable = 0;
    std::thread thread;
    std::atomic<uint32_t> threadId{0};
    plat::Event createdEvent{true};
    BaseObject* focusView = nullptr;
    bool keyDownHadFocusView = false;
    BaseObject* hoverView = nullptr;
    BaseObject* popupView = nullptr;
    std::vector<BaseObject*> children; // not owned: the host's view list owns them
    bool classCounted = false;

    // The back buffer, its drawing surface, the window's presenter and the sizing snapshot.
    std::recursive_mutex bufferLock;
    std::unique_ptr<plat::Surface> backBuffer;
    std::unique_ptr<plat::Canvas> canvas;
    std::unique_ptr<plat::WindowTarget> target;
    std::unique_ptr<plat::Surface> snapshot;
    std::unique_ptr<plat::Surface> shown; // headless only

    bool modalRunning = false;
    bool modalCreating = false;
    // Set while the window is being shown: it is not visible yet, but about to be.
    bool showing = false;
    std::atomic<bool> pictureDue{false};
    plat::Hwnd modalOwner = 0;
};

// The creation function of type 1: a frame for an element with its block, else null.
ObjectsWnd* CreateInterfaceUI(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element);

} // namespace toolkit
