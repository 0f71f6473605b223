/*
 * Wraps the kernel's IPv4 sockets: each object owns one descriptor, which its destructor closes.
 * Waiting and transferring are separate steps: the wait methods share one ppoll helper and return
 * 1 for ready, 0 for a time-out and -1 for failure, while receives and stream sends do not block,
 * so callers wait first and transfer afterwards. Bind, Connect and the option setters return 0 or
 * an errno value. Address reuse has to be set before bind, and accepted connections use the same
 * class as outgoing ones.
 */
#include "platform/net/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::net {

namespace {

sockaddr_in MakeAddress(const Ipv4& address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    in_addr_t raw = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&raw);
    for (int i = 0; i < 4; ++i)
        bytes[i] = address[i];
    sa.sin_addr.s_addr = raw;
    return sa;
}

Ipv4 FromAddress(const sockaddr_in& sa) {
    Ipv4 out{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&sa.sin_addr.s_addr);
    for (int i = 0; i < 4; ++i)
        out[i] = bytes[i];
    return out;
}

// Poll with a microsecond time-out; poll() itself only takes milliseconds.
int WaitFd(int fd, short events, int timeoutUs) {
    pollfd p{fd, events, 0};
    // The time-out is split into seconds and nanoseconds: 2500000 us gives 2 s and 500000 * 1000 =
    // 500000000 ns. A negative value passes a null pointer instead, which waits without limit.
    timespec ts{timeoutUs / 1000000, static_cast<long>(timeoutUs % 1000000) * 1000};
    int r;
    do {
        r = ppoll(&p, 1, timeoutUs < 0 ? nullptr : &ts, nullptr);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (r == 0)
        return 0;
    if (p.revents & POLLNVAL)
        return -1;
    // A hang-up or error is "ready": the following call reports what happened.
    return 1;
}

int SetReuse(int fd) {
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 0 : errno;
}

} // namespace

std::string FormatIpv4(const Ipv4& a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

bool ParseIpv4(const std::string& text, Ipv4* address) {
    in_addr raw{};
    // inet_pton accepts four-part dotted decimal and returns 1 only on success; *address keeps its
    // old value when the text is refused.
    if (inet_pton(AF_INET, text.c_str(), &raw) != 1)
        return false;
    std::memcpy(address->data(), &raw.s_addr, 4);
    return true;
}

// ---- TCP ----

TcpSocket::~TcpSocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::shared_ptr<TcpSocket> TcpSocket::Create(int* error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    return std::shared_ptr<TcpSocket>(new TcpSocket(fd));
}

int TcpSocket::Bind(const Ipv4& local, uint16_t port, bool reuseAddress) {
    if (reuseAddress) {
        if (int e = SetReuse(fd_))
            return e;
    }
    sockaddr_in sa = MakeAddress(local, port);
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

int TcpSocket::Connect(const Ipv4& address, uint16_t port, int timeoutMs) {
    sockaddr_in sa = MakeAddress(address, port);
    // Non-blocking mode makes connect return EINPROGRESS at once, so the wait can be bounded by
    // timeoutMs; the saved flags are put back before returning, whatever the outcome.
    int flags = fcntl(fd_, F_GETFL);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    int result = 0;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        result = errno;
        if (result == EINPROGRESS) {
            int ready = WaitFd(fd_, POLLOUT, timeoutMs * 1000);
            if (ready == 0) {
                result = ETIMEDOUT;
            } else {
                // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for
                // connected, otherwise an errno value such as ECONNREFUSED, which getsockopt
                // writes straight into result.
                socklen_t len = sizeof result;
                if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &result, &len) != 0)
                    result = errno;
            }
        }
    }
    fcntl(fd_, F_SETFL, flags);
    if (result == 0) {
        // Packets are small request/answer blocks: send each at once.
        int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return result;
}

int TcpSocket::WaitReadable(int timeoutUs) {
    return WaitFd(fd_, POLLIN, timeoutUs);
}
int TcpSocket::WaitWritable(int timeoutUs) {
    return WaitFd(fd_, POLLOUT, timeoutUs);
}

int TcpSocket::BytesWaiting() {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
}

