/*
 * Looks a command byte up in one constant table and sizes each request from it. Both builders go
 * through CommandLength, so an unknown command, or a direction with length 0, yields an empty
 * request.
 */
#include "measurement_interface/command_table.h"

#include <algorithm>

namespace tarvis {

namespace {

// lengths is indexed by LengthKind, so its order must follow that enum's values.
struct Entry {
    uint8_t command;
    uint8_t lengths[3]; // write request, read request, reply
};

constexpr Entry kTable[] = {
    {0x02, {0, 1, 64}},  {0x04, {0, 1, 1}},   {0x05, {64, 0, 0}}, {0x06, {0, 1, 1}}, {0x08, {0, 1, 0}},
    {0x24, {16, 2, 15}}, {0x26, {31, 2, 30}}, {0x30, {0, 2, 1}},  {0x81, {0, 2, 8}}, {0x82, {3, 0, 0}},
    {0x83, {3, 0, 0}},   {0x84, {3, 0, 0}},   {0x85, {3, 0, 0}},  {0x86, {3, 0, 0}}, {0x87, {0, 3, 3}},
    {0x88, {2, 0, 0}},   {0xCC, {0, 2, 6}},
};

} // namespace

size_t CommandLength(uint8_t command, LengthKind kind) {
    for (const Entry& e : kTable)
        if (e.command == command)
            return e.lengths[static_cast<int>(kind)];
    return 0;
}

// Command 24 has read length 2 and gives 24 FF; command 02 has length 1 and gives 02 alone.
std::vector<uint8_t> BuildReadRequest(uint8_t command) {
    const uint8_t form[3] = {command, 0xFF, 0x3F};
    size_t len = CommandLength(command, LengthKind::ReadRequest);
    return std::vector<uint8_t>(form, form + std::min<size_t>(len, 3));
}

std::vector<uint8_t> BuildWriteRequest(uint8_t command, const uint8_t* args, size_t argLen) {
    std::vector<uint8_t> req(CommandLength(command, LengthKind::WriteRequest), 0);
    // Returning here also keeps size() - 2 below from wrapping round. Command 82, length 3, has
    // room for one argument byte; further ones are dropped.
    if (req.size() < 2) {
        if (!req.empty())
            req[0] = command;
        return req;
    }
    req[0] = command;
    std::copy_n(args, std::min(argLen, req.size() - 2), req.begin() + 2);
    return req;
}

} // namespace tarvis
