#pragma once
// The built program from the program folder as a user runs it: a private Xvfb with openbox,
// its own settings, data and documents folders, the simulated unit (qhd-sim-unit) on a
// loopback address of its own that the stand-in WLAN names as the gateway, and input only
// through the X server with xdotool. Results come from the simulator's files, the files the
// program writes and the screen. Every process and folder goes when the test ends, passed or
// not; the test is skipped only where Xvfb cannot start.

// gtest first: the X11 headers define names that gtest uses.
#include <gtest/gtest.h>

#include "platform/draw/window_target.h"
#include "tests/app_startup/program_runner.h"
#include "tests/sim/unit_program/unit_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_pump.h"
#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <pugixml.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using testgui::TopWindow;

// Where things are in the program's windows, from their top-left corner.
constexpr int kMenuBarY = 16;
// The memory buttons of the menu bar: the first one's middle and the pitch.
constexpr int kMemoryButtonX = 753;
constexpr int kMemoryPitch = 34;
// The start window's buttons.
constexpr int kStartWifiX = 553, kStartWifiY = 450;
constexpr int kStartOfflineIirX = 670, kStartOfflineIirY = 378;
// Offline, the service column then asks for the equaliser kind.
constexpr int kStartParametricX = 804, kStartParametricY = 379;

// Rows of the menus: (rows above, separators above).
struct MenuRow {
    int rows, separators;
};
constexpr MenuRow kLoadSetup{0, 0}, kSaveSetup{1, 0}, kFinalize{2, 1}, kUpdateFirmware{6, 2};
constexpr MenuRow kCrossoverPanel{11, 2}, kEqualiserPanel{12, 2};

// An element as the program's built description places it: its frame's rectangle in the main
// window and its own in the frame.
struct Element {
    plat::Rect frame, rect;
    bool Found() const { return rect.right > rect.left; }
};

// The description the program was built with (the GUI pack's text), read once.
inline Element FindElement(const std::string& frameName, const std::string& elementName) {
    static pugi::xml_document doc;
    static const bool loaded = static_cast<bool>(doc.load_file(QHD_GUI_DESCRIPTION));
    if (!loaded)
        return {};
    auto rect = [](const pugi::xml_node& n) {
        return plat::Rect{n.attribute("lPxPos").as_int(), n.attribute("tPxPos").as_int(),
                          n.attribute("rPxPos").as_int(), n.attribute("bPxPos").as_int()};
    };
    const pugi::xml_node frame = doc.find_node([&](const pugi::xml_node& n) {
        return std::string(n.name()) == "Interface" && frameName == n.attribute("Name").as_string();
    });
    const pugi::xml_node element = frame.find_child_by_attribute("Name", elementName.c_str());
    return element ? Element{rect(frame), rect(element)} : Element{};
}

