/*
 * Turns the unit's write requests into the answers its later reads give. The constructor registers
 * the opcodes through On, whose wrapper pads the request, takes the lock, runs the Apply method
 * and returns the acknowledgement letter. Most Apply methods work out the key of the matching
 * read, change its reply in blocks_ and publish it to UnitReads; the others set extra_ or the
 * unit's status flags. A change in blocks_ stays unseen until Publish. The Apply methods and their
 * block helpers run with mutex_ held and must not lock it again.
 */
#include "tests/sim/unit_writes/unit_writes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kAckUpper = 0x41;
constexpr uint8_t kAckLower = 0x61;
// Requests are padded to at least this length. The Apply methods index fixed offsets, up to byte
// 158, without checking the size, so the value must stay above the highest of them.
constexpr size_t kLongestWrite = 171;

// The address byte of the position reads: Surround positions as 2 and 3 with bit 3 set.
uint8_t PositionKey(uint8_t writeAddress, bool surround) {
    // Bits 3 and 4 of the write's address are dropped before the surround bit goes in: 0x53 with
    // surround gives 0x40, 0x08 and 0x03, so 0x4B.
    return static_cast<uint8_t>((writeAddress & 0xE0) | (surround ? 0x08 : 0) | (writeAddress & 0x07));
}

// Puts the value together low byte first, whatever the host's byte order, with zeros for bytes
// past the end. The bits are copied with memcpy because a pointer cast would break the aliasing
// rules. Bytes 00 00 80 3F give 1.0.
float F32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(at + i < b.size() ? b[at + i] : 0) << (8 * i);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

void PutF32(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t I32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(at + i < b.size() ? b[at + i] : 0) << (8 * i);
    return static_cast<int32_t>(v);
}

void PutI32(std::vector<uint8_t>& b, size_t at, int32_t value) {
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
        b[at + i] = static_cast<uint8_t>(uint32_t(value) >> (8 * i));
}

// An index past the end is ignored, so callers can name a byte that the reply of some builds does
// not reach.
void SetBit(std::vector<uint8_t>& b, size_t at, int bit, bool on) {
    if (at >= b.size())
        return;
    b[at] = static_cast<uint8_t>(on ? b[at] | (1u << bit) : b[at] & ~(1u << bit));
}

// Reads whose request names a memory in bits 5-7 of byte 1.
bool IsMemoryRead(uint8_t op) {
    // ApplyResetMemory clears only blocks whose opcode is in this list. A new read keyed by memory
    // has to be added here, or its block survives the reset.
    switch (op) {
    case 0x34:
    case 0x3C:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x96:
    case 0x97:
    case 0x9B:
    case 0x9E:
    case 0xD6:
    case 0xD8:
    case 0xDC:
    case 0xDE:
        return true;
    default:
        return false;
    }
}

} // namespace

