#pragma once
// The unit's 64-byte link packet: building, checking and cutting messages into packets.
// Pure byte work, no I/O, so tests and the simulated unit use it directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace device {

constexpr uint8_t kUnitAddress = 0x48; // "H"
constexpr uint8_t kPcAddress = 0x5A;   // "Z"
constexpr uint8_t kWifiModuleAddress = 0;
constexpr size_t kPacketSize = 64;
constexpr size_t kFramedSize = 65; // report id 0 + packet
constexpr size_t kMaxPayload = 58;

// Control payloads the PC sends while a reply of several packets comes in.
constexpr uint8_t kRepeatPacket = 0xE2;
constexpr uint8_t kAbortTransfer = 0xE3;
constexpr uint8_t kNextPacket = 0xE4;

// Acknowledgement bytes of the unit.
constexpr uint8_t kAckUpper = 0x41; // "A"
constexpr uint8_t kAckLower = 0x61; // "a"

// Sum of the 4-bit halves of bytes 0..3 and the low half of byte 4, modulo 16.
uint8_t HeaderCheck(const uint8_t* packet);

// The 65 bytes written to the medium: 0x00, then the packet. payload holds 1..58 bytes.
std::array<uint8_t, kFramedSize> BuildPacket(uint8_t destination, uint8_t source, const uint8_t* payload,
                                             size_t length, uint32_t index, bool first);

struct PacketHeader {
    uint8_t destination = 0;
    uint8_t source = 0;
    size_t length = 0;  // payload bytes, 1..64 as the header can state them
    uint32_t index = 0; // packets still to follow
    bool first = false;
    bool checkOk = false; // header check matches
};

// Reads the 5 header bytes; the caller guarantees 5 bytes.
PacketHeader ParseHeader(const uint8_t* packet);

// Sum of the payload bytes modulo 256.
uint8_t PayloadSum(const uint8_t* payload, size_t length);

// Packets needed for a message of L bytes, and the payload of the first of them.
size_t PacketCount(size_t length);
size_t FirstPacketLength(size_t length);

// Payload slices of a message in sending order: {offset, length, index}.
struct PacketSlice {
    size_t offset;
    size_t length;
    uint32_t index;
};
std::vector<PacketSlice> SliceMessage(size_t length);

} // namespace device
