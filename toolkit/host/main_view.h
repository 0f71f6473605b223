#pragma once
// MainView: the host of the whole skinned GUI, one per program, made with the main window.
// It reads the GUI description, creates the frames and their views from it and owns them,
// owns the image cache, makes controllers for the panels, keeps the panel registry, and is
// where views and controllers meet by element id: views report events to its event
// operations (the application derives from MainView and routes them to its panels), and
// controllers send commands through its command hub.
//
// View and controller classes of the later kinds register their creation functions here
// (RegisterViewClass, RegisterControllerClass); a type without one makes no view and a
// plain ObjectCtrl controller.

#include <atomic>
#include <climits>
#include <cstdint>
#include <future>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/draw/surface.h"
#include "platform/draw/text.h"
#include "platform/window/types.h"
#include "toolkit/description/description_reader.h"
#include "toolkit/description/gui_element.h"
#include "toolkit/frame/main_window_geometry.h"
#include "toolkit/host/gui_command.h"

namespace toolkit {

class BaseObject;
class ImageCache;
class InterfaceCtrl;
class InterfaceUI;
class MainView;
class ObjectCtrl;
class ObjectsWnd;

// Ctrl+Shift+B: toggles the outline overlay of every frame.
inline constexpr int kOutlineHotKeyId = 0xC110;
// Application-range window messages of the toolkit.
inline constexpr uint32_t kMsgGuiCommand = 0x8065;   // lParam: a posted GuiCommand the frame frees
inline constexpr uint32_t kMsgTreeFocus = 0x805B;    // from a tree view's native window
inline constexpr uint32_t kMsgTreeMove = 0x805C;     //
inline constexpr uint32_t kMsgTreeButtonUp = 0x805D; //
inline constexpr uint32_t kMsgTreeKey = 0x805E;      //

// Background of the main window behind the frames.
inline constexpr plat::Argb kHostBackColor = 0xFF1D1D1D;

using ViewCreateFn = ObjectsWnd* (*)(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                     const GuiElement& element);
using ControllerCreateFn = ObjectCtrl* (*)(MainView* host, int32_t id, const GuiElement* element);

// Process-wide; call before hosts are made. A null function removes the registration.
void RegisterViewClass(int32_t type, ViewCreateFn create);
void RegisterControllerClass(int32_t type, ControllerCreateFn create);

struct DescriptionReadAhead;

struct MainViewOptions {
    // Where the description, the packs and images are looked for; empty: the program folder.
    std::u16string programFolder;
    // False: the constructor reads no description; the caller hands one to LoadDescription.
    bool readDescription = true;
    // Empty: the system message box.
    ImageNotFoundHandler onImageNotFound;
    // A read of the description begun before the host view is made (StartDescriptionRead with
    // these options); the constructor takes it over. Null: the constructor begins its own.
    std::shared_ptr<DescriptionReadAhead> readAhead;
    // True: the frames inside the main window paint nothing until ReleaseHeldPaints, for a
    // main window kept hidden while the panels fill them: each change would otherwise be
    // painted into a picture nobody sees, and painted again when the window shows.
    bool holdPaintsUntilShown = false;
    // The file keeping the image pack's pictures decoded from one start to the next (see
    // ImageCache::UsePictureStore), written when the host is taken down; empty: none.
    std::string pictureStore;
    // The file keeping the description's records from one start to the next (description_store.h),
    // written by the start that parsed them; empty: none. Only a description read ahead, with
    // the image pack, is kept.
    std::string descriptionStore;
};

// Begins reading and parsing the description on a thread of its own, as the host view made
// with the same options would, so a program can have it done while it opens the display and
// starts its services. Null where the view reads it on the GUI thread (no image pack).
std::shared_ptr<DescriptionReadAhead> StartDescriptionRead(const MainViewOptions& options);

class MainView {
public:
    MainView(plat::Hwnd mainWindow, const MainViewOptions& options = {});
    virtual ~MainView();
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    // ---- event operations: the raising view or frame comes first; defaults do nothing ----
    virtual int32_t OnClick(ObjectsWnd* view, int32_t zero, int32_t detail);
    virtual int32_t OnRightClick(ObjectsWnd* view, int32_t x, int32_t y, int32_t keys);
    virtual int32_t OnButton(ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                             int32_t keys);
    virtual int32_t OnGridCell(ObjectsWnd* view, int32_t rowFlag, int32_t a, int32_t b, int32_t part);
    virtual int32_t OnMotion(ObjectsWnd* view, int32_t dx, int32_t dy, int32_t elapsedMs);
    virtual int32_t OnSpare(ObjectsWnd* view, int32_t a, int32_t b);
    virtual int32_t OnValueChanged(ObjectsWnd* view, double value);
    virtual int32_t OnPointMoved(ObjectsWnd* view, int32_t index, double x, double y, int32_t keys);
    virtual int32_t OnPointSelected(ObjectsWnd* view, int32_t index, int32_t selected);
    virtual int32_t OnPointButton(ObjectsWnd* view, int32_t index, int32_t pressed);
    virtual int32_t OnDoubleClick(ObjectsWnd* view, int32_t x, int32_t y, int32_t detail);
    virtual int32_t OnHoverChange(ObjectsWnd* view, int32_t code, const void* data, int32_t size);
    virtual int32_t OnSelect(ObjectsWnd* view, int32_t index);
    virtual int32_t OnMouseMove(ObjectsWnd* view, int32_t x, int32_t y, int32_t keys);
    virtual int32_t OnWheel(ObjectsWnd* view, int32_t x, int32_t y, plat::WParam wParam, const void* data,
                            int32_t zero);
    virtual int32_t OnActivate(ObjectsWnd* view, plat::WParam wParam, plat::LParam lParam);
    virtual int32_t OnTextEntered(ObjectsWnd* view, const char16_t* text);
    virtual int32_t OnHover(ObjectsWnd* frame, ObjectsWnd* viewUnder, int32_t x, int32_t y, int32_t keys);
    virtual int32_t OnKey(ObjectsWnd* frame, ObjectsWnd* focusView, plat::WParam key, plat::LParam data,
                          int32_t down);
    virtual int32_t OnMixerPin(ObjectsWnd* view, int32_t a, int32_t b, int32_t side, int32_t x, int32_t y,
                               int32_t pressed, int32_t doubleClick);
    virtual int32_t OnClose(ObjectsWnd* frame, int32_t zero, int32_t one);
    virtual int32_t OnWindowMessage(ObjectsWnd* frame, plat::Hwnd window, uint32_t message,
                                    plat::WParam wParam, plat::LParam lParam);
    virtual int32_t OnTextTick(ObjectsWnd* view, int32_t count);
    virtual int32_t OnTreeLabelEdited(ObjectsWnd* view, int32_t key, int32_t group, const char16_t* text);
    virtual int32_t OnTreeSelect(ObjectsWnd* view, int32_t key, int32_t group, int32_t dropped);
    virtual int32_t OnTreeDrop(ObjectsWnd* view, int32_t key, int32_t newGroup, int32_t one);
    virtual int32_t OnScroll(ObjectsWnd* view, int32_t position);

