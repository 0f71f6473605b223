/*
 * Asks the user for a file to open or save and returns the chosen path, or nothing on cancel.
 * RunFileDialog hands the request to a registered script if there is one; otherwise it picks a
 * start folder, runs zenity or the drawn dialog, and stores the folder of the chosen file for next
 * time. zenity is started by RunProgram, which waits in a modal loop on a message-only window
 * whose timer polls the child and collects its output.
 */
#include "platform/controls/file_dialog.h"

#include "base/settings.h"
#include "base/utf16.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat {
namespace {

// Guards the gScript pointer; each script guards its own lists with lock_. Where both are held,
// this one is taken first, and that order has to stay.
std::mutex gScriptLock;
ScriptedFileDialogs* gScript = nullptr;

constexpr char kWaitClass[] = "QHD_FILEDIALOG_WAIT";
constexpr uintptr_t kWaitTimer = 1;
constexpr uint32_t kWaitPeriodMs = 30;

std::optional<std::string> FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string all = path;
    size_t start = 0;
    // The comparison includes the size so that an empty last entry still ends the loop cleanly.
    // For "/a:/b" start takes the values 0, 3 and 6, and 6 is past the size of 5.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string dir = all.substr(start, end - start);
        // Empty and relative entries are skipped, as their meaning depends on the current
        // directory.
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as one.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A child process the calling thread waits for while its own windows keep being served.
struct ChildWait {
    // Goes back to -1 once the child has been reaped, which tells RunProgram that there is nothing
    // left to wait for.
    pid_t pid = -1;
    int fd = -1;
    std::string out;
    // The exit code, or -1 when the child did not exit normally.
    int status = -1;
};

void Drain(ChildWait& c) {
    char buffer[512];
    ssize_t n;
    // Reads until the pipe is empty or closed. The descriptor is non-blocking by then, so an empty
    // pipe ends the loop with -1 instead of stalling the thread.
    while (c.fd >= 0 && (n = read(c.fd, buffer, sizeof buffer)) > 0)
        c.out.append(buffer, static_cast<size_t>(n));
}

LResult WaitProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    if (msg != wm::Timer)
        return DefWindowProc(hwnd, msg, w, l);
    auto* c = reinterpret_cast<ChildWait*>(GetWindowUserData(hwnd));
    if (!c)
        return 0;
    Drain(*c);
    int status = 0;
    // With WNOHANG this returns 0 while the child still runs, and the next timer tick tries again.
    if (waitpid(c->pid, &status, WNOHANG) == c->pid) {
        // The child may have written more between the first read and its exit, so the pipe is
        // emptied once more.
        Drain(*c);
        c->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // A reaped process id can be reused by the system, so it must not be signalled or waited
        // for again.
        c->pid = -1;
        EndModal(hwnd, 1);
    }
    return 0;
}

// Whether a program started now finds a session bus: named, the user's bus socket, or one that
// GLib can launch.
bool SessionBusReachable() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && address[0])
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st;
        if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return true;
    }
    return FindOnPath("dbus-launch").has_value();
}

// Our environment for the chooser. Without a session bus its settings store (dconf) tries to
// launch one at every write and warns on our stderr each time; kept in memory they stay quiet,
// and there is nowhere to keep them anyway. Its other messages still reach our stderr.
std::vector<std::string> ChooserEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    if (!SessionBusReachable()) {
        // Each variable is added only when unset, so a value from the user's own environment wins.
        // The changes go into the child's copy and leave this process alone.
        if (!std::getenv("GSETTINGS_BACKEND"))
            env.emplace_back("GSETTINGS_BACKEND=memory");
        if (!std::getenv("NO_AT_BRIDGE"))
            env.emplace_back("NO_AT_BRIDGE=1");
    }
    return env;
}

