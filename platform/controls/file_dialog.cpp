#include "platform/controls/file_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat {
namespace {

std::mutex gScriptLock;
ScriptedFileDialogs* gScript = nullptr;

std::optional<std::string> FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string dir = all.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Runs the program with the arguments (no shell) and returns its exit status and stdout.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        if (out)
            out->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

std::string WithExtension(const std::string& path, const std::string& extension) {
    if (extension.empty())
        return path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (has && path.compare(dot, std::string::npos, extension) == 0)
        return path;
    return (has ? path.substr(0, dot) : path) + extension;
}

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
    {
        std::lock_guard guard(gScriptLock);
        if (gScript)
            return gScript->Run(request);
    }
    const auto zenity = FindOnPath("zenity");
    if (!zenity || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "file dialog \"%s\": no file chooser available, cancelled\n",
                     request.title.c_str());
        return std::nullopt;
    }
    std::vector<std::string> args = {"--file-selection", "--title=" + request.title,
                                     "--file-filter=" + request.filterName + " | *" + request.extension};
    if (request.save)
        args.push_back("--save");
    std::string chosen;
    if (RunProgram(*zenity, args, &chosen) != 0)
        return std::nullopt;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r'))
        chosen.pop_back();
    if (chosen.empty())
        return std::nullopt;
    chosen = WithExtension(chosen, request.extension);
    if (request.save && Exists(chosen) &&
        RunProgram(
            *zenity,
            {"--question", "--title=" + request.title, "--text=" + chosen + " already exists.\nReplace it?"},
            nullptr) != 0)
        return std::nullopt;
    return chosen;
}

ScriptedFileDialogs::ScriptedFileDialogs() {
    std::lock_guard guard(gScriptLock);
    gScript = this;
}

ScriptedFileDialogs::~ScriptedFileDialogs() {
    std::lock_guard guard(gScriptLock);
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

std::optional<std::string> ScriptedFileDialogs::Run(const FileDialogRequest& request) {
    std::lock_guard guard(lock_);
    requests_.push_back(request);
    if (script_.empty())
        return std::nullopt;
    Answer answer = std::move(script_.front());
    script_.pop_front();
    if (!answer.path)
        return std::nullopt;
    *answer.path = WithExtension(*answer.path, request.extension);
    if (request.save && Exists(*answer.path)) {
        asked_.push_back(*answer.path);
        if (!answer.overwrite)
            return std::nullopt;
    }
    return answer.path;
}

} // namespace plat