    // ---- command operations ----
    // Delivers a command to every view with the id and type: directly, or posted (as a copy)
    // to a frame that runs its own thread. Returns 1 when a view carries the id (even of
    // another type), 0 when none does; also 0 when the payload is shorter than the code
    // needs (nothing is delivered then), and when a view on another thread could not get
    // it because its answer could never come back (a query) or it holds addresses of the
    // caller's data. A text passed by pointer (size 0) is copied for such a view.
    virtual int32_t SendCommand(int32_t id, int32_t type, int32_t code, void* data, int32_t size);
    // Command 7 in the text-line form (show 1, nothing masked) to every view with the id and
    // type; views on another thread get it posted. A null text does nothing.
    virtual void SetText(int32_t id, int32_t type, const char16_t* text);
    // One item to the list (12) and combo box (17) views with the id and type; 1 when a
    // view carries the id.
    virtual int32_t AddItem(int32_t id, int32_t type, const char16_t* text, int32_t value);
    // The application calls it for the hot keys it does not handle: the outline hot key
    // toggles the outline overlay of every frame and redraws them.
    virtual void OnHotKey(int32_t hotKeyId, plat::LParam lParam);

    // ---- main window geometry: the application's main window procedure hands these
    // messages on, and passes each to DefWindowProc afterwards ----
    void OnEnterSizeMove();
    void OnSizing(plat::WParam edge, plat::Rect* r);
    void OnSize(plat::WParam sizeType, int32_t clientWidth, int32_t clientHeight);
    void OnExitSizeMove();
    void OnGetMinMaxInfo(plat::MinMaxInfo* info);
    void OnWindowPosChanging(plat::WindowPos* p);
    void OnPaint(const plat::Rect& update);
    void OnNcLButtonDown() {}
    // Runs the operation above that msg belongs to; false for other messages.
    bool HandleMainWindowMessage(uint32_t msg, plat::WParam wParam, plat::LParam lParam);
    // Ends the off-aspect state when forced or when the window is back at its aspect.
    void CheckAspect(int32_t force);
    void ShowSnapshot(int32_t recapture);
    // A picture of the whole client area (of size, or the client size when null) with every
    // frame drawn into it, kept for the sizing window.
    void CaptureSnapshot(const plat::Point* size);
    // Writes a picture of the main client area with every frame in it as a BMP file named by
    // the local time into the program folder; the file's path, empty when it failed.
    std::string SaveClientPicture();
    const SizingModel& GetSizingModel() const { return sizing; }
    const plat::Surface* GetSnapshot() const { return snapshotDC.get(); }
    plat::Hwnd GetSnapshotWindow() const { return snapshotWindow; }
    void SetUseSizingSnapshot(int32_t flag) { useSizingSnapshot = flag; }

