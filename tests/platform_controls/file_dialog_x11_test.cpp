// File dialogs on a private X server under a window manager: the drawn dialog as the user sees
// it (against a golden picture) answered with xdotool, and the desktop's chooser run with the
// folder and filter it should get. Skipped with a message when Xvfb, openbox or xdotool are
// missing.

// gtest first: the X11 headers define names that gtest uses.
#include <gtest/gtest.h>

#include "platform/controls/file_dialog.h"
#include "platform/draw/text.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

#include "base/settings.h"
#include "platform/draw/image.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace plat;

namespace {

namespace fs = std::filesystem;

// Same size, and no more than a few pixels off by more than a small tolerance (text
// antialiasing). QHD_UPDATE_GOLDEN=1 writes the picture instead.
::testing::AssertionResult MatchesGolden(const Surface& got, const std::string& name) {
    const std::string path = std::string(QHD_SOURCE_DIR) + "/tests/platform_controls/golden/" + name + ".png";
    // In this mode nothing is compared: the picture in the source tree is overwritten and the
    // check passes.
    if (std::getenv("QHD_UPDATE_GOLDEN")) {
        got.WritePng(path);
        return ::testing::AssertionSuccess();
    }
    Image golden = LoadImageFile(path);
    // This has to come before the pixel loops, which read both pictures at the same coordinates.
    if (!golden.Valid() || golden.Width() != got.Width() || golden.Height() != got.Height())
        return ::testing::AssertionFailure() << "no golden picture of this size: " << path;
    long bad = 0;
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x) {
            const uint32_t a = got.ColorAt(x, y), b = golden.ColorAt(x, y);
            // The worst of the four 8-bit channels decides. 0xFF3FA7D6 against 0xFF3FA7B6 differs
            // only in the lowest channel, by 214 - 182 = 32, which is over 24, so the pixel counts
            // as bad.
            int d = 0;
            for (int shift = 0; shift < 32; shift += 8)
                d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
            bad += d > 24;
        }
    // One pixel in 500 may be off: a 600 x 400 window has 240000 pixels, so 480 bad ones pass and
    // 481 fail. The picture taken is then written to the build tree to compare by eye.
    if (bad > got.Width() * got.Height() / 500) {
        got.WritePng(std::string(QHD_BIN_DIR) + "/../tests/" + name + "-got.png");
        return ::testing::AssertionFailure() << bad << " pixels differ from " << path;
    }
    return ::testing::AssertionSuccess();
}

// One X server and window manager serve all tests of the suite, while each test gets its own
// temporary home and configuration folder, so a folder remembered in one test is not the start
// folder of the next.
class FileDialogX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves ready_ false, which makes SetUp skip each test instead of failing
        // it.
        if (!xvfb_.Start() || !wm_.Start())
            return;
        UseFontConfigFile(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/draw/fonts.conf");
        // The display is opened only once xdotool is found, so a true ready_ also means that there
        // is a display for TearDownTestSuite to shut down.
        ready_ = testwin::RunTool({"sh", "-c", "command -v xdotool > /dev/null"}) == 0 &&
                 InitDisplay(DisplayKind::X11);
    }
    static void TearDownTestSuite() {
        // Our connection closes first, while the server behind it still runs.
        if (ready_)
            ShutdownDisplay();
        wm_.Stop();
        xvfb_.Stop();
    }
    void SetUp() override {
        if (!ready_)
            GTEST_SKIP() << "Xvfb, openbox or xdotool is missing";
        home_ = temp_ / "home";
        documents_ = home_ + "/Documents";
        fs::create_directories(documents_ + "/Amps");
        // The drawn dialog opens in Documents and lists these entries, so changing a name here
        // also changes the golden picture. The dot names and notes.txt are there to be left out by
        // the listing and the filter.
        fs::create_directories(documents_ + "/Old setups");
        fs::create_directories(documents_ + "/.cache");
        for (const char* f : {"Bass.vxm", "car.vxm", "notes.txt", ".backup.vxm"})
            std::ofstream(documents_ + "/" + f) << "x";
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
    }
    void TearDown() override { unsetenv("QHD_FILE_DIALOG"); }

    static FileDialogRequest SaveSetup() {
        FileDialogRequest r;
        r.save = true;
        r.title = "Save As";
        r.filterName = "Setup Files (*.vxm)";
        r.extension = ".vxm";
        r.folderKind = "Setup";
        return r;
    }

    static testwin::Xvfb xvfb_;
    static testwin::WindowManager wm_;
    static bool ready_;
    TempFolder temp_;
    std::string home_, documents_;
};

