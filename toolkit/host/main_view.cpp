#include "toolkit/host/main_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/heap.h"
#include "base/utf16.h"
#include "base/utilities.h"
#include "platform/draw/text.h"
#include "platform/window/monitor.h"
#include "platform/window/window.h"
#include "toolkit/controllers/interface_ctrl.h"
#include "toolkit/controllers/object_ctrl.h"
#include "toolkit/description/description_store.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/image/image_cache.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

// A description read and parsed away from the GUI thread.
struct ParsedDescription {
    int32_t readStatus = kDescriptionOk;
    int32_t parseStatus = kDescriptionNoBytes;
    GuiDescription description;
    DescriptionReport report;
};

struct DescriptionReadAhead {
    std::u16string programFolder;
    std::future<ParsedDescription> parsing;
};

namespace {

struct ClassRegistry {
    std::mutex lock;
    ViewCreateFn views[kElementScrollBar + 1] = {};
    ControllerCreateFn controllers[kElementScrollBar + 1] = {};
};

ClassRegistry& Registry() {
    static ClassRegistry registry;
    return registry;
}

bool ValidType(int32_t type) {
    return type > 0 && type <= kElementScrollBar;
}

bool HasControllerClass(int32_t type) {
    return ValidType(type) && type != kElementInterface && type != kElementMotionSlider &&
           type != kElementLayout && type != kElementToast;
}

// The frame a view (or a frame) lives in, when it runs its own thread; else null.
InterfaceUI* OwnThreadFrameOf(ObjectsWnd* view) {
    InterfaceUI* frame = view->AsFrame();
    if (!frame && view->GetParent())
        frame = view->GetParent()->AsFrame();
    return frame && frame->RunsOwnThread() ? frame : nullptr;
}

// Commands that set a whole state from their payload alone: given twice alike, the second
// leaves what the first did.
bool IsRepeatableSetter(const GuiCommand& cmd) {
    switch (cmd.code) {
    case GUI_SET_ENABLE:
    case GUI_SET_VISIBLE:
    case GUI_SET_TEXT:
    case GUI_SET_TEXT_COLOR:
        return cmd.data && cmd.size > 0;
    default:
        return false;
    }
}

bool SameCommand(const GuiCommand& a, const GuiCommand& b) {
    return a.elementId == b.elementId && a.type == b.type && a.code == b.code && a.size == b.size && a.data &&
           b.data && std::memcmp(a.data, b.data, static_cast<size_t>(a.size)) == 0;
}

// Notes each element under the id it is first found by in depth-first order.
void IndexElements(const std::vector<GuiElement>& list,
                   std::unordered_map<int32_t, const GuiElement*>* index) {
    for (const GuiElement& element : list) {
        index->emplace(element.id, &element);
        IndexElements(element.children, index);
    }
}

// Notes the ids of a waiting frame's element and of everything in it.
void AddWaitingIds(const GuiElement& element, size_t slot, std::unordered_multimap<int32_t, size_t>* ids) {
    ids->emplace(element.id, slot);
    for (const GuiElement& child : element.children)
        AddWaitingIds(child, slot, ids);
}

std::u16string ProgramFolderOf(const MainViewOptions& options) {
    if (!options.programFolder.empty())
        return options.programFolder;
    char16_t buffer[4096];
    return GetModuleDirectory(buffer, 4096) ? std::u16string(buffer) : std::u16string();
}

// Large screens get the GUI one and a half times as large.
double GuiScale() {
    return plat::GetMonitorWorkSize(0).width > 1920 ? 1.5 : 1.0;
}

// The fonts of the text lines and control point labels in the frames shown at the start, at
// the GUI's scale, as the views make them: each size and style costs a font search of its own
// when first laid out.
std::vector<plat::Font> FirstPictureFonts(const GuiDescription& description, double scale) {
    constexpr size_t kMostFonts = 8;
    std::vector<plat::Font> fonts;
    auto note = [&fonts](const std::u16string& family, double size, plat::FontUnit unit, int style) {
        plat::Font font;
        if (!family.empty() && family.size() < 31)
            font.family = Utf16ToUtf8(family);
        font.size = static_cast<float>(size);
        font.unit = unit;
        font.style = style;
        if (fonts.size() < kMostFonts &&
            std::none_of(fonts.begin(), fonts.end(), [&font](const plat::Font& f) {
                return f.family == font.family && f.size == font.size && f.unit == font.unit &&
                       f.style == font.style;
            }))
            fonts.push_back(font);
    };
    auto visit = [&](const GuiElement& element, auto& self) -> void {
        if (element.type == kElementTextLine)
            if (const TextLineProps* p = element.Props<TextLineProps>())
                note(p->fontName, (p->fontSize > 0 ? p->fontSize : 14.0) * scale, plat::FontUnit::Point,
                     p->textStyle);
        if (element.type == kElementCtrlPoints)
            if (const CtrlPointsProps* p = element.Props<CtrlPointsProps>())
                note(p->fontName, (p->fontSize > 0 ? p->fontSize : 8) * scale, plat::FontUnit::Pixel,
                     plat::kFontRegular);
        for (const GuiElement& child : element.children)
            self(child, self);
    };
    for (const GuiElement& frame : description.frames)
        if (frame.visible)
            visit(frame, visit);
    return fonts;
}

// The first text laid out would load the font configuration and the font files on the GUI
// thread, in the middle of painting the first frames: a thread of its own loads them while the
// description is read and the frames are made, then the fonts of the first picture, which the
// GUI thread takes over. An empty thread when not wanted or none is had.
std::thread WarmUpFontsAhead(bool wanted, std::future<std::vector<plat::Font>> firstFonts) {
    if (!wanted)
        return {};
    try {
        return std::thread([firstFonts = std::move(firstFonts), gui = std::this_thread::get_id()]() mutable {
            // The font configuration, parsed from its XML files, takes about a megabyte.
            PrepareThreadHeap(size_t{4} << 20);
            // The configuration while the description is read; its fonts once it is.
            plat::WarmUpFonts({});
            try {
                const std::vector<plat::Font> fonts = firstFonts.get();
                if (!fonts.empty())
                    plat::PrepareFontsFor(gui, fonts);
            } catch (const std::future_error&) {
                // The host was not made after all.
            }
        });
    } catch (const std::system_error&) {
        return {};
    }
}

// Reads and parses the description on a thread of its own, so the window's buffers and the image
// pack are set up meanwhile. Only with the image pack: without it the reader looks for image
// files and may show a message box, which belongs to the GUI thread. Not valid: read it in turn.
std::future<ParsedDescription> ParseAhead(const MainViewOptions& options, bool imagePack) {
    if (!options.readDescription || !imagePack)
        return {};
    DescriptionOptions read;
    read.programFolder = ProgramFolderOf(options);
    read.imagePack = true;
    try {
        return std::async(std::launch::async, [read, store = options.descriptionStore] {
            // The records decoded take a few MB, and each 4 KB of them a fault.
            PrepareThreadHeap(size_t{6} << 20);
            ParsedDescription parsed;
            std::vector<uint8_t> bytes;
            parsed.readStatus = ReadDescriptionBytes(read, &bytes, &parsed.report);
            if (parsed.readStatus != kDescriptionOk)
                return parsed;
            // The records kept by the start that last parsed these bytes, or parsed now and kept.
            DescriptionReport notes;
            if (ReadKeptDescription(store, bytes.data(), bytes.size(), &parsed.description, &notes)) {
                parsed.parseStatus = kDescriptionOk;
            } else {
                parsed.parseStatus =
                    ParseDescription(bytes.data(), bytes.size(), read, &parsed.description, &notes);
                if (parsed.parseStatus == kDescriptionOk)
                    KeepDescription(store, bytes.data(), bytes.size(), parsed.description, notes);
            }
            std::move(notes.notes.begin(), notes.notes.end(), std::back_inserter(parsed.report.notes));
            return parsed;
        });
    } catch (const std::system_error&) {
        return {};
    }
}

// A shown frame inside the main window whose whole rectangle a later one of them holds in the
// description: a docked panel under the one shown, no part of the first picture. Only a guess
// for what is prepared ahead; what is painted follows the windows themselves.
bool HiddenBehindLaterFrame(const std::vector<GuiElement>& list, size_t index) {
    auto inside = [](const GuiElement& e) {
        const InterfaceProps* p = e.Props<InterfaceProps>();
        return e.type == kElementInterface && e.visible && e.layout == -1 && p &&
               !(p->style & plat::ws::Popup) && !p->ownThread && !p->modal && e.rect.width > 0 &&
               e.rect.height > 0;
    };
    const GuiElement& frame = list[index];
    if (!inside(frame))
        return false;
    const plat::RectF& r = frame.rect;
    return std::any_of(list.begin() + static_cast<std::ptrdiff_t>(index) + 1, list.end(),
                       [&](const GuiElement& e) {
                           const plat::RectF& c = e.rect;
                           return inside(e) && c.x <= r.x && c.y <= r.y && c.x + c.width >= r.x + r.width &&
                                  c.y + c.height >= r.y + r.height;
                       });
}

} // namespace