    // ---- accessors ----
    plat::Hwnd GetHwnd() const { return mainWindow; }
    void GetBorderSize(int32_t* width, int32_t* height) const;
    void GetViewSize(int32_t* width, int32_t* height) const; // the design size
    double GetAspect() const { return sizing.aspect; }
    int32_t GetDescriptionStatus() const { return descriptionStatus; }
    const DescriptionReport& GetDescriptionReport() const { return descriptionReport; }
    ImageCache* GetImageCache() const { return imageCache.get(); }
    bool IsImagePackPresent() const { return imagePackPresent; }
    bool IsHotKeyRegistered() const { return hotKeyRegistered; }
    // The main window's background, made on its first use.
    const plat::Surface& GetBackBuffer() const;
    // Every frame and view of the description: frames not made yet are made first.
    const std::vector<InterfaceUI*>& GetFrames() const;
    const std::vector<ObjectsWnd*>& GetAllViews() const;
    // Only the frames made so far (for work on existing windows, e.g. taking them down).
    const std::vector<InterfaceUI*>& GetMadeFrames() const { return frames; }
    // Frames of the description hidden at the start and not made yet.
    size_t GetUnbuiltFrameCount() const;
    // True while the description's frame with this id waits to be made.
    bool IsFrameWaiting(int32_t frameId) const;
    // True while BuildFrames makes and places the frames; it paints them once at its end.
    bool IsFramePaintDeferred() const { return framePaintDeferred.load(); }
    // False while BuildFrames makes a shown frame that a later one hides whole: its pictures and
    // its buffer's pages wait for its first paint instead of being prepared for the first picture.
    bool IsFramePreparedAhead() const { return framePreparedAhead.load(); }
    // True while the frames inside the main window paint nothing (holdPaintsUntilShown).
    bool ArePaintsHeld() const { return paintsHeld.load(); }
    // Ends the hold and paints every frame made so far once, except those another frame covers
    // whole, which paint when they are next needed; false when nothing was held.
    bool ReleaseHeldPaints();
    // True when another frame of the main window lies above the whole of this one.
    bool IsFrameCovered(const InterfaceUI* frame) const;
    ObjectsWnd* GetRootObject() const { return rootObject.get(); }
    // Depth-first from the first frame (or from start's list when given).
    const GuiElement* FindElement(int32_t id, const GuiElement* start = nullptr, bool deep = true) const;