testwin::Xvfb FileDialogX11::xvfb_;
testwin::WindowManager FileDialogX11::wm_;
bool FileDialogX11::ready_ = false;

TEST_F(FileDialogX11, TheDrawnDialogLooksAsItsGoldenPictureAndReturnSavesTheTypedName) {
    setenv("QHD_FILE_DIALOG", "drawn", 1);
    bool painted = false;
    // RunFileDialog blocks this thread in its modal loop until the dialog ends, so the user's part
    // runs on a second thread with an X connection of its own for the captures.
    std::thread user([&] {
        ::Display* display = XOpenDisplay(xvfb_.Display().c_str());
        Hwnd dialog = 0;
        Surface shot;
        Rect r;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Painted once the accent border of the Save button shows; settled once two captures agree.
        while (display && !painted && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            dialog = FindWindow(kFileDialogClassName);
            FileDialogState s;
            if (!dialog || !GetWindowRect(dialog, &r) || !GetFileDialogState(dialog, &s))
                continue;
            Surface now =
                CaptureWindow(display, GetNativeWindow(dialog).window, Rect{0, 0, r.Width(), r.Height()});
            // The first capture can't pass, because shot is still empty then; at least two rounds
            // are needed.
            if (now.Valid() && now.ColorAt(s.ok.left, s.ok.top) == 0xFF3FA7D6 && shot.Valid() &&
                now.Width() == shot.Width()) {
                painted = true;
                // Compares every second pixel of every second row. One difference clears painted,
                // which ends both loops and sends the outer one round again.
                for (int y = 0; painted && y < now.Height(); y += 2)
                    for (int x = 0; painted && x < now.Width(); x += 2)
                        painted = now.ColorAt(x, y) == shot.ColorAt(x, y);
            }
            // Also done on the round that succeeds, so shot holds the settled picture that is
            // compared below.
            shot = std::move(now);
        }
        if (display)
            XCloseDisplay(display);
        // If the dialog never settled, no keys are sent; the wait below runs out, the dialog is
        // closed and the test fails on painted.
        if (painted) {
            // EXPECT rather than ASSERT: a wrong picture must not keep the keys below from ending
            // the dialog.
            EXPECT_TRUE(MatchesGolden(shot, "file_dialog_save"));
            // The name field has the keyboard: the user just types and presses Return.
            testwin::RunTool({"xdotool", "type", "--delay", "20", "setup one"});
            testwin::RunTool({"xdotool", "key", "Return"});
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (IsWindow(dialog) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (IsWindow(dialog))
            PostMessage(dialog, wm::Close, 0, 0); // let the test end either way
    });
    const auto chosen = RunFileDialog(SaveSetup());
    // Joined before painted is read, since the other thread writes it without a lock.
    user.join();
    EXPECT_TRUE(painted);
    EXPECT_EQ(chosen, documents_ + "/setup one.vxm");
    EXPECT_EQ(FileDialogStartFolder("Setup"), documents_);
}

// A stand-in for zenity on PATH that records its arguments and answers with a file name.
TEST_F(FileDialogX11, TheDesktopChooserOpensInTheLastFolderWithTheFilter) {
    const std::string bin = temp_ / "bin";
    fs::create_directories(bin);
    const std::string args = temp_ / "args";
    {
        // The inner block closes the stream, so the whole script is on disk before it is run.
        std::ofstream script(bin + "/zenity");
        // Writes each argument on a line of its own, then prints the chosen path on standard
        // output, as zenity does.
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << args << "'; done\n"
               << "printf '%s\\n' '" << documents_ << "/Amps/tuned.txt'\n";
    }
    fs::permissions(bin + "/zenity", fs::perms::owner_all);
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    EXPECT_EQ(ChooseFileDialogBackend(), FileDialogBackend::Desktop);
    const auto chosen = RunFileDialog(SaveSetup());
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(chosen, documents_ + "/Amps/tuned.vxm");
    std::ifstream in(args);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    // The order counts as well as the text. The slash ending --filename makes it name a folder to
    // open in, not a file to select.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "--file-selection", "--title=Save As", "--file-filter=Setup Files (*.vxm) | *.vxm",
                       "--file-filter=All Files | *", "--filename=" + documents_ + "/", "--save"}));
    // The folder of the answer is remembered, not the one the chooser opened in.
    EXPECT_EQ(FileDialogStartFolder("Setup"), documents_ + "/Amps");
    // The setting asks for the drawn dialog even with the chooser on PATH.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    ASSERT_EQ(SetRegistryString(u"FileDialog", u"drawn"), 0);
    EXPECT_EQ(ChooseFileDialogBackend(), FileDialogBackend::Drawn);
    setenv("PATH", oldPath.c_str(), 1);
}

