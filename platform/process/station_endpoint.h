#pragma once
// Posting window messages to a window of another process on this computer.
//
// A process opens an endpoint for one of its windows and publishes the endpoint's token
// (for example in shared memory); any process of the same user can then post to that
// window by token. Only posts cross: no sends, no pointers. Posts from processes of other
// users are dropped.

#include "platform/window/types.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace plat {

class StationEndpoint {
public:
    // Null when no endpoint can be made. accepted: message numbers let through; empty
    // accepts every number.
    static std::unique_ptr<StationEndpoint> Open(Hwnd window, std::vector<uint32_t> accepted = {});
    ~StationEndpoint(); // stops receiving; later posts to the token fail
    StationEndpoint(const StationEndpoint&) = delete;
    StationEndpoint& operator=(const StationEndpoint&) = delete;

    uint32_t Token() const { return token_; } // never 0
    Hwnd Window() const { return window_; }

private:
    StationEndpoint() = default;
    void Receive();

    Hwnd window_ = 0;
    uint32_t token_ = 0;
    std::vector<uint32_t> accepted_;
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread reader_;
};

// Queues the message for the window behind the token without waiting for the window to
// handle it. While the queue is full it waits up to a second for the reader to make room.
// False when no endpoint has that token or its queue stayed full (a window whose queue stayed
// full is then not waited for again for a few seconds).
bool PostToStation(uint32_t token, uint32_t msg, WParam w, LParam l);
// True while an endpoint with that token is open (the station's process is alive).
bool IsStationAlive(uint32_t token);

} // namespace plat
