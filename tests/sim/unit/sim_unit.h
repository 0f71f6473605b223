#pragma once
// A simulated DSP unit: the unit side of the link packets (acknowledgements, replies in
// packets paced by NextPacket, RepeatPacket, AbortTransfer, the no-acknowledgement mode) and
// the WiFi module's letter commands, with faults to inject. SimUnit is pure byte work;
// SimUnitTcpServer and SimUnitHidDevice put it on TCP loopback and on a fake HID device.

#include "platform/hid/hid.h"
#include "platform/net/net.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class UnitFault {
    BadHeaderCheck,  // header check bits wrong
    BadSum,          // payload sum wrong
    Silence,         // the packet is not sent
    ShortPacket,     // only the first 4 bytes are sent
    DuplicatePacket, // the packet is sent twice
    PeerClose,       // the connection is closed (the HID device unplugged) instead
    BreakOff,        // a reply of several packets stops after its first packet
};

// What the unit reports about itself; tests set it.
struct UnitState {
    uint8_t statusFlags = 0; // 0xF2 byte 1: bit 0 boot loader, bits 1-3 memory ...
    std::array<uint16_t, 4> firmwareVersion{1, 2, 0, 330};
    std::array<uint16_t, 4> imageVersion{1, 0, 0, 1};
    std::string serial = "SIM00000000001";
    uint8_t type = 1;
    std::array<uint8_t, 20> channelStatus{}; // 0xD4 reply bytes 1-20
    // The WiFi module's information ("P").
    std::array<uint16_t, 4> moduleVersion{1, 0, 3, 7};
    plat::net::Ipv4 moduleAddress{127, 0, 0, 1};
    uint8_t moduleState = 2;
    std::string networkName = "DIRECT-GO-SIM";
    std::string networkKey = "simkey0001";
};

class SimUnit {
public:
    // Returns the reply message of a request (byte 0 the opcode); empty: the unit stays silent.
    // Handlers run under the unit's lock: they may read State() but call no other member.
    using Handler = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)>;

    SimUnit();

    // Adds or replaces the answer to an opcode.
    void SetHandler(uint8_t opcode, Handler handler);
    // The answer to an opcode now (empty when none), so that a new one can wrap it.
    Handler GetHandler(uint8_t opcode) const;
    // The unit's state; change it through UpdateState while a PC is connected.
    UnitState& State() { return state_; }
    void UpdateState(const std::function<void(UnitState&)>& change);

    // Bytes from the PC over a stream (TCP): framed blocks and letter commands, in any split.
    // Returns the blocks to write back, each in one write.
    std::vector<std::vector<uint8_t>> Feed(const uint8_t* data, size_t length);
    // One HID output report (report id first).
    std::vector<std::vector<uint8_t>> FeedReport(const uint8_t* data, size_t length);

    // Packets sent over TCP are padded to 64 bytes when set, else they end after their sum.
    void SetPadTo64(bool on) { padTo64_ = on; }
    // `count` packets the unit sends suffer the fault, after `after` good ones.
    void InjectFault(UnitFault fault, int count = 1, int after = 0);
    // The next command is answered with this one error byte instead of its reply.
    void InjectErrorReply(uint8_t errorByte);
    // Set when a PeerClose fault fired; the front end closes the medium and clears it.
    bool TakeCloseRequest();

    // What the unit received: whole request messages and letter commands, and control bytes.
    std::vector<std::vector<uint8_t>> Requests() const;
    std::vector<uint8_t> Controls() const;
    int PacketsReceived() const;
    bool NoAckMode() const;
    // The stored blocks of the multi-packet write 0x84, by address byte.
    std::vector<uint8_t> StoredBlock(uint8_t address) const;

private:
    std::vector<std::vector<uint8_t>> OnPacket(const uint8_t* packet, size_t length, bool hid);
    std::vector<std::vector<uint8_t>> OnMessage(const std::vector<uint8_t>& message, bool hid);
    std::vector<std::vector<uint8_t>> OnLetter(const std::vector<uint8_t>& request);
    std::vector<uint8_t> HandleRequest(const std::vector<uint8_t>& request);
    void EmitPacket(std::vector<std::vector<uint8_t>>& out, const uint8_t* payload, size_t length,
                    uint32_t index, bool first, bool hid);
    void EmitReplyPacket(std::vector<std::vector<uint8_t>>& out, bool hid);
    void InstallDefaults();

    mutable std::mutex mutex_;
    UnitState state_;
    std::map<uint8_t, Handler> handlers_;
    std::map<uint8_t, std::vector<uint8_t>> stored_;
    bool padTo64_ = false;
    bool noAck_ = false;
    std::vector<uint8_t> stream_;

    // Request being assembled.
    std::vector<uint8_t> assembling_;
    int64_t lastIndex_ = -1;
    // Reply being sent.
    std::vector<uint8_t> reply_;
    size_t replyOffset_ = 0; // start of the packet last sent
    size_t replyLength_ = 0; // its payload length
    uint32_t replyIndex_ = 0;
    bool replyActive_ = false;
    bool breakOff_ = false;

    struct PendingFault {
        UnitFault fault;
        int count;
        int after;
    };
    std::vector<PendingFault> faults_;
    int errorReply_ = -1;
    bool closeRequested_ = false;

    std::vector<std::vector<uint8_t>> requests_;
    std::vector<uint8_t> controls_;
    int packetsReceived_ = 0;
};

// Serves one PC at a time on a loopback TCP port (23000 unless given), on 127.0.0.1 unless
// another loopback address is given (so simulated units can share the port side by side).
class SimUnitTcpServer {
public:
    explicit SimUnitTcpServer(SimUnit& unit);
    ~SimUnitTcpServer();
    // Port 0 picks a free one. false when the address and port cannot be had.
    bool Start(uint16_t port = 23000, const plat::net::Ipv4& address = {127, 0, 0, 1});
    void Stop();
    uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }

private:
    void Run();

    SimUnit& unit_;
    std::unique_ptr<plat::net::TcpListener> listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    uint16_t port_ = 0;
    std::thread thread_;
};

// The unit as a fake HID device with the unit's hardware id.
class SimUnitHidDevice {
public:
    explicit SimUnitHidDevice(SimUnit& unit,
                              std::vector<std::string> hardwareIds = {"HID\\VID_04D8&PID_F332&REV_0100"});
    ~SimUnitHidDevice();
    void Unplug();
    std::string Path() const;

private:
    struct Endpoint;
    std::shared_ptr<Endpoint> endpoint_;
    std::shared_ptr<plat::hid::FakeHandle> handle_;
};

} // namespace sim
