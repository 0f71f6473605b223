#include "platform/process/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace plat {
namespace {

// SIGHUP: the terminal the program was started from went away.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];

// What the handler may touch: the pipe's write end, and each signal's earlier handling.
std::atomic<int> g_wakeFd{-1};
struct sigaction g_previous[kCount];
bool g_replaced[kCount] = {};

void OnStopSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (const int fd = g_wakeFd.load(); fd >= 0)
        (void)!write(fd, &byte, 1);
    errno = saved;
}

void RestorePrevious() {
    for (size_t i = 0; i < kCount; ++i)
        if (g_replaced[i])
            sigaction(kSignals[i], &g_previous[i], nullptr);
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
    if (g_wakeFd.load() >= 0 || pipe2(wake_, O_CLOEXEC) != 0)
        return;
    // The handler must never block on a full pipe.
    fcntl(wake_[1], F_SETFL, fcntl(wake_[1], F_GETFL) | O_NONBLOCK);
    g_wakeFd = wake_[1];
    watcher_ = std::thread(&StopSignals::Watch, this);
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCount; ++i) {
        g_replaced[i] = false;
        if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0 || g_previous[i].sa_handler == SIG_IGN)
            continue;
        g_replaced[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
    installed_ = true;
}

StopSignals::~StopSignals() {
    if (!installed_) {
        for (int fd : wake_)
            if (fd >= 0)
                close(fd);
        return;
    }
    RestorePrevious();
    g_wakeFd = -1;
    // A zero byte is no signal: it ends the watcher.
    const unsigned char stop = 0;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    close(wake_[0]);
    close(wake_[1]);
}

void StopSignals::Watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(wake_[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == 0)
            return;
        int none = 0;
        if (received_.compare_exchange_strong(none, byte)) {
            RestorePrevious();
            if (onStop_)
                onStop_(byte);
        }
    }
}

} // namespace plat
