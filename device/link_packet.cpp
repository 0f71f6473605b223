/*
 * Cuts messages into 64-byte packets, builds them and reads their headers back. The short packet
 * of a message goes first and the index counts down to 0, so the first header alone tells the full
 * length. BuildPacket and ParseHeader must mirror each other bit for bit, and both rely on
 * HeaderCheck.
 */
#include "device/link_packet.h"

#include "device/link_status.h"

#include <cstring>

namespace device {

// Ok here means only that the byte is no error code, not that the unit confirmed anything.
int ErrorByteStatus(unsigned char byte) {
    switch (byte) {
    case 0x5F:
        return DspErrorAck;
    case 0x7F:
        return McuErrorAck;
    case 0x5E:
        return DspUnknownError;
    case 0x7E:
        return McuUnknownError;
    case 0x7D:
        return AckTimeout;
    case 0x7C:
        return AsyncErrorAck;
    default:
        return Ok;
    }
}

uint8_t HeaderCheck(const uint8_t* p) {
    unsigned sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += (p[i] & 0x0F) + (p[i] >> 4);
    // The high half of byte 4 holds the check itself, so it stays out of the sum.
    sum += p[4] & 0x0F;
    return static_cast<uint8_t>(sum & 0x0F);
}

std::array<uint8_t, kFramedSize> BuildPacket(uint8_t destination, uint8_t source, const uint8_t* payload,
                                             size_t length, uint32_t index, bool first) {
    std::array<uint8_t, kFramedSize> out;
    out.fill(0xFF);
    out[0] = 0x00;
    uint8_t* p = out.data() + 1;
    p[0] = destination;
    p[1] = source;
    // Length is stored less 1, and the 13 index bits are split 2, 8 and 3: index 5 puts 0x40 here
    // and 1 in the next byte.
    p[2] = static_cast<uint8_t>(((length - 1) & 0x3F) | ((index & 3) << 6));
    p[3] = static_cast<uint8_t>((index >> 2) & 0xFF);
    p[4] = static_cast<uint8_t>(((index >> 10) & 7) | (first ? 8 : 0));
    // The low half must be final before the check is taken over it.
    p[4] = static_cast<uint8_t>(p[4] | (HeaderCheck(p) << 4));
    std::memcpy(p + 5, payload, length);
    p[5 + length] = PayloadSum(payload, length);
    return out;
}

PacketHeader ParseHeader(const uint8_t* p) {
    PacketHeader h;
    h.destination = p[0];
    h.source = p[1];
    h.length = static_cast<size_t>(p[2] & 0x3F) + 1;
    h.index = static_cast<uint32_t>(p[2] >> 6) | (static_cast<uint32_t>(p[3]) << 2) |
              (static_cast<uint32_t>(p[4] & 7) << 10);
    h.first = (p[4] & 8) != 0;
    h.checkOk = (p[4] >> 4) == HeaderCheck(p);
    return h;
}

uint8_t PayloadSum(const uint8_t* payload, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += payload[i];
    return static_cast<uint8_t>(sum);
}

size_t PacketCount(size_t length) {
    return length == 0 ? 0 : (length + kMaxPayload - 1) / kMaxPayload;
}

// 100 bytes need 2 packets: 42 bytes first, then 58.
size_t FirstPacketLength(size_t length) {
    size_t n = PacketCount(length);
    return n == 0 ? 0 : length - (n - 1) * kMaxPayload;
}

std::vector<PacketSlice> SliceMessage(size_t length) {
    std::vector<PacketSlice> out;
    size_t n = PacketCount(length);
    size_t offset = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t len = i == 0 ? FirstPacketLength(length) : kMaxPayload;
        out.push_back({offset, len, static_cast<uint32_t>(n - 1 - i)});
        offset += len;
    }
    return out;
}

} // namespace device
