// Routing of view events to the panels on the headless display: the routing table, the
// notification of the other panels, injected clicks, moves and keys, events from a frame with
// its own thread (routed on the GUI thread), help mode with Escape, the help page's address,
// and the point-in-view test. Also the menu bar's buttons clicked on a description.

#include "app/language_manager.h"
#include "app/menu_bar.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "platform/controls/popup_menu.h"
#include "tests/app/app_fixture.h"
#include "tests/support/gui_harness.h"
#include "tests/support/temp_folder.h"
#include "toolkit/controllers/controller_classes.h"
#include "toolkit/views/view_classes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Formats an id as upper-case hexadecimal without a prefix. The cast to unsigned makes a negative
// id print as its two's complement, at most eight digits, so the buffer is large enough. The
// descriptions below give ids in decimal, so ID="4096" is logged as 1000.
std::string Hex(int32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(id));
    return text;
}

// What the panels were called with, one line each: "<panel>:<operation>#<raiser>(args)".
struct Calls {
    // Guards both vectors, because a frame with its own thread can exist while panels are being
    // recorded.
    std::mutex lock;
    std::vector<std::string> lines;
    // Runs parallel to the lines: Add pushes to both under one lock, so entry i is the thread on
    // which line i was recorded.
    std::vector<uint32_t> threads;
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
        threads.push_back(plat::CurrentThreadId());
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock);
        lines.clear();
        threads.clear();
    }
    // Without the notifications of other panels.
    std::vector<std::string> Events() {
        // Copies under the lock, so the caller can go through the result without holding it. The
        // test is a plain substring search, which works because notification lines are the only
        // ones whose operation starts with "Other".
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find(":Other") == std::string::npos)
                out.push_back(l);
        return out;
    }
    // Only the operation and the raiser, for injected input whose coordinates vary.
    std::vector<std::string> Names() {
        // Does not take the lock itself: Events() does, and std::mutex is not recursive, so
        // locking here as well would deadlock. Each line is cut at its first parenthesis, so
        // "1000:OnClick#1010(0,1)" becomes "1000:OnClick#1010".
        std::vector<std::string> out;
        for (const std::string& l : Events())
            out.push_back(l.substr(0, l.find('(')));
        return out;
    }
};
// The panels are made by plain factory functions that know nothing of the running test, so they
// all write to this one log. It outlives each test, which is why the fixture clears it in SetUp
// and TearDown.
Calls& Log() {
    static Calls calls;
    return calls;
}

