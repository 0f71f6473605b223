// File dialogs on the headless display: where a dialog opens, which dialog is chosen, and the
// drawn dialog driven with injected keys and clicks while its modal loop runs.

#include "platform/controls/file_dialog.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

#include "base/settings.h"
#include "base/utf16.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace plat;

namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// A home folder of its own, with settings beside it.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        home = temp / "home";
        fs::create_directories(home);
        Set("HOME", home);
        Set("XDG_CONFIG_HOME", temp / "config");
        Set("QHD_FILE_DIALOG", "");
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }

    TempFolder temp;
    std::string home;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(FileDialogs, StartFolderIsTheLastFolderElseDocumentsElseHome) {
    EXPECT_EQ(FileDialogStartFolder("Setup"), home);
    fs::create_directories(home + "/Documents");
    EXPECT_EQ(FileDialogStartFolder("Setup"), home + "/Documents");
    // The desktop's own name for the documents folder wins over the English one.
    fs::create_directories(home + "/Dokumente");
    fs::create_directories(temp / "config");
    std::ofstream(temp / "config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                  << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(FileDialogStartFolder("Setup"), home + "/Dokumente");
    // A folder remembered for one kind of dialog only; one that is gone is passed over.
    fs::create_directories(temp / "cars");
    ASSERT_EQ(SetRegistryString(u"LastFolderSetup", Utf8ToUtf16(temp / "cars").c_str()), 0);
    EXPECT_EQ(FileDialogStartFolder("Setup"), temp / "cars");
    EXPECT_EQ(FileDialogStartFolder("Firmware"), home + "/Dokumente");
    fs::remove(temp / "cars");
    EXPECT_EQ(FileDialogStartFolder("Setup"), home + "/Dokumente");
}

TEST_F(FileDialogs, WithoutAnX11DisplayOrWhenAskedTheDrawnDialogIsChosen) {
    ASSERT_NE(CurrentDisplay(), DisplayKind::X11);
    EXPECT_EQ(ChooseFileDialogBackend(), FileDialogBackend::Drawn);
    Set("QHD_FILE_DIALOG", "drawn");
    EXPECT_EQ(ChooseFileDialogBackend(), FileDialogBackend::Drawn);
}

// Typing on the headless display: the key and the character it types.
void Type(const std::string& text) {
    for (char c : text) {
        uint32_t key = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(c)));
        if (c == ' ')
            key = vk::Space;
        else if (c == '.')
            key = vk::OemPeriod;
        else if (c == '-')
            key = vk::OemMinus;
        else if (c == '/')
            key = 0xBF;
        headless::TypeKey(key, static_cast<char32_t>(c));
    }
}

// The drawn dialog runs its modal loop on the test's thread; the steps run on another one,
// each waiting for the dialog to have taken the input before the next.
class DrawnDialog : public FileDialogs {
protected:
    void SetUp() override {
        FileDialogs::SetUp();
        folder = temp / "files";
        for (const char* d : {"Amps", "bass", ".hidden", "Zones"})
            fs::create_directories(folder + "/" + d);
        for (const char* f : {"car.vxm", "Alpha.vxm", "notes.txt", ".old.vxm", "preset.pro"})
            Touch(folder + "/" + f);
    }

    std::optional<std::string> Run(const FileDialogRequest& request, const std::function<void()>& steps,
                                   const std::string& start = "") {
        std::thread user([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!IsWindowVisible(FindWindow(kFileDialogClassName)) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            dialog = FindWindow(kFileDialogClassName);
            if (dialog) {
                GetWindowRect(dialog, &origin);
                steps();
            }
            // Whatever the steps did, the dialog ends.
            if (IsWindow(dialog))
                PostMessage(dialog, wm::Close, 0, 0);
        });
        auto result = RunDrawnFileDialog(request, start.empty() ? folder : start);
        user.join();
        return result;
    }

