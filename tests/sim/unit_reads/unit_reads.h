#pragma once
// The simulated unit's read commands: every read opcode answered with its reply code and the
// reply length of the unit's firmware build (the build word of UnitState::firmwareVersion),
// from blocks that tests set. A block is looked up by the whole request, then by the opcode
// alone; a read without a block answers zeros.

#include "tests/sim/unit/sim_unit.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

// Reply length (reply code included) of a read for a build; 0 for an opcode that is no read.
size_t ReadReplyLength(uint8_t opcode, unsigned build);
uint8_t ReadReplyCode(uint8_t opcode);

class UnitReads {
public:
    // Installs the read handlers (and the acknowledgement of the PC-mode write) on the unit.
    explicit UnitReads(SimUnit& unit);

    // The reply bytes after the reply code for exactly this request.
    void Set(std::vector<uint8_t> request, std::vector<uint8_t> body);
    // The reply bytes after the reply code for any request of the opcode without its own block.
    void SetDefault(uint8_t opcode, std::vector<uint8_t> body);
    void Clear();
    // Every block set, by request.
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> Blocks() const;

private:
    std::vector<uint8_t> Answer(const std::vector<uint8_t>& request, unsigned build);

    mutable std::mutex mutex_;
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> blocks_;
};

} // namespace sim
