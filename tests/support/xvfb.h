#pragma once
// Starts a private Xvfb for one test program and runs X tools (xdotool, xprop) against it.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testwin {

// In a child just forked: ends with the test program when that is killed (a time-out), by
// the signal that lets the server or window manager remove its own files.
inline void EndWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
}

// Asks a child to end and reaps it. openbox can miss a SIGTERM that reaches it while it is
// still starting and then waits for events for ever: after a bound a loaded machine meets,
// the child is killed.
inline void EndChild(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class Xvfb {
public:
    // Empty display name when Xvfb cannot start.
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            EndWithParent(parent);
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        // Xvfb writes the display number once it accepts connections.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        return true;
    }

    void Stop() {
        if (pid_ > 0) {
            EndChild(pid_);
            pid_ = -1;
        }
    }

    ~Xvfb() { Stop(); }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs a tool with arguments (no shell) and returns its exit code.
inline int RunTool(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs openbox on the current DISPLAY, so placement, focus and modality are as on a desktop.
// Start() returns once the window manager serves events.
class WindowManager {
public:
    bool Start() {
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            EndWithParent(parent);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0)
            return false;
        for (int i = 0; i < 200; ++i) {
            if (Running())
                return Serving();
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        Stop();
        return false;
    }

    void Stop() {
        if (pid_ > 0) {
            EndChild(pid_);
            pid_ = -1;
        }
    }

    ~WindowManager() { Stop(); }

    // The EWMH check window is set on the root once the manager has taken the screen.
    static bool Running() {
        return RunTool({"sh", "-c",
                        "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"}) == 0;
    }

private:
    // openbox announces itself before its event loop runs, and what reaches it in between (a
    // program's first map request) waits there until some later event comes: on a loaded machine
    // a window was never managed. It writes its desktop-name list once as it starts and writes a
    // removed one back from its loop, so a list that comes back shows the loop runs; changes of
    // another root property meanwhile are later events that wake it should the removal wait.
    static bool Serving() {
        return RunTool(
                   {"sh", "-c",
                    "names() { xprop -root _NET_DESKTOP_NAMES 2>/dev/null | grep -q =; }; "
                    "for i in $(seq 200); do names && break; sleep 0.025; done; "
                    "xprop -root -remove _NET_DESKTOP_NAMES; "
                    "for i in $(seq 200); do names && exit 0; "
                    "xprop -root -f _QHD_TEST_WAKE 32c -set _QHD_TEST_WAKE $i; sleep 0.025; done; exit 1"}) ==
               0;
    }

    pid_t pid_ = -1;
};

} // namespace testwin
