/*
 * Simulates a unit that speaks a packet protocol over TCP or HID, plus short letter commands on
 * the TCP stream. Feed cuts the byte stream into packets and letter requests, while FeedReport
 * takes one HID report as one packet. OnPacket checks and assembles packets, OnMessage finds the
 * handler for the finished request, and EmitPacket builds the outgoing blocks and applies queued
 * faults. Both feeds hold the unit's mutex throughout, so the steps below them must not lock
 * again. The TCP server and HID endpoint carry bytes, and they act on a close request after
 * sending the replies.
 */
#include "tests/sim/unit/sim_unit.h"

#include "device/link_packet.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim {

namespace {

// Exchanges the two nibbles: 'P' is 0x50 and gives 0x05. Letter commands and their short replies
// carry this as a check in the second byte.
uint8_t Swap(uint8_t b) {
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

void PutLe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Request lengths of the letter commands; 0 for letters the module does not know.
size_t LetterLength(const std::vector<uint8_t>& s) {
    switch (s[0]) {
    case 'P':
        return 11;
    case 'Q':
        return 46;
    case 'S':
    case 'T':
        return 36;
    case 'V':
    case 'Y':
    case 'Z':
        return 2;
    case 'X':
        return 4;
    case 'W':
        // This command carries its own length, low byte first: 0x10, 0x01 in bytes 4 and 5 mean
        // 272, so 280 bytes in all. Until six bytes are there, SIZE_MAX makes Feed wait for more.
        return s.size() >= 6 ? 8 + static_cast<size_t>(s[4] | (s[5] << 8)) : SIZE_MAX;
    default:
        return 0;
    }
}

constexpr uint8_t kOpSetNoAck = 0xE5;
constexpr uint8_t kOpWritePositionEq = 0x84;
constexpr uint8_t kOpReadPositionEq = 0x94;
constexpr size_t kPositionEqLength = 166;

} // namespace

SimUnit::SimUnit() {
    InstallDefaults();
}

// Handlers run with the mutex held, so they use state_ and stored_ directly; one that called a
// locking method such as UpdateState would deadlock. They read the state when the request comes,
// so later changes show in the next reply.
void SimUnit::InstallDefaults() {
    // Status and identity.
    handlers_[0xF2] = [this](const std::vector<uint8_t>&) {
        std::vector<uint8_t> r(33, 0);
        r[0] = 0x62;
        r[1] = state_.statusFlags;
        // The four firmware words fill bytes 2 to 9 and the image words bytes 10 to 17. The serial
        // is cut at 14 characters to end before the type byte at 32.
        for (size_t i = 0; i < 4; ++i) {
            PutLe16(r, 2 + 2 * i, state_.firmwareVersion[i]);
            PutLe16(r, 10 + 2 * i, state_.imageVersion[i]);
        }
        std::copy_n(state_.serial.begin(), std::min<size_t>(state_.serial.size(), 14), r.begin() + 18);
        r[32] = state_.type;
        return r;
    };
    handlers_[0xD4] = [this](const std::vector<uint8_t>&) {
        std::vector<uint8_t> r(21, 0);
        r[0] = 0x44;
        std::copy(state_.channelStatus.begin(), state_.channelStatus.end(), r.begin() + 1);
        return r;
    };
    // A block written in three packets and read back in three.
    handlers_[kOpWritePositionEq] = [this](const std::vector<uint8_t>& q) {
        if (q.size() != kPositionEqLength)
            return std::vector<uint8_t>{0x5F};
        // The block is kept with its address byte in front, 165 bytes in all, so the read handler
        // can copy it whole behind its reply opcode.
        stored_[q[1]].assign(q.begin() + 1, q.end());
        return std::vector<uint8_t>{device::kAckUpper};
    };
    handlers_[kOpReadPositionEq] = [this](const std::vector<uint8_t>& q) {
        // An address never written reads back as zeros with the address echoed.
        std::vector<uint8_t> r(kPositionEqLength, 0);
        r[0] = 0x04;
        if (q.size() >= 2) {
            auto it = stored_.find(q[1]);
            if (it != stored_.end())
                std::copy(it->second.begin(), it->second.end(), r.begin() + 1);
            else
                r[1] = q[1];
        }
        return r;
    };
}

void SimUnit::UpdateState(const std::function<void(UnitState&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The callback runs under the mutex and must not call the unit's locking methods.
    change(state_);
}

void SimUnit::SetHandler(uint8_t opcode, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[opcode] = std::move(handler);
}

SimUnit::Handler SimUnit::GetHandler(uint8_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handlers_.find(opcode);
    // Returns a copy, or an empty Handler that must be tested before it is called.
    return it == handlers_.end() ? Handler{} : it->second;
}

void SimUnit::InjectFault(UnitFault fault, int count, int after) {
    std::lock_guard<std::mutex> lock(mutex_);
    // BreakOff is a flag that waits for the next request for a further reply packet; count and
    // after do not apply to it. Other faults queue up, and only the front one acts. With count 1
    // and after 2, two packets go out unharmed and the third is hit.
    if (fault == UnitFault::BreakOff)
        breakOff_ = true;
    else
        faults_.push_back({fault, count, after});
}

void SimUnit::InjectErrorReply(uint8_t errorByte) {
    std::lock_guard<std::mutex> lock(mutex_);
    errorReply_ = errorByte;
}

bool SimUnit::TakeCloseRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reading clears the request, so one fault closes one connection.
    return std::exchange(closeRequested_, false);
}

std::vector<std::vector<uint8_t>> SimUnit::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<uint8_t> SimUnit::Controls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
}