// A panel that records every event operation and its cover calls.
class RoutedPanel : public toolkit::InterfaceCtrl, public app::OverlayService {
public:
    using W = toolkit::ObjectsWnd;
    // Registers each control with the type its element has in the description. A control the
    // description lacks is still registered, as a multistate: without the thread frame that
    // happens to 0x3010 of panel 0x3000.
    RoutedPanel(app::Quenta2App* application, int32_t id, const std::vector<int32_t>& controls)
        : InterfaceCtrl(application, id, application->FindElement(id)) {
        for (int32_t control : controls) {
            const toolkit::GuiElement* element = application->FindElement(control);
            AddControl(control, element ? element->type : toolkit::kElementMultiState);
        }
    }
    void OnClick(W* v, int32_t a, int32_t b) override { Add("OnClick", v, {a, b}); }
    void OnButton(W* v, int32_t p, int32_t i, int32_t x, int32_t y, int32_t k) override {
        Add("OnButton", v, {p, i, x, y, k});
    }
    // Carries neither raiser nor arguments, so the line is just "1000:Other". Calls::Events()
    // depends on this text to leave notifications out.
    void OnOtherPanelEvent() override { Log().Add(Hex(GetId()) + ":Other"); }
    // Logged in thousandths as an integer, so that expected lines don't depend on how a double is
    // printed: 0.5 gives 500. Anything finer is truncated.
    void OnValue(W* v, double value) override { Add("OnValue", v, {static_cast<int64_t>(value * 1000)}); }
    void OnDoubleClick(W* v, int32_t x, int32_t y, int32_t d) override { Add("OnDoubleClick", v, {x, y, d}); }
    void OnActivate(W* v, int32_t a, int32_t d) override { Add("OnActivate", v, {a, d}); }
    // Coordinates are logged in truncated hundredths: 0.25 and 0.75 appear as 25 and 75.
    void OnPointMoved(W* v, int32_t i, double x, double y, int32_t k) override {
        Add("OnPointMoved", v, {i, static_cast<int64_t>(x * 100), static_cast<int64_t>(y * 100), k});
    }
    void OnPointSelected(W* v, int32_t i, int32_t f) override { Add("OnPointSelected", v, {i, f}); }
    void OnPointClicked(W* v, int32_t i, int32_t p) override { Add("OnPointClicked", v, {i, p}); }
    // Reads the data pointer as one int32_t, so a test must pass the address of such a value or
    // null. Null is logged as -1.
    void OnWheel(W* v, int32_t x, int32_t y, int32_t w, const void* data, int32_t z) override {
        Add("OnWheel", v, {x, y, w, data ? *static_cast<const int32_t*>(data) : -1, z});
    }
    void OnClose(W* v, int32_t z, int32_t o) override { Add("OnClose", v, {z, o}); }
    void OnMouseMove(W* v, int32_t x, int32_t y, int32_t k, int32_t z) override {
        Add("OnMouseMove", v, {x, y, k, z});
    }
    // The text is converted to UTF-8 during the call, so the log keeps its own copy and later
    // changes to the caller's buffer don't show.
    void OnTextEntered(W* v, const char16_t* text) override {
        Log().Add(Hex(GetId()) + ":OnTextEntered#" + Hex(v->GetId()) + "(" + Utf16ToUtf8(text) + ")");
    }
    // The id after '#' is the view under the pointer here, not the frame that raised the event.
    void OnHover(W* under, int32_t x, int32_t y, int32_t k) override { Add("OnHover", under, {x, y, k}); }
    // The line names the frame as raiser and puts the focused view's id first among the arguments,
    // or -1 without focus. Arguments are decimal, so focus on 0x1F00 reads 7936 while the raiser
    // reads 1F00.
    void OnKeyDown(W* f, W* focus, int32_t key, int32_t data) override {
        Add("OnKeyDown", f, {focus ? focus->GetId() : -1, key, data});
    }
    void OnKeyUp(W* f, W* focus, int32_t key, int32_t data) override {
        Add("OnKeyUp", f, {focus ? focus->GetId() : -1, key, data});
    }
    void SetOverlay(int busy) override {
        Log().Add(Hex(GetId()) + ":SetOverlay(" + std::to_string(busy) + ")");
    }

private:
    // Builds one log line for most of the event operations. Ids before the parenthesis are
    // hexadecimal and arguments decimal; a null raiser is written as "null" rather than
    // dereferenced.
    void Add(const char* what, W* raiser, std::vector<int64_t> args) {
        std::string line = Hex(GetId()) + ":" + what + "#" + (raiser ? Hex(raiser->GetId()) : "null") + "(";
        for (size_t i = 0; i < args.size(); ++i)
            line += (i ? "," : "") + std::to_string(args[i]);
        Log().Add(line + ")");
    }
};

// The controls each routed panel owns: 0x1F00 belongs to the car map and the channel map.
std::vector<int32_t> ControlsOf(int32_t panelId) {
    static const std::map<int32_t, std::vector<int32_t>> controls = {
        {0x1000, {0x1010, 0x1F00}},
        {0x3000, {0x3010, 0x1F00}},
    };
    // A panel id without an entry gets no controls. Such panels, 0x2000 for example, show up in
    // the log through notifications and overlay calls only.
    auto it = controls.find(panelId);
    return it == controls.end() ? std::vector<int32_t>{} : it->second;
}

// The entry's id serves three purposes: it is the panel's own id, the key of its element in the
// description and the key of its controls in ControlsOf().
toolkit::InterfaceCtrl* MakeRouted(app::Quenta2App* application, const app::PanelEntry& entry) {
    return new RoutedPanel(application, entry.id, ControlsOf(entry.id));
}

// Car map, main filter, channel map, gain, general settings and device information, in the
// application's creation order.
const app::AppFactories& RoutedFactories() {
    // Built on first use and kept for the rest of the process, since Start() hands its address to
    // the application's options. Slots not listed here get no factory from the test, and the help
    // mode test counts those panels as absent.
    static const app::AppFactories factories = [] {
        app::AppFactories f;
        for (app::PanelSlot slot : {app::kCarMap, app::kFilterMain, app::kChannelMap, app::kGainChannel,
                                    app::kGeneralSettings, app::kDeviceInfo})
            f.panels[slot] = &MakeRouted;
        return f;
    }();
    return factories;
}