// Runs the program with the arguments (no shell) and returns its exit status and stdout.
// The owner is disabled meanwhile and the calling thread's windows are served, so the
// program's windows keep painting behind the chooser.
int RunProgram(const std::string& program, const std::vector<std::string>& args, Hwnd owner,
               std::string* out) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe; its stderr stays ours.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    // By convention the first argument is the program itself, and the array ends with a null. Each
    // argument stays a string of its own, so spaces and quotes need no escaping.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChooserEnvironment();
    // envp points into the strings of environment, so that vector must be complete before this
    // loop and live until the spawn.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    ChildWait child;
    const int rc = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, or reading would never see the end of the stream.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    child.fd = fds[0];
    // Lets Drain run from the timer without freezing the windows being served.
    fcntl(child.fd, F_SETFL, O_NONBLOCK);
    WindowClass cls;
    cls.name = kWaitClass;
    cls.proc = WaitProc;
    WindowClass existing;
    // The class stays registered after the first call, so later calls skip this.
    if (!GetClassInfo(cls.name, &existing))
        RegisterClass(cls);
    Hwnd waiter = CreateWindowEx(0, kWaitClass, "", 0, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
    if (waiter) {
        // child lives on this stack frame. That holds because the waiter is destroyed before the
        // function returns.
        SetWindowUserData(waiter, reinterpret_cast<intptr_t>(&child));
        SetTimer(waiter, kWaitTimer, kWaitPeriodMs);
        RunModal(waiter, owner);
        KillTimer(waiter, kWaitTimer);
        DestroyWindow(waiter);
    }
    if (child.pid > 0) {
        // No window to wait in, or the program is ending: the chooser goes with it.
        if (waiter)
            kill(child.pid, SIGTERM);
        // A blocking wait here reaps the child, so no zombie is left behind.
        int status = 0;
        const bool exited = waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status);
        Drain(child);
        // With a waiter, getting here means the loop ended before the child was done, so the
        // result is -1 whatever the exit code.
        child.status = waiter ? -1 : (exited ? WEXITSTATUS(status) : -1);
    }
    close(child.fd);
    if (out)
        *out = std::move(child.out);
    return child.status;
}

std::string SettingName(const std::string& folderKind) {
    return "LastFolder" + folderKind;
}

std::string HomeFolder() {
    // HOME wins over the password database, a relative value in either is ignored, and "/" is the
    // last resort.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
std::string DocumentsFromUserDirs(const std::string& home) {
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else
        config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        std::string unquoted;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash makes the next character literal, so a\$b is read as a$b.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unquoted += value[i];
        }
        // With home /home/u, "$HOME/Papers" gives /home/u/Papers. The test of the sixth character
        // keeps a name like "$HOMEWORK" from matching.
        if (unquoted.compare(0, 5, "$HOME") == 0 && (unquoted.size() == 5 || unquoted[5] == '/'))
            return home + unquoted.substr(5);
        if (!unquoted.empty() && unquoted[0] == '/')
            return unquoted;
    }
    // Reached when the file is missing or holds no usable entry; IsFolder later turns the empty
    // path down.
    return "";
}

void RememberFolder(const std::string& folderKind, const std::string& chosen) {
    const size_t slash = chosen.find_last_of('/');
    if (slash == std::string::npos)
        return;
    // "/a/b.txt" gives "/a", while "/b.txt" gives "/" rather than an empty string.
    const std::string folder = slash == 0 ? "/" : chosen.substr(0, slash);
    SetRegistryString(Utf8ToUtf16(SettingName(folderKind)).c_str(), Utf8ToUtf16(folder).c_str());
}

std::optional<std::string> RunDesktopDialog(const FileDialogRequest& request, const std::string& zenity,
                                            const std::string& folder) {
    // The extensions become one filter: ".txt" with ".md" as an extra gives "*.txt *.md".
    std::string patterns = "*" + request.extension;
    for (const std::string& ext : request.moreExtensions)
        patterns += " *" + ext;
    // The slash at the end of the file name makes zenity open inside the folder instead of
    // selecting it in its parent.
    std::vector<std::string> args = {"--file-selection", "--title=" + request.title,
                                     "--file-filter=" + request.filterName + " | " + patterns,
                                     "--file-filter=All Files | *", "--filename=" + folder + "/"};
    if (request.save)
        args.push_back("--save");
    // Kept above the owner by the window manager, as a dialog of it.
    if (const NativeWindow native = GetNativeWindow(request.owner); native.window) {
        args.push_back("--modal");
        args.push_back("--attach=" + std::to_string(native.window));
    }
    std::string chosen;
    // A cancelled chooser and one that failed to start both give a nonzero status, and both count
    // as no choice.
    if (RunProgram(zenity, args, request.owner, &chosen) != 0)
        return std::nullopt;
    // zenity ends the path with a newline, which is not part of the name.
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r'))
        chosen.pop_back();
    if (chosen.empty())
        return std::nullopt;
    if (!request.keepChosenExtension)
        chosen = WithExtension(chosen, request.extension);
    // Asked here, for the path with its extension, rather than by the chooser for the name typed.
    if (request.save && Exists(chosen) &&
        RunProgram(
            zenity,
            {"--question", "--title=" + request.title, "--text=" + chosen + " already exists.\nReplace it?"},
            request.owner, nullptr) != 0)
        return std::nullopt;
    return chosen;
}

} // namespace