int TcpSocket::Receive(uint8_t* buffer, size_t size) {
    ssize_t n;
    do {
        // MSG_DONTWAIT makes this one call non-blocking although the socket itself is blocking.
        // With a non-zero size, 0 means that the peer has closed its side, while nothing waiting
        // gives -1 with errno EAGAIN.
        n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

int TcpSocket::Send(const uint8_t* data, size_t length) {
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which by default ends the process.
        n = ::send(fd_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // A full send buffer counts as 0 bytes sent, not as a failure, so SendAll can wait and try
    // again.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return n < 0 ? -1 : static_cast<int>(n);
}

int TcpSocket::SendAll(const uint8_t* data, size_t length) {
    size_t done = 0;
    // Each round sends what the kernel accepts: of 3000 bytes, a first Send taking 2000 leaves
    // done at 2000, and the next one starts there with 1000. A wait that times out after one
    // second is no error; the loop goes on until everything is sent or a call fails.
    while (done < length) {
        if (WaitWritable(1000000) < 0)
            return -1;
        int n = Send(data + done, length - done);
        if (n < 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

void TcpSocket::Shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

TcpListener::~TcpListener() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<TcpListener> TcpListener::Listen(const Ipv4& address, uint16_t port, int* error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    // errno comes in as an argument, so it is read before close can overwrite it.
    auto fail = [&](int e) -> std::unique_ptr<TcpListener> {
        if (error)
            *error = e;
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    };
    if (fd < 0)
        return fail(errno);
    SetReuse(fd);
    sockaddr_in sa = MakeAddress(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0)
        return fail(errno);
    // Port 0 lets the kernel choose, so the bound port is read back and stored with the listener.
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return fail(errno);
    return std::unique_ptr<TcpListener>(new TcpListener(fd, ntohs(sa.sin_port)));
}

std::shared_ptr<TcpSocket> TcpListener::Accept(int timeoutMs) {
    if (WaitFd(fd_, POLLIN, timeoutMs * 1000) <= 0)
        return nullptr;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return std::shared_ptr<TcpSocket>(new TcpSocket(fd));
}

void TcpListener::Shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

// ---- UDP ----

UdpSocket::~UdpSocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::shared_ptr<UdpSocket> UdpSocket::Create(int* error) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    return std::shared_ptr<UdpSocket>(new UdpSocket(fd));
}

int UdpSocket::Bind(const Ipv4& local, uint16_t port, bool reuseAddress) {
    if (reuseAddress) {
        if (int e = SetReuse(fd_))
            return e;
    }
    sockaddr_in sa = MakeAddress(local, port);
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

int UdpSocket::JoinGroup(const Ipv4& group, const Ipv4& interfaceAddress) {
    ip_mreq req{};
    req.imr_multiaddr = MakeAddress(group, 0).sin_addr;
    req.imr_interface = MakeAddress(interfaceAddress, 0).sin_addr;
    return setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0 ? 0 : errno;
}

int UdpSocket::SetMulticastTtl(int ttl) {
    unsigned char value = static_cast<unsigned char>(ttl);
    return setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) == 0 ? 0 : errno;
}

int UdpSocket::SetMulticastInterface(const Ipv4& interfaceAddress) {
    in_addr raw = MakeAddress(interfaceAddress, 0).sin_addr;
    return setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &raw, sizeof raw) == 0 ? 0 : errno;
}

int UdpSocket::SetMulticastLoop(bool on) {
    unsigned char value = on ? 1 : 0;
    return setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0 ? 0 : errno;
}

int UdpSocket::SetSendBuffer(int bytes) {
    return setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 ? 0 : errno;
}

int UdpSocket::SendTo(const uint8_t* data, size_t length, const Ipv4& address, uint16_t port,
                      bool dontRoute) {
    sockaddr_in sa = MakeAddress(address, port);
    ssize_t n = ::sendto(fd_, data, length, (dontRoute ? MSG_DONTROUTE : 0) | MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return n < 0 ? -1 : static_cast<int>(n);
}

int UdpSocket::WaitReadable(int timeoutUs) {
    return WaitFd(fd_, POLLIN, timeoutUs);
}

int UdpSocket::ReceiveFrom(uint8_t* buffer, size_t size, Ipv4* from, uint16_t* fromPort) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // One call takes one datagram, and bytes beyond size are lost. Here 0 is an empty datagram,
    // not a closed peer, and -1 also covers an empty queue.
    ssize_t n = ::recvfrom(fd_, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0)
        return -1;
    if (from)
        *from = FromAddress(sa);
    if (fromPort)
        *fromPort = ntohs(sa.sin_port);
    return static_cast<int>(n);
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Failure gives 0, and so does a socket that has no port yet.
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

void UdpSocket::Shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

} // namespace plat::net
