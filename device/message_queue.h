#pragma once
// The byte queues of the transports: blocks in arrival order, each with the medium it
// belongs to, read across block boundaries without joining blocks.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace device {

// Link kinds: the medium of a block.
constexpr int kLinkTcp = 2;
constexpr int kLinkUsb = 3;

struct MessageItem {
    std::vector<uint8_t> data;
    size_t offset = 0; // bytes already taken
    int socket = 0;
    int kind = 0;
};

class MessageQueue {
public:
    // Appends a copy of the bytes; the new count, or the old one when the block was not taken.
    size_t Put(const uint8_t* data, size_t length, size_t offset, int socket, int kind);
    size_t Count() const;
    // Takes up to size bytes across blocks in order; a block goes once all its bytes are taken.
    size_t Take(uint8_t* buffer, size_t size);
    // The first block, removed; false when empty.
    bool PopFront(MessageItem* item);
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<MessageItem> items_;
};

} // namespace device
