#pragma once
// What the engine tests' module library records, read through its extra exports.

#include <cstddef>
#include <cstdint>

#define TEST_MODULE_API __attribute__((visibility("default")))

struct TestEvent {
    uint32_t kind; // 1 action, 3 answer, 4 notification
    int32_t code;
    uint32_t size; // record or answer size; for actions the table's request size
    uint64_t module;
    uint8_t bytes[2400];
};
