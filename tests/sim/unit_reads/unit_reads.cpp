/*
 * Answers the unit's read opcodes from a table of bodies keyed by request bytes. The constructor
 * hooks each opcode of kReads to Answer, which takes the length for the current firmware build
 * from ReadReplyLength and the first byte from ReadReplyCode, then fills in the stored body. Set,
 * SetDefault, Clear and Blocks may run while the unit is serving, as the table has its own mutex.
 */
#include "tests/sim/unit_reads/unit_reads.h"

#include <algorithm>

namespace sim {

namespace {

// Each opcode listed here needs a nonzero length in ReadReplyLength, because Answer writes the
// reply code into byte 0 unconditionally.
constexpr uint8_t kReads[] = {0x34, 0x39, 0x3C, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
                              0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xB0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
                              0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xF1, 0xF4, 0xFC, 0xFD, 0xFE};

} // namespace

// Thresholds are tested from the highest build down and the first match wins: 0xD4 gives 21 bytes
// at build 330, 16 at 250 and 13 at 100.
size_t ReadReplyLength(uint8_t opcode, unsigned b) {
    switch (opcode) {
    case 0x34:
    case 0x39:
    case 0x3C:
        return 127;
    case 0x91:
        return b >= 265 ? 16 : 12;
    case 0x92:
        return 8;
    case 0x93:
        return 18;
    case 0x94:
        return b >= 211 ? 166 : 137;
    case 0x95:
        return 5;
    case 0x96:
        return 36;
    case 0x97:
        return 63;
    // Below 236 the opcode only serves the FIR crossover read of builds before 231.
    case 0x98:
        return b >= 236 ? 55 : 12;
    case 0x99:
        return b >= 236 ? 171 : b >= 211 ? 158 : 62;
    case 0x9A:
        return 35;
    case 0x9B:
        return b >= 211 ? 148 : 99;
    case 0x9C:
        return 36;
    case 0x9D:
        return 51;
    case 0x9E:
        return 166;
    case 0x9F:
        return 118;
    case 0xB0:
        return b >= 231 ? 4 : 3;
    case 0xD1:
        return 31;
    case 0xD2:
        return 14;
    case 0xD3:
        return 2;
    case 0xD4:
        return b >= 256 ? 21 : b >= 236 ? 16 : b >= 147 ? 15 : 13;
    case 0xD5:
        return b >= 256 ? 48 : b >= 231 ? 29 : 18;
    case 0xD6:
        return 2;
    case 0xD7:
        return 3;
    case 0xD8:
        return b >= 293 ? 56 : 50;
    case 0xD9:
        return b >= 306 ? 31 : 16;
    case 0xDA:
        return 8;
    case 0xDB:
        return b >= 211 ? 52 : 50;
    case 0xDC:
        return b >= 236 ? 75 : 62;
    case 0xDD:
        return b >= 274 ? 5 : 4;
    case 0xDE:
        return b >= 293 ? 41 : 14;
    case 0xF1:
        return 2;
    case 0xF4:
        return 31;
    case 0xFC:
        return 2;
    case 0xFD:
        return 7;
    case 0xFE:
        return 5;
    default:
        return 0;
    }
}

uint8_t ReadReplyCode(uint8_t opcode) {
    switch (opcode) {
    case 0x34:
        return 0x14;
    case 0x39:
        return 0x19;
    case 0x3C:
        return 0x5C;
    case 0xD1:
        return 0x50;
    case 0xF1:
        return 0x6F;
    case 0xF4:
        return 0x73;
    default:
        // For example 0xD4 answers with 0x44. The cases above are the opcodes that break this
        // pattern: 0xD1 would give 0x41 but answers 0x50.
        return static_cast<uint8_t>(opcode - 0x90);
    }
}

// The handlers keep this object and the unit by reference, so both must outlive any request.
UnitReads::UnitReads(SimUnit& unit) {
    for (uint8_t op : kReads)
        unit.SetHandler(op, [this, &unit](const std::vector<uint8_t>& q) {
            // The build is read on each request, so a changed firmware version alters reply
            // lengths at once. State() is read directly because handlers already run under the
            // unit's lock. Answer then takes mutex_, so code holding mutex_ must not call into the
            // unit.
            return Answer(q, unit.State().firmwareVersion[3]);
        });
    unit.SetHandler(0xF0, [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{0x61}; });
}

void UnitReads::Set(std::vector<uint8_t> request, std::vector<uint8_t> body) {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_[std::move(request)] = std::move(body);
}

void UnitReads::SetDefault(uint8_t opcode, std::vector<uint8_t> body) {
    // A default is stored under the one-byte request, so it is also the exact block of a request
    // that is the opcode alone.
    Set({opcode}, std::move(body));
}

void UnitReads::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
}

std::map<std::vector<uint8_t>, std::vector<uint8_t>> UnitReads::Blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

std::vector<uint8_t> UnitReads::Answer(const std::vector<uint8_t>& request, unsigned build) {
    const uint8_t op = request[0];
    const size_t length = ReadReplyLength(op, build);
    std::vector<uint8_t> reply(length, 0);
    reply[0] = ReadReplyCode(op);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(request);
    if (it == blocks_.end())
        it = blocks_.find({op});
    // A short body leaves zeros behind it and a long one is cut. A 20-byte body for 0xD4 fits
    // whole at build 330 (21 - 1), while at build 250 only its first 15 bytes are sent.
    if (it != blocks_.end())
        std::copy_n(it->second.begin(), std::min(it->second.size(), length - 1), reply.begin() + 1);
    return reply;
}

} // namespace sim