// Catches the addresses the application would hand to a browser, so the help tests can compare
// them and nothing is launched.
class HelpApp : public apptest::RecordingApp {
public:
    using RecordingApp::RecordingApp;
    void OpenInBrowser(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

// 0x1000 (car map) with its controls 0x1010 and the shared 0x1F00, and 0x1020 and 0x1030 that
// no panel owns; with the thread frame, 0x3000 (channel map) runs its own thread.
std::string RoutingGui(bool threadFrame = false) {
    // Ids are decimal in the description: 4096 is 0x1000, 4112 is 0x1010, 4128 is 0x1020, 7936 is
    // 0x1F00 and 4144 is 0x1030. The positions matter too, because injected clicks and the
    // point-in-view test are computed from them.
    std::string gui = R"(<quentaHD Size="1020,600">
  <Interface ID="4096" Name="CarMap" MouseHoverEnable="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300">
    <multistate ID="4112" NState="2" MousePressEvent="1" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="40"/>
    <multistate ID="4128" NState="2" MousePressEvent="1" lPxPos="70" tPxPos="10" rPxPos="120" bPxPos="40"/>
    <list ID="7936" lPxPos="10" tPxPos="100" rPxPos="200" bPxPos="150"/>
    <list ID="4144" lPxPos="10" tPxPos="160" rPxPos="200" bPxPos="210"/>
  </Interface>)";
    // Adds 0x3000 (12288) with its button 0x3010 (12304), starting at x = 500, to the right of the
    // car map's edge at 400, so a click in one frame cannot land in the other. Without this part,
    // panel 0x3000 exists but has no element of its own.
    if (threadFrame)
        gui += R"(
  <Interface ID="12288" Name="ChannelMap" OnDifferentTrhead="1" lPxPos="500" tPxPos="0" rPxPos="900" bPxPos="300">
    <multistate ID="12304" NState="2" MousePressEvent="1" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="40"/>
  </Interface>)";
    return gui + "</quentaHD>";
}

// Runs the application on the headless display with recording panels. SetUp only registers
// classes; each test then calls Start() with its description and factories, drives the views
// through the helpers and reads Log().
class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The view and controller classes are registered before Start(), because the application
        // makes its views from the description while it is being constructed.
        testgui::RecordingView::RegisterFor({toolkit::kElementList});
        toolkit::RegisterValueViewClasses();
        toolkit::RegisterValueControllerClasses();
        Log().Clear();
    }
    void TearDown() override {
        // The application goes before the window it was built on, and the final pump handles what
        // both left in the message queue. A test may already have reset the application; resetting
        // an empty pointer does nothing.
        application.reset();
        if (mainWindow)
            plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
        // The class table outlives the fixture, so the recording view's registration for lists is
        // taken back here; otherwise it would carry over into later tests.
        toolkit::RegisterViewClass(toolkit::kElementList, nullptr);
        Log().Clear();
    }

    // The application with the description as its program folder's, so that the panels find
    // their elements when they are made.
    void Start(const std::string& gui, const app::AppFactories& factories) {
        fs::create_directories(fs::path(program.path()) / "Config");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the application reads it.
        std::ofstream(fs::path(program.path()) / "Config" / "quentaHD_gui.xml") << gui;
        mainWindow = apptest::MakeMainWindow();
        app::AppOptions options = apptest::Options(home, &factories);
        options.view.readDescription = true;
        options.view.programFolder = Utf8ToUtf16(program.path());
        application = std::make_unique<HelpApp>(mainWindow, options);
        ASSERT_EQ(application->StartupResult(), 0);
        // Messages left over from creating the windows are handled now and their log lines
        // dropped, so each test's log starts with its own first event.
        plat::headless::Pump();
        Log().Clear();
    }

    // Several views may share an id; the first one found is used. The result is null when there is
    // none, which tests check before passing it on as a raiser.
    toolkit::ObjectsWnd* View(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        application->FindViewsById(id, &views);
        return views.empty() ? nullptr : views.front();
    }
    toolkit::InterfaceUI* Frame(int32_t id) const {
        toolkit::ObjectsWnd* v = View(id);
        return v ? v->AsFrame() : nullptr;
    }
    // The middle of a view on the screen.
    plat::Point Middle(int32_t id) const {
        // The id must belong to an existing view, as the result of View() is used without a null
        // check. The rectangle is relative to the frame, hence the conversion through the frame's
        // window. For 0x1010, at (10, 10) with size 50 x 30, the middle is (35, 25) in the frame.
        auto* view = static_cast<toolkit::BaseObject*>(View(id));
        const plat::RectF r = view->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
        plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
        return p;
    }
    // Injects at the screen position and pumps once. That is enough for frames on the GUI thread;
    // for a frame with its own thread the test has to wait until the events have been queued.
    void Click(int32_t id) {
        const plat::Point p = Middle(id);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Pump();
    }
    // Key input carries no target, so a test sets the focus to the wanted frame first.
    void Key(uint32_t vk, bool down) {
        plat::headless::Key(vk, down);
        plat::headless::Pump();
    }

    apptest::ScopedHome home;
    TempFolder program;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<HelpApp> application;
};