std::shared_ptr<DescriptionReadAhead> StartDescriptionRead(const MainViewOptions& options) {
    const std::u16string folder = ProgramFolderOf(options);
    auto ahead = std::make_shared<DescriptionReadAhead>();
    ahead->programFolder = folder;
    ahead->parsing = ParseAhead(options, FileExists((folder + u"/" + kImagePackName).c_str()) != 0);
    return ahead->parsing.valid() ? ahead : nullptr;
}

void RegisterViewClass(int32_t type, ViewCreateFn create) {
    if (!ValidType(type) || type == kElementInterface)
        return;
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.views[type] = create;
}

void RegisterControllerClass(int32_t type, ControllerCreateFn create) {
    if (!HasControllerClass(type))
        return;
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.controllers[type] = create;
}

MainView::MainView(plat::Hwnd mainWindow_, const MainViewOptions& options_)
    : mainWindow(mainWindow_), options(options_) {
    paintsHeld = options.holdPaintsUntilShown;
    const std::u16string folder = ProgramFolderOf(options);
    std::u16string imagePack = folder + u"/" + kImagePackName;
    imagePackPresent = FileExists(imagePack.c_str()) != 0;
    // A read begun for this folder with the image pack, as this view would begin it, is taken over.
    std::future<ParsedDescription> parsing;
    if (options.readAhead && options.readAhead->programFolder == folder && imagePackPresent &&
        options.readDescription)
        parsing = std::move(options.readAhead->parsing);
    options.readAhead.reset();
    if (!parsing.valid())
        parsing = ParseAhead(options, imagePackPresent);
    fontWarmUp = WarmUpFontsAhead(parsing.valid(), firstFonts.get_future());
    hotKeyRegistered =
        plat::RegisterHotKey(mainWindow, kOutlineHotKeyId, plat::mod::Control | plat::mod::Shift, 'B');
    CreateBackBuffer(mainWindow);
    CreateSnapshotWindow();
    imageCache = std::make_unique<ImageCache>();
    imageCache->UsePictureStore(options.pictureStore);
    bool packComplete = true;
    if (imagePackPresent)
        packComplete = imageCache->LoadPack(imagePack, &packComplete) > 0 && packComplete;
    // A damaged image pack would leave every view blank: it fails the start like a damaged
    // description does.
    if (!packComplete) {
        descriptionStatus = kImagePackDamaged;
    } else if (parsing.valid()) {
        ParsedDescription parsed = parsing.get();
        descriptionReport = std::move(parsed.report);
        if (parsed.readStatus != kDescriptionOk) {
            descriptionStatus = parsed.readStatus;
        } else {
            description = std::move(parsed.description);
            if (parsed.parseStatus == kDescriptionOk)
                GiveFirstFonts(FirstPictureFonts(description, GuiScale()));
            descriptionStatus = ApplyDescription(parsed.parseStatus);
        }
    } else if (options.readDescription) {
        descriptionStatus = ReadDescription();
    }
    GiveFirstFonts({});
}

