#pragma once
// Lengths of the microcontroller's requests and replies, by command byte.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvis {

enum class LengthKind { WriteRequest = 0, ReadRequest = 1, Reply = 2 };

// 0 for a command the table does not know.
size_t CommandLength(uint8_t command, LengthKind kind);

// Read request: the command, then FF, then 3F, cut to the table's read-request length.
std::vector<uint8_t> BuildReadRequest(uint8_t command);
// Write request: the command, 00, then args; zero-filled to the table's write-request length.
// Empty when the table gives no write form (such a request is not sent).
std::vector<uint8_t> BuildWriteRequest(uint8_t command, const uint8_t* args, size_t argLen);

} // namespace tarvis