bool FilterLists(const FileDialogRequest& request, const std::string& name) {
    if (request.extension.empty())
        return true;
    const auto endsIn = [&](const std::string& ext) {
        // The name must be longer than the extension, so a file called just ".txt" is not listed.
        // The comparison is case-sensitive.
        return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    return endsIn(request.extension) ||
           std::any_of(request.moreExtensions.begin(), request.moreExtensions.end(), endsIn);
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    if (extension.empty())
        return path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only inside the last path component and not as its first character after a
    // slash. With ".txt", "/a/x.dat" becomes "/a/x.txt", "/a.b/x" becomes "/a.b/x.txt" and
    // "/a/.rc" becomes "/a/.rc.txt".
    const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (has && path.compare(dot, std::string::npos, extension) == 0)
        return path;
    return (has ? path.substr(0, dot) : path) + extension;
}

FileDialogBackend ChooseFileDialogBackend() {
    if (const char* forced = std::getenv("QHD_FILE_DIALOG"); forced && std::string(forced) == "drawn")
        return FileDialogBackend::Drawn;
    char16_t setting[16] = {};
    GetRegistryString(u"FileDialog", setting, 16);
    if (std::u16string(setting) == u"drawn")
        return FileDialogBackend::Drawn;
    // The two settings above can only force the drawn dialog. The desktop one needs an X11
    // display, DISPLAY set and zenity on the PATH; lacking one of these, the drawn dialog is used.
    if (CurrentDisplay() != DisplayKind::X11 || !std::getenv("DISPLAY") || !FindOnPath("zenity"))
        return FileDialogBackend::Drawn;
    return FileDialogBackend::Desktop;
}

std::string FileDialogStartFolder(const std::string& folderKind) {
    char16_t remembered[4096] = {};
    GetRegistryString(Utf8ToUtf16(SettingName(folderKind)).c_str(), remembered, 4096);
    const std::string last = Utf16ToUtf8(remembered);
    // The stored folder may have been removed since, so it is checked again before use.
    if (!last.empty() && last[0] == '/' && IsFolder(last))
        return last;
    const std::string home = HomeFolder();
    const std::string documents = DocumentsFromUserDirs(home);
    // An entry equal to the home folder is passed over so that a Documents folder inside it gets
    // its chance first.
    if (documents != home && IsFolder(documents))
        return documents;
    if (IsFolder(home + "/Documents"))
        return home + "/Documents";
    return home;
}

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
    {
        // Held while the script runs, so its destructor has to wait and cannot pull it away
        // midway. The block ends before a real dialog opens, which may take long.
        std::lock_guard guard(gScriptLock);
        if (gScript)
            return gScript->Run(request);
    }
    const std::string folder = FileDialogStartFolder(request.folderKind);
    std::optional<std::string> chosen;
    if (ChooseFileDialogBackend() == FileDialogBackend::Desktop)
        chosen = RunDesktopDialog(request, *FindOnPath("zenity"), folder);
    else
        chosen = RunDrawnFileDialog(request, folder);
    // A cancelled dialog leaves the remembered folder as it was.
    if (chosen)
        RememberFolder(request.folderKind, *chosen);
    return chosen;
}

ScriptedFileDialogs::ScriptedFileDialogs() {
    std::lock_guard guard(gScriptLock);
    gScript = this;
}

ScriptedFileDialogs::~ScriptedFileDialogs() {
    std::lock_guard guard(gScriptLock);
    // A script that has been replaced by a newer one must not unregister its successor.
    if (gScript == this)
        gScript = nullptr;
}

void ScriptedFileDialogs::Push(Answer answer) {
    std::lock_guard guard(lock_);
    script_.push_back(std::move(answer));
}

std::vector<FileDialogRequest> ScriptedFileDialogs::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<std::string> ScriptedFileDialogs::OverwriteQuestions() const {
    std::lock_guard guard(lock_);
    return asked_;
}

// Follows the same steps as RunDesktopDialog, with the extension fixed before the check for an
// existing file, but takes its answers from the queue.
std::optional<std::string> ScriptedFileDialogs::Run(const FileDialogRequest& request) {
    std::lock_guard guard(lock_);
    // Recorded before the queue is looked at, so a request without an answer still shows up in
    // Requests. An empty queue acts like a cancel.
    requests_.push_back(request);
    if (script_.empty())
        return std::nullopt;
    Answer answer = std::move(script_.front());
    script_.pop_front();
    if (!answer.path)
        return std::nullopt;
    if (!request.keepChosenExtension)
        *answer.path = WithExtension(*answer.path, request.extension);
    if (request.save && Exists(*answer.path)) {
        // The question is noted whichever way it is answered; a refusal then cancels the save.
        asked_.push_back(*answer.path);
        if (!answer.overwrite)
            return std::nullopt;
    }
    return answer.path;
}

} // namespace plat
