// The floating panels under a window manager as a quick typist uses them: a value typed at
// once after the click that opens its field reaches the unit. See e2e_fixture.h for how the
// program is driven and read.

#include "tests/e2e/e2e_fixture.h"

#include "base/settings.h"
#include "base/utf16.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace e2e {
namespace {

class FloatingPanels : public EndToEnd {
protected:
    // The floating panel of that frame, shown and settled (the manager has placed it).
    TopWindow AwaitPanel(const Element& e, std::chrono::milliseconds limit = 30s) {
        const int width = e.frame.right - e.frame.left, height = e.frame.bottom - e.frame.top;
        TopWindow last, now;
        const bool settled = WaitFor(
            [&] {
                now = FindPanel(width, height);
                const bool same =
                    now.viewable && last.viewable && now.id == last.id && now.x == last.x && now.y == last.y;
                last = now;
                std::this_thread::sleep_for(150ms);
                return same;
            },
            limit);
        return settled ? now : TopWindow{};
    }
    bool AwaitPanelGone(const Element& e, std::chrono::milliseconds limit = 10s) {
        const int width = e.frame.right - e.frame.left, height = e.frame.bottom - e.frame.top;
        return WaitFor([&] { return !FindPanel(width, height).viewable; }, limit);
    }
    // A shown floating panel of that size: a client of the panels' class anywhere below the
    // root (the manager reparents it into its frame).
    TopWindow FindPanel(int width, int height) {
        TopWindow found;
        std::function<void(Window)> walk = [&](Window parent) {
            Window root = 0, up = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, parent, &root, &up, &children, &count))
                return;
            for (unsigned i = 0; i < count && !found.viewable; ++i) {
                XClassHint hint{};
                bool match = false;
                if (XGetClassHint(display_, children[i], &hint)) {
                    match = hint.res_class && std::string(hint.res_class) == "QX_MYFRAMEWND";
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
                XWindowAttributes a{};
                if (!match) {
                    walk(children[i]);
                } else if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                           a.width == width && a.height == height) {
                    Window child = 0;
                    int x = 0, y = 0;
                    XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
                    found = TopWindow{children[i], x, y, a.width, a.height, true};
                }
            }
            if (children)
                XFree(children);
        };
        walk(DefaultRootWindow(display_));
        return found;
    }

    // The pointer to the middle of the element, a click and the keys, sent to the server as
    // one batch through XTest (from the library xdotool uses): nothing between them, as a
    // quick typist on a loaded machine delivers them. False without XTest.
    bool ClickAndTypeAtOnce(const TopWindow& panel, const Element& e, const std::vector<std::string>& keys) {
        using Motion = int (*)(Display*, int, int, int, unsigned long);
        using Button = int (*)(Display*, unsigned, int, unsigned long);
        using Key = int (*)(Display*, unsigned, int, unsigned long);
        static void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
        if (!xtest)
            return false;
        const auto motion = reinterpret_cast<Motion>(dlsym(xtest, "XTestFakeMotionEvent"));
        const auto button = reinterpret_cast<Button>(dlsym(xtest, "XTestFakeButtonEvent"));
        const auto key = reinterpret_cast<Key>(dlsym(xtest, "XTestFakeKeyEvent"));
        if (!motion || !button || !key)
            return false;
        motion(display_, -1, panel.x + (e.rect.left + e.rect.right) / 2,
               panel.y + (e.rect.top + e.rect.bottom) / 2, 0);
        XSync(display_, False);
        // The pointer's arrival is its own event: the click comes once the program has had it.
        std::this_thread::sleep_for(300ms);
        button(display_, 1, True, 0);
        button(display_, 1, False, 0);
        for (const std::string& name : keys) {
            const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
            key(display_, code, True, 0);
            key(display_, code, False, 0);
        }
        XFlush(display_);
        return true;
    }

    // Requests the unit received from the `from`th on.
    std::vector<sim::Bytes> UnitLogFrom(size_t from) {
        std::vector<sim::Bytes> log = UnitLog();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())));
        return log;
    }
};

std::string Hex(const std::vector<sim::Bytes>& requests) {
    std::string out;
    for (const sim::Bytes& q : requests)
        if (q != sim::Bytes{0xD4, 0x01}) // the status poll
            out += sim::HexOf(q) + "\n";
    return out;
}

