#pragma once
// The shared harness of GUI tests: a host view built from a description in a string on the
// current display, a recording host that logs every event operation, a recording view class
// that logs what its frame calls and paints its rectangle in its back colour, clicks by
// element id, and a picture compare that writes a diff image into the build tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/draw/image.h"
#include "platform/thread/event.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/base_object.h"

namespace testgui {

// One logged call: what was called, on which element, with which arguments.
struct Call {
    std::string what;
    int32_t id = 0;
    std::vector<int64_t> args;
    uint32_t thread = 0;
    std::string Text() const {
        std::ostringstream s;
        s << what << "#" << id << "(";
        for (size_t i = 0; i < args.size(); ++i)
            s << (i ? "," : "") << args[i];
        s << ")";
        return s.str();
    }
};

class CallLog {
public:
    void Add(std::string what, int32_t id, std::vector<int64_t> args = {}) {
        std::lock_guard<std::mutex> lock(lock_);
        calls_.push_back(Call{std::move(what), id, std::move(args), plat::CurrentThreadId()});
    }
    std::vector<Call> Take() {
        std::lock_guard<std::mutex> lock(lock_);
        std::vector<Call> out;
        out.swap(calls_);
        return out;
    }
    std::vector<Call> Peek() const {
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }
    void Clear() { Take(); }

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

inline CallLog& Log() {
    static CallLog log;
    return log;
}

// The calls as text, only those whose name starts with one of the prefixes (all when none).
inline std::vector<std::string> Texts(const std::vector<Call>& calls,
                                      std::vector<std::string> prefixes = {}) {
    std::vector<std::string> out;
    for (const Call& c : calls) {
        bool keep = prefixes.empty();
        for (const std::string& p : prefixes)
            keep = keep || c.what.rfind(p, 0) == 0;
        if (keep)
            out.push_back(c.Text());
    }
    return out;
}

// The calls with that name.
inline std::vector<Call> Named(const std::vector<Call>& calls, const std::string& what) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.what == what)
            out.push_back(c);
    return out;
}

inline int64_t Id(toolkit::ObjectsWnd* view) {
    return view ? view->GetId() : -1;
}

// A view that records what its frame and the hub call, and paints its rectangle.
class RecordingView : public toolkit::BaseObject {
public:
    using BaseObject::BaseObject;

    static toolkit::ObjectsWnd* Create(toolkit::ImageCache* cache, toolkit::MainView* host,
                                       toolkit::ObjectsWnd* parent, const toolkit::GuiElement& element) {
        if (!host)
            return nullptr;
        return new RecordingView(cache, host, element.id, parent, element);
    }
    // Registered for every view type code a test description uses.
    static void RegisterFor(std::initializer_list<int32_t> types) {
        for (int32_t t : types)
            toolkit::RegisterViewClass(t, &RecordingView::Create);
    }

    // Whether the view takes pointer moves while it is the focus view.
    bool takesMoves = false;
    int paints = 0;
    plat::RectF lastClip;
    // Combo boxes: an open drop-down list and where it lies.
    bool listOpen = false;
    plat::RectF listRect;
    bool IsListOpen() const override { return listOpen; }
    plat::RectF GetListRect() const override { return listRect; }
    void CloseList() override { listOpen = false; }
    void SetColor(plat::Argb color) { backColor = color; }

