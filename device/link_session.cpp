/*
 * Carries one request and its reply at a time between the PC and a unit. Transact gives each
 * caller a ticket, runs RunFramed or RunRaw when its turn comes, passes the turn on, and only then
 * makes a status from the outcome and the first reply byte. Both runs clear old input, send, and
 * collect bytes through ReceiveUntil, with time taken from clock_. Separately, FindUnitAddress
 * matches wireless interfaces with network adapters to find the address that OpenTcp connects to.
 */
#include "device/link_session.h"

#include "device/link_packet.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace device {

namespace {

constexpr size_t kReceiveBuffer = 513;
constexpr size_t kRawReplyMax = 300;
constexpr uint8_t kStatusPoll = 0xD4; // not traced: it runs every 200 ms
constexpr int kFailuresBeforeAbort = 3;

// Counts no-reply transactions of every session; every fourth pauses the caller to pace the unit.
std::atomic<int> gNoReplyCount{0};

uint8_t SwapNibbles(uint8_t b) {
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

// These are the statuses ErrorByteStatus gives for error bytes. A code added there must be added
// here too, or Transact turns it into UnknownReply.
bool IsCallerVisibleFailure(int outcome) {
    switch (outcome) {
    case McuErrorAck:
    case AckTimeout:
    case DspErrorAck:
    case DspUnknownError:
    case McuUnknownError:
    case AsyncErrorAck:
        return true;
    default:
        return false;
    }
}

} // namespace

LinkSession::LinkSession(LinkClock& clock) : clock_(clock) {}

LinkSession::~LinkSession() {
    link_.Stop(true);
    adapters_.clear();
}

// Lines longer than 255 characters are cut. The sink runs on the calling thread, during a run
// while the turn is held, so a sink that called Transact on the same session would wait for a turn
// that never comes.
void LinkSession::Trace(const char* format, ...) {
    if (!trace_)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    trace_(line);
}

int LinkSession::Transact(int kind, int socket, int destination, std::vector<uint8_t> request,
                          size_t replyLength, uint8_t expected, bool noReply, uint8_t* copyOut, bool log,
                          uint32_t timeoutMs, int reserved, bool raw) {
    (void)log;      // the status trace writes nothing
    (void)reserved; // callers pass 1; it has no use
    if (infiniteTimeout_)
        timeoutMs = kInfiniteTimeoutMs;

    LinkTransaction t;
    t.request = std::move(request);
    // When the unit sends less than asked for, the rest stays 0 and is copied out with the reply.
    t.reply.assign(replyLength, 0);
    t.noReply = noReply;
    t.timeoutMs = timeoutMs;
    t.socket = socket;
    t.kind = kind;
    t.raw = raw;
    t.source = kPcAddress;
    t.destination = static_cast<uint8_t>(destination & 0xFF);

    bool finished;
    {
        std::unique_lock<std::mutex> lock(turnMutex_);
        // The ticket is drawn under turnMutex_, so a turn passed on between the look at serving_
        // and the wait cannot be missed.
        t.sequence = sequence_.fetch_add(1);
        if (serving_ != t.sequence) {
            ++waiting_;
            turnCv_.wait(lock, [&] { return serving_ == t.sequence; });
            --waiting_;
        }
    }
    {
        // The time-out starts once the turn has come, so queueing does not count. It covers the
        // whole run, while RunFramed gives each packet the full time-out again: at 5000 ms, three
        // reply packets taking 2 s each are all in time for the run, yet the caller gets Timeout.
        const int64_t deadline = clock_.NowUs() + static_cast<int64_t>(timeoutMs) * 1000;
        // An empty request must not reach the runs: PacketCount(0) - 1 would wrap, and there is no
        // request[0] to read. Its turn is still passed on below.
        if (t.request.empty())
            t.outcome = NullPointer;
        else
            t.outcome = t.raw ? RunRaw(t) : RunFramed(t);
        // The time-out is looked at first: a transfer that ends only as the time runs out
        // has outlasted it.
        finished = deadline - clock_.NowUs() > 0;
        bool wake;
        {
            std::lock_guard<std::mutex> lock(turnMutex_);
            ++serving_;
            wake = waiting_ > 0;
        }
        if (wake)
            turnCv_.notify_all();
    }

    int result;
    if (!finished) {
        result = Timeout;
    } else if (noReply) {
        // A dead medium is no success even when nothing was awaited.
        result = t.outcome == NoData ? UnknownReply : Ok;
        // fetch_add gives the old value, so 3 marks the fourth call. The turn has already been
        // passed on, so the pause holds up only this caller.
        if (gNoReplyCount.fetch_add(1) == 3) {
            gNoReplyCount = 0;
            clock_.SleepMs(1);
        }
    } else {
        const uint8_t first = t.reply.empty() ? 0 : t.reply[0];
        const int errorByte = ErrorByteStatus(first);
        if (t.outcome != Ok && !IsCallerVisibleFailure(t.outcome)) {
            // The run gave up (or the reply broke off): whatever the buffer holds is no reply.
            result = UnknownReply;
            if (copyOut)
                copyOut[0] = first;
        } else if (first == expected) {
            // Tested before the error bytes, so a caller that expects 0x5F gets Ok for it although
            // RunFramed reported DspErrorAck.
            result = Ok;
            if (copyOut && !t.reply.empty())
                std::memcpy(copyOut, t.reply.data(), t.reply.size());
        } else if (errorByte != Ok) {
            result = errorByte;
        } else {
            result = UnknownReply;
            if (copyOut)
                copyOut[0] = first;
        }
    }
    return result;
}

int LinkSession::TransactOpcode(int kind, int socket, int destination, uint8_t opcode, size_t replyLength,
                                uint8_t expected, bool noReply, uint8_t* copyOut, int reserved, bool raw) {
    return Transact(kind, socket, destination, {opcode}, replyLength, expected, noReply, copyOut, true,
                    infiniteTimeout_ ? kInfiniteTimeoutMs : kCommandTimeoutMs, reserved, raw);
}

bool LinkSession::IsOpen() const {
    return link_.IsOpen();
}

bool LinkSession::OpenUsb() {
    return link_.OpenUsb();
}

int LinkSession::OpenTcp(const plat::net::Ipv4& local, const UnitAddress& address) {
    return link_.OpenTcp(local, address.unit, address.port, false);
}

void LinkSession::CloseLink() {
    link_.Close();
}

int LinkSession::CloseSocket(int socket) {
    if (socket != 0 && socket != -1)
        link_.CloseSocket(socket);
    return 1;
}

bool LinkSession::MediumGone() const {
    return !link_.IsOpen() || link_.MediumEnded();
}

void LinkSession::ReceiveUntil(uint8_t* buffer, size_t size, size_t* have, int64_t deadlineUs) {
    const int64_t left = deadlineUs - clock_.NowUs();
    // Past the deadline the wait is 0, but the medium is still asked once for bytes that are
    // already there.
    const int64_t waitUs = left > 0 ? clock_.WaitSlice(left).count() : 0;
    size_t n = 0;
    if (link_.ReceiveWait(buffer + *have, size - *have, &n, waitUs))
        *have += n;
}

// Works in two phases, told apart by requestIndex. While it is above 0, each packet sent needs a
// one-byte acknowledgement; the packet with index 0 is answered by the reply itself. With 100
// bytes each way: send 42 (index 1), get the acknowledgement, send 58 (index 0), receive 42 (index
// 1), send 0xE4, receive 58 (index 0). When a reply is awaited, positions and indexes move only
// after an accepted packet, so a failed step can be repeated as it was.
int LinkSession::RunFramed(LinkTransaction& t) {
    const size_t requestLength = t.request.size();
    // At least 1, so that the index worked out from it cannot wrap below 0.
    const size_t replyLength = std::max<size_t>(t.reply.size(), 1);
    uint32_t requestIndex = static_cast<uint32_t>(PacketCount(requestLength) - 1);
    bool firstFlag = true;
    size_t requestChunk = FirstPacketLength(requestLength);
    size_t requestPos = 0;

    uint32_t expectedIndex = static_cast<uint32_t>(PacketCount(replyLength) - 1);
    size_t expectedLength = FirstPacketLength(replyLength);
    size_t replyPos = 0;

    int failures = 0;
    bool abort = false, repeat = false, next = false;
    bool acceptedReplyPacket = false;
    int outcome = Ok;

    for (;;) {
        if (MediumGone())
            return NoData;

        uint8_t control = 0;
        const uint8_t* payload;
        size_t length;
        uint32_t index;
        bool first;
        if (abort) {
            control = kAbortTransfer;
        } else if (next) {
            control = kNextPacket;
            next = false;
        } else if (repeat) {
            control = kRepeatPacket;
            repeat = false;
        }
        if (control != 0) {
            payload = &control;
            length = 1;
            index = 0;
            first = true;
        } else {
            payload = t.request.data() + requestPos;
            length = requestChunk;
            index = requestIndex;
            first = firstFlag;
        }
        auto block = BuildPacket(t.destination, t.source, payload, length, index, first);
        if (payload[0] != kStatusPoll)
            Trace("\nInvio comando [0x%02X] (id pacchetto %u)", payload[0], index);
        // Clearing must come before sending: left-over bytes would be taken for the answer, and
        // clearing afterwards could drop a quick one.
        link_.ClearReceived();
        link_.SendNow(t.socket, t.kind, block.data(), block.size());
        const int64_t writeTime = clock_.NowUs();

        // No answer to an abort is awaited. Transact reports this outcome as UnknownReply, or as
        // Timeout if the run took too long.
        if (control == kAbortTransfer)
            return TransferAborted;

        const bool ackPhase = requestIndex > 0;
        if (t.noReply) {
            // A no-reply request waits for no acknowledgements either: its packets go out back to
            // back.
            if (!ackPhase)
                return Ok;
            requestPos += requestChunk;
            requestChunk = kMaxPayload;
            --requestIndex;
            firstFlag = false;
            continue;
        }

        // Receive one packet.
        uint8_t buf[kReceiveBuffer];
        size_t have = 0;
        // The 6 is made up of the 5 header bytes and the payload sum.
        size_t want = ackPhase ? 1 + 6 : expectedLength + 6;
        bool headerSeen = false;
        const int64_t deadline = writeTime + static_cast<int64_t>(t.timeoutMs) * 1000;
        bool lookFirst = false; // bytes moved up that need a look before waiting for more
        for (;;) {
            if (!lookFirst)
                ReceiveUntil(buf, sizeof buf, &have, deadline);
            lookFirst = false;
            if (!ackPhase && !headerSeen && have >= 5) {
                headerSeen = true;
                PacketHeader h = ParseHeader(buf);
                if (buf[0] != kPcAddress || buf[1] != t.destination || !h.checkOk)
                    break;
                if (acceptedReplyPacket && h.index == expectedIndex + 1) {
                    // A late copy of the packet already taken: drop it (and its padding) and
                    // wait for the one asked for, rather than spend a retry on it.
                    if (have < 6 + h.length) {
                        headerSeen = false;
                    } else {
                        size_t skip = 6 + h.length;
                        // Packets may be padded with 0xFF up to 64 bytes; the bound keeps the skip
                        // from running into the packet behind.
                        while (skip < have && skip < kPacketSize && buf[skip] == 0xFF)
                            ++skip;
                        std::memmove(buf, buf + skip, have - skip);
                        have -= skip;
                        headerSeen = false;
                        lookFirst = true;
                        continue;
                    }
                } else if (h.first) {
                    // Index 1 with 42 bytes announces 1 * 58 + 42 = 100. If 100 bytes were asked
                    // for and the unit answers with the single byte 0x7F, it announces 1, and the
                    // run ends after that packet instead of waiting for 99 more bytes.
                    const size_t announced = h.index * kMaxPayload + h.length;
                    if (announced < t.reply.size()) {
                        // The unit sends less than asked for: take what it announces as the whole.
                        expectedIndex = h.index;
                        expectedLength = h.length;
                        want = h.length + 6;
                    } else if (announced > t.reply.size()) {
                        break;
                    }
                }
            }
            if (have >= want || MediumGone())
                break;
            if (clock_.NowUs() - writeTime > static_cast<int64_t>(t.timeoutMs) * 1000)
                break;
        }
        if (have < want && MediumGone())
            return NoData;

        // Check it; the first failing test gives the outcome.
        PacketHeader h{};
        // The order matters: ParseHeader needs 5 bytes, and h.length is worth using only once the
        // header check holds.
        if (have == 0) {
            outcome = NoData;
        } else if (have < 5) {
            outcome = InvalidMessage;
        } else if (buf[0] != kPcAddress) {
            outcome = WrongReceiveAddress;
        } else if (buf[1] != t.destination) {
            outcome = WrongSendAddress;
        } else if (!(h = ParseHeader(buf)).checkOk) {
            outcome = ChecksumError;
        } else if (have < 5 + h.length + 1) {
            outcome = InvalidMessage;
        } else if (ackPhase) {
            // The sum of a single payload byte is the byte itself, hence the test of buf[5]
            // against buf[6].
            if (h.index != 0)
                outcome = PacketIndexError;
            else if (h.length != 1)
                outcome = WrongLength;
            else if (buf[5] != buf[6])
                outcome = ChecksumError;
            else if (int e = ErrorByteStatus(buf[5]))
                outcome = e;
            else if (buf[5] == kAckUpper || buf[5] == kAckLower)
                outcome = Ok;
            else
                outcome = UnknownReply;
        } else if (PayloadSum(buf + 5, h.length) != buf[5 + h.length]) {
            outcome = ChecksumError;
        } else if (h.index == expectedIndex) {
            // Never write past the reply buffer, whatever the packet claims.
            outcome = replyPos + h.length > t.reply.size() ? WrongLength : Ok;
        } else if (h.index != 0) {
            outcome = PacketIndexError;
        } else {
            // A packet with index 0 that comes too early is read as an error report if it starts
            // with an error byte. It still counts as a failure and leads to a retry or the abort.
            int e = ErrorByteStatus(buf[5]);
            outcome = e != Ok ? e : PacketIndexError;
        }

        if (outcome == Ok) {
            if (ackPhase) {
                requestPos += requestChunk;
                requestChunk = kMaxPayload;
                --requestIndex;
                firstFlag = false;
                continue;
            }
            std::memcpy(t.reply.data() + replyPos, buf + 5, h.length);
            if (t.request[0] != kStatusPoll)
                Trace("\nRicevuto comando [0x%02X] (id pacchetto %u - curr len %zu)", buf[5], expectedIndex,
                      h.length);
            acceptedReplyPacket = true;
            if (expectedIndex != 0) {
                next = true;
                --expectedIndex;
                replyPos += h.length;
                expectedLength = kMaxPayload;
                continue;
            }
            if (t.request[0] != kStatusPoll)
                Trace("\nCOMANDO [0x%02X - 0x%02X] Oprazione terminata", t.request[0], t.reply[0]);
            // Only a one-byte last packet is taken as an error report here; Transact still looks
            // at the first byte of a longer reply.
            return h.length == 1 ? ErrorByteStatus(buf[5]) : Ok;
        }

        // Failures add up over the whole transaction; an accepted packet does not reset them. A
        // request packet is sent again from its unchanged position. In the reply phase a bad
        // packet is asked for again with 0xE2, without resending the request, while silence leads
        // straight to the abort.
        ++failures;
        if (!ackPhase) {
            if (outcome == NoData)
                abort = true;
            else
                repeat = true;
        }
        // A request packet that is never acknowledged thus takes three time-outs, 15 s at 5000 ms,
        // before Transact can return Timeout.
        if (failures >= kFailuresBeforeAbort) {
            if (ackPhase)
                Trace("\n[0x%02X] SEND ERROR at pkg %u", t.request[0], requestIndex);
            else
                Trace("\n[0x%02X] RCVD ERROR at pkg %u err 0x%02X", t.request[0], expectedIndex, outcome);
            abort = true;
            repeat = false;
        }
    }
}

// Writes the request without packet framing. A reply counts when its second byte is the first with
// its halves swapped, such as 0x1A 0xA1; other bytes are dropped and the wait goes on until the
// time-out.
int LinkSession::RunRaw(LinkTransaction& t) {
    if (MediumGone())
        return NoData;
    link_.ClearReceived();
    link_.SendNow(t.socket, t.kind, t.request.data(), t.request.size());
    if (t.noReply)
        return Ok;
    const int64_t writeTime = clock_.NowUs();
    const int64_t deadline = writeTime + static_cast<int64_t>(t.timeoutMs) * 1000;
    uint8_t buf[kRawReplyMax];
    int outcome = NoData;
    for (;;) {
        size_t n = 0;
        // The reply must come in one read: each read starts the buffer anew.
        ReceiveUntil(buf, sizeof buf, &n, deadline);
        if (n > 0) {
            if (n >= 2 && buf[1] == SwapNibbles(buf[0])) {
                std::memcpy(t.reply.data(), buf, std::min(n, t.reply.size()));
                if (t.request[0] != kStatusPoll) {
                    Trace("\nRicevuto comando [0x%02X] (curr len %zu)", buf[0], n);
                    Trace("\nCOMANDO [0x%02X - 0x%02X] Oprazione terminata", t.request[0], buf[0]);
                }
                return Ok;
            }
            outcome = WifiCheckError;
        }
        // Looked at only after the bytes, so a reply that came just before the medium ended still
        // counts.
        if (MediumGone())
            return NoData;
        if (clock_.NowUs() - writeTime > static_cast<int64_t>(t.timeoutMs) * 1000)
            return outcome;
    }
}

// Appends to list and returns its whole size, entries already there included. With requireNetwork,
// an interface connected elsewhere still qualifies if a unit network is among those available to
// it.
int LinkSession::ScanWlan(std::vector<std::string>* list, bool requireNetwork) {
    auto interfaces = plat::net::ListWlanInterfaces();
    if (!interfaces)
        return -1;
    const std::string prefix = kUnitNetworkPrefix;
    auto isUnitNetwork = [&](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; };
    for (const auto& w : *interfaces) {
        if (!w.connected)
            continue;
        bool qualifies = !requireNetwork || isUnitNetwork(w.connectedNetwork) ||
                         std::any_of(w.availableNetworks.begin(), w.availableNetworks.end(), isUnitNetwork);
        if (qualifies)
            list->push_back(w.description);
    }
    return static_cast<int>(list->size());
}

// Appends without clearing, so a repeated call would double the records; FindUnitAddress clears
// them first. The two lists are joined by the description text, which must match exactly.
int LinkSession::ListAdapters(const std::vector<std::string>& wlan) {
    for (const auto& a : plat::net::ListAdapters()) {
        AdapterRecord r;
        r.description = a.description;
        r.addresses = a.addresses;
        r.masks = a.masks;
        std::copy_n(a.hardwareAddress.begin(), std::min<size_t>(a.hardwareAddressLength, 6),
                    r.hardwareAddress.begin());
        r.gateway = a.gateway;
        r.dhcpServer = a.dhcpServer;
        r.wlanMatch = std::find(wlan.begin(), wlan.end(), a.description) != wlan.end();
        adapters_.push_back(std::move(r));
    }
    return static_cast<int>(adapters_.size());
}

int LinkSession::FindUnitAddress(UnitAddress* out) {
    adapters_.clear();
    std::vector<std::string> wlan;
    // The result can be ignored: without a wireless service wlan stays empty, no adapter matches
    // and the search returns 0.
    ScanWlan(&wlan, true);
    ListAdapters(wlan);
    for (const auto& a : adapters_) {
        if (!a.wlanMatch || a.addresses.empty())
            continue;
        out->local = a.addresses.front();
        out->unit = a.gateway;
        out->port = kUnitTcpPort;
        // The gateway of any such network is taken as the unit: say which one was taken.
        Trace("\nunit address %s (gateway of %s, local %s)", plat::net::FormatIpv4(out->unit).c_str(),
              a.description.c_str(), plat::net::FormatIpv4(out->local).c_str());
        return 1;
    }
    return 0;
}

} // namespace device