int SimUnit::PacketsReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packetsReceived_;
}

bool SimUnit::NoAckMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return noAck_;
}

std::vector<uint8_t> SimUnit::StoredBlock(uint8_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = stored_.find(address);
    return it == stored_.end() ? std::vector<uint8_t>{} : it->second;
}

std::vector<std::vector<uint8_t>> SimUnit::Feed(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    // Incomplete input stays in stream_ for the next call, so a packet or command may arrive in
    // any number of pieces.
    stream_.insert(stream_.end(), data, data + length);
    for (;;) {
        if (stream_.empty())
            break;
        if (stream_[0] == 0x00) {
            // A framed block: report id 0, then the 64 packet bytes.
            if (stream_.size() < device::kFramedSize)
                break;
            // The packet is read in place, so its bytes may be erased only after OnPacket returns.
            auto replies = OnPacket(stream_.data() + 1, device::kPacketSize, false);
            out.insert(out.end(), replies.begin(), replies.end());
            stream_.erase(stream_.begin(), stream_.begin() + device::kFramedSize);
            continue;
        }
        if (stream_.size() < 2)
            break;
        size_t need = LetterLength(stream_);
        // Both the letter and its swapped copy must match, for instance 0x50 followed by 0x05.
        // Dropping a single byte lets the search find a command right behind stray data.
        if (need == 0 || stream_[1] != Swap(stream_[0])) {
            // Not a command start: drop a byte and look again.
            stream_.erase(stream_.begin());
            continue;
        }
        if (stream_.size() < need)
            break;
        std::vector<uint8_t> request(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(need));
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(need));
        auto replies = OnLetter(request);
        out.insert(out.end(), replies.begin(), replies.end());
    }
    return out;
}

std::vector<std::vector<uint8_t>> SimUnit::FeedReport(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing is buffered here: a short report or one with another id is dropped, and bytes beyond
    // the packet are ignored.
    if (length < 1 + device::kPacketSize || data[0] != 0x00)
        return {};
    return OnPacket(data + 1, device::kPacketSize, true);
}