    // ---- building the GUI ----
    // Finds the description (pack or Config folder) and loads it; the status.
    int32_t ReadDescription();
    // Parses the bytes and builds the frames: status 0, 5, 6 or 7.
    int32_t LoadDescription(const uint8_t* bytes, size_t size, int32_t scrambled);
    // Takes a description parsed with parseStatus and builds its frames, as LoadDescription does.
    int32_t ApplyDescription(int32_t parseStatus);
    // Sizes the main window for a client area of width x height and makes the frames. Frames
    // of the description hidden at the start are made when first needed instead: when any
    // view of theirs (or the frame) is addressed by id, or every frame is asked for.
    int32_t BuildFrames(const std::vector<GuiElement>* frameList, int32_t width, int32_t height);
    // The view factory: a view for the element (null for a type without a view class).
    ObjectsWnd* CreateView(ObjectsWnd* parent, const GuiElement& element);
    // The controller factory. An element that is missing, or whose type differs from the
    // one asked for, gives a controller without element (HasElement false) that sends to
    // the id and type all the same; a type without controllers (1, 7, 8, 9) gives null.
    ObjectCtrl* CreateCtrl(int32_t id, int32_t type);

    // ---- panels ----
    int32_t AddPanel(InterfaceCtrl* panel);
    // Registers the panel just before `before` (at the end when that is not registered), so a
    // panel made late keeps the place it would have had; the count.
    int32_t InsertPanel(InterfaceCtrl* panel, const InterfaceCtrl* before);
    // id >= 0: every panel with that id; id < 0: every panel whose id differs from -id.
    void EnablePanels(int32_t enable, int32_t id);
    void SetRedrawLockAll(int32_t flag);
    void InvalidateAll();
    InterfaceCtrl* FindPanelByWindow(plat::Hwnd window);
    InterfaceCtrl* FindFocusedPanel();
    InterfaceCtrl* FindPanelById(int32_t id);
    int32_t CollectPanelsById(int32_t id, std::vector<InterfaceCtrl*>* out);
    void NotifyOtherPanels(int32_t id);
    const std::vector<InterfaceCtrl*>& GetPanels() const { return panels; }

    // ---- views ----
    // Appends every view with the id (of allViews, or of the list given) to *out.
    int32_t FindViewsById(int32_t id, std::vector<ObjectsWnd*>* out) const;
    int32_t FindViewsInList(int32_t id, const std::vector<ObjectsWnd*>& list,
                            std::vector<ObjectsWnd*>* out) const;
    int32_t FindViewsByType(int32_t type, std::vector<ObjectsWnd*>* out) const;
    // 1 and the origin of the first view with the id (a frame's own rectangle), else 0.
    int32_t GetViewOrigin(int32_t id, plat::PointF* out) const;

    // ---- main window background and pictures of the frames ----
    void CreateBackBuffer(plat::Hwnd window);
    // The background at the client size: only remembered, since the frames cover it at the
    // start and most paints never present it.
    void SizeBackBuffer(int32_t width, int32_t height);
    // Copies every frame's picture into target at its place in the main window's client area.
    void PaintFramesInto(plat::Surface& target);

protected:
    // Runs when the main window takes its size from the description and after the frames were
    // laid out for a new client area of width x height.
    virtual void OnMainWindowSized(int32_t width, int32_t height) { (void)width, (void)height; }

private:
    // Ends the frames' own threads and windows before any view dies.
    void EndFrames();
    // Hands the warm-up thread the fonts to load for the first picture; only the first call counts.
    void GiveFirstFonts(std::vector<plat::Font> fonts);
    void CreateSnapshotWindow();
    static plat::LResult SnapshotWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                            plat::LParam lParam);
    void PaintSnapshotWindow();
    // True when one shown frame of the main window holds the whole area (client coordinates).
    bool IsUnderOneFrame(const plat::Rect& area) const;
    // The image scale and every frame's placement for a client area of width x height.
    void RelayoutFrames(int32_t width, int32_t height, int32_t code);
    // The waiting frames' slots that hold a view of the id, each once, in description order.
    std::vector<size_t> WaitingSlotsOf(int32_t elementId) const;
    // Makes the hidden frames not made yet that hold a view with the id (all when id is
    // kAnyElementId), in their description order, placed and layered as if made at the start.
    void BuildDeferredFrames(int32_t id) const;
    void BuildDeferredFrame(size_t slot);
    // A command for an id that several frames share (the wizard pages' navigation) is kept for
    // each waiting frame that holds it instead of making them all; true when it was kept.
    bool KeepForWaitingFrames(const GuiCommand& cmd);
    // Hands a frame just made the commands kept for it, in the order they came.
    void DeliverKeptCommands(size_t slot);
    static constexpr int32_t kAnyElementId = INT32_MIN;
    static constexpr size_t kMaxKeptCommands = 1024;

