#pragma once
// The link layer of one connection to a unit. Transact runs on the caller's thread: it waits
// its turn behind the transactions before it, cuts the request into packets (or, for the WiFi
// module, writes it as it is), and checks and collects the reply by waiting on the medium
// itself, so each reply packet costs one wake-up of the waiting caller and no thread hand-off.

#include "device/device_link.h"
#include "device/link_clock.h"
#include "device/link_status.h"
#include "platform/net/net.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

// Time-outs of the callers, in milliseconds.
constexpr uint32_t kCommandTimeoutMs = 5000;
constexpr uint32_t kFirmwareBlockTimeoutMs = 15000;
constexpr uint32_t kStoreSettingsTimeoutMs = 40000;
constexpr uint32_t kInfiniteTimeoutMs = 500000000;

// Transact's result when its wait could not be made.
constexpr int kWaitFailed = -1;

// One transaction in its run.
struct LinkTransaction {
    uint32_t sequence = 0;
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply; // zero-filled, expected reply size
    bool noReply = false;
    int outcome = Ok; // the worker's own result
    uint32_t timeoutMs = 0;
    int socket = 0;
    int kind = 0;
    bool raw = false;
    uint8_t source = 0;
    uint8_t destination = 0;
};

// One network adapter as the unit search sees it.
struct AdapterRecord {
    std::string description;
    std::vector<plat::net::Ipv4> addresses;
    std::vector<plat::net::Ipv4> masks;
    std::array<uint8_t, 6> hardwareAddress{};
    plat::net::Ipv4 gateway{};
    plat::net::Ipv4 dhcpServer{};
    bool wlanMatch = false;
};

// Where the unit was found: its WiFi module's address and port, and the PC's own address.
struct UnitAddress {
    plat::net::Ipv4 local{};
    plat::net::Ipv4 unit{};
    uint16_t port = 0;
};

// The prefix of the network name of the unit's WiFi module.
constexpr const char* kUnitNetworkPrefix = "DIRECT-GO";

class LinkSession {
public:
    // A session on the given time base.
    explicit LinkSession(LinkClock& clock = SystemLinkClock());
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Runs one transaction; returns a LinkStatus (0, 3, 4, 6, 39..42, 258) or kWaitFailed.
    // The reply reaches the caller only through copyOut, which holds replyLength bytes.
    // Concurrent callers take turns in the order they called; each one's time-out runs from
    // its turn, and one that outlasts it returns Timeout once its run has ended.
    int Transact(int kind, int socket, int destination, std::vector<uint8_t> request, size_t replyLength,
                 uint8_t expected, bool noReply, uint8_t* copyOut, bool log, uint32_t timeoutMs, int reserved,
                 bool raw);
    // A one-byte request; 5000 ms, or the infinite time-out when that is set.
    int TransactOpcode(int kind, int socket, int destination, uint8_t opcode, size_t replyLength,
                       uint8_t expected, bool noReply, uint8_t* copyOut, int reserved, bool raw);

    bool IsOpen() const;
    bool OpenUsb();
    UsbOpenFailure LastUsbOpenFailure() const { return link_.LastUsbOpenFailure(); }
    // Connects to the unit; the connection handle or -1.
    int OpenTcp(const plat::net::Ipv4& local, const UnitAddress& address);
    void CloseLink();
    int CloseSocket(int socket);

    // Looks for a connected wireless interface that sees the unit's network and takes its
    // adapter's gateway as the unit; sends nothing. 1 and the address when found, else 0.
    int FindUnitAddress(UnitAddress* out);
    // Adds the description of each connected wireless interface (with requireNetwork: that
    // sees a network whose name begins kUnitNetworkPrefix); -1 without a wireless service.
    int ScanWlan(std::vector<std::string>* list, bool requireNetwork);
    // Fills the adapter list, marking adapters described like a listed wireless interface.
    int ListAdapters(const std::vector<std::string>& wlan);
    const std::vector<AdapterRecord>& Adapters() const { return adapters_; }

    // Every transaction waits kInfiniteTimeoutMs (the service configuration's choice).
    void SetInfiniteTimeout(bool on) { infiniteTimeout_ = on; }
    // Receives the link trace lines.
    void SetTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }
    DeviceLink& Link() { return link_; }
    LinkClock& Clock() { return clock_; }
    // Transactions queued so far (the next sequence number).
    uint32_t SequenceCounter() const { return sequence_.load(); }

private:
    int RunFramed(LinkTransaction& t);
    int RunRaw(LinkTransaction& t);
    // Closed, or ended by the peer: nobody will answer.
    bool MediumGone() const;
    // Adds the bytes that come within the wait (one slice of the clock up to the deadline).
    void ReceiveUntil(uint8_t* buffer, size_t size, size_t* have, int64_t deadlineUs);
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    LinkClock& clock_;
    DeviceLink link_;
    std::function<void(const std::string&)> trace_;
    bool infiniteTimeout_ = false;
    std::vector<AdapterRecord> adapters_;

    // Turns of the callers: a ticket each, served in order.
    std::mutex turnMutex_;
    std::condition_variable turnCv_;
    std::atomic<uint32_t> sequence_{0};
    uint32_t serving_ = 0;
    int waiting_ = 0;
};

} // namespace device