    void OnCreate() override {
        ComputeRelativeRect(rect);
        Log().Add("view.Create", id);
    }
    void Command(const toolkit::GuiCommand* cmd) override {
        Log().Add("view.Command", id, {cmd->code, cmd->type, cmd->size});
        BaseObject::Command(cmd);
    }
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override {
        Log().Add("view.LButtonDown", id, {x, y, keys});
        pressed = 1;
        RepaintRect(rect);
    }
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override {
        Log().Add("view.LButtonUp", id, {x, y, keys});
    }
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) override {
        Log().Add("view.LButtonDblClk", id, {x, y, keys});
    }
    void OnRButtonDown(int32_t x, int32_t y, uint32_t keys) override {
        Log().Add("view.RButtonDown", id, {x, y, keys});
    }
    void OnRButtonUp(int32_t x, int32_t y, uint32_t keys) override {
        Log().Add("view.RButtonUp", id, {x, y, keys});
    }
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override {
        Log().Add("view.MouseMove", id, {x, y, keys});
        return takesMoves ? 1 : 0;
    }
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam w) override {
        Log().Add("view.MouseWheel", id, {x, y, static_cast<int64_t>(w)});
    }
    void OnMouseEnter(int32_t x, int32_t y, uint32_t keys) override {
        Log().Add("view.MouseEnter", id, {x, y, keys});
    }
    void OnMouseLeave() override { Log().Add("view.MouseLeave", id); }
    void OnKillFocus(plat::Hwnd) override { Log().Add("view.KillFocus", id); }
    int32_t OnKeyDown(plat::WParam key, plat::LParam) override {
        Log().Add("view.KeyDown", id, {static_cast<int64_t>(key)});
        return 0;
    }
    int32_t OnKeyUp(plat::WParam key, plat::LParam) override {
        Log().Add("view.KeyUp", id, {static_cast<int64_t>(key)});
        return 0;
    }
    void OnVScroll(plat::WParam w, plat::LParam) override {
        Log().Add("view.VScroll", id, {static_cast<int64_t>(w)});
    }
    void AddItem(const char16_t* text, int32_t value) override {
        Log().Add("view.AddItem", id,
                  {value, static_cast<int64_t>(std::char_traits<char16_t>::length(text))});
    }
    void Paint(const plat::RectF* clip) override {
        plat::Canvas* canvas = GetParentGraphics();
        if (!canvas || !visible)
            return;
        ++paints;
        lastClip = clip ? *clip : rect;
        if (clip)
            canvas->SetClip(*clip);
        // Shapes take whole numbers as pixel centres: half a pixel back covers exactly the
        // pixels of rect.
        canvas->FillRectangle(pressed ? 0xFFFFFFFF : backColor,
                              plat::RectF{rect.x - 0.5f, rect.y - 0.5f, rect.width, rect.height});
        canvas->ResetClip();
    }

    // For tests: the raisers that views of later kinds use, all at once.
    void RaiseEverything() {
        RaiseClick(0, 1);
        RaiseRightClick(1, 2, 3);
        RaiseButton(1, 0, 4, 5, 6);
        RaiseGridCell(1, 2, 3, 4);
        RaiseMotion(1, 2, 3);
        RaiseSpare(1, 2);
        RaiseValueChanged(0.5);
        RaisePointMoved(1, 0.25, 0.75, 2);
        RaisePointSelected(1, 1);
        RaisePointButton(1, 1);
        RaiseDoubleClick(1, 2, 3);
        RaiseHoverChange(1, nullptr, 0);
        RaiseSelect(3);
        RaiseMouseMove(1, 2, 3);
        RaiseWheel(1, 2, 3, nullptr, 0);
        RaiseTextEntered(u"abc");
        RaiseKey(65, 0, 1);
        RaiseMixerPin(1, 2, 3, 4, 5, 6, 7);
        RaiseTextTick(2);
        RaiseTreeLabelEdited(1, 2, u"x");
        RaiseTreeSelect(1, 2, 3);
        RaiseTreeDrop(1, 2, 1);
        RaiseScroll(9);
    }
    int32_t State() const { return state; }
    int32_t Visible() const { return visible; }
    int32_t Enabled() const { return enabled; }
};

