// The built program's file dialogs on a private X server under a window manager, opened from
// its menus with xdotool: without the desktop's chooser the drawn dialog appears, opens in the
// documents folder (not the working folder), takes the typed name with Return and remembers
// the folder; with a chooser on PATH the preset dialog gets its own filter and the folder.

#include "tests/app_startup/program_x11_fixture.h"

#include <X11/Xutil.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A client window anywhere below the root (a window manager reparents them into frames),
// with its place on the screen.
testgui::TopWindow FindClient(Display* display, Window parent, const char* className) {
    testgui::TopWindow found;
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return found;
    for (unsigned i = 0; i < count && !found.id; ++i) {
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            const bool match = hint.res_class && std::string(hint.res_class) == className;
            XFree(hint.res_name);
            XFree(hint.res_class);
            XWindowAttributes a{};
            if (match && XGetWindowAttributes(display, children[i], &a)) {
                Window child;
                int x = 0, y = 0;
                XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
                found = {children[i], x, y, a.width, a.height, a.map_state == IsViewable};
                break;
            }
        }
        found = FindClient(display, children[i], className);
    }
    if (children)
        XFree(children);
    return found;
}

class ProgramFileDialogs : public apptest::ProgramOnXvfb {
protected:
    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (IsSkipped())
            return;
        if (!wm_.Start())
            GTEST_SKIP() << "openbox could not start";
        userHome_ = *home_ / "home";
        documents_ = userHome_ + "/Documents";
        fs::create_directories(documents_ + "/Amps");
        std::ofstream(documents_ + "/car.vxm") << "x";
        bin_ = *home_ / "bin";
        work_ = *home_ / "work";
        fs::create_directories(bin_);
        fs::create_directories(work_);
    }
    void TearDown() override {
        ProgramOnXvfb::TearDown();
        wm_.Stop();
    }

    // The program with no zenity on its PATH (only bin_), its home and settings in the test's
    // folder, started from another folder than the documents.
    void StartProgram() {
        const std::string cwd = fs::current_path();
        fs::current_path(work_);
        ASSERT_TRUE(child_.Start(
            {apptest::ProgramPath(), "-splash0"},
            {{"DISPLAY", xvfb_.Display()},
             {"FONTCONFIG_FILE", std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf"},
             {"HOME", userHome_},
             {"PATH", bin_},
             {"QHD_FILE_DIALOG", ""},
             {"XDG_CONFIG_HOME", *home_ / "config"},
             {"XDG_DATA_HOME", *home_ / "data"},
             {"XDG_CACHE_HOME", *home_ / "cache"}}));
        fs::current_path(cwd);
        // Viewable, and placed by the window manager (the place stays put).
        testgui::TopWindow last;
        ASSERT_TRUE(WaitFor([&] {
            const testgui::TopWindow now = Client("QUENTAHD");
            const bool settled = now.viewable && last.viewable && now.x == last.x && now.y == last.y;
            last = now;
            std::this_thread::sleep_for(200ms);
            return settled;
        })) << child_.Stderr();
    }

    testgui::TopWindow Client(const char* className) {
        return FindClient(display_, DefaultRootWindow(display_), className);
    }

    // Opens a menu of the menu bar (its button's left edge in the main window) and clicks its
    // row, counted in rows and separators above it; true once done() holds.
    bool ChooseFromMenu(int buttonLeft, int rows, int separators, const std::function<bool()>& done) {
        const testgui::TopWindow main = Client("QUENTAHD");
        ClickAt(main.x + buttonLeft + 48, main.y + 16);
        if (!WaitFor([&] { return Client("QHD_POPUPMENU").viewable; }))
            return false;
        const testgui::TopWindow menu = Client("QHD_POPUPMENU");
        ClickAt(menu.x + 40, menu.y + 4 + 24 * rows + 9 * separators + 12);
        return WaitFor(done);
    }

    // The dialog, shown and painted (its Save or Open button's accent border drawn).
    testgui::TopWindow AwaitDialog(std::chrono::milliseconds limit) {
        testgui::TopWindow dialog;
        const bool shown = WaitFor(
            [&] {
                dialog = Client("QHD_FILEDIALOG");
                if (!dialog.viewable)
                    return false;
                plat::Surface shot =
                    plat::CaptureWindow(display_, dialog.id, plat::Rect{0, 0, dialog.width, dialog.height});
                return shot.Valid() &&
                       shot.ColorAt(dialog.width - 12 - 88 - 8 - 88, dialog.height - 12 - 24) == 0xFF3FA7D6;
            },
            limit);
        return shown ? dialog : testgui::TopWindow{};
    }

    void Type(const std::string& text) { testwin::RunTool({"xdotool", "type", "--delay", "30", text}); }
    void Key(const std::string& key) { testwin::RunTool({"xdotool", "key", key}); }

    testwin::WindowManager wm_;
    std::string userHome_, documents_, bin_, work_;
};

TEST_F(ProgramFileDialogs, WithoutZenitySaveSetupShowsTheDrawnDialogInDocumentsAndRemembersTheFolder) {
    StartProgram();
    testgui::TopWindow dialog;
    const auto dialogShown = [&] { return (dialog = AwaitDialog(2s)).viewable; };
    ASSERT_TRUE(ChooseFromMenu(8, 1, 0, dialogShown)) << "no file dialog appeared\n" << child_.Stderr();
    // The main window's dialog for the window manager, kept above it.
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(display_, dialog.id, &owner));
    EXPECT_EQ(owner, Client("QUENTAHD").id);
    // Into Amps with the keys, then the name and Return.
    Key("Down");
    std::this_thread::sleep_for(300ms);
    Key("Return");
    std::this_thread::sleep_for(500ms);
    Type("first");
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(documents_ + "/Amps/first.vxm"); })) << child_.Stderr();
    EXPECT_TRUE(WaitFor([&] { return !Client("QHD_FILEDIALOG").viewable; }));
    EXPECT_TRUE(fs::is_empty(work_));

    // The next setup dialog opens where the last one was confirmed.
    ASSERT_TRUE(ChooseFromMenu(8, 1, 0, dialogShown)) << child_.Stderr();
    Type("second");
    Key("Return");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(documents_ + "/Amps/second.vxm"); })) << child_.Stderr();
}

TEST_F(ProgramFileDialogs, WithZenityThePresetDialogNamesItsFilterForPresetsAndOpensInDocuments) {
    const std::string args = *home_ / "args";
    {
        std::ofstream script(bin_ + "/zenity");
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << args << "'; done\n"
               << "printf '%s\\n' '" << documents_ << "/memory'\n";
    }
    fs::permissions(bin_ + "/zenity", fs::perms::owner_all);
    StartProgram();
    // Memory, Save Current Preset
    ASSERT_TRUE(ChooseFromMenu(208, 3, 1, [&] { return fs::exists(documents_ + "/memory.pro"); }))
        << child_.Stderr();
    std::ifstream in(args);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(got[2], "--file-filter=Preset Files (*.pro) | *.pro");
    EXPECT_EQ(got[4], "--filename=" + documents_ + "/");
    EXPECT_EQ(got[5], "--save");
}

} // namespace