// The handlers capture this, so the object has to outlive their use by the unit. The third
// argument of On decides whether the write also marks the settings as not stored.
UnitWrites::UnitWrites(SimUnit& unit, UnitReads& reads) : unit_(unit), reads_(reads) {
    On(0xC1, kAckUpper, false, &UnitWrites::ApplyBegin);
    On(0xC0, kAckUpper, false, &UnitWrites::ApplyEnd);
    On(0xE6, kAckLower, true, &UnitWrites::ApplySelectMemory);
    On(0xE7, kAckLower, true, &UnitWrites::ApplySelectPreset);
    On(0xC3, kAckUpper, true, &UnitWrites::ApplyActiveSource);
    On(0xCF, kAckUpper, true, &UnitWrites::ApplyResetMemory);
    On(0xED, kAckLower, true, &UnitWrites::ApplyMemoryTable);
    On(0xE8, kAckLower, false, &UnitWrites::ApplyFlagE8);
    On(0xEF, kAckLower, false, &UnitWrites::ApplyFlagEF);
    On(0xEC, kAckLower, true, &UnitWrites::ApplyPowerOnHiLevel);
    On(0xEE, kAckLower, false, &UnitWrites::ApplyPowerDelay);
    On(0xC7, kAckUpper, true, &UnitWrites::ApplyMasterLevels);
    On(0xC4, kAckUpper, false, &UnitWrites::ApplyModeC4);
    On(0xC9, kAckUpper, false, &UnitWrites::ApplyAutoAux);
    On(0xCA, kAckUpper, false, &UnitWrites::ApplyGong);
    On(0xF3, kAckLower, false, &UnitWrites::ApplyOptionLevel);
    On(0x82, kAckUpper, true, &UnitWrites::ApplyOutputGain);
    On(0x81, kAckUpper, true, &UnitWrites::ApplyCrossover);
    On(0x88, kAckUpper, true, &UnitWrites::ApplyOpcode88);
    On(0x83, kAckUpper, true, &UnitWrites::ApplyOutputDelay);
    On(0x8C, kAckUpper, true, &UnitWrites::ApplyDelayTrims);
    On(0x85, kAckUpper, true, &UnitWrites::ApplyChannelLink);
    On(0xC5, kAckUpper, true, &UnitWrites::ApplyChannelMap);
    On(0x80, kAckUpper, true, &UnitWrites::ApplyEqBand);
    On(0x84, kAckUpper, true, &UnitWrites::ApplyPositionEq);
    On(0x24, kAckUpper, true, &UnitWrites::ApplyPositionGeq);
    On(0x8B, kAckUpper, true, &UnitWrites::ApplyPositionPeq);
    On(0x8E, kAckUpper, true, &UnitWrites::ApplyAllPassSection);
    On(0xC6, kAckUpper, true, &UnitWrites::ApplyEqEnable);
    On(0xC8, kAckUpper, true, &UnitWrites::ApplyDynamicEq);
    On(0xCE, kAckUpper, true, &UnitWrites::ApplyBassBoost);
    On(0xCC, kAckUpper, false, &UnitWrites::ApplyPeqCurve);
    On(0x2C, kAckUpper, true, &UnitWrites::ApplyMemoryGeq);
    On(0x86, kAckUpper, false, &UnitWrites::ApplyAutoEqValues);
    On(0x87, kAckUpper, false, &UnitWrites::ApplyAutoEqCurve);
    On(0xC2, kAckUpper, true, &UnitWrites::ApplySourceSettings);
    On(0xA0, kAckLower, true, &UnitWrites::ApplySensitivity);
    On(0xD0, kAckUpper, true, &UnitWrites::ApplyInputTable);
    On(0xCD, kAckUpper, false, &UnitWrites::ApplyInputConfig);
    On(0x89, kAckUpper, false, &UnitWrites::ApplySourceInputPeq);
    On(0x29, kAckUpper, true, &UnitWrites::ApplySourceInputGeq);
    On(0x8A, kAckUpper, false, &UnitWrites::ApplyBlock8A);
    On(0x90, kAckUpper, false, &UnitWrites::ApplyBlock90);
    On(0x8D, kAckUpper, false, &UnitWrites::ApplyFlattener);
    On(0x8F, kAckUpper, false, &UnitWrites::ApplyCrossovers12);
    On(0xCB, kAckUpper, true, &UnitWrites::ApplyDelays);
    On(0xE1, kAckLower, false, &UnitWrites::ApplyStore);
    On(0xEB, kAckLower, false, &UnitWrites::ApplyResetUnit);
    On(0xEA, kAckLower, false, &UnitWrites::ApplyRestart);
    // Firmware blocks are kept as they came, length included.
    unit_.SetHandler(0xE0, [this](const Request& q) {
        std::lock_guard<std::mutex> lock(mutex_);
        // This handler does not go through On: the padding there would add zeros to a short block,
        // and Flash would take them for data.
        extra_.firmwareBlocks.push_back(q);
        return std::vector<uint8_t>{kAckLower};
    });
}

