#pragma once
// The pin object shared by node pins and streamer channels: the graph manager reads and writes
// both kinds through this one layout, so the streamer libraries build against it too.
// Native widths (in-process only): 144 bytes, as the 32-bit form happens to be, because the
// 8-byte buffer and peer pointers fill the two reserved words of that form.

#include <cstddef>
#include <cstdint>

#include "base/zebilinkedlist.h"
#include "plexor/effect/qxeffect.h"
#include "zema/zemessages.h"

struct PinObject {
    PinRecord record;      // record.buffer is the connection's buffer
    uint32_t index;        // pin index, or a streamer channel's number
    uint32_t direction;    // 0 input, 1 output
    ZetsId owner;          // zets id 0 for a streamer channel
    uint64_t streamerMask; // graph of a streamer channel; 0 for a node pin
    PinObject* peer;       // null while free
    ZeModuleId connector;  // graph manager that made the connection; zero while free
    uint64_t connectionId; // 0 while free
    uint64_t readyMask;    // streamer ids for which this frame's data is ready
};

static_assert(sizeof(PinObject) == 144);
static_assert(offsetof(PinObject, index) == 64);
static_assert(offsetof(PinObject, owner) == 72);
static_assert(offsetof(PinObject, streamerMask) == 96);
static_assert(offsetof(PinObject, peer) == 104);
static_assert(offsetof(PinObject, connector) == 112);
static_assert(offsetof(PinObject, connectionId) == 128);
static_assert(offsetof(PinObject, readyMask) == 136);

// What a streamer's GetPinList entry returns: its channels in channel order.
using PinList = ZeBiLinkedList<PinObject*>;

// The 60-byte form of a pin record inside notification records: a zero buffer word, then the
// record's fields from its flags on.
constexpr size_t kWirePinRecordSize = 60;
void PinRecordToWire(const PinRecord& record, uint8_t* out);

// Bytes of one element, from the type bits or the layout block.
int64_t PinElementSize(const PinRecord& record);
// Format flags and capacities equal; counts and layout blocks are not compared.
bool FormatsMatch(const PinRecord& a, const PinRecord& b);
// True for the pin that owns its connection's buffer: a node output or a streamer input.
bool IsBufferOwner(const PinObject& pin);
