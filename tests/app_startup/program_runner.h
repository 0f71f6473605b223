#pragma once
// Starts the built program (or any tool) as a child process with its own environment and
// collects its stderr and exit code; the child is killed when it outlives its time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace apptest {

class ChildProcess {
public:
    // env: variables to set (an empty value unsets it).
    bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        // Started again: only this run's stderr.
        if (err_ >= 0)
            close(err_);
        err_ = -1;
        stderr_.clear();
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Gone with the test when it is killed (a time-out), not left running.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            // Started as from a terminal: a test run in the background (a shell's `&`, nohup)
            // has SIGINT ignored, and the program keeps an ignored SIGINT ignored.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            close(fds[0]);
            dup2(fds[1], 2);
            close(fds[1]);
            // Nothing of the caller's stays open in the child.
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            close(null);
            for (const auto& [name, value] : env) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        err_ = fds[0];
        fcntl(err_, F_SETFL, O_NONBLOCK);
        return pid_ > 0;
    }

    // Reads what stderr has so far.
    const std::string& Stderr() {
        char buffer[4096];
        ssize_t n;
        while (err_ >= 0 && (n = read(err_, buffer, sizeof buffer)) > 0)
            stderr_.append(buffer, static_cast<size_t>(n));
        return stderr_;
    }

    // Waits for the end; the exit code, -1 when it had to be killed (or died of a signal).
    int Wait(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (pid_ > 0) {
            Stderr();
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                Stderr();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > end) {
                Kill();
                return -1;
            }
            usleep(10000);
        }
        return -1;
    }

    bool Running() {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }

    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    ~ChildProcess() {
        Kill();
        if (err_ >= 0)
            close(err_);
    }

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string stderr_;
};

inline std::string ProgramPath() {
    return std::string(QHD_BIN_DIR) + "/quentaHD";
}

} // namespace apptest
