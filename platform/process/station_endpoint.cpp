#include "platform/process/station_endpoint.h"

#include "platform/window/window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {

// Datagram layout, little-endian as the machine is: magic, message, wParam, lParam.
constexpr uint32_t kMagic = 0x51484450; // "PDHQ"
struct Datagram {
    uint32_t magic;
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
};
static_assert(sizeof(Datagram) == 24);

// Abstract socket names need no file and vanish with the socket, like the process.
socklen_t AddressOf(uint32_t token, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    char name[64];
    int n = std::snprintf(name, sizeof(name), "qhd.station.%08x", token);
    std::memcpy(addr->sun_path + 1, name, static_cast<size_t>(n));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

int DatagramSocket() {
    return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

// How long a post waits for room in a full queue. A window whose reader let a post wait that
// long (its process stopped or hung) is not waited for again for a while: posts to it then
// fail at once, as posts to a full queue do, and a sender holding the station registry's lock
// is not held up post after post.
constexpr int kRoomWaitMs = 1000;
constexpr auto kStuckGrace = std::chrono::seconds(5);

struct StuckReader {
    uint32_t token = 0;
    std::chrono::steady_clock::time_point since;
};
std::mutex g_stuckLock;
StuckReader g_stuck[8];

bool RecentlyStuck(uint32_t token) {
    std::lock_guard<std::mutex> lock(g_stuckLock);
    const auto now = std::chrono::steady_clock::now();
    for (const StuckReader& s : g_stuck)
        if (s.token == token && now - s.since < kStuckGrace)
            return true;
    return false;
}

void MarkStuck(uint32_t token) {
    std::lock_guard<std::mutex> lock(g_stuckLock);
    StuckReader* oldest = &g_stuck[0];
    for (StuckReader& s : g_stuck) {
        if (s.token == token) {
            oldest = &s;
            break;
        }
        if (s.since < oldest->since)
            oldest = &s;
    }
    *oldest = {token, std::chrono::steady_clock::now()};
}

} // namespace

std::unique_ptr<StationEndpoint> StationEndpoint::Open(Hwnd window, std::vector<uint32_t> accepted) {
    if (!IsWindow(window))
        return nullptr;
    std::unique_ptr<StationEndpoint> e(new StationEndpoint);
    e->window_ = window;
    e->accepted_ = std::move(accepted);
    e->fd_ = DatagramSocket();
    if (e->fd_ < 0)
        return nullptr;
    int on = 1;
    if (setsockopt(e->fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0)
        return nullptr;
    // The process id makes a readable first choice; a clash (a second endpoint in this
    // process) falls back to random tokens with the top bit set, which no pid has.
    std::random_device rd;
    uint32_t token = static_cast<uint32_t>(getpid());
    for (int attempt = 0; attempt < 64; ++attempt) {
        sockaddr_un addr;
        socklen_t len = AddressOf(token, &addr);
        if (token != 0 && bind(e->fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
            e->token_ = token;
            break;
        }
        if (token != 0 && errno != EADDRINUSE)
            return nullptr;
        token = rd() | 0x80000000u;
    }
    if (e->token_ == 0)
        return nullptr;
    if (pipe2(e->stopPipe_, O_CLOEXEC) != 0)
        return nullptr;
    e->reader_ = std::thread([p = e.get()] { p->Receive(); });
    return e;
}

StationEndpoint::~StationEndpoint() {
    if (reader_.joinable()) {
        char b = 1;
        ssize_t ignored = write(stopPipe_[1], &b, 1);
        (void)ignored;
        reader_.join();
    }
    for (int fd : {fd_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0)
            close(fd);
}

void StationEndpoint::Receive() {
    const uid_t me = geteuid();
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        Datagram d{};
        iovec iov{&d, sizeof(d)};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof(control);
        ssize_t n = recvmsg(fd_, &mh, MSG_DONTWAIT);
        if (n < 0)
            continue;
        const ucred* cred = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
                cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        // Anyone on the computer can reach an abstract socket: take posts only from our
        // own user, in the exact form, and of the accepted numbers.
        if (!cred || cred->uid != me || n != static_cast<ssize_t>(sizeof(d)) || (mh.msg_flags & MSG_TRUNC) ||
            d.magic != kMagic)
            continue;
        if (!accepted_.empty() && std::find(accepted_.begin(), accepted_.end(), d.msg) == accepted_.end())
            continue;
        PostMessage(window_, d.msg, d.wParam, d.lParam);
    }
}

bool PostToStation(uint32_t token, uint32_t msg, WParam w, LParam l) {
    if (token == 0)
        return false;
    int fd = DatagramSocket();
    if (fd < 0)
        return false;
    sockaddr_un addr;
    socklen_t len = AddressOf(token, &addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        close(fd);
        return false;
    }
    Datagram d{kMagic, msg, w, l};
    // The socket queue holds only max_dgram_qlen (10) datagrams where a window queue holds
    // thousands: a burst (a station freeing a full table posts a death for each slot) must
    // wait for the reader rather than lose posts. Connected, poll tells when there is room.
    const bool mayWait = !RecentlyStuck(token);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoomWaitMs);
    bool sent = false;
    for (;;) {
        if (send(fd, &d, sizeof(d), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(d))) {
            sent = true;
            break;
        }
        if (errno == EINTR)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (errno != EAGAIN || !mayWait || left.count() <= 0) {
            if (errno == EAGAIN && mayWait)
                MarkStuck(token);
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left.count()) + 1);
    }
    close(fd);
    return sent;
}

bool IsStationAlive(uint32_t token) {
    if (token == 0)
        return false;
    int fd = DatagramSocket();
    if (fd < 0)
        return false;
    sockaddr_un addr;
    socklen_t len = AddressOf(token, &addr);
    bool alive = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    close(fd);
    return alive;
}

} // namespace plat