TEST_F(RoutingTest, EachHostEventReachesThePanelsTheTableNames) {
    Start(RoutingGui(), RoutedFactories());
    toolkit::ObjectsWnd* shared = View(0x1F00);
    toolkit::ObjectsWnd* unowned = View(0x1030);
    ASSERT_TRUE(shared && unowned);
    int32_t index = 7;
    // As in a Windows wheel message, the high word holds the rotation, here one notch of 120. 120
    // * 65536 = 7864320 is the number expected in the logged line.
    const plat::WParam wheel = plat::WParam{120} << 16;
    using Raise = std::function<int32_t(app::Quenta2App&, toolkit::ObjectsWnd*)>;
    struct Row {
        const char* what;
        Raise raise;
        int32_t delivered; // the answer when a panel owns the raiser
        std::vector<std::string> calls;
    };
    // The raiser 0x1F00 is owned by panels 0x1000 and 0x3000. Button events and mouse moves are
    // expected at both, the other delivered events at the first owner only. An answer of 0 does
    // not mean nobody was called: mouse moves and keys reach a panel and still answer 0, so the
    // list of calls is what tells them from grid, motion, spare and right click.
    const std::vector<Row> rows = {
        {"click", [](auto& a, auto* v) { return a.OnClick(v, 0, 1); }, 1, {"1000:OnClick#1F00(0,1)"}},
        {"button",
         [](auto& a, auto* v) { return a.OnButton(v, 1, 0, 4, 5, 6); },
         1,
         {"1000:OnButton#1F00(1,0,4,5,6)", "3000:OnButton#1F00(1,0,4,5,6)"}},
        {"grid", [](auto& a, auto* v) { return a.OnGridCell(v, 1, 2, 3, 4); }, 0, {}},
        {"motion", [](auto& a, auto* v) { return a.OnMotion(v, 1, 2, 3); }, 0, {}},
        {"spare", [](auto& a, auto* v) { return a.OnSpare(v, 1, 2); }, 0, {}},
        {"right click", [](auto& a, auto* v) { return a.OnRightClick(v, 1, 2, 3); }, 0, {}},
        {"value", [](auto& a, auto* v) { return a.OnValueChanged(v, 0.5); }, 1, {"1000:OnValue#1F00(500)"}},
        {"point moved",
         [](auto& a, auto* v) { return a.OnPointMoved(v, 1, 0.25, 0.75, 2); },
         1,
         {"1000:OnPointMoved#1F00(1,25,75,2)"}},
        {"point selected",
         [](auto& a, auto* v) { return a.OnPointSelected(v, 1, 1); },
         1,
         {"1000:OnPointSelected#1F00(1,1)"}},
        {"point button",
         [](auto& a, auto* v) { return a.OnPointButton(v, -1, 0); },
         1,
         {"1000:OnPointClicked#1F00(-1,0)"}},
        {"double click",
         [](auto& a, auto* v) { return a.OnDoubleClick(v, 1, 2, 3); },
         1,
         {"1000:OnDoubleClick#1F00(1,2,3)"}},
        {"mouse move",
         [](auto& a, auto* v) { return a.OnMouseMove(v, 1, 2, 3); },
         0,
         {"1000:OnMouseMove#1F00(1,2,3,0)", "3000:OnMouseMove#1F00(1,2,3,0)"}},
        {"wheel",
         [&](auto& a, auto* v) { return a.OnWheel(v, 1, 2, wheel, &index, 0); },
         1,
         {"1000:OnWheel#1F00(1,2,7864320,7,0)"}},
        {"activate",
         [](auto& a, auto* v) { return a.OnActivate(v, 1, 2); },
         1,
         {"1000:OnActivate#1F00(1,2)"}},
        {"text",
         [](auto& a, auto* v) { return a.OnTextEntered(v, u"12.5"); },
         1,
         {"1000:OnTextEntered#1F00(12.5)"}},
        // The view under the pointer is passed; the frame (here the raiser) chose the panel.
        {"hover",
         [&](auto& a, auto* v) { return a.OnHover(v, unowned, 5, 6, 7); },
         1,
         {"1000:OnHover#1030(5,6,7)"}},
        {"key down",
         [](auto& a, auto* v) { return a.OnKey(v, v, 65, 9, 1); },
         0,
         {"1000:OnKeyDown#1F00(7936,65,9)"}},
        {"key up",
         [](auto& a, auto* v) { return a.OnKey(v, v, 65, 9, 0); },
         0,
         {"1000:OnKeyUp#1F00(7936,65,9)"}},
        {"close", [](auto& a, auto* v) { return a.OnClose(v, 0, 1); }, 1, {"1000:OnClose#1F00(0,1)"}},
    };
    // Each row is raised three times: by the shared control, by a control without an owner and by
    // null. The first check leaves notifications out; the one after the drops looks at the raw
    // lines, so even a notification would fail it.
    for (const Row& row : rows) {
        Log().Clear();
        EXPECT_EQ(row.raise(*application, shared), row.delivered) << row.what;
        EXPECT_EQ(Log().Events(), row.calls) << row.what;
        // A raiser that belongs to no panel is dropped.
        Log().Clear();
        EXPECT_EQ(row.raise(*application, unowned), 0) << row.what;
        EXPECT_EQ(row.raise(*application, nullptr), 0) << row.what;
        EXPECT_TRUE(Log().lines.empty()) << row.what;
    }
}