// Our stderr while the calls run, read back afterwards.
class CapturedStderr {
public:
    // Redirects descriptor 2 itself, not just the stream, so what a child process writes to its
    // inherited stderr is caught too. The flush first sends earlier buffered text to the old
    // target. O_TRUNC lets each case reuse the same path and start empty.
    explicit CapturedStderr(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    // Call this once for each object: it puts the old stderr back and closes the saved copy. The
    // flush has to come before dup2, or buffered text would miss the file.
    std::string Stop() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
    int saved_ = -1;
};

// Without a session bus the chooser's settings store warns at every write: a stand-in that warns
// as it does unless its settings are kept in memory, and that also reports a real problem.
TEST_F(FileDialogX11, TheChooserStaysQuietWithoutASessionBusAndItsErrorsStillShow) {
    const std::string bin = temp_ / "bin";
    fs::create_directories(bin);
    // An empty runtime folder, so there is no bus socket to be found in it.
    fs::create_directories(temp_ / "runtime");
    const std::string backend = temp_ / "backend";
    {
        std::ofstream script(bin + "/zenity");
        // Records the backend it was given, overwriting the last case's. The dconf warning depends
        // on that backend; the Gtk one is printed in both cases. Only shell builtins are used, as
        // PATH will hold nothing but this folder.
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$GSETTINGS_BACKEND\" > '" << backend << "'\n"
               << "[ \"$GSETTINGS_BACKEND\" = memory ] || printf '%s\\n' 'dconf-WARNING **: failed to commit "
                  "changes to dconf: Failed to execute child process dbus-launch' >&2\n"
               << "printf '%s\\n' 'Gtk-WARNING **: the chooser has a real problem' >&2\n"
               << "printf '%s\\n' '" << documents_ << "/Amps/tuned.txt'\n";
    }
    fs::permissions(bin + "/zenity", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The pointer serves later only to tell an unset variable from an empty one; the value is
    // restored from the copy.
    const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedBus = oldBus ? oldBus : "";
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    // Only the stand-in on PATH: no bus launcher either.
    setenv("PATH", bin.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (temp_ / "runtime").c_str(), 1);
    // An empty backendSeen means that the chooser was started without a GSETTINGS_BACKEND value.
    // The bus address only has to be set; no bus listens there.
    const struct {
        const char* name;
        const char* bus; // DBUS_SESSION_BUS_ADDRESS, none when null
        const char* backendSeen;
    } cases[] = {
        {"no session bus", nullptr, "memory"},
        {"a session bus", "unix:path=/nonexistent/bus", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bus)
            setenv("DBUS_SESSION_BUS_ADDRESS", c.bus, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        CapturedStderr err(temp_ / "stderr");
        const auto chosen = RunFileDialog(SaveSetup());
        // Stopped before the checks, so that the real stderr is back when they report.
        const std::string said = err.Stop();
        EXPECT_EQ(chosen, documents_ + "/Amps/tuned.vxm");
        std::ifstream in(backend);
        std::string seen;
        std::getline(in, seen);
        EXPECT_EQ(seen, c.backendSeen);
        // Guards against silencing the warning by discarding all of the chooser's stderr.
        EXPECT_NE(said.find("the chooser has a real problem"), std::string::npos) << said;
        if (!c.bus) {
            EXPECT_EQ(said.find("dconf-WARNING"), std::string::npos) << said;
        }
    }
    setenv("PATH", oldPath.c_str(), 1);
    if (oldBus)
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
