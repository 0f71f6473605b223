#pragma once
// A simulated measurement interface on a fake HID device: the microcontroller's application
// firmware (its command set and reply lengths) and its boot-loader (query, erase, program,
// program complete, reset), with a flash that keeps what was programmed, and fault injection.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hid/hid.h"

namespace sim {

class TarvisSimulator : public plat::hid::FakeEndpoint, public std::enable_shared_from_this<TarvisSimulator> {
public:
    enum class Fault {
        None,
        NoReply,      // the command is taken but never answered
        WrongCommand, // the answer carries another command's byte first
    };
    struct Region {
        uint8_t type;
        uint32_t start;  // word address
        uint32_t length; // in words
    };
    struct Received {
        int64_t time;                 // from the clock given at creation
        std::vector<uint8_t> payload; // the 64 payload bytes
        bool bootloader;              // which firmware took it
    };

    // now stamps every received request (0 without it).
    static std::shared_ptr<TarvisSimulator> Create(std::function<int64_t()> now = {});

    void Plug();   // appears on the bus (a new fake device each time)
    void Unplug(); // device absent: a search finds nothing
    bool plugged();

    void SetFault(uint8_t command, Fault fault);
    // Every host write after the simulator received command fails to start (0 disarms).
    void FailWritesAfter(uint8_t command);
    void SetWriteFailure(bool fail);
    void SetBootloaderMode(bool on);
    bool bootloaderMode();

    void SetVersion(std::array<uint8_t, 4> v);
    void SetIdentity(std::array<uint8_t, 14> id);
    void SetStatus(std::array<uint8_t, 7> st);
    void SetDataBlock(std::array<uint8_t, 29> block);
    void SetKxrReading(uint16_t reading);
    std::array<uint8_t, 29> dataBlock();

    // Boot-loader memory layout; flash starts as fill (the old firmware).
    void SetLayout(int bytesPerPacket, std::vector<Region> regions, uint8_t fill = 0x00);
    std::vector<uint8_t> Flash(size_t region);
    int programErrors(); // program requests outside every region or with a bad count

    std::vector<Received> Log();
    std::vector<uint8_t> Commands(); // first payload byte of every request, in order
    void ClearLog();

    void OnHostWrite(const uint8_t* data, size_t len) override;

private:
    TarvisSimulator() = default;
    // Returns the reply payload, or empty for none; may ask for a restart into another mode.
    std::vector<uint8_t> Handle(const std::vector<uint8_t>& p, int* restartInto);
    std::vector<uint8_t> Application(const std::vector<uint8_t>& p, int* restartInto);
    std::vector<uint8_t> Bootloader(const std::vector<uint8_t>& p, int* restartInto);
    void PlugLocked(std::unique_lock<std::mutex>& lock);

    std::mutex mu_;
    std::function<int64_t()> now_;
    std::shared_ptr<plat::hid::FakeHandle> device_;
    bool bootloader_ = false;
    std::map<uint8_t, Fault> faults_;
    uint8_t failAfter_ = 0;
    bool writeFailure_ = false;
    std::array<uint8_t, 4> version_{2, 1, 0, 0};
    std::array<uint8_t, 14> identity_{};
    std::array<uint8_t, 7> status_{};
    std::array<uint8_t, 29> block_{};
    uint16_t kxr_ = 0;
    int bytesPerPacket_ = 56;
    std::vector<Region> regions_;
    std::vector<std::vector<uint8_t>> flash_;
    int programErrors_ = 0;
    std::vector<Received> log_;
};

} // namespace sim