TEST_F(RoutingTest, OtherPanelsHearOfEveryClickButtonAndMove) {
    Start(RoutingGui(), RoutedFactories());
    toolkit::ObjectsWnd* shared = View(0x1F00);
    // Every routed panel but the one with that id, in the panel list's order.
    const auto others = [](int32_t except) {
        // The order is that of the slots in RoutedFactories(), which is why 0x9000 (general
        // settings) stands before 0x7000 (device information).
        std::vector<std::string> out;
        for (int32_t id : {0x1000, 0x2000, 0x3000, 0x4000, 0x9000, 0x7000})
            if (id != except)
                out.push_back(Hex(id) + ":Other");
        return out;
    };
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    application->OnClick(shared, 0, 1);
    EXPECT_EQ(Log().lines, join({{"1000:OnClick#1F00(0,1)"}, others(0x1000)}));
    Log().Clear();
    application->OnButton(shared, 0, 1, 2, 3, 0);
    // With two owners, each delivery is followed at once by its own round of notifications: 1 + 5
    // lines for 0x1000, then 1 + 5 for 0x3000. Panel 0x3000 is therefore notified before it
    // receives the event itself, and 0x1000 is notified after.
    EXPECT_EQ(Log().lines, join({{"1000:OnButton#1F00(0,1,2,3,0)"},
                                 others(0x1000),
                                 {"3000:OnButton#1F00(0,1,2,3,0)"},
                                 others(0x3000)}));
    Log().Clear();
    application->OnMouseMove(shared, 2, 3, 0);
    EXPECT_EQ(Log().lines, join({{"1000:OnMouseMove#1F00(2,3,0,0)"},
                                 others(0x1000),
                                 {"3000:OnMouseMove#1F00(2,3,0,0)"},
                                 others(0x3000)}));
    // The other operations tell nobody else.
    Log().Clear();
    application->OnValueChanged(shared, 1.0);
    application->OnDoubleClick(shared, 1, 2, 3);
    EXPECT_EQ(Log().lines,
              (std::vector<std::string>{"1000:OnValue#1F00(1000)", "1000:OnDoubleClick#1F00(1,2,3)"}));
}