void MainView::GiveFirstFonts(std::vector<plat::Font> fonts) {
    if (firstFontsGiven)
        return;
    firstFontsGiven = true;
    firstFonts.set_value(std::move(fonts));
}

MainView::~MainView() {
    GiveFirstFonts({});
    if (fontWarmUp.joinable())
        fontWarmUp.join();
    // Nothing is made any more while the host is taken down.
    waitingIds.clear();
    keptCommands.clear();
    EndFrames();
    frames.clear();
    // Frames come after their children, so views die before the frames that paint them.
    std::vector<ObjectsWnd*> views;
    {
        std::unique_lock<std::shared_mutex> index(viewIndexLock);
        viewsById.clear();
        views.swap(allViews);
    }
    for (ObjectsWnd* view : views)
        delete view;
    panels.clear();
    if (snapshotWindow && plat::IsWindow(snapshotWindow)) {
        plat::SetWindowUserData(snapshotWindow, 0);
        plat::DestroyWindow(snapshotWindow);
    }
    snapshotWindow = 0;
    if (hotKeyRegistered)
        plat::UnregisterHotKey(mainWindow, kOutlineHotKeyId);
    rootObject.reset();
    if (imageCache)
        imageCache->SavePictureStore();
    imageCache.reset();
}

void MainView::EndFrames() {
    for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
        frame->EndWindow();
}

void MainView::CreateBackBuffer(plat::Hwnd window) {
    plat::Rect client;
    if (!plat::GetClientRect(window, &client))
        return;
    SizeBackBuffer(client.Width(), client.Height());
    // Centred on the primary screen.
    int32_t screenWidth = plat::GetSystemMetrics(plat::sm::CxScreen);
    int32_t screenHeight = plat::GetSystemMetrics(plat::sm::CyScreen);
    plat::SetWindowPos(window, 0, (screenWidth - client.Width()) / 2, (screenHeight - client.Height()) / 2, 0,
                       0, plat::swp::NoSize | plat::swp::NoZOrder | plat::swp::NoActivate);
}

void MainView::SizeBackBuffer(int32_t width, int32_t height) {
    const plat::Point size{std::max(width, 1), std::max(height, 1)};
    if (backDC.Valid() && (backDC.Width() != size.x || backDC.Height() != size.y))
        backDC = plat::Surface();
    backSize = size;
}

const plat::Surface& MainView::GetBackBuffer() const {
    if (!backDC.Valid()) {
        backDC = plat::Surface(backSize.x, backSize.y);
        backDC.Fill(kHostBackColor);
    }
    return backDC;
}

void MainView::GetBorderSize(int32_t* width, int32_t* height) const {
    if (width)
        *width = borderSize[0];
    if (height)
        *height = borderSize[1];
}

void MainView::GetViewSize(int32_t* width, int32_t* height) const {
    if (width)
        *width = designSize[0];
    if (height)
        *height = designSize[1];
}

const GuiElement* MainView::FindElement(int32_t elementId, const GuiElement* start, bool deep) const {
    if (!descriptionRead)
        return nullptr;
    if (!start && deep) {
        auto found = elementsById.find(elementId);
        return found == elementsById.end() ? nullptr : found->second;
    }
    if (!start)
        return toolkit::FindElement(description.frames, elementId, deep);
    if (start->id == elementId)
        return start;
    return deep ? toolkit::FindElement(start->children, elementId, deep) : nullptr;
}

// ---- reading and building ----

int32_t MainView::ReadDescription() {
    DescriptionOptions read;
    read.programFolder = ProgramFolderOf(options);
    std::vector<uint8_t> bytes;
    int32_t status = ReadDescriptionBytes(read, &bytes, &descriptionReport);
    if (status != kDescriptionOk)
        return status;
    return LoadDescription(bytes.data(), bytes.size(), 0);
}