// The unit's outputs as its channel map (read 0xD5) answers them: channels 1-4 the front's two
// tweeters and two full-range speakers, the other nine unused.
inline sim::Bytes FourFrontOutputs() {
    sim::Bytes body(47, 0);
    const uint8_t codes[4] = {43, 51, 40, 48}, roles[4] = {1, 1, 16, 16};
    for (size_t n = 0; n < 13; ++n) {
        body[n] = n < 4 ? codes[n] : 0xFF;
        body[15 + n] = n < 4 ? roles[n] : 31;
    }
    return body;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(std::string(QHD_BIN_DIR) + "/quentaHD.dat"))
            << "the packs are not built (target resources)";
        if (!xvfb_.Start())
            GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
        ASSERT_EQ(testwin::RunTool({"xdotool", "version"}), 0) << "xdotool is missing";
        ASSERT_TRUE(wm_.Start()) << "openbox could not start";
        XSetErrorHandler(&IgnoreXError);
        display_ = XOpenDisplay(xvfb_.Display().c_str());
        ASSERT_NE(display_, nullptr);
        RemoveFoldersOfKilledRuns();
        home_ = std::make_unique<TempFolder>(kFolderPrefix + std::to_string(getpid()) + "-");
        documents_ = *home_ / "home/Documents";
        std::filesystem::create_directories(documents_);
        // Each test its own loopback addresses, so tests side by side share port 23000.
        const int pid = static_cast<int>(getpid());
        const std::string net =
            "127." + std::to_string(1 + pid % 250) + "." + std::to_string(1 + pid / 250 % 250);
        unitAddress_ = net + ".1";
        localAddress_ = net + ".2";
    }

    void TearDown() override {
        if (HasFailure() && display_) {
            // What the screen showed when it failed, beside the test binaries.
            Shot("failed");
            std::fprintf(stderr, "steps:\n%sprogram stderr:\n%s\nunit stderr:\n%s\n", steps_.c_str(),
                         program_.Stderr().c_str(), unit_.Stderr().c_str());
        }
        program_.Kill();
        unit_.Kill();
        if (display_)
            XCloseDisplay(display_);
        wm_.Stop();
        xvfb_.Stop();
    }

    // Marks a step with its time since the start, for the report of a failed or slow run
    // (QHD_E2E_TRACE=1 prints them as they pass).
    void Step(const std::string& what) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started_);
        const std::string line = "  +" + std::to_string(ms.count()) + " ms " + what + "\n";
        steps_ += line;
        if (std::getenv("QHD_E2E_TRACE"))
            std::fputs(line.c_str(), stderr);
    }

    // ---- the simulated unit ----

    std::string StatePath() const { return *home_ / "unit.state"; }
    std::string LogPath() const { return *home_ / "unit.log"; }

    // Starts it from its state file when there is one (a unit keeps its settings while away).
    void StartUnit() {
        ASSERT_TRUE(unit_.Start(
            {QHD_SIM_UNIT, "--address", unitAddress_, "--state", StatePath(), "--log", LogPath()}));
        // The state file names this run's process once the unit listens.
        ASSERT_TRUE(WaitFor([&] { return Unit().pid == unit_.Pid() || !unit_.Running(); }));
        ASSERT_TRUE(unit_.Running()) << unit_.Stderr();
    }
    // The unit's state to start from: firmware 1.2.0.330 and these read answers.
    void SeedUnit(const std::map<sim::Bytes, sim::Bytes>& reads) {
        sim::UnitFiles seed;
        seed.firmware = {1, 2, 0, 330};
        seed.reads = reads;
        ASSERT_TRUE(sim::WriteFileAtomically(StatePath(), sim::FormatState(seed)));
    }
    // Stops it as pulling the plug would, leaving its state file for the next start.
    void StopUnit() {
        kill(unit_.Pid(), SIGTERM);
        ASSERT_EQ(unit_.Wait(10000), 0) << unit_.Stderr();
    }
    sim::UnitFiles Unit() const {
        std::string text, error;
        sim::UnitFiles files;
        if (sim::ReadWholeFile(StatePath(), &text))
            sim::ParseState(text, &files, &error);
        return files;
    }
    std::vector<sim::Bytes> UnitLog() const {
        std::string text;
        std::vector<sim::Bytes> log;
        if (sim::ReadWholeFile(LogPath(), &text))
            sim::ParseLog(text, &log);
        return log;
    }

    // ---- the program ----

    void StartProgram(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{apptest::ProgramPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::map<std::string, std::string> env{
            {"DISPLAY", xvfb_.Display()},
            {"FONTCONFIG_FILE", std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"},
            {"HOME", *home_ / "home"},
            {"QHD_FILE_DIALOG", "drawn"},
            {"QHD_STANDIN_WLAN", "network=DIRECT-GO-E2E;gateway=" + unitAddress_ + ";local=" + localAddress_},
            {"XDG_CONFIG_HOME", *home_ / "config"},
            {"XDG_DATA_HOME", *home_ / "data"},
            {"XDG_CACHE_HOME", *home_ / "cache"}};
        env.insert(programEnvironment_.begin(), programEnvironment_.end());
        ASSERT_TRUE(program_.Start(argv, env));
    }
    void StopProgram() { program_.Kill(); }

    // The start window, shown and placed.
    TopWindow AwaitStartWindow() { return AwaitPlaced("SplahScreen"); }
    TopWindow AwaitMainWindow() { return AwaitPlaced("QUENTAHD"); }

    // Offline with the parametric EQ: IIR filters, then, once the service column has turned
    // into the EQ choice (its button stands where Rescue mode stood), Parametric EQ.
    bool ChooseOfflineParametric(const TopWindow& start) {
        const plat::Rect column{kStartParametricX - 50, kStartParametricY - 30, kStartParametricX + 50,
                                kStartParametricY + 30};
        const plat::Surface before = plat::CaptureWindow(display_, start.id, column);
        ClickAt(start.x + kStartOfflineIirX, start.y + kStartOfflineIirY);
        const bool turned = WaitFor([&] {
            return testgui::DifferentPixels(plat::CaptureWindow(display_, start.id, column), before) > 100;
        });
        if (!turned)
            return false;
        // Its drawing settled: the same pixels twice.
        testgui::CaptureSettled(display_, start.id, column, 50, 1);
        ClickAt(start.x + kStartParametricX, start.y + kStartParametricY);
        return true;
    }

    // A client window of that class, viewable, once the window manager has placed it (its
    // place stays put between two looks).
    TopWindow AwaitPlaced(const char* className) {
        TopWindow last, now;
        const bool placed = WaitFor(
            [&] {
                now = Client(className);
                const bool settled = now.viewable && last.viewable && now.x == last.x && now.y == last.y;
                last = now;
                std::this_thread::sleep_for(150ms);
                return settled;
            },
            60s);
        return placed ? now : TopWindow{};
    }

    TopWindow Client(const char* className) { return FindClient(DefaultRootWindow(display_), className); }
    // The program's message box: its shown panel frame other than the wait bar, which has the
    // same class and shows while the program reads the unit, before the box that follows.
    // Taking the bar for the box answered a box that was not yet there.
    // The floating equaliser editor is a frame of that class too.
    TopWindow Box() {
        static const Element bar = FindElement("Waitbar", "Kind"), editor = FindElement("EqEditor", "Close");
        auto sized = [](const TopWindow& w, const Element& e) {
            return w.width == e.frame.right - e.frame.left && w.height == e.frame.bottom - e.frame.top;
        };
        return FindClient(DefaultRootWindow(display_), "QX_MYFRAMEWND", [&](const TopWindow& w) {
            return w.viewable && !sized(w, bar) && !sized(w, editor);
        });
    }
    // The box, shown and settled: a box is sized to its question after it shows.
    TopWindow AwaitBox(std::chrono::milliseconds limit = 60s) {
        TopWindow last, now;
        const bool settled = WaitFor(
            [&] {
                now = Box();
                const bool same = now.viewable && last.viewable && now.id == last.id && now.x == last.x &&
                                  now.y == last.y && now.width == last.width && now.height == last.height;
                last = now;
                std::this_thread::sleep_for(150ms);
                return same;
            },
            limit);
        return settled ? now : TopWindow{};
    }
    bool AwaitNoBox(std::chrono::milliseconds limit = 15s) {
        return WaitFor([&] { return !Box().viewable; }, limit);
    }
    // The unit seeded with `reads` and serving, the program started on it over WiFi, and its
    // word on the connection answered OK.
    void StartConnected(const std::map<sim::Bytes, sim::Bytes>& reads = {}) {
        ASSERT_NO_FATAL_FAILURE(SeedUnit(reads));
        ASSERT_NO_FATAL_FAILURE(StartConnectedAs("-splash1110"));
    }
    // The same for a unit already seeded and a start choice of the command line.
    void StartConnectedAs(const std::string& choice) {
        ASSERT_NO_FATAL_FAILURE(StartUnit());
        ASSERT_NO_FATAL_FAILURE(StartProgram({choice}));
        ASSERT_TRUE(AwaitMainWindow().viewable);
        ASSERT_TRUE(AwaitBox().viewable) << "no word on the connection";
        ASSERT_TRUE(Answer(0, 1));
        ASSERT_TRUE(AwaitNoBox());
    }
    // Clicks answer button `index` of `count` (88 px wide, 10 apart, centred, 48 px above the
    // box's lower edge); true once that question has gone (the box closed, or shows another).
    bool Answer(int index, int count) {
        const TopWindow box = AwaitBox(15s);
        if (!box.viewable)
            return false;
        // The caption and text, above the buttons (whose hover and press states change).
        const plat::Rect whole{0, 0, box.width, box.height - 72};
        const plat::Surface before = plat::CaptureWindow(display_, box.id, whole);
        const int mid = box.width / 2, c = 88;
        const int left = count == 1   ? mid - c / 2
                         : count == 2 ? mid - c - 10 + index * (c + 20)
                                      : mid - 3 * c / 2 - 10 + index * (c + 10);
        ClickAt(box.x + left + c / 2, box.y + box.height - 48);
        return WaitFor(
            [&] {
                const TopWindow now = Box();
                if (!now.viewable || now.id != box.id || now.width != box.width || now.height != box.height)
                    return true;
                // The same frame asking the next question: its caption or text differs.
                return testgui::DifferentPixels(plat::CaptureWindow(display_, box.id, whole), before, 2) > 40;
            },
            15s);
    }

    // Opens the File menu and clicks a row, until done() holds; a click the program missed
    // while it settles is tried again.
    bool ChooseFromFileMenu(MenuRow row, const std::function<bool()>& done) {
        return ChooseFromMenu("FileMenu", row, done);
    }
    // The same for the menu under a button of the menu bar (its name in the description).
    bool ChooseFromMenu(const std::string& button, MenuRow row, const std::function<bool()>& done) {
        const Element opener = FindElement("MenuBar", button);
        if (!opener.Found()) {
            ADD_FAILURE() << "no menu button " << button;
            return false;
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            // A late answer to the last attempt counts.
            if (done())
                return true;
            if (!ClickElement(opener)) {
                Step("the menu bar is not shown");
                continue;
            }
            if (!WaitFor([&] { return Client("QHD_POPUPMENU").viewable; }, 10s)) {
                Step("the " + button + " did not open");
                Shot("menu" + std::to_string(attempt));
                continue;
            }
            // The menu takes the pointer once it is up: give it that moment.
            std::this_thread::sleep_for(300ms);
            const TopWindow menu = Client("QHD_POPUPMENU");
            ClickAt(menu.x + 40, menu.y + 4 + 24 * row.rows + 9 * row.separators + 12);
            // Saving while connected first fetches from the unit, with the menu bar greyed: a
            // loaded machine makes that take a while.
            if (WaitFor(done, 30s))
                return true;
            Step("the " + button + " row did nothing; " + ShownFrames());
            Shot("row" + std::to_string(attempt));
            if (Client("QHD_POPUPMENU").viewable)
                Key("Escape");
        }
        return false;
    }

    // A window's id as xwininfo writes it.
    static std::string WindowId(Window id) {
        char text[32];
        std::snprintf(text, sizeof text, "%#lx", static_cast<unsigned long>(id));
        return text;
    }
    // The main window's shown child windows, bottom to top, with their places in it.
    std::vector<TopWindow> ShownChildren(const TopWindow& main) {
        std::vector<TopWindow> shown;
        for (TopWindow c : ChildWindows(main.id))
            if (c.viewable) {
                c.x -= main.x;
                c.y -= main.y;
                shown.push_back(c);
            }
        return shown;
    }
    // The main window and its shown child windows as id WxH+X+Y: what a step that looked for a
    // frame and did not find it saw.
    std::string ShownFrames() {
        auto place = [](const TopWindow& w) {
            char text[48];
            std::snprintf(text, sizeof text, " %dx%d%+d%+d", w.width, w.height, w.x, w.y);
            return WindowId(w.id) + text;
        };
        const TopWindow main = Client("QUENTAHD");
        std::string out = "main " + place(main) + ", shown frames:";
        for (const TopWindow& c : ShownChildren(main))
            out += " " + place(c);
        return out;
    }

    // Where the main window's shown frames lie in it. After a resize the program places them one by
    // one, so a look between two finds some at the new size and some at the old: the crossover
    // panel's frame, kept under the equaliser's, at the equaliser's place before the equaliser.
    std::multiset<std::array<int, 4>> FramePlaces() {
        std::multiset<std::array<int, 4>> places;
        for (const TopWindow& c : ShownChildren(Client("QUENTAHD")))
            places.insert({c.x, c.y, c.width, c.height});
        return places;
    }

    // The element's frame as the program shows it: the main window's child window with the
    // frame's place and size, in screen coordinates; not viewable while it is not shown.
    TopWindow ShownFrame(const Element& e) {
        const TopWindow main = Client("QUENTAHD");
        TopWindow found;
        for (const TopWindow& c : ChildWindows(main.id))
            if (c.viewable && c.x == main.x + e.frame.left && c.y == main.y + e.frame.top &&
                c.width == e.frame.right - e.frame.left && c.height == e.frame.bottom - e.frame.top)
                found = c;
        return found;
    }
    // The same for a frame the program moves (the analyzer goes beside the editor): the shown
    // child window of the main window with the frame's size, wherever it lies.
    TopWindow MovedFrame(const Element& e) {
        TopWindow found;
        for (const TopWindow& c : ChildWindows(Client("QUENTAHD").id))
            if (c.viewable && c.width == e.frame.right - e.frame.left &&
                c.height == e.frame.bottom - e.frame.top)
                found = c;
        return found;
    }
    // A click in the middle of the element of a frame shown at `frame`.
    void ClickIn(const TopWindow& frame, const Element& e) {
        ClickAt(frame.x + (e.rect.left + e.rect.right) / 2, frame.y + (e.rect.top + e.rect.bottom) / 2);
    }
    // A click in the middle of the element; false when its frame is not shown.
    bool ClickElement(const Element& e) {
        const TopWindow frame = ShownFrame(e);
        if (!frame.viewable)
            return false;
        ClickAt(frame.x + (e.rect.left + e.rect.right) / 2, frame.y + (e.rect.top + e.rect.bottom) / 2);
        return true;
    }
    // A value text clicked, which opens an edit box over it, the value typed and confirmed
    // with Return: true once the box opened over the text and closed again.
    bool EnterValue(const Element& text, const std::string& value) {
        const TopWindow frame = ShownFrame(text);
        if (!frame.viewable)
            return false;
        auto boxOverText = [&] {
            for (const TopWindow& c : ChildWindows(frame.id))
                if (c.viewable && c.x < frame.x + text.rect.right &&
                    c.x + c.width > frame.x + text.rect.left && c.y < frame.y + text.rect.bottom &&
                    c.y + c.height > frame.y + text.rect.top)
                    return true;
            return false;
        };
        ClickElement(text);
        if (!WaitFor(boxOverText, 10s))
            return false;
        Type(value);
        Key("Return");
        return WaitFor([&] { return !boxOverText(); }, 10s);
    }

    // The screen, beside the test binaries, named after the test and what it shows.
    void Shot(const std::string& what) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const Window root = DefaultRootWindow(display_);
        plat::CaptureWindow(display_, root,
                            plat::Rect{0, 0, DisplayWidth(display_, 0), DisplayHeight(display_, 0)})
            .WritePng("e2e_" + name + "_" + what + ".png");
    }

    // The drawn file dialog, shown; the name typed and confirmed with Return.
    bool TypeIntoFileDialog(const std::string& name) {
        if (!WaitFor([&] { return Client("QHD_FILEDIALOG").viewable; }, 20s))
            return false;
        std::this_thread::sleep_for(500ms);
        Type(name);
        Key("Return");
        return WaitFor([&] { return !Client("QHD_FILEDIALOG").viewable; }, 20s);
    }

    std::string WindowTitle(Window window) {
        char* name = nullptr;
        std::string title;
        if (XFetchName(display_, window, &name) && name)
            title = name;
        if (name)
            XFree(name);
        return title;
    }

    // One pixel of the screen.
    uint32_t PixelAt(int x, int y) {
        plat::Surface shot =
            plat::CaptureWindow(display_, DefaultRootWindow(display_), plat::Rect{x, y, x + 1, y + 1});
        return shot.Valid() ? shot.PixelAt(0, 0) : 0;
    }

    void ClickAt(int x, int y) {
        testwin::RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(100ms);
        testwin::RunTool({"xdotool", "click", "1"});
    }
    void Type(const std::string& text) { testwin::RunTool({"xdotool", "type", "--delay", "30", "--", text}); }
    void Key(const std::string& key) { testwin::RunTool({"xdotool", "key", key}); }

    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        return testgui::WaitUntil(done, limit);
    }

    std::unique_ptr<TempFolder> home_;
    std::string documents_;
    // More of the program's environment, for a test that asks for the program's own reports.
    std::map<std::string, std::string> programEnvironment_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::string steps_;
    std::string unitAddress_, localAddress_;
    apptest::ChildProcess program_, unit_;
    Display* display_ = nullptr;

