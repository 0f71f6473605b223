#pragma once
// A JACK server of the test's own on the dummy backend, ended however the test ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#if __has_include(<jack/jack.h>)
#include <jack/jack.h>
#define QHD_TEST_JACK_CLIENT 1
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class DummyJackServer {
public:
    // timeoutMs > 0: the server runs synchronously, each cycle waiting up to that long for every
    // client to finish, so that a machine too loaded to keep time slows the graph down instead of
    // having cycles run without a late client (which shifts periods even between JACK's own
    // example clients). 0: the server's own asynchronous default. realtime: the server and its
    // clients' process threads ask for real-time scheduling, as JACK is normally run; where the
    // system refuses it, they run as without.
    explicit DummyJackServer(int period = 128, int timeoutMs = 0, bool realtime = false) {
        if (!ClaimName())
            return;
        std::string frames = std::to_string(period), timeout = std::to_string(timeoutMs);
        const std::string& name = name_;
        pid_ = fork();
        if (pid_ == 0) {
            // The server holds its name as long as it runs, past a test that ends first.
            fcntl(lock_, F_SETFD, 0);
            // The server ends with the test, even one that crashes, and ends cleanly: a killed
            // server keeps its place in libjack's machine-wide table of at most 8 servers.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            // The server's chatter (every dummy-cycle overrun) stays out of the test's output.
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            const char* scheduling = realtime ? "--realtime" : "--no-realtime";
            if (timeoutMs > 0)
                execlp("jackd", "jackd", scheduling, "-S", "-t", timeout.c_str(), "-n", name.c_str(), "-d",
                       "dummy", "-r", "48000", "-p", frames.c_str(), static_cast<char*>(nullptr));
            else
                execlp("jackd", "jackd", scheduling, "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p",
                       frames.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~DummyJackServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (lock_ >= 0)
            close(lock_);
    }
    DummyJackServer(const DummyJackServer&) = delete;
    DummyJackServer& operator=(const DummyJackServer&) = delete;
    bool Running() const {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }

#ifdef QHD_TEST_JACK_CLIENT
    // The server takes a moment to come up: its request socket is waited for, then a client of
    // the test's own is tried until it connects, for at most about 20 s. Each first client of a
    // process starts libjack's message thread, which libjack gives up on (and then crashes in)
    // when a loaded machine starts it late: clients are tried only once the server listens.
    bool Answers() const {
        std::string socket = "/dev/shm/jack_" + name_ + "_" + std::to_string(getuid()) + "_0";
        for (int i = 0; i < 100 && Running() && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < 100 && Running(); ++i) {
            jack_status_t status;
            if (jack_client_t* c =
                    jack_client_open(UniqueName("probe").c_str(),
                                     static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                     name_.c_str())) {
                jack_client_close(c);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
#endif
    // Empty when no name of the pool came free in time; the server then never runs.
    const std::string& name() const {
        return name_;
    }
    // Ends the server as a crash would, without its clean-up, and waits until it is gone.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // libjack keeps a machine-wide table of at most 8 servers and gives a killed server's entry
    // only to the next server of the same name: servers named per test would fill it for good
    // after 8 kills, and no JACK server of anyone could start. Test servers take their names
    // from this pool instead, each held by a lock (flock) that both the test and its server hold,
    // so a name is reused only once neither lives, and never take more than this many entries.
    static constexpr int kPoolNames = 6;

    // A client name no other test or process shares. libjack names a client's notification
    // socket by the client's name and user alone, whatever its server: two clients of one name on
    // two servers take each other's socket, and one fails to open.
    static std::string UniqueName(const std::string& tag) {
        static std::atomic<int> clients{0};
        return "qhd-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(clients++);
    }
    static bool Installed() {
        return std::system("command -v jackd > /dev/null 2>&1") == 0;
    }

private:
    // Waits for a free name of the pool for at most 2 minutes, well inside a test's time-out:
    // tests of other worktrees and users may hold them all for a while.
    bool ClaimName() {
        std::string user = std::to_string(getuid());
        for (int tries = 0; tries < 1200; ++tries) {
            for (int k = 0; k < kPoolNames; ++k) {
                // Beside libjack's table, so that the lock reaches exactly the servers that share it.
                std::string path = "/dev/shm/qhd-jackd-" + user + "-" + std::to_string(k) + ".lock";
                int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0)
                    continue;
                if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    lock_ = fd;
                    name_ = "qhd-test-" + std::to_string(k);
                    // A killed server of this name leaves its request socket: gone, it cannot
                    // pass for the new server before that one listens.
                    unlink(("/dev/shm/jack_" + name_ + "_" + user + "_0").c_str());
                    return true;
                }
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string name_;
    pid_t pid_ = -1;
    int lock_ = -1;
};