int32_t MainView::LoadDescription(const uint8_t* bytes, size_t size, int32_t scrambled) {
    (void)scrambled; // the description is always plain XML
    if (!bytes || size == 0)
        return kDescriptionNoBytes;
    DescriptionOptions read;
    read.programFolder = ProgramFolderOf(options);
    read.imagePack = imagePackPresent;
    read.onImageNotFound = options.onImageNotFound;
    // Frames still waiting would be made from the description about to be replaced.
    frameSlots.clear();
    waitingIds.clear();
    keptCommands.clear();
    elementsById.clear();
    description = GuiDescription{};
    return ApplyDescription(ParseDescription(bytes, size, read, &description, &descriptionReport));
}

int32_t MainView::ApplyDescription(int32_t status) {
    frameSlots.clear();
    waitingIds.clear();
    elementsById.clear();
    descriptionRead = status == kDescriptionOk;
    designSize[0] = description.designWidth;
    designSize[1] = description.designHeight;
    if (!descriptionRead)
        return status == kDescriptionNoBytes ? kDescriptionNoBytes : kDescriptionBadDocument;
    IndexElements(description.frames, &elementsById);

    plat::Rect window, client;
    plat::GetWindowRect(mainWindow, &window);
    plat::GetClientRect(mainWindow, &client);
    borderSize[0] = window.Width() - client.Width();
    borderSize[1] = window.Height() - client.Height();
    int32_t width = designSize[0], height = designSize[1];
    if (const double scale = GuiScale(); scale != 1.0) {
        width = static_cast<int32_t>(width * scale);
        height = static_cast<int32_t>(height * scale);
    }
    if (sizing.keepAspect) {
        sizing.aspect =
            static_cast<double>(width + borderSize[0]) / static_cast<double>(height + borderSize[1]);
        sizing.savedWidth = width + borderSize[0];
        sizing.savedHeight = height + borderSize[1];
    }
    return BuildFrames(&description.frames, width, height);
}

int32_t MainView::BuildFrames(const std::vector<GuiElement>* frameList, int32_t width, int32_t height) {
    if (!mainWindow || !plat::IsWindow(mainWindow))
        return kDescriptionNoWindow;
    if (!rootObject)
        rootObject = std::make_unique<ObjectsWnd>(this, -1, nullptr, kElementInterface, mainWindow);
    plat::Rect window, client;
    plat::GetWindowRect(mainWindow, &window);
    plat::GetClientRect(mainWindow, &client);
    int32_t w = window.Width() + (width - client.Width());
    int32_t h = window.Height() + (height - client.Height());
    plat::WorkSize work = plat::GetMonitorWorkSize(mainWindow);
    int32_t workWidth = work.width - borderSize[0], workHeight = work.height - borderSize[1];
    if (w > workWidth) {
        w = workWidth - 1;
        h = static_cast<int32_t>((workWidth - 1) / sizing.aspect);
    }
    if (h > workHeight) {
        h = workHeight - 1;
        w = static_cast<int32_t>((workHeight - 1) * sizing.aspect);
    }
    plat::SetWindowPos(mainWindow, 0, 0, 0, w, h, plat::swp::NoMove | plat::swp::NoZOrder);
    if (sizing.framesFollowSize)
        OnMainWindowSized(w, h);
    int32_t status = kDescriptionOk;
    // Frames made now would be painted at creation, at their placement and again below.
    framePaintDeferred = sizing.framesFollowSize;
    // Only the description's own frames can wait: their elements live as long as the host.
    const bool mayWait = frameList == &description.frames;
    frameSlots.clear();
    waitingIds.clear();
    keptCommands.clear();
    if (!frameList) {
        status = kDescriptionBadDocument;
    } else {
        for (size_t i = 0; i < frameList->size(); ++i) {
            const GuiElement& element = (*frameList)[i];
            const bool slotted = mayWait && element.type == kElementInterface;
            if (slotted && !element.visible) {
                // Most frames are hidden at the start; made when first needed, they cost the
                // start nothing.
                AddWaitingIds(element, frameSlots.size(), &waitingIds);
                frameSlots.push_back(FrameSlot{nullptr, &element});
                continue;
            }
            // The views of a shown frame ask for their pictures long before the first paint.
            const bool ahead = element.visible && !HiddenBehindLaterFrame(*frameList, i);
            imageCache->SetDecodeOnRequest(ahead);
            framePreparedAhead = ahead || !element.visible;
            ObjectsWnd* view = CreateView(rootObject.get(), element);
            framePreparedAhead = true;
            // A shown frame's background decodes while the frames after it are made.
            InterfaceUI* frame = view ? view->AsFrame() : nullptr;
            if (slotted)
                frameSlots.push_back(FrameSlot{frame, nullptr});
            if (framePaintDeferred && frame && frame->IsVisible() && ahead)
                imageCache->DecodeAhead(frame->GetBackgroundImage());
        }
    }
    // A draw of a picture still queued decodes it itself, or waits for the thread that has it.
    imageCache->SetDecodeOnRequest(false);
    framePreparedAhead = true;
    if (sizing.framesFollowSize) {
        int32_t clientWidth = w - borderSize[0], clientHeight = h - borderSize[1];
        imageCache->SetScale(static_cast<float>(clientWidth) / static_cast<float>(designSize[0]),
                             static_cast<float>(clientHeight) / static_cast<float>(designSize[1]));
        // Set first: a frame made while these run (a view's handler may address a waiting
        // frame) is placed by them and is not in the copies below.
        lastRescale = Layout{true, clientWidth, clientHeight, kRescaleCode};
        lastRelayout = Layout{};
        for (ObjectsWnd* view : std::vector<ObjectsWnd*>(allViews))
            if (view->GetType() == kElementInterface)
                view->OnParentResize(clientWidth, clientHeight, kRescaleCode);
        // The frames were made and placed without painting; now they paint at their scale,
        // or once the hold ends.
        framePaintDeferred = false;
        if (!paintsHeld)
            for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
                frame->RunOnFrameThread([frame] { frame->Redraw(1, 1); });
    }
    return status;
}