sim::Bytes F32(float value) {
    sim::Bytes out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// Each panel's field is clicked and typed into in one batch of input, with nothing waited
// for: the value must reach the unit (a request of that code carrying it). Keys that arrived
// before the program had handled the click went to the panel behind the field: the dynamic
// EQ's threshold got another value. The window manager passes a click on to the window only
// after it has activated it, while keys typed behind the click go at once to the window with
// the focus: on a busy machine they came first and went to the focus of before the click.
// Panels opened from the Config menu missed their keys the same way: the delays' OK then sent
// EE 00 00 00 00.
TEST_F(FloatingPanels, KeysTypedAtOnceAfterAClickReachTheFieldOfEveryFloatingPanel) {
    ASSERT_NO_FATAL_FAILURE(StartConnected({{{0xD5}, FourFrontOutputs()}}));
    struct Case {
        const char* frame;
        const char* field;
        const char* gear;  // the panel's gear among the general settings, or
        MenuRow configRow; // its row of the Config menu
        std::vector<std::string> keys;
        const char* confirm; // the button that sends the value, if the field alone does not
        uint8_t code;        // the request that carries the value, and the value's bytes
        sim::Bytes value;
    };
    const Case cases[] = {
        // Gain 4 dB, as a linear factor.
        {"BassBoost", "GainText", "BassBoostOpen", {}, {"4", "Return"}, nullptr, 0xCE, F32(1.5848932f)},
        // Threshold -25 dB, linear.
        {"EqDynamic",
         "ThresholdValue",
         "DynamicEqOpen",
         {},
         {"minus", "2", "5", "Return"},
         nullptr,
         0xC8,
         F32(0.056234132f)},
        // The first delay 1500 ms, with the second (0) after it.
        {"PowerDelay",
         "FirstDelay",
         nullptr,
         {9, 1},
         {"1", "5", "0", "0", "Return"},
         "Ok",
         0xEE,
         {0xDC, 0x05, 0x00, 0x00}},
        // Auto Chimes: the level -20 dB, linear.
        {"GongSignal", "Level", nullptr, {6, 1}, {"minus", "2", "0", "Return"}, nullptr, 0xCA, F32(0.1f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const Element field = FindElement(c.frame, c.field);
        ASSERT_TRUE(field.Found()) << "the description changed";
        if (c.gear) {
            ASSERT_TRUE(ClickElement(FindElement("GeneralSettings", c.gear)));
        } else {
            const int width = field.frame.right - field.frame.left,
                      height = field.frame.bottom - field.frame.top;
            ASSERT_TRUE(
                ChooseFromMenu("ConfigMenu", c.configRow, [&] { return FindPanel(width, height).viewable; }));
        }
        const TopWindow panel = AwaitPanel(field);
        ASSERT_TRUE(panel.viewable) << "the panel did not open";
        Step(std::string(c.frame) + " open");
        const size_t before = UnitLog().size();
        ASSERT_TRUE(ClickAndTypeAtOnce(panel, field, c.keys)) << "no XTest";
        if (c.confirm)
            ClickIn(panel, FindElement(c.frame, c.confirm));
        auto reached = [&] {
            for (const sim::Bytes& q : UnitLogFrom(before))
                if (!q.empty() && q[0] == c.code &&
                    std::search(q.begin(), q.end(), c.value.begin(), c.value.end()) != q.end())
                    return true;
            return false;
        };
        EXPECT_TRUE(WaitFor(reached, 20s)) << "the unit got:\n" << Hex(UnitLogFrom(before));
        if (!c.confirm) {
            ClickIn(panel, FindElement(c.frame, "Close"));
            ASSERT_TRUE(AwaitPanelGone(field));
        } else {
            ASSERT_TRUE(AwaitPanelGone(field)) << "the confirmation left the panel up";
        }
    }
}

// The target-curve editor opened from the analyzer: a name typed at once after the click on
// the name field is the name the curve is saved under.
TEST_F(FloatingPanels, ANameTypedAtOnceAfterAClickNamesTheSavedTargetCurve) {
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (*home_ / "config").c_str(), 1), 0);
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"ASIO\\0\\Description", "Signal"},
          {"ASIO\\0\\Library", QHD_TEST_SIGNAL_DRIVER},
          {"ASIO\\0\\Parameters", "inputs=2;outputs=2;rate=48000;frames=256;type=18;pace=realtime"},
          {"AsioDriverName", "Signal"}})
        ASSERT_EQ(SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str()), 0) << name;
    ASSERT_NO_FATAL_FAILURE(StartConnected({{{0xD5}, FourFrontOutputs()}}));
    const Element open = FindElement("EqSettings", "OpenAnalyzer"),
                  newTarget = FindElement("Sorvik", "NewTarget"),
                  name = FindElement("TargetCurveManager", "CurveName"),
                  save = FindElement("TargetCurveManager", "Save");
    ASSERT_TRUE(open.Found() && newTarget.Found() && name.Found() && save.Found())
        << "the description changed";
    ASSERT_TRUE(ClickElement(open)) << "the equaliser is not shown";
    TopWindow analyzer;
    ASSERT_TRUE(WaitFor([&] { return (analyzer = MovedFrame(newTarget)).viewable; })) << "no analyzer";
    ASSERT_TRUE(AwaitBox(15s).viewable) << "no notice";
    ASSERT_TRUE(Answer(0, 1));
    ASSERT_TRUE(AwaitNoBox());
    ClickIn(analyzer, newTarget);
    const TopWindow editor = AwaitPanel(name);
    ASSERT_TRUE(editor.viewable) << "the target-curve editor did not open";
    Step("editor open");
    ASSERT_TRUE(ClickAndTypeAtOnce(editor, name, {"b", "r", "i", "g", "h", "t", "Return"})) << "no XTest";
    ClickIn(editor, save);
    const std::filesystem::path saved = *home_ / "data/Corvane/QuentaHD/TargetCurves/bright.crv";
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(saved); }, 20s)) << [&] {
        std::string found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(saved.parent_path(), ec))
            found += entry.path().filename().string() + " ";
        return "the curves folder holds: " + found;
    }();
}

} // namespace
} // namespace e2e
