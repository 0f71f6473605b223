#pragma once
// The simulated unit's files, text with one record a line, bytes as lower-case hex:
//
// state:   qhd-sim-unit state 1
//          pid 4242                           the simulator's process, once it listens
//          address 127.1.2.1 23000            where it listened
//          connections 2                      PCs that connected
//          requests 512                       requests received
//          status 00                          status flags (bit 0: boot loader)
//          firmware 1.2.0.330
//          read <request> <reply body>        what a read answers, after its reply code
//          flash <segment> <address> <bytes>  flash written by firmware blocks, 8 hex digits of
//                                             linear address, up to 32 bytes a line
// log:     one request a line, in the order received (link messages and WiFi letter commands)
//
// A state file given at start restores status, firmware and reads: the unit keeps its settings
// when it is away, as a real one does.

#include "tests/sim/unit_writes/unit_writes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

struct UnitFiles {
    int pid = 0;
    std::string address;
    uint16_t port = 0;
    int connections = 0;
    int requests = 0;
    uint8_t status = 0;
    std::array<uint16_t, 4> firmware{};
    std::map<Bytes, Bytes> reads;
    std::map<int, std::map<uint32_t, uint8_t>> flash; // by segment

    // The reply body of a read, empty when the unit has none set.
    Bytes Read(const Bytes& request) const;
};

std::string HexOf(const Bytes& bytes);
// false for odd length or a character that is no hex digit.
bool BytesOfHex(const std::string& text, Bytes* out);

std::string FormatState(const UnitFiles& state);
// false with *error naming the line that could not be read.
bool ParseState(const std::string& text, UnitFiles* out, std::string* error);
std::string FormatLog(const std::vector<Bytes>& requests);
bool ParseLog(const std::string& text, std::vector<Bytes>* out);

// Whole-file helpers; WriteFileAtomically renames a finished temporary file over the target,
// so a reader never sees half a file.
bool ReadWholeFile(const std::string& path, std::string* text);
bool WriteFileAtomically(const std::string& path, const std::string& text);

} // namespace sim