bool MainView::ReleaseHeldPaints() {
    if (!paintsHeld.exchange(false))
        return false;
    for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames)) {
        // A docked panel under the one shown is no part of the first picture.
        if (frame->IsVisible() && !frame->RunsOwnThread() && IsFrameCovered(frame))
            frame->DeferPicture();
        else
            frame->RunOnFrameThread([frame] { frame->Redraw(1, 1); });
    }
    return true;
}

bool MainView::IsFrameCovered(const InterfaceUI* frame) const {
    const plat::Hwnd window = frame ? frame->GetHwnd() : 0;
    if (!window || plat::GetParent(window) != mainWindow)
        return false;
    plat::Rect r;
    plat::GetWindowRect(window, &r);
    plat::Point corner{r.left, r.top};
    plat::ScreenToClient(mainWindow, &corner);
    const int32_t x0 = corner.x, y0 = corner.y, x1 = x0 + r.Width() - 1, y1 = y0 + r.Height() - 1;
    // The top frame at the corners and the middle; frames are opaque rectangles, so one frame
    // on top at all of them that holds the whole rectangle covers it.
    plat::Hwnd cover = 0;
    for (const plat::Point p : {plat::Point{x0, y0}, plat::Point{x1, y0}, plat::Point{x0, y1},
                                plat::Point{x1, y1}, plat::Point{(x0 + x1) / 2, (y0 + y1) / 2}}) {
        plat::Hwnd top = plat::ChildWindowFromPoint(mainWindow, p);
        while (top && top != mainWindow && plat::GetParent(top) != mainWindow)
            top = plat::GetParent(top);
        if (!top || top == mainWindow || top == window || (cover && top != cover))
            return false;
        cover = top;
    }
    plat::Rect c;
    plat::GetWindowRect(cover, &c);
    return c.left <= r.left && c.top <= r.top && c.right >= r.right && c.bottom >= r.bottom;
}

std::vector<size_t> MainView::WaitingSlotsOf(int32_t elementId) const {
    std::vector<size_t> slots;
    auto [first, last] = waitingIds.equal_range(elementId);
    for (auto it = first; it != last; ++it)
        slots.push_back(it->second);
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    return slots;
}

void MainView::BuildDeferredFrames(int32_t elementId) const {
    // Frames belong to the main window's thread; elsewhere a waiting frame stays unmade (and the
    // waiting list, which that thread changes, is not looked at).
    if (plat::GetWindowThreadId(mainWindow) != plat::CurrentThreadId() || waitingIds.empty())
        return;
    std::vector<size_t> slots;
    if (elementId == kAnyElementId) {
        for (size_t i = 0; i < frameSlots.size(); ++i)
            if (frameSlots[i].waiting)
                slots.push_back(i);
    } else {
        slots = WaitingSlotsOf(elementId);
    }
    // Making frames changes what the host holds, not what it shows: lookups stay const.
    auto* self = const_cast<MainView*>(this);
    for (size_t slot : slots)
        self->BuildDeferredFrame(slot);
}

void MainView::BuildDeferredFrame(size_t slot) {
    const GuiElement* element = frameSlots[slot].waiting;
    if (!element)
        return;
    frameSlots[slot].waiting = nullptr;
    for (auto it = waitingIds.begin(); it != waitingIds.end();)
        it = it->second == slot ? waitingIds.erase(it) : std::next(it);

    const size_t viewsBefore = allViews.size(), framesBefore = frames.size();
    ObjectsWnd* view = CreateView(rootObject.get(), *element);
    InterfaceUI* frame = view ? view->AsFrame() : nullptr;
    frameSlots[slot].frame = frame;
    if (!frame) {
        keptCommands.erase(slot);
        return;
    }
    // The lists keep the description's order, as if the frame had been made at the start:
    // its views go after the nearest earlier frame (a frame follows its own views).
    InterfaceUI* earlier = nullptr;
    for (size_t i = slot; i-- > 0 && !earlier;)
        earlier = frameSlots[i].frame;
    size_t viewAt = 0, frameAt = 0;
    if (earlier) {
        viewAt = static_cast<size_t>(std::find(allViews.begin(), allViews.begin() + viewsBefore, earlier) -
                                     allViews.begin()) +
                 1;
        frameAt = static_cast<size_t>(std::find(frames.begin(), frames.begin() + framesBefore, earlier) -
                                      frames.begin()) +
                  1;
    }
    if (viewAt < viewsBefore) {
        std::unique_lock<std::shared_mutex> index(viewIndexLock);
        std::rotate(allViews.begin() + static_cast<std::ptrdiff_t>(viewAt),
                    allViews.begin() + static_cast<std::ptrdiff_t>(viewsBefore), allViews.end());
        ReindexViews();
    }
    std::rotate(frames.begin() + static_cast<std::ptrdiff_t>(std::min(frameAt, framesBefore)),
                frames.begin() + static_cast<std::ptrdiff_t>(framesBefore), frames.end());
    // A child frame is made on top of its siblings; it goes back below the frames the
    // description puts after it.
    plat::Hwnd hwnd = frame->GetHwnd();
    if (hwnd && plat::GetParent(hwnd) == mainWindow) {
        for (size_t i = slot + 1; i < frameSlots.size(); ++i) {
            InterfaceUI* later = frameSlots[i].frame;
            if (later && later->GetHwnd() && plat::GetParent(later->GetHwnd()) == mainWindow) {
                plat::SetWindowPos(hwnd, later->GetHwnd(), 0, 0, 0, 0,
                                   plat::swp::NoMove | plat::swp::NoSize | plat::swp::NoActivate);
                break;
            }
        }
    }
    // The placement every frame got since the start.
    if (lastRescale.applied)
        frame->OnParentResize(lastRescale.width, lastRescale.height, lastRescale.code);
    if (lastRelayout.applied)
        frame->OnParentResize(lastRelayout.width, lastRelayout.height, lastRelayout.code);
    if (outlineOverlayOn)
        frame->ToggleOutlineOverlay();
    DeliverKeptCommands(slot);
}