TEST_F(RoutingTest, InjectedClicksMovesAndKeysReachTheFramesPanel) {
    Start(RoutingGui(), RoutedFactories());
    // Keeps the lines of panel 0x1000; rfind with position 0 is a test for the prefix.
    const auto carMap = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind("1000:", 0) == 0)
                out.push_back(l);
        return out;
    };
    const plat::Point p = Middle(0x1010);
    plat::headless::MoveMouse(p.x, p.y);
    plat::headless::Pump();
    // One injected move gives two calls: the move is raised by the frame, 0x1000, while the hover
    // names the control under the pointer, 0x1010.
    EXPECT_EQ(carMap(Log().Names()),
              (std::vector<std::string>{"1000:OnMouseMove#1000", "1000:OnHover#1010"}));

    Log().Clear();
    Click(0x1010);
    const std::vector<std::string> events = carMap(Log().Events());
    // This has to be an ASSERT, because the next lines index events[1] and events[2]. The click is
    // reported when the button goes down, ahead of the press, and the release comes last.
    ASSERT_EQ(carMap(Log().Names()),
              (std::vector<std::string>{"1000:OnClick#1010", "1000:OnButton#1010", "1000:OnButton#1010"}));
    EXPECT_EQ(events[1].substr(0, events[1].find(',')), "1000:OnButton#1010(1");       // pressed
    // Cutting two characters past the first comma's position keeps the first two arguments,
    // "(0,1", and drops the coordinates, which are not fixed here.
    EXPECT_EQ(events[2].substr(0, events[2].find(',') + 2), "1000:OnButton#1010(0,1"); // released inside

    // A control no panel owns: nothing.
    Log().Clear();
    Click(0x1020);
    EXPECT_TRUE(carMap(Log().Names()).empty());

    Log().Clear();
    // With the focus on the frame itself, both key events name the frame, 0x1000, as raiser.
    plat::SetFocus(Frame(0x1000)->GetHwnd());
    Key('A', true);
    Key('A', false);
    EXPECT_EQ(carMap(Log().Names()), (std::vector<std::string>{"1000:OnKeyDown#1000", "1000:OnKeyUp#1000"}));
}

TEST_F(RoutingTest, EventsOfAFrameWithItsOwnThreadReachThePanelOnTheGuiThread) {
    Start(RoutingGui(true), RoutedFactories());
    toolkit::InterfaceUI* frame = Frame(0x3000);
    ASSERT_TRUE(frame && frame->RunsOwnThread());
    const plat::Point p = Middle(0x3010);
    // Only injects the click. The pumping is left to the wait below, since a single pump could run
    // before the frame's thread has queued anything.
    plat::headless::Click(1, p.x, p.y);
    // The frame's thread handles the click and queues click, press and release (and the
    // frame's activation changes); the GUI thread routes them when its loop runs.
    const auto input = [] {
        // Activation changes are left out because their number and place among the mouse events
        // are not what is tested.
        std::vector<std::string> out;
        for (const std::string& name : Log().Names())
            if (name.find("OnActivate") == std::string::npos)
                out.push_back(name);
        return out;
    };
    // The condition pumps on each attempt: the queued events are routed only while this thread
    // runs its message loop, so waiting without pumping would never see them.
    ASSERT_TRUE(testgui::WaitFor([&] {
        plat::headless::Pump();
        return input().size() >= 3;
    }));
    EXPECT_EQ(input(),
              (std::vector<std::string>{"3000:OnClick#3010", "3000:OnButton#3010", "3000:OnButton#3010"}));
    // No panel was called on the frame's thread.
    for (uint32_t thread : Log().threads)
        EXPECT_EQ(thread, plat::CurrentThreadId());

    // Data the raiser passes by pointer is copied for the queue.
    Log().Clear();
    std::u16string text = u"3.5";
    // Joining first makes the count below exact: the worker has returned, nothing has been pumped,
    // and one event is waiting.
    std::thread([&] { application->OnTextEntered(View(0x3010), text.c_str()); }).join();
    EXPECT_EQ(application->QueuedViewEvents(), 1u);
    // The caller's string is overwritten between queueing and routing. The panel must still
    // receive "3.5"; a queue that kept just the pointer would deliver "gone".
    text = u"gone";
    plat::headless::Pump();
    EXPECT_EQ(Log().Events(), (std::vector<std::string>{"3000:OnTextEntered#3010(3.5)"}));

    // What is still queued when the application goes is dropped, never run on dead panels.
    Log().Clear();
    // The click is queued from another thread and the application destroyed before any pump, so
    // the pump that follows would expose a routed call in the log.
    std::thread([&] { application->OnClick(View(0x3010), 0, 0); }).join();
    application.reset();
    plat::headless::Pump();
    EXPECT_TRUE(Log().lines.empty());
}

