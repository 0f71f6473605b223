#pragma once
// Firmware files for the update tests (tests/support/firmware_file.h) and what the unit's
// flash holds after the blocks it received.

#include "tests/app/app_fixture.h"
#include "tests/support/firmware_file.h"

#include <map>
#include <vector>

namespace fwtest {

using testhex::FlashOf;

// What the unit's flash holds after the firmware blocks it received (main segment only).
inline std::map<uint32_t, uint8_t> FlashOf(const std::vector<Bytes>& blocks) {
    std::map<uint32_t, uint8_t> flash;
    uint32_t upper = 0;
    for (const Bytes& q : blocks) {
        const int address = q[1] | q[2] << 8, type = q[3] & 7;
        if (type == 4)
            upper = static_cast<uint32_t>(q[4] << 8 | q[5]) << 16;
        for (size_t k = 4; type == 0 && k < q.size(); ++k)
            flash[upper + static_cast<uint32_t>(address) + static_cast<uint32_t>(k - 4)] = q[k];
    }
    return flash;
}

} // namespace fwtest
