#pragma once
// The simulated unit's write and control commands. Each write is acknowledged with its
// letter and applied to the unit's state: the blocks its reads answer with (UnitReads), the
// status it reports, and a few values no read returns. So a write followed by the matching
// read gives back what was written. The active source follows the source selection (0xC3) and
// the current memory's entry of the memory table (0xE6, 0xE7, 0xED).

#include "tests/sim/unit/sim_unit.h"
#include "tests/sim/unit_reads/unit_reads.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

class UnitWrites {
public:
    // Installs the write handlers on the unit; reads is where the unit's read answers live.
    UnitWrites(SimUnit& unit, UnitReads& reads);

    // Values no read returns.
    struct Extra {
        int flagsE8 = 0;
        int flagEF = 0;
        int job = 0;     // 0xC4 byte 1
        int updates = 0; // open 0xC1 brackets
        int preset = 0;
        std::vector<std::vector<uint8_t>> firmwareBlocks; // 0xE0 requests
    };
    Extra Snapshot() const;
    // Sets what a read answers (the reply bytes after its code) as if written before, so later
    // writes change that block rather than a zeroed one: a unit restored from a saved state.
    void Restore(const std::vector<uint8_t>& readRequest, const std::vector<uint8_t>& body);
    // What the firmware blocks received so far wrote into a segment's flash (0 the micro
    // controller's, 1 the main one), by linear address.
    std::map<uint32_t, uint8_t> Flash(int segment) const;

private:
    using Request = std::vector<uint8_t>;
    // Registers a write: its acknowledgement letter, whether it changes the stored settings,
    // and what it does to the unit's state (under the unit's lock, build given).
    void On(uint8_t opcode, uint8_t ack, bool changesSettings,
            void (UnitWrites::*apply)(const Request&, unsigned));

    // The reply of a read as the unit keeps it, byte i of the reply at index i.
    std::vector<uint8_t>& Block(const Request& readRequest, unsigned build);
    void Publish(const Request& readRequest);
    // Block bytes [from, to) := request bytes [from + shift, to + shift), as far as both reach.
    void Copy(const Request& readRequest, unsigned build, const Request& q, size_t from, size_t to,
              int shift = 0);
    void SetStored(int stored, unsigned build);
    // The active source (the 0xD3 read) becomes the current memory's source in the memory table.
    void PlayMemorySource(unsigned build);

    void ApplySelectMemory(const Request& q, unsigned build);
    void ApplySelectPreset(const Request& q, unsigned build);
    void ApplyActiveSource(const Request& q, unsigned build);
    void ApplyResetMemory(const Request& q, unsigned build);
    void ApplyMemoryTable(const Request& q, unsigned build);
    void ApplyFlagE8(const Request& q, unsigned build);
    void ApplyFlagEF(const Request& q, unsigned build);
    void ApplyBegin(const Request& q, unsigned build);
    void ApplyEnd(const Request& q, unsigned build);
    void ApplyPowerOnHiLevel(const Request& q, unsigned build);
    void ApplyPowerDelay(const Request& q, unsigned build);
    void ApplyMasterLevels(const Request& q, unsigned build);
    void ApplyModeC4(const Request& q, unsigned build);
    void ApplyAutoAux(const Request& q, unsigned build);
    void ApplyGong(const Request& q, unsigned build);
    void ApplyOptionLevel(const Request& q, unsigned build);
    void ApplyOutputGain(const Request& q, unsigned build);
    void ApplyCrossover(const Request& q, unsigned build);
    void ApplyOpcode88(const Request& q, unsigned build);
    void ApplyOutputDelay(const Request& q, unsigned build);
    void ApplyDelayTrims(const Request& q, unsigned build);
    void ApplyChannelLink(const Request& q, unsigned build);
    void ApplyChannelMap(const Request& q, unsigned build);
    void ApplyEqBand(const Request& q, unsigned build);
    void ApplyPositionEq(const Request& q, unsigned build);
    void ApplyPositionGeq(const Request& q, unsigned build);
    void ApplyPositionPeq(const Request& q, unsigned build);
    void ApplyAllPassSection(const Request& q, unsigned build);
    void ApplyEqEnable(const Request& q, unsigned build);
    void ApplyDynamicEq(const Request& q, unsigned build);
    void ApplyBassBoost(const Request& q, unsigned build);
    void ApplyPeqCurve(const Request& q, unsigned build);
    void ApplyMemoryGeq(const Request& q, unsigned build);
    void ApplyAutoEqValues(const Request& q, unsigned build);
    void ApplyAutoEqCurve(const Request& q, unsigned build);
    void ApplySourceSettings(const Request& q, unsigned build);
    void ApplySensitivity(const Request& q, unsigned build);
    void ApplyInputTable(const Request& q, unsigned build);
    void ApplyInputConfig(const Request& q, unsigned build);
    void ApplySourceInputPeq(const Request& q, unsigned build);
    void ApplySourceInputGeq(const Request& q, unsigned build);
    void ApplyBlock8A(const Request& q, unsigned build);
    void ApplyBlock90(const Request& q, unsigned build);
    void ApplyFlattener(const Request& q, unsigned build);
    void ApplyCrossovers12(const Request& q, unsigned build);
    void ApplyDelays(const Request& q, unsigned build);
    void ApplyStore(const Request& q, unsigned build);
    void ApplyResetUnit(const Request& q, unsigned build);
    void ApplyRestart(const Request& q, unsigned build);

    SimUnit& unit_;
    UnitReads& reads_;
    mutable std::mutex mutex_;
    std::map<Request, std::vector<uint8_t>> blocks_;
    bool secondFlattener_[8] = {};
    Extra extra_;
};

} // namespace sim