private:
    // A client window anywhere below the root (the window manager reparents them into frames):
    // the shown one when there is one, as a class can also have hidden windows (popup menus);
    // only those that `wanted` accepts, when given.
    TopWindow FindClient(Window parent, const char* className,
                         const std::function<bool(const TopWindow&)>& wanted = {}) {
        TopWindow found;
        Window root, up, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &count))
            return found;
        for (unsigned i = 0; i < count && !found.viewable; ++i) {
            XClassHint hint{};
            bool match = false;
            if (XGetClassHint(display_, children[i], &hint)) {
                match = hint.res_class && std::string(hint.res_class) == className;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            XWindowAttributes a{};
            if (match && XGetWindowAttributes(display_, children[i], &a)) {
                Window child;
                int x = 0, y = 0;
                XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
                const TopWindow window{children[i], x, y, a.width, a.height, a.map_state == IsViewable};
                if (!wanted || wanted(window))
                    found = window;
                continue;
            }
            const TopWindow below = FindClient(children[i], className, wanted);
            if (below.id && (below.viewable || !found.id))
                found = below;
        }
        if (children)
            XFree(children);
        return found;
    }
    // The child windows of a window, with their places on the screen.
    std::vector<TopWindow> ChildWindows(Window parent) {
        std::vector<TopWindow> out;
        Window root, up, *children = nullptr;
        unsigned count = 0;
        if (!parent || !XQueryTree(display_, parent, &root, &up, &children, &count))
            return out;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display_, children[i], &a))
                continue;
            Window child;
            int x = 0, y = 0;
            XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
            out.push_back({children[i], x, y, a.width, a.height, a.map_state == IsViewable});
        }
        if (children)
            XFree(children);
        return out;
    }
    // Windows come and go while the test looks at them.
    static int IgnoreXError(Display*, XErrorEvent*) { return 0; }

    // A test's folder is named after its process. A process that was killed (a time-out)
    // could not remove its own: the next run removes those whose process is gone. Its
    // children went with it (see ChildProcess and Xvfb).
    static constexpr char kFolderPrefix[] = "qhd-e2e-";
    static void RemoveFoldersOfKilledRuns() {
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kFolderPrefix, 0) != 0)
                continue;
            const long pid = std::strtol(name.c_str() + sizeof kFolderPrefix - 1, nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(entry.path(), ec);
        }
    }

    testwin::Xvfb xvfb_;
    testwin::WindowManager wm_;
};

} // namespace e2e
