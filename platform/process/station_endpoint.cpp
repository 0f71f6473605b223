#include "platform/process/station_endpoint.h"

#include "platform/window/window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

int DatagramSocket() { return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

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
    Datagram d{kMagic, msg, w, l};
    // A post never waits: a full queue loses the post, as a full window queue does.
    ssize_t n = sendto(fd, &d, sizeof(d), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), len);
    close(fd);
    return n == static_cast<ssize_t>(sizeof(d));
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