    FileDialogState State() {
        FileDialogState s;
        GetFileDialogState(dialog, &s);
        return s;
    }
    // Waits until the dialog's state satisfies the check (or the dialog has ended). The bound
    // is for a loaded 2-core machine under the sanitizers, where 10 s once ran out.
    bool Await(const std::function<bool(const FileDialogState&)>& check) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            FileDialogState s;
            if (!GetFileDialogState(dialog, &s))
                return false;
            if (check(s))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : State().entries)
            names.push_back(e.name + (e.folder ? "/" : ""));
        return names;
    }
    void ClickAt(const Rect& r, bool twice = false) {
        const int32_t x = origin.left + (r.left + r.right) / 2, y = origin.top + (r.top + r.bottom) / 2;
        headless::Click(1, x, y);
        if (twice)
            headless::Click(1, x, y);
    }
    Rect Row(const FileDialogState& s, int index) {
        const int32_t top = s.list.top + (index - s.firstVisible) * s.rowHeight;
        return {s.list.left, top, s.list.right, top + s.rowHeight};
    }

    static FileDialogRequest Request(bool save) {
        FileDialogRequest r;
        r.save = save;
        r.title = save ? "Save As" : "Open";
        r.filterName = "Setup Files (*.vxm)";
        r.extension = ".vxm";
        return r;
    }

    std::string folder;
    Hwnd dialog = 0;
    Rect origin;
};

TEST_F(DrawnDialog, ListsFoldersFirstThenMatchingFilesAndTheFilterWidensIt) {
    ScriptedPopupMenus menus;
    menus.Choose(2); // all files
    Run(Request(false), [&] {
        EXPECT_EQ(State().folder, folder);
        EXPECT_EQ(Names(), (std::vector<std::string>{"Amps/", "bass/", "Zones/", "Alpha.vxm", "car.vxm"}));
        ClickAt(State().filterChoice);
        ASSERT_TRUE(Await([](const FileDialogState& s) { return s.filter == 1; }));
        EXPECT_EQ(Names(), (std::vector<std::string>{"Amps/", "bass/", "Zones/", "Alpha.vxm", "car.vxm",
                                                     "notes.txt", "preset.pro"}));
    });
    ASSERT_EQ(menus.Records().size(), 1u);
    EXPECT_EQ(menus.Records()[0].menu.items[0].text, u"Setup Files (*.vxm)");
    EXPECT_EQ(menus.Records()[0].menu.items[1].text, u"All Files (*)");
}

// A filter of two kinds lists the files of both, and a chosen one keeps its extension.
TEST_F(DrawnDialog, AFilterOfTwoKindsListsBoth) {
    FileDialogRequest r = Request(false);
    r.filterName = "Setup Files (*.vxm), Notes (*.txt)";
    r.moreExtensions = {".txt"};
    r.keepChosenExtension = true;
    const auto chosen = Run(r, [&] {
        EXPECT_EQ(Names(), (std::vector<std::string>{"Amps/", "bass/", "Zones/", "Alpha.vxm", "car.vxm",
                                                     "notes.txt"}));
        Type("notes.txt");
        ASSERT_TRUE(Await([](const FileDialogState& s) { return s.name == u"notes.txt"; }));
        headless::TypeKey(vk::Return);
    });
    EXPECT_EQ(chosen, folder + "/notes.txt");
}

TEST_F(DrawnDialog, KeysMoveThroughFoldersAndReturnSavesTheTypedName) {
    const auto chosen = Run(Request(true), [&] {
        headless::TypeKey(vk::Down); // Amps
        headless::TypeKey(vk::Down); // bass
        ASSERT_TRUE(Await([](const FileDialogState& s) { return s.selected == 1; }));
        headless::TypeKey(vk::Return);
        ASSERT_TRUE(Await([&](const FileDialogState& s) { return s.folder == folder + "/bass"; }));
        EXPECT_TRUE(State().entries.empty());
        // Backspace in an empty name goes up and marks the folder it came from.
        headless::TypeKey(vk::Back);
        ASSERT_TRUE(Await([&](const FileDialogState& s) { return s.folder == folder; }));
        EXPECT_EQ(State().selected, 1);
        // Typing goes to the name field; Return takes the name in the folder shown.
        Type("new one");
        ASSERT_TRUE(Await([](const FileDialogState& s) { return s.name == u"new one"; }));
        headless::TypeKey(vk::Return);
    });
    EXPECT_EQ(chosen, folder + "/new one.vxm");
}