// Packet indices count down to 0, so a three-packet message arrives as 2, 1, 0. Packets above 0
// are acknowledged, and index 0 hands the assembled message to OnMessage, whose reply takes the
// place of an acknowledgement.
std::vector<std::vector<uint8_t>> SimUnit::OnPacket(const uint8_t* p, size_t length, bool hid) {
    std::vector<std::vector<uint8_t>> out;
    ++packetsReceived_;
    device::PacketHeader h = device::ParseHeader(p);
    // A damaged packet is ignored: the PC's retry brings it again.
    if (h.destination != device::kUnitAddress || !h.checkOk || h.length > device::kMaxPayload ||
        5 + h.length + 1 > length || device::PayloadSum(p + 5, h.length) != p[5 + h.length])
        return out;
    const uint8_t* payload = p + 5;

    // A one-byte message with one of these values is taken as transfer control and never reaches a
    // handler.
    const bool control = h.length == 1 && h.index == 0 && h.first &&
                         (payload[0] == device::kNextPacket || payload[0] == device::kRepeatPacket ||
                          payload[0] == device::kAbortTransfer);
    // These bytes are no opcodes: outside a reply they are ignored.
    if (control) {
        // Logged before the active check, so Controls() also shows bytes that had no effect.
        controls_.push_back(payload[0]);
        if (!replyActive_)
            return out;
        if (payload[0] == device::kAbortTransfer) {
            replyActive_ = false;
        } else if (payload[0] == device::kNextPacket) {
            // The reply is dropped instead of continued: the host gets the packets sent so far and
            // then silence, even if it asks for a repeat.
            if (breakOff_) {
                breakOff_ = false;
                replyActive_ = false;
            } else if (replyIndex_ > 0) {
                // Advances by the length just sent. Every packet after the first is full, so only
                // the first can be short. Once the index is 0, a further request for the next
                // packet gets nothing.
                replyOffset_ += replyLength_;
                replyLength_ = device::kMaxPayload;
                --replyIndex_;
                EmitReplyPacket(out, hid);
            }
        } else {
            // A repeat leaves offset and index alone, so the same packet is built again.
            EmitReplyPacket(out, hid);
        }
        return out;
    }

    if (h.first) {
        // A first packet abandons both an unfinished reply and a half-assembled message.
        replyActive_ = false;
        assembling_.assign(payload, payload + h.length);
    } else if (static_cast<int64_t>(h.index) == lastIndex_) {
        // The PC missed our acknowledgement and sent the packet again: acknowledge, keep one copy.
        if (h.index > 0 && !noAck_) {
            uint8_t ack = device::kAckUpper;
            EmitPacket(out, &ack, 1, 0, true, hid);
        }
        return out;
    } else if (static_cast<int64_t>(h.index) == lastIndex_ - 1) {
        assembling_.insert(assembling_.end(), payload, payload + h.length);
    } else {
        // An index that skips a packet is dropped unanswered, leaving the assembled part as it
        // was.
        return out;
    }
    lastIndex_ = h.index;
    if (h.index > 0) {
        if (!noAck_) {
            uint8_t ack = device::kAckUpper;
            EmitPacket(out, &ack, 1, 0, true, hid);
        }
        return out;
    }
    // With -1 no continuation packet fits, so the next message has to begin with a first packet.
    lastIndex_ = -1;
    return OnMessage(assembling_, hid);
}

std::vector<std::vector<uint8_t>> SimUnit::OnMessage(const std::vector<uint8_t>& message, bool hid) {
    std::vector<std::vector<uint8_t>> out;
    requests_.push_back(message);
    std::vector<uint8_t> reply;
    // Taken before the switch below can change the mode. In no-ack mode requests are still logged
    // and their handlers still run; only the reply is held back.
    bool silent = noAck_;
    if (message[0] == kOpSetNoAck) {
        // Always answered, so the PC sees the switch both ways.
        noAck_ = message.size() >= 2 && (message[1] & 1);
        reply = {device::kAckLower};
        silent = false;
    } else if (errorReply_ >= 0) {
        // An injected error replaces one reply and the handler is not called. The no-ack switch is
        // tested first, so it leaves the error waiting for the next message.
        reply = {static_cast<uint8_t>(errorReply_)};
        errorReply_ = -1;
    } else {
        reply = HandleRequest(message);
    }
    // A handler can return an empty vector to leave its request unanswered.
    if (silent || reply.empty())
        return out;
    reply_ = std::move(reply);
    replyActive_ = true;
    replyOffset_ = 0;
    // The first packet takes the remainder, since the later ones are sent full. The index starts
    // at the packet count minus one and counts down to 0.
    replyLength_ = device::FirstPacketLength(reply_.size());
    replyIndex_ = static_cast<uint32_t>(device::PacketCount(reply_.size()) - 1);
    EmitReplyPacket(out, hid);
    return out;
}

std::vector<uint8_t> SimUnit::HandleRequest(const std::vector<uint8_t>& request) {
    auto it = handlers_.find(request[0]);
    // An opcode without a handler is answered with 0x7F.
    if (it == handlers_.end())
        return {0x7F};
    return it->second(request);
}

void SimUnit::EmitReplyPacket(std::vector<std::vector<uint8_t>>& out, bool hid) {
    // The reply stays active after its last packet: the PC may still ask for it again.
    EmitPacket(out, reply_.data() + replyOffset_, replyLength_, replyIndex_, replyOffset_ == 0, hid);
}