UnitWrites::Extra UnitWrites::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return extra_;
}

// The body comes without the reply code, so byte 0 is filled in here to keep the block's indices
// equal to those of the reply. The request must not be empty. A body longer than the build's reply
// is cut by the next call of Block.
void UnitWrites::Restore(const std::vector<uint8_t>& readRequest, const std::vector<uint8_t>& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t>& b = blocks_[readRequest];
    b.assign(1, ReadReplyCode(readRequest[0]));
    b.insert(b.end(), body.begin(), body.end());
    Publish(readRequest);
}

// Replays the kept blocks in order of arrival, so a later block overwrites an earlier one at the
// same address. The upper address half starts at zero and holds until the segment's next type 4
// block. With 08 01 in such a block, data sent to 0x2000 lands at 0x08012000.
std::map<uint32_t, uint8_t> UnitWrites::Flash(int segment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<uint32_t, uint8_t> flash;
    uint32_t upper = 0;
    for (const Request& q : extra_.firmwareBlocks) {
        // Four header bytes come first: the address low byte first in 1 and 2, then the type in
        // bits 0-2 and the segment in bit 3 of byte 3. Anything shorter is skipped.
        if (q.size() < 4 || ((q[3] >> 3) & 1) != segment)
            continue;
        const uint32_t address = q[1] | uint32_t(q[2]) << 8;
        const int type = q[3] & 7;
        // Type 4 carries the upper half of the linear address, high byte first as in the file.
        if (type == 4 && q.size() >= 6)
            upper = uint32_t(q[4] << 8 | q[5]) << 16;
        // Only type 0 blocks carry data; for other types the loop ends before its first pass.
        for (size_t k = 4; type == 0 && k < q.size(); ++k)
            flash[upper + address + uint32_t(k - 4)] = q[k];
    }
    return flash;
}

void UnitWrites::On(uint8_t opcode, uint8_t ack, bool changesSettings,
                    void (UnitWrites::*apply)(const Request&, unsigned)) {
    unit_.SetHandler(opcode, [this, ack, changesSettings, apply](const Request& q) {
        // The build is read anew for each request, so a changed version takes effect with the next
        // write.
        const unsigned build = unit_.State().firmwareVersion[3];
        // A short request reads as zeros past its end, as the unit's buffer would.
        Request padded(q);
        // After this q.size() is at least 171 in the Apply methods and no longer tells how much
        // was sent; bytes left out of a short write overwrite the block as zeros.
        padded.resize(std::max<size_t>(q.size(), kLongestWrite), 0);
        std::lock_guard<std::mutex> lock(mutex_);
        (this->*apply)(padded, build);
        if (changesSettings)
            SetStored(0, build);
        return std::vector<uint8_t>{ack};
    });
}

// A block is created as zeros on first use and resized on each call, because the reply length
// depends on the build. It keeps at least one byte, which Publish relies on. The reference stays
// valid while other blocks are added, since a std::map does not move its elements.
std::vector<uint8_t>& UnitWrites::Block(const Request& readRequest, unsigned build) {
    std::vector<uint8_t>& b = blocks_[readRequest];
    b.resize(std::max<size_t>(ReadReplyLength(readRequest[0], build), 1), 0);
    return b;
}

// Leaves out byte 0, the place of the reply code. The block must already exist with that byte, so
// call Block or fill the entry first.
void UnitWrites::Publish(const Request& readRequest) {
    const std::vector<uint8_t>& b = blocks_[readRequest];
    reads_.Set(readRequest, std::vector<uint8_t>(b.begin() + 1, b.end()));
}