TEST_F(RoutingTest, HelpModeCoversTheDockedPanelsAndEscapeEndsIt) {
    Start(RoutingGui(), RoutedFactories());
    application->SetHelpMode(1);
    EXPECT_EQ(application->GetHelpMode(), 1);
    // Menu bar (absent), car map, device information, channel map, general settings, source
    // settings (absent), gain, main EQ (absent), main filter.
    EXPECT_EQ(Log().lines,
              (std::vector<std::string>{"1000:SetOverlay(0)", "7000:SetOverlay(0)", "3000:SetOverlay(0)",
                                        "9000:SetOverlay(0)", "4000:SetOverlay(0)", "2000:SetOverlay(0)"}));

    Log().Clear();
    // Keys go to the focused frame, so the car map is the panel that sees 'A', and later the
    // key-up of Escape.
    plat::SetFocus(Frame(0x1000)->GetHwnd());
    Key('A', true); // other keys still reach the panel
    Key(plat::vk::Escape, true);
    EXPECT_EQ(application->GetHelpMode(), 0);
    // The press of Escape itself is missing from the list: it ends help mode instead of reaching
    // the panel, and what follows 'A' is one overlay call for each of the six docked panels, in
    // the same order as on entry.
    EXPECT_EQ(Log().Names(),
              (std::vector<std::string>{"1000:OnKeyDown#1000", "1000:SetOverlay", "7000:SetOverlay",
                                        "3000:SetOverlay", "9000:SetOverlay", "4000:SetOverlay",
                                        "2000:SetOverlay"}));
    // Its key-up comes after help mode ended, so the panel sees it.
    Key(plat::vk::Escape, false);
    EXPECT_EQ(Log().Names().back(), "1000:OnKeyUp#1000");
    // 27 is the virtual key code of Escape, the middle one of the three logged arguments: focus,
    // key, data.
    EXPECT_NE(Log().Events().back().find(",27,"), std::string::npos);

    // Escape's key-up while help mode is on goes nowhere and keeps the mode.
    application->SetHelpMode(1);
    Log().Clear();
    Key(plat::vk::Escape, false);
    EXPECT_EQ(application->GetHelpMode(), 1);
    EXPECT_TRUE(Log().Events().empty());
}

TEST_F(RoutingTest, HelpTopicOpensItsPageAndEndsHelpMode) {
    Start(RoutingGui(), RoutedFactories());
    struct Case {
        const char16_t* helpHost;
        const char16_t* updateHost;
        const char16_t* key;
        std::string opened; // empty: nothing opened
    };
    // 480 characters, enough to make the whole address exceed what OpenHelpTopic accepts; the
    // expected result is that nothing opens, not that a shortened address does.
    const std::u16string longKey(480, u'9');
    const Case cases[] = {
        {u"help.example", u"", u"0000000000000301",
         "http://help.example/index.php?r=extern/help&model=10453721&lang=en&index=0000000000000301"},
        // Without a help host the pages are looked for on the update service's host.
        {u"", u"service.example:8080", u"0000000000000205",
         "http://service.example:8080/index.php?r=extern/help&model=10453721&lang=en&index=0000000000000205"},
        {u"", u"", u"0000000000000205", ""},
        {u"help.example", u"", nullptr, ""},
        {u"help.example", u"", longKey.c_str(), ""}, // a cut address would be another page
    };
    for (const Case& c : cases) {
        // Both hosts are written for each case, also when empty, so that no value from the
        // previous case remains.
        SetRegistryString(u"HelpHost", c.helpHost);
        SetRegistryString(u"UpdateHost", c.updateHost);
        application->opened.clear();
        application->SetHelpMode(1);
        application->OpenHelpTopic(c.key);
        // Help mode ends in all five cases, including the three in which no page is opened.
        EXPECT_EQ(application->GetHelpMode(), 0);
        if (c.opened.empty())
            EXPECT_TRUE(application->opened.empty()) << c.opened;
        else
            EXPECT_EQ(application->opened, std::vector<std::string>{c.opened});
    }
}

TEST_F(RoutingTest, ALanguageCodeFromAPackStaysOneQueryValue) {
    // A pack's code that would end the query value and start a fragment.
    fs::create_directories(fs::path(program.path()) / "Language");
    // The XML entity &amp; is read as a single '&', so the code is the three characters é, & and
    // #.
    std::ofstream(fs::path(program.path()) / "Language" / "l5.xml")
        << R"(<Language ID="5" Name="Pack" Code="é&amp;#" Version="1.0.0.66"><Labels>)"
        << R"(<Label ID="0" text="Q"/></Labels></Language>)";
    // The language number is stored before the manager is constructed, as the manager picks its
    // language at that point; 5 matches the ID in the pack.
    SetRegistryInt(u"Language", 5);
    int ok = 0;
    app::LanguageManager languages(&ok, Utf8ToUtf16(program.path()));
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(languages.GetLanguageCode(-1), u"é&#"); // codes hold four units
    Start(RoutingGui(), RoutedFactories());
    SetRegistryString(u"HelpHost", u"help.example");
    // Each UTF-8 byte outside the unreserved set is escaped: é becomes %C3%A9, & becomes %26 and #
    // becomes %23, so the index parameter after it stays intact.
    EXPECT_EQ(application->HelpTopicAddress(u"0000000000000101"),
              "http://help.example/index.php?r=extern/"
              "help&model=10453721&lang=%C3%A9%26%23&index=0000000000000101");
    // The language manager is a local of this test and is destroyed before TearDown runs, so the
    // application is ended here while the manager still exists.
    application.reset();
}

