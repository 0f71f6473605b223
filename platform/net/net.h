#pragma once
// Sockets, network adapters and wireless interfaces.
// Backends: POSIX sockets; getifaddrs + /proc/net/route for adapters; nl80211 (libnl) for the
// wireless interfaces. Adapters and wireless interfaces can be replaced by a fake list for tests,
// or by the stand-in WLAN that QHD_STANDIN_WLAN describes (wlan_standin.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat::net {

// An IPv4 address as the four numbers of its dotted text, in text order.
using Ipv4 = std::array<uint8_t, 4>;

std::string FormatIpv4(const Ipv4& address);
// Parses dotted text ("239.1.2.3"); false for anything else.
bool ParseIpv4(const std::string& text, Ipv4* address);

// A connected or connecting TCP stream. The descriptor is closed only by the destructor, so a
// thread holding a shared_ptr never sees its descriptor reused; Shutdown wakes such a thread.
class TcpSocket {
public:
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // New IPv4 stream socket; null with *error (errno) set on failure.
    static std::shared_ptr<TcpSocket> Create(int* error = nullptr);

    // Binds to a local address and port; with reuse the address may be in TIME_WAIT. 0 or errno.
    int Bind(const Ipv4& local, uint16_t port, bool reuseAddress);
    // Connects with a time-out; 0, or errno (ECONNREFUSED, ETIMEDOUT ...).
    int Connect(const Ipv4& address, uint16_t port, int timeoutMs);

    // 1 ready, 0 not within the time-out, -1 socket error.
    int WaitReadable(int timeoutUs);
    int WaitWritable(int timeoutUs);
    // Bytes that a receive would return now without blocking; -1 on error.
    int BytesWaiting();
    // Bytes received, 0 when the peer has closed its side, -1 on error.
    int Receive(uint8_t* buffer, size_t size);
    // Bytes sent (never raises SIGPIPE), -1 on error.
    int Send(const uint8_t* data, size_t length);
    // Sends everything or fails (-1); for the peers of tests and simulators.
    int SendAll(const uint8_t* data, size_t length);

    // Ends both directions; blocked waits return at once. The descriptor stays reserved.
    void Shutdown();
    // A number naming this connection; unique while the object lives.
    int Handle() const { return fd_; }

private:
    explicit TcpSocket(int fd) : fd_(fd) {}
    friend class TcpListener;
    int fd_;
};

// A listening TCP socket (simulated peers).
class TcpListener {
public:
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on address:port (port 0 picks a free one); null with *error set on failure.
    static std::unique_ptr<TcpListener> Listen(const Ipv4& address, uint16_t port, int* error = nullptr);
    uint16_t Port() const { return port_; }
    // Waits up to timeoutMs for a connection; null on time-out, error or after Shutdown.
    std::shared_ptr<TcpSocket> Accept(int timeoutMs);
    void Shutdown();

private:
    TcpListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
    int fd_;
    uint16_t port_;
};

// A UDP socket for multicast groups.
class UdpSocket {
public:
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    static std::shared_ptr<UdpSocket> Create(int* error = nullptr);
    int Bind(const Ipv4& local, uint16_t port, bool reuseAddress);
    // Joins a group on the interface with the given local address. 0 or errno.
    int JoinGroup(const Ipv4& group, const Ipv4& interfaceAddress);
    int SetMulticastTtl(int ttl);
    // Sends group datagrams out of the interface with this local address.
    int SetMulticastInterface(const Ipv4& interfaceAddress);
    int SetMulticastLoop(bool on);
    int SetSendBuffer(int bytes);
    // Datagram to address:port without routing (stays on the local link). Bytes sent or -1.
    int SendTo(const uint8_t* data, size_t length, const Ipv4& address, uint16_t port, bool dontRoute);
    int WaitReadable(int timeoutUs);
    // One datagram (cut to size); -1 on error.
    int ReceiveFrom(uint8_t* buffer, size_t size, Ipv4* from = nullptr, uint16_t* fromPort = nullptr);
    uint16_t LocalPort() const;
    void Shutdown();

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_;
};

// One network adapter with its IPv4 configuration.
struct Adapter {
    std::string name;        // kernel interface name
    std::string description; // what a wireless interface's description is compared with
    std::vector<Ipv4> addresses;
    std::vector<Ipv4> masks; // one per address
    std::array<uint8_t, 6> hardwareAddress{};
    size_t hardwareAddressLength = 0;
    Ipv4 gateway{};    // first default gateway, 0.0.0.0 when none
    Ipv4 dhcpServer{}; // 0.0.0.0: not known to the kernel
};

// A wireless interface as the kernel reports it.
struct WlanInterface {
    std::string name;
    std::string description; // equals the Adapter description of the same interface
    bool connected = false;
    std::string connectedNetwork;               // name (SSID) of the network it is connected to
    std::vector<std::string> availableNetworks; // names in the kernel's last scan results
};

// Adapters in the kernel's interface order (interfaces without IPv4 are listed too).
std::vector<Adapter> ListAdapters();

// Wireless interfaces; nullopt when the wireless service (nl80211) cannot be reached.
std::optional<std::vector<WlanInterface>> ListWlanInterfaces();

// ---- fake backend (tests) ----

struct FakeNetwork {
    std::vector<Adapter> adapters;
    // nullopt: the wireless service is unavailable.
    std::optional<std::vector<WlanInterface>> wlan = std::vector<WlanInterface>{};
};

// While set, ListAdapters and ListWlanInterfaces answer from this description.
void SetFakeNetwork(std::optional<FakeNetwork> network);

} // namespace plat::net