// The range counts block bytes, not request bytes, and block bytes outside it keep their values.
// Passing q.size() as the end means up to the end of the request or the block, whichever comes
// first.
void UnitWrites::Copy(const Request& readRequest, unsigned build, const Request& q, size_t from, size_t to,
                      int shift) {
    std::vector<uint8_t>& b = Block(readRequest, build);
    for (size_t i = from; i < to && i < b.size(); ++i) {
        const size_t src = size_t(int(i) + shift);
        if (src < q.size())
            b[i] = q[src];
    }
    Publish(readRequest);
}

void UnitWrites::SetStored(int stored, unsigned build) {
    Block({0xF1}, build)[1] = static_cast<uint8_t>(stored);
    Publish({0xF1});
}

// ---- memories, brackets, shared settings ----

void UnitWrites::ApplyBegin(const Request&, unsigned) {
    ++extra_.updates;
}
void UnitWrites::ApplyEnd(const Request&, unsigned) {
    // An end without a begin leaves the count at zero instead of making it negative.
    extra_.updates = std::max(0, extra_.updates - 1);
}

void UnitWrites::ApplySelectMemory(const Request& q, unsigned build) {
    uint8_t& flags = unit_.State().statusFlags;
    // The current memory sits in bits 1-3 of the flags: memory 5 is stored as 0x0A. It has to be
    // set before PlayMemorySource, which reads it back from there.
    flags = static_cast<uint8_t>((flags & ~0x0E) | (q[1] & 7) << 1);
    PlayMemorySource(build);
}

void UnitWrites::PlayMemorySource(unsigned build) {
    // A memory plays the source its table entry names; a unit never given a table keeps playing
    // what it plays.
    // A key held apart: GCC 12 at -O2 took the inlined compare of a one-byte temporary for an
    // overread and stopped the optimised build.
    static const Request kTableKey{0xFD};
    // Uses find rather than Block, which would create an all-zero table and switch a unit without
    // one to source 0.
    const auto table = blocks_.find(kTableKey);
    if (table == blocks_.end())
        return;
    const int memory = (unit_.State().statusFlags >> 1) & 7;
    // Two memories share a byte from index 3 on, the even one in the low half. Memory 5 is the
    // high half of byte 5.
    const size_t at = 3 + size_t(memory / 2);
    if (at >= table->second.size())
        return;
    const int source = (table->second[at] >> (memory % 2 ? 4 : 0)) & 0x0F;
    Block({0xD3}, build)[1] = static_cast<uint8_t>(source & 7);
    Publish({0xD3});
}

void UnitWrites::ApplySelectPreset(const Request& q, unsigned build) {
    ApplySelectMemory(q, build);
    // The request byte holds the memory in bits 0-2 and the preset in bits 3-5: 0x1A selects
    // memory 2 and preset 3.
    extra_.preset = (q[1] >> 3) & 7;
}

void UnitWrites::ApplyActiveSource(const Request& q, unsigned build) {
    Copy({0xD3}, build, q, 1, 2);
}

void UnitWrites::ApplyResetMemory(const Request& q, unsigned) {
    // The memory's blocks go back to what a fresh unit answers.
    const int memory = q[1] >> 5;
    // Only blocks held here are cleared; a read that was never written or restored has none.
    // Publishing inside the loop adds no map entry, since the key is already there.
    for (auto& [key, block] : blocks_)
        if (key.size() >= 2 && IsMemoryRead(key[0]) && (key[1] >> 5) == memory) {
            std::fill(block.begin(), block.end(), 0);
            Publish(key);
        }
}

