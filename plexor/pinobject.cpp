/*
 * Answers questions about a pin record without touching its buffer: its wire form, the size of one
 * element, whether two formats agree, and which end of a connection owns the memory.
 */
#include "plexor/pinobject.h"

#include <cstring>

void PinRecordToWire(const PinRecord& record, uint8_t* out) {
    std::memset(out, 0, 4);
    std::memcpy(out + 4, reinterpret_cast<const uint8_t*>(&record) + offsetof(PinRecord, flags),
                kWirePinRecordSize - 4);
}

int64_t PinElementSize(const PinRecord& r) {
    if (r.flags & PIN_FMT_BLOCK) {
        const PinLayoutBlock& b = r.layout;
        if (b.explicitSizeFlag)
            return b.explicitElementSize;
        // Each row is padded to a multiple of 4 bytes: 5 columns of 3 bytes give 15, rounded up to
        // 16, so 10 rows take 160 bytes unless explicitElementSize is larger.
        int64_t n = int64_t{b.columns} * b.bytesPerColumnElement;
        n = (n + 3) / 4 * 4;
        int64_t size = n * b.rows;
        return size < int64_t{b.explicitElementSize} ? b.explicitElementSize : size;
    }
    // The first type bit in this order decides.
    static constexpr struct {
        uint32_t flag;
        int64_t size;
    } kTypes[] = {{PIN_FMT_BYTE, 1},  {PIN_FMT_FLOAT, 4}, {PIN_FMT_DOUBLE, 8},
                  {PIN_FMT_INT32, 4}, {PIN_FMT_INT16, 2}, {PIN_FMT_AUDIO, 8}};
    for (const auto& t : kTypes)
        if (r.flags & t.flag)
            return t.size;
    return 0;
}

bool FormatsMatch(const PinRecord& a, const PinRecord& b) {
    return a.flags == b.flags && a.capacity == b.capacity;
}

bool IsBufferOwner(const PinObject& pin) {
    return (pin.direction == 1 && pin.owner.zets != 0) || (pin.direction == 0 && pin.owner.zets == 0);
}