// Acknowledgements and reply packets both pass through here, so each uses up one step of the front
// fault.
void SimUnit::EmitPacket(std::vector<std::vector<uint8_t>>& out, const uint8_t* payload, size_t length,
                         uint32_t index, bool first, bool hid) {
    auto framed =
        device::BuildPacket(device::kPcAddress, device::kUnitAddress, payload, length, index, first);
    // Over HID the report keeps its id byte; over TCP the packet starts at its first byte.
    std::vector<uint8_t> block;
    // HID sends the whole frame with its id byte. TCP drops the id and sends either the padded
    // packet or just header, payload and sum: ten payload bytes make 16.
    if (hid)
        block.assign(framed.begin(), framed.end());
    else if (padTo64_)
        block.assign(framed.begin() + 1, framed.end());
    else
        block.assign(framed.begin() + 1, framed.begin() + 1 + 6 + static_cast<std::ptrdiff_t>(length));
    // Points at the first header byte in both forms, so the fault offsets below fit either
    // transport.
    uint8_t* packet = block.data() + (hid ? 1 : 0);

    int copies = 1;
    // Counts packets still to pass before the fault starts; this one goes out unharmed.
    if (!faults_.empty() && faults_.front().after > 0) {
        --faults_.front().after;
    } else if (!faults_.empty()) {
        PendingFault& f = faults_.front();
        switch (f.fault) {
        case UnitFault::BadHeaderCheck:
            packet[4] = static_cast<uint8_t>(packet[4] ^ 0x10);
            break;
        case UnitFault::BadSum:
            packet[5 + length] = static_cast<uint8_t>(packet[5 + length] + 1);
            break;
        case UnitFault::Silence:
            copies = 0;
            break;
        case UnitFault::ShortPacket:
            // Four bytes are left, fewer than the five of a header.
            block.resize((hid ? 1 : 0) + 4);
            break;
        case UnitFault::DuplicatePacket:
            copies = 2;
            break;
        case UnitFault::PeerClose:
            // The packet is withheld and the transport closes once it has seen the request through
            // TakeCloseRequest.
            copies = 0;
            closeRequested_ = true;
            break;
        case UnitFault::BreakOff:
            break;
        }
        if (--f.count <= 0)
            faults_.erase(faults_.begin());
    }
    for (int i = 0; i < copies; ++i)
        out.push_back(block);
}

// Letter replies bypass EmitPacket. An injected error goes out as the byte and its swapped copy,
// and letters other than 'P' get the fixed pair 0x61, 0x16.
std::vector<std::vector<uint8_t>> SimUnit::OnLetter(const std::vector<uint8_t>& request) {
    requests_.push_back(request);
    if (errorReply_ >= 0) {
        uint8_t e = static_cast<uint8_t>(errorReply_);
        errorReply_ = -1;
        return {{e, Swap(e)}};
    }
    if (request[0] != 'P')
        return {{0x61, 0x16}};
    std::vector<uint8_t> r(300, 0);
    r[0] = 0x60;
    r[1] = 0x06;
    // These words go out high byte first, unlike those in the packet replies: 0x0102 becomes 01
    // 02.
    for (size_t i = 0; i < 4; ++i) {
        r[2 + 2 * i] = static_cast<uint8_t>(state_.moduleVersion[i] >> 8);
        r[3 + 2 * i] = static_cast<uint8_t>(state_.moduleVersion[i] & 0xFF);
    }
    std::copy(state_.moduleAddress.begin(), state_.moduleAddress.end(), r.begin() + 10);
    r[14] = state_.moduleState;
    // The name is cut at 34 bytes so that it ends before the key at byte 49; unused space stays
    // zero.
    std::copy_n(state_.networkName.begin(), std::min<size_t>(state_.networkName.size(), 34), r.begin() + 15);
    std::copy_n(state_.networkKey.begin(), std::min<size_t>(state_.networkKey.size(), 10), r.begin() + 49);
    std::vector<std::vector<uint8_t>> out;
    // Of the queued faults only Silence acts on this reply, and only when it is at the front with
    // nothing left to let pass.
    if (!faults_.empty() && faults_.front().fault == UnitFault::Silence && faults_.front().after == 0) {
        if (--faults_.front().count <= 0)
            faults_.erase(faults_.begin());
        return out;
    }
    out.push_back(std::move(r));
    return out;
}