void UnitWrites::ApplyMemoryTable(const Request& q, unsigned build) {
    Copy({0xFD}, build, q, 1, 7);
    // Comes after the copy so that a new entry for the current memory takes effect at once.
    PlayMemorySource(build);
}
void UnitWrites::ApplyFlagE8(const Request& q, unsigned) {
    extra_.flagsE8 = q[1];
}
void UnitWrites::ApplyFlagEF(const Request& q, unsigned) {
    extra_.flagEF = q[1];
}
void UnitWrites::ApplyPowerOnHiLevel(const Request& q, unsigned build) {
    Copy({0xFC}, build, q, 1, 2);
}
void UnitWrites::ApplyPowerDelay(const Request& q, unsigned build) {
    Copy({0xFE}, build, q, 1, 5);
}
void UnitWrites::ApplyMasterLevels(const Request& q, unsigned build) {
    Copy({0xD7}, build, q, 1, 3);
}
void UnitWrites::ApplyModeC4(const Request& q, unsigned) {
    extra_.job = q[1];
}
void UnitWrites::ApplyAutoAux(const Request& q, unsigned build) {
    Copy({0xD9}, build, q, 1, q.size());
}
void UnitWrites::ApplyGong(const Request& q, unsigned build) {
    Copy({0xDA}, build, q, 1, 8);
}
void UnitWrites::ApplyOptionLevel(const Request& q, unsigned build) {
    Copy({0xF4}, build, q, 1, 3);
}

// ---- output channels ----

void UnitWrites::ApplyOutputGain(const Request& q, unsigned build) {
    const int memory = q[1] >> 5;
    const bool relative = (q[1] >> 4) & 1;
    const float value = F32(q, 4);
    for (int c = 0; c < 13; ++c) {
        // Bytes 2 and 3 are a mask of the 13 channels, so one write can set several: channel 9 is
        // bit 1 of byte 3.
        if (!((q[2 + size_t(c / 8)] >> (c % 8)) & 1))
            continue;
        const Request key{0x92, static_cast<uint8_t>(memory << 5 | c)};
        // The step is a factor: a level of 0.5 with a step of 2 becomes 1.0. A block not yet
        // written holds 0, and a relative write leaves it at 0.
        std::vector<uint8_t>& b = Block(key, build);
        // A relative value is a step applied to the channel's level.
        PutF32(b, 2, relative ? F32(b, 2) * value : value);
        Publish(key);
    }
}

void UnitWrites::ApplyCrossover(const Request& q, unsigned build) {
    Request key{0x91, q[1]};
    // From build 256 on, bit 1 of byte 2 becomes part of the key, so each channel has two separate
    // answers. Older builds keep one under the two-byte key.
    if (build >= 256)
        key.push_back(static_cast<uint8_t>(q[2] & 0x02));
    Copy(key, build, q, 2, q.size());
}

// In the older form byte 1 is the address and goes into the key, with data from byte 2 on. In the
// later one byte 1 is data and a single block serves all writes.
void UnitWrites::ApplyOpcode88(const Request& q, unsigned build) {
    // Before the input crossovers existed the opcode carried the FIR crossover of an output.
    if (build < 236)
        Copy({0x98, q[1]}, build, q, 2, q.size());
    else
        Copy({0x98, 0}, build, q, 1, q.size());
}

void UnitWrites::ApplyOutputDelay(const Request& q, unsigned build) {
    Copy({0x93, q[1]}, build, q, 2, 18);
}

// Sets the trim of all 13 channels of a memory, four bytes each from byte 2 on, so channel 2 is
// read at byte 10. There is no channel mask: trims missing from a short write become 0.
void UnitWrites::ApplyDelayTrims(const Request& q, unsigned build) {
    const int memory = q[1] >> 5;
    for (int c = 0; c < 13; ++c) {
        const Request key{0x93, static_cast<uint8_t>(memory << 5 | c)};
        std::vector<uint8_t>& b = Block(key, build);
        const int32_t trim = I32(q, 2 + 4 * size_t(c));
        PutI32(b, 10, trim);
        // Bytes 14-17 are the sum of the value at byte 6 and the trim, and must be worked out
        // again whenever either changes: 480 with a trim of -20 gives 460.
        PutI32(b, 14, I32(b, 6) + trim);
        Publish(key);
    }
}