    plat::Hwnd mainWindow = 0;
    // Made from backSize by GetBackBuffer: always the background colour alone.
    mutable plat::Surface backDC;
    plat::Point backSize{1, 1};
    std::unique_ptr<ObjectsWnd> rootObject;
    bool hotKeyRegistered = false;
    std::vector<ObjectsWnd*> allViews; // owned; frames after their children
    // Every view of allViews by its id, each list in allViews' order: commands address views by
    // id many times per refresh, and a scan of every view was most of a small command's cost.
    std::unordered_map<int32_t, std::vector<ObjectsWnd*>> viewsById;
    // Guards allViews and viewsById: the GUI thread changes them when it makes a waiting frame,
    // while a worker (a wait bar's job) may address views by id meanwhile.
    mutable std::shared_mutex viewIndexLock;
    void ReindexViews();
    // A copy of the views with the id (empty when none): a handler run over them may make a
    // waiting frame and so change the index.
    std::vector<ObjectsWnd*> ViewsWithId(int32_t id) const;
    std::vector<InterfaceUI*> frames; // references, in creation order
    std::atomic<bool> framePaintDeferred{false};
    std::atomic<bool> framePreparedAhead{true};
    std::atomic<bool> paintsHeld{false};
    // One slot per frame element of the description, in its order: the frame made for it, or
    // the element while it waits to be made.
    struct FrameSlot {
        InterfaceUI* frame = nullptr;
        const GuiElement* waiting = nullptr;
    };
    std::vector<FrameSlot> frameSlots;
    std::unordered_multimap<int32_t, size_t> waitingIds; // view id -> slot of a waiting frame
    struct KeptCommandFree {
        void operator()(GuiCommand* cmd) const { FreePostedGuiCommand(cmd); }
    };
    using KeptCommands = std::vector<std::unique_ptr<GuiCommand, KeptCommandFree>>;
    std::unordered_map<size_t, KeptCommands> keptCommands; // slot of a waiting frame -> its commands
    // What a frame made later must be given: the last rescale and the last relayout after it.
    struct Layout {
        bool applied = false;
        int32_t width = 0, height = 0, code = 0;
    };
    Layout lastRescale, lastRelayout;
    bool outlineOverlayOn = false;
    GuiDescription description;
    bool descriptionRead = false;
    // Every element of the description by id, the first in depth-first order: panels look up
    // each of their controls, and a walk of the whole tree for each was a good part of the start.
    std::unordered_map<int32_t, const GuiElement*> elementsById;
    DescriptionReport descriptionReport;
    std::vector<InterfaceCtrl*> panels; // references, in registration order
    std::unique_ptr<ImageCache> imageCache;
    int32_t borderSize[2] = {0, 0};
    int32_t designSize[2] = {kDefaultDesignWidth, kDefaultDesignHeight};
    bool imagePackPresent = false;
    SizingModel sizing;
    int32_t useSizingSnapshot = 1;
    std::unique_ptr<plat::Surface> snapshotDC;
    plat::Hwnd snapshotWindow = 0;
    int32_t wasMaximized = 0;
    int32_t finishAfterSize = 0;
    int32_t snapshotPending = 0;
    int32_t filledWidth = 0, filledHeight = 0;
    int32_t maximizeRequested = 0;
    int32_t maximizedSizes = 0; // size messages of the maximised window so far
    int32_t lastClientSize[2] = {0, 0};
    int32_t descriptionStatus = 0;
    MainViewOptions options;
    // Loads the interface fonts during the start; the GUI thread never waits for it.
    std::thread fontWarmUp;
    // The fonts of the first picture, for the warm-up thread; given once, empty when none.
    std::promise<std::vector<plat::Font>> firstFonts;
    bool firstFontsGiven = false;
};

} // namespace toolkit