// ---- TCP ----

SimUnitTcpServer::SimUnitTcpServer(SimUnit& unit) : unit_(unit) {}

SimUnitTcpServer::~SimUnitTcpServer() {
    Stop();
}

bool SimUnitTcpServer::Start(uint16_t port, const plat::net::Ipv4& address) {
    listener_ = plat::net::TcpListener::Listen(address, port);
    if (!listener_)
        return false;
    port_ = listener_->Port();
    // Must be cleared before the thread starts, or Run would return at once. Call Stop before
    // another Start: assigning over a joinable std::thread ends the program.
    stop_ = false;
    thread_ = std::thread(&SimUnitTcpServer::Run, this);
    return true;
}

void SimUnitTcpServer::Stop() {
    stop_ = true;
    // Run uses listener_, so the thread has to finish before the listener is released. The
    // joinable test lets the destructor call Stop again.
    if (thread_.joinable())
        thread_.join();
    listener_.reset();
}

// Serves one peer at a time and goes back to accepting after it leaves. The waits come back
// without a result now and then, so stop_ is looked at even when nothing arrives.
void SimUnitTcpServer::Run() {
    uint8_t buffer[2048];
    while (!stop_) {
        auto peer = listener_->Accept(20);
        if (!peer)
            continue;
        ++connections_;
        while (!stop_) {
            int ready = peer->WaitReadable(20000);
            if (ready < 0)
                break;
            if (ready == 0)
                continue;
            int n = peer->Receive(buffer, sizeof buffer);
            if (n <= 0)
                break;
            bool closed = false;
            for (const auto& block : unit_.Feed(buffer, static_cast<size_t>(n))) {
                if (peer->SendAll(block.data(), block.size()) < 0) {
                    // The break leaves only the sending loop; closed carries the failure out to
                    // the connection loop.
                    closed = true;
                    break;
                }
            }
            if (closed || unit_.TakeCloseRequest())
                break;
        }
        peer->Shutdown();
    }
}

// ---- HID ----

struct SimUnitHidDevice::Endpoint : plat::hid::FakeEndpoint {
    explicit Endpoint(SimUnit& u) : unit(u) {}
    void OnHostWrite(const uint8_t* data, size_t len) override {
        std::shared_ptr<plat::hid::FakeHandle> device;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The handle is copied under the endpoint's lock, which is released before the unit
            // and the HID layer are called.
            device = handle.lock();
        }
        // Writes that come before the constructor has stored the handle, or after the device is
        // gone, are dropped.
        if (!device)
            return;
        for (const auto& block : unit.FeedReport(data, len))
            plat::hid::FakePushInput(device, block.data(), block.size());
        if (unit.TakeCloseRequest())
            plat::hid::RemoveFakeDevice(device);
    }
    // Held by reference, so the unit must outlive the endpoint.
    SimUnit& unit;
    std::mutex mutex;
    // Weak, so the endpoint does not keep its own device alive.
    std::weak_ptr<plat::hid::FakeHandle> handle;
};

SimUnitHidDevice::SimUnitHidDevice(SimUnit& unit, std::vector<std::string> hardwareIds)
    : endpoint_(std::make_shared<Endpoint>(unit)) {
    plat::hid::DeviceInfo info;
    info.vendorId = 0x04D8;
    info.productId = 0xF332;
    info.deviceClass = plat::hid::DeviceClass::Hid;
    info.hardwareIds = std::move(hardwareIds);
    info.product = "Simulated DSP unit";
    handle_ = plat::hid::AddFakeDevice(info, endpoint_);
    // The handle exists only once the device has been added, when a host could already be writing,
    // so it is stored under the lock OnHostWrite takes.
    std::lock_guard<std::mutex> lock(endpoint_->mutex);
    endpoint_->handle = handle_;
}

SimUnitHidDevice::~SimUnitHidDevice() {
    Unplug();
}

void SimUnitHidDevice::Unplug() {
    // handle_ is not cleared, so Path still has it after unplugging.
    if (handle_)
        plat::hid::RemoveFakeDevice(handle_);
}

std::string SimUnitHidDevice::Path() const {
    return plat::hid::FakePath(handle_);
}

} // namespace sim