// All channels share one block, with one flag per channel in bytes 1-2 and another in bytes 3-4.
// For 0x3A, channel 10 with both flags on, bit 2 is set in bytes 2 and 4. Channel numbers 13-15
// change nothing.
void UnitWrites::ApplyChannelLink(const Request& q, unsigned build) {
    const int c = q[1] & 0x0F;
    std::vector<uint8_t>& b = Block({0x95}, build);
    if (c < 13) {
        SetBit(b, 1 + size_t(c / 8), c % 8, (q[1] >> 4) & 1);
        SetBit(b, 3 + size_t(c / 8), c % 8, (q[1] >> 5) & 1);
    }
    Publish({0x95});
}

void UnitWrites::ApplyChannelMap(const Request& q, unsigned build) {
    Copy({0xD5}, build, q, 1, q.size());
    // The map answers the graphic-EQ mode where the write carried the kind of its caller.
    std::vector<uint8_t>& b = Block({0xD5}, build);
    // These corrections have to follow the copy, which has just put the request's own bytes 15 and
    // 35 into the block. The second Publish then replaces the uncorrected answer.
    SetBit(b, 15, 5, q.size() > 35 && ((q[35] >> 5) & 1));
    if (b.size() > 35)
        b[35] &= 0x0F;
    Publish({0xD5});
}

// ---- speaker positions ----

void UnitWrites::ApplyEqBand(const Request& q, unsigned build) {
    const bool current = build >= 211;
    const Request key{0x94, PositionKey(q[1], (q[2] >> 5) & 1)};
    std::vector<uint8_t>& b = Block(key, build);
    const int slot = q[2] & 0x0F; // the unit's section number is the wire slot
    // A slot outside the build's range, 0-12 from build 211 on and 0-10 before, leaves the block's
    // contents as they are.
    if (slot > (current ? 12 : 10))
        return;
    // Slots 0 and 1 are the two end sections, 0 and 12; slots 2-12 are sections 1-11.
    const int section = slot == 0 ? 0 : slot == 1 ? 12 : slot - 1;
    b[1] = q[1];
    const bool enabled = (q[2] >> 4) & 1;
    if (slot < 8)
        SetBit(b, 2, slot, enabled);
    else if (current)
        SetBit(b, 3, slot - 8, enabled);
    else
        SetBit(b, 4, slot - 8, enabled);
    if (current) {
        // Only sections 1-11 have a type, packed two to a byte from byte 4 on with odd sections in
        // the low half. Slot 5 is section 4 and so the high half of byte 5. The other half belongs
        // to the neighbouring section and is kept.
        if (section >= 1 && section <= 11) {
            uint8_t& types = b[4 + size_t((section - 1) / 2)];
            types = section % 2 == 1 ? uint8_t((types & 0xF0) | (q[3] & 0x0F))
                                     : uint8_t((types & 0x0F) | q[3] << 4);
        }
        SetBit(b, 3, 7, (q[2] >> 5) & 1);
        // The block groups the values by parameter, not by section: three runs of 13 floats, 52
        // bytes apart. The second value of slot 3 goes to 10 + 52 + 12, byte 74.
        for (size_t k = 0; k < 3; ++k)
            for (size_t i = 0; i < 4; ++i)
                b[10 + 52 * k + 4 * size_t(slot) + i] = q[4 + 4 * k + i];
    } else {
        // Older builds keep a section's 12 bytes together, so slot 2 starts at byte 29. Their
        // request has no type byte, and the values start at byte 3 instead of 4.
        for (size_t i = 0; i < 12; ++i)
            b[5 + 12 * size_t(slot) + i] = q[3 + i];
    }
    Publish(key);
}

void UnitWrites::ApplyPositionEq(const Request& q, unsigned build) {
    // The surround bit counts only from build 211 on; before that the write goes to the key
    // without bit 3.
    const bool surround = build >= 211 && ((q[3] >> 7) & 1);
    Copy({0x94, PositionKey(q[1], surround)}, build, q, 1, q.size());
}

