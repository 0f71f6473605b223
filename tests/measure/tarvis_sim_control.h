#pragma once
// Control block of the test build of TarvisComm.so that carries the simulated measurement
// interface inside it: the library's HID layer only sees devices registered in its own copy.

#include <stdint.h>

struct TarvisSimControl {
    // Plugs a new simulated interface with this version, status and KXR reading; kxrNoReply
    // leaves the reading unanswered. Library time-outs are shortened for tests.
    void (*plug)(const uint8_t* version4, const uint8_t* status7, int bootloader, int kxrReading,
                 int kxrNoReply);
    void (*unplug)(void);
    // First payload bytes (up to 3) of every request received so far, as cmd<<16|b1<<8|b2.
    int (*requests)(uint32_t* out, int cap);
    void (*clearLog)(void);
    // Status byte 4 (microphone on) and 5 (internal loop on) as the interface holds them.
    int (*statusByte)(int index);
    uint8_t (*micMask)(int32_t index);
};

typedef const struct TarvisSimControl* (*TarvisSimControlFn)(void);
#define TARVIS_SIM_CONTROL "TarvisSimControlBlock"