// A host that logs every event operation as "host.<name>" with the raiser's id.
class RecordingHost : public toolkit::MainView {
public:
    using MainView::MainView;
    using W = toolkit::ObjectsWnd;
    int32_t OnClick(W* v, int32_t a, int32_t b) override { return Add("OnClick", v, {a, b}); }
    int32_t OnRightClick(W* v, int32_t x, int32_t y, int32_t k) override {
        return Add("OnRightClick", v, {x, y, k});
    }
    int32_t OnButton(W* v, int32_t p, int32_t i, int32_t x, int32_t y, int32_t k) override {
        return Add("OnButton", v, {p, i, x, y, k});
    }
    int32_t OnGridCell(W* v, int32_t r, int32_t a, int32_t b, int32_t p) override {
        return Add("OnGridCell", v, {r, a, b, p});
    }
    int32_t OnMotion(W* v, int32_t dx, int32_t dy, int32_t t) override {
        return Add("OnMotion", v, {dx, dy, t});
    }
    int32_t OnSpare(W* v, int32_t a, int32_t b) override { return Add("OnSpare", v, {a, b}); }
    int32_t OnValueChanged(W* v, double value) override {
        return Add("OnValueChanged", v, {static_cast<int64_t>(value * 1000)});
    }
    int32_t OnPointMoved(W* v, int32_t i, double x, double y, int32_t k) override {
        return Add("OnPointMoved", v, {i, static_cast<int64_t>(x * 100), static_cast<int64_t>(y * 100), k});
    }
    int32_t OnPointSelected(W* v, int32_t i, int32_t s) override { return Add("OnPointSelected", v, {i, s}); }
    int32_t OnPointButton(W* v, int32_t i, int32_t p) override { return Add("OnPointButton", v, {i, p}); }
    int32_t OnDoubleClick(W* v, int32_t x, int32_t y, int32_t d) override {
        return Add("OnDoubleClick", v, {x, y, d});
    }
    int32_t OnHoverChange(W* v, int32_t c, const void* data, int32_t s) override {
        return Add("OnHoverChange", v, {c, data != nullptr, s});
    }
    int32_t OnSelect(W* v, int32_t i) override { return Add("OnSelect", v, {i}); }
    int32_t OnMouseMove(W* v, int32_t x, int32_t y, int32_t k) override {
        return Add("OnMouseMove", v, {x, y, k});
    }
    int32_t OnWheel(W* v, int32_t x, int32_t y, plat::WParam w, const void* d, int32_t z) override {
        return Add("OnWheel", v, {x, y, plat::GetWheelDelta(w), d != nullptr, z});
    }
    int32_t OnActivate(W* v, plat::WParam w, plat::LParam l) override {
        return Add("OnActivate", v, {static_cast<int64_t>(w), l});
    }
    int32_t OnTextEntered(W* v, const char16_t* t) override {
        return Add("OnTextEntered", v, {static_cast<int64_t>(std::char_traits<char16_t>::length(t))});
    }
    int32_t OnHover(W* f, W* under, int32_t x, int32_t y, int32_t k) override {
        return Add("OnHover", f, {Id(under), x, y, k});
    }
    int32_t OnKey(W* f, W* focus, plat::WParam key, plat::LParam, int32_t down) override {
        return Add("OnKey", f, {Id(focus), static_cast<int64_t>(key), down});
    }
    int32_t OnMixerPin(W* v, int32_t a, int32_t b, int32_t s, int32_t x, int32_t y, int32_t p,
                       int32_t d) override {
        return Add("OnMixerPin", v, {a, b, s, x, y, p, d});
    }
    int32_t OnClose(W* f, int32_t z, int32_t o) override {
        if (onClose)
            onClose(f);
        return Add("OnClose", f, {z, o});
    }
    int32_t OnWindowMessage(W* f, plat::Hwnd, uint32_t m, plat::WParam w, plat::LParam l) override {
        return Add("OnWindowMessage", f, {m, static_cast<int64_t>(w), l});
    }
    int32_t OnTextTick(W* v, int32_t c) override { return Add("OnTextTick", v, {c}); }
    int32_t OnTreeLabelEdited(W* v, int32_t k, int32_t g, const char16_t*) override {
        return Add("OnTreeLabelEdited", v, {k, g});
    }
    int32_t OnTreeSelect(W* v, int32_t k, int32_t g, int32_t d) override {
        return Add("OnTreeSelect", v, {k, g, d});
    }
    int32_t OnTreeDrop(W* v, int32_t k, int32_t g, int32_t o) override {
        return Add("OnTreeDrop", v, {k, g, o});
    }
    int32_t OnScroll(W* v, int32_t p) override { return Add("OnScroll", v, {p}); }

    std::function<void(W*)> onClose;
    std::function<void(W*, int32_t pressed)> onButton;

private:
    int32_t Add(const char* name, W* v, std::vector<int64_t> args) {
        if (onButton && std::string(name) == "OnButton")
            onButton(v, static_cast<int32_t>(args[0]));
        Log().Add(std::string("host.") + name, static_cast<int32_t>(Id(v)), std::move(args));
        return 0;
    }
};

inline plat::LResult MainWindowProc(plat::Hwnd h, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == plat::wm::HotKey) {
        if (auto* host = reinterpret_cast<toolkit::MainView*>(plat::GetWindowUserData(h)))
            host->OnHotKey(static_cast<int32_t>(w), l);
        return 0;
    }
    return plat::DefWindowProc(h, msg, w, l);
}