void UnitWrites::ApplyPositionGeq(const Request& q, unsigned build) {
    Copy({0x34, PositionKey(q[1], (q[2] >> 7) & 1)}, build, q, 1, q.size());
}

void UnitWrites::ApplyPositionPeq(const Request& q, unsigned build) {
    Copy({0x9B, static_cast<uint8_t>(q[1] & 0xE7)}, build, q, 1, q.size());
}

void UnitWrites::ApplyAllPassSection(const Request& q, unsigned build) {
    // Only bit 4 is masked out. Bit 3 stays in the key, unlike in ApplyPositionPeq, so addresses
    // that differ in it have separate blocks.
    Copy({0x9E, static_cast<uint8_t>(q[1] & 0xEF)}, build, q, 1, q.size());
}

// ---- memory equalisers ----

void UnitWrites::ApplyEqEnable(const Request& q, unsigned build) {
    // The key keeps only the memory bits, so 0x6F is filed under 0x60, while the block still
    // receives the whole byte 1. The other memory equalisers with the mask 0xE0 work the same way.
    Copy({0xD6, static_cast<uint8_t>(q[1] & 0xE0)}, build, q, 1, 2);
}

void UnitWrites::ApplyDynamicEq(const Request& q, unsigned build) {
    Copy({0xD8, static_cast<uint8_t>(q[1] & 0xE0)}, build, q, 1, q.size());
}

void UnitWrites::ApplyBassBoost(const Request& q, unsigned build) {
    Copy({0xDE, static_cast<uint8_t>(q[1] & 0xE0)}, build, q, 1, q.size());
}

void UnitWrites::ApplyPeqCurve(const Request& q, unsigned build) {
    Copy({0xDC, static_cast<uint8_t>(q[1] & 0xE0)}, build, q, 1, q.size());
}

void UnitWrites::ApplyMemoryGeq(const Request& q, unsigned build) {
    Copy({0x3C, static_cast<uint8_t>(q[1] & 0xE0)}, build, q, 1, q.size());
}

void UnitWrites::ApplyAutoEqValues(const Request& q, unsigned build) {
    // Byte 1 is a mask of memories, so one write can fill several blocks: 0x05 reaches memories 0
    // and 2. The shift of 1 takes block bytes 3-34 from request bytes 4-35, as byte 3 of the
    // request is used up by the key.
    for (int m = 0; m < 8; ++m)
        if ((q[1] >> m) & 1)
            Copy({0x96, static_cast<uint8_t>(m << 5 | (q[2] & 7)), static_cast<uint8_t>(q[3] & 0x7F)}, build,
                 q, 3, 35, 1);
}

void UnitWrites::ApplyAutoEqCurve(const Request& q, unsigned build) {
    Copy({0x97, static_cast<uint8_t>(q[1] & 0xE7)}, build, q, 1, q.size());
}

// ---- sources ----

void UnitWrites::ApplySourceSettings(const Request& q, unsigned build) {
    Copy({0xD2}, build, q, 1, 14);
}

void UnitWrites::ApplySensitivity(const Request& q, unsigned build) {
    Copy({0xB0, q[1]}, build, q, 1, q.size());
}

void UnitWrites::ApplyInputTable(const Request& q, unsigned build) {
    // Block keys compare by length as well as content, so the ten zeros after the opcode are part
    // of the name; a key of 0xD1 alone would be another block.
    Request key(11, 0);
    key[0] = 0xD1;
    Copy(key, build, q, 1, 13);
}

void UnitWrites::ApplyInputConfig(const Request& q, unsigned build) {
    Copy({0xDD}, build, q, 1, q.size());
}

void UnitWrites::ApplySourceInputPeq(const Request& q, unsigned build) {
    uint8_t address = q[1] & 7;
    // From build 256 on, the top three address bits come from byte 158. A write that ends before
    // it has been padded with zeros and lands on the key with those bits clear.
    if (build >= 256 && q.size() > 158)
        address = static_cast<uint8_t>(address | (q[158] & 0xE0));
    Copy({0x99, address}, build, q, 1, q.size());
}