TEST_F(DrawnDialog, SavingOverAFileAsksFirstAndEscapeGoesBack) {
    const auto chosen = Run(Request(true), [&] {
        Type("car");
        headless::TypeKey(vk::Return);
        ASSERT_TRUE(Await([](const FileDialogState& s) { return s.confirming; }));
        EXPECT_EQ(State().message, "\"car.vxm\" already exists. Replace it?");
        headless::TypeKey(vk::Escape); // back to the choice, not out of the dialog
        ASSERT_TRUE(Await([](const FileDialogState& s) { return !s.confirming; }));
        headless::TypeKey(vk::Return);
        ASSERT_TRUE(Await([](const FileDialogState& s) { return s.confirming; }));
        headless::TypeKey(vk::Return);
    });
    EXPECT_EQ(chosen, folder + "/car.vxm");
}

TEST_F(DrawnDialog, OpenRefusesAMissingFileAndEscapeCancels) {
    const auto chosen = Run(Request(false), [&] {
        Type("nothing");
        headless::TypeKey(vk::Return);
        ASSERT_TRUE(Await([](const FileDialogState& s) { return !s.message.empty(); }));
        EXPECT_EQ(State().message, "\"nothing.vxm\" was not found.");
        headless::TypeKey(vk::Escape);
    });
    EXPECT_FALSE(chosen.has_value());
}

TEST_F(DrawnDialog, TypedPathsAreTakenWhereTheyPoint) {
    fs::create_directories(temp / "elsewhere");
    // A typed folder opens; a typed path with another extension gets the dialog's.
    const auto chosen = Run(Request(true), [&] {
        Type(temp / "elsewhere");
        headless::TypeKey(vk::Return);
        ASSERT_TRUE(Await([&](const FileDialogState& s) { return s.folder == temp / "elsewhere"; }));
        EXPECT_EQ(State().name, u"");
        Type("../files/sub.txt");
        headless::TypeKey(vk::Return);
    });
    EXPECT_EQ(chosen, folder + "/sub.vxm");
    // A missing folder is reported, not created.
    const auto refused = Run(Request(true), [&] {
        Type("missing/a");
        headless::TypeKey(vk::Return);
        ASSERT_TRUE(Await([](const FileDialogState& s) { return !s.message.empty(); }));
        EXPECT_EQ(State().message, "The folder " + folder + "/missing does not exist.");
    });
    EXPECT_FALSE(refused.has_value());
}

TEST_F(DrawnDialog, ClicksSelectDoubleClicksOpenAndTheButtonsAct) {
    const auto chosen = Run(Request(false), [&] {
        ClickAt(Row(State(), 2), true); // Zones
        ASSERT_TRUE(Await([&](const FileDialogState& s) { return s.folder == folder + "/Zones"; }));
        ClickAt(State().up);
        ASSERT_TRUE(Await([&](const FileDialogState& s) { return s.folder == folder; }));
        ClickAt(Row(State(), 4)); // car.vxm: one click fills the name
        ASSERT_TRUE(Await([](const FileDialogState& s) { return s.name == u"car.vxm"; }));
        ClickAt(State().ok);
    });
    EXPECT_EQ(chosen, folder + "/car.vxm");

    const auto picked = Run(Request(false), [&] { ClickAt(Row(State(), 3), true); });
    EXPECT_EQ(picked, folder + "/Alpha.vxm");
    const auto cancelled = Run(Request(false), [&] {
        ClickAt(Row(State(), 3));
        ClickAt(State().cancel);
    });
    EXPECT_FALSE(cancelled.has_value());
}

// Through RunFileDialog: the dialog opens in the remembered folder and remembers the new one.
TEST_F(DrawnDialog, TheConfirmedFolderIsRememberedForItsKindOfDialog) {
    fs::create_directories(home + "/Documents");
    FileDialogRequest request = Request(true);
    request.folderKind = "Setup";
    std::thread user([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Hwnd d = 0;
        while (!IsWindowVisible(d = FindWindow(kFileDialogClassName)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        FileDialogState s;
        GetFileDialogState(d, &s);
        EXPECT_EQ(s.folder, home + "/Documents");
        Type(folder + "/Amps/x");
        headless::TypeKey(vk::Return);
    });
    EXPECT_EQ(RunFileDialog(request), folder + "/Amps/x.vxm");
    user.join();
    EXPECT_EQ(FileDialogStartFolder("Setup"), folder + "/Amps");
    EXPECT_EQ(FileDialogStartFolder("Firmware"), home + "/Documents");
}

} // namespace
