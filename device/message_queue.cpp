/*
 * Every operation holds the same mutex for its whole body, so appending, partial reading and
 * removal cannot interleave. Put copies the caller's bytes in at the back, while Take and PopFront
 * consume from the front. The offset kept in the front block lets a later Take resume where the
 * last one stopped.
 */
#include "device/message_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace device {

size_t MessageQueue::Put(const uint8_t* data, size_t length, size_t offset, int socket, int kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        MessageItem item;
        item.data.assign(data, data + length);
        // The clamp keeps the offset inside the block, so the unsigned subtraction in Take cannot
        // wrap.
        item.offset = std::min(offset, length);
        item.socket = socket;
        item.kind = kind;
        items_.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
    }
    return items_.size();
}

size_t MessageQueue::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

size_t MessageQueue::Take(uint8_t* buffer, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t taken = 0;
    while (taken < size && !items_.empty()) {
        MessageItem& item = items_.front();
        // With blocks of 3 and 5 bytes and size 6, the first pass copies 3 and drops its block,
        // and the second copies 3 and leaves that block at offset 3.
        size_t n = std::min(size - taken, item.data.size() - item.offset);
        std::memcpy(buffer + taken, item.data.data() + item.offset, n);
        item.offset += n;
        taken += n;
        if (item.offset >= item.data.size())
            items_.pop_front();
    }
    return taken;
}

bool MessageQueue::PopFront(MessageItem* item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty())
        return false;
    *item = std::move(items_.front());
    items_.pop_front();
    return true;
}

void MessageQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
}

} // namespace device
