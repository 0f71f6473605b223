#pragma once
// The byte transport to the interface's microcontroller: one 65-byte HID report per
// request and per reply.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/hid.h"

namespace tarvis {

// Hardware-id fragment of the microcontroller (application firmware and boot-loader alike).
inline constexpr char kMicroHardwareId[] = "Vid_04D8&Pid_F82E";
inline constexpr int kErrorNoDevice = 259; // the open error when no device matches

class HidLink {
public:
    // Write and read time-outs of the transport; reads take theirs per call.
    explicit HidLink(int writeTimeoutMs = 5000) : writeTimeoutMs_(writeTimeoutMs) {}
    ~HidLink() { Close(); }

    // Searches the device anew and opens it. error: 0, kErrorNoDevice, or a Windows-style
    // error of the open (5 access denied, 2 not found, 32 busy, 31 any other).
    bool Open(int* error);
    // Safe from another thread while a transfer runs: that transfer then fails at once.
    bool Close();
    bool IsOpen() const;
    // Sends n (1..64) payload bytes, padded with FF. A time-out keeps the link open;
    // a write that cannot be started closes it.
    bool Write(const uint8_t* payload, size_t n);
    // Takes one input report; succeeds when its first payload byte is command, giving the
    // first reply-length payload bytes of the command table.
    bool ReadReply(uint8_t command, std::vector<uint8_t>* reply, int timeoutMs);

private:
    std::shared_ptr<plat::hid::Device> Current() const;

    const int writeTimeoutMs_;
    mutable std::mutex mu_;
    std::shared_ptr<plat::hid::Device> device_;
    std::string path_;
};

// The first present HID device whose hardware ids contain fragment, without regard to case.
bool FindHidDevice(const std::string& fragment, std::string* path);

} // namespace tarvis