bool MainView::KeepForWaitingFrames(const GuiCommand& cmd) {
    if (plat::GetWindowThreadId(mainWindow) != plat::CurrentThreadId() || waitingIds.empty())
        return false;
    // A query needs its answer now, and a payload holding the caller's addresses cannot wait.
    if (!IsGuiCommandAcceptable(cmd) || !CanPostGuiCommand(cmd))
        return false;
    const std::vector<size_t> slots = WaitingSlotsOf(cmd.elementId);
    // An id of one frame alone makes that frame, as before: its panel wants it now.
    if (slots.empty() || (slots.size() == 1 && ViewsWithId(cmd.elementId).empty()))
        return false;
    for (size_t slot : slots) {
        KeptCommands& kept = keptCommands[slot];
        // A setter given again with the same payload replaces the earlier copy: pages set the
        // same navigation states each time one of them is made.
        if (IsRepeatableSetter(cmd))
            std::erase_if(kept, [&cmd](const auto& earlier) { return SameCommand(*earlier, cmd); });
        kept.emplace_back(CopyGuiCommandForPost(cmd));
        // A frame that keeps being addressed long before it shows is made rather than
        // holding an ever longer list.
        if (kept.size() > kMaxKeptCommands)
            BuildDeferredFrame(slot);
    }
    return true;
}

void MainView::DeliverKeptCommands(size_t slot) {
    auto it = keptCommands.find(slot);
    if (it == keptCommands.end())
        return;
    KeptCommands kept = std::move(it->second);
    keptCommands.erase(it);
    InterfaceUI* frame = frameSlots[slot].frame;
    if (!frame)
        return;
    for (auto& cmd : kept) {
        for (ObjectsWnd* view : ViewsWithId(cmd->elementId)) {
            if (view->GetType() != cmd->type || (view != frame && view->GetParent() != frame))
                continue;
            if (frame->RunsOwnThread()) {
                frame->PostCommand(CopyGuiCommandForPost(*cmd));
                continue;
            }
            GuiCommand onStack = *cmd;
            view->Command(&onStack);
        }
    }
}

const std::vector<InterfaceUI*>& MainView::GetFrames() const {
    BuildDeferredFrames(kAnyElementId);
    return frames;
}

const std::vector<ObjectsWnd*>& MainView::GetAllViews() const {
    BuildDeferredFrames(kAnyElementId);
    return allViews;
}

size_t MainView::GetUnbuiltFrameCount() const {
    return static_cast<size_t>(
        std::count_if(frameSlots.begin(), frameSlots.end(), [](const FrameSlot& s) { return s.waiting; }));
}

bool MainView::IsFrameWaiting(int32_t frameId) const {
    return std::any_of(frameSlots.begin(), frameSlots.end(),
                       [frameId](const FrameSlot& s) { return s.waiting && s.waiting->id == frameId; });
}

ObjectsWnd* MainView::CreateView(ObjectsWnd* parent, const GuiElement& element) {
    ObjectsWnd* view = nullptr;
    if (element.type == kElementInterface) {
        view = CreateInterfaceUI(imageCache.get(), this, parent, element);
    } else if (ValidType(element.type)) {
        ViewCreateFn create;
        {
            ClassRegistry& r = Registry();
            std::lock_guard<std::mutex> lock(r.lock);
            create = r.views[element.type];
        }
        if (create)
            view = create(imageCache.get(), this, parent, element);
    }
    if (!view)
        return nullptr;
    {
        std::unique_lock<std::shared_mutex> index(viewIndexLock);
        allViews.push_back(view);
        viewsById[view->GetId()].push_back(view);
    }
    if (view->GetType() == kElementInterface)
        if (InterfaceUI* frame = view->AsFrame()) {
            // The description's first frame is the main window's background.
            if (parent == rootObject.get() && std::none_of(frames.begin(), frames.end(), [&](InterfaceUI* f) {
                    return f->GetParent() == parent;
                }))
                frame->KeepBehind();
            frames.push_back(frame);
        }
    return view;
}