void UnitWrites::ApplySourceInputGeq(const Request& q, unsigned build) {
    Copy({0x39, static_cast<uint8_t>((q[2] & 0xE0) | (q[1] & 7))}, build, q, 1, q.size());
}

void UnitWrites::ApplyBlock8A(const Request& q, unsigned build) {
    // Bytes 1 and 2 serve only as the key here; the copy starts at byte 3 and leaves those two
    // bytes of the block alone.
    Copy({0x9A, static_cast<uint8_t>(q[1] & 7), static_cast<uint8_t>(q[2] & 0x7F)}, build, q, 3, 35);
}

void UnitWrites::ApplyBlock90(const Request& q, unsigned build) {
    Copy({0x9C, static_cast<uint8_t>(q[1] & 7), q[2], 0}, build, q, 3, 35);
}

void UnitWrites::ApplyFlattener(const Request& q, unsigned build) {
    const int input = q[1] & 7;
    const bool current = build >= 274;
    // Before build 274 there is one set and it is always written. Later builds choose with bits 7
    // and 6, and one request may write both sets.
    const bool first = !current || ((q[1] >> 7) & 1);
    const bool second = current && ((q[1] >> 6) & 1);
    // Kept per input, because a later write of the first set alone must still answer that a second
    // one exists.
    if (second)
        secondFlattener_[input] = true;
    // The read answers the points as frequency, phase, Q; the write sends frequency, Q, phase.
    auto store = [&](int set) {
        const Request key{0x9D, static_cast<uint8_t>(input | (current ? set << 6 : 0))};
        std::vector<uint8_t>& b = Block(key, build);
        b[2] = q[2];
        // Each group is four floats, 16 bytes. Request bytes 19-34 go to block bytes 35-50 and
        // request bytes 35-50 to block bytes 19-34; the first group keeps its place.
        for (size_t k = 0; k < 4; ++k)
            for (size_t i = 0; i < 4; ++i) {
                b[3 + 4 * k + i] = q[3 + 4 * k + i];
                b[19 + 4 * k + i] = q[35 + 4 * k + i];
                b[35 + 4 * k + i] = q[19 + 4 * k + i];
            }
        Publish(key);
    };
    if (first)
        store(0);
    if (second)
        store(1);
    // Bit 5 of the first set's answer: no second set follows.
    const Request key{0x9D, static_cast<uint8_t>(input)};
    // Done after both stores and on the first set's block even if only the second was written,
    // since that write can change the bit.
    SetBit(Block(key, build), 1, 5, !secondFlattener_[input]);
    Publish(key);
}

void UnitWrites::ApplyCrossovers12(const Request& q, unsigned build) {
    Copy({0x9F, 0}, build, q, 1, q.size());
}

void UnitWrites::ApplyDelays(const Request& q, unsigned build) {
    Copy({0xDB}, build, q, 1, q.size());
}

// ---- unit control ----

void UnitWrites::ApplyStore(const Request&, unsigned build) {
    SetStored(1, build);
}

void UnitWrites::ApplyResetUnit(const Request&, unsigned build) {
    // Clears each block in place instead of emptying the map, so that the zeros are published over
    // the old answers.
    for (auto& [key, block] : blocks_) {
        std::fill(block.begin(), block.end(), 0);
        Publish(key);
    }
    // Stays outside the loop because it may add the 0xF1 block to the map being walked.
    SetStored(0, build);
}

void UnitWrites::ApplyRestart(const Request& q, unsigned) {
    uint8_t& flags = unit_.State().statusFlags;
    // Only bit 0 follows the request; the current memory in bits 1-3 is kept.
    flags = static_cast<uint8_t>((flags & ~1) | (q[1] & 1));
}

} // namespace sim