TEST_F(RoutingTest, PointInViewTakesTheFirstViewsRectangleWithoutItsFarEdges) {
    Start(RoutingGui(), RoutedFactories());
    struct Case {
        int x, y;
        int32_t id;
        int inside;
    };
    // 0x1010 lies at (10, 10) with size 50 x 30; the frame 0x1000 at (0, 0), 400 x 300.
    const Case cases[] = {
        {10, 10, 0x1010, 1},  {59, 39, 0x1010, 1}, {60, 20, 0x1010, 0}, {20, 40, 0x1010, 0},
        {9, 20, 0x1010, 0},   {20, 9, 0x1010, 0},  {0, 0, 0x1000, 1},   {399, 299, 0x1000, 1},
        {400, 10, 0x1000, 0}, {20, 20, 0x5555, 0},
    };
    // Left and top edges count as inside, right and bottom do not: with x = 10 and width 50, 59 is
    // inside and 60 is outside. An id without a view, 0x5555, answers 0.
    for (const Case& c : cases)
        EXPECT_EQ(application->IsPointInView(c.x, c.y, c.id), c.inside)
            << c.x << "," << c.y << " " << Hex(c.id);
}

TEST_F(RoutingTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"en", "en"},
        {u"zh-Hant_1.~", "zh-Hant_1.~"},
        {u"a b&c=d?e#f/g%", "a%20b%26c%3Dd%3Fe%23f%2Fg%25"},
        {u"ü", "%C3%BC"},
        {u"", ""},
    };
    // Static, so no application is started. Characters are escaped byte by byte in UTF-8: ü is C3
    // BC and gives two escapes. Letters, digits and - . _ ~ pass unchanged.
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(app::Quenta2App::PercentEncode(text), encoded);
}

// The menu bar as the program describes it: the captions and numbers lie over the buttons.
const char kMenuBarGui[] = R"(<quentaHD Size="1020,600">
  <Interface ID="2048" Name="MenuBar" lPxPos="0" tPxPos="0" rPxPos="1020" bPxPos="32">
    <textline ID="2065" InitTxt="File" Transparent="1" MousePressEvent="1" lPxPos="8" tPxPos="4" rPxPos="104" bPxPos="28"/>
    <multistate ID="2049" NState="4" MousePressEvent="1" lPxPos="8" tPxPos="4" rPxPos="104" bPxPos="28"/>
    <textline ID="2099" InitTxt="4" Transparent="1" MousePressEvent="1" lPxPos="842" tPxPos="4" rPxPos="870" bPxPos="28"/>
    <multistate ID="2082" NState="6" MousePressEvent="1" lPxPos="808" tPxPos="4" rPxPos="836" bPxPos="28"/>
    <multistate ID="2083" NState="6" MousePressEvent="1" lPxPos="842" tPxPos="4" rPxPos="870" bPxPos="28"/>
  </Interface>
</quentaHD>)";

// Uses the application's own menu bar factory instead of a recording panel, so the test below
// checks the effect of a click and not a log line.
const app::AppFactories& MenuBarFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f;
        f.panels[app::kMenuBar] = &app::MakeMenuBar;
        return f;
    }();
    return factories;
}

TEST_F(RoutingTest, ClicksOnTheMenuBarOpenItsMenuAndSelectAMemory) {
    // Set up before the first click, so that the popup is recorded here and doesn't wait for a
    // user's choice.
    plat::ScriptedPopupMenus popups;
    Start(kMenuBarGui, MenuBarFactories());
    // 0x811 (2065) has the same rectangle as the button 0x801 (2049), so the click must open the
    // menu although the caption lies on top.
    Click(0x811); // the File caption, over its button
    const std::vector<plat::PopupMenuRecord> records = popups.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].menu.items.front().id, app::menu_cmd::LoadSetup);
    Click(0x822);
    // currentMemory counts from 0: the button 0x822 selects index 2, and the number "4" over the
    // button 0x823 selects index 3.
    EXPECT_EQ(application->GetModel()->currentMemory, 2);
    Click(0x833); // the number over memory 4's button
    EXPECT_EQ(application->GetModel()->currentMemory, 3);
}

} // namespace