ObjectCtrl* MainView::CreateCtrl(int32_t elementId, int32_t type) {
    if (!HasControllerClass(type))
        return nullptr;
    const GuiElement* element = FindElement(elementId, nullptr, true);
    // A connection controller drives the line view of its element (SETTLED 18).
    int32_t elementType = type == kElementConnection ? kElementLine : type;
    if (element && element->type != elementType) {
        std::fprintf(stderr, "toolkit: element %d is of type %d, not %d; its controller reaches no view\n",
                     elementId, element->type, type);
        element = nullptr;
    }
    ControllerCreateFn create;
    {
        ClassRegistry& r = Registry();
        std::lock_guard<std::mutex> lock(r.lock);
        create = r.controllers[type];
    }
    if (create)
        return create(this, elementId, element);
    return new ObjectCtrl(this, elementId, type, element);
}

// ---- event operations ----

int32_t MainView::OnClick(ObjectsWnd*, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnRightClick(ObjectsWnd*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnButton(ObjectsWnd*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnGridCell(ObjectsWnd*, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnMotion(ObjectsWnd*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnSpare(ObjectsWnd*, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnValueChanged(ObjectsWnd*, double) {
    return 0;
}
int32_t MainView::OnPointMoved(ObjectsWnd*, int32_t, double, double, int32_t) {
    return 0;
}
int32_t MainView::OnPointSelected(ObjectsWnd*, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnPointButton(ObjectsWnd*, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnDoubleClick(ObjectsWnd*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnHoverChange(ObjectsWnd*, int32_t, const void*, int32_t) {
    return 0;
}
int32_t MainView::OnSelect(ObjectsWnd*, int32_t) {
    return 0;
}
int32_t MainView::OnMouseMove(ObjectsWnd*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnWheel(ObjectsWnd*, int32_t, int32_t, plat::WParam, const void*, int32_t) {
    return 0;
}
int32_t MainView::OnActivate(ObjectsWnd*, plat::WParam, plat::LParam) {
    return 0;
}
int32_t MainView::OnTextEntered(ObjectsWnd*, const char16_t*) {
    return 0;
}
int32_t MainView::OnHover(ObjectsWnd*, ObjectsWnd*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnKey(ObjectsWnd*, ObjectsWnd*, plat::WParam, plat::LParam, int32_t) {
    return 0;
}
int32_t MainView::OnMixerPin(ObjectsWnd*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnClose(ObjectsWnd*, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnWindowMessage(ObjectsWnd*, plat::Hwnd, uint32_t, plat::WParam, plat::LParam) {
    return 0;
}
int32_t MainView::OnTextTick(ObjectsWnd*, int32_t) {
    return 0;
}
int32_t MainView::OnTreeLabelEdited(ObjectsWnd*, int32_t, int32_t, const char16_t*) {
    return 0;
}
int32_t MainView::OnTreeSelect(ObjectsWnd*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnTreeDrop(ObjectsWnd*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t MainView::OnScroll(ObjectsWnd*, int32_t) {
    return 0;
}

// ---- command operations ----

int32_t MainView::SendCommand(int32_t elementId, int32_t type, int32_t code, void* data, int32_t size) {
    GuiCommand cmd{elementId, type, code, data, size};
    const bool kept = KeepForWaitingFrames(cmd);
    if (!kept)
        BuildDeferredFrames(elementId);
    const std::vector<ObjectsWnd*> views = ViewsWithId(elementId);
    if (views.empty())
        return kept ? 1 : 0;
    if (!IsGuiCommandAcceptable(cmd))
        return 0;
    int32_t result = 1;
    for (ObjectsWnd* view : views) {
        if (view->GetType() != type)
            continue;
        if (InterfaceUI* frame = OwnThreadFrameOf(view)) {
            if (!CanPostGuiCommand(cmd) || !frame->PostCommand(CopyGuiCommandForPost(cmd)))
                result = 0;
            continue;
        }
        GuiCommand onStack = cmd;
        view->Command(&onStack);
    }
    return result;
}

void MainView::SetText(int32_t elementId, int32_t type, const char16_t* text) {
    if (!text)
        return;
    size_t textBytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
    std::vector<uint8_t> payload(sizeof(TextLineHead) + textBytes, 0);
    TextLineHead head{};
    head.show = 1;
    std::memcpy(payload.data(), &head, sizeof head);
    std::memcpy(payload.data() + sizeof head, text, textBytes);
    GuiCommand cmd{elementId, type, GUI_SET_TEXT, payload.data(), static_cast<int32_t>(payload.size())};
    if (!KeepForWaitingFrames(cmd))
        BuildDeferredFrames(elementId);
    const std::vector<ObjectsWnd*> views = ViewsWithId(elementId);
    for (ObjectsWnd* view : views) {
        if (view->GetType() != type)
            continue;
        if (InterfaceUI* frame = OwnThreadFrameOf(view)) {
            // The view draws on its frame's thread; the copy goes there.
            frame->PostCommand(CopyGuiCommandForPost(cmd));
            continue;
        }
        GuiCommand onStack = cmd;
        view->Command(&onStack);
    }
}

int32_t MainView::AddItem(int32_t elementId, int32_t type, const char16_t* text, int32_t value) {
    BuildDeferredFrames(elementId);
    const std::vector<ObjectsWnd*> views = ViewsWithId(elementId);
    if (views.empty())
        return 0;
    if (type != kElementList && type != kElementCombobox)
        return 1;
    std::u16string copy = text ? std::u16string(text) : std::u16string();
    for (ObjectsWnd* view : views) {
        if (view->GetType() != type)
            continue;
        auto* item = static_cast<BaseObject*>(view);
        if (InterfaceUI* frame = OwnThreadFrameOf(view))
            frame->RunOnFrameThread([item, copy, value] { item->AddItem(copy.c_str(), value); });
        else
            item->AddItem(copy.c_str(), value);
    }
    return 1;
}

void MainView::OnHotKey(int32_t hotKeyId, plat::LParam) {
    if (hotKeyId != kOutlineHotKeyId)
        return;
    outlineOverlayOn = !outlineOverlayOn;
    for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
        frame->ToggleOutlineOverlay();
}

// ---- panels ----

int32_t MainView::AddPanel(InterfaceCtrl* panel) {
    panels.push_back(panel);
    return static_cast<int32_t>(panels.size());
}

int32_t MainView::InsertPanel(InterfaceCtrl* panel, const InterfaceCtrl* before) {
    panels.insert(before ? std::find(panels.begin(), panels.end(), before) : panels.end(), panel);
    return static_cast<int32_t>(panels.size());
}

void MainView::EnablePanels(int32_t enable, int32_t panelId) {
    for (InterfaceCtrl* panel : panels) {
        if (!panel)
            continue;
        bool match = panelId >= 0 ? panel->GetId() == panelId : panel->GetId() != -panelId;
        if (match)
            panel->SetEnable(enable);
    }
}

void MainView::SetRedrawLockAll(int32_t flag) {
    for (InterfaceCtrl* panel : panels)
        if (panel)
            panel->SetRedrawLock(flag);
}

void MainView::InvalidateAll() {
    for (InterfaceCtrl* panel : panels)
        if (panel)
            panel->Invalidate();
}

InterfaceCtrl* MainView::FindPanelByWindow(plat::Hwnd window) {
    for (InterfaceCtrl* panel : panels)
        if (panel && panel->GetWindowHandle() == window)
            return panel;
    return nullptr;
}

InterfaceCtrl* MainView::FindFocusedPanel() {
    return FindPanelByWindow(plat::GetFocus());
}

InterfaceCtrl* MainView::FindPanelById(int32_t panelId) {
    for (InterfaceCtrl* panel : panels)
        if (panel && (panel->GetId() == panelId || panel->FindChild(panelId)))
            return panel;
    return nullptr;
}

int32_t MainView::CollectPanelsById(int32_t panelId, std::vector<InterfaceCtrl*>* out) {
    if (!out)
        return 0;
    for (InterfaceCtrl* panel : panels)
        if (panel && (panel->GetId() == panelId || panel->FindChild(panelId)))
            out->push_back(panel);
    return static_cast<int32_t>(out->size());
}

void MainView::NotifyOtherPanels(int32_t panelId) {
    for (InterfaceCtrl* panel : panels)
        if (panel && panel->GetId() != panelId)
            panel->OnOtherPanelEvent();
}

// ---- views ----

int32_t MainView::FindViewsById(int32_t elementId, std::vector<ObjectsWnd*>* out) const {
    BuildDeferredFrames(elementId);
    if (!out)
        return 0;
    const std::vector<ObjectsWnd*> found = ViewsWithId(elementId);
    out->insert(out->end(), found.begin(), found.end());
    return static_cast<int32_t>(out->size());
}

std::vector<ObjectsWnd*> MainView::ViewsWithId(int32_t elementId) const {
    std::shared_lock<std::shared_mutex> index(viewIndexLock);
    auto it = viewsById.find(elementId);
    return it == viewsById.end() ? std::vector<ObjectsWnd*>() : it->second;
}

void MainView::ReindexViews() {
    viewsById.clear();
    for (ObjectsWnd* view : allViews)
        viewsById[view->GetId()].push_back(view);
}

int32_t MainView::FindViewsInList(int32_t elementId, const std::vector<ObjectsWnd*>& list,
                                  std::vector<ObjectsWnd*>* out) const {
    if (!out)
        return 0;
    for (ObjectsWnd* view : list)
        if (view->GetId() == elementId)
            out->push_back(view);
    return static_cast<int32_t>(out->size());
}

int32_t MainView::FindViewsByType(int32_t type, std::vector<ObjectsWnd*>* out) const {
    if (!out)
        return 0;
    BuildDeferredFrames(kAnyElementId);
    std::shared_lock<std::shared_mutex> index(viewIndexLock);
    for (ObjectsWnd* view : allViews)
        if (view->GetType() == type)
            out->push_back(view);
    return static_cast<int32_t>(out->size());
}

int32_t MainView::GetViewOrigin(int32_t elementId, plat::PointF* out) const {
    BuildDeferredFrames(elementId);
    if (const std::vector<ObjectsWnd*> found = ViewsWithId(elementId); !found.empty()) {
        ObjectsWnd* view = found.front();
        plat::RectF r;
        if (InterfaceUI* frame = view->AsFrame())
            r = frame->GetRect();
        else
            r = static_cast<BaseObject*>(view)->GetRect();
        if (out)
            *out = plat::PointF{r.x, r.y};
        return 1;
    }
    return 0;
}

void MainView::PaintFramesInto(plat::Surface& target) {
    for (InterfaceUI* frame : std::vector<InterfaceUI*>(frames))
        frame->DrawTo(target);
}

} // namespace toolkit
