/*
 * Checks which shared libraries the loader accepts and what happens to their window classes on
 * unloading. Small plugin libraries are loaded and called through function pointers looked up by
 * name. Those pointers, and the window procedures registered with them, point into the library's
 * code, so windows are destroyed before their library goes.
 */
#include "platform/process/library.h"
#include "platform/thread/event.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace plat;
namespace fs = std::filesystem;

TEST(Library, ProgramFolderIsTheFolderOfTheExecutable) {
    EXPECT_EQ(fs::path(GetProgramFolder()), fs::canonical("/proc/self/exe").parent_path());
}

TEST(Library, LoadsFromTheProgramFolderWithItsOwnCopyOfGlobals) {
    std::string err;
    auto a = Library::OpenFromProgramFolder("qhd_test_plugin1.so", &err);
    ASSERT_TRUE(a) << err;
    auto b = Library::OpenFromProgramFolder(".\\qhd_test_plugin2.so", &err);
    ASSERT_TRUE(b) << err;
    auto bumpA = a->Function<int (*)()>("Bump");
    auto bumpB = b->Function<int (*)()>("Bump");
    ASSERT_TRUE(bumpA && bumpB);
    // Two calls on the first library and one on the second give 1, 2 and 1; with a shared counter
    // the last would be 3.
    EXPECT_EQ(bumpA(), 1);
    EXPECT_EQ(bumpA(), 2);
    EXPECT_EQ(bumpB(), 1) << "the second library bound to the first one's global";
    EXPECT_EQ(a->Symbol("NoSuchExport"), nullptr);
}

TEST(Library, RefusesPathsOutsideTheProgramFolderAndIgnoresTheWorkingDirectory) {
    for (const char* bad : {"/lib/x86_64-linux-gnu/libm.so.6", "../qhd_test_plugin1.so", "sub/../../x.so", "", "a//b.so"}) {
        std::string err;
        EXPECT_FALSE(Library::OpenFromProgramFolder(bad, &err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }

    // A library that exists only in the working directory is not found.
    fs::path tmp = fs::temp_directory_path() / ("qhd_lib_cwd_" + std::to_string(getpid()));
    fs::create_directories(tmp);
    // The copy gets a name of its own, so that the working directory is where a lookup would have
    // to go to find it.
    fs::copy_file(fs::path(GetProgramFolder()) / "qhd_test_plugin1.so", tmp / "qhd_only_in_cwd.so");
    fs::path old = fs::current_path();
    fs::current_path(tmp);
    std::string err;
    EXPECT_FALSE(Library::OpenFromProgramFolder("qhd_only_in_cwd.so", &err));
    EXPECT_TRUE(Library::OpenFromProgramFolder("qhd_test_plugin1.so", &err)) << err;
    // The working directory belongs to the whole process, so it is put back before the folder is
    // deleted and other tests run.
    fs::current_path(old);
    fs::remove_all(tmp);
}

TEST(Library, OpenPathNeedsAnAbsolutePathAndReportsWhy) {
    std::string err;
    // The program folder does hold a library of this name; it is refused here for being a relative
    // path.
    EXPECT_FALSE(Library::OpenPath("qhd_test_plugin1.so", &err));
    EXPECT_NE(err.find("absolute"), std::string::npos);
    EXPECT_FALSE(Library::OpenPath("/nonexistent/qhd.so", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(Library::OpenPath(GetProgramFolder() + "/qhd_test_plugin2.so", &err)) << err;
}

namespace {
// Answers 3 where the plugin's procedure answers 7, so the reply to a message tells which of the
// two is registered.
LResult LocalProc(Hwnd, uint32_t, WParam, LParam) { return 3; }
} // namespace

TEST(Library, AWindowClassOfAnUnloadedLibraryCanBeRegisteredAgain) {
    std::string err;
    auto lib = Library::OpenFromProgramFolder("qhd_test_plugin1.so", &err);
    ASSERT_TRUE(lib) << err;
    WindowClass c;
    c.name = "plugin.class";
    c.proc = lib->Function<WndProc>("PluginProc");
    ASSERT_TRUE(c.proc);
    ASSERT_TRUE(RegisterClass(c));
    Hwnd h = CreateWindowEx(0, "plugin.class", "", 0, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
    EXPECT_EQ(SendMessage(h, wm::App, 0, 0), 7);
    c.proc = LocalProc;
    EXPECT_FALSE(RegisterClass(c)) << "the library is still loaded";
    DestroyWindow(h);
    // Dropping the object unloads the library and frees the class name with it, so the same
    // registration that failed above now succeeds.
    lib.reset();
    EXPECT_TRUE(RegisterClass(c)) << "the old procedure went with its library";
    h = CreateWindowEx(0, "plugin.class", "", 0, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
    EXPECT_EQ(SendMessage(h, wm::App, 0, 0), 3);
    DestroyWindow(h);
    UnregisterClass("plugin.class");
}

TEST(Library, TheProgramsMessageLoopServesTheWindowsOfALoadedLibrary) {
    std::string err;
    auto lib = Library::OpenFromProgramFolder("qhd_test_window_plugin.so", &err);
    ASSERT_TRUE(lib) << err;
    auto start = lib->Function<Hwnd (*)()>("PluginStart");
    auto seen = lib->Function<int (*)()>("PluginSeen");
    auto threadId = lib->Function<uint32_t (*)()>("PluginThreadId");
    ASSERT_TRUE(start && seen && threadId);
    EXPECT_EQ(threadId(), CurrentThreadId()) << "one thread, one id, in the program and the library";
    Hwnd h = start();
    ASSERT_TRUE(IsWindow(h)) << "the library's window is a window of the program";
    // PluginStart has already posted one message and set a timer of 10; serving each of them once
    // makes the count 2.
    headless::RunFor(10); // this loop knows nothing of the library
    EXPECT_EQ(seen(), 2) << "its post and its timer were dispatched";
    DestroyWindow(h);
}