// A main window with a recording host built from xml; the views of the given types record.
class Gui {
public:
    // holdPaints: the host holds the frames' paints until ReleaseHeldPaints, as the program's does.
    // programFolder: where the image pack lies (none by default: views draw without pictures).
    explicit Gui(const std::string& xml, int32_t width = 1020, int32_t height = 600,
                 std::initializer_list<int32_t> viewTypes = {3, 5, 12, 17, 18, 20, 21},
                 bool holdPaints = false, std::u16string programFolder = u"/nonexistent-program-folder") {
        RecordingView::RegisterFor(viewTypes);
        plat::WindowClass cls;
        cls.name = "test.gui.main";
        cls.proc = &MainWindowProc;
        plat::RegisterClass(cls);
        mainWindow = plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow,
                                          0, 0, width, height, 0, 0, nullptr);
        toolkit::MainViewOptions options;
        options.readDescription = false;
        options.programFolder = std::move(programFolder);
        options.holdPaintsUntilShown = holdPaints;
        host = std::make_unique<RecordingHost>(mainWindow, options);
        plat::SetWindowUserData(mainWindow, reinterpret_cast<intptr_t>(host.get()));
        status = host->LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);
        if (plat::CurrentDisplay() == plat::DisplayKind::Headless)
            plat::headless::Pump();
    }
    ~Gui() {
        plat::ReleaseCapture();
        host.reset();
        plat::DestroyWindow(mainWindow);
        if (plat::CurrentDisplay() == plat::DisplayKind::Headless)
            plat::headless::Pump();
        Log().Clear();
    }

    toolkit::InterfaceUI* Frame(int32_t id) const {
        for (toolkit::InterfaceUI* f : host->GetFrames())
            if (f->GetId() == id)
                return f;
        return nullptr;
    }
    RecordingView* View(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        host->FindViewsById(id, &views);
        for (toolkit::ObjectsWnd* v : views)
            if (auto* r = dynamic_cast<RecordingView*>(v))
                return r;
        return nullptr;
    }
    // A point of a view (offset from its top-left corner) or of a frame, in screen coordinates.
    plat::Point ScreenPoint(int32_t id, int32_t dx = 1, int32_t dy = 1) const {
        plat::Point p{dx, dy};
        if (toolkit::InterfaceUI* f = Frame(id)) {
            plat::ClientToScreen(f->GetHwnd(), &p);
            return p;
        }
        RecordingView* v = View(id);
        if (!v)
            return p;
        p.x += static_cast<int32_t>(v->GetRect().x);
        p.y += static_cast<int32_t>(v->GetRect().y);
        plat::ClientToScreen(v->GetFrame()->GetHwnd(), &p);
        return p;
    }
    // Left click on an element on the headless display (dispatched before returning).
    void Click(int32_t id, int32_t dx = 1, int32_t dy = 1, int button = 1) {
        plat::Point p = ScreenPoint(id, dx, dy);
        plat::headless::Click(button, p.x, p.y);
        plat::headless::Pump();
    }

    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingHost> host;
    int32_t status = -1;
};

// Waits in real time until pred holds (other threads do the work); false on time-out.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Threads of this process.
inline int ThreadCount() {
    int n = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Threads: %d", &n) == 1)
                break;
        std::fclose(f);
    }
    return n;
}

// Pixels of got farther than tolerance from the golden picture in any channel, marked red in
// *diff when given; -1 when the golden is missing or of another size.
inline long GoldenDifference(const plat::Surface& got, const plat::Image& golden, int tolerance,
                             plat::Surface* diff = nullptr) {
    if (!golden.Valid() || golden.Width() != got.Width() || golden.Height() != got.Height())
        return -1;
    long bad = 0;
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x) {
            uint32_t a = got.ColorAt(x, y), b = golden.ColorAt(x, y);
            int d = 0;
            for (int s = 0; s < 32; s += 8)
                d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
            if (d > tolerance) {
                ++bad;
                if (diff) {
                    plat::Rect px{x, y, x + 1, y + 1};
                    diff->Fill(0xFFFF0000, &px);
                }
            }
        }
    return bad;
}

inline bool NearGolden(const plat::Surface& got, const plat::Image& golden, int tolerance, double fraction) {
    const long bad = GoldenDifference(got, golden, tolerance);
    return bad >= 0 &&
           static_cast<double>(bad) / (static_cast<double>(got.Width()) * got.Height()) <= fraction;
}

// Compares got with a golden picture: at most `fraction` of the pixels may differ by more
// than `tolerance` in any channel. On a mismatch the picture and a diff (differing pixels
// red) go into the build tree's tests/diff folder. With QHD_UPDATE_GOLDEN set the golden
// picture is written instead.
inline ::testing::AssertionResult MatchesGolden(const plat::Surface& got, const std::string& goldenPath,
                                                const std::string& name, int tolerance = 24,
                                                double fraction = 0.002) {
    if (std::getenv("QHD_UPDATE_GOLDEN")) {
        got.WritePng(goldenPath);
        return ::testing::AssertionSuccess() << "golden written";
    }
    plat::Image golden = plat::LoadImageFile(goldenPath);
    if (!golden.Valid())
        return ::testing::AssertionFailure() << "no golden picture " << goldenPath;
    if (golden.Width() != got.Width() || golden.Height() != got.Height())
        return ::testing::AssertionFailure() << "size " << got.Width() << "x" << got.Height() << ", golden "
                                             << golden.Width() << "x" << golden.Height();
    plat::Surface diff(got.Width(), got.Height());
    const long bad = GoldenDifference(got, golden, tolerance, &diff);
    double share = static_cast<double>(bad) / (static_cast<double>(got.Width()) * got.Height());
    if (share <= fraction)
        return ::testing::AssertionSuccess();
    std::string dir = std::string(QHD_BIN_DIR) + "/../tests/diff";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    got.WritePng(dir + "/" + name + ".png");
    diff.WritePng(dir + "/" + name + ".diff.png");
    return ::testing::AssertionFailure()
           << bad << " pixels differ; see " << dir << "/" << name << ".diff.png";
}

} // namespace testgui
